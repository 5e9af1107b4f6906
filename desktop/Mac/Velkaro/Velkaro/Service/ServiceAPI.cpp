/*
 * Forwards the program's requests to the service component's client and reports back its immediate
 * answers. Each request fetches the client and the manager it needs anew and gives up with a
 * fallback value when either is null. Conversions to the component's records happen here, and
 * copies made of passwords and projection codes are wiped after the call. sharedInstance registers
 * the message slots, and uninitSDK takes them out before it ends the client.
 */
#include "Service/ServiceAPI.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>

#include "Manager/LumoraLogger.h"
#include "Manager/VKSupportFileManager.h"
#include "Model/SecureText.h"
#include "Model/StateManager.h"
#include "Service/DataTransformHelper.h"
#include "Service/ServiceSlots.h"
#include "Service/ServiceSlotsContainer.h"
#include "brinx/util/util_shared.h"
#include "plumet/ServiceModel.h"
#include "sarvoclient/kelto_sarvo_client.h"

#include "Common/Util/IPTool.h"

using uc::model::VKClient;

namespace {

// The server of the last reachability test as reported by the setters below; no value means none
// was reported, which differs from an empty text.
std::optional<std::string> g_httpDetectYeltAddress;
std::optional<std::string> g_httpDetectYeltPort;

VKClient* client() { return VKClient::GetClient(); }

// One message covers both a missing client and a missing connection manager. It is logged through
// "%s" so that a percent sign in it is not read as a format.
uc::model::connection::ConnectionMgr* connection(const char* failure) {
    VKClient* c = client();
    if (!c || !c->connectionMgr) {
        VKLogError("%s", failure);
        return nullptr;
    }
    return c->connectionMgr;
}

// A zero-terminated copy cut to fit the field.
template <size_t N>
void copyField(char (&field)[N], const std::string& text) {
    // One byte is kept for the terminator: for a 16-byte field, a 20-character text is cut to 15
    // characters and the zero goes to index 15. The cut is silent.
    const size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n);
    field[n] = 0;
}

std::string localAddress() { return IPTool::localIPForMac(); }

// A decimal port; 0 for anything else.
uint32_t portNumber(const std::string& text) { return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10)); }

// Gives one to nine digits without leading zeros: a draw of 42 becomes "42", so the length is not
// fixed.
std::string freshCode() {
    std::random_device rd;
    std::mt19937 gen(rd());
    std::uniform_int_distribution<uint32_t> pick(0, 999999999);
    return std::to_string(pick(gen));
}

// The pointer to member lets one function serve managers of different types. The client has to be
// tested before the member is read through it, and the two tests log different reasons.
template <class Manager>
Manager* webManager(Manager* VKClient::*member, const char* managerName, const char* operation) {
    VKClient* c = client();
    if (!c) {
        VKLogError("%s %s failed, because the VKClient is null", managerName, operation);
        return nullptr;
    }
    if (!(c->*member)) {
        VKLogError("%s %s failed, because the %s is null", managerName, operation, managerName);
        return nullptr;
    }
    return c->*member;
}

// Expands to a whole function body with its own returns and the locals m and r, so it can stand
// only once in a function and nothing may follow it. op has to be a string literal, because it is
// joined to the log format at compile time; call is pasted after "m->".
#define VK_WEB(op, call)                                                                                  \
    auto* m = webManager(&VKClient::webControlChannelMgr, "webControlChannelManager", op);               \
    if (!m) return false;                                                                                 \
    const bool r = m->call;                                                                               \
    VKLog("webControlChannelManager " op " result -> %d", r);                                            \
    return r

// The same body for the call control manager; a change to the logging or the null handling above
// belongs here too.
#define VK_CALL(op, call)                                                                                 \
    auto* m = webManager(&VKClient::callControlMgr, "callControlManager", op);                           \
    if (!m) return false;                                                                                 \
    const bool r = m->call;                                                                               \
    VKLog("callControlManager " op " result -> %d", r);                                                  \
    return r

}  // namespace

// ---- Start-up

bool ServiceAPI::initSDK() {
    // The support directory is checked before Init runs. False comes from a missing client or is
    // Init's own answer.
    VKClient* c = client();
    if (!c) return false;
    VKSupportFileManager::sharedInstance()->checkSupportDirectory();
    return c->Init(static_cast<tagPRODUCT_TYPE>(0));
}

namespace {
// Lets uninitSDK reach an existing facade without calling sharedInstance, which would create one
// and register slots during shutdown.
std::atomic<ServiceAPI*> g_facade{nullptr};
}  // namespace

ServiceAPI* ServiceAPI::sharedInstance() {
    // The language runs this initializer once even when several threads arrive together. The
    // pointer is stored only after registerSlots, so whoever reads it finds the registration done.
    static ServiceAPI* api = [] {
        auto* a = new ServiceAPI();  // lives until the process ends
        a->registerSlots();
        g_facade.store(a);
        return a;
    }();
    return api;
}

void ServiceAPI::uninitSDK() {
    // The slots go first, so they are already disconnected while the client shuts down. When
    // sharedInstance was never called there is nothing to take out, and the client is still ended.
    if (ServiceAPI* api = g_facade.load()) api->unregisterSlots();
    // The client's end ends the projection client with it, its threads joined.
    if (VKClient* c = client()) c->UnInit();
    VKLog("Service component ended");
}

// All slots are added first and connected in one step; a new kind of slot has to be added before
// connectAllSlots.
void ServiceAPI::registerSlots() {
    ServiceSlotsContainer::addSlot(brinx::SharedPtr<ServiceSlots::ISlotConnectable>(new ServiceSlots::ConnectionMsgSlot()));
    ServiceSlotsContainer::addSlot(
        brinx::SharedPtr<ServiceSlots::ISlotConnectable>(new ServiceSlots::WebControlChannelMsgSlot()));
    ServiceSlotsContainer::addSlot(brinx::SharedPtr<ServiceSlots::ISlotConnectable>(new ServiceSlots::CallControlMsgSlot()));
    ServiceSlotsContainer::connectAllSlots();
}

// Disconnecting comes first, while the container still holds the slots it has to disconnect.
void ServiceAPI::unregisterSlots() {
    ServiceSlotsContainer::disconnectAllSlots();
    ServiceSlotsContainer::removeAllSlots();
}

// The shared instance is not destroyed before the process ends, so its slots rely on uninitSDK
// rather than on this.
ServiceAPI::~ServiceAPI() { unregisterSlots(); }

// ---- Connection

#define VK_CONNECTION(failure, call)                                                                      \
    auto* m = connection(failure);                                                                        \
    if (!m) return false;                                                                                 \
    const bool r = m->call;                                                                               \
    VKLog("SDK method invoke result -> %d", r);                                                          \
    return r

// The macro supplies the whole body: false without a connection manager, otherwise the call's own
// answer after logging it.
bool ServiceAPI::requestStartSearchTerminals() {
    VK_CONNECTION("Start search failed, because the VKClient is null", StartSearchTerminals());
}

bool ServiceAPI::requestStopSearchTerminals() {
    VK_CONNECTION("Stop search failed, because the VKClient is null", StopSearchTerminals());
}

// An empty address is refused before the component is asked, so neither the connect style nor the
// component's state is touched.
bool ServiceAPI::requestConnectWithTerminal(const std::shared_ptr<VKTerminal>& terminal) {
    if (!terminal || terminal->ipAddress().empty()) {
        VKLogError("Connect failed, because, the ip address is empty");
        return false;
    }
    auto* m = connection("Connect failed, because the VKClient is null");
    if (!m) return false;
    // Set before ConnectTerminal so that whatever reads the style during the call already sees a
    // connection by address. It stays false even if the call then fails.
    StateManager::instance()->setConnectCodeStyle(false);
    uc::model::Terminal sdk;
    // The password does not travel with the terminal; it is handed over separately by
    // requestVerifyWithPassword.
    DataTransformHelper::sdkTerminal(sdk, terminal.get());
    const bool r = m->ConnectTerminal(sdk);
    VKLog("SDK method invoke result -> %d", r);
    return r;
}

// No value and an empty text both verify with an empty password; only the log tells them apart.
bool ServiceAPI::requestVerifyWithPassword(const std::optional<std::string>& password) {
    auto* m = connection("Verify failed, because the VKClient is null");
    if (!m) return false;
    if (!password) VKLog("Note! The password is nil, verify is going on with empty password");
    // A local copy that can be overwritten; the caller's own text is left as it is.
    std::string text = password.value_or(std::string());
    const bool r = m->VerifyConnection(text.c_str());
    // Has to wait until VerifyConnection returns, because the call reads this buffer through
    // c_str.
    VKWipeText(text);
    VKLog("SDK method invoke result -> %d", r);
    return r;
}

bool ServiceAPI::requestVerifyWithoutPassword() {
    VK_CONNECTION("Verify failed, because the VKClient is null", NoPassWordVerifyConnection());
}

bool ServiceAPI::requestDisconnect() {
    VK_CONNECTION("Disconnect failed, because the VKClient is null", DisconnectTermianl());
}

bool ServiceAPI::requestStartShare() { VK_CONNECTION("Request send data failed, because the VKClient is null", SendAux()); }

bool ServiceAPI::requestStopShare() { VK_CONNECTION("Request stop data failed, because the VKClient is null", StopAux()); }

bool ServiceAPI::requestUpgradeInfo() {
    VK_CONNECTION("Request upgrade info failed, because the VKClient is null",
                  RequestUpgradeInfo(static_cast<tagVK_DEV_TYPE>(3)));
}

// Without a manager the input comes back unchanged, so the caller has a text to work with either
// way.
std::string ServiceAPI::requestParseInputInfo(const std::string& text) {
    auto* m = connection("Parse input info failed, because the VKClient is null");
    if (!m) return text;
    return m->ParserInputInfo(text);
}

bool ServiceAPI::isValidIP(const std::string&) { return false; }

// Searches for a projection code on a server chosen by param. An empty serverPort selects the
// stored port and the client's lasting unique code; a given one, such as "8443", is used with
// param's address and a fresh code, and the stored settings are neither read nor changed.
bool ServiceAPI::requestConnectYelt(const YeltCodeParem* param) {
    auto* m = connection("Connect failed, because the VKClient is null");
    if (!m) return false;
    if (!param) {
        VKLogError("requestConnectYelt param is nil");
        return false;
    }
    // Not tested again, since connection() returns a manager only after finding the client.
    VKClient* c = client();
    // Drawn on every path, but dropped when a stored unique code turns out to exist.
    std::string code = freshCode();
    // Zeroed first, so fields not filled below and the bytes behind each text are 0.
    tagSEARCH_PROJECTION_CODE_PARAM record = {};
    copyField(record.acProjectionCode, param->projectionCode);
    uint32_t port = 0;
    // The port alone decides the branch: an address given without a port still lands here and is
    // combined with the stored port.
    if (param->serverPort.empty()) {
        // The stored settings: address and port, and the client's one unique code.
        port = portNumber(c->GetYeltPort());
        if (param->serverIp.empty()) {
            // No server from the last reachability test (an address, not a name, is never probed): the
            // configured one is asked, as it should be.
            VKLog("requestConnectYelt serverIp = NULL");
            copyField(record.acServerIp, c->GetYeltAddress());
        } else {
            copyField(record.acServerIp, param->serverIp);
        }
        // The first search saves its fresh code, so later searches through the stored settings
        // send the same one.
        const std::string stored = c->GetYeltUnicode();
        if (!stored.empty()) {
            copyField(record.acUniCode, stored);
        } else {
            c->SetYeltUnicode(code);
            copyField(record.acUniCode, code);
        }
    } else {
        copyField(record.acServerIp, param->serverIp);
        port = portNumber(param->serverPort);
        copyField(record.acUniCode, code);
    }
    copyField(record.acLocalIp, localAddress());
    record.uiServerPort = port;
    const bool r = m->SearchProjectCode(&record);
    VKLog("SDK method SearchProjectCode ret -> %d, local ip: %s, port: %u, server ip: %s", r, record.acLocalIp,
          record.uiServerPort, record.acServerIp);
    // Done after the component has read the record. Unlike a plain memset, explicit_bzero is not
    // optimized away even though the record is not read again. The log line above leaves the code
    // out.
    explicit_bzero(record.acProjectionCode, sizeof record.acProjectionCode);
    return r;
}

// Takes address and port from param as they are; unlike requestConnectYelt, it does not fall back
// to the stored settings.
bool ServiceAPI::TestYeltHTTPDetectReq(const YeltCodeParem* param) {
    auto* m = connection("TestYeltHTTPDetectReq failed, because the VKClient is null");
    if (!m) return false;
    if (!param) {
        VKLogError("TestYeltHTTPDetectReq param is nil");
        return false;
    }
    tagSARVO_HTTP_DETECT_PARAM record;
    std::memset(&record, 0, sizeof record);
    record.bIsIpv6 = 0;
    record.uiServerPort = portNumber(param->serverPort);
    copyField(record.acServerAddress, param->serverIp);
    copyField(record.acUrlPath, "yelt/wireless-projection-code/detect");
    const bool r = m->ClinetTestYeltHttpDetect(&record);
    VKLog("SDK method ClinetTestYeltHttpDetect ret -> %d", r);
    return r;
}

bool ServiceAPI::testSearchProjectionCode() {
    // "(null)" is for the log only; the parameter below gets an empty text instead.
    const std::string address = g_httpDetectYeltAddress.value_or("(null)");
    const std::string port = g_httpDetectYeltPort.value_or("(null)");
    VKLog("testSearchProjectionCode in %s  %s :", address.c_str(), port.c_str());
    YeltCodeParem param;
    // An unset port becomes empty, which makes requestConnectYelt use the stored port and, if the
    // address is unset too, the stored address.
    param.serverPort = g_httpDetectYeltPort.value_or(std::string());
    param.projectionCode = "907384";
    param.serverIp = g_httpDetectYeltAddress.value_or(std::string());
    VKLog("testSearchProjectionCode IP is %s, port is %s", address.c_str(), port.c_str());
    if (requestConnectYelt(&param)) return true;
    VKLog("requestConnectYelt:param erro");
    return false;
}

// ---- Yelt server settings

bool ServiceAPI::SetYeltAddress(const std::string& address) {
    // The null test short-circuits, so false means either no client or the client's own refusal.
    VKClient* c = client();
    return c && c->SetYeltAddress(address);
}

bool ServiceAPI::SetYeltPort(const std::string& port) {
    VKClient* c = client();
    return c && c->SetYeltPort(port);
}

// No value means there is no client; an empty text is the client's own answer.
std::optional<std::string> ServiceAPI::GetYeltAddress() {
    VKClient* c = client();
    if (!c) return std::nullopt;
    return c->GetYeltAddress();
}

std::optional<std::string> ServiceAPI::GetYeltPort() {
    VKClient* c = client();
    if (!c) return std::nullopt;
    return c->GetYeltPort();
}

// Counts bytes, not characters, and gives 0 both for an empty address and for a missing client.
size_t ServiceAPI::GetYeltAddressLength() {
    VKClient* c = client();
    return c ? c->GetYeltAddress().size() : 0;
}

// Kept in memory here and not passed on to the client's stored address, which SetYeltAddress
// changes. Passing no value clears it.
void ServiceAPI::setHttpDetectYeltAddress(const std::optional<std::string>& address) {
    VKLog("setHttpDetectYeltAdderss : %s", address ? address->c_str() : "(null)");
    g_httpDetectYeltAddress = address;
}

void ServiceAPI::setHttpDetectYeltPort(const std::optional<std::string>& port) {
    VKLog("setHttpDetectYeltPort : %s", port ? port->c_str() : "(null)");
    g_httpDetectYeltPort = port;
}

std::optional<std::string> ServiceAPI::getHttpDetectYeltAddress() { return g_httpDetectYeltAddress; }

std::optional<std::string> ServiceAPI::getHttpDetectYeltPort() { return g_httpDetectYeltPort; }

// ---- Settings

void ServiceAPI::setIsWindowHiddenOnShare(bool hidden) {
    VKClient* c = client();
    if (!c) {
        VKLogError("Set Window Hidden failed, because the VKClient is null");
        return;
    }
    c->SetIsWindowHiddenOnShare(hidden);
    VKLog("setIsWindowHiddenOnShare: %d", hidden);
}

// False can also mean that there is no client; only the log shows the difference.
bool ServiceAPI::isWindowHiddenOnShare() {
    VKClient* c = client();
    if (!c) {
        VKLogError("Get Window Hidden failed, because the VKClient is null");
        return false;
    }
    const bool hidden = c->GetIsWindowHiddenOnShare();
    VKLog("isWindowHiddenOnShare: %d", hidden);
    return hidden;
}

void ServiceAPI::setCloseButtonAction(int action) {
    VKLog("setCloseButtonAction: %d", action);
    VKClient* c = client();
    if (!c) {
        VKLogError("Set Close Action failed, because the VKClient is null");
        return;
    }
    // Anything but 1 is stored as 2, so 0 or 3 becomes 2.
    c->SetCloseButtonAction(static_cast<tagCLOSE_BUTTON_ACTION>(action == 1 ? 1 : 2));
}

int ServiceAPI::CloseButtonAction() {
    VKClient* c = client();
    if (!c) {
        VKLogError("Get Close Action failed, because the VKClient is null");
        return 2;
    }
    // Folded the same way on reading, and a missing client gives 2 as well, so callers only have
    // to handle 1 and 2.
    const int action = static_cast<int>(c->GetCloseButtonAction()) == 1 ? 1 : 2;
    VKLog("CloseButtonAction: %d", action);
    return action;
}

std::optional<std::string> ServiceAPI::getClientVersion() {
    VKClient* c = client();
    if (!c) {
        VKLogError("Get Client Version failed, because the VKClient is null");
        return std::nullopt;
    }
    const std::string version = c->GetClientVersion();
    VKLog("Client Version is %s", version.c_str());
    return version;
}

// ---- Record store

namespace {
// Unlike connection(), this logs nothing; the record methods report a missing store only through
// their return values.
uc::model::RecordMgr* records() {
    VKClient* c = client();
    return c ? c->recordMgr : nullptr;
}
}  // namespace

// Only address and name are kept; the terminal's password, status and address type do not reach
// the store.
bool ServiceAPI::addNewRecord(const std::shared_ptr<VKTerminal>& terminal) {
    uc::model::RecordMgr* m = records();
    if (!m) return false;
    uc::model::Record record;
    record.ipAddress = terminal ? terminal->ipAddress() : std::string();
    record.deviceName = terminal ? terminal->terminalName() : std::string();
    return m->AddRecord(record);
}

// The address is the only field filled in, so removal has to go by it; an empty one is refused
// beforehand.
bool ServiceAPI::removeRecordWithIPAddress(const std::string& address) {
    uc::model::RecordMgr* m = records();
    if (!m || address.empty()) return false;
    uc::model::Record record;
    record.ipAddress = address;
    return m->RemoveRecord(record);
}

bool ServiceAPI::updateRecordDeviceName(const std::string& name, const std::string& address) {
    uc::model::RecordMgr* m = records();
    if (!m || address.empty()) return false;
    return m->UpdateRecordDeviceNameByAddress(name, address);
}

// Null stands for three cases alike: no store, an empty address, or no record found.
std::shared_ptr<VKTerminal> ServiceAPI::fetchRecordWithIPAddress(const std::string& address) {
    uc::model::RecordMgr* m = records();
    if (!m || address.empty()) return nullptr;
    uc::model::Record record;
    if (!m->GetRecordByAddress(address, record)) return nullptr;
    return DataTransformHelper::terminalFromSDKRecord(record);
}

std::optional<std::vector<std::shared_ptr<VKTerminal>>> ServiceAPI::fetchAllRecords() {
    uc::model::RecordMgr* m = records();
    if (!m) return std::nullopt;
    std::vector<uc::model::Record> list;
    // A 0 from the store ends as no value, the same as a missing store, so callers do not get an
    // empty list from this branch.
    if (m->GetAllRecordList(list) == 0) return std::nullopt;
    std::vector<std::shared_ptr<VKTerminal>> out;
    for (const uc::model::Record& r : list) out.push_back(DataTransformHelper::terminalFromSDKRecord(r));
    return out;
}

// ---- Web control channel and call control

bool ServiceAPI::requestMicControl(bool on) { VK_WEB("MicControl", MicControl(on)); }

// Both numbers must already be values of the component's enumerations; the casts hand them on
// unchanged.
bool ServiceAPI::requestVirtualRemoteControlWithKeyValue(int32_t key, int32_t keyState) {
    VK_WEB("VirtualRemoteControlWithKeyValue",
           VirtualRemoteControlWithKeyValue(static_cast<tagVK_WEB_CTRL_KEYVALUE>(key),
                                            static_cast<tagVK_WEB_CTRL_KEYSTATE>(keyState)));
}

bool ServiceAPI::requestSendEditContent(const std::string& content) { VK_WEB("SendEditContent", SendEditContent(content)); }

// The volume is passed on as given; no range is applied on this side.
bool ServiceAPI::requestSetSpeakerVolume(uint32_t volume) { VK_WEB("SetSpeakerVolume", SetSpeakerVolume(volume)); }

bool ServiceAPI::requestGetSpeakerInitVolume() { VK_WEB("GetSpeakerInitVolume", GetSpeakerInitVolume()); }

// As with the remote-control keys, command and state are cast without being mapped.
bool ServiceAPI::requestCameraControl(int32_t command, int32_t state) {
    VK_WEB("CameraControl", CameraControl(static_cast<tagVK_WEB_CTRL_CAMCTRL_COMMAND>(command),
                                          static_cast<tagVK_WEB_CTRL_CAMCTRL_STATE>(state)));
}

bool ServiceAPI::requestCall(const std::string& number) { VK_CALL("Call", Call(number)); }

// The handle must be one the component knows; here it is neither looked up nor compared with a
// current call.
bool ServiceAPI::requestCancelCall(uint32_t siteHandle) { VK_CALL("CancelCall", CancelCall(siteHandle)); }

bool ServiceAPI::requestSecondDial(const std::string& digits) { VK_CALL("SecondDial", SecondDial(digits)); }

bool ServiceAPI::requestHangUpCall(uint32_t siteHandle) { VK_CALL("HangUpCall", HangUpCall(siteHandle)); }

bool ServiceAPI::requestEndConf() { VK_CALL("EndConf", EndConf()); }
