// SM2 over prime curves: public-key encryption (C1 || C2 || C3), signatures over e = H(Z || M) and the user hash Z.
#include <cstring>
#include <memory>
#include <new>

#include "compo/asym/bn/bn_internal.h"
#include "compo/asym/ec/ec_internal.h"
#include "sec_error.h"
#include "sec_kdf.h"
#include "sec_sm2.h"
#include "tamsec_osal.h"

using namespace tamsec_rsa;
using tamsec_ec::Curve;
using tamsec_ec::Point;

namespace {

// Implements SM2 encryption, signatures and the user hash Z on top of the tamsec_ec curve and
// tamsec_BN number routines. The public encryption calls go through encryptInt or decryptInt,
// which check arguments, load the key and hand plain numbers to encryptCore or decryptCore; the
// caller's buffer is written only after the core has succeeded. Sm2Signer and Sm2Verifier need a
// successful setKey first and share hashToE, so both turn a hash into a number in the same way.
// Encryption and signing both take their random k from drawK and start again with a new one when a
// value comes out degenerate.
#define LOG_ERR(...) TAMSEC_PK_LOG(SEC_LOG_ERROR, __VA_ARGS__)

// Bounds the retry loops of encryptCore and Sm2Signer::sign at 1048576 rounds, so that a run of
// unusable values ends in error 1 instead of an endless loop.
constexpr uint32_t kAttempts = 0x100000;

// A number that is cleared when it goes out of scope, on early returns too. It holds private keys,
// k and the values worked out from them.
struct Wiped {
    Num v = {};
    ~Wiped() { tamsec_cleanseData(v, sizeof(v)); }
};

// Rounds the bit length of p up to whole bytes: 256 bits give 32, 521 bits give 66. Each
// coordinate in a ciphertext or in the input of Z takes this width.
uint32_t fieldBytes(const Curve& c) {
    return (tamsec_BN_Bits(c.p, kDigits) + 7) / 8;
}

Point generatorOf(const Curve& c) {
    Point g;
    tamsec_BN_Assign(g.x, c.gx, kDigits);
    tamsec_BN_Assign(g.y, c.gy, kDigits);
    return g;
}

// Appends exactly width bytes however small v is. Callers rely on that when they split x2 || y2 at
// w again and when they compute offsets in a ciphertext.
void putWidth(std::vector<uint8_t>* out, const uint32_t* v, uint32_t width) {
    const size_t at = out->size();
    out->resize(at + width);
    tamsec_BN_Encode(out->data() + at, width, v, kDigits);
}

// k: the caller's fixed value, or a fresh uniform one in [1, n - 1].
bool drawK(uint32_t* k, const uint32_t* fixed, const Curve& c) {
    // A zero fixed value counts as none. Sm2Signer can therefore pass its fixedK_, which starts
    // out zero, without a separate flag.
    if (fixed != nullptr && !tamsec_BN_Zero(fixed, kDigits)) {
        tamsec_BN_Assign(k, fixed, kDigits);
        return true;
    }
    return tamsec_dsa::randBelow(k, c.n);
}

// Hash(x2 || M || y2) into out.
bool c3Hash(uint32_t hashCid, const std::vector<uint8_t>& x2, const uint8_t* m, uint32_t mLen,
            const std::vector<uint8_t>& y2, uint8_t* out) {
    tamsecHashCtx* ctx = nullptr;
    uint32_t len = 0;
    if (CRYPT_digestInit(&ctx, hashCid) != 0) {
        return false;
    }
    // The order x2, M, y2 is part of the format, and encryption and decryption must agree on it.
    // An empty M skips its update call, and a failed step frees the context before returning.
    if (CRYPT_digestUpdate(ctx, x2.data(), static_cast<uint32_t>(x2.size())) != 0 ||
        (mLen != 0 && CRYPT_digestUpdate(ctx, m, mLen) != 0) ||
        CRYPT_digestUpdate(ctx, y2.data(), static_cast<uint32_t>(y2.size())) != 0 ||
        CRYPT_digestFinal(&ctx, out, &len) != 0) {
        CRYPT_digestFree(&ctx);
        return false;
    }
    return true;
}

// t = KDF(x2 || y2, length): 0, 2 when t is all zero, 0x73010020 for an unsupported KDF hash, else 1.
uint32_t kdf(uint32_t kdfHash, const std::vector<uint8_t>& x2y2, SecretBytes* t, uint32_t length) {
    // Length must not be 0: the OR below would then find no set bit and report an all-zero t each
    // time. validate refuses empty messages, and decryptCore makes sure at least one byte is left.
    t->b.assign(length, 0);
    const uint32_t rc = tamsec_KDF2(kdfHash, t->b.data(), length, x2y2.data(), x2y2.size(), nullptr, 0);
    if (rc != 0) {
        return rc == 0x73010020U ? rc : 1;
    }
    uint8_t any = 0;
    for (uint8_t b : t->b) {
        any |= b;
    }
    // An all-zero t would leave the message unchanged by the XOR. For a one-byte message this
    // happens about once in 256 draws, so callers must expect code 2.
    return any == 0 ? 2 : 0;
}

// ---- Encryption ------------------------------------------------------------------------------------------------

uint32_t encryptCore(const Curve& c, const Point& pub, uint32_t kdfHash, uint32_t hashCid, const uint8_t* m,
                     uint32_t mLen, uint32_t compress, const uint32_t* fixedK, SecretBytes* out) {
    Point hp;
    // Multiplying by the cofactor exposes a public key of small order, for which h * P is the
    // point at infinity. Such a key is refused before any k is drawn.
    if (!tamsec_ec::mul(c, &hp, c.h, pub) || tamsec_ec::isInfinity(hp)) {
        return 1;
    }
    const uint32_t w = fieldBytes(c), hLen = CRYPT_MD_size(hashCid);
    const Point g = generatorOf(c);
    Wiped k;
    for (uint32_t attempt = 0; attempt < kAttempts; ++attempt) {
        Point c1, s;
        // The fixed k is used in the first round only. If it leads to an all-zero t, repeating it
        // would give the same t again, so later rounds draw at random.
        if (!drawK(k.v, attempt == 0 ? fixedK : nullptr, c) || !tamsec_ec::secretMul(c, &c1, k.v, g) ||
            tamsec_ec::isInfinity(c1) || !tamsec_ec::secretMul(c, &s, k.v, pub)) {
            return 1;
        }
        SecretBytes x2y2, t;
        putWidth(&x2y2.b, s.x, w);
        putWidth(&x2y2.b, s.y, w);
        const uint32_t rc = kdf(kdfHash, x2y2.b, &t, mLen);
        if (rc == 2) {
            continue;  // all-zero t: a new k
        }
        if (rc != 0) {
            return rc;
        }
        std::vector<uint8_t>& o = out->b;
        o.clear();
        // The first byte tells decryptCore how to read C1: 0x04 means that x and y follow, while
        // 0x02 or 0x03 means x alone, with the low bit of y in the lowest bit of the prefix. An
        // odd y gives 0x03.
        o.push_back(compress == 1 ? static_cast<uint8_t>(0x02 | (c1.y[0] & 1U)) : 0x04);
        putWidth(&o, c1.x, w);
        if (compress != 1) {
            putWidth(&o, c1.y, w);
        }
        for (uint32_t i = 0; i < mLen; ++i) {
            o.push_back(static_cast<uint8_t>(m[i] ^ t.b[i]));
        }
        const std::vector<uint8_t> x2(x2y2.b.begin(), x2y2.b.begin() + w), y2(x2y2.b.begin() + w, x2y2.b.end());
        // Makes room for C3 first, then hashes straight into the last hLen bytes. The pointer must
        // be taken after the resize, which may move the buffer.
        o.resize(o.size() + hLen);
        if (!c3Hash(hashCid, x2, m, mLen, y2, o.data() + o.size() - hLen)) {
            return 1;
        }
        return 0;
    }
    return 1;
}

uint32_t decryptCore(const Curve& c, const uint32_t* d, uint32_t kdfHash, uint32_t hashCid, const uint8_t* ct,
                     uint32_t ctLen, SecretBytes* out) {
    const uint32_t w = fieldBytes(c), hLen = CRYPT_MD_size(hashCid);
    // The shortest ciphertext has the prefix, x, one message byte and the hash: 66 bytes when w
    // and hLen are both 32. This check also keeps the subtraction for l from going below zero.
    if (ctLen < hLen + w + 2) {
        return 1;
    }
    Point c1;
    tamsec_BN_Decode(c1.x, kDigits, ct + 1, w);
    // l counts the bytes between x and the hash, and at is where they begin. With w = hLen = 32
    // and ctLen = 100, l is 35 and at is 33; in the uncompressed form y takes 32 of them, leaving
    // a 3-byte message at offset 65.
    uint32_t l = ctLen - hLen - w - 1, at = 1 + w;
    if (ct[0] == 0x04) {
        // An uncompressed point needs w more bytes for y and at least one message byte after it,
        // so l == w is refused as well.
        if (l <= w) {
            return 1;
        }
        tamsec_BN_Decode(c1.y, kDigits, ct + at, w);
        at += w;
        l -= w;
    } else if (!tamsec_ec::decompress(c, c1.x, ct[0] == 0x03 ? 1 : 0, c1.y)) {
        return 1;
    }
    Point hc, s;
    // C1 comes from the sender, so it must lie on the curve and not be of small order before the
    // private key is multiplied with it. Otherwise the result could tell something about d. The &&
    // and || chain keeps that order.
    if (!tamsec_ec::onCurve(c, c1) || tamsec_ec::isInfinity(c1) || !tamsec_ec::mul(c, &hc, c.h, c1) ||
        tamsec_ec::isInfinity(hc) || !tamsec_ec::secretMul(c, &s, d, c1)) {
        return 1;
    }
    SecretBytes x2y2, t;
    putWidth(&x2y2.b, s.x, w);
    putWidth(&x2y2.b, s.y, w);
    const uint32_t rc = kdf(kdfHash, x2y2.b, &t, l);
    if (rc != 0) {
        LOG_ERR("tamsecSM2PrivDec_primePvtDecCore__ : KDF processing failed");
        // Code 2, an all-zero t, becomes 1 here: decryption has no k to redraw, so it can only
        // refuse.
        return rc == 0x73010020U ? rc : 1;
    }
    SecretBytes m(l);
    for (uint32_t i = 0; i < l; ++i) {
        m.b[i] = static_cast<uint8_t>(ct[at + i] ^ t.b[i]);
    }
    const std::vector<uint8_t> x2(x2y2.b.begin(), x2y2.b.begin() + w), y2(x2y2.b.begin() + w, x2y2.b.end());
    uint8_t u[64];
    if (!c3Hash(hashCid, x2, m.b.data(), l, y2, u)) {
        return 1;
    }
    // Compared in constant time; nothing of an unauthenticated plaintext leaves this function.
    uint8_t diff = 0;
    // The loop runs over the full hash length and collects differences in diff, so the time taken
    // does not show where the first mismatch lies.
    for (uint32_t i = 0; i < hLen; ++i) {
        diff |= static_cast<uint8_t>(u[i] ^ ct[ctLen - hLen + i]);
    }
    if (diff != 0) {
        LOG_ERR("tamsecSM2PrivDec_primePvtDecCore__ : Hash Comparison failed");
        return 1;
    }
    // The plaintext is handed over only here, after the hash has matched. On each earlier return
    // out stays as it was.
    out->b.swap(m.b);
    return 0;
}

// The checks shared by encryption and decryption: 0, or the code.
uint32_t validate(const SEC_PKEY_S* key, const uint8_t* data, uint32_t length, const uint8_t* out,
                  const uint32_t* outLength, uint32_t hashCid) {
    // The order of these checks decides which code a caller sees. An algorithm id outside CID_RSA
    // to CID_ECDH gives the algorithm error, while one inside the range that is not an elliptic
    // curve key gives an invalid argument.
    if (key == nullptr || data == nullptr || out == nullptr || outLength == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (key->pKey == nullptr) {
        return kErrInvalidKey;
    }
    if (key->ulAlgId < CID_RSA || key->ulAlgId > CID_ECDH) {
        return SEC_ERR_INVALID_ALGORITHM_IDENTIFIER;
    }
    const auto* rec = static_cast<const SEC_EC_KEY_S*>(key->pKey);
    if (length == 0 || (key->ulAlgId != CID_ECKEY && key->ulAlgId != CID_ECDH) || rec->pPara == nullptr ||
        rec->pPara->pCofactor == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // Covers the hash for C3 only. An unsupported KDF hash is reported later, by kdf.
    if (hashCid == CID_MD5_SHA1 || CRYPT_MD_size(hashCid) == 0) {
        return SEC_ERR_INVALID_ALGORITHM_IDENTIFIER;
    }
    return 0;
}

uint32_t encryptInt(const SEC_PKEY_S* key, uint32_t kdfHash, uint32_t hashCid, const uint8_t* m, uint32_t mLen,
                    uint32_t compress, uint8_t* out, uint32_t* outLength, bool checked, const SEC_BIGINT_S* k) {
    uint32_t rc = validate(key, m, mLen, out, outLength, hashCid);
    if (rc != 0) {
        return rc;
    }
    if (compress > 1) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    const auto* rec = static_cast<const SEC_EC_KEY_S*>(key->pKey);
    // The key type is a bit mask here, so a pair passes as well as a public key.
    if ((rec->ulKeyType & SEC_PKEY_PUBLIC) == 0 || rec->pPubKey == nullptr) {
        LOG_ERR("CRYPT_sm2PkeaEncrypt_int : Obtaining Public Key failed");
        return kErrInvalidKey;
    }
    // The public key is checked against its curve parameters before it is converted, so
    // encryptCore works with a point that has passed checkPublic.
    if (tamsec_ec::checkPublic(*rec->pPara, *rec->pPubKey) != 0) {
        LOG_ERR("CRYPT_sm2PkeaEncrypt_int : Encryption failed");
        return 1;
    }
    Curve c;
    Point pub;
    if (!tamsec_ec::curveOf(*rec->pPara, &c)) {
        LOG_ERR("CRYPT_sm2PkeaEncrypt_int : Setkey failed for SM2");
        return kErrInvalidKey;
    }
    if (!tamsec_ec::pointOf(c, *rec->pPubKey, &pub)) {
        return kErrInvalidKey;
    }
    Wiped fixed;
    // A k longer than SEC_BIGINT_MAX_LEN is not decoded. fixed then stays zero, and drawK picks a
    // random value.
    if (k != nullptr && k->uiLength <= SEC_BIGINT_MAX_LEN) {
        tamsec_BN_Decode(fixed.v, kDigits, k->aVal, k->uiLength);
    }
    SecretBytes ct;
    rc = encryptCore(c, pub, kdfHash, hashCid, m, mLen, compress, k != nullptr ? fixed.v : nullptr, &ct);
    if (rc != 0) {
        LOG_ERR("CRYPT_sm2PkeaEncrypt_int : Encryption failed");
        return rc;
    }
    // The needed size is compared after encryption, when ct is complete, and before the first byte
    // of out is written. Without checked, *outLength is not read, and the caller must supply a
    // buffer of the size CRYPT_sm2PkeaGetOutputSize reports.
    if (checked && *outLength < ct.b.size()) {
        LOG_ERR("CRYPT_sm2PkeaEncrypt_int : Encryption failed due to invalid output buffer size");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    std::memcpy(out, ct.b.data(), ct.b.size());
    *outLength = static_cast<uint32_t>(ct.b.size());
    return 0;
}

uint32_t decryptInt(const SEC_PKEY_S* key, uint32_t kdfHash, uint32_t hashCid, const uint8_t* ct, uint32_t ctLen,
                    uint8_t* out, uint32_t* outLength, bool checked) {
    uint32_t rc = validate(key, ct, ctLen, out, outLength, hashCid);
    if (rc != 0) {
        return rc;
    }
    // validate has refused a zero length, so ct[0] exists. With the prefix limited to these three
    // values, decryptCore can treat anything but 0x04 as a compressed point.
    if (ct[0] != 0x02 && ct[0] != 0x03 && ct[0] != 0x04) {
        LOG_ERR("CRYPT_sm2PkeaDecrypt : Invalid argument");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    tamsecAsymKey* holder = tamsec_get_asym_key(key, &g_ecCodec, &rc);
    if (holder == nullptr) {
        LOG_ERR("CRYPT_sm2PkeaDecrypt : Asymetric key generation failed");
        return rc;
    }
    uint32_t prvLen = 0, err = 0;
    const uint8_t* prv = tamsecAsymKey_getPrvKeyIdx(holder, &prvLen, &err);
    Wiped d;
    Curve c;
    // prv is obtained from holder, so the key is read into d and c before holder is freed, on the
    // failure path as well as below.
    if (err != 0 || !tamsec_ec::readPrivate(prv, prvLen, d.v, &c)) {
        tamsec_free_asym_key(holder);
        LOG_ERR("CRYPT_sm2PkeaDecrypt : Setkey failed");
        return err != 0 ? err : kErrInvalidKey;
    }
    tamsec_free_asym_key(holder);
    SecretBytes m;
    rc = decryptCore(c, d.v, kdfHash, hashCid, ct, ctLen, &m);
    if (rc != 0) {
        return rc;
    }
    if (checked && *outLength < m.b.size()) {
        LOG_ERR("CRYPT_sm2PkeaDecrypt : Decryption failed due to small output buffer");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (!m.b.empty()) {
        std::memcpy(out, m.b.data(), m.b.size());
    }
    *outLength = static_cast<uint32_t>(m.b.size());
    return 0;
}

// ---- Signatures ----------------------------------------------------------------------------------------------

bool hashToE(const Curve& c, const uint8_t* hash, uint32_t length, bool reduce, uint32_t* e, bool* cut) {
    // With reduce false, a hash longer than n keeps only its leftmost bits and sets cut. For a
    // 256-bit n, a 64-byte hash is cut to its first 32 bytes. For a 521-bit n, a 70-byte hash
    // gives 66 bytes, shifted right by 7 to leave 521 bits. With reduce true, the whole hash is
    // taken modulo n and cut stays false.
    const uint32_t nBits = tamsec_BN_Bits(c.n, kDigits);
    *cut = false;
    if (!reduce && 8 * length > nBits) {
        *cut = true;
        tamsec_BN_Decode(e, kDigits, hash, (nBits + 7) / 8);
        if (nBits % 8 != 0) {
            tamsec_BN_RShift(e, e, 8 - nBits % 8, kDigits);
        }
        return true;
    }
    Num whole = {};
    tamsec_BN_Decode(whole, kDigits, hash, length);
    if (!reduce) {
        tamsec_BN_Assign(e, whole, kDigits);
        return true;
    }
    return tamsec_BN_Mod(e, whole, kDigits, c.n, kDigits) == 1;
}

// Signs a hash that is already e = H(Z || M); it does not compute Z. reduce_ selects how hashToE
// treats a hash longer than n, and Sm2Verifier accepts either form.
class Sm2Signer : public Signer {
public:
    explicit Sm2Signer(bool reduce) : reduce_(reduce) {}
    int setKey(const uint8_t* enc, uint32_t length) override {
        set_ = tamsec_ec::readPrivate(enc, length, d_.v, &c_);
        return set_ ? 1 : 0;
    }
    // The fixed random value of the known-answer entry point.
    void setSalt(const uint8_t* k, uint32_t length) override {
        // The value stays set, so each later sign call uses it again in its first round.
        tamsec_BN_Decode(fixedK_.v, kDigits, k, length);
    }
    uint32_t sign(const uint8_t* hash, uint32_t length, SecretBytes* sig) override {
        if (length > 516) {
            return kErrLargeData;
        }
        if (!set_) {
            return kErrInvalidKey;
        }
        Wiped e, k, r, s, t;
        bool cut = false;
        if (!hashToE(c_, hash, length, reduce_, e.v, &cut)) {
            return 1;
        }
        const Point g = generatorOf(c_);
        // One round computes r = (e + x1) mod n, where x1 is the x coordinate of k * G, and then
        // s. t is reused along the way: first e mod n, then r + k, then the blinding factor.
        for (uint32_t attempt = 0; attempt < kAttempts; ++attempt) {
            Point x1;
            if (!drawK(k.v, attempt == 0 ? fixedK_.v : nullptr, c_) || !tamsec_ec::secretMul(c_, &x1, k.v, g) ||
                tamsec_ec::isInfinity(x1) || tamsec_BN_Mod(t.v, e.v, kDigits, c_.n, kDigits) != 1 ||
                tamsec_BN_Mod(r.v, x1.x, kDigits, c_.n, kDigits) != 1 ||
                tamsec_BN_modAdd(r.v, r.v, t.v, c_.n, kDigits) != 1) {
                return 1;
            }
            // r and k are both below n, so r + k is a multiple of n only if it equals n. In that
            // case s would be n - r and the verifier's r + s would be 0. With n = 7, r = 3 and k =
            // 4, s = 4 for any usable d, and r + s = 7, which is 0 mod n.
            tamsec_BN_Add(t.v, r.v, k.v, kDigits);
            if (tamsec_BN_Zero(r.v, kDigits) || tamsec_BN_Cmp(t.v, c_.n, kDigits) == 0) {
                continue;
            }
            // s = (1 + d)^-1 (k - r d) mod n, t the blinding factor
            if (!tamsec_dsa::randBelow(t.v, c_.n) || !tamsec_bn::sm2SignatureValue(s.v, k.v, d_.v, r.v, c_.n, t.v)) {
                return 1;
            }
            // A zero s would be refused by Sm2Verifier, so another round with a new k follows.
            if (!tamsec_BN_Zero(s.v, kDigits)) {
                return tamsec_dsa::encodeSignature(r.v, s.v, sig);
            }
        }
        return 1;
    }

private:
    bool reduce_;
    bool set_ = false;
    Wiped d_, fixedK_;
    Curve c_;
};

class Sm2Verifier : public Verifier {
public:
    int setKey(const uint8_t* enc, uint32_t length) override {
        set_ = tamsec_ec::readPublic(enc, length, &q_, &c_);
        return set_ ? 1 : 0;
    }
    void setSaltLen(int32_t) override {}
    int verify(const uint8_t* sig, uint32_t sigLength, const uint8_t* hash, uint32_t length) override {
        Point nq;
        // The key must be a finite point on the curve with n * Q at infinity, which proves that it
        // lies in the group of order n. This is tested on each call, because setKey only reads the
        // key.
        if (!set_ || length > 516 || tamsec_ec::isInfinity(q_) || !tamsec_ec::onCurve(c_, q_) ||
            !tamsec_ec::mul(c_, &nq, c_.n, q_) || !tamsec_ec::isInfinity(nq)) {
            return 0;
        }
        Num r = {}, s = {}, e = {};
        bool cut = false;
        // r and s must both lie in 1 to n - 1. Larger values would otherwise give several
        // encodings for the same signature.
        if (!tamsec_dsa::decodeSignature(sig, sigLength, r, s) || !hashToE(c_, hash, length, false, e, &cut) ||
            tamsec_BN_Zero(r, kDigits) || tamsec_BN_Zero(s, kDigits) || tamsec_BN_Cmp(r, c_.n, kDigits) >= 0 ||
            tamsec_BN_Cmp(s, c_.n, kDigits) >= 0) {
            return 0;
        }
        if (core(e, r, s)) {
            return 1;
        }
        // If the hash was cut and the first try failed, the signature may come from a signer
        // created with reduce, so the whole hash modulo n is tried too. Without a cut, both forms
        // agree modulo n and a second try would change nothing.
        return cut && hashToE(c_, hash, length, true, e, &cut) && core(e, r, s) ? 1 : 0;
    }

private:
    // Checks r == (e + x) mod n, where x belongs to s * G + t * Q and t = r + s. For a genuine
    // signature s * (1 + d) = k - r * d, so s + t * d = k and the sum is the signer's point k * G.
    bool core(const uint32_t* e, const uint32_t* r, const uint32_t* s) {
        Num t, big, check;
        Point a, b, x;
        // With t = 0 the term t * Q vanishes and the public key would play no part in the check,
        // so this is refused.
        if (tamsec_BN_modAdd(t, r, s, c_.n, kDigits) != 1 || tamsec_BN_Zero(t, kDigits)) {
            return false;
        }
        return tamsec_ec::mul(c_, &a, s, generatorOf(c_)) && tamsec_ec::mul(c_, &b, t, q_) &&
               tamsec_ec::add(c_, &x, a, b) && !tamsec_ec::isInfinity(x) &&
               tamsec_BN_Mod(big, e, kDigits, c_.n, kDigits) == 1 &&
               tamsec_BN_Mod(check, x.x, kDigits, c_.n, kDigits) == 1 &&
               tamsec_BN_modAdd(check, check, big, c_.n, kDigits) == 1 && tamsec_BN_Cmp(check, r, kDigits) == 0;
    }

    bool set_ = false;
    Point q_;
    Curve c_;
};

}  // namespace

namespace tamsec_sm2 {

// Returns null when memory runs out; otherwise the caller owns the object. The same holds for
// newVerifier.
Signer* newSigner(bool reduce) {
    return new (std::nothrow) Sm2Signer(reduce);
}

Verifier* newVerifier() {
    return new (std::nothrow) Sm2Verifier();
}

}  // namespace tamsec_sm2

uint32_t CRYPT_sm2PkeaEncrypt(const SEC_PKEY_S* key, uint32_t kdfHash, uint32_t hash, const uint8_t* msg,
                              uint32_t msgLength, uint32_t compress, uint8_t* out, uint32_t* outLength) {
    return encryptInt(key, kdfHash, hash, msg, msgLength, compress, out, outLength, false, nullptr);
}

// Unlike CRYPT_sm2PkeaEncrypt, reads *outLength as the size of out and refuses a ciphertext that
// does not fit.
uint32_t CRYPT_sm2PkeaEncrypt_sf(const SEC_PKEY_S* key, uint32_t kdfHash, uint32_t hash, const uint8_t* msg,
                                 uint32_t msgLength, uint32_t compress, uint8_t* out, uint32_t* outLength) {
    return encryptInt(key, kdfHash, hash, msg, msgLength, compress, out, outLength, true, nullptr);
}

// Takes k from the caller so that known answers can be reproduced. A null or zero k falls back to
// a random one.
uint32_t CRYPT_sm2PkeaEncrypt_test(const SEC_PKEY_S* key, uint32_t kdfHash, uint32_t hash, const uint8_t* msg,
                                   uint32_t msgLength, uint32_t compress, uint8_t* out, uint32_t* outLength,
                                   const SEC_BIGINT_S* k) {
    return encryptInt(key, kdfHash, hash, msg, msgLength, compress, out, outLength, false, k);
}

uint32_t CRYPT_sm2PkeaDecrypt(const SEC_PKEY_S* key, uint32_t kdfHash, uint32_t hash, const uint8_t* ct,
                              uint32_t ctLength, uint8_t* out, uint32_t* outLength) {
    return decryptInt(key, kdfHash, hash, ct, ctLength, out, outLength, false);
}

// On entry *outLength is the size of out. A plaintext that does not fit is refused, and neither
// out nor *outLength is changed.
uint32_t CRYPT_sm2PkeaDecrypt_sf(const SEC_PKEY_S* key, uint32_t kdfHash, uint32_t hash, const uint8_t* ct,
                                 uint32_t ctLength, uint8_t* out, uint32_t* outLength) {
    return decryptInt(key, kdfHash, hash, ct, ctLength, out, outLength, true);
}

// Computes the exact ciphertext size from the curve parameters alone, so the key needs neither a
// public nor a private part.
uint32_t CRYPT_sm2PkeaGetOutputSize(const SEC_PKEY_S* key, uint32_t hash, uint32_t msgLength, uint32_t compress,
                                    uint32_t* size) {
    if (compress > 1 || key == nullptr || msgLength == 0 || size == nullptr ||
        (key->ulAlgId != CID_ECDH && key->ulAlgId != CID_ECKEY)) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (key->pKey == nullptr) {
        return kErrInvalidKey;
    }
    const uint32_t hLen = hash == CID_MD4 ? 0 : CRYPT_MD_size(hash);
    if (hLen == 0) {
        return SEC_ERR_INVALID_ALGORITHM_IDENTIFIER;
    }
    const EC_PARA_S* para = static_cast<const SEC_EC_KEY_S*>(key->pKey)->pPara;
    if (para == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    uint32_t w = 0;
    if (para->ulFieldType == 2) {
        w = (para->field.f2m.ulM + 7) / 8;
    } else {
        uint32_t skip = 0;
        // Leading zero bytes of p do not count, which matches fieldBytes, where the width comes
        // from the bit length. A 33-byte p with one zero in front gives w = 32.
        while (skip < para->field.p.uiLength && para->field.p.aVal[skip] == 0) {
            ++skip;
        }
        w = para->field.p.uiLength > SEC_BIGINT_MAX_LEN ? 0 : para->field.p.uiLength - skip;
    }
    if (w == 0) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // The sum is formed in 64 bits so that a very long message is caught below instead of
    // wrapping. With w = 32, a 3-byte message and a 32-byte hash it is 100 bytes, or 68
    // compressed.
    const uint64_t total = 1 + static_cast<uint64_t>(compress == 1 ? w : 2 * w) + msgLength + hLen;
    if (total > 0xFFFFFFFFU) {
        LOG_ERR("CRYPT_sm2PkeaGetOutputSize : Message length is too large");
        return SEC_ERR_INVALID_DATA_LENGTH;
    }
    *size = static_cast<uint32_t>(total);
    return 0;
}

// ---- Z ----------------------------------------------------------------------------------------------------------

namespace {

uint32_t zImpl(uint32_t hashCid, const SEC_PKEY_S* key, const uint8_t* id, uint32_t idLength, uint8_t* z,
               uint32_t* zLength) {
    if (key == nullptr || z == nullptr || zLength == nullptr) {
        LOG_ERR("tamsec_validateSm2GenZArgs - Null value passed as argument");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (id == nullptr && idLength != 0) {
        LOG_ERR("tamsec_validateSm2GenZArgs - Invalid user identifier");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // The bit length of the id must fit the two-byte field written below: 8191 bytes give 65528
    // bits, while 8192 would give 65536 and be stored as 0.
    if (idLength >= 8192) {
        LOG_ERR("tamsec_validateSm2GenZArgs - uiIdLen too big");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (CRYPT_MD_size(hashCid) != 32) {
        LOG_ERR("tamsec_validateSm2GenZArgs : 256 bit hash algorithm should be used");
        return SEC_ERR_INVALID_ALGORITHM_IDENTIFIER;
    }
    if (key->ulAlgId != CID_ECKEY && key->ulAlgId != CID_ECDH) {
        LOG_ERR("tamsec_validateSm2GenZArgs : Only elliptic curve key type is supported");
        return kErrInvalidKey;
    }
    const auto* rec = static_cast<const SEC_EC_KEY_S*>(key->pKey);
    if (rec == nullptr || rec->pPara == nullptr || rec->pPubKey == nullptr) {
        LOG_ERR("tamsec_validateSm2GenZArgs - Invalid elliptic curve parameters or public key");
        return kErrInvalidKey;
    }
    // Compares the whole type instead of a bit, so only a public key or a full pair is taken.
    if (rec->ulKeyType != SEC_PKEY_PUBLIC && rec->ulKeyType != SEC_PKEY_PAIR) {
        LOG_ERR("tamsec_validateSm2GenZArgs - The key type should be either public or pair(public + private)");
        return kErrInvalidKey;
    }
    if (rec->pPara->ulFieldType != 1) {
        LOG_ERR("tamsec_getECDataOctetCount - EC Field type should be either binary or prime");
        return kErrInvalidKey;
    }
    Curve c;
    Point q;
    if (!tamsec_ec::curveOf(*rec->pPara, &c)) {
        return kErrInvalidKey;
    }
    if (!tamsec_ec::pointOf(c, *rec->pPubKey, &q)) {
        return 1;
    }
    const uint32_t f = fieldBytes(c);
    std::vector<uint8_t> input;
    // The input starts with the id length in bits, high byte first, so a 16-byte id gives 0x00
    // 0x80. The id follows, then a, b, the generator and the public point. On a 256-bit curve that
    // makes 2 + 16 + 6 * 32 = 210 bytes.
    const uint32_t entl = 8 * idLength;
    input.push_back(static_cast<uint8_t>(entl >> 8));
    input.push_back(static_cast<uint8_t>(entl));
    if (idLength != 0) {
        input.insert(input.end(), id, id + idLength);
    }
    for (const uint32_t* v : {c.a, c.b, c.gx, c.gy, q.x, q.y}) {
        // A value wider than the field does not fit into f bytes and would shift or shorten what
        // is hashed, so it is refused.
        if ((tamsec_BN_Bits(v, kDigits) + 7) / 8 > f) {
            LOG_ERR("tamsec_annexZValueElements - Invalid length for the parameter");
            return kErrInvalidKey;
        }
        putWidth(&input, v, f);
    }
    uint32_t len = 0;
    // The digest goes straight into z, which must have room for 32 bytes; *zLength is set only
    // when hashing succeeds.
    const uint32_t rc = CRYPT_digest(hashCid, input.data(), static_cast<uint32_t>(input.size()), z, &len);
    if (rc != 0) {
        return rc;
    }
    *zLength = len;
    return 0;
}

}  // namespace

uint32_t CRYPT_sm2GenZ(uint32_t hashId, const SEC_PKEY_S* key, const uint8_t* id, uint32_t idLength, uint8_t* z,
                       uint32_t* zLength) {
    return zImpl(hashId, key, id, idLength, z, zLength);
}

uint32_t CRYPT_sm2GenZ_sf(uint32_t hashId, const SEC_PKEY_S* key, const uint8_t* id, uint32_t idLength, uint8_t* z,
                          uint32_t* zLength) {
    // *zLength is read as the size of z before any other work. A hash of unknown size gives an
    // invalid argument here, whereas CRYPT_sm2GenZ reports it as an invalid algorithm once the
    // other arguments have passed.
    if (zLength == nullptr || CRYPT_MD_size(hashId) == 0 || *zLength < CRYPT_MD_size(hashId)) {
        LOG_ERR("CRYPT_sm2GenZ_sf: pulZLen or ulDigestAlg is invalid");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return zImpl(hashId, key, id, idLength, z, zLength);
}
