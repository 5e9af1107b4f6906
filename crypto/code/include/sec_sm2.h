#ifndef TAMSEC_SEC_SM2_H
#define TAMSEC_SEC_SM2_H
/*
 * SM2 public-key encryption over the built-in curves (ciphertext C1 || C2 || C3: the point k x G, the message XORed
 * with KDF(x2 || y2), and Hash(x2 || M || y2)). Keys are EC keys (CID_ECKEY or CID_ECDH) whose curve record holds
 * a cofactor (CRYPT_createECParamsById_ex). SM2 signatures go through CRYPT_signData_ex / CRYPT_verifyData_ex with
 * the type CID_SM2DSA over e = H(Z || M), Z from CRYPT_sm2GenZ.
 */
#include <stdint.h>

#include "sec_pkey.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Encrypts msg with the public key; kdfHash is the KDF's hash (SHA-1, SHA-2 or SM3), hash the C3 hash; compress 1
 * writes C1 compressed. out holds CRYPT_sm2PkeaGetOutputSize bytes; *outLength receives the ciphertext length.
 * 0x73010021 arguments (empty message, no cofactor, compress above 1), 0x73020001 key, 0x73010020 hashes, 1 failed. */
TAMSEC_CRYPTO_API uint32_t CRYPT_sm2PkeaEncrypt(const SEC_PKEY_S* key, uint32_t kdfHash, uint32_t hash,
                                                const uint8_t* msg, uint32_t msgLength, uint32_t compress,
                                                uint8_t* out, uint32_t* outLength);
/* As CRYPT_sm2PkeaEncrypt; *outLength must hold the ciphertext, else 0x73010021 and nothing written. */
TAMSEC_CRYPTO_API uint32_t CRYPT_sm2PkeaEncrypt_sf(const SEC_PKEY_S* key, uint32_t kdfHash, uint32_t hash,
                                                   const uint8_t* msg, uint32_t msgLength, uint32_t compress,
                                                   uint8_t* out, uint32_t* outLength);
/* As CRYPT_sm2PkeaEncrypt with the per-encryption secret k given (known-answer tests). */
TAMSEC_CRYPTO_API uint32_t CRYPT_sm2PkeaEncrypt_test(const SEC_PKEY_S* key, uint32_t kdfHash, uint32_t hash,
                                                     const uint8_t* msg, uint32_t msgLength, uint32_t compress,
                                                     uint8_t* out, uint32_t* outLength, const SEC_BIGINT_S* k);
/* Decrypts with the private key into out (room: the ciphertext length always suffices): 0; 0x73010021 for a first
 * octet other than 02, 03, 04; 1 for a short ciphertext, a point off the curve or a changed C2 or C3 (the
 * plaintext is then never written). */
TAMSEC_CRYPTO_API uint32_t CRYPT_sm2PkeaDecrypt(const SEC_PKEY_S* key, uint32_t kdfHash, uint32_t hash,
                                                const uint8_t* ct, uint32_t ctLength, uint8_t* out,
                                                uint32_t* outLength);
/* As CRYPT_sm2PkeaDecrypt; *outLength must hold the plaintext, else 0x73010021 and nothing written. */
TAMSEC_CRYPTO_API uint32_t CRYPT_sm2PkeaDecrypt_sf(const SEC_PKEY_S* key, uint32_t kdfHash, uint32_t hash,
                                                   const uint8_t* ct, uint32_t ctLength, uint8_t* out,
                                                   uint32_t* outLength);
/* The ciphertext size 1 + w (compress 1) or 1 + 2w, plus msgLength and the hash size, into *size: 0, 0x73010021,
 * 0x73020001, 0x73010020 (MD4 or an unknown hash), 0x73010025 (too large). */
TAMSEC_CRYPTO_API uint32_t CRYPT_sm2PkeaGetOutputSize(const SEC_PKEY_S* key, uint32_t hash, uint32_t msgLength,
                                                      uint32_t compress, uint32_t* size);

/* ---- Key exchange -------------------------------------------------------------------------------------------- */

/* One party's exchange context (initiator or responder). */
typedef struct tamsecSm2KeyXchg tamsecSm2KeyXchg;

/* Arguments of CRYPT_sm2KepGenKey: the context (after CRYPT_sm2KepInit), ZA and ZB (the initiator's and the
 * responder's Z, on both sides, 1 to 262,144,000 bytes each), the peer's public key and the peer's R. */
typedef struct {
    tamsecSm2KeyXchg* pCtx;
    const uint8_t* pZ1;
    uint32_t ulZ1Len;
    const uint8_t* pZ2;
    uint32_t ulZ2Len;
    const SEC_PKEY_S* pPeerKey;
    const SEC_EC_POINT_S* pPeerR;
} SEC_SM2_KEP_ARGS_S;

/* Starts an exchange with the own key pair (curve with cofactor): *ctx a new context, *ownR the own R = r x G (free
 * with tamsec_free). 0x73010021 arguments, 0x73020001 key, 0x73010020 hashes (the KDF hash not MD4 or MD5). */
TAMSEC_CRYPTO_API uint32_t CRYPT_sm2KepInit(tamsecSm2KeyXchg** ctx, const SEC_PKEY_S* key, uint32_t kdfHash,
                                            uint32_t hash, SEC_EC_POINT_S** ownR);
/* As CRYPT_sm2KepInit with r given (known-answer tests). */
TAMSEC_CRYPTO_API uint32_t CRYPT_sm2KepInit_test(tamsecSm2KeyXchg** ctx, const SEC_PKEY_S* key, uint32_t kdfHash,
                                                 uint32_t hash, SEC_EC_POINT_S** ownR, const SEC_BIGINT_S* r);
/* The shared key K of keyLength bytes from the peer's R and public key (both checked on the own curve first): 0;
 * 0x73010021, 0x73020001 or 0x73020004 (context not started); 1 when the peer values are refused or the
 * agreement fails (the context stays ready for another try). */
TAMSEC_CRYPTO_API uint32_t CRYPT_sm2KepGenKey(const SEC_SM2_KEP_ARGS_S* args, uint8_t* key, uint32_t keyLength);
/* The own confirmation value (which 0 responder, 2 initiator) into out (room: the hash size), *outLength its size. */
TAMSEC_CRYPTO_API uint32_t CRYPT_sm2KepGenHash(tamsecSm2KeyXchg* ctx, uint32_t which, uint8_t* out,
                                               uint32_t* outLength);
/* As CRYPT_sm2KepGenHash; *outLength must hold the hash size, else 0x73010021. */
TAMSEC_CRYPTO_API uint32_t CRYPT_sm2KepGenHash_sf(tamsecSm2KeyXchg* ctx, uint32_t which, uint8_t* out,
                                                  uint32_t* outLength);
/* Checks the peer's confirmation value (which 1 initiator, 3 responder): 0 and *result 1 when it matches; 1 and
 * *result 0 when not; an error code and *result 0 otherwise. */
TAMSEC_CRYPTO_API uint32_t CRYPT_sm2KepVerifyHash(tamsecSm2KeyXchg* ctx, uint32_t which, const uint8_t* value,
                                                  uint32_t length, uint32_t* result);
/* Destroys the context (secrets wiped) and sets *ctx to null; null is ignored. */
TAMSEC_CRYPTO_API void CRYPT_sm2KepRemove(tamsecSm2KeyXchg** ctx);

#ifdef __cplusplus
}
#endif

#endif
