#ifndef TAMSEC_SEC_EXTN_H
#define TAMSEC_SEC_EXTN_H
/*
 * The X.509 extension record of the PKI library (RFC 5280 Extension) and extension lists, as certificates,
 * CRLs and requests hold them: the identifier, the criticality flag and the DER of the value.
 */
#include <stdint.h>

#include "sec_asn.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Extension: the OID content octets, the criticality flag (DEFAULT FALSE; always set after decoding) and the DER
 * of the value in an OCTET STRING. */
typedef struct {
    SEC_AsnOcts_S extnID;
    SEC_AsnBool* critical;
    SEC_AsnOcts_S extnValue;
} SEC_EXTN_S;

/* Item of SEC_EXTN_S (SEQUENCE). */
TAMSEC_MOVRA_API extern const ASN_ITEM_S SEC_EXTN_S_item;
/* Item of an extension list: a SEC_List_S of SEC_EXTN_S pointers (SEQUENCE OF Extension). */
TAMSEC_MOVRA_API extern const ASN_ITEM_S SeqOf_SEC_EXTN_S_item;

/* A deep copy of an extension (free with AllFree and tamsec_free); null for null or on failure. */
TAMSEC_MOVRA_API SEC_EXTN_S* SEC_dupExtension(SEC_EXTN_S* extension);
/* A deep copy of a whole extension list (free with AllFree(list, &SeqOf_SEC_EXTN_S_item, 0) and tamsec_free);
 * null for null or on failure. */
TAMSEC_MOVRA_API SEC_List_S* SEC_dupExtensions(SEC_List_S* extensions);

#ifdef __cplusplus
}
#endif

#endif
