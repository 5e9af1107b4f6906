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

#ifdef __cplusplus
}
#endif

#endif /* TAMSEC_SEC_CMP_H */
