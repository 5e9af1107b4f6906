// The kavun calls over system sockets and files. kavun_select translates its own set layout (most significant bit
// first, 97 words) into poll(), so descriptors above FD_SETSIZE work as well.
#include "kavunapi.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "poll_sets.h"

namespace {

constexpr uint32_t Bit(int fd) { return 0x80000000u >> (fd % 32); }

bool Holds(const void* set, int fd) { return (static_cast<const uint32_t*>(set)[fd / 32] & Bit(fd)) != 0; }

void Put(void* set, int fd) { static_cast<uint32_t*>(set)[fd / 32] |= Bit(fd); }

// The tunnel's socket level and buffer options as the system's; the system's own numbers pass unchanged.
bool TranslateOption(int* level, int* option) {
    if (*level != KAVUN_SOL_SOCKET) return true;
    *level = SOL_SOCKET;
    if (*option == KAVUN_SO_SNDBUF) {
        *option = SO_SNDBUF;
    } else if (*option == KAVUN_SO_RCVBUF) {
        *option = SO_RCVBUF;
    } else {
        errno = ENOPROTOOPT;
        return false;
    }
    return true;
}

int StreamResult(ssize_t n) {
    if (n >= 0) return n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(n);
    return (errno == EAGAIN || errno == EWOULDBLOCK) ? KAVUN_EWOULDBLOCK : -1;
}

thread_local int t_fileErrno = 0;

template <class T>
T FileResult(T result, T failure) {
    if (result == failure) t_fileErrno = errno;
    return result;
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
    if (!TranslateOption(&level, &option)) return -1;
    return setsockopt(fd, level, option, value, len);
}

// A test build leaves one name out, to check that its callers bind all or nothing.
#ifndef KAVUN_LEAVE_OUT_GETSOCKOPT
int kavun_getsockopt(int fd, int level, int option, void* value, socklen_t* len) {
    if (!TranslateOption(&level, &option)) return -1;
    return getsockopt(fd, level, option, value, len);
}
#endif

int kavun_connect(int fd, const struct sockaddr* addr, socklen_t len) { return connect(fd, addr, len); }

int kavun_ioctl(int fd, unsigned long request, void* argument) {
    if ((request != KAVUN_FIONBIO && request != FIONBIO) || argument == nullptr) {
        errno = EINVAL;
        return -1;
    }
    int32_t on = 0;
    memcpy(&on, argument, sizeof(on));
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return -1;
    return fcntl(fd, F_SETFL, on != 0 ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) < 0 ? -1 : 0;
}

int kavun_send(int fd, const void* data, size_t len, int flags) {
    return StreamResult(send(fd, data, len, flags | MSG_NOSIGNAL));
}

int kavun_recv(int fd, void* buffer, size_t size, int flags) { return StreamResult(recv(fd, buffer, size, flags)); }

void* kavun_fopen(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr) {
        t_fileErrno = EINVAL;
        return nullptr;
    }
    return FileResult<FILE*>(fopen(path, mode), nullptr);
}

int kavun_fclose(void* file) {
    if (file == nullptr) {
        t_fileErrno = EINVAL;
        return -1;
    }
    return FileResult(fclose(static_cast<FILE*>(file)), EOF);
}

long kavun_fread(void* buffer, size_t size, size_t count, void* file) {
    if (buffer == nullptr || file == nullptr) return 0;
    const size_t n = fread(buffer, size, count, static_cast<FILE*>(file));
    if (n < count && ferror(static_cast<FILE*>(file))) t_fileErrno = errno;
    return static_cast<long>(n);
}

long kavun_fwrite(const void* buffer, size_t size, size_t count, void* file) {
    if (buffer == nullptr || file == nullptr) return 0;
    const size_t n = fwrite(buffer, size, count, static_cast<FILE*>(file));
    if (n < count) t_fileErrno = errno;
    return static_cast<long>(n);
}

int kavun_fseek(void* file, int32_t offset, int origin) {
    if (file == nullptr) return -1;
    return FileResult(fseek(static_cast<FILE*>(file), offset, origin), -1);
}

long kavun_ftell(void* file) {
    if (file == nullptr) return -1;
    return FileResult(ftell(static_cast<FILE*>(file)), -1L);
}

int kavun_mkdir(const char* path, uint32_t mode) {
    if (path == nullptr) return -1;
    return FileResult(mkdir(path, static_cast<mode_t>(mode)), -1);
}

int kavun_stat(const char* path, void* status) {
    if (path == nullptr || status == nullptr) return -1;
    return FileResult(stat(path, static_cast<struct stat*>(status)), -1);
}

int kavun_access(const char* path) {
    if (path == nullptr) return -1;
    return FileResult(access(path, F_OK), -1);
}

int kavun_file_geterrno(void) { return t_fileErrno; }

long kavun_strerror(long code) { return code; }

}  // extern "C"
