// Windows of the AppKit side: styles, levels and their Qt flags, closing through the delegate, window
// controllers from interface files, modal runs, local key monitors and released keys, the display-sleep
// assertions, the wiped field and formats read from string tables.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QTest>
#include <QWidget>

#include "testkit/tempdir.h"
#include "testkit/timing.h"
#include "velkaro_ui/appkit/alert.h"
#include "velkaro_ui/appkit/application.h"
#include "velkaro_ui/appkit/controls.h"
#include "velkaro_ui/appkit/defaults.h"
#include "velkaro_ui/appkit/menu.h"
#include "velkaro_ui/appkit/power.h"
#include "velkaro_ui/awake.h"
#include "velkaro_ui_testing/ui_testing.h"

namespace {

using namespace appkit;
using velkaro::testkit::TempDir;
using velkaro::testkit::writeFile;

class AppKitAlertTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::testing::App();
        guard_ = PerformAfterDelay(20, [] {
            if (ModalWindow()) {
                ADD_FAILURE() << "a modal run was left unanswered";
                AbortModal();
            }
        });
    }
    void TearDown() override {
        SetModalRunObserver(nullptr);
        if (guard_) guard_->invalidate();
    }
    std::shared_ptr<Timer> guard_;
};

Qt::WindowFlags flagsOf(const Window& w) { return Qt::WindowFlags::fromInt(static_cast<int>(w.qtWindowFlags())); }

TEST_F(AppKitAlertTest, StylesLevelsAndMouseSettingsGiveTheirQtFlags) {
    Window w(MakeRect(10, 20, 300, 200), WindowStyleMaskTitled | WindowStyleMaskClosable | WindowStyleMaskMiniaturizable |
                                              WindowStyleMaskResizable);
    EXPECT_EQ(w.frame(), MakeRect(10, 20, 300, 200));
    EXPECT_TRUE(flagsOf(w) & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flagsOf(w) & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flagsOf(w) & Qt::FramelessWindowHint);
    w.setStandardWindowButtonHidden(WindowButton::Zoom, true);
    w.setStandardWindowButtonHidden(WindowButton::Miniaturize, true);
    EXPECT_FALSE(flagsOf(w) & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flagsOf(w) & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flagsOf(w) & Qt::WindowCloseButtonHint);

    w.makeKeyAndOrderFront();
    w.setStyleMask(WindowStyleMaskBorderless);
    w.setLevel(ScreenSaverWindowLevel + 1);
    w.setIgnoresMouseEvents(true);
    EXPECT_TRUE(w.isVisible());  // changing the flags keeps a shown window shown
    EXPECT_EQ(w.frame(), MakeRect(10, 20, 300, 200));
    EXPECT_EQ(w.widget()->windowFlags(), flagsOf(w));
    EXPECT_TRUE(flagsOf(w) & Qt::FramelessWindowHint);
    EXPECT_TRUE(flagsOf(w) & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(flagsOf(w) & Qt::WindowTransparentForInput);
    // Nothing of it can be reached, so no window manager takes it, and it never takes the focus.
    EXPECT_TRUE(flagsOf(w) & Qt::X11BypassWindowManagerHint);
    EXPECT_TRUE(flagsOf(w) & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(w.widget()->testAttribute(Qt::WA_ShowWithoutActivating));
    w.setLevel(NormalWindowLevel);
    EXPECT_FALSE(flagsOf(w) & Qt::WindowStaysOnTopHint);

    w.setClearBackground();
    EXPECT_TRUE(w.widget()->testAttribute(Qt::WA_TranslucentBackground));
    const Rect s = MainScreenFrame();
    EXPECT_GT(s.width(), 0);
    EXPECT_GT(s.height(), 0);
}

// A window with no background and not opaque shows only what its views draw: it is shaped to the drawn pixels
// each time it is displayed, and whole again once it is opaque.
TEST_F(AppKitAlertTest, AClearWindowIsShapedToWhatItsViewsDraw) {
    class Line : public View {
    public:
        using View::View;
        void drawRect(const Rect& dirty) override {
            View::drawRect(dirty);
            graphics()->fillRect(MakeRect(0, 0, bounds().width(), 4), Color{243, 159, 59});
        }
    };
    Window w(MakeRect(0, 0, 200, 100), WindowStyleMaskBorderless);
    w.setContentView(new Line(MakeRect(0, 0, 200, 100)));
    EXPECT_TRUE(w.widget()->mask().isEmpty());
    w.setOpaque(false);
    w.setClearBackground();
    w.display();
    const QRegion shape = w.widget()->mask();
    EXPECT_TRUE(shape.contains(QPoint(100, 1)));
    EXPECT_FALSE(shape.contains(QPoint(100, 50)));
    EXPECT_EQ(shape.boundingRect(), QRect(0, 0, 200, 4));
    w.orderBack();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.widget()->mask(), shape);
    w.setBackgroundColor(Color{10, 10, 10});
    w.setOpaque(true);
    w.display();
    EXPECT_TRUE(w.widget()->mask().isEmpty());

    // Left out of the screen capture, and let in again.
    EXPECT_EQ(w.sharingType(), WindowSharingReadOnly);
    w.setSharingType(WindowSharingNone);
    EXPECT_EQ(w.sharingType(), WindowSharingNone);
    w.setSharingType(WindowSharingReadOnly);
    EXPECT_EQ(w.sharingType(), WindowSharingReadOnly);
}

class Closer : public WindowDelegate {
public:
    int closes = 0;
    bool visibleAtClose = false;
    std::unique_ptr<Window>* own = nullptr;  // deleted by the delegate when set
    void windowWillClose(Window& w) override {
        ++closes;
        visibleAtClose = w.isVisible();
        if (own) own->reset();
    }
};

// The window that carries a main menu gives the bar its top: the content view starts below the bar and
// keeps its size, the window grows by the bar; without the menu the window is as before.
TEST_F(AppKitAlertTest, AWindowsMenuBarTakesItsTopAndTheContentKeepsItsSize) {
    appkit::Window w(appkit::MakeRect(30, 40, 400, 300));
    w.setContentView(new appkit::View(appkit::MakeRect(0, 0, 400, 300)));
    w.makeKeyAndOrderFront();
    appkit::Menu submenu("Program");
    submenu.addItem(std::make_shared<appkit::MenuItem>("Quit", nullptr, ""));
    appkit::Menu menu("");
    auto item = std::make_shared<appkit::MenuItem>("", nullptr, "");
    item->setSubmenu(&submenu);
    menu.addItem(item);
    appkit::SetMainMenu(&w, &menu);
    QMenuBar* bar = appkit::MainMenuBar(&w);
    ASSERT_NE(bar, nullptr);
    const double h = bar->height();
    ASSERT_GT(h, 0);
    EXPECT_EQ(w.contentTopInset(), h);
    EXPECT_EQ(w.contentView()->frame(), appkit::MakeRect(0, h, 400, 300));
    EXPECT_EQ(w.frame(), appkit::MakeRect(30, 40, 400, 300 + h));
    // A new frame keeps the bar's room.
    w.setFrame(appkit::MakeRect(30, 40, 400, 200 + h));
    EXPECT_EQ(w.contentView()->frame(), appkit::MakeRect(0, h, 400, 200));
    appkit::SetMainMenu(&w, nullptr);
    EXPECT_EQ(appkit::MainMenuBar(&w), nullptr);
    EXPECT_EQ(w.contentTopInset(), 0);
    EXPECT_EQ(w.contentView()->frame(), appkit::MakeRect(0, 0, 400, 200));
    EXPECT_EQ(w.frame(), appkit::MakeRect(30, 40, 400, 200));
}

// A window taller than its screen's work area is shown inside it with its content at the content's own size in a
// scroll area, the control given the keyboard scrolled into sight; given a size that fits, it scrolls no more. A mark
// over the screen (above the normal level, the mouse going through) is never cut.
TEST_F(AppKitAlertTest, AWindowTallerThanItsScreenScrollsInsideTheWorkArea) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const double tall = area.height() + 200;
    Window w(MakeRect(area.x() + 10, area.y() - 40, 300, tall));
    auto* content = new View(MakeRect(0, 0, 300, tall));
    auto* bottom = new Button(MakeRect(100, tall - 50, 80, 30));
    content->addSubview(bottom);
    w.setContentView(content);
    w.makeKeyAndOrderFront();
    EXPECT_TRUE(w.scrollsContent());
    const Rect shown = w.frame();
    EXPECT_GE(shown.minY(), area.y());
    EXPECT_LE(shown.maxY(), area.y() + area.height());
    EXPECT_LE(shown.maxX(), area.x() + area.width());
    EXPECT_EQ(content->frame().size, (Size{300, tall})) << "the content keeps its size";
    const auto inSight = [&] {
        const QPoint at = bottom->widget()->mapTo(w.widget(), QPoint(0, 0));
        return at.y() >= 0 && at.y() + bottom->widget()->height() <= w.widget()->height();
    };
    EXPECT_FALSE(inSight());
    ASSERT_TRUE(w.makeFirstResponder(bottom));
    QCoreApplication::processEvents();
    EXPECT_TRUE(inSight()) << "the control with the keyboard is scrolled into sight";
    // Moved as the program asks, it keeps the whole content.
    w.setFrameOrigin(Point{shown.minX() + 5, shown.minY()});
    EXPECT_TRUE(w.scrollsContent());
    EXPECT_EQ(content->frame().size, (Size{300, tall}));
    w.setFrame(MakeRect(shown.minX(), shown.minY(), 300, 200));
    EXPECT_FALSE(w.scrollsContent());
    EXPECT_EQ(w.frame().size, (Size{300, 200}));
    EXPECT_EQ(content->frame(), MakeRect(0, 0, 300, 200));
    EXPECT_EQ(bottom->widget()->window(), w.widget());

    Window mark(MakeRect(area.x() - 2, area.y() - 2, area.width() + 4, area.height() + 4), WindowStyleMaskBorderless);
    mark.setIgnoresMouseEvents(true);
    mark.setLevel(1001);
    mark.orderBack();
    EXPECT_EQ(mark.frame(), MakeRect(area.x() - 2, area.y() - 2, area.width() + 4, area.height() + 4));
    EXPECT_FALSE(mark.scrollsContent());
}

// A window's place kept under a name comes back for a window of that name, unless no screen would show its title
// bar; a name nothing was kept under moves nothing.
TEST_F(AppKitAlertTest, AWindowsPlaceIsKeptUnderItsNameAndTakenAgainWhereItCanBeReached) {
    TempDir config;
    const char* was = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = was ? was : "";
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    {
        Window w(MakeRect(20, 30, 200, 100));
        w.setFrameAutosaveName("Kept Window");
        w.makeKeyAndOrderFront();
        w.setFrameOrigin(Point{60, 70});
        // Kept once the window has rested after the move.
        ASSERT_TRUE(velkaro::testkit::eventually(
            [] {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                return UserDefaults::standardUserDefaults()->stringForKey("NSWindow Frame Kept Window").rfind("60 70 ", 0) == 0;
            },
            30000))
            << UserDefaults::standardUserDefaults()->stringForKey("NSWindow Frame Kept Window");
    }
    Window again(MakeRect(0, 0, 200, 100));
    EXPECT_TRUE(again.setFrameUsingName("Kept Window"));
    EXPECT_EQ(again.frame(), MakeRect(60, 70, 200, 100));
    EXPECT_FALSE(again.setFrameUsingName("Never Kept"));
    ASSERT_TRUE(UserDefaults::standardUserDefaults()->setString("100000 70 200 100", "NSWindow Frame Gone Screen"));
    EXPECT_FALSE(again.setFrameUsingName("Gone Screen")) << "a place no screen shows";
    EXPECT_EQ(again.frame(), MakeRect(60, 70, 200, 100));
    if (was) {
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
}

TEST_F(AppKitAlertTest, CloseTellsTheDelegateFirstAndOnlyHides) {
    Window w(MakeRect(0, 0, 100, 100));
    Closer d;
    w.setDelegate(&d);
    w.close();  // not shown: nothing
    EXPECT_EQ(d.closes, 0);
    w.makeKeyAndOrderFront();
    w.close();
    EXPECT_EQ(d.closes, 1);
    EXPECT_TRUE(d.visibleAtClose);
    EXPECT_FALSE(w.isVisible());
    // The user's close box takes the same road.
    w.makeKeyAndOrderFront();
    w.widget()->close();
    EXPECT_EQ(d.closes, 2);
    EXPECT_FALSE(w.isVisible());

    // A delegate may delete the window while it is told.
    auto owned = std::make_unique<Window>(MakeRect(0, 0, 50, 50));
    Closer deleting;
    deleting.own = &owned;
    owned->setDelegate(&deleting);
    owned->makeKeyAndOrderFront();
    owned->close();
    EXPECT_EQ(owned, nullptr);
}

TEST_F(AppKitAlertTest, ModalRunsNestAndEachEndsItsOwnLoop) {
    Window outer(MakeRect(0, 0, 200, 100));
    Window inner(MakeRect(0, 0, 100, 50));
    std::vector<std::string> seen;
    SetModalRunObserver([&](Window& w) {
        if (&w == &outer) {
            seen.push_back("outer");
            EXPECT_EQ(w.widget()->windowModality(), Qt::ApplicationModal);
            EXPECT_EQ(RunModalForWindow(&inner), 7);
            seen.push_back("inner returned");
            EXPECT_EQ(ModalWindow(), &outer);
            StopModal();
        } else {
            seen.push_back("inner");
            StopModalWithCode(7);
        }
    });
    EXPECT_EQ(RunModalForWindow(&outer), 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"outer", "inner", "inner returned"}));
    EXPECT_EQ(ModalWindow(), nullptr);
    EXPECT_EQ(outer.widget()->windowModality(), Qt::NonModal);
    EXPECT_EQ(RunModalForWindow(nullptr), -1);
    StopModal();  // none runs: nothing

    // A window deleted during its run ends the run.
    auto gone = std::make_unique<Window>(MakeRect(0, 0, 10, 10));
    SetModalRunObserver([&](Window&) { gone.reset(); });
    EXPECT_EQ(RunModalForWindow(gone.get()), -1);
}

// The outer window ends its own run while an inner one is going (and once the inner one has stopped but
// not yet returned): each run ends, none is left waiting.
TEST_F(AppKitAlertTest, AWindowEndsItsOwnRunWhateverRunsInsideIt) {
    Window outer(MakeRect(0, 0, 200, 100));
    Window inner(MakeRect(0, 0, 100, 50));
    for (bool innerStoppedFirst : {false, true}) {
        SCOPED_TRACE(innerStoppedFirst);
        bool innerReturned = false;
        SetModalRunObserver([&](Window& w) {
            if (&w == &outer) {
                EXPECT_EQ(RunModalForWindow(&inner), 0);
                innerReturned = true;
                return;
            }
            if (innerStoppedFirst) StopModal();
            StopModalForWindow(&outer);
            EXPECT_EQ(ModalWindow(), innerStoppedFirst ? nullptr : &inner);
            if (!innerStoppedFirst) StopModal();
        });
        EXPECT_EQ(RunModalForWindow(&outer), 0);
        EXPECT_TRUE(innerReturned);
        EXPECT_EQ(ModalWindow(), nullptr);
    }
    StopModalForWindow(&outer);  // no run: nothing
    StopModalForWindow(nullptr);
}

TEST_F(AppKitAlertTest, KeyMonitorsSeeEachPressOnceAndReleasesReachTheWindow) {
    Window w(MakeRect(0, 0, 200, 100));
    auto* content = new View(MakeRect(0, 0, 200, 100));
    w.setContentView(content);
    auto* inner = new View(MakeRect(10, 10, 150, 60));
    content->addSubview(inner);
    auto* field = new TextField(MakeRect(5, 5, 100, 24));
    inner->addSubview(field);
    w.makeKeyAndOrderFront();
    std::vector<KeyEvent> downs, ups;
    bool pass = true;
    auto monitor = AddLocalMonitorForKeyDown([&](const KeyEvent& e) {
        downs.push_back(e);
        return pass;
    });
    w.setKeyUpHandler([&](const KeyEvent& e) { ups.push_back(e); });
    const int monitors = LocalKeyMonitorCount();

    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int code;
    } cases[] = {{Qt::Key_Return, Qt::NoModifier, 36}, {Qt::Key_Enter, Qt::KeypadModifier, 76},
                 {Qt::Key_Escape, Qt::NoModifier, 53}, {Qt::Key_A, Qt::NoModifier, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        downs.clear();
        ups.clear();
        // A key the field does not take moves up through the plain views: still one press, one release.
        QTest::keyClick(inner->widget(), c.key, c.mods);
        ASSERT_EQ(downs.size(), 1u);
        EXPECT_EQ(downs[0].keyCode, c.code);
        EXPECT_EQ(downs[0].window, &w);
        EXPECT_TRUE(downs[0].isKeyDown);
        ASSERT_EQ(ups.size(), 1u);
        EXPECT_EQ(ups[0].keyCode, c.code);
        EXPECT_FALSE(ups[0].isKeyDown);
        EXPECT_EQ(KeyCodeFromQt(c.key, c.mods & Qt::KeypadModifier), c.code);
    }
    // The same key twice in a row is two presses.
    downs.clear();
    QTest::keyClick(field->lineEdit(), Qt::Key_B);
    QTest::keyClick(field->lineEdit(), Qt::Key_B);
    EXPECT_EQ(downs.size(), 2u);
    EXPECT_EQ(field->stringValue(), "bb");
    // A monitor that keeps the key from the widget.
    pass = false;
    QTest::keyClick(field->lineEdit(), Qt::Key_C);
    EXPECT_EQ(field->stringValue(), "bb");
    pass = true;

    RemoveMonitor(monitor);
    EXPECT_EQ(LocalKeyMonitorCount(), monitors - 1);
    downs.clear();
    QTest::keyClick(field->lineEdit(), Qt::Key_D);
    EXPECT_TRUE(downs.empty());
    EXPECT_EQ(field->stringValue(), "bbd");
}


// A key whose press closed one window comes up in the window behind it: neither that window nor its field
// sees the release, while its own keys still come up there.
TEST_F(AppKitAlertTest, AReleaseReachesOnlyTheWindowItsPressWentTo) {
    Window behind(MakeRect(0, 0, 200, 100));
    auto* field = new TextField(MakeRect(5, 5, 100, 24));
    behind.setContentView(new View(MakeRect(0, 0, 200, 100)));
    behind.contentView()->addSubview(field);
    Window front(MakeRect(20, 20, 120, 60));
    front.setContentView(new View(MakeRect(0, 0, 120, 60)));
    behind.makeKeyAndOrderFront();
    front.makeKeyAndOrderFront();
    std::vector<int> behindUps, frontUps, fieldReleases;
    behind.setKeyUpHandler([&](const KeyEvent& e) { behindUps.push_back(e.keyCode); });
    front.setKeyUpHandler([&](const KeyEvent& e) { frontUps.push_back(e.keyCode); });
    class Releases : public QObject {
    public:
        explicit Releases(std::vector<int>* seen) : seen_(seen) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::KeyRelease) seen_->push_back(static_cast<QKeyEvent*>(e)->key());
            return false;
        }
        std::vector<int>* seen_;
    } releases(&fieldReleases);
    field->lineEdit()->installEventFilter(&releases);

    struct Case {
        const char* name;
        QWidget* pressIn;
        QWidget* releaseIn;
        std::vector<int> behind, front, field;
    } cases[] = {
        {"pressed in front, released behind", front.contentView()->widget(), field->lineEdit(), {}, {}, {}},
        {"pressed and released behind", field->lineEdit(), field->lineEdit(), {36}, {}, {Qt::Key_Return}},
        {"pressed and released in front", front.contentView()->widget(), front.contentView()->widget(), {}, {36}, {}},
        {"released with no press", nullptr, field->lineEdit(), {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        behindUps.clear();
        frontUps.clear();
        fieldReleases.clear();
        if (c.pressIn) QTest::keyPress(c.pressIn, Qt::Key_Return);
        QTest::keyRelease(c.releaseIn, Qt::Key_Return);
        EXPECT_EQ(behindUps, c.behind);
        EXPECT_EQ(frontUps, c.front);
        EXPECT_EQ(fieldReleases, c.field);
    }
    field->lineEdit()->removeEventFilter(&releases);
}
// The keyboard as a window hands it on: a label never takes it and a button only by Tab, a field that is hidden
// lets it go, the first responder is the field named or none, and a window that closes gives it back to the
// window it came from.
TEST_F(AppKitAlertTest, TheKeyboardGoesToFieldsAndComesBackWhenAWindowCloses) {
    Window main(MakeRect(0, 0, 300, 200));
    main.setContentView(new View(MakeRect(0, 0, 300, 200)));
    auto* label = new TextField(MakeRect(5, 5, 100, 24));
    label->setEditable(false);
    auto* button = new Button(MakeRect(5, 35, 100, 24));
    auto* page = new View(MakeRect(0, 70, 300, 100));
    auto* field = new TextField(MakeRect(5, 5, 100, 24));
    main.contentView()->addSubview(label);
    main.contentView()->addSubview(button);
    main.contentView()->addSubview(page);
    page->addSubview(field);
    main.makeKeyAndOrderFront();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.widget()));
    EXPECT_EQ(label->lineEdit()->focusPolicy(), Qt::NoFocus);
    // A button is reached by Tab only, and the window's first field, not the button, had the keyboard first.
    EXPECT_EQ(button->widget()->focusPolicy(), Qt::TabFocus);
    EXPECT_FALSE(button->widget()->hasFocus());
    ASSERT_TRUE(main.makeFirstResponder(field));
    EXPECT_EQ(main.firstResponder(), field);
    label->setEditable(true);
    EXPECT_EQ(label->lineEdit()->focusPolicy(), Qt::StrongFocus);
    label->setEditable(false);

    // Hidden with its page, the field takes no keys any more.
    page->setHidden(true);
    EXPECT_EQ(main.firstResponder(), nullptr);
    QTest::keyClicks(main.widget(), "12");
    EXPECT_EQ(field->stringValue(), "");
    page->setHidden(false);
    ASSERT_TRUE(main.makeFirstResponder(field));
    ASSERT_TRUE(main.makeFirstResponder(nullptr));
    EXPECT_EQ(main.firstResponder(), nullptr);
    Window other(MakeRect(0, 0, 50, 50));
    auto* elsewhere = new TextField(MakeRect(0, 0, 40, 20));
    other.setContentView(new View(MakeRect(0, 0, 50, 50)));
    other.contentView()->addSubview(elsewhere);
    EXPECT_FALSE(main.makeFirstResponder(elsewhere));

    // A panel shown over it and closed: the main window has the keyboard again.
    Window panel(MakeRect(40, 40, 120, 80));
    panel.setContentView(new View(MakeRect(0, 0, 120, 80)));
    panel.makeKeyAndOrderFront();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.widget()));
    panel.close();
    EXPECT_TRUE(QTest::qWaitForWindowActive(main.widget()));
    EXPECT_EQ(QApplication::activeWindow(), main.widget());
}

// Buttons and the keyboard: a window of buttons alone keeps the keyboard itself (Return there is the window's),
// a click gives a button none, Tab and Shift+Tab move from button to button in reading order (a disabled one
// passed by), a button with the keyboard wears
// the ring and Space, Return and keypad Enter press it once (the window does not act on them as well), and a
// button hidden with the keyboard hands it to the window, not to the next button.
TEST_F(AppKitAlertTest, ButtonsTakeTheKeyboardByTabAndPressOnSpaceAndReturn) {
    Window main(MakeRect(0, 0, 300, 120));
    main.setContentView(new View(MakeRect(0, 0, 300, 120)));
    // Made and added out of their reading order: Tab follows the places, not the making.
    auto* off = new Button(MakeRect(10, 60, 120, 36));
    auto* b = new Button(MakeRect(150, 10, 120, 36));
    auto* a = new Button(MakeRect(10, 12, 120, 32));
    off->setEnabled(false);
    for (Button* x : {off, b, a}) main.contentView()->addSubview(x);
    int aClicks = 0, bClicks = 0;
    a->setAction([&](Button&) { ++aClicks; });
    b->setAction([&](Button&) { ++bClicks; });
    std::vector<int> ups;
    main.setKeyUpHandler([&](const KeyEvent& e) { ups.push_back(e.keyCode); });
    main.makeKeyAndOrderFront();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.widget()));
    EXPECT_EQ(main.firstResponder(), nullptr);
    EXPECT_FALSE(a->widget()->hasFocus());
    QTest::keyClick(main.widget(), Qt::Key_Return);
    EXPECT_EQ(aClicks + bClicks, 0);
    EXPECT_EQ(ups, std::vector<int>{36}) << "the window's own Return";

    QTest::mouseClick(a->widget(), Qt::LeftButton);
    EXPECT_EQ(aClicks, 1);
    EXPECT_FALSE(a->widget()->hasFocus()) << "a click gives no keyboard";
    aClicks = 0;

    QTest::keyClick(main.widget(), Qt::Key_Tab);
    ASSERT_TRUE(a->widget()->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(b->widget()->hasFocus()) << "the disabled button is passed by";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    ASSERT_TRUE(a->widget()->hasFocus());
    // The ring's dark colour on the button with the keyboard, none on the other.
    auto ring = [](Button* x) {
        const QImage shot = x->widget()->grab().toImage();
        int n = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int px = 0; px < shot.width(); ++px) {
                const QColor c = shot.pixelColor(px, y);
                if (c.red() == Button::kFocusRingOuter.red && c.green() == Button::kFocusRingOuter.green &&
                    c.blue() == Button::kFocusRingOuter.blue)
                    ++n;
            }
        }
        return n;
    };
    EXPECT_GT(ring(a), 100);
    EXPECT_EQ(ring(b), 0);

    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {
        {"Space", Qt::Key_Space, Qt::NoModifier},
        {"Return", Qt::Key_Return, Qt::NoModifier},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        aClicks = 0;
        ups.clear();
        QTest::keyClick(a->widget(), c.key, c.modifiers);
        EXPECT_EQ(aClicks, 1);
        EXPECT_EQ(bClicks, 0);
        EXPECT_TRUE(ups.empty()) << "the window does not act on the button's key";
    }

    // Hidden with the keyboard: the window has it, and Return presses nothing.
    a->setHidden(true);
    EXPECT_EQ(main.firstResponder(), nullptr);
    EXPECT_FALSE(b->widget()->hasFocus());
    aClicks = 0;
    QTest::keyClick(main.widget(), Qt::Key_Return);
    EXPECT_EQ(aClicks + bClicks, 0);
}

// A titled window shows where it ends by a line along its edge, over a content that paints itself; a
// borderless one has none.
TEST_F(AppKitAlertTest, TitledWindowsDrawALineAlongTheirEdge) {
    class White : public View {
    public:
        using View::View;
        void drawRect(const Rect& dirty) override {
            View::drawRect(dirty);
            graphics()->fillRect(bounds(), Color::White());
        }
    };
    struct Case {
        unsigned style;
        bool line;
    } cases[] = {{WindowStyleMaskTitled | WindowStyleMaskClosable, true}, {WindowStyleMaskTitled, true},
                 {WindowStyleMaskBorderless, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        Window w(MakeRect(0, 0, 80, 60), c.style);
        w.setContentView(new White(MakeRect(0, 0, 80, 60)));
        w.makeKeyAndOrderFront();
        const QImage shot = w.widget()->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        for (const QPoint at : {QPoint(0, 0), QPoint(79, 30), QPoint(40, 59)}) {
            EXPECT_EQ(shot.pixelColor(at) != QColor(Qt::white), c.line) << at.x() << "," << at.y();
        }
        EXPECT_EQ(shot.pixelColor(40, 30), QColor(Qt::white));
        w.setStyleMask(c.line ? WindowStyleMaskBorderless : WindowStyleMaskTitled);
        EXPECT_EQ(w.widget()->grab().toImage().pixelColor(0, 0) != QColor(Qt::white), !c.line);
    }
}

// A window that belongs to another is a dialog transient for it; a window the user cannot resize tells its
// fixed size; a minimised window ordered to the front comes back.
TEST_F(AppKitAlertTest, ChildWindowsAreTransientDialogsAndFixedWindowsSaySo) {
    Window main(MakeRect(0, 0, 300, 200), WindowStyleMaskTitled | WindowStyleMaskClosable | WindowStyleMaskMiniaturizable);
    Window panel(MakeRect(20, 20, 120, 80));
    auto type = [](const Window& w) { return (flagsOf(w) & Qt::WindowType_Mask).toInt(); };
    EXPECT_EQ(type(panel), Qt::Window);
    main.addChildWindow(&panel);
    EXPECT_EQ(panel.parentWindow(), &main);
    EXPECT_EQ(type(panel), Qt::Dialog);
    EXPECT_EQ(type(main), Qt::Window);
    main.makeKeyAndOrderFront();
    panel.makeKeyAndOrderFront();
    ASSERT_NE(panel.widget()->windowHandle(), nullptr);
    EXPECT_EQ(panel.widget()->windowHandle()->transientParent(), main.widget()->windowHandle());

    // Not resizable: its size is fixed, and follows what the program sets.
    EXPECT_EQ(panel.widget()->minimumSize(), QSize(120, 80));
    EXPECT_EQ(panel.widget()->maximumSize(), QSize(120, 80));
    panel.setFrame(MakeRect(20, 20, 140, 60));
    EXPECT_EQ(panel.widget()->maximumSize(), QSize(140, 60));
    EXPECT_EQ(panel.frame().size, (Size{140, 60}));
    panel.setStyleMask(WindowStyleMaskTitled | WindowStyleMaskResizable);
    EXPECT_EQ(panel.widget()->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    panel.setStyleMask(WindowStyleMaskTitled);
    EXPECT_EQ(panel.widget()->maximumSize(), QSize(140, 60));

    main.widget()->showMinimized();
    ASSERT_TRUE(main.widget()->isMinimized());
    main.makeKeyAndOrderFront();
    EXPECT_FALSE(main.widget()->isMinimized());
    EXPECT_TRUE(main.isVisible());
}

TEST_F(AppKitAlertTest, WindowControllersLoadTheirContentFromTheirInterfaceFile) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("Panel.ui"), R"(<ui version="4.0"><widget class="View" name="content">
 <property name="geometry"><rect><x>0</x><y>0</y><width>320</width><height>140</height></rect></property>
 <property name="windowTitle"><string>Panel</string></property>
 <widget class="TextField" name="label"><property name="geometry"><rect><x>10</x><y>10</y><width>100</width><height>24</height></rect></property></widget>
</widget><customwidgets><customwidget><class>View</class><extends>QWidget</extends><container>1</container></customwidget>
<customwidget><class>TextField</class><extends>QLineEdit</extends></customwidget></customwidgets></ui>)"));
    class Panel : public WindowController {
    public:
        explicit Panel(const std::string& folder) : WindowController("Panel", folder) {}
        int loads = 0;
        std::vector<int> keys;
        void keyUp(const KeyEvent& e) override { keys.push_back(e.keyCode); }

    protected:
        void windowDidLoad() override { ++loads; }
    } panel(dir.path());
    Window* w = panel.window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(panel.window(), w);
    EXPECT_EQ(panel.loads, 1);
    EXPECT_EQ(w->frame().size, (Size{320, 140}));
    EXPECT_EQ(w->title(), "Panel");
    ASSERT_NE(w->contentView()->subviewNamed<TextField>("label"), nullptr);
    EXPECT_EQ(Window::FromWidget(w->contentView()->subviewNamed<TextField>("label")->lineEdit()), w);
    panel.showWindow();
    QTest::keyClick(w->contentView()->widget(), Qt::Key_Escape);
    EXPECT_EQ(panel.keys, std::vector<int>{53});
    panel.close();
    EXPECT_FALSE(w->isVisible());

    WindowController missing("Missing", dir.path());
    EXPECT_EQ(missing.window(), nullptr);
    missing.showWindow();
    missing.close();
}

TEST_F(AppKitAlertTest, DisplaySleepAssertionsHoldTheKeepAwakeWhileAnyIsHeld) {
    const int before = IOPMAssertionCount();
    IOPMAssertionID a = 0, b = 0;
    EXPECT_EQ(IOPMAssertionCreateWithName("PreventUserIdleSystemSleep", kIOPMAssertionLevelOn, "", &a), kIOReturnBadArgument);
    EXPECT_EQ(IOPMAssertionCreateWithName(kIOPMAssertionTypeNoDisplaySleep, kIOPMAssertionLevelOff, "", &a), kIOReturnBadArgument);
    EXPECT_EQ(IOPMAssertionCreateWithName(kIOPMAssertionTypeNoDisplaySleep, kIOPMAssertionLevelOn, "", nullptr), kIOReturnBadArgument);
    EXPECT_EQ(IOPMAssertionCount(), before);

    ASSERT_EQ(IOPMAssertionCreateWithName(kIOPMAssertionTypeNoDisplaySleep, kIOPMAssertionLevelOn, "", &a), kIOReturnSuccess);
    ASSERT_EQ(IOPMAssertionCreateWithName(kIOPMAssertionTypeNoDisplaySleep, kIOPMAssertionLevelOn, "x", &b), kIOReturnSuccess);
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_NE(a, b);
    // No bus in the tests: the hold is recorded.
    EXPECT_EQ(ui::KeepAwakeState(), ui::KeepAwake::Recorded);
    EXPECT_EQ(IOPMAssertionRelease(a), kIOReturnSuccess);
    EXPECT_EQ(ui::KeepAwakeState(), ui::KeepAwake::Recorded);  // b still holds it
    EXPECT_EQ(IOPMAssertionRelease(a), kIOReturnBadArgument);
    EXPECT_EQ(IOPMAssertionRelease(b), kIOReturnSuccess);
    EXPECT_EQ(ui::KeepAwakeState(), ui::KeepAwake::None);
    EXPECT_EQ(IOPMAssertionRelease(0), kIOReturnBadArgument);
    EXPECT_EQ(IOPMAssertionCount(), before);
}

TEST_F(AppKitAlertTest, AWipedFieldKeepsNothingOfItsText) {
    SecureTextField field(MakeRect(0, 0, 100, 24));
    QTest::keyClicks(field.lineEdit(), "hunter2");
    QString held = field.lineEdit()->text();  // shares the field's buffer
    ASSERT_EQ(held, "hunter2");
    WipeStringValue(&field);
    EXPECT_EQ(field.stringValue(), "");
    EXPECT_EQ(held, QString(7, QChar(u'\0')));  // the shared buffer was overwritten in place
    EXPECT_FALSE(field.lineEdit()->isUndoAvailable());
    WipeStringValue(&field);
    WipeStringValue(nullptr);
}

TEST_F(AppKitAlertTest, FormatsFromStringTablesTakeOnlyTheArgumentsGiven) {
    struct Case {
        std::string format;
        std::vector<ui::FormatArg> args;
        std::string out;
    } cases[] = {
        {"%@ left", {3LL}, "3 left"},  // a number object into %@
        {"%d left", {3LL}, "3 left"},
        {"%i/%@", {3LL}, "3/%@"},  // nothing left for the second
        {"%s %n %p", {3LL}, "%s %n %p"},  // a number is no text; others stay as written
        {"100%% done %d", {3LL}, "100% done 3"},
        {"%", {3LL}, "%"},
        {"%@ – %@", {std::wstring(L"名"), 4ULL}, "名 – 4"},
        {"%d", {std::wstring(L"x")}, "%d"},
        {"", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(StringWithFormat(c.format, c.args), c.out);
    }
    EXPECT_EQ(StringWithFormatArgs("Loading_%i", 24), "Loading_24");
    EXPECT_GT(StringWidth("WWWW", Font::SystemFont(16)), StringWidth("WW", Font::SystemFont(16)));
    EXPECT_EQ(StringWidth("", Font::SystemFont(16)), 0);
}

}  // namespace
