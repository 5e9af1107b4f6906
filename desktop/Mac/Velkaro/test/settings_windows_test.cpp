// The settings and About windows against the real service component, the settings list's hover row, and
// the layer's radio matrix and attributed label they are built on.
#include <QLabel>
#include <QTest>
#include <QWidget>

#include "Common/CommonUIKIT/CKHoverButton.h"
#include "Common/CommonUIKIT/CommonUIKIT.h"
#include "Common/CommonUIKIT/Palette.h"
#include "Controller/AboutWindowController.h"
#include "Controller/RootWindowController.h"
#include "Controller/SettingWindowController.h"
#include "Service/ServiceAPI.h"
#include "View/Cell/SettingSourceCell.h"
#include "mac_fixture.h"
#include "velkaro_ui/appkit/choice.h"
#include "velkaro_ui_testing/ui_testing.h"

namespace {

using appkit::Color;

// Opens each window through its controller's static call, works its buttons and keys, and compares
// what the service then holds with what the window showed. Stored values come into the controls on
// opening and go back only through OK, Return or keypad Enter; the ini file and a second Init of
// the client confirm that they were kept. The controllers are shared by the whole process, so the
// fixture closes both windows after each test. The plain tests between need no client: they check
// text ranges by byte position, which the version line and the label depend on.
class SettingsWindowsTest : public mactest::ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        RegisterCommonUIKIT();
    }
    // Closes whatever a test left open before the base teardown runs. The null checks cover tests
    // that opened only one of the two windows, or neither.
    void TearDown() override {
        if (auto* s = SettingWindowController::sharedInstance()) s->close();
        if (auto* a = AboutWindowController::sharedInstance()) a->close();
        ClientTest::TearDown();
    }
    // Reads the file from disk and not the client's memory, so a match proves that the value was
    // written. The directory bears the running binary's own name, so the path follows the test
    // executable when that is renamed.
    static std::string ConfigText() {
        return mactest::ReadAll(mactest::ProcessHome().file(".local/share/" + std::string(program_invocation_short_name)) +
                                "/VKConfig.ini");
    }
    // Hands out a reference into the shared controller, not a copy, so the caller's clicks reach
    // the shown controls. The checks are EXPECT because ASSERT returns without a value and can't
    // be used in a function with a result.
    static SettingWindow& Open() {
        SettingWindowController::openSettingWindowController();
        SettingWindowController* c = SettingWindowController::sharedInstance();
        EXPECT_NE(c, nullptr);
        EXPECT_TRUE(c->isVisible());
        EXPECT_NE(c->settingWindow, nullptr);
        return *c->settingWindow;
    }
    // The key press and release go to the content view's widget and not to a button, so what a
    // test sees is the window's answer to the key.
    static void Key(appkit::WindowController& c, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(c.window()->contentView()->widget(), key, mods);
    }
};

// Only a stored 1 selects the second column; 2, 0 and the unknown 7 fall back to the first. OK
// writes the value that belongs to the selected column and not the one read: a stored 7 opens on
// column 0 and is 2 after the click.
TEST_F(SettingsWindowsTest, TheStoredCloseActionPicksTheColumnAndOkStoresItAgain) {
    struct Case {
        int stored;
        int column;
        int storedByOk;
    } cases[] = {{1, 1, 1}, {2, 0, 2}, {0, 0, 2}, {7, 0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        client->SetCloseButtonAction(static_cast<tagCLOSE_BUTTON_ACTION>(c.stored));
        // Tied to the close action, so that the first case sees the check box on and the others
        // see it off without a second table.
        client->SetIsWindowHiddenOnShare(c.stored == 1);
        // The shared controller is opened again for each case, so the controls must be loaded
        // afresh: the second case has to move the selection back from column 1 to column 0.
        SettingWindow& w = Open();
        EXPECT_EQ(w.closeMatrix->selectedRow(), 0);
        EXPECT_EQ(w.closeMatrix->selectedColumn(), c.column);
        EXPECT_EQ(w.closeMatrix->selectedCell(), c.column == 0 ? w.closeAndQuit : w.closeAndMin);
        EXPECT_EQ(w.windowHiddenButton->state(), c.stored == 1 ? appkit::ControlStateValueOn : appkit::ControlStateValueOff);
        w.okButton->performClick();
        EXPECT_FALSE(SettingWindowController::sharedInstance()->isVisible());
        EXPECT_EQ(static_cast<int>(client->GetCloseButtonAction()), c.storedByOk);
        EXPECT_EQ(client->GetIsWindowHiddenOnShare(), c.stored == 1);
        // Read straight after the click with no wait, so OK must have written the file by the time
        // performClick returns.
        EXPECT_NE(ConfigText().find("close-button-action=" + std::to_string(c.storedByOk)), std::string::npos);
    }
}

// The store starts at action 2 with the flag off, the opposite of what each pass then selects, so
// a change that reaches the store too early shows at once.
TEST_F(SettingsWindowsTest, ChangesAreStoredOnlyByOkAndReadBackByTheNextStart) {
    ServiceAPI::setCloseButtonAction(2);
    ServiceAPI::setIsWindowHiddenOnShare(false);
    // Kept beyond the first loop: the key cases send their keys to this same controller, which
    // works because the process has only one.
    SettingWindowController* c = nullptr;
    // Cancel, Escape and the close box discard the change; the next opening shows the stored values.
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        SettingWindow& w = Open();
        c = SettingWindowController::sharedInstance();
        // Both controls now differ from the store. Every way out below must leave 2 and false
        // behind, and the next pass clicks from those values again.
        w.closeAndMin->performClick();
        w.windowHiddenButton->performClick();
        EXPECT_EQ(w.closeMatrix->selectedColumn(), 1);
        if (way == 0) w.cancelButton->performClick();
        if (way == 1) Key(*c, Qt::Key_Escape);
        if (way == 2) c->window()->close();
        EXPECT_FALSE(c->isVisible());
        EXPECT_EQ(ServiceAPI::CloseButtonAction(), 2);
        EXPECT_FALSE(ServiceAPI::isWindowHiddenOnShare());
    }
    // Other keys do nothing; Return and keypad Enter store.
    struct KeyCase {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    } keys[] = {{Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier}};
    for (const KeyCase& k : keys) {
        SCOPED_TRACE(k.key);
        SettingWindow& w = Open();
        // The store holds 2 on both passes, from the start on the first and from the reset at the
        // loop's end on the second.
        EXPECT_EQ(w.closeMatrix->selectedColumn(), 0);
        w.closeAndMin->performClick();
        // Set and not clicked: the first pass leaves the flag stored as true, so on the second the
        // button opens already on and a click would turn it off.
        w.windowHiddenButton->setState(appkit::ControlStateValueOn);
        Key(*c, Qt::Key_A);
        EXPECT_TRUE(c->isVisible());
        Key(*c, k.key, k.mods);
        EXPECT_FALSE(c->isVisible());
        EXPECT_EQ(ServiceAPI::CloseButtonAction(), 1);
        EXPECT_TRUE(ServiceAPI::isWindowHiddenOnShare());
        ServiceAPI::setCloseButtonAction(2);
    }
    // Of the values tried in the first test, only 1 selects column 1. With 2, a restart that lost
    // the value would look the same as one that kept it.
    ServiceAPI::setCloseButtonAction(1);
    const std::string ini = ConfigText();
    EXPECT_NE(ini.find("close-button-action=1"), std::string::npos) << ini;
    EXPECT_NE(ini.find("hide-window-after-share=1"), std::string::npos) << ini;
    // Plays the part of a new start: after UnInit and Init the window must show the stored values
    // again. ASSERT, as the checks after it mean nothing without an initialised client.
    client->UnInit();
    ASSERT_TRUE(client->Init(VK_E_PRODUCT_NORMAL));
    SettingWindow& w = Open();
    EXPECT_EQ(w.closeMatrix->selectedColumn(), 1);
    EXPECT_EQ(w.windowHiddenButton->state(), appkit::ControlStateValueOn);
}

TEST_F(SettingsWindowsTest, TheSettingsWindowIsCentredOnTheMainWindowWithItsTexts) {
    appkit::Window* main = RootWindowController::sharedInstance()->rootWindow();
    ASSERT_NE(main, nullptr);
    // Set before the settings window opens, as the expected position is worked out from this
    // frame. Its offsets and sides all differ, so swapped axes would show.
    main->setFrame(appkit::MakeRect(100, 80, 800, 600));
    SettingWindow& w = Open();
    appkit::Window* win = SettingWindowController::sharedInstance()->window();
    const appkit::Rect f = win->frame();
    // The main window's centre is (100 + 400, 80 + 300) = (500, 380), and the settings window
    // starts half its own size before it: a width of 400 would give minX 300.
    EXPECT_DOUBLE_EQ(f.minX(), 100 + 400 - f.width() / 2);
    EXPECT_DOUBLE_EQ(f.minY(), 80 + 300 - f.height() / 2);
    EXPECT_EQ(win->title(), appkit::LocalizedString("VELKARO_ST_MENU_SET_UP"));
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(win->backgroundColor(), (Color{199, 229, 249}));
    EXPECT_TRUE(win->isStandardWindowButtonHidden(appkit::WindowButton::Zoom));
    EXPECT_FALSE(win->isStandardWindowButtonHidden(appkit::WindowButton::Miniaturize));
    EXPECT_EQ(w.containerView->backgroundColor(), Color::White());
    EXPECT_EQ(w.closeMatrix->numberOfRows(), 1u);
    EXPECT_EQ(w.closeMatrix->numberOfColumns(), 2u);
    EXPECT_EQ(w.closeAndQuit->title(), appkit::LocalizedString("VELKARO_ST_CLOSE_AND_QUIT"));
    EXPECT_EQ(w.closeAndMin->attributedTitle().color, palette::kNeutral);
    EXPECT_EQ(w.windowHiddenButton->title(), appkit::LocalizedString("VELKARO_ST_CLOSE_AUTO"));
    EXPECT_EQ(w.closeTitleLabel->stringValue(), appkit::LocalizedString("VELKARO_ST_CLOSE_BTN_TITLR"));
    EXPECT_EQ(w.sendSucceedLabel->stringValue(), appkit::LocalizedString("VELKARO_ST_SEND_SUCCESS"));
    EXPECT_EQ(w.okButton->attributedTitle().color, palette::kPositive);
    EXPECT_EQ(w.cancelButton->title(), appkit::LocalizedString("VELKARO_BTN_CANCEL"));
    EXPECT_FALSE(w.okButton->normalImage().isNull());
    // One window for the process.
    SettingWindowController* first = SettingWindowController::sharedInstance();
    // Opened again while still visible: the controller must be reused, not replaced, or pointers
    // such as win would no longer belong to the shown window.
    SettingWindowController::openSettingWindowController();
    EXPECT_EQ(SettingWindowController::sharedInstance(), first);
    EXPECT_FALSE(ui::testing::ScreenshotWidget(win->widget(), "SettingWindowController").empty());
}

// Locations are bytes, not characters: in the second case two characters of three bytes and a
// space put the version at 7. The version's range is added before the word's, so it comes first
// although it lies later. Only %@ is replaced; other percent signs and markup stay as they are.
// Text without the version or the word, and an empty word, get no range for it.
TEST(AboutVersionLine, ColoursTheVersionAndTheWordWhereTheyOccur) {
    const Color blue{32, 100, 168}, grey = palette::kNeutral;
    struct Case {
        const char* format;
        const char* version;
        const char* word;
        const char* text;
        std::vector<std::pair<std::size_t, Color>> ranges;  // location and colour, in the order added
    } cases[] = {
        {"Version %@", "r6.19.0.04", "Version", "Version r6.19.0.04", {{8, blue}, {0, grey}}},
        {"版本 %@", "1.0.0.0", "版本", "版本 1.0.0.0", {{7, blue}, {0, grey}}},
        {"About this program", "r6.19.0.04", "Version", "About this program", {}},
        {"", "r6.19.0.04", "Version", "", {}},
        {"Version %@ %n %s %d", "r6", "Version", "Version r6 %n %s %d", {{8, blue}, {0, grey}}},
        {"<b>Version</b> %@", "<i>1</i>", "", "<b>Version</b> <i>1</i>", {{15, blue}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const appkit::AttributedText line = AboutWindowController::versionLine(c.format, c.version, c.word);
        EXPECT_EQ(line.text, c.text);
        EXPECT_EQ(line.alignment, appkit::TextAlignment::Center);
        // ASSERT, because the loop indexes both lists by the expected count.
        ASSERT_EQ(line.ranges.size(), c.ranges.size());
        for (std::size_t i = 0; i < c.ranges.size(); ++i) {
            EXPECT_EQ(line.ranges[i].location, c.ranges[i].first);
            EXPECT_EQ(line.ranges[i].color, c.ranges[i].second);
            EXPECT_EQ(line.ranges[i].font, appkit::Font::SystemFont(16));
        }
    }
}

TEST_F(SettingsWindowsTest, TheAboutWindowShowsTheClientVersionAndClosesByOkAndKeys) {
    AboutWindowController::openAboutWindow();
    AboutWindowController* a = AboutWindowController::sharedInstance();
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isVisible());
    appkit::Window* win = a->window();
    EXPECT_EQ(win->title(), appkit::LocalizedString("VELKARO_ST_MENU_ABOUT"));
    EXPECT_TRUE(win->isStandardWindowButtonHidden(appkit::WindowButton::Zoom));
    // Unlike the settings window, which keeps its minimise button, this one hides both.
    EXPECT_TRUE(win->isStandardWindowButtonHidden(appkit::WindowButton::Miniaturize));
    ASSERT_NE(a->versionNameLabel, nullptr);
    const appkit::AttributedText line = a->versionNameLabel->attributedStringValue();
    // The expected text is built from the same localised format, so the check holds in whichever
    // language is loaded.
    EXPECT_EQ(line.text, appkit::StringWithFormatArgs(appkit::LocalizedString("VELKARO_ST_VERSION_NAME"), client->GetClientVersion()));
    ASSERT_FALSE(line.ranges.empty());
    // The version's range is the first one added, so index 0 carries its colour.
    EXPECT_EQ(line.ranges[0].color, (Color{32, 100, 168}));
    EXPECT_NE(Log().find("AppFullVersion : " + client->GetClientVersion()), std::string::npos);
    // The product's name over it, as no title bar may show the window's title.
    ASSERT_NE(a->productNameLabel, nullptr);
    EXPECT_EQ(a->productNameLabel->attributedStringValue().text, "Velkaro wireless projection");
    EXPECT_FALSE(a->productNameLabel->isHidden());
    EXPECT_FALSE(ui::testing::ScreenshotWidget(win->widget(), "AboutWindowController").empty());

    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        bool closes;
    } cases[] = {{Qt::Key_A, Qt::NoModifier, false},
                 {Qt::Key_Return, Qt::NoModifier, true},
                 {Qt::Key_Enter, Qt::KeypadModifier, true},
                 {Qt::Key_Escape, Qt::NoModifier, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // After the A case the window is still open, so this call also meets a visible window;
        // after the other keys it has to show a closed one again.
        AboutWindowController::openAboutWindow();
        Key(*a, c.key, c.mods);
        EXPECT_EQ(a->isVisible(), !c.closes);
    }
    AboutWindowController::openAboutWindow();
    a->okButton->performClick();
    EXPECT_FALSE(a->isVisible());
}

TEST_F(SettingsWindowsTest, TheSettingsRowLightsUpWhileThePointerIsOverIt) {
    // Away from the pointer's resting place at the screen's origin.
    appkit::Window window(appkit::MakeRect(400, 300, 300, 100));
    window.setContentView(new appkit::View(appkit::MakeRect(0, 0, 300, 100)));
    auto* row = new SettingSourceCell(appkit::MakeRect(0, 0, 300, 40));
    window.contentView()->addSubview(row);
    window.makeKeyAndOrderFront();
    ui::PumpMessages();
    ASSERT_NE(row->trackingArea, nullptr);
    // The height changes from 40 to 44 so that the tracking area has to be renewed. An area left
    // at the old size would miss the pointer in the last 4 points.
    row->setFrame(appkit::MakeRect(0, 0, 300, 44));
    ui::PumpMessages();
    // Renewed, not added to.
    EXPECT_EQ(row->trackingAreas().size(), 1u);
    // The cell's own pointer must be the area now in the list and not the one replaced by the
    // resize.
    EXPECT_EQ(row->trackingAreas()[0], row->trackingArea);
    EXPECT_EQ(row->trackingArea->rect(), row->bounds());
    EXPECT_EQ(row->backgroundColor(), Color::White());
    ui::testing::PointerEnter(row->widget(), 10, 10);
    EXPECT_EQ(row->backgroundColor(), (Color{199, 229, 249}));
    ui::testing::PointerLeave(row->widget());
    EXPECT_EQ(row->backgroundColor(), Color::White());
}

TEST(AttributedText, RangesMustLieInsideTheTextOnCharacterBounds) {
    appkit::AttributedText t;
    t.text = "ab版c";  // 版 is bytes 2 to 4
    const Color red{255, 0, 0};
    // The text is 6 bytes long. {2, 1} ends inside the three-byte character and {3, 2} starts
    // inside it; {5, 2} would end at 7. With npos and 2 the sum wraps round to 1, so a bounds
    // check on the plain sum would let it through.
    struct Case {
        std::size_t location, length;
        bool added;
    } cases[] = {{0, 1, true}, {2, 3, true}, {2, 1, false}, {3, 2, false}, {0, 0, false}, {5, 1, true},
                 {5, 2, false}, {6, 0, false}, {std::string::npos, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.location << "+" << c.length);
        EXPECT_EQ(t.addAttributes(c.location, c.length, red, appkit::Font::SystemFont(16)), c.added);
    }
    // Just the three accepted cases, {0, 1}, {2, 3} and {5, 1}, left a range; a refused call must
    // add nothing.
    EXPECT_EQ(t.ranges.size(), 3u);
    // An empty search text is refused, although std::string::find would report a match at 0.
    EXPECT_FALSE(t.addAttributesToFirst("", red, {}));
    EXPECT_FALSE(t.addAttributesToFirst("x", red, {}));
}

// Built on the plain MacTest fixture, as no service client takes part in the label.
class LabelTest : public mactest::MacTest {};

TEST_F(LabelTest, ShowsMarkupAsTextAndColoursOnlyItsRanges) {
    appkit::Label label(appkit::MakeRect(0, 0, 300, 30));
    appkit::AttributedText t;
    t.text = "<b>Version</b> &amp; r6";
    t.color = Color{0, 0, 0};
    ASSERT_TRUE(t.addAttributesToFirst("r6", Color{32, 100, 168}, appkit::Font::SystemFont(16)));
    label.setAttributedStringValue(t);
    const QString shown = static_cast<QLabel*>(label.widget())->text();
    // Each special character is escaped once, the ampersand of the existing &amp; included, which
    // is why that one reads &amp;amp; in the label's rich text.
    EXPECT_TRUE(shown.contains("&lt;b&gt;Version&lt;/b&gt; &amp;amp; ")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("<b>")) << shown.toStdString();
    // 32, 100, 168 in hexadecimal is 20, 64, a8.
    EXPECT_TRUE(shown.contains("#2064a8")) << shown.toStdString();
    // The getter returns the text as it was set, not the escaped form given to the QLabel.
    EXPECT_EQ(label.stringValue(), t.text);
    // A plain value drops the ranges.
    label.setStringValue("plain");
    EXPECT_TRUE(label.attributedStringValue().ranges.empty());
    EXPECT_FALSE(static_cast<QLabel*>(label.widget())->text().contains("#2064a8"));
}

}  // namespace
