// Certificate times: the 2049/2050 switch of the time type, the order check of Validity, and the DER openssl
// writes for the same dates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asn_test_util.h"
#include "sec_error.h"
#include "sec_log.h"
#include "sec_validity.h"

using namespace movra_test;

namespace {

// Midday, so the time part of the encodings below reads 120000 and differs from a zeroed record.
SEC_DATETIME_S date(uint16_t year, uint8_t month, uint8_t day) {
    SEC_DATETIME_S d{};
    d.uwYear = year;
    d.ucMonth = month;
    d.ucDay = day;
    d.ucHour = 12;
    return d;
}

// Tag 17 is UTCTime with 13 characters (0D), tag 18 GeneralizedTime with 15 (0F): 2049 becomes
// 491231120000Z and 2050 becomes 20501231120000Z. The copy and the decoded value have to agree
// with the same bytes.
TEST(CertTime, UtcBefore2050GeneralizedFrom2050) {
    struct Case {
        uint16_t year;
        uint32_t choice;
        const char* der;
    };
    const Case cases[] = {
        {2049, SEC_TIME_UTC, "17 0D 34 39 31 32 33 31 31 32 30 30 30 30 5A"},
        {2050, SEC_TIME_GENERALIZED, "18 0F 32 30 35 30 31 32 33 31 31 32 30 30 30 30 5A"},
        {2000, SEC_TIME_UTC, "17 0D 30 30 31 32 33 31 31 32 30 30 30 30 5A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.year);
        SEC_DATETIME_S d = date(c.year, 12, 31);
        SEC_TIME_S* time = X509_createTime(&d);
        ASSERT_NE(time, nullptr);
        EXPECT_EQ(time->choiceId, c.choice);
        EXPECT_EQ(d.uwYear, c.year);  // the caller's record is left alone
        EXPECT_EQ(encodeHex(time, &SEC_TIME_S_item), c.der);
        SEC_TIME_S* copy = SEC_dupTime(time);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(encodeHex(copy, &SEC_TIME_S_item), c.der);
        X509_freeTime(copy);
        X509_freeTime(time);
        Decoded back(hex(c.der), &SEC_TIME_S_item);
        ASSERT_TRUE(back.ok());
        EXPECT_EQ(back.as<SEC_TIME_S>()->choiceId, c.choice);
    }
}

// Equal ends are a valid period; an end before the start is refused. The expected DER mixes both
// forms, as the choice is made for each end by itself: 2 + 13 bytes for 2024 and 2 + 15 for 2051
// make 32, the hex 20 after the first tag.
TEST(CertTime, ValidityOrder) {
    SEC_DATETIME_S a = date(2024, 1, 1);
    SEC_DATETIME_S b = date(2051, 6, 1);
    SEC_VALIDITY_S* same = X509_createValidity(&a, &a);
    ASSERT_NE(same, nullptr);
    X509_freeValidity(same);
    EXPECT_EQ(X509_createValidity(&b, &a), nullptr);
    SEC_VALIDITY_S* v = X509_createValidity(&a, &b);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(encodeHex(v, &SEC_VALIDITY_S_item),
              "30 20 17 0D 32 34 30 31 30 31 31 32 30 30 30 30 5A 18 0F 32 30 35 31 30 36 30 31 31 32 30 30 30 30 5A");
    SEC_VALIDITY_S* copy = SEC_dupValidity(v);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(encodeHex(copy, &SEC_VALIDITY_S_item), encodeHex(v, &SEC_VALIDITY_S_item));
    X509_freeValidity(copy);
    X509_freeValidity(v);
    EXPECT_EQ(X509_createTime(nullptr), nullptr);
    X509_freeTime(nullptr);
    X509_freeValidity(nullptr);
}

// Shared by the log callback and the test. The callback receives no pointer to the test's state,
// so the lines have to live in a global.
std::vector<std::string> g_lines;

int keepLine(uint32_t, const char*, uint32_t, const char* text) {
    g_lines.push_back(text);
    return 0;
}

// A field out of its range is refused with the invalid-argument code, never carried into the next unit.
TEST(CertTime, OutOfRangeFieldsAreRefused) {
    struct Case {
        const char* what;
        uint16_t year;
        uint8_t month, day, hour, minute, second;
    };
    // The years also spread the bad fields over both encodings: 2060 and 2100 belong to
    // GeneralizedTime, the others to UTCTime. 2100 is divisible by 100 but not by 400, so it has
    // no 29 February, unlike 2000 in the accepted list.
    const Case refused[] = {
        {"month 13", 2024, 13, 1, 0, 0, 0},     {"month 0", 2024, 0, 1, 0, 0, 0},
        {"day 0", 2024, 1, 0, 0, 0, 0},         {"31 April", 2030, 4, 31, 0, 0, 0},
        {"29 February 2023", 2023, 2, 29, 0, 0, 0}, {"29 February 2100", 2100, 2, 29, 0, 0, 0},
        {"hour 24", 2024, 1, 1, 24, 0, 0},      {"minute 60", 2060, 1, 1, 0, 60, 0},
        {"second 60", 2024, 1, 1, 0, 0, 60},
    };
    const char* invalidArgument = SEC_getSECErrorText(0x73010021U);
    ASSERT_NE(invalidArgument, nullptr);
    // Registered so that log lines carry the text of an error code, the same text the search below
    // looks for.
    TAMSEC_register_report_error_func(SEC_getSECErrorText);
    SEC_setLogCallback(keepLine);
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        // Emptied first, so that a match has to come from this case and not from an earlier one.
        g_lines.clear();
        SEC_DATETIME_S d = date(c.year, c.month, c.day);
        d.ucHour = c.hour;
        d.ucMinute = c.minute;
        d.ucSecond = c.second;
        SEC_TIME_S* time = X509_createTime(&d);
        EXPECT_EQ(time, nullptr);
        X509_freeTime(time);
        bool reported = false;
        for (const std::string& line : g_lines) {
            reported = reported || line.find(invalidArgument) != std::string::npos;
        }
        EXPECT_TRUE(reported);
    }
    // Both hooks outlive the test unless they are reset; left in place they would reach into the
    // tests that run afterwards.
    SEC_setLogCallback(nullptr);
    TAMSEC_register_report_error_func(nullptr);
    const SEC_DATETIME_S accepted[] = {date(2024, 2, 29), date(2000, 2, 29), date(2049, 12, 31), date(2050, 1, 1)};
    for (const SEC_DATETIME_S& d : accepted) {
        SEC_TIME_S* time = X509_createTime(&d);
        EXPECT_NE(time, nullptr) << d.uwYear << "-" << int(d.ucMonth) << "-" << int(d.ucDay);
        X509_freeTime(time);
    }
}

}  // namespace
