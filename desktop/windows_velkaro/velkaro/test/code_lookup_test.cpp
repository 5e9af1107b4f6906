// The projection-code road of the main window: the look-up request the typed code makes, the answers
// (direct connect with the temporary key, the ordinary road, the lock countdown), against a recording
// connection manager and against the real projection client with the fake access server and terminal.
#include <algorithm>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "main_window_fixture.h"
#include "pump_fixture.h"
#include "recording_connection.h"
#include "sarvoclient/kelto_sarvo_client.h"
#include "testkit/fake_access_server.h"
#include "testkit/fakedns.h"
#include "testkit/fake_terminal_control.h"
#include "testkit/fake_terminal_https.h"
#include "testkit/tls_server.h"

using ::testing::HasSubstr;
using ::testing::Not;
using velkaro_win_test::Lang;
using velkaro_win_test::MainWindowTest;
using velkaro_win_test::RecordingConnection;

namespace {

// The answer's Result that puts the window into the locked state; the other results used in these
// tests leave m_bYeltLocked false.
constexpr uint32_t kLocked = 14;


// Empty text counts as no number, and a minus sign fails too, so "-17" is rejected while "17"
// passes.
bool AllDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

class CodeLookupTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so this one has to
        // check for itself before going on.
        if (HasFatalFailure()) return;
        // Any failure reason goes to a warning dialog.
        ui::testing::SetResponder("CSarvoWarningDlg", [](CDialog& d) { d.EndDialog(IDOK); });
        // Counts each showing and cancels at once, so that a modal dialog cannot hold up the test.
        // The count later shows that a look-up's key made asking for a password unnecessary.
        ui::testing::SetResponder("CSarvoConnecttingDlg", [this](CDialog& d) {
            ++passwordShowings;
            d.EndDialog(IDCANCEL);
        });
    }
    void TearDown() override {
        // Set only by OpenRecording. The window gets its own manager back before the base class
        // closes it, because the recording one is a member of this fixture and is not what the
        // client created.
        if (real) SwapConnectionManager(real);
        MainWindowTest::TearDown();
    }
    // The window over the recording manager, the access server at 127.0.0.1:8544.
    void OpenRecording() {
        // The access server is configured before Open, so the window already finds it while
        // starting. The swap has to follow Open, since the real manager is taken from the client
        // and kept for TearDown.
        client->SetYeltAddress("127.0.0.1");
        client->SetYeltPort("8544");
        Open();
        real = client->connectionMgr;
        SwapConnectionManager(&recording);
    }
    void ConnectByBox(const std::wstring& input) {
        dlg->Ctrl(L"IPEditText")->SetText(input.c_str());
        Click(L"Button31");
    }
    void Answer(uint32_t result, const std::string& address, const std::string& key, uint32_t lock = 0) {
        // Plays the manager's answer: the result travels as a raw pointer in wParam and is not
        // touched here after the send. SendMessage returns once the handler has run, and the pump
        // then delivers whatever the handler posted.
        auto* answer = new uc::model::SearchProjectionCodeResult;
        answer->Result = result;
        answer->TermIpAddress = address;
        answer->TempKey = key;
        // Fixed values for every answer, so that a test can find them again in m_nCodeResult and
        // m_nRemainTimes whatever the result was.
        answer->ResultCode = 602;
        answer->RemainTimes = 4;
        answer->RemainLockTime = lock;
        dlg->SendMessage(WM_MAIN_SEARCH_CODE_RESULT, reinterpret_cast<WPARAM>(answer), 0);
        ui::PumpMessages();
    }
    // Sends the timer message directly: a countdown of two minutes is run through without waiting
    // for real seconds, and each call is exactly one tick.
    void Tick() { dlg->SendMessage(WM_TIMER, TIMER_YELT_LOCK, 0); }
    std::string LockTip() { return velkaro_win_test::Utf8(velkaro_win_test::TextOf(*dlg, L"UIForm38.Static65")); }
    static std::string LockText(int minutes) {
        // Built from the same language resource as the window's own text, so the comparison does
        // not depend on the language in use.
        CString text;
        text.Format(Lang(L"MAIN_STC_YELT_SERVER_LOCK_EX"), minutes);
        return velkaro_win_test::Utf8(text);
    }
    static std::string PlainLockText() { return velkaro_win_test::Utf8(Lang(L"MAIN_STC_YELT_SERVER_LOCK")); }

    RecordingConnection recording;
    uc::model::connection::ConnectionMgr* real = nullptr;
    int passwordShowings = 0;
};

TEST_F(CodeLookupTest, ATypedCodeIsLookedUpWithTheStoredIdentity) {
    OpenRecording();
    // No identity yet: the first look-up makes one and stores it.
    client->SetYeltUnicode("");
    // One dash and one blank tell the two roads apart: the look-up strips both and sends "480517",
    // while the ordinary connect below drops only the dash and keeps "4805 17".
    ConnectByBox(L"48-05 17");
    ASSERT_EQ(recording.lookups.size(), 1u);
    // A copy, not a reference: the second look-up appends to the vector and could move its
    // elements.
    const tagSEARCH_PROJECTION_CODE_PARAM first = recording.lookups[0];
    EXPECT_STREQ(first.acProjectionCode, "480517") << "dashes and blanks removed";
    const std::string identity = first.acUniCode;
    EXPECT_TRUE(AllDigits(identity)) << identity << ": decimal, never negative";
    EXPECT_EQ(client->GetYeltUnicode(), identity);
    EXPECT_STREQ(first.acServerIp, "127.0.0.1");
    EXPECT_EQ(first.uiServerPort, 8544u);
    EXPECT_EQ(std::string(first.acLocalIp), GetLocalHostIp());
    EXPECT_TRUE(dlg->m_bIsSearchingCode);
    EXPECT_TRUE(dlg->m_bConnectByCode);
    EXPECT_FALSE(dlg->m_bTestingSearchCode);
    EXPECT_EQ(dlg->m_nCurStatus, SARVO_STATUS_CONNECTING);
    EXPECT_TRUE(recording.connects.empty()) << "the connect waits for the answer";

    // The server rejects it: the typed text goes the ordinary way (without its dashes only).
    Answer(3, "", "");
    EXPECT_FALSE(dlg->m_bIsSearchingCode);
    ASSERT_EQ(recording.connects.size(), 1u);
    EXPECT_EQ(recording.connects[0], "4805 17");

    // The connect dialog's code road reuses the identity.
    dlg->m_nCurStatus = SARVO_STATUS_FREE;
    dlg->ConnectCode(L"639204");
    ASSERT_EQ(recording.lookups.size(), 2u);
    EXPECT_STREQ(recording.lookups[1].acProjectionCode, "639204");
    EXPECT_EQ(std::string(recording.lookups[1].acUniCode), identity);

    const std::string log = Log();
    EXPECT_THAT(log, HasSubstr("SearchYELTProjectionCode strated success."));
    // Covers every form the codes took on the way: typed, stripped for the look-up, and with only
    // the dash removed for the ordinary connect.
    for (const char* code : {"480517", "48-05 17", "4805 17", "639204"}) EXPECT_THAT(log, Not(HasSubstr(code))) << code;
}

TEST_F(CodeLookupTest, InputsThatAreNoLookUpGoTheOrdinaryWay) {
    OpenRecording();
    struct Case {
        const char* name;
        std::wstring input;
        std::string yeltAddress;
        // What the recording manager replies to the look-up request; false means the request was
        // made but refused, so no answer will follow.
        bool acceptLookup;
        bool lookedUp;
        std::string code;  // the request's code field when looked up
    } cases[] = {
        {"dotted address", L"127.0.0.44", "127.0.0.1", true, false, ""},
        {"address with a port", L"fe80:1", "127.0.0.1", true, false, ""},
        {"no access server", L"480517", "", true, false, ""},
        {"refused by the manager", L"480517", "127.0.0.1", false, true, "480517"},
        {"31 characters fit", std::wstring(31, L'7'), "127.0.0.1", true, true, std::string(31, '7')},
        {"32 characters leave the field empty", std::wstring(32, L'7'), "127.0.0.1", true, true, ""},
        {"300 characters", std::wstring(300, L'5'), "127.0.0.1", true, true, ""},
    };
    // The request's code field holds 31 characters and a terminator. A longer code leaves it empty
    // instead of being cut, since a shortened code would be a different one; the look-up is still
    // sent.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Changed while the window is open, so each connect must read the setting anew: with an
        // empty address the same code "480517" makes no look-up.
        client->SetYeltAddress(c.yeltAddress);
        recording.acceptLookup = c.acceptLookup;
        // The recorder keeps the entries of all cases, so each case compares against the counts
        // taken just before its click.
        const size_t lookups = recording.lookups.size();
        const size_t connects = recording.connects.size();
        dlg->m_nCurStatus = SARVO_STATUS_FREE;
        ConnectByBox(c.input);
        ASSERT_EQ(recording.lookups.size(), lookups + (c.lookedUp ? 1 : 0));
        if (c.lookedUp) {
            EXPECT_EQ(std::string(recording.lookups.back().acProjectionCode), c.code);
        }
        // Only an accepted look-up holds the connect back. In the refused case lookedUp is true
        // and acceptLookup false, so waiting is false and the connect must already have been made
        // when the click returns.
        const bool waiting = c.lookedUp && c.acceptLookup;
        EXPECT_EQ(dlg->m_bIsSearchingCode, waiting);
        EXPECT_EQ(dlg->m_bConnectByCode, waiting);
        if (!waiting) {
            ASSERT_EQ(recording.connects.size(), connects + 1) << "connected at once";
            // The ordinary connect gets the whole input, even the 32 and 300 characters that the
            // look-up field could not hold.
            EXPECT_EQ(recording.connects.back(), WStringToUtf8(c.input));
        } else {
            // The answer that failed (request error): the ordinary way.
            Answer(26, "", "");
            ASSERT_EQ(recording.connects.size(), connects + 1);
        }
    }
    EXPECT_THAT(Log(), HasSubstr("SearchProjectionCode failed, BeginConnectToEndPoint in old way"));
    // The 32-character code contains 31 sevens as well, so this one search covers both long cases.
    EXPECT_THAT(Log(), Not(HasSubstr(std::string(31, '7'))));
}

TEST_F(CodeLookupTest, AnAnswerWithAddressAndKeyConnectsDirectly) {
    OpenRecording();
    struct Case {
        const char* name;
        uint32_t result;
        std::string address;
        std::string key;
        bool direct;
    } cases[] = {
        {"found", 0, "127.0.0.21", "Tk93xQv", true},
        {"found without a key", 0, "127.0.0.21", "", false},
        {"found without an address", 0, "", "Tk93xQv", false},
        {"rejected", 3, "127.0.0.21", "Tk93xQv", false},
        {"request failed", 26, "", "", false},
    };
    // The direct road needs all three at once: result 0, an address and a key. Each later row
    // breaks at least one of them and must fall back to the typed code, even when the answer
    // carries an address and a key.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dlg->m_nCurStatus = SARVO_STATUS_FREE;
        // The first case stores a key. Without the wipe it would still be there in the later
        // cases, and the check that a fallback leaves none could not hold.
        WipeSecret(bridge->m_strTempKey);
        ConnectByBox(L"480517");
        ASSERT_TRUE(dlg->m_bIsSearchingCode);
        // Taken after the click and before the answer, so the one extra connect counted below can
        // only come from the answer.
        const size_t connects = recording.connects.size();
        Answer(c.result, c.address, c.key);
        EXPECT_FALSE(dlg->m_bIsSearchingCode);
        EXPECT_FALSE(dlg->m_bYeltLocked);
        EXPECT_EQ(dlg->m_nCodeResult, 602);
        EXPECT_EQ(dlg->m_nRemainTimes, 4);
        ASSERT_EQ(recording.connects.size(), connects + 1);
        if (c.direct) {
            EXPECT_EQ(recording.connects.back(), c.address);
            EXPECT_EQ(velkaro_win_test::Utf8(bridge->m_strTempKey), c.key) << "the verification password";
            // The password dialog is given the looked-up address too, not the code, so that it
            // refers to the device actually being connected.
            EXPECT_EQ(velkaro_win_test::Utf8(dlg->m_SarvoPassWordDlg.m_strAddress), c.address);
        } else {
            EXPECT_EQ(recording.connects.back(), "480517");
            EXPECT_TRUE(bridge->m_strTempKey.IsEmpty());
        }
        EXPECT_EQ(dlg->m_nCurStatus, SARVO_STATUS_CONNECTING);
    }
    EXPECT_THAT(Log(), Not(HasSubstr("Tk93xQv")));
    EXPECT_THAT(Log(), Not(HasSubstr("480517")));
}

TEST_F(CodeLookupTest, ALockCountsDownByTheSecond) {
    OpenRecording();
    ConnectByBox(L"480517");
    Answer(kLocked, "", "", 125);
    EXPECT_TRUE(dlg->m_bYeltLocked);
    EXPECT_EQ(dlg->m_nRemainLockTime, 125u);
    ASSERT_EQ(recording.connects.size(), 1u) << "the typed text went the ordinary way";
    // The ordinary connect fails twice (the retry of a code connect, then for good): the lock tip.
    dlg->SendMessage(WM_MAIN_CONNECT_RSP, 1, 0);
    dlg->SendMessage(WM_MAIN_CONNECT_RSP, 1, 0);
    ui::PumpMessages();
    EXPECT_TRUE(Visible(L"UIForm38"));
    EXPECT_EQ(LockTip(), LockText(3)) << "125 s shown as 3 minutes";
    // A tick first shows the present value and then takes one second off: 125 s is shown, rounded
    // up to 3 minutes, and 124 remain.
    Tick();
    EXPECT_EQ(LockTip(), LockText(3));
    EXPECT_EQ(dlg->m_nRemainLockTime, 124u);
    ui::testing::Screenshot(*dlg, "code-locked");

    // A later answer with a longer lock does not lengthen the countdown; a shorter one shortens it.
    dlg->m_nCurStatus = SARVO_STATUS_FREE;
    ConnectByBox(L"480517");
    // The shorter of the running and the new time is kept: 600 against 124 leaves 124, and 61
    // against 124 gives 61.
    Answer(kLocked, "", "", 600);
    EXPECT_EQ(dlg->m_nRemainLockTime, 124u);
    ConnectByBox(L"480517");
    Answer(kLocked, "", "", 61);
    EXPECT_EQ(dlg->m_nRemainLockTime, 61u);
    // Shows 61 s as 2 minutes and leaves 60. The next tick shows 60 s as exactly 1 minute and
    // leaves 59, which the third finds below a minute, so the text without a number appears.
    Tick();
    EXPECT_EQ(LockTip(), LockText(2));
    EXPECT_EQ(dlg->m_nRemainLockTime, 60u);
    Tick();
    EXPECT_EQ(LockTip(), LockText(1));
    Tick();
    EXPECT_EQ(dlg->m_nRemainLockTime, 58u);
    EXPECT_EQ(LockTip(), PlainLockText()) << "under a minute";
    while (dlg->m_nRemainLockTime > 0) Tick();
    // One tick more at zero: the counter is unsigned, so a plain decrement would wrap round to
    // more than four thousand million seconds.
    Tick();
    EXPECT_EQ(LockTip(), PlainLockText());
    EXPECT_EQ(dlg->m_nRemainLockTime, 0u);
    // The flag does not follow the countdown: at 0 s it still stands, and the rejected code below
    // is what clears it.
    EXPECT_TRUE(dlg->m_bYeltLocked) << "until the next answer";
    ConnectByBox(L"480517");
    Answer(3, "", "");
    EXPECT_FALSE(dlg->m_bYeltLocked);
}

TEST_F(CodeLookupTest, LockTimesAtTheEdges) {
    OpenRecording();
    struct Case {
        const char* name;
        uint32_t running;  // the countdown under way when the answer comes
        uint32_t lock;
        uint32_t kept;
        std::string shown;
    } cases[] = {
        {"none", 0, 0, 0, PlainLockText()},
        {"one minute", 0, 60, 60, LockText(1)},
        {"largest positive", 0, 0x7FFFFFFFu, 0x7FFFFFFFu, LockText(35791395)},
        // A negative time is no time: never about 71.6 million minutes.
        {"negative on the wire", 0, 0xFFFFFFFFu, 0, PlainLockText()},
        {"most negative", 0, 0x80000000u, 0, PlainLockText()},
        {"negative during a countdown", 125, 0xFFFFFFF6u, 125, LockText(3)},
    };
    // The largest positive time is 2147483647 s, which is 35791394 minutes and 7 seconds, shown as
    // 35791395. A round-up that first added 59 in a signed 32-bit int would overflow here.
    // 0xFFFFFFF6 is -10 on the wire and leaves a running 125 untouched.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set directly to give each case its own starting point. Zero means that no countdown is
        // running, so a positive lock time is taken over as it is.
        dlg->m_nRemainLockTime = c.running;
        dlg->m_nCurStatus = SARVO_STATUS_FREE;
        ConnectByBox(L"480517");
        Answer(kLocked, "", "", c.lock);
        // Checked before the tick, which would already have taken a second off the kept value.
        EXPECT_EQ(dlg->m_nRemainLockTime, c.kept);
        Tick();
        EXPECT_EQ(LockTip(), c.shown);
    }
}

// ---- Against the projection client, the fake access server and the fake terminal

class CodeRoadTest : public CodeLookupTest {
protected:
    void SetUp() override {
        CodeLookupTest::SetUp();
        if (HasFatalFailure()) return;
        pki = std::make_unique<velkaro::testkit::TlsTestPki>(pkiDir.path());
        server = std::make_unique<velkaro::testkit::FakeAccessServer>(pki->issue("yelt", {"yelt.test"}, {"127.0.0.1"}));
    }
    void TearDown() override {
        if (HasFailure()) {
            const std::string log = Log();
            // Only the last 12000 characters are printed: the end of the log is nearest to the
            // failure.
            std::cerr << log.substr(log.size() > 12000 ? log.size() - 12000 : 0) << "\n";
        }
        // A connection still open or under way is ended while the window can still pump messages,
        // and the wait gives the disconnect's result time to arrive. Running out of time here does
        // not fail the test.
        if (dlg && client->connectionMgr && dlg->m_nCurStatus != SARVO_STATUS_FREE) {
            client->connectionMgr->DisconnectTermianl();
            Until([&] { return Count("{CPresence::OnClientDisconnectResultSignal}") > 0; }, 5000);
        }
        CodeLookupTest::TearDown();
        // Undoes the pin file of the impostor test even when an assertion left that test early, so
        // later tests do not run with its pins. The fake servers go last, after the window that
        // talks to them has closed.
        kelto_sarvo_set_tls_trust(nullptr, nullptr, 0);
        https.reset();
        control.reset();
        server.reset();
    }
    void OpenWithServer() {
        client->SetYeltAddress("127.0.0.1");
        client->SetYeltPort(std::to_string(server->port()));
        Open();
    }
    size_t Count(const std::string& what) {
        const std::string log = Log();
        size_t n = 0;
        // The log grows over a whole test, so callers take the count before an action and compare
        // it afterwards rather than expecting a fixed number.
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
        return n;
    }

    velkaro::testkit::TempDir pkiDir;
    velkaro::testkit::TempDir pinDir;
    std::unique_ptr<velkaro::testkit::TlsTestPki> pki;
    std::unique_ptr<velkaro::testkit::FakeAccessServer> server;
    std::unique_ptr<velkaro::testkit::FakeTerminalHttps> https;
    std::unique_ptr<velkaro::testkit::FakeTerminalControl> control;
};

TEST_F(CodeRoadTest, ACodeConnectsToTheLookedUpTerminalWithItsKey) {
    const std::string address = "127.0.0.93";
    velkaro::testkit::FakeTerminalHttpsConfig config;
    config.address = address;
    config.siteName = "Room code";
    config.password = "Tk93xQv";
    config.tempKey = "Tk93xQv";
    https = std::make_unique<velkaro::testkit::FakeTerminalHttps>(pki->issue("terminal", {"localhost"}, {address}),
                                                                  config);
    control = std::make_unique<velkaro::testkit::FakeTerminalControl>(address);
    // Both fakes take cipher and serial from the same config, so that what the client learns over
    // HTTPS also fits the control connection.
    control->setCipher(config.key, config.iv, config.serial);
    // The fakes' own ports are read back and put into the profile before the connect, so the
    // client reaches them at the looked-up address.
    gProfile.tcpPort = control->port();
    gProfile.httpsPort = https->port();
    gProfile.compatibleTcpPort = gProfile.compatibleHttpsPort = 1;
    // The key travels in Base64 ("Tk93xQv").
    server->setLookupAnswer(200, "IPAddress=" + address + "&tmpKey=VGs5M3hRdg==&resultCode=0&numRemainingAttempts=5");
    OpenWithServer();
    ConnectByBox(L"7305-2291");
    // Two conditions, because the server counts the request before its answer has travelled back;
    // only the cleared flag shows that the window has dealt with it.
    ASSERT_TRUE(Until([&] { return server->lookups() == 1 && !dlg->m_bIsSearchingCode; }));
    const auto requests = server->requests();
    ASSERT_FALSE(requests.empty());
    // "73052291" in Base64.
    EXPECT_THAT(requests.back().header("Authorization"), HasSubstr("Basic NzMwNTIyOTE="));
    EXPECT_THAT(requests.back().target, HasSubstr("UniCode=" + client->GetYeltUnicode()));
    ASSERT_TRUE(Until([&] { return dlg->m_nCurStatus == SARVO_STATUS_CONNECT; })) << dlg->m_nCurStatus;
    EXPECT_EQ(https->lastPassword(), "Tk93xQv") << "verified with the temporary key";
    EXPECT_EQ(passwordShowings, 0);
    EXPECT_EQ(dlg->m_curTerminal.strName, config.siteName);
    ui::testing::Screenshot(*dlg, "code-connected");
    // The encoded forms are listed without their padding, so they would be found in the log
    // whether or not the "=" signs were written.
    for (const char* secret : {"73052291", "7305-2291", "Tk93xQv", "VGs5M3hRdg", "NzMwNTIyOTE"}) {
        EXPECT_THAT(Log(), Not(HasSubstr(secret))) << secret;
    }
    pumptest::ExpectNoSecretInLogs({"73052291", "Tk93xQv", "VGs5M3hRdg", "NzMwNTIyOTE"});
}

TEST_F(CodeRoadTest, ServerAnswersOtherThanFoundFallBackAndALockCountsDown) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        bool locked;
    } cases[] = {
        {"locked", 423, "resultCode=602070002&remainingLockTime=125", true},
        {"locked, time negative", 423, "resultCode=602070002&remainingLockTime=-5", true},
        {"unauthorised", 401, "", false},
        {"no key", 200, "IPAddress=127.0.0.94&resultCode=0", false},
    };
    OpenWithServer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->setLookupAnswer(c.status, c.body);
        const int lookups = server->lookups();
        const size_t fallbacks = Count("{CMainWindowDlg::BeginConnectToEndPoint} ENTER");
        dlg->m_nCurStatus = SARVO_STATUS_FREE;
        // The first case leaves 124 s running, and an answer with a negative time keeps a running
        // countdown. Without this reset the second case would find 124 instead of 0.
        dlg->m_nRemainLockTime = 0;
        ConnectByBox(L"480517");
        ASSERT_TRUE(Until([&] { return server->lookups() == lookups + 1 && !dlg->m_bIsSearchingCode; }));
        EXPECT_EQ(dlg->m_bYeltLocked, c.locked);
        EXPECT_GT(Count("{CMainWindowDlg::BeginConnectToEndPoint} ENTER"), fallbacks) << "the ordinary road";
        // The two locked rows differ only in the sign of the time, which is read from the body:
        // "=-" marks the negative one. That row is still locked, but without a number of minutes.
        if (c.locked && c.body.find("=-") == std::string::npos) {
            EXPECT_EQ(dlg->m_nRemainLockTime, 125u);
            Tick();
            EXPECT_EQ(LockTip(), LockText(3));
            EXPECT_EQ(dlg->m_nRemainLockTime, 124u);
        } else if (c.locked) {
            EXPECT_EQ(dlg->m_nRemainLockTime, 0u);
            Tick();
            EXPECT_EQ(LockTip(), PlainLockText()) << "the time is unknown";
        }
        // The ordinary road's connect of the code fails: back to the search page for the next case.
        Until([&] { return dlg->m_nCurStatus == SARVO_STATUS_FREE; }, 8000);
    }
}

// The access server plays an attacker: it names no device's address (a multicast or broadcast address, a name, a
// format text). The user is told why on the failure page, and nothing is connected to, neither the named address
// nor the code's own.
TEST_F(CodeRoadTest, AServerNamingNoDevicesAddressIsRefusedAndSaidSo) {
    OpenWithServer();
    for (const char* named : {"239.182.130.78", "255.255.255.255", "evil.example", "%s%n%x"}) {
        SCOPED_TRACE(named);
        // The rest of the answer is a full success with a key, so the address alone can be the
        // reason for the refusal.
        server->setLookupAnswer(200, std::string("IPAddress=") + named + "&tmpKey=VGs5M3hRdg==&resultCode=0");
        const int lookups = server->lookups();
        const size_t fallbacks = Count("{CMainWindowDlg::BeginConnectToEndPoint} ENTER");
        dlg->m_nCurStatus = SARVO_STATUS_FREE;
        ConnectByBox(L"480517");
        ASSERT_TRUE(Until([&] { return server->lookups() == lookups + 1 && !dlg->m_bIsSearchingCode; }));
        ASSERT_TRUE(Until([&] { return dlg->Ctrl(L"UIForm38")->IsVisible(); })) << "the failure page";
        EXPECT_EQ(velkaro_win_test::TextOf(*dlg, L"UIForm38.Static65"), Lang(L"MAIN_STC_ERROR_NOT_UNICAST_ADDRESS"));
        // An unchanged count means that the typed code did not take the ordinary road either,
        // unlike after a rejected or failed look-up.
        EXPECT_EQ(Count("{CMainWindowDlg::BeginConnectToEndPoint} ENTER"), fallbacks) << "no connect at all";
        EXPECT_THAT(Log(), Not(HasSubstr(std::string("connect ip = ") + named)));
        ui::testing::Screenshot(*dlg, "code-not-unicast");
    }
    // Typed, such an address is refused the same way by the connect itself.
    server->setLookupAnswer(401, "");
    for (const wchar_t* typed : {L"239.182.130.78", L"255.255.255.255"}) {
        SCOPED_TRACE(velkaro_win_test::Utf8(typed));
        dlg->m_nCurStatus = SARVO_STATUS_FREE;
        // The loop above left this very text on the page, so it is emptied first; otherwise the
        // wait would be satisfied before the connect had done anything.
        dlg->Ctrl(L"UIForm38.Static65")->SetText(L"");
        ConnectByBox(typed);
        ASSERT_TRUE(Until([&] {
            return velkaro_win_test::TextOf(*dlg, L"UIForm38.Static65") == Lang(L"MAIN_STC_ERROR_NOT_UNICAST_ADDRESS");
        })) << velkaro_win_test::Utf8(velkaro_win_test::TextOf(*dlg, L"UIForm38.Static65").str());
        Until([&] { return dlg->m_nCurStatus == SARVO_STATUS_FREE; }, 8000);
    }
}

// The configured name leads to an impostor on the access server's port, whose certificate is not the one trusted
// under the name (the server met before): the start-up probe is refused in its handshake, and a typed code is
// refused on the failure page with the text a changed device certificate gets. The impostor gets neither the
// probe's request nor the code, nothing is connected to, and the pins stay as they were.
TEST_F(CodeRoadTest, AnImpostorBehindTheConfiguredNameGetsNoCodeAndTheUserReadsWhy) {
    // The certificate carries the configured name, so the name alone would not give the impostor
    // away; the pin recorded for that name has to.
    velkaro::testkit::FakeAccessServer impostor(pki->issue("impostor", {"yelt.test"}, {"127.0.0.7"}), "127.0.0.7");
    const std::string port = std::to_string(impostor.port());
    const std::string pins = pinDir.file("peer_pins");
    // A pin is filed under name and port, so the entry needs the port the impostor really got. Its
    // value does not match the impostor's certificate.
    const std::string pinned = "access/yelt.test:" + port + " " + std::string(64, 'a') + "\n";
    ASSERT_TRUE(velkaro::testkit::writeFile(pins, pinned));
    ASSERT_EQ(kelto_sarvo_set_tls_trust(nullptr, pins.c_str(), 0), 0u);
    // Has to be in place before Open, as the start-up probe already resolves the name.
    loopbackDns->set("yelt.test", 1, velkaro::testkit::dnsAReply("yelt.test", {"127.0.0.7"}));
    client->SetYeltAddress("yelt.test");
    client->SetYeltPort(port);
    Open();
    // The start-up probe's answer: no server of the name is trusted.
    ASSERT_TRUE(Until([&] { return Count("result.iResult or ServerIp is NULL") > 0; }, 40000));
    // Counted after the probe has been answered, so that only the typed code could raise it.
    const size_t fallbacks = Count("{CMainWindowDlg::BeginConnectToEndPoint} ENTER");
    ConnectByBox(L"480517");
    ASSERT_TRUE(Until([&] { return !dlg->m_bIsSearchingCode && dlg->Ctrl(L"UIForm38")->IsVisible(); }, 40000))
        << "the failure page";
    EXPECT_EQ(velkaro_win_test::TextOf(*dlg, L"UIForm38.Static65"), Lang(L"MAIN_STC_ERROR_CERTIFICATE_CHANGED"));
    EXPECT_EQ(Count("{CMainWindowDlg::BeginConnectToEndPoint} ENTER"), fallbacks) << "no connect at all";
    // An empty list covers the probe and the look-up together: both end in the handshake, before a
    // request with the code could be sent.
    EXPECT_TRUE(impostor.requests().empty()) << "the impostor got " << impostor.requests().size() << " requests";
    // Compared as a whole, so neither a replaced pin nor an added line for the impostor would
    // pass.
    EXPECT_EQ(velkaro::testkit::readFile(pins), pinned);
    ui::testing::Screenshot(*dlg, "code-server-refused");
    kelto_sarvo_set_tls_trust(nullptr, nullptr, 0);
}

}  // namespace
