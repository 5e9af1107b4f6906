#ifndef TAMSEC_SEC_CMP_H
#define TAMSEC_SEC_CMP_H
/*
 * Certificate Management Protocol messages (RFC 4210, with the RFC 2510 form of revocation details): the
 * PKIMessage frame (header, body, protection, extra certificates) and the contents of its bodies. Records are heap
 * records described by item templates (<TYPE>_item) and freed over them; CHOICE records hold their alternative's
 * position and a value pointer. Builders return a new record or null, setters and adders copy the caller's value
 * unless they say they adopt it, getters return pointers into their argument. Results are 0 or a code 0x73MMxxxx
 * of the security family (sec_error.h). No locks: a message is used by one thread at a time.
 */
#include <stdint.h>

#include "sec_alg_id.h"
#include "sec_asn.h"
#include "sec_crl.h"
#include "sec_crmf.h"
#include "sec_extn.h"
#include "sec_gen_name.h"
#include "sec_list.h"
#include "sec_pkcs10.h"
#include "sec_pkey.h"
#include "sec_x509.h"
#include "tamsec_osal.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Frame records ----------------------------------------------------------------------------------------- */

/* InfoTypeAndValue: the infoType OID and its value (by CMP_INFOTYPEVAL_S_ASNANY_map; null when absent):
 * 224 X509_CERT_S, 225/226 a list of SEC_ALG_IDENTIFIER_S, 227 SEC_ALG_IDENTIFIER_S, 228 CMP_CAKEYUPDATEANN_S,
 * 229 X509_CRL_S, 230 SEC_GeneralizedTime_S. */
typedef struct {
    SEC_AsnOid_S infoType;
    void* infoValue;
} CMP_INFOTYPEVAL_S;

/* PKIHeader; inline octets are absent while their data is null, messageTime while empty. freeText is a list of
 * UTF8String values (SEC_AsnOcts_S), generalInfo a list of CMP_INFOTYPEVAL_S. */
typedef struct {
    SEC_AsnInt pvno;
    SEC_GEN_NAME_S* sender;
    SEC_GEN_NAME_S* recipient;
    SEC_GeneralizedTime_S messageTime;
    SEC_ALG_IDENTIFIER_S* protectionAlg;
    SEC_AsnOcts_S senderKID;
    SEC_AsnOcts_S recipKID;
    SEC_AsnOcts_S transactionID;
    SEC_AsnOcts_S senderNonce;
    SEC_AsnOcts_S recipNonce;
    SEC_List_S* freeText;
    SEC_List_S* generalInfo;
} CMP_PKIHDR_S;

/* PKIBody: type 0..26 (CMP_BODY_*) and the content of that type (see CMP_createPKIBody); conf (19) keeps no
 * content. */
typedef struct {
    uint32_t choiceId;
    void* value;
} CMP_PKIBODY_S;

/* PKIMessage: protection is absent while its bit count is 0; extraCerts a list of X509_CERT_S. */
typedef struct {
    CMP_PKIHDR_S* header;
    CMP_PKIBODY_S* body;
    SEC_AsnBits_S protection;
    SEC_List_S* extraCerts;
} CMP_PKIMSG_S;

/* A decoded message and, when kept, the DER of its protected part as received (owned, may be null). */
typedef struct {
    CMP_PKIMSG_S* msg;
    uint8_t* encodedProtPart;
    uint32_t encodedProtPartLen;
} CMP_ENCODED_MSG_S;

/* DHBMParameter: the one-way function and the MAC algorithm. */
typedef struct {
    SEC_ALG_IDENTIFIER_S* owf;
    SEC_ALG_IDENTIFIER_S* mac;
} CMP_DHBMPARAM_S;

/* Body types. */
#define CMP_BODY_IR 0
#define CMP_BODY_IP 1
#define CMP_BODY_CR 2
#define CMP_BODY_CP 3
#define CMP_BODY_P10CR 4
#define CMP_BODY_POPDECC 5
#define CMP_BODY_POPDECR 6
#define CMP_BODY_KUR 7
#define CMP_BODY_KUP 8
#define CMP_BODY_KRR 9
#define CMP_BODY_KRP 10
#define CMP_BODY_RR 11
#define CMP_BODY_RP 12
#define CMP_BODY_CCR 13
#define CMP_BODY_CCP 14
#define CMP_BODY_CKUANN 15
#define CMP_BODY_CANN 16
#define CMP_BODY_RANN 17
#define CMP_BODY_CRLANN 18
#define CMP_BODY_CONF 19
#define CMP_BODY_NESTED 20
#define CMP_BODY_GENM 21
#define CMP_BODY_GENP 22
#define CMP_BODY_ERROR 23
#define CMP_BODY_CERTCONF 24
#define CMP_BODY_POLLREQ 25
#define CMP_BODY_POLLREP 26
#define CMP_BODY_NONE 27

/* ---- Content records --------------------------------------------------------------------------------------- */

/* Challenge: optional one-way function, witness and the encrypted Rand. */
typedef struct {
    SEC_ALG_IDENTIFIER_S* owf;
    SEC_AsnOcts_S witness;
    SEC_AsnOcts_S challenge;
} CMP_CHALLENGE_S;

/* Rand: the random integer and the sender. */
typedef struct {
    SEC_AsnInt rand;
    SEC_GEN_NAME_S* sender;
} CMP_RAND_S;

/* PKIStatusInfo: status 0..6, optional text (UTF8String list) and failInfo bits (absent while 0 bits). */
typedef struct {
    SEC_AsnInt status;
    SEC_List_S* statusString;
    SEC_AsnBits_S failInfo;
} CMP_PKISTATUS_S;

/* ErrorMsgContent. */
typedef struct {
    CMP_PKISTATUS_S* pKIStatusInfo;
    SEC_AsnInt* errorCode;
    SEC_List_S* errorDetails;
} CMP_ERRMSG_S;

/* CertOrEncCert: 0 certificate (X509_CERT_S), 1 encryptedCert (CRMF_ENCRYPTED_VALUE_S). */
typedef struct {
    uint32_t choiceId;
    void* value;
} CMP_CERTTYPE_S;

/* CertifiedKeyPair. */
typedef struct {
    CMP_CERTTYPE_S* certOrEncCert;
    CRMF_ENCRYPTED_VALUE_S* privateKey;
    CRMF_PUBLICATION_INFO_S* publicationInfo;
} CMP_KEYPAIR_S;

/* CertResponse; rspInfo absent while its data is null. */
typedef struct {
    SEC_AsnInt certReqId;
    CMP_PKISTATUS_S* status;
    CMP_KEYPAIR_S* certifiedKeyPair;
    SEC_AsnOcts_S rspInfo;
} CMP_CERTRESP_S;

/* CertRepMessage: optional caPubs (X509_CERT_S) and the responses (CMP_CERTRESP_S). */
typedef struct {
    SEC_List_S* caPubs;
    SEC_List_S* response;
} CMP_CERTRESPMSG_S;

/* KeyRecRepContent: caCerts holds X509_CERT_S, keyPairHist CMP_KEYPAIR_S. */
typedef struct {
    CMP_PKISTATUS_S* status;
    X509_CERT_S* newSigCert;
    SEC_List_S* caCerts;
    SEC_List_S* keyPairHist;
} CMP_KEYRECOVERYRESP_S;

/* RevDetails (RFC 2510 form): template, optional reason flags, badSinceDate and crlEntryDetails (SEC_EXTN_S). */
typedef struct {
    CRMF_CERT_TEMPLATE_S* certDetails;
    SEC_AsnBits_S revocationReason;
    SEC_GeneralizedTime_S badSinceDate;
    SEC_List_S* crlEntryDetails;
} CMP_REVDETAILS_S;

/* RevRepContent: status (CMP_PKISTATUS_S), optional revCerts (CRMF_CERT_ID_S) and crls (X509_CRL_S). */
typedef struct {
    SEC_List_S* status;
    SEC_List_S* revCerts;
    SEC_List_S* crls;
} CMP_REVOKERESP_S;

/* CAKeyUpdAnnContent. */
typedef struct {
    X509_CERT_S* oldWithNew;
    X509_CERT_S* newWithOld;
    X509_CERT_S* newWithNew;
} CMP_CAKEYUPDATEANN_S;

/* RevAnnContent; crlDetails a list of SEC_EXTN_S. */
typedef struct {
    SEC_AsnInt status;
    CRMF_CERT_ID_S* certId;
    SEC_GeneralizedTime_S willBeRevokedAt;
    SEC_GeneralizedTime_S badSinceDate;
    SEC_List_S* crlDetails;
} CMP_REVOKEANN_S;

/* CertStatus of a certificate confirmation. */
typedef struct {
    SEC_AsnOcts_S certHash;
    SEC_AsnInt certReqId;
    CMP_PKISTATUS_S* statusInfo;
} CMPV2_CERT_CONF_S;

/* One PollReqContent entry. */
typedef struct {
    SEC_AsnInt certReqId;
} CMPV2_POLL_REQ_S;

/* One PollRepContent entry: checkAfter in seconds, optional reason (UTF8String list). */
typedef struct {
    SEC_AsnInt certReqId;
    SEC_AsnInt checkAfter;
    SEC_List_S* reason;
} CMPV2_POLL_REP_S;

/* ---- Items ------------------------------------------------------------------------------------------------- */

/* Items of the records above and of the lists the bodies and fields hold. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S CMP_PKIMSG_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S CMP_PKIHDR_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S CMP_PKIBODY_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S CMP_INFOTYPEVAL_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S SeqOf_CMP_INFOTYPEVAL_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S SeqOf_SEC_AsnOcts_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S CMP_DHBMPARAM_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S CMP_CHALLENGE_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S SeqOf_CMP_CHALLENGE_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S CMP_RAND_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S CMP_PKISTATUS_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S SeqOf_CMP_PKISTATUS_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S CMP_ERRMSG_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S CMP_CERTTYPE_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S CMP_KEYPAIR_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S SeqOf_CMP_KEYPAIR_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S CMP_CERTRESP_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S SeqOf_CMP_CERTRESP_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S CMP_CERTRESPMSG_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S CMP_KEYRECOVERYRESP_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S CMP_REVDETAILS_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S SeqOf_CMP_REVDETAILS_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S CMP_REVOKERESP_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S SeqOf_CRMF_CERT_ID_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S SeqOf_CRMF_CERT_TEMPLATE_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S CMP_CAKEYUPDATEANN_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S CMP_REVOKEANN_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S SeqOf_SEC_ALG_IDENTIFIER_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S CMPV2_CERT_CONF_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S SeqOf_CMP_CERT_CONF_MSG_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S CMPV2_POLL_REQ_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S SeqOf_CMPV2_POLL_REQ_MSG_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S CMPV2_POLL_REP_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S SeqOf_CMPV2_POLL_REP_MSG_S_item;

/* The infoType rows of InfoTypeAndValue (CIDs 224..230). */
TAMSEC_MOVRA_API extern const ASN_ANY_MAP_S CMP_INFOTYPEVAL_S_ASNANY_map[];

/* The largest DER size CMP_decodePKIMsg accepts; starts at 104857600 (100 MiB). Set it before messages are
 * decoded on other threads. */
TAMSEC_MOVRA_API extern uint32_t g_uiMaxCMPMsgSize;

/* ---- Message ----------------------------------------------------------------------------------------------- */

/* A new message holding copies of header and body; null when either is null or a copy fails. */
TAMSEC_MOVRA_API CMP_PKIMSG_S* CMP_createPKIMsg(CMP_PKIHDR_S* header, CMP_PKIBODY_S* body);
/* A new message that adopts header and body; null when either is null or on no memory. */
TAMSEC_MOVRA_API CMP_PKIMSG_S* CMP_createPKIMsg_ex(CMP_PKIHDR_S* header, CMP_PKIBODY_S* body);
/* extraCerts = a copy of certs (an earlier list freed first): 0; 0x73010021 null argument; 0x7301000E copy failed
 * (the earlier list stays). */
TAMSEC_MOVRA_API uint32_t CMP_addExtraCerts(CMP_PKIMSG_S* msg, SEC_List_S* certs);
/* Computes and sets the protection by the header's protectionAlg: a signature (ownKey signs with the algorithm's
 * hash; the algorithm must suit the key, else 0x73010020), HMAC-MD5/SHA1 keyed with secret, or the DH-based MAC
 * (ownKey a DH key pair, peerKey the peer's DH public key). 0; 0x73010021 for a missing argument, protectionAlg or
 * key, an unsupported algorithm (221 included); 0x73010017 when the protected part does not encode; the signing,
 * HMAC or DH error. A failure leaves the earlier protection. */
TAMSEC_MOVRA_API uint32_t CMP_genProtection(CMP_PKIMSG_S* msg, const uint8_t* secret, uint32_t secretLength,
                                            const SEC_PKEY_S* ownKey, const SEC_PKEY_S* peerKey);
/* A new buffer (*out, free with tamsec_free) holding the HMAC (hmacId 46 or 47) of data keyed with secret, its
 * length in *outLength: 0; 0x73010021 null arguments or an empty secret; 0x73010048 unknown HMAC size or no
 * memory; the HMAC error (logged, no buffer). */
TAMSEC_MOVRA_API uint32_t CMP_genHMACprot(const uint8_t* secret, uint32_t secretLength, const uint8_t* data,
                                          uint32_t hmacId, uint32_t dataLength, uint8_t** out, uint32_t* outLength);
/* Checks the protection: 0 when it holds; for signatures the verification error (0x73010020 for an algorithm
 * that does not suit senderKey), 0x73010048 for a key without size; for MACs 1 on mismatch (logged) or the HMAC/DH
 * error; 0x73010021 for missing arguments or an unsupported algorithm; 0x73010017 when the protected part does not
 * encode. */
TAMSEC_MOVRA_API uint32_t CMP_checkProtection(CMP_PKIMSG_S* msg, const uint8_t* secret, uint32_t secretLength,
                                              const SEC_PKEY_S* senderKey, const SEC_PKEY_S* ownDhKey);
/* As CMP_checkProtection on encoded->msg; a signature that fails over the re-encoded protected part is tried
 * once more over the received one kept in encoded (CMP_storeEncodedCMPMsg). */
TAMSEC_MOVRA_API uint32_t CMP_checkProtection_int(CMP_ENCODED_MSG_S* encoded, const uint8_t* secret,
                                                  uint32_t secretLength, const SEC_PKEY_S* senderKey,
                                                  const SEC_PKEY_S* ownDhKey);
/* Keeps SEQUENCE { header, body } exactly as found in der (the whole received message) in encoded (an earlier
 * buffer freed first): 0; 0xFFFFFFFF for null arguments, a length or element outside der, indefinite lengths or
 * no memory (encoded unchanged). */
TAMSEC_MOVRA_API uint32_t CMP_storeEncodedCMPMsg(CMP_ENCODED_MSG_S* encoded, const uint8_t* der, uint32_t length);
/* Releases the kept protected part of encoded (not the message); null is ignored. */
TAMSEC_MOVRA_API void CMP_freeEncodedCMPMsg(CMP_ENCODED_MSG_S* encoded);
/* The DER of msg in a new buffer (free with tamsec_free), its length in *length; null on failure. */
TAMSEC_MOVRA_API uint8_t* CMP_encodePKIMsg(CMP_PKIMSG_S* msg, uint32_t* length);
/* A new message decoded from der, *used the bytes read; null when length exceeds g_uiMaxCMPMsgSize (checked
 * before parsing) or decoding fails. extraCerts and the caPubs of ip, cp, kup and ccp bodies get refCount 1. */
TAMSEC_MOVRA_API CMP_PKIMSG_S* CMP_decodePKIMsg(const uint8_t* der, uint32_t length, uint32_t* used);
/* Sets g_uiMaxCMPMsgSize: 0; 0xFFFFFFFF for 0 (the limit is kept). */
TAMSEC_MOVRA_API uint32_t CMP_setMaxCMPMsgSize(uint32_t size);
/* Frees msg; extraCerts certificates are released with X509_freeCert (shared ones lose one reference). Null is
 * ignored. */
TAMSEC_MOVRA_API void CMP_freePKIMsg(CMP_PKIMSG_S* msg);

/* ---- Header ------------------------------------------------------------------------------------------------ */

/* A new header of pvno 2 with copies of both names; null unless pvno is 2 and both names are given. */
TAMSEC_MOVRA_API CMP_PKIHDR_S* CMP_createPKIHdr(int32_t pvno, SEC_GEN_NAME_S* sender, SEC_GEN_NAME_S* recipient);
/* messageTime = dateTime as GeneralizedTime (the earlier value freed): 0; 0x73010021 null or no conversion. */
TAMSEC_MOVRA_API uint32_t CMP_setMsgTime(CMP_PKIHDR_S* header, const SEC_DATETIME_S* dateTime);
/* Writes the OID of cid into protectionAlg (made when absent; parameters kept): 0; 0x73010021 for a CID other
 * than 221, 222, a signature with a digest hash, a digest or an HMAC, or without OID; 0x73010048 copy failed. */
TAMSEC_MOVRA_API uint32_t CMP_setProtectionAlg(CMP_PKIHDR_S* header, uint32_t cid);
/* Sets copies of both key ids (1..1048576 bytes each; earlier values freed): 0; 0x73010021 bad arguments;
 * 0x73010048 no memory (neither set). */
TAMSEC_MOVRA_API uint32_t CMP_setKIDs(CMP_PKIHDR_S* header, const uint8_t* senderKID, uint32_t senderKIDLength,
                                      const uint8_t* recipKID, uint32_t recipKIDLength);
/* Sets a copy of the transactionID (1..1024 bytes; the earlier value freed): 0; 0x73010021 bad arguments;
 * 0x73010048 no memory. */
TAMSEC_MOVRA_API uint32_t CMP_setTID(CMP_PKIHDR_S* header, const uint8_t* tid, uint32_t length);
/* Sets copies of both nonces (1..1024 bytes each; earlier values freed): 0; 0x73010021 bad arguments;
 * 0x73010048 no memory (neither set). */
TAMSEC_MOVRA_API uint32_t CMP_setNonces(CMP_PKIHDR_S* header, const uint8_t* senderNonce, uint32_t senderNonceLength,
                                        const uint8_t* recipNonce, uint32_t recipNonceLength);
/* freeText = a copy of text (the earlier list freed): 0; 0x73010021 null argument; 0x7301000E copy failed. */
TAMSEC_MOVRA_API uint32_t CMP_addFreeText(CMP_PKIHDR_S* header, SEC_List_S* text);
/* Inserts a copy of info into generalInfo after its current element (made when absent): 0; 0x73010021 null
 * argument; 0x73010048 the list cannot be made; 0x7301000E copy failed; 0x7301003D the list refused it. */
TAMSEC_MOVRA_API uint32_t CMP_addGenInfo(CMP_PKIHDR_S* header, CMP_INFOTYPEVAL_S* info);
/* A new body of type (0..26) holding a copy of content (conf: one byte of it in the value slot); null for a type
 * above 26, null content or a failed copy. */
TAMSEC_MOVRA_API CMP_PKIBODY_S* CMP_createPKIBody(uint32_t type, void* content);
/* A new body of type that adopts content (conf keeps none); null for a type above 26 or null content. */
TAMSEC_MOVRA_API CMP_PKIBODY_S* CMP_createPKIBody_ex(uint32_t type, void* content);

/* ---- Getters (pointers into the record; null for a null argument) ------------------------------------------ */

/* The message's header, body and extraCerts. */
TAMSEC_MOVRA_API CMP_PKIHDR_S* CMP_getPKIHdr(CMP_PKIMSG_S* msg);
/* See CMP_getPKIHdr. */
TAMSEC_MOVRA_API CMP_PKIBODY_S* CMP_getPKIBody(CMP_PKIMSG_S* msg);
/* See CMP_getPKIHdr. */
TAMSEC_MOVRA_API SEC_List_S* CMP_getExtraCerts(CMP_PKIMSG_S* msg);
/* pvno; 0x73010021 for a null header. */
TAMSEC_MOVRA_API int32_t CMP_getVersionFromPKIHdr(CMP_PKIHDR_S* header);
/* The sender / recipient name. */
TAMSEC_MOVRA_API SEC_GEN_NAME_S* CMP_getSender(CMP_PKIHDR_S* header);
/* See CMP_getSender. */
TAMSEC_MOVRA_API SEC_GEN_NAME_S* CMP_getRecipient(CMP_PKIHDR_S* header);
/* A new date-time (free with tamsec_free) of messageTime; null when absent or unreadable. */
TAMSEC_MOVRA_API SEC_DATETIME_S* CMP_extractMsgTime(CMP_PKIHDR_S* header);
/* The CID of protectionAlg; 0 when absent; 0x73010021 for a null header. */
TAMSEC_MOVRA_API uint32_t CMP_getProtectionAlg(CMP_PKIHDR_S* header);
/* The inline octets of the header (length 0 when absent). */
TAMSEC_MOVRA_API SEC_AsnOcts_S* CMP_getSenderKID(CMP_PKIHDR_S* header);
/* See CMP_getSenderKID. */
TAMSEC_MOVRA_API SEC_AsnOcts_S* CMP_getRecipientKID(CMP_PKIHDR_S* header);
/* See CMP_getSenderKID. */
TAMSEC_MOVRA_API SEC_AsnOcts_S* CMP_getTID(CMP_PKIHDR_S* header);
/* See CMP_getSenderKID. */
TAMSEC_MOVRA_API SEC_AsnOcts_S* CMP_getSenderNonce(CMP_PKIHDR_S* header);
/* See CMP_getSenderKID. */
TAMSEC_MOVRA_API SEC_AsnOcts_S* CMP_getRecipientNonce(CMP_PKIHDR_S* header);
/* The freeText list; null when absent or without a current element. */
TAMSEC_MOVRA_API SEC_List_S* CMP_getFreeText(CMP_PKIHDR_S* header);
/* The first / next InfoTypeAndValue of generalInfo (moving its cursor); null at the end. */
TAMSEC_MOVRA_API CMP_INFOTYPEVAL_S* CMP_getFirstGenInfo(CMP_PKIHDR_S* header);
/* See CMP_getFirstGenInfo. */
TAMSEC_MOVRA_API CMP_INFOTYPEVAL_S* CMP_getNextGenInfo(CMP_PKIHDR_S* header);
/* The body's type; 27 for a null body. */
TAMSEC_MOVRA_API uint32_t CMP_getPKIBodyType(CMP_PKIBODY_S* body);

/* ---- Copies and frees of the frame records (copies null on failure; frees ignore null) --------------------- */

/* Deep copies over their items. */
TAMSEC_MOVRA_API CMP_PKIMSG_S* SEC_dupPKIMessage(CMP_PKIMSG_S* msg);
/* See SEC_dupPKIMessage. */
TAMSEC_MOVRA_API CMP_PKIHDR_S* SEC_dupPKIHeader(CMP_PKIHDR_S* header);
/* See SEC_dupPKIMessage. */
TAMSEC_MOVRA_API CMP_PKIBODY_S* SEC_dupPKIBody(CMP_PKIBODY_S* body);
/* A copy of a generalInfo list. */
TAMSEC_MOVRA_API SEC_List_S* SEC_dupPKIHeaderSeqOf(SEC_List_S* generalInfo);
/* A copy of an extraCerts list. */
TAMSEC_MOVRA_API SEC_List_S* SEC_dupPKIMessageSeqOf(SEC_List_S* certs);
/* A copy of a PKIFreeText list. */
TAMSEC_MOVRA_API SEC_List_S* SEC_dupPKIFreeText(SEC_List_S* text);
/* See SEC_dupPKIMessage. */
TAMSEC_MOVRA_API CMP_INFOTYPEVAL_S* SEC_dupInfoTypeAndValue(CMP_INFOTYPEVAL_S* info);
/* See SEC_dupPKIMessage. */
TAMSEC_MOVRA_API CRMF_PBM_PARAM_S* SEC_dupPBMParameter(CRMF_PBM_PARAM_S* param);
/* See SEC_dupPKIMessage. */
TAMSEC_MOVRA_API CMP_DHBMPARAM_S* SEC_dupDHBMParameter(CMP_DHBMPARAM_S* param);
/* Frees over their items. */
TAMSEC_MOVRA_API void CMP_freePKIHdr(CMP_PKIHDR_S* header);
/* See CMP_freePKIHdr. */
TAMSEC_MOVRA_API void CMP_freePKIBody(CMP_PKIBODY_S* body);
/* See CMP_freePKIHdr. */
TAMSEC_MOVRA_API void CMP_freePKIFreeText(SEC_List_S* text);
/* See CMP_freePKIHdr. */
TAMSEC_MOVRA_API void CMP_freeInfoTypeAndValue(CMP_INFOTYPEVAL_S* info);

/* ---- Body contents: decryption proof of possession (popdecc, popdecr) --------------------------------------- */

/* A new Challenge for header's sender: a fresh Rand (random int below 2^31, a copy of the sender) encrypted with
 * symAlg (PKCS #7 padding) under key/iv, and its witness, the owf digest of the int's four bytes (least significant
 * first). setOwf 1 makes owfAlg (a digest) the one-way function of this and later challenges; otherwise the one set
 * earlier is used. flag must be non-zero. Null on any failure (no one-way function set yet included). */
TAMSEC_MOVRA_API CMP_CHALLENGE_S* CMP_createChallenge(CMP_PKIHDR_S* header, uint32_t symAlg, uint32_t owfAlg,
                                                     uint32_t flag, uint32_t setOwf, const uint8_t* key,
                                                     uint32_t keyLength, const uint8_t* iv, uint32_t ivLength);
/* A new POPODecKeyChallContent holding a copy of challenge; null on failure. */
TAMSEC_MOVRA_API SEC_List_S* CMP_createPOPDecryptKeyChallenge(CMP_CHALLENGE_S* challenge);
/* Inserts a copy of challenge after the list's current element: 0; 0x73010021 null argument; 0x73010048 copy
 * failed; 0x7301003D refused by the list. */
TAMSEC_MOVRA_API uint32_t CMP_addChallenge(SEC_List_S* challenges, CMP_CHALLENGE_S* challenge);
/* The first / next challenge of the list (moving its cursor); null at the end. */
TAMSEC_MOVRA_API CMP_CHALLENGE_S* CMP_getFirstChallenge(SEC_List_S* challenges);
/* See CMP_getFirstChallenge. */
TAMSEC_MOVRA_API CMP_CHALLENGE_S* CMP_getNextChallenge(SEC_List_S* challenges);
/* The witness; null for null. */
TAMSEC_MOVRA_API SEC_AsnOcts_S* CMP_getWitness(CMP_CHALLENGE_S* challenge);
/* The CID of the one-way function; 0x73010021 when absent or null. */
TAMSEC_MOVRA_API uint32_t CMP_getOWF(CMP_CHALLENGE_S* challenge);
/* A new Rand decrypted from the challenge with symAlg under key/iv (free with CMP_freeRand); null when it does not
 * decrypt or decode. */
TAMSEC_MOVRA_API CMP_RAND_S* CMP_getChallengeVal(CMP_CHALLENGE_S* challenge, uint32_t symAlg, const uint8_t* key,
                                                 uint32_t keyLength, const uint8_t* iv, uint32_t ivLength);
/* 0 when the challenge at index (from 0) decrypts to a Rand naming sender whose int digests to the witness (compared
 * in constant time); 1 otherwise (no such challenge, no owf, no decryption); 0x73010021 null arguments;
 * 0x73010048 owf without size; the digest error. */
TAMSEC_MOVRA_API uint32_t CMP_verifyChallenge(uint32_t index, SEC_List_S* challenges, SEC_GEN_NAME_S* sender,
                                              uint32_t symAlg, const uint8_t* key, uint32_t keyLength,
                                              const uint8_t* iv, uint32_t ivLength);
/* The DER of rand in a new buffer (free with tamsec_free), its length in *length; null on failure. */
TAMSEC_MOVRA_API uint8_t* CMP_encodeRand(CMP_RAND_S* rand, uint32_t* length);
/* A new Rand decoded from der, *used the bytes read; null on failure. */
TAMSEC_MOVRA_API CMP_RAND_S* CMP_decodeRand(const uint8_t* der, uint32_t length, uint32_t* used);
/* The Rand's int; 0x73010021 for null. */
TAMSEC_MOVRA_API int32_t CMP_getRand(CMP_RAND_S* rand);
/* A new POPODecKeyRespContent holding value; null on failure. */
TAMSEC_MOVRA_API SEC_List_S* CMP_createPOPDecryptKeyResp(int32_t value);
/* Appends value: 0; 0x73010021 null or empty list; 0x73010048 no memory; 0x7301003D refused (logged). */
TAMSEC_MOVRA_API uint32_t CMP_addRandom(SEC_List_S* answers, int32_t value);
/* Frees a challenge. */
TAMSEC_MOVRA_API void CMP_freeChallenge(CMP_CHALLENGE_S* challenge);
/* A copy of a challenge. */
TAMSEC_MOVRA_API CMP_CHALLENGE_S* SEC_dupChallenge(CMP_CHALLENGE_S* challenge);
/* Frees a POPODecKeyChallContent. */
TAMSEC_MOVRA_API void CMP_freePOPODecKeyChallCnt(SEC_List_S* challenges);
/* A copy of a POPODecKeyChallContent. */
TAMSEC_MOVRA_API SEC_List_S* SEC_dupPOPODecKeyChallContent(SEC_List_S* challenges);
/* Frees a POPODecKeyRespContent. */
TAMSEC_MOVRA_API void CMP_freePOPODecKeyRespCnt(SEC_List_S* answers);
/* A copy of a POPODecKeyRespContent; null for an empty list. */
TAMSEC_MOVRA_API SEC_List_S* SEC_dupPOPODecKeyRespContent(SEC_List_S* answers);
/* A copy of a Rand. */
TAMSEC_MOVRA_API CMP_RAND_S* SEC_dupRand(CMP_RAND_S* rand);
/* Frees a Rand, its int wiped first. */
TAMSEC_MOVRA_API void CMP_freeRand(CMP_RAND_S* rand);

/* ---- Status and errors ------------------------------------------------------------------------------------- */

/* A new PKIStatusInfo of status (0..6); statusString a copy of text only above 1, failInfo a copy of the bits only
 * for 2; null above 6 or on a failed copy. */
TAMSEC_MOVRA_API CMP_PKISTATUS_S* CMP_createPKIStatus(uint32_t status, SEC_List_S* text, SEC_AsnBits_S* failInfo);
/* A new ErrorMsgContent with copies; null unless status is a rejection (2) and errorCode, when given, at most 9. */
TAMSEC_MOVRA_API CMP_ERRMSG_S* CMP_createErrMsg(CMP_PKISTATUS_S* status, SEC_List_S* details, int32_t* errorCode);
/* The fields of an ErrorMsgContent; null for null. */
TAMSEC_MOVRA_API CMP_PKISTATUS_S* CMP_getPKIStatusInfo(CMP_ERRMSG_S* error);
/* See CMP_getPKIStatusInfo. */
TAMSEC_MOVRA_API SEC_AsnInt* CMP_getErrCode(CMP_ERRMSG_S* error);
/* See CMP_getPKIStatusInfo. */
TAMSEC_MOVRA_API SEC_List_S* CMP_getErrDetails(CMP_ERRMSG_S* error);
/* Frees a PKIStatusInfo. */
TAMSEC_MOVRA_API void CMP_freePKIStatusInfo(CMP_PKISTATUS_S* status);
/* A copy of a PKIStatusInfo. */
TAMSEC_MOVRA_API CMP_PKISTATUS_S* SEC_dupPKIStatusInfo(CMP_PKISTATUS_S* status);
/* Frees an ErrorMsgContent. */
TAMSEC_MOVRA_API void CMP_freeErrMsgCnt(CMP_ERRMSG_S* error);
/* A copy of an ErrorMsgContent. */
TAMSEC_MOVRA_API CMP_ERRMSG_S* SEC_dupErrorMsgContent(CMP_ERRMSG_S* error);

/* ---- General messages (genm, genp) ------------------------------------------------------------------------- */

/* A new InfoTypeAndValue of cid (224..230) with a copy of value (230: a SEC_DATETIME_S written as
 * GeneralizedTime) or none when value is null; null for another CID or a failed copy. */
TAMSEC_MOVRA_API CMP_INFOTYPEVAL_S* CMP_createInfoTypeAndValue(uint32_t cid, void* value);
/* A new GenMsgContent / GenRepContent holding a copy of info; null on failure. */
TAMSEC_MOVRA_API SEC_List_S* CMP_createGenMsg(CMP_INFOTYPEVAL_S* info);
/* See CMP_createGenMsg. */
TAMSEC_MOVRA_API SEC_List_S* CMP_createGenResp(CMP_INFOTYPEVAL_S* info);
/* Appends a copy of info: 0; 0x73010021 null or empty list; 0x73010048 copy failed; 0x7301003D refused. */
TAMSEC_MOVRA_API uint32_t CMP_addInfoTypeAndValue(SEC_List_S* list, CMP_INFOTYPEVAL_S* info);
/* The first / next InfoTypeAndValue (moving the cursor); null at the end or for an empty list. */
TAMSEC_MOVRA_API CMP_INFOTYPEVAL_S* CMP_getFirstInfoTypeAndValue(SEC_List_S* list);
/* See CMP_getFirstInfoTypeAndValue. */
TAMSEC_MOVRA_API CMP_INFOTYPEVAL_S* CMP_getNextInfoTypeAndValue(SEC_List_S* list);
/* The infoType OID / the value; null for null. */
TAMSEC_MOVRA_API SEC_AsnOid_S* CMP_getInfoType(CMP_INFOTYPEVAL_S* info);
/* See CMP_getInfoType. */
TAMSEC_MOVRA_API void* CMP_getInfoVal(CMP_INFOTYPEVAL_S* info);
/* Frees a GenMsgContent / GenRepContent. */
TAMSEC_MOVRA_API void CMP_freeGenMsgCnt(SEC_List_S* list);
/* See CMP_freeGenMsgCnt. */
TAMSEC_MOVRA_API void CMP_freeGenRepCnt(SEC_List_S* list);
/* Copies of a GenMsgContent / GenRepContent. */
TAMSEC_MOVRA_API SEC_List_S* SEC_dupGenMsgContent(SEC_List_S* list);
/* See SEC_dupGenMsgContent. */
TAMSEC_MOVRA_API SEC_List_S* SEC_dupGenRepContent(SEC_List_S* list);
/* Copies of an algorithm list (signKeyPairTypes / encKeyPairTypes values). */
TAMSEC_MOVRA_API SEC_List_S* SEC_dupSignKeyPairTypes(SEC_List_S* algorithms);
/* See SEC_dupSignKeyPairTypes. */
TAMSEC_MOVRA_API SEC_List_S* SEC_dupEncKeyPairTypes(SEC_List_S* algorithms);

/* ---- Certificate responses (ip, cp, kup, ccp) -------------------------------------------------------------- */

/* A new CertResponse with copies of rspInfo (may be null) and status; null without status or on failure. */
TAMSEC_MOVRA_API CMP_CERTRESP_S* CMP_createCertResp(SEC_AsnOcts_S* rspInfo, int32_t certReqId,
                                                   CMP_PKISTATUS_S* status);
/* A new CertifiedKeyPair. type 0: a copy of cert. type 1: cert's DER encrypted with symmAlg (PKCS #7 padding, a
 * random IV carried as symmAlg's OCTET STRING parameters when the cipher takes one) under a fresh key of keyGenAlg,
 * that key encrypted for recipient (PKCS #1 v1.5); intendedAlg and keyAlg named, the hint copied (at most
 * 1,048,576 bytes). withPrivKey 1 with privKey and recipient adds privKey as CRMF_createEncryptedPrivKey makes it.
 * Null for a type above 1, a hint length without hint, no cert, type 1 without recipient, or a failed step. */
TAMSEC_MOVRA_API CMP_KEYPAIR_S* CMP_createKeyPair(uint32_t type, X509_CERT_S* cert, uint32_t withPrivKey,
                                                 SEC_PKEY_S* privKey, uint32_t intendedAlg, uint32_t symmAlg,
                                                 SEC_PKEY_S* recipient, uint32_t keyAlg, uint32_t keyGenAlg,
                                                 const uint8_t* hint, uint32_t hintLength);
/* publicationInfo = a copy of info (the earlier one freed): 0; 0x73010021 null; 0x7301000E copy failed. */
TAMSEC_MOVRA_API uint32_t CMP_addPubInfoToKeyPair(CMP_KEYPAIR_S* pair, CRMF_PUBLICATION_INFO_S* info);
/* A new CertRepMessage: caPubs a copy of caCert when given, response a copy of resp; null without resp or on
 * failure. */
TAMSEC_MOVRA_API CMP_CERTRESPMSG_S* CMP_createCertRespMsg(X509_CERT_S* caCert, CMP_CERTRESP_S* resp);
/* Appends a copy of cert to caPubs, which must exist: 0; 0x73010021 null or no caPubs; 0x7301000E copy failed;
 * 0x7301003D refused. */
TAMSEC_MOVRA_API uint32_t CMP_addCert(CMP_CERTRESPMSG_S* rep, X509_CERT_S* cert);
/* Appends a copy of resp to the responses: 0; 0x73010021 null; 0x7301000E copy failed; 0x7301003D refused. */
TAMSEC_MOVRA_API uint32_t CMP_addCertResp(CMP_CERTRESPMSG_S* rep, CMP_CERTRESP_S* resp);
/* Gives the first response of certReqId with status 0 or 1 a copy of pair (replacing an earlier one): 0;
 * 0x73010021 null arguments or no such response; 1 for certReqId below -1 or a list without current element;
 * 0x7301000E copy failed. */
TAMSEC_MOVRA_API uint32_t CMP_addKeyPairToResponse(CMP_KEYPAIR_S* pair, CMP_CERTRESPMSG_S* rep, int32_t certReqId);
/* The certificate (selector 0) or EncryptedValue (1); null otherwise. */
TAMSEC_MOVRA_API void* CMP_getCMPCert(CMP_CERTTYPE_S* certOrEncCert);
/* privateKey / publicationInfo of a CertifiedKeyPair; null for null. */
TAMSEC_MOVRA_API CRMF_ENCRYPTED_VALUE_S* CMP_getPrivateKey(CMP_KEYPAIR_S* pair);
/* See CMP_getPrivateKey. */
TAMSEC_MOVRA_API CRMF_PUBLICATION_INFO_S* CMP_getPubInfo(CMP_KEYPAIR_S* pair);
/* Fields of an EncryptedValue; null for null. */
TAMSEC_MOVRA_API SEC_ALG_IDENTIFIER_S* CMP_getIntendedAlg(CRMF_ENCRYPTED_VALUE_S* value);
/* See CMP_getIntendedAlg. */
TAMSEC_MOVRA_API SEC_ALG_IDENTIFIER_S* CMP_getSymmAlg(CRMF_ENCRYPTED_VALUE_S* value);
/* See CMP_getIntendedAlg. */
TAMSEC_MOVRA_API SEC_AsnBits_S* CMP_getEncryptedSymmKey(CRMF_ENCRYPTED_VALUE_S* value);
/* See CMP_getIntendedAlg. */
TAMSEC_MOVRA_API SEC_ALG_IDENTIFIER_S* CMP_getKeyAlgID(CRMF_ENCRYPTED_VALUE_S* value);
/* See CMP_getIntendedAlg. */
TAMSEC_MOVRA_API SEC_AsnOcts_S* CMP_getValueHint(CRMF_ENCRYPTED_VALUE_S* value);
/* See CMP_getIntendedAlg. */
TAMSEC_MOVRA_API SEC_AsnBits_S* CMP_getEncryptedValue(CRMF_ENCRYPTED_VALUE_S* value);
/* Frees a CertRepMessage. */
TAMSEC_MOVRA_API void CMP_freeCertRepMsg(CMP_CERTRESPMSG_S* rep);
/* Frees a CertResponse. */
TAMSEC_MOVRA_API void CMP_freeCertResponse(CMP_CERTRESP_S* resp);
/* Frees a CertResponse, releasing its certificate (selector 0) with X509_freeCert first. */
TAMSEC_MOVRA_API void CMP_freeCertResponse_ex(CMP_CERTRESP_S* resp);
/* Frees a CertifiedKeyPair. */
TAMSEC_MOVRA_API void CMP_freeCertifiedKeyPair(CMP_KEYPAIR_S* pair);
/* Copies over the records' items. */
TAMSEC_MOVRA_API CMP_KEYPAIR_S* SEC_dupCertifiedKeyPair(CMP_KEYPAIR_S* pair);
/* See SEC_dupCertifiedKeyPair. */
TAMSEC_MOVRA_API CMP_CERTRESPMSG_S* SEC_dupCertRepMessage(CMP_CERTRESPMSG_S* rep);
/* A copy of a caPubs list. */
TAMSEC_MOVRA_API SEC_List_S* SEC_dupCertRepMessageSeqOf(SEC_List_S* certs);
/* A copy of a response list. */
TAMSEC_MOVRA_API SEC_List_S* SEC_dupCertRepMessageSeqOf1(SEC_List_S* responses);
/* See SEC_dupCertifiedKeyPair. */
TAMSEC_MOVRA_API CMP_CERTRESP_S* SEC_dupCertResponse(CMP_CERTRESP_S* resp);
/* See SEC_dupCertifiedKeyPair. */
TAMSEC_MOVRA_API CMP_CERTTYPE_S* SEC_dupCertOrEncCert(CMP_CERTTYPE_S* certOrEncCert);

/* ---- Key recovery (krp) ------------------------------------------------------------------------------------ */

/* A new KeyRecRepContent with a copy of status; null on failure. */
TAMSEC_MOVRA_API CMP_KEYRECOVERYRESP_S* CMP_createKeyRecoveryResp(CMP_PKISTATUS_S* status);
/* newSigCert = a copy of cert (the earlier one released): 0; 1 when the status is above 1; 0x73010021 null;
 * 0x7301000E copy failed. */
TAMSEC_MOVRA_API uint32_t CMP_addNewCert(CMP_KEYRECOVERYRESP_S* rep, X509_CERT_S* cert);
/* Appends a copy of cert to caCerts: 0; 0x73010021 null; 0x7301000E copy failed; 0x7301003D refused. */
TAMSEC_MOVRA_API uint32_t CMP_addCACert(CMP_KEYRECOVERYRESP_S* rep, X509_CERT_S* cert);
/* Appends a copy of pair to keyPairHist: 0; 1 when the status is above 1; 0x73010021 null; 0x7301000E copy
 * failed; 0x7301003D refused. */
TAMSEC_MOVRA_API uint32_t CMP_addCertKeyPairToKeyRecoveryResp(CMP_KEYRECOVERYRESP_S* rep, CMP_KEYPAIR_S* pair);
/* newSigCert; null for null. */
TAMSEC_MOVRA_API X509_CERT_S* CMP_getNewCert(CMP_KEYRECOVERYRESP_S* rep);
/* Iterators over caCerts and keyPairHist; null at the end. */
TAMSEC_MOVRA_API X509_CERT_S* CMP_getFirstCACert(CMP_KEYRECOVERYRESP_S* rep);
/* See CMP_getFirstCACert. */
TAMSEC_MOVRA_API X509_CERT_S* CMP_getNextCACert(CMP_KEYRECOVERYRESP_S* rep);
/* See CMP_getFirstCACert. */
TAMSEC_MOVRA_API CMP_KEYPAIR_S* CMP_getFirstKeyPairFromKeyRecoveryResp(CMP_KEYRECOVERYRESP_S* rep);
/* See CMP_getFirstCACert. */
TAMSEC_MOVRA_API CMP_KEYPAIR_S* CMP_getNextKeyPairFromKeyRecoveryResp(CMP_KEYRECOVERYRESP_S* rep);
/* Frees a KeyRecRepContent. */
TAMSEC_MOVRA_API void CMP_freeKeyRecRepContent(CMP_KEYRECOVERYRESP_S* rep);
/* A copy of a KeyRecRepContent. */
TAMSEC_MOVRA_API CMP_KEYRECOVERYRESP_S* SEC_dupKeyRecRepContent(CMP_KEYRECOVERYRESP_S* rep);
/* A copy of a caCerts list. */
TAMSEC_MOVRA_API SEC_List_S* SEC_dupKeyRecRepContentSeqOf(SEC_List_S* certs);
/* A copy of a keyPairHist list. */
TAMSEC_MOVRA_API SEC_List_S* SEC_dupKeyRecRepContentSeqOf1(SEC_List_S* pairs);

/* ---- Revocation (rr, rp) ----------------------------------------------------------------------------------- */

/* A new empty RevReqContent; null on no memory. */
TAMSEC_MOVRA_API SEC_List_S* CMP_createRevocationReq(void);
/* A new RevDetails: a copy of certTemplate, which must hold version, signingAlg, issuer, validity with both times,
 * subject and publicKey; a copy of reason and badSinceDate as GeneralizedTime when given. Null otherwise. */
TAMSEC_MOVRA_API CMP_REVDETAILS_S* CMP_createRevocationDetail(CRMF_CERT_TEMPLATE_S* certTemplate,
                                                             SEC_AsnBits_S* reason, SEC_DATETIME_S* badSinceDate);
/* crlEntryDetails = a copy of extensions (the earlier list freed): 0; 0x73010021 null; 0x7301000E copy failed. */
TAMSEC_MOVRA_API uint32_t CMP_addExtns(CMP_REVDETAILS_S* details, SEC_List_S* extensions);
/* Appends a copy of details to request: 0; 0x73010021 null; 0x7301000E copy failed; 0x7301003D refused. */
TAMSEC_MOVRA_API uint32_t CMP_addRevDetail(CMP_REVDETAILS_S* details, SEC_List_S* request);
/* certDetails / revocationReason of a RevDetails; null for null. */
TAMSEC_MOVRA_API CRMF_CERT_TEMPLATE_S* CMP_getCertDetail(CMP_REVDETAILS_S* details);
/* See CMP_getCertDetail. */
TAMSEC_MOVRA_API SEC_AsnBits_S* CMP_getRevocationReason(CMP_REVDETAILS_S* details);
/* A new date-time of badSinceDate (free with tamsec_free); null when absent. */
TAMSEC_MOVRA_API SEC_DATETIME_S* CMP_extractBadTime(CMP_REVDETAILS_S* details);
/* Fields of a CertTemplate; null for null. */
TAMSEC_MOVRA_API SEC_AsnInt* CMP_getVerFromCertTemplate(CRMF_CERT_TEMPLATE_S* certTemplate);
/* See CMP_getVerFromCertTemplate. */
TAMSEC_MOVRA_API SEC_BIGINT_S* CMP_getSN(CRMF_CERT_TEMPLATE_S* certTemplate);
/* See CMP_getVerFromCertTemplate. */
TAMSEC_MOVRA_API SEC_ALG_IDENTIFIER_S* CMP_getSignAlg(CRMF_CERT_TEMPLATE_S* certTemplate);
/* See CMP_getVerFromCertTemplate. */
TAMSEC_MOVRA_API SEC_NAME_S* CMP_getIssuer(CRMF_CERT_TEMPLATE_S* certTemplate);
/* See CMP_getVerFromCertTemplate. */
TAMSEC_MOVRA_API CRMF_OPT_VALIDITY_S* CMP_getValidity(CRMF_CERT_TEMPLATE_S* certTemplate);
/* See CMP_getVerFromCertTemplate. */
TAMSEC_MOVRA_API SEC_NAME_S* CMP_getSubject(CRMF_CERT_TEMPLATE_S* certTemplate);
/* See CMP_getVerFromCertTemplate. */
TAMSEC_MOVRA_API SEC_PUBKEY_INFO_S* CMP_getPubKeyInfo(CRMF_CERT_TEMPLATE_S* certTemplate);
/* See CMP_getVerFromCertTemplate. */
TAMSEC_MOVRA_API SEC_AsnBits_S* CMP_getIssuerID(CRMF_CERT_TEMPLATE_S* certTemplate);
/* See CMP_getVerFromCertTemplate. */
TAMSEC_MOVRA_API SEC_AsnBits_S* CMP_getSubjectID(CRMF_CERT_TEMPLATE_S* certTemplate);
/* See CMP_getVerFromCertTemplate. */
TAMSEC_MOVRA_API SEC_List_S* CMP_getExtnsFromCertDetail(CRMF_CERT_TEMPLATE_S* certTemplate);
/* A new RevRepContent: status list with a copy of status, revCerts a copy of certId and crls a copy of crl when
 * given; null without status or on failure. */
TAMSEC_MOVRA_API CMP_REVOKERESP_S* CMP_createRevocationResp(CMP_PKISTATUS_S* status, CRMF_CERT_ID_S* certId,
                                                           X509_CRL_S* crl);
/* Appends a copy of status: 0; 0x73010021 null; 0x7301000E copy failed; 0x7301003D refused. */
TAMSEC_MOVRA_API uint32_t CMP_addStatusToRevocationResp(CMP_REVOKERESP_S* rep, CMP_PKISTATUS_S* status);
/* A new CertId: a copy of issuer and cert's serial number; null on failure. */
TAMSEC_MOVRA_API CRMF_CERT_ID_S* CMP_createCertID(X509_CERT_S* cert, SEC_GEN_NAME_S* issuer);
/* Appends a copy of certId to revCerts (made when absent): 0; 0x73010021 null; 0x73010048 copy failed;
 * 0x7301003D refused. */
TAMSEC_MOVRA_API uint32_t CMP_addCertID(CMP_REVOKERESP_S* rep, CRMF_CERT_ID_S* certId);
/* Appends a copy of crl to crls (made when absent): 0; 0x73010021 null; 0x73010048 copy failed; 0x7301003D
 * refused. */
TAMSEC_MOVRA_API uint32_t CMP_addCRL(CMP_REVOKERESP_S* rep, X509_CRL_S* crl);
/* Iterators over status, revCerts and crls; null at the end. */
TAMSEC_MOVRA_API CMP_PKISTATUS_S* CMP_getFirstStatus(CMP_REVOKERESP_S* rep);
/* See CMP_getFirstStatus. */
TAMSEC_MOVRA_API CMP_PKISTATUS_S* CMP_getNextStatus(CMP_REVOKERESP_S* rep);
/* See CMP_getFirstStatus. */
TAMSEC_MOVRA_API CRMF_CERT_ID_S* CMP_getFirstCertID(CMP_REVOKERESP_S* rep);
/* See CMP_getFirstStatus. */
TAMSEC_MOVRA_API CRMF_CERT_ID_S* CMP_getNextCertID(CMP_REVOKERESP_S* rep);
/* See CMP_getFirstStatus. */
TAMSEC_MOVRA_API X509_CRL_S* CMP_getFirstCRL(CMP_REVOKERESP_S* rep);
/* See CMP_getFirstStatus. */
TAMSEC_MOVRA_API X509_CRL_S* CMP_getNextCRL(CMP_REVOKERESP_S* rep);
/* Frees a RevDetails. */
TAMSEC_MOVRA_API void CMP_freeRevDetails(CMP_REVDETAILS_S* details);
/* A copy of a RevDetails. */
TAMSEC_MOVRA_API CMP_REVDETAILS_S* SEC_dupRevDetails(CMP_REVDETAILS_S* details);
/* Frees a RevReqContent. */
TAMSEC_MOVRA_API void CMP_freeRevReqContent(SEC_List_S* request);
/* A copy of a RevReqContent. */
TAMSEC_MOVRA_API SEC_List_S* SEC_dupRevReqContent(SEC_List_S* request);
/* Frees a list of CertTemplates. */
TAMSEC_MOVRA_API void CMP_freeCertTemplate(SEC_List_S* templates);
/* Frees a RevRepContent. */
TAMSEC_MOVRA_API void CMP_freeRevRepContent(CMP_REVOKERESP_S* rep);
/* A copy of a RevRepContent. */
TAMSEC_MOVRA_API CMP_REVOKERESP_S* SEC_dupRevRepContent(CMP_REVOKERESP_S* rep);
/* Copies of the status, revCerts and crls lists. */
TAMSEC_MOVRA_API SEC_List_S* SEC_dupRevRepContentSeqOf(SEC_List_S* status);
/* See SEC_dupRevRepContentSeqOf. */
TAMSEC_MOVRA_API SEC_List_S* SEC_dupRevRepContentSeqOf1(SEC_List_S* certIds);
/* See SEC_dupRevRepContentSeqOf. */
TAMSEC_MOVRA_API SEC_List_S* SEC_dupRevRepContentSeqOf2(SEC_List_S* crls);

/* ---- Announcements (ckuann, rann, crlann) ------------------------------------------------------------------ */

/* A new CAKeyUpdAnnContent with copies of the three certificates (all required); null otherwise. */
TAMSEC_MOVRA_API CMP_CAKEYUPDATEANN_S* CMP_createCAKeyUpdateAnn(X509_CERT_S* oldWithNew, X509_CERT_S* newWithOld,
                                                               X509_CERT_S* newWithNew);
/* The certificates of a CAKeyUpdAnnContent; null for null. */
TAMSEC_MOVRA_API X509_CERT_S* CMP_getOldWithNewCert(CMP_CAKEYUPDATEANN_S* ann);
/* See CMP_getOldWithNewCert. */
TAMSEC_MOVRA_API X509_CERT_S* CMP_getNewWithOldCert(CMP_CAKEYUPDATEANN_S* ann);
/* See CMP_getOldWithNewCert. */
TAMSEC_MOVRA_API X509_CERT_S* CMP_getNewWithNewCert(CMP_CAKEYUPDATEANN_S* ann);
/* Frees a CAKeyUpdAnnContent. */
TAMSEC_MOVRA_API void CMP_freeCAKeyUpdAnnCnt(CMP_CAKEYUPDATEANN_S* ann);
/* A copy of a CAKeyUpdAnnContent. */
TAMSEC_MOVRA_API CMP_CAKEYUPDATEANN_S* SEC_dupCAKeyUpdAnnContent(CMP_CAKEYUPDATEANN_S* ann);
/* A new RevAnnContent of status (0..6) with a copy of certId, both times as GeneralizedTime and a copy of
 * extensions (may be null); null for a missing argument, a status above 6 or a failed step. */
TAMSEC_MOVRA_API CMP_REVOKEANN_S* CMP_createRevocationAnnounce(uint32_t status, CRMF_CERT_ID_S* certId,
                                                              SEC_DATETIME_S* willBeRevokedAt,
                                                              SEC_DATETIME_S* badSinceDate, SEC_List_S* extensions);
/* The status; 0x73010021 for null. */
TAMSEC_MOVRA_API uint32_t CMP_getStatus(CMP_REVOKEANN_S* ann);
/* The CertId; null for null. */
TAMSEC_MOVRA_API CRMF_CERT_ID_S* CMP_getCertID(CMP_REVOKEANN_S* ann);
/* New date-times of willBeRevokedAt / badSinceDate (free with tamsec_free); null for null. */
TAMSEC_MOVRA_API SEC_DATETIME_S* CMP_extractRevocationTime(CMP_REVOKEANN_S* ann);
/* See CMP_extractRevocationTime. */
TAMSEC_MOVRA_API SEC_DATETIME_S* CMP_extractBadDate(CMP_REVOKEANN_S* ann);
/* crlDetails; null for null. */
TAMSEC_MOVRA_API SEC_List_S* CMP_getExtnsFromRevocationAnnounce(CMP_REVOKEANN_S* ann);
/* Frees a RevAnnContent. */
TAMSEC_MOVRA_API void CMP_freeRevAnnCnt(CMP_REVOKEANN_S* ann);
/* A copy of a RevAnnContent. */
TAMSEC_MOVRA_API CMP_REVOKEANN_S* SEC_dupRevAnnContent(CMP_REVOKEANN_S* ann);
/* A new CRLAnnContent holding a copy of crl; null on failure. */
TAMSEC_MOVRA_API SEC_List_S* CMP_createCRLAnnounce(X509_CRL_S* crl);
/* Appends a copy of crl: 0; 0x73010021 null or empty list; 0x73010048 copy failed; 0x7301003D refused. */
TAMSEC_MOVRA_API uint32_t CMP_addCertList(SEC_List_S* crls, X509_CRL_S* crl);
/* The first / next CRL (moving the cursor); null at the end. */
TAMSEC_MOVRA_API X509_CRL_S* CMP_getFirstCertList(SEC_List_S* crls);
/* See CMP_getFirstCertList. */
TAMSEC_MOVRA_API X509_CRL_S* CMP_getNextCertList(SEC_List_S* crls);
/* Frees a CRLAnnContent. */
TAMSEC_MOVRA_API void CMP_freeCRLAnnContent(SEC_List_S* crls);
/* A copy of a CRLAnnContent. */
TAMSEC_MOVRA_API SEC_List_S* SEC_dupCRLAnnContent(SEC_List_S* crls);

/* ---- Confirmation and polling (certConf, pollReq, pollRep); these adopt what they are given ----------------- */

/* A new CertStatus: certHash the digest of cert's DER by the hash of its signature algorithm, certReqId, and status
 * adopted (may be null); null when cert or its algorithm is missing or the hash cannot be made. */
TAMSEC_MOVRA_API CMPV2_CERT_CONF_S* CMPv2_createConfContent(X509_CERT_S* cert, int32_t certReqId,
                                                          CMP_PKISTATUS_S* status);
/* A new CertConfirmContent holding certStatus (adopted); null for null or on failure. */
TAMSEC_MOVRA_API SEC_List_S* CMPV2_createConfMsg(CMPV2_CERT_CONF_S* certStatus);
/* Appends certStatus (adopted): 0, or 0xFFFFFFFF for null arguments or a refusal. */
TAMSEC_MOVRA_API uint32_t CMPV2_addToConfMsg(SEC_List_S* conf, CMPV2_CERT_CONF_S* certStatus);
/* Takes the CertStatus of certReqId out of conf (searching from the current element to the end, then backwards
 * from the one before it); the caller frees it with CMPV2_freeCertConf. Null when none matches, the list has no
 * current element or is null. */
TAMSEC_MOVRA_API CMPV2_CERT_CONF_S* CMPV2_getCertConf(SEC_List_S* conf, int32_t certReqId);
/* Frees a CertConfirmContent. */
TAMSEC_MOVRA_API void CMPV2_freeCertConfMsg(SEC_List_S* conf);
/* Frees a CertStatus. */
TAMSEC_MOVRA_API void CMPV2_freeCertConf(CMPV2_CERT_CONF_S* certStatus);
/* A new PollReqContent holding certReqId; null on failure. */
TAMSEC_MOVRA_API SEC_List_S* CMPV2_createPollReqMsg(int32_t certReqId);
/* Appends certReqId: 0, or 0xFFFFFFFF for null or a refusal. */
TAMSEC_MOVRA_API uint32_t CMPV2_addToPollReqMsg(SEC_List_S* poll, int32_t certReqId);
/* A new PollRepContent entry adopting reason (may be null); null unless checkAfter is above 0. */
TAMSEC_MOVRA_API CMPV2_POLL_REP_S* CMPV2_createPollRep(int32_t certReqId, int32_t checkAfter, SEC_List_S* reason);
/* A new PollRepContent holding entry (adopted); null for null or on failure. */
TAMSEC_MOVRA_API SEC_List_S* CMPV2_createPollRepMsg(CMPV2_POLL_REP_S* entry);
/* Appends entry (adopted): 0, or 0xFFFFFFFF for null or a refusal. */
TAMSEC_MOVRA_API uint32_t CMPV2_addToPollRepMsg(SEC_List_S* poll, CMPV2_POLL_REP_S* entry);
/* Frees a PollReqContent. */
TAMSEC_MOVRA_API void CMPV2_freePollReqMsg(SEC_List_S* poll);
/* Frees a PollRepContent. */
TAMSEC_MOVRA_API void CMPV2_freePollRepMsg(SEC_List_S* poll);
/* Frees a PollRepContent entry. */
TAMSEC_MOVRA_API void CMPV2_freePollRep(CMPV2_POLL_REP_S* entry);
/* Copies of the three lists. */
TAMSEC_MOVRA_API SEC_List_S* SEC_dupCertConfMessage(SEC_List_S* conf);
/* See SEC_dupCertConfMessage. */
TAMSEC_MOVRA_API SEC_List_S* SEC_dupPollReqMessage(SEC_List_S* poll);
/* See SEC_dupCertConfMessage. */
TAMSEC_MOVRA_API SEC_List_S* SEC_dupPollRepMessage(SEC_List_S* poll);

#ifdef __cplusplus
}
#endif

#endif /* TAMSEC_SEC_CMP_H */
