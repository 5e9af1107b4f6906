// Extended certificates: the reference-counted wrapper with its cache of fingerprint, flags, usages and key
// identifiers, and the readers that turn buffers into them.
#include <cstring>

#include "sec_cid.h"
#include "sec_log.h"
#include "pki_internal.h"
#include "sec_pem.h"
#include "sec_pki_error.h"
#include "sec_pki_extnd.h"
#include "sec_pki_file.h"
#include "sec_x509_extn.h"
#include "tamsec_osal.h"

namespace {

// Codes for the operation that failed. kFuncCreate serves both functions that make a wrapper from
// a certificate, whether shared or copied.
enum : uint32_t {
    kFuncCreate = 25,
    kFuncExtndFromBuffer = 19,
    kFuncValidateInputs = 130,
    kFuncCheckCert = 138,
};

enum : uint32_t {
    kReasonInvalidArgs = 3001,
    kReasonUnknownCertType = 4004,
    kReasonDecodeFailed = 4001,
    kReasonCopyFailed = 4014,
    kReasonKeySize = 4025,
};

// SEC_PKI_x509_cacheExtns returns this for bad input and for failures alike.
constexpr int32_t kCacheFailed = -2;
constexpr uint32_t kHashSize = 20;

// Takes over the caller's reference to cert without raising the count. On null the reference still
// belongs to the caller, who has to release it if it was made for the wrapper.
SEC_PKI_X509_CERT_EXTND_S* wrap(X509_CERT_S* cert) {
    SEC_PKI_X509_CERT_EXTND_S* extnd = nullptr;
    if (tamsec_initialized_malloc(reinterpret_cast<void**>(&extnd), sizeof(*extnd)) != 0 || extnd == nullptr) {
        return nullptr;
    }
    // Only these two fields are set, so empty flags and null cache pointers rely on the
    // initialized allocation.
    extnd->pstCert = cert;
    extnd->iRefCount = 1;
    return extnd;
}

// True when the thread's newest error is a memory failure (popped).
// Only a memory failure is taken off the ring: a reason the caller pushed before stays.
bool memoryFailure() { return movra_pki::popMemoryFailure(); }

// Builds a temporary OID that points at the same bytes; nothing is copied, and oid has to stay
// alive during the lookup.
uint32_t cidOf(const SEC_AsnOcts_S& oid) {
    SEC_AsnOid_S value = {oid.uiLength, oid.pucData};
    return static_cast<uint32_t>(SEC_getCID(&value));
}

// An unlisted purpose gives 0 and so adds nothing when the bits are combined. An extension holding
// just such purposes still gets SEC_PKI_EXFLAG_XKUSAGE, with no usage bits beside it.
uint32_t purposeBit(uint32_t cid) {
    switch (cid) {
        case CID_KP_SERVERAUTH:
            return SEC_PKI_XKU_SSL_SERVER;
        case CID_KP_CLIENTAUTH:
            return SEC_PKI_XKU_SSL_CLIENT;
        case CID_KP_EMAILPROTECTION:
            return SEC_PKI_XKU_SMIME;
        case CID_KP_CODESIGNING:
            return SEC_PKI_XKU_CODE_SIGN;
        case CID_KP_OCSPSIGNING:
            return SEC_PKI_XKU_OCSP_SIGN;
        case CID_KP_TIMESTAMPING:
            return SEC_PKI_XKU_TIMESTAMP;
        case CID_KP_IPSECIKE:
            return SEC_PKI_XKU_IPSEC_IKE;
        case CID_ANYEXTENDEDKEYUSAGE:
            return SEC_PKI_XKU_ANYEKU;
        default:
            return 0;
    }
}

// Steps of the cache fill over the extensions; each false means a memory-class failure.
bool cacheBasicConstraints(SEC_PKI_X509_CERT_EXTND_S* extnd) {
    // -1 stands for no path length and remains unless the extension supplies something else.
    extnd->iPathLen = -1;
    SEC_EXTN_S* extn = X509_getExtnByCID(extnd->pstCert, CID_CE_BASICCONSTRAINTS);
    if (extn != nullptr) {
        auto* value = static_cast<X509_BASIC_CONSTRAINT_S*>(X509Extn_extractContent(extn));
        if (value != nullptr) {
            int32_t ca = X509_isCACert(extnd->pstCert);
            // Both answers are fetched before the extracted value is freed, since the path length
            // is read from it.
            int32_t pathLen = X509_getPathLen(value);
            X509Extn_freeBasicConstraints(value);
            if (ca > 0) {
                extnd->uiExFlags |= SEC_PKI_EXFLAG_CA;
                extnd->iPathLen = pathLen;
            } else if (pathLen >= 0) {
                // A path length makes sense only for a CA, so a certificate that has one without
                // being a CA is marked invalid and gets the limit 0.
                extnd->uiExFlags |= SEC_PKI_EXFLAG_INVALID;
                extnd->iPathLen = 0;
            }
        } else if (memoryFailure()) {
            // Content that cannot be extracted for any other reason is passed over, and the fill
            // goes on.
            return false;
        }
    }
    extnd->uiExFlags |= SEC_PKI_EXFLAG_BCONS;
    return true;
}

bool cacheKeyUsage(SEC_PKI_X509_CERT_EXTND_S* extnd) {
    extnd->uiKeyUsage = 0;
    SEC_EXTN_S* extn = X509_getExtnByCID(extnd->pstCert, CID_CE_KEYUSAGE);
    if (extn == nullptr) {
        return true;
    }
    auto* bits = static_cast<SEC_AsnBits_S*>(X509Extn_extractContent(extn));
    if (bits == nullptr) {
        return !memoryFailure();
    }
    // An empty bit string leaves the usage at 0 and the flag clear, the same result as having no
    // extension.
    if (bits->uiBitCount != 0 && bits->pucData != nullptr) {
        // The first byte fills bits 0 to 7 and the second bits 8 to 15, so the bytes 06 80 with
        // nine bits give 0x8006. The second byte is read only when the bit count says it exists.
        extnd->uiKeyUsage = bits->pucData[0];
        if (bits->uiBitCount > 8) {
            extnd->uiKeyUsage |= static_cast<uint32_t>(bits->pucData[1]) << 8;
        }
        extnd->uiExFlags |= SEC_PKI_EXFLAG_KUSAGE;
    }
    // The string's content and the record around it are released in two steps, content first.
    FreeAsnBits(bits);
    tamsec_free(bits);
    return true;
}

bool cacheKeyIdentifiers(SEC_PKI_X509_CERT_EXTND_S* extnd) {
    SEC_EXTN_S* skid = X509_getExtnByCID(extnd->pstCert, CID_CE_SUBJECTKEYIDENTIFIER);
    if (skid != nullptr) {
        // Unlike the other extracted values, the two key identifiers stay in the wrapper. They are
        // released with it or at the start of another fill.
        extnd->pstSkid = static_cast<SEC_AsnOcts_S*>(X509Extn_extractContent(skid));
        // Null without a memory failure leaves the identifier unset and is not an error.
        if (extnd->pstSkid == nullptr && memoryFailure()) {
            return false;
        }
    }
    SEC_EXTN_S* akid = X509_getExtnByCID(extnd->pstCert, CID_CE_AUTHORITYKEYIDENTIFIER);
    if (akid != nullptr) {
        extnd->pstAkid = static_cast<X509_AKID_S*>(X509Extn_extractContent(akid));
        if (extnd->pstAkid == nullptr && memoryFailure()) {
            return false;
        }
    }
    return true;
}

bool cacheExtendedKeyUsage(SEC_PKI_X509_CERT_EXTND_S* extnd) {
    extnd->uiXKeyUsage = 0;
    SEC_EXTN_S* extn = X509_getExtnByCID(extnd->pstCert, CID_CE_EXTKEYUSAGE);
    if (extn == nullptr) {
        return true;
    }
    auto* purposes = static_cast<SEC_List_S*>(X509Extn_extractContent(extn));
    if (purposes == nullptr) {
        return !memoryFailure();
    }
    // The flag records that the extension was read, whatever purposes it lists.
    extnd->uiExFlags |= SEC_PKI_EXFLAG_XKUSAGE;
    for (SEC_ListNode_S* node = SEC_LIST_firstNode(purposes); node != nullptr;
         node = SEC_LIST_getNextNode(purposes, node)) {
        // The purposes are merged into one mask, so their order and any repeats make no
        // difference.
        extnd->uiXKeyUsage |= purposeBit(cidOf(*static_cast<const SEC_AsnOcts_S*>(SEC_LIST_getData(node))));
    }
    X509Extn_freeExtendedKeyUsage(purposes);
    return true;
}

void cacheCriticalAndFreshest(SEC_PKI_X509_CERT_EXTND_S* extnd) {
    SEC_List_S* extensions = extnd->pstCert->tbsCertificate->extensions;
    const uint32_t both = SEC_PKI_EXFLAG_CRITICAL | SEC_PKI_EXFLAG_FRESHEST;
    // Both flags can only be switched on here, so the walk ends as soon as they are both present.
    for (SEC_ListNode_S* node = SEC_LIST_firstNode(extensions); node != nullptr && (extnd->uiExFlags & both) != both;
         node = SEC_LIST_getNextNode(extensions, node)) {
        const auto* extn = static_cast<const SEC_EXTN_S*>(SEC_LIST_getData(node));
        int32_t cid = X509_getCIDFromExtn(extn);
        if (cid == CID_CE_FRESHESTCRL) {
            extnd->uiExFlags |= SEC_PKI_EXFLAG_FRESHEST;
        }
        // The four types excluded here are expected to be critical. Any other critical extension
        // sets the flag, and a critical freshest-CRL extension sets both flags.
        if (X509Extn_getCritical(extn) == 1 && cid != CID_CE_KEYUSAGE && cid != CID_CE_SUBJECTALTNAME &&
            cid != CID_CE_BASICCONSTRAINTS && cid != CID_CE_EXTKEYUSAGE) {
            extnd->uiExFlags |= SEC_PKI_EXFLAG_CRITICAL;
        }
    }
}

// Each element gives up one reference, so a wrapper that is also held elsewhere survives. Null is
// accepted because error paths pass lists that may not exist.
void freeExtndList(SEC_List_S* list) {
    if (list != nullptr) {
        SEC_LIST_deleteAll(list,
                           [](void* e) { SEC_PKI_X509_freeCertExtended(static_cast<SEC_PKI_X509_CERT_EXTND_S*>(e)); });
        tamsec_free(list);
    }
}

void freeCertList(SEC_List_S* list) {
    if (list != nullptr) {
        SEC_LIST_deleteAll(list, [](void* c) { X509_freeCert(static_cast<X509_CERT_S*>(c)); });
        tamsec_free(list);
    }
}

// Wraps cert into a new extended certificate appended to list; the caller's reference to cert is dropped either
// way. False after pushing under code 19.
bool appendWrapped(SEC_List_S* list, X509_CERT_S* cert) {
    // The wrapper adds its own reference before the caller's is dropped, so a certificate with
    // count 1 goes to 2 and back to 1. If no wrapper was made, the drop releases the caller's
    // share.
    SEC_PKI_X509_CERT_EXTND_S* extnd = SEC_PKI_X509_createCertExtnd(cert);
    X509_freeCert(cert);
    if (extnd == nullptr || SEC_LIST_addElement(list, extnd, SEC_LIST_POS_END) != 0) {
        // This also handles a null wrapper, so both failures of the condition share one cleanup.
        SEC_PKI_X509_freeCertExtended(extnd);
        SEC_PKI_push_error(kFuncExtndFromBuffer, SEC_PKI_ERR_MALLOC_FAILS);
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

// The wrapper shares cert with the caller, who keeps the original reference and releases it
// separately.
SEC_PKI_X509_CERT_EXTND_S* SEC_PKI_X509_createCertExtnd(X509_CERT_S* cert) {
    if (cert == nullptr) {
        SEC_PKI_push_error(kFuncCreate, kReasonInvalidArgs);
        return nullptr;
    }
    SEC_PKI_X509_CERT_EXTND_S* extnd = wrap(cert);
    if (extnd == nullptr) {
        SEC_PKI_push_error(kFuncCreate, SEC_PKI_ERR_MALLOC_FAILS);
        return nullptr;
    }
    // The count is raised only after the wrapper exists, so a failure leaves cert as it was.
    SEC_refCertificate(cert);
    return extnd;
}

// The wrapper holds a private copy here, so later changes to the caller's certificate do not reach
// it.
SEC_PKI_X509_CERT_EXTND_S* SEC_PKI_X509_createCertExtndDup(X509_CERT_S* cert) {
    if (cert == nullptr) {
        SEC_PKI_push_error(kFuncCreate, kReasonInvalidArgs);
        return nullptr;
    }
    X509_CERT_S* copy = SEC_dupCertificate(cert);
    if (copy == nullptr) {
        SEC_PKI_push_error(kFuncCreate, kReasonCopyFailed);
        return nullptr;
    }
    SEC_PKI_X509_CERT_EXTND_S* extnd = wrap(copy);
    if (extnd == nullptr) {
        // wrap() did not take the copy over, so it has to be released here.
        X509_freeCert(copy);
        SEC_PKI_push_error(kFuncCreate, SEC_PKI_ERR_MALLOC_FAILS);
    }
    return extnd;
}

// Copies the certificate and the cache built from it. The extracted public key is left out, and
// SEC_PKI_X509_getPubKeyExtnd extracts it again when the copy needs it. Failures return null
// without pushing an error here.
SEC_PKI_X509_CERT_EXTND_S* SEC_PKI_X509_dupCertExtnd(const SEC_PKI_X509_CERT_EXTND_S* extnd) {
    if (extnd == nullptr || extnd->pstCert == nullptr) {
        return nullptr;
    }
    X509_CERT_S* copy = SEC_dupCertificate(extnd->pstCert);
    SEC_PKI_X509_CERT_EXTND_S* out = copy != nullptr ? wrap(copy) : nullptr;
    if (out == nullptr) {
        X509_freeCert(copy);
        return nullptr;
    }
    out->iSigVerified = extnd->iSigVerified;
    out->iPathLen = extnd->iPathLen;
    // The flags include SEC_PKI_EXFLAG_SET, so a filled cache counts as filled in the copy too.
    // That is why the hash, usages and key identifiers have to be copied along with it.
    out->uiExFlags = extnd->uiExFlags;
    out->uiXKeyUsage = extnd->uiXKeyUsage;
    out->uiKeyUsage = extnd->uiKeyUsage;
    std::memcpy(out->aucCertHash, extnd->aucCertHash, kHashSize);
    bool ok = true;
    if (extnd->pstSkid != nullptr) {
        out->pstSkid = static_cast<SEC_AsnOcts_S*>(AllDup(extnd->pstSkid, &stAsnItemOct, 0));
        ok = out->pstSkid != nullptr;
    }
    if (ok && extnd->pstAkid != nullptr) {
        out->pstAkid = static_cast<X509_AKID_S*>(AllDup(extnd->pstAkid, &X509_AKID_S_item, 0));
        ok = out->pstAkid != nullptr;
    }
    if (!ok) {
        // The wrapper's count is 1, so this releases the certificate copy and whichever identifier
        // was already duplicated.
        SEC_PKI_X509_freeCertExtended(out);
        return nullptr;
    }
    return out;
}

// Returns its argument, so the call can stand in an assignment; null passes straight through.
SEC_PKI_X509_CERT_EXTND_S* SEC_PKI_X509_refCertExtnd(SEC_PKI_X509_CERT_EXTND_S* extnd) {
    if (extnd != nullptr) {
        ++extnd->iRefCount;
    }
    return extnd;
}

void SEC_PKI_X509_freeCertExtended(SEC_PKI_X509_CERT_EXTND_S* extnd) {
    // Holders other than the last one just lower the count; the content is released when it
    // reaches zero.
    if (extnd == nullptr || --extnd->iRefCount > 0) {
        return;
    }
    X509_freeCert(extnd->pstCert);
    SEC_freeAsnOcts(extnd->pstSkid);
    X509Extn_freeAKID(extnd->pstAkid);
    CRYPT_PKEY_free(extnd->pstPubKey);
    tamsec_free(extnd);
}

SEC_PKEY_S* SEC_PKI_X509_getPubKeyExtnd(SEC_PKI_X509_CERT_EXTND_S* extnd) {
    if (extnd == nullptr || extnd->pstCert == nullptr) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_X509_getPubKeyExtnd : no certificate");
        return nullptr;
    }
    // The key is extracted at the first request and kept, so later calls return the same object.
    // After a failure the field is still null and the next call tries again.
    if (extnd->pstPubKey == nullptr) {
        extnd->pstPubKey = X509_extractPublicKey(extnd->pstCert);
        if (extnd->pstPubKey == nullptr) {
            SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_X509_getPubKeyExtnd : public key not extracted");
            return nullptr;
        }
    }
    // One reference stays with the wrapper and another goes to the caller, who has to release it.
    ++extnd->pstPubKey->ulRefCount;
    return extnd->pstPubKey;
}

// Fills the cache once: hash, self-issued flag, then the extensions. SEC_PKI_EXFLAG_SET is added
// last, so a failed fill is not mistaken for a finished one and a later call runs it again.
int32_t SEC_PKI_x509_cacheExtns(SEC_PKI_X509_CERT_EXTND_S* extnd) {
    if (extnd == nullptr || extnd->pstCert == nullptr || extnd->pstCert->tbsCertificate == nullptr) {
        return kCacheFailed;
    }
    if ((extnd->uiExFlags & SEC_PKI_EXFLAG_SET) != 0) {
        return 0;
    }
    uint32_t length = 0;
    uint8_t* hash = X509_genCertFingerPrint(extnd->pstCert, CID_SHA1, &length);
    if (hash == nullptr || length != kHashSize) {
        tamsec_free(hash);
        return kCacheFailed;
    }
    std::memcpy(extnd->aucCertHash, hash, kHashSize);
    tamsec_free(hash);
    const X509_CERTINFO_S* info = extnd->pstCert->tbsCertificate;
    // The result carries both the comparison and possible error codes, so errors are sorted out
    // before 0 is read as equal names.
    uint32_t same = X509_compareName(info->subject, info->issuer);
    if (SEC_PKI_Handle_Internal_Error(same) != 0) {
        return kCacheFailed;
    }
    if (same == 0) {
        extnd->uiExFlags |= SEC_PKI_EXFLAG_SI;
    }
    // Version value 0 means X.509 v1, which has no extensions, so the cache is complete at this
    // point.
    if (X509_getVersion(extnd->pstCert) == 0) {
        extnd->uiExFlags |= SEC_PKI_EXFLAG_V1 | SEC_PKI_EXFLAG_SET;
        return 0;
    }
    // A second fill after a failure starts from clean key identifiers.
    SEC_freeAsnOcts(extnd->pstSkid);
    // Both pointers are cleared after the release, so if a later step fails, freeing the wrapper
    // does not meet an identifier that is already gone.
    extnd->pstSkid = nullptr;
    X509Extn_freeAKID(extnd->pstAkid);
    extnd->pstAkid = nullptr;
    // The steps run in this order and stop at the first failure.
    if (!cacheBasicConstraints(extnd) || !cacheKeyUsage(extnd) || !cacheKeyIdentifiers(extnd) ||
        !cacheExtendedKeyUsage(extnd)) {
        return kCacheFailed;
    }
    cacheCriticalAndFreshest(extnd);
    extnd->uiExFlags |= SEC_PKI_EXFLAG_SET;
    return 0;
}

// Compares the cached hashes, not the certificates, so both wrappers must have been through
// SEC_PKI_x509_cacheExtns. A null argument gives -1, which an ordinary difference can give too.
int32_t SEC_PKI_x509_cert_compare(const SEC_PKI_X509_CERT_EXTND_S* a, const SEC_PKI_X509_CERT_EXTND_S* b) {
    if (a == nullptr || b == nullptr) {
        return -1;
    }
    return std::memcmp(a->aucCertHash, b->aucCertHash, kHashSize);
}

// Returns 0 for the same key bits, 1 for different ones and -1 when a part needed for the
// comparison is missing. The key algorithm is not compared.
int32_t SEC_PKI_x509_check_same_pubkey(const X509_CERT_S* a, const X509_CERT_S* b) {
    if (a == nullptr || b == nullptr || a->tbsCertificate == nullptr || b->tbsCertificate == nullptr ||
        a->tbsCertificate->subjectPublicKeyInfo == nullptr || b->tbsCertificate->subjectPublicKeyInfo == nullptr) {
        return -1;
    }
    const SEC_AsnBits_S& ka = a->tbsCertificate->subjectPublicKeyInfo->subjectPublicKey;
    const SEC_AsnBits_S& kb = b->tbsCertificate->subjectPublicKeyInfo->subjectPublicKey;
    // Equal lengths are required first, because the byte comparison below uses one length for both
    // buffers.
    if (ka.uiBitCount != kb.uiBitCount) {
        return 1;
    }
    uint32_t bytes = ka.uiBitCount / 8;
    if (bytes != 0 && (ka.pucData == nullptr || kb.pucData == nullptr)) {
        return 1;
    }
    // The condition groups as (bytes == 0 || equal) ? 0 : 1, so two empty keys count as the same
    // and their pointers are not read.
    return bytes == 0 || std::memcmp(ka.pucData, kb.pucData, bytes) == 0 ? 0 : 1;
}

// A nonzero algorithm is checked on its own and extnd may then be null; 0 means the algorithm is
// read from the certificate. Despite the name, the answer is just 0 for RSA, DSA or EC and -1
// otherwise.
int32_t SEC_PKI_cert_type(SEC_PKI_X509_CERT_EXTND_S* extnd, uint32_t algorithm) {
    uint32_t cid = algorithm;
    if (cid == 0) {
        if (extnd == nullptr || extnd->pstCert == nullptr || extnd->pstCert->tbsCertificate == nullptr ||
            extnd->pstCert->tbsCertificate->subjectPublicKeyInfo == nullptr ||
            extnd->pstCert->tbsCertificate->subjectPublicKeyInfo->algorithm == nullptr) {
            return -1;
        }
        cid = cidOf(extnd->pstCert->tbsCertificate->subjectPublicKeyInfo->algorithm->algorithm);
    }
    return cid == CID_RSA || cid == CID_DSA || cid == CID_ECKEY ? 0 : -1;
}

int32_t SEC_PKI_check_cert(SEC_PKI_X509_CERT_EXTND_S* extnd) {
    // This call also proves that pstCert is set, which the signature check below depends on.
    if (SEC_PKI_cert_type(extnd, 0) != 0) {
        // SEC_PKI_cert_type pushes nothing itself, so the low 16 bits of the last error are passed
        // on as the reason, with kReasonUnknownCertType used when they are 0.
        uint32_t reason = SEC_PKI_getlast_error() & 0xFFFFU;
        SEC_PKI_push_error(kFuncCheckCert, reason != 0 ? reason : kReasonUnknownCertType);
        return -1;
    }
    // The limit applies to the signature's bit count, and a signature of exactly the maximum
    // length is accepted.
    if (extnd->pstCert->signatureValue.uiBitCount > SEC_PKI_MAX_SIGNATURE_BITS) {
        SEC_PKI_push_error(kFuncCheckCert, kReasonKeySize);
        return -1;
    }
    return 0;
}

SEC_List_S* SEC_PKI_readCertFromBuffer(const uint8_t* buffer, uint32_t length, uint32_t fileType,
                                       const uint8_t* password, uint32_t passwordLength) {
    if (buffer == nullptr) {
        return nullptr;
    }
    // The password matters only for PFX input. DER is not handled here and gives null, because
    // SEC_PKI_getExtndCertFromBuffer decodes it before calling this.
    if (fileType == SEC_PKI_FILETYPE_PEM) {
        return pem_decodeCertList_withLen(reinterpret_cast<const char*>(buffer), length);
    }
    if (fileType == SEC_PKI_FILETYPE_PFX) {
        return movra_pki::pfxCertificates(buffer, length, password, passwordLength);
    }
    return nullptr;
}

// Returns a list of wrappers in the order of the input. A failure at any certificate discards
// those already wrapped, so the caller gets the full list or null.
SEC_List_S* SEC_PKI_getExtndCertFromBuffer(const uint8_t* buffer, uint32_t length, uint32_t fileType,
                                           const uint8_t* password, uint32_t passwordLength) {
    if (buffer == nullptr || length == 0) {
        SEC_PKI_push_error(kFuncExtndFromBuffer, kReasonDecodeFailed);
        return nullptr;
    }
    SEC_List_S* out = SEC_LIST_new(sizeof(void*));
    if (out == nullptr) {
        SEC_PKI_push_error(kFuncExtndFromBuffer, SEC_PKI_ERR_MALLOC_FAILS);
        return nullptr;
    }
    if (fileType == SEC_PKI_FILETYPE_ASN1) {
        uint32_t used = 0;
        X509_CERT_S* cert = X509_decodeCert(buffer, length, &used);
        if (cert == nullptr) {
            freeExtndList(out);
            SEC_PKI_push_error(kFuncExtndFromBuffer, kReasonDecodeFailed);
            return nullptr;
        }
        // appendWrapped has by now dropped the reference to cert and pushed the error, so just the
        // list is left to release.
        if (!appendWrapped(out, cert)) {
            freeExtndList(out);
            return nullptr;
        }
        return out;
    }
    SEC_List_S* certs = SEC_PKI_readCertFromBuffer(buffer, length, fileType, password, passwordLength);
    // A list without certificates is treated like a failed read, so a successful result has at
    // least one element.
    if (certs == nullptr || certs->count == 0) {
        freeCertList(certs);
        freeExtndList(out);
        SEC_PKI_push_error(kFuncExtndFromBuffer, kReasonDecodeFailed);
        return nullptr;
    }
    // Move each certificate's reference into its wrapper, keeping the order.
    while (certs->count > 0) {
        SEC_ListNode_S* node = SEC_LIST_firstNode(certs);
        auto* cert = static_cast<X509_CERT_S*>(SEC_LIST_getData(node));
        // The node leaves certs before appendWrapped drops the reference; otherwise freeCertList
        // would release the same certificate again after a failure.
        SEC_LIST_detachNode(certs, &node);
        if (!appendWrapped(out, cert)) {
            freeCertList(certs);
            freeExtndList(out);
            return nullptr;
        }
    }
    // The list is empty by now, so this releases just its head.
    freeCertList(certs);
    return out;
}

int32_t sec_pki_validate_inputs(const void* holder, const void* certificate, uint32_t length, uint32_t fileType,
                                const uint8_t* password, uint32_t passwordLength, uint32_t isBuffer) {
    // The length is checked only when isBuffer is 1; with other values a length of 0 passes.
    bool ok = holder != nullptr && certificate != nullptr && SEC_PKI_validate_file_type(fileType) == 0 &&
              (isBuffer != 1 || length != 0);
    if (ok && fileType == SEC_PKI_FILETYPE_PFX) {
        // PFX input needs a password of 1 to SEC_PKI_MAX_PASSWD_LEN bytes. For the other types it
        // may be absent, and just the upper limit applies.
        ok = password != nullptr && passwordLength >= 1 && passwordLength <= SEC_PKI_MAX_PASSWD_LEN;
    } else if (ok) {
        ok = passwordLength <= SEC_PKI_MAX_PASSWD_LEN;
    }
    if (!ok) {
        SEC_PKI_push_error(kFuncValidateInputs, kReasonInvalidArgs);
        return -1;
    }
    return 0;
}

// Makes a new record with its own copy of the URL, while the certificate wrapper and private key
// are shared by reference count.
SEC_PKI_CERT_KEY_URL_S* SEC_PKI_X509_refCert_ext(const SEC_PKI_CERT_KEY_URL_S* entry) {
    if (entry == nullptr) {
        return nullptr;
    }
    SEC_PKI_CERT_KEY_URL_S* out = nullptr;
    if (tamsec_initialized_malloc(reinterpret_cast<void**>(&out), sizeof(*out)) != 0 || out == nullptr) {
        return nullptr;
    }
    if (entry->pucURL != nullptr && entry->uiURLLen != 0) {
        // The URL comes before the shared parts, so if this allocation fails no count has been
        // raised and freeing the record is enough.
        if (tamsec_malloc(reinterpret_cast<void**>(&out->pucURL), entry->uiURLLen) != 0 || out->pucURL == nullptr) {
            tamsec_free(out);
            return nullptr;
        }
        std::memcpy(out->pucURL, entry->pucURL, entry->uiURLLen);
        out->uiURLLen = entry->uiURLLen;
    }
    out->pstExtndCert = SEC_PKI_X509_refCertExtnd(entry->pstExtndCert);
    out->pstPrivKey = entry->pstPrivKey;
    if (out->pstPrivKey != nullptr) {
        ++out->pstPrivKey->ulRefCount;
    }
    std::memcpy(out->aucCertHash, entry->aucCertHash, sizeof(out->aucCertHash));
    return out;
}

SEC_PKI_X509_CERT_EXTND_S* SEC_PKI_loadCert(const uint8_t* buffer, uint32_t length, uint32_t fileType,
                                            const uint8_t* password, uint32_t passwordLength) {
    SEC_List_S* list = SEC_PKI_getExtndCertFromBuffer(buffer, length, fileType, password, passwordLength);
    if (list == nullptr || list->count == 0) {
        freeExtndList(list);
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_loadCert : Getting extn cert failed");
        return nullptr;
    }
    SEC_ListNode_S* first = SEC_LIST_firstNode(list);
    auto* extnd = static_cast<SEC_PKI_X509_CERT_EXTND_S*>(SEC_LIST_getData(first));
    // Detaching the first wrapper keeps it out of the release below and hands its reference to the
    // caller. From a PEM buffer with three certificates, the second and third are freed here.
    SEC_LIST_detachNode(list, &first);
    freeExtndList(list);
    return extnd;
}

int32_t SEC_PKI_check_key_cert_match(SEC_PKI_X509_CERT_EXTND_S* cert, const SEC_PKEY_S* key) {
    if (cert == nullptr || cert->pstCert == nullptr || key == nullptr) {
        return -1;
    }
    // Any nonzero result of the check, whatever its cause, becomes 1; -1 is kept for missing
    // arguments.
    return X509_checkPrivateKey(cert->pstCert, key) == 0 ? 0 : 1;
}

// Tells codes that let the caller go on (0) from those that must stop it (-1). It also removes a
// memory failure from the error ring, so a second call can answer differently.
int32_t SEC_PKI_Handle_Internal_Error(uint32_t result) {
    // The ring is consulted first, so a pending memory failure gives -1 even when result is 0.
    if (memoryFailure()) {
        return -1;
    }
    // The listed codes are tolerated beside 0. In SEC_PKI_x509_cacheExtns a result of 0x73010021
    // lets the fill continue without the self-issued flag, while an unlisted code ends it with
    // kCacheFailed.
    switch (result) {
        case 0:
        case 0x73010021U:
        case 0x7301003BU:
        case 0x7301003EU:
        case 0x73010045U:
            return 0;
        default:
            return -1;
    }
}

}  // extern "C"
