// PKCS#12: safe bags and their attributes, bag lists, the authenticated safe of plain and password-encrypted
// elements, and the PFX with its password MAC (checked before a password change re-MACs the file) or signature.
#include <cstddef>
#include <cstring>

#include "pkcs_internal.h"
#include "sec_cid.h"
#include "sec_hmac.h"
#include "sec_pkcs12.h"
#include "sec_pkcs5.h"
#include "sec_pki_error.h"

namespace {

using namespace movra_pkcs;

// Builds and opens password stores in layers: a key, certificate, CRL or secret becomes a safe
// bag, bags form a list, each list becomes one message of the authenticated safe (plain,
// password-encrypted or enveloped), and the encoded safe goes into a PFX with a MAC or signature.
// Reading runs the other way. The lists carry a cursor that the extracting functions read and move
// on, so their order of calls matters. Functions that add a bag or an attribute store a copy,
// while several getters return pointers into the structure they were given.
constexpr uint32_t kErrBufferCopy = 0x73010004U;
constexpr uint32_t kErrEnvelopedCreation = 0x73010009U;
constexpr uint32_t kErrListOperation = 0x7301003DU;
constexpr uint32_t kErrGetContent = 0x73080001U;
constexpr uint32_t kErrGetSimpleData = 0x73080002U;
constexpr uint32_t kErrPbeOperation = 0x73080003U;
constexpr uint32_t kErrInvalidAuthSafe = 0x73080004U;
// Written into each new MAC record and used for its key derivation; reading takes the count from
// the file instead.
constexpr int32_t kMacIterations = 1000;
// Bytes of MAC key derived, equal to the 20-byte output of SHA-1.
constexpr uint32_t kMacLength = 20;

// One template for each kind of bag value. All are pointers at offset 0, since the value is a
// single void pointer whose type is picked through the map below.
const ASN_TEMPL_S kKeyBagAny = {&PKCS8_PRIVKEY_S_item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};
const ASN_TEMPL_S kShroudedAny = {&PKCS8_ENCRYPTED_PRIVKEY_S_item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};
const ASN_TEMPL_S kBagAny = {&PKCS12_BAG_S_item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};
const ASN_TEMPL_S kSecretAny = {&stAsnItemOct, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};
const ASN_TEMPL_S kNestedAny = {&SeqOf_PKCS12_SAFEBAG_S_item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};

}  // namespace

extern "C" {

// Ties a bag's OID to the template of its value, for the codec and for pkcs12_bagToSafeBag. That
// function compares OID pointers, not bytes, so the keys must come from SEC_getOID. The row count
// is repeated as 6 in kSafeBagAnyItem.
ASN_ANY_MAP_S PKCS12_SAFEBAG_S_ASNANY_map[] = {
    {{SEC_getOID(CID_KEYBAG)}, &kKeyBagAny},        {{SEC_getOID(CID_PKCS8SHROUDEDKEYBAG)}, &kShroudedAny},
    {{SEC_getOID(CID_CERTBAG)}, &kBagAny},          {{SEC_getOID(CID_CRLBAG)}, &kBagAny},
    {{SEC_getOID(CID_SECRETBAG)}, &kSecretAny},     {{SEC_getOID(CID_SAFECONTENTSBAG)}, &kNestedAny},
};

}  // extern "C"

namespace {

const ASN_TEMPL_S kBagTempl[] = {
    {&stAsnItemOid, 0, ASN_UNTAGGED, 0, offsetof(PKCS12_BAG_S, bagType), 0, nullptr},
    {&stAsnItemOct, 0, ASN_EXPLICIT, 0, offsetof(PKCS12_BAG_S, bagValue), 0, nullptr},
};
const ASN_ITEM_S kSafeBagAnyItem = {PKCS12_SAFEBAG_S_ASNANY_map, &g_stAsnFuncAsnAny, 0, 0, 0, 6, sizeof(void*)};
// The type of bagValue is looked up by the OID at the offset of bagId, so the bagId row has to
// stay ahead of it: the decoder must have read the id before it can choose the value's template.
const ASN_TEMPL_S kSafeBagTempl[] = {
    {&stAsnItemOid, 0, ASN_UNTAGGED, 0, offsetof(PKCS12_SAFEBAG_S, bagId), 0, nullptr},
    {&kSafeBagAnyItem, 0, ASN_EXPLICIT, ASN_ANY_BY_OID, offsetof(PKCS12_SAFEBAG_S, bagValue),
     offsetof(PKCS12_SAFEBAG_S, bagId), nullptr},
    {&g_attrSetItem, 0, ASN_UNTAGGED, ASN_POINTER | ASN_OPTIONAL, offsetof(PKCS12_SAFEBAG_S, bagAttributes), 0,
     nullptr},
};
const ASN_TEMPL_S kSafeBagElement = {&PKCS12_SAFEBAG_S_item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};
const ASN_TEMPL_S kMsgElement = {&PKCS7_MSG_S_item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};
// The MAC field borrows the encrypted-private-key record because it has the needed shape, an
// algorithm identifier followed by an octet string. Here encryptionAlgorithm holds the digest
// algorithm and encryptedData the MAC value.
const ASN_TEMPL_S kMacDataTempl[] = {
    {&PKCS8_ENCRYPTED_PRIVKEY_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(PKCS12_MACDATA_S, mac), 0, nullptr},
    {&stAsnItemOct, 0, ASN_UNTAGGED, 0, offsetof(PKCS12_MACDATA_S, macSalt), 0, nullptr},
    {&stAsnItemInt, 0, ASN_UNTAGGED, ASN_POINTER | ASN_DEFAULT, offsetof(PKCS12_MACDATA_S, iterations), 0,
     &g_iAsnIntDeflt1},
};
// macData is optional: a PFX made by PKCS12_createPFXWithPubKey leaves it null and is protected by
// the signature in authSafe.
const ASN_TEMPL_S kPfxTempl[] = {
    {&stAsnItemInt, 0, ASN_UNTAGGED, 0, offsetof(PKCS12_PFX_S, version), 0, nullptr},
    {&PKCS7_MSG_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(PKCS12_PFX_S, authSafe), 0, nullptr},
    {&PKCS12_MACDATA_S_item, 0, ASN_UNTAGGED, ASN_POINTER | ASN_OPTIONAL, offsetof(PKCS12_PFX_S, macData), 0,
     nullptr},
};

// Answers 0 for a null bag or one without an id, so a getter that compares the result with a bag
// type also covers a null bag before it reads bagValue.
uint32_t typeOf(const PKCS12_SAFEBAG_S* bag) {
    return bag == nullptr || bag->bagId.pucData == nullptr ? 0 : SEC_getCID(&bag->bagId);
}

// On false the list has not taken the element, and the caller must free it. A null list also gives
// false.
bool appendEnd(SEC_List_S* list, void* element) {
    return list != nullptr && SEC_LIST_addElement(list, element, SEC_LIST_POS_END) == 0;
}

// The current element and the cursor moved on; null when there is none.
void* takeCurrent(SEC_List_S* list) {
    if (list == nullptr || list->curr == nullptr) {
        return nullptr;
    }
    void* element = list->curr->data;
    // The element is read before the cursor moves. At the end of the list curr becomes null and
    // the next call returns null.
    SEC_LIST_next(list);
    return element;
}

// A data message holding an encoding, which is wiped and freed; null (*code set) on failure.
PKCS7_MSG_S* dataMessageOf(uint8_t* der, uint32_t length, uint32_t* code) {
    // The encoder's failure is handled here, so callers can pass its result unchecked. This case
    // sets the code without reporting it, while a failed message creation is also reported.
    if (der == nullptr) {
        *code = SEC_ERR_ENCODE_FAILED;
        return nullptr;
    }
    PKCS7_MSG_S* message = PKCS7_createSimple(der, length);
    // The encoding may hold private keys in the clear. It can be dropped at once because the
    // message keeps its own copy, and callers must not use der afterwards.
    tamsec_cleanseData(der, length);
    tamsec_free(der);
    if (message == nullptr) {
        MOVRA_REPORT(SEC_ERR_SIMPLE_DATA_CREATION_FAILED);
        *code = SEC_ERR_SIMPLE_DATA_CREATION_FAILED;
    }
    return message;
}

// A data message holding the DER of a bag list.
PKCS7_MSG_S* bagListMessage(SEC_List_S* bagList, uint32_t* code) {
    uint32_t length = 0;
    uint8_t* der = pkcs12_encodeBagList(bagList, &length);
    return dataMessageOf(der, length, code);
}

// Accepts a data message only, both for plain elements and for the results of decryption. The
// returned list is newly decoded and does not depend on the message, so callers free a decrypted
// message straight after.
SEC_List_S* bagListOfData(PKCS7_MSG_S* data) {
    const SEC_AsnOcts_S* octets =
        data == nullptr || data->contentType != CID_PKCS7_SIMPLEDATA ? nullptr
                                                                      : static_cast<SEC_AsnOcts_S*>(data->content);
    if (octets == nullptr || octets->pucData == nullptr) {
        MOVRA_REPORT(kErrGetSimpleData);
        return nullptr;
    }
    uint32_t used = 0;
    return pkcs12_decodeBagList(octets->pucData, octets->uiLength, 1, &used);
}

// The encoded authenticated safe of a PFX (borrowed), or null.
const SEC_AsnOcts_S* encodedAuthSafe(PKCS12_PFX_S* pfx) {
    // PKCS12_getIntegrityMode answers 0 or 1 only when authSafe and its content exist, so both
    // branches may follow those pointers without checking again.
    switch (PKCS12_getIntegrityMode(pfx)) {
        case 1:
            return static_cast<SEC_AsnOcts_S*>(pfx->authSafe->content);
        case 0: {
            auto* sd = static_cast<PKCS7_SIGNED_S*>(pfx->authSafe->content);
            // In a signed PFX the safe sits one level deeper, as the content that was signed, and
            // it must itself be of the data type.
            if (sd->contentInfo == nullptr || sd->contentInfo->content == nullptr ||
                SEC_getCID(&sd->contentInfo->contentType) != CID_PKCS7_SIMPLEDATA) {
                MOVRA_REPORT(kErrGetContent);
                return nullptr;
            }
            return static_cast<SEC_AsnOcts_S*>(sd->contentInfo->content);
        }
        default:
            return nullptr;
    }
}

// HMAC-SHA1 under the PKCS#12 MAC key: 0 or the failing code (the key wiped).
uint32_t computeMac(const uint8_t* password, uint32_t passwordLength, const SEC_AsnOcts_S& salt, int32_t iterations,
                    const SEC_AsnOcts_S& data, uint8_t* mac, uint32_t* macLength) {
    SecretBuf key(kMacLength);
    if (!key.ok()) {
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    // Keeps a negative count from wrapping around: -1 cast directly would ask for 4294967295
    // rounds, while here it becomes 0.
    const uint32_t count = iterations <= 0 ? 0 : static_cast<uint32_t>(iterations);
    // The 3 is the purpose number that the PKCS#12 derivation assigns to MAC keys, which keeps
    // this key apart from encryption keys made from the same password and salt.
    if (PKCS5_p12KeyIVGen(CID_SHA1, password, passwordLength, salt.pucData, salt.uiLength, 3, count, kMacLength,
                          key.get()) != 0) {
        return SEC_ERR_KEY_DERIVATION_FAILED;
    }
    *macLength = 64;
    return CRYPT_hmac_sf(CID_HMAC_SHA1, key.get(), kMacLength, data.pucData, data.uiLength, mac, macLength);
}

// Recomputes the MAC over the encoded safe with the salt and count stored in the file and compares
// it with the stored value. It returns the code without reporting it; the public callers do that.
uint32_t checkMac(PKCS12_PFX_S* pfx, const uint8_t* password, uint32_t passwordLength) {
    if (pfx == nullptr || password == nullptr || passwordLength == 0) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    const SEC_AsnOcts_S* data = encodedAuthSafe(pfx);
    if (data == nullptr || data->pucData == nullptr) {
        return SEC_ERR_NULL_POINTER_ENCOUNTERED;
    }
    if (pfx->macData == nullptr || pfx->macData->mac == nullptr || pfx->macData->mac->encryptionAlgorithm == nullptr) {
        return SEC_ERR_NULL_POINTER_ENCOUNTERED;
    }
    // Only SHA-1 MACs are read; files written with another MAC digest (SHA-256) are refused.
    if (SEC_getCID(reinterpret_cast<const SEC_AsnOid_S*>(&pfx->macData->mac->encryptionAlgorithm->algorithm)) !=
        CID_SHA1) {
        return SEC_ERR_INVALID_CID;
    }
    // An absent count means 1, the default that kMacDataTempl declares for the field.
    const int32_t iterations = pfx->macData->iterations == nullptr ? 1 : *pfx->macData->iterations;
    uint8_t mac[64] = {};
    uint32_t macLength = 0;
    uint32_t r = computeMac(password, passwordLength, pfx->macData->macSalt, iterations, *data, mac, &macLength);
    const SEC_AsnOcts_S& expected = pfx->macData->mac->encryptedData;
    // The lengths are compared first, so memcmp does not read past a stored value that is shorter
    // than the computed one.
    if (r == 0 && (macLength != expected.uiLength || std::memcmp(mac, expected.pucData, macLength) != 0)) {
        r = SEC_ERR_INVALID_MAC;
    }
    tamsec_cleanseData(mac, sizeof(mac));
    return r;
}

}  // namespace

extern "C" {

// The sixth number in each of these items is the row count of its template and must follow changes
// there: 2 for a bag, 3 for a safe bag, MAC data and PFX, 1 for the lists.
const ASN_ITEM_S PKCS12_BAG_S_item = {kBagTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 2, sizeof(PKCS12_BAG_S)};
const ASN_ITEM_S PKCS12_SAFEBAG_S_item = {kSafeBagTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 3, sizeof(PKCS12_SAFEBAG_S)};
const ASN_ITEM_S SeqOf_PKCS12_SAFEBAG_S_item = {&kSafeBagElement, &g_stAsnFuncSeqOf, 0, 0x20, 16, 1,
                                                sizeof(SEC_List_S)};
const ASN_ITEM_S SeqOf_PKCS7_MSG_S_item = {&kMsgElement, &g_stAsnFuncSeqOf, 0, 0x20, 16, 1, sizeof(SEC_List_S)};
const ASN_ITEM_S PKCS12_MACDATA_S_item = {kMacDataTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 3, sizeof(PKCS12_MACDATA_S)};
const ASN_ITEM_S PKCS12_PFX_S_item = {kPfxTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 3, sizeof(PKCS12_PFX_S)};

// ---- Safe bags and attributes --------------------------------------------------------------------------------

PKCS12_SAFEBAG_S* pkcs12_bagToSafeBag(void* value, uint32_t bagType) {
    const ASN_ITEM_S* item = nullptr;
    // Finds the codec item for the bag type; a type without a row leaves item null and is refused
    // below.
    for (const ASN_ANY_MAP_S& row : PKCS12_SAFEBAG_S_ASNANY_map) {
        if (row.key.oid == SEC_getOID(static_cast<SEC_CID>(bagType))) {
            item = row.entry->item;
        }
    }
    const SEC_AsnOid_S* oid = SEC_getOID(static_cast<SEC_CID>(bagType));
    // Ownership of value passes to this function. On success the safe bag holds it, and on failure
    // the callers do no cleanup of their own.
    if (value == nullptr || item == nullptr || oid == nullptr || oid->uiLength == 0) {
        MOVRA_REPORT(SEC_ERR_INVALID_OID);
        freeWith(value, item);
        return nullptr;
    }
    auto* bag = zeroed<PKCS12_SAFEBAG_S>();
    if (bag == nullptr || SEC_cpyAsnOid(&bag->bagId, oid) != 0) {
        MOVRA_REPORT(kErrBufferCopy);
        tamsec_free(bag);
        freeWith(value, item);
        return nullptr;
    }
    bag->bagValue = value;
    return bag;
}

namespace {

// Wraps the DER of a certificate or CRL in the inner bag record and then in a safe bag of the
// given type. It takes over der; a null der, from a missing object or a failed encoding, passes
// through as a null result.
PKCS12_SAFEBAG_S* derBag(uint8_t* der, uint32_t length, uint32_t bagType) {
    if (der == nullptr) {
        return nullptr;
    }
    auto* bag = zeroed<PKCS12_BAG_S>();
    const SEC_AsnOid_S* oid = SEC_getOID(CID_X509CERTIFICATE);
    if (bag == nullptr || oid == nullptr || SEC_cpyAsnOid(&bag->bagType, oid) != 0) {
        MOVRA_REPORT(kErrBufferCopy);
        tamsec_free(bag);
        tamsec_free(der);
        return nullptr;
    }
    // The bytes are adopted without a copy, so from here on they are released together with the
    // bag.
    bag->bagValue.pucData = der;
    bag->bagValue.uiLength = length;
    return pkcs12_bagToSafeBag(bag, bagType);
}

}  // namespace

PKCS12_SAFEBAG_S* PKCS12_certToSafeBag(X509_CERT_S* cert, void* /*unused1*/, void* /*unused2*/) {
    uint32_t length = 0;
    uint8_t* der = cert == nullptr ? nullptr : X509_encodeCert(cert, &length);
    return derBag(der, length, CID_CERTBAG);
}

PKCS12_SAFEBAG_S* PKCS12_crlToSafeBag(X509_CRL_S* crl, void* /*unused1*/, void* /*unused2*/) {
    uint32_t length = 0;
    uint8_t* der = crl == nullptr ? nullptr : X509CRL_encode(crl, &length);
    return derBag(der, length, CID_CRLBAG);
}

PKCS12_SAFEBAG_S* PKCS12_dataToSafeBag(const uint8_t* data, uint32_t length, void* /*unused*/) {
    if (data == nullptr || length == 0) {
        return nullptr;
    }
    // The const is cast away just to build a temporary view for SEC_dupAsnOcts. The safe bag gets
    // the copy, and the caller's data is left alone.
    SEC_AsnOcts_S value{length, const_cast<uint8_t*>(data)};
    SEC_AsnOcts_S* copy = SEC_dupAsnOcts(&value);
    return copy == nullptr ? nullptr : pkcs12_bagToSafeBag(copy, CID_SECRETBAG);
}

// The bag receives a copy, so the caller still owns key and must free it.
PKCS12_SAFEBAG_S* PKCS12_privKeyToSafeBag(PKCS8_PRIVKEY_S* key) {
    PKCS8_PRIVKEY_S* copy = key == nullptr ? nullptr : PKCS8_dupPrivateKey(key);
    return copy == nullptr ? nullptr : pkcs12_bagToSafeBag(copy, CID_KEYBAG);
}

PKCS12_SAFEBAG_S* PKCS12_encryptedPrivKeyToSafeBag(PKCS8_ENCRYPTED_PRIVKEY_S* key) {
    PKCS8_ENCRYPTED_PRIVKEY_S* copy = key == nullptr ? nullptr : PKCS8_dupEncryptedPrivateKey(key);
    if (copy == nullptr) {
        MOVRA_REPORT(SEC_ERR_NULL_POINTER_ENCOUNTERED);
        return nullptr;
    }
    return pkcs12_bagToSafeBag(copy, CID_PKCS8SHROUDEDKEYBAG);
}

// Builds a friendly-name or local-key-id attribute; other CIDs are refused. The value is copied as
// the octets given, with no conversion of text.
SEC_ATTR_S* PKCS12_createAttribute(uint32_t cid, SEC_AsnOcts_S* value, void* /*unused*/) {
    if (cid != CID_FRIENDLYNAME && cid != CID_LOCALKEYID) {
        MOVRA_REPORT(SEC_ERR_INVALID_ATTRIBUTE);
        return nullptr;
    }
    if (value == nullptr || value->pucData == nullptr || value->uiLength == 0) {
        return nullptr;
    }
    const SEC_AsnOid_S* oid = SEC_getOID(static_cast<SEC_CID>(cid));
    auto* attribute = zeroed<SEC_ATTR_S>();
    if (attribute == nullptr || oid == nullptr ||
        SEC_cpyAsnOid(reinterpret_cast<SEC_AsnOid_S*>(&attribute->type), oid) != 0) {
        MOVRA_REPORT(kErrBufferCopy);
        tamsec_free(attribute);
        return nullptr;
    }
    SEC_AsnOcts_S* copy = SEC_dupAsnOcts(value);
    attribute->values = SEC_LIST_new(sizeof(SEC_AsnOcts_S));
    // A failed list allocation is caught here too, since appendEnd refuses a null list. The copy
    // is freed separately because the attribute does not own it yet.
    if (copy == nullptr || !appendEnd(attribute->values, copy)) {
        SEC_freeAsnOcts(copy);
        freeWith(attribute, &SEC_ATTR_S_item);
        MOVRA_REPORT(SEC_ERR_INVALID_ATTRIBUTE);
        return nullptr;
    }
    return attribute;
}

SEC_AsnOcts_S* PKCS12_getAttributeVal(SEC_ATTR_S* attribute, int32_t* cid) {
    const uint32_t type =
        attribute == nullptr ? 0 : SEC_getCID(reinterpret_cast<const SEC_AsnOid_S*>(&attribute->type));
    // A null attribute has type 0, which already fails the type test, so the rest of the condition
    // does not dereference it.
    if ((type != CID_FRIENDLYNAME && type != CID_LOCALKEYID) || attribute->values == nullptr ||
        attribute->values->first == nullptr) {
        MOVRA_REPORT(SEC_ERR_INVALID_ATTRIBUTE);
        return nullptr;
    }
    if (cid != nullptr) {
        *cid = static_cast<int32_t>(type);
    }
    // Borrowed from the attribute; the caller must not free it.
    return static_cast<SEC_AsnOcts_S*>(attribute->values->first->data);
}

uint32_t PKCS12_addAttrToSafeBag(PKCS12_SAFEBAG_S* bag, SEC_ATTR_S* attribute) {
    if (bag == nullptr || attribute == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // Copied before the bag is changed, so a failed copy leaves the bag as it was.
    SEC_ATTR_S* copy = PKCS12_dupAttribute(attribute);
    if (copy == nullptr) {
        return kErrBufferCopy;
    }
    const bool created = bag->bagAttributes == nullptr;
    if (created) {
        bag->bagAttributes = SEC_LIST_new(sizeof(SEC_ATTR_S));
    }
    if (!appendEnd(bag->bagAttributes, copy)) {
        freeWith(copy, &SEC_ATTR_S_item);
        // A list made in this call is removed again when the append fails, so the bag does not end
        // up with an empty attribute set it did not have before.
        if (created) {
            tamsec_free(bag->bagAttributes);
            bag->bagAttributes = nullptr;
        }
        return kErrListOperation;
    }
    return 0;
}

SEC_ATTR_S* PKCS12_getAttrFromSafeBag(PKCS12_SAFEBAG_S* bag) {
    if (bag == nullptr || bag->bagAttributes == nullptr) {
        return nullptr;
    }
    // A cursor off the list (fresh, or past the end) starts at the first attribute.
    return static_cast<SEC_ATTR_S*>(SEC_LIST_next(bag->bagAttributes));
}

SEC_ATTR_S* PKCS12_getAttrFromSafeBagByIndex(PKCS12_SAFEBAG_S* bag, uint32_t index) {
    // The unsigned comparison also guards the cast to int32_t below: with 3 attributes the valid
    // indexes are 0 to 2. The list function returns the element itself, not its node.
    if (bag == nullptr || bag->bagAttributes == nullptr ||
        index >= static_cast<uint32_t>(bag->bagAttributes->count)) {
        return nullptr;
    }
    return static_cast<SEC_ATTR_S*>(SEC_LIST_getIndexNode(static_cast<int32_t>(index), bag->bagAttributes));
}

// The bag type and the error for a null bag share the return value, and a bag without an id gives
// 0. Callers should compare with the bag CIDs they expect.
uint32_t PKCS12_getSafeBagType(const PKCS12_SAFEBAG_S* bag) {
    return bag == nullptr ? SEC_ERR_INVALID_ARGUMENT : typeOf(bag);
}

PKCS8_PRIVKEY_S* PKCS12_getPrivKeyFromSafeBag(PKCS12_SAFEBAG_S* bag) {
    if (typeOf(bag) != CID_KEYBAG) {
        MOVRA_REPORT(SEC_ERR_INVALID_CID);
        return nullptr;
    }
    // The key stays owned by the bag. Use PKCS8_dupPrivateKey for one that must outlive it.
    return static_cast<PKCS8_PRIVKEY_S*>(bag->bagValue);
}

PKCS8_ENCRYPTED_PRIVKEY_S* PKCS12_getEncryptedPrivKeyFromSafeBag(PKCS12_SAFEBAG_S* bag) {
    return typeOf(bag) == CID_PKCS8SHROUDEDKEYBAG ? static_cast<PKCS8_ENCRYPTED_PRIVKEY_S*>(bag->bagValue) : nullptr;
}

// Decodes the DER in the bag into a new certificate that the caller owns, unlike the key getters,
// which return the bag's own object.
X509_CERT_S* PKCS12_extractCertFromSafeBag(PKCS12_SAFEBAG_S* bag) {
    if (typeOf(bag) != CID_CERTBAG || bag->bagValue == nullptr) {
        MOVRA_REPORT(SEC_ERR_INVALID_CID);
        return nullptr;
    }
    const SEC_AsnOcts_S& der = static_cast<PKCS12_BAG_S*>(bag->bagValue)->bagValue;
    uint32_t used = 0;
    return X509_decodeCert(der.pucData, der.uiLength, &used);
}

X509_CRL_S* PKCS12_extractCRLFromSafeBag(PKCS12_SAFEBAG_S* bag) {
    if (typeOf(bag) != CID_CRLBAG || bag->bagValue == nullptr) {
        MOVRA_REPORT(SEC_ERR_INVALID_CID);
        return nullptr;
    }
    const SEC_AsnOcts_S& der = static_cast<PKCS12_BAG_S*>(bag->bagValue)->bagValue;
    return X509CRL_decode(der.pucData, static_cast<int32_t>(der.uiLength), nullptr);
}

// Returns the secret's bytes inside the bag, valid as long as the bag is. The type must be tested
// before bagValue is cast, since the void pointer itself does not tell what it points to.
uint8_t* PKCS12_getDataFromSafeBag(PKCS12_SAFEBAG_S* bag, int32_t* length) {
    if (typeOf(bag) != CID_SECRETBAG || bag->bagValue == nullptr || length == nullptr) {
        MOVRA_REPORT(SEC_ERR_INVALID_CID);
        return nullptr;
    }
    auto* octets = static_cast<SEC_AsnOcts_S*>(bag->bagValue);
    *length = static_cast<int32_t>(octets->uiLength);
    return octets->pucData;
}

void PKCS12_freeSafeBAG(PKCS12_SAFEBAG_S* bag) {
    freeWith(bag, &PKCS12_SAFEBAG_S_item);
}

// Frees an attribute set that is held apart from a bag, such as one from PKCS12_dupSafeBagSetOf.
// The set inside a bag is released with the bag.
void PKCS12_freeSafeBagSetOf(SEC_List_S* attributes) {
    freeWith(attributes, &g_attrSetItem);
}

PKCS12_SAFEBAG_S* PKCS12_dupSafeBag(PKCS12_SAFEBAG_S* bag) {
    return static_cast<PKCS12_SAFEBAG_S*>(AllDup(bag, &PKCS12_SAFEBAG_S_item, 0));
}

SEC_ATTR_S* PKCS12_dupAttribute(SEC_ATTR_S* attribute) {
    return static_cast<SEC_ATTR_S*>(AllDup(attribute, &SEC_ATTR_S_item, 0));
}

SEC_List_S* PKCS12_dupSafeBagSetOf(SEC_List_S* attributes) {
    return static_cast<SEC_List_S*>(AllDup(attributes, &g_attrSetItem, 0));
}

// ---- Bag lists and the authenticated safe --------------------------------------------------------------------

SEC_List_S* PKCS12_createBagList(void) {
    return SEC_LIST_new(sizeof(PKCS12_SAFEBAG_S));
}

uint32_t PKCS12_addBagToBagList(SEC_List_S* bagList, PKCS12_SAFEBAG_S* bag) {
    if (bagList == nullptr || bag == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // The list gets its own copy, so the caller still frees bag, and later changes to it do not
    // reach the list.
    PKCS12_SAFEBAG_S* copy = PKCS12_dupSafeBag(bag);
    if (copy == nullptr) {
        MOVRA_REPORT(SEC_ERR_NULL_POINTER_ENCOUNTERED);
        return SEC_ERR_DATA_COPY_FAILED;
    }
    if (!appendEnd(bagList, copy)) {
        PKCS12_freeSafeBAG(copy);
        return kErrListOperation;
    }
    return 0;
}

// A bag handed out starts its attribute walk at the first attribute.
static PKCS12_SAFEBAG_S* restartAttributes(PKCS12_SAFEBAG_S* bag) {
    if (bag != nullptr && bag->bagAttributes != nullptr) {
        // The cursor lives in the attribute list itself. Clearing it makes the next
        // PKCS12_getAttrFromSafeBag return the first attribute, even if an earlier walk stopped
        // halfway.
        bag->bagAttributes->curr = nullptr;
    }
    return bag;
}

// Each call returns the bag at the cursor and steps on, so repeated calls walk the list until
// null. The bags stay owned by the list.
PKCS12_SAFEBAG_S* PKCS12_getBagFromBagList(SEC_List_S* bagList) {
    return restartAttributes(static_cast<PKCS12_SAFEBAG_S*>(takeCurrent(bagList)));
}

PKCS12_SAFEBAG_S* PKCS12_getBagFromBagListByIndex(SEC_List_S* bagList, uint32_t index) {
    if (bagList == nullptr || index >= static_cast<uint32_t>(bagList->count)) {
        return nullptr;
    }
    return restartAttributes(
        static_cast<PKCS12_SAFEBAG_S*>(SEC_LIST_getIndexNode(static_cast<int32_t>(index), bagList)));
}

void PKCS12_freeBagList(SEC_List_S* bagList) {
    freeWith(bagList, &SeqOf_PKCS12_SAFEBAG_S_item);
}

SEC_List_S* PKCS12_dupSafeContents(SEC_List_S* bagList) {
    return static_cast<SEC_List_S*>(AllDup(bagList, &SeqOf_PKCS12_SAFEBAG_S_item, 0));
}

uint8_t* pkcs12_encodeBagList(SEC_List_S* bagList, uint32_t* length) {
    return AllEncode(bagList, length, &SeqOf_PKCS12_SAFEBAG_S_item, 0);
}

// Mode 1 expects the complete encoding with its outer header, and other modes expect the content
// alone. *used is the number of bytes read, or 0 when decoding fails.
SEC_List_S* pkcs12_decodeBagList(const uint8_t* der, uint32_t length, int32_t mode, uint32_t* used) {
    uint32_t consumed = length;
    auto* list = static_cast<SEC_List_S*>(
        AllDecode(der, length, &consumed, &SeqOf_PKCS12_SAFEBAG_S_item, mode == 1 ? 0 : ASN_CONTENT_ONLY));
    if (used != nullptr) {
        *used = list == nullptr ? 0 : consumed;
    }
    return list;
}

SEC_List_S* PKCS12_createAuthSafe(void) {
    return SEC_LIST_new(sizeof(PKCS7_MSG_S));
}

// Adds the bags as a readable data message: nothing is encrypted at this step. The list is encoded
// on the spot, so bags added to it later are not part of the safe.
uint32_t PKCS12_addBagListToAuthSafe(SEC_List_S* authSafe, SEC_List_S* bagList) {
    if (authSafe == nullptr || bagList == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    uint32_t code = 0;
    PKCS7_MSG_S* message = bagListMessage(bagList, &code);
    if (message == nullptr) {
        return code;
    }
    if (!appendEnd(authSafe, message)) {
        PKCS7_freePKCS7Msg(message);
        return kErrListOperation;
    }
    return 0;
}

uint32_t PKCS12_encryptBagList(SEC_List_S* authSafe, SEC_List_S* bagList, const uint8_t* password,
                               int32_t passwordLength, uint32_t pbeAlg) {
    // Arguments and the encryption algorithm are checked before the bags are encoded, so a bad
    // call does not produce plain key material in memory.
    if (authSafe == nullptr || bagList == nullptr || password == nullptr || passwordLength <= 0 ||
        PKCS5_isValidPBEAlg(pbeAlg) == 0) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    uint32_t code = 0;
    PKCS7_MSG_S* data = bagListMessage(bagList, &code);
    if (data == nullptr) {
        return code;
    }
    PKCS7_MSG_S* encrypted = PKCS7_createPBEncrypted(0, password, passwordLength, pbeAlg, data);
    // The plain message has served its purpose once encryption has run, whether it succeeded or
    // not, so it is released before the result is tested.
    PKCS7_freePKCS7Msg(data);
    if (encrypted == nullptr) {
        MOVRA_REPORT(kErrPbeOperation);
        return kErrPbeOperation;
    }
    if (!appendEnd(authSafe, encrypted)) {
        PKCS7_freePKCS7Msg(encrypted);
        return kErrListOperation;
    }
    return 0;
}

// Encrypts the bags for a recipient's certificate instead of a password; PKCS12_openEnvelop is the
// counterpart. The safe is changed by the final append, so earlier failures leave it alone.
uint32_t PKCS12_envelopBagList(SEC_List_S* authSafe, SEC_List_S* bagList, uint32_t cipher, X509_CERT_S* recipient) {
    if (authSafe == nullptr || bagList == nullptr || recipient == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    uint32_t code = 0;
    PKCS7_MSG_S* data = bagListMessage(bagList, &code);
    if (data == nullptr) {
        return code;
    }
    PKCS7_MSG_S* enveloped = PKCS7_createEnveloped(0, cipher, data);
    PKCS7_freePKCS7Msg(data);
    if (enveloped == nullptr) {
        MOVRA_REPORT(kErrEnvelopedCreation);
        return kErrEnvelopedCreation;
    }
    // The envelope is created without recipients, and this step adds the one whose private key can
    // open it. An envelope that gets none is dropped.
    if (PKCS7_addRecipient(0, recipient, enveloped) != 0) {
        PKCS7_freePKCS7Msg(enveloped);
        MOVRA_REPORT(0x73010001U);
        return 0x73010001U;
    }
    if (!appendEnd(authSafe, enveloped)) {
        PKCS7_freePKCS7Msg(enveloped);
        return kErrListOperation;
    }
    return 0;
}

SEC_List_S* PKCS12_extractBagListFromAuthSafe(SEC_List_S* authSafe) {
    if (authSafe == nullptr || authSafe->curr == nullptr) {
        MOVRA_REPORT(kErrListOperation);
        return nullptr;
    }
    auto* message = static_cast<PKCS7_MSG_S*>(authSafe->curr->data);
    // Encrypted and enveloped elements are refused here; they need PKCS12_decryptAuthSafe or
    // PKCS12_openEnvelop.
    if (PKCS12_getPrivacyMode(message) != 0) {
        MOVRA_REPORT(SEC_ERR_INVALID_MODE);
        return nullptr;
    }
    SEC_List_S* bags = bagListOfData(message);
    // The cursor moves on only after success. After a failure it still points at the same element,
    // so the caller can try again or choose another function. The other two opening functions
    // follow the same rule.
    if (bags != nullptr) {
        SEC_LIST_next(authSafe);
    }
    return bags;
}

SEC_List_S* PKCS12_decryptAuthSafe(SEC_List_S* authSafe, const uint8_t* password, int32_t passwordLength) {
    if (authSafe == nullptr || password == nullptr || passwordLength <= 0) {
        return nullptr;
    }
    // Works on the element at the cursor, so whoever wants a particular element has to place the
    // cursor first, as PKCS12_changePFXPasswd does.
    auto* message = authSafe->curr == nullptr ? nullptr : static_cast<PKCS7_MSG_S*>(authSafe->curr->data);
    if (message == nullptr || message->content == nullptr) {
        MOVRA_REPORT(kErrListOperation);
        return nullptr;
    }
    PKCS7_MSG_S* plain = PKCS7_decryptPBEncrypted(message, password, passwordLength);
    if (plain == nullptr) {
        MOVRA_REPORT(kErrPbeOperation);
        return nullptr;
    }
    SEC_List_S* bags = bagListOfData(plain);
    PKCS7_freePKCS7Msg(plain);
    if (bags != nullptr) {
        SEC_LIST_next(authSafe);
    }
    return bags;
}

SEC_List_S* PKCS12_openEnvelop(SEC_List_S* authSafe, const SEC_PKEY_S* privateKey, X509_CERT_S* recipient) {
    if (authSafe == nullptr || privateKey == nullptr || recipient == nullptr) {
        return nullptr;
    }
    auto* message = authSafe->curr == nullptr ? nullptr : static_cast<PKCS7_MSG_S*>(authSafe->curr->data);
    // An empty cursor gives a null message, for which the mode is 3, so this one test covers both
    // a missing element and one of another kind.
    if (PKCS12_getPrivacyMode(message) != 1) {
        MOVRA_REPORT(SEC_ERR_INVALID_MODE);
        return nullptr;
    }
    SEC_NAME_S* issuer = X509_getIssuerName(recipient);
    SEC_BIGINT_S* serial = X509_getSN(recipient);
    if (issuer == nullptr || serial == nullptr) {
        MOVRA_REPORT(issuer == nullptr ? SEC_ERR_INVALID_ISSUER_NAME : SEC_ERR_INVALID_SERIAL_NUMBER);
        return nullptr;
    }
    // Issuer and serial number of the certificate select the recipient entry in the envelope, and
    // the private key has to belong to that same certificate.
    PKCS7_MSG_S* plain = PKCS7_openEnveloped(message, privateKey, issuer, serial);
    if (plain == nullptr) {
        MOVRA_REPORT(SEC_ERR_OPEN_ENVELOPED_DATA_FAILED);
        return nullptr;
    }
    SEC_List_S* bags = bagListOfData(plain);
    PKCS7_freePKCS7Msg(plain);
    if (bags != nullptr) {
        SEC_LIST_next(authSafe);
    }
    return bags;
}

// Tells how one element of the safe is protected: 0 plain data, 1 enveloped for a recipient, 2
// encrypted by password, 3 null or another type. The opening functions and the password change
// test these numbers.
uint32_t PKCS12_getPrivacyMode(const PKCS7_MSG_S* message) {
    if (message == nullptr) {
        return 3;
    }
    switch (message->contentType) {
        case CID_PKCS7_SIMPLEDATA:
            return 0;
        case CID_PKCS7_ENVELOPEDDATA:
            return 1;
        case CID_PKCS7_ENCRYPTEDDATA:
            return 2;
        default:
            return 3;
    }
}

// Mode 1 writes the full encoding with its outer header, the form a PFX carries; other modes write
// the content alone.
uint8_t* pkcs12_encodeAuthSafe(SEC_List_S* authSafe, uint32_t* length, int32_t mode) {
    return AllEncode(authSafe, length, &SeqOf_PKCS7_MSG_S_item, mode == 1 ? 0 : ASN_CONTENT_ONLY);
}

// The modes must mirror those of pkcs12_encodeAuthSafe. The returned list belongs to the caller,
// to be freed with PKCS12_freeAuthSafe.
SEC_List_S* pkcs12_decodeAuthSafe(const uint8_t* der, uint32_t length, int32_t mode, uint32_t* used) {
    uint32_t consumed = length;
    auto* list = static_cast<SEC_List_S*>(
        AllDecode(der, length, &consumed, &SeqOf_PKCS7_MSG_S_item, mode == 1 ? 0 : ASN_CONTENT_ONLY));
    if (used != nullptr) {
        *used = list == nullptr ? 0 : consumed;
    }
    return list;
}

void PKCS12_freeAuthSafe(SEC_List_S* authSafe) {
    freeWith(authSafe, &SeqOf_PKCS7_MSG_S_item);
}

SEC_List_S* PKCS12_dupAuthenticatedSafe(SEC_List_S* authSafe) {
    return static_cast<SEC_List_S*>(AllDup(authSafe, &SeqOf_PKCS7_MSG_S_item, 0));
}

// ---- PFX -----------------------------------------------------------------------------------------------------

PKCS12_PFX_S* PKCS12_createPFXWithPasswd(SEC_List_S* authSafe, int32_t version, const uint8_t* password,
                                        int32_t passwordLength, uint32_t macDigest) {
    // Version 3 and a SHA-1 MAC are the supported combination, matching what checkMac accepts when
    // the file is read back.
    if (authSafe == nullptr || password == nullptr || passwordLength <= 0 || version != 3 || macDigest != CID_SHA1) {
        return nullptr;
    }
    auto* pfx = zeroed<PKCS12_PFX_S>();
    if (pfx == nullptr) {
        return nullptr;
    }
    pfx->version = 3;
    uint32_t length = 0;
    uint32_t code = 0;
    uint8_t* der = pkcs12_encodeAuthSafe(authSafe, &length, 1);
    pfx->authSafe = dataMessageOf(der, length, &code);
    if (pfx->authSafe == nullptr) {
        PKCS12_freePFX(pfx);
        return nullptr;
    }
    // Generated for its salt alone; the iteration count written to the file is kMacIterations.
    PKCS5_PBES1PARAM_S* seed = PKCS5_genPBES1Param();
    auto* macData = zeroed<PKCS12_MACDATA_S>();
    // Attached before the null test, so that PKCS12_freePFX releases the MAC record on the failure
    // path below.
    pfx->macData = macData;
    uint8_t mac[64] = {};
    uint32_t macLength = 0;
    uint32_t r = seed == nullptr || macData == nullptr ? SEC_ERR_MEMORY_ALLOCATION_FAILED : 0;
    if (r == 0) {
        // The MAC runs over the octets inside the data message, the same bytes encodedAuthSafe
        // returns when the file is checked. Including the message's own header would make
        // verification fail.
        r = computeMac(password, static_cast<uint32_t>(passwordLength), seed->salt, kMacIterations,
                       *static_cast<SEC_AsnOcts_S*>(pfx->authSafe->content), mac, &macLength);
    }
    if (r == 0) {
        SEC_AsnOcts_S macValue{macLength, mac};
        macData->mac = zeroed<PKCS8_ENCRYPTED_PRIVKEY_S>();
        macData->iterations = static_cast<SEC_AsnInt*>(ASN_Malloc(sizeof(SEC_AsnInt)));
        // The chain stops at the first failure and leaves the remaining fields unset;
        // PKCS12_freePFX then releases the parts that were filled.
        const bool ok = macData->mac != nullptr && macData->iterations != nullptr &&
                        (macData->mac->encryptionAlgorithm = X509_createAlgId(CID_SHA1, nullptr)) != nullptr &&
                        SEC_cpyAsnOcts(&macData->mac->encryptedData, &macValue) == 0 &&
                        SEC_cpyAsnOcts(&macData->macSalt, &seed->salt) == 0;
        if (macData->iterations != nullptr) {
            *macData->iterations = kMacIterations;
        }
        r = ok ? 0 : SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    tamsec_cleanseData(mac, sizeof(mac));
    PKCS5_freePBES1Param(seed);
    if (r != 0) {
        MOVRA_REPORT(SEC_ERR_INVALID_MAC);
        PKCS12_freePFX(pfx);
        return nullptr;
    }
    return pfx;
}

PKCS12_PFX_S* PKCS12_createPFXWithPubKey(SEC_List_S* authSafe, int32_t version, X509_CERT_S* cert,
                                        const SEC_PKEY_S* privateKey) {
    if (authSafe == nullptr || cert == nullptr || privateKey == nullptr || version != 3) {
        return nullptr;
    }
    uint32_t length = 0;
    uint32_t code = 0;
    uint8_t* der = pkcs12_encodeAuthSafe(authSafe, &length, 1);
    PKCS7_MSG_S* data = dataMessageOf(der, length, &code);
    if (data == nullptr) {
        // dataMessageOf reports a failed message creation itself but not a failed encoding, so
        // just the latter is reported here.
        if (code == SEC_ERR_ENCODE_FAILED) {
            MOVRA_REPORT(SEC_ERR_ENCODE_FAILED);
        }
        return nullptr;
    }
    PKCS7_MSG_S* signedMessage = PKCS7_createSigned(1, data);
    PKCS7_freePKCS7Msg(data);
    if (signedMessage == nullptr) {
        MOVRA_REPORT(SEC_ERR_SIGNED_DATA_CREATION_FAILED);
        return nullptr;
    }
    SEC_ALG_IDENTIFIER_S* certAlg = X509_getSignAlgId(cert);
    if (certAlg == nullptr) {
        MOVRA_REPORT(SEC_ERR_INVALID_OID);
        PKCS7_freePKCS7Msg(signedMessage);
        return nullptr;
    }
    // The hash for the signature is taken from the algorithm the certificate itself was signed
    // with, while the signing algorithm follows the private key's type.
    const uint32_t hash = CRYPT_getHashFromSignId(static_cast<uint32_t>(X509_getCIDFromAlgId(certAlg)));
    PKCS7_SIGNER_INFO_S* signer =
        PKCS7_createSignerInfo(1, hash, CRYPT_PKEY_type(privateKey), X509_getIssuerName(cert), X509_getSN(cert));
    uint32_t r = signer == nullptr ? SEC_ERR_SIGNER_INFO_CREATION_FAILED
                                   : PKCS7_addSignerInfo(signer, privateKey, signedMessage);
    // Released after success as well, so the signed message has to hold its own copy of the signer
    // info.
    PKCS7_freeSignerInfo(signer);
    // The PFX is allocated only when signing succeeded, so the null test below covers a failed
    // signature and a failed allocation alike.
    auto* pfx = r == 0 ? zeroed<PKCS12_PFX_S>() : nullptr;
    if (pfx == nullptr) {
        MOVRA_REPORT(r == SEC_ERR_SIGNER_INFO_CREATION_FAILED ? r : 0x73010002U);
        PKCS7_freePKCS7Msg(signedMessage);
        return nullptr;
    }
    pfx->version = 3;
    pfx->authSafe = signedMessage;
    return pfx;
}

uint32_t PKCS12_verifyPFXWithPasswd(PKCS12_PFX_S* pfx, const uint8_t* password, uint32_t passwordLength) {
    uint32_t r = checkMac(pfx, password, passwordLength);
    // An invalid argument is returned quietly; other failures, a wrong password among them, are
    // also reported.
    if (r != 0 && r != SEC_ERR_INVALID_ARGUMENT) {
        MOVRA_REPORT(r);
    }
    return r;
}

uint32_t PKCS12_verifyPFXWithPubKey(PKCS12_PFX_S* pfx, X509_CERT_S* cert) {
    if (pfx == nullptr || pfx->authSafe == nullptr || cert == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // PKCS7_verifySignature wants a list of certificates, so the single one is put into a
    // temporary list. Issuer and serial number then point to the signer entry to check.
    SEC_List_S* certs = SEC_LIST_new(sizeof(X509_CERT_S));
    if (certs == nullptr || !appendEnd(certs, cert)) {
        tamsec_free(certs);
        MOVRA_REPORT(kErrListOperation);
        return kErrListOperation;
    }
    uint32_t r = PKCS7_verifySignature(pfx->authSafe, certs, X509_getIssuerName(cert), X509_getSN(cert), nullptr,
                                       nullptr, nullptr);
    SEC_LIST_deleteAllAfterSort(certs);  // the certificate stays the caller's
    tamsec_free(certs);
    return r;
}

// Returns a new PFX and leaves the given one unchanged, since the work is done on a freshly
// decoded safe. Password-encrypted elements are encrypted again under the new password, other
// elements are carried over as they are, and the whole gets a new MAC.
PKCS12_PFX_S* PKCS12_changePFXPasswd(PKCS12_PFX_S* pfx, const uint8_t* oldPassword, int32_t oldLength,
                                    const uint8_t* newPassword, int32_t newLength, uint32_t pbeAlg) {
    if (pfx == nullptr || oldPassword == nullptr || newPassword == nullptr || oldLength <= 0 || newLength <= 0) {
        return nullptr;
    }
    // Limited to files with a password MAC. A signed PFX would need the signer's private key to be
    // sealed again.
    if (PKCS12_getIntegrityMode(pfx) != 1 || pfx->macData == nullptr || pfx->macData->mac == nullptr ||
        pfx->macData->mac->encryptionAlgorithm == nullptr) {
        MOVRA_REPORT(SEC_ERR_INVALID_MODE);
        return nullptr;
    }
    const uint32_t macDigest =
        SEC_getCID(reinterpret_cast<const SEC_AsnOid_S*>(&pfx->macData->mac->encryptionAlgorithm->algorithm));
    if (macDigest == 0) {
        MOVRA_REPORT(SEC_ERR_INVALID_ALGORITHM_IDENTIFIER);
        return nullptr;
    }
    // A new MAC over contents the old one does not vouch for would launder a changed file: check it first.
    const uint32_t macCheck = checkMac(pfx, oldPassword, static_cast<uint32_t>(oldLength));
    if (macCheck != 0) {
        MOVRA_REPORT(macCheck);
        return nullptr;
    }
    SEC_List_S* authSafe = PKCS12_extractAuthSafeFromPFX(pfx);
    if (authSafe == nullptr) {
        MOVRA_REPORT(kErrInvalidAuthSafe);
        return nullptr;
    }
    // Taken before the loop because re-encrypted elements are appended to this same list; a live
    // count would make the loop visit them again.
    const int32_t count = authSafe->count;
    bool ok = true;
    // Advances past kept elements only, as a deletion moves the next one into its place. With [E1,
    // P, E2], E1 is replaced at index 0 giving [P, E2, E1'], P moves the index to 1, and E2 is
    // replaced there giving [P, E1', E2']. Three rounds handle the three original elements, and
    // the re-encrypted ones end up last.
    int32_t index = 0;
    for (int32_t seen = 0; ok && seen < count; ++seen) {
        // Besides returning the element, this places the cursor on it, which
        // PKCS12_decryptAuthSafe depends on.
        auto* message = static_cast<PKCS7_MSG_S*>(SEC_LIST_getIndexNode(index, authSafe));
        if (PKCS12_getPrivacyMode(message) != 2) {
            ++index;
            continue;
        }
        SEC_List_S* bags = PKCS12_decryptAuthSafe(authSafe, oldPassword, oldLength);
        if (bags == nullptr) {
            MOVRA_REPORT(SEC_ERR_DECRYPT_FAILED);
            ok = false;
            break;
        }
        // Decryption moved the cursor to the next element. It is set back so that the deletion
        // below removes the old encrypted message and not its neighbour.
        SEC_LIST_getIndexNode(index, authSafe);
        SEC_LIST_deleteCurrent(authSafe, [](void* m) { PKCS7_freePKCS7Msg(static_cast<PKCS7_MSG_S*>(m)); });
        if (PKCS12_encryptBagList(authSafe, bags, newPassword, newLength, pbeAlg) != 0) {
            MOVRA_REPORT(SEC_ERR_ENCRYPT_FAILED);
            ok = false;
        }
        // The decrypted bags are released on success and failure alike; the re-encrypted message
        // does not refer to them.
        PKCS12_freeBagList(bags);
    }
    PKCS12_PFX_S* result =
        ok ? PKCS12_createPFXWithPasswd(authSafe, pfx->version, newPassword, newLength, macDigest) : nullptr;
    PKCS12_freeAuthSafe(authSafe);
    return result;
}

// Tells how the PFX is protected: 0 by signature, 1 by password MAC, 2 when neither applies. For 0
// and 1 the caller may rely on authSafe and its content being present.
uint32_t PKCS12_getIntegrityMode(const PKCS12_PFX_S* pfx) {
    if (pfx == nullptr) {
        return 2;
    }
    if (pfx->authSafe == nullptr || pfx->authSafe->content == nullptr) {
        MOVRA_REPORT(SEC_ERR_INVALID_ARGUMENT);
        return 2;
    }
    switch (pfx->authSafe->contentType) {
        case CID_PKCS7_SIGNEDDATA:
            return 0;
        case CID_PKCS7_SIMPLEDATA:
            return 1;
        default:
            return 2;
    }
}

// Decodes a new list that the caller frees with PKCS12_freeAuthSafe. It checks neither MAC nor
// signature, so verification is a separate call to be made first, as PKCS12_changePFXPasswd does
// with checkMac.
SEC_List_S* PKCS12_extractAuthSafeFromPFX(PKCS12_PFX_S* pfx) {
    const SEC_AsnOcts_S* data = encodedAuthSafe(pfx);
    if (data == nullptr || data->pucData == nullptr) {
        return nullptr;
    }
    uint32_t used = 0;
    return pkcs12_decodeAuthSafe(data->pucData, data->uiLength, 1, &used);
}

uint8_t* PKCS12_encodePFX(PKCS12_PFX_S* pfx, uint32_t* length) {
    return AllEncode(pfx, length, &PKCS12_PFX_S_item, 0);
}

PKCS12_PFX_S* PKCS12_decodePFX(const uint8_t* der, uint32_t length, uint32_t* used) {
    return static_cast<PKCS12_PFX_S*>(AllDecode(der, length, used, &PKCS12_PFX_S_item, 0));
}

// Also used on half-built files in PKCS12_createPFXWithPasswd, which relies on fields not yet
// filled being null.
void PKCS12_freePFX(PKCS12_PFX_S* pfx) {
    freeWith(pfx, &PKCS12_PFX_S_item);
}

PKCS12_PFX_S* PKCS12_dupPFX(PKCS12_PFX_S* pfx) {
    return static_cast<PKCS12_PFX_S*>(AllDup(pfx, &PKCS12_PFX_S_item, 0));
}

void PKCS12_freeMacData(PKCS12_MACDATA_S* macData) {
    freeWith(macData, &PKCS12_MACDATA_S_item);
}

PKCS12_MACDATA_S* PKCS12_dupMacData(PKCS12_MACDATA_S* macData) {
    return static_cast<PKCS12_MACDATA_S*>(AllDup(macData, &PKCS12_MACDATA_S_item, 0));
}

}  // extern "C"
