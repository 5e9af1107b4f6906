#ifndef KELTO_HTTP_INTERNAL_H
#define KELTO_HTTP_INTERNAL_H
// Internals of the HTTPS client shared across its sources: the handle table, the client session record and its
// companions, the text helpers, the log and the statistics.
#include <stdint.h>

#include <commonlib/kelto_crypt.h>
#include <kelto_os_adapter.h>

#include "qen_http_client.h"

#include <mutex>
#include <string>

// Held by the TCP client thread while it works on sessions (everything but its wait in select) and by the release
// of a session record, so that a record is never freed under the thread that is using it. Recursive: a session
// callback may stop its own session.
std::recursive_mutex& HTTP_RecordLock();

// The target of reference (a redirect's Location) resolved against base, both URI references (RFC 3986,
// section 5.2, strict: a reference with a scheme keeps it).
std::string HTTP_ResolveReference(const std::string& base, const std::string& reference);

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
#define HTTP_CLIENT_MAGIC 0x4854434Cu   // client sessions (uploads and slices have markers of their own)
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
    // Set (atomically) while a caller's thread writes a head or body piece: the TCP thread waits for it before it
    // processes an event of the session, so an answer arriving at once never meets a half-recorded write.
    uint32_t ulCallerWriting;
    // The last write was a proxy CONNECT request: its writability is nobody's SEND_SUCCESS.
    uint32_t bConnectWritten;
    // Head and body pieces written whose SEND_SUCCESS is still to come, one each: a writability without one is
    // stale, and two writes seen by one writability are two confirmations (a caller counts one per write).
    uint32_t ulSendsPending;
    // The response's body has neither a length nor chunks: it runs until the server closes.
    uint32_t bUntilClose;
    // Body bytes of the current response were dropped (they outgrew the buffer that keeps them before anyone took
    // them): what is left is no whole body, and it is not handed out.
    uint32_t bBodyCut;
} HTTP_CLIENT_MODULE_S;

// The session's TCP session number, read and written across threads (the TCP thread clears it when it frees the
// TCP session; callers read it to close).
static inline uint32_t HTTP_GetSes(const HTTP_CLIENT_MODULE_S* session)
{
    return __atomic_load_n(&session->ulSes, __ATOMIC_ACQUIRE);
}
static inline void HTTP_SetSes(HTTP_CLIENT_MODULE_S* session, uint32_t ses)
{
    __atomic_store_n(&session->ulSes, ses, __ATOMIC_RELEASE);
}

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


// ---- TCP client thread ----

// Events shared by the TCP client's messages and its event function.
#define HTTP_E_TCP_EVT_Close 0u
#define HTTP_E_TCP_EVT_Connect 1u
#define HTTP_E_TCP_EVT_Send 2u
#define HTTP_E_TCP_EVT_Recv 3u
#define HTTP_E_TCP_EVT_Open 4u
#define HTTP_E_TCP_EVT_ConnectFail 5u
#define HTTP_E_TCP_EVT_Butt 6u

#define HTTP_TCP_MAX_SESSIONS 32u
#define HTTP_TCP_DEFAULT_TIMEOUT 30u

// The event function: TCP session number, event, the session record served (null when it has gone).
typedef void (*HTTP_TCP_EVENT_FUNC)(uint32_t ses, uint32_t event, void* record);

// A receive buffer: size bytes at data, filled of them in use.
typedef struct tagHTTP_RECV_BUF_S {
    uint8_t* pucData;
    uint32_t ulSize;
    uint32_t ulFilled;
} HTTP_RECV_BUF_S;

// Starts the TCP client thread with its in-process command channel: 0, QEN_HTTP_ERR_PARA (null function),
// QEN_HTTP_ERR_SEMAPHORE, QEN_HTTP_ERR_NO_MEMORY, QEN_HTTP_ERR_CTL_SOCKET or QEN_HTTP_ERR_THREAD.
uint32_t HTTP_TcpCltInitialize(HTTP_TCP_EVENT_FUNC function);
// Ends the thread and closes every socket; no event is raised for open TCP sessions.
void HTTP_TcpCltCleanup(void);
// Opens a TCP session (a new non-blocking socket in the family of the session's remote address) for the session
// behind handle: 0 and *ses, or QEN_HTTP_ERR_PARA / QEN_HTTP_ERR_TCP_SESSION (*ses all ones).
uint32_t HTTP_TcpCltOpen(uint32_t* ses, uint32_t handle);
// Starts the non-blocking connect to remote:port, bound to *local when it names an address (else *local receives
// the address the system chose); serverName (may be null) goes to the TLS layer. 0, QEN_HTTP_ERR_PARA,
// QEN_HTTP_ERR_BIND, QEN_HTTP_ERR_CONNECT (the TCP session is being closed), QEN_HTTP_ERR_HEAD_SPACE (local
// address query), QEN_HTTP_ERR_TCP_SESSION.
uint32_t HTTP_TcpCltConnect(uint32_t ses, const QEN_HTTP_ADDR_S* remote, uint16_t port, QEN_HTTP_ADDR_S* local,
                            uint32_t dscp, const char* serverName);
// One write of buffer's unsent bytes; *written receives the count (the caller advances ulSent) and writability is
// watched. 0, QEN_HTTP_ERR_PARA, QEN_HTTP_ERR_SEND, QEN_HTTP_ERR_TCP_SESSION.
uint32_t HTTP_TcpCltSend(uint32_t ses, const HTTP_SEND_BUF_S* buffer, uint32_t* written);
// What a read found besides its bytes: the connection stays, or it is over (a close is then posted).
#define HTTP_RECV_OPEN 0u
#define HTTP_RECV_CLOSED 1u  // the peer closed (over TLS with its close alert)
#define HTTP_RECV_UNCLEAN 2u // TLS ended without its close alert: whether data was cut off cannot be told
#define HTTP_RECV_FAILED 3u  // the read failed (a reset, a TLS error)
// One read into buffer's free room (ulFilled grows); *outcome receives one of HTTP_RECV_*. delay: milliseconds to
// pause after the read. 0, QEN_HTTP_ERR_PARA or QEN_HTTP_ERR_TCP_SESSION.
uint32_t HTTP_TcpCltReceive(uint32_t ses, HTTP_RECV_BUF_S* buffer, uint32_t* outcome, uint32_t delay);
// Asks the thread to close the TCP session serving the session behind handle (nothing happens when the number
// serves another session by then): 0, QEN_HTTP_ERR_PARA or QEN_HTTP_ERR_TCP_SESSION.
uint32_t HTTP_TcpCltClose(uint32_t ses, uint32_t handle);
// Frees the TCP session at once; only on the TCP thread.
void HTTP_TcpSesClose(uint32_t ses);
// The TCP session's socket in *socket; unchanged for an invalid number.
void HTTP_TCPGetSocket(uint32_t ses, int* socket);
// The session record the TCP session serves; null for an invalid number or none.
void* HTTP_TcpCltGetArg(uint32_t ses);
// Whether the calling thread is the TCP thread.
uint32_t HTTP_TcpCltOnThread(void);

// ---- Session engine ----

// The TCP client's event function.
void CLIENT_TpfnTCPEvent(uint32_t ses, uint32_t event, void* record);
// Answers a stop whose connection has gone already: STOP_SESSION, then the release. TCP thread only.
void CLIENT_StopNow(HTTP_CLIENT_MODULE_S* session);
// Resets the per-request state.
void CLIENT_SetDefaultFlag(HTTP_CLIENT_MODULE_S* session);
// Builds the request head and writes it: 0, QEN_HTTP_ERR_PARA, QEN_HTTP_ERR_HEAD_SPACE or the write's error.
uint32_t CLIENT_SendHeader(HTTP_CLIENT_MODULE_S* session);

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
    HTTP_CONNECT_FAIL_NUM = 9,
    HTTP_CON_IN_NUM = 16,
    HTTP_CON_GETIP_FAIL = 17,
    HTTP_SEND_CLOSE_EVE_NUM = 21,
    HTTP_SEND_CONNECT_EVE_NUM = 22,
    HTTP_SEND_FINISH_SEND_EVE_NUM = 23,
    HTTP_SEND_RECV_EVE_NUM = 24,
    HTTP_SEND_CONNECT_FAIL_EVE_NUM = 25,
    HTTP_SEND_BUTT_EVE_NUM = 26,
    HTTP_TCP_MISS_CONNECT_EVE = 35,
    HTTP_TCP_MISS_SEND_EVE = 36,
    HTTP_TCP_MISS_RECV_EVE = 37,
    HTTP_TCP_MISS_BUTT_EVE = 38,
    HTTP_TCP_UDPEVE_ERROR = 41,
    HTTP_TCP_RECV_OPEN_EVE = 42,
    HTTP_TCP_RECV_CLOSE_EVE = 43,
    HTTP_TCP_RECV_CONNECT_EVE = 44,
    HTTP_TCP_RECV_RECEIVE_EVE = 45,
    HTTP_TCP_RECV_SEND_EVE = 46,
    HTTP_EVE_MAGIC_ERROR = 51,
    HTTP_EVE_SESID_ERROR = 52,
    HTTP_EVE_PROC_CONNECT = 53,
    HTTP_EVE_UNAUTHORED_NUM = 54,  // a re-send on connect, or a reconnection started
    HTTP_EVE_PROC_SEND = 55,
    HTTP_EVE_NO_SEND = 56,  // writable, held back by a 401 or 407 answer
    HTTP_EVE_PROC_RECEIVE = 57,
    HTTP_EVE_HEADERNOTCOMPLETE = 58,  // readable with the header incomplete
    HTTP_EVE_PACKETNOTCOMPLETE = 59,  // readable with the body incomplete
    HTTP_EVE_RECEIVE_ERROR = 60,      // readable in a receive state that takes nothing
    HTTP_EVE_PROC_CONNECT_FAIL = 61,
    HTTP_EVE_PROC_CLOSE = 62,
    HTTP_EVE_STOP_CLIENT = 63,  // a close that ends a stopped session
    HTTP_EVE_DISCONNECT = 64,   // a close the caller's disconnect asked for
    HTTP_EVE_PROC_BUTT = 65,
    HTTP_CALLBACK_PROC_NUM = 66,
    HTTP_RECV_CALLED_NUM = 86,
    HTTP_RECV_PARA_ERROR = 87,
    HTTP_RECV_RET_ERROR = 88,
    HTTP_RECV_SYS_ERROR = 89,
    HTTP_DEBUG_STAT_BUTT = 97,
};

#endif
