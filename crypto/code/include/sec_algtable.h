#ifndef TAMSEC_SEC_ALGTABLE_H
#define TAMSEC_SEC_ALGTABLE_H
/*
 * The symmetric algorithm table and the algorithm-identifier queries. An algorithm argument carries the CID in
 * its low 16 bits and, for the cipher interface, the padding mode in its high 16 bits.
 */
#include <stdint.h>

#ifndef TAMSEC_CRYPTO_API
#define TAMSEC_CRYPTO_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Modes of CRYPT_SYM_mode. */
#define CRYPT_SYM_MODE_STREAM 0
#define CRYPT_SYM_MODE_ECB 1
#define CRYPT_SYM_MODE_CBC 2
#define CRYPT_SYM_MODE_CFB 3
#define CRYPT_SYM_MODE_OFB 4
#define CRYPT_SYM_MODE_NONE 5
#define CRYPT_SYM_MODE_GCM 6
#define CRYPT_SYM_MODE_CTR 7
#define CRYPT_SYM_MODE_CCM 8

/* Kinds of CRYPT_isValidAlgId. */
#define CRYPT_ALG_KIND_ANY 0
#define CRYPT_ALG_KIND_SYM 1
#define CRYPT_ALG_KIND_PKEY 2
#define CRYPT_ALG_KIND_DIGEST 3
#define CRYPT_ALG_KIND_SIGN 4

/* Row of the algorithm table: CIDs 0-33 map to themselves, 283-286 to 34-37, 299-304 to 38-43, 307-313 to
 * 44-50, anything else to 0. The whole value is compared: pass the low 16 bits. */
TAMSEC_CRYPTO_API uint32_t tamsec_algid_to_g_aAlgTable_idx(uint32_t cid);

/* Bytes; 0 (and a log line) for a value that is no symmetric algorithm id. */
TAMSEC_CRYPTO_API uint32_t CRYPT_SYM_blockSize(uint32_t algorithm);
TAMSEC_CRYPTO_API uint32_t CRYPT_SYM_ivLen(uint32_t algorithm);
/* The fixed key length of DES, triple DES, AES and KASUMI; 0 (logged) for others, RC4, SCB2, RC2 and Blowfish. */
TAMSEC_CRYPTO_API uint32_t CRYPT_SYM_keyLen(uint32_t algorithm);
/* The CRYPT_SYM_MODE_* of an id (ECB, CBC, CFB, OFB, stream ...). */
TAMSEC_CRYPTO_API uint32_t CRYPT_SYM_mode(uint32_t algorithm);
/* The padding mode (0, 1 or 2); 0x73010020 for AEAD, counter and unknown ids, 0x73020003 for 0x30000 and above. */
TAMSEC_CRYPTO_API uint32_t CRYPT_SYM_padType(uint32_t algorithm);
/* 0 for the AEAD, counter and SCB2 ids, which the streaming interface cannot serve; else 1. */
TAMSEC_CRYPTO_API uint32_t CRYPT_checkValidalgo(uint32_t algorithm);
/* 1 when the value is an identifier of the kind (CRYPT_ALG_KIND_*), else 0. */
TAMSEC_CRYPTO_API uint32_t CRYPT_isValidAlgId(uint32_t algorithm, uint32_t kind);
/* The algorithm's name for its low 16 bits, or null. */
TAMSEC_CRYPTO_API const char* CRYPT_name(uint32_t algorithm);
/* Fills key with the table's key length of random bytes (16 for RC4, RC2 and Blowfish, 32 for SCB2-256).
 * 0x73010020 for a value that is no symmetric algorithm id. */
TAMSEC_CRYPTO_API uint32_t CRYPT_genKey(uint32_t algorithm, uint8_t* key);
/* As CRYPT_genKey; 0x73010021 when keyLength is below the key length (nothing written). */
TAMSEC_CRYPTO_API uint32_t CRYPT_genKey_sf(uint32_t algorithm, uint8_t* key, uint32_t keyLength);

/* Forward to slot 6 (enc or dec) of a block cipher object's method table. */
TAMSEC_CRYPTO_API int tamsecBlkCiphEnc_crypt(void* object, uint8_t* out, const uint8_t* in, uint32_t count);
TAMSEC_CRYPTO_API int tamsecBlkCiphDec_crypt(void* object, uint8_t* out, const uint8_t* in, uint32_t count);

#ifdef __cplusplus
}
#endif

#endif
