// The Yelt server settings window: its look, the port and address rules of Save, the stored settings,
// the server test through the real service against the fake access server, and the close rule.
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <gmock/gmock.h>

#include "Common/CommonUIKIT/CKHoverButton.h"
#include "Controller/AboutWindowController.h"
#include "Controller/SettingWindowController.h"
#include "Controller/yelt.h"
#include "root_fixture.h"
#include "testkit/fake_access_server.h"
#include "testkit/tls_server.h"
#include "velkaro_ui_testing/ui_testing.h"

using ::testing::HasSubstr;
using velkaro::testkit::eventually;

namespace {

using namespace roottest;
using appkit::LocalizedString;

constexpr const char* kStoredAddress = "stored.example.test";
constexpr const char* kStoredPort = "4321";

class YeltWindowTest : public RootTest {
protected:
    void SetUp() override {
        RootTest::SetUp();
        if (HasFatalFailure()) return;
        // The window and its state belong to the process: each case starts from a closed window.
        yelt::setYeltDetectState(false);
        root->yeltController()->setIsYeltSaveFlag(false);
        ASSERT_TRUE(ServiceAPI::SetYeltAddress(kStoredAddress));
        ASSERT_TRUE(ServiceAPI::SetYeltPort(kStoredPort));
    }
    void TearDown() override {
        if (yelt* w = yelt::yeltWindCtr()) w->close();
        yelt::setYeltDetectState(false);
        RootTest::TearDown();
    }
    yelt& Open() {
        yelt::openYeltWindow(root->rootWindow());
        return *yelt::yeltWindCtr();
    }
    static void Type(yelt& w, const std::string& address, const std::string& port) {
        w.adrTextField()->setStringValue(address);
        w.portTextField()->setStringValue(port);
    }
    // One key press that types text, as a keyboard layout with that letter sends it.
    static void TypeKey(QWidget* widget, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text);
        QApplication::sendEvent(widget, &release);
    }
    static std::string Tip(yelt& w) { return w.tipLable()->stringValue(); }
    static void PumpFor(int ms) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            ui::PumpMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Until the server test the save started has been answered.
    bool UntilTestEnds(int ms = 30000) {
        return eventually([] {
            ui::PumpMessages();
            return !yelt::yeltDetectState() && !yelt::yeltWindCtr()->getIsYeltSaveFlag();
        }, ms);
    }
};

TEST_F(YeltWindowTest, OpensCentredOnTheMainWindowWithTheStoredValuesAndItsTexts) {
    root->rootWindow()->setFrame(appkit::MakeRect(100, 80, 800, 600));
    yelt& w = Open();
    EXPECT_EQ(&Open(), &w) << "one shown window";
    ASSERT_TRUE(w.isVisible());
    const appkit::Rect f = w.window()->frame();
    EXPECT_DOUBLE_EQ(f.origin.x + f.size.width / 2, 500);
    EXPECT_DOUBLE_EQ(f.origin.y + f.size.height / 2, 380);
    EXPECT_EQ(w.window()->title(), LocalizedString("VELKARO_ST_MENU_YELT"));
    EXPECT_TRUE(w.window()->isStandardWindowButtonHidden(appkit::WindowButton::Zoom));
    EXPECT_TRUE(w.window()->isStandardWindowButtonHidden(appkit::WindowButton::Miniaturize));
    EXPECT_FALSE(w.window()->isStandardWindowButtonHidden(appkit::WindowButton::Close));
    EXPECT_EQ(w.okButton()->title(), LocalizedString("VELKARO_ST_YELT_SAVE"));
    EXPECT_EQ(w.adrLable()->stringValue(), LocalizedString("VELKARO_ST_YELT_ADRESS"));
    EXPECT_EQ(w.portLable()->stringValue(), LocalizedString("VELKARO_ST_YELT_PORT"));
    EXPECT_EQ(w.adrTextField()->toolTip(), LocalizedString("VELKARO_ST_YELT_INPUT_ADRESS"));
    EXPECT_EQ(w.portTextField()->toolTip(), LocalizedString("VELKARO_ST_YELT_INPUT_PORT"));
    EXPECT_EQ(w.adrTextField()->stringValue(), kStoredAddress);
    EXPECT_EQ(w.portTextField()->stringValue(), kStoredPort);
    EXPECT_TRUE(w.tipLable()->isHidden()) << "an address is stored";
    EXPECT_TRUE(w.tipImage()->isHidden());
    ui::testing::ScreenshotWidget(w.window()->widget(), "yelt-input");

    // Reopened without a stored address: the fields follow the settings and the tip asks for one.
    w.close();
    ASSERT_TRUE(ServiceAPI::SetYeltAddress(""));
    Open();
    EXPECT_EQ(w.adrTextField()->stringValue(), "");
    EXPECT_FALSE(w.tipLable()->isHidden());
    EXPECT_EQ(Tip(w), LocalizedString("VELKARO_ST_YELT_CONNECT_TIP"));
}

// Typing beyond 256 address or 5 port characters is refused with a beep; non-ASCII counts per character.
TEST_F(YeltWindowTest, TheFieldsRefuseTypingBeyondTheirLimits) {
    yelt& w = Open();
    struct Case {
        appkit::TextField* field;
        std::string before;  // set as it is
        const char* typed;   // typed, the last unit the limit allows
    } cases[] = {
        {w.adrTextField(), std::string(255, 'a'), "b"},
        {w.adrTextField(), std::string(255, 'a'), "\u00e9"},  // a non-ASCII letter is one unit
        {w.portTextField(), "1234", "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        c.field->setStringValue(c.before);
        c.field->lineEdit()->setFocus();
        c.field->lineEdit()->end(false);
        const int before = appkit::BeepCount();
        TypeKey(c.field->lineEdit(), QString::fromUtf8(c.typed));
        const std::string full = c.field->stringValue();
        EXPECT_EQ(full, c.before + QString::fromUtf8(c.typed).toStdString());
        EXPECT_EQ(appkit::BeepCount(), before);
        TypeKey(c.field->lineEdit(), "9");
        EXPECT_EQ(c.field->stringValue(), full) << "one more is refused";
        EXPECT_EQ(appkit::BeepCount(), before + 1);
    }
}

// The port comes first; refused input stores nothing and starts no test.
TEST_F(YeltWindowTest, SaveRefusesBadPortsAndAnAddressWithoutPort) {
    yelt& w = Open();
    struct Case {
        const char* address;
        const char* port;
        const char* tip;
    } cases[] = {
        {"127.0.0.1", "0", "VELKARO_ST_YELT_PORTINVAIL"},
        {"127.0.0.1", "65535", "VELKARO_ST_YELT_PORTINVAIL"},
        {"127.0.0.1", "-1", "VELKARO_ST_YELT_PORTINVAIL"},
        {"127.0.0.1", "8a", "VELKARO_ST_YELT_PORTINVAIL"},
        {"127.0.0.1", "8 0", "VELKARO_ST_YELT_PORTINVAIL"},
        {"127.0.0.1", " ", "VELKARO_ST_YELT_PORTINVAIL"},
        {"127.0.0.1", "+", "VELKARO_ST_YELT_PORTINVAIL"},
        {"127.0.0.1", "99999", "VELKARO_ST_YELT_PORTINVAIL"},
        {"", "abc", "VELKARO_ST_YELT_PORTINVAIL"},
        {"yelt.example.test", "", "VELKARO_ST_YELT_ISNULL"},
        {" ", "", "VELKARO_ST_YELT_ISNULL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " : " + c.port);
        const size_t mark = Log().size();
        Type(w, c.address, c.port);
        w.okButton()->performClick();
        EXPECT_EQ(Tip(w), LocalizedString(c.tip));
        EXPECT_FALSE(w.tipLable()->isHidden());
        EXPECT_EQ(ServiceAPI::GetYeltAddress().value_or(""), kStoredAddress);
        EXPECT_EQ(ServiceAPI::GetYeltPort().value_or(""), kStoredPort);
        EXPECT_FALSE(yelt::yeltDetectState());
        EXPECT_FALSE(w.getIsYeltSaveFlag());
        EXPECT_TRUE(w.isVisible());
        if (*c.port) {
            EXPECT_THAT(LogSince(mark), HasSubstr("Connect failed, because the IP is null"));
        }
    }
}

// A port that passes is stored as typed; every address, name or number, goes to the detect test.
TEST_F(YeltWindowTest, SaveTestsAcceptedPortsAsTypedAndAFailedTestStoresNothing) {
    yelt& w = Open();
    const char* ports[] = {"1", "65534", "+80", " 80 ", "00080"};
    for (const char* port : ports) {
        SCOPED_TRACE(port);
        const size_t mark = Log().size();
        Type(w, "127.0.0.1", port);
        w.okButton()->performClick();
        // The test runs with what was typed; the stored values wait for its outcome.
        EXPECT_EQ(yelt::savingAddress().value_or(""), "127.0.0.1");
        EXPECT_EQ(yelt::savingPort().value_or(""), port);
        EXPECT_EQ(ServiceAPI::getHttpDetectYeltPort().value_or(""), port);
        EXPECT_EQ(ServiceAPI::GetYeltAddress().value_or(""), kStoredAddress);
        EXPECT_EQ(ServiceAPI::GetYeltPort().value_or(""), kStoredPort);
        EXPECT_TRUE(yelt::yeltDetectState());
        EXPECT_TRUE(w.getIsYeltSaveFlag());
        EXPECT_EQ(Tip(w), LocalizedString("VELKARO_ST_YELT_SETTING"));
        EXPECT_THAT(LogSince(mark), HasSubstr("onOKButtonClicked IP is 127.0.0.1, port is " + std::string(port)));
        EXPECT_THAT(LogSince(mark), HasSubstr("editorString is Domain,goto Yelt Http Detect "));
        // Nothing listens there: the answers end the test before the next case, and nothing is stored.
        ASSERT_TRUE(UntilTestEnds()) << Log();
        EXPECT_EQ(Tip(w), LocalizedString("VELKARO_ST_YELT_FAIL_TIP"));
        EXPECT_EQ(ServiceAPI::GetYeltAddress().value_or(""), kStoredAddress);
        EXPECT_EQ(ServiceAPI::GetYeltPort().value_or(""), kStoredPort);
        EXPECT_FALSE(yelt::savingAddress());
    }
}

// Both empty switch the server off: stored empty, the window closes, no test runs.
TEST_F(YeltWindowTest, SavingBothEmptyStoresThemAndClosesWithoutATest) {
    yelt& w = Open();
    Type(w, "", "");
    w.okButton()->performClick();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(ServiceAPI::GetYeltAddress().value_or("?"), "");
    EXPECT_EQ(ServiceAPI::GetYeltPort().value_or("?"), "");
    EXPECT_FALSE(yelt::yeltDetectState());
    EXPECT_FALSE(w.getIsYeltSaveFlag());
    EXPECT_THAT(Log(), Not(HasSubstr("goto Yelt Http Detect")));
}

// The whole test through the service: a probe and a search that succeed close the window 2 s later; a
// failed search leaves it open with the failure tip. The close box does nothing while the test runs.
TEST_F(YeltWindowTest, TheServerTestAgainstTheAccessServer) {
    velkaro::testkit::TempDir pkiDir;
    velkaro::testkit::TlsTestPki pki{pkiDir.path()};
    velkaro::testkit::FakeAccessServer server(pki.issue("yelt", {"yelt.test"}, {"127.0.0.1"}));
    server.setLookupAnswer(200, "IPAddress=127.0.0.64&tmpKey=VGs5VGs5VGs5&resultCode=0&numRemainingAttempts=5");
    yelt& w = Open();
    Type(w, "127.0.0.1", std::to_string(server.port()));
    w.okButton()->performClick();
    ASSERT_TRUE(yelt::yeltDetectState());
    ui::testing::ScreenshotWidget(w.window()->widget(), "yelt-testing");
    w.window()->widget()->close();  // the close box
    ui::PumpMessages();
    EXPECT_TRUE(w.isVisible()) << "refused while the test runs";

    ASSERT_TRUE(eventually([&] {
        ui::PumpMessages();
        return Tip(w) == LocalizedString("VELKARO_ST_YELT_SUC_TIP");
    }, 30000)) << Log();
    const auto shown = std::chrono::steady_clock::now();
    EXPECT_EQ(server.lookups(), 1);
    EXPECT_FALSE(yelt::yeltDetectState());
    EXPECT_FALSE(w.getIsYeltSaveFlag());
    EXPECT_EQ(State(), VKConnectStateIdle) << "the test search connects nowhere";
    EXPECT_EQ(ServiceAPI::GetYeltAddress().value_or(""), "127.0.0.1") << "the server answered: stored";
    EXPECT_EQ(ServiceAPI::GetYeltPort().value_or(""), std::to_string(server.port()));
    ui::testing::ScreenshotWidget(w.window()->widget(), "yelt-success");
    ASSERT_TRUE(eventually([&] {
        ui::PumpMessages();
        return !w.isVisible();
    }, 6000));
    EXPECT_GE(std::chrono::steady_clock::now() - shown, std::chrono::milliseconds(1500));

    // A failed search: the failure tip, and the window stays open and can be closed again.
    server.setLookupAnswer(500, "");
    Open();
    w.okButton()->performClick();
    ASSERT_TRUE(UntilTestEnds()) << Log();
    EXPECT_EQ(Tip(w), LocalizedString("VELKARO_ST_YELT_FAIL_TIP"));
    EXPECT_EQ(ServiceAPI::GetYeltPort().value_or(""), std::to_string(server.port()));
    ui::testing::ScreenshotWidget(w.window()->widget(), "yelt-failure");
    PumpFor(2300);
    EXPECT_TRUE(w.isVisible());
    w.window()->widget()->close();
    ui::PumpMessages();
    EXPECT_FALSE(w.isVisible()) << "the close box works after the answer";
}

// Without the connection manager the facade refuses the test: the port tip, and the window can still be closed.
TEST_F(YeltWindowTest, ARefusedTestRequestLeavesTheWindowClosable) {
    yelt& w = Open();
    Type(w, "127.0.0.1", "8544");
    const size_t mark = Log().size();
    auto* manager = client->connectionMgr;
    mactest::SwapManager(client->connectionMgr, nullptr);
    w.okButton()->performClick();
    mactest::SwapManager(client->connectionMgr, manager);
    EXPECT_THAT(LogSince(mark), HasSubstr("TestYeltHTTPDetectReq:param erro "));
    EXPECT_EQ(Tip(w), LocalizedString("VELKARO_ST_YELT_PORTINVAIL"));
    EXPECT_FALSE(yelt::yeltDetectState());
    EXPECT_TRUE(w.getIsYeltSaveFlag());
    w.window()->widget()->close();
    ui::PumpMessages();
    EXPECT_FALSE(w.isVisible());
}

// Cancel and Escape close the window, also while a test of an unreachable server runs (the close box waits
// for the answer); what was typed is not stored.
TEST_F(YeltWindowTest, CancelAndEscapeCloseItEvenWhileAServerTestRuns) {
    struct Case {
        const char* name;
        std::function<void(yelt&)> leave;
    } cases[] = {
        {"Cancel", [](yelt& w) { w.cancelButton()->performClick(); }},
        {"Escape", [](yelt& w) { QTest::keyClick(w.adrTextField()->lineEdit(), Qt::Key_Escape); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        yelt& w = Open();
        ASSERT_NE(w.cancelButton(), nullptr);
        EXPECT_EQ(w.cancelButton()->title(), LocalizedString("VELKARO_BTN_CANCEL"));
        EXPECT_TRUE(w.cancelButton()->isEnabled());
        // Nothing listens there: the test waits for its answer.
        Type(w, "127.0.0.1", "1");
        w.okButton()->performClick();
        ASSERT_TRUE(yelt::yeltDetectState());
        w.window()->widget()->close();
        ui::PumpMessages();
        EXPECT_TRUE(w.isVisible()) << "the close box waits for the test";
        Type(w, "typed.example.test", "99");
        c.leave(w);
        ui::PumpMessages();
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(ServiceAPI::GetYeltAddress().value_or(""), kStoredAddress) << "Cancel stores nothing";
        EXPECT_EQ(ServiceAPI::GetYeltPort().value_or(""), kStoredPort);
        EXPECT_FALSE(yelt::savingAddress()) << "nor does the test's later answer";
        yelt::setYeltDetectState(false);
    }
}

// The menus open one small window at a time: a window opened puts away the one shown before, so that About
// never stacks on the access-server window that waits for its test.
TEST_F(YeltWindowTest, OneSmallWindowAtATime) {
    yelt& w = Open();
    yelt::setYeltDetectState(true);
    AboutWindowController::openAboutWindow();
    AboutWindowController* about = AboutWindowController::sharedInstance();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_FALSE(w.isVisible());
    SettingWindowController::openSettingWindowController();
    EXPECT_TRUE(SettingWindowController::sharedInstance()->isVisible());
    EXPECT_FALSE(about->isVisible());
    Open();
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(SettingWindowController::sharedInstance()->isVisible());
    yelt::setYeltDetectState(false);
}

// The start-up test's looks: opened while it waits, the test tip; the failure look brings Save back and
// ends the test; releasing an instance forgets the failure look.
TEST_F(YeltWindowTest, TheStartUpTestsLooks) {
    appkit::UserDefaults::standardUserDefaults()->setBool(true, RootWindowController::kAppFBYeltDetectKey);
    yelt::setYeltDetectState(true);
    yelt& w = Open();
    EXPECT_FALSE(w.tipLable()->isHidden()) << "shown with an address stored while the start-up test waits";
    w.window()->widget()->close();
    ui::PumpMessages();
    EXPECT_TRUE(w.isVisible());
    root->yeltController()->showFailDlg();
    EXPECT_TRUE(yelt::isHideSaveBtn());
    EXPECT_FALSE(yelt::yeltDetectState());
    EXPECT_EQ(Tip(w), LocalizedString("VELKARO_ST_YELT_FAIL_TIP"));
    EXPECT_FALSE(w.okButton()->isHidden());
    { yelt other; }
    EXPECT_FALSE(yelt::isHideSaveBtn());
    root->yeltController()->showNormalDlg();
    EXPECT_TRUE(w.tipLable()->isHidden());
    EXPECT_TRUE(w.tipImage()->isHidden());
    appkit::UserDefaults::standardUserDefaults()->removeObjectForKey(RootWindowController::kAppFBYeltDetectKey);
}

// Return pressed while the start-up test still waits (Save not shown yet, as just after the program started):
// the save is kept and runs once that test has ended, by its answer or by the 10 s check, with what was typed.
class YeltKeptSaveTest : public YeltWindowTest {
protected:
    void SaveAskedWhileTheStartUpTestWaits(const std::function<void()>& endStartUpTest) {
        appkit::UserDefaults::standardUserDefaults()->setBool(true, RootWindowController::kAppFBYeltDetectKey);
        yelt::setYeltDetectState(true);
        yelt& w = Open();
        ASSERT_TRUE(w.okButton()->isHidden());
        Type(w, "127.0.0.1", "1");
        QTest::keyClick(w.portTextField()->lineEdit(), Qt::Key_Return);
        ui::PumpMessages();
        EXPECT_FALSE(yelt::savingAddress()) << "no test of its own while the start-up test waits";
        EXPECT_EQ(Tip(w), LocalizedString("VELKARO_ST_YELT_SETTING"));
        endStartUpTest();
        ASSERT_TRUE(eventually([] {
            ui::PumpMessages();
            return yelt::savingPort().value_or("") == "1";
        }, 5000)) << Log();
        EXPECT_EQ(yelt::savingAddress().value_or(""), "127.0.0.1");
        EXPECT_EQ(Tip(w), LocalizedString("VELKARO_ST_YELT_SETTING"));
        // Nothing listens there: the test fails and stores nothing.
        ASSERT_TRUE(UntilTestEnds()) << Log();
        EXPECT_EQ(Tip(w), LocalizedString("VELKARO_ST_YELT_FAIL_TIP"));
        EXPECT_EQ(ServiceAPI::GetYeltPort().value_or(""), kStoredPort);
        appkit::UserDefaults::standardUserDefaults()->removeObjectForKey(RootWindowController::kAppFBYeltDetectKey);
    }
};

TEST_F(YeltKeptSaveTest, RunsWhenTheStartUpTestAnswers) {
    SaveAskedWhileTheStartUpTestWaits([&] {
        appkit::UserDefaults::standardUserDefaults()->setBool(false, RootWindowController::kAppFBYeltDetectKey);
        root->yeltController()->setYeltDetectState(false);
        root->yeltController()->showNormalDlg();
    });
}

TEST_F(YeltKeptSaveTest, RunsAfterTheTenSecondCheck) {
    SaveAskedWhileTheStartUpTestWaits([&] { root->yeltController()->showFailDlg(); });
}

// A save kept for the end of the start-up test goes with the window: closed meanwhile, nothing runs later.
TEST_F(YeltWindowTest, AKeptSaveGoesWithTheWindow) {
    appkit::UserDefaults::standardUserDefaults()->setBool(true, RootWindowController::kAppFBYeltDetectKey);
    yelt::setYeltDetectState(true);
    yelt& w = Open();
    Type(w, "127.0.0.1", "1");
    QTest::keyClick(w.portTextField()->lineEdit(), Qt::Key_Return);
    QTest::keyClick(w.portTextField()->lineEdit(), Qt::Key_Escape);
    ui::PumpMessages();
    EXPECT_FALSE(w.isVisible());
    root->yeltController()->showFailDlg();
    PumpFor(200);
    EXPECT_FALSE(yelt::savingAddress());
    EXPECT_FALSE(w.isVisible());
    appkit::UserDefaults::standardUserDefaults()->removeObjectForKey(RootWindowController::kAppFBYeltDetectKey);
}

// Saved values land in the support folder's settings file and are read back by a second start.
TEST_F(YeltWindowTest, SavedValuesPersistAcrossAStart) {
    velkaro::testkit::TempDir pkiDir;
    velkaro::testkit::TlsTestPki pki{pkiDir.path()};
    velkaro::testkit::FakeAccessServer server(pki.issue("yelt", {"yelt.test"}, {"127.0.0.1"}));
    server.setLookupAnswer(200, "resultCode=602070001&numRemainingAttempts=5");
    yelt& w = Open();
    // Stored as typed, its sign included, once the server answered.
    const std::string port = "+" + std::to_string(server.port());
    Type(w, "127.0.0.1", port);
    w.okButton()->performClick();
    ASSERT_TRUE(UntilTestEnds()) << Log();
    EXPECT_EQ(Tip(w), LocalizedString("VELKARO_ST_YELT_SUC_TIP"));
    const std::string ini = mactest::ReadAll(
        mactest::ProcessHome().file(".local/share/" + std::string(program_invocation_short_name) + "/VKConfig.ini"));
    EXPECT_THAT(ini, HasSubstr("yelt-address=127.0.0.1"));
    EXPECT_THAT(ini, HasSubstr("yelt-port=" + port));
    client->UnInit();
    ASSERT_TRUE(client->Init(VK_E_PRODUCT_NORMAL));
    EXPECT_EQ(ServiceAPI::GetYeltAddress().value_or(""), "127.0.0.1");
    EXPECT_EQ(ServiceAPI::GetYeltPort().value_or(""), port);
}

}  // namespace
