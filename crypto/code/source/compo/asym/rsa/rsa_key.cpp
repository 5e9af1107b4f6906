// RSA key material: record encodings, the key codec between SEC_PKEY_S and key blobs, key-pair generation with
// its prime search, the switches and the exported conversion helpers.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/bn.h>

#include <cstring>

#include "compo/asym/rsa/rsa_internal.h"
#include "sec_rand.h"
#include "tamsec_osal.h"

using namespace tamsec_rsa;

// Process-wide switch bits, read by key decoding, key generation and the private operation. Zero
// is the default and leaves blinding and constant time on, because those bits turn a protection
// off; TAMSEC_RSA_FLAG_PRVEXP instead turns the fallback through d on.
uint32_t g_tamsecRsaFlag = 0;
// How many primes drawPrime may reject, because p - 1 shares a factor with e, before it gives up.
// Zero means no bound.
uint32_t g_uiMaxRSARetryCount = 0;

namespace tamsec_rsa {

// Overwrites the whole object, so each exit path of a function that holds a PrvKey on its stack
// clears it. The members are overwritten as raw memory, so the record must stay plain data and not
// gain a member that owns memory.
PrvKey::~PrvKey() {
    tamsec_cleanseData(this, sizeof(*this));
}

SecretBytes::~SecretBytes() {
    wipe();
}

// Overwrites the bytes in use but keeps the size and the memory. Buffers that the vector gave up
// while growing are out of reach, so code that appends key parts has to reserve enough room first.
void SecretBytes::wipe() {
    if (!b.empty()) {
        tamsec_cleanseData(b.data(), b.size());
    }
}

uint32_t randomBytes(uint8_t* out, uint32_t length) {
    // CRYPT_random takes the source-switch lock for reading and draws from the DRBG or the X9.31 generator.
    return length == 0 ? 0 : CRYPT_random(out, length);
}

namespace {

// A bounded reader of 16-bit lengths and numbers.
struct Reader {
    const uint8_t* p;
    uint32_t left;
    bool u16(uint32_t* v) {
        if (left < 2) {
            return false;
        }
        *v = (static_cast<uint32_t>(p[0]) << 8) | p[1];
        p += 2;
        left -= 2;
        return true;
    }
    // Reads one number with a 16-bit length in front into kDigits words. The length is checked
    // against the remaining bytes and SEC_BIGINT_MAX_LEN before decoding, so a short or oversized
    // field fails without a read past the end.
    bool num(uint32_t* words) {
        uint32_t len = 0;
        if (!u16(&len) || len > left || len > SEC_BIGINT_MAX_LEN) {
            return false;
        }
        tamsec_BN_Decode(words, kDigits, p, len);
        p += len;
        left -= len;
        return true;
    }
};

}  // namespace

void putU16(std::vector<uint8_t>* out, uint32_t v) {
    out->push_back(static_cast<uint8_t>(v >> 8));
    out->push_back(static_cast<uint8_t>(v));
}

// Writes whole 32-bit words, so a value can carry leading zero bytes: 65537 fills one word and
// becomes 00 04 00 01 00 01.
void putNum(std::vector<uint8_t>* out, const uint32_t* words) {
    const uint32_t bytes = 4 * tamsec_BN_Digits(words, kDigits);
    putU16(out, bytes);
    const size_t at = out->size();
    out->resize(at + bytes);
    tamsec_BN_Encode(out->data() + at, bytes, words, kDigits);
}

bool putBigInt(std::vector<uint8_t>* out, const SEC_BIGINT_S& n, uint32_t maxLength) {
    if (n.uiLength > maxLength || n.uiLength > SEC_BIGINT_MAX_LEN) {
        return false;
    }
    putU16(out, n.uiLength);
    out->insert(out->end(), n.aVal, n.aVal + n.uiLength);
    return true;
}

// The public encoding is bits, e, n, while the private one starts with bits, n, e. The encoders
// and the codec use the same two orders, so they must change together. On false the key may be
// partly filled.
bool decodePub(PubKey* key, const uint8_t* enc, uint32_t length) {
    Reader r{enc, length};
    uint32_t bits = 0;
    if (enc == nullptr || !r.u16(&bits) || !r.num(key->e) || !r.num(key->n)) {
        return false;
    }
    key->bits = bits;
    return true;
}

bool decodePrv(PrvKey* key, const uint8_t* enc, uint32_t length) {
    Reader r{enc, length};
    uint32_t bits = 0;
    if (enc == nullptr || !r.u16(&bits) || !r.num(key->n) || !r.num(key->e) || !r.num(key->p) ||
        !r.num(key->q) || !r.num(key->dP) || !r.num(key->dQ) || !r.num(key->qInv) || !r.num(key->d)) {
        return false;
    }
    key->bits = bits;
    // If either exponent is zero, both are computed from d as d mod (p - 1) and d mod (q - 1).
    // With p = 17, q = 11 and d = 27 this gives dP = 27 mod 16 = 11 and dQ = 27 mod 10 = 7. A
    // missing qInv is not computed here.
    if (tamsec_BN_Zero(key->dP, kDigits) || tamsec_BN_Zero(key->dQ, kDigits)) {
        if (tamsec_BN_Zero(key->d, kDigits)) {
            return false;
        }
        Num one = {1}, p1, q1;
        tamsec_BN_Sub(p1, key->p, one, kDigits);
        tamsec_BN_Sub(q1, key->q, one, kDigits);
        // The zero tests come first because p - 1 and q - 1 wrap when p or q is missing; the short
        // circuit keeps the wrapped values out of the divisions.
        bool ok = !tamsec_BN_Zero(key->p, kDigits) && !tamsec_BN_Zero(key->q, kDigits) &&
                  tamsec_BN_Mod(key->dP, key->d, kDigits, p1, kDigits) == 1 &&
                  tamsec_BN_Mod(key->dQ, key->d, kDigits, q1, kDigits) == 1;
        tamsec_cleanseData(p1, sizeof(p1));
        tamsec_cleanseData(q1, sizeof(q1));
        // Without p and q the key still signs through d when the fallback is allowed.
        return ok || (g_tamsecRsaFlag & TAMSEC_RSA_FLAG_PRVEXP) != 0;
    }
    return true;
}

void encodePub(const PubKey& key, std::vector<uint8_t>* out) {
    out->clear();
    putU16(out, static_cast<uint32_t>(key.bits));
    putNum(out, key.e);
    putNum(out, key.n);
}

void encodePrv(const PrvKey& key, SecretBytes* out) {
    out->wipe();
    std::vector<uint8_t>& v = out->b;
    v.clear();
    // 18 is two bytes for bits plus eight 16-bit lengths; the rest is room for eight numbers of at
    // most 4 * kDigits bytes.
    v.reserve(18 + 8 * 4 * kDigits);  // no reallocation: no unwiped copies left behind
    putU16(&v, static_cast<uint32_t>(key.bits));
    for (const uint32_t* n : {key.n, key.e, key.p, key.q, key.dP, key.dQ, key.qInv, key.d}) {
        putNum(&v, n);
    }
}

// ---- Key codec ---------------------------------------------------------------------------------------------

namespace {

constexpr uint32_t kCodecMaxNumber = 512;

bool putBig(std::vector<uint8_t>* out, const SEC_BIGINT_S& n) {
    return putBigInt(out, n, kCodecMaxNumber);
}

bool pubPart(const SEC_RSA_KEY_S* rec, std::vector<uint8_t>* out) {
    putU16(out, rec->ulBits);
    return putBig(out, rec->pNumbers[SEC_RSA_E]) && putBig(out, rec->pNumbers[SEC_RSA_N]);
}

// The list order defines the blob format, whatever the indices in pNumbers are. codecDecode walks
// the same list and decodePrv reads the same sequence.
bool prvPart(const SEC_RSA_KEY_S* rec, std::vector<uint8_t>* out) {
    putU16(out, rec->ulBits);
    for (int i : {SEC_RSA_N, SEC_RSA_E, SEC_RSA_P, SEC_RSA_Q, SEC_RSA_DP, SEC_RSA_DQ, SEC_RSA_QINV, SEC_RSA_D}) {
        if (!putBig(out, rec->pNumbers[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

uint32_t codecEncode(tamsecAsymKey* holder, const SEC_PKEY_S* key) {
    const auto* rec = key != nullptr ? static_cast<const SEC_RSA_KEY_S*>(key->pKey) : nullptr;
    if (holder == nullptr || rec == nullptr || rec->pNumbers == nullptr) {
        TAMSEC_PK_LOG(SEC_LOG_ERROR, "tamsecAsymRsaCodec_keyEncode : Invalid Arguments");
        return kErrInvalidKey;
    }
    const uint32_t type = rec->ulKeyType;
    std::vector<uint8_t> pub;
    SecretBytes prv;
    // The private part takes at most 2 + 8 * (2 + 512) = 4114 bytes, so this reservation is large
    // enough.
    prv.b.reserve(5208);  // no reallocation: no unwiped copies of the private part
    if (((type & SEC_PKEY_PUBLIC) != 0 && !pubPart(rec, &pub)) ||
        ((type & SEC_PKEY_PRIVATE) != 0 && !prvPart(rec, &prv.b))) {
        return kErrInvalidKey;
    }
    return fillHolder(holder, type, pub, prv.b, "tamsecAsymRsaCodec_keyEncode");
}

// Parses the private part alone, since it holds n and e too, and accepts just a pair. On success
// the caller owns two allocations, the record and its number array; on failure key is left as it
// was.
uint32_t codecDecode(SEC_PKEY_S* key, const tamsecAsymKey* holder) {
    if (key == nullptr || holder == nullptr || holder->pBuf == nullptr) {
        TAMSEC_PK_LOG(SEC_LOG_ERROR, "tamsecAsymRsaCodec_keyDecode : Invalid Arguments");
        return kErrInvalidKey;
    }
    uint32_t length = 0, error = 0;
    const uint8_t* prv = tamsecAsymKey_getPrvKeyIdx(holder, &length, &error);
    if (error != 0 || holder->ulType != SEC_PKEY_PAIR) {
        return kErrInvalidKey;
    }
    void* recMem = nullptr;
    void* numMem = nullptr;
    if (tamsec_malloc(&recMem, sizeof(SEC_RSA_KEY_S)) != 0 ||
        tamsec_malloc(&numMem, SEC_RSA_COUNT * sizeof(SEC_BIGINT_S)) != 0) {
        tamsec_free(recMem);
        TAMSEC_PK_LOG(SEC_LOG_ERROR, "tamsecAsymRsaCodec_keyDecode : Memory Allocation failed");
        return kErrMemory;
    }
    auto* rec = static_cast<SEC_RSA_KEY_S*>(recMem);
    auto* nums = static_cast<SEC_BIGINT_S*>(numMem);
    std::memset(nums, 0, SEC_RSA_COUNT * sizeof(SEC_BIGINT_S));
    uint32_t bits = 0;
    bool ok = length >= 2;
    if (ok) {
        bits = (static_cast<uint32_t>(prv[0]) << 8) | prv[1];
        uint32_t at = 2;
        for (int i : {SEC_RSA_N, SEC_RSA_E, SEC_RSA_P, SEC_RSA_Q, SEC_RSA_DP, SEC_RSA_DQ, SEC_RSA_QINV, SEC_RSA_D}) {
            // Two bounds are tested per number: first that its length field exists, then that its
            // value does. The limit on n also protects the copy into aVal.
            if (at + 2 > length) {
                ok = false;
                break;
            }
            uint32_t n = (static_cast<uint32_t>(prv[at]) << 8) | prv[at + 1];
            if (n > SEC_BIGINT_MAX_LEN || at + 2 + n > length) {
                ok = false;
                break;
            }
            nums[i].uiLength = n;
            std::memcpy(nums[i].aVal, prv + at + 2, n);
            at += 2 + n;
        }
    }
    if (!ok) {
        tamsec_cleanseData(nums, SEC_RSA_COUNT * sizeof(SEC_BIGINT_S));
        tamsec_free(nums);
        tamsec_free(rec);
        return kErrInvalidKey;
    }
    rec->ulKeyType = SEC_PKEY_PAIR;
    rec->ulBits = bits;
    rec->pNumbers = nums;
    key->pKey = rec;
    return 0;
}

// ---- Key generation ----------------------------------------------------------------------------------------

namespace {

// Rounds asked of the primality test for a random candidate of this size. Large random composites
// pass a round far less often than small ones, so they need fewer rounds. The primes of a 2048-bit
// key have 1024 bits and get 4.
int roundsFor(uint32_t bits) {
    if (bits >= 1536) return 3;
    if (bits >= 1024) return 4;
    if (bits >= 512) return 7;
    if (bits >= 450) return 6;
    if (bits >= 400) return 7;
    if (bits >= 350) return 8;
    if (bits >= 300) return 9;
    if (bits >= 250) return 12;
    if (bits >= 200) return 15;
    if (bits >= 150) return 18;
    return 27;
}

// The starting candidate: random in [b, c], congruent to 1 modulo d.
bool startCandidate(uint32_t* a, const uint32_t* b, const uint32_t* c, const uint32_t* d, uint32_t k) {
    SecretBytes raw(4 * static_cast<size_t>(k));
    if (randomBytes(raw.b.data(), 4 * k) != 0) {
        return false;
    }
    Num x = {}, range = {}, one = {1}, rem = {};
    tamsec_BN_Decode(x, kDigits, raw.b.data(), 4 * k);
    tamsec_BN_Sub(range, c, b, kDigits);
    tamsec_BN_Add(range, range, one, kDigits);
    // Folds the random number into the range, then shifts it up by b. With b = 192, c = 255, d = 2
    // and x = 70 the range holds 64 values, so a = 6 + 192 = 198. Removing the remainder 0 and
    // adding 1 gives 199, which is odd as wanted.
    if (tamsec_BN_Mod(a, x, kDigits, range, kDigits) != 1) {
        TAMSEC_PK_LOG(SEC_LOG_ERROR, "tamsecNumForPrimeCheck : Mod Operation failed");
        return false;
    }
    tamsec_BN_Add(a, a, b, kDigits);
    if (tamsec_BN_Mod(rem, a, kDigits, d, kDigits) != 1) {
        TAMSEC_PK_LOG(SEC_LOG_ERROR, "tamsecNumForPrimeCheck : Mod Operation failed");
        return false;
    }
    tamsec_BN_Sub(a, a, rem, kDigits);
    tamsec_BN_Add(a, a, one, kDigits);
    // Rounding down can leave a below b, and the added 1 can leave it above c. One step of d
    // corrects either case and keeps the congruence.
    if (tamsec_BN_Cmp(a, b, kDigits) < 0) {
        tamsec_BN_Add(a, a, d, kDigits);
    }
    if (tamsec_BN_Cmp(a, c, kDigits) > 0) {
        tamsec_BN_Sub(a, a, d, kDigits);
    }
    tamsec_cleanseData(x, sizeof(x));
    return true;
}

// The caller owns the result, which is null if OpenSSL cannot allocate. The byte copy is cleansed
// because the candidate may become a secret prime.
BIGNUM* toBn(const uint32_t* a) {
    uint8_t bytes[4 * kDigits];
    tamsec_BN_Encode(bytes, sizeof(bytes), a, kDigits);
    BIGNUM* bn = BN_bin2bn(bytes, sizeof(bytes), nullptr);
    tamsec_cleanseData(bytes, sizeof(bytes));
    return bn;
}

}  // namespace

// Walks a, a + d, a + 2d and so on from a random start until the primality test passes or the
// range ends. Returns 1 with the prime in a. An exhausted range and an internal failure both give
// 0, and a then holds no usable prime.
int PrimeSearch::generatePrime(uint32_t* a, const uint32_t* b, const uint32_t* c, const uint32_t* d, uint32_t k,
                               uint32_t bits) {
    const int rounds = roundsFor(bits);
    if (!startCandidate(a, b, c, d, k)) {
        TAMSEC_PK_LOG(SEC_LOG_ERROR, "tamsecGeneratePrime : tamsecNumForPrimeCheck failed");
        return 0;
    }
    Num limit = {};
    // The last value from which a step still stays in range: with c = 255 and d = 2 it is 253, so
    // 253 moves on to 255 and 255 ends the search.
    tamsec_BN_Sub(limit, c, d, kDigits);
    BN_CTX* ctx = BN_CTX_new();
    if (ctx == nullptr) {
        TAMSEC_PK_LOG(SEC_LOG_FATAL, "tamsecGeneratePrime : BN_CTX_new failed");
        return 0;
    }
    BN_CTX_start(ctx);
    int found = 0;
    for (;;) {
        BIGNUM* cand = toBn(a);
        if (cand == nullptr) {
            break;
        }
        if ((g_tamsecRsaFlag & TAMSEC_RSA_FLAG_KEYGEN_NO_CONSTTIME) == 0) {
            BN_set_flags(cand, BN_FLG_CONSTTIME);
        }
        // The 1 asks for trial division by small primes first, which discards many composites
        // cheaply. The result is 1 for probably prime, 0 for composite and negative for an error,
        // so an error must end the loop instead of counting as a composite.
        int r = BN_is_prime_fasttest_ex(cand, rounds, ctx, 1, nullptr);
        BN_clear_free(cand);
        if (r == 1) {
            found = 1;
            break;
        }
        if (r < 0) {
            TAMSEC_PK_LOG(SEC_LOG_FATAL, callback_ != nullptr || timer_ != nullptr
                                             ? "tamsecPrimeNumberCb : checking for prime number failed"
                                             : "tamsecGeneratePrime : checking for prime number failed");
            break;
        }
        if (tamsec_BN_Cmp(a, limit, kDigits) > 0) {
            break;
        }
        tamsec_BN_Add(a, a, d, kDigits);
        // The timer is checked after a rejected candidate, so the callback runs between two tests.
        // Its return value is ignored, and an expired timer is started again even when no callback
        // is set.
        if (timer_ != nullptr) {
            int expired = 0;
            if (tamsecTimer_isTimerExpired(timer_, &expired) != 1) {
                TAMSEC_PK_LOG(SEC_LOG_ERROR, "tamsecPrimeNumberCb : time check failed");
                break;
            }
            if (expired != 0) {
                if (callback_ != nullptr) {
                    (void)callback_(0, appData_);
                }
                if (tamsecTimer_startTimer(timer_) != 1) {
                    TAMSEC_PK_LOG(SEC_LOG_ERROR, "tamsecPrimeNumberCb : restart timer__ failed");
                    break;
                }
            }
        }
    }
    BN_CTX_end(ctx);
    BN_CTX_free(ctx);
    return found;
}

namespace {

constexpr uint32_t kCtFlags(bool ct) {
    return ct ? TAMSEC_BN_FLAG_CONSTTIME : 0;
}

// One prime of the given bits whose p - 1 is prime to e: 1, 0 search failed or bound reached.
int drawPrime(PrimeSearch* search, uint32_t* prime, uint32_t bits, uint32_t digits, const uint32_t* e, bool ct) {
    // The range runs from 3 * 2^(bits - 2) to 2^bits - 1, so the two top bits are set. For 8 bits
    // that is 192 to 255, and even 192 * 192 = 36864 needs 16 bits, so the product of two such
    // primes has the full length. The step v = 2 keeps candidates odd.
    Num t = {}, u = {}, v = {2}, tmp = {}, one = {1}, p1 = {}, inv = {};
    tamsec_BN_Assign2Exp(t, bits - 1, kDigits);
    tamsec_BN_Assign2Exp(tmp, bits - 2, kDigits);
    tamsec_BN_Add(t, t, tmp, kDigits);
    tamsec_BN_Assign2Exp(u, bits, kDigits);
    tamsec_BN_Sub(u, u, one, kDigits);
    uint32_t rejected = 0;
    for (;;) {
        if (search->generatePrime(prime, t, u, v, digits, bits) != 1) {
            return 0;
        }
        tamsec_BN_Sub(p1, prime, one, kDigits);
        int noInverse = 0;
        // The inverse itself is not used. It exists exactly when p - 1 and e share no factor,
        // which d needs later: for e = 3, p = 7 is rejected because 3 divides 6, and p = 11
        // passes. noInverse tells a rejected prime from an arithmetic failure, which ends the
        // search.
        int ok = tamsec_BN_ModInv_Const_Time(inv, p1, e, kDigits, kCtFlags(ct), &noInverse);
        tamsec_cleanseData(p1, sizeof(p1));
        if (ok == 1) {
            return 1;
        }
        if (noInverse == 0) {
            return 0;
        }
        ++rejected;
        if (g_uiMaxRSARetryCount != 0 && rejected >= g_uiMaxRSARetryCount) {
            return 0;
        }
    }
}

}  // namespace

// Bounds and exponent are checked before a prime is drawn, and both encodings are written only
// after every derived value has been computed. On failure pubEnc and prvEnc stay untouched.
uint32_t generateKeyPair(uint32_t nBits, const uint8_t* exponent, uint32_t exponentLength, PrimeSearch* search,
                         std::vector<uint8_t>* pubEnc, SecretBytes* prvEnc) {
    if (nBits == 0) {
        TAMSEC_PK_LOG(SEC_LOG_ERROR, "tamsecRsaKeyGen_newKeyPair : Para Not Set");
        return kErrKeyGen;
    }
    if (nBits < 10 || nBits > kMaxModulusBits) {
        TAMSEC_PK_LOG(SEC_LOG_ERROR, "tamsecRsaKeyGen_newKeyPair : Invalid Key length");
        return kErrKeyLength;
    }
    const bool ct = (g_tamsecRsaFlag & TAMSEC_RSA_FLAG_KEYGEN_NO_CONSTTIME) == 0;
    // The first prime takes the odd bit: 2048 splits into 1024 and 1024, 1025 into 513 and 512.
    // pDigits must cover the larger one, 17 words for 513 bits.
    const uint32_t nDigits = (nBits + 31) / 32, pDigits = (nDigits + 1) / 2;
    const uint32_t pBits = (nBits + 1) / 2, qBits = nBits - pBits;
    PrvKey prv;
    PubKey pub;
    tamsec_BN_Decode(pub.e, kDigits, exponent, exponentLength);
    bool ok = true;
    // An even exponent has no inverse, because p - 1 and q - 1 are even. Without this test
    // drawPrime would reject each prime, endlessly when no retry bound is set.
    if (tamsec_BN_Bits(pub.e, kDigits) >= nBits) {
        ok = false;
    } else if ((pub.e[0] & 1U) == 0) {
        TAMSEC_PK_LOG(SEC_LOG_ERROR, "__tamsec_Rsa_keyGen : Invalid exponent value");
        ok = false;
    }
    Num p = {}, q = {}, one = {1}, p1 = {}, q1 = {}, g = {}, prod = {}, lambda = {};
    ok = ok && drawPrime(search, p, pBits, pDigits, pub.e, ct) == 1 &&
         drawPrime(search, q, qBits, pDigits, pub.e, ct) == 1;
    if (ok) {
        if (tamsec_BN_Cmp(p, q, kDigits) < 0) {
            Num t;
            tamsec_BN_Assign(t, p, kDigits);
            tamsec_BN_Assign(p, q, kDigits);
            tamsec_BN_Assign(q, t, kDigits);
            tamsec_cleanseData(t, sizeof(t));
        }
        tamsec_BN_Sub(p1, p, one, kDigits);
        tamsec_BN_Sub(q1, q, one, kDigits);
        const bool equal = tamsec_BN_Cmp(p, q, kDigits) == 0;
        // Each step uses earlier results and the chain stops at the first failure. For p = 17, q =
        // 11, e = 3: n = 187, qInv = 14, g = gcd(16, 10) = 2, lambda = 160 / 2 = 80, d = 27, dP =
        // 11 and dQ = 7.
        ok = !equal && tamsec_BN_Mul(prv.n, p, q, kDigits) == 1 &&
             tamsec_BN_ModInv_Const_Time(prv.qInv, q, p, kDigits, kCtFlags(ct), nullptr) == 1 &&
             tamsec_BN_Gcd(g, p1, q1, kDigits) == 1 && tamsec_BN_Mul(prod, p1, q1, kDigits) == 1 &&
             tamsec_BN_Div_Const_Time(lambda, nullptr, prod, kDigits, g, kDigits, kCtFlags(ct)) == 1 &&
             tamsec_BN_ModInv_Const_Time(prv.d, pub.e, lambda, kDigits, kCtFlags(ct), nullptr) == 1 &&
             tamsec_BN_Mod_Const_Time(prv.dP, prv.d, kDigits, p1, kDigits, kCtFlags(ct)) == 1 &&
             tamsec_BN_Mod_Const_Time(prv.dQ, prv.d, kDigits, q1, kDigits, kCtFlags(ct)) == 1;
        // Equal primes would make n a square, so they are refused with a code of their own. The
        // chain has stopped at !equal, so g, prod and lambda are still zero and need no cleansing.
        if (equal) {
            for (uint32_t* n : {p, q, p1, q1}) {
                tamsec_cleanseData(n, sizeof(Num));
            }
            TAMSEC_PK_LOG(SEC_LOG_ERROR,
                          "tamsecRsaKeyGen_newKeyPair : The Public exponent and             the key length is wrong");
            return kErrKeyLength;
        }
    }
    if (ok) {
        prv.bits = pub.bits = nBits;
        tamsec_BN_Assign(prv.p, p, kDigits);
        tamsec_BN_Assign(prv.q, q, kDigits);
        tamsec_BN_Assign(prv.e, pub.e, kDigits);
        tamsec_BN_Assign(pub.n, prv.n, kDigits);
        encodePrv(prv, prvEnc);
        encodePub(pub, pubEnc);
    }
    for (uint32_t* n : {p, q, p1, q1, g, prod, lambda}) {
        tamsec_cleanseData(n, sizeof(Num));
    }
    if (!ok) {
        TAMSEC_PK_LOG(SEC_LOG_FATAL, "tamsecRsaKeyGen_newKeyPair : Core Keygen Algo failed");
        return 1;
    }
    return 0;
}

}  // namespace tamsec_rsa

// ---- Switches ----------------------------------------------------------------------------------------------

void TAMSEC_CRYPT_rsaBlindingAndConstTimeOff(void) {
    g_tamsecRsaFlag |= TAMSEC_RSA_FLAG_NO_BLINDING | TAMSEC_RSA_FLAG_NO_CONSTTIME;
}
void TAMSEC_CRYPT_rsaBlindingAndConstTimeOn(void) {
    g_tamsecRsaFlag &= ~(TAMSEC_RSA_FLAG_NO_BLINDING | TAMSEC_RSA_FLAG_NO_CONSTTIME);
}
void TAMSEC_CRYPT_enableRsaSignWithPrvExp(void) {
    // Lets decodePrv accept a key that has d but no primes, and lets prvCrypt compute with d and
    // n. Keys with complete CRT values still take the CRT path.
    g_tamsecRsaFlag |= TAMSEC_RSA_FLAG_PRVEXP;
}
void TAMSEC_CRYPT_disableRsaSignWithPrvExp(void) {
    g_tamsecRsaFlag &= ~TAMSEC_RSA_FLAG_PRVEXP;
}
void TAMSEC_CRYPT_rsaKeygenConstTimeOff(void) {
    g_tamsecRsaFlag |= TAMSEC_RSA_FLAG_KEYGEN_NO_CONSTTIME;
}
void TAMSEC_CRYPT_rsaKeygenConstTimeOn(void) {
    g_tamsecRsaFlag &= ~TAMSEC_RSA_FLAG_KEYGEN_NO_CONSTTIME;
}
void TAMSEC_CRYPT_setRsaKeyGenRetryCount(uint32_t count) {
    g_uiMaxRSARetryCount = count;
}
uint32_t TAMSEC_CRYPT_getRsaKeyGenRetryCount(void) {
    return g_uiMaxRSARetryCount;
}

// ---- Conversion helpers ------------------------------------------------------------------------------------

namespace {

// Copies the number structures whole, so dest gets an array of its own that has to be freed later.
// ulKeyType and ulBits are not copied, and a pointer already in dest->pNumbers is replaced without
// being freed.
uint32_t copyNumbers(const SEC_RSA_KEY_S* src, SEC_RSA_KEY_S* dest, uint32_t count) {
    if (src == nullptr || dest == nullptr || src->pNumbers == nullptr) {
        return kErrInvalidArg;
    }
    void* mem = nullptr;
    if (tamsec_malloc(&mem, count * sizeof(SEC_BIGINT_S)) != 0 || mem == nullptr) {
        return kErrMemory;
    }
    std::memcpy(mem, src->pNumbers, count * sizeof(SEC_BIGINT_S));
    dest->pNumbers = static_cast<SEC_BIGINT_S*>(mem);
    return 0;
}

uint32_t cmpNumbers(const SEC_RSA_KEY_S* a, const SEC_RSA_KEY_S* b, uint32_t count) {
    if (a == nullptr || b == nullptr || a->pNumbers == nullptr || b->pNumbers == nullptr) {
        return 1;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (SEC_cmpBigInt(&a->pNumbers[i], &b->pNumbers[i]) != 0) {
            return 1;
        }
    }
    return 0;
}

// The value without leading zero bytes, right-aligned in a field of width bytes.
bool fixed(uint8_t* field, uint32_t width, const SEC_BIGINT_S& n) {
    // Stored values may carry leading zeros, so just the significant part has to fit. For 00 01 00
    // 01 and width 512, skip is 1 and len is 3: the field gets 509 zero bytes, then 01 00 01.
    uint32_t skip = 0;
    while (skip < n.uiLength && n.aVal[skip] == 0) {
        ++skip;
    }
    uint32_t len = n.uiLength > SEC_BIGINT_MAX_LEN ? 0 : n.uiLength - skip;
    if (n.uiLength > SEC_BIGINT_MAX_LEN || len > width) {
        return false;
    }
    std::memset(field, 0, width - len);
    std::memcpy(field + width - len, n.aVal + skip, len);
    return true;
}

}  // namespace

uint32_t rsa_copyPrivateCRT(const SEC_RSA_KEY_S* src, SEC_RSA_KEY_S* dest) {
    return copyNumbers(src, dest, SEC_RSA_COUNT);
}

uint32_t rsa_copyPub(const SEC_RSA_KEY_S* src, SEC_RSA_KEY_S* dest) {
    // Two entries are enough because e and n take the first two places of pNumbers, the layout
    // that pubKeyDecode allocates.
    return copyNumbers(src, dest, 2);
}

uint32_t rsa_cmpPrivateCRT(const SEC_RSA_KEY_S* a, const SEC_RSA_KEY_S* b) {
    return cmpNumbers(a, b, SEC_RSA_COUNT);
}

uint32_t rsa_cmpPublic(const SEC_RSA_KEY_S* a, const SEC_RSA_KEY_S* b) {
    return cmpNumbers(a, b, 2);
}

uint32_t rsa_cvtPKey(const SEC_RSA_KEY_S* key, void* out, uint32_t type) {
    if (key == nullptr || out == nullptr || key->pNumbers == nullptr) {
        return kErrInvalidKey;
    }
    const SEC_BIGINT_S* n = key->pNumbers;
    if (type == 1) {
        auto* o = static_cast<RSA_PUBKEY_FIXED_S*>(out);
        o->bits = key->ulBits;
        if (key->ulKeyType < 1 || key->ulKeyType > 3) {
            return 0;
        }
        return fixed(o->modulus, 512, n[SEC_RSA_N]) && fixed(o->exponent, 512, n[SEC_RSA_E]) ? 0 : kErrInvalidKey;
    }
    if (type != 2 || key->ulKeyType < 2) {
        return kErrInvalidKey;
    }
    auto* o = static_cast<RSA_PRVKEY_FIXED_S*>(out);
    o->bits = key->ulBits;
    SEC_BIGINT_S dP = n[SEC_RSA_DP], dQ = n[SEC_RSA_DQ];
    bool ok = true;
    // A missing CRT exponent is rebuilt from d in the local copies, since the key record is const.
    // The 256-byte results may have leading zeros, which fixed strips again.
    if (dP.uiLength == 0 || dQ.uiLength == 0) {
        Num d = {}, p = {}, q = {}, one = {1}, r = {};
        tamsec_BN_Decode(d, kDigits, n[SEC_RSA_D].aVal, n[SEC_RSA_D].uiLength);
        tamsec_BN_Decode(p, kDigits, n[SEC_RSA_P].aVal, n[SEC_RSA_P].uiLength);
        tamsec_BN_Decode(q, kDigits, n[SEC_RSA_Q].aVal, n[SEC_RSA_Q].uiLength);
        tamsec_BN_Sub(p, p, one, kDigits);
        tamsec_BN_Sub(q, q, one, kDigits);
        ok = tamsec_BN_Mod(r, d, kDigits, p, kDigits) == 1;
        if (ok) {
            dP.uiLength = 256;
            tamsec_BN_Encode(dP.aVal, 256, r, kDigits);
            ok = tamsec_BN_Mod(r, d, kDigits, q, kDigits) == 1;
            dQ.uiLength = 256;
            tamsec_BN_Encode(dQ.aVal, 256, r, kDigits);
        }
        for (uint32_t* x : {d, p, q, r}) {
            tamsec_cleanseData(x, sizeof(Num));
        }
    }
    ok = ok && fixed(o->p, 256, n[SEC_RSA_P]) && fixed(o->q, 256, n[SEC_RSA_Q]) && fixed(o->dP, 256, dP) &&
         fixed(o->dQ, 256, dQ) && fixed(o->qInv, 256, n[SEC_RSA_QINV]);
    tamsec_cleanseData(&dP, sizeof(dP));
    tamsec_cleanseData(&dQ, sizeof(dQ));
    return ok ? 0 : kErrInvalidKey;
}

// ---- RSA public-key blob -----------------------------------------------------------------------------------

namespace {

// The blob is bits, length of e, e, length of n, n, with 16-bit fields. With checked false its
// size is unknown and SEC_BIGINT_MAX_LEN is the sole bound on the copies, so the caller must pass
// a complete blob.
uint32_t pubKeyDecode(SEC_PKEY_S* key, const uint8_t* blob, uint32_t length, bool checked) {
    if (key == nullptr || blob == nullptr || (checked && length < 16)) {
        return kErrInvalidArg;
    }
    void* recMem = nullptr;
    void* numMem = nullptr;
    if (tamsec_malloc(&recMem, sizeof(SEC_RSA_KEY_S)) != 0 || tamsec_malloc(&numMem, 2 * sizeof(SEC_BIGINT_S)) != 0) {
        tamsec_free(recMem);
        return kErrMemory;
    }
    auto* rec = static_cast<SEC_RSA_KEY_S*>(recMem);
    auto* nums = static_cast<SEC_BIGINT_S*>(numMem);
    uint32_t result = 0;
    const uint32_t bits = (static_cast<uint32_t>(blob[0]) << 8) | blob[1];
    const uint32_t eLen = (static_cast<uint32_t>(blob[2]) << 8) | blob[3];
    // 6 covers the three 16-bit fields. As length is at least 16 here, length - 6 cannot wrap, and
    // eLen below it leaves at least one byte for n. For length 20 and eLen 3, n may take up to 11
    // bytes.
    if (eLen > SEC_BIGINT_MAX_LEN || (checked && eLen >= length - 6)) {
        result = 0x7302000AU;
    } else {
        const uint8_t* at = blob + 4 + eLen;
        const uint32_t nLen = (static_cast<uint32_t>(at[0]) << 8) | at[1];
        if (nLen > SEC_BIGINT_MAX_LEN || (checked && nLen > length - 6 - eLen)) {
            result = 0x7302000BU;
        } else {
            nums[SEC_RSA_E].uiLength = eLen;
            std::memcpy(nums[SEC_RSA_E].aVal, blob + 4, eLen);
            nums[SEC_RSA_N].uiLength = nLen;
            std::memcpy(nums[SEC_RSA_N].aVal, at + 2, nLen);
        }
    }
    if (result != 0) {
        tamsec_free(nums);
        tamsec_free(rec);
        return result;
    }
    rec->ulKeyType = SEC_PKEY_PUBLIC;
    rec->ulBits = bits;
    rec->pNumbers = nums;
    key->ulAlgId = CID_RSA;
    key->pKey = rec;
    return 0;
}

}  // namespace

uint32_t CRYPT_RSAPubKeyDecode(SEC_PKEY_S* key, const uint8_t* blob) {
    return pubKeyDecode(key, blob, 0, false);
}

uint32_t CRYPT_RSAPubKeyDecode_ex(SEC_PKEY_S* key, const uint8_t* blob, uint32_t length) {
    return pubKeyDecode(key, blob, length, true);
}

// Writes the layout that pubKeyDecode reads. The buffer passes to the caller, and *length is the
// part in use, not the allocated size. For 2048 bits and e = 01 00 01 it starts 08 00 00 03 01 00
// 01.
uint32_t CRYPT_RSAPubKeyEncode(const SEC_PKEY_S* key, uint32_t* length, uint8_t** blob) {
    if (key == nullptr || length == nullptr || blob == nullptr) {
        return kErrInvalidArg;
    }
    if (key->ulAlgId != CID_RSA) {
        return 0x7302000CU;
    }
    const auto* rec = static_cast<const SEC_RSA_KEY_S*>(key->pKey);
    if (rec == nullptr || rec->pNumbers == nullptr) {
        return 0x7302000DU;
    }
    const SEC_BIGINT_S& e = rec->pNumbers[SEC_RSA_E];
    const SEC_BIGINT_S& n = rec->pNumbers[SEC_RSA_N];
    if (e.uiLength > SEC_BIGINT_MAX_LEN || n.uiLength > SEC_BIGINT_MAX_LEN) {
        return kErrInvalidKey;
    }
    void* mem = nullptr;
    if (tamsec_malloc(&mem, 5208) != 0 || mem == nullptr) {
        return kErrMemory;
    }
    auto* out = static_cast<uint8_t*>(mem);
    uint32_t at = encodeUInt16(out, rec->ulBits);
    at += encodeBigInt(out + at, e.aVal, e.uiLength);
    at += encodeBigInt(out + at, n.aVal, n.uiLength);
    *blob = out;
    *length = at;
    return 0;
}
