#ifndef TAMSEC_SEC_PKCS8_H
#define TAMSEC_SEC_PKCS8_H
/*
 * PKCS#8 private keys of the PKI library: PrivateKeyInfo around a traditional private-key encoding with its
 * algorithm and domain parameters, its password-encrypted form (EncryptedPrivateKeyInfo), conversion from and to
 * key objects, and encryption with the password-based algorithms of sec_pkcs5.h.
 *
 * Records are owned by their callers and released with the free functions; the private-key octets are wiped
 * before release. Failures are logged with their code's text (SEC_reportError).
 */
#include <stdint.h>

#include "sec_alg_id.h"
#include "sec_asn.h"
#include "sec_list.h"
#include "sec_pkey.h"

#ifdef __cplusplus
extern "C" {
#endif

/* PrivateKeyInfo: version 0, the key's algorithm (parameters: DSA_PARA_S, DH_PARA_S, EC_PARA_S or absent), the
 * traditional private encoding (wiped on release) and the optional [0] IMPLICIT SET OF Attribute (SEC_ATTR_S). */
typedef struct {
    SEC_AsnInt version;
    SEC_ALG_IDENTIFIER_S* privateKeyAlgorithm;
    SEC_AsnOcts_S privateKey;
    SEC_List_S* attributes;
} PKCS8_PRIVKEY_S;

/* EncryptedPrivateKeyInfo: a PBE algorithm with PKCS5_PBES1PARAM_S or CID_PBES2 with PKCS5_PBES2PARAM_S, and
 * the ciphertext. The same shape is PKCS#12's DigestInfo. */
typedef struct {
    SEC_ALG_IDENTIFIER_S* encryptionAlgorithm;
    SEC_AsnOcts_S encryptedData;
} PKCS8_ENCRYPTED_PRIVKEY_S;

/* Item of PKCS8_PRIVKEY_S. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S PKCS8_PRIVKEY_S_item;
/* Item of PKCS8_ENCRYPTED_PRIVKEY_S. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S PKCS8_ENCRYPTED_PRIVKEY_S_item;

/* A new PrivateKeyInfo of a private key (version must be 0); as PKCS8_createPrivKey_Ex with DSA mode 0. Null
 * for another version, a null key, a kind with parameters other than DSA, DH and EC, or on failure (0x73010017
 * reported when the key does not encode). Free with PKCS8_freePrivKey. */
TAMSEC_MOVRA_API PKCS8_PRIVKEY_S* PKCS8_createPrivKey(int32_t version, const SEC_PKEY_S* key);
/* As PKCS8_createPrivKey; dsaMode 0 stores a DSA key's private value alone (INTEGER x), otherwise the whole
 * traditional DSA private key. */
TAMSEC_MOVRA_API PKCS8_PRIVKEY_S* PKCS8_createPrivKey_Ex(int32_t version, const SEC_PKEY_S* key, uint32_t dsaMode);

/* A new EncryptedPrivateKeyInfo: the record's DER encrypted with the password under pbeAlg (one of the eight PBE
 * CIDs with a fresh random PBES1 parameter, or CID_PBES2 with cipher and prf). cipher and prf must be 0 unless
 * pbeAlg is CID_PBES2. Null for a null record or password, a zero password length or unsupported CIDs (not
 * reported), or on failure (0x73010018 reported when encryption fails). Free with PKCS8_freeEncryptedPrivKey. */
TAMSEC_MOVRA_API PKCS8_ENCRYPTED_PRIVKEY_S* PKCS8_encryptPrivKey(PKCS8_PRIVKEY_S* key, const uint8_t* password,
                                                                 int32_t passwordLength, uint32_t pbeAlg,
                                                                 uint32_t cipher, uint32_t prf);
/* As PKCS8_encryptPrivKey; legacy 1 writes the old PBES2 variant (see PKCS5_pbeEncrypt_Ex). */
TAMSEC_MOVRA_API PKCS8_ENCRYPTED_PRIVKEY_S* PKCS8_encryptPrivKey_Ex(PKCS8_PRIVKEY_S* key, const uint8_t* password,
                                                                    int32_t passwordLength, uint32_t pbeAlg,
                                                                    uint32_t cipher, uint32_t prf, uint32_t legacy);

/* Decrypts and decodes into *out (a new record). 0; 0x73010021 for null arguments, a zero password length or no
 * algorithm; 0x73010024 for an algorithm OID outside the OID table; 0x73010012 when decryption fails (a wrong
 * password usually fails the padding check); 0x73010011 when the plaintext, also after the old-variant retry, is
 * no PrivateKeyInfo. The plaintext is wiped on every path; *out is untouched on failure. */
TAMSEC_MOVRA_API uint32_t PKCS8_decryptPrivKey(PKCS8_ENCRYPTED_PRIVKEY_S* encrypted, const uint8_t* password,
                                               int32_t passwordLength, PKCS8_PRIVKEY_S** out);

/* A new private key object from a PrivateKeyInfo (DSA keys get p, q, g and x but no y; EC and DH keys without
 * parameters of their own get the algorithm's). Null on failure (0x73010024 reported for an unknown OID). Free
 * with CRYPT_PKEY_free. */
TAMSEC_MOVRA_API SEC_PKEY_S* PKCS8_extractPrivKey(const PKCS8_PRIVKEY_S* key);
/* The same as PKCS8_extractPrivKey (kept for the PKCS#12 callers). */
TAMSEC_MOVRA_API SEC_PKEY_S* PKCS8_extractPrivKeyPFX(const PKCS8_PRIVKEY_S* key);

/* The record's version; 0x73010021 for null. */
TAMSEC_MOVRA_API int32_t PKCS8_getVersion(const PKCS8_PRIVKEY_S* key);
/* 0 when the version is 0, 0x73010037 otherwise, 0x73010021 for null. */
TAMSEC_MOVRA_API uint32_t PKCS8_checkVersion(const PKCS8_PRIVKEY_S* key);
/* The attribute list (borrowed) or null. */
TAMSEC_MOVRA_API SEC_List_S* PKCS8_getAttrList(const PKCS8_PRIVKEY_S* key);
/* Attributes are not written: always 0, nothing added. */
TAMSEC_MOVRA_API uint32_t PKCS8_addAttr(void);

/* DER of a PrivateKeyInfo: a new buffer (free with tamsec_free after wiping it: it holds the private key) and
 * *length; null on failure. */
TAMSEC_MOVRA_API uint8_t* PKCS8_encodePrivKey(PKCS8_PRIVKEY_S* key, uint32_t* length);
/* DER of an EncryptedPrivateKeyInfo: a new buffer and *length; null on failure. */
TAMSEC_MOVRA_API uint8_t* PKCS8_encodeEncryptedPrivKey(PKCS8_ENCRYPTED_PRIVKEY_S* key, uint32_t* length);
/* A new PrivateKeyInfo decoded from DER, *used the bytes read; null on failure. */
TAMSEC_MOVRA_API PKCS8_PRIVKEY_S* PKCS8_decodePrivKey(const uint8_t* input, uint32_t length, uint32_t* used);
/* A new EncryptedPrivateKeyInfo decoded from DER, *used the bytes read; null on failure. */
TAMSEC_MOVRA_API PKCS8_ENCRYPTED_PRIVKEY_S* PKCS8_decodeEncryptedPrivKey(const uint8_t* input, uint32_t length,
                                                                         uint32_t* used);
/* Deep copy of a PrivateKeyInfo; null for null or on failure. */
TAMSEC_MOVRA_API PKCS8_PRIVKEY_S* PKCS8_dupPrivateKey(PKCS8_PRIVKEY_S* key);
/* Deep copy of an EncryptedPrivateKeyInfo; null for null or on failure. */
TAMSEC_MOVRA_API PKCS8_ENCRYPTED_PRIVKEY_S* PKCS8_dupEncryptedPrivateKey(PKCS8_ENCRYPTED_PRIVKEY_S* key);
/* Wipes the private-key octets and frees the record and all it owns; null is ignored. */
TAMSEC_MOVRA_API void PKCS8_freePrivKey(PKCS8_PRIVKEY_S* key);
/* Frees the record and all it owns; null is ignored. */
TAMSEC_MOVRA_API void PKCS8_freeEncryptedPrivKey(PKCS8_ENCRYPTED_PRIVKEY_S* key);

#ifdef __cplusplus
}
#endif

#endif
