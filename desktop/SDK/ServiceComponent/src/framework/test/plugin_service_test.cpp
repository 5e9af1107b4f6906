#include <gtest/gtest.h>
#include <log4cpp/Category.hh>
#include <log4cpp/Priority.hh>

#include <chrono>
#include <filesystem>
#include <thread>
#include <string>

#include "davocommon/LogFactory.h"
#include "framework/Dispacher.h"
#include "framework/DispatcherService.h"
#include "support.h"
#include "testkit/tempdir.h"

namespace {

using namespace davo::framework;
using davo::framework::test::Recorder;
using velkaro::testkit::readFile;
using velkaro::testkit::TempDir;
using velkaro::testkit::writeFile;

// A plug-in folder in a temporary folder: the list and copies of the test's plug-in libraries.
class PluginServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        fs::copy_file(TEST_PLUGIN_PATH, dir_.file("libecho.so"));
        fs::copy_file(TEST_NOENTRY_PLUGIN_PATH, dir_.file("libnoentry.so"));
        DispatcherService::instance().setPluginFolder(dir_.path());
        Dispacher::instance().regcallback(MSGTYPE_MAILBOX_DATA, &lifecycle_);
        ASSERT_TRUE(Dispacher::instance().start());
    }
    void TearDown() override {
        DispatcherService::instance().close();
        DispatcherService::destroy();
        Dispacher::destroy();
    }
    void list(const std::string& entries) {
        ASSERT_TRUE(writeFile(dir_.file("pluginlist.xml"), "<plugins>" + entries + "</plugins>"));
    }
    static std::string entry(const std::string& name) {
        return "<plugin><name>" + name + "</name><version>1.0</version></plugin>";
    }

    TempDir dir_;
    Recorder lifecycle_;
};

TEST_F(PluginServiceTest, LoadsStartsAnswersAndUnloadsAPlugin) {
    list(entry("libecho.so"));
    ASSERT_TRUE(DispatcherService::instance().start());
    auto got = lifecycle_.waitFor(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].content, "started");

    MsgItem req;
    req.type = MSGTYPE_CALL_RESPONSE;
    req.content = "hello";
    MsgItem resp;
    ASSERT_TRUE(Dispacher::instance().sendandwait(req, resp, brinx::Time::seconds(5)));
    EXPECT_EQ(resp.sno, req.sno);
    EXPECT_EQ(resp.content, "echo:hello");

    EXPECT_TRUE(DispatcherService::instance().close());
    got = lifecycle_.waitFor(3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].content, "closed");
    EXPECT_EQ(got[2].content, "destroyed");
    EXPECT_NE(readFile(davo::framework::test::sharedLog()).find("[ INFO]{close} all service library freed"),
              std::string::npos);

    // Closed: requests are dropped.
    EXPECT_FALSE(Dispacher::instance().sendandwait(req, resp, brinx::Time::milliSeconds(300)));
}

TEST_F(PluginServiceTest, BrokenEntriesAreReportedWithoutStoppingTheOthers) {
    list(entry("libmissing.so") + entry("libnoentry.so") + "<plugin><version>2</version></plugin>" +
         entry("../plugins/libecho.so") + entry("libecho.so"));
    EXPECT_FALSE(DispatcherService::instance().start());
    // The good one is loaded and started all the same.
    auto got = lifecycle_.waitFor(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].content, "started");
    MsgItem req;
    req.type = MSGTYPE_CALL_RESPONSE;
    req.content = "x";
    MsgItem resp;
    EXPECT_TRUE(Dispacher::instance().sendandwait(req, resp, brinx::Time::seconds(5)));
    const std::string log = readFile(davo::framework::test::sharedLog());
    EXPECT_NE(log.find("[ERROR]{loadlibrary} LoadLibrary error:" + dir_.file("libmissing.so")), std::string::npos)
        << log;
    EXPECT_NE(log.find("LoadLibrary error:" + dir_.file("../plugins/libecho.so")), std::string::npos);
    EXPECT_NE(log.find("LoadLibrary error:" + dir_.path() + "/\n"), std::string::npos);
    // A library without createModel is refused silently.
    EXPECT_EQ(log.find("LoadLibrary error:" + dir_.file("libnoentry.so")), std::string::npos);
}

TEST_F(PluginServiceTest, MissingOrEmptyListLoadsNothing) {
    EXPECT_TRUE(DispatcherService::instance().start());
    DispatcherService::instance().close();
    list("");
    EXPECT_TRUE(DispatcherService::instance().start());
    DispatcherService::instance().close();
    ASSERT_TRUE(writeFile(dir_.file("pluginlist.xml"), "not xml <"));
    EXPECT_TRUE(DispatcherService::instance().start());
    EXPECT_TRUE(lifecycle_.items().empty());
}

TEST_F(PluginServiceTest, SecondStartBeforeCloseLoadsNothingMore) {
    list(entry("libecho.so"));
    ASSERT_TRUE(DispatcherService::instance().start());
    ASSERT_TRUE(DispatcherService::instance().start());
    lifecycle_.waitFor(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(lifecycle_.items().size(), 1u);
    // After close a start loads the list again.
    DispatcherService::instance().close();
    ASSERT_TRUE(DispatcherService::instance().start());
    const auto got = lifecycle_.waitFor(4);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[3].content, "started");
}

TEST_F(PluginServiceTest, ASecondModelOfTheSameNameReplacesTheFirst) {
    // Two copies of the library: two models both called "echo". Only the one listed last stays in the
    // tables, so one model is started, closed and destroyed.
    std::filesystem::copy_file(TEST_PLUGIN_PATH, dir_.file("libecho2.so"));
    list(entry("libecho.so") + entry("libecho2.so"));
    ASSERT_TRUE(DispatcherService::instance().start());
    MsgItem req;
    req.type = MSGTYPE_CALL_RESPONSE;
    req.content = "one";
    MsgItem resp;
    ASSERT_TRUE(Dispacher::instance().sendandwait(req, resp, brinx::Time::seconds(5)));
    EXPECT_EQ(resp.content, "echo:one");
    EXPECT_TRUE(DispatcherService::instance().close());
    // Notifications arrive in the order they were made, so a second "started" would come before "closed".
    const auto got = lifecycle_.waitFor(3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].content, "started");
    EXPECT_EQ(got[1].content, "closed");
    EXPECT_EQ(got[2].content, "destroyed");
}

TEST_F(PluginServiceTest, RoutesAreReplacedAndRemoved) {
    struct Model : BusinessModel {
        explicit Model(const char* n) : BusinessModel(n) {}
        bool start() override { return true; }
        bool close() override { return true; }
        bool handle(MsgItem& item) override {
            MsgItem r(item);
            r.content = name();
            DispatcherService::instance().processnotify(r);
            return true;
        }
    } a("a"), b("b");
    ASSERT_TRUE(DispatcherService::instance().start());
    // Routing is logged at DEBUG.
    log4cpp::Category& log = davo::util::LogFactory::Instance()->GetLogInstance("QorQX");
    log.setPriority(log4cpp::Priority::DEBUG);
    DispatcherService::instance().regModelMsg2Framework(MSGTYPE_TERMINAL_INFO_RESULT, &a);
    DispatcherService::instance().regModelMsg2Framework(MSGTYPE_TERMINAL_INFO_RESULT, &b);
    MsgItem req;
    req.type = MSGTYPE_TERMINAL_INFO_RESULT;
    MsgItem resp;
    ASSERT_TRUE(Dispacher::instance().sendandwait(req, resp, brinx::Time::seconds(5)));
    EXPECT_EQ(resp.content, "b");
    DispatcherService::instance().unregModelMsg2Framework(MSGTYPE_TERMINAL_INFO_RESULT);
    log.setPriority(log4cpp::Priority::INFO);
    const std::string text = readFile(davo::framework::test::sharedLog());
    EXPECT_NE(text.find("[DEBUG]{regModelMsg2Framework} _type = 13, _model->name() = a\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[DEBUG]{regModelMsg2Framework} _type = 13, _model->name() = b\n"), std::string::npos);
    EXPECT_NE(text.find("[DEBUG]{unregModelMsg2Framework} _type = 13\n"), std::string::npos);
    MsgItem req2;
    req2.type = MSGTYPE_TERMINAL_INFO_RESULT;
    EXPECT_FALSE(Dispacher::instance().sendandwait(req2, resp, brinx::Time::milliSeconds(300)));
    EXPECT_EQ(resp.content, "b");
}

}  // namespace
