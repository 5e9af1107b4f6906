// CRMF certificate request messages: building messages and their CertReqMessages list, controls and registration
// information, getters, the codec, copies and frees. Lists handed in by the caller stay as they were when an
// append fails.
#include <cstring>

#include "sec_crmf.h"
#include "sec_error.h"
#include "sec_pki_error.h"
#include "tamsec_osal.h"
#include "crmf_internal.h"
#include "x509_extn_internal.h"

namespace movra_crmf {

void* dupWith(const void* value, const ASN_ITEM_S* item) {
    return value == nullptr ? nullptr : AllDup(const_cast<void*>(value), item, 0);
}

uint32_t appendCopy(SEC_List_S** list, const void* value, const ASN_ITEM_S* item, uint32_t noList) {
    const bool created = *list == nullptr;
    if (created) {
        *list = SEC_LIST_new(sizeof(void*));
        if (*list == nullptr) {
            sec_pki_movra_error_push();
            return noList;
        }
    }
    void* copy = dupWith(value, item);
    uint32_t code = copy == nullptr ? SEC_ERR_DATA_COPY_FAILED
                                    : (SEC_LIST_addElement(*list, copy, SEC_LIST_POS_END) != 0
                                           ? SEC_ERR_LIST_OPERATION_FAILED
                                           : 0);
    if (code != 0) {
        movra_x509::freeWithItem(copy, item);
        if (created) {
            tamsec_free(*list);
            *list = nullptr;
        }
    }
    return code;
}

}  // namespace movra_crmf

namespace {

constexpr uint32_t kMaxText = 0x100000;

// A new attribute of the CID's OID whose value is a copy of value read as item (the record is copied through its
// template, so the value's type must be the one the attribute map gives that OID).
SEC_ATTR_TYPE_AND_VALUE_S* makeAttribute(const SEC_AsnOid_S* oid, void* value) {
    SEC_ATTR_TYPE_AND_VALUE_S view = {{oid->uiLength, const_cast<uint8_t*>(oid->pucData)}, value};
    return static_cast<SEC_ATTR_TYPE_AND_VALUE_S*>(movra_crmf::dupWith(&view, &SEC_ATTR_TYPE_AND_VALUE_S_item));
}

// A UTF8String attribute of length valid UTF-8 bytes (1..1 MiB); null otherwise.
SEC_ATTR_TYPE_AND_VALUE_S* utf8Attribute(const SEC_AsnOid_S* oid, uint32_t length, const uint8_t* text) {
    if (text == nullptr || length == 0 || length > kMaxText) {
        return nullptr;
    }
    SEC_AsnOcts_S value = {length, const_cast<uint8_t*>(text)};
    return SEC_isValidUTF8String(&value) == 1 ? makeAttribute(oid, &value) : nullptr;
}

SEC_ATTR_TYPE_AND_VALUE_S* firstOrNext(SEC_List_S* list, bool first) {
    if (list == nullptr) {
        return nullptr;
    }
    return static_cast<SEC_ATTR_TYPE_AND_VALUE_S*>(first ? SEC_LIST_first(list) : SEC_LIST_next(list));
}

}  // namespace

extern "C" {

CRMF_CERT_REQ_MSG_S* CRMF_createCertReqMsg(int32_t certReqId, CRMF_CERT_TEMPLATE_S* certTemplate) {
    if (certReqId < 0 || certTemplate == nullptr) {
        return nullptr;
    }
    CRMF_CERT_REQ_S request = {certReqId, certTemplate, nullptr};
    CRMF_CERT_REQ_MSG_S view = {&request, nullptr, nullptr};
    return static_cast<CRMF_CERT_REQ_MSG_S*>(movra_crmf::dupWith(&view, &CRMF_CERT_REQ_MSG_S_item));
}

SEC_List_S* CRMF_createCertReq(CRMF_CERT_REQ_MSG_S* msg) {
    if (msg == nullptr) {
        return nullptr;
    }
    SEC_List_S* list = nullptr;
    return movra_crmf::appendCopy(&list, msg, &CRMF_CERT_REQ_MSG_S_item, SEC_ERR_MEMORY_ALLOCATION_FAILED) == 0
               ? list
               : nullptr;
}

uint32_t CRMF_addCertReqMsg(SEC_List_S* messages, CRMF_CERT_REQ_MSG_S* msg) {
    if (messages == nullptr || msg == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (messages->count == 2) {
        return SEC_ERR_EXCESS_NODES_IN_LIST;
    }
    return movra_crmf::appendCopy(&messages, msg, &CRMF_CERT_REQ_MSG_S_item, SEC_ERR_MEMORY_ALLOCATION_FAILED);
}

uint32_t CRMF_addControls(CRMF_CERT_REQ_MSG_S* msg, SEC_ATTR_TYPE_AND_VALUE_S* control) {
    if (msg == nullptr || control == nullptr || msg->certReq == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return movra_crmf::appendCopy(&msg->certReq->controls, control, &SEC_ATTR_TYPE_AND_VALUE_S_item,
                                  SEC_ERR_INVALID_DATA);
}

uint32_t CRMF_addRegInfo(CRMF_CERT_REQ_MSG_S* msg, SEC_ATTR_TYPE_AND_VALUE_S* regInfo) {
    if (msg == nullptr || regInfo == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return movra_crmf::appendCopy(&msg->regInfo, regInfo, &SEC_ATTR_TYPE_AND_VALUE_S_item, SEC_ERR_INVALID_DATA);
}

uint32_t TAMSEC_CRMF_createAttrTypeAndValForCntrl_input_validation(uint32_t cid, const uint8_t* text,
                                                                   const void* value) {
    return cid != 0 && (text != nullptr || value != nullptr) ? 0 : SEC_ERR_INVALID_ARGUMENT;
}

SEC_ATTR_TYPE_AND_VALUE_S* CRMF_createAttrTypeAndValForCntrl(uint32_t cid, uint32_t length, const uint8_t* text,
                                                             void* value) {
    if (TAMSEC_CRMF_createAttrTypeAndValForCntrl_input_validation(cid, text, value) != 0) {
        return nullptr;
    }
    const SEC_AsnOid_S* oid = SEC_getOID(static_cast<SEC_CID>(cid));
    if (oid == nullptr) {
        return nullptr;
    }
    switch (cid) {
        case CID_REGCTRL_REGTOKEN:
        case CID_REGCTRL_AUTHENTICATOR:
            return utf8Attribute(oid, length, text);
        case CID_REGCTRL_PKIPUBLICATIONINFO:
        case CID_REGCTRL_PKIARCHIVEOPTIONS:
        case CID_REGCTRL_OLDCERTID:
        case CID_REGCTRL_PROTOCOLENCRKEY:
            return value != nullptr ? makeAttribute(oid, value) : nullptr;
        default:
            return nullptr;
    }
}

const SEC_AsnOid_S* TAMSEC_CRMF_createAttrTypeAndValForRegInfo_input_validation(uint32_t cid, const uint8_t* text,
                                                                              const void* value) {
    if (cid == 0 || (text == nullptr && value == nullptr)) {
        return nullptr;
    }
    return SEC_getOID(static_cast<SEC_CID>(cid));
}

SEC_ATTR_TYPE_AND_VALUE_S* CRMF_createAttrTypeAndValForRegInfo(uint32_t cid, uint32_t length, const uint8_t* text,
                                                               void* value) {
    const SEC_AsnOid_S* oid = TAMSEC_CRMF_createAttrTypeAndValForRegInfo_input_validation(cid, text, value);
    if (oid == nullptr) {
        return nullptr;
    }
    if (cid == CID_REGINFO_CERTREQ) {
        return value != nullptr ? makeAttribute(oid, value) : nullptr;
    }
    return cid == CID_REGINFO_UTF8PAIRS ? utf8Attribute(oid, length, text) : nullptr;
}

CRMF_CERT_REQ_MSG_S* CRMF_getFirstCertReqMsg(SEC_List_S* messages) {
    return messages == nullptr ? nullptr : static_cast<CRMF_CERT_REQ_MSG_S*>(SEC_LIST_first(messages));
}

CRMF_CERT_REQ_MSG_S* CRMF_getNextCertReqMsg(SEC_List_S* messages) {
    return messages == nullptr ? nullptr : static_cast<CRMF_CERT_REQ_MSG_S*>(SEC_LIST_next(messages));
}

CRMF_CERT_TEMPLATE_S* CRMF_getCertTemplate(CRMF_CERT_REQ_MSG_S* msg) {
    return msg == nullptr || msg->certReq == nullptr ? nullptr : msg->certReq->certTemplate;
}

int32_t CRMF_getCertReqId(CRMF_CERT_REQ_MSG_S* msg) {
    return msg == nullptr || msg->certReq == nullptr ? static_cast<int32_t>(SEC_ERR_INVALID_ARGUMENT)
                                                     : msg->certReq->certReqId;
}

SEC_ATTR_TYPE_AND_VALUE_S* CRMF_getFirstControls(CRMF_CERT_REQ_MSG_S* msg) {
    return msg == nullptr || msg->certReq == nullptr ? nullptr : firstOrNext(msg->certReq->controls, true);
}

SEC_ATTR_TYPE_AND_VALUE_S* CRMF_getNextControls(CRMF_CERT_REQ_MSG_S* msg) {
    return msg == nullptr || msg->certReq == nullptr ? nullptr : firstOrNext(msg->certReq->controls, false);
}

SEC_ATTR_TYPE_AND_VALUE_S* CRMF_getFirstRegInfo(CRMF_CERT_REQ_MSG_S* msg) {
    return msg == nullptr ? nullptr : firstOrNext(msg->regInfo, true);
}

SEC_ATTR_TYPE_AND_VALUE_S* CRMF_getNextRegInfo(CRMF_CERT_REQ_MSG_S* msg) {
    return msg == nullptr ? nullptr : firstOrNext(msg->regInfo, false);
}

CRMF_POP_S* CRMF_getPOP(CRMF_CERT_REQ_MSG_S* msg) { return msg == nullptr ? nullptr : msg->popo; }

uint8_t* CRMF_encodeCertReqMsgs(SEC_List_S* messages, uint32_t* length) {
    if (messages == nullptr || length == nullptr) {
        return nullptr;
    }
    return AllEncode(messages, length, &SeqOf_CRMF_CERT_REQ_MSG_S_item, 0);
}

SEC_List_S* CRMF_decodeCertReqMsgs(const uint8_t* der, uint32_t length, uint32_t* used) {
    uint32_t consumed = 0;
    auto* list = der == nullptr || length == 0
                     ? nullptr
                     : static_cast<SEC_List_S*>(AllDecode(der, length, &consumed, &SeqOf_CRMF_CERT_REQ_MSG_S_item, 0));
    if (used != nullptr) {
        *used = consumed;
    }
    return list;
}

#define MOVRA_CRMF_FREE(function, type, item) \
    void function(type* value) { movra_x509::freeWithItem(value, &(item)); }

MOVRA_CRMF_FREE(CRMF_freeCertReqMessages, SEC_List_S, SeqOf_CRMF_CERT_REQ_MSG_S_item)
MOVRA_CRMF_FREE(CRMF_freeCertReqMsg, CRMF_CERT_REQ_MSG_S, CRMF_CERT_REQ_MSG_S_item)
MOVRA_CRMF_FREE(CRMF_freeCertTemplate, CRMF_CERT_TEMPLATE_S, CRMF_CERT_TEMPLATE_S_item)
MOVRA_CRMF_FREE(CRMF_freePKIPubInfo, CRMF_PUBLICATION_INFO_S, CRMF_PUBLICATION_INFO_S_item)
MOVRA_CRMF_FREE(CRMF_freeSinglePubInfo, CRMF_SINGLE_PUBINFO_S, CRMF_SINGLE_PUBINFO_S_item)
MOVRA_CRMF_FREE(CRMF_freeCertId, CRMF_CERT_ID_S, CRMF_CERT_ID_S_item)
MOVRA_CRMF_FREE(CRMF_freeOptionalValidity, CRMF_OPT_VALIDITY_S, CRMF_OPT_VALIDITY_S_item)
MOVRA_CRMF_FREE(CRMF_freePKIArchiveOptions, CRMF_ARCHIVE_OPTS_S, CRMF_ARCHIVE_OPTS_S_item)

#define MOVRA_CRMF_DUP(function, type, item) \
    type* function(type* value) { return static_cast<type*>(movra_crmf::dupWith(value, &(item))); }

MOVRA_CRMF_DUP(SEC_dupCertReqMessages, SEC_List_S, SeqOf_CRMF_CERT_REQ_MSG_S_item)
MOVRA_CRMF_DUP(SEC_dupCertReqMsg, CRMF_CERT_REQ_MSG_S, CRMF_CERT_REQ_MSG_S_item)
MOVRA_CRMF_DUP(SEC_dupCertRequest, CRMF_CERT_REQ_S, CRMF_CERT_REQ_S_item)
MOVRA_CRMF_DUP(SEC_dupCertTemplate, CRMF_CERT_TEMPLATE_S, CRMF_CERT_TEMPLATE_S_item)
MOVRA_CRMF_DUP(SEC_dupOptionalValidity, CRMF_OPT_VALIDITY_S, CRMF_OPT_VALIDITY_S_item)
MOVRA_CRMF_DUP(SEC_dupControls, SEC_List_S, SeqOf_SEC_ATTR_TYPE_AND_VALUE_S_item)
MOVRA_CRMF_DUP(SEC_dupCertReqMsgSeqOf, SEC_List_S, SeqOf_SEC_ATTR_TYPE_AND_VALUE_S_item)
MOVRA_CRMF_DUP(SEC_dupCRMFAttributeTypeAndValue, SEC_ATTR_TYPE_AND_VALUE_S, SEC_ATTR_TYPE_AND_VALUE_S_item)
MOVRA_CRMF_DUP(SEC_dupCertId, CRMF_CERT_ID_S, CRMF_CERT_ID_S_item)
MOVRA_CRMF_DUP(SEC_dupSinglePubInfo, CRMF_SINGLE_PUBINFO_S, CRMF_SINGLE_PUBINFO_S_item)
MOVRA_CRMF_DUP(SEC_dupPKIPublicationInfo, CRMF_PUBLICATION_INFO_S, CRMF_PUBLICATION_INFO_S_item)
MOVRA_CRMF_DUP(SEC_dupPKIPublicationInfoSeqOf, SEC_List_S, SeqOf_CRMF_SINGLE_PUBINFO_S_item)
MOVRA_CRMF_DUP(SEC_dupPKIArchiveOptions, CRMF_ARCHIVE_OPTS_S, CRMF_ARCHIVE_OPTS_S_item)
MOVRA_CRMF_DUP(SEC_dupCRMF_EncryptedKey, CRMF_ENCRYPTED_KEY_S, CRMF_ENCRYPTED_KEY_S_item)
MOVRA_CRMF_DUP(SEC_dupEncryptedValue, CRMF_ENCRYPTED_VALUE_S, CRMF_ENCRYPTED_VALUE_S_item)
MOVRA_CRMF_DUP(SEC_dupProofOfPossession, CRMF_POP_S, CRMF_POP_S_item)
MOVRA_CRMF_DUP(SEC_dupPOPOSigningKey, CRMF_POPOSIGNING_KEY_S, CRMF_POPOSIGNING_KEY_S_item)
MOVRA_CRMF_DUP(SEC_dupPOPOSigningKeyInput, CRMF_POPOSIGNING_KEYIN_S, CRMF_POPOSIGNING_KEYIN_S_item)
MOVRA_CRMF_DUP(SEC_dupPOPOSigningKeyInputChoice, CRMF_POPOSIGNING_KEY_TYPE_S, CRMF_POPOSIGNING_KEY_TYPE_S_item)
MOVRA_CRMF_DUP(SEC_dupPKMACValue, CRMF_PKMAC_S, CRMF_PKMAC_S_item)
MOVRA_CRMF_DUP(SEC_dupPOPOPrivKey, CRMF_POPOPRIV_KEY_S, CRMF_POPOPRIV_KEY_S_item)

#undef MOVRA_CRMF_FREE
#undef MOVRA_CRMF_DUP

}  // extern "C"
