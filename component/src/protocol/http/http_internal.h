#ifndef KELTO_HTTP_INTERNAL_H
#define KELTO_HTTP_INTERNAL_H
// Internals of the HTTPS client shared across its sources: the handle table, the client session record and its
// companions, the text helpers, the log and the statistics.
#include <stdint.h>

#include <commonlib/kelto_crypt.h>
#include <kelto_os_adapter.h>

#include "qen_http_client.h"

extern "C" {

// ---- Handle table ----

#define HTTPINST_MAX_HANDLES 512u
#define HTTPINST_MAX_VALID_HANDLE 0x01FFFFFFu

// Owner kinds of a slot.
#define HTTPINST_TYPE_CLIENT 1u
#define HTTPINST_TYPE_UPLOAD 2u
#define HTTPINST_TYPE_DOWNLOAD 3u
#define HTTPINST_TYPE_RELEASED 4u

// Markers every record reachable through a handle begins with.
#define HTTP_CLIENT_MAGIC 0x4854434Cu   // client sessions and upload records
#define HTTP_DOWNLOAD_MAGIC 0x4854444Cu // download records

typedef void* (*HTTPINST_THREAD_FUNC)(void* record);

// Registers record under kind type (0 to 3) in the lowest free slot: the new handle, or QEN_HTTP_INVALID_HANDLE for
// a null record, a type above 3 or a full table.
uint32_t HTTPINST_CreateHandle(void* record, uint32_t type);
// Frees the handle's slot (type 4, reuse count kept); a handle outside the table is ignored.
void HTTPINST_DestroyHandle(uint32_t handle);
// 1 when the handle is at most 0x01FFFFFF, its slot has an owner and the reuse counts match; else 0.
uint32_t HTTPINST_CheckHandle(uint32_t handle);
// The slot's owner; null for a free slot or a handle outside the table.
void* HTTPINST_GetArg(uint32_t handle);
// The live record behind handle with the marker magic: 0 and *record, QEN_HTTP_ERR_HANDLE, QEN_HTTP_ERR_NO_RECORD
// or QEN_HTTP_ERR_MAGIC.
uint32_t HTTPINST_GetValidHandle(uint32_t handle, void** record, uint32_t magic);
// Starts a thread running entry(owner record) and records it in the slot: 0 or QEN_HTTP_ERR_THREAD (also for an
// invalid handle or when a thread is already recorded).
uint32_t HTTPINST_ThreadStart(uint32_t handle, HTTPINST_THREAD_FUNC entry);
// Waits for the slot's recorded thread to end (without the table lock) and forgets it; nothing when none.
void HTTPINST_WaitThreadStop(uint32_t handle);

// ---- Client session record ----

// The event callback of a session: handle, user data, state (0 to 15).
typedef QEN_HTTP_CLIENT_CALLBACK HTTP_CLIENT_CALLBACK;

typedef struct tagHTTP_HEADER_NODE_S {
    char* pszName;
    char* pszValue;
    struct tagHTTP_HEADER_NODE_S* pstNext;
} HTTP_HEADER_NODE_S;

typedef struct tagHTTP_REQUEST_S {
    char* pszMethod;
    char* pszUrl;
    char* pszVersion;
    HTTP_HEADER_NODE_S* pstHeader;
} HTTP_REQUEST_S;

// A user name with its password kept encrypted (fresh key and IV per password).
typedef struct tagHTTP_CREDENTIAL_S {
    char* pszUserName;
    KELTO_COMMON_CRYPT_S stPassword;
} HTTP_CREDENTIAL_S;

typedef struct tagHTTP_SEND_BUF_S {
    char* pcData;
    uint32_t ulSize;
    uint32_t ulLen;
    uint32_t ulSent;
} HTTP_SEND_BUF_S;

// A user name and password pair of the upload and download records.
typedef struct tagHTTP_AUTH_PAIR_S {
    char* pszUserName;
    char* pszPassword;
} HTTP_AUTH_PAIR_S;

#define HTTP_RECV_BUF_LEN 4096u
#define HTTP_BODY_COPY_SIZE 4096u
#define HTTP_SEND_BUF_SIZE 65536u
#define HTTP_CHUNK_BUF_LEN 10240u
#define HTTP_DEFAULT_MAX_REDIRECTS 16u
#define HTTP_NO_TCP_SESSION 0xFFFFFFFFu
#define HTTP_MAX_CREDENTIAL_LEN 256u

// ulHttpsState bits.
#define HTTP_STATE_TLS 0x01u
#define HTTP_STATE_TLS_PROXY 0x02u
#define HTTP_STATE_TUNNEL_UP 0x04u
#define HTTP_STATE_HANDSHAKE_DONE 0x10u
#define HTTP_STATE_HANDSHAKE_FAILED 0x20u

typedef struct tagHTTP_CLIENT_MODULE_S {
    uint32_t ulMagic;
    uint32_t ulHandle;
    uint32_t ulSes;
    uint32_t ulTimeout;
    QEN_HTTP_ADDR_S stRemoteAddr;
    QEN_HTTP_ADDR_S stLocalAddr;
    uint16_t usPort;
    uint16_t usProxyPort;
    char* pszHost;
    char* pszPath;
    uint32_t bIPv6;
    uint32_t bIsIpLiteral;
    char* pszAuthor;
    char* pszProxyHost;
    char* pszProxyAuthor;
    HTTP_CREDENTIAL_S* pstServerCred;
    HTTP_CREDENTIAL_S* pstProxyCred;
    uint32_t ulRedirectTimes;
    uint32_t ulSendPackets;
    uint32_t ulRecvPackets;
    uint32_t bDisconnect;
    uint32_t bStopClient;
    uint32_t ulCredSendTimes;
    uint32_t ulProxyCredSendTimes;
    uint32_t bChunked;
    uint32_t ulHttpsState;
    uint32_t ulDscp;
    uint8_t* pucChunkBuf;
    uint32_t ulChunkLen;
    int32_t lChunkRemain;
    int32_t lAuthorStatus;
    int32_t lRecvStatus;
    LIBSTR_HTTP_PACKET_S* pstResponse;
    uint32_t ulRecvStartPointer;
    uint32_t ulRecvEndPointer;
    uint32_t ulRecvBufLen;
    uint8_t* pucRecvBuf;
    QEN_HTTP_BUF_S* pstRegBuf;
    HTTP_SEND_BUF_S* pstSendBuf;
    uint8_t* pucBodyCopy;
    uint32_t ulBodyCopyLen;
    uint32_t ulBodyCopySize;
    HTTP_REQUEST_S* pstSetRequest;
    HTTP_CLIENT_CALLBACK pfnCallback;
    void* pvUserData;
    uint32_t ulConnectTimeout;
    uint32_t ulTcpRcvBufLen;
    uint32_t ulDownloadDelay;
    uintptr_t hSslCtrlHandle;
    uint32_t ulMaxRedirectTimes;
    QEN_HTTP_DNS_FUNC pfnDnsFunc;
    uint32_t ulCredMode;
    char* pszPresetAuthor;
} HTTP_CLIENT_MODULE_S;

// Makes a session record with its buffers and registers it (kind 1): 0 and *handle, QEN_HTTP_ERR_PARA (null
// handle pointer or callback), QEN_HTTP_ERR_NO_MEMORY or QEN_HTTP_ERR_TABLE_FULL (*handle all ones); on failure
// nothing stays allocated.
uint32_t clientCreateSession(uint32_t* handle, HTTP_CLIENT_CALLBACK callback, void* userData);
// Releases the session behind handle and its handle: 0 (also when a release is already under way),
// QEN_HTTP_ERR_HANDLE or QEN_HTTP_ERR_NO_RECORD.
uint32_t clientDestroySession(uint32_t handle);
// Releases a list of request headers (values wiped); null is ignored.
void CLIENT_FreeHeaders(HTTP_HEADER_NODE_S* node);
// Releases a request record with its headers (values wiped); null is ignored.
void CLIENT_DestroyRequest(HTTP_REQUEST_S* request);

// Stores user and password in *credential (made when null): the password encrypted with a fresh key and IV, the
// earlier values wiped. 0, QEN_HTTP_ERR_PARA or QEN_HTTP_ERR_NO_MEMORY, or the encryption's code.
uint32_t HTTP_CredentialSet(HTTP_CREDENTIAL_S** credential, const char* user, const char* password);
// Decrypts the password into a new text (*password; wipe and free it with HTTP_WipeFree): 0 or the decryption's
// code; QEN_HTTP_ERR_PARA for null arguments, QEN_HTTP_ERR_NO_MEMORY.
uint32_t HTTP_CredentialGetPassword(const HTTP_CREDENTIAL_S* credential, char** password);
// Wipes and releases a credential record; null is ignored.
void HTTP_CredentialFree(HTTP_CREDENTIAL_S* credential);
// Overwrites a heap text with zeros over its length and releases it; null is ignored.
void HTTP_WipeFree(char* text);
// A new zero-terminated copy of the length bytes at text; null when memory runs out.
char* HTTP_CopyRange(const void* text, size_t length);

// ---- Text helpers ----

// Hex digit string to value (mod 2^32); 0xFFFFFFFF for null, empty or a non-hex character.
uint32_t HTTP_HexStrToInteger(const char* text);
// Characters before the first NUL, CR, LF or space; 0 for null.
uint32_t HTTP_GetStrLength(const char* text);
// Characters before the first NUL, CR or LF; 0 for null.
uint32_t HTTP_GetLineLength(const char* text);
// The position after the first line end (CR, LF, CR LF or LF CR); stays on the terminating NUL; null for null.
const char* HTTP_GetNextLine(const char* text);
// Copies a user name and password pair (each present and at most 256 characters): 0, QEN_HTTP_ERR_PARA or
// QEN_HTTP_ERR_NO_MEMORY (target untouched on failure).
uint32_t HTTP_AuthCopy(HTTP_AUTH_PAIR_S* target, const HTTP_AUTH_PAIR_S* source);

// The resolver given to the client's start; null = none.
extern QEN_HTTP_DNS_FUNC g_pfnHTTPGetHostByName;

// ---- Log and statistics ----

#define HTTP_LOG_ERR_SYS 2u
#define HTTP_LOG_ERR 3u
#define HTTP_LOG_EVENT 4u
#define HTTP_LOG_TRACE 5u
#define HTTP_LOG_LINE_MAX 4096u

void HTTP_LOG_PRINT(uint32_t level, const char* function, const char* file, uint32_t line, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void HTTP_STAT(uint32_t index);
void HTTP_REC_ERROR(uint32_t index, uint32_t value);
// The counter's current value (0 for an index above 96).
uint32_t HTTP_GetStat(uint32_t index);
// The error word index (0 or 1).
uint32_t HTTP_GetRecError(uint32_t index);

} // extern "C"

// Logs one line through the registered function; callers put "[%s-%d]:" with HTTP_FILE and __LINE__ first.
#define HTTP_FILE __FILE_NAME__
#define HTTP_LOG(level, ...) HTTP_LOG_PRINT((level), __func__, HTTP_FILE, __LINE__, __VA_ARGS__)

// Releases memory of the OS adapter's allocator; null is ignored.
#define HTTP_Free(memory) ZORP_MemFreeD((memory), __LINE__, HTTP_FILE)

// Counter indexes the library increases.
enum HttpStatIndex : uint32_t {
    HTTP_SEND_CONNECT_NUM = 7,
    HTTP_TCP_CONNECT_FAIL = 8,
    HTTP_OPEN_SESSION_FAIL = 11,
    HTTP_OPEN_SESSION_NUM = 12,
    HTTP_CLIENT_DISCONNECT = 13,
    HTTP_STOP_CLIENT_NUM = 14,
    HTTP_FREE_SES_NUM = 15,
    HTTP_CON_BIND_FAIL = 18,
    HTTP_CON_CONNECT_FAIL = 19,
    HTTP_SEND_OPEN_EVE_NUM = 20,
    HTTP_UDP_MSG_SEND_FAIL = 27,
    HTTP_TCP_THREAD_START_NUM = 28,
    HTTP_TCP_SELECT_FAIL = 30,
    HTTP_TCP_TIME_OUT = 31,
    HTTP_TCP_DISPATCH_NUM = 32,
    HTTP_TCP_DISPATCH_FAIL = 33,
    HTTP_TCP_MISS_CLOSE_EVE = 34,
    HTTP_TCP_ENTER_UDPMSG_PROC = 39,
    HTTP_TCP_SEND_DATA_ERROR = 47,
    HTTP_TCP_SEND_DATA_ZERO = 48,
    HTTP_TCP_CLIENT_SEND_DATA_ZERO = 49,
    HTTP_EVE_ENTER_TCP_EVE_PROC = 50,
    HTTP_RECV_CALLED_NUM = 86,
    HTTP_RECV_PARA_ERROR = 87,
    HTTP_RECV_RET_ERROR = 88,
    HTTP_RECV_SYS_ERROR = 89,
    HTTP_DEBUG_STAT_BUTT = 97,
};

#endif
