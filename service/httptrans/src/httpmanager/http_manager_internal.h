// The libcurl session manager's blocks and globals, shared by its source files.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <cstdio>

#include "httptrans/http_cert.h"
#include "httptrans/http_common.h"
#include "httptrans/http_manager.h"

// Kinds of transfer (enTransType): 0 plain, 1 file upload, 2 part upload, 3 download, 4 raw PUT upload, 5 form
// POST upload, 6 none.
constexpr uint32_t HTTP_TRANS_DOWNLOAD = 3;
constexpr uint32_t HTTP_TRANS_PUT = 4;
constexpr uint32_t HTTP_TRANS_FORM = 5;
constexpr uint32_t HTTP_TRANS_NONE = 6;

// Kinds of asynchronous send.
constexpr uint32_t HTTP_ASYN_REQUEST = 0;
constexpr uint32_t HTTP_ASYN_UPLOAD = 1;
constexpr uint32_t HTTP_ASYN_UPLOAD_PART = 2;
constexpr uint32_t HTTP_ASYN_DOWNLOAD = 3;

struct tagASYN_SEND_PARA {
    uint32_t enType;
    const char* pcPath;
    HTTP_PROGRESS_NOTIFY_FUNC pfnProgressNotify;
    HTTP_RSP_NOTIFY_FUNC pfnRspNotify;
};

struct tagHTTP_PROXY_CB {
    char* proxyIP;
    uint32_t proxyPort;
    uint32_t proxyAuthMode;
    char* proxyUserName;
    uint8_t* proxyPassword;  // 512 bytes, kept encrypted
    uint8_t proxyPwdKey[32];
    uint8_t proxyPwdIv[16];
    uint32_t proxyPwdLen;
};

struct tagHTTP_CONNECT_TO {
    uint32_t bEnable;
    char acHost[256];
    char acIp[256];
};

// One request's block; every text and buffer is owned by the block and released by http_FreeSessionCBContent.
struct tagHTTP_SESSION_CB {
    uint32_t enState;
    uint32_t uiHandle;
    CURL* pCurl;
    void* pUserInfo;
    uint32_t uiTimeOut;
    uint32_t uiTryConnectTimeout;
    char* pcHost;
    char* pcHostPort;
    tagHTTP_PROXY_CB stProxy;
    char* pcReverseProxyIP;
    uint32_t uiReverseProxyPort;
    char* pcHostStr;
    curl_slist* pConnectToList;
    uint32_t enTlsMode;
    char* pcCaCertPath;
    char* pcClientCertPath;
    char* pcClientCertType;
    char* pcClientKeyPath;
    char* pcClientKeyType;
    char* pcClientKeyPwd;
    uint32_t bVerifyServerHost;
    uint32_t enServerAuthMode;
    char* pcUserName;
    char* pcPassword;
    char* pcCnonce;
    char* pcMethod;
    curl_slist* pHeadList;
    FILE* pFile;
    void* pKavunFile;  // the transfer file when bUseKavunFile: a tunnel file
    char* pcPath;
    char* pFileMode;
    uint32_t bKeepDownload;
    uint32_t bNotRepoint;
    uint64_t ulPartFileLength;
    uint32_t bCurlLog;
    uint32_t bUseKavunFile;
    uint32_t uiPartId;
    uint32_t uiPartSize;
    uint32_t uiThisPartSize;
    uint64_t ulBeginOffset;
    uint64_t ulEndOffset;
    uint64_t ulUploadLeft;  // bytes of the upload libcurl may still read
    uint32_t uiQos;
    uint32_t enTransType;
    uint32_t bProgressDone;
    void* pfnProgressNotify;
    void* pfnRspNotify;
    tagST_HTTP_RSP stRsp;
    char acServerAuthName[128];
    char* pcMultiPartName;
    char* pcMultiPartContent;
    char* pcCipherList;
    // The check of the server's certificate during the handshake, and its user value (both null: none).
    HTTP_PEER_CHECK_FUNC pfnPeerCheck;
    void* pvPeerCheckUser;
    int32_t iProgress;
    uint64_t ulTotal;
    uint64_t ulNow;
    uint32_t bRestoredInCallback;
    uint8_t* pucBody;
    uint32_t ulBodyLen;
    tagHTTP_CONNECT_TO stConnectTo;
};

struct tagHTTP_MULTI_SESSION_CB {
    uint32_t enState;
    uint32_t uiHandle;
    uint32_t uiHandleNum;
    uint32_t* puiHandles;
    HTTP_MULTI_NOTIFY_FUNC pfnNotify;
    void* pUserData;
};

#include "httptrans/http_log.h"

// Sets one libcurl option and logs a failure with its text; the libcurl code + 100, or 0.
template <class Value>
uint32_t http_SetOption(CURL* curl, CURLoption option, Value value, const char* what) {
    const CURLcode rc = curl_easy_setopt(curl, option, value);
    if (rc != CURLE_OK) {
        HTTP_LOG(HTTP_LOG_ERROR, "%s, error code: %d", what, static_cast<int>(rc) + 100);
        return static_cast<uint32_t>(rc) + HTTP_MGR_ERR_CURL_BASE;
    }
    return 0;
}

// True while the manager is stopping (requests still running finish the release).
inline bool http_Stopping() {
    return HTTP_GetSDKState() == HTTP_SDK_STATE_STOPPING;
}

// Manager globals; every read or write of a block happens under g_mutex.
extern tagHTTP_SESSION_CB* g_pstHttpSessionCBHead;
extern tagHTTP_MULTI_SESSION_CB* g_pstHttpMultiSessionCBHead;
extern uint32_t g_max_session_cb;
extern uint32_t g_HandleIndex;
extern uint32_t g_MultiHandleIndex;
extern HTTP_MUTEX_HANDLE g_mutex;
extern char g_acCipherList[1024];
extern uint32_t g_use_kavun;

// Frees what the block owns and returns it to its initial values (IDLE); the caller holds g_mutex.
void http_FreeSessionCBContent(tagHTTP_SESSION_CB* block);
// Runs the global release when every block of both tables is idle, else marks the transport as stopping.
void http_ReleaseAllResources();
// Frees the tables, the lock and libcurl's global state.
void http_FreeGlobalResources();
// Locks the manager and finds the block; null (lock released) for a stopped manager or a handle beyond the table.
tagHTTP_SESSION_CB* http_LockSessionCB(uint32_t handle);
// Locks the manager and finds a block that is not released; null (lock released) with *result 4 for a stopped
// manager or a handle beyond the table, 15 (logged) for a released block.
tagHTTP_SESSION_CB* http_LockLiveSessionCB(uint32_t handle, uint32_t* result);
// True (logged) when the block is IDLE: released.
bool http_SessionCBIsHandleBeReleased(const tagHTTP_SESSION_CB* block);

// TLS of the block's requests.
extern uint32_t g_use_systemCAs;
// Applies the block's TLS mode, CA path, client certificate and cipher list to its libcurl handle before a send;
// 0, or 3 when the CA path or the client certificate data the mode needs is missing. The caller holds g_mutex.
uint32_t http_SetCurlTlsInfo(tagHTTP_SESSION_CB* block);
uint32_t http_TlsSetVerifyServerClose(tagHTTP_SESSION_CB* block);
uint32_t http_TlsSetVerifyServerOpen(tagHTTP_SESSION_CB* block);
uint32_t http_TlsSetCaCertPath(tagHTTP_SESSION_CB* block);
uint32_t http_TlsSetClientCertInfo(tagHTTP_SESSION_CB* block);
// libcurl's TLS context callback: loads the CA file (a path containing ".pem" or ".PEM") or every such file of the
// CA folder into the context's store. 0; 1 when the file or folder cannot be read; 60 for a null argument.
int http_sslctxfun_CB(void* curl, void* context, void* path);
// Adds the first certificate of a PEM file to the context's store: 0 added, 1 not.
int http_AddCertToSslctxByFile(void* context, const char* file);

// The registered verification callback, and emptying the CA table (tests start from a known table).
extern HTTP_VERIFY_FUNC g_HttpVerifyCallbackFunc;
void http_ClearCATable();

// Send-time steps for authentication and proxies (the caller holds g_mutex); failures are logged, the send goes on.
void http_SetCurlAuthInfo(tagHTTP_SESSION_CB* block);
// Rebuilds the connect-to list "host part:reverse proxy:port" when a reverse proxy is kept; 0, or 202 no memory.
uint32_t http_SetConnectInfo(tagHTTP_SESSION_CB* block);
void http_SetCurlProxyInfo(tagHTTP_SESSION_CB* block);
void http_SetCurlReverseProxyInfo(tagHTTP_SESSION_CB* block);

// Sending (httpsend.cpp). The caller holds g_mutex for each of these.
void http_SetCurlTimeOut(tagHTTP_SESSION_CB* block);
void http_SessionCBRestoreToReuse(tagHTTP_SESSION_CB* block);
// Empties a response record (status 0, headers, body wiped, Location, auth-name).
void http_FreeSessionCBRespData(tagST_HTTP_RSP* response);
void http_PrintResponseData(const tagST_HTTP_RSP* response);
// Closes the block's transfer file.
void http_CloseTransferFile(tagHTTP_SESSION_CB* block);
// The transfer file, a local file or (bUseKavunFile) a tunnel file through the dispatch's file functions.
bool http_TransferFileOpen(tagHTTP_SESSION_CB* block, const char* mode);
bool http_TransferFileIsOpen(const tagHTTP_SESSION_CB* block);
size_t http_TransferFileRead(tagHTTP_SESSION_CB* block, void* buffer, size_t length);
size_t http_TransferFileWrite(tagHTTP_SESSION_CB* block, const void* data, size_t length);
bool http_TransferFileSeek(tagHTTP_SESSION_CB* block, uint64_t offset);
bool http_TransferFileSize(const tagHTTP_SESSION_CB* block, uint64_t* size);
// libcurl callbacks of the sends.
size_t http_RspCallBackWriteBody(char* data, size_t size, size_t count, void* response);
size_t http_RspCallBackWriteHead(char* line, size_t size, size_t count, void* block);
int socketopt_callback(void* qos, curl_socket_t socket, curlsocktype purpose);
int http_CallBackDebug(CURL* curl, curl_infotype type, char* data, size_t size, void* user);
// HTTP/1.1, every encoding, proxy and reverse proxy: the settings every send applies.
void http_ApplyCommonSendOptions(tagHTTP_SESSION_CB* block);
// Makes a shutdown abort the block's running transfer through libcurl's progress callback (plain requests).
void http_SetAbortOnShutdown(tagHTTP_SESSION_CB* block);

// Asynchronous sends (httpasync.cpp) and file transfers (httpfile.cpp). The send takes the lock itself.
uint32_t http_SessionCBReqAsynSend(uint32_t handle, const tagASYN_SEND_PARA* para);
void* http_ReqAsynSendThreadFun(void* argument);
// A request thread that finds the manager stopping frees its block and, when it was the last busy one, completes
// the global release.
void http_ThreadProcessAfterUninit(uint32_t handle);
// True on the thread running the handle's response callback, during the callback.
bool http_InResponseCallback(uint32_t handle);
size_t http_ReadFile(char* buffer, size_t size, size_t count, void* block);
size_t http_WriteFile(char* data, size_t size, size_t count, void* block);
int http_FileTransProgressFun(void* block, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t uploadTotal,
                              curl_off_t uploaded);
void http_SetCurlFileTransProgressOpt(tagHTTP_SESSION_CB* block);
