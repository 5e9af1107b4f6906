// Sockets: the system's calls, with failures mapped to the layer's own codes.
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "tamsec_internal.h"
#include "tamsec_osal.h"

namespace tamsec_osal {

int mapSocketError(int error) {
    // By symbolic name: the numbers differ between platforms.
    switch (error) {
        case EINTR:
            return TAMSEC_SOCKERR_EINTR;
        case EFAULT:
            return TAMSEC_SOCKERR_EFAULT;
        case EINVAL:
            return TAMSEC_SOCKERR_EINVAL;
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        case EWOULDBLOCK:
#endif
            return TAMSEC_SOCKERR_EWOULDBLOCK;
        case ENOTSOCK:
            return TAMSEC_SOCKERR_ENOTSOCK;
        case EMSGSIZE:
            return TAMSEC_SOCKERR_EMSGSIZE;
        case ENOBUFS:
            return TAMSEC_SOCKERR_ENOBUFS;
        case ENOTCONN:
            return TAMSEC_SOCKERR_ENOTCONN;
        case EOPNOTSUPP:
#if ENOTSUP != EOPNOTSUPP
        case ENOTSUP:
#endif
            return TAMSEC_SOCKERR_EOPNOTSUPP;
        default:
            return TAMSEC_SOCKERR_OTHER;
    }
}

}  // namespace tamsec_osal

namespace {

void reportIfFailed(ssize_t result, int* error) {
    if ((result == 0 || result == -1) && error != nullptr) {
        *error = tamsec_osal::mapSocketError(errno);
    }
}

}  // namespace

extern "C" {

int tamsec_socket(int domain, int type, int protocol) {
    return socket(domain, type, protocol);
}

int tamsec_bind(int s, const struct sockaddr* address, socklen_t length) {
    return bind(s, address, length);
}

int tamsec_connect(int s, const struct sockaddr* address, socklen_t length) {
    return connect(s, address, length);
}

int tamsec_setsockopt(int s, int level, int name, const void* value, socklen_t length) {
    return setsockopt(s, level, name, value, length);
}

int tamsec_ioctlsocket(int s, unsigned long request, void* argument) {
    return ioctl(s, request, argument);
}

int tamsec_select(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, struct timeval* timeout) {
    return select(nfds, readfds, writefds, exceptfds, timeout);
}

int tamsec_select_ex(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, struct timeval* timeout) {
    return select(nfds, readfds, writefds, exceptfds, timeout);
}

ssize_t tamsec_send(int s, const void* data, size_t length) {
    return send(s, data, length, 0);
}

ssize_t tamsec_recv(int s, void* buffer, size_t length) {
    return recv(s, buffer, length, 0);
}

ssize_t tamsec_send_ex(int s, const void* data, size_t length, int flags) {
    return send(s, data, length, flags);
}

ssize_t tamsec_recv_ex(int s, void* buffer, size_t length, int flags) {
    return recv(s, buffer, length, flags);
}

int tamsec_sockclose(int s) {
    return close(s);
}

int tamsec_getsockopt(int s, int level, int name, void* value, socklen_t* length) {
    return getsockopt(s, level, name, value, length) == 0 ? 0 : -1;
}

int tamsec_getsockmtu(int s, void* value, socklen_t* length) {
    return getsockopt(s, IPPROTO_IP, IP_MTU, value, length) == 0 ? 0 : -1;
}

int tamsec_get_last_socket_error(void) {
    return errno;
}

void tamsec_clear_socket_error(void) {
    errno = 0;
}

int tamsec_get_last_socket_error_map(void) {
    return tamsec_osal::mapSocketError(errno);
}

ssize_t tamsec_recvfrom(int s, void* buffer, size_t length, int flags, struct sockaddr* from, socklen_t* fromLength,
                        int* error) {
    ssize_t result = recvfrom(s, buffer, length, flags, from, fromLength);
    reportIfFailed(result, error);
    return result;
}

ssize_t tamsec_sendto(int s, const void* data, size_t length, int flags, const struct sockaddr* to,
                      socklen_t toLength, int* error) {
    ssize_t result = sendto(s, data, length, flags, to, toLength);
    reportIfFailed(result, error);
    return result;
}

ssize_t tamsec_recvfrom_timeout(int s, void* buffer, size_t length, int flags, struct sockaddr* from,
                                socklen_t* fromLength, const struct timeval* timeout, int* error) {
    if (timeout != nullptr && (timeout->tv_sec != 0 || timeout->tv_usec != 0)) {
        // poll, not select: a descriptor set would overflow for descriptors of 1024 and above.
        long long ms = static_cast<long long>(timeout->tv_sec) * 1000 + (timeout->tv_usec + 999) / 1000;
        if (ms > INT_MAX) {
            ms = INT_MAX;
        }
        if (ms < 0) {
            ms = 0;
        }
        struct pollfd wait = {s, POLLIN, 0};
        int ready = poll(&wait, 1, static_cast<int>(ms));
        if (ready <= 0) {
            if (ready == 0) {
                errno = EAGAIN;  // A time-out reports "would block", not a stale error number.
            }
            if (error != nullptr) {
                *error = tamsec_osal::mapSocketError(errno);
            }
            return -1;
        }
    }
    return tamsec_recvfrom(s, buffer, length, flags, from, fromLength, error);
}

}  // extern "C"
