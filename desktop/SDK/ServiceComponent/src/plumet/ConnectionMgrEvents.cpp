// The connection manager's event handlers: each reads the item's XML (missing elements take their defaults),
// updates the connection state, acts where the protocol needs it and fires its signal on the calling thread.
#include <malloc.h>
#include <string.h>

#include "ConnectionMgrImpl.h"
#include "ManagerItems.h"
#include "SoundStartHold.h"
#include "VKClientImpl.h"
#include "davocommon/LogFactory.h"
#include "plumet/InertText.h"
#include "plumet/Profile.h"
#include "plumet/VKUtil.h"
#include "plumet_log.h"

namespace uc::model::connection {

namespace {

using plumet::LogError;
using plumet::LogInfo;

// The log category of the handlers' entry traces.
constexpr const char* kCategory = "QorQX";

using Reader = plumet::ItemReader;

// A plain cast without a range check: a code the enumeration doesn't name passes through to the
// signal's handlers, which need a default case for it.
tagVK_ERROR_ID ErrorId(uint32_t code) { return static_cast<tagVK_ERROR_ID>(code); }

// What the connection's threads freed goes back to the system at its end: the allocator keeps free pages for the
// allocations to come (the programs' start tunes it so, VKClient::TuneAllocator), and between two connections
// they would only hold the resident size up. The next connection takes pages again as it allocates; nothing of a
// share's pace depends on it.
void ReturnFreedMemory() { (void)malloc_trim(0); }

// Compares whole texts, so "3.0.1" or "3" counts as unknown, not as version 3. An empty text is
// kept apart from unknown because processClientVerifyResult treats a terminal that names no
// version like a "2.0" one and starts the capture for it.
tagVK_SOLUTION_VERSION parseSolutionVersion(const std::string& text) {
    if (text.empty()) return VK_E_SOLUTION_VERSION_NONE;
    if (text == "2.0") return VK_E_SOLUTION_VERSION_2;
    if (text == "3.0") return VK_E_SOLUTION_VERSION_3;
    return VK_E_SOLUTION_VERSION_UNKNOWN;
}

// "0" gives 0, "1" gives 1, anything else 2 (verify mode, share status, ascend in conference).
int32_t parseTriState(const std::string& text) {
    // A missing element reads as an empty text and so gives 2, the same as an unexpected value.
    if (text == "0") return 0;
    if (text == "1") return 1;
    return 2;
}

// Where the terminal's conference state and solution version go next: the owning client's configuration
// manager; an owner that is not the service component's client, or has none yet, is logged and skipped.
CConfigManager* OwnersConfigManager(VKClient* owner, const char* op) {
    // dynamic_cast gives null both for a null owner and for one of another class, so this single
    // check covers the two. Callers must still test the result, as the configuration manager
    // itself may be null.
    auto* impl = dynamic_cast<VKClientImpl*>(owner);
    if (impl == nullptr) {
        LogError(op, "clientImpl is NULL");
        return nullptr;
    }
    if (impl->ConfigManager() == nullptr) LogError(op, "clientImpl ->configManager is NULL");
    return impl->ConfigManager();
}

}  // namespace

// Turns one found terminal into a signal, unless it belongs to an earlier search. The port is read
// for the log only and isn't part of the Terminal handed on.
bool ConnectionMgrImpl::processSearchResult(const davo::framework::MsgItem& item) {
    davo::util::FunctionEntryTrace trace("ConnectionMgrImpl::processSearchResult", kCategory);
    const char* op = "ConnectionMgrImpl::processSearchResult";
    Reader xml(item);
    const uint32_t ipType = xml.Number("iptype", 0);
    const std::string address = xml.Text("ipaddress");
    const uint32_t port = xml.Number("port", 0);
    const std::string name = xml.Text("name");
    const uint32_t status = xml.Number("status", 0);
    const uint32_t searchId = xml.Number("searchid", 0);
    LogInfo(op, "[ConnectionMgr] processSearchResult: iptype = " + std::to_string(ipType) + ", ipaddress = " +
                    address + ", port = " + std::to_string(port) + ", name = " + name + ", status = " +
                    std::to_string(status) + ", searchid = " + std::to_string(searchId));
    // StartSearchTerminals raises m_SearchID before each search. If search 5 is running and a late
    // answer to search 4 comes in, it is dropped here, so that the list on screen doesn't mix two
    // searches.
    if (searchId != m_SearchID) {
        LogInfo(op, "[ConnectionMgr] processSearchResult: The result's search id isn't equal to m_searchid ->" +
                        std::to_string(m_SearchID));
        return true;
    }
    Terminal terminal;
    terminal.ipType = static_cast<tagSARVO_E_IP_PROTOCOL_TYPE>(ipType);
    terminal.ipAddress = address;
    // The name is whatever the terminal calls itself, so it passes through InertDirectionControls
    // before a handler can show it.
    terminal.terminalName = plumet::InertDirectionControls(name);
    terminal.status = static_cast<int32_t>(status);
    // One signal serves results and the end of the search: false as the first argument means that
    // the terminal counts and the stop reason is a mere filler. processSearchStop sends true, a
    // real reason and an empty terminal.
    SearchResultSignal.emit(false, VK_E_SEARCH_STOP_CLIENT_END, terminal);
    return true;
}

bool ConnectionMgrImpl::processSearchStop(const davo::framework::MsgItem& item) {
    davo::util::FunctionEntryTrace trace("ConnectionMgrImpl::processSearchStop", kCategory);
    Reader xml(item);
    const uint32_t reason = xml.Number("reason", VK_E_SEARCH_STOP_UNKNOWN);
    const uint32_t searchId = xml.Number("searchid", 0);
    LogInfo("ConnectionMgrImpl::processSearchStop", "[ConnectionMgr] processSearchStop: reason = " +
                                                        std::to_string(reason) + ", searchid = " +
                                                        std::to_string(searchId));
    SearchResultSignal.emit(true, static_cast<tagVK_SEARCH_STOP_REASON>(reason), Terminal());
    return true;
}

// Settles the outcome of a connection attempt in a fixed order: restore the version, retry on the
// other ports, hold the sound output, verify with a code, or else report to the handlers. A path
// that returns early doesn't fire ClientConnectResultSignal.
bool ConnectionMgrImpl::processClientConnectNotify(const davo::framework::MsgItem& item) {
    davo::util::FunctionEntryTrace trace("ConnectionMgrImpl::processClientConnectNotify", kCategory);
    const char* op = "ConnectionMgrImpl::processClientConnectNotify";
    Reader xml(item);
    const uint32_t error = xml.Number("errorcode", VK_E_ERROR_NOT_REPORTED);
    const bool success = error == VK_E_ERROR_SUCCESS;
    LogInfo(op, "[ConnectionMgr] processClientConnectNotify: errorcode = " + std::to_string(error));
    if (error == VK_E_ERROR_IN_CONNECTION) {
        // ConnectTerminal set the version to unknown when the attempt began. This error says that
        // a connection already stands, so the version learned for it is put back; otherwise
        // SendAux would treat a "3.0" terminal as one that needs no token.
        m_eSolutionVersion = m_eLastSolutionVersion;
        LogInfo(op, "[ConnectionMgr] processClientConnectNotify: errorcode is SARVO_E_ERROR_IN_CONNECTION use last "
                    "version");
    }
    // A failed attempt is repeated once on the compatible ports, provided the terminal isn't known
    // to speak "2.0" or "3.0" and the user hasn't disconnected meanwhile. Handlers hear nothing of
    // the first failure; they get the outcome of the second attempt.
    if (m_eSolutionVersion != VK_E_SOLUTION_VERSION_2 && m_eSolutionVersion != VK_E_SOLUTION_VERSION_3 &&
        error == VK_E_ERROR_CONNECT_FAIL && m_reconnectsLeft > 0 && !m_bUserDisconnect) {
        // Counted down before the new attempt. The overload with ports leaves the counter alone,
        // while the one without ports would set it back to 1 and the retries would never end.
        --m_reconnectsLeft;
        LogInfo(op, "[ConnectionMgr] processClientConnectNotify: Retry to connect compatible port");
        // The terminal is passed by value, so the callee can write into m_connectedTerminal while
        // it reads its own copy.
        ConnectTerminal(m_connectedTerminal, static_cast<uint32_t>(gProfile.compatibleTcpPort),
                        static_cast<uint32_t>(gProfile.compatibleHttpsPort));
        return true;
    }
    // Held from the connection on, so that the output renders close to what it plays when a share begins; the
    // disconnect ends it (a failed attempt leaves a standing connection's hold as it is).
    if (success) plumet::HoldSoundStart(true);
    if (m_bConnectCode && success) {
        // Code mode ends with this connection: a later success must not authenticate with a spent code.
        m_bConnectCode = false;
        // A code of 6 or 8 characters carries an address but no verification part. Code mode is on
        // then with nothing to verify with, and the connection is reported below like one made by
        // a typed address.
        if (!m_strConnectCode.empty()) {
            ConnectCodeStyleSignal.emit();
            LogInfo(op, "[ConnectionMgr] processClientConnectNotify: VerifyConnection connectcode process.");
            // VerifyConnection copies the code into its own request before it returns, so the text
            // can be wiped right after. The verdict arrives later in processClientVerifyResult.
            VerifyConnection(m_strConnectCode.c_str());
            // Overwritten before clear, since clear only resets the length, and size() would be 0
            // afterwards. explicit_bzero is used because the compiler may not drop it, as it may a
            // memset of memory no longer read.
            explicit_bzero(m_strConnectCode.data(), m_strConnectCode.size());
            m_strConnectCode.clear();
            return true;
        }
    }
    LogInfo(op, "[ConnectionMgr] processClientConnectNotify: ip  process.");
    ClientConnectResultSignal.emit(success, ErrorId(error));
    return true;
}

// Reports whether the terminal accepted the password or code, with the attempts left. A missing
// retry count is passed on as SARVO_RETRY_UNKNOWN, so handlers can tell it from 0 left.
bool ConnectionMgrImpl::processClientVerifyResult(const davo::framework::MsgItem& item) {
    davo::util::FunctionEntryTrace trace("ConnectionMgrImpl::processClientVerifyResult", kCategory);
    Reader xml(item);
    const uint32_t error = xml.Number("errorcode", VK_E_ERROR_NOT_REPORTED);
    const uint32_t retryCount = xml.Number("retrycount", SARVO_RETRY_UNKNOWN);
    LogInfo("ConnectionMgrImpl::processClientVerifyResult",
            "[ConnectionMgr] processClientVerifyResult: errorcode = " + std::to_string(error) +
                ", retrycount = " + std::to_string(retryCount));
    const bool success = VKVerifyPassed(error);
    // These terminals are captured for from the verification on. A "3.0" terminal isn't: there the
    // capture starts in sendSarvoAux, once a token is granted and the share request has gone out.
    // Starting it here too would capture the screen before the user shares anything.
    if (success && (m_eSolutionVersion == VK_E_SOLUTION_VERSION_NONE ||
                    m_eSolutionVersion == VK_E_SOLUTION_VERSION_2)) {
        startCapture();
    }
    VerifyResultSignal.emit(success, ErrorId(error), retryCount);
    return true;
}

// The answer to the user's own disconnect. Capture and sound hold end whatever the error code
// says, and before the signal, so that handlers find the share already stopped. Memory is given
// back last, when the handlers have freed what they held as well.
bool ConnectionMgrImpl::processClientDisconnectResult(const davo::framework::MsgItem& item) {
    davo::util::FunctionEntryTrace trace("ConnectionMgrImpl::processClientDisconnectResult", kCategory);
    const uint32_t error = Reader(item).Number("errorcode", VK_E_ERROR_NOT_REPORTED);
    LogInfo("ConnectionMgrImpl::processClientDisconnectResult",
            "[ConnectionMgr] processClientDisconnectResult: errorcode = " + std::to_string(error));
    stopCapture();
    plumet::HoldSoundStart(false);
    ClientDisconnectResultSignal.emit(true, ErrorId(error));
    ReturnFreedMemory();
    return true;
}

// The same clean-up in the same order for a connection ended by the terminal; only the signal
// differs. A step added to one of the two handlers belongs in the other as well.
bool ConnectionMgrImpl::processServerDisconnectNotify(const davo::framework::MsgItem& item) {
    davo::util::FunctionEntryTrace trace("ConnectionMgrImpl::processServerDisconnectNotify", kCategory);
    const uint32_t error = Reader(item).Number("errorcode", VK_E_ERROR_NOT_REPORTED);
    LogInfo("ConnectionMgrImpl::processServerDisconnectNotify",
            "[ConnectionMgr] processServerDisconnectNotify: errorcode = " + std::to_string(error));
    stopCapture();
    plumet::HoldSoundStart(false);
    ServerDisconnectNotifySignal.emit(true, ErrorId(error));
    ReturnFreedMemory();
    return true;
}

bool ConnectionMgrImpl::processServerSendAuxNotify(const davo::framework::MsgItem&) {
    ServerSendAuxNotifySignal.emit();
    return true;
}

// The terminal has ended the share. Sound left running by StopAux ends here or in
// processClientStopAuxResult, whichever comes first; the flag behind it is taken only once, so the
// second call does nothing.
bool ConnectionMgrImpl::processServerStopAuxNotify(const davo::framework::MsgItem& item) {
    const uint32_t reason = Reader(item).Number("reason", 0);
    // The terminal's answer to the user's stop is its result too.
    endStoppedSound();
    // Only a "3.0" terminal with reason 1 stops the capture. A missing reason reads as 0 and
    // leaves it running, as do the other versions, whose capture lasts for the connection and not
    // for a single share.
    if (m_eSolutionVersion == VK_E_SOLUTION_VERSION_3 && reason == 1) {
        LogInfo("ConnectionMgrImpl::processServerStopAuxNotify", "StopCapture processServerStopAuxNotify ");
        stopCapture();
    }
    ServerStopAuxNotifySignal.emit();
    return true;
}

// The terminal's answer to the share request of sendSarvoAux. processAuxTokenRequestResult fires
// the same signal when the token is refused, so handlers see one kind of failure for both steps.
bool ConnectionMgrImpl::processClientSendAuxResult(const davo::framework::MsgItem& item) {
    davo::util::FunctionEntryTrace trace("ConnectionMgrImpl::processClientSendAuxResult", kCategory);
    const uint32_t error = Reader(item).Number("errorcode", VK_E_ERROR_NOT_REPORTED);
    LogInfo("ConnectionMgrImpl::processClientSendAuxResult",
            "[ConnectionMgr] processClientSendAuxResult: errorcode = " + std::to_string(error));
    const bool success = error == 0;
    // Undoes the start in sendSarvoAux, which didn't wait for this answer. With other versions the
    // capture began at the verification and stays.
    if (!success && m_eSolutionVersion == VK_E_SOLUTION_VERSION_3) stopCapture();
    ClientSendAuxResultSignal.emit(success, ErrorId(error));
    return true;
}

// Closes what StopAux began. On a "3.0" terminal the pictures have stopped by then, but the sound
// may have been left running for this answer.
bool ConnectionMgrImpl::processClientStopAuxResult(const davo::framework::MsgItem& item) {
    davo::util::FunctionEntryTrace trace("ConnectionMgrImpl::processClientStopAuxResult", kCategory);
    const uint32_t error = Reader(item).Number("errorcode", VK_E_ERROR_NOT_REPORTED);
    LogInfo("ConnectionMgrImpl::processClientStopAuxResult",
            "[ConnectionMgr] processClientStopAuxResult: errorcode = " + std::to_string(error));
    const bool success = error == 0;
    // Done for success and failure alike: either way the wait for the answer is over. If no stop
    // was pending, the flag is false and the call has no effect.
    endStoppedSound();
    if (!success && m_eSolutionVersion == VK_E_SOLUTION_VERSION_3) stopCapture();
    ClientStopAuxResultSignal.emit(success, ErrorId(error));
    return true;
}

// The result of sending the shared data itself. Unlike the share request's failure, a failure here
// ends the capture for each solution version.
bool ConnectionMgrImpl::processClientSendDataResult(const davo::framework::MsgItem& item) {
    davo::util::FunctionEntryTrace trace("ConnectionMgrImpl::processClientSendDataResult", kCategory);
    const char* op = "ConnectionMgrImpl::processClientSendDataResult";
    const uint32_t error = Reader(item).Number("errorcode", VK_E_ERROR_NOT_REPORTED);
    const bool success = error == 0;
    LogInfo(op, "[ConnectionMgr] processClientSendDataResult: errorcode = " + std::to_string(error));
    if (!success) {
        LogInfo(op, "send aux erro stop capture " + std::to_string(error));
        stopCapture();
        // Sent after the capture has stopped, so the terminal is told of the end when no new
        // pictures are being made. The return value is only logged; handlers get the original
        // error.
        const uint32_t ret = kelto_sarvo_notify_dev_stop_send();
        LogInfo(op, "[ConnectionMgr]processClientSendDataResult, kelto_sarvo_notify_dev_stop_send ret = " +
                        std::to_string(ret));
    }
    ClientSendDataResultSignal.emit(success, ErrorId(error));
    return true;
}

// Passes on the terminal's conference and share state. Missing elements count as 0 for both.
bool ConnectionMgrImpl::processServerConfStateNotify(const davo::framework::MsgItem& item) {
    Reader xml(item);
    const uint32_t confState = xml.Number("confstate", 0);
    const uint32_t auxState = xml.Number("auxstate", 0);
    LogInfo("ConnectionMgrImpl::processServerConfStateNotify",
            "[ConnectionMgr] processServerConfStateNotify: confstate = " + std::to_string(confState) +
                ", auxstate = " + std::to_string(auxState));
    // Stored before the signal is fired, so that a handler asking the configuration manager gets
    // the new state. Without a manager the signal still goes out.
    if (CConfigManager* config = OwnersConfigManager(client, "ConnectionMgrImpl::processServerConfStateNotify")) {
        config->SetConfStatue(confState);
    }
    ServerConfStateNotifySignal.emit(static_cast<tagVK_TERMINAL_CONF_STATE>(confState),
                                     static_cast<tagVK_TERMINAL_AUX_STATE>(auxState));
    return true;
}

// Compares the terminal's client version with this program's and fires the signal only when an
// upgrade is to be offered; otherwise the comparison is just logged.
bool ConnectionMgrImpl::processUpgradeInfoNotify(const davo::framework::MsgItem& item) {
    davo::util::FunctionEntryTrace trace("ConnectionMgrImpl::processUpgradeInfoNotify", kCategory);
    const char* op = "ConnectionMgrImpl::processUpgradeInfoNotify";
    Reader xml(item);
    UpgradeInfo info;
    info.version = xml.Text("version");
    info.location = xml.Text("location");
    // The location's query (and fragment) may carry tokens of the download server: not logged.
    LogInfo(op, "[ConnectionMgr] processUpgradeInfoNotify: version = " + info.version + ", location = " +
                    info.location.substr(0, info.location.find_first_of("?#")));
    // Without a client the own version is an empty text, and the comparison runs with that.
    const std::string own = client != nullptr ? client->GetClientVersion() : std::string();
    const int32_t compared = VKUtil::compareVer(own.c_str(), info.version.c_str());
    // The dongle edition follows the terminal's version either way; the others only move up.
    const bool offer = g_ProductType == VK_E_PRODUCT_USB_DONGLE ? compared != 0 : compared < 0;
    if (offer) {
        UpgradeInfoNotifySignal.emit(info);
    } else {
        LogInfo(op, "Compare Version Return = " + std::to_string(compared));
    }
    return true;
}

// Learns which solution version the terminal speaks. Much hangs on this: whether sharing needs a
// token, when the capture starts and stops, and whether a failed connection may be retried.
bool ConnectionMgrImpl::processTerminalInfoResult(const davo::framework::MsgItem& item) {
    davo::util::FunctionEntryTrace trace("ConnectionMgrImpl::processTerminalInfoResult", kCategory);
    const char* op = "ConnectionMgrImpl::processTerminalInfoResult";
    Reader xml(item);
    ConnectionInfo info;
    info.solutionVersion = xml.Text("solutionVersion");
    info.devName = plumet::InertDirectionControls(xml.Text("devName"));
    const std::string verifyMode = xml.Text("verifyMode");
    const std::string auxStatus = xml.Text("devAuxStatus");
    const std::string ascend = xml.Text("devAuxAscendInconf");
    LogInfo(op, "[ConnectionMgr] processTerminalInfoResult: solutionVersion = " + info.solutionVersion +
                    ", devName = " + info.devName + ", verifyMode = " + verifyMode + ", devAuxStatus = " +
                    auxStatus + ", devAuxAscendInconf = " + ascend);
    // The configuration manager and the members below are updated before the signal, so a handler
    // that starts sharing at once already goes the way of this version.
    if (CConfigManager* config = OwnersConfigManager(client, op)) config->SetSolutionVersion(info.solutionVersion);
    m_strSolutionVersion = info.solutionVersion;
    m_eSolutionVersion = parseSolutionVersion(info.solutionVersion);
    // A second copy that ConnectTerminal doesn't reset. processClientConnectNotify takes the
    // version from it when a new attempt finds the old connection still standing.
    m_eLastSolutionVersion = m_eSolutionVersion;
    LogInfo(op, "m_eSolutionVersion = " + std::to_string(m_eSolutionVersion));
    info.verifyMode = parseTriState(verifyMode);
    info.devAuxStatus = parseTriState(auxStatus);
    info.devAuxAscendInconf = parseTriState(ascend);
    TerminalInfoResultSignal.emit(info);
    return true;
}

// The second step of sharing to a "3.0" terminal: SendAux asked for a token, and with it granted
// the share request goes out from here.
bool ConnectionMgrImpl::processAuxTokenRequestResult(const davo::framework::MsgItem& item) {
    davo::util::FunctionEntryTrace trace("ConnectionMgrImpl::processAuxTokenRequestResult", kCategory);
    const char* op = "ConnectionMgrImpl::processAuxTokenRequestResult";
    const uint32_t result = Reader(item).Number("result", VK_E_ERROR_NOT_REPORTED);
    LogInfo(op, "[ConnectionMgr]processAuxTokenRequestResult, result  = " + std::to_string(result));
    if (result != 0) {
        // After a refusal no share request is sent and no answer to one will come, so the failure
        // is reported through the signal on which the handlers wait for that answer.
        ClientSendAuxResultSignal.emit(false, ErrorId(result));
        return false;
    }
    // Its result is this handler's result, but false fires no signal here; the log holds the
    // reason.
    const bool ret = sendSarvoAux();
    LogInfo(op, "[ConnectionMgr]processAuxTokenRequestResult, sendSarvoAux ret = " + std::to_string(ret ? 1 : 0));
    return ret;
}

// The answer to SearchProjectCode: the terminal's address and a temporary key for it, or the
// attempts and lock time that remain.
bool ConnectionMgrImpl::processSearchProjectionResult(const davo::framework::MsgItem& item) {
    davo::util::FunctionEntryTrace trace("ConnectionMgrImpl::processSearchProjectionResult", kCategory);
    Reader xml(item);
    SearchProjectionCodeResult result;
    result.Result = xml.Number("Result", 0);
    result.TermIpAddress = xml.Text("TermIpAddress");
    result.TempKey = xml.Text("TempKey");
    result.ResultCode = xml.Number("ResultCode", 0);
    result.RemainTimes = xml.Number("RemainTimes", 0);
    result.RemainLockTime = xml.Number("RemainLockTime", 0);
    LogInfo("ConnectionMgrImpl::processSearchProjectionResult", "iResult : " + std::to_string(result.Result));
    // Stored first: a handler connects with the key at once.
    if (result.Result == 0) {
        // Turns code mode on, so that the next successful connection verifies with the key by
        // itself in processClientConnectNotify. With another result the flag and any stored code
        // stay as they were.
        m_bConnectCode = true;
        // The old code is overwritten before the assignment, which could otherwise move to a
        // larger buffer and leave the old text in freed memory.
        explicit_bzero(m_strConnectCode.data(), m_strConnectCode.size());
        m_strConnectCode = result.TempKey;
    }
    SearchCodeResultSignal.emit(result);
    // Only this local copy is wiped, after the handlers have run; m_strConnectCode keeps its own
    // for the connection to come. A handler that needs the key later has to copy it.
    explicit_bzero(result.TempKey.data(), result.TempKey.size());
    return true;
}

// Reports which access server answered the probe of ClinetTestYeltHttpDetect. Nothing is stored,
// so handlers have to keep the address if they want it.
bool ConnectionMgrImpl::processYeltHttpDetectResult(const davo::framework::MsgItem& item) {
    davo::util::FunctionEntryTrace trace("ConnectionMgrImpl::processYeltHttpDetectResult", kCategory);
    Reader xml(item);
    YeltHttpDetectResult result;
    result.Result = xml.Number("Result", 0);
    result.ServerIp = xml.Text("ServerIp");
    LogInfo("ConnectionMgrImpl::processYeltHttpDetectResult",
            "iResult : " + std::to_string(result.Result) + ", ServerIp : " + result.ServerIp);
    YeltHttpDetectResultSignal.emit(result);
    return true;
}

}  // namespace uc::model::connection
