// Allocated 129-word numbers and the argument-checking wrappers over OpenSSL's BIGNUM functions.
#include <openssl/bn.h>

#include <cstring>

#include "sec_bigint.h"
#include "sec_error.h"
#include "sec_log.h"

// Keeps big numbers in fixed arrays of TAMSEC_BN_MAX_DIGITS 32-bit words, and forwards BIGNUM
// calls to OpenSSL. The array functions convert through tamsec_BN_Decode and tamsec_BN_Encode:
// words run from least to most significant, while bytes are big-endian. The BIGNUM functions hold
// no state of their own; the checked ones test arguments, log a bad one and return a failure value
// before OpenSSL is reached. That value is 0, -1, null or all ones depending on the function, so a
// caller has to know which one applies.
#define LOG_AT(level, text) SEC_log(level, __FILE__, __LINE__, "%s", text)
// The name must be a string literal, because it is joined to the message at compile time. The
// logged line is that of the calling wrapper, where the macro expands.
#define BAD_INPUT(name) LOG_AT(SEC_LOG_ERROR, name ": Invalid Input parameter")
#define BAD_INPUT_SP(name) LOG_AT(SEC_LOG_ERROR, name " : Invalid Input parameter")

extern "C" {

// ---- Allocated numbers ------------------------------------------------------------------------------------

uint32_t* tamsec_bn_new(void) {
    void* mem = nullptr;
    // The full capacity is requested whatever the value will be, because no length is stored and
    // the functions here work on all TAMSEC_BN_MAX_DIGITS words.
    if (tamsec_malloc(&mem, sizeof(uint32_t) * TAMSEC_BN_MAX_DIGITS) != 0 || mem == nullptr) {
        LOG_AT(SEC_LOG_FATAL, "tamsec_bn_new: failed to allocate memory");
        return nullptr;
    }
    return static_cast<uint32_t*>(mem);
}

// The array must have the full capacity, as those from tamsec_bn_new and tamsec_bn_bin2bn do,
// because all of it is overwritten. Null does nothing.
void tamsec_bn_free(uint32_t* number) {
    if (number != nullptr) {
        // The wipe has to come before the release, since the memory may not be touched afterwards.
        tamsec_cleanseData(number, sizeof(uint32_t) * TAMSEC_BN_MAX_DIGITS);
        tamsec_free(number);
    }
}

// Reads big-endian bytes into number, or into a new array if number is null; the caller then
// releases that array with tamsec_bn_free. Bytes 00 01 02 03 04 05 give word 0 = 0x02030405 and
// word 1 = 1, with the higher words cleared. Input longer than the array loses its most
// significant bytes.
uint32_t* tamsec_bn_bin2bn(const uint8_t* bytes, uint32_t count, uint32_t* number) {
    if (bytes == nullptr && count != 0) {
        LOG_AT(SEC_LOG_FATAL, "tamsec_bn_bin2bn: invalid parameters");
        return nullptr;
    }
    if (number == nullptr) {
        void* mem = nullptr;
        if (tamsec_malloc(&mem, sizeof(uint32_t) * TAMSEC_BN_MAX_DIGITS) != 0 || mem == nullptr) {
            LOG_AT(SEC_LOG_FATAL, "tamsec_bn_bin2bn: memory allocation failed");
            return nullptr;
        }
        number = static_cast<uint32_t*>(mem);
    }
    if (count != 0) {
        tamsec_BN_Decode(number, TAMSEC_BN_MAX_DIGITS, bytes, count);
    }
    return number;
}

// Writes the value without leading zero bytes and returns how many bytes were written. No buffer
// size is passed, so out needs room for up to 4 * TAMSEC_BN_MAX_DIGITS bytes.
int tamsec_bn_bn2bin(const uint32_t* number, uint8_t* out) {
    if (number == nullptr || out == nullptr) {
        LOG_AT(SEC_LOG_FATAL, "tamsec_bn_bn2bin: invalid parameters");
        return -1;
    }
    // Rounds bits up to whole bytes: 33 bits give 40 / 8 = 5. Zero has 0 bits, so nothing is
    // written and 0 is returned.
    uint32_t bytes = (tamsec_BN_Bits(number, TAMSEC_BN_MAX_DIGITS) + 7) / 8;
    tamsec_BN_Encode(out, bytes, number, TAMSEC_BN_MAX_DIGITS);
    return static_cast<int>(bytes);
}

// The count comes back through bits and the return value carries the status, so a zero number is
// not mistaken for an error.
uint32_t tamsec_bn_num_bits(const uint32_t* number, uint32_t* bits) {
    if (number == nullptr || bits == nullptr) {
        LOG_AT(SEC_LOG_FATAL, "tamsec_bn_num_bits: invalid parameters");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    *bits = tamsec_BN_Bits(number, TAMSEC_BN_MAX_DIGITS);
    return 0;
}

// ---- Wrappers without checks --------------------------------------------------------------------------------

BIGNUM* tamsec_ossl_wrap_BN_new(void) { return BN_new(); }
void tamsec_ossl_wrap_BN_free(BIGNUM* a) { BN_free(a); }
// Overwrites the value before releasing it, which BN_free does not promise; use it for numbers
// that held secrets.
void tamsec_ossl_wrap_BN_clear_free(BIGNUM* a) { BN_clear_free(a); }
BN_CTX* tamsec_ossl_wrap_BN_CTX_new(void) { return BN_CTX_new(); }
void tamsec_ossl_wrap_BN_CTX_free(BN_CTX* ctx) { BN_CTX_free(ctx); }
BN_MONT_CTX* tamsec_ossl_wrap_BN_MONT_CTX_new(void) { return BN_MONT_CTX_new(); }
void tamsec_ossl_wrap_BN_MONT_CTX_free(BN_MONT_CTX* mont) { BN_MONT_CTX_free(mont); }
int tamsec_ossl_wrap_BN_cmp(const BIGNUM* a, const BIGNUM* b) { return BN_cmp(a, b); }
BIGNUM* tamsec_ossl_wrap_BN_dup(const BIGNUM* a) { return BN_dup(a); }
// OpenSSL allocates a number when *a is null and otherwise overwrites the one already there.
int tamsec_ossl_wrap_BN_hex2bn(BIGNUM** a, const char* text) { return BN_hex2bn(a, text); }

// ---- Checked wrappers ---------------------------------------------------------------------------------------

void tamsec_ossl_wrap_BN_CTX_start(BN_CTX* ctx) {
    if (ctx == nullptr) {
        BAD_INPUT("tamsec_ossl_wrap_BN_CTX_start");
        return;
    }
    BN_CTX_start(ctx);
}

// Must pair with an earlier BN_CTX_start. Numbers taken with BN_CTX_get in between go back to the
// context and may not be used after this.
void tamsec_ossl_wrap_BN_CTX_end(BN_CTX* ctx) {
    if (ctx == nullptr) {
        BAD_INPUT("tamsec_ossl_wrap_BN_CTX_end");
        return;
    }
    BN_CTX_end(ctx);
}

// The number belongs to ctx, so the caller must not free it.
BIGNUM* tamsec_ossl_wrap_BN_CTX_get(BN_CTX* ctx) {
    if (ctx == nullptr) {
        BAD_INPUT("tamsec_ossl_wrap_BN_CTX_get");
        return nullptr;
    }
    return BN_CTX_get(ctx);
}

int tamsec_ossl_wrap_BN_MONT_CTX_set(BN_MONT_CTX* mont, const BIGNUM* mod, BN_CTX* ctx) {
    // The null tests come first so that BN_is_zero is not given a null mod. A zero modulus has no
    // Montgomery form and is refused here.
    if (mont == nullptr || mod == nullptr || ctx == nullptr || BN_is_zero(mod)) {
        BAD_INPUT("tamsec_ossl_wrap_BN_MONT_CTX_set");
        return 0;
    }
    return BN_MONT_CTX_set(mont, mod, ctx);
}

int tamsec_ossl_wrap_BN_mod_exp_mont_word(BIGNUM* r, uint64_t a, const BIGNUM* p, const BIGNUM* m, BN_CTX* ctx,
                                          BN_MONT_CTX* mont) {
    // A null ctx is let through when a or the exponent is zero: a = 0, p = 5 is forwarded, a = 2,
    // p = 5 is not. The test of p for null must stay ahead of BN_is_zero(p).
    if (r == nullptr || p == nullptr || m == nullptr || (ctx == nullptr && a != 0 && !BN_is_zero(p))) {
        BAD_INPUT("tamsec_ossl_wrap_BN_mod_exp_mont_word");
        return 0;
    }
    return BN_mod_exp_mont_word(r, a, p, m, ctx, mont);
}

int tamsec_ossl_wrap_BN_mod_exp_mont(BIGNUM* r, const BIGNUM* a, const BIGNUM* p, const BIGNUM* m, BN_CTX* ctx,
                                     BN_MONT_CTX* mont) {
    // With a zero exponent neither the base nor ctx is demanded. A null mont is not refused,
    // because OpenSSL then sets up a Montgomery context itself.
    if (r == nullptr || p == nullptr || m == nullptr || (!BN_is_zero(p) && (a == nullptr || ctx == nullptr))) {
        BAD_INPUT("tamsec_ossl_wrap_BN_mod_exp_mont");
        return 0;
    }
    return BN_mod_exp_mont(r, a, p, m, ctx, mont);
}

int tamsec_ossl_wrap_BN_mod_exp(BIGNUM* r, const BIGNUM* a, const BIGNUM* p, const BIGNUM* m, BN_CTX* ctx) {
    if (r == nullptr || a == nullptr || p == nullptr || m == nullptr || ctx == nullptr) {
        BAD_INPUT_SP("tamsec_ossl_wrap_BN_mod_exp");
        return 0;
    }
    return BN_mod_exp(r, a, p, m, ctx);
}

int tamsec_ossl_wrap_BN_add(BIGNUM* r, const BIGNUM* a, const BIGNUM* b) {
    if (r == nullptr || a == nullptr || b == nullptr) {
        BAD_INPUT("tamsec_ossl_wrap_BN_add");
        return 0;
    }
    return BN_add(r, a, b);
}

int tamsec_ossl_wrap_BN_sub(BIGNUM* r, const BIGNUM* a, const BIGNUM* b) {
    if (r == nullptr || a == nullptr || b == nullptr) {
        BAD_INPUT("tamsec_ossl_wrap_BN_sub");
        return 0;
    }
    return BN_sub(r, a, b);
}

int tamsec_ossl_wrap_BN_add_word(BIGNUM* a, uint64_t w) {
    if (a == nullptr) {
        BAD_INPUT("tamsec_ossl_wrap_BN_add_word");
        return 0;
    }
    return BN_add_word(a, w);
}

int tamsec_ossl_wrap_BN_mul_word(BIGNUM* a, uint64_t w) {
    if (a == nullptr) {
        BAD_INPUT_SP("tamsec_ossl_wrap_BN_mul_word");
        return 0;
    }
    return BN_mul_word(a, w);
}

int tamsec_ossl_wrap_BN_set_word(BIGNUM* a, uint64_t w) {
    if (a == nullptr) {
        BAD_INPUT("tamsec_ossl_wrap_BN_set_word");
        return 0;
    }
    return BN_set_word(a, w);
}

// Cuts a in place to its lowest n bits. OpenSSL can also return 0 when a is already shorter than
// that, so 0 does not prove a null argument.
int tamsec_ossl_wrap_BN_mask_bits(BIGNUM* a, int n) {
    if (a == nullptr) {
        BAD_INPUT("tamsec_ossl_wrap_BN_mask_bits");
        return 0;
    }
    return BN_mask_bits(a, n);
}

int tamsec_ossl_wrap_BN_is_bit_set(const BIGNUM* a, int n) {
    if (a == nullptr) {
        BAD_INPUT("tamsec_ossl_wrap_BN_is_bit_set");
        return 0;
    }
    return BN_is_bit_set(a, n);
}

// Divides in place: a becomes the quotient and the remainder is returned, so 17 divided by 5
// leaves 3 in a and returns 2. All ones is also OpenSSL's own error value here.
uint64_t tamsec_ossl_wrap_BN_div_word(BIGNUM* a, uint64_t w) {
    if (a == nullptr) {
        BAD_INPUT_SP("tamsec_ossl_wrap_BN_div_word");
        return static_cast<uint64_t>(-1);
    }
    return BN_div_word(a, w);
}

// OpenSSL returns all ones when the value does not fit one word.
uint64_t tamsec_ossl_wrap_BN_get_word(const BIGNUM* a) {
    if (a == nullptr) {
        BAD_INPUT("tamsec_ossl_wrap_BN_get_word");
        return 0;
    }
    return BN_get_word(a);
}

int tamsec_ossl_wrap_BN_lshift(BIGNUM* r, const BIGNUM* a, int n) {
    if (r == nullptr || a == nullptr || n < 0) {
        BAD_INPUT("tamsec_ossl_wrap_BN_lshift");
        return 0;
    }
    return BN_lshift(r, a, n);
}

int tamsec_ossl_wrap_BN_rshift(BIGNUM* r, const BIGNUM* a, int n) {
    if (r == nullptr || a == nullptr || n < 0) {
        BAD_INPUT("tamsec_ossl_wrap_BN_rshift");
        return 0;
    }
    return BN_rshift(r, a, n);
}

BIGNUM* tamsec_ossl_wrap_BN_copy(BIGNUM* a, const BIGNUM* b) {
    if (a == nullptr || b == nullptr) {
        BAD_INPUT_SP("tamsec_ossl_wrap_BN_copy");
        return nullptr;
    }
    return BN_copy(a, b);
}

int tamsec_ossl_wrap_BN_bn2bin(const BIGNUM* a, uint8_t* out) {
    if (a == nullptr || out == nullptr) {
        LOG_AT(SEC_LOG_ERROR, "tamsec_ossl_wrap_BN_bn2bin: Invalid Input paramter");
        return -1;
    }
    return BN_bn2bin(a, out);
}

BIGNUM* tamsec_ossl_wrap_BN_bin2bn(const uint8_t* bytes, int length, BIGNUM* ret) {
    // Tested before the pointer, so null with length -1 is logged as a negative length.
    if (length < 0) {
        LOG_AT(SEC_LOG_ERROR, "tamsec_ossl_wrap_BN_bin2bn: Negative value is passed as length");
        return nullptr;
    }
    if (bytes == nullptr && length != 0) {
        BAD_INPUT("tamsec_ossl_wrap_BN_bin2bn");
        return nullptr;
    }
    // A null pointer gets this far only with length 0. The static byte gives OpenSSL a valid
    // address, and the result is the number zero.
    static const uint8_t kNothing = 0;
    return BN_bin2bn(bytes != nullptr ? bytes : &kNothing, length, ret);
}

// The caller owns the returned string and releases it with OPENSSL_free.
char* tamsec_ossl_wrap_BN_bn2hex(const BIGNUM* a) {
    if (a == nullptr) {
        BAD_INPUT("tamsec_ossl_wrap_BN_bn2hex");
        return nullptr;
    }
    return BN_bn2hex(a);
}

char* tamsec_ossl_wrap_BN_bn2dec(const BIGNUM* a) {
    if (a == nullptr) {
        BAD_INPUT("tamsec_ossl_wrap_BN_bn2dec");
        return nullptr;
    }
    return BN_bn2dec(a);
}

int tamsec_ossl_wrap_BN_num_bits(const BIGNUM* a) {
    if (a == nullptr) {
        BAD_INPUT("tamsec_ossl_wrap_BN_num_bits");
        return -1;
    }
    return BN_num_bits(a);
}

// Depends on the -1 that tamsec_ossl_wrap_BN_num_bits returns for null, which also does the
// logging. A value of 40 has 6 bits, so (6 + 7) / 8 = 1 byte.
int tamsec_ossl_wrap_BN_num_bytes(const BIGNUM* a) {
    int bits = tamsec_ossl_wrap_BN_num_bits(a);
    return bits < 0 ? -1 : (bits + 7) / 8;
}

int tamsec_ossl_wrap_BN_rand(BIGNUM* rnd, int bits, int top, int bottom) {
    // A top of 1 asks for the two highest bits to be set, which a one-bit number cannot hold, so
    // one bit goes with top -1 or 0.
    if (rnd == nullptr || bits < 0 || bits > 0x7FFFFFF8 || (bits == 1 && top != -1 && top != 0)) {
        BAD_INPUT("tamsec_ossl_wrap_BN_rand");
        return 0;
    }
    // BN_pseudo_rand is BN_rand since OpenSSL 1.1.
    return BN_rand(rnd, bits, top, bottom);
}

int tamsec_ossl_wrap_BN_is_odd(const BIGNUM* a) {
    if (a == nullptr) {
        BAD_INPUT("tamsec_ossl_wrap_BN_is_odd");
        return 0;
    }
    return BN_is_odd(a);
}

int tamsec_ossl_wrap_BN_is_zero(const BIGNUM* a) {
    if (a == nullptr) {
        BAD_INPUT("tamsec_ossl_wrap_BN_is_zero");
        return 0;
    }
    return BN_is_zero(a);
}

int tamsec_ossl_wrap_BN_is_negative(const BIGNUM* a) {
    if (a == nullptr) {
        BAD_INPUT("tamsec_ossl_wrap_BN_is_negative");
        return 0;
    }
    // Zero is reported as not negative whatever its sign field says.
    return !BN_is_zero(a) && BN_is_negative(a) ? 1 : 0;
}

int tamsec_ossl_wrap_BN_set_flags(BIGNUM* a, int flag) {
    // Other flags are refused because OpenSSL uses some of them to track how the number was
    // allocated.
    if (a == nullptr || flag != BN_FLG_CONSTTIME) {
        BAD_INPUT("tamsec_ossl_wrap_BN_set_flags");
        return 0;
    }
    BN_set_flags(a, BN_FLG_CONSTTIME);
    return 1;
}

int tamsec_ossl_wrap_BN_get_flags(const BIGNUM* a, int flag) {
    if (a == nullptr || flag != BN_FLG_CONSTTIME) {
        BAD_INPUT("tamsec_ossl_wrap_BN_get_flags");
        return 0;
    }
    return BN_get_flags(a, BN_FLG_CONSTTIME) != 0 ? 1 : 0;
}

void tamsec_ossl_wrap_BN_clear(BIGNUM* a) {
    if (a == nullptr) {
        BAD_INPUT_SP("tamsec_ossl_wrap_BN_clear");
        return;
    }
    BN_clear(a);
}

}  // extern "C"
