#ifndef QEN_HTTP_CLIENT_H
#define QEN_HTTP_CLIENT_H
/*
 * The HTTPS client library: an HTTP/1.1 client over TCP and TLS addressed through 32-bit handles.
 *
 * This header holds the records and result codes shared by the whole client, the client log and its statistics,
 * the text functions (URL splitting, host resolution, response head parsing, MIME types) and the Basic and Digest
 * authorization builders.
 *
 * Memory: texts and records these functions hand out come from the OS adapter's allocator and are released by the
 * caller with ZORP_MemFreeD unless a function names its own release call. Texts that carry credentials or
 * authorization values are overwritten with zeros by the caller before release (kelto_memset_s).
 *
 * Logging: nothing is written by the library itself; each line goes to the function the program registers with
 * QEN_HTTP_RegisterLogFunc or QEN_HTTP_RegisterLogFuncEx. Levels: 2 failed system calls, 3 errors, 4 notable
 * events, 5 traces. No line carries a password, an authorization value or a cookie.
 */
#include <stdint.h>

#include <sec_log.h>

#ifndef QEN_HTTP_API
#define QEN_HTTP_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Result codes of the client (0 = success) ---- */
#define QEN_HTTP_OK 0u
#define QEN_HTTP_ERR_PARA 0x22000002u            /* invalid argument */
#define QEN_HTTP_ERR_NO_MEMORY 0x22000003u       /* out of memory */
#define QEN_HTTP_ERR_HEAD_SPACE 0x2200000Fu      /* the head does not fit its buffer; a socket address query failed */
#define QEN_HTTP_ERR_RESOLVE 0x22000010u         /* the host name could not be resolved */
#define QEN_HTTP_ERR_NOT_THERE 0x22000011u       /* no response yet, header absent or empty, header not found */
#define QEN_HTTP_ERR_TLS_NOT_INIT 0x22000012u    /* the TLS layer is not initialised */
#define QEN_HTTP_ERR_TLS_SOCKET 0x22000013u      /* the socket could not be registered as a TLS socket */
#define QEN_HTTP_ERR_SEMAPHORE 0x22000014u       /* a semaphore could not be created */
#define QEN_HTTP_ERR_CTL_SOCKET 0x22000015u      /* the control socket could not be created */
#define QEN_HTTP_ERR_BIND 0x22000016u            /* binding failed */
#define QEN_HTTP_ERR_CONNECT 0x22000017u         /* the TCP connect failed at once */
#define QEN_HTTP_ERR_THREAD 0x22000018u          /* a thread could not be started */
#define QEN_HTTP_ERR_TABLE_FULL 0x22000019u      /* handle table full */
#define QEN_HTTP_ERR_NO_RECORD 0x2200001Au       /* the handle's slot has no record */
#define QEN_HTTP_ERR_TCP_SESSION 0x2200001Bu     /* the TCP client could not take a message or open a TCP session */
#define QEN_HTTP_ERR_HANDLE 0x2200001Cu          /* invalid handle */
#define QEN_HTTP_ERR_SO_URL 0x2200001Du          /* setting the TLS socket's URL failed */
#define QEN_HTTP_ERR_SO_USERDATA 0x2200001Eu     /* setting the TLS socket's user data failed */
#define QEN_HTTP_ERR_SO_PROXY 0x2200001Fu        /* setting the TLS socket's proxy flag failed */
#define QEN_HTTP_ERR_BUFFER_SMALL 0x22000021u    /* the caller's buffer is too small */
#define QEN_HTTP_ERR_MAGIC 0x22000025u           /* the record is not a live session (marker differs) */
#define QEN_HTTP_ERR_SSL_HANDLE 0x22000026u      /* attaching the TLS control parameter set failed */
#define QEN_HTTP_ERR_NOT_INIT 0x22000027u        /* the client is not initialised */
#define QEN_HTTP_ERR_SEND 0x22000028u            /* a socket write failed */

/* No handle. */
#define QEN_HTTP_INVALID_HANDLE 0xFFFFFFFFu

/* ---- Records shared with the client interface ---- */

/* An address: ulFamily 0 IPv4 (the first four bytes of aucAddr, network order) or 1 IPv6 (16 bytes). */
typedef struct tagQEN_HTTP_ADDR_S {
    uint32_t ulFamily;
    uint8_t aucAddr[16];
} QEN_HTTP_ADDR_S;

/* A body buffer owned by the caller: the client appends at ulWritePos and advances it; ulReadPos is the caller's
 * own and never touched by the client. */
typedef struct tagQEN_HTTP_BUF_S {
    uint8_t* pcData;
    uint32_t ulSize;
    uint32_t ulWritePos;
    uint32_t ulReadPos;
} QEN_HTTP_BUF_S;

/* A resolver: fills the address record for the host text and returns 0, or non-zero when it cannot. */
typedef uint32_t (*QEN_HTTP_DNS_FUNC)(const char* host, QEN_HTTP_ADDR_S* address);

/* ---- Client log and statistics ---- */

/* The plain log function: one formatted line. */
typedef void (*QEN_HTTP_LOG_FUNC)(const char* text);
/* The extended log function: the line's level (2 to 5) and the line. */
typedef void (*QEN_HTTP_LOG_FUNC_EX)(uint32_t level, const char* text);

/* Sets the highest level handed to the plain log function (4 at load). Lines are filtered only for the plain
 * function; any value is accepted. */
QEN_HTTP_API void QEN_HTTP_LogLevel(uint32_t level);
/* Registers the plain log function; null removes it. It runs on whatever thread logs, so it must be thread-safe. */
QEN_HTTP_API void QEN_HTTP_RegisterLogFunc(QEN_HTTP_LOG_FUNC function);
/* Registers the extended log function; null removes it. While one is registered it receives every line whatever
 * its level, and the plain function receives nothing. */
QEN_HTTP_API void QEN_HTTP_RegisterLogFuncEx(QEN_HTTP_LOG_FUNC_EX function);

/* Number of statistics counters. */
#define QEN_HTTP_STAT_COUNT 97u

/* Sets all 97 counters to 0. */
QEN_HTTP_API void QEN_HTTP_StatInit(void);
/* Writes the counters as lines "<name>    =   <value>\n" in index order into buffer (size bytes, always
 * zero-terminated); a line that does not fit is cut. Nothing happens for a null buffer or a size of 0. */
QEN_HTTP_API void QEN_HTTP_DumpStat(char* buffer, uint32_t size);

/* Sets the log level of the security family's crypto library. */
QEN_HTTP_API void QEN_HTTP_SEC_setLogLevel(uint32_t level);
/* Opens path for appending as the crypto library's log file: 0, or -1 when it cannot be opened; 1 for a null path
 * (the crypto library's file is left as it is). */
QEN_HTTP_API int QEN_HTTP_SEC_setLogFile(const char* path);
/* Registers the crypto library's log callback; null removes it. */
QEN_HTTP_API void QEN_HTTP_SEC_setLogCallback(SEC_LOG_CB callback);

/* ---- URL splitting and host resolution ---- */

/* Splits uri ("http://host[:port][/path]", "https://...", "[v6]" hosts, or a bare "host[:port][/path]" without
 * scheme) into a new host text in *host, the port in *port (given, else 443 for https and 80 otherwise) and a new
 * path text in *path (from the first "/" after the host, query included; null when there is none). *ipv6, when
 * ipv6 is not null, becomes 1 for a bracketed host and 0 otherwise. 0, QEN_HTTP_ERR_PARA (a null argument, a
 * scheme other than http or https, "[" without "]", a port that is not a decimal number up to 65535) or
 * QEN_HTTP_ERR_NO_MEMORY. On failure *host and *path hold null or a text the caller releases. */
QEN_HTTP_API uint32_t HTTP_ParseUri(const char* uri, char** host, uint16_t* port, char** path, uint32_t* ipv6);

/* 0 when text is an IPv6 or IPv4 address, 1 when it is a host name (also for null). */
QEN_HTTP_API uint32_t HTTP_IsHostName(const char* text);

/* Turns host into an address. A host name is resolved by resolver, else by the process-wide resolver given to the
 * client's start, else by the system (the first address of getaddrinfo); *literal becomes 0. An address text is
 * converted (IPv6 when ipv6Hint is 1 or the text is an IPv6 address) and *literal becomes 1. 0,
 * QEN_HTTP_ERR_PARA (null host, address or literal pointer) or QEN_HTTP_ERR_RESOLVE. */
QEN_HTTP_API uint32_t NetUtil_GetIPByChar(QEN_HTTP_DNS_FUNC resolver, const char* host, uint32_t ipv6Hint,
                                          QEN_HTTP_ADDR_S* address, uint32_t* literal);

/* ---- Response and request heads ---- */

/* The largest head HTTP_ReadHeader accepts, empty line included. */
#define HTTP_MAX_HEAD_LENGTH 4096u

/* Results of HTTP_ReadHeader. */
#define HTTP_READ_HEAD_MORE 0u     /* the head is not complete: more data needed */
#define HTTP_READ_HEAD_BODY 1u     /* the head is complete, the body is not */
#define HTTP_READ_HEAD_DONE 2u     /* the message is complete */
#define HTTP_READ_HEAD_ERROR 3u    /* the head is malformed or too long; the data was dropped */

/* One piece of LibStr_Parse: pucData points into the parsed buffer (not a copy). */
typedef struct tagLIBSTR_NODE_S {
    unsigned char* pucData;
    uint64_t ulLen;
    struct tagLIBSTR_NODE_S* pstNext;
} LIBSTR_NODE_S;

/* The pieces of LibStr_Parse in order. */
typedef struct tagLIBSTR_LIST_S {
    LIBSTR_NODE_S* pstHead;
    LIBSTR_NODE_S* pstTail;
    uint64_t ulCount;
} LIBSTR_LIST_S;

/* One header field: offsets from the head's first byte; the value has no leading or trailing blanks. */
typedef struct tagLIBSTR_HTTP_FIELD_S {
    uint64_t ulNameOff;
    uint64_t ulNameLen;
    uint64_t ulValueOff;
    uint64_t ulValueLen;
    struct tagLIBSTR_HTTP_FIELD_S* pstNext;
} LIBSTR_HTTP_FIELD_S;

/* A parsed head. Offsets count from pucHeader. lStatusCode is -1 for a request; ulVersionOff/Len name the text
 * after the last "/" of the version word (1.1); pucBody is set only when a Content-Length field was found. */
typedef struct tagLIBSTR_HTTP_PACKET_S {
    uint64_t ulMethodOff;
    uint64_t ulMethodLen;
    uint64_t ulUriOff;
    uint64_t ulUriLen;
    int64_t lStatusCode;
    uint64_t ulReasonOff;
    uint64_t ulReasonLen;
    uint64_t ulVersionOff;
    uint64_t ulVersionLen;
    unsigned char* pucBody;
    uint64_t ulContentLength;
    unsigned char* pucHeader;
    uint32_t bChunked;
    uint64_t ulBodyLen;
    uint64_t ulHeaderLen;
    LIBSTR_HTTP_FIELD_S* pstFieldHead;
    LIBSTR_HTTP_FIELD_S* pstFieldTail;
} LIBSTR_HTTP_PACKET_S;

/* Parses the head at the start of buffer[*start .. *end) and decides how much body belongs to it.
 * *packet: a packet from an earlier call is released first; on success it receives a new packet that points into
 * buffer (keep the buffer while the packet is used; release with LibStrHTTP_DestructPacket).
 * Results: HTTP_READ_HEAD_MORE (no complete head yet, nothing changed); HTTP_READ_HEAD_BODY (head parsed, *start
 * moved to the first body byte: a Content-Length body not yet complete, or a chunked body whose last chunk has
 * not arrived, the chunks being counted by their size lines); HTTP_READ_HEAD_DONE (for a Content-Length body
 * *start moves past the body and ulBodyLen is set; for a HEAD request with fields and for a chunked body with its
 * last chunk present *start moves past the head; with neither field *start stays and the head length is
 * ulHeaderLen). A chunked Transfer-Encoding decides the framing wherever it stands; Content-Length is then ignored
 * (ulContentLength 0, pucBody null). HTTP_READ_HEAD_ERROR (null arguments, *start above *end, a head longer than
 * HTTP_MAX_HEAD_LENGTH, a start line or field without its separator, a status code or Content-Length that is not a
 * decimal number, two Content-Length fields that differ, a Content-Length beside a Transfer-Encoding other than
 * chunked; then *packet is null and *end is set to *start, dropping the data). method is the request's method (a "HEAD" request has no body) or null.
 * Nothing past buffer + *end is read. */
QEN_HTTP_API uint32_t HTTP_ReadHeader(unsigned char* buffer, uint32_t* start, uint32_t* end,
                                      LIBSTR_HTTP_PACKET_S** packet, const char* method);

/* Releases a packet of HTTP_ReadHeader with its fields; null is ignored. */
QEN_HTTP_API void LibStrHTTP_DestructPacket(LIBSTR_HTTP_PACKET_S* packet);

/* Splits buffer[start .. end) at every occurrence of the separator (separatorLength bytes); the separators are
 * left out and the remaining piece (possibly empty) always ends the list, so a text without separator gives one
 * piece. A null separator or a length of 0 gives the whole range as one piece. Null for a null buffer, start above
 * end, or when memory runs out. Release with LibStr_DestructParserResults. */
QEN_HTTP_API LIBSTR_LIST_S* LibStr_Parse(unsigned char* buffer, uint64_t start, uint64_t end,
                                         const unsigned char* separator, uint64_t separatorLength);
/* Releases a list of LibStr_Parse (the parsed buffer is not touched); null is ignored. */
QEN_HTTP_API void LibStr_DestructParserResults(LIBSTR_LIST_S* list);

/* ---- MIME types ---- */

/* The MIME type of a file extension (".jpg" or "jpg", any case); "application/octet-stream" for an unknown or
 * null extension. The text is static. */
QEN_HTTP_API const char* FileExtensionToMimeType(const char* extension);
/* The extension (with its dot) of a MIME type (any case); ".bin" for an unknown or null type. Static text. */
QEN_HTTP_API const char* MimeTypeToFileExtension(const char* mimeType);
/* The text after the last "." of name (a dot in the first position does not count), or null when there is none
 * or name is null. Points into name. */
QEN_HTTP_API const char* GetFileExtensionFromFileName(const char* name);
/* The last component of path (the text after its last "/", unless that "/" is the first character: then the
 * whole path). copy 0: a pointer into path; non-zero: a new heap copy (null when memory runs out). Null for a
 * null path. */
QEN_HTTP_API char* GetFileNameFromFullPath(char* path, uint32_t copy);

/* ---- Basic and Digest authentication ---- */

/* Results of the authentication functions. */
#define HTTP_AUTHOR_NOTHING 0u        /* no packet, or the Digest response cannot be computed */
#define HTTP_AUTHOR_NOT_NEEDED 902u   /* no authentication needed now: process the response further */
#define HTTP_AUTHOR_FAILED 903u       /* authentication failed */
#define HTTP_AUTHOR_BAD_CHALLENGE 908u /* the challenge cannot be used */
#define HTTP_AUTHOR_NO_MEMORY 909u    /* out of memory for the header line */
#define HTTP_AUTHOR_BUILT 912u        /* a header line was built: send the request again */
#define HTTP_AUTHOR_BAD_USER 915u     /* the user name contains ":" (Basic) */
#define HTTP_AUTHOR_REDIRECT 916u     /* the response is a redirection (301, 302, 303, 307) */

/* Proxy challenges are answered this many times; a server challenge once. */
#define HTTP_MAX_AUTHEN_TIMES 2u

/* One row of a Digest key-value table: pcKey and ulKeySize (its length + 1) name the field, pcValue its value or
 * null. A table is an array of rows ended by a row whose pcKey is null. */
typedef struct tagHTTP_AUTHOR_KV_S {
    const char* pcKey;
    uint32_t ulKeySize;
    char* pcValue;
} HTTP_AUTHOR_KV_S;

/* Answers a parsed response head (packet: from HTTP_ReadHeader, its buffer unchanged) with an authorization
 * header. times: how often credentials were sent for this kind of challenge; user, password: the credentials
 * (may be null); path: the request target (Digest uri); *header: the previous header text, released (wiped) when
 * a new one is built, then the new one: "Authorization: ..." or "Proxy-Authorization: ..." ending in CR LF,
 * released and wiped by the caller; method: the request method ("CONNECT" for a proxy tunnel); body: the text of
 * the request body for qop auth-int, or null; credMode 1 sends a copy of preset unchanged for a 401.
 * Returns one of the HTTP_AUTHOR_* codes: 912 when *header holds a new line, 902 when the response needs no
 * authorization, 916 for a redirection, 903 when authentication failed (a null header pointer, credentials sent
 * too often, missing proxy credentials, a 401 without a usable challenge, credMode 1 without a preset text),
 * 908 / 909 / 915 / 0 from building the line. Not re-entrant for one header pointer; no lock is taken. */
QEN_HTTP_API uint32_t HTTPAuthor_ClientAuthor(const LIBSTR_HTTP_PACKET_S* packet, uint32_t times, const char* user,
                                              const char* password, const char* path, char** header,
                                              const char* method, const char* body, uint32_t credMode,
                                              const char* preset);

/* Parses comma-separated Digest parameters (name=value or name="quoted value") and stores a heap copy of the value
 * of every name that equals a key of table (case-sensitive; a repeated name replaces the earlier copy, which is
 * released). 0 when parsed (an empty text too), 1 for a null text or table, a name above 63 or a value above 255
 * characters. The copies stay in the table on either result: release them with ZORP_MemFreeD. */
QEN_HTTP_API uint32_t HTTPAuthor_ParseField(const char* text, HTTP_AUTHOR_KV_S* table);

/* The Digest response (RFC 2617, MD5) of the fields of table ("realm", "nonce", "qop", "cnonce", "nc", "uri",
 * "algorithm" "MD5" or "MD5-sess"; a missing field counts as empty) for user, password and method, hashing body
 * (null = empty) for qop "auth-int": a new 256-byte text holding 32 lower-case hex digits, or null when user,
 * password, method or table is null or memory runs out. */
QEN_HTTP_API char* HTTPAuthor_Calculate(const HTTP_AUTHOR_KV_S* table, const char* user, const char* password,
                                        const char* method, const char* body);

/* Writes the 32 lower-case hex digits of the 16 bytes of bin and a terminating zero into hex (33 bytes). */
QEN_HTTP_API void httpCvtHex(const uint8_t* bin, char* hex);

/* ---- The client interface: sessions, requests and responses ---- */

/* Events handed to a session's callback. */
typedef enum tagQEN_HTTP_E_CLTSTATE {
    QEN_HTTP_CONNECT_SUCCESS = 0,       /* the connection is usable */
    QEN_HTTP_CONNECT_FAIL = 1,          /* connecting (or the TLS handshake) failed */
    QEN_HTTP_SEND_SUCCESS = 2,          /* the socket is writable again after a write (before its answer's events) */
    QEN_HTTP_AUTHEN_NEEDACCOUNT = 3,    /* a 401 head arrived; credentials may be set now */
    QEN_HTTP_AUTHEN_UNAUTHOR = 4,       /* server authentication gave up */
    QEN_HTTP_AUTHEN_PROXYNEEDACCOUNT = 5, /* a 407 head arrived; proxy credentials may be set now */
    QEN_HTTP_AUTHEN_PROXYUNAUTHOR = 6,  /* proxy authentication gave up */
    QEN_HTTP_NEED_BUF = 7,              /* data arrived, the head is incomplete and no buffer is registered */
    QEN_HTTP_BUF_FULL = 8,              /* the registered buffer is full: empty it before returning */
    QEN_HTTP_RCV_DOING = 9,             /* chunk data was decoded, more follows */
    QEN_HTTP_RCV_COMPLETE = 10,         /* the response is complete */
    QEN_HTTP_RCV_FAIL = 11,             /* a read was refused */
    QEN_HTTP_INTERRUPT = 12,            /* the connection closed without being asked to */
    QEN_HTTP_PROCESS_FAIL = 13,         /* the response could not be processed */
    QEN_HTTP_DISCONNECT = 14,           /* the asked-for disconnect is done */
    QEN_HTTP_STOP_SESSION = 15          /* the asked-for stop is done; the session is released after the callback */
} QEN_HTTP_E_CLTSTATE;

/* A session's event callback: the session handle, the user data given at creation and the event (a
 * QEN_HTTP_E_CLTSTATE value). It may call this interface for its own session. */
typedef void (*QEN_HTTP_CLIENT_CALLBACK)(uint32_t handle, void* userData, uint32_t state);

/* A proxy: ulType 2 or 3 (IPv4, alike) or 4 (IPv6); pszAddr its host or address text. */
typedef struct tagQEN_HTTP_PROXY_S {
    uint32_t ulType;
    char* pszAddr;
} QEN_HTTP_PROXY_S;

/* Credentials: ulKind 0 server, non-zero proxy; ulMode 0 user name and password, 1 the preset authorization text
 * pszPreset sent unchanged. */
typedef struct tagQEN_HTTP_CREDENTIAL_S {
    char* pszUserName;
    char* pszPassword;
    uint32_t ulKind;
    uint32_t ulMode;
    char* pszPreset;
} QEN_HTTP_CREDENTIAL_S;

/* Result of QEN_HTTP_ClientStop for a session that never connected: released at once, no event follows. */
#define QEN_HTTP_STOPPED_AT_ONCE 1u

/* Makes a session: *handle receives its handle. Does not need the client's start. 0, QEN_HTTP_ERR_PARA (null
 * handle pointer or callback), QEN_HTTP_ERR_NO_MEMORY, QEN_HTTP_ERR_TABLE_FULL (*handle all ones); nothing stays
 * allocated on failure. */
QEN_HTTP_API uint32_t QEN_HTTP_ClientCreat(uint32_t* handle, QEN_HTTP_CLIENT_CALLBACK callback, void* userData);
/* Ends a session. A session without a connection (never connected, or its connection has ended) is released at
 * once: QEN_HTTP_STOPPED_AT_ONCE, no event. A connected one is closed by the TCP client, which raises
 * QEN_HTTP_STOP_SESSION and releases it (0); when the close cannot be handed over the session is released at once
 * and QEN_HTTP_ERR_TCP_SESSION returned.
 * QEN_HTTP_ERR_HANDLE, QEN_HTTP_ERR_NO_RECORD, QEN_HTTP_ERR_MAGIC. The handle is invalid afterwards. */
QEN_HTTP_API uint32_t QEN_HTTP_ClientStop(uint32_t handle);
/* Starts the client: the TCP client thread and its command channel. Needs QEN_HTTPS_Init first. The first call
 * keeps resolver (null = the system's) as the library's resolver; later calls only count (their argument is
 * ignored). 0, QEN_HTTP_ERR_TLS_NOT_INIT, QEN_HTTP_ERR_NO_MEMORY, QEN_HTTP_ERR_CTL_SOCKET, QEN_HTTP_ERR_THREAD.
 * Not to be called from a session callback. */
QEN_HTTP_API uint32_t QEN_HTTP_ClientInit(QEN_HTTP_DNS_FUNC resolver);
/* Undoes one QEN_HTTP_ClientInit; the last one ends the TCP client thread (waiting for it) and closes every
 * connection without raising events. Live sessions are not released. Never from a session callback. */
QEN_HTTP_API void QEN_HTTP_ClientUnInit(void);
/* 1 when the client is not started (every Init undone), else 0. */
QEN_HTTP_API uint32_t HTTP_ClientUnInit(void);
/* Connects the session to its proxy when one is set, else to the host of its request URL (resolved by the
 * session's resolver, the library's, or the system's). An HTTPS session's socket is registered as a TLS socket
 * with the session's TLS parameter set. 0: the connect is under way and QEN_HTTP_CONNECT_SUCCESS or
 * QEN_HTTP_CONNECT_FAIL follows. QEN_HTTP_ERR_NOT_INIT, QEN_HTTP_ERR_PARA (no request URL), QEN_HTTP_ERR_RESOLVE,
 * QEN_HTTP_ERR_TCP_SESSION (no TCP session free: 32 at most), QEN_HTTP_ERR_TLS_SOCKET, QEN_HTTP_ERR_SSL_HANDLE,
 * QEN_HTTP_ERR_SO_URL, QEN_HTTP_ERR_SO_USERDATA, QEN_HTTP_ERR_SO_PROXY, QEN_HTTP_ERR_BIND, QEN_HTTP_ERR_CONNECT
 * (then QEN_HTTP_INTERRUPT follows), QEN_HTTP_ERR_HEAD_SPACE (local address query), or a handle error. */
QEN_HTTP_API uint32_t QEN_HTTP_ClientConnectTo(uint32_t handle);
/* Closes the session's connection; QEN_HTTP_DISCONNECT follows and the session may connect again. Pauses the
 * calling thread 300 ms (not the TCP thread). 0, QEN_HTTP_ERR_NOT_INIT, QEN_HTTP_ERR_PARA (no connection),
 * QEN_HTTP_ERR_TCP_SESSION, or a handle error. */
QEN_HTTP_API uint32_t QEN_HTTP_ClientDisconnect(uint32_t handle);
/* Writes the request head (request line, Host, the request headers in order, the proxy and server authorization
 * lines) and resets the per-request state; a part the socket does not take at once is written when it is writable
 * again, and QEN_HTTP_SEND_SUCCESS follows once the head is out. 0, QEN_HTTP_ERR_PARA (no method, URL or
 * connection), QEN_HTTP_ERR_HEAD_SPACE (the head exceeds 65,536 bytes), QEN_HTTP_ERR_SEND,
 * QEN_HTTP_ERR_TCP_SESSION, or a handle error. */
QEN_HTTP_API uint32_t QEN_HTTP_ClientSendHead(uint32_t handle);
/* Writes up to length body bytes in one socket write; *sent receives the count written (may be 0 or less than
 * length: send the rest on the next QEN_HTTP_SEND_SUCCESS). The first 4,096 bytes are kept for Digest auth-int.
 * Null data or length 0 writes nothing and returns 0. 0, QEN_HTTP_ERR_PARA (null sent, no connection),
 * QEN_HTTP_ERR_SEND, QEN_HTTP_ERR_TCP_SESSION, or a handle error. */
QEN_HTTP_API uint32_t QEN_HTTP_ClientSendBody(uint32_t handle, const uint8_t* data, uint32_t length, uint32_t* sent);
/* Length of a SHA-256 fingerprint. */
#define QEN_HTTP_SHA256_LEN 32u
/* The server certificate of a connected HTTPS session whose handshake is done (whatever the verify mode), for
 * certificate pinning: *length receives its DER length; der (may be null) receives the DER bytes when size is
 * enough; sha256 (may be null, QEN_HTTP_SHA256_LEN bytes) its SHA-256 fingerprint. 0, QEN_HTTP_ERR_PARA (null
 * length), QEN_HTTP_ERR_NOT_THERE (no TLS connection, handshake not done, no certificate),
 * QEN_HTTP_ERR_BUFFER_SMALL (der too small; *length is set), QEN_HTTP_ERR_NO_MEMORY, or a handle error. */
QEN_HTTP_API uint32_t QEN_HTTP_ClientGetPeerCert(uint32_t handle, uint8_t* der, uint32_t size, uint32_t* length,
                                                 uint8_t* sha256);
/* Sets the request line: method one of GET, HEAD, POST, CONNECT, DELETE, PUT, GETS; url http(s)://host[:port][/path]
 * (scheme "https" in any case marks the session TLS); version HTTP/0.9, HTTP/1.0 or HTTP/1.1. Splits the URL into
 * host, port and path ("/" when none). 0; QEN_HTTP_ERR_PARA (null or empty url, null method, invalid handle, bad
 * version or method: an unknown method leaves the session without a method; a URL that cannot be split);
 * QEN_HTTP_ERR_NO_MEMORY; QEN_HTTP_ERR_NO_RECORD, QEN_HTTP_ERR_MAGIC. */
QEN_HTTP_API uint32_t QEN_HTTP_ClientSetRequestLine(uint32_t handle, const char* method, const char* url,
                                                    const char* version);
/* Appends a request header (the same name may be added twice). 0, QEN_HTTP_ERR_PARA (null name or value, empty
 * name), QEN_HTTP_ERR_NO_MEMORY, or a handle error. */
QEN_HTTP_API uint32_t QEN_HTTP_ClientSetHeader(uint32_t handle, const char* name, const char* value);
/* Replaces the value of the first request header named exactly name (case-sensitive). 0, QEN_HTTP_ERR_PARA,
 * QEN_HTTP_ERR_NOT_THERE (no such header), QEN_HTTP_ERR_NO_MEMORY, or a handle error. */
QEN_HTTP_API uint32_t QEN_HTTP_ClientModiyHeader(uint32_t handle, const char* name, const char* value);
/* Removes every request header (values wiped); an invalid handle is ignored. */
QEN_HTTP_API void QEN_HTTP_ClientDelAllHeader(uint32_t handle);
/* Sets the proxy used by the next connect: type 2 to 4, an address of 1 to 4096 characters, its port. 0,
 * QEN_HTTP_ERR_PARA, QEN_HTTP_ERR_NO_MEMORY, or a handle error. */
QEN_HTTP_API uint32_t QEN_HTTP_ClientSetProxy(uint32_t handle, const QEN_HTTP_PROXY_S* proxy, uint16_t port);
/* Stores a user name and password (each at most 256 characters) for the server (kind 0) or the proxy (kind 1):
 * QEN_HTTP_ClientSetCredentialEx with mode 0. QEN_HTTP_ERR_PARA also for an invalid handle or kind above 1. */
QEN_HTTP_API uint32_t QEN_HTTP_ClientSetCredential(uint32_t handle, const char* user, const char* password,
                                                   uint32_t kind);
/* Stores credentials: mode 1 keeps a copy of the preset text; otherwise the user name and the password (kept
 * encrypted, never in clear) of the server or proxy. A change resets both challenge counts. 0, QEN_HTTP_ERR_PARA
 * (handle 0, null record, missing user or password), QEN_HTTP_ERR_NO_MEMORY, the encryption's code, or a handle
 * error. */
QEN_HTTP_API uint32_t QEN_HTTP_ClientSetCredentialEx(uint32_t handle, const QEN_HTTP_CREDENTIAL_S* credential);
/* Response time-out in timer ticks (about seconds; 0 = 30). 0 or a handle error. */
QEN_HTTP_API uint32_t QEN_HTTP_ClientSetTimeout(uint32_t handle, uint32_t ticks);
/* The response time-out: 0, QEN_HTTP_ERR_HANDLE (also for a null ticks), QEN_HTTP_ERR_NO_RECORD/MAGIC. */
QEN_HTTP_API uint32_t QEN_HTTP_ClientGetTimeout(uint32_t handle, uint32_t* ticks);
/* Connect time-out in ticks (0 = the response time-out). 0 or a handle error. */
QEN_HTTP_API uint32_t QEN_HTTP_ClientSetConnectTimeout(uint32_t handle, uint32_t ticks);
/* The connect time-out: 0, QEN_HTTP_ERR_HANDLE (also for a null ticks), QEN_HTTP_ERR_NO_RECORD/MAGIC. */
QEN_HTTP_API uint32_t QEN_HTTP_ClientGetConnectTimeout(uint32_t handle, uint32_t* ticks);
/* The local address to bind at the next connect (family 0 or 1). 0, QEN_HTTP_ERR_PARA or a handle error. */
QEN_HTTP_API uint32_t QEN_HTTP_ClientSetLocalAddr(uint32_t handle, const QEN_HTTP_ADDR_S* address);
/* The local address (after a connect: the bound one). 0, QEN_HTTP_ERR_HANDLE (also for null), or a handle error. */
QEN_HTTP_API uint32_t QEN_HTTP_ClientGetLocalAddr(uint32_t handle, QEN_HTTP_ADDR_S* address);
/* The DSCP value (below 64) applied at the next connect. 0, QEN_HTTP_ERR_PARA or a handle error. */
QEN_HTTP_API uint32_t QEN_HTTP_ClientSetDSCP(uint32_t handle, uint32_t dscp);
/* The TLS control parameter set used by the next connect of an HTTPS session. 0, QEN_HTTP_ERR_HANDLE (also for a
 * null set), or a handle error. */
QEN_HTTP_API uint32_t QEN_HTTP_ClientSetSslCtrlHandle(uint32_t handle, uintptr_t sslCtrl);
/* The session's own resolver (null = the library's, else the system's). 0 or a handle error. */
QEN_HTTP_API uint32_t QEN_HTTP_ClientSetDnsFunc(uint32_t handle, QEN_HTTP_DNS_FUNC resolver);
/* The receive buffer size of the next socket (0 = system default). 0 or a handle error. */
QEN_HTTP_API uint32_t QEN_HTTP_ClientSetTcpRcvBuf(uint32_t handle, uint32_t bytes);
/* Milliseconds the TCP client pauses after each read of this session. 0 or a handle error. */
QEN_HTTP_API uint32_t QEN_HTTP_ClientSetDownloadDelay(uint32_t handle, uint32_t milliseconds);
/* The redirect limit (16 at creation; 0 refuses every redirect). 0 or a handle error. */
QEN_HTTP_API uint32_t QEN_HTTP_ClientSetRedirectTimes(uint32_t handle, uint32_t count);
/* Debug switch: 2 to 5 sets that bit, 0 clears bits 2 to 5, other values change nothing. handle is ignored. */
QEN_HTTP_API void QEN_HTTP_ClientDebugSwitchSet(uint32_t handle, uint32_t debugSwitch);
/* The current debug switch bits. */
QEN_HTTP_API uint32_t QEN_HTTP_ClientDebugSwitchGet(void);
/* Copies the library's version text into buffer (size bytes with its zero). 0 or QEN_HTTP_ERR_PARA (null buffer,
 * text not shorter than size). */
QEN_HTTP_API uint32_t QEN_HTTP_ClientGetVersion(char* buffer, uint32_t size);
/* Registers (or replaces) the caller's body buffer for the life of the session; the buffer must outlive it. 0,
 * QEN_HTTP_ERR_PARA (null record or data, size 0, invalid handle), QEN_HTTP_ERR_NO_RECORD, QEN_HTTP_ERR_MAGIC. */
QEN_HTTP_API uint32_t QEN_HTTP_ClientRegBuf(uint32_t handle, QEN_HTTP_BUF_S* buffer);
/* The last response's status line: the version after "HTTP/" and the reason, each copied zero-terminated when its
 * buffer is given, and the status (0 from a new head until the next response). 0, QEN_HTTP_ERR_NOT_THERE (no
 * response), QEN_HTTP_ERR_BUFFER_SMALL, or a handle error. */
QEN_HTTP_API uint32_t QEN_HTTP_ClientGetStatusLine(uint32_t handle, char* version, uint32_t versionSize,
                                                   uint32_t* status, char* reason, uint32_t reasonSize);
/* The value of response header number index (from 0) among those whose name begins with name (any case), copied
 * zero-terminated. 0, QEN_HTTP_ERR_PARA (null name or buffer, invalid handle), QEN_HTTP_ERR_NOT_THERE (no
 * response, no such header, empty value), QEN_HTTP_ERR_BUFFER_SMALL, QEN_HTTP_ERR_NO_RECORD, QEN_HTTP_ERR_MAGIC. */
QEN_HTTP_API uint32_t QEN_HTTP_ClientGetHeader(uint32_t handle, const char* name, uint32_t index, char* buffer,
                                               uint32_t size);
/* Chunked response: the decoded bytes waiting; otherwise the response's Content-Length (0 without one). 0,
 * QEN_HTTP_ERR_NOT_THERE, QEN_HTTP_ERR_HANDLE (also for null), or a handle error. */
QEN_HTTP_API uint32_t QEN_HTTP_ClientGetBodyLength(uint32_t handle, uint32_t* length);
/* Takes the body bytes waiting: the decoded chunk data of a chunked response (then emptied), else the bytes after
 * the head in the receive buffer (then the receive buffer is emptied). *length = bytes copied. 0,
 * QEN_HTTP_ERR_PARA (null buffer or length, invalid handle), QEN_HTTP_ERR_NOT_THERE, QEN_HTTP_ERR_BUFFER_SMALL
 * (nothing taken: the bytes do not fit size, or body bytes outgrew the receive or chunk buffer before they were
 * taken, so that what is left is no whole body), QEN_HTTP_ERR_NO_RECORD, QEN_HTTP_ERR_MAGIC. */
QEN_HTTP_API uint32_t QEN_HTTP_ClientGetBody(uint32_t handle, uint8_t* buffer, uint32_t size, uint32_t* length);
/* Heads sent and responses received by the session. 0, QEN_HTTP_ERR_PARA (a null pointer, invalid handle), or a
 * handle error. */
QEN_HTTP_API uint32_t QEN_HTTP_ClientGetPacketInfo(uint32_t handle, uint32_t* sent, uint32_t* received);

#ifdef __cplusplus
}
#endif

#endif
