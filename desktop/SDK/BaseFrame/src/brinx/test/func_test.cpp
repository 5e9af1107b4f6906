// Character, string and memory helpers, folders, the settings-file writer and IPv4 text.
#include <arpa/inet.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

#include "brinx/base/base_exception.h"
#include "brinx/base/base_func.h"
#include "testkit/tempdir.h"

using namespace brinx;
using velkaro::testkit::readFile;
using velkaro::testkit::TempDir;
using velkaro::testkit::writeFile;

namespace {

// Reduces a comparison result to -1, 0 or 1, since only its sign is compared with the table. For
// -7 it gives 0 - 1 = -1.
int sign(int v) { return (v > 0) - (v < 0); }

TEST(Func, StrLenNAndCopy) {
    // The result is the smaller of the length and the limit, and a null string counts as length 0.
    EXPECT_EQ(StrLenN("abc", 2), 2u);
    EXPECT_EQ(StrLenN("abc", 10), 3u);
    EXPECT_EQ(StrLenN("", 5), 0u);
    EXPECT_EQ(StrLenN(nullptr, 5), 0u);
    EXPECT_EQ(StrLenN("abc", 0), 0u);
    char buf[8];
    EXPECT_STREQ(StrCopy(buf, "abc"), "abc");
    // The limit counts characters without the terminator, so a limit of 2 writes three bytes. The
    // target must have room for one more than the limit.
    EXPECT_STREQ(StrCopy(buf, "abcdef", 2), "ab");
    EXPECT_STREQ(StrCopy(buf, nullptr, 3), "");
    // A null target is handed back and nothing is written.
    EXPECT_EQ(StrCopy(nullptr, "x"), nullptr);
}

TEST(Func, StrCmp) {
    // Expected values are signs. Null ranks with the empty string and below any text, and a string
    // that is a prefix of the other ranks first. With a limit of 2, "abx" equals "ABy" once case
    // is ignored, because the third characters are not reached.
    struct Case {
        const char* a;
        const char* b;
        size_t n;
        bool ignoreCase;
        int expected;
    } cases[] = {
        {nullptr, "", npos, false, 0},  {"", "a", npos, false, -1},   {"a", nullptr, npos, false, 1},
        {"ABC", "abd", npos, true, -1}, {"ABC", "abc", npos, true, 0}, {"abc", "abd", 2, false, 0},
        {"abc", "abd", 0, false, 0},    {"abx", "ABy", 2, true, 0},   {"ab", "abc", npos, true, -1},
        {"b", "a", npos, false, 1},
    };
    for (const auto& c : cases) {
        // Null arguments are replaced before the trace text is built, since a std::string must not
        // be made from a null pointer.
        SCOPED_TRACE(std::string(c.a ? c.a : "<null>") + " vs " + (c.b ? c.b : "<null>"));
        EXPECT_EQ(sign(StrCmp(c.a, c.b, c.n, c.ignoreCase)), c.expected);
    }
    // The limit cuts both views: "abc" and "ab" are equal within two characters, though the longer
    // one ranks higher without a limit.
    EXPECT_EQ(StrCmp(istr("abc"), istr("ab"), 2), 0);
    EXPECT_LT(StrCmp(istr("ab"), istr("abc")), 0);
    EXPECT_GT(StrCmp(istr("abd"), istr("abc")), 0);
    EXPECT_EQ(StrCmp(istr("ABC"), istr("abc"), npos, true), 0);
    EXPECT_EQ(StrCmp(istr(), istr("")), 0);
    EXPECT_LT(StrCmp(istr(""), istr("a")), 0);
    // Views need no terminator.
    EXPECT_EQ(StrCmp(istr("abcX", 3), istr("abcY", 3)), 0);
    // Each view is compared with the start of the text only: "b" occurs in "abc" but not at its
    // beginning.
    EXPECT_TRUE(StrBeginWith("abc", istr("ab")));
    EXPECT_TRUE(StrBeginWith("abc", istr("")));
    EXPECT_FALSE(StrBeginWith("abc", istr("b")));
}

TEST(Func, CaseDigitsAndTrim) {
    EXPECT_TRUE(StrIsAllDigits("0123"));
    EXPECT_FALSE(StrIsAllDigits("12a"));
    EXPECT_FALSE(StrIsAllDigits(""));
    EXPECT_FALSE(StrIsAllDigits(nullptr));
    // An array and not a pointer to a literal, because the case helpers change the characters in
    // place and return the same pointer.
    char s[] = "abCd";
    // The limit of 2 leaves the rest alone: 'C' was upper case already and 'd' stays lower case.
    EXPECT_STREQ(StrToUpper(s, 2), "ABCd");
    EXPECT_STREQ(StrToLower(s, npos), "abcd");
    EXPECT_EQ(StrToUpper(nullptr, 3), nullptr);
    std::string t = "ab \t\r\n";
    // Blanks, tabs, carriage returns and line feeds are all taken from the end, in place.
    StrTrimRight(t);
    EXPECT_EQ(t, "ab");
    std::wstring w = L"ab  ";
    StrTrimRight(w);
    EXPECT_EQ(w, L"ab");
    std::string q = "'x'";
    // Removes the given character from both ends. In the wide case below nothing else is left, and
    // the result is an empty string, not an error.
    trimLeftRight(q, '\'');
    EXPECT_EQ(q, "x");
    std::wstring wq = L"\"\"";
    trimLeftRight(wq, L'"');
    EXPECT_EQ(wq, L"");
}

TEST(Func, Memory) {
    char buf[4] = {1, 2, 3, 4};
    EXPECT_EQ(MemSet(nullptr, 0, 3), nullptr);
    // Only the first two bytes are set, so buf[2] keeps its 3.
    EXPECT_EQ(MemSet(buf, 9, 2), buf);
    EXPECT_EQ(buf[1], 9);
    EXPECT_EQ(buf[2], 3);
    EXPECT_EQ(MemCopy(buf, "xy", 2), buf);
    EXPECT_EQ(buf[0], 'x');
    // A null source is tolerated, and the target is still what comes back.
    EXPECT_EQ(MemCopy(buf, nullptr, 2), buf);
    EXPECT_EQ(MemCopy(nullptr, "x", 1), nullptr);
    char z[4];
    // Adds a terminator after the copied bytes, so a count of 2 needs three bytes in the target.
    // With a null source just the terminator is left.
    MemCopyZ(z, "abc", 2);
    EXPECT_STREQ(z, "ab");
    MemCopyZ(z, nullptr, 2);
    EXPECT_STREQ(z, "");
    EXPECT_EQ(MemCmp(nullptr, nullptr, 3), 0);
    // Null ranks below any real block and two nulls are equal, so neither side is read when one is
    // missing.
    EXPECT_EQ(MemCmp(nullptr, "a", 1), -1);
    EXPECT_EQ(MemCmp("a", nullptr, 1), 1);
    // With a count of 0 the blocks are equal whatever they hold.
    EXPECT_EQ(MemCmp("a", "b", 0), 0);
    EXPECT_LT(MemCmp("a", "b", 1), 0);
}

TEST(Func, HexAndCharIn) {
    // 255 marks a character that is no hex digit; it cannot be mistaken for a digit value, as
    // these run from 0 to 15. Both letter cases are accepted.
    EXPECT_EQ(HexFromChar('g'), 255);
    EXPECT_EQ(HexFromChar('7'), 7);
    EXPECT_EQ(HexFromChar('b'), 11);
    EXPECT_EQ(HexFromChar('F'), 15);
    // Only the low four bits count: 0x1F gives 0xF and so 'F'. Letters come out in upper case.
    EXPECT_EQ(HexToChar(0x1F), 'F');
    EXPECT_EQ(HexToChar(0x0a), 'A');
    // The terminator counts as a member of every set, as with strchr. A caller scanning a string
    // must therefore test for its end separately.
    EXPECT_TRUE(CharIn('\0', "abc"));
    EXPECT_TRUE(CharIn('\0', ""));
    EXPECT_TRUE(CharIn('b', "abc"));
    EXPECT_FALSE(CharIn('d', "abc"));
}

TEST(Func, CharAt) {
    const char* text = "abc";
    // An index equal to the length is still in range and refers to the terminator, so three
    // characters have the valid indexes 0 to 3.
    EXPECT_EQ(&CharAt(text, 3, 3), text + 3);
    // On constant text a bad index yields a reference to a zero character kept elsewhere and does
    // not throw. The address check shows that text + 4 is not touched.
    const char& outside = CharAt(text, 3, 4);
    EXPECT_NE(&outside, text + 4);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(CharAt(static_cast<const char*>(nullptr), 3, 0), 0);
    char buf[] = "abc";
    CharAt(buf, 3, 1) = 'X';
    EXPECT_STREQ(buf, "aXc");
    // The overload for writable text throws instead, for a bad index as well as for a null
    // pointer, because its result can be written through.
    EXPECT_THROW(CharAt(buf, 3, 4), OutOfRangeException);
    EXPECT_THROW(CharAt(static_cast<char*>(nullptr), 3, 0), OutOfRangeException);
    try {
        CharAt(buf, 3, 9);
    } catch (const OutOfRangeException& e) {
        EXPECT_STREQ(e.msg(), "brinx::OutOfRangeException: brinx::OutOfRangeException");
        // The site in the exception is CharAt itself, not the code that passed the bad index.
        EXPECT_STREQ(e.func(), "CharAt");
    }
}

TEST(Func, Print) {
    struct Case {
        char c;
        const char* out;
    } cases[] = {{1, "^A"},      {127, "\\177"}, {27, "<ESC>"}, {'A', "A"}, {0, "<NUL>"}, {8, "<BS>"},
                 {9, "<HT>"},    {10, "<LF>"},   {11, "<VT>"},  {12, "<FF>"}, {13, "<CR>"}, {26, "^Z"},
                 {28, "^\\"},    {31, "^_"},     {' ', " "},    {static_cast<char>(0xC8), "\\310"}};
    // Control characters show either a name or a caret and the character 64 places higher: 1 + 64
    // = 65 gives ^A, 28 + 64 = 92 gives ^\. 127 and bytes from 128 up are written in octal: 127 is
    // \177, 200 is \310.
    for (const auto& c : cases) {
        // Goes through unsigned char first, so that 0xC8 is traced as 200 and not as a negative
        // number where char is signed.
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c.c)));
        std::ostringstream os;
        // The number checks the stream's state after the call: had the octal format stayed on, 10
        // would come out as 12.
        Print(os, c.c) << 10;
        EXPECT_EQ(os.str(), std::string(c.out) + "10");
    }
    std::ostringstream os;
    // The cast picks the overload for strings; a null pointer is shown as a marker and not read.
    Print(os, static_cast<const char*>(nullptr));
    EXPECT_EQ(os.str(), "<null>");
    EXPECT_STREQ(SafeStr(static_cast<const unsigned char*>(nullptr)), "<null>");
}

TEST(Func, CharClasses) {
    EXPECT_TRUE(CharIsSpace(' '));
    // The same name takes wide characters too.
    EXPECT_TRUE(CharIsSpace(L'\t'));
    EXPECT_FALSE(CharIsSpace('x'));
    EXPECT_TRUE(CharIsPrint(' '));
    EXPECT_FALSE(CharIsPrint('\x7f'));
    EXPECT_TRUE(CharIsCntrl('\n'));
    EXPECT_TRUE(CharIsUpper('Q'));
    EXPECT_TRUE(CharIsLower('q'));
    EXPECT_TRUE(CharIsAlpha('q'));
    EXPECT_TRUE(CharIsDigit('5'));
    EXPECT_TRUE(CharIsXdigit('e'));
    EXPECT_TRUE(CharIsAlnum('e'));
    EXPECT_TRUE(CharIsPunct('!'));
    EXPECT_TRUE(CharIsGraph('!'));
    EXPECT_FALSE(CharIsGraph(' '));
    // Bytes from 128 up are classified without sign trouble.
    EXPECT_FALSE(CharIsDigit(static_cast<char>(0xB2)));
}

TEST(Func, EnvironmentAndErrors) {
    setenv("BRINX_TEST_VAR", "v1", 1);
    // Qualified because the C library declares a function of this name as well. An unset variable
    // and a null name both give an empty result, so neither needs a null check.
    EXPECT_EQ(brinx::getenv("BRINX_TEST_VAR").str(), "v1");
    unsetenv("BRINX_TEST_VAR");
    EXPECT_TRUE(brinx::getenv("BRINX_TEST_VAR").empty());
    EXPECT_TRUE(brinx::getenv(nullptr).empty());
    // errno holds another error than the one asked for, to show that an explicit code wins and
    // that building the message leaves errno alone.
    errno = EACCES;
    EXPECT_EQ(getLastErrorMsg(ENOENT).str(), std::string("(2) ") + std::strerror(ENOENT));
    EXPECT_EQ(errno, EACCES);
    // Without an argument the code comes from errno, still EACCES, which is 13 on Linux. This
    // depends on the call above having preserved it.
    EXPECT_EQ(getLastErrorMsg().str(), std::string("(13) ") + std::strerror(EACCES));
    EXPECT_EQ(getLastErrno(), EACCES);
}

TEST(Func, NormalizeName) {
    // A run of colons and dots of any mix becomes one dot, so "x..y::z." turns into "x.y.z."; a
    // separator at the end is reduced but not removed.
    EXPECT_EQ(normalizeName(istr("a::b")).str(), "a.b");
    EXPECT_EQ(normalizeName(istr("a.:b")).str(), "a.b");
    EXPECT_EQ(normalizeName(istr("x..y::z.")).str(), "x.y.z.");
    EXPECT_EQ(normalizeName(istr()).str(), "");
}

TEST(Func, Ipv4) {
    const unsigned long a = ip_aton(istr("192.168.1.2"));
    in_addr expected{};
    inet_pton(AF_INET, "192.168.1.2", &expected);
    // The value is in network byte order, like s_addr, so it can go into a socket address without
    // htonl but does not sort by address on little-endian machines.
    EXPECT_EQ(a, static_cast<unsigned long>(expected.s_addr));
    EXPECT_EQ(ip_ntoa(a).str(), "192.168.1.2");
    // An octet above 255 makes the whole address invalid, and all bits set is the failure value.
    EXPECT_EQ(ip_aton(istr("300.1.1.1")), 0xFFFFFFFFul);
    // The view need not be terminated.
    EXPECT_EQ(ip_aton(istr("10.0.0.1xyz", 8)), ip_aton(istr("10.0.0.1")));
}

TEST(Folders, ProgramDirIsTheExecutablesFolder) {
    // The link /proc/self/exe exists on Linux only. The expected folder is everything before the
    // last slash, so it carries no slash at its end.
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(getProgramDir().str(), exe.substr(0, exe.rfind('/')));
}

TEST(Folders, SupportPathAndCertificate) {
    TempDir dir;
    // Keeps the test out of the user's own data folder. It has to be set before the first lookup
    // in this process, because the path found then is kept for good.
    setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    const std::string support = getApplicationSupportPath().str();
    EXPECT_EQ(support, dir.path() + "/brinx_test");
    const std::string certDir = support + "/cert/";
    // Without a certificate the result is the folder itself, with a slash at its end, even while
    // that folder does not exist yet.
    EXPECT_EQ(getCertFullPath().str(), certDir);
    std::filesystem::create_directories(certDir + "sub");
    ASSERT_TRUE(writeFile(certDir + "notes.txt", "x"));
    // Neither a file of another type nor an empty subfolder changes the answer.
    EXPECT_EQ(getCertFullPath().str(), certDir);
    // Found although it lies one level down and its extension is in upper case.
    ASSERT_TRUE(writeFile(certDir + "sub/client.PEM", "x"));
    EXPECT_EQ(getCertFullPath().str(), certDir + "sub/client.PEM");
    unsetenv("XDG_DATA_HOME");
    // Cached: the folder stays once found.
    EXPECT_EQ(getApplicationSupportPath().str(), support);
}

// One call of the writer with the whole file before and after it. Where result is false, after
// repeats before, since a refused write must leave the file alone.
struct IniCase {
    const char* name;
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    bool result;
    const char* after;
};

TEST(IniWriter, Table) {
    // New keys go to the end of their section, and a missing section goes to the end of the file,
    // after a line feed if the last line lacks one. Lines of the section being edited may lose
    // outer blanks: " a=1 \r" becomes "a=1". The byte 0xff cannot occur in valid UTF-8, so it
    // makes the write fail both in the value and in a line already there.
    const IniCase cases[] = {
        {"replace", "[A]\nk=1\n[B]\n", "A", "k", "2", true, "[A]\nk=2\n[B]\n"},
        {"add at section end", "[A]\nk=1\n[B]\n", "A", "j", "3", true, "[A]\nk=1\nj=3\n[B]\n"},
        {"add at file end", "[A]\nk=1\n[B]", "B", "j", "3", true, "[A]\nk=1\n[B]\nj=3\n"},
        {"missing section appended", "[A]\nk=1\n[B]\n", "C", "j", "3", true, "[A]\nk=1\n[B]\n[C]\nj=3\n"},
        {"missing section after a last line without line feed", "[A]\nk=1", "C", "j", "3", true,
         "[A]\nk=1\n[C]\nj=3\n"},
        {"empty file", "", "C", "j", "3", true, "[C]\nj=3\n"},
        {"section names match exactly", "[AB]\nk=1\n[A]\n", "A", "k", "2", true, "[AB]\nk=1\n[A]\nk=2\n"},
        {"blanks inside brackets", "[ A ]\nk=1\n", "A", "k", "2", true, "[ A ]\nk=2\n"},
        {"key compared whole", "[S]\nServerPort=1\n", "S", "Port", "8", true, "[S]\nServerPort=1\nPort=8\n"},
        {"key with blanks", "[S]\n k = 1\n", "S", "k", "2", true, "[S]\nk=2\n"},
        {"other key lines trimmed", "[S]\n a=1 \r\nk=1\n", "S", "k", "2", true, "[S]\na=1\nk=2\n"},
        {"utf-8 kept byte for byte", "[S]\nname=\xe4\xb8\xad\xe6\x96\x87\n[T]\nx=\xc5\x81\n", "T", "x",
         "\xe2\x82\xac", true, "[S]\nname=\xe4\xb8\xad\xe6\x96\x87\n[T]\nx=\xe2\x82\xac\n"},
        {"comments kept", "; c\n[A]\n# h\nk=1\n", "A", "k", "5", true, "; c\n[A]\n# h\nk=5\n"},
        {"empty section name", "[A]\n", "", "k", "1", false, "[A]\n"},
        {"empty key", "[A]\n", "A", "", "1", false, "[A]\n"},
        {"invalid utf-8 value", "[A]\n", "A", "k", "\xff", false, "[A]\n"},
        {"invalid utf-8 line", "[A]\nk=\xff\n", "A", "k", "1", false, "[A]\nk=\xff\n"},
        // A line break would let a value forge lines of its own, such as a section ahead of the real one.
        {"line feed in value", "[A]\nk=1\n[B]\nServerPort=1\n", "A", "k", "evil\n[B]\nServerPort=6666", false,
         "[A]\nk=1\n[B]\nServerPort=1\n"},
        {"carriage return in value", "[A]\nk=1\n", "A", "k", "x\ry", false, "[A]\nk=1\n"},
        {"line feed in key", "[A]\nk=1\n", "A", "k\nj", "1", false, "[A]\nk=1\n"},
        {"carriage return in key", "[A]\nk=1\n", "A", "k\r", "1", false, "[A]\nk=1\n"},
        {"line feed in section", "[A]\nk=1\n", "A\n[B", "k", "1", false, "[A]\nk=1\n"},
        {"carriage return in section", "[A]\nk=1\n", "A\r", "k", "1", false, "[A]\nk=1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that no case starts from a file another one wrote.
        TempDir dir;
        const std::string file = dir.file("settings.ini");
        ASSERT_TRUE(writeFile(file, c.before));
        EXPECT_EQ(writeStringToIniFileWithSection(c.section, c.key, c.value, file), c.result);
        // Checked after failures as well, and byte for byte, so changed line ends or encodings
        // would show.
        EXPECT_EQ(readFile(file), c.after);
    }
}

TEST(IniWriter, MissingFileIsCreatedAndLongLinesFail) {
    TempDir dir;
    EXPECT_TRUE(writeStringToIniFileWithSection("A", "k", "1", dir.file("missing.ini")));
    EXPECT_EQ(readFile(dir.file("missing.ini")), "[A]\nk=1\n");
    // The folder is the caller's: a file in a missing one is a failure, and nothing is made.
    EXPECT_FALSE(writeStringToIniFileWithSection("A", "k", "1", dir.file("none/missing.ini")));
    // The writer creates a file but no folders, so a wrong path leaves no trace.
    EXPECT_FALSE(std::filesystem::exists(dir.file("none")));
    EXPECT_FALSE(writeStringToIniFileWithSection("A", "k", "1", ""));
    const std::string file = dir.file("long.ini");
    const std::string before = "[A]\nk=1\n";
    ASSERT_TRUE(writeFile(file, before));
    // "k=" and 600 characters make a line of 602 bytes, over the limit. The write is refused as a
    // whole, not cut short, and the old content stays.
    EXPECT_FALSE(writeStringToIniFileWithSection("A", "k", std::string(600, 'v'), file));
    EXPECT_EQ(readFile(file), before);
    // The longest line that fits: 511 bytes.
    EXPECT_TRUE(writeStringToIniFileWithSection("A", "k", std::string(509, 'v'), file));
    // "k=" and 509 characters come to 511 bytes; the line feed is not counted.
    EXPECT_EQ(readFile(file), "[A]\nk=" + std::string(509, 'v') + "\n");
    // The file shrinks when the new content is shorter.
    EXPECT_TRUE(writeStringToIniFileWithSection("A", "k", "1", file));
    // The file goes from 516 bytes back to 8. If it were overwritten without being cut, the tail
    // of the long value would remain.
    EXPECT_EQ(readFile(file), before);
}

TEST(IniWriter, LineTests) {
    // Blanks and a carriage return around the brackets are ignored, so files with Windows line
    // ends are recognised; both brackets are needed.
    EXPECT_TRUE(isSectionString(" [A] \r"));
    EXPECT_FALSE(isSectionString("[A"));
    EXPECT_TRUE(isCommentString("; x"));
    EXPECT_TRUE(isCommentString("x #"));
    EXPECT_FALSE(isCommentString("# x"));
    EXPECT_TRUE(isKeyValueString("a=b"));
    EXPECT_FALSE(isKeyValueString("ab"));
    // The name must fill the brackets completely, so [AB] is not taken for A, and a bare name is
    // no section.
    EXPECT_TRUE(isSection("[A]", "A"));
    EXPECT_FALSE(isSection("[AB]", "A"));
    EXPECT_FALSE(isSection("A", "A"));
    // A line with the wanted key is rebuilt without its outer blanks. Any other line, such as the
    // one with kk, only loses those blanks and keeps its value.
    EXPECT_EQ(modifyKeyValueStringWithName("k", "v", " k=1 "), "k=v");
    EXPECT_EQ(modifyKeyValueStringWithName("k", "v", " kk=1 "), "kk=1");
}

}  // namespace
