// DSA signatures and Diffie-Hellman agreement interoperating with OpenSSL, the oracle, in both directions.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/dh.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include "compo/asym/rsa/test/rsa_test_keys.h"
#include "sec_dsa.h"
#include "sec_hash.h"
#include "testkit/vectorfile.h"

using namespace rsa_test;

namespace {

// The first uiLength bytes of aVal are the number, most significant byte first, which is the order
// BN_bin2bn reads. A length of 0 gives an empty vector, and toOssl leaves such a value out.
Bytes bytes(const SEC_BIGINT_S& n) {
    return Bytes(n.aVal, n.aVal + n.uiLength);
}

// An OpenSSL key of type ("DSA" or "DH") with the domain numbers and the values of one of ours.
EVP_PKEY* toOssl(const char* type, const Bytes& p, const Bytes& q, const Bytes& g, const Bytes& y, const Bytes& x) {
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    // The builder keeps only pointers to the pushed numbers until OSSL_PARAM_BLD_to_param copies
    // them, so they are collected here and freed at the end.
    std::vector<BIGNUM*> nums;
    auto push = [&](const char* name, const Bytes& v) {
        // An empty value is left out instead of being pushed as zero. The DH calls use this to
        // pass a group without q, and a bare domain without y and x.
        if (!v.empty()) {
            nums.push_back(BN_bin2bn(v.data(), static_cast<int>(v.size()), nullptr));
            OSSL_PARAM_BLD_push_BN(bld, name, nums.back());
        }
    };
    push(OSSL_PKEY_PARAM_FFC_P, p);
    push(OSSL_PKEY_PARAM_FFC_Q, q);
    push(OSSL_PKEY_PARAM_FFC_G, g);
    push(OSSL_PKEY_PARAM_PUB_KEY, y);
    push(OSSL_PKEY_PARAM_PRIV_KEY, x);
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr);
    EVP_PKEY* pkey = nullptr;
    EVP_PKEY_fromdata_init(ctx);
    // Without x the public selection is used. It covers the domain numbers too, so it also serves
    // a key that has only p and g. A failed import leaves pkey null, which the tests assert on.
    EVP_PKEY_fromdata(ctx, &pkey, x.empty() ? EVP_PKEY_PUBLIC_KEY : EVP_PKEY_KEYPAIR, params);
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    // The private value may be among these numbers, so they are wiped as they are freed.
    for (BIGNUM* b : nums) {
        BN_clear_free(b);
    }
    return pkey;
}

// With b null, OpenSSL allocates the number and the caller has to free it. The result has no
// leading zero bytes, so it can be shorter than p.
Bytes ownParam(EVP_PKEY* pkey, const char* name) {
    BIGNUM* b = nullptr;
    EVP_PKEY_get_bn_param(pkey, name, &b);
    Bytes out(static_cast<size_t>(BN_num_bytes(b)));
    BN_bn2bin(b, out.data());
    BN_clear_free(b);
    return out;
}

struct Group {
    Bytes p, q, g;
};

// Only records with a P field describe a group, and index counts those in file order. An index
// past the last one throws from at().
Group rfc5114(size_t index) {
    std::vector<Group> v;
    for (const auto& rec : velkaro::testkit::readVectorFile(
             "/usr/lib/python3/dist-packages/cryptography_vectors/asymmetric/DH/RFC5114.txt")) {
        if (rec.has("P")) {
            v.push_back({rec.bytes("P"), rec.bytes("Q"), rec.bytes("G")});
        }
    }
    return v.at(index);
}

// A DSA key pair made here on the group (free with CRYPT_PKEY_free), and OpenSSL's key of the same pair.
SEC_PKEY_S* dsaPair(const Group& g, EVP_PKEY** theirs) {
    DSA_PARA_S para{};
    para.p = big(g.p);
    para.q = big(g.q);
    para.g = big(g.g);
    // The request only points at para, so para has to outlive the CRYPT_genKeyPair call.
    SEC_KEYGEN_REQ_S req{CID_DSA, &para};
    SEC_PKEY_S* ours = CRYPT_PKEY_new();
    // A fatal ASSERT needs a function returning void, so a failure is only recorded here. The null
    // pKey then turns into a null *theirs, and that stops the calling test.
    EXPECT_EQ(CRYPT_genKeyPair(&req, ours), 0u);
    const auto* rec = static_cast<const SEC_DSA_KEY_S*>(ours->pKey);
    *theirs = rec != nullptr ? toOssl("DSA", g.p, g.q, g.g, bytes(rec->y), bytes(rec->x)) : nullptr;
    return ours;
}

}  // namespace

// Both signing modes sign the leftmost bits of the digest, as many as q has (FIPS 186-4, 4.6), as OpenSSL does;
// OpenSSL's signatures verify here. Every digest on the 160-, 224- and 256-bit subgroups.
TEST(DsaOpenssl, SignaturesBothWays) {
    // The digests run from 16 to 64 bytes, so against a q of 20, 28 or 32 bytes there are shorter,
    // equal and longer ones.
    const uint32_t digests[] = {CID_MD5, CID_SHA1, CID_SHA224, CID_SHA256, CID_SM3, CID_SHA384, CID_SHA512};
    for (size_t group = 0; group < 3; ++group) {
        SCOPED_TRACE(group);
        EVP_PKEY* theirs = nullptr;
        SEC_PKEY_S* ours = dsaPair(rfc5114(group), &theirs);
        ASSERT_NE(theirs, nullptr);
        for (uint32_t hash : digests) {
            SCOPED_TRACE(hash);
            const uint8_t msg[] = "dsa interop";
            uint8_t digest[64];
            uint32_t dLen = 0;
            ASSERT_EQ(CRYPT_digest(hash, msg, 11, digest, &dLen), 0u);
            // With a q of 32 bytes each integer takes at most 2 + 33 bytes, the extra one being a
            // sign byte. Two of them and the 2-byte SEQUENCE header make 72, so 80 is enough.
            Bytes sig(80);
            for (uint32_t mode : {0u, 2u}) {
                SCOPED_TRACE(mode);
                // The length goes in as the room and comes out as the bytes written, so it is set
                // afresh for each mode.
                uint32_t sigLen = 80;
                ASSERT_EQ(
                    CRYPT_signData_ex(ours, digest, dLen, sig.data(), &sigLen, CRYPT_SIG_TYPE(CID_DSA, mode), hash),
                    0u);
                EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(theirs, nullptr);
                EVP_PKEY_verify_init(ctx);
                // OpenSSL answers 1 for a good signature, 0 for a bad one and a negative number
                // for an error, hence the comparison with exactly 1. The CRYPT_ calls answer 0 for
                // success.
                EXPECT_EQ(EVP_PKEY_verify(ctx, sig.data(), sigLen, digest, dLen), 1);
                EVP_PKEY_CTX_free(ctx);
            }
            // The other direction: OpenSSL signs the same digest with the same x, overwriting sig,
            // and our key verifies it.
            EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(theirs, nullptr);
            EVP_PKEY_sign_init(ctx);
            size_t theirLen = sig.size();
            ASSERT_EQ(EVP_PKEY_sign(ctx, sig.data(), &theirLen, digest, dLen), 1);
            EVP_PKEY_CTX_free(ctx);
            EXPECT_EQ(CRYPT_verifyData(ours, digest, dLen, sig.data(), static_cast<uint32_t>(theirLen), hash), 0u);
        }
        EVP_PKEY_free(theirs);
        CRYPT_PKEY_free(ours);
    }
}

// A signature made over the low words of a longer digest, as mode 0 signed before, still verifies.
TEST(DsaOpenssl, EarlierLowWordSignaturesStillVerify) {
    EVP_PKEY* theirs = nullptr;
    SEC_PKEY_S* ours = dsaPair(rfc5114(0), &theirs);  // q of 160 bits
    ASSERT_NE(theirs, nullptr);
    uint8_t digest[32];
    uint32_t dLen = 0;
    ASSERT_EQ(CRYPT_digest(CID_SHA256, reinterpret_cast<const uint8_t*>("earlier"), 7, digest, &dLen), 0u);
    Bytes sig(80);
    size_t len = sig.size();
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(theirs, nullptr);
    EVP_PKEY_sign_init(ctx);
    // Bytes 12 to 31 are exactly 160 bits, as long as q, so OpenSSL signs them whole without
    // cutting anything off.
    ASSERT_EQ(EVP_PKEY_sign(ctx, sig.data(), &len, digest + 12, 20), 1);  // the low 20 bytes
    EVP_PKEY_CTX_free(ctx);
    // The verifier gets all 32 bytes. Their leftmost 20 are not what was signed, so acceptance has
    // to come from reading the low 20.
    EXPECT_EQ(CRYPT_verifyData(ours, digest, dLen, sig.data(), static_cast<uint32_t>(len), CID_SHA256), 0u);
    digest[0] ^= 1;  // outside the low words: the same value
    EXPECT_EQ(CRYPT_verifyData(ours, digest, dLen, sig.data(), static_cast<uint32_t>(len), CID_SHA256), 0u);
    // Byte 31 belongs to the signed low words, so the value changes and the answer becomes 1.
    digest[31] ^= 1;
    EXPECT_EQ(CRYPT_verifyData(ours, digest, dLen, sig.data(), static_cast<uint32_t>(len), CID_SHA256), 1u);
    EVP_PKEY_free(theirs);
    CRYPT_PKEY_free(ours);
}

// Each side generates a pair on the same built-in group, receives the other's public value and
// derives the secret. The two secrets must be equal byte for byte.
TEST(DhOpenssl, AgreementBothWays) {
    for (int index : {1, 3}) {
        SCOPED_TRACE(index);
        DH_PARA_S para{};
        ASSERT_EQ(CRYPT_createDHParams(&para, index), 0u);
        SEC_KEYGEN_REQ_S req{CID_DH, &para};
        SEC_PKEY_S* ours = CRYPT_PKEY_new();
        ASSERT_EQ(CRYPT_genKeyPair(&req, ours), 0u);
        // OpenSSL's pair on the same group.
        EVP_PKEY* domain = toOssl("DH", bytes(para.p), {}, bytes(para.g), {}, {});
        ASSERT_NE(domain, nullptr);
        // The domain key serves as a template: the generated key takes its group from it, and it
        // can be freed once generation is done.
        EVP_PKEY_CTX* kctx = EVP_PKEY_CTX_new_from_pkey(nullptr, domain, nullptr);
        EVP_PKEY* theirs = nullptr;
        ASSERT_EQ(EVP_PKEY_keygen_init(kctx), 1);
        ASSERT_EQ(EVP_PKEY_generate(kctx, &theirs), 1);
        EVP_PKEY_CTX_free(kctx);
        EVP_PKEY_free(domain);
        // Theirs as our peer key; ours as their peer key.
        SEC_PKEY_S* peer = CRYPT_PKEY_new();
        void* mem = nullptr;
        // mem is used for two allocations in turn, so the first pointer has to be saved in rec
        // before the second call overwrites it.
        tamsec_initialized_malloc(&mem, sizeof(SEC_DSA_KEY_S));
        auto* rec = static_cast<SEC_DSA_KEY_S*>(mem);
        tamsec_initialized_malloc(&mem, sizeof(DH_PARA_S));
        *static_cast<DH_PARA_S*>(mem) = para;
        // The peer record holds its own heap copy of the group, so nothing in it points at the
        // local para.
        rec->pPara = mem;
        rec->ulKeyType = SEC_PKEY_PUBLIC;
        rec->y = big(ownParam(theirs, OSSL_PKEY_PARAM_PUB_KEY));
        peer->ulAlgId = CID_DH;
        peer->pKey = rec;
        const auto* mine = static_cast<const SEC_DSA_KEY_S*>(ours->pKey);
        EVP_PKEY* ourPub = toOssl("DH", bytes(para.p), {}, bytes(para.g), bytes(mine->y), {});
        ASSERT_NE(ourPub, nullptr);
        Bytes z1(512), z2(512);
        // l1 is output only: the call succeeds although it starts at 0. The buffer itself must
        // therefore be large enough, and 512 bytes exceed the 256-byte p of index 3.
        uint32_t l1 = 0;
        ASSERT_EQ(CRYPT_computeDHKey(ours, peer, z1.data(), &l1), 0u);
        z1.resize(l1);
        EVP_PKEY_CTX* dctx = EVP_PKEY_CTX_new(theirs, nullptr);
        ASSERT_EQ(EVP_PKEY_derive_init(dctx), 1);
        // Without padding OpenSSL drops leading zero bytes of the secret. About one run in 256
        // would then give a z2 shorter than z1, whose length is always that of p.
        EVP_PKEY_CTX_set_dh_pad(dctx, 1);
        ASSERT_EQ(EVP_PKEY_derive_set_peer(dctx, ourPub), 1);
        size_t l2 = z2.size();
        ASSERT_EQ(EVP_PKEY_derive(dctx, z2.data(), &l2), 1);
        z2.resize(l2);
        EXPECT_EQ(z1, z2);
        EXPECT_EQ(l1, para.p.uiLength);
        EVP_PKEY_CTX_free(dctx);
        EVP_PKEY_free(ourPub);
        EVP_PKEY_free(theirs);
        CRYPT_PKEY_free(peer);
        CRYPT_PKEY_free(ours);
    }
}
