// Base64 tables (RFC 4648 section 10, URL-safe and skipped characters, foreign characters) and the text sink.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "commonlib/qen_base64.h"
#include "commonlib/qen_strfile.h"
#include "kelto_os_mem.h"
#include "testkit/tempdir.h"

namespace {

using velkaro::testkit::readFile;
using velkaro::testkit::TempDir;

// These tests drive the Base64 calls and the text sink through their public C functions. The
// encode and decode helpers wrap the raw calls in std::string, turn a null result into "<null>",
// release the buffer and check the returned length on the way, so the Base64 tests can mostly
// compare strings. The sink tests also read the record's kind and capacity directly, because
// growth steps and adopted strings show only there.
std::string encode(const std::string& bytes, int* result = nullptr) {
    // A non-null start value proves that the call itself stores null when it fails; a pointer that
    // began as null would hide a missing store.
    char* text = reinterpret_cast<char*>(1);
    const int n = QEN_BASE64Encode(reinterpret_cast<const unsigned char*>(bytes.data()),
                                   static_cast<int>(bytes.size()), &text);
    if (result != nullptr) {
        *result = n;
    }
    std::string s = text != nullptr ? std::string(text) : "<null>";
    EXPECT_EQ(text != nullptr ? static_cast<int>(s.size()) : 0, n);
    QEN_BASE64Free(&text);
    EXPECT_EQ(text, nullptr);
    return s;
}

// The decoded bytes, or "<null>" when the result pointer is null.
std::string decode(const std::string& text, int* result = nullptr) {
    unsigned char* data = reinterpret_cast<unsigned char*>(1);
    // The length comes from size(), so a zero byte inside the text reaches the decoder instead of
    // ending the input.
    const int n = QEN_BASE64Decode(text.data(), static_cast<int>(text.size()), &data);
    if (result != nullptr) {
        *result = n;
    }
    if (data == nullptr) {
        EXPECT_EQ(n, 0);
        return "<null>";
    }
    EXPECT_EQ(data[n], 0) << "a zero byte follows the data";
    // Built from the count, because decoded bytes may include zeros that would cut a C string
    // short.
    std::string s(reinterpret_cast<char*>(data), static_cast<std::size_t>(n));
    QEN_BASE64Free(&data);
    return s;
}

// The lengths 1 to 6 cover each tail twice: two padding signs, one and none. For "f" (0x66) the
// bits 011001 10 are filled up to 011001 100000, the values 25 and 32, which gives "Zg" and then
// "==".
TEST(Base64, Rfc4648Vectors) {
    const struct {
        const char* plain;
        const char* coded;
    } cases[] = {{"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain);
        EXPECT_EQ(encode(c.plain), c.coded);
        EXPECT_EQ(decode(c.coded), c.plain);
    }
}

TEST(Base64, EmptyAndNullGiveZeroAndNull) {
    int n = -1;
    EXPECT_EQ(encode("", &n), "<null>");
    EXPECT_EQ(n, 0);
    EXPECT_EQ(decode("", &n), "<null>");
    char* text = reinterpret_cast<char*>(1);
    EXPECT_EQ(QEN_BASE64Encode(nullptr, 3, &text), 0);
    EXPECT_EQ(text, nullptr);
    unsigned char* data = reinterpret_cast<unsigned char*>(1);
    EXPECT_EQ(QEN_BASE64Decode(nullptr, 4, &data), 0);
    EXPECT_EQ(data, nullptr);
    // With nowhere to store a result, both calls must return 0 rather than write through the null
    // pointer.
    EXPECT_EQ(QEN_BASE64Encode(reinterpret_cast<const unsigned char*>("a"), 1, nullptr), 0);
    EXPECT_EQ(QEN_BASE64Decode("QQ==", 4, nullptr), 0);
    QEN_BASE64Free(nullptr);
    data = nullptr;
    QEN_BASE64Free(&data);
}

TEST(Base64, AllByteValuesRoundTrip) {
    std::string all;
    for (int i = 0; i < 256; ++i) {
        all.push_back(static_cast<char>(i));
    }
    // 37 leaves remainder 1 when divided by 3, so the lengths 37, 74, 111 and so on up to 222 run
    // through all three tail sizes in turn.
    for (std::size_t len = 0; len <= all.size(); len += 37) {
        SCOPED_TRACE(len);
        const std::string part = all.substr(0, len);
        if (len == 0) {
            continue;
        }
        EXPECT_EQ(decode(encode(part)), part);
    }
    // 256 bytes make 86 groups, or 344 characters, long enough to show line wrapping at the usual
    // 64 or 76 characters.
    const std::string coded = encode(all);
    EXPECT_EQ(coded.find_first_of("\r\n-_"), std::string::npos) << "no line breaks nor URL-safe characters out";
}

TEST(Base64, UrlSafeAndSkippedCharacters) {
    // Chosen to hit the last two alphabet entries: fb ff bf splits into the values 62, 63, 62, 63,
    // which is "+/+/", and fe gives 63 and 32, which is "/g".
    const std::string bytes("\xfb\xff\xbf\xfe", 4);
    EXPECT_EQ(encode(bytes), "+/+//g==");
    // The text is a std::string so that one case can hold a zero byte; its explicit length 9 is
    // four characters, the zero byte and four more.
    const struct {
        std::string text;
        const char* why;
    } cases[] = {
        {"-_-_/g==", "URL-safe alphabet"},
        {"+/+/\r\n/g==", "CR LF inside"},
        {"+/+/\n/g\n==\n", "LF between groups"},
        {std::string("+/+/\0/g==", 9), "a zero byte inside"},
        {"+/+//g", "padding missing at the end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(decode(c.text), bytes);
    }
}

// A text that is not Base64 is refused whole: a foreign character, padding anywhere but at the end of the last
// group, a lone value at the end.
TEST(Base64, ForeignCharacterFailsWhole) {
    // The first seven cases hold a foreign character, among them a space, a tab and a byte above
    // 127. The next two have padding before the end. The last three leave a lone value, whose 6
    // bits cannot make a byte.
    const char* cases[] = {"Zm9v YmFy", "Zm9v\tYmFy", "Zm9v*", "Zm9v.", "\x80Zm9v", "Zm9v\"", "Zm9v!",
                           "+/+/=/g", "Zm8=Zm8=", "Zm9vY", "Z", "Z==="};
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        int n = -1;
        EXPECT_EQ(decode(c, &n), "<null>");
        EXPECT_EQ(n, 0);
    }
}

TEST(Base64, GroupTails) {
    // n values at the end (n from 2 to 4) give n - 1 bytes (a lone value is refused: ForeignCharacterFailsWhole).
    EXPECT_EQ(decode("Zm9vYg"), "foob");
    // Seven values are one full group and three more, so 3 + 2 = 5 bytes come out even without
    // padding.
    EXPECT_EQ(decode("Zm9vYmE"), "fooba");
    EXPECT_EQ(decode("Zm9vYmFy"), "foobar");
}

TEST(Base64, LengthBoundsTheRead) {
    const char text[] = "Zm9vYmFy";
    unsigned char* data = nullptr;
    // Only the first four of the eight characters may be read, so "bar" must not appear.
    EXPECT_EQ(QEN_BASE64Decode(text, 4, &data), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data)), "foo");
    QEN_BASE64Free(&data);
}

// ---- Text sink ----

TEST(StrFile, MemorySinkGrowsBy256) {
    QEN_STRFILE_S* sink = QEN_STRFILEOpen(16);
    ASSERT_NE(sink, nullptr);
    EXPECT_EQ(sink->kind, QEN_STRFILE_MEMORY);
    EXPECT_EQ(sink->capacity, 16U);
    EXPECT_STREQ(QEN_STRFILEBuffer(sink), "");
    const std::string forty(40, 'x');
    EXPECT_EQ(QEN_STRFILEPrintf(sink, "%s", forty.c_str()), 40);
    // 40 characters and the terminator need 41 bytes, and one step from 16 gives 272.
    EXPECT_EQ(sink->capacity, 272U);
    EXPECT_EQ(QEN_STRFILETell(sink), 40U);
    EXPECT_EQ(QEN_STRFILEBuffer(sink), forty);
    EXPECT_EQ(QEN_STRFILEPrintf(sink, "-%d-%s", 7, "ab"), 5);
    EXPECT_EQ(QEN_STRFILEBuffer(sink), forty + "-7-ab");
    const std::string big(600, 'y');
    EXPECT_EQ(QEN_STRFILEPrintf(sink, "%s", big.c_str()), 600);
    // The text is now 40 + 5 + 600 = 645 characters and needs 646 bytes. One step gives 528, which
    // is too small; two give 784.
    EXPECT_EQ(sink->capacity, 272U + 2 * 256) << "the smallest step count that fits 645 characters and the end";
    EXPECT_EQ(QEN_STRFILEBuffer(sink), forty + "-7-ab" + big);
    QEN_STRFILEClose(sink);
}

TEST(StrFile, DefaultCapacityAndExactFit) {
    QEN_STRFILE_S* sink = QEN_STRFILEOpen(0);
    ASSERT_NE(sink, nullptr);
    EXPECT_EQ(sink->capacity, 1024U);
    QEN_STRFILEClose(sink);
    sink = QEN_STRFILEOpen(8);
    ASSERT_NE(sink, nullptr);
    EXPECT_EQ(QEN_STRFILEPrintf(sink, "%s", "1234567"), 7) << "seven characters and the end fit in eight";
    EXPECT_EQ(sink->capacity, 8U);
    // Appending nothing also returns 0, so the result alone does not tell an empty text from a
    // failure.
    EXPECT_EQ(QEN_STRFILEPrintf(sink, "%s", ""), 0);
    EXPECT_EQ(QEN_STRFILEPrintf(sink, "%s", "8"), 1);
    // Seven characters, one more and the terminator need 9 bytes, so the full 8-byte buffer grows
    // by one step to 264.
    EXPECT_EQ(sink->capacity, 264U);
    EXPECT_STREQ(QEN_STRFILEBuffer(sink), "12345678");
    QEN_STRFILEClose(sink);
}

TEST(StrFile, WriteBinNeedsASpareByte) {
    QEN_STRFILE_S* sink = QEN_STRFILEOpen(8);
    ASSERT_NE(sink, nullptr);
    EXPECT_EQ(QEN_STRFILEWriteBin(sink, "12345678", 8), 0) << "no byte to spare";
    EXPECT_EQ(QEN_STRFILETell(sink), 0U);
    EXPECT_EQ(QEN_STRFILEWriteBin(sink, "1234567", 7), 1);
    EXPECT_EQ(QEN_STRFILETell(sink), 7U);
    EXPECT_EQ(sink->capacity, 8U);
    // One byte is left, but it is the spare one, so even a single byte is refused.
    EXPECT_EQ(QEN_STRFILEWriteBin(sink, "x", 1), 0);
    EXPECT_EQ(QEN_STRFILEWriteBin(sink, nullptr, 1), 0);
    EXPECT_EQ(QEN_STRFILEWriteBin(nullptr, "x", 1), 0);
    // Compared by count, since WriteBin adds no terminator.
    EXPECT_EQ(std::memcmp(QEN_STRFILEBuffer(sink), "1234567", 7), 0);
    QEN_STRFILEClose(sink);
}

TEST(StrFile, FlushResizeAndNulls) {
    QEN_STRFILE_S* sink = QEN_STRFILEOpen(32);
    ASSERT_NE(sink, nullptr);
    EXPECT_EQ(QEN_STRFILEPrintf(sink, "hello %s", "world"), 11);
    EXPECT_EQ(QEN_STRFILEFlush(sink), 1);
    EXPECT_EQ(QEN_STRFILETell(sink), 0U);
    EXPECT_EQ(QEN_STRFILEPrintf(sink, "%s", "hi"), 2);
    // The shorter text starts at offset 0 and brings its own terminator, so the rest of "hello
    // world" does not show.
    EXPECT_STREQ(QEN_STRFILEBuffer(sink), "hi");
    EXPECT_EQ(QEN_STRFILEReSize(sink, 64), 1);
    EXPECT_EQ(sink->capacity, 64U);
    EXPECT_EQ(QEN_STRFILETell(sink), 0U);
    EXPECT_STREQ(QEN_STRFILEBuffer(sink), "");
    // Size 0 succeeds and leaves the sink without a buffer, unlike opening with 0, which picks the
    // default.
    EXPECT_EQ(QEN_STRFILEReSize(sink, 0), 1);
    EXPECT_EQ(QEN_STRFILEBuffer(sink), nullptr);
    EXPECT_EQ(QEN_STRFILEPrintf(sink, "%s", "back"), 4) << "a sink without buffer grows a new one";
    EXPECT_STREQ(QEN_STRFILEBuffer(sink), "back");
    QEN_STRFILEClose(sink);

    // A null sink counts as success only for resizing; flush and print report 0 for it.
    EXPECT_EQ(QEN_STRFILEReSize(nullptr, 10), 1);
    EXPECT_EQ(QEN_STRFILETell(nullptr), 0U);
    EXPECT_EQ(QEN_STRFILEBuffer(nullptr), nullptr);
    EXPECT_EQ(QEN_STRFILEFlush(nullptr), 0);
    EXPECT_EQ(QEN_STRFILEPrintf(nullptr, "x"), 0);
    EXPECT_EQ(QEN_STRFILEOpenEx(nullptr), nullptr);
    QEN_STRFILEClose(nullptr);
}

TEST(StrFile, OpenExTakesTheStringAndCanGrow) {
    // The string must come from the adapter's allocator because the sink releases it there. Six
    // bytes hold five characters and the terminator.
    auto* text = static_cast<char*>(ZORP_MemMallocD(6, __LINE__, __FILE__));
    std::memcpy(text, "abcde", 6);
    QEN_STRFILE_S* sink = QEN_STRFILEOpenEx(text);
    ASSERT_NE(sink, nullptr);
    EXPECT_EQ(QEN_STRFILETell(sink), 5U);
    EXPECT_EQ(sink->capacity, 0U);
    EXPECT_EQ(QEN_STRFILEBuffer(sink), text);
    EXPECT_EQ(QEN_STRFILEPrintf(sink, "%d", 12), 2);
    // 5 + 2 characters and the terminator need 8 bytes, and one step from capacity 0 gives 256.
    // The text has moved by now, so the pointer text is no longer valid.
    EXPECT_EQ(sink->capacity, 256U);
    EXPECT_STREQ(QEN_STRFILEBuffer(sink), "abcde12");
    QEN_STRFILEClose(sink);
}

TEST(StrFile, FileSink) {
    TempDir dir;
    const std::string path = dir.file("sink.txt");
    QEN_STRFILE_S* sink = QEN_STRFILEFOpen(path.c_str());
    ASSERT_NE(sink, nullptr);
    EXPECT_EQ(sink->kind, QEN_STRFILE_FILE);
    EXPECT_EQ(QEN_STRFILEPrintf(sink, "n=%d;", 42), 5);
    EXPECT_EQ(QEN_STRFILEWriteBin(sink, "\0\1", 2), 1);
    // Five formatted characters and two raw bytes, the zero byte counted like any other.
    EXPECT_EQ(QEN_STRFILETell(sink), 7U);
    EXPECT_EQ(QEN_STRFILEBuffer(sink), nullptr);
    EXPECT_EQ(QEN_STRFILEReSize(sink, 10), 1);
    // Stdio may still hold the bytes in its own buffer, so the flush must come before the file is
    // read back through its path.
    EXPECT_EQ(QEN_STRFILEFlush(sink), 1);
    EXPECT_EQ(readFile(path), std::string("n=42;\0\1", 7));
    QEN_STRFILEClose(sink);
    // Opening for writing creates a missing file but not a missing directory.
    EXPECT_EQ(QEN_STRFILEFOpen(dir.file("missing/x.txt").c_str()), nullptr);
    EXPECT_EQ(QEN_STRFILEFOpen(nullptr), nullptr);
}

}  // namespace
