// The SHA-256 and SHA-512 compression forms against the portable ones: runs of one to nine blocks (pairs and a lone
// last block), message bytes off their alignment and blocks of word values, from many chaining values. The digests
// of whole messages through the interface are checked against OpenSSL at lengths around the block and pair
// boundaries.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "compo/hash/sha256_blocks.h"
#include "compo/hash/sha512_blocks.h"
#include "sec_cid.h"
#include "sec_hash.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Runs of one to nine blocks through both forms from the same random chaining value.
template <class Word>
void compareForms(size_t blockSize, void (*portable)(Word*, const void*, size_t, bool),
                  void (*fast)(Word*, const void*, size_t, bool)) {
    std::mt19937_64 rng(blockSize);
    for (size_t blocks = 1; blocks <= 9; ++blocks) {
        for (size_t offset : {0u, 3u, 8u}) {
            for (bool raw : {true, false}) {
                SCOPED_TRACE(std::to_string(blocks) + " blocks at offset " + std::to_string(offset) +
                             (raw ? " (bytes)" : " (words)"));
                Bytes store(blockSize * blocks + 16);
                for (uint8_t& b : store) b = static_cast<uint8_t>(rng());
                const uint8_t* data = store.data() + offset;
                std::vector<Word> expect(8), got(8);
                for (int i = 0; i < 8; ++i) expect[i] = got[i] = static_cast<Word>(rng());
                portable(expect.data(), data, blocks, raw);
                fast(got.data(), data, blocks, raw);
                EXPECT_EQ(got, expect);
            }
        }
    }
}

TEST(Sha512Blocks, Avx2AgreesWithThePortableForm) {
    if (!tamsec_sha512::avx2Available()) {
        GTEST_SKIP() << "no AVX2 on this processor";
    }
    std::printf("[ processor ] SHA-512 in its AVX2 form against the portable one\n");
    compareForms<uint64_t>(128, tamsec_sha512::blocksPortable, tamsec_sha512::blocksAvx2);
}

TEST(Sha256Blocks, ShaInstructionsAgreeWithThePortableForm) {
    if (!tamsec_sha256::shaNiAvailable()) {
        GTEST_SKIP() << "no SHA instructions on this processor";
    }
    std::printf("[ processor ] SHA-256 with the SHA instructions against the portable form\n");
    compareForms<uint32_t>(64, tamsec_sha256::blocksPortable, tamsec_sha256::blocksShaNi);
}

TEST(Sha512Blocks, DigestsAgreeWithOpenSsl) {
    std::mt19937 rng(384);
    Bytes message(2001);
    for (uint8_t& b : message) b = static_cast<uint8_t>(rng());
    for (size_t length : {0u, 111u, 112u, 127u, 128u, 129u, 255u, 256u, 257u, 383u, 384u, 385u, 1000u, 2000u}) {
        for (uint32_t cid : {CID_SHA384, CID_SHA512}) {
            SCOPED_TRACE(std::to_string(cid) + " over " + std::to_string(length));
            uint8_t ours[64], theirs[64];
            uint32_t n = 0;
            unsigned int m = 0;
            ASSERT_EQ(CRYPT_digest(cid, message.data() + 1, static_cast<uint32_t>(length), ours, &n), 0u);
            EVP_Digest(message.data() + 1, length, theirs, &m, cid == CID_SHA384 ? EVP_sha384() : EVP_sha512(),
                       nullptr);
            ASSERT_EQ(n, m);
            EXPECT_EQ(Bytes(ours, ours + n), Bytes(theirs, theirs + m));
            // The same message fed in pieces that leave a started block before whole ones.
            tamsecHashCtx* ctx = nullptr;
            ASSERT_EQ(CRYPT_digestInit(&ctx, cid), 0u);
            size_t at = 0;
            for (size_t piece : {5u, 300u, 1u, 2000u}) {
                const size_t k = std::min(piece, length - at);
                ASSERT_EQ(CRYPT_digestUpdate(ctx, message.data() + 1 + at, static_cast<uint32_t>(k)), 0u);
                at += k;
            }
            ASSERT_EQ(CRYPT_digestFinal(&ctx, ours, &n), 0u);
            EXPECT_EQ(Bytes(ours, ours + n), Bytes(theirs, theirs + m)) << "in pieces";
        }
    }
}

}  // namespace
