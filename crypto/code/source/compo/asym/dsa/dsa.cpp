// DSA: the key codec shared with Diffie-Hellman, key-pair generation from given parameters, signing and
// verification, and the DER (r, s) signature codec.
#include <cstring>
#include <memory>
#include <new>

#include "compo/asym/bn/bn_internal.h"
#include "compo/asym/dsa/dsa_internal.h"
#include "sec_error.h"
#include "sec_rand.h"
#include "tamsec_osal.h"

using namespace tamsec_rsa;

namespace tamsec_dsa {

namespace {

// Key values travel as length-prefixed numbers: codecEncode writes them from a key record, the
// objects' setKey reads them back with decodeValue, and DsaKeyGen stores a new pair in the same
// layout. Signer and verifier each hold one decoded key and refuse to work until setKey has
// succeeded. Both turn the digest into a number through messageNumber, so they must agree on its
// Leftmost form. Secret temporaries live in holders that wipe themselves, which covers early
// returns too.
struct Wiped {
    Num v = {};
    ~Wiped() { tamsec_cleanseData(v, sizeof(v)); }
};

using tamsec_rsa::putNum;
using tamsec_rsa::putU16;

// The same length limit that Reader::big enforces, so a number written here is not refused for its
// length when read back.
bool putBig(std::vector<uint8_t>* out, const SEC_BIGINT_S& n) {
    return tamsec_rsa::putBigInt(out, n, SEC_BIGINT_MAX_LEN);
}

// One part: the key value, then the three parameter numbers in record order.
bool putPart(std::vector<uint8_t>* out, const SEC_BIGINT_S& value, const SEC_BIGINT_S* para) {
    // Stops at the first number that fails, which can leave a partial encoding in out; codecEncode
    // then drops both buffers.
    return putBig(out, value) && putBig(out, para[0]) && putBig(out, para[1]) && putBig(out, para[2]);
}

// A bounded reader of length-prefixed numbers.
struct Reader {
    const uint8_t* p;
    uint32_t left;
    bool big(SEC_BIGINT_S* n) {
        // The two prefix bytes must be present before they are read.
        if (left < 2) {
            return false;
        }
        const uint32_t len = (static_cast<uint32_t>(p[0]) << 8) | p[1];
        // The prefix is big-endian: 01 00 announces 256 bytes. It is at most 65535, so len + 2
        // cannot wrap, and the copy below stays inside both aVal and the input.
        if (len > SEC_BIGINT_MAX_LEN || len + 2 > left) {
            return false;
        }
        n->uiLength = len;
        std::memcpy(n->aVal, p + 2, len);
        p += 2 + len;
        left -= 2 + len;
        return true;
    }
    bool num(uint32_t* words) {
        SEC_BIGINT_S n{};
        if (!big(&n)) {
            return false;
        }
        tamsec_BN_Decode(words, kDigits, n.aVal, n.uiLength);
        // The number may be the private value, so the byte copy is wiped once the words are made.
        tamsec_cleanseData(&n, sizeof(n));
        return true;
    }
};

}  // namespace

Para::~Para() {
    // Works on the whole object because Para holds nothing but plain number arrays; a member that
    // owns memory could not be wiped this way.
    tamsec_cleanseData(this, sizeof(*this));
}

bool decodeValue(const uint8_t* enc, uint32_t length, uint32_t* value, Para* para) {
    Reader r{enc, length};
    // The null test comes first, before the reader touches enc. On false, some outputs may already
    // be written, so callers go by the result and not by the numbers.
    return enc != nullptr && r.num(value) && r.num(para->a) && r.num(para->b) && r.num(para->c);
}

void encodeValue(const uint32_t* value, const Para& para, std::vector<uint8_t>* out) {
    putNum(out, value);
    putNum(out, para.a);
    putNum(out, para.b);
    putNum(out, para.c);
}

// ---- Key codec ----------------------------------------------------------------------------------------------

uint32_t codecEncode(tamsecAsymKey* holder, const SEC_PKEY_S* key) {
    const auto* rec = key != nullptr ? static_cast<const SEC_DSA_KEY_S*>(key->pKey) : nullptr;
    if (holder == nullptr || rec == nullptr || rec->pPara == nullptr) {
        return kErrInvalidKey;
    }
    // Treats the parameter record as an array of three SEC_BIGINT_S. This is what lets DSA and
    // Diffie-Hellman share the codec: the numbers are copied in record order without knowing their
    // roles.
    const auto* para = static_cast<const SEC_BIGINT_S*>(rec->pPara);
    const uint32_t type = rec->ulKeyType;
    std::vector<uint8_t> pub;
    SecretBytes prv;
    prv.b.reserve(4198);  // no reallocation: no unwiped copies of the private part
    // A part whose type bit is not set stays empty and is still handed to fillHolder.
    if (((type & SEC_PKEY_PUBLIC) != 0 && !putPart(&pub, rec->y, para)) ||
        ((type & SEC_PKEY_PRIVATE) != 0 && !putPart(&prv.b, rec->x, para))) {
        return kErrInvalidKey;
    }
    return tamsec_rsa::fillHolder(holder, type, pub, prv.b, "tamsecAsymDsaCodec_keyEncode");
}

uint32_t codecDecode(SEC_PKEY_S* key, const tamsecAsymKey* holder) {
    if (key == nullptr || holder == nullptr || holder->pBuf == nullptr) {
        TAMSEC_PK_LOG(SEC_LOG_ERROR, "tamsecAsymDsaCodec_keyDecode : Invalid Arguments");
        return kErrInvalidKey;
    }
    uint32_t pubLen = 0, prvLen = 0, e1 = 0, e2 = 0;
    const uint8_t* pub = tamsecAsymKey_getPubKeyIdx(holder, &pubLen, &e1);
    const uint8_t* prv = tamsecAsymKey_getPrvKeyIdx(holder, &prvLen, &e2);
    // Only a full pair is decoded, and this is settled before anything is allocated.
    if (e1 != 0 || e2 != 0 || holder->ulType != SEC_PKEY_PAIR) {
        return kErrInvalidKey;
    }
    void* recMem = nullptr;
    void* paraMem = nullptr;
    if (tamsec_initialized_malloc(&recMem, sizeof(SEC_DSA_KEY_S)) != 0 ||
        tamsec_initialized_malloc(&paraMem, sizeof(DSA_PARA_S)) != 0) {
        // If the second allocation failed, the record from the first must be released; paraMem is
        // the last one tried and has nothing to free.
        tamsec_free(recMem);
        TAMSEC_PK_LOG(SEC_LOG_ERROR, "tamsecAsymDsaCodec_keyDecode : Memory Allocation failed");
        return kErrMemory;
    }
    auto* rec = static_cast<SEC_DSA_KEY_S*>(recMem);
    auto* para = static_cast<SEC_BIGINT_S*>(paraMem);
    Reader a{pub, pubLen}, b{prv, prvLen};
    // Each part carries its own copy of the parameters, so they are read twice into the same place
    // and those of the private part remain. Both parts must parse completely.
    if (!a.big(&rec->y) || !a.big(&para[0]) || !a.big(&para[1]) || !a.big(&para[2]) || !b.big(&rec->x) ||
        !b.big(&para[0]) || !b.big(&para[1]) || !b.big(&para[2])) {
        // The record may already hold x, so it is wiped before it is freed; the parameters are not
        // secret.
        tamsec_cleanseData(rec, sizeof(*rec));
        tamsec_free(rec);
        tamsec_free(para);
        return kErrInvalidKey;
    }
    rec->ulKeyType = SEC_PKEY_PAIR;
    rec->pPara = para;
    // The key receives the record, and through it the parameters, only after everything has
    // parsed. On failure key->pKey is unchanged.
    key->pKey = rec;
    return 0;
}

// ---- Random numbers ------------------------------------------------------------------------------------------

bool randBelow(uint32_t* out, const uint32_t* q) {
    // Uniform in [1, q - 1] through the library's generator.
    SEC_BIGINT_S low{}, high{}, r{};
    low.uiLength = 1;
    low.aVal[0] = 1;
    // Whole 32-bit words are encoded, so the upper bound may begin with zero bytes. A zero q gives
    // qBytes 0 and is refused below.
    const uint32_t qBytes = 4 * tamsec_BN_Digits(q, kDigits);
    high.uiLength = qBytes;
    tamsec_BN_Encode(high.aVal, qBytes, q, kDigits);
    // Requiring 1 < q keeps the range from being empty, so the generator is not asked for an
    // impossible draw. out is written only on success.
    const bool ok = qBytes != 0 && SEC_cmpBigInt(&low, &high) < 0 && CRYPT_randRange(&low, &high, &r) == 0;
    if (ok) {
        tamsec_BN_Decode(out, kDigits, r.aVal, r.uiLength);
    }
    tamsec_cleanseData(&r, sizeof(r));
    return ok;
}

// ---- DSA key generation --------------------------------------------------------------------------------------

namespace {

class DsaKeyGen : public StoredPairGen {
public:
    explicit DsaKeyGen(const DSA_PARA_S& para) {
        tamsec_BN_Decode(para_.a, kDigits, para.p.aVal, para.p.uiLength);
        tamsec_BN_Decode(para_.b, kDigits, para.q.aVal, para.q.uiLength);
        tamsec_BN_Decode(para_.c, kDigits, para.g.aVal, para.g.uiLength);
    }
    uint32_t newKeyPair() override {
        const uint32_t* p = para_.a;
        const uint32_t* q = para_.b;
        const uint32_t* g = para_.c;
        Wiped x, y;
        // x is the private value; the parameters' q bounds it.
        if (!randBelow(x.v, q)) {
            TAMSEC_PK_LOG(SEC_LOG_ERROR, "tamsecDsaKeyGen_newKeyPair : Internal operation failed");
            return 1;
        }
        if (tamsec_BN_Zero(p, kDigits) ||
            tamsec_BN_ModExp_Const_Time(y.v, g, x.v, kDigits, p, kDigits, TAMSEC_BN_FLAG_CONSTTIME) != 1) {
            TAMSEC_PK_LOG(SEC_LOG_ERROR, "tamsecDsaKeyGen_newKeyPair : Key Encode failed");
            return 1;
        }
        // Reached only when both numbers exist, so a failed run leaves the previously stored pair
        // as it was.
        store(y.v, x.v, para_);
        return 0;
    }
private:
    Para para_;
};

// How a digest D of L bytes becomes the number m below q.
enum class Digest {
    Leftmost,  // the leftmost min(8 L, bits of q) bits (FIPS 186-4, 4.6): what every signer and verifier uses
    CutBytes,  // the first min(L, bytes of q) bytes: earlier mode 2, different only when q is not whole bytes
    LowWords,  // all of D kept to the words of q: earlier mode 0
};

void messageNumber(uint32_t* m, const uint8_t* d, uint32_t length, const uint32_t* q, Digest form) {
    const uint32_t qDigits = tamsec_BN_Digits(q, kDigits);
    const uint32_t qBits = tamsec_BN_Bits(q, kDigits);
    const uint32_t qBytes = (qBits + 7) / 8;
    // Bytes past the length of q are dropped here, except for LowWords, which needs the entire
    // digest.
    const uint32_t use = form != Digest::LowWords && length > qBytes ? qBytes : length;
    Num full = {}, low = {};
    tamsec_BN_Decode(full, kDigits, d, use);
    // Removes the excess bits of the last byte. For a 12-bit q and digest AB CD EF, two bytes are
    // kept, 0xABCD, and shifted right by 8 - 4 = 4 to 0xABC. CutBytes would keep 0xABCD.
    if (form == Digest::Leftmost && 8 * length > qBits && qBits % 8 != 0) {
        tamsec_BN_RShift(full, full, 8 - qBits % 8, kDigits);
    }
    // LowWords keeps the low end of the number instead: a 160-bit q has 5 words, so a 32-byte
    // digest contributes its last 20 bytes.
    tamsec_BN_Assign(low, full, form == Digest::LowWords ? qDigits : kDigits);
    if (tamsec_BN_Mod(m, low, kDigits, q, kDigits) != 1) {
        tamsec_BN_AssignZero(m, kDigits);
    }
    tamsec_cleanseData(full, sizeof(full));
    tamsec_cleanseData(low, sizeof(low));
}

class DsaSigner : public Signer {
public:
    int setKey(const uint8_t* enc, uint32_t length) override {
        set_ = decodeValue(enc, length, x_.v, &para_);
        return set_ ? 1 : 0;
    }
    // DSA has no salt; the method exists for the shared Signer interface.
    void setSalt(const uint8_t*, uint32_t) override {}
    uint32_t sign(const uint8_t* digest, uint32_t length, SecretBytes* sig) override {
        // Checked before the key, so an overlong digest reports kErrLargeData even when no key is
        // set.
        if (length >= 517) {
            return kErrLargeData;
        }
        if (!set_) {
            return kErrInvalidKey;
        }
        const uint32_t* p = para_.a;
        const uint32_t* q = para_.b;
        const uint32_t* g = para_.c;
        if (tamsec_BN_Digits(q, kDigits) > 128 || tamsec_BN_Zero(q, kDigits) || tamsec_BN_Zero(p, kDigits)) {
            return 1;
        }
        const uint32_t qBits = tamsec_BN_Bits(q, kDigits);
        Wiped m, k, kk, r, s, t, b;
        messageNumber(m.v, digest, length, q, Digest::Leftmost);
        // A zero r or s calls for a new k. The bound makes the loop end even with parameters that
        // yield zero each time.
        for (uint32_t round = 0; round < 0x100000; ++round) {
            if (!randBelow(k.v, q)) {
                return 1;
            }
            // A fixed-length exponent: k + q, or k + 2q when k + q has no more bits than q.
            tamsec_BN_Add(kk.v, k.v, q, kDigits);
            // Adding multiples of q leaves g^k unchanged when g has order q, while the exponent
            // always gets one bit more than q. With q = 11 (4 bits), k = 7 gives 18, already 5
            // bits; k = 3 gives 14, still 4 bits, so it becomes 25.
            if (tamsec_BN_Bits(kk.v, kDigits) <= qBits) {
                tamsec_BN_Add(kk.v, kk.v, q, kDigits);
            }
            if (tamsec_BN_ModExp_Const_Time(t.v, g, kk.v, kDigits, p, kDigits, TAMSEC_BN_FLAG_CONSTTIME) != 1 ||
                tamsec_BN_Mod_Const_Time(r.v, t.v, kDigits, q, kDigits, TAMSEC_BN_FLAG_CONSTTIME) != 1) {
                return 1;
            }
            // With r = 0 the private value would drop out of s.
            if (tamsec_BN_Zero(r.v, kDigits)) {
                continue;
            }
            // The plain k goes in here, not the lengthened kk, along with a fresh random b for
            // each attempt.
            if (!randBelow(b.v, q) || !tamsec_bn::signatureValue(s.v, k.v, x_.v, r.v, m.v, q, b.v)) {
                return 1;
            }
            // s must be invertible mod q, and the verifier refuses zero.
            if (!tamsec_BN_Zero(s.v, kDigits)) {
                return encodeSignature(r.v, s.v, sig);
            }
        }
        return 1;
    }

private:
    bool set_ = false;
    Wiped x_;
    Para para_;
};

class DsaVerifier : public Verifier {
public:
    int setKey(const uint8_t* enc, uint32_t length) override {
        set_ = decodeValue(enc, length, y_, &para_);
        return set_ ? 1 : 0;
    }
    void setSaltLen(int32_t) override {}
    int verify(const uint8_t* sig, uint32_t sigLength, const uint8_t* digest, uint32_t length) override {
        if (!set_) {
            return 0;
        }
        const uint32_t* q = para_.b;
        Num r = {}, s = {};
        if (tamsec_BN_Zero(q, kDigits) || !decodeSignature(sig, sigLength, r, s)) {
            return 0;
        }
        // Both must lie in [1, q - 1]. s and s + q are equal mod q, so the upper bound admits just
        // one of them.
        if (tamsec_BN_Zero(r, kDigits) || tamsec_BN_Zero(s, kDigits) || tamsec_BN_Cmp(r, q, kDigits) >= 0 ||
            tamsec_BN_Cmp(s, q, kDigits) >= 0) {
            return 0;
        }
        Num m = {};
        messageNumber(m, digest, length, q, Digest::Leftmost);
        if (core(m, r, s)) {
            return 1;
        }
        // A longer digest: signatures of the earlier forms are accepted too.
        const uint32_t qBits = tamsec_BN_Bits(q, kDigits);
        // A digest no longer than q is used whole by all three forms, so another try would repeat
        // the same m.
        if (8 * length <= qBits) {
            return 0;
        }
        // When q is whole bytes, CutBytes gives the same number as Leftmost.
        if (qBits % 8 != 0) {
            messageNumber(m, digest, length, q, Digest::CutBytes);
            if (core(m, r, s)) {
                return 1;
            }
        }
        messageNumber(m, digest, length, q, Digest::LowWords);
        return core(m, r, s) ? 1 : 0;
    }

private:
    bool core(const uint32_t* m, const uint32_t* r, const uint32_t* s) {
        const uint32_t* p = para_.a;
        const uint32_t* q = para_.b;
        const uint32_t* g = para_.c;
        Num w = {}, u1 = {}, u2 = {}, a = {}, b = {}, v = {};
        // Example with p = 23, q = 11, g = 4, y = 18, m = 7, r = 1, s = 2: w = 6, u1 = 9, u2 = 6,
        // a = 13, b = 8, v = 104 mod 23 = 12, then 12 mod 11 = 1, which equals r. Any failed step
        // counts as a mismatch. The inputs are public, so plain exponentiation is enough.
        return tamsec_BN_ModInv(w, s, q, kDigits) == 1 && tamsec_BN_ModMul(u1, m, w, q, kDigits) == 1 &&
               tamsec_BN_ModMul(u2, r, w, q, kDigits) == 1 && tamsec_BN_ModExp(a, g, u1, kDigits, p, kDigits) == 1 &&
               tamsec_BN_ModExp(b, y_, u2, kDigits, p, kDigits) == 1 && tamsec_BN_ModMul(v, a, b, p, kDigits) == 1 &&
               tamsec_BN_Mod(v, v, kDigits, q, kDigits) == 1 && tamsec_BN_Cmp(v, r, kDigits) == 0;
    }

    bool set_ = false;
    Num y_ = {};
    Para para_;
};

}  // namespace

tamsecKgsGen* newKeyGen(const DSA_PARA_S& para) {
    // Returns null when memory runs out; the caller owns the object. The parameters are decoded
    // into it, so para need not outlive the call.
    return new (std::nothrow) DsaKeyGen(para);
}

Signer* newSigner() {
    return new (std::nothrow) DsaSigner();
}

Verifier* newVerifier() {
    return new (std::nothrow) DsaVerifier();
}

}  // namespace tamsec_dsa

// The extern declaration in the header gives this const table external linkage.
const tamsecAsymKeyCodec g_dsaCodec = {tamsec_dsa::codecEncode, tamsec_dsa::codecDecode};
