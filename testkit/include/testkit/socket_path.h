#pragma once
// A Unix socket's path as a socket's address can hold it. A path deeper than an address holds (a test's folder in a
// deep clone) is named through a descriptor of its folder, which stays open while the value lives.
#include <sys/un.h>

#include <string>

namespace velkaro::testkit {

class SocketPath {
public:
    explicit SocketPath(const std::string& path);
    ~SocketPath();
    SocketPath(const SocketPath&) = delete;
    SocketPath& operator=(const SocketPath&) = delete;

    // The name to bind or connect to.
    const std::string& name() const { return name_; }
    // The address of that name; false when even it does not fit.
    bool address(sockaddr_un* out) const;

private:
    int folder_ = -1;
    std::string name_;
};

}  // namespace velkaro::testkit
