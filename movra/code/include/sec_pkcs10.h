#ifndef TAMSEC_SEC_PKCS10_H
#define TAMSEC_SEC_PKCS10_H
/*
 * PKCS#10 certification requests of the PKI library (RFC 2986): a subject Name and public key with optional
 * attributes (a challenge password, requested extensions), signed with the requester's private key.
 *
 * A decoded request keeps the bytes it was read from, so that its signature is checked over exactly what the
 * requester signed (a SET OF attributes in another order than DER's would otherwise fail); adding a password or
 * an extension, or signing, drops the kept bytes.
 * The challenge password is a secret: every copy of it in a request (each value of the attribute, whatever its
 * string type, and the kept bytes) is wiped when the request is freed or the password replaced, and it is never
 * logged. A request is used by one thread at a time (look-ups move list cursors).
 * Failures are logged with their code's text (SEC_reportError); memory failures also push the PKI memory error.
 */
#include <stdint.h>

#include "sec_alg_id.h"
#include "sec_asn.h"
#include "sec_extn.h"
#include "sec_list.h"
#include "sec_name.h"
#include "sec_pkey.h"
#include "sec_pubkey_info.h"

#ifdef __cplusplus
extern "C" {
#endif

/* CertificationRequestInfo: version (always 0), subject, key and the [0] IMPLICIT SET OF Attribute (a list of
 * SEC_ATTR_S, written even when empty). */
typedef struct {
    SEC_AsnInt version;
    SEC_NAME_S* subject;
    SEC_PUBKEY_INFO_S* subjectPKInfo;
    SEC_List_S* attributes;
} PKCS10_REQINFO_S;

/* CertificationRequest. The received bytes are not encoded: pucReceived holds the whole request as it was
 * decoded (null for one built in memory), its CertificationRequestInfo at uiTbsOffset for uiTbsLength bytes. */
typedef struct {
    PKCS10_REQINFO_S* certificationRequestInfo;
    SEC_ALG_IDENTIFIER_S* signatureAlgorithm;
    SEC_AsnBits_S signature;
    uint8_t* pucReceived;
    uint32_t uiReceivedLength;
    uint32_t uiTbsOffset;
    uint32_t uiTbsLength;
} PKCS10_REQ_S;

/* Item of PKCS10_REQ_S; its decoder keeps the received bytes and its encoder writes them back. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S PKCS10_REQ_S_item;
/* Item of PKCS10_REQINFO_S. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S PKCS10_REQINFO_S_item;

/* ---- Building ---------------------------------------------------------------------------------------------- */

/* A new unsigned request: version 0, a copy of subject, the SubjectPublicKeyInfo of pubKey, no attributes. Null
 * for a version other than 0 or a null argument (0x73010021), or on failure (0x73070001 key info, 0x7301000e name
 * copy, 0x7301003d attribute list, 0x73010048 memory; all reported). Free with PKCS10_freeCertReq. */
TAMSEC_MOVRA_API PKCS10_REQ_S* PKCS10_createCertReq(int32_t version, SEC_NAME_S* subject, const SEC_PKEY_S* pubKey);

/* Sets the challenge password to a copy of length bytes: a PrintableString when every byte is printable, else a
 * TeletexString. An earlier password is replaced (and wiped). 0; 0x73010021 for a null argument or length 0;
 * 0x73010048, 0x7301000e or 0x7301003d on failure (nothing changed). */
TAMSEC_MOVRA_API uint32_t PKCS10_addChallengePwd(PKCS10_REQ_S* req, const uint8_t* password, uint32_t length);

/* Appends a copy of extension to the extension request (PKCS#9, 1.2.840.113549.1.9.14), made when absent.
 * Duplicates are accepted as given. 0; 0x73010021 for a null argument or an extension without OID, value or
 * critical flag; 0x7301000e or 0x7301003d on failure. */
TAMSEC_MOVRA_API uint32_t PKCS10_addExtn(PKCS10_REQ_S* req, SEC_EXTN_S* extension);

/* As PKCS10_addExtn with the second extension-request attribute (2.16.840.1.113733.1.9.8). */
TAMSEC_MOVRA_API uint32_t PKCS10_addExtnEx(PKCS10_REQ_S* req, SEC_EXTN_S* extension);

/* ---- Signing and verification ------------------------------------------------------------------------------ */

/* Signs the request with privKey by its own kind and hashId (a CID_SHA* or CID_SM3 digest). 0; 0x73010021 for
 * a null argument or a version other than 0; 0x73010017 when the request info does not encode; 0x73010020 when
 * the kind and hash name no signature; 0x73010046 when signing fails; 0x73010024 / 0x7301000e / 0x73010048 when
 * the result cannot be stored. A failure before storing keeps the previous signature. */
TAMSEC_MOVRA_API uint32_t PKCS10_signCertReq(PKCS10_REQ_S* req, const SEC_PKEY_S* privKey, int32_t hashId);

/* As PKCS10_signCertReq with the public-key algorithm given: 296 (SM2) signs an EC key's SM2 digest; any other
 * must equal the key's kind, else 0x73010020. */
TAMSEC_MOVRA_API uint32_t PKCS10_signCertReq_ex(PKCS10_REQ_S* req, const SEC_PKEY_S* privKey, int32_t asymId,
                                                int32_t hashId);

/* 0 when the signature verifies with the request's own public key (over the received bytes of a decoded
 * request); 0x73010021 for a null request, missing signature or a version other than 0; 0x73010017 when a built
 * request does not encode; 0x73010020 for unknown key or signature algorithms; 0x73010011 when the key does not
 * decode; 0x73010045 when the signature does not verify. */
TAMSEC_MOVRA_API uint32_t PKCS10_verify(PKCS10_REQ_S* req);

/* ---- Reading ----------------------------------------------------------------------------------------------- */

/* A new public key of the subject (free with CRYPT_PKEY_free); null (reported 0x73010021, 0x73010033,
 * 0x73010020 or 0x73010011) otherwise. */
TAMSEC_MOVRA_API SEC_PKEY_S* PKCS10_extractPubKey(const PKCS10_REQ_S* req);

/* The subject (borrowed); null (0x73010021 reported) without request. */
TAMSEC_MOVRA_API SEC_NAME_S* PKCS10_getSubject(const PKCS10_REQ_S* req);

/* The version; 0x73010021 (reported) without request. */
TAMSEC_MOVRA_API uint32_t PKCS10_getVersion(const PKCS10_REQ_S* req);

/* The Extensions list of the PKCS#9 extension request (borrowed; its cursor set to the first extension); null
 * (0x73010022 reported) when absent. Extensions added with PKCS10_addExtnEx are not returned. */
TAMSEC_MOVRA_API SEC_List_S* PKCS10_getExtnList(PKCS10_REQ_S* req);

/* The challenge password bytes (borrowed) and *length; null (0x73010022 reported) when absent, empty or not a
 * PrintableString. */
TAMSEC_MOVRA_API const uint8_t* PKCS10_getChallengePwd(PKCS10_REQ_S* req, uint32_t* length);

/* ---- Codec, copies and release ----------------------------------------------------------------------------- */

/* The DER of a request (the received bytes of a decoded one); new buffer (free with tamsec_free) and *length;
 * null (0x73010017 reported) on failure. */
TAMSEC_MOVRA_API uint8_t* PKCS10_encodeCertReq(PKCS10_REQ_S* req, uint32_t* length);

/* A new request decoded from der (only its form is checked: use PKCS10_verify), *used the bytes read; null for a
 * null argument, a negative length or input that does not decode. */
TAMSEC_MOVRA_API PKCS10_REQ_S* PKCS10_decodeCertReq(const uint8_t* der, int32_t length, uint32_t* used);

/* Wipes every challenge-password value and the kept bytes, then frees the request; null is ignored. */
TAMSEC_MOVRA_API void PKCS10_freeCertReq(PKCS10_REQ_S* req);

/* Deep copies (null for null or on failure): a request (with its kept bytes), a request info, an attribute list
 * (free with AllFree(list, &SeqOf_SEC_ATTR_S_item, 0) and tamsec_free). */
TAMSEC_MOVRA_API PKCS10_REQ_S* PKCS10_dupCertReq(PKCS10_REQ_S* req);
/* See PKCS10_dupCertReq. */
TAMSEC_MOVRA_API PKCS10_REQINFO_S* PKCS10_dupCertReqInfo(PKCS10_REQINFO_S* info);
/* See PKCS10_dupCertReq. */
TAMSEC_MOVRA_API SEC_List_S* PKCS10_dupAttrList(SEC_List_S* attributes);

#ifdef __cplusplus
}
#endif

#endif
