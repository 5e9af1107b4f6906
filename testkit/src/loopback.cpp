#include "testkit/loopback.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "privatefiles/private_files.h"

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
    // The lock lives in the user's own runtime folder: runs of one user exclude each other, and no other user can
    // put anything in its place, hold it, or make its opening block. Another user's run on the same port is told by
    // the port itself, below.
    std::string problem;
    const std::string folder = privatefiles::RuntimeFolder(&problem);
    struct stat st {};
    if (folder.empty()) {
        error_ = "no folder of the user's own for the port lock: " + problem;
        return;
    }
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 077) != 0) {
        error_ = "the folder " + folder + " for the port lock is not the user's alone";
        return;
    }
    const std::string path = folder + "/velkaro-port-" + std::to_string(port) + ".lock";
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        error_ = "cannot open " + path + ": " + std::strerror(errno);
        return;
    }
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        error_ = path + " is not a file of the user's own";
        close(fd_);
        fd_ = -1;
        return;
    }
    while (flock(fd_, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        error_ = "cannot lock " + path + ": " + std::strerror(errno);
        close(fd_);
        fd_ = -1;
        return;
    }
    // Held: a listener there now is another user's (or another program's), and the port is not the caller's.
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool portFree = probe >= 0 && ::setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
                      ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    const int bindError = errno;
    if (probe >= 0) close(probe);
    if (!portFree) {
        error_ = "port " + std::to_string(port) + " on the loopback is taken by another process: " +
                 std::strerror(bindError);
        close(fd_);
        fd_ = -1;
    }
}

PortLock::~PortLock() {
    if (fd_ >= 0) close(fd_);
}

RefusedPort::RefusedPort(const char* address) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    socklen_t length = sizeof at;
    // No SO_REUSEADDR: another socket may then not bind the port even with it.
    if (fd_ < 0 || ::inet_pton(AF_INET, address, &at.sin_addr) != 1 ||
        ::bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &length) != 0) {
        return;
    }
    port_ = ntohs(at.sin_port);
}

RefusedPort::~RefusedPort() {
    if (fd_ >= 0) close(fd_);
}

}  // namespace velkaro::testkit
