// Relative timers: one-shot and periodic callbacks after a number of milliseconds, on the timer wheel.
#include <cstdlib>
#include <mutex>
#include <new>

#include "tmr_internal.h"
#include "tmr_wheel.h"

namespace kelto_os::timer {

namespace {

struct RelTimer {
    WheelEntry entry;  // first: the wheel hands back entries
    uint32_t period;
    ZORP_TIMER_PROC_FUNC callback;
    void* argument;
    uint8_t mode;
    uint32_t slotIndex;
    uint32_t line;
    const char* file;
};

bool isPeriodic(uint8_t mode) { return (mode & 3) == 0; }
bool freesAfterFiring(uint8_t mode) { return (mode & 2) != 0; }

std::mutex g_tableLock;
SlotTable<RelTimer> g_table;  // guarded by g_tableLock
// Touched by the timer thread only (and by setup/teardown while no thread runs).
Wheel* g_wheel = nullptr;
TaskletQueue g_tasklets;

RelTimer* asTimer(WheelEntry* e) { return reinterpret_cast<RelTimer*>(e); }

struct StartRequest {
    RelTimer* timer;
    uint32_t period;
    void* argument;
};

struct StopRequest {
    RelTimer* timer;
    ZORP_TIMER_PROC_FUNC done;
    void* doneArgument;
};

void startTasklet(void* p) {
    auto* req = static_cast<StartRequest*>(p);
    RelTimer* t = req->timer;
    g_wheel->unlink(&t->entry);
    {
        std::lock_guard<std::mutex> guard(g_tableLock);
        t->period = req->period;
        t->argument = req->argument;
    }
    g_wheel->arm(&t->entry, req->period);
    std::free(req);
}

void stopTasklet(void* p) {
    auto* req = static_cast<StopRequest*>(p);
    g_wheel->unlink(&req->timer->entry);
    if (req->done != nullptr) {
        req->done(req->doneArgument);
    }
    std::free(req);
}

void freeTasklet(void* p) {
    auto* t = static_cast<RelTimer*>(p);
    g_wheel->unlink(&t->entry);
    std::free(t);
}

// Re-arms a periodic timer after it fired, unless it was freed or armed again meanwhile.
void rearmTasklet(void* p) {
    auto* t = static_cast<RelTimer*>(p);
    bool valid;
    {
        std::lock_guard<std::mutex> guard(g_tableLock);
        valid = g_table.holds(t->slotIndex, t);
    }
    if (valid && !t->entry.link.linked()) {
        g_wheel->arm(&t->entry, t->period);
    }
}

void fire(RelTimer* t) {
    ZORP_TIMER_PROC_FUNC callback;
    void* argument;
    {
        std::lock_guard<std::mutex> guard(g_tableLock);
        if (!g_table.holds(t->slotIndex, t)) {
            return;  // freed: its free tasklet releases it
        }
        callback = t->callback;
        argument = t->argument;
    }
    if (isPeriodic(t->mode)) {
        // At the front, so the re-arming precedes every request queued meanwhile (a stop from the callback wins).
        if (g_tasklets.invokeFirst(rearmTasklet, t) != 0) {
            trace("warning: periodic timer[%s:%u] cannot be re-armed: no memory\n", t->file ? t->file : "",
                  static_cast<unsigned>(t->line));
        }
    }
    uint32_t begin = runTimeMs();
    callback(argument);
    uint32_t took = runTimeMs() - begin;
    if (took > 100) {
        trace("warning: timer_timeout_proc execution time is too long! timer[%s:%d] takes time %d\n",
              t->file ? t->file : "", static_cast<int>(t->line), static_cast<int>(took));
    }
    if (freesAfterFiring(t->mode)) {
        std::lock_guard<std::mutex> guard(g_tableLock);
        if (g_table.holds(t->slotIndex, t) && g_tasklets.invokeLater(freeTasklet, t) == 0) {
            g_table.returnSlot(&g_table.slots[t->slotIndex]);
            --g_table.count;
        }
    }
}

}  // namespace

std::mutex& relTableLock() { return g_tableLock; }

bool relTimerExists(const void* handle) {
    std::lock_guard<std::mutex> guard(g_tableLock);
    return validSlot(g_table, handle) != nullptr;
}

int relSetup() {
    g_wheel = new (std::nothrow) Wheel();
    if (g_wheel == nullptr) {
        return 12;
    }
    g_wheel->setTickCounter(0);
    std::lock_guard<std::mutex> guard(g_tableLock);
    int r = g_table.setup(relMaxNum().load());
    if (r != 0) {
        delete g_wheel;
        g_wheel = nullptr;
    }
    return r;
}

void relHook(uint32_t ticks) {
    g_tasklets.invokeAll();
    relAdvance(ticks);
}

uint32_t relQuietTicks(uint32_t limit) { return g_tasklets.empty() ? g_wheel->quietTicks(limit) : 0; }

void relAdvance(uint32_t ticks) {
    for (uint32_t i = 0; i < ticks; ++i) {
        g_wheel->processTick([](WheelEntry* e) { fire(asTimer(e)); });
    }
}

void relTeardown() {
    g_tasklets.invokeAll();
    if (g_wheel != nullptr) {
        g_wheel->clear([](WheelEntry*) {});
    }
    {
        std::lock_guard<std::mutex> guard(g_tableLock);
        for (uint32_t i = 0; i < g_table.size; ++i) {
            std::free(g_table.slots[i].item);
        }
        g_table.teardown();
    }
    delete g_wheel;
    g_wheel = nullptr;
}

}  // namespace kelto_os::timer

using namespace kelto_os::timer;

extern "C" {

ZORP_RELTIMER_HANDLE ZORP_CreateRelTimerM(ZORP_TIMER_PROC_FUNC callback, uint8_t mode, uint32_t line,
                                          const char* file) {
    auto* t = newTimerRecord<RelTimer>(callback);
    if (t == nullptr) {
        return nullptr;
    }
    new (&t->entry) WheelEntry();
    t->period = 0;
    t->callback = callback;
    t->argument = nullptr;
    t->mode = mode;
    t->line = line;
    t->file = file;
    std::lock_guard<std::mutex> guard(g_tableLock);
    return enterTimer(g_table, t);
}

int ZORP_StartRelTimer(ZORP_RELTIMER_HANDLE timer, uint32_t milliseconds, void* argument) {
    return queueRequest<StartRequest>(g_tableLock, g_table, g_tasklets, startTasklet, timer, [&](RelTimer* t) {
        return StartRequest{t, milliseconds, argument};
    });
}

int ZORP_StopRelTimer_SafeEx(ZORP_RELTIMER_HANDLE timer, ZORP_TIMER_PROC_FUNC done, void* doneArgument,
                             void** argumentOut) {
    return queueRequest<StopRequest>(g_tableLock, g_table, g_tasklets, stopTasklet, timer, [&](RelTimer* t) {
        if (argumentOut != nullptr) {
            *argumentOut = t->argument;
        }
        return StopRequest{t, done, doneArgument};
    });
}

int ZORP_StopRelTimer_Safe(ZORP_RELTIMER_HANDLE timer, ZORP_TIMER_PROC_FUNC done, void* doneArgument) {
    return ZORP_StopRelTimer_SafeEx(timer, done, doneArgument, nullptr);
}

int ZORP_FreeRelTimer(ZORP_RELTIMER_HANDLE timer) {
    std::lock_guard<std::mutex> guard(g_tableLock);
    auto* slot = validSlot(g_table, timer);
    if (slot == nullptr) {
        return 22;
    }
    // Queued first: when that fails the timer stays valid instead of leaking its record.
    int r = g_tasklets.invokeLater(freeTasklet, slot->item);
    if (r != 0) {
        return r;
    }
    g_table.returnSlot(slot);
    --g_table.count;
    return 0;
}

int ZORP_StartRelTimer_Simple(uint32_t milliseconds, ZORP_TIMER_PROC_FUNC callback, void* argument) {
    if (callback == nullptr) {
        return 22;
    }
    ZORP_RELTIMER_HANDLE t = ZORP_CreateRelTimerM(callback, ZORP_TIMER_MODE_ONESHOT_FREE, __LINE__, __FILE__);
    if (t == nullptr) {
        return service().quitting.load() ? -1 : 12;
    }
    int r = ZORP_StartRelTimer(t, milliseconds, argument);
    if (r != 0) {
        ZORP_FreeRelTimer(t);
    }
    return r;
}

}  // extern "C"
