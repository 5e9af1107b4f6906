// The client interface: session creation and release, request configuration, stored options and the response
// getters. The session record has no lock of its own: the caller uses a session from one thread at a time, or from
// its callback.
#include <atomic>
#include <cstring>
#include <strings.h>

#include "http_internal.h"

namespace {

std::atomic<uint32_t> g_ulHTTPClientDebugSwitch{0};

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
    HTTP_CLIENT_MODULE_S* session = nullptr;
    uint32_t result = GetSession(handle, &session);
    if (result != QEN_HTTP_OK) {
        return result;
    }
    session->bStopClient = 1;
    if (session->ulSes == HTTP_NO_TCP_SESSION) {
        (void)clientDestroySession(handle);
        return QEN_HTTP_STOPPED_AT_ONCE;
    }
    // No TCP client runs in this build to take the close: release now and say so.
    (void)clientDestroySession(handle);
    return QEN_HTTP_ERR_TCP_SESSION;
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
    session->ulHttpsState = strncasecmp(url, "https", 5) == 0 ? HTTP_STATE_TLS : 0u;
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
        *status = static_cast<uint32_t>(session->lRecvStatus);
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

} // extern "C"
