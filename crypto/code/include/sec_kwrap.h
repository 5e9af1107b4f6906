#ifndef TAMSEC_SEC_KWRAP_H
#define TAMSEC_SEC_KWRAP_H
/*
 * AES key wrap (RFC 3394; the KW mode of NIST SP 800-38F, without padding): a key-encryption key of 16, 24 or 32
 * bytes wraps n 64-bit blocks into n + 1. The 8-byte integrity value is the caller's on both sides (RFC 3394's
 * default is A6A6A6A6A6A6A6A6). WARNING: unlike the rest of the library these functions return 1 for success and
 * 0 for any failure, and write no log line.
 */
#include <stdint.h>

#include "sec_engine.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Wraps n x 8 bytes of input into (n + 1) x 8 bytes of output. 0 for a null pointer, n of 0 or above 0x0FFFFFFF,
 * or a key length other than 16, 24 or 32. The output is not size-checked: see _sf. */
TAMSEC_CRYPTO_API uint32_t CRYPT_keyWrap(uint8_t* output, const uint8_t* kek, uint32_t kekLength, const uint8_t* input,
                                         const uint8_t* iv, uint32_t n);
/* Unwraps (n + 1) x 8 bytes of input into n x 8 bytes; 1 only when the recovered integrity value equals iv, and
 * only then is the output written. 0 also for the refusals of CRYPT_keyWrap and when memory runs out. */
TAMSEC_CRYPTO_API uint32_t CRYPT_keyUnwrap(uint8_t* output, const uint8_t* kek, uint32_t kekLength,
                                           const uint8_t* input, const uint8_t* iv, uint32_t n);

/* Checked forms: 0 unless both lengths are non-zero multiples of 8, inputLength = n x 8 and outputLength at least
 * inputLength + 8 (wrap), or inputLength = (n + 1) x 8 and outputLength from n x 8 to inputLength - 8 (unwrap). */
TAMSEC_CRYPTO_API uint32_t CRYPT_keyWrap_sf(uint8_t* output, uint32_t outputLength, const uint8_t* kek,
                                            uint32_t kekLength, const uint8_t* input, uint32_t inputLength,
                                            const uint8_t* iv, uint32_t n);
TAMSEC_CRYPTO_API uint32_t CRYPT_keyUnwrap_sf(uint8_t* output, uint32_t outputLength, const uint8_t* kek,
                                              uint32_t kekLength, const uint8_t* input, uint32_t inputLength,
                                              const uint8_t* iv, uint32_t n);

/* The key wrap object: both AES engines keyed with the KEK. Lives on the caller's stack. */
typedef struct {
    tamsecSwAesEnc stEnc;
    tamsecSwAesDec stDec;
} tamsecAesKeyWrap;

/* ctor constructs both engines; setKey → 1 when both accept the key, else 0; keyWrap → 1 (0 for n 0); keyUnWrap →
 * 1, or 0 for an integrity mismatch or no memory (output untouched); xtor wipes both key schedules. */
TAMSEC_CRYPTO_API void tamsecAesKeyWrap_ctor(tamsecAesKeyWrap* self);
TAMSEC_CRYPTO_API int tamsecAesKeyWrap_setKey(tamsecAesKeyWrap* self, const uint8_t* kek, uint32_t kekLength);
TAMSEC_CRYPTO_API int tamsecAesKeyWrap_keyWrap(tamsecAesKeyWrap* self, uint8_t* output, const uint8_t* input,
                                               const uint8_t* iv, uint32_t n);
TAMSEC_CRYPTO_API int tamsecAesKeyWrap_keyUnWrap(tamsecAesKeyWrap* self, uint8_t* output, const uint8_t* input,
                                                 const uint8_t* iv, uint32_t n);
TAMSEC_CRYPTO_API void tamsecAesKeyWrap_xtor(tamsecAesKeyWrap* self);

#ifdef __cplusplus
}
#endif

#endif
