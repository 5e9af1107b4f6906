// The alerts: placement, the entry alert (OK rule, key monitor, close rules, error lines, the wiped
// password), the modal confirmations and warning, and the upgrade notice.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "Common/CommonUIKIT/CKHoverButton.h"
#include "Common/CommonUIKIT/CommonUIKIT.h"
#include "Model/StateManager.h"
#include "Service/ServiceAPI.h"
#include "View/ASecureTextFieldView.h"
#include "View/Alert/AConfirmAlert.h"
#include "View/Alert/AConnectAlert.h"
#include "View/Alert/AWarningAlert.h"
#include "View/Alert/UpgradeAlert.h"
#include "mac_fixture.h"
#include "velkaro_ui/appkit/alert.h"
#include "velkaro_ui/appkit/application.h"
#include "velkaro_ui/appkit/choice.h"
#include "velkaro_ui/appkit/strings.h"
#include "velkaro_ui/desktop.h"

namespace {

using appkit::LocalizedString;
using appkit::MakeRect;

// Fixture for the alerts that need no client. Each test starts with the custom controls
// registered, the list of opened addresses empty and the connect-code style off. TearDown puts
// back what is shared by the whole process, so that no test depends on the one before it.
class AlertsTest : public mactest::MacTest {
protected:
    void SetUp() override {
        MacTest::SetUp();
        RegisterCommonUIKIT();
        ui::testing::ClearOpenedUrls();
        // StateManager is one shared object, and its style decides between password and
        // projection-code wording in the entry alert, so a value left by another test would change
        // the texts.
        StateManager::instance()->setConnectCodeStyle(false);
        // A modal run nobody answers ends after a while and fails the test instead of hanging it.
        guard_ = appkit::PerformAfterDelay(20, [] {
            if (appkit::ModalWindow()) {
                ADD_FAILURE() << "a modal run was left unanswered";
                appkit::AbortModal();
            }
        });
    }
    void TearDown() override {
        // The tests' observers capture locals by reference, and those are gone once the test body
        // has returned, so no later modal run may reach them.
        appkit::SetModalRunObserver(nullptr);
        // Stopped here so that the 20-second check cannot fire in the middle of a later test and
        // abort that test's modal run.
        if (guard_) guard_->invalidate();
        StateManager::instance()->setConnectCodeStyle(false);
        MacTest::TearDown();
    }
    std::shared_ptr<appkit::Timer> guard_;
};

// Gives a terminal with just its name and address set; everything else keeps the defaults of
// VKTerminal.
std::shared_ptr<VKTerminal> terminal(const std::string& name, const std::string& ip) {
    auto t = std::make_shared<VKTerminal>();
    t->setTerminalName(name);
    t->setIpAddress(ip);
    return t;
}

// Reaches the Qt line edit inside the alert's password view, for tests that send real key events.
// The pointer must not be used once the alert has been dropped.
QLineEdit* passwordEdit(AConnectAlert& a) { return a.secureTextFieldView()->messageLabel()->lineEdit(); }

// Types as the user does, so the field's delegate hears of it.
void typeInto(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    QTest::keyClicks(edit, text);
}

// One delegate for the entry alert and both confirmations. Each callback becomes a short tag in
// calls, with the content after a colon where there is one, so a test can compare the whole
// sequence at once and a missing, doubled or extra call shows up as a difference.
class RecordingDelegate : public AConnectAlertDelegate, public AConfirmAlertDelegate, public AShareConfirmAlertDelegate {
public:
    std::vector<std::string> calls;
    // Starts as true, so a test that expects false also fails when no callback came at all.
    bool windowVisibleAtCall = true;
    // Not owned; null leaves windowVisibleAtCall untouched.
    appkit::Window* watched = nullptr;
    void note(const std::string& s) {
        calls.push_back(s);
        if (watched) windowVisibleAtCall = watched->isVisible();
    }
    void aConnectAuthDidClickOKButton(AConnectAlert&, const std::string& content) override { note("ok:" + content); }
    void aConnectAuthDidCloseNomal(AConnectAlert&) override { note("closed"); }
    void connectWithYeltAddress(const std::string& code) override { note("yelt:" + code); }
    void connectWithIPAddress(const std::string& code) override { note("ip:" + code); }
    void aConfirmAuthDidClickOKButton(AConfirmAlert&) override { note("confirm-ok"); }
    void aConfirmAuthDidClickCancelButton(AConfirmAlert&) override { note("confirm-cancel"); }
    void aShareConfirmAuthDidClickOKButton(AShareConfirmAlert&) override { note("share-ok"); }
    void aShareConfirmAuthDidClickCancelButton(AShareConfirmAlert&) override { note("share-cancel"); }
};

// Checks the two placement functions as plain arithmetic first, then once more through an alert
// shown over a real window.
TEST_F(AlertsTest, PlacementCentresOrAlignsToTheReferenceWindow) {
    struct Case {
        appkit::Rect reference;
        appkit::Size alert;
        appkit::Point centred;
        appkit::Point top;
    } cases[] = {
        {MakeRect(100, 50, 600, 400), {300, 200}, {250, 150}, {250, 72}},
        {MakeRect(0, 0, 300, 200), {300, 200}, {0, 0}, {0, 22}},
        {MakeRect(-40, 10, 200, 100), {300, 250}, {-90, -65}, {-90, 32}},  // wider than the reference
    };
    // In the first case the centred x is 100 + (600 - 300) / 2 = 250 and y is 50 + (400 - 200) / 2
    // = 150; top alignment keeps that x and puts y at 50 + 22 = 72. Nothing is clamped when the
    // alert is larger than the reference: in the last case x is -40 + (200 - 300) / 2 = -90 and y
    // is 10 + (100 - 250) / 2 = -65.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference.minX());
        EXPECT_EQ(AlertWindowController::centeredOrigin(c.reference, c.alert), c.centred);
        EXPECT_EQ(AlertWindowController::topAlignedOrigin(c.reference, c.alert), c.top);
    }

    // The entry alert only shows itself where the reference window puts it; it runs no modal loop.
    appkit::Window main(MakeRect(200, 100, 640, 480));
    main.makeKeyAndOrderFront();
    auto alert = AConnectAlert::authWithTerminal(terminal("Room 1", "10.0.0.5"));
    alert->runModalAlignCenterToWindow(&main);
    ASSERT_TRUE(alert->window()->isVisible());
    const appkit::Rect f = alert->window()->frame();
    // The expected origin is worked out from the size the alert really has on screen, so the check
    // holds whatever size its interface file gives it.
    EXPECT_EQ(f.origin, AlertWindowController::centeredOrigin(main.frame(), f.size));
    EXPECT_EQ(appkit::ModalWindow(), nullptr);
    EXPECT_TRUE(alert->window()->isStandardWindowButtonHidden(appkit::WindowButton::Zoom));
    EXPECT_TRUE(alert->window()->isStandardWindowButtonHidden(appkit::WindowButton::Miniaturize));
    alert->close();
}

// With no reference window the alert blocks inside a modal run, so whatever has to happen while it
// is open is done in the observer. The count of runs makes sure the alert neither skips its run
// nor starts a second one.
TEST_F(AlertsTest, WithoutAReferenceWindowAnAlertRunsOnceModallyWhereItsFileHasIt) {
    auto warning = AWarningAlert::authWithMessageText(std::nullopt, std::nullopt);
    int runs = 0;
    appkit::Point at;
    appkit::SetModalRunObserver([&](appkit::Window& w) {
        ++runs;
        // Read while the warning is on screen, because by the time the call returns the window is
        // closed.
        at = w.frame().origin;
        EXPECT_EQ(appkit::ModalWindow(), &w);
        // This click is what ends the run; without it the call below would block until the
        // fixture's guard aborts it.
        warning->okButton()->performClick();
    });
    warning->runModalAlignCenterToWindow(nullptr);
    EXPECT_EQ(runs, 1);
    // Where the file has it (the offscreen platform may nudge a shown window by its frame margin).
    EXPECT_NEAR(at.x, 0, 3);
    EXPECT_NEAR(at.y, 0, 3);
    EXPECT_FALSE(warning->window()->isVisible());
    EXPECT_EQ(warning->messageLabel()->stringValue(), "");  // missing texts are empty
    EXPECT_EQ(appkit::ModalWindow(), nullptr);
}

// Each key is sent to a fresh warning while it runs modally, and the observer notes whether the
// window survived it. The letter A is the counter-example: an ordinary key must leave the warning
// open.
TEST_F(AlertsTest, TheWarningClosesOnReturnEnterAndEscapeReleased) {
    appkit::Window main(MakeRect(0, 0, 800, 600));
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        bool closes;
    } cases[] = {{Qt::Key_Return, Qt::NoModifier, true},
                 {Qt::Key_Enter, Qt::KeypadModifier, true},
                 {Qt::Key_Escape, Qt::NoModifier, true},
                 {Qt::Key_A, Qt::NoModifier, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        auto warning = AWarningAlert::authWithMessageText(std::string("Disk full"), LocalizedString("VELKARO_BTN_ENSURE"));
        bool stillOpen = false;
        appkit::SetModalRunObserver([&](appkit::Window& w) {
            ui::testing::ScreenshotWidget(w.widget(), "AWarningAlert");
            // keyClick sends a press and a release, so the alert has seen both halves by the time
            // visibility is read.
            QTest::keyClick(w.contentView()->widget(), c.key, c.mods);
            stillOpen = w.isVisible();
            // The key that closes nothing would leave the run unanswered, so the button ends it
            // instead.
            if (stillOpen) warning->okButton()->performClick();
        });
        warning->runModalAlignCenterToWindow(&main);
        EXPECT_EQ(stillOpen, !c.closes);
        EXPECT_EQ(warning->messageLabel()->stringValue(), "Disk full");
        // Tinted as the other panels: a white warning over the white page would not show where it ends.
        EXPECT_EQ(warning->window()->backgroundColor(), alertcolor::kBackground);
        EXPECT_EQ(warning->okButton()->attributedTitle().color, alertcolor::kPositive);
    }
}

// Each password is checked twice: by the state of the OK button after typing, and by what Return
// then does. Spaces and a tab alone count as nothing, so OK stays disabled for them. Yet " pw "
// arrives at the delegate with both its spaces, so trimming only decides whether there is
// something to send and never alters what is sent.
TEST_F(AlertsTest, TheEntryAlertsOKNeedsATrimmedPasswordOrACodeAndSendsThePasswordAsTyped) {
    struct Case {
        QString password;
        bool enabled;
    } cases[] = {{"", false}, {"   ", false}, {"\t ", false}, {" pw ", true}, {"x", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        auto alert = AConnectAlert::authWithTerminal(terminal("Room 1", "10.0.0.5"));
        RecordingDelegate d;
        alert->setAuthDelegate(&d);
        alert->showWindow();
        EXPECT_FALSE(alert->okButton()->isEnabled());
        EXPECT_EQ(alert->okButton()->normalImage().name(), "btn_Auth_Secondary_default");
        typeInto(passwordEdit(*alert), c.password);
        EXPECT_EQ(alert->okButton()->isEnabled(), c.enabled);
        // The image is set apart from the enabled state, so it is checked beside it: a button that
        // works but still looks disabled would otherwise go unnoticed.
        EXPECT_EQ(alert->okButton()->normalImage().name(), c.enabled ? "btn_Auth_positive_default" : "btn_Auth_Secondary_default");
        // Return goes through the key monitor: only with something to send.
        QTest::keyClick(passwordEdit(*alert), Qt::Key_Return);
        if (c.enabled) {
            EXPECT_EQ(d.calls, std::vector<std::string>{"ok:" + c.password.toStdString()});
            EXPECT_FALSE(alert->window()->isVisible());
            // With the close type back at 0, the same alert can be shown again and its next close
            // counts as the user's own.
            EXPECT_EQ(alert->closeType(), 0);
            EXPECT_EQ(passwordEdit(*alert)->text(), "");  // wiped once the delegate has it
        } else {
            EXPECT_TRUE(d.calls.empty());
            EXPECT_TRUE(alert->window()->isVisible());
            // The ignored Return left the alert open, so it is closed by hand, and that must be
            // the first and only thing the delegate hears.
            alert->close();
            EXPECT_EQ(d.calls, std::vector<std::string>{"closed"});
        }
    }
    // The password that was sent must not have reached the log. Searching with its spaces avoids a
    // match on the same two letters inside another word.
    EXPECT_EQ(Log().find(" pw "), std::string::npos);
}

// The monitor hears keys meant for other windows of the program too. Escape and Return typed there
// must neither close this alert nor send its password.
TEST_F(AlertsTest, TheEntryAlertsKeyMonitorOnlyActsOnItsOwnWindow) {
    auto alert = AConnectAlert::authWithTerminal(terminal("Room 1", "10.0.0.5"));
    RecordingDelegate d;
    alert->setAuthDelegate(&d);
    alert->showWindow();
    EXPECT_TRUE(alert->hasKeyboardMonitor());
    // Typed before the other window gets its keys, so that OK is enabled; otherwise the Return
    // sent there would be ignored for want of a password and prove nothing about the window check.
    typeInto(passwordEdit(*alert), "secret");

    appkit::Window other(MakeRect(0, 0, 200, 100));
    auto* field = new appkit::TextField(MakeRect(0, 0, 100, 24));
    other.setContentView(new appkit::View(MakeRect(0, 0, 200, 100)));
    other.contentView()->addSubview(field);
    other.makeKeyAndOrderFront();
    QTest::keyClick(field->lineEdit(), Qt::Key_Escape);
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(d.calls.empty());
    EXPECT_TRUE(alert->window()->isVisible());

    // Keypad Enter acts as Return; the key still reaches the field (the monitor passes every key on).
    QTest::keyClick(passwordEdit(*alert), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(d.calls, std::vector<std::string>{"ok:secret"});

    // Escape closes as the user's close.
    alert->showWindow();
    // The alert that OK closed has been shown again as the same object, so this also shows that
    // its monitor works on a second showing.
    QTest::keyClick(passwordEdit(*alert), Qt::Key_Escape);
    EXPECT_EQ(d.calls.back(), "closed");

    // Other monitors may be registered as well, so only the difference counts: dropping the last
    // reference to the alert has to take its own monitor away.
    const int before = appkit::LocalKeyMonitorCount();
    alert.reset();
    EXPECT_EQ(appkit::LocalKeyMonitorCount(), before - 1);
}

// The password field takes no more than the terminal does (64 bytes): a longer paste or the 65th character is
// refused with a beep, and the information line says why at once; what fits is sent as typed.
TEST_F(AlertsTest, ThePasswordFieldTakesNoMoreThanTheTerminalAndSaysSo) {
    struct Case {
        const char* name;
        QString before;  // typed first
        QString pasted;
        QString kept;
        bool told;
    } cases[] = {
        {"300 pasted", "", QString(300, 'p'), "", true},
        {"64 pasted", "", QString(64, 'p'), QString(64, 'p'), false},
        {"a 65th typed", QString(64, 'p'), "q", QString(64, 'p'), true},
        {"multibyte beyond 64 bytes", QString(21, QChar(0x4E2D)), "q", QString(21, QChar(0x4E2D)) + "q", false},
        {"multibyte over the bytes", QString(21, QChar(0x4E2D)) + "q", QString(QChar(0x4E2D)), QString(21, QChar(0x4E2D)) + "q", true},
    };
    // The limit counts UTF-8 bytes, not characters. U+4E2D takes three bytes, so 21 of them make
    // 63 and a "q" fills the field to exactly 64; another U+4E2D would make 67 and is refused. An
    // insert that does not fit is dropped whole: of 300 pasted characters none is kept, not the
    // first 64.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto alert = AConnectAlert::authWithTerminal(terminal("Room 1", "10.0.0.5"));
        RecordingDelegate d;
        alert->setAuthDelegate(&d);
        alert->showWindow();
        // Brings the information line to a known text first, so the check below can tell a line
        // that was replaced from one that was left alone.
        alert->updateAuthNameHide(false, 0, 255);
        const std::string line = alert->connectInfoLabel()->stringValue();
        QLineEdit* edit = passwordEdit(*alert);
        edit->setFocus();
        // insert hands over the text in one piece, as a paste does, where key clicks would arrive
        // one character at a time.
        if (!c.before.isEmpty()) edit->insert(c.before);
        // BeepCount is a running total, so it is read after the first insert and only the beeps of
        // the second are counted.
        const int beeps = appkit::BeepCount();
        edit->insert(c.pasted);
        EXPECT_EQ(edit->text(), c.kept);
        EXPECT_EQ(appkit::BeepCount() - beeps, c.told ? 1 : 0);
        EXPECT_EQ(alert->connectInfoLabel()->stringValue(),
                  c.told ? appkit::LocalizedString("VELKARO_ST_CONNECT_INFO_PASSWORD_TOO_LONG") : line);
        // When nothing was kept the field is empty, Return sends nothing, and there is no call to
        // check.
        if (c.kept.isEmpty()) continue;
        QTest::keyClick(edit, Qt::Key_Return);
        ASSERT_EQ(d.calls.size(), 1u);
        EXPECT_EQ(d.calls.front(), "ok:" + c.kept.toStdString());
    }
    // If the text were missing and the lookup gave back its key, the comparison in the loop would
    // still pass, as both sides would hold that key. This makes sure there is a real text.
    EXPECT_NE(appkit::LocalizedString("VELKARO_ST_CONNECT_INFO_PASSWORD_TOO_LONG"), "VELKARO_ST_CONNECT_INFO_PASSWORD_TOO_LONG");
}

// What a close reports depends on the close type set before it. Type 0 reports the user's close,
// type 2 reports nothing, and type 3 hands over the projection code, or reports a plain close when
// the code is empty. Each close also resets the type to 0, so that the next one is not judged by
// an old value.
TEST_F(AlertsTest, TheEntryAlertsCloseRulesFollowTheCloseType) {
    struct Case {
        int32_t type;
        std::string code;
        std::vector<std::string> calls;
    } cases[] = {
        {0, "", {"closed"}},
        {2, "", {}},
        {3, "12-34 56", {"ip:12-34 56"}},  // unchanged: connecting directly keeps the code as typed
        {3, "", {"closed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto alert = AConnectAlert::authWithTerminal(terminal("", "10.0.0.5"));
        RecordingDelegate d;
        alert->setAuthDelegate(&d);
        alert->showWindow();
        if (c.type == 3) alert->showProjectionCodeLook();
        alert->connectYeltCodeTextView()->setStringValue(c.code);
        // Set directly, without going through a button or key, so each rule of close is tested on
        // its own.
        alert->setCloseType(c.type);
        alert->close();
        EXPECT_EQ(d.calls, c.calls);
        EXPECT_EQ(alert->closeType(), 0);
    }
    // Closing with no delegate sends nothing and does not fail.
    auto alone = AConnectAlert::authWithTerminal(nullptr);
    alone->showWindow();
    alone->close();
    EXPECT_FALSE(alone->window()->isVisible());
}

// The owner may drop the alert while it is told (a new attempt replaces it): nothing touches it afterwards.
TEST_F(AlertsTest, TheOwnerMayDropTheEntryAlertWhileItIsTold) {
    class Dropping : public AConnectAlertDelegate {
    public:
        // Points at the test's own shared_ptr. Resetting it in a callback drops the alert while
        // the alert's code that made the call is still on the stack.
        std::shared_ptr<AConnectAlert>* held = nullptr;
        std::vector<std::string> calls;
        void connectWithIPAddress(const std::string& code) override {
            // Copied into calls before the reset, because the argument is a reference and may
            // refer to text that goes away with the alert.
            calls.push_back(code);
            held->reset();
        }
        void aConnectAuthDidClickOKButton(AConnectAlert&, const std::string& content) override {
            calls.push_back(content);
            held->reset();
        }
    };
    // Both ways out of the alert are tried: a code goes through connectWithIPAddress, a password
    // through aConnectAuthDidClickOKButton.
    for (bool code : {true, false}) {
        SCOPED_TRACE(code);
        auto alert = AConnectAlert::authWithTerminal(terminal("Room 1", "10.0.0.5"));
        Dropping d;
        d.held = &alert;
        alert->setAuthDelegate(&d);
        alert->showWindow();
        QLineEdit* edit = code ? alert->connectYeltCodeTextView()->lineEdit() : passwordEdit(*alert);
        if (code) alert->showProjectionCodeLook();
        typeInto(edit, "42");
        QTest::keyClick(edit, Qt::Key_Return);  // the monitor's OK closes and the owner drops the alert
        // Only a callback empties this pointer, so null proves the delegate was told. Neither
        // alert nor edit may be used from here on.
        EXPECT_EQ(alert, nullptr);
        EXPECT_EQ(d.calls, std::vector<std::string>{"42"});
    }
}

// The code typed in the entry alert goes, as typed, to the Yelt server when one is set, and straight to the address
// it stands for when none is.
class AlertsClientTest : public mactest::ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        RegisterCommonUIKIT();
    }
    void TearDown() override {
        // The address is set for the whole process; left in place, it would send the codes of
        // later tests to connectWithYeltAddress, where they expect connectWithIPAddress.
        ServiceAPI::SetYeltAddress("");
        ClientTest::TearDown();
    }
};

// Both passes type the same code, and only the address set beforehand decides which callback gets
// it. The dash and the space arrive unchanged either way.
TEST_F(AlertsClientTest, TheEntryAlertsCodeGoesToTheYeltServerWhenOneIsSet) {
    for (const bool yelt : {true, false}) {
        SCOPED_TRACE(yelt ? "a Yelt server set" : "none");
        ASSERT_TRUE(ServiceAPI::SetYeltAddress(yelt ? "127.0.0.1" : ""));
        auto alert = AConnectAlert::authWithTerminal(terminal("", "10.0.0.5"));
        RecordingDelegate d;
        alert->setAuthDelegate(&d);
        alert->showWindow();
        alert->showProjectionCodeLook();
        QLineEdit* edit = alert->connectYeltCodeTextView()->lineEdit();
        typeInto(edit, "12-34 56");
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_FALSE(alert->window()->isVisible());
        EXPECT_EQ(d.calls, std::vector<std::string>{(yelt ? "yelt:" : "ip:") + std::string("12-34 56")});
    }
}

// A code made of separators alone enables OK but is no code. The click then runs a modal warning,
// empties the field and leaves the alert open without telling the delegate, so the user can type
// again. A real code afterwards must go through with no warning.
TEST_F(AlertsTest, AnEmptyProjectionCodeWarnsAndKeepsTheAlertOpen) {
    auto alert = AConnectAlert::authWithTerminal(terminal("Room 1", "10.0.0.5"));
    RecordingDelegate d;
    alert->setAuthDelegate(&d);
    alert->showWindow();
    alert->showProjectionCodeLook();
    EXPECT_TRUE(alert->secureTextFieldView()->isHidden());
    EXPECT_FALSE(alert->connectYeltCodeTextView()->isHidden());
    typeInto(alert->connectYeltCodeTextView()->lineEdit(), "- -");
    // The separators are weighed only at the click, so up to then the typed text counts as a code.
    EXPECT_TRUE(alert->okButton()->isEnabled());
    std::string warned;
    appkit::SetModalRunObserver([&](appkit::Window& w) {
        warned = w.contentView()->subviewNamed<appkit::Label>("messageLabel")->stringValue();
        // Closing the warning ends its modal run, which lets the performClick below return.
        w.close();
    });
    alert->okButton()->performClick();
    EXPECT_EQ(warned, LocalizedString("VELKARO_ST_AWAENING_MESSAGE"));
    EXPECT_TRUE(alert->window()->isVisible());
    EXPECT_EQ(alert->connectYeltCodeTextView()->stringValue(), "");
    EXPECT_FALSE(alert->okButton()->isEnabled());
    EXPECT_TRUE(d.calls.empty());
    EXPECT_NE(Log().find("Connect failed, because the IP is null"), std::string::npos);

    typeInto(alert->connectYeltCodeTextView()->lineEdit(), "123 456");
    // Replaces the first observer: with a real code any modal run is a failure. It closes nothing,
    // so an unexpected run would last until the fixture's guard ends it.
    appkit::SetModalRunObserver([](appkit::Window&) { ADD_FAILURE() << "no warning for a code"; });
    alert->okButton()->performClick();
    EXPECT_EQ(d.calls, std::vector<std::string>{"ip:123 456"});
}

// Each row gives a verify result with its count, and the text and picture expected for it. The
// connect-code style chooses between password and projection-code wording. A count such as 3 is
// filled into the text, while 0 and 255 select the wording without a number. Only results 1 and 2
// change the window's title.
TEST_F(AlertsTest, TheEntryAlertsLineShowsTheVerifyResult) {
    auto fmt = [](const char* key, int n) { return appkit::StringWithFormatArgs(LocalizedString(key), n); };
    struct Case {
        bool byCode;
        int32_t result;
        uint32_t count;
        std::string text;
        std::string image;
    } cases[] = {
        {false, 0, 3, LocalizedString("VELKARO_LB_CONNECT_INFO_WITHOUT_PASSWORD"), "About-Tips"},
        {false, 1, 3, fmt("VELKARO_ST_CONNECT_INFO_PASSWORD_ERROR_EX", 3), "Failure-Tips"},
        {false, 1, 255, LocalizedString("VELKARO_ST_CONNECT_INFO_PASSWORD_ERROR"), "Failure-Tips"},
        {false, 1, 0, LocalizedString("VELKARO_ST_CONNECT_INFO_PASSWORD_ERROR"), "Failure-Tips"},
        {false, 2, 2, fmt("VELKARO_ST_CONNECT_INFO_PASSWORD_EXPIRE_EX", 2), "Failure-Tips"},
        {true, 1, 4, fmt("VELKARO_ST_CONNECT_INFO_PROJECTIONCODE_ERROR_EX", 4), "Failure-Tips"},
        {true, 2, 255, LocalizedString("VELKARO_ST_CONNECT_INFO_PROJECTIONCODE_EXPIRE"), "Failure-Tips"},
        {false, 7, 3, "", ""},  // any other result leaves the line as loaded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.result) + "/" + std::to_string(c.count));
        // Set before the alert is made, so the style is in force whenever the alert reads it.
        StateManager::instance()->setConnectCodeStyle(c.byCode);
        auto alert = AConnectAlert::authWithTerminal(terminal("Room 1", "10.0.0.5"));
        alert->showWindow();
        // Kept for the results that must leave the title as it was.
        const std::string title = alert->window()->title();
        alert->updateAuthNameHide(false, c.result, c.count);
        EXPECT_EQ(alert->connectInfoLabel()->stringValue(), c.text);
        EXPECT_EQ(alert->connectInfoLabel()->toolTip(), c.text);
        EXPECT_EQ(alert->connectInfoImage()->image().name(), c.image);
        EXPECT_EQ(alert->window()->title(),
                  c.result == 1 || c.result == 2 ? LocalizedString("VELKARO_ST_ACONNECTAUTH_TITLE_ERROR") : title);
        // A percent sign left in the text would mean that a format was shown without its number
        // filled in.
        EXPECT_EQ(c.text.find('%'), std::string::npos);
        if (c.result == 1 && c.count == 3) ui::testing::ScreenshotWidget(alert->window()->widget(), "AConnectAlert-wrong-password");
        alert->close();
    }
}

// Hiding the name takes 40 points off the window's height while its bottom edge stays. As y grows
// downwards, the top edge moves down by 40, and the OK button's y inside the window falls by 40.
// The two cancel out, so the button keeps its place on the screen.
TEST_F(AlertsTest, ANameNotWorthShowingMakesTheAlert40PointsShorter) {
    for (const std::string& name : {std::string(""), std::string("Unknown device"), std::string("未知设备")}) {
        SCOPED_TRACE(name);
        auto alert = AConnectAlert::authWithTerminal(terminal(name, "10.0.0.5"));
        alert->showWindow();
        const appkit::Rect before = alert->window()->frame();
        // Both positions are read before the name is hidden, as the checks below are all relative
        // to them.
        const double okY = alert->okButton()->frame().minY();
        alert->updateAuthNameHide(true, 0, 0);
        const appkit::Rect after = alert->window()->frame();
        EXPECT_EQ(after.width(), before.width());
        EXPECT_EQ(after.height(), before.height() - 40);
        EXPECT_EQ(after.minX(), before.minX());
        EXPECT_EQ(after.maxY(), before.maxY());  // the bottom edge stays
        EXPECT_EQ(alert->okButton()->frame().minY(), okY - 40);
        EXPECT_EQ(alert->window()->title(), LocalizedString("VELKARO_ST_ACONNECTAUTH_TITLE_AUTO"));
        if (name.empty()) {
            ui::testing::ScreenshotWidget(alert->window()->widget(), "AConnectAlert-password");
            alert->showProjectionCodeLook();
            ui::testing::ScreenshotWidget(alert->window()->widget(), "AConnectAlert-code");
        }
        alert->close();
    }
}

// A name may be very long, hold markup or use another script. Label, tooltip and the alert's own
// terminal must all give back the very same string, neither shortened nor with its tags or
// entities interpreted.
TEST_F(AlertsTest, TerminalNamesAreShownAsTextWhateverTheyHold) {
    for (const std::string& name : {std::string(300, 'n'), std::string("<b>Room</b> &amp; <img src=x>"), std::string("会议室 3")}) {
        // Keeps the 300 letters out of failure messages. substr counts bytes, but the Chinese name
        // takes only 11, so it is not cut inside a character.
        SCOPED_TRACE(name.substr(0, 20));
        auto alert = AConnectAlert::authWithTerminal(terminal(name, "192.168.1.20"));
        alert->showWindow();
        EXPECT_EQ(alert->terminalNameLabel()->stringValue(), name);
        EXPECT_EQ(alert->terminalNameLabel()->toolTip(), name);
        EXPECT_EQ(alert->terminalIPLabel()->stringValue(), "192.168.1.20");
        EXPECT_EQ(alert->vkTerminal().terminalName(), name);
        alert->close();
    }
}

// Runs both kinds of confirmation through the same steps: answer from inside the modal run, then
// check which callback came, that the window was already closed by then, and how the alert was
// dressed.
TEST_F(AlertsTest, ConfirmationsRunModallyAndTellTheDelegateAfterClosing) {
    appkit::Window main(MakeRect(100, 100, 640, 480));
    struct Case {
        bool share;
        int answer;  // 0 click OK, 1 click cancel, 2 Return, 3 keypad Enter, 4 Escape
        std::string call;
    } cases[] = {{false, 0, "confirm-ok"}, {false, 1, "confirm-cancel"}, {false, 2, "confirm-ok"},
                 {false, 4, "confirm-cancel"}, {true, 0, "share-ok"}, {true, 3, "share-ok"}, {true, 4, "share-cancel"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call + std::to_string(c.answer));
        RecordingDelegate d;
        // The two kinds take different delegate types, so the delegate is set on the concrete
        // alert before that is kept through the common base.
        std::shared_ptr<ConfirmAlertBase> alert;
        if (c.share) {
            auto a = AShareConfirmAlert::authWithMessageText(LocalizedString("VELKARO_WARING_TERMINAL_SENDIONG"), "x", "y");
            a->setAuthDelegate(&d);
            alert = a;
        } else {
            auto a = AConfirmAlert::authWithMessageText(LocalizedString("VELKARO_LB_CONNECTED_BREAK_MESSAGE"), "x", "y");
            a->setAuthDelegate(&d);
            alert = a;
        }
        // The order check depends on this: without a watched window windowVisibleAtCall keeps its
        // initial true, and the test fails.
        d.watched = alert->window();
        appkit::SetModalRunObserver([&](appkit::Window& w) {
            ui::testing::ScreenshotWidget(w.widget(), c.share ? "AShareConfirmAlert" : "AConfirmAlert");
            QWidget* target = w.contentView()->widget();
            // Buttons and keys have to lead to the same two answers: 0, 2 and 3 confirm, while 1
            // and 4 cancel.
            switch (c.answer) {
            case 0: alert->okButton()->performClick(); break;
            case 1: alert->cancelButton()->performClick(); break;
            case 2: QTest::keyClick(target, Qt::Key_Return); break;
            case 3: QTest::keyClick(target, Qt::Key_Enter, Qt::KeypadModifier); break;
            default: QTest::keyClick(target, Qt::Key_Escape); break;
            }
        });
        alert->runModalAlignCenterToWindow(&main);
        EXPECT_EQ(d.calls, std::vector<std::string>{c.call});
        EXPECT_FALSE(d.windowVisibleAtCall);  // closed first, then told
        EXPECT_EQ(appkit::ModalWindow(), nullptr);
        // The window's own button texts apply, not the factory's.
        EXPECT_EQ(alert->okButton()->title(), LocalizedString(c.share ? "VELKARO_BTN_ENSURE" : "VELKARO_BTN_BREAK"));
        // The kinds differ in the text and colour of OK and in the title; the colour of cancel and
        // the background are the same for both.
        EXPECT_EQ(alert->okButton()->attributedTitle().color, c.share ? alertcolor::kPositive : alertcolor::kDisconnect);
        EXPECT_EQ(alert->cancelButton()->attributedTitle().color, alertcolor::kNeutral);
        EXPECT_EQ(alert->window()->title(), c.share ? std::string(" ") : LocalizedString("VELKARO_ST_DISCONNECT_DEVICE"));
        EXPECT_EQ(alert->window()->backgroundColor(), alertcolor::kBackground);
        EXPECT_EQ(alert->disconnectLabel()->stringValue(), alert->disconnectLabelStr());
    }
}

// Goes through three things in turn: the layout with a short and an overlong version name, the
// addresses that are refused, and an address that is missing or fails to open. The notice runs no
// modal loop, so the test drives it directly after showing it and closes it itself.
TEST_F(AlertsTest, TheUpgradeNoticeCentresItsLineAndOpensOnlyHttpsAddresses) {
    appkit::Window main(MakeRect(0, 0, 800, 600));
    const std::string longName(120, 'W');
    for (const std::string& version : {std::string("V2.1.0"), longName}) {
        SCOPED_TRACE(version.size());
        auto alert = UpgradeAlert::authWithVersionName(version, "https://example.com/download");
        alert->runModalAlignCenterToWindow(&main);
        EXPECT_TRUE(alert->window()->isVisible());
        EXPECT_EQ(appkit::ModalWindow(), nullptr);
        EXPECT_FALSE(alert->window()->isStandardWindowButtonHidden(appkit::WindowButton::Close));
        const double v = appkit::StringWidth(version, alert->versionLabel()->font());
        const double f = appkit::StringWidth(LocalizedString("VELKARO_ST_NEW_DEVICE"), appkit::Font::SystemFont(16));
        // The version's width counts for at most 285 points. Its label is 5 points wider than
        // that, so the overlong name ends up with 290.
        const double vCut = std::min(v, 285.0);
        // The first label is as wide as its text and the margins a field keeps around it.
        const double fw = f + UpgradeAlert::kFieldTextMargins;
        // The two labels are centred as one line. In a window 400 wide, with fw 120 and vCut 60,
        // the line would start at (400 - 60 - 120) / 2 = 110 and the version label at 230.
        const double x0 = (alert->window()->frame().width() - vCut - fw) / 2;
        EXPECT_NEAR(alert->freshVersionLabel()->frame().minX(), x0, 1);
        EXPECT_NEAR(alert->freshVersionLabel()->frame().width(), fw, 1);
        EXPECT_NEAR(alert->versionLabel()->frame().minX(), x0 + fw, 1);
        EXPECT_NEAR(alert->versionLabel()->frame().width(), vCut + 5, 1);
        if (version == longName) {
            EXPECT_NEAR(alert->versionLabel()->frame().width(), 290, 1);
        } else {
            ui::testing::ScreenshotWidget(alert->window()->widget(), "UpgradeAlert");
        }

        alert->upgradeButton()->performClick();
        EXPECT_TRUE(alert->window()->isVisible());  // the notice stays
        QTest::keyClick(alert->window()->contentView()->widget(), Qt::Key_Escape);
        EXPECT_FALSE(alert->window()->isVisible());
    }
    auto opened = ui::testing::OpenedUrls();
    // One click for each of the two version names. The assertion also protects the access to
    // opened[0] below.
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], L"https://example.com/download");

    // Emptied so that the check after the refused addresses sees only what was opened from here
    // on.
    ui::testing::ClearOpenedUrls();
    // The terminal plays an attacker with the address it hands out: plain http (anyone on the way could change what
    // is fetched), a user before the host (read as the first name, opened as the second), a right-to-left override
    // (shown reversed). None is shown or opened: the notice says why, before and after the click.
    const struct {
        const char* url;
        const char* why;
    } refused[] = {
        {"http://example.com/download", "VELKARO_ST_UPGRADE_REFUSED_NOT_HTTPS"},
        {"HTTP://example.com/x", "VELKARO_ST_UPGRADE_REFUSED_NOT_HTTPS"},
        {"javascript:alert(1)", "VELKARO_ST_UPGRADE_REFUSED_NOT_HTTPS"},
        {"file:///etc/passwd", "VELKARO_ST_UPGRADE_REFUSED_NOT_HTTPS"},
        {"ftp://example.com/x", "VELKARO_ST_UPGRADE_REFUSED_NOT_HTTPS"},
        {"https://updates.example.com@evil.example/setup.run", "VELKARO_ST_UPGRADE_REFUSED_USER_INFO"},
        {"https://evil.example/\xE2\x80\xAEnur.tes/moc.elpmaxe.setadpu", "VELKARO_ST_UPGRADE_REFUSED_HIDDEN"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.url);
        auto alert = UpgradeAlert::authWithVersionName("V2", c.url);
        alert->runModalAlignCenterToWindow(&main);
        EXPECT_EQ(alert->addressLabel()->stringValue(), LocalizedString(c.why));
        alert->upgradeButton()->performClick();
        // Return presses the button as well, so it must be refused in the same way as the click.
        QTest::keyClick(alert->window()->contentView()->widget(), Qt::Key_Return);
        EXPECT_EQ(alert->addressLabel()->stringValue(), LocalizedString(c.why)) << "still said after the click";
        if (std::string(c.url).find('@') != std::string::npos) {
            ui::testing::ScreenshotWidget(alert->window()->widget(), "UpgradeAlert-user-before-host");
        }
        alert->close();
    }
    // No address, and one the workspace does not open: the button says so.
    auto none = UpgradeAlert::authWithVersionName("V2", "");
    none->runModalAlignCenterToWindow(&main);
    // A missing address is not mentioned until the user asks for it by clicking.
    EXPECT_EQ(none->addressLabel()->stringValue(), "");
    none->upgradeButton()->performClick();
    EXPECT_EQ(none->addressLabel()->stringValue(), LocalizedString("VELKARO_ST_UPGRADE_NO_ADDRESS"));
    none->close();
    // Covers the seven refused addresses and the missing one together, as the list was emptied
    // before the first of them.
    EXPECT_TRUE(ui::testing::OpenedUrls().empty());
    // Stands for a workspace that cannot open the address. The opener is shared by the whole
    // process, so it has to be put back at the end of the test.
    ui::SetUrlOpener([](const std::wstring&) { return false; });
    auto failing = UpgradeAlert::authWithVersionName("V2", "https://example.com/download");
    failing->runModalAlignCenterToWindow(&main);
    failing->upgradeButton()->performClick();
    // The failure is added as a last line below what the label already shows, so only the end is
    // compared.
    EXPECT_THAT(failing->addressLabel()->stringValue(),
                ::testing::EndsWith("\n" + LocalizedString("VELKARO_ST_UPGRADE_NOT_OPENED")));
    failing->close();
    ui::testing::App();  // the test support's opener again
}

// The whole download address shows under the version before the user decides, the longest one a notice carries
// (255 characters, one word) wrapped within its label.
TEST_F(AlertsTest, TheUpgradeNoticeShowsTheWholeDownloadAddress) {
    appkit::Window main(MakeRect(0, 0, 800, 600));
    std::string longest = "https://downloads.example.invalid/";
    while (longest.size() < 255) longest += "velkaro-setup-";
    // The address starts with 34 characters and grows by 14 at a time: 16 rounds bring it to 258,
    // and the last three are cut off again.
    longest.resize(255);
    for (const std::string& url : {std::string("https://example.com/download"), longest}) {
        SCOPED_TRACE(url.size());
        auto alert = UpgradeAlert::authWithVersionName("V2.1.0", url);
        alert->runModalAlignCenterToWindow(&main);
        ASSERT_NE(alert->addressLabel(), nullptr);
        std::string shown = alert->addressLabel()->stringValue();
        // The bytes are U+200B, the zero-width space, which allows a line break inside a long
        // word. They are taken out to compare the plain text. The search goes on from the place of
        // the removal, so two in a row are both found.
        for (size_t at = shown.find("\xE2\x80\x8B"); at != std::string::npos; at = shown.find("\xE2\x80\x8B", at)) {
            shown.erase(at, 3);
        }
        // The host the button opens first, then the whole address.
        const std::string host = url.substr(8, url.find('/', 8) - 8);
        EXPECT_EQ(shown, appkit::StringWithFormatArgs(LocalizedString("VELKARO_ST_UPGRADE_OPENS_HOST"), host) + "\n" +
                             appkit::StringWithFormatArgs(LocalizedString("VELKARO_ST_UPGRADE_DOWNLOAD_FROM"), url));
        auto* label = qobject_cast<QLabel*>(alert->addressLabel()->widget());
        ASSERT_NE(label, nullptr);
        // Asks Qt how high the wrapped text must be at the label's present width; more than the
        // label's height would mean hidden lines.
        EXPECT_LE(label->heightForWidth(label->width()), label->height()) << "no line cut off";
        const appkit::Rect address = alert->addressLabel()->frame();
        // With y growing downwards, the version's lower edge may at most touch the upper edge of
        // the address.
        EXPECT_LE(alert->freshVersionLabel()->frame().maxY(), address.minY()) << "under the version";
        EXPECT_LE(address.maxY(), alert->upgradeButton()->frame().minY()) << "above the buttons";
        if (url == longest) ui::testing::ScreenshotWidget(alert->window()->widget(), "UpgradeAlert-long-address");
        alert->close();
    }
}

// A host with letters of two scripts in one label shows only in its ASCII form, warned of, within the label; the
// first press opens nothing and asks to confirm that form, Return then opens it.
TEST_F(AlertsTest, TheUpgradeNoticeOpensALookAlikeHostInItsAsciiFormOnlyOnceConfirmed) {
    appkit::Window main(MakeRect(0, 0, 800, 600));
    ui::testing::ClearOpenedUrls();
    // The two bytes before "pple" are the Cyrillic letter U+0430, which looks like a Latin a. The
    // rest of that label is Latin, so it mixes two scripts, and its ASCII form is xn--pple-43d.
    auto alert = UpgradeAlert::authWithVersionName("V2.1.0", "https://\xD0\xB0pple.example/velkaro-7.0.0.1.pkg");
    alert->runModalAlignCenterToWindow(&main);
    const std::string ascii = "https://xn--pple-43d.example/velkaro-7.0.0.1.pkg";
    // Reads the label without its zero-width spaces. It is a lambda because the text is compared
    // twice, before and after the first press.
    const auto readable = [&] {
        std::string shown = alert->addressLabel()->stringValue();
        for (size_t at = shown.find("\xE2\x80\x8B"); at != std::string::npos; at = shown.find("\xE2\x80\x8B", at)) {
            shown.erase(at, 3);
        }
        return shown;
    };
    // The notice holds the host, the mixed-script warning and the whole address, each in ASCII
    // form, so the look-alike letter itself is not shown.
    const std::string warned =
        appkit::StringWithFormatArgs(LocalizedString("VELKARO_ST_UPGRADE_OPENS_HOST"), "xn--pple-43d.example") + "\n" +
        LocalizedString("VELKARO_ST_UPGRADE_HOST_MIXED_SCRIPTS") + "\n" +
        appkit::StringWithFormatArgs(LocalizedString("VELKARO_ST_UPGRADE_DOWNLOAD_FROM"), ascii);
    EXPECT_EQ(readable(), warned);
    alert->upgradeButton()->performClick();
    EXPECT_TRUE(ui::testing::OpenedUrls().empty()) << "opened before it was confirmed";
    EXPECT_EQ(readable(), warned + "\n" +
                              appkit::StringWithFormatArgs(LocalizedString("VELKARO_ST_UPGRADE_CONFIRM_HOST"),
                                                           "xn--pple-43d.example"));
    // Measured only now, when the confirmation line has been added and the label holds its longest
    // text.
    auto* label = qobject_cast<QLabel*>(alert->addressLabel()->widget());
    ASSERT_NE(label, nullptr);
    EXPECT_LE(label->heightForWidth(label->width()), label->height()) << "no line cut off";
    ui::testing::ScreenshotWidget(alert->window()->widget(), "UpgradeAlert-look-alike-host");
    QTest::keyClick(alert->window()->contentView()->widget(), Qt::Key_Return);
    // ElementsAre also fails on a second opening, so Return must have opened the address exactly
    // once and in the form that was confirmed.
    EXPECT_THAT(ui::testing::OpenedUrls(), ::testing::ElementsAre(QString::fromStdString(ascii).toStdWString()));
    alert->close();
}

}  // namespace
