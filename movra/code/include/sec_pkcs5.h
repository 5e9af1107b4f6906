#ifndef TAMSEC_SEC_PKCS5_H
#define TAMSEC_SEC_PKCS5_H
/*
 * Password-based cryptography of the PKI library: PBKDF1 and PBKDF2, the PKCS#12 key and IV derivation, the
 * parameter records of PBES1, PBES2 (also PBMAC1) and the PKCS#12 PBE algorithms with their codec, encryption and
 * decryption over every supported password-based algorithm, and the password-based MAC.
 *
 * Status results are 0 or a 0x73MMxxxx code of the crypto library's tables; a failure is logged with its text
 * (SEC_reportError) except allocation failures, which push the PKI allocation error and return 0x73010048.
 * Algorithms are CIDs (sec_cid.h). Every buffer that held a derived key, an IV or password material is wiped
 * before it is released. Every function is reentrant.
 */
#include <stdint.h>

#include "sec_alg_id.h"
#include "sec_asn.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Parameter records --------------------------------------------------------------------------------------- */

/* PBEParameter: the parameter of PBES1 and of the six PKCS#12 PBE algorithms. */
typedef struct {
    SEC_AsnOcts_S salt;
    SEC_AsnInt iterationCount;
} PKCS5_PBES1PARAM_S;

/* The salt CHOICE of PBKDF2-params (only the specified octets are used for derivation). */
#define PKCS5_PBKDF2SALT_SPECIFIED 0
#define PKCS5_PBKDF2SALT_OTHER_SOURCE 1
typedef struct {
    uint32_t choiceId;
    union {
        SEC_AsnOcts_S* specified;
        SEC_ALG_IDENTIFIER_S* otherSource;
        void* value;
    } a;
} PKCS5_PBKDF2SALT_S;

/* PBKDF2-params. keyLength is optional (null when absent). prf defaults to hmacWithSHA1 with NULL parameters:
 * decoding fills it in when absent, and encoding leaves it out when it is hmacWithSHA1. */
typedef struct {
    PKCS5_PBKDF2SALT_S* salt;
    SEC_AsnInt iterationCount;
    SEC_AsnInt* keyLength;
    SEC_ALG_IDENTIFIER_S* prf;
} PKCS5_PBKDF2PARAM_S;

/* PBES2-params (also PBMAC1-params): the PBKDF2 AlgorithmIdentifier (parameters a PKCS5_PBKDF2PARAM_S) and the
 * scheme (a cipher with its IV as SEC_AsnOcts_S, or an HMAC without parameters). */
typedef struct {
    SEC_ALG_IDENTIFIER_S* keyDerivationFunc;
    SEC_ALG_IDENTIFIER_S* encryptionScheme;
} PKCS5_PBES2PARAM_S;

/* Items of the records (SEQUENCE, CHOICE, SEQUENCE, SEQUENCE). */
TAMSEC_MOVRA_API extern const ASN_ITEM_S PKCS5_PBES1PARAM_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S PKCS5_PBKDF2SALT_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S PKCS5_PBKDF2PARAM_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S PKCS5_PBES2PARAM_S_item;

/* Field tables of the records, in the order of the records' fields. */
TAMSEC_MOVRA_API extern const ASN_TEMPL_S PKCS5_PBES1PARAM_S_templ[2];
TAMSEC_MOVRA_API extern const ASN_TEMPL_S PKCS5_PBKDF2SALT_S_templ[2];
TAMSEC_MOVRA_API extern const ASN_TEMPL_S PKCS5_PBKDF2PARAM_S_templ[4];
TAMSEC_MOVRA_API extern const ASN_TEMPL_S PKCS5_PBES2PARAM_S_templ[2];

/* The ANY entries of the AlgorithmIdentifier map for PBKDF2, PBES2/PBMAC1 and the PBES1-style algorithms. */
TAMSEC_MOVRA_API extern const ASN_TEMPL_S PKCS5_PBKDF2PARAM_any_templ;
TAMSEC_MOVRA_API extern const ASN_TEMPL_S PKCS5_PBES2PARAM_any_templ;
TAMSEC_MOVRA_API extern const ASN_TEMPL_S PKCS5_PBES1PARAM_any_templ;

/* ---- Key derivation ------------------------------------------------------------------------------------------ */

/* Derives outLength bytes into out. mode 0 is PBKDF1 with algId CID_SHA1 (at most 20 bytes) or CID_MD5 (at most
 * 16); mode 1 is PBKDF2 with algId one of the six HMACs CID_HMAC_MD5 .. CID_HMAC_SHA512 (at most 65,535 bytes).
 * Iterations of 0 or less mean 2048, above 134,217,728 are refused. 0x73010021 for a null pointer, a password or
 * salt length of 0 or above 1,048,576, a zero output length, another mode or an unsupported algorithm;
 * 0x7301002C for an output too long. On failure out may hold partial bytes. */
TAMSEC_MOVRA_API uint32_t PKCS5_deriveKey(uint32_t algId, uint32_t mode, const uint8_t* password,
                                          uint32_t passwordLength, const uint8_t* salt, uint32_t saltLength,
                                          int32_t iterations, uint32_t outLength, uint8_t* out);

/* The PKCS#12 derivation (RFC 7292 B.2) with hashId CID_SHA1: id 1 key, 2 IV, 3 MAC key. The password bytes are
 * taken as a BMPString by a zero high byte each (no character-set conversion) plus a two-byte terminator.
 * Iterations 0 mean 2048. 0x73010021 for a null pointer, another hash or id, lengths outside 1 .. 1,048,576, an
 * output of 0 or above the object size limit, or more than 134,217,728 iterations. */
TAMSEC_MOVRA_API uint32_t PKCS5_p12KeyIVGen(uint32_t hashId, const uint8_t* password, uint32_t passwordLength,
                                            const uint8_t* salt, uint32_t saltLength, uint32_t id,
                                            uint32_t iterations, uint32_t outLength, uint8_t* out);

/* ---- Encryption and decryption ------------------------------------------------------------------------------- */

/* Encrypts input with a password. pbeAlg is one of the eight PBE CIDs (params a PKCS5_PBES1PARAM_S) or CID_PBES2
 * (params a PKCS5_PBES2PARAM_S). WARNING: output must hold inputLength plus one cipher block. *outputLength
 * receives the bytes written. 0x73010021 for a null argument or a zero input length; 0x73010020 for an
 * unsupported algorithm; the cipher's own codes pass through. Every failure but 0x73010048 is reported. */
TAMSEC_MOVRA_API uint32_t PKCS5_pbeEncrypt(uint32_t pbeAlg, const uint8_t* password, uint32_t passwordLength,
                                           const uint8_t* input, uint32_t inputLength, void* params,
                                           uint8_t* output, uint32_t* outputLength);

/* As PKCS5_pbeEncrypt; legacy 1 runs the old PBES2 variant (old HMAC identifiers, 51-byte PBKDF2 blocks, 0x80
 * padding) directly. */
TAMSEC_MOVRA_API uint32_t PKCS5_pbeEncrypt_Ex(uint32_t pbeAlg, const uint8_t* password, uint32_t passwordLength,
                                              const uint8_t* input, uint32_t inputLength, void* params,
                                              uint8_t* output, uint32_t* outputLength, uint32_t legacy);

/* Decrypts as PKCS5_pbeEncrypt encrypts; for CID_PBES2 a failing standard attempt (a wrong password fails the
 * padding check) is retried with the old variant, whose result is returned. WARNING: on failure output may hold
 * partial plaintext; the caller wipes it. */
TAMSEC_MOVRA_API uint32_t PKCS5_pbeDecrypt(uint32_t pbeAlg, const uint8_t* password, uint32_t passwordLength,
                                           const uint8_t* input, uint32_t inputLength, void* params,
                                           uint8_t* output, uint32_t* outputLength);

/* The dispatcher behind the three calls above: direction 1 encrypts, 2 decrypts; no report of its own. */
TAMSEC_MOVRA_API uint32_t pkcs5_EncryptDecrypt(uint32_t direction, uint32_t pbeAlg, const uint8_t* password,
                                               uint32_t passwordLength, const uint8_t* input, uint32_t inputLength,
                                               void* params, uint8_t* output, uint32_t* outputLength,
                                               uint32_t legacy);

/* ---- PBE table ----------------------------------------------------------------------------------------------- */

/* 1 for the eight supported PBE CIDs (PBES1 with MD5 or SHA-1 and DES, the six PKCS#12 algorithms), else 0. */
TAMSEC_MOVRA_API uint32_t PKCS5_isValidPBEAlg(uint32_t pbeAlg);

/* The cipher / hash CID of a PBE algorithm; 0 with 0x73010020 reported for a CID outside the table. */
TAMSEC_MOVRA_API uint32_t PKCS5_getSymAlgFromPBEAlg(uint32_t pbeAlg);
TAMSEC_MOVRA_API uint32_t PKCS5_getDigestAlgFromPBEAlg(uint32_t pbeAlg);

/* Key, IV and block bytes of a PBE algorithm (RC4 and RC2 key lengths fixed by the algorithm); 0 outside. */
TAMSEC_MOVRA_API uint32_t PKCS5_pbeAlgKeyLen(uint32_t pbeAlg);
TAMSEC_MOVRA_API uint32_t PKCS5_pbeAlgIVLen(uint32_t pbeAlg);
TAMSEC_MOVRA_API uint32_t PKCS5_pbeAlgBlockSize(uint32_t pbeAlg);

/* ---- Parameter construction and access ----------------------------------------------------------------------- */

/* A new PBES1 record with an 8-byte random salt and 1000 to 2023 iterations; null on failure (0x73010043
 * reported when the random source fails). Free with PKCS5_freePBES1Param. */
TAMSEC_MOVRA_API PKCS5_PBES1PARAM_S* PKCS5_genPBES1Param(void);

/* Fills an empty record with a copy of the salt and the iterations; 0x73010021 for a null salt or record or a
 * zero salt length. */
TAMSEC_MOVRA_API uint32_t PKCS5_setPBES1Param(const uint8_t* salt, uint32_t saltLength, int32_t iterations,
                                              PKCS5_PBES1PARAM_S* param);

/* The salt of the record (borrowed), null for null. */
TAMSEC_MOVRA_API SEC_AsnOcts_S* PKCS5_getSaltFromPBES1Param(PKCS5_PBES1PARAM_S* param);

/* The iteration count; -1 with 0x73010021 reported for null. */
TAMSEC_MOVRA_API int32_t PKCS5_getIterFromPBES1Param(const PKCS5_PBES1PARAM_S* param);

/* Wipes the salt and frees the record and all it owns; null is ignored. */
TAMSEC_MOVRA_API void PKCS5_freePBES1Param(PKCS5_PBES1PARAM_S* param);

/* A new PBES2 record for the PRF (one of the six HMACs) and the scheme (des-cbc, des-ede3-cbc, aes-128/192/256-cbc
 * or one of the six HMACs) with a random 8-byte salt, 1000 to 2023 iterations and, for a cipher, a random IV;
 * null on failure. Free with PKCS5_freePBES2Param. */
TAMSEC_MOVRA_API PKCS5_PBES2PARAM_S* PKCS5_genPBES2Param(uint32_t prf, uint32_t scheme);

/* Fills an empty record: PBKDF2 with a copy of the salt, the iterations (0 or less: 2048), keyLength (the
 * cipher's key length; for an HMAC scheme keyLength, or the PRF's output length when 0) and the PRF; the scheme
 * with a random IV for a cipher. 0x73010021 for a null salt or record, a zero salt length or unsupported CIDs;
 * 0x73010043 when the random source fails. On failure the record is left empty. */
TAMSEC_MOVRA_API uint32_t PKCS5_setPBES2Param(const uint8_t* salt, uint32_t saltLength, int32_t iterations,
                                              int32_t keyLength, uint32_t prf, uint32_t scheme,
                                              PKCS5_PBES2PARAM_S* param);

/* Frees the record and all it owns (salts wiped); null is ignored. */
TAMSEC_MOVRA_API void PKCS5_freePBES2Param(PKCS5_PBES2PARAM_S* param);

/* The specified salt (borrowed); null for null, missing KDF parameters or the other salt choice. */
TAMSEC_MOVRA_API SEC_AsnOcts_S* PKCS5_getSaltFromPBES2Param(const PKCS5_PBES2PARAM_S* param);

/* The PBKDF2 iteration count; -1 with 0x73010021 reported when the record or its KDF parameters are missing. */
TAMSEC_MOVRA_API int32_t PKCS5_getIterFromPBES2Param(const PKCS5_PBES2PARAM_S* param);

/* keyLength when present, -1 when absent; -1 with 0x73010021 reported when the KDF parameters are missing. */
TAMSEC_MOVRA_API int32_t PKCS5_getDKLenFromPBES2Param(const PKCS5_PBES2PARAM_S* param);

/* 0 and the MAC key length in *length (keyLength, at least 1, else the PRF's HMAC output length); -1 otherwise. */
TAMSEC_MOVRA_API int32_t PKCS5_getMacDKLenFromPBES2Param(const PKCS5_PBES2PARAM_S* param, uint32_t prf,
                                                         int32_t* length);

/* The scheme's IV octets (borrowed) or null. */
TAMSEC_MOVRA_API SEC_AsnOcts_S* PKCS5_getIVFromPBES2Param(const PKCS5_PBES2PARAM_S* param);

/* The scheme AlgorithmIdentifier (borrowed) or null. */
TAMSEC_MOVRA_API SEC_ALG_IDENTIFIER_S* PKCS5_getAlgSchemeOidFromPBES2Param(const PKCS5_PBES2PARAM_S* param);

/* The PRF's OID (borrowed); null when the record, its KDF parameters or the PRF are missing. */
TAMSEC_MOVRA_API SEC_AsnOid_S* PKCS5_getPRFOidFromPBES2Param(const PKCS5_PBES2PARAM_S* param);

/* ---- Password-based MAC (PBMAC1) ----------------------------------------------------------------------------- */

/* The HMAC over data with a key derived by PBKDF2 from the record (scheme an HMAC); mac holds 64 bytes,
 * *macLength receives the length. 0x73010021 for null pointers or zero lengths; 0x73010033 for an unknown PRF or
 * scheme; 0x73010020 when either is missing; 0x73040002 for a salt not specified; 0x7301002C for a keyLength
 * below 1. Every failure but 0x73010048 is reported. */
TAMSEC_MOVRA_API uint32_t PKCS5_generateMAC(const uint8_t* password, uint32_t passwordLength, const uint8_t* data,
                                            uint32_t dataLength, const PKCS5_PBES2PARAM_S* param, uint8_t* mac,
                                            uint32_t* macLength);

/* 0 when the MAC of data equals expected in length and bytes; 0x7301004A when it differs; other failures as
 * PKCS5_generateMAC. */
TAMSEC_MOVRA_API uint32_t PKCS5_verifyMAC(const uint8_t* password, uint32_t passwordLength,
                                          const PKCS5_PBES2PARAM_S* param, const uint8_t* data,
                                          uint32_t dataLength, const uint8_t* expected, uint32_t expectedLength);

/* ---- Codec and copies ---------------------------------------------------------------------------------------- */

/* DER of a record: a new buffer (free with tamsec_free) and *length; null on failure. */
TAMSEC_MOVRA_API uint8_t* PKCS5_EncodePBES1PARAM(PKCS5_PBES1PARAM_S* param, uint32_t* length);
TAMSEC_MOVRA_API uint8_t* PKCS5_EncodePBES2PARAM(PKCS5_PBES2PARAM_S* param, uint32_t* length);
TAMSEC_MOVRA_API uint8_t* PKCS5_EncodePBKDF2PARAM(PKCS5_PBKDF2PARAM_S* param, uint32_t* length);

/* A new record decoded from DER, *used the bytes read; null on failure. */
TAMSEC_MOVRA_API PKCS5_PBES1PARAM_S* PKCS5_DecodePBES1PARAM(const uint8_t* input, uint32_t length, uint32_t* used);
TAMSEC_MOVRA_API PKCS5_PBES2PARAM_S* PKCS5_DecodePBES2PARAM(const uint8_t* input, uint32_t length, uint32_t* used);
TAMSEC_MOVRA_API PKCS5_PBKDF2PARAM_S* PKCS5_DecodePBKDF2PARAM(const uint8_t* input, uint32_t length,
                                                              uint32_t* used);

/* Deep copies; null for null or on failure. */
TAMSEC_MOVRA_API PKCS5_PBES1PARAM_S* PKCS5_dupPBES1Param(PKCS5_PBES1PARAM_S* param);
TAMSEC_MOVRA_API PKCS5_PBKDF2SALT_S* PKCS5_dupPBKDF2_Salt(PKCS5_PBKDF2SALT_S* salt);
TAMSEC_MOVRA_API PKCS5_PBKDF2PARAM_S* PKCS5_dupPBKDF2Param(PKCS5_PBKDF2PARAM_S* param);
TAMSEC_MOVRA_API PKCS5_PBES2PARAM_S* PKCS5_dupPBES2Param(PKCS5_PBES2PARAM_S* param);
TAMSEC_MOVRA_API SEC_ALG_IDENTIFIER_S* PKCS5_dupAlgorithmIdentifier(SEC_ALG_IDENTIFIER_S* algId);

#ifdef __cplusplus
}
#endif

#endif
