#pragma once
// The SDK facade: a second front door of the service component for hosts without a graphical part. A handful of
// exported functions set the access server, connect by projection code or address, start and stop sharing,
// disconnect and collect the logs; every result reaches the host through one registered callback.
//
// Result messages (message, param1, param2, data):
//   0 connect or verify result: success 1/0, the error id (tagVK_ERROR_ID)
//   1 own disconnect: the signal's flag, the error id
//   2 a connect to an address starts: 0, 0, the address text
//   3 start-sharing or upload result: success, the error id
//   4 stop-sharing result: success, the error id
//   5 log archive: 0 ready with its full path (UTF-8), 1 failed without data
//   6 the terminal ended the connection: the signal's flag, the error id
//   7 the terminal started receiving the share: 1, 0
// Messages 0, 1, 3, 4, 6 and 7 come on the message pump's thread, 5 on the facade's own worker thread, and 2 on
// the thread that started the connect: the host's; the pump's when the access server found the terminal; the
// worker's when a look-up that found nothing falls back to the locally parsed input.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "plumet/ServiceModel.h"
#include "plumet/VelkaroSDKResult.h"
#include "plumet/plumet_export.h"
#include "plumet/sigslot.h"

// The terminal name the facade gives every terminal it connects to.
#define VELKARO_USERNAMESDK "Velkaro"

class CVelkaroSDK : public sigslot::has_slots, public uc::model::connection::ConnectionUiObserver {
public:
    // The process-wide facade, made on first use (any thread): it initialises the client, becomes the connection
    // manager's observer and connects its handlers. Destroyed at process exit.
    static CVelkaroSDK* Instance();

    // Stops and joins the worker thread (queued work that has not started is dropped), leaves the connection
    // manager's observer and disconnects the handlers.
    ~CVelkaroSDK() override;
    CVelkaroSDK(const CVelkaroSDK&) = delete;
    CVelkaroSDK& operator=(const CVelkaroSDK&) = delete;

    // Stores the callback (null: none; results are then only logged). A call already running keeps the callback
    // it started with. Always true.
    bool RegisterMsgHandler(VELKARO_SDK_RESULT_FUNC handler);
    // The access server: port 1 to 65,534, address at most 256 characters; false (logged) otherwise or when the
    // settings cannot be written.
    bool SetServerInfo(const std::string& address, int port);
    // Looks the code up on the access server; false for an empty code, an address (a '.' or ':'), no client, an
    // unresolvable host name or a refused request. The answer comes back as the manager's SearchCodeResultSignal.
    bool SearchProjectionCode(const std::string& code);
    // Trims the input, keeps it and looks it up as a projection code; when the look-up cannot be asked, connects
    // with the locally parsed input instead.
    bool ConnectReq(const std::string& input);
    // Connects to the address the input gives (message 2 with it); false for an empty input or a refused connect.
    bool ConnectReqLocalPro(const std::string& input);
    // The address to connect to for the input (the connection manager's ParserInputInfo); empty without a client.
    std::string ParseInputForCode(const std::string& input);
    // The input without blanks; empty for an input of 255 characters or more.
    std::string projectCodeTrim(const std::string& input);
    bool QuitConnect();
    bool SendAuxReq();
    bool StopAuxReq();
    // Queues the log collection on the worker thread (message 5 when it ends); always true.
    bool CollectLogReport();
    // A uniformly drawn number from 0 to 999,999,999 from the system's random source.
    static uint32_t GenRadomNumber();

    // Connect the eleven handlers once; disconnect the facade's own (other receivers stay connected).
    void ConnectSlotRegister();
    void ConnectSlotUnRegister();
    bool InitInstance();
    bool InitPresence();
    void ExitInstance();
    void DeInitPresence();

    // The connection manager's signals (on the thread that runs the manager's handlers: the pump's).
    void OnClientConnectResultSignal(bool success, tagVK_ERROR_ID error);
    void OnClientDisconnectResultSignal(bool flag, tagVK_ERROR_ID error);
    void OnServerDisconnectNotifySignal(bool flag, tagVK_ERROR_ID error);
    void OnVerifyResultSignal(bool success, tagVK_ERROR_ID error, uint32_t retryCount);
    void OnClientSendAuxResultSignal(bool success, tagVK_ERROR_ID error);
    void OnClientStopAuxResultSignal(bool success, tagVK_ERROR_ID error);
    void OnServerSendAuxNotifySignal();
    void OnServerStopAuxNotifySignal();
    void OnConfStateNotifySignal(tagVK_TERMINAL_CONF_STATE confState, tagVK_TERMINAL_AUX_STATE auxState);
    void OnClientSendDataResultSignal(bool success, tagVK_ERROR_ID error);
    void OnSearchCodeResultSignal(uc::model::SearchProjectionCodeResult result);
    // Driven by no signal; logs the address.
    void OnClientParseIPResultSignal(std::string address);

    // The observer's operation, on the pump's thread: runs the item's handler there (ownership of the item
    // passes). Always true.
    bool OnConnectionNotification(void* item) override;

private:
    CVelkaroSDK();

    // Calls the callback, or logs that there is none.
    void Send(uint32_t message, uint32_t param1, uint32_t param2, const std::string& data, const std::string& values);
    // Connects to the address as the terminal VELKARO_USERNAMESDK and sends message 2; the connect's result.
    bool ConnectTo(const std::string& address);
    uc::model::connection::ConnectionMgr* Manager();
    // Runs one request of the connection manager under the lock; false (logged with failure) when it is refused.
    bool Request(const char* operation, bool (uc::model::connection::ConnectionMgr::*request)(), const char* failure);
    void CollectLogs();
    void Post(std::function<void()> work);
    void WorkerLoop();

    // The trimmed text of the last ConnectReq, for the fallback after a look-up (wiped when replaced).
    std::string m_strLastConnectInput;
    // The result callback; replaced by the host at any time while the pump calls it.
    std::atomic<VELKARO_SDK_RESULT_FUNC> m_funHandleAsyncRet{nullptr};

    // The connection manager's state is shared by the host's calls and its handlers on the pump's thread: both
    // go through this lock. Recursive, so that a callback may call the facade again.
    std::recursive_mutex m_mutex;
    bool m_slotsConnected = false;

    std::mutex m_workMutex;
    std::condition_variable m_workReady;
    std::deque<std::function<void()>> m_work;
    bool m_workerStop = false;
    std::thread m_worker;
};

// ---- Exported functions. Each makes sure the facade exists first. A null text gives false. ----
extern "C" {

// The access server's address (at most 256 characters) and port (1 to 65,534).
PLUMET_API bool setServerInfo(const char* address, int port);
// Connects by projection code (blanks are ignored) or by terminal address; true when the look-up or the connect
// was handed on. The outcome arrives as messages 2 and 0.
PLUMET_API bool connectTerm(const char* input);
// Starts sharing the screen with the connected terminal; the outcome arrives as message 3.
PLUMET_API bool sendAuxReq();
// Stops sharing; the outcome arrives as message 4.
PLUMET_API bool stopAuxReq();
// Disconnects from the terminal; the outcome arrives as message 1.
PLUMET_API bool disconnectTerm();
// Packs the log folder into a ZIP archive; always true, the archive arrives as message 5.
PLUMET_API bool collectLogReport();
// Stores the result callback, replacing an earlier one (null: none). Always true.
// WARNING: the callback runs on the facade's threads while they hold its lock: it must not wait for another
// thread that calls the facade.
PLUMET_API bool registerMsgHandler(VELKARO_SDK_RESULT_FUNC handler);
}
