// The connection manager: projection codes decoded as typed (both alphabets, the overlap and the 'o' rule),
// argument checks, every event handler with its defaults, the hand-off to the observer, and the real projection
// client through the message pump against the fake terminal (search, connect by address and by code, wrong
// password, retry on the compatible ports, disconnects, sharing with capture).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <tuple>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ConnectionMgrImpl.h"
#include "plumet/DeviceGlobals.h"
#include "plumet/KELTOManager.h"
#include "plumet/Profile.h"
#include "plumet/ScreenShootManager.h"
#include "SoundStartHold.h"
#include "pump_fixture.h"
#include "testkit/fake_terminal.h"
#include "testkit/freed_memory.h"
#include "testkit/pulse.h"
#include "testkit/fake_terminal_control.h"
#include "testkit/fake_terminal_https.h"
#include "testkit/tempdir.h"
#include "testkit/timing.h"
#include "testkit/tls_server.h"
#include "testkit/xvfb.h"

using davo::framework::MsgItem;
using uc::model::Terminal;
using uc::model::connection::ConnectionMgrImpl;
using uc::model::keltomanager::KELTOManager;

namespace {

// ---- Codes made for an address (the inverse of the decoders) ----

uint32_t Number(const std::string& address) {
    uint32_t parts[4] = {};
    std::sscanf(address.c_str(), "%u.%u.%u.%u", &parts[0], &parts[1], &parts[2], &parts[3]);
    return parts[0] | (parts[1] << 8) | (parts[2] << 16) | (parts[3] << 24);
}

// Cuts the 32-bit number into five groups of six bits from the top and a last group of two, which
// makes six characters. For 0x0A01A8C0 the groups are 2, 32, 6, 40, 48 and 0, which the 64-letter
// alphabet turns into C, g, G, o, w and A: the "CgGowA" used throughout the tests.
std::string LetterDigitCode(const std::string& address) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789@$";
    const uint32_t n = Number(address);
    std::string code;
    for (int shift : {26, 20, 14, 8, 2}) code.push_back(alphabet[(n >> shift) & 0x3F]);
    // Only two bits are left for the sixth character, so a code made here always ends in A, B, C
    // or D. The table below also feeds the decoder an E in that place, which this function can't
    // produce.
    code.push_back(alphabet[n & 0x3]);
    return code;
}

std::string LetterPairCode(const std::string& address) {
    static const char* alphabet = "abcdefghijklmnpqrstuvwxyz";
    const uint32_t n = Number(address);
    std::string code;
    for (int k = 0; k < 4; ++k) {
        const uint32_t byte = (n >> (8 * k)) & 0xFF;
        // An octet is at most 255, so the high digit is at most 10 (the letter k). Pairs that
        // start with a later letter never come from here, only from the hand-written cases of the
        // table.
        code.push_back(alphabet[byte / 25]);
        code.push_back(alphabet[byte % 25]);
    }
    return code;
}

// The item is allocated on the heap since whoever receives it takes it over: Run and Drain pass
// items to HandleConnectionNotify and never delete them afterwards.
MsgItem* Item(davo::framework::msgtype type, const std::string& xml) {
    auto* item = new MsgItem;
    item->type = type;
    item->content = xml;
    return item;
}

// Names and values go into the text as they are, with no XML escaping. A test that passes a
// character such as & or < in a value therefore also tests how the handler reads it raw, as the
// upgrade location with its "&token=" does.
std::string Doc(const std::vector<std::pair<std::string, std::string>>& children) {
    std::string text = "<Msg>";
    for (const auto& [name, value] : children) text += "<" + name + ">" + value + "</" + name + ">";
    return text + "</Msg>";
}

// Every signal the manager fires, as text, in order.
class Signals : public sigslot::has_slots, public pumptest::SignalLog {
public:
    // Every slot turns its arguments into one line of text, so a test can check the kind, the
    // values and the order of signals with plain string comparisons. Enumerations are written as
    // their numbers. Signals fire on the thread that runs the handler, which for drained items is
    // the test's main thread.
    explicit Signals(ConnectionMgrImpl& m) {
        m.SearchResultSignal.connect(this, &Signals::Search);
        m.ClientConnectResultSignal.connect(this, &Signals::Connect);
        m.ClientDisconnectResultSignal.connect(this, &Signals::Disconnect);
        m.ServerDisconnectNotifySignal.connect(this, &Signals::ServerDisconnect);
        m.VerifyResultSignal.connect(this, &Signals::Verify);
        m.ClientSendAuxResultSignal.connect(this, &Signals::SendAux);
        m.ClientStopAuxResultSignal.connect(this, &Signals::StopAux);
        m.ServerSendAuxNotifySignal.connect(this, &Signals::ServerSendAux);
        m.ServerStopAuxNotifySignal.connect(this, &Signals::ServerStopAux);
        m.ServerConfStateNotifySignal.connect(this, &Signals::ConfState);
        m.ClientSendDataResultSignal.connect(this, &Signals::SendData);
        m.UpgradeInfoNotifySignal.connect(this, &Signals::Upgrade);
        m.TerminalInfoResultSignal.connect(this, &Signals::Info);
        m.ConnectCodeStyleSignal.connect(this, &Signals::CodeStyle);
        m.SearchCodeResultSignal.connect(this, &Signals::CodeResult);
        m.YeltHttpDetectResultSignal.connect(this, &Signals::Detect);
    }
    // The slots are taken off before the object's own parts go, so the manager, which outlives
    // this object in the fixture, keeps no link to it.
    ~Signals() override { disconnect_all(); }

    std::vector<Terminal> found;

private:
    static std::string B(bool b) { return b ? "true" : "false"; }
    void Search(bool stopped, tagVK_SEARCH_STOP_REASON reason, Terminal t) {
        // A stop carries a terminal without address or name, so it is left out of the list. Its
        // text still has both separators, which is why the expected stop lines end in two blanks,
        // as in "Search true 2  ".
        if (!stopped) found.push_back(t);
        Add("Search " + B(stopped) + " " + std::to_string(reason) + " " + t.ipAddress + " " + t.terminalName);
    }
    void Connect(bool ok, tagVK_ERROR_ID id) { Add("Connect " + B(ok) + " " + std::to_string(id)); }
    void Disconnect(bool ok, tagVK_ERROR_ID id) { Add("Disconnect " + B(ok) + " " + std::to_string(id)); }
    void ServerDisconnect(bool ok, tagVK_ERROR_ID id) { Add("ServerDisconnect " + B(ok) + " " + std::to_string(id)); }
    void Verify(bool ok, tagVK_ERROR_ID id, uint32_t retry) {
        Add("Verify " + B(ok) + " " + std::to_string(id) + " " + std::to_string(retry));
    }
    void SendAux(bool ok, tagVK_ERROR_ID id) { Add("SendAux " + B(ok) + " " + std::to_string(id)); }
    void StopAux(bool ok, tagVK_ERROR_ID id) { Add("StopAux " + B(ok) + " " + std::to_string(id)); }
    void ServerSendAux() { Add("ServerSendAux"); }
    void ServerStopAux() { Add("ServerStopAux"); }
    void ConfState(tagVK_TERMINAL_CONF_STATE c, tagVK_TERMINAL_AUX_STATE a) {
        Add("ConfState " + std::to_string(c) + " " + std::to_string(a));
    }
    void SendData(bool ok, tagVK_ERROR_ID id) { Add("SendData " + B(ok) + " " + std::to_string(id)); }
    void Upgrade(uc::model::UpgradeInfo u) { Add("Upgrade " + u.version + " " + u.location); }
    void Info(uc::model::ConnectionInfo i) {
        Add("Info " + i.solutionVersion + " " + i.devName + " " + std::to_string(i.verifyMode) + " " +
            std::to_string(i.devAuxStatus) + " " + std::to_string(i.devAuxAscendInconf));
    }
    void CodeStyle() { Add("CodeStyle"); }
    // Empty address and key leave their separators standing: a result 3 with two tries left and
    // nothing else reads "CodeResult 3   0 2 0". The temporary key itself is part of this text,
    // which matters to the test that looks for freed copies of it.
    void CodeResult(uc::model::SearchProjectionCodeResult r) {
        Add("CodeResult " + std::to_string(r.Result) + " " + r.TermIpAddress + " " + r.TempKey + " " +
            std::to_string(r.ResultCode) + " " + std::to_string(r.RemainTimes) + " " +
            std::to_string(r.RemainLockTime));
    }
    void Detect(uc::model::YeltHttpDetectResult r) { Add("Detect " + std::to_string(r.Result) + " " + r.ServerIp); }

};

// The program's observer: moves each item to the test's main-thread queue.
class QueueObserver : public uc::model::connection::ConnectionUiObserver {
public:
    // Called on the thread that hands the item off, usually the pump's. It only stores the
    // pointer, so no handler runs here; the queue owns the item until Drain passes it on or the
    // destructor deletes it.
    bool OnConnectionNotification(void* item) override {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(static_cast<MsgItem*>(item));
        // Counts every item ever handed over, not those still waiting, so draining doesn't lower
        // it. Being atomic, it can be read without the lock.
        ++received_;
        return true;
    }
    // Runs the queued items on the calling thread (the test's main thread).
    size_t Drain(ConnectionMgrImpl& manager) {
        size_t n = 0;
        for (;;) {
            MsgItem* item = nullptr;
            {
                // The lock covers only the taking of one item and is released before the handler
                // runs. Held across the handler, it would block the pump's thread in
                // OnConnectionNotification, and would deadlock if a handler handed over a further
                // item on this thread.
                std::lock_guard<std::mutex> lock(mutex_);
                // The only way out of the loop is an empty queue, so items that arrive while
                // earlier ones are being handled are run in the same call and counted too.
                if (queue_.empty()) return n;
                item = queue_.front();
                queue_.pop_front();
            }
            manager.HandleConnectionNotify(item);
            ++n;
        }
    }
    ~QueueObserver() override {
        // Items nobody drained are deleted here without being handled.
        for (MsgItem* item : queue_) delete item;
    }
    std::atomic<int> received_{0};

private:
    std::mutex mutex_;
    std::deque<MsgItem*> queue_;
};

// ---- Projection codes ----

struct CodeCase {
    // What is typed, the text ParserInputInfo must return, and the two states it must leave:
    // whether the input was taken as a code, and whether a connect code was found behind the
    // address part and kept. When codeMode is false, the result in every case equals the input.
    const char* input;
    const char* result;
    bool codeMode;
    bool keepsCode;
};

class ConnectionManagerCodes : public ::testing::TestWithParam<CodeCase> {};

TEST_P(ConnectionManagerCodes, DecodeAsTyped) {
    const CodeCase& c = GetParam();
    // Each case gets a fresh manager because the code mode and the kept code are state that
    // outlasts a call; a shared one could pass a case on what the previous input left behind.
    ConnectionMgrImpl manager;
    EXPECT_EQ(c.result, manager.ParserInputInfo(c.input));
    EXPECT_EQ(c.codeMode, manager.ConnectCodeMode());
    EXPECT_EQ(c.keepsCode, manager.HasConnectCode());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConnectionManagerCodes,
    ::testing::Values(CodeCase{"CgGowA", "192.168.1.10", true, false}, CodeCase{"AQAACC", "10.0.0.1", true, false},
                      CodeCase{"hsgtabak", "192.168.1.10", true, false},
                      CodeCase{"akaaaaab", "10.0.0.1", true, false}, CodeCase{"AAAAAA", "0.0.0.0", true, false},
                      CodeCase{"aaaaaaaa", "0.0.0.0", true, false},
                      // The sixth character's value 4 is OR-ed over the fifth's bits.
                      CodeCase{"AAAAAE", "4.0.0.0", true, false},
                      // o counts as n.
                      CodeCase{"aoaaaaaa", "13.0.0.0", true, false}, CodeCase{"ananaaaa", "13.13.0.0", true, false},
                      // Blanks go before the length is taken.
                      CodeCase{"CgG owA", "192.168.1.10", true, false}, CodeCase{" C g G o w A ", "192.168.1.10", true, false},
                      CodeCase{"CgGowA123", "192.168.1.10", true, true},
                      CodeCase{"CgGowA123456", "192.168.1.10", true, true},
                      CodeCase{"hsgtabak123", "192.168.1.10", true, true},
                      CodeCase{"hsgtabak123456", "192.168.1.10", true, true},
                      // A pair worth more than 255 carries into the next byte.
                      CodeCase{"zzaaaaaa", "112.2.0.0", true, false},
                      CodeCase{"CgGowA1", "CgGowA1", false, false}, CodeCase{"CgGow", "CgGow", false, false},
                      CodeCase{"CgGowA1234", "CgGowA1234", false, false},
                      CodeCase{"CgGowA1234567", "CgGowA1234567", false, false},
                      CodeCase{"hsgtabak1234567", "hsgtabak1234567", false, false},
                      CodeCase{"192.168.1.10", "192.168.1.10", false, false},
                      CodeCase{"fd00::7", "fd00::7", false, false}, CodeCase{"", "", false, false},
                      CodeCase{"     ", "     ", false, false}));

TEST(ConnectionManagerCodesMore, AnAddressClearsTheCodeModeWhateverCodeIsKept) {
    ConnectionMgrImpl manager;
    EXPECT_EQ("192.168.1.10", manager.ParserInputInfo("CgGowA123"));
    EXPECT_TRUE(manager.ConnectCodeMode());
    EXPECT_EQ("10.0.0.9", manager.ParserInputInfo("10.0.0.9"));
    EXPECT_FALSE(manager.ConnectCodeMode());
    // An empty input changes nothing.
    EXPECT_EQ("192.168.1.10", manager.ParserInputInfo("CgGowA"));
    EXPECT_EQ("", manager.ParserInputInfo(""));
    EXPECT_TRUE(manager.ConnectCodeMode());
}

TEST(ConnectionManagerCodesMore, EveryLengthAndByteIsTakenWithoutHarm) {
    ConnectionMgrImpl manager;
    // Runs over every length up to 300, and so past the accepted code lengths and past 255. The
    // fills mix letters of both alphabets with bytes outside them; bytes like \xC3 are negative
    // where char is signed, so a decoder has to convert them before using them as a table index.
    for (size_t n = 0; n <= 300; ++n) {
        SCOPED_TRACE(n);
        for (char fill : {'a', 'Z', '\xC3', '\x80', '\0', ' ', 'o', '~'}) {
            std::string input(n, fill);
            const std::string result = manager.ParserInputInfo(input);
            // Only input that wasn't taken as a code has to come back unchanged; decoded input
            // comes back as an address. For length 0 the mode is whatever the last input left,
            // which on this new manager is off.
            if (!manager.ConnectCodeMode()) {
                EXPECT_EQ(input, result);
            }
        }
    }
    // UTF-8: bytes are counted; "é" twice plus four letters is eight bytes, a letter-pair code.
    EXPECT_TRUE(!manager.ParserInputInfo("\xC3\xA9\xC3\xA9" "abcd").empty());
    EXPECT_TRUE(manager.ConnectCodeMode());
}

TEST(ConnectionManagerCodesMore, InverseCodesOfLoopbackAddressesDecodeBack) {
    ConnectionMgrImpl manager;
    for (int last = 1; last < 255; last += 17) {
        const std::string address = "127.0.0." + std::to_string(last);
        EXPECT_EQ(address, manager.ParserInputInfo(LetterDigitCode(address)));
        EXPECT_EQ(address, manager.ParserInputInfo(LetterPairCode(address)));
    }
}

// ---- Requests and events against the real projection client, through the pump ----

// A client whose connection manager is the real one.
class Client : public pumptest::StubClient {
public:
    Client() {
        // The manager is built with this client's address before the constructor's body runs, and
        // only then does the client point back to it.
        connectionMgr = &manager;
        // The running version against which the upgrade test's offers are compared.
        version = "v2.1.0";
    }
    ConnectionMgrImpl manager{this};
};

class ConnectionManager : public ::testing::Test {
protected:
    // The test authority and its two certificates are made once and shared by all tests of the
    // suite. Both certificates are issued for the same host name and address, so names alone can't
    // tell the impostor from the terminal.
    static void SetUpTestSuite() {
        pkiDir_ = new velkaro::testkit::TempDir;
        pki_ = new velkaro::testkit::TlsTestPki(pkiDir_->path());
        identity_ = new velkaro::testkit::TlsIdentity(pki_->issue("terminal", {"localhost"}, {"127.0.0.1"}));
        impostor_ = new velkaro::testkit::TlsIdentity(pki_->issue("impostor", {"localhost"}, {"127.0.0.1"}));
    }
    static void TearDownTestSuite() {
        // Goes in the reverse order of creation, with the folder last, because the identities came
        // from the authority and the authority works in that folder.
        delete impostor_;
        delete identity_;
        delete pki_;
        delete pkiDir_;
    }
    void SetUp() override {
        pumptest::EnsureMsgLoop();
        kelto_sarvo_client_test_mode();
        g_ProductType = VK_E_PRODUCT_NORMAL;
        // Taken before the first ASSERT: googletest runs TearDown even when SetUp stops early, and
        // TearDown reads these four entries by position. The order here and the indices there must
        // stay the same.
        saved_ = {gProfile.tcpPort, gProfile.httpsPort, gProfile.compatibleTcpPort, gProfile.compatibleHttpsPort};
        ASSERT_TRUE(client_.manager.Init());
        // Set before the frame starts, so that the first event the projection client reports
        // already finds an observer.
        client_.manager.observer = &observer_;
        ASSERT_TRUE(pump_.QX_KeltoFrameInit());
    }
    void TearDown() override {
        // The order matters. First the hand-off is cut so that no new item arrives, then the
        // pump's frame and the projection client are shut down, then what is still queued runs
        // against a manager that is still initialised, and only then is that manager shut down.
        // Tests may already have done some of these steps, so each has to bear being repeated.
        client_.manager.DisconObserver();
        pump_.QX_KeltoFrameUnInit();
        kelto_sarvo_client_uninit();
        observer_.Drain(client_.manager);
        client_.manager.UnInit();
        gProfile.tcpPort = saved_[0];
        gProfile.httpsPort = saved_[1];
        gProfile.compatibleTcpPort = saved_[2];
        gProfile.compatibleHttpsPort = saved_[3];
        gProfile.capturing.store(0);
        g_ProductType = VK_E_PRODUCT_NORMAL;
    }
    // Drains the queue on this thread until the predicate holds.
    bool Until(const std::function<bool()>& done, int ms = 8000) {
        // Each poll first runs the queued items and then asks the predicate, so waiting is also
        // what makes signals fire. Without the drain a condition on signals_ could never come
        // true.
        return velkaro::testkit::eventually(
            [&] {
                observer_.Drain(client_.manager);
                return done();
            },
            ms);
    }
    // Counts signals by the start of their text over the whole log since its last Clear. A signal
    // from an earlier step satisfies the wait at once, so a test that repeats a step needs a
    // longer prefix, a higher n or a Clear first.
    bool UntilSignal(const std::string& prefix, size_t n = 1, int ms = 8000) {
        return Until([&] { return signals_.Count(prefix) >= n; }, ms);
    }
    // Starts a search towards the fake terminals on loopback for at most max terminals; the settings are put back.
    bool SearchOnLoopback(const velkaro::testkit::FakeTerminal& terminals, int32_t max) {
        const auto saved = std::make_tuple(gProfile.multicastIpv4Address, gProfile.broadcastIpv4Address,
                                           gProfile.groupPort, gProfile.searchMaxTerminalNum);
        // The search is pointed at loopback only while StartSearchTerminals runs. The old values
        // are back before any answer is handled, so this works because the call itself reads them.
        gProfile.multicastIpv4Address = "127.0.0.1";
        gProfile.broadcastIpv4Address = "127.0.0.1";
        gProfile.groupPort = terminals.port();
        gProfile.searchMaxTerminalNum = max;
        const bool started = client_.manager.StartSearchTerminals();
        std::tie(gProfile.multicastIpv4Address, gProfile.broadcastIpv4Address, gProfile.groupPort,
                 gProfile.searchMaxTerminalNum) = saved;
        return started;
    }
    // Runs an item on the main thread as the observer would.
    bool Run(davo::framework::msgtype type, const std::string& xml) {
        // Skips the pump and the queue and returns the handler's own result. Handlers run here at
        // once, so their signals can be checked on the next line.
        return client_.manager.HandleConnectionNotify(Item(type, xml));
    }
    // An event as the projection client's notify thread hands it to the pump.
    static void Notify(uint32_t id, uint32_t param1 = 0, uint32_t param2 = 0) {
        // Takes the same entry as the projection client's callback, here with no record behind the
        // event. The result comes through the pump's thread and the observer, so the caller must
        // wait with Until or UntilSignal.
        KELTOManager::QX_KeltoMsgNotifyCB(id, param1, param2, nullptr);
    }
    void TerminalInfo(const std::string& version) {
        // The ASSERT leaves only this helper, not the test that called it; the failure is still
        // recorded.
        ASSERT_TRUE(Run(davo::framework::MSGTYPE_TERMINAL_INFO_RESULT, Doc({{"solutionVersion", version}})));
    }
    // A newer terminal (HTTPS side and encrypted control channel) on loopback.
    struct FakeTerminal {
        using Adjust = std::function<void(velkaro::testkit::FakeTerminalHttpsConfig&)>;
        // The cipher of the control channel is set from the same settings the HTTPS side was built
        // with, so the two halves act as one terminal.
        FakeTerminal(const std::string& version, const std::string& password, const Adjust& adjust = nullptr)
            : config(Config(version, password, adjust)) {
            control.setCipher(config.key, config.iv, config.serial);
        }
        static velkaro::testkit::FakeTerminalHttpsConfig Config(const std::string& version, const std::string& pw,
                                                                const Adjust& adjust) {
            velkaro::testkit::FakeTerminalHttpsConfig c;
            c.version = version;
            c.password = pw;
            // Runs after version and password are filled in, so it may override them too, and
            // before the HTTPS side is built from the result.
            if (adjust) adjust(c);
            return c;
        }
        // Makes the settings' ports lead to it.
        void UsePorts() {
            // Only changes the settings, so it has to come before ConnectTerminal. The fixture's
            // TearDown puts the old ports back.
            gProfile.httpsPort = https.port();
            gProfile.tcpPort = control.port();
        }
        // Must stay declared before https: members are initialised in the order of their
        // declaration, and https reads config while it is built.
        velkaro::testkit::FakeTerminalHttpsConfig config;
        velkaro::testkit::FakeTerminalHttps https{*identity_, config};
        velkaro::testkit::FakeTerminalControl control;
    };

    static velkaro::testkit::TempDir* pkiDir_;
    static velkaro::testkit::TlsTestPki* pki_;
    static velkaro::testkit::TlsIdentity* identity_;
    static velkaro::testkit::TlsIdentity* impostor_;
    // The client and its manager come first, because the signal log and the pump below are built
    // on them and must be destroyed before them.
    Client client_;
    QueueObserver observer_;
    Signals signals_{client_.manager};
    KELTOManager pump_{&client_};
    std::vector<int32_t> saved_;
};
velkaro::testkit::TempDir* ConnectionManager::pkiDir_ = nullptr;
velkaro::testkit::TlsTestPki* ConnectionManager::pki_ = nullptr;
velkaro::testkit::TlsIdentity* ConnectionManager::identity_ = nullptr;
velkaro::testkit::TlsIdentity* ConnectionManager::impostor_ = nullptr;

// No port is set: ConnectTerminal takes the ports from the settings, which is why the tests change
// gProfile and not the terminal.
Terminal At(const std::string& address) {
    Terminal t;
    t.ipAddress = address;
    t.terminalName = "Room";
    return t;
}

TEST_F(ConnectionManager, ArgumentChecksFailWithoutSending) {
    ConnectionMgrImpl& m = client_.manager;
    // The requests run from the emptiest argument to one that is accepted, adding one field at a
    // time, so each refusal is down to the one field still missing.
    EXPECT_FALSE(m.DisconnectTermianl()) << "no connect yet";
    EXPECT_FALSE(m.ConnectTerminal(At("")));
    EXPECT_EQ(4999, m.ConnectedTerminal().ctrlPort) << "the ports are kept before the check";
    EXPECT_FALSE(m.ConnectTerminal(At(std::string(256, '1')))) << "does not fit: the client refuses the empty address";
    EXPECT_FALSE(m.VerifyConnection(nullptr));
    EXPECT_FALSE(m.VerifyConnection(std::string(65, 'p').c_str()));
    EXPECT_FALSE(m.VerifyConnection(std::string(300, 'p').c_str()));
    // 64 characters is the longest password taken and 65 the first refused. True means only that
    // the request was accepted; nothing is connected here, so nothing is verified.
    EXPECT_TRUE(m.VerifyConnection(std::string(64, 'p').c_str()));

    tagSEARCH_PROJECTION_CODE_PARAM code{};
    EXPECT_FALSE(m.SearchProjectCode(nullptr));
    EXPECT_FALSE(m.SearchProjectCode(&code));
    std::strcpy(code.acProjectionCode, "123456");
    std::strcpy(code.acUniCode, "u");
    std::strcpy(code.acLocalIp, "127.0.0.1");
    EXPECT_FALSE(m.SearchProjectCode(&code)) << "no server";
    std::strcpy(code.acServerIp, "127.0.0.1");
    EXPECT_FALSE(m.SearchProjectCode(&code)) << "no port";

    tagSARVO_HTTP_DETECT_PARAM detect{};
    EXPECT_FALSE(m.ClinetTestYeltHttpDetect(nullptr));
    EXPECT_FALSE(m.ClinetTestYeltHttpDetect(&detect));
    std::strcpy(detect.acServerAddress, "127.0.0.1");
    EXPECT_FALSE(m.ClinetTestYeltHttpDetect(&detect)) << "no path";
    // With no terminating zero in either field, reading on to the next zero would run past the end
    // of the field. The request must still be accepted, cut at the field's size.
    std::memset(detect.acUrlPath, 'p', sizeof detect.acUrlPath);  // unterminated: bounded by its field
    std::memset(detect.acServerAddress, 'h', sizeof detect.acServerAddress);
    detect.uiServerPort = 1;
    EXPECT_TRUE(m.ClinetTestYeltHttpDetect(&detect));
    EXPECT_EQ(0, m.GetServerConfState());
    EXPECT_EQ("", m.GetSolutionVersion());
}

TEST_F(ConnectionManager, HandOffAndHandlerLookUp) {
    ConnectionMgrImpl& m = client_.manager;
    // A null item, a type without a handler and the empty type all give false.
    EXPECT_FALSE(m.HandleConnectionNotify(nullptr));
    EXPECT_FALSE(m.HandleConnectionNotify(Item(davo::framework::MSGTYPE_WEB_CHANNEL_CREATE, "<a/>")));
    EXPECT_FALSE(m.HandleConnectionNotify(Item(davo::framework::MSGTYPE_NONE, "")));
    // The pump's item reaches the observer as a copy keeping its number.
    MsgItem item;
    item.type = davo::framework::MSGTYPE_SERVER_SEND_AUX;
    item.content = "<x/>";
    // The item here lives on the test's stack while the queue's items are handed on and deleted,
    // so handle has to pass the observer a heap copy of its own.
    EXPECT_TRUE(m.handle(item));
    ASSERT_EQ(1, observer_.received_.load());
    EXPECT_EQ(1u, observer_.Drain(m));
    EXPECT_EQ("ServerSendAux", signals_.Last());
    // Without an observer nothing is kept and no signal fires.
    m.DisconObserver();
    signals_.Clear();
    // The hand-off reports success even with nobody to take the item.
    EXPECT_TRUE(m.handle(item));
    EXPECT_EQ(1, observer_.received_.load());
    EXPECT_TRUE(signals_.All().empty());
}

TEST_F(ConnectionManager, HandlersWithTheirDefaults) {
    using namespace davo::framework;
    ConnectionMgrImpl& m = client_.manager;
    ASSERT_TRUE(m.StartSearchTerminals());
    // Read only after the search has started, since results are matched against the number of the
    // running search.
    const std::string id = std::to_string(uc::model::connection::m_SearchID);
    EXPECT_TRUE(Run(MSGTYPE_SEARCH_RESULT,
                    Doc({{"ipaddress", "10.1.1.1"}, {"name", "A"}, {"status", "1"}, {"searchid", id}})));
    EXPECT_EQ("Search false 4 10.1.1.1 A", signals_.Last());
    ASSERT_EQ(1u, signals_.found.size());
    EXPECT_EQ(1, signals_.found[0].status);
    // The message names no port, so the field is 0 and not a leftover value.
    EXPECT_EQ(0, signals_.found[0].ctrlPort);
    signals_.Clear();
    EXPECT_TRUE(Run(MSGTYPE_SEARCH_RESULT, Doc({{"ipaddress", "10.1.1.2"}, {"searchid", "999999"}})));
    EXPECT_TRUE(signals_.All().empty()) << "an earlier search's answer is dropped";
    // A stop needs no search number, unlike a result: this one carries neither number nor reason
    // and is still signalled, with 5 as the default reason.
    EXPECT_TRUE(Run(MSGTYPE_SEARCH_STOP, "<Msg/>"));
    EXPECT_EQ("Search true 5  ", signals_.Last());
    EXPECT_TRUE(Run(MSGTYPE_SEARCH_STOP, Doc({{"reason", "2"}, {"searchid", "3"}})));
    EXPECT_EQ("Search true 2  ", signals_.Last());
    ASSERT_TRUE(m.StopSearchTerminals());

    // Text that can't be parsed is handled like a message with no fields: the handler still
    // returns true and the program gets a failure with the default code 3001. The same code stands
    // in for a missing number and for one that isn't numeric, such as "x7" below.
    EXPECT_TRUE(Run(MSGTYPE_CLIENT_CONNECT, "garbage<"));
    EXPECT_EQ("Connect false 3001", signals_.Last());
    EXPECT_TRUE(Run(MSGTYPE_CLIENT_VERIFY_RESULT, "<Msg/>"));
    // 255 is reported when the message gives no count of remaining tries.
    EXPECT_EQ("Verify false 3001 255", signals_.Last());
    EXPECT_TRUE(Run(MSGTYPE_CLIENT_DISCONNECT_RESULT, "<Msg/>"));
    // The end of a connection is reported as true even when its code is missing, since the
    // connection is gone either way. A stop of sharing without a code, further down, is reported
    // as false.
    EXPECT_EQ("Disconnect true 3001", signals_.Last());
    EXPECT_TRUE(Run(MSGTYPE_SERVER_DISCONNECT, Doc({{"errorcode", "x7"}})));
    EXPECT_EQ("ServerDisconnect true 3001", signals_.Last());
    EXPECT_TRUE(Run(MSGTYPE_CLIENT_SEND_AUX_RESULT, Doc({{"errorcode", "0"}})));
    EXPECT_EQ("SendAux true 0", signals_.Last());
    EXPECT_TRUE(Run(MSGTYPE_CLIENT_STOP_AUX_RESULT, "<Msg/>"));
    EXPECT_EQ("StopAux false 3001", signals_.Last());
    EXPECT_TRUE(Run(MSGTYPE_SERVER_CONF_STATE, Doc({{"confstate", "2"}, {"auxstate", "1"}})));
    EXPECT_EQ("ConfState 2 1", signals_.Last());
    EXPECT_TRUE(Run(MSGTYPE_YELT_HTTP_DETECT_RESULT, Doc({{"Result", "4"}, {"ServerIp", "192.0.2.1"}})));
    EXPECT_EQ("Detect 4 192.0.2.1", signals_.Last());
    EXPECT_TRUE(Run(MSGTYPE_SEARCH_PROJECTION_CODE_RESULT, Doc({{"Result", "3"}, {"RemainTimes", "2"}})));
    EXPECT_EQ("CodeResult 3   0 2 0", signals_.Last());
    // A failed look-up stores no key, so the code mode stays off. Only the result 0 below, which
    // brings a key, turns it on.
    EXPECT_FALSE(m.ConnectCodeMode());
    EXPECT_TRUE(Run(MSGTYPE_SEARCH_PROJECTION_CODE_RESULT,
                    Doc({{"Result", "0"}, {"TermIpAddress", "10.0.0.1"}, {"TempKey", "K7"}})));
    EXPECT_TRUE(m.ConnectCodeMode());
    EXPECT_TRUE(m.HasConnectCode());
}

// A handler of the look-up's result finds the new key already stored: it may connect with it at once.
TEST_F(ConnectionManager, TheKeyIsStoredBeforeTheResultIsSignalled) {
    struct Reader : sigslot::has_slots {
        // The states are read inside the slot. Checked after Run they would be set whichever came
        // first, the storing or the signal, and the order would go unnoticed.
        explicit Reader(ConnectionMgrImpl& m) : manager(m) { m.SearchCodeResultSignal.connect(this, &Reader::Read); }
        ~Reader() override { disconnect_all(); }
        void Read(uc::model::SearchProjectionCodeResult) {
            codeMode = manager.ConnectCodeMode();
            hasKey = manager.HasConnectCode();
        }
        ConnectionMgrImpl& manager;
        bool codeMode = false;
        bool hasKey = false;
    };
    ConnectionMgrImpl& m = client_.manager;
    Reader reader(m);
    EXPECT_TRUE(Run(davo::framework::MSGTYPE_SEARCH_PROJECTION_CODE_RESULT,
                    Doc({{"Result", "0"}, {"TermIpAddress", "10.0.0.1"}, {"TempKey", "K7"}})));
    EXPECT_TRUE(reader.codeMode);
    EXPECT_TRUE(reader.hasKey);
}

struct InfoCase {
    const char* version;
    tagVK_SOLUTION_VERSION parsed;
    const char* verify;
    int verifyParsed;
};

TEST_F(ConnectionManager, TerminalInformationIsParsedExactly) {
    // Versions are compared as whole texts: "3.0" is known while "3.00" and "3.0.1" are not. Of
    // the verify modes only "0" and "1" are taken; "7", "01" and an empty text all become 2.
    const InfoCase cases[] = {{"", VK_E_SOLUTION_VERSION_NONE, "0", 0}, {"2.0", VK_E_SOLUTION_VERSION_2, "1", 1},
                              {"3.0", VK_E_SOLUTION_VERSION_3, "7", 2}, {"3.00", VK_E_SOLUTION_VERSION_UNKNOWN, "", 2},
                              {"3.0.1", VK_E_SOLUTION_VERSION_UNKNOWN, "01", 2}};
    for (const InfoCase& c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_TRUE(Run(davo::framework::MSGTYPE_TERMINAL_INFO_RESULT,
                        Doc({{"solutionVersion", c.version}, {"devName", "Hall"}, {"verifyMode", c.verify},
                             {"devAuxStatus", "1"}})));
        EXPECT_EQ(c.parsed, client_.manager.SolutionVersion());
        EXPECT_EQ(c.version, client_.manager.GetSolutionVersion());
        // The last number is 2 in every case because the message leaves out that field and 2 is
        // its default.
        EXPECT_EQ(std::string("Info ") + c.version + " Hall " + std::to_string(c.verifyParsed) + " 1 2",
                  signals_.Last());
    }
}

// A terminal's names reach the programs with their direction controls inert: the discovery name and its own name
// (the title the programs show once connected).
TEST_F(ConnectionManager, TerminalNamesComeWithTheirDirectionControlsInert) {
    using namespace davo::framework;
    ConnectionMgrImpl& m = client_.manager;
    ASSERT_TRUE(m.StartSearchTerminals());
    const std::string id = std::to_string(uc::model::connection::m_SearchID);
    // The literal is split on purpose: a hex escape takes every hex digit that follows, so the e
    // of "elif" would otherwise become part of \xAE. The B in the second name is split off for the
    // same reason.
    const std::string overridden = "\xE2\x80\xAE" "elif-dengis";  // U+202E: shown as "signed-file"
    EXPECT_TRUE(Run(MSGTYPE_SEARCH_RESULT, Doc({{"ipaddress", "10.1.1.1"}, {"name", overridden}, {"searchid", id}})));
    EXPECT_EQ("Search false 4 10.1.1.1 <U+202E>elif-dengis", signals_.Last());
    ASSERT_TRUE(m.StopSearchTerminals());
    EXPECT_TRUE(Run(MSGTYPE_TERMINAL_INFO_RESULT,
                    Doc({{"solutionVersion", "3.0"}, {"devName", "Hall \xE2\x81\xA7" "B\xE2\x81\xA9"},
                         {"verifyMode", "1"}, {"devAuxStatus", "1"}})));
    EXPECT_EQ("Info 3.0 Hall <U+2067>B<U+2069> 1 1 2", signals_.Last());
}

TEST_F(ConnectionManager, UpgradeIsOfferedByProductType) {
    struct Case {
        // The client runs v2.1.0. Product type 0 is offered only a higher version, while type 1 is
        // offered any different one, the older v2.0.9 included. Equal versions are offered to
        // neither.
        int product;
        const char* offered;
        bool fires;
    } cases[] = {{0, "v2.1.1", true}, {0, "v2.1.0", false}, {0, "v2.0.9", false},
                 {1, "v2.1.1", true}, {1, "v2.1.0", false}, {1, "v2.0.9", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offered);
        g_ProductType = c.product;
        signals_.Clear();
        EXPECT_TRUE(Run(davo::framework::MSGTYPE_UPGRADE_INFO, Doc({{"version", c.offered}, {"location", "L"}})));
        EXPECT_EQ(c.fires ? 1u : 0u, signals_.Count("Upgrade " + std::string(c.offered) + " L"));
    }
}

// The temporary key of a look-up crosses the pump, the item's XML and the signal's copies by value on its way to
// the program: none of those buffers is freed still holding it.
TEST_F(ConnectionManager, TheTemporaryKeyIsWipedInEveryCopy) {
    if (!velkaro::testkit::FreedMarkerWatch::available()) GTEST_SKIP() << "the free hook needs a sanitizer build";
    // Seventeen characters, more than the fifteen libstdc++ keeps inside a std::string, so each
    // string copy of the key sits in a heap block of its own, where the watch can see it being
    // freed.
    static constexpr char kKey[] = "Tk7Q2-wipe-me-now";
    struct Receiver : sigslot::has_slots {
        // By value, as the programs take it; the copy is compared in place.
        void OnCode(uc::model::SearchProjectionCodeResult r) { seen += r.TempKey == kKey ? 1 : 0; }
        std::atomic<int> seen{0};
    } receiver;
    // The signal log has to be taken off first: its slot builds a text with the key in it, and
    // freeing that text would count as a hit caused by the test itself.
    client_.manager.SearchCodeResultSignal.disconnect(&signals_);
    client_.manager.SearchCodeResultSignal.connect(&receiver, &Receiver::OnCode);
    {
        velkaro::testkit::FreedMarkerWatch watch(kKey);
        tagSARVO_S_SEARCH_PROJECTON_CODE_RESULT record{};
        std::memcpy(record.acTempKey, kKey, sizeof kKey);
        record.uiRemainLockTime = 60;
        // 14: the code is locked, so the manager keeps no key of its own for a verification.
        KELTOManager::QX_KeltoMsgNotifyCB(SARVO_E_C_SEARCH_PROJECTON_CODE_RESULT, 14, 0, &record);
        // Wiped as soon as the callback returns, while the event is still on its way. The receiver
        // sees the key all the same, so the callback must have copied the record before returning.
        explicit_bzero(&record, sizeof record);
        ASSERT_TRUE(Until([&] { return receiver.seen.load() == 1; }));
        // The pump has finished with its item once it takes the next one.
        EXPECT_EQ(0, watch.hits()) << "blocks freed with the key still in them";
    }
    // The receiver is local to the test while the manager belongs to the fixture, so the link is
    // cut before the receiver goes.
    client_.manager.SearchCodeResultSignal.disconnect(&receiver);
}

TEST_F(ConnectionManager, AnOfferedLocationIsLoggedWithoutItsQuery) {
    const std::string location = "https://dl.example.test/setup.exe?user=7&token=Tk9sEcReT#Tk9sEcReT";
    EXPECT_TRUE(Run(davo::framework::MSGTYPE_UPGRADE_INFO, Doc({{"version", "v9.0.0"}, {"location", location}})));
    EXPECT_EQ(1u, signals_.Count("Upgrade v9.0.0 " + location)) << "the program gets the whole location";
    const std::string log = pumptest::ServiceLog();
    // The line break in the searched text shows that the logged address ends right after the path,
    // with both the query and the fragment left out.
    EXPECT_NE(std::string::npos, log.find("location = https://dl.example.test/setup.exe\n")) << log;
    EXPECT_EQ(std::string::npos, log.find("Tk9sEcReT"));
}

TEST_F(ConnectionManager, SharingNeedsATokenFromAVersion3TerminalAndARefusedOneSendsNothing) {
    ConnectionMgrImpl& m = client_.manager;
    TerminalInfo("3.0");
    EXPECT_TRUE(m.SendAux()) << "only the token request";
    EXPECT_EQ(0, gProfile.capturing.load());
    // A refused token makes the handler return false although it does signal the result, unlike
    // the handlers above that return true for a failure they report.
    EXPECT_FALSE(Run(davo::framework::MSGTYPE_AUX_TOKEN_REQUEST_RESULT, Doc({{"result", "39"}})));
    EXPECT_EQ("SendAux false 39", signals_.Last());
    EXPECT_EQ(0, gProfile.capturing.load());
    // Through the pump: the refused token of the projection client's event 12.
    signals_.Clear();
    Notify(SARVO_E_C_EVT_DATA_TOKEN_REQ_RESULT, 39);
    ASSERT_TRUE(UntilSignal("SendAux false 39"));
    // With 0, 2 or 255 the sharing request goes at once and capture waits for the authentication.
    for (const char* version : {"", "2.0", "9.9"}) {
        TerminalInfo(version);
        EXPECT_TRUE(m.SendAux());
        EXPECT_EQ(0, gProfile.capturing.load());
    }
}

// An Xvfb of the test's own as the display, for the capture; unset again at the end.
struct OwnDisplay {
    OwnDisplay() {
        // xvfb is a member, so it is already started when this body runs. If it failed, DISPLAY
        // stays untouched and the test stops at its own check of xvfb.ok().
        if (xvfb.ok()) setenv("DISPLAY", xvfb.display().c_str(), 1);
    }
    // This body runs before xvfb is destroyed, so DISPLAY never names a server that is already
    // gone.
    ~OwnDisplay() { unsetenv("DISPLAY"); }
    velkaro::testkit::Xvfb xvfb{320, 240};
};

TEST_F(ConnectionManager, CaptureFollowsTheConnectionThroughTheDeviceLayer) {
    if (!velkaro::testkit::Xvfb::available()) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps adds it)";
    const OwnDisplay display;
    ASSERT_TRUE(display.xvfb.ok()) << display.xvfb.error();
    ConnectionMgrImpl& m = client_.manager;
    ScreenShootManager* screen = ScreenShootManager::sharedInstance();
    using namespace davo::framework;
    // 2.0: capture starts at the authentication (2001 counts as success) and StopAux leaves it running.
    TerminalInfo("2.0");
    // For a "2.0" terminal the authentication is what starts capture, and 2001 starts it just as 0
    // would.
    EXPECT_TRUE(Run(MSGTYPE_CLIENT_VERIFY_RESULT, Doc({{"errorcode", "2001"}, {"retrycount", "3"}})));
    EXPECT_EQ("Verify true 2001 3", signals_.Last());
    EXPECT_EQ(1, gProfile.capturing.load());
    EXPECT_TRUE(screen->isStart());
    EXPECT_TRUE(m.StopAux());
    EXPECT_EQ(1, gProfile.capturing.load());
    EXPECT_TRUE(Run(MSGTYPE_SERVER_DISCONNECT, Doc({{"errorcode", "0"}})));
    EXPECT_EQ(0, gProfile.capturing.load());
    EXPECT_FALSE(screen->isStart());
    // 3.0: no capture at the authentication; the granted token sends the request, which starts it.
    TerminalInfo("3.0");
    EXPECT_TRUE(Run(MSGTYPE_CLIENT_VERIFY_RESULT, Doc({{"errorcode", "0"}})));
    EXPECT_EQ(0, gProfile.capturing.load());
    // The granted token alone starts capture; the test doesn't call SendAux for it.
    EXPECT_TRUE(Run(MSGTYPE_AUX_TOKEN_REQUEST_RESULT, Doc({{"result", "0"}})));
    EXPECT_EQ(1, gProfile.capturing.load());
    EXPECT_TRUE(screen->isStart());
    // The terminal stopping the share for reason 0 keeps it; reason 1 stops it.
    EXPECT_TRUE(Run(MSGTYPE_SERVER_STOP_AUX, Doc({{"reason", "0"}})));
    EXPECT_EQ(1, gProfile.capturing.load());
    EXPECT_TRUE(Run(MSGTYPE_SERVER_STOP_AUX, Doc({{"reason", "1"}})));
    EXPECT_EQ("ServerStopAux", signals_.Last());
    EXPECT_EQ(0, gProfile.capturing.load());
    EXPECT_FALSE(screen->isStart());
    // A failed upload stops capture and the share.
    EXPECT_TRUE(Run(MSGTYPE_AUX_TOKEN_REQUEST_RESULT, Doc({{"result", "0"}})));
    EXPECT_EQ(1, gProfile.capturing.load());
    EXPECT_TRUE(Run(MSGTYPE_CLIENT_SEND_DATA_RESULT, Doc({{"errorcode", "12"}})));
    EXPECT_EQ("SendData false 12", signals_.Last());
    EXPECT_EQ(0, gProfile.capturing.load());
    // The shared screen object is dropped while the test's display still runs, as display is
    // destroyed only when the function ends.
    ScreenShootManager::destory();
}

// The user's stop of a "3.0" share ends its pictures at once and its sound with the stop's result (the projection
// client's, or the terminal's answer): the stop sends what played up to it, which the loopback is still recording.
// The sound used to be paused with the pictures, and the last clicks before a stop never reached the room. A share
// begun before that result ends the last one's sound before its own starts.
TEST_F(ConnectionManager, AUsersStopEndsThePicturesAtOnceAndTheSoundWithItsResult) {
    if (!velkaro::testkit::Xvfb::available()) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps adds it)";
    const OwnDisplay display;
    ASSERT_TRUE(display.xvfb.ok()) << display.xvfb.error();
    struct Sound : ScreenShootAudioControl {
        // Records the calls as words in order, so that "pause resume " and "resume pause " can be
        // told apart. The lock lets the calls come from another thread than the test's.
        void setAudioPauseFlag(bool pause) override {
            std::lock_guard<std::mutex> guard(mutex);
            calls += pause ? "pause " : "resume ";
        }
        std::string Take() {
            std::lock_guard<std::mutex> guard(mutex);
            // Returns the record and empties it in one step, so each check sees only the calls
            // made since the check before it.
            return std::exchange(calls, "");
        }
        std::mutex mutex;
        std::string calls;
    } sound;
    ScreenShootManager::setAudioControl(&sound);
    ConnectionMgrImpl& m = client_.manager;
    using namespace davo::framework;
    // The items run here only: the projection client's own answers (it shares nothing here) wait in the queue.
    for (const ShareCapture road : {ShareCapture::kScreenShoot, ShareCapture::kDataCapture}) {
        // The same sequence runs for both ways of capturing, as pictures and sound have to end by
        // the same rules in each.
        SCOPED_TRACE(road == ShareCapture::kScreenShoot ? "the screen shoot" : "the Windows program's capture");
        g_shareCapture = road;
        TerminalInfo("3.0");
        ASSERT_TRUE(Run(MSGTYPE_AUX_TOKEN_REQUEST_RESULT, Doc({{"result", "0"}})));
        EXPECT_EQ(1, gProfile.capturing.load());
        // Taken here so that the check after the stop sees only what the stop itself did to the
        // sound.
        EXPECT_EQ("resume ", sound.Take());
        // The stop: no picture is taken any more, the sound goes on.
        ASSERT_TRUE(m.StopAux());
        EXPECT_EQ(0, gProfile.capturing.load());
        EXPECT_FALSE(ScreenShootManager::sharedInstance()->isStart());
        EXPECT_EQ("", sound.Take());
        EXPECT_TRUE(Run(MSGTYPE_CLIENT_STOP_AUX_RESULT, Doc({{"errorcode", "0"}})));
        EXPECT_EQ("pause ", sound.Take());
        // The terminal's answer to the stop is its result as well.
        ASSERT_TRUE(Run(MSGTYPE_AUX_TOKEN_REQUEST_RESULT, Doc({{"result", "0"}})));
        ASSERT_TRUE(m.StopAux());
        EXPECT_EQ("resume ", sound.Take());
        // Reason 0 leaves a running share alone, as the capture test shows. After the user's stop
        // it counts as that stop's result and ends the sound.
        EXPECT_TRUE(Run(MSGTYPE_SERVER_STOP_AUX, Doc({{"reason", "0"}})));
        EXPECT_EQ("pause ", sound.Take());
        // Stopped, then shared again before the stop's result: that sound ends and the new share's starts.
        ASSERT_TRUE(Run(MSGTYPE_AUX_TOKEN_REQUEST_RESULT, Doc({{"result", "0"}})));
        ASSERT_TRUE(m.StopAux());
        EXPECT_EQ("resume ", sound.Take());
        ASSERT_TRUE(Run(MSGTYPE_AUX_TOKEN_REQUEST_RESULT, Doc({{"result", "0"}})));
        // The old share's sound ends before the new one's starts. In the other order, the late
        // pause would silence the new share.
        EXPECT_EQ("pause resume ", sound.Take());
        EXPECT_TRUE(Run(MSGTYPE_CLIENT_STOP_AUX_RESULT, Doc({{"errorcode", "0"}})));
        EXPECT_EQ("", sound.Take()) << "the stop's result ends no later share";
        // The connection's end ends all of it.
        EXPECT_TRUE(Run(MSGTYPE_SERVER_DISCONNECT, Doc({{"errorcode", "0"}})));
        EXPECT_EQ("pause ", sound.Take());
    }
    g_shareCapture = ShareCapture::kScreenShoot;
    ScreenShootManager::destory();
    // The control lives on this function's stack, so the static pointer to it is cleared before
    // the function returns.
    ScreenShootManager::setAudioControl(nullptr);
}

// From the connection to its end, whichever side ends it, the sound server's default output is held close to what
// it plays (a stream of this process on it), so that a share begun meanwhile hears what plays from its start; a
// failed attempt takes no hold.
TEST_F(ConnectionManager, TheDefaultOutputIsHeldFromTheConnectionToItsEnd) {
    VELKARO_REQUIRE_PULSE();
    velkaro::testkit::PulseServer pulse;
    ASSERT_TRUE(pulse.ok()) << pulse.error();
    // Counts the playback streams by the lines of pactl's short list, one for each stream. If
    // pactl fails the result is -1, which matches neither 0 nor 1, so a broken query can't pass
    // for "no stream".
    const auto streams = [&] {
        std::string inputs;
        if (pulse.pactl({"list", "short", "sink-inputs"}, &inputs) != 0) return -1L;
        return static_cast<long>(std::count(inputs.begin(), inputs.end(), '\n'));
    };
    using namespace davo::framework;
    for (const msgtype end : {MSGTYPE_CLIENT_DISCONNECT_RESULT, MSGTYPE_SERVER_DISCONNECT}) {
        SCOPED_TRACE(end == MSGTYPE_SERVER_DISCONNECT ? "the terminal ends it" : "the client ends it");
        // The failed attempt runs first in each round, when no hold exists yet, so a hold or a
        // stream found afterwards could only come from it.
        EXPECT_TRUE(Run(MSGTYPE_CLIENT_CONNECT, Doc({{"errorcode", "1"}})));
        EXPECT_FALSE(plumet::SoundStartHeld()) << "a failed attempt";
        EXPECT_EQ(streams(), 0);
        EXPECT_TRUE(Run(MSGTYPE_CLIENT_CONNECT, Doc({{"errorcode", "0"}})));
        EXPECT_TRUE(plumet::SoundStartHeld());
        EXPECT_EQ(streams(), 1);
        EXPECT_TRUE(Run(end, Doc({{"errorcode", "0"}})));
        EXPECT_FALSE(plumet::SoundStartHeld());
        EXPECT_EQ(streams(), 0);
    }
    ScreenShootManager::destory();
}

TEST_F(ConnectionManager, SearchFindsSeveralTerminals) {
    velkaro::testkit::FakeTerminal terminal;
    ASSERT_TRUE(terminal.ok());
    ASSERT_TRUE(terminal.addTerminal("127.0.0.2", "Room A", 1));
    ASSERT_TRUE(terminal.addTerminal("127.0.0.3", "Room B", 0, 20));
    ASSERT_TRUE(terminal.addTerminal("127.0.0.4", "Room C", 0, 40));
    // The limit equals the number of terminals, so the third answer is what ends the search, and
    // its stop reason is 2.
    ASSERT_TRUE(SearchOnLoopback(terminal, 3));
    ASSERT_TRUE(UntilSignal("Search true"));
    std::vector<std::string> names;
    for (const Terminal& t : signals_.found) names.push_back(t.ipAddress + " " + t.terminalName);
    // Answers may come in any order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"127.0.0.2 Room A", "127.0.0.3 Room B", "127.0.0.4 Room C"}), names);
    EXPECT_EQ("Search true 2  ", signals_.Last()) << "enough terminals";
}

TEST_F(ConnectionManager, ConnectByAddressWrongPasswordThenRightAndDisconnect) {
    FakeTerminal terminal("2.0", "1234");
    terminal.UsePorts();
    ConnectionMgrImpl& m = client_.manager;
    ASSERT_TRUE(m.ConnectTerminal(At("127.0.0.1")));
    // The trailing blank makes this match a success as well as a failure, so a failed connect is
    // reported by the next line at once and not by a timeout.
    ASSERT_TRUE(UntilSignal("Connect "));
    EXPECT_EQ(1u, signals_.Count("Connect true 0"));
    EXPECT_EQ(1u, signals_.Count("Info 2.0 Room 4"));
    EXPECT_EQ(VK_E_SOLUTION_VERSION_2, m.SolutionVersion());
    ASSERT_TRUE(m.VerifyConnection("9999"));
    ASSERT_TRUE(UntilSignal("Verify "));
    EXPECT_EQ(1u, signals_.Count("Verify false 3 2")) << signals_.Last();
    EXPECT_EQ("Velkaro", terminal.https.lastUser());
    ASSERT_TRUE(m.VerifyConnection("1234"));
    // Waits for "Verify true" and not just "Verify ", which the refusal before has already put
    // into the log.
    ASSERT_TRUE(UntilSignal("Verify true"));
    EXPECT_EQ(1, gProfile.capturing.load()) << "2.0: capture from the authentication";
    ASSERT_TRUE(m.DisconnectTermianl());
    ASSERT_TRUE(UntilSignal("Disconnect true"));
    EXPECT_EQ(0, gProfile.capturing.load());
    ScreenShootManager::destory();
}

TEST_F(ConnectionManager, ConnectByCodeVerifiesWithTheKeptCodeOnce) {
    FakeTerminal terminal("3.0", "k7Q");
    terminal.UsePorts();
    ConnectionMgrImpl& m = client_.manager;
    // "fcaaaaab" followed by "k7Q" makes eleven characters: eight for the address and three for
    // the connect code, which the fake terminal has as its password.
    const std::string address = m.ParserInputInfo(LetterPairCode("127.0.0.1") + "k7Q");
    ASSERT_EQ("127.0.0.1", address);
    ASSERT_TRUE(m.ConnectCodeMode());
    ASSERT_TRUE(m.ConnectTerminal(At(address)));
    // The test never calls VerifyConnection: once connected, the manager sends the kept code
    // itself. The program sees "CodeStyle" in place of the connect result, then the verification's
    // result.
    ASSERT_TRUE(UntilSignal("Verify "));
    EXPECT_EQ(1u, signals_.Count("CodeStyle"));
    EXPECT_EQ(0u, signals_.Count("Connect ")) << "the code's verification takes over";
    EXPECT_EQ(1u, signals_.Count("Verify true 0"));
    EXPECT_EQ("k7Q", terminal.https.lastPassword());
    EXPECT_FALSE(m.ConnectCodeMode()) << "the code is spent";
    EXPECT_FALSE(m.HasConnectCode());
    // A second success message does not authenticate with an empty code: the program gets the result.
    EXPECT_TRUE(Run(davo::framework::MSGTYPE_CLIENT_CONNECT, Doc({{"errorcode", "0"}})));
    EXPECT_EQ(1u, signals_.Count("CodeStyle"));
    EXPECT_EQ("Connect true 0", signals_.Last());
    ASSERT_TRUE(m.DisconnectTermianl());
    ASSERT_TRUE(UntilSignal("Disconnect true"));
}

TEST_F(ConnectionManager, AFailedConnectIsRetriedOnceOnTheCompatiblePorts) {
    FakeTerminal terminal("3.0", "1234");
    // Nothing listens on the configured ports; the compatible ones lead to the terminal.
    gProfile.httpsPort = 1;
    gProfile.tcpPort = 1;
    gProfile.compatibleHttpsPort = terminal.https.port();
    gProfile.compatibleTcpPort = terminal.control.port();
    ConnectionMgrImpl& m = client_.manager;
    // The first attempt fails on port 1, and the manager goes on to the compatible ports by
    // itself. The program sees only the final success, and the terminal kept by the manager then
    // holds the port that worked.
    ASSERT_TRUE(m.ConnectTerminal(At("127.0.0.1")));
    ASSERT_TRUE(UntilSignal("Connect "));
    EXPECT_EQ(1u, signals_.Count("Connect true 0")) << signals_.Last();
    EXPECT_EQ(0, m.ReconnectsLeft());
    EXPECT_EQ(terminal.control.port(), m.ConnectedTerminal().ctrlPort);
    ASSERT_TRUE(m.DisconnectTermianl());
    ASSERT_TRUE(UntilSignal("Disconnect true"));

    // The retry is spent: a second failure is reported.
    signals_.Clear();
    gProfile.compatibleHttpsPort = 1;
    gProfile.compatibleTcpPort = 1;
    ASSERT_TRUE(m.ConnectTerminal(At("127.0.0.1")));
    ASSERT_TRUE(UntilSignal("Connect "));
    EXPECT_EQ(1u, signals_.Count("Connect false 1")) << signals_.Last();
}

// The fixture plays an impostor on the compatible port of a terminal this computer connected to before: the
// configured port fails, the retry reaches the impostor, whose certificate is not the terminal's. Refused with 30,
// and not one request (a password least of all) reaches it.
TEST_F(ConnectionManager, AnImpostorOnTheCompatiblePortIsRefusedAndGetsNoPassword) {
    FakeTerminal terminal("3.0", "1234");
    terminal.UsePorts();
    ConnectionMgrImpl& m = client_.manager;
    // This first connection is what makes the terminal's certificate known; without it, the
    // certificate met later could not be seen to differ.
    ASSERT_TRUE(m.ConnectTerminal(At("127.0.0.1")));
    ASSERT_TRUE(UntilSignal("Connect "));
    ASSERT_EQ(1u, signals_.Count("Connect true 0")) << signals_.Last();
    ASSERT_TRUE(m.DisconnectTermianl());
    ASSERT_TRUE(UntilSignal("Disconnect true"));

    // Same settings as the real terminal, password included; only the certificate differs. A
    // refusal can therefore come from the certificate alone.
    velkaro::testkit::FakeTerminalHttps impostor(*impostor_, terminal.config);
    gProfile.httpsPort = 1;
    gProfile.tcpPort = 1;
    // Only the HTTPS side leads to the impostor, while the control port is still the real
    // terminal's. That keeps the refusal tied to the HTTPS side.
    gProfile.compatibleHttpsPort = impostor.port();
    gProfile.compatibleTcpPort = terminal.control.port();
    signals_.Clear();
    ASSERT_TRUE(m.ConnectTerminal(At("127.0.0.1")));
    ASSERT_TRUE(UntilSignal("Connect "));
    EXPECT_EQ(1u, signals_.Count("Connect false 30")) << signals_.Last();
    EXPECT_EQ(0, m.ReconnectsLeft()) << "the retry is what reached the impostor";
    EXPECT_TRUE(impostor.actions().empty());
    EXPECT_TRUE(impostor.lastPassword().empty());
}

TEST_F(ConnectionManager, RetryRulesOfTheConnectResult) {
    using namespace davo::framework;
    ConnectionMgrImpl& m = client_.manager;
    struct Case {
        const char* version;  // nullptr: no terminal information after the connect
        // A failed connect is tried again only if the terminal gave no version and the user didn't
        // disconnect meanwhile. An empty version counts as none; "2.0" or "3.0" shows that the
        // terminal did answer, so other ports would not help.
        bool userDisconnect;
        bool retried;
    } cases[] = {{nullptr, false, true}, {"", false, true}, {"2.0", false, false}, {"3.0", false, false},
                 {nullptr, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version ? c.version : "none");
        signals_.Clear();
        ASSERT_TRUE(m.ConnectTerminal(At("127.0.0.9")));
        if (c.version != nullptr) {
            TerminalInfo(c.version);
        }
        if (c.userDisconnect) {
            ASSERT_TRUE(m.DisconnectTermianl());
        }
        // The failure is fed in by hand. Answers from the real attempt started above stay in the
        // observer's queue, which isn't drained before TearDown, so they can't disturb the counts.
        EXPECT_TRUE(Run(MSGTYPE_CLIENT_CONNECT, Doc({{"errorcode", "1"}})));
        EXPECT_EQ(c.retried ? 0u : 1u, signals_.Count("Connect false 1"));
        // Each ConnectTerminal starts with one retry, so 1 means it wasn't used. This also shows
        // that the retry spent by one case is given anew to the next.
        EXPECT_EQ(c.retried ? 0 : 1, m.ReconnectsLeft());
        if (c.retried) {
            EXPECT_EQ(gProfile.compatibleTcpPort, m.ConnectedTerminal().ctrlPort);
            EXPECT_TRUE(Run(MSGTYPE_CLIENT_CONNECT, Doc({{"errorcode", "1"}})));
            EXPECT_EQ(1u, signals_.Count("Connect false 1")) << "one retry per connect";
        }
    }
    // Error 9 restores the last parsed version.
    TerminalInfo("2.0");
    // A new connect sets the version to unknown until the terminal tells its own. Error 9 brings
    // back the version 2 parsed before it, while the failure itself is reported without a retry.
    ASSERT_TRUE(m.ConnectTerminal(At("127.0.0.9")));
    EXPECT_EQ(VK_E_SOLUTION_VERSION_UNKNOWN, m.SolutionVersion());
    EXPECT_TRUE(Run(MSGTYPE_CLIENT_CONNECT, Doc({{"errorcode", "9"}})));
    EXPECT_EQ(VK_E_SOLUTION_VERSION_2, m.SolutionVersion());
    EXPECT_EQ("Connect false 9", signals_.Last());
}

TEST_F(ConnectionManager, TheTerminalEndsTheConnection) {
    FakeTerminal terminal("3.0", "1234");
    terminal.UsePorts();
    ConnectionMgrImpl& m = client_.manager;
    ASSERT_TRUE(m.ConnectTerminal(At("127.0.0.1")));
    ASSERT_TRUE(UntilSignal("Connect true"));
    ASSERT_TRUE(m.VerifyConnection("1234"));
    ASSERT_TRUE(UntilSignal("Verify true"));
    // The command needs an open control channel, so the test waits for the client to be on it
    // before sending. The 6 passed below is the reason that comes back in the signal.
    ASSERT_TRUE(terminal.control.waitConnected());
    // The terminal's close command carries its reason.
    ASSERT_TRUE(terminal.control.sendCmd(21005, 0, 6, 0));
    ASSERT_TRUE(UntilSignal("ServerDisconnect true 6"));
    EXPECT_EQ(0, gProfile.capturing.load());
}

// ---- Concurrency ----

TEST_F(ConnectionManager, ItemsArriveWhileTheMainThreadIssuesRequests) {
    std::atomic<bool> stop{false};
    std::thread events([&] {
        uint32_t n = 0;
        while (!stop.load()) {
            Notify(SARVO_E_C_EVT_DEV_SHARE_DATA);
            // Drain returns only once the queue is empty. A pause after every sixteen events lets
            // the main thread catch up; without it the queue could grow faster than it is emptied.
            if (++n % 16 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    ConnectionMgrImpl& m = client_.manager;
    for (int i = 0; i < 200; ++i) {
        // Switches between a code and an address, so that the manager's code state changes while
        // events come in on the other thread. The results don't matter here; the test is about two
        // threads using the manager at once.
        m.ParserInputInfo(i % 2 ? "CgGowA123" : "10.0.0.1");
        m.SendAux();
        observer_.Drain(m);
    }
    stop.store(true);
    // No more events are sent after the join, so the last wait only has to see items that are
    // already on their way.
    events.join();
    EXPECT_TRUE(Until([&] { return signals_.Count("ServerSendAux") > 0; }));
}

TEST_F(ConnectionManager, DisconObserverDuringAHandOffNeverCallsTheClearedObserver) {
    ConnectionMgrImpl& m = client_.manager;
    struct Late : uc::model::connection::ConnectionUiObserver {
        std::atomic<bool> gone{false};
        std::atomic<int> afterGone{0};
        bool OnConnectionNotification(void* item) override {
            // Looks at the flag on entry, so it counts calls that begin after DisconObserver has
            // returned. The sleep keeps the thread inside the call most of the time, which makes
            // it likely that DisconObserver comes in the middle of one.
            if (gone.load()) afterGone.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            // This observer has no queue, so it frees the item it was given itself.
            delete static_cast<MsgItem*>(item);
            return true;
        }
    } late;
    m.observer = &late;
    std::atomic<bool> stop{false};
    std::thread pump([&] {
        MsgItem item;
        item.type = davo::framework::MSGTYPE_SERVER_SEND_AUX;
        while (!stop.load()) m.handle(item);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    m.DisconObserver();
    // Set only after DisconObserver has returned: from then on no new call may begin, though the
    // pump thread goes on handing items over for another 20 ms.
    late.gone.store(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop.store(true);
    // The thread must have ended before late and stop leave the stack.
    pump.join();
    EXPECT_EQ(0, late.afterGone.load());
}

TEST_F(ConnectionManager, UnInitTwiceAndAHundredConnectCycles) {
    ConnectionMgrImpl& m = client_.manager;
    // The second call must do nothing harmful, and the manager must still take requests
    // afterwards, as the hundred cycles show. TearDown calls it a third time.
    m.UnInit();
    m.UnInit();
    // Nothing listens on port 1: each connect is refused at once; the user's disconnect right behind it leaves no
    // retry. The results are awaited ten cycles at a time (the pump wakes every 100 ms when idle).
    gProfile.tcpPort = gProfile.httpsPort = gProfile.compatibleTcpPort = gProfile.compatibleHttpsPort = 1;
    for (int i = 1; i <= 100; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(m.ConnectTerminal(At("127.0.0.1")));
        ASSERT_TRUE(m.DisconnectTermianl());
        if (i % 10 == 0) {
            // The log isn't cleared between rounds, so after cycle i there must be i results in
            // all: 10, then 20, and up to 100. One lost result would fail the wait.
            ASSERT_TRUE(UntilSignal("Disconnect true", static_cast<size_t>(i)));
        }
    }
    EXPECT_EQ(100u, signals_.Count("Disconnect true"));
    EXPECT_EQ(1, m.ReconnectsLeft()) << "no retry after the user's disconnect";
}

TEST_F(ConnectionManager, TypedCodesAndPasswordsStayOutOfTheLogs) {
    ConnectionMgrImpl& m = client_.manager;
    // Twelve characters: six for the address and "Zq9Zq9" as the connect code. The second input
    // has blanks in it, so a log of the raw text would show the code in another place than a log
    // of the cleaned one.
    const std::string typed = "CgGowA" "Zq9Zq9";
    ASSERT_EQ("192.168.1.10", m.ParserInputInfo(typed));
    ASSERT_EQ("192.168.1.10", m.ParserInputInfo("CgG owA Zq9Zq9"));
    tagSEARCH_PROJECTION_CODE_PARAM code{};
    std::strcpy(code.acProjectionCode, "Wq7Wq7Wq7");
    std::strcpy(code.acUniCode, "u");
    std::strcpy(code.acLocalIp, "127.0.0.1");
    std::strcpy(code.acServerIp, "127.0.0.1");
    code.uiServerPort = 1;
    // The results are ignored here and in the next call, as the test is only about what the two
    // requests write to the logs.
    m.SearchProjectCode(&code);
    m.VerifyConnection("Pw5Pw5Pw5");
    // Shuts the frame down before the logs are searched, so that what the projection client writes
    // on its way out is searched too.
    pump_.QX_KeltoFrameUnInit();

    pumptest::ExpectNoSecretInLogs({"Zq9Zq9", "Zq9 Zq9", "Wq7Wq7Wq7", "Pw5Pw5Pw5"});
}

// A terminal that forbids password-free connections answers 36; the user then types a projection code, which
// does not decode here and goes to the connect as typed. It reaches no log in clear.
TEST_F(ConnectionManager, ACodeTypedAfterAnswer36IsMasked) {
    // The setting makes the fake terminal answer a verification without password with 36, which is
    // how the user comes to type a code next.
    FakeTerminal terminal("3.0", "1234", [](velkaro::testkit::FakeTerminalHttpsConfig& c) { c.noPasswordError = 36; });
    terminal.UsePorts();
    ConnectionMgrImpl& m = client_.manager;
    ASSERT_TRUE(m.ConnectTerminal(At("127.0.0.1")));
    ASSERT_TRUE(UntilSignal("Connect true"));
    ASSERT_TRUE(m.NoPassWordVerifyConnection());
    ASSERT_TRUE(UntilSignal("Verify "));
    ASSERT_EQ(1u, signals_.Count("Verify false 36")) << signals_.Last();
    // Five characters match none of the lengths a code can have, so the text passes through the
    // parser and would be connected to as if it were a host name.
    const std::string typed = "q7Z3x";
    const std::string address = m.ParserInputInfo(typed);
    ASSERT_EQ(typed, address) << "a code that does not decode goes on as typed";
    // The outcome is of no interest: what counts is that the log line of this call shows five
    // asterisks where an address would normally stand.
    m.ConnectTerminal(At(address));
    EXPECT_NE(std::string::npos, pumptest::ServiceLog().find("ConnectTerminal with ip -> *****,"));
    pump_.QX_KeltoFrameUnInit();
    pumptest::ExpectNoSecretInLogs({typed});
}

// Names from the network (a discovery answer, the session answer's site name) hold line ends, a forged line and
// terminal escapes: the service log shows them escaped, and no line of its own starts with them.
TEST_F(ConnectionManager, HostileNamesForgeNoLogLine) {
    // Shaped like a line of the service log, so that with a raw line end before it, it would read
    // as a real entry about a verification.
    const std::string forged = "2024-01-01 00:00:00,000(1    )[ INFO]{ConnectionMgrImpl::VerifyConnection} verified";
    velkaro::testkit::FakeTerminal discovery;
    ASSERT_TRUE(discovery.ok());
    ASSERT_TRUE(discovery.addTerminal("127.0.0.2", "Room A\r\n" + forged + "\x1b[2J", 1));
    ASSERT_TRUE(SearchOnLoopback(discovery, 1));
    // With a limit of one terminal the search ends after the first answer, so the name has been
    // handled by the time the log is read.
    ASSERT_TRUE(UntilSignal("Search true"));

    FakeTerminal terminal("3.0", "1234", [&](velkaro::testkit::FakeTerminalHttpsConfig& c) {
        c.siteName = "Room B\n" + forged + "\x1b]0;title\x07";
    });
    terminal.UsePorts();
    ASSERT_TRUE(client_.manager.ConnectTerminal(At("127.0.0.1")));
    ASSERT_TRUE(UntilSignal("Connect true"));
    ASSERT_TRUE(client_.manager.DisconnectTermianl());
    ASSERT_TRUE(UntilSignal("Disconnect true"));

    const std::string log = pumptest::ServiceLog();
    // The backslashes in the searched text are doubled: the log must hold the escapes spelled out
    // as visible characters, with the forged text behind them on the same line.
    EXPECT_NE(std::string::npos, log.find("Room A\\r\\n" + forged + "\\x1b[2J")) << log;
    EXPECT_NE(std::string::npos, log.find("Room B\\n" + forged + "\\x1b]0;title\\x07")) << log;
    EXPECT_EQ(std::string::npos, log.find("\n" + forged));
    // Line feeds can't be in this list since the log's own lines end with them; the check before
    // covers those. Carriage return, escape and bell must not occur anywhere in the log.
    EXPECT_EQ(std::string::npos, log.find_first_of("\r\x1b\x07"));
}

}  // namespace
