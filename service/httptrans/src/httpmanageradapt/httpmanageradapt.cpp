// Which session manager carries the handles: libcurl's, or the secure tunnel's while its switch is on. The
// switches are plain values: they change only while no request runs (see httpapi.h).
#include "http_manager_adapt.h"

#include <atomic>

#include "http_kavun_manager.h"
#include "httptrans/http_log.h"

namespace {

std::atomic<uint32_t> g_use_kavun{0};
std::atomic<uint32_t> g_use_kavunfile{0};
std::atomic<uint32_t> g_handleCount{0};

bool Tunnel() { return g_use_kavun.load() != 0; }

uint32_t Skip(const char* message) {
    HTTP_LOG(HTTP_LOG_INFO, "%s", message);
    return 0;
}

uint32_t Refuse(const char* message) {
    HTTP_LOG(HTTP_LOG_ERROR, "%s", message);
    return HTTP_ERR_NOT_SUPPORTED;
}

uint32_t StartManager() {
    HTTP_LOG(HTTP_LOG_INFO, "g_use_kavun:%u", g_use_kavun.load());
    if (Tunnel()) return HTTP_KavunManagerInit(g_handleCount);
    if (g_use_kavunfile.load() != 0) (void)HTTP_KavunFileInit();
    return HTTP_ManagerInit(g_handleCount, 0);
}

uint32_t StopManager(bool forced) {
    if (Tunnel()) return HTTP_KavunManagerUnInit();
    if (g_use_kavunfile.load() != 0) (void)HTTP_KavunFileUnInit();
    return forced ? HTTP_ManagerForcedUnInit() : HTTP_ManagerUnInit();
}

}  // namespace

uint32_t HTTP_ManagerInitAdapt(uint32_t count) {
    g_handleCount = count;
    return StartManager();
}

uint32_t HTTP_ManagerUnInitAdapt() {
    const uint32_t result = StopManager(false);
    g_use_kavun = 0;
    g_use_kavunfile = 0;
    return result;
}

uint32_t HTTP_ManagerForcedUnInitAdapt() {
    const uint32_t result = StopManager(true);
    g_use_kavun = 0;
    g_use_kavunfile = 0;
    return result;
}

uint32_t HTTP_ManagerSetKavun(uint32_t kavun, uint32_t kavunFile, uint32_t running) {
    if (kavun == g_use_kavun.load() && kavunFile == g_use_kavunfile.load()) return 0;
    if (running == 0) {
        g_use_kavun = kavun;
        g_use_kavunfile = kavunFile;
        return 0;
    }
    (void)StopManager(false);
    g_use_kavun = kavun;
    g_use_kavunfile = kavunFile;
    return StartManager();
}

uint32_t HTTP_GetKavunSwitch() { return g_use_kavun.load(); }

uint32_t HTTP_GetKavunFileSwitch() { return g_use_kavunfile.load(); }

// ---- Operations both managers carry ----

uint32_t HTTP_AllocSessionCBAdapt(void* userInfo, uint32_t timeOut, uint32_t tryConnectTimeout, uint32_t* handle) {
    return Tunnel() ? HTTP_KavunAllocSessionCB(userInfo, timeOut, tryConnectTimeout, handle)
                    : HTTP_AllocSessionCB(userInfo, timeOut, tryConnectTimeout, handle);
}

uint32_t HTTP_FreeSessionCBAdapt(uint32_t handle) {
    if (Tunnel()) {
        HTTP_KavunFreeSessionCB(handle);
    } else {
        HTTP_FreeSessionCB(handle);
    }
    return 0;
}

uint32_t HTTP_SessionCBCheckHandleValidAdapt(uint32_t handle) {
    return Tunnel() ? HTTP_KavunSessionCBCheckHandleValid(handle) : HTTP_SessionCBCheckHandleValid(handle);
}

uint32_t HTTP_SessionCBCheckHandleOperationalAdapt(uint32_t handle) {
    return Tunnel() ? HTTP_KavunSessionCBCheckHandleOperational(handle)
                    : HTTP_SessionCBCheckHandleOperational(handle);
}

uint32_t HTTP_SessionCBDupHostAdapt(uint32_t handle, const char* host, int port) {
    return Tunnel() ? HTTP_KavunSessionCBDupHost(handle, host, port) : HTTP_SessionCBDupHost(handle, host, port);
}

uint32_t HTTP_SessionCBSetMethodAdapt(uint32_t handle, const char* method) {
    return Tunnel() ? HTTP_KavunSessionCBSetMethod(handle, method) : HTTP_SessionCBSetMethod(handle, method);
}

uint32_t HTTP_SessionCBDupUrlAdapt(uint32_t handle, const char* url) {
    return Tunnel() ? HTTP_KavunSessionCBDupUrl(handle, url) : HTTP_SessionCBDupUrl(handle, url);
}

uint32_t HTTP_SessionCBAddHeadAdapt(uint32_t handle, const char* name, const char* value) {
    return Tunnel() ? HTTP_KavunSessionCBAddHead(handle, name, value) : HTTP_SessionCBAddHead(handle, name, value);
}

uint32_t HTTP_SessionCBDupBodyAdapt(uint32_t handle, const HTTP_BODY_S* body) {
    return Tunnel() ? HTTP_KavunSessionCBDupBody(handle, body) : HTTP_SessionCBDupBody(handle, body);
}

uint32_t HTTP_SessionCBReqSynSendAdapt(uint32_t handle, tagST_HTTP_RSP** response) {
    return Tunnel() ? HTTP_KavunSessionCBReqSynSend(handle, response) : HTTP_SessionCBReqSynSend(handle, response);
}

uint32_t HTTP_FreeSynSendRespDataAdapt(tagST_HTTP_RSP* response) {
    if (Tunnel()) {
        HTTP_KavunFreeSynSendRespData(response);
    } else {
        HTTP_FreeSynSendRespData(response);
    }
    return 0;
}

// ---- Operations the tunnel skips ----

uint32_t HTTP_FreeMultiSessionCBAdapt(uint32_t multiHandle) {
    if (Tunnel()) return Skip("kavun not support");
    HTTP_FreeMultiSessionCB(multiHandle);
    return 0;
}

uint32_t HTTP_AllocMultiSessionCBAdapt(uint32_t count, const uint32_t* handles, HTTP_MULTI_NOTIFY_FUNC notify,
                                       void* userData, uint32_t* multiHandle) {
    if (Tunnel()) return Skip("kavun not support");
    return HTTP_AllocMultiSessionCB(count, handles, notify, userData, multiHandle);
}

uint32_t HTTP_AllocSessionCBByHandleAdapt(void* userInfo, uint32_t timeOut, uint32_t tryConnectTimeout,
                                          uint32_t handle) {
    if (Tunnel()) return Skip("kavun not create handleCB by handle");
    return HTTP_AllocSessionCBByHandle(userInfo, timeOut, tryConnectTimeout, handle);
}

uint32_t HTTP_SessionCBDupTLSAdapt(uint32_t handle, uint32_t mode, const HTTP_TLS_S* tls) {
    if (Tunnel()) return Skip("kavun not to handle other TLS !");
    return HTTP_SessionCBDupTLS(handle, mode, tls);
}

uint32_t HTTP_SessionCBDupAuthAdapt(uint32_t handle, uint32_t mode, const HTTP_AUTH_S* auth) {
    if (Tunnel()) return Skip("kavun not to handle auth !");
    return HTTP_SessionCBDupAuth(handle, mode, auth);
}

uint32_t HTTP_SessionCBDupProxyAdapt(uint32_t handle, const HTTP_PROXY_S* proxy) {
    if (Tunnel()) return Skip("kavun not to handle Proxy !");
    return HTTP_SessionCBDupProxy(handle, proxy);
}

uint32_t HTTP_SessionCBDupReverseProxyAdapt(uint32_t handle, const char* host, uint32_t port) {
    if (Tunnel()) return Skip("kavun not to handle reverseProxy !");
    return HTTP_SessionCBDupReverseProxy(handle, host, port);
}

uint32_t HTTP_SessionCBSetQosAdapt(uint32_t handle, uint32_t qos) {
    if (Tunnel()) return Skip("kavun not to set qos !");
    return HTTP_SessionCBSetQos(handle, qos);
}

// ---- Operations the tunnel refuses ----

// The tunnel's TLS is not this side's: a certificate to be checked cannot be.
uint32_t HTTP_SessionCBSetPeerCheckAdapt(uint32_t handle, HTTP_PEER_CHECK_FUNC check, void* user) {
    if (Tunnel()) return Refuse("kavun not support a check of the server's certificate !");
    return HTTP_SessionCBSetPeerCheck(handle, check, user);
}

uint32_t HTTP_SessionCBReqAsynSendAdapt(uint32_t handle, HTTP_RSP_NOTIFY_FUNC notify) {
    if (Tunnel()) return Refuse("kavun not support asyn send file !");
    return HTTP_SessionCBReqAsynSend(handle, notify);
}

uint32_t HTTP_SessionCBSetFileModeAdapt(uint32_t handle, const char* mode) {
    if (Tunnel()) return Refuse("kavun not support set file mode!");
    return HTTP_SessionCBSetFileMode(handle, mode);
}

uint32_t HTTP_SessionCBSetDownloadModeAdapt(uint32_t handle, uint32_t keep) {
    if (Tunnel()) return Refuse("kavun not support set download mode!");
    return HTTP_SessionCBSetDownloadMode(handle, keep);
}

uint32_t HTTP_SessionCBSetCurlNotRepointAdapt(uint32_t handle, uint32_t flag) {
    if (Tunnel()) return Refuse("kavun not support set CurlNotRepoint !");
    return HTTP_SessionCBSetCurlNotRepoint(handle, flag);
}

uint32_t HTTP_SessionCBSetPartFileLengthAdapt(uint32_t handle, uint64_t length) {
    if (Tunnel()) return Refuse("kavun not support set PartFileLength !");
    return HTTP_SessionCBSetPartFileLength(handle, length);
}

uint32_t HTTP_SessionCBSetPartDownloadInfoAdapt(uint32_t handle, uint64_t begin, uint64_t end) {
    if (Tunnel()) return Refuse("kavun not support set PartFileLength !");
    return HTTP_SessionCBSetPartDownloadInfo(handle, begin, end);
}

uint32_t HTTP_SessionCBStartCurlLogAdapt(uint32_t handle, uint32_t flag) {
    if (Tunnel()) return Refuse("kavun not support set StartCurlLog");
    return HTTP_SessionCBStartCurlLog(handle, flag);
}

uint32_t HTTP_SessionCBUploadFileAdapt(uint32_t handle, const char* path, HTTP_PROGRESS_NOTIFY_FUNC progress,
                                       HTTP_RSP_NOTIFY_FUNC response) {
    if (Tunnel()) return Refuse("kavun not support upload file !");
    return HTTP_SessionCBUploadFile(handle, path, progress, response);
}

uint32_t HTTP_SessionCBUploadFilePartAdapt(uint32_t handle, const char* path, const HTTP_PART_UPLOAD_S* part,
                                           HTTP_PROGRESS_NOTIFY_FUNC progress, HTTP_RSP_NOTIFY_FUNC response) {
    if (Tunnel()) return Refuse("kavun not support upload file !");
    return HTTP_SessionCBUploadFilePart(handle, path, part, progress, response);
}

uint32_t HTTP_SessionCBDownloadFileAdapt(uint32_t handle, const char* path, HTTP_PROGRESS_NOTIFY_FUNC progress,
                                         HTTP_RSP_NOTIFY_FUNC response) {
    if (Tunnel()) return Refuse("kavun not support download file !");
    return HTTP_SessionCBDownloadFile(handle, path, progress, response);
}

// Connect-to is kept by neither manager's send: not carried out.
uint32_t HTTP_SessionCBSetConnectToAdapt(uint32_t, const HTTP_CONNECT_TO_S*) { return HTTP_ERR_NOT_SUPPORTED; }

// ---- Operations of the libcurl manager whatever the switch ----

uint32_t HTTP_SessionCBSetBeUseKavunFileAdapt(uint32_t handle, uint32_t flag) {
    return HTTP_SessionCBSetBeUseKavunFile(handle, flag);
}

uint32_t HTTP_SessionCBSetMultiPartAdapt(uint32_t handle, const char* name, const char* content) {
    return HTTP_SessionCBSetMultiPart(handle, name, content);
}

uint32_t HTTP_SessionCBGetFiletransInfoAdapt(uint32_t handle, uint64_t* total, uint64_t* now) {
    return HTTP_SessionCBGetFiletransInfo(handle, total, now);
}

uint32_t HTTP_SessionCBRestoreToReuseAdapt(uint32_t handle) { return HTTP_SessionCBRestoreToReuse(handle); }

uint32_t HTTP_MultiSessionCBGetHandleAdapt(uint32_t multiHandle, uint32_t* count, uint32_t** handles,
                                           HTTP_MULTI_NOTIFY_FUNC* notify, void** userData) {
    return HTTP_MultiSessionCBGetHandle(multiHandle, count, handles, notify, userData);
}

uint32_t HTTP_setOfflineCipherListAdapt(const char* list) { return HTTPMGR_setOfflineCipherList(list); }

uint32_t HTTP_SetSystemTrustCAsAdapt(const char* const* texts, uint32_t count) {
    return HTTP_SetSystemTrustCAs(texts, count);
}

uint32_t HTTP_RegisterVerifyCallbackAdapt(HTTP_VERIFY_FUNC callback) { return HTTP_RegisterVerifyCallback(callback); }

uint32_t HTTP_SetSystemVerifyAdapt(uint32_t flag) { return HTTP_SetSystemVerify(flag); }

// ---- Tunnel files ----

uint32_t HTTP_CheckBeUseKavunFile() { return g_use_kavunfile.load() != 0 ? 1 : 0; }

namespace {

bool FilesOff() {
    if (g_use_kavunfile.load() != 0) return false;
    HTTP_LOG(HTTP_LOG_DEBUG, "Leave...");
    return true;
}

}  // namespace

void* HTTP_FileFopenAdapt(const char* path, const char* mode) {
    return g_use_kavunfile.load() != 0 ? HTTP_KavunfileFopen(path, mode) : nullptr;
}

int HTTP_FileFcloseAdapt(void* file) { return FilesOff() ? 1 : HTTP_KavunfileFclose(file); }

long HTTP_FileFreadAdapt(void* buffer, size_t size, size_t count, void* file) {
    return FilesOff() ? 1 : HTTP_KavunfileFread(buffer, size, count, file);
}

long HTTP_FileFwriteAdapt(const void* buffer, size_t size, size_t count, void* file) {
    return FilesOff() ? 1 : HTTP_KavunfileFwrite(buffer, size, count, file);
}

int HTTP_FileFseekAdapt(void* file, int32_t offset, int origin) {
    return FilesOff() ? 1 : HTTP_KavunfileFseek(file, offset, origin);
}

long HTTP_FileFtellAdapt(void* file) { return FilesOff() ? 1 : HTTP_KavunfileFtell(file); }

int HTTP_FileFstatAdapt(const char* path, void* status) {
    return FilesOff() ? 1 : HTTP_KavunfileFstat(path, status);
}

int HTTP_FileFaccessAdapt(const char* path) { return FilesOff() ? 1 : HTTP_KavunfileFaccess(path); }

int HTTP_FileFgeterrnoAdapt() { return FilesOff() ? 1 : HTTP_KavunfileFgeterrno(); }
