// Timer groups: periodic relative timers addressed by index. No lock of their own.
#include <cstdlib>

#include "kelto_os_timer.h"
#include "tmr_internal.h"

namespace {
// The timer calls' answer for a handle that names no timer.
constexpr int kTimerGone = 22;
}  // namespace

extern "C" {

uint32_t ZORP_InitReltimerGrp(ZORP_TIMER_GRP_S** groupOut, uint32_t count, ZORP_TIMER_GRP_FUNC callback) {
    if (groupOut == nullptr) {
        return ZORP_TMRGRP_INIT_NULL_OUT;
    }
    if (count > kelto_os::timer::relMaxNum().load()) {
        return ZORP_TMRGRP_INIT_TOO_MANY;
    }
    if (callback == nullptr) {
        return ZORP_TMRGRP_INIT_NULL_CALLBACK;
    }
    auto* group = static_cast<ZORP_TIMER_GRP_S*>(std::calloc(1, sizeof(ZORP_TIMER_GRP_S)));
    auto* items =
        static_cast<ZORP_TIMER_GRP_ITEM_S*>(std::calloc(count == 0 ? 1 : count, sizeof(ZORP_TIMER_GRP_ITEM_S)));
    if (group == nullptr || items == nullptr) {
        std::free(group);
        std::free(items);
        return ZORP_TMRGRP_INIT_NO_MEMORY;
    }
    for (uint32_t i = 0; i < count; ++i) {
        items[i].index = i;
        items[i].callback = callback;
    }
    group->count = count;
    group->valid = 1;
    group->callback = callback;
    group->items = items;
    *groupOut = group;
    return 0;
}

uint32_t ZORP_StartRelTimerofGrp(ZORP_TIMER_GRP_S* group, uint32_t index, uint32_t milliseconds, uintptr_t userValue,
                                 uint32_t flag) {
    if (group == nullptr || group->valid != 1) {
        return ZORP_TMRGRP_START_BAD_GROUP;
    }
    if (index >= group->count) {
        return ZORP_TMRGRP_START_BAD_INDEX;
    }
    if (flag > 1) {
        return ZORP_TMRGRP_START_BAD_FLAG;
    }
    ZORP_TIMER_GRP_ITEM_S* item = &group->items[index];
    if (item->running != 0) {
        if (kelto_os::timer::relTimerExists(item->timer)) {
            return 0;
        }
        // The timer service stopped and took the timer with it: the item no longer runs.
        item->timer = nullptr;
        item->running = 0;
    }
    item->userValue = userValue;
    item->flag = flag;
    item->periodMs = milliseconds;
    item->callback = group->callback;
    ZORP_RELTIMER_HANDLE timer =
        ZORP_CreateRelTimerM(ZORP_TimeoutFuncOfGrp, ZORP_TIMER_MODE_PERIODIC, __LINE__, __FILE__);
    if (timer == nullptr) {
        return ZORP_TMRGRP_START_TIMER_FAILED;
    }
    if (ZORP_StartRelTimer(timer, milliseconds, item) != 0) {
        ZORP_FreeRelTimer(timer);
        return ZORP_TMRGRP_START_TIMER_FAILED;
    }
    item->timer = timer;
    item->running = 1;
    return 0;
}

uint32_t ZORP_StopRelTimerofGrp(ZORP_TIMER_GRP_S* group, uint32_t index) {
    if (group == nullptr) {
        return ZORP_TMRGRP_STOP_NULL_GROUP;
    }
    if (group->valid != 1) {
        return ZORP_TMRGRP_STOP_BAD_GROUP;
    }
    if (index >= group->count) {
        return ZORP_TMRGRP_STOP_BAD_INDEX;
    }
    ZORP_TIMER_GRP_ITEM_S* item = &group->items[index];
    if (item->running == 0) {
        return ZORP_TMRGRP_STOP_NOT_RUNNING;
    }
    // 22: the handle names no timer any more (the service stopped), so the item was not running.
    const int stopped = ZORP_StopRelTimer_Safe(item->timer, nullptr, nullptr);
    if (stopped == kTimerGone) {
        item->timer = nullptr;
        item->running = 0;
        return ZORP_TMRGRP_STOP_NOT_RUNNING;
    }
    const int freed = stopped == 0 ? ZORP_FreeRelTimer(item->timer) : stopped;
    if (freed != 0 && freed != kTimerGone) {
        return ZORP_TMRGRP_STOP_TIMER_FAILED;
    }
    item->timer = nullptr;
    item->running = 0;
    return 0;
}

uint32_t ZORP_FreeRelTimerGrp(ZORP_TIMER_GRP_S* group) {
    if (group == nullptr) {
        return ZORP_TMRGRP_FREE_NULL_GROUP;
    }
    if (group->valid != 1) {
        return ZORP_TMRGRP_FREE_BAD_GROUP;
    }
    for (uint32_t i = 0; i < group->count; ++i) {
        ZORP_TIMER_GRP_ITEM_S* item = &group->items[i];
        if (item->timer == nullptr) {
            continue;
        }
        const int freed = ZORP_FreeRelTimer(item->timer);
        if (freed != 0 && freed != kTimerGone) {
            return ZORP_TMRGRP_FREE_TIMER_FAILED;  // the group stays usable
        }
        item->timer = nullptr;
        item->running = 0;
    }
    group->valid = 0;
    std::free(group->items);
    std::free(group);
    return 0;
}

void ZORP_TimeoutFuncOfGrp(void* item) {
    auto* it = static_cast<ZORP_TIMER_GRP_ITEM_S*>(item);
    if (it == nullptr || it->callback == nullptr) {
        return;
    }
    it->callback(it->index, it->userValue);
}

}  // extern "C"
