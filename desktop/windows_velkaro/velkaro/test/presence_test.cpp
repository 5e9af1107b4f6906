// The presence bridge: the managers' signals, fired on manager objects the client holds, reach a real
// window as the posted messages and records the main window expects.
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "MainWindowMessage.h"
#include "Presence.h"
#include "commonutil/commonlog/CommonLog.h"
#include "devicelist/QorFTItems.h"
#include "program_folder.h"
#include "pump_fixture.h"
#include "velkaro_ui_testing/ui_testing.h"

using uc::model::VKClient;
using velkaro_win_test::ProgramDir;
using velkaro_win_test::ReadAll;

namespace {

// Managers that only carry their signals: the bridge uses nothing else of them but the input parsing, which
// hands the text back.
class StubConnectionMgr : public pumptest::PlainConnection {
public:
    std::string ParserInputInfo(std::string input) override { return input; }
};
using StubWebControlChannelMgr = pumptest::PlainWebChannel;
using StubCallControlMgr = pumptest::PlainCallControl;

// The main window's side: every WM_MAIN_* message as text, heap records read and freed as the handlers do.
class MainWnd : public CWnd {
public:
    const char* GetRuntimeClassName() const override { return "PresenceMainWnd"; }
    // Messages in order of arrival, as text. Fire clears the list before each emission, so a
    // comparison sees only what that emission posted.
    std::vector<std::string> got;

    // Relies on the WM_MAIN_* ids lying between these two bounds. A message inside the range is
    // recorded and answered with 0 without reaching CWnd; one outside it gets the normal window
    // handling and leaves no trace in the list.
    LRESULT WindowProc(UINT message, WPARAM w, LPARAM l) override {
        if (message < WM_MAIN_SEND_STOP_BTN || message > WM_MAIN_CALLCONTROL_NOTIFY)
            return CWnd::WindowProc(message, w, l);
        // Describe frees the record behind w, so it must run exactly once for each message, and w
        // must not be used as a pointer afterwards.
        got.push_back(Describe(message, w, l));
        return 0;
    }

private:
    // Gives "<id> <w> <l>", with the record's text in place of w where w carries a pointer. Msg
    // builds the same layout, so the two must change together. A message that starts to carry a
    // record needs a case here, or its text would hold a heap address that differs from run to run
    // and the record would leak.
    static std::string Describe(UINT message, WPARAM w, LPARAM l) {
        std::string id = std::to_string(message) + " ";
        std::string rest = " " + std::to_string(l);
        switch (message) {
            case WM_MAIN_SEARCH_TERMINAL_RESULT:
                // This message has two forms, told apart by l. With l 0, w is a TerminalItem to
                // read and free; otherwise the search has stopped and w is a plain number, which
                // must not be treated as a pointer. The break leads to the numeric form below.
                if (l != 0) break;
                return id + Take<TerminalItem>(w, [](const TerminalItem& t) {
                           // The key and URI follow the last number without a separator. An
                           // expected text ending in "|0|7" therefore also demands that both are
                           // empty.
                           return "item " + t.strAddress + "|" + t.strName + "|" + std::to_string(t.nValue1) + "|" +
                                  std::to_string(t.nValue2) + t.strKey + t.strUri;
                       }) + rest;
            case WM_MAIN_UPDATE_VERSION_INFO:
                return id + Take<uc::model::UpgradeInfo>(w, [](const auto& u) {
                           return "upgrade " + u.version + "|" + u.location;
                       }) + rest;
            case WM_MAIN_TERMINAL_INFO_RESULT:
                return id + Take<uc::model::ConnectionInfo>(w, [](const auto& c) {
                           return "info " + c.solutionVersion + "|" + c.devName + "|" + std::to_string(c.verifyMode);
                       }) + rest;
            case WM_MAIN_MAILBOX_DATA_RESULT:
                // The two flags stand side by side: mic true and chair false read "10", so a
                // mix-up of the two would show as "01".
                return id + Take<tagVK_MAILBOX_DATA>(w, [](const auto& m) {
                           return "mailbox " + std::to_string(m.mic) + std::to_string(m.chair) + "|" +
                                  std::to_string(m.callState) + "|" + std::to_string(m.auxSend);
                       }) + rest;
            case WM_MAIN_SEARCH_CODE_RESULT:
                return id + Take<uc::model::SearchProjectionCodeResult>(w, [](const auto& r) {
                           return "code " + std::to_string(r.Result) + "|" + r.TermIpAddress + "|" + r.TempKey + "|" +
                                  std::to_string(r.ResultCode) + "|" + std::to_string(r.RemainTimes) + "|" +
                                  std::to_string(r.RemainLockTime);
                       }) + rest;
        }
        return id + std::to_string(w) + rest;
    }
    // The handler owns the record: it reads and frees it.
    template <class T, class F>
    static std::string Take(WPARAM w, F describe) {
        // T must be the very type the sender allocated, because the delete below goes through it.
        // The text is built before the record is freed, and a null w gives "null" instead of a
        // crash.
        T* record = reinterpret_cast<T*>(w);
        if (record == nullptr) return "null";
        std::string text = describe(*record);
        delete record;
        return text;
    }
};

// Another holder of the same signals (the SDK facade, say).
class OtherReceiver : public sigslot::has_slots {
public:
    // One count shared by the three handlers: it tells how many signals arrived, not which.
    int calls = 0;
    void OnError(bool, tagVK_ERROR_ID) { ++calls; }
    void OnNone() { ++calls; }
    void OnMailbox(tagVK_MAILBOX_DATA) { ++calls; }
};

// Puts three managers into the shared client and registers a real window as the main window. A
// bridge finds the managers through the client when it is built, so each test creates its own
// after SetUp. Signals are then fired through Fire, and the window's list shows what came through.
class PresenceBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::testing::App();
        VKClient* client = VKClient::GetClient();
        // The client is one object for the whole process. Managers already present would mean that
        // something else uses it, and the lines below would overwrite them.
        ASSERT_EQ(client->connectionMgr, nullptr) << "the client was started";
        client->connectionMgr = &conn;
        client->webControlChannelMgr = &web;
        client->callControlMgr = &call;
        // The window must exist before it is registered: posting to a registered object without a
        // window fails.
        ASSERT_TRUE(main.Create(nullptr, 100, 100));
        SetAppMainWnd(&main);
    }
    // The window is unregistered first, so that nothing new is addressed to it while it goes away.
    // The client outlives the fixture, so its pointers to the fixture's managers are cleared
    // before those members are destroyed.
    void TearDown() override {
        SetAppMainWnd(nullptr);
        main.DestroyWindow();
        ui::PumpMessages();
        VKClient* client = VKClient::GetClient();
        client->connectionMgr = nullptr;
        client->webControlChannelMgr = nullptr;
        client->callControlMgr = nullptr;
    }
    // The bridge posts its messages, so they reach the window only when the queue is pumped. An
    // empty result means that the emission posted nothing to the main window.
    std::vector<std::string> Fire(const std::function<void()>& send) {
        main.got.clear();
        send();
        ui::PumpMessages();
        return main.got;
    }
    // Connections on each of the 22 signals the bridge uses, in connection order.
    std::vector<size_t> BridgeSignalCounts() {
        // Tests address this list by position: 1 is the connect result, 8 the terminal's stop of
        // sharing and 20 the mailbox. A signal inserted in the middle shifts those indexes, and
        // the expected lists of 22 entries must grow with it.
        return {conn.SearchResultSignal.connection_count(), conn.ClientConnectResultSignal.connection_count(),
                conn.ClientDisconnectResultSignal.connection_count(),
                conn.ServerDisconnectNotifySignal.connection_count(), conn.VerifyResultSignal.connection_count(),
                conn.ClientSendAuxResultSignal.connection_count(), conn.ClientStopAuxResultSignal.connection_count(),
                conn.ServerSendAuxNotifySignal.connection_count(), conn.ServerStopAuxNotifySignal.connection_count(),
                conn.ServerConfStateNotifySignal.connection_count(),
                conn.ClientSendDataResultSignal.connection_count(), conn.UpgradeInfoNotifySignal.connection_count(),
                conn.TerminalInfoResultSignal.connection_count(), conn.ConnectCodeStyleSignal.connection_count(),
                conn.SearchCodeResultSignal.connection_count(), conn.YeltHttpDetectResultSignal.connection_count(),
                web.VirtualRemoteControlChannelCreateResultSignal.connection_count(),
                web.VirtualRemoteControlChannelCloseResultSignal.connection_count(),
                web.VirtualRemoteControlChannelContinueStatusSignal.connection_count(),
                web.SpeakerInitVolumeResultSignal.connection_count(), web.MailBoxDataSignal.connection_count(),
                call.CallResponseResultSignal.connection_count()};
    }
    // Position 3 is the key event, the one signal here that a test connects to.
    std::vector<size_t> DongleSignalCounts() {
        return {conn.GetIpRespSignal.connection_count(),    conn.GetPSCRespSignal.connection_count(),
                conn.GetESNRespSignal.connection_count(),   conn.KeyEventSignal.connection_count(),
                conn.UnpairedNotifySignal.connection_count(), conn.UsbChannelBrokenSignal.connection_count(),
                conn.WifiStateRespSignal.connection_count(), conn.DiagnosisFinishRespSignal.connection_count()};
    }

    // Tests hold their bridges as locals, so a bridge is destroyed before these managers.
    // ManagersGoneBeforeTheBridge reverses that order with a manager of its own.
    StubConnectionMgr conn;
    StubWebControlChannelMgr web;
    StubCallControlMgr call;
    MainWnd main;
};

// The expected counterpart of Describe: a verify answer with error 3 and 2 retries gives "1177 3
// 2".
std::string Msg(UINT id, const std::string& w, LPARAM l) { return std::to_string(id) + " " + w + " " + std::to_string(l); }

// All cases share one bridge, so the state it keeps passes from case to case. The order matters
// for the two probe answers: the first must find the start-up flag still at 0.
TEST_F(PresenceBridgeTest, EachSignalPostsItsMessageAndParameters) {
    CPresence bridge;
    // Arrives as "12" when sharing fails. The "stop sharing ok" case passes it together with
    // success and expects 0, which shows that the code is dropped there.
    const tagVK_ERROR_ID e12 = VK_E_ERROR_SEND_AUX_FAIL;
    const auto err = static_cast<tagVK_ERROR_ID>(2001);
    const tagVK_MAILBOX_DATA box{true, false, static_cast<tagVK_WEB_CTRL_CALL_STATE>(1), true};
    // With the three-byte UTF-8 character added, the name is 303 bytes long. It must arrive whole,
    // so a fixed 256-byte buffer on the way or a cut inside the character would show.
    const std::string longName(300, 'n');
    // An empty expected list is a check too: the signal must post nothing. The senders capture
    // locals by reference and may run only inside this test.
    struct Case {
        const char* name;
        std::function<void()> send;
        std::vector<std::string> expected;
    };
    // Of the three numbers of a found terminal, only the first arrives: 7 becomes nValue2, while
    // 81 and 443 do not appear. A stopped search has l 1, with w 1 for a time-out and 0 for a
    // request. Sharing that starts or stops successfully posts the same message as the terminal's
    // own notice, while a failure has a message of its own. A call response passes on only its
    // mailbox data.
    const Case cases[] = {
        {"search found", [&] { conn.SearchResultSignal(false, VK_E_SEARCH_STOP_CLIENT_END,
                                                        uc::model::Terminal{SARVO_E_IPV4, "127.0.0.5", "Room <b>", 7, 81, 443}); },
         {Msg(WM_MAIN_SEARCH_TERMINAL_RESULT, "item 127.0.0.5|Room <b>|0|7", 0)}},
        {"search found, long CJK name", [&] { conn.SearchResultSignal(false, VK_E_SEARCH_STOP_CLIENT_END,
                                                        uc::model::Terminal{SARVO_E_IPV4, "::1", longName + "\xE4\xB8\xAD", 0, 0, 0}); },
         {Msg(WM_MAIN_SEARCH_TERMINAL_RESULT, "item ::1|" + longName + "\xE4\xB8\xAD|0|0", 0)}},
        {"search stopped by time-out", [&] { conn.SearchResultSignal(true, VK_E_SEARCH_STOP_TIMEOUT, {}); },
         {Msg(WM_MAIN_SEARCH_TERMINAL_RESULT, "1", 1)}},
        {"search stopped on request", [&] { conn.SearchResultSignal(true, VK_E_SEARCH_STOP_REQUESTED, {}); },
         {Msg(WM_MAIN_SEARCH_TERMINAL_RESULT, "0", 1)}},
        {"connect ok", [&] { conn.ClientConnectResultSignal(true, VK_E_ERROR_SUCCESS); }, {Msg(WM_MAIN_CONNECT_RSP, "0", 0)}},
        {"connect failed", [&] { conn.ClientConnectResultSignal(false, VK_E_ERROR_CONNECT_BUSY); },
         {Msg(WM_MAIN_CONNECT_RSP, "4", 0)}},
        {"disconnect result", [&] { conn.ClientDisconnectResultSignal(true, VK_E_ERROR_CONNECT_FAIL); },
         {Msg(WM_MAIN_DISCONNECT_RSP, "1", 0)}},
        {"terminal disconnected", [&] { conn.ServerDisconnectNotifySignal(false, VK_E_ERROR_CONNECT_INTERUPT); },
         {Msg(WM_MAIN_DISCONNECT_IND, "7", 0)}},
        {"verify", [&] { conn.VerifyResultSignal(true, err, 3u); }, {Msg(WM_MAIN_VERIFY_RSP, "2001", 3)}},
        {"start sharing ok", [&] { conn.ClientSendAuxResultSignal(true, VK_E_ERROR_SUCCESS); },
         {Msg(WM_MAIN_AUX_SEND_IND, "0", 0)}},
        {"start sharing failed", [&] { conn.ClientSendAuxResultSignal(false, e12); },
         {Msg(WM_MAIN_SEND_AUX_RESULT, "12", 0)}},
        {"stop sharing ok", [&] { conn.ClientStopAuxResultSignal(true, e12); }, {Msg(WM_MAIN_AUX_STOP_IND, "0", 0)}},
        {"stop sharing failed", [&] { conn.ClientStopAuxResultSignal(false, e12); },
         {Msg(WM_MAIN_STOP_AUX_RESULT, "12", 0)}},
        {"terminal started sharing", [&] { conn.ServerSendAuxNotifySignal(); }, {Msg(WM_MAIN_AUX_SEND_IND, "0", 0)}},
        {"terminal stopped sharing", [&] { conn.ServerStopAuxNotifySignal(); }, {Msg(WM_MAIN_AUX_STOP_IND, "0", 0)}},
        {"conference state", [&] { conn.ServerConfStateNotifySignal(static_cast<tagVK_TERMINAL_CONF_STATE>(1), VK_E_TERMINAL_AUX_USED); },
         {Msg(WM_MAIN_CONF_STATE, "1", 1)}},
        {"send data ok", [&] { conn.ClientSendDataResultSignal(true, VK_E_ERROR_SUCCESS); }, {}},
        {"send data failed", [&] { conn.ClientSendDataResultSignal(false, VK_E_ERROR_SYSTEM_ABNORMITY); },
         {Msg(WM_MAIN_SEND_DATA_RESULT, "8", 0)}},
        {"upgrade", [&] { conn.UpgradeInfoNotifySignal({"r7.0", "https://127.0.0.1/get"}); },
         {Msg(WM_MAIN_UPDATE_VERSION_INFO, "upgrade r7.0|https://127.0.0.1/get", 0)}},
        {"terminal info", [&] { conn.TerminalInfoResultSignal({"3.0", "Board", 1, 0, 1}); },
         {Msg(WM_MAIN_TERMINAL_INFO_RESULT, "info 3.0|Board|1", 0)}},
        {"connected by code", [&] { conn.ConnectCodeStyleSignal(); }, {Msg(WM_MAIN_CONNECTED_STYLE_RSP, "0", 0)}},
        {"projection code", [&] { conn.SearchCodeResultSignal({14, "127.0.0.9", "k3y", 423, 2, 60}); },
         {Msg(WM_MAIN_SEARCH_CODE_RESULT, "code 14|127.0.0.9|k3y|423|2|60", 0)}},
        {"probe answer, no start-up test", [&] { conn.YeltHttpDetectResultSignal({0, 0, "", "127.0.0.7", 0}); }, {}},
        {"probe answer to the start-up test", [&] { bridge.bIsAppFBYeltDetect = 1;
                                                   // The flag is raised inside the sender, right before
                                                   // the signal, so that the preceding probe case still
                                                   // runs without it. This answer carries an empty
                                                   // address, which must not replace the one stored by
                                                   // that case.
                                                   conn.YeltHttpDetectResultSignal({1, 0, "", "", 0}); },
         {Msg(WM_MAIN_DETECT_SERVER_RESULT, "0", 0)}},
        {"remote channel created", [&] { web.VirtualRemoteControlChannelCreateResultSignal(true, VK_E_ERROR_SUCCESS); }, {}},
        {"remote channel closed", [&] { web.VirtualRemoteControlChannelCloseResultSignal(false, e12); }, {}},
        {"remote channel state", [&] { web.VirtualRemoteControlChannelContinueStatusSignal(true, e12); }, {}},
        {"speaker volume", [&] { web.SpeakerInitVolumeResultSignal(true, short{40}); }, {}},
        {"mailbox", [&] { web.MailBoxDataSignal(box); }, {Msg(WM_MAIN_MAILBOX_DATA_RESULT, "mailbox 10|1|1", 0)}},
        {"call response", [&] { call.CallResponseResultSignal({true, 5, 6, "far"}, box); },
         {Msg(WM_MAIN_MAILBOX_DATA_RESULT, "mailbox 10|1|1", 0)}},
    };
    // EXPECT lets the remaining cases run after a mismatch, and the trace names the case that
    // failed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Fire(c.send), c.expected);
    }
    // The last probe case set this to 1; the bridge puts it back to 0 once it has handled the
    // answer, so a later answer is not taken for the start-up test's.
    EXPECT_EQ(bridge.bIsAppFBYeltDetect, 0);
    // Only a successful probe makes its address the one in use.
    EXPECT_EQ(bridge.m_strYeltAddress, L"127.0.0.7");
}

TEST_F(PresenceBridgeTest, PostsAreLoggedAndTheTemporaryKeyIsNot) {
    // An ASSERT, because the log has to be open before the bridge writes to it.
    ASSERT_TRUE(CommonLog::LogFactory::Instance()->InitLog("Velkaro", "Velkaro.log", "log", "%d(%-5t)[%5p]<%1c>%m%n", 0));
    CPresence bridge;
    // The result is not needed, but Fire also pumps the queue: the window receives the
    // projection-code record and frees it.
    Fire([&] {
        conn.VerifyResultSignal(false, VK_E_ERROR_CONNECT_WRONG_PWD, 2u);
        conn.SearchCodeResultSignal({0, "127.0.0.9", "SecretTempKey77", 0, 0, 0});
    });
    std::string log = ReadAll(CommonLog::LogRoot() + "log/Velkaro.log");
    // Finding these lines proves that the log was written and read, without which the check for
    // the absent key would pass on an empty text.
    EXPECT_THAT(log, ::testing::HasSubstr("{CPresence::SendMessageToMainUI} Send message = 1177 wparam = 3 lparam = 2\n"));
    EXPECT_THAT(log, ::testing::HasSubstr("{CPresence::OnVerifyResultSignal} isSuccess = 0,errorcode =3, retryCount = 2"));
    EXPECT_THAT(log, ::testing::Not(::testing::HasSubstr("SecretTempKey77")));
}

TEST_F(PresenceBridgeTest, RecordsWithoutAReceiverAreFreedAndNothingArrives) {
    CPresence bridge;
    const tagVK_MAILBOX_DATA box;
    // Six signals that make the bridge allocate a record, then a connect result that carries plain
    // numbers only.
    auto emitRecords = [&] {
        conn.SearchResultSignal(false, VK_E_SEARCH_STOP_CLIENT_END, uc::model::Terminal{SARVO_E_IPV4, "127.0.0.5", "a", 0, 0, 0});
        conn.UpgradeInfoNotifySignal({"v", "l"});
        conn.TerminalInfoResultSignal({});
        conn.SearchCodeResultSignal({});
        web.MailBoxDataSignal(box);
        call.CallResponseResultSignal({}, box);
        conn.ClientConnectResultSignal(true, VK_E_ERROR_SUCCESS);
    };
    // No main window registered, then one whose window is gone: the posts fail and the leak checker sees
    // every record freed.
    SetAppMainWnd(nullptr);
    // The fixture's window still exists here; it is merely no longer registered, so its list must
    // stay empty.
    EXPECT_EQ(Fire(emitRecords), std::vector<std::string>{});
    // The return value tells whether the post was accepted. This is how a sender learns that the
    // record is still its own to free.
    EXPECT_FALSE(CPresence::SendMessageToMainUI(WM_MAIN_CONNECT_RSP, 0, 0));
    // Destroyed before it is registered, so the bridge finds a valid object that has no window
    // behind it.
    MainWnd gone;
    ASSERT_TRUE(gone.Create(nullptr, 10, 10));
    gone.DestroyWindow();
    SetAppMainWnd(&gone);
    // Called directly rather than through Fire, which would return the list of the fixture's
    // window instead of this one's.
    emitRecords();
    ui::PumpMessages();
    EXPECT_TRUE(gone.got.empty());
    EXPECT_FALSE(CPresence::SendMessageToMainUI(WM_MAIN_CONNECT_RSP, 0, 0));
    // Puts the fixture's window back before the local one goes out of scope, so the registration
    // does not point to a dead object. It also shows that posting works again after the failures.
    SetAppMainWnd(&main);
    EXPECT_TRUE(CPresence::SendMessageToMainUI(WM_MAIN_CONNECT_RSP, 0, 0));
}

TEST_F(PresenceBridgeTest, DestructionCutsOnlyTheBridgesConnections) {
    // One receiver connects before the bridge exists and the other while it lives, so the test
    // covers connections on both sides of the bridge's own.
    OtherReceiver before, after;
    conn.ClientConnectResultSignal.connect(&before, &OtherReceiver::OnError);
    web.MailBoxDataSignal.connect(&before, &OtherReceiver::OnMailbox);
    conn.KeyEventSignal.connect(&before, &OtherReceiver::OnNone);
    const std::vector<size_t> none(22, 0);
    std::vector<size_t> others = none;
    others[1] = 1;   // connect result
    others[20] = 1;  // mailbox
    {
        auto bridge = std::make_unique<CPresence>();
        std::vector<size_t> withBridge = others;
        // The bridge adds exactly one connection to each of the 22 signals: positions 1 and 20
        // become 2, the others 1.
        for (size_t& n : withBridge) ++n;
        EXPECT_EQ(BridgeSignalCounts(), withBridge);
        conn.ServerStopAuxNotifySignal.connect(&after, &OtherReceiver::OnNone);
        // The dongle's signals are not the bridge's.
        EXPECT_EQ(DongleSignalCounts(), (std::vector<size_t>{0, 0, 0, 1, 0, 0, 0, 0}));
        // A second connect replaces the first: every result is still posted once.
        bridge->slot_connect();
        // A connection added on top of the first would deliver this message twice.
        EXPECT_EQ(Fire([&] { conn.ClientConnectResultSignal(true, VK_E_ERROR_SUCCESS); }),
                  std::vector<std::string>{Msg(WM_MAIN_CONNECT_RSP, "0", 0)});
    }
    others[8] = 1;  // the terminal stopped sharing, connected while the bridge lived
    // The bridge was destroyed at the end of the block. What remains is one connection each at
    // positions 1, 8 and 20, all held by the other receivers.
    EXPECT_EQ(BridgeSignalCounts(), others);
    EXPECT_EQ(DongleSignalCounts(), (std::vector<size_t>{0, 0, 0, 1, 0, 0, 0, 0}));
    // The emission inside the block already reached the first receiver, so both counts start again
    // from 0.
    before.calls = after.calls = 0;
    // The main window is still registered, so an empty list here means that no bridge connection
    // survived, not that the posts had nowhere to go.
    EXPECT_EQ(Fire([&] {
                  conn.ClientConnectResultSignal(true, VK_E_ERROR_SUCCESS);
                  web.MailBoxDataSignal({});
                  conn.KeyEventSignal();
                  conn.ServerStopAuxNotifySignal();
              }),
              std::vector<std::string>{});
    // One call each for the connect result, the mailbox and the key event.
    EXPECT_EQ(before.calls, 3);
    EXPECT_EQ(after.calls, 1);
}

TEST_F(PresenceBridgeTest, WithoutManagersTheBridgeStaysUnconnected) {
    VKClient* client = VKClient::GetClient();
    client->connectionMgr = nullptr;
    client->webControlChannelMgr = nullptr;
    client->callControlMgr = nullptr;
    // The constructor finds three null managers and has to leave the bridge unconnected.
    auto bridge = std::make_unique<CPresence>();
    // Managers that appear later are not connected, and a bridge made before them leaves them untouched.
    client->connectionMgr = &conn;
    client->webControlChannelMgr = &web;
    client->callControlMgr = &call;
    EXPECT_EQ(BridgeSignalCounts(), std::vector<size_t>(22, 0));
    // The bridge is now destroyed with one manager missing and two present that it never connected
    // to; its destructor has to cope with both.
    client->connectionMgr = nullptr;
    bridge.reset();
    EXPECT_EQ(BridgeSignalCounts(), std::vector<size_t>(22, 0));
}

TEST_F(PresenceBridgeTest, ManagersGoneBeforeTheBridge) {
    // Connects to the fixture's managers first, so the later slot_connect has connections to move.
    auto bridge = std::make_unique<CPresence>();
    {
        StubConnectionMgr shortLived;
        VKClient::GetClient()->connectionMgr = &shortLived;
        // Connects again with the manager the client holds now, which dies at the end of the block
        // while the bridge still lives.
        bridge->slot_connect();
        EXPECT_EQ(shortLived.ClientConnectResultSignal.connection_count(), 1u);
        // Cleared before the block ends, so the client never points to a destroyed manager.
        VKClient::GetClient()->connectionMgr = nullptr;
    }
    // The client let go of its connection manager: the bridge still goes away cleanly.
    bridge.reset();
    // The web manager was present all along and loses its connection although the client's
    // connection manager is null.
    EXPECT_EQ(web.MailBoxDataSignal.connection_count(), 0u);
    // The client has not held this manager since the block began, yet the connection made at
    // construction must be gone as well.
    EXPECT_EQ(conn.ClientConnectResultSignal.connection_count(), 0u);
}

}  // namespace
