// The SCEP client object: library set-up, creation and release, settings, the request-id list and the
// description texts of the algorithms and certificates.
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>

#include "scep_internal.h"
#include "sec_name.h"
#include "sec_pki_error.h"
#include "sec_sys.h"

namespace movra_scep {

namespace {

uint32_t g_uiScepInitFini = 0;

struct DebugRecord {
    TAMSEC_SCEP_DEBUG_MSG_CB callback;
    void* userData;
};
DebugRecord* g_pstDebug = nullptr;

constexpr uint32_t kFnNew = 1;
constexpr uint32_t kFnSetAlgo = 2;
constexpr uint32_t kFnGetAlgo = 3;
constexpr uint32_t kFnFree = 4;
constexpr uint32_t kFnSetFp = 5;
constexpr uint32_t kFnGetFp = 6;
constexpr uint32_t kFnInsertId = 34;
constexpr uint32_t kFnSearchId = 35;
constexpr uint32_t kFnSetGlobalDebug = 73;
constexpr uint32_t kFnSetObjDebug = 74;
constexpr uint32_t kFnSetOptions = 77;
constexpr uint32_t kFnClearOptions = 78;
constexpr uint32_t kFnSetFpCb = 76;
constexpr uint32_t kFnSetExtraCb = 84;

bool validDigest(uint32_t cid) {
    return cid == CID_MD5 || cid == CID_SHA1 || cid == CID_SHA256 || cid == CID_SHA512;
}
bool validCipher(uint32_t cid) {
    return cid == 2 || cid == 3 || cid == CID_DES_EDE3_CBC;
}

void* zeroBlock(size_t size) {
    void* p = nullptr;
    return tamsec_malloc(&p, size) == 0 ? p : nullptr;
}

void freeObjectParts(TAMSEC_SCEP_OBJ_S* object) {
    lockFree(object->locks, 2);
    tamsec_free(object->reqIds);
    tamsec_free(object->urlBuf);
    tamsec_free(object->reqDebugBuf);
    tamsec_free(object->respDebugBuf);
    tamsec_free(object);
}

}  // namespace

bool opening(const char* name) {
    if (TAMSEC_clear_error() != 0) {
        return false;
    }
    if (TAMSEC_isScepLibInitialized() != 0) {
        SCEP_TRACE(2, "%s : Library not initialized", name);
        return false;
    }
    return true;
}

void globalDebug(TAMSEC_SCEP_DEBUG_MSG_CB* callback, void** userData) {
    *callback = nullptr;
    *userData = nullptr;
    if (g_pstDebug != nullptr) {
        *callback = g_pstDebug->callback;
        *userData = g_pstDebug->userData;
    }
}

void copyCertBuffer(char* slot, X509_CERT_S* cert, const char* label) {
    if (cert == nullptr) {
        return;
    }
    std::memset(slot, 0, 228);
    char* serialText = slot;
    char* nameText = slot + 128;
    std::string name = std::string(label) + "\n\tCommon Name : ";
    uint32_t stringType = 0;
    SEC_AsnOcts_S* cn = X509_getAttrFromName(CID_AT_COMMONNAME, X509_getIssuerName(cert), &stringType);
    if (cn != nullptr && cn->pucData != nullptr && cn->uiLength < 100 - name.size()) {
        name.append(reinterpret_cast<const char*>(cn->pucData), cn->uiLength);
    } else {
        name += "common name not available";
    }
    tamsec_strncpy_s(nameText, 100, name.c_str(), std::min<size_t>(name.size(), 99));
    std::string serial = "\tSerial Number : ";
    SEC_BIGINT_S* sn = X509_getSN(cert);
    for (uint32_t i = 0; sn != nullptr && i < sn->uiLength && serial.size() <= 124; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof(hex), "%02x ", sn->aVal[i]);
        serial += hex;
    }
    tamsec_strncpy_s(serialText, 128, serial.c_str(), std::min<size_t>(serial.size(), 127));
}

void copyAlgsBuffer(TAMSEC_SCEP_OBJ_S* object, uint32_t digest, uint32_t cipher) {
    std::memset(object->acDigestDesc, 0, sizeof(object->acDigestDesc));
    std::memset(object->acCipherDesc, 0, sizeof(object->acCipherDesc));
    const char* d = digest == CID_MD5      ? "MD5"
                    : digest == CID_SHA1   ? "SHA1"
                    : digest == CID_SHA256 ? "SHA256"
                    : digest == CID_SHA512 ? "SHA512"
                                           : "";
    const char* c = cipher == 2                  ? "DES algorithm in ECB mode"
                    : cipher == 3                ? "DES algorithm in CBC mode"
                    : cipher == CID_DES_EDE3_CBC ? "Triple DES algorithm in CBC mode"
                                                 : "";
    std::snprintf(object->acDigestDesc, sizeof(object->acDigestDesc), "Digest Algorithm : %s", d);
    std::snprintf(object->acCipherDesc, sizeof(object->acCipherDesc), "Encryption Algorithm : %s", c);
}

}  // namespace movra_scep

using namespace movra_scep;

extern "C" {

int32_t TAMSEC_SCEP_Library_Init(void) {
    if (tamsec_create_atomic_glbInitLock() != 0 || tamsec_acquire_glbInitLock() != 0) {
        return -1;
    }
    if (g_uiScepInitFini != 0) {
        tamsec_release_glbInitLock();
        return 0;
    }
    if (enableMultithread() != 0) {
        tamsec_release_glbInitLock();
        return -1;
    }
    TAMSEC_register_error_string_func("SCEP", 55000, 59999, TAMSEC_SCEP_get_error_string);
    TAMSEC_register_error_string_func(
        "PKI", 1000, 9999, [](uint32_t code, uint32_t) { return SEC_PKI_get_error_string_int(code); });
    if (g_pstDebug == nullptr) {
        g_pstDebug = static_cast<DebugRecord*>(zeroBlock(sizeof(DebugRecord)));
        if (g_pstDebug == nullptr) {
            TAMSEC_free_multithread();
            tamsec_release_glbInitLock();
            return -1;
        }
    }
    g_uiScepInitFini = 1;
    tamsec_release_glbInitLock();
    return 0;
}

int32_t TAMSEC_SCEP_Library_Fini(void) {
    return 0;
}

int32_t TAMSEC_isScepLibInitialized(void) {
    return g_uiScepInitFini != 0 ? 0 : -1;
}

TAMSEC_SCEP_OBJ_S* TAMSEC_SCEP_ObjNew(TAMSEC_SCEP_TRANSPORT_S* transport) {
    if (!opening("TAMSEC_SCEP_ObjNew")) {
        return nullptr;
    }
    if (transport == nullptr) {
        push(kFnNew, 56001);
        return nullptr;
    }
    auto* object = static_cast<TAMSEC_SCEP_OBJ_S*>(zeroBlock(sizeof(TAMSEC_SCEP_OBJ_S)));
    if (object == nullptr) {
        push(kFnNew, 55001);
        return nullptr;
    }
    bool ok = lockCreate(object->locks, 2) == 0;
    object->reqIds = ok ? static_cast<uint32_t*>(zeroBlock(128 * sizeof(uint32_t))) : nullptr;
    object->urlBuf = object->reqIds != nullptr ? static_cast<char*>(zeroBlock(TAMSEC_SCEP_URL_BUF_SIZE)) : nullptr;
    ok = object->urlBuf != nullptr;
    if (ok && lockHandler(g_pvSCEPLocks, 3, kRead, 2) == 0) {
        globalDebug(&object->debugCb, &object->debugUserData);
        lockHandler(g_pvSCEPLocks, 3, kRelease, 2);
    } else {
        ok = false;
    }
    if (ok) {
        copyAlgsBuffer(object, 0, 0);
        object->reqDebugBuf = static_cast<char*>(zeroBlock(TAMSEC_SCEP_DEBUG_BUF_SIZE));
        object->respDebugBuf = static_cast<char*>(zeroBlock(TAMSEC_SCEP_DEBUG_BUF_SIZE));
        ok = object->reqDebugBuf != nullptr && object->respDebugBuf != nullptr;
    }
    if (!ok) {
        freeObjectParts(object);
        push(kFnNew, 55001);
        return nullptr;
    }
    object->reqIdCapacity = 128;
    object->reqIdCount = 0;
    object->urlBufSize = TAMSEC_SCEP_URL_BUF_SIZE;
    object->transport = transport;
    object->maxCaRaCerts = 1000;
    SCEP_TRACE(4, "TAMSEC_SCEP_ObjNew : object created");
    return object;
}

void TAMSEC_SCEP_ObjFree(TAMSEC_SCEP_OBJ_S* object) {
    if (!opening("TAMSEC_SCEP_ObjFree")) {
        return;
    }
    if (object == nullptr) {
        push(kFnFree, 56001);
        return;
    }
    TAMSEC_SCEP_freeClientCertKey(&object->stCertKey);
    X509_freeCert(object->caCert);
    X509_freeCert(object->raEncCert);
    if (object->raSignCert != object->raEncCert) {
        X509_freeCert(object->raSignCert);
    }
    for (uint32_t i = 0; i < object->reqIdCount; ++i) {
        TAMSEC_SCEP_removeReqData(object->reqIds[i]);
    }
    freeObjectParts(object);
}

int32_t TAMSEC_SCEP_ObjSetAlgo(TAMSEC_SCEP_OBJ_S* object, uint32_t digest, uint32_t cipher) {
    if (!opening("TAMSEC_SCEP_ObjSetAlgo")) {
        return -1;
    }
    if (object == nullptr) {
        push(kFnSetAlgo, 56001);
        return -1;
    }
    if (!validDigest(digest)) {
        push(kFnSetAlgo, 56002);
        return -1;
    }
    if (!validCipher(cipher)) {
        push(kFnSetAlgo, 56003);
        return -1;
    }
    object->digestAlg = digest;
    object->cipherAlg = cipher;
    copyAlgsBuffer(object, digest, cipher);
    return 0;
}

int32_t TAMSEC_SCEP_ObjGetAlgo(TAMSEC_SCEP_OBJ_S* object, uint32_t* digest, uint32_t* cipher) {
    if (!opening("TAMSEC_SCEP_ObjGetAlgo")) {
        return -1;
    }
    if (object == nullptr || digest == nullptr || cipher == nullptr) {
        push(kFnGetAlgo, 56001);
        return -1;
    }
    *digest = object->digestAlg;
    *cipher = object->cipherAlg;
    return 0;
}

int32_t TAMSEC_SCEP_ObjSetFingerPrint(TAMSEC_SCEP_OBJ_S* object, const TAMSEC_SCEP_FINGERPRINT_S* fingerPrint) {
    if (!opening("TAMSEC_SCEP_ObjSetFingerPrint")) {
        return -1;
    }
    if (object == nullptr || fingerPrint == nullptr ||
        (fingerPrint->uiLength != 16 && fingerPrint->uiLength != 20)) {
        push(kFnSetFp, 56001);
        return -1;
    }
    if (tamsec_memcpy_s(object->aucFingerPrint, sizeof(object->aucFingerPrint), fingerPrint->aucFingerPrint,
                        fingerPrint->uiLength) != 0) {
        push(kFnSetFp, 55002);
        return -1;
    }
    object->fingerPrintLength = fingerPrint->uiLength;
    return 0;
}

int32_t TAMSEC_SCEP_ObjGetFingerPrint(TAMSEC_SCEP_OBJ_S* object, TAMSEC_SCEP_FINGERPRINT_S* fingerPrint) {
    if (!opening("TAMSEC_SCEP_ObjGetFingerPrint")) {
        return -1;
    }
    if (object == nullptr || fingerPrint == nullptr || object->fingerPrintLength == 0) {
        push(kFnGetFp, 56001);
        return -1;
    }
    if (tamsec_memcpy_s(fingerPrint->aucFingerPrint, sizeof(fingerPrint->aucFingerPrint), object->aucFingerPrint,
                        object->fingerPrintLength) != 0) {
        push(kFnGetFp, 55002);
        return -1;
    }
    fingerPrint->uiLength = object->fingerPrintLength;
    return 0;
}

int32_t TAMSEC_SCEP_ObjSetFingerPrintCB(TAMSEC_SCEP_OBJ_S* object, TAMSEC_SCEP_FINGERPRINT_CB callback,
                                        void* userData) {
    if (!opening("TAMSEC_SCEP_ObjSetFingerPrintCB")) {
        return -1;
    }
    if (object == nullptr || callback == nullptr) {
        push(kFnSetFpCb, 56001);
        return -1;
    }
    object->fingerPrintCb = callback;
    object->fingerPrintUserData = userData;
    return 0;
}

int32_t TAMSEC_SCEP_ObjSetExtraCertsCB(TAMSEC_SCEP_OBJ_S* object, TAMSEC_SCEP_EXTRA_CERTS_CB callback,
                                       void* userData) {
    if (!opening("TAMSEC_SCEP_ObjSetExtraCertsCB")) {
        return -1;
    }
    if (object == nullptr || callback == nullptr) {
        push(kFnSetExtraCb, 56001);
        return -1;
    }
    object->extraCertsCb = callback;
    object->extraCertsUserData = userData;
    return 0;
}

int32_t TAMSEC_SCEP_setDebugMsgCB(TAMSEC_SCEP_DEBUG_MSG_CB callback, void* userData) {
    if (!opening("TAMSEC_SCEP_setDebugMsgCB")) {
        return -1;
    }
    if (callback == nullptr) {
        push(kFnSetGlobalDebug, 56001);
        return -1;
    }
    if (lockHandler(g_pvSCEPLocks, 3, kWrite, 2) != 0) {
        return -1;
    }
    g_pstDebug->callback = callback;
    g_pstDebug->userData = userData;
    lockHandler(g_pvSCEPLocks, 3, kRelease, 2);
    return 0;
}

int32_t TAMSEC_SCEP_ObjSetDebugMsgCB(TAMSEC_SCEP_OBJ_S* object, TAMSEC_SCEP_DEBUG_MSG_CB callback, void* userData) {
    if (!opening("TAMSEC_SCEP_ObjSetDebugMsgCB")) {
        return -1;
    }
    if (object == nullptr || callback == nullptr) {
        push(kFnSetObjDebug, 56001);
        return -1;
    }
    if (lockHandler(object->locks, 2, kWrite, 1) != 0) {
        return -1;
    }
    object->debugCb = callback;
    object->debugUserData = userData;
    lockHandler(object->locks, 2, kRelease, 1);
    return 0;
}

int32_t TAMSEC_SCEP_ObjSetOptions(TAMSEC_SCEP_OBJ_S* object, uint32_t value) {
    if (!opening("TAMSEC_SCEP_ObjSetOptions")) {
        return -1;
    }
    if (object == nullptr || value < 1 || value > 4) {
        push(kFnSetOptions, 56001);
        return -1;
    }
    object->options |= value;
    return 0;
}

int32_t TAMSEC_SCEP_ObjClearOptions(TAMSEC_SCEP_OBJ_S* object, uint32_t value) {
    if (!opening("TAMSEC_SCEP_ObjClearOptions")) {
        return -1;
    }
    if (object == nullptr || value < 1 || value > 4) {
        push(kFnClearOptions, 56001);
        return -1;
    }
    object->options &= ~value;
    return 0;
}

int32_t TAMSEC_SCEP_ObjSetMaxRACACerts(TAMSEC_SCEP_OBJ_S* object, uint32_t count) {
    if (!opening("TAMSEC_SCEP_ObjSetMaxRACACerts")) {
        return -1;
    }
    if (object == nullptr || count == 0 || count == 0xFFFFFFFFU) {
        push(kFnSetOptions, 56001);
        return -1;
    }
    object->maxCaRaCerts = count;
    return 0;
}

int32_t TAMSEC_SCEP_ObjInsertReqId(TAMSEC_SCEP_OBJ_S* object, uint32_t requestId) {
    if (object->reqIdCount >= object->reqIdCapacity) {
        const uint64_t capacity = uint64_t{object->reqIdCapacity} * 2;
        auto* grown = capacity > 0x10000000ULL ? nullptr
                                               : static_cast<uint32_t*>(zeroBlock(capacity * sizeof(uint32_t)));
        if (grown == nullptr) {
            push(kFnInsertId, 55001);
            return -1;
        }
        if (tamsec_memcpy_s(grown, capacity * sizeof(uint32_t), object->reqIds,
                            object->reqIdCount * sizeof(uint32_t)) != 0) {
            tamsec_free(grown);
            push(kFnInsertId, 55002);
            return -1;
        }
        tamsec_free(object->reqIds);
        object->reqIds = grown;
        object->reqIdCapacity = static_cast<uint32_t>(capacity);
    }
    object->reqIds[object->reqIdCount++] = requestId;
    return 0;
}

int32_t TAMSEC_SCEP_ObjSearchReqId(TAMSEC_SCEP_OBJ_S* object, uint32_t requestId, uint32_t* index) {
    for (uint32_t i = 0; object != nullptr && i < object->reqIdCount; ++i) {
        if (object->reqIds[i] == requestId) {
            if (index != nullptr) {
                *index = i;
            }
            return 0;
        }
    }
    push(kFnSearchId, 56048);
    return -1;
}

int32_t TAMSEC_SCEP_ObjDeleteReqId(TAMSEC_SCEP_OBJ_S* object, uint32_t requestId) {
    uint32_t index = 0;
    if (TAMSEC_SCEP_ObjSearchReqId(object, requestId, &index) != 0) {
        return -1;
    }
    for (uint32_t i = index; i + 1 < object->reqIdCount; ++i) {
        object->reqIds[i] = object->reqIds[i + 1];
    }
    object->reqIdCount--;
    object->reqIds[object->reqIdCount] = 0;
    return 0;
}

}  // extern "C"
