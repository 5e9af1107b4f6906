// Absolute timers: callbacks when the local wall-clock time matches a pattern, checked about once a second.
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#include "kelto_os_time.h"
#include "tmr_internal.h"
#include "tmr_wheel.h"

namespace kelto_os::timer {

namespace {

constexpr int kAny = -1;

struct AbsTimer {
    Link link;  // on the armed list, or linked to itself
    ZORP_TIMER_PROC_FUNC callback;
    uint8_t mode;
    // The pattern: month from 0 and years since 1900, as struct tm has them; kAny matches any value.
    int second, minute, hour, day, month, year;
    void* argument;
    uint32_t slotIndex;
};

std::mutex g_tableLock;
SlotTable<AbsTimer> g_table;  // guarded by g_tableLock
// Touched by the timer thread only (and by setup/teardown while no thread runs).
Link g_armed;  // most recently started first
int64_t g_last = 0;
TaskletQueue g_tasklets;

AbsTimer* asTimer(Link* l) { return reinterpret_cast<AbsTimer*>(l); }

struct StartRequest {
    AbsTimer* timer;
    int second, minute, hour, day, month, year;
    void* argument;
};

struct StopRequest {
    AbsTimer* timer;
    ZORP_TIMER_PROC_FUNC done;
    void* doneArgument;
};

void startTasklet(void* p) {
    auto* req = static_cast<StartRequest*>(p);
    AbsTimer* t = req->timer;
    {
        std::lock_guard<std::mutex> guard(g_tableLock);
        t->second = req->second;
        t->minute = req->minute;
        t->hour = req->hour;
        t->day = req->day;
        t->month = req->month;
        t->year = req->year;
        t->argument = req->argument;
    }
    if (!t->link.linked()) {
        t->link.insertBefore(g_armed.next);
    }
    std::free(req);
}

void stopTasklet(void* p) {
    auto* req = static_cast<StopRequest*>(p);
    req->timer->link.unlink();
    if (req->done != nullptr) {
        req->done(req->doneArgument);
    }
    std::free(req);
}

void freeTasklet(void* p) {
    auto* t = static_cast<AbsTimer*>(p);
    t->link.unlink();
    std::free(t);
    std::lock_guard<std::mutex> guard(g_tableLock);
    --g_table.count;
}

bool matches(const AbsTimer* t, const struct tm& now) {
    auto field = [](int pattern, int value) { return pattern == kAny || pattern == value; };
    return field(t->second, now.tm_sec) && field(t->minute, now.tm_min) && field(t->hour, now.tm_hour) &&
           field(t->day, now.tm_mday) && field(t->month, now.tm_mon) && field(t->year, now.tm_year);
}

// Fires t; false when t left the armed list (it fires at most once then).
bool fire(AbsTimer* t) {
    ZORP_TIMER_PROC_FUNC callback;
    void* argument;
    {
        std::lock_guard<std::mutex> guard(g_tableLock);
        if (!g_table.holds(t->slotIndex, t)) {
            return true;  // freed meanwhile: its free tasklet releases it
        }
        callback = t->callback;
        argument = t->argument;
    }
    callback(argument);
    if ((t->mode & 2) != 0) {
        std::lock_guard<std::mutex> guard(g_tableLock);
        if (g_table.holds(t->slotIndex, t) && g_tasklets.invokeLater(freeTasklet, t) == 0) {
            g_table.returnSlot(&g_table.slots[t->slotIndex]);
        }
        t->link.unlink();
        return false;
    }
    if ((t->mode & 1) != 0) {
        t->link.unlink();
        return false;
    }
    return true;
}

}  // namespace

std::mutex& absTableLock() { return g_tableLock; }

int absSetup() {
    g_last = 0;
    g_armed.prev = g_armed.next = &g_armed;
    std::lock_guard<std::mutex> guard(g_tableLock);
    return g_table.setup(absMaxNum().load());
}

void absHook(uint32_t) {
    g_tasklets.invokeAll();
    int64_t now = ZORP_GetSysTimeSec();
    // After a jump forward or a long stall only the current second is examined; after a jump backward none.
    if (now - g_last > 60) {
        g_last = now - 1;
    }
    if (now > g_last && g_armed.linked()) {
        std::vector<struct tm> seconds;
        for (int64_t t = g_last + 1; t <= now; ++t) {
            struct tm local {};
            time_t s = static_cast<time_t>(t);
            ZORP_LocalTime_S(&local, &s);
            seconds.push_back(local);
        }
        for (Link* l = g_armed.next; l != &g_armed;) {
            Link* next = l->next;
            AbsTimer* t = asTimer(l);
            for (const struct tm& second : seconds) {
                if (matches(t, second) && !fire(t)) {
                    break;
                }
            }
            l = next;
        }
    }
    g_last = now;
}

void absTeardown() {
    g_tasklets.invokeAll();
    while (g_armed.linked()) {
        g_armed.next->unlink();
    }
    std::lock_guard<std::mutex> guard(g_tableLock);
    for (uint32_t i = 0; i < g_table.size; ++i) {
        std::free(g_table.slots[i].item);
    }
    g_table.teardown();
}

}  // namespace kelto_os::timer

using namespace kelto_os::timer;

extern "C" {

int Max_date(int year, int month) {
    if (month == 4 || month == 6 || month == 9 || month == 11) {
        return 30;
    }
    if (month == 2) {
        bool leap = year == -1 || (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return leap ? 29 : 28;
    }
    return 31;
}

int YOX_IsSysTimeValid(const ZORP_SYSTIME_S* time) {
    if (time == nullptr) {
        return 0;
    }
    const int year = time->tm_year, month = time->tm_mon, day = time->tm_mday;
    bool ok = (year == -1 || year >= 1970) && (month == -1 || (month >= 1 && month <= 12)) &&
              (day == -1 || (day >= 1 && day <= 31 && day <= Max_date(year, month))) && time->tm_hour >= -1 &&
              time->tm_hour <= 23 && time->tm_min >= -1 && time->tm_min <= 59 && time->tm_sec >= -1 &&
              time->tm_sec <= 59;
    return ok ? 1 : 0;
}

ZORP_ABSTIMER_HANDLE ZORP_CreateAbsTimerM(ZORP_TIMER_PROC_FUNC callback, uint8_t mode) {
    auto* t = newTimerRecord<AbsTimer>(callback);
    if (t == nullptr) {
        return nullptr;
    }
    new (&t->link) Link();
    t->callback = callback;
    t->mode = mode;
    t->second = t->minute = t->hour = t->day = t->month = t->year = kAny;
    t->argument = nullptr;
    std::lock_guard<std::mutex> guard(g_tableLock);
    return enterTimer(g_table, t);
}

int ZORP_StartAbsTimer(ZORP_ABSTIMER_HANDLE timer, const ZORP_SYSTIME_S* pattern, void* argument) {
    if (YOX_IsSysTimeValid(pattern) == 0) {
        return 22;
    }
    return queueRequest<StartRequest>(g_tableLock, g_table, g_tasklets, startTasklet, timer, [&](AbsTimer* t) {
        return StartRequest{t,
                            pattern->tm_sec,
                            pattern->tm_min,
                            pattern->tm_hour,
                            pattern->tm_mday,
                            pattern->tm_mon == kAny ? kAny : pattern->tm_mon - 1,
                            pattern->tm_year == kAny ? kAny : pattern->tm_year - 1900,
                            argument};
    });
}

int ZORP_StopAbsTimer_SafeEx(ZORP_ABSTIMER_HANDLE timer, ZORP_TIMER_PROC_FUNC done, void* doneArgument,
                             void** argumentOut) {
    if (argumentOut == nullptr) {
        return 22;
    }
    return queueRequest<StopRequest>(g_tableLock, g_table, g_tasklets, stopTasklet, timer, [&](AbsTimer* t) {
        *argumentOut = t->argument;
        return StopRequest{t, done, doneArgument};
    });
}

int ZORP_StopAbsTimer_Safe(ZORP_ABSTIMER_HANDLE timer, ZORP_TIMER_PROC_FUNC done, void* doneArgument) {
    void* ignored = nullptr;
    return ZORP_StopAbsTimer_SafeEx(timer, done, doneArgument, &ignored);
}

int ZORP_FreeAbsTimer(ZORP_ABSTIMER_HANDLE timer) {
    std::lock_guard<std::mutex> guard(g_tableLock);
    auto* slot = validSlot(g_table, timer);
    if (slot == nullptr) {
        return 22;
    }
    int r = g_tasklets.invokeLater(freeTasklet, slot->item);
    if (r != 0) {
        return r;
    }
    g_table.returnSlot(slot);
    return 0;
}

}  // extern "C"
