// X.509 certificates: records and codec, getters, construction, verification, digests and lists. A decoded
// certificate keeps the bytes it came in: signatures are made over exact bytes, and the decoder also reads
// non-DER forms, so re-encoding what was received could change what was signed.
#include <atomic>
#include <cstddef>
#include <cstring>

#include "sec_algtable.h"
#include "sec_error.h"
#include "sec_hash.h"
#include "sec_key_enc.h"
#include "sec_log.h"
#include "sec_pki_error.h"
#include "sec_x509.h"
#include "tamsec_osal.h"
#include "x509_received.h"

namespace {

// Upper bound on serial length for X509_createCert and X509_setSN, which accept 1 to 20 bytes. It
// also bounds their memcpy into aVal. The decoding functions here don't apply it.
constexpr uint32_t kMaxSerialBytes = 20;
// X.509 numbers versions from zero, so 0, 1 and 2 stand for v1, v2 and v3. X509_createCert and
// X509_setVersion refuse 3 and above.
constexpr uint32_t kMaxVersion = 2;
constexpr uint32_t kSm2Asym = 296;
// Size in bytes of the stack buffers that hold the SM2 identity digest and the message digest
// during signature checks.
constexpr uint32_t kMaxDigest = 64;
// The standard's default SM2 user identity: the digits one to eight, twice.
constexpr uint8_t kSm2DefaultId[] = {'1', '2', '3', '4', '5', '6', '7', '8', '1', '2', '3', '4', '5', '6', '7', '8'};

// Process-wide switch, on by default and changed through TAMSEC_X509_setCertAlgIdCheck. While it
// is nonzero, X509_verifySignature requires the algorithm inside the signed part to match the one
// beside the signature.
uint32_t g_algIdCheck = 1;

// ---- Received bytes -----------------------------------------------------------------------------------------

void forget(X509_CERT_S* cert) {
    movra_received::forget(cert);
}

// The received bytes go first because no row of kCertTempl describes them, so the generic sequence
// free that follows works only from the fields the template names.
void freeCertKind(void* value, const ASN_TEMPL_S* entry) {
    if (value != nullptr) {
        forget(static_cast<X509_CERT_S*>(value));
    }
    g_stAsnFuncSeq.free(value, entry);
}

uint32_t decodeCertKind(GenBuf* buffer, void* value, uint32_t* bytesDecoded, const ASN_TEMPL_S* entry, uint32_t depth) {
    return movra_received::decodeKeeping<X509_CERT_S>(buffer, value, bytesDecoded, entry, depth);
}

// Certificates use these hooks in place of the plain sequence functions, which is how received
// bytes are captured, reused and released. Since kCertElement points at X509_CERT_S_item,
// certificates inside a list pass through the same hooks.
const ASN_FUNC_S kCertFuncs = {movra_received::encodeKept<X509_CERT_S>, decodeCertKind, freeCertKind};

// ---- Templates -----------------------------------------------------------------------------------------------

const ASN_TEMPL_S kCertInfoTempl[] = {
    {&stAsnItemInt, 0, ASN_EXPLICIT, ASN_POINTER | ASN_DEFAULT, offsetof(X509_CERTINFO_S, version), 0,
     &g_iAsnIntDeflt0},
    {&stAsnItemSignedBigInt, 0, ASN_UNTAGGED, 0, offsetof(X509_CERTINFO_S, serialNumber), 0, nullptr},
    {&SEC_ALG_IDENTIFIER_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(X509_CERTINFO_S, signature), 0, nullptr},
    {&SEC_NAME_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(X509_CERTINFO_S, issuer), 0, nullptr},
    {&SEC_VALIDITY_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(X509_CERTINFO_S, validity), 0, nullptr},
    {&SEC_NAME_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(X509_CERTINFO_S, subject), 0, nullptr},
    {&SEC_PUBKEY_INFO_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(X509_CERTINFO_S, subjectPublicKeyInfo), 0,
     nullptr},
    {&stAsnItemBits, 1, ASN_IMPLICIT, ASN_OPTIONAL | ASN_ZERO_ABSENT, offsetof(X509_CERTINFO_S, issuerUniqueID), 0,
     nullptr},
    {&stAsnItemBits, 2, ASN_IMPLICIT, ASN_OPTIONAL | ASN_ZERO_ABSENT, offsetof(X509_CERTINFO_S, subjectUniqueID), 0,
     nullptr},
    {&SeqOf_SEC_EXTN_S_item, 3, ASN_EXPLICIT, ASN_POINTER | ASN_OPTIONAL, offsetof(X509_CERTINFO_S, extensions), 0,
     nullptr},
};
// The rows stand in encoding order: signed part, algorithm, signature bits. refCount and the
// received-bytes fields have no row, so they are not part of the encoded form and must be
// maintained by hand.
const ASN_TEMPL_S kCertTempl[] = {
    {&X509_CERTINFO_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(X509_CERT_S, tbsCertificate), 0, nullptr},
    {&SEC_ALG_IDENTIFIER_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(X509_CERT_S, signatureAlgorithm), 0, nullptr},
    {&stAsnItemBits, 0, ASN_UNTAGGED, 0, offsetof(X509_CERT_S, signatureValue), 0, nullptr},
};
const ASN_TEMPL_S kIssuerSerialTempl[] = {
    {&SEC_NAME_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(SEC_ISSUER_AND_SERIAL_S, issuer), 0, nullptr},
    {&stAsnItemSignedBigInt, 0, ASN_UNTAGGED, 0, offsetof(SEC_ISSUER_AND_SERIAL_S, serialNumber), 0, nullptr},
};
const ASN_TEMPL_S kCertElement = {&X509_CERT_S_item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};

}  // namespace

extern "C" {

// The sixth value is the number of template rows, 10 here, and the last is the size of the record.
// Adding or removing a row in kCertInfoTempl means changing the count too; the same holds for the
// 3, 2 and 1 below.
const ASN_ITEM_S X509_CERTINFO_S_item = {kCertInfoTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 10, sizeof(X509_CERTINFO_S)};
const ASN_ITEM_S X509_CERT_S_item = {kCertTempl, &kCertFuncs, 0, 0x20, 16, 3, sizeof(X509_CERT_S)};
const ASN_ITEM_S SEC_ISSUER_AND_SERIAL_S_item = {
    kIssuerSerialTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 2, sizeof(SEC_ISSUER_AND_SERIAL_S)};
// The single element row describes a pointer to a certificate, while the size given is that of the
// list head, because the decoded value is a SEC_List_S.
const ASN_ITEM_S SeqOf_X509_CERT_S_item = {&kCertElement, &g_stAsnFuncSeqOf, 0, 0x20, 16, 1, sizeof(SEC_List_S)};

}  // extern "C"

namespace {

// A new zeroed block of size bytes; null after pushing the allocation error.
void* zeroed(size_t size) {
    void* block = nullptr;
    if (tamsec_malloc(&block, size) != 0 || block == nullptr) {
        sec_pki_movra_error_push();
        return nullptr;
    }
    // Callers rely on the zero fill: a half-built certificate has null pointers in the fields not
    // yet set, so freeWith can be called on it at any stage of construction.
    std::memset(block, 0, size);
    return block;
}

// Releases in two steps: AllFree takes the item to find what the value holds, then tamsec_free
// returns the block itself. Null is accepted, so error paths need no check of their own.
void freeWith(void* value, const ASN_ITEM_S* item) {
    if (value != nullptr) {
        AllFree(value, item, 0);
        tamsec_free(value);
    }
}

// Common guard for the getters and setters: a null certificate and one without a signed part both
// come back as null, so callers test a single result.
X509_CERTINFO_S* infoOf(const X509_CERT_S* cert) { return cert == nullptr ? nullptr : cert->tbsCertificate; }

// The to-be-signed bytes: the received ones, or a new encoding in *owned (free with tamsec_free).
const uint8_t* tbsBytes(X509_CERT_S* cert, uint32_t* length, uint8_t** owned) {
    *owned = nullptr;
    // Offset and length pick the signed part out of the whole received certificate. With
    // uiTbsOffset 4 and uiTbsLength 900, the signed bytes are 4 through 903 of pucReceived. That
    // pointer belongs to the certificate, so *owned stays null and the caller has nothing to
    // release.
    if (cert->pucReceived != nullptr) {
        *length = cert->uiTbsLength;
        return cert->pucReceived + cert->uiTbsOffset;
    }
    *owned = AllEncode(cert->tbsCertificate, length, &X509_CERTINFO_S_item, 0);
    // Reached for certificates built here or changed since decoding. If the encoding fails, both
    // the result and *owned are null.
    return *owned;
}

// The digest of a value's DER, or null (reporting 0x73010008 when the digest fails).
uint8_t* digestOf(void* value, const ASN_ITEM_S* item, uint32_t hashId, uint32_t* length) {
    uint32_t derLength = 0;
    uint8_t* der = AllEncode(value, &derLength, item, 0);
    if (der == nullptr) {
        return nullptr;
    }
    // A size of zero means the hash gives no usable length; out then stays null, the digest is
    // skipped, and only the encoding is left to free.
    uint32_t size = CRYPT_MD_size(hashId);
    uint8_t* out = size == 0 ? nullptr : static_cast<uint8_t*>(zeroed(size));
    uint32_t outLength = size;
    if (out != nullptr && CRYPT_digest(hashId, der, derLength, out, &outLength) != 0) {
        SEC_reportError(__FILE__, __LINE__, SEC_ERR_CREATE_DIGEST_FAILED, 0, 0);
        tamsec_free(out);
        out = nullptr;
    }
    tamsec_free(der);
    // *length is written only on success, so after a null result the caller's variable keeps its
    // old value. The returned block comes from tamsec_malloc and is the caller's to free.
    if (out != nullptr) {
        *length = outLength;
    }
    return out;
}

// Shared by the two validity getters. A missing validity, time or value gives null silently, while
// a value that is present but can't be converted also reports SEC_ERR_CONVERT_FAILED.
SEC_DATETIME_S* extractTime(const X509_CERT_S* cert, bool notBefore) {
    const X509_CERTINFO_S* info = infoOf(cert);
    if (info == nullptr || info->validity == nullptr) {
        return nullptr;
    }
    const SEC_TIME_S* time = notBefore ? info->validity->notBefore : info->validity->notAfter;
    if (time == nullptr || time->value == nullptr) {
        return nullptr;
    }
    // Any choice other than SEC_TIME_UTC is read as generalized time.
    SEC_DATETIME_S* date =
        time->choiceId == SEC_TIME_UTC ? SEC_UTCTimeToDateTime(time->value) : SEC_GenTimeToDateTime(time->value);
    if (date == nullptr) {
        SEC_reportError(__FILE__, __LINE__, SEC_ERR_CONVERT_FAILED, 0, 0);
    }
    return date;
}

uint32_t setName(SEC_NAME_S* name, X509_CERT_S* cert, bool subject) {
    X509_CERTINFO_S* info = infoOf(cert);
    if (name == nullptr || info == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // The received bytes still hold the old name. If they were kept, tbsBytes would go on handing
    // them to X509_verifySignature after the field had changed.
    forget(cert);
    SEC_NAME_S*& field = subject ? info->subject : info->issuer;
    // The old name is released before the new one is copied, so name must not be the very object
    // this field points to. If the copy fails, the field is left null and the old name is gone.
    X509_freeName(field);
    field = SEC_dupName(name);
    if (field == nullptr) {
        SEC_reportError(__FILE__, __LINE__, SEC_ERR_DATA_COPY_FAILED, 0, 0);
        return SEC_ERR_DATA_COPY_FAILED;
    }
    return 0;
}

// Sets one of the two unique identifiers from whole bytes. The old value and the received bytes
// are dropped before the length is examined, so a refused length leaves the identifier empty.
uint32_t setUid(const uint8_t* bytes, uint32_t length, X509_CERT_S* cert, bool subject) {
    X509_CERTINFO_S* info = infoOf(cert);
    if (bytes == nullptr || info == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    forget(cert);
    SEC_AsnBits_S& field = subject ? info->subjectUniqueID : info->issuerUniqueID;
    FreeAsnBits(&field);
    field = SEC_AsnBits_S{};
    // The upper limit keeps the bit count within 32 bits: 0x1FFFFFFF bytes give 0xFFFFFFF8 bits,
    // whereas 0x20000000 bytes would wrap to 0.
    if (length == 0 || length > 0x1FFFFFFFU) {
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    auto* copy = static_cast<uint8_t*>(zeroed(length));
    if (copy == nullptr) {
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    std::memcpy(copy, bytes, length);
    field.pucData = copy;
    field.uiBitCount = 8 * length;
    return 0;
}

// A certificate with no issuer never matches, and neither does a null entry in a list, because
// infoOf turns it into null.
bool issuerIs(const X509_CERT_S* cert, const SEC_NAME_S* name) {
    const X509_CERTINFO_S* info = infoOf(cert);
    return info != nullptr && info->issuer != nullptr && X509_compareName(info->issuer, name) == 0;
}

bool serialIs(const X509_CERT_S* cert, const SEC_BIGINT_S* serial) {
    const X509_CERTINFO_S* info = infoOf(cert);
    return info != nullptr && X509_compareSN(&info->serialNumber, serial) == 0;
}

// Deletes every certificate of the list that matches; the number deleted, -1 for null or an empty list.
template <typename Match>
int32_t deleteMatching(SEC_List_S* list, Match match) {
    if (list == nullptr || list->count <= 0) {
        return -1;
    }
    // From here the result is zero or more, so callers can tell "nothing matched" (0) from "no
    // list or an empty one" (-1).
    int32_t deleted = 0;
    SEC_ListNode_S* node = SEC_LIST_firstNode(list);
    while (node != nullptr) {
        // The successor is fetched before the match is tested, because deleting the node would
        // leave nothing to step on from.
        SEC_ListNode_S* next = SEC_LIST_getNextNode(list, node);
        if (match(static_cast<const X509_CERT_S*>(SEC_LIST_getData(node)))) {
            // The callback drops the list's reference through X509_freeCert, so a certificate that
            // is also referenced elsewhere outlives its removal.
            SEC_LIST_deleteNode(list, node, [](void* c) { X509_freeCert(static_cast<X509_CERT_S*>(c)); });
            ++deleted;
        }
        node = next;
    }
    return deleted;
}

// Returns the first match in list order. The certificate stays in the list and gains no reference,
// so a caller that needs it after the list is gone must take one with SEC_refCertificate.
template <typename Match>
X509_CERT_S* findFirst(SEC_List_S* list, Match match) {
    if (list == nullptr || list->count <= 0) {
        return nullptr;
    }
    for (SEC_ListNode_S* node = SEC_LIST_firstNode(list); node != nullptr; node = SEC_LIST_getNextNode(list, node)) {
        auto* cert = static_cast<X509_CERT_S*>(SEC_LIST_getData(node));
        if (match(cert)) {
            return cert;
        }
    }
    return nullptr;
}

}  // namespace

extern "C" {

// ---- Codec ------------------------------------------------------------------------------------------------------

uint8_t* X509_encodeCert(X509_CERT_S* cert, uint32_t* length) { return AllEncode(cert, length, &X509_CERT_S_item, 0); }

X509_CERT_S* X509_decodeCert(const uint8_t* der, uint32_t length, uint32_t* used) {
    auto* cert = static_cast<X509_CERT_S*>(AllDecode(der, length, used, &X509_CERT_S_item, 0));
    if (cert == nullptr) {
        // Callers such as the TLS layer get a null and a logged reason, whatever the input held.
        SEC_reportError(__FILE__, __LINE__, SEC_ERR_DECODE_FAILED, 0, 0);
        return nullptr;
    }
    // The count is not part of the encoding, so the decoder can't supply it. The caller starts as
    // the single holder and ends with X509_freeCert.
    cert->refCount = 1;
    return cert;
}

uint8_t* X509_encodeCertList(SEC_List_S* list, uint32_t* length) {
    return AllEncode(list, length, &SeqOf_X509_CERT_S_item, 0);
}

SEC_List_S* X509_decodeCertList(const uint8_t* der, uint32_t length, uint32_t* used) {
    return static_cast<SEC_List_S*>(AllDecode(der, length, used, &SeqOf_X509_CERT_S_item, 0));
}

uint8_t* X509_encodeSN(SEC_BIGINT_S* serial, uint32_t* length) {
    return AllEncode(serial, length, &stAsnItemSignedBigInt, 0);
}

SEC_BIGINT_S* X509_decodeSN(const uint8_t* der, uint32_t length, uint32_t* used) {
    return static_cast<SEC_BIGINT_S*>(AllDecode(der, length, used, &stAsnItemSignedBigInt, 0));
}

// ---- Copies, references and release -------------------------------------------------------------------------

X509_CERT_S* SEC_dupCertificate(X509_CERT_S* cert) {
    if (cert == nullptr) {
        return nullptr;
    }
    // The copy is a separate record with its own count of 1, whatever the source's count is;
    // freeing one doesn't touch the other's count.
    auto* copy = static_cast<X509_CERT_S*>(AllDup(cert, &X509_CERT_S_item, 0));
    if (copy != nullptr) {
        copy->refCount = 1;
    }
    return copy;
}

// Shares the same object instead of copying it, so a change made through one holder is seen by the
// others. Each call needs a matching X509_freeCert.
X509_CERT_S* SEC_refCertificate(X509_CERT_S* cert) {
    if (cert != nullptr) {
        std::atomic_ref<int32_t>(cert->refCount).fetch_add(1);
    }
    return cert;
}

// Drops one reference and releases the record with the last. fetch_sub yields the count before the
// subtraction: with two holders the first call sees 2 and returns, the second sees 1 and frees. A
// count still at 0 also frees, so a record whose count was never set goes on its first release.
void X509_freeCert(X509_CERT_S* cert) {
    if (cert == nullptr) {
        return;
    }
    // Counted atomically: threads validating at once reference and free the certificates they share.
    if (std::atomic_ref<int32_t>(cert->refCount).fetch_sub(1) > 1) {
        return;
    }
    freeWith(cert, &X509_CERT_S_item);
}

// For callers that edit a certificate through the pointers the getters return. Such edits bypass
// the setters, so without this call verification would still run over the bytes as received.
void X509_forgetReceivedBytes(X509_CERT_S* cert) {
    if (cert != nullptr) {
        forget(cert);
    }
}

SEC_EXTN_S* SEC_dupExtension(SEC_EXTN_S* extension) {
    return extension == nullptr ? nullptr : static_cast<SEC_EXTN_S*>(AllDup(extension, &SEC_EXTN_S_item, 0));
}

SEC_List_S* SEC_dupExtensions(SEC_List_S* extensions) {
    return extensions == nullptr ? nullptr : static_cast<SEC_List_S*>(AllDup(extensions, &SeqOf_SEC_EXTN_S_item, 0));
}

SEC_PUBKEY_INFO_S* SEC_dupSubjectPublicKeyInfo(SEC_PUBKEY_INFO_S* info) {
    return info == nullptr ? nullptr : static_cast<SEC_PUBKEY_INFO_S*>(AllDup(info, &SEC_PUBKEY_INFO_S_item, 0));
}

void X509_freeIssuerAndSerial(SEC_ISSUER_AND_SERIAL_S* value) { freeWith(value, &SEC_ISSUER_AND_SERIAL_S_item); }

// ---- Getters ------------------------------------------------------------------------------------------------------

uint32_t X509_getVersion(const X509_CERT_S* cert) {
    const X509_CERTINFO_S* info = infoOf(cert);
    if (info == nullptr || info->version == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return static_cast<uint32_t>(*info->version);
}

// The result points into the certificate, as it does for the name, algorithm and identifier
// getters below. It must not be freed and is valid only as long as the certificate is.
SEC_BIGINT_S* X509_getSN(X509_CERT_S* cert) {
    X509_CERTINFO_S* info = infoOf(cert);
    return info == nullptr ? nullptr : &info->serialNumber;
}

// Returns the algorithm beside the signature, not the copy inside the signed part, yet still gives
// null when the signed part is missing.
SEC_ALG_IDENTIFIER_S* X509_getSignAlgId(X509_CERT_S* cert) {
    return infoOf(cert) == nullptr ? nullptr : cert->signatureAlgorithm;
}

SEC_NAME_S* X509_getSubjectName(X509_CERT_S* cert) {
    X509_CERTINFO_S* info = infoOf(cert);
    return info == nullptr ? nullptr : info->subject;
}

SEC_NAME_S* X509_getIssuerName(X509_CERT_S* cert) {
    X509_CERTINFO_S* info = infoOf(cert);
    return info == nullptr ? nullptr : info->issuer;
}

SEC_AsnBits_S* X509_getIssuerUID(X509_CERT_S* cert) {
    X509_CERTINFO_S* info = infoOf(cert);
    return info == nullptr ? nullptr : &info->issuerUniqueID;
}

SEC_AsnBits_S* X509_getSubjectUID(X509_CERT_S* cert) {
    X509_CERTINFO_S* info = infoOf(cert);
    return info == nullptr ? nullptr : &info->subjectUniqueID;
}

SEC_DATETIME_S* X509_extractNotBefore(const X509_CERT_S* cert) { return extractTime(cert, true); }

SEC_DATETIME_S* X509_extractNotAfter(const X509_CERT_S* cert) { return extractTime(cert, false); }

// Builds a key from the encoded key information instead of lending a field. The caller releases it
// with CRYPT_PKEY_free, as X509_checkPrivateKey does.
SEC_PKEY_S* X509_extractPublicKey(const X509_CERT_S* cert) {
    const X509_CERTINFO_S* info = infoOf(cert);
    return info == nullptr ? nullptr : X509_extractPublicKeyFromInfo(info->subjectPublicKeyInfo);
}

// ---- Construction and setters -------------------------------------------------------------------------------

X509_CERT_S* X509_createCert(uint32_t version, const SEC_BIGINT_S* serial, SEC_ALG_IDENTIFIER_S* signAlg,
                             SEC_NAME_S* issuer, SEC_VALIDITY_S* validity, SEC_NAME_S* subject,
                             const SEC_PKEY_S* pubKey) {
    if (serial == nullptr || signAlg == nullptr || issuer == nullptr || validity == nullptr || subject == nullptr ||
        pubKey == nullptr || version > kMaxVersion || serial->uiLength == 0 || serial->uiLength > kMaxSerialBytes) {
        return nullptr;
    }
    auto* cert = static_cast<X509_CERT_S*>(zeroed(sizeof(X509_CERT_S)));
    if (cert == nullptr) {
        return nullptr;
    }
    cert->refCount = 1;
    auto* info = static_cast<X509_CERTINFO_S*>(zeroed(sizeof(X509_CERTINFO_S)));
    cert->tbsCertificate = info;
    auto* versionValue = static_cast<SEC_AsnInt*>(zeroed(sizeof(SEC_AsnInt)));
    auto* outer = static_cast<SEC_ALG_IDENTIFIER_S*>(zeroed(sizeof(SEC_ALG_IDENTIFIER_S)));
    cert->signatureAlgorithm = outer;
    // The three allocations are checked together. versionValue is not yet attached to info, which
    // may itself be null, so it has to be freed on its own; info and outer already hang from cert
    // and go with it.
    if (info == nullptr || versionValue == nullptr || outer == nullptr) {
        tamsec_free(versionValue);
        freeWith(cert, &X509_CERT_S_item);
        return nullptr;
    }
    *versionValue = static_cast<SEC_AsnInt>(version);
    info->version = versionValue;
    info->serialNumber.uiLength = serial->uiLength;
    std::memcpy(info->serialNumber.aVal, serial->aVal, serial->uiLength);
    info->signature = SEC_dupAlgorithmIdentifier(signAlg);
    info->issuer = SEC_dupName(issuer);
    info->validity = SEC_dupValidity(validity);
    info->subject = SEC_dupName(subject);
    info->subjectPublicKeyInfo = X509_createPubKeyInfo(pubKey);
    // The copies are made first and tested once, since any that failed is simply a null field. The
    // outer algorithm takes its identifier from the same signAlg as the inner one, so the two
    // agree when X509_verifySignature compares them.
    bool ok = info->signature != nullptr && info->issuer != nullptr && info->validity != nullptr &&
              info->subject != nullptr && info->subjectPublicKeyInfo != nullptr &&
              SEC_cpyAsnOid(reinterpret_cast<SEC_AsnOid_S*>(&outer->algorithm),
                            reinterpret_cast<const SEC_AsnOid_S*>(&signAlg->algorithm)) == 0;
    if (!ok) {
        freeWith(cert, &X509_CERT_S_item);
        return nullptr;
    }
    return cert;
}

uint32_t X509_setVersion(uint32_t version, X509_CERT_S* cert) {
    X509_CERTINFO_S* info = infoOf(cert);
    if (version > kMaxVersion || info == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (info->version == nullptr) {
        info->version = static_cast<SEC_AsnInt*>(zeroed(sizeof(SEC_AsnInt)));
        if (info->version == nullptr) {
            return SEC_ERR_MEMORY_ALLOCATION_FAILED;
        }
    }
    // Done only once the version field is known to exist, so a failed allocation leaves the
    // received bytes in place and the certificate unchanged.
    forget(cert);
    *info->version = static_cast<SEC_AsnInt>(version);
    return 0;
}

uint32_t X509_setSN(const SEC_BIGINT_S* serial, X509_CERT_S* cert) {
    X509_CERTINFO_S* info = infoOf(cert);
    if (serial == nullptr || info == nullptr || serial->uiLength == 0 || serial->uiLength > kMaxSerialBytes) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    forget(cert);
    info->serialNumber.uiLength = serial->uiLength;
    std::memcpy(info->serialNumber.aVal, serial->aVal, serial->uiLength);
    return 0;
}

uint32_t X509_setSubjectName(SEC_NAME_S* name, X509_CERT_S* cert) { return setName(name, cert, true); }

uint32_t X509_setIssuerName(SEC_NAME_S* name, X509_CERT_S* cert) { return setName(name, cert, false); }

uint32_t X509_setIssuerUID(const uint8_t* bytes, uint32_t length, X509_CERT_S* cert) {
    return setUid(bytes, length, cert, false);
}

uint32_t X509_setSubjectUID(const uint8_t* bytes, uint32_t length, X509_CERT_S* cert) {
    return setUid(bytes, length, cert, true);
}

uint32_t X509_addExtnToCert(SEC_EXTN_S* extension, X509_CERT_S* cert) {
    X509_CERTINFO_S* info = infoOf(cert);
    // Extensions exist only in v3 certificates, which is version value 2. A certificate with no
    // version or a lower one must go through X509_setVersion first.
    if (extension == nullptr || info == nullptr || info->version == nullptr || *info->version != 2) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    SEC_EXTN_S* copy = SEC_dupExtension(extension);
    if (copy == nullptr) {
        return SEC_ERR_DATA_COPY_FAILED;
    }
    if (info->extensions == nullptr) {
        info->extensions = SEC_LIST_new(sizeof(SEC_EXTN_S));
        if (info->extensions == nullptr) {
            freeWith(copy, &SEC_EXTN_S_item);
            return SEC_ERR_MEMORY_ALLOCATION_FAILED;
        }
    }
    // On success the list owns the copy; on failure it is still held here and must be freed. The
    // received bytes are dropped only after the extension is in, so a failed call doesn't lose
    // them.
    if (SEC_LIST_addElement(info->extensions, copy, SEC_LIST_POS_END) != 0) {
        freeWith(copy, &SEC_EXTN_S_item);
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    forget(cert);
    return 0;
}

// ---- Signing helpers and verification -----------------------------------------------------------------------

uint32_t SEC_matchAsymIdWithKeyType(const SEC_PKEY_S* key, int32_t asymId) {
    if (key == nullptr) {
        return SEC_ERR_INVALID_ALGORITHM_IDENTIFIER;
    }
    // Besides an exact match, a key marked as a general elliptic curve key is accepted for SM2,
    // because SM2 keys may carry the CID_ECKEY id.
    bool same = static_cast<int64_t>(key->ulAlgId) == asymId;
    bool sm2OnEc = asymId == static_cast<int32_t>(kSm2Asym) && key->ulAlgId == CID_ECKEY;
    return same || sm2OnEc ? 0 : SEC_ERR_INVALID_ALGORITHM_IDENTIFIER;
}

// Computes the digest an SM2 signature covers: the hash of Z followed by the data, where Z is
// itself a digest binding the signer's identity and public key. Signer and verifier must therefore
// use the same key and the same default identity. Z is always made with SM3, whereas hashId
// selects the outer hash.
uint32_t X509_createSignatureData(const SEC_PKEY_S* key, uint32_t hashId, const uint8_t* data, uint32_t length,
                                  uint8_t* out, uint32_t* outLength) {
    if (key == nullptr || data == nullptr || out == nullptr || outLength == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    uint8_t z[kMaxDigest] = {};
    uint32_t zLength = sizeof(z);
    uint32_t rc = CRYPT_sm2GenZ(CID_SM3, key, kSm2DefaultId, sizeof(kSm2DefaultId), z, &zLength);
    if (rc != 0) {
        return rc;
    }
    tamsecHashCtx* ctx = nullptr;
    rc = CRYPT_digestInit(&ctx, hashId);
    if (rc == 0) {
        rc = CRYPT_digestUpdate(ctx, z, zLength);
    }
    if (rc == 0) {
        rc = CRYPT_digestUpdate(ctx, data, length);
    }
    if (rc == 0) {
        rc = CRYPT_digestFinal(&ctx, out, outLength);
    }
    // Reached on success and failure alike. CRYPT_digestFinal receives the address of ctx and may
    // clear it, so the context is freed only if it is still set.
    if (ctx != nullptr) {
        CRYPT_digestFree(&ctx);
    }
    return rc;
}

// Checks the signature over the signed part with the key given. It doesn't compare names, dates or
// extensions, so whether that key belongs to the issuer is for the caller to establish.
uint32_t X509_verifySignature(X509_CERT_S* cert, const SEC_PKEY_S* issuerPubKey) {
    X509_CERTINFO_S* info = infoOf(cert);
    if (info == nullptr || issuerPubKey == nullptr || cert->signatureAlgorithm == nullptr ||
        cert->signatureValue.pucData == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    uint32_t cid = static_cast<uint32_t>(X509_getCIDFromAlgId(cert->signatureAlgorithm));
    if (g_algIdCheck != 0) {
        // A missing inner algorithm counts as 0 and so fails against any nonzero outer id. The ids
        // alone are compared, not the algorithm parameters.
        uint32_t inner = info->signature == nullptr ? 0 : static_cast<uint32_t>(X509_getCIDFromAlgId(info->signature));
        if (inner != cid) {
            SEC_log(2, __FILE__, __LINE__,
                    "X509_verifySignature : The AlgorithmIdentifier inside TBS - %u doesn't matches the one in "
                    "thecertificate signature - %u. ",
                    inner, cid);
            return SEC_ERR_INVALID_ARGUMENT;
        }
    }
    uint8_t* owned = nullptr;
    uint32_t tbsLength = 0;
    const uint8_t* tbs = tbsBytes(cert, &tbsLength, &owned);
    if (tbs == nullptr) {
        return SEC_ERR_ENCODE_FAILED;
    }
    uint32_t hash = CRYPT_getHashFromSignId(cid);
    // Rounds bits up to whole bytes: 2048 bits give 256 bytes, and 2049 would give 257.
    uint32_t sigLength = (cert->signatureValue.uiBitCount + 7) / 8;
    uint32_t rc = 0;
    // SM2 needs the identity digest mixed in, so the hash is computed first and the finished
    // digest is verified. Other algorithms hand the raw signed bytes to CRYPT_verify together with
    // the hash id.
    if (CRYPT_getAsymFromSignId(cid) == kSm2Asym) {
        uint8_t digest[kMaxDigest] = {};
        uint32_t digestLength = sizeof(digest);
        rc = X509_createSignatureData(issuerPubKey, hash, tbs, tbsLength, digest, &digestLength);
        if (rc == 0) {
            rc = CRYPT_verifyData_ex(issuerPubKey, digest, digestLength, cert->signatureValue.pucData, sigLength,
                                     kSm2Asym, 0);
        }
    } else {
        rc = CRYPT_verify(hash, issuerPubKey, tbs, tbsLength, cert->signatureValue.pucData, sigLength);
    }
    // tbs may point into this block, so it can be released only after verification. Every failure
    // in the steps above, hashing included, is returned as SEC_ERR_SIGN_VERIFY_FAILED.
    tamsec_free(owned);
    return rc == 0 ? 0 : SEC_ERR_SIGN_VERIFY_FAILED;
}

uint32_t X509_checkPrivateKey(const X509_CERT_S* cert, const SEC_PKEY_S* privKey) {
    if (cert == nullptr || privKey == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    SEC_PKEY_S* pub = X509_extractPublicKey(cert);
    // A public key that can't be extracted is reported as a mismatch too, so that code doesn't
    // prove that two readable keys differ.
    uint32_t rc =
        pub != nullptr && CRYPT_PKEY_checkKeyPairEx(pub, privKey) == 1 ? 0 : SEC_ERR_ASYMMETRIC_KEY_PAIR_MISMATCH;
    CRYPT_PKEY_free(pub);
    return rc;
}

void TAMSEC_X509_setCertAlgIdCheck(uint32_t flag) { g_algIdCheck = flag != 0 ? 1 : 0; }

// ---- Digests ---------------------------------------------------------------------------------------------------

uint8_t* X509_genCertFingerPrint(X509_CERT_S* cert, uint32_t hashId, uint32_t* length) {
    if (cert == nullptr || length == nullptr) {
        return nullptr;
    }
    if (CRYPT_isValidAlgId(hashId, CRYPT_ALG_KIND_DIGEST) != 1) {
        SEC_reportError(__FILE__, __LINE__, SEC_ERR_INVALID_ALGORITHM_IDENTIFIER, 0, 0);
        return nullptr;
    }
    uint32_t derLength = 0;
    uint8_t* der = X509_encodeCert(cert, &derLength);
    if (der == nullptr) {
        SEC_reportError(__FILE__, __LINE__, SEC_ERR_ENCODE_FAILED, 0, 0);
        return nullptr;
    }
    uint32_t size = CRYPT_MD_size(hashId);
    uint8_t* out = size == 0 ? nullptr : static_cast<uint8_t*>(zeroed(size));
    if (size == 0) {
        sec_pki_movra_error_push();
    }
    uint32_t outLength = size;
    if (out != nullptr && CRYPT_digest(hashId, der, derLength, out, &outLength) != 0) {
        tamsec_free(out);
        out = nullptr;
    }
    tamsec_free(der);
    if (out != nullptr) {
        *length = outLength;
    }
    return out;
}

uint8_t* X509_calcNameHash(SEC_NAME_S* name, uint32_t hashId, uint32_t* length) {
    if (name == nullptr || length == nullptr) {
        return nullptr;
    }
    return digestOf(name, &SEC_NAME_S_item, hashId, length);
}

uint8_t* X509_calcIssuerAndSerialHash(SEC_ISSUER_AND_SERIAL_S* value, uint32_t hashId, uint32_t* length) {
    // An absent issuer or an empty serial is refused before encoding, since the pair would then
    // not identify a certificate.
    if (value == nullptr || length == nullptr || value->issuer == nullptr || value->serialNumber.uiLength == 0) {
        return nullptr;
    }
    return digestOf(value, &SEC_ISSUER_AND_SERIAL_S_item, hashId, length);
}

// ---- Lists --------------------------------------------------------------------------------------------------------

uint32_t X509_addCertToList(X509_CERT_S* cert, SEC_List_S* list) {
    if (cert == nullptr || list == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // The list receives its own deep copy, so the caller still owns cert and must free it, and
    // later changes to cert don't reach the list.
    X509_CERT_S* copy = SEC_dupCertificate(cert);
    if (copy == nullptr) {
        return SEC_ERR_DATA_COPY_FAILED;
    }
    if (SEC_LIST_addElement(list, copy, SEC_LIST_POS_END) != 0) {
        X509_freeCert(copy);
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    return 0;
}

// The name is compared with each certificate's issuer, not its subject; X509_searchByName does the
// same.
int32_t X509_delCertByName(const SEC_NAME_S* name, SEC_List_S* list) {
    if (name == nullptr) {
        return -1;
    }
    return deleteMatching(list, [name](const X509_CERT_S* cert) { return issuerIs(cert, name); });
}

int32_t X509_delCertBySN(const SEC_BIGINT_S* serial, SEC_List_S* list) {
    if (serial == nullptr) {
        return -1;
    }
    return deleteMatching(list, [serial](const X509_CERT_S* cert) { return serialIs(cert, serial); });
}

X509_CERT_S* X509_searchByName(SEC_List_S* list, const SEC_NAME_S* name) {
    if (name == nullptr) {
        return nullptr;
    }
    return findFirst(list, [name](const X509_CERT_S* cert) { return issuerIs(cert, name); });
}

X509_CERT_S* X509_searchByIssuerAndSerial(SEC_List_S* list, const SEC_NAME_S* issuer, const SEC_BIGINT_S* serial) {
    if (issuer == nullptr || serial == nullptr) {
        return nullptr;
    }
    return findFirst(
        list, [issuer, serial](const X509_CERT_S* cert) { return issuerIs(cert, issuer) && serialIs(cert, serial); });
}

// Tests equality only: -1 means different or null and says nothing about order. Lengths are
// compared first, so a one-byte 05 and a two-byte 00 05 count as different.
int32_t X509_compareSN(const SEC_BIGINT_S* a, const SEC_BIGINT_S* b) {
    if (a == nullptr || b == nullptr || a->uiLength != b->uiLength) {
        return -1;
    }
    return SEC_cmpBigInt(a, b) == 0 ? 0 : -1;
}

uint32_t X509_compareIssuerAndSerial(const X509_CERT_S* a, const X509_CERT_S* b) {
    const X509_CERTINFO_S* infoA = infoOf(a);
    const X509_CERTINFO_S* infoB = infoOf(b);
    if (infoA == nullptr || infoB == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // A missing issuer on either side is a mismatch, even when it is missing on both.
    bool same = infoA->issuer != nullptr && infoB->issuer != nullptr &&
                X509_compareName(infoA->issuer, infoB->issuer) == 0 &&
                X509_compareSN(&infoA->serialNumber, &infoB->serialNumber) == 0;
    return same ? 0 : SEC_ERR_ISSUER_NAME_AND_SERIAL_NUMBER_MISMATCH;
}

int32_t TAMSEC_AR_enableCheckPointSupport(void) { return -1; }

int32_t TAMSEC_AR_disableCheckPointSupport(void) { return -1; }

}  // extern "C"
