#pragma once
// The bridge between the service component and the main window. Its request operations call the client's
// managers; its slots, connected to the managers' signals from construction to destruction, copy what a
// signal carries and post one window message (MainWindowMessage.h) to the application's main window.
// A record posted with a message belongs to the handler; when the post fails the slot frees it itself.
//
// Threads: the managers fire their signals on the thread that hands them a notification item, which in
// this program is the main thread; the slots only post.
#include <string>

#include "VelkaroUi.h"
#include "plumet/ServiceModel.h"

// The code an access-server test looks up: any answer of the server to it shows the server is reachable.
inline constexpr const char kYeltProbeCode[] = "907384";

// The text without its blanks (" ").
std::string StripBlanks(const std::string& text);
// This computer's first IPv4 address as dotted text, or empty.
std::string GetLocalHostIp();

class CPresence : public sigslot::has_slots {
public:
    // Connects the slots to the signals of the client's managers that exist; without them the bridge
    // stays unconnected and no result message ever arrives.
    CPresence();
    // Cuts this bridge's own connections only: other receivers of the same signals keep theirs.
    ~CPresence() override;
    CPresence(const CPresence&) = delete;
    CPresence& operator=(const CPresence&) = delete;

    // The same connections as the constructor and disconnections as the destructor.
    virtual void slot_connect();
    virtual void slot_disconnect();

    // Posts the message to the application's main window; false when there is none or the post failed.
    static bool SendMessageToMainUI(UINT message, WPARAM wParam, LPARAM lParam);

    void SetTempKey(const CString& key) { m_strTempKey = key; }

    // Projection-code look-ups and the access-server settings in use.
    // A non-negative random number (31 bits) for the client's identity towards the access server.
    static int32_t GenRadomNumber();
    // Looks the input (m_strIP) up on the access server when it is a projection code; the answer arrives
    // as WM_MAIN_SEARCH_CODE_RESULT. False when no look-up was sent (an address, no client, refused).
    bool SearchProjectionCode();
    // The access server in use: the stored setting, or the address a probe resolved it to.
    void SetYeltAddress(const std::wstring& address);
    void SetYeltPort(const std::wstring& port) { m_strYeltPort = port; }
    void SetAppFBYeltDetectFlag(int32_t flag);
    // True when the address in use (loaded from the settings when empty) is not a dotted IPv4 address.
    bool YeltAddressisDomain();
    // The access server's reachability probe; its answer reaches OnYeltHttpDetectResultSignal.
    virtual bool TestClinetYeltHttpDetectReq();
    // The look-up of the fixed probe code at the access server in use (the test's second step).
    bool TestSearchProjectionCode();
    // Both ask the connection manager to drop the terminal (a connect under way, or a connection); the
    // answer arrives as WM_MAIN_DISCONNECT_RSP. A refusal is only logged.
    void CancelConnectReq();
    void QuitConnect();

    // Sharing requests to the connection manager; their outcome comes back through the slots below. A start
    // the manager refuses at once is posted as WM_MAIN_SEND_AUX_RESULT with error 12, a refused stop as
    // WM_MAIN_STOP_AUX_RESULT with an error (the share goes on); a refused full-screen notice is only logged.
    void SendAuxReq();
    void StopAuxReq();
    void NotifyPPTIsFullScreen(bool isFullScreen);

    // Slots of the connection manager.
    void OnSearchResultSignal(bool stopped, tagVK_SEARCH_STOP_REASON reason, uc::model::Terminal terminal);
    void OnClientConnectResultSignal(bool success, tagVK_ERROR_ID error);
    void OnClientDisconnectResultSignal(bool result, tagVK_ERROR_ID error);
    void OnServerDisconnectNotifySignal(bool result, tagVK_ERROR_ID error);
    void OnVerifyResultSignal(bool success, tagVK_ERROR_ID error, uint32_t retryCount);
    void OnClientSendAuxResultSignal(bool success, tagVK_ERROR_ID error);
    void OnClientStopAuxResultSignal(bool success, tagVK_ERROR_ID error);
    void OnServerSendAuxNotifySignal();
    void OnServerStopAuxNotifySignal();
    void OnConfStateNotifySignal(tagVK_TERMINAL_CONF_STATE confState, tagVK_TERMINAL_AUX_STATE auxState);
    void OnClientSendDataResultSignal(bool success, tagVK_ERROR_ID error);
    void OnUpgradeInfoNotifySignal(uc::model::UpgradeInfo info);
    void OnTerminalInfoSignal(uc::model::ConnectionInfo info);
    void OnConnectedStyleSignal();
    void OnSearchCodeResultSignal(uc::model::SearchProjectionCodeResult result);
    void OnYeltHttpDetectResultSignal(uc::model::YeltHttpDetectResult result);
    // Slots of the web control channel manager: the remote-control channel and speaker results are not
    // shown by this program.
    void OnIgnoredSignal(bool success, tagVK_ERROR_ID error);
    void OnIgnoredSignal(bool success, short volume);
    void OnMailBoxDataSignal(tagVK_MAILBOX_DATA data);
    // Slot of the call control manager: only the mailbox state of the response is passed on.
    void OnCallResponseResultSignal(tagVK_CALL_RESPONSE response, tagVK_MAILBOX_DATA data);

    // Connecting and verification.
    // Keeps the connect input (an address, a local connect code or a projection code).
    void SetConnectInfo(const std::wstring& input);
    // Resolves the input, asks the connection manager to connect and returns the address (also when the
    // request was refused; the refusal is logged).
    std::wstring ConnectReq();
    // True when the connection manager took the connect to address (UTF-8).
    bool ConnectTerm(const std::string& address);
    // Sends the pending password (m_strTempKey) in the "ANSI" code page and wipes it.
    void OnVerifyReq();
    // The address the connection manager makes of the input (a decoded connect code, else the input).
    std::string ParseInputForCode(const std::string& input);
    // The input as log lines may show it: an address stands as it is, anything else (a code) as
    // asterisks of its length.
    static std::wstring LoggableInput(const std::wstring& input);
    static std::string LoggableInput(const std::string& input);

    std::wstring m_strIP;
    // The password or temporary key the next verification sends; wiped once sent.
    CString m_strTempKey;
    std::wstring m_strYeltAddress;
    std::wstring m_strYeltPort;
    // 1 while the access-server test made at start-up awaits its answer.
    int32_t bIsAppFBYeltDetect = 0;
    // A probe of a dialog's server test was sent and its answer is awaited.
    bool m_bTestProbePending = false;

private:
    // Calls visit(signal, slot) for every connection of the bridge, in connection order.
    template <class Visit>
    void ForEachConnection(Visit&& visit);
};
