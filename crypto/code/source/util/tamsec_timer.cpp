// The tick timer that bounds long computations (key and prime searches).
#include "sec_log.h"
#include "sec_sys.h"

extern "C" {

int tamsecTimer_ctor(tamsecTimer* timer) {
    timer->ulTimeOutSec = 0;
    timer->ulStartTick = 0;
    timer->ulTimeOutTicks = 0;
    return 0;
}

void tamsecTimer_setTimerTime(tamsecTimer* timer, uint64_t seconds) {
    timer->ulTimeOutSec = seconds;
    timer->ulTimeOutTicks = seconds * static_cast<uint64_t>(tamsec_ticks_per_second());
}

void tamsecTimer_setTimerTime2(tamsecTimer* timer, uint64_t ticks) {
    timer->ulTimeOutTicks = ticks;
}

int tamsecTimer_startTimer(tamsecTimer* timer) {
    long tick = tamsec_tick();
    if (tick == -1) {
        SEC_log(SEC_LOG_FATAL, __FILE__, __LINE__, "tamsec_startTimer : Unable to get tick value");
        return 0;
    }
    timer->ulStartTick = static_cast<uint64_t>(tick);
    return 1;
}

int tamsecTimer_isTimerExpired(tamsecTimer* timer, int* expired) {
    long tick = tamsec_tick();
    if (tick == -1) {
        SEC_log(SEC_LOG_FATAL, __FILE__, __LINE__, "tamsec_isTimerExpired : Unable to get tick value");
        return 0;
    }
    uint64_t now = static_cast<uint64_t>(tick);
    // A counter that wrapped past its signed maximum counts on from there.
    uint64_t elapsed = now >= timer->ulStartTick ? now - timer->ulStartTick
                                                 : now + static_cast<uint64_t>(INT64_MAX) - timer->ulStartTick;
    *expired = elapsed > timer->ulTimeOutTicks ? 1 : 0;
    return 1;
}

}  // extern "C"
