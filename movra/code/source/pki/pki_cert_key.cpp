// Certificate-and-key pairs: argument rules, loading and checking a pair, and two services on single
// certificates (CA test, CRL distribution point URIs).
#include <cstring>

#include "sec_cid.h"
#include "sec_drbg.h"
#include "sec_gen_name.h"
#include "sec_log.h"
#include "pki_internal.h"
#include "sec_pki_cert_key.h"
#include "sec_pki_error.h"
#include "sec_pki_file.h"
#include "sec_x509_extn.h"
#include "tamsec_osal.h"

namespace {

// First number of each pushed error pair, telling which operation failed. It is not one per public
// function: kFuncCheckPair serves both the file check and the buffer check, and kFuncLoadPair
// marks the steps inside the load that both of them run.
enum : uint32_t {
    kFuncCheckPair = 17,
    kFuncReadFiles = 56,
    kFuncLoadPair = 59,
    kFuncCdp = 110,
    kFuncIsCa = 115,
};

// Second number of the pair. One failure can leave several entries, the specific cause pushed
// first and the broader one after it, as with kReasonRandomFailed followed by kReasonPairMismatch.
enum : uint32_t {
    kReasonRandomFailed = 1009,
    kReasonInvalidArgs = 3001,
    kReasonDecodeFailed = 4001,
    kReasonUnknownCertType = 4004,
    kReasonLoadCertBuffer = 4006,
    kReasonReadCertFile = 4015,
    kReasonReadKeyFile = 4027,
    kReasonLoadKeyBuffer = 4028,
    kReasonPairMismatch = 4030,
    kReasonCertCheck = 4037,
    kReasonCdpContent = 4043,
    kReasonCdpFailed = 4044,
    kReasonCdpMissing = 4045,
    kReasonUriEmpty = 4046,
    kReasonNotCa = 4051,
};

// Tests a single flag, so other bits in options do not matter. The validators call it with their
// own name for the log; the load and the file reader test the same flag directly and log nothing.
bool keysIgnored(int32_t options, const char* function) {
    if ((options & SEC_PKI_IGNORE_PVT_KEY) != 0) {
        SEC_log(SEC_LOG_DBG, __FILE__, __LINE__, "%s:Private Key loading is ignored", function);
        return true;
    }
    return false;
}

// A required password needs a pointer and 1 to SEC_PKI_MAX_PASSWD_LEN bytes. An optional one is
// judged by its length alone, so null with length 0 passes.
bool passwordUpTo255(const uint8_t* password, uint32_t length, bool required) {
    if (required) {
        return password != nullptr && length >= 1 && length <= SEC_PKI_MAX_PASSWD_LEN;
    }
    return length <= SEC_PKI_MAX_PASSWD_LEN;
}

// The CID of the certificate's public-key algorithm; 0 when unknown.
uint32_t keyAlgorithmOf(const X509_CERT_S* cert) {
    // The links are tested from the outside in, each before the next is followed, so a certificate
    // with a missing part gives 0 instead of a null dereference.
    if (cert == nullptr || cert->tbsCertificate == nullptr || cert->tbsCertificate->subjectPublicKeyInfo == nullptr ||
        cert->tbsCertificate->subjectPublicKeyInfo->algorithm == nullptr) {
        return 0;
    }
    const SEC_AsnOcts_S& oid = cert->tbsCertificate->subjectPublicKeyInfo->algorithm->algorithm;
    // SEC_getCID takes an OID structure while the certificate holds the OID as octets. Length and
    // pointer are borrowed for the call; no bytes are copied.
    SEC_AsnOid_S value = {oid.uiLength, oid.pucData};
    return static_cast<uint32_t>(SEC_getCID(&value));
}

// Frees what the load hung on an entry. The load also calls it on a half-filled entry, for example
// with the key still null, and the final memset keeps pointers to freed memory out of the caller's
// structure.
void emptyEntry(SEC_PKI_CERT_KEY_URL_S* entry) {
    SEC_PKI_X509_freeCertExtended(entry->pstExtndCert);
    CRYPT_PKEY_free(entry->pstPrivKey);
    tamsec_free(entry->pucURL);
    std::memset(entry, 0, sizeof(*entry));
}

// Meant for inputs whose buffers came from SEC_PKI_readDERCodesFromFiles. In the buffer check the
// same fields point at the caller's memory, so that check must not call it.
void freeInputBuffers(SEC_PKI_CERT_KEY_INPUT_S* input) {
    if (input->pucKey != nullptr) {
        // The key bytes are wiped first because freed memory can keep its contents. uiKeyLen must
        // therefore still be the length that was read together with this buffer.
        tamsec_cleanseData(input->pucKey, input->uiKeyLen);
        tamsec_free(input->pucKey);
        input->pucKey = nullptr;
    }
    tamsec_free(input->pucCert);
    input->pucCert = nullptr;
}

// Loads and checks the pair, frees it again; 0 when it belongs together.
int32_t checkPair(SEC_PKI_CERT_KEY_INPUT_S* input) {
    SEC_PKI_CERT_KEY_URL_S entry = {};
    // Options of 0 mean that the private key is loaded and matched too. A failed load has already
    // emptied the entry, so nothing is left to free before returning.
    if (SEC_PKI_Load_cert_and_key_from_buffers(input, &entry, 0) != 0) {
        return -1;
    }
    emptyEntry(&entry);
    return 0;
}

// Accepts null, which the CDP extraction passes when the list itself could not be created. The
// elements go first, then the list header.
void freeUriList(SEC_List_S* list) {
    if (list != nullptr) {
        SEC_LIST_deleteAll(list, [](void* b) { SEC_PKI_freeDataBuf(static_cast<SEC_PKI_DATA_BUF_S*>(b)); });
        tamsec_free(list);
    }
}

// Appends copies of the URI names of a full distribution-point name; 0, or the reason that failed the call.
uint32_t appendUris(const X509_DPN_S* name, SEC_List_S* out) {
    // A point without a name, or with a name in another form than the full one, adds nothing and
    // is no error; the caller goes on with the next point.
    if (name == nullptr || name->choiceId != X509_DPN_FULL_NAME || name->value == nullptr) {
        return 0;
    }
    for (SEC_ListNode_S* node = SEC_LIST_firstNode(name->value); node != nullptr;
         node = SEC_LIST_getNextNode(name->value, node)) {
        const auto* general = static_cast<const SEC_GEN_NAME_S*>(SEC_LIST_getData(node));
        if (general == nullptr || general->choiceId != SEC_GEN_NAME_URI) {
            continue;
        }
        const auto* uri = static_cast<const SEC_AsnOcts_S*>(general->value);
        // One empty URI fails the whole extraction, even if other URIs are usable. Copies added
        // before it stay in out, and the caller frees them.
        if (uri == nullptr || uri->uiLength == 0 || uri->pucData == nullptr) {
            return kReasonUriEmpty;
        }
        SEC_PKI_DATA_BUF_S* copy = nullptr;
        if (tamsec_initialized_malloc(reinterpret_cast<void**>(&copy), sizeof(*copy)) != 0 || copy == nullptr) {
            return SEC_PKI_ERR_MALLOC_FAILS;
        }
        // The bytes are copied without a terminator, so readers must go by uiDataLen: a URI of 20
        // bytes takes exactly 20.
        if (tamsec_malloc(reinterpret_cast<void**>(&copy->pucData), uri->uiLength) != 0 || copy->pucData == nullptr) {
            tamsec_free(copy);
            return SEC_PKI_ERR_MALLOC_FAILS;
        }
        std::memcpy(copy->pucData, uri->pucData, uri->uiLength);
        copy->uiDataLen = uri->uiLength;
        // Until the list has accepted the copy it belongs to this function, so a failed add has to
        // free both the bytes and the structure.
        if (SEC_LIST_addElement(out, copy, SEC_LIST_POS_END) != 0) {
            SEC_PKI_freeDataBuf(copy);
            return SEC_PKI_ERR_MALLOC_FAILS;
        }
    }
    return 0;
}

}  // namespace

// Nothing is copied: the result borrows every pointer, so the arguments must outlive it. The casts
// drop const only because the structure's fields are not const. For the file check the certificate
// and key pointers are file names with length 0, until the reader swaps in the contents.
SEC_PKI_CERT_KEY_INPUT_S movra_pki::certKeyInput(const uint8_t* cert, uint32_t certLength, uint32_t certType,
                                                const uint8_t* certPassword, uint32_t certPasswordLength,
                                                const uint8_t* key, uint32_t keyLength, uint32_t keyType,
                                                const uint8_t* keyPassword, uint32_t keyPasswordLength,
                                                const uint8_t* url, uint32_t urlLength) {
    SEC_PKI_CERT_KEY_INPUT_S input = {};
    input.pucCert = const_cast<uint8_t*>(cert);
    input.uiCertLen = certLength;
    input.uiCertType = certType;
    input.pucCertPasswd = const_cast<uint8_t*>(certPassword);
    input.uiCertPasswdLen = certPasswordLength;
    input.pucKey = const_cast<uint8_t*>(key);
    input.uiKeyLen = keyLength;
    input.uiKeyType = keyType;
    input.pucKeyPasswd = const_cast<uint8_t*>(keyPassword);
    input.uiKeyPasswdLen = keyPasswordLength;
    input.pucURL = const_cast<uint8_t*>(url);
    input.uiURLLen = urlLength;
    return input;
}

extern "C" {

void SEC_PKI_freeDataBuf(SEC_PKI_DATA_BUF_S* buffer) {
    if (buffer != nullptr) {
        // The bytes go first, since the only pointer to them used here lies in the structure freed
        // next.
        tamsec_free(buffer->pucData);
        tamsec_free(buffer);
    }
}

// Judges passwords by file type; buffers and file names have their own validators. Like those, it
// returns -1 without pushing an error, which is left to the caller.
int32_t SEC_PKI_cert_key_common_validation(uint32_t certType, uint32_t keyType, const uint8_t* certPassword,
                                           uint32_t certPasswordLength, const uint8_t* keyPassword,
                                           uint32_t keyPasswordLength, int32_t options) {
    // Done before the key flag is looked at, so a bad certificate password fails even when the key
    // is ignored. Only a PFX certificate must have a password.
    if (!passwordUpTo255(certPassword, certPasswordLength, certType == SEC_PKI_FILETYPE_PFX)) {
        return -1;
    }
    if (keysIgnored(options, "SEC_PKI_cert_key_common_validation")) {
        return 0;
    }
    if (keyType == SEC_PKI_FILETYPE_PFX) {
        return passwordUpTo255(keyPassword, keyPasswordLength, true) ? 0 : -1;
    }
    // For a PEM key the length counts only when a password pointer is given. With a null pointer,
    // or with a key type that is neither PFX nor PEM, the key password is not examined.
    if (keyType == SEC_PKI_FILETYPE_PEM && keyPassword != nullptr) {
        return keyPasswordLength <= SEC_PKI_MAX_PASSWD_LEN ? 0 : -1;
    }
    return 0;
}

int32_t SEC_PKI_cert_key_buffer_validation(const uint8_t* certBuffer, uint32_t certLength, uint32_t certType,
                                           const uint8_t* keyBuffer, uint32_t keyLength, uint32_t keyType,
                                           int32_t options) {
    if (certBuffer == nullptr || certLength == 0 || SEC_PKI_validate_file_type(certType) != 0) {
        return -1;
    }
    // From here on only key arguments are checked, so with the ignore flag set they may be null or
    // zero.
    if (keysIgnored(options, "SEC_PKI_cert_key_buffer_validation")) {
        return 0;
    }
    return keyBuffer != nullptr && keyLength != 0 && SEC_PKI_validate_file_type(keyType) == 0 ? 0 : -1;
}

// Looks at pointers and types only. A file that cannot be read shows up later, when the reader
// gets length 0 for it.
int32_t SEC_PKI_cert_key_file_validation(const char* certFile, uint32_t certType, const char* keyFile, uint32_t keyType,
                                         int32_t options) {
    if (certFile == nullptr || SEC_PKI_validate_file_type(certType) != 0) {
        return -1;
    }
    if (keysIgnored(options, "SEC_PKI_cert_key_file_validation")) {
        return 0;
    }
    return keyFile != nullptr && SEC_PKI_validate_file_type(keyType) == 0 ? 0 : -1;
}

int32_t SEC_PKI_URL_int_validation(const uint8_t* url, uint32_t length) {
    // Pointer and length must be both present or both absent: null with 0 passes, while null with
    // 5 and a pointer with 0 both give -1.
    return (url == nullptr) != (length == 0) ? -1 : 0;
}

// Works in a fixed order: load the certificate, check it, load the key, match the two. The key
// load needs the certificate's algorithm, so it cannot come first. On success the caller owns the
// entry's contents; a failure past the null checks leaves the entry zeroed. The error queue is not
// cleared here, so a public caller does that beforehand.
int32_t SEC_PKI_Load_cert_and_key_from_buffers(SEC_PKI_CERT_KEY_INPUT_S* input, SEC_PKI_CERT_KEY_URL_S* entry,
                                               int32_t options) {
    if (input == nullptr || entry == nullptr) {
        return -1;
    }
    // Lets emptyEntry find null for whatever has not been loaded yet. Earlier contents are
    // overwritten, not freed, so the entry must own nothing when it comes in.
    std::memset(entry, 0, sizeof(*entry));
    entry->pstExtndCert = SEC_PKI_loadCert(input->pucCert, input->uiCertLen, input->uiCertType, input->pucCertPasswd,
                                           input->uiCertPasswdLen);
    if (entry->pstExtndCert == nullptr) {
        SEC_PKI_push_error(kFuncLoadPair, kReasonLoadCertBuffer);
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_Load_cert_and_key_from_buffers : Load certificate failed");
        return -1;
    }
    if (SEC_PKI_check_cert(entry->pstExtndCert) != 0) {
        // The reason is the low 16 bits of the last error and must be read before the next push
        // adds a newer one. If they are 4001, the pushes are 4001 and 4006; if they are 3001, the
        // pushes are 3001 and 4037.
        uint32_t reason = SEC_PKI_getlast_error() & 0xFFFFU;
        SEC_PKI_push_error(kFuncLoadPair, reason);
        SEC_PKI_push_error(kFuncLoadPair, reason == kReasonDecodeFailed ? kReasonLoadCertBuffer : kReasonCertCheck);
        emptyEntry(entry);
        return -1;
    }
    // Success with pstPrivKey still null, so users of an entry loaded with this flag must allow
    // for a missing key.
    if ((options & SEC_PKI_IGNORE_PVT_KEY) != 0) {
        return 0;
    }
    entry->pstPrivKey = SEC_PKI_loadKeyFromBuffer(input->pucKey, input->uiKeyLen, input->uiKeyType, input->pucKeyPasswd,
                                                  input->uiKeyPasswdLen, keyAlgorithmOf(entry->pstExtndCert->pstCert));
    if (entry->pstPrivKey == nullptr) {
        SEC_PKI_push_error(kFuncLoadPair, kReasonLoadKeyBuffer);
        emptyEntry(entry);
        return -1;
    }
    if (SEC_PKI_check_key_cert_match(entry->pstExtndCert, entry->pstPrivKey) != 0) {
        // The match can also fail because random numbers could not be had. Recording that under
        // 1009 before 4030 lets a reader of the queue tell it from a plain mismatch.
        uint32_t random = TAMSEC_CRYPT_rand_first_error();
        if (random != 0) {
            SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__,
                    "SEC_PKI_Load_cert_and_key_from_buffers:CRYPT_random failed and its corresponding return value is "
                    "%d",
                    static_cast<int>(random));
            SEC_PKI_push_error(kFuncLoadPair, kReasonRandomFailed);
        }
        SEC_PKI_push_error(kFuncLoadPair, kReasonPairMismatch);
        emptyEntry(entry);
        return -1;
    }
    return 0;
}

// Uses pucCert and pucKey in two roles: file names on entry, allocated contents on success, which
// the caller then releases with freeInputBuffers. After a failure the fields hold the names again
// and nothing needs freeing.
int32_t SEC_PKI_readDERCodesFromFiles(SEC_PKI_CERT_KEY_INPUT_S* input, int32_t options) {
    if (input == nullptr) {
        return -1;
    }
    const char* certFile = reinterpret_cast<const char*>(input->pucCert);
    const char* keyFile = reinterpret_cast<const char*>(input->pucKey);
    uint8_t* cert = nullptr;
    uint32_t certLength = SEC_PKI_readDERCodeFromFile_withFileType(&cert, certFile, input->uiCertType);
    if (certLength == 0) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_ReadDfltLocalCertFile : Read from Certificate file failed");
        SEC_PKI_push_error(kFuncReadFiles, kReasonReadCertFile);
        return -1;
    }
    input->pucCert = cert;
    input->uiCertLen = certLength;
    if ((options & SEC_PKI_IGNORE_PVT_KEY) != 0) {
        // The field still holds the file name. Left in place, it would be wiped and freed by
        // freeInputBuffers as if it were a key buffer.
        input->pucKey = nullptr;
        input->uiKeyLen = 0;
        return 0;
    }
    uint8_t* key = nullptr;
    uint32_t keyLength = SEC_PKI_readDERCodeFromFile_withFileType(&key, keyFile, input->uiKeyType);
    if (keyLength == 0) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_ReadDfltkeyFile : Read from Key file failed");
        SEC_PKI_push_error(kFuncReadFiles, kReasonReadKeyFile);
        // Undoes the certificate half. Without putting the name back, the input would keep a
        // pointer to the buffer just freed.
        tamsec_free(cert);
        input->pucCert = reinterpret_cast<uint8_t*>(const_cast<char*>(certFile));
        input->uiCertLen = 0;
        return -1;
    }
    input->pucKey = key;
    input->uiKeyLen = keyLength;
    return 0;
}

int32_t SEC_PKI_CheckPrivateKeyFile(const char* certFile, uint32_t certType, const uint8_t* certPassword,
                                    uint32_t certPasswordLength, const char* keyFile, uint32_t keyType,
                                    const uint8_t* keyPassword, uint32_t keyPasswordLength) {
    if (SEC_PKI_clear_error() != 0) {
        return -1;
    }
    if (SEC_PKI_cert_key_common_validation(certType, keyType, certPassword, certPasswordLength, keyPassword,
                                           keyPasswordLength, 0) != 0 ||
        SEC_PKI_cert_key_file_validation(certFile, certType, keyFile, keyType, 0) != 0) {
        SEC_PKI_push_error(kFuncCheckPair, kReasonInvalidArgs);
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_CheckPrivateKeyFile : Invalid arguments");
        return -1;
    }
    SEC_PKI_CERT_KEY_INPUT_S input =
        movra_pki::certKeyInput(reinterpret_cast<const uint8_t*>(certFile), 0, certType, certPassword,
                                certPasswordLength, reinterpret_cast<const uint8_t*>(keyFile), 0, keyType, keyPassword,
                                keyPasswordLength, nullptr, 0);
    // No freeInputBuffers on this path: after a failed read the input holds only the caller's file
    // names.
    if (SEC_PKI_readDERCodesFromFiles(&input, 0) != 0) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_CheckPrivateKeyFile :Read from files failed");
        return -1;
    }
    int32_t result = checkPair(&input);
    // Must follow checkPair, which decodes from these buffers, and runs whatever the result. The
    // passwords are the caller's and are left alone.
    freeInputBuffers(&input);
    SEC_log(result == 0 ? SEC_LOG_INFO : SEC_LOG_ERROR, __FILE__, __LINE__, "%s",
            result == 0 ? "SEC_PKI_CheckPrivateKeyFile : Check certificate and key from file succeeded"
                        : "SEC_PKI_CheckPrivateKeyFile : Check certificate and key from buffer failed");
    return result;
}

int32_t SEC_PKI_CheckPrivateKeyBuffer(const uint8_t* certBuffer, uint32_t certLength, uint32_t certType,
                                      const uint8_t* certPassword, uint32_t certPasswordLength,
                                      const uint8_t* keyBuffer, uint32_t keyLength, uint32_t keyType,
                                      const uint8_t* keyPassword, uint32_t keyPasswordLength) {
    if (SEC_PKI_clear_error() != 0) {
        return -1;
    }
    if (SEC_PKI_cert_key_common_validation(certType, keyType, certPassword, certPasswordLength, keyPassword,
                                           keyPasswordLength, 0) != 0 ||
        SEC_PKI_cert_key_buffer_validation(certBuffer, certLength, certType, keyBuffer, keyLength, keyType, 0) != 0) {
        SEC_PKI_push_error(kFuncCheckPair, kReasonInvalidArgs);
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_CheckPrivateKeyBuffer : Invalid arguments");
        return -1;
    }
    SEC_PKI_CERT_KEY_INPUT_S input =
        movra_pki::certKeyInput(certBuffer, certLength, certType, certPassword, certPasswordLength, keyBuffer,
                                keyLength, keyType, keyPassword, keyPasswordLength, nullptr, 0);
    int32_t result = checkPair(&input);
    SEC_log(result == 0 ? SEC_LOG_INFO : SEC_LOG_ERROR, __FILE__, __LINE__, "%s",
            result == 0 ? "SEC_PKI_CheckPrivateKeyBuffer : Check certificate and key from buffer succeeded"
                        : "SEC_PKI_CheckPrivateKeyBuffer : Check certificate and key from buffer failed");
    return result;
}

// Returns 0 for yes and -1 both for no and for an error. Only the pushed reason separates them:
// 4051 is a version 3 certificate that is not a CA.
int32_t SEC_PKI_isCACert(X509_CERT_S* cert) {
    if (SEC_PKI_clear_error() != 0) {
        return -1;
    }
    if (cert == nullptr) {
        SEC_PKI_push_error(kFuncIsCa, kReasonInvalidArgs);
        return -1;
    }
    // X.509 numbers versions from zero, so 2 means v3, the first version with extensions and thus
    // the only one where the CA extension can be asked for.
    switch (X509_getVersion(cert)) {
        case 0:
        case 1:
            return 0;
        case 2:
            if (X509_isCACert(cert) == 1) {
                return 0;
            }
            SEC_PKI_push_error(kFuncIsCa, kReasonNotCa);
            return -1;
        default:
            SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_isCACert:Invalid certificate");
            SEC_PKI_push_error(kFuncIsCa, kReasonUnknownCertType);
            return -1;
    }
}

// Hands the caller a new list of URI copies. *uris is written only on success, so after a failure
// it keeps its old value.
int32_t SEC_PKI_extractCDPFromCert(X509_CERT_S* cert, SEC_List_S** uris) {
    if (SEC_PKI_clear_error() != 0) {
        return -1;
    }
    if (cert == nullptr || uris == nullptr) {
        SEC_PKI_push_error(kFuncCdp, kReasonInvalidArgs);
        return -1;
    }
    SEC_EXTN_S* extn = X509_getExtnByCID(cert, CID_CE_CRLDISTRIBUTIONPOINTS);
    if (extn == nullptr) {
        SEC_PKI_push_error(kFuncCdp, kReasonCdpMissing);
        return -1;
    }
    auto* points = static_cast<SEC_List_S*>(X509Extn_extractContent(extn));
    if (points == nullptr || points->count == 0) {
        X509Extn_freeCRLDistPoint(points);
        SEC_PKI_push_error(kFuncCdp, kReasonCdpContent);
        return -1;
    }
    SEC_List_S* out = SEC_LIST_new(sizeof(SEC_PKI_DATA_BUF_S));
    // A failed list allocation is recorded as the reason before the loop starts; the loop
    // condition then keeps appendUris from being called with a null list.
    uint32_t reason = out == nullptr ? static_cast<uint32_t>(SEC_PKI_ERR_MALLOC_FAILS) : 0;
    for (SEC_ListNode_S* node = SEC_LIST_firstNode(points); node != nullptr && reason == 0;
         node = SEC_LIST_getNextNode(points, node)) {
        const auto* point = static_cast<const X509_DP_S*>(SEC_LIST_getData(node));
        reason = appendUris(point != nullptr ? point->distributionPoint : nullptr, out);
    }
    // Has to wait until the loop is done, as appendUris reads from these points. The URIs in out
    // are separate copies and outlive them.
    X509Extn_freeCRLDistPoint(points);
    if (reason != 0) {
        SEC_PKI_push_error(kFuncCdp, reason);
    }
    // Points without a single URI end here with reason 0 and push only 4044; other failures push
    // their own reason first. out->count is read only when reason is 0, which implies that out
    // exists.
    if (reason != 0 || out->count == 0) {
        freeUriList(out);
        SEC_PKI_push_error(kFuncCdp, kReasonCdpFailed);
        return -1;
    }
    *uris = out;
    SEC_log(SEC_LOG_INFO, __FILE__, __LINE__, "SEC_PKI_extractCDPFromCert : Extract CDP from certificate succeeded");
    return 0;
}

}  // extern "C"
