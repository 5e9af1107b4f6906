// The synchronous send, the response record, the response callbacks shared by every send, and restoring a block
// for its next request.
#include <netinet/in.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <sys/socket.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commonlib/qen_base64.h"
#include "http_manager_adapt.h"
#include "http_manager_internal.h"
#include "httptrans/curl_adapt.h"
#include "httptrans/http_log.h"

namespace {

// The common refusal of the response callbacks (the caller holds the lock): no user pointer, or a shutdown.
bool callbackRefused(const void* user) {
    // A true result makes both response callbacks return 0, which libcurl treats as a failed
    // write.
    if (user == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "NULL == usrData !");
        return true;
    }
    if (http_Stopping()) {
        HTTP_LOG(HTTP_LOG_ERROR, "http sdk unitializing !");
        return true;
    }
    return false;
}

// Ends a header callback: unlocks and gives libcurl the count (0 aborts the transfer).
size_t leave(size_t count) {
    HTTP_MutexUnlock(g_mutex);
    return count;
}

// The status code of a status line of n bytes (at least 12), read from the tenth byte as a decimal number; -1 when
// no digit is there. Bounded by n: the line is not NUL-terminated.
long statusCodeOf(const char* line, size_t n) {
    // In "HTTP/1.1 200" the code starts at index 9, right after the version and one space; further
    // blanks are skipped.
    size_t at = 9;
    while (at < n && (line[at] == ' ' || line[at] == '\t')) {
        ++at;
    }
    long code = -1;
    for (; at < n && std::isdigit(static_cast<unsigned char>(line[at])) != 0; ++at) {
        // The first digit replaces the -1 marker by 0 before adding, so "404" runs through 4, 40
        // and 404.
        code = (code < 0 ? 0 : code) * 10 + (line[at] - '0');
        if (code > 100000) {
            break;  // already out of range; no overflow
        }
    }
    return code;
}

// Compares only as far as prefix reaches. A shorter text is not overrun, because its terminator
// differs from the prefix character at that place and ends the loop.
bool startsWithNoCase(const char* text, const char* prefix) {
    for (; *prefix != '\0'; ++text, ++prefix) {
        if (std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*prefix))) {
            return false;
        }
    }
    return true;
}

// A 401 challenge while a user is configured: the auth-name it names, the isUsg login URL, its scheme and, for
// Basic, the "Authorization:" request line.
void handleChallenge(tagHTTP_SESSION_CB* block, const char* value) {
    tagST_HTTP_RSP& rsp = block->stRsp;
    // The name ends at the closing quote, or at the end of the value if there is none. Without an
    // auth-name the field keeps what it held before.
    if (const char* at = std::strstr(value, "auth-name=\""); at != nullptr) {
        at += std::strlen("auth-name=\"");
        const char* end = std::strchr(at, '"');
        size_t length = end != nullptr ? static_cast<size_t>(end - at) : std::strlen(at);
        if (length > sizeof(block->acServerAuthName) - 1) {
            length = sizeof(block->acServerAuthName) - 1;  // cut to the field
        }
        std::memcpy(block->acServerAuthName, at, length);
        block->acServerAuthName[length] = '\0';
    }
    // The copy is made before the old name is freed, so a failed allocation leaves the response
    // with its previous name.
    char* authName = HTTP_strdup(block->acServerAuthName);
    if (authName != nullptr) {
        std::free(rsp.pcAuthName);
        rsp.pcAuthName = authName;
    }
    // The user name on the curl handle is changed only when the server named a different one than
    // the configured user.
    if (block->acServerAuthName[0] != '\0' && std::strcmp(block->acServerAuthName, block->pcUserName) != 0) {
        http_SetOption(block->pCurl, CURLOPT_USERNAME, block->acServerAuthName, "CURLOPT_USERNAME  fail!");
    }
    if (std::strstr(value, "isUsg=\"true\"") != nullptr) {
        HTTP_LOG(HTTP_LOG_INFO, "isUsg=true");
        char url[256];
        std::snprintf(url, sizeof(url), "%s%s/login/auth", block->enTlsMode != 0 ? "https://" : "http://",
                      block->pcHostStr != nullptr ? block->pcHostStr : "");
        http_SetOption(block->pCurl, CURLOPT_URL, url, "CURLOPT_URL  fail!");
        rsp.bIsUsg = 1;
        HTTP_LOG(HTTP_LOG_DEBUG, "fullUrl: %s/login/auth (host masked)", block->enTlsMode != 0 ? "https://" : "http://");
    }
    // The scheme must open the value and be followed by a space, in any letter case. "basic
    // realm=x" gives 1, "Digest realm=x" gives 2, and another scheme such as "Negotiate" gives 4.
    if (startsWithNoCase(value, "Basic ")) {
        rsp.enServerAuthMode = 1;
    } else if (startsWithNoCase(value, "Digest ")) {
        rsp.enServerAuthMode = 2;
    } else {
        rsp.enServerAuthMode = 4;
    }
    if (rsp.enServerAuthMode == 1) {
        char buffer[1024];
        const char* user = block->acServerAuthName[0] != '\0' ? block->acServerAuthName : block->pcUserName;
        const int length = std::snprintf(buffer, sizeof(buffer), "%s:%s", user,
                                         block->pcPassword != nullptr ? block->pcPassword : "");
        char* encoded = nullptr;
        // snprintf returns the length it wanted to write, so a value of 1024 or more means the
        // credentials were cut. They are then not encoded at all, rather than sent incomplete.
        if (length <= 0 || static_cast<size_t>(length) >= sizeof(buffer) ||
            QEN_BASE64Encode(reinterpret_cast<const unsigned char*>(buffer), length, &encoded) <= 0) {
            HTTP_LOG(HTTP_LOG_ERROR, "QEN_BASE64Encode failed");
        } else {
            // The buffer is used again, so the line overwrites the clear credentials. Base64 makes
            // four characters from three bytes: 750 bytes become 1000 and fit with the
            // 21-character prefix, while 751 become 1004 and are refused.
            const int lineLength = std::snprintf(buffer, sizeof(buffer), "Authorization: Basic %s", encoded);
            OPENSSL_cleanse(encoded, std::strlen(encoded));
            QEN_BASE64Free(&encoded);
            if (lineLength > 0 && static_cast<size_t>(lineLength) < sizeof(buffer) &&
                Adapt_SlistUpdateAuthrization(block->pHeadList, buffer) != nullptr) {
                HTTP_LOG(HTTP_LOG_INFO, "http add Authorization: Basic");
            } else {
                HTTP_LOG(HTTP_LOG_ERROR, "http add Authorization: Basic failed");
            }
        }
        // Reached on success and on failure alike, so neither the credentials nor the finished
        // header line stays on the stack.
        OPENSSL_cleanse(buffer, sizeof(buffer));
    }
    HTTP_LOG(HTTP_LOG_INFO, "enServerAuthMode:%u", rsp.enServerAuthMode);
}

// The result of a send that ended with the block released meanwhile: the block is freed here, and during
// shutdown this thread completes the global release. The lock is released.
uint32_t finishReleased(tagHTTP_SESSION_CB* block) {
    // Call this with g_mutex held and do not touch the block afterwards. The shutdown state is
    // read before unlocking, and http_ReleaseAllResources runs only once the lock is gone.
    http_FreeSessionCBContent(block);
    HTTP_LOG(HTTP_LOG_INFO, "RELEASEREQ state, free session CB Content !!!");
    const bool shuttingDown = http_Stopping();
    HTTP_MutexUnlock(g_mutex);
    if (shuttingDown) {
        http_ReleaseAllResources();
    }
    return HTTP_MGR_ERR_RELEASED;
}

}  // namespace

// ---- Response record ---------------------------------------------------------------------------------------------

void http_FreeSessionCBRespData(tagST_HTTP_RSP* response) {
    // Empties the record but does not free the structure, because it is also used on the stRsp
    // embedded in a block. All pointers are reset, so a second call finds nothing left to free.
    if (response == nullptr) {
        return;
    }
    response->uiStatusCode = 0;
    HTTP_HeadlistFreeAll(response->pstHeadList);
    response->pstHeadList = nullptr;
    if (response->pcBody != nullptr) {
        // ulBodyLen must still match pcBody here, which is why it is set to zero only after the
        // wipe.
        OPENSSL_cleanse(response->pcBody, response->ulBodyLen);
        std::free(response->pcBody);
        response->pcBody = nullptr;
    }
    response->ulBodyLen = 0;
    std::free(response->pcLocation);
    response->pcLocation = nullptr;
    std::free(response->pcAuthName);
    response->pcAuthName = nullptr;
    response->enServerAuthMode = 0;
    response->bIsUsg = 0;
}

// Meant for the record handed out by HTTP_SessionCBReqSynSend, which is a heap allocation of its
// own; it must not be given the stRsp inside a block.
extern "C" void HTTP_FreeSynSendRespData(tagST_HTTP_RSP* response) {
    if (response == nullptr) {
        return;
    }
    http_FreeSessionCBRespData(response);
    std::free(response);
}

// Logs the status and the body length only, never the body or the headers.
void http_PrintResponseData(const tagST_HTTP_RSP* response) {
    if (response == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "response data null !!!");
        return;
    }
    HTTP_LOG(HTTP_LOG_INFO, "status-code: %u", response->uiStatusCode);
    HTTP_LOG(HTTP_LOG_INFO, "response body len: %u", response->ulBodyLen);
}

// ---- libcurl callbacks -------------------------------------------------------------------------------------------

size_t http_RspCallBackWriteHead(char* line, size_t size, size_t count, void* user) {
    // libcurl calls this once per header line while the send runs Adapt_Perform with g_mutex
    // released, so the lock has to be taken here. Every return goes through leave, which releases
    // it.
    HTTP_MutexLock(g_mutex);
    auto* block = static_cast<tagHTTP_SESSION_CB*>(user);
    if (callbackRefused(user)) {
        return leave(0);
    }
    const size_t n = size * count;
    // Twelve bytes is the length of "HTTP/1.1 200", the shortest line with a full code at index 9.
    // "HTTP/2 200" with its line break also has 12 bytes, but index 9 is then its last 0, so the
    // code reads as 0 and is refused. This is why the send options pin HTTP/1.1.
    if (n >= 12 && std::strncmp(line, "HTTP/", 5) == 0) {
        const long code = statusCodeOf(line, n);
        if (code < 100 || code > 599) {
            HTTP_LOG(HTTP_LOG_ERROR, "wrong response status-code, statusCode : %ld", code);
            HTTP_LOG(HTTP_LOG_ERROR, "GetHeadTypeAndHeadValue fail !");
            return leave(0);
        }
        // A later status line, such as the one after a 401 or a redirect, overwrites the code,
        // while headers already collected stay in the list.
        block->stRsp.uiStatusCode = static_cast<uint32_t>(code);
        HTTP_LOG(HTTP_LOG_INFO, "response status-code, statusCode : %ld", code);
        return leave(n);
    }
    if (n == 2 && line[0] == '\r' && line[1] == '\n') {
        HTTP_LOG(HTTP_LOG_INFO, "end line of head part !");
        return leave(2);
    }
    const char* colon = static_cast<const char*>(std::memchr(line, ':', n));
    // A line without a colon is skipped and the transfer goes on, whereas a line starting with a
    // colon, and so without a name, aborts it.
    if (colon == nullptr) {
        HTTP_LOG(HTTP_LOG_WARNING, "head format not right !");
        return leave(n);
    }
    if (colon == line) {
        HTTP_LOG(HTTP_LOG_WARNING, "headColonPosition respectively !");
        HTTP_LOG(HTTP_LOG_ERROR, "GetHeadTypeAndHeadValue fail !");
        return leave(0);
    }
    size_t nameLength = static_cast<size_t>(colon - line);
    // Drops blanks between name and colon, so "Server : x" is stored under "Server". At least one
    // character is kept.
    while (nameLength > 1 && (line[nameLength - 1] == ' ' || line[nameLength - 1] == '\t')) {
        --nameLength;
    }
    const char* value = colon + 1;
    // For "Location: /a" with its line break, n is 14: the value starts at index 10 after the
    // blank and ends at 12, giving "/a".
    const char* valueEnd = line + (n >= 2 ? n - 2 : 0);  // the line break is not part of the value
    while (value < valueEnd && (*value == ' ' || *value == '\t')) {
        ++value;
    }
    const std::string name(line, nameLength);
    // A header without a value is still recorded, with empty text.
    const std::string valueText = value < valueEnd ? std::string(value, valueEnd) : std::string();
    // On failure the old list stays attached to stRsp and is freed with the record later. On
    // success the returned pointer replaces it, which also covers the first header, when the list
    // is null.
    HTTP_HEAD_LIST_S* list = HTTP_HeadlistAppend(block->stRsp.pstHeadList, name.c_str(), valueText.c_str());
    if (list == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "HTTP_HeadlistAppend fail !");
        return leave(0);
    }
    block->stRsp.pstHeadList = list;
    // The status line comes before the headers, so uiStatusCode already belongs to this response.
    // The user name checks are needed because handleChallenge compares and formats pcUserName
    // without testing it.
    if (block->stRsp.uiStatusCode == 401 && name == "WWW-Authenticate" && block->pcUserName != nullptr &&
        block->pcUserName[0] != '\0') {
        handleChallenge(block, valueText.c_str());
    }
    // Only a 302 fills pcLocation; with another status the header is found in the list alone. A
    // repeated Location replaces the earlier one, unless the copy fails.
    if (block->stRsp.uiStatusCode == 302 && name == "Location") {
        char* location = HTTP_strdup(valueText.c_str());
        if (location != nullptr) {
            std::free(block->stRsp.pcLocation);
            block->stRsp.pcLocation = location;
        }
    }
    return leave(n);
}

size_t http_RspCallBackWriteBody(char* data, size_t size, size_t count, void* user) {
    HTTP_MutexLock(g_mutex);
    // The user pointer here is the response record, not the block as in the header callback; the
    // two must match what CURLOPT_WRITEDATA and CURLOPT_HEADERDATA are given.
    auto* rsp = static_cast<tagST_HTTP_RSP*>(user);
    if (callbackRefused(user)) {
        return leave(0);
    }
    const size_t n = size * count;
    const size_t total = static_cast<size_t>(rsp->ulBodyLen) + n;
    // Keeps the length, plus one byte for the terminator, within the 32-bit ulBodyLen.
    if (total > UINT32_MAX - 1) {
        HTTP_LOG(HTTP_LOG_ERROR, "malloc failed!!!");
        return leave(0);
    }
    // Grows the body piece by piece. With 5 bytes stored and 3 arriving, 9 are allocated, the new
    // ones go to offset 5 and the terminator to 8. If realloc fails, the old body is still valid
    // and stays owned by the record.
    auto* body = static_cast<char*>(std::realloc(rsp->pcBody, total + 1));
    if (body == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "malloc failed!!!");
        return leave(0);
    }
    std::memcpy(body + rsp->ulBodyLen, data, n);
    body[total] = '\0';
    rsp->pcBody = body;
    rsp->ulBodyLen = static_cast<uint32_t>(total);
    return leave(n);
}

int socketopt_callback(void* qos, curl_socket_t socket, curlsocktype /*purpose*/) {
    // The DSCP value occupies the upper six bits of the TOS byte, hence the factor 4: 46 becomes
    // 184, and the highest value, 63, becomes 252.
    const int tos = static_cast<int>(*static_cast<uint32_t*>(qos) * 4);
    // The result is ignored, so a socket that cannot be marked is still used for the connection.
    setsockopt(socket, IPPROTO_IP, IP_TOS, &tos, sizeof(tos));
    return CURL_SOCKOPT_OK;
}

// Receives headers and bodies, which can contain credentials, and therefore logs only the size.
int http_CallBackDebug(CURL* /*curl*/, curl_infotype /*type*/, char* /*data*/, size_t size, void* user) {
    HTTP_LOG(HTTP_LOG_DEBUG, "curl debug, user: %p, size: %u", user, static_cast<unsigned>(size));
    return 0;
}

// ---- Restore and send --------------------------------------------------------------------------------------------

void http_SetCurlTimeOut(tagHTTP_SESSION_CB* block) {
    // The connect limit defaults to 60 seconds and never exceeds the total limit. With no connect
    // limit and a total of 30, both become 30. A total of 0 leaves CURLOPT_TIMEOUT unset.
    uint32_t connect = block->uiTryConnectTimeout != 0 ? block->uiTryConnectTimeout : 60;
    if (block->uiTimeOut != 0 && block->uiTimeOut < connect) {
        connect = block->uiTimeOut;
    }
    http_SetOption(block->pCurl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(connect), "CURLOPT_CONNECTTIMEOUT  fail!");
    if (block->uiTimeOut != 0) {
        http_SetOption(block->pCurl, CURLOPT_TIMEOUT, static_cast<long>(block->uiTimeOut), "CURLOPT_TIMEOUT  fail!");
    }
}

void http_CloseTransferFile(tagHTTP_SESSION_CB* block) {
    // Both file pointers are cleared after closing, so calling this again does nothing.
    if (block->pFile != nullptr) {
        std::fclose(block->pFile);
        block->pFile = nullptr;
        HTTP_LOG(HTTP_LOG_INFO, "HTTP_Safefclose end");
    }
    if (block->pKavunFile != nullptr) {
        (void)HTTP_FileFcloseAdapt(block->pKavunFile);
        block->pKavunFile = nullptr;
    }
}

// Prepares the block for the next request on the same handle; the callers here hold g_mutex.
// Method, path, header lists, files, notify functions and response are dropped, while host, user,
// password and timeouts are not touched. It also puts the state back to PROCEEDING, without which
// HTTP_SessionCBReqSynSend would refuse the handle as busy.
void http_SessionCBRestoreToReuse(tagHTTP_SESSION_CB* block) {
    if (block == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "pstHttpSessionCB null !!!");
        return;
    }
    block->enState = EN_HTTP_SESSION_PROCEEDING;
    std::free(block->pcMethod);
    block->pcMethod = nullptr;
    if (block->pHeadList != nullptr) {
        Adapt_SlistFree(block->pHeadList);
        block->pHeadList = nullptr;
    }
    if (block->pConnectToList != nullptr) {
        Adapt_SlistFree(block->pConnectToList);
        block->pConnectToList = nullptr;
    }
    std::free(block->pcPath);
    block->pcPath = nullptr;
    std::free(block->pFileMode);
    block->pFileMode = nullptr;
    http_CloseTransferFile(block);
    block->bNotRepoint = 0;
    block->bKeepDownload = 0;
    block->ulPartFileLength = 0;
    // Logging is switched on again for each new request; a request that does not want it has to
    // clear the flag after the restore.
    block->bCurlLog = 1;
    block->bUseKavunFile = 0;
    block->bProgressDone = 0;
    block->iProgress = -1;
    block->pfnProgressNotify = nullptr;
    block->pfnRspNotify = nullptr;
    block->enTransType = HTTP_TRANS_NONE;
    http_FreeSessionCBRespData(&block->stRsp);
    if (block->pCurl != nullptr) {
        // The lists freed above may still be set on the curl handle, so no transfer may be started
        // before this call. The cipher list is applied after it, not before.
        Adapt_RestHandle(block->pCurl);
        if (g_use_kavun != 1) {
            http_SetOption(block->pCurl, CURLOPT_SSL_CIPHER_LIST, g_acCipherList, "CURLOPT_SSL_CIPHER_LIST  fail!");
        }
    }
    HTTP_LOG(HTTP_LOG_INFO, "http_SessionCBRestoreToReuse, handle: %u !", block->uiHandle);
}

extern "C" uint32_t HTTP_SessionCBRestoreToReuse(uint32_t handle) {
    uint32_t locked = 0;
    // A non-null block comes back with g_mutex held and must be unlocked here; on null the reason
    // is in locked and there is nothing to unlock.
    tagHTTP_SESSION_CB* block = http_LockLiveSessionCB(handle, &locked);
    if (block == nullptr) {
        return locked;
    }
    HTTP_LOG(HTTP_LOG_DEBUG, "ERR_remove_thread_state");
    // Empties the OpenSSL error queue of the calling thread, so that old entries are not taken for
    // errors of the next request.
    ERR_clear_error();
    http_SessionCBRestoreToReuse(block);
    // Only a restore from inside the handle's own response callback keeps the request thread off the block
    // afterwards; a restore at any other time must not make the next request's thread skip its restore.
    if (http_InResponseCallback(handle)) {
        block->bRestoredInCallback = 1;
    }
    HTTP_MutexUnlock(g_mutex);
    return 0;
}

// Progress callback of plain requests: a shutdown aborts a transfer at once, even one whose peer sends nothing.
int http_AbortOnShutdown(void* /*block*/, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A non-zero result makes libcurl end the transfer. It calls this function regularly even when
    // no data moves, which is what lets a silent connection be stopped.
    return http_Stopping() ? 1 : 0;
}

void http_SetAbortOnShutdown(tagHTTP_SESSION_CB* block) {
    // libcurl calls the progress function only while CURLOPT_NOPROGRESS is 0, and 1 is its
    // default.
    http_SetOption(block->pCurl, CURLOPT_NOPROGRESS, 0L, "CURLOPT_NOPROGRESS  fail!");
    http_SetOption(block->pCurl, CURLOPT_XFERINFOFUNCTION, &http_AbortOnShutdown, "CURLOPT_XFERINFOFUNCTION  fail!");
    http_SetOption(block->pCurl, CURLOPT_XFERINFODATA, static_cast<void*>(block), "CURLOPT_XFERINFODATA  fail!");
}

void http_ApplyCommonSendOptions(tagHTTP_SESSION_CB* block) {
    // The status is read from an HTTP/1.x status line: never let libcurl negotiate HTTP/2.
    http_SetOption(block->pCurl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1),
              "CURLOPT_HTTP_VERSION  fail!");
    http_SetOption(block->pCurl, CURLOPT_ACCEPT_ENCODING, "", "CURLOPT_ACCEPT_ENCODING  fail!");
    if (g_use_kavun != 1) {
        http_SetCurlProxyInfo(block);
    }
    if (block->pcReverseProxyIP != nullptr && block->pcReverseProxyIP[0] != '\0') {
        http_SetCurlReverseProxyInfo(block);
    }
}

// Sends the prepared request and blocks until it ends. Options are set under g_mutex, the transfer
// runs without it, and the result is collected under it again. On success the caller owns
// *response and frees it with HTTP_FreeSynSendRespData; on every failure *response, if given, is
// null.
extern "C" uint32_t HTTP_SessionCBReqSynSend(uint32_t handle, tagST_HTTP_RSP** response) {
    HTTP_LOG(HTTP_LOG_INFO, "HTTP_SessionCBReqSynSend handle: %u", handle);
    if (response != nullptr) {
        *response = nullptr;
    }
    uint32_t locked = 0;
    tagHTTP_SESSION_CB* block = http_LockLiveSessionCB(handle, &locked);
    if (block == nullptr) {
        return locked;
    }
    if (block->enState != EN_HTTP_SESSION_PROCEEDING) {
        // A request of this handle is under way on another thread.
        HTTP_LOG(HTTP_LOG_WARNING, "handle busy, state: %u", block->enState);
        HTTP_MutexUnlock(g_mutex);
        return HTTP_MGR_ERR_STATE;
    }
    const uint32_t tls = http_SetCurlTlsInfo(block);
    if (tls != 0) {
        HTTP_LOG(HTTP_LOG_ERROR, "setCurlTlsInfo fail, ret: %u !", tls);
        HTTP_MutexUnlock(g_mutex);
        return tls;
    }
    http_SetCurlAuthInfo(block);
    http_SetConnectInfo(block);
    http_SetCurlTimeOut(block);
    if (block->pHeadList != nullptr) {
        const CURLcode rc = curl_easy_setopt(block->pCurl, CURLOPT_HTTPHEADER, block->pHeadList);
        if (rc != CURLE_OK) {
            http_SessionCBRestoreToReuse(block);
            HTTP_LOG(HTTP_LOG_ERROR, "CURLOPT_HTTPHEADER fail, error code: %d !", static_cast<int>(rc));
            HTTP_MutexUnlock(g_mutex);
            return static_cast<uint32_t>(rc) + HTTP_MGR_ERR_CURL_BASE;
        }
    }
    // Allocated before the transfer, so a lack of memory is reported before anything is sent. The
    // callbacks fill stRsp in the block, not this record, and are installed only when the caller
    // asked for a response.
    tagST_HTTP_RSP* record = nullptr;
    if (response != nullptr) {
        record = static_cast<tagST_HTTP_RSP*>(std::calloc(1, sizeof(tagST_HTTP_RSP)));
        if (record == nullptr) {
            http_SessionCBRestoreToReuse(block);
            HTTP_LOG(HTTP_LOG_ERROR, "malloc failed!!!");
            HTTP_MutexUnlock(g_mutex);
            return HTTP_MGR_ERR_NO_MEMORY;
        }
        http_SetOption(block->pCurl, CURLOPT_WRITEFUNCTION, &http_RspCallBackWriteBody, "CURLOPT_WRITEFUNCTION  fail!");
        http_SetOption(block->pCurl, CURLOPT_WRITEDATA, static_cast<void*>(&block->stRsp), "CURLOPT_WRITEDATA  fail!");
        http_SetOption(block->pCurl, CURLOPT_HEADERFUNCTION, &http_RspCallBackWriteHead, "CURLOPT_HEADERFUNCTION  fail!");
        http_SetOption(block->pCurl, CURLOPT_HEADERDATA, static_cast<void*>(block), "CURLOPT_HEADERDATA  fail!");
    }
    http_ApplyCommonSendOptions(block);
    http_SetAbortOnShutdown(block);
    // Only 1 to 63 are marked, and 0 leaves the socket as it is. The callback reads uiQos through
    // this pointer during the transfer, so the block must stay allocated until then.
    if (block->uiQos >= 1 && block->uiQos <= 63) {
        http_SetOption(block->pCurl, CURLOPT_SOCKOPTFUNCTION, &socketopt_callback, "CURLOPT_SOCKOPTFUNCTION  fail!");
        http_SetOption(block->pCurl, CURLOPT_SOCKOPTDATA, static_cast<void*>(&block->uiQos), "CURLOPT_SOCKOPTDATA  fail!");
    }
    // Keeps libcurl from using signals for its timeouts, which is unsuitable in a program with
    // several threads.
    http_SetOption(block->pCurl, CURLOPT_NOSIGNAL, 1L, "CURLOPT_NOSIGNAL  fail!");
    if (block->bCurlLog == 1) {
        // Set before verbose mode is switched on, because without a debug function libcurl prints
        // its trace to stderr.
        const CURLcode debug = curl_easy_setopt(block->pCurl, CURLOPT_DEBUGFUNCTION, &http_CallBackDebug);
        HTTP_LOG(HTTP_LOG_INFO, "curl_easy_setopt CURLOPT_DEBUGFUNCTION %d !", static_cast<int>(debug));
        const CURLcode verbose = curl_easy_setopt(block->pCurl, CURLOPT_VERBOSE, 1L);
        HTTP_LOG(HTTP_LOG_INFO, "curl_easy_setopt CURLOPT_VERBOSE %d !", static_cast<int>(verbose));
    }
    // Set before the lock is released, so a second send on this handle sees the state and gets
    // HTTP_MGR_ERR_STATE. The lock cannot stay held during the transfer, because the response
    // callbacks take it themselves.
    block->enState = EN_HTTP_SESSION_RUNNING;
    CURL* curl = block->pCurl;
    HTTP_MutexUnlock(g_mutex);
    const int performed = Adapt_Perform(curl);
    HTTP_MutexLock(g_mutex);
    if (performed != CURLE_OK) {
        // The record stays with the send: callers release a record only after a success.
        std::free(record);
        HTTP_LOG(HTTP_LOG_ERROR, "curl_easy_perform failed, error code: %d !", performed + 100);
        // The state can have changed to RELEASEREQ while the lock was free. The shutdown flag is
        // read first because finishReleased frees the block and unlocks; it decides between
        // HTTP_MGR_ERR_RELEASED and the curl error.
        if (block->enState == EN_HTTP_SESSION_RELEASEREQ) {
            const bool shuttingDown = http_Stopping();
            const uint32_t rc = finishReleased(block);
            return shuttingDown ? rc : static_cast<uint32_t>(performed) + HTTP_MGR_ERR_CURL_BASE;
        }
        http_SessionCBRestoreToReuse(block);
        HTTP_MutexUnlock(g_mutex);
        return static_cast<uint32_t>(performed) + HTTP_MGR_ERR_CURL_BASE;
    }
    // The transfer succeeded but the handle was released meanwhile, so the response is discarded
    // and *response stays null.
    if (block->enState == EN_HTTP_SESSION_RELEASEREQ) {
        std::free(record);
        return finishReleased(block);
    }
    if (record != nullptr) {
        *record = block->stRsp;
        // The structure copy shares its pointers with the block. Clearing the block's side makes
        // the record the sole owner; otherwise the restore below would free the body and headers
        // the caller is about to read.
        std::memset(&block->stRsp, 0, sizeof(block->stRsp));
        http_PrintResponseData(record);
        *response = record;
    }
    http_SessionCBRestoreToReuse(block);
    HTTP_MutexUnlock(g_mutex);
    return 0;
}
