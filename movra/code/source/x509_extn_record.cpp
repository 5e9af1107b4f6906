// The extension record and extension lists: the generic envelope every extension kind travels in.
#include <cstddef>

#include "sec_extn.h"

namespace {

const ASN_TEMPL_S kExtnTempl[] = {
    {&stAsnItemOid, 0, ASN_UNTAGGED, 0, offsetof(SEC_EXTN_S, extnID), 0, nullptr},
    {&stAsnItemBool, 0, ASN_UNTAGGED, ASN_POINTER | ASN_DEFAULT, offsetof(SEC_EXTN_S, critical), 0,
     &g_cAsnBoolDefltFalse},
    {&stAsnItemOct, 0, ASN_UNTAGGED, 0, offsetof(SEC_EXTN_S, extnValue), 0, nullptr},
};
const ASN_TEMPL_S kExtnElement = {&SEC_EXTN_S_item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};

}  // namespace

extern "C" {

const ASN_ITEM_S SEC_EXTN_S_item = {kExtnTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 3, sizeof(SEC_EXTN_S)};
const ASN_ITEM_S SeqOf_SEC_EXTN_S_item = {&kExtnElement, &g_stAsnFuncSeqOf, 0, 0x20, 16, 1, sizeof(SEC_List_S)};

}  // extern "C"
