// The quit signals through a self-pipe: the handler writes one byte, the program's loop reads it.
#include "quitsignals/quit_signals.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace quitsignals {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int kCount = sizeof kSignals / sizeof kSignals[0];

// Written once before the handler is installed, read by it: a plain int that never changes once set.
std::atomic<int> g_writeEnd{-1};
int g_readEnd = -1;
bool g_caught = false;
struct sigaction g_saved[kCount];
std::mutex g_mutex;

void onSignal(int number) {
    const int saved = errno;
    const char byte = static_cast<char>(number);
    const int fd = g_writeEnd.load(std::memory_order_relaxed);
    // A full pipe already holds a signal for the reader: this one adds nothing.
    if (fd >= 0) (void)!::write(fd, &byte, 1);
    errno = saved;
}

}  // namespace

int Catch() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_caught) return g_readEnd;
    if (g_readEnd < 0) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
        g_readEnd = ends[0];
        g_writeEnd.store(ends[1]);
    }
    struct sigaction action = {};
    action.sa_handler = onSignal;
    // A system call the signal breaks goes on: the program's threads need not all expect EINTR.
    action.sa_flags = SA_RESTART;
    sigfillset(&action.sa_mask);
    for (int i = 0; i < kCount; ++i) ::sigaction(kSignals[i], &action, &g_saved[i]);
    g_caught = true;
    return g_readEnd;
}

int Take() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_readEnd < 0) return 0;
    int first = 0;
    char bytes[16];
    for (ssize_t n; (n = ::read(g_readEnd, bytes, sizeof bytes)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (first == 0) first = static_cast<unsigned char>(bytes[0]);
    }
    return first;
}

void Release() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_caught) return;
    for (int i = 0; i < kCount; ++i) ::sigaction(kSignals[i], &g_saved[i], nullptr);
    g_caught = false;
}

bool Caught() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_caught;
}

}  // namespace quitsignals
