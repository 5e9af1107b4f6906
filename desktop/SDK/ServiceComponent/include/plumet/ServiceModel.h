#pragma once
// The interfaces through which the graphical programs use the service component (client, managers, observers,
// in slot order), the model records and enumerations that cross them. Request operations of the managers return
// true when the request was handed on; results arrive later as signals (plumet/sigslot.h).
#include <string.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plumet/RecordMgr.h"
#include "plumet/plumet_export.h"
#include "plumet/sigslot.h"
#include "sarvoclient/kelto_sarvo_client.h"

// The access-server reachability test the programs ask for: the texts zero-terminated (at most 127 characters).
struct tagSARVO_HTTP_DETECT_PARAM {
    uint8_t bIsIpv6;  // 1 to probe over IPv6
    char acUrlPath[128];
    char acServerAddress[128];
    uint32_t uiServerPort;
};

// The result of a request carried by the managers' signals: the projection client's result codes passed through;
// any other value is an unrecognised error. These are the names of the refusal codes everywhere above the
// projection client; the text each program shows for one is in plumet/ErrorTexts.h.
enum tagVK_ERROR_ID : int32_t {
    VK_E_ERROR_SUCCESS = 0,
    VK_E_ERROR_CONNECT_FAIL = 1,
    VK_E_ERROR_INVALID_ENDPOINT_PARAM = 2,
    VK_E_ERROR_CONNECT_WRONG_PWD = 3,
    VK_E_ERROR_CONNECT_BUSY = 4,
    VK_E_ERROR_CONNECT_REJECT = 5,
    VK_E_ERROR_CONNECT_UPDATING = 6,
    VK_E_ERROR_CONNECT_INTERUPT = 7,
    VK_E_ERROR_SYSTEM_ABNORMITY = 8,
    VK_E_ERROR_IN_CONNECTION = 9,
    VK_E_ERROR_NO_SUPPORT_SARVOAUX = 10,
    VK_E_ERROR_NO_SARVOAUX_CAPS = 11,
    VK_E_ERROR_SEND_AUX_FAIL = 12,
    VK_E_ERROR_WEB_DENY = 13,
    VK_E_ERROR_USER_LOCK = 14,
    VK_E_ERROR_SHARE_NOTCONNECT = 15,
    VK_E_ERROR_SHARE_ALREADY = 16,
    VK_E_ERROR_PASSWORD_EXPIRE = 23,
    VK_E_ERROR_VERIFY_TIMEOUT = 26,
    // The terminal's certificate is not the one pinned for it.
    VK_E_ERROR_CERTIFICATE_CHANGED = 30,
    // The address to connect to is no single device's (broadcast, multicast, a name).
    VK_E_ERROR_NOT_UNICAST_ADDRESS = 31,
    VK_E_ERROR_NO_PASSWORD_IN_FORBIDDEN = 36,
    VK_E_ERROR_NO_PASSWORD_IN_WND_EXIST = 37,
    VK_E_ERROR_NO_SARVOAUX_WITH_LOW_BANDWIDTH = 38,
    VK_E_ERROR_NO_SARVOAUX_CAP = 39,
    // The store of pinned certificates cannot be written or locked (a full disk), or cannot be read.
    VK_E_ERROR_PIN_STORE_WRITE = 40,
    VK_E_ERROR_PIN_STORE_READ = 41,
    // Two more codes by which a terminal reports a passed verification (beside 0).
    VK_E_ERROR_VERIFIED = 2000,
    VK_E_ERROR_VERIFIED_2001 = 2001,
    VK_E_ERROR_MULTICONNECT_TERMINAL_BUSY = 2002,
    // The projection code is locked for a while (the programs' own code; its count is the minutes left).
    VK_E_ERROR_CONNECT_14 = 2003,
    // An event item that carries no code at all.
    VK_E_ERROR_NOT_REPORTED = 3001,
};

// Whether a verify result's code means the verification passed.
constexpr bool VKVerifyPassed(int64_t error) {
    return error == VK_E_ERROR_SUCCESS || error == VK_E_ERROR_VERIFIED || error == VK_E_ERROR_VERIFIED_2001;
}

// Why a terminal search ended (the reason of the search-stop event). A found terminal is reported with 4; a stop
// message without a reason with 5.
enum tagVK_SEARCH_STOP_REASON : int32_t {
    VK_E_SEARCH_STOP_REQUESTED = 0,
    VK_E_SEARCH_STOP_TIMEOUT = 1,
    VK_E_SEARCH_STOP_ENOUGH = 2,
    VK_E_SEARCH_STOP_CLIENT_END = 4,
    VK_E_SEARCH_STOP_UNKNOWN = 5,
};

// The terminal's solution version: 0 it reported none, 2 "2.0", 3 "3.0", 255 unknown or not reported yet.
enum tagVK_SOLUTION_VERSION : int32_t {
    VK_E_SOLUTION_VERSION_NONE = 0,
    VK_E_SOLUTION_VERSION_2 = 2,
    VK_E_SOLUTION_VERSION_3 = 3,
    VK_E_SOLUTION_VERSION_UNKNOWN = 255,
};
// Fields of the terminal information: "0" gives 0, "1" gives 1, anything else 2.
enum tagVK_DEV_VERIFY_MODE : int32_t {};
enum tagVK_E_DEV_AUX_STATUS : int32_t {};
enum tagVK_E_DEV_AUX_ASCEND_INCONF : int32_t {};

// The terminal's conference state and whether its share channel is in use (0 no, 1 yes), passed through.
enum tagVK_TERMINAL_CONF_STATE : int32_t {};
enum tagVK_TERMINAL_AUX_STATE : int32_t { VK_E_TERMINAL_AUX_FREE = 0, VK_E_TERMINAL_AUX_USED = 1 };
// The device type given to RequestUpgradeInfo (0 to 8, as the projection client takes it).
enum tagVK_DEV_TYPE : int32_t {};
// Web control channel arguments: camera action 0 to 18, camera 0 local / 1, 2 remote, key code, key state.
enum tagVK_WEB_CTRL_CAMCTRL_COMMAND : int32_t {};
enum tagVK_WEB_CTRL_CAMCTRL_STATE : int32_t { VK_E_CAM_LOCAL = 0 };
enum tagVK_WEB_CTRL_KEYVALUE : int32_t {};
enum tagVK_WEB_CTRL_KEYSTATE : int32_t { VK_E_KEY_PRESS = 0, VK_E_KEY_CONTINUE = 1, VK_E_KEY_RELEASE = 2 };
// The terminal's call state from its mailbox, passed through; 3 when unknown.
enum tagVK_WEB_CTRL_CALL_STATE : int32_t { VK_E_CALL_STATE_DEFAULT = 3 };
// 0 the ordinary edition, 1 the USB dongle edition.
enum tagPRODUCT_TYPE : int32_t { VK_E_PRODUCT_NORMAL = 0, VK_E_PRODUCT_USB_DONGLE = 1 };
// What the window's close button does.
enum tagCLOSE_BUTTON_ACTION : int32_t {};

// The terminal's mailbox state.
struct tagVK_MAILBOX_DATA {
    bool mic = false;
    bool chair = false;
    tagVK_WEB_CTRL_CALL_STATE callState = VK_E_CALL_STATE_DEFAULT;
    bool auxSend = false;
};

// A call response: callResult true when the terminal's call result was 0.
struct tagVK_CALL_RESPONSE {
    bool callResult = false;
    uint32_t errorCode = 0;
    uint32_t siteHandle = 0;
    std::string remoteName;
};

namespace uc::model {

// A terminal: search results leave the two numbers 0; the connection manager's copy keeps the control and HTTPS
// ports in them.
struct Terminal {
    tagSARVO_E_IP_PROTOCOL_TYPE ipType = SARVO_E_IPV4;
    std::string ipAddress;
    std::string terminalName;
    int32_t status = 0;
    int32_t ctrlPort = 0;
    int32_t httpsPort = 0;
};

// Field names are the XML element names of the messages they are filled from.
struct ConnectionInfo {
    std::string solutionVersion;
    std::string devName;
    int32_t verifyMode = 2;
    int32_t devAuxStatus = 2;
    int32_t devAuxAscendInconf = 2;
};

struct UpgradeInfo {
    std::string version;
    std::string location;
};

// A text that is a secret (a temporary key serves as a password): it wipes its whole buffer before the buffer is
// overwritten or freed, in every copy. Otherwise it is the text it derives from.
class SecretText : public std::string {
public:
    using std::string::string;
    SecretText() = default;
    SecretText(const std::string& text) : std::string(text) {}
    SecretText(std::string&& text) noexcept : std::string(std::move(text)) {}
    SecretText(const SecretText&) = default;
    // The source keeps nothing readable: its own end wipes what a short text left in it.
    SecretText(SecretText&&) noexcept = default;
    SecretText& operator=(const SecretText& other) { return Take(other); }
    SecretText& operator=(SecretText&& other) noexcept { return Take(std::move(other)); }
    SecretText& operator=(const std::string& other) { return Take(other); }
    SecretText& operator=(std::string&& other) noexcept { return Take(std::move(other)); }
    SecretText& operator=(const char* other) { return Take(std::string_view(other)); }
    ~SecretText() { Wipe(); }

    // Overwrites the whole buffer and empties the text.
    void Wipe() noexcept {
        resize(capacity());
        explicit_bzero(data(), size());
        clear();
    }

private:
    template <class Source>
    SecretText& Take(Source&& source) {
        if (static_cast<const void*>(&source) != static_cast<const void*>(this)) {
            Wipe();
            std::string::operator=(std::forward<Source>(source));
        }
        return *this;
    }
};

struct SearchProjectionCodeResult {
    uint32_t Result = 0;
    std::string TermIpAddress;
    SecretText TempKey;
    uint32_t ResultCode = 0;
    uint32_t RemainTimes = 0;
    uint32_t RemainLockTime = 0;
};

struct YeltHttpDetectResult {
    uint32_t Result = 0;
    int32_t iReserved1 = 0;
    std::string strReserved;
    std::string ServerIp;
    int32_t iReserved2 = 0;
};

class VKClient;

namespace keltomanager {
class KELTOManager;
}

namespace connection {

// Implemented by a program: receives a heap MsgItem (ownership passes) on the message pump's thread.
class ConnectionUiObserver {
public:
    virtual ~ConnectionUiObserver() = default;
    virtual bool OnConnectionNotification(void* item) = 0;
};

class ConnectionMgr {
public:
    virtual ~ConnectionMgr() = default;
    // Runs the handler of the item (a heap davo::framework::MsgItem the observer was given) on the calling
    // thread and frees the item; false for null, a type without a handler, or the handler's false.
    virtual bool HandleConnectionNotify(void* item) = 0;
    virtual bool Init() = 0;
    virtual void UnInit() = 0;
    virtual bool StartSearchTerminals() = 0;
    virtual bool StopSearchTerminals() = 0;
    virtual bool PairIpReq() = 0;
    virtual bool PairPSCReq() = 0;
    virtual bool PairESNReq() = 0;
    virtual bool GetWifiStateReq() = 0;
    virtual bool ConnectTerminal(Terminal terminal) = 0;
    virtual bool NotifyConnected() = 0;
    virtual bool NoPassWordVerifyConnection() = 0;
    virtual bool PPTIsFullScreenConnection(bool fullScreen) = 0;
    virtual bool VerifyConnection(const char* password) = 0;
    virtual bool DisconnectTermianl() = 0;
    virtual bool NotifyDisConnected() = 0;
    virtual bool SendAux() = 0;
    virtual bool NotifySendAuxStarted() = 0;
    virtual bool StopAux() = 0;
    virtual bool NotifyAuxStoped() = 0;
    virtual bool RequestUpgradeInfo(tagVK_DEV_TYPE type) = 0;
    virtual void DisconObserver() = 0;
    // The address to connect to for what the user typed (an address, or a projection code decoded).
    virtual std::string ParserInputInfo(std::string input) = 0;
    virtual bool SearchProjectCode(const tagSEARCH_PROJECTION_CODE_PARAM* param) = 0;
    virtual bool ClinetTestYeltHttpDetect(const tagSARVO_HTTP_DETECT_PARAM* param) = 0;
    virtual uint8_t GetServerConfState() = 0;
    virtual std::string GetSolutionVersion() = 0;

    VKClient* client = nullptr;
    // Installs or clears the program's observer. The managers made by the client do it under the mutex their
    // pump-thread hand-off reads the pointer with, so a program may call it while notifications arrive.
    virtual void SetObserver(ConnectionUiObserver* value) { observer = value; }
    ConnectionUiObserver* observer = nullptr;

    // Fired on the thread that calls HandleConnectionNotify, except 13 to 20, which the dongle's polling thread
    // fires.
    sigslot::qx_signal3<bool, tagVK_SEARCH_STOP_REASON, Terminal> SearchResultSignal;
    sigslot::qx_signal2<bool, tagVK_ERROR_ID> ClientConnectResultSignal;
    sigslot::qx_signal2<bool, tagVK_ERROR_ID> ClientDisconnectResultSignal;
    sigslot::qx_signal2<bool, tagVK_ERROR_ID> ServerDisconnectNotifySignal;
    sigslot::qx_signal3<bool, tagVK_ERROR_ID, uint32_t> VerifyResultSignal;
    sigslot::qx_signal2<bool, tagVK_ERROR_ID> ClientSendAuxResultSignal;
    sigslot::qx_signal2<bool, tagVK_ERROR_ID> ClientStopAuxResultSignal;
    sigslot::qx_signal0<> ServerSendAuxNotifySignal;
    sigslot::qx_signal0<> ServerStopAuxNotifySignal;
    sigslot::qx_signal2<tagVK_TERMINAL_CONF_STATE, tagVK_TERMINAL_AUX_STATE> ServerConfStateNotifySignal;
    sigslot::qx_signal2<bool, tagVK_ERROR_ID> ClientSendDataResultSignal;
    sigslot::qx_signal1<UpgradeInfo> UpgradeInfoNotifySignal;
    sigslot::qx_signal1<std::string> GetIpRespSignal;
    sigslot::qx_signal1<std::string> GetPSCRespSignal;
    sigslot::qx_signal1<std::string> GetESNRespSignal;
    sigslot::qx_signal0<> KeyEventSignal;
    sigslot::qx_signal0<> UnpairedNotifySignal;
    sigslot::qx_signal0<> UsbChannelBrokenSignal;
    sigslot::qx_signal1<int32_t> WifiStateRespSignal;
    sigslot::qx_signal0<> DiagnosisFinishRespSignal;
    sigslot::qx_signal1<ConnectionInfo> TerminalInfoResultSignal;
    sigslot::qx_signal0<> ConnectCodeStyleSignal;
    sigslot::qx_signal1<SearchProjectionCodeResult> SearchCodeResultSignal;
    sigslot::qx_signal1<YeltHttpDetectResult> YeltHttpDetectResultSignal;
};

// The connection manager's connection and share outcomes with the slot of Receiver each one goes to, for receivers
// that name their slots after the signals (the SDK facade, the Windows program's bridge): calls
// visit(signal, &Receiver::slot) for each, so that connecting and disconnecting walk the same list.
template <class Receiver, class Visit>
void VisitConnectionResultSlots(ConnectionMgr& m, Visit&& visit) {
    visit(m.ClientConnectResultSignal, &Receiver::OnClientConnectResultSignal);
    visit(m.ClientDisconnectResultSignal, &Receiver::OnClientDisconnectResultSignal);
    visit(m.ServerDisconnectNotifySignal, &Receiver::OnServerDisconnectNotifySignal);
    visit(m.VerifyResultSignal, &Receiver::OnVerifyResultSignal);
    visit(m.ClientSendAuxResultSignal, &Receiver::OnClientSendAuxResultSignal);
    visit(m.ClientStopAuxResultSignal, &Receiver::OnClientStopAuxResultSignal);
    visit(m.ServerSendAuxNotifySignal, &Receiver::OnServerSendAuxNotifySignal);
    visit(m.ServerStopAuxNotifySignal, &Receiver::OnServerStopAuxNotifySignal);
    visit(m.ServerConfStateNotifySignal, &Receiver::OnConfStateNotifySignal);
    visit(m.ClientSendDataResultSignal, &Receiver::OnClientSendDataResultSignal);
    visit(m.SearchCodeResultSignal, &Receiver::OnSearchCodeResultSignal);
}

}  // namespace connection

namespace webchannel {

class WebControlChannelUiObserver {
public:
    virtual ~WebControlChannelUiObserver() = default;
    virtual bool OnWebControlChannelNotification(void* item) = 0;
};

class CallControlUiObserver {
public:
    virtual ~CallControlUiObserver() = default;
    virtual bool OnCallControlNotification(void* item) = 0;
};

class WebControlChannelMgr {
public:
    virtual ~WebControlChannelMgr() = default;
    // Runs the handler of the item (a heap davo::framework::MsgItem the observer was given) on the calling
    // thread and frees the item; false for null, a type without a handler, or the handler's false.
    virtual bool HandleWebControlChannelNotify(void* item) = 0;
    virtual bool Init() = 0;
    virtual void DisconObserver() = 0;
    virtual bool CreateVirtualRemoteControlChannel(std::string address) = 0;
    virtual bool CloseVirtualRemoteControlChannel(std::string address) = 0;
    virtual bool MicControl(bool on) = 0;
    virtual bool SendEditContent(std::string content) = 0;
    virtual bool SetSpeakerVolume(uint32_t volume) = 0;
    virtual bool GetSpeakerInitVolume() = 0;
    virtual bool CameraControl(tagVK_WEB_CTRL_CAMCTRL_COMMAND command, tagVK_WEB_CTRL_CAMCTRL_STATE state) = 0;
    virtual bool VirtualRemoteControlWithKeyValue(tagVK_WEB_CTRL_KEYVALUE key, tagVK_WEB_CTRL_KEYSTATE state) = 0;

    VKClient* client = nullptr;
    // Installs or clears the program's observer. The managers made by the client do it under the mutex their
    // pump-thread hand-off reads the pointer with, so a program may call it while notifications arrive.
    virtual void SetObserver(WebControlChannelUiObserver* value) { observer = value; }
    WebControlChannelUiObserver* observer = nullptr;

    // Fired on the thread that calls HandleWebControlChannelNotify.
    sigslot::qx_signal2<bool, tagVK_ERROR_ID> VirtualRemoteControlChannelCreateResultSignal;
    sigslot::qx_signal2<bool, tagVK_ERROR_ID> VirtualRemoteControlChannelCloseResultSignal;
    sigslot::qx_signal2<bool, tagVK_ERROR_ID> VirtualRemoteControlChannelContinueStatusSignal;
    sigslot::qx_signal2<bool, short> SpeakerInitVolumeResultSignal;
    sigslot::qx_signal1<tagVK_MAILBOX_DATA> MailBoxDataSignal;
};

class CallControlMgr {
public:
    virtual ~CallControlMgr() = default;
    // As HandleWebControlChannelNotify, for the call control items.
    virtual bool HandleCallControlNotify(void* item) = 0;
    virtual bool Init() = 0;
    virtual void DisconObserver() = 0;
    virtual bool Call(std::string number) = 0;
    virtual bool CancelCall(uint32_t siteHandle) = 0;
    virtual bool SecondDial(std::string digits) = 0;
    virtual bool HangUpCall(uint32_t siteHandle) = 0;
    virtual bool EndConf() = 0;

    VKClient* client = nullptr;
    // Installs or clears the program's observer. The managers made by the client do it under the mutex their
    // pump-thread hand-off reads the pointer with, so a program may call it while notifications arrive.
    virtual void SetObserver(CallControlUiObserver* value) { observer = value; }
    CallControlUiObserver* observer = nullptr;

    // Fired on the thread that calls HandleCallControlNotify.
    sigslot::qx_signal2<tagVK_CALL_RESPONSE, tagVK_MAILBOX_DATA> CallResponseResultSignal;
};

}  // namespace webchannel

// The client object the programs obtain and start.
class VKClient {
public:
    // The one client of the process, made on the first call (any thread); never null.
    static PLUMET_API VKClient* GetClient();
    // Tunes the process's allocator for a day of connections (one arena, its thresholds fixed above a picture's
    // size): a host calls it first in main, before any thread of its own or of its toolkit allocates (an arena made
    // before stays, and the connections' threads go on using it). Init does it too, for a host that did not.
    static PLUMET_API void TuneAllocator();

    virtual ~VKClient() = default;
    virtual bool Init(tagPRODUCT_TYPE type) = 0;
    // Ends what Init started, the projection client among it (its threads joined); called before the host exits.
    virtual bool UnInit() = 0;
    virtual int32_t getCurrentSystemVersion() = 0;
    virtual std::string GetClientVersion() = 0;
    virtual void SetCloseButtonAction(tagCLOSE_BUTTON_ACTION action) = 0;
    virtual tagCLOSE_BUTTON_ACTION GetCloseButtonAction() = 0;
    virtual void SetIsWindowHiddenOnShare(bool hidden) = 0;
    virtual bool GetIsWindowHiddenOnShare() = 0;
    virtual bool SetYeltAddress(std::string address) = 0;
    virtual std::string GetYeltAddress() = 0;
    virtual bool SetYeltPort(std::string port) = 0;
    virtual std::string GetYeltPort() = 0;
    virtual bool SetYeltUnicode(std::string unicode) = 0;
    virtual std::string GetYeltUnicode() = 0;
    virtual bool GetAccelerateStatus() = 0;
    virtual void SetNeedAccelerateStatus(bool need) = 0;

    // Made by Init and owned by the client; null before. The programs, the SDK facade and the message pump read
    // the managers from here. A manager's object also derives from davo::framework::BusinessMsgCallback: the
    // pump hands it items through that interface.
    keltomanager::KELTOManager* keltoManager = nullptr;
    connection::ConnectionMgr* connectionMgr = nullptr;
    RecordMgr* recordMgr = nullptr;
    webchannel::WebControlChannelMgr* webControlChannelMgr = nullptr;
    webchannel::CallControlMgr* callControlMgr = nullptr;
};

}  // namespace uc::model

// The product type given to the client's last Init (a tagPRODUCT_TYPE value; 1 the USB dongle edition).
extern PLUMET_API int32_t g_ProductType;
// Set while the encoder is held at CIF: cleared by the client's Init, set or cleared by the terminal's debug
// command (type 0) on the message pump's thread, read by the codec policy on other threads.
extern PLUMET_API std::atomic<bool> g_isForceCIFflag;
// The Windows version code (0 XP, 1 Vista, 7, 8, 10, 11 newer): -1 here, which is no Windows, so the input
// replay takes its macOS form; a Windows code makes it take the Windows form.
extern PLUMET_API int32_t g_WINSystemType;
