/*
 * Wraps an EVP_RAND child context over a parent whose output the caller dictates, so that the
 * child's results depend on chosen inputs alone. A variant's type and flags select the mechanism
 * and its parameters in the constructor. After that the order of calls matters: feed places
 * entropy in the parent, and the next instantiate, reseed or prediction-resistant generate on the
 * child draws it from there. Setup and feed failures collect in one flag that stays down once
 * cleared.
 */
#pragma once
// OpenSSL's own SP 800-90A DRBGs (EVP_RAND over a TEST-RAND parent that hands out given entropy and nonces) as an
// independent reference for the library's DRBGs.
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sec_cid.h"
#include "sec_drbg.h"

namespace drbgref {

using Bytes = std::vector<uint8_t>;

struct Variant {
    int32_t type;
    uint32_t flags;  // TAMSEC_DRBG_FLAG_CTR_USE_DF or 0
    const char* name;
};

// The sixteen mechanism variants of the known-answer table.
inline const std::vector<Variant>& variants() {
    // Built on the first call and kept for the life of the program, so references into the table
    // stay valid.
    static const std::vector<Variant> v = {
        {CID_AES128_CTR, TAMSEC_DRBG_FLAG_CTR_USE_DF, "CTR AES-128 df"},
        {CID_AES192_CTR, TAMSEC_DRBG_FLAG_CTR_USE_DF, "CTR AES-192 df"},
        {CID_AES256_CTR, TAMSEC_DRBG_FLAG_CTR_USE_DF, "CTR AES-256 df"},
        {CID_AES128_CTR, 0, "CTR AES-128 no df"},
        {CID_AES192_CTR, 0, "CTR AES-192 no df"},
        {CID_AES256_CTR, 0, "CTR AES-256 no df"},
        {CID_SHA1, 0, "Hash SHA-1"},
        {CID_SHA224, 0, "Hash SHA-224"},
        {CID_SHA256, 0, "Hash SHA-256"},
        {CID_SHA384, 0, "Hash SHA-384"},
        {CID_SHA512, 0, "Hash SHA-512"},
        {CID_HMAC_SHA1, 0, "HMAC SHA-1"},
        {CID_HMAC_SHA224, 0, "HMAC SHA-224"},
        {CID_HMAC_SHA256, 0, "HMAC SHA-256"},
        {CID_HMAC_SHA384, 0, "HMAC SHA-384"},
        {CID_HMAC_SHA512, 0, "HMAC SHA-512"},
    };
    return v;
}

// A Hash type and its HMAC counterpart share a digest name. The default covers both SHA-512 types
// but would also answer for a CTR type, so the constructor asks only on its non-CTR branch.
inline const char* digestName(int32_t type) {
    switch (type) {
        case CID_SHA1:
        case CID_HMAC_SHA1:
            return "SHA1";
        case CID_SHA224:
        case CID_HMAC_SHA224:
            return "SHA224";
        case CID_SHA256:
        case CID_HMAC_SHA256:
            return "SHA256";
        case CID_SHA384:
        case CID_HMAC_SHA384:
            return "SHA384";
        default:
            return "SHA512";
    }
}

class Reference {
public:
    Reference(const Variant& v, unsigned strength) : strength_(strength) {
        EVP_RAND* t = EVP_RAND_fetch(nullptr, "TEST-RAND", nullptr);
        parent_ = EVP_RAND_CTX_new(t, nullptr);
        // The context holds its own reference to the algorithm, so the fetched one can go at once.
        EVP_RAND_free(t);
        OSSL_PARAM p[] = {OSSL_PARAM_construct_uint(OSSL_RAND_PARAM_STRENGTH, &strength_), OSSL_PARAM_END};
        EVP_RAND_CTX_set_params(parent_, p);
        ok_ = EVP_RAND_instantiate(parent_, strength_, 0, nullptr, 0, nullptr) == 1;

        // This relies on the numeric order of the identifiers: hash types below CID_HMAC_SHA1,
        // HMAC types from there up to CID_AES128_CTR, and CTR types from there on.
        const char* kind =
            v.type >= CID_AES128_CTR ? "CTR-DRBG" : (v.type >= CID_HMAC_SHA1 ? "HMAC-DRBG" : "HASH-DRBG");
        EVP_RAND* r = EVP_RAND_fetch(nullptr, kind, nullptr);
        ctx_ = EVP_RAND_CTX_new(r, parent_);
        EVP_RAND_free(r);
        std::vector<OSSL_PARAM> params;
        // An OSSL_PARAM stores only a pointer to its value. The string and the flag are therefore
        // declared outside the branches and must live until the set_params call below.
        std::string cipher;
        int df = (v.flags & TAMSEC_DRBG_FLAG_CTR_USE_DF) != 0 ? 1 : 0;
        if (v.type >= CID_AES128_CTR) {
            // Needs the three CTR identifiers to be consecutive: AES-192 is one above AES-128,
            // giving 128 + 64 * 1 = 192 and the name AES-192-CTR.
            cipher = "AES-" + std::to_string(128 + 64 * (v.type - CID_AES128_CTR)) + "-CTR";
            params.push_back(OSSL_PARAM_construct_utf8_string(OSSL_DRBG_PARAM_CIPHER, cipher.data(), 0));
            params.push_back(OSSL_PARAM_construct_int(OSSL_DRBG_PARAM_USE_DF, &df));
        } else {
            if (v.type >= CID_HMAC_SHA1) {
                params.push_back(OSSL_PARAM_construct_utf8_string(OSSL_DRBG_PARAM_MAC, const_cast<char*>("HMAC"), 0));
            }
            params.push_back(
                OSSL_PARAM_construct_utf8_string(OSSL_DRBG_PARAM_DIGEST, const_cast<char*>(digestName(v.type)), 0));
        }
        params.push_back(OSSL_PARAM_END);
        ok_ = ok_ && ctx_ != nullptr && EVP_RAND_CTX_set_params(ctx_, params.data()) == 1;
    }
    ~Reference() {
        EVP_RAND_CTX_free(ctx_);
        EVP_RAND_CTX_free(parent_);
    }
    // A copy would free the same two contexts a second time.
    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;

    bool ok() const { return ok_; }
    // The entropy (and nonce) the next seeding takes from the parent.
    void feed(const Bytes& entropy, const Bytes& nonce = {}) {
        entropy_ = entropy;
        nonce_ = nonce;
        std::vector<OSSL_PARAM> p;
        p.push_back(OSSL_PARAM_construct_octet_string(OSSL_RAND_PARAM_TEST_ENTROPY, entropy_.data(), entropy_.size()));
        // An empty nonce is not sent, so feeding entropy for a reseed leaves the parent's earlier
        // nonce in place.
        if (!nonce_.empty()) {
            p.push_back(OSSL_PARAM_construct_octet_string(OSSL_RAND_PARAM_TEST_NONCE, nonce_.data(), nonce_.size()));
        }
        p.push_back(OSSL_PARAM_END);
        // One failed feed makes later instantiate calls return false. The reseed and generate
        // methods do not consult this flag.
        ok_ = ok_ && EVP_RAND_CTX_set_params(parent_, p.data()) == 1;
    }
    bool instantiate(const Bytes& pers) {
        // A null personalization string makes OpenSSL use a default one of its own: pass an empty one instead.
        static const uint8_t kEmpty = 0;
        const uint8_t* p = pers.empty() ? &kEmpty : pers.data();
        return ok_ && EVP_RAND_instantiate(ctx_, strength_, 0, p, pers.size(), nullptr) == 1;
    }
    bool reseed(const Bytes& adin) { return EVP_RAND_reseed(ctx_, 0, nullptr, 0, adin.data(), adin.size()) == 1; }
    // With pr set the child reseeds from the parent before producing output, so the fresh entropy
    // has to be fed before this call. An empty result signals failure, or a requested length of
    // zero.
    Bytes generate(size_t length, bool pr, const Bytes& adin) {
        Bytes out(length);
        if (EVP_RAND_generate(ctx_, out.data(), out.size(), strength_, pr ? 1 : 0, adin.data(), adin.size()) != 1) {
            return {};
        }
        return out;
    }

private:
    unsigned strength_;
    EVP_RAND_CTX* parent_ = nullptr;
    EVP_RAND_CTX* ctx_ = nullptr;
    Bytes entropy_, nonce_;
    bool ok_ = false;
};

}  // namespace drbgref
