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

#ifdef __cplusplus
}
#endif

#endif
