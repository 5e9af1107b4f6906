// Time: clocks, broken-down times and calendar seconds for any year.
#include <sys/select.h>
#include <sys/times.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#include "tamsec_osal.h"

namespace {

// The platform calendar is trusted for 1971 to 2037 only; other years are mapped onto a year of the same
// position in the 28-year solar cycle (same weekdays, same leap status) and shifted by whole years.
constexpr int kSafeYearsHigh[28] = {2016, 2017, 2018, 2019, 2020, 2021, 2022, 2023, 2024, 2025,
                                    2026, 2027, 2028, 2029, 2030, 2031, 2032, 2033, 2034, 2035,
                                    2036, 2037, 2010, 2011, 2012, 2013, 2014, 2015};
constexpr int kSafeYearsLow[28] = {1996, 1997, 1998, 1971, 1972, 1973, 1974, 1975, 1976, 1977,
                                   1978, 1979, 1980, 1981, 1982, 1983, 1984, 1985, 1986, 1987,
                                   1988, 1989, 1990, 1991, 1992, 1993, 1994, 1995};

constexpr long long kSecondsPerDay = 86400;

bool isNonLeapCentury(long long y) {
    return y % 100 == 0 && y % 400 != 0;
}

int safeYear(long long year) {
    long long d = year > 2000 ? year - 2001 : year - 2000;
    long long cycle = year + 16 * (d / 100 - d / 400);
    if (year < 1971) {
        cycle -= 8;
    }
    if (isNonLeapCentury(year)) {
        cycle += 11;
    }
    if (isNonLeapCentury(year - 1)) {
        cycle += 17;
    }
    cycle %= 28;
    if (cycle < 0) {
        cycle += 28;
    }
    return year < 1971 ? kSafeYearsLow[cycle] : kSafeYearsHigh[cycle];
}

// Days from 1 January 1970 to the given day of the proleptic Gregorian calendar (month 1 to 12).
long long daysFromCivil(long long y, long long m, long long d) {
    y -= m <= 2 ? 1 : 0;
    long long era = (y >= 0 ? y : y - 399) / 400;
    long long yoe = y - era * 400;
    long long doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Seconds of a UTC record since 1970 (negative before), by calendar arithmetic: no time zone, no daylight saving,
// any year from 1900. Months above 12 carry into the year; days, hours, minutes and seconds beyond their ranges
// carry as on the calendar. False for a year below 1900 or a month of 0.
bool utcSeconds(const SEC_DATETIME_S* date, long long* seconds) {
    if (date->uwYear < 1900 || date->ucMonth == 0) {
        return false;
    }
    long long year = date->uwYear + (date->ucMonth - 1) / 12;
    long long month = (date->ucMonth - 1) % 12 + 1;
    *seconds = daysFromCivil(year, month, date->ucDay) * kSecondsPerDay + date->ucHour * 3600LL +
               date->ucMinute * 60LL + date->ucSecond;
    return true;
}

// Seconds of both dates, or false when either cannot be converted.
bool secondsOfBoth(const SEC_DATETIME_S* a, const SEC_DATETIME_S* b, long long* sa, long long* sb) {
    return a != nullptr && b != nullptr && utcSeconds(a, sa) && utcSeconds(b, sb);
}

int order(long long a, long long b) {
    if (a < b) {
        return 2;
    }
    return a == b ? 1 : 3;
}

}  // namespace

extern "C" {

int tamsec_get_utc_time(time_t* seconds) {
    if (seconds == nullptr) {
        return -1;
    }
    time_t now = time(nullptr);
    if (now == static_cast<time_t>(-1)) {
        return -1;
    }
    *seconds = now;
    return 0;
}

int tamsec_get_utc_time_ex(SEC_DATETIME_S* record) {
    if (record == nullptr) {
        return -1;
    }
    time_t now = time(nullptr);
    struct tm utc;
    if (now == static_cast<time_t>(-1) || gmtime_r(&now, &utc) == nullptr) {
        return -1;
    }
    record->uwYear = static_cast<uint16_t>(utc.tm_year + 1900);
    record->ucMonth = static_cast<uint8_t>(utc.tm_mon + 1);
    record->ucDay = static_cast<uint8_t>(utc.tm_mday);
    record->ucHour = static_cast<uint8_t>(utc.tm_hour);
    record->ucMinute = static_cast<uint8_t>(utc.tm_min);
    record->uwMillSecond = 0;
    record->ucSecond = static_cast<uint8_t>(utc.tm_sec);
    return 0;
}

struct tm* tamsec_gmtime(time_t seconds, struct tm* out) {
    if (seconds < 0 || out == nullptr) {
        return nullptr;
    }
    return gmtime_r(&seconds, out);
}

int tamsec_localtime(time_t seconds, struct tm* out) {
    if (out == nullptr) {
        return -1;
    }
    return localtime_r(&seconds, out) == nullptr ? -1 : 0;
}

int tamsec_asctime(const struct tm* tm, char* buffer) {
    if (tm == nullptr || buffer == nullptr) {
        return -1;
    }
    return asctime_r(tm, buffer) == nullptr ? -1 : 0;
}

int tamsec_get_mktime(struct tm* tm, time_t* seconds) {
    if (tm == nullptr || seconds == nullptr) {
        return -1;
    }
    long long year = static_cast<long long>(tm->tm_year) + 1900;
    time_t result;
    if (year >= 1971 && year <= 2037) {
        result = mktime(tm);
    } else {
        int safe = safeYear(year);
        struct tm copy = *tm;
        copy.tm_year = safe - 1900;
        time_t base = mktime(&copy);
        if (base == static_cast<time_t>(-1)) {
            *seconds = -1;
            return -1;
        }
        // Normalising may carry into a neighbouring year (month 12, day 0): shift from where it landed.
        long long landed = static_cast<long long>(copy.tm_year) + 1900;
        long long own = year + (landed - safe);
        long long shift = daysFromCivil(own, copy.tm_mon + 1, copy.tm_mday) -
                          daysFromCivil(landed, copy.tm_mon + 1, copy.tm_mday);
        result = static_cast<time_t>(base + shift * kSecondsPerDay);
        *tm = copy;
        tm->tm_year = static_cast<int>(own - 1900);
        long long day = daysFromCivil(own, copy.tm_mon + 1, copy.tm_mday);
        tm->tm_wday = static_cast<int>(((day + 4) % 7 + 7) % 7);  // 1 January 1970 was a Thursday.
        tm->tm_yday = static_cast<int>(day - daysFromCivil(own, 1, 1));
    }
    if (result < 0) {
        *seconds = -1;
        return -1;
    }
    *seconds = result;
    return 0;
}

int tamsec_comparedates(const SEC_DATETIME_S* a, const SEC_DATETIME_S* b, int32_t* difference) {
    long long sa = 0;
    long long sb = 0;
    if (!secondsOfBoth(a, b, &sa, &sb)) {
        return 0;
    }
    if (difference != nullptr) {
        *difference = static_cast<int32_t>(sa - sb);
    }
    return order(sa, sb);
}

int tamsec_comparedates_ex(const SEC_DATETIME_S* a, const SEC_DATETIME_S* b, int64_t* difference) {
    long long sa = 0;
    long long sb = 0;
    if (!secondsOfBoth(a, b, &sa, &sb)) {
        return 0;
    }
    if (difference != nullptr) {
        *difference = static_cast<int64_t>(sa - sb);
    }
    return order(sa, sb);
}

long tamsec_tick(void) {
    struct tms unused;
    return static_cast<long>(times(&unused));
}

int64_t tamsec_tick_ex(void) {
    struct tms unused;
    return static_cast<int64_t>(times(&unused));
}

long tamsec_ticks_per_second(void) {
    return sysconf(_SC_CLK_TCK);
}

int64_t tamsec_ticks_per_second_ex(void) {
    return sysconf(_SC_CLK_TCK);
}

long tamsec_timezone(void) {
    tzset();
    return timezone;
}

void tamsec_sleep(unsigned int seconds) {
    sleep(seconds);
}

void tamsec_sleep_ex(unsigned int milliseconds) {
    struct timeval wait;
    wait.tv_sec = milliseconds / 1000;
    wait.tv_usec = static_cast<suseconds_t>((milliseconds % 1000) * 1000);
    select(0, nullptr, nullptr, nullptr, &wait);
}

}  // extern "C"
