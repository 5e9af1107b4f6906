// Character strings, wide-string conversions and times.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "asn_test_util.h"
#include "sec_asn.h"
#include "tamsec_osal.h"

using namespace movra_test;

namespace {

// Wraps the literal without copying it, so the value lives as long as the text and pucData must
// not be freed or written. The terminator is left out of the length: text("2024") has length 4.
SEC_AsnOcts_S text(const char* t) {
    return SEC_AsnOcts_S{static_cast<uint32_t>(std::strlen(t)), reinterpret_cast<uint8_t*>(const_cast<char*>(t))};
}

// A null pointer and an empty string both give an empty vector, which is why the tests check the
// pointer separately before they compare units.
std::vector<SEC_WCHAR> units(const SEC_WCHAR* wide) {
    std::vector<SEC_WCHAR> out;
    for (; wide != nullptr && *wide != 0; ++wide) {
        out.push_back(*wide);
    }
    return out;
}

// Sequences of one to three bytes convert: E4 B8 AD gives (4 << 12) | (0x38 << 6) | 0x2D = 0x4E2D.
// The four-byte sequence stands for U+1F600, above FFFF, and has a result of its own, -4. Input
// cut short, a lone continuation byte and a lead byte followed by an ordinary one share -3.
TEST(WideStrings, Utf8ToWide) {
    struct Case {
        const char* utf8;
        int result;
        std::vector<SEC_WCHAR> expected;
    } cases[] = {
        {"\xE4\xB8\xAD", 0, {0x4E2D}},
        {"a\xC3\xA9z", 0, {0x61, 0xE9, 0x7A}},
        {"", 0, {}},
        {"\xF0\x9F\x98\x80", -4, {}},
        {"ab\xC3", -3, {}},
        {"\x80", -3, {}},
        {"\xC3\x41", -3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toHex(reinterpret_cast<const uint8_t*>(c.utf8), static_cast<uint32_t>(std::strlen(c.utf8))));
        // A non-null start value shows that a refused conversion itself stores null; without that,
        // the free below would be given the address 1.
        SEC_WCHAR* wide = reinterpret_cast<SEC_WCHAR*>(1);
        EXPECT_EQ(SEC_cvtUTF8towchar(reinterpret_cast<const uint8_t*>(c.utf8), &wide), c.result);
        if (c.result == 0) {
            ASSERT_NE(wide, nullptr);
            EXPECT_EQ(units(wide), c.expected);
        } else {
            EXPECT_EQ(wide, nullptr);
        }
        tamsec_free(wide);
    }
    EXPECT_EQ(SEC_cvtUTF8towchar(nullptr, nullptr), -1);
}

// 0x8000 is the first unit with its top bit set, and a signed 16-bit reading would turn it
// negative; 0x8000 >> 12 is 8, so the bytes are E8 80 80. 0xD800 is half of a surrogate pair and
// has no UTF-8 form of its own, so it is refused.
TEST(WideStrings, WideToUtf8) {
    struct Case {
        std::vector<SEC_WCHAR> wide;
        int result;
        const char* expected;
    } cases[] = {
        {{0x00E9}, 0, "C3 A9"},
        {{0x41, 0x4E2D}, 0, "41 E4 B8 AD"},
        // Units from 8000 on are ordinary characters (CJK, Hangul, ...): they convert too.
        {{0x8000}, 0, "E8 80 80"},
        {{0xFFFD}, 0, "EF BF BD"},
        {{}, 0, ""},
        {{0xD800}, -3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        std::vector<SEC_WCHAR> wide = c.wide;
        // The function gets no length and finds the end by this zero, which also makes the empty
        // case a valid one-unit array.
        wide.push_back(0);
        uint8_t* utf8 = nullptr;
        EXPECT_EQ(SEC_cvtWchar2UTF8(wide.data(), &utf8), c.result);
        if (c.result == 0) {
            ASSERT_NE(utf8, nullptr);
            EXPECT_EQ(toHex(utf8, static_cast<uint32_t>(std::strlen(reinterpret_cast<char*>(utf8)))), c.expected);
        } else {
            EXPECT_EQ(utf8, nullptr);
        }
        tamsec_free(utf8);
    }
}

TEST(WideStrings, BmpUniversalAndUtf8Values) {
    uint8_t bmp[] = {0x00, 0x41, 0x4E, 0x2D};
    SEC_AsnOcts_S bmpValue = {4, bmp};
    SEC_WCHAR* wide = nullptr;
    ASSERT_EQ(SEC_cvtBMPString2wchar(&bmpValue, &wide), 0);
    EXPECT_EQ(units(wide), (std::vector<SEC_WCHAR>{0x41, 0x4E2D}));
    tamsec_free(wide);
    // BMP values are two bytes a unit, high byte first, so 3 bytes cannot be split into units.
    bmpValue.uiLength = 3;
    EXPECT_EQ(SEC_cvtBMPString2wchar(&bmpValue, &wide), -2);

    // Two four-byte units in one array: 0x41, and 0x1F600, which is above FFFF. The first value
    // covers 4 of the 8 bytes, the second starts at the other half.
    uint8_t universal[] = {0x00, 0x00, 0x00, 0x41, 0x00, 0x01, 0xF6, 0x00};
    SEC_AsnOcts_S universalValue = {4, universal};
    ASSERT_EQ(SEC_cvtUniversalString2wchar(&universalValue, &wide), 0);
    EXPECT_EQ(units(wide), (std::vector<SEC_WCHAR>{0x41}));
    tamsec_free(wide);
    SEC_AsnOcts_S beyond = {4, universal + 4};
    EXPECT_EQ(SEC_cvtUniversalString2wchar(&beyond, &wide), -5);
    EXPECT_EQ(wide, nullptr);
    universalValue.uiLength = 6;
    EXPECT_EQ(SEC_cvtUniversalString2wchar(&universalValue, &wide), -2);

    SEC_AsnOcts_S utf8 = text("\xC3\xA9t\xC3\xA9");
    ASSERT_EQ(SEC_cvtUTF8String2wchar(&utf8, &wide), 0);
    EXPECT_EQ(units(wide), (std::vector<SEC_WCHAR>{0xE9, 0x74, 0xE9}));
    tamsec_free(wide);
    // An empty value with a null data pointer is valid input and yields an allocated string that
    // holds just the terminator, not a null result.
    SEC_AsnOcts_S empty = {0, nullptr};
    ASSERT_EQ(SEC_cvtUTF8String2wchar(&empty, &wide), 0);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide[0], 0);
    tamsec_free(wide);
}

// A UTCTime year has two digits: 00 to 49 mean 2000 to 2049 and 50 to 99 mean 1950 to 1999, so 49
// gives 2049 and 50 gives 1950. GeneralizedTime writes four. The accepted rows run down to the
// seconds and close with Z; other forms give null.
TEST(Times, TextToDateTime) {
    struct Case {
        const char* text;
        bool generalized;
        uint16_t year;  // 0: refused
    } cases[] = {
        {"20491231235959Z", true, 2049},
        {"20500101000000Z", true, 2050},
        {"491231235959Z", false, 2049},
        {"000101000000Z", false, 2000},
        {"500101000000Z", false, 1950},        // 1950: compared as UTC like any other date
        {"2049123123595Z", true, 0},           // 14 bytes
        {"20491231235959.5Z", true, 0},        // fractional seconds
        {"20491231235959+0100", true, 0},      // offset
        {"2049123123595aZ", true, 0},
        {"4912312359Z", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SEC_AsnOcts_S value = text(c.text);
        SEC_DATETIME_S* date = c.generalized ? SEC_GenTimeToDateTime(&value) : SEC_UTCTimeToDateTime(&value);
        if (c.year == 0) {
            EXPECT_EQ(date, nullptr);
            continue;
        }
        ASSERT_NE(date, nullptr);
        EXPECT_EQ(date->uwYear, c.year);
        tamsec_free(date);
    }
    SEC_AsnOcts_S full = text("20491231235959Z");
    SEC_DATETIME_S* date = SEC_GenTimeToDateTime(&full);
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->ucMonth, 12);
    EXPECT_EQ(date->ucDay, 31);
    EXPECT_EQ(date->ucHour, 23);
    EXPECT_EQ(date->ucMinute, 59);
    EXPECT_EQ(date->ucSecond, 59);
    EXPECT_EQ(date->uwMillSecond, 0);
    tamsec_free(date);
}

// UTCTime can express 1950 to 2049 and no more, so 2050 and 1949 on either side are refused while
// GeneralizedTime takes 2050.
TEST(Times, DateTimeToText) {
    SEC_DATETIME_S date = {};
    date.uwYear = 2050;
    date.ucMonth = 1;
    date.ucDay = 1;
    EXPECT_EQ(SEC_DateTimeToUTCTime(&date), nullptr);
    SEC_AsnOcts_S* gen = SEC_DateTimeToGenTime(&date);
    ASSERT_NE(gen, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(gen->pucData), gen->uiLength), "20500101000000Z");
    SEC_freeGeneralizedTime(gen);

    date.uwYear = 2024;
    date.ucMonth = 2;
    date.ucDay = 29;
    date.ucHour = 13;
    date.ucMinute = 5;
    date.ucSecond = 9;
    // The text form has no place for milliseconds. The conversion clears the field in the caller's
    // own record, which is why 77 has become 0 below.
    date.uwMillSecond = 77;
    SEC_AsnOcts_S* utc = SEC_DateTimeToUTCTime(&date);
    ASSERT_NE(utc, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(utc->pucData), utc->uiLength), "240229130509Z");
    EXPECT_EQ(date.uwMillSecond, 0);
    SEC_DATETIME_S* back = SEC_UTCTimeToDateTime(utc);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->uwYear, 2024);
    EXPECT_EQ(back->ucSecond, 9);
    tamsec_free(back);
    SEC_freeUTCTime(utc);
    date.uwYear = 1949;
    EXPECT_EQ(SEC_DateTimeToUTCTime(&date), nullptr);
}

// The result names the order: 1 equal, 2 first earlier, 3 first later, 0 for a null or malformed
// value. The difference is first minus second in seconds, here 00:00:00 minus 00:01:00 = -60.
TEST(Times, CompareGeneralizedTimes) {
    SEC_AsnOcts_S a = text("20240101000000Z");
    SEC_AsnOcts_S b = text("20240101000100Z");
    int32_t difference = 0;
    EXPECT_EQ(SEC_compareGenTime(&a, &b, &difference), 2);
    EXPECT_EQ(difference, -60);
    EXPECT_EQ(SEC_compareGenTime(&b, &a, &difference), 3);
    EXPECT_EQ(SEC_compareGenTime(&a, &a, &difference), 1);
    SEC_AsnOcts_S bad = text("2024");
    EXPECT_EQ(SEC_compareGenTime(&a, &bad, &difference), 0);
    EXPECT_EQ(SEC_compareGenTime(nullptr, &a, &difference), 0);
    SEC_AsnOcts_S* copy = SEC_dupGenTime(&a);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(SEC_cmpAsnOcts(copy, &a), 0);
    SEC_freeGeneralizedTime(copy);
}

// The two time types take "Ab 1" as well: these coders move bytes and leave the date syntax to the
// conversion functions. PrintableString is different in that its character set is checked in both
// directions.
TEST(StringCoders, TagsAndThePrintableCheck) {
    using Enc = uint32_t (*)(GenBuf*, const SEC_AsnOcts_S*);
    using Dec = uint32_t (*)(GenBuf*, SEC_AsnOcts_S*, uint32_t*);
    struct Case {
        Enc encode;
        Dec decode;
        uint8_t tag;
    } cases[] = {
        {BEncPrintableString, BDecPrintableString, 0x13}, {BEncTeletexString, BDecTeletexString, 0x14},
        {BEncVideotexString, BDecVideotexString, 0x15},   {BEncUTCTime, BDecUTCTime, 0x17},
        {BEncGeneralizedTime, BDecGeneralizedTime, 0x18}, {BEncGraphicString, BDecGraphicString, 0x19},
        {BEncISO646String, BDecISO646String, 0x1A},       {BEncGeneralString, BDecGeneralString, 0x1B},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        ExpBuf* seg = ExpBufAllocBufAndData();
        GenBuf buffer;
        PutExpBufInGenBuf(seg, &buffer);
        SEC_AsnOcts_S value = text("Ab 1");
        EXPECT_EQ(c.encode(&buffer, &value), 6U);
        ExpBuf* first = ExpBufListFirstBuf(buffer.seg);
        std::vector<uint8_t> bytes(first->dataStart, first->dataEnd);
        EXPECT_EQ(bytes[0], c.tag);
        ExpBufFreeBufAndDataList(buffer.seg);

        // Read back in the constructed form too.
        std::vector<uint8_t> constructed = {static_cast<uint8_t>(c.tag | 0x20), 0x08, 0x04, 0x02, 'A', 'b', 0x04, 0x02, ' ', '1'};
        // The constructed form sets bit 0x20 in the tag (0x13 becomes 0x33) and splits the text
        // into two OCTET STRING segments; the decoder has to join them to the same four characters
        // and report 10 bytes used instead of 6.
        for (const std::vector<uint8_t>& input : {bytes, constructed}) {
            ExpBuf view = {};
            ExpBufInstallDataInBuf(&view, const_cast<uint8_t*>(input.data()), static_cast<uint32_t>(input.size()));
            PutExpBufInGenBuf(&view, &buffer);
            SEC_AsnOcts_S back = {};
            uint32_t used = 0;
            ASSERT_EQ(c.decode(&buffer, &back, &used), 0U);
            EXPECT_EQ(used, input.size());
            EXPECT_EQ(SEC_cmpAsnOcts(&back, &value), 0);
            FreeAsnOcts(&back);
        }
    }
    ExpBuf* seg = ExpBufAllocBufAndData();
    GenBuf buffer;
    PutExpBufInGenBuf(seg, &buffer);
    SEC_AsnOcts_S star = text("a*b");
    EXPECT_EQ(BEncPrintableString(&buffer, &star), SEC_ASN_ENCODE_FAILED);
    // The asterisk is outside the PrintableString set; TeletexString has no such check here and
    // writes 3 characters plus 2 header bytes.
    EXPECT_EQ(BEncTeletexString(&buffer, &star), 5U);
    ExpBufFreeBufAndDataList(buffer.seg);
    std::vector<uint8_t> bad = hex("13 03 61 2A 62");
    ExpBuf view = {};
    ExpBufInstallDataInBuf(&view, bad.data(), static_cast<uint32_t>(bad.size()));
    PutExpBufInGenBuf(&view, &buffer);
    SEC_AsnOcts_S back = {};
    uint32_t used = 0;
    EXPECT_EQ(BDecPrintableString(&buffer, &back, &used), SEC_ASN_DECODE_FAILED);
    EXPECT_EQ(back.pucData, nullptr);
}

}  // namespace
