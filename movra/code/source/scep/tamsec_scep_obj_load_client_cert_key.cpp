// The client certificate and private key: from files, buffers or objects; RSA only, signatures of 4,096 bits at
// most, and the key must belong to the certificate. Passwords and key buffers are never kept.
#include "scep_internal.h"
#include "sec_drbg.h"
#include "sec_pki_cert_key.h"
#include "sec_pki_file.h"
#include "sec_pki_lookup.h"
#include "sec_sys.h"

namespace movra_scep {
namespace {

constexpr uint32_t kFnFromBuffers = 8;
constexpr uint32_t kFnFile = 10;
constexpr uint32_t kFnBuf = 11;
constexpr uint32_t kFnObj = 12;
constexpr uint32_t kFnGet = 13;
constexpr uint32_t kFnReadFiles = 25;

bool checkPair(X509_CERT_S* cert, SEC_PKEY_S* key, uint32_t function) {
    if (X509_checkPrivateKey(cert, key) == 0) {
        return true;
    }
    if (TAMSEC_CRYPT_rand_first_error() != 0) {
        push(function, 56100);
    }
    push(function, 56024);
    return false;
}

bool loadFromBuffers(const uint8_t* cert, uint32_t certLength, uint32_t certType, const uint8_t* certPassword,
                     uint32_t certPasswordLength, const uint8_t* key, uint32_t keyLength, uint32_t keyType,
                     const uint8_t* keyPassword, uint32_t keyPasswordLength, TAMSEC_SCEP_CERT_KEY_S* out) {
    SEC_PKI_X509_CERT_EXTND_S* extnd =
        SEC_PKI_loadCert(cert, certLength, certType, certPassword, certPasswordLength);
    if (extnd == nullptr) {
        push(kFnFromBuffers, 56006);
        return false;
    }
    if (SEC_PKI_getAlgId(extnd->pstCert) != CID_RSA) {
        SEC_PKI_X509_freeCertExtended(extnd);
        push(kFnFromBuffers, 56018);
        return false;
    }
    if (extnd->pstCert->signatureValue.uiBitCount > 4096) {
        SEC_PKI_X509_freeCertExtended(extnd);
        push(kFnFromBuffers, 56019);
        return false;
    }
    SEC_PKEY_S* privateKey = SEC_PKI_loadKeyFromBuffer(key, keyLength, keyType, keyPassword, keyPasswordLength, CID_RSA);
    if (privateKey == nullptr) {
        SEC_PKI_X509_freeCertExtended(extnd);
        push(kFnFromBuffers, 56023);
        return false;
    }
    if (!checkPair(extnd->pstCert, privateKey, kFnFromBuffers)) {
        CRYPT_PKEY_free(privateKey);
        SEC_PKI_X509_freeCertExtended(extnd);
        return false;
    }
    out->pstCert = extnd;
    out->pstPrivatekey = privateKey;
    return true;
}

void replacePair(TAMSEC_SCEP_OBJ_S* object, TAMSEC_SCEP_CERT_KEY_S* pair) {
    TAMSEC_SCEP_freeClientCertKey(&object->stCertKey);
    object->stCertKey = *pair;
    copyCertBuffer(object->acCertDesc[0], pair->pstCert->pstCert, "Client Cert");
}

// A copy of a key: 0 or the code (56025, 56026) pushed under function.
SEC_PKEY_S* copyKey(SEC_PKEY_S* key, uint32_t function) {
    SEC_PKEY_S* copy = CRYPT_PKEY_new();
    if (copy == nullptr) {
        push(function, 56025);
        return nullptr;
    }
    if (CRYPT_PKEY_copy(key, copy) != 0) {
        CRYPT_PKEY_free(copy);
        push(function, 56026);
        return nullptr;
    }
    return copy;
}

}  // namespace
}  // namespace movra_scep

using namespace movra_scep;

extern "C" {

int32_t TAMSEC_SCEP_ObjLoadClientCertKeyFile(TAMSEC_SCEP_OBJ_S* object, const TAMSEC_SCEP_CERT_KEY_FILE_S* files) {
    if (!opening("TAMSEC_SCEP_ObjLoadClientCertKeyFile")) {
        return -1;
    }
    if (object == nullptr || files == nullptr ||
        SEC_PKI_cert_key_file_validation(files->certFile, files->certType, files->keyFile, files->keyType, 0) != 0 ||
        SEC_PKI_cert_key_common_validation(files->certType, files->keyType, files->certPassword,
                                           files->certPasswordLength, files->keyPassword, files->keyPasswordLength,
                                           0) != 0) {
        push(kFnFile, 56001);
        return -1;
    }
    uint8_t* cert = nullptr;
    const uint32_t certLength = SEC_PKI_readDERCodeFromFile_withFileType(&cert, files->certFile, files->certType);
    if (certLength == 0) {
        push(kFnReadFiles, 56004);
        return -1;
    }
    uint8_t* key = nullptr;
    const uint32_t keyLength = SEC_PKI_readDERCodeFromFile_withFileType(&key, files->keyFile, files->keyType);
    if (keyLength == 0) {
        tamsec_free(cert);
        push(kFnReadFiles, 56005);
        return -1;
    }
    TAMSEC_SCEP_CERT_KEY_S pair{};
    const bool ok = loadFromBuffers(cert, certLength, files->certType, files->certPassword, files->certPasswordLength,
                                    key, keyLength, files->keyType, files->keyPassword, files->keyPasswordLength,
                                    &pair);
    tamsec_free(cert);
    tamsec_cleanseData(key, keyLength);
    tamsec_free(key);
    if (!ok) {
        return -1;
    }
    replacePair(object, &pair);
    return 0;
}

int32_t TAMSEC_SCEP_ObjLoadClientCertKeyBuf(TAMSEC_SCEP_OBJ_S* object, const TAMSEC_SCEP_CERT_KEY_BUF_S* buffers) {
    if (!opening("TAMSEC_SCEP_ObjLoadClientCertKeyBuf")) {
        return -1;
    }
    if (object == nullptr || buffers == nullptr ||
        SEC_PKI_cert_key_buffer_validation(buffers->certBuffer, buffers->certLength, buffers->certType,
                                           buffers->keyBuffer, buffers->keyLength, buffers->keyType, 0) != 0 ||
        SEC_PKI_cert_key_common_validation(buffers->certType, buffers->keyType, buffers->certPassword,
                                           buffers->certPasswordLength, buffers->keyPassword,
                                           buffers->keyPasswordLength, 0) != 0) {
        push(kFnBuf, 56001);
        return -1;
    }
    TAMSEC_SCEP_CERT_KEY_S pair{};
    if (!loadFromBuffers(buffers->certBuffer, buffers->certLength, buffers->certType, buffers->certPassword,
                         buffers->certPasswordLength, buffers->keyBuffer, buffers->keyLength, buffers->keyType,
                         buffers->keyPassword, buffers->keyPasswordLength, &pair)) {
        return -1;
    }
    replacePair(object, &pair);
    return 0;
}

int32_t TAMSEC_SCEP_ObjLoadClientCertKey(TAMSEC_SCEP_OBJ_S* object, X509_CERT_S* cert, SEC_PKEY_S* privateKey) {
    if (!opening("TAMSEC_SCEP_ObjLoadClientCertKey")) {
        return -1;
    }
    if (object == nullptr || cert == nullptr || privateKey == nullptr) {
        push(kFnObj, 56001);
        return -1;
    }
    if (SEC_PKI_getAlgId(cert) != CID_RSA) {
        push(kFnObj, 56018);
        return -1;
    }
    if (cert->signatureValue.uiBitCount > 4096) {
        push(kFnObj, 56019);
        return -1;
    }
    if (!checkPair(cert, privateKey, kFnObj)) {
        return -1;
    }
    TAMSEC_SCEP_CERT_KEY_S pair{};
    pair.pstCert = SEC_PKI_X509_createCertExtndDup(cert);
    if (pair.pstCert == nullptr) {
        push(kFnObj, 56009);
        return -1;
    }
    pair.pstPrivatekey = copyKey(privateKey, kFnObj);
    if (pair.pstPrivatekey == nullptr) {
        SEC_PKI_X509_freeCertExtended(pair.pstCert);
        return -1;
    }
    replacePair(object, &pair);
    return 0;
}

int32_t TAMSEC_SCEP_ObjGetClientCertKey(TAMSEC_SCEP_OBJ_S* object, X509_CERT_S** cert, SEC_PKEY_S** privateKey) {
    if (!opening("TAMSEC_SCEP_ObjGetClientCertKey")) {
        return -1;
    }
    if (object == nullptr || cert == nullptr || privateKey == nullptr) {
        push(kFnGet, 56001);
        return -1;
    }
    if (clientCert(object) == nullptr || object->stCertKey.pstPrivatekey == nullptr) {
        push(kFnGet, 56008);
        return -1;
    }
    *cert = SEC_dupCertificate(clientCert(object));
    if (*cert == nullptr) {
        push(kFnGet, 56009);
        return -1;
    }
    *privateKey = copyKey(object->stCertKey.pstPrivatekey, kFnGet);
    if (*privateKey == nullptr) {
        X509_freeCert(*cert);
        *cert = nullptr;
        return -1;
    }
    return 0;
}

void TAMSEC_SCEP_freeClientCertKey(TAMSEC_SCEP_CERT_KEY_S* pair) {
    if (pair == nullptr) {
        return;
    }
    SEC_PKI_X509_freeCertExtended(pair->pstCert);
    CRYPT_PKEY_free(pair->pstPrivatekey);
    pair->pstCert = nullptr;
    pair->pstPrivatekey = nullptr;
}

}  // extern "C"
