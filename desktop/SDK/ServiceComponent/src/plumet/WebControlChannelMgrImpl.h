#pragma once
// The web control channel manager: opens and closes the terminal's remote control channel and posts its
// operations (microphone, speaker, camera, remote keys, edit box) to the projection client; the answers come back
// through the message pump and leave as signals on the program's main thread. It keeps the control session id the
// terminal hands out, which the channel logs in with.
//
// Requests and HandleWebControlChannelNotify run on the program's main thread, and only there is the control
// session id read or written; handle() runs on the pump's thread and touches only the observer, under the mutex.
#include <pthread.h>

#include <map>
#include <string>

#include "framework/MsgItem.h"
#include "plumet/ServiceModel.h"

namespace uc::model::webchannel {

// The user name the channel logs in with.
extern const char* const kWebControlChannelDefaultName;

// The projection client's general-answer event ids of the web control operations.
enum tagVK_WEB_CTRL_OPER_RESP : uint32_t {
    VK_E_WEB_CTRL_RESP_SPEAKER = 1006,
    VK_E_WEB_CTRL_RESP_MIC = 1007,
    VK_E_WEB_CTRL_RESP_ENTER_CAMERA = 1008,
    VK_E_WEB_CTRL_RESP_CAMERA = 1009,
    VK_E_WEB_CTRL_RESP_LOGOUT = 1010,
    VK_E_WEB_CTRL_RESP_REMOTE_KEY = 1011,
    VK_E_WEB_CTRL_RESP_EDIT_BOX = 1012,
    VK_E_WEB_CTRL_RESP_CALL = 1013,
    VK_E_WEB_CTRL_RESP_SEND_DIAL = 1014,
    VK_E_WEB_CTRL_RESP_CANCEL_CALL = 1015,
    VK_E_WEB_CTRL_RESP_HANGUP_CALL = 1016,
    VK_E_WEB_CTRL_RESP_END_CONF = 1017,
};

class WebControlChannelMgrImpl : public davo::framework::BusinessMsgCallback, public virtual WebControlChannelMgr {
public:
    // The HTTPS port of the terminal's web interface.
    static constexpr uint32_t kChannelPort = 443;
    // The longest text the edit box takes; a longer one is refused rather than cut.
    static constexpr size_t kEditContentMax = 192;
    // The speaker volume is capped at this.
    static constexpr uint32_t kSpeakerVolumeMax = 21;

    explicit WebControlChannelMgrImpl(VKClient* owner = nullptr);
    // Wipes the control session id; the signals disconnect their receivers.
    ~WebControlChannelMgrImpl() override;
    WebControlChannelMgrImpl(const WebControlChannelMgrImpl&) = delete;
    WebControlChannelMgrImpl& operator=(const WebControlChannelMgrImpl&) = delete;

    // --- The pump's side (any thread) ---
    // Under the mutex: with an observer set, hands it a heap copy of the item (ownership passes) and returns its
    // result; without one, true and nothing is kept.
    bool handle(davo::framework::MsgItem& item) override;

    // --- The interface (the program's main thread) ---
    bool HandleWebControlChannelNotify(void* item) override;
    // Fills the tip and handler tables; always true.
    bool Init() override;
    void DisconObserver() override;
    void SetObserver(WebControlChannelUiObserver* value) override;
    // Logs in with the control session id: false, without calling the projection client, while the terminal has
    // handed out none, or when the address or the id does not fit the channel record.
    bool CreateVirtualRemoteControlChannel(std::string address) override;
    // The projection client only checks that a record is there: it carries no control session id.
    bool CloseVirtualRemoteControlChannel(std::string address) override;
    bool MicControl(bool on) override;
    // False for an empty text or one longer than kEditContentMax.
    bool SendEditContent(std::string content) override;
    bool SetSpeakerVolume(uint32_t volume) override;
    bool GetSpeakerInitVolume() override;
    // False for a command of 19 or more or a state of 3 or more.
    bool CameraControl(tagVK_WEB_CTRL_CAMCTRL_COMMAND command, tagVK_WEB_CTRL_CAMCTRL_STATE state) override;
    // A key state of 3 or more is sent as a press.
    bool VirtualRemoteControlWithKeyValue(tagVK_WEB_CTRL_KEYVALUE key, tagVK_WEB_CTRL_KEYSTATE state) override;

    // The tip of the answer id, or the id in decimal when there is none.
    std::string getResponseTips(tagVK_WEB_CTRL_OPER_RESP id) const;
    // Fills the zeroed channel record for the address: port, address, user name and, when withSession, the
    // control session id. False when a text does not fit its field (the field is then left empty).
    bool configWebControlChannelStructWtithRemoteIP(const std::string& address, tagSARVO_S_WEB_CTRL_CHN* chn,
                                                    bool withSession = true) const;

    // Whether the terminal has handed out a control session id.
    bool HasControlSessionId() const { return !m_controlSessionId.empty(); }

private:
    using MsgHandler = bool (WebControlChannelMgrImpl::*)(const davo::framework::MsgItem&);

    bool processVirtualRemoteControlChannelCreateResultNotify(const davo::framework::MsgItem& item);
    bool processVirtualRemoteControlChannelCloseResultNotify(const davo::framework::MsgItem& item);
    bool processVirtualRemoteControlChannelContinueStatusNotify(const davo::framework::MsgItem& item);
    bool processVirtualRemoteControlChannelOperateResultNotify(const davo::framework::MsgItem& item);
    bool processVirtualRemoteControlChannelControlSessionIDNotify(const davo::framework::MsgItem& item);
    bool processSpeakerInitVolumeResultNotify(const davo::framework::MsgItem& item);
    bool processMailBoxDataNotify(const davo::framework::MsgItem& item);
    bool processWebApiOperateResponseNotify(const davo::framework::MsgItem& item);

    std::map<davo::framework::msgtype, MsgHandler> m_msgHandlerMap;
    // Guards the observer member against handle() on the pump's thread.
    pthread_mutex_t* m_mutex = nullptr;
    // Empty until the terminal hands one out: the channel never logs in with a made-up id.
    std::string m_controlSessionId;
    std::map<tagVK_WEB_CTRL_OPER_RESP, std::string> m_responseTips;
};

}  // namespace uc::model::webchannel
