/*
 * Turns the signals of the client's managers into messages posted to the main window, and the
 * window's requests into calls on those managers. The constructor connects the signals and the
 * destructor cuts them; in between, a handler packs its outcome into the two message parameters or
 * into a heap record that changes owner with the post. Because messages are posted, a handler
 * returns without waiting for the window to act. A refused request to start or stop sharing is
 * posted as the same message a later failure brings, so the window needs one path for both.
 */
#include "Presence.h"

#include <cstring>
#include <new>

#include "MainWindowMessage.h"
#include "commonutil/CommonFunc.h"
#include "commonutil/commonlog/CommonLog.h"
#include "devicelist/QorFTItems.h"

using uc::model::VKClient;

namespace {

// Hands a heap record to the main window with the message; the handler frees it. A record that could not
// be made posts nothing, and one whose post failed has no receiver, so it is freed here.
template <class T>
void PostRecord(UINT message, T* record) {
    if (record == nullptr) return;
    // After a successful post the record may already have been freed by the handler, so nothing
    // here may touch it again.
    if (!CPresence::SendMessageToMainUI(message, reinterpret_cast<WPARAM>(record), 0)) delete record;
}

// explicit_bzero is used because a plain memset on a string about to die may be optimised away.
// The length stays the same, and other copies of the text are not reached.
void WipeText(std::string& text) {
    if (!text.empty()) explicit_bzero(text.data(), text.size());
}

}  // namespace

// The one list of signal and slot pairs, walked for connecting and for disconnecting alike, so a
// pair added here gets both. Client and managers are looked up anew on each walk, and a missing
// one is passed over.
template <class Visit>
void CPresence::ForEachConnection(Visit&& visit) {
    VKClient* client = VKClient::GetClient();
    if (client == nullptr) return;
    using ErrorSlot = void (CPresence::*)(bool, tagVK_ERROR_ID);
    using VolumeSlot = void (CPresence::*)(bool, short);
    if (auto* m = client->connectionMgr) {
        // The outcomes the SDK facade takes too, then this program's own; the dongle's signals are not its.
        uc::model::connection::VisitConnectionResultSlots<CPresence>(*m, visit);
        visit(m->SearchResultSignal, &CPresence::OnSearchResultSignal);
        visit(m->UpgradeInfoNotifySignal, &CPresence::OnUpgradeInfoNotifySignal);
        visit(m->TerminalInfoResultSignal, &CPresence::OnTerminalInfoSignal);
        visit(m->ConnectCodeStyleSignal, &CPresence::OnConnectedStyleSignal);
        visit(m->YeltHttpDetectResultSignal, &CPresence::OnYeltHttpDetectResultSignal);
    }
    if (auto* m = client->webControlChannelMgr) {
        // OnIgnoredSignal has two overloads, so the cast picks the one that fits the signal's
        // arguments.
        visit(m->VirtualRemoteControlChannelCreateResultSignal, static_cast<ErrorSlot>(&CPresence::OnIgnoredSignal));
        visit(m->VirtualRemoteControlChannelCloseResultSignal, static_cast<ErrorSlot>(&CPresence::OnIgnoredSignal));
        visit(m->VirtualRemoteControlChannelContinueStatusSignal, static_cast<ErrorSlot>(&CPresence::OnIgnoredSignal));
        visit(m->SpeakerInitVolumeResultSignal, static_cast<VolumeSlot>(&CPresence::OnIgnoredSignal));
        visit(m->MailBoxDataSignal, &CPresence::OnMailBoxDataSignal);
    }
    if (auto* m = client->callControlMgr) {
        visit(m->CallResponseResultSignal, &CPresence::OnCallResponseResultSignal);
    }
}

// Handlers can run from this call on, before the caller has the finished object.
CPresence::CPresence() { CPresence::slot_connect(); }

CPresence::~CPresence() {
    CPresence::slot_disconnect();
    // Signals of managers the client has let go of meanwhile.
    disconnect_all();
    // Wiped after the signals are cut.
    WipeSecret(m_strTempKey);
}

// A repeated call also picks up managers the client has gained since the last one.
void CPresence::slot_connect() {
    // Connected once: a second connection would post every result twice.
    slot_disconnect();
    ForEachConnection([this](auto& signal, auto slot) { signal.connect(this, slot); });
}

void CPresence::slot_disconnect() {
    // Only this bridge's connections: the SDK facade and others may listen to the same signals.
    ForEachConnection([this](auto& signal, auto) { signal.disconnect(this); });
}

// True means that the message was queued, not that it was handled. False, for no main window or a
// refused post, tells PostRecord that it still owns the record.
bool CPresence::SendMessageToMainUI(UINT message, WPARAM wParam, LPARAM lParam) {
    VK_LOG_INFO("CPresence::SendMessageToMainUI",
                "Send message = " << message << " wparam = " << wParam << " lparam = " << lParam);
    CWnd* main = GetAppMainWnd();
    return main != nullptr && main->PostMessage(message, wParam, lParam);
}

// One message carries two kinds of result, told apart by lParam: 1 means the search ended and
// wParam is the reason, 0 means wParam is the address of a TerminalItem. The receiver has to look
// at lParam first: a reason of 2 taken for a record would be read as a pointer to address 2.
void CPresence::OnSearchResultSignal(bool stopped, tagVK_SEARCH_STOP_REASON reason, uc::model::Terminal terminal) {
    if (stopped) {
        VK_LOG_INFO("CPresence::OnSearchResultSignal", "Search Is Stop = " << stopped << ",reason = " << reason);
        SendMessageToMainUI(WM_MAIN_SEARCH_TERMINAL_RESULT, static_cast<WPARAM>(reason), 1);
        return;
    }
    VK_LOG_INFO("CPresence::OnSearchResultSignal", "Search Is Stop = " << stopped << ",terminal ip = "
                                                                       << terminal.ipAddress << ",terminal name = "
                                                                       << terminal.terminalName);
    // If the allocation fails, PostRecord gets null and posts nothing: this terminal is not
    // reported, and the search goes on.
    auto* item = new (std::nothrow) TerminalItem;
    if (item != nullptr) {
        item->strAddress = terminal.ipAddress;
        item->strName = terminal.terminalName;
        item->nValue2 = terminal.status;
    }
    PostRecord(WM_MAIN_SEARCH_TERMINAL_RESULT, item);
}

// success only chooses the log level. The window gets the error id alone and has to judge the
// outcome by it.
void CPresence::OnClientConnectResultSignal(bool success, tagVK_ERROR_ID error) {
    if (success) {
        VK_LOG_INFO("CPresence::OnClientConnectResultSignal", "Client connect success ,errorcode =" << error);
    } else {
        VK_LOG_ERROR("CPresence::OnClientConnectResultSignal", "Client connect failed ,errorcode =" << error);
    }
    SendMessageToMainUI(WM_MAIN_CONNECT_RSP, static_cast<WPARAM>(error), 0);
}

namespace {
// True when the connection manager took the disconnect request.
bool RequestDisconnect() {
    VKClient* client = VKClient::GetClient();
    return client != nullptr && client->connectionMgr != nullptr && client->connectionMgr->DisconnectTermianl();
}
}  // namespace

// Makes the same request as QuitConnect and differs in the log text alone. A refusal is logged and
// not posted.
void CPresence::CancelConnectReq() {
    if (!RequestDisconnect()) VK_LOG_ERROR("CPresence::CancelConnectReq", "CancelConnect failed");
}

void CPresence::QuitConnect() {
    if (!RequestDisconnect()) VK_LOG_ERROR("CPresence::QuitConnect", "Dis Connect failed");
}

void CPresence::OnClientDisconnectResultSignal(bool result, tagVK_ERROR_ID error) {
    VK_LOG_INFO("CPresence::OnClientDisconnectResultSignal",
                "Client Disconnect, result = " << result << ",errorcode =" << error);
    SendMessageToMainUI(WM_MAIN_DISCONNECT_RSP, static_cast<WPARAM>(error), 0);
}

// Posts a different message from OnClientDisconnectResultSignal, so the window can tell a
// disconnect by the server from the answer to its own request.
void CPresence::OnServerDisconnectNotifySignal(bool result, tagVK_ERROR_ID error) {
    VK_LOG_INFO("CPresence::OnServerDisconnectNotifySignal",
                "Server Disconnect, result = " << result << ",errorcode =" << error);
    SendMessageToMainUI(WM_MAIN_DISCONNECT_IND, static_cast<WPARAM>(error), 0);
}

// Posted for success and failure alike; the count travels unchanged in lParam.
void CPresence::OnVerifyResultSignal(bool success, tagVK_ERROR_ID error, uint32_t retryCount) {
    VK_LOG_INFO("CPresence::OnVerifyResultSignal",
                "isSuccess = " << success << ",errorcode =" << error << ", retryCount = " << retryCount);
    SendMessageToMainUI(WM_MAIN_VERIFY_RSP, static_cast<WPARAM>(error), static_cast<LPARAM>(retryCount));
}

// A success is posted as the same message as OnServerSendAuxNotifySignal, so the window cannot
// tell who started the sharing. Only a failure carries the error id.
void CPresence::OnClientSendAuxResultSignal(bool success, tagVK_ERROR_ID error) {
    if (success) {
        VK_LOG_INFO("CPresence::OnClientSendAuxResultSignal", "isSuccess = " << success << ",errorcode =" << error);
        SendMessageToMainUI(WM_MAIN_AUX_SEND_IND, 0, 0);
    } else {
        VK_LOG_ERROR("CPresence::OnClientSendAuxResultSignal", "isSuccess = " << success << ",errorcode =" << error);
        SendMessageToMainUI(WM_MAIN_SEND_AUX_RESULT, static_cast<WPARAM>(error), 0);
    }
}

// Built like the send result: a success looks like the server's stop notice, and a failure uses
// the message that StopAuxReq posts for a refusal.
void CPresence::OnClientStopAuxResultSignal(bool success, tagVK_ERROR_ID error) {
    if (success) {
        VK_LOG_INFO("CPresence::OnClientStopAuxResultSignal", "Stop Aux success  ,errorcode =" << error);
        SendMessageToMainUI(WM_MAIN_AUX_STOP_IND, 0, 0);
    } else {
        VK_LOG_ERROR("CPresence::OnClientStopAuxResultSignal", "Stop Aux failure  ,errorcode =" << error);
        SendMessageToMainUI(WM_MAIN_STOP_AUX_RESULT, static_cast<WPARAM>(error), 0);
    }
}

void CPresence::OnServerSendAuxNotifySignal() { SendMessageToMainUI(WM_MAIN_AUX_SEND_IND, 0, 0); }

void CPresence::OnServerStopAuxNotifySignal() { SendMessageToMainUI(WM_MAIN_AUX_STOP_IND, 0, 0); }

// Both states go through as plain numbers. In OnConfStateNotify a confState of 0 gives the idle
// text and 1 the busy text; a 2 would match neither branch and leave the label empty.
void CPresence::OnConfStateNotifySignal(tagVK_TERMINAL_CONF_STATE confState, tagVK_TERMINAL_AUX_STATE auxState) {
    SendMessageToMainUI(WM_MAIN_CONF_STATE, static_cast<WPARAM>(confState), static_cast<LPARAM>(auxState));
}

void CPresence::OnClientSendDataResultSignal(bool success, tagVK_ERROR_ID error) {
    // The handler shows a failure page for whatever it is given, so a success is not posted.
    if (success) {
        VK_LOG_INFO("CPresence::OnClientSendDataResultSignal", "send data is success!");
        return;
    }
    VK_LOG_ERROR("CPresence::OnClientSendDataResultSignal", "send data is failure, errorcode = " << error);
    SendMessageToMainUI(WM_MAIN_SEND_DATA_RESULT, static_cast<WPARAM>(error), 0);
}

void CPresence::OnUpgradeInfoNotifySignal(uc::model::UpgradeInfo info) {
    VK_TRACE("CPresence::OnUpgradeInfoNotifySignal");
    // The argument is this handler's own copy, so it can be moved from. OnUpdateVersionInfo takes
    // the record into a unique_ptr and so frees it on every path.
    PostRecord(WM_MAIN_UPDATE_VERSION_INFO, new (std::nothrow) uc::model::UpgradeInfo(std::move(info)));
}

void CPresence::OnTerminalInfoSignal(uc::model::ConnectionInfo info) {
    VK_LOG_INFO("CPresence::OnTerminalInfoSignal",
                "solutionVersion = " << info.solutionVersion << ", dev_name = " << info.devName);
    // Only these three fields are carried over. A handler that needs another one finds its default
    // value until it is copied here too.
    auto* copy = new (std::nothrow) uc::model::ConnectionInfo;
    if (copy != nullptr) {
        copy->solutionVersion = info.solutionVersion;
        copy->devName = info.devName;
        copy->verifyMode = info.verifyMode;
    }
    PostRecord(WM_MAIN_TERMINAL_INFO_RESULT, copy);
}

void CPresence::OnConnectedStyleSignal() { SendMessageToMainUI(WM_MAIN_CONNECTED_STYLE_RSP, 0, 0); }

void CPresence::OnSearchCodeResultSignal(uc::model::SearchProjectionCodeResult result) {
    // The record is copied before the wipe; the other way round the window would receive a key of
    // zeros. The wipe clears this handler's argument, while the record keeps its own key for the
    // receiver.
    PostRecord(WM_MAIN_SEARCH_CODE_RESULT, new (std::nothrow) uc::model::SearchProjectionCodeResult(result));
    WipeText(result.TempKey);
}

void CPresence::OnIgnoredSignal(bool, tagVK_ERROR_ID) {}

void CPresence::OnIgnoredSignal(bool, short) {}

void CPresence::OnMailBoxDataSignal(tagVK_MAILBOX_DATA data) {
    auto* copy = new (std::nothrow) tagVK_MAILBOX_DATA;
    if (copy == nullptr) return;
    copy->mic = data.mic;
    copy->chair = data.chair;
    copy->callState = data.callState;
    copy->auxSend = data.auxSend;
    PostRecord(WM_MAIN_MAILBOX_DATA_RESULT, copy);
}

// The response value is dropped and only the state goes on, so the window sees it as an ordinary
// mailbox update.
void CPresence::OnCallResponseResultSignal(tagVK_CALL_RESPONSE, tagVK_MAILBOX_DATA data) { OnMailBoxDataSignal(data); }

namespace {
// The error id whose text is MAIN_STC_ERROR_SEND_AUX_FAIL.
constexpr WPARAM kSendAuxRefused = VK_E_ERROR_SEND_AUX_FAIL;
// A refused stop is not shown: any error puts the window back to sharing.
constexpr WPARAM kStopAuxRefused = VK_E_ERROR_SYSTEM_ABNORMITY;

// The pointer belongs to the client and is fetched for each request instead of being kept. Null
// stands for no client as well as no manager.
uc::model::connection::ConnectionMgr* ConnectionManager() {
    VKClient* client = VKClient::GetClient();
    return client != nullptr ? client->connectionMgr : nullptr;
}
}  // namespace

// An accepted request posts nothing here; its result comes through OnClientSendAuxResultSignal. A
// refused one brings no such signal, so the failure is posted at once.
void CPresence::SendAuxReq() {
    auto* manager = ConnectionManager();
    if (manager == nullptr || !manager->SendAux()) {
        VK_LOG_ERROR("CPresence::SendAuxReq", "SendAux failed");
        SendMessageToMainUI(WM_MAIN_SEND_AUX_RESULT, kSendAuxRefused, 0);
    }
}

void CPresence::StopAuxReq() {
    auto* manager = ConnectionManager();
    if (manager == nullptr || !manager->StopAux()) {
        VK_LOG_ERROR("CPresence::StopAuxReq", "StopAux failed");
        // Reported as a stop that failed later: the window goes back to sharing and its stop button works
        // again, instead of waiting for an indication that will not come.
        SendMessageToMainUI(WM_MAIN_STOP_AUX_RESULT, kStopAuxRefused, 0);
    }
}

// A refusal is only logged; no message goes to the window, whichever state was reported.
void CPresence::NotifyPPTIsFullScreen(bool isFullScreen) {
    auto* manager = ConnectionManager();
    if (manager == nullptr || !manager->PPTIsFullScreenConnection(isFullScreen)) {
        VK_LOG_ERROR("CPresence::NotifyPPTIsFullScreen", "NotifyPPTIsFullScreen failed");
    }
}
