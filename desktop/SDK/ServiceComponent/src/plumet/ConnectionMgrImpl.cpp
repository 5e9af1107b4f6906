// The connection manager's requests: search, the typed address or projection code, connect, verify, share, stop,
// disconnect, upgrade and the access-server look-ups; the hand-off of events to the observer; capture control.
#include "ConnectionMgrImpl.h"

#include <string.h>

#include <cstring>
#include <memory>
#include <vector>

#include "DataCapture.h"
#include "ManagerItems.h"
#include "SoundStartHold.h"
#include "davocommon/LogFactory.h"
#include "plumet/DeviceGlobals.h"
#include "plumet/Profile.h"
#include "plumet/ScreenShootManager.h"
#include "plumet/VKUtil.h"
#include "plumet_log.h"

namespace uc::model::connection {

// The number of the current search, 0 before the first. It lies at namespace scope, not in the
// object, so all managers of the process share one count; the event handlers compare results
// against it.
uint32_t m_SearchID = 0;

namespace {

using plumet::LogError;
using plumet::LogInfo;

// The log category of the entry traces in this file.
constexpr const char* kCategory = "QorQX";

// A typed projection code ends with the verification code: logs show only its length.
std::string Masked(const std::string& text) { return std::string(text.size(), '*'); }

// What is connected to as the log shows it: a text without "." or ":" is a typed code that did not decode (after
// a terminal refused a password-free connection, say), masked like every other code.
std::string LoggableAddress(const std::string& address) {
    // An address that holds either sign is logged as it is, while a six-letter code becomes
    // "******". ParserInputInfo returns undecoded input unchanged, which is how a code can get
    // here as an address.
    return address.find_first_of(".:") == std::string::npos ? Masked(address) : address;
}

// For fixed-size fields that may be filled to the last byte without a terminator: reading stops at
// size at the latest.
std::string Bounded(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

void Wipe(std::string& text) {
    // Zeroes first, clears second: clear only sets the length to 0 and leaves the characters in
    // memory.
    explicit_bzero(text.data(), text.size());
    text.clear();
}

// The address number written lowest byte first.
std::string longIp2StringIp(uint32_t number) {
    // The shifts pick the bytes from the lowest up, whatever the machine's byte order: 0x04030201
    // gives 1, 2, 3 and 4 in that order. Both code parsers build their number to suit this.
    return std::to_string(number & 0xFF) + "." + std::to_string((number >> 8) & 0xFF) + "." +
           std::to_string((number >> 16) & 0xFF) + "." + std::to_string((number >> 24) & 0xFF);
}

// The usual base64 order, but with "@" for 62 and "$" for 63. Any other character counts as 0,
// just like "A", so a mistyped sign gives a different address and no error.
uint32_t Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<uint32_t>(c - 'A');
    if (c >= 'a' && c <= 'z') return static_cast<uint32_t>(c - 'a' + 26);
    if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0' + 52);
    if (c == '@') return 62;
    if (c == '$') return 63;
    return 0;
}

// The letter's digit in the alphabet a to z without o (o counts as n); other characters give what the sum gives.
int32_t Base25Digit(char c) {
    // Plain char is unsigned on some platforms; the cast gives characters above 127 the same digit
    // everywhere.
    const signed char s = static_cast<signed char>(c);
    // Letters before o are moved up by one, which closes the gap that o leaves: a gives 0, n and o
    // both 13, p 14 and z 24. Upper case isn't folded, so "A" (65) gives -32.
    const int32_t shifted = s < static_cast<signed char>('o') ? s + 1 : s;
    return shifted - 98;
}

using plumet::BoundedCopy;

}  // namespace

ConnectionMgrImpl::ConnectionMgrImpl(VKClient* owner) : m_mutex(QX_MutexCreate()) { client = owner; }

// UnInit comes first, while all members still exist. The mutex is freed last, since the observer
// hand-off and both observer setters use it; no other thread may be inside them any more.
ConnectionMgrImpl::~ConnectionMgrImpl() {
    UnInit();
    m_msgHandlerMap.clear();
    m_usbMsgMap.clear();
    Wipe(m_strConnectCode);
    QX_MutexFree(m_mutex);
}

// First half of an event's way: the item is offered to the observer, which can bring it to the
// thread where the handlers are to run. It gets the same mutex under which the observer is
// changed.
bool ConnectionMgrImpl::handle(davo::framework::MsgItem& item) {
    return plumet::HandToObserver(m_mutex, observer, &ConnectionUiObserver::OnConnectionNotification, item);
}

// Takes the mutex so that the pointer doesn't change while a holder of that mutex works with it.
// An observer has to be taken out this way before it is destroyed.
void ConnectionMgrImpl::DisconObserver() {
    QX_MutexLock(m_mutex);
    observer = nullptr;
    QX_MutexUnlock(m_mutex);
}

void ConnectionMgrImpl::SetObserver(ConnectionUiObserver* value) {
    QX_MutexLock(m_mutex);
    observer = value;
    QX_MutexUnlock(m_mutex);
}

// Second half of an event's way: runs the handler that the map holds for the item's type. The map
// is empty until Init has filled it.
bool ConnectionMgrImpl::HandleConnectionNotify(void* pItem) {
    return plumet::RunOwnedItem(*this, m_msgHandlerMap, pItem);
}

bool ConnectionMgrImpl::Init() {
    davo::util::FunctionEntryTrace trace("ConnectionMgrImpl::Init", kCategory);
    using namespace davo::framework;
    // Links each message type to its handler in the events file; a new event needs its line here
    // or its handler is never run. The assignment replaces the whole map, so calling Init again
    // leaves no duplicates.
    m_msgHandlerMap = {
        {MSGTYPE_SEARCH_RESULT, &ConnectionMgrImpl::processSearchResult},
        {MSGTYPE_SEARCH_STOP, &ConnectionMgrImpl::processSearchStop},
        {MSGTYPE_CLIENT_CONNECT, &ConnectionMgrImpl::processClientConnectNotify},
        {MSGTYPE_CLIENT_VERIFY_RESULT, &ConnectionMgrImpl::processClientVerifyResult},
        {MSGTYPE_CLIENT_DISCONNECT_RESULT, &ConnectionMgrImpl::processClientDisconnectResult},
        {MSGTYPE_CLIENT_SEND_AUX_RESULT, &ConnectionMgrImpl::processClientSendAuxResult},
        {MSGTYPE_CLIENT_STOP_AUX_RESULT, &ConnectionMgrImpl::processClientStopAuxResult},
        {MSGTYPE_CLIENT_SEND_DATA_RESULT, &ConnectionMgrImpl::processClientSendDataResult},
        {MSGTYPE_SERVER_DISCONNECT, &ConnectionMgrImpl::processServerDisconnectNotify},
        {MSGTYPE_SERVER_SEND_AUX, &ConnectionMgrImpl::processServerSendAuxNotify},
        {MSGTYPE_SERVER_STOP_AUX, &ConnectionMgrImpl::processServerStopAuxNotify},
        {MSGTYPE_SERVER_CONF_STATE, &ConnectionMgrImpl::processServerConfStateNotify},
        {MSGTYPE_UPGRADE_INFO, &ConnectionMgrImpl::processUpgradeInfoNotify},
        {MSGTYPE_TERMINAL_INFO_RESULT, &ConnectionMgrImpl::processTerminalInfoResult},
        {MSGTYPE_AUX_TOKEN_REQUEST_RESULT, &ConnectionMgrImpl::processAuxTokenRequestResult},
        {MSGTYPE_SEARCH_PROJECTION_CODE_RESULT, &ConnectionMgrImpl::processSearchProjectionResult},
        {MSGTYPE_YELT_HTTP_DETECT_RESULT, &ConnectionMgrImpl::processYeltHttpDetectResult},
    };
    InitUsb();
    return true;
}

// Also run by the destructor, so an owner that calls it earlier makes it run twice; what is added
// here has to bear that.
void ConnectionMgrImpl::UnInit() {
    davo::util::FunctionEntryTrace trace("ConnectionMgrImpl::UnInit", kCategory);
    UnInitUsb();
    // A program that ends while connected never handles the disconnect's answer: the hold of the output (a
    // connection of the sound server's, with its thread) ends with the client, not after the program's main.
    plumet::HoldSoundStart(false);
}

// Starts a search from this machine's own addresses. Found terminals arrive one by one in
// processSearchResult and the end in processSearchStop; the return value says only whether the
// search was started.
bool ConnectionMgrImpl::StartSearchTerminals() {
    davo::util::FunctionEntryTrace trace("ConnectionMgrImpl::StartSearchTerminals", kCategory);
    // Raised before the request, so answers to the previous search no longer match, even if they
    // come in while this one is being prepared.
    ++m_SearchID;
    tagSARVO_S_SEARCHDEV_INFO info;
    std::memset(&info, 0, sizeof info);

    std::vector<VKIPAddress> addresses;
    VKUtil::getAllLocalIPs(addresses);
    const bool ipv4 = VKUtil::hasIPv4(addresses);
    LogInfo("ConnectionMgrImpl::StartSearchTerminals", "[ConnectionMgr]SearchTerminals, IP count = " +
                                                           std::to_string(addresses.size()) +
                                                           " has IPv4 = " + std::to_string(ipv4 ? 1 : 0));
    std::string multicast;
    std::string broadcast;
    // One IPv4 address is enough to search by IPv4, with the multicast and broadcast addresses of
    // the settings. Only a machine without any uses IPv6, which has no broadcast, so that field
    // stays zero.
    if (ipv4) {
        multicast = gProfile.multicastIpv4Address;
        broadcast = gProfile.broadcastIpv4Address;
        VKUtil::strIP2scmIP(multicast, SARVO_E_IPV4, info.multicast_ip);
        VKUtil::strIP2scmIP(broadcast, SARVO_E_IPV4, info.broadcast_ip);
    } else {
        multicast = "ff16::1";
        VKUtil::strIP2scmIP(multicast, SARVO_E_IPV6, info.multicast_ip);
    }
    info.group_port = static_cast<uint16_t>(gProfile.groupPort);
    info.max_dev_num = static_cast<uint16_t>(gProfile.searchMaxTerminalNum);
    info.over_time = static_cast<uint16_t>(gProfile.searchOverTime);
    info.seach_id = m_SearchID;

    // Counts the slots filled, not the addresses looked at, so skipped ones leave no gaps in
    // local_addrs. With n slots, the search uses the first n fitting addresses and ignores the
    // rest.
    size_t taken = 0;
    for (const VKIPAddress& address : addresses) {
        if (taken == SARVO_SEARCH_LOCAL_ADDR_NUM) break;
        // The group address chosen above is an IPv4 one then, which can't be reached from an IPv6
        // address.
        if (ipv4 && address.type == SARVO_E_IPV6) continue;
        LogInfo("ConnectionMgrImpl::StartSearchTerminals", "[ConnectionMgr]SearchTerminals, local ip -> " + address.address);
        info.local_addrs[taken].local_get = 1;
        VKUtil::strIP2scmIP(address.address, static_cast<tagSARVO_E_IP_PROTOCOL_TYPE>(address.type),
                            info.local_addrs[taken].local_addr);
        ++taken;
    }
    const uint32_t ret = kelto_sarvo_start_search_dev(&info);
    LogInfo("ConnectionMgrImpl::StartSearchTerminals",
            "[ConnectionMgr]SearchTerminals , kelto_sarvo_start_search_dev with multicast ip ->" + multicast +
                (ipv4 ? ", broadcast ip ->" + broadcast : std::string()) + ", ret = " + std::to_string(ret));
    return ret == 0;
}

// Leaves m_SearchID as it is, so results of this search that are still on their way are accepted
// until the next one starts.
bool ConnectionMgrImpl::StopSearchTerminals() {
    davo::util::FunctionEntryTrace trace("ConnectionMgrImpl::StopSearchTerminals", kCategory);
    const uint32_t ret = kelto_sarvo_stop_search_dev();
    LogInfo("ConnectionMgrImpl::StopSearchTerminals",
            "[ConnectionMgr]StopSearchTerminals , kelto_sarvo_stop_search_dev ret = " + std::to_string(ret));
    return ret == 0;
}

// Decides whether the user typed an address or a projection code, and gives back what to connect
// to. A text with "." or ":" is an address as it stands. Anything else is tried as a code; if that
// fails the text itself is returned, so the caller always has something to connect to.
std::string ConnectionMgrImpl::ParserInputInfo(std::string input) {
    davo::util::FunctionEntryTrace trace("ConnectionMgrImpl::ParserInputInfo", kCategory);
    if (input.empty()) return std::string();
    if (input.find_first_of(".:") != std::string::npos) {
        m_bConnectCode = false;
        return input;
    }
    std::string address = parseConnectCodeInfo(input);
    // Set for a decoded code even if it has no verification part; m_strConnectCode is empty then,
    // and processClientConnectNotify looks at both.
    m_bConnectCode = !address.empty();
    return address.empty() ? input : address;
}

// Tells the two code forms apart by length alone, once the spaces are out. Six base64-like or
// eight letter characters give the address, and a verification code of 3 or 6 more may follow: 6,
// 9, 12 or 8, 11, 14 in all. So 7, 10, 13 and anything above 14 give an empty address.
std::string ConnectionMgrImpl::parseConnectCodeInfo(const std::string& input) {
    const char* op = "ConnectionMgrImpl::parseConnectCodeInfo";
    // The code of an earlier input goes first. The parsers store a new one only if the input has
    // it, so an old one would otherwise be used for the new terminal.
    Wipe(m_strConnectCode);
    LogInfo(op, "input = " + Masked(input));
    std::string code;
    // With the space reserved, push_back never has to move the text, which would leave parts of
    // the code in freed memory that the wipe at the end can't reach.
    code.reserve(input.size());
    for (char c : input) {
        if (c != ' ') code.push_back(c);
    }
    LogInfo(op, "inputStr = " + Masked(code));
    const size_t n = code.size();
    std::string address;
    if (n <= 5) {
        LogError(op, "[ConnectionMgr]parseConnectCodeInfo , connect code input is wrong.");
    } else if (n == 6 || n == 9 || n == 12) {
        address = parseProjectionCodeSimilarBase64(code);
    } else if (n == 8 || n == 11 || n == 14) {
        address = parseProjectionCodeSimilarBase25(code);
    } else {
        LogError(op, "[ConnectionMgr]parseConnectCodeInfo, projection code input is wrong.");
    }
    explicit_bzero(code.data(), code.size());
    return address;
}

// Needs at least six characters, which the caller's length check ensures. Five of them give 6 bits
// each from the top, 30 in all, and the last one the remaining 2. "BAAAAB" gives 1 << 26 | 1 =
// 0x04000001, which longIp2StringIp writes as 1, 0, 0 and 4.
std::string ConnectionMgrImpl::parseProjectionCodeSimilarBase64(const std::string& code) {
    // The sixth character gives the two lowest bits; a larger value overlaps the fifth's and is OR-ed in as is.
    const uint32_t number = Base64Value(code[5]) | (Base64Value(code[4]) << 2) | (Base64Value(code[3]) << 8) |
                            (Base64Value(code[2]) << 14) | (Base64Value(code[1]) << 20) |
                            (Base64Value(code[0]) << 26);
    // What follows the address part is the verification code; it waits in the member until the
    // connection stands.
    if (code.size() > 6) m_strConnectCode = code.substr(6);
    std::string address = longIp2StringIp(number);
    LogInfo("ConnectionMgrImpl::parseProjectionCodeSimilarBase64",
            "[ConnectionMgr]parseProjectionCodeSimilarBase64 , real ip  = " + address);
    return address;
}

// Each pair of letters is one byte, and the first pair is the first number of the address. "ka" is
// 25 * 10 + 0 = 250. The caller's length check ensures the eight letters read here.
std::string ConnectionMgrImpl::parseProjectionCodeSimilarBase25(const std::string& code) {
    uint32_t number = 0;
    for (uint32_t k = 0; k < 4; ++k) {
        const int32_t byte = 25 * Base25Digit(code[2 * k]) + Base25Digit(code[2 * k + 1]);
        // A pair worth more than 255 carries into the next byte (32-bit arithmetic).
        number += static_cast<uint32_t>(byte) << (8 * k);
    }
    if (code.size() > 8) m_strConnectCode = code.substr(8);
    std::string address = longIp2StringIp(number);
    LogInfo("ConnectionMgrImpl::parseProjectionCodeSimilarBase25",
            "[ConnectionMgr]parseProjectionCodeSimilarBase25 , real ip  = " + address);
    return address;
}

// The way in for a connection the user asks for. It grants one retry and forgets an earlier
// disconnect, then tries the ports of the settings. The retry itself uses the other overload, so
// that neither value is reset by it.
bool ConnectionMgrImpl::ConnectTerminal(Terminal terminal) {
    davo::util::FunctionEntryTrace trace("ConnectionMgrImpl::ConnectTerminal", kCategory);
    m_reconnectsLeft = 1;
    m_bUserDisconnect = false;
    return ConnectTerminal(std::move(terminal), static_cast<uint32_t>(gProfile.tcpPort),
                           static_cast<uint32_t>(gProfile.httpsPort));
}

// Sends the connection request on the given ports. True means only that the library took it;
// processClientConnectNotify gets the outcome.
bool ConnectionMgrImpl::ConnectTerminal(Terminal terminal, uint32_t ctrlPort, uint32_t httpsPort) {
    const char* op = "ConnectionMgrImpl::ConnectTerminal";
    // Nothing is known of this terminal until its information arrives. The last known version is
    // kept apart, for the case that the old connection still stands.
    m_eSolutionVersion = VK_E_SOLUTION_VERSION_UNKNOWN;
    // Remembered with the ports actually used, because the retry and the disconnect name the
    // terminal from here. This happens before the check below, so after an attempt with an empty
    // address DisconnectTermianl refuses too.
    m_connectedTerminal.ipType = terminal.ipType;
    m_connectedTerminal.ipAddress = terminal.ipAddress;
    m_connectedTerminal.terminalName = terminal.terminalName;
    m_connectedTerminal.ctrlPort = static_cast<int32_t>(ctrlPort);
    m_connectedTerminal.httpsPort = static_cast<int32_t>(httpsPort);
    if (terminal.ipAddress.empty()) {
        LogError(op, "[ConnectionMgr]ConnectTerminal failed, because ip address is empty");
        return false;
    }
    tagSARVO_S_CONNECTDEV_INFO info;
    BoundedCopy(info.dev_addr, terminal.ipAddress);
    info.ctrl_port = ctrlPort;
    info.data_port = httpsPort;
    const uint32_t ret = kelto_sarvo_connect_dev(&info);
    LogInfo(op, "[ConnectionMgr]ConnectTerminal with ip -> " + LoggableAddress(terminal.ipAddress) + ", tcp port -> " +
                    std::to_string(ctrlPort) + ", https port -> " + std::to_string(httpsPort) +
                    ", kelto_sarvo_connect_dev ret = " + std::to_string(ret));
    return ret == 0;
}

// Asks for access without a password, in place of VerifyConnection; the return value covers the
// sending alone.
bool ConnectionMgrImpl::NoPassWordVerifyConnection() {
    davo::util::FunctionEntryTrace trace("ConnectionMgrImpl::NoPassWordVerifyConnection", kCategory);
    const uint32_t ret = kelto_sarvo_no_password_connect();
    LogInfo("ConnectionMgrImpl::NoPassWordVerifyConnection",
            "[ConnectionMgr]NoPassWordVerifyConnection, kelto_sarvo_no_password_connect, ret = " +
                std::to_string(ret));
    return ret == 0;
}

// Tells the library whether a presentation fills the screen, as 1 or 0.
bool ConnectionMgrImpl::PPTIsFullScreenConnection(bool fullScreen) {
    davo::util::FunctionEntryTrace trace("ConnectionMgrImpl::PPTIsFullScreenConnection", kCategory);
    const uint32_t ret = kelto_sarvo_sharing_ppt(fullScreen ? 1u : 0u);
    LogInfo("ConnectionMgrImpl::PPTIsFullScreenConnection",
            "[ConnectionMgr]PPTIsFullScreenConnection, kelto_sarvo_sharing_ppt, ret = " + std::to_string(ret) +
                "input :" + std::to_string(fullScreen ? 1 : 0));
    return ret == 0;
}

// Sends the user name and password to the terminal. True means that they were sent; whether they
// were accepted comes with processClientVerifyResult. The caller keeps its own copy of the
// password and has to wipe it itself.
bool ConnectionMgrImpl::VerifyConnection(const char* password) {
    davo::util::FunctionEntryTrace trace("ConnectionMgrImpl::VerifyConnection", kCategory);
    const char* op = "ConnectionMgrImpl::VerifyConnection";
    tagSARVO_S_AUTH_INFO auth;
    std::memset(&auth, 0, sizeof auth);
    // A text that does not fit would go out as an empty password and burn an attempt at the terminal.
    if (password == nullptr || strnlen(password, sizeof auth.user_pwd) >= sizeof auth.user_pwd) {
        LogError(op, "[ConnectionMgr]VerifyConnection, the password is missing or longer than " +
                         std::to_string(sizeof auth.user_pwd - 1) + " characters; nothing sent");
        return false;
    }
    std::memcpy(auth.user_name, kUserName, std::strlen(kUserName));
    std::memcpy(auth.user_pwd, password, std::strlen(password));
    const uint32_t ret = kelto_sarvo_auth(&auth);
    LogInfo(op, "[ConnectionMgr]VerifyConnection, kelto_sarvo_auth, ret = " + std::to_string(ret));
    // The password lies in this local structure, which would otherwise stay readable on the stack
    // after the return.
    explicit_bzero(&auth, sizeof auth);
    return ret == 0;
}

// Ends the connection to the terminal last passed to ConnectTerminal, named by the same address
// and ports. Capture and sound hold aren't touched here; processClientDisconnectResult ends them
// when the answer arrives.
bool ConnectionMgrImpl::DisconnectTermianl() {
    davo::util::FunctionEntryTrace trace("ConnectionMgrImpl::DisconnectTermianl", kCategory);
    const char* op = "ConnectionMgrImpl::DisconnectTermianl";
    if (m_connectedTerminal.ipAddress.empty()) {
        LogError(op, "[ConnectionMgr]DisconnectTermianl failed, because ip address is empty");
        return false;
    }
    // Set before the request, so that a connection failure reported from now on isn't answered
    // with a retry the user no longer wants. The next ConnectTerminal without ports clears it.
    m_bUserDisconnect = true;
    tagSARVO_S_CONNECTDEV_INFO info;
    BoundedCopy(info.dev_addr, m_connectedTerminal.ipAddress);
    info.ctrl_port = static_cast<uint32_t>(m_connectedTerminal.ctrlPort);
    info.data_port = static_cast<uint32_t>(m_connectedTerminal.httpsPort);
    const uint32_t ret = kelto_sarvo_disconnect_dev(&info);
    LogInfo(op, "[ConnectionMgr]DisconnectTermianl, kelto_sarvo_disconnect_dev with ip -> " +
                    LoggableAddress(m_connectedTerminal.ipAddress) + ", ret = " + std::to_string(ret));
    return ret == 0;
}

// Begins a share. For "3.0" the way is requestAuxToken, processAuxTokenRequestResult,
// sendSarvoAux; other versions go to sendSarvoAux at once. In both cases
// processClientSendAuxResult gets the terminal's answer.
bool ConnectionMgrImpl::SendAux() {
    davo::util::FunctionEntryTrace trace("ConnectionMgrImpl::SendAux", kCategory);
    // A "3.0" terminal shares only after it granted a token; the request follows the token's arrival.
    if (m_eSolutionVersion == VK_E_SOLUTION_VERSION_3) return requestAuxToken();
    return sendSarvoAux();
}

bool ConnectionMgrImpl::requestAuxToken() {
    const uint32_t ret = kelto_sarvo_req_aux_token();
    LogInfo("ConnectionMgrImpl::requestAuxToken",
            "[ConnectionMgr]requestAuxToken, kelto_sarvo_req_aux_token ret = " + std::to_string(ret));
    return ret == 0;
}

bool ConnectionMgrImpl::sendSarvoAux() {
    const uint32_t ret = kelto_sarvo_notify_dev_send();
    LogInfo("ConnectionMgrImpl::sendSarvoAux",
            "[ConnectionMgr]SendAux, kelto_sarvo_notify_dev_send ret = " + std::to_string(ret));
    // Only "3.0" starts its capture here, and only if the request went out;
    // processClientSendAuxResult stops it again should the terminal refuse. For "2.0" or an empty
    // version it has run since the verification.
    if (ret == 0 && m_eSolutionVersion == VK_E_SOLUTION_VERSION_3) startCapture();
    return ret == 0;
}

// Ends the share but not the connection. Only for "3.0" does the capture stop here; for other
// versions just the request is sent.
bool ConnectionMgrImpl::StopAux() {
    davo::util::FunctionEntryTrace trace("ConnectionMgrImpl::StopAux", kCategory);
    const uint32_t ret = kelto_sarvo_notify_dev_stop_send();
    LogInfo("ConnectionMgrImpl::StopAux",
            "[ConnectionMgr]StopAux, kelto_sarvo_notify_dev_stop_send ret = " + std::to_string(ret));
    if (m_eSolutionVersion == VK_E_SOLUTION_VERSION_3) {
        // The stop, on the client's thread, sends what played up to it, which the loopback still has to record:
        // the sound stops with the stop's result.
        if (ret == 0) m_soundAfterStop = true;
        stopCapture(ret != 0);
    }
    return ret == 0;
}

void ConnectionMgrImpl::startCapture() {
    // A share begun before the last one's stop was answered: that share's sound ends first, and this one's
    // packets begin afresh.
    endStoppedSound();
    // The flag tells the rest of the program that a share runs, such as the configuration manager
    // when acceleration changes. It is set before the first picture can be taken.
    gProfile.capturing.store(1);
    // The same choice is made in stopCapture; it must not change while a share runs, or the stop
    // would go to the capturer that was never started.
    if (g_shareCapture.load() == ShareCapture::kDataCapture) {
        // The Windows program's pictures; the sound goes the one way both programs take it.
        DataCapture::GetInstance()->StartFrames();
        ScreenShootManager::sharedInstance()->shareSound(true);
        return;
    }
    ScreenShootManager::sharedInstance()->startScreenShootWithWindowID(0);
}

// Stops the pictures and, if withSound is true, the sound as well. With false the sound runs on
// until endStoppedSound or a later stop with sound.
void ConnectionMgrImpl::stopCapture(bool withSound) {
    gProfile.capturing.store(0);
    // The sound ends right here, so nothing may be left for endStoppedSound: a late answer to the
    // old stop would otherwise silence the next share.
    if (withSound) m_soundAfterStop = false;
    if (g_shareCapture.load() == ShareCapture::kDataCapture) {
        DataCapture* data = DataCapture::GetInstance();
        data->StopFrames();
        // Emptied after the frames have stopped, so pictures of this share don't wait in the queue
        // for the next one.
        data->ClearCaptureImageQuene();
        if (withSound) ScreenShootManager::sharedInstance()->shareSound(false);
        return;
    }
    ScreenShootManager::sharedInstance()->closeScreenShoot(withSound);
}

void ConnectionMgrImpl::endStoppedSound() {
    // Reads and clears the flag in one step. Of the callers, startCapture and the two stop
    // handlers, only the first one after a StopAux ends the sound; for the others the flag is
    // already false.
    if (m_soundAfterStop.exchange(false)) ScreenShootManager::sharedInstance()->shareSound(false);
}

// Asks the terminal for the client version it offers to this type of device;
// processUpgradeInfoNotify gets the answer and compares.
bool ConnectionMgrImpl::RequestUpgradeInfo(tagVK_DEV_TYPE type) {
    davo::util::FunctionEntryTrace trace("ConnectionMgrImpl::RequestUpgradeInfo", kCategory);
    const uint32_t ret = kelto_sarvo_get_upgrade_info(static_cast<uint32_t>(type));
    LogInfo("ConnectionMgrImpl::RequestUpgradeInfo",
            "[ConnectionMgr]RequestUpgradeInfo, kelto_sarvo_get_upgrade_info ret = " + std::to_string(ret));
    return ret == 0;
}

// Looks a projection code up at the access server. The request needs all four texts and a port; if
// one is missing nothing is sent and no signal will follow. Otherwise
// processSearchProjectionResult receives the address and key.
bool ConnectionMgrImpl::SearchProjectCode(const tagSEARCH_PROJECTION_CODE_PARAM* param) {
    davo::util::FunctionEntryTrace trace("ConnectionMgrImpl::SearchProjectCode", kCategory);
    const char* op = "ConnectionMgrImpl::SearchProjectCode";
    if (param == nullptr || param->acProjectionCode[0] == '\0' || param->acUniCode[0] == '\0' ||
        param->acLocalIp[0] == '\0' || param->acServerIp[0] == '\0' || param->uiServerPort == 0) {
        LogInfo(op, "ConnectionMgrImpl::SearchProjectCode checkparma erro ");
        return false;
    }
    const uint32_t ret = kelto_sarvo_search_projection_code(param);
    // The fields are fixed-size arrays, so Bounded limits the reading, and of the projection code
    // only the length is logged.
    LogInfo(op, "kelto_sarvo_search_projection_code result : " + std::to_string(ret) + " yeltServerIP:" +
                    Bounded(param->acServerIp, sizeof param->acServerIp) + "connect ProjectionCode:" +
                    Masked(Bounded(param->acProjectionCode, sizeof param->acProjectionCode)));
    return ret == 0;
}

// Probes whether the access server answers at the given address, port and path. The address and
// the path are required, while the port is passed on unchecked. processYeltHttpDetectResult gets
// the outcome.
bool ConnectionMgrImpl::ClinetTestYeltHttpDetect(const tagSARVO_HTTP_DETECT_PARAM* param) {
    davo::util::FunctionEntryTrace trace("ConnectionMgrImpl::ClinetTestYeltHttpDetect", kCategory);
    const char* op = "ConnectionMgrImpl::ClinetTestYeltHttpDetect";
    if (param == nullptr || param->acServerAddress[0] == '\0' || param->acUrlPath[0] == '\0') {
        LogInfo(op, "ConnectionMgrImpl::ClinetTestYeltHttpDetect checkparma erro ");
        return false;
    }
    tagSARVO_S_YELT_DETECT_PARAM detect;
    std::memset(&detect, 0, sizeof detect);
    detect.bIsIpv6 = param->bIsIpv6;
    // Copies the whole source array, including what follows the text's end. The size is that of
    // the source, so the target field must never be made smaller than it; the same goes for the
    // server address.
    std::memcpy(detect.acYeltUrl, param->acUrlPath, sizeof param->acUrlPath);
    std::memcpy(detect.acServerDomain, param->acServerAddress, sizeof param->acServerAddress);
    detect.uiServerPort = param->uiServerPort;
    LogInfo(op, "!Before Client Yelt Http DetectReq  m_strYeltAddress = " + std::string(detect.acServerDomain) +
                    "m_strYeltPort = " + std::to_string(detect.uiServerPort) + "  acurlpath : " +
                    std::string(detect.acYeltUrl));
    const uint32_t ret = kelto_sarvo_yelt_detect(&detect);
    LogInfo(op, "kelto_sarvo_yelt_detect result : " + std::to_string(ret));
    return ret == 0;
}

uint8_t ConnectionMgrImpl::GetServerConfState() { return m_serverConfState; }

// The text as the terminal last reported it. ConnectTerminal doesn't clear it, unlike
// m_eSolutionVersion, so during a new attempt it still names the previous terminal's version.
std::string ConnectionMgrImpl::GetSolutionVersion() { return m_strSolutionVersion; }

}  // namespace uc::model::connection
