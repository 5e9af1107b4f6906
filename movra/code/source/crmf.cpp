// CRMF certificate request messages: building messages and their CertReqMessages list, controls and registration
// information, getters, the codec, copies and frees; and the proofs of possession (signature proofs, private-key
// proofs by the key itself, a later exchange or a DH-based MAC) with the encrypted private key they carry. Lists
// handed in by the caller stay as they were when an append fails; secrets are wiped on every path.
#include <cstring>

#include "sec_algtable.h"
#include "sec_cipher.h"
#include "sec_crmf.h"
#include "sec_error.h"
#include "sec_hash.h"
#include "sec_hmac.h"
#include "sec_key_enc.h"
#include "sec_log.h"
#include "sec_pkcs5.h"
#include "sec_pkey.h"
#include "sec_pki_error.h"
#include "sec_rand.h"
#include "tamsec_osal.h"
#include "crmf_internal.h"
#include "ocsp_internal.h"
#include "x509_extn_internal.h"

namespace movra_crmf {

// The loop has no early exit, so its running time does not tell where the first difference lies. A
// length of 0 counts as equal, which is why callers must check the lengths themselves first.
bool equalInConstantTime(const uint8_t* a, const uint8_t* b, uint32_t length) {
    uint8_t difference = 0;
    for (uint32_t i = 0; i < length; ++i) {
        difference |= static_cast<uint8_t>(a[i] ^ b[i]);
    }
    return difference == 0;
}

// Makes a deep copy by walking value with item, which must describe its real type. Null comes back
// both for a null value and for a failed copy.
void* dupWith(const void* value, const ASN_ITEM_S* item) {
    return value == nullptr ? nullptr : AllDup(const_cast<void*>(value), item, 0);
}

// Puts a copy of value at the end of *list and makes the list when there is none. The caller keeps
// value. noList is the code returned when the list cannot be made, as callers report that case
// differently.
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
    // A null value ends up as a failed copy too, because dupWith returns null for it.
    uint32_t code = copy == nullptr ? SEC_ERR_DATA_COPY_FAILED
                                    : (SEC_LIST_addElement(*list, copy, SEC_LIST_POS_END) != 0
                                           ? SEC_ERR_LIST_OPERATION_FAILED
                                           : 0);
    if (code != 0) {
        movra_x509::freeWithItem(copy, item);
        // A list made by this call is removed again, so the owner's field returns to null. Freeing
        // the bare list is enough, as nothing was appended to it.
        if (created) {
            tamsec_free(*list);
            *list = nullptr;
        }
    }
    return code;
}

}  // namespace movra_crmf

namespace {

// 0x100000 is 1048576, the upper limit in bytes, itself allowed.
constexpr uint32_t kMaxText = 0x100000;

// A new attribute of the CID's OID whose value is a copy of value read as item (the record is copied through its
// template, so the value's type must be the one the attribute map gives that OID).
SEC_ATTR_TYPE_AND_VALUE_S* makeAttribute(const SEC_AsnOid_S* oid, void* value) {
    // The view merely borrows the OID bytes and value from the caller; the deep copy is what
    // leaves the function, so the borrowed memory need not outlive the call.
    SEC_ATTR_TYPE_AND_VALUE_S view = {{oid->uiLength, const_cast<uint8_t*>(oid->pucData)}, value};
    return static_cast<SEC_ATTR_TYPE_AND_VALUE_S*>(movra_crmf::dupWith(&view, &SEC_ATTR_TYPE_AND_VALUE_S_item));
}

// A UTF8String attribute of length valid UTF-8 bytes (1..1 MiB); null otherwise.
SEC_ATTR_TYPE_AND_VALUE_S* utf8Attribute(const SEC_AsnOid_S* oid, uint32_t length, const uint8_t* text) {
    if (text == nullptr || length == 0 || length > kMaxText) {
        return nullptr;
    }
    // The text is wrapped without a copy for the UTF-8 check, and makeAttribute then copies it.
    SEC_AsnOcts_S value = {length, const_cast<uint8_t*>(text)};
    return SEC_isValidUTF8String(&value) == 1 ? makeAttribute(oid, &value) : nullptr;
}

// The position lives in the list, so a next call goes on from the last first or next call on that
// list, whoever made it. Two walks over one list disturb each other.
SEC_ATTR_TYPE_AND_VALUE_S* firstOrNext(SEC_List_S* list, bool first) {
    if (list == nullptr) {
        return nullptr;
    }
    return static_cast<SEC_ATTR_TYPE_AND_VALUE_S*>(first ? SEC_LIST_first(list) : SEC_LIST_next(list));
}

}  // namespace

extern "C" {

// Builds the message as nested records on the stack and returns a deep copy, so the caller keeps
// certTemplate and must free the result with CRMF_freeCertReqMsg. Negative ids are refused.
CRMF_CERT_REQ_MSG_S* CRMF_createCertReqMsg(int32_t certReqId, CRMF_CERT_TEMPLATE_S* certTemplate) {
    if (certReqId < 0 || certTemplate == nullptr) {
        return nullptr;
    }
    // Controls, proof and registration information start as null; the first CRMF_addControls or
    // CRMF_addRegInfo call makes its list.
    CRMF_CERT_REQ_S request = {certReqId, certTemplate, nullptr};
    CRMF_CERT_REQ_MSG_S view = {&request, nullptr, nullptr};
    return static_cast<CRMF_CERT_REQ_MSG_S*>(movra_crmf::dupWith(&view, &CRMF_CERT_REQ_MSG_S_item));
}

// Starts a message list holding a copy of msg. The caller still owns msg, and frees the list with
// CRMF_freeCertReqMessages.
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
    // Two messages are the limit when building: the call that would add a third is refused.
    if (messages->count == 2) {
        return SEC_ERR_EXCESS_NODES_IN_LIST;
    }
    // Passing the address of the parameter is harmless, since messages is not null here and
    // appendCopy therefore never replaces it.
    return movra_crmf::appendCopy(&messages, msg, &CRMF_CERT_REQ_MSG_S_item, SEC_ERR_MEMORY_ALLOCATION_FAILED);
}

// Adds to the CertRequest, the part a proof may sign or MAC, so controls belong in the message
// before the proof is made. A control added afterwards changes the encoded request, and such a
// proof no longer matches.
uint32_t CRMF_addControls(CRMF_CERT_REQ_MSG_S* msg, SEC_ATTR_TYPE_AND_VALUE_S* control) {
    if (msg == nullptr || control == nullptr || msg->certReq == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return movra_crmf::appendCopy(&msg->certReq->controls, control, &SEC_ATTR_TYPE_AND_VALUE_S_item,
                                  SEC_ERR_INVALID_DATA);
}

// The list hangs on the message and not on the CertRequest, so adding to it leaves the bytes
// covered by a proof unchanged.
uint32_t CRMF_addRegInfo(CRMF_CERT_REQ_MSG_S* msg, SEC_ATTR_TYPE_AND_VALUE_S* regInfo) {
    if (msg == nullptr || regInfo == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return movra_crmf::appendCopy(&msg->regInfo, regInfo, &SEC_ATTR_TYPE_AND_VALUE_S_item, SEC_ERR_INVALID_DATA);
}

// Checks just that some source is given. Whether it is the one the CID needs is settled later: a
// registration token with value but no text passes here and then fails in utf8Attribute.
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
    // The two text controls use text and length and ignore value; the four structured ones use
    // value and ignore the text. The type of value cannot be checked here, so the caller must pass
    // the record that belongs to the CID.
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

// Unlike its counterpart for controls it returns the OID itself, with null standing for refused
// arguments as well as for an unknown CID.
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
    // A certificate request comes from value and name-value pairs come from text; any other CID
    // gives null, even when it has an OID.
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

// The error code travels in the same int32_t as the id, so a caller has to compare with
// SEC_ERR_INVALID_ARGUMENT before using the result as an id.
int32_t CRMF_getCertReqId(CRMF_CERT_REQ_MSG_S* msg) {
    return msg == nullptr || msg->certReq == nullptr ? static_cast<int32_t>(SEC_ERR_INVALID_ARGUMENT)
                                                     : msg->certReq->certReqId;
}

SEC_ATTR_TYPE_AND_VALUE_S* CRMF_getFirstControls(CRMF_CERT_REQ_MSG_S* msg) {
    return msg == nullptr || msg->certReq == nullptr ? nullptr : firstOrNext(msg->certReq->controls, true);
}

// Continues from the position CRMF_getFirstControls set, so that call comes first.
SEC_ATTR_TYPE_AND_VALUE_S* CRMF_getNextControls(CRMF_CERT_REQ_MSG_S* msg) {
    return msg == nullptr || msg->certReq == nullptr ? nullptr : firstOrNext(msg->certReq->controls, false);
}

SEC_ATTR_TYPE_AND_VALUE_S* CRMF_getFirstRegInfo(CRMF_CERT_REQ_MSG_S* msg) {
    return msg == nullptr ? nullptr : firstOrNext(msg->regInfo, true);
}

SEC_ATTR_TYPE_AND_VALUE_S* CRMF_getNextRegInfo(CRMF_CERT_REQ_MSG_S* msg) {
    return msg == nullptr ? nullptr : firstOrNext(msg->regInfo, false);
}

// The proof stays owned by the message. Adding another proof frees it, so the pointer must not be
// kept across such a call.
CRMF_POP_S* CRMF_getPOP(CRMF_CERT_REQ_MSG_S* msg) { return msg == nullptr ? nullptr : msg->popo; }

uint8_t* CRMF_encodeCertReqMsgs(SEC_List_S* messages, uint32_t* length) {
    if (messages == nullptr || length == nullptr) {
        return nullptr;
    }
    return AllEncode(messages, length, &SeqOf_CRMF_CERT_REQ_MSG_S_item, 0);
}

// A null or empty input writes 0 to used. Otherwise used receives the count the decoder reports,
// which lets the caller notice bytes left over after the list.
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

// The item decides how the value is walked and freed, so it must describe the same type as the
// parameter.
#define MOVRA_CRMF_FREE(function, type, item) \
    void function(type* value) { movra_x509::freeWithItem(value, &(item)); }

// Each row binds a public name, its type and its item. The compiler does not check that type and
// item agree, and a mismatch would free the record by the wrong layout.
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

// ---- Proof of possession ----------------------------------------------------------------------------------------

namespace {

// A DER buffer that wipes itself when its content is secret.
struct Der {
    uint8_t* data = nullptr;
    uint32_t length = 0;
    // Has to be set before the buffer is filled, so that an early return cannot skip the wipe.
    bool secret = false;
    Der() = default;
    // Copying is disabled because two objects owning one buffer would free it twice.
    Der(const Der&) = delete;
    Der& operator=(const Der&) = delete;
    ~Der() {
        if (data != nullptr && secret) {
            // The wipe must come before the free, while the memory still belongs to this object.
            tamsec_cleanseData(data, length);
        }
        tamsec_free(data);
    }
    // Encodes value into this object. An earlier buffer is not released, so one object serves one
    // encoding. A null value gives false just as a failed encoding does.
    bool of(void* value, const ASN_ITEM_S* item) {
        data = value == nullptr ? nullptr : AllEncode(value, &length, item, 0);
        return data != nullptr;
    }
};

using movra_crmf::Secret;
using movra_crmf::zeroed;

// Takes ownership of pop and frees the proof it replaces. A null pop removes the proof.
void setPop(CRMF_CERT_REQ_MSG_S* msg, CRMF_POP_S* pop) {
    movra_x509::freeWithItem(msg->popo, &CRMF_POP_S_item);
    msg->popo = pop;
}

// Signs der with key and digest into the POPOSigningKey's signature (sized by the key).
uint32_t signInto(uint32_t digest, const SEC_PKEY_S* key, const Der& der, CRMF_POPOSIGNING_KEY_S* signing) {
    uint8_t* signature = nullptr;
    uint32_t length = 0;
    uint32_t code = movra_ocsp::signDer(digest, key, der.data, der.length, &signature, &length);
    if (code != 0) {
        return code;
    }
    // The buffer now belongs to the signing record and is released with it. The length is kept in
    // bits: 256 signature bytes become 2048.
    signing->signature.pucData = signature;
    signing->signature.uiBitCount = length * 8;
    return 0;
}

// The public-key MAC of kind 1: a PBMParameter with a fresh salt and count, and the MAC over the key's public DER.
uint32_t publicKeyMac(const SEC_PKEY_S* key, uint32_t macAlg, const uint8_t* password, int32_t passwordLength,
                      uint32_t prf, uint32_t mac, CRMF_PKMAC_S** out) {
    // The PBES2 parameter serves as the source of salt and count. The same object then goes to
    // PKCS5_generateMAC, so the MAC is computed with exactly the values that pbm announces to the
    // verifier.
    PKCS5_PBES2PARAM_S* param = PKCS5_genPBES2Param(prf, mac);
    SEC_AsnOcts_S* salt = param != nullptr ? PKCS5_getSaltFromPBES2Param(param) : nullptr;
    int32_t count = param != nullptr ? PKCS5_getIterFromPBES2Param(param) : -1;
    if (salt == nullptr || count <= 0) {
        PKCS5_freePBES2Param(param);
        return SEC_ERR_INVALID_ARGUMENT;
    }
    uint32_t code = 0;
    // The salt is borrowed: its bytes still belong to param. So param is freed after algId has
    // been built from pbm, and cleanup frees just the two algorithm ids of pbm.
    CRMF_PBM_PARAM_S pbm = {*salt, X509_createAlgId(prf, nullptr), count, X509_createAlgId(mac, nullptr)};
    CRMF_PKMAC_S* made = zeroed<CRMF_PKMAC_S>();
    uint32_t publicLength = 0;
    uint8_t* publicDer = SEC_encodePubKey(key, &publicLength);
    Secret value(CRYPT_HMAC_size(mac) != 0 ? 64 : 0);
    // Goes in as the room available and comes back as the real MAC length; a 20-byte MAC is then
    // stored as 160 bits.
    uint32_t macLength = value.size;
    // All the pieces are requested above and judged here in one chain, so success and failure
    // share the cleanup below. The order of the tests decides which error is reported when several
    // apply.
    if (SEC_getOID(static_cast<SEC_CID>(macAlg)) == nullptr) {
        code = SEC_ERR_INVALID_OID;
    } else if (pbm.owf == nullptr || pbm.mac == nullptr || made == nullptr || value.data == nullptr) {
        code = SEC_ERR_MEMORY_ALLOCATION_FAILED;
    } else if (publicDer == nullptr) {
        code = SEC_ERR_ENCODE_FAILED;
    } else {
        // The cast relies on a positive length: the caller refuses a null password or a length of
        // 0 or less before it gets here.
        code = PKCS5_generateMAC(password, static_cast<uint32_t>(passwordLength), publicDer, publicLength, param,
                                 value.data, &macLength);
    }
    if (code == 0) {
        made->algId = X509_createAlgId(macAlg, &pbm);
        made->value.pucData = static_cast<uint8_t*>(ASN_Malloc(macLength));
        if (made->algId == nullptr || made->value.pucData == nullptr) {
            code = SEC_ERR_MEMORY_ALLOCATION_FAILED;
        } else {
            std::memcpy(made->value.pucData, value.data, macLength);
            made->value.uiBitCount = macLength * 8;
        }
    }
    tamsec_free(publicDer);
    X509_freeAlgId(pbm.owf);
    X509_freeAlgId(pbm.mac);
    PKCS5_freePBES2Param(param);
    // On failure the half-built MAC is freed and *out stays as it was, so the caller's null
    // pointer remains null.
    if (code != 0) {
        movra_x509::freeWithItem(made, &CRMF_PKMAC_S_item);
        return code;
    }
    *out = made;
    return 0;
}

// The dhMAC of a request: HMAC-SHA1 over the DER of the CertRequest with the key SHA-1(subject DER, shared secret,
// issuer DER). The secret, the key and the MAC buffer are wiped. *mac receives 20 bytes.
uint32_t dhMac(CRMF_CERT_REQ_S* request, const SEC_PKEY_S* own, const SEC_PKEY_S* peer, SEC_NAME_S* issuer,
               SEC_NAME_S* subject, uint8_t mac[20]) {
    // The MAC covers the request as it is encoded now, and builder and verifier both come through
    // here. Both sides reach the same secret because each combines its own private key with the
    // other's public key; any change to the request in between breaks the match.
    Der der;
    if (!der.of(request, &CRMF_CERT_REQ_S_item)) {
        return movra_ocsp::logged(SEC_ERR_ENCODE_FAILED, __LINE__);
    }
    uint32_t size = CRYPT_PKEY_size(peer);
    if (size == 0) {
        return movra_ocsp::logged(SEC_ERR_INVALID_ARGUMENT, __LINE__);
    }
    Secret shared(size);
    if (shared.data == nullptr) {
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    // The buffer has the size of the peer's key, but the secret may turn out shorter. Later steps
    // use the returned sharedLength, not size.
    uint32_t sharedLength = size;
    uint32_t code = CRYPT_computeDHKey(own, peer, shared.data, &sharedLength);
    if (code != 0) {
        return movra_ocsp::logged(code, __LINE__);
    }
    // Both helpers return the DER of a name wrapped as a bit string, hence the divisions by 8
    // below.
    SEC_AsnBits_S* issuerDer = CRMF_createIssuerUID(issuer);
    SEC_AsnBits_S* subjectDer = CRMF_createSubjectUID(subject);
    // The size is 0 when either name failed to encode, which avoids reading through a null
    // pointer. With a 50-byte subject, a 128-byte secret and a 60-byte issuer it is 238.
    Secret input(issuerDer != nullptr && subjectDer != nullptr
                     ? subjectDer->uiBitCount / 8 + sharedLength + issuerDer->uiBitCount / 8
                     : 0);
    if (issuerDer == nullptr || subjectDer == nullptr) {
        code = movra_ocsp::logged(SEC_ERR_ENCODE_FAILED, __LINE__);
    } else if (input.data == nullptr) {
        code = SEC_ERR_MEMORY_ALLOCATION_FAILED;
    } else {
        uint32_t at = 0;
        // The order subject, secret, issuer is part of the agreed computation; another order gives
        // a key the other side cannot reproduce.
        std::memcpy(input.data, subjectDer->pucData, subjectDer->uiBitCount / 8);
        at += subjectDer->uiBitCount / 8;
        std::memcpy(input.data + at, shared.data, sharedLength);
        at += sharedLength;
        std::memcpy(input.data + at, issuerDer->pucData, issuerDer->uiBitCount / 8);
        uint8_t key[20] = {};
        uint32_t keyLength = sizeof(key);
        if (CRYPT_digest(CID_SHA1, input.data, input.size, key, &keyLength) != 0) {
            // A failed digest is reported as plain 1, whatever code the digest call gave.
            code = 1;
        } else {
            uint32_t macLength = 20;
            code = CRYPT_hmac(CID_HMAC_SHA1, key, keyLength, der.data, der.length, mac, &macLength);
        }
        // Reached after a failed digest or HMAC as well, so the derived key does not stay on the
        // stack.
        tamsec_cleanseData(key, sizeof(key));
    }
    SEC_freeAsnBits(issuerDer);
    SEC_freeAsnBits(subjectDer);
    return code;
}

// Whether the public half of the decrypted key equals the template's key bits.
bool samePublicKey(const SEC_PKEY_S* key, const SEC_PUBKEY_INFO_S* info) {
    // A null key or info gives false, so callers can pass the result of a failed decode straight
    // in.
    uint32_t length = 0;
    uint8_t* der = key != nullptr && info != nullptr ? SEC_encodePubKey(key, &length) : nullptr;
    // Bits are rounded up to bytes: 2160 bits give 270. The lengths are compared first so that
    // memcmp reads inside both buffers; public keys are not secret, so it may stop early.
    bool same = der != nullptr && (info->subjectPublicKey.uiBitCount + 7) / 8 == length &&
                std::memcmp(der, info->subjectPublicKey.pucData, length) == 0;
    tamsec_free(der);
    return same;
}

// A thisMessage proof: the EncryptedValue decrypts (symmetric key with the own private key, the value with the IV
// of symmAlg's parameters) to the private key of the template's public key.
uint32_t checkThisMessage(const SEC_AsnBits_S* bits, CRMF_CERT_TEMPLATE_S* certTemplate, const SEC_PKEY_S* own) {
    // Opens what CRMF_createEncryptedPrivKey builds: the bit string carries the DER of an
    // EncryptedValue. Whoever could place the matching private key inside it must hold that key,
    // and this is the proof.
    uint32_t used = 0;
    auto* value = bits == nullptr || bits->pucData == nullptr
                      ? nullptr
                      : static_cast<CRMF_ENCRYPTED_VALUE_S*>(AllDecode(bits->pucData, (bits->uiBitCount + 7) / 8, &used,
                                                                       &CRMF_ENCRYPTED_VALUE_S_item, 0));
    if (value == nullptr) {
        return SEC_ERR_DECODE_FAILED;
    }
    // Starts as a failure, so a missing IV, a failed allocation, a failed unwrap and a failed
    // decryption below all give this one answer without telling which step failed.
    uint32_t code = SEC_ERR_VERIFY_FAILED;
    uint32_t size = CRYPT_PKEY_size(own);
    int32_t cipher = X509_getCIDFromAlgId(value->symmAlg);
    uint32_t block = cipher > 0 ? CRYPT_SYM_blockSize(static_cast<uint32_t>(cipher)) : 0;
    if (size == 0) {
        code = SEC_ERR_INVALID_ARGUMENT;
    } else if (block == 0) {
        sec_pki_movra_error_push();
        code = SEC_ERR_MEMORY_ALLOCATION_FAILED;
    } else {
        // An unwrapped key is no longer than the private key's size, so that size is room enough.
        Secret symmetric(size);
        uint32_t keyLength = size;
        const uint32_t encLength = (value->encValue.uiBitCount + 7) / 8;
        // One block more than the ciphertext leaves the cipher room to work: 1216 encrypted bytes
        // with 16-byte blocks get 1232.
        Secret plain(encLength + block);
        uint32_t plainLength = plain.size;
        const auto* iv = static_cast<const SEC_AsnOcts_S*>(X509_getParamFromAlgId(value->symmAlg));
        const bool needsIv = movra_crmf::needsIv(static_cast<uint32_t>(cipher));
        // The order matters: buffers and IV are tested before they are used, and the key is
        // unwrapped first because the second decryption needs both its bytes and its length. The 2
        // and the 0x10000 flag must stay the same as in CRMF_createEncryptedPrivKey, or the two
        // sides no longer fit.
        if (symmetric.data != nullptr && plain.data != nullptr && (!needsIv || iv != nullptr) &&
            CRYPT_privKeyDecrypt(own, value->encSymmKey.pucData, (value->encSymmKey.uiBitCount + 7) / 8, 2,
                                 symmetric.data, &keyLength) == 0 &&
            CRYPT_decrypt(static_cast<uint32_t>(cipher) | 0x10000U, symmetric.data, keyLength,
                          needsIv ? iv->pucData : nullptr, needsIv ? iv->uiLength : 0, value->encValue.pucData,
                          encLength, plain.data, &plainLength) == 0) {
            SEC_ALG_PUB_IDENTIFIER_S* alg = certTemplate->publicKey != nullptr ? certTemplate->publicKey->algorithm : nullptr;
            // A view without ownership that lets SEC_getCID read the template's algorithm. Without
            // a public key in the template, no key is decoded and the proof fails.
            SEC_AsnOid_S oid = {alg != nullptr ? alg->algorithm.uiLength : 0, alg != nullptr ? alg->algorithm.pucData : nullptr};
            uint32_t keyUsed = 0;
            SEC_PKEY_S* key = alg == nullptr ? nullptr
                                             : SEC_decodePrivKey(static_cast<uint32_t>(SEC_getCID(&oid)), plain.data,
                                                                 plainLength, &keyUsed);
            // Decrypting is not yet the proof: the recovered key must also yield the public key
            // the template asks for.
            code = samePublicKey(key, certTemplate->publicKey) ? 0 : SEC_ERR_VERIFY_FAILED;
            CRYPT_PKEY_free(key);
        }
    }
    movra_x509::freeWithItem(value, &CRMF_ENCRYPTED_VALUE_S_item);
    return code;
}

}  // namespace

extern "C" {

// Builds a signature proof and hangs it on msg in place of the old one. With subject and public
// key both in the template, the CertRequest itself is signed. Otherwise a separate input is
// signed, naming the requester by sender (kind 0) or by a password MAC (kind 1). Kind 3 signs the
// CertRequest in either case.
uint32_t CRMF_addPOPSigningKey(uint32_t digestCid, SEC_PKEY_S* key, uint32_t kind, SEC_GEN_NAME_S* sender,
                               uint32_t macAlg, const uint8_t* password, int32_t passwordLength, uint32_t prf,
                               uint32_t mac, CRMF_CERT_REQ_MSG_S* msg) {
    if (key == nullptr || msg == nullptr || CRYPT_isValidAlgId(digestCid, CRYPT_ALG_KIND_DIGEST) != 1 ||
        msg->certReq == nullptr || msg->certReq->certTemplate == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    CRMF_CERT_TEMPLATE_S* certTemplate = msg->certReq->certTemplate;
    const bool complete = certTemplate->subject != nullptr && certTemplate->publicKey != nullptr;
    if (kind != 3) {
        // A kind 1 call with another MAC algorithm is refused even for a complete template, where
        // the MAC would not be used. The other tests matter when the separate input has to be
        // built, and it also needs the template's public key.
        const bool refused = (kind == 1 && macAlg != CID_PASSWORDBASEDMAC) ||
                             (!complete && ((kind == 0 && sender == nullptr) || kind == 2 || kind > 3 ||
                                            certTemplate->publicKey == nullptr ||
                                            (kind == 1 && (password == nullptr || passwordLength <= 0))));
        if (refused) {
            return SEC_ERR_INVALID_ARGUMENT;
        }
    }
    uint32_t signCid = CRYPT_getSignFromHashAndAsymId(key->ulAlgId, digestCid);
    SEC_ALG_IDENTIFIER_S* algorithm = signCid == 0 ? nullptr : X509_createAlgId(signCid, nullptr);
    // No signature algorithm for this pair of key and digest, or no algorithm id, ends the call
    // with 1; the message keeps its old proof.
    if (algorithm == nullptr) {
        return 1;
    }
    CRMF_POPOSIGNING_KEY_S* signing = zeroed<CRMF_POPOSIGNING_KEY_S>();
    CRMF_POP_S* pop = zeroed<CRMF_POP_S>();
    if (signing == nullptr || pop == nullptr) {
        // Nothing is linked together yet, so the pieces are freed one by one.
        X509_freeAlgId(algorithm);
        tamsec_free(signing);
        tamsec_free(pop);
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    // From here pop owns signing and the algorithm id, and a single free of pop undoes the whole
    // build.
    signing->algorithmIdentifier = algorithm;
    pop->choiceId = CRMF_POP_SIGNATURE;
    pop->value = signing;
    uint32_t code = 0;
    Der der;
    if (kind == 3 || complete) {
        code = der.of(msg->certReq, &CRMF_CERT_REQ_S_item) ? signInto(digestCid, key, der, signing)
                                                           : (kind == 3 ? 1 : SEC_ERR_ENCODE_FAILED);
    } else {
        CRMF_POPOSIGNING_KEYIN_S* input = zeroed<CRMF_POPOSIGNING_KEYIN_S>();
        CRMF_POPOSIGNING_KEY_TYPE_S* authInfo = zeroed<CRMF_POPOSIGNING_KEY_TYPE_S>();
        // The input is attached while still empty, so that every failure below releases it through
        // pop.
        signing->poposkInput = input;
        if (input != nullptr) {
            input->authInfo = authInfo;
            input->publicKey = static_cast<SEC_PUBKEY_INFO_S*>(movra_crmf::dupWith(certTemplate->publicKey,
                                                                                    &SEC_PUBKEY_INFO_S_item));
        }
        if (input == nullptr || authInfo == nullptr || input->publicKey == nullptr) {
            // Without input, authInfo has no owner and is freed here. With input it is already
            // attached, and freeing it here would make the later release of pop free it twice.
            tamsec_free(input == nullptr ? authInfo : nullptr);
            code = SEC_ERR_MEMORY_ALLOCATION_FAILED;
        } else if (kind == 0) {
            // The choice tells which type value has: 0 a general name, 1 a password MAC. It must
            // agree with what is stored, since encoding and freeing go by it.
            authInfo->choiceId = 0;
            authInfo->value = movra_crmf::dupWith(sender, &SEC_GEN_NAME_S_item);
            code = authInfo->value == nullptr ? SEC_ERR_MEMORY_ALLOCATION_FAILED : 0;
        } else {
            authInfo->choiceId = 1;
            // Stays null unless the MAC is complete, so authInfo never receives a half-built one.
            CRMF_PKMAC_S* pkmac = nullptr;
            code = publicKeyMac(key, macAlg, password, passwordLength, prf, mac, &pkmac);
            authInfo->value = pkmac;
        }
        if (code == 0) {
            // Signed after authInfo is filled, because the signature covers the name or MAC
            // together with the key.
            code = der.of(input, &CRMF_POPOSIGNING_KEYIN_S_item) ? signInto(digestCid, key, der, signing)
                                                                 : SEC_ERR_ENCODE_FAILED;
        }
    }
    // Kind 3 differs on failure: the proof the message had before stays in place, while other
    // kinds remove it.
    if (code != 0) {
        movra_x509::freeWithItem(pop, &CRMF_POP_S_item);
        // A refused build leaves no proof behind (the old one went when this build began).
        if (kind != 3) {
            setPop(msg, nullptr);
        }
        return code;
    }
    setPop(msg, pop);
    return 0;
}

// Builds a proof for a key that cannot sign. Kind 0 carries thisMessage, kind 1 the number that
// announces a later exchange, kind 2 a MAC from a DH secret. Refused arguments and a failed first
// allocation leave the old proof alone; a later failure removes it.
uint32_t CRMF_addPOPPrivKey(uint32_t popSelector, uint32_t kind, SEC_PKEY_S* ownDhKey, SEC_PKEY_S* peerDhKey,
                            uint32_t subsequent, SEC_NAME_S* issuer, SEC_NAME_S* subject, SEC_AsnBits_S* thisMessage,
                            CRMF_CERT_REQ_MSG_S* msg) {
    const bool refused = msg == nullptr || (popSelector != CRMF_POP_KEY_ENCIPHERMENT && popSelector != CRMF_POP_KEY_AGREEMENT) ||
                         kind > 2 || (kind == 0 && thisMessage == nullptr) || (kind == 1 && subsequent > 1) ||
                         (kind == 2 && popSelector == CRMF_POP_KEY_ENCIPHERMENT) ||
                         (kind == 2 && (msg->certReq == nullptr || ownDhKey == nullptr || peerDhKey == nullptr ||
                                        issuer == nullptr || subject == nullptr));
    if (refused) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    CRMF_POP_S* pop = zeroed<CRMF_POP_S>();
    CRMF_POPOPRIV_KEY_S* priv = zeroed<CRMF_POPOPRIV_KEY_S>();
    if (pop == nullptr || priv == nullptr) {
        tamsec_free(pop);
        tamsec_free(priv);
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    // Two choices are nested: the outer one names the use of the key, the inner one the form of
    // the proof.
    pop->choiceId = popSelector;
    pop->value = priv;
    priv->choiceId = kind;
    uint32_t code = 0;
    if (kind == 0) {
        priv->value = SEC_dupAsnBits(thisMessage);
        code = priv->value == nullptr ? SEC_ERR_DATA_COPY_FAILED : 0;
    } else if (kind == 1) {
        auto value = static_cast<SEC_AsnInt>(subsequent);
        // The number is stored in the pointer field itself and not behind it.
        // CRMF_getPOPPrivKeyType therefore returns the field's address for this choice, and code
        // that follows value as a pointer must rule out choice 1 first.
        std::memcpy(&priv->value, &value, sizeof(value));
    } else {
        uint8_t mac[20] = {};
        code = dhMac(msg->certReq, ownDhKey, peerDhKey, issuer, subject, mac);
        // Wraps the MAC on the stack as 160 bits; the duplicate made next is what the proof keeps.
        SEC_AsnBits_S bits = {sizeof(mac) * 8, mac, sizeof(mac)};
        priv->value = code == 0 ? SEC_dupAsnBits(&bits) : nullptr;
        // An error from dhMac is kept; the memory error is set just when the MAC succeeded and its
        // copy did not.
        code = code == 0 && priv->value == nullptr ? SEC_ERR_MEMORY_ALLOCATION_FAILED : code;
    }
    if (code != 0) {
        movra_x509::freeWithItem(pop, &CRMF_POP_S_item);
        setPop(msg, nullptr);
        return code;
    }
    setPop(msg, pop);
    return 0;
}

// Encrypts the private key under a fresh symmetric key, wraps that key for the recipient, and
// returns the DER of both as a bit string. The result fits CRMF_addPOPPrivKey as thisMessage,
// which copies it, so the caller still frees it. Null stands for any failure.
SEC_AsnBits_S* CRMF_createEncryptedPrivKey(SEC_PKEY_S* key, uint32_t intendedAlg, uint32_t symmAlg,
                                           SEC_PKEY_S* recipient, uint32_t keyAlg, uint32_t keyGenCipher,
                                           const uint8_t* hint, uint32_t hintLength) {
    if (key == nullptr || recipient == nullptr || (hintLength > 0 && hint == nullptr) || hintLength > 0x100000) {
        return nullptr;
    }
    uint32_t keyLength = CRYPT_SYM_keyLen(keyGenCipher);
    // CRYPT_genKey is not told the buffer size, so the key of keyGenCipher has to fit into these
    // 64 bytes.
    Secret symmetric(64);
    if (symmetric.data == nullptr) {
        return nullptr;
    }
    uint32_t code = CRYPT_genKey(keyGenCipher, symmetric.data);
    if (code != 0) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__,
                "CRMF_createEncryptedPrivKey:CRYPT_random failed and its corresponding return value is %d",
                static_cast<int>(code));
        return nullptr;
    }
    // When no key length is known for the cipher, 16 bytes of the generated key are used.
    keyLength = keyLength != 0 ? keyLength : 16;
    uint32_t block = CRYPT_SYM_blockSize(symmAlg);
    // An unknown cipher must stop here, because the buffer size below is computed by dividing by
    // block.
    if (block == 0) {
        return nullptr;
    }
    // The IV travels as symmAlg's parameters, so the recipient can decrypt the first block too.
    const bool needsIv = movra_crmf::needsIv(symmAlg);
    Secret iv(needsIv ? block : 0);
    if (needsIv && (iv.data == nullptr || CRYPT_random(iv.data, block) != 0)) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__,
                "CRMF_createEncryptedPrivKey:CRYPT_random failed and its corresponding return value is %d", 1);
        return nullptr;
    }
    Der privateDer;
    // Set ahead of the encoding so that each return from here on wipes the private key.
    privateDer.secret = true;
    privateDer.data = SEC_encodePrivKey(key, &privateDer.length);
    if (privateDer.data == nullptr) {
        return nullptr;
    }
    CRMF_ENCRYPTED_VALUE_S value = {};
    // Leaves room for padding, which adds a whole block when the length is already a multiple:
    // with 16-byte blocks, 1193 bytes need 1200 and 1200 need 1216.
    Secret encrypted(block * (privateDer.length / block + 1));
    uint32_t encryptedLength = encrypted.size;
    uint32_t recipientSize = CRYPT_PKEY_size(recipient);
    uint8_t* wrapped = recipientSize == 0 ? nullptr : static_cast<uint8_t*>(ASN_Malloc(recipientSize));
    uint32_t wrappedLength = recipientSize;
    SEC_AsnOcts_S ivValue = {iv.size, iv.data};
    SEC_AsnBits_S* out = nullptr;
    if (encrypted.data != nullptr && wrapped != nullptr &&
        CRYPT_encrypt(symmAlg | 0x10000U, symmetric.data, keyLength, iv.data, iv.size, privateDer.data,
                      privateDer.length, encrypted.data, &encryptedLength) == 0 &&
        CRYPT_pubKeyEncrypt(recipient, symmetric.data, keyLength, 2, wrapped, &wrappedLength) == 0) {
        value.intendedAlg = X509_createAlgId(intendedAlg, nullptr);
        value.symmAlg = X509_createAlgId(symmAlg, needsIv ? &ivValue : nullptr);
        value.keyAlg = X509_createAlgId(keyAlg, nullptr);
        // The record borrows wrapped, the ciphertext and the hint, and owns just its three
        // algorithm ids. That is why it is never freed as a whole: the ids are freed below and the
        // rest goes with its owners.
        value.encSymmKey = {wrappedLength * 8, wrapped, wrappedLength};
        value.encValue = {encryptedLength * 8, encrypted.data, encryptedLength};
        value.valueHint = {hintLength, hintLength != 0 ? const_cast<uint8_t*>(hint) : nullptr};
        Der der;
        if (value.intendedAlg != nullptr && value.symmAlg != nullptr && value.keyAlg != nullptr &&
            der.of(&value, &CRMF_ENCRYPTED_VALUE_S_item)) {
            SEC_AsnBits_S bits = {der.length * 8, der.data, der.length};
            // The DER buffer dies with this block, so the result has to be a copy.
            out = SEC_dupAsnBits(&bits);
            if (out == nullptr) {
                movra_ocsp::logged(SEC_ERR_MEMORY_ALLOCATION_FAILED, __LINE__);
            }
        } else {
            movra_ocsp::logged(SEC_ERR_ENCODE_FAILED, __LINE__);
        }
        X509_freeAlgId(value.intendedAlg);
        X509_freeAlgId(value.symmAlg);
        X509_freeAlgId(value.keyAlg);
    }
    tamsec_free(wrapped);
    return out;
}

// Encodes again what CRMF_addPOPSigningKey signed and checks the signature over it. The same test
// on subject and public key picks the CertRequest or the separate input, so the two functions must
// change together.
uint32_t CRMF_verifyPOPSigningKey(CRMF_CERT_REQ_MSG_S* msg, SEC_PKEY_S* key) {
    if (msg == nullptr || key == nullptr || msg->popo == nullptr || msg->popo->choiceId != CRMF_POP_SIGNATURE ||
        msg->popo->value == nullptr || msg->certReq == nullptr || msg->certReq->certTemplate == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    auto* signing = static_cast<CRMF_POPOSIGNING_KEY_S*>(msg->popo->value);
    CRMF_CERT_TEMPLATE_S* certTemplate = msg->certReq->certTemplate;
    const bool complete = certTemplate->subject != nullptr && certTemplate->publicKey != nullptr;
    // An incomplete template needs the separate input, as the key to compare with comes from
    // there. A kind 3 proof over such a template has none and is refused.
    if (!complete && signing->poposkInput == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // The proof is about the requested key: a key of the caller's choice proves nothing.
    SEC_PUBKEY_INFO_S* requested = complete ? certTemplate->publicKey : signing->poposkInput->publicKey;
    if (!samePublicKey(key, requested)) {
        return SEC_ERR_VERIFY_FAILED;
    }
    Der der;
    // The bytes come from the records as they stand now, so a request altered after signing fails
    // the check.
    if (!(complete ? der.of(msg->certReq, &CRMF_CERT_REQ_S_item)
                   : der.of(signing->poposkInput, &CRMF_POPOSIGNING_KEYIN_S_item))) {
        return SEC_ERR_ENCODE_FAILED;
    }
    return movra_ocsp::verifyDer(signing->algorithmIdentifier, key, der.data, der.length, signing->signature);
}

// Checks a proof made by CRMF_addPOPPrivKey, from the other party's side: ownKey is the verifier's
// private key. All arguments are required for each form, although thisMessage uses just ownKey.
uint32_t CRMF_verifyPOPPrivKey(CRMF_CERT_REQ_MSG_S* msg, SEC_NAME_S* issuer, SEC_NAME_S* subject,
                               SEC_PKEY_S* ownKey, SEC_PKEY_S* peerKey) {
    if (msg == nullptr || issuer == nullptr || subject == nullptr || ownKey == nullptr || peerKey == nullptr ||
        msg->popo == nullptr || msg->certReq == nullptr ||
        (msg->popo->choiceId != CRMF_POP_KEY_ENCIPHERMENT && msg->popo->choiceId != CRMF_POP_KEY_AGREEMENT) ||
        msg->popo->value == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    auto* priv = static_cast<CRMF_POPOPRIV_KEY_S*>(msg->popo->value);
    switch (priv->choiceId) {
        case 1:
            // A proof left to a later exchange holds nothing to check yet, so the answer is 1 and
            // not the 0 of a verified proof.
            return 1;
        case 2: {
            uint8_t mac[20] = {};
            uint32_t code = dhMac(msg->certReq, ownKey, peerKey, issuer, subject, mac);
            if (code != 0) {
                return code;
            }
            const auto* given = static_cast<const SEC_AsnBits_S*>(priv->value);
            // The length is tested before the comparison, which would otherwise read past a
            // shorter MAC: 160 bits give (160 + 7) / 8 = 20 and pass.
            const bool same = given != nullptr && (given->uiBitCount + 7) / 8 == sizeof(mac) &&
                              movra_crmf::equalInConstantTime(given->pucData, mac, sizeof(mac));
            // The computed MAC is itself a valid proof for this request, so it is wiped even when
            // the comparison fails.
            tamsec_cleanseData(mac, sizeof(mac));
            return same ? 0 : SEC_ERR_VERIFY_FAILED;
        }
        case 0:
            return checkThisMessage(static_cast<const SEC_AsnBits_S*>(priv->value), msg->certReq->certTemplate,
                                    ownKey);
        default:
            return SEC_ERR_INVALID_ARGUMENT;
    }
}

void* CRMF_getPOPPrivKeyType(CRMF_POPOPRIV_KEY_S* key) {
    if (key == nullptr) {
        return nullptr;
    }
    // The type behind the result follows choiceId: for 1 the address of the number inside key, for
    // 0 and 2 a bit string. In each case the memory belongs to key.
    return key->choiceId == 1 ? static_cast<void*>(&key->value) : key->value;
}

// The result is a general name or a password MAC; ask CRMF_getAuthInfo which, before casting. A
// proof signed over the CertRequest itself has no input and gives null.
void* CRMF_getSigningKeyInput(CRMF_POPOSIGNING_KEY_S* key) {
    return key == nullptr || key->poposkInput == nullptr || key->poposkInput->authInfo == nullptr
               ? nullptr
               : key->poposkInput->authInfo->value;
}

uint32_t CRMF_getSigningKeyAlgId(CRMF_POPOSIGNING_KEY_S* key) {
    int32_t cid = key == nullptr ? 0 : X509_getCIDFromAlgId(key->algorithmIdentifier);
    return cid > 0 ? static_cast<uint32_t>(cid) : 0;
}

uint32_t CRMF_getAuthInfo(CRMF_POPOSIGNING_KEYIN_S* input) {
    // 4 means that there is no authInfo; it lies outside the choices 0 and 1 that the builder
    // sets.
    return input == nullptr || input->authInfo == nullptr ? 4 : input->authInfo->choiceId;
}

SEC_PUBKEY_INFO_S* CRMF_getPubKeyInfo(CRMF_POPOSIGNING_KEYIN_S* input) {
    return input == nullptr ? nullptr : input->publicKey;
}

// Gives the outer MAC algorithm; the hash and MAC ids chosen for it sit inside its parameters. 0
// covers a null record and an unknown algorithm.
uint32_t CRMF_getAlgId(CRMF_PKMAC_S* mac) {
    int32_t cid = mac == nullptr ? 0 : X509_getCIDFromAlgId(mac->algId);
    return cid > 0 ? static_cast<uint32_t>(cid) : 0;
}

// Points into mac, so it must not be freed on its own and is valid no longer than mac.
SEC_AsnBits_S* CRMF_getMACValue(CRMF_PKMAC_S* mac) { return mac == nullptr ? nullptr : &mac->value; }

}  // extern "C"
