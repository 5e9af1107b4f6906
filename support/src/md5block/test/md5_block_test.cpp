// The compression function against OpenSSL's MD5 transform, block by block and over runs of blocks.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <gtest/gtest.h>
#include <openssl/md5.h>

#include <cstring>
#include <vector>

#include "md5block/md5_block.h"

namespace {

// Checks Compress against a reference and against itself on shifted input. The first test feeds
// both sides the same blocks from the same starting state and compares the four state words; zero
// blocks must leave that state unchanged.
TEST(Md5Block, MatchesTheReferenceTransform)
{
    std::vector<uint8_t> data(64 * 9);
    for (size_t i = 0; i < data.size(); ++i) {
        // The shifted term keeps the pattern from repeating every 256 bytes: byte 0 is 0, but byte
        // 256 is 2.
        data[i] = static_cast<uint8_t>(i * 131u + (i >> 7));
    }
    for (size_t blocks : {size_t{0}, size_t{1}, size_t{2}, size_t{9}}) {
        SCOPED_TRACE(blocks);
        MD5_CTX reference;
        MD5_Init(&reference);
        for (size_t b = 0; b < blocks; ++b) {
            MD5_Transform(&reference, data.data() + 64 * b);
        }
        // The starting state that MD5_Init gives the reference.
        uint32_t state[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
        md5block::Compress(state, data.data(), blocks);
        EXPECT_EQ(state[0], reference.A);
        EXPECT_EQ(state[1], reference.B);
        EXPECT_EQ(state[2], reference.C);
        EXPECT_EQ(state[3], reference.D);
    }
}

TEST(Md5Block, UnalignedInput)
{
    // Three spare bytes let two full blocks start at offset 3.
    uint8_t buffer[64 * 2 + 3];
    for (size_t i = 0; i < sizeof buffer; ++i) {
        buffer[i] = static_cast<uint8_t>(0xA5u ^ i);
    }
    uint32_t aligned[4] = {1, 2, 3, 4};
    uint32_t unaligned[4] = {1, 2, 3, 4};
    uint8_t copy[128];
    std::memcpy(copy, buffer + 3, sizeof copy);
    md5block::Compress(aligned, copy, 2);
    md5block::Compress(unaligned, buffer + 3, 2);
    EXPECT_EQ(0, std::memcmp(aligned, unaligned, sizeof aligned));
}

} // namespace
