#pragma once
// The connection manager: the programs' requests towards the projection client (search, connect, verify, share,
// disconnect, look-ups), the events coming back through the message pump turned into signals on the programs'
// main thread, and the USB dongle's short messages with their polling thread.
//
// Requests and the event handlers run on the program's main thread and share the connection state without a lock;
// handle() runs on the pump's thread and touches only the observer, under the manager mutex. The dongle's polling
// thread touches only the USB answer map (filled before it starts) and fires the USB signals.
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

#include "framework/MsgItem.h"
#include "plumet/ServiceModel.h"

namespace uc::model::connection {

// Numbers the searches; incremented before each search, compared with the number of every search answer. Read
// and written on the main thread only.
extern uint32_t m_SearchID;

class ConnectionMgrImpl : public davo::framework::BusinessMsgCallback, public virtual ConnectionMgr {
public:
    // The user name every authentication is sent with.
    static constexpr const char* kUserName = "Velkaro";

    explicit ConnectionMgrImpl(VKClient* owner = nullptr);
    // Runs UnInit, then frees the maps and the mutex.
    ~ConnectionMgrImpl() override;
    ConnectionMgrImpl(const ConnectionMgrImpl&) = delete;
    ConnectionMgrImpl& operator=(const ConnectionMgrImpl&) = delete;

    // --- The pump's side (any thread) ---
    // Under the manager mutex: with an observer set, hands it a heap copy of the item (ownership passes) and
    // returns its result; without one, true and nothing is kept.
    bool handle(davo::framework::MsgItem& item) override;

    // --- The interface (the program's main thread) ---
    bool HandleConnectionNotify(void* item) override;
    // Fills the handler map, and in the dongle edition the USB answer map and the polling thread; always true.
    bool Init() override;
    // Stops the polling thread and releases the dongle controller; safe to call twice.
    void UnInit() override;
    bool StartSearchTerminals() override;
    bool StopSearchTerminals() override;
    // Connects on the ports of the settings file; one retry on the compatible ports is allowed.
    bool ConnectTerminal(Terminal terminal) override;
    bool NoPassWordVerifyConnection() override;
    bool PPTIsFullScreenConnection(bool fullScreen) override;
    // Authenticates as kUserName; false without sending for null or a text of 65 characters or more.
    bool VerifyConnection(const char* password) override;
    bool DisconnectTermianl() override;
    bool SendAux() override;
    bool StopAux() override;
    bool RequestUpgradeInfo(tagVK_DEV_TYPE type) override;
    void DisconObserver() override;
    void SetObserver(ConnectionUiObserver* value) override;
    std::string ParserInputInfo(std::string input) override;
    bool SearchProjectCode(const tagSEARCH_PROJECTION_CODE_PARAM* param) override;
    bool ClinetTestYeltHttpDetect(const tagSARVO_HTTP_DETECT_PARAM* param) override;
    uint8_t GetServerConfState() override;
    std::string GetSolutionVersion() override;

    // USB dongle requests: each sends its message type to the dongle (SendMsg2Usb).
    bool PairIpReq() override;
    bool PairPSCReq() override;
    bool PairESNReq() override;
    bool GetWifiStateReq() override;
    bool NotifyConnected() override;
    bool NotifyDisConnected() override;
    bool NotifySendAuxStarted() override;
    bool NotifyAuxStoped() override;

    // Connects on the given ports (not part of the interface; also used by the retry).
    bool ConnectTerminal(Terminal terminal, uint32_t ctrlPort, uint32_t httpsPort);

    // State readers for the owner and the tests.
    bool ConnectCodeMode() const { return m_bConnectCode; }
    bool HasConnectCode() const { return !m_strConnectCode.empty(); }
    tagVK_SOLUTION_VERSION SolutionVersion() const { return m_eSolutionVersion; }
    int32_t ReconnectsLeft() const { return m_reconnectsLeft; }
    const Terminal& ConnectedTerminal() const { return m_connectedTerminal; }

    // --- USB dongle (the polling thread) ---
    // Queues one request of the type for the dongle; false without a controller or when it refuses the message.
    bool SendMsg2Usb(uint16_t type);
    // The polling thread's body; the argument is the manager.
    static void* Func_For_Polling_Usb_Msg(void* manager);
    // Entry used by the thread: false for a missing message or manager, else HandleUsbMsgImpl's result.
    static bool HandleUsbMsg(void* usbMsg, void* manager);
    // Runs the answer handler of the message's type (1004 to 1510); false out of range or without a handler.
    bool HandleUsbMsgImpl(void* usbMsg);
    // Fires the manager's UsbChannelBrokenSignal.
    static void processUsbChannelBroken(void* manager);

private:
    using MsgHandler = bool (ConnectionMgrImpl::*)(const davo::framework::MsgItem&);
    using UsbHandler = bool (ConnectionMgrImpl::*)(void*);

    // The dongle's halves of Init and UnInit, called by them in every edition: InitUsb fills the USB answer map
    // and starts the polling thread in the dongle edition only (its result does not change Init's true);
    // UnInitUsb stops and joins the thread when it runs and releases the dongle controller.
    bool InitUsb();
    void UnInitUsb();

    // Capture control and the sharing steps, shared by the requests and the handlers.
    void startCapture();
    // withSound false stops the pictures only: the sound goes on until endStoppedSound.
    void stopCapture(bool withSound = true);
    // Pauses the sound a user's stop left going, if it still goes.
    void endStoppedSound();
    bool sendSarvoAux();
    bool requestAuxToken();

    // The projection-code decoders: each returns the address text or empty, and keeps the verification code.
    std::string parseConnectCodeInfo(const std::string& input);
    std::string parseProjectionCodeSimilarBase64(const std::string& code);
    std::string parseProjectionCodeSimilarBase25(const std::string& code);

    // Event handlers (main thread).
    bool processSearchResult(const davo::framework::MsgItem& item);
    bool processSearchStop(const davo::framework::MsgItem& item);
    bool processClientConnectNotify(const davo::framework::MsgItem& item);
    bool processClientVerifyResult(const davo::framework::MsgItem& item);
    bool processClientDisconnectResult(const davo::framework::MsgItem& item);
    bool processServerDisconnectNotify(const davo::framework::MsgItem& item);
    bool processServerSendAuxNotify(const davo::framework::MsgItem& item);
    bool processServerStopAuxNotify(const davo::framework::MsgItem& item);
    bool processClientSendAuxResult(const davo::framework::MsgItem& item);
    bool processClientStopAuxResult(const davo::framework::MsgItem& item);
    bool processClientSendDataResult(const davo::framework::MsgItem& item);
    bool processServerConfStateNotify(const davo::framework::MsgItem& item);
    bool processUpgradeInfoNotify(const davo::framework::MsgItem& item);
    bool processTerminalInfoResult(const davo::framework::MsgItem& item);
    bool processAuxTokenRequestResult(const davo::framework::MsgItem& item);
    bool processSearchProjectionResult(const davo::framework::MsgItem& item);
    bool processYeltHttpDetectResult(const davo::framework::MsgItem& item);

    // USB answer handlers (the polling thread); the argument is the 1,024-byte message.
    bool processGetIpResp(void* usbMsg);
    bool processGetPSCResp(void* usbMsg);
    bool processGetESNResp(void* usbMsg);
    bool processKeyEvent(void* usbMsg);
    bool processUnpairedNotify(void* usbMsg);
    bool processWifiStateResp(void* usbMsg);
    bool processDiagnosisFinishResp(void* usbMsg);

    std::map<davo::framework::msgtype, MsgHandler> m_msgHandlerMap;
    std::map<uint32_t, UsbHandler> m_usbMsgMap;
    // Guards the observer member against handle() on the pump's thread.
    pthread_mutex_t* m_mutex = nullptr;
    pthread_t m_hPollingThread{};

    Terminal m_connectedTerminal;
    // Reconnects left on the default ports after a failed connect (not the wrong-password attempt count).
    int32_t m_reconnectsLeft = 0;
    bool m_bUserDisconnect = false;
    bool m_bConnectCode = false;
    std::string m_strConnectCode;
    std::string m_strSolutionVersion;
    tagVK_SOLUTION_VERSION m_eSolutionVersion = VK_E_SOLUTION_VERSION_UNKNOWN;
    tagVK_SOLUTION_VERSION m_eLastSolutionVersion = VK_E_SOLUTION_VERSION_UNKNOWN;
    uint8_t m_serverConfState = 0;
    // The user stopped a share and its sound goes on until the stop's result (the terminal's answer, or the
    // projection client's own): what played up to the stop is still being recorded when the stop sends the share's
    // last uploads.
    std::atomic<bool> m_soundAfterStop{false};

    // The polling thread runs while set (shared by every instance).
    static inline std::atomic<bool> s_bInitPollingThreadFlag{false};
};

}  // namespace uc::model::connection
