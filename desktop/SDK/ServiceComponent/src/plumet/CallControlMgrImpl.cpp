// The call control manager: its five requests and the call response's handler.
#include "CallControlMgrImpl.h"

#include <string.h>

#include "ManagerItems.h"
#include "davocommon/LogFactory.h"
#include "plumet/VKUtil.h"
#include "plumet_log.h"

namespace uc::model::webchannel {

namespace {

using plumet::ItemReader;
using plumet::LogError;
using plumet::LogInfo;

constexpr const char* kCategory = "QorQX";

std::string Flag(bool value) { return value ? "1" : "0"; }

// Posts a text operation from a zeroed buffer of N bytes; the text must fit with its terminator.
template <size_t N>
uint32_t PostText(uint32_t operation, const std::string& text) {
    char buffer[N];
    plumet::BoundedCopy(buffer, text);
    const uint32_t ret = kelto_sarvo_web_ctrl_api(operation, buffer, sizeof buffer);
    // Second-dial digits may be a conference password.
    explicit_bzero(buffer, sizeof buffer);
    return ret;
}

}  // namespace

CallControlMgrImpl::CallControlMgrImpl(VKClient* owner) : m_mutex(QX_MutexCreate()) { client = owner; }

CallControlMgrImpl::~CallControlMgrImpl() {
    QX_MutexFree(m_mutex);
    m_msgHandlerMap.clear();
}

bool CallControlMgrImpl::handle(davo::framework::MsgItem& item) {
    return plumet::HandToObserver(m_mutex, observer, &CallControlUiObserver::OnCallControlNotification, item);
}

void CallControlMgrImpl::DisconObserver() {
    QX_MutexLock(m_mutex);
    observer = nullptr;
    QX_MutexUnlock(m_mutex);
}

void CallControlMgrImpl::SetObserver(CallControlUiObserver* value) {
    QX_MutexLock(m_mutex);
    observer = value;
    QX_MutexUnlock(m_mutex);
}

bool CallControlMgrImpl::HandleCallControlNotify(void* item) {
    return plumet::RunOwnedItem(*this, m_msgHandlerMap, item);
}

bool CallControlMgrImpl::Init() {
    davo::util::FunctionEntryTrace trace("CallControlMgrImpl::Init", kCategory);
    m_msgHandlerMap = {{davo::framework::MSGTYPE_CALL_RESPONSE, &CallControlMgrImpl::processCallResponseNotify}};
    return true;
}

bool CallControlMgrImpl::Call(std::string number) {
    davo::util::FunctionEntryTrace trace("CallControlMgrImpl::Call", kCategory);
    const char* op = "CallControlMgrImpl::Call";
    if (number.empty()) {
        LogError(op, "Call, callNumber is empty. ");
        return false;
    }
    if (number.size() > kCallNumberMax) {
        LogError(op, "Call, callNumber is too long, length = " + std::to_string(number.size()));
        return false;
    }
    const uint32_t ret = PostText<kCallNumberMax + 2>(SARVO_E_WEB_CTRL_CALL_NUMBER, number);
    LogInfo(op, "[CallControlMgrImpl]Call, kelto_sarvo_web_ctrl_api, ret = " + std::to_string(ret));
    return ret == 0;
}

bool CallControlMgrImpl::SecondDial(std::string digits) {
    davo::util::FunctionEntryTrace trace("CallControlMgrImpl::SecondDial", kCategory);
    const char* op = "CallControlMgrImpl::SecondDial";
    if (digits.empty()) {
        LogError(op, "SendDial, dialStr is empty. ");
        return false;
    }
    if (digits.size() > kDialDigitsMax) {
        LogError(op, "SendDial, dialStr is too long, length = " + std::to_string(digits.size()));
        return false;
    }
    const uint32_t ret = PostText<kDialDigitsMax + 2>(SARVO_E_WEB_CTRL_SECOND_DIAL, digits);
    LogInfo(op, "[CallControlMgrImpl]SecondDial, kelto_sarvo_web_ctrl_api, ret = " + std::to_string(ret));
    return ret == 0;
}

bool CallControlMgrImpl::CancelCall(uint32_t siteHandle) {
    davo::util::FunctionEntryTrace trace("CallControlMgrImpl::CancelCall", kCategory);
    const uint32_t ret = kelto_sarvo_web_ctrl_api(SARVO_E_WEB_CTRL_CANCEL_CALL, &siteHandle, sizeof siteHandle);
    LogInfo("CallControlMgrImpl::CancelCall", "[CallControlMgrImpl]CancelCall, kelto_sarvo_web_ctrl_api, ret = " +
                                                  std::to_string(ret) + ", siteHandle = " + std::to_string(siteHandle));
    return ret == 0;
}

bool CallControlMgrImpl::HangUpCall(uint32_t siteHandle) {
    davo::util::FunctionEntryTrace trace("CallControlMgrImpl::HangUpCall", kCategory);
    const uint32_t ret = kelto_sarvo_web_ctrl_api(SARVO_E_WEB_CTRL_HANGUP_CALL, &siteHandle, sizeof siteHandle);
    LogInfo("CallControlMgrImpl::HangUpCall", "[CallControlMgrImpl]HangUpCall, kelto_sarvo_web_ctrl_api, ret = " +
                                                  std::to_string(ret) + ", siteHandle = " + std::to_string(siteHandle));
    return ret == 0;
}

bool CallControlMgrImpl::EndConf() {
    davo::util::FunctionEntryTrace trace("CallControlMgrImpl::EndConf", kCategory);
    const uint32_t ret = kelto_sarvo_web_ctrl_api(SARVO_E_WEB_CTRL_END_CONF, nullptr, 0);
    LogInfo("CallControlMgrImpl::EndConf",
            "[CallControlMgrImpl]EndConf, kelto_sarvo_web_ctrl_api, ret = " + std::to_string(ret));
    return ret == 0;
}

bool CallControlMgrImpl::processCallResponseNotify(const davo::framework::MsgItem& item) {
    davo::util::FunctionEntryTrace trace("CallControlMgrImpl::processCallResponseNotify", kCategory);
    ItemReader xml(item);
    tagVK_CALL_RESPONSE response;
    response.callResult = xml.Number("callresult", 0) == 0;
    response.errorCode = xml.Number("errorcode", 0);
    response.siteHandle = xml.Number("sitehandle", 0);
    response.remoteName = xml.Text("remotename");
    const tagVK_MAILBOX_DATA mailbox = plumet::MailboxOf(xml);
    LogInfo("CallControlMgrImpl::processCallResponseNotify",
            "[CallControlMgrImpl] processCallResponeNotify: callResponse ->callResult =  " + Flag(response.callResult) +
                ", errorCode = " + std::to_string(response.errorCode) +
                ", siteHandle = " + std::to_string(response.siteHandle) + ", remoteName = " + response.remoteName +
                "; mailBoxData -> mic = " + Flag(mailbox.mic) + ", chair = " + Flag(mailbox.chair) +
                ", callState = " + std::to_string(mailbox.callState) + ", auxSend = " + Flag(mailbox.auxSend));
    CallResponseResultSignal.emit(response, mailbox);
    return true;
}

}  // namespace uc::model::webchannel
