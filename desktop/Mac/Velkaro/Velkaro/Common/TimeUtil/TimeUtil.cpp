/*
 * Converts between time points and text by date patterns. Both directions split the pattern with
 * the same tokenizer: format writes the tokens from broken-down local time, while parse reads them
 * into broken-down parts that mktime or timegm turns into a time. Since those two functions
 * silently move impossible dates, the result is compared with what was read before it is accepted.
 * The time zone is the process-wide one, loaded again before local conversions.
 */
#include "Common/TimeUtil/TimeUtil.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// Both reads the UTC text and writes the local one, so utc2localTime keeps the layout.
constexpr const char* kUtcPattern = "yyyy-MM-dd HH:mm:ss";

std::tm localParts(const TimeUtil::Date& d) {
    // localtime_r need not look at TZ itself, so a changed zone could go unnoticed without this
    // call.
    tzset();
    const std::time_t t = std::chrono::system_clock::to_time_t(d);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

// The pattern as runs of one letter (count > 0) and literal text (count 0).
struct Token {
    char letter;
    int count;
    std::string literal;
};

// "yyyy-MM" gives y with count 4, the literal "-" and M with count 2. A change of letter ends a
// run, so "HHmm" is two tokens without any separator.
std::vector<Token> tokens(const std::string& pattern) {
    std::vector<Token> out;
    for (std::size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        if (c == '\'') {
            std::string lit;
            std::size_t j = i + 1;
            // Two quotes in a row outside a quoted part stand for one quote character.
            if (j < pattern.size() && pattern[j] == '\'') {
                lit = "'";
                j++;
            } else {
                for (; j < pattern.size() && pattern[j] != '\''; ++j) lit += pattern[j];
                // Steps over the closing quote; without one, the rest of the pattern has been
                // taken as literal text.
                if (j < pattern.size()) ++j;
            }
            out.push_back({0, 0, lit});
            i = j;
        } else if (std::isalpha(static_cast<unsigned char>(c))) {
            std::size_t j = i;
            while (j < pattern.size() && pattern[j] == c) ++j;
            out.push_back({c, static_cast<int>(j - i), ""});
            i = j;
        } else {
            out.push_back({0, 0, std::string(1, c)});
            ++i;
        }
    }
    return out;
}

// Pads with zeros to at least width digits and never cuts: 7 in width 2 gives "07", 2024 in width
// 1 stays "2024".
std::string number(int v, int width) {
    char buf[16];
    std::snprintf(buf, sizeof(buf), "%0*d", width, v);
    return buf;
}

std::string format(const std::tm& tm, long millis, const std::string& pattern) {
    std::string out;
    for (const Token& t : tokens(pattern)) {
        if (!t.count) {
            out += t.literal;
            continue;
        }
        // Hours 0 and 12 both show as 12, and 13 shows as 1.
        const int hour12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
        switch (t.letter) {
        // Only a count of two shortens the year: 2024 gives "24" for "yy" but "2024" for "y" and
        // "yyyy".
        case 'y': out += t.count == 2 ? number((tm.tm_year + 1900) % 100, 2) : number(tm.tm_year + 1900, t.count); break;
        case 'M': out += number(tm.tm_mon + 1, t.count); break;
        case 'd': out += number(tm.tm_mday, t.count); break;
        case 'H': out += number(tm.tm_hour, t.count); break;
        case 'h': out += number(hour12, t.count); break;
        case 'm': out += number(tm.tm_min, t.count); break;
        case 's': out += number(tm.tm_sec, t.count); break;
        // Takes the leading digits of the three-digit fraction: 45 ms is "045", so "S" gives "0"
        // and "SS" gives "04". More than three letters still give three digits.
        case 'S': out += number(static_cast<int>(millis), 3).substr(0, static_cast<std::size_t>(std::min(t.count, 3))); break;
        case 'a': out += tm.tm_hour < 12 ? "AM" : "PM"; break;
        // An unknown letter is written as it stands, whereas parse refuses it, so a pattern that
        // formats may still be unable to read.
        default: out += std::string(static_cast<std::size_t>(t.count), t.letter); break;
        }
    }
    return out;
}

// Reads digits for a field: exactly count of them for counts above 1 (at most 4 for a year of four),
// one or two for a single letter.
bool readNumber(const std::string& text, std::size_t& i, int count, int& value) {
    // The fixed width is what splits fields without separators: by "yyyyMMdd", "20240305" is read
    // as 2024, 03 and 05.
    const std::size_t maxDigits = count == 1 ? 2 : static_cast<std::size_t>(count);
    std::size_t n = 0;
    value = 0;
    while (i < text.size() && n < maxDigits && std::isdigit(static_cast<unsigned char>(text[i]))) {
        value = value * 10 + (text[i++] - '0');
        ++n;
    }
    return count == 1 ? n >= 1 : n == maxDigits;
}

// Reads the text by the pattern into broken-down parts; false when it does not fit entirely.
bool parse(const std::string& text, const std::string& pattern, std::tm& tm) {
    tm = std::tm{};
    // Fields the pattern lacks stay at 1 January 1970, 00:00:00. The day has to start at 1,
    // because 0 would mean the last day of the month before.
    tm.tm_year = 70;
    tm.tm_mday = 1;
    // Lets mktime find out whether summer time applies on that date.
    tm.tm_isdst = -1;
    bool pm = false;
    bool twelve = false;
    std::size_t i = 0;
    for (const Token& t : tokens(pattern)) {
        if (!t.count) {
            // The position never passes the end of the text, which compare requires; at the end, a
            // non-empty literal simply fails to match.
            if (text.compare(i, t.literal.size(), t.literal) != 0) return false;
            i += t.literal.size();
            continue;
        }
        int v = 0;
        switch (t.letter) {
        case 'y':
            // Any count other than two needs exactly four digits, also a single "y".
            if (!readNumber(text, i, t.count == 2 ? 2 : 4, v)) return false;
            // Two digits always mean this century: "24" becomes 2024, stored as 124 because
            // tm_year counts from 1900.
            tm.tm_year = (t.count == 2 ? 2000 + v : v) - 1900;
            break;
        case 'M':
            if (!readNumber(text, i, t.count, v) || v < 1 || v > 12) return false;
            tm.tm_mon = v - 1;
            break;
        case 'd':
            if (!readNumber(text, i, t.count, v) || v < 1 || v > 31) return false;
            tm.tm_mday = v;
            break;
        case 'H':
        case 'h':
            if (!readNumber(text, i, t.count, v) || v > 23) return false;
            tm.tm_hour = v;
            // Only noted here, since the AM/PM mark may come later in the pattern.
            twelve = t.letter == 'h';
            break;
        case 'm':
            if (!readNumber(text, i, t.count, v) || v > 59) return false;
            tm.tm_min = v;
            break;
        case 's':
            if (!readNumber(text, i, t.count, v) || v > 59) return false;
            tm.tm_sec = v;
            break;
        case 'S':
            // The fraction must be there but is dropped, so dates read from text are whole
            // seconds.
            if (!readNumber(text, i, t.count, v)) return false;
            break;
        case 'a':
            if (text.compare(i, 2, "AM") == 0 || text.compare(i, 2, "PM") == 0) {
                pm = text[i] == 'P';
                i += 2;
            } else {
                return false;
            }
            break;
        default: return false;
        }
    }
    // The remainder turns 12 into 0 before the half day is added: 12 AM is 0, 12 PM is 12, 3 PM is
    // 15. With "H" the mark has no effect.
    if (twelve) tm.tm_hour = tm.tm_hour % 12 + (pm ? 12 : 0);
    // Text left over after the last token makes the whole reading fail.
    return i == text.size();
}

// A day that does not exist (30 February) is refused, not moved on.
bool sameFields(const std::tm& a, const std::tm& b) {
    // The time of day is left out, so a time that mktime shifts within the same day, as in the
    // hour skipped for summer time, still passes.
    return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday;
}

}  // namespace

int TimeUtil::curDay() { return localParts(std::chrono::system_clock::now()).tm_mday; }
// tm_wday counts from 0 for Sunday.
int TimeUtil::curDayofWeek() { return localParts(std::chrono::system_clock::now()).tm_wday + 1; }

std::string TimeUtil::formatTime(const Date& date, const std::string& withFormat) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count() % 1000;
    return format(localParts(date), ms < 0 ? ms + 1000 : ms, withFormat);
}

std::optional<TimeUtil::Date> TimeUtil::strToMsgDate(const std::string& text, const std::string& withFormat) {
    std::tm tm{};
    if (!parse(text, withFormat, tm)) return std::nullopt;
    // mktime rewrites its argument: 30 February comes back as 1 or 2 March, and only this copy
    // still shows what was read.
    const std::tm asRead = tm;
    tzset();
    const std::time_t t = std::mktime(&tm);
    if (!sameFields(tm, asRead)) return std::nullopt;
    return std::chrono::system_clock::from_time_t(t);
}

std::optional<std::string> TimeUtil::utc2localTime(const std::string& text) {
    // Stays true for an empty text, as the loop then has nothing to check.
    bool blank = true;
    for (char c : text) blank = blank && std::isspace(static_cast<unsigned char>(c));
    if (blank) return formatTime(std::chrono::system_clock::now(), kUtcPattern);
    std::tm tm{};
    if (!parse(text, kUtcPattern, tm)) return std::nullopt;
    const std::tm asRead = tm;
    // timegm takes the parts as UTC, where mktime would take them as local time; formatTime then
    // does the shift to local.
    const std::time_t t = timegm(&tm);
    if (!sameFields(tm, asRead)) return std::nullopt;
    return formatTime(std::chrono::system_clock::from_time_t(t), kUtcPattern);
}

bool TimeUtil::isDate(const std::optional<Date>& date, const std::optional<Date>& sameDayWithDate) {
    if (!date || !sameDayWithDate) return false;
    return sameFields(localParts(*date), localParts(*sameDayWithDate));
}

std::string TimeUtil::timeOfDate(const Date& date) {
    const std::tm tm = localParts(date);
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%02d:%02d", tm.tm_hour, tm.tm_min);
    return buf;
}

std::string TimeUtil::dayOfDate(const Date& date) {
    const std::tm tm = localParts(date);
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%04d/%02d/%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return buf;
}

std::string TimeUtil::durationOfTimeInterval(int32_t seconds) {
    char buf[32];
    // 3725 seconds give "62:05", as there is no hours field.
    std::snprintf(buf, sizeof(buf), "%02d:%02d", seconds / 60, seconds % 60);
    return buf;
}
