// Word-array arithmetic carried out by OpenSSL's BIGNUMs. OpenSSL's words are 64 bits wide here, so each array is
// converted into a BIGNUM through a little-endian byte image and back; every image and secret result is wiped.
#include <openssl/bn.h>
#include <openssl/err.h>

#include <cstring>
#include <initializer_list>
#include <utility>

#include "compo/asym/bn/bn_internal.h"
#include "sec_bigint.h"
#include "sec_log.h"

namespace {

// Computes on arrays of 32-bit words, least significant first, by loading them into OpenSSL
// numbers, running one operation or a short chain, and storing the answer back. The exported
// functions are thin wrappers that choose the operation, context and flags for shared helpers. The
// operations take their numbers from a Frame, load the inputs before storing anything, and wipe
// the frame before returning. Because of that order a result array may also be an input. Digit
// counts describe inputs only: a result area needs room for 129 words, since store clears it
// whole.
constexpr uint32_t kMaxBytes = 4 * TAMSEC_BN_MAX_DIGITS;

// A BIGNUM holding the significant digits of words.
bool load(BIGNUM* bn, const uint32_t* words, uint32_t digits) {
    // Leading zero words are dropped here, so a long array holding a small value still fits the
    // stack image.
    uint32_t d = tamsec_BN_Digits(words, digits);
    if (d == 0) {
        BN_zero(bn);
        return true;
    }
    uint8_t stack[kMaxBytes];
    uint8_t* image = stack;
    void* heap = nullptr;
    size_t bytes = 4 * static_cast<size_t>(d);
    // The stack image covers 129 words, or 516 bytes. A longer input, such as a 200-word dividend
    // of 800 bytes, goes through the heap.
    if (bytes > sizeof(stack)) {
        if (tamsec_malloc(&heap, bytes) != 0) {
            return false;
        }
        image = static_cast<uint8_t*>(heap);
    }
    // Word 0 is the least significant: 0x01020304 becomes the bytes 04 03 02 01, the order
    // BN_lebin2bn expects on a host of either endianness.
    for (uint32_t i = 0; i < d; ++i) {
        image[4 * i] = static_cast<uint8_t>(words[i]);
        image[4 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
        image[4 * i + 2] = static_cast<uint8_t>(words[i] >> 16);
        image[4 * i + 3] = static_cast<uint8_t>(words[i] >> 24);
    }
    bool ok = BN_lebin2bn(image, static_cast<int>(bytes), bn) != nullptr;
    // The image may hold a key, so it is wiped before heap memory is given back, whether or not
    // the conversion worked.
    tamsec_cleanseData(image, bytes);
    tamsec_free(heap);
    return ok;
}

// Clears the 129-word area out and stores bn in it; false when bn needs more than 129 words.
bool store(uint32_t* out, const BIGNUM* bn) {
    // Clearing first means that a value too wide for the area leaves zeros in out, not an old
    // result.
    std::memset(out, 0, kMaxBytes);
    if (BN_num_bytes(bn) > static_cast<int>(kMaxBytes)) {
        return false;
    }
    uint8_t image[kMaxBytes];
    // Padding fills the image to its full 516 bytes, so the loop below rebuilds all 129 words
    // without regard to the value's length.
    if (BN_bn2lebinpad(bn, image, sizeof(image)) < 0) {
        return false;
    }
    for (uint32_t i = 0; i < TAMSEC_BN_MAX_DIGITS; ++i) {
        out[i] = static_cast<uint32_t>(image[4 * i]) | static_cast<uint32_t>(image[4 * i + 1]) << 8 |
                 static_cast<uint32_t>(image[4 * i + 2]) << 16 | static_cast<uint32_t>(image[4 * i + 3]) << 24;
    }
    tamsec_cleanseData(image, sizeof(image));
    return true;
}

// A BIGNUM context, made here or the caller's, with a started frame.
class Frame {
public:
    // A null context asks for a private one, freed with the frame; a caller's context is only
    // borrowed. If creation fails, ctx_ stays null and get returns null, so no separate check is
    // needed.
    explicit Frame(BN_CTX* given) : ctx_(given), own_(given == nullptr) {
        if (own_) {
            ctx_ = BN_CTX_secure_new();
        }
        if (ctx_ != nullptr) {
            BN_CTX_start(ctx_);
        }
    }
    ~Frame() {
        if (ctx_ != nullptr) {
            // BN_CTX_end does not clear what the frame's numbers held: the secret ones are cleared by wipe().
            BN_CTX_end(ctx_);
            if (own_) {
                BN_CTX_free(ctx_);
            }
        }
    }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    BN_CTX* ctx() const { return ctx_; }
    // Returns null without a context, after eight numbers, or when BN_CTX_get fails. Each of these
    // conditions persists for later calls, so a caller that fetches several numbers need check
    // only the last.
    BIGNUM* get() {
        BIGNUM* bn = ctx_ != nullptr && count_ < kMaxUsed ? BN_CTX_get(ctx_) : nullptr;
        if (bn != nullptr) {
            used_[count_++] = bn;
        }
        return bn;
    }
    // Clears every number of the frame (inputs and results may be secret).
    void wipe() {
        for (int i = 0; i < count_; ++i) {
            // This has to happen before the destructor, which hands the numbers back to the
            // context with their contents in place.
            BN_clear(used_[i]);
        }
    }

private:
    BN_CTX* ctx_;
    bool own_;
    // blindedQuotient fetches exactly eight numbers; a ninth there needs a higher limit, or get
    // returns null.
    static constexpr int kMaxUsed = 8;
    BIGNUM* used_[kMaxUsed] = {};
    int count_ = 0;
};

// Acts only when flags contains TAMSEC_BN_FLAG_CONSTTIME; other bits are ignored. OpenSSL chooses
// its constant-time routines by the flag on the operands, so the marking must come before the
// operation.
void constTime(uint32_t flags, BIGNUM* a, BIGNUM* b = nullptr, BIGNUM* c = nullptr, BIGNUM* d = nullptr) {
    if ((flags & TAMSEC_BN_FLAG_CONSTTIME) == 0) {
        return;
    }
    for (BIGNUM* bn : {a, b, c, d}) {
        if (bn != nullptr) {
            BN_set_flags(bn, BN_FLG_CONSTTIME);
        }
    }
}

// Either output may be null, but not both. A zero divisor returns 0 before an output is touched.
// For example, 17 divided by 5 stores 3 in q and 2 in r.
int divide(uint32_t* q, uint32_t* r, const uint32_t* a, uint32_t aDigits, const uint32_t* d, uint32_t dDigits,
           uint32_t flags) {
    if (a == nullptr || d == nullptr || (q == nullptr && r == nullptr)) {
        return 0;
    }
    Frame f(nullptr);
    BIGNUM* ba = f.get();
    BIGNUM* bd = f.get();
    BIGNUM* bq = f.get();
    BIGNUM* br = f.get();
    int ok = 0;
    if (br != nullptr && load(ba, a, aDigits) && load(bd, d, dDigits) && !BN_is_zero(bd)) {
        constTime(flags, ba, bd, bq, br);
        if (BN_div(bq, br, ba, bd, f.ctx()) == 1) {
            ok = 1;
            // A quotient can be as wide as its dividend: 200 words divided by one word may need
            // 200, which store refuses. The remainder is still stored then, although the result is
            // 0.
            if (q != nullptr && !store(q, bq)) {
                ok = 0;
            }
            if (r != nullptr && !store(r, br)) {
                ok = 0;
            }
        }
    }
    f.wipe();
    return ok;
}

using ModOp = int (*)(BIGNUM*, const BIGNUM*, const BIGNUM*, const BIGNUM*, BN_CTX*);
using PlainOp = int (*)(BIGNUM*, const BIGNUM*, const BIGNUM*, BN_CTX*);

// r = op(a, b) mod m (BN_mod_mul, BN_mod_exp, BN_mod_add), b with bDigits digits; 0 for a null argument, a zero
// modulus or a failure.
int modOp(ModOp op, uint32_t* r, const uint32_t* a, const uint32_t* b, uint32_t bDigits, const uint32_t* m,
          uint32_t digits, BN_CTX* ctx, uint32_t flags) {
    if (r == nullptr || a == nullptr || b == nullptr || m == nullptr) {
        return 0;
    }
    Frame f(ctx);
    BIGNUM* ba = f.get();
    BIGNUM* bb = f.get();
    BIGNUM* bm = f.get();
    BIGNUM* br = f.get();
    int ok = 0;
    // b has its own length because an exponent may be longer or shorter than the modulus. A
    // failure up to and including op leaves r unchanged.
    if (br != nullptr && load(ba, a, digits) && load(bb, b, bDigits) && load(bm, m, digits) && !BN_is_zero(bm)) {
        constTime(flags, ba, bb, bm, br);
        ok = op(br, ba, bb, bm, f.ctx()) == 1 && store(r, br) ? 1 : 0;
    }
    f.wipe();
    return ok;
}

int modMul(uint32_t* r, const uint32_t* a, const uint32_t* b, const uint32_t* m, uint32_t digits, BN_CTX* ctx,
           uint32_t flags) {
    return modOp(BN_mod_mul, r, a, b, digits, m, digits, ctx, flags);
}

// With the constant-time flag set, OpenSSL's BN_mod_exp supports odd moduli only, so an even
// modulus then gives 0.
int modExp(uint32_t* r, const uint32_t* base, const uint32_t* e, uint32_t eDigits, const uint32_t* m, uint32_t digits,
           uint32_t flags) {
    return modOp(BN_mod_exp, r, base, e, eDigits, m, digits, nullptr, flags);
}

// r = op(a, b) (BN_mul, BN_gcd); 0 for a null argument or a failure.
int plainOp(PlainOp op, uint32_t* r, const uint32_t* a, const uint32_t* b, uint32_t digits) {
    if (r == nullptr || a == nullptr || b == nullptr) {
        return 0;
    }
    Frame f(nullptr);
    BIGNUM* ba = f.get();
    BIGNUM* bb = f.get();
    BIGNUM* br = f.get();
    int ok = 0;
    if (br != nullptr && load(ba, a, digits) && load(bb, b, digits)) {
        ok = op(br, ba, bb, f.ctx()) == 1 && store(r, br) ? 1 : 0;
    }
    f.wipe();
    return ok;
}

// Finds r with a r = 1 mod m; for a = 3 and m = 7 that is 5. noInverse may be null; it separates a
// value that has no inverse from other failures, which the return value alone does not.
int modInv(uint32_t* r, const uint32_t* a, const uint32_t* m, uint32_t digits, BN_CTX* ctx, uint32_t flags,
           int* noInverse) {
    if (noInverse != nullptr) {
        *noInverse = 0;
    }
    if (r == nullptr || a == nullptr || m == nullptr) {
        return 0;
    }
    Frame f(ctx);
    BIGNUM* ba = f.get();
    BIGNUM* bm = f.get();
    BIGNUM* br = f.get();
    int ok = 0;
    if (br != nullptr && load(ba, a, digits) && load(bm, m, digits) && !BN_is_zero(bm)) {
        constTime(flags, ba, bm, br);
        // A missing inverse is an ordinary outcome, so errors raised from here on are dropped
        // again, while entries queued earlier stay.
        ERR_set_mark();
        if (BN_mod_inverse(br, ba, bm, f.ctx()) != nullptr) {
            ok = store(r, br) ? 1 : 0;
        } else {
            // The reason must be read before ERR_pop_to_mark removes it. With a = 2 and m = 4 it
            // is BN_R_NO_INVERSE and noInverse becomes 1; an allocation failure leaves it 0.
            unsigned long err = ERR_peek_last_error();
            if (noInverse != nullptr && ERR_GET_LIB(err) == ERR_LIB_BN && ERR_GET_REASON(err) == BN_R_NO_INVERSE) {
                *noInverse = 1;
            }
            std::memset(r, 0, kMaxBytes);
        }
        ERR_pop_to_mark();
    }
    f.wipe();
    return ok;
}

// The numbers of values (each marked constant-time) in a frame: null when one cannot be had.
bool loadAll(Frame* f, std::initializer_list<std::pair<BIGNUM**, const uint32_t*>> values) {
    // Null words leave the number at the zero BN_CTX_get supplies, which serves scratch numbers
    // and an absent k. Other arrays are read over 129 words, whatever the size of n. After a
    // failure the remaining pointers are unset and must not be used.
    for (const auto& [bn, words] : values) {
        *bn = f->get();
        if (*bn == nullptr || (words != nullptr && !load(*bn, words, TAMSEC_BN_MAX_DIGITS))) {
            return false;
        }
        BN_set_flags(*bn, BN_FLG_CONSTTIME);
    }
    return true;
}

// s = (a + d r) / k mod n, or (a - d r) / (1 + d) mod n without k, every value blinded by b:
// s = (b a +- (b d) r) / (b k or b + b d). The blinded denominator is inverted without branches.
bool blindedQuotient(uint32_t* s, const uint32_t* a, const uint32_t* d, const uint32_t* r, const uint32_t* k,
                     const uint32_t* n, const uint32_t* blind) {
    Frame f(nullptr);
    BIGNUM *ba, *bd, *br, *bk, *bn, *bb, *t, *u;
    bool ok = loadAll(&f, {{&ba, a}, {&bd, d}, {&br, r}, {&bk, k}, {&bn, n}, {&bb, blind}, {&t, nullptr},
                           {&u, nullptr}}) &&
              !BN_is_zero(bn);
    BN_CTX* ctx = f.ctx();
    // u first holds (b d) r and must be folded into ba before it is reused for the denominator.
    // With n = 11, k = 3, d = 2, r = 5, a = 4, b = 6: t = 1, u = 5, ba = 2 + 5 = 7, then u = 18
    // mod 11 = 7, whose inverse is 8, so s = 56 mod 11 = 1.
    ok = ok && BN_mod_mul(t, bb, bd, bn, ctx) == 1 && BN_mod_mul(u, t, br, bn, ctx) == 1 &&
         BN_mod_mul(ba, bb, ba, bn, ctx) == 1 &&
         (k != nullptr ? BN_mod_add(ba, ba, u, bn, ctx) : BN_mod_sub(ba, ba, u, bn, ctx)) == 1 &&
         (k != nullptr ? BN_mod_mul(u, bb, bk, bn, ctx) : BN_mod_add(u, t, bb, bn, ctx)) == 1;
    if (ok) {
        ERR_set_mark();
        // For a prime n this fails when the denominator is 0 mod n: blind or k is a multiple of n,
        // or d = n - 1 in the form without k.
        ok = BN_mod_inverse(u, u, bn, ctx) != nullptr;
        ERR_pop_to_mark();
    }
    ok = ok && BN_mod_mul(ba, ba, u, bn, ctx) == 1 && store(s, ba);
    f.wipe();
    return ok;
}

}  // namespace

namespace tamsec_bn {

bool signatureValue(uint32_t* s, const uint32_t* k, const uint32_t* d, const uint32_t* r, const uint32_t* e,
                    const uint32_t* n, const uint32_t* blind) {
    // A null k would select the SM2 formula in blindedQuotient, so it is refused first.
    return k != nullptr && blindedQuotient(s, e, d, r, k, n, blind);
}

// k goes in as the numerator term, and the null in the k position selects subtraction and the
// denominator b + b d. With n = 11, k = 3, d = 2, r = 5, blind = 6 the numerator is 7 - 5 = 2, the
// denominator 7, and s = 2 * 8 mod 11 = 5.
bool sm2SignatureValue(uint32_t* s, const uint32_t* k, const uint32_t* d, const uint32_t* r, const uint32_t* n,
                       const uint32_t* blind) {
    return blindedQuotient(s, k, d, r, nullptr, n, blind);
}

}  // namespace tamsec_bn

extern "C" {

// The product can be twice as wide as the inputs: two 65-word factors may need 130 words, in which
// case r is zeroed and the result is 0.
int tamsec_BN_Mul(uint32_t* r, const uint32_t* a, const uint32_t* b, uint32_t digits) {
    return plainOp(BN_mul, r, a, b, digits);
}

int tamsec_BN_Div(uint32_t* q, uint32_t* r, const uint32_t* a, uint32_t aDigits, const uint32_t* d, uint32_t dDigits) {
    return divide(q, r, a, aDigits, d, dDigits, 0);
}

int tamsec_BN_Div_Const_Time(uint32_t* q, uint32_t* r, const uint32_t* a, uint32_t aDigits, const uint32_t* d,
                             uint32_t dDigits, uint32_t flags) {
    return divide(q, r, a, aDigits, d, dDigits, flags);
}

int tamsec_BN_Mod(uint32_t* r, const uint32_t* a, uint32_t aDigits, const uint32_t* m, uint32_t mDigits) {
    return divide(nullptr, r, a, aDigits, m, mDigits, 0);
}

int tamsec_BN_Mod_Const_Time(uint32_t* r, const uint32_t* a, uint32_t aDigits, const uint32_t* m, uint32_t mDigits,
                             uint32_t flags) {
    return divide(nullptr, r, a, aDigits, m, mDigits, flags);
}

int tamsec_BN_ModMul(uint32_t* r, const uint32_t* a, const uint32_t* b, const uint32_t* m, uint32_t digits) {
    return modMul(r, a, b, m, digits, nullptr, 0);
}

int tamsec_BN_ModMul_ctx(uint32_t* r, const uint32_t* a, const uint32_t* b, const uint32_t* m, uint32_t digits,
                         BN_CTX* ctx) {
    // Null is refused because Frame would take it as a request for a private context.
    if (ctx == nullptr) {
        return 0;
    }
    return modMul(r, a, b, m, digits, ctx, 0);
}

int tamsec_BN_ModMul_Const_Time(uint32_t* r, const uint32_t* a, const uint32_t* b, const uint32_t* m, uint32_t digits,
                                uint32_t flags) {
    return modMul(r, a, b, m, digits, nullptr, flags);
}

int tamsec_BN_ModExp(uint32_t* r, const uint32_t* base, const uint32_t* exponent, uint32_t exponentDigits,
                     const uint32_t* m, uint32_t digits) {
    return modExp(r, base, exponent, exponentDigits, m, digits, 0);
}

int tamsec_BN_ModExp_Const_Time(uint32_t* r, const uint32_t* base, const uint32_t* exponent, uint32_t exponentDigits,
                                const uint32_t* m, uint32_t digits, uint32_t flags) {
    return modExp(r, base, exponent, exponentDigits, m, digits, flags);
}

int tamsec_BN_ModInv(uint32_t* r, const uint32_t* a, const uint32_t* m, uint32_t digits) {
    return modInv(r, a, m, digits, nullptr, 0, nullptr);
}

int tamsec_BN_ModInv_ctx(uint32_t* r, const uint32_t* a, const uint32_t* m, uint32_t digits, BN_CTX* ctx) {
    if (ctx == nullptr) {
        return 0;
    }
    return modInv(r, a, m, digits, ctx, 0, nullptr);
}

int tamsec_BN_ModInv_Const_Time(uint32_t* r, const uint32_t* a, const uint32_t* m, uint32_t digits, uint32_t flags,
                                int* noInverse) {
    return modInv(r, a, m, digits, nullptr, flags, noInverse);
}

// p must be prime, as BN_mod_sqrt requires. With p = 7, a = 2 has the roots 3 and 4, and either
// may be returned; a = 3 has none, which gives 0 and leaves r unchanged.
int tamsec_BN_ModSqrt(uint32_t* r, const uint32_t* a, const uint32_t* p, uint32_t digits) {
    if (r == nullptr || a == nullptr || p == nullptr) {
        return 0;
    }
    Frame f(nullptr);
    BIGNUM* ba = f.get();
    BIGNUM* bp = f.get();
    BIGNUM* br = f.get();
    int ok = 0;
    if (br != nullptr && load(ba, a, digits) && load(bp, p, digits) && !BN_is_zero(bp)) {
        ERR_set_mark();
        ok = BN_mod_sqrt(br, ba, bp, f.ctx()) != nullptr && store(r, br) ? 1 : 0;
        ERR_pop_to_mark();
    }
    f.wipe();
    return ok;
}

int tamsec_BN_Gcd(uint32_t* r, const uint32_t* a, const uint32_t* b, uint32_t digits) {
    return plainOp(BN_gcd, r, a, b, digits);
}

// The operands need not be below m: 9 + 4 mod 7 gives 6.
int tamsec_BN_modAdd(uint32_t* r, const uint32_t* a, const uint32_t* b, const uint32_t* m, uint32_t digits) {
    return modOp(BN_mod_add, r, a, b, digits, m, digits, nullptr, 0);
}

}  // extern "C"
