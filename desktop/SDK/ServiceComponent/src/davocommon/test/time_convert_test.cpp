#include "davocommon/TimeConvert.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <regex>
#include <stdexcept>
#include <string>

namespace {

using davo::util::TimeConvert;

TEST(TimeConvert, UtcTextsMoveByTheirDesignator) {
    struct Case {
        const char* in;
        const char* want;
    } cases[] = {
        {"2020-12-31T20:30:00+08:00", "2021-01-01 04:30:00"},  // year end
        {"2024-03-01T03:00:00-08:00", "2024-02-29 19:00:00"},  // leap February
        {"2023-03-01T03:00:00-08:00", "2023-02-28 19:00:00"},
        {"1900-03-01T03:00:00-08:00", "1900-02-28 19:00:00"},  // divisible by 100, not a leap year
        {"2000-02-28T23:00:00+01:00", "2000-02-29 00:00:00"},  // divisible by 400: leap
        {"2021-01-01T02:00:00-05:30", "2020-12-31 20:30:00"},  // minutes borrow an hour, day borrows a year
        {"2021-04-30T23:45:00+00:30", "2021-05-01 00:15:00"},  // minutes carry an hour, the hour a day
        {"2021-06-15T10:20:30+05:45", "2021-06-15 16:05:30"},
        {"2021-06-15T10:20:30", "2021-06-15 10:20:30"},        // no designator: unchanged
        {"2021-06-15T10:20:30Z", "2021-06-15 10:20:30"},
        {"2021-06-15", "2021-06-00 00:00:00"},                 // no 'T': only year and month
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(TimeConvert::UTCTime2Time(c.in), c.want);
    }
}

TEST(TimeConvert, UtcTextEdgeForms) {
    const std::regex now("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}");
    EXPECT_TRUE(std::regex_match(TimeConvert::UTCTime2Time(""), now));
    EXPECT_TRUE(std::regex_match(TimeConvert::UTCTime2Time("2020-01-01T00:00:00,5+01:00"), now));
    try {
        TimeConvert::UTCTime2Time("20x0-ab-01T00:00:00");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "invalid conversion : str = ab");
    }
}

TEST(TimeConvert, GmtTexts) {
    struct Case {
        const char* in;
        const char* want;
    } cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", "1994-11-06 08:49:37"},
        {"Tue, 31 Dec 2024 23:59:59 GMT", "2024-12-31 23:59:59"},
        {"Mon, 01 xDecx 2024 10:00:00 GMT", "2024-12-01 10:00:00"},
        {"Mon, 01 Foo 2024 10:00:00 GMT", "2024-00-01 10:00:00"},
        {"Mon, xx Jan 2024 10:00:00 GMT", "   0-01-00 10:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(TimeConvert::GMTTime2Time(c.in), c.want);
    }
    const std::regex now("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}");
    EXPECT_TRUE(std::regex_match(TimeConvert::GMTTime2Time("Sun, 06 Nov 1994 08:49:37 UTC"), now));
}

TEST(TimeConvert, DaysOfMonth) {
    struct Case {
        int year, month, want;
    } cases[] = {{2000, 2, 29}, {1900, 2, 28}, {2024, 2, 29}, {2023, 2, 28}, {2023, 4, 30}, {2023, 6, 30},
                 {2023, 9, 30}, {2023, 11, 30}, {2023, 1, 31}, {2023, 12, 31}, {2023, 13, 0}, {2023, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month));
        EXPECT_EQ(TimeConvert::GetDaysOfYearMonth(c.year, c.month), c.want);
    }
}

// Runs with TZ set to zone, restoring the process's zone afterwards.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone) {
        const char* old = getenv("TZ");
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneScope() {
        if (had_) {
            setenv("TZ", old_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    bool had_ = false;
    std::string old_;
};

TEST(TimeConvert, ZoneDesignatorOfStandardTime) {
    struct Case {
        const char* tz;
        const char* want;
    } cases[] = {{"UTC0", "+00:00"}, {"CST-8", "+08:00"}, {"EST5", "-05:00"}, {"IST-5:30", "+05:30"},
                 {"NST3:30", "-03:30"}, {"CET-1CEST,M3.5.0,M10.5.0/3", "+01:00"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tz);
        ZoneScope zone(c.tz);
        EXPECT_EQ(TimeConvert::GetCurrentTimeZone(), c.want);
    }
}

// text is "YYYY-MM-DDThh:mm:ss" and zone; the time, read as if it were UTC, lies in [lo, hi] (a loaded machine
// may pass more than one second boundary during the call).
void expectStampBetween(const std::string& text, time_t lo, time_t hi, const std::string& zone) {
    ASSERT_EQ(text.size(), 19u + zone.size()) << text;
    EXPECT_EQ(text.substr(19), zone) << text;
    struct tm t {};
    const char* end = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &t);
    ASSERT_NE(end, nullptr) << text;
    EXPECT_EQ(end - text.c_str(), 19) << text;
    const time_t at = timegm(&t);
    EXPECT_GE(at, lo) << text;
    EXPECT_LE(at, hi) << text;
}

TEST(TimeConvert, LocalStandardTimeWithZone) {
    ZoneScope zone("CST-8");
    EXPECT_FALSE(TimeConvert::IsCurTimeDST());
    const time_t before = time(nullptr) + 8 * 3600;
    const std::string text = TimeConvert::FormatLocalTime2UTC(true);
    const time_t after = time(nullptr) + 8 * 3600;
    ASSERT_TRUE(std::regex_match(text, std::regex("\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\+08:00"))) << text;
    expectStampBetween(text, before, after, "+08:00");
    EXPECT_EQ(TimeConvert::FormatLocalTime2UTC(false).size(), 19u);
}

// Local standard time in a zone one hour east of UTC whose daylight saving time began 30 minutes ago: the
// hour is taken off the local time, which gives the standard time even in the first hour after the change.
// The C library reads the zone's rule for the year of the time in UTC, so the change is told as a day of that
// year, which on the last evening of a year is the next year's first (the test failed from 23:00 UTC on 31
// December: its rule then told a change at the start of the year that had ended).
TEST(TimeConvert, LocalStandardTimeJustAfterDaylightSavingBegins) {
    const time_t now = time(nullptr);
    const time_t start = now + 3600 - 30 * 60;  // standard time of the change
    struct tm n {}, yearStart {};
    gmtime_r(&now, &n);
    yearStart.tm_year = n.tm_year;
    yearStart.tm_mday = 1;
    const time_t since = start - timegm(&yearStart);
    // A day of the rule is 365 at most: past it (the last evening of a leap year), the hours run on.
    const long day = std::min<long>(since / 86400, 365);
    const long secs = since - day * 86400;
    const long endDay = (day + 2) % 365;
    char zoneText[96];
    snprintf(zoneText, sizeof zoneText, "AAA-1BBB,%ld/%02ld:%02ld:%02ld,%ld/0", day, secs / 3600, secs / 60 % 60,
             secs % 60, endDay);
    ZoneScope zone(zoneText);
    ASSERT_TRUE(TimeConvert::IsCurTimeDST()) << zoneText;
    const time_t before = time(nullptr) + 3600;
    const std::string text = TimeConvert::FormatLocalTime2UTC(true);
    const time_t after = time(nullptr) + 3600;
    SCOPED_TRACE(zoneText);
    expectStampBetween(text, before, after, "+01:00");
}

}  // namespace
