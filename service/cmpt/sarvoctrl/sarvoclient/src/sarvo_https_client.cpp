// The HTTPS client object over the HTTPS client library: TLS parameter set, session, one request at a time and the
// library's state reports turned into subscribed events; the library's log printer.
#include "sarvo_https_client.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "kelto_os_adapter.h"
#include "qen_http_client.h"
#include "qen_https.h"
#include "sarvo_internal.h"
#include "sarvo_trust.h"

std::atomic<uint32_t> CHttpsClient::m_ulModule{0};

namespace {

constexpr uint32_t kHandshakeTimeoutS = 9;
constexpr uint32_t kSessionTimeout = 300;
constexpr uint32_t kConnectPollMs = 10;
constexpr uint32_t kCipherMax = 128;
constexpr uint32_t kHeaderNameSize = 64;
constexpr uint32_t kHeaderValueSize = 256;
// The library's level of its trace lines.
constexpr uint32_t kHttpTraceLevel = 5;

QEN_HTTPS_CTL_PARA_S* Set(uintptr_t handle) { return reinterpret_cast<QEN_HTTPS_CTL_PARA_S*>(handle); }

// Copies text into a field of size bytes; a text that does not fit leaves the field empty.
void BoundedCopy(char* field, size_t size, const char* text) {
    field[0] = '\0';
    if (text == nullptr) return;
    size_t len = strnlen(text, size);
    if (len >= size) return;
    std::memcpy(field, text, len + 1);
}

}  // namespace

bool SarvoHeaderText(const char* text, bool blanks) {
    if (text == nullptr) return false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        if (*p < 0x20 || *p == 0x7F || (!blanks && *p == ' ')) return false;
    }
    return true;
}

namespace {

// Markers whose value runs to the line end: the session id, cookies and authorization values.
constexpr const char* kLineMarkers[] = {"Cookie:", "Authorization:", "SessionID:"};
// JSON values of request bodies and answers that are secrets: masked up to their closing quote.
constexpr const char* kJsonMarkers[] = {"\"password\":\"", "\"key\":\"", "\"IV\":\"", "\"sessionID\":\"",
                                        "\"newSessionID\":\"", "\"transmitID\":\"", "\"controlID\":\"",
                                        "\"tmpKey\":\""};

// The end of the value that starts at begin: the line end for header markers, the closing quote (one not escaped
// by a backslash) for JSON markers; npos when there is none.
size_t ValueEnd(const std::string& text, size_t begin, bool json) {
    if (!json) return text.find("\r\n", begin);
    for (size_t i = begin; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '"') {
            return i;
        }
    }
    return std::string::npos;
}

// Masks every value after marker; false when a value has no end and endAtText is false (it must not be shown).
bool MaskAfter(std::string* text, const char* marker, bool json, bool endAtText) {
    size_t markerLen = std::strlen(marker);
    size_t from = 0;
    for (size_t pos = text->find(marker, from); pos != std::string::npos; pos = text->find(marker, from)) {
        size_t begin = pos + markerLen;
        size_t stop = ValueEnd(*text, begin, json);
        if (stop == std::string::npos) {
            if (!endAtText) return false;
            stop = text->size();
        }
        for (size_t i = begin; i < stop; ++i) (*text)[i] = '*';
        from = stop;
    }
    return true;
}

}  // namespace

bool SarvoMaskHttpLogLine(const char* line, std::string* out) {
    out->assign(line);
    for (const char* marker : kLineMarkers) {
        // A session id without its line end is not shown at all (its end is unknown); other values end with the
        // text.
        bool sessionId = std::strcmp(marker, "SessionID:") == 0;
        if (!MaskAfter(out, marker, false, !sessionId)) {
            kelto_memset_s(out->data(), out->size(), 0, out->size());
            out->clear();
            return false;
        }
    }
    for (const char* marker : kJsonMarkers) MaskAfter(out, marker, true, true);
    return true;
}

namespace {

void PrintHttpLine(uint32_t level, const char* line) {
    if (line == nullptr || line[0] == '\0') {
        SARVO_LOG("HTTP", level, "NULL string");
        return;
    }
    std::string masked;
    if (!SarvoMaskHttpLogLine(line, &masked)) {
        SARVO_LOG("HTTP", level, "no return after session");
        return;
    }
    // The library's own line end would show as an escape: the log line ends here anyway.
    const size_t keep = masked.find_last_not_of("\r\n");
    SARVO_LOG("HTTP", level, "%.*s", static_cast<int>(keep == std::string::npos ? 0 : keep + 1), masked.c_str());
    kelto_memset_s(masked.data(), masked.size(), 0, masked.size());
}

}  // namespace

extern "C" void QEN_FN_HTTP_LOG_PRINTF(const char* line) { PrintHttpLine(SARVO_LOG_INF, line); }

extern "C" void QEN_FN_HTTP_LOG_PRINTF_EX(uint32_t level, const char* line) {
    // The library's trace (some twenty lines for every request, so every upload of a share) is debug; its events
    // and its own errors stay information, as they were: what the library calls an error is often none of the
    // client's (a peer closing a connection it kept).
    PrintHttpLine(level >= kHttpTraceLevel ? SARVO_LOG_DBG : SARVO_LOG_INF, line);
}

CHttpsClient::CHttpsClient() {
    sendBuffer_ = static_cast<uint8_t*>(std::calloc(1, kSendBufferSize + 1));
    recvBuffer_ = static_cast<uint8_t*>(std::calloc(1, kRecvBufferSize + 1));
}

CHttpsClient::~CHttpsClient() {
    if (usbHandles_.load()) {
        // The dongle's session ends with the object; its handles are not the library's.
        if (m_hHttpHandle.load() != 0 || hCtlParaHnd.load() != 0) CloseClientSessionForUsb();
    } else {
        if (m_hHttpHandle.load() != 0) StopSession(m_hHttpHandle.exchange(0));
        if (hCtlParaHnd.load() != 0) QEN_HTTPS_DestroyCtlPara(Set(hCtlParaHnd.exchange(0)));
    }
    StopUsbEvents();
    // The library raises the end of a connected session's stop later, on its own thread, with this object.
    WaitForStops();
    if (sendBuffer_ != nullptr) {
        kelto_memset_s(sendBuffer_, kSendBufferSize + 1, 0, kSendBufferSize + 1);
        std::free(sendBuffer_);
    }
    if (recvBuffer_ != nullptr) {
        kelto_memset_s(recvBuffer_, kRecvBufferSize + 1, 0, kRecvBufferSize + 1);
        std::free(recvBuffer_);
    }
}

bool CHttpsClient::UsbMode() const { return m_ulModule.load() == 1; }

// ---- Dispatching operations ----

uint32_t CHttpsClient::Init() { return UsbMode() ? InitForUsb() : InitForNet(); }

uint32_t CHttpsClient::UnInit() {
    if (UsbMode()) return UnInitForUsb();
    CloseClientSession();
    // The library's thread must have ended the session before the client may stop it.
    WaitForStops();
    QEN_HTTP_ClientUnInit();
    QEN_HTTPS_Uninit();
    return SARVO_OK;
}

uint32_t CHttpsClient::CreatCtlHandle(uint8_t verify, const char* caFile) {
    return UsbMode() ? CreatCtlHandleForUsb(verify, caFile) : CreatCtlHandleForNet(verify, caFile);
}

uint32_t CHttpsClient::CreatClientSession(uint8_t verify, const char* caFile) {
    return UsbMode() ? CreatClientSessionForUsb(verify, caFile) : CreatClientSessionForNet(verify, caFile);
}

uint32_t CHttpsClient::CloseClientSession() {
    if (UsbMode()) return CloseClientSessionForUsb();
    if (uintptr_t set = hCtlParaHnd.exchange(0); set != 0) {
        SARVO_LOG_DATA(SARVO_LOG_DBG, "QEN_HTTPS_DestroyCtlPara hCtlParaHnd: 0x%jx", static_cast<uintmax_t>(set));
        // The session goes first: its connection must not outlive the TLS set it uses.
        if (uint32_t handle = m_hHttpHandle.exchange(0); handle != 0) {
            SARVO_LOG_DATA(SARVO_LOG_DBG, "QEN_HTTP_ClientStop m_hHttpHandle: 0x%x", handle);
            StopSession(handle);
        }
        QEN_HTTPS_DestroyCtlPara(Set(set));
    } else if (uint32_t handle = m_hHttpHandle.exchange(0); handle != 0) {
        SARVO_LOG_DATA(SARVO_LOG_DBG, "QEN_HTTP_ClientStop m_hHttpHandle: 0x%x", handle);
        StopSession(handle);
    }
    enConnectionStatus = 0;
    return SARVO_OK;
}

uint32_t CHttpsClient::Connect(const char* url, uint32_t timeoutMs) {
    {
        // Confirmations of an earlier connection's sends never come on this one.
        std::lock_guard<std::mutex> hold(sendLock_);
        sendsOwed_ = 0;
        staleSends_ = 0;
    }
    return UsbMode() ? ConnectForUsb(url, timeoutMs) : ConnectForNet(url, timeoutMs);
}

uint32_t CHttpsClient::DisConnect() {
    enConnectionStatus = 0;
    bodyLength_ = 0;
    receivedLength_ = 0;
    remaining_ = 0;
    sentOffset_ = 0;
    if (UsbMode()) return DisConnectForUsb();
    return QEN_HTTP_ClientDisconnect(m_hHttpHandle.load());
}

uint32_t CHttpsClient::stop() { return UsbMode() ? stopForUsb() : StopSession(m_hHttpHandle.load()); }

uint32_t CHttpsClient::SetRequestLine(const char* method, const char* uri, const char* version) {
    // Nothing from outside may end the line or add one: no control character, and no blank in the target.
    if (!SarvoHeaderText(method, false) || !SarvoHeaderText(uri, false) || !SarvoHeaderText(version, false)) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "request line refused: a part holds a control character or a blank");
        return SARVO_ERR;
    }
    if (UsbMode()) return SetRequestLineForUsb(method, uri, version);
    return QEN_HTTP_ClientSetRequestLine(m_hHttpHandle.load(), method, uri, version);
}

uint32_t CHttpsClient::DeleteAllHeader() {
    if (UsbMode()) return DeleteAllHeaderForUsb();
    QEN_HTTP_ClientDelAllHeader(m_hHttpHandle.load());
    return SARVO_OK;
}

uint32_t CHttpsClient::SetHeader(const char* name, const char* value) {
    // A value that held a line end would add headers of the sender's choosing (a session id from the terminal).
    if (!SarvoHeaderText(name, false) || !SarvoHeaderText(value, true)) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "header %s refused: its name or value holds a control character",
                       SarvoHeaderText(name, false) ? name : "?");
        return SARVO_ERR;
    }
    if (UsbMode()) return SetHeaderForUsb(name, value);
    char nameField[kHeaderNameSize];
    char valueField[kHeaderValueSize];
    BoundedCopy(nameField, sizeof nameField, name);
    BoundedCopy(valueField, sizeof valueField, value);
    uint32_t ret = QEN_HTTP_ClientSetHeader(m_hHttpHandle.load(), nameField, valueField);
    // The value may be a session id.
    kelto_memset_s(valueField, sizeof valueField, 0, sizeof valueField);
    return ret;
}

uint32_t CHttpsClient::InitDefaultHeader() {
    uint32_t ret = DeleteAllHeader();
    if (ret != SARVO_OK) return ret;
    static const char* const kDefaults[][2] = {
        {"X-Requested-With", "XMLHttpRequest"}, {"TermType", "VELKARO"}, {"Content-Type", "application/octet-stream"}};
    for (const auto& header : kDefaults) {
        ret = SetHeader(header[0], header[1]);
        if (ret != SARVO_OK) return ret;
    }
    return SARVO_OK;
}

uint32_t CHttpsClient::Send(const uint8_t* data, uint32_t length) {
    return UsbMode() ? SendForUsb(data, length) : SendForNet(data, length);
}

// Over USB the dongle sends the body and reads the response itself.
uint32_t CHttpsClient::SendBody() { return UsbMode() ? SARVO_OK : SendBodyForNet(); }

uint32_t CHttpsClient::GetBody(uint32_t handle) { return UsbMode() ? SARVO_OK : GetBodyForNet(handle); }

uint32_t CHttpsClient::GetHeader(const char* name, uint32_t index, char* value, uint32_t size) {
    if (UsbMode()) return SARVO_OK;
    return QEN_HTTP_ClientGetHeader(m_hHttpHandle.load(), name, index, value, size);
}

bool CHttpsClient::StatusRefused() const {
    if (UsbMode()) return false;
    const uint32_t status = httpStatus_.load();
    return status < 200 || status > 299;
}

int32_t CHttpsClient::Recv(uint8_t* buffer, uint32_t size) {
    uint32_t received = receivedLength_.load();
    if (buffer == nullptr || recvBuffer_ == nullptr || received == 0) return -1;
    uint32_t n = size < received ? size : received;
    std::memcpy(buffer, recvBuffer_, n);
    return static_cast<int32_t>(n);
}

uint32_t CHttpsClient::GetHttpResponse() {
    // The dongle's reports carry no status line.
    if (UsbMode()) return SARVO_ERR;
    uint32_t status = 0;
    uint32_t ret = QEN_HTTP_ClientGetStatusLine(m_hHttpHandle.load(), nullptr, 0, &status, nullptr, 0);
    if (ret == SARVO_OK) httpStatus_ = status;
    return ret;
}

uint32_t CHttpsClient::SubscribeEvent(uint32_t eventId, SARVO_HTTP_EVENT_FUNC callback, void* userData) {
    if (eventId >= HTTP_EVENT_BUTT || callback == nullptr) return 0;
    Subscription& s = subscriptions_[eventId];
    s.subscribed = 0;
    s.callback = callback;
    s.userData = userData;
    s.subscribed = 1;
    return 1;
}

namespace {
// True on the library's thread while it runs one of our callbacks.
thread_local bool t_inHttpCallback = false;
}  // namespace

uint32_t CHttpsClient::StopSession(uint32_t handle) {
    // A failed connect stops the session and the close stops it again: the library ends it once, and a second
    // stop it takes before that raises nothing.
    if (handle != 0 && stoppedHandle_.exchange(handle) == handle) return SARVO_OK;
    {
        std::lock_guard<std::mutex> hold(stopLock_);
        ++stopsPending_;
    }
    uint32_t ret = QEN_HTTP_ClientStop(handle);
    // Only a stop handed to the library's thread (0) raises its end event.
    if (ret != SARVO_OK) {
        uint32_t refused = handle;
        stoppedHandle_.compare_exchange_strong(refused, 0);
        std::lock_guard<std::mutex> hold(stopLock_);
        --stopsPending_;
        stopsDone_.notify_all();
    }
    return ret;
}

void CHttpsClient::WaitForStops() {
    if (t_inHttpCallback) return;
    std::unique_lock<std::mutex> hold(stopLock_);
    if (!stopsDone_.wait_for(hold, std::chrono::seconds(5), [this] { return stopsPending_ == 0; })) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "%u session stop(s) not ended by the https library", stopsPending_);
    }
}

void CHttpsClient::HttpCallback(uint32_t handle, void* object, uint32_t state) {
    auto* self = static_cast<CHttpsClient*>(object);
    if (self == nullptr) return;
    t_inHttpCallback = true;
    // Dongle reports come through recvFromUsb; the library only serves the network variant.
    if (m_ulModule.load() == 0) self->HttpCallbackForNet(handle, static_cast<int>(state));
    t_inHttpCallback = false;
    if (state == QEN_HTTP_STOP_SESSION) {
        // The last use of this object for that session: a waiting owner may free it once the lock is released.
        std::lock_guard<std::mutex> hold(self->stopLock_);
        if (self->stopsPending_ > 0) --self->stopsPending_;
        self->stopsDone_.notify_all();
    }
}

// ---- Network variant ----

uint32_t CHttpsClient::InitForNet() {
    QEN_HTTP_LogLevel(5);
    QEN_HTTP_RegisterLogFuncEx(QEN_FN_HTTP_LOG_PRINTF_EX);
    uint32_t ret = QEN_HTTPS_Init();
    if (ret != SARVO_OK) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "Call QEN_HTTPS_Init return failed!ulRet = 0x%x\n", ret);
        return ret;
    }
    ret = QEN_HTTP_ClientInit(nullptr);
    if (ret != SARVO_OK) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "Call QEN_HTTP_ClientInit return failed!ulRet = 0x%x\n", ret);
        QEN_HTTPS_Uninit();
        return ret;
    }
    for (uint32_t debugSwitch = 2; debugSwitch <= 4; ++debugSwitch) QEN_HTTP_ClientDebugSwitchSet(0, debugSwitch);
    return SARVO_OK;
}

uint32_t CHttpsClient::CreatCtlHandleForNet(uint8_t verify, const char* caFile) {
    QEN_HTTPS_CTL_PARA_S* set = nullptr;
    uint32_t ret = QEN_HTTPS_CreateCtlPara(&set);
    if (ret != SARVO_OK) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "Call QEN_HTTPS_CreateCtlPara return failed!ulRet = 0x%x\n", ret);
        return ret;
    }
    // The TLS versions are the HTTPS library's: 1.2 and later, nothing older offered to a terminal.
    const char* step = "QEN_HTTPS_SetTrustCaFile";
    bool caVerify = verify == 1 && caFile != nullptr;
    if (caVerify) {
        step = "QEN_HTTPS_SetTrustCaFile";
        ret = QEN_HTTPS_SetTrustCaFile(set, caFile, QEN_HTTPS_FILE_PEM);
    }
    if (ret == SARVO_OK) {
        step = "QEN_HTTPS_SetVerifyMode";
        ret = QEN_HTTPS_SetVerifyMode(set, caVerify ? 1 : 0);
    }
    if (ret == SARVO_OK) {
        step = "QEN_HTTPS_SetCipherList";
        uint32_t ciphers[kCipherMax];
        uint32_t count = SarvoCipherListGet(ciphers, kCipherMax);
        ret = QEN_HTTPS_SetCipherList(set, ciphers, count);
    }
    if (ret == SARVO_OK) {
        step = "QEN_HTTPS_SetSslShakeHandTimeOut";
        ret = QEN_HTTPS_SetSslShakeHandTimeOut(kHandshakeTimeoutS);
    }
    if (ret == SARVO_OK) {
        step = "QEN_HTTPS_FinalCtlPara";
        ret = QEN_HTTPS_FinalCtlPara(set);
    }
    if (ret != SARVO_OK) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "Call %s return failed!ulRet = 0x%x\n", step, ret);
        QEN_HTTPS_DestroyCtlPara(set);
        return ret;
    }
    caVerify_ = caVerify;
    hCtlParaHnd = reinterpret_cast<uintptr_t>(set);
    return SARVO_OK;
}

uint32_t CHttpsClient::CreatClientSessionForNet(uint8_t verify, const char* caFile) {
    uint32_t ret = CreatCtlHandle(verify, caFile);
    if (ret != SARVO_OK) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "Call CreatCtlHandle return failed!ulRet = 0x%x", ret);
        return ret;
    }
    uint32_t handle = 0;
    const char* step = "QEN_HTTP_ClientCreat";
    ret = QEN_HTTP_ClientCreat(&handle, HttpCallback, this);
    if (ret == SARVO_OK) {
        // The library may hand out the number of a session it has ended.
        uint32_t ended = handle;
        stoppedHandle_.compare_exchange_strong(ended, 0);
        m_hHttpHandle = handle;
        step = "QEN_HTTP_ClientSetSslCtrlHandle";
        ret = QEN_HTTP_ClientSetSslCtrlHandle(handle, hCtlParaHnd.load());
    }
    if (ret == SARVO_OK) {
        step = "QEN_HTTP_ClientSetTimeout";
        ret = QEN_HTTP_ClientSetTimeout(handle, kSessionTimeout);
    }
    if (ret != SARVO_OK) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "Call %s return failed!ulRet = 0x%x", step, ret);
        if (uint32_t made = m_hHttpHandle.exchange(0); made != 0) StopSession(made);
        QEN_HTTPS_DestroyCtlPara(Set(hCtlParaHnd.exchange(0)));
        return ret;
    }
    return SARVO_OK;
}

uint32_t CHttpsClient::ConnectForNet(const char* url, uint32_t timeoutMs) {
    SARVO_LOG_DATA(SARVO_LOG_INF, "http connect: %s", url != nullptr ? url : "");
    uint32_t ret = SetRequestLine("POST", url, "HTTP/1.1");
    if (ret != SARVO_OK) return ret;
    peer_.clear();
    SarvoTrustPeerOfUrl(url, peerKind_, &peer_);
    peerRefused_ = 0;
    enConnectionStatus = 0;
    // The configured wait bounds the TLS handshake too, above or below the library's own handshake limit.
    if (timeoutMs != 0) QEN_HTTP_ClientSetConnectTimeout(m_hHttpHandle.load(), (timeoutMs + 999) / 1000);
    QEN_HTTP_ClientSetDnsFunc(m_hHttpHandle.load(), resolver_.load());
    ret = QEN_HTTP_ClientConnectTo(m_hHttpHandle.load());
    if (ret != SARVO_OK) return ret;
    if (timeoutMs == 0) return SARVO_OK;
    // Measured on the clock: counted sleeps run long on a loaded machine.
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::milliseconds(timeoutMs);
    bool (*ended)() = waitEnded_.load();
    bool givenUp = false;
    // A refused peer's connection is dropped at once, and its disconnect report may clear the status first.
    while (enConnectionStatus.load() == 0 && peerRefused_.load() == 0 && std::chrono::steady_clock::now() < deadline) {
        if (ended != nullptr && ended()) {
            givenUp = true;
            break;
        }
        ZORP_SleepMs(kConnectPollMs);
    }
    const auto sum = static_cast<long long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    if (givenUp) {
        SARVO_LOG_DATA(SARVO_LOG_INF, "connect given up after %lld ms: a request that ends it came", sum);
        enConnectionStatus = 0;
        return SARVO_ERR;
    }
    uint32_t status = enConnectionStatus.load();
    if (status == 1 && peerRefused_.load() == 0) {
        SARVO_LOG_DATA(SARVO_LOG_INF, "enConnectionStatus is success: %u, sumTime: %lld", status, sum);
        return SARVO_OK;
    }
    SARVO_LOG_DATA(SARVO_LOG_ERR, "enConnectionStatus is not success: %u, sumTime: %lld", status, sum);
    enConnectionStatus = 0;
    return SARVO_ERR;
}

void CHttpsClient::WipeBody() {
    uint32_t length = bodyLength_.load();
    if (sendBuffer_ != nullptr && length != 0) kelto_memset_s(sendBuffer_, length, 0, length);
}

uint32_t CHttpsClient::SendForNet(const uint8_t* data, uint32_t length) {
    {
        std::lock_guard<std::mutex> hold(sendLock_);
        staleSends_ += sendsOwed_;
        // The head's confirmation may come before the send returns.
        sendsOwed_ = 1;
    }
    WipeBody();
    bodyLength_ = 0;
    remaining_ = 0;
    sentOffset_ = 0;
    if (length > kSendBufferSize || sendBuffer_ == nullptr) {
        if (length > kSendBufferSize) SARVO_LOG_DATA(SARVO_LOG_ERR, "ulDataLength[%u] is over 1M , return err", length);
        std::lock_guard<std::mutex> hold(sendLock_);
        sendsOwed_ = 0;
        return SARVO_ERR;
    }
    if (data != nullptr && length != 0) {
        std::memcpy(sendBuffer_, data, length);
        bodyLength_ = length;
        remaining_ = length;
    }
    uint32_t ret = QEN_HTTP_ClientSendHead(m_hHttpHandle.load());
    if (ret != SARVO_OK) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "Call QEN_HTTP_ClientSendHead return failed!ulRet = 0x%x", ret);
        std::lock_guard<std::mutex> hold(sendLock_);
        sendsOwed_ = 0;
    }
    return ret;
}

uint32_t CHttpsClient::SendBodyForNet() {
    uint32_t sent = 0;
    uint32_t left = remaining_.load();
    {
        std::lock_guard<std::mutex> hold(sendLock_);
        ++sendsOwed_;
    }
    uint32_t ret = QEN_HTTP_ClientSendBody(m_hHttpHandle.load(), sendBuffer_ + sentOffset_.load(), left, &sent);
    if (ret != SARVO_OK) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "Call QEN_HTTP_ClientSendBody return failed!ulRet = 0x%x", ret);
        std::lock_guard<std::mutex> hold(sendLock_);
        if (sendsOwed_ > 0) --sendsOwed_;
        return ret;
    }
    sentOffset_ += sent;
    remaining_ = sent >= left ? 0 : left - sent;
    // The body may hold a password: wiped once it is out.
    if (remaining_ == 0) WipeBody();
    return SARVO_OK;
}

uint32_t CHttpsClient::GetBodyForNet(uint32_t handle) {
    uint32_t status = 0;
    QEN_HTTP_ClientGetStatusLine(handle, nullptr, 0, &status, nullptr, 0);
    if (status >= 300 && status <= 307 && status != 304) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "lStatus = 0x%x\n", status);
        // The library sends the request again, and the body with it.
        remaining_ = bodyLength_.load();
        sentOffset_ = 0;
        return SARVO_ERR;
    }
    httpStatus_ = status;
    // The peer refused or failed the request: its body may say why (the access server's lock time), but it is no
    // answer to the request (StatusRefused).
    if (status < 200 || status > 299) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "the peer answered with status %u: the request failed", status);
    }
    std::memset(recvBuffer_, 0, kRecvBufferSize + 1);
    uint32_t length = 0;
    uint32_t ret = QEN_HTTP_ClientGetBody(handle, recvBuffer_, kRecvBufferSize, &length);
    receivedLength_ = ret == SARVO_OK ? length : 0;
    if (ret != SARVO_OK && ret != QEN_HTTP_ERR_NOT_THERE) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "Call QEN_HTTP_ClientGetBody return failed!ulRet = 0x%x", ret);
    }
    return ret;
}

uint32_t CHttpsClient::PeerRefusal(uint32_t handle) {
    if (caVerify_ || !SarvoTrustPinning()) return SARVO_OK;
    uint32_t length = 0;
    uint8_t fingerprint[QEN_HTTP_SHA256_LEN] = {};
    uint32_t ret = QEN_HTTP_ClientGetPeerCert(handle, nullptr, 0, &length, fingerprint);
    if (ret != SARVO_OK && ret != QEN_HTTP_ERR_BUFFER_SMALL) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "peer %s refused: no certificate to check (0x%x)", peer_.c_str(), ret);
        return SARVO_ERR;
    }
    return SarvoTrustCheckPeer(peer_, fingerprint);
}

void CHttpsClient::Raise(uint32_t eventId, uint32_t handle, int state) {
    Subscription& s = subscriptions_[eventId];
    if (s.subscribed.load() != 1) return;
    SARVO_HTTP_EVENT_FUNC callback = s.callback.load();
    if (callback != nullptr) callback(handle, s.userData.load(), state);
}

// True when the confirmation is the current request's; one of a replaced request, or of no send at all, is
// dropped.
bool CHttpsClient::TakeSendConfirmation() {
    std::lock_guard<std::mutex> hold(sendLock_);
    if (staleSends_ > 0) {
        --staleSends_;
        SARVO_LOG_DATA(SARVO_LOG_INF, "send confirmation of a replaced request dropped");
        return false;
    }
    if (sendsOwed_ == 0) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "send confirmation of no request dropped");
        return false;
    }
    --sendsOwed_;
    return true;
}

void CHttpsClient::HttpCallbackForNet(uint32_t handle, int state) {
    lastState_ = static_cast<uint32_t>(state);
    switch (state) {
        case QEN_HTTP_CONNECT_SUCCESS:
            if (const uint32_t refusal = PeerRefusal(handle); refusal != SARVO_OK) {
                // Nothing goes to a peer that is not the one pinned: the connection is dropped and reported as a
                // failed connect. The report comes before the marks that end Connect's wait, so that its caller
                // finds the event on the return.
                QEN_HTTP_ClientDisconnect(handle);
                Raise(HTTP_EVENT_CONNECT_FAILED, handle, QEN_HTTP_CONNECT_FAIL);
                enConnectionStatus = 2;
                peerRefused_ = refusal;
                break;
            }
            enConnectionStatus = 1;
            Raise(HTTP_EVENT_CONNECTED, handle, state);
            break;
        case QEN_HTTP_SEND_SUCCESS:
            if (enConnectionStatus.load() != 1) break;
            if (!TakeSendConfirmation()) break;
            if (remaining_ != 0) {
                SendBody();
            } else {
                Raise(HTTP_EVENT_SEND_DONE, handle, state);
            }
            break;
        case QEN_HTTP_RCV_COMPLETE:
            // The owner closed this session while its answer was on the way (a user's cancel during a request):
            // nobody waits for it, and the session's number is no longer ours to read it by.
            if (m_hHttpHandle.load() != handle) {
                SARVO_LOG_DATA(SARVO_LOG_INF, "answer of a closed session dropped");
                break;
            }
            // Read by the number that reported it: a close that runs meanwhile clears ours before the library
            // ends the session, and the answer is still whole in it.
            GetBody(handle);
            Raise(HTTP_EVENT_RECEIVE, handle, state);
            break;
        case QEN_HTTP_RCV_FAIL:
            SARVO_LOG_DATA(SARVO_LOG_ERR, "Call HttpCallback return state = %d\n", state);
            Raise(HTTP_EVENT_RECEIVE, handle, state);
            endFlag_ = 1;
            break;
        case QEN_HTTP_PROCESS_FAIL:
        case QEN_HTTP_AUTHEN_UNAUTHOR:
        case QEN_HTTP_AUTHEN_PROXYUNAUTHOR: {
            // An answer the library refused (its status line or framing), or a 401 or 407 it gave up on: the
            // request fails now, and its waiter hears it as an answer without a body.
            uint32_t status = 0;
            if (QEN_HTTP_ClientGetStatusLine(handle, nullptr, 0, &status, nullptr, 0) == SARVO_OK) {
                httpStatus_ = status;
            }
            SARVO_LOG_DATA(SARVO_LOG_ERR, "Call HttpCallback return state = %d, status %u: the request failed\n",
                           state, status);
            receivedLength_ = 0;
            Raise(HTTP_EVENT_RECEIVE, handle, state);
            endFlag_ = 1;
            break;
        }
        default: RaiseSharedState(handle, state); break;
    }
}

bool CHttpsClient::RaiseSharedState(uint32_t handle, int state) {
    switch (state) {
        case QEN_HTTP_CONNECT_FAIL:
            SARVO_LOG_DATA(SARVO_LOG_ERR, "Call HttpCallback return state = %d\n", state);
            // Reported before the status ends Connect's wait.
            Raise(HTTP_EVENT_CONNECT_FAILED, handle, state);
            enConnectionStatus = 2;
            return true;
        case QEN_HTTP_INTERRUPT:
            // The subscriber tells a close that cut a request short (an error) from a peer closing an idle one.
            SARVO_LOG_DATA(SARVO_LOG_INF, "Call HttpCallback return state = %d, errno=%d\n", state, errno);
            enConnectionStatus = 0;
            Raise(HTTP_EVENT_INTERRUPTED, handle, state);
            return true;
        case QEN_HTTP_DISCONNECT:
        case QEN_HTTP_STOP_SESSION:
            SARVO_LOG_DATA(SARVO_LOG_INF, "Call HttpCallback return state = %d\n", state);
            enConnectionStatus = 0;
            Raise(state == QEN_HTTP_DISCONNECT ? HTTP_EVENT_DISCONNECTED : HTTP_EVENT_SESSION_STOPPED, handle, state);
            return true;
        default: return false;
    }
}
