#ifndef TAMSEC_SEC_GEN_NAME_H
#define TAMSEC_SEC_GEN_NAME_H
/*
 * GeneralName of the PKI library (RFC 5280): the record and its items, the builders from texts and Names, the
 * iPAddress text conversion, the DER codec, comparison, copies and release. What a function hands out is new;
 * the caller frees it with the type's free function.
 */
#include <stdint.h>

#include "sec_asn.h"
#include "sec_name.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The alternatives (choiceId) of a GeneralName and the kinds of X509_createGeneralName_ex. */
#define SEC_GEN_NAME_OTHER 0
#define SEC_GEN_NAME_RFC822 1
#define SEC_GEN_NAME_DNS 2
#define SEC_GEN_NAME_X400 3
#define SEC_GEN_NAME_DIRECTORY 4
#define SEC_GEN_NAME_EDI_PARTY 5
#define SEC_GEN_NAME_URI 6
#define SEC_GEN_NAME_IP 7
#define SEC_GEN_NAME_REGISTERED_ID 8

#define X509_GEN_NAME_KIND_X400 0
#define X509_GEN_NAME_KIND_RFC822 16
#define X509_GEN_NAME_KIND_DNS 17
#define X509_GEN_NAME_KIND_IP 18
#define X509_GEN_NAME_KIND_URI 20

/* GeneralName: the alternative and a pointer to its value (SEC_AsnOcts_S for the texts, the iPAddress octets and
 * the registeredID; SEC_OTHER_NAME_S, SEC_OR_ADDR_S, SEC_NAME_S, X509_EDI_PARTYNAME_S). */
typedef struct {
    uint32_t choiceId;
    void* value;
} SEC_GEN_NAME_S;

/* The permanent identifier other-name: its value (UTF8String) and assigner (OID). */
typedef struct {
    SEC_AsnOcts_S identifierValue;
    SEC_AsnOcts_S assigner;
} X509_PERMANENT_IDENTIFIER_S;

/* otherName: the type and, [0] EXPLICIT, a value of the type its map row gives. */
typedef struct {
    SEC_AsnOcts_S typeId;
    void* value;
} SEC_OTHER_NAME_S;

/* ediPartyName: [0] nameAssigner (optional) and [1] partyName, both DirectoryStrings. */
typedef struct {
    X509_DIRECTORY_STRING_S* nameAssigner;
    X509_DIRECTORY_STRING_S* partyName;
} X509_EDI_PARTYNAME_S;

/* Items. The x400Address alternative holds a SEC_OR_ADDR_S (sec_oraddr.h). The other-name map has its one row,
 * the permanent identifier. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S SEC_GEN_NAME_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S SeqOf_SEC_GEN_NAME_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S SEC_OTHER_NAME_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S X509_PERMANENT_IDENTIFIER_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S X509_EDI_PARTYNAME_S_item;
TAMSEC_MOVRA_API extern ASN_ANY_MAP_S SEC_OTHER_NAME_S_ASNANY_map[];

/* ---- Building ---------------------------------------------------------------------------------------------- */

/* A new GeneralName of kind 16 (rfc822Name), 17 (dNSName) or 20 (URI) holding a copy of length bytes of text,
 * or 18 (iPAddress) from its text (X509_checkAndSetIPAddress); null for another kind, a null text, length 0 or a
 * text that does not convert. */
TAMSEC_MOVRA_API SEC_GEN_NAME_S* X509_createGeneralName_ex(int32_t kind, const char* text, uint32_t length);

/* A new directoryName GeneralName holding a copy of name; null on failure. */
TAMSEC_MOVRA_API SEC_GEN_NAME_S* X509_createGenNameFromName(SEC_NAME_S* name);

/* The same. */
TAMSEC_MOVRA_API SEC_GEN_NAME_S* X509Extn_setNameToGeneralName(SEC_NAME_S* name);

/* Sets generalName to the iPAddress of text (1 to 1024 bytes, NUL-terminated): four dotted decimal bytes (IPv4)
 * or sixteen (IPv6, written as sixteen dotted decimal byte values); the value is the 4 or 16 raw octets in
 * written order. 0, or -1 with generalName unchanged. */
TAMSEC_MOVRA_API int X509_checkAndSetIPAddress(const char* text, SEC_GEN_NAME_S* generalName);

/* Dotted IPv4 text (length bytes, digits and dots, groups of 1 to 3 digits up to 255, at most four) into
 * values[0..3]; 0 or -1. */
TAMSEC_MOVRA_API int X509_parseIp(const char* text, uint32_t length, uint32_t* values);

/* The iPAddress octets of a dotted text of four (isIPv6 0) or sixteen (isIPv6 1) decimal bytes; null on
 * failure. Free with SEC_freeAsnOcts. */
TAMSEC_MOVRA_API SEC_AsnOcts_S* x509_setIPAddress(const char* text, int isIPv6);

/* ---- Codec, comparison, copies, release -------------------------------------------------------------------- */

/* The DER of one GeneralName (free with tamsec_free); null on failure. */
TAMSEC_MOVRA_API uint8_t* X509_encodeGeneralName(SEC_GEN_NAME_S* generalName, uint32_t* length);

/* A new GeneralName from der; *used the bytes read; null on failure. */
TAMSEC_MOVRA_API SEC_GEN_NAME_S* X509_decodeGeneralName(const uint8_t* der, uint32_t length, uint32_t* used);

/* 0 when the DER encodings are equal; the byte comparison's result when they differ; -1 for null, a failed
 * encoding or different lengths. */
TAMSEC_MOVRA_API int X509_compareGeneralName(SEC_GEN_NAME_S* a, SEC_GEN_NAME_S* b);

/* Free one GeneralName / a list of them (the list record too); null is ignored. */
TAMSEC_MOVRA_API void X509_freeGeneralName(SEC_GEN_NAME_S* generalName);
TAMSEC_MOVRA_API void X509_freeGeneralNameList(SEC_List_S* generalNames);

/* Deep copies through the items; null on failure. */
TAMSEC_MOVRA_API SEC_GEN_NAME_S* SEC_dupGeneralName(SEC_GEN_NAME_S* generalName);

/* A list of GeneralNames. */
TAMSEC_MOVRA_API SEC_List_S* SEC_dupGeneralNames(SEC_List_S* generalNames);

/* An other-name. */
TAMSEC_MOVRA_API SEC_OTHER_NAME_S* SEC_dupOther_Name(SEC_OTHER_NAME_S* otherName);

/* An EDI party name. */
TAMSEC_MOVRA_API X509_EDI_PARTYNAME_S* SEC_dupEDIPartyName(X509_EDI_PARTYNAME_S* ediPartyName);

/* A permanent identifier. */
TAMSEC_MOVRA_API X509_PERMANENT_IDENTIFIER_S* SEC_dupPermanentIdentifier(X509_PERMANENT_IDENTIFIER_S* identifier);

/* One RDN (as SEC_dupRelativeDistinguishedName). */
TAMSEC_MOVRA_API SEC_List_S* SEC_dupRelativeDistinguishedNames(SEC_List_S* rdn);

/* ---- Builder input ----------------------------------------------------------------------------------------- */

/* One entry of the builders' input trees: what it stands for (kind), its text or its nested entries (a list of
 * X509_COMMON_DATA_S pointers), and the string-type code of the text (X509_STRING_*). The record owns both. */
typedef struct {
    int32_t kind;
    char* text;
    SEC_List_S* children;
    int32_t stringType;
} X509_COMMON_DATA_S;

/* Entry kinds of the general-name builders. */
#define X509_COMMON_KIND_ORADDRESS 0
#define X509_COMMON_KIND_EDI_PARTY 13
#define X509_COMMON_KIND_EDI_ASSIGNER 14
#define X509_COMMON_KIND_EDI_PARTY_NAME 15
#define X509_COMMON_KIND_REGISTERED_ID 19
#define X509_COMMON_KIND_PERMANENT_ID 21
#define X509_COMMON_KIND_PERMANENT_VALUE 22
#define X509_COMMON_KIND_PERMANENT_ASSIGNER 23

/* A new entry: a copy of text, or (text null) children taken over; null when both are given or on no memory (the
 * children then stay the caller's). Free with X509_freeCommonData. */
TAMSEC_MOVRA_API X509_COMMON_DATA_S* X509_createCommonData(int32_t kind, const char* text, SEC_List_S* children,
                                                           int32_t stringType);

/* Frees the text, every child (recursively), the child list and the record; null is ignored. */
TAMSEC_MOVRA_API void X509_freeCommonData(X509_COMMON_DATA_S* entry);

/* A new GeneralName from the first entry of entries (a list of X509_COMMON_DATA_S) by its kind: 13 ediPartyName
 * from its children, 16/17/20 rfc822Name/dNSName/URI (string type 7), 18 iPAddress, 19 registeredID (dotted OID),
 * 21 permanent-identifier otherName (children 22 value, 23 assigner), 0 x400Address from its components
 * (X509Extn_createORAddress). Any other kind gives null, as does a failed conversion. */
TAMSEC_MOVRA_API SEC_GEN_NAME_S* X509_createGeneralName(SEC_List_S* entries);

/* ---- EDI party names -------------------------------------------------------------------------------------- */

/* A new EDI party name from entries of kind 14 (name assigner) and 15 (party name, required), each at most once,
 * any order; the texts become DirectoryStrings of their string type (0 to 4; PrintableString and UTF8String are
 * checked; 1 to 102400 bytes). Null otherwise. */
TAMSEC_MOVRA_API X509_EDI_PARTYNAME_S* X509Extn_createEDIPartyName(SEC_List_S* entries);

/* The party name's / name assigner's text (borrowed) and its DirectoryString choice in *stringType (may be null);
 * null when absent or for null. */
TAMSEC_MOVRA_API SEC_AsnOcts_S* X509Extn_getPartyName(const X509_EDI_PARTYNAME_S* ediPartyName, uint32_t* stringType);
/* See X509Extn_getPartyName. */
TAMSEC_MOVRA_API SEC_AsnOcts_S* X509Extn_getNameAssigner(const X509_EDI_PARTYNAME_S* ediPartyName,
                                                         uint32_t* stringType);

/* Frees the EDI party name and what it holds; null is ignored. */
TAMSEC_MOVRA_API void X509Extn_freeEDIPartyName(X509_EDI_PARTYNAME_S* ediPartyName);

/* ---- Name constraints ------------------------------------------------------------------------------------- */

/* GeneralSubtree: base, minimum ([0] DEFAULT 0; not written when 0) and maximum ([1], optional). */
typedef struct {
    SEC_GEN_NAME_S* base;
    SEC_AsnInt* minimum;
    SEC_AsnInt* maximum;
} X509_GEN_SUBTREE_S;

/* NameConstraints: [0] permitted and [1] excluded lists of X509_GEN_SUBTREE_S, each optional. */
typedef struct {
    SEC_List_S* permittedSubtrees;
    SEC_List_S* excludedSubtrees;
} X509_NAME_CONSTRAINT_S;

/* Items of the subtree, its list and the name constraints. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S X509_GEN_SUBTREE_S_item;
/* See X509_GEN_SUBTREE_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S SeqOf_X509_GEN_SUBTREE_S_item;
/* See X509_GEN_SUBTREE_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S X509_NAME_CONSTRAINT_S_item;

/* A new value holding copies of the given subtree lists; at least one must be given (null otherwise or on
 * failure). */
TAMSEC_MOVRA_API X509_NAME_CONSTRAINT_S* X509Extn_createNameConstraints(SEC_List_S* permitted, SEC_List_S* excluded);

/* A new subtree with a copy of name and a minimum of 0; minimum must be 0 and maximum negative (absent), else
 * null. */
TAMSEC_MOVRA_API X509_GEN_SUBTREE_S* X509Extn_createGeneralSubTree(SEC_GEN_NAME_S* name, int32_t minimum,
                                                                   int32_t maximum);

/* The permitted / excluded subtree list (borrowed); null when absent or for null. */
TAMSEC_MOVRA_API SEC_List_S* X509Extn_getPermittedSubTree(const X509_NAME_CONSTRAINT_S* constraints);
/* See X509Extn_getPermittedSubTree. */
TAMSEC_MOVRA_API SEC_List_S* X509Extn_getExcludedSubTree(const X509_NAME_CONSTRAINT_S* constraints);

/* Free the value / one subtree; null is ignored. */
TAMSEC_MOVRA_API void X509Extn_freeNameConstraint(X509_NAME_CONSTRAINT_S* constraints);
/* See X509Extn_freeNameConstraint. */
TAMSEC_MOVRA_API void X509Extn_freeGeneralSubTree(X509_GEN_SUBTREE_S* subtree);

/* Deep copies: a subtree, a list of them, name constraints; null on failure. */
TAMSEC_MOVRA_API X509_GEN_SUBTREE_S* SEC_dupGeneralSubtree(X509_GEN_SUBTREE_S* subtree);
/* See SEC_dupGeneralSubtree. */
TAMSEC_MOVRA_API SEC_List_S* SEC_dupGeneralSubtrees(SEC_List_S* subtrees);
/* See SEC_dupGeneralSubtree. */
TAMSEC_MOVRA_API X509_NAME_CONSTRAINT_S* SEC_dupNameConstraintsSyntax(X509_NAME_CONSTRAINT_S* constraints);

/* ---- Distribution points ---------------------------------------------------------------------------------- */

#define X509_DPN_FULL_NAME 0
#define X509_DPN_RELATIVE_NAME 1

/* DistributionPointName: 0 fullName (a GeneralNames list), 1 nameRelativeToCRLIssuer (one RDN: a list of
 * SEC_ATTR_TYPE_AND_VALUE_S). fullIssuerName is not encoded nor copied: the CRL layer may attach the full name
 * it computed; the distribution point's free functions release it. */
typedef struct {
    uint32_t choiceId;
    SEC_List_S* value;
    SEC_NAME_S* fullIssuerName;
} X509_DPN_S;

/* DistributionPoint: [0] name, [1] reasons (ReasonFlags), [2] cRLIssuer, each optional. */
typedef struct {
    X509_DPN_S* distributionPoint;
    SEC_AsnBits_S reasons;
    SEC_List_S* cRLIssuer;
} X509_DP_S;

/* Items of the distribution point name, the point and a list of points (CRLDistributionPoints). */
TAMSEC_MOVRA_API extern const ASN_ITEM_S X509_DPN_S_item;
/* See X509_DPN_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S X509_DP_S_item;
/* See X509_DPN_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S SeqOf_X509_DP_S_item;

/* A new name: kind 0 from a copy of a non-empty GeneralNames list, kind 1 from a copy of an RDN; null for
 * another kind, a null or empty value, or on failure. */
TAMSEC_MOVRA_API X509_DPN_S* X509Extn_createDPN(uint32_t kind, SEC_List_S* value);

/* A new point with copies of the name and the issuer list (at least one given); reasons, unless 0, becomes a
 * 32-bit BIT STRING of its four bytes from the most significant down (0 leaves the reasons absent: all reasons).
 * Null on failure. */
TAMSEC_MOVRA_API X509_DP_S* X509Extn_createDP(X509_DPN_S* name, uint32_t reasons, SEC_List_S* cRLIssuer);

/* Borrowed parts of a point; null when absent. */
TAMSEC_MOVRA_API X509_DPN_S* X509Extn_getDPNFromDistPoint(const X509_DP_S* point);
/* See X509Extn_getDPNFromDistPoint. */
TAMSEC_MOVRA_API SEC_List_S* X509Extn_getCRLIssuerFromDistPoint(const X509_DP_S* point);

/* The reasons by their decoded octet count: -1 for null or no data; 0 octets (a point built here) 0; one octet
 * that octet; more the first octet plus 256 times the second. */
TAMSEC_MOVRA_API int32_t X509Extn_getReasonFromDistPoint(const X509_DP_S* point);

/* Free a point (with an attached full issuer name), a name, a list of points; null is ignored. */
TAMSEC_MOVRA_API void X509Extn_freeDistPoint(X509_DP_S* point);
/* See X509Extn_freeDistPoint. */
TAMSEC_MOVRA_API void X509Extn_freeDistPointName(X509_DPN_S* name);
/* See X509Extn_freeDistPoint. */
TAMSEC_MOVRA_API void X509Extn_freeCRLDistPoint(SEC_List_S* points);

/* Deep copies (an attached full issuer name is not copied); null on failure. */
TAMSEC_MOVRA_API X509_DPN_S* SEC_dupDistributionPointName(X509_DPN_S* name);
/* See SEC_dupDistributionPointName. */
TAMSEC_MOVRA_API X509_DP_S* SEC_dupDistributionPoint(X509_DP_S* point);
/* A list of points. */
TAMSEC_MOVRA_API SEC_List_S* SEC_dupCRLDistPointsSyntax(SEC_List_S* points);
/* A list of points. */
TAMSEC_MOVRA_API SEC_List_S* SEC_dupCRLDistributionPoints(SEC_List_S* points);

/* ---- Information access ----------------------------------------------------------------------------------- */

#define X509_INFO_ACCESS_AUTHORITY 0
#define X509_INFO_ACCESS_SUBJECT 1

/* AccessDescription: the method OID and the location. */
typedef struct {
    SEC_AsnOcts_S accessMethod;
    SEC_GEN_NAME_S* accessLocation;
} X509_ACCESS_DESC_S;

/* Items of the access description and of a list of them (the information-access syntax). */
TAMSEC_MOVRA_API extern const ASN_ITEM_S X509_ACCESS_DESC_S_item;
/* See X509_ACCESS_DESC_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S SeqOf_X509_ACCESS_DESC_S_item;

/* A new list of access descriptions from methods (pointers to 32-bit CIDs) and locations (GeneralNames) of the
 * same length, walked in step; kind 0 (authority: CID_AD_OCSP with a URI, CID_AD_CAISSUERS with an rfc822Name,
 * directoryName or URI) or 1 (subject: CID_AD_TIMESTAMPING with rfc822Name, dNSName, URI or iPAddress,
 * CID_AD_CAREPOSITORY with rfc822Name, directoryName or URI). The locations are copied. Null on the first
 * mismatch or failure. */
TAMSEC_MOVRA_API SEC_List_S* X509Extn_createInfoAccess(int32_t kind, SEC_List_S* methods, SEC_List_S* locations);

/* The same for a CRL's authority information access: only CID_AD_CAISSUERS is accepted. */
TAMSEC_MOVRA_API SEC_List_S* X509CRLExtn_createAuthorityInfoAccess(SEC_List_S* methods, SEC_List_S* locations);

/* Free a list of access descriptions; null is ignored. */
TAMSEC_MOVRA_API void X509Extn_freeAuthorityInfoAccess(SEC_List_S* descriptions);
/* See X509Extn_freeAuthorityInfoAccess. */
TAMSEC_MOVRA_API void X509Extn_freeSubjInfoAccess(SEC_List_S* descriptions);

/* Deep copies: one description, a list; null on failure. */
TAMSEC_MOVRA_API X509_ACCESS_DESC_S* SEC_dupAccessDescription(X509_ACCESS_DESC_S* description);
/* See SEC_dupAccessDescription. */
TAMSEC_MOVRA_API SEC_List_S* SEC_dupAuthorityInfoAccessSyntax(SEC_List_S* descriptions);

#ifdef __cplusplus
}
#endif

#endif
