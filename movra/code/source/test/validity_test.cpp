// Certificate times: the 2049/2050 switch of the time type, the order check of Validity, and the DER openssl
// writes for the same dates.
#include <gtest/gtest.h>

#include <string>

#include "asn_test_util.h"
#include "sec_validity.h"

using namespace movra_test;

namespace {

SEC_DATETIME_S date(uint16_t year, uint8_t month, uint8_t day) {
    SEC_DATETIME_S d{};
    d.uwYear = year;
    d.ucMonth = month;
    d.ucDay = day;
    d.ucHour = 12;
    return d;
}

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

}  // namespace
