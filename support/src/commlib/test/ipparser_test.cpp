// The address parsers and the character-class table.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "publiclib/zorp_charset.h"
#include "publiclib/zorp_ipparser.h"

namespace {

TEST(Ipv4, Texts) {
    struct Case {
        const char* text;
        ZORP_RESULT result;
        uint8_t bytes[4];
        uint16_t port;
    };
    const Case cases[] = {
        {"192.168.1.1", 0, {1, 1, 168, 192}, 0},
        {"0.0.0.0", 0, {0, 0, 0, 0}, 0},
        {"255.255.255.255:65535", 1, {255, 255, 255, 255}, 65535},
        {"1.2.3.4:0", 1, {4, 3, 2, 1}, 0},
        {"010.0.0.1", 0, {1, 0, 0, 10}, 0},  // leading zeros are decimal
        {"0x7f.0.0.1", 0, {1, 0, 0, 0x7F}, 0},
        {"0XfF.0.0.1", 0, {1, 0, 0, 0xFF}, 0},
        {"1.2.3.4:0x1F90", 1, {4, 3, 2, 1}, 8080},
        {"1.2.3.4:70000", 30, {}, 0},
        {"256.0.0.1", 30, {}, 0},
        {"0x100.0.0.1", 30, {}, 0},
        {"1.2.3", 30, {}, 0},
        {"1.2.3.4.5", 30, {}, 0},
        {"1..2.3", 30, {}, 0},
        {".1.2.3.4", 30, {}, 0},
        {" 1.2.3.4", 30, {}, 0},
        {"1.2.3.4 ", 30, {}, 0},
        {"1.2.3.4:", 30, {}, 0},
        {"1.2.3.4:0x", 30, {}, 0},
        {"0x.1.2.3", 30, {}, 0},
        {"1.2.3.4:80x", 30, {}, 0},
        {"1.2.3.99999999999999999999", 30, {}, 0},
        {"", 30, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        uint8_t bytes[4] = {9, 9, 9, 9};
        uint16_t port = 9;
        EXPECT_EQ(ZORP_Parse_IPV4(c.text, bytes, &port), c.result);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(bytes[i], c.bytes[i]) << "byte " << i;
        }
        EXPECT_EQ(port, c.port);
    }
    uint8_t bytes[4];
    uint16_t port;
    EXPECT_EQ(ZORP_Parse_IPV4(nullptr, bytes, &port), 10u);
    EXPECT_EQ(ZORP_Parse_IPV4("1.2.3.4", nullptr, &port), 10u);
    EXPECT_EQ(ZORP_Parse_IPV4("1.2.3.4", bytes, nullptr), 10u);
}

std::string groups(const uint8_t* a) {
    std::string s;
    char buf[8];
    for (int i = 0; i < 8; ++i) {
        std::snprintf(buf, sizeof buf, "%s%x", i ? ":" : "", (a[2 * i] << 8) | a[2 * i + 1]);
        s += buf;
    }
    return s;
}

TEST(Ipv6, Texts) {
    struct Case {
        const char* text;
        ZORP_RESULT result;
        const char* address;  // all eight groups; null when refused
        uint16_t port;
    };
    const Case cases[] = {
        {"1:2:3:4:5:6:7:8", 0, "1:2:3:4:5:6:7:8", 0},
        {"[1:2:3:4:5:6:7:8]:443", 0, "1:2:3:4:5:6:7:8", 443},
        {"1:2:3:4:5:6:7:8:80", 0, "1:2:3:4:5:6:7:8", 80},
        {"fe80::1", 0, "fe80:0:0:0:0:0:0:1", 0},
        {"FE80::ABCD:1", 0, "fe80:0:0:0:0:0:abcd:1", 0},
        {"[::1]:80", 0, "0:0:0:0:0:0:0:1", 80},
        {"[::1]:80abc", 0, "0:0:0:0:0:0:0:1", 80},
        {"[::1]", 0, "0:0:0:0:0:0:0:1", 0},
        {"::", 0, "0:0:0:0:0:0:0:0", 0},
        {"[::]:65535", 0, "0:0:0:0:0:0:0:0", 65535},
        {"1:2::", 0, "1:2:0:0:0:0:0:0", 0},
        {"1:2:3:4:5:6:7::", 0, "1:2:3:4:5:6:7:0", 0},
        {"::2:3:4:5:6:7:8", 0, "0:2:3:4:5:6:7:8", 0},
        {"::ffff:10.0.0.1", 0, "0:0:0:0:0:ffff:a00:1", 0},
        {"::ffff:192.168.1.1", 0, "0:0:0:0:0:ffff:c0a8:101", 0},
        {"[::ffff:192.168.1.1]:8080", 0, "0:0:0:0:0:ffff:c0a8:101", 8080},
        {":::10.0.0.1", 0, "0:0:0:0:0:0:a00:1", 0},
        {"1:2", 30, nullptr, 0},
        {"12345::", 30, nullptr, 0},
        {"::ffff:1.2.3.4", 30, nullptr, 0},
        {"::192.168.1.1", 30, nullptr, 0},
        {"0:0:0:0:0:ffff:192.168.1.1", 30, nullptr, 0},
        {"::ffff:10.0.0.1:80", 30, nullptr, 0},
        {"1.2.3.4", 30, nullptr, 0},
        {"1.2.3.4.5", 30, nullptr, 0},
        {":1::", 30, nullptr, 0},
        {"1::2::3", 30, nullptr, 0},
        {"1:2:3:4:5:6:7:8:9:10", 0, "1:2:3:4:5:6:7:8", 9},  // the ninth group is read as the port
        {"1:2:3:4:5:6:7:8::", 30, nullptr, 0},
        {"1:2:3:4:5:6:7::8:9", 30, nullptr, 0},
        {"[1:2:3:4:5:6:7:8]:", 30, nullptr, 0},
        {"[::1]:65536", 30, nullptr, 0},
        {"1:2:3:4:5:6:7:g", 30, nullptr, 0},
        {"1:2:3:4:5:6:7:8x", 30, nullptr, 0},
        {"[]", 30, nullptr, 0},
        {"", 30, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        uint8_t a[16];
        for (auto& b : a) {
            b = 0xEE;
        }
        uint16_t port = 0xEEEE;
        EXPECT_EQ(ZORP_Parse_IPV6(c.text, a, &port), c.result);
        if (c.address != nullptr) {
            EXPECT_EQ(groups(a), c.address);
            EXPECT_EQ(port, c.port);
        } else {
            EXPECT_EQ(groups(a), "eeee:eeee:eeee:eeee:eeee:eeee:eeee:eeee") << "untouched on failure";
            EXPECT_EQ(port, 0xEEEE);
        }
    }
    uint8_t a[16];
    uint16_t port;
    EXPECT_EQ(ZORP_Parse_IPV6(nullptr, a, &port), 10u);
    EXPECT_EQ(ZORP_Parse_IPV6("::", nullptr, &port), 10u);
    EXPECT_EQ(ZORP_Parse_IPV6("::", a, nullptr), 10u);
}

TEST(Charset, ClassesAgreeWithTheTable) {
    struct Case {
        unsigned byte;
        uint32_t mask;
    };
    const Case cases[] = {
        {0x00, 0x20},   {0x08, 0x20},   {0x09, 0x28},   {0x0D, 0x28},   {0x0E, 0x20},   {0x1F, 0x20},
        {0x20, 0x48},   {0x21, 0x1010}, {0x22, 0x10},   {0x23, 0x2010}, {0x24, 0x1010}, {0x2B, 0x1010},
        {0x2C, 0x2010}, {0x2D, 0x1010}, {0x2F, 0x1010}, {0x30, 0x1084}, {0x39, 0x1084}, {0x3A, 0x2010},
        {0x3E, 0x2010}, {0x3F, 0x1010}, {0x40, 0x1010}, {0x41, 0x1081}, {0x46, 0x1081}, {0x47, 0x1001},
        {0x5A, 0x1001}, {0x5B, 0x2010}, {0x5C, 0x1010}, {0x5D, 0x2010}, {0x5E, 0x1010}, {0x60, 0x1010},
        {0x61, 0x1082}, {0x66, 0x1082}, {0x67, 0x1002}, {0x7A, 0x1002}, {0x7B, 0x2010}, {0x7C, 0x1010},
        {0x7D, 0x2010}, {0x7E, 0x1010}, {0x7F, 0x20},   {0x80, 0},      {0xFF, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.byte);
        EXPECT_EQ(YOX_CHARset[c.byte], c.mask);
    }
    // Every printable ASCII byte has exactly one of the two print classes except the double quote.
    for (unsigned b = 0x21; b < 0x7F; ++b) {
        SCOPED_TRACE(b);
        const uint32_t print = YOX_CHARset[b] & (YOX_CHAR_PRINT1 | YOX_CHAR_PRINT2);
        EXPECT_EQ(print == 0, b == 0x22);
    }
}

}  // namespace
