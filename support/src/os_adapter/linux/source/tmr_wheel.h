#pragma once
// The timer wheel and the timer thread's tick arithmetic. Self-contained (no other part of the adapter), so the
// tests build it in and check the arithmetic directly.
#include <cstdint>

namespace kelto_os::timer {

constexpr uint32_t kWheelSlots = 1024;
constexpr uint32_t kSlotMask = kWheelSlots - 1;
constexpr uint32_t kTickMs = 10;

// Ticks for a period: (period + 5) / 10 when that is above 0 ticks' worth, else 1; 0 to 14 ms give 1 tick,
// 15 ms give 2, 10,240 ms give 1,024.
constexpr uint32_t ticksForPeriod(uint32_t periodMs) {
    uint64_t p = uint64_t{periodMs} + 5;
    return p > 9 ? static_cast<uint32_t>(p / 10) : 1;
}

// The tick field of a timer armed for ticks while the next tick to process is tickCounter: the whole
// revolutions in the high bits, the wheel slot in the low 10 bits.
constexpr uint32_t tickField(uint32_t tickCounter, uint32_t ticks) {
    return (ticks & ~kSlotMask) + ((tickCounter + ticks) & kSlotMask);
}

// One pass of the timer thread's clock, all times in milliseconds of run time (32-bit, wrapping).
struct TickClock {
    uint32_t lastWake = 0;
    int32_t drift = 0;  // expected minus actual wake-up, summed; negative when the thread wakes late

    // Microseconds to sleep until the next 10 ms boundary counted from the last wake-up.
    static uint32_t sleepUs(uint32_t now, uint32_t lastWake) {
        uint64_t elapsedUs = uint64_t{static_cast<uint32_t>(now - lastWake)} * 1000;
        return static_cast<uint32_t>(10000 - elapsedUs % 10000);
    }

    // After a sleep of sleepUs begun at now and ended at woken: the number of ticks to hand the hooks
    // (ticks + 1 of them), or a negative value when none are due. Updates the drift and the last wake-up.
    int64_t afterWake(uint32_t now, uint32_t sleptUs, uint32_t woken) {
        drift += static_cast<int32_t>(static_cast<uint32_t>(now + sleptUs / 1000) - woken);
        int64_t ticks = static_cast<uint32_t>(now - lastWake) / kTickMs;
        if (drift < -9) {
            ticks += drift / -10;  // each full 10 ms of lateness is one more tick
            drift %= 10;
        } else if (drift > 9) {
            ticks -= 1;  // woke early: one tick less
            drift -= 10;
        }
        lastWake = woken;
        return ticks;
    }
};

// A doubly linked ring; a node on no list is linked to itself.
struct Link {
    Link* prev = this;
    Link* next = this;

    bool linked() const { return next != this; }
    void unlink() {
        prev->next = next;
        next->prev = prev;
        prev = next = this;
    }
    // Puts this node before `at` (at the end when `at` is a list head).
    void insertBefore(Link* at) {
        prev = at->prev;
        next = at;
        at->prev->next = this;
        at->prev = this;
    }
};

enum class ListKind : uint8_t { Near = 0, Far = 1 };

// What the wheel keeps of a timer. Must be the first member of the timer record.
struct WheelEntry {
    Link link;
    uint32_t tick =
        0;  // revolutions (multiple of 1024) + slot; on a far list, revolutions relative to the entry before
    ListKind list = ListKind::Near;
};

inline WheelEntry* entryOf(Link* l) { return reinterpret_cast<WheelEntry*>(l); }

// Near lists hold timers due within the current revolution in arming order; far lists hold timers one or more
// revolutions away, sorted, each revolution part stored as the difference from the entry before it.
// Touched by the timer thread only.
class Wheel {
public:
    Wheel() = default;
    Wheel(const Wheel&) = delete;
    Wheel& operator=(const Wheel&) = delete;

    uint32_t tickCounter() const { return tickCounter_; }
    void setTickCounter(uint32_t t) { tickCounter_ = t; }

    // Arms e (which must be on no list) to fire while tick (tickCounter + ticksForPeriod(periodMs)) is processed.
    void arm(WheelEntry* e, uint32_t periodMs) {
        uint32_t ticks = ticksForPeriod(periodMs);
        e->tick = tickField(tickCounter_, ticks);
        uint32_t slot = e->tick & kSlotMask;
        if (ticks < kWheelSlots) {
            e->list = ListKind::Near;
            e->link.insertBefore(&near_[slot]);
            return;
        }
        e->list = ListKind::Far;
        Link* head = &far_[slot];
        Link* at = head->next;
        while (at != head && e->tick >= entryOf(at)->tick) {
            e->tick -= entryOf(at)->tick & ~kSlotMask;
            at = at->next;
        }
        if (at != head) {
            entryOf(at)->tick -= e->tick & ~kSlotMask;
        }
        e->link.insertBefore(at);
    }

    // Takes e off its list; on a far list the next entry keeps its absolute due time.
    void unlink(WheelEntry* e) {
        if (!e->link.linked()) {
            return;
        }
        if (e->list == ListKind::Far) {
            Link* next = e->link.next;
            uint32_t slot = e->tick & kSlotMask;
            if (next != &far_[slot]) {
                entryOf(next)->tick += e->tick & ~kSlotMask;
            }
        }
        e->link.unlink();
    }

    // Processes one tick: every entry due is unlinked and handed to fire(entry) in due order (near list in
    // arming order, then the far list's due entries); then the tick counter advances. fire must not arm.
    template <class Fire>
    void processTick(Fire&& fire) {
        uint32_t slot = tickCounter_ & kSlotMask;
        Link* nearHead = &near_[slot];
        while (nearHead->linked()) {
            WheelEntry* e = entryOf(nearHead->next);
            e->link.unlink();
            fire(e);
        }
        Link* farHead = &far_[slot];
        while (farHead->linked()) {
            WheelEntry* e = entryOf(farHead->next);
            if ((e->tick & ~kSlotMask) != 0) {
                e->tick -= kWheelSlots;
                break;
            }
            e->link.unlink();
            fire(e);
        }
        ++tickCounter_;
    }

    // How many of the next ticks (at most limit, and less than one revolution) fire nothing: their near lists
    // are empty and their far lists' first entries are a revolution or more away.
    uint32_t quietTicks(uint32_t limit) const {
        if (limit > kWheelSlots - 1) {
            limit = kWheelSlots - 1;
        }
        for (uint32_t k = 0; k < limit; ++k) {
            uint32_t slot = (tickCounter_ + k) & kSlotMask;
            const Link* farHead = &far_[slot];
            if (near_[slot].linked() || (farHead->linked() && (entryOf(farHead->next)->tick & ~kSlotMask) == 0)) {
                return k;
            }
        }
        return limit;
    }

    // Unlinks every entry and hands it to drop(entry).
    template <class Drop>
    void clear(Drop&& drop) {
        for (uint32_t i = 0; i < kWheelSlots; ++i) {
            for (Link* head : {&near_[i], &far_[i]}) {
                while (head->linked()) {
                    WheelEntry* e = entryOf(head->next);
                    e->link.unlink();
                    drop(e);
                }
            }
        }
    }

private:
    uint32_t tickCounter_ = 0;
    Link near_[kWheelSlots];
    Link far_[kWheelSlots];
};

}  // namespace kelto_os::timer
