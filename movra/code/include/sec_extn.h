#ifndef TAMSEC_SEC_EXTN_H
#define TAMSEC_SEC_EXTN_H
/*
 * X.509 extensions of the PKI library: the extension record and its list, building an extension from a value
 * and decoding an extension's value by its kind, the criticality rule and the CA test; and the extension values
 * that are not built from general names (basic constraints, key usages, private-key usage period, policies and
 * their qualifiers, policy mappings and constraints, key identifiers, subject directory attributes). What a
 * function hands out is new and the caller frees it with the kind's free function; getters return borrowed
 * pointers.
 */
#include <stdint.h>

#include "sec_asn.h"
#include "sec_gen_name.h"
#include "sec_name.h"
#include "sec_pkey.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Extension records ------------------------------------------------------------------------------------ */

/* Extension: the OID, the critical flag (DEFAULT FALSE; set to 0 after decoding when absent) and the DER of the
 * value. */
typedef struct {
    SEC_AsnOcts_S extnID;
    SEC_AsnBool* critical;
    SEC_AsnOcts_S extnValue;
} SEC_EXTN_S;

/* Item of SEC_EXTN_S (SEQUENCE). */
TAMSEC_MOVRA_API extern const ASN_ITEM_S SEC_EXTN_S_item;
/* Item of an extension list: a SEC_List_S of SEC_EXTN_S pointers (SEQUENCE OF Extension). */
TAMSEC_MOVRA_API extern const ASN_ITEM_S SeqOf_SEC_EXTN_S_item;

/* A new extension of kind cid holding the DER of value, whose type the kind gives: SEC_AsnOcts_S (subject key
 * identifier, OCSP nonce), X509_AKID_S, uint32_t mask (key usage, at most 511: bits 0x80 digitalSignature down to
 * 0x01 encipherOnly, 0x100 decipherOnly), X509_PRIVKEY_VALIDITY_S, lists of X509_POLICY_INFO_S /
 * X509_POLICY_MAPPING_S / SEC_GEN_NAME_S (alternative names and certificate issuer, not empty) / SEC_ATTR_S /
 * X509_DP_S / OIDs (SEC_AsnOcts_S: extended key usage, OCSP acceptable responses) / X509_ACCESS_DESC_S,
 * X509_BASIC_CONSTRAINT_S, X509_NAME_CONSTRAINT_S, X509_POLICY_CONSTRAINT_S, SEC_AsnInt (inhibit any policy,
 * CRL reason), SEC_BIGINT_S (CRL number and delta indicator, at most 20 bytes), SEC_AsnOcts_S OID (hold
 * instruction: one of the three CID_HOLDINSTRUCTION_* values), SEC_DATETIME_S (invalidity date, a valid date),
 * SEC_AsnOcts_S GeneralizedTime text (OCSP archive cutoff), WPKI_DOMAIN_INFO_S (WPKI domain information,
 * sec_wpki.h), OCSP_SERV_LOCATOR_S (OCSP service locator, sec_ocsp.h). critical 0 or 1. Null for a null value, a flag the
 * criticality rule forbids, another kind or a value that does not encode. Free with X509_freeExtension. */
TAMSEC_MOVRA_API SEC_EXTN_S* X509_createExtn(uint32_t cid, uint32_t critical, void* value);

/* A new value decoded from the extension by its kind (the types of X509_createExtn, key usage as SEC_AsnBits_S,
 * the times as GeneralizedTime text); the caller frees it with the kind's free function (X509Extn_free*,
 * X509_freeGeneralNameList, FreeAsnBits and tamsec_free for bits, SEC_freeAsnOcts for octets, OIDs and times,
 * tamsec_free for integers and big integers). Null for null, a kind without value type (no report), or a value
 * that does not decode (reported 0x73010011). */
TAMSEC_MOVRA_API void* X509Extn_extractContent(const SEC_EXTN_S* extn);

/* The critical flag: 0 or 1; 0 when unset; -1 for null. */
TAMSEC_MOVRA_API int32_t X509Extn_getCritical(const SEC_EXTN_S* extn);

/* Sets the critical flag (0 or 1), allocating it when unset: 0, 0x73010021 for a bad flag or null, 0x73010048. */
TAMSEC_MOVRA_API uint32_t X509Extn_setCritical(uint32_t flag, SEC_EXTN_S* extn);

/* The CID of the extension's OID; -1 for null; 0 for an OID outside the OID table. */
TAMSEC_MOVRA_API int32_t X509_getCIDFromExtn(const SEC_EXTN_S* extn);

/* The first extension of a list whose OID is cid's (borrowed; the list's cursor is not moved); null when none,
 * for null, or for a CID without OID. */
TAMSEC_MOVRA_API SEC_EXTN_S* X509_getExtnFromList(SEC_List_S* extensions, uint32_t cid);

/* The DER SEQUENCE OF Extension of a list (free with tamsec_free); null on failure. */
TAMSEC_MOVRA_API uint8_t* X509_encodeExtnList(SEC_List_S* extensions, uint32_t* length);

/* A new list decoded from der (free with X509_freeExtensionList); *used the bytes read; null on failure. */
TAMSEC_MOVRA_API SEC_List_S* X509_decodeExtnList(const uint8_t* der, uint32_t length, uint32_t* used);

/* Free an extension / a list of them with the list record; null is ignored. */
TAMSEC_MOVRA_API void X509_freeExtension(SEC_EXTN_S* extn);
/* See X509_freeExtension. */
TAMSEC_MOVRA_API void X509_freeExtensionList(SEC_List_S* extensions);

/* 1 when the flag breaks the criticality rule for cid (must not be critical: key identifiers, private-key usage
 * period, subject directory attributes, freshest CRL, information access, CRL number, reason, hold instruction,
 * invalidity date; must be critical: name constraints, policy constraints, inhibit any policy, issuing
 * distribution point, delta CRL indicator), else 0. */
TAMSEC_MOVRA_API int32_t x509extn_checkCriticality(uint32_t cid, uint32_t critical);

/* The CA answer of a certificate's extension list: 1 when the CA basic-constraint mandatory check is off;
 * otherwise -1 for a null or empty list or one without basic constraints, -1 (reported 0x73010011) when they do
 * not decode, 1 when cA is TRUE and 0 when it is FALSE or absent. */
TAMSEC_MOVRA_API int32_t X509_isCAByExtnList(SEC_List_S* extensions);

/* Non-zero switches the CA basic-constraint mandatory check on (bit 0 of the flag word, initially on), 0 off;
 * the new flag word. Meant for start-up: the word is not guarded. */
TAMSEC_MOVRA_API uint32_t X509_setCABasicConstraintMandatoryCheck(uint32_t flag);

/* ---- Value records ----------------------------------------------------------- */

/* BasicConstraints: cA (DEFAULT FALSE) and the optional path length. */
typedef struct {
    SEC_AsnBool* cA;
    SEC_AsnInt* pathLenConstraint;
} X509_BASIC_CONSTRAINT_S;

/* PrivateKeyUsagePeriod: [0] and [1] GeneralizedTime texts, each optional (no data when absent). */
typedef struct {
    SEC_AsnOcts_S notBefore;
    SEC_AsnOcts_S notAfter;
} X509_PRIVKEY_VALIDITY_S;

/* PolicyConstraints: [0] requireExplicitPolicy and [1] inhibitPolicyMapping, each optional. */
typedef struct {
    SEC_AsnInt* requireExplicitPolicy;
    SEC_AsnInt* inhibitPolicyMapping;
} X509_POLICY_CONSTRAINT_S;

/* DisplayText: 0 IA5String, 1 VisibleString, 2 BMPString, 3 UTF8String. */
#define X509_DISPLAY_IA5 0
#define X509_DISPLAY_VISIBLE 1
#define X509_DISPLAY_BMP 2
#define X509_DISPLAY_UTF8 3
typedef struct {
    uint32_t choiceId;
    SEC_AsnOcts_S* text;
} X509_DISPLAY_TEXT_S;

/* NoticeReference: the organization and the notice numbers (a list of SEC_AsnInt). */
typedef struct {
    X509_DISPLAY_TEXT_S* organization;
    SEC_List_S* noticeNumbers;
} X509_NOTICE_REFERENCE_S;

/* UserNotice: both parts optional. */
typedef struct {
    X509_NOTICE_REFERENCE_S* noticeRef;
    X509_DISPLAY_TEXT_S* explicitText;
} X509_USER_NOTICE_S;

/* PolicyQualifierInfo: the qualifier's id and value (CID_QT_CPS: an IA5String SEC_AsnOcts_S; CID_QT_UNOTICE: an
 * X509_USER_NOTICE_S); other ids do not decode. */
typedef struct {
    SEC_AsnOcts_S policyQualifierId;
    void* qualifier;
} X509_POLICY_QUAL_INFO_S;

/* PolicyInformation: the policy OID and an optional list of X509_POLICY_QUAL_INFO_S. */
typedef struct {
    SEC_AsnOcts_S policyIdentifier;
    SEC_List_S* policyQualifiers;
} X509_POLICY_INFO_S;

/* One policy mapping. */
typedef struct {
    SEC_AsnOcts_S issuerDomainPolicy;
    SEC_AsnOcts_S subjectDomainPolicy;
} X509_POLICY_MAPPING_S;

/* AuthorityKeyIdentifier: [0] key identifier, [1] issuer GeneralNames, [2] issuer serial, each optional. */
typedef struct {
    SEC_AsnOcts_S keyIdentifier;
    SEC_List_S* authorityCertIssuer;
    SEC_BIGINT_S* authorityCertSerialNumber;
} X509_AKID_S;

/* Items of the records above and of their lists. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S X509_BASIC_CONSTRAINT_S_item;
/* See X509_BASIC_CONSTRAINT_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S X509_PRIVKEY_VALIDITY_S_item;
/* See X509_BASIC_CONSTRAINT_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S X509_POLICY_CONSTRAINT_S_item;
/* See X509_BASIC_CONSTRAINT_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S X509_DISPLAY_TEXT_S_item;
/* See X509_BASIC_CONSTRAINT_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S X509_NOTICE_REFERENCE_S_item;
/* See X509_BASIC_CONSTRAINT_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S X509_USER_NOTICE_S_item;
/* See X509_BASIC_CONSTRAINT_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S X509_POLICY_QUAL_INFO_S_item;
/* See X509_BASIC_CONSTRAINT_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S X509_POLICY_INFO_S_item;
/* See X509_BASIC_CONSTRAINT_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S X509_POLICY_MAPPING_S_item;
/* See X509_BASIC_CONSTRAINT_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S X509_AKID_S_item;
/* Lists: certificate policies, policy qualifiers, policy mappings, OIDs, integers, attributes. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S SeqOf_X509_POLICY_INFO_S_item;
/* See SeqOf_X509_POLICY_INFO_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S SeqOf_X509_POLICY_QUAL_INFO_S_item;
/* See SeqOf_X509_POLICY_INFO_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S SeqOf_X509_POLICY_MAPPING_S_item;
/* See SeqOf_X509_POLICY_INFO_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S SeqOf_SEC_AsnOid_item;
/* See SeqOf_X509_POLICY_INFO_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S SeqOf_SEC_AsnInt_item;
/* See SeqOf_X509_POLICY_INFO_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S SeqOf_SEC_ATTR_S_item;
/* The policy-qualifier map: CID_QT_CPS and CID_QT_UNOTICE. */
TAMSEC_MOVRA_API extern ASN_ANY_MAP_S X509_POLICY_QUAL_INFO_S_ASNANY_map[];

/* ---- Constraints and usages --------------------------------------------------------------------------------- */

/* Key usage bits of the first octet. */
#define X509_KU_DIGITAL_SIGNATURE 0x80
#define X509_KU_NON_REPUDIATION 0x40
#define X509_KU_KEY_ENCIPHERMENT 0x20
#define X509_KU_DATA_ENCIPHERMENT 0x10
#define X509_KU_KEY_AGREEMENT 0x08
#define X509_KU_KEY_CERT_SIGN 0x04
#define X509_KU_CRL_SIGN 0x02
#define X509_KU_ENCIPHER_ONLY 0x01
#define X509_KU_DECIPHER_ONLY 0x100

/* A new value: cA 0 or 1 (else null); a negative pathLen leaves the path length absent. */
TAMSEC_MOVRA_API X509_BASIC_CONSTRAINT_S* X509Extn_createBasicConstraint(uint32_t cA, int32_t pathLen);

/* The path length; -1 when absent or for null. */
TAMSEC_MOVRA_API int32_t X509_getPathLen(const X509_BASIC_CONSTRAINT_S* basicConstraints);

/* A new value of two dates written as GeneralizedTime, either may be null but not both; when both are given
 * notBefore must not be later (else reported 0x73010007, null); a failed conversion is reported 0x73010007. */
TAMSEC_MOVRA_API X509_PRIVKEY_VALIDITY_S* X509Extn_createPrivKeyValidity(const SEC_DATETIME_S* notBefore,
                                                                         const SEC_DATETIME_S* notAfter);

/* A new date (free with tamsec_free) from that time; null when absent or unconvertible. */
TAMSEC_MOVRA_API SEC_DATETIME_S* X509Extn_extractNotBefore(const X509_PRIVKEY_VALIDITY_S* period);
/* See X509Extn_extractNotBefore. */
TAMSEC_MOVRA_API SEC_DATETIME_S* X509Extn_extractNotAfter(const X509_PRIVKEY_VALIDITY_S* period);

/* A new value; a negative argument leaves its field absent; both negative give null. */
TAMSEC_MOVRA_API X509_POLICY_CONSTRAINT_S* X509Extn_createPolicyConstraints(int32_t requireExplicitPolicy,
                                                                            int32_t inhibitPolicyMapping);

/* The value, or -1 when absent or for null. */
TAMSEC_MOVRA_API int32_t X509Extn_getExplicitPolicy(const X509_POLICY_CONSTRAINT_S* constraints);
/* See X509Extn_getExplicitPolicy. */
TAMSEC_MOVRA_API int32_t X509Extn_getInhibitPolicy(const X509_POLICY_CONSTRAINT_S* constraints);

/* A new list of the OIDs of cids (a list of pointers to 32-bit CIDs: CID_ANYEXTENDEDKEYUSAGE and
 * CID_KP_SERVERAUTH to CID_KP_OCSPSIGNING); null for an empty list or another CID. */
TAMSEC_MOVRA_API SEC_List_S* X509Extn_createExtendedKeyUsage(SEC_List_S* cids);

/* keyUsageMask ANDed with the union of the key usages the listed purposes (a list of OIDs) allow (server
 * authentication 0xB8, client authentication 0x88, code signing 0x80, e-mail protection 0xE8, time stamping and
 * OCSP signing 0xC0, others none); -1 for a null or empty list. */
TAMSEC_MOVRA_API int32_t X509Extn_getEffectiveKeyUsages(uint32_t keyUsageMask, SEC_List_S* ekuList);

/* ---- Policies ----------------------------------------------------------------------------------------------- */

/* Entry kinds of the policy builder. */
#define X509_COMMON_KIND_POLICY_ID 54
#define X509_COMMON_KIND_USER_NOTICE 55
#define X509_COMMON_KIND_EXPLICIT_TEXT 56
#define X509_COMMON_KIND_NOTICE_ORG 57
#define X509_COMMON_KIND_NOTICE_NUMBERS 58
#define X509_COMMON_KIND_CPS 59

/* A new policy from entries (X509_COMMON_DATA_S): 54 the policy OID (dotted text, the last one counts, required);
 * 59 a CPS pointer (string type 7); 55 a user notice from children 56 explicit text, 57 organization, 58 notice
 * numbers (comma-separated decimals 0..2147483646, at most 48), each at most once, organization and numbers
 * together. Display texts take string type 3 UTF8, 4 BMP, 5 Visible or 7 IA5 (checked; 1..102400 bytes). Null
 * for any other kind or failure. */
TAMSEC_MOVRA_API X509_POLICY_INFO_S* X509Extn_createPolicyInformation(SEC_List_S* entries);

/* A new list of mappings from two equally long lists of pointers to 32-bit CIDs (both with OIDs); null for two
 * empty lists or on failure. */
TAMSEC_MOVRA_API SEC_List_S* X509Extn_createPolicyMappings(SEC_List_S* issuerCids, SEC_List_S* subjectCids);

/* The CID of the mapping's issuer / subject policy; -1 for null; 0 for an OID outside the table. */
TAMSEC_MOVRA_API int32_t X509Extn_getIssuerDomainPolicy(const X509_POLICY_MAPPING_S* mapping);
/* See X509Extn_getIssuerDomainPolicy. */
TAMSEC_MOVRA_API int32_t X509Extn_getSubjectDomainPolicy(const X509_POLICY_MAPPING_S* mapping);

/* The explicit text / the notice organization (borrowed) and its DisplayText choice in *stringType (may be
 * null); null when absent. */
TAMSEC_MOVRA_API SEC_AsnOcts_S* X509Extn_getExplicitText(const X509_USER_NOTICE_S* userNotice, uint32_t* stringType);
/* See X509Extn_getExplicitText. */
TAMSEC_MOVRA_API SEC_AsnOcts_S* X509Extn_getOrganizationText(const X509_USER_NOTICE_S* userNotice,
                                                             uint32_t* stringType);

/* The notice numbers (a borrowed list of SEC_AsnInt); null when absent. */
TAMSEC_MOVRA_API SEC_List_S* X509Extn_getNoticeNumbers(const X509_USER_NOTICE_S* userNotice);

/* ---- Key identifiers ---------------------------------------------------------------------------------------- */

#define X509_KID_METHOD_SHA1 0
#define X509_KID_METHOD_SHORT 1

/* A new key identifier of length bytes of data (free with tamsec_free), its length in *outLength: method 0 the
 * 20-byte SHA-1 digest, 1 its last 8 bytes with the top four bits 0100; null for another method or failure. */
TAMSEC_MOVRA_API uint8_t* X509Extn_generateKID(const uint8_t* data, uint32_t length, uint32_t method,
                                               uint32_t* outLength);

/* A new subject key identifier of the public key by method: the _ex form hashes the key's whole subjectPublicKey
 * content (as RFC 5280 defines it), the other that content without its first tag and length. Null on failure
 * (0x73010017 reported for an encoding, 0x73010008 for a digest failure). Free with SEC_freeAsnOcts. */
TAMSEC_MOVRA_API SEC_AsnOcts_S* X509Extn_createSKID(const SEC_PKEY_S* publicKey, uint32_t method);
/* See X509Extn_createSKID. */
TAMSEC_MOVRA_API SEC_AsnOcts_S* X509Extn_createSKID_ex(const SEC_PKEY_S* publicKey, uint32_t method);
/* The common builder: fullEncoding 1 as the _ex form, 0 as the other. */
TAMSEC_MOVRA_API SEC_AsnOcts_S* X509Extn_createSKID_int(const SEC_PKEY_S* publicKey, uint32_t method,
                                                        uint32_t fullEncoding);

/* 0 when the combination is accepted (serial and issuer names together or neither, and at least one of them or
 * the key), else -1. */
TAMSEC_MOVRA_API int32_t X509Extn_createAKID_input_validation(const SEC_BIGINT_S* serial, SEC_List_S* issuerNames,
                                                              const SEC_PKEY_S* issuerPublicKey);

/* A new authority key identifier: copies of serial and issuerNames, and the key's identifier by method (hashed as
 * X509Extn_createSKID / _ex). Null when the input is refused or on failure. Free with X509Extn_freeAKID. */
TAMSEC_MOVRA_API X509_AKID_S* X509Extn_createAKID(const SEC_BIGINT_S* serial, SEC_List_S* issuerNames,
                                                  const SEC_PKEY_S* issuerPublicKey, uint32_t method);
/* See X509Extn_createAKID. */
TAMSEC_MOVRA_API X509_AKID_S* X509Extn_createAKID_ex(const SEC_BIGINT_S* serial, SEC_List_S* issuerNames,
                                                     const SEC_PKEY_S* issuerPublicKey, uint32_t method);
/* The common builder: fullEncoding 1 as the _ex form, 0 as the other. */
TAMSEC_MOVRA_API X509_AKID_S* X509Extn_createAKID_int(const SEC_BIGINT_S* serial, SEC_List_S* issuerNames,
                                                      const SEC_PKEY_S* issuerPublicKey, uint32_t method,
                                                      uint32_t fullEncoding);

/* The record itself when it holds a key identifier, else null. */
TAMSEC_MOVRA_API X509_AKID_S* X509Extn_getKIDFromAKID(X509_AKID_S* akid);
/* The issuer names / serial (borrowed); null when absent. */
TAMSEC_MOVRA_API SEC_List_S* X509Extn_getIssuerFromAKID(const X509_AKID_S* akid);
/* See X509Extn_getIssuerFromAKID. */
TAMSEC_MOVRA_API SEC_BIGINT_S* X509Extn_getSNFromAKID(const X509_AKID_S* akid);

/* A new decoded authority key identifier from an extension list; null, reported 0x7301000f, when there is none,
 * or when it does not decode. */
TAMSEC_MOVRA_API X509_AKID_S* X509Extn_extractAKID(SEC_List_S* extensions);

/* The DER of the value (free with tamsec_free); null on failure. */
TAMSEC_MOVRA_API uint8_t* X509_encodeAKID(X509_AKID_S* akid, uint32_t* length);

/* 0 when the DER of both is equal; the byte comparison's result; -1 for null, failure or different lengths. */
TAMSEC_MOVRA_API int32_t X509_compareAkid(X509_AKID_S* a, X509_AKID_S* b);

/* ---- Subject directory attributes --------------------------------------------------------------------------- */

/* A new list of SEC_ATTR_S from entries whose kind is the attribute CID and whose children carry the values:
 * date of birth (GeneralizedTime texts of 14 digits and Z), place of birth (one DirectoryString of the entry's
 * string type), gender (type 1: M, F, m or f), countries of citizenship and residence (type 1: two printable
 * characters). Null for an empty list, another CID or a bad value. */
TAMSEC_MOVRA_API SEC_List_S* X509Extn_createSubjectDirAttr(SEC_List_S* entries);

/* ---- Release and copies ------------------------------------------------------------------------------------- */

/* Each frees the value and everything it holds; null is ignored. */
TAMSEC_MOVRA_API void X509Extn_freeBasicConstraints(X509_BASIC_CONSTRAINT_S* value);
/* See X509Extn_freeBasicConstraints. */
TAMSEC_MOVRA_API void X509Extn_freePrivateKeyUsage(X509_PRIVKEY_VALIDITY_S* value);
/* See X509Extn_freeBasicConstraints. */
TAMSEC_MOVRA_API void X509Extn_freePolicyConstraints(X509_POLICY_CONSTRAINT_S* value);
/* See X509Extn_freeBasicConstraints. */
TAMSEC_MOVRA_API void X509Extn_freePolicyInfo(X509_POLICY_INFO_S* value);
/* A list of policies. */
TAMSEC_MOVRA_API void X509Extn_freeCertPolicies(SEC_List_S* value);
/* See X509Extn_freeBasicConstraints. */
TAMSEC_MOVRA_API void X509Extn_freePolicyQualifierInfo(X509_POLICY_QUAL_INFO_S* value);
/* A list of mappings. */
TAMSEC_MOVRA_API void X509Extn_freePolicyMappings(SEC_List_S* value);
/* One mapping. */
TAMSEC_MOVRA_API void X509Extn_freePolicyMappingsSyntaxSeq(X509_POLICY_MAPPING_S* value);
/* A list of OIDs. */
TAMSEC_MOVRA_API void X509Extn_freeExtendedKeyUsage(SEC_List_S* value);
/* See X509Extn_freeBasicConstraints. */
TAMSEC_MOVRA_API void X509Extn_freeAKID(X509_AKID_S* value);
/* A list of attributes. */
TAMSEC_MOVRA_API void X509Extn_freeSubjectDirAttr(SEC_List_S* value);
/* One attribute. */
TAMSEC_MOVRA_API void X509_freeAttribute(SEC_ATTR_S* value);
/* See X509Extn_freeBasicConstraints. */
TAMSEC_MOVRA_API void x509_freePolicyQualInfo(X509_POLICY_QUAL_INFO_S* value);
/* See X509Extn_freeBasicConstraints. */
TAMSEC_MOVRA_API void x509_freeUserNotice(X509_USER_NOTICE_S* value);
/* One allocated integer (the element free function of notice-number lists). */
TAMSEC_MOVRA_API void FreeInteger(void* value);

/* Deep copies through the items; null on failure. */
TAMSEC_MOVRA_API X509_BASIC_CONSTRAINT_S* SEC_dupBasicConstraintsSyntax(X509_BASIC_CONSTRAINT_S* value);
/* See SEC_dupBasicConstraintsSyntax. */
TAMSEC_MOVRA_API X509_PRIVKEY_VALIDITY_S* SEC_dupPrivateKeyUsagePeriod(X509_PRIVKEY_VALIDITY_S* value);
/* See SEC_dupBasicConstraintsSyntax. */
TAMSEC_MOVRA_API X509_POLICY_CONSTRAINT_S* SEC_dupPolicyConstraintsSyntax(X509_POLICY_CONSTRAINT_S* value);
/* A list of policies. */
TAMSEC_MOVRA_API SEC_List_S* SEC_dupCertificatePoliciesSyntax(SEC_List_S* value);
/* See SEC_dupBasicConstraintsSyntax. */
TAMSEC_MOVRA_API X509_POLICY_INFO_S* SEC_dupPolicyInformation(X509_POLICY_INFO_S* value);
/* A list of policy qualifiers. */
TAMSEC_MOVRA_API SEC_List_S* SEC_dupPolicyInformationSeqOf(SEC_List_S* value);
/* See SEC_dupBasicConstraintsSyntax. */
TAMSEC_MOVRA_API X509_POLICY_QUAL_INFO_S* SEC_dupPolicyQualifierInfo(X509_POLICY_QUAL_INFO_S* value);
/* See SEC_dupBasicConstraintsSyntax. */
TAMSEC_MOVRA_API X509_USER_NOTICE_S* SEC_dupUserNotice(X509_USER_NOTICE_S* value);
/* See SEC_dupBasicConstraintsSyntax. */
TAMSEC_MOVRA_API X509_NOTICE_REFERENCE_S* SEC_dupNoticeReference(X509_NOTICE_REFERENCE_S* value);
/* A list of notice numbers. */
TAMSEC_MOVRA_API SEC_List_S* SEC_dupNoticeReferenceSeqOf(SEC_List_S* value);
/* See SEC_dupBasicConstraintsSyntax. */
TAMSEC_MOVRA_API X509_DISPLAY_TEXT_S* SEC_dupDisplayText(X509_DISPLAY_TEXT_S* value);
/* A list of mappings. */
TAMSEC_MOVRA_API SEC_List_S* SEC_dupPolicyMappingsSyntax(SEC_List_S* value);
/* One mapping. */
TAMSEC_MOVRA_API X509_POLICY_MAPPING_S* SEC_dupPolicyMappingsSyntaxSeq(X509_POLICY_MAPPING_S* value);
/* A list of OIDs. */
TAMSEC_MOVRA_API SEC_List_S* SEC_dupExtKeyUsageExtension(SEC_List_S* value);
/* A list of OIDs. */
TAMSEC_MOVRA_API SEC_List_S* SEC_dupAcceptableResp(SEC_List_S* value);
/* See SEC_dupBasicConstraintsSyntax. */
TAMSEC_MOVRA_API X509_AKID_S* SEC_dupAuthorityKeyIdentifier(X509_AKID_S* value);
/* A list of attributes. */
TAMSEC_MOVRA_API SEC_List_S* SEC_dupAttributesSyntax(SEC_List_S* value);

#ifdef __cplusplus
}
#endif

#endif
