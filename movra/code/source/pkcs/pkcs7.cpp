// PKCS#7 messages: the typed message record written and read as a ContentInfo, data, signed data with signer
// infos and authenticated attributes, digested data and encrypted data under a key or a password.
#include <cstddef>
#include <cstring>

#include "pkcs_internal.h"
#include "sec_algtable.h"
#include "sec_cid.h"
#include "sec_cipher.h"
#include "sec_hash.h"
#include "sec_log.h"
#include "sec_pkcs5.h"
#include "sec_pkcs7.h"
#include "sec_pki_error.h"
#include "sec_rand.h"

namespace {

using namespace movra_pkcs;

// These codes leave the file as return values and through MOVRA_REPORT, so callers can see them
// and changing a value changes the interface. One code can cover several causes: kErrVerify is
// returned for a signature that does not match, and PKCS7_verifyAllSignature also uses it for
// whatever made a signer fail.
constexpr uint32_t kErrConvert = 0x73010007U;
constexpr uint32_t kErrAttribute = 0x73010003U;
constexpr uint32_t kErrDigestVerify = 0x73010013U;
constexpr uint32_t kErrInvalidData = 0x7301000FU;
constexpr uint32_t kErrListOperation = 0x7301003DU;
constexpr uint32_t kErrVerify = 0x73010045U;
constexpr uint32_t kErrSign = 0x73010046U;
constexpr uint32_t kErrPkeyType = 0x73020005U;

// ---- Items -------------------------------------------------------------------------------------------------------

const ASN_TEMPL_S kDataAny = {&stAsnItemOct, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};
// These wrappers give the type maps one pointer-sized slot per content type. The record hangs off
// PKCS7_CONTENT_INFO_S::content as a pointer, so the offset is 0 and ASN_POINTER is set. The items
// they name are defined near the end of the file.
const ASN_TEMPL_S kSignedAny = {&PKCS7_SIGNED_S_item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};
// Differs from kSignedAny only in the item, which reads the certificates as a sequence rather than
// a set. It is reached through g_scepContentMap alone.
const ASN_TEMPL_S kScepSignedAny = {&PKCS7_SIGNED_SCEP_S_item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};
const ASN_TEMPL_S kDigestedAny = {&PKCS7_DIGESTED_S_item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};
const ASN_TEMPL_S kEncryptedAny = {&PKCS7_ENCRYPTED_S_item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};
const ASN_TEMPL_S kEnvelopedAny = {&PKCS7_ENVELOPED_S_item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};
const ASN_TEMPL_S kSignEnvAny = {&PKCS7_SIGN_ENVELOPED_S_item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};

}  // namespace

extern "C" {

// Chooses the template for a ContentInfo's content by its contentType OID. The OID pointers are
// filled in by calls made while globals are initialised, so nothing should encode or decode
// through the map before that. A new content type needs a row here and in g_scepContentMap, a case
// in itemOf, and a higher row count in the two items built on the maps.
ASN_ANY_MAP_S PKCS7_CONTENT_INFO_S_ASNANY_map[] = {
    {{SEC_getOID(CID_PKCS7_SIMPLEDATA)}, &kDataAny},
    {{SEC_getOID(CID_PKCS7_SIGNEDDATA)}, &kSignedAny},
    {{SEC_getOID(CID_PKCS7_ENVELOPEDDATA)}, &kEnvelopedAny},
    {{SEC_getOID(CID_PKCS7_SIGNED_ENVELOPEDDATA)}, &kSignEnvAny},
    {{SEC_getOID(CID_PKCS7_DIGESTEDDATA)}, &kDigestedAny},
    {{SEC_getOID(CID_PKCS7_ENCRYPTEDDATA)}, &kEncryptedAny},
};

}  // extern "C"

namespace {

// The same map with signed data kept in arrival order.
ASN_ANY_MAP_S g_scepContentMap[] = {
    {{SEC_getOID(CID_PKCS7_SIMPLEDATA)}, &kDataAny},
    {{SEC_getOID(CID_PKCS7_SIGNEDDATA)}, &kScepSignedAny},
    {{SEC_getOID(CID_PKCS7_ENVELOPEDDATA)}, &kEnvelopedAny},
    {{SEC_getOID(CID_PKCS7_SIGNED_ENVELOPEDDATA)}, &kSignEnvAny},
    {{SEC_getOID(CID_PKCS7_DIGESTEDDATA)}, &kDigestedAny},
    {{SEC_getOID(CID_PKCS7_ENCRYPTEDDATA)}, &kEncryptedAny},
};

// The 6 is the number of rows in the map and has to follow it when a row is added or removed. The
// same holds for the SCEP item below.
const ASN_ITEM_S kContentAnyItem = {PKCS7_CONTENT_INFO_S_ASNANY_map, &g_stAsnFuncAsnAny, 0, 0, 0, 6, sizeof(void*)};
const ASN_ITEM_S kScepContentAnyItem = {g_scepContentMap, &g_stAsnFuncAsnAny, 0, 0, 0, 6, sizeof(void*)};
// contentType has to come before content: the second entry names the offset of contentType as its
// selector, so the OID must already be stored when the content's template is looked up. The
// content is wrapped in an explicit [0] and may be absent, which is how a detached signature's
// inner ContentInfo looks.
const ASN_TEMPL_S kContentInfoTempl[] = {
    {&stAsnItemOid, 0, ASN_UNTAGGED, 0, offsetof(PKCS7_CONTENT_INFO_S, contentType), 0, nullptr},
    {&kContentAnyItem, 0, ASN_EXPLICIT, ASN_ANY_BY_OID | ASN_OPTIONAL, offsetof(PKCS7_CONTENT_INFO_S, content),
     offsetof(PKCS7_CONTENT_INFO_S, contentType), nullptr},
};
// Same two fields as kContentInfoTempl, but the content is looked up in the SCEP map. Only the
// outermost ContentInfo uses it: kScepSignedTempl names the ordinary PKCS7_CONTENT_INFO_S_item for
// its inner content, so signed data nested inside is read with the set item again.
const ASN_TEMPL_S kScepContentInfoTempl[] = {
    {&stAsnItemOid, 0, ASN_UNTAGGED, 0, offsetof(PKCS7_CONTENT_INFO_S, contentType), 0, nullptr},
    {&kScepContentAnyItem, 0, ASN_EXPLICIT, ASN_ANY_BY_OID | ASN_OPTIONAL, offsetof(PKCS7_CONTENT_INFO_S, content),
     offsetof(PKCS7_CONTENT_INFO_S, contentType), nullptr},
};
const ASN_ITEM_S kScepContentInfoItem = {kScepContentInfoTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 2,
                                         sizeof(PKCS7_CONTENT_INFO_S)};

// Two alternatives of a choice, a plain certificate or one under an implicit [0]. Both store into
// the same cert field, so code that walks the list reads element->cert without asking which form
// arrived.
const ASN_TEMPL_S kCertTempl[] = {
    {&X509_CERT_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(PKCS7_CERT_S, cert), 0, nullptr},
    {&X509_CERT_S_item, 0, ASN_IMPLICIT, ASN_POINTER, offsetof(PKCS7_CERT_S, cert), 0, nullptr},
};
const ASN_TEMPL_S kCertElement = {&PKCS7_CERT_S_item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};
// List of certificate wrappers encoded as a SET OF; 0x20 marks a constructed encoding and 17 is
// the SET tag. DER orders the elements of a SET OF by their encoding, so the list order is not a
// promise about the order on the wire.
const ASN_ITEM_S kCertSetItem = {&kCertElement, &g_stAsnFuncSetOf, 0, 0x20, 17, 1, sizeof(SEC_List_S)};
// The sequence form used for SCEP, tag 16, where element order carries through. The certificates
// field is tagged implicit [0], which replaces the item's own tag, so the set form and this one
// describe the same outer bytes.
const ASN_ITEM_S kCertSeqItem = {&kCertElement, &g_stAsnFuncSeqOf, 0, 0x20, 16, 1, sizeof(SEC_List_S)};
const ASN_TEMPL_S kAlgElement = {&SEC_ALG_IDENTIFIER_S_item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};
const ASN_ITEM_S kAlgSetItem = {&kAlgElement, &g_stAsnFuncSetOf, 0, 0x20, 17, 1, sizeof(SEC_List_S)};
const ASN_TEMPL_S kSignerElement = {&PKCS7_SIGNER_INFO_S_item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};
const ASN_ITEM_S kSignerSetItem = {&kSignerElement, &g_stAsnFuncSetOf, 0, 0x20, 17, 1, sizeof(SEC_List_S)};

// Field order is the wire order of a signer info. The two attribute lists have the same type and
// are told apart only by their implicit tags, [0] for authenticated and [1] for unauthenticated.
// encryptedDigest is optional here because PKCS7_createSignerInfo builds a record without a
// signature, which has to be copyable before PKCS7_addSignerInfo fills it.
const ASN_TEMPL_S kSignerTempl[] = {
    {&stAsnItemInt, 0, ASN_UNTAGGED, 0, offsetof(PKCS7_SIGNER_INFO_S, version), 0, nullptr},
    {&SEC_ISSUER_AND_SERIAL_S_item, 0, ASN_UNTAGGED, ASN_POINTER,
     offsetof(PKCS7_SIGNER_INFO_S, issuerAndSerialNumber), 0, nullptr},
    {&SEC_ALG_IDENTIFIER_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(PKCS7_SIGNER_INFO_S, digestAlgorithm), 0,
     nullptr},
    {&g_attrSetItem, 0, ASN_IMPLICIT, ASN_POINTER | ASN_OPTIONAL,
     offsetof(PKCS7_SIGNER_INFO_S, authenticatedAttributes), 0, nullptr},
    {&SEC_ALG_IDENTIFIER_S_item, 0, ASN_UNTAGGED, ASN_POINTER,
     offsetof(PKCS7_SIGNER_INFO_S, digestEncryptionAlgorithm), 0, nullptr},
    {&stAsnItemOct, 0, ASN_UNTAGGED, ASN_OPTIONAL, offsetof(PKCS7_SIGNER_INFO_S, encryptedDigest), 0, nullptr},
    {&g_attrSetItem, 1, ASN_IMPLICIT, ASN_POINTER | ASN_OPTIONAL,
     offsetof(PKCS7_SIGNER_INFO_S, unauthenticatedAttributes), 0, nullptr},
};

// Makes both signed-data templates from one text, so they can differ only in the certificate item.
// All offsets are taken from PKCS7_SIGNED_S, also for the SCEP variant, so PKCS7_SIGNED_SCEP_S
// must keep exactly the same layout. Other functions depend on that too: itemOf without its flag
// treats SCEP-decoded content as PKCS7_SIGNED_S when it is freed, encoded or verified.
#define MOVRA_SIGNED_TEMPL(name, certItem)                                                                           \
    const ASN_TEMPL_S name[] = {                                                                                     \
        {&stAsnItemInt, 0, ASN_UNTAGGED, 0, offsetof(PKCS7_SIGNED_S, version), 0, nullptr},                          \
        {&kAlgSetItem, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(PKCS7_SIGNED_S, digestAlgorithms), 0, nullptr},        \
        {&PKCS7_CONTENT_INFO_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(PKCS7_SIGNED_S, contentInfo), 0,         \
         nullptr},                                                                                                   \
        {&certItem, 0, ASN_IMPLICIT, ASN_POINTER | ASN_OPTIONAL, offsetof(PKCS7_SIGNED_S, certificates), 0, nullptr}, \
        {&SetOf_X509_CRL_S_item, 1, ASN_IMPLICIT, ASN_POINTER | ASN_OPTIONAL, offsetof(PKCS7_SIGNED_S, crls), 0,     \
         nullptr},                                                                                                   \
        {&kSignerSetItem, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(PKCS7_SIGNED_S, signerInfos), 0, nullptr},          \
    }
MOVRA_SIGNED_TEMPL(kSignedTempl, kCertSetItem);
MOVRA_SIGNED_TEMPL(kScepSignedTempl, kCertSeqItem);

// contentType names the type of the plaintext, not of this record. The decrypt functions read it
// back to choose how the recovered bytes are decoded. encryptedContent sits under an implicit [0]
// and may be absent, so readers check its pointer before decrypting.
const ASN_TEMPL_S kEncryptedInfoTempl[] = {
    {&stAsnItemOid, 0, ASN_UNTAGGED, 0, offsetof(PKCS7_ENCRYPTED_INFO_S, contentType), 0, nullptr},
    {&SEC_ALG_IDENTIFIER_S_item, 0, ASN_UNTAGGED, ASN_POINTER,
     offsetof(PKCS7_ENCRYPTED_INFO_S, contentEncryptionAlgorithm), 0, nullptr},
    {&stAsnItemOct, 0, ASN_IMPLICIT, ASN_OPTIONAL, offsetof(PKCS7_ENCRYPTED_INFO_S, encryptedContent), 0, nullptr},
};
const ASN_TEMPL_S kEncryptedTempl[] = {
    {&stAsnItemInt, 0, ASN_UNTAGGED, 0, offsetof(PKCS7_ENCRYPTED_S, version), 0, nullptr},
    {&PKCS7_ENCRYPTED_INFO_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(PKCS7_ENCRYPTED_S, encryptedContentInfo), 0,
     nullptr},
};
// One recipient: issuer and serial tell whose certificate the key was wrapped for, and
// encryptedKey holds the content key under that certificate's public key. contentKeyOf finds the
// entry by the first and unwraps the second.
const ASN_TEMPL_S kRecipientTempl[] = {
    {&stAsnItemInt, 0, ASN_UNTAGGED, 0, offsetof(PKCS7_RECIPIENT_S, version), 0, nullptr},
    {&SEC_ISSUER_AND_SERIAL_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(PKCS7_RECIPIENT_S, issuerAndSerialNumber),
     0, nullptr},
    {&SEC_ALG_IDENTIFIER_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(PKCS7_RECIPIENT_S, keyEncryptionAlgorithm), 0,
     nullptr},
    {&stAsnItemOct, 0, ASN_UNTAGGED, 0, offsetof(PKCS7_RECIPIENT_S, encryptedKey), 0, nullptr},
};
const ASN_TEMPL_S kRecipientElement = {&PKCS7_RECIPIENT_S_item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};
const ASN_ITEM_S kRecipientSetItem = {&kRecipientElement, &g_stAsnFuncSetOf, 0, 0x20, 17, 1, sizeof(SEC_List_S)};
const ASN_TEMPL_S kEnvelopedTempl[] = {
    {&stAsnItemInt, 0, ASN_UNTAGGED, 0, offsetof(PKCS7_ENVELOPED_S, version), 0, nullptr},
    {&kRecipientSetItem, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(PKCS7_ENVELOPED_S, recipientInfos), 0, nullptr},
    {&PKCS7_ENCRYPTED_INFO_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(PKCS7_ENVELOPED_S, encryptedContentInfo), 0,
     nullptr},
};
// Signed and enveloped fields side by side in one record, not one message nested in another. This
// is why partsOf and envelopeOf both accept this type, and why adding certificates, CRLs, signers
// and recipients can share code with the plain types.
const ASN_TEMPL_S kSignEnvTempl[] = {
    {&stAsnItemInt, 0, ASN_UNTAGGED, 0, offsetof(PKCS7_SIGN_ENVELOPED_S, version), 0, nullptr},
    {&kRecipientSetItem, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(PKCS7_SIGN_ENVELOPED_S, recipientInfos), 0, nullptr},
    {&kAlgSetItem, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(PKCS7_SIGN_ENVELOPED_S, digestAlgorithms), 0, nullptr},
    {&PKCS7_ENCRYPTED_INFO_S_item, 0, ASN_UNTAGGED, ASN_POINTER,
     offsetof(PKCS7_SIGN_ENVELOPED_S, encryptedContentInfo), 0, nullptr},
    {&kCertSetItem, 0, ASN_IMPLICIT, ASN_POINTER | ASN_OPTIONAL, offsetof(PKCS7_SIGN_ENVELOPED_S, certificates), 0,
     nullptr},
    {&SetOf_X509_CRL_S_item, 1, ASN_IMPLICIT, ASN_POINTER | ASN_OPTIONAL, offsetof(PKCS7_SIGN_ENVELOPED_S, crls), 0,
     nullptr},
    {&kSignerSetItem, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(PKCS7_SIGN_ENVELOPED_S, signerInfos), 0, nullptr},
};
// The digest covers the content-only bytes of contentInfo, as PKCS7_createDigested computes it,
// not the encoding of the ContentInfo itself.
const ASN_TEMPL_S kDigestedTempl[] = {
    {&stAsnItemInt, 0, ASN_UNTAGGED, 0, offsetof(PKCS7_DIGESTED_S, version), 0, nullptr},
    {&SEC_ALG_IDENTIFIER_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(PKCS7_DIGESTED_S, digestAlgorithm), 0,
     nullptr},
    {&PKCS7_CONTENT_INFO_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(PKCS7_DIGESTED_S, contentInfo), 0, nullptr},
    {&stAsnItemOct, 0, ASN_UNTAGGED, 0, offsetof(PKCS7_DIGESTED_S, digest), 0, nullptr},
};

// ---- Helpers ------------------------------------------------------------------------------------------------------

// The item of a content type's record, or null.
const ASN_ITEM_S* itemOf(uint32_t type, bool scep = false) {
    // Copying, freeing, encoding and decoding of typed content all choose their item here. A type
    // missing from this switch is therefore refused by the message functions. The scep flag
    // matters for signed data only, and only convert passes it.
    switch (type) {
        case CID_PKCS7_SIMPLEDATA:
            return &stAsnItemOct;
        case CID_PKCS7_SIGNEDDATA:
            return scep ? &PKCS7_SIGNED_SCEP_S_item : &PKCS7_SIGNED_S_item;
        case CID_PKCS7_ENVELOPEDDATA:
            return &PKCS7_ENVELOPED_S_item;
        case CID_PKCS7_SIGNED_ENVELOPEDDATA:
            return &PKCS7_SIGN_ENVELOPED_S_item;
        case CID_PKCS7_DIGESTEDDATA:
            return &PKCS7_DIGESTED_S_item;
        case CID_PKCS7_ENCRYPTEDDATA:
            return &PKCS7_ENCRYPTED_S_item;
        default:
            return nullptr;
    }
}

// Gives 0 for a null or empty OID, and callers treat 0 as "no known type". The cast is possible
// because the octet-string and OID records are both a length with a byte pointer; this overload
// serves OID fields that are declared as octet strings.
uint32_t cidOfOid(const SEC_AsnOcts_S* oid) {
    return oid == nullptr || oid->pucData == nullptr ? 0 : SEC_getCID(reinterpret_cast<const SEC_AsnOid_S*>(oid));
}

uint32_t cidOfOid(const SEC_AsnOid_S* oid) {
    return oid == nullptr || oid->pucData == nullptr ? 0 : SEC_getCID(oid);
}

// Maps a missing algorithm record to 0 as well, so callers can go straight from an optional
// pointer to one comparison.
uint32_t cidOf(const SEC_ALG_IDENTIFIER_S* id) {
    return id == nullptr ? 0 : cidOfOid(&id->algorithm);
}

// Copies the table's OID into out, so the record owns its bytes and can be freed field by field.
// An id with no OID, or with an empty one, fails instead of leaving a record with a blank type.
bool setOid(SEC_AsnOid_S* out, uint32_t cid) {
    const SEC_AsnOid_S* oid = SEC_getOID(static_cast<SEC_CID>(cid));
    return oid != nullptr && oid->uiLength != 0 && SEC_cpyAsnOid(out, oid) == 0;
}

// The content-only encoding of a typed content.
uint8_t* contentOnly(void* content, uint32_t type, uint32_t* length) {
    // The result is what gets digested, signed or encrypted: the value bytes without the outer tag
    // and length. Simple data holding the three bytes 61 62 63, whose full encoding is 04 03 61 62
    // 63, yields just 61 62 63 and a length of 3.
    const ASN_ITEM_S* item = itemOf(type);
    if (item == nullptr || content == nullptr) {
        return nullptr;
    }
    if (type == CID_PKCS7_SIMPLEDATA) {
        // The data bytes themselves (also when empty).
        const auto* octets = static_cast<const SEC_AsnOcts_S*>(content);
        void* copy = nullptr;
        // One byte more than needed is allocated, so empty data still gives a real pointer.
        // Callers can then read null as failure and nothing else.
        if (tamsec_malloc(&copy, octets->uiLength + 1) != 0) {
            return nullptr;
        }
        if (octets->uiLength != 0) {
            std::memcpy(copy, octets->pucData, octets->uiLength);
        }
        *length = octets->uiLength;
        return static_cast<uint8_t*>(copy);
    }
    // The structured types go through the encoder, with ASN_CONTENT_ONLY dropping the outer header
    // so that they follow the same rule as plain data.
    return AllEncode(content, length, item, ASN_CONTENT_ONLY);
}

// Used by the signing and verifying paths, so both sides hash the same form of the inner content.
// The caller owns the returned buffer and has to free it.
uint8_t* contentOnlyOfInfo(const PKCS7_CONTENT_INFO_S* info, uint32_t* length) {
    return info == nullptr ? nullptr : contentOnly(info->content, cidOfOid(&info->contentType), length);
}

// A new message taking (not copying) a content record.
PKCS7_MSG_S* adopt(void* content, uint32_t type) {
    // Ownership of content passes in on every path: if no message can be allocated, the content is
    // freed here. Callers must not touch or free it after a null return. The key and plaintext
    // fields start out zero, so only the create functions that set them afterwards produce a
    // message able to take recipients or encrypted signatures.
    auto* message = zeroed<PKCS7_MSG_S>();
    if (message == nullptr) {
        freeWith(content, itemOf(type));
        return nullptr;
    }
    message->contentType = type;
    message->content = content;
    return message;
}

// A new message of a ContentInfo's type, decoded from content-only bytes.
PKCS7_MSG_S* messageFromContentOnly(uint32_t type, const uint8_t* data, uint32_t length) {
    auto* message = zeroed<PKCS7_MSG_S>();
    if (message == nullptr) {
        return nullptr;
    }
    // The type has to be set before decoding, because pkcs7_decodeDataPKCS7 picks its item from
    // it. An OID that could not be recognised arrives as type 0, has no item, and makes the decode
    // fail, so the caller gets null.
    message->contentType = type;
    if (pkcs7_decodeDataPKCS7(data, length, message) != 0) {
        PKCS7_freePKCS7Msg(message);
        return nullptr;
    }
    return message;
}

// Turns a ContentInfo into a message by deep copy, leaving info with its owner. Absent content
// gives null, so a ContentInfo with only a type cannot become a message, although the template
// lets the content be missing.
PKCS7_MSG_S* convert(PKCS7_CONTENT_INFO_S* info, bool scep) {
    if (info == nullptr) {
        return nullptr;
    }
    const uint32_t type = cidOfOid(&info->contentType);
    if (type == 0) {
        MOVRA_REPORT(SEC_ERR_INVALID_OID);
        return nullptr;
    }
    // The copy is made with the SCEP item when asked, because duplicating signed data through the
    // set item would not promise to keep the certificates in arrival order.
    const ASN_ITEM_S* item = itemOf(type, scep);
    if (item == nullptr || info->content == nullptr) {
        return nullptr;
    }
    void* copy = AllDup(info->content, item, 0);
    if (copy == nullptr) {
        MOVRA_REPORT(SEC_ERR_DATA_COPY_FAILED);
        return nullptr;
    }
    return adopt(copy, type);
}

// Encoder hook for PKCS7_MSG_S_item. The message record is not an ASN.1 structure itself, so the
// hook builds the matching ContentInfo on the stack and hands it to that item's encoder. The depth
// limit of 100 stops runaway nesting, as in decodeMsg.
uint32_t encodeMsgKind(GenBuf* buffer, void* value, const ASN_TEMPL_S* entry, uint32_t depth) {
    auto* message = static_cast<PKCS7_MSG_S*>(value);
    if (message == nullptr || entry == nullptr || depth > 100) {
        return SEC_ASN_ENCODE_FAILED;
    }
    // The ContentInfo borrows the message's content and the table's OID.
    PKCS7_CONTENT_INFO_S info{};
    const SEC_AsnOid_S* oid = SEC_getOID(static_cast<SEC_CID>(message->contentType));
    if (itemOf(message->contentType) == nullptr || oid == nullptr || oid->uiLength == 0) {
        MOVRA_REPORT(kErrConvert);
        return SEC_ASN_ENCODE_FAILED;
    }
    info.contentType.uiLength = oid->uiLength;
    info.contentType.pucData = const_cast<uint8_t*>(oid->pucData);
    info.content = message->content;
    // The caller's entry is copied, not edited, so that the tagging it asks for is kept while the
    // item is swapped for the ContentInfo one. The entry itself is shared constant data.
    ASN_TEMPL_S use = *entry;
    use.item = &PKCS7_CONTENT_INFO_S_item;
    return PKCS7_CONTENT_INFO_S_item.funcs->encode(buffer, &info, &use, depth + 1);
}

// Shared decoder: reads a ContentInfo into a stack record, converts it to a message by copying,
// frees the stack record's contents, then moves the message into the caller's storage.
// bytesDecoded is filled by the inner decode.
uint32_t decodeMsg(GenBuf* buffer, void* value, uint32_t* bytesDecoded, const ASN_TEMPL_S* entry, uint32_t depth,
                   bool scep) {
    if (value == nullptr || entry == nullptr || depth > 100) {
        return SEC_ASN_DECODE_FAILED;
    }
    const ASN_ITEM_S* infoItem = scep ? &kScepContentInfoItem : &PKCS7_CONTENT_INFO_S_item;
    PKCS7_CONTENT_INFO_S info{};
    ASN_TEMPL_S use = *entry;
    use.item = infoItem;
    uint32_t r = infoItem->funcs->decode(buffer, &info, bytesDecoded, &use, depth + 1);
    if (r != 0) {
        return r;
    }
    PKCS7_MSG_S* converted = convert(&info, scep);
    // Has to come after the conversion, which copies out of info, and has to use the same item
    // that decoded it.
    AllFree(&info, infoItem, 0);
    if (converted == nullptr) {
        MOVRA_REPORT(SEC_ERR_DECODE_FAILED);
        return SEC_ASN_DECODE_FAILED;
    }
    // The struct copy moves the content pointer into value, so only the temporary shell is
    // released afterwards. Using PKCS7_freePKCS7Msg here would free the content that value now
    // owns.
    std::memcpy(value, converted, sizeof(PKCS7_MSG_S));
    tamsec_free(converted);
    return 0;
}

uint32_t decodeMsgKind(GenBuf* buffer, void* value, uint32_t* bytesDecoded, const ASN_TEMPL_S* entry,
                       uint32_t depth) {
    return decodeMsg(buffer, value, bytesDecoded, entry, depth, false);
}

uint32_t decodeScepMsgKind(GenBuf* buffer, void* value, uint32_t* bytesDecoded, const ASN_TEMPL_S* entry,
                           uint32_t depth) {
    return decodeMsg(buffer, value, bytesDecoded, entry, depth, true);
}

// Releases what the message holds but not the message struct, whose storage belongs to whoever
// calls the hook. PKCS7_freePKCS7Msg is the variant that frees the struct too.
void freeMsgKind(void* value, const ASN_TEMPL_S* /*entry*/) {
    PKCS7_FreeP7(static_cast<PKCS7_MSG_S*>(value));
}

// A missing list and a negative count both read as zero, so callers need no separate null test.
uint32_t countOf(const SEC_List_S* list) {
    return list == nullptr || list->count < 0 ? 0 : static_cast<uint32_t>(list->count);
}

// The lists signed and signed-and-enveloped data share.
struct SignedParts {
    SEC_List_S** digestAlgorithms = nullptr;
    SEC_List_S** certificates = nullptr;
    SEC_List_S** crls = nullptr;
    SEC_List_S** signerInfos = nullptr;
};

// Returns false for a null message, absent content or any type without signers. On true the four
// field pointers are set, but the lists they lead to may still be null, so readers dereference
// once and check.
bool partsOf(PKCS7_MSG_S* message, SignedParts* parts) {
    if (message == nullptr || message->content == nullptr) {
        return false;
    }
    if (message->contentType == CID_PKCS7_SIGNEDDATA) {
        auto* sd = static_cast<PKCS7_SIGNED_S*>(message->content);
        *parts = {&sd->digestAlgorithms, &sd->certificates, &sd->crls, &sd->signerInfos};
        return true;
    }
    if (message->contentType == CID_PKCS7_SIGNED_ENVELOPEDDATA) {
        auto* se = static_cast<PKCS7_SIGN_ENVELOPED_S*>(message->content);
        *parts = {&se->digestAlgorithms, &se->certificates, &se->crls, &se->signerInfos};
        return true;
    }
    return false;
}

// The recipients and encrypted content enveloped and signed-and-enveloped data share.
struct EnvelopeParts {
    SEC_List_S** recipientInfos = nullptr;
    PKCS7_ENCRYPTED_INFO_S* info = nullptr;
};

// The enveloping counterpart of partsOf. A signed-and-enveloped message passes both, so it can
// take signers and recipients alike.
bool envelopeOf(PKCS7_MSG_S* message, EnvelopeParts* parts) {
    if (message == nullptr || message->content == nullptr) {
        return false;
    }
    if (message->contentType == CID_PKCS7_ENVELOPEDDATA) {
        auto* ed = static_cast<PKCS7_ENVELOPED_S*>(message->content);
        *parts = {&ed->recipientInfos, ed->encryptedContentInfo};
        return true;
    }
    if (message->contentType == CID_PKCS7_SIGNED_ENVELOPEDDATA) {
        auto* se = static_cast<PKCS7_SIGN_ENVELOPED_S*>(message->content);
        *parts = {&se->recipientInfos, se->encryptedContentInfo};
        return true;
    }
    return false;
}

// Adds element to *list (created when missing) after its current element; false when the list fails.
bool append(SEC_List_S** list, void* element, int32_t size) {
    // Remembers whether the list is new, so a failed insert leaves the field null as it was found.
    // On failure the element still belongs to the caller, who has to free it; on success the list
    // owns it. size is used only when a list is created.
    bool created = false;
    if (*list == nullptr) {
        *list = SEC_LIST_new(size);
        if (*list == nullptr) {
            return false;
        }
        created = true;
    }
    if (SEC_LIST_addElement(*list, element, SEC_LIST_POS_AFTER_CURRENT) != 0) {
        if (created) {
            tamsec_free(*list);
            *list = nullptr;
        }
        return false;
    }
    return true;
}

// A copy of an attribute value by its type, or null.
void* copyAttrValue(uint32_t type, void* value) {
    // The attribute type decides what value is taken to be, so the caller's pointer must match it:
    // an OID for content type, a time for signing time, a signer info for a countersignature, an
    // integer for a sequence number. Everything else, message digest included, is an octet string.
    switch (type) {
        case CID_PKCS9_AT_CONTENTTYPE:
            return SEC_dupAsnOid(static_cast<SEC_AsnOid_S*>(value));
        case CID_PKCS9_AT_SIGNINGTIME:
            return SEC_dupTime(static_cast<SEC_TIME_S*>(value));
        case CID_PKCS9_AT_COUNTERSIGNATURE: {
            auto* signer = static_cast<PKCS7_SIGNER_INFO_S*>(value);
            // A countersignature that has not been signed yet gives null, which addAttribute
            // reports as a failed copy.
            return signer->encryptedDigest.pucData == nullptr ? nullptr : PKCS7_dupSignerInfo(signer);
        }
        case CID_PKCS9_AT_SEQUENCENUMBER:
            return SEC_dupAsnInt(static_cast<SEC_AsnInt*>(value));
        default:
            return SEC_dupAsnOcts(static_cast<SEC_AsnOcts_S*>(value));
    }
}

// Undoes copyAttrValue for a value not yet attached to an attribute. Keep the two switches in
// step. Content type has no case because an OID is a length and a pointer like an octet string,
// and the default branch releases that shape.
void freeAttrValue(uint32_t type, void* value) {
    switch (type) {
        case CID_PKCS9_AT_SIGNINGTIME:
            X509_freeTime(static_cast<SEC_TIME_S*>(value));
            break;
        case CID_PKCS9_AT_COUNTERSIGNATURE:
            PKCS7_freeSignerInfo(static_cast<PKCS7_SIGNER_INFO_S*>(value));
            break;
        case CID_PKCS9_AT_SEQUENCENUMBER:
            tamsec_free(value);
            break;
        default:
            SEC_freeAsnOcts(static_cast<SEC_AsnOcts_S*>(value));
            break;
    }
}

// Builds an attribute with a single value and appends it to *list. The caller's value is copied
// and stays the caller's. Nothing checks for an existing attribute of the same type, and
// attributeValue returns the first match, so a second one of a type would not be the one read.
uint32_t addAttribute(uint32_t type, void* value, SEC_List_S** list) {
    const SEC_AsnOid_S* oid = SEC_getOID(static_cast<SEC_CID>(type));
    if (oid == nullptr || oid->uiLength == 0) {
        return SEC_ERR_INVALID_CID;
    }
    void* copy = copyAttrValue(type, value);
    if (copy == nullptr) {
        return SEC_ERR_DATA_COPY_FAILED;
    }
    auto* attribute = zeroed<SEC_ATTR_S>();
    if (attribute == nullptr || SEC_cpyAsnOid(reinterpret_cast<SEC_AsnOid_S*>(&attribute->type), oid) != 0) {
        freeAttrValue(type, copy);
        tamsec_free(attribute);
        return SEC_ERR_DATA_COPY_FAILED;
    }
    // Until this succeeds the copied value has no owner and needs its own free. Afterwards it
    // belongs to the attribute, which is why the next failure path frees only the attribute.
    if (!append(&attribute->values, copy, sizeof(void*))) {
        freeAttrValue(type, copy);
        freeWith(attribute, &SEC_ATTR_S_item);
        return kErrListOperation;
    }
    if (!append(list, attribute, sizeof(SEC_ATTR_S))) {
        freeWith(attribute, &SEC_ATTR_S_item);
        return kErrListOperation;
    }
    return 0;
}

// The first value of the list's attribute of the CID, or null.
void* attributeValue(SEC_List_S* attributes, uint32_t cid) {
    // The result is borrowed from the list and must not be freed. An attribute with an empty value
    // list is passed over, and the search goes on to later ones of the same type.
    if (attributes == nullptr) {
        return nullptr;
    }
    for (SEC_ListNode_S* node = attributes->first; node != nullptr; node = node->next) {
        auto* attribute = static_cast<SEC_ATTR_S*>(node->data);
        if (attribute != nullptr && cidOfOid(&attribute->type) == cid && attribute->values != nullptr &&
            attribute->values->first != nullptr) {
            return attribute->values->first->data;
        }
    }
    return nullptr;
}

// out must have room for 64 bytes, since that capacity is written into outLength before the call;
// the callers all pass a 64-byte array. Afterwards outLength holds the real digest size, for
// example 32 for SHA-256.
bool digestOf(uint32_t hash, const uint8_t* data, uint32_t length, uint8_t* out, uint32_t* outLength) {
    *outLength = 64;
    return CRYPT_digest_sf(hash, data, length, out, outLength) == 0;
}

// Shared test for signers and recipients, which are both identified by issuer name plus serial
// number. A serial alone is unique only within one issuer, so both parts have to agree.
bool issuerAndSerialMatch(const SEC_ISSUER_AND_SERIAL_S* id, const SEC_NAME_S* issuer, const SEC_BIGINT_S* serial) {
    return id != nullptr && id->issuer != nullptr && SEC_cmpBigInt(&id->serialNumber, serial) == 0 &&
           X509_compareName(id->issuer, issuer) == 0;
}

// Walks a list of X509_CERT_S. A message's own certificates list holds PKCS7_CERT_S wrappers
// instead, so callers need PKCS7_extractCertList to get a list of this shape. The result is
// borrowed from the list.
X509_CERT_S* certFor(SEC_List_S* certs, const SEC_NAME_S* issuer, const SEC_BIGINT_S* serial) {
    for (SEC_ListNode_S* node = certs == nullptr ? nullptr : certs->first; node != nullptr; node = node->next) {
        auto* cert = static_cast<X509_CERT_S*>(node->data);
        if (cert != nullptr && cert->tbsCertificate != nullptr &&
            SEC_cmpBigInt(&cert->tbsCertificate->serialNumber, serial) == 0 &&
            X509_compareName(cert->tbsCertificate->issuer, issuer) == 0) {
            return cert;
        }
    }
    return nullptr;
}

// Signs through authenticated attributes: the content's digest goes into an attribute, and the
// signature covers the encoded attributes. copy is changed in place and may be half filled on
// failure; PKCS7_addSignerInfo then discards it, so neither the caller's signer nor the message
// sees that.
uint32_t signSignedData(PKCS7_SIGNER_INFO_S* copy, const SEC_PKEY_S* key, PKCS7_SIGNED_S* sd) {
    const uint32_t hash = cidOf(copy->digestAlgorithm);
    void* digestAttr = attributeValue(copy->authenticatedAttributes, CID_PKCS9_AT_MESSAGEDIGEST);
    if (digestAttr != nullptr) {
        // A digest attribute that the caller already added is signed as it stands and the content
        // is not read, which is what lets a signer be added to a message without content. The
        // content type must then be present too, because verifySigned refuses attributes that lack
        // either one.
        if (attributeValue(copy->authenticatedAttributes, CID_PKCS9_AT_CONTENTTYPE) == nullptr) {
            return kErrAttribute;
        }
    } else {
        if (sd->contentInfo == nullptr || sd->contentInfo->content == nullptr) {
            return SEC_ERR_INVALID_ARGUMENT;
        }
        uint32_t length = 0;
        uint8_t* content = contentOnlyOfInfo(sd->contentInfo, &length);
        if (content == nullptr) {
            return kErrConvert;
        }
        uint8_t digest[64];
        uint32_t digestLength = 0;
        const bool ok = digestOf(hash, content, length, digest, &digestLength);
        tamsec_cleanseData(content, length);
        tamsec_free(content);
        if (!ok) {
            return SEC_ERR_INVALID_ALGORITHM_IDENTIFIER;
        }
        SEC_AsnOcts_S digestValue{digestLength, digest};
        // Digest and content type are added together, as PKCS#7 requires both once any
        // authenticated attribute is present. digestValue only points at the stack array, which is
        // fine because addAttribute copies it.
        uint32_t r = addAttribute(CID_PKCS9_AT_MESSAGEDIGEST, &digestValue, &copy->authenticatedAttributes);
        if (r == 0) {
            r = addAttribute(CID_PKCS9_AT_CONTENTTYPE, &sd->contentInfo->contentType, &copy->authenticatedAttributes);
        }
        if (r != 0) {
            return r;
        }
    }
    uint32_t length = 0;
    // The attributes are encoded under their own set tag, not the implicit [0] they carry inside
    // the signer info. PKCS#7 defines the signed bytes this way, and verifySigned rebuilds them
    // with the same call.
    uint8_t* der = AllEncode(copy->authenticatedAttributes, &length, &g_attrSetItem, 0);
    if (der == nullptr) {
        return SEC_ERR_ENCODE_FAILED;
    }
    uint8_t signature[516];
    // Goes in as the buffer's capacity and comes back as the signature's real length.
    uint32_t signatureLength = sizeof(signature);
    uint32_t r = CRYPT_sign(hash, key, der, length, signature, &signatureLength);
    tamsec_free(der);
    if (r != 0) {
        MOVRA_REPORT(r);
        return kErrSign;
    }
    // Drops any signature that was duplicated along with the signer, so signing the same signer
    // info again does not leak the old bytes.
    tamsec_free(copy->encryptedDigest.pucData);
    copy->encryptedDigest.pucData = static_cast<uint8_t*>(ASN_Malloc(signatureLength + 1));
    if (copy->encryptedDigest.pucData == nullptr) {
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    std::memcpy(copy->encryptedDigest.pucData, signature, signatureLength);
    copy->encryptedDigest.uiLength = signatureLength;
    return 0;
}

// Checks one signer, found by issuer and serial. With authenticated attributes it takes two steps:
// the content's digest must equal the digest attribute, then the signature must match the encoded
// attributes. Without attributes the signature is checked directly over the content bytes. certs
// supplies the public key, under the same issuer and serial.
uint32_t verifySigned(PKCS7_SIGNED_S* sd, SEC_List_S* certs, const SEC_NAME_S* issuer, const SEC_BIGINT_S* serial) {
    PKCS7_SIGNER_INFO_S* signer = nullptr;
    for (SEC_ListNode_S* node = sd->signerInfos == nullptr ? nullptr : sd->signerInfos->first; node != nullptr;
         node = node->next) {
        auto* candidate = static_cast<PKCS7_SIGNER_INFO_S*>(node->data);
        if (candidate != nullptr && issuerAndSerialMatch(candidate->issuerAndSerialNumber, issuer, serial)) {
            signer = candidate;
            break;
        }
    }
    if (signer == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // Without content nothing ties the signature to data: a detached signature is not checked here.
    if (sd->contentInfo == nullptr || sd->contentInfo->content == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    const uint32_t hash = cidOf(signer->digestAlgorithm);
    if (hash == 0) {
        return SEC_ERR_INVALID_CID;
    }
    uint32_t contentLength = 0;
    uint8_t* content = contentOnlyOfInfo(sd->contentInfo, &contentLength);
    if (content == nullptr) {
        return kErrConvert;
    }
    uint8_t* signedBytes = nullptr;
    uint32_t signedLength = 0;
    uint32_t r = 0;
    if (signer->authenticatedAttributes != nullptr && signer->authenticatedAttributes->count != 0) {
        auto* expected = static_cast<SEC_AsnOcts_S*>(
            attributeValue(signer->authenticatedAttributes, CID_PKCS9_AT_MESSAGEDIGEST));
        if (expected == nullptr ||
            attributeValue(signer->authenticatedAttributes, CID_PKCS9_AT_CONTENTTYPE) == nullptr) {
            r = kErrAttribute;
        } else {
            uint8_t digest[64];
            uint32_t digestLength = 0;
            // The length is compared before the bytes, so memcmp never reads past a shorter stored
            // digest. A 20-byte attribute against a 32-byte SHA-256 result fails on length alone.
            if (!digestOf(hash, content, contentLength, digest, &digestLength)) {
                r = SEC_ERR_INVALID_CID;
            } else if (digestLength != expected->uiLength ||
                       std::memcmp(digest, expected->pucData, digestLength) != 0) {
                r = kErrDigestVerify;
            } else {
                // Only reached when the digest matched. Signing the attributes says nothing about
                // the content unless the digest inside them has been tied to it first.
                signedBytes = AllEncode(signer->authenticatedAttributes, &signedLength, &g_attrSetItem, 0);
                r = signedBytes == nullptr ? SEC_ERR_ENCODE_FAILED : 0;
            }
        }
    } else if (cidOfOid(&sd->contentInfo->contentType) != CID_PKCS7_SIMPLEDATA) {
        r = SEC_ERR_INVALID_ARGUMENT;
    } else {
        signedBytes = content;
        signedLength = contentLength;
        // The buffer has moved to signedBytes. Clearing content keeps the clean-up below from
        // wiping and freeing bytes that the verification still needs.
        content = nullptr;
    }
    if (content != nullptr) {
        tamsec_cleanseData(content, contentLength);
        tamsec_free(content);
    }
    if (r != 0) {
        tamsec_free(signedBytes);
        return r;
    }
    X509_CERT_S* cert = certFor(certs, issuer, serial);
    // The extracted key is a separate object and is freed right after use; the certificate stays
    // with the caller's list. No matching certificate and an unreadable key both end in the same
    // error.
    SEC_PKEY_S* publicKey = cert == nullptr ? nullptr : X509_extractPublicKey(cert);
    if (publicKey == nullptr) {
        tamsec_free(signedBytes);
        return SEC_ERR_INVALID_ARGUMENT;
    }
    r = CRYPT_verify(hash, publicKey, signedBytes, signedLength, signer->encryptedDigest.pucData,
                     signer->encryptedDigest.uiLength);
    CRYPT_PKEY_free(publicKey);
    tamsec_free(signedBytes);
    return r == 0 ? 0 : kErrVerify;
}

// The IV parameters of a content cipher; stream and ECB ciphers carry none (RC4's parameters are NULL).
const SEC_AsnOcts_S* ivOf(const SEC_ALG_IDENTIFIER_S* algorithm, uint32_t cipher) {
    const uint32_t mode = CRYPT_SYM_mode(cipher);
    if (mode == CRYPT_SYM_MODE_STREAM || mode == CRYPT_SYM_MODE_ECB || CRYPT_SYM_ivLen(cipher) == 0) {
        return nullptr;
    }
    // The parameters are taken to be an octet string holding the IV, the form the create functions
    // here write. The result is borrowed from the algorithm record and may be null, so callers
    // pass a null pointer and length 0 in that case.
    return static_cast<const SEC_AsnOcts_S*>(algorithm->parameters);
}

// Accepts symmetric cipher ids apart from 6 to 9, which are turned down even when the library
// knows them. Cipher id 7, for example, gives false whatever CRYPT_isValidAlgId says.
bool validContentCipher(uint32_t cipher) {
    return CRYPT_isValidAlgId(cipher, CRYPT_ALG_KIND_SYM) == 1 && !(cipher >= 6 && cipher <= 9);
}

// The content key for the recipient of issuer and serial, decrypted with its private key into key.
uint32_t contentKeyOf(SEC_List_S* recipients, const SEC_PKEY_S* privateKey, const SEC_NAME_S* issuer,
                      const SEC_BIGINT_S* serial, SecretBuf* key, uint32_t* keyLength) {
    PKCS7_RECIPIENT_S* recipient = nullptr;
    for (SEC_ListNode_S* node = recipients == nullptr ? nullptr : recipients->first; node != nullptr;
         node = node->next) {
        auto* candidate = static_cast<PKCS7_RECIPIENT_S*>(node->data);
        if (candidate != nullptr && issuerAndSerialMatch(candidate->issuerAndSerialNumber, issuer, serial)) {
            recipient = candidate;
            break;
        }
    }
    if (recipient == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // The key size bounds what the private-key operation can produce. A size of 0 means no usable
    // key and is reported as a failed decryption.
    const uint32_t size = CRYPT_PKEY_size(privateKey);
    if (size == 0 || !key->allocate(size + 1)) {
        return SEC_ERR_DECRYPT_FAILED;
    }
    *keyLength = size + 1;
    // keyLength goes in as the buffer's capacity and comes back as the length of the content key.
    // With a 256-byte key size it enters as 257 and returns as 16 for a 128-bit content key.
    if (CRYPT_privKeyDecrypt(privateKey, recipient->encryptedKey.pucData, recipient->encryptedKey.uiLength,
                             CRYPT_PAD_PKCS1_2, key->get(), keyLength) != 0) {
        return SEC_ERR_DECRYPT_FAILED;
    }
    return 0;
}

// Decrypts in with the content key under the algorithm of info into out (a new wiped buffer).
uint32_t decryptWithContentKey(const PKCS7_ENCRYPTED_INFO_S* info, const uint8_t* key, uint32_t keyLength,
                               const SEC_AsnOcts_S* in, SecretBuf* out, uint32_t* outLength) {
    // in is a separate argument because signed-and-enveloped data has two ciphertexts under one
    // algorithm record, the content and each signer's encryptedDigest. Callers may pass a null
    // info or in and get this error back.
    if (info == nullptr || info->contentEncryptionAlgorithm == nullptr || in == nullptr || in->pucData == nullptr) {
        return SEC_ERR_NULL_POINTER_ENCOUNTERED;
    }
    const uint32_t cipher = cidOf(info->contentEncryptionAlgorithm);
    const SEC_AsnOcts_S* iv = ivOf(info->contentEncryptionAlgorithm, cipher);
    // The output is given 32 bytes more than the input. The sum is made in size_t, so a length
    // close to the 32-bit limit does not wrap.
    if (!out->allocate(static_cast<size_t>(in->uiLength) + 32)) {
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    // The leading 2 selects decryption; the signing and creating functions pass 1 to encrypt.
    // outLength receives the plaintext size with padding removed.
    if (runCipher(2, cipher, 1, key, keyLength, iv == nullptr ? nullptr : iv->pucData, iv == nullptr ? 0 : iv->uiLength,
                  in->pucData, in->uiLength, out->get(), outLength) != 0) {
        return SEC_ERR_DECRYPT_FAILED;
    }
    return 0;
}

// Signs the kept plaintext and encrypts the signature with the content key: the signer info's encryptedDigest.
uint32_t signSignEnveloped(PKCS7_SIGNER_INFO_S* copy, const SEC_PKEY_S* key, PKCS7_MSG_S* message) {
    // This path signs the content directly and has no step that would cover attributes, so a
    // signer carrying either kind is refused.
    if (countOf(copy->authenticatedAttributes) != 0 || countOf(copy->unauthenticatedAttributes) != 0) {
        return 0x73050002U;
    }
    const PKCS7_ENCRYPTED_INFO_S* info = static_cast<PKCS7_SIGN_ENVELOPED_S*>(message->content)->encryptedContentInfo;
    if (info == nullptr || info->contentEncryptionAlgorithm == nullptr) {
        return SEC_ERR_NULL_POINTER_ENCOUNTERED;
    }
    // Both fields exist only in a message made by PKCS7_createSignedAndEnveloped with inner
    // content. A decoded or duplicated message has neither, so no signer can be added to it.
    if (message->plainContent == nullptr || message->contentKey == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    uint8_t signature[516];
    uint32_t signatureLength = sizeof(signature);
    if (CRYPT_sign(cidOf(copy->digestAlgorithm), key, message->plainContent, message->plainContentLength, signature,
                   &signatureLength) != 0) {
        return kErrSign;
    }
    const uint32_t cipher = cidOf(info->contentEncryptionAlgorithm);
    const SEC_AsnOcts_S* iv = ivOf(info->contentEncryptionAlgorithm, cipher);
    const uint32_t block = CRYPT_SYM_blockSize(cipher) == 0 ? 1 : CRYPT_SYM_blockSize(cipher);
    // Room for the signature rounded up with a full padding block, plus one spare byte. With
    // 16-byte blocks and a 256-byte signature that is 16 * (256 / 16 + 1) + 1 = 273, of which
    // padding fills 272. A stream cipher counts as block size 1.
    auto* out = static_cast<uint8_t*>(ASN_Malloc(block * (signatureLength / block + 1) + 1));
    uint32_t outLength = 0;
    uint32_t r = out == nullptr ? SEC_ERR_MEMORY_ALLOCATION_FAILED
                                : runCipher(1, cipher, 1, message->contentKey, message->contentKeyLength,
                                            iv == nullptr ? nullptr : iv->pucData, iv == nullptr ? 0 : iv->uiLength,
                                            signature, signatureLength, out, &outLength);
    if (r != 0) {
        ASN_Free(out);
        return SEC_ERR_ENCRYPT_FAILED;
    }
    // The old value is released only after encryption succeeded. out then belongs to the signer
    // info.
    tamsec_free(copy->encryptedDigest.pucData);
    copy->encryptedDigest.pucData = out;
    copy->encryptedDigest.uiLength = outLength;
    return 0;
}

// Needs two identities: issuer and serial pick the signer and its certificate, the recipient pair
// and private key recover the content key. The signature is decrypted with that key, then the
// content, and the signature is checked over the decrypted content, matching signSignEnveloped.
uint32_t verifySignEnveloped(PKCS7_SIGN_ENVELOPED_S* se, SEC_List_S* certs, const SEC_NAME_S* issuer,
                             const SEC_BIGINT_S* serial, const SEC_NAME_S* recipientIssuer,
                             const SEC_BIGINT_S* recipientSerial, const SEC_PKEY_S* privateKey) {
    PKCS7_SIGNER_INFO_S* signer = nullptr;
    for (SEC_ListNode_S* node = se->signerInfos == nullptr ? nullptr : se->signerInfos->first; node != nullptr;
         node = node->next) {
        auto* candidate = static_cast<PKCS7_SIGNER_INFO_S*>(node->data);
        if (candidate != nullptr && issuerAndSerialMatch(candidate->issuerAndSerialNumber, issuer, serial)) {
            signer = candidate;
            break;
        }
    }
    if (signer == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    const uint32_t hash = cidOf(signer->digestAlgorithm);
    if (hash == 0) {
        return SEC_ERR_INVALID_CID;
    }
    SecretBuf key;
    uint32_t keyLength = 0;
    uint32_t r = contentKeyOf(se->recipientInfos, privateKey, recipientIssuer, recipientSerial, &key, &keyLength);
    SecretBuf signature;
    SecretBuf content;
    uint32_t signatureLength = 0;
    uint32_t contentLength = 0;
    // Each stage runs only if the one before succeeded, so the first error is the one returned and
    // no later step works on an empty key. The SecretBuf locals cover all return paths.
    if (r == 0) {
        r = decryptWithContentKey(se->encryptedContentInfo, key.get(), keyLength, &signer->encryptedDigest, &signature,
                                  &signatureLength);
    }
    if (r == 0) {
        r = decryptWithContentKey(se->encryptedContentInfo, key.get(), keyLength,
                                  se->encryptedContentInfo == nullptr ? nullptr
                                                                      : &se->encryptedContentInfo->encryptedContent,
                                  &content, &contentLength);
    }
    if (r != 0) {
        return r;
    }
    X509_CERT_S* cert = certFor(certs, issuer, serial);
    SEC_PKEY_S* publicKey = cert == nullptr ? nullptr : X509_extractPublicKey(cert);
    if (publicKey == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    r = CRYPT_verify(hash, publicKey, content.get(), contentLength, signature.get(), signatureLength);
    CRYPT_PKEY_free(publicKey);
    return r == 0 ? 0 : kErrVerify;
}

}  // namespace

extern "C" {

// Hook tables that let the generic encoder treat PKCS7_MSG_S as an ordinary type. The SCEP table
// differs in decoding only; both write messages through encodeMsgKind.
const ASN_FUNC_S g_stAsnFuncP7Msg = {encodeMsgKind, decodeMsgKind, freeMsgKind};
const ASN_FUNC_S g_stAsnFuncP7_SCEPMsg = {encodeMsgKind, decodeScepMsgKind, freeMsgKind};

// The number before the size is how many template entries the encoder walks, and it must match the
// array: 2 here, 7 for signer infos, 6 for signed data. A field added to a template but not
// counted here would never be read or written.
const ASN_ITEM_S PKCS7_CONTENT_INFO_S_item = {kContentInfoTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 2,
                                              sizeof(PKCS7_CONTENT_INFO_S)};
// Has no template and a count of 0, because its hooks build and read the ContentInfo themselves.
const ASN_ITEM_S PKCS7_MSG_S_item = {nullptr, &g_stAsnFuncP7Msg, 0, 0x20, 16, 0, sizeof(PKCS7_MSG_S)};
const ASN_ITEM_S PKCS7_MSG_SCEP_S_item = {nullptr, &g_stAsnFuncP7_SCEPMsg, 0, 0x20, 16, 0, sizeof(PKCS7_MSG_S)};
const ASN_ITEM_S PKCS7_CERT_S_item = {kCertTempl, &g_stAsnFuncChoice, 0, 0x20, 0, 2, sizeof(PKCS7_CERT_S)};
const ASN_ITEM_S PKCS7_SIGNER_INFO_S_item = {kSignerTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 7,
                                             sizeof(PKCS7_SIGNER_INFO_S)};
const ASN_ITEM_S PKCS7_SIGNED_S_item = {kSignedTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 6, sizeof(PKCS7_SIGNED_S)};
const ASN_ITEM_S PKCS7_SIGNED_SCEP_S_item = {kScepSignedTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 6,
                                             sizeof(PKCS7_SIGNED_SCEP_S)};
const ASN_ITEM_S PKCS7_ENCRYPTED_INFO_S_item = {kEncryptedInfoTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 3,
                                                sizeof(PKCS7_ENCRYPTED_INFO_S)};
const ASN_ITEM_S PKCS7_ENCRYPTED_S_item = {kEncryptedTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 2,
                                           sizeof(PKCS7_ENCRYPTED_S)};
const ASN_ITEM_S PKCS7_RECIPIENT_S_item = {kRecipientTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 4,
                                           sizeof(PKCS7_RECIPIENT_S)};
const ASN_ITEM_S PKCS7_ENVELOPED_S_item = {kEnvelopedTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 3,
                                           sizeof(PKCS7_ENVELOPED_S)};
const ASN_ITEM_S PKCS7_SIGN_ENVELOPED_S_item = {kSignEnvTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 7,
                                                sizeof(PKCS7_SIGN_ENVELOPED_S)};
const ASN_ITEM_S PKCS7_DIGESTED_S_item = {kDigestedTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 4, sizeof(PKCS7_DIGESTED_S)};

// ---- Messages and content --------------------------------------------------------------------------------------

PKCS7_MSG_S* PKCS7_createSimple(const uint8_t* data, uint32_t length) {
    // Refuses empty data, although the decode path accepts it: pkcs7_decodeDataPKCS7 does make a
    // simple message of length 0.
    if (data == nullptr || length == 0) {
        return nullptr;
    }
    auto* octets = zeroed<SEC_AsnOcts_S>();
    if (octets == nullptr) {
        return nullptr;
    }
    octets->pucData = static_cast<uint8_t*>(ASN_Malloc(length + 1));
    if (octets->pucData == nullptr) {
        tamsec_free(octets);
        return nullptr;
    }
    std::memcpy(octets->pucData, data, length);
    octets->uiLength = length;
    return adopt(octets, CID_PKCS7_SIMPLEDATA);
}

// Wraps a deep copy of content, so the caller keeps and frees the original. content must really be
// the record that contentType names, since the copy is made through that type's item.
PKCS7_MSG_S* PKCS7_createPKCS7Msg(void* content, uint32_t contentType, uint32_t /*unused*/) {
    if (content == nullptr) {
        return nullptr;
    }
    const ASN_ITEM_S* item = itemOf(contentType);
    if (item == nullptr) {
        MOVRA_REPORT(SEC_ERR_INVALID_ARGUMENT);
        return nullptr;
    }
    void* copy = AllDup(content, item, 0);
    return copy == nullptr ? nullptr : adopt(copy, contentType);
}

// Copies type and content only. The content key and the kept plaintext stay behind, so
// PKCS7_addRecipient refuses a duplicated enveloped message, and a duplicated signed-and-enveloped
// one takes no signers.
PKCS7_MSG_S* PKCS7_dupPKCS7Msg(PKCS7_MSG_S* message) {
    const ASN_ITEM_S* item = message == nullptr ? nullptr : itemOf(message->contentType);
    void* copy = item == nullptr || message->content == nullptr ? nullptr : AllDup(message->content, item, 0);
    if (copy == nullptr) {
        MOVRA_REPORT(SEC_ERR_DATA_COPY_FAILED);
        return nullptr;
    }
    return adopt(copy, message->contentType);
}

// Wipes and releases everything the message holds, then resets the struct, so a second call on it
// finds nothing to free. Use this for a message living inside other storage; the struct itself is
// not freed.
void PKCS7_FreeP7(PKCS7_MSG_S* message) {
    if (message == nullptr) {
        return;
    }
    const ASN_ITEM_S* item = itemOf(message->contentType);
    if (message->content != nullptr && item != nullptr) {
        // Plain data bytes are overwritten before release, since they may be a decrypted
        // plaintext. The content key and the kept plaintext below get the same treatment.
        if (message->contentType == CID_PKCS7_SIMPLEDATA) {
            auto* octets = static_cast<SEC_AsnOcts_S*>(message->content);
            if (octets->pucData != nullptr) {
                tamsec_cleanseData(octets->pucData, octets->uiLength);
            }
        }
        freeWith(message->content, item);
    }
    if (message->contentKey != nullptr) {
        tamsec_cleanseData(message->contentKey, message->contentKeyLength);
        tamsec_free(message->contentKey);
    }
    if (message->plainContent != nullptr) {
        tamsec_cleanseData(message->plainContent, message->plainContentLength);
        tamsec_free(message->plainContent);
    }
    *message = PKCS7_MSG_S{};
}

void PKCS7_freePKCS7Msg(PKCS7_MSG_S* message) {
    if (message != nullptr) {
        PKCS7_FreeP7(message);
        tamsec_free(message);
    }
}

// The record returned still belongs to the message and dies with it. Its real type depends on
// contentType, so a caller should ask for that and cast accordingly.
void* PKCS7_getContent(PKCS7_MSG_S* message, uint32_t* contentType) {
    if (message == nullptr || message->content == nullptr || itemOf(message->contentType) == nullptr) {
        MOVRA_REPORT(SEC_ERR_INVALID_ARGUMENT);
        return nullptr;
    }
    if (contentType != nullptr) {
        *contentType = message->contentType;
    }
    return message->content;
}

// Gives -1 for null, so the result has to be tested as signed before it is used as a content type
// id.
int32_t PKCS7_getContentType(const PKCS7_MSG_S* message) {
    return message == nullptr ? -1 : static_cast<int32_t>(message->contentType);
}

// Borrowed from the message, not a copy. PKCS7_freePKCS7Msg wipes these bytes, so they must be
// copied if they are needed longer.
SEC_AsnOcts_S* PKCS7_getDataFromSimpleData(PKCS7_MSG_S* message) {
    if (message == nullptr || message->contentType != CID_PKCS7_SIMPLEDATA) {
        MOVRA_REPORT(SEC_ERR_INVALID_ARGUMENT);
        return nullptr;
    }
    return static_cast<SEC_AsnOcts_S*>(message->content);
}

// Gives a new message that the caller frees. It works for signed and digested data, whose inner
// content is in the clear; encrypted types give null and need their decrypt functions. A signed
// message without content also gives null, since convert cannot build a message from a type alone.
PKCS7_MSG_S* PKCS7_extractContentFromPKCS7Msg(PKCS7_MSG_S* message) {
    PKCS7_CONTENT_INFO_S* inner = nullptr;
    if (message != nullptr && message->content != nullptr) {
        if (message->contentType == CID_PKCS7_SIGNEDDATA) {
            inner = static_cast<PKCS7_SIGNED_S*>(message->content)->contentInfo;
        } else if (message->contentType == CID_PKCS7_DIGESTEDDATA) {
            inner = static_cast<PKCS7_DIGESTED_S*>(message->content)->contentInfo;
        }
    }
    if (inner == nullptr) {
        return nullptr;
    }
    PKCS7_MSG_S* result = pkcs7_convContInfoTOPKCS7(inner);
    if (result == nullptr) {
        MOVRA_REPORT(kErrConvert);
    }
    return result;
}

int32_t PKCS7_getVersion(const PKCS7_MSG_S* message) {
    // The range test relies on the content type ids from signed to encrypted data being
    // consecutive. Simple data falls outside it because an octet string has no version to read.
    // The error code comes back through the same int as a version, so callers compare against the
    // versions they expect.
    if (message == nullptr || message->content == nullptr || message->contentType < CID_PKCS7_SIGNEDDATA ||
        message->contentType > CID_PKCS7_ENCRYPTEDDATA) {
        return static_cast<int32_t>(SEC_ERR_INVALID_ARGUMENT);
    }
    // Every content record of these types begins with its version.
    return *static_cast<const SEC_AsnInt*>(message->content);
}

// Writes the full ContentInfo, outer header included. For the inner bytes alone use
// pkcs7_encodeDataPKCS7.
uint8_t* PKCS7_encodePKCS7Msg(PKCS7_MSG_S* message, uint32_t* length) {
    return AllEncode(message, length, &PKCS7_MSG_S_item, 0);
}

PKCS7_MSG_S* PKCS7_decodePKCS7Msg(const uint8_t* der, uint32_t length, uint32_t* used) {
    return static_cast<PKCS7_MSG_S*>(AllDecode(der, length, used, &PKCS7_MSG_S_item, 0));
}

// Reads the same bytes as PKCS7_decodePKCS7Msg but keeps signed data's certificates in the order
// they arrived. The result is an ordinary message, freed and verified with the same functions.
PKCS7_MSG_S* PKCS7_decodePKCS7_SCEPMsg(const uint8_t* der, uint32_t length, uint32_t* used) {
    return static_cast<PKCS7_MSG_S*>(AllDecode(der, length, used, &PKCS7_MSG_SCEP_S_item, 0));
}

PKCS7_CONTENT_INFO_S* pkcs7_convPKCS7TOContInfo(PKCS7_MSG_S* message) {
    auto* info = zeroed<PKCS7_CONTENT_INFO_S>();
    if (info == nullptr) {
        return nullptr;
    }
    // A null message stands for "plain data, not included". The result then has the data OID and
    // no content, which is how PKCS7_createSigned starts a detached signature.
    const uint32_t type = message == nullptr ? static_cast<uint32_t>(CID_PKCS7_SIMPLEDATA) : message->contentType;
    const ASN_ITEM_S* item = itemOf(type);
    if (item == nullptr) {
        tamsec_free(info);
        MOVRA_REPORT(SEC_ERR_INVALID_ARGUMENT);
        return nullptr;
    }
    // Before the type is set the record holds nothing, so the early failures free just the shell.
    // Once the OID is copied in, a failure has to free through the item.
    if (!setOid(&info->contentType, type)) {
        tamsec_free(info);
        MOVRA_REPORT(SEC_ERR_INVALID_CID);
        return nullptr;
    }
    if (message != nullptr && message->content != nullptr) {
        info->content = AllDup(message->content, item, 0);
        if (info->content == nullptr) {
            freeWith(info, &PKCS7_CONTENT_INFO_S_item);
            MOVRA_REPORT(SEC_ERR_DATA_COPY_FAILED);
            return nullptr;
        }
    }
    return info;
}

PKCS7_MSG_S* pkcs7_convContInfoTOPKCS7(PKCS7_CONTENT_INFO_S* contentInfo) {
    return convert(contentInfo, false);
}

PKCS7_MSG_S* PKCS7_convSCEP_ContInfoTOPKCS7(PKCS7_CONTENT_INFO_S* contentInfo) {
    return convert(contentInfo, true);
}

// The public face of contentOnly, and the step each encrypting or digesting create function runs
// on its inner message. Its inverse is pkcs7_decodeDataPKCS7.
uint8_t* pkcs7_encodeDataPKCS7(PKCS7_MSG_S* message, uint32_t* length) {
    if (message == nullptr || length == nullptr) {
        return nullptr;
    }
    return contentOnly(message->content, message->contentType, length);
}

// Fills a message whose contentType the caller has already set. Simple data is copied as raw
// bytes; other types are decoded without their outer header.
uint32_t pkcs7_decodeDataPKCS7(const uint8_t* data, uint32_t length, PKCS7_MSG_S* message) {
    const ASN_ITEM_S* item = message == nullptr ? nullptr : itemOf(message->contentType);
    if (item == nullptr || data == nullptr) {
        MOVRA_REPORT(SEC_ERR_INVALID_ARGUMENT);
        return SEC_ERR_INVALID_ARGUMENT;
    }
    void* content = nullptr;
    if (message->contentType == CID_PKCS7_SIMPLEDATA) {
        auto* octets = zeroed<SEC_AsnOcts_S>();
        if (octets != nullptr) {
            octets->pucData = static_cast<uint8_t*>(ASN_Malloc(length + 1));
            if (octets->pucData == nullptr) {
                tamsec_free(octets);
                octets = nullptr;
            } else {
                // Empty input is valid and gives a record with length 0 and a non-null pointer.
                if (length != 0) {
                    std::memcpy(octets->pucData, data, length);
                }
                octets->uiLength = length;
            }
        }
        content = octets;
    } else {
        uint32_t used = length;
        content = AllDecode(data, length, &used, item, ASN_CONTENT_ONLY);
    }
    if (content == nullptr) {
        MOVRA_REPORT(SEC_ERR_DECODE_FAILED);
        return SEC_ERR_DECODE_FAILED;
    }
    // The old content is released only after the new one was built, so a failed decode leaves the
    // message as it was.
    if (message->content != nullptr) {
        freeWith(message->content, item);
    }
    message->content = content;
    return 0;
}

// ---- Signed data -----------------------------------------------------------------------------------------------

PKCS7_MSG_S* PKCS7_createSigned(int32_t version, PKCS7_MSG_S* inner) {
    if (version != 1) {
        MOVRA_REPORT(SEC_ERR_INVALID_VERSION);
        return nullptr;
    }
    auto* sd = zeroed<PKCS7_SIGNED_S>();
    if (sd == nullptr) {
        return nullptr;
    }
    // The content is copied in from inner, which stays with the caller. Digest algorithms and
    // signers start as empty lists because their template fields are not optional and
    // PKCS7_addSignerInfo insists on the first. Certificates and CRLs stay null, and therefore
    // absent, until one is added.
    sd->version = 1;
    sd->contentInfo = pkcs7_convPKCS7TOContInfo(inner);
    if (sd->contentInfo == nullptr) {
        freeWith(sd, &PKCS7_SIGNED_S_item);
        MOVRA_REPORT(kErrConvert);
        return nullptr;
    }
    sd->digestAlgorithms = SEC_LIST_new(sizeof(SEC_ALG_IDENTIFIER_S));
    sd->signerInfos = SEC_LIST_new(sizeof(PKCS7_SIGNER_INFO_S));
    if (sd->digestAlgorithms == nullptr || sd->signerInfos == nullptr) {
        freeWith(sd, &PKCS7_SIGNED_S_item);
        MOVRA_REPORT(kErrListOperation);
        return nullptr;
    }
    return adopt(sd, CID_PKCS7_SIGNEDDATA);
}

// Prepares a signer without signing: encryptedDigest stays empty until PKCS7_addSignerInfo works
// on a copy. Issuer and serial should be those of the signer's certificate, because verification
// looks it up by them. The key algorithm test uses an id range, so it depends on the order of the
// ids between CID_RSA and CID_ECKEY_WAPI.
PKCS7_SIGNER_INFO_S* PKCS7_createSignerInfo(int32_t version, uint32_t digestAlg, uint32_t keyAlg, SEC_NAME_S* issuer,
                                            const SEC_BIGINT_S* serial) {
    if (version != 1 || issuer == nullptr || serial == nullptr ||
        CRYPT_isValidAlgId(digestAlg, CRYPT_ALG_KIND_DIGEST) != 1 ||
        !((keyAlg >= CID_RSA && keyAlg <= CID_ECKEY_WAPI) || keyAlg == CID_SM2DSA)) {
        MOVRA_REPORT(SEC_ERR_INVALID_ARGUMENT);
        return nullptr;
    }
    auto* signer = zeroed<PKCS7_SIGNER_INFO_S>();
    if (signer == nullptr) {
        return nullptr;
    }
    signer->version = 1;
    signer->issuerAndSerialNumber = zeroed<SEC_ISSUER_AND_SERIAL_S>();
    signer->digestAlgorithm = zeroed<SEC_ALG_IDENTIFIER_S>();
    signer->digestEncryptionAlgorithm = zeroed<SEC_ALG_IDENTIFIER_S>();
    bool ok = signer->issuerAndSerialNumber != nullptr && signer->digestAlgorithm != nullptr &&
              signer->digestEncryptionAlgorithm != nullptr;
    // The chain stops at the first failure. As each part was zeroed when allocated, the partly
    // filled signer can be freed as a whole.
    ok = ok && (signer->issuerAndSerialNumber->issuer = SEC_dupName(issuer)) != nullptr &&
         SEC_cpyBigInt(&signer->issuerAndSerialNumber->serialNumber, serial) == 0 &&
         setOid(reinterpret_cast<SEC_AsnOid_S*>(&signer->digestAlgorithm->algorithm), digestAlg) &&
         setOid(reinterpret_cast<SEC_AsnOid_S*>(&signer->digestEncryptionAlgorithm->algorithm), keyAlg);
    if (!ok) {
        PKCS7_freeSignerInfo(signer);
        MOVRA_REPORT(SEC_ERR_DATA_COPY_FAILED);
        return nullptr;
    }
    return signer;
}

uint32_t PKCS7_addAuthAttrToSignerInfo(uint32_t type, void* value, PKCS7_SIGNER_INFO_S* signer) {
    // A countersignature signs the finished signature, so it cannot be among the attributes that
    // this signature covers. PKCS7_addUnauthAttrToSignerInfo takes it instead.
    if (value == nullptr || signer == nullptr || type == CID_PKCS9_AT_COUNTERSIGNATURE) {
        MOVRA_REPORT(SEC_ERR_INVALID_ARGUMENT);
        return SEC_ERR_INVALID_ARGUMENT;
    }
    uint32_t r = addAttribute(type, value, &signer->authenticatedAttributes);
    if (r != 0) {
        MOVRA_REPORT(r);
    }
    return r;
}

uint32_t PKCS7_addUnauthAttrToSignerInfo(uint32_t type, void* value, PKCS7_SIGNER_INFO_S* signer) {
    if (value == nullptr || signer == nullptr) {
        MOVRA_REPORT(SEC_ERR_INVALID_ARGUMENT);
        return SEC_ERR_INVALID_ARGUMENT;
    }
    uint32_t r = addAttribute(type, value, &signer->unauthenticatedAttributes);
    if (r != 0) {
        MOVRA_REPORT(r);
    }
    return r;
}

// Signs a copy of signer and puts that copy into the message, so the caller's signer stays
// unsigned and stays the caller's to free. Content for signed data, or inner content for
// signed-and-enveloped data, has to be in place first. One digest algorithm entry is added per
// signer, also when an equal one is already listed.
uint32_t PKCS7_addSignerInfo(PKCS7_SIGNER_INFO_S* signer, const SEC_PKEY_S* key, PKCS7_MSG_S* message) {
    SignedParts sd;
    if (signer == nullptr || key == nullptr || !partsOf(message, &sd)) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    PKCS7_SIGNER_INFO_S* copy = PKCS7_dupSignerInfo(signer);
    if (copy == nullptr) {
        MOVRA_REPORT(SEC_ERR_DATA_COPY_FAILED);
        return SEC_ERR_DATA_COPY_FAILED;
    }
    uint32_t r = 0;
    const uint32_t keyCid = cidOf(copy->digestEncryptionAlgorithm);
    // The algorithm promised in PKCS7_createSignerInfo must be that of the key, as the signer info
    // tells a verifier which one was used.
    if (keyCid != CRYPT_PKEY_type(key)) {
        r = kErrPkeyType;
    } else if (CRYPT_isValidAlgId(cidOf(copy->digestAlgorithm), CRYPT_ALG_KIND_DIGEST) != 1) {
        r = SEC_ERR_INVALID_ALGORITHM_IDENTIFIER;
    } else if (*sd.digestAlgorithms == nullptr) {
        r = SEC_ERR_INVALID_ARGUMENT;
    } else if (message->contentType == CID_PKCS7_SIGNEDDATA) {
        r = signSignedData(copy, key, static_cast<PKCS7_SIGNED_S*>(message->content));
    } else {
        r = signSignEnveloped(copy, key, message);
    }
    // Duplicated before anything is attached, so a failed copy leaves the message's lists
    // untouched.
    SEC_ALG_IDENTIFIER_S* digestAlg = r == 0 ? SEC_dupAlgorithmIdentifier(copy->digestAlgorithm) : nullptr;
    if (r == 0 && digestAlg == nullptr) {
        r = SEC_ERR_DATA_COPY_FAILED;
    }
    if (r == 0 && !append(sd.signerInfos, copy, sizeof(PKCS7_SIGNER_INFO_S))) {
        r = kErrListOperation;
    }
    if (r == 0 && !append(sd.digestAlgorithms, digestAlg, sizeof(SEC_ALG_IDENTIFIER_S))) {
        // Take the signer back out: the message is left as it was.
        SEC_LIST_last(*sd.signerInfos);
        SEC_LIST_detachCurrent(*sd.signerInfos);
        r = kErrListOperation;
    }
    // On failure neither object is owned by the message, so both are freed here; on success both
    // lists have taken them over.
    if (r != 0) {
        X509_freeAlgId(digestAlg);
        PKCS7_freeSignerInfo(copy);
        MOVRA_REPORT(r);
    }
    return r;
}

uint32_t PKCS7_addCert(X509_CERT_S* cert, PKCS7_MSG_S* message) {
    SignedParts sd;
    if (cert == nullptr || !partsOf(message, &sd)) {
        MOVRA_REPORT(SEC_ERR_INVALID_ARGUMENT);
        return SEC_ERR_INVALID_ARGUMENT;
    }
    auto* element = zeroed<PKCS7_CERT_S>();
    // The list holds wrappers, not bare certificates, so the copy is put into one first. If
    // copying fails the wrapper is still empty and only its shell needs freeing.
    if (element == nullptr || (element->cert = SEC_dupCertificate(cert)) == nullptr) {
        tamsec_free(element);
        MOVRA_REPORT(SEC_ERR_DATA_COPY_FAILED);
        return SEC_ERR_DATA_COPY_FAILED;
    }
    if (!append(sd.certificates, element, sizeof(PKCS7_CERT_S))) {
        freeWith(element, &PKCS7_CERT_S_item);
        MOVRA_REPORT(kErrListOperation);
        return kErrListOperation;
    }
    return 0;
}

// Unlike certificates, CRLs are listed without a wrapper. The message gets its own copy and the
// caller keeps crl.
uint32_t PKCS7_addCrl(X509_CRL_S* crl, PKCS7_MSG_S* message) {
    SignedParts sd;
    if (crl == nullptr || !partsOf(message, &sd)) {
        MOVRA_REPORT(SEC_ERR_INVALID_ARGUMENT);
        return SEC_ERR_INVALID_ARGUMENT;
    }
    X509_CRL_S* copy = X509_dupCRL(crl);
    if (copy == nullptr) {
        MOVRA_REPORT(SEC_ERR_DATA_COPY_FAILED);
        return SEC_ERR_DATA_COPY_FAILED;
    }
    if (!append(sd.crls, copy, sizeof(X509_CRL_S))) {
        X509CRL_free(copy);
        MOVRA_REPORT(kErrListOperation);
        return kErrListOperation;
    }
    return 0;
}

// Unwraps the message's certificates into a new list of X509_CERT_S copies, the form
// PKCS7_verifySignature expects. The caller frees it with PKCS7_freeCertList, and it stays valid
// after the message is gone. Null means no certificates as well as failure.
SEC_List_S* PKCS7_extractCertList(PKCS7_MSG_S* message) {
    SignedParts sd;
    if (!partsOf(message, &sd) || *sd.certificates == nullptr) {
        return nullptr;
    }
    SEC_List_S* list = SEC_LIST_new(sizeof(X509_CERT_S));
    if (list == nullptr) {
        MOVRA_REPORT(kErrListOperation);
        return nullptr;
    }
    for (SEC_ListNode_S* node = (*sd.certificates)->first; node != nullptr; node = node->next) {
        auto* element = static_cast<PKCS7_CERT_S*>(node->data);
        // An empty element fails the whole call instead of being skipped, so a returned list is
        // complete.
        if (element == nullptr || element->cert == nullptr) {
            MOVRA_REPORT(kErrInvalidData);
            PKCS7_freeCertList(list);
            return nullptr;
        }
        X509_CERT_S* copy = SEC_dupCertificate(element->cert);
        if (copy == nullptr || SEC_LIST_addElement(list, copy, SEC_LIST_POS_END) != 0) {
            X509_freeCert(copy);
            PKCS7_freeCertList(list);
            return nullptr;
        }
    }
    return list;
}

// For lists of X509_CERT_S such as PKCS7_extractCertList returns. A message's own certificates
// field holds wrappers and is freed with the message.
void PKCS7_freeCertList(SEC_List_S* list) {
    if (list != nullptr) {
        SEC_LIST_deleteAll(list, [](void* cert) { X509_freeCert(static_cast<X509_CERT_S*>(cert)); });
        tamsec_free(list);
    }
}

// Returns the message's own list, in contrast to PKCS7_extractCertList, so it must not be freed.
// Null without a report means the message simply has no CRLs.
SEC_List_S* PKCS7_getCrlList(PKCS7_MSG_S* message) {
    SignedParts sd;
    if (!partsOf(message, &sd)) {
        MOVRA_REPORT(SEC_ERR_INVALID_ARGUMENT);
        return nullptr;
    }
    return *sd.crls;
}

SEC_List_S* PKCS7_getSignerInfoList(PKCS7_MSG_S* message) {
    SignedParts sd;
    return partsOf(message, &sd) ? *sd.signerInfos : nullptr;
}

SEC_List_S* PKCS7_getAuthAttrList(const PKCS7_SIGNER_INFO_S* signer) {
    return signer == nullptr ? nullptr : signer->authenticatedAttributes;
}

SEC_List_S* PKCS7_getUnAuthAttrList(const PKCS7_SIGNER_INFO_S* signer) {
    return signer == nullptr ? nullptr : signer->unauthenticatedAttributes;
}

SEC_ISSUER_AND_SERIAL_S* PKCS7_getIssuerAndSNFromSigner(const PKCS7_SIGNER_INFO_S* signer) {
    return signer == nullptr ? nullptr : signer->issuerAndSerialNumber;
}

int32_t PKCS7_getSignerVersion(const PKCS7_SIGNER_INFO_S* signer) {
    return signer == nullptr ? static_cast<int32_t>(SEC_ERR_INVALID_ARGUMENT) : signer->version;
}

// Null input gives an error code and an unrecognised OID gives 0, both through the same return as
// a valid id. Callers have to rule out both before using the result. The digest encryption and
// recipient getters behave the same way.
uint32_t PKCS7_getDigestAlgFromSignerInfo(const PKCS7_SIGNER_INFO_S* signer) {
    if (signer == nullptr || signer->digestAlgorithm == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    const uint32_t cid = cidOf(signer->digestAlgorithm);
    if (cid == 0) {
        MOVRA_REPORT(SEC_ERR_INVALID_CID);
    }
    return cid;
}

uint32_t PKCS7_getDigestEncAlgFromSignerInfo(const PKCS7_SIGNER_INFO_S* signer) {
    if (signer == nullptr || signer->digestEncryptionAlgorithm == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    const uint32_t cid = cidOf(signer->digestEncryptionAlgorithm);
    if (cid == 0) {
        MOVRA_REPORT(SEC_ERR_INVALID_CID);
    }
    return cid;
}

// Verifies the one signer named by issuer and serial. The recipient arguments and private key are
// needed only for signed-and-enveloped data, whose signature is itself encrypted; for signed data
// they are ignored and may be null.
uint32_t PKCS7_verifySignature(PKCS7_MSG_S* message, SEC_List_S* certs, SEC_NAME_S* issuer,
                               const SEC_BIGINT_S* serial, SEC_NAME_S* recipientIssuer,
                               const SEC_BIGINT_S* recipientSerial, const SEC_PKEY_S* privateKey) {
    SignedParts parts;
    if (!partsOf(message, &parts) || certs == nullptr || issuer == nullptr || serial == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    uint32_t r = 0;
    if (message->contentType == CID_PKCS7_SIGNEDDATA) {
        r = verifySigned(static_cast<PKCS7_SIGNED_S*>(message->content), certs, issuer, serial);
    } else if (recipientIssuer == nullptr || recipientSerial == nullptr || privateKey == nullptr) {
        r = SEC_ERR_INVALID_ARGUMENT;
    } else {
        r = verifySignEnveloped(static_cast<PKCS7_SIGN_ENVELOPED_S*>(message->content), certs, issuer, serial,
                                recipientIssuer, recipientSerial, privateKey);
    }
    if (r != 0) {
        MOVRA_REPORT(r);
    }
    return r;
}

// Runs PKCS7_verifySignature for each signer and stops at the first that fails, returning
// kErrVerify whatever the cause; the detailed code is passed to MOVRA_REPORT where the inner call
// reports one. certs has to hold a certificate for every signer. With signed-and-enveloped data
// the content is decrypted anew for each of them.
uint32_t PKCS7_verifyAllSignature(PKCS7_MSG_S* message, SEC_List_S* certs, SEC_NAME_S* recipientIssuer,
                                  const SEC_BIGINT_S* recipientSerial, const SEC_PKEY_S* privateKey) {
    SignedParts sd;
    if (!partsOf(message, &sd) ||
        (message->contentType == CID_PKCS7_SIGNED_ENVELOPEDDATA &&
         (recipientIssuer == nullptr || recipientSerial == nullptr || privateKey == nullptr))) {
        MOVRA_REPORT(SEC_ERR_INVALID_ARGUMENT);
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (*sd.signerInfos == nullptr) {
        return 0;
    }
    for (SEC_ListNode_S* node = (*sd.signerInfos)->first; node != nullptr; node = node->next) {
        auto* signer = static_cast<PKCS7_SIGNER_INFO_S*>(node->data);
        if (signer == nullptr || signer->issuerAndSerialNumber == nullptr ||
            PKCS7_verifySignature(message, certs, signer->issuerAndSerialNumber->issuer,
                                  &signer->issuerAndSerialNumber->serialNumber, recipientIssuer, recipientSerial,
                                  privateKey) != 0) {
            return kErrVerify;
        }
    }
    return 0;
}

void PKCS7_freeSignerInfo(PKCS7_SIGNER_INFO_S* signer) {
    freeWith(signer, &PKCS7_SIGNER_INFO_S_item);
}

void PKCS7_freeSignedData(PKCS7_SIGNED_S* signedData) {
    freeWith(signedData, &PKCS7_SIGNED_S_item);
}

uint8_t* PKCS7_encodeSigned(PKCS7_SIGNED_S* signedData, uint32_t* length) {
    return AllEncode(signedData, length, &PKCS7_SIGNED_S_item, 0);
}

PKCS7_SIGNED_S* PKCS7_decodeSigned(const uint8_t* der, uint32_t length, uint32_t* used) {
    return static_cast<PKCS7_SIGNED_S*>(AllDecode(der, length, used, &PKCS7_SIGNED_S_item, 0));
}

PKCS7_SIGNER_INFO_S* PKCS7_dupSignerInfo(PKCS7_SIGNER_INFO_S* signer) {
    return static_cast<PKCS7_SIGNER_INFO_S*>(AllDup(signer, &PKCS7_SIGNER_INFO_S_item, 0));
}

PKCS7_SIGNED_S* PKCS7_dupSignedData(PKCS7_SIGNED_S* signedData) {
    return static_cast<PKCS7_SIGNED_S*>(AllDup(signedData, &PKCS7_SIGNED_S_item, 0));
}

// Duplicates through the SCEP item so the certificates keep their order, which PKCS7_dupSignedData
// does not undertake.
PKCS7_SIGNED_SCEP_S* PKCS7_dupScepSignedData(PKCS7_SIGNED_SCEP_S* signedData) {
    return static_cast<PKCS7_SIGNED_SCEP_S*>(AllDup(signedData, &PKCS7_SIGNED_SCEP_S_item, 0));
}

// ---- Digested and encrypted data -------------------------------------------------------------------------------

PKCS7_MSG_S* PKCS7_createDigested(int32_t version, uint32_t digestAlg, PKCS7_MSG_S* inner) {
    // Digested data has version 0, where signed data has 1, and unlike signed data it needs
    // content to be present.
    if (version != 0 || inner == nullptr || inner->content == nullptr ||
        CRYPT_isValidAlgId(digestAlg, CRYPT_ALG_KIND_DIGEST) != 1) {
        MOVRA_REPORT(SEC_ERR_INVALID_ARGUMENT);
        return nullptr;
    }
    uint32_t length = 0;
    uint8_t* content = pkcs7_encodeDataPKCS7(inner, &length);
    if (content == nullptr) {
        MOVRA_REPORT(SEC_ERR_ENCODE_FAILED);
        return nullptr;
    }
    uint8_t digest[64];
    uint32_t digestLength = 0;
    // Hashes the same content-only bytes that PKCS7_verifyDigest will rebuild from the stored
    // ContentInfo. The plaintext copy is wiped right after, before any step that could return
    // early.
    const bool digested = digestOf(digestAlg, content, length, digest, &digestLength);
    tamsec_cleanseData(content, length);
    tamsec_free(content);
    auto* dd = zeroed<PKCS7_DIGESTED_S>();
    if (!digested || dd == nullptr) {
        tamsec_free(dd);
        return nullptr;
    }
    dd->digestAlgorithm = X509_createAlgId(digestAlg, nullptr);
    dd->contentInfo = pkcs7_convPKCS7TOContInfo(inner);
    dd->digest.pucData = static_cast<uint8_t*>(ASN_Malloc(digestLength + 1));
    // The three allocations are checked together; the record was zeroed, so freeing it releases
    // whichever of them succeeded.
    if (dd->digestAlgorithm == nullptr || dd->contentInfo == nullptr || dd->digest.pucData == nullptr) {
        PKCS7_freeDigestedData(dd);
        return nullptr;
    }
    std::memcpy(dd->digest.pucData, digest, digestLength);
    dd->digest.uiLength = digestLength;
    return adopt(dd, CID_PKCS7_DIGESTEDDATA);
}

// Recomputes the digest with the algorithm named in the record and compares length first, then
// bytes. An algorithm that cannot be computed is reported as a mismatch too.
uint32_t PKCS7_verifyDigest(PKCS7_MSG_S* message) {
    if (message == nullptr || message->contentType != CID_PKCS7_DIGESTEDDATA || message->content == nullptr) {
        MOVRA_REPORT(SEC_ERR_INVALID_ARGUMENT);
        return SEC_ERR_INVALID_ARGUMENT;
    }
    auto* dd = static_cast<PKCS7_DIGESTED_S*>(message->content);
    uint32_t length = 0;
    uint8_t* content = contentOnlyOfInfo(dd->contentInfo, &length);
    if (content == nullptr) {
        MOVRA_REPORT(SEC_ERR_INVALID_ARGUMENT);
        return SEC_ERR_INVALID_ARGUMENT;
    }
    uint8_t digest[64];
    uint32_t digestLength = 0;
    const bool ok = digestOf(cidOf(dd->digestAlgorithm), content, length, digest, &digestLength);
    tamsec_cleanseData(content, length);
    tamsec_free(content);
    if (!ok || digestLength != dd->digest.uiLength || std::memcmp(digest, dd->digest.pucData, digestLength) != 0) {
        MOVRA_REPORT(kErrDigestVerify);
        return kErrDigestVerify;
    }
    return 0;
}

PKCS7_MSG_S* PKCS7_createEncrypted(int32_t version, const uint8_t* key, int32_t keyLength, uint32_t cipher,
                                   PKCS7_MSG_S* inner) {
    if (version != 0 || key == nullptr || keyLength <= 0 || inner == nullptr || !validContentCipher(cipher)) {
        MOVRA_REPORT(SEC_ERR_INVALID_ARGUMENT);
        return nullptr;
    }
    // ECB takes no IV. For it and for ciphers with an IV length of 0, no algorithm parameters are
    // written, matching what ivOf expects when reading.
    const uint32_t ivLength = CRYPT_SYM_mode(cipher) == CRYPT_SYM_MODE_ECB ? 0 : CRYPT_SYM_ivLen(cipher);
    uint8_t iv[32] = {};
    if (ivLength > sizeof(iv) || (ivLength != 0 && CRYPT_random(iv, ivLength) != 0)) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "pkcs7_get_iv:CRYPT_random failed and its corresponding return value is %d",
                -1);
        return nullptr;
    }
    uint32_t length = 0;
    uint8_t* plain = pkcs7_encodeDataPKCS7(inner, &length);
    if (plain == nullptr) {
        MOVRA_REPORT(SEC_ERR_ENCODE_FAILED);
        return nullptr;
    }
    const uint32_t block = CRYPT_SYM_blockSize(cipher) == 0 ? 1 : CRYPT_SYM_blockSize(cipher);
    // Padding can add up to one whole block. With 16-byte blocks, 20 bytes of plaintext give 16 *
    // (20 / 16 + 1) + 1 = 33: 32 bytes of ciphertext and one spare. 16 bytes of plaintext also
    // give 33, since a full block of padding is added.
    auto* out = static_cast<uint8_t*>(ASN_Malloc(block * (length / block + 1) + 1));
    uint32_t outLength = 0;
    uint32_t r = out == nullptr ? SEC_ERR_MEMORY_ALLOCATION_FAILED
                                : runCipher(1, cipher, 1, key, static_cast<uint32_t>(keyLength),
                                            ivLength != 0 ? iv : nullptr, ivLength, plain, length, out, &outLength);
    tamsec_cleanseData(plain, length);
    tamsec_free(plain);
    if (r != 0) {
        ASN_Free(out);
        MOVRA_REPORT(r);
        return nullptr;
    }
    SEC_AsnOcts_S ivValue{ivLength, iv};
    auto* ed = zeroed<PKCS7_ENCRYPTED_S>();
    PKCS7_ENCRYPTED_INFO_S* info = ed == nullptr ? nullptr : (ed->encryptedContentInfo = zeroed<PKCS7_ENCRYPTED_INFO_S>());
    // Stores the inner message's type in the clear, so decryption knows how to decode the
    // recovered bytes. Until out is attached below it has no owner, hence its separate free on
    // this path.
    if (info == nullptr || !setOid(reinterpret_cast<SEC_AsnOid_S*>(&info->contentType), inner->contentType) ||
        (info->contentEncryptionAlgorithm = X509_createAlgId(cipher, ivLength != 0 ? &ivValue : nullptr)) == nullptr) {
        ASN_Free(out);
        PKCS7_freeEncryptedData(ed);
        return nullptr;
    }
    info->encryptedContent.pucData = out;
    info->encryptedContent.uiLength = outLength;
    return adopt(ed, CID_PKCS7_ENCRYPTEDDATA);
}

// Returns a new message holding the decrypted content and leaves the encrypted one unchanged. The
// key is the caller's; cipher and IV come from the message.
PKCS7_MSG_S* PKCS7_decryptEncrypted(PKCS7_MSG_S* message, const uint8_t* key, int32_t keyLength) {
    if (message == nullptr || message->contentType != CID_PKCS7_ENCRYPTEDDATA || message->content == nullptr ||
        key == nullptr || keyLength <= 0) {
        MOVRA_REPORT(SEC_ERR_INVALID_ARGUMENT);
        return nullptr;
    }
    PKCS7_ENCRYPTED_INFO_S* info = static_cast<PKCS7_ENCRYPTED_S*>(message->content)->encryptedContentInfo;
    if (info == nullptr || info->contentEncryptionAlgorithm == nullptr || info->encryptedContent.pucData == nullptr) {
        MOVRA_REPORT(SEC_ERR_INVALID_ARGUMENT);
        return nullptr;
    }
    const uint32_t cipher = cidOf(info->contentEncryptionAlgorithm);
    const SEC_AsnOcts_S* iv = ivOf(info->contentEncryptionAlgorithm, cipher);
    const uint32_t inLength = info->encryptedContent.uiLength;
    SecretBuf plain(inLength + 32);
    uint32_t plainLength = 0;
    uint32_t r = !plain.ok() ? SEC_ERR_MEMORY_ALLOCATION_FAILED
                             : runCipher(2, cipher, 1, key, static_cast<uint32_t>(keyLength),
                                         iv == nullptr ? nullptr : iv->pucData, iv == nullptr ? 0 : iv->uiLength,
                                         info->encryptedContent.pucData, inLength, plain.get(), &plainLength);
    if (r != 0) {
        MOVRA_REPORT(SEC_ERR_DECRYPT_FAILED);
        return nullptr;
    }
    // The type stored next to the ciphertext picks the decoder. Plaintext that does not decode as
    // that type gives null.
    return messageFromContentOnly(cidOfOid(&info->contentType), plain.get(), plainLength);
}

PKCS7_MSG_S* PKCS7_createPBEncrypted(int32_t version, const uint8_t* password, int32_t passwordLength,
                                     uint32_t pbeAlg, PKCS7_MSG_S* inner) {
    if (version != 0 || password == nullptr || passwordLength <= 0 || inner == nullptr ||
        PKCS5_isValidPBEAlg(pbeAlg) == 0) {
        MOVRA_REPORT(SEC_ERR_INVALID_ARGUMENT);
        return nullptr;
    }
    // Fresh PBES1 parameters, a salt and an iteration count, are made for each message. They are
    // stored as the algorithm's parameters, so the password is all the reader has to know.
    PKCS5_PBES1PARAM_S* params = PKCS5_genPBES1Param();
    if (params == nullptr) {
        return nullptr;
    }
    uint32_t length = 0;
    uint8_t* plain = pkcs7_encodeDataPKCS7(inner, &length);
    const uint32_t block = PKCS5_pbeAlgBlockSize(pbeAlg);
    // Skipped when encoding failed, so a null out stands for either failure and both are reported
    // alike below.
    auto* out = plain == nullptr ? nullptr : static_cast<uint8_t*>(ASN_Malloc(block * (length / block + 1) + 1));
    uint32_t outLength = 0;
    uint32_t r = out == nullptr ? SEC_ERR_ENCODE_FAILED
                                : PKCS5_pbeEncrypt(pbeAlg, password, static_cast<uint32_t>(passwordLength), plain,
                                                   length, params, out, &outLength);
    if (plain != nullptr) {
        tamsec_cleanseData(plain, length);
        tamsec_free(plain);
    }
    auto* ed = r == 0 ? zeroed<PKCS7_ENCRYPTED_S>() : nullptr;
    PKCS7_ENCRYPTED_INFO_S* info = ed == nullptr ? nullptr : (ed->encryptedContentInfo = zeroed<PKCS7_ENCRYPTED_INFO_S>());
    // All earlier failures meet here: if encryption failed, ed was never made and info is null.
    // params is freed on this path and on the success path below.
    if (info == nullptr || !setOid(reinterpret_cast<SEC_AsnOid_S*>(&info->contentType), inner->contentType) ||
        (info->contentEncryptionAlgorithm = X509_createAlgId(pbeAlg, params)) == nullptr) {
        ASN_Free(out);
        PKCS7_freeEncryptedData(ed);
        PKCS5_freePBES1Param(params);
        return nullptr;
    }
    PKCS5_freePBES1Param(params);
    info->encryptedContent.pucData = out;
    info->encryptedContent.uiLength = outLength;
    return adopt(ed, CID_PKCS7_ENCRYPTEDDATA);
}

PKCS7_MSG_S* PKCS7_decryptPBEncrypted(PKCS7_MSG_S* message, const uint8_t* password, int32_t passwordLength) {
    if (message == nullptr || message->contentType != CID_PKCS7_ENCRYPTEDDATA || message->content == nullptr ||
        password == nullptr || passwordLength <= 0) {
        MOVRA_REPORT(SEC_ERR_INVALID_ARGUMENT);
        return nullptr;
    }
    PKCS7_ENCRYPTED_INFO_S* info = static_cast<PKCS7_ENCRYPTED_S*>(message->content)->encryptedContentInfo;
    // Empty ciphertext is refused, since padded block encryption always produces at least one
    // block.
    if (info == nullptr || info->contentEncryptionAlgorithm == nullptr || info->encryptedContent.pucData == nullptr ||
        info->encryptedContent.uiLength == 0) {
        MOVRA_REPORT(SEC_ERR_INVALID_ARGUMENT);
        return nullptr;
    }
    const uint32_t inLength = info->encryptedContent.uiLength;
    SecretBuf plain(inLength + 32);
    uint32_t plainLength = 0;
    uint32_t r = !plain.ok() ? SEC_ERR_MEMORY_ALLOCATION_FAILED
                             : PKCS5_pbeDecrypt(cidOf(info->contentEncryptionAlgorithm), password,
                                                static_cast<uint32_t>(passwordLength), info->encryptedContent.pucData,
                                                inLength, info->contentEncryptionAlgorithm->parameters, plain.get(),
                                                &plainLength);
    if (r != 0) {
        MOVRA_REPORT(SEC_ERR_DECRYPT_FAILED);
        return nullptr;
    }
    return messageFromContentOnly(cidOfOid(&info->contentType), plain.get(), plainLength);
}

void PKCS7_freeDigestedData(PKCS7_DIGESTED_S* digested) {
    freeWith(digested, &PKCS7_DIGESTED_S_item);
}

void PKCS7_freeEncryptedData(PKCS7_ENCRYPTED_S* encrypted) {
    freeWith(encrypted, &PKCS7_ENCRYPTED_S_item);
}

uint8_t* PKCS7_encodeDigested(PKCS7_DIGESTED_S* digested, uint32_t* length) {
    return AllEncode(digested, length, &PKCS7_DIGESTED_S_item, 0);
}

uint8_t* PKCS7_encodeEncrypted(PKCS7_ENCRYPTED_S* encrypted, uint32_t* length) {
    return AllEncode(encrypted, length, &PKCS7_ENCRYPTED_S_item, 0);
}

PKCS7_DIGESTED_S* PKCS7_decodeDigested(const uint8_t* der, uint32_t length, uint32_t* used) {
    return static_cast<PKCS7_DIGESTED_S*>(AllDecode(der, length, used, &PKCS7_DIGESTED_S_item, 0));
}

PKCS7_ENCRYPTED_S* PKCS7_decodeEncrypted(const uint8_t* der, uint32_t length, uint32_t* used) {
    return static_cast<PKCS7_ENCRYPTED_S*>(AllDecode(der, length, used, &PKCS7_ENCRYPTED_S_item, 0));
}

PKCS7_DIGESTED_S* PKCS7_dupDigestedData(PKCS7_DIGESTED_S* digested) {
    return static_cast<PKCS7_DIGESTED_S*>(AllDup(digested, &PKCS7_DIGESTED_S_item, 0));
}

PKCS7_ENCRYPTED_S* PKCS7_dupEncryptedData(PKCS7_ENCRYPTED_S* encrypted) {
    return static_cast<PKCS7_ENCRYPTED_S*>(AllDup(encrypted, &PKCS7_ENCRYPTED_S_item, 0));
}

// ---- Enveloped data ---------------------------------------------------------------------------------------------

PKCS7_MSG_S* PKCS7_createEnveloped(int32_t version, uint32_t cipher, PKCS7_MSG_S* inner) {
    // RC4 has no fixed key length, so 16 bytes is set for it here. Other ciphers use the length
    // the library reports, and 0 means none is fixed.
    const uint32_t keyLength = cipher == CID_RC4 ? 16 : CRYPT_SYM_keyLen(cipher);
    if (version != 0 || !validContentCipher(cipher)) {
        MOVRA_REPORT(SEC_ERR_INVALID_ARGUMENT);
        return nullptr;
    }
    auto* ed = zeroed<PKCS7_ENVELOPED_S>();
    PKCS7_ENCRYPTED_INFO_S* info = ed == nullptr ? nullptr : (ed->encryptedContentInfo = zeroed<PKCS7_ENCRYPTED_INFO_S>());
    if (info == nullptr) {
        tamsec_free(ed);
        return nullptr;
    }
    // The record is handed to a message early, so every later failure can free the whole with one
    // call. If adopt itself fails it has already freed ed and info, so nothing is freed here.
    PKCS7_MSG_S* message = adopt(ed, CID_PKCS7_ENVELOPEDDATA);
    if (message == nullptr) {
        return nullptr;
    }
    // Without inner content the result only names the cipher. It has no content key, so
    // PKCS7_addRecipient will refuse it.
    if (inner == nullptr) {
        info->contentEncryptionAlgorithm = X509_createAlgId(cipher, nullptr);
        if (info->contentEncryptionAlgorithm == nullptr) {
            MOVRA_REPORT(SEC_ERR_INVALID_CID);
            PKCS7_freePKCS7Msg(message);
            return nullptr;
        }
        return message;
    }
    if (keyLength == 0) {
        // The key length of RC2 and Blowfish is not fixed: no key can be made for them.
        MOVRA_REPORT(0x7301003AU);
        PKCS7_freePKCS7Msg(message);
        return nullptr;
    }
    const uint32_t ivLength = CRYPT_SYM_mode(cipher) == CRYPT_SYM_MODE_ECB ? 0 : CRYPT_SYM_ivLen(cipher);
    uint8_t iv[32] = {};
    // A fresh random key encrypts the content. It stays in the message only in memory, never in
    // the encoding, so that PKCS7_addRecipient can wrap it for each recipient. After encoding and
    // decoding it can be had only through a recipient's private key.
    message->contentKey = static_cast<uint8_t*>(ASN_Malloc(keyLength));
    message->contentKeyLength = keyLength;
    message->contentKeyAlg = cipher;
    uint32_t r = message->contentKey == nullptr ? SEC_ERR_MEMORY_ALLOCATION_FAILED
                                                : CRYPT_random(message->contentKey, keyLength);
    if (r != 0) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "pkcs7_genKey:CRYPT_random failed and its corresponding return value is %d",
                static_cast<int>(r));
        MOVRA_REPORT(SEC_ERR_RANDOM_GENERATION_FAILED);
        PKCS7_freePKCS7Msg(message);
        return nullptr;
    }
    if (ivLength > sizeof(iv) || (ivLength != 0 && (r = CRYPT_random(iv, ivLength)) != 0)) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "pkcs7_get_iv:CRYPT_random failed and its corresponding return value is %d",
                static_cast<int>(r));
        PKCS7_freePKCS7Msg(message);
        return nullptr;
    }
    SEC_AsnOcts_S ivValue{ivLength, iv};
    info->contentEncryptionAlgorithm = X509_createAlgId(cipher, ivLength != 0 ? &ivValue : nullptr);
    uint32_t length = 0;
    uint8_t* plain = info->contentEncryptionAlgorithm == nullptr ? nullptr : pkcs7_encodeDataPKCS7(inner, &length);
    if (plain == nullptr || !setOid(&info->contentType, inner->contentType)) {
        tamsec_free(plain);
        MOVRA_REPORT(SEC_ERR_ENCODE_FAILED);
        PKCS7_freePKCS7Msg(message);
        return nullptr;
    }
    const uint32_t block = CRYPT_SYM_blockSize(cipher) == 0 ? 1 : CRYPT_SYM_blockSize(cipher);
    auto* out = static_cast<uint8_t*>(ASN_Malloc(block * (length / block + 1) + 1));
    uint32_t outLength = 0;
    r = out == nullptr ? SEC_ERR_MEMORY_ALLOCATION_FAILED
                       : runCipher(1, cipher, 1, message->contentKey, keyLength, ivLength != 0 ? iv : nullptr,
                                   ivLength, plain, length, out, &outLength);
    tamsec_cleanseData(plain, length);
    tamsec_free(plain);
    // out is not yet part of the record, so it is freed on its own before the message is.
    if (r != 0) {
        ASN_Free(out);
        MOVRA_REPORT(r);
        PKCS7_freePKCS7Msg(message);
        return nullptr;
    }
    info->encryptedContent.pucData = out;
    info->encryptedContent.uiLength = outLength;
    return message;
}

uint32_t PKCS7_addRecipient(int32_t version, X509_CERT_S* cert, PKCS7_MSG_S* message) {
    // Requires the content key kept by the create functions, so recipients have to be added before
    // the message is encoded. Decoded and duplicated messages have no key and are refused.
    if (version != 0 || cert == nullptr || message == nullptr || message->contentKey == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    EnvelopeParts ed;
    if (!envelopeOf(message, &ed)) {
        MOVRA_REPORT(SEC_ERR_INVALID_ARGUMENT);
        return SEC_ERR_INVALID_ARGUMENT;
    }
    SEC_PKEY_S* publicKey = X509_extractPublicKey(cert);
    auto* recipient = zeroed<PKCS7_RECIPIENT_S>();
    uint32_t r = publicKey == nullptr || recipient == nullptr ? SEC_ERR_INVALID_ARGUMENT : 0;
    if (r == 0) {
        // Records whose certificate this is. PKCS7_openEnveloped must be called with the same
        // issuer and serial to find the entry.
        recipient->issuerAndSerialNumber = zeroed<SEC_ISSUER_AND_SERIAL_S>();
        if (recipient->issuerAndSerialNumber == nullptr ||
            (recipient->issuerAndSerialNumber->issuer = SEC_dupName(X509_getIssuerName(cert))) == nullptr) {
            MOVRA_REPORT(SEC_ERR_INVALID_ISSUER_NAME);
            r = SEC_ERR_INVALID_ISSUER_NAME;
        } else if (SEC_cpyBigInt(&recipient->issuerAndSerialNumber->serialNumber, X509_getSN(cert)) != 0) {
            MOVRA_REPORT(SEC_ERR_INVALID_SERIAL_NUMBER);
            r = SEC_ERR_INVALID_SERIAL_NUMBER;
        }
    }
    if (r == 0 && (recipient->keyEncryptionAlgorithm = X509_createAlgId(CRYPT_PKEY_type(publicKey), nullptr)) == nullptr) {
        r = SEC_ERR_INVALID_OID;
    }
    if (r == 0) {
        const uint32_t size = CRYPT_PKEY_size(publicKey);
        recipient->encryptedKey.pucData = static_cast<uint8_t*>(ASN_Malloc(size + 1));
        // Capacity on the way in, real ciphertext length on the way out. It is stored in the
        // recipient only if the encryption succeeded.
        uint32_t written = size;
        r = recipient->encryptedKey.pucData == nullptr
                ? SEC_ERR_MEMORY_ALLOCATION_FAILED
                : CRYPT_pubKeyEncrypt(publicKey, message->contentKey, message->contentKeyLength, CRYPT_PAD_PKCS1_2,
                                      recipient->encryptedKey.pucData, &written);
        if (r != 0) {
            MOVRA_REPORT(SEC_ERR_ENCRYPT_FAILED);
        } else {
            recipient->encryptedKey.uiLength = written;
        }
    }
    CRYPT_PKEY_free(publicKey);
    // Every failure up to here is returned as one code; the particular cause shows only in the
    // reports made above. The public key is already freed, and the half-built recipient is freed
    // as a whole.
    if (r != 0) {
        freeWith(recipient, &PKCS7_RECIPIENT_S_item);
        MOVRA_REPORT(0x73050001U);
        return 0x73050001U;
    }
    if (!append(ed.recipientInfos, recipient, sizeof(PKCS7_RECIPIENT_S))) {
        freeWith(recipient, &PKCS7_RECIPIENT_S_item);
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    return 0;
}

// Finds the recipient by issuer and serial, unwraps the content key with the private key, then
// decrypts. It also opens signed-and-enveloped data, but checks no signature; that is done by
// PKCS7_verifySignature.
PKCS7_MSG_S* PKCS7_openEnveloped(PKCS7_MSG_S* message, const SEC_PKEY_S* privateKey, SEC_NAME_S* issuer,
                                 const SEC_BIGINT_S* serial) {
    if (message == nullptr || message->content == nullptr || privateKey == nullptr || issuer == nullptr ||
        serial == nullptr) {
        return nullptr;
    }
    EnvelopeParts ed;
    if (!envelopeOf(message, &ed)) {
        MOVRA_REPORT(SEC_ERR_INVALID_ARGUMENT);
        return nullptr;
    }
    SecretBuf key;
    uint32_t keyLength = 0;
    uint32_t r = contentKeyOf(*ed.recipientInfos, privateKey, issuer, serial, &key, &keyLength);
    SecretBuf plain;
    uint32_t plainLength = 0;
    if (r == 0) {
        r = decryptWithContentKey(ed.info, key.get(), keyLength, ed.info == nullptr ? nullptr : &ed.info->encryptedContent,
                                  &plain, &plainLength);
    }
    if (r != 0) {
        MOVRA_REPORT(r);
        return nullptr;
    }
    // ed.info cannot be null at this point: decryptWithContentKey rejects a null info, and its
    // error returns above.
    return messageFromContentOnly(cidOfOid(&ed.info->contentType), plain.get(), plainLength);
}

// Borrowed from the message. Null means either a type without recipients or that none has been
// added yet.
SEC_List_S* PKCS7_getRecipInfoList(PKCS7_MSG_S* message) {
    EnvelopeParts ed;
    return envelopeOf(message, &ed) ? *ed.recipientInfos : nullptr;
}

SEC_ISSUER_AND_SERIAL_S* PKCS7_getIssuerAndSNFromRecip(const PKCS7_RECIPIENT_S* recipient) {
    return recipient == nullptr ? nullptr : recipient->issuerAndSerialNumber;
}

int32_t PKCS7_getRecipVersion(const PKCS7_RECIPIENT_S* recipient) {
    return recipient == nullptr ? static_cast<int32_t>(SEC_ERR_INVALID_ARGUMENT) : recipient->version;
}

uint32_t PKCS7_getKeyEncAlgFromRecipInfo(const PKCS7_RECIPIENT_S* recipient) {
    if (recipient == nullptr || recipient->keyEncryptionAlgorithm == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    const uint32_t cid = cidOf(recipient->keyEncryptionAlgorithm);
    if (cid == 0) {
        MOVRA_REPORT(SEC_ERR_INVALID_CID);
    }
    return cid;
}

void PKCS7_freeRecipInfo(PKCS7_RECIPIENT_S* recipient) {
    freeWith(recipient, &PKCS7_RECIPIENT_S_item);
}

void PKCS7_freeEnvelopedData(PKCS7_ENVELOPED_S* enveloped) {
    freeWith(enveloped, &PKCS7_ENVELOPED_S_item);
}

uint8_t* PKCS7_encodeEnveloped(PKCS7_ENVELOPED_S* enveloped, uint32_t* length) {
    return AllEncode(enveloped, length, &PKCS7_ENVELOPED_S_item, 0);
}

PKCS7_ENVELOPED_S* PKCS7_decodeEnveloped(const uint8_t* der, uint32_t length, uint32_t* used) {
    return static_cast<PKCS7_ENVELOPED_S*>(AllDecode(der, length, used, &PKCS7_ENVELOPED_S_item, 0));
}

PKCS7_ENVELOPED_S* PKCS7_dupEnvelopedData(PKCS7_ENVELOPED_S* enveloped) {
    return static_cast<PKCS7_ENVELOPED_S*>(AllDup(enveloped, &PKCS7_ENVELOPED_S_item, 0));
}

// ---- Signed-and-enveloped data ------------------------------------------------------------------------------------

PKCS7_MSG_S* PKCS7_createSignedAndEnveloped(int32_t version, uint32_t cipher, PKCS7_MSG_S* inner) {
    // This type has version 1, while the enveloped message built as its first step needs 0.
    if (version != 1 || !validContentCipher(cipher)) {
        MOVRA_REPORT(SEC_ERR_INVALID_ARGUMENT);
        return nullptr;
    }
    // The enveloping is the same as enveloped data's; its key, algorithm and ciphertext move over.
    PKCS7_MSG_S* enveloped = PKCS7_createEnveloped(0, cipher, inner);
    auto* se = enveloped == nullptr ? nullptr : zeroed<PKCS7_SIGN_ENVELOPED_S>();
    if (se == nullptr) {
        PKCS7_freePKCS7Msg(enveloped);
        return nullptr;
    }
    se->version = 1;
    auto* ed = static_cast<PKCS7_ENVELOPED_S*>(enveloped->content);
    // Ownership moves to the new record. Clearing the old pointer keeps the later free of
    // enveloped from taking the ciphertext with it.
    se->encryptedContentInfo = ed->encryptedContentInfo;
    ed->encryptedContentInfo = nullptr;
    se->digestAlgorithms = SEC_LIST_new(sizeof(SEC_ALG_IDENTIFIER_S));
    PKCS7_MSG_S* message = adopt(se, CID_PKCS7_SIGNED_ENVELOPEDDATA);
    // The order of the two tests matters: if adopt failed it has already freed se, so
    // se->digestAlgorithms may be read only when message is not null. The signer list is not made
    // here; append creates it with the first signer.
    if (message == nullptr || se->digestAlgorithms == nullptr) {
        PKCS7_freePKCS7Msg(message);
        PKCS7_freePKCS7Msg(enveloped);
        return nullptr;
    }
    // The content key moves as well, so recipients can be added to the new message. The old
    // pointer is cleared before enveloped is freed, which would otherwise wipe and release the
    // key.
    message->contentKey = enveloped->contentKey;
    message->contentKeyLength = enveloped->contentKeyLength;
    message->contentKeyAlg = enveloped->contentKeyAlg;
    enveloped->contentKey = nullptr;
    PKCS7_freePKCS7Msg(enveloped);
    if (inner != nullptr) {
        // Keeps the plaintext in memory because signers are added later and sign it, not the
        // ciphertext. It is never encoded and is wiped with the message. Without inner content it
        // stays null, and PKCS7_addSignerInfo then fails.
        message->plainContent = pkcs7_encodeDataPKCS7(inner, &message->plainContentLength);
        if (message->plainContent == nullptr) {
            MOVRA_REPORT(SEC_ERR_ENCODE_FAILED);
            PKCS7_freePKCS7Msg(message);
            return nullptr;
        }
    }
    return message;
}

void PKCS7_freeSignedAndEnvelopedData(PKCS7_SIGN_ENVELOPED_S* data) {
    freeWith(data, &PKCS7_SIGN_ENVELOPED_S_item);
}

uint8_t* PKCS7_encodeSignEnveloped(PKCS7_SIGN_ENVELOPED_S* data, uint32_t* length) {
    return AllEncode(data, length, &PKCS7_SIGN_ENVELOPED_S_item, 0);
}

PKCS7_SIGN_ENVELOPED_S* PKCS7_decodeSignEnveloped(const uint8_t* der, uint32_t length, uint32_t* used) {
    return static_cast<PKCS7_SIGN_ENVELOPED_S*>(AllDecode(der, length, used, &PKCS7_SIGN_ENVELOPED_S_item, 0));
}

// Copies the record alone. The content key and plaintext live in the message around it, so a
// message built from this copy can be encoded or verified but takes no new signers or recipients.
PKCS7_SIGN_ENVELOPED_S* PKCS7_dupSignedAndEnvelopedData(PKCS7_SIGN_ENVELOPED_S* data) {
    return static_cast<PKCS7_SIGN_ENVELOPED_S*>(AllDup(data, &PKCS7_SIGN_ENVELOPED_S_item, 0));
}

}  // extern "C"
