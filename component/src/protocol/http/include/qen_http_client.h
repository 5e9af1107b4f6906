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
 * moved to the first body byte: a Content-Length body not yet complete, or a chunked body whose last chunk
 * "\r\n0\r\n" has not arrived); HTTP_READ_HEAD_DONE (for a Content-Length body *start moves past the body and
 * ulBodyLen is set; for a HEAD request with fields and for a chunked body with its last chunk present *start moves
 * past the head; with neither field *start stays and the head length is ulHeaderLen); HTTP_READ_HEAD_ERROR (null
 * arguments, *start above *end, a head longer than HTTP_MAX_HEAD_LENGTH, a start line or field without its
 * separator, a status code or Content-Length that is not a decimal number; then *packet is null and *end is set to
 * *start, dropping the data). method is the request's method (a "HEAD" request has no body) or null.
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

#ifdef __cplusplus
}
#endif

#endif
