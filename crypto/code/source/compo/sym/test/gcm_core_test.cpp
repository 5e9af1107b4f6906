// The GCM core on the carry-less multiply (both its 128-bit and its 256-bit forms) against OpenSSL's GCM128 core,
// the portable form, over one-block AES: IVs of 12 and of other lengths, AAD and text fed in pieces that start and
// end inside blocks, lengths around the runs of eight blocks, in place and off alignment, and forged tags.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <gtest/gtest.h>
#include <openssl/aes.h>
#include <openssl/modes.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "compo/sym/aes_runs.h"
#include "compo/sym/gcm_core.h"

using Bytes = std::vector<uint8_t>;

namespace {

// The same key expanded for both implementations. Callbacks receive one untyped pointer, and with
// both schedules in one record the same pointer serves the core under test and the reference.
struct Key {
    tamsec_AES_KEY fast;  // the best form's schedule, for the core under test
    AES_KEY portable;     // OpenSSL's, for the reference
};

// The callback takes the input first, while encryptBlocks takes the output first, so the two
// pointers change places here.
void fastBlock(const void* key, const uint8_t* in, uint8_t* out) {
    tamsec_aes::encryptBlocks(tamsec_aes::best(), &static_cast<const Key*>(key)->fast, out, in, 1);
}

// blocks counts 16-byte blocks, not bytes.
void fastCtr32(const void* key, const uint8_t* ivec, uint8_t* out, const uint8_t* in, size_t blocks) {
    tamsec_aes::ctr32(tamsec_aes::best(), &static_cast<const Key*>(key)->fast, ivec, out, in, blocks);
}

void portableBlock(const unsigned char in[16], unsigned char out[16], const void* key) {
    AES_encrypt(in, out, &static_cast<const Key*>(key)->portable);
}

Bytes randomBytes(std::mt19937& rng, size_t n) {
    Bytes b(n);
    for (uint8_t& x : b) x = static_cast<uint8_t>(rng());
    return b;
}

// Feeds data in pieces of the given sizes (cycled), each through fn(at, n).
template <class Fn>
void inPieces(size_t length, const std::vector<size_t>& pieces, Fn fn) {
    // Each piece is cut to what is left: 50 bytes with pieces 7, 33, 130 arrive as 7, 33 and 10. A
    // length of 0 never calls fn. The pieces must not be zero in size, or a cycle of them would
    // make no progress.
    size_t at = 0;
    for (size_t step = 0; at < length; ++step) {
        const size_t n = std::min(pieces[step % pieces.size()], length - at);
        fn(at, n);
        at += n;
    }
}

struct Message {
    Bytes iv, aad, text;
};

struct Sealed {
    Bytes text;
    Bytes tag;
};

Sealed reference(const Key& key, const Message& m) {
    // The context is allocated here and freed by the release below; the checks between are
    // EXPECTs, so a failure does not skip it. The cast drops const only because the C interface
    // takes a plain pointer, and portableBlock reads the key as const again.
    GCM128_CONTEXT* ctx = CRYPTO_gcm128_new(const_cast<Key*>(&key), portableBlock);
    CRYPTO_gcm128_setiv(ctx, m.iv.data(), m.iv.size());
    EXPECT_EQ(CRYPTO_gcm128_aad(ctx, m.aad.data(), m.aad.size()), 0);
    Sealed out{Bytes(m.text.size()), Bytes(16)};
    EXPECT_EQ(CRYPTO_gcm128_encrypt(ctx, m.text.data(), out.text.data(), m.text.size()), 0);
    CRYPTO_gcm128_tag(ctx, out.tag.data(), 16);
    CRYPTO_gcm128_release(ctx);
    return out;
}

// The parameter picks the form of the multiply: false for 128 bits, true for 256 bits.
class GcmCore : public ::testing::TestWithParam<bool> {};

TEST_P(GcmCore, AgreesWithTheGcm128Core) {
    const bool wide = GetParam();
    if (!tamsec_gcm::available() || (wide && !tamsec_gcm::wideAvailable())) {
        GTEST_SKIP() << "the processor lacks the instructions of this form";
    }
    std::printf("[ processor ] GHASH with the %s carry-less multiply\n", wide ? "256-bit" : "128-bit");
    std::mt19937 rng(wide ? 2 : 1);
    // The first split is larger than any length used, so everything goes in one call. The others
    // leave blocks half filled between calls; {16, 128, 5} makes its calls at offsets 0, 16 and
    // 144, then goes on from 149, inside a block.
    const std::vector<std::vector<size_t>> splits = {{1u << 20}, {1, 15, 17}, {7, 33, 130}, {16, 128, 5}};
    for (uint32_t keyLength : {16u, 24u, 32u}) {
        Key key;
        const Bytes k = randomBytes(rng, keyLength);
        tamsec_aes::setEncryptKey(tamsec_aes::best(), &key.fast, k.data(), keyLength);
        // OpenSSL counts the key in bits and setEncryptKey in bytes, so 32 becomes 256 here.
        AES_set_encrypt_key(k.data(), static_cast<int>(keyLength * 8), &key.portable);
        const tamsec_gcm::Cipher cipher{&key, fastBlock, fastCtr32};
        // A 12-byte IV goes straight into the counter block, while any other length is hashed into
        // it, so the lengths here take both paths.
        for (size_t ivLength : {12u, 1u, 16u, 17u, 60u}) {
            for (size_t aadLength : {0u, 1u, 17u, 100u}) {
                // The lengths lie around one block and around a run of eight, 128 bytes. 3001 is
                // 23 such runs, then three blocks and 9 bytes.
                for (size_t textLength : {0u, 1u, 15u, 16u, 17u, 127u, 128u, 129u, 1000u, 3001u}) {
                    const Message m{randomBytes(rng, ivLength), randomBytes(rng, aadLength),
                                    randomBytes(rng, textLength)};
                    const Sealed expect = reference(key, m);
                    for (size_t s = 0; s < splits.size(); ++s) {
                        SCOPED_TRACE("key " + std::to_string(keyLength) + " iv " + std::to_string(ivLength) +
                                     " aad " + std::to_string(aadLength) + " text " + std::to_string(textLength) +
                                     " split " + std::to_string(s));
                        tamsec_gcm::State state;
                        tamsec_gcm::init(&state, cipher, wide);
                        tamsec_gcm::setIv(&state, m.iv.data(), m.iv.size());
                        inPieces(aadLength, splits[s], [&](size_t at, size_t n) {
                            // An ASSERT inside the lambda leaves only the lambda, so the remaining
                            // pieces and checks still run.
                            ASSERT_EQ(tamsec_gcm::aad(&state, m.aad.data() + at, n), 0);
                        });
                        // Encryption into a buffer off alignment, decryption in place.
                        Bytes store(textLength + 8);
                        // The offset of 3 takes the output off alignment, and the 8 extra bytes
                        // leave room for it.
                        uint8_t* out = store.data() + 3;
                        inPieces(textLength, splits[s], [&](size_t at, size_t n) {
                            ASSERT_EQ(tamsec_gcm::encrypt(&state, m.text.data() + at, out + at, n), 0);
                        });
                        EXPECT_EQ(Bytes(out, out + textLength), expect.text);
                        uint8_t tag[16];
                        tamsec_gcm::tag(&state, tag, 16);
                        EXPECT_EQ(Bytes(tag, tag + 16), expect.tag);

                        // Setting the IV again starts a new message on the same state, with no
                        // second init for the key.
                        tamsec_gcm::setIv(&state, m.iv.data(), m.iv.size());
                        // The AAD now goes in as one piece, whatever the split above, and must
                        // still lead to the same tag.
                        ASSERT_EQ(tamsec_gcm::aad(&state, m.aad.data(), aadLength), 0);
                        inPieces(textLength, splits[s], [&](size_t at, size_t n) {
                            ASSERT_EQ(tamsec_gcm::decrypt(&state, out + at, out + at, n), 0);
                        });
                        EXPECT_EQ(Bytes(out, out + textLength), m.text);
                        EXPECT_EQ(tamsec_gcm::finish(&state, expect.tag.data(), 16), 0);
                    }
                }
            }
        }
    }
}

TEST_P(GcmCore, ForgeriesLimitsAndOrder) {
    const bool wide = GetParam();
    if (!tamsec_gcm::available() || (wide && !tamsec_gcm::wideAvailable())) {
        GTEST_SKIP() << "the processor lacks the instructions of this form";
    }
    std::printf("[ processor ] GHASH with the %s carry-less multiply\n", wide ? "256-bit" : "128-bit");
    std::mt19937 rng(7);
    Key key;
    const Bytes k = randomBytes(rng, 16);
    tamsec_aes::setEncryptKey(tamsec_aes::best(), &key.fast, k.data(), 16);
    AES_set_encrypt_key(k.data(), 128, &key.portable);
    const tamsec_gcm::Cipher cipher{&key, fastBlock, fastCtr32};
    const Message m{randomBytes(rng, 12), randomBytes(rng, 20), randomBytes(rng, 200)};
    const Sealed expect = reference(key, m);
    tamsec_gcm::State state;
    tamsec_gcm::init(&state, cipher, wide);
    for (size_t flip : {0u, 7u, 15u}) {
        Bytes forged = expect.tag;
        // One bit is changed in the first, a middle or the last byte, so a comparison that skipped
        // part of the tag would be noticed.
        forged[flip] ^= 0x10;
        Bytes plain(m.text.size());
        tamsec_gcm::setIv(&state, m.iv.data(), 12);
        ASSERT_EQ(tamsec_gcm::aad(&state, m.aad.data(), m.aad.size()), 0);
        // Decryption succeeds and delivers plaintext even though the tag is forged. Only finish
        // gives the verdict, so the text must not be relied on before that.
        ASSERT_EQ(tamsec_gcm::decrypt(&state, expect.text.data(), plain.data(), plain.size()), 0);
        EXPECT_EQ(tamsec_gcm::finish(&state, forged.data(), 16), -1) << flip;
    }
    // A shortened tag is compared over its length; more than 16 bytes never match.
    tamsec_gcm::setIv(&state, m.iv.data(), 12);
    ASSERT_EQ(tamsec_gcm::aad(&state, m.aad.data(), m.aad.size()), 0);
    Bytes plain(m.text.size());
    ASSERT_EQ(tamsec_gcm::decrypt(&state, expect.text.data(), plain.data(), plain.size()), 0);
    EXPECT_EQ(tamsec_gcm::finish(&state, expect.tag.data(), 12), 0);
    // The tag buffer has 16 bytes, so a length of 17 must be refused before anything is compared.
    EXPECT_EQ(tamsec_gcm::finish(&state, expect.tag.data(), 17), -1);
    // AAD after text, and the limits of the GCM128 core.
    tamsec_gcm::setIv(&state, m.iv.data(), 12);
    ASSERT_EQ(tamsec_gcm::encrypt(&state, m.text.data(), plain.data(), 5), 0);
    EXPECT_EQ(tamsec_gcm::aad(&state, m.aad.data(), 1), -2);
    tamsec_gcm::setIv(&state, m.iv.data(), 12);
    EXPECT_EQ(tamsec_gcm::aad(&state, m.aad.data(), 0), 0);
    // The counter is set by hand because so much data cannot be fed in. 2^61 bytes are 2^64 bits,
    // the bound of the 64-bit length field, so one more byte must fail.
    state.aadLength = uint64_t{1} << 61;
    EXPECT_EQ(tamsec_gcm::aad(&state, m.aad.data(), 1), -1);
    // The text limit is 2^36 - 32 bytes, or 2^32 - 2 blocks, which keeps the 32-bit block counter
    // from coming round to a value already used.
    state.textLength = (uint64_t{1} << 36) - 32;
    EXPECT_EQ(tamsec_gcm::encrypt(&state, m.text.data(), plain.data(), 1), -1);
}

// Runs both tests once per form, with names ending in Clmul for false and Wide for true.
INSTANTIATE_TEST_SUITE_P(Forms, GcmCore, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Wide" : "Clmul"; });

}  // namespace
