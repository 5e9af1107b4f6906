// Escaping of outside text for log lines: the escapes as one table, then the formatter against the C library's
// own text, and the in-place form at the edges of its buffer.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "logtext/log_text.h"

namespace {

struct EscapeCase {
    std::string in;
    std::string out;
};

const EscapeCase kEscapeCases[] = {
    {"Room 4", "Room 4"},
    {"", ""},
    {"a\r\nb", "a\\r\\nb"},
    {"tab\there", "tab\\there"},
    {std::string("nul\0x", 5), "nul\\x00x"},
    {"\x1b[31mred", "\\x1b[31mred"},
    {"del\x7f", "del\\x7f"},
    {"\x01\x1f", "\\x01\\x1f"},
    // C1 controls in UTF-8 (NEL, CSI), but not other text above 0x7F.
    {"a\xc2\x85z", "a\\xc2\\x85z"},
    {"\xc2\x9b" "2J", "\\xc2\\x9b2J"},
    {"caf\xc3\xa9 \xc2\xa0", "caf\xc3\xa9 \xc2\xa0"},
    {"\xe4\xbc\x9a\xe8\xae\xae", "\xe4\xbc\x9a\xe8\xae\xae"},
    {"\xc2", "\xc2"},
    {"\xc2\xc2\x85", "\xc2\\xc2\\x85"},
    // Backslashes stay: only real control characters can break a line.
    {"C:\\logs\\n.txt", "C:\\logs\\n.txt"},
};

TEST(LogText, EscapeTable) {
    for (const EscapeCase& c : kEscapeCases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(logtext::escaped(c.in), c.out);
        EXPECT_EQ(logtext::needsEscape(c.in), c.in != c.out);
        // The in-place form gives the same text, in a buffer just large enough.
        std::string buffer = c.in;
        buffer.resize(c.out.size());
        EXPECT_EQ(logtext::escapeInPlace(buffer.data(), c.in.size(), buffer.size()),
                  static_cast<long>(c.out.size()));
        EXPECT_EQ(buffer, c.out);
    }
}

TEST(LogText, WideEscapes) {
    EXPECT_EQ(logtext::escaped(std::wstring(L"a\r\n\x1b" L"b\x85\x9f\xa0\x4f1a")),
              L"a\\r\\n\\x1bb\\x85\\x9f\xa0\x4f1a");
}

TEST(LogText, InPlaceRefusesWhatDoesNotFit) {
    char buffer[8] = "a\nb";
    EXPECT_EQ(logtext::escapeInPlace(buffer, 3, 3), -1);
    EXPECT_STREQ(buffer, "a\nb");
    EXPECT_EQ(logtext::escapeInPlace(buffer, 3, 4), 4);  // no room left for a terminator
    EXPECT_EQ(std::string(buffer, 4), "a\\nb");
    EXPECT_EQ(logtext::escapeInPlace(nullptr, 0, 0), -1);
}

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string out;
    EXPECT_TRUE(logtext::vformat(out, format, args));
    va_end(args);
    return out;
}

std::string Libc(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

TEST(LogText, FormatEscapesArgumentsOnly) {
    // The format's own line end stays; the name's is escaped.
    EXPECT_EQ(Format("name:%s\n", "x\r\n[2024-01-01 00:00:00.000][Inf] forged"),
              "name:x\\r\\n[2024-01-01 00:00:00.000][Inf] forged\n");
    EXPECT_EQ(Format("[%c]", '\n'), "[\\n]");
    EXPECT_EQ(Format("%ls|%lc", L"w\nide", static_cast<wint_t>(L'\t')), "w\\nide|\\t");
    EXPECT_EQ(Format("%s", static_cast<const char*>(nullptr)), Libc("%s", static_cast<const char*>(nullptr)));
    // A precision cuts the argument before it is escaped; a width pads the escaped text.
    EXPECT_EQ(Format("%.2s|", "a\nbc"), "a\\n|");
    EXPECT_EQ(Format("[%6s][%-6s][%*s]", "a\n", "b\n", 5, "c"), "[   a\\n][b\\n   ][    c]");
    EXPECT_EQ(Format("%.*s", 1, "\x1b" "b"), "\\x1b");
}

TEST(LogText, FormatKeepsTheCLibraryText) {
    // Everything but text arguments comes out as vsnprintf writes it, with the arguments still in step.
    EXPECT_EQ(Format("%d %5u %-4x| %#o %lld %hhd %hu %zu %td %jd", -3, 7u, 0xabu, 8u, -1234567890123LL, 300, 70000,
                     size_t{9}, ptrdiff_t{-2}, intmax_t{5}),
              Libc("%d %5u %-4x| %#o %lld %hhd %hu %zu %td %jd", -3, 7u, 0xabu, 8u, -1234567890123LL, 300, 70000,
                   size_t{9}, ptrdiff_t{-2}, intmax_t{5}));
    EXPECT_EQ(Format("%.3f %e %g %10.2Lf %a %s", 3.14159, 1e-7, 2.5, 1.5L, 1.0, "end"),
              Libc("%.3f %e %g %10.2Lf %a %s", 3.14159, 1e-7, 2.5, 1.5L, 1.0, "end"));
    int x = 0;
    EXPECT_EQ(Format("%p %% %*.*d", static_cast<void*>(&x), 6, 3, 42),
              Libc("%p %% %*.*d", static_cast<void*>(&x), 6, 3, 42));
    EXPECT_EQ(Format("%-*d|", -4, 1), Libc("%-*d|", -4, 1));
}

TEST(LogText, FormatOddCases) {
    int written = 99;
    // %n writes nothing and does not shift the arguments after it.
    EXPECT_EQ(Format("a%nb%s", &written, "c\n"), "abc\\n");
    EXPECT_EQ(written, 99);
    // Numbered arguments go through the C library whole; its text is escaped then.
    EXPECT_EQ(Format("%2$s-%1$s\n", "a", "b"), "b-a\\n");
    std::string out = "left";
    EXPECT_FALSE(logtext::vformat(out, nullptr, nullptr));
    EXPECT_TRUE(out.empty());
}

int Bounded(char* dest, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = logtext::vformat(dest, size, format, args);
    va_end(args);
    return n;
}

TEST(LogText, BoundedFormatCutsLikeVsnprintf) {
    char small[6];
    EXPECT_EQ(Bounded(small, sizeof small, "%s!", "a\nbcd"), 7);
    EXPECT_STREQ(small, "a\\nbc");
    EXPECT_EQ(Bounded(nullptr, 0, "%s", "\n"), 2);
    char room[16];
    EXPECT_EQ(logtext::format(room, sizeof room, "%d:%s", 5, "\x1b"), 6);
    EXPECT_STREQ(room, "5:\\x1b");
}

TEST(LogText, WideFormat) {
    wchar_t out[64];
    auto wide = [&](const wchar_t* format, ...) {
        va_list args;
        va_start(args, format);
        const int n = logtext::vformat(out, 64, format, args);
        va_end(args);
        return n;
    };
    EXPECT_EQ(wide(L"%ls=%d %s\r\n", L"k\ney", 12, "n\tarrow"), 19);
    EXPECT_STREQ(out, L"k\\ney=12 n\\tarrow\r\n");
}

}  // namespace
