// HMAC against RFC 2202 and RFC 4231 (one-shot, split at every byte, plain functions), HMAC-SM3 and HMAC-MD4
// against OpenSSL, and the interface's contract.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/md4.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "sec_hmac.h"
#include "testkit/vectorfile.h"

using velkaro::testkit::readVectorFile;
using velkaro::testkit::toHex;

namespace {

// The file name from each table row is appended directly, so the trailing slash has to stay.
const std::string kVectors = "/usr/lib/python3/dist-packages/cryptography_vectors/HMAC/";

// Empty keys and messages go in as null pointers with length 0, so each empty input also checks
// that the interface accepts that pair. The buffer holds the longest digest used here, 64 bytes
// for SHA-512. The checks are EXPECT because gtest's ASSERT macros return without a value and
// cannot be used in a function that returns a string.
std::string macOneShot(uint32_t alg, const std::vector<uint8_t>& key, const std::vector<uint8_t>& msg) {
    uint8_t out[64];
    uint32_t length = 0;
    EXPECT_EQ(CRYPT_hmac(alg, key.empty() ? nullptr : key.data(), static_cast<uint32_t>(key.size()),
                         msg.empty() ? nullptr : msg.data(), static_cast<uint32_t>(msg.size()), out, &length),
              0u);
    EXPECT_EQ(length, CRYPT_HMAC_size(alg));
    return toHex(out, length);
}

// Feeds the message in two updates, cut at the given offset, which must not exceed the message
// size or the second length would wrap. Offsets 0 and msg.size() are valid and make one of the
// updates empty. Finalising takes the address of the context pointer and must leave it null.
std::string macSplit(uint32_t alg, const std::vector<uint8_t>& key, const std::vector<uint8_t>& msg, size_t at) {
    tamsecHmacCtx* ctx = nullptr;
    EXPECT_EQ(CRYPT_hmacInit(&ctx, alg, key.data(), static_cast<uint32_t>(key.size())), 0u);
    EXPECT_EQ(CRYPT_hmacUpdate(ctx, msg.data(), static_cast<uint32_t>(at)), 0u);
    EXPECT_EQ(CRYPT_hmacUpdate(ctx, msg.data() + at, static_cast<uint32_t>(msg.size() - at)), 0u);
    uint8_t out[64];
    uint32_t length = 0;
    EXPECT_EQ(CRYPT_hmacFinal(&ctx, out, &length), 0u);
    EXPECT_EQ(ctx, nullptr);
    return toHex(out, length);
}

// Runs a caller-allocated context through init, one update and final. The three functions are
// template arguments typed on Ctx, so pairing a context with another hash's functions does not
// compile. Size is supplied by the instantiation because these final functions report no length.
template <class Ctx, uint32_t (*Init)(Ctx*, const uint8_t*, uint32_t), uint32_t (*Update)(Ctx*, const uint8_t*, uint32_t),
          uint32_t (*Final)(Ctx*, uint8_t*), size_t Size>
std::string macPlain(const std::vector<uint8_t>& key, const std::vector<uint8_t>& msg) {
    Ctx ctx;
    EXPECT_EQ(Init(&ctx, key.data(), static_cast<uint32_t>(key.size())), 0u);
    EXPECT_EQ(Update(&ctx, msg.data(), static_cast<uint32_t>(msg.size())), 0u);
    uint8_t out[64];
    EXPECT_EQ(Final(&ctx, out), 0u);
    return toHex(out, Size);
}

struct RfcFile {
    const char* file;
    uint32_t alg;
    // Null where a row has no plain-function check; the test then runs only the one-shot and split
    // forms.
    std::string (*plain)(const std::vector<uint8_t>&, const std::vector<uint8_t>&);
};

const RfcFile kFiles[] = {
    {"rfc-2202-md5.txt", CID_HMAC_MD5, nullptr},
    {"rfc-2202-sha1.txt", CID_HMAC_SHA1, nullptr},
    {"rfc-4231-sha224.txt", CID_HMAC_SHA224,
     macPlain<tamsecHmacSha224Ctx, tamsec_hmac_sha224_init, tamsec_hmac_sha224_update, tamsec_hmac_sha224_final, 28>},
    {"rfc-4231-sha256.txt", CID_HMAC_SHA256,
     macPlain<tamsecHmacSha256Ctx, tamsec_hmac_sha256_init, tamsec_hmac_sha256_update, tamsec_hmac_sha256_final, 32>},
    {"rfc-4231-sha384.txt", CID_HMAC_SHA384,
     macPlain<tamsecHmacSha384Ctx, tamsec_hmac_sha384_init, tamsec_hmac_sha384_update, tamsec_hmac_sha384_final, 48>},
    {"rfc-4231-sha512.txt", CID_HMAC_SHA512,
     macPlain<tamsecHmacSha512Ctx, tamsec_hmac_sha512_init, tamsec_hmac_sha512_update, tamsec_hmac_sha512_final, 64>},
};

class HmacVectors : public ::testing::TestWithParam<RfcFile> {};

// Records without both Key and MD carry nothing to compare and are skipped. The computed hex is
// cut to the length of the expected text because a published MAC may be truncated: RFC 4231 has a
// case giving only 128 bits, so 32 hex digits are compared instead of the full 64 for SHA-256.
TEST_P(HmacVectors, EveryCaseEveryWay) {
    const RfcFile& f = GetParam();
    auto records = readVectorFile(kVectors + f.file);
    size_t used = 0;
    for (const auto& r : records) {
        if (!r.has("Key") || !r.has("MD")) {
            continue;
        }
        SCOPED_TRACE(r.where);
        std::vector<uint8_t> key = r.bytes("Key");
        std::vector<uint8_t> msg = r.bytes("Msg");
        std::string expected = r.text("MD");
        EXPECT_EQ(macOneShot(f.alg, key, msg).substr(0, expected.size()), expected);
        // The upper bound is inclusive so that both empty halves are covered: an 8-byte message is
        // tried at 9 offsets. ASSERT stops at the first bad offset rather than reporting each
        // later one.
        for (size_t at = 0; at <= msg.size(); ++at) {
            ASSERT_EQ(macSplit(f.alg, key, msg, at).substr(0, expected.size()), expected) << "split at " << at;
        }
        if (f.plain != nullptr) {
            EXPECT_EQ(f.plain(key, msg).substr(0, expected.size()), expected);
        }
        ++used;
    }
    // Without this floor, a file that yielded no usable records would pass with nothing compared.
    EXPECT_GE(used, 6u);
}

INSTANTIATE_TEST_SUITE_P(Published, HmacVectors, ::testing::ValuesIn(kFiles),
                         [](const ::testing::TestParamInfo<RfcFile>& info) {
                             // gtest accepts only letters, digits and underscores in parameter
                             // names, so rfc-2202-md5.txt becomes rfc_2202_md5_txt. Names must
                             // also stay distinct after the replacement.
                             std::string name = info.param.file;
                             for (char& c : name) {
                                 // isalnum is undefined for negative values, which a plain char
                                 // can hold, hence the cast.
                                 if (!isalnum(static_cast<unsigned char>(c))) {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

// RFC 2104 over OpenSSL's MD4, which OpenSSL's HMAC cannot reach without its legacy provider.
std::string referenceHmacMd4(const std::vector<uint8_t>& key, const std::vector<uint8_t>& msg) {
    // Zero-filled because the key is padded with zeros to the 64-byte MD4 block. A 65-byte key is
    // replaced by its 16-byte digest, leaving 48 zero bytes behind it, while a 64-byte key fills
    // the block exactly.
    uint8_t k0[64] = {};
    if (key.size() > 64) {
        MD4(key.data(), key.size(), k0);
    } else if (!key.empty()) {
        std::memcpy(k0, key.data(), key.size());
    }
    std::vector<uint8_t> inner(64);
    std::vector<uint8_t> outer(64);
    for (int i = 0; i < 64; ++i) {
        // 0x36 and 0x5c are the inner and outer pad bytes of RFC 2104. Using different pads makes
        // the two hash passes start from different blocks.
        inner[i] = k0[i] ^ 0x36;
        outer[i] = k0[i] ^ 0x5c;
    }
    inner.insert(inner.end(), msg.begin(), msg.end());
    uint8_t innerDigest[16];
    MD4(inner.data(), inner.size(), innerDigest);
    // The outer input is therefore 80 bytes: the 64-byte padded key followed by the 16-byte inner
    // digest.
    outer.insert(outer.end(), innerDigest, innerDigest + 16);
    uint8_t mac[16];
    MD4(outer.data(), outer.size(), mac);
    return toHex(mac, 16);
}

TEST(HmacAgainstOpenSsl, Sm3AndMd4OnRandomInputs) {
    // The fixed seed gives the same keys and messages on every run, so a failure traced by its key
    // and message lengths can be repeated.
    std::mt19937 random(11);
    for (size_t keyLength : {0u, 1u, 20u, 63u, 64u, 65u, 100u, 200u}) {
        // The step grows with the length: 0, 1, 2, 3, 5, 7, 10, 14, 19 and so on up to 274. Short
        // messages are covered densely and longer ones still span several 64-byte blocks.
        for (size_t msgLength = 0; msgLength < 300; msgLength += 1 + msgLength / 3) {
            SCOPED_TRACE(std::to_string(keyLength) + "/" + std::to_string(msgLength));
            std::vector<uint8_t> key(keyLength);
            std::vector<uint8_t> msg(msgLength);
            for (auto& b : key) {
                b = static_cast<uint8_t>(random());
            }
            for (auto& b : msg) {
                b = static_cast<uint8_t>(random());
            }
            uint8_t reference[EVP_MAX_MD_SIZE];
            unsigned int referenceLength = 0;
            // data() of an empty vector may be null, so OpenSSL is handed a non-null pointer with
            // length 0 instead.
            ASSERT_NE(HMAC(EVP_sm3(), key.empty() ? static_cast<const void*>("") : key.data(), static_cast<int>(key.size()), msg.data(), msg.size(), reference,
                           &referenceLength),
                      nullptr);
            EXPECT_EQ(macOneShot(CID_HMAC_SM3, key, msg), toHex(reference, referenceLength));
            EXPECT_EQ(macSplit(CID_HMAC_SM3, key, msg, msgLength / 2), toHex(reference, referenceLength));
            // The extra parentheses keep the preprocessor from splitting the macro argument at the
            // commas in the template list.
            EXPECT_EQ((macPlain<tamsecHmacSm3Ctx, tamsec_hmac_sm3_init, tamsec_hmac_sm3_update,
                                tamsec_hmac_sm3_final, 32>(key, msg)),
                      toHex(reference, referenceLength));
            EXPECT_EQ(macOneShot(CID_HMAC_MD4, key, msg), referenceHmacMd4(key, msg));
        }
    }
}

TEST(HmacKeys, BlockSizedKeysAreUsedAndLongerOnesHashed) {
    // Compared with OpenSSL at the block boundary of each hash.
    struct Case {
        uint32_t alg;
        const EVP_MD* (*md)();
        size_t block;
    } cases[] = {{CID_HMAC_SHA256, EVP_sha256, 64}, {CID_HMAC_SHA512, EVP_sha512, 128}, {CID_HMAC_SHA1, EVP_sha1, 64},
                 {CID_HMAC_MD5, EVP_md5, 64},       {CID_HMAC_SHA384, EVP_sha384, 128}, {CID_HMAC_SHA224, EVP_sha224, 64}};
    std::vector<uint8_t> msg = {'d', 'a', 't', 'a'};
    for (const Case& c : cases) {
        // One byte below the block size the key is zero-padded, at the block size it is used as it
        // is, and one byte above it is hashed first. For SHA-512 that means 127, 128 and 129
        // bytes, for SHA-256 63, 64 and 65.
        for (size_t length : {c.block - 1, c.block, c.block + 1}) {
            SCOPED_TRACE(std::to_string(c.alg) + "/" + std::to_string(length));
            std::vector<uint8_t> key(length, 0x42);
            uint8_t reference[EVP_MAX_MD_SIZE];
            unsigned int referenceLength = 0;
            HMAC(c.md(), key.data(), static_cast<int>(key.size()), msg.data(), msg.size(), reference, &referenceLength);
            EXPECT_EQ(macOneShot(c.alg, key, msg), toHex(reference, referenceLength));
        }
    }
    // The empty key: a null pointer with length 0.
    uint8_t reference[EVP_MAX_MD_SIZE];
    unsigned int referenceLength = 0;
    HMAC(EVP_sha256(), "", 0, msg.data(), msg.size(), reference, &referenceLength);
    EXPECT_EQ(macOneShot(CID_HMAC_SHA256, {}, msg), toHex(reference, referenceLength));
    uint8_t out[64];
    uint32_t length = 0;
    // A null key is accepted only with length 0; claiming even one byte is refused, by the
    // one-shot and the plain init alike.
    EXPECT_EQ(CRYPT_hmac(CID_HMAC_SHA256, nullptr, 1, msg.data(), 4, out, &length), 0x73010021u);
    tamsecHmacSha256Ctx plain;
    EXPECT_EQ(tamsec_hmac_sha256_init(&plain, nullptr, 1), 0x73010021u);
}

TEST(HmacInterface, ArgumentsAndCheckedVariants) {
    uint8_t key[4] = {1, 2, 3, 4};
    uint8_t out[64];
    uint32_t length = 0;
    tamsecHmacCtx* ctx = nullptr;
    // A plain hash id and CID_HMAC_SHA1_DIGEST are both refused, and the context pointer stays
    // null, so the same variable can be used for the successful init below.
    EXPECT_EQ(CRYPT_hmacInit(&ctx, CID_SHA256, key, 4), 0x73010020u);
    EXPECT_EQ(CRYPT_hmacInit(&ctx, CID_HMAC_SHA1_DIGEST, key, 4), 0x73010020u);
    EXPECT_EQ(ctx, nullptr);
    EXPECT_EQ(CRYPT_hmacInit(nullptr, CID_HMAC_SHA256, key, 4), 0x73010021u);
    EXPECT_EQ(CRYPT_hmac(CID_HMAC_SHA256, key, 4, nullptr, 3, out, &length), 0x73010021u);
    EXPECT_EQ(CRYPT_hmac(CID_HMAC_SHA256, key, 4, key, 4, nullptr, &length), 0x73010021u);
    EXPECT_EQ(CRYPT_hmac(12345, key, 4, key, 4, out, &length), 0x73010020u);

    ASSERT_EQ(CRYPT_hmacInit(&ctx, CID_HMAC_SHA256, key, 4), 0u);
    EXPECT_EQ(CRYPT_hmacUpdate(nullptr, key, 4), 0x73020004u);
    // A refused update leaves the context usable: the empty update and the final calls below go on
    // with it.
    EXPECT_EQ(CRYPT_hmacUpdate(ctx, nullptr, 4), 0x73010021u);
    EXPECT_EQ(CRYPT_hmacUpdate(ctx, nullptr, 0), 0u);
    // For the _sf variants length is the buffer's capacity on entry. With 31 bytes for a 32-byte
    // MAC the call fails but keeps the context, so the caller can retry with enough room; only the
    // successful call clears the pointer.
    length = 31;
    EXPECT_EQ(CRYPT_hmacFinal_sf(&ctx, out, &length), 0x73010021u);
    ASSERT_NE(ctx, nullptr);
    length = 32;
    EXPECT_EQ(CRYPT_hmacFinal_sf(&ctx, out, &length), 0u);
    EXPECT_EQ(ctx, nullptr);
    // A null context inside a valid pointer and a null pointer to the context give different
    // codes.
    EXPECT_EQ(CRYPT_hmacFinal(&ctx, out, &length), 0x73020004u);
    EXPECT_EQ(CRYPT_hmacFinal(nullptr, out, &length), 0x73010021u);

    ASSERT_EQ(CRYPT_hmacInit(&ctx, CID_HMAC_MD4, key, 4), 0u);
    length = 15;
    EXPECT_EQ(CRYPT_hmacFinal_sf(&ctx, out, &length), 0x73010021u);
    length = 16;
    EXPECT_EQ(CRYPT_hmacFinal_sf(&ctx, out, &length), 0u);

    length = 63;
    EXPECT_EQ(CRYPT_hmac_sf(CID_HMAC_SHA512, key, 4, key, 4, out, &length), 0x73010021u);
    length = 64;
    EXPECT_EQ(CRYPT_hmac_sf(CID_HMAC_SHA512, key, 4, key, 4, out, &length), 0u);
    // The capacity is too small as well, yet the code expected is the one for an unsupported
    // algorithm, so that check has to take precedence over the length check.
    length = 0;
    EXPECT_EQ(CRYPT_hmac_sf(320, key, 4, key, 4, out, &length), 0x73010020u);

    EXPECT_EQ(CRYPT_HMAC_hashType(CID_HMAC_MD4), static_cast<uint32_t>(CID_MD4));
    EXPECT_EQ(CRYPT_HMAC_hashType(CID_HMAC_SM3), static_cast<uint32_t>(CID_SM3));
    // Zero is the answer for ids outside the supported HMAC set.
    EXPECT_EQ(CRYPT_HMAC_hashType(CID_SHA1), 0u);
    EXPECT_EQ(CRYPT_HMAC_size(CID_HMAC_SHA1_DIGEST), 0u);
    EXPECT_EQ(CRYPT_HMAC_size(CID_HMAC_SHA384), 48u);

    tamsecHmacSha256Ctx plain;
    // The plain functions report a null context with one code and a null data or output pointer
    // with another.
    EXPECT_EQ(tamsec_hmac_sha256_init(nullptr, key, 4), 0x73020004u);
    EXPECT_EQ(tamsec_hmac_sha512_update(nullptr, key, 4), 0x73020004u);
    ASSERT_EQ(tamsec_hmac_sha256_init(&plain, key, 4), 0u);
    EXPECT_EQ(tamsec_hmac_sha256_update(&plain, nullptr, 4), 0x73010021u);
    EXPECT_EQ(tamsec_hmac_sha256_final(&plain, nullptr), 0x73010021u);
    EXPECT_EQ(tamsec_hmac_sm3_final(nullptr, out), 0x73020004u);
}

// Drives the class functions directly, in the order construct, set key, append, hash, destroy. The
// object is a block hash by kind but not a SHA-1.
TEST(HmacClasses, KindAndDirectUse) {
    tamsecHmac hmac;
    ASSERT_EQ(tamsecHmacSha1_ctor(&hmac), 1);
    EXPECT_EQ(Object_isKindOf__(&hmac, &CP_tamsecBlkHashVTABLE), 1);
    EXPECT_EQ(Object_isKindOf__(&hmac, &CP_tamsecHashVTABLE), 1);
    EXPECT_EQ(Object_isKindOf__(&hmac, CP_ObjectVTABLE), 1);
    EXPECT_EQ(Object_isKindOf__(&hmac, &CP_tamsecSha1VTABLE), 0);
    const uint8_t key[] = "key";
    // The length 3 leaves out the literal's terminating zero, which would otherwise become part of
    // the key.
    tamsecHmacSha1_setKey(&hmac, key, 3);
    tamsecHmacSha1_append(&hmac, reinterpret_cast<const uint8_t*>("The quick brown fox jumps over the lazy dog"), 43);
    uint8_t mac[20];
    EXPECT_EQ(tamsecHmacSha1_hashSize(&hmac), 20u);
    EXPECT_EQ(tamsecHmacSha1_hash(&hmac, mac), 1);
    EXPECT_EQ(toHex(mac, 20), "de7c9b85b8b78aa6bc8a7a36f70a90701c9db4d9");
    tamsecHmacSha1_xtor(&hmac);
    // The destructor must clear the inner pointer, not leave it dangling.
    EXPECT_EQ(hmac.inner, nullptr);
}

}  // namespace
