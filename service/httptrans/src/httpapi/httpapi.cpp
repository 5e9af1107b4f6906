// The handle layer: the counted start, the argument and handle checks, and each operation passed to the session
// manager in use. No lock of its own: start and stop come from one thread, the managers guard the handles.
#include "httptrans/httpapi.h"

#include <atomic>

#include "http_manager_adapt.h"
#include "httptrans/http_common.h"
#include "httptrans/http_log.h"

namespace {

constexpr const char* kVersion = "velkaro-httptrans 1.0";
constexpr uint32_t kMaxHandles = 500;

// Starts not yet matched by a stop. The manager is built on the first and taken down on the last.
// A stop reads and writes the count in two separate steps, which relies on starts and stops not
// overlapping.
std::atomic<uint32_t> g_uiHttpInitCount{0};

// Returns 2 unless the state is RUNNING, so a manager that is idle or stopping is refused alike.
uint32_t http_CheckRunning() {
    if (HTTP_GetSDKState() != HTTP_SDK_STATE_RUNNING) {
        HTTP_LOG(HTTP_LOG_ERROR, "http not initialized !");
        return 2;
    }
    return 0;
}

// The running check comes first, so the manager is asked about a handle only while it is running.
uint32_t http_CheckRange(uint32_t handle) {
    const uint32_t ret = http_CheckRunning();
    return ret != 0 ? ret : HTTP_SessionCBCheckHandleValidAdapt(handle);
}

// The stricter check: running, then a valid handle, then one that may be operated on, ending at
// the first error. Release, restore, transfer progress, connect-to and download mode use
// http_CheckRange instead, so they skip the last step.
uint32_t http_CheckHandleAvailable(uint32_t handle) {
    HTTP_LOG(HTTP_LOG_DEBUG, "Enter...");
    uint32_t ret = http_CheckRange(handle);
    if (ret == 0) ret = HTTP_SessionCBCheckHandleOperationalAdapt(handle);
    if (ret != 0) HTTP_LOG(HTTP_LOG_ERROR, "http_CheckHandleAvailable fail, handle: %d, ret = %d", handle, ret);
    HTTP_LOG(HTTP_LOG_DEBUG, "Leave...");
    return ret;
}

// A step of handle creation that failed: logged with its name, the session freed.
uint32_t http_CreateFailed(const char* text, uint32_t handle, uint32_t ret) {
    // The text is used as the format string, so it must hold exactly one integer conversion, for
    // the handle.
    HTTP_LOG(HTTP_LOG_ERROR, text, handle);
    (void)HTTP_FreeSessionCBAdapt(handle);
    // The caller gets the error of the step that failed, whatever the freeing returned.
    return ret;
}

// Runs before a session is taken, so a refusal here leaves nothing to free. The order decides
// which code is reported: 2 when not running, 3 for a null config, then 9 and 29 for the two
// modes, and 3 again for absent credentials.
uint32_t http_CheckConfig(const tagHTTP_HANDLE_CONFIG* config) {
    if (http_CheckRunning() != 0) return 2;
    if (config == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "NULL == pstHttpHandleConfig !");
        return 3;
    }
    // Modes below 5 pass, so 4 is the last one accepted.
    if (config->enTlsMode >= 5) {
        HTTP_LOG(HTTP_LOG_ERROR, "tls mode = %d, not valid !", config->enTlsMode);
        return 9;
    }
    if (config->enServerAuthMode >= 4) {
        HTTP_LOG(HTTP_LOG_ERROR, "auth mode = %d, not valid !", config->enServerAuthMode);
        return 29;
    }
    // Mode 0 needs no credentials. For the other modes both pointers must be set, but an empty
    // string passes because only null is tested.
    if (config->enServerAuthMode != 0 &&
        (config->stAuth.pcUserName == nullptr || config->stAuth.pcPassword == nullptr)) {
        HTTP_LOG(HTTP_LOG_ERROR, "auth mode not close, but auth info is null");
        return 3;
    }
    HTTP_LOG(HTTP_LOG_INFO, "timeout: %u, try connect timeout: %u", config->uiTimeOut, config->uiTryConnectTimeout);
    return 0;
}

// Host, TLS and authentication of a new session.
uint32_t http_ApplyBase(const tagHTTP_HANDLE_CONFIG* config, uint32_t handle) {
    uint32_t ret;
    // The host is optional and skipped when null, while the TLS and authentication steps run for
    // each session.
    if (config->pcHost != nullptr) {
        ret = HTTP_SessionCBDupHostAdapt(handle, config->pcHost, static_cast<int>(config->uiHostPort));
        // A failure in any of these steps has already freed the session through http_CreateFailed,
        // so callers only pass the code on and must not free it again.
        if (ret != 0) return http_CreateFailed("HTTP_SessionCBDupHost fail; handle:%d !", handle, ret);
    }
    ret = HTTP_SessionCBDupTLSAdapt(handle, config->enTlsMode, &config->stTls);
    if (ret != 0) return http_CreateFailed("HTTP_SessionCBDupTLS fail; handle:%d !", handle, ret);
    ret = HTTP_SessionCBDupAuthAdapt(handle, config->enServerAuthMode, &config->stAuth);
    if (ret != 0) return http_CreateFailed("HTTP_SessionCBDupAuth fail; handle:%d !", handle, ret);
    return 0;
}

}  // namespace

// ---- Start and stop ----

extern "C" uint32_t HTTPAPI_Init(const tagHTTP_INIT_PARA* para) {
    HTTP_LOG(HTTP_LOG_INFO, "HTTPAPI_Init Enter...");
    // A null parameter is refused even when the manager already runs and its contents would not be
    // read.
    if (para == nullptr) return 3;
    const uint32_t state = HTTP_GetSDKState();
    if (state == HTTP_SDK_STATE_STOPPING) {
        HTTP_LOG(HTTP_LOG_ERROR, "http sdk unitializing !");
        return 1;
    }
    // Only a start from idle with a count of 0 builds the manager. After HTTPAPI_Init with 10
    // handles, a second call with 700 skips the range check, returns 0 and just raises the count
    // to 2, so the first caller fixes the number of handles.
    if (state == HTTP_SDK_STATE_IDLE && g_uiHttpInitCount.load() == 0) {
        HTTP_LOG(HTTP_LOG_INFO, "HTTP SDK version: %s !", kVersion);
        if (para->uiHandleNum < 1 || para->uiHandleNum > kMaxHandles) {
            HTTP_LOG(HTTP_LOG_ERROR, "http handle Num not in correct range, handle Num: %d", para->uiHandleNum);
            return 3;
        }
        // On failure the count stays at 0, so the next start tries to build the manager again.
        const uint32_t ret = HTTP_ManagerInitAdapt(para->uiHandleNum);
        if (ret != 0) {
            HTTP_LOG(HTTP_LOG_ERROR, "http manager init fail !");
            return ret;
        }
    }
    const uint32_t count = ++g_uiHttpInitCount;
    HTTP_LOG(HTTP_LOG_INFO, "g_uiHttpInitCount:%d !", count);
    return 0;
}

extern "C" uint32_t HTTPAPI_UnInit(void) {
    HTTP_LOG(HTTP_LOG_INFO, "HTTPAPI_UnInit Enter...");
    // A stop while not running is a success that leaves the count alone, so surplus stops do no
    // harm.
    if (HTTP_GetSDKState() != HTTP_SDK_STATE_RUNNING) return 0;
    const uint32_t count = g_uiHttpInitCount.load();
    // With two starts, the first stop only lowers the count from 2 to 1, and the second takes the
    // manager down before the count becomes 0.
    if (count > 1) {
        g_uiHttpInitCount = count - 1;
    } else if (count == 1) {
        (void)HTTP_ManagerUnInitAdapt();
        g_uiHttpInitCount = 0;
    }
    return 0;
}

extern "C" uint32_t HTTPAPI_ForcedUnInit(void) {
    HTTP_LOG(HTTP_LOG_INFO, "HTTPAPI_ForcedUnInit Enter...");
    // Ends the manager however many starts are open. The count is cleared even when nothing runs,
    // so the next start from idle builds a new manager.
    if (HTTP_GetSDKState() == HTTP_SDK_STATE_RUNNING) (void)HTTP_ManagerForcedUnInitAdapt();
    g_uiHttpInitCount = 0;
    return 0;
}

extern "C" uint32_t HTTPAPI_SetKavun(uint32_t kavun, uint32_t kavunFile) {
    // The last argument is 1 while at least one start is open, which tells the manager whether it
    // is switching under a started library.
    const uint32_t ret = HTTP_ManagerSetKavun(kavun, kavunFile, g_uiHttpInitCount.load() != 0 ? 1 : 0);
    // No manager runs after a failed restart: the next start must build one, not only count.
    if (ret != 0 && HTTP_GetSDKState() == HTTP_SDK_STATE_IDLE) g_uiHttpInitCount = 0;
    return ret;
}

extern "C" uint32_t HTTPAPI_SetLog(uint32_t level, uint32_t sizeMiB, const char* folder) {
    return HTTP_LogInit(level, sizeMiB, folder);
}

extern "C" uint32_t HTTPAPI_Flushlog(void) {
    HTTP_Flushlog();
    return 0;
}

// ---- Handles ----

extern "C" uint32_t HTTPAPI_CreateHandle(const tagHTTP_HANDLE_CONFIG* config, void* userData, uint32_t* handle) {
    // Nothing is allocated until the config and the output pointer have passed, so the early
    // returns need no cleanup. After that, each failing step frees the session.
    uint32_t ret = http_CheckConfig(config);
    if (ret != 0) return ret;
    if (handle == nullptr) return 3;
    // The new handle is kept here and handed out only at the very end, so a failed call leaves the
    // caller's variable as it was.
    uint32_t taken = 0;
    ret = HTTP_AllocSessionCBAdapt(userData, config->uiTimeOut, config->uiTryConnectTimeout, &taken);
    if (ret != 0) {
        HTTP_LOG(HTTP_LOG_ERROR, "HTTP_AllocSessionCB fail !");
        return ret;
    }
    ret = http_ApplyBase(config, taken);
    // The session is already freed at this point, so a second free would be wrong.
    if (ret != 0) return ret;
    // A proxy mode above 3 is no error: it means that the proxy step is left out. Modes 0 to 3
    // pass the proxy fields on, even when their pointers are null.
    if (config->stProxy.proxyAuthMode <= 3) {
        // This local structure only borrows the config's pointers and ends with the block.
        const HTTP_PROXY_S proxy = {config->stProxy.proxyIP, config->stProxy.proxyPort,
                                    config->stProxy.proxyAuthMode, config->stProxy.proxyUserName,
                                    config->stProxy.proxyPassword};
        ret = HTTP_SessionCBDupProxyAdapt(taken, &proxy);
        if (ret != 0) return http_CreateFailed("HTTP_SessionCBDupProxy fail; handle:%d !", taken, ret);
    }
    if (config->pcReverseProxyIP != nullptr) {
        ret = HTTP_SessionCBDupReverseProxyAdapt(taken, config->pcReverseProxyIP, config->uiReverseProxyPort);
        if (ret != 0) return http_CreateFailed("HTTP_SessionCBDupReverseProxy fail; handle:%d !", taken, ret);
    }
    // DSCP is a six-bit field, so 63 is the largest value: 63 goes on to the manager, while 64
    // frees the session and returns 3.
    if (config->uiQos > 63) {
        HTTP_LOG(HTTP_LOG_ERROR, "DSCP = %d, not valid !", config->uiQos);
        (void)HTTP_FreeSessionCBAdapt(taken);
        return 3;
    }
    ret = HTTP_SessionCBSetQosAdapt(taken, config->uiQos);
    if (ret != 0) return http_CreateFailed("HTTP_SessionCBSetQosAdapt fail; handle:%d !", taken, ret);
    // Both the name and the content are needed. If just one is set, the multipart step is skipped
    // without an error.
    if (config->pcMultiPartName != nullptr && config->pcMultiPartContent != nullptr) {
        ret = HTTP_SessionCBSetMultiPartAdapt(taken, config->pcMultiPartName, config->pcMultiPartContent);
        if (ret != 0) return http_CreateFailed("HTTP_SessionCBSetMultiPartAdapt fail; handle:%d !", taken, ret);
    }
    *handle = taken;
    return 0;
}

extern "C" uint32_t HTTPAPI_CreateHandleByHandle(const tagHTTP_HANDLE_CONFIG* config, void* userData,
                                                 uint32_t handle) {
    uint32_t ret = http_CheckConfig(config);
    if (ret != 0) return ret;
    // The caller chooses the handle here instead of receiving one. Only host, TLS and
    // authentication are applied afterwards; the config's proxy, reverse proxy, QoS and multipart
    // fields are not read on this path.
    ret = HTTP_AllocSessionCBByHandleAdapt(userData, config->uiTimeOut, config->uiTryConnectTimeout, handle);
    if (ret != 0) {
        HTTP_LOG(HTTP_LOG_ERROR, "HTTP_AllocSessionCB fail !");
        return ret;
    }
    // A failing step frees the session under the caller's own handle number.
    return http_ApplyBase(config, handle);
}

extern "C" uint32_t HTTPAPI_CreateMultiHandle(uint32_t count, const uint32_t* handles, HTTP_MULTI_NOTIFY_FUNC notify,
                                              void* userData, uint32_t* multiHandle) {
    // Only the two pointers are checked here. The count, the single handles and the callback go to
    // the manager as given.
    if (http_CheckRunning() != 0) return 2;
    if (handles == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "NULL == pHandleList !");
        return 3;
    }
    if (multiHandle == nullptr) return 3;
    return HTTP_AllocMultiSessionCBAdapt(count, handles, notify, userData, multiHandle);
}

extern "C" uint32_t HTTPAPI_ReleaseHandle(uint32_t handle) {
    // Only validity is required, so a handle that may not be operated on can still be released.
    const uint32_t ret = http_CheckRange(handle);
    if (ret != 0) return ret;
    return HTTP_FreeSessionCBAdapt(handle);
}

extern "C" uint32_t HTTPAPI_ReleaseMultiHandle(uint32_t multiHandle) {
    if (http_CheckRunning() != 0) return 2;
    // All outputs are null because the call serves only as a lookup. Just the result 4 ends the
    // release; any other code still goes on to the free.
    const uint32_t ret = HTTP_MultiSessionCBGetHandleAdapt(multiHandle, nullptr, nullptr, nullptr, nullptr);
    if (ret == 4) return 4;
    return HTTP_FreeMultiSessionCBAdapt(multiHandle);
}

extern "C" uint32_t HTTPAPI_RestoreToReuse(uint32_t handle) {
    const uint32_t ret = http_CheckRange(handle);
    return ret != 0 ? ret : HTTP_SessionCBRestoreToReuseAdapt(handle);
}

extern "C" uint32_t HTTPAPI_MultiGetHandle(uint32_t multiHandle, uint32_t* count, uint32_t** handles,
                                           HTTP_MULTI_NOTIFY_FUNC* notify, void** userData) {
    if (http_CheckRunning() != 0) return 2;
    // The output pointers are passed on unchecked, and the release above relies on the manager
    // accepting null for all four.
    return HTTP_MultiSessionCBGetHandleAdapt(multiHandle, count, handles, notify, userData);
}

extern "C" uint32_t HTTPAPI_GetFiletransInfo(uint32_t handle, uint64_t* total, uint64_t* now) {
    const uint32_t ret = http_CheckRange(handle);
    return ret != 0 ? ret : HTTP_SessionCBGetFiletransInfoAdapt(handle, total, now);
}

// ---- Request ----

extern "C" uint32_t HTTPAPI_SetRequestLine(uint32_t handle, const tagHTTP_REQUEST_LINE* line) {
    uint32_t ret = http_CheckHandleAvailable(handle);
    if (ret != 0) return ret;
    if (line == nullptr || line->pcMethod == nullptr || line->pcUrl == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR,
                 "(NULL == pstRequestLine) || (NULL == pstRequestLine->pcMethod) ||  (NULL == pstRequestLine->pcUrl) !");
        return 3;
    }
    // The method is set before the URL, so when the URL is refused the new method remains and the
    // request line is only half changed.
    ret = HTTP_SessionCBSetMethodAdapt(handle, line->pcMethod);
    if (ret != 0) {
        HTTP_LOG(HTTP_LOG_ERROR, "HTTP_SessionCBSetMethod fail; handle:%d, ret = %d", handle, ret);
        return ret;
    }
    ret = HTTP_SessionCBDupUrlAdapt(handle, line->pcUrl);
    if (ret != 0) HTTP_LOG(HTTP_LOG_ERROR, "HTTP_SessionCBDupUrl fail; handle:%d, ret = %d", handle, ret);
    return ret;
}

extern "C" uint32_t HTTPAPI_AddHead(uint32_t handle, const char* name, const char* value) {
    uint32_t ret = http_CheckHandleAvailable(handle);
    if (ret != 0) return ret;
    // A null name has its own code, 11, while a null value gives the general 3. Empty strings pass
    // both tests.
    if (name == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "NULL == pcHeadType !");
        return 11;
    }
    if (value == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "NULL == pcHeadValue !");
        return 3;
    }
    ret = HTTP_SessionCBAddHeadAdapt(handle, name, value);
    // The value may carry credentials: only the name is logged.
    if (ret != 0) HTTP_LOG(HTTP_LOG_ERROR, "HTTP_SessionCBAddHead fail; handle:%d, head:%s, ret = %d", handle, name, ret);
    return ret;
}

extern "C" uint32_t HTTPAPI_SetBody(uint32_t handle, const tagHTTP_BODY* body) {
    const uint32_t ret = http_CheckHandleAvailable(handle);
    if (ret != 0) return ret;
    if (body == nullptr || body->pcbody == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "NULL == pstBody !");
        return 3;
    }
    // An empty body counts as success but never reaches the manager, so this call does not replace
    // a body set earlier. The null test comes first: a null pointer with length 0 still returns 3.
    if (body->ulBodyLen == 0) {
        HTTP_LOG(HTTP_LOG_WARNING, "0 == pstBody->ulBodyLen !");
        return 0;
    }
    return HTTP_SessionCBDupBodyAdapt(handle, body);
}

extern "C" uint32_t HTTPAPI_SetConnectTo(uint32_t handle, const kelto_http_connect_to* record) {
    // This test must come before the log line, which reads the record. The handle is checked only
    // after that, so calls with a bad handle are logged too.
    if (record == nullptr) return 3;
    // Bounded: the record's texts may lack their terminator.
    HTTP_LOG(HTTP_LOG_INFO, "HTTPAPI_SetConnectTo enable:%d host:%.255s ip:%.255s", record->enable, record->host,
             record->ip);
    const uint32_t ret = http_CheckRange(handle);
    if (ret != 0) return ret;
    HTTP_CONNECT_TO_S copy{};
    copy.bEnable = record->enable;
    return HTTP_SessionCBSetConnectToAdapt(handle, &copy);
}

extern "C" uint32_t HTTPAPI_SetPeerCheck(uint32_t handle, HTTP_PEER_CHECK_FUNC check, void* user) {
    const uint32_t ret = http_CheckHandleAvailable(handle);
    // A null callback is not refused here but passed on to the manager.
    return ret != 0 ? ret : HTTP_SessionCBSetPeerCheckAdapt(handle, check, user);
}

extern "C" uint32_t HTTPAPI_SetStartCurlLog(uint32_t handle, uint32_t flag) {
    const uint32_t ret = http_CheckHandleAvailable(handle);
    return ret != 0 ? ret : HTTP_SessionCBStartCurlLogAdapt(handle, flag);
}

extern "C" uint32_t HTTPAPI_SetCurlNotRepoint(uint32_t handle, uint32_t flag) {
    const uint32_t ret = http_CheckHandleAvailable(handle);
    return ret != 0 ? ret : HTTP_SessionCBSetCurlNotRepointAdapt(handle, flag);
}

// ---- Sending ----

extern "C" uint32_t HTTPAPI_ReqSynSend(uint32_t handle, tagST_HTTP_RSP** response) {
    uint32_t ret = http_CheckHandleAvailable(handle);
    if (ret != 0) return ret;
    if (response == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "HTTP_NULL == ppstHttpRsp !");
        return 3;
    }
    *response = nullptr;
    ret = HTTP_SessionCBReqSynSendAdapt(handle, response);
    // The output was cleared before sending, so a non-null pointer after an error is a response
    // filled in part. Freeing it here means that the caller owns a response only when the result
    // is 0.
    if (ret != 0 && *response != nullptr) {
        (void)HTTP_FreeSynSendRespDataAdapt(*response);
        *response = nullptr;
    }
    return ret;
}

extern "C" uint32_t HTTPAPI_ReleaseSynRsp(tagST_HTTP_RSP* response) {
    if (response == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, " NULL == pstHttpRsp !");
        return 3;
    }
    // The counterpart of HTTPAPI_ReqSynSend. It makes no running check, so the call is passed on
    // even after a stop.
    return HTTP_FreeSynSendRespDataAdapt(response);
}

extern "C" uint32_t HTTPAPI_ReqAsynSend(uint32_t handle, HTTP_RSP_NOTIFY_FUNC notify) {
    const uint32_t ret = http_CheckHandleAvailable(handle);
    if (ret != 0) return ret;
    // The callback is required, because this call has no output parameter through which a response
    // could come back.
    if (notify == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "httpRspNotifyFunc null !");
        return 3;
    }
    return HTTP_SessionCBReqAsynSendAdapt(handle, notify);
}

// ---- Files ----

extern "C" uint32_t HTTPAPI_SetFileMode(uint32_t handle, const char* mode) {
    const uint32_t ret = http_CheckHandleAvailable(handle);
    return ret != 0 ? ret : HTTP_SessionCBSetFileModeAdapt(handle, mode);
}

extern "C" uint32_t HTTPAPI_SetDownloadMode(uint32_t handle, uint32_t mode) {
    // Needs only a valid handle, unlike the other setters of this group, which also ask whether
    // the handle may be operated on.
    const uint32_t ret = http_CheckRange(handle);
    return ret != 0 ? ret : HTTP_SessionCBSetDownloadModeAdapt(handle, mode);
}

extern "C" uint32_t HTTPAPI_SetPartFileLength(uint32_t handle, uint64_t length) {
    const uint32_t ret = http_CheckHandleAvailable(handle);
    return ret != 0 ? ret : HTTP_SessionCBSetPartFileLengthAdapt(handle, length);
}

extern "C" uint32_t HTTPAPI_SetPartDownloadInfo(uint32_t handle, uint64_t begin, uint64_t end) {
    const uint32_t ret = http_CheckHandleAvailable(handle);
    // Neither the order nor the size of the two positions is checked here, so begin may exceed end
    // when the manager gets them.
    return ret != 0 ? ret : HTTP_SessionCBSetPartDownloadInfoAdapt(handle, begin, end);
}

namespace {

// The checks of a transfer: the handle, a response callback, and the file (upload) or its folder (download).
uint32_t http_CheckTransfer(uint32_t handle, const char* path, HTTP_RSP_NOTIFY_FUNC response, bool upload) {
    // Shared by the three transfer calls, so they report errors in the same order: handle,
    // callback, path. The progress callback is not tested and may reach the manager as null.
    const uint32_t ret = http_CheckHandleAvailable(handle);
    if (ret != 0) return ret;
    if (response == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "NULL == httpRspNotifyFunc !");
        return 3;
    }
    // An upload reads its file, so the file must exist already. A download creates its file, so
    // only the folder is tested. Both cases return 14, also for a null path.
    if (upload && (path == nullptr || HTTP_FileExists(path) == 0)) {
        HTTP_LOG(HTTP_LOG_ERROR, "file path is null or file is not exist");
        return 14;
    }
    if (!upload && (path == nullptr || HTTP_FilePathExists(path) == 0)) {
        HTTP_LOG(HTTP_LOG_ERROR, "file path not exist !");
        return 14;
    }
    return 0;
}

}  // namespace

extern "C" uint32_t HTTPAPI_UploadFile(uint32_t handle, const char* path, HTTP_PROGRESS_NOTIFY_FUNC progress,
                                       HTTP_RSP_NOTIFY_FUNC response) {
    const uint32_t ret = http_CheckTransfer(handle, path, response, true);
    return ret != 0 ? ret : HTTP_SessionCBUploadFileAdapt(handle, path, progress, response);
}

extern "C" uint32_t HTTPAPI_UploadFilePart(uint32_t handle, const char* path, const HTTP_PART_UPLOAD_S* part,
                                           HTTP_PROGRESS_NOTIFY_FUNC progress, HTTP_RSP_NOTIFY_FUNC response) {
    const uint32_t ret = http_CheckTransfer(handle, path, response, true);
    // The part description is passed on unchecked; only the file it belongs to has been tested.
    return ret != 0 ? ret : HTTP_SessionCBUploadFilePartAdapt(handle, path, part, progress, response);
}

extern "C" uint32_t HTTPAPI_DownloadFile(uint32_t handle, const char* path, HTTP_PROGRESS_NOTIFY_FUNC progress,
                                         HTTP_RSP_NOTIFY_FUNC response) {
    const uint32_t ret = http_CheckTransfer(handle, path, response, false);
    return ret != 0 ? ret : HTTP_SessionCBDownloadFileAdapt(handle, path, progress, response);
}

extern "C" uint32_t HTTPAPI_SetBeUseKavunFile(uint32_t handle, uint32_t flag) {
    const uint32_t ret = http_CheckHandleAvailable(handle);
    return ret != 0 ? ret : HTTP_SessionCBSetBeUseKavunFileAdapt(handle, flag);
}

// Takes no handle and makes no running check, so it can be asked before the first start.
extern "C" uint32_t HTTPAPI_CheckBeUseKavunFile(void) { return HTTP_CheckBeUseKavunFile(); }

extern "C" void* HTTPAPI_FileFopen(const char* path, const char* mode) { return HTTP_FileFopenAdapt(path, mode); }

extern "C" int HTTPAPI_FileFclose(void* file) {
    // Close is the only one of these file calls that tests for null itself; the others hand their
    // arguments straight on.
    if (file == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "pstFileHandle is null");
        return 3;
    }
    return HTTP_FileFcloseAdapt(file);
}

extern "C" long HTTPAPI_FileFread(void* buffer, size_t size, size_t count, void* file) {
    return HTTP_FileFreadAdapt(buffer, size, count, file);
}

extern "C" long HTTPAPI_FileFwrite(const void* buffer, size_t size, size_t count, void* file) {
    return HTTP_FileFwriteAdapt(buffer, size, count, file);
}

// The offset has 32 bits, so one call moves at most 2147483647 bytes forward. Positions further
// into a large file need several steps relative to the current one.
extern "C" int HTTPAPI_FileFseek(void* file, int32_t offset, int origin) {
    return HTTP_FileFseekAdapt(file, offset, origin);
}

extern "C" long HTTPAPI_FileFtell(void* file) { return HTTP_FileFtellAdapt(file); }

extern "C" int HTTPAPI_FileFstat(const char* path, void* status) { return HTTP_FileFstatAdapt(path, status); }

extern "C" int HTTPAPI_FileFaccess(const char* path) { return HTTP_FileFaccessAdapt(path); }

extern "C" int HTTPAPI_FileFgeterrno(void) { return HTTP_FileFgeterrnoAdapt(); }

// ---- TLS of the libcurl manager ----

extern "C" uint32_t HTTPAPI_setOfflineCipherList(const char* list) { return HTTP_setOfflineCipherListAdapt(list); }

// Like the other TLS settings here, this applies to no single handle and makes no running check,
// so the call is passed on in any state.
extern "C" uint32_t HTTPAPI_SetSystemTrustCAsAdapt(const char* const* certificates, uint32_t count) {
    return HTTP_SetSystemTrustCAsAdapt(certificates, count);
}

extern "C" uint32_t HTTPAPI_RegisterVerifyCallback(HTTP_VERIFY_FUNC callback) {
    return HTTP_RegisterVerifyCallbackAdapt(callback);
}

extern "C" uint32_t HTTPAPI_SetSystemVerify(uint32_t flag) { return HTTP_SetSystemVerifyAdapt(flag); }
