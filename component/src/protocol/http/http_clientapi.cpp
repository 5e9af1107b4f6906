// The client interface: session creation and release, request configuration, stored options and the response
// getters. The session record has no lock of its own: the caller uses a session from one thread at a time, or from
// its callback.
#include <atomic>
#include <chrono>
#include <mutex>
#include <cstring>
#include <string>
#include <strings.h>

#include <thread>

#include "../https/https_internal.h"
#include "http_internal.h"
#include "qen_https.h"
#include "sec_cid.h"
#include "sec_hash.h"
#include "sec_x509.h"
#include "tamsec_osal.h"

namespace {

std::atomic<uint32_t> g_ulHTTPClientDebugSwitch{0};

// Start count of the client, guarded by s_stMutex; read without it by the calls that need a running client.
std::mutex s_stMutex;
std::atomic<uint32_t> s_ulClientInitTimes{0};
constexpr uint32_t kDisconnectPauseMs = 300;

constexpr const char* kVersionText = "Velkaro HTTPS client 1.0";
constexpr uint32_t kMaxProxyAddr = 4096u;

// The live session behind handle; invalidCode is returned for a handle that fails the table check.
uint32_t GetSession(uint32_t handle, HTTP_CLIENT_MODULE_S** session, uint32_t invalidCode = QEN_HTTP_ERR_HANDLE)
{
    if (HTTPINST_CheckHandle(handle) == 0) {
        return invalidCode;
    }
    void* record = nullptr;
    uint32_t result = HTTPINST_GetValidHandle(handle, &record, HTTP_CLIENT_MAGIC);
    if (result == QEN_HTTP_ERR_HANDLE) {
        return invalidCode;
    }
    if (result == QEN_HTTP_OK) {
        *session = static_cast<HTTP_CLIENT_MODULE_S*>(record);
    }
    return result;
}

// The session of a request-header call after its argument checks.
uint32_t GetHeaderSession(uint32_t handle, const char* name, const char* value, HTTP_CLIENT_MODULE_S** session)
{
    if (name == nullptr || value == nullptr || name[0] == '\0') {
        return QEN_HTTP_ERR_PARA;
    }
    return GetSession(handle, session);
}

bool OneOf(const char* text, std::initializer_list<const char*> choices)
{
    for (const char* choice : choices) {
        if (strcmp(text, choice) == 0) {
            return true;
        }
    }
    return false;
}

// Copies text into a buffer of size bytes: QEN_HTTP_ERR_BUFFER_SMALL unless it fits with its zero.
uint32_t CopyOut(const uint8_t* text, uint64_t length, char* buffer, uint32_t size)
{
    if (length >= size) {
        return QEN_HTTP_ERR_BUFFER_SMALL;
    }
    if (length != 0) {
        memcpy(buffer, text, length);
    }
    buffer[length] = '\0';
    return QEN_HTTP_OK;
}

// The bytes after the response head still in the receive buffer: [*begin, *begin + return value).
uint32_t BodyInRecvBuf(const HTTP_CLIENT_MODULE_S* session, const uint8_t** begin)
{
    const LIBSTR_HTTP_PACKET_S* response = session->pstResponse;
    const uint8_t* buffer = session->pucRecvBuf;
    const uint8_t* end = buffer + session->ulRecvEndPointer;
    const uint8_t* body = response->pucHeader + response->ulHeaderLen;
    // The head must lie in the receive buffer; anything else holds no body of ours.
    if (response->pucHeader < buffer || body > end) {
        *begin = end;
        return 0;
    }
    *begin = body;
    return static_cast<uint32_t>(end - body);
}

// Whether user/password differ from what credential holds (a stored password that cannot be decoded counts as
// different).
bool CredentialDiffers(const HTTP_CREDENTIAL_S* credential, const char* user, const char* password)
{
    if (credential == nullptr) {
        return true;
    }
    bool differs = credential->pszUserName == nullptr || strcmp(credential->pszUserName, user) != 0;
    char* old = nullptr;
    if (HTTP_CredentialGetPassword(credential, &old) != QEN_HTTP_OK) {
        return true;
    }
    differs = differs || strcmp(old, password) != 0;
    HTTP_WipeFree(old);
    return differs;
}

// Marks a caller's write on a thread other than the TCP thread for its duration (see ulCallerWriting).
class CallerWrite {
public:
    explicit CallerWrite(HTTP_CLIENT_MODULE_S* session)
        : session_(HTTP_TcpCltOnThread() == 0 ? session : nullptr)
    {
        if (session_ != nullptr) {
            __atomic_store_n(&session_->ulCallerWriting, 1u, __ATOMIC_SEQ_CST);
        }
    }
    ~CallerWrite()
    {
        if (session_ != nullptr) {
            __atomic_store_n(&session_->ulCallerWriting, 0u, __ATOMIC_RELEASE);
        }
    }
    CallerWrite(const CallerWrite&) = delete;
    CallerWrite& operator=(const CallerWrite&) = delete;

private:
    HTTP_CLIENT_MODULE_S* session_;
};

// The session of a call that needs the started client.
uint32_t GetStartedSession(uint32_t handle, HTTP_CLIENT_MODULE_S** session)
{
    uint32_t result = GetSession(handle, session);
    if (result == QEN_HTTP_OK && s_ulClientInitTimes.load() == 0) {
        return QEN_HTTP_ERR_NOT_INIT;
    }
    return result;
}

// Makes the new connection's socket a TLS socket with the session's parameter set, URL, user data and proxy mark.
uint32_t RegisterTlsSocket(HTTP_CLIENT_MODULE_S* session, bool proxy)
{
    int socket = -1;
    HTTP_TCPGetSocket(session->ulSes, &socket);
    if (socket < 0 || SSLSOC_AddSocket(static_cast<uint32_t>(socket)) != 0) {
        return QEN_HTTP_ERR_TLS_SOCKET;
    }
    const auto s = static_cast<uint32_t>(socket);
    if (session->hSslCtrlHandle != 0 &&
        SSLSOC_SetHnd(s, reinterpret_cast<QEN_HTTPS_CTL_PARA_S*>(session->hSslCtrlHandle)) != 0) {
        return QEN_HTTP_ERR_SSL_HANDLE;
    }
    // The connect time-out, when one is set, bounds the handshake too, above or below the library's limit.
    if (session->ulConnectTimeout != 0 && https_detail::setHandshakeLimit(s, session->ulConnectTimeout) != 0) {
        return QEN_HTTP_ERR_TLS_SOCKET;
    }
    const char* url = session->pstSetRequest->pszUrl;
    const size_t urlLength = strlen(url) + 1u;
    if (urlLength > 1024u ||
        HTTPS_SetSockOpt(s, QEN_HTTPS_SOL, QEN_HTTPS_SO_URL, url, static_cast<socklen_t>(urlLength)) != 0) {
        return QEN_HTTP_ERR_SO_URL;
    }
    if (HTTPS_SetSockOpt(s, QEN_HTTPS_SOL, QEN_HTTPS_SO_USERDATA, session->pvUserData, sizeof(void*)) != 0) {
        return QEN_HTTP_ERR_SO_USERDATA;
    }
    if (proxy) {
        const int32_t on = 1;
        if (HTTPS_SetSockOpt(s, QEN_HTTPS_SOL, QEN_HTTPS_SO_PROXY, &on, sizeof on) != 0) {
            return QEN_HTTP_ERR_SO_PROXY;
        }
        session->ulHttpsState |= HTTP_STATE_TLS_PROXY;
    }
    return QEN_HTTP_OK;
}

} // namespace

extern "C" {

QEN_HTTP_API uint32_t QEN_HTTP_ClientCreat(uint32_t* handle, QEN_HTTP_CLIENT_CALLBACK callback, void* userData)
{
    return clientCreateSession(handle, callback, userData);
}

QEN_HTTP_API uint32_t QEN_HTTP_ClientStop(uint32_t handle)
{
    HTTP_STAT(HTTP_STOP_CLIENT_NUM);
    HTTP_LOG(HTTP_LOG_TRACE, "[%s-%d]: QEN_HTTP_ClientStop httphandle = %x\n", HTTP_FILE, __LINE__, handle);
    // Not while the TCP client thread works on the session (it reads the stop mark and may release the record).
    std::lock_guard<std::recursive_mutex> hold(HTTP_RecordLock());
    HTTP_CLIENT_MODULE_S* session = nullptr;
    uint32_t result = GetSession(handle, &session);
    if (result != QEN_HTTP_OK) {
        return result;
    }
    session->bStopClient = 1;
    const uint32_t ses = HTTP_GetSes(session);
    if (ses == HTTP_NO_TCP_SESSION) {
        (void)clientDestroySession(handle);
        return QEN_HTTP_STOPPED_AT_ONCE;
    }
    result = HTTP_TcpCltClose(ses, handle);
    if (result != QEN_HTTP_OK) {
        (void)clientDestroySession(handle);
    }
    return result;
}

QEN_HTTP_API uint32_t QEN_HTTP_ClientSetRequestLine(uint32_t handle, const char* method, const char* url,
                                                    const char* version)
{
    HTTP_LOG(HTTP_LOG_TRACE, "[%s-%d]: QEN_HTTP_ClientSetRequestLine httphandle = %x\n", HTTP_FILE, __LINE__, handle);
    if (url == nullptr || method == nullptr || HTTPINST_CheckHandle(handle) == 0) {
        return QEN_HTTP_ERR_PARA;
    }
    if (url[0] == '\0' || version == nullptr || !OneOf(version, {"HTTP/0.9", "HTTP/1.0", "HTTP/1.1"})) {
        return QEN_HTTP_ERR_PARA;
    }
    // The TCP client thread reads the session's state in its pass over a kept-alive connection: the next request's
    // line waits for that pass.
    std::lock_guard<std::recursive_mutex> hold(HTTP_RecordLock());
    HTTP_CLIENT_MODULE_S* session = nullptr;
    uint32_t result = GetSession(handle, &session, QEN_HTTP_ERR_PARA);
    if (result != QEN_HTTP_OK) {
        return result;
    }
    HTTP_REQUEST_S* request = session->pstSetRequest;
    HTTP_Free(request->pszMethod);
    request->pszMethod = nullptr;
    if (!OneOf(method, {"GET", "HEAD", "POST", "CONNECT", "DELETE", "PUT", "GETS"})) {
        return QEN_HTTP_ERR_PARA;
    }
    HTTP_Free(request->pszVersion);
    HTTP_Free(request->pszUrl);
    HTTP_Free(session->pszHost);
    HTTP_Free(session->pszPath);
    request->pszVersion = request->pszUrl = session->pszHost = session->pszPath = nullptr;
    auto dropRequestLine = [&]() {
        HTTP_Free(request->pszMethod);
        HTTP_Free(request->pszVersion);
        HTTP_Free(request->pszUrl);
        HTTP_Free(session->pszHost);
        HTTP_Free(session->pszPath);
        request->pszMethod = request->pszVersion = request->pszUrl = session->pszHost = session->pszPath = nullptr;
    };
    request->pszMethod = ZORP_StrDup(method);
    request->pszVersion = ZORP_StrDup(version);
    request->pszUrl = ZORP_StrDup(url);
    if (request->pszMethod == nullptr || request->pszVersion == nullptr || request->pszUrl == nullptr) {
        dropRequestLine();
        return QEN_HTTP_ERR_NO_MEMORY;
    }
    // The scheme decides the next connect; an open connection keeps its own state (handshake done, tunnel up), or
    // the TCP thread would take it for one still in its handshake and raise its connect once more.
    const uint32_t scheme = strncasecmp(url, "https", 5) == 0 ? HTTP_STATE_TLS : 0u;
    session->ulHttpsState = HTTP_GetSes(session) == HTTP_NO_TCP_SESSION
                                ? scheme
                                : (session->ulHttpsState & ~HTTP_STATE_TLS) | scheme;
    result = HTTP_ParseUri(url, &session->pszHost, &session->usPort, &session->pszPath, &session->bIPv6);
    if (result != QEN_HTTP_OK) {
        dropRequestLine();
        return result;
    }
    if (session->pszPath == nullptr) {
        session->pszPath = ZORP_StrDup("/");
        if (session->pszPath == nullptr) {
            HTTP_LOG(HTTP_LOG_EVENT, "[%s-%d]:need more memory\n", HTTP_FILE, __LINE__);
            dropRequestLine();
            return QEN_HTTP_ERR_NO_MEMORY;
        }
    }
    return QEN_HTTP_OK;
}

QEN_HTTP_API uint32_t QEN_HTTP_ClientSetHeader(uint32_t handle, const char* name, const char* value)
{
    HTTP_CLIENT_MODULE_S* session = nullptr;
    uint32_t result = GetHeaderSession(handle, name, value, &session);
    if (result != QEN_HTTP_OK) {
        return result;
    }
    auto* node = static_cast<HTTP_HEADER_NODE_S*>(ZORP_MemMallocD(sizeof(HTTP_HEADER_NODE_S), __LINE__, HTTP_FILE));
    if (node == nullptr) {
        return QEN_HTTP_ERR_NO_MEMORY;
    }
    node->pszName = ZORP_StrDup(name);
    node->pszValue = ZORP_StrDup(value);
    node->pstNext = nullptr;
    if (node->pszName == nullptr || node->pszValue == nullptr) {
        HTTP_Free(node->pszName);
        HTTP_WipeFree(node->pszValue);
        HTTP_Free(node);
        return QEN_HTTP_ERR_NO_MEMORY;
    }
    HTTP_HEADER_NODE_S** tail = &session->pstSetRequest->pstHeader;
    while (*tail != nullptr) {
        tail = &(*tail)->pstNext;
    }
    *tail = node;
    return QEN_HTTP_OK;
}

QEN_HTTP_API uint32_t QEN_HTTP_ClientModiyHeader(uint32_t handle, const char* name, const char* value)
{
    HTTP_CLIENT_MODULE_S* session = nullptr;
    uint32_t result = GetHeaderSession(handle, name, value, &session);
    if (result != QEN_HTTP_OK) {
        return result;
    }
    if (session->pstSetRequest == nullptr) {
        return QEN_HTTP_ERR_PARA;
    }
    for (HTTP_HEADER_NODE_S* node = session->pstSetRequest->pstHeader; node != nullptr; node = node->pstNext) {
        if (strcmp(node->pszName, name) == 0) {
            char* copy = ZORP_StrDup(value);
            if (copy == nullptr) {
                return QEN_HTTP_ERR_NO_MEMORY;
            }
            HTTP_WipeFree(node->pszValue);
            node->pszValue = copy;
            return QEN_HTTP_OK;
        }
    }
    return QEN_HTTP_ERR_NOT_THERE;
}

QEN_HTTP_API void QEN_HTTP_ClientDelAllHeader(uint32_t handle)
{
    HTTP_CLIENT_MODULE_S* session = nullptr;
    if (GetSession(handle, &session) != QEN_HTTP_OK) {
        return;
    }
    CLIENT_FreeHeaders(session->pstSetRequest->pstHeader);
    session->pstSetRequest->pstHeader = nullptr;
}

QEN_HTTP_API uint32_t QEN_HTTP_ClientSetProxy(uint32_t handle, const QEN_HTTP_PROXY_S* proxy, uint16_t port)
{
    if (proxy == nullptr || proxy->pszAddr == nullptr || proxy->ulType < 2u || proxy->ulType > 4u ||
        proxy->pszAddr[0] == '\0' || strnlen(proxy->pszAddr, kMaxProxyAddr + 1u) > kMaxProxyAddr) {
        return QEN_HTTP_ERR_PARA;
    }
    HTTP_CLIENT_MODULE_S* session = nullptr;
    uint32_t result = GetSession(handle, &session);
    if (result != QEN_HTTP_OK) {
        return result;
    }
    char* copy = ZORP_StrDup(proxy->pszAddr);
    if (copy == nullptr) {
        return QEN_HTTP_ERR_NO_MEMORY;
    }
    HTTP_Free(session->pszProxyHost);
    session->pszProxyHost = copy;
    session->usProxyPort = port;
    session->bIPv6 = proxy->ulType == 4u ? 1u : 0u;
    return QEN_HTTP_OK;
}

QEN_HTTP_API uint32_t QEN_HTTP_ClientSetCredential(uint32_t handle, const char* user, const char* password,
                                                   uint32_t kind)
{
    if (password == nullptr || user == nullptr || HTTPINST_CheckHandle(handle) == 0 ||
        strnlen(password, HTTP_MAX_CREDENTIAL_LEN + 1u) > HTTP_MAX_CREDENTIAL_LEN || kind >= 2u ||
        strnlen(user, HTTP_MAX_CREDENTIAL_LEN + 1u) > HTTP_MAX_CREDENTIAL_LEN) {
        return QEN_HTTP_ERR_PARA;
    }
    QEN_HTTP_CREDENTIAL_S credential = {};
    credential.pszUserName = const_cast<char*>(user);
    credential.pszPassword = const_cast<char*>(password);
    credential.ulKind = kind;
    credential.ulMode = 0;
    return QEN_HTTP_ClientSetCredentialEx(handle, &credential);
}

QEN_HTTP_API uint32_t QEN_HTTP_ClientSetCredentialEx(uint32_t handle, const QEN_HTTP_CREDENTIAL_S* credential)
{
    if (handle == 0 || credential == nullptr) {
        return QEN_HTTP_ERR_PARA;
    }
    HTTP_CLIENT_MODULE_S* session = nullptr;
    uint32_t result = GetSession(handle, &session);
    if (result != QEN_HTTP_OK) {
        return result;
    }
    bool changed = false;
    if (credential->ulMode == 1u) {
        if (credential->pszPreset == nullptr) {
            return QEN_HTTP_ERR_PARA;
        }
        char* copy = ZORP_StrDup(credential->pszPreset);
        if (copy == nullptr) {
            HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: QEN_HTTP_ClientSetCredentialEx ZORP_StrDup Failed!\n", HTTP_FILE,
                     __LINE__);
            return QEN_HTTP_ERR_NO_MEMORY;
        }
        changed = session->pszPresetAuthor == nullptr || strcmp(session->pszPresetAuthor, copy) != 0;
        HTTP_WipeFree(session->pszPresetAuthor);
        session->pszPresetAuthor = copy;
    } else {
        if (credential->pszUserName == nullptr || credential->pszPassword == nullptr) {
            return QEN_HTTP_ERR_PARA;
        }
        HTTP_CREDENTIAL_S** slot = credential->ulKind == 0u ? &session->pstServerCred : &session->pstProxyCred;
        changed = CredentialDiffers(*slot, credential->pszUserName, credential->pszPassword);
        result = HTTP_CredentialSet(slot, credential->pszUserName, credential->pszPassword);
        if (result != QEN_HTTP_OK) {
            HTTP_LOG(HTTP_LOG_TRACE, "[%s-%d]: KELTO_CommonEncrypt failed, ulRet = %u\n", HTTP_FILE, __LINE__,
                     result);
            return result;
        }
    }
    session->ulCredMode = credential->ulMode;
    if (changed) {
        session->ulCredSendTimes = 0;
        session->ulProxyCredSendTimes = 0;
    }
    return QEN_HTTP_OK;
}

#define HTTP_SETTER(name, field)                                                                                     \
    QEN_HTTP_API uint32_t name(uint32_t handle, uint32_t value)                                                      \
    {                                                                                                                \
        HTTP_CLIENT_MODULE_S* session = nullptr;                                                                     \
        uint32_t result = GetSession(handle, &session);                                                              \
        if (result == QEN_HTTP_OK) {                                                                                 \
            session->field = value;                                                                                  \
        }                                                                                                            \
        return result;                                                                                               \
    }
#define HTTP_GETTER(name, field)                                                                                     \
    QEN_HTTP_API uint32_t name(uint32_t handle, uint32_t* value)                                                     \
    {                                                                                                                \
        HTTP_CLIENT_MODULE_S* session = nullptr;                                                                     \
        if (value == nullptr) {                                                                                      \
            return QEN_HTTP_ERR_HANDLE;                                                                              \
        }                                                                                                            \
        uint32_t result = GetSession(handle, &session);                                                              \
        if (result == QEN_HTTP_OK) {                                                                                 \
            *value = session->field;                                                                                 \
        }                                                                                                            \
        return result;                                                                                               \
    }

HTTP_SETTER(QEN_HTTP_ClientSetTimeout, ulTimeout)
HTTP_GETTER(QEN_HTTP_ClientGetTimeout, ulTimeout)
HTTP_SETTER(QEN_HTTP_ClientSetConnectTimeout, ulConnectTimeout)
HTTP_GETTER(QEN_HTTP_ClientGetConnectTimeout, ulConnectTimeout)
HTTP_SETTER(QEN_HTTP_ClientSetTcpRcvBuf, ulTcpRcvBufLen)
HTTP_SETTER(QEN_HTTP_ClientSetDownloadDelay, ulDownloadDelay)
HTTP_SETTER(QEN_HTTP_ClientSetRedirectTimes, ulMaxRedirectTimes)

QEN_HTTP_API uint32_t QEN_HTTP_ClientSetLocalAddr(uint32_t handle, const QEN_HTTP_ADDR_S* address)
{
    if (address == nullptr || address->ulFamily > 1u) {
        return QEN_HTTP_ERR_PARA;
    }
    HTTP_CLIENT_MODULE_S* session = nullptr;
    uint32_t result = GetSession(handle, &session);
    if (result == QEN_HTTP_OK) {
        session->stLocalAddr = *address;
    }
    return result;
}

QEN_HTTP_API uint32_t QEN_HTTP_ClientGetLocalAddr(uint32_t handle, QEN_HTTP_ADDR_S* address)
{
    if (address == nullptr) {
        return QEN_HTTP_ERR_HANDLE;
    }
    HTTP_CLIENT_MODULE_S* session = nullptr;
    uint32_t result = GetSession(handle, &session);
    if (result == QEN_HTTP_OK) {
        *address = session->stLocalAddr;
    }
    return result;
}

QEN_HTTP_API uint32_t QEN_HTTP_ClientSetDSCP(uint32_t handle, uint32_t dscp)
{
    if (dscp >= 64u) {
        return QEN_HTTP_ERR_PARA;
    }
    HTTP_CLIENT_MODULE_S* session = nullptr;
    uint32_t result = GetSession(handle, &session);
    if (result == QEN_HTTP_OK) {
        session->ulDscp = dscp;
    }
    return result;
}

QEN_HTTP_API uint32_t QEN_HTTP_ClientSetSslCtrlHandle(uint32_t handle, uintptr_t sslCtrl)
{
    if (sslCtrl == 0) {
        return QEN_HTTP_ERR_HANDLE;
    }
    HTTP_CLIENT_MODULE_S* session = nullptr;
    uint32_t result = GetSession(handle, &session);
    if (result == QEN_HTTP_OK) {
        session->hSslCtrlHandle = sslCtrl;
    }
    return result;
}

QEN_HTTP_API uint32_t QEN_HTTP_ClientSetDnsFunc(uint32_t handle, QEN_HTTP_DNS_FUNC resolver)
{
    HTTP_CLIENT_MODULE_S* session = nullptr;
    uint32_t result = GetSession(handle, &session);
    if (result == QEN_HTTP_OK) {
        session->pfnDnsFunc = resolver;
    }
    return result;
}

QEN_HTTP_API void QEN_HTTP_ClientDebugSwitchSet(uint32_t /*handle*/, uint32_t debugSwitch)
{
    if (debugSwitch >= 2u && debugSwitch <= 5u) {
        g_ulHTTPClientDebugSwitch.fetch_or(1u << debugSwitch, std::memory_order_relaxed);
    } else if (debugSwitch == 0u) {
        g_ulHTTPClientDebugSwitch.fetch_and(~0x3Cu, std::memory_order_relaxed);
    }
}

QEN_HTTP_API uint32_t QEN_HTTP_ClientDebugSwitchGet(void)
{
    return g_ulHTTPClientDebugSwitch.load(std::memory_order_relaxed);
}

QEN_HTTP_API uint32_t QEN_HTTP_ClientGetVersion(char* buffer, uint32_t size)
{
    if (buffer == nullptr) {
        return QEN_HTTP_ERR_PARA;
    }
    return CopyOut(reinterpret_cast<const uint8_t*>(kVersionText), strlen(kVersionText), buffer, size) ==
                   QEN_HTTP_OK
               ? QEN_HTTP_OK
               : QEN_HTTP_ERR_PARA;
}

QEN_HTTP_API uint32_t QEN_HTTP_ClientRegBuf(uint32_t handle, QEN_HTTP_BUF_S* buffer)
{
    if (buffer == nullptr || buffer->pcData == nullptr || buffer->ulSize == 0) {
        return QEN_HTTP_ERR_PARA;
    }
    HTTP_CLIENT_MODULE_S* session = nullptr;
    uint32_t result = GetSession(handle, &session, QEN_HTTP_ERR_PARA);
    if (result == QEN_HTTP_OK) {
        session->pstRegBuf = buffer;
    }
    return result;
}

QEN_HTTP_API uint32_t QEN_HTTP_ClientGetStatusLine(uint32_t handle, char* version, uint32_t versionSize,
                                                   uint32_t* status, char* reason, uint32_t reasonSize)
{
    HTTP_CLIENT_MODULE_S* session = nullptr;
    uint32_t result = GetSession(handle, &session);
    if (result != QEN_HTTP_OK) {
        return result;
    }
    const LIBSTR_HTTP_PACKET_S* response = session->pstResponse;
    if (response == nullptr) {
        return QEN_HTTP_ERR_NOT_THERE;
    }
    if (version != nullptr) {
        result = CopyOut(response->pucHeader + response->ulVersionOff, response->ulVersionLen, version, versionSize);
        if (result != QEN_HTTP_OK) {
            return result;
        }
    }
    if (reason != nullptr) {
        result = CopyOut(response->pucHeader + response->ulReasonOff, response->ulReasonLen, reason, reasonSize);
        if (result != QEN_HTTP_OK) {
            return result;
        }
    }
    if (status != nullptr) {
        *status = static_cast<uint32_t>(response->lStatusCode);
    }
    return QEN_HTTP_OK;
}

QEN_HTTP_API uint32_t QEN_HTTP_ClientGetHeader(uint32_t handle, const char* name, uint32_t index, char* buffer,
                                               uint32_t size)
{
    if (name == nullptr || buffer == nullptr) {
        return QEN_HTTP_ERR_PARA;
    }
    HTTP_CLIENT_MODULE_S* session = nullptr;
    uint32_t result = GetSession(handle, &session, QEN_HTTP_ERR_PARA);
    if (result != QEN_HTTP_OK) {
        return result;
    }
    const LIBSTR_HTTP_PACKET_S* response = session->pstResponse;
    if (response == nullptr) {
        return QEN_HTTP_ERR_NOT_THERE;
    }
    size_t nameLength = strlen(name);
    for (const LIBSTR_HTTP_FIELD_S* field = response->pstFieldHead; field != nullptr; field = field->pstNext) {
        const char* fieldName = reinterpret_cast<const char*>(response->pucHeader + field->ulNameOff);
        if (field->ulNameLen < nameLength || strncasecmp(fieldName, name, nameLength) != 0) {
            continue;
        }
        if (index-- != 0) {
            continue;
        }
        if (field->ulValueLen == 0) {
            return QEN_HTTP_ERR_NOT_THERE;
        }
        return CopyOut(response->pucHeader + field->ulValueOff, field->ulValueLen, buffer, size);
    }
    return QEN_HTTP_ERR_NOT_THERE;
}

QEN_HTTP_API uint32_t QEN_HTTP_ClientGetBodyLength(uint32_t handle, uint32_t* length)
{
    if (length == nullptr) {
        return QEN_HTTP_ERR_HANDLE;
    }
    HTTP_CLIENT_MODULE_S* session = nullptr;
    uint32_t result = GetSession(handle, &session);
    if (result != QEN_HTTP_OK) {
        return result;
    }
    if (session->bChunked != 0) {
        *length = session->ulChunkLen;
        return QEN_HTTP_OK;
    }
    if (session->pstResponse == nullptr) {
        return QEN_HTTP_ERR_NOT_THERE;
    }
    *length = static_cast<uint32_t>(session->pstResponse->ulContentLength);
    return QEN_HTTP_OK;
}

QEN_HTTP_API uint32_t QEN_HTTP_ClientGetBody(uint32_t handle, uint8_t* buffer, uint32_t size, uint32_t* length)
{
    if (buffer == nullptr || length == nullptr) {
        return QEN_HTTP_ERR_PARA;
    }
    HTTP_CLIENT_MODULE_S* session = nullptr;
    uint32_t result = GetSession(handle, &session, QEN_HTTP_ERR_PARA);
    if (result != QEN_HTTP_OK) {
        return result;
    }
    // Part of the body was dropped before it could be taken: the rest is refused as a body that does not fit.
    if (session->bBodyCut != 0) {
        return QEN_HTTP_ERR_BUFFER_SMALL;
    }
    if (session->bChunked != 0) {
        if (session->ulChunkLen > size) {
            return QEN_HTTP_ERR_BUFFER_SMALL;
        }
        if (session->ulChunkLen != 0) {
            memcpy(buffer, session->pucChunkBuf, session->ulChunkLen);
        }
        *length = session->ulChunkLen;
        session->ulChunkLen = 0;
        return QEN_HTTP_OK;
    }
    if (session->pstResponse == nullptr) {
        return QEN_HTTP_ERR_NOT_THERE;
    }
    const uint8_t* body = nullptr;
    uint32_t count = BodyInRecvBuf(session, &body);
    if (count > size) {
        return QEN_HTTP_ERR_BUFFER_SMALL;
    }
    if (count != 0) {
        memcpy(buffer, body, count);
    }
    *length = count;
    session->ulRecvStartPointer = 0;
    session->ulRecvEndPointer = 0;
    return QEN_HTTP_OK;
}

QEN_HTTP_API uint32_t QEN_HTTP_ClientGetPacketInfo(uint32_t handle, uint32_t* sent, uint32_t* received)
{
    if (sent == nullptr || received == nullptr) {
        return QEN_HTTP_ERR_PARA;
    }
    HTTP_CLIENT_MODULE_S* session = nullptr;
    uint32_t result = GetSession(handle, &session, QEN_HTTP_ERR_PARA);
    if (result == QEN_HTTP_OK) {
        *sent = session->ulSendPackets;
        *received = session->ulRecvPackets;
    }
    return result;
}


QEN_HTTP_API uint32_t QEN_HTTP_ClientInit(QEN_HTTP_DNS_FUNC resolver)
{
    if (QEN_HTTPS_GetInitTimes() == 0) {
        return QEN_HTTP_ERR_TLS_NOT_INIT;
    }
    std::lock_guard<std::mutex> lock(s_stMutex);
    if (s_ulClientInitTimes.load() > 0) {
        s_ulClientInitTimes.fetch_add(1);
        return QEN_HTTP_OK;
    }
    g_pfnHTTPGetHostByName = resolver;
    (void)ZORP_InitSocket();
    uint32_t result = HTTP_TcpCltInitialize(CLIENT_TpfnTCPEvent);
    if (result != QEN_HTTP_OK) {
        g_pfnHTTPGetHostByName = nullptr;
        return result;
    }
    s_ulClientInitTimes.store(1);
    return QEN_HTTP_OK;
}

QEN_HTTP_API void QEN_HTTP_ClientUnInit(void)
{
    std::lock_guard<std::mutex> lock(s_stMutex);
    if (s_ulClientInitTimes.load() == 0) {
        return;
    }
    if (s_ulClientInitTimes.fetch_sub(1) == 1) {
        g_pfnHTTPGetHostByName = nullptr;
        HTTP_TcpCltCleanup();
        ZORP_DInitSocket();
    }
}

QEN_HTTP_API uint32_t HTTP_ClientUnInit(void)
{
    return s_ulClientInitTimes.load() == 0 ? 1u : 0u;
}

QEN_HTTP_API uint32_t QEN_HTTP_ClientConnectTo(uint32_t handle)
{
    HTTP_STAT(HTTP_CON_IN_NUM);
    HTTP_LOG(HTTP_LOG_TRACE, "[%s-%d]: QEN_HTTP_ClientConnectTo httphandle = %x\n", HTTP_FILE, __LINE__, handle);
    // The record is read and written under the record lock, as the TCP client thread works on it; the lock is not
    // held while a name is resolved or while the TCP thread is asked for a connection (it needs the lock to answer).
    std::string host;
    QEN_HTTP_DNS_FUNC resolver = nullptr;
    uint32_t ipv6 = 0;
    bool proxy = false;
    {
        std::lock_guard<std::recursive_mutex> hold(HTTP_RecordLock());
        HTTP_CLIENT_MODULE_S* session = nullptr;
        uint32_t result = GetStartedSession(handle, &session);
        if (result != QEN_HTTP_OK) {
            return result;
        }
        proxy = session->pszProxyHost != nullptr;
        const char* target = proxy ? session->pszProxyHost : session->pszHost;
        if (target == nullptr || session->pstSetRequest->pszUrl == nullptr) {
            return QEN_HTTP_ERR_PARA;
        }
        host = target;
        resolver = session->pfnDnsFunc;
        ipv6 = session->bIPv6;
    }
    QEN_HTTP_ADDR_S remote = {};
    uint32_t literal = 0;
    uint32_t result = NetUtil_GetIPByChar(resolver, host.c_str(), ipv6, &remote, &literal);
    if (result != QEN_HTTP_OK) {
        HTTP_STAT(HTTP_CON_GETIP_FAIL);
        return result;
    }
    {
        std::lock_guard<std::recursive_mutex> hold(HTTP_RecordLock());
        HTTP_CLIENT_MODULE_S* session = nullptr;
        result = GetStartedSession(handle, &session);
        if (result != QEN_HTTP_OK) {
            return result;
        }
        session->stRemoteAddr = remote;
        if (!proxy) {
            session->bIsIpLiteral = literal;
        }
    }
    uint32_t ses = HTTP_NO_TCP_SESSION;
    result = HTTP_TcpCltOpen(&ses, handle);
    if (result != QEN_HTTP_OK) {
        return result;
    }
    std::lock_guard<std::recursive_mutex> hold(HTTP_RecordLock());
    HTTP_CLIENT_MODULE_S* session = nullptr;
    result = GetStartedSession(handle, &session);
    if (result != QEN_HTTP_OK || session->bStopClient != 0) {
        // Stopped meanwhile: the new connection goes back unused.
        (void)HTTP_TcpCltClose(ses, handle);
        return result != QEN_HTTP_OK ? result : QEN_HTTP_ERR_PARA;
    }
    const uint16_t port = proxy ? session->usProxyPort : session->usPort;
    HTTP_SetSes(session, ses);
    session->ulHttpsState &= ~(HTTP_STATE_TLS_PROXY | 0x3Cu);
    // A write of an earlier connection never completes on this one.
    session->ulSendsPending = 0;
    if ((session->ulHttpsState & HTTP_STATE_TLS) != 0) {
        result = RegisterTlsSocket(session, proxy);
        if (result != QEN_HTTP_OK) {
            // The TCP session goes back through the TCP thread; no event reaches the session for it.
            HTTP_SetSes(session, HTTP_NO_TCP_SESSION);
            (void)HTTP_TcpCltClose(ses, handle);
            return result;
        }
    }
    const char* serverName = !proxy && HTTP_IsHostName(session->pszHost) == 1 ? session->pszHost : nullptr;
    result = HTTP_TcpCltConnect(ses, &session->stRemoteAddr, port, &session->stLocalAddr, session->ulDscp,
                                serverName);
    if (result != QEN_HTTP_OK) {
        HTTP_STAT(HTTP_TCP_CONNECT_FAIL);
        return result;
    }
    HTTP_STAT(HTTP_SEND_CONNECT_NUM);
    return QEN_HTTP_OK;
}

QEN_HTTP_API uint32_t QEN_HTTP_ClientDisconnect(uint32_t handle)
{
    HTTP_STAT(HTTP_CLIENT_DISCONNECT);
    HTTP_LOG(HTTP_LOG_TRACE, "[%s-%d]: QEN_HTTP_ClientDisconnect httphandle = %x\n", HTTP_FILE, __LINE__, handle);
    HTTP_CLIENT_MODULE_S* session = nullptr;
    uint32_t result = GetStartedSession(handle, &session);
    if (result != QEN_HTTP_OK) {
        return result;
    }
    session->bDisconnect = 1;
    const uint32_t ses = HTTP_GetSes(session);
    result = ses == HTTP_NO_TCP_SESSION ? QEN_HTTP_ERR_PARA : HTTP_TcpCltClose(ses, handle);
    // Callers expect the close to be under way when this returns; the TCP thread itself must not wait for it.
    if (HTTP_TcpCltOnThread() == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kDisconnectPauseMs));
    }
    return result;
}

QEN_HTTP_API uint32_t QEN_HTTP_ClientSendHead(uint32_t handle)
{
    HTTP_LOG(HTTP_LOG_TRACE, "[%s-%d]: QEN_HTTP_ClientSendHead httphandle = %x\n", HTTP_FILE, __LINE__, handle);
    // The TCP client thread may still be finishing the previous response's state: the new request waits for it.
    std::lock_guard<std::recursive_mutex> hold(HTTP_RecordLock());
    HTTP_CLIENT_MODULE_S* session = nullptr;
    uint32_t result = GetSession(handle, &session);
    if (result != QEN_HTTP_OK) {
        return result;
    }
    CallerWrite writing(session);
    CLIENT_SetDefaultFlag(session);
    result = CLIENT_SendHeader(session);
    if (result != QEN_HTTP_OK) {
        return result;
    }
    session->ulSendPackets++;
    if (session->pszProxyHost != nullptr && session->bIPv6 != 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(600));
    }
    return QEN_HTTP_OK;
}

QEN_HTTP_API uint32_t QEN_HTTP_ClientSendBody(uint32_t handle, const uint8_t* data, uint32_t length, uint32_t* sent)
{
    HTTP_LOG(HTTP_LOG_TRACE, "[%s-%d]: QEN_HTTP_ClientSendBody httphandle = %x ulLen %d \n", HTTP_FILE, __LINE__,
             handle, length);
    std::lock_guard<std::recursive_mutex> hold(HTTP_RecordLock());
    HTTP_CLIENT_MODULE_S* session = nullptr;
    uint32_t result = GetSession(handle, &session);
    if (result != QEN_HTTP_OK) {
        return result;
    }
    if (data == nullptr || length == 0) {
        if (session->ulBodyCopyLen == 0) {
            (void)kelto_memset_s(session->pucBodyCopy, session->ulBodyCopySize, 0, session->ulBodyCopySize);
        }
        return QEN_HTTP_OK;
    }
    if (sent == nullptr) {
        return QEN_HTTP_ERR_PARA;
    }
    CallerWrite writing(session);
    const uint32_t kept = length < HTTP_BODY_COPY_SIZE ? length : HTTP_BODY_COPY_SIZE;
    memcpy(session->pucBodyCopy, data, kept);
    session->pucBodyCopy[length < HTTP_BODY_COPY_SIZE - 1u ? length : HTTP_BODY_COPY_SIZE - 1u] = 0;
    session->ulBodyCopyLen = length;
    session->bConnectWritten = 0;
    session->ulSendsPending++;
    HTTP_SEND_BUF_S piece = {const_cast<char*>(reinterpret_cast<const char*>(data)), length, length, 0};
    uint32_t written = 0;
    result = HTTP_TcpCltSend(session->ulSes, &piece, &written);
    if (result != QEN_HTTP_OK) {
        return result;
    }
    if (written == 0) {
        HTTP_STAT(HTTP_TCP_CLIENT_SEND_DATA_ZERO);
    }
    *sent = written;
    return QEN_HTTP_OK;
}

QEN_HTTP_API uint32_t QEN_HTTP_ClientGetPeerCert(uint32_t handle, uint8_t* der, uint32_t size, uint32_t* length,
                                                 uint8_t* sha256)
{
    if (length == nullptr) {
        return QEN_HTTP_ERR_PARA;
    }
    HTTP_CLIENT_MODULE_S* session = nullptr;
    uint32_t result = GetSession(handle, &session);
    if (result != QEN_HTTP_OK) {
        return result;
    }
    int socket = -1;
    if (HTTP_GetSes(session) != HTTP_NO_TCP_SESSION) {
        HTTP_TCPGetSocket(session->ulSes, &socket);
    }
    if (socket < 0 || (session->ulHttpsState & (HTTP_STATE_TLS | HTTP_STATE_HANDSHAKE_DONE)) !=
                          (HTTP_STATE_TLS | HTTP_STATE_HANDSHAKE_DONE)) {
        return QEN_HTTP_ERR_NOT_THERE;
    }
    uint8_t* encoded = nullptr;
    uint32_t encodedLength = 0;
    https_detail::lockSocketIdle(static_cast<uint32_t>(socket));
    TAMSEC_SSL_S* ssl = nullptr;
    if (SSLSOC_GetSsl(static_cast<uint32_t>(socket), &ssl) == 0 && ssl != nullptr) {
        X509_CERT_EXTENDED_S* peer = SSL_getPeerCertificate(ssl);
        if (peer != nullptr) {
            encoded = X509_encodeCert(peer->pstCert, &encodedLength);
            X509_freeCertExtended(peer);
        }
    }
    https_detail::unlockSockets();
    if (encoded == nullptr) {
        return QEN_HTTP_ERR_NOT_THERE;
    }
    *length = encodedLength;
    result = QEN_HTTP_OK;
    if (der != nullptr) {
        if (size < encodedLength) {
            result = QEN_HTTP_ERR_BUFFER_SMALL;
        } else {
            memcpy(der, encoded, encodedLength);
        }
    }
    if (result == QEN_HTTP_OK && sha256 != nullptr) {
        uint32_t digestLength = QEN_HTTP_SHA256_LEN;
        if (CRYPT_digest(CID_SHA256, encoded, encodedLength, sha256, &digestLength) != 0) {
            result = QEN_HTTP_ERR_NO_MEMORY;
        }
    }
    tamsec_free(encoded);
    return result;
}

} // extern "C"
