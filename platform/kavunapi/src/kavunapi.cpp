// The kavun socket calls over system sockets. kavun_select translates its own set layout (most significant bit
// first, 97 words) into poll(), so descriptors above FD_SETSIZE work as well.
#include "kavunapi.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <unistd.h>

#include <vector>

namespace {

constexpr uint32_t Bit(int fd) { return 0x80000000u >> (fd % 32); }

bool Holds(const void* set, int fd) { return (static_cast<const uint32_t*>(set)[fd / 32] & Bit(fd)) != 0; }

void Put(void* set, int fd) { static_cast<uint32_t*>(set)[fd / 32] |= Bit(fd); }

int TimeoutMs(const struct timeval* timeout) {
    if (timeout == nullptr) return -1;
    if (timeout->tv_sec < 0 || timeout->tv_usec < 0) return 0;
    const long long ms = static_cast<long long>(timeout->tv_sec) * 1000 + (timeout->tv_usec + 999) / 1000;
    return ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(ms);
}

}  // namespace

extern "C" {

int kavun_socket(int family, int type, int protocol) { return socket(family, type | SOCK_CLOEXEC, protocol); }

int kavun_close(int fd) { return close(fd); }

int kavun_bind(int fd, const struct sockaddr* addr, socklen_t len) { return bind(fd, addr, len); }

int kavun_select(int nfds, void* readSet, void* writeSet, void* errorSet, struct timeval* timeout) {
    if (nfds < 0 || nfds > KAVUN_SET_LIMIT) {
        errno = EINVAL;
        return -1;
    }
    std::vector<pollfd> fds;
    for (int fd = 1; fd < nfds; ++fd) {
        short events = 0;
        if (readSet != nullptr && Holds(readSet, fd)) events |= POLLIN;
        if (writeSet != nullptr && Holds(writeSet, fd)) events |= POLLOUT;
        if (events != 0) fds.push_back({fd, events, 0});
    }
    int ready;
    do {
        ready = poll(fds.data(), fds.size(), TimeoutMs(timeout));
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return -1;
    if (readSet != nullptr) memset(readSet, 0, KAVUN_SET_BYTES);
    if (writeSet != nullptr) memset(writeSet, 0, KAVUN_SET_BYTES);
    if (errorSet != nullptr) memset(errorSet, 0, KAVUN_SET_BYTES);
    int count = 0;
    for (const pollfd& p : fds) {
        if (p.revents & POLLNVAL) {
            errno = EBADF;
            return -1;
        }
        bool any = false;
        if (readSet != nullptr && (p.events & POLLIN) && (p.revents & (POLLIN | POLLHUP | POLLERR))) {
            Put(readSet, p.fd);
            any = true;
        }
        if (writeSet != nullptr && (p.events & POLLOUT) && (p.revents & (POLLOUT | POLLERR))) {
            Put(writeSet, p.fd);
            any = true;
        }
        count += any ? 1 : 0;
    }
    return count;
}

long kavun_sendto(int fd, const void* data, size_t len, int flags, const struct sockaddr* addr, socklen_t addrLen) {
    return sendto(fd, data, len, flags, addr, addrLen);
}

long kavun_recvfrom(int fd, void* buffer, size_t size, int flags, struct sockaddr* addr, socklen_t* addrLen) {
    return recvfrom(fd, buffer, size, flags, addr, addrLen);
}

int kavun_setsockopt(int fd, int level, int option, const void* value, socklen_t len) {
    return setsockopt(fd, level, option, value, len);
}

long kavun_strerror(long code) { return code; }

}  // extern "C"
