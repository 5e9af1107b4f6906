// Key derivation against published vectors (ANSI X9.63 through KDF2, RFC 7914 for PBKDF2-HMAC-SHA-256 and scrypt),
// against independent computations with OpenSSL (SM3 KDF2, both Dot16KDF forms), and the argument and limit rules.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "sec_kdf.h"
#include "sec_log.h"
#include "test/log_capture.h"
#include "testkit/localdata.h"
#include "testkit/vectorfile.h"
#include "testkit/vectoruse.h"

using velkaro::testkit::localData;
using velkaro::testkit::readVectorFile;
using velkaro::testkit::toHex;
using velkaro::testkit::VectorUse;
using Bytes = std::vector<uint8_t>;

namespace {

// Tests the key derivation functions in three ways: against vector files, against reference code
// that rebuilds a construction block by block, and with calls that must be refused with a given
// code and log output. The helpers build reference inputs by joining byte strings and big-endian
// 32-bit numbers. Refusal tests create a LogCapture before the calls and compare g_lines after
// them. The scrypt callback is process-wide, so the test that sets it also clears it.
const std::string kVectors = "/usr/lib/python3/dist-packages/cryptography_vectors/KDF/";

using tamsec_test::g_lines;
using tamsec_test::LogCapture;

Bytes digest(const char* name, const Bytes& in) {
    // Sized for the largest OpenSSL digest, then cut to the length EVP_Digest reports.
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    EXPECT_EQ(EVP_Digest(in.data(), in.size(), out.data(), &length, EVP_get_digestbyname(name), nullptr), 1);
    out.resize(length);
    return out;
}

// Big-endian, low 32 bits only: 320 becomes 00 00 01 40. The same helper writes counters and the
// bit lengths of Dot16KDF.
Bytes be32(uint64_t v) {
    return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
            static_cast<uint8_t>(v)};
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// data() of an empty vector may be null, and KDF2 refuses some null pointers even with length 0,
// so an empty input gets the address of a static byte instead.
const uint8_t* ptr(const Bytes& b) {
    static const uint8_t kNone = 0;
    return b.empty() ? &kNone : b.data();
}

// ---- KDF2 ----------------------------------------------------------------------------------------------------------

TEST(Kdf2, AnsiX963Vectors) {
    auto records = readVectorFile(kVectors + "ansx963_2001.txt");
    ASSERT_EQ(records.size(), 100u);
    int run = 0;
    for (const auto& rec : records) {
        VectorUse v(rec);
        SCOPED_TRACE(v.where());
        v.ignore({"COUNT", "Counter"});
        // The listed blocks K1, K2, ... joined must start with the key data (a check of the file as read).
        Bytes blocks;
        // The block count varies by record, so the loop runs until the next K number is missing.
        for (int i = 1; v.has("K" + std::to_string(i)); ++i) {
            v.ignore({("Hash input " + std::to_string(i)).c_str()});
            Bytes k = v.bytes("K" + std::to_string(i));
            blocks.insert(blocks.end(), k.begin(), k.end());
        }
        // The hash shows in the size of each block (the file's "[SHA-...]" header precedes other headers).
        size_t blockSize = v.bytes("K1").size();
        // The digest length is enough to choose among the SHA hashes: 20, 28, 32 and 48 bytes are
        // named and anything else is taken as SHA-512. SM3 also has 32 bytes, so this would not do
        // for a file that mixed the two.
        uint32_t hash = blockSize == 20   ? CID_SHA1
                        : blockSize == 28 ? CID_SHA224
                        : blockSize == 32 ? CID_SHA256
                        : blockSize == 48 ? CID_SHA384
                                          : CID_SHA512;
        Bytes z = v.bytes("Z");
        Bytes info = v.bytes("SharedInfo");
        Bytes expected = v.bytes("key_data");
        Bytes out(expected.size());
        // An empty SharedInfo is passed as null with length 0, which validInput must accept.
        ASSERT_EQ(tamsec_KDF2(hash, out.data(), out.size(), z.data(), z.size(), info.empty() ? nullptr : info.data(),
                              info.size()),
                  0u);
        EXPECT_EQ(toHex(out), toHex(expected));
        // Joined blocks are usually longer than the key, since the last one is cut, so only the
        // first expected.size() bytes are compared.
        EXPECT_EQ(toHex(Bytes(blocks.begin(), blocks.begin() + static_cast<long>(expected.size()))), toHex(expected));
        if (hash == CID_SHA1) {
            Bytes again(expected.size());
            // SHA-1 records also go through the direct entry, this time with a non-null pointer
            // for an empty SharedInfo, so both ways of passing nothing are covered.
            ASSERT_EQ(KDF2_SHA1(again.data(), again.size(), z.data(), z.size(), ptr(info), info.size()), 0u);
            EXPECT_EQ(again, expected);
        }
        ++run;
    }
    EXPECT_EQ(run, static_cast<int>(records.size()));
}

// KDF2 computed the long way with OpenSSL digests.
Bytes referenceKdf2(const char* name, const Bytes& z, const Bytes& info, size_t length) {
    Bytes out;
    for (uint32_t counter = 1; out.size() < length; ++counter) {
        // Z is hashed again for each block here, whereas derive copies a state that already holds
        // Z. Equal results show that the copying changes nothing.
        Bytes block = digest(name, cat({z, be32(counter), info}));
        out.insert(out.end(), block.begin(), block.end());
    }
    out.resize(length);
    return out;
}

// The lengths sit on and just past the digest sizes 20, 32 and 64, where an error in cutting the
// last block would show. 200 bytes take ten whole SHA-1 blocks, but three SHA-512 blocks and 8
// bytes of a fourth.
TEST(Kdf2, EveryHashMatchesTheConstructionAcrossBlockBoundaries) {
    struct Case {
        uint32_t hash;
        const char* name;
    };
    const Case cases[] = {{CID_SHA1, "SHA1"},     {CID_SHA224, "SHA224"}, {CID_SHA256, "SHA256"},
                          {CID_SHA384, "SHA384"}, {CID_SHA512, "SHA512"}, {CID_SM3, "SM3"}};
    const Bytes z = {0x10, 0x20, 0x30, 0x40, 0x50};
    const Bytes info = {'i', 'n', 'f', 'o'};
    for (const Case& c : cases) {
        for (size_t length : {1, 20, 21, 32, 33, 64, 65, 200}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(length));
            Bytes out(length);
            ASSERT_EQ(tamsec_KDF2(c.hash, out.data(), length, z.data(), z.size(), info.data(), info.size()), 0u);
            EXPECT_EQ(toHex(out), toHex(referenceKdf2(c.name, z, info, length)));
        }
    }
    // An empty Z is allowed (the pointer must still be given).
    Bytes out(40);
    // 40 bytes need a full SM3 block and 8 bytes of the second, so the empty Z is tested across a
    // counter step too.
    ASSERT_EQ(tamsec_KDF2(CID_SM3, out.data(), out.size(), z.data(), 0, nullptr, 0), 0u);
    EXPECT_EQ(out, referenceKdf2("SM3", {}, {}, 40));
}

// The output length is not part of what KDF2 hashes, so a longer key begins with the shorter one.
// Byte 20 must then be the first byte of the block with counter 2. Dot16KDF differs here, as it
// hashes the length in bits.
TEST(Kdf2, TwentyAndTwentyOneBytesShareTheFirstBlock) {
    const Bytes z = {1, 2, 3};
    Bytes a(20);
    Bytes b(21);
    ASSERT_EQ(tamsec_KDF2(CID_SHA1, a.data(), a.size(), z.data(), z.size(), nullptr, 0), 0u);
    ASSERT_EQ(tamsec_KDF2(CID_SHA1, b.data(), b.size(), z.data(), z.size(), nullptr, 0), 0u);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 20), a);
    EXPECT_EQ(b[20], digest("SHA1", cat({z, be32(2)}))[0]);
}

TEST(Kdf2, RefusesBadArguments) {
    uint8_t out[32];
    const uint8_t z[4] = {1, 2, 3, 4};
    const uint8_t info[1] = {9};
    LogCapture log;
    EXPECT_EQ(tamsec_KDF2(CID_SHA256, out, 32, z, 4, nullptr, 0), 0u);
    // A null SharedInfo with length 1 is refused, while the call above passes with length 0.
    EXPECT_EQ(tamsec_KDF2(CID_SHA256, out, 32, z, 4, nullptr, 1), TAMSEC_KDF_INVALID_ARGS);
    EXPECT_EQ(tamsec_KDF2(CID_SHA256, nullptr, 32, z, 4, info, 1), TAMSEC_KDF_INVALID_ARGS);
    EXPECT_EQ(tamsec_KDF2(CID_SHA256, out, 0, z, 4, info, 1), TAMSEC_KDF_INVALID_ARGS);
    // A null Z is refused even with length 0, unlike SharedInfo.
    EXPECT_EQ(tamsec_KDF2(CID_SHA256, out, 32, nullptr, 0, info, 1), TAMSEC_KDF_INVALID_ARGS);
    EXPECT_EQ(KDF2_SHA1(out, 32, nullptr, 0, info, 1), TAMSEC_KDF_INVALID_ARGS);
    // Five refused calls give five lines, so the accepted first call must have logged nothing.
    EXPECT_EQ(g_lines.size(), 5u);
    for (const std::string& line : g_lines) {
        EXPECT_EQ(line, "2:Invalid Arguments\n");
    }
    g_lines.clear();
    // MD5 and unknown ids: refused without a line.
    EXPECT_EQ(tamsec_KDF2(CID_MD5, out, 32, z, 4, nullptr, 0), 0x73010020u);
    EXPECT_EQ(tamsec_KDF2(0, out, 32, z, 4, nullptr, 0), 0x73010020u);
    EXPECT_TRUE(g_lines.empty());
    // The 32-bit counter cannot number more blocks: refused before anything is written.
    EXPECT_EQ(tamsec_KDF2(CID_SHA256, out, 0xFFFFFFFFULL * 32 + 1, z, 4, nullptr, 0), TAMSEC_KDF_INVALID_ARGS);
}

// Walks a record through its order of calls: ctor, setSsv, setDkLen, derive, xtor. The 50 bytes
// take one full SHA-256 block and 18 bytes of the second.
TEST(Kdf2, RecordFunctionsDeriveAndWipe) {
    tamsecKdf2Sha256 rec;
    tamsecKdf2Sha256_ctor(&rec);
    const Bytes z = {7, 7, 7};
    ASSERT_EQ(tamsecKdf2Sha256_setSsv(&rec, z.data(), z.size()), 0u);
    // Setting Z again replaces the earlier copy.
    ASSERT_EQ(tamsecKdf2Sha256_setSsv(&rec, z.data(), z.size()), 0u);
    ASSERT_EQ(tamsecKdf2Sha256_setDkLen(&rec, 50), 0u);
    Bytes out(50);
    ASSERT_EQ(tamsecKdf2Sha256_derive(&rec, out.data(), nullptr, 0), 0u);
    tamsecKdf2Sha256_xtor(&rec);
    // rec can still be read because xtor frees the copy of Z, not the record itself.
    EXPECT_EQ(rec.ssv, nullptr);
    EXPECT_EQ(out, referenceKdf2("SHA256", z, {}, 50));
    // An empty Z after a non-empty one drops the earlier copy at once.
    tamsecKdf2Sha256_ctor(&rec);
    ASSERT_EQ(tamsecKdf2Sha256_setSsv(&rec, z.data(), z.size()), 0u);
    // The pointer is valid but the length is 0, so setSsv must drop the old copy and return before
    // it allocates.
    ASSERT_EQ(tamsecKdf2Sha256_setSsv(&rec, z.data(), 0), 0u);
    EXPECT_EQ(rec.ssv, nullptr);
    EXPECT_EQ(rec.ssvLen, 0u);
    tamsecKdf2Sha256_xtor(&rec);
}

// ---- Dot16KDF ------------------------------------------------------------------------------------------------------

Bytes referenceDot16Sha1(const Bytes& key, const Bytes& astring, size_t dkLen) {
    // Only the last 20 key bytes count, so key must have at least that many.
    Bytes k(key.end() - 20, key.end());
    // Index of the last block: dkLen 40 gives 1, so blocks 0 and 1, while 41 gives 2 and a third
    // block. dkLen must be at least 1, or the subtraction wraps.
    size_t n = (dkLen - 1) / 20;
    Bytes all;
    for (size_t i = 0; i <= n; ++i) {
        // The counter starts at 0, unlike in KDF2, and the key comes last, after the output length
        // in bits.
        Bytes block = digest("SHA1", cat({be32(i), astring, be32(8 * dkLen), k}));
        all.insert(all.end(), block.begin(), block.end());
    }
    // The result is the tail of the joined blocks. For dkLen 21 that is the last byte of block 0
    // followed by the whole of block 1.
    return Bytes(all.end() - static_cast<long>(dkLen), all.end());
}

TEST(Dot16Kdf, Sha1FormTakesTheLastBytesOfIndependentBlocks) {
    // Four bytes longer than the 20 that are used, so taking the first bytes instead of the last
    // would fail.
    Bytes key(24);
    for (size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<uint8_t>(0xA0 + i);
    }
    const Bytes astring = {'K', 'E', 'K'};
    for (size_t dkLen : {1, 16, 20, 21, 40, 41, 100}) {
        SCOPED_TRACE(dkLen);
        Bytes out(dkLen);
        ASSERT_EQ(dot16kdf_sha1(out.data(), dkLen, key.data(), key.size(), astring.data(), astring.size()), 0u);
        EXPECT_EQ(toHex(out), toHex(referenceDot16Sha1(key, astring, dkLen)));
    }
    // dkLen 40: exactly two whole digests, each of its own input.
    Bytes out(40);
    // A key length of 20 is passed this time, so the used part is the first 20 bytes of the array,
    // and k below is cut to match.
    ASSERT_EQ(dot16kdf_sha1(out.data(), 40, key.data(), 20, astring.data(), astring.size()), 0u);
    Bytes k(key.begin(), key.begin() + 20);
    // The length field is 320 because 40 bytes are 320 bits. It is the same in both blocks; only
    // the counter differs.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 20), digest("SHA1", cat({be32(0), astring, be32(320), k})));
    EXPECT_EQ(Bytes(out.begin() + 20, out.end()), digest("SHA1", cat({be32(1), astring, be32(320), k})));
}

TEST(Dot16Kdf, Sha1FormRefusesBadArguments) {
    uint8_t out[20];
    uint8_t key[20] = {};
    const uint8_t a[1] = {0};
    LogCapture log;
    // One byte short of the 20 the SHA-1 form needs.
    EXPECT_EQ(dot16kdf_sha1(out, 20, key, 19, a, 1), TAMSEC_KDF_INVALID_ARGS);
    EXPECT_EQ(dot16kdf_sha1(out, 0, key, 20, a, 1), TAMSEC_KDF_INVALID_ARGS);
    EXPECT_EQ(dot16kdf_sha1(nullptr, 20, key, 20, a, 1), TAMSEC_KDF_INVALID_ARGS);
    EXPECT_EQ(dot16kdf_sha1(out, 20, nullptr, 20, a, 1), TAMSEC_KDF_INVALID_ARGS);
    // A null string is refused even with length 0; the accepted call further down passes a real
    // pointer with length 0.
    EXPECT_EQ(dot16kdf_sha1(out, 20, key, 20, nullptr, 0), TAMSEC_KDF_INVALID_ARGS);
    // 8 x dkLen must fit the 32-bit length field.
    EXPECT_EQ(dot16kdf_sha1(out, 536870912ULL, key, 20, a, 1), TAMSEC_KDF_INVALID_ARGS);
    // Six refusals, each with exactly one line.
    EXPECT_EQ(g_lines, std::vector<std::string>(6, "2:Invalid Arguments\n"));
    EXPECT_EQ(dot16kdf_sha1(out, 20, key, 20, a, 0), 0u);
    // The record functions, which check nothing, derive nothing for a length of 0 (and write nothing).
    tamsecSha1 sha1;
    tamsecSha1_ctor(&sha1);
    tamsecDot16KdfSha1 rec;
    tamsecDot16KdfSha1_ctor(&rec, &sha1);
    tamsecDot16KdfSha1_setSsv(&rec, key, 20);
    tamsecDot16KdfSha1_setDkLen(&rec, 0);
    // A marker value, so that a write to the first byte would show after the derivation.
    std::memset(out, 0xEE, sizeof(out));
    EXPECT_EQ(tamsecDot16KdfSha1_derive(&rec, out, a, 1), 0u);
    EXPECT_EQ(out[0], 0xEE);
    tamsecDot16KdfSha1_xtor(&rec);
    // The test built the hash object itself and so destroys it itself, after the record that
    // pointed to it.
    sha1.vtbl->xtor(reinterpret_cast<tamsecHash*>(&sha1));
}

// A one-shot tag over the whole message through CRYPT_cmac, where the derivation feeds a keyed
// object it reuses for each block. The result is cut to the length the call reports.
Bytes cmacAes(const Bytes& key, const Bytes& msg) {
    uint8_t mac[16];
    uint32_t length = 0;
    EXPECT_EQ(CRYPT_cmac(CID_CMAC_AES, key.data(), static_cast<uint32_t>(key.size()), msg.data(),
                         static_cast<uint32_t>(msg.size()), mac, &length),
              0u);
    return Bytes(mac, mac + length);
}

TEST(Dot16Kdf, CmacFormUsesTheLastSixteenKeyBytes) {
    Bytes key(20);
    for (size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<uint8_t>(0x30 + i);
    }
    // Bytes 4 to 19 of the key, with values 0x34 to 0x43; the first four must have no effect.
    const Bytes kin(key.end() - 16, key.end());
    const Bytes astring = {'A', 'K', '-', 'T', 'E', 'K'};
    Bytes out16(16);
    ASSERT_EQ(dot16kdf_cmac(out16.data(), 16, key.data(), key.size(), astring.data(), astring.size()), 0u);
    // 16 bytes need only block 0, and 128 is their length in bits.
    EXPECT_EQ(toHex(out16), toHex(cmacAes(kin, cat({be32(0), astring, be32(128)}))));

    // dkLen 40: the last 8 bytes of block 0, then blocks 1 and 2 whole.
    Bytes out40(40);
    ASSERT_EQ(dot16kdf_cmac(out40.data(), 40, key.data(), key.size(), astring.data(), astring.size()), 0u);
    Bytes expected;
    for (uint32_t i = 0; i < 3; ++i) {
        Bytes block = cmacAes(kin, cat({be32(i), astring, be32(320)}));
        // Three tags make 48 bytes and 40 are wanted, so the surplus 8 are dropped from the front
        // of block 0, not from the end.
        expected.insert(expected.end(), block.begin() + (i == 0 ? 8 : 0), block.end());
    }
    EXPECT_EQ(toHex(out40), toHex(expected));

    uint8_t out[16];
    LogCapture log;
    // 15 is one below the minimum key length of the CMAC form.
    EXPECT_EQ(dot16kdf_cmac(out, 16, key.data(), 15, astring.data(), 1), TAMSEC_KDF_INVALID_ARGS);
    EXPECT_EQ(dot16kdf_cmac(out, 0, key.data(), 16, astring.data(), 1), TAMSEC_KDF_INVALID_ARGS);
    EXPECT_EQ(dot16kdf_cmac(out, 16, key.data(), 16, nullptr, 0), TAMSEC_KDF_INVALID_ARGS);
    EXPECT_EQ(g_lines, std::vector<std::string>(3, "2:Invalid Arguments\n"));
}

// ---- PBKDF2-HMAC-SHA-256 -------------------------------------------------------------------------------------------

TEST(Pbkdf2Sha256, Rfc7914Vectors) {
    auto records = readVectorFile(localData("rfc7914_pbkdf2_sha256.txt"));
    ASSERT_EQ(records.size(), 2u);
    for (const auto& rec : records) {
        VectorUse v(rec);
        SCOPED_TRACE(v.where());
        v.ignore({"COUNT"});
        Bytes pw = v.raw("PASSWORD");
        Bytes salt = v.raw("SALT");
        Bytes out(v.number("LENGTH"));
        // The function returns nothing and checks no arguments, so the output is the only thing to
        // compare.
        tamsec_PBKDF2_SHA256(pw.data(), pw.size(), salt.data(), salt.size(), v.number("ITERATIONS"), out.data(),
                             out.size());
        EXPECT_EQ(toHex(out), toHex(v.bytes("DERIVED_KEY")));
    }
}

// A 100-byte password is longer than the 64-byte block of SHA-256, so HMAC has to hash it first.
// The lengths lie around the 32-byte block: 33 takes 1 byte of block 2, and 95 takes 31 bytes of
// block 3.
TEST(Pbkdf2Sha256, MatchesOpenSslForOddLengthsLongKeysAndZeroIterations) {
    const Bytes longPw(100, 'p');
    const Bytes salt = {'s', 'a', 'l', 't'};
    for (size_t length : {1, 31, 32, 33, 95}) {
        SCOPED_TRACE(length);
        Bytes ours(length);
        Bytes theirs(length);
        tamsec_PBKDF2_SHA256(longPw.data(), longPw.size(), salt.data(), salt.size(), 3, ours.data(), length);
        ASSERT_EQ(PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(longPw.data()), static_cast<int>(longPw.size()),
                                    salt.data(), static_cast<int>(salt.size()), 3, EVP_sha256(),
                                    static_cast<int>(length), theirs.data()),
                  1);
        EXPECT_EQ(toHex(ours), toHex(theirs));
    }
    Bytes zero(32);
    Bytes one(32);
    // Null pointers with length 0 are allowed for both password and salt. The first MAC is
    // computed before iterations are counted, so 0 must give the same key as 1.
    tamsec_PBKDF2_SHA256(nullptr, 0, nullptr, 0, 0, zero.data(), 32);
    tamsec_PBKDF2_SHA256(nullptr, 0, nullptr, 0, 1, one.data(), 32);
    EXPECT_EQ(zero, one);
}

// ---- scrypt --------------------------------------------------------------------------------------------------------

TEST(Scrypt, Rfc7914VectorsAndTheMemoryCeiling) {
    auto records = readVectorFile(kVectors + "scrypt.txt");
    ASSERT_EQ(records.size(), 4u);
    for (const auto& rec : records) {
        VectorUse v(rec);
        SCOPED_TRACE(v.where());
        v.ignore({"COUNT"});
        Bytes pw = v.raw("PASSWORD");
        Bytes salt = v.raw("SALT");
        uint64_t n = v.number("N");
        auto r = static_cast<uint32_t>(v.number("r"));
        auto p = static_cast<uint32_t>(v.number("p"));
        Bytes expected = v.bytes("DERIVED_KEY");
        Bytes out(v.number("LENGTH"));
        // Empty inputs go in as null, which tamsec_scrypt accepts when the length is 0.
        uint32_t rc = tamsec_scrypt(pw.empty() ? nullptr : pw.data(), pw.size(), salt.empty() ? nullptr : salt.data(),
                                    salt.size(), n, r, p, out.data(), out.size());
        // V takes 128 * r * N bytes: N = 16384 with r = 8 needs 16 MiB and is derived, while N =
        // 1048576 with r = 8 needs 1 GiB and must fail with the memory error.
        if (128ULL * r * n > 0x20000000ULL) {
            // V would pass the allocator's 512 MiB ceiling: refused, not derived.
            EXPECT_EQ(rc, 0x73010048u);
            continue;
        }
        ASSERT_EQ(rc, 0u);
        EXPECT_EQ(toHex(out), toHex(expected));
    }
}

// Each case expects one return code and exactly one log line, which together show which check
// stopped the call.
TEST(Scrypt, ParameterChecksInOrder) {
    uint8_t out[16];
    const uint8_t pw[1] = {'p'};
    struct Case {
        const char* what;
        const uint8_t* passwd;
        uint64_t passwdLen;
        uint8_t* out;
        uint64_t outLen;
        uint64_t n;
        uint32_t r;
        uint32_t p;
        uint32_t rc;
        // The message alone; the level prefix and the newline are added when it is compared.
        const char* line;
    };
    const Case cases[] = {
        {"null password with length", nullptr, 1, out, 16, 16, 1, 1, 0x73010021,
         "tamsec_scrypt : Invalid value for [passwdlen, passwd, saltlen, salt, rlen, result]*"},
        {"null out", pw, 1, nullptr, 16, 16, 1, 1, 0x73010021,
         "tamsec_scrypt : Invalid value for [passwdlen, passwd, saltlen, salt, rlen, result]*"},
        {"no output", pw, 1, out, 0, 16, 1, 1, 0x73010021,
         "tamsec_scrypt : Invalid value for [passwdlen, passwd, saltlen, salt, rlen, result]*"},
        {"output too long", pw, 1, out, 0x1FFFFFFFE1ULL, 3, 0, 0, 0x73020006,
         "tamsec_scrypt_parameter_check : rlen > (2^32 - 1) * 32"},
        {"N = 3", pw, 1, out, 16, 3, 1, 1, 0x73010021,
         "tamsec_scrypt_parameter_check : Invalid value for [N_, r_, p_]*"},
        {"N = 1", pw, 1, out, 16, 1, 1, 1, 0x73010021,
         "tamsec_scrypt_parameter_check : Invalid value for [N_, r_, p_]*"},
        {"r = 0", pw, 1, out, 16, 16, 0, 1, 0x73010021,
         "tamsec_scrypt_parameter_check : Invalid value for [N_, r_, p_]*"},
        {"p = 0", pw, 1, out, 16, 16, 1, 0, 0x73010021,
         "tamsec_scrypt_parameter_check : Invalid value for [N_, r_, p_]*"},
        {"r = 1, N = 65536", pw, 1, out, 16, 65536, 1, 1, 1, "tamsec_scrypt_parameter_check : N_ >= 2^(128 * r / 8)"},
        {"r x p = 2^30", pw, 1, out, 16, 16, 1 << 15, 1 << 15, 1,
         "tamsec_scrypt_parameter_check : p_ > (2^32 - 1)*32/(128*r_)"},
        {"128 r N beyond 64 bits", pw, 1, out, 16, 1ULL << 60, 1 << 10, 1, 1,
         "tamsec_scrypt_parameter_check : Large parameter values; not enough memory"},
    };
    // The salt is null with length 0 in all cases, so it is never the reason for a refusal.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        EXPECT_EQ(tamsec_scrypt(c.passwd, c.passwdLen, nullptr, 0, c.n, c.r, c.p, c.out, c.outLen), c.rc);
        EXPECT_EQ(g_lines, std::vector<std::string>{"2:" + std::string(c.line) + "\n"});
    }
    // Just under the ceiling for r = 1 runs; a V above 512 MiB is refused without a log line.
    EXPECT_EQ(tamsec_scrypt(pw, 1, nullptr, 0, 32768, 1, 1, out, 16), 0u);
    LogCapture log;
    // These values pass checkParameters, but V would need 1 GiB. The failure comes from the
    // allocation, which tamsec_scrypt reports by its return code alone.
    EXPECT_EQ(tamsec_scrypt(pw, 1, nullptr, 0, 1ULL << 20, 8, 1, out, 16), 0x73010048u);
    EXPECT_TRUE(g_lines.empty());
}

// The callback takes no arguments, so its count has to live in a global.
std::atomic<int> g_calls{0};
void countCall() { ++g_calls; }

TEST(Scrypt, CallbackFiresOnLongLanesWithoutChangingTheKey) {
    // RFC 7914's third vector: long enough to span many clock ticks.
    const uint8_t pw[] = "pleaseletmein";
    const uint8_t salt[] = "SodiumChloride";
    const std::string expected =
        "7023bdcb3afd7348461c06cd81fd38ebfda8fbba904f8e3ea9b543f6545da1f2"
        "d5432955613f0fcf62d49705242a9af9e61e85dc0d651e40dfcf017b45575887";

    // A callback with duration 0 is refused before anything is stored, so the next call starts
    // from the old settings.
    EXPECT_EQ(TAMSEC_CRYPT_setScryptCallback(countCall, 0), 0x73010021u);
    ASSERT_EQ(TAMSEC_CRYPT_setScryptCallback(countCall, 1), 0u);
    g_calls = 0;
    uint8_t out[64];
    // The lengths 13 and 14 leave out the terminating zero of the two string literals.
    uint32_t rc = tamsec_scrypt(pw, 13, salt, 14, 16384, 8, 1, out, sizeof(out));
    // Cleared before rc is asserted: a failed ASSERT leaves the test at once and would otherwise
    // keep the callback set for later tests.
    ASSERT_EQ(TAMSEC_CRYPT_setScryptCallback(nullptr, 0), 0u);
    ASSERT_EQ(rc, 0u);
    // With p = 1 there is a single lane, so more than one call means that the timer goes on
    // working after the first.
    EXPECT_GT(g_calls.load(), 1);
    EXPECT_EQ(toHex(out, sizeof(out)), expected);

    // Switched off again: no more calls.
    g_calls = 0;
    // A smaller N keeps this run short; with a null callback LaneTimer takes no ticks and makes no
    // calls.
    ASSERT_EQ(tamsec_scrypt(pw, 13, salt, 14, 1024, 8, 1, out, 16), 0u);
    EXPECT_EQ(g_calls.load(), 0);
}

}  // namespace
