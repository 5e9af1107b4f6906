// The test-only templates; each record's layout is checked against its template with offsetof.
#include "asn_test_templates.h"

namespace movra_test {

namespace {
const uint8_t kRsaBytes[] = {0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x01, 0x01};
const uint8_t kEcdsaBytes[] = {0x2a, 0x86, 0x48, 0xce, 0x3d, 0x04, 0x03, 0x02};
const uint8_t kIntBytes[] = {0x2a, 0x03, 0x04};

const ASN_TEMPL_S kIntAnyTempl = {&stAsnItemInt, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};
const ASN_TEMPL_S kOctAnyTempl = {&stAsnItemOct, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};
}  // namespace

const SEC_AsnOid_S kOidRsa = {sizeof(kRsaBytes), kRsaBytes};
const SEC_AsnOid_S kOidEcdsaSha256 = {sizeof(kEcdsaBytes), kEcdsaBytes};
const SEC_AsnOid_S kOidIntParameter = {sizeof(kIntBytes), kIntBytes};

namespace {

const ASN_ANY_MAP_S kAlgMap[] = {
    {{&kOidRsa}, &AsnNull_any_templ},
    {{&kOidEcdsaSha256}, &AsnNull_any_templ},
    {{&kOidIntParameter}, &kIntAnyTempl},
    {{&kOidIntParameter}, &kOctAnyTempl},  // never reached: the first equal row wins
};
const ASN_ITEM_S kAlgAnyItem = {kAlgMap, &g_stAsnFuncAsnAny, 0, 0, 0, 4, sizeof(void*)};

const ASN_TEMPL_S kAlgTempl[] = {
    {&stAsnItemOid, 0, ASN_UNTAGGED, 0, offsetof(AlgId, algorithm), 0, nullptr},
    {&kAlgAnyItem, 0, ASN_UNTAGGED, ASN_ANY_BY_OID | ASN_OPTIONAL, offsetof(AlgId, parameters),
     offsetof(AlgId, algorithm), nullptr},
};

const ASN_TEMPL_S kInnerTempl[] = {
    {&stAsnItemInt, 0, ASN_UNTAGGED, 0, offsetof(Inner, number), 0, nullptr},
    {&stAsnItemUTF8Str, 0, ASN_IMPLICIT, ASN_OPTIONAL, offsetof(Inner, text), 0, nullptr},
};

const ASN_TEMPL_S kNameElement = {&stAsnItemPrintable, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};
const ASN_ITEM_S kNamesItem = {&kNameElement, &g_stAsnFuncSetOf, 0, 0x20, 17, 1, sizeof(SEC_List_S)};

const ASN_TEMPL_S kRecordTempl[] = {
    {&stAsnItemInt, 0, ASN_EXPLICIT, ASN_POINTER | ASN_DEFAULT, offsetof(Record, version), 0, &g_iAsnIntDeflt0},
    {&stAsnItemBigInt, 0, ASN_UNTAGGED, 0, offsetof(Record, serial), 0, nullptr},
    {&AlgId_item, 0, ASN_UNTAGGED, 0, offsetof(Record, alg), 0, nullptr},
    {&stAsnItemBits, 1, ASN_IMPLICIT, ASN_OPTIONAL, offsetof(Record, flags), 0, nullptr},
    {&kNamesItem, 0, ASN_UNTAGGED, 0, offsetof(Record, names), 0, nullptr},
    {&Inner_item, 2, ASN_IMPLICIT, ASN_POINTER | ASN_OPTIONAL, offsetof(Record, inner), 0, nullptr},
    {&stAsnItemBool, 0, ASN_UNTAGGED, ASN_POINTER | ASN_DEFAULT, offsetof(Record, critical), 0,
     &g_cAsnBoolDefltFalse},
    {&stAsnItemOct, 3, ASN_EXPLICIT, ASN_OPTIONAL, offsetof(Record, extra), 0, nullptr},
};

const ASN_TEMPL_S kIntElement = {&stAsnItemInt, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};

const ASN_TEMPL_S kPickTempl[] = {
    {&stAsnItemIA5Str, 0, ASN_IMPLICIT, 0, offsetof(Pick, u), 0, nullptr},
    {&Inner_item, 1, ASN_EXPLICIT, ASN_POINTER, offsetof(Pick, u), 0, nullptr},
    {&stAsnItemInt, 0, ASN_UNTAGGED, 0, offsetof(Pick, u), 0, nullptr},
    {&IntSeqOf_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(Pick, u), 0, nullptr},
};

const ASN_TEMPL_S kAppPickTempl[] = {
    {&stAsnItemInt, 0, ASN_UNTAGGED, 0, offsetof(AppPick, u), 0, nullptr},
    {&stAsnItemOct, 0, ASN_UNTAGGED, 0, offsetof(AppPick, u), 0, nullptr},
};
const ASN_ITEM_S kAppPickItem = {kAppPickTempl, &g_stAsnFuncChoice, 0x40, 0x20, 3, 2, sizeof(AppPick)};

const ASN_TEMPL_S kTaggedTempl[] = {
    {&Pick_item, 5, ASN_IMPLICIT, 0, offsetof(Tagged, pick), 0, nullptr},
    {&kAppPickItem, 0, ASN_UNTAGGED, 0, offsetof(Tagged, app), 0, nullptr},
};

const ASN_ANY_MAP_S kByIntMap[] = {
    {{.num = 1}, &kIntAnyTempl},
    {{.num = 2}, &kOctAnyTempl},
};
const ASN_ITEM_S kByIntAnyItem = {kByIntMap, &g_stAsnFuncAsnAny, 0, 0, 0, 2, sizeof(void*)};

const ASN_TEMPL_S kByIntTempl[] = {
    {&stAsnItemInt, 0, ASN_UNTAGGED, 0, offsetof(ByInt, kind), 0, nullptr},
    {&kByIntAnyItem, 0, ASN_EXPLICIT, ASN_ANY_BY_INT, offsetof(ByInt, value), offsetof(ByInt, kind), nullptr},
};

const ASN_TEMPL_S kSetTempl[] = {
    {&stAsnItemInt, 0, ASN_IMPLICIT, 0, offsetof(SetRec, a), 0, nullptr},
    {&stAsnItemOct, 1, ASN_IMPLICIT, ASN_OPTIONAL, offsetof(SetRec, b), 0, nullptr},
};

const ASN_TEMPL_S kNestElement = {&Nest_item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};

}  // namespace

const ASN_ITEM_S AlgId_item = {kAlgTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 2, sizeof(AlgId)};
const ASN_ITEM_S Inner_item = {kInnerTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 2, sizeof(Inner)};
const ASN_ITEM_S Record_item = {kRecordTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 8, sizeof(Record)};
const ASN_ITEM_S Pick_item = {kPickTempl, &g_stAsnFuncChoice, 0, 0x20, 0, 4, sizeof(Pick)};
const ASN_ITEM_S Tagged_item = {kTaggedTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 2, sizeof(Tagged)};
const ASN_ITEM_S ByInt_item = {kByIntTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 2, sizeof(ByInt)};
const ASN_ITEM_S SetRec_item = {kSetTempl, &g_stAsnFuncSet, 0, 0x20, 17, 2, sizeof(SetRec)};
const ASN_ITEM_S IntSetOf_item = {&kIntElement, &g_stAsnFuncSetOf, 0, 0x20, 17, 1, sizeof(SEC_List_S)};
const ASN_ITEM_S IntSeqOf_item = {&kIntElement, &g_stAsnFuncSeqOf, 0, 0x20, 16, 1, sizeof(SEC_List_S)};
const ASN_ITEM_S Nest_item = {&kNestElement, &g_stAsnFuncSeqOf, 0, 0x20, 16, 1, sizeof(SEC_List_S)};

static_assert(offsetof(Record, version) == 0 && sizeof(Record) > offsetof(Record, extra), "Record layout");
static_assert(offsetof(Pick, u) == 8, "a CHOICE's value follows its 32-bit position at pointer alignment");
static_assert(offsetof(AlgId, algorithm) == 0, "the algorithm identifier leads with its OBJECT IDENTIFIER");

}  // namespace movra_test
