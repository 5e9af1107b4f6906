// CRC-32, CRC-16 and MD5, the latter against the RFC 1321 vectors read from their published file.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "publiclib/zorp_crc.h"
#include "publiclib/zorp_md5.h"

namespace {

// Checks the checksum functions against fixed results and checks that splitting the input does not
// change them. The CRC tests also cover empty input and null arguments. The MD5 tests read records
// from a text file through readMd5Vectors, hash each message in three ways and compare the digests
// as lowercase hexadecimal text. A last test hashes a million bytes in chunks that do not line up
// with the block size.
TEST(Crc, NineDigitsAndRunningValues) {
    const char digits[] = "123456789";
    // Starts at 1 rather than 0, so the check fails if the one-shot call takes the old output
    // value as its running value.
    uint32_t crc32 = 1;
    ASSERT_EQ(ZORP_CRC_32(digits, 9, &crc32), 0u);
    EXPECT_EQ(crc32, 0x2DFD2D88u);
    uint16_t crc16 = 1;
    ASSERT_EQ(ZORP_CRC_16(digits, 9, &crc16), 0u);
    EXPECT_EQ(crc16, 0x31C3u);

    // In two steps, the running value carries over.
    uint32_t part = 0;
    ASSERT_EQ(ZORP_CRC_32(digits, 4, &part), 0u);
    // The running value is passed by value and the result goes to the same variable, so one
    // variable is enough to chain calls.
    ASSERT_EQ(ZORP_CRC_Accumulate_32(part, digits + 4, 5, &part), 0u);
    EXPECT_EQ(part, 0x2DFD2D88u);
    uint16_t part16 = 0;
    ASSERT_EQ(ZORP_CRC_16(digits, 2, &part16), 0u);
    ASSERT_EQ(ZORP_CRC_Accumulate_16(part16, digits + 2, 7, &part16), 0u);
    EXPECT_EQ(part16, 0x31C3u);

    // An empty input gives the running value unchanged.
    uint32_t same = 0;
    ASSERT_EQ(ZORP_CRC_Accumulate_32(0xDEADBEEFu, digits, 0, &same), 0u);
    EXPECT_EQ(same, 0xDEADBEEFu);
    uint16_t same16 = 0;
    ASSERT_EQ(ZORP_CRC_Accumulate_16(0xBEEF, digits, 0, &same16), 0u);
    EXPECT_EQ(same16, 0xBEEFu);
    // The one-shot form starts from 0, which is therefore the result for no input.
    ASSERT_EQ(ZORP_CRC_32(digits, 0, &same), 0u);
    EXPECT_EQ(same, 0u);
}

TEST(Crc, NullArguments) {
    uint32_t v32 = 7;
    uint16_t v16 = 7;
    // The length is 1 so that the null pointer is not excused by an empty input. The final two
    // checks show that a refused call leaves the output at 7.
    EXPECT_EQ(ZORP_CRC_32(nullptr, 1, &v32), 10u);
    EXPECT_EQ(ZORP_CRC_32("a", 1, nullptr), 10u);
    EXPECT_EQ(ZORP_CRC_Accumulate_32(0, nullptr, 1, &v32), 10u);
    EXPECT_EQ(ZORP_CRC_16(nullptr, 1, &v16), 10u);
    EXPECT_EQ(ZORP_CRC_Accumulate_16(0, "a", 1, nullptr), 10u);
    EXPECT_EQ(v32, 7u);
    EXPECT_EQ(v16, 7u);
}

// Takes two digits per byte, so "0aff" gives 10 and 255. An odd last digit is dropped, and
// std::stoi throws on a pair that does not start as a number.
std::vector<uint8_t> fromHex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

std::string toHex(const uint8_t* p, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// One record of the vector file; line is where its "Len" stands, for use in failure messages.
struct Md5Vector {
    int line;
    std::vector<uint8_t> message;
    std::string digest;
};

// Reads "Len", "Msg" and "MD" records; fails on a field it does not know.
std::vector<Md5Vector> readMd5Vectors(const std::string& path) {
    // A file that cannot be opened yields no lines and an empty result, which the caller's check
    // on the number of vectors then reports.
    std::ifstream in(path);
    std::vector<Md5Vector> out;
    std::string line;
    int number = 0;
    size_t bits = 0;
    Md5Vector v;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#') {
            continue;
        }
        auto eq = line.find(" = ");
        EXPECT_NE(eq, std::string::npos) << path << ":" << number;
        // EXPECT_NE does not stop the function, so the line is skipped here before npos is used as
        // a position.
        if (eq == std::string::npos) {
            continue;
        }
        std::string key = line.substr(0, eq), value = line.substr(eq + 3);
        if (key == "Len") {
            bits = std::stoul(value);
            v = Md5Vector{number, {}, {}};
        } else if (key == "Msg") {
            v.message = fromHex(value);
            // Cuts the message to the stated length, so "Len" must come before "Msg". With a
            // length of 0, a message written as "00" becomes empty.
            v.message.resize(bits / 8);
        } else if (key == "MD") {
            v.digest = value;
            // "MD" closes the record, so it has to be the last of the three fields.
            out.push_back(v);
        } else {
            ADD_FAILURE() << path << ":" << number << ": unused field " << key;
        }
    }
    return out;
}

TEST(Md5, Rfc1321Vectors) {
    const std::string path = "/usr/lib/python3/dist-packages/cryptography_vectors/hashes/MD5/rfc-1321.txt";
    auto vectors = readMd5Vectors(path);
    ASSERT_EQ(vectors.size(), 7u) << path;
    for (const auto& v : vectors) {
        SCOPED_TRACE(path + ":" + std::to_string(v.line));
        const uint32_t n = static_cast<uint32_t>(v.message.size());
        uint8_t digest[16];
        ZORP_MD5_CTX ctx;

        // One shot.
        ZORP_MD5_Init(&ctx);
        // For an empty message data() may be null, which Update accepts with length 0.
        ZORP_MD5_Update(&ctx, v.message.data(), n);
        ZORP_MD5_Final(digest, &ctx);
        EXPECT_EQ(toHex(digest, 16), v.digest);
        ZORP_MD5_CTX zero;
        // Cleared with memset so that any padding bytes in the struct compare equal too.
        std::memset(&zero, 0, sizeof zero);
        EXPECT_EQ(std::memcmp(&ctx, &zero, sizeof ctx), 0) << "context wiped";

        // Byte by byte, reusing the wiped context.
        ZORP_MD5_Init(&ctx);
        for (uint32_t i = 0; i < n; ++i) {
            ZORP_MD5_Update(&ctx, &v.message[i], 1);
        }
        ZORP_MD5_Final(digest, &ctx);
        EXPECT_EQ(toHex(digest, 16), v.digest);

        // In two uneven pieces.
        ZORP_MD5_Init(&ctx);
        // A message of 80 bytes is split into 26 and 54, so the second piece completes a block and
        // leaves 16 bytes over. Messages under 3 bytes make the first piece empty.
        ZORP_MD5_Update(&ctx, v.message.data(), n / 3);
        ZORP_MD5_Update(&ctx, v.message.data() + n / 3, n - n / 3);
        ZORP_MD5_Final(digest, &ctx);
        EXPECT_EQ(toHex(digest, 16), v.digest);
    }
}

TEST(Md5, MillionAs) {
    // Crosses many block boundaries with chunks that are not multiples of 64.
    std::string chunk(1000, 'a');
    ZORP_MD5_CTX ctx;
    ZORP_MD5_Init(&ctx);
    // 1000 is 40 more than a multiple of 64, so the buffer fill runs through 40, 16, 56 and so on.
    // The total is exactly 15625 blocks, which leaves Final to pad a whole block of its own.
    for (int i = 0; i < 1000; ++i) {
        ZORP_MD5_Update(&ctx, chunk.data(), 1000);
    }
    uint8_t digest[16];
    ZORP_MD5_Final(digest, &ctx);
    EXPECT_EQ(toHex(digest, 16), "7707d6ae4e027c70eea2a935c2296f21");
}

}  // namespace
