#pragma once
// Class-level date helpers in the local time zone (TZ) and the Gregorian calendar. Patterns are date
// patterns as "yyyyMMddHHmmss": yyyy, yy, MM, M, dd, d, HH, H, hh, h, mm, m, ss, s, SSS and a (AM/PM);
// text in single quotes and any other character stand for themselves.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

class TimeUtil {
public:
    using Date = std::chrono::system_clock::time_point;

    // Today's day of the month, and weekday (1 is Sunday).
    static int curDay();
    static int curDayofWeek();
    static std::string formatTime(const Date& date, const std::string& withFormat);
    // The date the whole text writes by the pattern; nothing when it does not fit.
    static std::optional<Date> strToMsgDate(const std::string& text, const std::string& withFormat);
    // "yyyy-MM-dd HH:mm:ss" read as UTC, written as local time; an empty or blank text stands for now;
    // nothing for an unreadable text.
    static std::optional<std::string> utc2localTime(const std::string& text);
    // Both dates exist and fall on the same local day.
    static bool isDate(const std::optional<Date>& date, const std::optional<Date>& sameDayWithDate);
    static std::string timeOfDate(const Date& date);
    static std::string dayOfDate(const Date& date);
    // Whole minutes (not capped at 59) and the remaining seconds.
    static std::string durationOfTimeInterval(int32_t seconds);
};
