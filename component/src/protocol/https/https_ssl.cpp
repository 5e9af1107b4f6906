// Starting the TLS layer and the control parameter sets that become TLS client contexts.
#include <strings.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include <kelto_os_adapter.h>
#include <sec_common.h>
#include <sec_list.h>
#include <sec_pki_file.h>
#include <tamsec_osal.h>

#include "../http/http_internal.h"
#include "https_internal.h"
#include "tlsterms/tls_terms.h"

extern "C" {
// Limit for the TLS handshake, in seconds. It starts at the lowest value
// QEN_HTTPS_SetSslShakeHandTimeOut accepts, and that setter writes it atomically, so another
// thread can read it without a lock. It has external C linkage, unlike the state below.
uint32_t g_ulSSL_ShakeHand_Timeout = 3;
}

namespace {

// Guards g_ulHttpsInitTimes and the whole start sequence. removeBindings holds it too, so a set
// cannot be unbound while the layer is half started.
ZORP_MUTEX_S g_stInitMutex = ZORP_MUTEX_INITIALIZER;
// Zero means the layer is not started. Only a successful QEN_HTTPS_Init adds to it and nothing
// here lowers it, so a nonzero reading stays true after the mutex is released.
uint32_t g_ulHttpsInitTimes = 0;
// Bits 2 to 5 are the switches. They are changed and read with atomic operations instead of the
// mutex.
uint32_t g_ulHTTPSClientDebugSwitch = 0;

constexpr char kVersion[] = "Velkaro HTTPS client TLS layer 1.0";
// The TLS terms of every client that sets none of its own: the system's (tlsterms), in this library's forms, the
// version bits and the suites as 0x03000000 plus the suite number.
static_assert(tlsterms::kLowestVersion == 0x0303, "TLS 1.2 is QEN_HTTPS_TLSV12, which lets TLS 1.3 in with it");
// New parameter sets start with this single version bit, so in buildContext only the TLS 1.2 row
// of kVersionBits applies unless QEN_HTTPS_SetSslVersion replaces the mask.
constexpr uint16_t kDefaultVersions = QEN_HTTPS_TLSV12;
// Built at compile time from the shared suite table, keeping its order. A suite numbered 0xC02F
// would come out as 0x0300C02F.
constexpr std::array<uint32_t, tlsterms::kSuiteCount> kDefaultCiphers = [] {
    std::array<uint32_t, tlsterms::kSuiteCount> out{};
    for (size_t i = 0; i < tlsterms::kSuiteCount; ++i) out[i] = 0x03000000u | tlsterms::kSuites[i].id;
    return out;
}();
constexpr uint32_t kDefaultCipherCount = static_cast<uint32_t>(kDefaultCiphers.size());
// Sizes the array on the stack in QEN_HTTPS_SetTrustCaFileListInDir and ends its directory loop,
// so the two cannot disagree.
constexpr uint32_t kMaxDirFiles = 10;
constexpr long kBaseOptions = 0x87000400;

// Pairs a bit of usSslVersion with the library option that turns that version off.
struct VersionBit {
    uint16_t bit;
    uint32_t option;
};
// buildContext clears the option of each row whose bit is set. A version bit without a row here
// has no effect on the options.
constexpr VersionBit kVersionBits[] = {{QEN_HTTPS_SSLV2, TAMSEC_SSL_OP_NO_SSLv2},
                                       {QEN_HTTPS_SSLV3, TAMSEC_SSL_OP_NO_SSLv3},
                                       {QEN_HTTPS_TLSV10, TAMSEC_SSL_OP_NO_TLSv1},
                                       {QEN_HTTPS_TLSV11, TAMSEC_SSL_OP_NO_TLSv1_1},
                                       {QEN_HTTPS_TLSV12, TAMSEC_SSL_OP_NO_TLSv1_2}};

// Replaces *field with a copy of text (null for null): 0, or QEN_HTTPS_ERR_NO_MEMORY with the field empty.
uint32_t replaceText(char** field, const char* text) {
    // The old text is freed before the new one is copied, so text must not point into the field's
    // current string, and after a failed copy the old value is gone as well.
    HTTP_Free(*field);
    *field = nullptr;
    if (text == nullptr) {
        return 0;
    }
    *field = ZORP_StrDup(text);
    return *field == nullptr ? QEN_HTTPS_ERR_NO_MEMORY : 0;
}

// Wipes the password before its memory goes back to the heap, then clears the pointer so that a
// second call does nothing. Use this for pcKeyPassword instead of a plain HTTP_Free.
void freePassword(QEN_HTTPS_CTL_PARA_S* set) {
    if (set->pcKeyPassword != nullptr) {
        kelto_memset_s(set->pcKeyPassword, std::strlen(set->pcKeyPassword), 0, std::strlen(set->pcKeyPassword));
        HTTP_Free(set->pcKeyPassword);
        set->pcKeyPassword = nullptr;
    }
}

// The gate in front of changes to a set's settings. Once QEN_HTTPS_FinalCtlPara has set ulState,
// the context is already built from the fields, and later edits would no longer reach it.
uint32_t checkEditable(const QEN_HTTPS_CTL_PARA_S* set) {
    if (set == nullptr) {
        return QEN_HTTPS_ERR_PARA;
    }
    return set->ulState != 0 ? QEN_HTTPS_ERR_FINALISED : 0;
}

// The first certificate of a CA file, or null (logged under function).
X509_CERT_S* readCaFile(const char* function, const char* path, uint32_t type, const char* password) {
    if (type == QEN_HTTPS_FILE_DER) {
        uint8_t* bytes = nullptr;
        // The whole file is read into a buffer that this function owns. It is freed on the failure
        // path and again right after decoding, because the certificate is used without it from
        // then on.
        const uint32_t length = SEC_readDERCodeFromFile(&bytes, path);
        if (length == 0 || bytes == nullptr) {
            tamsec_free(bytes);
            HTTP_LOG_PRINT(HTTP_LOG_ERR, function, HTTP_FILE, __LINE__, "[%s-%d]: %s Bad Rootcertificate length \n",
                           HTTP_FILE, __LINE__, path);
            return nullptr;
        }
        uint32_t used = 0;
        X509_CERT_S* cert = X509_decodeCert(bytes, length, &used);
        tamsec_free(bytes);
        if (cert == nullptr) {
            HTTP_LOG_PRINT(HTTP_LOG_ERR, function, HTTP_FILE, __LINE__, "[%s-%d]: %s Bad Rootcertificate format \n",
                           HTTP_FILE, __LINE__, path);
        }
        return cert;
    }
    if (type != QEN_HTTPS_FILE_PEM && type != QEN_HTTPS_FILE_PFX) {
        HTTP_LOG_PRINT(HTTP_LOG_ERR, function, HTTP_FILE, __LINE__, "[%s-%d]: %s Bad Rootcertificate filetype",
                       HTTP_FILE, __LINE__, path);
        return nullptr;
    }
    // A PFX file can only come from the CA list, since QEN_HTTPS_SetTrustCaFile refuses that type.
    // Its password is the set's private key password, and an empty one is refused before the file
    // is opened.
    if (type == QEN_HTTPS_FILE_PFX && (password == nullptr || password[0] == '\0')) {
        HTTP_LOG_PRINT(HTTP_LOG_ERR, function, HTTP_FILE, __LINE__, "[%s-%d]: %s Can't get password for the pfx file",
                       HTTP_FILE, __LINE__, path);
        return nullptr;
    }
    // A PEM file may come without a password. The empty string gives strlen and the reader a valid
    // pointer with length 0.
    const char* p = password != nullptr ? password : "";
    SEC_List_S* list = nullptr;
    if (SEC_PKI_readCertFromFile(path, type, reinterpret_cast<const uint8_t*>(p),
                                 static_cast<uint32_t>(std::strlen(p)), &list) != 0) {
        HTTP_LOG_PRINT(HTTP_LOG_ERR, function, HTTP_FILE, __LINE__, "[%s-%d]: %s Bad Rootcertificate format",
                       HTTP_FILE, __LINE__, path);
        return nullptr;
    }
    // Later certificates of the file are not used; the first is kept beyond the list.
    X509_CERT_S* cert = SEC_dupCertificate(static_cast<X509_CERT_S*>(SEC_LIST_first(list)));
    // The list's certificates and the list head are released separately. The duplicate taken above
    // is not in the list, so it survives and passes to the caller.
    SEC_LIST_deleteAll(list, reinterpret_cast<SEC_LIST_FREE_FUNC>(X509_freeCert));
    tamsec_free(list);
    if (cert == nullptr) {
        HTTP_LOG_PRINT(HTTP_LOG_ERR, function, HTTP_FILE, __LINE__, "[%s-%d]: %s Bad Rootcertificate format",
                       HTTP_FILE, __LINE__, path);
    }
    return cert;
}

// Loads one CA file into the context's store: the store's add result (1, 0, -1), or -2 when nothing reached it.
int loadCaFile(TAMSEC_SSL_CTX_S* ctx, const char* function, const char* path, uint32_t type, const char* password) {
    X509_CERT_S* cert = readCaFile(function, path, type, password);
    if (cert == nullptr) {
        return -2;
    }
    // The store takes the extended form of a certificate. The decoded one is needed only for this
    // conversion and is freed whether or not the conversion worked.
    X509_CERT_EXTENDED_S* copy = X509_createCertExtnd(cert);
    X509_freeCert(cert);
    if (copy == nullptr) {
        HTTP_LOG_PRINT(HTTP_LOG_ERR, function, HTTP_FILE, __LINE__,
                       "[%s-%d]: %s Malloc failure when use the root certificate", HTTP_FILE, __LINE__, path);
        return -2;
    }
    // The extended certificate is freed whatever the store answers, so nothing is left for the
    // caller to release. Results 0 and -1 are logged here, and the caller decides whether they
    // count as failures.
    const int added = X509_storeAddCert(SSL_ctxGetCertStore(ctx), copy);
    X509_freeCertExtended(copy);
    if (added == 0) {
        HTTP_LOG_PRINT(HTTP_LOG_ERR, function, HTTP_FILE, __LINE__, "[%s-%d]: %s Can't add certificate into store",
                       HTTP_FILE, __LINE__, path);
    } else if (added == -1) {
        HTTP_LOG_PRINT(HTTP_LOG_ERR, function, HTTP_FILE, __LINE__, "[%s-%d]: %s The certificate is being loaded again",
                       HTTP_FILE, __LINE__, path);
    }
    return added;
}

// Copies the set's choices into a fresh context and stops at the first failure with a code for
// that step. The caller frees the context on failure, so steps already done need no undoing here.
uint32_t buildContext(QEN_HTTPS_CTL_PARA_S* set, TAMSEC_SSL_CTX_S* ctx) {
    // The password goes in first because loading the private key below may need it to decrypt the
    // file.
    if (set->pcKeyPassword != nullptr && SSL_ctxSetDefaultPasswd_cb(ctx, set->pcKeyPassword) != 1) {
        return QEN_HTTPS_ERR_PASSWORD;
    }
    if (set->pcCertChainFile != nullptr) {
        // Results 0 and -1 have separate error codes, here and for the private key, so the caller
        // can tell the two library failures apart. Other results pass.
        const int result = SSL_ctxUseCertificateChainFile(ctx, set->pcCertChainFile);
        if (result == 0) {
            return QEN_HTTPS_ERR_CHAIN_0;
        }
        if (result == -1) {
            return QEN_HTTPS_ERR_CHAIN_M1;
        }
    }
    if (set->pcPrivateKeyFile != nullptr) {
        const int result = SSL_ctxUsePrivateKeyFile(ctx, set->pcPrivateKeyFile, static_cast<int>(set->ulPrivateKeyType));
        if (result == 0) {
            return QEN_HTTPS_ERR_KEY_0;
        }
        if (result == -1) {
            return QEN_HTTPS_ERR_KEY_M1;
        }
    }
    // The single CA file has to be newly added: an answer of -1, already in the store, fails here,
    // while the file list below accepts it.
    if (set->pcTrustCaFile != nullptr &&
        loadCaFile(ctx, "httpsCtxUseRootCertificateFile", set->pcTrustCaFile, set->ulTrustCaFileType,
                   set->pcKeyPassword) != 1) {
        return QEN_HTTPS_ERR_CA;
    }
    if (set->pstCaFileList != nullptr) {
        // The last file that reached the store decides: added or already there.
        int outcome = 0;
        // Files that never reach the store (-2) leave the outcome alone. Results 1, -2, -1 end at
        // outcome 1 and pass; results 1, 0, -2 end at 0 and fail; a list where every file gives -2
        // keeps the starting 0 and fails.
        for (uint32_t i = 0; i < set->ulCaFileNum; ++i) {
            const QEN_HTTPS_CA_FILE_S& file = set->pstCaFileList[i];
            const int added = loadCaFile(ctx, "httpsCtxUseRootCertificateFileList", file.acFileName, file.ulFileType,
                                         set->pcKeyPassword);
            if (added != -2) {
                outcome = added != 0 ? 1 : 0;
            }
        }
        if (outcome != 1) {
            return QEN_HTTPS_ERR_CA;
        }
    }
    // Only the mode is handed over. The callback argument is null, so set->pfnVerify is not
    // installed in the context at this point.
    if (SSL_ctxSetVerify(ctx, static_cast<int>(set->ulVerifyMode), nullptr) != 1) {
        return QEN_HTTPS_ERR_VERIFY;
    }
    // The depth is fixed; no field of the set changes it.
    SSL_ctxSetVerifyDepth(ctx, 10);
    if (set->pulCipherList == nullptr || set->ulCipherNum == 0) {
        // The defaults are stored in the set itself through the public setter. That works only
        // because ulState is still 0 here, which is why QEN_HTTPS_FinalCtlPara marks the set as
        // final after this function returns. They stay in the set even if a later step fails.
        const uint32_t stored = QEN_HTTPS_SetCipherList(set, kDefaultCiphers.data(), kDefaultCipherCount);
        if (stored != 0) {
            return stored;
        }
    }
    if (SSL_ctxSetCipherList(ctx, set->pulCipherList, set->ulCipherNum) != 1) {
        return QEN_HTTPS_ERR_CIPHER;
    }
    // The loop only clears bits, so a version that was not chosen keeps whatever kBaseOptions
    // holds for it. The cast restores the same 32 bits where long is 32 bits wide and the constant
    // became negative.
    uint32_t options = static_cast<uint32_t>(kBaseOptions);
    for (const VersionBit& row : kVersionBits) {
        if ((set->usSslVersion & row.bit) != 0) {
            options &= ~row.option;
        }
    }
    SSL_ctxCtrl(ctx, TAMSEC_SSL_CTRL_OPTIONS, static_cast<long>(options), nullptr);
    // Clearing the option bit is not the whole job for TLS 1.2: it is also switched on through a
    // call of its own.
    if ((set->usSslVersion & QEN_HTTPS_TLSV12) != 0) {
        TAMSEC_SSL_ctxEnableTLS12(ctx);
    }
    return 0;
}

// Compares the last three characters without regard to case, so root.PEM and root.pem both match.
// The length test keeps the pointer from moving before the start of a shorter name.
bool endsWithPem(const char* name) {
    const size_t length = std::strlen(name);
    return length >= 3 && strcasecmp(name + length - 3, "pem") == 0;
}

// Returns the count read under the mutex. A caller that meets a first start in progress waits for
// it and sees its result.
uint32_t layerStarted() {
    ZORP_MutexLock(&g_stInitMutex);
    const uint32_t times = g_ulHttpsInitTimes;
    ZORP_MutexUnLock(&g_stInitMutex);
    return times;
}

// Takes the set out of the URL table and the session store. Both are created by QEN_HTTPS_Init, so
// with a count of 0 there is nothing to search and the calls are skipped.
void removeBindings(QEN_HTTPS_CTL_PARA_S* set) {
    ZORP_MutexLock(&g_stInitMutex);
    if (g_ulHttpsInitTimes != 0) {
        URLCTL_RemoveHnd(set);
        SSLSES_RemoveSet(set);
    }
    ZORP_MutexUnLock(&g_stInitMutex);
}

}  // namespace

extern "C" {

uint32_t QEN_HTTPS_Init(void) {
    // The whole first start runs under the mutex, so concurrent first calls start the layer once.
    ZORP_MutexLock(&g_stInitMutex);
    // Later calls only add to the count; the layer itself is started once.
    if (g_ulHttpsInitTimes != 0) {
        ++g_ulHttpsInitTimes;
        ZORP_MutexUnLock(&g_stInitMutex);
        return 0;
    }
    uint32_t result = SSL_libraryInit() == 1 ? 0 : QEN_HTTPS_ERR_LIB_INIT;
    // Each step runs only if the ones before it succeeded, and a failure tears down the finished
    // ones in reverse order. If SSLSES_init fails, for example, SSLSOC_destroy runs and then
    // URLCTL_destroy. The count stays 0, so the next call tries the whole sequence again.
    if (result == 0 && (result = URLCTL_init()) == 0) {
        if ((result = SSLSOC_init()) != 0) {
            URLCTL_destroy();
        } else if ((result = SSLSES_init()) != 0) {
            SSLSOC_destroy();
            URLCTL_destroy();
        } else if ((result = init_pthread_locking()) != 0) {
            SSLSES_destroy();
            SSLSOC_destroy();
            URLCTL_destroy();
        }
    }
    if (result == 0) {
        ++g_ulHttpsInitTimes;
    }
    ZORP_MutexUnLock(&g_stInitMutex);
    return result;
}

// Leaves the layer and its count as they are, so sets and bindings remain usable after this call.
uint32_t QEN_HTTPS_Uninit(void) { return 0; }

uint32_t QEN_HTTPS_GetInitTimes(void) { return layerStarted(); }

unsigned long QEN_HTTPS_SslLibGetLastError(void) { return SSL_getLastError(); }

uint32_t QEN_HTTPS_GetVersion(char* buffer, uint32_t length) {
    // The buffer needs room for the terminating zero too: the text has 34 characters, so 34 bytes
    // are refused and 35 are enough. The copy below uses sizeof, which includes that zero.
    if (buffer == nullptr || length <= std::strlen(kVersion)) {
        return QEN_HTTPS_ERR_PARA;
    }
    std::memcpy(buffer, kVersion, sizeof kVersion);
    return 0;
}

// Values 2 to 5 each turn on the bit of that number, so 3 adds 0x08 and leaves the others on.
// Value 0 clears all four through the mask 0x3C; other values change nothing. The first argument
// is ignored.
void QEN_HTTPS_DebugSwitchSet(uint32_t, uint32_t value) {
    if (value >= 2 && value <= 5) {
        __atomic_fetch_or(&g_ulHTTPSClientDebugSwitch, 1u << value, __ATOMIC_RELAXED);
    } else if (value == 0) {
        __atomic_fetch_and(&g_ulHTTPSClientDebugSwitch, ~0x3Cu, __ATOMIC_RELAXED);
    }
}

uint32_t QEN_HTTPS_DebugSwitchGet(void) { return __atomic_load_n(&g_ulHTTPSClientDebugSwitch, __ATOMIC_RELAXED); }

uint32_t QEN_HTTPS_SetSslShakeHandTimeOut(uint32_t seconds) {
    if (seconds < 3 || seconds > 60) {
        return QEN_HTTPS_ERR_PARA;
    }
    __atomic_store_n(&g_ulSSL_ShakeHand_Timeout, seconds, __ATOMIC_RELAXED);
    return 0;
}

int QEN_HTTPS_setCAKeyUsageMandatoryCheck(int flag) { return SSL_setCAKeyUsageMandatoryCheck(flag); }

// Returns the full number of suites even when max is smaller and only the first max were copied. A
// call with a null out gives the size to allocate.
uint32_t QEN_HTTPS_GetDefaultCipherList(uint32_t* out, uint32_t max) {
    if (out != nullptr) {
        std::copy_n(kDefaultCiphers.data(), std::min(kDefaultCipherCount, max), out);
    }
    return kDefaultCipherCount;
}

uint32_t QEN_HTTPS_CreateCtlPara(QEN_HTTPS_CTL_PARA_S** set) {
    if (set == nullptr) {
        return QEN_HTTPS_ERR_PARA;
    }
    auto* created = static_cast<QEN_HTTPS_CTL_PARA_S*>(
        ZORP_MemMallocS(sizeof(QEN_HTTPS_CTL_PARA_S), 0, __LINE__, HTTP_FILE));
    if (created == nullptr) {
        return QEN_HTTPS_ERR_NO_MEMORY;
    }
    // Only the version mask gets a value here. The other functions count on the remaining fields
    // starting as zero: ulState 0 makes the set editable, and a null pointer means the item was
    // not set.
    created->usSslVersion = kDefaultVersions;
    *set = created;
    HTTP_LOG(HTTP_LOG_TRACE, "[%s-%d]: QEN_HTTPS_CreateCtlPara %x \n", HTTP_FILE, __LINE__,
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(created)));
    return 0;
}

uint32_t QEN_HTTPS_SetSslVersion(QEN_HTTPS_CTL_PARA_S* set, uint32_t mask) {
    // Only the low 16 bits of mask are examined. The accepted bits are 0x04, 0x08 and 0x10 in any
    // combination: 0x14 passes, 0x05 is refused because of bit 0, and 0 is refused so that a set
    // cannot end up with no version.
    const uint16_t low = static_cast<uint16_t>(mask);
    if (set == nullptr || low == 0 || (low & ~0x1Cu) != 0) {
        return QEN_HTTPS_ERR_PARA;
    }
    if (set->ulState != 0) {
        return QEN_HTTPS_ERR_FINALISED;
    }
    set->usSslVersion = low & 0x1C;
    return 0;
}

uint32_t QEN_HTTPS_SetCertificateChainFile(QEN_HTTPS_CTL_PARA_S* set, const char* path, uint32_t type) {
    if (set == nullptr || path == nullptr || type != QEN_HTTPS_FILE_PEM) {
        return QEN_HTTPS_ERR_PARA;
    }
    if (const uint32_t state = checkEditable(set)) {
        return state;
    }
    // The file is not opened here. A wrong path shows up only when QEN_HTTPS_FinalCtlPara loads
    // the chain.
    set->ulCertChainType = QEN_HTTPS_FILE_PEM;
    return replaceText(&set->pcCertChainFile, path);
}

uint32_t QEN_HTTPS_SetPrivateKeyFile(QEN_HTTPS_CTL_PARA_S* set, const char* path, uint32_t type,
                                     const char* password) {
    if (set == nullptr || path == nullptr || type != QEN_HTTPS_FILE_PEM) {
        return QEN_HTTPS_ERR_PARA;
    }
    if (const uint32_t state = checkEditable(set)) {
        return state;
    }
    set->ulPrivateKeyType = QEN_HTTPS_FILE_PEM;
    if (const uint32_t copied = replaceText(&set->pcPrivateKeyFile, path)) {
        return copied;
    }
    // A null password keeps the one stored by an earlier call. If copying a new one fails, the key
    // path is dropped too, so the set does not hold a key without the password given for it.
    if (password != nullptr) {
        freePassword(set);
        if (replaceText(&set->pcKeyPassword, password) != 0) {
            HTTP_Free(set->pcPrivateKeyFile);
            set->pcPrivateKeyFile = nullptr;
            return QEN_HTTPS_ERR_NO_MEMORY;
        }
    }
    return 0;
}

uint32_t QEN_HTTPS_SetTrustCaFile(QEN_HTTPS_CTL_PARA_S* set, const char* path, uint32_t type) {
    if (set == nullptr || path == nullptr || (type != QEN_HTTPS_FILE_PEM && type != QEN_HTTPS_FILE_DER)) {
        return QEN_HTTPS_ERR_PARA;
    }
    if (const uint32_t state = checkEditable(set)) {
        return state;
    }
    // DER is accepted here besides PEM, because readCaFile has its own branch for it. The type is
    // kept for that choice at finalisation.
    set->ulTrustCaFileType = type;
    return replaceText(&set->pcTrustCaFile, path);
}

uint32_t QEN_HTTPS_SetTrustCaFileList(QEN_HTTPS_CTL_PARA_S* set, const QEN_HTTPS_CA_FILE_S* list, uint32_t count) {
    if (set == nullptr || list == nullptr || count == 0) {
        if (set != nullptr && list != nullptr) {
            HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: Bad parameters \n", HTTP_FILE, __LINE__);
        }
        return QEN_HTTPS_ERR_PARA;
    }
    if (const uint32_t state = checkEditable(set)) {
        return state;
    }
    HTTP_Free(set->pstCaFileList);
    // The count goes to 0 before the new allocation and is set again only after the copy, so a
    // failure leaves a null list with count 0 and not a count for an array that is gone.
    set->ulCaFileNum = 0;
    set->pstCaFileList = static_cast<QEN_HTTPS_CA_FILE_S*>(
        ZORP_MemMallocD(sizeof(QEN_HTTPS_CA_FILE_S) * count, __LINE__, HTTP_FILE));
    if (set->pstCaFileList == nullptr) {
        return QEN_HTTPS_ERR_NO_MEMORY;
    }
    std::memcpy(set->pstCaFileList, list, sizeof(QEN_HTTPS_CA_FILE_S) * count);
    // A name that fills its field is cut rather than read past its end.
    for (uint32_t i = 0; i < count; ++i) {
        set->pstCaFileList[i].acFileName[sizeof set->pstCaFileList[i].acFileName - 1] = '\0';
    }
    set->ulCaFileNum = count;
    return 0;
}

uint32_t QEN_HTTPS_SetTrustCaFileListInDir(QEN_HTTPS_CTL_PARA_S* set, const char* directory) {
    if (set == nullptr || directory == nullptr) {
        return QEN_HTTPS_ERR_PARA;
    }
    QEN_HTTPS_CA_FILE_S files[kMaxDirFiles];
    std::memset(files, 0, sizeof files);
    DIR* dir = ZORP_OpenDir(directory);
    if (dir == nullptr) {
        HTTP_LOG_PRINT(HTTP_LOG_ERR, "QEN_HTTPS_GetCaCertList", HTTP_FILE, __LINE__, "[%s-%d]: ZORP_OpenDir error",
                       HTTP_FILE, __LINE__);
        return QEN_HTTPS_ERR_DIR;
    }
    uint32_t found = 0;
    struct dirent entry;
    struct dirent* result = nullptr;
    // Stops at ten matching files, at the end of the folder or at a read error, and keeps what was
    // found so far. Entries come in the order the system returns them, so in a larger folder that
    // order decides which ten are taken.
    while (found < kMaxDirFiles && ZORP_ReadDir_S(dir, &entry, &result) == 0 && result != nullptr) {
        if (std::strcmp(result->d_name, ".") == 0 || std::strcmp(result->d_name, "..") == 0 ||
            !endsWithPem(result->d_name)) {
            continue;
        }
        // The folder (at most 255 characters), "/" and the name, cut to the field.
        std::string path(directory, strnlen(directory, 255));
        path += "/";
        path += result->d_name;
        // One byte is kept back for the terminating zero, so a path that is too long is shortened
        // to the field size less one.
        const size_t copied = std::min(path.size(), sizeof files[found].acFileName - 1);
        std::memcpy(files[found].acFileName, path.data(), copied);
        files[found].acFileName[copied] = '\0';
        files[found].ulFileType = QEN_HTTPS_FILE_PEM;
        ++found;
    }
    ZORP_CloseDir(dir);
    // An empty result is refused by the list setter because its count is 0. Any refusal there,
    // including that of a finalised set, reaches the caller as QEN_HTTPS_ERR_CA_LIST.
    return QEN_HTTPS_SetTrustCaFileList(set, files, found) == 0 ? 0 : QEN_HTTPS_ERR_CA_LIST;
}

uint32_t QEN_HTTPS_SetVerifyMode(QEN_HTTPS_CTL_PARA_S* set, uint32_t mode) {
    if (set == nullptr || mode > 1) {
        return QEN_HTTPS_ERR_PARA;
    }
    if (const uint32_t state = checkEditable(set)) {
        return state;
    }
    set->ulVerifyMode = mode;
    return 0;
}

uint32_t QEN_HTTPS_SetVerify(QEN_HTTPS_CTL_PARA_S* set, QEN_HTTPS_VERIFY_FUNC callback) {
    if (set == nullptr || callback == nullptr) {
        return QEN_HTTPS_ERR_PARA;
    }
    if (const uint32_t state = checkEditable(set)) {
        return state;
    }
    set->pfnVerify = callback;
    return 0;
}

uint32_t QEN_HTTPS_SetCipherList(QEN_HTTPS_CTL_PARA_S* set, const uint32_t* list, uint32_t count) {
    if (set == nullptr || list == nullptr) {
        return QEN_HTTPS_ERR_PARA;
    }
    if (const uint32_t state = checkEditable(set)) {
        return state;
    }
    // An empty list is accepted but changes nothing: suites stored earlier stay in force.
    if (count == 0) {
        return 0;
    }
    HTTP_Free(set->pulCipherList);
    // Cleared before the allocation, so a failed one leaves the set with no list, and buildContext
    // would then use the default suites.
    set->ulCipherNum = 0;
    set->pulCipherList = static_cast<uint32_t*>(ZORP_MemMallocD(sizeof(uint32_t) * count, __LINE__, HTTP_FILE));
    if (set->pulCipherList == nullptr) {
        return QEN_HTTPS_ERR_NO_MEMORY;
    }
    std::memcpy(set->pulCipherList, list, sizeof(uint32_t) * count);
    set->ulCipherNum = count;
    return 0;
}

// Turns the editable set into one that owns a TLS context. After a failure the set stays editable,
// so the caller can correct a setting and call again; each attempt starts with a new context.
uint32_t QEN_HTTPS_FinalCtlPara(QEN_HTTPS_CTL_PARA_S* set) {
    if (const uint32_t state = checkEditable(set)) {
        return state;
    }
    const TAMSEC_SSL_METHOD_S* method = SSL_clientMethod();
    if (method == nullptr) {
        return QEN_HTTPS_ERR_METHOD;
    }
    TAMSEC_SSL_CTX_S* ctx = SSL_ctxNew(method);
    if (ctx == nullptr) {
        return QEN_HTTPS_ERR_CTX;
    }
    const uint32_t result = buildContext(set, ctx);
    if (result != 0) {
        // The library error is read before the context is freed, so the freeing cannot disturb it.
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: QEN_HTTPS_FinalCtlPara failed 0x%x (TLS library error %lu)\n", HTTP_FILE,
                 __LINE__, result, SSL_getLastError());
        SSL_ctxFree(ctx);
        return result;
    }
    // The context is stored before the state changes, so ulState 1 means that pstSslCtx is there.
    set->pstSslCtx = ctx;
    set->ulState = 1;
    return 0;
}

uint32_t QEN_HTTPS_SetDefaultCtlPara(QEN_HTTPS_CTL_PARA_S* set) {
    if (set == nullptr) {
        return QEN_HTTPS_ERR_PARA;
    }
    // A set can be built and finalised without the layer check, but binding it needs the URL table
    // that QEN_HTTPS_Init creates.
    if (layerStarted() == 0) {
        return QEN_HTTPS_ERR_NOT_INIT;
    }
    if (set->ulState != 1) {
        return QEN_HTTPS_ERR_NOT_FINAL;
    }
    return URLCTL_SetDefaultHnd(set);
}

uint32_t QEN_HTTPS_SetCtlParaToUrl(const char* url, QEN_HTTPS_CTL_PARA_S* set) {
    if (url == nullptr || set == nullptr) {
        return QEN_HTTPS_ERR_PARA;
    }
    if (layerStarted() == 0) {
        return QEN_HTTPS_ERR_NOT_INIT;
    }
    if (set->ulState != 1) {
        return QEN_HTTPS_ERR_NOT_FINAL;
    }
    // pcUrl may change on a finalised set because it is not part of the TLS context. The set keeps
    // this text even when URLCTL_SetUrlHnd then reports an error.
    if (replaceText(&set->pcUrl, url) != 0) {
        return QEN_HTTPS_ERR_NO_MEMORY;
    }
    return URLCTL_SetUrlHnd(url, set);
}

// Undoes the binding but does not free the set. It keeps its context and finalised state, so it
// can be bound again later.
void QEN_HTTPS_DeleteCtlParaToUrl(QEN_HTTPS_CTL_PARA_S* set) {
    if (set != nullptr) {
        removeBindings(set);
    }
}

void QEN_HTTPS_DestroyCtlPara(QEN_HTTPS_CTL_PARA_S* set) {
    if (set == nullptr) {
        return;
    }
    HTTP_LOG(HTTP_LOG_TRACE, "[%s-%d]: QEN_HTTPS_DestroyCtlPara %x \n", HTTP_FILE, __LINE__,
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(set)));
    // Unbinding comes first, so that new connections can no longer find the set through the tables
    // while it is being taken apart.
    removeBindings(set);
    // A handshake of a connection still in the table checks the server through the set under the table lock:
    // the set is freed only after no socket names it and no such check runs.
    https_detail::forgetSet(set);
    SSL_ctxFree(set->pstSslCtx);
    HTTP_Free(set->pulCipherList);
    HTTP_Free(set->pcCertChainFile);
    HTTP_Free(set->pcPrivateKeyFile);
    HTTP_Free(set->pcTrustCaFile);
    freePassword(set);
    HTTP_Free(set->pcUrl);
    HTTP_Free(set->pstCaFileList);
    HTTP_Free(set);
}

}  // extern "C"
