// The timer service: its start and stop, the timer thread on the 10 ms grid and its tick hooks.
#include <cerrno>
#include <chrono>
#include <condition_variable>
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

// The idle wait: ended early by a queued request or the stop. Its state is guarded by g_idleLock; the
// condition is never destroyed, the thread may outlive main.
std::mutex g_idleLock;
std::condition_variable& g_idleWake = *new std::condition_variable;
bool g_idle = false;
bool g_woken = false;

void idleWait(uint32_t us) {
    std::unique_lock<std::mutex> hold(g_idleLock);
    // A request queued before the lock was taken found no idle thread to wake: look once more.
    if (!g_state.quitting.load() && relQuietTicks(1) != 0) {
        g_idle = true;
        g_woken = false;
        g_idleWake.wait_for(hold, std::chrono::microseconds(us),
                            [] { return g_woken || g_state.quitting.load(); });
        g_idle = false;
    }
}

// How many of the ticks after the next boundary need no pass: nothing fires in them, no request is
// queued, and every other hook's period runs on beyond them.
uint32_t quietTicks() {
    uint32_t limit = kWheelSlots;
    for (int i = 0; i < g_hookCount; ++i) {
        const Hook& h = g_hooks[i];
        if (h.func != relHook) {
            uint32_t left = h.accumulated + 1 < h.period ? h.period - h.accumulated - 1 : 0;
            limit = left < limit ? left : limit;
        }
    }
    return limit == 0 ? 0 : relQuietTicks(limit);
}

// Ticks slept through: the relative timers' wheel turns (firing what a late wake-up finds due), the other
// hooks count them toward their periods.
void advanceQuiet(uint32_t ticks) {
    for (int i = 0; i < g_hookCount; ++i) {
        if (g_hooks[i].func == relHook) {
            relAdvance(ticks);
        } else {
            g_hooks[i].accumulated += ticks;
        }
    }
}

void runHooks(uint32_t ticks) {
    for (int i = 0; i < g_hookCount; ++i) {
        Hook& h = g_hooks[i];
        h.accumulated += ticks;
        if (h.accumulated >= h.period) {
            uint32_t count = h.accumulated;
            h.accumulated = 0;
            h.func(count);
        }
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
        // With nothing due for a while the thread sleeps through the empty ticks instead of waking for each:
        // an idle process costs no processor time. The ticks are counted as if it had woken.
        if (uint32_t quiet = quietTicks(); quiet != 0) {
            idleWait(sleep + quiet * kTickMs * 1000);
            uint32_t passed = (runTimeMs() - clock.lastWake) / kTickMs;
            if (passed == 0) {
                continue;
            }
            // The ticks before the last boundary passed go first, so that a request which ended the wait
            // counts from the tick it met.
            advanceQuiet(passed - 1);
            clock.lastWake += passed * kTickMs;
            runHooks(1);
            continue;
        }
        sleepUs(sleep);
        uint32_t woken = runTimeMs();
        int64_t ticks = clock.afterWake(now, sleep, woken);
        if (ticks < 0) {
            continue;
        }
        runHooks(static_cast<uint32_t>(ticks + 1));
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

void wakeTimerThread() {
    std::lock_guard<std::mutex> hold(g_idleLock);
    if (g_idle) {
        g_woken = true;
        g_idleWake.notify_one();
    }
}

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
    wakeTimerThread();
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

namespace {

// The timer thread serves the whole process: it ends at the library's unload, after every library that uses it has
// been torn down (they unload first), so that the process's end finds no thread of it. Its state is trivially
// destructible, so it is all still there then.
struct EndsWithTheLibrary {
    ~EndsWithTheLibrary() { ZORP_StopTimerTask(); }
} g_endsWithTheLibrary;

}  // namespace
