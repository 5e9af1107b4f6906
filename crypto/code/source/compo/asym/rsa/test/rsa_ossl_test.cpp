// RSA interoperability with OpenSSL, the oracle: keys made here are used by OpenSSL and OpenSSL's keys here, for
// PKCS#1 v1.5 and PSS signatures and for PKCS#1 v1.5 and OAEP encryption, in both directions.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include "compo/asym/rsa/test/rsa_test_keys.h"
#include "sec_hash.h"

using namespace rsa_test;

namespace {

// Reads the bytes as an unsigned big-endian number into a new BIGNUM that the caller must free.
BIGNUM* bn(const Bytes& b) {
    return BN_bin2bn(b.data(), static_cast<int>(b.size()), nullptr);
}

// Gives the shortest big-endian form, with no leading zero bytes: 65537 becomes the three bytes 01
// 00 01, and zero becomes an empty vector.
Bytes bytesOf(const BIGNUM* b) {
    Bytes out(static_cast<size_t>(BN_num_bytes(b)));
    BN_bn2bin(b, out.data());
    return out;
}

// An OpenSSL key with the numbers of one of ours.
EVP_PKEY* toOssl(const SEC_PKEY_S* key) {
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    const char* names[] = {OSSL_PKEY_PARAM_RSA_N,        OSSL_PKEY_PARAM_RSA_E,         OSSL_PKEY_PARAM_RSA_D,
                           OSSL_PKEY_PARAM_RSA_FACTOR1,  OSSL_PKEY_PARAM_RSA_FACTOR2,   OSSL_PKEY_PARAM_RSA_EXPONENT1,
                           OSSL_PKEY_PARAM_RSA_EXPONENT2, OSSL_PKEY_PARAM_RSA_COEFFICIENT1};
    // Runs parallel to names: entry i here must be the same number as names[i], or a value would
    // be pushed under the wrong parameter.
    const int order[] = {SEC_RSA_N, SEC_RSA_E, SEC_RSA_D, SEC_RSA_P, SEC_RSA_Q, SEC_RSA_DP, SEC_RSA_DQ, SEC_RSA_QINV};
    // The builder keeps only pointers to the pushed numbers until OSSL_PARAM_BLD_to_param runs, so
    // they are held here and freed afterwards.
    std::vector<BIGNUM*> nums;
    for (int i = 0; i < 8; ++i) {
        nums.push_back(bn(number(key, order[i])));
        OSSL_PARAM_BLD_push_BN(bld, names[i], nums.back());
    }
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    EVP_PKEY* pkey = nullptr;
    EVP_PKEY_fromdata_init(ctx);
    // EVP_PKEY_KEYPAIR imports the private numbers along with the public ones. The new key holds
    // its own copies, so params and nums can go once this returns.
    EVP_PKEY_fromdata(ctx, &pkey, EVP_PKEY_KEYPAIR, params);
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    for (BIGNUM* b : nums) {
        // Wipes the memory as well as freeing it, since the list includes the private exponent and
        // the primes.
        BN_clear_free(b);
    }
    return pkey;
}

// One of our keys with the numbers of an OpenSSL key.
SEC_PKEY_S* fromOssl(EVP_PKEY* pkey) {
    const char* names[] = {OSSL_PKEY_PARAM_RSA_N,        OSSL_PKEY_PARAM_RSA_E,         OSSL_PKEY_PARAM_RSA_D,
                           OSSL_PKEY_PARAM_RSA_FACTOR1,  OSSL_PKEY_PARAM_RSA_FACTOR2,   OSSL_PKEY_PARAM_RSA_EXPONENT1,
                           OSSL_PKEY_PARAM_RSA_EXPONENT2, OSSL_PKEY_PARAM_RSA_COEFFICIENT1};
    Bytes v[8];
    for (int i = 0; i < 8; ++i) {
        // Starting from null makes OpenSSL allocate the number, which is why each round frees its
        // own.
        BIGNUM* b = nullptr;
        EVP_PKEY_get_bn_param(pkey, names[i], &b);
        v[i] = bytesOf(b);
        BN_clear_free(b);
    }
    RsaNumbers k;
    // The indices follow the order of names above; a change there must be repeated here.
    k.n = v[0];
    k.e = v[1];
    k.d = v[2];
    k.p = v[3];
    k.q = v[4];
    k.dP = v[5];
    k.dQ = v[6];
    k.qInv = v[7];
    return makeKey(k);
}

// Any id other than the SHA-1 and SHA-256 ones yields SHA-512, including 0, so callers must handle
// "no hash" themselves.
const EVP_MD* mdOf(uint32_t cid) {
    return cid == CID_SHA1 ? EVP_sha1() : cid == CID_SHA256 ? EVP_sha256() : EVP_sha512();
}

// Both pointers hold the same RSA numbers, so what one library does with its form can be undone by
// the other with its own.
struct Pair {
    SEC_PKEY_S* ours;
    EVP_PKEY* theirs;
};

// A key made here and a key made by OpenSSL, each in both forms; released at exit.
struct Pairs {
    std::vector<Pair> v;
    Pairs() {
        // A 2048-bit modulus is 256 bytes, the size the tests use for their signature and
        // ciphertext buffers.
        SEC_PKEY_S* mine = generate(2048);
        v.push_back({mine, toOssl(mine)});
        EVP_PKEY* theirs = EVP_RSA_gen(2048);
        v.push_back({fromOssl(theirs), theirs});
    }
    ~Pairs() {
        for (Pair& p : v) {
            CRYPT_PKEY_free(p.ours);
            EVP_PKEY_free(p.theirs);
        }
    }
};

// The keys are generated on the first call and then shared by both tests, which saves repeating
// the slow key generation.
std::vector<Pair>& pairs() {
    static Pairs p;
    return p.v;
}

// Call it after the context's init function, because these settings belong to the operation chosen
// there.
void configure(EVP_PKEY_CTX* ctx, int padding, uint32_t hash) {
    EVP_PKEY_CTX_set_rsa_padding(ctx, padding);
    if (padding == RSA_PKCS1_PSS_PADDING) {
        EVP_PKEY_CTX_set_signature_md(ctx, mdOf(hash));
        // When signing, this takes the longest salt that fits: 256 - 32 - 2 = 222 bytes for
        // SHA-256 with these keys. When verifying, it reads the length from the signature, so our
        // side may pick its own salt length.
        EVP_PKEY_CTX_set_rsa_pss_saltlen(ctx, RSA_PSS_SALTLEN_AUTO);
    } else if (padding == RSA_PKCS1_OAEP_PADDING) {
        EVP_PKEY_CTX_set_rsa_oaep_md(ctx, mdOf(hash));
        // Sets the mask hash explicitly to the same hash as the label.
        EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, mdOf(hash));
    } else if (hash != 0) {
        // Only PKCS#1 v1.5 signatures get here; PKCS#1 v1.5 encryption passes 0, as it involves no
        // hash.
        EVP_PKEY_CTX_set_signature_md(ctx, mdOf(hash));
    }
}

}  // namespace

TEST(RsaOpenssl, SignaturesBothWays) {
    for (size_t i = 0; i < pairs().size(); ++i) {
        const Pair& p = pairs()[i];
        ASSERT_NE(p.ours, nullptr);
        ASSERT_NE(p.theirs, nullptr);
        for (uint32_t hash : {CID_SHA1, CID_SHA256, CID_SHA512}) {
            for (bool pss : {false, true}) {
                SCOPED_TRACE(std::to_string(i) + "/" + std::to_string(hash) + (pss ? "/pss" : "/pkcs1"));
                // Sized for SHA-512, the longest digest of the three.
                uint8_t digest[64];
                uint32_t dLen = 0;
                const uint8_t msg[] = "interop";
                // The length 7 leaves out the string's terminating zero.
                ASSERT_EQ(CRYPT_digest(hash, msg, 7, digest, &dLen), 0u);
                const uint32_t type = CRYPT_SIG_TYPE(CID_RSA, pss ? CRYPT_SIG_SCHEME_PSS : 0);
                const int padding = pss ? RSA_PKCS1_PSS_PADDING : RSA_PKCS1_PADDING;
                // Ours, verified by OpenSSL.
                Bytes sig(256);
                uint32_t sigLen = 0;
                ASSERT_EQ(CRYPT_signData_ex(p.ours, digest, dLen, sig.data(), &sigLen, type, hash), 0u);
                EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(p.theirs, nullptr);
                EVP_PKEY_verify_init(ctx);
                configure(ctx, padding, hash);
                // Takes the digest rather than the message. Failure can be 0 or negative, so only
                // 1 counts as valid.
                EXPECT_EQ(EVP_PKEY_verify(ctx, sig.data(), sigLen, digest, dLen), 1);
                EVP_PKEY_CTX_free(ctx);
                // OpenSSL's, verified here.
                ctx = EVP_PKEY_CTX_new(p.theirs, nullptr);
                EVP_PKEY_sign_init(ctx);
                configure(ctx, padding, hash);
                // Goes in as the capacity of sig, which is reused, and comes back as the
                // signature's length.
                size_t theirLen = 256;
                ASSERT_EQ(EVP_PKEY_sign(ctx, sig.data(), &theirLen, digest, dLen), 1);
                EVP_PKEY_CTX_free(ctx);
                EXPECT_EQ(CRYPT_verifyData_ex(p.ours, digest, dLen, sig.data(), static_cast<uint32_t>(theirLen), type,
                                              hash),
                          0u);
            }
        }
    }
}

TEST(RsaOpenssl, EncryptionBothWays) {
    struct Mode {
        uint32_t ours;
        int theirs;
        uint32_t hash;
    } modes[] = {{CRYPT_PAD_PKCS1, RSA_PKCS1_PADDING, 0},
                 {CRYPT_PAD_OAEP_SHA1, RSA_PKCS1_OAEP_PADDING, CID_SHA1},
                 {CRYPT_PAD_OAEP_SHA256, RSA_PKCS1_OAEP_PADDING, CID_SHA256},
                 {CRYPT_PAD_OAEP_SHA512, RSA_PKCS1_OAEP_PADDING, CID_SHA512}};
    // The zero and one bytes inside check that neither is mistaken for a padding separator or
    // string end. Nine bytes fit every mode; the tightest, OAEP with SHA-512, allows 256 - 2 * 64
    // - 2 = 126.
    const Bytes msg = {'s', 'e', 'c', 'r', 'e', 't', 0, 1, 2};
    for (size_t i = 0; i < pairs().size(); ++i) {
        const Pair& p = pairs()[i];
        for (const Mode& m : modes) {
            SCOPED_TRACE(std::to_string(i) + "/" + std::to_string(m.ours));
            // Ours, decrypted by OpenSSL.
            Bytes ct(256);
            uint32_t ctLen = 0;
            ASSERT_EQ(CRYPT_pubKeyEncrypt(p.ours, msg.data(), static_cast<uint32_t>(msg.size()), m.ours, ct.data(),
                                          &ctLen),
                      0u);
            EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(p.theirs, nullptr);
            EVP_PKEY_decrypt_init(ctx);
            configure(ctx, m.theirs, m.hash);
            Bytes plain(256);
            size_t plainLen = plain.size();
            ASSERT_EQ(EVP_PKEY_decrypt(ctx, plain.data(), &plainLen, ct.data(), ctLen), 1);
            // Cuts the buffer to the recovered length, so that the comparison checks length as
            // well as content.
            plain.resize(plainLen);
            EXPECT_EQ(plain, msg);
            EVP_PKEY_CTX_free(ctx);
            // OpenSSL's, decrypted here.
            ctx = EVP_PKEY_CTX_new(p.theirs, nullptr);
            EVP_PKEY_encrypt_init(ctx);
            configure(ctx, m.theirs, m.hash);
            size_t theirLen = ct.size();
            ASSERT_EQ(EVP_PKEY_encrypt(ctx, ct.data(), &theirLen, msg.data(), msg.size()), 1);
            EVP_PKEY_CTX_free(ctx);
            Bytes back(256);
            uint32_t backLen = 0;
            ASSERT_EQ(CRYPT_privKeyDecrypt(p.ours, ct.data(), static_cast<uint32_t>(theirLen), m.ours, back.data(),
                                           &backLen),
                      0u);
            back.resize(backLen);
            EXPECT_EQ(back, msg);
        }
    }
}
