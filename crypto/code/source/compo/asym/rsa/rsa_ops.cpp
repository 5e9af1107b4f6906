// RSA operations: the raw public and private operations (CRT, blinding, constant time), PKCS#1 v1.5 padding, OAEP
// with MGF1, signatures with a DigestInfo or EMSA-PSS, and the DigestInfo parser.
#include <cstring>
#include <memory>
#include <type_traits>

#include "compo/asym/rsa/rsa_internal.h"
#include "sec_hash.h"
#include "tamsec_osal.h"

using namespace tamsec_rsa;

namespace tamsec_rsa {

// ---- Raw operations ----------------------------------------------------------------------------------------

bool pubCrypt(const uint32_t* in, uint32_t* out, const PubKey& key) {
    // Uses the plain exponentiation, since exponent and modulus are public. The input must be
    // below n, which RsaSide checks before it gets here.
    return tamsec_BN_ModExp(out, in, key.e, kDigits, key.n, kDigits) == 1;
}

namespace {

// A number that starts at zero and is cleansed when it goes out of scope, so the many early
// returns below need no cleanup code of their own.
struct Wiped {
    Num v = {};
    ~Wiped() { tamsec_cleanseData(v, sizeof(v)); }
};

// r random modulo m with its inverse ri and A = r^e mod m: c = c x A mod m.
bool blind(uint32_t* c, uint32_t* ri, const uint32_t* m, const uint32_t* e, uint32_t flags) {
    const uint32_t digits = tamsec_BN_Digits(m, kDigits);
    SecretBytes raw(4 * static_cast<size_t>(digits));
    if (randomBytes(raw.b.data(), 4 * digits) != 0) {
        return false;
    }
    Wiped r, a;
    tamsec_BN_Decode(r.v, kDigits, raw.b.data(), 4 * digits);
    // After the private operation (c * r^e)^d equals c^d * r, so multiplying by ri removes r
    // again. The inverse does not exist when r is zero or shares a factor with m; the blinding
    // then fails, and the whole operation with it.
    return tamsec_BN_Mod_Const_Time(r.v, r.v, kDigits, m, kDigits, flags) == 1 &&
           tamsec_BN_ModInv_Const_Time(ri, r.v, m, kDigits, flags, nullptr) == 1 &&
           tamsec_BN_ModExp_Const_Time(a.v, r.v, e, kDigits, m, kDigits, flags) == 1 &&
           tamsec_BN_ModMul_Const_Time(c, c, a.v, m, kDigits, flags) == 1;
}

}  // namespace

// Computes in^d mod n, through the primes when the CRT values are there and through d when the
// fallback is switched on. The flags are read once at the start, so one call does not mix two
// settings.
bool prvCrypt(const uint32_t* in, uint32_t* out, const PrvKey& key) {
    const bool bl = (g_tamsecRsaFlag & TAMSEC_RSA_FLAG_NO_BLINDING) == 0;
    const uint32_t flags = (g_tamsecRsaFlag & TAMSEC_RSA_FLAG_NO_CONSTTIME) == 0 ? TAMSEC_BN_FLAG_CONSTTIME : 0;
    const bool fb = (g_tamsecRsaFlag & TAMSEC_RSA_FLAG_PRVEXP) != 0;
    // out is cleared before in is copied, so the two must not be the same array.
    tamsec_BN_AssignZero(out, kDigits);
    // Blinding needs r^e, so a key without its public exponent cannot be used while blinding is
    // on.
    if (bl && tamsec_BN_Zero(key.e, kDigits)) {
        return false;
    }
    Wiped c, ri;
    tamsec_BN_Assign(c.v, in, kDigits);
    const bool crt = !tamsec_BN_Zero(key.p, kDigits) && !tamsec_BN_Zero(key.q, kDigits) &&
                     !tamsec_BN_Zero(key.dP, kDigits) && !tamsec_BN_Zero(key.dQ, kDigits) &&
                     !tamsec_BN_Zero(key.qInv, kDigits);
    // With the fallback off this branch is taken whatever the key holds. The path through d below
    // is left for keys without full CRT values while the fallback is on.
    if (!fb || crt) {
        Wiped nn, cp, cq, m1, m2, h;
        // The modulus here is p * q, not key.n. Blinding and unblinding must use the same one, so
        // both take nn.
        if (tamsec_BN_Mul(nn.v, key.p, key.q, kDigits) != 1 || (bl && !blind(c.v, ri.v, nn.v, key.e, flags))) {
            return false;
        }
        // Two exponentiations at half the size replace one at full size. m2 is reduced modulo p at
        // the end because q may be larger than p in a key from elsewhere, and the subtraction
        // below needs a value under p.
        bool ok = tamsec_BN_Mod_Const_Time(cp.v, c.v, kDigits, key.p, kDigits, flags) == 1 &&
                  tamsec_BN_Mod_Const_Time(cq.v, c.v, kDigits, key.q, kDigits, flags) == 1 &&
                  tamsec_BN_ModExp_Const_Time(m1.v, cp.v, key.dP, kDigits, key.p, kDigits, flags) == 1 &&
                  tamsec_BN_ModExp_Const_Time(m2.v, cq.v, key.dQ, kDigits, key.q, kDigits, flags) == 1 &&
                  tamsec_BN_Mod_Const_Time(h.v, m2.v, kDigits, key.p, kDigits, flags) == 1;
        if (!ok) {
            return false;
        }
        // h = (m1 - m2 mod p) mod p, kept non-negative by adding p first.
        tamsec_BN_Add(m1.v, m1.v, key.p, kDigits);
        tamsec_BN_Sub(h.v, m1.v, h.v, kDigits);
        // Joins the halves as out = m2 + q * (qInv * (m1 - m2) mod p). With p = 17, q = 11, qInv =
        // 14, m1 = 15 and m2 = 1: 15 + 17 - 1 = 31, 31 mod 17 = 14, 14 * 14 mod 17 = 9, and 9 * 11
        // + 1 = 100.
        ok = tamsec_BN_Mod_Const_Time(h.v, h.v, kDigits, key.p, kDigits, flags) == 1 &&
             tamsec_BN_ModMul_Const_Time(h.v, h.v, key.qInv, key.p, kDigits, flags) == 1 &&
             tamsec_BN_Mul(out, h.v, key.q, kDigits) == 1;
        if (!ok) {
            return false;
        }
        tamsec_BN_Add(out, out, m2.v, kDigits);
        return !bl || tamsec_BN_ModMul_Const_Time(out, out, ri.v, nn.v, kDigits, flags) == 1;
    }
    if (tamsec_BN_Zero(key.d, kDigits) || (bl && !blind(c.v, ri.v, key.n, key.e, flags))) {
        return false;
    }
    if (tamsec_BN_ModExp_Const_Time(out, c.v, key.d, kDigits, key.n, kDigits, flags) != 1) {
        return false;
    }
    return !bl || tamsec_BN_ModMul_Const_Time(out, out, ri.v, key.n, kDigits, flags) == 1;
}

// ---- Padding -----------------------------------------------------------------------------------------------

namespace {

// Non-zero random bytes: zeros are drawn again until none is left.
uint32_t nonZeroRandom(uint8_t* out, uint32_t length) {
    // at stops at the first zero byte, and the draw is repeated from there to the end. If the
    // bytes 5A 00 33 come back, 5A stays and the other two are drawn again.
    uint32_t at = 0;
    while (at < length) {
        uint32_t rc = randomBytes(out + at, length - at);
        if (rc != 0) {
            return 1;
        }
        while (at < length && out[at] != 0) {
            ++at;
        }
    }
    return 0;
}

}  // namespace

// Fills the k-byte block with m bytes of data at its end and the padding in front. modulus is read
// just for Pad::None with a full-length input, so the signer may pass null with Type1.
uint32_t padEncode(Pad pad, uint8_t* block, uint32_t k, const uint8_t* data, uint32_t m, const uint32_t* modulus) {
    if (pad == Pad::None) {
        if (m > k) {
            return kErrLargeData;
        }
        // A quick test of the top byte for full-length input. It does not prove the number is
        // below the modulus; encryptRun compares the whole value afterwards.
        if (m == k && m > 0) {
            uint8_t top[4 * kDigits];
            tamsec_BN_Encode(top, k, modulus, kDigits);
            if (data[0] > top[0]) {
                return kErrKeyLength;
            }
        }
        // memmove comes before the zero fill, so data may overlap the block without being
        // overwritten first.
        std::memmove(block + (k - m), data, m);
        std::memset(block, 0, k - m);
        return 0;
    }
    // 11 is the leading zero, the type byte, the separator and at least 8 fill bytes. Checking k
    // first keeps k - 11 from wrapping.
    if (k < 11) {
        return kErrKeyLength;
    }
    if (m > k - 11) {
        return kErrLargeData;
    }
    std::memmove(block + (k - m), data, m);
    block[k - m - 1] = 0;
    block[0] = 0;
    // Fill length, at least 8 after the checks above. For k = 256 and m = 51 it is 202: 00, type,
    // 202 fill bytes, 00, then the data.
    const uint32_t ps = k - 3 - m;
    if (pad == Pad::Type1) {
        block[1] = 1;
        std::memset(block + 2, 0xFF, ps);
        return 0;
    }
    block[1] = 2;
    // The last eight fill bytes are fixed to 03, and padDecode requires them for this mode. With
    // the shortest fill of 8 the random part is empty, which nonZeroRandom accepts.
    if (pad == Pad::Type2Ssl) {
        if (nonZeroRandom(block + 2, ps - 8) != 0) {
            return 1;
        }
        std::memset(block + 2 + ps - 8, 3, 8);
        return 0;
    }
    return nonZeroRandom(block + 2, ps);
}

// For Pad::None the whole block comes back, leading zeros included, and OaepDec relies on getting
// exactly k bytes. For the other modes start and length are written on success alone; a message of
// length 0 is valid.
bool padDecode(Pad pad, const uint8_t* block, uint32_t k, uint32_t* start, uint32_t* length) {
    if (pad == Pad::None) {
        *start = 0;
        *length = k;
        return true;
    }
    if (k < 3) {
        return false;
    }
    // One pass over the whole block whatever its content, and one answer for every fault.
    const uint8_t type = pad == Pad::Type1 ? 1 : 2;
    uint32_t bad = (block[0] != 0) | (block[1] != type);
    uint32_t sep = 0, found = 0, badFill = 0;
    for (uint32_t i = 2; i < k; ++i) {
        const uint32_t isZero = block[i] == 0;
        // first is 1 at the first zero byte and 0 elsewhere, so later zeros inside the message do
        // not move sep.
        const uint32_t first = isZero & (found ^ 1U);
        sep = first ? i : sep;
        found |= isZero;
        // found is updated before this line, so the separator itself is not counted as a wrong
        // fill byte. Type 1 demands FF as fill; for type 2 any non-zero byte will do.
        badFill |= (found ^ 1U) & (pad == Pad::Type1 ? (block[i] != 0xFF) : 0U);
    }
    // The fill starts at index 2, so a separator at index 10 or later means at least 8 fill bytes,
    // here at 2 to 9.
    bad |= (found ^ 1U) | badFill | (sep < 10);
    // Runs only for a block that passed so far. sep is then at least 10, which keeps sep - 8 from
    // wrapping.
    if (pad == Pad::Type2Ssl && !bad) {
        for (uint32_t i = sep - 8; i < sep; ++i) {
            bad |= block[i] != 3;
        }
    }
    if (bad != 0) {
        return false;
    }
    *start = sep + 1;
    *length = k - sep - 1;
    return true;
}

// ---- MGF1 and hash ids -------------------------------------------------------------------------------------

uint32_t mgf1Xor(uint32_t hashCid, uint8_t* out, uint32_t outLength, const uint8_t* seed, uint32_t seedLength) {
    // XORs the mask onto out instead of storing it, so the same call masks and unmasks, and a
    // zeroed buffer receives the bare mask. The check for size 0 also guarantees that the loop
    // below makes progress.
    const uint32_t hLen = CRYPT_MD_size(hashCid);
    if (hLen == 0) {
        TAMSEC_PK_LOG(SEC_LOG_ERROR, "tamsecMgfImpl_mask : Hash Object not set");
        return 1;
    }
    uint8_t digest[64];
    for (uint32_t counter = 0, done = 0; done < outLength; ++counter) {
        tamsecHashCtx* ctx = nullptr;
        const uint8_t c[4] = {static_cast<uint8_t>(counter >> 24), static_cast<uint8_t>(counter >> 16),
                              static_cast<uint8_t>(counter >> 8), static_cast<uint8_t>(counter)};
        uint32_t len = 0;
        if (CRYPT_digestInit(&ctx, hashCid) != 0) {
            return 1;
        }
        if ((seedLength != 0 && CRYPT_digestUpdate(ctx, seed, seedLength) != 0) ||
            CRYPT_digestUpdate(ctx, c, 4) != 0 || CRYPT_digestFinal(&ctx, digest, &len) != 0) {
            CRYPT_digestFree(&ctx);
            return 1;
        }
        // Each round yields one digest of seed and counter, and the last one is cut to fit. With a
        // 32-byte hash, 80 bytes of mask take 32, 32 and 16 bytes from counters 0, 1 and 2.
        const uint32_t take = outLength - done < hLen ? outLength - done : hLen;
        for (uint32_t i = 0; i < take; ++i) {
            out[done + i] ^= digest[i];
        }
        done += take;
    }
    tamsec_cleanseData(digest, sizeof(digest));
    return 0;
}

// Maps to small ids used as table indexes, 0 meaning unknown. Ids 1 to 5 have a DigestInfo prefix
// and an object identifier below; 7 is signed without a DigestInfo; 6 and 8 have no prefix, so the
// signer handles them with PSS alone.
uint32_t hashIdOf(uint32_t hashCid) {
    switch (hashCid) {
        case CID_SHA1: return 1;
        case CID_SHA256: return 2;
        case CID_SHA384: return 3;
        case CID_SHA512: return 4;
        case CID_MD5: return 5;
        case CID_SHA224: return 6;
        case CID_MD5_SHA1: return 7;
        case CID_SM3: return 8;
        default: return 0;
    }
}

// The inverse of hashIdOf. The position in the array is the id, so its order must match the switch
// above, and an id out of range gives 0.
uint32_t hashCidOf(uint32_t hashId) {
    static const uint32_t cids[] = {0, CID_SHA1, CID_SHA256, CID_SHA384, CID_SHA512, CID_MD5, CID_SHA224,
                                    CID_MD5_SHA1, CID_SM3};
    return hashId < sizeof(cids) / sizeof(cids[0]) ? cids[hashId] : 0;
}

// ---- Encryption and decryption objects ---------------------------------------------------------------------

namespace {

// The raw operation of a key record.
bool apply(const PubKey& key, const uint32_t* in, uint32_t* out) {
    return pubCrypt(in, out, key);
}
bool apply(const PrvKey& key, const uint32_t* in, uint32_t* out) {
    return prvCrypt(in, out, key);
}

// One object per direction and key part: who names it in the log ("tamsecRsaPubEnc" ...).
template <typename Key>
class RsaSide : public Crypter {
public:
    RsaSide(Pad pad, bool encrypt, const char* who) : pad_(pad), encrypt_(encrypt), who_(who) {}
    // Each call starts from a new key record, so nothing of an earlier key remains, and a replaced
    // private key is wiped by its destructor. Zero bits are refused because the block size k would
    // be zero.
    int setKey(const uint8_t* enc, uint32_t length) override {
        key_.reset(new Key());
        set_ = decodeKey(key_.get(), enc, length) && key_->bits != 0;
        return set_ ? 1 : 0;
    }
    uint32_t run(const uint8_t* in, uint32_t length, SecretBytes* out) override {
        if (!set_) {
            TAMSEC_PK_LOG(SEC_LOG_ERROR, encrypt_ ? "%s_enc : Rsa Key is not set" : "%s_dec : Rsa Key / Padding is not set",
                          who_);
            return 1;
        }
        const uint32_t k = modBytes(key_->bits);
        return encrypt_ ? encryptRun(k, in, length, out) : decryptRun(k, in, length, out);
    }
    // Valid only after a successful setKey; before the first call there is no key object to refer
    // to.
    const Key& key() const { return *key_; }

private:
    static bool decodeKey(PubKey* key, const uint8_t* enc, uint32_t length) { return decodePub(key, enc, length); }
    static bool decodeKey(PrvKey* key, const uint8_t* enc, uint32_t length) { return decodePrv(key, enc, length); }
    static constexpr bool kPrivate = std::is_same_v<Key, PrvKey>;

    uint32_t encryptRun(uint32_t k, const uint8_t* in, uint32_t length, SecretBytes* out) {
        if (kPrivate && length > k) {
            TAMSEC_PK_LOG(SEC_LOG_ERROR, "%s_enc : Large data size", who_);
            return kErrLargeData;
        }
        SecretBytes block(k);
        uint32_t rc = padEncode(pad_, block.b.data(), k, in, length, key_->n);
        if (rc != 0) {
            return rc;
        }
        Wiped x, y;
        tamsec_BN_Decode(x.v, kDigits, block.b.data(), k);
        // The raw operation is defined for numbers below n, so a block that is not smaller is
        // refused here. The output is fixed at k bytes, with leading zeros kept, and out is
        // written only after success.
        if (tamsec_BN_Cmp(x.v, key_->n, kDigits) >= 0 || !apply(*key_, x.v, y.v)) {
            TAMSEC_PK_LOG(SEC_LOG_ERROR, "%s_enc : Rsa %s key encryption failed", who_, kPrivate ? "Private" : "Public");
            return 1;
        }
        out->b.assign(k, 0);
        tamsec_BN_Encode(out->b.data(), k, y.v, kDigits);
        return 0;
    }
    uint32_t decryptRun(uint32_t k, const uint8_t* in, uint32_t length, SecretBytes* out) {
        // Input shorter than k is accepted and read as a number with leading zeros. Longer input,
        // and a value not below n, give the same error code.
        if (length > k) {
            TAMSEC_PK_LOG(SEC_LOG_ERROR, "%s_dec : Input data size is larger than key size", who_);
            return kErrModulusInput;
        }
        Wiped x, y;
        tamsec_BN_Decode(x.v, kDigits, in, length);
        if (tamsec_BN_Cmp(x.v, key_->n, kDigits) >= 0) {
            TAMSEC_PK_LOG(SEC_LOG_ERROR, "%s_dec : Input data is larger than key modulus", who_);
            return kErrModulusInput;
        }
        if (!apply(*key_, x.v, y.v)) {
            TAMSEC_PK_LOG(SEC_LOG_ERROR, kPrivate ? "%s_dec : Rsa Private encryption/Decryption failed"
                                                  : "%s_dec : Rsa Public key decryption failed",
                          who_);
            return 1;
        }
        SecretBytes block(k);
        tamsec_BN_Encode(block.b.data(), k, y.v, kDigits);
        uint32_t start = 0, len = 0;
        if (!padDecode(pad_, block.b.data(), k, &start, &len)) {
            TAMSEC_PK_LOG(SEC_LOG_ERROR, "%s_dec : Pad decode failed", who_);
            return kErrPadding;
        }
        out->b.assign(block.b.begin() + start, block.b.begin() + start + len);
        return 0;
    }

    Pad pad_;
    bool encrypt_;
    // Just the pointer is kept, so the name must outlive the object; the callers here pass string
    // literals.
    const char* who_;
    std::unique_ptr<Key> key_;
    bool set_ = false;
};

using PubSide = RsaSide<PubKey>;
using PrvSide = RsaSide<PrvKey>;

// Builds the OAEP block 00, masked seed, masked data block, and hands it to inner_, which adds no
// padding and does the raw public operation. The label has zero length.
class OaepEnc : public Crypter {
public:
    explicit OaepEnc(uint32_t hashCid) : hash_(hashCid), inner_(Pad::None, true, "tamsecRsaPubEnc") {}
    int setKey(const uint8_t* enc, uint32_t length) override {
        if (inner_.setKey(enc, length) != 1) {
            TAMSEC_PK_LOG(SEC_LOG_ERROR, "tamsecRsaOaepEnc_setKey : Key Decoding failed");
            return 0;
        }
        set_ = true;
        return 1;
    }
    uint32_t run(const uint8_t* in, uint32_t mLen, SecretBytes* out) override {
        if (!set_) {
            TAMSEC_PK_LOG(SEC_LOG_ERROR, "tamsecRsaOaepEnc_enc : Key Not Set");
            return 1;
        }
        const uint32_t k = modBytes(inner_.key().bits), hLen = CRYPT_MD_size(hash_);
        const uint32_t emLen = k - 1;
        // The test for k == 0 has to come first, as k - 1 has wrapped in that case. For k = 256
        // and a 32-byte hash, emLen is 255 and the message limit is 255 - 64 - 1 = 190 bytes.
        if (k == 0 || emLen < 2 * hLen + 1) {
            TAMSEC_PK_LOG(SEC_LOG_ERROR, "tamsecRsaOaepEnc_enc : Key Length Incorrect");
            return kErrKeyLength;
        }
        if (mLen > emLen - 2 * hLen - 1) {
            TAMSEC_PK_LOG(SEC_LOG_ERROR, "tamsecRsaOaepEnc_enc : Data size is too large");
            return kErrLargeData;
        }
        SecretBytes em(k);
        uint8_t* seed = em.b.data() + 1;
        uint8_t* db = seed + hLen;
        uint32_t len = 0;
        if (CRYPT_digest(hash_, nullptr, 0, db, &len) != 0) {
            return 1;
        }
        // The data block is label hash, zeros, 01, message; the zeros rely on em starting out
        // zeroed. With k = 256, a 32-byte hash and a 20-byte message, the zeros fill 32 to 201,
        // the 01 is at 202 and the message starts at 203.
        db[emLen - hLen - mLen - 1] = 1;
        if (mLen != 0) {
            std::memcpy(db + emLen - hLen - mLen, in, mLen);
        }
        if (randomBytes(seed, hLen) != 0) {
            TAMSEC_PK_LOG(SEC_LOG_ERROR, "tamsecRsaOaepEnc_enc : random generation failed");
            return 1;
        }
        // The order is fixed: the seed masks the data block, then the masked data block masks the
        // seed. The decoder has to undo the two steps in reverse.
        if (mgf1Xor(hash_, db, emLen - hLen, seed, hLen) != 0 || mgf1Xor(hash_, seed, hLen, db, emLen - hLen) != 0) {
            TAMSEC_PK_LOG(SEC_LOG_ERROR, "tamsecRsaOaepEnc_enc : Masking failed");
            return 1;
        }
        uint32_t rc = inner_.run(em.b.data(), k, out);
        if (rc != 0) {
            TAMSEC_PK_LOG(SEC_LOG_ERROR, "tamsecRsaOaepEnc_enc : Encryption failed");
        }
        return rc;
    }

private:
    uint32_t hash_;
    PubSide inner_;
    bool set_ = false;
};

// Runs the raw private operation through inner_, then removes the masks and checks the data block.
// k_ doubles as the mark that a key is set, since setKey stores a non-zero size after success.
class OaepDec : public Crypter {
public:
    explicit OaepDec(uint32_t hashCid) : hash_(hashCid), inner_(Pad::None, false, "tamsecRsaPrivDec") {}
    int setKey(const uint8_t* enc, uint32_t length) override {
        if (inner_.setKey(enc, length) != 1) {
            TAMSEC_PK_LOG(SEC_LOG_FATAL, "tamsecRsaOaepDec_setKey : Decoding failed");
            return 0;
        }
        k_ = modBytes(inner_.key().bits);
        return 1;
    }
    uint32_t run(const uint8_t* in, uint32_t length, SecretBytes* out) override {
        if (k_ == 0) {
            TAMSEC_PK_LOG(SEC_LOG_ERROR, "tamsecRsaOaepDec_dec : Key Not Set");
            return 1;
        }
        const uint32_t k = k_, hLen = CRYPT_MD_size(hash_), emLen = k - 1;
        if (emLen < 2 * hLen + 1) {
            TAMSEC_PK_LOG(SEC_LOG_ERROR, "tamsecRsaOaepDec_dec : Key Length Incorrect");
            return kErrKeyLength;
        }
        uint8_t lHash[64];
        uint32_t len = 0;
        if (CRYPT_digest(hash_, nullptr, 0, lHash, &len) != 0) {
            return 1;
        }
        SecretBytes em;
        uint32_t rc = inner_.run(in, length, &em);
        if (rc != 0) {
            TAMSEC_PK_LOG(SEC_LOG_ERROR, "tamsecRsaOaepDec_dec : Decryption failed");
            return rc;
        }
        uint8_t* seed = em.b.data() + 1;
        uint8_t* db = seed + hLen;
        uint32_t bad = em.b[0];
        // The seed is unmasked first, because the mask of the data block is made from the clear
        // seed. A failed mask step just sets bad, so it ends in the same error as wrong padding.
        if (mgf1Xor(hash_, seed, hLen, db, emLen - hLen) != 0 || mgf1Xor(hash_, db, emLen - hLen, seed, hLen) != 0) {
            bad = 1;
        }
        // The label hash, the zero run and the separator are checked in one pass with one answer for all faults.
        uint32_t diff = 0;
        for (uint32_t i = 0; i < hLen; ++i) {
            diff |= static_cast<uint32_t>(db[i] ^ lHash[i]);
        }
        uint32_t found = 0, sep = 0, stray = 0;
        // After the label hash, zeros may follow and then the first 01 ends the padding. stray
        // records any other value before that 01; bytes after it belong to the message and are not
        // judged.
        for (uint32_t i = hLen; i < emLen - hLen; ++i) {
            const uint32_t one = db[i] == 1, zero = db[i] == 0;
            const uint32_t first = (found ^ 1U) & one;
            sep = first ? i : sep;
            stray |= (found ^ 1U) & (zero ^ 1U) & (one ^ 1U);
            found |= one;
        }
        if ((bad | diff | stray | (found ^ 1U)) != 0) {
            TAMSEC_PK_LOG(SEC_LOG_ERROR, "tamsecRsaOaepDec_dec : Decryption failed");
            return 1;
        }
        // The message is what follows the separator; it is empty when the 01 is the last byte of
        // the data block.
        out->b.assign(db + sep + 1, db + (emLen - hLen));
        return 0;
    }

private:
    uint32_t hash_;
    PrvSide inner_;
    uint32_t k_ = 0;
};

}  // namespace

// This and the other factories pass ownership to the caller and return null when the object cannot
// be allocated. A key must be set before run succeeds.
Crypter* newPubEnc(Pad pad) {
    return new (std::nothrow) PubSide(pad, true, "tamsecRsaPubEnc");
}
Crypter* newPubDec(Pad pad) {
    return new (std::nothrow) PubSide(pad, false, "tamsecRsaPubDec");
}
Crypter* newPrivEnc(Pad pad) {
    return new (std::nothrow) PrvSide(pad, true, "tamsecRsaPrivEnc");
}
Crypter* newPrivDec(Pad pad) {
    return new (std::nothrow) PrvSide(pad, false, "tamsecRsaPrivDec");
}
Crypter* newOaepEnc(uint32_t hashCid) {
    return new (std::nothrow) OaepEnc(hashCid);
}
Crypter* newOaepDec(uint32_t hashCid) {
    return new (std::nothrow) OaepDec(hashCid);
}

// ---- Signatures --------------------------------------------------------------------------------------------

namespace {

const uint8_t kZeroes[8] = {};

// H = Hash(8 zero bytes || mHash || salt).
bool pssHash(uint32_t hashCid, const uint8_t* mHash, uint32_t hLen, const uint8_t* salt, uint32_t sLen,
             uint8_t* h) {
    // Shared by signer and verifier, so both hash the same layout. h needs room for a full digest,
    // and an empty salt is skipped.
    tamsecHashCtx* ctx = nullptr;
    uint32_t len = 0;
    if (CRYPT_digestInit(&ctx, hashCid) != 0) {
        return false;
    }
    if (CRYPT_digestUpdate(ctx, kZeroes, 8) != 0 || CRYPT_digestUpdate(ctx, mHash, hLen) != 0 ||
        (sLen != 0 && CRYPT_digestUpdate(ctx, salt, sLen) != 0) || CRYPT_digestFinal(&ctx, h, &len) != 0) {
        CRYPT_digestFree(&ctx);
        return false;
    }
    return true;
}

// Pads the digest itself, as PSS or as type 1 with a DigestInfo, then lets dec_ do the raw private
// operation without further padding. The caller passes the finished digest, not the message.
class RsaSigner : public Signer {
public:
    RsaSigner(bool pss, uint32_t hashCid) : pss_(pss), hashCid_(hashCid), hashId_(hashIdOf(hashCid)),
                                            dec_(Pad::None, true, "tamsecRsaPrivEnc") {}
    int setKey(const uint8_t* enc, uint32_t length) override {
        if (dec_.setKey(enc, length) != 1) {
            return 0;
        }
        // setKey has succeeded, so the encoding is not null and has its first two bytes, which
        // hold the key length in bits.
        bits_ = (static_cast<uint32_t>(enc[0]) << 8) | enc[1];
        return 1;
    }
    // The length is not stored. addPss takes the salt up to its last non-zero byte, and an
    // all-zero buffer means that no salt was given. Input beyond the buffer is cut off.
    void setSalt(const uint8_t* salt, uint32_t length) override {
        std::memset(salt_, 0, sizeof(salt_));
        std::memcpy(salt_, salt, length < sizeof(salt_) ? length : sizeof(salt_));
    }
    uint32_t sign(const uint8_t* data, uint32_t length, SecretBytes* sig) override {
        if (bits_ > kMaxModulusBits) {
            TAMSEC_PK_LOG(SEC_LOG_ERROR, "tamsecRsaGen_sigGen : Invalid KeyLength");
            return kErrKeyLength;
        }
        const uint32_t k = modBytes(bits_);
        if (length > k) {
            TAMSEC_PK_LOG(SEC_LOG_FATAL, "tamsecRsaGen_sigGen : Large Data size/ Invalid Key length");
            return kErrLargeData;
        }
        SecretBytes em(k);
        uint32_t rc = 0;
        if (pss_) {
            rc = addPss(em.b.data(), k, data, length);
        } else if (hashId_ == 7) {
            rc = padEncode(Pad::Type1, em.b.data(), k, data, length, nullptr);
        } else {
            const uint8_t* prefix = nullptr;
            // Hashes without a prefix get pLen 0 and end in the error below.
            const uint32_t pLen = hashId_ >= 1 && hashId_ <= 5 ? tamsec_getHeaderBytes(hashId_, &prefix) : 0;
            if (pLen == 0) {
                TAMSEC_PK_LOG(SEC_LOG_ERROR, "tamsecRsaGen_sigGen : Hash Id not set properly");
                return 1;
            }
            // The last byte of each prefix is the digest size, so this catches a digest that does
            // not belong to the chosen hash. It also bounds the copy: the longest case is 19 + 64
            // = 83 bytes, within t.
            if (k < pLen + length || prefix[pLen - 1] != length) {
                return 1;
            }
            uint8_t t[128];
            std::memcpy(t, prefix, pLen);
            std::memcpy(t + pLen, data, length);
            rc = padEncode(Pad::Type1, em.b.data(), k, t, pLen + length, nullptr);
            tamsec_cleanseData(t, sizeof(t));
        }
        if (rc != 0) {
            return rc;
        }
        return dec_.run(em.b.data(), k, sig);
    }

private:
    uint32_t addPss(uint8_t* em, uint32_t k, const uint8_t* mHash, uint32_t hLen) {
        if (hLen != CRYPT_MD_size(hashCid_)) {
            TAMSEC_PK_LOG(SEC_LOG_ERROR, "tamsecRsaGen_addPSSPadding : Invalid hash length");
            return kErrPssHash;
        }
        const uint32_t emBits = bits_ - 1;
        uint8_t* e = em;
        uint32_t emLen = k;
        // The encoded message has one bit less than the modulus. With 1025 bits, k is 129 and
        // emBits is 1024, so a zero byte goes in front and emLen is 128. With 2048 bits, emLen
        // stays 256.
        if (emBits % 8 == 0) {
            *e++ = 0;
            --emLen;
        }
        uint32_t sLen = 0;
        bool allZero = true;
        for (uint32_t i = 0; i < sizeof(salt_); ++i) {
            if (salt_[i] != 0) {
                sLen = i + 1;
                allZero = false;
            }
        }
        // Without a given salt the longest possible one is used: for emLen 256 and a 32-byte hash
        // that is 222 bytes. The check before the subtraction keeps it from wrapping.
        if (allZero) {
            if (emLen < hLen + 2) {
                TAMSEC_PK_LOG(SEC_LOG_ERROR, "tamsecRsaGen_addPSSPadding : salt length calculation failed as Hash "
                                             "length is more than orequal to key size");
                return kErrPssHash;
            }
            sLen = emLen - hLen - 2;
        }
        if (emLen < hLen + sLen + 2) {
            TAMSEC_PK_LOG(SEC_LOG_ERROR, "tamsecRsaGen_addPSSPadding : Invalid salt length");
            return kErrPssSalt;
        }
        // An all-zero draw is repeated, since an all-zero buffer stands for no salt.
        if (allZero && sLen > 0) {
            bool zero = true;
            while (zero) {
                if (randomBytes(salt_, sLen) != 0) {
                    TAMSEC_PK_LOG(SEC_LOG_ERROR, "tamsecRsaGen_addPSSPadding : DRBG Random number generation failed");
                    return 1;
                }
                zero = false;
                for (uint32_t i = 0; i < sLen; ++i) {
                    zero = zero && salt_[i] == 0;
                }
            }
        }
        const uint32_t dbLen = emLen - hLen - 1;
        uint8_t* h = e + dbLen;
        if (!pssHash(hashCid_, mHash, hLen, salt_, sLen, h)) {
            return 1;
        }
        // The zeroed area receives the bare mask, and the 01 and the salt are then XORed onto it,
        // which gives the masked data block without a second buffer. The hash right behind it is
        // not touched.
        std::memset(e, 0, dbLen);
        if (mgf1Xor(hashCid_, e, dbLen, h, hLen) != 0) {
            return 1;
        }
        // This is the byte just before the salt: for emLen 256, a 32-byte hash and a 32-byte salt
        // it is index 190, and the salt takes 191 to 222.
        e[emLen - sLen - hLen - 2] ^= 1;
        for (uint32_t i = 0; i < sLen; ++i) {
            e[dbLen - sLen + i] ^= salt_[i];
        }
        // Clears the bits above emBits so that the number stays below the modulus. For 2048-bit
        // keys emBits % 8 is 7 and the mask is 7F.
        if (emBits % 8 != 0) {
            e[0] &= static_cast<uint8_t>(0xFF >> (8 - emBits % 8));
        }
        e[emLen - 1] = 0xBC;
        return 0;
    }

    bool pss_;
    uint32_t hashCid_, hashId_;
    PrvSide dec_;
    uint32_t bits_ = 0;
    uint8_t salt_[516] = {};

public:
    ~RsaSigner() override { tamsec_cleanseData(salt_, sizeof(salt_)); }
};

// Recovers the block with the raw public operation and then checks its padding and digest here.
// verify returns 1 for a valid signature and 0 for everything else, errors included.
class RsaVerifier : public Verifier {
public:
    RsaVerifier(bool pss, uint32_t hashCid) : pss_(pss), hashCid_(hashCid), hashId_(hashIdOf(hashCid)),
                                              enc_(Pad::None, false, "tamsecRsaPubDec") {}
    int setKey(const uint8_t* enc, uint32_t length) override {
        if (enc_.setKey(enc, length) != 1 || !decodePub(&key_, enc, length)) {
            return 0;
        }
        set_ = true;
        return 1;
    }
    // A value of 0 or more demands exactly that salt length; a negative one, such as the default
    // -1, accepts the length found in the signature.
    void setSaltLen(int32_t saltLength) override { saltLen_ = saltLength; }
    int verify(const uint8_t* sig, uint32_t sigLength, const uint8_t* digest, uint32_t length) override {
        if (!set_) {
            TAMSEC_PK_LOG(SEC_LOG_ERROR, "tamsecRsaVri_sigVri : Key is not set");
            return 0;
        }
        const uint32_t k = modBytes(key_.bits);
        if (sigLength != k) {
            TAMSEC_PK_LOG(SEC_LOG_ERROR, "tamsecRsaVri_sigVri : Signature size is not equals to key size");
            return 0;
        }
        // A representative not below n is no signature (the raw operation refuses it).
        SecretBytes em;
        if (enc_.run(sig, sigLength, &em) != 0) {
            return 0;
        }
        if (pss_) {
            return verifyPss(digest, length, em.b.data(), k);
        }
        uint32_t start = 0, tLen = 0;
        if (!padDecode(Pad::Type1, em.b.data(), k, &start, &tLen)) {
            return 0;
        }
        const uint8_t* t = em.b.data() + start;
        if (hashId_ == 7) {
            return tLen == length && std::memcmp(t, digest, length) == 0 ? 1 : 0;
        }
        const uint8_t* d = nullptr;
        uint32_t dLen = 0;
        // The 3 turns on both length exceptions of the parser, the one for hash id 3 and the one
        // for hash id 4. The parser also insists on the object identifier of this verifier's hash.
        if (SEC_decodeDigestInfo(t, tLen, &d, &dLen, hashId_, 3) != 0) {
            return 0;
        }
        return dLen == length && std::memcmp(d, digest, length) == 0 ? 1 : 0;
    }

private:
    int verifyPss(const uint8_t* mHash, uint32_t hLen, const uint8_t* block, uint32_t k) {
        const char* pre = "tamsecRsaVri_verifyPSSPadding : ";
        if (hLen != CRYPT_MD_size(hashCid_)) {
            TAMSEC_PK_LOG(SEC_LOG_ERROR, "%sInvalid hash length", pre);
            return 0;
        }
        const uint32_t emBits = static_cast<uint32_t>(key_.bits) - 1, topBits = emBits % 8;
        // Bits above emBits must be zero. With 2048-bit keys topBits is 7, so the highest bit of
        // the first byte is tested; with topBits 0 the whole first byte must be zero and is
        // skipped below.
        if ((topBits == 0 && block[0] != 0) || (topBits != 0 && (block[0] >> topBits) != 0)) {
            TAMSEC_PK_LOG(SEC_LOG_ERROR, "%sInvalid PSS padding", pre);
            return 0;
        }
        const uint8_t* em = topBits == 0 ? block + 1 : block;
        const uint32_t emLen = topBits == 0 ? k - 1 : k;
        const int32_t s = saltLen_ == -1 ? -2 : saltLen_;
        // Signed 64-bit arithmetic is needed because s can be negative. For an open salt length s
        // is -2, which cancels the added 2 and leaves only the hash size as the minimum.
        if (static_cast<int64_t>(emLen) < static_cast<int64_t>(hLen) + s + 2) {
            TAMSEC_PK_LOG(SEC_LOG_ERROR, "%sInvalid salt length ", pre);
            return 0;
        }
        if (em[emLen - 1] != 0xBC) {
            TAMSEC_PK_LOG(SEC_LOG_ERROR, "%sInvalid PSS padding", pre);
            return 0;
        }
        if (emLen <= hLen + 1) {
            TAMSEC_PK_LOG(SEC_LOG_ERROR,
                          "%sMaskedDB length calculation failed as Hash length is morethan or equal to key size", pre);
            return 0;
        }
        const uint32_t dbLen = emLen - hLen - 1;
        const uint8_t* h = em + dbLen;
        SecretBytes db(dbLen);
        std::memcpy(db.b.data(), em, dbLen);
        if (mgf1Xor(hashCid_, db.b.data(), dbLen, h, hLen) != 0) {
            return 0;
        }
        // The signer cleared these bits after masking, so unmasking leaves mask bits there; they
        // must go before the search for the 01.
        if (topBits != 0) {
            db.b[0] &= static_cast<uint8_t>(0xFF >> (8 - topBits));
        }
        uint32_t i = 0;
        while (i < dbLen && db.b[i] == 0) {
            ++i;
        }
        if (i == dbLen || db.b[i] != 1) {
            TAMSEC_PK_LOG(SEC_LOG_ERROR, "%sInvalid PSS padding", pre);
            return 0;
        }
        // What follows the 01 is the salt, so its length comes from the block itself: with dbLen
        // 223 and the 01 at index 190 it is 32.
        const uint32_t sLen = dbLen - i - 1;
        if (saltLen_ >= 0 && sLen != static_cast<uint32_t>(saltLen_)) {
            TAMSEC_PK_LOG(SEC_LOG_ERROR, "%sInvalid salt length", pre);
            return 0;
        }
        uint8_t h2[64];
        // The hash is computed again from the caller's digest and the recovered salt; the
        // signature is valid if it equals the hash stored in the block.
        if (!pssHash(hashCid_, mHash, hLen, db.b.data() + i + 1, sLen, h2)) {
            return 0;
        }
        if (std::memcmp(h, h2, hLen) != 0) {
            TAMSEC_PK_LOG(SEC_LOG_ERROR, "%sPSS padding verification failed", pre);
            return 0;
        }
        return 1;
    }

    bool pss_;
    uint32_t hashCid_, hashId_;
    PubSide enc_;
    PubKey key_;
    bool set_ = false;
    int32_t saltLen_ = -1;
};

}  // namespace

Signer* newSigner(bool pss, uint32_t hashCid) {
    return new (std::nothrow) RsaSigner(pss, hashCid);
}
Verifier* newVerifier(bool pss, uint32_t hashCid) {
    return new (std::nothrow) RsaVerifier(pss, hashCid);
}

}  // namespace tamsec_rsa

// ---- Exported PKCS#1 helpers and the DigestInfo parser ------------------------------------------------------

namespace {

// Two parts of these headers are used by position: the object identifier table below points at
// offset 6, and sign compares the last byte with the digest length. A new entry has to keep both.
const uint8_t kPrefixSha1[] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2b, 0x0e, 0x03, 0x02, 0x1a, 0x05, 0x00, 0x04,
                               0x14};
const uint8_t kPrefixSha256[] = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02,
                                 0x01, 0x05, 0x00, 0x04, 0x20};
const uint8_t kPrefixSha384[] = {0x30, 0x41, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02,
                                 0x02, 0x05, 0x00, 0x04, 0x30};
const uint8_t kPrefixSha512[] = {0x30, 0x51, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02,
                                 0x03, 0x05, 0x00, 0x04, 0x40};
const uint8_t kPrefixMd5[] = {0x30, 0x20, 0x30, 0x0c, 0x06, 0x08, 0x2a, 0x86, 0x48,
                              0x86, 0xf7, 0x0d, 0x02, 0x05, 0x05, 0x00, 0x04, 0x10};

// A view into the static arrays above, which owns nothing. tamsec_getHeaderBytes uses it for whole
// prefixes too. Entry 0 of both tables is empty, so a hash id indexes them directly.
struct HashOid {
    const uint8_t* content;
    uint32_t length;
};
// The hash object identifiers (DER content) of hash ids 1 to 5.
const HashOid g_astHashOIDTable[] = {{nullptr, 0},         {kPrefixSha1 + 6, 5}, {kPrefixSha256 + 6, 9},
                                     {kPrefixSha384 + 6, 9}, {kPrefixSha512 + 6, 9}, {kPrefixMd5 + 6, 8}};

}  // namespace

uint32_t rsa_padPKCSType1(uint8_t* block, uint32_t k, const uint8_t* data, uint32_t length) {
    if (block == nullptr || (data == nullptr && length != 0)) {
        return kErrInvalidArg;
    }
    return padEncode(Pad::Type1, block, k, data, length, nullptr);
}

// length is written but not read, so out must have room for the longest message, k - 11 bytes. Bad
// arguments and bad padding give the same result, and out is untouched then.
uint32_t rsa_unPadPKCSType2(const uint8_t* block, uint32_t k, uint8_t* out, uint32_t* length) {
    uint32_t start = 0, len = 0;
    if (block == nullptr || out == nullptr || length == nullptr || !padDecode(Pad::Type2, block, k, &start, &len)) {
        return 1;
    }
    std::memcpy(out, block + start, len);
    *length = len;
    return 0;
}

// Returns the length of the prefix, or 0 for an id outside 1 to 5. The pointer refers to static
// data and must not be freed.
uint32_t tamsec_getHeaderBytes(uint32_t hashId, const uint8_t** prefix) {
    static const HashOid prefixes[] = {{nullptr, 0},
                                       {kPrefixSha1, sizeof(kPrefixSha1)},
                                       {kPrefixSha256, sizeof(kPrefixSha256)},
                                       {kPrefixSha384, sizeof(kPrefixSha384)},
                                       {kPrefixSha512, sizeof(kPrefixSha512)},
                                       {kPrefixMd5, sizeof(kPrefixMd5)}};
    if (hashId < 1 || hashId > 5 || prefix == nullptr) {
        TAMSEC_PK_LOG(SEC_LOG_ERROR, "tamsecRsaGen_sigGen : Hash Id not set properly");
        return 0;
    }
    *prefix = prefixes[hashId].content;
    return prefixes[hashId].length;
}

int SEC_decodeSeq(const uint8_t* data, uint32_t length, const uint8_t** content, uint32_t* contentLength) {
    if (data == nullptr || content == nullptr || contentLength == nullptr || length <= 2) {
        TAMSEC_PK_LOG(SEC_LOG_ERROR, "SEC_decodeSeq : Input buffer is too small");
        return -1;
    }
    // Handles the one-byte length form alone, so content is limited to 127 bytes. The sequence may
    // be shorter than the buffer; the caller has to compare the two lengths if extra bytes matter.
    if (data[0] != 0x30 || data[1] > 0x7F || static_cast<uint32_t>(data[1]) + 2 > length) {
        return -1;
    }
    *content = data + 2;
    *contentLength = data[1];
    return 0;
}

int SEC_decodeDigestInfo(const uint8_t* data, uint32_t length, const uint8_t** digest, uint32_t* digestLength,
                         uint32_t hashId, uint32_t flags) {
    const char* pre = "SEC_decodeDigestInfo : ";
    const uint8_t* body = nullptr;
    uint32_t a = 0;
    if (digest == nullptr || digestLength == nullptr || SEC_decodeSeq(data, length, &body, &a) != 0) {
        TAMSEC_PK_LOG(SEC_LOG_ERROR, "%sDecoding of sequence failed", pre);
        return -1;
    }
    // The outer length must match the buffer, with one exception: a stated 49 is accepted for hash
    // id 3 or 4 if the matching flag is set. The real content length, 65 or 81, then replaces it,
    // and the buffer must be exactly 67 or 83 bytes.
    if (length != a + 2) {
        TAMSEC_PK_LOG(SEC_LOG_DBG, "%sReceived the sequence length of %u", pre, a);
        if (a != 0x31) {
            TAMSEC_PK_LOG(SEC_LOG_ERROR, "%sSequence length is invalid", pre);
            return -1;
        }
        if (hashId == 3 && (flags & 1U) != 0) {
            a = 65;
            TAMSEC_PK_LOG(SEC_LOG_DBG, "%sVerifying with sha384", pre);
        } else if (hashId == 4 && (flags & 2U) != 0) {
            a = 81;
            TAMSEC_PK_LOG(SEC_LOG_DBG, "%sVerifying with sha512", pre);
        } else {
            TAMSEC_PK_LOG(SEC_LOG_ERROR, "%sInvalid sequence length", pre);
            return -1;
        }
        if (length != a + 2) {
            TAMSEC_PK_LOG(SEC_LOG_ERROR, "%sInvalid buffer length %u after backward compatibility updation", pre,
                          length);
            return -1;
        }
    }
    // Inner SEQUENCE { OID, [NULL] }.
    if (a < 2 || body[0] != 0x30 || body[1] > a - 2) {
        TAMSEC_PK_LOG(SEC_LOG_ERROR, "%sDecoding of inner sequence failed", pre);
        return -1;
    }
    // b is the length of the inner sequence and was checked to fit in a - 2, so inner + b stays
    // inside the buffer. More than 2 bytes are needed to read a tag and a length below.
    const uint32_t b = body[1];
    const uint8_t* inner = body + 2;
    if (b <= 2) {
        TAMSEC_PK_LOG(SEC_LOG_ERROR, "SEC_decodeOidTag : Input buffer is too small");
        TAMSEC_PK_LOG(SEC_LOG_ERROR, "%sDecoding of oid failed", pre);
        return -1;
    }
    if (inner[0] != 0x06 || hashId < 1 || hashId > 5) {
        if (hashId < 1 || hashId > 5) {
            TAMSEC_PK_LOG(SEC_LOG_ERROR, "SEC_decodeOidTag : Hash Id param not set properly");
        }
        TAMSEC_PK_LOG(SEC_LOG_ERROR, "%sDecoding of oid failed", pre);
        return -1;
    }
    const uint32_t oidLen = inner[1];
    if (oidLen + 2 > b) {
        TAMSEC_PK_LOG(SEC_LOG_ERROR, "SEC_decodeOidTag : Encoded content length value is %u", oidLen);
        TAMSEC_PK_LOG(SEC_LOG_ERROR, "%sDecoding of oid failed", pre);
        return -1;
    }
    const HashOid& want = g_astHashOIDTable[hashId];
    // The identifier must be the one for the expected hash, so a digest made with another
    // algorithm is refused even when its length would fit.
    if (oidLen != want.length || std::memcmp(inner + 2, want.content, oidLen) != 0) {
        TAMSEC_PK_LOG(SEC_LOG_ERROR, "SEC_decodeOidTag : Hash oid is invalid");
        TAMSEC_PK_LOG(SEC_LOG_ERROR, "%sDecoding of oid failed", pre);
        return -1;
    }
    // The algorithm parameters may be missing altogether or be one NULL element; anything shorter,
    // longer or different fails.
    const uint32_t rest = b - 2 - oidLen;
    if (rest != 0) {
        if (rest < 2) {
            TAMSEC_PK_LOG(SEC_LOG_ERROR, "SEC_decodeNULL : Input buffer is too small");
            TAMSEC_PK_LOG(SEC_LOG_ERROR, "%sDecoding of null failed", pre);
            return -1;
        }
        const uint8_t* nul = inner + 2 + oidLen;
        if (nul[0] != 0x05 || nul[1] != 0x00) {
            TAMSEC_PK_LOG(SEC_LOG_ERROR, "%sDecoding of null failed", pre);
            return -1;
        }
        if (rest != 2) {
            TAMSEC_PK_LOG(SEC_LOG_ERROR, "%sExtra Data after NULL parameter", pre);
            return -1;
        }
    }
    const uint8_t* oct = inner + b;
    const uint32_t left = a - 2 - b;
    if (left <= 2) {
        TAMSEC_PK_LOG(SEC_LOG_ERROR, "SEC_decodeOctet : Input buffer is too small");
        return -1;
    }
    const uint32_t c = oct[1];
    // The digest must end exactly where the outer sequence ends, so nothing can hide behind it.
    // For a 32-byte digest: b = 13, c = 32, and 13 + 2 + 2 + 32 = 49 = a. The result points into
    // data, so data must outlive it.
    if (oct[0] != 0x04 || a != b + 2 + 2 + c) {
        return -1;
    }
    *digest = oct + 2;
    *digestLength = c;
    return 0;
}
