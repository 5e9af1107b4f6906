// The bounded formatter: exact text and result per format, the buffer rules of each entry point, and the
// 8-bit/wide conversions. Every case runs against the plain names and the qor:: names.
#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <clocale>
#include <cmath>
#include <cstring>
#include <cctype>
#include <cstdio>
#include <functional>
#include <random>
#include <string>

#include "ctype_locale.h"
#include "qorsecure/qorsecure.h"
#include "qorsecure/securec.h"

namespace {

using qorsecure_test::CtypeLocale;

// Checks the bounded formatters in two ways: against tables of exact texts, and against the C
// library's own output for fixed and random values. The tables run once per set of names through
// function pointers, whereas the comparisons call the library directly, mostly by its qor:: names.
// Where the two sides follow different rules, ourForm rewrites the C library's text and exactHalf
// picks out values to skip. The remaining tests cover refused formats, capacity and truncation,
// the va_list forms, wide formats and the locale. A result is the text length without terminator,
// or -1, after which the buffer may be empty or hold a cut text.
struct Api {
    const char* name;
    int (*sprintf_s)(char*, size_t, const char*, ...);
    int (*snprintf_s)(char*, size_t, size_t, const char*, ...);
    int (*swprintf_s)(wchar_t*, size_t, const wchar_t*, ...);
    int (*vsprintf_s)(char*, size_t, const char*, va_list);
    int (*vsnprintf_s)(char*, size_t, size_t, const char*, va_list);
    int (*vswprintf_s)(wchar_t*, size_t, const wchar_t*, va_list);
};

const Api kPlain{"plain", ::sprintf_s, ::snprintf_s, ::swprintf_s, ::vsprintf_s, ::vsnprintf_s, ::vswprintf_s};
const Api kQor{"qor",           qor::sprintf_s,  qor::snprintf_s, qor::swprintf_s,
               qor::vsprintf_s, qor::vsnprintf_s, qor::vswprintf_s};

// Calls a list form the way a caller's own variadic wrapper does.
int listPrint(const Api& api, char* dest, size_t destMax, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const int r = api.vsprintf_s(dest, destMax, format, ap);
    va_end(ap);
    return r;
}

int listPrintN(const Api& api, char* dest, size_t destMax, size_t count, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const int r = api.vsnprintf_s(dest, destMax, count, format, ap);
    va_end(ap);
    return r;
}

int listPrintW(const Api& api, wchar_t* dest, size_t destMax, const wchar_t* format, ...) {
    va_list ap;
    va_start(ap, format);
    const int r = api.vswprintf_s(dest, destMax, format, ap);
    va_end(ap);
    return r;
}

class Formatted : public ::testing::TestWithParam<Api> {};

// One table row. The call is stored as a function, since variadic arguments of differing types
// could not be kept in a common field; the source line identifies the row in a failure message.
struct Case {
    int line;
    std::string expected;
    std::function<int(const Api&, char*, size_t)> call;
};

// The format is part of the variadic arguments, so rows without values work too. The lambda
// captures nothing: arguments must be constants or have static storage, and they are evaluated
// when the row runs.
#define OUT(expected, ...) \
    Case { __LINE__, expected, [](const Api& a, char* b, size_t n) { return a.sprintf_s(b, n, __VA_ARGS__); } }

void runTable(const Api& api, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(api.name) + " line " + std::to_string(c.line));
        // Large enough for the longest row, which prints 347 decimals. The x fill makes a missing
        // terminator visible.
        char buf[1200];
        std::memset(buf, 'x', sizeof buf);
        const int r = c.call(api, buf, sizeof buf);
        EXPECT_EQ(r, static_cast<int>(c.expected.size()));
        EXPECT_EQ(std::string(buf), c.expected);
    }
}

TEST_P(Formatted, Integers) {
    runTable(GetParam(), {
        OUT("42", "%d", 42),
        OUT("-7|", "%i|", -7),
        OUT("   42|", "%5d|", 42),
        OUT("42   |", "%-5d|", 42),
        OUT("-0042", "%05d", -42),
        OUT("+5 5", "%+d %+u", 5, 5u),
        OUT(" 5", "% d", 5),
        OUT("", "%.0d", 0),
        OUT("007", "%.3d", 7),
        OUT("     007", "%08.3d", 7),  // a given precision switches zero padding off
        OUT("ff FF 0xff 0XFF", "%x %X %#x %#X", 255, 255, 255, 255),
        OUT("0", "%#x", 0),
        OUT("010 0 10", "%#o %#o %o", 8, 0, 8),
        OUT("4294967295", "%u", -1),
        OUT("-2147483648", "%d", INT_MIN),
        OUT("-1 65535 2345", "%hd %hu %hx", 65535, 65535, 0x12345),
        OUT("-1", "%I64d", -1LL),
        OUT("-9223372036854775808", "%lld", LLONG_MIN),
        OUT("18446744073709551615", "%llu", ULLONG_MAX),
        OUT("fffffffffffffffe", "%I64x", -2LL),
        OUT("-3", "%I32d", -3),
        OUT("5 6", "%Id %Ix", 5, 6),
        OUT("Iq", "%Iq"),
        // long is the platform's long.
        OUT("9223372036854775807", "%ld", LONG_MAX),
        OUT("-9223372036854775808", "%li", LONG_MIN),
        OUT("18446744073709551615", "%lu", ULONG_MAX),
        OUT("123456789abcdef0", "%lx", 0x123456789abcdef0UL),
        OUT("7   |", "%*d|", -4, 7),
        OUT("   7", "%*d", 4, 7),
        OUT("007 7", "%.*d %.*d", 3, 7, -1, 7),
        OUT("%", "%%"),
        OUT("50%.", "%d%%.", 50),
        OUT("0000000000001234", "%p", reinterpret_cast<void*>(0x1234)),
        OUT("0X0000000000001234", "%#p", reinterpret_cast<void*>(0x1234)),
        OUT("123456789ABCDEF0", "%p", reinterpret_cast<void*>(0x123456789abcdef0ULL)),
        OUT("  0001", "%6.4d", 1),
        OUT("+0001", "%+05d", 1),
        OUT("1        |", "%*d|", -9, 1),
        OUT("a.b", "a.b"),
        OUT("5.", "%d.", 5),  // a character after a conversion is text again
        OUT("I6d", "%I6d"),
        OUT("123 1.23457e+008", "%hhd %g", 123, 123456789.0),
    });
}

TEST_P(Formatted, CharactersAndStrings) {
    // The shape that %Z reads through a pointer: two lengths in bytes, then the text, which needs
    // no terminator.
    struct Counted {
        short length;
        short maximumLength;
        const void* buffer;
    };
    // Static, because the capture-free lambdas of OUT could not refer to automatic variables. The
    // length decides what is printed: 3 bytes of "abcdef" give "abc".
    static const Counted narrow{3, 8, "abcdef"};
    // The length is in bytes here as well, so two characters of L"xyz" are two times
    // sizeof(wchar_t).
    static const Counted wide{2 * sizeof(wchar_t), 8, L"xyz"};
    // The null buffer takes precedence over the length of 3 and prints as "(null)".
    static const Counted empty{3, 8, nullptr};
    runTable(GetParam(), {
        OUT("A", "%c", 'A'),
        OUT("  A|B  ", "%3c|%-3c", 'A', 'B'),
        OUT("hi", "%s", "hi"),
        OUT(" (null)", "%7s", static_cast<const char*>(nullptr)),
        OUT("he", "%.2s", "hello"),
        OUT("ab  |", "%-4s|", "ab"),
        OUT("00ab", "%04s", "ab"),  // zero padding applies to every conversion
        OUT("wide", "%ls", L"wide"),
        OUT("wide", "%S", L"wide"),
        OUT("wide", "%ws", L"wide"),
        OUT("narrow", "%hS", "narrow"),
        OUT("wi", "%.2ls", L"wide"),
        OUT("(null)", "%ls", static_cast<const wchar_t*>(nullptr)),
        OUT("x y z", "%lc %C %wc", L'x', L'y', L'z'),
        OUT("q", "%hC", 'q'),
        OUT("abc", "%Z", &narrow),
        OUT("xy", "%wZ", &wide),
        OUT("(null) (null)", "%Z %Z", &empty, static_cast<const Counted*>(nullptr)),
        OUT("plain text", "plain text"),
    });
}

TEST_P(Formatted, Floating) {
    // Rounding can carry into a new digit: 9.99 with one decimal becomes 1.0e+001, not 10.0e+000.
    // %g keeps trailing zeros, so 1.5 prints six digits, and it takes the exponent form below 1e-4
    // and from 1e6 on. A sign survives when the digits round to zero. Infinity is padded with
    // blanks even when zeros are asked for.
    runTable(GetParam(), {
        OUT("0.000000e+000", "%e", 0.0),
        OUT("1.234568E+004", "%E", 12345.678),
        OUT("1.50e+000", "%.2e", 1.5),
        OUT("-1.500000e+000", "%e", -1.5),
        OUT("1.000000e-300", "%e", 1e-300),
        OUT("3e+000", "%.0e", 2.5),  // halves round up
        OUT("1.0e+001", "%.1e", 9.99),
        OUT("1", "%.0f", 0.6),
        OUT("0", "%.0f", 0.4),
        OUT("0.1", "%.1f", 0.05),
        OUT("0.0", "%.1f", 0.04),
        OUT("1.500000", "%f", 1.5),
        OUT("-0.000000", "%f", -0.0),  // negative zero keeps its sign
        OUT("10.00", "%.2f", 9.996),
        OUT("0.050", "%.3f", 0.05),
        OUT("0.10", "%.2f", 0.096),
        OUT("-0.0", "%.1f", -0.001),
        OUT("123456.789000", "%f", 123456.789),
        OUT("1.50000", "%g", 1.5),
        OUT("1.23000e-005", "%g", 0.0000123),
        OUT("100000", "%g", 100000.0),
        OUT("1.00000e+006", "%g", 1000000.0),
        OUT("0.000100000", "%g", 0.0001),
        OUT("1.00000E-010", "%G", 1e-10),
        OUT("5", "%.0g", 5.0),
        OUT("0.000000", "%g", 0.0),
        OUT("-000003.14", "%010.2f", -3.14159),
        OUT("+2.0  2.0", "%+.1f % .1f", 2.0, 2.0),
        OUT("1", "%#.0f", 1.0),
        OUT("   1.5|1.5   |", "%6.1f|%-6.1f|", 1.5, 1.5),
        OUT("inf -INF nan", "%f %E %g", INFINITY, -INFINITY, NAN),
        OUT("  inf", "%05f", INFINITY),
        OUT("1." + std::string(200, '0'), "%.200f", 1.0),
        // The precision stops at 512 and the digit generator at 347 digits.
        OUT("1." + std::string(347, '0'), "%.600f", 1.0),
        OUT("1.000000", "%Lf", 1.0),  // L changes nothing: the argument is a double
        // Digits are those of the binary value: just below a boundary rounds down, exact halves round up.
        OUT("0.3", "%.1f", 0.35),  // 0.34999...
        OUT("0.5", "%.1f", 0.45),  // 0.45000...0111
        OUT("1", "%.0f", 0.5),
        OUT("0.13", "%.2f", 0.125),
        OUT("2.67", "%.2f", 2.675),  // 2.67499...
        OUT("0.10000000000000001", "%.17g", 0.1),
        OUT("1.0000000000000000555e-001", "%.19e", 0.1),
        OUT("0.1000000000000000055511151231257827", "%.34f", 0.1),
        OUT("99999999999999991611392", "%.0f", 1e23),
        OUT("-0e+000 -0.000000", "%.0e %g", -0.0, -0.0),
    });
}

// Every floating conversion against the C library on random doubles, where the rules agree: the C library
// writes two exponent digits where ours writes three, drops the trailing zeros of %g unless asked with "#"
// (which also keeps a lone point), and rounds exact halves to even where ours rounds them up.
std::string ourForm(std::string c) {
    std::string out;
    for (size_t i = 0; i < c.size(); ++i) {
        const char ch = c[i];
        // An exponent is recognised by the sign after the e. "1.e-07" becomes "1e-007": the digits
        // are padded to three and the lone point before the e is dropped.
        if ((ch == 'e' || ch == 'E') && i + 1 < c.size() && (c[i + 1] == '+' || c[i + 1] == '-')) {
            size_t j = i + 2;
            while (j < c.size() && c[j] >= '0' && c[j] <= '9') ++j;
            std::string digits = c.substr(i + 2, j - i - 2);
            while (digits.size() < 3) digits.insert(0, "0");
            if (!out.empty() && out.back() == '.') out.pop_back();
            out += ch;
            out += c[i + 1];
            out += digits;
            // The digits are already copied, and the loop's own increment moves on to the
            // character behind them.
            i = j - 1;
        } else {
            out += ch;
        }
    }
    // The same for the fixed form, where "#" leaves "5." and ours prints "5".
    if (!out.empty() && out.back() == '.') out.pop_back();
    return out;
}

// Whether rounding value to the digits of a glibc format meets an exact half: the exact expansion goes on
// with 5 and nothing else after the last digit shown.
bool exactHalf(double value, char type, int precision) {
    // Room for the longest text: 309 digits before the point, the point and 1100 decimals.
    char exact[1600];
    int cut = 0;
    if (type == 'f') {
        // A double has at most 1074 decimals, so 1100 show its exact value. The sign is removed to
        // let the positions count from the first digit.
        std::snprintf(exact, sizeof exact, "%.1100f", std::fabs(value));
        // Index of the first digit that is cut off. For 0.125 with precision 2 the point is at 1,
        // so the cut is at 1 + 1 + 2 = 4, where the 5 stands; only zeros follow, which makes it an
        // exact half.
        cut = static_cast<int>(std::strchr(exact, '.') - exact) + 1 + precision;
    } else {
        // %e shows one digit before the point on top of its precision, while the precision of %g
        // is already the number of significant digits, with 0 taken as 1.
        int digits = precision + (type == 'e' ? 1 : 0);
        if (digits == 0) digits = 1;
        // No double needs more than 767 significant digits, so this expansion is exact too.
        std::snprintf(exact, sizeof exact, "%.800e", std::fabs(value));
        cut = digits + (digits > 1 ? 1 : 0);
        if (type == 'g') {
            // %g may choose the fixed form, whose digits are cut in the same significant place.
            cut = digits + 1;
        }
    }
    const char* rest = exact + cut;
    // With a single digit shown in the exponent form, the cut falls on the point itself.
    if (*rest == '.') ++rest;
    if (*rest != '5') return false;
    // Ends at the exponent or at the end of the text. A digit other than 0 puts the value above
    // the half, where both sides round up alike.
    for (++rest; *rest >= '0' && *rest <= '9'; ++rest) {
        if (*rest != '0') return false;
    }
    return true;
}

TEST(FormattedFloating, AgreesWithTheCLibraryOnRandomDoubles) {
    // A fixed seed, so a failing round comes back in the next run.
    std::mt19937_64 random(20240501);
    const char types[] = {'e', 'E', 'f', 'g', 'G'};
    int compared = 0;
    for (int round = 0; round < 40000; ++round) {
        double value;
        if (round % 2 == 0) {
            // Any finite double, from its bits.
            do {
                const uint64_t bits = random();
                std::memcpy(&value, &bits, sizeof value);
            } while (!std::isfinite(value));
        } else {
            // Ordinary magnitudes with a few decimals, where boundary cases crowd.
            value = static_cast<double>(static_cast<int64_t>(random() % 2000001) - 1000000) /
                    std::pow(10.0, static_cast<double>(random() % 8));
        }
        const char type = types[random() % 5];
        const int precision = static_cast<int>(random() % 21);
        // Only for the failure message; -1 marks the types other than 'f'.
        const int decimals = type == 'f' ? precision : -1;
        // Digits past our area end unrounded; the zero of %g keeps one more zero than the C library.
        if ((type == 'f' && std::fabs(value) >= 1e300) || value == 0) continue;
        // exactHalf knows only lower-case types, so 'E' and 'G' are converted first.
        if (exactHalf(value, static_cast<char>(std::tolower(type)), type == 'g' || type == 'G' ? (precision == 0 ? 1 : precision) : precision)) {
            continue;
        }
        char format[16];
        // Builds formats such as "%.3e" or "%#.3g". The "#" makes the C library keep the trailing
        // zeros of %g, as ours does without being asked.
        std::snprintf(format, sizeof format, "%%%s.%d%c", (type == 'g' || type == 'G') ? "#" : "", precision, type);
        char theirs[2000];
        std::snprintf(theirs, sizeof theirs, format, value);
        // The buffer can be reused because the C library's text is already finished.
        std::snprintf(format, sizeof format, "%%.%d%c", precision, type);
        char ours[2000];
        ASSERT_GE(qor::snprintf_s(ours, sizeof ours, sizeof ours - 1, format, value), 0);
        SCOPED_TRACE(std::string(format) + " of " + theirs);
        ASSERT_EQ(std::string(ours), ourForm(theirs)) << "bits of " << std::hexfloat << value << " " << decimals;
        ++compared;
    }
    // Makes sure that the skips above did not leave too few of the 40000 rounds to mean anything.
    EXPECT_GT(compared, 30000);
}

// A table of formats and values against the C library where the rules agree: every integer conversion with its
// flags, widths, precisions and sizes, strings and characters, and the floating conversions in the C library's
// form with our three exponent digits (exact halves left out, see above). Each text is also cut at every length
// by snprintf_s, which keeps the same first characters as the C library's cut.
TEST(FormattedTable, AgreesWithTheCLibrary) {
    std::vector<std::pair<std::string, std::string>> texts;  // format, the C library's text
    // A failing ASSERT leaves only this lambda, so the other formats are still compared.
    auto add = [&texts](const char* format, auto... values) {
        char theirs[512];
        std::snprintf(theirs, sizeof theirs, format, values...);
        char ours[512];
        std::memset(ours, 'x', sizeof ours);
        ASSERT_EQ(static_cast<int>(std::strlen(theirs)), qor::snprintf_s(ours, sizeof ours, sizeof ours - 1, format, values...))
            << format;
        ASSERT_EQ(std::string(theirs), std::string(ours)) << format;
        texts.emplace_back(format, theirs);
        // Each count here is shorter than the text, so each call must return -1 and keep exactly
        // that many characters; for "42" the counts are 0 and 1. This part goes through the plain
        // name, the full text above through qor::.
        for (size_t cut = 0; cut < std::strlen(theirs); ++cut) {
            char part[512];
            ASSERT_EQ(-1, ::snprintf_s(part, sizeof part, cut, format, values...)) << format << " cut " << cut;
            ASSERT_EQ(std::string(theirs, cut), std::string(part)) << format << " cut " << cut;
        }
    };
    const char* intFormats[] = {"%d", "%i", "%u", "%x", "%X", "%o", "%5d|", "%-5d|", "%05d", "%+d", "% d",
                                "%.3d", "%.0d", "%8.3d", "%-8.3x|", "%#x", "%#X", "%#o", "%#5o", "%+05d",
                                "%-+6d|", "% 07i", "%#08x", "%.10u", "%20d", "%-20X|", "%hd", "%hu", "%hx", "%ho"};
    const int ints[] = {0, 1, -1, 7, 42, -42, 255, 65535, 65536, INT_MAX, INT_MIN, 123456789, -987654321};
    for (const char* f : intFormats)
        for (int v : ints) add(f, v);
    const char* longFormats[] = {"%ld", "%lu", "%lx", "%lX", "%lo", "%#lx", "%22ld", "%-22lu|", "%.19ld", "%+ld",
                                 "%lld", "%llu", "%llx", "%#llo", "%024lld", "%-+24lli|"};
    // These values are also passed to the %ld formats as long long, which relies on a 64-bit long.
    const long long longs[] = {0, 1, -1, 4294967296LL, -4294967297LL, LLONG_MAX, LLONG_MIN, 0x123456789abcdefLL};
    for (const char* f : longFormats)
        for (long long v : longs) add(f, v);
    const char* strings[] = {"", "a", "hello", "a somewhat longer text of forty-one chars", "tab\there"};
    // The value is passed twice for the one format with two fields; the others ignore the surplus
    // argument.
    for (const char* f : {"%s", "%10s|", "%-10s|", "%.3s", "%10.2s|", "%-10.0s|", "<%s><%s>", "%.50s", "%45s"})
        for (const char* v : strings) add(f, v, v);
    for (const char* f : {"%c", "%3c|", "%-3c|", "%c%c"})
        for (int v : {'a', 'Z', ' ', '%'}) add(f, v, v);
    // Literal runs of every length around a directive.
    for (int n = 0; n <= 40; ++n) {
        const std::string run(static_cast<size_t>(n), 'r');
        const std::string format = run + "%d" + run + "%s" + run;
        // The same run stands before, between and after the two fields, so each switch between
        // plain text and a conversion happens at many different offsets.
        add(format.c_str(), n, run.c_str());
    }
    add("[%s][T:%lu][%s:%d] session %u connected to %s:%d in %d ms", "2026-12-17 22:00:00.123", 140234UL,
        "session.cpp", 321, 42u, "192.0.2.10", 443, 12);
    const double doubles[] = {0.5,    1.0,    -2.25,   3.14159265358979, 1e-7, 123456.789, 9.99999, 1e21,
                              2e-310, 0.1,    1.0 / 3, -7e15,            6.02214076e23,   1.5e-5,  99.5, 1234.5678};
    for (const char* f : {"%e", "%.3e", "%E", "%.0e", "%12.4e|", "%f", "%.0f", "%.10f", "%10.3f|", "%-12.4f|",
                          "%+f", "% f", "%010.2f", "%.20e", "%.15f"}) {
        for (double v : doubles) {
            char theirs[512];
            std::snprintf(theirs, sizeof theirs, f, v);
            // The conversion letter is the last character, or the one before a closing bar:
            // "%12.4e|" gives 'e'.
            const char type = f[std::strlen(f) - (f[std::strlen(f) - 1] == '|' ? 2 : 1)];
            int precision = 6;
            // atoi stops at the letter, so ".4e|" yields 4. Formats without a point keep the
            // default of 6.
            if (const char* dot = std::strchr(f, '.')) precision = std::atoi(dot + 1);
            if (exactHalf(v, static_cast<char>(std::tolower(type)), precision)) continue;
            char ours[512];
            ASSERT_GE(qor::snprintf_s(ours, sizeof ours, sizeof ours - 1, f, v), 0);
            // Widths count our longer exponent: compare the texts without their padding.
            std::string want = ourForm(theirs), got = ours;
            // In a width of 12 the C library pads 1.2346e+05 with two blanks and ours pads
            // 1.2346e+005 with one, so blanks at both ends and the closing bar are removed before
            // comparing.
            auto trim = [](std::string t) {
                const size_t a = t.find_first_not_of(' '), b = t.find_last_not_of(" |");
                return a == std::string::npos ? t : t.substr(a, b - a + 1);
            };
            ASSERT_EQ(trim(want), trim(got)) << f << " of " << theirs;
        }
    }
    // The lists give 390 integer, 128 long, 45 string and 16 character texts, 41 runs and one log
    // line, 621 in all. Floating texts are not added. The limit notices a list that lost much of
    // its content.
    EXPECT_GT(texts.size(), 600u);
}

// "%.17g" of any double reads back as the same double.
TEST(FormattedFloating, SeventeenDigitsReadBack) {
    std::mt19937_64 random(7);
    for (int round = 0; round < 20000; ++round) {
        double value;
        do {
            const uint64_t bits = random();
            std::memcpy(&value, &bits, sizeof value);
        } while (!std::isfinite(value));
        char text[64];
        ASSERT_GT(qor::snprintf_s(text, sizeof text, sizeof text - 1, "%.17g", value), 0);
        double back = std::strtod(text, nullptr);
        // Compared by bits, because == would accept 0.0 for -0.0.
        ASSERT_EQ(std::memcmp(&back, &value, sizeof value), 0) << text;
    }
}

TEST_P(Formatted, RejectedFormatsClearTheDestination) {
    const Api& api = GetParam();
    struct Bad {
        const char* format;
    };
    // Among the faults are a conversion that is missing or unknown, a star after a width has
    // begun, and a flag before the second percent sign. %n is refused here although the scanner
    // supports it.
    for (const char* format : {"%", "%5", "%-", "%.", "%n", "abc%n", "%a", "%A", "%y", "%5*d", "% %", "%l", "%D"}) {
        SCOPED_TRACE(std::string(api.name) + ": " + format);
        char buf[16];
        std::memset(buf, 'x', sizeof buf);
        int n = 0;
        EXPECT_EQ(api.sprintf_s(buf, sizeof buf, format, &n, 1), -1);
        EXPECT_EQ(buf[0], '\0');
        std::memset(buf, 'x', sizeof buf);
        // Truncation would keep text, since the count of 4 is below the capacity, but a format
        // fault clears it. The three letters of "abc%n" fit, so the fault behind them is reached.
        EXPECT_EQ(api.snprintf_s(buf, sizeof buf, 4, format, &n, 1), -1);
        EXPECT_EQ(buf[0], '\0');
    }
}

TEST_P(Formatted, SprintfBufferRules) {
    const Api& api = GetParam();
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(api.sprintf_s(buf, 5, "%s", "abcd"), 4);
    EXPECT_STREQ(buf, "abcd");
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(api.sprintf_s(buf, 5, "%s", "abcde"), -1);  // no room for the terminator
    EXPECT_EQ(buf[0], '\0');
    // The last place of the capacity ends the string as well, and the byte behind it is not
    // touched.
    EXPECT_EQ(buf[4], '\0');
    EXPECT_EQ(buf[5], 'x');
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(api.sprintf_s(buf, 5, nullptr), -1);
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(api.sprintf_s(nullptr, 5, "a"), -1);
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(api.sprintf_s(buf, 0, "a"), -1);
    EXPECT_EQ(buf[0], 'x');
    // Unlike a capacity of 0, an excessive one still empties the first position.
    EXPECT_EQ(api.sprintf_s(buf, 0x80000000UL, "a"), -1);
    EXPECT_EQ(buf[0], '\0');
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(api.sprintf_s(buf, 1, ""), 0);
    EXPECT_EQ(buf[0], '\0');
    // Width padding that does not fit is a failure too.
    EXPECT_EQ(api.sprintf_s(buf, sizeof buf, "%100d", 1), -1);
    EXPECT_EQ(buf[0], '\0');
}

TEST_P(Formatted, SnprintfTruncationRule) {
    const Api& api = GetParam();
    struct Row {
        const char* what;
        size_t destMax;
        size_t count;
        const char* text;
        int result;
        const char* after;
    };
    // What happens to a text that does not fit depends on count against capacity. Below it, as
    // with 3 of 5, the first three characters stay and the result is -1; at or above it the target
    // is emptied with the same -1. A caller therefore has to look at the text to tell the two
    // apart. If the text fits, a larger count does no harm.
    const Row rows[] = {
        {"count below capacity keeps the cut text", 5, 3, "abcdef", -1, "abc"},
        {"count above capacity clears", 5, 10, "abcdef", -1, ""},
        {"count equal to capacity clears", 5, 5, "abcdef", -1, ""},
        {"exact fit under count", 5, 4, "abcd", 4, "abcd"},
        {"exact fit at count", 5, 3, "abc", 3, "abc"},
        {"short text", 5, 3, "ab", 2, "ab"},
        {"count 0", 5, 0, "abc", -1, ""},
        {"fits capacity when count is larger", 5, 10, "abcd", 4, "abcd"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(api.name) + ": " + r.what);
        char buf[8];
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(api.snprintf_s(buf, r.destMax, r.count, "%s", r.text), r.result);
        EXPECT_STREQ(buf, r.after);
        // All rows use a capacity of 5, so index 5 lies behind it but still inside the array of 8.
        EXPECT_EQ(buf[r.destMax], 'x');  // nothing past the capacity
    }
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(api.snprintf_s(buf, 5, 0x7FFFFFFFUL, "a"), -1);  // count above the limit
    EXPECT_EQ(buf[0], '\0');
    std::memset(buf, 'x', sizeof buf);
    // The largest count accepted, one below INT_MAX; together with the call before it, this pins
    // both sides of the limit.
    EXPECT_EQ(api.snprintf_s(buf, 5, 0x7FFFFFFEUL, "a"), 1);
    EXPECT_EQ(api.snprintf_s(nullptr, 5, 3, "a"), -1);
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(api.snprintf_s(buf, 5, 3, nullptr), -1);
    EXPECT_EQ(buf[0], '\0');
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(api.snprintf_s(buf, 0, 3, "a"), -1);
    EXPECT_EQ(buf[0], 'x');
    // The formatter stops at the first character that does not fit, before it sees a later fault.
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(api.snprintf_s(buf, 8, 3, "abcdef%n"), -1);
    EXPECT_STREQ(buf, "abc");
    // Cut inside a conversion.
    std::memset(buf, 'x', sizeof buf);
    // "n=" uses two of the four places, so two digits of the number are left standing.
    EXPECT_EQ(api.snprintf_s(buf, 8, 4, "n=%d", 12345), -1);
    EXPECT_STREQ(buf, "n=12");
}

TEST_P(Formatted, ListForms) {
    const Api& api = GetParam();
    char buf[16];
    EXPECT_EQ(listPrint(api, buf, sizeof buf, "%s=%d", "k", 7), 3);
    EXPECT_STREQ(buf, "k=7");
    // "k=7" needs four places with its terminator, so the capacity of 3 clears the text. The count
    // of 2 in the next call keeps the beginning.
    EXPECT_EQ(listPrint(api, buf, 3, "%s=%d", "k", 7), -1);
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(listPrintN(api, buf, sizeof buf, 2, "%s=%d", "k", 7), -1);
    EXPECT_STREQ(buf, "k=");
    wchar_t wbuf[16];
    EXPECT_EQ(listPrintW(api, wbuf, 16, L"%s=%d", L"k", 7), 3);
    EXPECT_EQ(std::wstring(wbuf), L"k=7");
}

TEST_P(Formatted, WideFormat) {
    const Api& api = GetParam();
    struct Row {
        int line;
        std::wstring expected;
        std::function<int(wchar_t*, size_t)> call;
    };
// Captures by reference, unlike OUT: the rows use the local api and must not outlive this test
// body.
#define WOUT(expected, ...) \
    Row { __LINE__, expected, [&](wchar_t* b, size_t n) { return api.swprintf_s(b, n, __VA_ARGS__); } }
    // A bare %s or %c takes wide arguments here. %hs and %S take 8-bit ones, and lS is wide again,
    // so an argument of the wrong width would be read as garbage.
    const Row rows[] = {
        WOUT(L"42 -0042 0xff", L"%d %05d %#x", 42, -42, 255),
        WOUT(L"wide narrow NARROW wide2", L"%s %hs %S %lS", L"wide", "narrow", "NARROW", L"wide2"),
        WOUT(L"x y z", L"%c %hc %C", L'x', 'y', 'z'),
        WOUT(L"  ab|", L"%4s|", L"ab"),
        WOUT(L"1.50e+000 0.1 1.50000", L"%.2e %.1f %g", 1.5, 0.05, 1.5),
        WOUT(L" (null)", L"%7s", static_cast<const wchar_t*>(nullptr)),
        WOUT(L"9223372036854775807", L"%ld", LONG_MAX),
        WOUT(L"\u00e9t\u00e9", L"%s", L"\u00e9t\u00e9"),
    };
#undef WOUT
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(api.name) + " line " + std::to_string(r.line));
        wchar_t buf[64];
        std::wmemset(buf, L'x', 64);
        EXPECT_EQ(r.call(buf, 64), static_cast<int>(r.expected.size()));
        EXPECT_EQ(std::wstring(buf), r.expected);
    }
    wchar_t buf[8];
    std::wmemset(buf, L'x', 8);
    EXPECT_EQ(api.swprintf_s(buf, 4, L"%s", L"abcd"), -1);
    EXPECT_EQ(buf[0], L'\0');
    EXPECT_EQ(api.swprintf_s(buf, 4, L"%n", nullptr), -1);
    EXPECT_EQ(api.swprintf_s(buf, 0x40000000UL, L"a"), -1);
    // The largest wide capacity accepted. The array has eight places, so a function that filled up
    // to the capacity would run past it.
    EXPECT_EQ(api.swprintf_s(buf, 0x3FFFFFFFUL, L"a"), 1);
}

TEST_P(Formatted, MultibyteConversionsFollowTheLocale) {
    const Api& api = GetParam();
    char buf[32];
    {
        CtypeLocale utf8("C.UTF-8");
        ASSERT_TRUE(utf8.ok());
        // The result counts bytes and not characters: 2 + 1 + 2.
        EXPECT_EQ(api.sprintf_s(buf, sizeof buf, "%ls", L"\u00e9t\u00e9"), 5);
        EXPECT_STREQ(buf, "\xc3\xa9t\xc3\xa9");
        // The character takes two bytes, so the width of 3 adds one blank, and the two brackets
        // make it 5.
        EXPECT_EQ(api.sprintf_s(buf, sizeof buf, "[%3lc]", L'\u00e9'), 5);  // padding counts bytes
        EXPECT_STREQ(buf, "[ \xc3\xa9]");
        wchar_t wbuf[16];
        // The reverse direction counts wide characters: five bytes become three.
        EXPECT_EQ(api.swprintf_s(wbuf, 16, L"%hs", "\xc3\xa9t\xc3\xa9"), 3);
        EXPECT_EQ(std::wstring(wbuf), L"\u00e9t\u00e9");
        EXPECT_EQ(api.swprintf_s(wbuf, 16, L"%hs", "\xff"), -1);  // invalid bytes fail the call
    }
    // In the C locale nothing above ASCII converts: a wide character prints nothing at all (not even its
    // padding), a wide string fails the whole call.
    CtypeLocale c("C");
    EXPECT_EQ(api.sprintf_s(buf, sizeof buf, "[%5lc]", L'\u00e9'), 2);
    EXPECT_STREQ(buf, "[]");
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(api.sprintf_s(buf, sizeof buf, "a%ls", L"\u00e9"), -1);
    // The letter already written before the failing conversion is discarded too.
    EXPECT_EQ(buf[0], '\0');
}

INSTANTIATE_TEST_SUITE_P(Libraries, Formatted, ::testing::Values(kPlain, kQor),
                         [](const ::testing::TestParamInfo<Api>& info) { return std::string(info.param.name); });

}  // namespace
