// Certificate and private-key material from files and buffers: PEM (certificate lists, key blocks by label
// priority), DER, and the argument rules every loader applies.
#include <cstring>

#include "sec_common.h"
#include "sec_key_enc.h"
#include "sec_log.h"
#include "pki_internal.h"
#include "sec_pem.h"
#include "sec_pkcs12.h"
#include "sec_pkcs8.h"
#include "sec_pki_error.h"
#include "sec_pki_file.h"
#include "sec_sys.h"
#include "sec_x509.h"
#include "tamsec_osal.h"

namespace {

enum : uint32_t {
    kFuncPfx = 24,
    kFuncPfxKey = 65,
    kFuncCertList = 81,
    kFuncReadCertFile = 114,
};

enum : uint32_t {
    kReasonInvalidArgs = 3001,
    kReasonLoadCertBuffer = 4006,
    kReasonDecodePfx = 4008,
    kReasonDecryptPfx = 4009,
    kReasonPfxBag = 4010,
    kReasonPfxCert = 4011,
    kReasonVerifyPfx = 4012,
    kReasonPfxAuthSafe = 4013,
    kReasonReadCertFile = 4015,
    kReasonKeySize = 4025,
};

constexpr uint32_t kMaxPfxContents = 999999;

void logLine(uint32_t level, const char* text) { SEC_log(level, __FILE__, __LINE__, "%s", text); }

void freeCertList(SEC_List_S* list) {
    if (list != nullptr) {
        SEC_LIST_deleteAll(list, [](void* cert) { X509_freeCert(static_cast<X509_CERT_S*>(cert)); });
        tamsec_free(list);
    }
}

// One DER certificate in a new list; null after pushing.
SEC_List_S* derCertList(const uint8_t* buffer, uint32_t length) {
    uint32_t used = 0;
    X509_CERT_S* cert = X509_decodeCert(buffer, length, &used);
    if (cert == nullptr) {
        SEC_PKI_push_error(kFuncCertList, kReasonLoadCertBuffer);
        return nullptr;
    }
    SEC_List_S* list = SEC_LIST_new(sizeof(void*));
    if (list == nullptr || SEC_LIST_addElement(list, cert, SEC_LIST_POS_END) != 0) {
        X509_freeCert(cert);
        freeCertList(list);
        SEC_PKI_push_error(kFuncCertList, SEC_PKI_ERR_MALLOC_FAILS);
        return nullptr;
    }
    return list;
}

// True when no certificate of the list has a signature of more than 4096 bits; walks by node, never moving the
// list's cursor.
bool signaturesWithinLimit(SEC_List_S* list) {
    for (SEC_ListNode_S* node = SEC_LIST_firstNode(list); node != nullptr; node = SEC_LIST_getNextNode(list, node)) {
        const auto* cert = static_cast<const X509_CERT_S*>(SEC_LIST_getData(node));
        if (cert->signatureValue.uiBitCount > SEC_PKI_MAX_SIGNATURE_BITS) {
            return false;
        }
    }
    return true;
}

// The password rule of certificate material: PFX 1 to 255 bytes with a password, others at most 255.
bool certPasswordAllowed(uint32_t fileType, const uint8_t* password, uint32_t passwordLength) {
    if (fileType == SEC_PKI_FILETYPE_PFX) {
        return password != nullptr && passwordLength >= 1 && passwordLength <= SEC_PKI_MAX_PASSWD_LEN;
    }
    return passwordLength <= SEC_PKI_MAX_PASSWD_LEN;
}

// A key block of the PEM text (NUL-terminated), by label priority.
SEC_PKEY_S* pemPrivateKey(const char* text, const char* password, uint32_t passwordLength) {
    static const char* const kLabels[] = {"-----BEGIN RSA PRIVATE KEY", "-----BEGIN DSA PRIVATE KEY",
                                          "-----BEGIN ENCRYPTED PRIVATE KEY", "-----BEGIN PRIVATE KEY",
                                          "-----BEGIN EC PRIVATE KEY"};
    const char* block = nullptr;
    for (const char* label : kLabels) {
        block = std::strstr(text, label);
        if (block != nullptr) {
            break;
        }
    }
    if (block == nullptr) {
        return nullptr;
    }
    uint32_t type = Check_PEMobjtype(block);
    switch (type) {
        case PEM_OBJTYPE_PRIVATE_KEY: {
            auto* info = static_cast<PKCS8_PRIVKEY_S*>(PEM_decode(block, type, password, passwordLength));
            SEC_PKEY_S* key = info != nullptr ? PKCS8_extractPrivKey(info) : nullptr;
            PKCS8_freePrivKey(info);
            return key;
        }
        case PEM_OBJTYPE_ENCRYPTED_PRIVATE_KEY: {
            auto* sealed = static_cast<PKCS8_ENCRYPTED_PRIVKEY_S*>(PEM_decode(block, type, nullptr, 0));
            PKCS8_PRIVKEY_S* info = nullptr;
            if (sealed == nullptr || password == nullptr || passwordLength == 0 ||
                PKCS8_decryptPrivKey(sealed, reinterpret_cast<const uint8_t*>(password),
                                     static_cast<int32_t>(passwordLength), &info) != 0) {
                PKCS8_freeEncryptedPrivKey(sealed);
                return nullptr;
            }
            PKCS8_freeEncryptedPrivKey(sealed);
            SEC_PKEY_S* key = PKCS8_extractPrivKey(info);
            PKCS8_freePrivKey(info);
            return key;
        }
        case PEM_OBJTYPE_RSA_PRIVATE_KEY:
        case PEM_OBJTYPE_DSA_PRIVATE_KEY:
        case PEM_OBJTYPE_EC_PRIVATE_KEY:
            return static_cast<SEC_PKEY_S*>(PEM_decode(block, type, password, passwordLength));
        default:
            return nullptr;
    }
}


// A password-integrity PFX whose MAC holds for the password, with its authenticated safe; null after pushing
// (function code 24). Both the certificate and the key path check the MAC, so a changed file or a wrong password
// never yields material.
SEC_List_S* verifiedAuthSafe(const uint8_t* buffer, uint32_t length, const uint8_t* password,
                             uint32_t passwordLength) {
    uint32_t used = 0;
    PKCS12_PFX_S* pfx = PKCS12_decodePFX(buffer, length, &used);
    if (pfx == nullptr) {
        SEC_PKI_push_error(kFuncPfx, kReasonDecodePfx);
        return nullptr;
    }
    SEC_List_S* authSafe = nullptr;
    if (PKCS12_getIntegrityMode(pfx) != 1) {
        logLine(SEC_LOG_ERROR, "SEC_PKI_readPFX : only password integrity is supported");
        SEC_PKI_push_error(kFuncPfx, kReasonVerifyPfx);
    } else if (password == nullptr || passwordLength == 0 ||
               PKCS12_verifyPFXWithPasswd(pfx, password, passwordLength) != 0) {
        logLine(SEC_LOG_ERROR, "SEC_PKI_readPFX : MAC verification failed (wrong password, changed file or a MAC "
                               "digest other than SHA-1)");
        SEC_PKI_push_error(kFuncPfx, kReasonVerifyPfx);
    } else {
        authSafe = PKCS12_extractAuthSafeFromPFX(pfx);
        if (authSafe == nullptr) {
            SEC_PKI_push_error(kFuncPfx, kReasonPfxAuthSafe);
        }
    }
    PKCS12_freePFX(pfx);
    return authSafe;
}

// The bag list of the authenticated safe's element at the index: read as is for data, decrypted with the password
// for password-encrypted data; null for other kinds or when it does not open.
SEC_List_S* contentBags(SEC_List_S* authSafe, int32_t index, const uint8_t* password, uint32_t passwordLength) {
    auto* message = static_cast<PKCS7_MSG_S*>(SEC_LIST_getIndexNode(index, authSafe));
    switch (PKCS12_getPrivacyMode(message)) {
        case 0:
            return PKCS12_extractBagListFromAuthSafe(authSafe);
        case 2:
            return password == nullptr || passwordLength == 0
                       ? nullptr
                       : PKCS12_decryptAuthSafe(authSafe, password, static_cast<int32_t>(passwordLength));
        default:
            return nullptr;
    }
}

// Every certificate bag of the first content that opens, in bag order; null after pushing.
SEC_List_S* pfxCertList(const uint8_t* buffer, uint32_t length, const uint8_t* password, uint32_t passwordLength) {
    SEC_List_S* authSafe = verifiedAuthSafe(buffer, length, password, passwordLength);
    if (authSafe == nullptr) {
        return nullptr;
    }
    SEC_List_S* bags = nullptr;
    const int32_t contents = authSafe->count;
    for (int32_t index = 0; bags == nullptr && index < contents && static_cast<uint32_t>(index) < kMaxPfxContents;
         ++index) {
        // A plain content counts only when it holds certificates: keys are often stored in the clear beside an
        // encrypted certificate content.
        bags = contentBags(authSafe, index, password, passwordLength);
        if (bags != nullptr && PKCS12_getPrivacyMode(static_cast<PKCS7_MSG_S*>(SEC_LIST_getIndexNode(index, authSafe))) == 0) {
            bool hasCert = false;
            for (SEC_ListNode_S* node = SEC_LIST_firstNode(bags); node != nullptr && !hasCert;
                 node = SEC_LIST_getNextNode(bags, node)) {
                hasCert = PKCS12_getSafeBagType(static_cast<PKCS12_SAFEBAG_S*>(SEC_LIST_getData(node))) == CID_CERTBAG;
            }
            if (!hasCert) {
                PKCS12_freeBagList(bags);
                bags = nullptr;
            }
        }
    }
    PKCS12_freeAuthSafe(authSafe);
    if (bags == nullptr) {
        SEC_PKI_push_error(kFuncPfx, kReasonDecryptPfx);
        return nullptr;
    }
    SEC_List_S* list = SEC_LIST_new(sizeof(void*));
    bool ok = list != nullptr;
    for (SEC_ListNode_S* node = SEC_LIST_firstNode(bags); ok && node != nullptr;
         node = SEC_LIST_getNextNode(bags, node)) {
        auto* bag = static_cast<PKCS12_SAFEBAG_S*>(SEC_LIST_getData(node));
        if (bag == nullptr) {
            SEC_PKI_push_error(kFuncPfx, kReasonPfxBag);
            ok = false;
        } else if (PKCS12_getSafeBagType(bag) == CID_CERTBAG) {
            X509_CERT_S* cert = PKCS12_extractCertFromSafeBag(bag);
            if (cert == nullptr) {
                SEC_PKI_push_error(kFuncPfx, kReasonPfxCert);
                ok = false;
            } else if (SEC_LIST_addElement(list, cert, SEC_LIST_POS_END) != 0) {
                X509_freeCert(cert);
                SEC_PKI_push_error(kFuncPfx, SEC_PKI_ERR_MALLOC_FAILS);
                ok = false;
            }
        }
    }
    PKCS12_freeBagList(bags);
    if (!ok) {
        freeCertList(list);
        return nullptr;
    }
    return list;
}

// The key of a bag list's first key or shrouded-key bag; *decided is false when the list holds neither.
SEC_PKEY_S* bagListKey(SEC_List_S* bags, const uint8_t* password, uint32_t passwordLength, bool* decided) {
    *decided = false;
    for (SEC_ListNode_S* node = SEC_LIST_firstNode(bags); node != nullptr; node = SEC_LIST_getNextNode(bags, node)) {
        auto* bag = static_cast<PKCS12_SAFEBAG_S*>(SEC_LIST_getData(node));
        if (bag == nullptr) {
            return nullptr;
        }
        uint32_t type = PKCS12_getSafeBagType(bag);
        if (type == CID_KEYBAG) {
            *decided = true;
            PKCS8_PRIVKEY_S* info = PKCS12_getPrivKeyFromSafeBag(bag);
            return info != nullptr ? PKCS8_extractPrivKey(info) : nullptr;
        }
        if (type == CID_PKCS8SHROUDEDKEYBAG) {
            *decided = true;
            PKCS8_ENCRYPTED_PRIVKEY_S* sealed = PKCS12_getEncryptedPrivKeyFromSafeBag(bag);
            PKCS8_PRIVKEY_S* info = nullptr;
            if (sealed == nullptr ||
                PKCS8_decryptPrivKey(sealed, password, static_cast<int32_t>(passwordLength), &info) != 0) {
                return nullptr;
            }
            SEC_PKEY_S* key = PKCS8_extractPrivKey(info);
            PKCS8_freePrivKey(info);
            return key;
        }
    }
    return nullptr;
}

// The first private key of a PFX whose MAC holds for the password; null otherwise.
SEC_PKEY_S* pfxPrivateKey(const uint8_t* buffer, uint32_t length, const uint8_t* password, uint32_t passwordLength) {
    SEC_List_S* authSafe = verifiedAuthSafe(buffer, length, password, passwordLength);
    if (authSafe == nullptr) {
        return nullptr;
    }
    SEC_PKEY_S* key = nullptr;
    const int32_t contents = authSafe->count;
    for (int32_t index = 0; key == nullptr && index < contents; ++index) {
        uint32_t mode = PKCS12_getPrivacyMode(static_cast<PKCS7_MSG_S*>(SEC_LIST_getIndexNode(index, authSafe)));
        if (mode != 0 && mode != 2) {
            break;
        }
        SEC_List_S* bags = contentBags(authSafe, index, password, passwordLength);
        if (bags == nullptr) {
            break;
        }
        bool decided = false;
        key = bagListKey(bags, password, passwordLength, &decided);
        PKCS12_freeBagList(bags);
        if (key == nullptr) {
            // Peek at the thread's last error: a memory failure stops the search.
            uint32_t last = SEC_PKI_getlast_error();
            if (last != 0) {
                SEC_PKI_push_error(last >> 16, last & 0xFFFFu);
            }
            if ((last & 0xFFFFu) == SEC_PKI_ERR_MALLOC_FAILS) {
                SEC_PKI_push_error(kFuncPfxKey, SEC_PKI_ERR_MALLOC_FAILS);
                break;
            }
        }
    }
    PKCS12_freeAuthSafe(authSafe);
    return key;
}

}  // namespace

SEC_List_S* movra_pki::pfxCertificates(const uint8_t* buffer, uint32_t length, const uint8_t* password,
                                       uint32_t passwordLength) {
    return pfxCertList(buffer, length, password, passwordLength);
}

extern "C" {

int32_t SEC_PKI_validate_file_type(uint32_t fileType) {
    return fileType == SEC_PKI_FILETYPE_PEM || fileType == SEC_PKI_FILETYPE_ASN1 || fileType == SEC_PKI_FILETYPE_PFX
               ? 0
               : -1;
}

uint32_t SEC_PKI_readDERCodeFromFile_withFileType(uint8_t** buffer, const char* fileName, uint32_t fileType) {
    if (buffer == nullptr) {
        return 0;
    }
    *buffer = nullptr;
    if (fileName == nullptr) {
        return 0;
    }
    uint32_t length = SEC_readDERCodeFromFile(buffer, fileName);
    if (*buffer == nullptr || length == 0) {
        tamsec_free(*buffer);
        *buffer = nullptr;
        return 0;
    }
    // The reader puts two zero bytes after the data: a PEM text's length counts its terminator.
    return fileType == SEC_PKI_FILETYPE_PEM ? length + 1 : length;
}

SEC_List_S* SEC_PKI_getCertListFromBuff(const uint8_t* buffer, uint32_t length, uint32_t fileType,
                                        const uint8_t* password, uint32_t passwordLength) {
    if (buffer == nullptr || length == 0 || SEC_PKI_validate_file_type(fileType) != 0) {
        SEC_PKI_push_error(kFuncCertList, kReasonLoadCertBuffer);
        return nullptr;
    }
    SEC_List_S* list = nullptr;
    if (fileType == SEC_PKI_FILETYPE_ASN1) {
        list = derCertList(buffer, length);
        if (list == nullptr) {
            return nullptr;
        }
    } else if (fileType == SEC_PKI_FILETYPE_PEM) {
        list = pem_decodeCertList_withLen(reinterpret_cast<const char*>(buffer), length);
    } else {
        list = pfxCertList(buffer, length, password, passwordLength);
    }
    if (list == nullptr || list->count == 0) {
        freeCertList(list);
        SEC_PKI_push_error(kFuncCertList, kReasonLoadCertBuffer);
        return nullptr;
    }
    if (!signaturesWithinLimit(list)) {
        freeCertList(list);
        logLine(SEC_LOG_ERROR, "SEC_PKI_getCertListFromBuff : Key size more than 4096 bits not supported");
        SEC_PKI_push_error(kFuncCertList, kReasonKeySize);
        return nullptr;
    }
    return list;
}

int32_t SEC_PKI_readCertFromFile(const char* fileName, uint32_t fileType, const uint8_t* password,
                                 uint32_t passwordLength, SEC_List_S** certificates) {
    SEC_log(SEC_LOG_TRC, __FILE__, __LINE__, "SEC_PKI_readCertFromFile:Entry");
    if (SEC_PKI_clear_error() != 0) {
        return -1;
    }
    if (fileName == nullptr || certificates == nullptr || SEC_PKI_validate_file_type(fileType) != 0 ||
        !certPasswordAllowed(fileType, password, passwordLength)) {
        SEC_PKI_push_error(kFuncReadCertFile, kReasonInvalidArgs);
        logLine(SEC_LOG_ERROR, "SEC_PKI_readCertFromFile :Invalid Arguments");
        return -1;
    }
    uint8_t* buffer = nullptr;
    uint32_t length = SEC_PKI_readDERCodeFromFile_withFileType(&buffer, fileName, fileType);
    if (length == 0) {
        SEC_PKI_push_error(kFuncReadCertFile, kReasonReadCertFile);
        logLine(SEC_LOG_ERROR, "SEC_PKI_readCertFromFile :Read certs from file failed");
        return -1;
    }
    SEC_List_S* list = SEC_PKI_getCertListFromBuff(buffer, length, fileType, password, passwordLength);
    tamsec_free(buffer);
    if (list == nullptr) {
        logLine(SEC_LOG_ERROR, "SEC_PKI_readCertFromFile :Read certs from file failed");
        return -1;
    }
    *certificates = list;
    logLine(SEC_LOG_INFO, "SEC_PKI_readCertFromFile : success");
    return 0;
}

SEC_PKEY_S* SEC_PKI_loadKeyFromBuffer(const uint8_t* buffer, uint32_t length, uint32_t fileType,
                                      const uint8_t* password, uint32_t passwordLength, uint32_t keyAlgorithm) {
    if (buffer == nullptr || length == 0) {
        return nullptr;
    }
    if (password == nullptr) {
        passwordLength = 0;
    }
    if (fileType == SEC_PKI_FILETYPE_PEM) {
        if (passwordLength > SEC_PKI_MAX_PASSWD_LEN) {
            return nullptr;
        }
        uint32_t limit = TAMSEC_getPemMaxSize();
        if (length > limit) {
            SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__,
                    "SEC_PKI_readKeyFromBuffer : Input PEM buffer size (0x%02x) is more than 256K or value set by "
                    "TAMSEC_setPemMaxSize function : 0x%02x",
                    length, limit);
            return nullptr;
        }
        const char* text = PEM_bufStrCheckAndAlloc(reinterpret_cast<const char*>(buffer), length);
        if (text == nullptr) {
            return nullptr;
        }
        SEC_PKEY_S* key = pemPrivateKey(text, reinterpret_cast<const char*>(password), passwordLength);
        if (text != reinterpret_cast<const char*>(buffer)) {
            tamsec_cleanseData(const_cast<char*>(text), static_cast<size_t>(length) + 1);
            tamsec_free(const_cast<char*>(text));
        }
        return key;
    }
    if (fileType == SEC_PKI_FILETYPE_ASN1) {
        static const char* const kNames[] = {"RSA", "DSA", "ECDSA"};
        if (keyAlgorithm < CID_RSA || keyAlgorithm > CID_ECKEY) {
            return nullptr;
        }
        SEC_log(SEC_LOG_INFO, __FILE__, __LINE__, "SEC_PKI_ASN1PrvKey :Checking for %s Private Key",
                kNames[keyAlgorithm - CID_RSA]);
        uint32_t used = 0;
        return SEC_decodePrivKey(keyAlgorithm, buffer, length, &used);
    }
    if (fileType == SEC_PKI_FILETYPE_PFX) {
        if (password == nullptr || passwordLength == 0 || passwordLength > SEC_PKI_MAX_PASSWD_LEN) {
            return nullptr;
        }
        return pfxPrivateKey(buffer, length, password, passwordLength);
    }
    return nullptr;
}

}  // extern "C"
