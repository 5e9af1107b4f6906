// CRMF templates and the values their requests carry: templates by kind, the template setters (each frees the
// value it replaces), unique identifiers, publication information and archive options.
#include <cstring>

#include "sec_algtable.h"
#include "sec_crmf.h"
#include "sec_error.h"
#include "sec_pkey.h"
#include "sec_pki_error.h"
#include "tamsec_osal.h"
#include "crmf_internal.h"
#include "x509_extn_internal.h"

namespace {

constexpr uint32_t kSetterFailed = 0xFFFFFFFFU;
constexpr uint32_t kMaxKind = 4;

CRMF_CERT_TEMPLATE_S* copyView(const CRMF_CERT_TEMPLATE_S& view) {
    return static_cast<CRMF_CERT_TEMPLATE_S*>(movra_crmf::dupWith(&view, &CRMF_CERT_TEMPLATE_S_item));
}

// Kind 1: every field of the certificate's to-be-signed part.
CRMF_CERT_TEMPLATE_S* fromCertificate(X509_CERT_S* cert) {
    if (cert == nullptr || cert->tbsCertificate == nullptr) {
        return nullptr;
    }
    X509_CERTINFO_S* tbs = cert->tbsCertificate;
    CRMF_OPT_VALIDITY_S validity = {};
    if (tbs->validity != nullptr) {
        validity = {tbs->validity->notBefore, tbs->validity->notAfter};
    }
    CRMF_CERT_TEMPLATE_S view = {};
    view.version = tbs->version;
    view.serialNumber = tbs->serialNumber;
    view.signingAlg = tbs->signature;
    view.issuer = tbs->issuer;
    view.validity = tbs->validity != nullptr ? &validity : nullptr;
    view.subject = tbs->subject;
    view.publicKey = tbs->subjectPublicKeyInfo;
    view.issuerUID = tbs->issuerUniqueID;
    view.subjectUID = tbs->subjectUniqueID;
    view.extensions = tbs->extensions != nullptr && tbs->extensions->count > 0 ? tbs->extensions : nullptr;
    return copyView(view);
}

// Kind 2: the signing algorithm is the one of the key's algorithm and the digest.
CRMF_CERT_TEMPLATE_S* forSigning(int32_t version, uint32_t digestCid, SEC_NAME_S* issuer, SEC_NAME_S* subject,
                                 CRMF_OPT_VALIDITY_S* validity, SEC_PUBKEY_INFO_S* publicKey) {
    if (issuer == nullptr || subject == nullptr || validity == nullptr || publicKey == nullptr ||
        publicKey->algorithm == nullptr || version > 2 || CRYPT_isValidAlgId(digestCid, CRYPT_ALG_KIND_DIGEST) != 1) {
        return nullptr;
    }
    SEC_AsnOid_S keyOid = {publicKey->algorithm->algorithm.uiLength, publicKey->algorithm->algorithm.pucData};
    uint32_t signCid = CRYPT_getSignFromHashAndAsymId(static_cast<uint32_t>(SEC_getCID(&keyOid)), digestCid);
    SEC_ALG_IDENTIFIER_S* signingAlg = signCid == 0 ? nullptr : X509_createAlgId(signCid, nullptr);
    if (signingAlg == nullptr) {
        return nullptr;
    }
    CRMF_CERT_TEMPLATE_S view = {};
    view.version = &version;
    view.signingAlg = signingAlg;
    view.issuer = issuer;
    view.validity = validity;
    view.subject = subject;
    view.publicKey = publicKey;
    CRMF_CERT_TEMPLATE_S* made = copyView(view);
    X509_freeAlgId(signingAlg);
    return made;
}

// Replaces *slot by a copy of value (the old value freed only once the copy exists).
template <typename T>
uint32_t replaceWithCopy(T** slot, T* value, const ASN_ITEM_S* item, uint32_t nullCode, uint32_t copyCode) {
    if (slot == nullptr || value == nullptr) {
        return nullCode;
    }
    auto* copy = static_cast<T*>(movra_crmf::dupWith(value, item));
    if (copy == nullptr) {
        return copyCode;
    }
    movra_x509::freeWithItem(*slot, item);
    *slot = copy;
    return 0;
}

SEC_AsnBits_S* nameBits(SEC_NAME_S* name) {
    uint32_t length = 0;
    uint8_t* der = name != nullptr ? X509_encodeName(name, &length) : nullptr;
    if (der == nullptr) {
        return nullptr;
    }
    SEC_AsnBits_S* bits = nullptr;
    if (tamsec_initialized_malloc(reinterpret_cast<void**>(&bits), sizeof(*bits)) != 0 || bits == nullptr) {
        sec_pki_movra_error_push();
        tamsec_free(der);
        return nullptr;
    }
    bits->pucData = der;
    bits->uiBitCount = length * 8;
    bits->uiDecodedLen = length;
    return bits;
}

}  // namespace

extern "C" {

CRMF_CERT_TEMPLATE_S* CRMF_createCertTemplate(uint32_t kind, int32_t version, uint32_t digestCid, SEC_NAME_S* issuer,
                                              SEC_NAME_S* subject, CRMF_OPT_VALIDITY_S* validity,
                                              SEC_PUBKEY_INFO_S* publicKey, SEC_AsnBits_S* issuerUID,
                                              SEC_AsnBits_S* subjectUID, X509_CERT_S* cert) {
    CRMF_CERT_TEMPLATE_S view = {};
    switch (kind) {
        case 0:
        case 3:
            if (validity == nullptr || publicKey == nullptr || issuerUID == nullptr || subjectUID == nullptr) {
                return nullptr;
            }
            view.validity = validity;
            view.publicKey = publicKey;
            view.issuerUID = *issuerUID;
            view.subjectUID = *subjectUID;
            return copyView(view);
        case 1:
            return fromCertificate(cert);
        case 2:
            return forSigning(version, digestCid, issuer, subject, validity, publicKey);
        case kMaxKind:
            if (publicKey == nullptr || issuerUID == nullptr || subjectUID == nullptr) {
                return nullptr;
            }
            view.publicKey = publicKey;
            view.issuerUID = *issuerUID;
            view.subjectUID = *subjectUID;
            return copyView(view);
        default:
            return nullptr;
    }
}

CRMF_CERT_TEMPLATE_S* CRMF_createCertTemplate_ex(uint32_t kind) {
    if (kind > kMaxKind) {
        return nullptr;
    }
    CRMF_CERT_TEMPLATE_S* made = nullptr;
    if (tamsec_initialized_malloc(reinterpret_cast<void**>(&made), sizeof(*made)) != 0 || made == nullptr) {
        sec_pki_movra_error_push();
        return nullptr;
    }
    made->kind = kind;
    return made;
}

uint32_t CRMF_addVersion(CRMF_CERT_TEMPLATE_S* certTemplate, int32_t version) {
    if (certTemplate == nullptr || version != 2) {
        return kSetterFailed;
    }
    SEC_AsnInt* value = nullptr;
    if (tamsec_malloc(reinterpret_cast<void**>(&value), sizeof(*value)) != 0 || value == nullptr) {
        sec_pki_movra_error_push();
        return kSetterFailed;
    }
    *value = version;
    tamsec_free(certTemplate->version);
    certTemplate->version = value;
    return 0;
}

uint32_t CRMF_addValidity(CRMF_CERT_TEMPLATE_S* certTemplate, CRMF_OPT_VALIDITY_S* validity) {
    return replaceWithCopy(certTemplate != nullptr ? &certTemplate->validity : nullptr, validity,
                           &CRMF_OPT_VALIDITY_S_item, kSetterFailed, kSetterFailed);
}

uint32_t CRMF_addSubjectName(CRMF_CERT_TEMPLATE_S* certTemplate, SEC_NAME_S* subject) {
    return replaceWithCopy(certTemplate != nullptr ? &certTemplate->subject : nullptr, subject, &SEC_NAME_S_item,
                           kSetterFailed, kSetterFailed);
}

uint32_t CRMF_addPublickeyInfo(CRMF_CERT_TEMPLATE_S* certTemplate, SEC_PUBKEY_INFO_S* publicKey) {
    return replaceWithCopy(certTemplate != nullptr ? &certTemplate->publicKey : nullptr, publicKey,
                           &SEC_PUBKEY_INFO_S_item, kSetterFailed, kSetterFailed);
}

uint32_t CRMF_addExtensions(CRMF_CERT_TEMPLATE_S* certTemplate, SEC_List_S* extensions) {
    return replaceWithCopy(certTemplate != nullptr ? &certTemplate->extensions : nullptr, extensions,
                           &SeqOf_SEC_EXTN_S_item, kSetterFailed, kSetterFailed);
}

uint32_t CRMF_addExtns(CRMF_CERT_TEMPLATE_S* certTemplate, SEC_List_S* extensions) {
    return replaceWithCopy(certTemplate != nullptr ? &certTemplate->extensions : nullptr, extensions,
                           &SeqOf_SEC_EXTN_S_item, SEC_ERR_INVALID_ARGUMENT, SEC_ERR_DATA_COPY_FAILED);
}

SEC_AsnBits_S* CRMF_createIssuerUID(SEC_NAME_S* name) { return nameBits(name); }

SEC_AsnBits_S* CRMF_createSubjectUID(SEC_NAME_S* name) { return nameBits(name); }

CRMF_SINGLE_PUBINFO_S* CRMF_createSinglePubInfo(uint32_t pubMethod, SEC_GEN_NAME_S* location) {
    if (pubMethod > 3) {
        return nullptr;
    }
    CRMF_SINGLE_PUBINFO_S view = {static_cast<SEC_AsnInt>(pubMethod), location};
    return static_cast<CRMF_SINGLE_PUBINFO_S*>(movra_crmf::dupWith(&view, &CRMF_SINGLE_PUBINFO_S_item));
}

CRMF_PUBLICATION_INFO_S* CRMF_createPubInfo(uint32_t action, CRMF_SINGLE_PUBINFO_S* info) {
    if (action > 1) {
        return nullptr;
    }
    CRMF_PUBLICATION_INFO_S view = {static_cast<SEC_AsnInt>(action), nullptr};
    auto* made = static_cast<CRMF_PUBLICATION_INFO_S*>(movra_crmf::dupWith(&view, &CRMF_PUBLICATION_INFO_S_item));
    if (made != nullptr && action == 1 && info != nullptr &&
        movra_crmf::appendCopy(&made->pubInfos, info, &CRMF_SINGLE_PUBINFO_S_item, SEC_ERR_MEMORY_ALLOCATION_FAILED) !=
            0) {
        CRMF_freePKIPubInfo(made);
        return nullptr;
    }
    return made;
}

uint32_t CRMF_addSinglePubinfo(CRMF_PUBLICATION_INFO_S* pubInfo, CRMF_SINGLE_PUBINFO_S* info) {
    if (pubInfo == nullptr || info == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (pubInfo->pubInfos == nullptr) {
        return SEC_ERR_LIST_OPERATION_FAILED;
    }
    uint32_t code = movra_crmf::appendCopy(&pubInfo->pubInfos, info, &CRMF_SINGLE_PUBINFO_S_item,
                                           SEC_ERR_MEMORY_ALLOCATION_FAILED);
    return code == SEC_ERR_DATA_COPY_FAILED ? SEC_ERR_MEMORY_ALLOCATION_FAILED : code;
}

CRMF_ARCHIVE_OPTS_S* CRMF_createPKIArchiveOpts(uint32_t kind, void* value) {
    if (value == nullptr) {
        return nullptr;
    }
    CRMF_ARCHIVE_OPTS_S view = {};
    CRMF_ENCRYPTED_KEY_S key = {};
    CRMF_ENCRYPTED_VALUE_S* decoded = nullptr;
    switch (kind) {
        case 0: {
            // The DER of an EncryptedValue, as the encrypted-private-key builder hands it out (a BIT STRING).
            const auto* bits = static_cast<const SEC_AsnBits_S*>(value);
            uint32_t used = 0;
            decoded = bits->pucData == nullptr
                          ? nullptr
                          : static_cast<CRMF_ENCRYPTED_VALUE_S*>(AllDecode(bits->pucData, (bits->uiBitCount + 7) / 8,
                                                                           &used, &CRMF_ENCRYPTED_VALUE_S_item, 0));
            if (decoded == nullptr) {
                return nullptr;
            }
            key = {CRMF_ENCRYPTED_KEY_VALUE, decoded};
            view = {CRMF_ARCHIVE_ENCRYPTED_PRIVKEY, &key};
            break;
        }
        case 1: {
            uint32_t type = 0;
            void* content = PKCS7_getContent(static_cast<PKCS7_MSG_S*>(value), &type);
            if (content == nullptr || type != CID_PKCS7_ENVELOPEDDATA) {
                return nullptr;
            }
            key = {CRMF_ENCRYPTED_KEY_ENVELOPED, content};
            view = {CRMF_ARCHIVE_ENCRYPTED_PRIVKEY, &key};
            break;
        }
        case 2:
            view = {CRMF_ARCHIVE_KEYGEN_PARAMS, value};
            break;
        case 3:
            view = {CRMF_ARCHIVE_REM_GEN_PRIVKEY, value};
            break;
        default:
            return nullptr;
    }
    auto* made = static_cast<CRMF_ARCHIVE_OPTS_S*>(movra_crmf::dupWith(&view, &CRMF_ARCHIVE_OPTS_S_item));
    movra_x509::freeWithItem(decoded, &CRMF_ENCRYPTED_VALUE_S_item);
    return made;
}

}  // extern "C"
