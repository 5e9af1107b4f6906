// TLS of libcurl requests: the block's TLS settings, how they reach libcurl before each send, the CA loading
// context callback and the transport-wide cipher list (the system's TLS terms, tlsterms, until a caller sets one).
#include <dirent.h>
#include <sys/stat.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "http_manager_internal.h"
#include "httptrans/http_log.h"
#include "tlsterms/tls_terms.h"

uint32_t g_use_systemCAs = 0;

namespace {

// Null or anonymous suites give no confidentiality or no server authentication: an entry that adds them is refused.
// Entries starting with "!" or "-" remove suites and are always allowed.
bool cipherListSafe(const char* list) {
    std::string entry;
    for (const char* p = list;; ++p) {
        if (*p == '\0' || *p == ':' || *p == ',' || *p == ' ' || *p == ';') {
            if (!entry.empty() && entry[0] != '!' && entry[0] != '-') {
                std::string upper;
                for (char c : entry) {
                    upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                }
                for (const char* bad : {"NULL", "ANON", "ADH", "AECDH", "COMPLEMENTOF"}) {
                    if (upper.find(bad) != std::string::npos) {
                        return false;
                    }
                }
            }
            entry.clear();
            if (*p == '\0') {
                return true;
            }
        } else {
            entry += *p;
        }
    }
}

// A cipher list a handle or the transport may use: shorter than the transport's buffer and without null or
// anonymous suites; the refusal is logged.
bool cipherListAccepted(const char* list) {
    if (std::strlen(list) >= sizeof(g_acCipherList)) {
        HTTP_LOG(HTTP_LOG_ERROR, "cipher list too long, length: %u !", static_cast<unsigned>(std::strlen(list)));
        return false;
    }
    if (!cipherListSafe(list)) {
        HTTP_LOG(HTTP_LOG_ERROR, "cipher list offers null or anonymous suites, refused !");
        return false;
    }
    return true;
}

bool hasPem(const char* name) {
    return std::strstr(name, ".pem") != nullptr || std::strstr(name, ".PEM") != nullptr;
}

bool replaceText(char*& field, const char* value) {
    if (value == nullptr) {
        return true;
    }
    char* copy = HTTP_strdup(value);
    if (copy == nullptr) {
        return false;
    }
    if (field != nullptr) {
        // The key password goes this way too: the old text is wiped.
        std::memset(field, 0, std::strlen(field));
        std::free(field);
    }
    field = copy;
    return true;
}

CURLcode sslContextCallback(CURL* curl, void* context, void* path) {
    return static_cast<CURLcode>(http_sslctxfun_CB(curl, context, path));
}

// The whole verification of the server's certificate chain while a peer check is set: the TLS mode's own
// verification (modes 2 and 4), then the check of the server's certificate. A refusal fails the handshake.
int peerCheckVerify(X509_STORE_CTX* store, void* data) {
    const auto* block = static_cast<const tagHTTP_SESSION_CB*>(data);
    if (block->enTlsMode == 2 || block->enTlsMode == 4) {
        const int verified = X509_verify_cert(store);
        if (verified <= 0) return verified;
    }
    X509* cert = X509_STORE_CTX_get0_cert(store);
    unsigned char sha256[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (cert == nullptr || X509_digest(cert, EVP_sha256(), sha256, &length) != 1 || length != 32) {
        HTTP_LOG(HTTP_LOG_ERROR, "peer check: no certificate to check, handle: %u !", block->uiHandle);
        X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
        return 0;
    }
    if (block->pfnPeerCheck(sha256, block->pvPeerCheckUser) != 0) {
        HTTP_LOG(HTTP_LOG_ERROR, "peer check refused the server's certificate, handle: %u !", block->uiHandle);
        X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
        return 0;
    }
    return 1;
}

// The context callback while a peer check is set: the CA loading of the modes that verify, then the check in
// place of the chain verification. libcurl has set the verify mode by now; the server's certificate is asked for
// in every mode, so that the check's refusal ends the handshake.
CURLcode peerCheckContextCallback(CURL* curl, void* context, void* data) {
    auto* block = static_cast<tagHTTP_SESSION_CB*>(data);
    if ((block->enTlsMode == 2 || block->enTlsMode == 4) && block->pcCaCertPath != nullptr) {
        const int loaded = http_sslctxfun_CB(curl, context, block->pcCaCertPath);
        if (loaded != 0) return static_cast<CURLcode>(loaded);
    }
    auto* ctx = static_cast<SSL_CTX*>(context);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_cert_verify_callback(ctx, peerCheckVerify, block);
    return CURLE_OK;
}

}  // namespace

extern "C" uint32_t HTTP_SessionCBDupTLS(uint32_t handle, uint32_t mode, const HTTP_TLS_S* tls) {
    if (tls == nullptr) {
        return HTTP_MGR_ERR_PARAM;
    }
    tagHTTP_SESSION_CB* block = http_LockSessionCB(handle);
    if (block == nullptr) {
        return HTTP_MGR_ERR_HANDLE;
    }
    uint32_t result = 0;
    if (block->enState == EN_HTTP_SESSION_IDLE) {
        HTTP_LOG(HTTP_LOG_ERROR, "handle has been released, handle: %u", handle);
        HTTP_LOG(HTTP_LOG_WARNING, "TRUE == http_SessionCBIsHandleBeReleased, handle: %u !", handle);
        result = HTTP_MGR_ERR_RELEASED;
    } else if ((mode == 4 || (mode == 2 && g_use_systemCAs == 0)) &&
               (tls->pcCaCertPath == nullptr || HTTP_FileExists(tls->pcCaCertPath) != 1)) {
        HTTP_LOG(HTTP_LOG_ERROR, "cacert path invalid !");
        result = HTTP_MGR_ERR_PARAM;
    } else if ((mode == 4 || (mode == 2 && g_use_systemCAs == 0)) &&
               !replaceText(block->pcCaCertPath, tls->pcCaCertPath)) {
        result = HTTP_MGR_ERR_NO_MEMORY;
    } else if ((mode == 3 || mode == 4) &&
               (tls->pcClientCertPath == nullptr || HTTP_FileExists(tls->pcClientCertPath) != 1 ||
                tls->pcClientCertType == nullptr)) {
        HTTP_LOG(HTTP_LOG_ERROR, "client cert invalid !");
        result = HTTP_MGR_ERR_PARAM;
    } else if ((mode == 3 || mode == 4) &&
               (tls->pcClientKeyPath == nullptr || HTTP_FileExists(tls->pcClientKeyPath) != 1 ||
                tls->pcClientKeyType == nullptr)) {
        HTTP_LOG(HTTP_LOG_ERROR, "client key invalid !");
        result = HTTP_MGR_ERR_PARAM;
    } else if (tls->pcCipherList != nullptr && !cipherListAccepted(tls->pcCipherList)) {
        result = HTTP_MGR_ERR_PARAM;
    } else if ((mode == 3 || mode == 4) &&
               (!replaceText(block->pcClientCertPath, tls->pcClientCertPath) ||
                !replaceText(block->pcClientCertType, tls->pcClientCertType) ||
                !replaceText(block->pcClientKeyPath, tls->pcClientKeyPath) ||
                !replaceText(block->pcClientKeyType, tls->pcClientKeyType))) {
        result = HTTP_MGR_ERR_NO_MEMORY;
    } else if ((mode == 3 || mode == 4) && tls->pcClientKeyPwd != nullptr &&
               !replaceText(block->pcClientKeyPwd, tls->pcClientKeyPwd)) {
        result = HTTP_MGR_ERR_NO_MEMORY;
    } else if (!replaceText(block->pcCipherList, tls->pcCipherList)) {
        result = HTTP_MGR_ERR_NO_MEMORY;
    } else {
        block->enTlsMode = mode;
        block->bVerifyServerHost = tls->bVerifyServerHost == 1 ? 1 : 0;
        HTTP_LOG(HTTP_LOG_INFO, "tls mode: %u", mode);
    }
    HTTP_MutexUnlock(g_mutex);
    return result;
}

uint32_t http_TlsSetVerifyServerClose(tagHTTP_SESSION_CB* block) {
    http_SetOption(block->pCurl, CURLOPT_SSL_VERIFYPEER, 0L, "CURLOPT_SSL_VERIFYPEER  fail!");
    http_SetOption(block->pCurl, CURLOPT_SSL_VERIFYHOST, 0L, "CURLOPT_SSL_VERIFYHOST  fail!");
    // Once per request: the peer of this request is not authenticated, unless the caller checks its certificate.
    if (block->pfnPeerCheck != nullptr) {
        HTTP_LOG(HTTP_LOG_INFO, "tls request checks the server's certificate itself, handle: %u !", block->uiHandle);
    } else {
        HTTP_LOG(HTTP_LOG_WARNING, "tls request runs unverified, handle: %u !", block->uiHandle);
    }
    return 0;
}

uint32_t http_TlsSetVerifyServerOpen(tagHTTP_SESSION_CB* block) {
    http_SetOption(block->pCurl, CURLOPT_SSL_VERIFYPEER, 1L, "CURLOPT_SSL_VERIFYPEER  fail!");
    http_SetOption(block->pCurl, CURLOPT_SSL_VERIFYHOST, block->bVerifyServerHost == 1 ? 2L : 0L,
              "CURLOPT_SSL_VERIFYHOST  fail!");
    return 0;
}

uint32_t http_TlsSetCaCertPath(tagHTTP_SESSION_CB* block) {
    if (block->pcCaCertPath == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "ca cert path invalid !");
        return HTTP_MGR_ERR_PARAM;
    }
    http_SetOption(block->pCurl, CURLOPT_SSL_CTX_DATA, static_cast<void*>(block->pcCaCertPath),
              "CURLOPT_SSL_CTX_DATA  fail!");
    http_SetOption(block->pCurl, CURLOPT_SSL_CTX_FUNCTION, &sslContextCallback, "CURLOPT_SSL_CTX_FUNCTION  fail!");
    // Only the anchors the callback loads are trusted.
    http_SetOption(block->pCurl, CURLOPT_CAINFO, static_cast<char*>(nullptr), "CURLOPT_CAINFO  fail!");
    http_SetOption(block->pCurl, CURLOPT_CAPATH, static_cast<char*>(nullptr), "CURLOPT_CAPATH  fail!");
    return 0;
}

uint32_t http_TlsSetClientCertInfo(tagHTTP_SESSION_CB* block) {
    if (block->pcClientCertPath == nullptr || block->pcClientCertType == nullptr ||
        block->pcClientKeyPath == nullptr || block->pcClientKeyType == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "client cert info invalid !");
        return HTTP_MGR_ERR_PARAM;
    }
    http_SetOption(block->pCurl, CURLOPT_SSLCERT, block->pcClientCertPath, "CURLOPT_SSLCERT  fail!");
    http_SetOption(block->pCurl, CURLOPT_SSLCERTTYPE, block->pcClientCertType, "CURLOPT_SSLCERTTYPE  fail!");
    http_SetOption(block->pCurl, CURLOPT_SSLKEY, block->pcClientKeyPath, "CURLOPT_SSLKEY  fail!");
    http_SetOption(block->pCurl, CURLOPT_SSLKEYTYPE, block->pcClientKeyType, "CURLOPT_SSLKEYTYPE  fail!");
    if (block->pcClientKeyPwd != nullptr) {
        http_SetOption(block->pCurl, CURLOPT_KEYPASSWD, block->pcClientKeyPwd, "CURLOPT_PARAM  fail!");
    }
    return 0;
}

uint32_t http_SetCurlTlsInfo(tagHTTP_SESSION_CB* block) {
    const uint32_t mode = block->enTlsMode;
    // The system's lowest TLS version holds in every mode, also for a request that sets no TLS of its own.
    static_assert(tlsterms::kLowestVersion == 0x0303, "TLS 1.2 is CURL_SSLVERSION_TLSv1_2");
    HTTP_LOG(HTTP_LOG_INFO, "set tls version: CURL_SSLVERSION_TLSv1_2 !");
    http_SetOption(block->pCurl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2),
                   "CURLOPT_SSLVERSION  fail!");
    HTTP_LOG(HTTP_LOG_INFO, "tlsMode:%u", mode);
    uint32_t result = 0;
    switch (mode) {
        case 1:
            http_TlsSetVerifyServerClose(block);
            break;
        case 2:
            if (g_use_systemCAs == 0) {
                result = http_TlsSetCaCertPath(block);
            }
            if (result == 0) {
                http_TlsSetVerifyServerOpen(block);
            }
            break;
        case 3:
            http_TlsSetVerifyServerClose(block);
            result = http_TlsSetClientCertInfo(block);
            break;
        case 4:
            result = http_TlsSetCaCertPath(block);
            if (result == 0) {
                http_TlsSetVerifyServerOpen(block);
                http_TlsSetClientCertInfo(block);
            }
            break;
        default:
            HTTP_LOG(HTTP_LOG_INFO, "tls close !");
            break;
    }
    if (result == 0 && block->pcCipherList != nullptr) {
        http_SetOption(block->pCurl, CURLOPT_SSL_CIPHER_LIST, block->pcCipherList, "SSL_CIPHER_LIST  fail!");
    }
    if (result == 0 && mode != 0 && block->pfnPeerCheck != nullptr) {
        // The check replaces the context callback of the CA path step, which it calls itself; a resumed session
        // would show no certificate to check.
        http_SetOption(block->pCurl, CURLOPT_SSL_CTX_DATA, static_cast<void*>(block), "CURLOPT_SSL_CTX_DATA  fail!");
        http_SetOption(block->pCurl, CURLOPT_SSL_CTX_FUNCTION, &peerCheckContextCallback,
                       "CURLOPT_SSL_CTX_FUNCTION  fail!");
        http_SetOption(block->pCurl, CURLOPT_SSL_SESSIONID_CACHE, 0L, "CURLOPT_SSL_SESSIONID_CACHE  fail!");
    }
    return result;
}

extern "C" uint32_t HTTP_SessionCBSetPeerCheck(uint32_t handle, HTTP_PEER_CHECK_FUNC check, void* user) {
    uint32_t rc = 0;
    tagHTTP_SESSION_CB* block = http_LockLiveSessionCB(handle, &rc);
    if (block == nullptr) {
        return rc;
    }
    block->pfnPeerCheck = check;
    block->pvPeerCheckUser = check != nullptr ? user : nullptr;
    HTTP_MutexUnlock(g_mutex);
    return 0;
}

int http_AddCertToSslctxByFile(void* context, const char* file) {
    if (context == nullptr || file == nullptr || file[0] == '\0') {
        HTTP_LOG(HTTP_LOG_ERROR, "para err");
        return 1;
    }
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(context));
    if (store == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "store null err");
        return 1;
    }
    X509* cert = nullptr;
    BIO* bio = BIO_new_file(file, "r");
    if (bio != nullptr) {
        cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
    }
    const bool added = cert != nullptr && X509_STORE_add_cert(store, cert) == 1;
    X509_free(cert);
    if (!added) {
        HTTP_LOG(HTTP_LOG_ERROR, "add ca failed!");
        return 1;
    }
    return 0;
}

int http_sslctxfun_CB(void* curl, void* context, void* data) {
    if (curl == nullptr || context == nullptr || data == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "curl param is null");
        return CURLE_PEER_FAILED_VERIFICATION;
    }
    const char* path = static_cast<const char*>(data);
    HTTP_LOG(HTTP_LOG_INFO, "file:%s", path);
    // A CA file of any name is one file, as the HTTPS client takes it; a folder is read for its ".pem" files.
    struct stat st {};
    if (hasPem(path) || (stat(path, &st) == 0 && S_ISREG(st.st_mode))) {
        return http_AddCertToSslctxByFile(context, path);
    }
    if (path[0] == '\0') {
        HTTP_LOG(HTTP_LOG_ERROR, "para err");
        return 1;
    }
    DIR* dir = opendir(path);
    if (dir == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "ZORP_OpenDir error");
        return 1;
    }
    const size_t length = std::strlen(path);
    const char last = path[length - 1];
    const char* separator = (last == '/' || last == '\\') ? "" : (std::strchr(path, '\\') != nullptr ? "\\" : "/");
    while (const dirent* entry = readdir(dir)) {
        if (!hasPem(entry->d_name)) {
            continue;
        }
        // The file path is bounded to 256 bytes with its terminator.
        const std::string file = (std::string(path) + separator + entry->d_name).substr(0, 255);
        if (http_AddCertToSslctxByFile(context, file.c_str()) != 0) {
            HTTP_LOG(HTTP_LOG_ERROR, "add file cert failed:%s", file.c_str());
        }
    }
    closedir(dir);
    return 0;
}

extern "C" uint32_t HTTPMGR_setOfflineCipherList(const char* list) {
    if (list == nullptr || list[0] == '\0') {
        return 0;
    }
    if (!cipherListAccepted(list)) {
        return HTTP_MGR_ERR_PARAM;
    }
    // New handles read the list under the manager lock.
    HTTP_MUTEX_HANDLE lock = g_mutex;
    if (lock != nullptr) {
        HTTP_MutexLock(lock);
    }
    std::snprintf(g_acCipherList, sizeof(g_acCipherList), "%s", list);
    if (lock != nullptr) {
        HTTP_MutexUnlock(lock);
    }
    return 0;
}

extern "C" uint32_t HTTP_SetSystemVerify(uint32_t flag) {
    g_use_systemCAs = flag;
    HTTP_LOG(HTTP_LOG_DEBUG, "g_use_systemCAs:%u", flag);
    return 0;
}
