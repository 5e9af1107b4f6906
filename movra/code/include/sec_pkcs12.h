#ifndef TAMSEC_SEC_PKCS12_H
#define TAMSEC_SEC_PKCS12_H
/*
 * PKCS#12 of the PKI library (RFC 7292): safe bags (keys, shrouded keys, certificates, CRLs, secrets, nested bag
 * lists) with friendlyName and localKeyId attributes, bag lists, the authenticated safe (plain, password-encrypted
 * and enveloped elements) and the PFX with its HMAC-SHA1 password MAC or its signature.
 *
 * Status results are 0 or a 0x73MMxxxx code; failures are logged with their text (SEC_reportError). Values given
 * to the add functions are copied; bag getters return borrowed pointers. The walking functions use and advance the
 * list cursor of the list they are given: one list, one thread at a time. Keys, MAC keys and intermediate
 * encodings are wiped before release.
 */
#include <stdint.h>

#include "sec_asn.h"
#include "sec_crl.h"
#include "sec_pkcs7.h"
#include "sec_pkcs8.h"
#include "sec_x509.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Records ------------------------------------------------------------------------------------------------ */

/* CertBag and CRLBag: bagType OID and [0] EXPLICIT OCTET STRING holding the DER of the certificate or CRL. */
typedef struct {
    SEC_AsnOid_S bagType;
    SEC_AsnOcts_S bagValue;
} PKCS12_BAG_S;

/* SafeBag: bag type OID, [0] EXPLICIT value by type (PKCS8_PRIVKEY_S, PKCS8_ENCRYPTED_PRIVKEY_S, PKCS12_BAG_S,
 * SEC_AsnOcts_S secret, nested SEC_List_S of PKCS12_SAFEBAG_S) and the optional attributes (SEC_ATTR_S). */
typedef struct {
    SEC_AsnOid_S bagId;
    void* bagValue;
    SEC_List_S* bagAttributes;
} PKCS12_SAFEBAG_S;

/* MacData: DigestInfo (algorithm and MAC), salt, iterations (DEFAULT 1; set after decoding). */
typedef struct {
    PKCS8_ENCRYPTED_PRIVKEY_S* mac;
    SEC_AsnOcts_S macSalt;
    SEC_AsnInt* iterations;
} PKCS12_MACDATA_S;

/* PFX: version 3, the authenticated safe as a data (password integrity) or signed-data message, MacData. */
typedef struct {
    SEC_AsnInt version;
    PKCS7_MSG_S* authSafe;
    PKCS12_MACDATA_S* macData;
} PKCS12_PFX_S;

/* The SafeBag value map. */
TAMSEC_MOVRA_API extern ASN_ANY_MAP_S PKCS12_SAFEBAG_S_ASNANY_map[];
/* Item of PKCS12_BAG_S. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S PKCS12_BAG_S_item;
/* Item of PKCS12_SAFEBAG_S. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S PKCS12_SAFEBAG_S_item;
/* Item of a bag list (SafeContents). */
TAMSEC_MOVRA_API extern const ASN_ITEM_S SeqOf_PKCS12_SAFEBAG_S_item;
/* Item of an authenticated safe (SEQUENCE OF ContentInfo as PKCS7_MSG_S). */
TAMSEC_MOVRA_API extern const ASN_ITEM_S SeqOf_PKCS7_MSG_S_item;
/* Item of PKCS12_MACDATA_S. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S PKCS12_MACDATA_S_item;
/* Item of PKCS12_PFX_S. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S PKCS12_PFX_S_item;

/* ---- Safe bags and attributes ------------------------------------------------------------------------------- */

/* A new certificate bag with the certificate's DER; null on failure. The other arguments are ignored. */
TAMSEC_MOVRA_API PKCS12_SAFEBAG_S* PKCS12_certToSafeBag(X509_CERT_S* cert, void* unused1, void* unused2);
/* A new CRL bag with the CRL's DER (bag type: the certificate-bag identifier); null on failure. */
TAMSEC_MOVRA_API PKCS12_SAFEBAG_S* PKCS12_crlToSafeBag(X509_CRL_S* crl, void* unused1, void* unused2);
/* A new secret bag holding a copy of the bytes; null on failure. */
TAMSEC_MOVRA_API PKCS12_SAFEBAG_S* PKCS12_dataToSafeBag(const uint8_t* data, uint32_t length, void* unused);
/* A new key bag holding a copy of the key; null on failure. */
TAMSEC_MOVRA_API PKCS12_SAFEBAG_S* PKCS12_privKeyToSafeBag(PKCS8_PRIVKEY_S* key);
/* A new shrouded-key bag holding a copy (0x73010049 reported when the copy fails); null on failure. */
TAMSEC_MOVRA_API PKCS12_SAFEBAG_S* PKCS12_encryptedPrivKeyToSafeBag(PKCS8_ENCRYPTED_PRIVKEY_S* key);
/* A new safe bag of the type taking ownership of value (freed on failure); null (0x73010033 no OID, 0x73010004
 * copy) on failure. */
TAMSEC_MOVRA_API PKCS12_SAFEBAG_S* pkcs12_bagToSafeBag(void* value, uint32_t bagType);
/* A new friendlyName (259, BMPString octets) or localKeyId (260) attribute holding a copy of the non-empty value;
 * another CID reports 0x73010022; null on failure. */
TAMSEC_MOVRA_API SEC_ATTR_S* PKCS12_createAttribute(uint32_t cid, SEC_AsnOcts_S* value, void* unused);
/* The attribute's first value (borrowed) and *cid for the two bag attributes; another type reports 0x73010022
 * and gives null. */
TAMSEC_MOVRA_API SEC_AsnOcts_S* PKCS12_getAttributeVal(SEC_ATTR_S* attribute, int32_t* cid);
/* Appends a copy of the attribute: 0, 0x73010021, 0x73010004, 0x7301003D. */
TAMSEC_MOVRA_API uint32_t PKCS12_addAttrToSafeBag(PKCS12_SAFEBAG_S* bag, SEC_ATTR_S* attribute);
/* The bag's attributes one per call: the first call the first, later calls the following ones; null at the end
 * (the next call starts again at the first). The walk starts afresh for every bag the bag-list getters hand out. */
TAMSEC_MOVRA_API SEC_ATTR_S* PKCS12_getAttrFromSafeBag(PKCS12_SAFEBAG_S* bag);
/* The attribute at the index (borrowed; it becomes the current one) or null. */
TAMSEC_MOVRA_API SEC_ATTR_S* PKCS12_getAttrFromSafeBagByIndex(PKCS12_SAFEBAG_S* bag, uint32_t index);
/* The CID of the bag type; 0x73010021 as the value for null. */
TAMSEC_MOVRA_API uint32_t PKCS12_getSafeBagType(const PKCS12_SAFEBAG_S* bag);
/* The key of a key bag (borrowed); another type reports 0x73010024 and gives null. */
TAMSEC_MOVRA_API PKCS8_PRIVKEY_S* PKCS12_getPrivKeyFromSafeBag(PKCS12_SAFEBAG_S* bag);
/* The encrypted key of a shrouded-key bag (borrowed), else null. */
TAMSEC_MOVRA_API PKCS8_ENCRYPTED_PRIVKEY_S* PKCS12_getEncryptedPrivKeyFromSafeBag(PKCS12_SAFEBAG_S* bag);
/* A new certificate decoded from a certificate bag; another type reports 0x73010024. */
TAMSEC_MOVRA_API X509_CERT_S* PKCS12_extractCertFromSafeBag(PKCS12_SAFEBAG_S* bag);
/* A new CRL decoded from a CRL bag; another type reports 0x73010024. */
TAMSEC_MOVRA_API X509_CRL_S* PKCS12_extractCRLFromSafeBag(PKCS12_SAFEBAG_S* bag);
/* The secret bytes (borrowed) and *length of a secret bag; another type reports 0x73010024. */
TAMSEC_MOVRA_API uint8_t* PKCS12_getDataFromSafeBag(PKCS12_SAFEBAG_S* bag, int32_t* length);
/* Frees a bag; null is ignored. */
TAMSEC_MOVRA_API void PKCS12_freeSafeBAG(PKCS12_SAFEBAG_S* bag);
/* Frees an attribute list; null is ignored. */
TAMSEC_MOVRA_API void PKCS12_freeSafeBagSetOf(SEC_List_S* attributes);
/* Deep copy of a bag; null on failure. */
TAMSEC_MOVRA_API PKCS12_SAFEBAG_S* PKCS12_dupSafeBag(PKCS12_SAFEBAG_S* bag);
/* Deep copy of an attribute; null on failure. */
TAMSEC_MOVRA_API SEC_ATTR_S* PKCS12_dupAttribute(SEC_ATTR_S* attribute);
/* Deep copy of an attribute list; null on failure. */
TAMSEC_MOVRA_API SEC_List_S* PKCS12_dupSafeBagSetOf(SEC_List_S* attributes);

/* ---- Bag lists and the authenticated safe ------------------------------------------------------------------- */

/* A new empty bag list (free with PKCS12_freeBagList). */
TAMSEC_MOVRA_API SEC_List_S* PKCS12_createBagList(void);
/* Appends a copy of the bag: 0, 0x73010021, 0x7301000E (0x73010049 reported), 0x7301003D. */
TAMSEC_MOVRA_API uint32_t PKCS12_addBagToBagList(SEC_List_S* bagList, PKCS12_SAFEBAG_S* bag);
/* The current bag (borrowed) or null; the cursor moves to the next bag. */
TAMSEC_MOVRA_API PKCS12_SAFEBAG_S* PKCS12_getBagFromBagList(SEC_List_S* bagList);
/* The bag at the index (borrowed; it becomes current) or null. */
TAMSEC_MOVRA_API PKCS12_SAFEBAG_S* PKCS12_getBagFromBagListByIndex(SEC_List_S* bagList, uint32_t index);
/* Frees a bag list; null is ignored. */
TAMSEC_MOVRA_API void PKCS12_freeBagList(SEC_List_S* bagList);
/* Deep copy of a bag list; null on failure. */
TAMSEC_MOVRA_API SEC_List_S* PKCS12_dupSafeContents(SEC_List_S* bagList);
/* The DER SEQUENCE OF SafeBag (new buffer, *length); null on failure. */
TAMSEC_MOVRA_API uint8_t* pkcs12_encodeBagList(SEC_List_S* bagList, uint32_t* length);
/* A new bag list from DER (mode 1: a whole SEQUENCE; otherwise its content only); null on failure. */
TAMSEC_MOVRA_API SEC_List_S* pkcs12_decodeBagList(const uint8_t* der, uint32_t length, int32_t mode, uint32_t* used);
/* A new empty authenticated safe (free with PKCS12_freeAuthSafe). */
TAMSEC_MOVRA_API SEC_List_S* PKCS12_createAuthSafe(void);
/* Appends a data message holding the DER bag list: 0; 0x73010021; 0x73010017; 0x7301000D; 0x7301003D. */
TAMSEC_MOVRA_API uint32_t PKCS12_addBagListToAuthSafe(SEC_List_S* authSafe, SEC_List_S* bagList);
/* Appends the bag list encrypted under the password with the PBE algorithm (fresh salt and count): 0;
 * 0x73010021; 0x73080003 when encryption fails; 0x7301003D. */
TAMSEC_MOVRA_API uint32_t PKCS12_encryptBagList(SEC_List_S* authSafe, SEC_List_S* bagList, const uint8_t* password,
                                                int32_t passwordLength, uint32_t pbeAlg);
/* Appends the bag list enveloped with the cipher for the recipient certificate's RSA key: 0; 0x73010021;
 * 0x73010009 when the enveloped data cannot be made; 0x73010001 when the recipient cannot be added; 0x7301003D. */
TAMSEC_MOVRA_API uint32_t PKCS12_envelopBagList(SEC_List_S* authSafe, SEC_List_S* bagList, uint32_t cipher,
                                                X509_CERT_S* recipient);
/* A new bag list from the current element, a data message; the cursor advances. Null (0x7301003D no element,
 * 0x73010032 another kind, 0x73080002 no octets) on failure. */
TAMSEC_MOVRA_API SEC_List_S* PKCS12_extractBagListFromAuthSafe(SEC_List_S* authSafe);
/* A new bag list from the current element, password-encrypted data; the cursor advances. Null (0x7301003D,
 * 0x73080003 wrong password or bad data, 0x73080002) on failure. */
TAMSEC_MOVRA_API SEC_List_S* PKCS12_decryptAuthSafe(SEC_List_S* authSafe, const uint8_t* password,
                                                    int32_t passwordLength);
/* A new bag list from the current element, enveloped data opened with the recipient's private key; the cursor
 * advances. Null (0x73010032 another kind, 0x73010029 / 0x73010036 certificate without issuer or serial,
 * 0x73010042 when it does not open, 0x73080002) on failure. */
TAMSEC_MOVRA_API SEC_List_S* PKCS12_openEnvelop(SEC_List_S* authSafe, const SEC_PKEY_S* privateKey,
                                                X509_CERT_S* recipient);
/* 0 data, 1 enveloped, 2 encrypted, 3 anything else or null. */
TAMSEC_MOVRA_API uint32_t PKCS12_getPrivacyMode(const PKCS7_MSG_S* message);
/* The DER SEQUENCE OF ContentInfo (mode 1 whole, otherwise content only); null on failure. */
TAMSEC_MOVRA_API uint8_t* pkcs12_encodeAuthSafe(SEC_List_S* authSafe, uint32_t* length, int32_t mode);
/* A new authenticated safe from DER (mode as above); null on failure. */
TAMSEC_MOVRA_API SEC_List_S* pkcs12_decodeAuthSafe(const uint8_t* der, uint32_t length, int32_t mode, uint32_t* used);
/* Frees an authenticated safe; null is ignored. */
TAMSEC_MOVRA_API void PKCS12_freeAuthSafe(SEC_List_S* authSafe);
/* Deep copy of an authenticated safe; null on failure. */
TAMSEC_MOVRA_API SEC_List_S* PKCS12_dupAuthenticatedSafe(SEC_List_S* authSafe);

/* ---- PFX ---------------------------------------------------------------------------------------------------- */

/* A new PFX (version 3) of the authenticated safe with an HMAC-SHA1 MAC (8-byte random salt, 1000 iterations,
 * key by the PKCS#12 derivation); null for bad arguments, another version, a MAC digest other than CID_SHA1 or
 * on failure (0x73010031 reported when the MAC fails). */
TAMSEC_MOVRA_API PKCS12_PFX_S* PKCS12_createPFXWithPasswd(SEC_List_S* authSafe, int32_t version,
                                                         const uint8_t* password, int32_t passwordLength,
                                                         uint32_t macDigest);
/* A new PFX whose authenticated safe is signed with the key for the certificate (no MAC); null on failure. */
TAMSEC_MOVRA_API PKCS12_PFX_S* PKCS12_createPFXWithPubKey(SEC_List_S* authSafe, int32_t version, X509_CERT_S* cert,
                                                         const SEC_PKEY_S* privateKey);
/* Checks the password MAC: 0; 0x73010021; 0x73010049 no MAC or safe; 0x73010024 a MAC digest other than SHA-1
 * (files written with a SHA-256 MAC are refused); 0x73010039; 0x73010031 when the MAC differs. */
TAMSEC_MOVRA_API uint32_t PKCS12_verifyPFXWithPasswd(PKCS12_PFX_S* pfx, const uint8_t* password,
                                                    uint32_t passwordLength);
/* Checks the signature of a public-key-integrity PFX with the certificate: the status of PKCS7_verifySignature;
 * 0x73010021 without authenticated safe. */
TAMSEC_MOVRA_API uint32_t PKCS12_verifyPFXWithPubKey(PKCS12_PFX_S* pfx, X509_CERT_S* cert);
/* A new PFX with every password-encrypted element encrypted again under the new password (pbeAlg) and a new MAC.
 * The old MAC is checked first: a wrong old password or a changed file gives null (0x73010031 reported). The old
 * PFX is unchanged. */
TAMSEC_MOVRA_API PKCS12_PFX_S* PKCS12_changePFXPasswd(PKCS12_PFX_S* pfx, const uint8_t* oldPassword,
                                                     int32_t oldLength, const uint8_t* newPassword,
                                                     int32_t newLength, uint32_t pbeAlg);
/* 0 public-key integrity, 1 password integrity, 2 anything else (0x73010021 reported without authenticated
 * safe). */
TAMSEC_MOVRA_API uint32_t PKCS12_getIntegrityMode(const PKCS12_PFX_S* pfx);
/* A new authenticated safe decoded from the PFX; null on failure. */
TAMSEC_MOVRA_API SEC_List_S* PKCS12_extractAuthSafeFromPFX(PKCS12_PFX_S* pfx);
/* DER of a PFX (new buffer, *length); null on failure. */
TAMSEC_MOVRA_API uint8_t* PKCS12_encodePFX(PKCS12_PFX_S* pfx, uint32_t* length);
/* A new PFX decoded from DER, *used the bytes read; null on failure. */
TAMSEC_MOVRA_API PKCS12_PFX_S* PKCS12_decodePFX(const uint8_t* der, uint32_t length, uint32_t* used);
/* Frees a PFX; null is ignored. */
TAMSEC_MOVRA_API void PKCS12_freePFX(PKCS12_PFX_S* pfx);
/* Deep copy of a PFX; null on failure. */
TAMSEC_MOVRA_API PKCS12_PFX_S* PKCS12_dupPFX(PKCS12_PFX_S* pfx);
/* Frees MacData; null is ignored. */
TAMSEC_MOVRA_API void PKCS12_freeMacData(PKCS12_MACDATA_S* macData);
/* Deep copy of MacData; null on failure. */
TAMSEC_MOVRA_API PKCS12_MACDATA_S* PKCS12_dupMacData(PKCS12_MACDATA_S* macData);

#ifdef __cplusplus
}
#endif

#endif
