// Asynchronous requests: the send prepares the block's libcurl handle on the caller's thread and starts one
// detached thread per request, which runs the transfer, reports it through the response callback and then frees,
// keeps or restores the block. File uploads and downloads go the same way.
#include <openssl/err.h>
#include <sys/stat.h>

#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "http_manager_internal.h"
#include "httptrans/curl_adapt.h"
#include "httptrans/http_log.h"

namespace {

// The handle whose response callback runs on this thread, or -1: a restore made from inside that callback keeps
// the thread from restoring the block after it.
thread_local int64_t t_callbackHandle = -1;

void clearThreadErrors() {
    HTTP_LOG(HTTP_LOG_DEBUG, "ERR_remove_thread_state");
    ERR_clear_error();
}

// Refusal of a send after the block was prepared: restored for reuse, the code logged and returned.
uint32_t restoreAndFail(tagHTTP_SESSION_CB* block, uint32_t rc) {
    http_SessionCBRestoreToReuse(block);
    return rc;
}

// The request's header list to libcurl; 0 or 100 + libcurl's code (the block restored).
uint32_t setHeaderList(tagHTTP_SESSION_CB* block) {
    if (block->pHeadList == nullptr) {
        return 0;
    }
    const CURLcode rc = curl_easy_setopt(block->pCurl, CURLOPT_HTTPHEADER, block->pHeadList);
    if (rc == CURLE_OK) {
        return 0;
    }
    clearThreadErrors();
    HTTP_LOG(HTTP_LOG_ERROR, "CURLOPT_HTTPHEADER fail, error code: %d !", static_cast<int>(rc) + 100);
    return restoreAndFail(block, static_cast<uint32_t>(rc) + HTTP_MGR_ERR_CURL_BASE);
}

void setResponseCallbacks(tagHTTP_SESSION_CB* block, bool bodyToRecord) {
    if (bodyToRecord) {
        http_SetOption(block->pCurl, CURLOPT_WRITEFUNCTION, &http_RspCallBackWriteBody, "CURLOPT_WRITEFUNCTION  fail!");
        http_SetOption(block->pCurl, CURLOPT_WRITEDATA, static_cast<void*>(&block->stRsp), "CURLOPT_WRITEDATA  fail!");
    }
    http_SetOption(block->pCurl, CURLOPT_HEADERFUNCTION, &http_RspCallBackWriteHead, "CURLOPT_HEADERFUNCTION  fail!");
    http_SetOption(block->pCurl, CURLOPT_HEADERDATA, static_cast<void*>(block), "CURLOPT_HEADERDATA  fail!");
}

// Step 4 of every kind: CREATE_THREAD, TLS, authentication, connect-to entry and time limits. 0, or the TLS
// step's code (the block restored).
uint32_t prepareCommon(tagHTTP_SESSION_CB* block) {
    HTTP_LOG(HTTP_LOG_INFO, "EN_HTTP_SESSION_PROCEEDING, create thread to send request! ");
    block->enState = EN_HTTP_SESSION_CREATE_THREAD;
    const uint32_t tls = http_SetCurlTlsInfo(block);
    if (tls != 0) {
        HTTP_LOG(HTTP_LOG_ERROR, "setCurlTlsInfo fail, ret: %u !", tls);
        return restoreAndFail(block, tls);
    }
    http_SetCurlAuthInfo(block);
    http_SetConnectInfo(block);
    http_SetCurlTimeOut(block);
    return 0;
}

bool startThread(uint32_t handle) {
    HTTP_THREAD_HANDLE thread =
        HTTP_ThreadCreate(&http_ReqAsynSendThreadFun, reinterpret_cast<void*>(static_cast<uintptr_t>(handle)));
    if (thread == nullptr) {
        return false;
    }
    HTTP_ThreadCloseHandle(&thread);
    return true;
}

uint32_t prepareRequest(tagHTTP_SESSION_CB* block) {
    if (const uint32_t rc = prepareCommon(block); rc != 0) {
        return rc;
    }
    if (const uint32_t rc = setHeaderList(block); rc != 0) {
        return rc;
    }
    setResponseCallbacks(block, true);
    http_ApplyCommonSendOptions(block);
    http_SetAbortOnShutdown(block);
    http_SetOption(block->pCurl, CURLOPT_NOSIGNAL, 1L, "CURLOPT_NOSIGNAL  fail!");
    if (!startThread(block->uiHandle)) {
        HTTP_LOG(HTTP_LOG_ERROR, "create thread fail !");
        return restoreAndFail(block, HTTP_MGR_ERR_THREAD);
    }
    return 0;
}

// Opens the upload file for a PUT (whole file, or the part the block names) and hands it to libcurl. 0, or 14 / 3
// (the block restored).
uint32_t openUploadFile(tagHTTP_SESSION_CB* block, uint32_t kind) {
    http_SetOption(block->pCurl, CURLOPT_UPLOAD, 1L, "set CURLOPT_UPLOAD fail!");
    http_SetOption(block->pCurl, CURLOPT_READFUNCTION, &http_ReadFile, "set CURLOPT_READFUNCTION fail!");
    uint64_t length = 0;
    if (kind == 1) {
        if (!http_TransferFileSize(block, &length)) {
            HTTP_LOG(HTTP_LOG_ERROR, "Couldnt open file '%s'", block->pcPath);
            return restoreAndFail(block, HTTP_MGR_ERR_FILE);
        }
        HTTP_LOG(HTTP_LOG_INFO, "Local file size: %lld bytes.", static_cast<long long>(length));
    } else if (block->uiPartId == 0) {
        // Parts count from 1; part 0 would start before the file.
        HTTP_LOG(HTTP_LOG_ERROR, "part id 0 invalid");
        return restoreAndFail(block, HTTP_MGR_ERR_PARAM);
    }
    if (!http_TransferFileOpen(block, block->pFileMode != nullptr ? block->pFileMode : "rb")) {
        HTTP_LOG(HTTP_LOG_ERROR, "Couldnt open file '%s'", block->pcPath);
        return restoreAndFail(block, HTTP_MGR_ERR_FILE);
    }
    if (kind == 2) {
        HTTP_LOG(HTTP_LOG_INFO, "pstHttpSessionCB->uiPartId = %u'", block->uiPartId);
        HTTP_LOG(HTTP_LOG_INFO, "pstHttpSessionCB->uiPartSize = %u'", block->uiPartSize);
        HTTP_LOG(HTTP_LOG_INFO, "pstHttpSessionCB->uiThisPartSize = %u'", block->uiThisPartSize);
        const uint64_t offset = static_cast<uint64_t>(block->uiPartId - 1) * block->uiPartSize;
        if (!http_TransferFileSeek(block, offset)) {
            HTTP_LOG(HTTP_LOG_ERROR, "Couldnt open file '%s'", block->pcPath);
            return restoreAndFail(block, HTTP_MGR_ERR_FILE);
        }
        length = block->uiThisPartSize;
    }
    // The read callback stops at the announced length, so no byte past the part (or a grown file) is sent.
    block->ulUploadLeft = length;
    http_SetOption(block->pCurl, CURLOPT_READDATA, static_cast<void*>(block), "set CURLOPT_READDATA fail!");
    http_SetOption(block->pCurl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(length),
              "set CURLOPT_INFILESIZE_LARGE fail!");
    return 0;
}

uint32_t prepareUpload(tagHTTP_SESSION_CB* block, uint32_t kind) {
    block->enTransType = kind;
    if (block->pcMethod != nullptr && std::strcmp(block->pcMethod, "PUT") == 0) {
        block->enTransType = HTTP_TRANS_PUT;
    } else if (block->pcMethod != nullptr && std::strcmp(block->pcMethod, "POST") == 0) {
        block->enTransType = HTTP_TRANS_FORM;
    } else {
        HTTP_LOG(HTTP_LOG_ERROR, "upload file method not right, pstHttpSessionCB->pcMethod : %s ",
                 block->pcMethod != nullptr ? block->pcMethod : "(null)");
        return HTTP_MGR_ERR_PARAM;
    }
    if (block->enTransType == HTTP_TRANS_FORM && block->bUseKavunFile == 1) {
        // libcurl reads a form's file part by its path itself: a tunnel file cannot be handed to it.
        HTTP_LOG(HTTP_LOG_ERROR, "tunnel files cannot be sent as a form, '%s'", block->pcPath);
        return HTTP_MGR_ERR_FILE;
    }
    if (const uint32_t rc = prepareCommon(block); rc != 0) {
        return rc;
    }
    HTTP_SessionCBAddHead(block->uiHandle, "Expect", "");
    if (const uint32_t rc = setHeaderList(block); rc != 0) {
        return rc;
    }
    if (block->enTransType == HTTP_TRANS_PUT) {
        if (const uint32_t rc = openUploadFile(block, kind); rc != 0) {
            return rc;
        }
    }
    http_SetCurlFileTransProgressOpt(block);
    setResponseCallbacks(block, true);
    http_ApplyCommonSendOptions(block);
    http_SetOption(block->pCurl, CURLOPT_NOSIGNAL, 1L, "CURLOPT_NOSIGNAL  fail!");
    if (!startThread(block->uiHandle)) {
        HTTP_LOG(HTTP_LOG_ERROR, "create thread fail!");
        block->enState = EN_HTTP_SESSION_PROCEEDING;
        http_CloseTransferFile(block);
        return HTTP_MGR_ERR_THREAD;
    }
    return 0;
}

uint32_t prepareDownload(tagHTTP_SESSION_CB* block) {
    block->enTransType = HTTP_TRANS_DOWNLOAD;
    if (const uint32_t rc = prepareCommon(block); rc != 0) {
        return rc;
    }
    if (const uint32_t rc = setHeaderList(block); rc != 0) {
        return rc;
    }
    http_SetCurlFileTransProgressOpt(block);
    http_SetOption(block->pCurl, CURLOPT_WRITEFUNCTION, &http_WriteFile, "CURLOPT_WRITEFUNCTION  fail!");
    http_SetOption(block->pCurl, CURLOPT_WRITEDATA, static_cast<void*>(block), "CURLOPT_WRITEDATA  fail!");
    setResponseCallbacks(block, false);
    char range[64];
    range[0] = '\0';
    if (block->ulEndOffset == 0 && block->ulBeginOffset != 0) {
        std::snprintf(range, sizeof(range), "%" PRIu64 "-", block->ulBeginOffset);
    } else if (block->ulEndOffset != 0 && block->ulBeginOffset < block->ulEndOffset) {
        std::snprintf(range, sizeof(range), "%" PRIu64 "-%" PRIu64, block->ulBeginOffset, block->ulEndOffset);
    }
    if (range[0] != '\0') {
        http_SetOption(block->pCurl, CURLOPT_RANGE, range, "CURLOPT_RANGE  fail!");
    }
    http_ApplyCommonSendOptions(block);
    if (block->bNotRepoint == 1) {
        HTTP_LOG(HTTP_LOG_INFO, "curl_easy_setopt NOT SET CURLOPT_FOLLOWLOCATION");
    } else {
        const CURLcode rc = curl_easy_setopt(block->pCurl, CURLOPT_FOLLOWLOCATION, 1L);
        HTTP_LOG(HTTP_LOG_INFO, "curl_easy_setopt CURLOPT_FOLLOWLOCATION %d !", static_cast<int>(rc));
    }
    http_SetOption(block->pCurl, CURLOPT_NOSIGNAL, 1L, "CURLOPT_NOSIGNAL  fail!");
    if (!startThread(block->uiHandle)) {
        HTTP_LOG(HTTP_LOG_ERROR, "create thread fail!");
        return restoreAndFail(block, HTTP_MGR_ERR_THREAD);
    }
    return 0;
}

// The form of a POST upload: the file as part "file" (unless the tunnel is in use) and the extra named part.
curl_mime* buildForm(tagHTTP_SESSION_CB* block) {
    curl_mime* form = curl_mime_init(block->pCurl);
    if (form == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "curl_formadd fail, retCode :%d ", static_cast<int>(CURLE_OUT_OF_MEMORY));
        return nullptr;
    }
    if (g_use_kavun != 1) {
        curl_mimepart* part = curl_mime_addpart(form);
        CURLcode rc = part != nullptr ? curl_mime_name(part, "file") : CURLE_OUT_OF_MEMORY;
        if (rc == CURLE_OK) {
            rc = curl_mime_filedata(part, block->pcPath);
        }
        if (rc != CURLE_OK) {
            HTTP_LOG(HTTP_LOG_ERROR, "curl_formadd fail, retCode :%d ", static_cast<int>(rc));
        }
    }
    if (block->pcMultiPartName != nullptr && block->pcMultiPartContent != nullptr) {
        curl_mimepart* part = curl_mime_addpart(form);
        CURLcode rc = part != nullptr ? curl_mime_name(part, block->pcMultiPartName) : CURLE_OUT_OF_MEMORY;
        if (rc == CURLE_OK) {
            rc = curl_mime_data(part, block->pcMultiPartContent, CURL_ZERO_TERMINATED);
        }
        if (rc != CURLE_OK) {
            HTTP_LOG(HTTP_LOG_ERROR, "curl_formadd fail, retCode :%d ", static_cast<int>(rc));
        }
    }
    const CURLcode rc = curl_easy_setopt(block->pCurl, CURLOPT_MIMEPOST, form);
    if (rc != CURLE_OK) {
        HTTP_LOG(HTTP_LOG_ERROR, "CURLOPT_HTTPPOST fail, retCode :%d ", static_cast<int>(rc));
        curl_mime_free(form);
        return nullptr;
    }
    return form;
}

// Calls the response callback with the lock held, marking this thread as inside it.
void notify(tagHTTP_SESSION_CB* block, uint32_t result) {
    auto callback = reinterpret_cast<HTTP_RSP_NOTIFY_FUNC>(block->pfnRspNotify);
    if (callback == nullptr) {
        return;
    }
    const int64_t outer = t_callbackHandle;
    t_callbackHandle = block->uiHandle;
    if (callback(block->uiHandle, result, &block->stRsp, block->pUserInfo) != 0) {
        HTTP_LOG(HTTP_LOG_ERROR, "httpRspNotify fail !");
    }
    t_callbackHandle = outer;
}

void restoreAfterCallback(tagHTTP_SESSION_CB* block) {
    if (block->bRestoredInCallback == 1) {
        block->bRestoredInCallback = 0;
        return;
    }
    if (block->enState == EN_HTTP_SESSION_RELEASEREQ) {
        HTTP_LOG(HTTP_LOG_INFO, "RELEASEREQ state, free session CB Content, handle: %u !", block->uiHandle);
        http_FreeSessionCBContent(block);
        return;
    }
    clearThreadErrors();
    http_SessionCBRestoreToReuse(block);
}

}  // namespace

bool http_InResponseCallback(uint32_t handle) {
    return t_callbackHandle == static_cast<int64_t>(handle);
}

void http_ThreadProcessAfterUninit(uint32_t handle) {
    HTTP_MUTEX_HANDLE lock = g_mutex;
    if (lock == nullptr) {
        HTTP_LOG(HTTP_LOG_INFO, "HTTP SDK has free globle resources, so return");
        return;
    }
    HTTP_MutexLock(lock);
    if (g_pstHttpSessionCBHead == nullptr || handle >= g_max_session_cb) {
        HTTP_LOG(HTTP_LOG_INFO, "HTTP SDK has free globle resources, so return");
        HTTP_MutexUnlock(lock);
        return;
    }
    HTTP_LOG(HTTP_LOG_INFO, "HTTP SDK has been uninitialized, free the session; handle: %u", handle);
    http_FreeSessionCBContent(&g_pstHttpSessionCBHead[handle]);
    HTTP_MutexUnlock(lock);
    http_ReleaseAllResources();
}

void* http_ReqAsynSendThreadFun(void* argument) {
    const auto handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(argument));
    if (http_Stopping()) {
        http_ThreadProcessAfterUninit(handle);
        return nullptr;
    }
    tagHTTP_SESSION_CB* block = http_LockSessionCB(handle);
    if (block == nullptr) {
        return nullptr;
    }
    switch (block->enState) {
        case EN_HTTP_SESSION_CREATE_THREAD:
            HTTP_LOG(HTTP_LOG_INFO, "EN_HTTP_SESSION_CREATE_THREAD, process request");
            block->enState = EN_HTTP_SESSION_RUNNING;
            break;
        case EN_HTTP_SESSION_RELEASEREQ:
            HTTP_LOG(HTTP_LOG_WARNING, "EN_HTTP_SESSION_RELEASEREQ, handle already free!");
            http_FreeSessionCBContent(block);
            HTTP_MutexUnlock(g_mutex);
            if (http_Stopping()) {
                http_ReleaseAllResources();
            }
            return nullptr;
        default:
            HTTP_LOG(HTTP_LOG_WARNING, "state = %u, can not send request!", block->enState);
            HTTP_MutexUnlock(g_mutex);
            return nullptr;
    }
    curl_mime* form = block->enTransType == HTTP_TRANS_FORM ? buildForm(block) : nullptr;
    if (block->uiQos >= 1 && block->uiQos <= 63) {
        http_SetOption(block->pCurl, CURLOPT_SOCKOPTFUNCTION, &socketopt_callback, "CURLOPT_SOCKOPTFUNCTION  fail!");
        http_SetOption(block->pCurl, CURLOPT_SOCKOPTDATA, static_cast<void*>(&block->uiQos), "CURLOPT_SOCKOPTDATA  fail!");
    }
    CURL* curl = block->pCurl;
    HTTP_MutexUnlock(g_mutex);
    const int performed = Adapt_Perform(curl);
    HTTP_MutexLock(g_mutex);
    if (form != nullptr) {
        curl_easy_setopt(curl, CURLOPT_MIMEPOST, static_cast<curl_mime*>(nullptr));
        curl_mime_free(form);
    }
    http_CloseTransferFile(block);
    const bool download = block->enTransType == HTTP_TRANS_DOWNLOAD;
    if (performed != CURLE_OK) {
        const uint32_t result = static_cast<uint32_t>(performed) + HTTP_MGR_ERR_CURL_BASE;
        HTTP_LOG(HTTP_LOG_ERROR, "curl_easy_perform fail, error code: %u !", result);
        char* effective = nullptr;
        if (download) {
            char* url = nullptr;
            curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &url);
            if (url != nullptr && (effective = HTTP_strdup(url)) == nullptr) {
                HTTP_LOG(HTTP_LOG_ERROR, "malloc failed!!!");
            }
        }
        if (block->enState == EN_HTTP_SESSION_RELEASEREQ) {
            std::free(effective);
            if (download && block->bUseKavunFile == 1) {
                // The tunnel has no call that deletes a file: the partial tunnel file stays.
                HTTP_LOG(HTTP_LOG_INFO, "download file, handle has been released, tunnel file kept");
            } else if (download && block->bKeepDownload == 0 && block->pcPath != nullptr) {
                HTTP_LOG(HTTP_LOG_INFO, "download file, handle has been released, delete the file exist !");
                if (HTTP_FileExists(block->pcPath) == 1 && HTTP_Remove(block->pcPath) != 0) {
                    HTTP_LOG(HTTP_LOG_ERROR, "HTTP_Remove fail  pcPath=%s", block->pcPath);
                }
            } else if (download) {
                HTTP_LOG(HTTP_LOG_INFO, "download file, handle has been released, pstHttpSessionCB->bKeepDownload =%u",
                         block->bKeepDownload);
            }
            HTTP_LOG(HTTP_LOG_WARNING, "RELEASEREQ state, free session CB Content !!!");
            http_FreeSessionCBContent(block);
        } else {
            http_FreeSessionCBRespData(&block->stRsp);
            if (http_Stopping()) {
                std::free(effective);
                HTTP_LOG(HTTP_LOG_ERROR, "http sdk unitializing !");
            } else {
                block->stRsp.pcLocation = effective;
                notify(block, result);
                restoreAfterCallback(block);
            }
        }
    } else if (block->enState == EN_HTTP_SESSION_RELEASEREQ) {
        http_FreeSessionCBContent(block);
        HTTP_LOG(HTTP_LOG_WARNING, "RELEASEREQ state, free session CB Content !!!");
    } else {
        http_PrintResponseData(&block->stRsp);
        if (http_Stopping()) {
            HTTP_LOG(HTTP_LOG_ERROR, "http sdk unitializing !");
        } else {
            notify(block, 0);
            restoreAfterCallback(block);
        }
    }
    HTTP_MutexUnlock(g_mutex);
    if (http_Stopping()) {
        http_ThreadProcessAfterUninit(handle);
    }
    return nullptr;
}

uint32_t http_SessionCBReqAsynSend(uint32_t handle, const tagASYN_SEND_PARA* para) {
    HTTP_LOG(HTTP_LOG_INFO, "asyn send handle: %u", handle);
    tagHTTP_SESSION_CB* block = http_LockSessionCB(handle);
    if (block == nullptr) {
        return HTTP_MGR_ERR_HANDLE;
    }
    uint32_t rc = 0;
    switch (block->enState) {
        case EN_HTTP_SESSION_PROCEEDING:
            break;
        case EN_HTTP_SESSION_IDLE:
            HTTP_LOG(HTTP_LOG_WARNING, "EN_HTTP_SESSION_IDLE, can not send request!");
            rc = HTTP_MGR_ERR_STATE;
            break;
        case EN_HTTP_SESSION_CREATE_THREAD:
            HTTP_LOG(HTTP_LOG_WARNING, "EN_HTTP_SESSION_CREATE_THREAD,  in sending...");
            rc = HTTP_MGR_ERR_STATE;
            break;
        case EN_HTTP_SESSION_RUNNING:
            HTTP_LOG(HTTP_LOG_WARNING, "EN_HTTP_SESSION_RUNNING,  in sending...");
            rc = HTTP_MGR_ERR_STATE;
            break;
        case EN_HTTP_SESSION_RELEASEREQ:
            HTTP_LOG(HTTP_LOG_WARNING, "EN_HTTP_SESSION_RELEASEREQ, handle already free!");
            rc = HTTP_MGR_ERR_STATE;
            break;
        default:
            HTTP_LOG(HTTP_LOG_ERROR, "error state = %u", block->enState);
            rc = HTTP_MGR_ERR_STATE;
            break;
    }
    if (rc == 0 && para->enType > HTTP_ASYN_DOWNLOAD) {
        HTTP_LOG(HTTP_LOG_ERROR, "asyn send type error, type: %u", para->enType);
        rc = HTTP_MGR_ERR_STATE;
    }
    if (rc == 0 && para->enType == HTTP_ASYN_REQUEST) {
        block->enTransType = 0;
        block->pfnRspNotify = reinterpret_cast<void*>(para->pfnRspNotify);
        rc = prepareRequest(block);
    } else if (rc == 0) {
        char* path = para->pcPath != nullptr ? HTTP_strdup(para->pcPath) : nullptr;
        if (path == nullptr) {
            HTTP_LOG(HTTP_LOG_ERROR, "malloc failed!");
            HTTP_LOG(HTTP_LOG_ERROR, "http_SetFiletransPara fail !");
            rc = para->pcPath == nullptr ? HTTP_MGR_ERR_PARAM : HTTP_MGR_ERR_NO_MEMORY;
        } else {
            std::free(block->pcPath);
            block->pcPath = path;
            block->pfnProgressNotify = reinterpret_cast<void*>(para->pfnProgressNotify);
            block->pfnRspNotify = reinterpret_cast<void*>(para->pfnRspNotify);
            rc = para->enType == HTTP_ASYN_DOWNLOAD ? prepareDownload(block) : prepareUpload(block, para->enType);
        }
    }
    HTTP_MutexUnlock(g_mutex);
    return rc;
}

extern "C" uint32_t HTTP_SessionCBReqAsynSend(uint32_t handle, HTTP_RSP_NOTIFY_FUNC notify) {
    const tagASYN_SEND_PARA para{HTTP_ASYN_REQUEST, nullptr, nullptr, notify};
    const uint32_t rc = http_SessionCBReqAsynSend(handle, &para);
    if (rc != 0) {
        HTTP_LOG(HTTP_LOG_ERROR, "http_SessionCBReqAsynSend fail, handle: %u!", handle);
    }
    return rc;
}
