#ifndef TAMSEC_SEC_ORADDR_H
#define TAMSEC_SEC_ORADDR_H
/*
 * ORAddress values of the PKI library (X.400 O/R addresses as RFC 5280 Appendix A.1 defines them): the value of
 * a GeneralName's x400Address, its records and items, a builder from the general-name builder's input tree that
 * checks every component against the standard's size bounds, and deep copies of each part.
 *
 * Inline strings are absent when their data pointer is null. Builders return a complete value or null (the code
 * reported with SEC_reportError); values are used by one thread at a time.
 */
#include <stdint.h>

#include "sec_asn.h"
#include "sec_gen_name.h"
#include "sec_list.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Records ---------------------------------------------------------------------------------------------- */

/* A CHOICE of a NumericString (choiceId 0) and a PrintableString (1). CountryName and AdministrationDomainName
 * carry [APPLICATION 1] / [APPLICATION 2]; PrivateDomainName is tagged [2] where it is used; the
 * physical-delivery country name and the postal code are untagged. */
typedef struct {
    uint32_t choiceId;
    SEC_AsnOcts_S* value;
} X509_CountryName_S;
typedef X509_CountryName_S X509_AdministrationDomainName_S;
typedef X509_CountryName_S X509_PrivateDomainName_S;
typedef X509_CountryName_S X509_PHY_DELIVERY_COUNTRY_NAME_S;
typedef X509_CountryName_S X509_POSTAL_CODE_S;

/* PersonalName (SET of [0] to [3] IMPLICIT PrintableString; surname required) and TeletexPersonalName (the same
 * of TeletexString). */
typedef struct {
    SEC_AsnOcts_S surname;
    SEC_AsnOcts_S givenName;
    SEC_AsnOcts_S initials;
    SEC_AsnOcts_S generationQualifier;
} X509_PERSONAL_NAME_S;
typedef X509_PERSONAL_NAME_S X509_TEL_PERSONAL_NAME_S;

/* BuiltInStandardAttributes; organizationalUnitNames a list of PrintableString values (SEC_AsnOcts_S). */
typedef struct {
    X509_CountryName_S* countryName;
    X509_AdministrationDomainName_S* administrationDomainName;
    SEC_AsnOcts_S networkAddress;
    SEC_AsnOcts_S terminalIdentifier;
    X509_PrivateDomainName_S* privateDomainName;
    SEC_AsnOcts_S organizationName;
    SEC_AsnOcts_S numericUserIdentifier;
    X509_PERSONAL_NAME_S* personalName;
    SEC_List_S* organizationalUnitNames;
} StandardAttributes;

/* BuiltInDomainDefinedAttribute (PrintableStrings) and TeletexDomainDefinedAttribute (TeletexStrings). */
typedef struct {
    SEC_AsnOcts_S type;
    SEC_AsnOcts_S value;
} X509_DomainDefinedAttribute_S;
typedef X509_DomainDefinedAttribute_S TeletexDomainDefinedAttribute;

/* ExtensionAttribute: [0] the type (1 to 23 but 6) and [1] EXPLICIT its value, whose record the type selects
 * through X509_ExtensionAttribute_S_ASNANY_map: SEC_AsnOcts_S (1, 2, 3, 7), X509_TEL_PERSONAL_NAME_S (4), a list
 * of TeletexString values (5), X509_PHY_DELIVERY_COUNTRY_NAME_S (8), X509_POSTAL_CODE_S (9),
 * X509_PDS_PARAMETER_S (10 to 15, 17 to 21), X509_UNFRMAT_POSTAL_ADDR_S (16), X509_EXTND_NW_ADDR_S (22),
 * SEC_AsnInt (23). */
typedef struct {
    SEC_AsnInt extensionAttributeType;
    void* extensionAttributeValue;
} X509_ExtensionAttribute_S;

/* PDSParameter: a PrintableString and a TeletexString, each optional. */
typedef struct {
    SEC_AsnOcts_S printableString;
    SEC_AsnOcts_S teletexString;
} X509_PDS_PARAMETER_S;

/* UnformattedPostalAddress: the printable lines (a list of PrintableString values, optional) and a
 * TeletexString (optional). */
typedef struct {
    SEC_List_S* printableAddress;
    SEC_AsnOcts_S teletexString;
} X509_UNFRMAT_POSTAL_ADDR_S;

/* The e163-4-address: [0] number and [1] optional sub-address, NumericStrings. */
typedef struct {
    SEC_AsnOcts_S number;
    SEC_AsnOcts_S subAddress;
} X509_ExtendedNetworkAddressSeq_S;

/* PresentationAddress: [0] to [2] EXPLICIT optional selectors and [3] EXPLICIT the SET OF network addresses (a
 * list of SEC_AsnOcts_S). */
typedef struct {
    SEC_AsnOcts_S* pSelector;
    SEC_AsnOcts_S* sSelector;
    SEC_AsnOcts_S* tSelector;
    SEC_List_S* nAddresses;
} SEC_PRESENTATION_ADDRESS_S;

/* ExtendedNetworkAddress: choiceId 0 an X509_ExtendedNetworkAddressSeq_S, 1 a [0] IMPLICIT
 * SEC_PRESENTATION_ADDRESS_S. */
typedef struct {
    uint32_t choiceId;
    void* value;
} X509_EXTND_NW_ADDR_S;

/* ORAddress: standard attributes (required), domain-defined attributes (1 to 4, optional) and extension
 * attributes (1 to 256, optional), lists of X509_DomainDefinedAttribute_S and X509_ExtensionAttribute_S. */
typedef struct {
    StandardAttributes* builtInStandardAttributes;
    SEC_List_S* builtInDomainDefinedAttributes;
    SEC_List_S* extensionAttributes;
} SEC_OR_ADDR_S;

/* ---- Items ------------------------------------------------------------------------------------------------ */

/* Items of the records and lists above. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S SEC_OR_ADDR_S_item;
/* See SEC_OR_ADDR_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S StandardAttributes_item;
/* See SEC_OR_ADDR_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S X509_CountryName_S_item;
/* See SEC_OR_ADDR_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S X509_AdministrationDomainName_S_item;
/* See SEC_OR_ADDR_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S X509_PrivateDomainName_S_item;
/* See SEC_OR_ADDR_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S X509_PERSONAL_NAME_S_item;
/* See SEC_OR_ADDR_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S SeqOf_OrganizationalUnitName_item;
/* See SEC_OR_ADDR_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S X509_DomainDefinedAttribute_S_item;
/* See SEC_OR_ADDR_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S SeqOf_X509_DomainDefinedAttribute_S_item;
/* See SEC_OR_ADDR_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S X509_ExtensionAttribute_S_item;
/* See SEC_OR_ADDR_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S SetOf_X509_ExtensionAttribute_S_item;
/* See SEC_OR_ADDR_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S X509_TEL_PERSONAL_NAME_S_item;
/* See SEC_OR_ADDR_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S SeqOf_TeletexOrganizationalUnitName_item;
/* See SEC_OR_ADDR_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S TeletexDomainDefinedAttribute_item;
/* See SEC_OR_ADDR_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S X509_PHY_DELIVERY_COUNTRY_NAME_S_item;
/* See SEC_OR_ADDR_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S X509_POSTAL_CODE_S_item;
/* See SEC_OR_ADDR_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S X509_PDS_PARAMETER_S_item;
/* See SEC_OR_ADDR_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S X509_UNFRMAT_POSTAL_ADDR_S_item;
/* See SEC_OR_ADDR_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S SeqOf_SEC_PrintableString_S_item;
/* See SEC_OR_ADDR_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S X509_EXTND_NW_ADDR_S_item;
/* See SEC_OR_ADDR_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S X509_ExtendedNetworkAddressSeq_S_item;
/* See SEC_OR_ADDR_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S SEC_PRESENTATION_ADDRESS_S_item;
/* The extension attribute value map (22 rows, keyed by the type number; type 6 has none). */
TAMSEC_MOVRA_API extern const ASN_ANY_MAP_S X509_ExtensionAttribute_S_ASNANY_map[];
/* The map row of the common-name attribute (type 1, a PrintableString). */
TAMSEC_MOVRA_API extern const ASN_TEMPL_S CommonName_any_templ;

/* ---- Builder ---------------------------------------------------------------------------------------------- */

/* Entry kinds of the builder input (X509_COMMON_DATA_S; string types 0 Teletex, 1 Printable, 6 Numeric). */
#define X509_ORADDR_KIND_STANDARD 1
#define X509_ORADDR_KIND_COUNTRY 2
#define X509_ORADDR_KIND_ADMIN_DOMAIN 3
#define X509_ORADDR_KIND_NETWORK_ADDRESS 4
#define X509_ORADDR_KIND_TERMINAL_ID 5
#define X509_ORADDR_KIND_PRIVATE_DOMAIN 6
#define X509_ORADDR_KIND_ORGANIZATION 7
#define X509_ORADDR_KIND_NUMERIC_USER_ID 8
#define X509_ORADDR_KIND_PERSONAL_NAME 9
#define X509_ORADDR_KIND_DOMAIN_DEFINED 11
#define X509_ORADDR_KIND_EXTENSIONS 12
#define X509_ORADDR_KIND_SURNAME 25
#define X509_ORADDR_KIND_GENERATION 26
#define X509_ORADDR_KIND_INITIALS 27
#define X509_ORADDR_KIND_GIVEN_NAME 28
#define X509_ORADDR_KIND_FIRST_EXTENSION 29 /* kinds 29 to 50 build extension attribute types 1 to 23 (no 6) */
#define X509_ORADDR_KIND_LAST_EXTENSION 50
#define X509_ORADDR_KIND_E163_ADDRESS 51
#define X509_ORADDR_KIND_PRESENTATION_ADDRESS 52
#define X509_ORADDR_KIND_OU_NAMES 53
#define X509_ORADDR_STRING_NUMERIC 6

/* A new ORAddress from the first entry of entries (the x400Address entry), whose children are the components:
 * kind 1 the standard attributes (required), 11 domain-defined attributes (each entry's text the type, its first
 * child's text the value), 12 extension attributes (one kind-12 child whose children are the attributes). Every
 * text is checked against its character set and size bounds. Null (reported 0x73010049, 0x73010021,
 * 0x7301000f, 0x73010019 or 0x7301003d) on any failure. Free with AllFree(value, &SEC_OR_ADDR_S_item, 0) and
 * tamsec_free. An extended network address (kind 49) has one child: kind 51 with the E.163/E.164 number (1 to 15
 * digits) and an optional first child holding the sub-address (1 to 40 digits), or kind 52 with 1 to 4 children
 * of kind 52 whose texts give, in order, the p-, s- and t-selectors (a child without text leaves one out) and, as
 * the last child, the network address. Entries that carry both a text and children (domain-defined attributes,
 * an E.163 number with a sub-address) have their children set on the record, as X509_createCommonData takes
 * only one of the two. */
TAMSEC_MOVRA_API SEC_OR_ADDR_S* X509Extn_createORAddress(SEC_List_S* entries);
/* New standard attributes from their entries (kinds 2 to 9 and 53), or null. */
TAMSEC_MOVRA_API StandardAttributes* x509CRLExtn_createBuiltInSAttr(SEC_List_S* entries);
/* A new list of extension attributes from a list whose first entry is of kind 12 (its children the attributes),
 * or null. Free with AllFree(list, &SetOf_X509_ExtensionAttribute_S_item, 0) and tamsec_free. */
TAMSEC_MOVRA_API SEC_List_S* x509CRLExtn_createExtAttr(SEC_List_S* entries);
/* A new PDS parameter from 1 or 2 entries (string type 1 the PrintableString, 0 the TeletexString, 1 to 16
 * characters; a later one of a type replaces the earlier), or null. */
TAMSEC_MOVRA_API X509_PDS_PARAMETER_S* x509CRLExtn_createPDSParameter(SEC_List_S* entries);
/* Free what the attribute holds and the record; null is ignored. */
TAMSEC_MOVRA_API void x509_FreeExtensionAttribute(X509_ExtensionAttribute_S* attribute);
/* See x509_FreeExtensionAttribute. */
TAMSEC_MOVRA_API void x509_FreeDomainDefinedAttribute(X509_DomainDefinedAttribute_S* attribute);

/* ---- Copies (AllDup through each type's item; null for null or on failure) -------------------------------- */

/* An ORAddress. */
TAMSEC_MOVRA_API SEC_OR_ADDR_S* SEC_dupORAddress1(SEC_OR_ADDR_S* value);
/* Standard attributes. */
TAMSEC_MOVRA_API StandardAttributes* SEC_dupStandardAttributes(StandardAttributes* value);
/* A country name. */
TAMSEC_MOVRA_API X509_CountryName_S* SEC_dupCountryName1(X509_CountryName_S* value);
/* An administration domain name. */
TAMSEC_MOVRA_API X509_AdministrationDomainName_S* SEC_dupAdministrationDomainName1(
    X509_AdministrationDomainName_S* value);
/* A private domain name. */
TAMSEC_MOVRA_API X509_PrivateDomainName_S* SEC_dupPrivateDomainName1(X509_PrivateDomainName_S* value);
/* A personal name. */
TAMSEC_MOVRA_API X509_PERSONAL_NAME_S* SEC_dupPersonalName1(X509_PERSONAL_NAME_S* value);
/* A list of organizational unit names. */
TAMSEC_MOVRA_API SEC_List_S* SEC_dupOrganizationalUnitNames1(SEC_List_S* value);
/* A domain-defined attribute. */
TAMSEC_MOVRA_API X509_DomainDefinedAttribute_S* SEC_dupDomainDefinedAttribute(X509_DomainDefinedAttribute_S* value);
/* A list of domain-defined attributes. */
TAMSEC_MOVRA_API SEC_List_S* SEC_dupDomainDefinedAttributes(SEC_List_S* value);
/* An extension attribute. */
TAMSEC_MOVRA_API X509_ExtensionAttribute_S* SEC_dupExtensionAttribute1(X509_ExtensionAttribute_S* value);
/* A list of extension attributes. */
TAMSEC_MOVRA_API SEC_List_S* SEC_dupExtensionAttributes1(SEC_List_S* value);
/* A teletex personal name. */
TAMSEC_MOVRA_API X509_TEL_PERSONAL_NAME_S* SEC_dupTeletexPersonalName1(X509_TEL_PERSONAL_NAME_S* value);
/* A list of teletex organizational unit names. */
TAMSEC_MOVRA_API SEC_List_S* SEC_dupTeletexOrganizationUnitNames(SEC_List_S* value);
/* A teletex domain-defined attribute. */
TAMSEC_MOVRA_API TeletexDomainDefinedAttribute* SEC_dupTeletexDomainDefinedAttribute1(
    TeletexDomainDefinedAttribute* value);
/* A list of teletex domain-defined attributes (a SEQUENCE OF TeletexDomainDefinedAttribute). */
TAMSEC_MOVRA_API SEC_List_S* SEC_dupTeletexDomainDefinedAttributes1(SEC_List_S* value);
/* A physical-delivery country name. */
TAMSEC_MOVRA_API X509_PHY_DELIVERY_COUNTRY_NAME_S* SEC_dupPhysicalDeliveryCountryName1(
    X509_PHY_DELIVERY_COUNTRY_NAME_S* value);
/* A postal code. */
TAMSEC_MOVRA_API X509_POSTAL_CODE_S* SEC_dupPostalCode1(X509_POSTAL_CODE_S* value);
/* A PDS parameter. */
TAMSEC_MOVRA_API X509_PDS_PARAMETER_S* SEC_dupPDSParameter1(X509_PDS_PARAMETER_S* value);
/* An unformatted postal address. */
TAMSEC_MOVRA_API X509_UNFRMAT_POSTAL_ADDR_S* SEC_dupUnformattedPostalAddress1(X509_UNFRMAT_POSTAL_ADDR_S* value);
/* A list of printable address lines. */
TAMSEC_MOVRA_API SEC_List_S* SEC_dupUnformattedPostalAddressSeqOf1(SEC_List_S* value);
/* An extended network address. */
TAMSEC_MOVRA_API X509_EXTND_NW_ADDR_S* SEC_dupExtendedNetworkAddress1(X509_EXTND_NW_ADDR_S* value);
/* An e163-4-address. */
TAMSEC_MOVRA_API X509_ExtendedNetworkAddressSeq_S* SEC_dupExtendedNetworkAddressSeq1(
    X509_ExtendedNetworkAddressSeq_S* value);

#ifdef __cplusplus
}
#endif

#endif
