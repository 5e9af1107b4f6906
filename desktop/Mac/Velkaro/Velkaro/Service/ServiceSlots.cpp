/*
 * Turns the service managers' messages into notifications on the default centre. An observer gets
 * a raw item from a manager, wraps it in a HeldItem and queues a hop; on the main queue the hop
 * gives the item to that manager's handler, whose signals reach the slot methods below, and these
 * pack their arguments into a Dictionary and post it. The hop looks the manager up again when it
 * runs and keeps no pointer to the observer, so an observer may be deleted while hops are still
 * waiting. Each slot object connects its signals before installing its observer, and on the way
 * out leaves the signals before removing it.
 */
#include "Service/ServiceSlots.h"

#include <string.h>

#include <atomic>
#include <utility>

#include "Manager/LumoraLogger.h"
#include "Model/VKTerminal.h"
#include "Service/DataTransformHelper.h"
#include "Service/VKNotifyDefine.h"
#include "framework/MsgItem.h"
#include "velkaro_ui/appkit/application.h"
#include "velkaro_ui/appkit/notification.h"

using uc::model::VKClient;

namespace ServiceSlots {
namespace {

// The item between the pump thread and the main queue: freed, its text wiped (it may hold a temporary
// key), unless the manager's handler took it. The main queue takes it while the pump thread may still hold the
// hop, whose last holder frees it: the hand-over is atomic.
struct HeldItem {
    // Takes ownership of the raw pointer; the cast is unchecked, so the caller must pass a MsgItem
    // made with new.
    explicit HeldItem(void* p) : item(static_cast<davo::framework::MsgItem*>(p)) {}
    ~HeldItem() {
        // The exchange leaves null behind, so exactly one side gets the pointer: after the handler
        // has taken the item this reads null and frees nothing.
        davo::framework::MsgItem* left = item.exchange(nullptr);
        if (!left) return;
        // Wiped before the delete, with explicit_bzero because a plain memset just before a free
        // may be optimised away.
        explicit_bzero(left->content.data(), left->content.size());
        delete left;
    }
    // A copy would hold the same raw pointer and free the item a second time; the hop shares one
    // HeldItem through a shared_ptr instead.
    HeldItem(const HeldItem&) = delete;
    HeldItem& operator=(const HeldItem&) = delete;
    std::atomic<davo::framework::MsgItem*> item;
};

// Member and handler are given as pointers to members, so one template serves the three managers
// and the manager itself is read from the client only when the hop runs, not when the item
// arrives.
template <class Manager>
bool hopToMain(void* item, Manager* VKClient::*member, bool (Manager::*handler)(void*)) {
    // Refused before a HeldItem exists, so a null item never reaches a handler.
    if (item == nullptr) return false;
    auto held = std::make_shared<HeldItem>(item);
    // The closure owns a share of the item. If it is never run, destroying it and the local share
    // wipes and frees the item, so no failure path needs its own clean-up.
    return appkit::DispatchAsyncMain([held, member, handler] {
        VKClient* client = VKClient::GetClient();
        // The client or its manager may have gone between queueing and running, so both are
        // checked here on the main queue.
        Manager* manager = client ? client->*member : nullptr;
        if (!manager) return;  // dropped: freed with the hop
        (manager->*handler)(held->item.exchange(nullptr));
    });
}

void post(const char* name, const appkit::Dictionary& values) {
    appkit::NotificationCenter::defaultCenter()->postNotification(name, values);
}

// The common form of a plain result. The error code is set on success as well, so receivers should
// decide by the success flag and not by the key being there.
void postResult(const char* name, bool success, tagVK_ERROR_ID error) {
    appkit::Dictionary d;
    d.set(VKNotifyKeySuccess, success);
    d.set(VKNotifyKeyErrorcode, static_cast<uint32_t>(error));
    post(name, d);
}

template <class Manager, class Observer, class Iface>
void installObserver(Manager* manager, std::unique_ptr<Observer>& observer) {
    // The new one is in place before an earlier one goes.
    auto fresh = std::make_unique<Observer>();
    // The manager is switched to the new observer first; the assignment below then deletes the
    // earlier one, which the manager no longer points to.
    manager->SetObserver(static_cast<Iface*>(fresh.get()));
    observer = std::move(fresh);
}

// Shared by slot_disconnect and the destructors. Without a manager there is nobody to tell and the
// observer is simply deleted.
template <class Manager>
void removeObserver(Manager* manager, auto& observer) {
    // Makes a second removal harmless: after slot_disconnect has run, the destructor finds no
    // observer and leaves the manager's setting alone.
    if (!observer) return;
    // The manager's locked setter: once it returns, no pump-thread call into the observer is running.
    if (manager) manager->SetObserver(nullptr);
    // Must follow the setter: deleted earlier, the observer could still be called from the pump
    // thread.
    observer.reset();
}

}  // namespace

bool ConnectionUIObserver::OnConnectionNotification(void* item) {
    return hopToMain(item, &VKClient::connectionMgr, &uc::model::connection::ConnectionMgr::HandleConnectionNotify);
}

bool WebControlChannelUIObserver::OnWebControlChannelNotification(void* item) {
    return hopToMain(item, &VKClient::webControlChannelMgr,
                     &uc::model::webchannel::WebControlChannelMgr::HandleWebControlChannelNotify);
}

bool CallControlUIObserver::OnCallControlNotification(void* item) {
    return hopToMain(item, &VKClient::callControlMgr, &uc::model::webchannel::CallControlMgr::HandleCallControlNotify);
}

// ---- Connection

template <class Visit>
void ConnectionMsgSlot::forEachConnection(uc::model::connection::ConnectionMgr& m, Visit&& visit) {
    using S = ConnectionMsgSlot;
    // The single table of signal and slot pairs. Connecting and disconnecting both walk it, so a
    // signal added here is covered in both directions and cannot be left connected by mistake.
    visit(m.SearchResultSignal, &S::OnSearchResultSignal);
    visit(m.ClientConnectResultSignal, &S::OnClientConnectResultSignal);
    visit(m.ClientDisconnectResultSignal, &S::OnClientDisconnectResultSignal);
    visit(m.ServerDisconnectNotifySignal, &S::OnServerDisconnectNotifySignal);
    visit(m.VerifyResultSignal, &S::OnVerifyResultSignal);
    visit(m.ClientSendAuxResultSignal, &S::OnClientSendAuxResultSignal);
    visit(m.ClientStopAuxResultSignal, &S::OnClientStopAuxResultSignal);
    // The two aux notification slots are spelled Singal in the class, while the manager's signals
    // are spelled Signal.
    visit(m.ServerSendAuxNotifySignal, &S::OnServerSendAuxNotifySingal);
    visit(m.ServerStopAuxNotifySignal, &S::OnServerStopAuxNotifySingal);
    visit(m.ClientSendDataResultSignal, &S::OnClientSendDataResultSignal);
    visit(m.UpgradeInfoNotifySignal, &S::OnUpgradeInfoNotifySignal);
    visit(m.ServerConfStateNotifySignal, &S::OnServerConfStateNotifySignal);
    visit(m.TerminalInfoResultSignal, &S::OnTerminalInfoResultSignal);
    visit(m.SearchCodeResultSignal, &S::OnSearchCodeResultSignal);
    visit(m.YeltHttpDetectResultSignal, &S::OnYeltHTTPDetectResultSignal);
    visit(m.ConnectCodeStyleSignal, &S::OnConnectCodeStyleSignal);
}

ConnectionMsgSlot::~ConnectionMsgSlot() {
    // Done here although the base destructor does it too, because that one runs only after this
    // class's own members are destroyed.
    disconnect_all();
    removeObserver(VKClient::GetClient()->connectionMgr, observer_);
}

void ConnectionMsgSlot::slot_connect() {
    uc::model::connection::ConnectionMgr* m = VKClient::GetClient()->connectionMgr;
    // Without a manager neither signals nor observer are set up, and nothing here tries again
    // later; a further slot_connect is needed.
    if (!m) return;
    forEachConnection(*m, [this](auto& signal, auto slot) { signal.connect(this, slot); });
    installObserver<uc::model::connection::ConnectionMgr, ConnectionUIObserver,
                    uc::model::connection::ConnectionUiObserver>(m, observer_);
}

void ConnectionMsgSlot::slot_disconnect() {
    uc::model::connection::ConnectionMgr* m = VKClient::GetClient()->connectionMgr;
    // The visitor ignores the slot half of each pair, since disconnecting goes by the receiving
    // object.
    if (m) forEachConnection(*m, [this](auto& signal, auto) { signal.disconnect(this); });
    // Runs even when the manager is null, so the observer is deleted in either case.
    removeObserver(m, observer_);
}

// One signal serves both a found terminal and the end of the search. With stopped true the
// dictionary holds only that flag and the reason is not passed on; with stopped false it also
// holds the terminal under VKNotifyKeyInfo. Receivers must look at the flag before reading the
// terminal.
void ConnectionMsgSlot::OnSearchResultSignal(bool stopped, tagVK_SEARCH_STOP_REASON, uc::model::Terminal terminal) {
    appkit::Dictionary d;
    d.set(VKNotifyKeyStopped, stopped);
    if (!stopped) {
        std::shared_ptr<VKTerminal> t = DataTransformHelper::terminalFromSDKTermial(terminal);
        VKLog("SearchResultSignal VKTerminal: %s %s", t->terminalName().c_str(), t->ipAddress().c_str());
        d.set(VKNotifyKeyInfo, t);
    }
    post(VKSearchResultNotify, d);
}

void ConnectionMsgSlot::OnClientConnectResultSignal(bool success, tagVK_ERROR_ID error) {
    postResult(VKClientConnectResultNotify, success, error);
}

void ConnectionMsgSlot::OnClientDisconnectResultSignal(bool success, tagVK_ERROR_ID error) {
    postResult(VKClientDisconnectResultNotify, success, error);
}

void ConnectionMsgSlot::OnServerDisconnectNotifySignal(bool success, tagVK_ERROR_ID error) {
    postResult(VKServerDisconnectNotify, success, error);
}

// Built by hand because postResult has no place for the retry count. A failure with a count of 2,
// for example, arrives as success false, the error code and 2 as a uint32_t.
void ConnectionMsgSlot::OnVerifyResultSignal(bool success, tagVK_ERROR_ID error, uint32_t retryCount) {
    appkit::Dictionary d;
    d.set(VKNotifyKeySuccess, success);
    d.set(VKNotifyKeyErrorcode, static_cast<uint32_t>(error));
    d.set(VKNotifyKeyRetryCount, retryCount);
    post(VKVerifyResultNotify, d);
}

void ConnectionMsgSlot::OnClientSendAuxResultSignal(bool success, tagVK_ERROR_ID error) {
    postResult(VKClientSendAuxResultNotify, success, error);
}

// The error is dropped here, so unlike the other aux result this notification has no
// VKNotifyKeyErrorcode entry.
void ConnectionMsgSlot::OnClientStopAuxResultSignal(bool success, tagVK_ERROR_ID) {
    appkit::Dictionary d;
    d.set(VKNotifyKeySuccess, success);
    post(VKClientStopAuxResultNotify, d);
}

// Nothing to report but the event itself; an empty dictionary still goes along, so receivers get
// an object of the usual type.
void ConnectionMsgSlot::OnServerSendAuxNotifySingal() { post(VKServerSendAuxNotify, appkit::Dictionary()); }

void ConnectionMsgSlot::OnServerStopAuxNotifySingal() { post(VKServerStopAuxNotify, appkit::Dictionary()); }

void ConnectionMsgSlot::OnClientSendDataResultSignal(bool success, tagVK_ERROR_ID error) {
    postResult(VKClientSendDataResultNotify, success, error);
}

void ConnectionMsgSlot::OnUpgradeInfoNotifySignal(uc::model::UpgradeInfo info) {
    appkit::Dictionary d;
    // VKNotifyKeyVersion is also used for the terminal's solution version, so what it means
    // depends on the notification carrying it.
    d.set(VKNotifyKeyVersion, info.version);
    d.set(VKNotifyKeyLocation, info.location);
    post(VKUpgradeInfoNotify, d);
}

void ConnectionMsgSlot::OnServerConfStateNotifySignal(tagVK_TERMINAL_CONF_STATE confState,
                                                      tagVK_TERMINAL_AUX_STATE auxState) {
    appkit::Dictionary d;
    d.set(VKNotifyKeyConfState, static_cast<uint32_t>(confState));
    d.set(VKNotifyKeyAuxState, static_cast<uint32_t>(auxState));
    post(VKServerConfStateNotify, d);
}

// The notification is named for the version alone but also brings the device name and the verify
// mode.
void ConnectionMsgSlot::OnTerminalInfoResultSignal(uc::model::ConnectionInfo info) {
    appkit::Dictionary d;
    d.set(VKNotifyKeyVersion, info.solutionVersion);
    d.set(VKNotifyKeyTerminalName, info.devName);
    d.set(VKNotifyKeyVerifyMode, static_cast<uint32_t>(info.verifyMode));
    post(VKTerminalSolutionVersionResultNotify, d);
}

void ConnectionMsgSlot::OnSearchCodeResultSignal(uc::model::SearchProjectionCodeResult result) {
    VKLog("OnSearchCodeResultSignal in");
    appkit::Dictionary d;
    d.set(VKNotifyKeyYeltAdress, result.TermIpAddress);
    // Despite its name this key holds the result as a uint32_t, not a bool, and must be read as
    // that type.
    d.set(VKNotifyKeyYeltSuccess, static_cast<uint32_t>(result.Result));
    d.set(VKNotifyKeyResultCode, static_cast<uint32_t>(result.ResultCode));
    d.set(VKNotifyKeyRemainTimes, static_cast<uint32_t>(result.RemainTimes));
    d.set(VKNotifyKeyRemainLockTime, static_cast<uint32_t>(result.RemainLockTime));
    // The temporary key stays here, wiped with the signal's copy.
    explicit_bzero(result.TempKey.data(), result.TempKey.size());
    post(VKTSearchCodeResultNotify, d);
}

void ConnectionMsgSlot::OnYeltHTTPDetectResultSignal(uc::model::YeltHttpDetectResult result) {
    appkit::Dictionary d;
    d.set(VKNotifyKeyYeltHttpDetectAdress, result.ServerIp);
    d.set(VKNotifyKeyHttpDetectResultCode, static_cast<uint32_t>(result.Result));
    post(VKTHTTPDetectResultNotify, d);
}

// Posted without a dictionary, unlike the other notifications here, so a receiver must not expect
// an object.
void ConnectionMsgSlot::OnConnectCodeStyleSignal() {
    appkit::NotificationCenter::defaultCenter()->postNotification(VKConnectCodeStyleNotify);
}

// ---- Web control channel

template <class Visit>
void WebControlChannelMsgSlot::forEachConnection(uc::model::webchannel::WebControlChannelMgr& m, Visit&& visit) {
    using S = WebControlChannelMsgSlot;
    // The same kind of table as for the connection signals, used for both connecting and
    // disconnecting.
    visit(m.VirtualRemoteControlChannelCreateResultSignal, &S::OnVirtualRemoteControlChannelCreateResultSignal);
    visit(m.VirtualRemoteControlChannelCloseResultSignal, &S::OnVirtualRemoteControlChannelCloseResultSignal);
    visit(m.VirtualRemoteControlChannelContinueStatusSignal, &S::OnVirtualRemoteControlChannelContinueStatusSignal);
    visit(m.SpeakerInitVolumeResultSignal, &S::OnSpeakerInitVolumeResultSignal);
    visit(m.MailBoxDataSignal, &S::OnMailBoxDataSignal);
}

WebControlChannelMsgSlot::~WebControlChannelMsgSlot() {
    disconnect_all();
    removeObserver(VKClient::GetClient()->webControlChannelMgr, observer_);
}

void WebControlChannelMsgSlot::slot_connect() {
    uc::model::webchannel::WebControlChannelMgr* m = VKClient::GetClient()->webControlChannelMgr;
    if (!m) return;
    forEachConnection(*m, [this](auto& signal, auto slot) { signal.connect(this, slot); });
    installObserver<uc::model::webchannel::WebControlChannelMgr, WebControlChannelUIObserver,
                    uc::model::webchannel::WebControlChannelUiObserver>(m, observer_);
}

void WebControlChannelMsgSlot::slot_disconnect() {
    uc::model::webchannel::WebControlChannelMgr* m = VKClient::GetClient()->webControlChannelMgr;
    if (m) forEachConnection(*m, [this](auto& signal, auto) { signal.disconnect(this); });
    removeObserver(m, observer_);
}

void WebControlChannelMsgSlot::OnVirtualRemoteControlChannelCreateResultSignal(bool success, tagVK_ERROR_ID error) {
    postResult(VirtualRemoteControlChannelCreateResultNotify, success, error);
}

void WebControlChannelMsgSlot::OnVirtualRemoteControlChannelCloseResultSignal(bool success, tagVK_ERROR_ID error) {
    postResult(VirtualRemoteControlChannelCloseResultNotify, success, error);
}

void WebControlChannelMsgSlot::OnVirtualRemoteControlChannelContinueStatusSignal(bool success, tagVK_ERROR_ID error) {
    postResult(VirtualRemoteControlChannelContinueStatusNotify, success, error);
}

// The volume is set even when success is false, so the flag has to be read first.
void WebControlChannelMsgSlot::OnSpeakerInitVolumeResultSignal(bool success, short volume) {
    appkit::Dictionary d;
    d.set(VKNotifyKeySuccess, success);
    d.set(VKNotifyKeySpeakerVolume, static_cast<int16_t>(volume));
    post(SpeakerInitVolumeResultNotify, d);
}

namespace {
// Copies the plain struct into a shared object that can travel in a dictionary; used for mailbox
// data arriving alone and for the data that comes with a call response.
std::shared_ptr<VKMailBoxData> mailBoxFrom(const tagVK_MAILBOX_DATA& data) {
    auto box = std::make_shared<VKMailBoxData>();
    box->setMic(data.mic);
    box->setChair(data.chair);
    box->setCallState(static_cast<int32_t>(data.callState));
    box->setAuxSend(data.auxSend);
    return box;
}
}  // namespace

void WebControlChannelMsgSlot::OnMailBoxDataSignal(tagVK_MAILBOX_DATA data) {
    appkit::Dictionary d;
    d.set(VKNotifyKeyMailBoxData, mailBoxFrom(data));
    post(MailBoxDataNotify, d);
}

// ---- Call control

CallControlMsgSlot::~CallControlMsgSlot() {
    disconnect_all();
    removeObserver(VKClient::GetClient()->callControlMgr, observer_);
}

// With a single signal there is no table; a second one would have to be added here and in
// slot_disconnect alike.
void CallControlMsgSlot::slot_connect() {
    uc::model::webchannel::CallControlMgr* m = VKClient::GetClient()->callControlMgr;
    if (!m) return;
    m->CallResponseResultSignal.connect(this, &CallControlMsgSlot::OnCallResponseResultSignal);
    installObserver<uc::model::webchannel::CallControlMgr, CallControlUIObserver,
                    uc::model::webchannel::CallControlUiObserver>(m, observer_);
}

void CallControlMsgSlot::slot_disconnect() {
    uc::model::webchannel::CallControlMgr* m = VKClient::GetClient()->callControlMgr;
    if (m) m->CallResponseResultSignal.disconnect(this);
    removeObserver(m, observer_);
}

// Posts the call's answer and the mailbox state together, under two keys, so a receiver sees both
// from the same moment.
void CallControlMsgSlot::OnCallResponseResultSignal(tagVK_CALL_RESPONSE response, tagVK_MAILBOX_DATA data) {
    auto call = std::make_shared<VKCallResponse>();
    call->setCallResult(response.callResult);
    call->setErrorCode(response.errorCode);
    call->setSiteHandle(response.siteHandle);
    call->setRemoteSiteName(response.remoteName);
    appkit::Dictionary d;
    d.set(VKNotifyKeyMailBoxData, mailBoxFrom(data));
    d.set(VKNotifyKeyCallResponse, call);
    post(CallResponseResultNotify, d);
}

}  // namespace ServiceSlots
