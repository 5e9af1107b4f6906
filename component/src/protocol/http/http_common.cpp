// Client session records (creation and release), stored credentials and the small text helpers.
#include <cstring>

#include "hexdigit/hex_digit.h"
#include "http_internal.h"

namespace {

template <typename T>
T* NewZeroed(size_t size = sizeof(T))
{
    return static_cast<T*>(ZORP_MemMallocS(size, 0, __LINE__, HTTP_FILE));
}

// Wipes size bytes of memory and releases it; null is ignored.
void WipeFreeSized(void* memory, size_t size)
{
    if (memory != nullptr) {
        if (size != 0) {
            (void)kelto_memset_s(memory, size, 0, size);
        }
        HTTP_Free(memory);
    }
}

void FreeSendBuf(HTTP_SEND_BUF_S* buffer)
{
    if (buffer != nullptr) {
        WipeFreeSized(buffer->pcData, buffer->ulSize);
        HTTP_Free(buffer);
    }
}

} // namespace

std::recursive_mutex& HTTP_RecordLock()
{
    // Never destroyed: the TCP client thread may outlive static destruction at exit.
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

extern "C" {

QEN_HTTP_DNS_FUNC g_pfnHTTPGetHostByName = nullptr;

char* HTTP_CopyRange(const void* text, size_t length)
{
    auto* copy = static_cast<char*>(ZORP_MemMallocD(length + 1u, __LINE__, HTTP_FILE));
    if (copy != nullptr) {
        if (length != 0) {
            memcpy(copy, text, length);
        }
        copy[length] = '\0';
    }
    return copy;
}

void HTTP_WipeFree(char* text)
{
    if (text != nullptr) {
        WipeFreeSized(text, ZORP_StrLen(text));
    }
}

// ---- Sessions ----

uint32_t clientCreateSession(uint32_t* handle, HTTP_CLIENT_CALLBACK callback, void* userData)
{
    if (handle == nullptr || callback == nullptr) {
        return QEN_HTTP_ERR_PARA;
    }
    auto* session = NewZeroed<HTTP_CLIENT_MODULE_S>();
    if (session == nullptr) {
        return QEN_HTTP_ERR_NO_MEMORY;
    }
    session->ulSes = HTTP_NO_TCP_SESSION;
    session->pucRecvBuf = NewZeroed<uint8_t>(HTTP_RECV_BUF_LEN + 1u);
    session->ulRecvBufLen = HTTP_RECV_BUF_LEN;
    session->pucBodyCopy = NewZeroed<uint8_t>(HTTP_BODY_COPY_SIZE);
    session->ulBodyCopySize = HTTP_BODY_COPY_SIZE;
    session->pstSetRequest = NewZeroed<HTTP_REQUEST_S>();
    session->pstSendBuf = NewZeroed<HTTP_SEND_BUF_S>();
    if (session->pstSendBuf != nullptr) {
        session->pstSendBuf->pcData = NewZeroed<char>(HTTP_SEND_BUF_SIZE);
        session->pstSendBuf->ulSize = session->pstSendBuf->pcData != nullptr ? HTTP_SEND_BUF_SIZE : 0u;
    }
    session->pfnCallback = callback;
    session->pvUserData = userData;
    session->ulMaxRedirectTimes = HTTP_DEFAULT_MAX_REDIRECTS;
    uint32_t result = QEN_HTTP_OK;
    if (session->pucRecvBuf == nullptr || session->pucBodyCopy == nullptr || session->pstSetRequest == nullptr ||
        session->pstSendBuf == nullptr || session->pstSendBuf->pcData == nullptr) {
        result = QEN_HTTP_ERR_NO_MEMORY;
    } else {
        session->ulHandle = HTTPINST_CreateHandle(session, HTTPINST_TYPE_CLIENT);
        if (session->ulHandle == QEN_HTTP_INVALID_HANDLE) {
            result = QEN_HTTP_ERR_TABLE_FULL;
        }
    }
    if (result != QEN_HTTP_OK) {
        *handle = QEN_HTTP_INVALID_HANDLE;
        HTTP_Free(session->pucRecvBuf);
        HTTP_Free(session->pucBodyCopy);
        HTTP_Free(session->pstSetRequest);
        FreeSendBuf(session->pstSendBuf);
        HTTP_Free(session);
        return result;
    }
    *handle = session->ulHandle;
    // The marker goes last: until here no other call accepts the record.
    session->ulMagic = HTTP_CLIENT_MAGIC;
    return QEN_HTTP_OK;
}

void CLIENT_FreeHeaders(HTTP_HEADER_NODE_S* node)
{
    while (node != nullptr) {
        HTTP_HEADER_NODE_S* next = node->pstNext;
        HTTP_Free(node->pszName);
        // Header values carry cookies and authorization texts.
        HTTP_WipeFree(node->pszValue);
        HTTP_Free(node);
        node = next;
    }
}

void CLIENT_DestroyRequest(HTTP_REQUEST_S* request)
{
    if (request == nullptr) {
        return;
    }
    CLIENT_FreeHeaders(request->pstHeader);
    HTTP_Free(request->pszMethod);
    HTTP_Free(request->pszUrl);
    HTTP_Free(request->pszVersion);
    HTTP_Free(request);
}

uint32_t clientDestroySession(uint32_t handle)
{
    std::lock_guard<std::recursive_mutex> hold(HTTP_RecordLock());
    if (HTTPINST_CheckHandle(handle) == 0) {
        return QEN_HTTP_ERR_HANDLE;
    }
    auto* session = static_cast<HTTP_CLIENT_MODULE_S*>(HTTPINST_GetArg(handle));
    if (session == nullptr) {
        return QEN_HTTP_ERR_NO_RECORD;
    }
    HTTP_LOG(HTTP_LOG_TRACE, "[%s-%d]: httphandle = %x the client handle has been destroyed...\n", HTTP_FILE,
             __LINE__, handle);
    if (session->ulMagic != HTTP_CLIENT_MAGIC) {
        return QEN_HTTP_OK; // a release is already under way
    }
    session->ulMagic = 0;
    HTTP_WipeFree(session->pszAuthor);
    HTTP_Free(session->pszProxyHost);
    HTTP_WipeFree(session->pszProxyAuthor);
    HTTP_Free(session->pszHost);
    HTTP_Free(session->pszPath);
    WipeFreeSized(session->pucChunkBuf, session->pucChunkBuf != nullptr ? HTTP_CHUNK_BUF_LEN : 0u);
    WipeFreeSized(session->pucRecvBuf, session->ulRecvBufLen);
    WipeFreeSized(session->pucBodyCopy, session->ulBodyCopySize);
    LibStrHTTP_DestructPacket(session->pstResponse);
    CLIENT_DestroyRequest(session->pstSetRequest);
    HTTP_CredentialFree(session->pstProxyCred);
    HTTP_CredentialFree(session->pstServerCred);
    HTTP_WipeFree(session->pszPresetAuthor);
    FreeSendBuf(session->pstSendBuf);
    HTTP_Free(session);
    HTTPINST_DestroyHandle(handle);
    return QEN_HTTP_OK;
}

// ---- Credentials ----

void HTTP_CredentialFree(HTTP_CREDENTIAL_S* credential)
{
    if (credential == nullptr) {
        return;
    }
    HTTP_Free(credential->pszUserName);
    WipeFreeSized(credential->stPassword.data, credential->stPassword.dataLength);
    // The key and IV decrypt the password: wipe them with the record.
    WipeFreeSized(credential, sizeof(*credential));
}

uint32_t HTTP_CredentialSet(HTTP_CREDENTIAL_S** credential, const char* user, const char* password)
{
    if (credential == nullptr || user == nullptr || password == nullptr) {
        return QEN_HTTP_ERR_PARA;
    }
    uint32_t plainLength = ZORP_StrLen(password);
    HTTP_CREDENTIAL_S fresh = {};
    fresh.pszUserName = ZORP_StrDup(user);
    // Room for the padding of the common encryption (whole 16-byte blocks, at least one byte of padding).
    uint32_t capacity = plainLength + 16u;
    fresh.stPassword.data = NewZeroed<unsigned char>(capacity);
    fresh.stPassword.dataLength = capacity;
    if (fresh.pszUserName == nullptr || fresh.stPassword.data == nullptr) {
        HTTP_Free(fresh.pszUserName);
        HTTP_Free(fresh.stPassword.data);
        return QEN_HTTP_ERR_NO_MEMORY;
    }
    uint32_t result = KELTO_CommonEncryptEx(reinterpret_cast<const uint8_t*>(password), plainLength,
                                            &fresh.stPassword);
    if (result != 0) {
        HTTP_Free(fresh.pszUserName);
        WipeFreeSized(fresh.stPassword.data, capacity);
        (void)kelto_memset_s(&fresh, sizeof(fresh), 0, sizeof(fresh));
        return result;
    }
    if (*credential == nullptr) {
        *credential = NewZeroed<HTTP_CREDENTIAL_S>();
        if (*credential == nullptr) {
            HTTP_Free(fresh.pszUserName);
            WipeFreeSized(fresh.stPassword.data, capacity);
            (void)kelto_memset_s(&fresh, sizeof(fresh), 0, sizeof(fresh));
            return QEN_HTTP_ERR_NO_MEMORY;
        }
    } else {
        HTTP_Free((*credential)->pszUserName);
        WipeFreeSized((*credential)->stPassword.data, (*credential)->stPassword.dataLength);
    }
    **credential = fresh;
    (void)kelto_memset_s(&fresh, sizeof(fresh), 0, sizeof(fresh));
    return QEN_HTTP_OK;
}

uint32_t HTTP_CredentialGetPassword(const HTTP_CREDENTIAL_S* credential, char** password)
{
    if (credential == nullptr || password == nullptr) {
        return QEN_HTTP_ERR_PARA;
    }
    uint32_t capacity = credential->stPassword.dataLength;
    char* plain = NewZeroed<char>(capacity + 1u);
    if (plain == nullptr) {
        return QEN_HTTP_ERR_NO_MEMORY;
    }
    uint32_t length = capacity;
    uint32_t result = 0;
    if (capacity != 0) {
        result = KELTO_CommonDecryptEx(&credential->stPassword, reinterpret_cast<uint8_t*>(plain), &length);
    } else {
        length = 0;
    }
    if (result != 0) {
        WipeFreeSized(plain, capacity + 1u);
        return result;
    }
    plain[length] = '\0';
    *password = plain;
    return QEN_HTTP_OK;
}

// ---- Text helpers ----

uint32_t HTTP_HexStrToInteger(const char* text)
{
    if (text == nullptr || *text == '\0') {
        return 0xFFFFFFFFu;
    }
    uint32_t value = 0;
    for (; *text != '\0'; ++text) {
        const int digit = hexdigit::Value(*text);
        if (digit < 0) {
            return 0xFFFFFFFFu;
        }
        value = value * 16u + static_cast<uint32_t>(digit);
    }
    return value;
}

uint32_t HTTP_GetStrLength(const char* text)
{
    uint32_t length = 0;
    if (text != nullptr) {
        while (text[length] != '\0' && text[length] != '\r' && text[length] != '\n' && text[length] != ' ') {
            ++length;
        }
    }
    return length;
}

uint32_t HTTP_GetLineLength(const char* text)
{
    uint32_t length = 0;
    if (text != nullptr) {
        while (text[length] != '\0' && text[length] != '\r' && text[length] != '\n') {
            ++length;
        }
    }
    return length;
}

const char* HTTP_GetNextLine(const char* text)
{
    if (text == nullptr) {
        return nullptr;
    }
    while (*text != '\0' && *text != '\r' && *text != '\n') {
        ++text;
    }
    if (*text == '\0') {
        return text;
    }
    char first = *text++;
    // CR LF and LF CR are one line end.
    if ((first == '\r' && *text == '\n') || (first == '\n' && *text == '\r')) {
        ++text;
    }
    return text;
}

uint32_t HTTP_AuthCopy(HTTP_AUTH_PAIR_S* target, const HTTP_AUTH_PAIR_S* source)
{
    if (target == nullptr || source == nullptr || source->pszUserName == nullptr || source->pszPassword == nullptr ||
        ZORP_StrLen(source->pszUserName) > HTTP_MAX_CREDENTIAL_LEN ||
        ZORP_StrLen(source->pszPassword) > HTTP_MAX_CREDENTIAL_LEN) {
        return QEN_HTTP_ERR_PARA;
    }
    char* password = ZORP_StrDup(source->pszPassword);
    if (password == nullptr) {
        return QEN_HTTP_ERR_NO_MEMORY;
    }
    char* user = ZORP_StrDup(source->pszUserName);
    if (user == nullptr) {
        HTTP_WipeFree(password);
        return QEN_HTTP_ERR_NO_MEMORY;
    }
    target->pszPassword = password;
    target->pszUserName = user;
    return QEN_HTTP_OK;
}

} // extern "C"
