// The web control channel and its operations: three HTTPS connections to the terminal's web interface, the session
// id, the log-in and CSRF token, the keep-alive mailbox requests on the timer thread and the twelve remote-control
// operations on the main thread.
//
// Who gives a connection's request right back: the requester takes it; the send callback returns it for the
// operations that keep it only until sent, the answer callback for those that keep it until answered, the
// requester itself when sending failed or it gave up waiting. The pending kind carries a sequence number and moves
// back to "nothing pending" under the connection's answer lock, so only one side ever finishes a request, and the
// right is given back at most once per taking (semOwed).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "kelto_os_adapter.h"
#include "qen_http_client.h"
#include "sarvo_https_client.h"
#include "sarvo_session.h"
#include "sarvo_trust.h"
#include "sarvo_web_ctrl_internal.h"
#include "sarvoclient/sarvo_web_ctrl.h"

// One connection of the channel.
struct tagSARVO_S_WEB_CTRL_CONN {
    const char* name = "";
    // The request right (count 1) exists between a successful open and the release.
    ZORP_SEM_S sem{};
    std::mutex semLock;
    bool semCreated = false;
    bool semOwed = false;
    std::atomic<uint32_t> status{0};
    std::atomic<uint32_t> errorCode{0};
    // Sequence number << 32 | pending kind.
    std::atomic<uint64_t> pending{19};
    std::mutex answerLock;
    std::atomic<uint32_t> connected{0};
    std::atomic<CHttpsClient*> client{nullptr};
    // Answers come in the order of the requests on the connection: the requests sent, the answers read and the
    // place of the last request. An answer whose place is before it belongs to a request given up already.
    std::atomic<uint64_t> sent{0};
    std::atomic<uint64_t> answered{0};
    std::atomic<uint64_t> sendsDone{0};
    std::atomic<uint64_t> lastRequest{0};
};

namespace {

using Conn = tagSARVO_S_WEB_CTRL_CONN;

enum PendingKind : uint32_t {
    kKindSession = 0,
    kKindCertificate = 1,
    kKindLogout = 4,
    kKindMailbox = 6,
    kKindOprFirst = 7,   // operation code + 7
    kKindCallNumber = 12,
    kKindSpeakerVolume = 14,
    kKindNone = 19,
};

constexpr uint32_t kMissLimit = 30;
constexpr uint32_t kSemTimeoutLimit = 3;
constexpr size_t kBodyLen = 4097;
constexpr uint32_t kAnswerLen = 4096;
constexpr uint32_t kPollMs = 5;
std::atomic<uint32_t> g_pauseMs{100};

std::atomic<uint32_t> g_answerWaitMs{SARVO_ANSWER_WAIT_MS};
std::atomic<uint32_t> g_semWaitMs{1000};
std::atomic<void (*)()> g_answerHook{nullptr};

void AnswerHook() {
    if (void (*hook)() = g_answerHook.load()) hook();
}

// The channel state (g_stWebCtrlManage). Texts are guarded by textLock: the main thread writes them, the timer
// thread and the HTTPS thread read and write them.
struct WebCtrlManage {
    std::atomic<uint32_t> missCount{0};
    std::atomic<ZORP_RELTIMER_HANDLE> timer{nullptr};
    // Held by a keep-alive tick while it runs, so that the release waits for it.
    std::mutex tickLock;
    std::atomic<uint16_t> semTimeouts{0};
    std::mutex textLock;
    uint32_t cookieMode = 0;
    char sessionId[SARVO_WEB_TEXT_LEN] = {};
    char cookie[SARVO_WEB_TEXT_LEN] = {};
    char token[SARVO_WEB_TEXT_LEN] = {};
    char csrfBody[SARVO_WEB_TEXT_LEN] = {};
    // Written by the main thread only while no keep-alive runs.
    std::atomic<uint32_t> port{0};
    tagSARVO_S_ADDR_INFO addr{};
    Conn conns[3];
    WebCtrlManage() {
        conns[0].name = "keepalive";
        conns[1].name = "operation";
        conns[2].name = "session";
    }
};

WebCtrlManage g_stWebCtrlManage;

WebCtrlManage& M() { return g_stWebCtrlManage; }

void Wipe(void* p, size_t n) { kelto_memset_s(p, n, 0, n); }

uint32_t KindOf(uint64_t pending) { return static_cast<uint32_t>(pending & 0xFFFFFFFFu); }

// ---- Request right ----

bool SemCreate(Conn& c) {
    std::lock_guard<std::mutex> lock(c.semLock);
    if (c.semCreated) return true;
    if (ZORP_SemInit(&c.sem, 0, 1) != 0) return false;
    c.semCreated = true;
    c.semOwed = false;
    return true;
}

uint32_t SemDestroy(Conn& c) {
    std::lock_guard<std::mutex> lock(c.semLock);
    if (!c.semCreated) return SARVO_OK;
    int ret = ZORP_SemDestroy(&c.sem);
    if (ret != 0) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "RemoteKey ZORP_SemDestroy sem fail: 0x%x", static_cast<unsigned>(ret));
        return SARVO_ERR_NOT_READY;
    }
    c.semCreated = false;
    c.semOwed = false;
    return SARVO_OK;
}

// Takes the right within the wait: 0, 8 on time-out or without a right.
uint32_t SemTake(Conn& c, uint32_t ms) {
    {
        std::lock_guard<std::mutex> lock(c.semLock);
        if (!c.semCreated) {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "no request right on the %s connection: channel not open", c.name);
            return SARVO_ERR_NOT_READY;
        }
    }
    SARVO_LOG_CTRL(SARVO_LOG_DBG, "Wait RemoteKey sem for send");
    // The semaphore lives until the release, which runs on this same thread or after the keep-alive ended.
    int ret = ZORP_SemWaitTimeOut(&c.sem, ms);
    SARVO_LOG_CTRL(SARVO_LOG_DBG, "After wait RemoteKey sem for send:%d, LastErr:%d", ret, ZORP_GetLastErr());
    if (ret != 0) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "ZORP_SemWaitTimeOut failed: 0x%x", static_cast<unsigned>(ret));
        return SARVO_ERR_NOT_READY;
    }
    std::lock_guard<std::mutex> lock(c.semLock);
    c.semOwed = true;
    return SARVO_OK;
}

// Gives the right back once per taking.
void SemGiveBack(Conn& c) {
    std::lock_guard<std::mutex> lock(c.semLock);
    if (!c.semCreated || !c.semOwed) return;
    c.semOwed = false;
    ZORP_SemPost(&c.sem);
}

// ---- Pending kind ----

uint64_t Arm(Conn& c, uint32_t kind) {
    std::lock_guard<std::mutex> lock(c.answerLock);
    uint64_t seq = (c.pending.load() >> 32) + 1;
    uint64_t token = (seq << 32) | kind;
    c.status = 0;
    c.pending = token;
    return token;
}

// Ends the request of token when it is still pending: true when this caller did.
bool Disarm(Conn& c, uint64_t token) {
    std::lock_guard<std::mutex> lock(c.answerLock);
    if (c.pending.load() != token) return false;
    c.pending = (token & ~0xFFFFFFFFull) | kKindNone;
    return true;
}

// Waits for the answer of token: true when it came (the answer callback finished the request).
bool WaitAnswer(Conn& c, uint64_t token) {
    auto start = std::chrono::steady_clock::now();
    uint32_t waited = 0;
    while (c.pending.load() == token) {
        waited = static_cast<uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
        if (waited >= g_answerWaitMs.load()) break;
        ZORP_SleepMs(kPollMs);
    }
    SARVO_LOG_CTRL(SARVO_LOG_INF, "After wait http receive, HttpResponseType : %u, ulSumTime : %u",
                   KindOf(c.pending.load()), waited);
    return !Disarm(c, token);
}

// The result of an answered request: 0, or its error code (never 0 for a failure).
uint32_t AnsweredResult(Conn& c) {
    if (c.status.load() == 1) return SARVO_OK;
    SARVO_LOG_CTRL(SARVO_LOG_ERR, "g_stWebCtrlManage.nHttpsResponseStatus is not ok");
    uint32_t code = c.errorCode.load();
    return code != 0 ? code : SARVO_ERR;
}

// ---- Request frame ----

// A JSON object written without white space; texts are escaped. Wiped when it goes.
class Body {
public:
    Body() { Append("{", 1); }
    ~Body() { Wipe(buf_, sizeof buf_); }
    Body(const Body&) = delete;
    Body& operator=(const Body&) = delete;
    void Number(const char* key, long long value) {
        char text[32];
        int n = std::snprintf(text, sizeof text, "%lld", value);
        Key(key);
        Append(text, static_cast<size_t>(n));
    }
    void Text(const char* key, const char* value) {
        char escaped[kBodyLen];
        if (!SarvoJsonEscape(value, escaped, sizeof escaped)) {
            ok_ = false;
            return;
        }
        RawText(key, escaped);
        Wipe(escaped, sizeof escaped);
    }
    void RawText(const char* key, const char* escaped) {
        Key(key);
        Append("\"", 1);
        Append(escaped, std::strlen(escaped));
        Append("\"", 1);
    }
    const char* Finish() {
        Append("}", 1);
        return buf_;
    }
    bool ok() const { return ok_; }
    uint32_t size() const { return static_cast<uint32_t>(len_); }

private:
    void Key(const char* key) {
        if (!first_) Append(",", 1);
        first_ = false;
        Append("\"", 1);
        Append(key, std::strlen(key));
        Append("\":", 2);
    }
    void Append(const char* text, size_t n) {
        if (!ok_ || len_ + n >= sizeof buf_) {
            ok_ = false;
            return;
        }
        std::memcpy(buf_ + len_, text, n);
        len_ += n;
        buf_[len_] = '\0';
    }
    char buf_[kBodyLen] = {};
    size_t len_ = 0;
    bool first_ = true;
    bool ok_ = true;
};

// Sets the request line and headers and sends body (null for none): 0, 8 for a failed step, 1 for a failed send.
uint32_t SendWebRequest(Conn& c, const char* actionId, const char* body, uint32_t bodyLen) {
    CHttpsClient* client = c.client.load();
    if (client == nullptr) return SARVO_ERR_NOT_READY;
    WebCtrlManage& m = M();
    const std::string url = SarvoTerminalUrl(m.addr, m.port.load(), actionId);
    uint32_t ret = client->SetRequestLine("POST", url.c_str(), "HTTP/1.1");
    if (ret != SARVO_OK) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "http SetRequestLine failed: 0x%x", ret);
        return SARVO_ERR_NOT_READY;
    }
    client->DeleteAllHeader();
    static const char* const kHeaders[][2] = {{"X-Requested-With", "XMLHttpRequest"},
                                              {"Content-Type", "application/octet-stream"},
                                              {"WebUser", "SarvoClient"}};
    for (const auto& header : kHeaders) {
        ret = client->SetHeader(header[0], header[1]);
        if (ret != SARVO_OK) {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "Call QEN_HTTP_ClientSetHeader return ulRet = 0x%x\n", ret);
            return SARVO_ERR_NOT_READY;
        }
    }
    char value[SARVO_WEB_TEXT_LEN];
    bool cookieMode = false;
    {
        std::lock_guard<std::mutex> lock(m.textLock);
        cookieMode = m.cookieMode == 1;
        std::memcpy(value, cookieMode ? m.cookie : m.sessionId, sizeof value);
    }
    ret = client->SetHeader(cookieMode ? "cookie" : "SessionID", value);
    Wipe(value, sizeof value);
    if (ret != SARVO_OK) return SARVO_ERR_NOT_READY;
    if (body != nullptr) {
        char length[16];
        std::snprintf(length, sizeof length, "%u", bodyLen);
        if (client->SetHeader("Content-Length", length) != SARVO_OK) return SARVO_ERR_NOT_READY;
    }
    // Placed before the send: its answer may come before the send returns.
    const uint64_t place = c.sent.load() + 1;
    c.lastRequest = place;
    ret = client->Send(reinterpret_cast<const uint8_t*>(body), body != nullptr ? bodyLen : 0);
    if (ret != SARVO_OK) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "http send failed: 0x%x", ret);
        c.lastRequest = place - 1;
        return SARVO_ERR;
    }
    c.sent = place;
    return SARVO_OK;
}

// The CSRF body of the mailbox and log-out requests.
std::string CsrfBody() {
    WebCtrlManage& m = M();
    std::lock_guard<std::mutex> lock(m.textLock);
    return std::string(m.csrfBody);
}

void AddToken(Body& body) {
    WebCtrlManage& m = M();
    char token[SARVO_WEB_TEXT_LEN];
    {
        std::lock_guard<std::mutex> lock(m.textLock);
        std::memcpy(token, m.token, sizeof token);
    }
    body.Text("acCSRFToken", token);
    Wipe(token, sizeof token);
}

// Sends a request that holds the right: on any failure the right goes back and nothing stays pending. 0, 8, or
// 19 for a body that does not fit.
uint32_t SendHoldingRight(Conn& c, uint64_t token, const char* actionId, Body& body) {
    const char* text = body.Finish();
    uint32_t ret = body.ok() ? SendWebRequest(c, actionId, text, body.size()) : SARVO_ERR_NO_MEMORY;
    if (ret == SARVO_OK) return SARVO_OK;
    if (!body.ok()) SARVO_LOG_CTRL(SARVO_LOG_ERR, "pSendBody malloc failed");
    Disarm(c, token);
    SemGiveBack(c);
    return ret == SARVO_ERR_NO_MEMORY ? SARVO_ERR_NO_MEMORY : SARVO_ERR_NOT_READY;
}

// ---- Session and log-in ----

uint32_t WebRequestSession(Conn& c) {
    if (c.client.load() == nullptr) return SARVO_ERR_NOT_READY;
    uint64_t token = Arm(c, kKindSession);
    uint32_t ret = SendWebRequest(c, "WEB_RequestSessionID", nullptr, 0);
    if (ret != SARVO_OK) {
        Disarm(c, token);
        return ret == SARVO_ERR ? SARVO_ERR : ret;
    }
    if (!WaitAnswer(c, token)) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "request session response timeout");
        return SARVO_ERR;
    }
    return AnsweredResult(c);
}

uint32_t WebRequestCertificate(Conn& c, const tagSARVO_S_WEB_CTRL_CHN* chn) {
    if (chn == nullptr) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "WebCtrl Info is null");
        return SARVO_ERR_INVALID_PARAM;
    }
    if (c.client.load() == nullptr) return SARVO_ERR_NOT_READY;
    char user[sizeof chn->user_name + 1] = {};
    char password[sizeof chn->user_pwd + 1] = {};
    std::memcpy(user, chn->user_name, sizeof chn->user_name);
    std::memcpy(password, chn->user_pwd, sizeof chn->user_pwd);
    uint32_t ret = SARVO_OK;
    uint64_t token = 0;
    {
        Body body;
        body.Text("user", user);
        body.Text("password", password);
        Wipe(password, sizeof password);
        const char* text = body.Finish();
        if (!body.ok()) {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "pSendBody malloc failed");
            return SARVO_ERR_NO_MEMORY;
        }
        token = Arm(c, kKindCertificate);
        ret = SendWebRequest(c, "WEB_RequestCertificate", text, body.size());
    }
    if (ret != SARVO_OK) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "Call Send return failed. nRtn: %u", ret);
        Disarm(c, token);
        return ret;
    }
    if (!WaitAnswer(c, token)) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "request certificate response timeout, time: %u", g_answerWaitMs.load());
        return SARVO_ERR;
    }
    return AnsweredResult(c);
}

// ---- Answers ----

void OnSessionAnswer(Conn& c, uint64_t token, const char* body) {
    WebCtrlManage& m = M();
    char header[kAnswerLen] = {};
    CHttpsClient* client = c.client.load();
    // A refused status gives no session, not even by its cookie.
    const bool refused = client == nullptr || client->StatusRefused();
    uint32_t got = !refused ? client->GetHeader("Set-Cookie", 0, header, sizeof header) : SARVO_ERR;
    if (got != SARVO_OK) SARVO_LOG_CTRL(SARVO_LOG_ERR, "get ssd header failed: 0x%x", got);
    SarvoWebSession session;
    WebParseSessionAnswer(got == SARVO_OK ? header : nullptr, body, &session);
    Wipe(header, sizeof header);
    std::lock_guard<std::mutex> lock(c.answerLock);
    if (c.pending.load() == token) {
        std::lock_guard<std::mutex> texts(m.textLock);
        Wipe(m.sessionId, sizeof m.sessionId);
        Wipe(m.cookie, sizeof m.cookie);
        if (session.status == 1) {
            std::memcpy(m.sessionId, session.sessionId, sizeof m.sessionId);
            // The reader keeps "SessionID=" and the id inside the field.
            std::string cookie = std::string("SessionID=") + m.sessionId;
            if (cookie.size() < sizeof m.cookie) std::memcpy(m.cookie, cookie.c_str(), cookie.size() + 1);
            Wipe(cookie.data(), cookie.size());
        }
        m.cookieMode = session.cookieMode;
        c.errorCode = session.errorCode;
        c.status = session.status;
        c.pending = (token & ~0xFFFFFFFFull) | kKindNone;
    }
    Wipe(&session, sizeof session);
}

void OnCertificateAnswer(Conn& c, uint64_t token, const char* answer) {
    WebCtrlManage& m = M();
    char csrf[SARVO_WEB_TEXT_LEN] = {};
    uint32_t errorCode = 0;
    uint32_t ok = ResponseWebAuth(answer, csrf, sizeof csrf, &errorCode);
    char csrfBody[SARVO_WEB_TEXT_LEN] = {};
    if (ok == 1) {
        char escaped[SARVO_WEB_TEXT_LEN];
        int n = -1;
        if (SarvoJsonEscape(csrf, escaped, sizeof escaped)) {
            n = std::snprintf(csrfBody, sizeof csrfBody, "{\"acCSRFToken\":\"%s\"}", escaped);
        }
        Wipe(escaped, sizeof escaped);
        if (n < 0 || static_cast<size_t>(n) >= sizeof csrfBody) {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "web token too long for its body");
            ok = 0;
            errorCode = SARVO_WEB_ERR_TOO_LONG;
        }
    }
    {
        std::lock_guard<std::mutex> lock(c.answerLock);
        if (c.pending.load() == token) {
            std::lock_guard<std::mutex> texts(m.textLock);
            Wipe(m.token, sizeof m.token);
            Wipe(m.csrfBody, sizeof m.csrfBody);
            if (ok == 1) {
                std::memcpy(m.token, csrf, sizeof m.token);
                std::memcpy(m.csrfBody, csrfBody, sizeof m.csrfBody);
            }
            c.errorCode = errorCode;
            c.status = ok;
            c.pending = (token & ~0xFFFFFFFFull) | kKindNone;
        }
    }
    Wipe(csrf, sizeof csrf);
    Wipe(csrfBody, sizeof csrfBody);
}

// Finishes a request released by its answer: true when it was still pending (the right then goes back).
// report emits the answer's event before the waiter is released, so that the operation's own result event
// always comes after it.
template <typename Report>
bool FinishAnswered(Conn& c, uint64_t token, uint32_t status, uint32_t errorCode, Report&& report) {
    {
        std::lock_guard<std::mutex> lock(c.answerLock);
        if (c.pending.load() != token) return false;
        c.errorCode = errorCode;
        c.status = status;
        report();
        c.pending = (token & ~0xFFFFFFFFull) | kKindNone;
    }
    SemGiveBack(c);
    return true;
}

bool FinishAnswered(Conn& c, uint64_t token, uint32_t status, uint32_t errorCode) {
    return FinishAnswered(c, token, status, errorCode, [] {});
}

void OnGeneralAnswer(Conn& c, uint64_t token, const char* answer, uint32_t eventId, const char* what) {
    SarvoGeneralResponse general{};
    int32_t success = GetGeneralResponse(answer, &general);
    tagSARVO_S_GENE_RESPONSE record{static_cast<uint32_t>(success), general.id, general.code};
    SARVO_LOG_CTRL(SARVO_LOG_INF, "Get General Response %s %s", what, success == 1 ? "success" : "fail");
    uint32_t status = success == 1 ? 1 : 0;
    uint32_t errorCode = status == 1 ? 0 : (general.id != 0 ? general.id : SARVO_ERR);
    if (!FinishAnswered(c, token, status, errorCode, [&] {
            AnswerHook();
            SarvoClientNotifyWebCtrlGeneralRespResult(eventId, record.result, record.error_id, &record);
        })) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "%s answer after its request ended: dropped", what);
    }
}

void OnMailboxAnswer(Conn& c, uint64_t token, const char* answer) {
    tagSARVO_S_WEB_CTRL_MAIL_CONTENT record{};
    uint32_t errorId = 0;
    uint32_t result = ResponseWebMailContent(answer, &record, &errorId);
    if (!FinishAnswered(c, token, result, errorId)) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "mailbox answer after its request ended: dropped");
        return;
    }
    M().missCount = 0;
    if (result == 1) {
        SarvoClientNotifyWebCtrlMailContent(&record);
    } else {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "ResponseWebMailContent fail");
    }
}

void OnSpeakerVolumeAnswer(Conn& c, uint64_t token, const char* answer) {
    tagSARVO_S_WEB_CTRL_SPEAKERVOLUME record{};
    uint32_t errorId = 0;
    uint32_t result = ResponseWebSpeakerVolume(answer, &record, &errorId);
    // Status 1 only when the terminal said success, so that a failed answer is never taken for one.
    uint32_t status = result == 1 && record.result == 1 ? 1 : 0;
    uint32_t errorCode = status == 1 ? 0 : (errorId != 0 ? errorId : SARVO_ERR);
    if (!FinishAnswered(c, token, status, errorCode, [&] {
            AnswerHook();
            if (result == 1) {
                SarvoClientNotifyWebCtrlSpeakerVolume(record.result, record.speaker_volume, &record);
            } else {
                SARVO_LOG_CTRL(SARVO_LOG_ERR, "ResponseWebSpeakerVolume fail");
            }
        })) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "speaker volume answer after its request ended: dropped");
    }
}

Conn* ConnOf(uint32_t handle, void* userData) {
    WebCtrlManage& m = M();
    for (Conn& c : m.conns) {
        CHttpsClient* client = c.client.load();
        if (client != nullptr && handle != 0 && client->GetHttpHandle() == handle) return &c;
    }
    for (Conn& c : m.conns) {
        if (&c == userData && c.client.load() != nullptr) return &c;
    }
    SARVO_LOG_CTRL(SARVO_LOG_ERR, "get stHttpClient failed,index(%u)", handle);
    return nullptr;
}

// ---- Keep-alive ----

uint32_t RequestKeepAlive(Conn& c) {
    if (c.client.load() == nullptr) return SARVO_ERR_NOT_READY;
    WebCtrlManage& m = M();
    uint32_t ret = SemTake(c, g_semWaitMs.load());
    if (ret != SARVO_OK) {
        uint16_t times = static_cast<uint16_t>(m.semTimeouts.load() + 1);
        if (times >= kSemTimeoutLimit) {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "ZORP_SemWaitTimeOut times: %u", times);
            // The mailbox request that holds the right is given up.
            uint64_t pending = c.pending.load();
            if (KindOf(pending) == kKindMailbox) Disarm(c, pending);
            SemGiveBack(c);
            times = 0;
        }
        m.semTimeouts = times;
        return SARVO_ERR_NOT_READY;
    }
    m.semTimeouts = 0;
    uint64_t token = Arm(c, kKindMailbox);
    // The stored CSRF body is already a JSON object: sent as it stands.
    std::string csrf = CsrfBody();
    uint32_t len = static_cast<uint32_t>(csrf.size());
    ret = SendWebRequest(c, "WEB_GetMailboxDataAPI", csrf.c_str(), len);
    Wipe(csrf.data(), csrf.size());
    if (ret != SARVO_OK) {
        Disarm(c, token);
        SemGiveBack(c);
        return SARVO_ERR_NOT_READY;
    }
    return SARVO_OK;
}

void FreeKeepAliveTimer() {
    WebCtrlManage& m = M();
    if (ZORP_RELTIMER_HANDLE t = m.timer.exchange(nullptr); t != nullptr) {
        int ret = ZORP_FreeRelTimer(t);
        if (ret != 0) {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "ZORP_FreeRelTimer web continue timer fail: 0x%x", static_cast<unsigned>(ret));
        } else {
            SARVO_LOG_CTRL(SARVO_LOG_INF, "Free web continue timer success");
        }
    }
    // A tick that already started ends before the state it uses goes.
    std::lock_guard<std::mutex> wait(m.tickLock);
}

uint32_t WebCtrlStartKeepAliveTimer() {
    const std::optional<SarvoGlobalCfg> cfgCopy = SarvoConfigCopy();
    const SarvoGlobalCfg* cfg = cfgCopy ? &*cfgCopy : nullptr;
    if (cfg == nullptr) return SARVO_ERR;
    ZORP_RELTIMER_HANDLE t = ZORP_CreateRelTimer(WebCtrlRequestKeepAlive, ZORP_TIMER_MODE_PERIODIC);
    if (t == nullptr) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "Create Continue Timer fail");
        return SARVO_ERR_NOT_READY;
    }
    M().timer = t;
    int ret = ZORP_StartRelTimer(t, cfg->uiWebContinueTimer, nullptr);
    if (ret != 0) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "Start Continue Timer fail: 0x%x", static_cast<unsigned>(ret));
        FreeKeepAliveTimer();
        return SARVO_ERR_NOT_READY;
    }
    return SARVO_OK;
}

// ---- Channel ----

void WebCtrlReleaseSource() {
    WebCtrlManage& m = M();
    FreeKeepAliveTimer();
    m.missCount = 0;
    m.semTimeouts = 0;
    {
        std::lock_guard<std::mutex> lock(m.textLock);
        Wipe(m.sessionId, sizeof m.sessionId);
        Wipe(m.cookie, sizeof m.cookie);
        Wipe(m.token, sizeof m.token);
        Wipe(m.csrfBody, sizeof m.csrfBody);
        m.cookieMode = 0;
    }
    m.port = 0;
    std::memset(&m.addr, 0, sizeof m.addr);
    for (Conn& c : m.conns) {
        uint32_t ret = SemDestroy(c);
        if (ret != SARVO_OK) {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "WebCtrlSemDestroy fail: 0x%x", ret);
            break;
        }
    }
}

// Connects one connection anew: 0, 22, 8, 1, or the pin check's refusal (30 for a terminal certificate that differs
// from its pin, 40 or 41 for a pin store that cannot be written or read).
uint32_t ConnectOne(Conn& c) {
    WebCtrlManage& m = M();
    const std::optional<SarvoGlobalCfg> cfgCopy = SarvoConfigCopy();
    const SarvoGlobalCfg* cfg = cfgCopy ? &*cfgCopy : nullptr;
    if (cfg == nullptr) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "config is null");
        return SARVO_WEB_ERR_NO_CONFIG;
    }
    CHttpsClient* client = c.client.load();
    if (client == nullptr) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "httpsclient is null");
        return SARVO_ERR_NOT_READY;
    }
    c.connected = 0;
    // Each connect makes the session and its TLS set anew, with the trust rule of the moment.
    client->CloseClientSession();
    client->WaitForStops();
    // Answers of the old connection never come on the new one.
    c.sent = 0;
    c.answered = 0;
    c.sendsDone = 0;
    c.lastRequest = 0;
    uint32_t ret = SarvoTrustCreateSession(client, SarvoPeerKind::Terminal);
    if (ret != SARVO_OK) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "Create Client Session fail: 0x%x", ret);
        return SARVO_ERR_NOT_READY;
    }
    const std::string url = SarvoTerminalUrl(m.addr, m.port.load());
    ret = client->Connect(url.c_str(), cfg->uiConnectionTimeOut);
    if (ret != SARVO_OK) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "web http connect fail: 0x%x", ret);
        const uint32_t refusal = client->PeerRefused();
        // The session goes with its handle: a stopped handle's number may be handed to another session later.
        client->CloseClientSession();
        return refusal != 0 ? refusal : SARVO_ERR;
    }
    c.connected = 1;
    ZORP_SleepMs(g_pauseMs.load());
    return SARVO_OK;
}

uint32_t OpenChannel(const tagSARVO_S_WEB_CTRL_CHN* chn) {
    WebCtrlManage& m = M();
    if (chn == nullptr) return SARVO_ERR_INVALID_PARAM;
    char address[sizeof chn->ctrl_addr + 1] = {};
    std::memcpy(address, chn->ctrl_addr, sizeof chn->ctrl_addr);
    if (chn->ctrl_port > 0xFFFF) return SARVO_ERR_INVALID_PARAM;
    m.port = chn->ctrl_port;
    uint32_t ret = GetAddrInfoByHostName(address, static_cast<uint16_t>(chn->ctrl_port), &m.addr);
    if (ret != SARVO_OK) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "get addrinfo fail: 0x%x", ret);
        return ret;
    }
    SARVO_LOG_CTRL(SARVO_LOG_INF, "WebCtrl addr [%s], port [%u]", m.addr.acAddr, m.port.load());
    // Every old session ends before any new one starts: the library hands a stopped session's slot to the next
    // session made, and events of the old one still under way would reach the new one.
    for (Conn& c : m.conns) {
        if (CHttpsClient* client = c.client.load(); client != nullptr) {
            client->CloseClientSession();
            client->WaitForStops();
        }
    }
    for (Conn& c : m.conns) {
        ret = ConnectOne(c);
        if (ret != SARVO_OK) return ret;
    }
    Conn& session = m.conns[SARVO_WEB_CONN_SESSION];
    ret = WebRequestSession(session);
    if (ret != SARVO_OK) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "Request web ssd failed: %u[4:busy]", ret);
        return ret;
    }
    ret = WebRequestCertificate(session, chn);
    if (ret != SARVO_OK) {
        if (ret == SARVO_ERR_WRONG_PASSWORD) {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "web connect param is wrong: 0x%x", ret);
        } else if (ret == SARVO_ERR_LOCKED) {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "web client is locked: 0x%x", ret);
        } else {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "web auth is fail: 0x%x", ret);
        }
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "RequestWebAuth ret: 0x%x", ret);
        return ret;
    }
    for (Conn& c : m.conns) {
        if (!SemCreate(c)) {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "RemoteKey ZORP_SemInit failed : %d", ZORP_GetLastErr());
            return SARVO_ERR_NOT_READY;
        }
    }
    return WebCtrlStartKeepAliveTimer();
}

uint32_t WebRequestLogout(Conn& c) {
    if (c.client.load() == nullptr) return SARVO_ERR_NOT_READY;
    uint32_t ret = SemTake(c, g_semWaitMs.load());
    if (ret != SARVO_OK) return ret;
    uint64_t token = Arm(c, kKindLogout);
    std::string csrf = CsrfBody();
    ret = SendWebRequest(c, "WEB_LogoutAPI", csrf.c_str(), static_cast<uint32_t>(csrf.size()));
    Wipe(csrf.data(), csrf.size());
    if (ret != SARVO_OK) {
        Disarm(c, token);
        SemGiveBack(c);
        return SARVO_ERR_NOT_READY;
    }
    if (!WaitAnswer(c, token)) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "request logout response timeout, time: %u", g_answerWaitMs.load());
        SemGiveBack(c);
        return SARVO_WEB_ERR_LOGOUT_TIMEOUT;
    }
    return AnsweredResult(c);
}

void WebCtrlStopHttpsClient() {
    for (Conn& c : M().conns) {
        CHttpsClient* client = c.client.load();
        if (client == nullptr) {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "httpsclient is null");
            continue;
        }
        // Stopped together with its handle and TLS set: the library hands a stopped handle's number to later
        // sessions, and a second stop through the old number would end one of them.
        uint32_t ret = client->CloseClientSession();
        if (ret != SARVO_OK) {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "stop fail: 0x%x", ret);
        } else {
            c.connected = 0;
        }
    }
    for (Conn& c : M().conns) {
        if (CHttpsClient* client = c.client.load(); client != nullptr) client->WaitForStops();
    }
}

// Connects c again unless it is connected: 0 or 1. A connection the terminal closed is reported as interrupted or
// as disconnected; either way it gets a fresh session (never a stop through an old handle number, which the
// library may have handed to another session meanwhile).
uint32_t Reconnect(Conn& c) {
    WebCtrlManage& m = M();
    if (m.port.load() == 0 || m.addr.acUrlAddr[0] == '\0') {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "web control channel not open");
        return SARVO_ERR;
    }
    CHttpsClient* client = c.client.load();
    if (client == nullptr) return SARVO_ERR;
    if (c.connected.load() == 1 && client->GetConnectionStatus() == 1) return SARVO_OK;
    uint32_t ret = ConnectOne(c);
    if (ret != SARVO_OK) SARVO_LOG_CTRL(SARVO_LOG_ERR, "Http connect again fail: %u", ret);
    return ret == SARVO_OK ? SARVO_OK : SARVO_ERR;
}

// ---- Operations ----

struct OprSpec {
    const char* entry;
    uint32_t recordSize;  // 0: no data
    bool needsData;
    bool session;
};

const OprSpec kOprs[SARVO_E_WEB_CTRL_BUTT] = {
    {"WebRequestOprMic", 4, true, false},
    {"WebRequestOprSpeaker", 8, true, false},
    {"WebRequestOprRemoteKey", 8, true, false},
    {"WebRequestOprSetEditBoxString", 193, true, false},
    {"WebRequestOprEnterCamControl", 0, false, false},
    {"WebRequestOprCallNumber", 193, true, true},
    {"WebRequestOprHangUpCall", 4, true, false},
    {"WebRequestSpeakerVolume", 0, false, true},
    {"WebRequestCamCtrl", 16, true, false},
    {"WebRequestSecondDail", 66, true, false},
    {"WebRequestCancelCall", 4, true, false},
    {"WebRequestEndConf", 0, false, false},
};

uint32_t Word(const uint8_t* record, size_t index) {
    uint32_t value = 0;
    std::memcpy(&value, record + 4 * index, sizeof value);
    return value;
}

int32_t SignedWord(const uint8_t* record, size_t index) { return static_cast<int32_t>(Word(record, index)); }

// One operation's request on c: the record copied, the body built, the right taken, sent, and for codes 5 and 7
// the answer awaited.
uint32_t RunOperation(Conn* c, uint32_t code, const void* data, uint32_t size) {
    const OprSpec& spec = kOprs[code];
    uint8_t record[193] = {};
    if (spec.recordSize != 0 && data != nullptr) {
        if (size <= spec.recordSize) {
            std::memcpy(record, data, size);
        } else {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "input data of %u bytes does not fit %u: ignored", size, spec.recordSize);
        }
        // A text stays terminated.
        if (code == 3 || code == 5 || code == 9) record[spec.recordSize - 1] = 0;
    }
    switch (code) {
        case 0:
            if (Word(record, 0) > 1) {
                SARVO_LOG_CTRL(SARVO_LOG_ERR, "mic switch is wrong: %d", SignedWord(record, 0));
                return SARVO_WEB_ERR_MIC_SWITCH;
            }
            break;
        case 1:
            SARVO_LOG_CTRL(SARVO_LOG_INF, "input speaker switch: %d[0: close, 1: open], value: %u", SignedWord(record, 0),
                           Word(record, 1));
            break;
        case 2:
            SARVO_LOG_CTRL(SARVO_LOG_INF, "input remote key state: %d[0: press, 1: conpress, 2: upspring], value: %u",
                           SignedWord(record, 0), Word(record, 1));
            break;
        case 6: SARVO_LOG_CTRL(SARVO_LOG_INF, "input hangup site_handler: %d", SignedWord(record, 0)); break;
        case 10: SARVO_LOG_CTRL(SARVO_LOG_INF, "site handle = %u", Word(record, 0)); break;
        default: break;
    }
    char escaped[SARVO_WEB_OPR_TEXT_MAX + 1] = {};
    if (code == 3 || code == 5) WebCtrlTransferString(reinterpret_cast<const char*>(record), escaped, sizeof escaped);
    if (c == nullptr || c->client.load() == nullptr) {
        Wipe(record, sizeof record);
        return SARVO_ERR_NOT_READY;
    }
    uint32_t ret = SemTake(*c, g_semWaitMs.load());
    if (ret != SARVO_OK) {
        // The set-speaker request takes the right back from a request that never returned it.
        if (code == 1) SemGiveBack(*c);
        Wipe(record, sizeof record);
        return ret;
    }
    uint64_t token = Arm(*c, kKindOprFirst + code);
    static const char* const kAction[SARVO_E_WEB_CTRL_BUTT] = {
        nullptr,
        "WEB_SetSpeakVolumeAPI",
        "WEB_EmuRemoteKeyAPI",
        "WEB_SetEditboxStringAPI",
        "WEB_EnterCamControlAPI",
        "WEB_CallNumberAPI",
        "WEB_HangupCallAPI",
        "WEB_InitAudioCtrlParamsAPI",
        "WEB_CtrlCameraOpeateAPI",
        "WEB_SendAuthConfPswdAPI",
        "WEB_CancelCallAPI",
        "WEB_EndConfAPI",
    };
    const char* action = code == 0 ? (Word(record, 0) == 0 ? "WEB_CloseMicAPI" : "WEB_OpenMicAPI") : kAction[code];
    Body body;
    switch (code) {
        case 1:
            body.Number("speaker", SignedWord(record, 0));
            body.Number("speakerValue", Word(record, 1));
            break;
        case 2:
            body.Number("keyState", SignedWord(record, 0));
            body.Number("keyCode", Word(record, 1));
            break;
        case 3: body.RawText("szCommStr", escaped); break;
        case 5: body.RawText("szNumber", escaped); break;
        case 6:
        case 10: body.Number("ucSiteHandle", Word(record, 0)); break;
        case 8:
            body.RawText("camState", Word(record, 0) == 0 ? "localCam" : "RemoteCam");
            body.Number("camAction", SignedWord(record, 1));
            body.Number("camPos", Word(record, 2));
            body.Number("camSrc", Word(record, 3));
            SARVO_LOG_CTRL(SARVO_LOG_INF, "camState:%s, action:%d, camPos:%u, camSrc:%u",
                           Word(record, 0) == 0 ? "localCam" : "RemoteCam", SignedWord(record, 1), Word(record, 2),
                           Word(record, 3));
            break;
        case 9: body.Text("Password", reinterpret_cast<const char*>(record)); break;
        default: break;
    }
    Wipe(record, sizeof record);
    AddToken(body);
    ret = SendHoldingRight(*c, token, action, body);
    if (ret != SARVO_OK || (code != 5 && code != 7)) return ret;
    if (!WaitAnswer(*c, token)) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, code == 5 ? "request Call Number timeout"
                                                : "request speaker volume response timeout, time: %u",
                       g_answerWaitMs.load());
        SemGiveBack(*c);
        return SARVO_WEB_ERR_TIMEOUT;
    }
    return AnsweredResult(*c);
}

uint32_t SingleEntry(Conn* conn, uint32_t code, const void* data, uint32_t size, bool checkConn, bool checkData) {
    const OprSpec& spec = kOprs[code];
    uint32_t ret = SARVO_OK;
    if ((checkConn && conn == nullptr) || (checkData && (data == nullptr || size == 0))) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "%s input param is wrong, infolen: %u", spec.entry, size);
        ret = SARVO_ERR_INVALID_PARAM;
    } else {
        ret = RunOperation(conn, code, data, size);
    }
    SarvoClientNotifyWebCtrlOprResult(code, ret);
    return ret;
}

}  // namespace

void WebCtrlSetWaits(uint32_t answerMs, uint32_t semMs, uint32_t pauseMs) {
    g_answerWaitMs = answerMs;
    g_semWaitMs = semMs;
    g_pauseMs = pauseMs;
}

void WebCtrlSetAnswerHook(void (*hook)()) { g_answerHook = hook; }

extern "C" {

SARVO_API tagSARVO_S_WEB_CTRL_CONN* WebCtrlGetConnection(uint32_t index) {
    return index < 3 ? &M().conns[index] : nullptr;
}

SARVO_API uint32_t WebCtrlUninit(void) {
    WebCtrlManage& m = M();
    WebCtrlReleaseSource();
    for (Conn& c : m.conns) {
        CHttpsClient* client = c.client.exchange(nullptr);
        if (client != nullptr) {
            client->UnInit();
            delete client;
        }
        std::lock_guard<std::mutex> lock(c.answerLock);
        c.status = 0;
        c.errorCode = 0;
        c.pending = kKindNone;
        c.connected = 0;
    }
    return SARVO_OK;
}

SARVO_API uint32_t WebCtrlInit(void) {
    WebCtrlUninit();
    CHttpsClient::SetHttpClientModule(0);
    for (Conn& c : M().conns) {
        auto* client = new (std::nothrow) CHttpsClient();
        if (client == nullptr) {
            WebCtrlUninit();
            return SARVO_ERR_NO_MEMORY;
        }
        uint32_t ret = client->Init();
        if (ret != SARVO_OK) {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "web httpclient init fail : 0x%x", ret);
            delete client;
            WebCtrlUninit();
            return ret;
        }
        const char* failed = nullptr;
        if (client->SubscribeEvent(HTTP_EVENT_RECEIVE, OnWebHTTPSReceive, &c) != 1) {
            failed = "Subscribe OnHttpsReceive event fail.";
        } else if (client->SubscribeEvent(HTTP_EVENT_SEND_DONE, OnWebHTTPSSend, &c) != 1) {
            failed = "Subscribe OnHttpsSend event fail.";
        } else if (client->SubscribeEvent(HTTP_EVENT_INTERRUPTED, OnWebHTTPInterRupt, &c) != 1) {
            failed = "InterRupt OnDataHTTPInterRupt event fail.";
        }
        if (failed != nullptr) {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "%s", failed);
            client->UnInit();
            delete client;
            WebCtrlUninit();
            return SARVO_ERR;
        }
        c.client = client;
        ZORP_SleepMs(g_pauseMs.load());
    }
    return SARVO_OK;
}

SARVO_API uint32_t WebCtrlCreateChannel(const tagSARVO_S_WEB_CTRL_CHN* chn) {
    WebCtrlReleaseSource();
    uint32_t ret = OpenChannel(chn);
    if (ret != SARVO_OK) {
        WebCtrlReleaseSource();
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "WebCtrlCreateChannel fail : 0x%x", ret);
    }
    SarvoClientNotifyWebCreChnStatus(ret);
    return ret;
}

SARVO_API uint32_t WebCtrlCloseChannel(void) {
    Conn& session = M().conns[SARVO_WEB_CONN_SESSION];
    uint32_t ret = session.client.load() != nullptr ? Reconnect(session) : SARVO_ERR;
    if (ret != SARVO_OK) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "CheckAndReConnectHttps failed, ret: 0x%x", ret);
        ret = SARVO_ERR;
    } else {
        ret = WebRequestLogout(session);
        if (ret != SARVO_OK) {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "WebRequestLogout failed: %u", ret);
        } else {
            SARVO_LOG_CTRL(SARVO_LOG_INF, "WebRequestLogout success");
        }
    }
    SarvoClientNotifyWebCloChnStatus(ret);
    // The keep-alive ends before its connection stops.
    FreeKeepAliveTimer();
    WebCtrlStopHttpsClient();
    WebCtrlReleaseSource();
    return SARVO_OK;
}

SARVO_API uint32_t WebCtrlOpr(int32_t opr, const void* data, uint32_t size) {
    if (opr < 0) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "WebCtrl Opr type error, oprtype: %d, infolen: %u", opr, size);
        SarvoClientNotifyWebCtrlOprResult(static_cast<uint32_t>(opr), SARVO_WEB_ERR_OPR_TYPE);
        return SARVO_WEB_ERR_OPR_TYPE;
    }
    if (opr >= static_cast<int32_t>(SARVO_E_WEB_CTRL_BUTT)) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "WebCtrlOpr input param is wrong, oprtype: %d, infolen: %u", opr, size);
        SarvoClientNotifyWebCtrlOprResult(static_cast<uint32_t>(opr), SARVO_ERR_INVALID_PARAM);
        return SARVO_ERR_INVALID_PARAM;
    }
    auto code = static_cast<uint32_t>(opr);
    const OprSpec& spec = kOprs[code];
    Conn& c = M().conns[spec.session ? SARVO_WEB_CONN_SESSION : SARVO_WEB_CONN_OPERATION];
    if (c.client.load() == nullptr) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "httpsclient is null");
        return SARVO_ERR;
    }
    uint32_t ret = Reconnect(c);
    if (ret != SARVO_OK) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "CheckAndReConnectHttps failed, ret: 0x%x", ret);
        SarvoClientNotifyWebCtrlOprResult(code, SARVO_ERR);
        return SARVO_ERR;
    }
    if (spec.needsData && (data == nullptr || size == 0)) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "%s input param is wrong, infolen: %u", spec.entry, size);
        ret = SARVO_ERR_INVALID_PARAM;
    } else {
        ret = RunOperation(&c, code, data, size);
    }
    if (ret != SARVO_OK) SARVO_LOG_CTRL(SARVO_LOG_ERR, "%s fail: 0x%x", spec.entry, ret);
    SarvoClientNotifyWebCtrlOprResult(code, ret);
    return ret;
}

SARVO_API int OnWebHTTPSReceive(uint32_t handle, void* userData, int state) {
    if (state == QEN_HTTP_RCV_FAIL) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "Receive the wrong response");
        return -1;
    }
    Conn* c = ConnOf(handle, userData);
    if (c == nullptr) return -1;
    CHttpsClient* client = c->client.load();
    if (client == nullptr) return -1;
    uint64_t pending = c->pending.load();
    uint32_t kind = KindOf(pending);
    SARVO_LOG_CTRL(SARVO_LOG_INF, "Https receive enter, client state : %d, Response type : %u, pstHttpClient : %p",
                   state, kind, static_cast<void*>(client));
    auto* buffer = new (std::nothrow) char[kAnswerLen + 1];
    if (buffer == nullptr) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "pReceiveBuffer malloc failed");
        return SARVO_ERR_NO_MEMORY;
    }
    std::memset(buffer, 0, kAnswerLen + 1);
    int32_t n = client->Recv(reinterpret_cast<uint8_t*>(buffer), kAnswerLen);
    // An answer of a request given up before the last one was sent is not the last one's: it is read as one
    // nobody waits for.
    if (const uint64_t place = c->answered.fetch_add(1) + 1; place < c->lastRequest.load()) {
        SARVO_LOG_CTRL(SARVO_LOG_INF, "late answer %llu of an earlier request, the last is %llu",
                       static_cast<unsigned long long>(place), static_cast<unsigned long long>(c->lastRequest.load()));
        pending = (pending & ~0xFFFFFFFFull) | kKindNone;
        kind = kKindNone;
    }
    int result = 0;
    // A status outside 2xx answers nothing, whatever its body holds.
    bool unreadable = n < 1 || static_cast<uint32_t>(n) >= kAnswerLen || client->StatusRefused();
    if (kind == kKindSession) {
        // The session id may come in the cookie alone (unless the status refused the request): an empty or
        // unreadable body is read as none.
        if (unreadable) buffer[0] = '\0';
        OnSessionAnswer(*c, pending, buffer);
    } else if (unreadable) {
        // Nothing, or more than the channel reads: the request it answers ends as failed at once.
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "Receive the wrong response, length %d", n);
        if (kind == kKindCertificate) {
            std::lock_guard<std::mutex> lock(c->answerLock);
            if (c->pending.load() == pending) {
                c->errorCode = SARVO_WEB_ERR_TOO_LONG;
                c->status = 0;
                c->pending = (pending & ~0xFFFFFFFFull) | kKindNone;
            }
        } else if (kind == kKindLogout || kind == kKindMailbox || kind == kKindCallNumber ||
                   kind == kKindSpeakerVolume) {
            if (FinishAnswered(*c, pending, 0, SARVO_WEB_ERR_TOO_LONG) && kind == kKindMailbox) M().missCount = 0;
        }
        result = -1;
    } else {
        switch (kind) {
            case kKindCertificate: OnCertificateAnswer(*c, pending, buffer); break;
            case kKindLogout:
                OnGeneralAnswer(*c, pending, buffer, SARVO_E_C_EVT_WEB_CTRL_LOGOUT_RESP, "SARVO_HTTPS_RESPONSE_LOGOUT");
                break;
            case kKindMailbox: OnMailboxAnswer(*c, pending, buffer); break;
            case kKindCallNumber:
                OnGeneralAnswer(*c, pending, buffer, SARVO_E_C_EVT_WEB_CTRL_CALL_NUMBER_RESP,
                                "SARVO_HTTPS_RESPONSE_CALNUMBER");
                break;
            case kKindSpeakerVolume: OnSpeakerVolumeAnswer(*c, pending, buffer); break;
            default:
                if (kind >= kKindOprFirst && kind < kKindNone) {
                    SARVO_LOG_CTRL(SARVO_LOG_INF, "The packet receive of opr: %u", kind);
                    break;
                }
                SARVO_LOG_CTRL(SARVO_LOG_INF, "The packet receive of default opr: %u", kind);
                if (uint32_t code = 0; GetExceptionResponse(buffer, &code) == SARVO_OK) {
                    SARVO_LOG_CTRL(SARVO_LOG_ERR, "Receive the web server exception message, errcode: 0x%x", code);
                    SarvoClientNotifyWebCtrlOprResult(SARVO_E_WEB_CTRL_BUTT, SARVO_WEB_ERR_EXCEPTION);
                }
                break;
        }
    }
    Wipe(buffer, kAnswerLen + 1);
    delete[] buffer;
    return result;
}

SARVO_API int OnWebHTTPSSend(uint32_t handle, void* userData, int state) {
    if (state != QEN_HTTP_SEND_SUCCESS) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "Send data not completed");
        return -1;
    }
    Conn* c = ConnOf(handle, userData);
    if (c == nullptr) return -1;
    // The sending of a request given up before the last one was sent ends nothing of the last one.
    if (const uint64_t place = c->sendsDone.fetch_add(1) + 1; place < c->lastRequest.load()) {
        SARVO_LOG_CTRL(SARVO_LOG_INF, "send of an earlier request done: %llu", static_cast<unsigned long long>(place));
        return 0;
    }
    uint32_t kind = KindOf(c->pending.load());
    switch (kind) {
        case 7:
        case 8:
        case 9:
        case 10:
        case 11:
        case 13:
        case 15:
        case 16:
        case 17:
        case 18: SemGiveBack(*c); break;
        case kKindSession:
        case kKindCertificate:
        case kKindLogout:
        case kKindMailbox:
        case kKindCallNumber:
        case kKindSpeakerVolume: SARVO_LOG_CTRL(SARVO_LOG_DBG, "request %u sent", kind); break;
        default: SARVO_LOG_CTRL(SARVO_LOG_ERR, "The packet of HttpsResponseType is unknown: %u", kind); return -1;
    }
    return 0;
}

SARVO_API int OnWebHTTPInterRupt(uint32_t handle, void* userData, int state) {
    Conn* c = ConnOf(handle, userData);
    if (c == nullptr) return -1;
    if (state == QEN_HTTP_INTERRUPT) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "web http connect InterRupt");
        c->connected = 0;
    }
    return 0;
}

SARVO_API void WebCtrlRequestKeepAlive(void*) {
    WebCtrlManage& m = M();
    std::lock_guard<std::mutex> tick(m.tickLock);
    if (m.timer.load() == nullptr) return;
    uint32_t ret = RequestKeepAlive(m.conns[SARVO_WEB_CONN_KEEPALIVE]);
    if (ret != SARVO_OK) SARVO_LOG_CTRL(SARVO_LOG_ERR, "send WebAlive failed, ret:%d", static_cast<int>(ret));
    uint32_t misses = m.missCount.fetch_add(1) + 1;
    if (misses >= kMissLimit) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "send failed or not receive mailbox over %u times", kMissLimit);
        m.missCount = 0;
        uint32_t post = SarvoPostRequest(SARVO_E_MSG_WEB_CTRL_CLOSE_CHN, 0, 0, nullptr, 0);
        if (post != SARVO_OK) SARVO_LOG_CTRL(SARVO_LOG_ERR, "send msg fail: %u", post);
        SarvoClientNotifyWebContinueStatus(ret);
    }
}

SARVO_API uint32_t RequestMicSwitchApi(tagSARVO_S_WEB_CTRL_CONN* conn, const void* data, uint32_t size) {
    return RunOperation(conn, 0, data, size);
}
SARVO_API uint32_t RequestSpeakerOprApi(tagSARVO_S_WEB_CTRL_CONN* conn, const void* data, uint32_t size) {
    return RunOperation(conn, 1, data, size);
}
SARVO_API uint32_t RequestRemoteKeyOprApi(tagSARVO_S_WEB_CTRL_CONN* conn, const void* data, uint32_t size) {
    return RunOperation(conn, 2, data, size);
}
SARVO_API uint32_t RequestSetEditBoxStringOprApi(tagSARVO_S_WEB_CTRL_CONN* conn, const void* data, uint32_t size) {
    return RunOperation(conn, 3, data, size);
}
SARVO_API uint32_t RequestEnterCamControlOprApi(tagSARVO_S_WEB_CTRL_CONN* conn) {
    return RunOperation(conn, 4, nullptr, 0);
}
SARVO_API uint32_t RequestCallNumberOprApi(tagSARVO_S_WEB_CTRL_CONN* conn, const void* data, uint32_t size) {
    return RunOperation(conn, 5, data, size);
}
SARVO_API uint32_t RequestHangUpCallOprApi(tagSARVO_S_WEB_CTRL_CONN* conn, const void* data, uint32_t size) {
    return RunOperation(conn, 6, data, size);
}
SARVO_API uint32_t RequestSpeakerVolumeApi(tagSARVO_S_WEB_CTRL_CONN* conn) {
    return RunOperation(conn, 7, nullptr, 0);
}
SARVO_API uint32_t RequestCamCtrlApi(tagSARVO_S_WEB_CTRL_CONN* conn, const void* data, uint32_t size) {
    return RunOperation(conn, 8, data, size);
}
SARVO_API uint32_t RequestSecondDailApi(tagSARVO_S_WEB_CTRL_CONN* conn, const void* data, uint32_t size) {
    return RunOperation(conn, 9, data, size);
}
SARVO_API uint32_t RequestCanCelCallApi(tagSARVO_S_WEB_CTRL_CONN* conn, const void* data, uint32_t size) {
    return RunOperation(conn, 10, data, size);
}
SARVO_API uint32_t RequestEndConfApi(tagSARVO_S_WEB_CTRL_CONN* conn) { return RunOperation(conn, 11, nullptr, 0); }

SARVO_API uint32_t WebRequestOprMic(tagSARVO_S_WEB_CTRL_CONN* conn, const void* data, uint32_t size) {
    return SingleEntry(conn, 0, data, size, true, true);
}
SARVO_API uint32_t WebRequestOprSpeaker(tagSARVO_S_WEB_CTRL_CONN* conn, const void* data, uint32_t size) {
    return SingleEntry(conn, 1, data, size, true, true);
}
SARVO_API uint32_t WebRequestOprRemoteKey(tagSARVO_S_WEB_CTRL_CONN* conn, const void* data, uint32_t size) {
    return SingleEntry(conn, 2, data, size, false, true);
}
SARVO_API uint32_t WebRequestOprSetEditBoxString(tagSARVO_S_WEB_CTRL_CONN* conn, const void* data, uint32_t size) {
    return SingleEntry(conn, 3, data, size, true, true);
}
SARVO_API uint32_t WebRequestOprEnterCamControl(tagSARVO_S_WEB_CTRL_CONN* conn) {
    return SingleEntry(conn, 4, nullptr, 0, false, false);
}
SARVO_API uint32_t WebRequestOprCallNumber(tagSARVO_S_WEB_CTRL_CONN* conn, const void* data, uint32_t size) {
    return SingleEntry(conn, 5, data, size, true, true);
}
SARVO_API uint32_t WebRequestOprHangUpCall(tagSARVO_S_WEB_CTRL_CONN* conn, const void* data, uint32_t size) {
    return SingleEntry(conn, 6, data, size, true, true);
}
SARVO_API uint32_t WebRequestSpeakerVolume(tagSARVO_S_WEB_CTRL_CONN* conn) {
    return SingleEntry(conn, 7, nullptr, 0, false, false);
}
SARVO_API uint32_t WebRequestCamCtrl(tagSARVO_S_WEB_CTRL_CONN* conn, const void* data, uint32_t size) {
    return SingleEntry(conn, 8, data, size, true, true);
}
SARVO_API uint32_t WebRequestSecondDail(tagSARVO_S_WEB_CTRL_CONN* conn, const void* data, uint32_t size) {
    return SingleEntry(conn, 9, data, size, true, true);
}
SARVO_API uint32_t WebRequestCancelCall(tagSARVO_S_WEB_CTRL_CONN* conn, const void* data, uint32_t size) {
    return SingleEntry(conn, 10, data, size, true, true);
}
SARVO_API uint32_t WebRequestEndConf(tagSARVO_S_WEB_CTRL_CONN* conn) { return SingleEntry(conn, 11, nullptr, 0, false, false); }

}  // extern "C"
