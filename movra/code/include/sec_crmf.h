#ifndef TAMSEC_SEC_CRMF_H
#define TAMSEC_SEC_CRMF_H
/*
 * Certificate Request Message Format (RFC 4211): CertReqMessages, CertReqMsg, CertRequest and its CertTemplate,
 * controls and registration information (AttributeTypeAndValue lists), OptionalValidity, CertId,
 * PKIPublicationInfo, PKIArchiveOptions with EncryptedKey and EncryptedValue, the proof-of-possession records, and
 * unique identifiers. Records are heap records described by item templates (<TYPE>_item) and freed over them;
 * CHOICE records hold their alternative's position and a value pointer. Builders return a new record or null,
 * adders copy the caller's value, getters return pointers into their argument. Results are 0 or a code 0x73MMxxxx
 * of the security family (sec_error.h).
 */
#include <stdint.h>

#include "sec_alg_id.h"
#include "sec_asn.h"
#include "sec_extn.h"
#include "sec_gen_name.h"
#include "sec_list.h"
#include "sec_name.h"
#include "sec_pkcs7.h"
#include "sec_pkey.h"
#include "sec_pubkey_info.h"
#include "sec_validity.h"
#include "sec_x509.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Records ----------------------------------------------------------------------------------------------- */

/* CertId: the issuer as a GeneralName and the serial number. */
typedef struct {
    SEC_GEN_NAME_S* issuer;
    SEC_BIGINT_S serialNumber;
} CRMF_CERT_ID_S;

/* OptionalValidity: either time may be absent. */
typedef struct {
    SEC_TIME_S* notBefore;
    SEC_TIME_S* notAfter;
} CRMF_OPT_VALIDITY_S;

/* CertTemplate: every field optional (null, or empty inline values left out); kind is not encoded. */
typedef struct {
    SEC_AsnInt* version;
    SEC_BIGINT_S serialNumber;
    SEC_ALG_IDENTIFIER_S* signingAlg;
    SEC_NAME_S* issuer;
    CRMF_OPT_VALIDITY_S* validity;
    SEC_NAME_S* subject;
    SEC_PUBKEY_INFO_S* publicKey;
    SEC_AsnBits_S issuerUID;
    SEC_AsnBits_S subjectUID;
    SEC_List_S* extensions;
    uint32_t kind;
} CRMF_CERT_TEMPLATE_S;

/* CertRequest: id, template and optional controls (SEC_ATTR_TYPE_AND_VALUE_S). */
typedef struct {
    SEC_AsnInt certReqId;
    CRMF_CERT_TEMPLATE_S* certTemplate;
    SEC_List_S* controls;
} CRMF_CERT_REQ_S;

/* ProofOfPossession: 0 raVerified (no value), 1 signature (CRMF_POPOSIGNING_KEY_S), 2 keyEncipherment and
 * 3 keyAgreement (CRMF_POPOPRIV_KEY_S). */
typedef struct {
    uint32_t choiceId;
    void* value;
} CRMF_POP_S;

/* The authInfo of POPOSigningKeyInput: 0 sender (SEC_GEN_NAME_S), 1 publicKeyMAC (CRMF_PKMAC_S). */
typedef struct {
    uint32_t choiceId;
    void* value;
} CRMF_POPOSIGNING_KEY_TYPE_S;

/* POPOSigningKeyInput: authInfo and the public key. */
typedef struct {
    CRMF_POPOSIGNING_KEY_TYPE_S* authInfo;
    SEC_PUBKEY_INFO_S* publicKey;
} CRMF_POPOSIGNING_KEYIN_S;

/* POPOSigningKey: optional input, the signature algorithm and the signature. */
typedef struct {
    CRMF_POPOSIGNING_KEYIN_S* poposkInput;
    SEC_ALG_IDENTIFIER_S* algorithmIdentifier;
    SEC_AsnBits_S signature;
} CRMF_POPOSIGNING_KEY_S;

/* PKMACValue: the password-based MAC algorithm (with its PBMParameter) and the MAC. */
typedef struct {
    SEC_ALG_IDENTIFIER_S* algId;
    SEC_AsnBits_S value;
} CRMF_PKMAC_S;

/* PBMParameter: salt, one-way function, iteration count and MAC algorithm. */
typedef struct {
    SEC_AsnOcts_S salt;
    SEC_ALG_IDENTIFIER_S* owf;
    SEC_AsnInt iterationCount;
    SEC_ALG_IDENTIFIER_S* mac;
} CRMF_PBM_PARAM_S;

/* POPOPrivKey: 0 thisMessage (SEC_AsnBits_S*), 1 subsequentMessage (the integer held in the value word:
 * 0 encrCert, 1 challengeResp), 2 dhMAC (SEC_AsnBits_S*). */
typedef struct {
    uint32_t choiceId;
    void* value;
} CRMF_POPOPRIV_KEY_S;

/* CertReqMsg: the request, an optional proof of possession and optional registration information. */
typedef struct {
    CRMF_CERT_REQ_S* certReq;
    CRMF_POP_S* popo;
    SEC_List_S* regInfo;
} CRMF_CERT_REQ_MSG_S;

/* SinglePubInfo: method (0 dontCare, 1 x500, 2 web, 3 ldap) and an optional location. */
typedef struct {
    SEC_AsnInt pubMethod;
    SEC_GEN_NAME_S* pubLocation;
} CRMF_SINGLE_PUBINFO_S;

/* PKIPublicationInfo: action (0 dontPublish, 1 pleasePublish) and optional SinglePubInfo list. */
typedef struct {
    SEC_AsnInt action;
    SEC_List_S* pubInfos;
} CRMF_PUBLICATION_INFO_S;

/* EncryptedValue; the inline values are absent while empty. */
typedef struct {
    SEC_ALG_IDENTIFIER_S* intendedAlg;
    SEC_ALG_IDENTIFIER_S* symmAlg;
    SEC_AsnBits_S encSymmKey;
    SEC_ALG_IDENTIFIER_S* keyAlg;
    SEC_AsnOcts_S valueHint;
    SEC_AsnBits_S encValue;
} CRMF_ENCRYPTED_VALUE_S;

/* EncryptedKey: 0 encryptedValue (CRMF_ENCRYPTED_VALUE_S), 1 envelopedData (PKCS7_ENVELOPED_S). */
typedef struct {
    uint32_t choiceId;
    void* value;
} CRMF_ENCRYPTED_KEY_S;

/* PKIArchiveOptions: 0 encryptedPrivKey (CRMF_ENCRYPTED_KEY_S), 1 keyGenParameters (SEC_AsnOcts_S),
 * 2 archiveRemGenPrivKey (SEC_AsnBool). */
typedef struct {
    uint32_t choiceId;
    void* value;
} CRMF_ARCHIVE_OPTS_S;

/* Alternatives of the CHOICE records. */
#define CRMF_POP_RA_VERIFIED 0
#define CRMF_POP_SIGNATURE 1
#define CRMF_POP_KEY_ENCIPHERMENT 2
#define CRMF_POP_KEY_AGREEMENT 3
#define CRMF_ARCHIVE_ENCRYPTED_PRIVKEY 0
#define CRMF_ARCHIVE_KEYGEN_PARAMS 1
#define CRMF_ARCHIVE_REM_GEN_PRIVKEY 2
#define CRMF_ENCRYPTED_KEY_VALUE 0
#define CRMF_ENCRYPTED_KEY_ENVELOPED 1

/* ---- Items ------------------------------------------------------------------------------------------------- */

/* Items of the records above (SEQUENCE, CHOICE for the selector records) and of the lists they hold. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S CRMF_CERT_ID_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S CRMF_OPT_VALIDITY_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S CRMF_CERT_TEMPLATE_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S CRMF_CERT_REQ_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S CRMF_CERT_REQ_MSG_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S SeqOf_CRMF_CERT_REQ_MSG_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S CRMF_SINGLE_PUBINFO_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S SeqOf_CRMF_SINGLE_PUBINFO_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S CRMF_PUBLICATION_INFO_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S CRMF_ENCRYPTED_VALUE_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S CRMF_ENCRYPTED_KEY_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S CRMF_ARCHIVE_OPTS_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S CRMF_POP_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S CRMF_POPOSIGNING_KEY_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S CRMF_POPOSIGNING_KEYIN_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S CRMF_POPOSIGNING_KEY_TYPE_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S CRMF_PKMAC_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S CRMF_PBM_PARAM_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S CRMF_POPOPRIV_KEY_S_item;

/* ---- Messages and requests --------------------------------------------------------------------------------- */

/* A new CertReqMsg whose certReq holds certReqId and a copy of the template (no controls, popo or regInfo); null
 * for an id below 0, no template or a failed step. */
TAMSEC_MOVRA_API CRMF_CERT_REQ_MSG_S* CRMF_createCertReqMsg(int32_t certReqId, CRMF_CERT_TEMPLATE_S* certTemplate);
/* A new CertReqMessages holding a copy of msg; null on failure. */
TAMSEC_MOVRA_API SEC_List_S* CRMF_createCertReq(CRMF_CERT_REQ_MSG_S* msg);
/* Appends a copy of msg: 0; 0x73010021 null argument; 0x73010019 when the list holds two messages already;
 * 0x7301000E copy failed, 0x7301003D append failed (the list is left as it was). */
TAMSEC_MOVRA_API uint32_t CRMF_addCertReqMsg(SEC_List_S* messages, CRMF_CERT_REQ_MSG_S* msg);
/* Appends a copy of the attribute to certReq's controls (created when absent): 0; 0x73010021 null argument or no
 * certReq; 0x7301000F the list cannot be made; 0x7301000E copy failed, 0x7301003D append failed (the controls are
 * left as they were). */
TAMSEC_MOVRA_API uint32_t CRMF_addControls(CRMF_CERT_REQ_MSG_S* msg, SEC_ATTR_TYPE_AND_VALUE_S* control);
/* As CRMF_addControls, on the message's regInfo (a null message gives 0x73010021). */
TAMSEC_MOVRA_API uint32_t CRMF_addRegInfo(CRMF_CERT_REQ_MSG_S* msg, SEC_ATTR_TYPE_AND_VALUE_S* regInfo);
/* A new control attribute: CID 233/234 a UTF8String of length (1..1,048,576) valid UTF-8 bytes of text; 235 a copy
 * of value as PKIPublicationInfo, 236 PKIArchiveOptions, 237 CertId, 238 SubjectPublicKeyInfo. Null otherwise. */
TAMSEC_MOVRA_API SEC_ATTR_TYPE_AND_VALUE_S* CRMF_createAttrTypeAndValForCntrl(uint32_t cid, uint32_t length,
                                                                            const uint8_t* text, void* value);
/* 0 when cid is not 0 and text or value is given, else 0x73010021. */
TAMSEC_MOVRA_API uint32_t TAMSEC_CRMF_createAttrTypeAndValForCntrl_input_validation(uint32_t cid, const uint8_t* text,
                                                                                    const void* value);
/* A new registration-information attribute: CID 241 a copy of value as CertRequest; 240 a UTF8String of length
 * (1..1,048,576) valid UTF-8 bytes of text. Null otherwise. */
TAMSEC_MOVRA_API SEC_ATTR_TYPE_AND_VALUE_S* CRMF_createAttrTypeAndValForRegInfo(uint32_t cid, uint32_t length,
                                                                              const uint8_t* text, void* value);
/* The OID of cid when cid is not 0 and text or value is given, else null. */
TAMSEC_MOVRA_API const SEC_AsnOid_S* TAMSEC_CRMF_createAttrTypeAndValForRegInfo_input_validation(uint32_t cid,
                                                                                               const uint8_t* text,
                                                                                               const void* value);

/* ---- Templates --------------------------------------------------------------------------------------------- */

/* A new template by kind: 0 and 3 copies of validity, public key and both UIDs (required); 1 every field of the
 * certificate's TBSCertificate; 2 copies of issuer, subject, validity and public key with version (at most 2) and
 * signingAlg made of the key's algorithm and digestCid (a digest or MAC); 4 copies of public key and both UIDs.
 * Null for a kind above 4, a missing required argument or a failed step. */
TAMSEC_MOVRA_API CRMF_CERT_TEMPLATE_S* CRMF_createCertTemplate(uint32_t kind, int32_t version, uint32_t digestCid,
                                                               SEC_NAME_S* issuer, SEC_NAME_S* subject,
                                                               CRMF_OPT_VALIDITY_S* validity,
                                                               SEC_PUBKEY_INFO_S* publicKey, SEC_AsnBits_S* issuerUID,
                                                               SEC_AsnBits_S* subjectUID, X509_CERT_S* cert);
/* A new empty template with its kind set; null for a kind above 4. */
TAMSEC_MOVRA_API CRMF_CERT_TEMPLATE_S* CRMF_createCertTemplate_ex(uint32_t kind);
/* Sets version (the old value freed): 0, or 0xFFFFFFFF unless version is 2. */
TAMSEC_MOVRA_API uint32_t CRMF_addVersion(CRMF_CERT_TEMPLATE_S* certTemplate, int32_t version);
/* Each sets its field to a copy of the value, the old value freed: 0, or 0xFFFFFFFF for a null argument or a
 * failed copy (the field then as it was). */
TAMSEC_MOVRA_API uint32_t CRMF_addValidity(CRMF_CERT_TEMPLATE_S* certTemplate, CRMF_OPT_VALIDITY_S* validity);
/* As CRMF_addValidity, for the subject. */
TAMSEC_MOVRA_API uint32_t CRMF_addSubjectName(CRMF_CERT_TEMPLATE_S* certTemplate, SEC_NAME_S* subject);
/* As CRMF_addValidity, for the public key. */
TAMSEC_MOVRA_API uint32_t CRMF_addPublickeyInfo(CRMF_CERT_TEMPLATE_S* certTemplate, SEC_PUBKEY_INFO_S* publicKey);
/* As CRMF_addValidity, for the extensions. */
TAMSEC_MOVRA_API uint32_t CRMF_addExtensions(CRMF_CERT_TEMPLATE_S* certTemplate, SEC_List_S* extensions);
/* As CRMF_addExtensions, with 0x73010021 for a null argument and 0x7301000E for a failed copy. */
TAMSEC_MOVRA_API uint32_t CRMF_addExtns(CRMF_CERT_TEMPLATE_S* certTemplate, SEC_List_S* extensions);
/* A new BIT STRING holding the DER of name (bit count eight times its length); null on failure. */
TAMSEC_MOVRA_API SEC_AsnBits_S* CRMF_createIssuerUID(SEC_NAME_S* name);
/* The same for a subject name. */
TAMSEC_MOVRA_API SEC_AsnBits_S* CRMF_createSubjectUID(SEC_NAME_S* name);

/* ---- Publication and archive options ----------------------------------------------------------------------- */

/* A new SinglePubInfo with a copy of location (may be null); null for a method above 3 or on failure. */
TAMSEC_MOVRA_API CRMF_SINGLE_PUBINFO_S* CRMF_createSinglePubInfo(uint32_t pubMethod, SEC_GEN_NAME_S* location);
/* A new PKIPublicationInfo: action 1 with info gets a pubInfos list holding a copy of it; action 0 never has
 * pubInfos. Null for an action above 1 or on failure. */
TAMSEC_MOVRA_API CRMF_PUBLICATION_INFO_S* CRMF_createPubInfo(uint32_t action, CRMF_SINGLE_PUBINFO_S* info);
/* Appends a copy of info to pubInfos: 0; 0x73010021 null argument; 0x73010048 copy failed; 0x7301003D append
 * failed or no pubInfos list. */
TAMSEC_MOVRA_API uint32_t CRMF_addSinglePubinfo(CRMF_PUBLICATION_INFO_S* pubInfo, CRMF_SINGLE_PUBINFO_S* info);
/* A new PKIArchiveOptions: kind 0 encryptedPrivKey from value, the SEC_AsnBits_S holding the DER of an
 * EncryptedValue that CRMF_createEncryptedPrivKey returns; 1 encryptedPrivKey holding a copy of the enveloped data of value (PKCS7_MSG_S); 2
 * keyGenParameters, a copy of value (SEC_AsnOcts_S); 3 archiveRemGenPrivKey, a copy of value (SEC_AsnBool). Null
 * without a value, for another kind or when the value does not decode. */
TAMSEC_MOVRA_API CRMF_ARCHIVE_OPTS_S* CRMF_createPKIArchiveOpts(uint32_t kind, void* value);

/* ---- Getters (pointers into the argument; null or 0 when it or the field is missing) ----------------------- */

/* The first or next message (moves the list's cursor). */
TAMSEC_MOVRA_API CRMF_CERT_REQ_MSG_S* CRMF_getFirstCertReqMsg(SEC_List_S* messages);
TAMSEC_MOVRA_API CRMF_CERT_REQ_MSG_S* CRMF_getNextCertReqMsg(SEC_List_S* messages);
/* certReq's template. */
TAMSEC_MOVRA_API CRMF_CERT_TEMPLATE_S* CRMF_getCertTemplate(CRMF_CERT_REQ_MSG_S* msg);
/* certReq's id; 0x73010021 without certReq. */
TAMSEC_MOVRA_API int32_t CRMF_getCertReqId(CRMF_CERT_REQ_MSG_S* msg);
/* The first or next control (moves the controls list's cursor). */
TAMSEC_MOVRA_API SEC_ATTR_TYPE_AND_VALUE_S* CRMF_getFirstControls(CRMF_CERT_REQ_MSG_S* msg);
/* The control after the last one returned. */
TAMSEC_MOVRA_API SEC_ATTR_TYPE_AND_VALUE_S* CRMF_getNextControls(CRMF_CERT_REQ_MSG_S* msg);
/* The first or next regInfo entry (moves the regInfo list's cursor). */
TAMSEC_MOVRA_API SEC_ATTR_TYPE_AND_VALUE_S* CRMF_getFirstRegInfo(CRMF_CERT_REQ_MSG_S* msg);
/* The regInfo entry after the last one returned. */
TAMSEC_MOVRA_API SEC_ATTR_TYPE_AND_VALUE_S* CRMF_getNextRegInfo(CRMF_CERT_REQ_MSG_S* msg);
/* The proof of possession. */
TAMSEC_MOVRA_API CRMF_POP_S* CRMF_getPOP(CRMF_CERT_REQ_MSG_S* msg);

/* ---- Proof of possession ---------------------------------------------------------------------------------- */

/* Gives msg a signature proof signed with key and digestCid (a digest). kind 3: a signature over the DER of the
 * CertRequest. Other kinds: when the template has subject and publicKey the same; otherwise a POPOSigningKeyInput
 * with a copy of the template's public key and, kind 0, the sender (required), kind 1, a password-based MAC
 * (macAlg 221) of the key's public DER with a PBMParameter of a fresh salt and count (prf, mac), signed as DER;
 * kind 2 and above 3 are refused then. 0; 0x73010021 bad arguments; 1 no signature algorithm for key and digest
 * (or kind 3 failing to encode); 0x73010048, 0x73010017, 0x73010033 or the failing call's code. A failure leaves
 * msg without proof (kind 3: as it was). */
TAMSEC_MOVRA_API uint32_t CRMF_addPOPSigningKey(uint32_t digestCid, SEC_PKEY_S* key, uint32_t kind,
                                                SEC_GEN_NAME_S* sender, uint32_t macAlg, const uint8_t* password,
                                                int32_t passwordLength, uint32_t prf, uint32_t mac,
                                                CRMF_CERT_REQ_MSG_S* msg);
/* Gives msg a private-key proof of popSelector 2 (keyEncipherment) or 3 (keyAgreement): kind 0 thisMessage (a copy
 * of thisMessage), 1 subsequentMessage (subsequent 0 or 1), 2 dhMAC (selector 3 only): HMAC-SHA1 over the DER of
 * the CertRequest keyed with SHA-1(subject DER, DH secret of ownDhKey and peerDhKey, issuer DER). 0; 0x73010021
 * bad arguments (msg unchanged); 0x7301000E copy failed; 1 digest failed; else the failing call's code (msg then
 * without proof). */
TAMSEC_MOVRA_API uint32_t CRMF_addPOPPrivKey(uint32_t popSelector, uint32_t kind, SEC_PKEY_S* ownDhKey,
                                             SEC_PKEY_S* peerDhKey, uint32_t subsequent, SEC_NAME_S* issuer,
                                             SEC_NAME_S* subject, SEC_AsnBits_S* thisMessage,
                                             CRMF_CERT_REQ_MSG_S* msg);
/* A new BIT STRING holding the DER of an EncryptedValue: key's private DER encrypted with symmAlg (PKCS #7 padding)
 * under a fresh key of keyGenCipher, that key encrypted for recipient (PKCS #1 v1.5), intendedAlg and keyAlg
 * named, the hint copied (hintLength at most 1,048,576). A cipher that needs an IV gets a random one, written as
 * symmAlg's parameters (OCTET STRING). Null on failure. */
TAMSEC_MOVRA_API SEC_AsnBits_S* CRMF_createEncryptedPrivKey(SEC_PKEY_S* key, uint32_t intendedAlg, uint32_t symmAlg,
                                                            SEC_PKEY_S* recipient, uint32_t keyAlg,
                                                            uint32_t keyGenCipher, const uint8_t* hint,
                                                            uint32_t hintLength);
/* 0 when msg's signature proof verifies with key, which must be the requested public key (the template's, or
 * poposkInput's when the template lacks subject or publicKey): 0x7301004A another key; 0x73010021 no signature
 * proof or bad arguments; 0x73010017 encoding; 0x73010020 an algorithm for another key type; 0x73010045 a signature
 * that does not verify. */
TAMSEC_MOVRA_API uint32_t CRMF_verifyPOPSigningKey(CRMF_CERT_REQ_MSG_S* msg, SEC_PKEY_S* key);
/* 0 when msg's private-key proof holds: dhMAC recomputed with ownKey (private) and peerKey (public) over the names
 * (compared in constant time); thisMessage decrypted with ownKey to the private key of the template's public key.
 * 1 for subsequentMessage; 0x7301004A a proof that does not hold; 0x73010021 bad arguments or another proof kind;
 * 0x73010011 an EncryptedValue that does not decode; else the failing step's code. */
TAMSEC_MOVRA_API uint32_t CRMF_verifyPOPPrivKey(CRMF_CERT_REQ_MSG_S* msg, SEC_NAME_S* issuer, SEC_NAME_S* subject,
                                                SEC_PKEY_S* ownKey, SEC_PKEY_S* peerKey);

/* thisMessage and dhMAC: the BIT STRING; subsequentMessage: a pointer to the integer. */
TAMSEC_MOVRA_API void* CRMF_getPOPPrivKeyType(CRMF_POPOPRIV_KEY_S* key);
/* The value of poposkInput's authInfo (the sender SEC_GEN_NAME_S or the CRMF_PKMAC_S). */
TAMSEC_MOVRA_API void* CRMF_getSigningKeyInput(CRMF_POPOSIGNING_KEY_S* key);
/* CID of the signature algorithm (0 when unknown). */
TAMSEC_MOVRA_API uint32_t CRMF_getSigningKeyAlgId(CRMF_POPOSIGNING_KEY_S* key);
/* authInfo's selector, 0 sender or 1 publicKeyMAC; 4 when absent. */
TAMSEC_MOVRA_API uint32_t CRMF_getAuthInfo(CRMF_POPOSIGNING_KEYIN_S* input);
/* The public key of the input. */
TAMSEC_MOVRA_API SEC_PUBKEY_INFO_S* CRMF_getPubKeyInfo(CRMF_POPOSIGNING_KEYIN_S* input);
/* CID of the MAC algorithm (0 when unknown). */
TAMSEC_MOVRA_API uint32_t CRMF_getAlgId(CRMF_PKMAC_S* mac);
/* The MAC value. */
TAMSEC_MOVRA_API SEC_AsnBits_S* CRMF_getMACValue(CRMF_PKMAC_S* mac);

/* ---- Codec, copies and release ----------------------------------------------------------------------------- */

/* The DER of the messages (new buffer, free with tamsec_free) and *length; null on failure. */
TAMSEC_MOVRA_API uint8_t* CRMF_encodeCertReqMsgs(SEC_List_S* messages, uint32_t* length);
/* New CertReqMessages decoded from der, *used the bytes read; null on failure. */
TAMSEC_MOVRA_API SEC_List_S* CRMF_decodeCertReqMsgs(const uint8_t* der, uint32_t length, uint32_t* used);

/* Each frees a value over its item and its record; null is ignored. */
TAMSEC_MOVRA_API void CRMF_freeCertReqMessages(SEC_List_S* messages);
TAMSEC_MOVRA_API void CRMF_freeCertReqMsg(CRMF_CERT_REQ_MSG_S* msg);
TAMSEC_MOVRA_API void CRMF_freeCertTemplate(CRMF_CERT_TEMPLATE_S* certTemplate);
TAMSEC_MOVRA_API void CRMF_freePKIPubInfo(CRMF_PUBLICATION_INFO_S* pubInfo);
TAMSEC_MOVRA_API void CRMF_freeSinglePubInfo(CRMF_SINGLE_PUBINFO_S* info);
TAMSEC_MOVRA_API void CRMF_freeCertId(CRMF_CERT_ID_S* certId);
TAMSEC_MOVRA_API void CRMF_freeOptionalValidity(CRMF_OPT_VALIDITY_S* validity);
TAMSEC_MOVRA_API void CRMF_freePKIArchiveOptions(CRMF_ARCHIVE_OPTS_S* options);

/* Each returns a new deep copy over the item of its type (null for null or on failure). */
TAMSEC_MOVRA_API SEC_List_S* SEC_dupCertReqMessages(SEC_List_S* messages);
TAMSEC_MOVRA_API CRMF_CERT_REQ_MSG_S* SEC_dupCertReqMsg(CRMF_CERT_REQ_MSG_S* msg);
TAMSEC_MOVRA_API CRMF_CERT_REQ_S* SEC_dupCertRequest(CRMF_CERT_REQ_S* request);
TAMSEC_MOVRA_API CRMF_CERT_TEMPLATE_S* SEC_dupCertTemplate(CRMF_CERT_TEMPLATE_S* certTemplate);
TAMSEC_MOVRA_API CRMF_OPT_VALIDITY_S* SEC_dupOptionalValidity(CRMF_OPT_VALIDITY_S* validity);
TAMSEC_MOVRA_API SEC_List_S* SEC_dupControls(SEC_List_S* controls);
TAMSEC_MOVRA_API SEC_List_S* SEC_dupCertReqMsgSeqOf(SEC_List_S* attributes);
TAMSEC_MOVRA_API SEC_ATTR_TYPE_AND_VALUE_S* SEC_dupCRMFAttributeTypeAndValue(SEC_ATTR_TYPE_AND_VALUE_S* attribute);
TAMSEC_MOVRA_API CRMF_CERT_ID_S* SEC_dupCertId(CRMF_CERT_ID_S* certId);
TAMSEC_MOVRA_API CRMF_SINGLE_PUBINFO_S* SEC_dupSinglePubInfo(CRMF_SINGLE_PUBINFO_S* info);
TAMSEC_MOVRA_API CRMF_PUBLICATION_INFO_S* SEC_dupPKIPublicationInfo(CRMF_PUBLICATION_INFO_S* pubInfo);
TAMSEC_MOVRA_API SEC_List_S* SEC_dupPKIPublicationInfoSeqOf(SEC_List_S* infos);
TAMSEC_MOVRA_API CRMF_ARCHIVE_OPTS_S* SEC_dupPKIArchiveOptions(CRMF_ARCHIVE_OPTS_S* options);
TAMSEC_MOVRA_API CRMF_ENCRYPTED_KEY_S* SEC_dupCRMF_EncryptedKey(CRMF_ENCRYPTED_KEY_S* key);
TAMSEC_MOVRA_API CRMF_ENCRYPTED_VALUE_S* SEC_dupEncryptedValue(CRMF_ENCRYPTED_VALUE_S* value);
TAMSEC_MOVRA_API CRMF_POP_S* SEC_dupProofOfPossession(CRMF_POP_S* pop);
TAMSEC_MOVRA_API CRMF_POPOSIGNING_KEY_S* SEC_dupPOPOSigningKey(CRMF_POPOSIGNING_KEY_S* key);
TAMSEC_MOVRA_API CRMF_POPOSIGNING_KEYIN_S* SEC_dupPOPOSigningKeyInput(CRMF_POPOSIGNING_KEYIN_S* input);
TAMSEC_MOVRA_API CRMF_POPOSIGNING_KEY_TYPE_S* SEC_dupPOPOSigningKeyInputChoice(CRMF_POPOSIGNING_KEY_TYPE_S* choice);
TAMSEC_MOVRA_API CRMF_PKMAC_S* SEC_dupPKMACValue(CRMF_PKMAC_S* mac);
TAMSEC_MOVRA_API CRMF_POPOPRIV_KEY_S* SEC_dupPOPOPrivKey(CRMF_POPOPRIV_KEY_S* key);

#ifdef __cplusplus
}
#endif

#endif
