// The bounded scanner: values and results per input and format, the capacity rules of %c, %s and %[, and
// the file and standard-input readers. Every case runs against the plain names and the qor:: names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdarg>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "ctype_locale.h"
#include "qorsecure/qorsecure.h"
#include "qorsecure/securec.h"
#include "testkit/tempdir.h"

namespace {

using qorsecure_test::CtypeLocale;

// Feeds fixed inputs to the bounded scanners and checks three things: the number of fields stored,
// the stored values, and what remains unread in a stream. Tests call through the function table
// they get as parameter; the va_list forms sit in a second table and are reached through small
// variadic wrappers. A result of -1 stands for input that ended before a first field, for a null
// argument and for a failed %% match, while other mismatches return the count so far. Targets are
// preset with marker values, so that a field left alone can be told from one that was emptied.
// Tests that change the locale or standard input do so through scoped objects.
struct Api {
    const char* name;
    int (*sscanf_s)(const char*, const char*, ...);
    int (*swscanf_s)(const wchar_t*, const wchar_t*, ...);
    int (*fscanf_s)(FILE*, const char*, ...);
    int (*fwscanf_s)(FILE*, const wchar_t*, ...);
    int (*scanf_s)(const char*, ...);
    int (*wscanf_s)(const wchar_t*, ...);
    char* (*gets_s)(char*, size_t);
};

const Api kPlain{"plain", ::sscanf_s, ::swscanf_s, ::fscanf_s, ::fwscanf_s, ::scanf_s, ::wscanf_s, ::gets_s};
const Api kQor{"qor",          qor::sscanf_s, qor::swscanf_s, qor::fscanf_s, qor::fwscanf_s,
               qor::scanf_s, qor::wscanf_s, qor::gets_s};

// Kept apart from Api because a va_list can only be made inside a variadic function; the listScan
// helpers below do that.
struct ListApi {
    int (*vsscanf_s)(const char*, const char*, va_list);
    int (*vswscanf_s)(const wchar_t*, const wchar_t*, va_list);
    int (*vfscanf_s)(FILE*, const char*, va_list);
    int (*vfwscanf_s)(FILE*, const wchar_t*, va_list);
};

// The name is the key: the text in kQor must stay "qor", since another spelling would select the
// plain table without failing. The tables are static, so the returned reference stays valid.
const ListApi& listApi(const Api& api) {
    static const ListApi plain{::vsscanf_s, ::vswscanf_s, ::vfscanf_s, ::vfwscanf_s};
    static const ListApi qor{qor::vsscanf_s, qor::vswscanf_s, qor::vfscanf_s, qor::vfwscanf_s};
    return std::string(api.name) == "qor" ? qor : plain;
}

int listScan(const ListApi& l, const char* input, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    // The callee consumes ap, which leaves its value indeterminate, so the list serves one call
    // and is then only ended.
    const int r = l.vsscanf_s(input, format, ap);
    va_end(ap);
    return r;
}

int listScanW(const ListApi& l, const wchar_t* input, const wchar_t* format, ...) {
    va_list ap;
    va_start(ap, format);
    const int r = l.vswscanf_s(input, format, ap);
    va_end(ap);
    return r;
}

int listScanFile(const ListApi& l, FILE* f, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const int r = l.vfscanf_s(f, format, ap);
    va_end(ap);
    return r;
}

int listScanFileW(const ListApi& l, FILE* f, const wchar_t* format, ...) {
    va_list ap;
    va_start(ap, format);
    const int r = l.vfwscanf_s(f, format, ap);
    va_end(ap);
    return r;
}

class Scanned : public ::testing::TestWithParam<Api> {};

TEST_P(Scanned, IntegersAndResults) {
    const Api& api = GetParam();
    SCOPED_TRACE(api.name);
    int a = -99;
    int b = -99;
    // Input that runs out before the first field, even after white space, gives -1; input that is
    // there but does not match gives 0. Neither may store anything, which the -99 shows.
    EXPECT_EQ(api.sscanf_s("", "%d", &a), -1);
    EXPECT_EQ(api.sscanf_s(nullptr, "%d", &a), -1);
    EXPECT_EQ(api.sscanf_s("1", nullptr), -1);
    EXPECT_EQ(api.sscanf_s("abc", "%d", &a), 0);
    EXPECT_EQ(api.sscanf_s("   ", "%d", &a), -1);
    EXPECT_EQ(a, -99);

    struct Row {
        const char* input;
        const char* format;
        int result;
        unsigned value;
    };
    // Each field ends at the first character that does not belong to it: "0x1F" read as %o stops
    // at the x and gives 0, and "789" stops at the 8 and gives 7. "-5" as %u becomes 4294967296 -
    // 5. A width of 0 matches nothing. Rows with result 0 expect the marker 0xDEAD to survive.
    const Row rows[] = {
        {"42", "%d", 1, 42},
        {"  -17", "%d", 1, static_cast<unsigned>(-17)},
        {"+8", "%d", 1, 8},
        {"0x1F", "%i", 1, 31},
        {"0x1F", "%x", 1, 31},
        {"1f", "%X", 1, 31},
        {"0x1F", "%o", 1, 0},
        {"017", "%i", 1, 15},
        {"17", "%i", 1, 17},
        {"-0x10", "%i", 1, static_cast<unsigned>(-16)},
        {"789", "%o", 1, 7},
        {"-5", "%u", 1, 4294967291u},
        {"12", "%D", 1, 12},
        {"4294967296", "%u", 1, 0},  // wraps in 32 bits
        {"12345", "%3d", 1, 123},
        {"-12", "%2d", 1, static_cast<unsigned>(-1)},  // the sign counts toward the width
        {"0x", "%x", 1, 0},
        {"12", "%Id", 1, 12},
        {"12", "%I32d", 1, 12},
        {"5", "%0d", 0, 0xDEADu},
        {"-", "%d", 0, 0xDEADu},
        {"x5", "x%d", 1, 5},
        {"y5", "x%d", 0, 0xDEADu},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.input) + " with " + r.format);
        // One unsigned target serves signed and unsigned formats alike, so negative values are
        // listed as their 32-bit pattern.
        unsigned v = 0xDEAD;
        EXPECT_EQ(api.sscanf_s(r.input, r.format, &v), r.result);
        EXPECT_EQ(v, r.value);
    }

    // Fields in sequence, suppression, %n and literal matches.
    EXPECT_EQ(api.sscanf_s("12345", "%3d%d", &a, &b), 2);
    EXPECT_EQ(a, 123);
    EXPECT_EQ(b, 45);
    EXPECT_EQ(api.sscanf_s("1 2", "%*d %d", &a), 1);
    EXPECT_EQ(a, 2);
    // A suppressed field is read but not counted, so a full match returns 0.
    EXPECT_EQ(api.sscanf_s("7", "%*d"), 0);
    // %n stores the two characters consumed so far and does not add to the result.
    EXPECT_EQ(api.sscanf_s("12 34", "%d%n", &a, &b), 1);
    EXPECT_EQ(a, 12);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(api.sscanf_s("100%", "%d%%", &a), 1);
    EXPECT_EQ(api.sscanf_s("100 %", "%d%%", &a), 1);
    // A failed %% gives -1 although the number was already converted. The comma in "1;2" below is
    // an ordinary literal, and its mismatch keeps the count of 1.
    EXPECT_EQ(api.sscanf_s("100x", "%d%%", &a), -1);
    EXPECT_EQ(api.sscanf_s("1,2", "%d,%d", &a, &b), 2);
    EXPECT_EQ(api.sscanf_s("1;2", "%d,%d", &a, &b), 1);
    EXPECT_EQ(api.sscanf_s("1", "%d,%d", &a, &b), 1);
    EXPECT_EQ(api.sscanf_s("7", "%d", nullptr), -1);  // a null target pointer
    // A null target turns the whole result into -1, even though the first field had somewhere to
    // go.
    EXPECT_EQ(api.sscanf_s("1 2", "%d %d", &a, nullptr), -1);
}

TEST_P(Scanned, IntegerTargetWidths) {
    const Api& api = GetParam();
    SCOPED_TRACE(api.name);
    long l = 0;
    unsigned long ul = 0;
    EXPECT_EQ(api.sscanf_s("9223372036854775807", "%ld", &l), 1);  // long is the platform's long
    EXPECT_EQ(l, LONG_MAX);
    EXPECT_EQ(api.sscanf_s("-9223372036854775808", "%li", &l), 1);
    EXPECT_EQ(l, LONG_MIN);
    EXPECT_EQ(api.sscanf_s("ffffffffffffffff", "%lx", &ul), 1);
    EXPECT_EQ(ul, ULONG_MAX);
    long long ll = 0;
    EXPECT_EQ(api.sscanf_s("-9223372036854775808", "%lld", &ll), 1);
    EXPECT_EQ(ll, LLONG_MIN);
    EXPECT_EQ(api.sscanf_s("123456789012", "%I64d", &ll), 1);
    EXPECT_EQ(ll, 123456789012LL);
    // The guard sits right behind the target, so a store of four bytes instead of two would
    // overwrite it. 70000 is 65536 + 4464, so 4464 remains.
    struct {
        short v;
        short guard;
    } s{0, 0x55};
    EXPECT_EQ(api.sscanf_s("70000", "%hd", &s.v), 1);
    EXPECT_EQ(s.v, static_cast<short>(70000 & 0xFFFF));
    EXPECT_EQ(s.guard, 0x55);
    struct {
        signed char v;
        signed char guard[3];
    } c{0, {0x55, 0x55, 0x55}};
    EXPECT_EQ(api.sscanf_s("300", "%hhd", &c.v), 1);  // a byte target gets one byte
    // 300 - 256 = 44.
    EXPECT_EQ(c.v, 44);
    EXPECT_EQ(c.guard[0], 0x55);
    void* p = nullptr;
    EXPECT_EQ(api.sscanf_s("123456789ABCDEF0", "%p", &p), 1);  // the pointer's full width
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p), 0x123456789ABCDEF0ULL);
    EXPECT_EQ(api.sscanf_s("0x10", "%p", &p), 1);  // no prefix: the field is the 0
    EXPECT_EQ(p, nullptr);
    short n16 = 0;
    long long n64 = 0;
    long nl = 0;
    int v = 0;
    // %*s consumes "abc", so the first count is 3; the blank and the 5 bring the later two to 5.
    // Each count is stored in the width its size prefix names, and only %d adds to the result.
    EXPECT_EQ(api.sscanf_s("abc 5", "%*s%hn %d%lln%ln", &n16, &v, &n64, &nl), 1);
    EXPECT_EQ(n16, 3);
    EXPECT_EQ(n64, 5);
    EXPECT_EQ(nl, 5);
}

TEST_P(Scanned, CharactersStringsAndSets) {
    const Api& api = GetParam();
    SCOPED_TRACE(api.name);
    int n = 0;
    char s[8];
    std::memset(s, 'x', sizeof s);
    // The capacity follows its pointer and includes the terminator. Nothing converts arguments
    // behind an ellipsis, so these calls pass an unsigned such as 4u and not a size_t.
    EXPECT_EQ(api.sscanf_s("12 abc", "%d %s", &n, s, 4u), 2);
    EXPECT_EQ(n, 12);
    EXPECT_STREQ(s, "abc");
    std::memset(s, 'x', sizeof s);
    EXPECT_EQ(api.sscanf_s("12 abc", "%d %s", &n, s, 3u), 1);  // too small: emptied, scan stops
    EXPECT_EQ(s[0], '\0');

    struct Row {
        const char* input;
        const char* format;
        unsigned capacity;
        int result;
        const char* text;  // nullptr: the target is untouched
    };
    // In a set, a hyphen at either end and a closing bracket in first place are ordinary members:
    // "%[]a]" takes "]a]" from "]a]b" and stops at the b. A set that matches nothing leaves the
    // target alone, while an unclosed set empties it.
    const Row rows[] = {
        {"a-z", "%[a-]", 4, 1, "a-"},
        {"-az", "%[-a]", 4, 1, "-a"},
        {"hello,5", "%[^,]", 8, 1, "hello"},
        {"]a]b", "%[]a]", 8, 1, "]a]"},
        {"cab", "%[a-c]", 8, 1, "cab"},
        {"cab", "%[c-a]", 8, 1, "cab"},  // a range in either order
        {"xyz", "%[a-c]", 8, 0, nullptr},
        {"abc", "%[abc", 8, 0, ""},  // no closing bracket: emptied
        {"abcdefgh", "%5s", 8, 1, "abcde"},
        {"  word next", "%s", 8, 1, "word"},
        {"abc", "%s", 0, 0, nullptr},  // a capacity of 0 ends the scan
        {"abc", "%s", 0x80000000u, 0, nullptr},
        {"a\tb", "%s", 8, 1, "a"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.input) + " with " + r.format);
        char t[8];
        // The x fill tells an untouched target (null in the row) from an emptied one (an empty
        // string in the row).
        std::memset(t, 'x', sizeof t);
        EXPECT_EQ(api.sscanf_s(r.input, r.format, t, r.capacity), r.result);
        if (r.text == nullptr) {
            EXPECT_EQ(t[0], 'x');
        } else {
            EXPECT_STREQ(t, r.text);
        }
    }

    char c[4];
    std::memset(c, 'x', sizeof c);
    EXPECT_EQ(api.sscanf_s(" abcdef", "%3c", c, 3u), 1);  // %c takes white space and adds no terminator
    // The width of 3 takes the blank, a and b. The fourth x shows that no terminator followed,
    // which is why a capacity of 3 was enough.
    EXPECT_EQ(std::string(c, 4), " abx");
    std::memset(c, 'x', sizeof c);
    EXPECT_EQ(api.sscanf_s("abcdef", "%3c", c, 2u), 0);
    EXPECT_EQ(c[0], '\0');
    EXPECT_EQ(api.sscanf_s("q", "%c", c, 1u), 1);
    EXPECT_EQ(c[0], 'q');
    char word[8];
    // Each text target brings its own capacity. The set stops before the equals sign, which the
    // literal in the format then consumes.
    EXPECT_EQ(api.sscanf_s("key=value", "%[^=]=%s", s, 8u, word, 8u), 2);
    EXPECT_STREQ(s, "key");
    EXPECT_STREQ(word, "value");
    EXPECT_EQ(api.sscanf_s("skip keep", "%*s %s", word, 8u), 1);
    EXPECT_STREQ(word, "keep");

    // Wide targets from 8-bit input.
    wchar_t w[8];
    // ls and S both select a wide target in the 8-bit scanner, with the capacity counted in wide
    // characters; hS further down goes back to an 8-bit one.
    EXPECT_EQ(api.sscanf_s("abc", "%ls", w, 8u), 1);
    EXPECT_EQ(std::wstring(w), L"abc");
    EXPECT_EQ(api.sscanf_s("abc", "%S", w, 8u), 1);
    EXPECT_EQ(std::wstring(w), L"abc");
    EXPECT_EQ(api.sscanf_s("xy", "%wc", w, 8u), 1);
    EXPECT_EQ(w[0], L'x');
    EXPECT_EQ(api.sscanf_s("abc", "%hS", s, 8u), 1);
    EXPECT_STREQ(s, "abc");
}

TEST_P(Scanned, Floating) {
    const Api& api = GetParam();
    SCOPED_TRACE(api.name);
    double d = 0;
    float f = 0;
    EXPECT_EQ(api.sscanf_s("1.5e3", "%lf", &d), 1);
    EXPECT_EQ(d, 1500.0);
    EXPECT_EQ(api.sscanf_s("1.5e3", "%f", &f), 1);
    EXPECT_EQ(f, 1500.0f);
    EXPECT_EQ(api.sscanf_s("-.25", "%lg", &d), 1);
    EXPECT_EQ(d, -0.25);
    EXPECT_EQ(api.sscanf_s("+7.", "%le", &d), 1);
    EXPECT_EQ(d, 7.0);
    EXPECT_EQ(api.sscanf_s("2.5", "%LE", &d), 1);  // L is a double target
    EXPECT_EQ(d, 2.5);
    // The width cuts the field to "1.2", so the result is the double nearest to that text and can
    // be compared exactly.
    EXPECT_EQ(api.sscanf_s("1.25x", "%3lf", &d), 1);
    EXPECT_EQ(d, 1.2);
    // A known value, so that the two failing inputs can be shown to store nothing.
    d = 9;
    EXPECT_EQ(api.sscanf_s(".", "%lf", &d), 0);
    EXPECT_EQ(api.sscanf_s("e5", "%lf", &d), 0);
    EXPECT_EQ(d, 9);
    int rest = 0;
    EXPECT_EQ(api.sscanf_s("1e+2x", "%lf%n", &d, &rest), 1);
    EXPECT_EQ(d, 100.0);
    // The exponent with its sign belongs to the field: "1e+2" is four characters, and the x stays
    // unread.
    EXPECT_EQ(rest, 4);
    // A field longer than the stack buffer moves to the heap.
    const std::string longField = "0." + std::string(3000, '0') + "1 7";
    int after = 0;
    // The value is far below the smallest double and becomes 0, but still counts as a field.
    // Reading the 7 afterwards proves that the whole long field was consumed.
    EXPECT_EQ(api.sscanf_s(longField.c_str(), "%lf %d", &d, &after), 2);
    EXPECT_EQ(d, 0.0);
    EXPECT_EQ(after, 7);
    const std::string big = std::string(400, '1') + ".5";
    EXPECT_EQ(api.sscanf_s(big.c_str(), "%lf", &d), 1);
    // 400 digits exceed the range of a double, which ends near 1.8e308; infinity passes this check
    // too.
    EXPECT_GT(d, 1e300);
}

TEST_P(Scanned, WideScanning) {
    const Api& api = GetParam();
    SCOPED_TRACE(api.name);
    int n = 0;
    wchar_t w[8];
    char s[8];
    EXPECT_EQ(api.swscanf_s(L"", L"%d", &n), -1);
    // In the wide scanner a bare %s means a wide target. %hs and %S are the 8-bit ones, so S has
    // the opposite meaning to the one it has in the 8-bit scanner.
    EXPECT_EQ(api.swscanf_s(L"12 abc", L"%d %s", &n, w, 4u), 2);
    EXPECT_EQ(n, 12);
    EXPECT_EQ(std::wstring(w), L"abc");
    EXPECT_EQ(api.swscanf_s(L"12 abc", L"%d %s", &n, w, 3u), 1);
    EXPECT_EQ(w[0], L'\0');
    EXPECT_EQ(api.swscanf_s(L"abc", L"%hs", s, 8u), 1);
    EXPECT_STREQ(s, "abc");
    EXPECT_EQ(api.swscanf_s(L"abc", L"%S", s, 8u), 1);
    EXPECT_STREQ(s, "abc");
    EXPECT_EQ(api.swscanf_s(L"\u00e9t\u00e9,x", L"%[^,]", w, 8u), 1);
    EXPECT_EQ(std::wstring(w), L"\u00e9t\u00e9");
    double d = 0;
    EXPECT_EQ(api.swscanf_s(L"0x1F 2.5", L"%i %lf", &n, &d), 2);
    EXPECT_EQ(n, 31);
    EXPECT_EQ(d, 2.5);
    EXPECT_EQ(api.swscanf_s(L"100x", L"%d%%", &n), -1);
    // In the C locale a character above ASCII cannot become 8-bit text and is stored as '?'.
    CtypeLocale c("C");
    EXPECT_EQ(api.swscanf_s(L"a\u00e9b", L"%hs", s, 8u), 1);
    EXPECT_STREQ(s, "a?b");
}

TEST_P(Scanned, MultibyteInputToWideTargets) {
    const Api& api = GetParam();
    SCOPED_TRACE(api.name);
    wchar_t w[8];
    char s[8];
    {
        CtypeLocale utf8("C.UTF-8");
        // Checked first, because without this locale the previous one stays active and the
        // conversions below would fail for an unrelated reason.
        ASSERT_TRUE(utf8.ok());
        // Five bytes become three wide characters, and the capacity counts the latter.
        EXPECT_EQ(api.sscanf_s("\xc3\xa9t\xc3\xa9 x", "%ls", w, 8u), 1);
        EXPECT_EQ(std::wstring(w), L"\u00e9t\u00e9");
        // The bad byte is replaced on its own and the scan goes on with the next one, so the
        // exclamation mark is kept.
        EXPECT_EQ(api.sscanf_s("\xff!", "%ls", w, 8u), 1);  // not convertible: '?'
        EXPECT_EQ(std::wstring(w), L"?!");
        EXPECT_EQ(api.swscanf_s(L"\u00e9", L"%hs", s, 2u), 0);  // two bytes do not fit with the terminator
        EXPECT_EQ(s[0], '\0');
        EXPECT_EQ(api.swscanf_s(L"\u00e9", L"%hs", s, 3u), 1);
        EXPECT_STREQ(s, "\xc3\xa9");
    }
}

// Returns a stream the caller must check for null and close. The fatal assertions are not
// available here, as they need a function returning void. The file name is fixed, so a second call
// with the same directory replaces the contents; callers close the first stream before that.
std::FILE* openWith(const velkaro::testkit::TempDir& dir, const std::string& bytes) {
    const std::string path = dir.file("input.txt");
    EXPECT_TRUE(velkaro::testkit::writeFile(path, bytes));
    return std::fopen(path.c_str(), "r");
}

TEST_P(Scanned, FilesKeepWhatWasNotRead) {
    const Api& api = GetParam();
    SCOPED_TRACE(api.name);
    velkaro::testkit::TempDir dir;
    int a = 0;
    int b = 0;
    EXPECT_EQ(api.fscanf_s(nullptr, "%d", &a), -1);

    std::FILE* f = openWith(dir, "12 34 rest");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(api.fscanf_s(f, nullptr), -1);
    EXPECT_EQ(api.fscanf_s(f, "%d", &a), 1);
    EXPECT_EQ(a, 12);
    // The position is right behind "12", so whatever the scanner read ahead has been given back;
    // the next call depends on this.
    EXPECT_EQ(std::ftell(f), 2);
    EXPECT_EQ(api.fscanf_s(f, "%d", &b), 1);
    EXPECT_EQ(b, 34);
    char rest[8];
    EXPECT_EQ(api.fscanf_s(f, "%s", rest, 8u), 1);
    EXPECT_STREQ(rest, "rest");
    EXPECT_EQ(api.fscanf_s(f, "%d", &a), -1);  // end of file
    std::fclose(f);

    // A byte-order mark at the start is skipped, and counted when the file is positioned again.
    f = openWith(dir, "\xEF\xBB\xBF" "7 8");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(api.fscanf_s(f, "%d%n", &a, &b), 1);
    EXPECT_EQ(a, 7);
    // %n ignores the mark and counts only the digit, while the file position includes its three
    // bytes: 3 + 1 = 4.
    EXPECT_EQ(b, 1);
    EXPECT_EQ(std::ftell(f), 4);
    EXPECT_EQ(api.fscanf_s(f, "%d", &b), 1);
    EXPECT_EQ(b, 8);
    std::fclose(f);

    // Fields across the 1,024-byte blocks.
    const std::string word(1500, 'w');
    f = openWith(dir, word + " 5 tail");
    ASSERT_NE(f, nullptr);
    std::string got(2000, '\0');
    EXPECT_EQ(api.fscanf_s(f, "%s %d", got.data(), 2000u, &a), 2);
    // Read through c_str to stop at the terminator, because the string itself is 2000 characters
    // long.
    EXPECT_EQ(std::string(got.c_str()), word);
    EXPECT_EQ(a, 5);
    // The blank after the 5 comes next, although the block that held the 5 reached further.
    EXPECT_EQ(std::fgetc(f), ' ');
    std::fclose(f);
}

TEST_P(Scanned, ListForms) {
    const Api& api = GetParam();
    SCOPED_TRACE(api.name);
    const ListApi& l = listApi(api);
    int a = 0;
    char s[8];
    EXPECT_EQ(listScan(l, "5 five", "%d %s", &a, s, 8u), 2);
    EXPECT_EQ(a, 5);
    EXPECT_STREQ(s, "five");
    EXPECT_EQ(listScan(l, "", "%d", &a), -1);
    wchar_t w[8];
    EXPECT_EQ(listScanW(l, L"6 six", L"%d %s", &a, w, 8u), 2);
    EXPECT_EQ(a, 6);
    EXPECT_EQ(std::wstring(w), L"six");
    velkaro::testkit::TempDir dir;
    std::FILE* f = openWith(dir, "8 9");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(listScanFile(l, f, "%d", &a), 1);
    EXPECT_EQ(a, 8);
    std::fclose(f);
    f = openWith(dir, "10");
    ASSERT_NE(f, nullptr);
    // The file holds plain bytes; only the format and the text targets are wide in this form.
    EXPECT_EQ(listScanFileW(l, f, L"%d", &a), 1);
    EXPECT_EQ(a, 10);
    std::fclose(f);
}

TEST_P(Scanned, PipesKeepThePushedBackCharacter) {
    const Api& api = GetParam();
    SCOPED_TRACE(api.name);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Five bytes fit the pipe's buffer, so the write returns before anybody reads.
    ASSERT_EQ(write(fds[1], "12;34", 5), 5);
    // With the writing end closed, the reader meets the end of input and does not wait for more.
    close(fds[1]);
    std::FILE* f = fdopen(fds[0], "r");
    ASSERT_NE(f, nullptr);
    int a = 0;
    EXPECT_EQ(api.fscanf_s(f, "%d", &a), 1);
    EXPECT_EQ(a, 12);
    // A pipe cannot be repositioned, so the character that ended the number has to return by being
    // pushed back into the stream.
    EXPECT_EQ(std::fgetc(f), ';');
    std::fclose(f);
}

TEST_P(Scanned, WideFiles) {
    const Api& api = GetParam();
    SCOPED_TRACE(api.name);
    velkaro::testkit::TempDir dir;
    std::FILE* f = openWith(dir, "41 word;");
    ASSERT_NE(f, nullptr);
    int a = 0;
    wchar_t w[8];
    // A set does not skip white space by itself; the blank in the format consumes the one after
    // 41.
    EXPECT_EQ(api.fwscanf_s(f, L"%d %[a-z]", &a, w, 8u), 2);
    EXPECT_EQ(a, 41);
    EXPECT_EQ(std::wstring(w), L"word");
    EXPECT_EQ(std::fgetwc(f), static_cast<wint_t>(L';'));
    std::fclose(f);
    EXPECT_EQ(api.fwscanf_s(nullptr, L"%d", &a), -1);
}

// Points standard input at a file with the given bytes for one test.
class StdinFrom {
public:
    explicit StdinFrom(const std::string& bytes) {
        const std::string path = dir_.file("stdin.txt");
        EXPECT_TRUE(velkaro::testkit::writeFile(path, bytes));
        // freopen keeps the same stdin object, so functions that read stdin without taking a
        // stream see this file.
        ok_ = std::freopen(path.c_str(), "r", stdin) != nullptr;
    }
    // Leaves standard input at an immediate end of file instead of the earlier source, and closes
    // the test file before dir_ is destroyed.
    ~StdinFrom() { (void)std::freopen("/dev/null", "r", stdin); }
    bool ok() const { return ok_; }

private:
    velkaro::testkit::TempDir dir_;
    bool ok_ = false;
};

TEST_P(Scanned, StandardInput) {
    const Api& api = GetParam();
    SCOPED_TRACE(api.name);
    {
        StdinFrom in("5 six\nline two\n\ntoo long a line\nlast");
        ASSERT_TRUE(in.ok());
        int n = 0;
        char s[8];
        EXPECT_EQ(api.scanf_s("%d %s", &n, s, 8u), 2);
        EXPECT_EQ(n, 5);
        EXPECT_STREQ(s, "six");
        EXPECT_EQ(std::getchar(), '\n');  // the character after the field is back in the stream
        char line[10];
        // The newline is consumed but not stored: "line two" takes nine of the ten places. The
        // empty line that follows returns the buffer, which keeps it distinct from the null of a
        // failure.
        EXPECT_EQ(api.gets_s(line, sizeof line), line);
        EXPECT_STREQ(line, "line two");
        EXPECT_EQ(api.gets_s(line, sizeof line), line);
        EXPECT_STREQ(line, "");
        EXPECT_EQ(api.gets_s(line, sizeof line), nullptr);  // does not fit: emptied, rest of the line dropped
        EXPECT_EQ(line[0], '\0');
        // Starts at a fresh line because the overlong one was dropped whole. Input that ends
        // without a newline still counts as a line; only the call after it returns null.
        EXPECT_EQ(api.gets_s(line, sizeof line), line);
        EXPECT_STREQ(line, "last");
        EXPECT_EQ(api.gets_s(line, sizeof line), nullptr);
        EXPECT_EQ(api.gets_s(nullptr, 4), nullptr);
        EXPECT_EQ(api.gets_s(line, 0), nullptr);
    }
    {
        // Reopening also removes the byte orientation the stream took on above, so a wide read is
        // allowed again.
        StdinFrom in("77 wide");
        ASSERT_TRUE(in.ok());
        int n = 0;
        wchar_t w[8];
        EXPECT_EQ(api.wscanf_s(L"%d %s", &n, w, 8u), 2);
        EXPECT_EQ(n, 77);
        EXPECT_EQ(std::wstring(w), L"wide");
    }
}

INSTANTIATE_TEST_SUITE_P(Libraries, Scanned, ::testing::Values(kPlain, kQor),
                         [](const ::testing::TestParamInfo<Api>& info) { return std::string(info.param.name); });

}  // namespace
