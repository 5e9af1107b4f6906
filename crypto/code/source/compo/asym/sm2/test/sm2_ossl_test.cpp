// SM2 interoperating with OpenSSL's SM2, the oracle, in both directions: signatures with the standard's default
// identity, and encryption (OpenSSL's ciphertext is DER; it is converted to and from C1 || C2 || C3 here).
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include "compo/asym/rsa/test/rsa_test_keys.h"
#include "sec_ec.h"
#include "sec_hash.h"
#include "sec_sm2.h"

using namespace rsa_test;

namespace {

// Checks the library against OpenSSL by giving both the same freshly generated SM2 key and letting
// each consume what the other produced. sm2Key makes the key and toOssl rebuilds it as an
// EVP_PKEY. For signatures, the library is handed the digest e, computed by eOf, while OpenSSL
// takes the plain message and works out e from the identity itself, so both must agree on Z. For
// encryption, toDer and fromDer translate between the two ciphertext layouts.
const uint8_t kId[] = "1234567812345678";

EVP_PKEY* toOssl(const SEC_PKEY_S* key) {
    const auto* rec = static_cast<const SEC_EC_KEY_S*>(key->pKey);
    // An uncompressed point: the marker 0x04 and two 32-byte coordinates, 1 + 32 + 32 = 65.
    Bytes point(65);
    point[0] = 0x04;
    std::memcpy(point.data() + 1, rec->pPubKey->x.aVal, 32);
    std::memcpy(point.data() + 33, rec->pPubKey->y.aVal, 32);
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_utf8_string(bld, OSSL_PKEY_PARAM_GROUP_NAME, "SM2", 0);
    OSSL_PARAM_BLD_push_octet_string(bld, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size());
    BIGNUM* d = BN_bin2bn(rec->pPrivKey->aVal, static_cast<int>(rec->pPrivKey->uiLength), nullptr);
    // The builder keeps a reference to d until OSSL_PARAM_BLD_to_param has run, so d is freed at
    // the end and not here.
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_PRIV_KEY, d);
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "SM2", nullptr);
    // Stays null if the import fails, which is what the tests check for. The caller frees the
    // result.
    EVP_PKEY* pkey = nullptr;
    EVP_PKEY_fromdata_init(ctx);
    EVP_PKEY_fromdata(ctx, &pkey, EVP_PKEY_KEYPAIR, params);
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    BN_clear_free(d);
    return pkey;
}

SEC_PKEY_S* sm2Key() {
    EC_PARA_S* para = CRYPT_createECParamsById_ex(20);
    SEC_KEYGEN_REQ_S req{CID_ECKEY, para};
    SEC_PKEY_S* key = CRYPT_PKEY_new();
    EXPECT_EQ(CRYPT_genKeyPair(&req, key), 0u);
    CRYPT_freeECParams(&para);
    return key;
}

// e = SM3(Z || M) with the default identity.
Bytes eOf(const SEC_PKEY_S* key, const Bytes& msg) {
    uint8_t z[32];
    uint32_t zLen = 0;
    // The length 16 leaves out the terminating zero of kId, an array of 17 bytes. digestCtx has to
    // pass the same 16, or the two sides would hash different identities.
    EXPECT_EQ(CRYPT_sm2GenZ(CID_SM3, key, kId, 16, z, &zLen), 0u);
    Bytes in(z, z + 32);
    in.insert(in.end(), msg.begin(), msg.end());
    Bytes e(32);
    uint32_t eLen = 0;
    EXPECT_EQ(CRYPT_digest(CID_SM3, in.data(), static_cast<uint32_t>(in.size()), e.data(), &eLen), 0u);
    return e;
}

// The identity is set before the digest operation is initialised, because it enters the hash ahead
// of the message. A key context attached with EVP_MD_CTX_set_pkey_ctx stays the caller's property,
// so EVP_MD_CTX_free does not release it.
EVP_MD_CTX* digestCtx(EVP_PKEY* pkey) {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    EVP_PKEY_CTX* pctx = EVP_PKEY_CTX_new(pkey, nullptr);
    EVP_PKEY_CTX_set1_id(pctx, kId, 16);
    EVP_MD_CTX_set_pkey_ctx(md, pctx);
    return md;
}

// DER length in its shortest form, for values up to 65535: 45 becomes 2D, 200 becomes 81 C8, and
// 300 becomes 82 01 2C.
void putLen(Bytes* out, size_t len) {
    if (len < 128) {
        out->push_back(static_cast<uint8_t>(len));
    } else if (len < 256) {
        out->push_back(0x81);
        out->push_back(static_cast<uint8_t>(len));
    } else {
        out->push_back(0x82);
        out->push_back(static_cast<uint8_t>(len >> 8));
        out->push_back(static_cast<uint8_t>(len));
    }
}

void putTlv(Bytes* out, uint8_t tag, Bytes v) {
    // DER integers are signed and minimal. 00 00 7F shrinks to 7F, 00 80 stays because its zero
    // keeps the number positive, and a bare 80 gains a zero in front. An integer value must hold
    // at least one byte.
    if (tag == 0x02) {
        while (v.size() > 1 && v[0] == 0 && (v[1] & 0x80) == 0) {
            v.erase(v.begin());
        }
        if ((v[0] & 0x80) != 0) {
            v.insert(v.begin(), 0);
        }
    }
    out->push_back(tag);
    putLen(out, v.size());
    out->insert(out->end(), v.begin(), v.end());
}

// C1 || C2 || C3 (uncompressed, SM3) into SEQUENCE { x, y, C3, C2 } and back.
Bytes toDer(const Bytes& ct) {
    // With the 45-byte test message the input has 142 bytes: x at 1, y at 33, C2 at 65 and C3 at
    // 110. C3 is written before C2, the reverse of the raw layout.
    Bytes body;
    putTlv(&body, 0x02, Bytes(ct.begin() + 1, ct.begin() + 33));
    putTlv(&body, 0x02, Bytes(ct.begin() + 33, ct.begin() + 65));
    putTlv(&body, 0x04, Bytes(ct.end() - 32, ct.end()));
    putTlv(&body, 0x04, Bytes(ct.begin() + 65, ct.end() - 32));
    Bytes out = {0x30};
    putLen(&out, body.size());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Returns the value at *at and moves *at behind it, so consecutive calls walk through the
// elements. The tag is skipped unchecked.
Bytes readTlv(const Bytes& der, size_t* at) {
    ++*at;  // tag
    size_t len = der[(*at)++];
    if (len & 0x80) {
        // Long form: the low seven bits count the length bytes that follow, so 81 C8 reads one
        // byte and gives 200.
        const size_t n = len & 0x7F;
        len = 0;
        for (size_t i = 0; i < n; ++i) {
            len = (len << 8) | der[(*at)++];
        }
    }
    Bytes v(der.begin() + static_cast<long>(*at), der.begin() + static_cast<long>(*at + len));
    *at += len;
    return v;
}

Bytes fromDer(const Bytes& der) {
    size_t at = 1;
    size_t len = der[at++];
    if (len & 0x80) {
        // The outer length itself is not needed; its extra bytes are just stepped over to reach
        // the first element.
        at += len & 0x7F;
    }
    // Brings an integer back to 32 bytes: a 33-byte value loses its leading sign zero, and a
    // 31-byte one gains a zero in front.
    auto fixed = [](Bytes v) {
        while (v.size() > 32) {
            v.erase(v.begin());
        }
        v.insert(v.begin(), 32 - v.size(), 0);
        return v;
    };
    // Declarators are initialised from left to right, so the four reads follow the order in the
    // sequence: x, y, C3, C2.
    Bytes x = fixed(readTlv(der, &at)), y = fixed(readTlv(der, &at)), c3 = readTlv(der, &at), c2 = readTlv(der, &at);
    Bytes out;
    out.reserve(1 + x.size() + y.size() + c2.size() + c3.size());
    out.push_back(0x04);
    out.insert(out.end(), x.begin(), x.end());
    out.insert(out.end(), y.begin(), y.end());
    out.insert(out.end(), c2.begin(), c2.end());
    out.insert(out.end(), c3.begin(), c3.end());
    return out;
}

}  // namespace

TEST(Sm2Openssl, SignaturesBothWays) {
    SEC_PKEY_S* key = sm2Key();
    EVP_PKEY* pkey = toOssl(key);
    ASSERT_NE(pkey, nullptr);
    const Bytes msg = {'s', 'm', '2', ' ', 'i', 'n', 't', 'e', 'r', 'o', 'p'};
    Bytes e = eOf(key, msg);
    Bytes sig(80);
    uint32_t sigLen = 80;
    ASSERT_EQ(CRYPT_signData_ex(key, e.data(), 32, sig.data(), &sigLen, CID_SM2DSA, CID_SM3), 0u);
    EVP_MD_CTX* md = digestCtx(pkey);
    ASSERT_EQ(EVP_DigestVerifyInit(md, nullptr, EVP_sm3(), nullptr, pkey), 1);
    // OpenSSL receives the message, not e, so success also confirms the Z computed by the library.
    EXPECT_EQ(EVP_DigestVerify(md, sig.data(), sigLen, msg.data(), msg.size()), 1);
    // The key context must be fetched and freed while md still exists, as md is the only handle to
    // it here.
    EVP_PKEY_CTX_free(EVP_MD_CTX_get_pkey_ctx(md));
    EVP_MD_CTX_free(md);
    md = digestCtx(pkey);
    ASSERT_EQ(EVP_DigestSignInit(md, nullptr, EVP_sm3(), nullptr, pkey), 1);
    // Holds the room in the buffer on entry and the real signature length afterwards; the
    // verification below relies on the latter.
    size_t theirLen = sig.size();
    ASSERT_EQ(EVP_DigestSign(md, sig.data(), &theirLen, msg.data(), msg.size()), 1);
    EVP_PKEY_CTX_free(EVP_MD_CTX_get_pkey_ctx(md));
    EVP_MD_CTX_free(md);
    EXPECT_EQ(CRYPT_verifyData_ex(key, e.data(), 32, sig.data(), static_cast<uint32_t>(theirLen), CID_SM2DSA, CID_SM3),
              0u);
    EVP_PKEY_free(pkey);
    CRYPT_PKEY_free(key);
}

TEST(Sm2Openssl, EncryptionBothWays) {
    SEC_PKEY_S* key = sm2Key();
    EVP_PKEY* pkey = toOssl(key);
    ASSERT_NE(pkey, nullptr);
    const Bytes msg(45, 0x5E);
    Bytes ct(200);
    uint32_t ctLen = 200;
    ASSERT_EQ(CRYPT_sm2PkeaEncrypt(key, CID_SM3, CID_SM3, msg.data(), 45, 0, ct.data(), &ctLen), 0u);
    // Cut to the real size first, because toDer finds C3 by counting back from the end.
    ct.resize(ctLen);
    Bytes der = toDer(ct);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(pkey, nullptr);
    ASSERT_EQ(EVP_PKEY_decrypt_init(ctx), 1);
    Bytes plain(200);
    size_t plainLen = plain.size();
    ASSERT_EQ(EVP_PKEY_decrypt(ctx, plain.data(), &plainLen, der.data(), der.size()), 1);
    plain.resize(plainLen);
    EXPECT_EQ(plain, msg);
    EVP_PKEY_CTX_free(ctx);
    ctx = EVP_PKEY_CTX_new(pkey, nullptr);
    ASSERT_EQ(EVP_PKEY_encrypt_init(ctx), 1);
    Bytes theirs(300);
    size_t theirLen = theirs.size();
    ASSERT_EQ(EVP_PKEY_encrypt(ctx, theirs.data(), &theirLen, msg.data(), msg.size()), 1);
    theirs.resize(theirLen);
    EVP_PKEY_CTX_free(ctx);
    Bytes mine = fromDer(theirs);
    Bytes back(200);
    uint32_t backLen = 200;
    ASSERT_EQ(CRYPT_sm2PkeaDecrypt(key, CID_SM3, CID_SM3, mine.data(), static_cast<uint32_t>(mine.size()), back.data(),
                                   &backLen),
              0u);
    back.resize(backLen);
    EXPECT_EQ(back, msg);
    EVP_PKEY_free(pkey);
    CRYPT_PKEY_free(key);
}
