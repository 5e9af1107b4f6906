// CRMF records: item templates of certificate request messages, their templates, controls' values, publication
// and archive options, encrypted values and the proof-of-possession records.
#include "sec_crmf.h"

namespace {

constexpr uint16_t kOpt = ASN_POINTER | ASN_OPTIONAL;
constexpr uint16_t kInlineOpt = ASN_OPTIONAL | ASN_ZERO_ABSENT;

const ASN_TEMPL_S kCertIdTempl[] = {
    {&SEC_GEN_NAME_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(CRMF_CERT_ID_S, issuer), 0, nullptr},
    {&stAsnItemSignedBigInt, 0, ASN_UNTAGGED, 0, offsetof(CRMF_CERT_ID_S, serialNumber), 0, nullptr},
};
const ASN_TEMPL_S kOptValidityTempl[] = {
    {&SEC_TIME_S_item, 0, ASN_EXPLICIT, kOpt, offsetof(CRMF_OPT_VALIDITY_S, notBefore), 0, nullptr},
    {&SEC_TIME_S_item, 1, ASN_EXPLICIT, kOpt, offsetof(CRMF_OPT_VALIDITY_S, notAfter), 0, nullptr},
};
const ASN_TEMPL_S kTemplateTempl[] = {
    {&stAsnItemInt, 0, ASN_IMPLICIT, kOpt, offsetof(CRMF_CERT_TEMPLATE_S, version), 0, nullptr},
    {&stAsnItemSignedBigInt, 1, ASN_IMPLICIT, kInlineOpt, offsetof(CRMF_CERT_TEMPLATE_S, serialNumber), 0, nullptr},
    {&SEC_ALG_IDENTIFIER_S_item, 2, ASN_IMPLICIT, kOpt, offsetof(CRMF_CERT_TEMPLATE_S, signingAlg), 0, nullptr},
    {&SEC_NAME_S_item, 3, ASN_EXPLICIT, kOpt, offsetof(CRMF_CERT_TEMPLATE_S, issuer), 0, nullptr},
    {&CRMF_OPT_VALIDITY_S_item, 4, ASN_IMPLICIT, kOpt, offsetof(CRMF_CERT_TEMPLATE_S, validity), 0, nullptr},
    {&SEC_NAME_S_item, 5, ASN_EXPLICIT, kOpt, offsetof(CRMF_CERT_TEMPLATE_S, subject), 0, nullptr},
    {&SEC_PUBKEY_INFO_S_item, 6, ASN_IMPLICIT, kOpt, offsetof(CRMF_CERT_TEMPLATE_S, publicKey), 0, nullptr},
    {&stAsnItemBits, 7, ASN_IMPLICIT, kInlineOpt, offsetof(CRMF_CERT_TEMPLATE_S, issuerUID), 0, nullptr},
    {&stAsnItemBits, 8, ASN_IMPLICIT, kInlineOpt, offsetof(CRMF_CERT_TEMPLATE_S, subjectUID), 0, nullptr},
    {&SeqOf_SEC_EXTN_S_item, 9, ASN_IMPLICIT, kOpt, offsetof(CRMF_CERT_TEMPLATE_S, extensions), 0, nullptr},
};
const ASN_TEMPL_S kCertReqTempl[] = {
    {&stAsnItemInt, 0, ASN_UNTAGGED, 0, offsetof(CRMF_CERT_REQ_S, certReqId), 0, nullptr},
    {&CRMF_CERT_TEMPLATE_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(CRMF_CERT_REQ_S, certTemplate), 0, nullptr},
    {&SeqOf_SEC_ATTR_TYPE_AND_VALUE_S_item, 0, ASN_UNTAGGED, kOpt, offsetof(CRMF_CERT_REQ_S, controls), 0, nullptr},
};
const ASN_TEMPL_S kCertReqMsgTempl[] = {
    {&CRMF_CERT_REQ_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(CRMF_CERT_REQ_MSG_S, certReq), 0, nullptr},
    {&CRMF_POP_S_item, 0, ASN_UNTAGGED, kOpt, offsetof(CRMF_CERT_REQ_MSG_S, popo), 0, nullptr},
    {&SeqOf_SEC_ATTR_TYPE_AND_VALUE_S_item, 0, ASN_UNTAGGED, kOpt, offsetof(CRMF_CERT_REQ_MSG_S, regInfo), 0,
     nullptr},
};
const ASN_TEMPL_S kCertReqMsgElement = {&CRMF_CERT_REQ_MSG_S_item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};
const ASN_TEMPL_S kSinglePubTempl[] = {
    {&stAsnItemInt, 0, ASN_UNTAGGED, 0, offsetof(CRMF_SINGLE_PUBINFO_S, pubMethod), 0, nullptr},
    {&SEC_GEN_NAME_S_item, 0, ASN_UNTAGGED, kOpt, offsetof(CRMF_SINGLE_PUBINFO_S, pubLocation), 0, nullptr},
};
const ASN_TEMPL_S kSinglePubElement = {&CRMF_SINGLE_PUBINFO_S_item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};
const ASN_TEMPL_S kPubInfoTempl[] = {
    {&stAsnItemInt, 0, ASN_UNTAGGED, 0, offsetof(CRMF_PUBLICATION_INFO_S, action), 0, nullptr},
    {&SeqOf_CRMF_SINGLE_PUBINFO_S_item, 0, ASN_UNTAGGED, kOpt, offsetof(CRMF_PUBLICATION_INFO_S, pubInfos), 0,
     nullptr},
};
const ASN_TEMPL_S kEncValueTempl[] = {
    {&SEC_ALG_IDENTIFIER_S_item, 0, ASN_IMPLICIT, kOpt, offsetof(CRMF_ENCRYPTED_VALUE_S, intendedAlg), 0, nullptr},
    {&SEC_ALG_IDENTIFIER_S_item, 1, ASN_IMPLICIT, kOpt, offsetof(CRMF_ENCRYPTED_VALUE_S, symmAlg), 0, nullptr},
    {&stAsnItemBits, 2, ASN_IMPLICIT, kInlineOpt, offsetof(CRMF_ENCRYPTED_VALUE_S, encSymmKey), 0, nullptr},
    {&SEC_ALG_IDENTIFIER_S_item, 3, ASN_IMPLICIT, kOpt, offsetof(CRMF_ENCRYPTED_VALUE_S, keyAlg), 0, nullptr},
    {&stAsnItemOct, 4, ASN_IMPLICIT, ASN_OPTIONAL, offsetof(CRMF_ENCRYPTED_VALUE_S, valueHint), 0, nullptr},
    {&stAsnItemBits, 0, ASN_UNTAGGED, 0, offsetof(CRMF_ENCRYPTED_VALUE_S, encValue), 0, nullptr},
};

// The CHOICE records share one layout: the selector, then the value word.
constexpr uint32_t kChoiceValue = offsetof(CRMF_POP_S, value);
const ASN_TEMPL_S kEncKeyTempl[] = {
    {&CRMF_ENCRYPTED_VALUE_S_item, 0, ASN_UNTAGGED, ASN_POINTER, kChoiceValue, 0, nullptr},
    {&PKCS7_ENVELOPED_S_item, 0, ASN_IMPLICIT, ASN_POINTER, kChoiceValue, 0, nullptr},
};
const ASN_TEMPL_S kArchiveTempl[] = {
    {&CRMF_ENCRYPTED_KEY_S_item, 0, ASN_EXPLICIT, ASN_POINTER, kChoiceValue, 0, nullptr},
    {&stAsnItemOct, 1, ASN_IMPLICIT, ASN_POINTER, kChoiceValue, 0, nullptr},
    {&stAsnItemBool, 2, ASN_IMPLICIT, ASN_POINTER, kChoiceValue, 0, nullptr},
};
const ASN_TEMPL_S kPopTempl[] = {
    {&stAsnItemNull, 0, ASN_IMPLICIT, 0, kChoiceValue, 0, nullptr},
    {&CRMF_POPOSIGNING_KEY_S_item, 1, ASN_IMPLICIT, ASN_POINTER, kChoiceValue, 0, nullptr},
    {&CRMF_POPOPRIV_KEY_S_item, 2, ASN_EXPLICIT, ASN_POINTER, kChoiceValue, 0, nullptr},
    {&CRMF_POPOPRIV_KEY_S_item, 3, ASN_EXPLICIT, ASN_POINTER, kChoiceValue, 0, nullptr},
};
const ASN_TEMPL_S kSigningKeyTempl[] = {
    {&CRMF_POPOSIGNING_KEYIN_S_item, 0, ASN_IMPLICIT, kOpt, offsetof(CRMF_POPOSIGNING_KEY_S, poposkInput), 0, nullptr},
    {&SEC_ALG_IDENTIFIER_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(CRMF_POPOSIGNING_KEY_S, algorithmIdentifier),
     0, nullptr},
    {&stAsnItemBits, 0, ASN_UNTAGGED, 0, offsetof(CRMF_POPOSIGNING_KEY_S, signature), 0, nullptr},
};
const ASN_TEMPL_S kSigningKeyInTempl[] = {
    {&CRMF_POPOSIGNING_KEY_TYPE_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(CRMF_POPOSIGNING_KEYIN_S, authInfo), 0,
     nullptr},
    {&SEC_PUBKEY_INFO_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(CRMF_POPOSIGNING_KEYIN_S, publicKey), 0, nullptr},
};
const ASN_TEMPL_S kAuthInfoTempl[] = {
    {&SEC_GEN_NAME_S_item, 0, ASN_EXPLICIT, ASN_POINTER, kChoiceValue, 0, nullptr},
    {&CRMF_PKMAC_S_item, 0, ASN_UNTAGGED, ASN_POINTER, kChoiceValue, 0, nullptr},
};
const ASN_TEMPL_S kPkmacTempl[] = {
    {&SEC_ALG_IDENTIFIER_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(CRMF_PKMAC_S, algId), 0, nullptr},
    {&stAsnItemBits, 0, ASN_UNTAGGED, 0, offsetof(CRMF_PKMAC_S, value), 0, nullptr},
};
const ASN_TEMPL_S kPbmTempl[] = {
    {&stAsnItemOct, 0, ASN_UNTAGGED, 0, offsetof(CRMF_PBM_PARAM_S, salt), 0, nullptr},
    {&SEC_ALG_IDENTIFIER_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(CRMF_PBM_PARAM_S, owf), 0, nullptr},
    {&stAsnItemInt, 0, ASN_UNTAGGED, 0, offsetof(CRMF_PBM_PARAM_S, iterationCount), 0, nullptr},
    {&SEC_ALG_IDENTIFIER_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(CRMF_PBM_PARAM_S, mac), 0, nullptr},
};
// subsequentMessage keeps its integer in the value word itself.
const ASN_TEMPL_S kPrivKeyTempl[] = {
    {&stAsnItemBits, 0, ASN_IMPLICIT, ASN_POINTER, kChoiceValue, 0, nullptr},
    {&stAsnItemInt, 1, ASN_IMPLICIT, 0, kChoiceValue, 0, nullptr},
    {&stAsnItemBits, 2, ASN_IMPLICIT, ASN_POINTER, kChoiceValue, 0, nullptr},
};

}  // namespace

extern "C" {

const ASN_ITEM_S CRMF_CERT_ID_S_item = {kCertIdTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 2, sizeof(CRMF_CERT_ID_S)};
const ASN_ITEM_S CRMF_OPT_VALIDITY_S_item = {kOptValidityTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 2,
                                             sizeof(CRMF_OPT_VALIDITY_S)};
const ASN_ITEM_S CRMF_CERT_TEMPLATE_S_item = {kTemplateTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 10,
                                              sizeof(CRMF_CERT_TEMPLATE_S)};
const ASN_ITEM_S CRMF_CERT_REQ_S_item = {kCertReqTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 3, sizeof(CRMF_CERT_REQ_S)};
const ASN_ITEM_S CRMF_CERT_REQ_MSG_S_item = {kCertReqMsgTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 3,
                                             sizeof(CRMF_CERT_REQ_MSG_S)};
const ASN_ITEM_S SeqOf_CRMF_CERT_REQ_MSG_S_item = {&kCertReqMsgElement, &g_stAsnFuncSeqOf, 0, 0x20, 16, 1,
                                                   sizeof(SEC_List_S)};
const ASN_ITEM_S CRMF_SINGLE_PUBINFO_S_item = {kSinglePubTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 2,
                                               sizeof(CRMF_SINGLE_PUBINFO_S)};
const ASN_ITEM_S SeqOf_CRMF_SINGLE_PUBINFO_S_item = {&kSinglePubElement, &g_stAsnFuncSeqOf, 0, 0x20, 16, 1,
                                                     sizeof(SEC_List_S)};
const ASN_ITEM_S CRMF_PUBLICATION_INFO_S_item = {kPubInfoTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 2,
                                                 sizeof(CRMF_PUBLICATION_INFO_S)};
const ASN_ITEM_S CRMF_ENCRYPTED_VALUE_S_item = {kEncValueTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 6,
                                                sizeof(CRMF_ENCRYPTED_VALUE_S)};
const ASN_ITEM_S CRMF_ENCRYPTED_KEY_S_item = {kEncKeyTempl, &g_stAsnFuncChoice, 0, 0x20, 0, 2,
                                              sizeof(CRMF_ENCRYPTED_KEY_S)};
const ASN_ITEM_S CRMF_ARCHIVE_OPTS_S_item = {kArchiveTempl, &g_stAsnFuncChoice, 0, 0x20, 0, 3,
                                             sizeof(CRMF_ARCHIVE_OPTS_S)};
const ASN_ITEM_S CRMF_POP_S_item = {kPopTempl, &g_stAsnFuncChoice, 0, 0x20, 0, 4, sizeof(CRMF_POP_S)};
const ASN_ITEM_S CRMF_POPOSIGNING_KEY_S_item = {kSigningKeyTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 3,
                                                sizeof(CRMF_POPOSIGNING_KEY_S)};
const ASN_ITEM_S CRMF_POPOSIGNING_KEYIN_S_item = {kSigningKeyInTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 2,
                                                  sizeof(CRMF_POPOSIGNING_KEYIN_S)};
const ASN_ITEM_S CRMF_POPOSIGNING_KEY_TYPE_S_item = {kAuthInfoTempl, &g_stAsnFuncChoice, 0, 0x20, 0, 2,
                                                     sizeof(CRMF_POPOSIGNING_KEY_TYPE_S)};
const ASN_ITEM_S CRMF_PKMAC_S_item = {kPkmacTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 2, sizeof(CRMF_PKMAC_S)};
const ASN_ITEM_S CRMF_PBM_PARAM_S_item = {kPbmTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 4, sizeof(CRMF_PBM_PARAM_S)};
const ASN_ITEM_S CRMF_POPOPRIV_KEY_S_item = {kPrivKeyTempl, &g_stAsnFuncChoice, 0, 0x20, 0, 3,
                                             sizeof(CRMF_POPOPRIV_KEY_S)};

}  // extern "C"

static_assert(offsetof(CRMF_POP_S, value) == offsetof(CRMF_ENCRYPTED_KEY_S, value) &&
                  offsetof(CRMF_POP_S, value) == offsetof(CRMF_ARCHIVE_OPTS_S, value) &&
                  offsetof(CRMF_POP_S, value) == offsetof(CRMF_POPOSIGNING_KEY_TYPE_S, value) &&
                  offsetof(CRMF_POP_S, value) == offsetof(CRMF_POPOPRIV_KEY_S, value),
              "CHOICE layout");
