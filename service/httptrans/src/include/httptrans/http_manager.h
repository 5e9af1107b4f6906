#ifndef HTTPTRANS_HTTP_MANAGER_H
#define HTTPTRANS_HTTP_MANAGER_H
/*
 * The libcurl session manager's table: one session control block per transport handle (the handle is the block's
 * index), a table of multi-session blocks (groups of handles of a multi-part download), start-up and shutdown,
 * allocation and release. Results are unsigned: 0 success, the codes below otherwise. Every call may be made from
 * any thread; the manager's one lock is recursive.
 */
#include <stdint.h>

#include "httptrans/http_common.h"

#ifndef HTTPTRANS_API
#define HTTPTRANS_API __attribute__((visibility("default")))
#endif

/* Result codes of the session manager. */
#define HTTP_MGR_ERR_NOT_STARTED 2U       /* forced shutdown found no table */
#define HTTP_MGR_ERR_PARAM 3U             /* invalid argument */
#define HTTP_MGR_ERR_HANDLE 4U            /* handle not below the table size */
#define HTTP_MGR_ERR_NOT_PROCEEDING 5U    /* block not in PROCEEDING */
#define HTTP_MGR_ERR_STATE 6U             /* asynchronous send refused in this state */
#define HTTP_MGR_ERR_NO_MEMORY 7U
#define HTTP_MGR_ERR_NO_IDLE 8U           /* no idle block */
#define HTTP_MGR_ERR_NO_HOST 10U          /* URL without a host */
#define HTTP_MGR_ERR_FILE 14U             /* transfer file could not be opened or examined */
#define HTTP_MGR_ERR_RELEASED 15U         /* block is idle (released), or released during the request */
#define HTTP_MGR_ERR_LOCK 16U             /* the manager lock could not be created */
#define HTTP_MGR_ERR_THREAD 19U           /* request thread could not be started */
#define HTTP_MGR_ERR_CURL_BASE 100U       /* 100 + libcurl's code */
#define HTTP_MGR_ERR_CIPHER_LIST 159U     /* the cipher list could not be set on a new libcurl handle */
#define HTTP_MGR_ERR_CURL_HANDLE 201U     /* no libcurl handle could be made */
#define HTTP_MGR_ERR_HEADER 202U          /* a header line could not be appended */

/* Block states. */
#define EN_HTTP_SESSION_IDLE 0U
#define EN_HTTP_SESSION_PROCEEDING 1U
#define EN_HTTP_SESSION_CREATE_THREAD 2U
#define EN_HTTP_SESSION_RUNNING 3U
#define EN_HTTP_SESSION_RELEASEREQ 4U

/* The callback kept with a multi-session group (called by the multi-download response handler). */
typedef void (*HTTP_MULTI_NOTIFY_FUNC)(uint32_t multiHandle, void* response, void* userData);

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Start-up and shutdown ---- */

/* Starts the manager with count blocks (the handle interface admits 1 to 500) and libcurl's global state; with
 * kavun 1 no libcurl call is made. 0, 16 no lock, 7 no memory, 100 + n libcurl's global initialisation failed
 * (everything undone). Call it once; it does not test whether the manager runs already. */
HTTPTRANS_API uint32_t HTTP_ManagerInit(uint32_t count, uint32_t kavun);
/* Releases every block (busy ones later, by their request's thread); when all are idle the tables, the lock and
 * libcurl's global state go at once, otherwise the transport state becomes 2 and the last request releases them.
 * Always 0. */
HTTPTRANS_API uint32_t HTTP_ManagerUnInit(void);
/* Frees every block whatever its state, then the tables, the lock and libcurl's global state; 0, or 2 when the
 * manager has no table. */
HTTPTRANS_API uint32_t HTTP_ManagerForcedUnInit(void);

/* ---- Blocks ---- */

/* Takes the next idle block round-robin (after handle k, k + 1 is tried first) with a new libcurl handle: *handle
 * set, 0; 8 none idle, 201 no libcurl handle, 159 the cipher list was refused (the block stays idle). A connect
 * limit above a non-zero whole-request limit is lowered to it. 3 for a null handle or a stopped manager. */
HTTPTRANS_API uint32_t HTTP_AllocSessionCB(void* userInfo, uint32_t timeOut, uint32_t tryConnectTimeout,
                                           uint32_t* handle);
/* Takes the named block when it is idle or proceeding (a fresh libcurl handle); 3 beyond the table, 8 busy, else as
 * HTTP_AllocSessionCB. The round-robin cursor is not moved. */
HTTPTRANS_API uint32_t HTTP_AllocSessionCBByHandle(void* userInfo, uint32_t timeOut, uint32_t tryConnectTimeout,
                                                   uint32_t handle);
/* Takes the next idle multi-session block for a copy of the count handles, the callback and the user value:
 * *multiHandle set, 0; 8 none idle; 3 for null arguments (handles may be null only with a count of 0) or a stopped
 * manager. Member handles are not checked. */
HTTPTRANS_API uint32_t HTTP_AllocMultiSessionCB(uint32_t count, const uint32_t* handles,
                                                HTTP_MULTI_NOTIFY_FUNC notify, void* userData,
                                                uint32_t* multiHandle);
/* Releases a block: a proceeding one at once, a busy one (thread starting or transfer running) when its request
 * ends; an idle or already released one is left alone. Unknown handles are ignored. */
HTTPTRANS_API void HTTP_FreeSessionCB(uint32_t handle);
/* Releases a multi-session block and each of its member blocks. */
HTTPTRANS_API void HTTP_FreeMultiSessionCB(uint32_t multiHandle);

/* ---- Checks and look-ups ---- */

/* 0 when the handle is below the table size, else 4. */
HTTPTRANS_API uint32_t HTTP_SessionCBCheckHandleValid(uint32_t handle);
/* 0 when the block is PROCEEDING, else 5 (the range is the caller's check). */
HTTPTRANS_API uint32_t HTTP_SessionCBCheckHandleOperational(uint32_t handle);
/* The user value given at allocation; null for a handle outside the table or a stopped manager. */
HTTPTRANS_API void* HTTP_GetSessionCBUserInfo(uint32_t handle);
/* The group of a multi-session block (each out argument may be null; the array is the block's own): 0, 15 when
 * the block is idle, 4 beyond the table. */
HTTPTRANS_API uint32_t HTTP_MultiSessionCBGetHandle(uint32_t multiHandle, uint32_t* count, uint32_t** handles,
                                                    HTTP_MULTI_NOTIFY_FUNC* notify, void** userData);

/* ---- Request building (handle first; 15 for a released block where marked) ---- */

/* The body of a request: bytes and length. */
typedef struct {
    const uint8_t* pcbody;
    uint32_t ulBodyLen;
} HTTP_BODY_S;

/* Connect-to record: enable word, host and IP (at most 255 characters each). */
typedef struct {
    uint32_t bEnable;
    char acHost[256];
    char acIp[256];
} HTTP_CONNECT_TO_S;

/* Keeps a host and its port (decimal text) given apart from the URL; a null or empty host is ignored (0). 15. */
HTTPTRANS_API uint32_t HTTP_SessionCBDupHost(uint32_t handle, const char* host, int port);
/* Sets the method (CURLOPT_CUSTOMREQUEST; "HEAD" also CURLOPT_NOBODY, which any other method clears). 0, 3 null
 * method, 7, 15, 100 + n. */
HTTPTRANS_API uint32_t HTTP_SessionCBSetMethod(uint32_t handle, const char* method);
/* Rebuilds the URL from the block's TLS mode ("https://" unless 0) and host (the URL's own, else the kept host and
 * port) and hands it to libcurl; remembers the URL's host part. 0, 3 null URL or a host part (with port) over 261
 * or a path and query over 8,192 characters, 7, 10 no host, 15, 100 + n. */
HTTPTRANS_API uint32_t HTTP_SessionCBDupUrl(uint32_t handle, const char* url);
/* Appends the header line "name: value" (nothing after the blank for a null value). 0, 7 null name or no memory,
 * 15, 202. */
HTTPTRANS_API uint32_t HTTP_SessionCBAddHead(uint32_t handle, const char* name, const char* value);
/* Keeps a copy of the body (the previous one wiped) and hands it to libcurl. 0, 3 null body, 7, 15, 100 + n. */
HTTPTRANS_API uint32_t HTTP_SessionCBDupBody(uint32_t handle, const HTTP_BODY_S* body);
/* Keeps the DSCP value (applied when the request is sent). 0, 15. */
HTTPTRANS_API uint32_t HTTP_SessionCBSetQos(uint32_t handle, uint32_t qos);
/* 1: the transfer file is a tunnel file. 0, 15. */
HTTPTRANS_API uint32_t HTTP_SessionCBSetBeUseKavunFile(uint32_t handle, uint32_t flag);
/* Switches libcurl's verbose output for synchronous sends; no state test. 0 (4 beyond the table). */
HTTPTRANS_API uint32_t HTTP_SessionCBStartCurlLog(uint32_t handle, uint32_t flag);
/* 1: downloads do not follow redirects; no state test. 0 (4 beyond the table). */
HTTPTRANS_API uint32_t HTTP_SessionCBSetCurlNotRepoint(uint32_t handle, uint32_t flag);
/* Keeps the connect-to record (host and IP copied when enabled); no state test. 0 (3 null, 4 beyond the table). */
HTTPTRANS_API uint32_t HTTP_SessionCBSetConnectTo(uint32_t handle, const HTTP_CONNECT_TO_S* record);

/* ---- TLS ---- */

/* TLS settings of a handle: CA file or folder, client certificate and key (paths, types such as "PEM", key
 * password), host-name check (1 = check) and the handle's own cipher list. */
typedef struct {
    const char* pcCaCertPath;
    const char* pcClientCertPath;
    const char* pcClientCertType;
    const char* pcClientKeyPath;
    const char* pcClientKeyType;
    const char* pcClientKeyPwd;
    uint32_t bVerifyServerHost;
    const char* pcCipherList;
} HTTP_TLS_S;

/* Copies the TLS settings for mode 0 (plain), 1 (TLS 1.2 unverified), 2 (verified against the CA path, or the
 * system's CAs after HTTP_SetSystemVerify(1)), 3 (unverified, client certificate) or 4 (verified, client
 * certificate). 0; 3 a missing CA or client certificate/key file or type, a cipher list of 1,024 characters or more
 * or one adding null or anonymous suites, a null record; 4 beyond the table; 7; 15 released block. */
HTTPTRANS_API uint32_t HTTP_SessionCBDupTLS(uint32_t handle, uint32_t mode, const HTTP_TLS_S* tls);
/* Replaces the cipher list given to new libcurl handles. 0 (null or empty text: the list is kept); 3 refused, the
 * list kept: 1,024 characters or more, or an entry adding null or anonymous suites. */
HTTPTRANS_API uint32_t HTTPMGR_setOfflineCipherList(const char* list);
/* 1: mode 2 verifies with libcurl's default CA settings and needs no CA path. 0. */
HTTPTRANS_API uint32_t HTTP_SetSystemVerify(uint32_t flag);

/* ---- Sending ---- */

/* A response: the last status code (100 to 599), every header in arrival order, the body (one NUL after its
 * ulBodyLen bytes), the Location of a 302 (after a failed download: the effective URL), the auth-name of a 401
 * challenge, its scheme (1 Basic, 2 Digest, 4 other) and 1 in bIsUsg when the challenge carried isUsg="true". */
typedef struct {
    uint32_t uiStatusCode;
    HTTP_HEAD_LIST_S* pstHeadList;
    char* pcBody;
    uint32_t ulBodyLen;
    char* pcLocation;
    char* pcAuthName;
    uint32_t enServerAuthMode;
    uint32_t bIsUsg;
} tagST_HTTP_RSP;

/* Sends the request built in the block on the calling thread (HTTP/1.1). With a response pointer the record is
 * handed out in *response (release it with HTTP_FreeSynSendRespData); on any failure *response is null. 0; 3 the
 * TLS settings the mode needs are missing; 4 beyond the table; 7; 15 the block is released (or was released during
 * the transfer); 100 + libcurl's code for a failed transfer (also a malformed status line or header). The block is
 * restored for reuse afterwards (the method, URL and body must be set again). */
HTTPTRANS_API uint32_t HTTP_SessionCBReqSynSend(uint32_t handle, tagST_HTTP_RSP** response);
/* Frees a record handed out by HTTP_SessionCBReqSynSend (the body overwritten first); null is accepted. */
HTTPTRANS_API void HTTP_FreeSynSendRespData(tagST_HTTP_RSP* response);
/* Returns the block to PROCEEDING for the next request: the request's method, URL, headers, body, file and
 * response go, the host, TLS, authentication, proxy, limits and user value stay. Inside a response callback it
 * also keeps the request thread from restoring the block after the callback. 0; 4; 15 released block. */
HTTPTRANS_API uint32_t HTTP_SessionCBRestoreToReuse(uint32_t handle);

/* ---- Asynchronous sends and file transfers ---- */

/* Response callback of an asynchronous send: (handle, 0 for a completed transfer whatever its status or 100 +
 * libcurl's code, the response valid only during the call, the handle's user value). It runs on the request's own
 * thread with the manager lock held: it may call the manager (release the handle, restore it and send again) but
 * must not wait for another thread that needs the manager. A non-zero return is only logged. */
typedef int (*HTTP_RSP_NOTIFY_FUNC)(uint32_t handle, uint32_t result, tagST_HTTP_RSP* response, void* userInfo);
/* Progress of a file transfer: (handle, total bytes, bytes so far, user value); at most once per whole percent. For
 * a resumed download both count the part already on disk. Runs like the response callback. */
typedef void (*HTTP_PROGRESS_NOTIFY_FUNC)(uint32_t handle, uint64_t total, uint64_t now, void* userInfo);

/* One part of a file upload: number (from 1), nominal part size, this part's size. */
typedef struct {
    uint32_t uiPartId;
    uint32_t uiPartSize;
    uint32_t uiThisPartSize;
} HTTP_PART_UPLOAD_S;

/* Sends the request built in the block on a thread of its own and returns at once; notify is called once when it
 * ends (not when the handle was released or the manager stopped meanwhile). After the callback the block is
 * restored for reuse, freed when the callback released it, or left as the callback left it when it restored it.
 * 0; 3 the TLS settings the mode needs are missing; 4; 6 the handle is idle, busy or released; 19 no thread; 100 +
 * libcurl's code. */
HTTPTRANS_API uint32_t HTTP_SessionCBReqAsynSend(uint32_t handle, HTTP_RSP_NOTIFY_FUNC notify);
/* Mode for opening the local file (uploads default to "rb", downloads to "wb"; "rb+" on a missing file falls back
 * to "wb"); null changes nothing. 0; 4; 7. */
HTTPTRANS_API uint32_t HTTP_SessionCBSetFileMode(uint32_t handle, const char* mode);
/* 1: a resumed download, whose partial file is kept when the handle is released during the transfer and whose
 * progress counts the part already on disk. 0; 4. */
HTTPTRANS_API uint32_t HTTP_SessionCBSetDownloadMode(uint32_t handle, uint32_t keep);
/* Bytes of the file already on disk (resumed download). 0; 4. */
HTTPTRANS_API uint32_t HTTP_SessionCBSetPartFileLength(uint32_t handle, uint64_t length);
/* Byte range of a download (begin, end inclusive; end 0 = to the end) and where its bytes are written in the file;
 * bytes past end are cut and end the transfer. 0; 4. */
HTTPTRANS_API uint32_t HTTP_SessionCBSetPartDownloadInfo(uint32_t handle, uint64_t begin, uint64_t end);
/* Uploads the file asynchronously: the whole file as the body of a PUT, or as form part "file" (with the extra
 * part of HTTP_SessionCBSetMultiPart) of a POST; the file is a tunnel file after HTTP_SessionCBSetBeUseKavunFile(1)
 * (PUT only). 0; 3 a method other than PUT or POST or a null path; 6; 7; 14 the
 * file cannot be examined or opened (a tunnel file without the tunnel-file switch, or as a form); 19; 100 +
 * libcurl's code. */
HTTPTRANS_API uint32_t HTTP_SessionCBUploadFile(uint32_t handle, const char* path, HTTP_PROGRESS_NOTIFY_FUNC progress,
                                                HTTP_RSP_NOTIFY_FUNC response);
/* Uploads one part of the file (from byte (uiPartId - 1) * uiPartSize, uiThisPartSize bytes) like
 * HTTP_SessionCBUploadFile. Codes as there, and 3 for a null part or part number 0, 6 for a busy handle. */
HTTPTRANS_API uint32_t HTTP_SessionCBUploadFilePart(uint32_t handle, const char* path,
                                                    const HTTP_PART_UPLOAD_S* part,
                                                    HTTP_PROGRESS_NOTIFY_FUNC progress,
                                                    HTTP_RSP_NOTIFY_FUNC response);
/* Downloads into the file asynchronously (a 2xx answer's body only; another answer's body goes to the response
 * record), following redirects unless HTTP_SessionCBSetCurlNotRepoint(1). A download that fails because the
 * handle was released deletes the file unless it is a resumed one. Codes as for the upload. */
HTTPTRANS_API uint32_t HTTP_SessionCBDownloadFile(uint32_t handle, const char* path,
                                                  HTTP_PROGRESS_NOTIFY_FUNC progress, HTTP_RSP_NOTIFY_FUNC response);
/* The extra named part of a POST upload's form. 0; 3 null text; 4; 7; 15 released block. */
HTTPTRANS_API uint32_t HTTP_SessionCBSetMultiPart(uint32_t handle, const char* name, const char* content);
/* The transfer counters of the last progress report (download total and bytes so far, without a part already on
 * disk). 0; 3 null out argument; 4; 15 released block. */
HTTPTRANS_API uint32_t HTTP_SessionCBGetFiletransInfo(uint32_t handle, uint64_t* total, uint64_t* now);

/* ---- Server authentication and proxies ---- */

/* Server credentials: user name, password and an optional client nonce (null or empty: none). */
typedef struct {
    const char* pcUserName;
    const char* pcPassword;
    const char* pcCnonce;
} HTTP_AUTH_S;

/* Proxy: host, port, authentication (0 none, 1 Basic, 2 Digest, 3 Basic or Digest, above 3 no proxy), user name and
 * password. */
typedef struct {
    const char* pcProxyIP;
    uint32_t uiProxyPort;
    uint32_t uiAuthMode;
    const char* pcUserName;
    const char* pcPassword;
} HTTP_PROXY_S;

/* Keeps the server authentication: mode 0 none (nothing else kept), 1 Basic, 2 Digest, 3 any scheme the server
 * offers; copies of user name and password (wiped when replaced or freed) and the client nonce as lower-case hex.
 * 0; 3 null record with a mode other than 0; 4 beyond the table; 7; 15 released block. */
HTTPTRANS_API uint32_t HTTP_SessionCBDupAuth(uint32_t handle, uint32_t mode, const HTTP_AUTH_S* auth);
/* Keeps the proxy; its password is kept only encrypted (fresh random key and IV) and decrypted just while it is
 * handed to libcurl. A record without host, or with authentication but no user name or password, is ignored (0).
 * 0; 3 null record or a password that cannot be encrypted (512 bytes or more); 4; 7; 15. */
HTTPTRANS_API uint32_t HTTP_SessionCBDupProxy(uint32_t handle, const HTTP_PROXY_S* proxy);
/* Routes the requests to a reverse proxy at host:port while URL, Host header and TLS name stay the URL's. 0; 3 null
 * or empty host; 4; 7; 15. */
HTTPTRANS_API uint32_t HTTP_SessionCBDupReverseProxy(uint32_t handle, const char* host, uint32_t port);

/* ---- The server's certificate ---- */

/* A check of the server's certificate, called on the request's thread during each TLS handshake, after the TLS
 * mode's own verification passed, with the SHA-256 of the certificate the server shows (its DER) and the user value:
 * 0 accepts it; any other value refuses it, the handshake fails and nothing of the request goes out (the request
 * ends with 160, libcurl's peer-verification failure). */
typedef int (*HTTP_PEER_CHECK_FUNC)(const uint8_t sha256[32], void* user);
/* Keeps the check (null: none) and its user value for every later send of the handle; sessions are then never
 * resumed, so that each connection shows its certificate. 0; 4; 15. */
HTTPTRANS_API uint32_t HTTP_SessionCBSetPeerCheck(uint32_t handle, HTTP_PEER_CHECK_FUNC check, void* user);

/* ---- OpenSSL thread locking ---- */

/* Makes one transport mutex per OpenSSL lock number for locking_function; OpenSSL 3 locks for itself and takes no
 * callbacks, so nothing is installed. 1. */
HTTPTRANS_API int ssl_thread_setup(void);
/* Frees the mutexes: 1, or 0 when nothing was set up. */
HTTPTRANS_API int ssl_thread_cleanup(void);
/* The calling thread's identity (pthread_self). */
HTTPTRANS_API unsigned long id_function(void);
/* Locks (mode bit 1 set) or unlocks mutex n of the set-up; ignored outside the set-up's range. */
HTTPTRANS_API void locking_function(int mode, int n, const char* file, int line);

#ifdef __cplusplus
}
#endif

#endif
