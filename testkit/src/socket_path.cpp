/*
 * Makes a Unix socket reachable at a path too long for sun_path, by naming its folder through an
 * open descriptor.
 */
#include "testkit/socket_path.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace velkaro::testkit {

SocketPath::SocketPath(const std::string& path) : name_(path) {
    const size_t slash = path.rfind('/');
    if (path.size() < sizeof(sockaddr_un{}.sun_path) || slash == std::string::npos) return;
    folder_ = ::open(path.substr(0, slash + 1).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // The slash is kept: descriptor 5 and "/long/b.sock" give "/proc/self/fd/5/b.sock", valid only
    // while the descriptor stays open.
    if (folder_ >= 0) name_ = "/proc/self/fd/" + std::to_string(folder_) + path.substr(slash);
}

SocketPath::~SocketPath() {
    if (folder_ >= 0) ::close(folder_);
}

bool SocketPath::address(sockaddr_un* out) const {
    *out = sockaddr_un{};
    out->sun_family = AF_UNIX;
    // A long name whose folder did not open is refused here, not cut.
    if (name_.size() >= sizeof out->sun_path) return false;
    std::memcpy(out->sun_path, name_.c_str(), name_.size() + 1);
    return true;
}

}  // namespace velkaro::testkit
