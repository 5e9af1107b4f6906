// Clocks and calendar.
#include <sys/time.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "kelto_os_time.h"
#include "kelto_os_timer.h"
#include "tmr_internal.h"

namespace kelto_os::timer {

// Gives the timer code the same millisecond clock as ZORP_GetSysRunTime, including its
// wrap-around.
uint32_t runTimeMs() { return ZORP_GetSysRunTime(); }

}  // namespace kelto_os::timer

extern "C" {

uint64_t ZORP_GetSystemTime(void) {
    timespec now{};
    // A time before 1970 is refused as well, since a negative second count would turn into a huge
    // unsigned one.
    if (clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec < 0) {
        return 0;
    }
    return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec / 1000000);
}

uint32_t ZORP_GetSysTimeSec(void) { return static_cast<uint32_t>(std::time(nullptr)); }

// The calendar form is in UTC and follows struct tm, with months from 0 and years from 1900,
// unlike what ZORP_SetSysTime takes.
uint32_t ZORP_GetTime(struct tm* out) {
    time_t now = std::time(nullptr);
    if (out != nullptr) {
        gmtime_r(&now, out);
    }
    return static_cast<uint32_t>(now);
}

// A null time returns 0 with nothing written, not even the zone.
int ZORP_GetTimeOfDay(struct timeval* time, struct timezone* zone) {
    if (time == nullptr) {
        return 0;
    }
    return gettimeofday(time, zone);
}

// Counts from boot, including time in suspend, and is not moved by clock settings.
uint32_t ZORP_GetSysRunTime(void) {
    timespec up{};
    if (clock_gettime(CLOCK_BOOTTIME, &up) != 0) {
        return 0;
    }
    uint64_t ms = static_cast<uint64_t>(up.tv_sec) * 1000 + static_cast<uint64_t>(up.tv_nsec / 1000000);
    // Keeps the low 32 bits, so the value wraps after about 49.7 days. Measure spans by unsigned
    // subtraction rather than by comparing two readings.
    return static_cast<uint32_t>(ms);
}

uint32_t ZORP_GetSysRunTimeSec(void) {
    timespec up{};
    if (clock_gettime(CLOCK_BOOTTIME, &up) != 0) {
        return 0;
    }
    // Taken from the full second count, so it does not wrap along with the millisecond value.
    return static_cast<uint32_t>(up.tv_sec);
}

int ZORP_GetTimezone(void) {
    // Must come first: it fills the global timezone from the TZ setting.
    tzset();
    // timezone is in seconds west of UTC, so eight hours east gives -28800 / 60 = -480. Daylight
    // saving is not included.
    return static_cast<int>(timezone / 60);
}

int ZORP_SetTimezone(int minutesWest) {
    // glibc refuses a time and a zone in one call; the zone alone leaves the clock as it is.
    struct timezone zone {
        minutesWest, 0
    };
    return settimeofday(nullptr, &zone);
}

// Takes local time with months from 1 and the full year. Setting the clock needs privilege;
// without it the last step returns -1.
int ZORP_SetSysTime(const struct tm* time) {
    if (YOX_IsSysTimeValid(time) == 0) {
        return -1;
    }
    // A wildcard has no meaning for a clock setting: refused rather than taken as the number -1.
    if (time->tm_sec < 0 || time->tm_min < 0 || time->tm_hour < 0 || time->tm_mday < 0 || time->tm_mon < 0 ||
        time->tm_year < 0) {
        return -1;
    }
    // Works on a copy, because mktime also rewrites the fields it is given. March 2024 arrives as
    // 3 and 2024 and becomes 2 and 124.
    struct tm local = *time;
    local.tm_mon -= 1;
    local.tm_year -= 1900;
    // Lets mktime work out whether daylight saving applies on that date.
    local.tm_isdst = -1;
    time_t seconds = mktime(&local);
    if (seconds == static_cast<time_t>(-1)) {
        return -1;
    }
    timespec value{seconds, 0};
    return clock_settime(CLOCK_REALTIME, &value) == 0 ? 0 : -1;
}

// The result of this call and of ZORP_GmTime is storage that later calls overwrite, also from
// other threads; the _S forms below write to the caller's own.
struct tm* ZORP_LocalTime(const time_t* seconds) {
    return seconds == nullptr ? nullptr : localtime(seconds);
}
struct tm* ZORP_GmTime(const time_t* seconds) {
    return seconds == nullptr ? nullptr : gmtime(seconds);
}

int ZORP_LocalTime_S(struct tm* out, const time_t* seconds) {
    if (out == nullptr || seconds == nullptr) {
        return -1;
    }
    return localtime_r(seconds, out) == nullptr ? -1 : 0;
}

int ZORP_GmTime_S(struct tm* out, const time_t* seconds) {
    if (out == nullptr || seconds == nullptr) {
        return -1;
    }
    return gmtime_r(seconds, out) == nullptr ? -1 : 0;
}

// mktime also normalises the caller's fields, so 32 January becomes 1 February. Null gives 0,
// which is a valid time too.
time_t ZORP_MkTime(struct tm* time) { return time == nullptr ? 0 : mktime(time); }

char* ZORP_AscTime(const struct tm* time) { return time == nullptr ? nullptr : asctime(time); }
char* ZORP_CTime(const time_t* seconds) { return seconds == nullptr ? nullptr : ctime(seconds); }

int ZORP_AscTime_S(const struct tm* time, char* buffer) {
    if (time == nullptr || buffer == nullptr) {
        return -1;
    }
    // The text takes up to 26 bytes with its newline and terminator, so the buffer must hold that
    // many; the same goes for ZORP_CTime_S.
    return asctime_r(time, buffer) == nullptr ? -1 : 0;
}

int ZORP_CTime_S(const time_t* seconds, char* buffer) {
    if (seconds == nullptr || buffer == nullptr) {
        return -1;
    }
    return ctime_r(seconds, buffer) == nullptr ? -1 : 0;
}

size_t ZORP_StrFtime(char* buffer, size_t size, const char* format, const struct tm* time) {
    if (buffer == nullptr || time == nullptr || format == nullptr || format[0] == '\0') {
        return 0;
    }
    // 0 also means that the text did not fit, and the buffer's contents are then unspecified.
    return strftime(buffer, size, format, time);
}

// The sequence repeats in each run unless the process calls srandom first.
long ZORP_Random(void) { return random(); }

}  // extern "C"
