// The macOS-branch program on a desktop: a window manager frames its windows and a tray host shows its icon.
// Its panels belong to the main window and stay over it, the main window opens on the screen and moves when
// dragged, the window manager's close takes the program's own road, and the tray brings the window back and
// quits. These roads need the desktop: they run in the roads' desktop variant.
#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "road_steps.h"

namespace {

using namespace mac_road;
using velkaro::testkit::TopWindow;

// The program's top-level window titled title, viewable, the top-most of them; nullopt when there is none.
std::optional<TopWindow> Titled(const std::vector<TopWindow>& windows, const std::string& title) {
    for (auto w = windows.rbegin(); w != windows.rend(); ++w) {
        if (w->viewable && w->title() == title) return *w;
    }
    return std::nullopt;
}

// The main window, viewable: named as the program is, as the Windows program names its own, and transient for no
// other window (a warning bears the program's name too); nullopt when it is not shown.
std::optional<TopWindow> MainOf(const std::vector<TopWindow>& windows) {
    for (const TopWindow& w : windows) {
        if (w.viewable && w.title() == "Velkaro" && w.transientFor == 0) return w;
    }
    return std::nullopt;
}

// Where a window lies in the stack, bottom 0 (-1 when it is not there).
int StackPlace(const std::vector<TopWindow>& windows, uint32_t id) {
    for (size_t i = 0; i < windows.size(); ++i) {
        if (windows[i].id == id) return static_cast<int>(i);
    }
    return -1;
}

class UserRoadDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        if (!velkaro::testkit::DesktopFromEnvironment()) GTEST_SKIP() << "a road of the desktop variant";
    }
    // The program started on its desktop (on a screen that shape sets, when given); its main window once the window
    // manager shows it.
    void Start(velkaro::testkit::RoadSettings settings = {}, const std::function<void(RoadOptions&)>& shape = {}) {
        t.StartWith(settings, shape);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(t.road->desktop());
        const auto windows = t.road->WaitWindows("the main window shown", [](const std::vector<TopWindow>& w) {
            return MainOf(w).has_value();
        });
        ASSERT_TRUE(windows);
        main = *MainOf(*windows);
        EXPECT_EQ(main.wmClass, "velkaro") << "the class of the Windows program's windows: " << main.describe();
    }
    // Drags the main window by its title bar by (dx, dy); the window where it came to rest.
    std::optional<TopWindow> DragMainBy(int dx, int dy) {
        // The title bar, between the window's left edge and the middle.
        const int grabX = main.frameGeometry.x + main.frameGeometry.w / 3;
        const int grabY = main.frameGeometry.y + main.extents[2] / 2;
        // A window manager on a loaded machine may take the start of a drag for a click and leave the window where
        // it was; a hand drags again, and so does the road, while the window has not moved at all.
        for (int attempt = 0; attempt < 3; ++attempt) {
            t.road->Drag(grabX, grabY, dx, dy);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            bool stirred = false;
            while (!stirred && std::chrono::steady_clock::now() < until) {
                const auto now = MainOf(t.road->ProgramWindows());
                stirred = now && (now->geometry.x != main.geometry.x || now->geometry.y != main.geometry.y);
                if (!stirred) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (stirred) break;
        }
        const auto moved = t.road->WaitWindows("the window moved by the drag", [&](const std::vector<TopWindow>& w) {
            const auto now = MainOf(w);
            return now && now->geometry.x == main.geometry.x + dx && now->geometry.y == main.geometry.y + dy;
        });
        if (!moved) return std::nullopt;
        return MainOf(*moved);
    }
    MacSteps t;
    TopWindow main;
};

// Each panel: a window of its own that belongs to the main window, titled, above it also after a click on the
// main window, modal where it must be answered first.
TEST_F(UserRoadDesktop, MacPanelsBelongToTheMainWindowAndStayOverIt) {
    Start();
    if (HasFatalFailure()) return;
    struct Panel {
        const char* entry;
        const char* title;
        const char* anchor;
    } panels[] = {{"About", "About", "versionNameLabel"},
                  {"Settings", "Settings", "closeMatrix"},
                  {"Access server", "Access server", "adrTextField"},
                  {"Collect logs", "Velkaro", "messageLabel"}};
    for (const Panel& p : panels) {
        SCOPED_TRACE(p.entry);
        ASSERT_TRUE(t.OpenMenuEntry(p.entry, [&](const UiSnapshot& s) { return s.byName(p.anchor) != nullptr; }));
        auto windows = t.road->WaitWindows(std::string(p.title) + " shown",
                                           [&](const std::vector<TopWindow>& w) { return Titled(w, p.title).has_value(); });
        ASSERT_TRUE(windows);
        TopWindow panel = *Titled(*windows, p.title);
        EXPECT_EQ(panel.transientFor, main.id) << panel.describe();
        EXPECT_TRUE(panel.managed);
        // Of a fixed size: no maximise, no resize.
        EXPECT_FALSE(panel.allows("_NET_WM_ACTION_MAXIMIZE_HORZ"));
        EXPECT_FALSE(panel.allows("_NET_WM_ACTION_RESIZE"));
        EXPECT_GT(StackPlace(*windows, panel.id), StackPlace(*windows, main.id));
        t.road->Screenshot(std::string("panel-") + p.entry);
        // A click on the main window, beside the panel: the panel stays over it.
        t.road->ClickAt(main.geometry.x + 10, main.geometry.y + main.geometry.h - 10);
        windows = t.road->WaitWindows("the main window active", [&](const std::vector<TopWindow>&) {
            const auto active = t.road->ActiveWindow();
            return active && active->id == main.id;
        });
        ASSERT_TRUE(windows);
        EXPECT_GT(StackPlace(*windows, panel.id), StackPlace(*windows, main.id)) << "the panel went behind";
        t.road->Screenshot(std::string("panel-") + p.entry + "-after-click");
        // Closed by its key, after a click on it gave it the keyboard again.
        const auto shown = t.road->WaitName(p.anchor);
        ASSERT_TRUE(shown);
        t.road->Click(*shown);
        ASSERT_TRUE(t.road->WaitWindows("the panel active again", [&](const std::vector<TopWindow>&) {
            const auto active = t.road->ActiveWindow();
            return active && active->id == panel.id;
        }));
        t.road->Key(keysym::Escape);
        ASSERT_TRUE(t.road->WaitGoneName(p.anchor));
    }
    t.QuitByMenu();
    t.ExpectCleanEnd();
}

// The main window opens on the screen with its title bar and close box in reach, and follows a drag of its
// title bar.
TEST_F(UserRoadDesktop, MacTheMainWindowOpensOnTheScreenAndMovesWhenDragged) {
    Start();
    if (HasFatalFailure()) return;
    EXPECT_TRUE(main.managed);
    EXPECT_TRUE(main.decorated()) << main.describe();
    EXPECT_GE(main.frameGeometry.y, 0) << "the title bar is above the screen: " << main.describe();
    EXPECT_GE(main.frameGeometry.x, 0) << main.describe();
    EXPECT_TRUE(main.allows("_NET_WM_ACTION_CLOSE"));
    t.road->Screenshot("desktop-start");
    ASSERT_TRUE(DragMainBy(150, 60));
    t.road->Screenshot("desktop-dragged");
    // What the window shows moved with it: a click on the search button there still searches.
    const auto search = t.road->WaitEnabledName("researchButton");
    ASSERT_TRUE(search);
    EXPECT_EQ(search->x - main.geometry.x >= 150, true) << search->describe();
    t.road->Click(*search);
    ASSERT_TRUE(t.road->WaitFor("the search running or ended", [](const UiSnapshot& s) {
        return Shows(s, "researchButton", "Stop searching") || Shows(s, "researchButton", "Search again");
    }));
    t.QuitByMenu();
    t.ExpectCleanEnd();
}

// The main window comes back where the user left it: dragged by its title bar, the program quit and started again,
// it opens at that place.
TEST_F(UserRoadDesktop, MacTheMainWindowComesBackWhereTheUserLeftIt) {
    Start();
    if (HasFatalFailure()) return;
    const auto moved = DragMainBy(-120, 50);
    ASSERT_TRUE(moved);
    t.road->Screenshot("place-left");
    t.QuitByMenu();
    t.ExpectCleanEnd();
    ASSERT_TRUE(t.road->Start()) << t.road->error();
    const auto again = t.road->WaitWindows("the main window where it was left", [&](const std::vector<TopWindow>& w) {
        const auto now = MainOf(w);
        return now && now->geometry.x == moved->geometry.x && now->geometry.y == moved->geometry.y;
    });
    ASSERT_TRUE(again);
    t.road->Screenshot("place-kept");
    t.QuitByMenu();
    t.ExpectCleanEnd();
}

// On a desktop of two monitors the tray's menu opens inside the work area of the tray's monitor: not into the panel
// that holds the tray, nor off the monitor.
TEST_F(UserRoadDesktop, MacTheTrayMenuStaysOffThePanelOnTwoMonitors) {
    const velkaro::testkit::TwoMonitorDesktop screens;
    Start({}, [&](RoadOptions& o) { screens.Apply(o, 1); });
    if (HasFatalFailure()) return;
    const auto icon = t.road->TrayIcon();
    ASSERT_TRUE(icon);
    const velkaro::testkit::ScreenRect monitor = screens.right.contains(icon->cx(), icon->cy()) ? screens.right : screens.left;
    const auto work = velkaro::testkit::XDesktop(t.road->display()).WorkArea();
    ASSERT_TRUE(work);
    const int x0 = std::max(monitor.x, work->x), y0 = std::max(monitor.y, work->y);
    const int x1 = std::min(monitor.x + monitor.w, work->x + work->w), y1 = std::min(monitor.y + monitor.h, work->y + work->h);
    const auto inside = [&](const UiNode& n) { return n.x >= x0 && n.y >= y0 && n.x + n.w <= x1 && n.y + n.h <= y1; };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(t.road->ClickTrayIcon(3));
        const auto menu = t.road->WaitFor("the tray's menu", [](const UiSnapshot& s) {
            const UiNode* quit = s.byTypeText("action", "Quit");
            return quit && quit->enabled() && s.popup();
        });
        ASSERT_TRUE(menu);
        // Judged where the X server has it.
        std::optional<UiSnapshot> placed;
        EXPECT_TRUE(velkaro::testkit::eventually(
            [&] {
                const UiSnapshot s = t.road->Snapshot();
                const UiNode* popup = s.popup();
                if (!popup || !t.road->XWindowOf(*popup)) return false;
                placed = s;
                return inside(*popup);
            },
            velkaro::testkit::kRoadWaitMs))
            << (placed && placed->popup() ? placed->popup()->describe() : std::string("no menu")) << " outside "
            << x0 << "," << y0 << " - " << x1 << "," << y1;
        if (placed) {
            for (const UiNode* item : placed->all([](const UiNode& n) { return n.type == "action"; })) {
                if (placed->windowOf(*item) != placed->popup()) continue;
                EXPECT_TRUE(inside(*item)) << item->describe();
            }
        }
        t.road->Screenshot("tray-menu-" + std::to_string(round));
        t.road->Key(keysym::Escape);
        ASSERT_TRUE(t.road->WaitFor("the tray's menu closed", [](const UiSnapshot& s) { return !s.popup(); }));
    }
    t.QuitByMenu();
    t.ExpectCleanEnd();
}

// The window manager's close, with the close action set to quit: the program ends as by its own Quit, cleanly.
TEST_F(UserRoadDesktop, MacTheWindowManagersCloseQuitsWhenSetTo) {
    velkaro::testkit::RoadSettings settings;
    settings.extra = "close-button-action=2\n";
    Start(settings);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(t.road->SendDeleteWindow(main));
    t.ExpectCleanEnd();
}

// With the close action set to minimise, the window manager's close minimises the window; the tray icon brings
// it back, so do the tray menu's Show and a second start of the program, and the tray's menu has Quit.
TEST_F(UserRoadDesktop, MacTheTrayBringsTheWindowBackAndQuits) {
    velkaro::testkit::RoadSettings settings;
    settings.extra = "close-button-action=1\n";
    Start(settings);
    if (HasFatalFailure()) return;
    const auto icon = t.road->TrayIcon();
    ASSERT_TRUE(icon);
    const velkaro::testkit::ScreenImage shot = t.road->Screenshot("tray-icon");
    // The icon shows the program's picture, not an empty square: more than one colour in it.
    std::vector<uint32_t> colours;
    for (int y = icon->y; y < icon->y + icon->h; ++y) {
        for (int x = icon->x; x < icon->x + icon->w; ++x) {
            const uint32_t c = shot.At(x, y);
            if (std::find(colours.begin(), colours.end(), c) == colours.end()) colours.push_back(c);
        }
    }
    EXPECT_GE(colours.size(), 3u) << "the tray icon is blank";

    for (const std::string how : {"the icon", "Show", "a second start"}) {
        SCOPED_TRACE(how);
        ASSERT_TRUE(t.road->SendDeleteWindow(main));
        ASSERT_TRUE(t.road->WaitWindows("the window minimised", [](const std::vector<TopWindow>& w) {
            return !MainOf(w).has_value();
        }));
        if (how == "the icon") {
            ASSERT_TRUE(t.road->ClickTrayIcon(1));
        } else if (how == "a second start") {
            EXPECT_EQ(t.road->RunAnother(), 0);
        } else {
            ASSERT_TRUE(t.road->ClickTrayIcon(3));
            const auto menu = t.road->WaitFor("the tray's menu", [](const UiSnapshot& s) {
                const UiNode* show = s.byTypeText("action", "Show Velkaro");
                return show && show->enabled() && s.byTypeText("action", "Quit") && s.popup();
            });
            ASSERT_TRUE(menu);
            t.road->Screenshot("tray-menu");
            t.road->Click(*menu->byTypeText("action", "Show Velkaro"));
        }
        const auto back = t.road->WaitWindows("the window back", [](const std::vector<TopWindow>& w) {
            return MainOf(w).has_value();
        });
        ASSERT_TRUE(back);
        ASSERT_TRUE(t.road->WaitEnabledName("researchButton"));
        t.road->Screenshot("tray-back-by-" + how.substr(how.rfind(' ') + 1));
    }
    ASSERT_TRUE(t.road->ClickTrayIcon(3));
    const auto menu = t.road->WaitFor("the tray's menu", [](const UiSnapshot& s) {
        const UiNode* quit = s.byTypeText("action", "Quit");
        return quit && quit->enabled() && s.popup();
    });
    ASSERT_TRUE(menu);
    t.road->Click(*menu->byTypeText("action", "Quit"));
    t.ExpectCleanEnd();
}

// The password panel belongs to the main window, has a title, opens with its field taking the keys and stays
// over the main window after a click on it; the disconnect question is modal and belongs to it too.
TEST_F(UserRoadDesktop, MacThePasswordPanelAndTheDisconnectQuestion) {
    t.own = std::make_unique<OwnTerminal>(MacSteps::PasswordOf(kPassword));
    ASSERT_TRUE(t.own->ok());
    Start(t.own->Settings());
    if (HasFatalFailure()) return;
    t.TypeAddressUpToTheEntry(OwnTerminal::kAddress);
    if (::testing::Test::HasFatalFailure()) return;
    auto windows = t.road->WaitWindows("the password panel shown", [](const std::vector<TopWindow>& w) {
        return Titled(w, "Connect to terminal").has_value();
    });
    ASSERT_TRUE(windows);
    const TopWindow entry = *Titled(*windows, "Connect to terminal");
    EXPECT_EQ(entry.transientFor, main.id) << entry.describe();
    t.road->Screenshot("desktop-entry");
    // A click on the main window (its Cancel is below the panel): the panel stays over it.
    t.road->ClickAt(main.geometry.x + 10, main.geometry.y + 40);
    windows = t.road->WaitWindows("the main window active", [&](const std::vector<TopWindow>&) {
        const auto active = t.road->ActiveWindow();
        return active && active->id == main.id;
    });
    ASSERT_TRUE(windows);
    EXPECT_GT(StackPlace(*windows, entry.id), StackPlace(*windows, main.id)) << "the panel went behind";
    // Back to it by a click: its field has the keys.
    const auto field = t.road->WaitName("messageLabel");
    ASSERT_TRUE(field);
    t.road->Click(*field);
    t.TypeIntoEntry(kPassword);
    t.ReturnClosingEntry();
    const auto connected = t.WaitConnected();
    ASSERT_TRUE(connected);

    t.road->Click(*connected->byName("cancelOrDisconnectButton"));
    windows = t.road->WaitWindows("the disconnect question shown", [](const std::vector<TopWindow>& w) {
        return Titled(w, "Disconnect").has_value();
    });
    ASSERT_TRUE(windows);
    const TopWindow question = *Titled(*windows, "Disconnect");
    EXPECT_EQ(question.transientFor, main.id) << question.describe();
    EXPECT_TRUE(question.modal()) << question.describe();
    t.road->Screenshot("desktop-question");
    const auto ok = t.road->WaitFor("the question's button", [](const UiSnapshot& s) {
        const UiNode* b = InWindowWith(s, "disconnectLabel", "okButton");
        return b && b->enabled();
    });
    ASSERT_TRUE(ok);
    t.road->Click(*InWindowWith(*ok, "disconnectLabel", "okButton"));
    ASSERT_TRUE(t.road->WaitFor("the search page again", [](const UiSnapshot& s) {
        return !s.byName("disconnectLabel") && s.byName("researchButton") && !s.byName("connectTitleLabel");
    }));
    t.QuitByMenu();
    t.ExpectCleanEnd();
}

}  // namespace
