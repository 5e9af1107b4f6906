// The terminal session over HTTPS: the session request, the password (or no-password) request, the poll for the
// outcome of newer terminals and the outcome itself. The main thread sends and waits; the answers are read on the
// HTTPS client's socket thread, except what the outcome says, which the main thread takes up (and opens the
// control channel); the timers run on the timer thread and only post.
#include "sarvo_session.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "httptrans/http_common.h"
#include "kelto_mask_keyword.h"
#include "qen_http_client.h"
#include "sarvo_ctrl.h"
#include "sarvo_https_client.h"
#include "sarvo_media.h"
#include "sarvo_share.h"
#include "sarvo_trust.h"

SarvoSessionState g_stSarvoSession;

namespace {

constexpr uint32_t kAnswerStepMs = 5;
constexpr uint32_t kAnswerSize = CHttpsClient::kRecvBufferSize;
constexpr size_t kBodySize = 4097;
constexpr size_t kPasswordField = sizeof(tagSARVO_S_AUTH_INFO::user_pwd);
constexpr size_t kUserField = sizeof(tagSARVO_S_AUTH_INFO::user_name);
constexpr size_t kOldSessionOffset = 40;
constexpr size_t kOldSessionLen = 31;
constexpr size_t kFirstBytes = 128;
constexpr uint32_t kControlCapsMsg = 20004;
constexpr uint32_t kControlQuitMsg = 20001;
constexpr int32_t kSerialMax = 99;

std::atomic<uint32_t> g_verifyMs{5000};
std::atomic<uint32_t> g_authResultMs{500};
std::atomic<uint32_t> g_answerWaitMs{SARVO_ANSWER_WAIT_MS};

SarvoSessionState& S() { return g_stSarvoSession; }

// Held while the dongle's thread hands the data client a message, and while the client is set or released.
std::mutex g_usbRecvLock;

// The receive function of whoever borrowed the data client (main thread), else null.
std::atomic<int (*)(uint32_t, void*, int)> g_lentReceive{nullptr};

void Wipe(void* p, size_t n) { kelto_memset_s(p, n, 0, n); }

void WipeIdentifiers() {
    SarvoSessionState& s = S();
    Wipe(s.acSessionID, sizeof s.acSessionID);
    Wipe(s.acTransmitID, sizeof s.acTransmitID);
    Wipe(s.acControlID, sizeof s.acControlID);
    Wipe(s.acKey, sizeof s.acKey);
    Wipe(s.acIV, sizeof s.acIV);
    s.serial = 0;
}

void FreeTimer(std::atomic<ZORP_RELTIMER_HANDLE>& timer) {
    if (ZORP_RELTIMER_HANDLE t = timer.exchange(nullptr); t != nullptr) ZORP_FreeRelTimer(t);
}

// Starts a periodic timer unless it runs: 0, or 8 when it cannot be made or started.
uint32_t StartTimer(std::atomic<ZORP_RELTIMER_HANDLE>& timer, ZORP_TIMER_PROC_FUNC callback, uint32_t ms) {
    if (timer.load() != nullptr) return SARVO_OK;
    ZORP_RELTIMER_HANDLE t = ZORP_CreateRelTimer(callback, ZORP_TIMER_MODE_PERIODIC);
    if (t == nullptr) return SARVO_ERR_NOT_READY;
    ZORP_RELTIMER_HANDLE expected = nullptr;
    if (!timer.compare_exchange_strong(expected, t)) {
        ZORP_FreeRelTimer(t);
        return SARVO_OK;
    }
    if (ZORP_StartRelTimer(t, ms, nullptr) != 0) {
        FreeTimer(timer);
        return SARVO_ERR_NOT_READY;
    }
    return SARVO_OK;
}

// An answer awaited on the main thread fails at once (the connection is gone, the time is up): the wait ends with
// code instead of running out.
void FailAwaitedAnswer(uint32_t code) {
    SarvoSessionState& s = S();
    if (s.HttpResponseType.load(std::memory_order_acquire) == SARVO_HTTP_RSP_NONE) return;
    s.errorCode = code;
    s.nHttpsResponseStatus = 1;
    s.HttpResponseType.store(SARVO_HTTP_RSP_NONE, std::memory_order_release);
}

// Reports once: the timer is taken by whoever ends the authentication first.
void VerifyExpired(void*) {
    SarvoSessionState& s = S();
    ZORP_RELTIMER_HANDLE timer = s.verifyTimer.exchange(nullptr);
    if (timer == nullptr) return;
    ZORP_FreeRelTimer(timer);
    s.verifyExpired = true;
    SARVO_LOG_DATA(SARVO_LOG_ERR, "verify overtime.");
    FailAwaitedAnswer(SARVO_ERR);
    SarvoCtrlPostClose();
    SarvoClientNotifyAuthRst(SARVO_ERR, SARVO_RETRY_UNKNOWN);
}

void AuthResultExpired(void*) {
    uint32_t ret = SarvoPostRequest(SARVO_E_MSG_REQUEST_AUTH_RESULT, 0, 0, nullptr, 0);
    if (ret != SARVO_OK) SARVO_LOG_DATA(SARVO_LOG_ERR, "post auth result request fail: %u", ret);
}

// A new series of polls logs its first answers in full.
void ForgetPollAnswers() {
    SarvoSessionState& s = S();
    std::lock_guard<std::mutex> lock(s.pollLock);
    s.lastPollAnswer.clear();
    s.pollRepeats = false;
}

// Notes a poll's answer without an outcome (null for an outcome): true when it differs from the one before, which is
// then written; the polls go without their lines while it does not.
bool NotePollAnswer(const char* answer) {
    SarvoSessionState& s = S();
    std::lock_guard<std::mutex> lock(s.pollLock);
    const std::string now = answer != nullptr ? std::string(answer, strnlen(answer, kAnswerSize)) : std::string();
    const bool changed = answer == nullptr || now != s.lastPollAnswer;
    s.lastPollAnswer = now;
    s.pollRepeats = !changed;
    if (changed) SarvoLogSetQuietPoll(false);
    return changed;
}

// The outcome poll's answer, read on the socket thread, taken by the main thread when its wait ends.
void KeepOutcomeAnswer(const char* answer) {
    SarvoSessionState& s = S();
    std::lock_guard<std::mutex> lock(s.outcomeLock);
    Wipe(s.outcomeAnswer.data(), s.outcomeAnswer.size());
    s.outcomeAnswer.assign(answer, strnlen(answer, kAnswerSize));
}

std::string TakeOutcomeAnswer() {
    SarvoSessionState& s = S();
    std::lock_guard<std::mutex> lock(s.outcomeLock);
    std::string answer;
    answer.swap(s.outcomeAnswer);
    return answer;
}

void DropOutcomeAnswer() {
    std::string left = TakeOutcomeAnswer();
    Wipe(left.data(), left.size());
}

uint32_t StartAuthResultTimer() {
    ForgetPollAnswers();
    return StartTimer(S().authResultTimer, AuthResultExpired, g_authResultMs.load());
}

// A failed timer start ends the authentication: the close is posted, then event 6.
void StartAuthResultTimerOrClose() {
    uint32_t ret = StartAuthResultTimer();
    if (ret == SARVO_OK) return;
    SARVO_LOG_DATA(SARVO_LOG_ERR, "start auth result timer fail: %u", ret);
    SarvoCtrlPostClose();
    SarvoClientNotifyAuthRst(ret, SARVO_RETRY_UNKNOWN);
}

// The verify timer bounds the whole authentication; a failed start ends it. False when it could not start.
bool StartVerifyTimerOrClose() {
    uint32_t ret = StartTimer(S().verifyTimer, VerifyExpired, g_verifyMs.load());
    if (ret == SARVO_OK) {
        S().verifyArmed = true;
        return true;
    }
    SarvoCtrlPostClose();
    SarvoClientNotifyAuthRst(SARVO_ERR_NOT_READY, SARVO_RETRY_UNKNOWN);
    return false;
}

// A poll for the outcome found the terminal gone (its connection refused, cut or failed): the authentication ends
// now rather than when the verify timer runs out. Once: the outcome, a close or the verify timer may have ended it
// first, and whoever takes the timers reports.
void PollLost(uint32_t code) {
    SarvoSessionState& s = S();
    ZORP_RELTIMER_HANDLE poll = s.authResultTimer.exchange(nullptr);
    if (poll == nullptr) return;
    ZORP_FreeRelTimer(poll);
    ZORP_RELTIMER_HANDLE verify = s.verifyTimer.exchange(nullptr);
    if (verify != nullptr) {
        ZORP_FreeRelTimer(verify);
    } else if (s.verifyArmed.load()) {
        return;
    }
    SARVO_LOG_DATA(SARVO_LOG_ERR, "terminal lost while the outcome was polled: %u", code);
    SarvoCtrlPostClose();
    SarvoClientNotifyAuthRst(code, SARVO_RETRY_UNKNOWN);
}

// ---- Requests ----

// Sets the request line and headers of one terminal request and sends it with its body; the answer type is set
// before the send. 0, 8 (a header could not be set) or 1 (the send failed: the type goes back to none).
uint32_t SendRequest(const char* actionId, uint32_t type, const char* const (*extra)[2], size_t extraCount,
                     const char* body, uint32_t bodyLen) {
    SarvoSessionState& s = S();
    CHttpsClient* client = s.pDataHttpsClient;
    const std::string url = SarvoTerminalUrl(s.stTerminalAddr, s.dataPort, actionId);
    if (client->SetRequestLine("POST", url.c_str(), "HTTP/1.1") != SARVO_OK ||
        client->InitDefaultHeader() != SARVO_OK) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "set request of %s failed", actionId);
        return SARVO_ERR_NOT_READY;
    }
    for (size_t i = 0; i < extraCount; ++i) {
        if (client->SetHeader(extra[i][0], extra[i][1]) != SARVO_OK) {
            SARVO_LOG_DATA(SARVO_LOG_ERR, "set header %s failed", extra[i][0]);
            return SARVO_ERR_NOT_READY;
        }
    }
    s.HttpResponseType.store(type, std::memory_order_release);
    const SarvoDataRequest request = SarvoDataRequestBegin(true);
    uint32_t ret = client->Send(reinterpret_cast<const uint8_t*>(body), bodyLen);
    if (ret != SARVO_OK) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "http send failed: 0x%x", ret);
        SarvoDataRequestFailed(request);
        s.HttpResponseType = SARVO_HTTP_RSP_NONE;
        return SARVO_ERR;
    }
    return SARVO_OK;
}

// Waits up to SARVO_ANSWER_WAIT_MS for the answer of type: 0, the answer's error code, or timeoutCode (the type is
// then given up). A request that must not wait for the terminal ends the wait at once with 1.
uint32_t WaitAnswer(uint32_t type, uint32_t timeoutCode, const char* timeoutText) {
    SarvoSessionState& s = S();
    const uint32_t waits = g_answerWaitMs.load() / kAnswerStepMs;
    bool givenUp = false;
    for (uint32_t i = 0; i < waits && s.HttpResponseType.load(std::memory_order_acquire) == type; ++i) {
        if (SarvoMainWaitEnded()) {
            givenUp = true;
            break;
        }
        ZORP_SleepMs(kAnswerStepMs);
    }
    uint32_t expected = type;
    if (s.HttpResponseType.compare_exchange_strong(expected, SARVO_HTTP_RSP_NONE)) {
        if (givenUp) {
            SARVO_LOG_DATA(SARVO_LOG_INF, "answer %u given up: a request that ends the wait came", type);
            return SARVO_ERR;
        }
        SARVO_LOG_DATA(SARVO_LOG_ERR, "%s", timeoutText);
        return timeoutCode;
    }
    return s.nHttpsResponseStatus.load() == 0 ? SARVO_OK : s.errorCode.load();
}

uint32_t RequestSsd() {
    uint32_t ret = DataHttpConnect();
    if (ret != SARVO_OK) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "http connect fail: %u", ret);
        return ret;
    }
    const std::optional<SarvoGlobalCfg> cfgCopy = SarvoConfigCopy();
    const SarvoGlobalCfg* cfg = cfgCopy ? &*cfgCopy : nullptr;
    if (cfg == nullptr) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "sarvo cfg is null!");
        return SARVO_ERR_NO_CONFIG;
    }
    char agent[SARVO_CLIENT_NAME_LEN];
    SarvoConfigGetUserAgent(agent, sizeof agent);
    const char* const headers[][2] = {{"User-Agent", agent}, {"Client-Name", cfg->acSarvoCltName}};
    ret = SendRequest("WEB_RequestSessionID", SARVO_HTTP_RSP_SESSION, headers, 2, nullptr, 0);
    if (ret != SARVO_OK) return ret;
    ret = WaitAnswer(SARVO_HTTP_RSP_SESSION, SARVO_ERR, "Request ssd timeout !");
    if (ret == SARVO_OK) {
        SARVO_LOG_DATA(SARVO_LOG_INF, "Request ssd success, version: %u[0:old,1:new]", S().newVersion.load());
    } else {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "Request ssd failed: %u, [4:busy]", ret);
    }
    return ret;
}

uint32_t RequestWithSession(const char* actionId, uint32_t type, const char* body, uint32_t bodyLen) {
    const char* const headers[][2] = {{"SessionID", S().acSessionID}};
    return SendRequest(actionId, type, headers, 1, body, bodyLen);
}

uint32_t RequestCertificate(const tagSARVO_S_AUTH_INFO* info) {
    SarvoSessionState& s = S();
    if (info == nullptr) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "UserInfo is null");
        return SARVO_ERR_MISSING_FIELD;
    }
    // A password that fills its field has no end: sending it would spend an attempt on a password the user never
    // typed.
    if (strnlen(info->user_pwd, kPasswordField) >= kPasswordField ||
        strnlen(info->user_name, kUserField) >= kUserField) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "user name or password too long, not sent");
        return SARVO_ERR_INVALID_PARAM;
    }
    uint32_t ret = DataHttpConnect();
    if (ret != SARVO_OK) return ret;
    SarvoCtrlSetStatus(SARVO_STATUS_VERIFYING);
    auto* body = static_cast<char*>(std::calloc(1, kBodySize));
    char user[kUserField * 6];
    char password[kPasswordField * 6];
    if (body == nullptr) return SARVO_ERR_NO_MEMORY;
    uint32_t bodyLen = 0;
    if (SarvoJsonEscape(info->user_name, user, sizeof user) && SarvoJsonEscape(info->user_pwd, password, sizeof password)) {
        int n = std::snprintf(body, kBodySize, "{\"user\":\"%s\",\"password\":\"%s\"}", user, password);
        bodyLen = n > 0 && static_cast<size_t>(n) < kBodySize ? static_cast<uint32_t>(n) : 0;
    }
    Wipe(password, sizeof password);
    char length[16];
    std::snprintf(length, sizeof length, "%u", bodyLen);
    const char* const headers[][2] = {{"SessionID", s.acSessionID}, {"Content-Length", length}};
    s.retryCount = SARVO_RETRY_UNKNOWN;
    s.verifyExpired = false;
    s.verifyArmed = false;
    ret = bodyLen == 0 ? SARVO_ERR_NOT_READY
                       : SendRequest("WEB_RequestCertificate", SARVO_HTTP_RSP_CERTIFICATE, headers, 2, body, bodyLen);
    Wipe(body, kBodySize);
    std::free(body);
    if (ret != SARVO_OK) return ret;
    return WaitAnswer(SARVO_HTTP_RSP_CERTIFICATE, SARVO_ERR_ANSWER_TIMEOUT, "Verify timeout !");
}

void ProResponseAuthResult(const char* answer);

uint32_t RequestAuthResult() {
    if (SarvoCtrlGetStatus() == SARVO_STATUS_CONNECT) {
        SARVO_LOG_DATA(SARVO_LOG_INF, "has Received Auth Result");
        return SARVO_ERR_AUTH_RECEIVED;
    }
    // The polls ended (an outcome, a refusal, the close) after this one was posted: it has nothing to ask.
    if (S().authResultTimer.load() == nullptr) {
        SARVO_LOG_DATA(SARVO_LOG_INF, "the polls have ended, a poll posted before is not sent");
        return SARVO_OK;
    }
    // A prompt left open polls twice a second: a poll that is likely to get the answer before goes without its
    // lines, and its answer lifts that once it differs.
    struct QuietPoll {
        QuietPoll() { SarvoLogSetQuietPoll(S().pollRepeats.load()); }
        ~QuietPoll() { SarvoLogSetQuietPoll(false); }
    } quiet;
    uint32_t ret = DataHttpConnect();
    if (ret != SARVO_OK) return ret;
    DropOutcomeAnswer();
    ret = RequestWithSession("WEB_QueryAuthResult", SARVO_HTTP_RSP_AUTH_RESULT, nullptr, 0);
    if (ret != SARVO_OK) return ret;
    ret = WaitAnswer(SARVO_HTTP_RSP_AUTH_RESULT, SARVO_ERR_ANSWER_TIMEOUT, "AuthResult timeout !");
    // The socket thread only read the answer: what it says, and the control channel it opens, is done here.
    std::string answer = TakeOutcomeAnswer();
    if (ret == SARVO_OK && !answer.empty()) ProResponseAuthResult(answer.c_str());
    Wipe(answer.data(), answer.size());
    return ret;
}

// ---- Answers (socket thread) ----

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// An identifier the terminal hands out goes into later request headers: one holding a control character (a line
// end that would add headers of the terminal's choosing) refuses the answer. Logged without the value.
bool HeaderSafe(const char* value, const char* field) {
    if (SarvoHeaderText(value, true)) return true;
    SARVO_LOG_DATA(SARVO_LOG_ERR, "%s refused: it holds a control character", field);
    return false;
}

void ReadTerminalNumbers(const char* answer, tagSARVO_S_TERMINAL_INFO* info) {
    uint32_t value = 0;
    if (GetHeaderIntValue(answer, "\"verifymode\"", &value) == SARVO_OK) {
        info->verify_mode = value;
        SARVO_LOG_DATA(SARVO_LOG_INF, "verify mode is %u(0,ip; 1,projection)", value);
    } else {
        info->verify_mode = 2;
        SARVO_LOG_DATA(SARVO_LOG_INF, "NO PARSER verify mode is %u(0,ip; 1,projection)", info->verify_mode);
    }
    info->aux_send_status = GetHeaderIntValue(answer, "\"auxsending\"", &value) == SARVO_OK ? value : 2;
    info->is_support_remote_ctrl = GetHeaderIntValue(answer, "\"supportRemote\"", &value) == SARVO_OK ? value : 1;
}

// The newer terminal's site name: the Base64 form when it decodes to text, else the plain one.
void ReadSiteName(const char* answer, tagSARVO_S_TERMINAL_INFO* info) {
    char plain[sizeof info->dev_name] = {};
    GetHeaderStrValue(answer, "\"sitename\":\"", plain, sizeof plain);
    char encoded[kAnswerSize] = {};
    bool decoded = false;
    if (GetHeaderStrValue(answer, "\"sitenameBase64\":\"", encoded, sizeof encoded) == SARVO_OK) {
        size_t textLen = 0;
        size_t need = HTTP_GetDecodeBase64Length(encoded, &textLen);
        auto* buf = need != 0 ? static_cast<uint8_t*>(std::calloc(1, need)) : nullptr;
        if (buf != nullptr) {
            size_t got = HTTP_Base64Decode(buf, need, encoded);
            size_t len = got != 0 ? strnlen(reinterpret_cast<char*>(buf), need) : 0;
            if (len >= 1 && len < sizeof info->dev_name) {
                std::memcpy(info->dev_name, buf, len);
                info->dev_name[len] = '\0';
                decoded = true;
            }
            Wipe(buf, need);
            std::free(buf);
        }
    }
    if (!decoded) std::memcpy(info->dev_name, plain, sizeof plain);
}

// The session answer: false (with the error code set) when it fails.
bool ParseResponseSsdInfo(const char* answer) {
    SarvoSessionState& s = S();
    if (!StartsWith(answer, SARVO_RSP_SUCCESS_PREFIX) || strnlen(answer, kFirstBytes) < sizeof("{\"success\":")) {
        // Never leave an earlier answer's code behind: it could read as success.
        s.errorCode = SARVO_ERR;
        return false;
    }
    if (StartsWith(answer, SARVO_RSP_EXCEPTION0_PREFIX)) {
        s.errorCode = SARVO_ERR_EXCEPTION_0;
        return false;
    }
    if (StartsWith(answer, SARVO_RSP_EXCEPTION1_PREFIX)) {
        s.errorCode = SARVO_ERR_EXCEPTION_1;
        return false;
    }
    int success = 0;
    unsigned id = 0;
    std::sscanf(answer, "{\"success\":%d,\"error\":{\"id\":%u,", &success, &id);
    if (success != 1) {
        s.errorCode = id != 0 ? id : SARVO_ERR;
        return false;
    }
    WipeIdentifiers();
    tagSARVO_S_TERMINAL_INFO info{};
    if (GetHeaderStrValue(answer, "\"version\":\"", info.sarvo_sln_version, sizeof info.sarvo_sln_version) ==
        SARVO_OK) {
        SARVO_LOG_DATA(SARVO_LOG_INF, "sarvo server is new version");
        s.newVersion = 1;
        ReadSiteName(answer, &info);
        const char* v = info.sarvo_sln_version;
        s.solutionVersion = std::strcmp(v, "2.0") == 0   ? SARVO_SOLUTION_2_0
                            : std::strcmp(v, "3.0") == 0 ? SARVO_SOLUTION_3_0
                                                         : SARVO_SOLUTION_UNKNOWN;
    } else {
        SARVO_LOG_DATA(SARVO_LOG_INF, "sarvo server is old version");
        s.newVersion = 0;
        s.solutionVersion = SARVO_SOLUTION_OLD;
        if (GetOldHeaderStrValue(answer, "\\\"sitename\\\":\\\"", info.dev_name, sizeof info.dev_name) != SARVO_OK) {
            SARVO_LOG_DATA(SARVO_LOG_ERR, "cp old version sitename fail");
        }
    }
    ReadTerminalNumbers(answer, &info);
    SarvoCtrlSetRemoteSupport(info.is_support_remote_ctrl != 0);
    SarvoClientNotifySrvVersion(&info);
    if (s.newVersion.load() == 1) {
        if (GetHeaderStrValue(answer, "\"sessionID\":\"", s.acSessionID, sizeof s.acSessionID) != SARVO_OK) {
            SARVO_LOG_DATA(SARVO_LOG_ERR, "Get Ssd fail");
            s.errorCode = SARVO_ERR_MISSING_FIELD;
            return false;
        }
    } else {
        // An older terminal puts its id at a fixed place: it must have arrived whole.
        if (std::strlen(answer) < kOldSessionOffset + kOldSessionLen) {
            SARVO_LOG_DATA(SARVO_LOG_ERR, "Get Ssd fail");
            s.errorCode = SARVO_ERR_MISSING_FIELD;
            return false;
        }
        std::memcpy(s.acSessionID, answer + kOldSessionOffset, kOldSessionLen);
        s.acSessionID[kOldSessionLen] = '\0';
    }
    if (!HeaderSafe(s.acSessionID, "sessionID")) {
        WipeIdentifiers();
        s.errorCode = SARVO_ERR_MISSING_FIELD;
        return false;
    }
    return true;
}

void ParseCertificateAnswer(const char* answer) {
    SarvoSessionState& s = S();
    SarvoGeneralResponse general{};
    GetGeneralResponse(answer, &general);
    if (general.success == 1) {
        s.nHttpsResponseStatus = 0;
        // The library may report the answer before the send's completion: the timers start here too (a second
        // start does nothing).
        StartVerifyTimerOrClose();
        if (s.newVersion.load() == 1) StartAuthResultTimerOrClose();
        return;
    }
    s.nHttpsResponseStatus = 1;
    s.errorCode = general.id != 0 ? general.id : SARVO_ERR;
    if (general.id == SARVO_ERR_WRONG_PASSWORD) {
        // A refused password: the attempts left are the answer's "params".
        uint32_t retryCount = SARVO_RETRY_UNKNOWN;
        s.retryCount = GetParamsResponse(answer, &retryCount) == 1 ? retryCount : SARVO_RETRY_UNKNOWN;
    }
}

void ParseNoPasswordAnswer(const char* answer) {
    SarvoSessionState& s = S();
    SarvoGeneralResponse general{};
    GetGeneralResponse(answer, &general);
    if (general.success == 1) {
        s.nHttpsResponseStatus = 0;
        StartAuthResultTimerOrClose();
        return;
    }
    s.nHttpsResponseStatus = 1;
    s.errorCode = general.id != 0 ? general.id : SARVO_ERR;
}

// The fields of a positive outcome, in the order the terminal gives them: false when one is missing, too long or
// out of range.
bool ParseResponseAuthResult(const char* answer) {
    SarvoSessionState& s = S();
    const struct {
        const char* pattern;
        char* field;
        size_t size;
        const char* failText;
    } texts[] = {{"\"transmitID\":\"", s.acTransmitID, sizeof s.acTransmitID, "Get transmitID fail"},
                 {"\"controlID\":\"", s.acControlID, sizeof s.acControlID, "Get controlID fail"},
                 {"\"key\":\"", s.acKey, sizeof s.acKey, "Get key fail"},
                 {"\"IV\":\"", s.acIV, sizeof s.acIV, "Get IV fail"}};
    for (const auto& t : texts) {
        if (GetHeaderStrValue(answer, t.pattern, t.field, t.size) != SARVO_OK) {
            SARVO_LOG_DATA(SARVO_LOG_ERR, "%s", t.failText);
            return false;
        }
    }
    if (!HeaderSafe(s.acTransmitID, "transmitID") || !HeaderSafe(s.acControlID, "controlID")) return false;
    // The cipher takes exactly 32 and 16 characters.
    if (std::strlen(s.acKey) != SARVO_KEY_LEN - 1 || std::strlen(s.acIV) != SARVO_IV_LEN - 1) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "key or IV of the wrong length");
        return false;
    }
    int32_t serial = -1;
    // The serial becomes the two-digit tag of every envelope.
    if (GetSerialValue(answer, "\"serial\"", &serial) != SARVO_OK || serial < 0 || serial > kSerialMax) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "Get Serial fail");
        return false;
    }
    s.serial = serial;
    char newSession[SARVO_SESSION_ID_LEN];
    if (GetHeaderStrValue(answer, "\"newSessionID\":\"", newSession, sizeof newSession) != SARVO_OK) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "Get newSsd fail");
        return false;
    }
    if (!HeaderSafe(newSession, "newSessionID")) {
        Wipe(newSession, sizeof newSession);
        return false;
    }
    std::memcpy(s.acSessionID, newSession, sizeof newSession);
    Wipe(newSession, sizeof newSession);
    uint32_t cmdAsHB = 0;
    if (GetHeaderIntValue(answer, "\"CmdAsHB\"", &cmdAsHB) == SARVO_OK) {
        s.cmdAsHB = cmdAsHB != 0 ? 1 : 0;
    } else {
        SARVO_LOG_DATA(SARVO_LOG_INF, "not found tcp cmd as heart beat");
    }
    return true;
}

// A positive outcome that cannot be taken up (its fields refused, the control channel not opened, the first
// heartbeat not sent): the connection closes. Its connect status says so, and the authentication the caller waits
// for ends with the same code, as it would on a refused password.
void EndWithTheOutcome(uint32_t code) {
    SarvoCtrlPostClose();
    SarvoClientNotifyConnectStatus(code);
    SarvoClientNotifyAuthRst(code, SARVO_RETRY_UNKNOWN);
}

void ProResponseAuthResult(const char* answer) {
    SarvoSessionState& s = S();
    uint32_t auth = 0;
    if (GetHeaderIntValue(answer, "\"auth\"", &auth) != SARVO_OK) {
        if (NotePollAnswer(answer)) SARVO_LOG_DATA(SARVO_LOG_INF, "response authresult no result");
        return;
    }
    NotePollAnswer(nullptr);
    if (s.authResultTimer.load() == nullptr) {
        char newSession[SARVO_SESSION_ID_LEN];
        if (GetHeaderStrValue(answer, "\"newSessionID\":\"", newSession, sizeof newSession) == SARVO_OK &&
            HeaderSafe(newSession, "newSessionID")) {
            std::memcpy(s.acSessionID, newSession, sizeof newSession);
            SARVO_LOG_DATA(SARVO_LOG_INF, "upd ssd!");
        } else {
            SARVO_LOG_DATA(SARVO_LOG_ERR, "upd ssd error!");
        }
        Wipe(newSession, sizeof newSession);
        return;
    }
    FreeTimer(s.authResultTimer);
    uint32_t reason = 0;
    if (GetHeaderIntValue(answer, "\"reason\"", &reason) != SARVO_OK) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "Get reason fail");
        s.errorCode = SARVO_ERR_MISSING_FIELD;
        return;
    }
    uint32_t retryCount = SARVO_RETRY_UNKNOWN;
    if (GetHeaderIntValue(answer, "\"retrycount\"", &retryCount) != SARVO_OK) {
        retryCount = SARVO_RETRY_UNKNOWN;
        SARVO_LOG_DATA(SARVO_LOG_INF, "no retrycount in auth result. ulReTryCount will be %u", retryCount);
    }
    s.retryCount = retryCount;
    if (auth != 1) {
        MsgProcCertificate(static_cast<uint16_t>(auth), reason);
        return;
    }
    FreeTimer(s.verifyTimer);
    if (!ParseResponseAuthResult(answer)) {
        s.errorCode = SARVO_ERR_MISSING_FIELD;
        SARVO_LOG_DATA(SARVO_LOG_ERR, "parse authresult fail");
        WipeIdentifiers();
        EndWithTheOutcome(SARVO_ERR);
        return;
    }
    // The channel keeps its own copies of what encrypts it.
    SarvoCtrlSetSession(s.acSessionID, true, s.solutionVersion.load());
    if (!SarvoCtrlSetAuth(s.acTransmitID, s.acKey, s.acIV, s.serial, s.cmdAsHB.load() != 0)) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "parse authresult fail");
        EndWithTheOutcome(SARVO_ERR);
        return;
    }
    tagSARVO_S_CTRL_SESSINFO sessInfo{};
    std::memcpy(sessInfo.acCtrlSessionID, s.acControlID, sizeof sessInfo.acCtrlSessionID);
    SarvoClientNotifyCtrlSessInfo(&sessInfo);
    Wipe(&sessInfo, sizeof sessInfo);
    uint32_t ret = RequestCtrlConnect();
    if (ret != SARVO_OK) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "tcp connect fail: %u", ret);
        EndWithTheOutcome(ret);
        return;
    }
    ret = StartSendHeart();
    if (ret != SARVO_OK) {
        EndWithTheOutcome(ret);
        return;
    }
    MsgProcCertificate(1, reason);
}

void HandleAnswer(uint32_t type, const char* answer) {
    SarvoSessionState& s = S();
    switch (type) {
        case SARVO_HTTP_RSP_SESSION: s.nHttpsResponseStatus = ParseResponseSsdInfo(answer) ? 0 : 1; break;
        case SARVO_HTTP_RSP_CERTIFICATE: ParseCertificateAnswer(answer); break;
        case SARVO_HTTP_RSP_NO_PASSWORD: ParseNoPasswordAnswer(answer); break;
        case SARVO_HTTP_RSP_AUTH_RESULT:
            s.nHttpsResponseStatus = 0;
            KeepOutcomeAnswer(answer);
            break;
        // One for every upload: the share's minute summary tells of them.
        case SARVO_HTTP_RSP_SHARE_DATA: SARVO_LOG_DATA(SARVO_LOG_DBG, "share data answer"); break;
        default: {
            uint32_t code = 0;
            if (GetExceptionResponse(answer, &code) == SARVO_OK) {
                SARVO_LOG_DATA(SARVO_LOG_ERR, "Receive the server exception message, errcode: 0x%x", code);
                SarvoClientNotifyConnectStatus(code);
            }
            break;
        }
    }
}

// Counts one answer (or failed receive) of the data connection: false when it belongs to a request given up before
// the awaited one was sent, which nobody waits for.
bool AnswerOfTheAwaitedRequest() {
    SarvoSessionState& s = S();
    const uint64_t place = s.answersRead.fetch_add(1) + 1;
    const uint64_t awaited = s.awaitedRequest.load();
    if (place >= awaited) return true;
    SARVO_LOG_DATA(SARVO_LOG_INF, "late answer %llu of an earlier request dropped, the awaited one is %llu",
                   static_cast<unsigned long long>(place), static_cast<unsigned long long>(awaited));
    return false;
}

int OnHttpsReceive(uint32_t handle, void* userData, int state) {
    SarvoSessionState& s = S();
    if (auto lent = g_lentReceive.load(); lent != nullptr) return lent(handle, userData, state);
    if (!AnswerOfTheAwaitedRequest()) return 0;
    if (state == QEN_HTTP_RCV_FAIL) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "Receive the wrong response!");
        FailAwaitedAnswer(SARVO_ERR);
        return 0;
    }
    // A status outside 2xx (logged with it by the client): the body answers nothing.
    if (s.pDataHttpsClient->StatusRefused()) {
        FailAwaitedAnswer(SARVO_ERR);
        return 0;
    }
    // Zeroed, with a zero after the longest body, so that every search ends inside.
    char answer[kAnswerSize + 1] = {};
    int32_t n = s.pDataHttpsClient->Recv(reinterpret_cast<uint8_t*>(answer), kAnswerSize);
    if (n < 1) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "Receive the wrong response");
        FailAwaitedAnswer(SARVO_ERR);
        return 0;
    }
    HandleAnswer(s.HttpResponseType.load(std::memory_order_acquire), answer);
    Wipe(answer, sizeof answer);
    s.HttpResponseType.store(SARVO_HTTP_RSP_NONE, std::memory_order_release);
    return 0;
}

int OnHttpsSend(uint32_t, void*, int) {
    SarvoSessionState& s = S();
    // An upload's completion is known by its own mark: the answer of the previous upload may already have set the
    // type back to none.
    if (SarvoShareSendDone()) return 0;
    uint32_t type = s.HttpResponseType.load(std::memory_order_acquire);
    switch (type) {
        case SARVO_HTTP_RSP_SESSION:
        case SARVO_HTTP_RSP_AUTH_RESULT: SARVO_LOG_DATA(SARVO_LOG_DBG, "request %u sent", type); break;
        case SARVO_HTTP_RSP_CERTIFICATE:
            if (StartVerifyTimerOrClose() && s.newVersion.load() == 1) StartAuthResultTimerOrClose();
            break;
        case SARVO_HTTP_RSP_NO_PASSWORD: StartAuthResultTimerOrClose(); break;
        case SARVO_HTTP_RSP_SHARE_DATA: SARVO_LOG_DATA(SARVO_LOG_DBG, "share data sent"); break;
        // The library reported the answer first and its handler did the send's work: nothing is left to do.
        case SARVO_HTTP_RSP_NONE: SARVO_LOG_DATA(SARVO_LOG_DBG, "request answered before its send completed"); break;
        default: SARVO_LOG_DATA(SARVO_LOG_ERR, "Error HttpsResponseType : %u", type); break;
    }
    return 0;
}

int OnDataHttpInterrupt(uint32_t, void*, int state) {
    const uint32_t frame = SarvoShareFrameNo();
    S().dataConnected = 0;
    SarvoShareClearFrameNo();
    // An upload cut off here never completes: the next one is not held back for it.
    const bool uploadCut = SarvoShareSendDone();
    // Nor does an answer awaited on the main thread: a terminal gone during the authentication fails it now.
    const bool answerCut = S().HttpResponseType.load(std::memory_order_acquire) != SARVO_HTTP_RSP_NONE;
    FailAwaitedAnswer(SARVO_ERR);
    // A terminal closes a kept-alive connection it holds idle, and the next request connects again: only a close
    // that cut a request short is an error.
    SARVO_LOG_DATA(uploadCut || answerCut ? SARVO_LOG_ERR : SARVO_LOG_INF,
                   "Data Http connect InterRupt, status: %d nFrameNo: %u%s", state, frame,
                   uploadCut || answerCut ? "" : " (idle, closed by the terminal)");
    return 0;
}

// Outcome of the authentication of an older terminal or a "2.0" one: the local capabilities go to the terminal.
// An older terminal's share media (hook and session) is made first.
uint32_t SendLocalCaps(bool olderTerminal) {
    if (olderTerminal) {
        uint32_t ret = SarvoMediaPrepareShare(false);
        if (ret != SARVO_OK) {
            SARVO_LOG_DATA(SARVO_LOG_ERR, "share media set-up fail: %u", ret);
            return ret;
        }
    }
    return SarvoMediaSendLocalCaps();
}

}  // namespace

// ---- Entry points ----

size_t SarvoJsonEscapeChar(unsigned char c, char piece[8]) {
    if (c == '"' || c == '\\') {
        piece[0] = '\\';
        piece[1] = static_cast<char>(c);
        return 2;
    }
    if (c < 0x20) return static_cast<size_t>(std::snprintf(piece, 8, "\\u%04x", c));
    piece[0] = static_cast<char>(c);
    return 1;
}

bool SarvoJsonEscape(const char* text, char* out, size_t outSize) {
    if (text == nullptr || out == nullptr || outSize == 0) return false;
    size_t at = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        char piece[8];
        size_t len = SarvoJsonEscapeChar(*p, piece);
        if (at + len >= outSize) {
            Wipe(out, outSize);
            return false;
        }
        std::memcpy(out + at, piece, len);
        at += len;
    }
    out[at] = '\0';
    return true;
}

void SarvoSessionSetTimerPeriods(uint32_t verifyMs, uint32_t authResultMs) {
    g_verifyMs = verifyMs;
    g_authResultMs = authResultMs;
}

bool SarvoSessionPollRepeats() { return S().pollRepeats.load(); }

void SarvoSessionSetAnswerWaitMs(uint32_t ms) { g_answerWaitMs = ms; }

SarvoDataRequest SarvoDataRequestBegin(bool awaited) {
    SarvoSessionState& s = S();
    const uint64_t place = s.requestsSent.fetch_add(1) + 1;
    const uint64_t previous = awaited ? s.awaitedRequest.exchange(place) : s.awaitedRequest.load();
    return SarvoDataRequest{place, previous, awaited};
}

void SarvoDataRequestFailed(const SarvoDataRequest& request) {
    SarvoSessionState& s = S();
    s.requestsSent.fetch_sub(1);
    if (request.awaited) s.awaitedRequest = request.previousAwaited;
}

void SarvoDataRequestsRestart() {
    SarvoSessionState& s = S();
    s.requestsSent = 0;
    s.answersRead = 0;
    s.awaitedRequest = 0;
}

uint32_t SarvoSessionInit() {
    SarvoSessionUninit();
    SarvoSessionState& s = S();
    auto* client = new (std::nothrow) CHttpsClient();
    if (client == nullptr) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "ctrl httpclient new fail.");
        return SARVO_ERR;
    }
    CHttpsClient::SetHttpClientModule(SarvoClientModuleType() == 2 ? 1 : 0);
    {
        // Over the dongle the answer to Init already comes to the data client.
        std::lock_guard<std::mutex> hold(g_usbRecvLock);
        s.pDataHttpsClient = client;
    }
    client->SetWaitEnd(SarvoMainWaitEnded);
    uint32_t ret = client->Init();
    if (ret != SARVO_OK) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "ctrl httpclient init fail : 0x%x", ret);
    } else if (client->SubscribeEvent(HTTP_EVENT_RECEIVE, OnHttpsReceive, nullptr) != 1 ||
               client->SubscribeEvent(HTTP_EVENT_SEND_DONE, OnHttpsSend, nullptr) != 1 ||
               client->SubscribeEvent(HTTP_EVENT_INTERRUPTED, OnDataHttpInterrupt, nullptr) != 1) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "Subscribe OnHttpsReceive event fail.");
        client->UnInit();
        ret = SARVO_ERR;
    }
    if (ret != SARVO_OK) {
        {
            std::lock_guard<std::mutex> hold(g_usbRecvLock);
            s.pDataHttpsClient = nullptr;
        }
        delete client;
        return SARVO_ERR;
    }
    s.retryCount = SARVO_RETRY_UNKNOWN;
    return SARVO_OK;
}

void SarvoSessionUninit() {
    SarvoSessionOnClose();
    SarvoSessionState& s = S();
    if (s.pDataHttpsClient != nullptr) {
        s.pDataHttpsClient->UnInit();
        CHttpsClient* client = s.pDataHttpsClient;
        {
            // The dongle's thread may be handing it a message.
            std::lock_guard<std::mutex> hold(g_usbRecvLock);
            s.pDataHttpsClient = nullptr;
        }
        delete client;
    }
}

uint32_t SarvoSessionUsbRecv(const uint8_t* msg, uint32_t len) {
    std::lock_guard<std::mutex> hold(g_usbRecvLock);
    CHttpsClient* client = S().pDataHttpsClient;
    if (client == nullptr) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "usb https message refused: no data client");
        return SARVO_ERR;
    }
    return client->recvFromUsb(msg, len);
}

CHttpsClient* SarvoSessionLendDataClient(int (*onReceive)(uint32_t handle, void* userData, int state)) {
    CHttpsClient* client = S().pDataHttpsClient;
    if (client == nullptr || onReceive == nullptr) return nullptr;
    if (SarvoCtrlGetStatus() != SARVO_STATUS_FREE) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "the data client is held by the terminal connection (status %u)",
                       SarvoCtrlGetStatus());
        return nullptr;
    }
    g_lentReceive = onReceive;
    return client;
}

void SarvoSessionReturnDataClient() { g_lentReceive = nullptr; }

void SarvoSessionOnClose() {
    SarvoSessionState& s = S();
    FreeTimer(s.verifyTimer);
    FreeTimer(s.authResultTimer);
    ForgetPollAnswers();
    DropOutcomeAnswer();
    if (s.pDataHttpsClient != nullptr && s.pDataHttpsClient->GetHttpHandle() != 0) {
        s.pDataHttpsClient->CloseClientSession();
        s.httpsStopped = 1;
    }
    s.ctrlPort = 0;
    s.dataPort = 0;
    std::memset(&s.stTerminalAddr, 0, sizeof s.stTerminalAddr);
    WipeIdentifiers();
    s.dataConnected = 0;
    s.newVersion = 0;
    s.retryCount = SARVO_RETRY_UNKNOWN;
    s.solutionVersion = SARVO_SOLUTION_UNKNOWN;
    s.errorCode = 0;
    s.cmdAsHB = 0;
    s.HttpResponseType = SARVO_HTTP_RSP_NONE;
}

uint32_t DataHttpConnect() {
    SarvoSessionState& s = S();
    if (s.httpsStopped.load() != 0) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "HttpsClient stopped");
        return SARVO_ERR;
    }
    if (s.pDataHttpsClient == nullptr) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "http client is null");
        return SARVO_ERR_INVALID_PARAM;
    }
    SarvoReconnectTarget target{s.dataPort, s.stTerminalAddr};
    // A connection made anew carries no answer of the old one.
    if (s.dataConnected.load() == 0) SarvoDataRequestsRestart();
    uint32_t ret = CheckAndReConnectHttps(s.pDataHttpsClient, &s.dataConnected, &target);
    if (ret == SARVO_OK) {
        SARVO_LOG_DATA(SARVO_LOG_INF, "Data Http connect status: %u[0:disconnect;1:connect]", s.dataConnected.load());
        return SARVO_OK;
    }
    if (ret == SARVO_ERR) {
        s.httpsStopped = 1;
        if (const uint32_t refusal = s.pDataHttpsClient->PeerRefused(); refusal != 0) return refusal;
    }
    return ret;
}

uint32_t CheckAndReConnectHttps(CHttpsClient* client, std::atomic<uint32_t>* connected,
                                const SarvoReconnectTarget* target) {
    if (client == nullptr || connected == nullptr || target == nullptr) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "input param is null");
        return SARVO_ERR;
    }
    const std::optional<SarvoGlobalCfg> cfgCopy = SarvoConfigCopy();
    const SarvoGlobalCfg* cfg = cfgCopy ? &*cfgCopy : nullptr;
    if (cfg == nullptr) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "config is null");
        return SARVO_ERR_NO_CONFIG;
    }
    if (connected->load() != 0) {
        SARVO_LOG_DATA(SARVO_LOG_DBG, "connect status: %u", connected->load());
        return SARVO_OK;
    }
    const std::string url = SarvoTerminalUrl(target->addr, target->port);
    uint32_t ret = client->Connect(url.c_str(), cfg->uiConnectionTimeOut);
    if (ret == SARVO_OK) {
        *connected = 1;
        return SARVO_OK;
    }
    SARVO_LOG_DATA(SARVO_LOG_ERR, "Http connect again fail: %u", ret);
    client->stop();
    return SARVO_ERR;
}

namespace {

// The connect's steps: false when one failed (its failure is reported and the close posted).
bool ConnectSteps(const tagSARVO_S_CONNECTDEV_INFO* info) {
    SarvoSessionState& s = S();
    // The resolution reports its own failures.
    if (SetConnectInfo(info) != SARVO_OK) return false;
    SarvoCtrlSetTerminal(&s.stTerminalAddr);
    uint32_t ret = CreateConnectResource();
    if (ret != SARVO_OK) {
        SarvoCtrlPostClose();
        SarvoClientNotifyConnectStatus(ret);
        return false;
    }
    ret = RequestSsd();
    if (ret != SARVO_OK) {
        SarvoCtrlPostClose();
        SarvoClientNotifyConnectStatus(ret);
        return false;
    }
    SarvoCtrlSetSession(s.acSessionID, s.newVersion.load() == 1, s.solutionVersion.load());
    if (s.newVersion.load() == 1) {
        SarvoClientNotifyConnectStatus(SARVO_OK);
        return true;
    }
    ret = RequestCtrlConnect();
    if (ret != SARVO_OK) {
        SarvoCtrlPostClose();
        SarvoClientNotifyConnectStatus(ret);
        return false;
    }
    return true;
}

}  // namespace

void SarvoClientCtrlConnect(const tagSARVO_S_CONNECTDEV_INFO* info) {
    uint32_t status = SarvoCtrlGetStatus();
    if (status != SARVO_STATUS_FREE) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "Velkaro is not free! SarvoStatus: %u", status);
        SarvoClientNotifyConnectStatus(SARVO_ERR_NOT_FREE);
        return;
    }
    SarvoCtrlSetStatus(SARVO_STATUS_CONNECTING);
    SarvoShareResetConnection();
    if (ConnectSteps(info)) return;
    // The request that ended the wait comes next: it finds this attempt closed, not one whose close is still
    // queued behind it (that close is then an ended connection's, and dropped).
    if (SarvoMainWaitEnded()) {
        SARVO_LOG_DATA(SARVO_LOG_INF, "connect given up for the request that came");
        MainThreadCloseConnect();
    }
}

void SarvoClientCtrlAuth(const tagSARVO_S_AUTH_INFO* info) {
    SarvoSessionState& s = S();
    if (SarvoCtrlGetStatus() == SARVO_STATUS_CONNECT) {
        SARVO_LOG_DATA(SARVO_LOG_INF, "SarvoStatus is connect: %u", SarvoCtrlGetStatus());
        SarvoClientNotifyAuthRst(SARVO_OK, SARVO_RETRY_UNKNOWN);
        return;
    }
    uint32_t ret = RequestCertificate(info);
    if (ret == SARVO_OK) return;
    // The verify timer may have ended this request already, with its own result.
    FreeTimer(s.verifyTimer);
    if (s.verifyExpired.exchange(false)) return;
    if (ret == SARVO_ERR_LOCKED) {
        // The terminal's answer to one attempt too many: told to the user, no fault of the client's.
        SARVO_LOG_DATA(SARVO_LOG_WAR, "Client is locked");
        uint32_t result = SARVO_ERR_LOCKED;
        if (s.newVersion.load() == 0) {
            uint32_t sent = SendCtrlMessageToDev(kControlQuitMsg, 0, 0, nullptr, 1);
            if (sent != SARVO_OK) result = sent;
        }
        SarvoCtrlPostClose();
        SarvoClientNotifyAuthRst(result, SARVO_RETRY_UNKNOWN);
        return;
    }
    // A wrong password keeps the session for another try; so does a password refused before it was sent.
    if (ret != SARVO_ERR_WRONG_PASSWORD && ret != SARVO_ERR_INVALID_PARAM) SarvoCtrlPostClose();
    SarvoClientNotifyAuthRst(ret, s.retryCount.load());
}

void SarvoClientReqInWithoutPassW() {
    S().verifyArmed = false;
    uint32_t ret = DataHttpConnect();
    if (ret == SARVO_OK) ret = RequestWithSession("WEB_RequestNoPswIn", SARVO_HTTP_RSP_NO_PASSWORD, nullptr, 0);
    if (ret == SARVO_OK) ret = WaitAnswer(SARVO_HTTP_RSP_NO_PASSWORD, SARVO_ERR_ANSWER_TIMEOUT, "noparam connect timeout !");
    if (ret == SARVO_OK) return;
    // A refused entry ends the session: the poll its sending started stops, and the next connect finds the
    // client free.
    SarvoCtrlPostClose();
    SarvoClientNotifyAuthRst(ret, SARVO_RETRY_UNKNOWN);
}

void MainThreadRequestAuthResult() {
    uint32_t ret = RequestAuthResult();
    if (ret == SARVO_OK || ret == SARVO_ERR_AUTH_RECEIVED) return;
    // The polls ended while this one was under way (an outcome, the lock, the close took its connection): the
    // poll was cut short, nothing failed.
    if (S().authResultTimer.load() == nullptr) {
        SARVO_LOG_DATA(SARVO_LOG_INF, "RequestAuthResult ended with the polls: %u", ret);
        return;
    }
    // A request that ends the wait came (the user's cancel, another connect, the end): the poll was given up for
    // it, and that request ends the attempt.
    if (SarvoMainWaitEnded()) {
        SARVO_LOG_DATA(SARVO_LOG_INF, "RequestAuthResult given up for the request that came: %u", ret);
        return;
    }
    SARVO_LOG_DATA(SARVO_LOG_ERR, "RequestAuthResult fail: %u", ret);
    // A poll that found no terminal ends the wait; one that waited out its 5 s did not (the verify timer bounds
    // that).
    if (ret != SARVO_ERR_ANSWER_TIMEOUT) PollLost(ret);
}

void MsgProcCertificate(uint16_t auth, uint32_t reason) {
    SarvoSessionState& s = S();
    uint32_t solution = s.solutionVersion.load();
    if (auth != 1) {
        char masked[KELTO_MASK_IPADDR_LEN] = {};
        kelto_filter_ipaddr_str(s.stTerminalAddr.acAddr, masked, sizeof masked);
        SARVO_LOG_DATA(SARVO_LOG_ERR, "Connect [%s] failed: reason: %u retrycount: %u\n", masked, reason,
                       s.retryCount.load());
        SarvoCtrlPostClose();
        SarvoClientNotifyAuthRst(reason, s.retryCount.load());
        return;
    }
    if (solution == SARVO_SOLUTION_3_0 || solution == SARVO_SOLUTION_2_0) {
        FreeTimer(s.verifyTimer);
        SarvoCtrlSetStatus(SARVO_STATUS_CONNECT);
        s.reason = reason;
        SARVO_LOG_DATA(SARVO_LOG_INF, "the current sarvostatus: %u", SarvoCtrlGetStatus());
        SARVO_LOG_DATA(SARVO_LOG_INF, "AuthResult: %u ReTryCount: %u", reason, s.retryCount.load());
        SarvoClientNotifyAuthRst(reason, s.retryCount.load());
        if (solution == SARVO_SOLUTION_2_0) {
            // The terminal answers these capabilities with codec information that starts no share. Marked before
            // they go out, so that the answer, taken on this thread afterwards, is known for it.
            SarvoCtrlSetFirstCapSent(true);
            if (SendLocalCaps(false) != SARVO_OK) {
                SarvoCtrlSetFirstCapSent(false);
                SARVO_LOG_DATA(SARVO_LOG_ERR, "SendCtrlMessageToDev[%u] send submit data error", kControlCapsMsg);
                SarvoCtrlPostClose();
            }
        }
        return;
    }
    if (solution == SARVO_SOLUTION_OLD) {
        if (SendLocalCaps(true) != SARVO_OK) {
            SarvoCtrlPostClose();
            SarvoClientNotifyDisConnectStatus(7);
            return;
        }
        SarvoCtrlSetStatus(SARVO_STATUS_VERIFIED);
        s.reason = reason;
        SarvoCtrlSetAuthReason(reason);
        return;
    }
    SARVO_LOG_DATA(SARVO_LOG_ERR, "Error SolutionVersion(%u)", solution);
}

void SarvoSessionFreeVerifyTimer() {
    FreeTimer(S().verifyTimer);
    SARVO_LOG_DATA(SARVO_LOG_INF, "ZORP_FreeRelTimer verify timer success");
}
