/*
 * Formats the current local standard time with its zone, and turns two kinds of time text into
 * "YYYY-MM-DD hh:mm:ss". Both text converters cut out fields by position or word, and fall back to
 * the current UTC time when the text is empty or fails their first check. They differ on bad
 * numbers: UTCTime2Time lets a std::runtime_error from toNumber out, while GMTTime2Time writes
 * zeros. GetDaysOfYearMonth supplies the month lengths for the date arithmetic.
 */
#include "davocommon/TimeConvert.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <sstream>
#include <stdexcept>

namespace davo::util {

namespace {

std::string currentUtc() {
    const time_t now = time(nullptr);
    struct tm t {};
    char buf[64] = {0};
    // If the conversion fails, the zeroed buffer makes the result an empty string.
    if (gmtime_r(&now, &t) != nullptr) strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &t);
    return buf;
}

// A piece of a time text as a decimal number.
int toNumber(const std::string& piece) {
    std::istringstream is(piece);
    int v = 0;
    is >> v;
    // Reading stops at the first character that is no digit, so "20x0" gives 20. Only a piece
    // without a leading number, an empty one, or one too large for int throws.
    if (is.fail()) throw std::runtime_error("invalid conversion : str = " + piece);
    return v;
}

// The n characters after pos (fewer at the end of the text).
std::string piece(const std::string& s, size_t pos, size_t n) { return pos <= s.size() ? s.substr(pos, n) : std::string(); }

}  // namespace

std::string TimeConvert::FormatLocalTime2UTC(bool withZone) {
    // Local time with the daylight-saving hour taken off is local standard time, which is what the
    // appended designator describes.
    // The hour is taken off the local time read, not off the instant: an hour before now, daylight
    // saving time may not yet have been in force (the first hour after the change).
    const time_t now = time(nullptr);
    struct tm t {};
    char buf[64] = {0};
    if (localtime_r(&now, &t) != nullptr) {
        if (t.tm_isdst > 0) {
            // timegm reads the fields as they are and carries the hour back across day, month and year.
            const time_t shifted = timegm(&t) - 3600;
            // gmtime_r splits the shifted count without applying a zone again: 2021-07-01 00:20
            // becomes 2021-06-30 23:20.
            gmtime_r(&shifted, &t);
        }
        strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &t);
    }
    std::string out = buf;
    if (withZone) out += GetCurrentTimeZone();
    return out;
}

bool TimeConvert::IsCurTimeDST() {
    const time_t now = time(nullptr);
    struct tm t {};
    if (localtime_r(&now, &t) == nullptr) return false;
    // A negative value means the C library does not know, and counts as no daylight saving.
    return t.tm_isdst > 0;
}

std::string TimeConvert::GetCurrentTimeZone() {
    tzset();
    // timezone: seconds west of UTC of local standard time.
    const double x = -static_cast<double>(timezone) / 3600.0;
    const double ax = std::fabs(x);
    const int hours = static_cast<int>(ax);
    // The small addend keeps a product that lands just under a whole minute from being cut to the
    // minute before.
    const int minutes = static_cast<int>((ax - hours) * 60.0 + 1e-9);
    char buf[32];
    // With TZ "IST-5:30", timezone is -19800, x is 5.5 and the text "+05:30". The sign comes from
    // x and the digits from its magnitude, so "NST3:30" gives "-03:30".
    snprintf(buf, sizeof buf, "%c%.2d:%.2d", x >= 0 ? '+' : '-', hours, minutes);
    return buf;
}

// Each separator found opens the way to the next field, and the fields after a missing one stay 0:
// "2021-06-15" has no 'T', so even its day is not read and the result is "2021-06-00 00:00:00".
std::string TimeConvert::UTCTime2Time(const std::string& text) {
    if (text.empty() || text.find(',') != std::string::npos) return currentUtc();
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char sign = 0;
    int zoneHours = 0, zoneMinutes = 0;
    const size_t dash1 = text.find('-');
    if (dash1 != std::string::npos) {
        year = toNumber(piece(text, 0, 4));
        const size_t dash2 = text.find('-', dash1 + 1);
        if (dash2 != std::string::npos) {
            month = toNumber(piece(text, dash1 + 1, 2));
            const size_t t = text.find('T', dash2 + 1);
            if (t != std::string::npos) {
                day = toNumber(piece(text, dash2 + 1, 2));
                const size_t colon1 = text.find(':', t + 1);
                if (colon1 != std::string::npos) {
                    hour = toNumber(piece(text, t + 1, 2));
                    const size_t colon2 = text.find(':', colon1 + 1);
                    if (colon2 != std::string::npos) {
                        minute = toNumber(piece(text, colon1 + 1, 2));
                        second = toNumber(piece(text, colon2 + 1, 2));
                        // The third colon is the one inside the zone designator, and the sign is
                        // counted back from it. In "2021-06-15T10:20:30+05:45" it is at index 22,
                        // so the sign is at 19. Counting backwards also works when a fraction
                        // follows the seconds.
                        const size_t colon3 = text.find(':', colon2 + 1);
                        if (colon3 != std::string::npos && colon3 >= 3) {
                            sign = text[colon3 - 3];
                            zoneHours = toNumber(piece(text, colon3 - 2, 2));
                            zoneMinutes = toNumber(piece(text, colon3 + 1, 2));
                        }
                    }
                }
            }
        }
    }

    // Without a designator, or with 'Z', sign is neither '+' nor '-' and the fields stay as read.
    // For 2021-04-30T23:45 and +00:30, minute 75 becomes 15 with a carry, hour 24 becomes 0, and
    // day 30 of 30 becomes 1 May.
    if (sign == '+') {
        minute += zoneMinutes;
        int carry = 0;
        if (minute >= 60) {
            minute -= 60;
            carry = 1;
        }
        hour += zoneHours + carry;
        if (hour >= 24) {
            hour -= 24;
            if (day >= GetDaysOfYearMonth(year, month)) {
                day = 1;
                if (month >= 12) {
                    month = 1;
                    ++year;
                } else {
                    ++month;
                }
            } else {
                ++day;
            }
        }
    } else if (sign == '-') {
        // The same in reverse: for 2021-01-01T02:00 and -05:30, minute -30 becomes 30 with a
        // borrow, hour -4 becomes 20, and the day goes back to 31 December 2020.
        minute -= zoneMinutes;
        int borrow = 0;
        if (minute < 0) {
            minute += 60;
            borrow = 1;
        }
        hour -= zoneHours + borrow;
        if (hour < 0) {
            hour += 24;
            if (day <= 1) {
                if (month <= 1) {
                    month = 12;
                    --year;
                } else {
                    --month;
                }
                // Must follow the change of month and year, as it needs the length of the month
                // just entered: back from 1 March 2024 gives 29.
                day = GetDaysOfYearMonth(year, month);
            } else {
                --day;
            }
        }
    }

    char buf[96];
    snprintf(buf, sizeof buf, "%4d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
    return buf;
}

// Expects words as in "Sun, 06 Nov 1994 08:49:37 GMT": day, month, year and time are words 1 to 4
// counted from 0. The time word is copied without a check.
std::string TimeConvert::GMTTime2Time(const std::string& text) {
    if (text.empty() || text.find("GMT") == std::string::npos) return currentUtc();
    char w[6][64] = {{0}};
    // The width 63 leaves room for the terminator in each 64-character word. Words the text does
    // not have stay empty.
    sscanf(text.c_str(), "%63s %63s %63s %63s %63s %63s", w[0], w[1], w[2], w[3], w[4], w[5]);
    int day = 0;
    int year = 0;
    {
        std::istringstream d(w[1]);
        std::istringstream y(w[3]);
        d >> day;
        y >> year;
        // One bad number clears both, so "xx Jan 2024" gives year 0 and day 0 but keeps month 1.
        if (d.fail() || y.fail()) day = year = 0;
    }
    static const char* const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov"};
    int month = 0;
    const std::string m = w[2];
    for (int i = 0; i < 11; ++i) {
        if (m.compare(0, 3, names[i]) == 0) {
            month = i + 1;
            break;
        }
    }
    // December is matched anywhere in the word, the other months only at its start. An unknown
    // name leaves month 0.
    if (month == 0 && m.find("Dec") != std::string::npos) month = 12;
    char buf[160];
    snprintf(buf, sizeof buf, "%4d-%02d-%02d %s", year, month, day, w[4]);
    return buf;
}

// A month outside 1 to 12 has 0 days. Century years are leap years only when divisible by 400:
// 2000 has a 29 February, 1900 has not.
int TimeConvert::GetDaysOfYearMonth(int year, int month) {
    if (month < 1 || month > 12) return 0;
    if (month == 2) {
        const bool leap = year % 400 == 0 || (year % 4 == 0 && year % 100 != 0);
        return leap ? 29 : 28;
    }
    if (month == 4 || month == 6 || month == 9 || month == 11) return 30;
    return 31;
}

}  // namespace davo::util
