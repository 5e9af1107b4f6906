// The kavun socket calls over system sockets. kavun_select translates its own set layout (most significant bit
// first, 97 words) into poll(), so descriptors above FD_SETSIZE work as well.
#include "kavunapi.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include "poll_sets.h"

namespace {

constexpr uint32_t Bit(int fd) { return 0x80000000u >> (fd % 32); }

bool Holds(const void* set, int fd) { return (static_cast<const uint32_t*>(set)[fd / 32] & Bit(fd)) != 0; }

void Put(void* set, int fd) { static_cast<uint32_t*>(set)[fd / 32] |= Bit(fd); }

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
    // Descriptor 0 has no place in a kavun set.
    return tunnel::PollSets(1, nfds, readSet, writeSet, errorSet, timeout, Holds, Put,
                            [](void* set) { memset(set, 0, KAVUN_SET_BYTES); });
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
