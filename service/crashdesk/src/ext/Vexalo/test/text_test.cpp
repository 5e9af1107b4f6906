// The text and encoding helpers: hex, Base64, random texts, code pages, trimming, splitting, wildcards, paths and
// the tail keeper.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Vexalo/FSecurity.h"
#include "Vexalo/FString.h"
#include "testkit/tempdir.h"

namespace {

using Vexalo::FSecurity;
using Vexalo::FString;
using velkaro::testkit::readFile;
using velkaro::testkit::TempDir;
using velkaro::testkit::writeFile;
using Strings = std::vector<std::string>;

// Feeds the string helpers small inputs whose results can be worked out by hand, mostly from
// tables of input and expected output, and compares Base64 encoding with OpenSSL. Buffers are
// often filled with a marker first, so that a byte written too many or too few shows up. The
// random tests check lengths, alphabet and differing results, as the texts themselves cannot be
// foreseen. The last group cuts real files in a temporary folder and reads back what is left.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

TEST(VexaloHex, ToHexWritesTheTerminatingZero) {
    // The zero byte after the text is written too: n bytes give 2 * (n + 1) digits, so 2 bytes
    // give 6. The second argument picks upper case with 0 and lower case with 1.
    EXPECT_EQ(FString::ToHex(bytes({0x01, 0xAB}), 0), "01AB00");
    EXPECT_EQ(FString::ToHex(bytes({0x01, 0xAB}), 1), "01ab00");
    EXPECT_EQ(FString::ToHex("", 0), "00");
    EXPECT_EQ(FString::ToHex(std::string("\0\xff", 2), 0), "00FF00");
}

TEST(VexaloHex, FromHexKeepsPlacesOfBadDigits) {
    // A bad or missing digit counts as 0 in its own place. "1G2" is read as the pair 1G and a 2
    // with nothing after it, giving 0x10 and 0x20.
    const struct {
        const char* in;
        std::string out;
    } cases[] = {
        {"1G2", bytes({0x10, 0x20})}, {"", ""},       {"a", bytes({0xa0})}, {"zz", bytes({0})},
        {"0aF9", bytes({0x0a, 0xf9})}, {"1 2 ", bytes({0x10, 0x20})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(FString::FromHex(c.in), c.out);
    }
}

TEST(VexaloHex, DigitsPairsAndBlocks) {
    EXPECT_EQ(FString::HexDigitValue('7'), 7);
    EXPECT_EQ(FString::HexDigitValue('f'), 15);
    EXPECT_EQ(FString::HexDigitValue('F'), 15);
    EXPECT_EQ(FString::HexDigitValue('g'), -1);
    char two[3];
    FString::ByteToHex(0xA5, two);
    EXPECT_STREQ(two, "A5");
    unsigned char b = 0xEE;
    FString::HexPairToByte("7F", &b);
    EXPECT_EQ(b, 0x7F);
    FString::HexPairToByte("7f", &b);  // lower case is not a digit here: the conversion ends after "7"
    EXPECT_EQ(b, 0x07);
    // A bad first digit ends the conversion at once, and the 0x07 of the last call is overwritten
    // with 0.
    FString::HexPairToByte("x1", &b);
    EXPECT_EQ(b, 0);
    unsigned char out[3] = {9, 9, 9};
    FString::HexToBytes("00FF1A", out, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 3), bytes({0x00, 0xFF, 0x1A}));
    char hex[6] = "-----";
    size_t length = 0;
    const unsigned char in[2] = {0x0F, 0xF0};
    // No zero byte is written, as the fifth character keeps its dash, so a caller must go by the
    // length.
    HexEncodeUpper(in, 2, hex, &length);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(std::string(hex, 5), "0FF0-");
}

TEST(VexaloBase64, EncodeMatchesOpenSsl) {
    const char* texts[] = {"", "a", "ab", "abc", "abcd", "\xff\xfe\xfd\x00\x01"};
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        // The last text holds a zero byte, where strlen would stop after 3 of its 5 bytes.
        const std::string in(t, t[0] == '\xff' ? 5 : std::strlen(t));
        // Four characters for each started group of 3 bytes, and one for the zero byte that
        // EVP_EncodeBlock adds: 5 bytes need 4 * 2 + 1 = 9. The returned n leaves that zero byte
        // out.
        std::string expected(4 * ((in.size() + 2) / 3) + 1, '\0');
        const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(expected.data()),
                                      reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()));
        expected.resize(static_cast<size_t>(n));
        EXPECT_EQ(FSecurity::Base64Encode(in), expected);
        EXPECT_EQ(FSecurity::Base64Decode(expected), in);
    }
    EXPECT_EQ(FSecurity::Base64Encode("abc"), "YWJj");
    EXPECT_EQ(FSecurity::Base64Encode("ab"), "YWI=");
    EXPECT_EQ(FSecurity::Base64Encode("a"), "YQ==");
}

// Line breaks and blanks between characters are skipped; a text that is not Base64 gives nothing, not what is
// left of it once the rest is dropped.
TEST(VexaloBase64, DecodeRefusesATextThatIsNotBase64) {
    // Missing padding is accepted, so YWJjZA gives abcd, but a lone Y carries 6 bits and no whole
    // byte. One foreign character, or more text after the padding, voids the whole result. A
    // refused text and an empty one look the same to the caller.
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"YW\r\nJj", "abc"}, {"YQ==", "a"},  {"Y", ""},      {"", ""},           {" YW Jj\t", "abc"},
        {"Y=Q=!=", ""},      {"YWJjZA", "abcd"}, {"\x80YQ\xff", ""}, {std::string("Y\0Q", 3), ""}, {"YWJj!", ""},
        {"YQ==YQ==", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(FSecurity::Base64Decode(c.in), c.out);
    }
    FSecurity::InitBase64DecodeTable();
    EXPECT_EQ(FSecurity::Base64Decode("YWJj"), "abc");
}

TEST(VexaloBase64, IntoCallerBuffers) {
    const unsigned char in[4] = {'a', 'b', 'c', 'd'};
    char out[9];
    std::memset(out, '#', sizeof out);
    // The return value leaves out the zero byte, so 4 bytes give 8 characters in a buffer of 9.
    EXPECT_EQ(Base64EncodeInto(in, 4, out, 9), 8);
    EXPECT_STREQ(out, "YWJjZA==");
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(Base64EncodeInto(in, 4, out, 8), 8);  // no room for the zero byte
    EXPECT_EQ(std::string(out, 9), "YWJjZA==#");
    EXPECT_EQ(Base64EncodeInto(in, 4, out, 7), -1);  // the second group does not fit
    EXPECT_EQ(std::string(out, 4), "YWJj");

    char* block = nullptr;
    // The callee allocates the block and the caller has to release it with free.
    EXPECT_EQ(Base64EncodeAlloc(in, 4, &block), 8u);
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(block, "YWJjZA==");
    std::free(block);
    // The output size for SIZE_MAX bytes does not fit in a size_t, so the call must refuse before
    // it reads in. block still holds the freed address, which the call has to replace with null.
    EXPECT_EQ(Base64EncodeAlloc(in, SIZE_MAX, &block), 0u);
    EXPECT_EQ(block, nullptr);

    unsigned char decoded[8] = {};
    EXPECT_EQ(Base64DecodeInto(" \tYWJjZA==", decoded, sizeof decoded), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(decoded), 4), "abcd");
    std::memset(decoded, 0, sizeof decoded);
    // The full decoded length 4 is returned although only 2 bytes are stored, so a result above
    // the maximum tells the caller that the output was cut.
    EXPECT_EQ(Base64DecodeInto("YWJjZA", decoded, 2), 4u);  // writes at most the maximum
    EXPECT_EQ(std::string(reinterpret_cast<char*>(decoded), 3), std::string("ab\0", 3));
    EXPECT_EQ(Base64DecodeInto("\n YWJj", decoded, sizeof decoded), 0u);  // only blanks and tabs are skipped
    EXPECT_EQ(Base64DecodeInto("Y", decoded, sizeof decoded), 0u);
    // Cleared first, so that the zero at the start shows nothing was stored before the tail was
    // met.
    std::memset(decoded, 0, sizeof decoded);
    EXPECT_EQ(Base64DecodeInto("YWJjZA==tail", decoded, sizeof decoded), 0u);  // no run kept before a foreign tail
    EXPECT_EQ(decoded[0], 0);
}

TEST(VexaloRandom, TextsUseTheAlphabetAndLengths) {
    const std::string allowed = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+_";
    std::set<char> seen;
    // 200 texts of 24 characters are 4800 draws, about 75 for each of the 64 characters, so chance
    // leaves practically none of them out.
    for (int round = 0; round < 200; ++round) {
        const std::string key = FSecurity::GetRandomString(24);
        ASSERT_EQ(key.size(), 24u);
        for (char c : key) {
            ASSERT_NE(allowed.find(c), std::string::npos) << key;
            seen.insert(c);
        }
    }
    EXPECT_EQ(seen.size(), 64u) << "every character of the alphabet turns up";
    EXPECT_EQ(FSecurity::GetRandomString(8).size(), 8u);
    EXPECT_EQ(FSecurity::GetRandomString(0), "");
    for (int i = 0; i < 50; ++i) {
        // A length of -1 gives a decimal number of 1 to 4 digits without leading zeros.
        const std::string digits = FSecurity::GetRandomString(-1);
        ASSERT_GE(digits.size(), 1u);
        ASSERT_LE(digits.size(), 4u);
        EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos);
        EXPECT_TRUE(digits == "0" || digits[0] != '0') << digits;
    }
    EXPECT_NE(FSecurity::GetRandomString(24), FSecurity::GetRandomString(24));
    EXPECT_EQ(FSecurity::GetRandomBytes(16).size(), 16u);
    // Requests are capped at 128 bytes, and a negative count gives none, so a caller has to look
    // at the size it got.
    EXPECT_EQ(FSecurity::GetRandomBytes(500).size(), 128u);
    EXPECT_EQ(FSecurity::GetRandomBytes(-3).size(), 0u);
}

TEST(VexaloRandom, SafeOnManyThreads) {
    std::vector<std::thread> threads;
    // The slots exist before the threads start and each thread writes only its own, so no lock is
    // needed. They are read after the joins.
    std::vector<std::string> keys(8);
    for (size_t t = 0; t < keys.size(); ++t) {
        threads.emplace_back([&keys, t] { keys[t] = FSecurity::GetRandomString(24); });
    }
    for (std::thread& thread : threads) thread.join();
    // Threads that drew from the same generator state could get equal keys, and the set would then
    // be smaller.
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size());
}

TEST(VexaloCodePage, ConversionsAgreeWithIconv) {
    const std::string gbk = "\xd6\xd0\xce\xc4";  // two characters in CP936
    const std::string utf8 = "\xe4\xb8\xad\xe6\x96\x87";
    EXPECT_EQ(FString::CodePageToUtf8(gbk, 936), utf8);
    EXPECT_EQ(FString::Utf8ToCodePage(utf8, 936), gbk);
    EXPECT_EQ(FString::Utf8ToWide(utf8), L"\u4e2d\u6587");
    // A Linux wchar_t holds U+1F600 in one unit, so there is no surrogate pair, and UTF-8 needs
    // four bytes for it.
    EXPECT_EQ(FString::WideToUtf8(L"\u4e2d\u6587\U0001F600"), utf8 + "\xf0\x9f\x98\x80");
    EXPECT_EQ(FString::CodePageToUtf8("\xe9", 1252), "\xc3\xa9");
    EXPECT_EQ(FString::Utf8ToCodePage("\xe2\x82\xac", 1252), "\x80");
    // The system code page is UTF-8 here.
    EXPECT_EQ(FString::AnsiToUtf8(utf8), utf8);
    EXPECT_EQ(FString::Utf8ToAnsi(utf8), utf8);
    EXPECT_EQ(FString::AnsiToWide("abc"), L"abc");
    EXPECT_EQ(FString::WideToAnsi(L"abc"), "abc");
    // Zero bytes convert too.
    EXPECT_EQ(FString::Utf8ToWide(std::string("a\0b", 3)), std::wstring(L"a\0b", 3));
    // Nothing converts: empty.
    EXPECT_EQ(FString::CodePageToUtf8("abc", 4242424), "");
    EXPECT_EQ(FString::Utf8ToWide(""), L"");
    // Bytes a code page does not know become U+FFFD; characters it cannot hold become "?".
    EXPECT_EQ(FString::Utf8ToWide("a\xff" "b"), L"a\ufffdb");
    EXPECT_EQ(FString::Utf8ToCodePage("\xe4\xb8\xad", 1252), "?");
    const std::string longText(1 << 20, 'x');
    EXPECT_EQ(FString::CodePageToUtf8(longText, 936), longText);
}

TEST(VexaloText, TrimAndBlanks) {
    EXPECT_EQ(FString::Trim("  a b \r\n"), "a b");
    EXPECT_EQ(FString::Trim(std::string("\ta\0\0", 4)), "a");
    EXPECT_EQ(FString::Trim(" \t "), "");
    // The second argument names the characters to drop at the front, the third those to drop at
    // the end.
    EXPECT_EQ(FString::Trim("xxaxx", "x", ""), "axx");
    EXPECT_EQ(FString::RemoveBlanks(std::string(" a\tb\r\nc\0d", 9)), "abcd");
    EXPECT_EQ(FString::IntToString(-42), "-42");
    // Each line gets its break, the short last one too: 5 characters at width 2 give lines of 2, 2
    // and 1. A width of 0 leaves the text on one line.
    EXPECT_EQ(FString::WrapLines("abcde", 2), "ab\r\ncd\r\ne\r\n");
    EXPECT_EQ(FString::WrapLines("", 2), "");
    EXPECT_EQ(FString::WrapLines("ab", 0), "ab\r\n");
}

TEST(VexaloText, Split) {
    // A comma separates even with nothing beside it. Blanks separate only where no comma stands
    // next to them, so "a ," gives a and one empty token, and blanks alone give no token.
    const struct {
        const char* text;
        Strings tokens;
    } cases[] = {
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {" a , b ", {"a", "b"}},
        {"", {}},
        {"   ", {}},
        {"a b;c", {"a", "b", "c"}},
        {"a ,", {"a", ""}},
        {" , ", {"", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Split has to drop the old content of the vector, not add to it.
        Strings out{"stale"};
        EXPECT_EQ(FString::Split(out, c.text), c.tokens.size());
        EXPECT_EQ(out, c.tokens);
    }
    EXPECT_EQ(FString::Split("x*y**", "*", ""), (Strings{"x", "y", "", ""}));
}

TEST(VexaloText, ReplaceAll) {
    EXPECT_EQ(FString::ReplaceAll("aaa", "a", "aa"), "aaaaaa");
    EXPECT_EQ(FString::ReplaceAll("a.b.c", ".", "\\"), "a\\b\\c");
    // An empty search text matches before, between and after the characters, so 2 characters get 3
    // insertions.
    EXPECT_EQ(FString::ReplaceAll("ab", "", "-"), "-a-b-");
    EXPECT_EQ(FString::ReplaceAll("abc", "x", "y"), "abc");
}

TEST(VexaloText, Wildcards) {
    const size_t npos = std::string::npos;
    // Case is ignored and ? takes exactly one character. Starting at 2 or 3 fails on the third
    // character, and "log" at 6 fits.
    EXPECT_EQ(FString::FindWildcard("hello.log", "L?G"), 6u);
    EXPECT_EQ(FString::FindWildcard("abc", ""), 0u);
    EXPECT_EQ(FString::FindWildcard("ab", "abc"), npos);
    EXPECT_EQ(FString::FindWildcard("abc", "x"), npos);

    // end is the place after the match, or npos where a closing * takes the rest. whole needs a
    // start of 0 and a match that reaches the end: "crash.log.old" stops at 9 of 13, and "my
    // crash.log" starts at 3. A pattern of * alone matches nothing.
    const struct {
        const char* text;
        const char* pattern;
        size_t start;
        size_t end;
        bool whole;
    } cases[] = {
        {"crash.log", "*.log", 0, 9, true},
        {"crash.log", "CRASH*", 0, npos, true},
        {"crash.log", "c*.l?g", 0, 9, true},
        {"my crash.log", "crash*", 3, npos, false},
        {"crash.log", "*.txt", npos, npos, false},
        {"crash.log", "*", npos, npos, false},
        {"crash.log", "", npos, npos, false},
        {"crash.log.old", "*.log", 0, 9, false},
        {"aXbXc", "a*c", 0, 5, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " ~ " + c.pattern);
        // A value that no row expects, so a call that leaves end unset is noticed even where
        // nothing matches.
        size_t end = 12345;
        EXPECT_EQ(FString::MatchWildcard(c.text, c.pattern, end), c.start);
        EXPECT_EQ(end, c.end);
        EXPECT_EQ(FString::MatchWildcardStart(c.text, c.pattern), c.start);
        EXPECT_EQ(FString::MatchWildcard(c.text, c.pattern), c.whole);
    }
}

TEST(VexaloPath, AbsoluteAndExisting) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    const std::string program(self, static_cast<size_t>(n));
    const std::string folder = program.substr(0, program.rfind('/') + 1);
    EXPECT_EQ(FString::MakeAbsolutePath("a/b.txt"), folder + "a/b.txt");
    EXPECT_EQ(FString::MakeAbsolutePath("/etc/x"), "/etc/x");
    EXPECT_EQ(FString::MakeAbsolutePath("\\share\\x"), "\\share\\x");
    EXPECT_EQ(FString::MakeAbsolutePath("C:\\x"), "C:\\x");
    // A colon at index 5 still makes the path count as absolute. In the next line it is at index
    // 6, and the program's folder is put in front.
    EXPECT_EQ(FString::MakeAbsolutePath("abcde:x"), "abcde:x");
    EXPECT_EQ(FString::MakeAbsolutePath("abcdef:x"), folder + "abcdef:x");
    // A bare name is found from whatever working directory only if it is looked up in the
    // program's folder.
    EXPECT_TRUE(FString::PathExists(program.substr(program.rfind('/') + 1)));
    EXPECT_TRUE(FString::PathExists("/"));
    EXPECT_FALSE(FString::PathExists("no-such-file-here"));
}

// gtest builds a new object for each test, so each has its own folder, and copy.log does not exist
// until the test writes it.
class VexaloTail : public ::testing::Test {
protected:
    std::wstring path() const { return FString::Utf8ToWide(file_); }
    TempDir dir_;
    // Initialised from dir_, so it must stay declared after it.
    std::string file_ = dir_.file("copy.log");
    const std::string text_ = "line1\nline2\nline3\n";
};

TEST_F(VexaloTail, KeepsWholeLines) {
    // The text is three lines of 6 bytes. Keeping 17 would start inside line1, so the cut moves on
    // to line2 and leaves 12. Keeping 6 starts exactly at line3, which is not dropped. A limit of
    // 18 or more changes nothing.
    const struct {
        long keep;
        std::string left;
    } cases[] = {{10, "line3\n"}, {6, "line3\n"}, {100, text_}, {18, text_}, {17, "line2\nline3\n"}, {0, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keep);
        ASSERT_TRUE(writeFile(file_, text_));
        EXPECT_TRUE(TruncateFrontPartOfFile(path(), c.keep));
        EXPECT_EQ(readFile(file_), c.left);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1) << "no temporary file left";
}

TEST_F(VexaloTail, LongLineStopsAfter511Bytes) {
    const std::string longLine(2000, 'x');
    ASSERT_TRUE(writeFile(file_, longLine));
    EXPECT_TRUE(TruncateFrontPartOfFile(path(), 1000));
    // The search for a line end gives up after 511 bytes, so of the last 1000 bytes 489 stay.
    EXPECT_EQ(readFile(file_).size(), 1000u - 511u);
}

TEST_F(VexaloTail, FailuresLeaveTheFile) {
    EXPECT_FALSE(TruncateFrontPartOfFile(path(), 5)) << "missing file";
    EXPECT_FALSE(TruncateFrontPartOfFile(FString::Utf8ToWide(dir_.path()), 5)) << "a folder";
    // The name is sized so that folder, separator and name make 252 characters in all, however
    // long the temporary folder's own path is.
    const std::string longName = dir_.file(std::string(252 - dir_.path().size() - 1, 'n'));
    ASSERT_TRUE(writeFile(longName, text_));
    EXPECT_FALSE(TruncateFrontPartOfFile(FString::Utf8ToWide(longName), 5)) << "temporary name too long";
    EXPECT_EQ(readFile(longName), text_);
    // A folder that refuses new files: the file stays as it was.
    if (geteuid() != 0) {
        ASSERT_TRUE(writeFile(file_, text_));
        // Without the write right no temporary file can be created beside the original. Root is
        // left out because permissions do not stop it.
        std::filesystem::permissions(dir_.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        EXPECT_FALSE(TruncateFrontPartOfFile(path(), 5));
        // Given back at once, since without the write right the folder's entries could not be
        // removed afterwards.
        std::filesystem::permissions(dir_.path(), std::filesystem::perms::owner_all);
        EXPECT_EQ(readFile(file_), text_);
    }
}

}  // namespace
