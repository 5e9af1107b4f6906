// The SDK facade over the client object and its connection manager, with the exported functions.
#include "plumet/VelkaroSDK.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <string.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <iostream>

#include "davocommon/LogFactory.h"
#include "framework/MsgItem.h"
#include "plumet/SDKSupportFiles.h"
#include "plumet_log.h"

using uc::model::Terminal;
using uc::model::VKClient;
using uc::model::connection::ConnectionMgr;

namespace {

using plumet::LogError;
using plumet::LogInfo;

constexpr const char* kCategory = "QorQX";
constexpr uint32_t kRandomRange = 1000000000u;
constexpr size_t kTrimBuffer = 255;
constexpr size_t kMaxServerAddress = 256;
constexpr size_t kMaxHostName = 32;

// explicit_bzero is used because a plain memset before the text is dropped could be optimised
// away. Only the current buffer is wiped, so copies made elsewhere need their own wipe.
void Wipe(std::string& text) {
    explicit_bzero(text.data(), text.size());
    text.clear();
}

// Copies the text with its terminator into the field; a text that does not fit leaves the field empty.
template <size_t N>
void CopyField(char (&field)[N], const std::string& text) {
    // The comparison is strict to leave room for the terminator: a field of 32 bytes takes at most
    // 31 characters. A cut text would be a different code or address, so nothing of it is stored.
    if (text.size() < N) {
        memcpy(field, text.c_str(), text.size() + 1);
    } else {
        field[0] = '\0';
    }
}

// The first IPv4 address of this host's name, dotted; empty when the name cannot be resolved.
std::string LocalAddress() {
    // One byte more than gethostname may fill, and zeroed, so the name is terminated whatever the
    // call writes.
    char name[kMaxHostName + 1] = {};
    if (gethostname(name, kMaxHostName) != 0) return std::string();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return std::string();
    std::string address;
    for (const addrinfo* a = found; a != nullptr && address.empty(); a = a->ai_next) {
        if (a->ai_family != AF_INET || a->ai_addr == nullptr) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr) address = text;
    }
    freeaddrinfo(found);
    return address;
}

std::string Flag(bool value) { return value ? "1" : "0"; }

}  // namespace

// The facade is built on the first call, which also starts the worker thread and initialises the
// client. The language makes that construction thread-safe, and the destructor runs during the
// process's exit.
CVelkaroSDK* CVelkaroSDK::Instance() {
    static CVelkaroSDK sdk;
    return &sdk;
}

// The thread starts in the body, when the members that WorkerLoop waits on are already
// constructed. The facade then becomes the connection manager's observer and connects its slots
// last, once Init has had its chance to make the manager.
CVelkaroSDK::CVelkaroSDK() {
    m_worker = std::thread([this] { WorkerLoop(); });
    VKClient* client = VKClient::GetClient();
    if (client != nullptr) {
        client->Init(VK_E_PRODUCT_NORMAL);
        if (client->connectionMgr != nullptr) client->connectionMgr->SetObserver(this);
        if (client->webControlChannelMgr != nullptr) client->webControlChannelMgr->SetObserver(nullptr);
        if (client->callControlMgr != nullptr) client->callControlMgr->SetObserver(nullptr);
        // A unicode already in the settings is kept; a new number is drawn only when there is
        // none.
        if (client->GetYeltUnicode().empty()) client->SetYeltUnicode(std::to_string(GenRadomNumber()));
    }
    std::cout << "CVelkaroSDK::InitInstance()" << std::endl;
    ConnectSlotRegister();
}

// The worker is joined first, since its jobs use this object: the job that is running finishes,
// the queued ones are dropped. After that the facade leaves the manager and its signals, and the
// last input, which may be a projection code, is wiped.
CVelkaroSDK::~CVelkaroSDK() {
    {
        std::lock_guard<std::mutex> lock(m_workMutex);
        m_workerStop = true;
        m_work.clear();
    }
    m_workReady.notify_all();
    if (m_worker.joinable()) m_worker.join();
    // Leaving the observer first waits for a hand-off that runs on the pump's thread (the manager's mutex).
    if (ConnectionMgr* manager = Manager()) {
        // Another observer may have been set since the constructor ran; that one must stay.
        if (manager->observer == this) manager->DisconObserver();
    }
    ConnectSlotUnRegister();
    disconnect_all();
    Wipe(m_strLastConnectInput);
}

ConnectionMgr* CVelkaroSDK::Manager() {
    VKClient* client = VKClient::GetClient();
    return client != nullptr ? client->connectionMgr : nullptr;
}

bool CVelkaroSDK::RegisterMsgHandler(VELKARO_SDK_RESULT_FUNC handler) {
    davo::util::FunctionEntryTrace trace("CVelkaroSDK::RegisterMsgHandler", kCategory);
    m_funHandleAsyncRet.store(handler);
    return true;
}

// The one way to the host's handler. Message numbers: 0 connect or verify result, 1 client
// disconnect, 2 address being connected to, 3 result of sending aux or data, 4 aux stopped, 5 log
// archive, 6 terminal disconnect, 7 terminal aux started. Data is passed by pointer and length
// without counting a terminator, or as null and 0 when empty. It belongs to the caller's string,
// so a handler that needs it after returning must copy it. The values text goes to the log only.
void CVelkaroSDK::Send(uint32_t message, uint32_t param1, uint32_t param2, const std::string& data,
                       const std::string& values) {
    const char* op = "CVelkaroSDK::Send";
    // Loaded once, so the pointer that is tested is the one that is called, even if
    // RegisterMsgHandler changes it meanwhile.
    VELKARO_SDK_RESULT_FUNC handler = m_funHandleAsyncRet.load();
    if (handler == nullptr) {
        LogInfo(op, values.empty() ? std::string("m_funHandleAsyncRet is NULL")
                                   : "m_funHandleAsyncRet is NULL result = " + values);
        return;
    }
    if (!values.empty()) LogInfo(op, values);
    handler(message, param1, param2, data.empty() ? nullptr : reinterpret_cast<const uint8_t*>(data.data()),
            static_cast<int>(data.size()));
}

// ---- Settings and requests ----

bool CVelkaroSDK::SetServerInfo(const std::string& address, int port) {
    davo::util::FunctionEntryTrace trace("CVelkaroSDK::SetServerInfo", kCategory);
    const char* op = "CVelkaroSDK::SetServerInfo";
    if (port < 1 || port > 65534) {
        LogError(op, "SetServerInfo failed! port:" + std::to_string(port));
        return false;
    }
    if (address.size() > kMaxServerAddress) {
        LogError(op, "SetServerInfo failed! addr:" + address);
        return false;
    }
    VKClient* client = VKClient::GetClient();
    if (client == nullptr) {
        LogError(op, "pClient is null");
        return false;
    }
    if (!client->SetYeltAddress(address)) {
        LogError(op, "SetYeltAddress failed!");
        return false;
    }
    char text[32] = {};
    std::snprintf(text, sizeof text, "%d", port);
    if (!client->SetYeltPort(text)) {
        LogError(op, "SetYeltPort failed!");
        return false;
    }
    return true;
}

// True means that the manager took the look-up; its answer arrives later in
// OnSearchCodeResultSignal. False makes ConnectReq try the input locally.
bool CVelkaroSDK::SearchProjectionCode(const std::string& code) {
    davo::util::FunctionEntryTrace trace("CVelkaroSDK::SearchProjectionCode", kCategory);
    const char* op = "CVelkaroSDK::SearchProjectionCode";
    if (code.empty()) {
        LogError(op, "projectCode empty!");
        return false;
    }
    // A dot or colon marks an address rather than a code, so this is no error and is not logged;
    // ConnectReq goes on to the local parse.
    if (code.find_first_of(".:") != std::string::npos) return false;
    VKClient* client = VKClient::GetClient();
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    ConnectionMgr* manager = client != nullptr ? client->connectionMgr : nullptr;
    if (manager == nullptr) {
        LogError(op, "pClient is null");
        return false;
    }
    tagSEARCH_PROJECTION_CODE_PARAM param{};
    CopyField(param.acProjectionCode, code);
    std::string unicode = client->GetYeltUnicode();
    if (unicode.empty()) {
        unicode = std::to_string(GenRadomNumber());
        client->SetYeltUnicode(unicode);
    }
    CopyField(param.acUniCode, unicode);
    const std::string local = LocalAddress();
    if (local.empty()) {
        LogError(op, "host is null");
        // The record already holds the code here, so this early return wipes it just as the normal
        // end does.
        explicit_bzero(&param, sizeof param);
        return false;
    }
    CopyField(param.acLocalIp, local);
    CopyField(param.acServerIp, client->GetYeltAddress());
    // An empty or non-numeric port setting becomes 0.
    param.uiServerPort = static_cast<uint32_t>(std::strtoul(client->GetYeltPort().c_str(), nullptr, 10));
    const bool ok = manager->SearchProjectCode(&param);
    explicit_bzero(&param, sizeof param);
    return ok;
}

// Removes spaces anywhere in the input, not just at its ends: "12 34 56" becomes "123456". An
// input of 255 characters or more does not fit the buffer and gives an empty result, which the
// callers treat as an empty code.
std::string CVelkaroSDK::projectCodeTrim(const std::string& input) {
    char buffer[kTrimBuffer] = {};
    if (input.size() < sizeof buffer) memcpy(buffer, input.c_str(), input.size() + 1);
    std::string trimmed;
    // At most 254 characters are appended, so the text does not reallocate and leave pieces of the
    // code behind in freed memory.
    trimmed.reserve(sizeof buffer);
    for (const char* p = buffer; *p != '\0'; ++p) {
        if (*p != ' ') trimmed.push_back(*p);
    }
    explicit_bzero(buffer, sizeof buffer);
    return trimmed;
}

// Tries the look-up on the server first and the local parse when that cannot start. The input is
// kept in m_strLastConnectInput because OnSearchCodeResultSignal needs it again if the look-up
// finds nothing. The lock is held throughout, and the methods called here take it again, which
// works because it is recursive.
bool CVelkaroSDK::ConnectReq(const std::string& input) {
    davo::util::FunctionEntryTrace trace("CVelkaroSDK::ConnectReq", kCategory);
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::string trimmed = projectCodeTrim(input);
    Wipe(m_strLastConnectInput);
    m_strLastConnectInput = trimmed;
    Wipe(trimmed);
    if (SearchProjectionCode(m_strLastConnectInput)) return true;
    return ConnectReqLocalPro(m_strLastConnectInput);
}

std::string CVelkaroSDK::ParseInputForCode(const std::string& input) {
    davo::util::FunctionEntryTrace trace("CVelkaroSDK::ParseInputForCode", kCategory);
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    ConnectionMgr* manager = Manager();
    return manager != nullptr ? manager->ParserInputInfo(input) : std::string();
}

// Expects the caller to hold m_mutex, as both of its callers do. Message 2 goes to the host
// whether or not ConnectTerminal accepted the request, so it tells which address was tried, not
// that a connection exists; the result signals report that.
bool CVelkaroSDK::ConnectTo(const std::string& address) {
    ConnectionMgr* manager = Manager();
    Terminal terminal;
    terminal.ipAddress = address;
    terminal.terminalName = VELKARO_USERNAMESDK;
    const bool ok = manager != nullptr && manager->ConnectTerminal(terminal);
    if (!ok) LogError("CVelkaroSDK::ConnectTo", "ConnectTerminal failed!");
    // The address is not logged: an input that no decoder took comes back unchanged, and may be a code.
    Send(2, 0, 0, address, std::string());
    return ok;
}

bool CVelkaroSDK::ConnectReqLocalPro(const std::string& input) {
    davo::util::FunctionEntryTrace trace("CVelkaroSDK::ConnectReqLocalPro", kCategory);
    if (input.empty()) {
        LogError("CVelkaroSDK::ConnectReqLocalPro", "projectCode empty!");
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return ConnectTo(ParseInputForCode(input));
}

// Shared body of the requests without arguments: the manager's method comes in as a member pointer
// and runs under the lock. False stands both for a missing manager and for a request that the
// manager refused.
bool CVelkaroSDK::Request(const char* operation, bool (ConnectionMgr::*request)(), const char* failure) {
    davo::util::FunctionEntryTrace trace(operation, kCategory);
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    ConnectionMgr* manager = Manager();
    const bool ok = manager != nullptr && (manager->*request)();
    if (!ok) LogError(operation, failure);
    return ok;
}

bool CVelkaroSDK::QuitConnect() {
    return Request("CVelkaroSDK::QuitConnect", &ConnectionMgr::DisconnectTermianl, "Dis Connect failed");
}

bool CVelkaroSDK::SendAuxReq() { return Request("CVelkaroSDK::SendAuxReq", &ConnectionMgr::SendAux, "SendAux failed"); }

bool CVelkaroSDK::StopAuxReq() { return Request("CVelkaroSDK::StopAuxReq", &ConnectionMgr::StopAux, "StopAux failed"); }

uint32_t CVelkaroSDK::GenRadomNumber() {
    // Draws above the largest multiple of the range are drawn again, so every number is equally likely.
    constexpr uint64_t kSpan = uint64_t{1} << 32;
    // 2^32 % 1000000000 is 294967296, so the limit is 4000000000 and each result has exactly four
    // draws that lead to it. A draw of 3000000007 gives 7; one of 4000000007 is drawn again. The
    // span needs 64 bits, since 2^32 itself does not fit in 32.
    constexpr uint32_t kLimit = static_cast<uint32_t>(kSpan - kSpan % kRandomRange);
    for (;;) {
        uint32_t value = 0;
        const ssize_t n = getrandom(&value, sizeof value, 0);
        if (n != static_cast<ssize_t>(sizeof value)) continue;  // interrupted: draw again
        if (value < kLimit) return value % kRandomRange;
    }
}

// ---- Log collection ----

bool CVelkaroSDK::CollectLogReport() {
    davo::util::FunctionEntryTrace trace("CVelkaroSDK::CollectLogReport", kCategory);
    Post([this] { CollectLogs(); });
    return true;
}

void CVelkaroSDK::CollectLogs() {
    const char* op = "CVelkaroSDK::CollectLogReport";
    SDKSupportFileManager::sharedInstance()->collectSystemCrashLogs();
    const std::string support = SDKUtil::applicationSupportDir();
    const std::string name = std::string(VELKARO_USERNAMESDK) + "log_" +
                             SDKUtil::formatTime(std::time(nullptr), "%Y%m%d%H%M%S");
    std::string fullPath;
    // The name is passed without an extension, and the path reported to the host adds ".zip". An
    // empty support directory or a failed compression leaves fullPath empty, which is reported as
    // a failure below.
    if (!support.empty() && SDKCompressUtil::compressFile(support + "/log", name, false)) {
        fullPath = support + "/" + name + ".zip";
    }
    if (m_funHandleAsyncRet.load() == nullptr) {
        LogInfo(op, "m_funHandleAsyncRet is NULL");
        return;
    }
    if (!fullPath.empty()) {
        LogInfo(op, "fullPath is " + fullPath);
        // In message 5 the first parameter is 0 for success and 1 for failure, the reverse of the
        // connection results, where 1 is success.
        Send(5, 0, 0, fullPath, std::string());
    } else {
        LogError(op, "fullpath failed!");
        Send(5, 1, 0, std::string(), std::string());
    }
}

// After the destructor has set the stop flag, work is dropped silently. The notification follows
// the unlock, so the woken worker does not have to wait for this thread to release the mutex.
void CVelkaroSDK::Post(std::function<void()> work) {
    {
        std::lock_guard<std::mutex> lock(m_workMutex);
        if (m_workerStop) return;
        m_work.push_back(std::move(work));
    }
    m_workReady.notify_one();
}

void CVelkaroSDK::WorkerLoop() {
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock<std::mutex> lock(m_workMutex);
            // The condition is tested before sleeping and after each wake-up, so work posted
            // before the thread got here is not missed and a spurious wake-up does no harm.
            m_workReady.wait(lock, [this] { return m_workerStop || !m_work.empty(); });
            if (m_workerStop) return;
            work = std::move(m_work.front());
            m_work.pop_front();
        }
        try {
            // Runs without m_workMutex, so that a job may call Post and other threads are not held
            // up by a long job. An exception that left the thread's function would end the
            // process, so it is logged and the loop goes on.
            work();
        } catch (const std::exception& e) {
            LogError("CVelkaroSDK::WorkerLoop", e.what());
        } catch (...) {
            LogError("CVelkaroSDK::WorkerLoop", "catch(...)");
        }
    }
}

// ---- Signals ----

void CVelkaroSDK::ConnectSlotRegister() {
    std::cout << "CVelkaroSDK::ConnectSlotRegister()" << std::endl;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    ConnectionMgr* manager = Manager();
    if (manager == nullptr) return;
    // Connected once: a second registration would make every signal call its handler twice.
    ConnectSlotUnRegister();
    uc::model::connection::VisitConnectionResultSlots<CVelkaroSDK>(
        *manager, [this](auto& signal, auto slot) { signal.connect(this, slot); });
}

void CVelkaroSDK::ConnectSlotUnRegister() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    ConnectionMgr* manager = Manager();
    if (manager == nullptr) return;
    // Only the facade's own connections: the program's receivers stay.
    uc::model::connection::VisitConnectionResultSlots<CVelkaroSDK>(
        *manager, [this](auto& signal, auto) { signal.disconnect(this); });
}

// May be repeated: ConnectSlotRegister drops the facade's earlier connections before it makes new
// ones.
bool CVelkaroSDK::InitInstance() {
    ConnectSlotRegister();
    return true;
}

bool CVelkaroSDK::InitPresence() {
    ConnectSlotRegister();
    return true;
}

void CVelkaroSDK::ExitInstance() { ConnectSlotUnRegister(); }

void CVelkaroSDK::DeInitPresence() { ConnectSlotUnRegister(); }

// The item must have been made as a MsgItem, since its type is lost on the way here. Without a
// manager to take it, it is deleted here; otherwise it goes to the manager and is not touched
// again.
bool CVelkaroSDK::OnConnectionNotification(void* item) {
    if (item == nullptr) return true;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    ConnectionMgr* manager = Manager();
    if (manager == nullptr) {
        delete static_cast<davo::framework::MsgItem*>(item);
        return true;
    }
    manager->HandleConnectionNotify(item);
    return true;
}

void CVelkaroSDK::OnClientConnectResultSignal(bool success, tagVK_ERROR_ID error) {
    davo::util::FunctionEntryTrace trace("CVelkaroSDK::OnClientConnectResultSignal", kCategory);
    Send(0, success ? 1 : 0, static_cast<uint32_t>(error), std::string(),
         "Client connect ,result =" + Flag(success) + " errorcode =" + std::to_string(error));
}

void CVelkaroSDK::OnClientDisconnectResultSignal(bool flag, tagVK_ERROR_ID error) {
    davo::util::FunctionEntryTrace trace("CVelkaroSDK::OnClientDisconnectResultSignal", kCategory);
    Send(1, flag ? 1 : 0, static_cast<uint32_t>(error), std::string(),
         "Client Disconnect, result = " + Flag(flag) + " errorcode =" + std::to_string(error));
}

void CVelkaroSDK::OnServerDisconnectNotifySignal(bool flag, tagVK_ERROR_ID error) {
    davo::util::FunctionEntryTrace trace("CVelkaroSDK::OnServerDisconnectNotifySignal", kCategory);
    Send(6, flag ? 1 : 0, static_cast<uint32_t>(error), std::string(),
         "terminal Disconnect, result = " + Flag(flag) + " errorcode =" + std::to_string(error));
}

// Shares message 0 with the connect result, so the host's handler sees both the same way;
// retryCount appears only in the log.
void CVelkaroSDK::OnVerifyResultSignal(bool success, tagVK_ERROR_ID error, uint32_t retryCount) {
    davo::util::FunctionEntryTrace trace("CVelkaroSDK::OnVerifyResultSignal", kCategory);
    Send(0, success ? 1 : 0, static_cast<uint32_t>(error), std::string(),
         "isSuccess = " + Flag(success) + " errorcode =" + std::to_string(error) +
             ", retryCount = " + std::to_string(retryCount));
}

void CVelkaroSDK::OnClientSendAuxResultSignal(bool success, tagVK_ERROR_ID error) {
    davo::util::FunctionEntryTrace trace("CVelkaroSDK::OnClientSendAuxResultSignal", kCategory);
    Send(3, success ? 1 : 0, static_cast<uint32_t>(error), std::string(),
         "Client SendAux ,result =" + Flag(success) + " errorcode =" + std::to_string(error));
}

void CVelkaroSDK::OnClientStopAuxResultSignal(bool success, tagVK_ERROR_ID error) {
    davo::util::FunctionEntryTrace trace("CVelkaroSDK::OnClientStopAuxResultSignal", kCategory);
    Send(4, success ? 1 : 0, static_cast<uint32_t>(error), std::string(),
         "Client StopAux ,result =" + Flag(success) + " errorcode =" + std::to_string(error));
}

void CVelkaroSDK::OnServerSendAuxNotifySignal() {
    davo::util::FunctionEntryTrace trace("CVelkaroSDK::OnServerSendAuxNotifySignal", kCategory);
    Send(7, 1, 0, std::string(), "terminal SendAux");
}

void CVelkaroSDK::OnServerStopAuxNotifySignal() {
    davo::util::FunctionEntryTrace trace("CVelkaroSDK::OnServerStopAuxNotifySignal", kCategory);
    LogInfo("CVelkaroSDK::OnServerStopAuxNotifySignal", "terminal StopAux");
}

void CVelkaroSDK::OnConfStateNotifySignal(tagVK_TERMINAL_CONF_STATE, tagVK_TERMINAL_AUX_STATE) {
    davo::util::FunctionEntryTrace trace("CVelkaroSDK::OnConfStateNotifySignal", kCategory);
}

// Uses message 3, as the result of sending aux does; only the logged text tells the two apart.
void CVelkaroSDK::OnClientSendDataResultSignal(bool success, tagVK_ERROR_ID error) {
    davo::util::FunctionEntryTrace trace("CVelkaroSDK::OnClientSendDataResultSignal", kCategory);
    Send(3, success ? 1 : 0, static_cast<uint32_t>(error), std::string(),
         "Client SendData ,result =" + Flag(success) + " errorcode =" + std::to_string(error));
}

void CVelkaroSDK::OnSearchCodeResultSignal(uc::model::SearchProjectionCodeResult result) {
    davo::util::FunctionEntryTrace trace("CVelkaroSDK::OnSearchCodeResultSignal", kCategory);
    LogInfo("CVelkaroSDK::OnSearchCodeResultSignal", "result = " + std::to_string(result.Result) +
                                                         ", resultCode = " + std::to_string(result.ResultCode));
    // The key is tested before it is wiped. A look-up that reports success but lacks the address
    // or the key counts as not found and takes the local fallback.
    const bool found = result.Result == 0 && !result.TermIpAddress.empty() && !result.TempKey.empty();
    // The manager keeps its own copy of the key for the verification; this one is done with.
    Wipe(result.TempKey);
    if (found) {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        ConnectTo(result.TermIpAddress);
        return;
    }
    // The manager stores the look-up's (empty) key only after this signal returns, over the code the local parse
    // keeps: the fallback waits on the worker thread until the manager's handler is done (it holds the lock).
    Post([this] {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        ConnectReqLocalPro(m_strLastConnectInput);
    });
}

void CVelkaroSDK::OnClientParseIPResultSignal(std::string address) {
    davo::util::FunctionEntryTrace trace("CVelkaroSDK::OnClientParseIPResultSignal", kCategory);
    LogInfo("CVelkaroSDK::OnClientParseIPResultSignal", "address = " + address);
}

// ---- Exported functions ----

namespace {

// Runs the facade's operation; an exception never crosses the C boundary.
template <class F>
bool Guarded(const char* name, F&& f) {
    try {
        return f(*CVelkaroSDK::Instance());
    } catch (const std::exception& e) {
        LogError(name, e.what());
    } catch (...) {
        LogError(name, "catch(...)");
    }
    return false;
}

}  // namespace

extern "C" {

PLUMET_API bool setServerInfo(const char* address, int port) {
    return Guarded("setServerInfo", [&](CVelkaroSDK& sdk) {
        // The null test must come first: building the std::string parameter from a null pointer is
        // undefined behaviour.
        return address != nullptr && sdk.SetServerInfo(address, port);
    });
}

PLUMET_API bool connectTerm(const char* input) {
    return Guarded("connectTerm", [&](CVelkaroSDK& sdk) { return input != nullptr && sdk.ConnectReq(input); });
}

PLUMET_API bool sendAuxReq() {
    return Guarded("sendAuxReq", [](CVelkaroSDK& sdk) { return sdk.SendAuxReq(); });
}

PLUMET_API bool stopAuxReq() {
    return Guarded("stopAuxReq", [](CVelkaroSDK& sdk) { return sdk.StopAuxReq(); });
}

PLUMET_API bool disconnectTerm() {
    return Guarded("disconnectTerm", [](CVelkaroSDK& sdk) { return sdk.QuitConnect(); });
}

PLUMET_API bool collectLogReport() {
    return Guarded("collectLogReport", [](CVelkaroSDK& sdk) { return sdk.CollectLogReport(); });
}

// A host registers before its first request, because results that arrive without a handler are
// logged and not delivered later. A null handler ends the delivery.
PLUMET_API bool registerMsgHandler(VELKARO_SDK_RESULT_FUNC handler) {
    return Guarded("registerMsgHandler", [&](CVelkaroSDK& sdk) { return sdk.RegisterMsgHandler(handler); });
}

}  // extern "C"
