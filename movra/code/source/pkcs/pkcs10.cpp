// PKCS#10 certification requests: records and codec (a decoded request keeps its bytes), building with the
// challenge password and extension requests, signing, verification, getters and copies.
#include <cstring>

#include "pkcs_internal.h"
#include "sec_algtable.h"
#include "sec_hash.h"
#include "sec_pkcs10.h"
#include "sec_pki_error.h"
#include "sec_x509.h"
#include "../x509_extn_internal.h"
#include "../x509_received.h"

namespace {

// Turns certification requests into records and back, and fills, signs and checks them. A decoded
// request carries its received encoding beside the parsed fields; verification runs over those
// bytes, and each editing function drops them once its change is in place, so that later encodings
// come from the fields. A new request starts with key, subject and an empty attribute list, then
// gets its password and extensions, and is signed last, because the signature covers the
// attributes. Releasing a request wipes passwords both in the parsed values and in the kept bytes.
constexpr uint32_t kPubKeyInfoFailed = 0x73070001U;
// Algorithm id that sends signInt and PKCS10_verify down the digest-first path:
// X509_createSignatureData builds a digest from key and data, and the _ex calls sign or check that
// digest instead of the message.
constexpr uint32_t kSm2Asym = 296;
// Size in bytes of the stack buffer in signInt. Outside the SM2 path a key with a larger
// CRYPT_PKEY_sign_size is refused before signing, so longer signatures need this raised first.
constexpr uint32_t kMaxSignature = 516;
constexpr uint32_t kMaxDigest = 64;

// ---- Received bytes -----------------------------------------------------------------------------------------

// Wipes the challenge-password values of a request info; the kept bytes hold the password too.
void wipePasswords(PKCS10_REQINFO_S* info);

// The wipe has to come first, while the pointer and length still describe the buffer. Code that
// changes a request's fields must end with this call, or verification would go on using bytes that
// no longer match the fields.
void forgetReceived(PKCS10_REQ_S* req) {
    if (req->pucReceived != nullptr) {
        tamsec_cleanseData(req->pucReceived, req->uiReceivedLength);
    }
    movra_received::forget(req);
}

// The kept bytes are not a row of kReqTempl, so freeSeqSet would not find them by walking the
// template. They are dealt with here, before the record that points to them goes.
void freeReqKind(void* value, const ASN_TEMPL_S* entry) {
    if (value != nullptr) {
        forgetReceived(static_cast<PKCS10_REQ_S*>(value));
    }
    freeSeqSet(value, entry);
}

// A request info wipes its passwords whenever it is released, also as a copy of its own.
void freeInfoKind(void* value, const ASN_TEMPL_S* entry) {
    // Must run before freeSeqSet, while the attribute list can still be walked.
    wipePasswords(static_cast<PKCS10_REQINFO_S*>(value));
    freeSeqSet(value, entry);
}

// Decoding goes through movra_received so that the request gets its kept bytes together with the
// offset and length that infoBytes later uses to find the request info inside them.
uint32_t decodeReqKind(GenBuf* buffer, void* value, uint32_t* bytesDecoded, const ASN_TEMPL_S* entry,
                       uint32_t depth) {
    return movra_received::decodeKeeping<PKCS10_REQ_S>(buffer, value, bytesDecoded, entry, depth);
}

const ASN_FUNC_S kReqFuncs = {movra_received::encodeKept<PKCS10_REQ_S>, decodeReqKind, freeReqKind};
const ASN_FUNC_S kInfoFuncs = {DEncSeqSet, DDecSeq, freeInfoKind};

// ---- Templates -----------------------------------------------------------------------------------------------

const ASN_TEMPL_S kAttrElement = {&SEC_ATTR_S_item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};
// The one element template is a pointer, so the list nodes hold SEC_ATTR_S pointers; findAttribute
// and wipePasswords rely on that when they cast node data.
const ASN_ITEM_S kAttrSetItem = {&kAttrElement, &g_stAsnFuncSetOf, 0, 0x20, 17, 1, sizeof(SEC_List_S)};

// Rows stand in encoding order. The attributes row has implicit tag 0 and no optional flag, and
// PKCS10_createCertReq gives a new request an empty list for it.
const ASN_TEMPL_S kReqInfoTempl[] = {
    {&stAsnItemInt, 0, ASN_UNTAGGED, 0, offsetof(PKCS10_REQINFO_S, version), 0, nullptr},
    {&SEC_NAME_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(PKCS10_REQINFO_S, subject), 0, nullptr},
    {&SEC_PUBKEY_INFO_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(PKCS10_REQINFO_S, subjectPKInfo), 0, nullptr},
    {&kAttrSetItem, 0, ASN_IMPLICIT, ASN_POINTER, offsetof(PKCS10_REQINFO_S, attributes), 0, nullptr},
};
const ASN_TEMPL_S kReqTempl[] = {
    {&PKCS10_REQINFO_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(PKCS10_REQ_S, certificationRequestInfo), 0,
     nullptr},
    {&SEC_ALG_IDENTIFIER_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(PKCS10_REQ_S, signatureAlgorithm), 0,
     nullptr},
    {&stAsnItemBits, 0, ASN_UNTAGGED, 0, offsetof(PKCS10_REQ_S, signature), 0, nullptr},
};

}  // namespace

extern "C" {

// The 4 here and the 3 in the next item repeat the row counts of kReqInfoTempl and kReqTempl by
// hand; a row added to a template needs its count changed too.
const ASN_ITEM_S PKCS10_REQINFO_S_item = {kReqInfoTempl, &kInfoFuncs, 0, 0x20, 16, 4, sizeof(PKCS10_REQINFO_S)};
const ASN_ITEM_S PKCS10_REQ_S_item = {kReqTempl, &kReqFuncs, 0, 0x20, 16, 3, sizeof(PKCS10_REQ_S)};

}  // extern "C"

namespace {

// Hands the code back after reporting it, so a failure path can report and return in one
// expression. The macro supplies the line of the failing step.
uint32_t reported(uint32_t code, uint32_t line) {
    SEC_reportError(__FILE__, line, code, 0, 0);
    return code;
}
#define REPORTED(code) reported((code), __LINE__)

// Callers depend on cleared memory: PKCS10_createCertReq does not set the version, and its failure
// path releases records whose later pointers were not filled in yet.
template <typename T>
T* zeroed() {
    return static_cast<T*>(ASN_Malloc(sizeof(T)));
}


// A null element counts as no match, so the list walks need no check of their own.
bool isAttribute(const SEC_ATTR_S* attribute, uint32_t cid) {
    return attribute != nullptr &&
           SEC_getCID(reinterpret_cast<const SEC_AsnOid_S*>(&attribute->type)) == static_cast<SEC_CID>(cid);
}

// The first attribute of the CID, walking by node handles (the list's cursor is left alone).
SEC_ATTR_S* findAttribute(SEC_List_S* attributes, uint32_t cid) {
    if (attributes == nullptr) {
        return nullptr;
    }
    for (SEC_ListNode_S* node = SEC_LIST_firstNode(attributes); node != nullptr;
         node = SEC_LIST_getNextNode(attributes, node)) {
        auto* attribute = static_cast<SEC_ATTR_S*>(SEC_LIST_getData(node));
        if (isAttribute(attribute, cid)) {
            return attribute;
        }
    }
    return nullptr;
}

// Clears the text in place and frees nothing; the release stays with the caller.
void wipeDirectoryString(void* element) {
    auto* value = static_cast<X509_DIRECTORY_STRING_S*>(element);
    if (value != nullptr && value->text != nullptr && value->text->pucData != nullptr) {
        tamsec_cleanseData(value->text->pucData, value->text->uiLength);
    }
}

void wipeValues(SEC_List_S* values) {
    if (values == nullptr) {
        return;
    }
    for (SEC_ListNode_S* node = SEC_LIST_firstNode(values); node != nullptr; node = SEC_LIST_getNextNode(values, node)) {
        wipeDirectoryString(SEC_LIST_getData(node));
    }
}

// Walks the whole list instead of stopping at the first match as findAttribute does, because a
// decoded request may carry the password attribute more than once.
void wipePasswords(PKCS10_REQINFO_S* info) {
    if (info == nullptr || info->attributes == nullptr) {
        return;
    }
    SEC_List_S* attributes = info->attributes;
    for (SEC_ListNode_S* node = SEC_LIST_firstNode(attributes); node != nullptr;
         node = SEC_LIST_getNextNode(attributes, node)) {
        auto* attribute = static_cast<SEC_ATTR_S*>(SEC_LIST_getData(node));
        if (isAttribute(attribute, CID_CHALLENGE_PWD_ATTR)) {
            wipeValues(attribute->values);
        }
    }
}

// A null list gives false, so callers can pass an unchecked SEC_LIST_new result. On false the
// element still belongs to the caller.
bool appendEnd(SEC_List_S* list, void* element) {
    return list != nullptr && SEC_LIST_addElement(list, element, SEC_LIST_POS_END) == 0;
}

// A new attribute of the CID's OID with an empty value set; null after reporting.
SEC_ATTR_S* newAttribute(uint32_t cid) {
    auto* attribute = zeroed<SEC_ATTR_S>();
    if (attribute == nullptr) {
        REPORTED(SEC_ERR_MEMORY_ALLOCATION_FAILED);
        return nullptr;
    }
    const SEC_AsnOid_S* oid = SEC_getOID(static_cast<SEC_CID>(cid));
    if (oid == nullptr || SEC_cpyAsnOid(reinterpret_cast<SEC_AsnOid_S*>(&attribute->type), oid) != 0) {
        // A plain free is enough while the attribute owns nothing. Once the OID copy has
        // succeeded, as in the next failure path, it has to be released through its item.
        tamsec_free(attribute);
        REPORTED(SEC_ERR_DATA_COPY_FAILED);
        return nullptr;
    }
    attribute->values = SEC_LIST_new(sizeof(void*));
    if (attribute->values == nullptr) {
        movra_x509::freeWithItem(attribute, &SEC_ATTR_S_item);
        REPORTED(SEC_ERR_MEMORY_ALLOCATION_FAILED);
        return nullptr;
    }
    return attribute;
}

void freeDirectoryString(void* element) {
    wipeDirectoryString(element);
    movra_x509::freeWithItem(element, &X509_DIRECTORY_STRING_S_item);
}

// The elements and nodes go first, then the list head, which SEC_LIST_deleteAll leaves in place.
void freeValueSet(SEC_List_S* values, void (*freeElement)(void*)) {
    if (values != nullptr) {
        SEC_LIST_deleteAll(values, freeElement);
        tamsec_free(values);
    }
}

bool requestReady(const PKCS10_REQ_S* req) {
    return req != nullptr && req->certificationRequestInfo != nullptr &&
           req->certificationRequestInfo->attributes != nullptr;
}

void freeExtensionElement(void* element) { movra_x509::freeWithItem(element, &SEC_EXTN_S_item); }

// Shared body of the two extension functions, which differ in the attribute CID. The attribute is
// found or created, its value set holds one list of extensions, and a copy of the extension is
// appended to that list, so the caller keeps the one passed in.
uint32_t addExtension(PKCS10_REQ_S* req, SEC_EXTN_S* extension, uint32_t cid) {
    // The critical flag must be present even for an extension that is not critical; a null pointer
    // is not read as false.
    if (!requestReady(req) || extension == nullptr || extension->extnID.pucData == nullptr ||
        extension->extnID.uiLength == 0 || extension->extnValue.pucData == nullptr ||
        extension->extnValue.uiLength == 0 || extension->critical == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    SEC_List_S* attributes = req->certificationRequestInfo->attributes;
    SEC_ATTR_S* attribute = findAttribute(attributes, cid);
    if (attribute == nullptr) {
        attribute = newAttribute(cid);
        if (attribute == nullptr) {
            return SEC_ERR_DATA_COPY_FAILED;
        }
        if (!appendEnd(attributes, attribute)) {
            movra_x509::freeWithItem(attribute, &SEC_ATTR_S_item);
            return REPORTED(SEC_ERR_LIST_OPERATION_FAILED);
        }
    }
    if (attribute->values == nullptr) {
        attribute->values = SEC_LIST_new(sizeof(void*));
        if (attribute->values == nullptr) {
            return REPORTED(SEC_ERR_MEMORY_ALLOCATION_FAILED);
        }
    }
    // The value set gets its inner list once. After two calls with the same CID, values->count is
    // still 1 while the inner list holds 2 extensions: the second call skips this block and
    // appends to the first node's list.
    if (attribute->values->count == 0) {
        SEC_List_S* extensions = SEC_LIST_new(sizeof(SEC_EXTN_S));
        if (extensions == nullptr) {
            return REPORTED(SEC_ERR_MEMORY_ALLOCATION_FAILED);
        }
        if (!appendEnd(attribute->values, extensions)) {
            tamsec_free(extensions);
            return REPORTED(SEC_ERR_LIST_OPERATION_FAILED);
        }
    }
    auto* extensions = static_cast<SEC_List_S*>(SEC_LIST_getData(SEC_LIST_firstNode(attribute->values)));
    SEC_EXTN_S* copy = SEC_dupExtension(extension);
    if (copy == nullptr) {
        return REPORTED(SEC_ERR_DATA_COPY_FAILED);
    }
    if (!appendEnd(extensions, copy)) {
        freeExtensionElement(copy);
        return REPORTED(SEC_ERR_LIST_OPERATION_FAILED);
    }
    // Comes last, after the copy is in the list: the kept encoding lacks the new extension and
    // must not be used again.
    forgetReceived(req);
    return 0;
}

// The bytes of the request info: the received ones of a decoded request, or a new encoding in *owned (wiped and
// freed by the caller).
const uint8_t* infoBytes(PKCS10_REQ_S* req, uint32_t* length, uint8_t** owned) {
    *owned = nullptr;
    // A signature covers the exact bytes its signer encoded, and a new encoding of the parsed
    // fields could differ from them, so received bytes take precedence. They stay owned by the
    // request, and *owned remains null.
    if (req->pucReceived != nullptr) {
        *length = req->uiTbsLength;
        return req->pucReceived + req->uiTbsOffset;
    }
    *owned = AllEncode(req->certificationRequestInfo, length, &PKCS10_REQINFO_S_item, 0);
    return *owned;
}

void wipeFree(uint8_t* buffer, uint32_t length) {
    if (buffer != nullptr) {
        tamsec_cleanseData(buffer, length);
        tamsec_free(buffer);
    }
}

// Encodes the info, signs it, and replaces algorithm and signature in the request once everything
// that can fail has succeeded. A failed call therefore leaves an earlier signature in place.
uint32_t signInt(PKCS10_REQ_S* req, const SEC_PKEY_S* key, uint32_t asym, uint32_t hash) {
    if (req == nullptr || key == nullptr || req->certificationRequestInfo == nullptr ||
        req->certificationRequestInfo->version != 0) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    uint32_t infoLength = 0;
    // Encoded from the fields even when received bytes exist, because those are dropped at the end
    // and this encoding is the one the new signature must match. It contains the challenge
    // password, so it leaves through wipeFree on every path.
    uint8_t* info = AllEncode(req->certificationRequestInfo, &infoLength, &PKCS10_REQINFO_S_item, 0);
    if (info == nullptr) {
        return REPORTED(SEC_ERR_ENCODE_FAILED);
    }
    uint32_t signId = CRYPT_getSignFromHashAndAsymId(asym, hash);
    if (signId == 0) {
        wipeFree(info, infoLength);
        return REPORTED(SEC_ERR_INVALID_ALGORITHM_IDENTIFIER);
    }
    uint8_t signature[kMaxSignature] = {};
    uint32_t sigLength = sizeof(signature);
    uint32_t rc = 0;
    if (asym == kSm2Asym) {
        uint8_t digest[kMaxDigest] = {};
        uint32_t digestLength = sizeof(digest);
        rc = X509_createSignatureData(key, hash, info, infoLength, digest, &digestLength);
        if (rc != 0) {
            rc = SEC_ERR_SIGNING_FAILED;
        } else if (CRYPT_signData_ex(key, digest, digestLength, signature, &sigLength, kSm2Asym, hash) != 0) {
            rc = SEC_ERR_SIGNING_FAILED;
        }
    } else if (asym != CRYPT_PKEY_type(key)) {
        // CRYPT_sign writes into a fixed buffer, so the key's largest signature is compared with
        // its size before the call.
        rc = SEC_ERR_INVALID_ALGORITHM_IDENTIFIER;
    } else if (CRYPT_PKEY_sign_size(key) > sizeof(signature) ||
               CRYPT_sign(hash, key, info, infoLength, signature, &sigLength) != 0) {
        rc = SEC_ERR_SIGNING_FAILED;
    }
    wipeFree(info, infoLength);
    // The length reported by the signing call is checked before it serves as allocation size and
    // copy length.
    if (rc == 0 && (sigLength == 0 || sigLength > kMaxSignature)) {
        rc = SEC_ERR_SIGNING_FAILED;
    }
    if (rc != 0) {
        return REPORTED(rc);
    }
    if (SEC_getOID(static_cast<SEC_CID>(signId)) == nullptr) {
        return REPORTED(SEC_ERR_INVALID_CID);
    }
    // Both new parts are allocated before the request is touched, so running out of memory cannot
    // leave a new algorithm beside an old signature.
    SEC_ALG_IDENTIFIER_S* algorithm = X509_createAlgId(signId, nullptr);
    auto* bytes = static_cast<uint8_t*>(ASN_Malloc(sigLength));
    if (algorithm == nullptr || bytes == nullptr) {
        X509_freeAlgId(algorithm);
        tamsec_free(bytes);
        return REPORTED(algorithm == nullptr ? SEC_ERR_DATA_COPY_FAILED : SEC_ERR_MEMORY_ALLOCATION_FAILED);
    }
    std::memcpy(bytes, signature, sigLength);
    X509_freeAlgId(req->signatureAlgorithm);
    req->signatureAlgorithm = algorithm;
    FreeAsnBits(&req->signature);
    // The length is stored in bits with no unused ones: 256 signature bytes give 2048, which
    // PKCS10_verify turns back into (2048 + 7) / 8 = 256.
    req->signature = SEC_AsnBits_S{8 * sigLength, bytes, 0};
    forgetReceived(req);
    return 0;
}

// CID of a key algorithm identifier: 0 when outside the OID table or absent.
int32_t keyAlgorithm(const SEC_PUBKEY_INFO_S* info) {
    return info == nullptr || info->algorithm == nullptr
               ? 0
               : static_cast<int32_t>(SEC_getCID(reinterpret_cast<const SEC_AsnOid_S*>(&info->algorithm->algorithm)));
}

// The subject key with its parameters; code in *rc when null (the codes of PKCS10_extractPubKey).
SEC_PKEY_S* subjectKey(const PKCS10_REQ_S* req, uint32_t* rc) {
    const SEC_PUBKEY_INFO_S* info =
        req == nullptr || req->certificationRequestInfo == nullptr ? nullptr : req->certificationRequestInfo->subjectPKInfo;
    if (info == nullptr || info->algorithm == nullptr) {
        *rc = SEC_ERR_INVALID_ARGUMENT;
        return nullptr;
    }
    int32_t cid = keyAlgorithm(info);
    // keyAlgorithm answers 0 for an OID it cannot place, which gets its own code, apart from a
    // known OID that is not a key algorithm.
    if (cid <= 0) {
        *rc = SEC_ERR_INVALID_OID;
        return nullptr;
    }
    if (CRYPT_isValidAlgId(static_cast<uint32_t>(cid), CRYPT_ALG_KIND_PKEY) != 1) {
        *rc = SEC_ERR_INVALID_ALGORITHM_IDENTIFIER;
        return nullptr;
    }
    SEC_PKEY_S* key = X509_extractPublicKeyFromInfo(info);
    *rc = key == nullptr ? SEC_ERR_DECODE_FAILED : 0;
    return key;
}

}  // namespace

extern "C" {

// Name and key are copied into the request, so the caller keeps and frees its own. The result has
// no signature yet.
PKCS10_REQ_S* PKCS10_createCertReq(int32_t version, SEC_NAME_S* subject, const SEC_PKEY_S* pubKey) {
    if (version != 0 || subject == nullptr || pubKey == nullptr) {
        REPORTED(SEC_ERR_INVALID_ARGUMENT);
        return nullptr;
    }
    auto* req = zeroed<PKCS10_REQ_S>();
    auto* info = zeroed<PKCS10_REQINFO_S>();
    if (req == nullptr || info == nullptr) {
        // The two records are not linked yet, so each is freed by itself. After the assignment
        // below, PKCS10_freeCertReq releases both with whatever has been filled in.
        tamsec_free(req);
        tamsec_free(info);
        REPORTED(SEC_ERR_MEMORY_ALLOCATION_FAILED);
        return nullptr;
    }
    req->certificationRequestInfo = info;
    uint32_t rc = 0;
    if ((info->subjectPKInfo = X509_createPubKeyInfo(pubKey)) == nullptr) {
        rc = kPubKeyInfoFailed;
    } else if ((info->subject = SEC_dupName(subject)) == nullptr) {
        rc = SEC_ERR_DATA_COPY_FAILED;
    } else if ((info->attributes = SEC_LIST_new(sizeof(SEC_ATTR_S))) == nullptr) {
        rc = SEC_ERR_LIST_OPERATION_FAILED;
    }
    if (rc != 0) {
        REPORTED(rc);
        PKCS10_freeCertReq(req);
        return nullptr;
    }
    return req;
}

// Sets the password, replacing an earlier one: a second call swaps the value set of the existing
// attribute, so the request does not collect several. The bytes are copied, and the complete new
// value set is built before the request is changed.
uint32_t PKCS10_addChallengePwd(PKCS10_REQ_S* req, const uint8_t* password, uint32_t length) {
    if (!requestReady(req) || password == nullptr || length == 0) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    auto* value = zeroed<X509_DIRECTORY_STRING_S>();
    if (value == nullptr) {
        return REPORTED(SEC_ERR_MEMORY_ALLOCATION_FAILED);
    }
    value->text = x509_setStringToAsnOcts(length, reinterpret_cast<const char*>(password));
    if (value->text == nullptr) {
        tamsec_free(value);
        return REPORTED(SEC_ERR_MEMORY_ALLOCATION_FAILED);
    }
    // The string type follows the content: text that passes the printable check is stored as
    // printable, anything else as teletex. PKCS10_getChallengePwd returns the printable kind.
    value->choiceId = SEC_chkPrintableString(value->text) == 0 ? X509_STRING_PRINTABLE : X509_STRING_TELETEX;
    SEC_List_S* values = SEC_LIST_new(sizeof(void*));
    if (values == nullptr || !appendEnd(values, value)) {
        freeDirectoryString(value);
        tamsec_free(values);
        return REPORTED(values == nullptr ? SEC_ERR_MEMORY_ALLOCATION_FAILED : SEC_ERR_LIST_OPERATION_FAILED);
    }
    SEC_List_S* attributes = req->certificationRequestInfo->attributes;
    SEC_ATTR_S* attribute = findAttribute(attributes, CID_CHALLENGE_PWD_ATTR);
    if (attribute != nullptr) {
        // The old set goes through freeDirectoryString, which wipes the text before releasing it.
        freeValueSet(attribute->values, freeDirectoryString);
        attribute->values = values;
        forgetReceived(req);
        return 0;
    }
    attribute = newAttribute(CID_CHALLENGE_PWD_ATTR);
    if (attribute == nullptr) {
        freeValueSet(values, freeDirectoryString);
        return SEC_ERR_DATA_COPY_FAILED;
    }
    // newAttribute delivers an empty value list; it is released here so that the prepared one can
    // take its place.
    freeValueSet(attribute->values, freeDirectoryString);
    attribute->values = values;
    if (!appendEnd(attributes, attribute)) {
        // Releasing an attribute through its item does not pass through freeInfoKind, so the
        // password has to be wiped separately first.
        wipeValues(attribute->values);
        movra_x509::freeWithItem(attribute, &SEC_ATTR_S_item);
        return REPORTED(SEC_ERR_LIST_OPERATION_FAILED);
    }
    forgetReceived(req);
    return 0;
}

uint32_t PKCS10_addExtn(PKCS10_REQ_S* req, SEC_EXTN_S* extension) {
    return addExtension(req, extension, CID_EXTENSIONREQUEST);
}

// Keeps its extensions under another attribute CID than PKCS10_addExtn, so a request that uses
// both holds two separate lists.
uint32_t PKCS10_addExtnEx(PKCS10_REQ_S* req, SEC_EXTN_S* extension) {
    return addExtension(req, extension, CID_EXTENSIONREQ);
}

uint32_t PKCS10_signCertReq(PKCS10_REQ_S* req, const SEC_PKEY_S* privKey, int32_t hashId) {
    // signInt checks the key too, but only after CRYPT_PKEY_type would have been given it.
    if (privKey == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return signInt(req, privKey, CRYPT_PKEY_type(privKey), static_cast<uint32_t>(hashId));
}

uint32_t PKCS10_signCertReq_ex(PKCS10_REQ_S* req, const SEC_PKEY_S* privKey, int32_t asymId, int32_t hashId) {
    return signInt(req, privKey, static_cast<uint32_t>(asymId), static_cast<uint32_t>(hashId));
}

// Checks the signature with the key inside the request itself, so success shows that the signer
// held the matching private key; it does not vouch for the subject name.
uint32_t PKCS10_verify(PKCS10_REQ_S* req) {
    if (req == nullptr || req->certificationRequestInfo == nullptr || req->signature.pucData == nullptr ||
        req->signatureAlgorithm == nullptr || req->signatureAlgorithm->algorithm.pucData == nullptr ||
        req->certificationRequestInfo->version != 0) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    const SEC_PUBKEY_INFO_S* keyInfo = req->certificationRequestInfo->subjectPKInfo;
    int32_t keyAlg = keyAlgorithm(keyInfo);
    auto signId = static_cast<uint32_t>(X509_getCIDFromAlgId(req->signatureAlgorithm));
    uint32_t hash = CRYPT_getHashFromSignId(signId);
    uint32_t asym = CRYPT_getAsymFromSignId(signId);
    // Hash and key algorithm are both derived from the signature algorithm's id, and an id that
    // does not yield both ends here, before the key is decoded.
    if (keyAlg <= 0 || signId == 0 || hash == 0 || asym == 0) {
        return REPORTED(SEC_ERR_INVALID_ALGORITHM_IDENTIFIER);
    }
    SEC_PKEY_S* key = X509_extractPublicKeyFromInfo(keyInfo);
    if (key == nullptr) {
        return REPORTED(SEC_ERR_DECODE_FAILED);
    }
    uint8_t* owned = nullptr;
    uint32_t infoLength = 0;
    const uint8_t* info = infoBytes(req, &infoLength, &owned);
    if (info == nullptr) {
        CRYPT_PKEY_free(key);
        return REPORTED(SEC_ERR_ENCODE_FAILED);
    }
    // Rounds bits up to whole bytes: 2041 to 2048 bits all give 256.
    uint32_t sigLength = (req->signature.uiBitCount + 7) / 8;
    uint32_t rc = 0;
    if (asym == kSm2Asym) {
        uint8_t digest[kMaxDigest] = {};
        uint32_t digestLength = sizeof(digest);
        rc = X509_createSignatureData(key, hash, info, infoLength, digest, &digestLength);
        if (rc == 0) {
            rc = CRYPT_verifyData_ex(key, digest, digestLength, req->signature.pucData, sigLength, kSm2Asym, hash);
        }
    } else {
        rc = CRYPT_verify(hash, key, info, infoLength, req->signature.pucData, sigLength);
    }
    // Only an encoding made for this call is released; for a decoded request owned is null, and
    // the kept bytes stay with the request.
    wipeFree(owned, infoLength);
    CRYPT_PKEY_free(key);
    return rc == 0 ? 0 : REPORTED(SEC_ERR_SIGN_VERIFY_FAILED);
}

// The caller owns the returned key and frees it with CRYPT_PKEY_free.
SEC_PKEY_S* PKCS10_extractPubKey(const PKCS10_REQ_S* req) {
    uint32_t rc = 0;
    SEC_PKEY_S* key = subjectKey(req, &rc);
    if (key == nullptr) {
        REPORTED(rc);
    }
    return key;
}

// The name is borrowed from the request and must not be freed. Edits made through it do not drop
// the received bytes.
SEC_NAME_S* PKCS10_getSubject(const PKCS10_REQ_S* req) {
    if (req == nullptr || req->certificationRequestInfo == nullptr) {
        REPORTED(SEC_ERR_INVALID_ARGUMENT);
        return nullptr;
    }
    return req->certificationRequestInfo->subject;
}

uint32_t PKCS10_getVersion(const PKCS10_REQ_S* req) {
    if (req == nullptr || req->certificationRequestInfo == nullptr) {
        return REPORTED(SEC_ERR_INVALID_ARGUMENT);
    }
    return static_cast<uint32_t>(req->certificationRequestInfo->version);
}

// Looks under CID_EXTENSIONREQUEST, the attribute PKCS10_addExtn fills, and not under the one used
// by PKCS10_addExtnEx. The list is borrowed from the request.
SEC_List_S* PKCS10_getExtnList(PKCS10_REQ_S* req) {
    SEC_ATTR_S* attribute =
        req == nullptr || req->certificationRequestInfo == nullptr
            ? nullptr
            : findAttribute(req->certificationRequestInfo->attributes, CID_EXTENSIONREQUEST);
    if (attribute == nullptr || attribute->values == nullptr || attribute->values->first == nullptr ||
        attribute->values->first->data == nullptr) {
        REPORTED(SEC_ERR_INVALID_ATTRIBUTE);
        return nullptr;
    }
    auto* extensions = static_cast<SEC_List_S*>(attribute->values->first->data);
    // Rewinds the cursor, so a caller that steps through the list begins at the first extension
    // even after an earlier walk.
    SEC_LIST_first(extensions);
    return extensions;
}

// Returns a pointer into the request, valid until the password is replaced or the request freed.
// Use *length for its end.
const uint8_t* PKCS10_getChallengePwd(PKCS10_REQ_S* req, uint32_t* length) {
    SEC_ATTR_S* attribute =
        req == nullptr || req->certificationRequestInfo == nullptr || length == nullptr
            ? nullptr
            : findAttribute(req->certificationRequestInfo->attributes, CID_CHALLENGE_PWD_ATTR);
    const X509_DIRECTORY_STRING_S* value =
        attribute == nullptr || attribute->values == nullptr || attribute->values->first == nullptr
            ? nullptr
            : static_cast<const X509_DIRECTORY_STRING_S*>(attribute->values->first->data);
    if (value == nullptr || value->choiceId != X509_STRING_PRINTABLE || value->text == nullptr ||
        value->text->pucData == nullptr || value->text->uiLength == 0) {
        REPORTED(SEC_ERR_INVALID_ATTRIBUTE);
        return nullptr;
    }
    *length = value->text->uiLength;
    return value->text->pucData;
}

uint8_t* PKCS10_encodeCertReq(PKCS10_REQ_S* req, uint32_t* length) {
    uint8_t* der = AllEncode(req, length, &PKCS10_REQ_S_item, 0);
    if (der == nullptr || *length == 0) {
        tamsec_free(der);
        REPORTED(SEC_ERR_ENCODE_FAILED);
        return nullptr;
    }
    return der;
}

PKCS10_REQ_S* PKCS10_decodeCertReq(const uint8_t* der, int32_t length, uint32_t* used) {
    if (der == nullptr || length <= 0 || used == nullptr) {
        return nullptr;
    }
    return static_cast<PKCS10_REQ_S*>(AllDecode(der, static_cast<uint32_t>(length), used, &PKCS10_REQ_S_item, 0));
}

void PKCS10_freeCertReq(PKCS10_REQ_S* req) { movra_x509::freeWithItem(req, &PKCS10_REQ_S_item); }

// Copies through the request's item, so the copy is released with PKCS10_freeCertReq like any
// other request.
PKCS10_REQ_S* PKCS10_dupCertReq(PKCS10_REQ_S* req) {
    return req == nullptr ? nullptr : static_cast<PKCS10_REQ_S*>(AllDup(req, &PKCS10_REQ_S_item, 0));
}

PKCS10_REQINFO_S* PKCS10_dupCertReqInfo(PKCS10_REQINFO_S* info) {
    return info == nullptr ? nullptr : static_cast<PKCS10_REQINFO_S*>(AllDup(info, &PKCS10_REQINFO_S_item, 0));
}

SEC_List_S* PKCS10_dupAttrList(SEC_List_S* attributes) {
    return attributes == nullptr ? nullptr : static_cast<SEC_List_S*>(AllDup(attributes, &SeqOf_SEC_ATTR_S_item, 0));
}

}  // extern "C"
