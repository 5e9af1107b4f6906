// The CA and RA certificates: acceptance checks shared by the CA answers, and loading an accepted CA with up to
// two RA certificates into the object by their key-usage classes.
#include <cstring>

#include "scep_internal.h"
#include "sec_extn.h"
#include "sec_pki_lookup.h"
#include "sec_x509_extn.h"

namespace movra_scep {

namespace {

constexpr uint32_t kFnLoad = 14;
constexpr uint32_t kFnCheckRaList = 15;
constexpr uint32_t kFnStore = 16;
constexpr uint32_t kFnValidateRa = 17;
constexpr uint32_t kFnKeyUsage = 18;
constexpr uint32_t kFnCapabilities = 23;
constexpr uint32_t kFnAlgSize = 41;
constexpr uint32_t kFnGetCaRespRa = 68;

enum class RaClass { kBoth, kSignature, kEncryption, kNeither };

// The class of an RA certificate by its KeyUsage; false when the extension cannot be read.
bool raClassOf(X509_CERT_S* cert, RaClass* out) {
    SEC_EXTN_S* extension = X509_getExtnByCID(cert, CID_CE_KEYUSAGE);
    if (extension == nullptr) {
        *out = RaClass::kBoth;
        return true;
    }
    auto* bits = static_cast<SEC_AsnBits_S*>(X509Extn_extractContent(extension));
    if (bits == nullptr || bits->pucData == nullptr || bits->uiBitCount == 0) {
        if (bits != nullptr) {
            FreeAsnBits(bits);
            tamsec_free(bits);
        }
        push(kFnKeyUsage, 56022);
        return false;
    }
    const uint8_t first = bits->pucData[0];
    FreeAsnBits(bits);
    tamsec_free(bits);
    const bool sign = (first & 0x80) != 0;
    const bool encipher = (first & 0x20) != 0;
    *out = sign && encipher ? RaClass::kBoth
           : sign           ? RaClass::kSignature
           : encipher       ? RaClass::kEncryption
                            : RaClass::kNeither;
    return true;
}

}  // namespace

void freeCertList(SEC_List_S* list) {
    if (list != nullptr) {
        SEC_LIST_deleteAll(list, [](void* cert) { X509_freeCert(static_cast<X509_CERT_S*>(cert)); });
        tamsec_free(list);
    }
}

int32_t checkAlgIdAndKeySize(X509_CERT_S* cert) {
    if (SEC_PKI_getAlgId(cert) != CID_RSA) {
        push(kFnAlgSize, 56018);
        return -1;
    }
    if (cert->signatureValue.uiBitCount > 4096) {
        push(kFnAlgSize, 56019);
        return -1;
    }
    return 0;
}

int32_t validateRa(X509_CERT_S* caCert, X509_CERT_S* raCert, SEC_PKEY_S* caPublicKey) {
    if (checkAlgIdAndKeySize(raCert) != 0) {
        return -1;
    }
    if (X509_compareName(X509_getIssuerName(raCert), X509_getSubjectName(caCert)) != 0) {
        push(kFnValidateRa, 56020);
        return -1;
    }
    const uint32_t r = X509_verifySignature(raCert, caPublicKey);
    if (r == SEC_ERR_SIGN_VERIFY_FAILED) {
        push(kFnValidateRa, 56021);
        return -1;
    }
    if (r != 0) {
        push(kFnValidateRa, 55001);
        return -1;
    }
    return 0;
}

int32_t getCARespValidateRa(X509_CERT_S* caCert, SEC_List_S* raList) {
    SEC_PKEY_S* key = X509_extractPublicKey(caCert);
    if (key == nullptr) {
        push(kFnGetCaRespRa, 56012);
        return -1;
    }
    int32_t r = 0;
    for (SEC_ListNode_S* node = raList == nullptr ? nullptr : raList->first; node != nullptr; node = node->next) {
        if (validateRa(caCert, static_cast<X509_CERT_S*>(node->data), key) != 0) {
            push(kFnGetCaRespRa, 56014);
            r = -1;
            break;
        }
    }
    CRYPT_PKEY_free(key);
    return r;
}

TAMSEC_SCEP_CA_RESP_S* newCaResp(SEC_List_S* ra, X509_CERT_S* ca) {
    void* p = nullptr;
    if (tamsec_malloc(&p, sizeof(TAMSEC_SCEP_CA_RESP_S)) != 0) {
        return nullptr;
    }
    auto* record = static_cast<TAMSEC_SCEP_CA_RESP_S*>(p);
    record->raCerts = ra;
    record->caCert = ca;
    return record;
}

bool isCaVersion3WithoutCaFlag(X509_CERT_S* cert) {
    return X509_isCACert(cert) != 1 && X509_getVersion(cert) == 2;
}

}  // namespace movra_scep

using namespace movra_scep;

extern "C" {

int32_t TAMSEC_SCEP_ObjLoadCARACert(TAMSEC_SCEP_OBJ_S* object, TAMSEC_SCEP_CA_RA_CERTS_S* certs) {
    if (!opening("TAMSEC_SCEP_ObjLoadCARACert")) {
        return -1;
    }
    if (object == nullptr || certs == nullptr || certs->caCert == nullptr) {
        push(kFnLoad, 56001);
        return -1;
    }
    const int32_t raCount = certs->raCerts == nullptr ? 0 : certs->raCerts->count;
    if (raCount > 2) {
        push(kFnLoad, 56010);
        return -1;
    }
    X509_CERT_S* ca = certs->caCert;
    // The RA list check.
    X509_CERT_S* both = nullptr;
    X509_CERT_S* signOnly = nullptr;
    X509_CERT_S* encOnly = nullptr;
    int bothCount = 0;
    bool failed = checkAlgIdAndKeySize(ca) != 0;
    SEC_PKEY_S* caKey = failed ? nullptr : X509_extractPublicKey(ca);
    if (!failed && caKey == nullptr) {
        push(kFnCheckRaList, 56012);
        failed = true;
    }
    for (int32_t i = 0; !failed && i < raCount; ++i) {
        auto* ra = static_cast<X509_CERT_S*>(SEC_LIST_getIndexNode(i, certs->raCerts));
        RaClass kind = RaClass::kNeither;
        if (ra == nullptr) {
            push(kFnCheckRaList, 56013);
            failed = true;
        } else if (validateRa(ca, ra, caKey) != 0) {
            push(kFnCheckRaList, 56014);
            failed = true;
        } else if (!raClassOf(ra, &kind)) {
            push(kFnCheckRaList, 56015);
            failed = true;
        } else if (kind == RaClass::kBoth) {
            both = ra;
            ++bothCount;
        } else if (kind == RaClass::kSignature) {
            signOnly = ra;
        } else if (kind == RaClass::kEncryption) {
            encOnly = ra;
        }
    }
    CRYPT_PKEY_free(caKey);
    // The capability rules.
    X509_CERT_S* chosenSign = nullptr;
    X509_CERT_S* chosenEnc = nullptr;
    if (!failed && raCount > 0) {
        if (bothCount == 1 && signOnly == nullptr && encOnly == nullptr) {
            if (raCount == 2) {
                push(kFnCapabilities, 56030);
                failed = true;
            } else {
                chosenSign = both;
                chosenEnc = both;
            }
        } else if (bothCount >= 1) {
            push(kFnCapabilities, 56016);
            failed = true;
        } else if (signOnly == nullptr || encOnly == nullptr) {
            push(kFnCapabilities, 56017);
            failed = true;
        } else {
            chosenSign = signOnly;
            chosenEnc = encOnly;
        }
    }
    // Store copies (all or nothing).
    X509_CERT_S* newCa = nullptr;
    X509_CERT_S* newSign = nullptr;
    X509_CERT_S* newEnc = nullptr;
    if (!failed) {
        newCa = SEC_dupCertificate(ca);
        newEnc = chosenEnc == nullptr ? nullptr : SEC_dupCertificate(chosenEnc);
        newSign = chosenSign == nullptr ? nullptr
                  : chosenSign == chosenEnc ? newEnc
                                            : SEC_dupCertificate(chosenSign);
        if (newCa == nullptr || (chosenEnc != nullptr && newEnc == nullptr) ||
            (chosenSign != nullptr && newSign == nullptr)) {
            X509_freeCert(newCa);
            if (newSign != newEnc) {
                X509_freeCert(newSign);
            }
            X509_freeCert(newEnc);
            push(kFnStore, 56009);
            failed = true;
        }
    }
    if (failed) {
        push(kFnLoad, 56011);
        return -1;
    }
    X509_freeCert(object->raEncCert);
    if (object->raSignCert != object->raEncCert) {
        X509_freeCert(object->raSignCert);
    }
    X509_freeCert(object->caCert);
    object->caCert = newCa;
    object->raEncCert = newEnc;
    object->raSignCert = newSign;
    for (int slot = 1; slot < 4; ++slot) {
        std::memset(object->acCertDesc[slot], 0, sizeof(object->acCertDesc[slot]));
    }
    copyCertBuffer(object->acCertDesc[1], newCa, "CA Cert");
    copyCertBuffer(object->acCertDesc[2], newEnc, "RA Encryption Cert");
    copyCertBuffer(object->acCertDesc[3], newSign, "RA Signature Cert");
    return 0;
}

void TAMSEC_SCEP_ObjFreeGetCARespMsg(TAMSEC_SCEP_CA_RESP_S* record) {
    if (record == nullptr) {
        return;
    }
    X509_freeCert(record->caCert);
    freeCertList(record->raCerts);
    tamsec_free(record);
}

}  // extern "C"
