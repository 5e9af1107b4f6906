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

#define X509_GEN_NAME_KIND_RFC822 16
#define X509_GEN_NAME_KIND_DNS 17
#define X509_GEN_NAME_KIND_IP 18
#define X509_GEN_NAME_KIND_URI 20

/* GeneralName: the alternative and a pointer to its value (SEC_AsnOcts_S for the texts, the iPAddress octets and
 * the registeredID; SEC_OTHER_NAME_S, SEC_NAME_S, X509_EDI_PARTYNAME_S). */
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

/* Items. The x400Address alternative is not decoded yet: a GeneralName holding one fails to decode and to
 * encode. The other-name map has its one row, the permanent identifier. */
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

#ifdef __cplusplus
}
#endif

#endif
