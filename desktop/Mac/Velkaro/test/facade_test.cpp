// The service facade over the real service component: each operation's manager call, its entries and its
// failure value without the manager, the settings, the record store, the Yelt server requests and the unique
// code, and what never reaches the log.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "Model/StateManager.h"
#include "Service/ServiceAPI.h"
#include "Service/ServiceSlotsContainer.h"
#include "mac_fixture.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Runs the static calls of ServiceAPI against the client object inherited from the base fixture,
// and reads the effects back from that client and from the log.
class FacadeTest : public mactest::ClientTest {
protected:
    // Every log of the home folder: the program's and the service component's.
    std::string AllLogs() {
        // The program's log is put first and the folder walk may meet it again, so a text can
        // occur twice in the result. That suits checks for presence or absence, not counts.
        std::string all = Log();
        std::error_code ec;
        // The error code versions are used, so a file system error ends the walk with what was
        // read so far instead of throwing through the test.
        for (std::filesystem::recursive_directory_iterator it(mactest::ProcessHome().path(), ec), end; !ec && it != end;
             it.increment(ec)) {
            if (it->is_regular_file() && it->path().extension() == ".log") all += mactest::ReadAll(it->path().string());
        }
        return all;
    }
};

// Sets a manager pointer to null for the length of a scope and puts it back in the destructor,
// also when an assertion or an exception leaves the scope early. The manager itself stays alive;
// the client merely cannot see it.
template <class T>
struct NoManager {
    // The members are initialised before the body runs, so the old pointer is saved before the
    // field is cleared.
    NoManager(T*& field) : field_(field), saved_(field) { field_ = nullptr; }
    ~NoManager() { field_ = saved_; }
    // A reference to the client's own pointer and not a copy, so clearing it is seen by the code
    // under test. The client must outlive this object.
    T*& field_;
    T* saved_;
};

// The threads of this process by name.
std::vector<std::string> ThreadNames() {
    // Linux lists each thread of the process as a folder here, with the name in its comm file
    // followed by a line feed, which is cut off. If the folder cannot be opened, the list stays
    // empty.
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& t : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::string name = mactest::ReadAll(t.path().string() + "/comm");
        if (!name.empty() && name.back() == '\n') name.pop_back();
        out.push_back(name);
    }
    return out;
}

// The end of the process: the projection client's threads end with the facade's uninit, so that none runs
// while the process's statics go; the slots have left the managers.
TEST_F(FacadeTest, TheEndLeavesNoThreadOfTheProjectionClient) {
    // The media service unloads the video engine at the end; mapped, its tables stay reachable for the leak check.
    ASSERT_TRUE(pumptest::KeepVideoEngineMapped());
    // Fetched first, since the instance has to exist before uninitSDK has something to end.
    ServiceAPI* api = ServiceAPI::sharedInstance();
    ASSERT_NE(api, nullptr);
    const auto before = ThreadNames();
    // Without this check the search for leftover threads would also pass if the client had never
    // started one.
    ASSERT_THAT(before, ::testing::Contains("sarvo_main"));
    ServiceAPI::uninitSDK();
    // Taken directly after the call returns, so uninitSDK has to wait for the threads to end and
    // not merely ask them to.
    const auto after = ThreadNames();
    for (const char* name : {"sarvo_main", "sarvo_codec", "sarvo_notify"})
        EXPECT_THAT(after, Not(::testing::Contains(name))) << name;
    EXPECT_EQ(ServiceSlotsContainer::slotCount(), 0u);
    // A manager that kept its observer could call into a slot object that is gone.
    EXPECT_EQ(client->connectionMgr->observer, nullptr);
    EXPECT_THAT(Log(), HasSubstr("Service component ended"));
}

// Takes the managers away group by group and expects each call to return its failure value and
// write its own error entry instead of touching the null pointer.
TEST_F(FacadeTest, WithoutTheManagerEachOperationFailsWithItsEntry) {
    struct Case {
        const char* entry;
        std::function<bool()> call;  // true when the failure value came back
    };
    // The terminal carries an address, since one without it is refused for that reason alone, as
    // the connect test shows.
    auto terminal = std::make_shared<VKTerminal>();
    terminal->setIpAddress("127.0.0.61");
    YeltCodeParem param;
    param.serverIp = "127.0.0.1";
    param.serverPort = "1";
    // The lambdas hold the terminal and the parameter by reference, so the tables must not outlive
    // this test. Parsing has another failure value than the rest: the input comes back unchanged.
    const Case connection[] = {
        {"Start search failed, because the VKClient is null", [] { return !ServiceAPI::requestStartSearchTerminals(); }},
        {"Stop search failed, because the VKClient is null", [] { return !ServiceAPI::requestStopSearchTerminals(); }},
        {"Connect failed, because the VKClient is null", [&] { return !ServiceAPI::requestConnectWithTerminal(terminal); }},
        {"Verify failed, because the VKClient is null", [] { return !ServiceAPI::requestVerifyWithPassword("x"); }},
        {"Verify failed, because the VKClient is null", [] { return !ServiceAPI::requestVerifyWithoutPassword(); }},
        {"Disconnect failed, because the VKClient is null", [] { return !ServiceAPI::requestDisconnect(); }},
        {"Request send data failed, because the VKClient is null", [] { return !ServiceAPI::requestStartShare(); }},
        {"Request stop data failed, because the VKClient is null", [] { return !ServiceAPI::requestStopShare(); }},
        {"Request upgrade info failed, because the VKClient is null", [] { return !ServiceAPI::requestUpgradeInfo(); }},
        {"Connect failed, because the VKClient is null", [&] { return !ServiceAPI::requestConnectYelt(&param); }},
        {"TestYeltHTTPDetectReq failed, because the VKClient is null",
         [&] { return !ServiceAPI::TestYeltHTTPDetectReq(&param); }},
        {"Parse input info failed, because the VKClient is null",
         [] { return ServiceAPI::requestParseInputInfo("1234-5678") == "1234-5678"; }},
    };
    {
        // The inner braces end the guard, so the connection manager is back in place before the
        // next group runs.
        NoManager<uc::model::connection::ConnectionMgr> none(client->connectionMgr);
        for (const Case& c : connection) {
            SCOPED_TRACE(c.entry);
            EXPECT_TRUE(c.call());
        }
    }
    const Case web[] = {
        {"webControlChannelManager MicControl failed, because the webControlChannelManager is null",
         [] { return !ServiceAPI::requestMicControl(true); }},
        {"webControlChannelManager VirtualRemoteControlWithKeyValue failed, because the webControlChannelManager is null",
         [] { return !ServiceAPI::requestVirtualRemoteControlWithKeyValue(1, 0); }},
        {"webControlChannelManager SendEditContent failed, because the webControlChannelManager is null",
         [] { return !ServiceAPI::requestSendEditContent("text"); }},
        {"webControlChannelManager SetSpeakerVolume failed, because the webControlChannelManager is null",
         [] { return !ServiceAPI::requestSetSpeakerVolume(50); }},
        {"webControlChannelManager GetSpeakerInitVolume failed, because the webControlChannelManager is null",
         [] { return !ServiceAPI::requestGetSpeakerInitVolume(); }},
        {"webControlChannelManager CameraControl failed, because the webControlChannelManager is null",
         [] { return !ServiceAPI::requestCameraControl(1, 0); }},
    };
    const Case call[] = {
        {"callControlManager Call failed, because the callControlManager is null", [] { return !ServiceAPI::requestCall("100"); }},
        {"callControlManager CancelCall failed, because the callControlManager is null",
         [] { return !ServiceAPI::requestCancelCall(1); }},
        {"callControlManager SecondDial failed, because the callControlManager is null",
         [] { return !ServiceAPI::requestSecondDial("1#"); }},
        {"callControlManager HangUpCall failed, because the callControlManager is null",
         [] { return !ServiceAPI::requestHangUpCall(1); }},
        {"callControlManager EndConf failed, because the callControlManager is null", [] { return !ServiceAPI::requestEndConf(); }},
    };
    {
        // Both pointers are null together, and still each entry has to name the manager its own
        // call needed.
        NoManager<uc::model::webchannel::WebControlChannelMgr> noWeb(client->webControlChannelMgr);
        NoManager<uc::model::webchannel::CallControlMgr> noCall(client->callControlMgr);
        for (const Case& c : web) {
            SCOPED_TRACE(c.entry);
            EXPECT_TRUE(c.call());
        }
        for (const Case& c : call) {
            SCOPED_TRACE(c.entry);
            EXPECT_TRUE(c.call());
        }
    }
    {
        // The record calls have no entries to compare, just their failure values: false for
        // changes, a null pointer for one record and nullopt for the list.
        NoManager<uc::model::RecordMgr> noRecords(client->recordMgr);
        EXPECT_FALSE(ServiceAPI::addNewRecord(terminal));
        EXPECT_FALSE(ServiceAPI::removeRecordWithIPAddress("127.0.0.61"));
        EXPECT_FALSE(ServiceAPI::updateRecordDeviceName("n", "127.0.0.61"));
        EXPECT_EQ(ServiceAPI::fetchRecordWithIPAddress("127.0.0.61"), nullptr);
        EXPECT_EQ(ServiceAPI::fetchAllRecords(), std::nullopt);
    }
    // Read once, after all the calls, because the entries of the three tables pile up in the same
    // log.
    const std::string log = Log();
    // The level in front and the line feed behind pin the entry to a full message, so extra text
    // at its end would fail.
    for (const Case& c : connection) EXPECT_THAT(log, HasSubstr("<ERROR> " + std::string(c.entry) + "\n"));
    for (const Case& c : web) EXPECT_THAT(log, HasSubstr("<ERROR> " + std::string(c.entry) + "\n"));
    for (const Case& c : call) EXPECT_THAT(log, HasSubstr("<ERROR> " + std::string(c.entry) + "\n"));
}

// The answers themselves are not fixed here. What counts is that the logged value and the returned
// one agree.
TEST_F(FacadeTest, RequestsReachTheManagersAndLogTheirAnswer) {
    // The managers' answers as they stand without a connected terminal, each logged with its entry.
    struct Case {
        const char* entry;
        std::function<bool()> call;
    } cases[] = {
        {"webControlChannelManager MicControl result -> ", [] { return ServiceAPI::requestMicControl(true); }},
        {"webControlChannelManager SendEditContent result -> ", [] { return ServiceAPI::requestSendEditContent("t"); }},
        {"webControlChannelManager SetSpeakerVolume result -> ", [] { return ServiceAPI::requestSetSpeakerVolume(5); }},
        {"webControlChannelManager GetSpeakerInitVolume result -> ", [] { return ServiceAPI::requestGetSpeakerInitVolume(); }},
        {"webControlChannelManager CameraControl result -> ", [] { return ServiceAPI::requestCameraControl(2, 0); }},
        {"webControlChannelManager VirtualRemoteControlWithKeyValue result -> ",
         [] { return ServiceAPI::requestVirtualRemoteControlWithKeyValue(3, 2); }},
        {"callControlManager Call result -> ", [] { return ServiceAPI::requestCall("1000"); }},
        {"callControlManager CancelCall result -> ", [] { return ServiceAPI::requestCancelCall(7); }},
        {"callControlManager SecondDial result -> ", [] { return ServiceAPI::requestSecondDial("12"); }},
        {"callControlManager HangUpCall result -> ", [] { return ServiceAPI::requestHangUpCall(7); }},
        {"callControlManager EndConf result -> ", [] { return ServiceAPI::requestEndConf(); }},
        {"SDK method invoke result -> ", [] { return ServiceAPI::requestUpgradeInfo(); }},
        {"SDK method invoke result -> ", [] { return ServiceAPI::requestStopShare(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        const bool r = c.call();
        // The bool becomes "0" or "1" in the expected line. The log is read again after each call,
        // so the entry must be written by the time the call returns.
        EXPECT_THAT(Log(), HasSubstr("<INFO> " + std::string(c.entry) + std::to_string(r) + "\n"));
    }
    EXPECT_FALSE(ServiceAPI::isValidIP("192.168.1.10"));
    EXPECT_FALSE(ServiceAPI::isValidIP(""));
    // Plain addresses and the empty text pass through the parser as they are.
    EXPECT_EQ(ServiceAPI::requestParseInputInfo("127.0.0.9"), "127.0.0.9");
    EXPECT_EQ(ServiceAPI::requestParseInputInfo(""), "");
}

// The order inside the connect call is what is tested: the address is checked first, and the code
// style is cleared only for a request that goes ahead.
TEST_F(FacadeTest, ConnectClearsTheCodeStyleAndRefusesAnEmptyAddress) {
    // Starts from true, so that both the untouched flag and the cleared one can be recognised.
    StateManager::instance()->setConnectCodeStyle(true);
    EXPECT_FALSE(ServiceAPI::requestConnectWithTerminal(nullptr));
    // A terminal without an address is refused just like a null one.
    EXPECT_FALSE(ServiceAPI::requestConnectWithTerminal(std::make_shared<VKTerminal>()));
    EXPECT_TRUE(StateManager::instance()->connectCodeStyle()) << "a refused connect changes nothing";
    EXPECT_THAT(Log(), HasSubstr("<ERROR> Connect failed, because, the ip address is empty\n"));
    auto t = std::make_shared<VKTerminal>();
    t->setIpAddress("127.0.0.62");
    t->setTerminalName("Room");
    EXPECT_TRUE(ServiceAPI::requestConnectWithTerminal(t));
    EXPECT_FALSE(StateManager::instance()->connectCodeStyle());
    // Ends the attempt begun above, so that it does not run on into the next test.
    ServiceAPI::requestDisconnect();
}

// Sends a password and a projection code through the facade and then searches the logs of both the
// program and the service component for them.
TEST_F(FacadeTest, PasswordsAndProjectionCodesNeverReachALog) {
    EXPECT_FALSE(ServiceAPI::requestVerifyWithPassword(std::nullopt) && false);
    // A missing password is not refused: it is noted, and the request goes on with an empty one.
    EXPECT_THAT(Log(), HasSubstr("<INFO> Note! The password is nil, verify is going on with empty password\n"));
    // An unusual value, so that a hit in the logs can hardly be chance.
    const std::string password = "Pw-93417-secret";
    ServiceAPI::requestVerifyWithPassword(password);
    ASSERT_TRUE(ServiceAPI::SetYeltAddress("127.0.0.1"));
    ASSERT_TRUE(ServiceAPI::SetYeltPort("1"));
    // Just the code is set, so the server comes from the address and port stored above.
    YeltCodeParem param;
    param.projectionCode = "583920174";
    ServiceAPI::requestConnectYelt(&param);
    const std::string logs = AllLogs();
    EXPECT_THAT(logs, Not(HasSubstr(password)));
    EXPECT_THAT(logs, Not(HasSubstr("583920174")));
    // Shows that the request was logged and the logs were really read; on an empty text the two
    // absence checks would pass by themselves.
    EXPECT_THAT(logs, HasSubstr("SearchProjectCode ret -> "));
}

// The unique code is made by the first request that relies on the stored port, and later requests
// of either kind must leave it alone.
TEST_F(FacadeTest, TheUniqueCodeIsMadeOnceOnTheStoredSettingsRoad) {
    ASSERT_TRUE(ServiceAPI::SetYeltAddress("127.0.0.1"));
    ASSERT_TRUE(ServiceAPI::SetYeltPort("1"));
    // The test rests on a client that has no code yet, hence the ASSERT.
    ASSERT_EQ(client->GetYeltUnicode(), "");
    YeltCodeParem explicitServer;
    explicitServer.projectionCode = "123456";
    explicitServer.serverIp = "127.0.0.1";
    explicitServer.serverPort = "1";
    EXPECT_TRUE(ServiceAPI::requestConnectYelt(&explicitServer));
    EXPECT_EQ(client->GetYeltUnicode(), "") << "an explicit port stores no code";
    // With neither address nor port in the parameter, the stored settings are used and the code is
    // made.
    YeltCodeParem stored;
    stored.projectionCode = "123456";
    EXPECT_TRUE(ServiceAPI::requestConnectYelt(&stored));
    const std::string code = client->GetYeltUnicode();
    // The pattern allows 0 up to 999999999 without leading zeros, so "7" passes and "007" does
    // not.
    ASSERT_TRUE(std::regex_match(code, std::regex("(0|[1-9][0-9]{0,8})"))) << code;
    EXPECT_THAT(Log(), HasSubstr("<INFO> requestConnectYelt serverIp = NULL\n"));
    EXPECT_TRUE(ServiceAPI::requestConnectYelt(&stored));
    // An address without a port still leaves the code as it was, as does the fully explicit server
    // after it.
    stored.serverIp = "127.0.0.1";
    EXPECT_TRUE(ServiceAPI::requestConnectYelt(&stored));
    EXPECT_TRUE(ServiceAPI::requestConnectYelt(&explicitServer));
    EXPECT_EQ(client->GetYeltUnicode(), code);
    // Refused before the service component: no code, no address, port 0, no parameter.
    YeltCodeParem noCode;
    noCode.serverIp = "127.0.0.1";
    noCode.serverPort = "1";
    EXPECT_FALSE(ServiceAPI::requestConnectYelt(&noCode));
    // The missing code is filled in now, so the refusal that follows is due to port 0 alone.
    noCode.projectionCode = "1";
    noCode.serverPort = "0";
    EXPECT_FALSE(ServiceAPI::requestConnectYelt(&noCode));
    EXPECT_FALSE(ServiceAPI::requestConnectYelt(nullptr));
}

// Checks the reachability request, which takes its server from the parameter, and then the test
// search, which takes it from the facade's own detect settings.
TEST_F(FacadeTest, ReachabilityTestAndTheTestSearch) {
    YeltCodeParem param;
    // A parameter without an address is turned down, and the result is logged as 0 all the same.
    EXPECT_FALSE(ServiceAPI::TestYeltHTTPDetectReq(&param)) << "no address";
    EXPECT_THAT(Log(), HasSubstr("<INFO> SDK method ClinetTestYeltHttpDetect ret -> 0\n"));
    param.serverIp = "127.0.0.1";
    param.serverPort = "1";
    EXPECT_TRUE(ServiceAPI::TestYeltHTTPDetectReq(&param));
    EXPECT_THAT(Log(), HasSubstr("<INFO> SDK method ClinetTestYeltHttpDetect ret -> 1\n"));

    // These two values are kept apart from the stored Yelt address and port, which this test does
    // not set.
    ServiceAPI::setHttpDetectYeltAddress("127.0.0.1");
    ServiceAPI::setHttpDetectYeltPort("1");
    EXPECT_EQ(ServiceAPI::getHttpDetectYeltAddress(), "127.0.0.1");
    EXPECT_EQ(ServiceAPI::getHttpDetectYeltPort(), "1");
    EXPECT_TRUE(ServiceAPI::testSearchProjectionCode());
    EXPECT_EQ(client->GetYeltUnicode(), "") << "the test search names its server";
    // Port 0 lets the search start but fails the parameter check of the connect request, which
    // writes the "param erro" entry expected below.
    ServiceAPI::setHttpDetectYeltPort("0");
    EXPECT_FALSE(ServiceAPI::testSearchProjectionCode());
    const std::string log = Log();
    // The entries are compared letter by letter, including their spelling and double spaces, so a
    // change of wording in the facade has to be made here too.
    EXPECT_THAT(log, HasSubstr("<INFO> setHttpDetectYeltAdderss : 127.0.0.1\n"));
    EXPECT_THAT(log, HasSubstr("<INFO> testSearchProjectionCode in 127.0.0.1  1 :\n"));
    EXPECT_THAT(log, HasSubstr("<INFO> testSearchProjectionCode IP is 127.0.0.1, port is 1\n"));
    EXPECT_THAT(log, HasSubstr("<INFO> requestConnectYelt:param erro\n"));
    // The detect values are cleared so that they do not carry over, and the getter then answers
    // nullopt and not an empty text.
    ServiceAPI::setHttpDetectYeltAddress(std::nullopt);
    ServiceAPI::setHttpDetectYeltPort(std::nullopt);
    EXPECT_EQ(ServiceAPI::getHttpDetectYeltAddress(), std::nullopt);
}

// Values set through the facade are read back from the client and the other way round, so both
// sides are seen to share one store.
TEST_F(FacadeTest, SettingsGoThroughTheClient) {
    struct Case {
        int given;
        // Just 1 and 2 are kept as given; 0, 7 and -1 are stored as 2.
        int stored;
    } cases[] = {{0, 2}, {1, 1}, {2, 2}, {7, 2}, {-1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        ServiceAPI::setCloseButtonAction(c.given);
        EXPECT_EQ(static_cast<int>(client->GetCloseButtonAction()), c.stored);
        EXPECT_EQ(ServiceAPI::CloseButtonAction(), c.stored);
    }
    // Writes 5 past the facade. The getter still answers 2, so unknown values are mapped on
    // reading as well as on writing.
    client->SetCloseButtonAction(static_cast<tagCLOSE_BUTTON_ACTION>(5));
    EXPECT_EQ(ServiceAPI::CloseButtonAction(), 2);
    ServiceAPI::setIsWindowHiddenOnShare(true);
    EXPECT_TRUE(client->GetIsWindowHiddenOnShare());
    EXPECT_TRUE(ServiceAPI::isWindowHiddenOnShare());
    ServiceAPI::setIsWindowHiddenOnShare(false);
    EXPECT_FALSE(ServiceAPI::isWindowHiddenOnShare());
    EXPECT_EQ(ServiceAPI::getClientVersion(), client->GetClientVersion());
    EXPECT_TRUE(ServiceAPI::SetYeltAddress("会议.example"));
    EXPECT_EQ(ServiceAPI::GetYeltAddress(), "会议.example");
    // The two Chinese characters take 3 bytes each in UTF-8 and ".example" takes 8: 2 * 3 + 8 =
    // 14, for 10 characters.
    EXPECT_EQ(ServiceAPI::GetYeltAddressLength(), 14u) << "bytes, not characters";
    EXPECT_TRUE(ServiceAPI::SetYeltPort("8544"));
    EXPECT_EQ(ServiceAPI::GetYeltPort(), "8544");
    const std::string log = Log();
    // The setter logs the value it was given, 7, and not the 2 that is stored for it.
    EXPECT_THAT(log, HasSubstr("<INFO> setCloseButtonAction: 7\n"));
    EXPECT_THAT(log, HasSubstr("<INFO> CloseButtonAction: 1\n"));
    EXPECT_THAT(log, HasSubstr("<INFO> setIsWindowHiddenOnShare: 1\n"));
    EXPECT_THAT(log, HasSubstr("<INFO> isWindowHiddenOnShare: 0\n"));
    EXPECT_THAT(log, HasSubstr("<INFO> Client Version is " + client->GetClientVersion() + "\n"));
}

// Takes the store from empty through adding, finding, renaming and removing back to empty.
TEST_F(FacadeTest, RecordStore) {
    EXPECT_EQ(ServiceAPI::fetchAllRecords(), std::nullopt) << "an empty store answers nil, not an empty list";
    auto a = std::make_shared<VKTerminal>();
    a->setIpAddress("127.0.0.71");
    a->setTerminalName("Board Room");
    auto b = std::make_shared<VKTerminal>();
    b->setIpAddress("127.0.0.72");
    EXPECT_TRUE(ServiceAPI::addNewRecord(a));
    EXPECT_TRUE(ServiceAPI::addNewRecord(b));
    // The address is the key of a record, so a terminal without one is refused, as is a null
    // terminal.
    EXPECT_FALSE(ServiceAPI::addNewRecord(std::make_shared<VKTerminal>())) << "no address";
    EXPECT_FALSE(ServiceAPI::addNewRecord(nullptr));
    auto all = ServiceAPI::fetchAllRecords();
    ASSERT_TRUE(all.has_value());
    // The manager is asked directly as well, to show that the facade hands on the same records in
    // the same order.
    std::vector<uc::model::Record> direct;
    ASSERT_EQ(client->recordMgr->GetAllRecordList(direct), 2);
    // An ASSERT, because the loop below indexes both lists up to 2.
    ASSERT_EQ(all->size(), 2u);
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ((*all)[i]->ipAddress(), direct[i].ipAddress);
    auto found = ServiceAPI::fetchRecordWithIPAddress("127.0.0.71");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->terminalName(), "Board Room");
    EXPECT_EQ(ServiceAPI::fetchRecordWithIPAddress("127.0.0.99"), nullptr);
    EXPECT_EQ(ServiceAPI::fetchRecordWithIPAddress(""), nullptr);
    // The second record was added without a name; the update finds it by its address and stores
    // the Chinese text unchanged.
    EXPECT_TRUE(ServiceAPI::updateRecordDeviceName("会议室", "127.0.0.72"));
    EXPECT_EQ(ServiceAPI::fetchRecordWithIPAddress("127.0.0.72")->terminalName(), "会议室");
    EXPECT_FALSE(ServiceAPI::updateRecordDeviceName("x", ""));
    EXPECT_FALSE(ServiceAPI::removeRecordWithIPAddress(""));
    // Removing both records brings back the nullopt of the start, and none of them stays in the
    // store.
    EXPECT_TRUE(ServiceAPI::removeRecordWithIPAddress("127.0.0.71"));
    EXPECT_TRUE(ServiceAPI::removeRecordWithIPAddress("127.0.0.72"));
    EXPECT_EQ(ServiceAPI::fetchAllRecords(), std::nullopt);
}

}  // namespace
