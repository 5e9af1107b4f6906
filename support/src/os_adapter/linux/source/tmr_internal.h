#pragma once
// Internals of the timer service shared by its sources: tasklet queues, tick hooks, the service start and
// the diagnostics hook.
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "kelto_os_timer.h"

namespace kelto_os::timer {

// ---- Tasklets: small requests carried out on the timer thread ----

using TaskletFunc = void (*)(void* argument);

// Destroying a queue frees nothing: the queues live for the whole process and the timer thread may still
// use them while the process exits without stopping the service.
class TaskletQueue {
public:
    TaskletQueue() = default;
    TaskletQueue(const TaskletQueue&) = delete;
    TaskletQueue& operator=(const TaskletQueue&) = delete;

    // Append (later) or insert at the front (first); 0, or 12 when the entry cannot be allocated.
    int invokeLater(TaskletFunc func, void* argument);
    int invokeFirst(TaskletFunc func, void* argument);
    // Takes the whole queue and runs it in order without holding the queue's lock, so a tasklet may queue
    // further tasklets; those run at the next call.
    void invokeAll();
    bool empty();

private:
    struct Node {
        TaskletFunc func;
        void* argument;
        Node* next;
    };
    std::mutex lock_;
    Node* head_ = nullptr;
    Node* tail_ = nullptr;
};

// ---- Timer tables ----

// An array of slots whose free slots form a first-in-first-out list linked through the slots (taken from the head,
// returned at the tail). A timer handle carries its slot's number and the generation the slot was given when it
// took the timer, so a handle whose timer was freed, or that dates from before a stop of the service, names no
// timer even once its slot holds another. Guarded by its owner's table lock.
template <class T>
struct SlotTable {
    static_assert(sizeof(uintptr_t) >= 8, "a handle holds a slot number and a generation");
    struct Slot {
        T* item;
        Slot* nextFree;
        uint32_t generation;
    };
    Slot* slots = nullptr;
    uint32_t size = 0;
    Slot* freeHead = nullptr;
    Slot* freeTail = nullptr;
    uint32_t count = 0;  // timers that exist
    uint32_t lastGeneration = 0;  // kept over teardown and setup, so generations never repeat in a process

    // 0, or 12 without memory.
    int setup(uint32_t n) {
        slots = n == 0 ? nullptr : static_cast<Slot*>(std::calloc(n, sizeof(Slot)));
        if (n != 0 && slots == nullptr) {
            return 12;
        }
        size = n;
        count = 0;
        freeHead = freeTail = nullptr;
        for (uint32_t i = 0; i < n; ++i) {
            returnSlot(&slots[i]);
        }
        return 0;
    }
    void teardown() {
        std::free(slots);
        slots = nullptr;
        size = 0;
        count = 0;
        freeHead = freeTail = nullptr;
    }
    // The handle of the timer a slot holds: never null, never a valid address.
    void* handleOf(const Slot* s) const {
        return reinterpret_cast<void*>(uintptr_t{s->generation} << 32 | (uintptr_t{indexOf(s)} + 1));
    }
    // The slot a handle names when it holds that handle's timer, else null.
    Slot* find(const void* handle) const {
        const auto h = reinterpret_cast<uintptr_t>(handle);
        const uintptr_t number = h & 0xFFFFFFFFU;
        if (slots == nullptr || number == 0 || number > size) {
            return nullptr;
        }
        Slot* s = &slots[number - 1];
        return s->item != nullptr && s->generation == static_cast<uint32_t>(h >> 32) ? s : nullptr;
    }
    // Puts item into the slot at the head of the free list; null when none is free.
    Slot* take(T* item) {
        Slot* s = freeHead;
        if (s == nullptr) {
            return nullptr;
        }
        freeHead = s->nextFree;
        if (freeHead == nullptr) {
            freeTail = nullptr;
        }
        s->item = item;
        s->nextFree = nullptr;
        if (++lastGeneration == 0) {
            lastGeneration = 1;
        }
        s->generation = lastGeneration;
        return s;
    }
    // Clears the slot and returns it to the end of the free list.
    void returnSlot(Slot* s) {
        s->item = nullptr;
        s->nextFree = nullptr;
        if (freeTail == nullptr) {
            freeHead = freeTail = s;
        } else {
            freeTail->nextFree = s;
            freeTail = s;
        }
    }
    uint32_t indexOf(const Slot* s) const { return static_cast<uint32_t>(s - slots); }
    bool holds(uint32_t index, const T* item) const { return index < size && slots[index].item == item; }
};

// ---- Service ----

// Whether a relative timer handle still names a timer (it does not once the service stopped); no change made.
bool relTimerExists(const void* handle);

// The service's life: not started, running, quitting (during ZORP_StopTimerTask).
struct ServiceState {
    std::atomic<bool> started{false};
    std::atomic<bool> quitting{false};
};
ServiceState& service();

// Starts the service when it is not running (absolute timers, then relative timers, then the thread);
// 0, the failing step's code, or -1 while the service is shutting down.
int startService(pthread_t* threadOut, const pthread_attr_t* attributes);

// The slot of a valid timer handle, or null (also while the service quits); call with the table's lock held.
template <class T>
typename SlotTable<T>::Slot* validSlot(SlotTable<T>& table, const void* handle) {
    if (service().quitting.load(std::memory_order_acquire)) {
        return nullptr;
    }
    return table.find(handle);
}

// Starts the service when needed and allocates the uninitialised record of a new timer; null with errno 22
// for a null callback or 12 without memory, or null when the service cannot start.
template <class T>
T* newTimerRecord(ZORP_TIMER_PROC_FUNC callback) {
    if (startService(nullptr, nullptr) != 0) {
        return nullptr;
    }
    if (callback == nullptr) {
        errno = 22;
        return nullptr;
    }
    auto* t = static_cast<T*>(std::malloc(sizeof(T)));
    if (t == nullptr) {
        errno = 12;
        return nullptr;
    }
    return t;
}

// Enters a new timer record into table (its lock held) and returns the timer's handle. While the service
// quits, or when the table or the service-wide limit is full, frees the record and returns null.
template <class T>
void* enterTimer(SlotTable<T>& table, T* timer) {
    if (service().quitting.load() || table.count >= ZORP_TIMER_MAX_NUM || table.count >= table.size) {
        std::free(timer);
        return nullptr;
    }
    auto* slot = table.take(timer);
    if (slot == nullptr) {
        std::free(timer);
        return nullptr;
    }
    timer->slotIndex = table.indexOf(slot);
    ++table.count;
    return table.handleOf(slot);
}

// Queues tasklet with a request made by make(timer) (called with lock held) for the timer that handle names;
// the tasklet frees the request. 0, 12 without memory, 22 for a handle that names no timer, or the queue's
// failure (the request is then freed here).
template <class Req, class T, class Make>
int queueRequest(std::mutex& lock, SlotTable<T>& table, TaskletQueue& tasklets, TaskletFunc tasklet, const void* handle,
                 Make make) {
    auto* req = static_cast<Req*>(std::malloc(sizeof(Req)));
    if (req == nullptr) {
        return 12;
    }
    std::lock_guard<std::mutex> guard(lock);
    auto* slot = validSlot(table, handle);
    if (slot == nullptr) {
        std::free(req);
        return 22;
    }
    *req = make(slot->item);
    int r = tasklets.invokeLater(tasklet, req);
    if (r != 0) {
        std::free(req);
    }
    return r;
}

// True on the timer thread itself.
bool onTimerThread();

// Ends the timer thread's idle wait, if it is in one: a request was queued or the service stops.
void wakeTimerThread();

// Sends a diagnostic text to the registered debug-trace function, if any.
void trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Tick hooks: called on the timer thread with the accumulated tick count once it reaches the period.
using TickHook = void (*)(uint32_t ticks);

// Relative timers (tmr_pereltm): set up before the thread starts; torn down on the timer thread as it quits.
int relSetup();
void relHook(uint32_t ticks);
// On the timer thread: how many of the next ticks (at most limit) have nothing to do, no request being queued
// either; and the processing of ticks without the queued requests.
uint32_t relQuietTicks(uint32_t limit);
void relAdvance(uint32_t ticks);
void relTeardown();
std::mutex& relTableLock();

// Absolute timers (tmr_peabstm), likewise.
int absSetup();
void absHook(uint32_t ticks);
void absTeardown();
std::mutex& absTableLock();

// Configured table sizes (default 2000), read by the setups.
std::atomic<uint32_t>& relMaxNum();
std::atomic<uint32_t>& absMaxNum();

// Milliseconds of run time, cut to 32 bits (the clock of ZORP_GetSysRunTime).
uint32_t runTimeMs();

}  // namespace kelto_os::timer
