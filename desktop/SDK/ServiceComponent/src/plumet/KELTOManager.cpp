// The message pump: the projection client's events queued on its notify thread, converted to XML items and
// dispatched to the managers on the pump's own thread.
#include "plumet/KELTOManager.h"

#include <log4cpp/Category.hh>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <cstring>
#include <new>
#include <string>

#include "brinx/base/base_func.h"
#include "brinx/xml/XML.h"
#include "davocommon/LogFactory.h"
#include "plumet_log.h"
#include "plumet/USBcontrol.h"
#include "plumet/VKUtil.h"
#include "logrotate/log_rotate.h"

namespace uc::model::keltomanager {

namespace {

using plumet::LogError;
using plumet::LogInfo;

// Turns callbacks from the projection client into XML messages and hands each to the manager
// chosen by its event id. QX_KeltoMsgNotifyCB copies an event and its body into a class-wide list;
// the worker thread pops it, runs the converter registered for the id, dispatches the resulting
// MsgItem, then wipes and frees both. Start-up fills the converter and size tables and opens the
// queue before it registers the callback and starts the thread; shutdown closes the queue, ends
// the thread and then stops the client. This state is static, so one pump object owns it at a
// time, recorded in s_pRunningPump.
constexpr const char* kCategory = "QorQX";
// In microseconds: 100 * 1000 is a tenth of a second. An event that arrives just after the pump
// found the list empty waits about that long, and so does a stop request.
constexpr useconds_t kIdlePollUs = 100 * 1000;
// The projection client's logs: information and above (2); their sizes stand in logrotate's table. Its debug lines,
// some twenty for every upload of a share, would fill them within minutes and rotate a share's start away.
constexpr uint32_t kKeltoLogLevel = 2;

// Statically initialized and without a destructor, so it can still be locked by a callback that
// arrives while the process destroys its statics.
pthread_mutex_t g_queueMutex = PTHREAD_MUTEX_INITIALIZER;

// A text field of a body: up to its first NUL, never beyond the field.
std::string FieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// The document a converter writes: the root element and its children in the order they are added.
class Doc {
public:
    explicit Doc(const char* root) : root_(brinx::istr(root)) {}

    // The four number methods fix the integer type that is streamed, so the width and sign of an
    // element are settled here and not by whatever type a body field has.
    void Number(const char* name, uint32_t value) { Child(name) << static_cast<unsigned int>(value); }
    void Signed(const char* name, int32_t value) { Child(name) << static_cast<int>(value); }
    void Short(const char* name, int16_t value) { Child(name) << static_cast<short>(value); }
    void Port(const char* name, uint16_t value) { Child(name) << static_cast<unsigned short>(value); }
    // Writes one text element. The plain path streams the text; a text with leading white space or
    // a leading "]" then has its element's text replaced by a form escaped by hand.
    void Text(const char* name, const char* field, size_t size) {
        std::string text = FieldText(field, size);
        Child(name) << text;
        // The reader drops the white space a text starts with, and takes a text that starts with "]" without
        // decoding it: those first characters are written as character references, the rest escaped as before.
        const size_t lead = text.find_first_not_of(" \t\r\n");
        // The empty check has to come first: find_first_not_of gives npos for an empty text, which
        // would pass as lead != 0. A text of white space alone also gives npos, so every character
        // of it becomes a reference.
        if (!text.empty() && (lead != 0 || text[0] == ']')) {
            std::string written;
            // With " a<b" lead is 1, so the space becomes "&#32;" and the rest "a&lt;b". With "
            // ]x" lead is 2: both spaces and the "]" at index 2 become references, giving
            // "&#32;&#32;&#93;x". A "]" further on is copied as it stands.
            for (size_t i = 0; i < text.size(); ++i) {
                const unsigned char c = static_cast<unsigned char>(text[i]);
                if (i < lead || (i == lead && c == ']')) written += "&#" + std::to_string(c) + ";";
                else if (c == '<') written += "&lt;";
                else if (c == '>') written += "&gt;";
                else if (c == '&') written += "&amp;";
                else written += static_cast<char>(c);
            }
            root_.child(brinx::istr(name)).cdata(brinx::istr(written), false);
            explicit_bzero(written.data(), written.size());
        }
        // The local copy is wiped whether or not the text is secret, because SecretText passes
        // through here too. explicit_bzero is used since the compiler may drop a plain memset on
        // memory about to be freed.
        explicit_bzero(text.data(), text.size());
    }
    // A text that must not outlive the document: its element's text is overwritten in place when the
    // document is finished.
    void SecretText(const char* name, const char* field, size_t size) {
        // Text has to run first, as it creates the element whose node is then remembered. There is
        // one pointer, so a document can carry one secret text; a second call would make Into
        // forget the first.
        Text(name, field, size);
        secret_ = &root_.child(brinx::istr(name));
    }

    // Moves the document into the item's content.
    void Into(davo::framework::MsgItem& item) {
        // The document is serialized before the secret is overwritten; the other way round the
        // item would carry NULs in place of the key. Call it once, as the last step on a document.
        brinx::String text = root_.str(true, 0);
        item.content = std::move(text.str());
        if (secret_ != nullptr) {
            const size_t size = secret_->cdata().size();
            // The replacement is as long as the old text, so the whole of it is covered. The copy
            // now in item.content remains and is wiped by the pump after dispatch.
            secret_->cdata(brinx::istr(std::string(size, '\0')), false);
        }
    }

private:
    brinx::xml::XMLOutStream Child(const char* name) { return brinx::xml::XMLOutStream(brinx::istr(name), root_); }

    brinx::xml::XMLOutStream root_;
    // Points at a node inside root_, so it is valid only while this Doc lives; null when no
    // SecretText was added.
    brinx::xml::XMLNode* secret_ = nullptr;
};

// Last step of a converter: sets the type the pump and the managers select on, then fills the
// content. The Doc is spent afterwards.
void Finish(Doc& doc, davo::framework::msgtype type, davo::framework::MsgItem& item) {
    item.type = type;
    doc.Into(item);
}

// Converters with one or two parameters and no body.
template <davo::framework::msgtype Type>
void FirstOnly(const char* root, const char* first, uint32_t param1, davo::framework::MsgItem& item) {
    // The message type is a template argument, so a converter with one number needs just the root
    // name, the element name and the value.
    Doc doc(root);
    doc.Number(first, param1);
    Finish(doc, Type, item);
}

void terminalSearchResultMI(uint32_t, uint32_t, uint32_t, void* body, davo::framework::MsgItem& item) {
    davo::util::FunctionEntryTrace trace("terminalSearchResultMI", kCategory);
    // The type is set before the body is checked, so a missing body still yields a typed item,
    // with no document in it. The receiver then learns of the event but must cope with empty
    // content.
    item.type = davo::framework::MSGTYPE_SEARCH_RESULT;
    if (body == nullptr) {
        LogError("terminalSearchResultMI", "pBody is NULL");
        return;
    }
    auto* notify = static_cast<tagSARVO_S_SEARCHDEV_NOTIFY*>(body);
    // The address is copied out of the body and converted to text here. The "iptype" element comes
    // from address.type in the event, not from the local type that is handed to the conversion.
    tagSARVO_S_IP_ADDR address = notify->dev_ip;
    std::string text;
    tagSARVO_E_IP_PROTOCOL_TYPE type = SARVO_E_IPV4;
    VKUtil::scmIP2strIP(text, type, address);
    Doc doc("VKTerminalSearchResultMsg");
    doc.Number("iptype", address.type);
    doc.Text("ipaddress", text.c_str(), text.size());
    doc.Port("port", notify->dev_port);
    // Names are fixed-size fields that may be filled to the last byte without a NUL, hence the
    // field size is passed along with the pointer.
    doc.Text("name", notify->dev_name, sizeof(notify->dev_name));
    doc.Signed("status", static_cast<int32_t>(notify->dev_status));
    doc.Number("searchid", notify->seach_id);
    Finish(doc, davo::framework::MSGTYPE_SEARCH_RESULT, item);
}

void terminalSearchStopMI(uint32_t, uint32_t param1, uint32_t param2, void*, davo::framework::MsgItem& item) {
    davo::util::FunctionEntryTrace trace("terminalSearchStopMI", kCategory);
    Doc doc("VKTerminalSearchStopMsg");
    doc.Number("reason", param1);
    // Here the first parameter is the reason and the second the search id, written under the same
    // element name as in the search results, so a stop can be matched to its search.
    doc.Number("searchid", param2);
    Finish(doc, davo::framework::MSGTYPE_SEARCH_STOP, item);
}

void clientConnectMI(uint32_t, uint32_t param1, uint32_t, void*, davo::framework::MsgItem& item) {
    davo::util::FunctionEntryTrace trace("clientConnectMI", kCategory);
    FirstOnly<davo::framework::MSGTYPE_CLIENT_CONNECT>("VKClientConnectResultMsg", "errorcode", param1, item);
}

// Unlike the other client results this one uses the second parameter as well: it carries the retry
// count next to the error code.
void clientAuthResultMI(uint32_t, uint32_t param1, uint32_t retryCount, void*, davo::framework::MsgItem& item) {
    davo::util::FunctionEntryTrace trace("clientAuthResultMI", kCategory);
    Doc doc("VKClientAuthResultMsg");
    doc.Number("errorcode", param1);
    doc.Number("retrycount", retryCount);
    Finish(doc, davo::framework::MSGTYPE_CLIENT_VERIFY_RESULT, item);
}

void clientDisconnectMI(uint32_t, uint32_t param1, uint32_t, void*, davo::framework::MsgItem& item) {
    davo::util::FunctionEntryTrace trace("clientDisconnectMI", kCategory);
    FirstOnly<davo::framework::MSGTYPE_CLIENT_DISCONNECT_RESULT>("VKClientDisconnectMsg", "errorcode", param1, item);
}

void clientSendAuxMI(uint32_t, uint32_t param1, uint32_t, void*, davo::framework::MsgItem& item) {
    davo::util::FunctionEntryTrace trace("clientSendAuxMI", kCategory);
    FirstOnly<davo::framework::MSGTYPE_CLIENT_SEND_AUX_RESULT>("VKClientSendAuxMsg", "errorcode", param1, item);
}

void clientStopAuxMI(uint32_t, uint32_t param1, uint32_t, void*, davo::framework::MsgItem& item) {
    davo::util::FunctionEntryTrace trace("clientStopAuxMI", kCategory);
    FirstOnly<davo::framework::MSGTYPE_CLIENT_STOP_AUX_RESULT>("VKClientStopAuxMsg", "errorcode", param1, item);
}

void clientSendDataMI(uint32_t, uint32_t param1, uint32_t, void*, davo::framework::MsgItem& item) {
    davo::util::FunctionEntryTrace trace("clientSendDataMI", kCategory);
    FirstOnly<davo::framework::MSGTYPE_CLIENT_SEND_DATA_RESULT>("VKClientSendDataMsg", "errorcode", param1, item);
}

void serverDisconnectMI(uint32_t, uint32_t param1, uint32_t, void*, davo::framework::MsgItem& item) {
    davo::util::FunctionEntryTrace trace("serverDisconnectMI", kCategory);
    FirstOnly<davo::framework::MSGTYPE_SERVER_DISCONNECT>("VKServerDisconnectMsg", "errorcode", param1, item);
}

void serverSendAuxMI(uint32_t, uint32_t, uint32_t, void*, davo::framework::MsgItem& item) {
    // The event has no parameters to report, so the document is just its root element and the type
    // says the rest.
    Doc doc("VKServerSendAuxMsg");
    Finish(doc, davo::framework::MSGTYPE_SERVER_SEND_AUX, item);
}

void serverStopAuxMI(uint32_t, uint32_t param1, uint32_t, void*, davo::framework::MsgItem& item) {
    FirstOnly<davo::framework::MSGTYPE_SERVER_STOP_AUX>("VKServerStopAuxMsg", "reason", param1, item);
}

void serverConfStateMI(uint32_t, uint32_t param1, uint32_t param2, void*, davo::framework::MsgItem& item) {
    Doc doc("VKServerConfStateMsg");
    doc.Number("confstate", param1);
    doc.Number("auxstate", param2);
    Finish(doc, davo::framework::MSGTYPE_SERVER_CONF_STATE, item);
}

void versionUpgradeInfoMI(uint32_t, uint32_t, uint32_t, void* body, davo::framework::MsgItem& item) {
    davo::util::FunctionEntryTrace trace("versionUpgradeInfoMI", kCategory);
    item.type = davo::framework::MSGTYPE_UPGRADE_INFO;
    if (body == nullptr) {
        LogError("versionUpgradeInfoMI", "pBody is NULL");
        return;
    }
    // The cast relies on the callback having copied as many bytes as the structure has;
    // InitKeltoMsgInfoBodySize ties the two together at compile time.
    auto* info = static_cast<tagSARVO_S_APP_VER_INFO*>(body);
    Doc doc("VKVersionUpgradeInfoMsg");
    doc.Text("version", info->app_version, sizeof(info->app_version));
    doc.Text("location", info->download_address, sizeof(info->download_address));
    Finish(doc, davo::framework::MSGTYPE_UPGRADE_INFO, item);
}

void terminalInfoMI(uint32_t, uint32_t, uint32_t, void* body, davo::framework::MsgItem& item) {
    davo::util::FunctionEntryTrace trace("terminalInfoMI", kCategory);
    item.type = davo::framework::MSGTYPE_TERMINAL_INFO_RESULT;
    if (body == nullptr) {
        LogError("terminalInfoMI", "pBody is NULL");
        return;
    }
    auto* info = static_cast<tagSARVO_S_TERMINAL_INFO*>(body);
    LogInfo("terminalInfoMI", "devAuxStatus : " + std::to_string(info->aux_send_status));
    Doc doc("VKTerminalInfoMsg");
    doc.Text("solutionVersion", info->sarvo_sln_version, sizeof(info->sarvo_sln_version));
    doc.Text("devName", info->dev_name, sizeof(info->dev_name));
    doc.Number("verifyMode", info->verify_mode);
    doc.Number("devAuxStatus", info->aux_send_status);
    // A fixed 0: nothing in the body feeds this element, but it is part of the document.
    doc.Number("devAuxAscendInconf", 0);
    Finish(doc, davo::framework::MSGTYPE_TERMINAL_INFO_RESULT, item);
}

void webControlChannelCreateMI(uint32_t, uint32_t param1, uint32_t, void*, davo::framework::MsgItem& item) {
    davo::util::FunctionEntryTrace trace("webControlChannelCreateMI", kCategory);
    FirstOnly<davo::framework::MSGTYPE_WEB_CHANNEL_CREATE>("VKVirtualRemoteControlChannelCreateResultMsg",
                                                           "errorcode", param1, item);
}

void webControlChannelCloseMI(uint32_t, uint32_t param1, uint32_t, void*, davo::framework::MsgItem& item) {
    davo::util::FunctionEntryTrace trace("webControlChannelCloseMI", kCategory);
    FirstOnly<davo::framework::MSGTYPE_WEB_CHANNEL_CLOSE>("VKVirtualRemoteControlChannelCloseResultMsg",
                                                          "errorcode", param1, item);
}

void webControlChannelContinueMI(uint32_t, uint32_t param1, uint32_t, void*, davo::framework::MsgItem& item) {
    davo::util::FunctionEntryTrace trace("webControlChannelContinueMI", kCategory);
    FirstOnly<davo::framework::MSGTYPE_WEB_CHANNEL_CONTINUE>("VKVirtualRemoteControlChannelContinueStatusMsg",
                                                             "errorcode", param1, item);
}

// The operation comes first and the error code second, whereas the neighbouring channel converters
// take the error code from the first parameter. Swapping them would still compile.
void webControlChannelOperateResultMI(uint32_t, uint32_t param1, uint32_t param2, void*,
                                      davo::framework::MsgItem& item) {
    davo::util::FunctionEntryTrace trace("webControlChannelOperateResultMI", kCategory);
    Doc doc("VKVirtualRemoteControlChannelOperateResultMsg");
    doc.Number("operate", param1);
    doc.Number("errorcode", param2);
    Finish(doc, davo::framework::MSGTYPE_WEB_CHANNEL_OPERATE_RESULT, item);
}

void webControlChannelControlSessionMI(uint32_t, uint32_t, uint32_t, void* body, davo::framework::MsgItem& item) {
    davo::util::FunctionEntryTrace trace("webControlChannelControlSessionMI", kCategory);
    item.type = davo::framework::MSGTYPE_WEB_CHANNEL_CONTROL_SESSION;
    if (body == nullptr) {
        LogError("webControlChannelControlSessionMI", "pBody is NULL");
        return;
    }
    auto* session = static_cast<tagSARVO_S_CTRL_SESSINFO*>(body);
    Doc doc("VKVirtualRemoteControlChannelControlSessionIDMsg");
    // The session id goes through SecretText so that the XML tree does not keep it once the item
    // is filled. It is not logged either; the copies in the item and in the queue entry are wiped
    // by the pump.
    doc.SecretText("controlSessionID", session->acCtrlSessionID, sizeof(session->acCtrlSessionID));
    Finish(doc, davo::framework::MSGTYPE_WEB_CHANNEL_CONTROL_SESSION, item);
}

void clientAuxTokenRequestResultMI(uint32_t, uint32_t param1, uint32_t, void*, davo::framework::MsgItem& item) {
    davo::util::FunctionEntryTrace trace("clientAuxTokenRequestResultMI", kCategory);
    FirstOnly<davo::framework::MSGTYPE_AUX_TOKEN_REQUEST_RESULT>("VKAuxTokenRequeskResultMsg", "result", param1,
                                                                 item);
}

void clientSpeakerInitVolumeResultMI(uint32_t, uint32_t, uint32_t, void* body, davo::framework::MsgItem& item) {
    davo::util::FunctionEntryTrace trace("clientSpeakerInitVolumeResultMI", kCategory);
    item.type = davo::framework::MSGTYPE_SPEAKER_INIT_VOLUME_RESULT;
    if (body == nullptr) {
        LogError("clientSpeakerInitVolumeResultMI", "pBody is NULL");
        return;
    }
    auto* volume = static_cast<tagSARVO_S_WEB_CTRL_SPEAKERVOLUME*>(body);
    Doc doc("VKSpeakerInitVolumeResultMsg");
    doc.Number("result", volume->result);
    doc.Number("errorcode", volume->error_id);
    // Keeps the low 16 bits and reads them as a signed number, so a stored 65535 is reported as -1
    // while 50 stays 50.
    doc.Short("volume", static_cast<int16_t>(static_cast<uint16_t>(volume->speaker_volume)));
    Finish(doc, davo::framework::MSGTYPE_SPEAKER_INIT_VOLUME_RESULT, item);
}

// One event yields two kinds of item: a call response or the ordinary mailbox state. The type
// picked here also decides which of the two managers will handle it.
void serverMailBoxDataMI(uint32_t, uint32_t, uint32_t, void* body, davo::framework::MsgItem& item) {
    davo::util::FunctionEntryTrace trace("serverMailBoxDataMI", kCategory);
    auto* mail = static_cast<tagSARVO_S_WEB_CTRL_MAIL_CONTENT*>(body);
    // Failure and a missing body end alike, except that the error numbers can be logged only when
    // there is a body to read them from.
    if (mail == nullptr || mail->success == 0) {
        std::string text = "pstCtrlMailBoxData is NULL or result is fali.";
        if (mail != nullptr)
            text += " error id =  " + std::to_string(mail->error_id) +
                    ", error code = " + std::to_string(mail->error_code);
        LogError("serverMailBoxDataMI", text);
        Doc doc("InvalidMsgType");
        // MSGTYPE_NONE makes the pump skip dispatching, so the managers do not see a failed poll
        // as a change of state.
        Finish(doc, davo::framework::MSGTYPE_NONE, item);
        return;
    }
    // Only the value 1 marks a call response; any other value gives the ordinary document, which
    // has just the four state numbers added below.
    const bool response = mail->call_rsp_flag == 1;
    Doc doc(response ? "VKCallResponseMsg" : "VKServerNormalMailBoxDataMsg");
    if (response) {
        const tagSARVO_S_CALL_RESPONSE& call = mail->call_response;
        doc.Number("callresult", call.call_result);
        // For a call response the "errorcode" element is filled from resource_id, not from the
        // mail's own error_code, which appears only in the failure log above.
        doc.Number("errorcode", call.resource_id);
        doc.Number("sitehandle", call.site_num);
        doc.Text("remotename", call.remote_name, sizeof(call.remote_name));
    }
    doc.Number("mic", mail->mic);
    doc.Number("chair", mail->chair);
    doc.Number("callstate", mail->call_state);
    doc.Number("auxstate", mail->share_flag);
    Finish(doc, response ? davo::framework::MSGTYPE_CALL_RESPONSE : davo::framework::MSGTYPE_MAILBOX_DATA, item);
}

// Registered for the whole range of general web control ids, so the id itself is written as
// "msgid"; without it a receiver could not tell which operation was answered.
void parseWebApiOperateResponseMI(uint32_t msgId, uint32_t, uint32_t, void* body, davo::framework::MsgItem& item) {
    davo::util::FunctionEntryTrace trace("parseWebApiOperateResponseMI", kCategory);
    if (body == nullptr) {
        LogError("parseWebApiOperateResponseMI", "pBody is NULL");
        return;
    }
    auto* response = static_cast<tagSARVO_S_GENE_RESPONSE*>(body);
    Doc doc("VKWebAPIOperateResponseMsg");
    doc.Number("msgid", msgId);
    doc.Number("operesult", response->result);
    doc.Number("errorcode", response->error_id);
    Finish(doc, davo::framework::MSGTYPE_WEB_API_OPERATE_RESPONSE, item);
}

void SeachProjectionCodeResultMI(uint32_t msgId, uint32_t param1, uint32_t, void* body,
                                 davo::framework::MsgItem& item) {
    davo::util::FunctionEntryTrace trace("SeachProjectionCodeResultMI", kCategory);
    LogInfo("SeachProjectionCodeResultMI", "ulParam1 : " + std::to_string(param1));
    Doc doc("VKSearchProjectionCodeRespMsg");
    doc.Number("msgid", msgId);
    doc.Number("Result", param1);
    // A missing body is logged but does not end the conversion: the item still goes out with
    // "msgid" and "Result", so whoever waits for the search gets an answer.
    if (body == nullptr) {
        LogError("SeachProjectionCodeResultMI", "pBody is null");
    } else {
        auto* result = static_cast<tagSARVO_S_SEARCH_PROJECTON_CODE_RESULT*>(body);
        // The temporary key is a secret: it goes into the item only, never into the log.
        LogInfo("SeachProjectionCodeResultMI",
                "SeachProjectionCodeResult: result:" + std::to_string(result->uiResultCode) +
                    " times:" + std::to_string(result->uiRemainTimes) +
                    " time:" + std::to_string(result->uiRemainLockTime) + " yelt ip :" +
                    FieldText(result->acTermIpAddress, sizeof(result->acTermIpAddress)));
        doc.Text("TermIpAddress", result->acTermIpAddress, sizeof(result->acTermIpAddress));
        // After Finish the tree's copy of the key is overwritten; the item's content is the one
        // the managers read.
        doc.SecretText("TempKey", result->acTempKey, sizeof(result->acTempKey));
        doc.Number("ResultCode", result->uiResultCode);
        doc.Number("RemainTimes", result->uiRemainTimes);
        doc.Number("RemainLockTime", result->uiRemainLockTime);
    }
    Finish(doc, davo::framework::MSGTYPE_SEARCH_PROJECTION_CODE_RESULT, item);
}

void ClientYeltHttpDetectResultMI(uint32_t msgId, uint32_t param1, uint32_t, void* body,
                                  davo::framework::MsgItem& item) {
    davo::util::FunctionEntryTrace trace("ClientYeltHttpDetectResultMI", kCategory);
    item.type = davo::framework::MSGTYPE_YELT_HTTP_DETECT_RESULT;
    if (body == nullptr) {
        LogError("ClientYeltHttpDetectResultMI", "pBody is NULL");
        return;
    }
    auto* detect = static_cast<tagSARVO_S_CTRL_DETECT_INFO*>(body);
    // Cut at the first NUL or at the end of the field, and used for both the log and the document
    // so that the two agree.
    const std::string address = FieldText(detect->detect_ip, sizeof(detect->detect_ip));
    LogInfo("ClientYeltHttpDetectResultMI", "Result : " + std::to_string(param1) + " serverIp " + address);
    Doc doc("VKYeltHttpDetectRespMsg");
    doc.Number("msgid", msgId);
    doc.Number("Result", param1);
    doc.Text("ServerIp", address.c_str(), address.size());
    Finish(doc, davo::framework::MSGTYPE_YELT_HTTP_DETECT_RESULT, item);
}

// Acts on the event directly instead of building a document: the item parameter is unnamed and
// stays untouched.
void EvtDebugCmdInfoMI(uint32_t, uint32_t, uint32_t, void* body, davo::framework::MsgItem&) {
    davo::util::FunctionEntryTrace trace("EvtDebugCmdInfoMI", kCategory);
    if (body == nullptr) {
        LogError("EvtDebugCmdInfoMI", "pBody is NULL");
        return;
    }
    auto* command = static_cast<tagSARVO_S_DEBUG_CMD*>(body);
    LogInfo("EvtDebugCmdInfoMI", "SARVO_S_DEBUG_CMD: ulCmdType:" + std::to_string(command->ulCmdType) +
                                     " ulCmdValue:" + std::to_string(command->ulCmdValue));
    // For command type 0 the value 1 switches the flag on and any other value switches it off.
    // Other command types are only logged. The store happens on the pump's thread.
    if (command->ulCmdType == 0) g_isForceCIFflag.store(command->ulCmdValue == 1);
}

}  // namespace

pthread_mutex_t* KELTOManager::s_KeltoThreadDealMutex = &g_queueMutex;
// Tells the worker to keep looping. It is atomic because the worker reads it without the lock, and
// StopWorker's exchange on it lets just one caller end the thread.
std::atomic<bool> KELTOManager::s_bInitKeltoThreadFuncFlag{false};
// A plain bool since it is read and written only with the queue mutex held; keep it so when adding
// a use.
bool KELTOManager::s_bAcceptKeltoMsg = false;
// Holds raw pointers it owns. Whoever takes an entry out under the lock, the worker or
// CleanKeltoMsgCBParamList, must pass it to FreeEntry.
std::list<KELTO_MSG_NOTIFY_PARAM_tag*> KELTOManager::s_lstKeltoMsgNotifyParam;
// Read by the worker without the lock. That holds because it is filled before the thread is
// created and cleared only after StopWorker has returned.
std::map<uint32_t, KeltoMsgProcFunc> KELTOManager::KeltoMsgProcFuncMap;
std::map<uint32_t, int32_t> KELTOManager::KeltoMsgInfoBodySizeMap;
// Set before events are accepted and reset to null at shutdown; HandTo drops an item when it finds
// null.
std::atomic<VKClient*> KELTOManager::s_pDispatchClient{nullptr};
// The object that currently owns the static state. Claimed first at start-up and given up last at
// shutdown, so a second pump cannot slip in between.
std::atomic<KELTOManager*> KELTOManager::s_pRunningPump{nullptr};
// True from a successful client init until it is uninitialized or reports its own end, so the
// client is not shut down twice.
std::atomic<bool> KELTOManager::s_bKeltoClientStarted{false};

std::string KeltoLogPath() {
    const brinx::String support = brinx::getApplicationSupportPath();
    // No support directory gives an empty path rather than a "/log/keltoLog" at the root of the
    // file system.
    if (support.empty()) return std::string();
    return support.str() + "/log/keltoLog";
}

KELTOManager::KELTOManager(VKClient* client) : m_pClient(client) {}

// Does nothing for an object that was not started or was refused because another pump runs: the
// ownership check in QX_KeltoFrameUnInit returns at once.
KELTOManager::~KELTOManager() { QX_KeltoFrameUnInit(); }

void KELTOManager::InitKeltoMsgProcFuncMap() {
    // Shutdown clears this map, so a later start fills it again; after a start that failed early
    // it may still be full and is kept.
    if (!KeltoMsgProcFuncMap.empty()) return;
    KeltoMsgProcFuncMap = {
        {SARVO_E_C_EVT_DEV_SEARCHED, terminalSearchResultMI},
        {SARVO_E_C_EVT_DEV_SEARCHED_STOP, terminalSearchStopMI},
        {SARVO_E_C_EVT_CONNECT_STATUS, clientConnectMI},
        {SARVO_E_C_EVT_DISCONNECT_STATUS, clientDisconnectMI},
        {SARVO_E_C_EVT_DEVDISCONNECT_STATUS, serverDisconnectMI},
        {SARVO_E_C_EVT_AUTH_RESULT, clientAuthResultMI},
        {SARVO_E_C_EVT_DEV_SHARE_DATA, serverSendAuxMI},
        {SARVO_E_C_EVT_DEV_STOPSHARE_DATA, serverStopAuxMI},
        {SARVO_E_C_EVT_SEND_DATA_RESULT, clientSendDataMI},
        {SARVO_E_C_EVT_SHARE_DATA, clientSendAuxMI},
        {SARVO_E_C_EVT_STOPSHARE_DATA, clientStopAuxMI},
        {SARVO_E_C_EVT_DATA_TOKEN_REQ_RESULT, clientAuxTokenRequestResultMI},
        {SARVO_E_C_EVT_DEV_CONF_STATE, serverConfStateMI},
        {SARVO_E_C_EVT_UPGRADE_INFO, versionUpgradeInfoMI},
        {SARVO_E_C_EVT_TEMINAL_INFO, terminalInfoMI},
        {SARVO_E_C_EVT_CTRL_SESSION_INFO, webControlChannelControlSessionMI},
        {SARVO_E_C_SEARCH_PROJECTON_CODE_RESULT, SeachProjectionCodeResultMI},
        {SARVO_E_C_EVT_DBG_CMD_INFO, EvtDebugCmdInfoMI},
        {SARVO_E_C_EVT_YELT_DETECT_RESULT, ClientYeltHttpDetectResultMI},
        {SARVO_E_C_EVT_WEB_CTRL_CRECHN_STATUS, webControlChannelCreateMI},
        {SARVO_E_C_EVT_WEB_CTRL_CLOCHN_STATUS, webControlChannelCloseMI},
        {SARVO_E_C_EVT_WEB_CTRL_OPRRESULT, webControlChannelOperateResultMI},
        {SARVO_E_C_EVT_WEB_CTRL_CONTINUE_STATUS, webControlChannelContinueMI},
        {SARVO_E_C_EVT_WEB_CTRL_MAILBOX_CONTENT, serverMailBoxDataMI},
        {SARVO_E_C_EVT_WEB_CTRL_SPEAKERVOLUME, clientSpeakerInitVolumeResultMI},
    };
    // The upper bound is included. Every id of the range shares one converter, so a new id between
    // FIRST and LAST needs no line of its own here.
    for (uint32_t id = SARVO_E_C_EVT_WEB_CTRL_GENERAL_FIRST; id <= SARVO_E_C_EVT_WEB_CTRL_GENERAL_LAST; ++id)
        KeltoMsgProcFuncMap[id] = parseWebApiOperateResponseMI;
}

void KELTOManager::InitKeltoMsgInfoBodySize() {
    // Filled once: the callback reads the map on the notify thread for as long as the process lives.
    if (!KeltoMsgInfoBodySizeMap.empty()) return;
    // The callback copies the number of bytes given in the table and the converters cast the copy
    // to these structures. If a structure changes size, the build stops here instead of a
    // converter reading past a copy that is too short.
    static_assert(sizeof(tagSARVO_S_SEARCHDEV_NOTIFY) == 544 && sizeof(tagSARVO_S_APP_VER_INFO) == 324 &&
                  sizeof(tagSARVO_S_TERMINAL_INFO) == 652 && sizeof(tagSARVO_S_CTRL_SESSINFO) == 32 &&
                  sizeof(tagSARVO_S_SEARCH_PROJECTON_CODE_RESULT) == 172 && sizeof(tagSARVO_S_DEBUG_CMD) == 8 &&
                  sizeof(tagSARVO_S_CTRL_DETECT_INFO) == 257 && sizeof(tagSARVO_S_WEB_CTRL_MAIL_CONTENT) == 240 &&
                  sizeof(tagSARVO_S_WEB_CTRL_SPEAKERVOLUME) == 12 && sizeof(tagSARVO_S_GENE_RESPONSE) == 12);
    // Built in a local map and swapped in under the lock, so a callback finds either the old table
    // or the complete new one.
    std::map<uint32_t, int32_t> sizes = {
        {SARVO_E_C_EVT_DEV_SEARCHED, 544},
        {SARVO_E_C_EVT_UPGRADE_INFO, 324},
        {SARVO_E_C_EVT_TEMINAL_INFO, 652},
        {SARVO_E_C_EVT_CTRL_SESSION_INFO, 32},
        {SARVO_E_C_SEARCH_PROJECTON_CODE_RESULT, 172},
        {SARVO_E_C_EVT_DBG_CMD_INFO, 8},
        {SARVO_E_C_EVT_YELT_DETECT_RESULT, 257},
        {SARVO_E_C_EVT_WEB_CTRL_MAILBOX_CONTENT, 240},
        {SARVO_E_C_EVT_WEB_CTRL_SPEAKERVOLUME, 12},
    };
    for (uint32_t id = SARVO_E_C_EVT_WEB_CTRL_GENERAL_FIRST; id <= SARVO_E_C_EVT_WEB_CTRL_GENERAL_LAST; ++id)
        sizes[id] = 12;
    // These events get size 0: their body is not copied even if the client passes one, and their
    // converters work from the two parameters alone.
    for (uint32_t id = SARVO_E_C_EVT_DEV_SEARCHED_STOP; id <= SARVO_E_C_EVT_DEV_CONF_STATE; ++id) sizes[id] = 0;
    for (uint32_t id = SARVO_E_C_EVT_WEB_CTRL_CRECHN_STATUS; id <= SARVO_E_C_EVT_WEB_CTRL_CONTINUE_STATUS; ++id)
        sizes[id] = 0;
    QX_MutexLock(s_KeltoThreadDealMutex);
    KeltoMsgInfoBodySizeMap.swap(sizes);
    QX_MutexUnlock(s_KeltoThreadDealMutex);
}

// Takes no lock itself; the callback calls it with the queue mutex held. An unknown id gives 0,
// the same as an event without a body, so its entry is queued with just the parameters. Those
// parameters play no part in the lookup.
int32_t KELTOManager::GetMsgInfoBodySizeByMsgId(uint32_t msgId, uint32_t, uint32_t) {
    auto it = KeltoMsgInfoBodySizeMap.find(msgId);
    return it == KeltoMsgInfoBodySizeMap.end() ? 0 : it->second;
}

// Returns true only with the client running, the callback registered and the worker started. The
// failures that return false give the ownership claim back; failed log or dongle registrations are
// only logged and start-up goes on.
bool KELTOManager::QX_KeltoFrameInit() {
    davo::util::FunctionEntryTrace trace("QX_KeltoFrameInit", kCategory);
    // The queue and the maps are class-wide: a second pump would share (and stop) the running one's.
    KELTOManager* expected = nullptr;
    // A failed exchange stores the present owner in expected, which is how another pump is
    // recognized. The claim comes before any shared table or callback is touched.
    if (!s_pRunningPump.compare_exchange_strong(expected, this) && expected != this) {
        LogError("QX_KeltoFrameInit", "another message pump is running");
        return false;
    }
    if (g_ProductType == VK_E_PRODUCT_USB_DONGLE) {
        // The dongle edition talks to the terminal through the dongle: no controller, no start.
        if (USBcontrol::getInstance() == nullptr) {
            LogError("QX_KeltoFrameInit", "USBcontrol::getInstance failed");
            // The claim was taken above, so each early return from here on must release it, or no
            // pump object could start again.
            s_pRunningPump.store(nullptr);
            return false;
        }
        const tagSARVO_S_USB_WRITE_CALLBACK writers{USBcontrol::usb_write_to_aux_tcp, USBcontrol::usb_write_to_aux_tcp};
        const uint32_t registered = kelto_sarvo_client_register_usb_callback(&writers);
        if (registered != 0)
            LogError("QX_KeltoFrameInit",
                     "kelto_sarvo_client_register_usb_callback Failed!  iRet = " + std::to_string(registered));
    }
    InitKeltoMsgProcFuncMap();
    const std::string logPath = KeltoLogPath();
    // The limits come from the table shared with the log rotation. The client takes the size
    // divided by 1024: a limit of 1048576 bytes would be passed as 1024.
    constexpr logrotate::Limits kLimits = logrotate::LimitsOf(logrotate::Log::kProjectionClient);
    const uint32_t logResult = kelto_sarvo_client_log_start(
        kKeltoLogLevel, static_cast<uint32_t>(kLimits.maxBytes / 1024), kLimits.backups, logPath.c_str());
    if (logResult != 0)
        LogError("QX_KeltoFrameInit", "kelto_sarvo_client_log_start Failed!  iRet = " + std::to_string(logResult));

    const uint32_t hidRegistered = kelto_register_hid_recv_func(USBcontrol::usb_recv_aux_tcp);
    if (hidRegistered != 0)
        LogError("QX_KeltoFrameInit", "kelto_register_hid_recv_func Failed!  iRet = " + std::to_string(hidRegistered));
    kelto_register_hid_end_func(USBcontrol::usb_input_ended);
    const uint32_t ret = kelto_sarvo_client_init(g_ProductType == VK_E_PRODUCT_USB_DONGLE ? 2 : 0);
    // Nothing but the log and the claim needs undoing at this point: the queue is still closed and
    // there is no thread yet.
    if (ret != 0) {
        LogError("QX_KeltoFrameInit", "kelto_sarvo_client_init Failed!  iRet = " + std::to_string(ret));
        kelto_sarvo_client_log_stop();
        s_pRunningPump.store(nullptr);
        return false;
    }
    // Set only after init succeeded. From here on QX_KeltoFrameUnInit knows that it has a client
    // to shut down, which the failure paths below rely on.
    s_bKeltoClientStarted.store(true);
    InitKeltoMsgInfoBodySize();

    // The dispatch client and the open queue must be in place before the callback is registered;
    // otherwise the first events would be refused. Events that come before the thread exists
    // simply wait in the list.
    s_pDispatchClient.store(m_pClient);
    QX_MutexLock(s_KeltoThreadDealMutex);
    s_bAcceptKeltoMsg = true;
    QX_MutexUnlock(s_KeltoThreadDealMutex);
    const uint32_t registered = kelto_sarvo_client_register_process_notifiy(QX_KeltoMsgNotifyCB);
    if (registered != 0) {
        LogError("QX_KeltoFrameInit",
                 "kelto_call_register_process_notifiy Failed!  iRet = " + std::to_string(registered));
        // The client is already running, so the full shutdown is used here. It finds
        // m_bThreadStarted false and does not try to join a thread.
        QX_KeltoFrameUnInit();
        return false;
    }

    // Raised before the thread is created: the worker tests it on entry and would return at once
    // if it still read false.
    s_bInitKeltoThreadFuncFlag.store(true);
    const int created = QX_PthreadCreate(&m_hThread, ThreadFunc_For_Deal_Kelto_Msg, nullptr);
    if (created != 0) {
        LogError("QX_KeltoFrameInit", "QX_PthreadCreate Failed!  iRet = " + std::to_string(created));
        // Lowered again before the shutdown because no worker was created that could answer to it.
        s_bInitKeltoThreadFuncFlag.store(false);
        QX_KeltoFrameUnInit();
        return false;
    }
    m_bThreadStarted = true;
    // Registered after the statics the thread uses are made, so that it runs at exit before they are destroyed
    // (statics are destroyed in the reverse order of their making, handlers interleaved). The message counter of
    // the framework is made at the first item: an item is made here first.
    static std::once_flag atExit;
    // The handler is registered once per process, however often pumps are started and stopped; it
    // looks up the pump that is running at exit.
    std::call_once(atExit, [] {
        const davo::framework::MsgItem first;
        (void)first;
        std::atexit(&KELTOManager::StopRunningPumpAtExit);
    });
    LogInfo("QX_KeltoFrameInit", "QX_KeltoFrameInit Success!");
    return true;
}

// Closes the queue, drops what is waiting and ends the worker. Repeated calls are harmless, as
// happens when the exit handler runs first and the destructor follows.
void KELTOManager::StopWorker() {
    // Closing comes before emptying: an event queued after the list was cleaned would otherwise
    // stay there, its body neither wiped nor freed.
    QX_MutexLock(s_KeltoThreadDealMutex);
    s_bAcceptKeltoMsg = false;
    QX_MutexUnlock(s_KeltoThreadDealMutex);
    CleanKeltoMsgCBParamList();

    // Only the caller that turns the flag from true to false goes on to the thread, so it is not
    // joined twice. The worker finishes the entry in hand first, so the join can last as long as a
    // manager's handler runs.
    if (s_bInitKeltoThreadFuncFlag.exchange(false) && m_bThreadStarted) {
        // A manager that stops the client from the pump's own thread cannot join it: let it end by itself.
        if (pthread_equal(pthread_self(), m_hThread))
            pthread_detach(m_hThread);
        else
            QX_PthreadJoin(m_hThread, nullptr);
    }
    m_bThreadStarted = false;
    m_hThread = pthread_t{};
}

// Ends the worker but leaves the claim, the client and the tables alone, so a destructor that runs
// later still finds itself the owner and completes the shutdown.
void KELTOManager::StopRunningPumpAtExit() {
    if (KELTOManager* pump = s_pRunningPump.load()) pump->StopWorker();
}

void KELTOManager::QX_KeltoFrameUnInit() {
    // Keeps an object that does not own the pump from tearing down the one that runs; it also
    // makes a second call return at once.
    if (s_pRunningPump.load() != this) return;
    StopWorker();
    s_pDispatchClient.store(nullptr);

    // Must follow StopWorker: the worker looks converters up in this map without a lock.
    KeltoMsgProcFuncMap.clear();
    // The projection client this pump started ends with it, its threads joined, whatever its connection is doing
    // (sharing, stopping, closing a lost one): nothing of it may still run while its host ends, least of all
    // during the process's own teardown of the statics it uses. Its end is logged before its logs close.
    if (s_bKeltoClientStarted.exchange(false)) kelto_sarvo_client_uninit();
    kelto_sarvo_client_log_stop();
    // Released after everything else, so that a new pump cannot claim the static state while this
    // one is still taking it down.
    s_pRunningPump.store(nullptr);
    LogInfo("QX_KeltoFrameUnInit", "QX_KeltoFrameUnInit Success!");
}

// Runs on the client's thread and only queues: the body belongs to the caller, so it is copied for
// the worker. The lock is taken twice, first to check and look up the size, then to append, with
// the allocation in between so that it does not hold up the worker.
void KELTOManager::QX_KeltoMsgNotifyCB(uint32_t msgId, uint32_t param1, uint32_t param2, void* body) {
    // The projection client's last event: whoever stopped it, a later pump must start it again.
    if (msgId == SARVO_E_C_EVT_CLIENT_END) s_bKeltoClientStarted.store(false);
    // A stopped pump (also one stopped at exit, when the maps may be gone) takes nothing.
    // The size table is read under the lock that stops the pump: at exit the table may be gone once it stopped.
    QX_MutexLock(s_KeltoThreadDealMutex);
    const bool accepting = s_bAcceptKeltoMsg;
    const int32_t size = accepting ? GetMsgInfoBodySizeByMsgId(msgId, param1, param2) : 0;
    QX_MutexUnlock(s_KeltoThreadDealMutex);
    if (!accepting) return;
    // Without memory the event is dropped silently; std::nothrow keeps an exception from passing
    // through the client that called us.
    auto* entry = new (std::nothrow) KELTO_MSG_NOTIFY_PARAM_tag{msgId, param1, param2, nullptr};
    if (entry == nullptr) return;
    if (size > 0) {
        // Zero-filled, so an event that should have a body but came with null still gives its
        // converter a full structure: a search result, for example, gets 544 zero bytes. The
        // converters' null checks therefore concern events whose size is 0.
        entry->pBody = std::calloc(1, static_cast<size_t>(size));
        if (entry->pBody == nullptr) {
            delete entry;
            return;
        }
        // Copies exactly the size from the table, so the client's body must be at least that long
        // for this id.
        if (body != nullptr) std::memcpy(entry->pBody, body, static_cast<size_t>(size));
    }
    QX_MutexLock(s_KeltoThreadDealMutex);
    // Asked again because StopWorker may have closed and emptied the queue during the allocation;
    // an entry added after that would be left behind.
    const bool accepted = s_bAcceptKeltoMsg;
    if (accepted) s_lstKeltoMsgNotifyParam.push_back(entry);
    QX_MutexUnlock(s_KeltoThreadDealMutex);
    if (accepted) return;
    // Stopped meanwhile: freed with the size known here, without the table.
    if (entry->pBody != nullptr) {
        explicit_bzero(entry->pBody, static_cast<size_t>(size));
        std::free(entry->pBody);
    }
    delete entry;
}

// Takes over the entry and deletes it; null is accepted. The body came from calloc and the entry
// from new, so each has its own way of being released.
void KELTOManager::FreeEntry(KELTO_MSG_NOTIFY_PARAM_tag* entry) {
    if (entry == nullptr) return;
    if (entry->pBody != nullptr) {
        // Bodies may carry the control session id or a temporary key.
        const int32_t size = GetMsgInfoBodySizeByMsgId(entry->ulMsgId, 0, 0);
        // An entry does not record its body's size, so it is looked up by id again. The table is
        // filled once and kept across restarts, so this is the size used for the copy.
        if (size > 0) explicit_bzero(entry->pBody, static_cast<size_t>(size));
        std::free(entry->pBody);
    }
    delete entry;
}

void KELTOManager::CleanKeltoMsgCBParamList() {
    std::list<KELTO_MSG_NOTIFY_PARAM_tag*> entries;
    QX_MutexLock(s_KeltoThreadDealMutex);
    // The list is taken over whole in one swap, so the callback is blocked only briefly and the
    // wiping and freeing happen outside the lock.
    entries.swap(s_lstKeltoMsgNotifyParam);
    QX_MutexUnlock(s_KeltoThreadDealMutex);
    for (KELTO_MSG_NOTIFY_PARAM_tag* entry : entries) FreeEntry(entry);
}

void KELTOManager::FindKeltoMsgProcFuncAndExecute(uint32_t msgId, uint32_t param1, uint32_t param2, void* body,
                                                  davo::framework::MsgItem& item) {
    auto it = KeltoMsgProcFuncMap.find(msgId);
    // An event without a converter leaves the item as it was made; nothing is logged for it.
    if (it == KeltoMsgProcFuncMap.end() || it->second == nullptr) return;
    it->second(msgId, param1, param2, body, item);
}

// Takes one entry at a time until the run flag drops. The flag is tested between entries, so a
// stop does not interrupt a conversion or a handler.
void* KELTOManager::ThreadFunc_For_Deal_Kelto_Msg(void*) {
    LogInfo("ThreadFunc_For_Deal_Kelto_Msg", "[ThreadFunc_For_Deal_Kelto_Msg]  The Thread for KELTO Msg BC is OK!");
    while (s_bInitKeltoThreadFuncFlag.load()) {
        QX_MutexLock(s_KeltoThreadDealMutex);
        if (s_lstKeltoMsgNotifyParam.empty()) {
            QX_MutexUnlock(s_KeltoThreadDealMutex);
            // Sleeps only after unlocking, otherwise the callback could not add the event this
            // loop is waiting for.
            usleep(kIdlePollUs);
            continue;
        }
        // Once popped, the entry belongs to this thread, so StopWorker's clean-up cannot free it
        // while it is being converted.
        KELTO_MSG_NOTIFY_PARAM_tag* entry = s_lstKeltoMsgNotifyParam.front();
        s_lstKeltoMsgNotifyParam.pop_front();
        QX_MutexUnlock(s_KeltoThreadDealMutex);

        {
            // A fresh item for each entry, so the type or content of one event cannot leak into
            // the next when a converter fills nothing.
            davo::framework::MsgItem item;
            FindKeltoMsgProcFuncAndExecute(entry->ulMsgId, entry->ulParam1, entry->ulParam2, entry->pBody, item);
            if (item.type != davo::framework::MSGTYPE_NONE) DoKeltoMsgProcFuncDispense(entry->ulMsgId, item);
            // The content may hold the session id or the temporary key, so it is wiped as soon as
            // the managers have returned. A handler that needs the text later must keep its own
            // copy.
            explicit_bzero(item.content.data(), item.content.size());
        }
        // Last, because the converter read its strings straight from the entry's body.
        FreeEntry(entry);
    }
    return nullptr;
}

// Routes by id range, so it depends on the order of the event ids: a new id placed inside a range
// goes to that range's manager, and one outside all of them is dropped without a log line.
void KELTOManager::DoKeltoMsgProcFuncDispense(uint32_t msgId, davo::framework::MsgItem& item) {
    if ((msgId >= SARVO_E_C_EVT_DEV_SEARCHED && msgId <= SARVO_E_C_EVT_TEMINAL_INFO) ||
        (msgId >= SARVO_E_C_SEARCH_PROJECTON_CODE_RESULT && msgId <= SARVO_E_C_EVT_YELT_DETECT_RESULT)) {
        connectionManagerHandle(item);
    } else if (msgId == SARVO_E_C_EVT_CTRL_SESSION_INFO ||
               (msgId >= SARVO_E_C_EVT_WEB_CTRL_CRECHN_STATUS && msgId <= SARVO_E_C_EVT_WEB_CTRL_CONTINUE_STATUS) ||
               (msgId >= SARVO_E_C_EVT_WEB_CTRL_SPEAKERVOLUME && msgId <= SARVO_E_C_EVT_WEB_CTRL_GENERAL_LAST)) {
        webControlChannelManagerHandle(item);
    } else if (msgId == SARVO_E_C_EVT_WEB_CTRL_MAILBOX_CONTENT) {
        // Each of the two skips the kind the other one takes.
        webControlChannelManagerHandle(item);
        // The item was typed by serverMailBoxDataMI: a call response passes the first call and is
        // taken here, while ordinary mailbox data is taken by the first and skipped here.
        callControlManagerHandle(item);
    }
}

namespace {

// The manager object behind an interface pointer takes items through its BusinessMsgCallback side.
template <class Manager>
void HandTo(Manager* VKClient::*member, davo::framework::MsgItem& item) {
    // Fetched for each item: the client is reset to null at shutdown, and an item still in hand
    // then is dropped.
    VKClient* client = KELTOManager::DispatchClient();
    if (client == nullptr) return;
    // Read once, atomically: the programs' tests put a recording manager in place while the pump runs.
    Manager* manager = std::atomic_ref<Manager*>(client->*member).load(std::memory_order_acquire);
    if (manager == nullptr) return;
    // A cast at run time from the interface to a sibling base of the same object. It gives null if
    // the manager does not implement the callback, and the item is then ignored.
    auto* callback = dynamic_cast<davo::framework::BusinessMsgCallback*>(manager);
    if (callback != nullptr) callback->handle(item);
}

}  // namespace

void KELTOManager::connectionManagerHandle(davo::framework::MsgItem& item) {
    HandTo(&VKClient::connectionMgr, item);
}

void KELTOManager::webControlChannelManagerHandle(davo::framework::MsgItem& item) {
    // Call responses belong to the call control manager. This matters for the mailbox event, which
    // is offered to both.
    if (item.type == davo::framework::MSGTYPE_CALL_RESPONSE) return;
    HandTo(&VKClient::webControlChannelMgr, item);
}

void KELTOManager::callControlManagerHandle(davo::framework::MsgItem& item) {
    // The counterpart of the check in webControlChannelManagerHandle: together they give each
    // mailbox item to one manager only.
    if (item.type == davo::framework::MSGTYPE_MAILBOX_DATA) return;
    HandTo(&VKClient::callControlMgr, item);
}

void KELTOManager::clientImplHandle(davo::framework::MsgItem& item) {
    // Here the client object itself is the receiver. dynamic_cast of a null pointer gives null, so
    // a client already reset needs no check of its own.
    auto* callback = dynamic_cast<davo::framework::BusinessMsgCallback*>(DispatchClient());
    if (callback != nullptr) callback->handle(item);
}

}  // namespace uc::model::keltomanager
