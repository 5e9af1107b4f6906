// SM2 key exchange (GB/T 32918.3 style) between an initiator and a responder over prime curves, with the optional
// confirmation hashes. Each party keeps one context per exchange.
#include <cstring>
#include <new>

#include "compo/asym/ec/ec_internal.h"
#include "sec_algtable.h"
#include "sec_error.h"
#include "sec_kdf.h"
#include "sec_sm2.h"
#include "tamsec_osal.h"

using namespace tamsec_rsa;
using tamsec_ec::Curve;
using tamsec_ec::Point;

// Derives a shared key from a party's long-term key, a random value per exchange, and the peer's
// public key and R point, and can then prove to the peer that both sides got the same key. The
// context moves in one direction: initInt leaves it in state 1, and CRYPT_sm2KepGenKey accepts
// state 1 and moves it to 2. The confirmation calls need state 2, because genHash works from the
// shared point v, the peer's R and both Z values that the key step stored. CRYPT_sm2KepRemove ends
// the exchange, and the destructor wipes d and r.
struct tamsecSm2KeyXchg {
    Curve curve;
    Num d = {}, r = {};
    uint32_t kdfHash = 0, hash = 0;
    Point ownR, peerR, v;
    std::vector<uint8_t> z1, z2;
    uint32_t state = 0;
    ~tamsecSm2KeyXchg() {
        tamsec_cleanseData(d, sizeof(d));
        tamsec_cleanseData(r, sizeof(r));
    }
};

namespace {

#define LOG_ERR(...) TAMSEC_PK_LOG(SEC_LOG_ERROR, __VA_ARGS__)

// Upper limit for each Z, 262144000 bytes. Two of them plus five coordinates stay far below 2^32,
// so the casts of the buffer sizes to uint32_t in genHash lose nothing.
constexpr uint32_t kMaxZ = 0xFA00000;

// Bytes needed for one field element, rounded up from the bit length of p: 256 bits give 32, 257
// bits give 33.
uint32_t width(const Curve& c) {
    return (tamsec_BN_Bits(c.p, kDigits) + 7) / 8;
}

// Appends v in exactly w bytes, so a coordinate with leading zeros takes the same room as any
// other and both parties hash identical input. The write address is taken after the resize, which
// may move the buffer.
void put(std::vector<uint8_t>* out, const uint32_t* v, uint32_t w) {
    const size_t at = out->size();
    out->resize(at + w);
    tamsec_BN_Encode(out->data() + at, w, v, kDigits);
}

// x̄ = 2^w + (x mod 2^w), w = ceil(bits(n) / 2) - 1.
void xBar(uint32_t* out, const uint32_t* x, const Curve& c) {
    // For a 256-bit n this gives w = 257 / 2 - 1 = 127. The loop then copies words 0 to 2, the
    // mask keeps the low 31 bits of word 3, and the last line sets bit 127.
    const uint32_t w = (tamsec_BN_Bits(c.n, kDigits) + 1) / 2 - 1;
    tamsec_BN_AssignZero(out, kDigits);
    for (uint32_t i = 0; i < w / 32; ++i) {
        out[i] = x[i];
    }
    if (w % 32 != 0) {
        out[w / 32] = x[w / 32] & ((1U << (w % 32)) - 1);
    }
    // Setting bit w after the masking keeps the result between 2^w and 2^(w+1) - 1, so it cannot
    // be zero whatever x is.
    out[w / 32] |= 1U << (w % 32);
}

// The shared point is multiplied by the cofactor, so a curve record that lacks it is refused at
// the start of an exchange.
bool hasCofactor(const SEC_EC_KEY_S* rec) {
    return rec->pPara != nullptr && rec->pPara->pCofactor != nullptr;
}

// Common body of both init functions. The caller's ctx and outR are written at the very end, so a
// failed call leaves both as they were. On success the caller owns the returned point separately
// from the context.
uint32_t initInt(tamsecSm2KeyXchg** ctx, const SEC_PKEY_S* key, uint32_t kdfHash, uint32_t hash, SEC_EC_POINT_S** outR,
                 const SEC_BIGINT_S* fixedR) {
    if (ctx == nullptr || key == nullptr || outR == nullptr) {
        LOG_ERR("tamsec_validateSm2KepInitArgs - Invalid argument ");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    const auto* rec = static_cast<const SEC_EC_KEY_S*>(key->pKey);
    if ((key->ulAlgId != CID_ECKEY && key->ulAlgId != CID_ECDH) || rec == nullptr ||
        (rec->ulKeyType & SEC_PKEY_PRIVATE) == 0 || rec->pPrivKey == nullptr || !hasCofactor(rec)) {
        LOG_ERR("tamsec_validateSm2KepInitArgs - Invalid Key ");
        return kErrInvalidKey;
    }
    if (CRYPT_isValidAlgId(hash, 3) != 1 || CRYPT_MD_size(hash) == 0) {
        LOG_ERR("tamsec_validateSm2KepInitArgs - Invalid Hash algorithm ");
        return SEC_ERR_INVALID_ALGORITHM_IDENTIFIER;
    }
    // MD4 and MD5 are refused by name here, on top of the general check that the identifier is
    // valid.
    if (CRYPT_isValidAlgId(kdfHash, 3) != 1 || kdfHash == CID_MD4 || kdfHash == CID_MD5) {
        LOG_ERR("tamsec_validateSm2KepInitArgs - Invalid KDF Hash algorithm ");
        return SEC_ERR_INVALID_ALGORITHM_IDENTIFIER;
    }
    auto* c = new (std::nothrow) tamsecSm2KeyXchg();
    if (c == nullptr) {
        LOG_ERR("tamsecSm2KeyXchg_alloc : Memory Allocation failed");
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    uint32_t rc = 0;
    tamsecAsymKey* holder = tamsec_get_asym_key(key, &g_ecCodec, &rc);
    uint32_t len = 0, err = 0;
    const uint8_t* prv = holder != nullptr ? tamsecAsymKey_getPrvKeyIdx(holder, &len, &err) : nullptr;
    // Fills both d and the curve of the context. The bytes come from the holder, so it is released
    // after they have been read.
    const bool loaded = holder != nullptr && err == 0 && tamsec_ec::readPrivate(prv, len, c->d, &c->curve);
    tamsec_free_asym_key(holder);
    if (!loaded) {
        delete c;
        // The most specific error wins: first the one from opening the key, then the one from
        // fetching its private part, then the general invalid-key code.
        return rc != 0 ? rc : (err != 0 ? err : kErrInvalidKey);
    }
    c->kdfHash = kdfHash;
    c->hash = hash;
    // A missing, empty or overlong fixed value leaves r at zero, and so does a value of zero. The
    // zero test below then draws a random r below n instead.
    if (fixedR != nullptr && fixedR->uiLength != 0 && fixedR->uiLength <= SEC_BIGINT_MAX_LEN) {
        tamsec_BN_Decode(c->r, kDigits, fixedR->aVal, fixedR->uiLength);
    }
    Point g;
    tamsec_BN_Assign(g.x, c->curve.gx, kDigits);
    tamsec_BN_Assign(g.y, c->curve.gy, kDigits);
    // The random draw runs only when r is still zero. R = r G uses the secret multiplication
    // because r must not leak.
    if ((tamsec_BN_Zero(c->r, kDigits) && !tamsec_dsa::randBelow(c->r, c->curve.n)) ||
        !tamsec_ec::secretMul(c->curve, &c->ownR, c->r, g)) {
        delete c;
        return 1;
    }
    void* mem = nullptr;
    if (tamsec_initialized_malloc(&mem, sizeof(SEC_EC_POINT_S)) != 0 || mem == nullptr) {
        delete c;
        LOG_ERR("CRYPT_sm2KepInit_int : Memory Allocation failed");
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    auto* pt = static_cast<SEC_EC_POINT_S*>(mem);
    // Lengths are minimal, not padded to the field width: an x of 248 significant bits is stored
    // in 31 bytes. A reader has to honour uiLength.
    pt->x.uiLength = (tamsec_BN_Bits(c->ownR.x, kDigits) + 7) / 8;
    tamsec_BN_Encode(pt->x.aVal, pt->x.uiLength, c->ownR.x, kDigits);
    pt->y.uiLength = (tamsec_BN_Bits(c->ownR.y, kDigits) + 7) / 8;
    tamsec_BN_Encode(pt->y.aVal, pt->y.uiLength, c->ownR.y, kDigits);
    c->state = 1;
    *ctx = c;
    *outR = pt;
    return 0;
}

// The confirmation value of selector which into out (room 64).
uint32_t genHash(const tamsecSm2KeyXchg& c, uint32_t which, uint8_t* out, uint32_t* outLength) {
    const uint32_t w = width(c.curve);
    // The initiator's R has to come first on both sides. Selectors 1 and 2 are used by the
    // initiator, whose own R is therefore first; 0 and 3 are used by the responder, for whom the
    // peer's R is first.
    const bool ownFirst = which == 1 || which == 2;
    const Point& first = ownFirst ? c.ownR : c.peerR;
    const Point& second = ownFirst ? c.peerR : c.ownR;
    std::vector<uint8_t> inner;
    put(&inner, c.v.x, w);
    inner.insert(inner.end(), c.z1.begin(), c.z1.end());
    inner.insert(inner.end(), c.z2.begin(), c.z2.end());
    put(&inner, first.x, w);
    put(&inner, first.y, w);
    put(&inner, second.x, w);
    put(&inner, second.y, w);
    // 64 bytes hold the longest usual digest, that of SHA-512.
    uint8_t h[64];
    uint32_t hLen = 0;
    uint32_t rc = CRYPT_digest(c.hash, inner.data(), static_cast<uint32_t>(inner.size()), h, &hLen);
    if (rc != 0) {
        return rc;
    }
    std::vector<uint8_t> outer;
    // The prefix is 0x02 for selectors 0 and 1 and 0x03 for 2 and 3. The inner hash is the same
    // for all four, so this byte is what keeps the responder's value from passing as the
    // initiator's.
    outer.push_back(which < 2 ? 0x02 : 0x03);
    put(&outer, c.v.y, w);
    outer.insert(outer.end(), h, h + hLen);
    return CRYPT_digest(c.hash, outer.data(), static_cast<uint32_t>(outer.size()), out, outLength);
}

}  // namespace

uint32_t CRYPT_sm2KepInit(tamsecSm2KeyXchg** ctx, const SEC_PKEY_S* key, uint32_t kdfHash, uint32_t hash,
                          SEC_EC_POINT_S** ownR) {
    return initInt(ctx, key, kdfHash, hash, ownR, nullptr);
}

// Takes the random value from the caller, which makes R and the derived key repeatable for
// known-answer tests.
uint32_t CRYPT_sm2KepInit_test(tamsecSm2KeyXchg** ctx, const SEC_PKEY_S* key, uint32_t kdfHash, uint32_t hash,
                               SEC_EC_POINT_S** ownR, const SEC_BIGINT_S* r) {
    return initInt(ctx, key, kdfHash, hash, ownR, r);
}

// Both parties call this with Z1 and Z2 in the same order, or their keys differ. The state changes
// last, so after a failure the context is still in state 1 and the call can be repeated with other
// arguments.
uint32_t CRYPT_sm2KepGenKey(const SEC_SM2_KEP_ARGS_S* args, uint8_t* key, uint32_t keyLength) {
    if (args == nullptr || key == nullptr || keyLength == 0 || args->pCtx == nullptr || args->pPeerR == nullptr ||
        args->pZ1 == nullptr || args->pZ2 == nullptr || args->ulZ1Len == 0 || args->ulZ1Len > kMaxZ ||
        args->ulZ2Len == 0 || args->ulZ2Len > kMaxZ) {
        LOG_ERR("CRYPT_validateSm2KepGenKeyArgs - Invalid argument ");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    const SEC_PKEY_S* peer = args->pPeerKey;
    const auto* rec = peer != nullptr ? static_cast<const SEC_EC_KEY_S*>(peer->pKey) : nullptr;
    if (rec == nullptr || rec->pPara == nullptr) {
        LOG_ERR("CRYPT_validateSm2KepGenKeyArgs - Invalid Key ");
        return kErrInvalidKey;
    }
    if ((peer->ulAlgId != CID_ECKEY && peer->ulAlgId != CID_ECDH) || (rec->ulKeyType & SEC_PKEY_PUBLIC) == 0 ||
        rec->pPubKey == nullptr) {
        LOG_ERR("CRYPT_validateSm2KepGenKeyArgs - Invalid public Key ");
        return kErrInvalidKey;
    }
    tamsecSm2KeyXchg& c = *args->pCtx;
    // State 2 is refused too, so one context, and with it one r, yields one key.
    if (c.state != 1) {
        LOG_ERR("CRYPT_sm2KepGenKey - Invalid sm2 KEP context ");
        return 0x73020004U;
    }
    const Curve& cv = c.curve;
    Point peerR, peerP;
    // The peer's R and public key are checked on the own curve before any arithmetic with them.
    if (!tamsec_ec::pointOf(cv, *args->pPeerR, &peerR) || tamsec_ec::isInfinity(peerR) ||
        !tamsec_ec::onCurve(cv, peerR)) {
        LOG_ERR("tamsecSm2KeyXchg_pGenKey : Peer point is not on the curve");
        return 1;
    }
    if (tamsec_ec::checkPublic(*rec->pPara, *rec->pPubKey) != 0) {
        return 1;
    }
    uint32_t rc = 0;
    tamsecAsymKey* holder = tamsec_get_asym_key(peer, &g_ecCodec, &rc);
    uint32_t len = 0, err = 0;
    Curve peerCurve;
    const uint8_t* pub = holder != nullptr ? tamsecAsymKey_getPubKeyIdx(holder, &len, &err) : nullptr;
    const bool loaded = holder != nullptr && err == 0 && tamsec_ec::readPublic(pub, len, &peerP, &peerCurve);
    tamsec_free_asym_key(holder);
    // The peer key must be on the own curve.
    if (!loaded || tamsec_BN_Cmp(peerCurve.p, cv.p, kDigits) != 0 || tamsec_BN_Cmp(peerCurve.a, cv.a, kDigits) != 0 ||
        tamsec_BN_Cmp(peerCurve.b, cv.b, kDigits) != 0 || tamsec_BN_Cmp(peerCurve.n, cv.n, kDigits) != 0) {
        return rc != 0 ? rc : 1;
    }
    Num x1 = {}, x2 = {}, t = {}, ht = {};
    xBar(x1, c.ownR.x, cv);
    xBar(x2, peerR.x, cv);
    // Both sides reach the same point: with t = d + x1 r on each side, the peer's P + x2 R equals
    // its own t times G, so the product is h tA tB G for either party.
    Point x2R, sum, v;
    // t = d + x1 r mod n from secrets: on the constant-time paths (t + d stays below 2 n).
    bool ok = !tamsec_BN_Zero(cv.h, kDigits) &&
              tamsec_BN_ModMul_Const_Time(t, x1, c.r, cv.n, kDigits, TAMSEC_BN_FLAG_CONSTTIME) == 1;
    tamsec_BN_Add(t, t, c.d, kDigits);
    // The product h t is left unreduced. Reducing it mod n would lose the factor h, which removes
    // any part of the peer's point outside the subgroup of order n. An infinite result is refused
    // because it has no coordinates to derive a key from.
    ok = ok && tamsec_BN_Mod_Const_Time(t, t, kDigits, cv.n, kDigits, TAMSEC_BN_FLAG_CONSTTIME) == 1 &&
         tamsec_BN_Mul(ht, cv.h, t, kDigits) == 1 && tamsec_ec::mul(cv, &x2R, x2, peerR) &&
         tamsec_ec::add(cv, &sum, peerP, x2R) && tamsec_ec::secretMul(cv, &v, ht, sum) && !tamsec_ec::isInfinity(v);
    // Runs before the result is tested, so the secret scalars are wiped on failure as well.
    tamsec_cleanseData(t, sizeof(t));
    tamsec_cleanseData(ht, sizeof(ht));
    if (!ok) {
        return 1;
    }
    c.z1.assign(args->pZ1, args->pZ1 + args->ulZ1Len);
    c.z2.assign(args->pZ2, args->pZ2 + args->ulZ2Len);
    const uint32_t w = width(cv);
    SecretBytes input;
    // The derivation input is x || y || Z1 || Z2, with both coordinates at full field width.
    put(&input.b, v.x, w);
    put(&input.b, v.y, w);
    input.b.insert(input.b.end(), c.z1.begin(), c.z1.end());
    input.b.insert(input.b.end(), c.z2.begin(), c.z2.end());
    if (tamsec_KDF2(c.kdfHash, key, keyLength, input.b.data(), input.b.size(), nullptr, 0) != 0) {
        return 1;
    }
    c.peerR = peerR;
    c.v = v;
    c.state = 2;
    return 0;
}

uint32_t CRYPT_sm2KepGenHash(tamsecSm2KeyXchg* ctx, uint32_t which, uint8_t* out, uint32_t* outLength) {
    // Even selectors generate and odd ones verify: 0 is checked by the peer with 1, and 2 with 3.
    if (ctx == nullptr || out == nullptr || outLength == nullptr || (which != 0 && which != 2)) {
        LOG_ERR("CRYPT_validateSm2KepGenHashArgs - Invalid argument ");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (ctx->state != 2) {
        LOG_ERR("CRYPT_validateSm2KepGenHashArgs - Invalid sm2 KEP context ");
        return 0x73020004U;
    }
    return genHash(*ctx, which, out, outLength);
}

uint32_t CRYPT_sm2KepGenHash_sf(tamsecSm2KeyXchg* ctx, uint32_t which, uint8_t* out, uint32_t* outLength) {
    // Treats *outLength as the room in out and refuses less than one digest. A null context gives
    // size 0 and so ends in the same error.
    const uint32_t size = ctx != nullptr ? CRYPT_MD_size(ctx->hash) : 0;
    if (outLength == nullptr || size == 0 || *outLength < size) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return CRYPT_sm2KepGenHash(ctx, which, out, outLength);
}

uint32_t CRYPT_sm2KepVerifyHash(tamsecSm2KeyXchg* ctx, uint32_t which, const uint8_t* value, uint32_t length,
                                uint32_t* result) {
    // Cleared before any check, so each error path leaves a caller that looks only at result with
    // 0.
    if (result != nullptr) {
        *result = 0;
    }
    if (ctx == nullptr || value == nullptr || length == 0 || result == nullptr || (which != 1 && which != 3)) {
        LOG_ERR("CRYPT_sm2KepVerifyHash - Invalid argument ");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (ctx->state != 2) {
        LOG_ERR("CRYPT_sm2KepVerifyHash - Invalid argument ");
        return 0x73020004U;
    }
    uint8_t mine[64];
    uint32_t mineLength = 0;
    const uint32_t rc = genHash(*ctx, which, mine, &mineLength);
    if (rc != 0) {
        return rc;
    }
    // A length mismatch sets diff from the start, and the loop goes through the common length
    // without stopping at the first difference, so the time does not show where the values part.
    uint8_t diff = mineLength == length ? 0 : 1;
    for (uint32_t i = 0; i < mineLength && i < length; ++i) {
        diff |= static_cast<uint8_t>(mine[i] ^ value[i]);
    }
    if (diff != 0) {
        return 1;
    }
    *result = 1;
    return 0;
}

void CRYPT_sm2KepRemove(tamsecSm2KeyXchg** ctx) {
    // Clearing the caller's pointer makes a second call harmless, since deleting null does
    // nothing.
    if (ctx != nullptr) {
        delete *ctx;
        *ctx = nullptr;
    }
}
