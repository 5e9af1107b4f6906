// Every AES form this processor runs against the portable form over OpenSSL's one-block routines: each key size,
// lengths around the groups of blocks in flight, buffers off their alignment and in place, and counters that carry
// or wrap. (The published vectors run through the engines and modes in the other tests.)
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "compo/sym/aes_runs.h"

using tamsec_aes::Isa;
using Bytes = std::vector<uint8_t>;

namespace {

const char* nameOf(Isa isa) { return isa == Isa::Vaes ? "vaes" : isa == Isa::AesNi ? "aes-ni" : "portable"; }

// The forms this processor runs, named in the output.
std::vector<Isa> fastForms() {
    std::vector<Isa> forms;
    std::string names;
    for (Isa isa : {Isa::AesNi, Isa::Vaes}) {
        if (tamsec_aes::available(isa)) {
            forms.push_back(isa);
            names += std::string(" ") + nameOf(isa);
        }
    }
    std::printf("[ processor ] AES forms against the portable one:%s\n", names.empty() ? " none" : names.c_str());
    return forms;
}

Bytes randomBytes(std::mt19937& rng, size_t n) {
    Bytes b(n);
    for (uint8_t& x : b) x = static_cast<uint8_t>(rng());
    return b;
}

// Block counts on both sides of the groups (8 and 16 blocks in flight, pairs for the 256-bit forms).
const size_t kBlockCounts[] = {0, 1, 2, 3, 7, 8, 9, 15, 16, 17, 18, 31, 32, 33, 47, 100};

// A run's input at an offset from alignment; out is either apart (its own offset) or the input itself.
struct Buffers {
    Bytes inStore, outStore;
    uint8_t* in;
    uint8_t* out;
    Buffers(const Bytes& data, size_t inOffset, size_t outOffset, bool inPlace)
        : inStore(data.size() + 64), outStore(data.size() + 64) {
        in = inStore.data() + inOffset;
        std::copy(data.begin(), data.end(), in);
        out = inPlace ? in : outStore.data() + outOffset;
    }
};

struct Layout {
    size_t inOffset, outOffset;
    bool inPlace;
};
const Layout kLayouts[] = {{0, 0, false}, {1, 7, false}, {15, 3, false}, {5, 0, true}};

class AesRuns : public ::testing::TestWithParam<uint32_t> {};

TEST_P(AesRuns, BlocksAndCbcAgreeWithThePortableForm) {
    const uint32_t keyLength = GetParam();
    std::mt19937 rng(keyLength);
    const Bytes key = randomBytes(rng, keyLength);
    tamsec_AES_KEY refEnc, refDec;
    tamsec_aes::setEncryptKey(Isa::Portable, &refEnc, key.data(), keyLength);
    tamsec_aes::setDecryptKey(Isa::Portable, &refDec, key.data(), keyLength);
    for (Isa isa : fastForms()) {
        tamsec_AES_KEY enc, dec;
        tamsec_aes::setEncryptKey(isa, &enc, key.data(), keyLength);
        tamsec_aes::setDecryptKey(isa, &dec, key.data(), keyLength);
        for (size_t blocks : kBlockCounts) {
            const Bytes data = randomBytes(rng, 16 * blocks);
            const Bytes iv = randomBytes(rng, 16);
            for (const Layout& l : kLayouts) {
                SCOPED_TRACE(std::string(nameOf(isa)) + " blocks " + std::to_string(blocks) + " offsets " +
                             std::to_string(l.inOffset) + "/" + std::to_string(l.outOffset) +
                             (l.inPlace ? " in place" : ""));
                Bytes expect(data.size());
                auto check = [&](auto run, auto reference, bool chained) {
                    Buffers b(data, l.inOffset, l.outOffset, l.inPlace);
                    Bytes chain = iv, refChain = iv;
                    run(b.out, b.in, chain.data());
                    reference(expect.data(), data.data(), refChain.data());
                    EXPECT_EQ(Bytes(b.out, b.out + data.size()), expect);
                    if (chained) {
                        EXPECT_EQ(chain, refChain);
                    }
                };
                check([&](uint8_t* o, const uint8_t* i, uint8_t*) { tamsec_aes::encryptBlocks(isa, &enc, o, i, blocks); },
                      [&](uint8_t* o, const uint8_t* i, uint8_t*) {
                          tamsec_aes::encryptBlocks(Isa::Portable, &refEnc, o, i, blocks);
                      },
                      false);
                check([&](uint8_t* o, const uint8_t* i, uint8_t*) { tamsec_aes::decryptBlocks(isa, &dec, o, i, blocks); },
                      [&](uint8_t* o, const uint8_t* i, uint8_t*) {
                          tamsec_aes::decryptBlocks(Isa::Portable, &refDec, o, i, blocks);
                      },
                      false);
                check([&](uint8_t* o, const uint8_t* i, uint8_t* c) { tamsec_aes::cbcEncrypt(isa, &enc, c, o, i, blocks); },
                      [&](uint8_t* o, const uint8_t* i, uint8_t* c) {
                          tamsec_aes::cbcEncrypt(Isa::Portable, &refEnc, c, o, i, blocks);
                      },
                      true);
                check([&](uint8_t* o, const uint8_t* i, uint8_t* c) { tamsec_aes::cbcDecrypt(isa, &dec, c, o, i, blocks); },
                      [&](uint8_t* o, const uint8_t* i, uint8_t* c) {
                          tamsec_aes::cbcDecrypt(Isa::Portable, &refDec, c, o, i, blocks);
                      },
                      true);
            }
        }
    }
}

// Counters as a sender meets them, and the ones that carry: out of the low 64 bits, through all 128 bits, and (for
// GCM's form) round the last 32 bits without touching the rest.
TEST_P(AesRuns, CountersAgreeWithThePortableForm) {
    const uint32_t keyLength = GetParam();
    std::mt19937 rng(keyLength + 100);
    const Bytes key = randomBytes(rng, keyLength);
    tamsec_AES_KEY ref;
    tamsec_aes::setEncryptKey(Isa::Portable, &ref, key.data(), keyLength);
    Bytes nearCarry = randomBytes(rng, 16);
    std::fill(nearCarry.begin() + 8, nearCarry.end(), 0xFF);
    nearCarry[15] = 0xF6;  // the low word carries ten blocks on
    const Bytes allOnes(16, 0xFF);
    Bytes near32 = randomBytes(rng, 16);
    std::fill(near32.begin() + 12, near32.end(), 0xFF);
    near32[15] = 0xFB;  // the 32-bit count wraps five blocks on
    const Bytes counters[] = {randomBytes(rng, 16), nearCarry, allOnes, near32};
    for (Isa isa : fastForms()) {
        tamsec_AES_KEY ks;
        tamsec_aes::setEncryptKey(isa, &ks, key.data(), keyLength);
        for (const Bytes& start : counters) {
            for (size_t blocks : kBlockCounts) {
                const Bytes data = randomBytes(rng, 16 * blocks);
                for (const Layout& l : kLayouts) {
                    SCOPED_TRACE(std::string(nameOf(isa)) + " blocks " + std::to_string(blocks) + " counter ending " +
                                 std::to_string(start[15]) + (l.inPlace ? " in place" : ""));
                    Bytes expect(data.size());
                    Bytes refCounter = start;
                    tamsec_aes::ctr(Isa::Portable, &ref, refCounter.data(), expect.data(), data.data(), blocks);
                    Buffers b(data, l.inOffset, l.outOffset, l.inPlace);
                    Bytes counter = start;
                    tamsec_aes::ctr(isa, &ks, counter.data(), b.out, b.in, blocks);
                    EXPECT_EQ(Bytes(b.out, b.out + data.size()), expect);
                    EXPECT_EQ(counter, refCounter);

                    tamsec_aes::ctr32(Isa::Portable, &ref, start.data(), expect.data(), data.data(), blocks);
                    Buffers b32(data, l.inOffset, l.outOffset, l.inPlace);
                    tamsec_aes::ctr32(isa, &ks, start.data(), b32.out, b32.in, blocks);
                    EXPECT_EQ(Bytes(b32.out, b32.out + data.size()), expect) << "ctr32";
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(KeySizes, AesRuns, ::testing::Values(16u, 24u, 32u));

TEST(AesRunsPortable, CountsCarryAsTheStandardSays) {
    // The reference itself: the 128-bit count wraps to zero and the 32-bit one leaves the upper 96 bits alone.
    const Bytes key(16, 0x2B);
    tamsec_AES_KEY ks;
    tamsec_aes::setEncryptKey(Isa::Portable, &ks, key.data(), 16);
    Bytes counter(16, 0xFF);
    Bytes zero(32, 0), out(32);
    tamsec_aes::ctr(Isa::Portable, &ks, counter.data(), out.data(), zero.data(), 2);
    Bytes one(16, 0);
    one[15] = 1;
    EXPECT_EQ(counter, one);
    Bytes block(16, 0);
    tamsec_aes::encryptBlocks(Isa::Portable, &ks, block.data(), block.data(), 1);
    EXPECT_EQ(Bytes(out.begin() + 16, out.end()), block);  // the second block is E(0)

    Bytes ivec(16, 0xFF);
    tamsec_aes::ctr32(Isa::Portable, &ks, ivec.data(), out.data(), zero.data(), 2);
    Bytes wrapped(16, 0xFF);
    std::fill(wrapped.begin() + 12, wrapped.end(), 0);
    tamsec_aes::encryptBlocks(Isa::Portable, &ks, wrapped.data(), wrapped.data(), 1);
    EXPECT_EQ(Bytes(out.begin() + 16, out.end()), wrapped);
    EXPECT_EQ(ivec, Bytes(16, 0xFF));
}

}  // namespace
