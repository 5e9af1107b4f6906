#pragma once
// A small set of test-only records and templates: one of each kind the driver handles.
#include <cstddef>

#include "sec_asn.h"

namespace movra_test {

// AlgorithmIdentifier ::= SEQUENCE { algorithm OBJECT IDENTIFIER, parameters ANY DEFINED BY algorithm OPTIONAL }
struct AlgId {
    SEC_AsnOid_S algorithm;
    void* parameters;
};

// Inner ::= SEQUENCE { number INTEGER, text [0] IMPLICIT UTF8String OPTIONAL }
struct Inner {
    SEC_AsnInt number;
    SEC_AsnOcts_S text;
};

// Record ::= SEQUENCE {
//   version [0] EXPLICIT INTEGER DEFAULT 0, serial INTEGER (big), alg AlgorithmIdentifier,
//   flags [1] IMPLICIT BIT STRING OPTIONAL, names SET OF PrintableString, inner [2] IMPLICIT Inner OPTIONAL,
//   critical BOOLEAN DEFAULT FALSE, extra [3] EXPLICIT OCTET STRING OPTIONAL }
struct Record {
    SEC_AsnInt* version;
    SEC_BIGINT_S serial;
    AlgId alg;
    SEC_AsnBits_S flags;
    SEC_List_S names;
    Inner* inner;
    SEC_AsnBool* critical;
    SEC_AsnOcts_S extra;
};

// Pick ::= CHOICE { text [0] IMPLICIT IA5String, inner [1] EXPLICIT Inner, number INTEGER, list SEQUENCE OF INTEGER }
struct Pick {
    uint32_t choiceId;
    union {
        SEC_AsnOcts_S text;
        Inner* inner;
        SEC_AsnInt number;
        SEC_List_S* list;
    } u;
};

// Tagged ::= SEQUENCE { pick [5] IMPLICIT Pick, app AppPick }  (an IMPLICIT CHOICE, for the copy rule)
// AppPick ::= [APPLICATION 3] CHOICE { a INTEGER, b OCTET STRING }
struct AppPick {
    uint32_t choiceId;
    union {
        SEC_AsnInt a;
        SEC_AsnOcts_S b;
    } u;
};

struct Tagged {
    Pick pick;
    AppPick app;
};

// ByInt ::= SEQUENCE { kind INTEGER, value [0] EXPLICIT ANY DEFINED BY kind }
struct ByInt {
    SEC_AsnInt kind;
    void* value;
};

// SetRec ::= SET { a [0] IMPLICIT INTEGER, b [1] IMPLICIT OCTET STRING OPTIONAL }
struct SetRec {
    SEC_AsnInt a;
    SEC_AsnOcts_S b;
};

extern const ASN_ITEM_S AlgId_item;
extern const ASN_ITEM_S Inner_item;
extern const ASN_ITEM_S Record_item;
extern const ASN_ITEM_S Pick_item;
extern const ASN_ITEM_S Tagged_item;
extern const ASN_ITEM_S ByInt_item;
extern const ASN_ITEM_S SetRec_item;
extern const ASN_ITEM_S IntSetOf_item;
extern const ASN_ITEM_S IntSeqOf_item;
extern const ASN_ITEM_S Nest_item;  // Nest ::= SEQUENCE OF Nest

extern const SEC_AsnOid_S kOidRsa;            // 1.2.840.113549.1.1.1: NULL parameters
extern const SEC_AsnOid_S kOidEcdsaSha256;    // 1.2.840.10045.4.3.2: NULL row, parameters left out
extern const SEC_AsnOid_S kOidIntParameter;   // 1.2.3.4: INTEGER parameters

}  // namespace movra_test
