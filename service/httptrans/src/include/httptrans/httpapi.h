#ifndef HTTPTRANS_HTTPAPI_H
#define HTTPTRANS_HTTPAPI_H
/*
 * The handle layer of the transport: start and stop (counted), handles made from a handle configuration, the
 * request line, headers and body, synchronous and asynchronous sends and file transfers. Every call checks the
 * transport state and the handle and passes the work to the session manager in use: libcurl's, or the secure
 * tunnel's when HTTPAPI_SetKavun switched it on. Results are unsigned: 0 success; 1 stopping, 2 not started,
 * 3 null or invalid argument, 4 handle outside the table, 5 handle not ready, 9 invalid TLS mode, 11 null header
 * name, 14 file or folder missing, 20 not supported (connect-to, and what the tunnel cannot do), 29 invalid
 * authentication mode; the session managers' codes pass through (7 no memory, 8 no idle handle, 15 released
 * handle, 100 + n libcurl's error n, ...).
 *
 * Start, stop and the tunnel switch are made from one thread at a time; handle calls may come from any thread.
 */
#include <stdint.h>
#include <stdio.h>

#include "httptrans/http_cert.h"
#include "httptrans/http_manager.h"

#ifndef HTTPTRANS_API
#define HTTPTRANS_API __attribute__((visibility("default")))
#endif

/* Start record: only uiHandleNum (1 to 500) is read; the other fields are reserved (set them to 0). */
typedef struct {
    uint32_t uiReserved1;
    uint32_t uiReserved2;
    uint32_t uiReserved3;
    uint32_t uiHandleNum;
    uint32_t uiReserved5;
    uint32_t uiReserved6;
} tagHTTP_INIT_PARA;

/* Proxy of a handle configuration: host (null = none), port, authentication (0 none, 1 Basic, 2 Digest, 3 either;
 * above 3 the handle gets no proxy settings), user name and plain password. */
typedef struct {
    const char* proxyIP;
    uint32_t proxyPort;
    uint32_t proxyAuthMode;
    const char* proxyUserName;
    const char* proxyPassword;
} tagHTTP_HANDLE_PROXY;

/* Handle configuration: host used when the URL has none, proxy, reverse proxy, TLS mode 0-4 with its settings,
 * server authentication 0-3 (none, Basic, Digest, any) with its credentials, time-outs in seconds (whole request,
 * connection), DSCP 0-63 (0 = default) and an extra form field for uploads (both texts or neither). */
typedef struct {
    const char* pcHost;
    uint32_t uiHostPort;
    tagHTTP_HANDLE_PROXY stProxy;
    const char* pcReverseProxyIP;
    uint32_t uiReverseProxyPort;
    uint32_t enTlsMode;
    HTTP_TLS_S stTls;
    uint32_t enServerAuthMode;
    HTTP_AUTH_S stAuth;
    uint32_t uiTimeOut;
    uint32_t uiTryConnectTimeout;
    uint32_t uiQos;
    const char* pcMultiPartName;
    const char* pcMultiPartContent;
} tagHTTP_HANDLE_CONFIG;

/* Request line: method text and URL. */
typedef struct {
    const char* pcMethod;
    const char* pcUrl;
} tagHTTP_REQUEST_LINE;

/* Body of a request. */
typedef HTTP_BODY_S tagHTTP_BODY;

/* Connect-to record: enable word, host name and the address to reach it at. */
typedef struct {
    uint32_t enable;
    char host[256];
    char ip[256];
} kelto_http_connect_to;

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Start and stop ---- */

/* Counted start: the first call (state 0, count 0) checks uiHandleNum (1..500, else 3) and starts the session
 * manager (its failure code returned, count unchanged); later calls only count. 0; 3 null record; 1 while an
 * earlier stop is still finishing. */
HTTPTRANS_API uint32_t HTTPAPI_Init(const tagHTTP_INIT_PARA* para);
/* Counted stop: the call matching the first start stops the session manager (at once, or when the last running
 * request ends; the state is 2 meanwhile). Always 0. */
HTTPTRANS_API uint32_t HTTPAPI_UnInit(void);
/* Stops the running session manager at once whatever the count; the count becomes 0. Always 0. */
HTTPTRANS_API uint32_t HTTPAPI_ForcedUnInit(void);
/* Sets the tunnel switch (non-zero: the secure-tunnel manager carries every handle) and the tunnel-file switch
 * (non-zero: file transfers use the tunnel library's files). While started, the current manager is stopped and the
 * chosen one started at once; every handle is gone afterwards. A stop clears both switches. Make it only while no
 * request runs. The start's result while started (after a failed start no manager runs and the next
 * HTTPAPI_Init starts one), else 0. */
HTTPTRANS_API uint32_t HTTPAPI_SetKavun(uint32_t kavun, uint32_t kavunFile);
/* Starts the transport log (level 1-4, size in MiB, folder); the log's result. */
HTTPTRANS_API uint32_t HTTPAPI_SetLog(uint32_t level, uint32_t sizeMiB, const char* folder);
/* Flushes the transport log. 0. */
HTTPTRANS_API uint32_t HTTPAPI_Flushlog(void);

/* ---- Handles ---- */

/* Takes a handle and applies the configuration (host, TLS, authentication, proxy, reverse proxy, DSCP, form field);
 * a failed step frees it again. 0 with *handle set; 2; 3 null config or out argument, authentication without user
 * name or password, DSCP above 63; 9 TLS mode above 4; 29 authentication mode above 3; the managers' codes. */
HTTPTRANS_API uint32_t HTTPAPI_CreateHandle(const tagHTTP_HANDLE_CONFIG* config, void* userData, uint32_t* handle);
/* As HTTPAPI_CreateHandle on the handle the caller names (idle or proceeding); host, TLS and authentication only. */
HTTPTRANS_API uint32_t HTTPAPI_CreateHandleByHandle(const tagHTTP_HANDLE_CONFIG* config, void* userData,
                                                    uint32_t handle);
/* Groups count handles of one download in parts with a completion callback and user data: 0 with *multiHandle
 * set (with the tunnel on: 0 and nothing written); 2; 3 null array or out argument; 8 no idle group. */
HTTPTRANS_API uint32_t HTTPAPI_CreateMultiHandle(uint32_t count, const uint32_t* handles,
                                                 HTTP_MULTI_NOTIFY_FUNC notify, void* userData,
                                                 uint32_t* multiHandle);
/* Releases a handle (a running request's handle when the request ends; no callback is made for it). 0; 2; 4. */
HTTPTRANS_API uint32_t HTTPAPI_ReleaseHandle(uint32_t handle);
/* Releases a group and every member (running ones are cancelled). 0; 2; 4. */
HTTPTRANS_API uint32_t HTTPAPI_ReleaseMultiHandle(uint32_t multiHandle);
/* Drops the handle's last request and response so that it can send again. 0; 2; 4; 15. */
HTTPTRANS_API uint32_t HTTPAPI_RestoreToReuse(uint32_t handle);
/* The group's members, callback and user data (each out argument may be null; the array stays the group's).
 * 0; 2; 4; 15 idle group. */
HTTPTRANS_API uint32_t HTTPAPI_MultiGetHandle(uint32_t multiHandle, uint32_t* count, uint32_t** handles,
                                              HTTP_MULTI_NOTIFY_FUNC* notify, void** userData);
/* The transfer counters of the handle (total and bytes so far). 0; 2; 3; 4; 15 released handle. */
HTTPTRANS_API uint32_t HTTPAPI_GetFiletransInfo(uint32_t handle, uint64_t* total, uint64_t* now);

/* ---- Request ---- */

/* Method and URL. 0; 2; 3 null record, method or URL; 4; 5; the managers' codes (10 URL without host, ...). */
HTTPTRANS_API uint32_t HTTPAPI_SetRequestLine(uint32_t handle, const tagHTTP_REQUEST_LINE* line);
/* Appends a header line. 0; 2; 3 null value; 4; 5; 11 null name; the managers' codes. */
HTTPTRANS_API uint32_t HTTPAPI_AddHead(uint32_t handle, const char* name, const char* value);
/* Copies the body; a zero length sets no body (0). 0; 2; 3 null record or bytes; 4; 5; the managers' codes. */
HTTPTRANS_API uint32_t HTTPAPI_SetBody(uint32_t handle, const tagHTTP_BODY* body);
/* Checks the server's certificate of the handle's requests with check (HTTP_PEER_CHECK_FUNC; null: none) and its
 * user value. 0; 2; 4; 5; 15; 20 with the tunnel, whose TLS this side never sees. */
HTTPTRANS_API uint32_t HTTPAPI_SetPeerCheck(uint32_t handle, HTTP_PEER_CHECK_FUNC check, void* user);
/* Connect-to is not carried out: 20 for every handle in the table; 2; 3 null record; 4. */
HTTPTRANS_API uint32_t HTTPAPI_SetConnectTo(uint32_t handle, const kelto_http_connect_to* record);
/* libcurl's trace output for the handle. 0; 2; 4; 5; 20 with the tunnel. */
HTTPTRANS_API uint32_t HTTPAPI_SetStartCurlLog(uint32_t handle, uint32_t flag);
/* 1: do not follow redirects. 0; 2; 4; 5; 20 with the tunnel. */
HTTPTRANS_API uint32_t HTTPAPI_SetCurlNotRepoint(uint32_t handle, uint32_t flag);

/* ---- Sending ---- */

/* Sends on the calling thread and hands out the response (release it with HTTPAPI_ReleaseSynRsp); on failure
 * *response is null. 0; 2; 3 null out argument; 4; 5; the managers' codes. */
HTTPTRANS_API uint32_t HTTPAPI_ReqSynSend(uint32_t handle, tagST_HTTP_RSP** response);
/* Releases a response of HTTPAPI_ReqSynSend. 0; 3 null. */
HTTPTRANS_API uint32_t HTTPAPI_ReleaseSynRsp(tagST_HTTP_RSP* response);
/* Sends on a thread of its own; notify runs once when it ends (not after a release or stop). 0; 2; 3 null
 * callback; 4; 5; 20 with the tunnel; the managers' codes. */
HTTPTRANS_API uint32_t HTTPAPI_ReqAsynSend(uint32_t handle, HTTP_RSP_NOTIFY_FUNC notify);

/* ---- Files ---- */

/* Open mode of the transfer file. 0; 2; 4; 5; 20 with the tunnel. */
HTTPTRANS_API uint32_t HTTPAPI_SetFileMode(uint32_t handle, const char* mode);
/* 1: keep and continue a partial download. 0; 2; 4; 20 with the tunnel. */
HTTPTRANS_API uint32_t HTTPAPI_SetDownloadMode(uint32_t handle, uint32_t mode);
/* Bytes of the file already present. 0; 2; 4; 5; 20 with the tunnel. */
HTTPTRANS_API uint32_t HTTPAPI_SetPartFileLength(uint32_t handle, uint64_t length);
/* Byte range of a download (end inclusive, 0 = to the end). 0; 2; 4; 5; 20 with the tunnel. */
HTTPTRANS_API uint32_t HTTPAPI_SetPartDownloadInfo(uint32_t handle, uint64_t begin, uint64_t end);
/* Uploads the file asynchronously. 0; 2; 3 null response callback; 4; 5; 14 file missing; 20 with the tunnel. */
HTTPTRANS_API uint32_t HTTPAPI_UploadFile(uint32_t handle, const char* path, HTTP_PROGRESS_NOTIFY_FUNC progress,
                                          HTTP_RSP_NOTIFY_FUNC response);
/* Uploads one part of the file asynchronously; codes as HTTPAPI_UploadFile. */
HTTPTRANS_API uint32_t HTTPAPI_UploadFilePart(uint32_t handle, const char* path, const HTTP_PART_UPLOAD_S* part,
                                              HTTP_PROGRESS_NOTIFY_FUNC progress, HTTP_RSP_NOTIFY_FUNC response);
/* Downloads into the file asynchronously. 0; 2; 3; 4; 5; 14 folder of the file missing; 20 with the tunnel. */
HTTPTRANS_API uint32_t HTTPAPI_DownloadFile(uint32_t handle, const char* path, HTTP_PROGRESS_NOTIFY_FUNC progress,
                                            HTTP_RSP_NOTIFY_FUNC response);
/* 1: the handle's file is a tunnel file. 0; 2; 4; 5; 15. */
HTTPTRANS_API uint32_t HTTPAPI_SetBeUseKavunFile(uint32_t handle, uint32_t flag);

/* Tunnel files (the tunnel-file switch on; otherwise open gives null and the others 1). The arguments go to the
 * tunnel library unchanged; its results come back unchanged. */
/* 1 when the tunnel-file switch is on, else 0. */
HTTPTRANS_API uint32_t HTTPAPI_CheckBeUseKavunFile(void);
/* Opens a tunnel file; null on failure. */
HTTPTRANS_API void* HTTPAPI_FileFopen(const char* path, const char* mode);
/* Closes a tunnel file; 3 for null. */
HTTPTRANS_API int HTTPAPI_FileFclose(void* file);
/* Reads count items of size bytes; the items read (3 for a null argument). */
HTTPTRANS_API long HTTPAPI_FileFread(void* buffer, size_t size, size_t count, void* file);
/* Writes count items of size bytes; the items written (3 for a null argument). */
HTTPTRANS_API long HTTPAPI_FileFwrite(const void* buffer, size_t size, size_t count, void* file);
/* Moves the position (origin 0 from the start, 1 current, 2 end); 0 on success, 3 for a null file. */
HTTPTRANS_API int HTTPAPI_FileFseek(void* file, int32_t offset, int origin);
/* The position; 3 for a null file. */
HTTPTRANS_API long HTTPAPI_FileFtell(void* file);
/* Fills the status record (struct stat) of a path; 0 on success, 3 for null arguments. */
HTTPTRANS_API int HTTPAPI_FileFstat(const char* path, void* status);
/* 0 when the path exists; 3 for null. */
HTTPTRANS_API int HTTPAPI_FileFaccess(const char* path);
/* The error number of the last failed tunnel file call. */
HTTPTRANS_API int HTTPAPI_FileFgeterrno(void);

/* ---- TLS of the libcurl manager ---- */

/* Cipher list for every new handle; see HTTPMGR_setOfflineCipherList. */
HTTPTRANS_API uint32_t HTTPAPI_setOfflineCipherList(const char* list);
/* CA certificate texts (PEM) trusted by the verification adapter; see HTTP_SetSystemTrustCAs. */
HTTPTRANS_API uint32_t HTTPAPI_SetSystemTrustCAsAdapt(const char* const* certificates, uint32_t count);
/* The certificate verification callback; see HTTP_RegisterVerifyCallback. */
HTTPTRANS_API uint32_t HTTPAPI_RegisterVerifyCallback(HTTP_VERIFY_FUNC callback);
/* 1: TLS mode 2 uses the system's CAs; see HTTP_SetSystemVerify. */
HTTPTRANS_API uint32_t HTTPAPI_SetSystemVerify(uint32_t flag);

#ifdef __cplusplus
}
#endif

#endif
