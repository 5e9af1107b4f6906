// SubjectPublicKeyInfo over the key encodings: the public-key algorithm's parameters are decoded by the OID
// through a five-row map, the key bits by the key kind.
#include <cstddef>

#include "sec_cid.h"
#include "sec_error.h"
#include "sec_key_enc.h"
#include "sec_pki_error.h"
#include "sec_pubkey_info.h"
#include "tamsec_osal.h"

namespace {

constexpr uint32_t kDecodeFailed = 0x73010011U;

}  // namespace

extern "C" {

ASN_ANY_MAP_S SEC_ALG_PUB_IDENTIFIER_S_ASNANY_map[] = {
    {{SEC_getOID(CID_DSA)}, &DSA_PARA_S_any_templ},
    {{SEC_getOID(CID_DH)}, &DH_PARA_S_any_templ},
    {{SEC_getOID(CID_ECKEY)}, &EC_PARA_S_any_templ},
    {{SEC_getOID(CID_ECKEY_WAPI)}, &EC_PARA_S_any_templ},
    {{SEC_getOID(CID_RSA)}, &AsnNull_any_templ},
};

}  // extern "C"

namespace {

const ASN_ITEM_S kPubAnyItem = {SEC_ALG_PUB_IDENTIFIER_S_ASNANY_map, &g_stAsnFuncAsnAny, 0, 0, 0, 5, sizeof(void*)};
const ASN_TEMPL_S kAlgTempl[] = {
    {&stAsnItemOid, 0, ASN_UNTAGGED, 0, offsetof(SEC_ALG_PUB_IDENTIFIER_S, algorithm), 0, nullptr},
    {&kPubAnyItem, 0, ASN_UNTAGGED, ASN_ANY_BY_OID | ASN_OPTIONAL, offsetof(SEC_ALG_PUB_IDENTIFIER_S, parameters),
     offsetof(SEC_ALG_PUB_IDENTIFIER_S, algorithm), nullptr},
};
const ASN_TEMPL_S kInfoTempl[] = {
    {&SEC_ALG_PUB_IDENTIFIER_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(SEC_PUBKEY_INFO_S, algorithm), 0,
     nullptr},
    {&stAsnItemBits, 0, ASN_UNTAGGED, 0, offsetof(SEC_PUBKEY_INFO_S, subjectPublicKey), 0, nullptr},
};

}  // namespace

extern "C" {

const ASN_ITEM_S SEC_ALG_PUB_IDENTIFIER_S_item = {kAlgTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 2,
                                                  sizeof(SEC_ALG_PUB_IDENTIFIER_S)};
const ASN_ITEM_S SEC_PUBKEY_INFO_S_item = {kInfoTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 2, sizeof(SEC_PUBKEY_INFO_S)};

uint8_t* X509_encodePubKeyInfo(SEC_PUBKEY_INFO_S* info, uint32_t* length) {
    return AllEncode(info, length, &SEC_PUBKEY_INFO_S_item, 0);
}

SEC_PUBKEY_INFO_S* X509_decodePubKeyInfo(const uint8_t* input, uint32_t length, uint32_t* used) {
    return static_cast<SEC_PUBKEY_INFO_S*>(AllDecode(input, length, used, &SEC_PUBKEY_INFO_S_item, 0));
}

void X509_freePubKeyInfo(SEC_PUBKEY_INFO_S* info) {
    if (info != nullptr) {
        AllFree(info, &SEC_PUBKEY_INFO_S_item, 0);
        tamsec_free(info);
    }
}

SEC_ALG_PUB_IDENTIFIER_S* X509_getAlgIdFromPubKeyInfo(const SEC_PUBKEY_INFO_S* info) {
    return info == nullptr ? nullptr : info->algorithm;
}

SEC_PUBKEY_INFO_S* X509_createPubKeyInfo(const SEC_PKEY_S* key) {
    if (key == nullptr) {
        return nullptr;
    }
    const SEC_AsnOid_S* oid = SEC_getOID(key->ulAlgId);
    // The parameters travel as a copy held by the encoded record; the encoding is decoded back into a record
    // that owns everything, so the key keeps its own.
    SEC_ALG_PUB_IDENTIFIER_S alg{};
    SEC_PUBKEY_INFO_S info{};
    void* params = nullptr;
    switch (key->ulAlgId) {
        case CID_RSA:
            break;
        case CID_DSA:
        case CID_DH:
        case CID_ECKEY:
        case CID_ECDH:
            params = CRYPT_PKEY_getAlgParams(key);
            break;
        default:
            return nullptr;
    }
    if (oid == nullptr || oid->uiLength == 0) {
        return nullptr;
    }
    alg.algorithm.uiLength = oid->uiLength;
    alg.algorithm.pucData = const_cast<unsigned char*>(oid->pucData);
    uint8_t null = 0;
    alg.parameters = key->ulAlgId == CID_RSA ? static_cast<void*>(&null) : params;
    uint32_t keyLength = 0;
    uint8_t* keyBits = SEC_encodePubKey(key, &keyLength);
    if (keyBits == nullptr || keyLength == 0) {
        tamsec_free(keyBits);
        return nullptr;
    }
    info.algorithm = &alg;
    info.subjectPublicKey.uiBitCount = 8 * keyLength;
    info.subjectPublicKey.pucData = keyBits;
    uint32_t length = 0;
    uint8_t* der = AllEncode(&info, &length, &SEC_PUBKEY_INFO_S_item, 0);
    tamsec_free(keyBits);
    if (der == nullptr) {
        return nullptr;
    }
    uint32_t used = 0;
    SEC_PUBKEY_INFO_S* made = X509_decodePubKeyInfo(der, length, &used);
    tamsec_free(der);
    return made;
}

SEC_PKEY_S* X509_extractPublicKeyFromInfo(const SEC_PUBKEY_INFO_S* info) {
    if (info == nullptr || info->algorithm == nullptr || info->subjectPublicKey.pucData == nullptr) {
        return nullptr;
    }
    uint32_t cid = SEC_getCID(reinterpret_cast<const SEC_AsnOid_S*>(&info->algorithm->algorithm));
    uint32_t bytes = (info->subjectPublicKey.uiBitCount + 7) / 8;
    uint32_t used = 0;
    SEC_PKEY_S* key = SEC_decodePubKey(cid, info->subjectPublicKey.pucData, bytes, &used);
    if (key != nullptr && used != bytes) {
        CRYPT_PKEY_free(key);
        SEC_reportError(__FILE__, __LINE__, kDecodeFailed, 0, 0);
        return nullptr;
    }
    if (key != nullptr && cid != CID_RSA &&
        (info->algorithm->parameters == nullptr || CRYPT_PKEY_setAlgParams(key, info->algorithm->parameters) != 0)) {
        CRYPT_PKEY_free(key);
        return nullptr;
    }
    return key;
}

}  // extern "C"
