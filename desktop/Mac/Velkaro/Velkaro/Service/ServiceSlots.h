#pragma once
// The return road from the service component to the windows. The observers, called by a manager on the
// message pump's thread, only queue the item to the main queue, where the manager's handler runs it and
// fires the signal; the slot objects turn each signal into a notification on the default centre, with a
// Dictionary of values as its object (VKNotifyDefine.h).
//
// An item belongs to the observer from the call on: the main-thread hop hands it to the manager's handler,
// which frees it, or, when the client or manager is gone by then (or the main queue never runs the hop),
// wipes and frees it itself.
#include <memory>
#include <mutex>

#include "plumet/ServiceModel.h"

namespace ServiceSlots {

class ISlotConnectable : public sigslot::has_slots {
public:
    // Leaves every signal before the derived parts go (a signal may fire on another thread meanwhile).
    ~ISlotConnectable() override { disconnect_all(); }
    virtual void lock() { mutex_.lock(); }
    virtual void unlock() { mutex_.unlock(); }
    // Connects the slot methods to the manager's signals and installs the observer; nothing without the
    // client's manager.
    virtual void slot_connect() = 0;
    // Disconnects them and removes and deletes the observer.
    virtual void slot_disconnect() = 0;

private:
    std::mutex mutex_;
};

class ConnectionUIObserver : public uc::model::connection::ConnectionUiObserver {
public:
    // False for a null item, or when there is no main queue (the item is freed); true once queued.
    bool OnConnectionNotification(void* item) override;
};

class WebControlChannelUIObserver : public uc::model::webchannel::WebControlChannelUiObserver {
public:
    bool OnWebControlChannelNotification(void* item) override;
};

class CallControlUIObserver : public uc::model::webchannel::CallControlUiObserver {
public:
    bool OnCallControlNotification(void* item) override;
};

class ConnectionMsgSlot : public ISlotConnectable {
public:
    ~ConnectionMsgSlot() override;
    void slot_connect() override;
    void slot_disconnect() override;

    void OnSearchResultSignal(bool stopped, tagVK_SEARCH_STOP_REASON reason, uc::model::Terminal terminal);
    void OnClientConnectResultSignal(bool success, tagVK_ERROR_ID error);
    void OnClientDisconnectResultSignal(bool success, tagVK_ERROR_ID error);
    void OnServerDisconnectNotifySignal(bool success, tagVK_ERROR_ID error);
    void OnVerifyResultSignal(bool success, tagVK_ERROR_ID error, uint32_t retryCount);
    void OnClientSendAuxResultSignal(bool success, tagVK_ERROR_ID error);
    void OnClientStopAuxResultSignal(bool success, tagVK_ERROR_ID error);
    void OnServerSendAuxNotifySingal();
    void OnServerStopAuxNotifySingal();
    void OnClientSendDataResultSignal(bool success, tagVK_ERROR_ID error);
    void OnUpgradeInfoNotifySignal(uc::model::UpgradeInfo info);
    void OnServerConfStateNotifySignal(tagVK_TERMINAL_CONF_STATE confState, tagVK_TERMINAL_AUX_STATE auxState);
    void OnTerminalInfoResultSignal(uc::model::ConnectionInfo info);
    void OnSearchCodeResultSignal(uc::model::SearchProjectionCodeResult result);
    void OnYeltHTTPDetectResultSignal(uc::model::YeltHttpDetectResult result);
    void OnConnectCodeStyleSignal();

private:
    template <class Visit>
    void forEachConnection(uc::model::connection::ConnectionMgr& manager, Visit&& visit);
    std::unique_ptr<ConnectionUIObserver> observer_;
};

class WebControlChannelMsgSlot : public ISlotConnectable {
public:
    ~WebControlChannelMsgSlot() override;
    void slot_connect() override;
    void slot_disconnect() override;

    void OnVirtualRemoteControlChannelCreateResultSignal(bool success, tagVK_ERROR_ID error);
    void OnVirtualRemoteControlChannelCloseResultSignal(bool success, tagVK_ERROR_ID error);
    void OnVirtualRemoteControlChannelContinueStatusSignal(bool success, tagVK_ERROR_ID error);
    void OnSpeakerInitVolumeResultSignal(bool success, short volume);
    void OnMailBoxDataSignal(tagVK_MAILBOX_DATA data);

private:
    template <class Visit>
    void forEachConnection(uc::model::webchannel::WebControlChannelMgr& manager, Visit&& visit);
    std::unique_ptr<WebControlChannelUIObserver> observer_;
};

class CallControlMsgSlot : public ISlotConnectable {
public:
    ~CallControlMsgSlot() override;
    void slot_connect() override;
    void slot_disconnect() override;

    void OnCallResponseResultSignal(tagVK_CALL_RESPONSE response, tagVK_MAILBOX_DATA data);

private:
    std::unique_ptr<CallControlUIObserver> observer_;
};

}  // namespace ServiceSlots
