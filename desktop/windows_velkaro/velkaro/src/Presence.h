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

    // A random number for the client's identity towards the access server.
    static uint32_t GenRadomNumber();
    // True for an address that is a host name rather than an IPv4 or IPv6 literal (false when empty).
    static bool YeltAddressisDomain(const std::string& address);
    void SetAppFBYeltDetectFlag(int32_t flag) { bIsAppFBYeltDetect = flag; }
    // Asks the connection manager to test the stored access server; the answer arrives as
    // WM_MAIN_DETECT_SERVER_RESULT.
    virtual bool TestClinetYeltHttpDetectReq();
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
    void OnVerifyResultSignal(bool success, tagVK_ERROR_ID error, uint32_t attemptsLeft);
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

private:
    // Calls visit(signal, slot) for every connection of the bridge, in connection order.
    template <class Visit>
    void ForEachConnection(Visit&& visit);
};
