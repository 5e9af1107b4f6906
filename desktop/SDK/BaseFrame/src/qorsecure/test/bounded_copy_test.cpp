// Both deliverables come from one source: every case runs against the plain names and the qor:: names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qorsecure/qorsecure.h"
#include "qorsecure/securec.h"

namespace {

// Holds the bounded memory, string and token functions to exact results and exact buffer contents
// through a table of function pointers, which each test receives as its parameter. Since a test
// body calls through that table, a difference between the two sets of names fails the same case
// under another instance name. Results are compared as bare numbers: 0 for success, 22 for a null
// pointer or an unterminated target, 34 for a size that is refused or does not fit, 54 for
// overlap. A refused call may alter its target, so buffers are often refilled between calls.
struct Api {
    const char* name;
    int (*memcpy_s)(void*, size_t, const void*, size_t);
    int (*memset_s)(void*, size_t, int, size_t);
    int (*memmove_s)(void*, size_t, const void*, size_t);
    int (*wmemcpy_s)(wchar_t*, size_t, const wchar_t*, size_t);
    int (*strcpy_s)(char*, size_t, const char*);
    int (*wcscpy_s)(wchar_t*, size_t, const wchar_t*);
    int (*strncpy_s)(char*, size_t, const char*, size_t);
    int (*wcsncpy_s)(wchar_t*, size_t, const wchar_t*, size_t);
    int (*strcat_s)(char*, size_t, const char*);
    int (*strncat_s)(char*, size_t, const char*, size_t);
    int (*wcscat_s)(wchar_t*, size_t, const wchar_t*);
    char* (*strtok_s)(char*, const char*, char**);
    void (*version)(char*, int, unsigned short*);
};

// Entries match the fields by position. memcpy_s and memmove_s share a signature, as do strcpy_s
// and strcat_s, so swapped entries would still compile and only show up as failing cases.
const Api kPlain{"plain",  ::memcpy_s,  ::memset_s,  ::memmove_s, ::wmemcpy_s, ::strcpy_s,
                 ::wcscpy_s, ::strncpy_s, ::wcsncpy_s, ::strcat_s,  ::strncat_s, ::wcscat_s,
                 ::strtok_s, ::getQorVallacVersion};
const Api kQor{"qor",     qor::memcpy_s,  qor::memset_s,  qor::memmove_s, qor::wmemcpy_s, qor::strcpy_s,
               qor::wcscpy_s, qor::strncpy_s, qor::wcsncpy_s, qor::strcat_s,  qor::strncat_s, qor::wcscat_s,
               qor::strtok_s, qor::getQorVallacVersion};

class Bounded : public ::testing::TestWithParam<Api> {};

// 2 to the power of 31, a capacity the narrow functions must refuse. It is passed with buffers of
// a few bytes, so a function that filled or cleared by this capacity would run far past the array.
constexpr size_t kHuge = 0x80000000UL;

TEST_P(Bounded, MemcpyRules) {
    const Api& api = GetParam();
    struct Case {
        const char* what;
        size_t destMax;
        bool nullDest, nullSrc;
        size_t count;
        int result;
        const char* after;  // the 8 destination bytes after the call; nullptr: all zero
    };
    // The rows also fix the order of the checks: a refused capacity leaves the x bytes alone,
    // because there is no usable size to clear by. Once the capacity is accepted, a null source or
    // a count of 9 for 8 places zeroes all 8 bytes, not just the first.
    const Case cases[] = {
        {"capacity 0", 0, false, false, 3, 34, "xxxxxxxx"},
        {"capacity above limit", kHuge, false, false, 3, 34, "xxxxxxxx"},
        {"null dest", 8, true, false, 3, 22, "xxxxxxxx"},
        {"null src clears all", 8, false, true, 3, 22, nullptr},
        {"count above capacity clears all", 8, false, false, 9, 34, nullptr},
        {"count 0 writes nothing", 8, false, false, 0, 0, "xxxxxxxx"},
        {"exact fit", 8, false, false, 8, 0, "abcdefgh"},
        {"short copy", 8, false, false, 3, 0, "abcxxxxx"},
    };
    // Eleven bytes with the terminator, so the count of 9 stays inside the source.
    const char src[] = "abcdefghij";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(api.name) + ": " + c.what);
        char dest[8];
        std::memset(dest, 'x', sizeof dest);
        int r = api.memcpy_s(c.nullDest ? nullptr : dest, c.destMax, c.nullSrc ? nullptr : src, c.count);
        EXPECT_EQ(r, c.result);
        // Compared by length, since a cleared buffer is all zero bytes and a C string comparison
        // would stop at the first. In the null destination row the array was not passed at all and
        // must still hold its x bytes.
        EXPECT_EQ(std::string(dest, 8), c.after ? std::string(c.after, 8) : std::string(8, '\0'));
    }
}

TEST_P(Bounded, MemcpyOverlapBothWaysClearsDestination) {
    const Api& api = GetParam();
    char buf[16];
    std::memcpy(buf, "0123456789abcdef", 16);
    // Bytes 0 to 3 and 1 to 4 share three positions. The clearing covers the capacity of 8, not
    // only the 4 bytes asked for.
    EXPECT_EQ(api.memcpy_s(buf, 8, buf + 1, 4), 54);  // source one byte inside the destination
    EXPECT_EQ(std::string(buf, 8), std::string(8, '\0'));
    std::memcpy(buf, "0123456789abcdef", 16);
    // The other direction: the source starts two bytes before the destination, and bytes 2 and 3
    // belong to both.
    EXPECT_EQ(api.memcpy_s(buf + 2, 8, buf, 4), 54);
    EXPECT_EQ(std::string(buf + 2, 8), std::string(8, '\0'));
    std::memcpy(buf, "0123456789abcdef", 16);
    EXPECT_EQ(api.memcpy_s(buf, 16, buf, 16), 0);  // same buffer: nothing to do
    EXPECT_EQ(std::string(buf, 16), "0123456789abcdef");
    std::memcpy(buf, "0123456789abcdef", 16);
    EXPECT_EQ(api.memcpy_s(buf, 4, buf + 4, 4), 0);  // adjacent, not overlapping
    EXPECT_EQ(std::string(buf, 8), "45674567");
}

TEST_P(Bounded, MemmoveAllowsOverlap) {
    const Api& api = GetParam();
    char buf[] = "0123456789";
    // Moves "01234" one place to the right. A plain forward byte copy would read what it had just
    // written and leave "000000" here.
    EXPECT_EQ(api.memmove_s(buf + 1, 9, buf, 5), 0);
    EXPECT_EQ(std::string(buf, 6), "001234");
    // Source and destination are the same address, yet a count of 5 for 4 places is still refused
    // and clears the capacity.
    EXPECT_EQ(api.memmove_s(buf, 4, buf, 5), 34);
    EXPECT_EQ(std::string(buf, 4), std::string(4, '\0'));
}

TEST_P(Bounded, MemsetFillsUpToCapacity) {
    const Api& api = GetParam();
    char dest[6] = "#####";
    // Unlike the copies, an oversized count still fills the whole capacity with the fill byte and
    // reports 34 as well. The fifth character is a guard that must stay '#'.
    EXPECT_EQ(api.memset_s(dest, 4, 'x', 10), 34);
    EXPECT_EQ(std::string(dest, 5), "xxxx#");
    EXPECT_EQ(api.memset_s(dest, 4, 'y', 2), 0);
    EXPECT_EQ(std::string(dest, 5), "yyxx#");
    EXPECT_EQ(api.memset_s(nullptr, 4, 'y', 2), 22);
    // A capacity of 0 is refused even when nothing is to be written.
    EXPECT_EQ(api.memset_s(dest, 0, 'z', 0), 34);
    EXPECT_EQ(api.memset_s(dest, kHuge, 'z', 1), 34);
    EXPECT_EQ(std::string(dest, 5), "yyxx#");
}

TEST_P(Bounded, StrcpyRules) {
    const Api& api = GetParam();
    struct Case {
        const char* what;
        size_t destMax;
        const char* src;
        int result;
        const char* after;
    };
    // The terminator counts: "abc" needs four places, so 4 succeeds and 3 fails. An unusable
    // capacity leaves the z text, while a null source empties the target.
    const Case cases[] = {
        {"exact fit", 4, "abc", 0, "abc"},
        {"one short", 3, "abc", 34, ""},
        {"empty", 1, "", 0, ""},
        {"capacity 0 untouched", 0, "abc", 34, "zzzzzzz"},
        {"capacity above limit untouched", kHuge, "abc", 34, "zzzzzzz"},
        {"null source clears first", 8, nullptr, 22, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(api.name) + ": " + c.what);
        char dest[8] = "zzzzzzz";
        EXPECT_EQ(api.strcpy_s(dest, c.destMax, c.src), c.result);
        EXPECT_STREQ(dest, c.after);
    }
    EXPECT_EQ(api.strcpy_s(nullptr, 4, "a"), 22);
}

TEST_P(Bounded, StrcpyKeepsTailOnTruncation) {
    const Api& api = GetParam();
    char dest[8] = "zzzzzzz";
    // The characters a, b and c go in before the missing room for the terminator is found; then
    // only position 0 is reset. The result is an empty string, not a zeroed buffer.
    EXPECT_EQ(api.strcpy_s(dest, 3, "abcdef"), 34);
    EXPECT_EQ(dest[0], '\0');
    EXPECT_EQ(std::string(dest + 1, 2), "bc");  // written behind the first position stays
}

TEST_P(Bounded, StrcpyOverlap) {
    const Api& api = GetParam();
    char buf[16] = "abcdefgh";
    EXPECT_EQ(api.strcpy_s(buf, 16, buf + 2), 54);  // write position reaches the source
    EXPECT_EQ(buf[0], '\0');
    std::strcpy(buf, "abcdefgh");
    EXPECT_EQ(api.strcpy_s(buf + 3, 13, buf), 54);  // read position reaches the destination
    EXPECT_EQ(buf[3], '\0');
    std::strcpy(buf, "abc");
    // Copying a string onto itself is no overlap error and leaves the text as it was.
    EXPECT_EQ(api.strcpy_s(buf, 16, buf), 0);
    EXPECT_STREQ(buf, "abc");
}

TEST_P(Bounded, StrncpyRules) {
    const Api& api = GetParam();
    struct Case {
        const char* what;
        size_t destMax;
        const char* src;
        size_t count;
        int result;
        const char* after;
    };
    // What counts is the shorter of count and source length, plus one for the terminator: count 2
    // of "abcdef" fits 3 places, and an empty source fits 1 even with count 5. An excessive count
    // empties the target, but an excessive capacity leaves it untouched.
    const Case cases[] = {
        {"count equals length", 4, "abc", 3, 0, "abc"},
        {"no room for terminator", 3, "abc", 3, 34, ""},
        {"count shortens", 3, "abcdef", 2, 0, "ab"},
        {"count 0 gives empty", 8, "abc", 0, 0, ""},
        {"empty into capacity 1", 1, "", 5, 0, ""},
        {"one letter into capacity 1", 1, "a", 5, 34, ""},
        {"count above limit", 8, "abc", kHuge, 34, ""},
        {"capacity above limit untouched", kHuge, "abc", 1, 34, "zzzzzzz"},
        {"null source", 8, nullptr, 1, 22, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(api.name) + ": " + c.what);
        char dest[8] = "zzzzzzz";
        EXPECT_EQ(api.strncpy_s(dest, c.destMax, c.src, c.count), c.result);
        EXPECT_STREQ(dest, c.after);
    }
}

TEST_P(Bounded, StrncpyOntoItselfShortens) {
    const Api& api = GetParam();
    char buf[8] = "abcdef";
    // Not a no-op as with strcpy_s: the terminator still has to be written at index 3.
    EXPECT_EQ(api.strncpy_s(buf, 8, buf, 3), 0);
    EXPECT_STREQ(buf, "abc");
    std::strcpy(buf, "abcdef");
    EXPECT_EQ(api.strncpy_s(buf, 8, buf + 1, 3), 54);
    EXPECT_EQ(buf[0], '\0');
}

TEST_P(Bounded, WideCopies) {
    const Api& api = GetParam();
    wchar_t dest[4] = L"zzz";
    // Wide capacities count characters, and their limit is lower: half of kHuge is already
    // refused, with the target untouched.
    EXPECT_EQ(api.wcscpy_s(dest, 0x40000000UL, L"a"), 34);
    EXPECT_EQ(std::wstring(dest), L"zzz");
    // Three characters and a terminator fill the four places, which relies on a 32-bit wchar_t;
    // with 16 bits the last character would take two units.
    EXPECT_EQ(api.wcscpy_s(dest, 4, L"\u00e9\u4e2d\U0001F600"), 0);
    EXPECT_EQ(std::wstring(dest), L"\u00e9\u4e2d\U0001F600");
    EXPECT_EQ(api.wcscpy_s(dest, 3, L"abc"), 34);
    EXPECT_EQ(dest[0], L'\0');
    EXPECT_EQ(api.wcsncpy_s(dest, 4, L"abcdef", 2), 0);
    EXPECT_EQ(std::wstring(dest), L"ab");
    wchar_t w[4] = {1, 2, 3, 4};
    EXPECT_EQ(api.wmemcpy_s(w, 4, L"xyzw", 4), 0);
    EXPECT_EQ(w[3], L'w');
    EXPECT_EQ(api.wmemcpy_s(w, 3, L"xyzw", 4), 34);
    EXPECT_EQ(w[0], 0);
}

TEST_P(Bounded, Appends) {
    const Api& api = GetParam();
    char dest[8] = "ab";
    EXPECT_EQ(api.strcat_s(dest, 8, "cde"), 0);
    EXPECT_STREQ(dest, "abcde");
    EXPECT_EQ(api.strcat_s(dest, 8, "fgh"), 34);  // 8 characters need 9 places
    EXPECT_STREQ(dest, "");
    std::strcpy(dest, "ab");
    // Only three of the eight source characters are wanted, so 2 + 3 + 1 places suffice; the full
    // text would not fit.
    EXPECT_EQ(api.strncat_s(dest, 8, "cdefghij", 3), 0);
    EXPECT_STREQ(dest, "abcde");
    // Appending a string to itself would overwrite the terminator that ends the source, so it is
    // reported as overlap.
    EXPECT_EQ(api.strcat_s(dest, 8, dest), 54);
    EXPECT_STREQ(dest, "");
    char unterminated[4] = {'a', 'b', 'c', 'd'};
    // No terminator within the capacity means there is no end to append to; this gives 22, not the
    // 34 of a full buffer.
    EXPECT_EQ(api.strcat_s(unterminated, 4, "x"), 22);
    EXPECT_EQ(unterminated[0], '\0');
    wchar_t w[8] = L"ab";
    EXPECT_EQ(api.wcscat_s(w, 8, L"cd"), 0);
    EXPECT_EQ(std::wstring(w), L"abcd");
}

TEST_P(Bounded, Tokens) {
    const Api& api = GetParam();
    char text[] = ",,a,bc;;d,";
    char* ctx = nullptr;
    std::vector<std::string> tokens;
    // The first call passes the text and the later ones pass null, so that the scan resumes from
    // ctx. Leading, doubled and trailing delimiters yield no empty tokens.
    for (char* t = api.strtok_s(text, ",;", &ctx); t != nullptr; t = api.strtok_s(nullptr, ",;", &ctx)) {
        tokens.emplace_back(t);
    }
    EXPECT_EQ(tokens, (std::vector<std::string>{"a", "bc", "d"}));
    EXPECT_EQ(api.strtok_s(text, nullptr, &ctx), nullptr);
    EXPECT_EQ(api.strtok_s(text, ",", nullptr), nullptr);
    ctx = nullptr;
    // With neither a text nor a saved position there is nothing to resume.
    EXPECT_EQ(api.strtok_s(nullptr, ",", &ctx), nullptr);
}

TEST_P(Bounded, Version) {
    const Api& api = GetParam();
    unsigned short v = 0;
    // Either output can be left out by passing null.
    api.version(nullptr, 0, &v);
    EXPECT_EQ(v, 0x0102);
    char banner[32] = "";
    api.version(banner, sizeof banner, nullptr);
    EXPECT_NE(std::string(banner).find("1.2"), std::string::npos);
    char tiny[3] = "zz";
    api.version(tiny, sizeof tiny, nullptr);  // too small: strcpy_s rules clear it
    EXPECT_EQ(tiny[0], '\0');
}

// The name field becomes the suffix of the test name, so it must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Libraries, Bounded, ::testing::Values(kPlain, kQor),
                         [](const ::testing::TestParamInfo<Api>& info) { return std::string(info.param.name); });

}  // namespace
