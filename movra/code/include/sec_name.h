#ifndef TAMSEC_SEC_NAME_H
#define TAMSEC_SEC_NAME_H
/*
 * X.509 names and attributes of the PKI library: the records and their item templates, building a Name from
 * text attributes, reading attributes back by CID, and the name comparisons that issuer and subject matching rest
 * on. Getters return borrowed pointers into their Name or attribute; what a function hands out is new and the
 * caller frees it with the type's free function.
 */
#include <stdint.h>

#include "sec_asn.h"

#ifdef __cplusplus
extern "C" {
#endif

/* String-type codes: the DirectoryString choice numbers, and 7 for IA5String. */
#define X509_STRING_TELETEX 0
#define X509_STRING_PRINTABLE 1
#define X509_STRING_UNIVERSAL 2
#define X509_STRING_UTF8 3
#define X509_STRING_BMP 4
#define X509_STRING_IA5 7

/* DirectoryString: the alternative (0 to 4) and its text. X520_NAME_S shares the layout and field table. */
typedef struct {
    uint32_t choiceId;
    SEC_AsnOcts_S* text;
} X509_DIRECTORY_STRING_S;
typedef X509_DIRECTORY_STRING_S X520_NAME_S;

/* The PKCS#9 string: 0 an IA5String, 1 a DirectoryString. */
typedef struct {
    uint32_t choiceId;
    union {
        SEC_AsnOcts_S* ia5String;
        X509_DIRECTORY_STRING_S* directoryString;
    } u;
} PKCS9_STRING_S;

/* AttributeTypeAndValue: the type OID and a value of the type its map row gives. */
typedef struct {
    SEC_AsnOcts_S type;
    void* value;
} SEC_ATTR_TYPE_AND_VALUE_S;

/* Name: always the rdnSequence alternative (choiceId 0), a list of RDNs, each a list of attribute pointers. */
typedef struct {
    uint32_t choiceId;
    SEC_List_S* rdnSequence;
} SEC_NAME_S;

/* Attribute: the type OID and the set of its values. */
typedef struct {
    SEC_AsnOcts_S type;
    SEC_List_S* values;
} SEC_ATTR_S;

/* One attribute given to X509_createDN: its CID, NUL-terminated text and string-type code. */
typedef struct {
    uint32_t cid;
    const char* value;
    uint32_t stringType;
} X509_DN_ENTRY_S;

/* Items of the records above; the maps are filled when the library loads (their keys are rows of the crypto
 * library's OID table). Rows whose value types come with later object layers are not in them yet: those
 * attribute types fail to decode like any unknown one. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S X509_DIRECTORY_STRING_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S X520_NAME_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S PKCS9_STRING_S_Item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S SEC_ATTR_TYPE_AND_VALUE_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S SetOf_SEC_ATTR_TYPE_AND_VALUE_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S SeqOf_SetOf_SEC_ATTR_TYPE_AND_VALUE_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S SeqOf_SEC_ATTR_TYPE_AND_VALUE_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S SEC_NAME_S_item;
TAMSEC_MOVRA_API extern const ASN_ITEM_S SEC_ATTR_S_item;
TAMSEC_MOVRA_API extern ASN_ANY_MAP_S SEC_ATTR_TYPE_AND_VALUE_S_ASNANY_map[];
TAMSEC_MOVRA_API extern ASN_ANY_MAP_S SEC_ATTR_S_ASNANY_map[];

/* ---- Building ---------------------------------------------------------------------------------------------- */

/* A new Name with one single-valued RDN per entry, in order (count at most 65535; entries may be null only for
 * count 0, an empty Name). Null when a string type is above 7, 5 or 6 (before anything is built), a text is
 * null, empty or longer than its attribute allows, or an attribute does not build. Free with X509_freeName. */
TAMSEC_MOVRA_API SEC_NAME_S* X509_createDN(uint32_t count, const X509_DN_ENTRY_S* entries);

/* A new attribute of a name type (CIDs 156 to 172, 305, 306) holding a copy of length bytes of text; the
 * string type must suit the type (PrintableString and UTF8String texts are checked). Null on failure. */
TAMSEC_MOVRA_API SEC_ATTR_TYPE_AND_VALUE_S* X509_createAttrTypeAndValue(uint32_t cid, uint32_t stringType,
                                                                        uint32_t length, const char* text);

/* A new PKCS#9 string: types 0 to 4 a DirectoryString, 7 an IA5String; null otherwise or on failure. */
TAMSEC_MOVRA_API PKCS9_STRING_S* X509_createPKCS9StrAttrTypeAndValue(uint32_t stringType, uint32_t length,
                                                                      const char* text);

/* A new value holding a copy of length (1 to 102400) bytes and a NUL; null otherwise. */
TAMSEC_MOVRA_API SEC_AsnOcts_S* x509_setStringToAsnOcts(uint32_t length, const char* text);

/* Frees what a PKCS#9 string holds, not the record. */
TAMSEC_MOVRA_API void x509_freePKCS9Str(PKCS9_STRING_S* value);

/* Free the record and everything below it; null is ignored. */
TAMSEC_MOVRA_API void X509_freeAttrTypeAndValue(SEC_ATTR_TYPE_AND_VALUE_S* attribute);
TAMSEC_MOVRA_API void X509_freeName(SEC_NAME_S* name);

/* ---- Reading (borrowed texts; the string type through the last argument) ------------------------------------ */

/* The text of the first RDN whose first attribute has type cid; null when none, for null arguments, an unknown
 * CID, an empty Name or a type outside the readable set. */
TAMSEC_MOVRA_API SEC_AsnOcts_S* X509_getAttrFromName(uint32_t cid, const SEC_NAME_S* name, uint32_t* stringType);

/* The text of a DirectoryString-valued attribute; null for a choice above 4. */
TAMSEC_MOVRA_API SEC_AsnOcts_S* X520_getAttrFromName(const SEC_ATTR_TYPE_AND_VALUE_S* attribute,
                                                     uint32_t* stringType);

/* The first attribute of the RDN at index (from 0); null beyond the RDNs. */
TAMSEC_MOVRA_API SEC_ATTR_TYPE_AND_VALUE_S* X509_getAttrFromNameByIndex(const SEC_NAME_S* name, uint32_t index);

/* The text of an attribute by the rules of X509_getAttrFromName. */
TAMSEC_MOVRA_API SEC_AsnOcts_S* X509_getDataFromAttr(const SEC_ATTR_TYPE_AND_VALUE_S* attribute,
                                                     uint32_t* stringType);

/* ---- Codec and copies -------------------------------------------------------------------------------------- */

/* The DER of name (free with tamsec_free) and its length; null on failure. */
TAMSEC_MOVRA_API uint8_t* X509_encodeName(SEC_NAME_S* name, uint32_t* length);

/* A new Name from der; *used the bytes read. Null on failure. */
TAMSEC_MOVRA_API SEC_NAME_S* X509_decodeName(const uint8_t* der, uint32_t length, uint32_t* used);

/* Deep copies (null on failure): a Name, one RDN (a list of attributes), the RDN list of a Name, an attribute
 * type and value, an Attribute. Free lists with AllFree and tamsec_free. */
TAMSEC_MOVRA_API SEC_NAME_S* SEC_dupName(SEC_NAME_S* name);
TAMSEC_MOVRA_API SEC_List_S* SEC_dupRelativeDistinguishedName(SEC_List_S* rdn);
/* The RDN list of a Name. */
TAMSEC_MOVRA_API SEC_List_S* SEC_dupRDNSequence(SEC_NAME_S* name);
/* An attribute type and value; an Attribute. */
TAMSEC_MOVRA_API SEC_ATTR_TYPE_AND_VALUE_S* SEC_dupAttributeTypeAndValue(SEC_ATTR_TYPE_AND_VALUE_S* attribute);
/* An Attribute with its value set. */
TAMSEC_MOVRA_API SEC_ATTR_S* SEC_dupAttribute(SEC_ATTR_S* attribute);

/* ---- Comparison -------------------------------------------------------------------------------------------- */

/* 0 when equal RDN by RDN in order; 0x7301003E when not; 0x73010021 for a null argument or different RDN
 * counts. */
TAMSEC_MOVRA_API uint32_t X509_compareName(const SEC_NAME_S* a, const SEC_NAME_S* b);

/* 0 when every RDN of a equals some RDN of b, in any order; otherwise as X509_compareName. */
TAMSEC_MOVRA_API uint32_t X509_compareName_ex(const SEC_NAME_S* a, const SEC_NAME_S* b);

#ifdef __cplusplus
}
#endif

#endif
