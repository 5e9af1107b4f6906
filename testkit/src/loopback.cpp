#include "testkit/loopback.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velkaro::testkit {

namespace {

bool writeProcFile(const char* path, const std::string& text) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

// A network namespace of the process's own: directly with the privilege for it, else inside a user namespace of
// its own (what an ordinary user may make), where the user keeps its own ids so files keep their owners.
bool enterNetworkNamespace() {
    if (unshare(CLONE_NEWNET) == 0) return true;
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
    return writeProcFile("/proc/self/setgroups", "deny") &&
           writeProcFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") &&
           writeProcFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
}

}  // namespace

bool privateLoopback() {
    if (!enterNetworkNamespace()) return false;
    // A new namespace starts with its loopback interface down.
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    ifreq request;
    std::memset(&request, 0, sizeof request);
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (up) {
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
        up = ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    close(fd);
    return up;
}

PortLock::PortLock(int port) {
    const std::string path = "/tmp/velkaro-port-" + std::to_string(port) + ".lock";
    // Every user's runs share the one lock: the first maker leaves it open to all, and the others open it without
    // O_CREAT, which a sticky /tmp refuses on a file of another user's.
    while (fd_ < 0) {
        fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ >= 0 || errno != ENOENT) break;
        fd_ = open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            fchmod(fd_, 0666);
        } else if (errno != EEXIST) {
            break;
        }
    }
    if (fd_ < 0) {
        error_ = "cannot open " + path + ": " + std::strerror(errno);
        return;
    }
    while (flock(fd_, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        error_ = "cannot lock " + path + ": " + std::strerror(errno);
        close(fd_);
        fd_ = -1;
        return;
    }
}

PortLock::~PortLock() {
    if (fd_ >= 0) close(fd_);
}

}  // namespace velkaro::testkit
