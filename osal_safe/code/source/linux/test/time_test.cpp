// Calendar seconds for any year, checked against an independent count of days, and the date comparisons.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "tamsec_osal.h"

namespace {

// Independent of the library's arithmetic: walks whole years and months from 1970.
long long civilDaysSince1970(long long year, int month, int day) {
    // February has 28 days here; the leap day is added separately.
    static const int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2000 and 2400 are leap years, 2100 is not.
    auto leap = [](long long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
    long long days = 0;
    // The walk goes upwards from 1970, so the result holds for 1970 and later. For 1 March 1972 it
    // adds 730 days for two years, then 31 and 29, giving 790.
    for (long long y = 1970; y < year; ++y) {
        days += leap(y) ? 366 : 365;
    }
    for (int m = 1; m < month; ++m) {
        days += kMonthDays[m - 1] + (m == 2 && leap(year) ? 1 : 0);
    }
    // The first day of a month adds nothing, so 1 January 1970 is day 0.
    return days + day - 1;
}

// Runs each test in a zone with a fixed offset so that expected seconds follow from the civil date alone.
class ZoneTest : public ::testing::Test {
protected:
    // The C library takes up a changed TZ through tzset(). The offset must agree with the zone
    // text, where the sign is reversed: "EAST-3" lies three hours east of UTC, so its offset is
    // +10800.
    void useZone(const char* tz, long offsetEastSeconds) {
        setenv("TZ", tz, 1);
        tzset();
        offset_ = offsetEastSeconds;
    }
    void SetUp() override { useZone("UTC0", 0); }
    // The zone is a process-wide setting, so it is not left behind for tests outside this fixture.
    void TearDown() override {
        unsetenv("TZ");
        tzset();
    }
    // struct tm counts years from 1900 and months from 0. Values are not checked, so tests can
    // pass month 13 or day 0 on purpose. The daylight-saving flag stays 0.
    struct tm brokenDown(long long year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
        struct tm t = {};
        t.tm_year = static_cast<int>(year - 1900);
        t.tm_mon = month - 1;
        t.tm_mday = day;
        t.tm_hour = hour;
        t.tm_min = minute;
        t.tm_sec = second;
        return t;
    }
    // A zone east of UTC reaches a given local time earlier, so the offset is subtracted. Midnight
    // on 2 January 1970 three hours east is 86400 - 10800 = 75600.
    long long expected(long long year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
        return civilDaysSince1970(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset_;
    }
    long offset_ = 0;
};

TEST_F(ZoneTest, Year2038IsItsSafeYearPlus28YearLengths) {
    struct tm t2038 = brokenDown(2038, 1, 1);
    struct tm t2010 = brokenDown(2010, 1, 1);
    time_t s2038 = 0;
    time_t s2010 = 0;
    ASSERT_EQ(tamsec_get_mktime(&t2038, &s2038), 0);
    ASSERT_EQ(tamsec_get_mktime(&t2010, &s2010), 0);
    // From 2010 to 2038 there are 28 years with seven leap days, which is 10,227 days or
    // 883,612,800 seconds.
    EXPECT_EQ(s2038, s2010 + 883612800);
    // The caller's record must still say 2038 after the call.
    EXPECT_EQ(t2038.tm_year, 2038 - 1900);
}

TEST_F(ZoneTest, MatchesCivilDaysOverAWideRangeOfYears) {
    const char* zones[] = {"UTC0", "EAST-3", "WEST+5:30"};
    const long offsets[] = {0, 3 * 3600, -(5 * 3600 + 30 * 60)};
    for (int z = 0; z < 3; ++z) {
        useZone(zones[z], offsets[z]);
        // Takes each year up to 2500 and then steps of 37, which keeps the run short while still
        // meeting different positions in the leap-year cycle.
        for (long long year = 1970; year <= 12000; year += (year < 2500 ? 1 : 37)) {
            // These months lie on both sides of the leap day and at both ends of the year. For
            // February the 28th is used, as it exists in each year.
            for (int month : {1, 2, 3, 12}) {
                int day = month == 2 ? 28 : 31;
                SCOPED_TRACE(std::string(zones[z]) + " " + std::to_string(year) + "-" + std::to_string(month));
                if (year == 1970 && month == 1 && offsets[z] > 0) {
                    continue;  // Before the epoch in this zone.
                }
                // Hour, minute and second are non-zero and different, so a mix-up between them
                // changes the result.
                struct tm t = brokenDown(year, month, day, 13, 14, 15);
                time_t seconds = 0;
                ASSERT_EQ(tamsec_get_mktime(&t, &seconds), 0);
                ASSERT_EQ(static_cast<long long>(seconds), expected(year, month, day, 13, 14, 15));
                // Fields already in range must come back unchanged.
                EXPECT_EQ(t.tm_year, year - 1900);
                EXPECT_EQ(t.tm_mon, month - 1);
                EXPECT_EQ(t.tm_mday, day);
                // 1 January 1970 was a Thursday.
                EXPECT_EQ(t.tm_wday, static_cast<int>((civilDaysSince1970(year, month, day) + 4) % 7));
            }
        }
    }
}

TEST_F(ZoneTest, LeapDaysAndCenturyYears) {
    // Covers the century rule from both sides: 2100 has no leap day, while 2000, 2400 and 4000 do.
    struct Case {
        long long year;
        int month, day;
    } cases[] = {{2040, 2, 29}, {2100, 3, 1}, {2100, 2, 28}, {2400, 2, 29}, {2401, 1, 1},
                 {2800, 12, 31}, {1972, 2, 29}, {2000, 2, 29}, {2099, 12, 31}, {4000, 2, 29}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day));
        struct tm t = brokenDown(c.year, c.month, c.day);
        time_t seconds = 0;
        ASSERT_EQ(tamsec_get_mktime(&t, &seconds), 0);
        EXPECT_EQ(static_cast<long long>(seconds), expected(c.year, c.month, c.day));
        // A leap day wrongly refused would roll over to 1 March and show up as day 1.
        EXPECT_EQ(t.tm_mday, c.day);
    }
}

TEST_F(ZoneTest, OutOfRangeFieldsAreNormalisedAcrossTheYear) {
    // Month 13 of 2099 is January 2100; day 0 of January 2101 is 31 December 2100.
    struct tm t = brokenDown(2099, 13, 1);
    time_t seconds = 0;
    ASSERT_EQ(tamsec_get_mktime(&t, &seconds), 0);
    EXPECT_EQ(static_cast<long long>(seconds), expected(2100, 1, 1));
    EXPECT_EQ(t.tm_year, 2100 - 1900);
    EXPECT_EQ(t.tm_mon, 0);

    t = brokenDown(2101, 1, 0);
    ASSERT_EQ(tamsec_get_mktime(&t, &seconds), 0);
    EXPECT_EQ(static_cast<long long>(seconds), expected(2100, 12, 31));
    EXPECT_EQ(t.tm_year, 2100 - 1900);
    // Days of the year count from 0, so 364 is the last day of 2100, which has 365 days.
    EXPECT_EQ(t.tm_yday, 364);
}

TEST_F(ZoneTest, TimesBeforeTheEpochFail) {
    for (long long year : {1969LL, 1900LL, 1600LL, 1000LL, 1LL}) {
        SCOPED_TRACE(year);
        struct tm t = brokenDown(year, 6, 15);
        time_t seconds = 0;
        EXPECT_EQ(tamsec_get_mktime(&t, &seconds), -1);
        // A failing call stores -1 and does not leave the caller's value in place.
        EXPECT_EQ(seconds, -1);
    }
    struct tm t = brokenDown(2000, 1, 1);
    time_t seconds = 0;
    EXPECT_EQ(tamsec_get_mktime(nullptr, &seconds), -1);
    EXPECT_EQ(tamsec_get_mktime(&t, nullptr), -1);
}

// Fields without a parameter are zero. Nothing is range-checked, so invalid records can be built
// as well.
SEC_DATETIME_S date(uint16_t year, uint8_t month, uint8_t day, uint8_t hour = 0, uint8_t minute = 0,
                    uint8_t second = 0) {
    SEC_DATETIME_S d = {};
    d.uwYear = year;
    d.ucMonth = month;
    d.ucDay = day;
    d.ucHour = hour;
    d.ucMinute = minute;
    d.ucSecond = second;
    return d;
}

TEST_F(ZoneTest, CompareDates) {
    // Result 1 means equal, 2 that the first date is earlier and 3 that it is later. The
    // difference is the first date minus the second, in seconds.
    struct Case {
        SEC_DATETIME_S a, b;
        int result;
        long long difference;
    } cases[] = {
        {date(2024, 5, 1, 10, 0, 0), date(2024, 5, 1, 10, 0, 0), 1, 0},
        {date(2024, 5, 1, 10, 0, 0), date(2024, 5, 1, 10, 0, 1), 2, -1},
        {date(2050, 1, 1), date(2049, 12, 31), 3, 86400},
        {date(2024, 13, 1), date(2025, 1, 1), 1, 0},  // Month 13 is normalised, not refused.
        {date(9999, 12, 31), date(1970, 1, 1), 3, expected(9999, 12, 31)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a.uwYear) + " vs " + std::to_string(c.b.uwYear));
        // The odd starting values show whether the calls store a difference, including a
        // difference of 0.
        int32_t difference = 12345;
        int64_t difference64 = 12345;
        EXPECT_EQ(tamsec_comparedates_ex(&c.a, &c.b, &difference64), c.result);
        EXPECT_EQ(difference64, c.difference);
        EXPECT_EQ(tamsec_comparedates(&c.a, &c.b, &difference), c.result);
        // The 32-bit variant keeps just the low bits when the difference is too large. The
        // 253,402,214,400 seconds from 1970 to the end of 9999 come out as -856064 although the
        // result is 3, so the order must be taken from the result.
        EXPECT_EQ(difference, static_cast<int32_t>(c.difference));
    }
}

TEST_F(ZoneTest, CompareDatesRefusesBadRecords) {
    SEC_DATETIME_S good = date(2024, 1, 1);
    // Month 0 and year 1899 are refused, whereas month 13 is normalised.
    SEC_DATETIME_S badMonth = date(2024, 0, 1);
    SEC_DATETIME_S badYear = date(1899, 1, 1);
    int32_t difference = 77;
    for (const SEC_DATETIME_S* bad : {&badMonth, &badYear}) {
        // Result 0 means that no comparison was made. It is tried with the bad record on each
        // side.
        EXPECT_EQ(tamsec_comparedates(&good, bad, &difference), 0);
        EXPECT_EQ(tamsec_comparedates(bad, &good, &difference), 0);
    }
    // A refused comparison leaves the caller's difference untouched.
    EXPECT_EQ(difference, 77);
    EXPECT_EQ(tamsec_comparedates(nullptr, &good, &difference), 0);
    EXPECT_EQ(tamsec_comparedates(&good, nullptr, &difference), 0);
}

// Certificate dates are UTC: the comparison is calendar arithmetic, the same in every zone, across daylight-saving
// changes and before 1970 (UTCTime years 50 to 69).
TEST_F(ZoneTest, CompareDatesIsUtcInEveryZone) {
    // Differences before 1970 are written out by hand because civilDaysSince1970() does not count
    // backwards.
    struct Case {
        SEC_DATETIME_S a, b;
        int result;
        long long difference;
    } cases[] = {
        // Across the spring and autumn changes of the zones below: whole days, never an hour off.
        {date(2024, 3, 31, 12, 0, 0), date(2024, 3, 30, 12, 0, 0), 3, 86400},
        {date(2024, 10, 26, 12, 0, 0), date(2024, 10, 27, 12, 0, 0), 2, -86400},
        {date(2024, 3, 10, 12, 0, 0), date(2024, 3, 9, 12, 0, 0), 3, 86400},
        // The hour that a spring change skips in local time exists in UTC.
        {date(2024, 3, 31, 2, 30, 0), date(2024, 3, 31, 1, 30, 0), 3, 3600},
        // Before 1970: 1960 to 1970 is 3,653 days, 1950 to 1970 7,305.
        {date(1960, 1, 1), date(2024, 1, 1), 2, -(3653 + civilDaysSince1970(2024, 1, 1)) * 86400},
        {date(1950, 1, 1), date(1969, 12, 31, 23, 59, 59), 2, -7305LL * 86400 + 1},
        {date(1969, 12, 31, 23, 59, 59), date(1970, 1, 1), 2, -1},
        {date(1900, 1, 1), date(1900, 1, 1), 1, 0},
    };
    // In 2024 the first zone changes on 31 March and 27 October and the second on 10 March, which
    // are the dates in the cases. The last zone has its summer at the turn of the year.
    const char* zones[] = {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0",
                           "NZST-12NZDT,M9.5.0,M4.1.0/3"};
    for (const char* zone : zones) {
        // The offset can stay 0 for all zones, as the expected differences do not use it.
        useZone(zone, 0);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(zone) + " " + std::to_string(c.a.uwYear) + "-" + std::to_string(c.a.ucMonth) +
                         " vs " + std::to_string(c.b.uwYear) + "-" + std::to_string(c.b.ucMonth));
            int64_t difference64 = 12345;
            EXPECT_EQ(tamsec_comparedates_ex(&c.a, &c.b, &difference64), c.result);
            EXPECT_EQ(difference64, c.difference);
            int32_t difference = 12345;
            EXPECT_EQ(tamsec_comparedates(&c.a, &c.b, &difference), c.result);
            // The largest difference here, 23,376 days or 2,019,686,400 seconds, still fits into
            // 32 bits, so the cast changes nothing.
            EXPECT_EQ(difference, static_cast<int32_t>(c.difference));
        }
    }
}

TEST_F(ZoneTest, CurrentTimeAndConversions) {
    time_t now = 0;
    ASSERT_EQ(tamsec_get_utc_time(&now), 0);
    EXPECT_EQ(tamsec_get_utc_time(nullptr), -1);
    SEC_DATETIME_S record;
    // Filled with a pattern first, so a field the call does not write, such as the milliseconds,
    // cannot pass as 0 by luck.
    std::memset(&record, 0xAB, sizeof(record));
    ASSERT_EQ(tamsec_get_utc_time_ex(&record), 0);
    EXPECT_GE(record.uwYear, 2024);
    EXPECT_GE(record.ucMonth, 1);
    EXPECT_LE(record.ucMonth, 12);
    EXPECT_EQ(record.uwMillSecond, 0);
    // Fixes the size of the record, so an added field or changed padding is noticed.
    EXPECT_EQ(sizeof(SEC_DATETIME_S), 12u);

    struct tm out = {};
    // Times before 1970 are refused, although a signed time_t could express them.
    EXPECT_EQ(tamsec_gmtime(-1, &out), nullptr);
    EXPECT_EQ(tamsec_gmtime(0, nullptr), nullptr);
    // 365 days after the epoch is 1 January 1971, hence year 71.
    ASSERT_EQ(tamsec_gmtime(86400 * 365, &out), &out);
    EXPECT_EQ(out.tm_year, 71);

    // The fixture has set UTC, so the local time is the same on any machine.
    ASSERT_EQ(tamsec_localtime(741476948, &out), 0);
    // The text has 24 characters, a newline and the terminator.
    char text[26];
    ASSERT_EQ(tamsec_asctime(&out, text), 0);
    EXPECT_STREQ(text, "Wed Jun 30 21:49:08 1993\n");
    EXPECT_EQ(tamsec_timezone(), 0);
}

TEST(Ticks, CountUpAndSleepWaits) {
    EXPECT_GT(tamsec_ticks_per_second(), 0);
    long before = tamsec_tick();
    // -1 is the failure value, so it must be ruled out before the ticks are compared.
    ASSERT_NE(before, -1);
    struct timespec start;
    // The monotonic clock is not moved by changes to the system time, so it can measure the sleep.
    clock_gettime(CLOCK_MONOTONIC, &start);
    tamsec_sleep_ex(120);
    struct timespec end;
    clock_gettime(CLOCK_MONOTONIC, &end);
    // The nanosecond part may be negative when a full second is crossed: from 1.95 to 2.07 it is 1
    // - 0.88 = 0.12.
    double elapsed = (end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9;
    // The argument is in milliseconds. The lower bound allows 10 of them for rounding; the wide
    // upper bound tolerates a busy machine but still catches a wrong unit.
    EXPECT_GE(elapsed, 0.11);
    EXPECT_LT(elapsed, 5.0);
    // Equal values are accepted, since the tick need not advance during a sleep.
    EXPECT_GE(tamsec_tick(), before);
    EXPECT_GE(tamsec_tick_ex(), before);
}

}  // namespace
