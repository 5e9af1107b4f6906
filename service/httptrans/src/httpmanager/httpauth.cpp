// Proxy, reverse-proxy and server authentication: the settings kept in the block and how each send hands them to
// libcurl. The proxy password stays encrypted in the block until the moment it is given to libcurl.
#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "http_manager_internal.h"
#include "httptrans/curl_adapt.h"
#include "httptrans/http_log.h"
#include "httptrans/kelto_http_pwd.h"

namespace {

constexpr size_t kProxyCipherSize = 512;
// The client-nonce option of the libcurl build the transport was first made with; Debian's libcurl lacks it, so
// setting it fails and is only logged (libcurl then draws its own nonce).
constexpr int kCurlOptCnonce = 10286;

bool empty(const char* text) {
    return text == nullptr || text[0] == '\0';
}

void wipeFree(char*& text) {
    if (text != nullptr) {
        std::memset(text, 0, std::strlen(text));
        std::free(text);
        text = nullptr;
    }
}

}  // namespace

extern "C" uint32_t HTTP_SessionCBDupAuth(uint32_t handle, uint32_t mode, const HTTP_AUTH_S* auth) {
    if (mode != 0 && auth == nullptr) {
        return HTTP_MGR_ERR_PARAM;
    }
    uint32_t locked = 0;
    tagHTTP_SESSION_CB* block = http_LockLiveSessionCB(handle, &locked);
    if (block == nullptr) {
        return locked;
    }
    block->enServerAuthMode = mode;
    HTTP_LOG(HTTP_LOG_INFO, "handle : %u,  auth mode: %u, ", handle, mode);
    if (mode == 0) {
        HTTP_MutexUnlock(g_mutex);
        return 0;
    }
    char* user = HTTP_strdup(auth->pcUserName != nullptr ? auth->pcUserName : "");
    char* password = user != nullptr ? HTTP_strdup(auth->pcPassword != nullptr ? auth->pcPassword : "") : nullptr;
    char* cnonce = nullptr;
    const bool wantCnonce = !empty(auth->pcCnonce);
    if (password != nullptr && wantCnonce) {
        static const char kHex[] = "0123456789abcdef";
        const size_t length = std::strlen(auth->pcCnonce);
        cnonce = static_cast<char*>(std::malloc(length * 2 + 1));
        for (size_t i = 0; cnonce != nullptr && i < length; ++i) {
            const auto byte = static_cast<unsigned char>(auth->pcCnonce[i]);
            cnonce[2 * i] = kHex[byte >> 4];
            cnonce[2 * i + 1] = kHex[byte & 15];
        }
        if (cnonce != nullptr) {
            cnonce[length * 2] = '\0';
        }
    }
    if (user == nullptr || password == nullptr || (wantCnonce && cnonce == nullptr)) {
        HTTP_LOG(HTTP_LOG_ERROR, "HTTP_strdup fail !");
        wipeFree(user);
        wipeFree(password);
        HTTP_MutexUnlock(g_mutex);
        return HTTP_MGR_ERR_NO_MEMORY;
    }
    wipeFree(block->pcUserName);
    wipeFree(block->pcPassword);
    std::free(block->pcCnonce);
    block->pcUserName = user;
    block->pcPassword = password;
    block->pcCnonce = cnonce;
    if (cnonce != nullptr) {
        HTTP_LOG(HTTP_LOG_DEBUG, "handle : %u, hex cnonce : %s", handle, cnonce);
    }
    HTTP_MutexUnlock(g_mutex);
    return 0;
}

extern "C" uint32_t HTTP_SessionCBDupProxy(uint32_t handle, const HTTP_PROXY_S* proxy) {
    if (proxy == nullptr) {
        return HTTP_MGR_ERR_PARAM;
    }
    uint32_t locked = 0;
    tagHTTP_SESSION_CB* block = http_LockLiveSessionCB(handle, &locked);
    if (block == nullptr) {
        return locked;
    }
    auto done = [](uint32_t rc) {
        HTTP_MutexUnlock(g_mutex);
        return rc;
    };
    if (empty(proxy->pcProxyIP)) {
        HTTP_LOG(HTTP_LOG_WARNING, "proxyIP is NULL !");
        return done(0);
    }
    if (proxy->uiAuthMode != 0 && empty(proxy->pcUserName)) {
        HTTP_LOG(HTTP_LOG_WARNING, "proxyUserName is NULL !");
        return done(0);
    }
    if (proxy->uiAuthMode != 0 && empty(proxy->pcPassword)) {
        HTTP_LOG(HTTP_LOG_WARNING, "proxyPd is NULL !");
        return done(0);
    }
    tagHTTP_PROXY_CB& kept = block->stProxy;
    char* ip = HTTP_strdup(proxy->pcProxyIP);
    if (ip == nullptr) {
        return done(HTTP_MGR_ERR_NO_MEMORY);
    }
    std::free(kept.proxyIP);
    kept.proxyIP = ip;
    kept.proxyAuthMode = proxy->uiAuthMode;
    kept.proxyPort = proxy->uiProxyPort;
    if (proxy->uiAuthMode == 0) {
        return done(0);
    }
    char* user = HTTP_strdup(proxy->pcUserName);
    if (user == nullptr) {
        return done(HTTP_MGR_ERR_NO_MEMORY);
    }
    std::free(kept.proxyUserName);
    kept.proxyUserName = user;
    uint8_t key[32];
    uint8_t iv[16];
    uint8_t cipher[kProxyCipherSize];
    uint32_t cipherLength = sizeof(cipher);
    const uint32_t rc = HTTPTRANS_Encrypt(reinterpret_cast<const uint8_t*>(proxy->pcPassword),
                                          static_cast<uint32_t>(std::strlen(proxy->pcPassword)), key, sizeof(key),
                                          iv, sizeof(iv), cipher, &cipherLength);
    if (rc != 0) {
        HTTP_LOG(HTTP_LOG_ERROR, "Encrypt failed, ret: %u.", rc);
        return done(HTTP_MGR_ERR_PARAM);
    }
    auto* buffer = static_cast<uint8_t*>(std::calloc(1, kProxyCipherSize));
    if (buffer == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "pointer is NULL.");
        OPENSSL_cleanse(key, sizeof(key));
        return done(HTTP_MGR_ERR_NO_MEMORY);
    }
    std::memcpy(buffer, cipher, cipherLength);
    std::memcpy(kept.proxyPwdKey, key, sizeof(key));
    std::memcpy(kept.proxyPwdIv, iv, sizeof(iv));
    OPENSSL_cleanse(key, sizeof(key));
    if (kept.proxyPassword != nullptr) {
        std::memset(kept.proxyPassword, 0, kProxyCipherSize);
        std::free(kept.proxyPassword);
    }
    kept.proxyPassword = buffer;
    kept.proxyPwdLen = cipherLength;
    return done(0);
}

extern "C" uint32_t HTTP_SessionCBDupReverseProxy(uint32_t handle, const char* host, uint32_t port) {
    if (empty(host)) {
        HTTP_LOG(HTTP_LOG_WARNING, "reverseProxyIP is NULL !");
        return HTTP_MGR_ERR_PARAM;
    }
    uint32_t rc = 0;
    tagHTTP_SESSION_CB* block = http_LockLiveSessionCB(handle, &rc);
    if (block == nullptr) {
        return rc;
    }
    if (char* copy = HTTP_strdup(host); copy == nullptr) {
        rc = HTTP_MGR_ERR_NO_MEMORY;
    } else {
        std::free(block->pcReverseProxyIP);
        block->pcReverseProxyIP = copy;
        block->uiReverseProxyPort = port;
    }
    HTTP_MutexUnlock(g_mutex);
    return rc;
}

void http_SetCurlAuthInfo(tagHTTP_SESSION_CB* block) {
    HTTP_LOG(HTTP_LOG_INFO, "handle: %u, auth mode: %u", block->uiHandle, block->enServerAuthMode);
    if (block->enServerAuthMode == 0) {
        return;
    }
    long scheme = CURLAUTH_DIGEST;
    if (block->enServerAuthMode == 1) {
        scheme = static_cast<long>(CURLAUTH_BASIC);
    } else if (block->enServerAuthMode == 3) {
        scheme = static_cast<long>(CURLAUTH_ANY);
    }
    http_SetOption(block->pCurl, CURLOPT_HTTPAUTH, scheme, "CURLOPT_HTTPAUTH  fail!");
    http_SetOption(block->pCurl, CURLOPT_USERNAME, block->pcUserName, "CURLOPT_USERNAME  fail!");
    http_SetOption(block->pCurl, CURLOPT_PASSWORD, block->pcPassword, "CURLOPT_PASSWORD  fail!");
    if (block->pcCnonce != nullptr && g_use_kavun != 1) {
        http_SetOption(block->pCurl, static_cast<CURLoption>(kCurlOptCnonce), block->pcCnonce, "CURLOPT_CNONCE  fail!");
    }
}

uint32_t http_SetConnectInfo(tagHTTP_SESSION_CB* block) {
    if (empty(block->pcReverseProxyIP)) {
        return 0;
    }
    char entry[260];
    std::snprintf(entry, sizeof(entry), "%s:%s:%u", block->pcHostStr != nullptr ? block->pcHostStr : "",
                  block->pcReverseProxyIP, block->uiReverseProxyPort);
    HTTP_LOG(HTTP_LOG_INFO, "strConnect param: %s", entry);
    curl_slist* list = Adapt_SlistAppend(nullptr, entry);
    if (list == nullptr) {
        return HTTP_MGR_ERR_HEADER;
    }
    if (block->pConnectToList != nullptr) {
        Adapt_SlistFree(block->pConnectToList);
    }
    block->pConnectToList = list;
    return 0;
}

void http_SetCurlReverseProxyInfo(tagHTTP_SESSION_CB* block) {
    const CURLcode rc = curl_easy_setopt(block->pCurl, CURLOPT_CONNECT_TO, block->pConnectToList);
    HTTP_LOG(HTTP_LOG_INFO, "curl_easy_setopt CURLOPT_CONNECT_TO %d !", static_cast<int>(rc));
    if (rc != CURLE_OK) {
        HTTP_LOG(HTTP_LOG_ERROR, "%s, error code: %d", "CURLOPT_CONNECT_TO  fail!", static_cast<int>(rc) + 100);
    }
}

void http_SetCurlProxyInfo(tagHTTP_SESSION_CB* block) {
    tagHTTP_PROXY_CB& proxy = block->stProxy;
    CURL* curl = block->pCurl;
    if (proxy.proxyAuthMode > 3) {
        http_SetOption(curl, CURLOPT_PROXY, "", "CURLOPT_PROXY  fail!");
        return;
    }
    if (empty(proxy.proxyIP)) {
        HTTP_LOG(HTTP_LOG_INFO, "set null PROXY");
        http_SetOption(curl, CURLOPT_PROXY, "", "CURLOPT_PROXY  fail!");
        return;
    }
    http_SetOption(curl, CURLOPT_PROXY, proxy.proxyIP, "CURLOPT_PROXY  fail!");
    http_SetOption(curl, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP_1_0), "CURLOPT_PROXYTYPE  fail!");
    HTTP_LOG(HTTP_LOG_INFO, "set CURLPROXY_HTTP_1_0 !");
    if (proxy.proxyAuthMode != 0) {
        if (empty(proxy.proxyUserName)) {
            HTTP_LOG(HTTP_LOG_ERROR, "proxyUserName is NULL !");
            return;
        }
        http_SetOption(curl, CURLOPT_PROXYUSERNAME, proxy.proxyUserName, "CURLOPT_PROXYUSERNAME  fail!");
        if (proxy.proxyPassword == nullptr || proxy.proxyPwdLen == 0 || proxy.proxyPwdLen > kProxyCipherSize) {
            HTTP_LOG(HTTP_LOG_ERROR, "pstHttpSessionCB->stProxy.proxyPassword is NULL !");
            return;
        }
        uint8_t cipher[kProxyCipherSize];
        std::memcpy(cipher, proxy.proxyPassword, proxy.proxyPwdLen);
        uint8_t plain[kProxyCipherSize + 1] = {};
        uint32_t plainLength = 0;
        const uint32_t rc = HTTPTRANS_Decrypt(cipher, proxy.proxyPwdLen, proxy.proxyPwdKey, sizeof(proxy.proxyPwdKey),
                                              proxy.proxyPwdIv, sizeof(proxy.proxyPwdIv), plain, &plainLength);
        if (rc != 0) {
            HTTP_LOG(HTTP_LOG_ERROR, "Decrypt failed: %u", rc);
            return;
        }
        plain[plainLength < kProxyCipherSize ? plainLength : kProxyCipherSize] = 0;
        // libcurl keeps its own copy; the plain text lives only until the next line.
        http_SetOption(curl, CURLOPT_PROXYPASSWORD, reinterpret_cast<char*>(plain), "CURLOPT_PROXYPASSWORD  fail!");
        OPENSSL_cleanse(plain, sizeof(plain));
        OPENSSL_cleanse(cipher, sizeof(cipher));
    }
    http_SetOption(curl, CURLOPT_PROXYPORT, static_cast<long>(proxy.proxyPort), "CURLOPT_PROXYPORT  fail!");
    http_SetOption(curl, CURLOPT_PROXYAUTH, static_cast<long>(proxy.proxyAuthMode), "CURLOPT_PROXYAUTH  fail!");
}
