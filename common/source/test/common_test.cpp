// Common helpers: limits, dates, DER files, Base64, the circular byte buffer, cursors and integer helpers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "sec_common.h"
#include "sec_error.h"
#include "sec_sys.h"
#include "sec_log.h"
#include "testkit/tempdir.h"

using velkaro::testkit::TempDir;

namespace {

std::vector<std::string> g_reports;
int keepReport(uint32_t, const char*, uint32_t, const char* text) {
    g_reports.push_back(text);
    return 0;
}

class Reports : public ::testing::Test {
protected:
    void SetUp() override {
        g_reports.clear();
        SEC_setLogCallback(keepReport);
    }
    void TearDown() override { SEC_setLogCallback(nullptr); }
};

TEST(CommonLimits, SettersKeepTheirRanges) {
    struct Case {
        int (*set)(uint32_t);
        uint32_t low, high;
    } cases[] = {{SEC_setMaxMovraBuffSize, 1048576, 67108864}, {SEC_setMaxASNBuffSize, 67108864, 536870912},
                 {SEC_setMaxStackDepth, 10, 4095},              {SEC_setMaxReadFileSize, 1, 536870910},
                 {SEC_setEnocdeBase64MaxSize, 65, 536870912}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.set(c.low - 1), -1);
        EXPECT_EQ(c.set(c.high + 1), -1);
        EXPECT_EQ(c.set(c.low), 0);
        EXPECT_EQ(c.set(c.high), 0);
    }
    EXPECT_EQ(SEC_getMaxStackDepth(), 4095u);
    EXPECT_EQ(SEC_setMaxStackDepth(100), 0);
    EXPECT_EQ(SEC_setMaxMovraBuffSize(10485760), 0);
    EXPECT_EQ(SEC_setMaxASNBuffSize(524288000), 0);
    EXPECT_EQ(SEC_setMaxReadFileSize(268435456), 0);
    EXPECT_EQ(SEC_isStrictCheckEnable(), 0u);
    EXPECT_EQ(SEC_toggleStrictCheck(), 1u);
    EXPECT_EQ(SEC_toggleStrictCheck(), 0u);
}

TEST_F(Reports, Dates) {
    SEC_DATETIME_S a = {2024, 1, 1, 0, 0, 0, 0, {}};
    SEC_DATETIME_S b = {2024, 1, 1, 0, 0, 0, 10, {}};
    int32_t difference = 0;
    EXPECT_EQ(SEC_compareDates(&a, &b, &difference), 2);
    EXPECT_EQ(difference, -10);
    int64_t wide = 0;
    EXPECT_EQ(SEC_compareDates_ex(&b, &a, &wide), 3);
    EXPECT_EQ(wide, 10);
    EXPECT_EQ(SEC_compareDates(&a, &a, nullptr), 1);
    EXPECT_EQ(SEC_compareDates(nullptr, &a, &difference), 0);
    EXPECT_TRUE(g_reports.empty());
    SEC_DATETIME_S bad = {1899, 1, 1, 0, 0, 0, 0, {}};
    EXPECT_EQ(SEC_compareDates(&a, &bad, &difference), 0);
    EXPECT_EQ(g_reports, std::vector<std::string>{"Invalid argument\n"});

    SEC_DATETIME_S* now = SEC_sysTime();
    ASSERT_NE(now, nullptr);
    EXPECT_GE(now->uwYear, 2024);
    EXPECT_EQ(now->uwMillSecond, 0);
    tamsec_free(now);
}

TEST_F(Reports, DerFiles) {
    TempDir dir;
    std::string path = dir.file("key.der");
    const uint8_t data[] = {0x30, 0x03, 0x02};
    EXPECT_EQ(SEC_saveDERCodeToFile(data, 3, path.c_str()), 3u);
    uint8_t* read = reinterpret_cast<uint8_t*>(1);
    ASSERT_EQ(SEC_readDERCodeFromFile(&read, path.c_str()), 3u);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(std::memcmp(read, "\x30\x03\x02\0\0", 5), 0);
    tamsec_free(read);
    EXPECT_TRUE(g_reports.empty());

    EXPECT_EQ(SEC_saveDERCodeToFile(data, 0, path.c_str()), 0u);
    EXPECT_EQ(SEC_saveDERCodeToFile(nullptr, 3, path.c_str()), 0u);
    EXPECT_TRUE(g_reports.empty());
    EXPECT_EQ(SEC_saveDERCodeToFile(data, 3, dir.file("no/such").c_str()), 0u);
    EXPECT_EQ(g_reports.back(), "File open failed\n");
    // A device that takes no data: the buffered bytes fail when the file is closed.
    if (access("/dev/full", W_OK) == 0) {
        g_reports.clear();
        EXPECT_EQ(SEC_saveDERCodeToFile(data, 3, "/dev/full"), 0u);
        ASSERT_FALSE(g_reports.empty());
        EXPECT_EQ(g_reports.back(), "File write failed\n");
    }

    ASSERT_TRUE(velkaro::testkit::writeFile(dir.file("empty"), ""));
    EXPECT_EQ(SEC_readDERCodeFromFile(&read, dir.file("empty").c_str()), 0u);
    EXPECT_EQ(read, nullptr);
    EXPECT_EQ(g_reports.back(), "Invalid file size\n");
    EXPECT_EQ(SEC_readDERCodeFromFile(&read, dir.file("none").c_str()), 0u);
    EXPECT_EQ(g_reports.back(), "File open failed\n");
    ASSERT_EQ(SEC_setMaxReadFileSize(2), 0);
    EXPECT_EQ(SEC_readDERCodeFromFile(&read, path.c_str()), 0u);
    EXPECT_EQ(g_reports.back(), "Invalid file size\n");
    ASSERT_EQ(SEC_setMaxReadFileSize(268435456), 0);
    EXPECT_EQ(SEC_readDERCodeFromFile(nullptr, path.c_str()), 0u);
}

std::string encode(const std::string& data) {
    char* text = SEC_encodeBase64(reinterpret_cast<const uint8_t*>(data.data()), static_cast<uint32_t>(data.size()));
    std::string out = text != nullptr ? text : "<null>";
    tamsec_free(text);
    return out;
}

TEST_F(Reports, Base64) {
    EXPECT_EQ(encode("abc"), "YWJj");
    EXPECT_EQ(encode("ab"), "YWI=");
    EXPECT_EQ(encode("a"), "YQ==");
    std::string longer(100, '\xff');
    std::string encoded = encode(longer);
    EXPECT_EQ(encoded.size(), 136u);
    EXPECT_EQ(encoded.find('\n'), std::string::npos);
    EXPECT_EQ(SEC_encodeBase64(nullptr, 3), nullptr);
    EXPECT_EQ(SEC_encodeBase64(reinterpret_cast<const uint8_t*>("a"), 0), nullptr);
    ASSERT_EQ(SEC_setEnocdeBase64MaxSize(65), 0);
    EXPECT_EQ(encode(std::string(47, 'x')).size(), 64u);
    EXPECT_EQ(encode(std::string(48, 'x')), "<null>");  // Needs 130 bytes.
    ASSERT_EQ(SEC_setEnocdeBase64MaxSize(536870912), 0);

    struct Case {
        const char* text;
        const char* decoded;  // null: refused
        int decodedLength;
        const char* report;
    } cases[] = {
        {"YWJj\r\nZA==", "abcd", 4, nullptr},
        {"YWJj!!!!", "abc", 3, nullptr},
        {"Y W J j", "abc", 3, nullptr},
        {"YWI=", "ab", 2, nullptr},
        {"YQ==trailing", "a", 1, nullptr},
        {"YW=j", nullptr, 0, "Invalid Base64\n"},
        {"Y", nullptr, 0, "Invalid Base64\n"},
        {"YQ=", nullptr, 0, "Invalid Base64\n"},
        {"YW\tJj", nullptr, 0, "Invalid Base64\n"},
        {"", nullptr, 0, "Invalid PEM Format\n"},
        {"!YWJj", nullptr, 0, "Invalid PEM Format\n"},
    };
    // Module 10's text comes from the registered report function, as the PKI library registers it.
    TAMSEC_register_report_error_func(SEC_getSECErrorText);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        g_reports.clear();
        uint32_t length = 77;
        uint8_t* out = SEC_decodeBase64(c.text, &length);
        if (c.decoded != nullptr) {
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(out), length), std::string(c.decoded, c.decodedLength));
            EXPECT_TRUE(g_reports.empty());
        } else {
            EXPECT_EQ(out, nullptr);
            ASSERT_EQ(g_reports.size(), 1u);
            EXPECT_EQ(g_reports[0], c.report);
            EXPECT_EQ(length, std::string(c.report) == "Invalid PEM Format\n" ? 0u : 77u);
        }
        tamsec_free(out);
    }
    TAMSEC_register_report_error_func(nullptr);
    uint32_t length = 5;
    EXPECT_EQ(SEC_decodeBase64(nullptr, &length), nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(SEC_decodeBase64("YWJj", nullptr), nullptr);

    // Round trip over every length up to a few lines.
    for (size_t n = 1; n < 200; ++n) {
        std::string data;
        for (size_t i = 0; i < n; ++i) {
            data += static_cast<char>(i * 37 + n);
        }
        std::string text = encode(data);
        uint8_t* back = SEC_decodeBase64(text.c_str(), &length);
        ASSERT_NE(back, nullptr) << n;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(back), length), data);
        tamsec_free(back);
    }
}

TEST(ByteBuffer, WrappedDataAndRoom) {
    uint8_t storage[8];
    tamsecByteBuf b;
    tamsecByteBuf_ctor2(&b, storage, 8, 6, 4);
    uint8_t* address = nullptr;
    size_t length = 0;
    tamsecByteBuf_data(&b, &address, &length);
    EXPECT_EQ(address, storage + 6);
    EXPECT_EQ(length, 2u);
    tamsecByteBuf_room(&b, &address, &length);
    EXPECT_EQ(address, storage + 2);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(tamsecByteBuf_dlen(&b), 4u);
    EXPECT_EQ(tamsecByteBuf_rlen(&b), 4u);
    tamsecByteBuf_take(&b, 3);
    EXPECT_EQ(b.uiOffset, 1u);
    EXPECT_EQ(b.uiLength, 1u);
    tamsecByteBuf_room(&b, &address, &length);
    EXPECT_EQ(address, storage + 2);
    EXPECT_EQ(length, 6u);
    tamsecByteBuf_give(&b, 7);
    EXPECT_EQ(tamsecByteBuf_ful(&b), 1);
    tamsecByteBuf_take(&b, 8);
    EXPECT_EQ(tamsecByteBuf_emp(&b), 1);
    EXPECT_EQ(b.uiOffset, 1u);

    tamsecOByteBufInd out;
    tamsecOByteBufInd_ctor(&out, storage, 8);
    tamsecOByteBufInd_advance(&out, 3);
    EXPECT_EQ(tamsecOByteBufInd_addr(&out), storage + 3);
    EXPECT_EQ(tamsecOByteBufInd_size(&out), 5u);
    tamsecIByteBufInd in;
    tamsecIByteBufInd_ctor(&in, nullptr, 0);
    EXPECT_EQ(tamsecIByteBufInd_size(&in), 0u);
    tamsecIByteBufInd_ctor(&in, storage, 2);
    tamsecIByteBufInd_advance(&in, 2);
    EXPECT_EQ(tamsecIByteBufInd_addr(&in), storage + 2);
}

TEST(ByteBufferDeathTest, BrokenInvariantStops) {
    uint8_t storage[4];
    tamsecByteBuf b;
    EXPECT_DEATH(tamsecByteBuf_set(&b, storage, 4, 4, 0), "");
    tamsecByteBuf_set(&b, storage, 4, 0, 2);
    EXPECT_DEATH(tamsecByteBuf_take(&b, 3), "");
    EXPECT_DEATH(tamsecByteBuf_give(&b, 3), "");
}

TEST(Integers, I2ospAndByteSwap) {
    uint8_t out[10];
    uLong_I2OSP(out, 4, 258);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0, 0, 1, 2}));
    uLong_I2OSP(out, 10, 0x0102030405060708ULL);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 10), (std::vector<uint8_t>{0, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
    uLong_I2OSP(out, 1, 0xAB);
    EXPECT_EQ(out[0], 0xAB);
    EXPECT_EQ(tamsec_bswap(0x1234), 0x3412);
}

TEST(Version, MovraVersionIsTheBuildText) {
    EXPECT_STREQ(SEC_getMovraVersion(), SEC_getCryptoVersion());
    testing::internal::CaptureStdout();
    SEC_displayMovraVersion();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              std::string("\r\nMovra version is ") + SEC_getCryptoVersion() + "\r\n");
}

}  // namespace
