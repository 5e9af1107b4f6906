/*
 * Keeps a time or a span as one signed count of microseconds, us_, and converts it to and from
 * system types, calendar fields and text. Detail breaks a count into local calendar fields and
 * toTime puts them back together, both using the process's time zone. The text functions here
 * treat the count as a span or as plain seconds; they involve no calendar.
 */
#include "brinx/base/base_type_time.h"

#include <errno.h>
#include <sys/select.h>
#include <time.h>

#include <ace/OS_NS_sys_time.h>
#include <cstdlib>
#include <ostream>

#include "brinx/base/base_exception.h"
#include "brinx/base/base_type_string.h"

namespace brinx {

// The two clocks count from different starting points, so a Monotonic value can only be compared
// with another Monotonic one and means nothing as a date.
Time Time::now(Clock clock) {
    if (clock == Monotonic) {
        // Time-outs must not follow changes of the wall clock.
        timespec ts{};
        if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) throw ThreadSyscallException(__FILE__, __LINE__, "now", errno);
        return Time(static_cast<long long>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000);
    }
    // One second before the epoch looks just like the error result, so errno is cleared first and
    // decides between them.
    errno = 0;
    const ACE_Time_Value tv = ACE_OS::gettimeofday();
    if (tv.sec() == -1 && tv.usec() == 0 && errno != 0) return Time::seconds(-1);
    return Time(static_cast<long long>(tv.sec()) * 1000000 + tv.usec());
}

Time::operator timeval() const {
    timeval tv{};
    // Both parts take the sign of the count: -1500000 gives -1 second and -500000 microseconds.
    tv.tv_sec = static_cast<time_t>(us_ / 1000000);
    tv.tv_usec = static_cast<suseconds_t>(us_ % 1000000);
    return tv;
}

void Time::sleep() const {
    if (us_ <= 0) return;
    timeval tv = *this;
    // Linux leaves the time still to wait in tv when a signal interrupts.
    while (select(0, nullptr, nullptr, nullptr, &tv) == -1 && errno == EINTR) {
    }
}

Time::Detail::Detail(const Time& t) {
    const long long us = t.toMicroSeconds();
    // Rounded down, so that the sub-second part of a time before the epoch counts forward and is never negative.
    long long whole = us / 1000000;
    // Division truncates toward zero, so one microsecond before the epoch gives 0 and is lowered
    // to -1. The remainder is then 999999, split into 999 milliseconds and 999 microseconds.
    if (us % 1000000 < 0) --whole;
    const time_t seconds = static_cast<time_t>(whole);
    tm cal{};
    if (localtime_r(&seconds, &cal) == nullptr)
        BRINX_REPORT_AND_THROW(InvalidDataException, "InvalidDataException", __FILE__, __LINE__, "Detail");
    year = cal.tm_year + 1900;
    month = cal.tm_mon + 1;
    day = cal.tm_mday;
    hour = cal.tm_hour;
    minute = cal.tm_min;
    second = cal.tm_sec;
    const long long r = us - static_cast<long long>(seconds) * 1000000;
    milliSecond = static_cast<int32_t>(r / 1000);
    microSecond = static_cast<int32_t>(r - milliSecond * 1000LL);
}

long long Time::Detail::toTime() const {
    const time_t epoch = 0;
    tm cal{};
    // Fills every field of cal, including those not set below, before the date is put in.
    if (localtime_r(&epoch, &cal) == nullptr) return 0;
    cal.tm_year = year - 1900;
    cal.tm_mon = month - 1;
    cal.tm_mday = day;
    cal.tm_hour = hour;
    cal.tm_min = minute;
    cal.tm_sec = second;
    // Lets mktime work out whether daylight saving time applies on that date.
    cal.tm_isdst = -1;
    const time_t s = mktime(&cal);
    return static_cast<long long>(s) * 1000000 + milliSecond * 1000LL + microSecond;
}

namespace {
// Writes the last two digits only, with a leading zero; v must not be negative.
void twoDigits(std::string& out, long long v) {
    out += static_cast<char>('0' + (v / 10) % 10);
    out += static_cast<char>('0' + v % 10);
}
void threeDigits(std::string& out, long long v) {
    out += static_cast<char>('0' + (v / 100) % 10);
    twoDigits(out, v % 100);
}
}  // namespace

String Time::toDuration() const {
    // The magnitude of the smallest count has no positive form: use unsigned arithmetic.
    const unsigned long long u = us_ < 0 ? 0ULL - static_cast<unsigned long long>(us_) : static_cast<unsigned long long>(us_);
    // 90061000000 microseconds come out as "1d 01:01:01"; the day part is left out when it is
    // zero.
    const unsigned long long days = u / 86400000000ULL;
    const unsigned long long hours = (u / 3600000000ULL) % 24;
    const unsigned long long minutes = (u / 60000000ULL) % 60;
    const unsigned long long secs = (u / 1000000ULL) % 60;
    const unsigned long long sub = u % 1000000ULL;
    std::string out;
    if (us_ < 0) out += "-";
    if (days != 0) {
        out += std::to_string(days);
        out += "d ";
    }
    twoDigits(out, static_cast<long long>(hours));
    out += ":";
    twoDigits(out, static_cast<long long>(minutes));
    out += ":";
    twoDigits(out, static_cast<long long>(secs));
    // The fraction has no digits, three or six: 1500000 ends in "01.500" and 1500001 in
    // "01.500001".
    if (sub != 0) {
        out += ".";
        threeDigits(out, static_cast<long long>(sub / 1000));
        if (sub % 1000 != 0) threeDigits(out, static_cast<long long>(sub % 1000));
    }
    return String(out);
}

String Time::toString() const {
    std::string out = std::to_string(us_ / 1000000);
    out += ".";
    long long r = us_ % 1000000;
    // The whole part already carries the sign, so -1500000 reads "-1.500000".
    if (r < 0) r = -r;
    std::string frac = std::to_string(r);
    // Leading zeros keep the place value: a remainder of 5 becomes "000005", not "5". The
    // remainder has at most six digits, so the count cannot wrap.
    out.append(6 - frac.size(), '0');
    out += frac;
    return String(out);
}

std::ostream& operator<<(std::ostream& os, const Time& t) { return os << t.toDuration(); }

}  // namespace brinx
