// The upload service: POST of a file (one multipart/form-data part), of a buffer as the whole body, or of a named
// buffer as a part. With a server account an empty probe goes first and the body follows once the server asked
// for credentials or accepted the probe. Session callbacks on the TCP thread drive every step under one lock; a
// synchronous start waits on the upload's semaphore, which every ending posts.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "http_transfer.h"

namespace {

constexpr uint32_t kPiece = 4096;
constexpr const char* kAccept =
    "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/vnd.ms-excel, "
    "application/vnd.ms-powerpoint, application/msword, application/x-shockwave-flash, */*";
constexpr const char* kMultipartType = "multipart/form-data; boundary=" QEN_HTTP_UPLOAD_BOUNDARY;
constexpr const char* kClosing = "\r\n--" QEN_HTTP_UPLOAD_BOUNDARY "--\r\n";

enum class Mode { File, Buffer, NamedBuffer };

struct Upload {
    uint32_t ulMagic = HTTP_UPLOAD_MAGIC;
    uint32_t session = QEN_HTTP_INVALID_HANDLE;
    uint32_t handle = QEN_HTTP_INVALID_HANDLE;
    Mode mode = Mode::File;
    std::string path;
    std::string fileName;
    const char* mime = "application/octet-stream";
    uint32_t synchronous = 0;
    HTTP_AUTH_PAIR_S* server = nullptr;
    HTTP_AUTH_PAIR_S* proxy = nullptr;
    uint32_t sent = 0;
    uint32_t total = 0;
    FILE* file = nullptr;
    uint32_t result = 0;
    uint32_t error = 0;
    bool partSent = false;
    bool closingQueued = false;
    std::string part;     // the part header, then the closing delimiter
    size_t partRead = 0;
    std::vector<uint8_t> body; // the file piece being sent, or the caller's buffer
    size_t bodyRead = 0;
    TransferSem done;
    TransferSem stop;
    QEN_HTTP_TRANS_CALLBACK callback = nullptr;
    uintptr_t userData = 0;
    uint32_t multipart = 0;
    uint32_t stopping = 0;
    bool ended = false;
    bool clientRef = false;
};

std::mutex g_uploadMutex;

Upload* UploadOf(uint32_t handle)
{
    void* record = nullptr;
    if (HTTPINST_GetValidHandle(handle, &record, HTTP_UPLOAD_MAGIC) != QEN_HTTP_OK) {
        return nullptr;
    }
    return static_cast<Upload*>(record);
}

bool Wrapped(const Upload* upload)
{
    return upload->mode != Mode::Buffer;
}

// The file name of the part header: '"', CR and LF would end the quoted text or the line, so they go encoded.
std::string QuotedName(const std::string& name)
{
    std::string out;
    for (char c : name) {
        if (c == '"') {
            out += "%22";
        } else if (c == '\r') {
            out += "%0D";
        } else if (c == '\n') {
            out += "%0A";
        } else {
            out += c;
        }
    }
    return out;
}

bool PartHeader(const Upload* upload, std::string* header)
{
    const std::string name = QuotedName(upload->fileName);
    char text[4096];
    int length = snprintf(text, sizeof text,
                          "--%s\r\nContent-Disposition: form-data; name=\"Norvanta\"; filename=\"%s\"\r\n"
                          "Content-Type: %s\r\n\r\n",
                          QEN_HTTP_UPLOAD_BOUNDARY, name.c_str(), upload->mime);
    if (length < 0 || static_cast<size_t>(length) >= sizeof text) {
        return false;
    }
    header->assign(text, static_cast<size_t>(length));
    return true;
}

// The body length the request declares: part header, payload and closing delimiter, or the bare buffer.
uint32_t BodyLength(const Upload* upload, uint32_t* length)
{
    if (!Wrapped(upload)) {
        *length = upload->total;
        return QEN_HTTP_OK;
    }
    std::string header;
    if (!PartHeader(upload, &header)) {
        return QEN_HTTP_ERR_HEAD_SPACE;
    }
    const uint64_t sum = header.size() + static_cast<uint64_t>(upload->total) + strlen(kClosing);
    if (sum > UINT32_MAX) {
        return QEN_HTTP_ERR_PARA;
    }
    *length = static_cast<uint32_t>(sum);
    return QEN_HTTP_OK;
}

const char* ContentType(const Upload* upload)
{
    return Wrapped(upload) ? kMultipartType : "application/octet-stream";
}

// Ends the upload with an error event (once): code, the caller's event, the disconnect, the post.
void End(Upload* upload, uint32_t event, uint32_t code, const char* text)
{
    if (upload->ended) {
        return;
    }
    upload->ended = true;
    upload->error = code != 0 ? code : QEN_HTTP_ERR_FAILED;
    HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: %s!\n", HTTP_FILE, __LINE__, text);
    if (upload->callback != nullptr) {
        (void)upload->callback(upload->handle, upload->userData, event);
    }
    (void)QEN_HTTP_ClientDisconnect(upload->session);
    if (upload->synchronous != 0) {
        upload->done.Post();
    }
}

// Back to the first body byte, for a request the engine sends again.
bool PrepareResend(Upload* upload)
{
    upload->sent = 0;
    upload->partRead = 0;
    upload->part.clear();
    upload->partSent = false;
    upload->closingQueued = false;
    if (upload->mode == Mode::File) {
        upload->body.clear();
        upload->bodyRead = 0;
        if (fseeko(upload->file, 0, SEEK_SET) != 0) {
            End(upload, QEN_HTTP_E_UPLOAD_READFAIL, QEN_HTTP_ERR_FILE, "operate file error");
            return false;
        }
    } else {
        upload->bodyRead = 0;
    }
    return true;
}

// After the probe: the real length, Expect and the content type.
uint32_t SwitchHeaders(Upload* upload)
{
    uint32_t length = 0;
    uint32_t result = BodyLength(upload, &length);
    if (result != QEN_HTTP_OK) {
        return QEN_HTTP_ERR_NO_MEMORY;
    }
    const std::string text = std::to_string(length);
    result = QEN_HTTP_ClientModiyHeader(upload->session, "Content-Length", text.c_str());
    if (result == QEN_HTTP_OK) {
        result = QEN_HTTP_ClientSetHeader(upload->session, "Expect", "100-continue");
    }
    if (result == QEN_HTTP_OK) {
        result = QEN_HTTP_ClientSetHeader(upload->session, "Content-Type", ContentType(upload));
    }
    upload->multipart = 1;
    return result;
}

// Hands the unsent bytes of data to the session: false when the write failed (the upload has ended then).
bool SendSome(Upload* upload, const uint8_t* data, size_t length, size_t* taken, const char* text)
{
    uint32_t sent = 0;
    if (QEN_HTTP_ClientSendBody(upload->session, data, static_cast<uint32_t>(length), &sent) != QEN_HTTP_OK) {
        End(upload, QEN_HTTP_E_UPLOAD_SENDFAIL, 0, text);
        return false;
    }
    *taken = sent;
    return true;
}

void QueueClosing(Upload* upload)
{
    if (Wrapped(upload)) {
        upload->part = kClosing;
        upload->partRead = 0;
    }
    upload->closingQueued = true;
}

// One step of the file: read the next piece when the last one is out, send, report progress.
void SendFileStep(Upload* upload)
{
    if (upload->bodyRead >= upload->body.size()) {
        const uint32_t want = upload->total - upload->sent < kPiece ? upload->total - upload->sent : kPiece;
        upload->body.resize(want);
        upload->bodyRead = 0;
        if (ZORP_Fread(upload->body.data(), 1, want, upload->file) != want) {
            upload->body.clear();
            End(upload, QEN_HTTP_E_UPLOAD_READFAIL, QEN_HTTP_ERR_FILE, "read file error");
            return;
        }
    }
    size_t taken = 0;
    if (!SendSome(upload, upload->body.data() + upload->bodyRead, upload->body.size() - upload->bodyRead, &taken,
                  "send data error")) {
        return;
    }
    upload->bodyRead += taken;
    upload->sent += static_cast<uint32_t>(taken);
    if (upload->bodyRead >= upload->body.size()) {
        upload->body.clear();
        upload->bodyRead = 0;
    }
    if (upload->callback != nullptr && upload->callback(upload->handle, upload->userData, QEN_HTTP_E_UPLOAD_DOING) == 0) {
        (void)QEN_HTTP_ClientDisconnect(upload->session);
        return;
    }
    if (upload->sent == upload->total) {
        QueueClosing(upload);
        // A request sent again (after a challenge or redirect) starts from the first byte.
        if (fseeko(upload->file, 0, SEEK_SET) != 0) {
            End(upload, QEN_HTTP_E_UPLOAD_READFAIL, QEN_HTTP_ERR_FILE, "operate file error");
        }
    }
}

void OnSendSuccess(Upload* upload)
{
    if (upload->multipart == 0) {
        return; // the probe carries no body
    }
    if (Wrapped(upload) && !upload->partSent) {
        if (!PartHeader(upload, &upload->part)) {
            End(upload, QEN_HTTP_E_UPLOAD_FORMATFAIL, 0, "kelto_snprintf_s error");
            return;
        }
        upload->partRead = 0;
        upload->partSent = true;
    }
    if (upload->partRead < upload->part.size()) {
        size_t taken = 0;
        if (SendSome(upload, reinterpret_cast<const uint8_t*>(upload->part.data()) + upload->partRead,
                     upload->part.size() - upload->partRead, &taken, "send body error")) {
            upload->partRead += taken;
        }
        return;
    }
    if (upload->closingQueued) {
        return;
    }
    if (upload->mode == Mode::File) {
        if (upload->sent < upload->total) {
            SendFileStep(upload);
        }
        return;
    }
    if (upload->bodyRead < upload->body.size()) {
        size_t taken = 0;
        if (!SendSome(upload, upload->body.data() + upload->bodyRead, upload->body.size() - upload->bodyRead, &taken,
                      "send body error")) {
            return;
        }
        upload->bodyRead += taken;
        upload->sent += static_cast<uint32_t>(taken);
        if (upload->sent == upload->total) {
            QueueClosing(upload);
        }
    }
}

void OnNeedAccount(Upload* upload, const HTTP_AUTH_PAIR_S* pair, uint32_t kind)
{
    if (pair == nullptr) {
        // Nothing to answer the challenge with: waiting would only end with the server's time-out.
        End(upload, QEN_HTTP_E_UPLOAD_UNAUTHOR, QEN_HTTP_ERR_UNAUTHORIZED, "authenticate failed!");
        return;
    }
    if (upload->multipart == 0 && SwitchHeaders(upload) != QEN_HTTP_OK) {
        End(upload, QEN_HTTP_E_UPLOAD_SERVERFAIL, 0, "SetCredential error");
        return;
    }
    if (pair != nullptr &&
        QEN_HTTP_ClientSetCredential(upload->session, pair->pszUserName, pair->pszPassword, kind) != QEN_HTTP_OK) {
        End(upload, QEN_HTTP_E_UPLOAD_SERVERFAIL, 0, "SetCredential error");
        return;
    }
    (void)PrepareResend(upload);
}

void OnComplete(Upload* upload)
{
    uint32_t status = 0;
    if (QEN_HTTP_ClientGetStatusLine(upload->session, nullptr, 0, &status, nullptr, 0) != QEN_HTTP_OK) {
        End(upload, QEN_HTTP_E_UPLOAD_SERVERFAIL, 0, "GetStatusLine error");
        return;
    }
    if (status == 301 || status == 302 || status == 303 || status == 305 || status == 307) {
        (void)PrepareResend(upload);
        return;
    }
    if (status == 100) {
        return;
    }
    if (status != 200 && status != 204 && status != 206) {
        upload->result = 0;
        End(upload, QEN_HTTP_E_UPLOAD_SERVERFAIL, QEN_HTTP_ERR_FAILED, "server refused the upload");
        return;
    }
    if (upload->multipart == 0) {
        // The server took the probe without asking for credentials: the body goes on the same session.
        if (SwitchHeaders(upload) != QEN_HTTP_OK) {
            End(upload, QEN_HTTP_E_UPLOAD_SERVERFAIL, 0, "SetCredential error");
            return;
        }
        if (!PrepareResend(upload)) {
            return;
        }
        if (QEN_HTTP_ClientSendHead(upload->session) != QEN_HTTP_OK) {
            End(upload, QEN_HTTP_E_UPLOAD_SENDFAIL, 0, "send head error");
        }
        return;
    }
    upload->result = 1;
    upload->ended = true;
    if (upload->callback != nullptr &&
        upload->callback(upload->handle, upload->userData, QEN_HTTP_E_UPLOAD_SUCCESS) == 0) {
        (void)QEN_HTTP_ClientDisconnect(upload->session);
    }
    if (upload->synchronous != 0) {
        upload->done.Post();
    }
}

void UploadCallBack(uint32_t session, void* userData, uint32_t state)
{
    HTTP_LOG(HTTP_LOG_TRACE, "[%s-%d]: UPLOAD_ClientCallBack httphandle = %x enClientState %u\n", HTTP_FILE, __LINE__,
             session, state);
    std::lock_guard<std::mutex> lock(g_uploadMutex);
    Upload* upload = UploadOf(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(userData)));
    if (upload == nullptr || upload->session != session) {
        return;
    }
    if (state == QEN_HTTP_STOP_SESSION) {
        upload->stop.Post();
        return;
    }
    if (upload->stopping != 0 || upload->ended) {
        return;
    }
    switch (state) {
    case QEN_HTTP_CONNECT_SUCCESS:
        if (QEN_HTTP_ClientSendHead(session) != QEN_HTTP_OK) {
            End(upload, QEN_HTTP_E_UPLOAD_SENDFAIL, 0, "send head error");
        }
        break;
    case QEN_HTTP_CONNECT_FAIL:
        End(upload, QEN_HTTP_E_UPLOAD_CONNECTFAIL, QEN_HTTP_ERR_CONNECT, "connect failed!");
        break;
    case QEN_HTTP_SEND_SUCCESS:
        OnSendSuccess(upload);
        break;
    case QEN_HTTP_AUTHEN_NEEDACCOUNT:
        OnNeedAccount(upload, upload->server, 0);
        break;
    case QEN_HTTP_AUTHEN_PROXYNEEDACCOUNT:
        OnNeedAccount(upload, upload->proxy, 1);
        break;
    case QEN_HTTP_AUTHEN_UNAUTHOR:
    case QEN_HTTP_AUTHEN_PROXYUNAUTHOR:
        End(upload, QEN_HTTP_E_UPLOAD_UNAUTHOR, QEN_HTTP_ERR_UNAUTHORIZED, "authenticate failed!");
        break;
    case QEN_HTTP_NEED_BUF:
    case QEN_HTTP_BUF_FULL:
    case QEN_HTTP_RCV_DOING:
        break;
    case QEN_HTTP_RCV_COMPLETE:
        OnComplete(upload);
        break;
    case QEN_HTTP_RCV_FAIL:
        End(upload, QEN_HTTP_E_UPLOAD_SERVERFAIL, QEN_HTTP_ERR_SERVER, "receive failed!!");
        break;
    case QEN_HTTP_INTERRUPT:
    case QEN_HTTP_DISCONNECT:
        if (upload->result == 0) {
            End(upload, QEN_HTTP_E_UPLOAD_SENDFAIL, QEN_HTTP_ERR_NETWORK, "connect be interrupted!");
        }
        break;
    default:
        End(upload, QEN_HTTP_E_UPLOAD_SERVERFAIL, QEN_HTTP_ERR_FAILED, "bad transfer state!!");
        break;
    }
}

uint32_t FreeUpload(Upload* upload)
{
    {
        std::lock_guard<std::mutex> lock(g_uploadMutex);
        upload->stopping = 1;
    }
    TransferStopSession(upload->session, &upload->stop);
    if (upload->clientRef) {
        QEN_HTTP_ClientUnInit();
    }
    std::lock_guard<std::mutex> lock(g_uploadMutex);
    upload->done.Destroy();
    upload->stop.Destroy();
    TransferFreeAuth(upload->server);
    TransferFreeAuth(upload->proxy);
    if (upload->file != nullptr) {
        (void)ZORP_Fclose(upload->file);
    }
    if (!upload->body.empty()) {
        (void)kelto_memset_s(upload->body.data(), upload->body.size(), 0, upload->body.size());
    }
    upload->ulMagic = 0;
    HTTPINST_DestroyHandle(upload->handle);
    delete upload;
    return QEN_HTTP_OK;
}

// Opens and measures the file.
uint32_t OpenFile(Upload* upload)
{
    upload->file = ZORP_Fopen(upload->path.c_str(), "rb");
    if (upload->file == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]:open file error!\n", HTTP_FILE, __LINE__);
        if (upload->callback != nullptr) {
            (void)upload->callback(upload->handle, upload->userData, QEN_HTTP_E_UPLOAD_OPENFAIL);
        }
        return QEN_HTTP_ERR_FILE;
    }
    if (fseeko(upload->file, 0, SEEK_END) != 0) {
        return QEN_HTTP_ERR_FILE;
    }
    const off_t length = ftello(upload->file);
    if (length < 1 || length >= static_cast<off_t>(0x80000000u) || fseeko(upload->file, 0, SEEK_SET) != 0) {
        return QEN_HTTP_ERR_FILE;
    }
    upload->total = static_cast<uint32_t>(length);
    const size_t slash = upload->path.rfind('/');
    upload->fileName = slash == std::string::npos || slash == 0 ? upload->path : upload->path.substr(slash + 1);
    return QEN_HTTP_OK;
}

uint32_t Start(uint32_t* handle, const char* path, const uint8_t* buffer, uint32_t length, const char* url,
               uint32_t synchronous, const char* user, const char* password, QEN_HTTP_TRANS_CALLBACK callback,
               uintptr_t userData, QEN_HTTP_TRANS_PARA* parameters)
{
    if (url == nullptr || synchronous > 1 || parameters == nullptr || (handle == nullptr && path == nullptr) ||
        (handle == nullptr && synchronous == 0)) {
        return QEN_HTTP_ERR_PARA;
    }
    if ((handle == nullptr || path == nullptr) && (buffer == nullptr || length == 0)) {
        return QEN_HTTP_ERR_PARA;
    }
    auto* upload = new (std::nothrow) Upload;
    if (upload == nullptr) {
        return QEN_HTTP_ERR_NO_MEMORY;
    }
    uint32_t result = QEN_HTTP_ClientInit(nullptr);
    if (result != QEN_HTTP_OK) {
        delete upload;
        return result;
    }
    upload->clientRef = true;
    upload->handle = HTTPINST_CreateHandle(upload, HTTPINST_TYPE_UPLOAD);
    if (upload->handle == QEN_HTTP_INVALID_HANDLE) {
        QEN_HTTP_ClientUnInit();
        delete upload;
        return QEN_HTTP_ERR_TABLE_FULL;
    }
    if (handle != nullptr) {
        *handle = upload->handle;
    }
    upload->synchronous = synchronous;
    upload->callback = callback;
    upload->userData = userData;
    auto fail = [&](uint32_t code) {
        (void)FreeUpload(upload);
        if (handle != nullptr) {
            *handle = QEN_HTTP_INVALID_HANDLE;
        }
        return code;
    };
    if (!upload->done.Make() || !upload->stop.Make()) {
        return fail(QEN_HTTP_ERR_SEMAPHORE);
    }
    try {
        if (handle != nullptr && path != nullptr) {
            upload->mode = Mode::File;
            upload->path = path;
        } else {
            upload->mode = handle != nullptr ? Mode::Buffer : Mode::NamedBuffer;
            if (handle == nullptr) {
                upload->fileName = path;
            }
            upload->body.assign(buffer, buffer + length);
            upload->total = length;
        }
    } catch (const std::bad_alloc&) {
        return fail(QEN_HTTP_ERR_NO_MEMORY);
    }
    result = TransferCopyAuth(&upload->server, user, password);
    if (result == QEN_HTTP_OK && parameters->pstProxyAuth != nullptr) {
        result = TransferCopyAuth(&upload->proxy, parameters->pstProxyAuth->pszUserName,
                                  parameters->pstProxyAuth->pszPassword);
    }
    if (result == QEN_HTTP_OK && upload->mode == Mode::File) {
        result = OpenFile(upload);
    }
    if (result != QEN_HTTP_OK) {
        return fail(result);
    }
    if (upload->mode != Mode::Buffer) {
        upload->mime = FileExtensionToMimeType(GetFileExtensionFromFileName(upload->fileName.c_str()));
    }
    result = QEN_HTTP_ClientCreat(&upload->session, UploadCallBack,
                                  reinterpret_cast<void*>(static_cast<uintptr_t>(upload->handle)));
    if (result != QEN_HTTP_OK) {
        upload->session = QEN_HTTP_INVALID_HANDLE;
    }
    if (result == QEN_HTTP_OK && parameters->pstProxy != nullptr) {
        result = QEN_HTTP_ClientSetProxy(upload->session, parameters->pstProxy, parameters->usProxyPort);
    }
    if (result == QEN_HTTP_OK) {
        result = QEN_HTTP_ClientSetRequestLine(upload->session, "POST", url, "HTTP/1.1");
    }
    if (result == QEN_HTTP_OK) {
        result = QEN_HTTP_ClientSetHeader(upload->session, "Accept", kAccept);
    }
    if (result == QEN_HTTP_OK) {
        if (upload->server != nullptr) {
            upload->multipart = 0;
            result = QEN_HTTP_ClientSetHeader(upload->session, "Content-Length", "0");
        } else {
            upload->multipart = 1;
            uint32_t bodyLength = 0;
            result = BodyLength(upload, &bodyLength);
            if (result == QEN_HTTP_OK) {
                result = QEN_HTTP_ClientSetHeader(upload->session, "Content-Type", ContentType(upload));
            }
            if (result == QEN_HTTP_OK) {
                result = QEN_HTTP_ClientSetHeader(upload->session, "Content-Length",
                                                  std::to_string(bodyLength).c_str());
            }
        }
    }
    if (result == QEN_HTTP_OK) {
        result = TransferApplySettings(upload->session, parameters, 30, false);
    }
    if (result != QEN_HTTP_OK) {
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: httpClientUploadSetHttpParam  fail %x \n", HTTP_FILE, __LINE__, result);
        return fail(result);
    }
    result = QEN_HTTP_ClientConnectTo(upload->session);
    if (result != QEN_HTTP_OK) {
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: QEN_HTTP_ClientStartUploadWithLocalIp: ClientConnectTo fail(%d)\n",
                 HTTP_FILE, __LINE__, result);
        return fail(result);
    }
    if (synchronous == 0) {
        return QEN_HTTP_OK;
    }
    upload->done.Wait();
    uint32_t error = 0;
    {
        std::lock_guard<std::mutex> lock(g_uploadMutex);
        if (upload->result == 1) {
            error = QEN_HTTP_OK;
        } else {
            error = upload->error != 0 ? upload->error : QEN_HTTP_ERR_FAILED;
        }
    }
    if (error != QEN_HTTP_OK || handle == nullptr) {
        // Without a handle nobody else could stop it.
        (void)FreeUpload(upload);
        if (handle != nullptr) {
            *handle = QEN_HTTP_INVALID_HANDLE;
        }
    }
    return error;
}

uint32_t SizeOf(uint32_t handle, uint32_t* size, bool total)
{
    if (size == nullptr) {
        return QEN_HTTP_ERR_HANDLE;
    }
    void* record = nullptr;
    uint32_t result = HTTPINST_GetValidHandle(handle, &record, HTTP_UPLOAD_MAGIC);
    if (result != QEN_HTTP_OK) {
        return result;
    }
    auto* upload = static_cast<Upload*>(record);
    *size = total ? upload->total : upload->sent;
    return QEN_HTTP_OK;
}

} // namespace

extern "C" {

QEN_HTTP_API uint32_t QEN_HTTP_ClientStartUpload2(uint32_t* handle, const char* path, const uint8_t* buffer,
                                                  uint32_t length, const char* url, uint32_t synchronous,
                                                  const char* user, const char* password,
                                                  QEN_HTTP_TRANS_CALLBACK callback, uintptr_t userData,
                                                  QEN_HTTP_TRANS_PARA* parameters)
{
    return Start(handle, path, buffer, length, url, synchronous, user, password, callback, userData, parameters);
}

QEN_HTTP_API uint32_t QEN_HTTP_ClientStartUploadEx(uint32_t* handle, const char* path, const uint8_t* buffer,
                                                   uint32_t length, const char* url, uint32_t synchronous,
                                                   QEN_HTTP_PROXY_S* proxy, uint16_t proxyPort,
                                                   QEN_HTTP_AUTH_S* serverAuth, QEN_HTTP_AUTH_S* proxyAuth,
                                                   QEN_HTTP_ADDR_S* localAddr, QEN_HTTP_TRANS_CALLBACK callback,
                                                   uintptr_t userData, uint32_t timeout, QEN_HTTP_DNS_FUNC dnsFunc)
{
    if (serverAuth == nullptr) {
        return QEN_HTTP_ERR_PARA;
    }
    QEN_HTTP_TRANS_PARA parameters{};
    parameters.pstProxy = proxy;
    parameters.usProxyPort = proxyPort;
    parameters.pstProxyAuth = proxyAuth;
    parameters.pstLocalAddr = localAddr;
    parameters.ulTimeout = timeout;
    parameters.pfnDnsFunc = dnsFunc;
    return Start(handle, path, buffer, length, url, synchronous, serverAuth->pszUserName, serverAuth->pszPassword,
                 callback, userData, &parameters);
}

QEN_HTTP_API uint32_t QEN_HTTP_ClientStartUploadWithLocalIp(uint32_t* handle, const char* path,
                                                            const uint8_t* buffer, uint32_t length, const char* url,
                                                            uint32_t synchronous, QEN_HTTP_PROXY_S* proxy,
                                                            uint16_t proxyPort, QEN_HTTP_AUTH_S* serverAuth,
                                                            QEN_HTTP_AUTH_S* proxyAuth, QEN_HTTP_ADDR_S* localAddr,
                                                            QEN_HTTP_TRANS_CALLBACK callback, uintptr_t userData)
{
    return QEN_HTTP_ClientStartUploadEx(handle, path, buffer, length, url, synchronous, proxy, proxyPort,
                                        serverAuth, proxyAuth, localAddr, callback, userData, 0, nullptr);
}

QEN_HTTP_API uint32_t QEN_HTTP_ClientStartUploadByProxy(uint32_t* handle, const char* path, const uint8_t* buffer,
                                                        uint32_t length, const char* url, uint32_t synchronous,
                                                        QEN_HTTP_PROXY_S* proxy, uint16_t proxyPort,
                                                        QEN_HTTP_AUTH_S* serverAuth, QEN_HTTP_AUTH_S* proxyAuth,
                                                        QEN_HTTP_TRANS_CALLBACK callback, uintptr_t userData)
{
    return QEN_HTTP_ClientStartUploadEx(handle, path, buffer, length, url, synchronous, proxy, proxyPort,
                                        serverAuth, proxyAuth, nullptr, callback, userData, 0, nullptr);
}

QEN_HTTP_API uint32_t QEN_HTTP_ClientStartUpload(uint32_t* handle, const char* path, const uint8_t* buffer,
                                                 uint32_t length, const char* url, uint32_t synchronous,
                                                 const char* user, const char* password,
                                                 QEN_HTTP_TRANS_CALLBACK callback, uintptr_t userData)
{
    QEN_HTTP_TRANS_PARA parameters{};
    return Start(handle, path, buffer, length, url, synchronous, user, password, callback, userData, &parameters);
}

QEN_HTTP_API uint32_t QEN_HTTP_ClientUploadFileBuf(const char* name, const uint8_t* buffer, uint32_t length,
                                                   const char* url, QEN_HTTP_PROXY_S* proxy, uint16_t proxyPort,
                                                   QEN_HTTP_AUTH_S* serverAuth, QEN_HTTP_AUTH_S* proxyAuth,
                                                   QEN_HTTP_ADDR_S* localAddr, QEN_HTTP_TRANS_CALLBACK callback,
                                                   uintptr_t userData)
{
    if (name == nullptr) {
        return QEN_HTTP_ERR_PARA;
    }
    return QEN_HTTP_ClientStartUploadEx(nullptr, name, buffer, length, url, 1, proxy, proxyPort, serverAuth,
                                        proxyAuth, localAddr, callback, userData, 0, nullptr);
}

QEN_HTTP_API uint32_t QEN_HTTP_ClientStopUpload(uint32_t handle)
{
    HTTP_LOG(HTTP_LOG_TRACE, "[%s-%d]: QEN_HTTP_ClientStopUpload: hUploadModule(%u)\n", HTTP_FILE, __LINE__, handle);
    void* record = nullptr;
    uint32_t result = HTTPINST_GetValidHandle(handle, &record, HTTP_UPLOAD_MAGIC);
    if (result != QEN_HTTP_OK) {
        return result;
    }
    return FreeUpload(static_cast<Upload*>(record));
}

QEN_HTTP_API uint32_t QEN_HTTP_ClientGetUploadedFileSize(uint32_t handle, uint32_t* size)
{
    return SizeOf(handle, size, false);
}

QEN_HTTP_API uint32_t QEN_HTTP_ClientGetTotalFileSizeOfUpload(uint32_t handle, uint32_t* size)
{
    return SizeOf(handle, size, true);
}

QEN_HTTP_API uint32_t QEN_HTTP_UploadGetHeader(uint32_t handle, const char* name, uint32_t index, char* buffer,
                                               uint32_t size)
{
    Upload* upload = UploadOf(handle);
    if (upload == nullptr) {
        return QEN_HTTP_ERR_HANDLE;
    }
    return QEN_HTTP_ClientGetHeader(upload->session, name, index, buffer, size);
}

} // extern "C"
