// The select of the tunnel socket libraries over poll(), shared by libkavunapi and libkelto_socket: each library
// brings its own descriptor-set layout (how a descriptor is tested, added and a set cleared).
#pragma once

#include <errno.h>
#include <poll.h>
#include <sys/time.h>

#include <vector>

namespace tunnel {

// poll()'s time-out of a select time-out: null waits without limit, negative parts do not wait.
inline int TimeoutMs(const struct timeval* timeout) {
    if (timeout == nullptr) return -1;
    if (timeout->tv_sec < 0 || timeout->tv_usec < 0) return 0;
    const long long ms = static_cast<long long>(timeout->tv_sec) * 1000 + (timeout->tv_usec + 999) / 1000;
    return ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(ms);
}

// Waits for the descriptors first..nfds-1 held by the read and write sets; the sets then hold only the ready
// ones and the error set is cleared. The ready count, 0 on time-out, -1 with errno set (EBADF for a descriptor
// that is not open).
template <class Has, class Put, class Clear>
int PollSets(int first, int nfds, void* readSet, void* writeSet, void* errorSet, struct timeval* timeout, Has has,
             Put put, Clear clear) {
    std::vector<pollfd> fds;
    for (int fd = first; fd < nfds; ++fd) {
        short events = 0;
        if (readSet != nullptr && has(readSet, fd)) events |= POLLIN;
        if (writeSet != nullptr && has(writeSet, fd)) events |= POLLOUT;
        if (events != 0) fds.push_back({fd, events, 0});
    }
    int ready;
    do {
        ready = poll(fds.data(), fds.size(), TimeoutMs(timeout));
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return -1;
    for (void* set : {readSet, writeSet, errorSet}) {
        if (set != nullptr) clear(set);
    }
    int count = 0;
    for (const pollfd& p : fds) {
        if (p.revents & POLLNVAL) {
            errno = EBADF;
            return -1;
        }
        const bool readable = (p.events & POLLIN) && (p.revents & (POLLIN | POLLHUP | POLLERR));
        const bool writable = (p.events & POLLOUT) && (p.revents & (POLLOUT | POLLERR));
        if (readable) put(readSet, p.fd);
        if (writable) put(writeSet, p.fd);
        count += (readable || writable) ? 1 : 0;
    }
    return count;
}

}  // namespace tunnel
