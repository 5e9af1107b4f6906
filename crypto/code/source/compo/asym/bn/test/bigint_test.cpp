// Big numbers: SEC_BIGINT_S conversions and comparisons, word-array arithmetic against OpenSSL on random
// operands, allocated numbers and the wrappers' checks.
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "sec_bigint.h"
#include "sec_error.h"
#include "testkit/vectorfile.h"

using velkaro::testkit::toHex;

namespace {

// Checks the big-number code in two ways: fixed cases pin down edge behaviour, and random operands
// are run through both the word-array functions and OpenSSL. For the random part, toBn turns a
// word array into a BIGNUM, and hexWords and hexBn print both results at the same fixed width so
// that they compare as text. The word-array functions get kDigits as the array length in nearly
// every random comparison, with the exponent as the shorter exception. The last tests cover the
// allocated arrays and the refusals of the BIGNUM wrappers.
constexpr uint32_t kDigits = TAMSEC_BN_MAX_DIGITS;

// The bytes are big-endian and must fit aVal; the rest of the array is zero.
SEC_BIGINT_S big(std::initializer_list<uint8_t> bytes) {
    SEC_BIGINT_S b{};
    b.uiLength = static_cast<uint32_t>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), b.aVal);
    return b;
}

std::string hexOf(const SEC_BIGINT_S& b) { return toHex(b.aVal, b.uiLength); }

TEST(BigInt, CompareIgnoresLeadingZeros) {
    // Here c is 256 and d is 255, so a plain comparison of first bytes would order them wrongly.
    // The values zero and zz differ in length but are both zero.
    SEC_BIGINT_S a = big({0, 0, 1}), b = big({1}), c = big({1, 0}), d = big({0xFF}), zero = big({}), zz = big({0, 0});
    EXPECT_EQ(SEC_cmpBigInt(&a, &b), 0);
    EXPECT_GT(SEC_cmpBigInt(&c, &d), 0);
    EXPECT_LT(SEC_cmpBigInt(&d, &c), 0);
    EXPECT_EQ(SEC_cmpBigInt(&zero, &zz), 0);
    EXPECT_EQ(SEC_cmpBigInt(nullptr, &a), -1);
}

TEST(BigInt, CopyAndDup) {
    SEC_BIGINT_S a = big({1, 2, 3}), b{};
    EXPECT_EQ(SEC_cpyBigInt(&b, &a), 0u);
    EXPECT_EQ(hexOf(b), "010203");
    EXPECT_EQ(SEC_cpyBigInt(nullptr, &a), SEC_ERR_INVALID_ARGUMENT);
    SEC_BIGINT_S* d = SEC_dupBigInt(&a);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(hexOf(*d), "010203");
    // The duplicate is a single block from tamsec_malloc, so one tamsec_free releases it.
    tamsec_free(d);
    EXPECT_EQ(SEC_dupBigInt(nullptr), nullptr);
}

TEST(BigInt, AssignFromInteger) {
    struct Case {
        int32_t v;
        const char* hex;
    } cases[] = {{0, "00"}, {255, "ff"}, {256, "0100"}, {128, "80"}, {-1, "00ffffffff"}, {0x7FFFFFFF, "7fffffff"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v);
        SEC_BIGINT_S b{};
        EXPECT_EQ(SEC_assignToBigInt(c.v, &b), 0);
        EXPECT_EQ(hexOf(b), c.hex);
    }
    EXPECT_EQ(SEC_assignToBigInt(1, nullptr), -1);
}

TEST(BigInt, FromHexText) {
    struct Case {
        const char* text;
        uint32_t rc;
        const char* hex;
    } cases[] = {{"0x1a2b", 0, "1a2b"},
                 {"ABC", 0, "0abc"},
                 {"0G", static_cast<uint32_t>(-1), ""},
                 {"", static_cast<uint32_t>(-1), ""},
                 {"00FF", 0, "00ff"},
                 {"0001", 0, "01"},
                 {"0X12", static_cast<uint32_t>(-1), ""},
                 {"0x", static_cast<uint32_t>(-1), ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SEC_BIGINT_S b{};
        EXPECT_EQ(SEC_cvtToBigInt(c.text, &b), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(hexOf(b), c.hex);
        }
    }
    // 1032 digits make 516 bytes, the longest value accepted; 1034 make 517 and are refused.
    std::string longest(1032, 'a'), tooLong(1034, 'a');
    SEC_BIGINT_S b{};
    EXPECT_EQ(SEC_cvtToBigInt(longest.c_str(), &b), 0u);
    EXPECT_EQ(b.uiLength, 516u);
    EXPECT_EQ(SEC_cvtToBigInt(tooLong.c_str(), &b), static_cast<uint32_t>(-1));
    EXPECT_EQ(SEC_cvtToBigInt(nullptr, &b), static_cast<uint32_t>(-1));
}

TEST(BigInt, WordArrayConversions) {
    uint32_t words[kDigits] = {};
    SEC_BIGINT_S b{};
    // Starts with a stale length to show that converting a zero array really sets it to 0.
    b.uiLength = 7;
    EXPECT_EQ(crypt_cvtInt(&b, words, sizeof(words)), 0u);
    EXPECT_EQ(b.uiLength, 0u);

    SEC_BIGINT_S v = big({0x01, 0x02, 0x03, 0x04, 0x05});
    EXPECT_EQ(crypt_cvtOcts(&v, words, sizeof(words)), 0u);
    // The last four bytes form the lowest word, and the leftover 01 starts the next one.
    EXPECT_EQ(words[0], 0x02030405u);
    EXPECT_EQ(words[1], 0x01u);
    EXPECT_EQ(words[2], 0u);
    EXPECT_EQ(crypt_cvtInt(&b, words, sizeof(words)), 0u);
    EXPECT_EQ(hexOf(b), "0102030405");
    EXPECT_EQ(crypt_cvtInt(nullptr, words, 4), 1u);
    EXPECT_EQ(crypt_cvtOcts(&v, nullptr, 4), 1u);

    // Encode keeps the least significant bytes when the output is short, and pads in front when it is long.
    uint8_t out[3];
    tamsec_BN_Encode(out, 3, words, 2);
    EXPECT_EQ(toHex(out, 3), "030405");
    uint8_t wide[10];
    tamsec_BN_Encode(wide, 10, words, 2);
    EXPECT_EQ(toHex(wide, 10), "00000000000102030405");
    // The nines make sure that both words are really overwritten.
    uint32_t two[2] = {9, 9};
    const uint8_t bytes[] = {0xAA, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    // Nine bytes go into two words, so the leading AA is dropped without an error.
    tamsec_BN_Decode(two, 2, bytes, sizeof(bytes));
    EXPECT_EQ(two[0], 0x05060708u);
    EXPECT_EQ(two[1], 0x01020304u);
}

TEST(BigInt, AddSubShiftEdges) {
    uint32_t ones[2] = {0xFFFFFFFF, 0xFFFFFFFF}, r[2];
    // Low word: 0xFFFFFFFF twice is 0x1FFFFFFFE, which stores 0xFFFFFFFE and carries 1. High word:
    // the same sum plus 1 stores 0xFFFFFFFF and carries out 1.
    EXPECT_EQ(tamsec_BN_Add(r, ones, ones, 2), 1u);
    EXPECT_EQ(r[0], 0xFFFFFFFEu);
    EXPECT_EQ(r[1], 0xFFFFFFFFu);
    uint32_t zero[2] = {0, 0}, one[2] = {1, 0};
    // 0 - 1 wraps to all ones, and the returned borrow reports it.
    EXPECT_EQ(tamsec_BN_Sub(r, zero, one, 2), 1u);
    EXPECT_EQ(r[0], 0xFFFFFFFFu);
    EXPECT_EQ(r[1], 0xFFFFFFFFu);

    uint32_t a[2] = {0x80000001, 0x3}, s[2] = {7, 7};
    // The sevens in s must survive, since a shift of 32 leaves the output alone.
    EXPECT_EQ(tamsec_BN_RShift(s, a, 32, 2), 0u);
    EXPECT_EQ(s[0], 7u);
    EXPECT_EQ(tamsec_BN_RShift(s, a, 0, 2), 0u);
    EXPECT_EQ(s[0], a[0]);
    // The high word 3 becomes 1 and passes its low bit down as 0x80000000, which joins 0x40000000
    // to make 0xC0000000. The low word's own last bit is what is returned.
    EXPECT_EQ(tamsec_BN_RShift(s, a, 1, 2), 0x80000000u);
    EXPECT_EQ(s[0], 0xC0000000u);
    EXPECT_EQ(s[1], 1u);

    uint32_t e[4];
    tamsec_BN_Assign2Exp(e, 100, 4);
    // 100 = 3 * 32 + 4, so bit 4 of word 3 is set and the length is 101 bits.
    EXPECT_EQ(e[3], 1u << 4);
    EXPECT_EQ(tamsec_BN_Bits(e, 4), 101u);
    EXPECT_EQ(tamsec_BN_Digits(e, 4), 4u);
    // Bit 128 would lie in word 4, outside the array, so the number is zero.
    tamsec_BN_Assign2Exp(e, 128, 4);
    EXPECT_EQ(tamsec_BN_Zero(e, 4), 1);
    EXPECT_EQ(tamsec_BN_Bits(e, 4), 0u);
    EXPECT_EQ(tamsec_BN_Cmp(ones, one, 2), 1);
    EXPECT_EQ(tamsec_BN_Cmp(one, ones, 2), -1);
    EXPECT_EQ(tamsec_BN_Cmp(one, one, 2), 0);
}

// Random operands compared with OpenSSL's own results.
class Random {
public:
    // A fixed seed gives the same operands on each run, so a failing round can be repeated.
    explicit Random(uint32_t seed) : gen_(seed) {}
    // A number of up to the given digits with its top digits possibly zero.
    std::vector<uint32_t> words(uint32_t used) {
        // Starts from kDigits zeros, so words above used stay zero and the result can be passed at
        // full width.
        std::vector<uint32_t> w(kDigits, 0);
        for (uint32_t i = 0; i < used; ++i) {
            w[i] = gen_();
        }
        return w;
    }
    uint32_t below(uint32_t n) { return gen_() % n; }

private:
    std::mt19937 gen_;
};

// The caller frees the result. Encoding to bytes first avoids depending on OpenSSL's internal word
// size.
BIGNUM* toBn(const std::vector<uint32_t>& w) {
    uint8_t bytes[4 * kDigits];
    tamsec_BN_Encode(bytes, sizeof(bytes), w.data(), kDigits);
    return BN_bin2bn(bytes, sizeof(bytes), nullptr);
}

std::string hexWords(const uint32_t* w) {
    uint8_t bytes[4 * kDigits];
    tamsec_BN_Encode(bytes, sizeof(bytes), w, kDigits);
    return toHex(bytes, sizeof(bytes));
}

// Pads with leading zeros to the width that hexWords prints. BN_bn2binpad returns -1 if the number
// does not fit, which the check catches.
std::string hexBn(const BIGNUM* bn) {
    uint8_t bytes[4 * kDigits];
    EXPECT_GE(BN_bn2binpad(bn, bytes, sizeof(bytes)), 0);
    return toHex(bytes, sizeof(bytes));
}

TEST(BigInt, ArithmeticAgreesWithOpenSsl) {
    Random rnd(20261217);
    BN_CTX* ctx = BN_CTX_new();
    // Kept for the _ctx variants under test, while ctx serves the reference calls.
    BN_CTX* mine = BN_CTX_new();
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        // Operands have 1 to 64 words, so a product has at most 128 and fits in 129. This is why
        // the multiplication below must succeed and the addition cannot carry out.
        auto a = rnd.words(1 + rnd.below(64));
        auto b = rnd.words(1 + rnd.below(64));
        auto m = rnd.words(1 + rnd.below(64));
        // Setting the low bit also rules out a zero modulus.
        m[0] |= 1;  // odd moduli keep Montgomery paths and inverses likely
        BIGNUM *A = toBn(a), *B = toBn(b), *M = toBn(m), *R = BN_new(), *Q = BN_new();
        uint32_t r[kDigits], q[kDigits];

        // Add and subtract agree with OpenSSL modulo 2^(32 x 129).
        uint32_t carry = tamsec_BN_Add(r, a.data(), b.data(), kDigits);
        BN_add(R, A, B);
        EXPECT_EQ(carry, 0u);
        EXPECT_EQ(hexWords(r), hexBn(R));

        ASSERT_EQ(tamsec_BN_Mul(r, a.data(), b.data(), kDigits), 1);
        BN_mul(R, A, B, ctx);
        EXPECT_EQ(hexWords(r), hexBn(R));

        ASSERT_EQ(tamsec_BN_Div(q, r, a.data(), kDigits, m.data(), kDigits), 1);
        // R keeps this remainder until the modular multiplication below replaces it, and the Mod
        // checks in between compare against it. Moving a reference call would make those checks
        // compare with the wrong value.
        BN_div(Q, R, A, M, ctx);
        EXPECT_EQ(hexWords(q), hexBn(Q));
        EXPECT_EQ(hexWords(r), hexBn(R));
        // This check looks at the quotient; the remainder is covered by the Mod calls that follow.
        ASSERT_EQ(tamsec_BN_Div_Const_Time(q, r, a.data(), kDigits, m.data(), kDigits, TAMSEC_BN_FLAG_CONSTTIME), 1);
        EXPECT_EQ(hexWords(q), hexBn(Q));
        ASSERT_EQ(tamsec_BN_Mod(r, a.data(), kDigits, m.data(), kDigits), 1);
        EXPECT_EQ(hexWords(r), hexBn(R));
        ASSERT_EQ(tamsec_BN_Mod_Const_Time(r, a.data(), kDigits, m.data(), kDigits, 1), 1);
        EXPECT_EQ(hexWords(r), hexBn(R));

        // One reference value serves the plain, context and constant-time variants, which must
        // agree with one another too.
        BN_mod_mul(R, A, B, M, ctx);
        ASSERT_EQ(tamsec_BN_ModMul(r, a.data(), b.data(), m.data(), kDigits), 1);
        EXPECT_EQ(hexWords(r), hexBn(R));
        ASSERT_EQ(tamsec_BN_ModMul_ctx(r, a.data(), b.data(), m.data(), kDigits, mine), 1);
        EXPECT_EQ(hexWords(r), hexBn(R));
        ASSERT_EQ(tamsec_BN_ModMul_Const_Time(r, a.data(), b.data(), m.data(), kDigits, 1), 1);
        EXPECT_EQ(hexWords(r), hexBn(R));

        BN_mod_add(R, A, B, M, ctx);
        ASSERT_EQ(tamsec_BN_modAdd(r, a.data(), b.data(), m.data(), kDigits), 1);
        EXPECT_EQ(hexWords(r), hexBn(R));

        BN_gcd(R, A, B, ctx);
        ASSERT_EQ(tamsec_BN_Gcd(r, a.data(), b.data(), kDigits), 1);
        EXPECT_EQ(hexWords(r), hexBn(R));

        // The exponent has at most 4 significant words, which matches the digit count of 4 passed
        // below although the vector is longer.
        auto e = rnd.words(1 + rnd.below(4));
        BIGNUM* E = toBn(e);
        BN_mod_exp(R, A, E, M, ctx);
        ASSERT_EQ(tamsec_BN_ModExp(r, a.data(), e.data(), 4, m.data(), kDigits), 1);
        EXPECT_EQ(hexWords(r), hexBn(R));
        ASSERT_EQ(tamsec_BN_ModExp_Const_Time(r, a.data(), e.data(), 4, m.data(), kDigits, 1), 1);
        EXPECT_EQ(hexWords(r), hexBn(R));

        // OpenSSL returns null when A and M share a factor. R is then no usable reference, so the
        // inverses are compared only in the other case.
        bool invertible = BN_mod_inverse(R, A, M, ctx) != nullptr;
        // Starts at a value that is neither expected result, so the test fails if the function
        // does not set it.
        int none = -1;
        EXPECT_EQ(tamsec_BN_ModInv_Const_Time(r, a.data(), m.data(), kDigits, 1, &none), invertible ? 1 : 0);
        EXPECT_EQ(none, invertible ? 0 : 1);
        if (invertible) {
            EXPECT_EQ(hexWords(r), hexBn(R));
            ASSERT_EQ(tamsec_BN_ModInv(r, a.data(), m.data(), kDigits), 1);
            EXPECT_EQ(hexWords(r), hexBn(R));
            ASSERT_EQ(tamsec_BN_ModInv_ctx(r, a.data(), m.data(), kDigits, mine), 1);
            EXPECT_EQ(hexWords(r), hexBn(R));
        }
        BN_free(A), BN_free(B), BN_free(M), BN_free(R), BN_free(Q), BN_free(E);
    }
    BN_CTX_free(ctx);
    BN_CTX_free(mine);
}

TEST(BigInt, OpenSslBackedFailures) {
    std::vector<uint32_t> big(kDigits, 0xFFFFFFFF), zero(kDigits, 0), one(kDigits, 0), r(kDigits, 5);
    one[0] = 1;
    // A product beyond 129 digits is refused.
    EXPECT_EQ(tamsec_BN_Mul(r.data(), big.data(), big.data(), kDigits), 0);
    EXPECT_EQ(tamsec_BN_Div(r.data(), r.data(), one.data(), kDigits, zero.data(), kDigits), 0);
    EXPECT_EQ(tamsec_BN_ModMul(r.data(), one.data(), one.data(), zero.data(), kDigits), 0);
    std::vector<uint32_t> six(kDigits, 0), nine(kDigits, 0);
    // 6 and 9 share the factor 3, so 6 has no inverse modulo 9 and none must change from 0 to 1.
    six[0] = 6, nine[0] = 9;
    int none = 0;
    EXPECT_EQ(tamsec_BN_ModInv_Const_Time(r.data(), six.data(), nine.data(), kDigits, 0, &none), 0);
    EXPECT_EQ(none, 1);
    // Square root modulo 13 of 10 is 6 or 7.
    std::vector<uint32_t> ten(kDigits, 0), p(kDigits, 0);
    ten[0] = 10, p[0] = 13;
    ASSERT_EQ(tamsec_BN_ModSqrt(r.data(), ten.data(), p.data(), kDigits), 1);
    // 6 * 6 = 36 = 2 * 13 + 10 and 7 * 7 = 49 = 3 * 13 + 10, so either root is accepted.
    EXPECT_TRUE(r[0] == 6 || r[0] == 7);
}

TEST(BigInt, AllocatedNumbers) {
    uint32_t* n = tamsec_bn_new();
    ASSERT_NE(n, nullptr);
    const uint8_t bytes[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05};
    EXPECT_EQ(tamsec_bn_bin2bn(bytes, sizeof(bytes), n), n);
    uint32_t bits = 0;
    EXPECT_EQ(tamsec_bn_num_bits(n, &bits), 0u);
    // The leading 00 does not count: word 1 holds 1, giving 32 + 1 = 33 bits, and so five bytes
    // below.
    EXPECT_EQ(bits, 33u);
    uint8_t out[8];
    EXPECT_EQ(tamsec_bn_bn2bin(n, out), 5);
    EXPECT_EQ(toHex(out, 5), "0102030405");
    EXPECT_EQ(tamsec_bn_bin2bn(nullptr, 0, n), n);  // count 0 leaves the number
    EXPECT_EQ(n[0], 0x02030405u);
    // A refused call returns null but does not release n, which is still used and freed below.
    EXPECT_EQ(tamsec_bn_bin2bn(nullptr, 3, n), nullptr);
    EXPECT_EQ(tamsec_bn_bn2bin(nullptr, out), -1);
    EXPECT_EQ(tamsec_bn_num_bits(n, nullptr), SEC_ERR_INVALID_ARGUMENT);
    tamsec_bn_free(n);
    uint32_t* fresh = tamsec_bn_bin2bn(bytes, sizeof(bytes), nullptr);
    ASSERT_NE(fresh, nullptr);
    // With a null target the function allocates the array itself, and the test has to free it.
    EXPECT_EQ(fresh[1], 0x01u);
    tamsec_bn_free(fresh);
    tamsec_bn_free(nullptr);
}

TEST(BigInt, WrapperChecks) {
    BIGNUM* a = tamsec_ossl_wrap_BN_new();
    BIGNUM* r = tamsec_ossl_wrap_BN_new();
    ASSERT_EQ(tamsec_ossl_wrap_BN_set_word(a, 5), 1);
    EXPECT_EQ(tamsec_ossl_wrap_BN_lshift(r, a, -1), 0);
    EXPECT_EQ(tamsec_ossl_wrap_BN_lshift(r, a, 3), 1);
    // 5 shifted left by 3 is 40. The refused shift before it returned without reaching OpenSSL.
    EXPECT_EQ(tamsec_ossl_wrap_BN_get_word(r), 40u);
    // Flag 1 is not BN_FLG_CONSTTIME, so the call is refused, and the next line shows the
    // constant-time flag still unset.
    EXPECT_EQ(tamsec_ossl_wrap_BN_set_flags(a, 1), 0);
    EXPECT_EQ(tamsec_ossl_wrap_BN_get_flags(a, BN_FLG_CONSTTIME), 0);
    EXPECT_EQ(tamsec_ossl_wrap_BN_set_flags(a, BN_FLG_CONSTTIME), 1);
    EXPECT_EQ(tamsec_ossl_wrap_BN_get_flags(a, BN_FLG_CONSTTIME), 1);
    EXPECT_EQ(tamsec_ossl_wrap_BN_div_word(nullptr, 3), static_cast<uint64_t>(-1));
    EXPECT_EQ(tamsec_ossl_wrap_BN_copy(nullptr, a), nullptr);
    EXPECT_EQ(tamsec_ossl_wrap_BN_bn2bin(nullptr, nullptr), -1);
    EXPECT_EQ(tamsec_ossl_wrap_BN_bin2bn(nullptr, -1, nullptr), nullptr);
    EXPECT_EQ(tamsec_ossl_wrap_BN_num_bits(nullptr), -1);
    EXPECT_EQ(tamsec_ossl_wrap_BN_num_bytes(r), 1);
    EXPECT_EQ(tamsec_ossl_wrap_BN_is_odd(a), 1);
    EXPECT_EQ(tamsec_ossl_wrap_BN_is_zero(nullptr), 0);
    // One bit cannot have its two top bits set, so this is refused.
    EXPECT_EQ(tamsec_ossl_wrap_BN_rand(r, 1, 1, 0), 0);
    // The bottom argument 1 forces an odd result, which makes the next check certain despite the
    // random value.
    EXPECT_EQ(tamsec_ossl_wrap_BN_rand(r, 64, 0, 1), 1);
    EXPECT_EQ(tamsec_ossl_wrap_BN_is_odd(r), 1);
    EXPECT_EQ(tamsec_ossl_wrap_BN_CTX_get(nullptr), nullptr);
    EXPECT_EQ(tamsec_ossl_wrap_BN_mod_exp(r, a, a, nullptr, nullptr), 0);
    // Null bytes with length 0 are valid input and give a new number equal to zero, unlike the
    // negative length above.
    BIGNUM* z = tamsec_ossl_wrap_BN_bin2bn(nullptr, 0, nullptr);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(tamsec_ossl_wrap_BN_is_zero(z), 1);
    tamsec_ossl_wrap_BN_free(z);
    tamsec_ossl_wrap_BN_clear_free(a);
    tamsec_ossl_wrap_BN_free(r);
}

}  // namespace
