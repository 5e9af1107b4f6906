#ifndef HTTPTRANS_KELTO_HTTP_H
#define HTTPTRANS_KELTO_HTTP_H
/*
 * The transport's outer C interface: one caller record per call, turned into a transport handle, the request run
 * and the result handed back (copied into the record for a synchronous send, by callback otherwise). The work runs
 * on the caller's thread; asynchronous sends and transfers run on one thread per request and report once through
 * their response callback (not after the handle was released or the transport stopped). Results are unsigned,
 * 0 success; the codes of httpapi.h pass through, and 1 null record or missing response (synchronous send), bad
 * arguments (cipher string) or still stopping (init); 3 invalid multi-download parameters; 20 connect-to;
 * 122 remote information: status outside 200..206 except 404; 178 remote information: 404.
 * Passwords in these records are plain text; callers keep them encrypted between requests (kelto_http_pwd.h).
 */
#include <stdint.h>

#include "httptrans/httpapi.h"
#include "httptrans/kelto_http_pwd.h"

#ifndef HTTPTRANS_API
#define HTTPTRANS_API __attribute__((visibility("default")))
#endif

/* One header line. */
typedef struct {
    char name[64];
    char value[512];
} kelto_http_header;

/* Server authentication: mode 1 Basic, 0 whatever the server offers, other Digest. */
typedef struct {
    char username[256];
    char password[256];
    uint32_t mode;
} kelto_http_auth_info;

/* Most cipher identifiers a list holds. */
#define KELTO_HTTP_MAX_CIPHERS 64

/* Cipher list: count, then the identifiers (0x03000000 + the TLS suite number); a count above 64 is read as 64. */
typedef struct {
    uint32_t count;
    uint32_t ciphers[KELTO_HTTP_MAX_CIPHERS];
} kelto_http_cipher_list;

/* Configuration of every request: TLS, cipher list and proxy (each may be null), connect time-out (seconds; outside
 * 1..3600 means 5) and whole-request time-out (outside 1..3600 means 30). */
typedef struct {
    kelto_http_tls_param* tls_param;
    kelto_http_cipher_list* cipherlist;
    kelto_http_proxy_param* proxy_param;
    int32_t tcp_timeout;
    int32_t req_timeout;
} kelto_http_config_param;

/* Method codes of a request. */
#define KELTO_HTTP_POST 0U
#define KELTO_HTTP_DELETE 1U
#define KELTO_HTTP_PUT 2U
#define KELTO_HTTP_GET 3U
#define KELTO_HTTP_HEAD 4U

/* Response callback: (handle, 0 or a failure code, the response valid during the call, user data). It may release
 * its handle; a non-zero return is only logged. */
typedef HTTP_RSP_NOTIFY_FUNC kelto_http_rsp_callback;
/* Progress callback: (handle, total bytes, bytes so far, user data). */
typedef HTTP_PROGRESS_NOTIFY_FUNC kelto_http_progress_callback;
/* Completion of a download in parts: (multi handle, user data, status 0 every part done, 1 failed and ended, 2 one
 * more part done). */
typedef void (*kelto_http_multi_notify)(uint32_t multiHandle, void* userData, uint32_t status);

/* Asynchronous request: URL ("https://" = TLS with tls_param, unverified without), method code, body (or null),
 * header array (or null) and its count, value of an "Authorization" header (or null), server authentication (or
 * null), configuration, response callback (not null) and user data. */
typedef struct {
    const char* url;
    uint32_t type;
    const char* body;
    uint32_t body_len;
    const kelto_http_header* header;
    uint32_t header_num;
    const char* authorization;
    const kelto_http_auth_info* auth_info;
    kelto_http_config_param config_param;
    kelto_http_rsp_callback rsp_callback;
    void* user_data;
} kelto_http_req_param;

/* The way of a request to its server beyond its record: the address its URL's host is reached at (IPv4 text, or
 * IPv6 in brackets; null: the host is resolved) on connect_port (the URL's port), while the URL's host still names
 * the server (the Host header, the TLS server name and the certificate's name check); and a check of the server's
 * certificate during the handshake (http_manager.h, HTTP_PEER_CHECK_FUNC; null: none) with its user value. */
typedef struct {
    const char* connect_address;
    uint32_t connect_port;
    HTTP_PEER_CHECK_FUNC peer_check;
    void* peer_check_user;
} kelto_http_route;

/* Synchronous request: the request fields as above, then the results: body (new buffer with a NUL after it),
 * status, response headers (new array, arrival order; a name of 64 or a value of 512 characters or more arrives
 * empty) and their count, the auth-name of a 401 challenge, the Location of a 302, a reserved word, the
 * challenge's scheme (1 Basic, 2 Digest, 0 none or other) and its isUsg flag. Free recv_body and out_header with
 * ZORP_MemFreeSetNullD. */
typedef struct {
    const char* url;
    uint32_t type;
    const char* body;
    uint32_t body_len;
    const kelto_http_header* header;
    uint32_t header_num;
    const char* authorization;
    const kelto_http_auth_info* auth_info;
    kelto_http_config_param config_param;
    char* recv_body;
    uint32_t resp_code;
    kelto_http_header* out_header;
    uint32_t out_header_num;
    char out_real_auth_name[256];
    char out_location[256];
    uint32_t reserved;
    uint32_t out_server_auth_mode;
    uint32_t out_is_usg;
} kelto_http_syn_param;

/* Synchronous request with a connect-to record. */
typedef struct {
    kelto_http_syn_param param;
    kelto_http_connect_to connect_to;
} kelto_http_syn_param_ex;

/* File upload (POST form): URL, authentication, configuration, extra form field (both or neither), the file,
 * callbacks and user data. */
typedef struct {
    const char* url;
    const kelto_http_auth_info* auth_info;
    kelto_http_config_param config_param;
    const char* mult_part_key;
    const char* mult_part_content;
    const char* file_path;
    kelto_http_rsp_callback rsp_callback;
    kelto_http_progress_callback progress_callback;
    void* user_data;
} kelto_http_upload_param;

/* File upload with a connect-to record. */
typedef struct {
    kelto_http_upload_param param;
    kelto_http_connect_to connect_to;
} kelto_http_upload_param_ex;

/* File download (GET): URL, authentication, configuration, the file, 1 = continue the partial file from
 * local_size, reuse of the handle passed in, callbacks, user data, optional body and extra headers. */
typedef struct {
    const char* url;
    const kelto_http_auth_info* auth_info;
    kelto_http_config_param config_param;
    const char* file_path;
    uint32_t keep_download;
    uint64_t local_size;
    uint32_t reuse_handle;
    kelto_http_rsp_callback rsp_callback;
    kelto_http_progress_callback progress_callback;
    void* user_data;
    const char* body;
    uint32_t body_len;
    const kelto_http_header* header;
    uint32_t header_num;
} kelto_http_download_param;

/* File download with a connect-to record. */
typedef struct {
    kelto_http_download_param param;
    kelto_http_connect_to connect_to;
} kelto_http_download_param_ex;

/* Download in parts of the bytes begin_offset..end_offset (inclusive) into one file. */
typedef struct {
    const char* url;
    const kelto_http_auth_info* auth_info;
    kelto_http_config_param config_param;
    const char* file_path;
    uint32_t part_num;
    uint64_t part_size;
    uint64_t begin_offset;
    uint64_t end_offset;
    kelto_http_multi_notify notify;
    void* user_data;
} kelto_http_part_download_param;

/* Remote information request (HEAD). */
typedef struct {
    const char* url;
    const kelto_http_auth_info* auth_info;
    kelto_http_config_param config_param;
} kelto_http_remote_info_param;

#ifdef __cplusplus
extern "C" {
#endif

/* Counted start with 50 handles. 0; 1 an earlier stop still finishing; the session manager's start failure. */
HTTPTRANS_API uint32_t kelto_http_init(void);
/* Counted stop. 0. */
HTTPTRANS_API uint32_t kelto_http_uninit(void);
/* Immediate stop whatever the count. 0. */
HTTPTRANS_API uint32_t kelto_http_forced_uninit(void);
/* Starts the transport log: level 1-4, size in MiB, folder. The log's result. */
HTTPTRANS_API uint32_t kelto_http_setlog(uint32_t level, uint32_t sizeMiB, const char* folder);
/* Blocking request; the results go into the record. 0; 1 null record or no response; 3 unknown method code; the
 * codes of the handle layer. */
HTTPTRANS_API uint32_t kelto_http_syn_send(kelto_http_syn_param* param);
/* As kelto_http_syn_send with connect-to, which is not carried out: 20 for every made handle (released again). */
HTTPTRANS_API uint32_t kelto_http_syn_send_ex(kelto_http_syn_param_ex* param);
/* Starts a request whose response comes to rsp_callback; *handle is written once the handle exists; the caller
 * releases it (usually in the callback). 0; 3 null record, handle or callback, unknown method code; the handle
 * layer's codes (the handle then released). */
HTTPTRANS_API uint32_t kelto_http_asyn_send(const kelto_http_req_param* param, uint32_t* handle);
/* As kelto_http_asyn_send, along the route (null: as kelto_http_asyn_send). A refusal of the peer check ends the
 * request with 160 in the response callback, nothing of it sent. 20 with the tunnel when the route has a check. */
HTTPTRANS_API uint32_t kelto_http_asyn_send_routed(const kelto_http_req_param* param, const kelto_http_route* route,
                                                   uint32_t* handle);
/* Starts a file upload (POST form). Codes as kelto_http_asyn_send; 14 file missing. */
HTTPTRANS_API uint32_t kelto_http_upload_file(const kelto_http_upload_param* param, uint32_t* handle);
/* As kelto_http_upload_file with connect-to: 20, the handle released. */
HTTPTRANS_API uint32_t kelto_http_upload_file_ex(const kelto_http_upload_param_ex* param, uint32_t* handle);
/* Starts a file download; with reuse_handle the handle in *handle is prepared again (keeping its settings and
 * user value; released on failure). Codes as kelto_http_asyn_send; 14 folder missing. */
HTTPTRANS_API uint32_t kelto_http_download_file(const kelto_http_download_param* param, uint32_t* handle);
/* As kelto_http_download_file with connect-to: 20, the handle released. */
HTTPTRANS_API uint32_t kelto_http_download_file_ex(const kelto_http_download_param_ex* param, uint32_t* handle);
/* Starts a download in parts; the completion callback reports each finished part (2), the end (0) or a failure
 * (1, the download then ended and its group released by the transport). After 0 the caller releases the multi
 * handle. 0; 3 null arguments, too few or too many parts; the handle layer's codes. */
HTTPTRANS_API uint32_t kelto_http_multi_download(const kelto_http_part_download_param* param,
                                                 uint32_t* multiHandle);
/* HTTPAPI_ReleaseHandle. */
HTTPTRANS_API uint32_t kelto_http_release_handle(uint32_t handle);
/* HTTPAPI_ReleaseMultiHandle (also ends what the transport kept for that download in parts). */
HTTPTRANS_API uint32_t kelto_http_release_multi_handle(uint32_t multiHandle);
/* HEAD request: Content-Length into *size, Last-Modified into the text buffer (bounded, NUL-terminated); outputs
 * without their header are left alone. 0; 3 null record; 122 status outside 200..206; 178 status 404; the handle
 * layer's codes. */
HTTPTRANS_API uint32_t kelto_http_get_remote_info(const kelto_http_remote_info_param* param, uint32_t* size,
                                                  char* text, uint32_t textSize);
/* Adds the bytes moved so far by every part of the download in parts to *bytes. 0; 3 null counter; the handle
 * layer's codes. */
HTTPTRANS_API uint32_t kelto_http_multi_transinfo(uint32_t multiHandle, uint64_t* bytes);
/* Appends the OpenSSL names of the list's known identifiers, joined by ":", to the text in the buffer (bounded;
 * names that do not fit are left out; an unknown last identifier leaves a trailing ":"). 0; 1 null list or
 * buffer or size 0. */
HTTPTRANS_API uint32_t kelto_http_get_cipher_string(const kelto_http_cipher_list* list, char* text, uint32_t size);

#ifdef __cplusplus
}
#endif

#endif
