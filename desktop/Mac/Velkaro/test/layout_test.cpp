// The program's windows as a user sees them: every page and panel inside the main window and below its menu
// bar, every text whole (not cut off at an edge), the entry alert clear of the page's buttons, the terminal
// list across the whole window, and every text readable (a contrast of at least 4.5:1, computed from the
// colours the widgets draw with and the pixels behind them).
#include <QAbstractButton>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QWidget>

#include <cmath>
#include <sstream>

#include <gmock/gmock.h>

#include "Controller/AboutWindowController.h"
#include "Controller/SettingWindowController.h"
#include "Controller/yelt.h"
#include "View/Search/CustomOutlineView.h"
#include "View/Search/TerminalCardView.h"
#include "View/Search/TerminalSectionView.h"
#include "root_fixture.h"
#include "velkaro_ui/appkit/choice.h"
#include "velkaro_ui/appkit/menu.h"
#include "velkaro_ui_testing/ui_testing.h"

using ::testing::IsEmpty;

namespace {

using namespace roottest;
using appkit::LocalizedString;

// Screen coordinates are the common ground for the geometry checks here, so views with different
// parents, or in different windows, can be compared directly. The result is a QRect, whose right()
// and bottom() are the last pixel inside, one less than left plus width or top plus height.
QRect Global(QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

// Origin and size are rounded separately, so the far edge can land a pixel away from the true one:
// x 10.4 with width 100.4 becomes 10 and 100, ending at 110, though the exact edge is 110.8.
QRect ToQRect(const appkit::Rect& r) {
    return QRect(static_cast<int>(std::lround(r.minX())), static_cast<int>(std::lround(r.minY())),
                 static_cast<int>(std::lround(r.width())), static_cast<int>(std::lround(r.height())));
}

// Gives "x,y WxH", such as "100,50 600x400", for the failure messages.
std::string Describe(const QRect& r) {
    std::ostringstream o;
    o << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    return o.str();
}

// WCAG's relative luminance and contrast ratio.
double Luminance(const QColor& c) {
    // Turns a gamma-encoded channel of 0 to 255 into linear light of 0 to 1. Values up to 10 take
    // the straight part (10/255 is about 0.0392), from 11 on the power curve.
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so black gives 0 and white gives 1. Alpha plays no part.
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// The lighter colour goes on top, so the order of the arguments does not matter. Equal colours
// give 1, and black against white gives (1 + 0.05) / (0 + 0.05) = 21. The 0.05 also keeps the
// divisor above zero.
double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor Q(const appkit::Color& c) { return QColor(c.red, c.green, c.blue); }

// The middle of a picture: a button's fill under its title.
QColor Fill(const appkit::Image& image) {
    // Reading the button's own image, not the window's pixels, lets Problems check the pressed and
    // pointer-over looks without putting the button into those states. A button without an image
    // gets a near-white fill instead.
    const QImage i = image.pixmap().toImage();
    return i.isNull() ? QColor(250, 250, 250) : i.pixelColor(i.width() / 2, i.height() / 2);
}

// What is wrong with the visible views of a window: outside the area they must keep to, or text that does
// not fit. The window's own pixels give the background behind each text for its contrast.
std::vector<std::string> Problems(QWidget* top, const QRect& area) {
    // Problems are gathered, not asserted one by one, so a failed IsEmpty() prints the full list
    // for the window at once.
    std::vector<std::string> out;
    // One grab serves all the views. It is in the window's own coordinates, which is why the
    // origin is taken off each global point below.
    const QImage picture = top->grab().toImage();
    const QPoint origin = top->mapToGlobal(QPoint(0, 0));
    // Samples a single pixel, one point in from the view's top left corner, where background is
    // expected and not a letter. The clamp keeps the lookup inside the picture for a view that
    // sticks out: an x of -4 reads column 0. Such a view is reported for its place and still has
    // its text checked.
    auto behind = [&](QWidget* w) {
        const QPoint p = w->mapToGlobal(QPoint(1, 1)) - origin;
        return picture.pixelColor(std::clamp(p.x(), 0, picture.width() - 1), std::clamp(p.y(), 0, picture.height() - 1));
    };
    auto readable = [&](const std::string& name, const std::string& text, const QColor& fg, const QColor& bg) {
        if (text.empty()) return;
        // The ratio in the message is cut, not rounded, to four characters: 4.4871 prints as 4.48,
        // so a value just under the limit never reads as 4.50.
        const double ratio = Contrast(fg, bg);
        if (ratio < 4.5)
            out.push_back(name + ": '" + text + "' at " + std::to_string(ratio).substr(0, 4) + ":1");
    };
    // The search goes through all descendants but does not include the window's own widget.
    for (QWidget* w : top->findChildren<QWidget*>()) {
        appkit::View* view = appkit::View::FromWidget(w);
        // Plain Qt widgets with no appkit view behind them are passed over, as are views that are
        // hidden themselves or through a parent. A test must therefore make sure a text is showing
        // before an empty result says anything about it.
        if (!view || !w->isVisible() || w->width() <= 0 || w->height() <= 0) continue;
        const std::string name = view->name().empty() ? w->metaObject()->className() : view->name();
        // A view that exactly fills the area passes. The text checks below still run for a view
        // that is outside.
        if (!area.contains(Global(w))) out.push_back(name + " at " + Describe(Global(w)) + " outside " + Describe(area));
        if (auto* field = dynamic_cast<appkit::TextField*>(view)) {
            QLineEdit* e = field->lineEdit();
            // With another echo mode the field does not draw the characters text() returns, so
            // neither their width nor their contrast would tell anything.
            if (e->echoMode() != QLineEdit::Normal) continue;
            // text() leaves out a placeholder, so only real content is measured.
            const QString text = e->text();
            // A one-line field shows its text 2 points inside each side.
            if (QFontMetrics(e->font()).horizontalAdvance(text) > e->width() - 4)
                out.push_back(name + ": '" + text.toStdString() + "' wider than " + std::to_string(e->width()));
            if (!e->isReadOnly()) continue;  // an edit box paints its own white
            readable(name, text.toStdString(), e->palette().color(QPalette::Text), behind(w));
        } else if (auto* label = dynamic_cast<appkit::Label*>(view)) {
            // The cast is unchecked: it relies on an appkit Label being drawn by a QLabel.
            auto* l = static_cast<QLabel*>(w);
            // Asks for the height the text needs at the label's present width. If that is more
            // than the label has, lines are cut off.
            if (l->heightForWidth(l->width()) > l->height())
                out.push_back(name + ": '" + label->stringValue() + "' taller than " + std::to_string(l->height()));
            const appkit::AttributedText t = label->attributedStringValue();
            readable(name, t.text, Q(t.color), behind(w));
            // Parts with a colour of their own are each checked in that colour, since the whole
            // text was measured only in its base colour.
            for (const auto& r : t.ranges) readable(name + " (range)", t.text.substr(r.location, r.length), Q(r.color), behind(w));
        } else if (auto* button = dynamic_cast<appkit::Button*>(view)) {
            // Eight points of the width must stay free: a button 100 wide takes a title of up to
            // 92. This comes before the test for disabled buttons, so their titles must fit too.
            if (!button->title().empty() && appkit::StringWidth(button->title(), button->font()) > w->width() - 8)
                out.push_back(name + ": '" + button->title() + "' wider than " + std::to_string(w->width()));
            if (!button->isEnabled()) continue;  // a disabled title is dimmed on purpose
            readable(name, button->title(), Q(button->attributedTitle().color), Fill(button->image()));
            // The pressed look has its own title colour and its own image, so it can fail while
            // the normal look passes.
            if (!button->alternateImage().isNull())
                readable(name + " (pressed)", button->title(), Q(button->attributedAlternateTitle().color),
                         Fill(button->alternateImage()));
            // The pointer-over look changes only the fill here; the title colour is the normal
            // one.
            if (auto* hover = dynamic_cast<CKHoverButton*>(view); hover && !hover->mouseOverImage().isNull())
                readable(name + " (pointer over)", button->title(), Q(button->attributedTitle().color),
                         Fill(hover->mouseOverImage()));
            // This title is checked in the colour SharingButton gives for it. The word "share"
            // only makes the text non-empty and names it in the message.
            if (dynamic_cast<SharingButton*>(view))
                readable(name + " (drawn title)", "share", Q(SharingButton::titleColor()), Fill(button->image()));
        } else if (dynamic_cast<appkit::TitledChoice*>(view)) {
            // Compares with the width the control itself asks for, not just that of its title.
            if (static_cast<QAbstractButton*>(w)->sizeHint().width() > w->width())
                out.push_back(name + ": '" + static_cast<appkit::TitledChoice*>(view)->title() + "' wider than " +
                              std::to_string(w->width()));
        }
    }
    return out;
}

// Each case starts with the main window already on screen. The helpers choose the area that
// Problems holds the views to: the page area for the main window, its own frame for a small one.
class LayoutTest : public RootTest {
protected:
    void SetUp() override {
        RootTest::SetUp();
        // A fatal failure in the base set-up only returns from that function, so without this
        // check the lines below would go on to use a root that may not be ready.
        if (HasFatalFailure()) return;
        root->showWindow();
        // Lets the pending show and layout events run, so that the tests measure settled geometry.
        ui::PumpMessages();
    }
    QWidget* Main() { return root->rootWindow()->widget(); }
    // Where the pages go: the window's area below its menu bar.
    QRect PageArea() {
        QMenuBar* bar = appkit::MainMenuBar(root->rootWindow());
        const QRect window = Global(Main());
        if (!bar || !bar->isVisible()) return window;
        // Only the top edge moves: a window at 100,50 of 800x600 with a bar 24 high gives 100,74
        // of 800x576.
        return window.adjusted(0, bar->height(), 0, 0);
    }
    // A small window or alert: inside the main window, and its own views inside itself.
    std::vector<std::string> WindowProblems(appkit::Window* w) {
        std::vector<std::string> out;
        // The frame serves twice: it must lie inside the main window, and it is the limit for the
        // window's own views. A misplaced window is thus reported once and not again for every
        // view in it.
        const QRect own = ToQRect(w->frame());
        if (!Global(Main()).contains(own)) out.push_back("window at " + Describe(own) + " outside the main window");
        for (std::string& p : Problems(w->widget(), own)) out.push_back(std::move(p));
        return out;
    }
};

// The search page: below the bar, and the list and its cards across the whole width.
TEST_F(LayoutTest, TheSearchPageFillsTheWindowBelowItsMenuBar) {
    QMenuBar* bar = appkit::MainMenuBar(root->rootWindow());
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    // bottom() is the bar's last row, so the content starts one below it: a bar at 50 that is 24
    // high ends at 73, and the content must start at 74.
    EXPECT_EQ(Global(root->rootWindow()->contentView()->widget()).top(), Global(bar).bottom() + 1)
        << "the pages start below the bar";
    root->searchButtonClickedWithSearchView(searchPage().searchView());
    PostFound("192.0.2.10", "Board Room");
    PostFound("192.0.2.11", "A room with quite a long name indeed");
    CustomOutlineView* list = searchPage().searchResultController()->outlineView();
    ASSERT_NE(list, nullptr);
    // Every section open (the found one opened by itself with its first terminal).
    for (int row = 0; row < list->numberOfRows(); ++row) {
        auto* section = dynamic_cast<TerminalSectionView*>(list->viewAtRow(row, false));
        // Only a closed section gets the action. Opening one can add rows, and the loop reads the
        // row count again on each pass, so those are visited as well.
        if (section && !list->isItemExpanded(list->itemAtRow(row))) list->disclosureBtnAction(section);
    }
    ui::PumpMessages();
    EXPECT_THAT(Problems(Main(), PageArea()), IsEmpty());
    const QRect page = PageArea();
    const QRect listRect = Global(searchPage().searchResultController()->view()->widget());
    EXPECT_EQ(listRect.left(), page.left());
    EXPECT_EQ(listRect.right(), page.right()) << "the list reaches the window's right edge";
    EXPECT_EQ(listRect.bottom(), page.bottom());
    int cards = 0;
    for (int row = 0; row < list->numberOfRows(); ++row) {
        auto* card = dynamic_cast<TerminalCardView*>(list->viewAtRow(row, false));
        if (!card) continue;
        ++cards;
        const QRect button = Global(card->connectButton()->widget());
        // Only the lower limit is tested here; Problems above has already caught a button past the
        // right edge. With the page's right at 899 the button must reach at least 869.
        EXPECT_GE(button.right(), page.right() - 30) << "the connect button keeps to the right edge";
    }
    // One card for each terminal posted. Without this count the loop would pass even if it found
    // no card at all.
    EXPECT_EQ(cards, 2);
    ui::testing::ScreenshotWidget(Main(), "Layout-search");
}

// The connect page in every state, with the longest texts it shows: inside the window, nothing cut off.
TEST_F(LayoutTest, TheConnectPageShowsItsWholeTextsInEveryState) {
    std::vector<int32_t> codes;
    for (int32_t code = 0; code <= 40; ++code) codes.push_back(code);
    codes.insert(codes.end(), {2002, 2003});
    // Walks the states by number, so it covers what lies between these two. A state numbered after
    // VKConnectStateCodeLocked needs a new upper bound to be tested.
    for (int32_t state = VKConnectStateConnecting; state <= VKConnectStateCodeLocked; ++state) {
        SCOPED_TRACE(state);
        OnConnectPage("192.0.2.250", "Board Room on the second floor", state);
        EXPECT_THAT(Problems(Main(), PageArea()), IsEmpty());
    }
    for (int32_t code : codes) {
        SCOPED_TRACE(code);
        // The page is put back into the failed state before each code, so every text is measured
        // from the same start.
        OnConnectPage("192.0.2.250", "Board Room", VKConnectStateFailed);
        connectPage().updateErrorWitnCodeInController(code);
        EXPECT_THAT(Problems(Main(), PageArea()), IsEmpty());
    }
    for (const auto& [type, count] : std::vector<std::pair<int32_t, uint32_t>>{{2003, 5}, {2003, 150}, {23, 2}, {3, 1}}) {
        SCOPED_TRACE(type);
        OnConnectPage("192.0.2.250", "Board Room", VKConnectStateCodeLocked);
        // The counts 5 and 150 with the same type try the text with a short and a longer number in
        // it.
        connectPage().updateErrorCodeInProjectionCode(type, count);
        EXPECT_THAT(Problems(Main(), PageArea()), IsEmpty());
    }
    // The share-end message, after a share.
    OnConnectPage("192.0.2.250", "Board Room", VKConnectStateSharing);
    // Going from sharing back to verified is what brings up the message; the state alone is not
    // enough to rely on.
    OnConnectPage("192.0.2.250", "Board Room", VKConnectStateVerified);
    // Problems skips hidden views, so a label that did not appear would otherwise pass unnoticed.
    ASSERT_FALSE(connectView().shareEndDiscInfoLabel()->isHidden());
    EXPECT_THAT(Problems(Main(), PageArea()), IsEmpty());
    ui::testing::ScreenshotWidget(Main(), "Layout-share-ended");
}

// The entry alert opens centred on the main window, inside it, clear of the page's Cancel button, with its
// error lines whole.
TEST_F(LayoutTest, TheEntryAlertLeavesThePagesButtonsFree) {
    for (bool byCode : {false, true}) {
        SCOPED_TRACE(byCode);
        OnConnectPage("192.0.2.251", "Board Room", VKConnectStateConnecting);
        // The last argument picks the kind of entry: 1 for the code, 0 for the password. The
        // successful connect result after it is followed by the alert, which the assertion checks
        // before it is used.
        Post(VKTerminalSolutionVersionResultNotify, TerminalInfo("3.0", "", byCode ? 1 : 0));
        Post(VKClientConnectResultNotify, Result(true, 0));
        ASSERT_TRUE(root->connectAlert() && root->connectAlert()->isVisible());
        appkit::Window* alert = root->connectAlert()->window();
        EXPECT_THAT(WindowProblems(alert), IsEmpty());
        QWidget* cancel = connectView().cancelOrDisconnectButton()->widget();
        ASSERT_TRUE(cancel->isVisible());
        // Rectangles that only touch do not intersect; one shared pixel is enough to fail.
        EXPECT_FALSE(ToQRect(alert->frame()).intersects(Global(cancel)))
            << "alert " << Describe(ToQRect(alert->frame())) << ", Cancel " << Describe(Global(cancel));
        if (!byCode) {
            for (uint32_t count : {1u, 2u, 255u}) {
                for (int32_t last : {1, 2}) {
                    // Runs the six pairs of count and last value on the one open alert, so each
                    // new error text must fit the window as it stands.
                    root->connectAlert()->updateAuthNameHide(false, last, count);
                    EXPECT_THAT(WindowProblems(alert), IsEmpty()) << last << " " << count;
                }
            }
        }
        ui::testing::ScreenshotWidget(alert->widget(), std::string("Layout-entry-") + (byCode ? "code" : "password"));
        // Closes this round's alert, so the code round opens one of its own.
        root->connectAlert()->setCloseType(2);
        root->closeAlertWindow();
    }
}

// The small windows and the other alerts: inside the main window on both sides, their texts whole.
TEST_F(LayoutTest, TheSmallWindowsAndAlertsStayInsideTheMainWindow) {
    SettingWindowController::openSettingWindowController();
    EXPECT_THAT(WindowProblems(SettingWindowController::sharedInstance()->window()), IsEmpty());
    yelt::openYeltWindow(root->rootWindow());
    EXPECT_THAT(WindowProblems(yelt::yeltWindCtr()->window()), IsEmpty());
    for (const char* tip : {"VELKARO_ST_YELT_CONNECT_TIP", "VELKARO_ST_YELT_SETTING", "VELKARO_ST_YELT_ISNULL",
                            "VELKARO_ST_YELT_PORTINVAIL", "VELKARO_ST_YELT_SUC_TIP", "VELKARO_ST_YELT_FAIL_TIP"}) {
        SCOPED_TRACE(tip);
        yelt::yeltWindCtr()->tipLable()->setStringValue(LocalizedString(tip));
        // The tip must be showing, or Problems would pass over it and none of these texts would be
        // measured.
        yelt::yeltWindCtr()->tipLable()->setHidden(false);
        EXPECT_THAT(WindowProblems(yelt::yeltWindCtr()->window()), IsEmpty());
    }
    AboutWindowController::openAboutWindow();
    EXPECT_THAT(WindowProblems(AboutWindowController::sharedInstance()->window()), IsEmpty());
    AboutWindowController::sharedInstance()->close();

    // The list owns the alerts until the end of the test. They are all made first, then shown,
    // measured and closed one at a time.
    std::vector<std::shared_ptr<AlertWindowController>> alerts;
    for (const char* key : {"VELKARO_LB_SHARING_BREAK_MESSAGE", "VELKARO_LB_CONNECTED_BREAK_MESSAGE"})
        alerts.push_back(AConfirmAlert::authWithMessageText(LocalizedString(key), "", ""));
    alerts.push_back(AShareConfirmAlert::authWithMessageText(LocalizedString("VELKARO_WARING_TERMINAL_SENDIONG"), "", ""));
    for (const char* key : {"VELKARO_ST_AWAENING_MESSAGE", "VELKARO_ST_DISCONNECT_AWAENING_MESSAGE",
                            "VELKARO_CODESTR_VK_E_ERROR_CONNECT_INTERUPT", "VELKARO_ST_WARN_LOG_COLLECTING"})
        alerts.push_back(AWarningAlert::authWithMessageText(LocalizedString(key), LocalizedString("VELKARO_BTN_ENSURE")));
    // A full path gives a long stretch of text with few places to break, a hard case for the
    // message label.
    alerts.push_back(AWarningAlert::authWithMessageText(
        appkit::StringWithFormatArgs(LocalizedString("VELKARO_ST_WARN_LOG_COLLECTED"),
                                     mactest::ProcessHome().file(".local/share/velkaro-mac/Velkarolog_20261227193514.zip")),
        LocalizedString("VELKARO_BTN_ENSURE")));
    alerts.push_back(UpgradeAlert::authWithVersionName("v6.20.1.00 (build 4411)", "https://downloads.example.invalid"));
    for (const auto& alert : alerts) {
        SCOPED_TRACE(alert->windowNibName());
        // Placed over the main window before measuring, because WindowProblems also requires the
        // alert to lie inside it.
        alert->runAlignCenterToWindow(root->rootWindow());
        EXPECT_THAT(WindowProblems(alert->window()), IsEmpty());
        alert->close();
    }
}

}  // namespace
