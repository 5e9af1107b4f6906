#include "testkit/full_disk.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace velkaro::testkit {

FullDisk::FullDisk(const std::string& folder, size_t bytes) : folder_(folder) {
    if (folder_.size() < 2 || folder_[0] != '/') {
        error_ = "not a folder's absolute path: \"" + folder_ + "\"";
        return;
    }
    std::error_code made;
    std::filesystem::create_directories(folder_, made);
    if (unshare(CLONE_NEWNS) != 0) {
        error_ = std::string("no mount namespace of its own: ") + std::strerror(errno);
        return;
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        error_ = std::string("the mounts cannot be made private: ") + std::strerror(errno);
        return;
    }
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        error_ = "cannot mount a tmpfs on " + folder_ + ": " + std::strerror(errno);
        return;
    }
    mounted_ = true;
}

FullDisk::~FullDisk() {
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
}

bool FullDisk::Fill() {
    const std::string path = folder_ + "/.fill";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return errno == ENOSPC;
    std::vector<char> block(4096, 'f');
    bool full = false;
    // A tmpfs of a known size: bounded by it (and a margin) however writes go.
    for (int i = 0; i < (1 << 20) && !full; ++i) {
        const ssize_t n = write(fd, block.data(), block.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) full = errno == ENOSPC;
        if (n == 0) full = true;
        // A short write reaches the end: the next one fails.
    }
    // What a small write would still find: the rest of the last page.
    for (size_t i = 0; full && i < block.size(); ++i) {
        if (write(fd, block.data(), 1) < 0) break;
    }
    close(fd);
    return full;
}

void FullDisk::Free() { unlink((folder_ + "/.fill").c_str()); }

}  // namespace velkaro::testkit
