// AES key wrap against RFC 3394 section 4 and the NIST SP 800-38F KW files (wrap, unwrap, and unwraps that must
// fail), the integrity check, and the argument and length rules of the plain and checked forms.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sec_kwrap.h"
#include "testkit/localdata.h"
#include "testkit/vectorfile.h"
#include "testkit/vectoruse.h"

using velkaro::testkit::localData;
using velkaro::testkit::readVectorFile;
using velkaro::testkit::toHex;
using velkaro::testkit::VectorUse;
using Bytes = std::vector<uint8_t>;

namespace {

// Checks key wrapping against published vectors and against hand-made bad input. The helpers
// wrap() and unwrap() carry the vector tests: each direction is compared with the published bytes,
// and unwrap() also checks that a refused call wrote nothing. The remaining tests call the library
// functions directly to reach the integrity value, the argument limits, the length checks and the
// object interface. The second vector set is read from an installed Python package, so that
// package must be present.
const std::string kNist = "/usr/lib/python3/dist-packages/cryptography_vectors/keywrap/kwtestvectors/";
const uint8_t kDefaultIv[8] = {0xA6, 0xA6, 0xA6, 0xA6, 0xA6, 0xA6, 0xA6, 0xA6};

Bytes wrap(const Bytes& kek, const Bytes& data) {
    Bytes out(data.size() + 8);
    auto n = static_cast<uint32_t>(data.size() / 8);
    // EXPECT_EQ is used because ASSERT_EQ returns without a value and so can't stand in a function
    // that returns Bytes. After a failure the caller still gets the buffer and compares it.
    EXPECT_EQ(
        CRYPT_keyWrap_sf(out.data(), static_cast<uint32_t>(out.size()), kek.data(), static_cast<uint32_t>(kek.size()),
                         data.data(), static_cast<uint32_t>(data.size()), kDefaultIv, n),
        1u);
    return out;
}

// The unwrapped data, or nothing when unwrapping reports failure (the output must then be untouched).
std::optional<Bytes> unwrap(const Bytes& kek, const Bytes& wrapped) {
    // The 0xEE filling makes a stray write visible when unwrapping is refused. wrapped must hold
    // at least 8 bytes, or the subtraction wraps around.
    Bytes out(wrapped.size() - 8, 0xEE);
    auto n = static_cast<uint32_t>(out.size() / 8);
    uint32_t ok =
        CRYPT_keyUnwrap(out.data(), kek.data(), static_cast<uint32_t>(kek.size()), wrapped.data(), kDefaultIv, n);
    if (ok != 1) {
        EXPECT_EQ(ok, 0u);
        EXPECT_EQ(out, Bytes(out.size(), 0xEE));
        return std::nullopt;
    }
    return out;
}

TEST(KeyWrap, Rfc3394Vectors) {
    auto records = readVectorFile(localData("rfc3394_aes_kw.txt"));
    ASSERT_EQ(records.size(), 6u);
    for (const auto& rec : records) {
        VectorUse v(rec);
        SCOPED_TRACE(v.where());
        v.ignore({"COUNT"});
        Bytes kek = v.bytes("KEK");
        Bytes data = v.bytes("KEY_DATA");
        Bytes expected = v.bytes("CIPHERTEXT");
        EXPECT_EQ(toHex(wrap(kek, data)), toHex(expected));
        // The published ciphertext is unwrapped, not the result of wrap(), so a fault shared by
        // both directions can't cancel itself out.
        auto back = unwrap(kek, expected);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, data);
    }
}

class NistKw : public ::testing::TestWithParam<const char*> {};

TEST_P(NistKw, WrapAndUnwrap) {
    std::string name = GetParam();
    // The file name picks the direction: "KW_AD_128.txt" is unwrapped, "KW_AE_128.txt" is wrapped.
    bool decrypt = name.find("_AD_") != std::string::npos;
    auto records = readVectorFile(kNist + name);
    ASSERT_EQ(records.size(), 500u);
    int failures = 0;
    for (const auto& rec : records) {
        VectorUse v(rec);
        SCOPED_TRACE(v.where());
        v.ignore({"COUNT"});
        Bytes kek = v.bytes("K");
        Bytes c = v.bytes("C");
        if (!decrypt) {
            EXPECT_EQ(toHex(wrap(kek, v.bytes("P"))), toHex(c));
            continue;
        }
        // The reader drops a record's bare "FAIL" line: a record without a plaintext is one that must fail.
        auto back = unwrap(kek, c);
        if (!v.has("P")) {
            EXPECT_FALSE(back.has_value());
            ++failures;
            continue;
        }
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(toHex(*back), toHex(v.bytes("P")));
    }
    if (decrypt) {
        // Proves that the failing records were really reached; without it, a file in which each
        // record had a plaintext would pass unnoticed.
        EXPECT_GT(failures, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Sp800_38f, NistKw,
                         ::testing::Values("KW_AE_128.txt", "KW_AE_192.txt", "KW_AE_256.txt", "KW_AD_128.txt",
                                           "KW_AD_192.txt", "KW_AD_256.txt"));

// A 16-byte key and two blocks of data, the pair of the first RFC 3394 example. ObjectFunctions
// expects its known ciphertext, so changing either one breaks that test.
const Bytes kKek = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
const Bytes kData = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};

TEST(KeyWrap, IntegrityValueMismatchAndTampering) {
    Bytes wrapped = wrap(kKek, kData);
    Bytes out(16, 0xEE);
    const uint8_t otherIv[8] = {0xA6, 0xA6, 0xA6, 0xA6, 0xA6, 0xA6, 0xA6, 0xA7};
    EXPECT_EQ(CRYPT_keyUnwrap(out.data(), kKek.data(), 16, wrapped.data(), otherIv, 2), 0u);
    EXPECT_EQ(out, Bytes(16, 0xEE));
    // A step of 13 bits flips 15 of the 192 bits, spread over the three 8-byte blocks and the bit
    // positions within a byte. For example, bit 13 is byte 1 with mask 0x20.
    for (size_t bit = 0; bit < wrapped.size() * 8; bit += 13) {
        Bytes bad = wrapped;
        bad[bit / 8] ^= static_cast<uint8_t>(1 << (bit % 8));
        EXPECT_FALSE(unwrap(kKek, bad).has_value()) << "bit " << bit;
    }
    // The caller's own integrity value works on both sides.
    Bytes mine(24);
    ASSERT_EQ(CRYPT_keyWrap(mine.data(), kKek.data(), 16, kData.data(), otherIv, 2), 1u);
    ASSERT_EQ(CRYPT_keyUnwrap(out.data(), kKek.data(), 16, mine.data(), otherIv, 2), 1u);
    EXPECT_EQ(out, kData);
}

// With n = 1 the block index (t - 1) % n is 0 at each of the six steps, so the one block is
// processed six times.
TEST(KeyWrap, SingleBlockRunsTheSameSteps) {
    const Bytes one(kData.begin(), kData.begin() + 8);
    Bytes wrapped(16);
    ASSERT_EQ(CRYPT_keyWrap(wrapped.data(), kKek.data(), 16, one.data(), kDefaultIv, 1), 1u);
    auto back = unwrap(kKek, wrapped);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, one);
}

TEST(KeyWrap, RefusesBadArgumentsAndLengths) {
    uint8_t out[64];
    const Bytes kek20(20, 1);
    const uint8_t* d = kData.data();
    const uint8_t* k = kKek.data();
    EXPECT_EQ(CRYPT_keyWrap(out, kek20.data(), 20, d, kDefaultIv, 2), 0u);
    EXPECT_EQ(CRYPT_keyWrap(out, k, 0, d, kDefaultIv, 2), 0u);
    EXPECT_EQ(CRYPT_keyWrap(out, k, 16, d, kDefaultIv, 0), 0u);
    // One block above the accepted limit. The refusal comes before any data is touched, which is
    // why the small buffers are enough for so large an n.
    EXPECT_EQ(CRYPT_keyWrap(out, k, 16, d, kDefaultIv, 0x10000000), 0u);
    EXPECT_EQ(CRYPT_keyWrap(nullptr, k, 16, d, kDefaultIv, 2), 0u);
    EXPECT_EQ(CRYPT_keyWrap(out, nullptr, 16, d, kDefaultIv, 2), 0u);
    EXPECT_EQ(CRYPT_keyWrap(out, k, 16, nullptr, kDefaultIv, 2), 0u);
    EXPECT_EQ(CRYPT_keyWrap(out, k, 16, d, nullptr, 2), 0u);
    EXPECT_EQ(CRYPT_keyUnwrap(out, kek20.data(), 20, out, kDefaultIv, 2), 0u);
    EXPECT_EQ(CRYPT_keyUnwrap(out, k, 16, out, kDefaultIv, 0x10000000), 0u);

    // Checked wrap: output 16 for 16 bytes of input is too small, 24 fits.
    EXPECT_EQ(CRYPT_keyWrap_sf(out, 16, k, 16, d, 16, kDefaultIv, 2), 0u);
    EXPECT_EQ(CRYPT_keyWrap_sf(out, 24, k, 16, d, 16, kDefaultIv, 2), 1u);
    EXPECT_EQ(CRYPT_keyWrap_sf(out, 24, k, 16, d, 16, kDefaultIv, 1), 0u);  // n disagrees with the input length
    EXPECT_EQ(CRYPT_keyWrap_sf(out, 28, k, 16, d, 16, kDefaultIv, 2), 0u);  // not a multiple of 8
    EXPECT_EQ(CRYPT_keyWrap_sf(out, 24, k, 16, d, 0, kDefaultIv, 0), 0u);
    // out still holds the result of the one checked wrap that succeeded, because the refused calls
    // after it return before writing.
    Bytes wrapped(out, out + 24);
    uint8_t back[32];
    // The refusals are, in order: an output too small for two blocks, an output as long as the
    // input, and an input of 32 bytes where n = 2 requires 24.
    EXPECT_EQ(CRYPT_keyUnwrap_sf(back, 8, k, 16, wrapped.data(), 24, kDefaultIv, 2), 0u);
    EXPECT_EQ(CRYPT_keyUnwrap_sf(back, 24, k, 16, wrapped.data(), 24, kDefaultIv, 2), 0u);
    EXPECT_EQ(CRYPT_keyUnwrap_sf(back, 16, k, 16, wrapped.data(), 32, kDefaultIv, 2), 0u);
    EXPECT_EQ(CRYPT_keyUnwrap_sf(back, 16, k, 16, wrapped.data(), 24, kDefaultIv, 2), 1u);
    EXPECT_EQ(Bytes(back, back + 16), kData);
}

TEST(KeyWrap, ObjectFunctions) {
    tamsecAesKeyWrap w;
    tamsecAesKeyWrap_ctor(&w);
    EXPECT_EQ(tamsecAesKeyWrap_setKey(&w, kKek.data(), 20), 0);
    // The same object is keyed again after the refused length, and this one key then serves both
    // wrapping and unwrapping.
    ASSERT_EQ(tamsecAesKeyWrap_setKey(&w, kKek.data(), 16), 1);
    uint8_t out[24];
    EXPECT_EQ(tamsecAesKeyWrap_keyWrap(&w, out, kData.data(), kDefaultIv, 0), 0);
    ASSERT_EQ(tamsecAesKeyWrap_keyWrap(&w, out, kData.data(), kDefaultIv, 2), 1);
    EXPECT_EQ(toHex(out, 24), "1fa68b0a8112b447aef34bd8fb5a7b829d3e862371d2cfe5");
    uint8_t back[16];
    ASSERT_EQ(tamsecAesKeyWrap_keyUnWrap(&w, back, out, kDefaultIv, 2), 1);
    EXPECT_EQ(Bytes(back, back + 16), kData);
    tamsecAesKeyWrap_xtor(&w);
}

}  // namespace
