// Memory, error and string helpers of the OS adapter.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "kelto_os_adapter.h"

namespace {

TEST(OsMem, AllocateFillAndFree) {
    auto* p = static_cast<unsigned char*>(ZORP_MemMallocS(64, 0xA5, __LINE__, __FILE__));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(p[i], 0xA5) << i;
    }
    void* q = p;
    ZORP_MemFreeSetNullD(&q, __LINE__, __FILE__);
    EXPECT_EQ(q, nullptr);
    ZORP_MemFreeSetNullD(nullptr, __LINE__, __FILE__);
    ZORP_MemFreeD(nullptr, __LINE__, __FILE__);
    EXPECT_EQ(ZORP_MemAlignD(), nullptr);
    EXPECT_EQ(ZORP_MemCmp("abc", "abd", 2), 0);
    EXPECT_LT(ZORP_MemCmp("abc", "abd", 3), 0);
}

TEST(OsErr, LastErrorAndTexts) {
    ZORP_SetLastErr(EAGAIN);
    EXPECT_EQ(ZORP_GetLastErr(), EAGAIN);
    EXPECT_EQ(ZORP_GetLastSocketErr(), EAGAIN);
    EXPECT_STREQ(ZORP_StrError(ENOENT), std::strerror(ENOENT));
    char buf[128];
    EXPECT_EQ(ZORP_StrError_S(buf, sizeof buf, ENOENT), 0);
    EXPECT_STREQ(buf, std::strerror(ENOENT));
    char tiny[4];
    EXPECT_EQ(ZORP_StrError_S(tiny, sizeof tiny, ENOENT), ERANGE);
    EXPECT_EQ(ZORP_StrError_S(nullptr, 10, ENOENT), EINVAL);
}

TEST(OsStr, ThinHelpers) {
    EXPECT_EQ(ZORP_StrLen(nullptr), 0u);
    EXPECT_EQ(ZORP_StrLen("abc"), 3u);
    EXPECT_EQ(ZORP_StriCmp("HeLLo", "hello"), 0);
    EXPECT_EQ(ZORP_StriNCmp("HeLLo", "helium", 3), 0);
    EXPECT_NE(ZORP_StrCmp("a", "b"), 0);
    const char* text = "a/b/c";
    EXPECT_EQ(ZORP_StrrChr(text, '/'), text + 3);
    EXPECT_EQ(ZORP_StrChr(text, '/'), text + 1);
    EXPECT_EQ(ZORP_StrStr(text, "b/"), text + 2);
    char* dup = ZORP_StrDup("copy");
    EXPECT_STREQ(dup, "copy");
    ZORP_MemFreeD(dup, __LINE__, __FILE__);
    EXPECT_EQ(ZORP_StrToInt("-42x"), -42);
    EXPECT_FLOAT_EQ(ZORP_StrToFloat("2.5"), 2.5f);
    EXPECT_EQ(ZORP_CharToUpper('q'), 'Q');
    EXPECT_EQ(ZORP_CharToLower('Q'), 'q');
    char mixed[] = "MiXeD 1";
    EXPECT_STREQ(ZORP_StrToUper(mixed), "MIXED 1");
    EXPECT_STREQ(ZORP_StrToLower(mixed), "mixed 1");
    EXPECT_EQ(ZORP_StrToUper(nullptr), nullptr);
    char empty[] = "";
    EXPECT_EQ(ZORP_StrToLower(empty), empty);
}

TEST(OsStr, StrToInt32Table) {
    struct Case {
        const char* text;
        int result;
        int32_t value;
    };
    const Case cases[] = {
        {"", 1, 0},
        {"0x10", 0, 16},
        {"010", 0, 8},
        {"-2147483648", 0, INT32_MIN},
        {"2147483647", 0, INT32_MAX},
        {"2147483648", 1, 0},
        {"-2147483649", 1, 0},
        {"abc", 1, 0},
        {" 12 ", 0, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int32_t out = 77;
        errno = 5;
        EXPECT_EQ(ZORP_StrToInt32(c.text, &out), c.result);
        if (c.result == 0) {
            EXPECT_EQ(out, c.value);
        } else {
            EXPECT_EQ(errno, 0);
        }
    }
    EXPECT_EQ(ZORP_StrToInt32(nullptr, nullptr), 1);
}

TEST(OsStr, ConcatStopsAtNullOrEmpty) {
    char* s = ZORP_StrConcat("ab", "cd", "e", static_cast<const char*>(nullptr));
    EXPECT_STREQ(s, "abcde");
    ZORP_MemFreeD(s, __LINE__, __FILE__);
    s = ZORP_StrConcat("ab", "", "cd", static_cast<const char*>(nullptr));
    EXPECT_STREQ(s, "ab");
    ZORP_MemFreeD(s, __LINE__, __FILE__);
    s = ZORP_StrConcat("", "cd", static_cast<const char*>(nullptr));
    EXPECT_STREQ(s, "");
    ZORP_MemFreeD(s, __LINE__, __FILE__);
}

TEST(OsStr, StrTokWrapsBoundedTokeniser) {
    char text[] = "a,b;;c";
    char* ctx = nullptr;
    std::string seen;
    for (char* t = ZORP_StrTok_S(text, ",;", &ctx); t != nullptr; t = ZORP_StrTok_S(nullptr, ",;", &ctx)) {
        seen += t;
        seen += '|';
    }
    EXPECT_EQ(seen, "a|b|c|");
}

TEST(OsStr, CaseConversionBounded) {
    struct Case {
        const char* what;
        bool upper;
        size_t bufferSize;
        const char* source;
        size_t sourceLength;
        int result;
        const char* out;  // expected buffer text (nullptr: untouched "zz")
    };
    const Case cases[] = {
        {"upper fits", true, 4, "abc", 3, 0, "ABC"},
        {"upper too small", true, 3, "abc", 3, 34, ""},
        {"length caps source", true, 3, "abcdef", 2, 0, "AB"},
        {"terminator caps length", false, 8, "XY", 10, 0, "xy"},
        {"buffer size 0", true, 0, "abc", 3, 22, nullptr},
        {"source length 0", true, 4, "abc", 0, 22, nullptr},
        {"null source", false, 4, nullptr, 3, 22, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char buf[8] = "zz";
        auto fn = c.upper ? kelto_strToUpper_s : kelto_strToLower_s;
        EXPECT_EQ(fn(buf, c.bufferSize, c.source, c.sourceLength), c.result);
        EXPECT_STREQ(buf, c.out ? c.out : "zz");
    }
    EXPECT_EQ(kelto_strToLower_s(nullptr, 4, "a", 1), 22);
}

TEST(OsStr, BoundedWrappersForward) {
    char buf[4];
    EXPECT_EQ(kelto_strcpy_s(buf, sizeof buf, "abcd"), 34);
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(kelto_strcpy_s(buf, sizeof buf, "abc"), 0);
    EXPECT_EQ(kelto_memcpy_s(buf, sizeof buf, nullptr, 1), 22);
    wchar_t w[4];
    EXPECT_EQ(kelto_wcscpy_s(w, 4, L"xyz"), 0);
    EXPECT_EQ(kelto_wcscat_s(w, 4, L"q"), 34);
    unsigned short version = 0;
    kelto_getQorVallacVersion(nullptr, 0, &version);
    EXPECT_EQ(version, 0x0102);
}

}  // namespace
