// Request building: the setters that fill a session block between allocation and send.
#include <cstdlib>
#include <cstring>
#include <string>

#include "http_manager_internal.h"
#include "httptrans/curl_adapt.h"
#include "httptrans/http_log.h"

// Locks the manager and finds the block; null (lock released) for a stopped manager or a handle beyond the table.
tagHTTP_SESSION_CB* http_LockSessionCB(uint32_t handle) {
    HTTP_MUTEX_HANDLE lock = g_mutex;
    if (lock == nullptr) {
        return nullptr;
    }
    HTTP_MutexLock(lock);
    if (g_pstHttpSessionCBHead == nullptr || handle >= g_max_session_cb) {
        HTTP_MutexUnlock(lock);
        return nullptr;
    }
    return &g_pstHttpSessionCBHead[handle];
}

tagHTTP_SESSION_CB* http_LockLiveSessionCB(uint32_t handle, uint32_t* result) {
    tagHTTP_SESSION_CB* block = http_LockSessionCB(handle);
    if (block == nullptr) {
        *result = HTTP_MGR_ERR_HANDLE;
        return nullptr;
    }
    if (http_SessionCBIsHandleBeReleased(block)) {
        HTTP_LOG(HTTP_LOG_WARNING, "TRUE == http_SessionCBIsHandleBeReleased, handle: %u !", handle);
        HTTP_MutexUnlock(g_mutex);
        *result = HTTP_MGR_ERR_RELEASED;
        return nullptr;
    }
    *result = 0;
    return block;
}

namespace {

void unlock() {
    HTTP_MutexUnlock(g_mutex);
}

// The released test of the setters, with its logs; true when the block is idle (the caller unlocks and gives 15).
bool released(const tagHTTP_SESSION_CB* block) {
    if (http_SessionCBIsHandleBeReleased(block)) {
        HTTP_LOG(HTTP_LOG_WARNING, "TRUE == http_SessionCBIsHandleBeReleased, handle: %u !", block->uiHandle);
        return true;
    }
    return false;
}

// Runs apply on the block under the lock: 4 for a stopped manager or a handle beyond the table, 15 (logged) for a
// released block when the setter has the released test, else 0.
template <class Apply>
uint32_t withBlock(uint32_t handle, bool releasedTest, Apply apply) {
    tagHTTP_SESSION_CB* block = http_LockSessionCB(handle);
    if (block == nullptr) {
        return HTTP_MGR_ERR_HANDLE;
    }
    if (releasedTest && released(block)) {
        unlock();
        return HTTP_MGR_ERR_RELEASED;
    }
    apply(block);
    unlock();
    return 0;
}

// The URL as it may be logged: no query or fragment (they can carry access codes) and the host's letters and
// digits masked.
std::string loggableUrl(const std::string& url) {
    const char* start = nullptr;
    const char* host = nullptr;
    const char* path = nullptr;
    HTTP_ParseUrl(url.c_str(), &start, &host, &path);
    std::string out(start, host);
    for (const char* p = host; p < path; ++p) {
        out += (*p == '.' || *p == ':' || *p == '[' || *p == ']') ? *p : '*';
    }
    std::string rest(path);
    const size_t cut = rest.find_first_of("?#");
    return out + (cut == std::string::npos ? rest : rest.substr(0, cut));
}

// A host part (with its port) longer than a DNS name plus port, or a path and query beyond what any server of the
// transport takes, is refused before it reaches libcurl; logged.
bool urlLengthsAccepted(const char* url) {
    constexpr size_t kMaxHostPart = 255 + 6;
    constexpr size_t kMaxPath = 8192;
    const char* start = nullptr;
    const char* host = nullptr;
    const char* path = nullptr;
    HTTP_ParseUrl(url, &start, &host, &path);
    if (static_cast<size_t>(path - host) > kMaxHostPart) {
        HTTP_LOG(HTTP_LOG_ERROR, "url host too long, length: %u !", static_cast<unsigned>(path - host));
        return false;
    }
    if (std::strlen(path) > kMaxPath) {
        HTTP_LOG(HTTP_LOG_ERROR, "url path too long, length: %u !", static_cast<unsigned>(std::strlen(path)));
        return false;
    }
    return true;
}

}  // namespace

extern "C" uint32_t HTTP_SessionCBDupHost(uint32_t handle, const char* host, int port) {
    if (host == nullptr || host[0] == '\0') {
        HTTP_LOG(HTTP_LOG_WARNING, "host ip NULL !");
        return 0;
    }
    HTTP_LOG(HTTP_LOG_INFO, "hostPort = %d", port);
    tagHTTP_SESSION_CB* block = http_LockSessionCB(handle);
    if (block == nullptr) {
        return HTTP_MGR_ERR_HANDLE;
    }
    if (released(block)) {
        unlock();
        return HTTP_MGR_ERR_RELEASED;
    }
    char portText[16];
    std::snprintf(portText, sizeof(portText), "%d", port);
    char* hostCopy = HTTP_strdup(host);
    char* portCopy = HTTP_strdup(portText);
    if (hostCopy == nullptr || portCopy == nullptr) {
        std::free(hostCopy);
        std::free(portCopy);
        unlock();
        return HTTP_MGR_ERR_NO_MEMORY;
    }
    std::free(block->pcHost);
    std::free(block->pcHostPort);
    block->pcHost = hostCopy;
    block->pcHostPort = portCopy;
    HTTP_LOG(HTTP_LOG_INFO, "hostPortStr : %s", portText);
    unlock();
    return 0;
}

extern "C" uint32_t HTTP_SessionCBSetMethod(uint32_t handle, const char* method) {
    if (method == nullptr) {
        return HTTP_MGR_ERR_PARAM;
    }
    tagHTTP_SESSION_CB* block = http_LockSessionCB(handle);
    if (block == nullptr) {
        return HTTP_MGR_ERR_HANDLE;
    }
    if (released(block)) {
        unlock();
        return HTTP_MGR_ERR_RELEASED;
    }
    char* copy = HTTP_strdup(method);
    if (copy == nullptr) {
        unlock();
        HTTP_LOG(HTTP_LOG_ERROR, "HTTP_strdup fail !");
        return HTTP_MGR_ERR_NO_MEMORY;
    }
    std::free(block->pcMethod);
    block->pcMethod = copy;
    CURLcode rc = curl_easy_setopt(block->pCurl, CURLOPT_CUSTOMREQUEST, block->pcMethod);
    // A HEAD answer names a body it does not send; any other method, also one set after a HEAD, reads its body.
    const bool head = std::strcmp(method, "HEAD") == 0;
    const char* option = "CURLOPT_CUSTOMREQUEST";
    if (rc == CURLE_OK) {
        option = "CURLOPT_NOBODY";
        rc = curl_easy_setopt(block->pCurl, CURLOPT_NOBODY, head ? 1L : 0L);
    }
    unlock();
    if (rc != CURLE_OK) {
        HTTP_LOG(HTTP_LOG_ERROR, "%s fail, error code: %d !", option, static_cast<int>(rc));
        return static_cast<uint32_t>(rc) + HTTP_MGR_ERR_CURL_BASE;
    }
    if (head) {
        HTTP_LOG(HTTP_LOG_INFO, "HEAD request, set CURLOPT_NOBODY !");
    }
    HTTP_LOG(HTTP_LOG_INFO, "http request method: %s", method);
    return 0;
}

extern "C" uint32_t HTTP_SessionCBDupUrl(uint32_t handle, const char* url) {
    if (url == nullptr) {
        return HTTP_MGR_ERR_PARAM;
    }
    if (!urlLengthsAccepted(url)) {
        return HTTP_MGR_ERR_PARAM;
    }
    tagHTTP_SESSION_CB* block = http_LockSessionCB(handle);
    if (block == nullptr) {
        return HTTP_MGR_ERR_HANDLE;
    }
    if (released(block)) {
        unlock();
        return HTTP_MGR_ERR_RELEASED;
    }
    const char* start = nullptr;
    const char* host = nullptr;
    const char* path = nullptr;
    HTTP_ParseUrl(url, &start, &host, &path);
    const std::string hostPart(host, path);
    std::string full = block->enTlsMode != 0 ? "https://" : "http://";
    if (!hostPart.empty()) {
        full += hostPart;
    } else if (block->pcHost != nullptr) {
        full += block->pcHost;
        if (block->pcHostPort != nullptr) {
            full += std::string(":") + block->pcHostPort;
        }
    } else {
        unlock();
        HTTP_LOG(HTTP_LOG_ERROR, "invalid url: not contain host !");
        HTTP_LOG(HTTP_LOG_ERROR, "get full url fail !");
        return HTTP_MGR_ERR_NO_HOST;
    }
    full += path;
    char* hostStr = HTTP_strdup(hostPart.c_str());
    if (hostStr == nullptr) {
        unlock();
        HTTP_LOG(HTTP_LOG_ERROR, "set hoststr fail !");
        return HTTP_MGR_ERR_NO_MEMORY;
    }
    std::free(block->pcHostStr);
    block->pcHostStr = hostStr;
    // The full URL can carry access codes in its query: only the masked form reaches the log, at debug level.
    HTTP_LOG(HTTP_LOG_DEBUG, "CALL_KAVUN_FUNC fullUrl:%s", loggableUrl(full).c_str());
    const CURLcode rc = curl_easy_setopt(block->pCurl, CURLOPT_URL, full.c_str());
    unlock();
    if (rc != CURLE_OK) {
        HTTP_LOG(HTTP_LOG_ERROR, "CURLOPT_URL fail, error code: %d !", static_cast<int>(rc));
        return static_cast<uint32_t>(rc) + HTTP_MGR_ERR_CURL_BASE;
    }
    return 0;
}

extern "C" uint32_t HTTP_SessionCBAddHead(uint32_t handle, const char* name, const char* value) {
    if (name == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "head type null !");
        HTTP_LOG(HTTP_LOG_ERROR, "http_GetHeadStr fail !");
        return HTTP_MGR_ERR_NO_MEMORY;
    }
    const std::string line = std::string(name) + ": " + (value != nullptr ? value : "");
    tagHTTP_SESSION_CB* block = http_LockSessionCB(handle);
    if (block == nullptr) {
        return HTTP_MGR_ERR_HANDLE;
    }
    if (released(block)) {
        unlock();
        return HTTP_MGR_ERR_RELEASED;
    }
    curl_slist* list = Adapt_SlistAppend(block->pHeadList, line.c_str());
    if (list == nullptr) {
        unlock();
        HTTP_LOG(HTTP_LOG_ERROR, "curl_slist_append fail!");
        return HTTP_MGR_ERR_HEADER;
    }
    block->pHeadList = list;
    unlock();
    return 0;
}

extern "C" uint32_t HTTP_SessionCBDupBody(uint32_t handle, const HTTP_BODY_S* body) {
    if (body == nullptr || (body->pcbody == nullptr && body->ulBodyLen != 0)) {
        return HTTP_MGR_ERR_PARAM;
    }
    tagHTTP_SESSION_CB* block = http_LockSessionCB(handle);
    if (block == nullptr) {
        return HTTP_MGR_ERR_HANDLE;
    }
    if (released(block)) {
        unlock();
        return HTTP_MGR_ERR_RELEASED;
    }
    const void* bytes = body->pcbody != nullptr ? static_cast<const void*>(body->pcbody) : "";
    auto* copy = static_cast<uint8_t*>(HTTP_memdup(bytes, body->ulBodyLen));
    if (copy == nullptr) {
        unlock();
        return HTTP_MGR_ERR_NO_MEMORY;
    }
    if (block->pucBody != nullptr) {
        std::memset(block->pucBody, 0, block->ulBodyLen);
        std::free(block->pucBody);
    }
    block->pucBody = copy;
    block->ulBodyLen = body->ulBodyLen;
    CURLcode rc = curl_easy_setopt(block->pCurl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body->ulBodyLen));
    if (rc != CURLE_OK) {
        HTTP_LOG(HTTP_LOG_ERROR, "CURLOPT_POSTFIELDSIZE fail, error code: %d !", static_cast<int>(rc) + 100);
    }
    rc = curl_easy_setopt(block->pCurl, CURLOPT_POSTFIELDS, block->pucBody);
    unlock();
    if (rc != CURLE_OK) {
        HTTP_LOG(HTTP_LOG_ERROR, "CURLOPT_POSTFIELDS fail, error code: %d !", static_cast<int>(rc));
        return static_cast<uint32_t>(rc) + HTTP_MGR_ERR_CURL_BASE;
    }
    return 0;
}

extern "C" uint32_t HTTP_SessionCBSetQos(uint32_t handle, uint32_t qos) {
    return withBlock(handle, true, [qos](tagHTTP_SESSION_CB* block) {
        block->uiQos = qos;
        HTTP_LOG(HTTP_LOG_INFO, "qos value: %u", qos);
    });
}

extern "C" uint32_t HTTP_SessionCBSetBeUseKavunFile(uint32_t handle, uint32_t flag) {
    return withBlock(handle, true, [flag](tagHTTP_SESSION_CB* block) {
        block->bUseKavunFile = flag;
        HTTP_LOG(HTTP_LOG_INFO, "HTTP_SessionCBSetBeUseKavunFile bUseKavunFile = %u", flag);
    });
}

extern "C" uint32_t HTTP_SessionCBStartCurlLog(uint32_t handle, uint32_t flag) {
    return withBlock(handle, false, [flag](tagHTTP_SESSION_CB* block) { block->bCurlLog = flag; });
}

extern "C" uint32_t HTTP_SessionCBSetCurlNotRepoint(uint32_t handle, uint32_t flag) {
    return withBlock(handle, false, [flag](tagHTTP_SESSION_CB* block) { block->bNotRepoint = flag; });
}

extern "C" uint32_t HTTP_SessionCBSetConnectTo(uint32_t handle, const HTTP_CONNECT_TO_S* record) {
    if (record == nullptr) {
        return HTTP_MGR_ERR_PARAM;
    }
    return withBlock(handle, false, [record](tagHTTP_SESSION_CB* block) {
        block->stConnectTo.bEnable = record->bEnable;
        if (record->bEnable == 1) {
            std::snprintf(block->stConnectTo.acHost, sizeof(block->stConnectTo.acHost), "%.255s", record->acHost);
            std::snprintf(block->stConnectTo.acIp, sizeof(block->stConnectTo.acIp), "%.255s", record->acIp);
        }
    });
}
