// The Grell tunnel socket calls over UDP system sockets with the sub-tunnel bookkeeping. One mutex guards the
// bookkeeping; the socket calls themselves take no lock.
#include "kelto_socket.h"

#include <errno.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "poll_sets.h"
#include "logtext/log_text.h"

namespace {

constexpr int kBufferPerCount = 65536;

// Every field is read and written under lock. The log level starts at 0, so lines of level 1 are
// dropped until it is raised.
struct State {
    std::mutex lock;
    int inits = 0;
    TSOCKET_LOG_FUNC log = nullptr;
    int logLevel = 0;
    bool subTunnel[TSOCKET_SUB_TUNNELS] = {};
    std::map<uint32_t, uint32_t> tunnels;     // type of service -> count
    std::map<int, TSOCKET_PARAM> sockets;     // descriptor -> settings
};

// The object is made on first use, which C++ guarantees happens once even with several threads,
// and it is never deleted, so no destructor at exit can pull it away from a late call.
State& S() {
    static State* state = new State;  // stays for calls made while the process ends
    return *state;
}

// Takes the lock itself, so a caller must not hold it: std::mutex is not recursive. The callback
// is copied out under the lock and called after its release, which lets it call back into this
// library.
void Log(int level, const char* format, ...) {
    State& s = S();
    TSOCKET_LOG_FUNC out;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        if (level > s.logLevel) return;
        out = s.log;
    }
    if (out == nullptr) return;
    char text[256];
    va_list args;
    va_start(args, format);
    logtext::vformat(text, sizeof text, format, args);
    va_end(args);
    out(level, text);
}

bool InRange(int fd) { return fd >= 0 && fd < TSOCKET_SET_LIMIT; }
// Needs a descriptor that passed InRange. Descriptor 37 is word 1, bit 5, and the last one, 1055,
// is word 32, the end of the 132 bytes.
uint32_t* Word(void* set, int fd) { return static_cast<uint32_t*>(set) + fd / 32; }
uint32_t Bit(int fd) { return 1u << (fd % 32); }

// The set calls with the set first, as the shared select takes them.
bool tsocket_fd_isset_at(void* set, int fd) { return tsocket_fd_isset(fd, set) != 0; }
void tsocket_fd_set_at(void* set, int fd) { tsocket_fd_set(fd, set); }

}  // namespace

extern "C" {

int tsocket_register_log_output(TSOCKET_LOG_FUNC output) {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    s.log = output;
    return 0;
}

int tsocket_set_log_level(int level) {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    s.logLevel = level;
    return 0;
}

int tsocket_init(void) {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    ++s.inits;
    return 0;
}

// Only the call that brings the count to 0 clears anything: after two inits the first uninit just
// counts down. Socket settings, the log callback and the log level outlive even the last one.
int tsocket_uninit(void) {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.inits == 0) return -1;
    if (--s.inits == 0) {
        memset(s.subTunnel, 0, sizeof s.subTunnel);
        s.tunnels.clear();
    }
    return 0;
}

int tsocket_socket(int family, int type, int protocol, const TSOCKET_PARAM* param) {
    const TSOCKET_PARAM settings = param != nullptr ? *param : TSOCKET_PARAM{1, 0};
    if (settings.uiMode != 1 && settings.uiMode != 3) {
        errno = EINVAL;
        return -1;
    }
    // Close-on-exec is added to whatever type the caller gives, so programs started by exec do not
    // inherit the socket.
    const int fd = socket(family, type | SOCK_CLOEXEC, protocol);
    if (fd < 0) return -1;
    if (settings.uiTos != 0 && family == AF_INET) {
        const int tos = static_cast<int>(settings.uiTos);
        // A refused type of service is only logged, and the caller still gets a working socket.
        // The logging has to stay ahead of the lock taken below, since Log locks the same mutex.
        if (setsockopt(fd, IPPROTO_IP, IP_TOS, &tos, sizeof tos) != 0) {
            Log(1, "IP_TOS %u refused on %d: %d", settings.uiTos, fd, errno);
        }
    }
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    // Assignment replaces any entry left under a descriptor number the system has handed out
    // again.
    s.sockets[fd] = settings;
    return fd;
}

int tsocket_close(int fd) {
    {
        // The settings go before the descriptor is closed. In the other order another thread could
        // be given the same number by tsocket_socket in between, and this erase would drop its new
        // entry.
        State& s = S();
        std::lock_guard<std::mutex> hold(s.lock);
        s.sockets.erase(fd);
    }
    return close(fd);
}

int tsocket_bind(int fd, const struct sockaddr* addr, socklen_t len) { return bind(fd, addr, len); }

int tsocket_select(int nfds, void* readSet, void* writeSet, void* errorSet, struct timeval* timeout) {
    // The limit itself is allowed because nfds is one past the highest descriptor: 1056 covers 0
    // to 1055, all that a set can hold.
    if (nfds < 0 || nfds > TSOCKET_SET_LIMIT) {
        errno = EINVAL;
        return -1;
    }
    return tunnel::PollSets(0, nfds, readSet, writeSet, errorSet, timeout, tsocket_fd_isset_at, tsocket_fd_set_at,
                            tsocket_fd_zero);
}

long tsocket_sendto(int fd, const void* data, size_t len, int flags, const struct sockaddr* addr, socklen_t addrLen) {
    return sendto(fd, data, len, flags, addr, addrLen);
}

long tsocket_recvfrom(int fd, void* buffer, size_t size, int flags, struct sockaddr* addr, socklen_t* addrLen) {
    return recvfrom(fd, buffer, size, flags, addr, addrLen);
}

int tsocket_setsockopt(int fd, int level, int option, const void* value, socklen_t len) {
    return setsockopt(fd, level, option, value, len);
}

long tsocket_getlasterror(long code) { return code; }

void tsocket_fd_zero(void* set) {
    // Clears all 132 bytes, so the caller's buffer must be at least that large; a system fd_set of
    // 1024 bits has only 128.
    if (set != nullptr) memset(set, 0, TSOCKET_SET_BYTES);
}

void tsocket_fd_set(int fd, void* set) {
    if (set != nullptr && InRange(fd)) *Word(set, fd) |= Bit(fd);
}

void tsocket_fd_clr(int fd, void* set) {
    if (set != nullptr && InRange(fd)) *Word(set, fd) &= ~Bit(fd);
}

// The masked bit is reduced to 1 or 0; for descriptor 37 the raw value would be 32.
int tsocket_fd_isset(int fd, void* set) { return set != nullptr && InRange(fd) && (*Word(set, fd) & Bit(fd)) ? 1 : 0; }

int tsocket_getsockname(int fd, struct sockaddr* addr, socklen_t* len) { return getsockname(fd, addr, len); }

int tsocket_grell_start_sub_tunnel(int index) {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    // The range is checked before the index reaches the array.
    if (s.inits == 0 || index < 0 || index >= TSOCKET_SUB_TUNNELS) return -1;
    s.subTunnel[index] = true;
    return 0;
}

int tsocket_grell_stop_sub_tunnel(int index) {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    // No check of the init count is needed, because the last uninit clears every flag and a stop
    // after it fails here.
    if (index < 0 || index >= TSOCKET_SUB_TUNNELS || !s.subTunnel[index]) return -1;
    s.subTunnel[index] = false;
    return 0;
}

int tsocket_grell_bind_tunnel(uint32_t tos, uint32_t count) {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.inits == 0) return -1;
    // The count is stored as given, even 0; limits are applied when the buffer size is asked for.
    s.tunnels[tos] = count;
    return 0;
}

int tsocket_grell_unbind_tunnel(uint32_t tos) {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.tunnels.erase(tos) != 0 ? 0 : -1;
}

int tsocket_grell_get_tunnel_bufsize(uint32_t tos) {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    auto it = s.tunnels.find(tos);
    if (it == s.tunnels.end()) return 0;
    // The count is held between 1 and 16 before multiplying, so the result fits an int: 0 gives
    // 65536, 3 gives 196608, and 40 gives the same 1048576 as 16.
    const uint32_t count = it->second == 0 ? 1 : (it->second > 16 ? 16 : it->second);
    return static_cast<int>(count) * kBufferPerCount;
}

}  // extern "C"
