// Internal to crashdesk_utils: writes a whole buffer to a descriptor.
#ifndef CRASHDESK_FD_WRITE_H
#define CRASHDESK_FD_WRITE_H

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace crashdesk {

// Writes all of data, going on after short writes and interruptions; false when the descriptor refuses more.
inline bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace crashdesk

#endif
