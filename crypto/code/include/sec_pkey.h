#ifndef TAMSEC_SEC_PKEY_H
#define TAMSEC_SEC_PKEY_H
/*
 * Public-key objects and the algorithm-independent public-key operations: the SEC_PKEY_S handle and its key
 * records, the key blob holder, encryption and decryption, signatures (streaming, one-shot and over a digest),
 * the DER (r, s) codec, identifier maps, the checked (_sf) forms, key-pair generation, key agreement, the digital
 * envelope (seal and open) and the process-wide public-key settings. Results are 0 or a 0x73MMxxxx code unless a
 * comment says otherwise; every refusal writes one SEC_log line beginning with the function's name.
 */
#include <stdint.h>

#include "sec_bigint.h"
#include "sec_sys.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Records ----------------------------------------------------------------------------------------------- */

/* Key types of every key record (a bit set in the EC record: bit 0 public part, bit 1 private part). */
#define SEC_PKEY_PUBLIC 1U
#define SEC_PKEY_PRIVATE 2U
#define SEC_PKEY_PAIR 3U

/* The public-key handle: the key kind (a CID, 0 while empty), the kind's key record (owned) and a reference
 * count (1 after CRYPT_PKEY_new and after key-pair generation). */
typedef struct {
    uint32_t ulAlgId;
    void* pKey;
    uint32_t ulRefCount;
} SEC_PKEY_S;

/* Numbers of an RSA key record, in this order. Key type 1 holds the first two only. */
enum { SEC_RSA_N, SEC_RSA_E, SEC_RSA_D, SEC_RSA_P, SEC_RSA_Q, SEC_RSA_DP, SEC_RSA_DQ, SEC_RSA_QINV, SEC_RSA_COUNT };

/* RSA key record (kind 34): key type, modulus bits, numbers block (2 numbers for type 1, 8 otherwise). */
typedef struct {
    uint32_t ulKeyType;
    uint32_t ulBits;
    SEC_BIGINT_S* pNumbers;
} SEC_RSA_KEY_S;

/* DSA domain parameters p, q, g. */
typedef struct {
    SEC_BIGINT_S p;
    SEC_BIGINT_S q;
    SEC_BIGINT_S g;
} DSA_PARA_S;

/* Diffie-Hellman domain parameters p, g, q. */
typedef struct {
    SEC_BIGINT_S p;
    SEC_BIGINT_S g;
    SEC_BIGINT_S q;
} DH_PARA_S;

/* DSA and DH key record (kinds 35 and 38): key type, parameters (DSA_PARA_S or DH_PARA_S, owned, may be null),
 * public value y, private value x. */
typedef struct {
    uint32_t ulKeyType;
    void* pPara;
    SEC_BIGINT_S y;
    SEC_BIGINT_S x;
} SEC_DSA_KEY_S;

/* An elliptic-curve point: x, y (in compressed form y is one byte, the y-bit) and the compressed flag. */
typedef struct {
    SEC_BIGINT_S x;
    SEC_BIGINT_S y;
    uint32_t ulCompressed;
} SEC_EC_POINT_S;

/* Field of a characteristic-two curve: degree m, basis type (1 trinomial, 2 pentanomial) and k or k1, k2, k3. */
typedef struct {
    uint32_t ulM;
    uint32_t ulBasisType;
    uint32_t ulK1;
    uint32_t ulK2;
    uint32_t ulK3;
} SEC_EC2M_FIELD_S;

/* Elliptic-curve domain parameters: field type (1 prime, 2 characteristic two), named curve id (0 explicit),
 * field, coefficients a and b, base point G, order n and an optional owned cofactor. */
typedef struct {
    uint32_t ulFieldType;
    uint32_t ulCurveId;
    union {
        SEC_BIGINT_S p;
        SEC_EC2M_FIELD_S f2m;
    } field;
    SEC_BIGINT_S a;
    SEC_BIGINT_S b;
    SEC_EC_POINT_S G;
    SEC_BIGINT_S order;
    SEC_BIGINT_S* pCofactor;
} EC_PARA_S;

/* EC key record (kinds 36 and 39): key type bits, parameters, public point and private scalar (all owned). */
typedef struct {
    uint32_t ulKeyType;
    EC_PARA_S* pPara;
    SEC_EC_POINT_S* pPubKey;
    SEC_BIGINT_S* pPrivKey;
} SEC_EC_KEY_S;

/* RSA key-generation parameters: modulus bits (10 to 4096) and the public exponent (at most 512 bytes). */
typedef struct {
    uint32_t ulBits;
    SEC_BIGINT_S exponent;
} RSA_PARA_S;

/* Key-generation request: the kind to make (34, 35, 36, 38, 39) and its parameters (RSA_PARA_S, DSA_PARA_S,
 * EC_PARA_S or DH_PARA_S), read only. */
typedef struct {
    uint32_t ulAlgId;
    void* pPara;
} SEC_KEYGEN_REQ_S;

/* ---- The public-key object --------------------------------------------------------------------------------- */

/* A new empty object (id 0, no key, count 1), or null (logged) when memory is short. */
TAMSEC_CRYPTO_API SEC_PKEY_S* CRYPT_PKEY_new(void);
/* Releases one reference; the last one wipes and frees the key record and the object. An unknown kind is logged
 * and left untouched. Null is ignored. */
TAMSEC_CRYPTO_API void CRYPT_PKEY_free(SEC_PKEY_S* key);
/* The release step of CRYPT_PKEY_free; the object itself is freed only when releaseObject is non-zero. */
TAMSEC_CRYPTO_API void CRYPT_PKEY_keyDestructor(SEC_PKEY_S* key, uint32_t releaseObject);
/* The key kind; 0x73010021 for null. */
TAMSEC_CRYPTO_API uint32_t CRYPT_PKEY_type(const SEC_PKEY_S* key);
/* The key size in bits (RSA: the record's bits; DSA, DH: 8 x bytes of p; EC: field size); 0 (logged) on failure. */
TAMSEC_CRYPTO_API uint32_t CRYPT_PKEY_bits(const SEC_PKEY_S* key);
/* (bits + 7) / 8. */
TAMSEC_CRYPTO_API uint32_t CRYPT_PKEY_size(const SEC_PKEY_S* key);
/* The largest signature in bytes (RSA the modulus size, DSA and EC a DER (r, s)); 0 (logged) on failure. */
TAMSEC_CRYPTO_API uint32_t CRYPT_PKEY_sign_size(const SEC_PKEY_S* key);
/* The record's key type (1, 2, 3); 0x73010021 null, 0x73020001 no record, 0x73010020 unsupported kind. */
TAMSEC_CRYPTO_API uint32_t CRYPT_PKEY_privORpub(const SEC_PKEY_S* key);
/* Makes dest an independent copy of src's key values (DSA, DH and EC parameters are not copied); dest keeps its
 * count. */
TAMSEC_CRYPTO_API uint32_t CRYPT_PKEY_copy(const SEC_PKEY_S* src, SEC_PKEY_S* dest);
/* Fills an empty dest with src's public part (RSA, EC; DSA and DH give 0x73010020). */
TAMSEC_CRYPTO_API uint32_t CRYPT_PKEY_copyPubKey(const SEC_PKEY_S* src, SEC_PKEY_S* dest);
/* Fills an empty dest with src's private part (RSA, EC; DSA and DH give 0x73010020). */
TAMSEC_CRYPTO_API uint32_t CRYPT_PKEY_copyPrivKey(const SEC_PKEY_S* src, SEC_PKEY_S* dest);
/* Copies the domain parameters of src into dest (same kind, DSA, DH or EC); 0x7301003C for different kinds. */
TAMSEC_CRYPTO_API uint32_t CRYPT_PKEY_copyParam(const SEC_PKEY_S* src, SEC_PKEY_S* dest);
/* The key's domain parameters (borrowed), or null (RSA, none, invalid key). */
TAMSEC_CRYPTO_API void* CRYPT_PKEY_getAlgParams(const SEC_PKEY_S* key);
/* Replaces the key's domain parameters by a copy of params (DSA_PARA_S, DH_PARA_S or EC_PARA_S by kind). */
TAMSEC_CRYPTO_API uint32_t CRYPT_PKEY_setAlgParams(SEC_PKEY_S* key, const void* params);
/* 1 when a DSA, DH or EC key carries domain parameters, else 0. */
TAMSEC_CRYPTO_API uint32_t CRYPT_PKEY_checkParam(const SEC_PKEY_S* key);
/* 0 when both hold the same key values (parameters not compared), 1 otherwise or for invalid keys. */
TAMSEC_CRYPTO_API uint32_t CRYPT_PKEY_cmp(const SEC_PKEY_S* a, const SEC_PKEY_S* b);
/* 0 when both carry equal domain parameters, 1 otherwise (RSA keys always 1). */
TAMSEC_CRYPTO_API uint32_t CRYPT_PKEY_cmpParam(const SEC_PKEY_S* a, const SEC_PKEY_S* b);
/* 1 when the private key matches the public key, else 0. */
TAMSEC_CRYPTO_API uint32_t CRYPT_PKEY_checkKeyPair(const SEC_PKEY_S* pub, const SEC_PKEY_S* priv);
/* 1 match (proved by encrypting or signing a test message), 0 no match, 0x73010048 out of memory. */
TAMSEC_CRYPTO_API uint32_t CRYPT_PKEY_checkKeyPairEx(const SEC_PKEY_S* pub, const SEC_PKEY_S* priv);

/* ---- Key blob holder --------------------------------------------------------------------------------------- */

/* The flat key encoding handed to an algorithm: owned buffer, length, type (1 public, 2 private, 3 pair). A pair
 * is a 16-bit big-endian length, the public part, a 16-bit length and the private part. */
typedef struct {
    uint8_t* pBuf;
    uint32_t ulLen;
    uint32_t ulType;
} tamsecAsymKey;

/* Empties the holder (type 3). */
TAMSEC_CRYPTO_API void tamsecAsymKey_ctor(tamsecAsymKey* holder);
/* Wipes and frees the blob. */
TAMSEC_CRYPTO_API void tamsecAsymKey_xtor(tamsecAsymKey* holder);
/* Packs a pair blob: 1, or 0 (logged) when the holder already holds one, a part or the total is longer than
 * 65,535 bytes, or memory is short. */
TAMSEC_CRYPTO_API int tamsecAsymKey_makePair(tamsecAsymKey* holder, const uint8_t* pub, uint32_t pubLen,
                                             const uint8_t* prv, uint32_t prvLen);
/* The public part (address, *length); *error 0, 1 for a null holder, 0x73020001 for a private-only blob. */
TAMSEC_CRYPTO_API const uint8_t* tamsecAsymKey_getPubKeyIdx(const tamsecAsymKey* holder, uint32_t* length,
                                                            uint32_t* error);
/* The private part; *error as above (0x73020001 for a public-only blob). */
TAMSEC_CRYPTO_API const uint8_t* tamsecAsymKey_getPrvKeyIdx(const tamsecAsymKey* holder, uint32_t* length,
                                                            uint32_t* error);

/* ---- Number encoding of key blobs ---------------------------------------------------------------------------- */

/* 16-bit big-endian value: 2. */
TAMSEC_CRYPTO_API uint32_t encodeUInt16(uint8_t* out, uint32_t value);
/* 16-bit length and the bytes: count + 2. */
TAMSEC_CRYPTO_API uint32_t encodeBigInt(uint8_t* out, const uint8_t* number, uint32_t count);
/* Reads a 16-bit big-endian value: 2. */
TAMSEC_CRYPTO_API uint32_t decodeUInt16(uint32_t* value, const uint8_t* in);
/* Reads a length and that many bytes into number (room for 516): count + 2. Longer numbers are cut to 516. */
TAMSEC_CRYPTO_API uint32_t decodeBigInt(uint8_t* number, uint32_t* count, const uint8_t* in);

/* ---- Encryption -------------------------------------------------------------------------------------------- */

/* RSA padding modes: 0 and 2 PKCS#1 v1.5 (type 2 for encryption, type 1 for private encryption), 1 none, 4 the
 * SSL variant of type 2, 8/16/32 OAEP with SHA-1/SHA-256/SHA-512. */
#define CRYPT_PAD_PKCS1 0U
#define CRYPT_PAD_NONE 1U
#define CRYPT_PAD_PKCS1_2 2U
#define CRYPT_PAD_SSL 4U
#define CRYPT_PAD_OAEP_SHA1 8U
#define CRYPT_PAD_OAEP_SHA256 16U
#define CRYPT_PAD_OAEP_SHA512 32U

/* Encrypts with the public part into out (CRYPT_PKEY_size bytes of room), *outLength set. 0x73010021 arguments,
 * 0x73020001 no key record or a bad RSA key, 0x73010020 kind outside 34..39, 0x73020002 no encryption for the
 * kind, 0x73020003 padding mode, 0x73010025 input above 512 bytes, 0x73020006 input too long for the key. */
TAMSEC_CRYPTO_API uint32_t CRYPT_pubKeyEncrypt(const SEC_PKEY_S* key, const uint8_t* in, uint32_t inLength,
                                               uint32_t padding, uint8_t* out, uint32_t* outLength);
/* Decrypts with the private part; a bad block gives 0x73020003 (1 for OAEP) and writes nothing. */
TAMSEC_CRYPTO_API uint32_t CRYPT_privKeyDecrypt(const SEC_PKEY_S* key, const uint8_t* in, uint32_t inLength,
                                                uint32_t padding, uint8_t* out, uint32_t* outLength);
/* Raw signing direction: padding 0/2 block type 1, 1 none. */
TAMSEC_CRYPTO_API uint32_t CRYPT_privKeyEncrypt(const SEC_PKEY_S* key, const uint8_t* in, uint32_t inLength,
                                                uint32_t padding, uint8_t* out, uint32_t* outLength);
/* Raw verifying direction: padding 0/2 block type 1, 1 none. */
TAMSEC_CRYPTO_API uint32_t CRYPT_pubKeyDecrypt(const SEC_PKEY_S* key, const uint8_t* in, uint32_t inLength,
                                               uint32_t padding, uint8_t* out, uint32_t* outLength);
/* The four above after checking that *outLength is at least CRYPT_PKEY_size (else 0x73010021, nothing written). */
TAMSEC_CRYPTO_API uint32_t CRYPT_pubKeyEncrypt_sf(const SEC_PKEY_S* key, const uint8_t* in, uint32_t inLength,
                                                  uint32_t padding, uint8_t* out, uint32_t* outLength);
/* CRYPT_privKeyDecrypt after the room check. */
TAMSEC_CRYPTO_API uint32_t CRYPT_privKeyDecrypt_sf(const SEC_PKEY_S* key, const uint8_t* in, uint32_t inLength,
                                                   uint32_t padding, uint8_t* out, uint32_t* outLength);
/* CRYPT_privKeyEncrypt after the room check. */
TAMSEC_CRYPTO_API uint32_t CRYPT_privKeyEncrypt_sf(const SEC_PKEY_S* key, const uint8_t* in, uint32_t inLength,
                                                   uint32_t padding, uint8_t* out, uint32_t* outLength);
/* CRYPT_pubKeyDecrypt after the room check. */
TAMSEC_CRYPTO_API uint32_t CRYPT_pubKeyDecrypt_sf(const SEC_PKEY_S* key, const uint8_t* in, uint32_t inLength,
                                                  uint32_t padding, uint8_t* out, uint32_t* outLength);
/* The RSA key checks of encryption and verification: 0, or 0x73020001 (logged) for a modulus above 512 bytes,
 * e >= n, or a 9-byte exponent with a modulus above 3072 bits. Other kinds pass. */
TAMSEC_CRYPTO_API uint32_t TAMSEC_CRYPT_checkBits(const SEC_PKEY_S* key);

/* ---- Signatures -------------------------------------------------------------------------------------------- */

/* Signature algorithm type: signing kind (34, 35, 36, 296) in the low 16 bits, scheme in the high 16 bits
 * (0 default, 4 RSA-PSS). DSA also takes scheme 2 and ECDSA 1; DSA and ECDSA sign the leftmost bits of a digest
 * longer than the group order in every scheme. */
#define CRYPT_SIG_SCHEME_PSS 4U
#define CRYPT_SIG_TYPE(kind, scheme) ((uint32_t)(kind) | ((uint32_t)(scheme) << 16))

typedef struct tamsecAsymSigVriCtx tamsecAsymSigVriCtx;

/* Starts hashing for a signature with the key and hash id (CID_SHA1 ...): *ctx set, or null on failure. */
TAMSEC_CRYPTO_API uint32_t CRYPT_signInit(tamsecAsymSigVriCtx** ctx, const SEC_PKEY_S* key, uint32_t hashId);
/* 0; 0 at once for length 0; 0x73010021 null data, 0x73020004 null context, 1 hashing failed. */
TAMSEC_CRYPTO_API uint32_t CRYPT_signUpdate(tamsecAsymSigVriCtx* ctx, const uint8_t* data, uint32_t length);
/* Writes the signature, destroys the context (do not use *ctx again): 0, 1 signing failed, 0x73020004 no context,
 * 0x73010021 no buffer. */
TAMSEC_CRYPTO_API uint32_t CRYPT_signFinal(tamsecAsymSigVriCtx** ctx, uint8_t* sig, uint32_t* sigLength);
/* As CRYPT_signFinal; the signature must fit *sigLength (non-zero), else 1. */
TAMSEC_CRYPTO_API uint32_t CRYPT_signFinal_sf(tamsecAsymSigVriCtx** ctx, uint8_t* sig, uint32_t* sigLength);
/* Init, Update (when data and length are non-zero), Final. */
TAMSEC_CRYPTO_API uint32_t CRYPT_sign(uint32_t hashId, const SEC_PKEY_S* key, const uint8_t* data, uint32_t length,
                                      uint8_t* sig, uint32_t* sigLength);
/* As CRYPT_sign with CRYPT_signFinal_sf; a zero *sigLength gives 0x73010021. */
TAMSEC_CRYPTO_API uint32_t CRYPT_sign_sf(uint32_t hashId, const SEC_PKEY_S* key, const uint8_t* data,
                                         uint32_t length, uint8_t* sig, uint32_t* sigLength);
/* Starts hashing for a verification (the RSA key checks run). */
TAMSEC_CRYPTO_API uint32_t CRYPT_verifyInit(tamsecAsymSigVriCtx** ctx, const SEC_PKEY_S* key, uint32_t hashId);
/* As CRYPT_signUpdate; length 0 is passed on. */
TAMSEC_CRYPTO_API uint32_t CRYPT_verifyUpdate(tamsecAsymSigVriCtx* ctx, const uint8_t* data, uint32_t length);
/* 0 valid, 1 invalid; destroys the context and sets *ctx to null. */
TAMSEC_CRYPTO_API uint32_t CRYPT_verifyFinal(tamsecAsymSigVriCtx** ctx, const uint8_t* sig, uint32_t sigLength);
/* One-shot verification: 0 valid, 1 invalid, or an error code. */
TAMSEC_CRYPTO_API uint32_t CRYPT_verify(uint32_t hashId, const SEC_PKEY_S* key, const uint8_t* data,
                                        uint32_t length, const uint8_t* sig, uint32_t sigLength);

/* 0 when sigType suits the key (kind 34, 35, 36 equal to the key's, or 296 with an EC key; a scheme only for
 * 34..36), 0x73010020 otherwise, 0x73010021 for a null key. */
TAMSEC_CRYPTO_API uint32_t CRYPT_validateSigAlgType(const SEC_PKEY_S* key, uint32_t sigType);
/* Signs a digest the caller computed, with the key's own kind and hashId. */
TAMSEC_CRYPTO_API uint32_t CRYPT_signData(const SEC_PKEY_S* key, const uint8_t* digest, uint32_t digestLength,
                                          uint8_t* sig, uint32_t* sigLength, uint32_t hashId);
/* As CRYPT_signData with a checked signature type (RSA uses hashId, other kinds CID_MD5_SHA1). */
TAMSEC_CRYPTO_API uint32_t CRYPT_signData_ex(const SEC_PKEY_S* key, const uint8_t* digest, uint32_t digestLength,
                                             uint8_t* sig, uint32_t* sigLength, uint32_t sigType, uint32_t hashId);
/* As CRYPT_signData_ex; a signature longer than *sigLength gives 0x73010021 and writes nothing. */
TAMSEC_CRYPTO_API uint32_t CRYPT_signData_sf(const SEC_PKEY_S* key, const uint8_t* digest, uint32_t digestLength,
                                             uint8_t* sig, uint32_t* sigLength, uint32_t sigType, uint32_t hashId);
/* As CRYPT_signData_ex with the RSA-PSS salt fixed by salt (known-answer tests). */
TAMSEC_CRYPTO_API uint32_t CRYPT_signData_ex_pss_test(const SEC_PKEY_S* key, const uint8_t* digest,
                                                      uint32_t digestLength, uint8_t* sig, uint32_t* sigLength,
                                                      uint32_t sigType, uint32_t hashId, const SEC_BIGINT_S* salt);
/* Signs the 36-byte MD5 and SHA-1 digest of SSL as it is. */
TAMSEC_CRYPTO_API uint32_t CRYPT_sign_ssl(const SEC_PKEY_S* key, const uint8_t* digest, uint32_t digestLength,
                                          uint8_t* sig, uint32_t* sigLength);
/* As CRYPT_signData_ex with the SM2 per-signature random value fixed (known-answer tests); unchecked type. */
TAMSEC_CRYPTO_API uint32_t CRYPT_sm2SignData_test(const SEC_PKEY_S* key, const uint8_t* digest,
                                                  uint32_t digestLength, uint8_t* sig, uint32_t* sigLength,
                                                  uint32_t sigType, uint32_t hashId, const SEC_BIGINT_S* random);
/* Verifies a signature over a digest: 0 valid, 1 invalid, or an error code. */
TAMSEC_CRYPTO_API uint32_t CRYPT_verifyData(const SEC_PKEY_S* key, const uint8_t* digest, uint32_t digestLength,
                                            const uint8_t* sig, uint32_t sigLength, uint32_t hashId);
/* As CRYPT_verifyData with a checked type whose scheme is 0 or 4. */
TAMSEC_CRYPTO_API uint32_t CRYPT_verifyData_ex(const SEC_PKEY_S* key, const uint8_t* digest, uint32_t digestLength,
                                               const uint8_t* sig, uint32_t sigLength, uint32_t sigType,
                                               uint32_t hashId);
/* As CRYPT_verifyData_ex; RSA-PSS accepts only the salt length given (-1 any). */
TAMSEC_CRYPTO_API uint32_t CRYPT_verifyData_ex_withSalt(const SEC_PKEY_S* key, const uint8_t* digest,
                                                        uint32_t digestLength, const uint8_t* sig,
                                                        uint32_t sigLength, uint32_t sigType, uint32_t hashId,
                                                        int32_t saltLength);
/* Verifies a signature over the 36-byte SSL digest. */
TAMSEC_CRYPTO_API uint32_t CRYPT_verify_ssl(const SEC_PKEY_S* key, const uint8_t* digest, uint32_t digestLength,
                                            const uint8_t* sig, uint32_t sigLength);

/* ---- DER (r, s) codec -------------------------------------------------------------------------------------- */

/* SEQUENCE { INTEGER r, INTEGER s } into out (*outLength set): 0, 1 for r or s above 127 bytes, 0x73010021
 * arguments, 0x73010048 memory. The integers are written as given. */
TAMSEC_CRYPTO_API uint32_t CRYPT_signEnc(uint8_t* out, uint32_t* outLength, const uint8_t* r, uint32_t rLength,
                                         const uint8_t* s, uint32_t sLength);
/* As CRYPT_signEnc, a zero byte put before an integer whose top bit is set. */
TAMSEC_CRYPTO_API uint32_t CRYPT_signEnc_ex(uint8_t* out, uint32_t* outLength, const uint8_t* r, uint32_t rLength,
                                            const uint8_t* s, uint32_t sLength);
/* Mode 1 as CRYPT_signEnc, mode 0 as CRYPT_signEnc_ex; the encoding must fit *outLength, else 1. */
TAMSEC_CRYPTO_API uint32_t CRYPT_signEnc_sf(uint8_t* out, uint32_t* outLength, const uint8_t* r, uint32_t rLength,
                                            const uint8_t* s, uint32_t sLength, uint32_t mode);
/* Decodes r and s as stored (out buffers of 128 bytes): 0, 1 malformed (trailing bytes, bad lengths), 0x73010021. */
TAMSEC_CRYPTO_API uint32_t CRYPT_signDec(const uint8_t* sig, uint32_t sigLength, uint8_t* r, uint32_t* rLength,
                                         uint8_t* s, uint32_t* sLength);
/* As CRYPT_signDec, dropping a zero byte put before a byte with its top bit set. */
TAMSEC_CRYPTO_API uint32_t CRYPT_signDec_ex(const uint8_t* sig, uint32_t sigLength, uint8_t* r, uint32_t* rLength,
                                            uint8_t* s, uint32_t* sLength);
/* Mode 1 as CRYPT_signDec, mode 0 as CRYPT_signDec_ex; r and s must fit *rLength and *sLength, else 1. */
TAMSEC_CRYPTO_API uint32_t CRYPT_signDec_sf(const uint8_t* sig, uint32_t sigLength, uint8_t* r, uint32_t* rLength,
                                            uint8_t* s, uint32_t* sLength, uint32_t mode);

/* ---- Identifier maps --------------------------------------------------------------------------------------- */

/* The hash id of a signature id, 0 when none. */
TAMSEC_CRYPTO_API uint32_t CRYPT_getHashFromSignId(uint32_t signId);
/* The key kind (34, 35, 36, 296) of a signature id, 0 when none. */
TAMSEC_CRYPTO_API uint32_t CRYPT_getAsymFromSignId(uint32_t signId);
/* The signature id of a key kind and hash id, 0 when none. */
TAMSEC_CRYPTO_API uint32_t CRYPT_getSignFromHashAndAsymId(uint32_t asymId, uint32_t hashId);

/* ---- Checked symmetric forms ------------------------------------------------------------------------------- */

/* Each checks the output room named and then calls the plain form; too little room gives 0x73010021 (logged). */
/* *outLength >= min(max(1024, inLength), inLength + block size - 1) (inLength for RC4). */
TAMSEC_CRYPTO_API uint32_t CRYPT_encryptUpdate_sf(void* ctx, const uint8_t* in, uint32_t inLength, uint8_t* out,
                                                  uint32_t* outLength);
/* *outLength >= 128. */
TAMSEC_CRYPTO_API uint32_t CRYPT_encryptFinal_sf(void** ctx, uint8_t* out, uint32_t* outLength);
/* *outLength >= inLength + 128. */
TAMSEC_CRYPTO_API uint32_t CRYPT_encrypt_sf(uint32_t algId, const uint8_t* key, uint32_t keyLength,
                                            const uint8_t* iv, uint32_t ivLength, const uint8_t* in,
                                            uint32_t inLength, uint8_t* out, uint32_t* outLength);
/* As CRYPT_encryptUpdate_sf for decryption. */
TAMSEC_CRYPTO_API uint32_t CRYPT_decryptUpdate_sf(void* ctx, const uint8_t* in, uint32_t inLength, uint8_t* out,
                                                  uint32_t* outLength);
/* *outLength >= 128. */
TAMSEC_CRYPTO_API uint32_t CRYPT_decryptFinal_sf(void** ctx, uint8_t* out, uint32_t* outLength);
/* *outLength >= inLength. */
TAMSEC_CRYPTO_API uint32_t CRYPT_decrypt_sf(uint32_t algId, const uint8_t* key, uint32_t keyLength,
                                            const uint8_t* iv, uint32_t ivLength, const uint8_t* in,
                                            uint32_t inLength, uint8_t* out, uint32_t* outLength);

/* ---- Digital envelope -------------------------------------------------------------------------------------- */

/* Draws a content key for the symmetric algId, encrypts it (padding 4) under each of count (1..1048575) RSA
 * public keys into encKeys[i] (tamsec_free them) and encKeyLengths[i], and starts the encryption in *ctx. */
TAMSEC_CRYPTO_API uint32_t CRYPT_sealInit(void** ctx, uint32_t algId, uint32_t count, SEC_PKEY_S* const* keys,
                                          const uint8_t* iv, uint32_t ivLength, uint8_t** encKeys,
                                          uint32_t* encKeyLengths);
/* CRYPT_encryptUpdate and CRYPT_encryptFinal of the sealing context. */
TAMSEC_CRYPTO_API uint32_t CRYPT_sealUpdate(void* ctx, const uint8_t* in, uint32_t inLength, uint8_t* out,
                                            uint32_t* outLength);
/* CRYPT_encryptFinal of the sealing context. */
TAMSEC_CRYPTO_API uint32_t CRYPT_sealFinal(void** ctx, uint8_t* out, uint32_t* outLength);
/* Init, one update and final: the ciphertext into out, *outLength its length. */
TAMSEC_CRYPTO_API uint32_t CRYPT_seal(uint32_t algId, uint32_t count, SEC_PKEY_S* const* keys, const uint8_t* iv,
                                      uint32_t ivLength, const uint8_t* in, uint32_t inLength, uint8_t* out,
                                      uint32_t* outLength, uint8_t** encKeys, uint32_t* encKeyLengths);
/* Decrypts the content key with the private key (padding 4) and starts the decryption in *ctx. */
TAMSEC_CRYPTO_API uint32_t CRYPT_openInit(void** ctx, uint32_t algId, const SEC_PKEY_S* key, const uint8_t* encKey,
                                          uint32_t encKeyLength, const uint8_t* iv, uint32_t ivLength);
/* CRYPT_decryptUpdate and CRYPT_decryptFinal of the opening context. */
TAMSEC_CRYPTO_API uint32_t CRYPT_openUpdate(void* ctx, const uint8_t* in, uint32_t inLength, uint8_t* out,
                                            uint32_t* outLength);
/* CRYPT_decryptFinal of the opening context. */
TAMSEC_CRYPTO_API uint32_t CRYPT_openFinal(void** ctx, uint8_t* out, uint32_t* outLength);
/* Init, one update and final. */
TAMSEC_CRYPTO_API uint32_t CRYPT_open(uint32_t algId, const SEC_PKEY_S* key, const uint8_t* encKey,
                                      uint32_t encKeyLength, const uint8_t* iv, uint32_t ivLength, const uint8_t* in,
                                      uint32_t inLength, uint8_t* out, uint32_t* outLength);
/* CRYPT_seal after checking *outLength >= inLength + 128. */
TAMSEC_CRYPTO_API uint32_t CRYPT_seal_sf(uint32_t algId, uint32_t count, SEC_PKEY_S* const* keys,
                                         const uint8_t* iv, uint32_t ivLength, const uint8_t* in, uint32_t inLength,
                                         uint8_t* out, uint32_t* outLength, uint8_t** encKeys,
                                         uint32_t* encKeyLengths);
/* The checked update and final forms of sealing and opening. */
TAMSEC_CRYPTO_API uint32_t CRYPT_sealUpdate_sf(void* ctx, const uint8_t* in, uint32_t inLength, uint8_t* out,
                                               uint32_t* outLength);
/* CRYPT_encryptFinal_sf of the sealing context. */
TAMSEC_CRYPTO_API uint32_t CRYPT_sealFinal_sf(void** ctx, uint8_t* out, uint32_t* outLength);
/* CRYPT_open after checking *outLength >= inLength. */
TAMSEC_CRYPTO_API uint32_t CRYPT_open_sf(uint32_t algId, const SEC_PKEY_S* key, const uint8_t* encKey,
                                         uint32_t encKeyLength, const uint8_t* iv, uint32_t ivLength,
                                         const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t* outLength);
/* CRYPT_decryptUpdate_sf of the opening context. */
TAMSEC_CRYPTO_API uint32_t CRYPT_openUpdate_sf(void* ctx, const uint8_t* in, uint32_t inLength, uint8_t* out,
                                               uint32_t* outLength);
/* CRYPT_decryptFinal_sf of the opening context. */
TAMSEC_CRYPTO_API uint32_t CRYPT_openFinal_sf(void** ctx, uint8_t* out, uint32_t* outLength);

/* ---- Key-pair generation and key agreement ----------------------------------------------------------------- */

/* Progress callback of the callback forms: called with 0 and the application data when the interval has run out
 * during the prime search; its result is ignored. */
typedef int (*CRYPT_GENKEY_CB)(int stage, void* appData);

/* Fills the empty key with a new pair (key type 3, count 1): 0x73010021 arguments, 0x73010020 kind outside
 * 34..39, 0x73020002 no generator, 0x7301002C bad RSA size, 1 generation failed. */
TAMSEC_CRYPTO_API uint32_t CRYPT_genKeyPair(const SEC_KEYGEN_REQ_S* request, SEC_PKEY_S* key);
/* RSA with a progress callback every timeOutSec seconds (at most 3600, else 1). */
TAMSEC_CRYPTO_API uint32_t CRYPT_genKeyPair_ex(const SEC_KEYGEN_REQ_S* request, SEC_PKEY_S* key,
                                               CRYPT_GENKEY_CB callback, uint32_t timeOutSec, void* appData);
/* As CRYPT_genKeyPair_ex with the interval in clock ticks and no bound. */
TAMSEC_CRYPTO_API uint32_t CRYPT_genKeyPair_ex2(const SEC_KEYGEN_REQ_S* request, SEC_PKEY_S* key,
                                                CRYPT_GENKEY_CB callback, uint64_t timeOutTicks, void* appData);
/* The argument check shared by the three: 0 or its error. */
TAMSEC_CRYPTO_API uint32_t CRYPT_genKeyPair_Pre(const SEC_KEYGEN_REQ_S* request, SEC_PKEY_S* key);
/* Always 0x73020002: parameter generation is not offered. */
TAMSEC_CRYPTO_API uint32_t CRYPT_genDHPara(void);
/* Diffie-Hellman secret of two DH keys (kind 38), as long as p: 0x73010021 arguments or a key of the wrong type,
 * 0x73020001 a refused own or peer value, 0x73010020 other kinds, 1 failed. */
TAMSEC_CRYPTO_API uint32_t CRYPT_computeDHKey(const SEC_PKEY_S* own, const SEC_PKEY_S* peer, uint8_t* secret,
                                              uint32_t* secretLength);
/* As CRYPT_computeDHKey with the room in *secretLength checked. */
TAMSEC_CRYPTO_API uint32_t CRYPT_computeDHKey_sf(const SEC_PKEY_S* own, const SEC_PKEY_S* peer, uint8_t* secret,
                                                 uint32_t* secretLength);
/* ECDH secret (x of d x Q, as long as the field) of two EC keys (36 or 39) on one curve: 0x73020001 for a peer
 * point not on the own curve (checked before any multiplication), 0x73010021 arguments, 0x73010020 kinds. */
TAMSEC_CRYPTO_API uint32_t CRYPT_computeECDHKey(const SEC_PKEY_S* own, const SEC_PKEY_S* peer, uint8_t* secret,
                                                uint32_t* secretLength);
/* Mode 0 plain, 1 cofactor; another mode gives 0x73010021. */
TAMSEC_CRYPTO_API uint32_t CRYPT_computeECDHKey_ex(const SEC_PKEY_S* own, const SEC_PKEY_S* peer, uint8_t* secret,
                                                   uint32_t* secretLength, uint32_t mode);
/* As CRYPT_computeECDHKey_ex with the room in *secretLength checked. */
TAMSEC_CRYPTO_API uint32_t CRYPT_computeECDHKey_sf(const SEC_PKEY_S* own, const SEC_PKEY_S* peer, uint8_t* secret,
                                                   uint32_t* secretLength, uint32_t mode);
/* SM2 user hash Z = H(ENTL || ID || a || b || xG || yG || xA || yA) of an EC key (public or pair) and identity (below
 * 8192 bytes; no default) with a 32-byte hash into z, *zLength its size: 0, 0x73010021, 0x73010020, 0x73020001. */
TAMSEC_CRYPTO_API uint32_t CRYPT_sm2GenZ(uint32_t hashId, const SEC_PKEY_S* key, const uint8_t* id, uint32_t idLength,
                                         uint8_t* z, uint32_t* zLength);
/* As CRYPT_sm2GenZ with the room in *zLength checked. */
TAMSEC_CRYPTO_API uint32_t CRYPT_sm2GenZ_sf(uint32_t hashId, const SEC_PKEY_S* key, const uint8_t* id,
                                            uint32_t idLength, uint8_t* z, uint32_t* zLength);

/* ---- Settings ---------------------------------------------------------------------------------------------- */

/* Constant-time Diffie-Hellman exponentiation, for the key objects and the tamsec_dh_ records: on (the default). */
TAMSEC_CRYPTO_API void TAMSEC_CRYPT_dhConstTimeOn(void);
/* Constant-time Diffie-Hellman off. */
TAMSEC_CRYPTO_API void TAMSEC_CRYPT_dhConstTimeOff(void);
/* 1 while constant-time Diffie-Hellman is on. */
TAMSEC_CRYPTO_API extern uint32_t g_tamsecDhFlag;
/* Most candidates the RSA filter may reject per prime (0, the default, no bound); read back by the getter. */
TAMSEC_CRYPTO_API void TAMSEC_CRYPT_setRsaKeyGenRetryCount(uint32_t count);
/* The bound set last (0 at load). */
TAMSEC_CRYPTO_API uint32_t TAMSEC_CRYPT_getRsaKeyGenRetryCount(void);

#ifdef __cplusplus
}
#endif

#endif
