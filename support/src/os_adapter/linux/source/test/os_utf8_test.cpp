// UTF-8, wide and locale conversions of the OS adapter.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kelto_os_adapter.h"

namespace {

// Runs the string conversions of the OS adapter on fixed inputs and compares each result with an
// expected string. Strings returned by the KELTO calls and the two whole-string helpers go through
// takeWide or takeBytes, which copy the text, release the buffer with KELTO_StrMemFree and turn a
// null into "<null>", so a failed conversion shows up as a plain mismatch. Null inputs are checked
// directly, as they leave nothing to release. The locale tests share a fixture that sets LC_ALL
// around each test.
std::wstring takeWide(wchar_t* p) {
    std::wstring s = p ? std::wstring(p) : std::wstring(L"<null>");
    KELTO_StrMemFree(p);
    return s;
}

std::string takeBytes(char* p) {
    std::string s = p ? std::string(p) : std::string("<null>");
    KELTO_StrMemFree(p);
    return s;
}

// The expected values above 0xFFFF need a 32-bit wchar_t. "\xE4\xB8\xAD" shows the arithmetic: 4
// << 12, 0x38 << 6 and 0x2D add up to 0x4E2D. Malformed bytes are dropped and decoding goes on
// behind them, so one bad byte doesn't lose the rest of the text.
TEST(OsUtf8, ValidatingDecoderTable) {
    struct Case {
        const char* what;
        const char* input;
        std::wstring expected;
    };
    // Some literals are split in two because a hex escape takes in every hex digit that follows:
    // "\xAFb" would be read as one escape, not as AF and the letter b.
    const Case cases[] = {
        {"empty", "", L""},
        {"ascii", "Ab1", L"Ab1"},
        {"two bytes", "\xC3\xA9", L"\u00E9"},
        {"three bytes", "\xE4\xB8\xAD", L"\u4E2D"},
        {"four bytes", "\xF0\x9F\x98\x80", L"\U0001F600"},
        {"over-long zero skipped", "\xC0\x80", L""},
        {"over-long slash skipped",
         "a\xE0\x80\xAF"
         "b",
         L"ab"},
        {"surrogate decoded as is", "\xED\xA0\x80", std::wstring(1, static_cast<wchar_t>(0xD800))},
        {"five-byte form", "\xF8\x88\x80\x80\x80", std::wstring(1, static_cast<wchar_t>(0x200000))},
        {"six-byte largest", "\xFD\xBF\xBF\xBF\xBF\xBF", std::wstring(1, static_cast<wchar_t>(0x7FFFFFFF))},
        {"lone continuation skipped", "\x80z", L"z"},
        {"invalid lead FF skipped", "\xFFz", L"z"},
        {"cut sequence at end", "x\xE4\xB8", L"x"},
        {"broken sequence resyncs",
         "\xE4"
         "A\xC3\xA9",
         L"A\u00E9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(takeWide(KELTO_Utf8ToUnicodeW(c.input)), c.expected);
    }
    EXPECT_EQ(KELTO_Utf8ToUnicodeW(nullptr), nullptr);
}

// Each code value comes out as its bytes, low byte first, with zero bytes left out: U+4E2D gives
// 2D 4E, 'a' gives 61, and U+0100 gives 01.
TEST(OsUtf8, CodeValuesAsBytes) {
    EXPECT_EQ(takeBytes(KELTO_Utf8ToUnicodeA("\xE4\xB8\xAD"
                                             "a\xC4\x80")),
              std::string("\x2D\x4E"
                          "a\x01"));
    EXPECT_EQ(KELTO_Utf8ToUnicodeA(nullptr), nullptr);
}

TEST(OsUtf8, EncoderTable) {
    struct Case {
        const char* what;
        std::wstring input;
        std::string expected;
    };
    const Case cases[] = {
        {"empty", L"", ""},
        {"ascii", L"az", "az"},
        {"two bytes", L"\u07FF", "\xDF\xBF"},
        {"three bytes", L"\u4E2D", "\xE4\xB8\xAD"},
        {"four bytes", L"\U0001F600", "\xF0\x9F\x98\x80"},
        {"surrogate encoded as is", std::wstring(1, static_cast<wchar_t>(0xDC00)), "\xED\xB0\x80"},
        {"five bytes", std::wstring(1, static_cast<wchar_t>(0x200000)), "\xF8\x88\x80\x80\x80"},
        {"six bytes", std::wstring(1, static_cast<wchar_t>(0x7FFFFFFF)), "\xFD\xBF\xBF\xBF\xBF\xBF"},
        {"beyond 31 bits has no form", std::wstring(1, static_cast<wchar_t>(-1)) + L"a", "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(takeBytes(KELTO_UnicodeToUtf8(c.input.c_str())), c.expected);
        // The row with wchar_t -1 is left out of the round trip: that character has no encoding
        // and is dropped, so decoding "a" can't give the input back.
        if (c.input.find(static_cast<wchar_t>(-1)) == std::wstring::npos) {
            // Round trip through the validating decoder.
            EXPECT_EQ(takeWide(KELTO_Utf8ToUnicodeW(c.expected.c_str())), c.input);
        }
    }
    EXPECT_EQ(KELTO_UnicodeToUtf8(nullptr), nullptr);
}

TEST(OsUtf8, SimpleHelpers) {
    // The result isn't the number of characters: the three-byte and the four-byte form count 2
    // each, so these four characters give 6.
    EXPECT_EQ(get_unicode_strlen("a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"), 1 + 1 + 2 + 2);
    EXPECT_EQ(get_unicode_strlen("\xE4"), 2);  // the count never reads past the terminator
    EXPECT_EQ(get_unicode_strlen(nullptr), 0);
    EXPECT_EQ(get_utf8_strlen(L"a\u00E9\u4E2D\U0001F600"), 1 + 2 + 3 + 4);

    EXPECT_EQ(takeWide(utf8Str_to_unicodeStr("a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80")), L"a\u00E9\u4E2D\U0001F600");
    EXPECT_EQ(takeWide(utf8Str_to_unicodeStr("ab\xE4\xB8")), L"ab");  // cut short: conversion ends
    EXPECT_EQ(takeBytes(unicodeStr_to_utf8Str(L"a\u00E9\u4E2D\U0001F600")), "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
    EXPECT_EQ(utf8Str_to_unicodeStr(nullptr), nullptr);
    EXPECT_EQ(unicodeStr_to_utf8Str(nullptr), nullptr);

    wchar_t c = 0;
    EXPECT_EQ(utf8_to_unicode("\xE4\xB8\xAD", &c), 3);
    EXPECT_EQ(c, 0x4E2D);
    EXPECT_EQ(utf8_to_unicode("\xE4\xB8", &c), 0);
    char out[8];
    // The return value points just behind the last byte written. The comparison below passes the
    // length 3 and so doesn't rely on a terminator.
    EXPECT_EQ(unicode_to_utf8(0x4E2D, out), out + 3);
    EXPECT_EQ(std::string(out, 3), "\xE4\xB8\xAD");
}

TEST(OsUtf8, CheckCutsAtCharacterBoundary) {
    struct Case {
        const char* what;
        std::string bytes;  // exactly the capacity
        int result;
        std::string after;
    };
    // The explicit length 4 keeps zeros inside the literals. On a cut, the zero replaces the first
    // byte of the last character and later bytes stay: "ab" C3 A9 becomes "ab" 00 A9. A buffer
    // that already holds a zero is left as it is.
    const Case cases[] = {
        {"cut three-byte char", std::string("ab\xE4\xB8", 4), 1, std::string("ab\0\xB8", 4)},
        {"terminator inside", std::string("ab\0\xE4", 4), 0, std::string("ab\0\xE4", 4)},
        {"full ascii loses last", "abcd", 1, std::string("abc\0", 4)},
        {"two-byte char at end", std::string("ab\xC3\xA9", 4), 1, std::string("ab\0\xA9", 4)},
        {"zero inside cut sequence", std::string("a\xE4\0x", 4), 0, std::string("a\xE4\0x", 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string buf = c.bytes;
        EXPECT_EQ(KELTO_Utf8Check(buf.data(), buf.size()), c.result);
        EXPECT_EQ(buf, c.after);
    }
    char one[1] = {'x'};
    EXPECT_EQ(KELTO_Utf8Check(nullptr, 4), 1);
    EXPECT_EQ(KELTO_Utf8Check(one, 0), 1);
    EXPECT_EQ(one[0], 'x');
}

// Gives each test a UTF-8 locale through the environment and puts the old state back afterwards.
class LocaleConversion : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("LC_ALL");
        // The value is copied before setenv, which may invalidate the pointer from getenv. hadOld_
        // keeps an unset variable apart from one set to an empty value.
        saved_ = old ? old : "";
        hadOld_ = old != nullptr;
        setenv("LC_ALL", "C.UTF-8", 1);
    }
    void TearDown() override {
        if (hadOld_) {
            setenv("LC_ALL", saved_.c_str(), 1);
        } else {
            unsetenv("LC_ALL");
        }
        // The process locale is global, so it is reset too; restoring the variable alone wouldn't
        // undo an earlier setlocale.
        std::setlocale(LC_CTYPE, "C");
    }
    std::string saved_;
    bool hadOld_ = false;
};

TEST_F(LocaleConversion, RoundTripsInUtf8Locale) {
    EXPECT_EQ(takeBytes(KELTO_UnicodeToLocale(L"a\u4E2D")), "a\xE4\xB8\xAD");
    EXPECT_EQ(takeWide(KELTO_LocaleToUnicodeW("a\xE4\xB8\xAD")), L"a\u4E2D");
    EXPECT_EQ(takeBytes(KELTO_LocaleToUtf8("\xC3\xA9")), "\xC3\xA9");
    EXPECT_EQ(takeBytes(KELTO_Utf8ToLocale("\xC3\xA9")), "\xC3\xA9");
    EXPECT_EQ(takeBytes(KELTO_UnicodeToLocale(L"")), "");
    EXPECT_EQ(KELTO_LocaleToUnicodeW("\xFF"), nullptr);  // invalid in the locale
    EXPECT_EQ(KELTO_UnicodeToLocale(nullptr), nullptr);
    EXPECT_EQ(KELTO_LocaleToUnicodeW(nullptr), nullptr);
    EXPECT_EQ(KELTO_LocaleToUtf8(nullptr), nullptr);
    EXPECT_EQ(KELTO_Utf8ToLocale(nullptr), nullptr);
}

TEST_F(LocaleConversion, AsciiLocaleRefusesWideCharacters) {
    // Replaces the value from SetUp. The null below needs the conversion to follow LC_ALL as it
    // stands at the call, even if an earlier test has converted under UTF-8.
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(KELTO_UnicodeToLocale(L"\u4E2D"), nullptr);
    EXPECT_EQ(takeBytes(KELTO_UnicodeToLocale(L"plain")), "plain");
}

}  // namespace
