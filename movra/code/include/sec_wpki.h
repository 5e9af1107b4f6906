#ifndef TAMSEC_SEC_WPKI_H
#define TAMSEC_SEC_WPKI_H
/*
 * WPKI certificates of the PKI library: the restricted certificate profile of wireless clients. The
 * domain-information extension (2.23.43.3.1, CID_CE_DOMAININFO, decoded and built by the extension layer through
 * WPKI_DOMAIN_INFO_S_item), builders that refuse what lies outside the profile, the usage check of a certificate,
 * and extension lists that hold no critical extension.
 *
 * Certificate usages are the bits of a usage mask: WPKI_USAGE_1 (0x01), WPKI_USAGE_2 (0x02), WPKI_USAGE_4
 * (0x04), WPKI_USAGE_8 (0x08) and WPKI_USAGE_16 (0x10, a CA). Every usage needs a SHA-1 RSA or ECDSA signature
 * and a non-negative serial (at most 8 bytes for 1, 2 and 16, 20 for 4 and 8); with a key-usage extension: 1
 * digitalSignature (an RSA key may add keyEncipherment, an EC key keyAgreement, nothing else), 2 digitalSignature
 * and nonRepudiation only (RSA or EC key), 4 digitalSignature and, for RSA, keyEncipherment, 8 digitalSignature,
 * 16 keyCertSign; 4 needs serverAuth in an extended key usage, 16 a critical basic-constraints extension with cA
 * set. Extensions outside the profile must not be critical.
 * No state is kept: the functions may run on any number of threads, each on its own values.
 */
#include <stdint.h>

#include "sec_alg_id.h"
#include "sec_asn.h"
#include "sec_extn.h"
#include "sec_list.h"
#include "sec_name.h"
#include "sec_pkey.h"
#include "sec_validity.h"
#include "sec_x509.h"

#ifdef __cplusplus
extern "C" {
#endif

#define WPKI_USAGE_1 0x01U
#define WPKI_USAGE_2 0x02U
#define WPKI_USAGE_4 0x04U
#define WPKI_USAGE_8 0x08U
#define WPKI_USAGE_16 0x10U
/* The one defined domain flag (bit 0 of domainFlags) in the flags word. */
#define WPKI_DOMAIN_FLAG 0x80000000U

/* ExtnDigest: the digest algorithm (DEFAULT SHA-1, filled on decoding) and the digest. */
typedef struct {
    SEC_ALG_IDENTIFIER_S* digestAlg;
    SEC_AsnOcts_S digestValue;
} WPKI_EXTNDIGEST_S;

/* ExtnRef: the URL (IA5String) and the digest of what it names. */
typedef struct {
    SEC_AsnOcts_S url;
    WPKI_EXTNDIGEST_S* extnDigest;
} WPKI_EXTNREF_S;

/* DomainInfo: the flags, the root CA's Name and the extension reference (both optional, null when absent). */
typedef struct {
    SEC_AsnBits_S domainFlags;
    SEC_NAME_S* rcaName;
    WPKI_EXTNREF_S* extnRef;
} WPKI_DOMAIN_INFO_S;

/* Items of the records above. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S WPKI_DOMAIN_INFO_S_item;
/* See WPKI_DOMAIN_INFO_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S WPKI_EXTNREF_S_item;
/* See WPKI_DOMAIN_INFO_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S WPKI_EXTNDIGEST_S_item;

/* ---- Domain information ----------------------------------------------------------------------------------- */

/* A new domain info: one flag bit (set when flags has WPKI_DOMAIN_FLAG), a copy of rcaName (may be null), and,
 * when url, data and a digest CID are all given (length non-zero), an extension reference holding url and the
 * digest of length data bytes. Null for any other flag bit, for only some of url, data and digest, an invalid
 * digest, or on failure. Free with WPKI_freeDomainInfo. */
TAMSEC_MOVRA_API WPKI_DOMAIN_INFO_S* WPKIExtn_createDomainInfo(uint32_t flags, SEC_NAME_S* rcaName, const char* url,
                                                               const uint8_t* data, uint32_t digestAlg,
                                                               uint32_t length);
/* Frees the domain info and all it owns; null is ignored. */
TAMSEC_MOVRA_API void WPKI_freeDomainInfo(WPKI_DOMAIN_INFO_S* info);
/* The URL bytes of the extension reference (zero-terminated; borrowed), or null. */
TAMSEC_MOVRA_API const uint8_t* WPKI_getURLFromDomainInfo(const WPKI_DOMAIN_INFO_S* info);
/* The root CA Name (borrowed), or null. */
TAMSEC_MOVRA_API SEC_NAME_S* WPKI_getRCAName(const WPKI_DOMAIN_INFO_S* info);
/* The first flag byte in bits 24 to 31 (WPKI_DOMAIN_FLAG when set); 0xFFFFFFFF when info or its flags are
 * missing. */
TAMSEC_MOVRA_API uint32_t WPKI_getDomainInfoFlag(const WPKI_DOMAIN_INFO_S* info);
/* 1 when the digest of length data bytes matches the extension reference's, or there is no reference; 0
 * otherwise (also for null info or data, or length 0). */
TAMSEC_MOVRA_API uint32_t WPKI_verifyExtnDigest(const WPKI_DOMAIN_INFO_S* info, const uint8_t* data,
                                                uint32_t length);

/* ---- Profile builders ------------------------------------------------------------------------------------- */

/* A new Name (X509_createDN) of 1 to 5 entries whose attributes are country, organization, organizational unit,
 * serial number, state or province, common name or domain component; null otherwise. */
TAMSEC_MOVRA_API SEC_NAME_S* WPKI_createDN(uint32_t count, const X509_DN_ENTRY_S* entries);
/* X509_addExtnToCert for an extension of the profile (critical or not) or a non-critical other one; 0x73010021
 * for null arguments or no tbsCertificate; 0x73010027 (reported) for an OID outside the OID table or a critical
 * extension outside the profile. */
TAMSEC_MOVRA_API uint32_t WPKI_addExtnToCert(SEC_EXTN_S* extension, X509_CERT_S* cert);
/* X509_createCert for version 0 (v1) or 2 (v3), a non-negative serial of at most 20 bytes, SHA-1 with RSA or
 * ECDSA (else 0x73010020 reported) and an RSA, EC or ECDH key; null otherwise. */
TAMSEC_MOVRA_API X509_CERT_S* WPKI_createCert(uint32_t version, const SEC_BIGINT_S* serial,
                                              SEC_ALG_IDENTIFIER_S* signAlg, SEC_NAME_S* issuer,
                                              SEC_VALIDITY_S* validity, SEC_NAME_S* subject,
                                              const SEC_PKEY_S* pubKey);
/* X509_signCertificate_ex (mode 0) for a certificate without unique ids and of a version other than v2; else
 * 0x73010021. */
TAMSEC_MOVRA_API uint32_t WPKI_signCertificate(X509_CERT_S* cert, const SEC_PKEY_S* privKey);

/* ---- Usages ----------------------------------------------------------------------------------------------- */

/* The mask of the usages whose rules the certificate passes; 0 for null or no tbsCertificate. */
TAMSEC_MOVRA_API uint32_t WPKI_getCertUsage(X509_CERT_S* cert);
/* 1 when mask is 1 to 31 and the certificate passes every usage in it (checked in the order 1, 8, 2, 16, 4);
 * else 0. */
TAMSEC_MOVRA_API uint32_t WPKI_validateCertUsage(X509_CERT_S* cert, uint32_t mask);

/* ---- Extension lists -------------------------------------------------------------------------------------- */

/* Deletes the certificate's first extension of cid (the list released when it empties; kept received bytes
 * dropped): 0; 0x73010021 without certificate, tbsCertificate or extensions; 0x73010024 (reported) for a CID
 * without OID; 0x7301000f when no extension has it. */
TAMSEC_MOVRA_API uint32_t X509_deleteExtn(uint32_t cid, X509_CERT_S* cert);
/* The DER SEQUENCE OF Extension of a list (new buffer, free with tamsec_free) and *length; null for null or when
 * an extension is critical. */
TAMSEC_MOVRA_API uint8_t* WPKI_encodeExtnList(SEC_List_S* extensions, uint32_t* length);
/* A new extension list decoded from der (free with AllFree(list, &SeqOf_SEC_EXTN_S_item, 0) and tamsec_free),
 * *used the bytes read; null when it does not decode or an extension is critical. */
TAMSEC_MOVRA_API SEC_List_S* WPKI_decodeExtnList(const uint8_t* der, uint32_t length, uint32_t* used);

#ifdef __cplusplus
}
#endif

#endif
