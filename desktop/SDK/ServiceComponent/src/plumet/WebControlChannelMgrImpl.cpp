// The web control channel manager: the channel's opening and closing, its operations, and the handlers of the
// items the pump makes of the terminal's answers.
#include "WebControlChannelMgrImpl.h"

#include <string.h>

#include <cstring>

#include "ManagerItems.h"
#include "davocommon/LogFactory.h"
#include "plumet/VKUtil.h"
#include "plumet_log.h"

namespace uc::model::webchannel {

const char* const kWebControlChannelDefaultName = "api";

namespace {

using plumet::ItemReader;
using plumet::LogError;
using plumet::LogInfo;

constexpr const char* kCategory = "QorQX";
// The value used when a channel item carries no readable errorcode. The speaker volume and web API
// handlers use 0 instead.
constexpr uint32_t kDefaultError = VK_E_ERROR_NOT_REPORTED;
constexpr uint32_t kDefaultOperate = 12;
// The three counts are exclusive upper bounds: commands run from 0 to 18, camera and key states
// from 0 to 2.
constexpr uint32_t kCameraCommandCount = 19;
constexpr uint32_t kCameraStateCount = 3;
constexpr uint32_t kKeyStateCount = 3;
constexpr uint32_t kCameraPosition = 255;

std::string Flag(bool value) { return value ? "1" : "0"; }

tagVK_ERROR_ID ErrorId(uint32_t code) { return static_cast<tagVK_ERROR_ID>(code); }

std::string Ret(uint32_t ret) { return std::to_string(ret); }

}  // namespace

WebControlChannelMgrImpl::WebControlChannelMgrImpl(VKClient* owner) : m_mutex(QX_MutexCreate()) { client = owner; }

// The session id is overwritten before its string gives the memory back. The mutex is freed here
// too, so no other thread may still be in handle or changing the observer.
WebControlChannelMgrImpl::~WebControlChannelMgrImpl() {
    m_responseTips.clear();
    explicit_bzero(m_controlSessionId.data(), m_controlSessionId.size());
    QX_MutexFree(m_mutex);
    m_msgHandlerMap.clear();
}

// First half of an item's way: the item goes to the observer's OnWebControlChannelNotification.
// The second half starts when the item comes back through HandleWebControlChannelNotify, which
// runs the handler for its type.
bool WebControlChannelMgrImpl::handle(davo::framework::MsgItem& item) {
    return plumet::HandToObserver(m_mutex, observer, &WebControlChannelUiObserver::OnWebControlChannelNotification,
                                  item);
}

void WebControlChannelMgrImpl::DisconObserver() {
    QX_MutexLock(m_mutex);
    observer = nullptr;
    QX_MutexUnlock(m_mutex);
}

// The observer is replaced under the same mutex that handle passes along for the hand-off. A null
// value is accepted and has the same effect as DisconObserver.
void WebControlChannelMgrImpl::SetObserver(WebControlChannelUiObserver* value) {
    QX_MutexLock(m_mutex);
    observer = value;
    QX_MutexUnlock(m_mutex);
}

// Dispatches through the map that Init fills; before Init the map is empty and holds no handler
// for any type.
bool WebControlChannelMgrImpl::HandleWebControlChannelNotify(void* item) {
    return plumet::RunOwnedItem(*this, m_msgHandlerMap, item);
}

// Both tables are assigned whole, so a repeated Init replaces the entries instead of adding to
// them. A new item type needs an entry in the handler map to reach its method; the response texts
// serve only the log.
bool WebControlChannelMgrImpl::Init() {
    davo::util::FunctionEntryTrace trace("WebControlChannelMgrImpl::Init", kCategory);
    using namespace davo::framework;
    m_responseTips = {
        {VK_E_WEB_CTRL_RESP_SPEAKER, "operate speaker"},
        {VK_E_WEB_CTRL_RESP_MIC, "operate mic"},
        {VK_E_WEB_CTRL_RESP_ENTER_CAMERA, "enter camera"},
        {VK_E_WEB_CTRL_RESP_CAMERA, "camera control"},
        {VK_E_WEB_CTRL_RESP_LOGOUT, "logout"},
        {VK_E_WEB_CTRL_RESP_REMOTE_KEY, "virtual remote key"},
        {VK_E_WEB_CTRL_RESP_EDIT_BOX, "set edit box string"},
        {VK_E_WEB_CTRL_RESP_CALL, "call"},
        {VK_E_WEB_CTRL_RESP_SEND_DIAL, "send dial"},
        {VK_E_WEB_CTRL_RESP_CANCEL_CALL, "cancel call"},
        {VK_E_WEB_CTRL_RESP_HANGUP_CALL, "hangup call"},
        {VK_E_WEB_CTRL_RESP_END_CONF, "end conf"},
    };
    m_msgHandlerMap = {
        {MSGTYPE_WEB_CHANNEL_CREATE, &WebControlChannelMgrImpl::processVirtualRemoteControlChannelCreateResultNotify},
        {MSGTYPE_WEB_CHANNEL_CLOSE, &WebControlChannelMgrImpl::processVirtualRemoteControlChannelCloseResultNotify},
        {MSGTYPE_WEB_CHANNEL_CONTINUE,
         &WebControlChannelMgrImpl::processVirtualRemoteControlChannelContinueStatusNotify},
        {MSGTYPE_WEB_CHANNEL_OPERATE_RESULT,
         &WebControlChannelMgrImpl::processVirtualRemoteControlChannelOperateResultNotify},
        {MSGTYPE_WEB_CHANNEL_CONTROL_SESSION,
         &WebControlChannelMgrImpl::processVirtualRemoteControlChannelControlSessionIDNotify},
        {MSGTYPE_SPEAKER_INIT_VOLUME_RESULT, &WebControlChannelMgrImpl::processSpeakerInitVolumeResultNotify},
        {MSGTYPE_MAILBOX_DATA, &WebControlChannelMgrImpl::processMailBoxDataNotify},
        {MSGTYPE_WEB_API_OPERATE_RESPONSE, &WebControlChannelMgrImpl::processWebApiOperateResponseNotify},
    };
    return true;
}

// An id that is not in the table comes back as its decimal number, so the log line still
// identifies the response.
std::string WebControlChannelMgrImpl::getResponseTips(tagVK_WEB_CTRL_OPER_RESP id) const {
    const auto it = m_responseTips.find(id);
    return it != m_responseTips.end() ? it->second : std::to_string(static_cast<uint32_t>(id));
}

// Fills the record that opening and closing share. False means that a text did not fit its field.
// With a session the record holds the control session id as password, and the caller must wipe it
// after use.
bool WebControlChannelMgrImpl::configWebControlChannelStructWtithRemoteIP(const std::string& address,
                                                                          tagSARVO_S_WEB_CTRL_CHN* chn,
                                                                          bool withSession) const {
    // Zeroing comes first, so fields that are not set below, such as the password when withSession
    // is false, are empty rather than leftover stack content.
    std::memset(chn, 0, sizeof *chn);
    chn->ctrl_port = kChannelPort;
    bool fits = plumet::BoundedCopy(chn->ctrl_addr, address);
    // The copy stands to the left of &&, so it runs even when an earlier one failed; the other way
    // round, short-circuiting would skip it.
    fits = plumet::BoundedCopy(chn->user_name, kWebControlChannelDefaultName) && fits;
    if (withSession) fits = plumet::BoundedCopy(chn->user_pwd, m_controlSessionId) && fits;
    return fits;
}

// Needs the control session id, which processVirtualRemoteControlChannelControlSessionIDNotify
// stores when the terminal sends it. True means that the projection client took the request;
// whether the channel opened is reported later through
// VirtualRemoteControlChannelCreateResultSignal.
bool WebControlChannelMgrImpl::CreateVirtualRemoteControlChannel(std::string address) {
    davo::util::FunctionEntryTrace trace("WebControlChannelMgrImpl::CreateVirtualRemoteControlChannel", kCategory);
    const char* op = "WebControlChannelMgrImpl::CreateVirtualRemoteControlChannel";
    if (m_controlSessionId.empty()) {
        LogError(op, "[WebControlChannelMgrImpl]CreateVirtualRemoteControlChannel, no control session id yet");
        return false;
    }
    tagSARVO_S_WEB_CTRL_CHN chn;
    if (!configWebControlChannelStructWtithRemoteIP(address, &chn)) {
        // The session id may have been copied although the address did not fit, so the record is
        // wiped on this path too.
        explicit_bzero(&chn, sizeof chn);
        LogError(op,
                 "[WebControlChannelMgrImpl]CreateVirtualRemoteControlChannel, address or control session id "
                 "does not fit, address length = " +
                     std::to_string(address.size()));
        return false;
    }
    const uint32_t ret = kelto_sarvo_web_ctrl_create_channel(&chn);
    // Wiped straight after the call, before the logging and whatever the result, so that the
    // session id stays on the stack as briefly as possible.
    explicit_bzero(&chn, sizeof chn);
    LogInfo(op,
            "[WebControlChannelMgrImpl]CreateVirtualRemoteControlChannel, kelto_sarvo_web_ctrl_create_channel, "
            "ret = " +
                Ret(ret));
    return ret == 0;
}

// Closing passes no session id, so it works without one and the record needs no wipe. The result
// of the closing itself arrives as an item and goes out through
// VirtualRemoteControlChannelCloseResultSignal.
bool WebControlChannelMgrImpl::CloseVirtualRemoteControlChannel(std::string address) {
    davo::util::FunctionEntryTrace trace("WebControlChannelMgrImpl::CloseVirtualRemoteControlChannel", kCategory);
    tagSARVO_S_WEB_CTRL_CHN chn;
    // An address that does not fit leaves its field empty; the projection client does not read it here.
    configWebControlChannelStructWtithRemoteIP(address, &chn, false);
    const uint32_t ret = kelto_sarvo_web_ctrl_close_channel(&chn);
    LogInfo("WebControlChannelMgrImpl::CloseVirtualRemoteControlChannel",
            "[WebControlChannelMgrImpl]CloseVirtualRemoteControlChannel, kelto_sarvo_web_ctrl_close_channel, ret = " +
                Ret(ret));
    return ret == 0;
}

bool WebControlChannelMgrImpl::MicControl(bool on) {
    davo::util::FunctionEntryTrace trace("WebControlChannelMgrImpl::MicControl", kCategory);
    // The switch travels as a 32-bit word of 1 or 0 together with its size, so the bool is widened
    // first; passing the bool itself would give a shorter record.
    const uint32_t value = on ? 1 : 0;
    const uint32_t ret = kelto_sarvo_web_ctrl_api(SARVO_E_WEB_CTRL_MIC, &value, sizeof value);
    LogInfo("WebControlChannelMgrImpl::MicControl",
            "[WebControlChannelMgrImpl]MicControl, kelto_sarvo_web_ctrl_api, ret = " + Ret(ret) +
                ",operate is: " + Flag(on));
    return ret == 0;
}

// Takes 1 to kEditContentMax characters. An empty or longer content is refused without a request,
// and the log gets its length at most, not the text.
bool WebControlChannelMgrImpl::SendEditContent(std::string content) {
    davo::util::FunctionEntryTrace trace("WebControlChannelMgrImpl::SendEditContent", kCategory);
    const char* op = "WebControlChannelMgrImpl::SendEditContent";
    if (content.empty()) {
        LogError(op, "SendEditContent, content is empty. ");
        return false;
    }
    char text[kEditContentMax + 1];
    if (!plumet::BoundedCopy(text, content)) {
        LogError(op, "SendEditContent, content is too long, length = " + std::to_string(content.size()));
        return false;
    }
    const uint32_t ret = kelto_sarvo_web_ctrl_api(SARVO_E_WEB_CTRL_EDIT_STRING, text, sizeof text);
    // The edit box may be a password field.
    explicit_bzero(text, sizeof text);
    LogInfo(op, "[WebControlChannelMgrImpl]SendEditContent, kelto_sarvo_web_ctrl_api, ret = " + Ret(ret));
    return ret == 0;
}

bool WebControlChannelMgrImpl::SetSpeakerVolume(uint32_t volume) {
    davo::util::FunctionEntryTrace trace("WebControlChannelMgrImpl::SetSpeakerVolume", kCategory);
    const char* op = "WebControlChannelMgrImpl::SetSpeakerVolume";
    LogInfo(op, "[WebControlChannelMgrImpl], volume =  " + std::to_string(volume));
    // A volume above kSpeakerVolumeMax is lowered to it instead of being refused. The value is
    // unsigned, so there is no lower bound to test. The line logged above shows the volume as
    // requested, before this limit.
    const uint32_t record[2] = {1, volume > kSpeakerVolumeMax ? kSpeakerVolumeMax : volume};
    const uint32_t ret = kelto_sarvo_web_ctrl_api(SARVO_E_WEB_CTRL_SPEAKER, record, sizeof record);
    LogInfo(op, "[WebControlChannelMgrImpl]SetSpeakerVolume, kelto_sarvo_web_ctrl_api, ret = " + Ret(ret));
    return ret == 0;
}

// Sends a request without a payload. The return value tells only whether it was taken; the volume
// itself arrives as an item that processSpeakerInitVolumeResultNotify reads.
bool WebControlChannelMgrImpl::GetSpeakerInitVolume() {
    davo::util::FunctionEntryTrace trace("WebControlChannelMgrImpl::GetSpeakerInitVolume", kCategory);
    const uint32_t ret = kelto_sarvo_web_ctrl_api(SARVO_E_WEB_CTRL_SPEAKER_VOLUME, nullptr, 0);
    LogInfo("WebControlChannelMgrImpl::GetSpeakerInitVolume",
            "[WebControlChannelMgrImpl]GetSpeakerInitValume, kelto_sarvo_web_ctrl_api, ret = " + Ret(ret));
    return ret == 0;
}

bool WebControlChannelMgrImpl::CameraControl(tagVK_WEB_CTRL_CAMCTRL_COMMAND command,
                                             tagVK_WEB_CTRL_CAMCTRL_STATE state) {
    davo::util::FunctionEntryTrace trace("WebControlChannelMgrImpl::CameraControl", kCategory);
    const char* op = "WebControlChannelMgrImpl::CameraControl";
    // Compared unsigned: a negative value is out of range too.
    const auto commandValue = static_cast<uint32_t>(command);
    // The conversion turns -1 into 4294967295, so the single comparison with the count catches
    // values on both sides of the range.
    const auto stateValue = static_cast<uint32_t>(state);
    if (commandValue >= kCameraCommandCount) {
        LogError(op, "CameraControl, cameraCommand is error, cameraCommand  = " + std::to_string(command));
        return false;
    }
    if (stateValue >= kCameraStateCount) {
        LogError(op, "CameraControl, camState is error, camState  = " + std::to_string(state));
        return false;
    }
    LogInfo(op, "[WebControlChannelMgrImpl]CameraControl, cameraCommand = " + std::to_string(commandValue) +
                    ", camState = " + std::to_string(stateValue));
    // The state comes before the command here, the reverse of the parameters' order. Command 18
    // with state 2, the highest values accepted, gives {2, 18, 255, 0}.
    const uint32_t record[4] = {stateValue, commandValue, kCameraPosition, 0};
    const uint32_t ret = kelto_sarvo_web_ctrl_api(SARVO_E_WEB_CTRL_CAM_CONTROL, record, sizeof record);
    LogInfo(op, "[WebControlChannelMgrImpl]CameraControl, kelto_sarvo_web_ctrl_api, ret = " + Ret(ret));
    return ret == 0;
}

bool WebControlChannelMgrImpl::VirtualRemoteControlWithKeyValue(tagVK_WEB_CTRL_KEYVALUE key,
                                                                tagVK_WEB_CTRL_KEYSTATE state) {
    davo::util::FunctionEntryTrace trace("WebControlChannelMgrImpl::VirtualRemoteControlWithKeyValue", kCategory);
    const auto stateValue = static_cast<uint32_t>(state);
    // Unlike CameraControl, a state out of range is not refused but sent as 0: state 3 goes out as
    // 0. The key value is passed on unchecked. As in the camera record, the state comes first.
    const uint32_t record[2] = {stateValue >= kKeyStateCount ? 0u : stateValue, static_cast<uint32_t>(key)};
    return kelto_sarvo_web_ctrl_api(SARVO_E_WEB_CTRL_REMOTE_KEY, record, sizeof record) == 0;
}

// ---- Items (main thread) ----

bool WebControlChannelMgrImpl::processVirtualRemoteControlChannelCreateResultNotify(
    const davo::framework::MsgItem& item) {
    davo::util::FunctionEntryTrace trace(
        "WebControlChannelMgrImpl::processVirtualRemoteControlChannelCreateResultNotify", kCategory);
    // Success is derived from the code alone: only 0 counts, and an item without a readable code
    // yields kDefaultError. The closing and continue handlers below work the same way, each with
    // its own signal.
    const uint32_t error = ItemReader(item).Number("errorcode", kDefaultError);
    const bool success = error == 0;
    LogInfo("WebControlChannelMgrImpl::processVirtualRemoteControlChannelCreateResultNotify",
            "[WebControlChannelMgrImpl] processVirtualRemoteControlChannelCreateResultNotify: isSuccess -> " +
                Flag(success) + ", errorcode -> " + std::to_string(error));
    VirtualRemoteControlChannelCreateResultSignal.emit(success, ErrorId(error));
    // The return value is true for a failed opening as well: it says that the item was dealt with,
    // while the signal carries the outcome.
    return true;
}

bool WebControlChannelMgrImpl::processVirtualRemoteControlChannelCloseResultNotify(
    const davo::framework::MsgItem& item) {
    davo::util::FunctionEntryTrace trace(
        "WebControlChannelMgrImpl::processVirtualRemoteControlChannelCloseResultNotify", kCategory);
    const uint32_t error = ItemReader(item).Number("errorcode", kDefaultError);
    const bool success = error == 0;
    LogInfo("WebControlChannelMgrImpl::processVirtualRemoteControlChannelCloseResultNotify",
            "[WebControlChannelMgrImpl] processVirtualRemoteControlChannelCloseResultNotify: isSuccess -> " +
                Flag(success) + ", errorcode -> " + std::to_string(error));
    VirtualRemoteControlChannelCloseResultSignal.emit(success, ErrorId(error));
    return true;
}

bool WebControlChannelMgrImpl::processVirtualRemoteControlChannelContinueStatusNotify(
    const davo::framework::MsgItem& item) {
    davo::util::FunctionEntryTrace trace(
        "WebControlChannelMgrImpl::processVirtualRemoteControlChannelContinueStatusNotify", kCategory);
    // Reports on a channel's continuation rather than on a request made here; listeners get
    // success and code in the same form as for opening and closing.
    const uint32_t error = ItemReader(item).Number("errorcode", kDefaultError);
    const bool success = error == 0;
    LogInfo("WebControlChannelMgrImpl::processVirtualRemoteControlChannelContinueStatusNotify",
            "[WebControlChannelMgrImpl] processVirtualRemoteControlChannelContinueStatusNotify: isSuccess -> " +
                Flag(success) + ", errorcode -> " + std::to_string(error));
    VirtualRemoteControlChannelContinueStatusSignal.emit(success, ErrorId(error));
    return true;
}

bool WebControlChannelMgrImpl::processVirtualRemoteControlChannelOperateResultNotify(
    const davo::framework::MsgItem& item) {
    davo::util::FunctionEntryTrace trace(
        "WebControlChannelMgrImpl::processVirtualRemoteControlChannelOperateResultNotify", kCategory);
    // The result of an operation is only logged; no signal goes out, so a caller of MicControl or
    // CameraControl learns no more than the return value of its request. An item without a
    // readable operate field is logged as operation 12.
    ItemReader xml(item);
    const uint32_t operate = xml.Number("operate", kDefaultOperate);
    const uint32_t error = xml.Number("errorcode", kDefaultError);
    LogInfo("WebControlChannelMgrImpl::processVirtualRemoteControlChannelOperateResultNotify",
            "[WebControlChannelMgrImpl] processVirtualRemoteControlChannelOperateResultNotify: operate -> " +
                std::to_string(operate) + ", errorcode -> " + std::to_string(error));
    return true;
}

// Stores the id that CreateVirtualRemoteControlChannel needs, so opening a channel is refused
// until this has run once with a non-empty id. A later id replaces the earlier one.
bool WebControlChannelMgrImpl::processVirtualRemoteControlChannelControlSessionIDNotify(
    const davo::framework::MsgItem& item) {
    davo::util::FunctionEntryTrace trace(
        "WebControlChannelMgrImpl::processVirtualRemoteControlChannelControlSessionIDNotify", kCategory);
    const char* op = "WebControlChannelMgrImpl::processVirtualRemoteControlChannelControlSessionIDNotify";
    std::string id = ItemReader(item).SecretText("controlSessionID");
    // An empty id leaves the stored one in place, so a channel can still be opened with it.
    if (id.empty()) {
        LogError(op,
                 "[WebControlChannelMgrImpl] processVirtualRemoteControlChannelControlSessionIDNotify: "
                 "controlsessionid is empty");
        return true;
    }
    // The old id is wiped before the assignment, because assigning a longer text may free the old
    // buffer with its content intact. The local copy is wiped afterwards for the same reason.
    explicit_bzero(m_controlSessionId.data(), m_controlSessionId.size());
    m_controlSessionId = id;
    explicit_bzero(id.data(), id.size());
    LogInfo(op,
            "[WebControlChannelMgrImpl] processVirtualRemoteControlChannelControlSessionIDNotify: "
            "controlsessionid -> " +
                std::string(m_controlSessionId.size(), '*'));
    return true;
}

bool WebControlChannelMgrImpl::processSpeakerInitVolumeResultNotify(const davo::framework::MsgItem& item) {
    davo::util::FunctionEntryTrace trace("WebControlChannelMgrImpl::processSpeakerInitVolumeResultNotify", kCategory);
    ItemReader xml(item);
    const uint32_t result = xml.Number("result", 0);
    const uint32_t error = xml.Number("errorcode", 0);
    // A volume that does not fit 16 bits does not parse and reads as 0.
    const int16_t volume = result == 1 ? xml.Short("volume", 0) : 0;
    LogInfo("WebControlChannelMgrImpl::processSpeakerInitVolumeResultNotify",
            "[WebControlChannelMgrImpl] processSpeakerInitVolumeResultNotify: result -> " + std::to_string(result) +
                ", errorcode -> " + std::to_string(error) + ", volume -> " + std::to_string(volume));
    // The error code is not part of the signal. Listeners must check the flag before they use the
    // volume, since 0 may be a real volume or a failed query.
    SpeakerInitVolumeResultSignal.emit(result == 1, volume);
    return true;
}

bool WebControlChannelMgrImpl::processMailBoxDataNotify(const davo::framework::MsgItem& item) {
    // MailboxOf turns the item's fields into one record, so listeners get the terminal's state as
    // a whole and not field by field. Four of its values are logged before the record is emitted.
    const tagVK_MAILBOX_DATA data = plumet::MailboxOf(ItemReader(item));
    LogInfo("WebControlChannelMgrImpl::processMailBoxDataNotify",
            "[WebControlChannelMgrImpl]processMailBoxDataNotify, mailBoxData -> mic = " + Flag(data.mic) +
                ", chair = " + Flag(data.chair) + ", callState = " + std::to_string(data.callState) +
                ", auxSend = " + Flag(data.auxSend));
    MailBoxDataSignal.emit(data);
    return true;
}

// Ends in the log: the response raises no signal. Fields that are missing read as 0, so an
// errorCode of 0 in this line may also mean that the item carried none.
bool WebControlChannelMgrImpl::processWebApiOperateResponseNotify(const davo::framework::MsgItem& item) {
    davo::util::FunctionEntryTrace trace("WebControlChannelMgrImpl::processWebApiOperateResponseNotify", kCategory);
    ItemReader xml(item);
    const uint32_t msgId = xml.Number("msgid", 0);
    const uint32_t result = xml.Number("operesult", 0);
    const uint32_t error = xml.Number("errorcode", 0);
    LogInfo("WebControlChannelMgrImpl::processWebApiOperateResponseNotify",
            "[WebControlChannelMgrImpl]processWebApiOperateResponseNotify, msgId = " + std::to_string(msgId) + ", " +
                getResponseTips(static_cast<tagVK_WEB_CTRL_OPER_RESP>(msgId)) +
                ", operateResult = " + std::to_string(result) + ", errorCode = " + std::to_string(error));
    return true;
}

}  // namespace uc::model::webchannel
