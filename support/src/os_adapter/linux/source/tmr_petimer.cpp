// The timer service: its start and stop, the timer thread on the 10 ms grid and its tick hooks.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <type_traits>

#include "kelto_os_mem.h"
#include "kelto_os_thread.h"
#include "tmr_internal.h"
#include "tmr_wheel.h"
#include "logtext/log_text.h"

namespace kelto_os::timer {

// The timer thread may outlive main when the service is never stopped: nothing it uses may be torn down by
// the process's exit.
static_assert(std::is_trivially_destructible_v<TaskletQueue>);
static_assert(std::is_trivially_destructible_v<std::mutex>);
static_assert(std::is_trivially_destructible_v<SlotTable<int>>);
static_assert(std::is_trivially_destructible_v<Link>);

namespace {

ZORP_MUTEX_S g_serviceLock = ZORP_MUTEX_INITIALIZER;
ServiceState g_state;
pthread_t g_thread;
// A caller's attributes may make the thread detached: it cannot be joined then, and the stop waits for its end
// through g_ended instead. Both set under the service lock before the thread starts.
bool g_joinable = true;
std::atomic<bool> g_ended{false};
std::atomic<ZORP_TIMER_TRACE_FUNC> g_trace{nullptr};
thread_local bool t_isTimerThread = false;

struct Hook {
    TickHook func;
    uint32_t period;
    uint32_t accumulated;
};
// Registered before the thread starts, read by the thread only, cleared after it ended. The relative timers'
// hook is registered last and, the list being newest first, runs first on every pass.
Hook g_hooks[2];
int g_hookCount = 0;

void registerHook(TickHook func, uint32_t period) {
    for (int i = g_hookCount; i > 0; --i) {
        g_hooks[i] = g_hooks[i - 1];
    }
    g_hooks[0] = Hook{func, period, 0};
    ++g_hookCount;
}

void sleepUs(uint32_t us) {
    timespec left{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

void* timerThread(void*) {
    t_isTimerThread = true;
    ZORP_PthreadSetName("kelto_timer");
    TickClock clock;
    clock.lastWake = runTimeMs();
    while (!g_state.quitting.load(std::memory_order_acquire)) {
        uint32_t now = runTimeMs();
        uint32_t sleep = TickClock::sleepUs(now, clock.lastWake);
        sleepUs(sleep);
        uint32_t woken = runTimeMs();
        int64_t ticks = clock.afterWake(now, sleep, woken);
        if (ticks < 0) {
            continue;
        }
        for (int i = 0; i < g_hookCount; ++i) {
            Hook& h = g_hooks[i];
            h.accumulated += static_cast<uint32_t>(ticks + 1);
            if (h.accumulated >= h.period) {
                uint32_t count = h.accumulated;
                h.accumulated = 0;
                h.func(count);
            }
        }
    }
    // Quitting: carry out what is pending, then release every timer.
    relTeardown();
    absTeardown();
    g_ended.store(true, std::memory_order_release);
    g_ended.notify_all();
    return nullptr;
}

std::atomic<uint32_t> g_relMax{ZORP_TIMER_MAX_NUM};
std::atomic<uint32_t> g_absMax{ZORP_TIMER_MAX_NUM};

void setMax(std::atomic<uint32_t>& target, uint32_t maximum) {
    ZORP_MutexLock(&g_serviceLock);
    if (!g_state.started.load()) {
        target.store(maximum);
    }
    ZORP_MutexUnLock(&g_serviceLock);
}

}  // namespace

std::atomic<uint32_t>& relMaxNum() { return g_relMax; }
std::atomic<uint32_t>& absMaxNum() { return g_absMax; }

ServiceState& service() { return g_state; }

bool onTimerThread() { return t_isTimerThread; }

void trace(const char* format, ...) {
    ZORP_TIMER_TRACE_FUNC f = g_trace.load(std::memory_order_acquire);
    if (f == nullptr) {
        return;
    }
    char text[512];
    va_list args;
    va_start(args, format);
    int n = logtext::vformat(text, sizeof text, format, args);
    va_end(args);
    if (n >= 0) {
        f(text);
    }
}

int startService(pthread_t* threadOut, const pthread_attr_t* attributes) {
    ZORP_MutexLock(&g_serviceLock);
    if (g_state.quitting.load()) {
        ZORP_MutexUnLock(&g_serviceLock);
        return -1;
    }
    if (g_state.started.load()) {
        if (threadOut != nullptr) {
            *threadOut = g_thread;
        }
        ZORP_MutexUnLock(&g_serviceLock);
        return 0;
    }
    int r = absSetup();
    if (r != 0) {
        ZORP_MutexUnLock(&g_serviceLock);
        return r;
    }
    r = relSetup();
    if (r != 0) {
        absTeardown();
        ZORP_MutexUnLock(&g_serviceLock);
        return r;
    }
    int detachState = PTHREAD_CREATE_JOINABLE;
    if (attributes != nullptr && pthread_attr_getdetachstate(attributes, &detachState) != 0) {
        detachState = PTHREAD_CREATE_JOINABLE;
    }
    g_joinable = detachState == PTHREAD_CREATE_JOINABLE;
    g_ended.store(false);
    g_hookCount = 0;
    registerHook(absHook, 100);
    registerHook(relHook, 1);
    r = pthread_create(&g_thread, attributes, timerThread, nullptr);
    if (r != 0) {
        g_hookCount = 0;
        relTeardown();
        absTeardown();
        ZORP_MutexUnLock(&g_serviceLock);
        return r;
    }
    if (threadOut != nullptr) {
        *threadOut = g_thread;
    }
    g_state.started.store(true);
    ZORP_MutexUnLock(&g_serviceLock);
    trace("Timer initialize success.\n");
    return 0;
}

}  // namespace kelto_os::timer

using namespace kelto_os::timer;

extern "C" {

int ZORP_StartTimerTask(pthread_t* threadOut, const pthread_attr_t* attributes) {
    return startService(threadOut, attributes);
}

int ZORP_StopTimerTask(void) {
    // The timer thread cannot wait for its own end.
    if (onTimerThread()) {
        return -1;
    }
    ZORP_MutexLock(&g_serviceLock);
    if (!g_state.started.load() || g_state.quitting.load()) {
        ZORP_MutexUnLock(&g_serviceLock);
        return -1;
    }
    {
        std::scoped_lock tables(relTableLock(), absTableLock());
        g_state.quitting.store(true, std::memory_order_release);
    }
    pthread_t thread = g_thread;
    bool joinable = g_joinable;
    // Not held while joining: callbacks finishing on the timer thread may still call in (and get refused).
    ZORP_MutexUnLock(&g_serviceLock);
    if (joinable) {
        pthread_join(thread, nullptr);
    } else {
        g_ended.wait(false, std::memory_order_acquire);
    }

    ZORP_MutexLock(&g_serviceLock);
    g_hookCount = 0;
    g_state.started.store(false);
    g_state.quitting.store(false, std::memory_order_release);
    ZORP_MutexUnLock(&g_serviceLock);
    return 0;
}

void ZORP_TMRSetMaxReltmNum(uint32_t maximum) { setMax(g_relMax, maximum); }
void ZORP_TMRSetMaxAbstmNum(uint32_t maximum) { setMax(g_absMax, maximum); }

void ZORP_TimerRegDebugTrace(ZORP_TIMER_TRACE_FUNC function) { g_trace.store(function, std::memory_order_release); }

}  // extern "C"
