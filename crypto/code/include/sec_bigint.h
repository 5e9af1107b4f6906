#ifndef TAMSEC_SEC_BIGINT_H
#define TAMSEC_SEC_BIGINT_H
/*
 * Big numbers in their three forms: SEC_BIGINT_S (a length and up to 516 big-endian bytes) at the interfaces,
 * word arrays (little-endian 32-bit words, normally 129 of them) inside the algorithms (tamsec_BN_*), and
 * OpenSSL BIGNUMs behind argument-checking wrappers (tamsec_ossl_wrap_BN_*). Word arrays are never handed to
 * OpenSSL in place: they are converted into BIGNUMs and back, and the temporaries are wiped.
 */
#include <stdint.h>

#include "sec_sys.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct bignum_st BIGNUM;
typedef struct bignum_ctx BN_CTX;
typedef struct bn_mont_ctx_st BN_MONT_CTX;

/* ---- SEC_BIGINT_S ------------------------------------------------------------------------------------------ */

#define SEC_BIGINT_MAX_LEN 516
/* The standard word-array size: 129 digits of 32 bits (516 bytes). */
#define TAMSEC_BN_MAX_DIGITS 129

typedef struct {
    uint32_t uiLength;                /* value bytes in use, 0 to 516 */
    uint8_t aVal[SEC_BIGINT_MAX_LEN]; /* big-endian; leading zero bytes allowed */
} SEC_BIGINT_S;

/* 0; 0x73010021 when either is null. */
TAMSEC_CRYPTO_API uint32_t SEC_cpyBigInt(SEC_BIGINT_S* dest, const SEC_BIGINT_S* src);
/* 0 equal; otherwise the difference of the significant lengths or the first differing byte's comparison;
 * -1 when either is null. */
TAMSEC_CRYPTO_API int SEC_cmpBigInt(const SEC_BIGINT_S* a, const SEC_BIGINT_S* b);
/* A new copy from tamsec_malloc (free with tamsec_free), or null. */
TAMSEC_CRYPTO_API SEC_BIGINT_S* SEC_dupBigInt(const SEC_BIGINT_S* src);
/* 0; -1 for a null destination. A negative value gives 00 and its four two's complement bytes. */
TAMSEC_CRYPTO_API int SEC_assignToBigInt(int32_t value, SEC_BIGINT_S* dest);
/* Hexadecimal text (optionally "0x"-prefixed) into dest: 0; -1 for bad input or more than 516 bytes;
 * 0x73010048 when memory is short. */
TAMSEC_CRYPTO_API uint32_t SEC_cvtToBigInt(const char* text, SEC_BIGINT_S* dest);
/* Words (byteLength / 4 of them) into dest without leading zero bytes: 0; 1 for a null pointer. */
TAMSEC_CRYPTO_API uint32_t crypt_cvtInt(SEC_BIGINT_S* dest, const uint32_t* words, uint32_t byteLength);
/* src's value into capacity / 4 words: 0; 1 for a null pointer. */
TAMSEC_CRYPTO_API uint32_t crypt_cvtOcts(const SEC_BIGINT_S* src, uint32_t* words, uint32_t capacity);

/* ---- Word arrays computed here ------------------------------------------------------------------------------ */

/* Big-endian bytes into digits words (surplus high bytes ignored, missing words zero). */
TAMSEC_CRYPTO_API void tamsec_BN_Decode(uint32_t* words, uint32_t digits, const uint8_t* bytes, uint32_t count);
/* Exactly count big-endian bytes (zero-filled in front, words that do not fit dropped). */
TAMSEC_CRYPTO_API void tamsec_BN_Encode(uint8_t* bytes, uint32_t count, const uint32_t* words, uint32_t digits);

/* r = a over digits words (they may overlap); then r = 0. */
TAMSEC_CRYPTO_API void tamsec_BN_Assign(uint32_t* r, const uint32_t* a, uint32_t digits);
TAMSEC_CRYPTO_API void tamsec_BN_AssignZero(uint32_t* r, uint32_t digits);
/* r = 2^bit; r = 0 when bit is at least 32 x digits. */
TAMSEC_CRYPTO_API void tamsec_BN_Assign2Exp(uint32_t* r, uint32_t bit, uint32_t digits);

/* The words, or bits, in use (0 for zero); 1 when a is zero, else 0. */
TAMSEC_CRYPTO_API uint32_t tamsec_BN_Digits(const uint32_t* a, uint32_t digits);
TAMSEC_CRYPTO_API uint32_t tamsec_BN_Bits(const uint32_t* a, uint32_t digits);
TAMSEC_CRYPTO_API int tamsec_BN_Zero(const uint32_t* a, uint32_t digits);

/* 1 when a > b, -1 when a < b, 0 when equal. */
TAMSEC_CRYPTO_API int tamsec_BN_Cmp(const uint32_t* a, const uint32_t* b, uint32_t digits);
/* r = a + b mod 2^(32 x digits); the carry. r may alias a or b. */
TAMSEC_CRYPTO_API uint32_t tamsec_BN_Add(uint32_t* r, const uint32_t* a, const uint32_t* b, uint32_t digits);
/* r = a - b mod 2^(32 x digits); the borrow. r may alias a or b. */
TAMSEC_CRYPTO_API uint32_t tamsec_BN_Sub(uint32_t* r, const uint32_t* a, const uint32_t* b, uint32_t digits);
/* r = a >> shift (shift below 32); the bits shifted out, at the top of a word. shift >= 32: nothing, 0. */
TAMSEC_CRYPTO_API uint32_t tamsec_BN_RShift(uint32_t* r, const uint32_t* a, uint32_t shift, uint32_t digits);

/* ---- Word arrays through OpenSSL ------------------------------------------------------------------------------
 * Every result area (r, q) holds 129 words and is cleared, then receives the result; 1 on success, 0 on failure
 * (a result of more than 129 words, division by zero, no inverse, memory). Bit 0 of flags asks for OpenSSL's
 * constant-time paths. */
#define TAMSEC_BN_FLAG_CONSTTIME 1U
/* r = a x b, both of digits words. */
TAMSEC_CRYPTO_API int tamsec_BN_Mul(uint32_t* r, const uint32_t* a, const uint32_t* b, uint32_t digits);

/* q = a / d and r = a mod d (either may be null when not wanted). The _Const_Time forms take flags. */
TAMSEC_CRYPTO_API int tamsec_BN_Div(uint32_t* q, uint32_t* r, const uint32_t* a, uint32_t aDigits, const uint32_t* d,
                                    uint32_t dDigits);
TAMSEC_CRYPTO_API int tamsec_BN_Div_Const_Time(uint32_t* q, uint32_t* r, const uint32_t* a, uint32_t aDigits,
                                               const uint32_t* d, uint32_t dDigits, uint32_t flags);

/* r = a mod m. */
TAMSEC_CRYPTO_API int tamsec_BN_Mod(uint32_t* r, const uint32_t* a, uint32_t aDigits, const uint32_t* m,
                                    uint32_t mDigits);
TAMSEC_CRYPTO_API int tamsec_BN_Mod_Const_Time(uint32_t* r, const uint32_t* a, uint32_t aDigits, const uint32_t* m,
                                               uint32_t mDigits, uint32_t flags);

/* r = a x b mod m. */
TAMSEC_CRYPTO_API int tamsec_BN_ModMul(uint32_t* r, const uint32_t* a, const uint32_t* b, const uint32_t* m,
                                       uint32_t digits);
/* As tamsec_BN_ModMul with the caller's context (one thread at a time). */
TAMSEC_CRYPTO_API int tamsec_BN_ModMul_ctx(uint32_t* r, const uint32_t* a, const uint32_t* b, const uint32_t* m,
                                           uint32_t digits, BN_CTX* ctx);
/* As tamsec_BN_ModMul, with flags. */
TAMSEC_CRYPTO_API int tamsec_BN_ModMul_Const_Time(uint32_t* r, const uint32_t* a, const uint32_t* b, const uint32_t* m,
                                                  uint32_t digits, uint32_t flags);

/* r = base^exponent mod m; the _Const_Time form takes flags. */
TAMSEC_CRYPTO_API int tamsec_BN_ModExp(uint32_t* r, const uint32_t* base, const uint32_t* exponent,
                                       uint32_t exponentDigits, const uint32_t* m, uint32_t digits);
TAMSEC_CRYPTO_API int tamsec_BN_ModExp_Const_Time(uint32_t* r, const uint32_t* base, const uint32_t* exponent,
                                                  uint32_t exponentDigits, const uint32_t* m, uint32_t digits,
                                                  uint32_t flags);

/* r = a^-1 mod m (with the caller's context: one thread at a time); 0 when there is none. */
TAMSEC_CRYPTO_API int tamsec_BN_ModInv(uint32_t* r, const uint32_t* a, const uint32_t* m, uint32_t digits);
TAMSEC_CRYPTO_API int tamsec_BN_ModInv_ctx(uint32_t* r, const uint32_t* a, const uint32_t* m, uint32_t digits,
                                           BN_CTX* ctx);
/* *noInverse (may be null) receives 1 when a has no inverse modulo m, else 0. */
TAMSEC_CRYPTO_API int tamsec_BN_ModInv_Const_Time(uint32_t* r, const uint32_t* a, const uint32_t* m, uint32_t digits,
                                                  uint32_t flags, int* noInverse);

/* r = a square root of a modulo the prime p; then the greatest common divisor; then a + b mod m. */
TAMSEC_CRYPTO_API int tamsec_BN_ModSqrt(uint32_t* r, const uint32_t* a, const uint32_t* p, uint32_t digits);
TAMSEC_CRYPTO_API int tamsec_BN_Gcd(uint32_t* r, const uint32_t* a, const uint32_t* b, uint32_t digits);
TAMSEC_CRYPTO_API int tamsec_BN_modAdd(uint32_t* r, const uint32_t* a, const uint32_t* b, const uint32_t* m,
                                       uint32_t digits);

/* ---- Allocated numbers (129 zero-filled words) ---------------------------------------------------------------- */

/* Null (logged) when memory is short. Free with tamsec_bn_free. */
TAMSEC_CRYPTO_API uint32_t* tamsec_bn_new(void);
/* Null is ignored. The words are wiped before they are freed. */
TAMSEC_CRYPTO_API void tamsec_bn_free(uint32_t* number);
/* The value of count bytes (only the last 516 count) into number, or into a new number when it is null; null on
 * error. count 0 leaves the number unchanged. */
TAMSEC_CRYPTO_API uint32_t* tamsec_bn_bin2bn(const uint8_t* bytes, uint32_t count, uint32_t* number);
/* (bits + 7) / 8 big-endian bytes written; -1 for null arguments. */
TAMSEC_CRYPTO_API int tamsec_bn_bn2bin(const uint32_t* number, uint8_t* out);
/* 0, or 0x73010021 for null arguments. */
TAMSEC_CRYPTO_API uint32_t tamsec_bn_num_bits(const uint32_t* number, uint32_t* bits);

/* ---- Checked OpenSSL BIGNUM wrappers ---------------------------------------------------------------------------
 * Each calls the OpenSSL function of the same name unless a check fails; a failed check logs at ERROR
 * "<wrapper>: Invalid Input parameter" and returns the value noted. */
/* Unchecked: OpenSSL's own handling of null applies (the frees and dup accept null). */
TAMSEC_CRYPTO_API BIGNUM* tamsec_ossl_wrap_BN_new(void);
TAMSEC_CRYPTO_API void tamsec_ossl_wrap_BN_free(BIGNUM* a);
TAMSEC_CRYPTO_API void tamsec_ossl_wrap_BN_clear_free(BIGNUM* a);
TAMSEC_CRYPTO_API BN_CTX* tamsec_ossl_wrap_BN_CTX_new(void);
TAMSEC_CRYPTO_API void tamsec_ossl_wrap_BN_CTX_free(BN_CTX* ctx);
TAMSEC_CRYPTO_API BN_MONT_CTX* tamsec_ossl_wrap_BN_MONT_CTX_new(void);
TAMSEC_CRYPTO_API void tamsec_ossl_wrap_BN_MONT_CTX_free(BN_MONT_CTX* mont);
TAMSEC_CRYPTO_API int tamsec_ossl_wrap_BN_cmp(const BIGNUM* a, const BIGNUM* b);
TAMSEC_CRYPTO_API BIGNUM* tamsec_ossl_wrap_BN_dup(const BIGNUM* a);
TAMSEC_CRYPTO_API int tamsec_ossl_wrap_BN_hex2bn(BIGNUM** a, const char* text);

/* Checked: a null argument is refused (logged) with 0 unless another result is noted. */
/* Nothing done without a context. */
TAMSEC_CRYPTO_API void tamsec_ossl_wrap_BN_CTX_start(BN_CTX* ctx);
TAMSEC_CRYPTO_API void tamsec_ossl_wrap_BN_CTX_end(BN_CTX* ctx);
/* Null without a context. */
TAMSEC_CRYPTO_API BIGNUM* tamsec_ossl_wrap_BN_CTX_get(BN_CTX* ctx);

/* 0 on a failed check (a null argument; for mod_exp_mont_word a null context is allowed when a or p is zero). */
TAMSEC_CRYPTO_API int tamsec_ossl_wrap_BN_MONT_CTX_set(BN_MONT_CTX* mont, const BIGNUM* mod, BN_CTX* ctx);
TAMSEC_CRYPTO_API int tamsec_ossl_wrap_BN_mod_exp_mont_word(BIGNUM* r, uint64_t a, const BIGNUM* p, const BIGNUM* m,
                                                            BN_CTX* ctx, BN_MONT_CTX* mont);
TAMSEC_CRYPTO_API int tamsec_ossl_wrap_BN_mod_exp_mont(BIGNUM* r, const BIGNUM* a, const BIGNUM* p, const BIGNUM* m,
                                                       BN_CTX* ctx, BN_MONT_CTX* mont);
TAMSEC_CRYPTO_API int tamsec_ossl_wrap_BN_mod_exp(BIGNUM* r, const BIGNUM* a, const BIGNUM* p, const BIGNUM* m,
                                                  BN_CTX* ctx);
TAMSEC_CRYPTO_API int tamsec_ossl_wrap_BN_add(BIGNUM* r, const BIGNUM* a, const BIGNUM* b);
TAMSEC_CRYPTO_API int tamsec_ossl_wrap_BN_sub(BIGNUM* r, const BIGNUM* a, const BIGNUM* b);
TAMSEC_CRYPTO_API int tamsec_ossl_wrap_BN_add_word(BIGNUM* a, uint64_t w);
TAMSEC_CRYPTO_API int tamsec_ossl_wrap_BN_mul_word(BIGNUM* a, uint64_t w);
TAMSEC_CRYPTO_API int tamsec_ossl_wrap_BN_set_word(BIGNUM* a, uint64_t w);
TAMSEC_CRYPTO_API int tamsec_ossl_wrap_BN_mask_bits(BIGNUM* a, int n);
TAMSEC_CRYPTO_API int tamsec_ossl_wrap_BN_is_bit_set(const BIGNUM* a, int n);

/* (uint64_t)-1 on a failed check; get_word 0. */
TAMSEC_CRYPTO_API uint64_t tamsec_ossl_wrap_BN_div_word(BIGNUM* a, uint64_t w);
TAMSEC_CRYPTO_API uint64_t tamsec_ossl_wrap_BN_get_word(const BIGNUM* a);

/* 0 for a null number or a negative shift; copy gives null on a failed check. */
TAMSEC_CRYPTO_API int tamsec_ossl_wrap_BN_lshift(BIGNUM* r, const BIGNUM* a, int n);
TAMSEC_CRYPTO_API int tamsec_ossl_wrap_BN_rshift(BIGNUM* r, const BIGNUM* a, int n);
TAMSEC_CRYPTO_API BIGNUM* tamsec_ossl_wrap_BN_copy(BIGNUM* a, const BIGNUM* b);
/* -1 on a failed check. */
TAMSEC_CRYPTO_API int tamsec_ossl_wrap_BN_bn2bin(const BIGNUM* a, uint8_t* out);
/* Null for a negative length, or null bytes with a non-zero length. */
TAMSEC_CRYPTO_API BIGNUM* tamsec_ossl_wrap_BN_bin2bn(const uint8_t* bytes, int length, BIGNUM* ret);

/* Texts from OpenSSL's allocator (free with OPENSSL_free), or null; num_bits and num_bytes give -1 for null. */
TAMSEC_CRYPTO_API char* tamsec_ossl_wrap_BN_bn2hex(const BIGNUM* a);
TAMSEC_CRYPTO_API char* tamsec_ossl_wrap_BN_bn2dec(const BIGNUM* a);
TAMSEC_CRYPTO_API int tamsec_ossl_wrap_BN_num_bits(const BIGNUM* a);
TAMSEC_CRYPTO_API int tamsec_ossl_wrap_BN_num_bytes(const BIGNUM* a);

/* BN_pseudo_rand; 0 for a null number, more than 0x7FFFFFF8 bits, or 1 bit with top other than -1 or 0. */
TAMSEC_CRYPTO_API int tamsec_ossl_wrap_BN_rand(BIGNUM* rnd, int bits, int top, int bottom);

/* 0 for null. */
TAMSEC_CRYPTO_API int tamsec_ossl_wrap_BN_is_odd(const BIGNUM* a);
TAMSEC_CRYPTO_API int tamsec_ossl_wrap_BN_is_zero(const BIGNUM* a);
TAMSEC_CRYPTO_API int tamsec_ossl_wrap_BN_is_negative(const BIGNUM* a);

/* Flag 4 (constant time) only; any other flag is logged and gives 0. set_flags returns 1 when set. */
TAMSEC_CRYPTO_API int tamsec_ossl_wrap_BN_set_flags(BIGNUM* a, int flag);
TAMSEC_CRYPTO_API int tamsec_ossl_wrap_BN_get_flags(const BIGNUM* a, int flag);
/* Nothing done (logged) for null. */
TAMSEC_CRYPTO_API void tamsec_ossl_wrap_BN_clear(BIGNUM* a);

#ifdef __cplusplus
}
#endif

#endif
