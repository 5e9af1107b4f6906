#ifndef QEN_HTTP_TRANSFER_H
#define QEN_HTTP_TRANSFER_H
/*
 * File transfers of the HTTPS client: GET downloads into a file or memory (whole, ranged, or split into slices
 * that run in parallel, each on its own session and connection), a HEAD query for size and date, and POST
 * uploads of a file or a buffer as a multipart/form-data part.
 *
 * Every transfer runs on client sessions and needs QEN_HTTPS_Init first; each start takes a reference on the
 * client (QEN_HTTP_ClientInit) that its stop gives back. Event callbacks run on the client's TCP thread with the
 * transfer lock held: they may read the size queries and QEN_HTTP_ClientGetDownloadBody, never stop a transfer.
 * Offsets, lengths and file positions are 32-bit and below 2 GiB.
 */
#include <stdint.h>

#include "qen_http_client.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes of the transfers besides those of qen_http_client.h. */
#define QEN_HTTP_ERR_FAILED 0x22000001u          /* the transfer failed without a more specific code */
#define QEN_HTTP_ERR_CALLBACK 0x22000022u        /* the event callback answered 0 */
#define QEN_HTTP_ERR_FILE 0x22000023u            /* the local file could not be opened, measured, read or written */
#define QEN_HTTP_ERR_SLICES 0x22000029u          /* a header query on a download of more than one slice */
#define QEN_HTTP_ERR_UNAUTHORIZED 0x2200002Au    /* the server or proxy refused the credentials */
#define QEN_HTTP_ERR_NETWORK 0x2200002Bu         /* connecting failed or the connection was interrupted */
#define QEN_HTTP_ERR_SERVER 0x2200002Cu          /* an unexpected status, a bad session state or a short body */
#define QEN_HTTP_ERR_NOT_FOUND 0x2200002Du       /* the server answered 404 */

/* A user name and its password; both texts are copied by the transfer (at most 256 characters each). */
typedef struct tagQEN_HTTP_AUTH_S {
    char* pszUserName;
    char* pszPassword;
} QEN_HTTP_AUTH_S;

/* Settings of one transfer, zero where unused. pstProxy with usProxyPort: proxy (null = none); pstProxyAuth: its
 * account; pstLocalAddr: address to bind; ulDscp: below 64 (0 = not set); ulTimeout: response time-out in
 * seconds (0 = 300 for a download, written back, and 30 for an upload); pfnDnsFunc: resolver (null = built-in);
 * ulTcpRcvBuf, ulDownloadDelay: socket receive buffer and pause per read (0 = not set); ulConnectTimeout: seconds
 * (0 = 10); hSslCtrl: TLS control parameter set of an HTTPS transfer (0 = none). */
typedef struct tagQEN_HTTP_TRANS_PARA {
    QEN_HTTP_PROXY_S* pstProxy;
    uint16_t usProxyPort;
    QEN_HTTP_AUTH_S* pstProxyAuth;
    QEN_HTTP_ADDR_S* pstLocalAddr;
    uint32_t ulDscp;
    uint32_t ulTimeout;
    QEN_HTTP_DNS_FUNC pfnDnsFunc;
    uint32_t ulTcpRcvBuf;
    uint32_t ulDownloadDelay;
    uint32_t ulConnectTimeout;
    uintptr_t hSslCtrl;
} QEN_HTTP_TRANS_PARA;

/* A transfer's event callback: transfer handle, user data, event. Non-zero goes on; 0 ends the transfer. */
typedef uint32_t (*QEN_HTTP_TRANS_CALLBACK)(uint32_t handle, uintptr_t userData, uint32_t event);

/* ---- Downloads ---- */

/* Download events. */
#define QEN_HTTP_E_DOWNLOADINFO_SUCCESS 0u        /* every slice completed with all requested bytes */
#define QEN_HTTP_E_DOWNLOADINFO_DOING 1u          /* bytes arrived (ask the size queries for counts) */
#define QEN_HTTP_E_DOWNLOADINFO_UNAUTHOR 3u       /* credentials refused: QEN_HTTP_ERR_UNAUTHORIZED */
#define QEN_HTTP_E_DOWNLOADINFO_FILEERROR 4u      /* the local file could not be opened or written: QEN_HTTP_ERR_FILE */
#define QEN_HTTP_E_DOWNLOADINFO_NOTFOUND 6u       /* status 404: QEN_HTTP_ERR_NOT_FOUND */
#define QEN_HTTP_E_DOWNLOADINFO_NETERROR 7u       /* connect failed, connection lost, head not sent: QEN_HTTP_ERR_NETWORK */
#define QEN_HTTP_E_DOWNLOADINFO_CREDENTIALERROR 8u /* credentials could not be set: QEN_HTTP_ERR_NO_MEMORY */
#define QEN_HTTP_E_DOWNLOADINFO_SERVERERROR 9u    /* unexpected status, bad state, short or wrong range: QEN_HTTP_ERR_SERVER */
#define QEN_HTTP_E_DOWNLOADINFO_BUFFERERROR 10u   /* buffer not registered, status unreadable, callback refused, or the
                                                   * memory body over its cap: QEN_HTTP_ERR_HANDLE (cap:
                                                   * QEN_HTTP_ERR_NO_MEMORY) */

/* The most body bytes a memory-mode download keeps (all slices together); more fails the download. */
#define QEN_HTTP_DOWNLOAD_MEMORY_CAP (64u * 1024u * 1024u)

/* Downloads url with GET into the file at path (null = into memory), from offset for length bytes (0 = to the
 * end), split into slices by the slice settings. A non-zero offset keeps the file's content and puts the bytes at
 * file position (file length at open + their distance from offset); offset 0 truncates it. user and password
 * (either may be null) are the server account. synchronous 1 returns when the download has ended: 0 = every byte
 * arrived (the handle stays valid until QEN_HTTP_ClientStopDownload); on an error the handle is already gone.
 * synchronous 0 returns once the slices are started; events tell the end. Results: 0, QEN_HTTP_ERR_PARA (null
 * handle, URL or parameters, synchronous above 1, DSCP of 64 or more, offset or length of 2 GiB or more, a range
 * ending past 2 GiB, an offset past the end of the local file for a whole-resource download), QEN_HTTP_ERR_FILE
 * (event 4 first), the error code of the failing event, QEN_HTTP_ERR_FAILED, or the client's errors. */
QEN_HTTP_API uint32_t QEN_HTTP_ClientStartDownload2(uint32_t* handle, const char* url, const char* path,
                                                    uint32_t offset, uint32_t length, uint32_t synchronous,
                                                    const char* user, const char* password,
                                                    QEN_HTTP_TRANS_CALLBACK callback, uintptr_t userData,
                                                    QEN_HTTP_TRANS_PARA* parameters);
/* QEN_HTTP_ClientStartDownload2 with zeroed parameters. */
QEN_HTTP_API uint32_t QEN_HTTP_ClientStartDownload(uint32_t* handle, const char* url, const char* path,
                                                   uint32_t offset, uint32_t length, uint32_t synchronous,
                                                   const char* user, const char* password,
                                                   QEN_HTTP_TRANS_CALLBACK callback, uintptr_t userData);
/* QEN_HTTP_ClientStartDownload2 with only the DSCP set. */
QEN_HTTP_API uint32_t QEN_HTTP_ClientStartDownloadWithDSCP(uint32_t* handle, const char* url, const char* path,
                                                           uint32_t offset, uint32_t length, uint32_t synchronous,
                                                           const char* user, const char* password, uint32_t dscp,
                                                           QEN_HTTP_TRANS_CALLBACK callback, uintptr_t userData);
/* A download through proxy (null = none) with server and proxy accounts (either may be null). */
QEN_HTTP_API uint32_t QEN_HTTP_ClientStartDownloadByProxy(uint32_t* handle, const char* url, const char* path,
                                                          uint32_t offset, uint32_t length, uint32_t synchronous,
                                                          QEN_HTTP_PROXY_S* proxy, uint16_t proxyPort,
                                                          QEN_HTTP_AUTH_S* serverAuth, QEN_HTTP_AUTH_S* proxyAuth,
                                                          QEN_HTTP_TRANS_CALLBACK callback, uintptr_t userData);
/* As ByProxy, bound to localAddr (null = any). */
QEN_HTTP_API uint32_t QEN_HTTP_ClientStartDownloadWithLocalIp(uint32_t* handle, const char* url, const char* path,
                                                              uint32_t offset, uint32_t length,
                                                              uint32_t synchronous, QEN_HTTP_PROXY_S* proxy,
                                                              uint16_t proxyPort, QEN_HTTP_AUTH_S* serverAuth,
                                                              QEN_HTTP_AUTH_S* proxyAuth,
                                                              QEN_HTTP_ADDR_S* localAddr,
                                                              QEN_HTTP_TRANS_CALLBACK callback, uintptr_t userData);
/* As WithLocalIp plus DSCP, time-out and resolver (note the place of synchronous). */
QEN_HTTP_API uint32_t QEN_HTTP_ClientStartDownloadEx(uint32_t* handle, const char* url, const char* path,
                                                     uint32_t offset, uint32_t length, QEN_HTTP_PROXY_S* proxy,
                                                     uint16_t proxyPort, uint32_t synchronous,
                                                     QEN_HTTP_AUTH_S* serverAuth, QEN_HTTP_AUTH_S* proxyAuth,
                                                     QEN_HTTP_ADDR_S* localAddr, QEN_HTTP_TRANS_CALLBACK callback,
                                                     uintptr_t userData, uint32_t dscp, uint32_t timeout,
                                                     QEN_HTTP_DNS_FUNC dnsFunc);
/* Stops every slice, closes the file and frees the download: 0, QEN_HTTP_ERR_PARA (invalid handle),
 * QEN_HTTP_ERR_NO_RECORD, QEN_HTTP_ERR_MAGIC. Never from an event callback. */
QEN_HTTP_API uint32_t QEN_HTTP_ClientStopDownload(uint32_t handle);
/* Body bytes received so far: 0, QEN_HTTP_ERR_PARA (null or invalid handle), QEN_HTTP_ERR_NO_RECORD,
 * QEN_HTTP_ERR_MAGIC (*size 0). */
QEN_HTTP_API uint32_t QEN_HTTP_ClientGetDownloadedFileSize(uint32_t handle, uint32_t* size);
/* The requested length, or for a whole-resource download the announced lengths of the slices (0 until a head
 * arrived and for a chunked body). Codes as QEN_HTTP_ClientGetDownloadedFileSize. */
QEN_HTTP_API uint32_t QEN_HTTP_ClientGetTotalFileSizeOfDownload(uint32_t handle, uint32_t* size);
/* Memory mode: copies every kept body byte, slices in order, into buffer and empties them; *length = the count.
 * A file download answers 0 and leaves *length. 0, QEN_HTTP_ERR_PARA (null buffer or length, size 0, invalid
 * handle, buffer smaller than the bytes kept), QEN_HTTP_ERR_HANDLE (a bad slice), QEN_HTTP_ERR_NO_RECORD,
 * QEN_HTTP_ERR_MAGIC. */
QEN_HTTP_API uint32_t QEN_HTTP_ClientGetDownloadBody(uint32_t handle, uint8_t* buffer, uint32_t size,
                                                     uint32_t* length);
/* QEN_HTTP_ClientGetHeader on the session of a one-slice download: its codes, QEN_HTTP_ERR_HANDLE (invalid
 * handle), QEN_HTTP_ERR_SLICES (more than one slice). */
QEN_HTTP_API uint32_t QEN_HTTP_DownloadGetHeader(uint32_t handle, const char* name, uint32_t index, char* buffer,
                                                 uint32_t size);
/* The largest number of slices of later downloads (1 at load; 0 counts as 1). */
QEN_HTTP_API uint32_t QEN_HTTP_DownloadSetSliceNum(uint32_t count);
/* The preferred slice length of later downloads (1,024 at load; 0 counts as 1). */
QEN_HTTP_API uint32_t QEN_HTTP_DownloadSetSliceSize(uint32_t bytes);

/* HEAD query: *size = the Content-Length, lastModified (at least 256 bytes) = the Last-Modified text. 0; 3 for a
 * 401 and 6 for a 404 (size 0, empty date); QEN_HTTP_ERR_PARA (null URL, outputs or parameters), the failure's
 * code, QEN_HTTP_ERR_NOT_THERE (a header missing), or the client's errors. */
QEN_HTTP_API uint32_t QEN_HTTP_ClientGetInforByURL2(const char* url, uint32_t* size, char* lastModified,
                                                    const char* user, const char* password,
                                                    QEN_HTTP_TRANS_PARA* parameters);
/* The HEAD query without proxy. */
QEN_HTTP_API uint32_t QEN_HTTP_ClientGetInforByURL(const char* url, uint32_t* size, char* lastModified,
                                                   const char* user, const char* password);
/* The HEAD query through a proxy; serverAuth is required (its texts may be null). */
QEN_HTTP_API uint32_t QEN_HTTP_ClientGetInforByURLByProxy(const char* url, QEN_HTTP_PROXY_S* proxy,
                                                          uint16_t proxyPort, QEN_HTTP_AUTH_S* serverAuth,
                                                          QEN_HTTP_AUTH_S* proxyAuth, uint32_t* size,
                                                          char* lastModified);
/* As ByProxy plus time-out and resolver. */
QEN_HTTP_API uint32_t QEN_HTTP_ClientGetInforByURLByProxyEx(const char* url, QEN_HTTP_PROXY_S* proxy,
                                                            uint16_t proxyPort, QEN_HTTP_AUTH_S* serverAuth,
                                                            QEN_HTTP_AUTH_S* proxyAuth, uint32_t* size,
                                                            char* lastModified, uint32_t timeout,
                                                            QEN_HTTP_DNS_FUNC dnsFunc);

/* ---- Uploads ---- */

/* Upload events. */
#define QEN_HTTP_E_UPLOAD_SUCCESS 0u     /* the server answered 200, 204 or 206 */
#define QEN_HTTP_E_UPLOAD_DOING 1u       /* a piece of the file went out */
#define QEN_HTTP_E_UPLOAD_CONNECTFAIL 2u /* connecting failed: QEN_HTTP_ERR_CONNECT */
#define QEN_HTTP_E_UPLOAD_SENDFAIL 3u    /* a write failed or the connection was lost: QEN_HTTP_ERR_NETWORK */
#define QEN_HTTP_E_UPLOAD_SERVERFAIL 4u  /* another status, receive failure or bad state */
#define QEN_HTTP_E_UPLOAD_OPENFAIL 5u    /* the file could not be opened */
#define QEN_HTTP_E_UPLOAD_READFAIL 6u    /* the file could not be read or rewound: QEN_HTTP_ERR_FILE */
#define QEN_HTTP_E_UPLOAD_FORMATFAIL 7u  /* the part header or closing delimiter could not be made */
#define QEN_HTTP_E_UPLOAD_UNAUTHOR 8u    /* credentials refused: QEN_HTTP_ERR_UNAUTHORIZED */

/* The multipart boundary of uploads. */
#define QEN_HTTP_UPLOAD_BOUNDARY "---------------------------7d61ffc140e5a"

/* Uploads with POST. With handle and path: the file, as one multipart/form-data part (field "Norvanta", its
 * last path component as file name with '"', CR and LF percent-encoded, MIME type by extension). With handle
 * and no path: buffer (length > 0) as the whole body, Content-Type application/octet-stream. A server account
 * (user and password both given) first sends an empty probe and the body only once the server asked for
 * credentials or accepted the probe. Every event after the first error ends the upload. synchronous 1 waits for
 * the end: 0 = accepted (stop the handle later); on an error the handle is already gone. Results: 0,
 * QEN_HTTP_ERR_PARA (null URL or parameters, synchronous above 1, missing buffer or length),
 * QEN_HTTP_ERR_FILE (file missing: event 5 first, empty or unreadable), the failing event's code,
 * QEN_HTTP_ERR_FAILED, or the client's errors. */
QEN_HTTP_API uint32_t QEN_HTTP_ClientStartUpload2(uint32_t* handle, const char* path, const uint8_t* buffer,
                                                  uint32_t length, const char* url, uint32_t synchronous,
                                                  const char* user, const char* password,
                                                  QEN_HTTP_TRANS_CALLBACK callback, uintptr_t userData,
                                                  QEN_HTTP_TRANS_PARA* parameters);
/* QEN_HTTP_ClientStartUpload2 without proxy. */
QEN_HTTP_API uint32_t QEN_HTTP_ClientStartUpload(uint32_t* handle, const char* path, const uint8_t* buffer,
                                                 uint32_t length, const char* url, uint32_t synchronous,
                                                 const char* user, const char* password,
                                                 QEN_HTTP_TRANS_CALLBACK callback, uintptr_t userData);
/* With proxy (null = none), the server account (required, texts may be null), proxy account and local address. */
QEN_HTTP_API uint32_t QEN_HTTP_ClientStartUploadWithLocalIp(uint32_t* handle, const char* path,
                                                            const uint8_t* buffer, uint32_t length, const char* url,
                                                            uint32_t synchronous, QEN_HTTP_PROXY_S* proxy,
                                                            uint16_t proxyPort, QEN_HTTP_AUTH_S* serverAuth,
                                                            QEN_HTTP_AUTH_S* proxyAuth, QEN_HTTP_ADDR_S* localAddr,
                                                            QEN_HTTP_TRANS_CALLBACK callback, uintptr_t userData);
/* As WithLocalIp without the local address. */
QEN_HTTP_API uint32_t QEN_HTTP_ClientStartUploadByProxy(uint32_t* handle, const char* path, const uint8_t* buffer,
                                                        uint32_t length, const char* url, uint32_t synchronous,
                                                        QEN_HTTP_PROXY_S* proxy, uint16_t proxyPort,
                                                        QEN_HTTP_AUTH_S* serverAuth, QEN_HTTP_AUTH_S* proxyAuth,
                                                        QEN_HTTP_TRANS_CALLBACK callback, uintptr_t userData);
/* As WithLocalIp plus time-out and resolver. */
QEN_HTTP_API uint32_t QEN_HTTP_ClientStartUploadEx(uint32_t* handle, const char* path, const uint8_t* buffer,
                                                   uint32_t length, const char* url, uint32_t synchronous,
                                                   QEN_HTTP_PROXY_S* proxy, uint16_t proxyPort,
                                                   QEN_HTTP_AUTH_S* serverAuth, QEN_HTTP_AUTH_S* proxyAuth,
                                                   QEN_HTTP_ADDR_S* localAddr, QEN_HTTP_TRANS_CALLBACK callback,
                                                   uintptr_t userData, uint32_t timeout, QEN_HTTP_DNS_FUNC dnsFunc);
/* Uploads buffer as one multipart/form-data part named by name (file name and MIME type), synchronously and
 * without a handle: 0 when the server accepted it, else as QEN_HTTP_ClientStartUpload2. */
QEN_HTTP_API uint32_t QEN_HTTP_ClientUploadFileBuf(const char* name, const uint8_t* buffer, uint32_t length,
                                                   const char* url, QEN_HTTP_PROXY_S* proxy, uint16_t proxyPort,
                                                   QEN_HTTP_AUTH_S* serverAuth, QEN_HTTP_AUTH_S* proxyAuth,
                                                   QEN_HTTP_ADDR_S* localAddr, QEN_HTTP_TRANS_CALLBACK callback,
                                                   uintptr_t userData);
/* Stops the session and frees the upload: 0, QEN_HTTP_ERR_HANDLE, QEN_HTTP_ERR_NO_RECORD, QEN_HTTP_ERR_MAGIC.
 * Never from an event callback. */
QEN_HTTP_API uint32_t QEN_HTTP_ClientStopUpload(uint32_t handle);
/* File or buffer bytes sent so far: 0, QEN_HTTP_ERR_HANDLE (also null size), QEN_HTTP_ERR_NO_RECORD,
 * QEN_HTTP_ERR_MAGIC. */
QEN_HTTP_API uint32_t QEN_HTTP_ClientGetUploadedFileSize(uint32_t handle, uint32_t* size);
/* The file or buffer length. Codes as QEN_HTTP_ClientGetUploadedFileSize. */
QEN_HTTP_API uint32_t QEN_HTTP_ClientGetTotalFileSizeOfUpload(uint32_t handle, uint32_t* size);
/* QEN_HTTP_ClientGetHeader on the upload's session: its codes, or QEN_HTTP_ERR_HANDLE for an invalid handle. */
QEN_HTTP_API uint32_t QEN_HTTP_UploadGetHeader(uint32_t handle, const char* name, uint32_t index, char* buffer,
                                               uint32_t size);

#ifdef __cplusplus
}
#endif

#endif
