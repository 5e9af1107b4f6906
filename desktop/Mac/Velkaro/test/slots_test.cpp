// The return road: the 22 manager signals as notifications with their dictionaries, the observers' hop to
// the main thread (in order, bursts from another thread, items dropped once the manager is gone), the
// container's idempotent connect and disconnect, and the real service component searching the fake
// terminal and failing a connect.
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include <gmock/gmock.h>

#include "Model/VKTerminal.h"
#include "Service/ServiceAPI.h"
#include "Service/ServiceSlotsContainer.h"
#include "Service/VKNotifyDefine.h"
#include "framework/MsgItem.h"
#include "mac_fixture.h"
#include "plumet/Profile.h"
#include "testkit/fake_terminal.h"
#include "velkaro_ui/appkit/notification.h"

using appkit::Dictionary;
using appkit::Notification;
using davo::framework::MsgItem;
using velkaro::testkit::eventually;

namespace {

// The notifications posted on the default centre, with the thread each arrived on.
struct Recorder {
    // Copied out on arrival, so a test can look at it after the notification is gone. hasObject is
    // kept apart because a missing dictionary and an empty one both leave values empty.
    struct Seen {
        std::string name;
        bool hasObject;
        Dictionary values;
        bool onGui;
    };
    // Takes in notifications of all names with one observer. The callback holds this, so a
    // recorder must stay where it was built until its destructor runs.
    Recorder() {
        appkit::NotificationCenter::defaultCenter()->addObserver(this, "", [this](const Notification& n) {
            const Dictionary* d = n.objectAs<Dictionary>();
            seen.push_back({n.name, n.hasObject(), d ? *d : Dictionary(), ui::IsGuiThread()});
        });
    }
    // Without this the centre would keep calling a callback whose recorder is gone.
    ~Recorder() { appkit::NotificationCenter::defaultCenter()->removeObserver(this); }
    // Returns copies in order of arrival, so the result stays valid when seen is cleared or grows
    // during a later pump.
    std::vector<Seen> named(const std::string& name) const {
        std::vector<Seen> out;
        for (const Seen& s : seen) {
            if (s.name == name) out.push_back(s);
        }
        return out;
    }
    // Has no lock. The tests read it on the main thread, and the observers' hop is what keeps
    // posts from the pump threads from being added on those threads.
    std::vector<Seen> seen;
};

// Gives each test the client's real managers with the slots attached, so that a test can emit a
// manager's signal or call its observer directly.
class SlotsTest : public mactest::ClientTest {
protected:
    // The container is static, so slots may already be in it. Registering only at a count of 0
    // keeps a second set out, which would be one more than the tests count on.
    void SetUp() override {
        ClientTest::SetUp();
        api = ServiceAPI::sharedInstance();
        if (ServiceSlotsContainer::slotCount() == 0) api->registerSlots();
        ASSERT_TRUE(ServiceSlotsContainer::isConnected());
    }
    // The slots go before the base teardown runs, so none is still attached to a manager at that
    // point.
    void TearDown() override {
        api->unregisterSlots();
        ClientTest::TearDown();
    }
    // Follows the client's pointer at each call. It must not be called while a test has swapped
    // that pointer for null, and the same holds for web() and call().
    uc::model::connection::ConnectionMgr& connection() { return *client->connectionMgr; }
    uc::model::webchannel::WebControlChannelMgr& web() { return *client->webControlChannelMgr; }
    uc::model::webchannel::CallControlMgr& call() { return *client->callControlMgr; }
    // Fires every signal of the table once.
    void FireAll() {
        // The fields have distinct values where the test reads them back, so mixed-up fields show:
        // 3 must return as the status and the IPv6 type as 1.
        uc::model::Terminal t{SARVO_E_IPV6, "fe80::1", "会议室", 3, 0, 0};
        connection().SearchResultSignal.emit(false, VK_E_SEARCH_STOP_CLIENT_END, t);
        // The second search result reports the stop and carries an empty terminal. This is why 22
        // signals make 23 notifications.
        connection().SearchResultSignal.emit(true, VK_E_SEARCH_STOP_TIMEOUT, uc::model::Terminal());
        connection().ClientConnectResultSignal.emit(false, VK_E_ERROR_CONNECT_BUSY);
        connection().ClientDisconnectResultSignal.emit(true, VK_E_ERROR_SUCCESS);
        connection().ServerDisconnectNotifySignal.emit(false, static_cast<tagVK_ERROR_ID>(2002));
        connection().VerifyResultSignal.emit(false, VK_E_ERROR_CONNECT_WRONG_PWD, 4);
        connection().ClientSendAuxResultSignal.emit(false, VK_E_ERROR_SHARE_ALREADY);
        connection().ClientStopAuxResultSignal.emit(false, VK_E_ERROR_SEND_AUX_FAIL);
        connection().ServerSendAuxNotifySignal.emit();
        connection().ServerStopAuxNotifySignal.emit();
        connection().ClientSendDataResultSignal.emit(true, VK_E_ERROR_SUCCESS);
        connection().UpgradeInfoNotifySignal.emit(uc::model::UpgradeInfo{"r7.0.1", "http://example.test/dl"});
        connection().ServerConfStateNotifySignal.emit(static_cast<tagVK_TERMINAL_CONF_STATE>(1), VK_E_TERMINAL_AUX_USED);
        uc::model::ConnectionInfo info;
        info.solutionVersion = "3.0";
        info.devName = "Lab";
        info.verifyMode = 1;
        connection().TerminalInfoResultSignal.emit(info);
        uc::model::SearchProjectionCodeResult code;
        code.Result = 14;
        code.TermIpAddress = "127.0.0.5";
        // A text found nowhere else, so that the log can be searched for it later.
        code.TempKey = "temp-key-771";
        code.ResultCode = 423;
        code.RemainTimes = 2;
        code.RemainLockTime = 300;
        connection().SearchCodeResultSignal.emit(code);
        uc::model::YeltHttpDetectResult detect;
        detect.Result = 0;
        detect.ServerIp = "yelt.example.test";
        connection().YeltHttpDetectResultSignal.emit(detect);
        connection().ConnectCodeStyleSignal.emit();
        web().VirtualRemoteControlChannelCreateResultSignal.emit(true, VK_E_ERROR_SUCCESS);
        web().VirtualRemoteControlChannelCloseResultSignal.emit(false, VK_E_ERROR_CONNECT_FAIL);
        web().VirtualRemoteControlChannelContinueStatusSignal.emit(false, VK_E_ERROR_WEB_DENY);
        // Negative, so a volume passed on as an unsigned number would not compare equal to -12.
        web().SpeakerInitVolumeResultSignal.emit(true, static_cast<short>(-12));
        web().MailBoxDataSignal.emit(tagVK_MAILBOX_DATA{true, false, static_cast<tagVK_WEB_CTRL_CALL_STATE>(2), true});
        // The site handle is the largest 32-bit value, which a signed or narrower type on the way
        // would change.
        call().CallResponseResultSignal.emit(tagVK_CALL_RESPONSE{true, 7, 0xFFFFFFFFu, "远端会场"},
                                             tagVK_MAILBOX_DATA{false, true, VK_E_CALL_STATE_DEFAULT, false});
    }
    ServiceAPI* api = nullptr;
};

// The keys are compared as a whole list against literal names, so an extra, missing or respelled
// key fails, not just a wrong value.
std::vector<std::string> Keys(const Recorder::Seen& s) { return s.values.keys(); }

TEST_F(SlotsTest, EverySignalPostsItsNotificationWithItsValues) {
    Recorder r;
    FireAll();
    // Follows the order of the emits in FireAll. The checks below address notifications by their
    // position here, so a signal added in the middle shifts every index after it.
    const std::vector<std::string> order = {
        VKSearchResultNotify, VKSearchResultNotify, VKClientConnectResultNotify, VKClientDisconnectResultNotify,
        VKServerDisconnectNotify, VKVerifyResultNotify, VKClientSendAuxResultNotify, VKClientStopAuxResultNotify,
        VKServerSendAuxNotify, VKServerStopAuxNotify, VKClientSendDataResultNotify, VKUpgradeInfoNotify,
        VKServerConfStateNotify, VKTerminalSolutionVersionResultNotify, VKTSearchCodeResultNotify,
        VKTHTTPDetectResultNotify, VKConnectCodeStyleNotify, VirtualRemoteControlChannelCreateResultNotify,
        VirtualRemoteControlChannelCloseResultNotify, VirtualRemoteControlChannelContinueStatusNotify,
        SpeakerInitVolumeResultNotify, MailBoxDataNotify, CallResponseResultNotify};
    // Nothing is pumped between FireAll and this check: an emit on the main thread posts its
    // notification before it returns. ASSERT, as the indexes below rely on the count.
    ASSERT_EQ(r.seen.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(order[i]);
        EXPECT_EQ(r.seen[i].name, order[i]);
        // Only the code style notification comes without a dictionary. The two server sharing
        // ones, at 8 and 9, bring an empty one.
        EXPECT_EQ(r.seen[i].hasObject, order[i] != VKConnectCodeStyleNotify);
        EXPECT_TRUE(r.seen[i].onGui);
    }
    using K = std::vector<std::string>;
    // Found terminal, then the stop with the stopped flag only.
    const auto& found = r.seen[0].values;
    EXPECT_EQ(Keys(r.seen[0]), (K{"VKNotifyInfo", "VKNotifyIsStopped"}));
    // The default given to value() is the opposite of what is expected, so a missing key fails
    // like a wrong value. The checks below choose their defaults in the same way.
    EXPECT_FALSE(found.value(VKNotifyKeyStopped, true));
    const auto* t = found.get<std::shared_ptr<VKTerminal>>(VKNotifyKeyInfo);
    // Two things can be null: the pointer to the dictionary's entry and the shared pointer stored
    // in it.
    ASSERT_TRUE(t && *t);
    EXPECT_EQ((*t)->ipAddress(), "fe80::1");
    EXPECT_EQ((*t)->terminalName(), "会议室");
    EXPECT_EQ((*t)->status(), 3);
    EXPECT_EQ((*t)->ipType(), 1);
    EXPECT_EQ(Keys(r.seen[1]), (K{"VKNotifyIsStopped"}));
    EXPECT_TRUE(r.seen[1].values.value(VKNotifyKeyStopped, false));
    // Results with success and error code.
    struct Result {
        size_t index;
        bool success;
        uint32_t error;
    } results[] = {{2, false, 4}, {3, true, 0}, {4, false, 2002}, {6, false, 16}, {10, true, 0},
                   {17, true, 0}, {18, false, 1}, {19, false, 13}};
    for (const Result& x : results) {
        SCOPED_TRACE(r.seen[x.index].name);
        EXPECT_EQ(Keys(r.seen[x.index]), (K{"VKNotifyErrorcode", "VKNotifyIsSuccess"}));
        EXPECT_EQ(r.seen[x.index].values.value(VKNotifyKeySuccess, !x.success), x.success);
        EXPECT_EQ(r.seen[x.index].values.value(VKNotifyKeyErrorcode, 99999u), x.error);
    }
    EXPECT_EQ(Keys(r.seen[5]), (K{"VKNotifyErrorcode", "VKNotifyIsSuccess", "VKNotifyRetryCount"}));
    EXPECT_EQ(r.seen[5].values.value(VKNotifyKeyRetryCount, 0u), 4u);
    EXPECT_EQ(Keys(r.seen[7]), (K{"VKNotifyIsSuccess"})) << "the stop-sharing result carries no error";
    EXPECT_TRUE(r.seen[8].values.empty());
    EXPECT_TRUE(r.seen[9].values.empty());
    EXPECT_EQ(r.seen[11].values.value<std::string>(VKNotifyKeyVersion, ""), "r7.0.1");
    EXPECT_EQ(r.seen[11].values.value<std::string>(VKNotifyKeyLocation, ""), "http://example.test/dl");
    EXPECT_EQ(r.seen[12].values.value(VKNotifyKeyConfState, 9u), 1u);
    // The enumerator VK_E_TERMINAL_AUX_USED arrives as the plain number 1.
    EXPECT_EQ(r.seen[12].values.value(VKNotifyKeyAuxState, 9u), 1u);
    EXPECT_EQ(Keys(r.seen[13]), (K{"VKNotifyKeyTerminalName", "VKNotifyKeyVerifyMode", "VKNotifyVersion"}));
    EXPECT_EQ(r.seen[13].values.value<std::string>(VKNotifyKeyVersion, ""), "3.0");
    EXPECT_EQ(r.seen[13].values.value<std::string>(VKNotifyKeyTerminalName, ""), "Lab");
    EXPECT_EQ(r.seen[13].values.value(VKNotifyKeyVerifyMode, 0u), 1u);
    const auto& code = r.seen[14].values;
    // The full key list also shows that the temporary key set in FireAll is not handed on to the
    // observers.
    EXPECT_EQ(code.keys(), (K{"VKNotifyKeyRemainLockTime", "VKNotifyKeyRemainTimes", "VKNotifyKeyResultCode",
                              "VKNotifyKeyYeltAdress", "VKNotifyKeyYeltSuccess"}));
    EXPECT_EQ(code.value<std::string>(VKNotifyKeyYeltAdress, ""), "127.0.0.5");
    // Despite the key's name this is the raw Result number, 14 here, and not a yes or no.
    EXPECT_EQ(code.value(VKNotifyKeyYeltSuccess, 0u), 14u);
    EXPECT_EQ(code.value(VKNotifyKeyResultCode, 0u), 423u);
    EXPECT_EQ(code.value(VKNotifyKeyRemainTimes, 0u), 2u);
    EXPECT_EQ(code.value(VKNotifyKeyRemainLockTime, 0u), 300u);
    EXPECT_EQ(r.seen[15].values.value<std::string>(VKNotifyKeyYeltHttpDetectAdress, ""), "yelt.example.test");
    EXPECT_EQ(r.seen[15].values.value(VKNotifyKeyHttpDetectResultCode, 9u), 0u);
    EXPECT_EQ(Keys(r.seen[20]), (K{"VKNotifyIsSuccess", "VKNotifyKeySpeakerVolume"}));
    // The default is an int16_t because value() takes the type to read from it; the volume is
    // stored as a 16-bit number.
    EXPECT_EQ(r.seen[20].values.value(VKNotifyKeySpeakerVolume, int16_t(0)), -12);
    const auto* box = r.seen[21].values.get<std::shared_ptr<VKMailBoxData>>(VKNotifyKeyMailBoxData);
    ASSERT_TRUE(box && *box);
    // The signal's fields true, false, 2, true arrive as microphone, chair, call state and
    // sharing. The two flags at the front differ, so a swap would show.
    EXPECT_TRUE((*box)->mic());
    EXPECT_FALSE((*box)->chair());
    EXPECT_EQ((*box)->callState(), 2);
    EXPECT_TRUE((*box)->auxSend());
    const auto* response = r.seen[22].values.get<std::shared_ptr<VKCallResponse>>(VKNotifyKeyCallResponse);
    const auto* callBox = r.seen[22].values.get<std::shared_ptr<VKMailBoxData>>(VKNotifyKeyMailBoxData);
    ASSERT_TRUE(response && *response && callBox && *callBox);
    EXPECT_TRUE((*response)->callResult());
    EXPECT_EQ((*response)->errorCode(), 7u);
    EXPECT_EQ((*response)->siteHandle(), 0xFFFFFFFFu);
    EXPECT_EQ((*response)->remoteSiteName(), "远端会场");
    EXPECT_TRUE((*callBox)->chair());
    // The default call state given in FireAll comes through as 3 and not as 0.
    EXPECT_EQ((*callBox)->callState(), 3);
    // The log names the found terminal and the code result, never the temporary key.
    const std::string log = Log();
    EXPECT_THAT(log, ::testing::HasSubstr("<INFO> SearchResultSignal VKTerminal: 会议室 fe80::1\n"));
    EXPECT_THAT(log, ::testing::HasSubstr("<INFO> OnSearchCodeResultSignal in\n"));
    EXPECT_THAT(log, ::testing::Not(::testing::HasSubstr("temp-key-771")));
}

// Takes the container through its states: connected twice, disconnected twice, connected again,
// emptied, and registered while one manager is missing. The observer pointers on the managers show
// whether the slots are attached.
TEST_F(SlotsTest, TheContainerConnectsAndDisconnectsOnce) {
    Recorder r;
    ServiceSlotsContainer::connectAllSlots();  // already connected: nothing doubles
    connection().ServerSendAuxNotifySignal.emit();
    EXPECT_EQ(r.named(VKServerSendAuxNotify).size(), 1u);
    EXPECT_NE(connection().observer, nullptr);
    EXPECT_NE(web().observer, nullptr);
    EXPECT_NE(call().observer, nullptr);

    // The second call finds nothing connected and must leave the state as it is.
    ServiceSlotsContainer::disconnectAllSlots();
    ServiceSlotsContainer::disconnectAllSlots();
    EXPECT_FALSE(ServiceSlotsContainer::isConnected());
    EXPECT_EQ(connection().observer, nullptr);
    EXPECT_EQ(web().observer, nullptr);
    EXPECT_EQ(call().observer, nullptr);
    r.seen.clear();
    // The managers and their signals are still alive and are emitted as before; only the slots
    // behind them are gone.
    FireAll();
    EXPECT_TRUE(r.seen.empty()) << "nothing is posted once disconnected";

    // A slot added to a disconnected container waits for the connect; connect brings all back.
    ServiceSlotsContainer::connectAllSlots();
    FireAll();
    // The slots stayed in the container through the disconnect, so no new registration is needed.
    // 23 is one full round; slots attached twice would give 46.
    EXPECT_EQ(r.seen.size(), 23u);
    // Removing while connected disconnects first.
    ServiceSlotsContainer::removeAllSlots();
    EXPECT_EQ(ServiceSlotsContainer::slotCount(), 0u);
    EXPECT_FALSE(ServiceSlotsContainer::isConnected());
    EXPECT_EQ(connection().observer, nullptr);
    r.seen.clear();
    FireAll();
    EXPECT_TRUE(r.seen.empty());
    // Without a manager at connect time the container counts as connected and its slots stay quiet.
    uc::model::connection::ConnectionMgr* saved = client->connectionMgr;
    // Null only while registerSlots() connects. The real manager is put back before connection()
    // is used again, as that call dereferences the pointer.
    mactest::SwapManager(client->connectionMgr, nullptr);
    api->registerSlots();
    mactest::SwapManager(client->connectionMgr, saved);
    EXPECT_TRUE(ServiceSlotsContainer::isConnected());
    EXPECT_EQ(connection().observer, nullptr);
    // The manager is back, but nothing was attached to it at connect time and the container
    // doesn't catch up by itself. The web manager was present, so its signal below still arrives.
    connection().ServerSendAuxNotifySignal.emit();
    EXPECT_TRUE(r.named(VKServerSendAuxNotify).empty());
    web().SpeakerInitVolumeResultSignal.emit(true, 3);
    EXPECT_EQ(r.named(SpeakerInitVolumeResultNotify).size(), 1u);
    // A null slot is not kept.
    ServiceSlotsContainer::addSlot(brinx::SharedPtr<ServiceSlots::ISlotConnectable>());
    // Still the three slots from registerSlots(); the empty pointer added none.
    EXPECT_EQ(ServiceSlotsContainer::slotCount(), 3u);
}

TEST_F(SlotsTest, ObserversHopToTheMainThreadInOrder) {
    Recorder r;
    auto* observer = connection().observer;
    ASSERT_NE(observer, nullptr);
    // A null item is refused with false and queues no hop.
    EXPECT_FALSE(observer->OnConnectionNotification(nullptr));
    EXPECT_FALSE(web().observer->OnWebControlChannelNotification(nullptr));
    EXPECT_FALSE(call().observer->OnCallControlNotification(nullptr));
    // A burst from another thread: nothing runs there; on the main thread all arrive in order.
    constexpr int kBurst = 300;
    std::atomic<int> accepted{0};
    // The thread only hands items over and never touches the recorder, which has no lock.
    std::thread pump([&] {
        for (int i = 0; i < kBurst; ++i) {
            // The item passes to the observer with the call, so the test doesn't delete it.
            auto* item = new MsgItem;
            item->type = davo::framework::MSGTYPE_SERVER_CONF_STATE;
            // The running number travels as the conference state, so the order of arrival can be
            // read from the values later.
            item->content = "<Msg><confstate>" + std::to_string(i) + "</confstate><auxstate>1</auxstate></Msg>";
            if (observer->OnConnectionNotification(item)) ++accepted;
        }
    });
    // Joined before the main thread pumps, so all 300 items are accepted while none can have been
    // delivered yet.
    pump.join();
    EXPECT_EQ(accepted, kBurst);
    EXPECT_TRUE(r.seen.empty()) << "queued, not run on the calling thread";
    // The queued hops run only when the main thread pumps, so the condition does that itself. It
    // waits for at least 300, and the exact count after it catches an item delivered twice.
    ASSERT_TRUE(eventually([&] {
        ui::PumpMessages();
        return r.named(VKServerConfStateNotify).size() >= static_cast<size_t>(kBurst);
    }));
    const auto seen = r.named(VKServerConfStateNotify);
    ASSERT_EQ(seen.size(), static_cast<size_t>(kBurst));
    for (int i = 0; i < kBurst; ++i) {
        EXPECT_EQ(seen[i].values.value(VKNotifyKeyConfState, 99999u), static_cast<uint32_t>(i));
        EXPECT_TRUE(seen[i].onGui);
    }
    // The other two managers' items reach their handlers too (unknown types: handled and freed).
    auto* webItem = new MsgItem;
    webItem->type = davo::framework::MSGTYPE_NONE;
    auto* callItem = new MsgItem;
    callItem->type = davo::framework::MSGTYPE_NONE;
    EXPECT_TRUE(web().observer->OnWebControlChannelNotification(webItem));
    EXPECT_TRUE(call().observer->OnCallControlNotification(callItem));
    ui::PumpMessages();
}

// The main thread takes items while the pump thread still posts: a hop the main thread ran first is freed by
// the pump thread's last hold on it (the race check sees the hand-over of the item between the two).
TEST_F(SlotsTest, ItemsTakenWhileThePumpStillPostsAreFreedOnce) {
    Recorder r;
    auto* observer = connection().observer;
    ASSERT_NE(observer, nullptr);
    constexpr int kBurst = 300;
    // Atomic, as the pump thread sets it while the main thread reads it.
    std::atomic<bool> done{false};
    std::thread pump([&] {
        for (int i = 0; i < kBurst; ++i) {
            auto* item = new MsgItem;
            item->type = davo::framework::MSGTYPE_SERVER_CONF_STATE;
            item->content = "<Msg><confstate>" + std::to_string(i) + "</confstate><auxstate>1</auxstate></Msg>";
            observer->OnConnectionNotification(item);
        }
        done = true;
    });
    ASSERT_TRUE(eventually([&] {
        ui::PumpMessages();
        // Both parts are needed: done alone may be true while hops are still queued, and the count
        // alone may be reached before the thread has left its loop.
        return done && r.named(VKServerConfStateNotify).size() >= static_cast<size_t>(kBurst);
    }));
    pump.join();
    // An exact count, so an item that was handled twice during the overlap would show.
    EXPECT_EQ(r.named(VKServerConfStateNotify).size(), static_cast<size_t>(kBurst));
}

TEST_F(SlotsTest, ItemsArrivingAfterTheManagerIsGoneAreFreed) {
    Recorder r;
    // Fetched while the managers are in place, since the accessors can't be used once the pointers
    // are null.
    auto* observer = connection().observer;
    auto* webObserver = web().observer;
    auto* callObserver = call().observer;
    for (int i = 0; i < 20; ++i) {
        auto* item = new MsgItem;
        item->type = davo::framework::MSGTYPE_SERVER_SEND_AUX;
        item->content = "<temptoken>secret-" + std::to_string(i) + "</temptoken>";
        // Accepted, because the managers still exist at this point. The hop looks for its manager
        // only when it runs, and that happens after the swap below.
        EXPECT_TRUE(observer->OnConnectionNotification(item));
        EXPECT_TRUE(webObserver->OnWebControlChannelNotification(new MsgItem));
        EXPECT_TRUE(callObserver->OnCallControlNotification(new MsgItem));
    }
    // The hop finds no manager: each item is dropped and freed (the leak check at exit sees any that is not).
    auto* c = client->connectionMgr;
    // Kept so that the client gets its own managers back after the pump.
    auto* w = client->webControlChannelMgr;
    auto* k = client->callControlMgr;
    mactest::SwapManager(client->connectionMgr, nullptr);
    mactest::SwapManager(client->webControlChannelMgr, nullptr);
    mactest::SwapManager(client->callControlMgr, nullptr);
    // All 60 queued hops run here, with the three pointers null.
    ui::PumpMessages();
    // Put back before the test ends, as the teardown works with the client again.
    mactest::SwapManager(client->connectionMgr, c);
    mactest::SwapManager(client->webControlChannelMgr, w);
    mactest::SwapManager(client->callControlMgr, k);
    EXPECT_TRUE(r.seen.empty());
}

// Runs the whole way with no signal emitted by the test: the search goes out to the fake terminal,
// and its answers come back as notifications on the main thread.
TEST_F(SlotsTest, SearchAndConnectResultsArriveFromTheServiceComponent) {
    velkaro::testkit::FakeTerminal terminal;
    ASSERT_TRUE(terminal.ok());
    ASSERT_TRUE(terminal.addTerminal("127.0.0.81", "Board Room", 0));
    ASSERT_TRUE(terminal.addTerminal("127.0.0.82", "会议室", 1));
    // Both search addresses point to the loopback and the port is the fake terminal's, so the
    // search stays on this machine. They are set before the search starts.
    gProfile.multicastIpv4Address = "127.0.0.1";
    gProfile.broadcastIpv4Address = "127.0.0.1";
    gProfile.groupPort = terminal.port();
    gProfile.searchMaxTerminalNum = 100;
    Recorder r;
    ASSERT_TRUE(ServiceAPI::requestStartSearchTerminals());
    ASSERT_TRUE(eventually([&] {
        ui::PumpMessages();
        size_t found = 0;
        // Only notifications with a terminal count. The one that reports the stop has no such key
        // and would otherwise make up the number.
        for (const auto& s : r.named(VKSearchResultNotify)) found += s.values.contains(VKNotifyKeyInfo) ? 1 : 0;
        return found >= 2;
    }, 10000));
    // Keyed by address, so a terminal reported more than once still appears once, and the order of
    // the answers doesn't matter.
    std::map<std::string, std::string> found;
    for (const auto& s : r.named(VKSearchResultNotify)) {
        EXPECT_TRUE(s.onGui);
        if (const auto* t = s.values.get<std::shared_ptr<VKTerminal>>(VKNotifyKeyInfo)) {
            found[(*t)->ipAddress()] = (*t)->terminalName();
            EXPECT_FALSE(s.values.value(VKNotifyKeyStopped, true));
        }
    }
    EXPECT_EQ(found, (std::map<std::string, std::string>{{"127.0.0.81", "Board Room"}, {"127.0.0.82", "会议室"}}));
    EXPECT_TRUE(ServiceAPI::requestStopSearchTerminals());
    // Delivers what the stop may have queued before the connect begins.
    ui::PumpMessages();

    // Nothing answers on this address: the connect fails, and says so on the main thread.
    auto target = std::make_shared<VKTerminal>();
    target->setIpAddress("127.0.0.83");
    target->setTerminalName("Nobody");
    ASSERT_TRUE(ServiceAPI::requestConnectWithTerminal(target));
    // The limit is six times that of the search, as a connect to a silent address may have to wait
    // for a timeout before it fails.
    ASSERT_TRUE(eventually([&] {
        ui::PumpMessages();
        return !r.named(VKClientConnectResultNotify).empty();
    }, 60000));
    const auto result = r.named(VKClientConnectResultNotify).front();
    EXPECT_TRUE(result.onGui);
    EXPECT_FALSE(result.values.value(VKNotifyKeySuccess, true));
    // Which code comes depends on how the connect fails, so only a non-zero one is asked for. The
    // default 0 makes a missing key fail too.
    EXPECT_NE(result.values.value(VKNotifyKeyErrorcode, 0u), 0u);
    ServiceAPI::requestDisconnect();
    ui::PumpMessages();
}

}  // namespace
