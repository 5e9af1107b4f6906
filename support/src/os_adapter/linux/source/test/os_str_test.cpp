// Memory, error and string helpers of the OS adapter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "kelto_os_adapter.h"

namespace {

TEST(OsMem, AllocateFillAndFree) {
    auto* p = static_cast<unsigned char*>(ZORP_MemMallocS(64, 0xA5, __LINE__, __FILE__));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(p[i], 0xA5) << i;
    }
    // The freeing call takes the address of a void pointer, hence the copy. Only q is set to null;
    // p still holds the old address and must not be used after this.
    void* q = p;
    ZORP_MemFreeSetNullD(&q, __LINE__, __FILE__);
    EXPECT_EQ(q, nullptr);
    // Both ways of freeing accept null, so callers need no check of their own.
    ZORP_MemFreeSetNullD(nullptr, __LINE__, __FILE__);
    ZORP_MemFreeD(nullptr, __LINE__, __FILE__);
    EXPECT_EQ(ZORP_MemAlignD(), nullptr);
    // The third argument limits the comparison: the first two bytes are equal, and the third one
    // decides.
    EXPECT_EQ(ZORP_MemCmp("abc", "abd", 2), 0);
    EXPECT_LT(ZORP_MemCmp("abc", "abd", 3), 0);
}

TEST(OsErr, LastErrorAndTexts) {
    // The value set here comes back from both getters, so general and socket errors are read from
    // the same place.
    ZORP_SetLastErr(EAGAIN);
    EXPECT_EQ(ZORP_GetLastErr(), EAGAIN);
    EXPECT_EQ(ZORP_GetLastSocketErr(), EAGAIN);
    EXPECT_STREQ(ZORP_StrError(ENOENT), std::strerror(ENOENT));
    char buf[128];
    // The result is the error number itself, 0 for success, and not -1 with the reason kept
    // elsewhere.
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
    // Only the first three letters are compared, and "hel" matches whatever follows.
    EXPECT_EQ(ZORP_StriNCmp("HeLLo", "helium", 3), 0);
    EXPECT_NE(ZORP_StrCmp("a", "b"), 0);
    const char* text = "a/b/c";
    EXPECT_EQ(ZORP_StrrChr(text, '/'), text + 3);
    EXPECT_EQ(ZORP_StrChr(text, '/'), text + 1);
    EXPECT_EQ(ZORP_StrStr(text, "b/"), text + 2);
    // The copy belongs to the caller, who gives it back through ZORP_MemFreeD.
    char* dup = ZORP_StrDup("copy");
    EXPECT_STREQ(dup, "copy");
    ZORP_MemFreeD(dup, __LINE__, __FILE__);
    // Reading stops at the first character that is not a digit and keeps what came before it.
    EXPECT_EQ(ZORP_StrToInt("-42x"), -42);
    EXPECT_FLOAT_EQ(ZORP_StrToFloat("2.5"), 2.5f);
    EXPECT_EQ(ZORP_CharToUpper('q'), 'Q');
    EXPECT_EQ(ZORP_CharToLower('Q'), 'q');
    // The conversion works in place and returns its argument, so this has to be a writable array.
    // The second call starts from the upper case text the first one left.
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
    // The base follows the prefix: 0x means 16 and a leading 0 means 8, so "010" is 8 and not 10.
    // The values one past either end of the range fail and are not clamped. The value column is
    // ignored where the result is 1.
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
        // A nonzero start value makes the later check meaningful: on failure the call has to reset
        // errno to 0 itself.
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
    // The list of arguments is variable and ends at a null pointer. The cast gives it pointer
    // size; a plain 0 would be passed as an int.
    char* s = ZORP_StrConcat("ab", "cd", "e", static_cast<const char*>(nullptr));
    EXPECT_STREQ(s, "abcde");
    ZORP_MemFreeD(s, __LINE__, __FILE__);
    // An empty piece ends the list just as null does, so "cd" is dropped.
    s = ZORP_StrConcat("ab", "", "cd", static_cast<const char*>(nullptr));
    EXPECT_STREQ(s, "ab");
    ZORP_MemFreeD(s, __LINE__, __FILE__);
    // Even with nothing to join the result is an allocated empty string and not null, and it has
    // to be freed like the others.
    s = ZORP_StrConcat("", "cd", static_cast<const char*>(nullptr));
    EXPECT_STREQ(s, "");
    ZORP_MemFreeD(s, __LINE__, __FILE__);
}

TEST(OsStr, StrTokWrapsBoundedTokeniser) {
    // The tokeniser writes terminators into the text, so it needs an array and not a literal.
    char text[] = "a,b;;c";
    char* ctx = nullptr;
    std::string seen;
    // The first call passes the text and later ones null, with the position kept in ctx. The two
    // separators in a row count as one, so no empty token appears between b and c.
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
    // "abc" needs four bytes with its terminator, so a buffer of 3 fails with 34 and is emptied,
    // while a length of 2 makes "abcdef" fit in the same 3 bytes. Calls refused with 22 leave the
    // buffer as it was. A length beyond the end of the source stops at its terminator.
    const Case cases[] = {
        {"upper fits", true, 4, "abc", 3, 0, "ABC"},           {"upper too small", true, 3, "abc", 3, 34, ""},
        {"length caps source", true, 3, "abcdef", 2, 0, "AB"}, {"terminator caps length", false, 8, "XY", 10, 0, "xy"},
        {"buffer size 0", true, 0, "abc", 3, 22, nullptr},     {"source length 0", true, 4, "abc", 0, 22, nullptr},
        {"null source", false, 4, nullptr, 3, 22, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The start text tells a buffer that was emptied from one that was never written.
        char buf[8] = "zz";
        auto fn = c.upper ? kelto_strToUpper_s : kelto_strToLower_s;
        EXPECT_EQ(fn(buf, c.bufferSize, c.source, c.sourceLength), c.result);
        EXPECT_STREQ(buf, c.out ? c.out : "zz");
    }
    EXPECT_EQ(kelto_strToLower_s(nullptr, 4, "a", 1), 22);
}

TEST(OsStr, BoundedWrappersForward) {
    char buf[4];
    // "abcd" needs five bytes. The failed copy leaves an empty string behind, not a cut one.
    EXPECT_EQ(kelto_strcpy_s(buf, sizeof buf, "abcd"), 34);
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(kelto_strcpy_s(buf, sizeof buf, "abc"), 0);
    EXPECT_EQ(kelto_memcpy_s(buf, sizeof buf, nullptr, 1), 22);
    wchar_t w[4];
    // The size counts wide characters and not bytes. "xyz" and its terminator fill all four, so
    // appending one more must fail.
    EXPECT_EQ(kelto_wcscpy_s(w, 4, L"xyz"), 0);
    EXPECT_EQ(kelto_wcscat_s(w, 4, L"q"), 34);
    unsigned short version = 0;
    kelto_getQorVallacVersion(nullptr, 0, &version);
    EXPECT_EQ(version, 0x0102);
}

}  // namespace

namespace {

TEST(OsStr, NumbersToText) {
    char buf[16];
    EXPECT_STREQ(ZORP_IntToStr(INT32_MIN, buf), "-2147483648");
    EXPECT_STREQ(ZORP_IntToStr(42, buf), "42");
    EXPECT_STREQ(ZORP_FloatToStr(buf, 1.5f), "1.500000");
    EXPECT_STREQ(ZORP_FloatToStr(buf, 123456.0f), "");  // "123456.000000" does not fit 11 bytes
    // The ten characters and the terminator make exactly the 11 bytes allowed; one digit more and
    // the result would be empty, as above.
    EXPECT_STREQ(ZORP_FloatToStr(buf, -12.25f), "-12.250000");

    struct Case {
        size_t size;
        uint32_t value;
        int base;
        int result;
        const char* text;
    };
    // The result is the number of characters without the terminator, or -1 if they don't fit.
    // 4294967295 has ten digits, so 11 bytes are enough and 10 are not. In base 3 the number 7
    // would read "21"; the expected "7" shows that this base is not applied.
    const Case cases[] = {
        {16, 255, 16, 2, "ff"},
        {16, 8, 8, 2, "10"},
        {16, 12345, 10, 5, "12345"},
        {16, 7, 3, 1, "7"},
        {3, 12345, 10, -1, nullptr},
        {0, 1, 10, -1, nullptr},
        {64, 0xFFFFFFFFu, 10, 10, "4294967295"},
        {11, 0xFFFFFFFFu, 10, 10, "4294967295"},
        {10, 0xFFFFFFFFu, 10, -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " " + std::to_string(c.value) + " base " + std::to_string(c.base));
        char out[64] = "untouched";
        EXPECT_EQ(ZORP_Ultostr(out, c.size, c.value, c.base), c.result);
        if (c.text != nullptr) {
            EXPECT_STREQ(out, c.text);
        }
    }
}

TEST(OsStr, FormattedWrappersForward) {
    char buf[32];
    EXPECT_EQ(kelto_sprintf_s(buf, sizeof buf, "%d-%s", 7, "x"), 3);
    EXPECT_STREQ(buf, "7-x");
    EXPECT_EQ(kelto_sprintf_s_forLLT(buf, sizeof buf, "%05d", 42), 5);
    EXPECT_STREQ(buf, "00042");
    // Being cut at the count of 3 gives -1 but keeps the first three characters. Running out of
    // buffer in the sprintf call further down also gives -1, yet leaves an empty string.
    EXPECT_EQ(kelto_snprintf_s(buf, sizeof buf, 3, "%s", "abcdef"), -1);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(kelto_snprintf_s_forLLT(buf, sizeof buf, 10, "%x", 255u), 2);
    EXPECT_EQ(kelto_sprintf_s(buf, 4, "%s", "too long"), -1);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(kelto_sprintf_s(buf, sizeof buf, "%n", nullptr), -1);  // refused by the bounded formatter
    wchar_t wbuf[16];
    EXPECT_EQ(kelto_swprintf_s(wbuf, 16, L"%d", 12), 2);
    EXPECT_STREQ(wbuf, L"12");
    EXPECT_EQ(kelto_swprintf_s_forLLT(wbuf, 16, L"%ls", L"w"), 1);

    int a = 0, b = 0;
    char word[8];
    EXPECT_EQ(kelto_sscanf_s("12 34", "%d %d", &a, &b), 2);
    EXPECT_EQ(a + b, 46);
    // In the bounded scanners %s takes a second argument, the size of the buffer. It is read as an
    // unsigned int, so the size_t has to be narrowed by hand.
    EXPECT_EQ(kelto_sscanf_s_forLLT("abc", "%s", word, static_cast<unsigned>(sizeof word)), 1);
    EXPECT_STREQ(word, "abc");
    EXPECT_EQ(kelto_swscanf_s(L"5", L"%d", &a), 1);
    EXPECT_EQ(a, 5);
    EXPECT_EQ(kelto_swscanf_s_forLLT(L"6", L"%d", &a), 1);
    EXPECT_EQ(a, 6);

    FILE* f = tmpfile();
    ASSERT_NE(f, nullptr);
    std::fputs("99 100", f);
    std::rewind(f);
    // Both calls read from one stream, so the second goes on where the first stopped and finds
    // 100.
    EXPECT_EQ(kelto_fscanf_s(f, "%d", &a), 1);
    EXPECT_EQ(kelto_fscanf_s_forLLT(f, "%d", &b), 1);
    EXPECT_EQ(a, 99);
    EXPECT_EQ(b, 100);
    std::fclose(f);
}

ZORP_OPERATE_REC_S makeRecord(uint32_t op, uint32_t time, uint32_t tid, const char* name, uint32_t p1, uint32_t p2) {
    ZORP_OPERATE_REC_S r{};
    r.operation = op;
    r.time = time;
    r.threadId = tid;
    // The record starts zeroed and the copy leaves its last byte alone, so a name that is too long
    // is cut but still terminated.
    std::strncpy(r.threadName, name, sizeof r.threadName - 1);
    r.param1 = p1;
    r.param2 = p2;
    return r;
}

// The dump starts with these two lines even when there are no records; the count of lines in the
// wrap test includes them.
const char kHistoryHeader[] =
    "Orvix Operate History: \n            Time     Operate     Param1     Param2   Tid TName\n";

TEST(OsHistory, DumpNewestFirstSkippingFreeSlots) {
    // The history is shared by the whole process, so each of these tests begins by emptying it.
    EXPECT_EQ(ZORP_InitOperateHistory(), 0);
    char text[1024];
    ZORP_DumpOperateHistory(text, sizeof text);
    EXPECT_STREQ(text, kHistoryHeader);

    // Time is counted in hundredths of a second: 360000 is one hour, 6000 a minute and 100 a
    // second. The sum reads 1:02:03 with 4 hundredths left, printed as 040 milliseconds.
    ZORP_OPERATE_REC_S a = makeRecord(1, 360000 + 6000 * 2 + 100 * 3 + 4, 17, "main", 0x1234, 0xABCDEF01);
    // Operation 0 marks a free slot, so this record is left out of the dump although it was added.
    ZORP_OPERATE_REC_S none = makeRecord(0, 0, 0, "", 0, 0);
    // Operation 9 has no name and is shown as undefined. Its 99 hundredths are printed as 990
    // milliseconds.
    ZORP_OPERATE_REC_S b = makeRecord(9, 99, 5, "worker", 0, 1);
    ZORP_AddOperateRec(&a);
    ZORP_AddOperateRec(&none);
    ZORP_AddOperateRec(&b);
    ZORP_DumpOperateHistory(text, sizeof text);
    EXPECT_EQ(std::string(text), std::string(kHistoryHeader) +
                                     "  0000:00:00(990)  undefined 0x00000000 0x00000001     5 worker\n"
                                     "  0001:02:03(040)   CreateTm 0x00001234 0xabcdef01    17 main\n");
}

TEST(OsHistory, RingWrapsAfterFiveHundredTwelve) {
    ZORP_InitOperateHistory();
    // The ring holds 512 records, so 600 additions overwrite the first 88, numbers 0 to 87. Each
    // number is stored in param1 and can be searched in hex: 599 is 0x257, 88 is 0x58 and 87 is
    // 0x57.
    for (uint32_t i = 0; i < 600; ++i) {
        ZORP_OPERATE_REC_S r = makeRecord(2, i, i, "t", i, 0);
        ZORP_AddOperateRec(&r);
    }
    // 80 bytes are more than a line of this dump needs, and the 200 cover the header, so the dump
    // is not cut short.
    std::vector<char> text(512 * 80 + 200);
    ZORP_DumpOperateHistory(text.data(), text.size());
    std::string dump(text.data());
    size_t lines = std::count(dump.begin(), dump.end(), '\n');
    EXPECT_EQ(lines, 2u + 512u);
    // Newest first: record 599, and the oldest kept is 88.
    EXPECT_NE(dump.find("DeleteTm 0x00000257"), std::string::npos);
    EXPECT_LT(dump.find("0x00000257"), dump.find("0x00000256"));
    EXPECT_NE(dump.find("0x00000058"), std::string::npos);
    EXPECT_EQ(dump.find("0x00000057 "), std::string::npos);
}

TEST(OsHistory, DumpStopsAtTheBufferSize) {
    ZORP_InitOperateHistory();
    for (uint32_t i = 0; i < 10; ++i) {
        ZORP_OPERATE_REC_S r = makeRecord(1, i, i, "t", i, i);
        ZORP_AddOperateRec(&r);
    }
    std::vector<char> all(4096);
    ZORP_DumpOperateHistory(all.data(), all.size());
    const std::string full(all.data());
    // The small sizes cut the text inside the header, the middle ones inside a record line, and
    // 1000 is larger than the whole dump. Size 1 leaves room for the terminator alone.
    for (size_t size : {1u, 10u, 100u, 150u, 200u, 1000u}) {
        SCOPED_TRACE(size);
        // The eight extra bytes are guards; the first of them must still be 'Z' after the dump.
        std::vector<char> text(size + 8, 'Z');
        ZORP_DumpOperateHistory(text.data(), size);
        // One byte of the size goes to the terminator, so at most size - 1 characters of the full
        // text appear.
        EXPECT_EQ(std::string(text.data()), full.substr(0, std::min(full.size(), size - 1)));
        EXPECT_EQ(text[size], 'Z');  // nothing written past the size
    }
    ZORP_DumpOperateHistory(nullptr, 10);  // ignored
}

}  // namespace
