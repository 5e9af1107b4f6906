// The Windows program driven as a user does: the real program on an Xvfb of the test's own, fake terminals on
// loopback, real clicks and keys, and only what its windows show.
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <tuple>
#include <vector>
#include <xcb/xcb.h>

#include "pattern_check.h"
#include "testkit/child.h"
#include "testkit/fake_access_server.h"
#include "testkit/fake_terminal.h"
#include "testkit/fake_terminal_control.h"
#include "testkit/fake_terminal_https.h"
#include "testkit/full_disk.h"
#include "testkit/pulse.h"
#include "testkit/tempdir.h"
#include "testkit/timing.h"
#include "testkit/tls_server.h"
#include "testkit/user_road.h"
#include "x11_input_window.h"

namespace {

namespace fs = std::filesystem;
namespace keysym = velkaro::testkit::keysym;
using velkaro::testkit::Child;
using velkaro::testkit::RoadOptions;
using velkaro::testkit::ScreenImage;
using velkaro::testkit::RoadSettings;
using velkaro::testkit::ShareTerminal;
using velkaro::testkit::TempDir;
using velkaro::testkit::UiNode;
using velkaro::testkit::UiSnapshot;
using velkaro::testkit::UserRoad;

constexpr const char* kRoom = "Velkaro Demo Room";
constexpr const char* kPassword = "1234";
// A 5.1 output's channels, in the order a surround card has them.
constexpr const char* kSurround51 = "front-left,front-right,rear-left,rear-right,front-center,lfe";

// ---- Reading the pages

bool Shows(const UiSnapshot& s, const char* name) { return s.byName(name) != nullptr; }

std::string TextOf(const UiSnapshot& s, const char* name) {
    const UiNode* n = s.byName(name);
    return n ? n->text : "<not shown>";
}

bool Enabled(const UiSnapshot& s, const char* name) {
    const UiNode* n = s.byName(name);
    return n && n->enabled();
}

// The page the main window shows, as its parts tell it.
std::string Page(const UiSnapshot& s) {
    if (Shows(s, "UIForm38")) return "failure";
    if (Shows(s, "UIForm9")) return "connected";
    if (Shows(s, "ConnectingForm")) return "connecting";
    if (Shows(s, "UIForm4") && Shows(s, "UIForm5")) return "devices";
    return "none";
}

// The password dialog: the modal window holding the password box.
bool PasswordDialog(const UiSnapshot& s) {
    const UiNode* edit = s.byName("EditCtrl4");
    return edit && s.modal() && s.windowOf(*edit) == s.modal();
}

RoadOptions Options(const RoadSettings& settings, std::vector<std::string> env = {}) {
    RoadOptions o;
    o.program = "velkaro-win";
    o.settings = settings;
    o.env = std::move(env);
    return o;
}

// ---- Moves of the user

// A click on a node, as a user clicks what is on the screen: on a desktop the window manager maps and places a
// window a moment after the program showed it, so the click waits until the node's window is where the program
// says and is what the pointer lands on there, and goes where the node is then (at the node's centre, or the same
// point of it as the given part of it).
void Tap(UserRoad& road, const UiNode& node, int button = 1) {
    if (!road.desktop()) {
        road.Click(node, button);
        return;
    }
    velkaro::testkit::XDesktop x(road.display());
    const int dx = node.cx() - node.x, dy = node.cy() - node.y;
    UiNode at = node;
    const bool there = velkaro::testkit::eventually(
        [&] {
            const UiSnapshot s = road.Snapshot();
            const UiNode* n = s.byId(node.id);
            if (!n && !node.text.empty()) n = s.byTypeText(node.type, node.text);
            if (!n) return false;
            at = *n;
            const UiNode* win = s.windowOf(*n);
            const auto top = x.TopAt(at.x + dx, at.y + dy);
            return top && top->pid == road.pid() &&
                   (!win || top->geometry == velkaro::testkit::ScreenRect{win->x, win->y, win->w, win->h});
        },
        velkaro::testkit::kRoadWaitMs);
    if (!there) {
        road.Screenshot("not-there");
        ADD_FAILURE() << "nothing of the program under " << at.describe();
    }
    road.ClickAt(at.x + dx, at.y + dy, button);
}

// Clicks a node and waits until its window has the keyboard: on a desktop the window manager gives it a moment
// after the click.
void ClickInto(UserRoad& road, const UiNode& node) {
    Tap(road, node);
    ASSERT_TRUE(road.WaitFor("the keyboard in the window of " + node.name, [&](const UiSnapshot& s) {
        const UiNode* n = s.byId(node.id);
        return n && s.windowOf(*n) && s.windowOf(*n)->active();
    }));
}

// Presses a key in the window of a node, as a user who clicked there first.
void KeyIn(UserRoad& road, const UiNode& node, uint32_t sym) {
    ASSERT_NO_FATAL_FAILURE(ClickInto(road, node));
    road.Key(sym);
}

// Clicks an edit and waits until it has the keyboard (on a desktop the window manager gives the focus a moment
// after the click), so that what is typed next lands there.
void FocusEdit(UserRoad& road, const UiNode& edit) {
    Tap(road, edit);
    ASSERT_TRUE(road.WaitFor("the keyboard in " + edit.name, [&](const UiSnapshot& s) {
        const UiNode* n = s.byName(edit.name);
        return n && n->focused() && s.windowOf(*n) && s.windowOf(*n)->active();
    }));
}

// The main window slides away above a top edge it is docked at once the pointer leaves it, and comes back when
// the pointer reaches the row it leaves, as a user does: the pointer goes onto the window (so that it does not
// slide away under the next click), and the window is waited for at its place.
void MainWindowDown(UserRoad& road) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        int moves = 0;
        // Polled without a failure of its own: a miss is tried again.
        const bool down = velkaro::testkit::eventually(
            [&] {
                const UiSnapshot now = road.Snapshot();
                const UiNode* title = now.byName("TitleName");
                if (!title) return false;
                const UiNode* window = now.windowOf(*title);
                if (!window) return false;
                // On the window where it is now (a slide may be under way), moving a little each time.
                const int y = title->y >= 0 ? title->cy() : std::max(0, window->y + window->h - 1);
                road.input().Move(title->cx() + (++moves % 2), y);
                return title->y >= 0;
            },
            attempt < 3 ? 10000 : velkaro::testkit::kRoadWaitMs);
        if (down) return;
        // Away from the window and back onto its row, as a hand that missed it does.
        road.input().Move(900, 600);
    }
    FAIL() << "the main window stays above the top edge";
}

void ClickName(UserRoad& road, const char* name) {
    ASSERT_NO_FATAL_FAILURE(MainWindowDown(road));
    const auto node = road.WaitEnabledName(name);
    ASSERT_TRUE(node) << name;
    Tap(road, *node);
}

// Searches, waits for its end with count terminals, and opens the found group when it is closed.
void Search(UserRoad& road, int count) {
    ASSERT_NO_FATAL_FAILURE(ClickName(road, "Button32"));
    const std::string group = "Found devices (" + std::to_string(count) + ")";
    const auto ended = road.WaitFor("the search ended with " + group, [&](const UiSnapshot& s) {
        return TextOf(s, "Button32") == "Search again" && s.byText(group);
    });
    ASSERT_TRUE(ended);
}

// The device row of name: its painted name, and the connect button painted at the row's right end.
std::optional<UiNode> ConnectButtonOf(UserRoad& road, const std::string& name) {
    auto s = road.Snapshot();
    if (!s.byTypeText("painted", name)) {
        if (const UiNode* group = s.containing("Found devices (")) Tap(road, *group);
    }
    const auto listed = road.WaitFor(name + " listed", [&](const UiSnapshot& x) {
        return x.byTypeText("painted", name) != nullptr;
    });
    if (!listed) return std::nullopt;
    const UiNode* row = listed->byTypeText("painted", name);
    const UiNode* best = nullptr;
    for (const UiNode* n : listed->all([&](const UiNode& n) {
             return n.type == "painted" && n.cls == "image" && n.x > row->x + row->w && n.cy() > row->y - 20 &&
                    n.cy() < row->y + row->h + 30;
         })) {
        if (!best || n->x > best->x) best = n;
    }
    if (!best) {
        ADD_FAILURE() << "no connect button beside " << name << "\n" << listed->dump();
        return std::nullopt;
    }
    return *best;
}

// Types into the password box of the open dialog and confirms with Enter (beforeEnter runs just before).
void EnterPassword(UserRoad& road, const std::string& text, const std::function<void()>& beforeEnter = {}) {
    const auto shown = road.WaitFor("the password dialog", PasswordDialog);
    ASSERT_TRUE(shown);
    ASSERT_NO_FATAL_FAILURE(FocusEdit(road, *shown->byName("EditCtrl4")));
    road.Type(text);
    ASSERT_TRUE(road.WaitFor("the connect button enabled", [](const UiSnapshot& s) {
        return PasswordDialog(s) && Enabled(s, "Button20");
    }));
    if (beforeEnter) beforeEnter();
    road.Key(keysym::Return);
}

void WaitPage(UserRoad& road, const std::string& page) {
    ASSERT_TRUE(road.WaitFor("the " + page + " page", [&](const UiSnapshot& s) { return Page(s) == page; }));
}

// The menu entry of that text, clicked in the menu the ≡ button opens.
// Opens the menu with the ≡ button. Without a window manager the click's own activation of the main window can
// reach the menu after it opened, which closes it again: the user then clicks once more.
void OpenMenu(UserRoad& road) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        ASSERT_NO_FATAL_FAILURE(ClickName(road, "SettingBtn"));
        if (velkaro::testkit::eventually([&] { return Shows(road.Snapshot(), "SysMenu"); }, 10000)) return;
    }
    FAIL() << "the menu did not open";
}

void ChooseMenu(UserRoad& road, const std::string& entry) {
    ASSERT_NO_FATAL_FAILURE(OpenMenu(road));
    const auto item = road.WaitFor("the menu entry " + entry, [&](const UiSnapshot& s) {
        const UiNode* n = s.byTypeText("item", entry);
        return n && n->enabled();
    });
    ASSERT_TRUE(item);
    Tap(road, *item->byTypeText("item", entry));
}

// Exit from the menu: the program ends with 0 and leaves nothing behind.
void Quit(UserRoad& road) {
    ASSERT_NO_FATAL_FAILURE(ChooseMenu(road, "Exit"));
    EXPECT_EQ(road.WaitExit(), 0);
    EXPECT_EQ(road.WaitNoLeftovers(), std::vector<std::string>{});
}

// Connects to the listed terminal through its row, with a wrong password first when asked.
void ConnectWithPassword(UserRoad& road, const std::string& name, bool wrongFirst) {
    const auto button = ConnectButtonOf(road, name);
    ASSERT_TRUE(button);
    Tap(road, *button);
    const auto dialog = road.WaitFor("the password dialog", PasswordDialog);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(TextOf(*dialog, "Static11"), "Connect to the device");
    EXPECT_EQ(TextOf(*dialog, "Static17"), "Device name:");
    EXPECT_EQ(TextOf(*dialog, "Static20"), name);
    EXPECT_EQ(TextOf(*dialog, "Static21"), "127.0.0.2");
    EXPECT_EQ(TextOf(*dialog, "Static22"), "The device requires a password.");
    EXPECT_FALSE(Enabled(*dialog, "Button20")) << "nothing typed yet";
    road.Screenshot("password");
    if (wrongFirst) {
        ASSERT_NO_FATAL_FAILURE(EnterPassword(road, "wrong-one"));
        const auto retry = road.WaitFor("the retry tip", [](const UiSnapshot& s) {
            return PasswordDialog(s) && TextOf(s, "Static22") == "Incorrect password. Attempts left: 2.";
        });
        ASSERT_TRUE(retry);
        EXPECT_EQ(TextOf(*retry, "Static11"), "Verification failed");
        road.Screenshot("retry-tip");
    }
    ASSERT_NO_FATAL_FAILURE(EnterPassword(road, kPassword));
    const auto connected = road.WaitFor("the connected page", [](const UiSnapshot& s) {
        return Page(s) == "connected" && !PasswordDialog(s) && Enabled(s, "Button3");
    });
    ASSERT_TRUE(connected);
    EXPECT_EQ(TextOf(*connected, "Static4"), "Connected");
    EXPECT_EQ(TextOf(*connected, "Static8"), name);
    EXPECT_EQ(TextOf(*connected, "Static9"), "127.0.0.2");
    EXPECT_EQ(TextOf(*connected, "Button3"), "Start sharing");
    EXPECT_TRUE(Enabled(*connected, "Button6")) << "Disconnect";
}

// Disconnect and its confirmation (its picture saved as step when given): back on the device list.
void Disconnect(UserRoad& road, const char* step = nullptr) {
    ASSERT_NO_FATAL_FAILURE(ClickName(road, "Button6"));
    const auto confirm = road.WaitFor("the disconnect confirmation", [](const UiSnapshot& s) {
        return s.modal() && Enabled(s, "Button15");
    });
    ASSERT_TRUE(confirm);
    EXPECT_EQ(TextOf(*confirm, "Button15"), "Disconnect from the device");
    if (step) road.Screenshot(step);
    Tap(road, *confirm->byName("Button15"));
    ASSERT_NO_FATAL_FAILURE(WaitPage(road, "devices"));
}

// The lines of the program's logs (its own, the service component's and the projection client's) marked as errors:
// none on a road where nothing goes wrong.
std::vector<std::string> ErrorLines(UserRoad& road) {
    std::vector<std::string> lines;
    for (const std::string& root : {road.supportDir() + "/log"}) {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
            if (!it->is_regular_file(ec)) continue;
            std::ifstream in(it->path());
            for (std::string line; std::getline(in, line);) {
                if (line.find("[ERROR]") != std::string::npos || line.find("][Err][") != std::string::npos) {
                    lines.push_back(it->path().filename().string() + ": " + line);
                }
            }
        }
    }
    return lines;
}

// ---- The shared pictures

// Why a decoded picture does not show the painter's picture: its four blocks in their colours within the encoder's
// loss, and its square on the band. Empty when it does.
std::string PainterFault(const ScreenImage& p) {
    const velkaro::demo::RgbPicture picture{p.width, p.height, p.rgb};
    return velkaro::demo::PatternMismatch(picture, 24);
}

// The first picture the terminal kept from number from on (PicturesSoFar before the painter began) that shows the
// painter's picture: empty when one comes within the road's wait, else why not, with the terminal's count of the
// pictures it kept meanwhile and the last one's fault.
std::string PainterPictureFrom(ShareTerminal& terminal, size_t from) {
    std::string last;
    if (velkaro::testkit::FirstSharedPictureWithout(terminal.frames, from, PainterFault, velkaro::testkit::kRoadWaitMs,
                                                    &last) >= 0)
        return "";
    return "no decoded picture shows the painter's blocks: " +
           std::to_string(velkaro::testkit::PicturesSoFar(terminal.frames) - from) +
           " pictures kept since the painter began, the last " + last + "\n" + terminal.child().output();
}

std::string Built(const std::string& file) {
    const char* build = std::getenv("VELKARO_BUILD_DIR");
    return std::string(build ? build : ".") + "/" + file;
}

// ---- The main road

TEST(UserRoad, WinPasswordShareAndQuit) {
    TempDir dir;
    // The share's first pictures kept, and the newest ones whatever came before.
    ShareTerminal terminal(dir.path(), "127.0.0.2", {"--pictures", "8", "--latest", "240"},
                           {std::string("VELKARO_DEMO_PASSWORD=") + kPassword});
    ASSERT_TRUE(terminal.ok()) << terminal.child().output();
    UserRoad road(Options(terminal.Settings()));
    ASSERT_TRUE(road.Start()) << road.error();

    // 1. Start: no search runs, the prompt says how to start one.
    const auto start = road.WaitFor("the device list", [](const UiSnapshot& s) {
        return Page(s) == "devices" && Enabled(s, "Button32");
    });
    ASSERT_TRUE(start);
    EXPECT_EQ(TextOf(*start, "TitleName"), "Velkaro");
    EXPECT_EQ(TextOf(*start, "Button32"), "Search");
    EXPECT_EQ(TextOf(*start, "Static112"), "Click Search to find devices.");
    EXPECT_FALSE(Shows(*start, "Animate3")) << "no search animation before a search";
    road.Screenshot("start");

    ASSERT_NO_FATAL_FAILURE(Search(road, 1));
    const auto found = road.Snapshot();
    // "Found 1 devices": the count sits between its words.
    const UiNode* before = found.byName("Static114");
    const UiNode* count = found.byName("Static113");
    const UiNode* after = found.byName("Static115");
    ASSERT_TRUE(before && count && after) << found.dump();
    EXPECT_EQ(count->text, "1");
    EXPECT_FALSE(Shows(found, "Static112"));
    road.Screenshot("search");

    // 2 and 3. Open the found terminal, a wrong password (the retry tip), then the right one.
    ASSERT_NO_FATAL_FAILURE(ConnectWithPassword(road, kRoom, true));
    EXPECT_EQ(TextOf(road.Snapshot(), "TitleName"), "Device");
    road.Screenshot("connected");

    // Minimising never ends the connection. On a desktop the window goes to the tray and its icon brings it back.
    ASSERT_NO_FATAL_FAILURE(ClickName(road, "minBtn"));
    if (road.desktop()) {
        // The window manager takes the window out of sight; the user brings it back from the tray.
        ASSERT_TRUE(road.WaitGoneName("TitleName")) << "hidden in the tray";
        ASSERT_TRUE(road.ClickTrayIcon());
        ASSERT_TRUE(road.WaitName("TitleName"));
    }
    EXPECT_TRUE(road.running());
    ASSERT_NO_FATAL_FAILURE(WaitPage(road, "connected"));

    // 4. Share: the painter's picture reaches the terminal.
    ASSERT_NO_FATAL_FAILURE(ClickName(road, "Button3"));
    const auto sharing = road.WaitFor("sharing", [](const UiSnapshot& s) {
        return Enabled(s, "StopShare") && TextOf(s, "Static4") == "Sharing";
    });
    ASSERT_TRUE(sharing);
    road.Screenshot("sharing");
    // Fine detail in colour reaches the room as the program's own capture converts it: each 2 x 2 block's colour the
    // mean of its pixels (a checkerboard of red and blue pixels shows purple, not the red of one pixel).
    EXPECT_EQ(velkaro::testkit::SharedFineColourFault(road, terminal.frames, true), "");
    road.Screenshot("checker-shared");
    {
        // The painter's windows go over the program's: what is shared is its picture alone. It is judged in the
        // pictures decoded from then on, however long the steps before took.
        const size_t from = velkaro::testkit::PicturesSoFar(terminal.frames);
        Child painter(Built("out/velkaro-demo-painter"), {}, {"DISPLAY=" + road.display()});
        ASSERT_FALSE(painter.WaitLine("painting", velkaro::testkit::kRoadWaitMs).empty()) << painter.output();
        EXPECT_EQ(PainterPictureFrom(terminal, from), "");
        road.Screenshot("painter-shared");
    }

    // 5. Stop, disconnect and quit.
    ASSERT_NO_FATAL_FAILURE(ClickName(road, "StopShare"));
    ASSERT_TRUE(road.WaitFor("sharing stopped", [](const UiSnapshot& s) {
        return Enabled(s, "Button3") && !Shows(s, "StopShare") && TextOf(s, "Static4") == "Connected";
    }));
    road.Screenshot("stopped");
    ASSERT_NO_FATAL_FAILURE(Disconnect(road, "disconnect-question"));
    road.Screenshot("disconnected");
    ASSERT_NO_FATAL_FAILURE(Quit(road));
    // A wrong password, a share and its end are no errors.
    EXPECT_EQ(ErrorLines(road), std::vector<std::string>{});
    // Nothing of the share came after its stop.
    EXPECT_FALSE(terminal.child().WaitLine("client quit", velkaro::testkit::kRoadWaitMs).empty());
    EXPECT_EQ(terminal.child().output().find("after the stop"), std::string::npos) << terminal.child().output();
}

// ---- The sharing frame

// The program's frame round the shared screen while it is up: its window, as the X server and any window manager
// see it.
std::optional<velkaro::testkit::TopWindow> SharingFrame(const std::vector<velkaro::testkit::TopWindow>& windows,
                                                        const RoadOptions& o) {
    for (const auto& w : windows) {
        if (w.viewable && w.geometry == velkaro::testkit::ScreenRect{0, 0, o.screenWidth, o.screenHeight}) return w;
    }
    return std::nullopt;
}

// The frame marks the shared screen for the user alone: a band along the edges above every window, which no
// window manager takes, that lets clicks and keys through to the window beneath, never takes the focus, and is
// not in the pictures the terminal decodes, with and without a window manager.
TEST(UserRoad, WinSharingFrameIsForTheUserOnly) {
    TempDir dir;
    ShareTerminal terminal(dir.path(), "127.0.0.2", {"--pictures", "8", "--latest", "240"},
                           {std::string("VELKARO_DEMO_PASSWORD=") + kPassword});
    ASSERT_TRUE(terminal.ok()) << terminal.child().output();
    UserRoad road(Options(terminal.Settings()));
    ASSERT_TRUE(road.Start()) << road.error();
    const RoadOptions& o = road.options();
    ASSERT_NO_FATAL_FAILURE(Search(road, 1));
    ASSERT_NO_FATAL_FAILURE(ConnectWithPassword(road, kRoom, false));
    ASSERT_NO_FATAL_FAILURE(ClickName(road, "Button3"));
    ASSERT_TRUE(road.WaitFor("sharing", [](const UiSnapshot& s) { return Enabled(s, "StopShare"); }));
    const auto shown = road.WaitWindows("the sharing frame", [&](const auto& w) { return SharingFrame(w, o).has_value(); });
    ASSERT_TRUE(shown);
    const auto frame = *SharingFrame(*shown, o);
    EXPECT_TRUE(frame.overrideRedirect) << frame.describe();
    EXPECT_FALSE(frame.managed);
    EXPECT_TRUE(frame.inputShapeEmpty);
    EXPECT_FALSE(frame.acceptsFocus);
    EXPECT_TRUE(frame.boundingShaped);
    EXPECT_TRUE(frame.showsAt(1, o.screenHeight / 2) && frame.showsAt(o.screenWidth / 2, o.screenHeight - 2));
    EXPECT_FALSE(frame.showsAt(3, o.screenHeight / 2) || frame.showsAt(o.screenWidth / 2, o.screenHeight / 2));
    const auto active = road.ActiveWindow();
    EXPECT_TRUE(!active || active->id != frame.id) << "the frame took the focus";
    road.Screenshot("frame-shown");

    // A window of another program under the left edge, raised over everything: the frame is back above it, and a
    // click on it and the keys after it reach that window.
    EXPECT_EQ(road.InputGoesThrough(frame, 380, "frame-click-through"), "");

    // The painter's windows go over the whole screen: the user sees the frame round them, the terminal the
    // painter's picture without it.
    {
        const size_t from = velkaro::testkit::PicturesSoFar(terminal.frames);
        Child painter(Built("out/velkaro-demo-painter"), {}, {"DISPLAY=" + road.display()});
        ASSERT_FALSE(painter.WaitLine("painting", velkaro::testkit::kRoadWaitMs).empty()) << painter.output();
        EXPECT_TRUE(velkaro::testkit::eventually(
            [&] { return velkaro::testkit::GrabScreen(road.display()).At(1, o.screenHeight / 4) == velkaro::testkit::kSharingFrameRgb; },
            velkaro::testkit::kRoadWaitMs))
            << "the frame is above the painter's windows";
        EXPECT_EQ(PainterPictureFrom(terminal, from), "");
        const size_t seen = velkaro::testkit::PicturesSoFar(terminal.frames);
        EXPECT_EQ(velkaro::testkit::SharedPicturesFault(terminal.frames, seen, 5, velkaro::testkit::kRoadWaitMs), "");
        road.Screenshot("frame-over-the-painter");
    }
    EXPECT_EQ(velkaro::testkit::SharedPicturesFault(terminal.frames, 0, 3, velkaro::testkit::kRoadWaitMs), "")
        << "the first pictures of the share show the desktop";

    // Stopped: the frame goes.
    ASSERT_NO_FATAL_FAILURE(ClickName(road, "StopShare"));
    ASSERT_TRUE(road.WaitFor("sharing stopped", [](const UiSnapshot& s) { return Enabled(s, "Button3"); }));
    EXPECT_TRUE(road.WaitWindows("the frame gone", [&](const auto& w) { return !SharingFrame(w, o); }));
    road.Screenshot("frame-gone");
    // Shown without being asked to take the focus it never takes: the toolkit has nothing to warn of.
    EXPECT_EQ(road.Output().find("requestActivate()"), std::string::npos) << road.Output();
    ASSERT_NO_FATAL_FAILURE(Disconnect(road));
    ASSERT_NO_FATAL_FAILURE(Quit(road));
}

// ---- Two monitors and the pointer

// The program's frame round a monitor: a shaped window of its place and size.
std::optional<velkaro::testkit::TopWindow> FrameAround(const std::vector<velkaro::testkit::TopWindow>& windows,
                                                       const velkaro::testkit::ScreenRect& monitor) {
    for (const auto& w : windows) {
        if (w.viewable && w.boundingShaped && w.geometry == monitor) return w;
    }
    return std::nullopt;
}

// On a desktop of two monitors, the program's window on the right one and the left one primary: the terminal is
// sent the left monitor alone at its size, which the frame marks, and nothing of the right one; the pointer shows in
// the pictures where it is, at its hot spot; and once the right monitor is made primary during the share, it is
// the one sent, the frame round it.
TEST(UserRoad, WinTwoMonitorsTheSharedOneIsThePrimaryOneWithThePointer) {
    TempDir dir;
    const velkaro::testkit::TwoMonitorDesktop screens;
    // Every picture kept, one a second (a terminal that asks few frames): its decoder keeps up under the race check.
    ShareTerminal terminal(dir.path(), "127.0.0.2", {"--pictures", "100000", "--fps", "5"},
                           {std::string("VELKARO_DEMO_PASSWORD=") + kPassword});
    ASSERT_TRUE(terminal.ok()) << terminal.child().output();
    RoadOptions options = Options(terminal.Settings());
    // The program opens its window on the primary monitor: the right one, until the left one is made primary.
    screens.Apply(options, 1);
    UserRoad road(options);
    ASSERT_TRUE(road.Start()) << road.error();
    ASSERT_TRUE(screens.Paint(road.display()));
    ASSERT_TRUE(road.WaitEnabledName("Button32"));
    ASSERT_TRUE(road.MakePrimaryMonitor(0)) << road.error();
    const auto main = road.WaitFor("the main window on the right monitor", [&](const UiSnapshot& s) {
        const UiNode* title = s.byName("TitleName");
        return title && s.windowOf(*title) && screens.right.contains(s.windowOf(*title)->cx(), s.windowOf(*title)->cy());
    });
    ASSERT_TRUE(main);
    ASSERT_NO_FATAL_FAILURE(Search(road, 1));
    ASSERT_NO_FATAL_FAILURE(ConnectWithPassword(road, kRoom, false));
    ASSERT_NO_FATAL_FAILURE(ClickName(road, "Button3"));
    ASSERT_TRUE(road.WaitFor("sharing", [](const UiSnapshot& s) { return Enabled(s, "StopShare"); }));
    EXPECT_TRUE(road.WaitWindows("the frame round the left monitor",
                                 [&](const auto& w) { return FrameAround(w, screens.left).has_value(); }));
    road.Screenshot("two-left-shared");

    // The left monitor alone, at its size: every picture so far and the ones after them.
    const auto left = [&](const ScreenImage& p) { return screens.LeftFault(p); };
    std::string last;
    ASSERT_GE(velkaro::testkit::FirstSharedPictureWithout(terminal.frames, 0, left, velkaro::testkit::kRoadWaitMs, &last), 0) << last;
    const size_t shown = velkaro::testkit::PicturesSoFar(terminal.frames);
    EXPECT_EQ(velkaro::testkit::SharedPicturesFault(terminal.frames, 0, shown + 5, velkaro::testkit::kRoadWaitMs, left), "");

    // The pointer at two places of the left monitor: each picture shows it there, and not at the other place.
    const std::array<std::pair<int, int>, 2> places{{{200, 300}, {760, 500}}};
    const std::array<uint32_t, 2> under{screens.BandAt(places[0].first), screens.BandAt(places[1].first)};
    for (size_t i = 0; i < places.size(); ++i) {
        SCOPED_TRACE("the pointer at " + std::to_string(places[i].first) + "," + std::to_string(places[i].second));
        road.input().Move(places[i].first, places[i].second);
        const auto pointer = velkaro::testkit::PointerImageOf(road.display());
        ASSERT_TRUE(pointer);
        ASSERT_EQ(pointer->x, places[i].first);
        const size_t other = 1 - i;
        const auto there = [&](const ScreenImage& p) -> std::string {
            const double at = velkaro::testkit::PointerShownShare(p, screens.left, *pointer, places[i].first,
                                                                  places[i].second, under[i]);
            const double elsewhere = velkaro::testkit::PointerShownShare(p, screens.left, *pointer, places[other].first,
                                                                         places[other].second, under[other]);
            if (at < 0.6) return "the pointer shows there in " + std::to_string(static_cast<int>(at * 100)) + " %";
            if (elsewhere > 0.1) return "a pointer at the other place";
            return screens.LeftFault(p);
        };
        const size_t from = velkaro::testkit::PicturesSoFar(terminal.frames);
        EXPECT_GE(velkaro::testkit::FirstSharedPictureWithout(terminal.frames, from, there, velkaro::testkit::kRoadWaitMs, &last), 0) << last;
        road.Screenshot("two-pointer-" + std::to_string(i + 1));
    }

    // The cursor changed during the share to one made after the share began, and back, each by a program that
    // leaves at once (as the root cursor of xsetroot is made): from the first picture that shows the pointer at its
    // new place, every picture shows it there as the X server shows it (the hand, the animated watch, the arrow),
    // never the standard arrow in the hand's or the watch's place, and none at the place before.
    const struct {
        const char* cursor;
        int x, y;
    } changes[] = {{"hand2", 420, 180}, {"watch", 160, 420}, {"left_ptr", 620, 420}};
    std::pair<int, int> before = places[1];
    for (const auto& change : changes) {
        SCOPED_TRACE(std::string("the cursor changed to ") + change.cursor);
        Child set("/usr/bin/xsetroot", {"-cursor_name", change.cursor}, {"DISPLAY=" + road.display()});
        ASSERT_EQ(set.Wait(velkaro::testkit::kRoadWaitMs), 0) << set.output();
        road.input().Move(change.x, change.y);
        // Between two pictures of an animated cursor the server may give an empty one of none.
        std::optional<velkaro::testkit::PointerImage> pointer;
        ASSERT_TRUE(velkaro::testkit::eventually(
            [&] {
                pointer = velkaro::testkit::PointerImageOf(road.display());
                return pointer && std::any_of(pointer->argb.begin(), pointer->argb.end(), [](uint32_t p) { return p != 0; });
            },
            velkaro::testkit::kRoadWaitMs))
            << "the X server shows no cursor";
        const uint32_t under = screens.BandAt(change.x), underBefore = screens.BandAt(before.first);
        const auto there = [&](const ScreenImage& p) -> std::string {
            const double at = velkaro::testkit::PointerShownShare(p, screens.left, *pointer, change.x, change.y, under);
            if (at < 0.6) return "the cursor shows at its place in " + std::to_string(static_cast<int>(at * 100)) + " %";
            if (velkaro::testkit::PointerMarkPixels(p, screens.left, before.first, before.second, underBefore) > 5)
                return "a pointer at the place before";
            return screens.LeftFault(p);
        };
        const size_t from = velkaro::testkit::PicturesSoFar(terminal.frames);
        const int first = velkaro::testkit::FirstSharedPictureWithout(terminal.frames, from, there, velkaro::testkit::kRoadWaitMs, &last);
        ASSERT_GE(first, 0) << last;
        // A picture a second comes of a screen at rest; the screen's own picture holds no cursor to look at.
        EXPECT_EQ(velkaro::testkit::SharedPicturesFault(terminal.frames, static_cast<size_t>(first), 4,
                                                        velkaro::testkit::kRoadWaitMs, there),
                  "");
        before = {change.x, change.y};
    }

    // The right monitor made primary: the frame goes round it and its pictures are sent, nothing of the left one.
    ASSERT_TRUE(road.MakePrimaryMonitor(1)) << road.error();
    EXPECT_TRUE(road.WaitWindows("the frame round the right monitor",
                                 [&](const auto& w) { return FrameAround(w, screens.right).has_value() && !FrameAround(w, screens.left); }));
    const auto right = [&](const ScreenImage& p) { return screens.RightFault(p); };
    road.Screenshot("two-right-primary");
    const size_t switched = velkaro::testkit::PicturesSoFar(terminal.frames);
    const int first = velkaro::testkit::FirstSharedPictureWithout(terminal.frames, switched, right, velkaro::testkit::kRoadWaitMs, &last);
    ASSERT_GE(first, 0) << last;
    EXPECT_EQ(velkaro::testkit::SharedPicturesFault(terminal.frames, static_cast<size_t>(first), 5,
                                                    velkaro::testkit::kRoadWaitMs, right),
              "");
    road.Screenshot("two-right-shared");

    ASSERT_NO_FATAL_FAILURE(ClickName(road, "StopShare"));
    ASSERT_TRUE(road.WaitFor("sharing stopped", [](const UiSnapshot& s) { return Enabled(s, "Button3"); }));
    EXPECT_TRUE(road.WaitWindows("the frame gone", [&](const auto& w) { return !FrameAround(w, screens.right); }));
    ASSERT_NO_FATAL_FAILURE(Disconnect(road));
    ASSERT_NO_FATAL_FAILURE(Quit(road));
    EXPECT_EQ(ErrorLines(road), std::vector<std::string>{});
}

// ---- The menu, by mouse

// Waits for the window that shows name, closes it with closer (a button's name, or "" for Esc) and waits until
// it is gone.
void OpenAndClose(UserRoad& road, const std::string& entry, const char* shown, const char* closer,
                  const std::string& step, const char* focus) {
    SCOPED_TRACE(entry + (closer[0] ? std::string(" by ") + closer : std::string(" by Esc")));
    ASSERT_NO_FATAL_FAILURE(ChooseMenu(road, entry));
    const auto open = road.WaitFor(entry + " open", [&](const UiSnapshot& s) { return Shows(s, shown); });
    ASSERT_TRUE(open);
    EXPECT_FALSE(Shows(*open, "SysMenu")) << "the menu closed on its choice";
    road.Screenshot(step);
    if (closer[0]) {
        const auto button = road.WaitEnabledName(closer);
        ASSERT_TRUE(button);
        Tap(road, *button);
    } else {
        // Keys go to the window the user clicked into (a part of it that does nothing of its own).
        ASSERT_NO_FATAL_FAILURE(KeyIn(road, *open->byName(focus), keysym::Escape));
    }
    ASSERT_TRUE(road.WaitGoneName(shown)) << entry;
}

// The names an archive holds, as the system's unzip lists them.
std::vector<std::string> ArchiveEntries(const std::string& archive) {
    Child list("/usr/bin/unzip", {"-Z1", archive}, {});
    EXPECT_EQ(list.Wait(velkaro::testkit::kRoadWaitMs), 0) << list.output();
    std::vector<std::string> names = list.outputLines();
    return names;
}

// Collect logs from the menu: its window tells of the collection, then names the archive in the user's data folder,
// which holds the program's logs and the crash reporter's report; the reporter asks nothing (its window, centred on
// the screen, never comes). closer (a button's name, "" for Esc) closes the window the result is told in.
void CollectLogs(UserRoad& road, const char* closer, const std::string& step) {
    // The crash reporter keeps its report in the user's data folder, the road's own: roads side by side never
    // meet there.
    constexpr const char* kWaitText = "Collecting logs, please wait...";
    const std::string kSaved = "The logs are saved in ";
    ASSERT_NO_FATAL_FAILURE(ChooseMenu(road, "Collect logs"));
    const auto told = road.WaitFor("the archive named", [&](const UiSnapshot& s) {
        return s.containing(kSaved) != nullptr;
    });
    ASSERT_TRUE(told);
    EXPECT_FALSE(told->byText(kWaitText)) << "told in the window that told of the collection";
    const std::string archive = told->containing(kSaved)->text.substr(kSaved.size());
    EXPECT_EQ(archive.rfind(road.supportDir() + "/Velkaro_Log_", 0), 0u) << archive;
    const ScreenImage shot = road.Screenshot(step);
    const RoadOptions& o = road.options();
    EXPECT_EQ(shot.At(o.screenWidth / 2 + 200, o.screenHeight / 2 - 192), 0x000000u)
        << "the crash reporter's window showed";
    if (road.desktop()) {
        // A window manager places that window where it likes: none of another program is up.
        for (const auto& w : road.TopWindows()) {
            EXPECT_FALSE(w.viewable && w.pid != road.pid() && std::abs(w.geometry.w - 580) <= 8 &&
                         std::abs(w.geometry.h - 400) <= 8)
                << "the crash reporter's window showed: " << w.describe();
        }
    }
    const std::vector<std::string> entries = ArchiveEntries(archive);
    const auto holds = [&](const std::string& prefix) {
        return std::any_of(entries.begin(), entries.end(), [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
    };
    EXPECT_TRUE(holds("log/Velkaro.log")) << ::testing::PrintToString(entries);
    // The program's own log is the user's, in the data folder; nothing of it beside the program, shared by every
    // user who runs it.
    EXPECT_TRUE(fs::exists(road.supportDir() + "/log/Velkaro.log"));
    EXPECT_FALSE(fs::exists(road.programDir() + "/log")) << "a log folder beside the program";
    EXPECT_TRUE(holds("log/QorQX.log")) << ::testing::PrintToString(entries);
    EXPECT_TRUE(holds("log/keltoLog/kelto_sarvoclient")) << ::testing::PrintToString(entries);
    EXPECT_TRUE(holds("report/")) << ::testing::PrintToString(entries);
    // The reporter's archive went into the collected one; nothing of it or of the reporter is beside the program.
    EXPECT_EQ(road.NewBesideTheProgram(), std::vector<std::string>{});
    const UiNode* text = told->containing(kSaved);
    const UiNode* window = told->windowOf(*text);
    ASSERT_TRUE(window);
    if (closer[0]) {
        const UiNode* button = nullptr;
        for (const UiNode* n : told->inWindow(*window)) {
            if (n->name == closer) button = n;
        }
        ASSERT_TRUE(button) << told->dump();
        Tap(road, *button);
    } else {
        ASSERT_NO_FATAL_FAILURE(KeyIn(road, *text, keysym::Escape));
    }
    ASSERT_TRUE(road.WaitFor("the archive's window closed", [&](const UiSnapshot& s) {
        return s.containing(kSaved) == nullptr;
    }));
}

TEST(UserRoad, WinMenuWalk) {
    TempDir dir;
    // The folder the collected logs go to is shown in no file manager here.
    UserRoad road(Options(RoadSettings{}, {"PATH=" + dir.path()}));
    ASSERT_TRUE(road.Start()) << road.error();
    ASSERT_TRUE(road.WaitEnabledName("SettingBtn"));

    // The menu opens and closes again without a choice: by Esc, and by a click elsewhere.
    ASSERT_NO_FATAL_FAILURE(OpenMenu(road));
    auto menu = road.WaitName("SysMenu");
    ASSERT_TRUE(menu);
    road.Screenshot("menu");
    road.Move(*menu);
    // The menu takes the keyboard as it pops up.
    ASSERT_TRUE(road.WaitFor("the menu active", [](const UiSnapshot& s) {
        const UiNode* list = s.byName("SysMenu");
        return list && s.windowOf(*list) && s.windowOf(*list)->active();
    }));
    road.Key(keysym::Escape);
    ASSERT_TRUE(road.WaitGoneName("SysMenu"));
    ASSERT_NO_FATAL_FAILURE(OpenMenu(road));
    ASSERT_NO_FATAL_FAILURE(ClickName(road, "Button32"));
    ASSERT_TRUE(road.WaitGoneName("SysMenu")) << "a click elsewhere closes the menu";

    struct Entry {
        const char* text;
        const char* shown;   // a control only its window has
        const char* button;  // its own close button
        const char* focus;   // a part of it that does nothing when clicked
    };
    const Entry entries[] = {
        {"Settings", "RadioBox7", "Button9", "Static12"},
        {"Access server", "EditCtrl14", "Button111", "EditCtrl14"},
        {"About", "Button20", "Button9", "Static18"},
    };
    for (const Entry& e : entries) {
        std::string step = std::string("menu-") + e.text;
        std::replace(step.begin(), step.end(), ' ', '-');
        ASSERT_NO_FATAL_FAILURE(OpenAndClose(road, e.text, e.shown, e.button, step, e.focus));
        ASSERT_NO_FATAL_FAILURE(OpenAndClose(road, e.text, e.shown, "", step + "-esc", e.focus));
    }

    // The access server's test from its dialog: a reachable server is told and the dialog closes by itself; an
    // unreachable one is told, and the dialog closes by its own button and by Esc.
    struct Test {
        bool reachable;
        const char* tip;
        const char* closer;
    };
    for (const Test& t : {Test{true, "Connection succeeded", nullptr}, Test{false, "Connection failed", "Button111"},
                          Test{false, "Connection failed", ""}}) {
        SCOPED_TRACE(std::string(t.tip) + (t.closer ? (t.closer[0] ? " closed by its button" : " closed by Esc") : ""));
        road.accessServer()->setProbeStatus(t.reachable ? 200 : 500);
        road.accessServer()->setLookupAnswer(t.reachable ? 200 : 500,
                                             t.reachable ? velkaro::testkit::FakeAccessServer::kUnknownCodeAnswer : "");
        ASSERT_NO_FATAL_FAILURE(ChooseMenu(road, "Access server"));
        const auto save = road.WaitEnabledName("Button113");
        ASSERT_TRUE(save);
        const std::string port = TextOf(road.Snapshot(), "EditCtrl15");
        if (!t.reachable) {
            // Another port typed over the stored one: the failed test keeps none of it.
            ASSERT_NO_FATAL_FAILURE(FocusEdit(road, *road.WaitName("EditCtrl15")));
            road.Key('a', {keysym::Control_L});
            road.Type("8999");
            ASSERT_TRUE(road.WaitFor("the port typed", [](const UiSnapshot& s) { return TextOf(s, "EditCtrl15") == "8999"; }));
        }
        Tap(road, *save);
        const auto told = road.WaitFor(std::string("the tip ") + t.tip, [&](const UiSnapshot& s) {
            return Shows(s, "EditCtrl14") && s.byText(t.tip);
        });
        ASSERT_TRUE(told);
        road.Screenshot(std::string("server-test-") + (t.reachable ? "ok" : t.closer[0] ? "failed" : "failed-esc"));
        if (!t.closer) {
            ASSERT_TRUE(road.WaitGoneName("EditCtrl14")) << "closes by itself after a success";
            continue;
        }
        ASSERT_TRUE(road.WaitFor("the dialog's buttons back", [](const UiSnapshot& s) {
            return Enabled(s, "Button111") && Enabled(s, "Button113");
        }));
        if (t.closer[0]) {
            Tap(road, *road.WaitEnabledName(t.closer));
        } else {
            ASSERT_NO_FATAL_FAILURE(KeyIn(road, *road.WaitName("EditCtrl14"), keysym::Escape));
        }
        ASSERT_TRUE(road.WaitGoneName("EditCtrl14"));
        // Opened again, it shows the server as it was.
        ASSERT_NO_FATAL_FAILURE(ChooseMenu(road, "Access server"));
        const auto again = road.WaitFor("the dialog again", [](const UiSnapshot& s) { return Enabled(s, "Button113"); });
        ASSERT_TRUE(again);
        EXPECT_EQ(TextOf(*again, "EditCtrl15"), port);
        ASSERT_NO_FATAL_FAILURE(KeyIn(road, *again->byName("EditCtrl14"), keysym::Escape));
        ASSERT_TRUE(road.WaitGoneName("EditCtrl14"));
    }

    // Collect logs: the window that names the archive closes by its own button (by Esc in the idle road).
    ASSERT_NO_FATAL_FAILURE(CollectLogs(road, "Button9", "collect-logs"));
    ASSERT_NO_FATAL_FAILURE(Quit(road));
}

// ---- Idle

TEST(UserRoad, WinIdleAfterASearch) {
    velkaro::testkit::FakeTerminal terminal;
    ASSERT_TRUE(terminal.ok());
    ASSERT_TRUE(terminal.addTerminal("127.0.0.2", "Room-A", 0));
    RoadSettings settings;
    settings.groupPort = terminal.port();
    TempDir dir;
    // The folder the collected logs go to is shown in no file manager here.
    UserRoad road(Options(settings, {"PATH=" + dir.path()}));
    ASSERT_TRUE(road.Start()) << road.error();
    ASSERT_NO_FATAL_FAILURE(Search(road, 1));
    road.Screenshot("idle");
    // Nothing asked of it: the list, its bar and the client's threads stay still.
    const double share = road.CpuShareOver(10);
    EXPECT_GE(share, 0.0);
    EXPECT_LT(share, 0.02) << "of one core while idle; threads: " << ::testing::PrintToString(road.Threads());
    ASSERT_NO_FATAL_FAILURE(CollectLogs(road, "", "collect-logs-esc"));
    ASSERT_NO_FATAL_FAILURE(Quit(road));
}

// ---- Beside the main road

// A terminal of the test's own on one loopback address: discovery, the session and authentication over HTTPS as
// config says, and the encrypted control channel.
struct OwnTerminal {
    OwnTerminal(const std::string& address, const std::string& name, velkaro::testkit::FakeTerminalHttpsConfig c)
        : pki(pkiDir.path()), identity(pki.issue("terminal", {"localhost"}, {address})) {
        c.address = address;
        c.siteName = name;
        https = std::make_unique<velkaro::testkit::FakeTerminalHttps>(identity, c);
        control = std::make_unique<velkaro::testkit::FakeTerminalControl>(address);
        control->setCipher(c.key, c.iv, c.serial);
        ok = discovery.ok() && discovery.addTerminal(address, name, 1);
    }
    RoadSettings Settings() const {
        RoadSettings s;
        s.groupPort = discovery.port();
        s.httpsPort = https->port();
        s.tcpPort = control->port();
        return s;
    }
    TempDir pkiDir;
    velkaro::testkit::TlsTestPki pki;
    velkaro::testkit::TlsIdentity identity;
    velkaro::testkit::FakeTerminal discovery;
    std::unique_ptr<velkaro::testkit::FakeTerminalHttps> https;
    std::unique_ptr<velkaro::testkit::FakeTerminalControl> control;
    bool ok = false;
};

// The failure page after a connect, with its status and reason; Reconnect and Back offered.
void ExpectFailurePage(UserRoad& road, const std::string& reason, const std::string& step) {
    const auto failed = road.WaitFor("the failure page: " + reason, [&](const UiSnapshot& s) {
        return Page(s) == "failure" && TextOf(s, "Static65") == reason && !PasswordDialog(s);
    });
    ASSERT_TRUE(failed);
    EXPECT_EQ(TextOf(*failed, "Static64"), "Connection failed");
    EXPECT_NE(TextOf(*failed, "TitleName"), "Connected");
    EXPECT_TRUE(Enabled(*failed, "Button4")) << "Reconnect";
    EXPECT_TRUE(Enabled(*failed, "Button5")) << "Back";
    road.Screenshot(step);
}

TEST(UserRoad, WinTerminalRefuses) {
    velkaro::testkit::FakeTerminalHttpsConfig config;
    config.noPasswordError = 5;
    OwnTerminal terminal("127.0.0.3", "Room-R", config);
    ASSERT_TRUE(terminal.ok);
    UserRoad road(Options(terminal.Settings()));
    ASSERT_TRUE(road.Start()) << road.error();
    ASSERT_NO_FATAL_FAILURE(Search(road, 1));
    const auto button = ConnectButtonOf(road, "Room-R");
    ASSERT_TRUE(button);
    Tap(road, *button);
    ASSERT_NO_FATAL_FAILURE(ExpectFailurePage(road, "The device rejected the connection.", "refused"));
    // The refusal ended the session: Reconnect reaches the terminal again and meets the same answer, not "a
    // connection is already in progress"; the connecting page shows a moment first, though the answer comes at once.
    ASSERT_NO_FATAL_FAILURE(ClickName(road, "Button4"));
    ASSERT_NO_FATAL_FAILURE(WaitPage(road, "connecting"));
    road.Screenshot("reconnecting");
    ASSERT_TRUE(road.WaitFor("a second session", [&](const UiSnapshot&) {
        const auto actions = terminal.https->actions();
        return std::count(actions.begin(), actions.end(), "WEB_RequestSessionID") == 2;
    }));
    ASSERT_NO_FATAL_FAILURE(ExpectFailurePage(road, "The device rejected the connection.", "refused-again"));
    ASSERT_NO_FATAL_FAILURE(ClickName(road, "Button5"));
    ASSERT_NO_FATAL_FAILURE(WaitPage(road, "devices"));
    ASSERT_NO_FATAL_FAILURE(Quit(road));
}

// The user's data folder on a full disk: the certificate of a terminal met for the first time cannot be kept, and
// the failure page says so and where, not that the certificate changed. With room again the same terminal connects.
TEST(UserRoad, WinAFullDataFolderIsNoChangedCertificate) {
    OwnTerminal terminal("127.0.0.5", "Room-F", velkaro::testkit::FakeTerminalHttpsConfig{});
    ASSERT_TRUE(terminal.ok);
    UserRoad road(Options(terminal.Settings()));
    ASSERT_TRUE(road.Prepare()) << road.error();
    // Room for the program's start (its settings, records and first log lines), filled once it runs.
    const std::string settings = velkaro::testkit::readFile(road.supportDir() + "/VKConfig.ini");
    velkaro::testkit::FullDisk disk(road.supportDir(), 8 << 20);
    if (!disk.ok()) GTEST_SKIP() << disk.error();
    ASSERT_TRUE(velkaro::testkit::writeFile(road.supportDir() + "/VKConfig.ini", settings));
    ASSERT_TRUE(road.Start()) << road.error();
    ASSERT_NO_FATAL_FAILURE(Search(road, 1));
    ASSERT_TRUE(disk.Fill());
    auto button = ConnectButtonOf(road, "Room-F");
    ASSERT_TRUE(button);
    Tap(road, *button);
    const std::string why = "The device's certificate cannot be saved: velkaro-win/peer_pins in ~/.local/share cannot "
                            "be written (is the disk full?). Free some space and connect again.";
    ASSERT_NO_FATAL_FAILURE(ExpectFailurePage(road, why, "disk-full"));
    EXPECT_TRUE(terminal.https->actions().empty()) << "nothing went to a terminal that could not be pinned";
    EXPECT_FALSE(std::filesystem::exists(road.supportDir() + "/peer_pins"));
    disk.Free();
    ASSERT_NO_FATAL_FAILURE(ClickName(road, "Button4"));
    const auto dialog = road.WaitFor("the password dialog once there is room", PasswordDialog);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(std::filesystem::exists(road.supportDir() + "/peer_pins"));
    road.Screenshot("room-again");
    ASSERT_NO_FATAL_FAILURE(KeyIn(road, *dialog->byName("EditCtrl4"), keysym::Escape));
    ASSERT_NO_FATAL_FAILURE(WaitPage(road, "devices"));
    ASSERT_NO_FATAL_FAILURE(Quit(road));
}

TEST(UserRoad, WinCancelEndsTheSession) {
    // A terminal with a password holds the password-free entry; the user cancels the password dialog.
    OwnTerminal terminal("127.0.0.4", "Room-C", velkaro::testkit::FakeTerminalHttpsConfig{});
    ASSERT_TRUE(terminal.ok);
    UserRoad road(Options(terminal.Settings()));
    ASSERT_TRUE(road.Start()) << road.error();
    ASSERT_NO_FATAL_FAILURE(Search(road, 1));
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        const auto button = ConnectButtonOf(road, "Room-C");
        ASSERT_TRUE(button);
        Tap(road, *button);
        const auto dialog = road.WaitFor("the password dialog", PasswordDialog);
        ASSERT_TRUE(dialog);
        road.Screenshot(attempt == 1 ? "cancel-dialog" : "cancel-dialog-again");
        if (attempt == 1) {
            ASSERT_NO_FATAL_FAILURE(KeyIn(road, *dialog->byName("EditCtrl4"), keysym::Escape));
        } else {
            Tap(road, *dialog->byName("Button9"));
        }
        ASSERT_NO_FATAL_FAILURE(WaitPage(road, "devices"));
        EXPECT_FALSE(PasswordDialog(road.Snapshot()));
    }
    const auto actions = terminal.https->actions();
    EXPECT_EQ(std::count(actions.begin(), actions.end(), "WEB_RequestSessionID"), 2) << "the second connect reached it";
    ASSERT_NO_FATAL_FAILURE(Quit(road));
}

// The terminal goes away during a share: the program goes back to the device list and says why in a warning, which
// pictures of the screen show as the screen does.
TEST(UserRoad, WinTerminalDisappearsDuringAShare) {
    TempDir dir;
    auto terminal = std::make_unique<ShareTerminal>(dir.path(), "127.0.0.2", std::vector<std::string>{},
                                                    std::vector<std::string>{std::string("VELKARO_DEMO_PASSWORD=") + kPassword});
    ASSERT_TRUE(terminal->ok()) << terminal->child().output();
    UserRoad road(Options(terminal->Settings()));
    ASSERT_TRUE(road.Start()) << road.error();
    ASSERT_NO_FATAL_FAILURE(Search(road, 1));
    ASSERT_NO_FATAL_FAILURE(ConnectWithPassword(road, kRoom, false));
    ASSERT_NO_FATAL_FAILURE(ClickName(road, "Button3"));
    ASSERT_TRUE(road.WaitFor("sharing", [](const UiSnapshot& s) { return Enabled(s, "StopShare"); }));
    // The terminal goes away, and its connections with it: back on the device list, told why.
    terminal.reset();
    const auto told = road.WaitFor("the device list and the reason", [](const UiSnapshot& s) {
        return Page(s) == "devices" && s.modal() && TextOf(s, "Static15") == "The connection was interrupted.";
    });
    ASSERT_TRUE(told);
    EXPECT_FALSE(Shows(*told, "StopShare"));
    EXPECT_EQ(TextOf(*told, "TitleName"), "Velkaro");
    road.Screenshot("terminal-gone");
    // Every picture of the screen shows the warning as the user sees it (not a black box).
    EXPECT_EQ(road.ShownInPicturesOfTheScreen(*told->modal(), "terminal-gone-by-xwd"), "");
    Tap(road, *told->byName("Button17"));
    ASSERT_TRUE(road.WaitGoneText("The connection was interrupted."));
    ASSERT_TRUE(road.WaitEnabledName("Button32"));
    road.Screenshot("back-to-the-list");
    ASSERT_NO_FATAL_FAILURE(Quit(road));
}

// Types into the address box and presses Enter.
void TypeAddress(UserRoad& road, const std::string& text) {
    ASSERT_NO_FATAL_FAILURE(MainWindowDown(road));
    const auto box = road.WaitEnabledName("IPEditText");
    ASSERT_TRUE(box);
    ASSERT_NO_FATAL_FAILURE(FocusEdit(road, *box));
    road.Type(text);
    ASSERT_TRUE(road.WaitFor("the typed text", [&](const UiSnapshot& s) { return TextOf(s, "IPEditText") == text; }));
    road.Key(keysym::Return);
}

TEST(UserRoad, WinTypedAddressAndProjectionCode) {
    TempDir dir;
    ShareTerminal terminal(dir.path(), "127.0.0.2", {}, {std::string("VELKARO_DEMO_PASSWORD=") + kPassword});
    ASSERT_TRUE(terminal.ok()) << terminal.child().output();
    UserRoad road(Options(terminal.Settings()));
    ASSERT_TRUE(road.Start()) << road.error();
    ASSERT_TRUE(road.WaitEnabledName("IPEditText"));

    // An address typed by hand: straight to the terminal, and its password.
    ASSERT_NO_FATAL_FAILURE(TypeAddress(road, "127.0.0.2"));
    ASSERT_TRUE(road.WaitFor("the password dialog", PasswordDialog));
    road.Screenshot("typed-address");
    EXPECT_EQ(road.accessServer()->lookups(), 0) << "an address is no projection code";
    ASSERT_NO_FATAL_FAILURE(EnterPassword(road, kPassword));
    ASSERT_NO_FATAL_FAILURE(WaitPage(road, "connected"));
    EXPECT_EQ(TextOf(road.Snapshot(), "Static9"), "127.0.0.2");
    ASSERT_NO_FATAL_FAILURE(Disconnect(road));

    // A projection code typed in its groups: the access server gives the terminal and its key ("1234" in
    // Base64), and no password is asked.
    road.accessServer()->setLookupAnswer(200, "IPAddress=127.0.0.2&tmpKey=MTIzNA==&resultCode=0&numRemainingAttempts=5");
    // While the access server looks it up, the connecting page shows the code as typed, as a code.
    road.accessServer()->setLookupDelay(2000);
    ASSERT_NO_FATAL_FAILURE(TypeAddress(road, "7305-2291"));
    const auto looking = road.WaitFor("the typed code on the connecting page", [](const UiSnapshot& s) {
        return Page(s) == "connecting" && TextOf(s, "Static68") == "Projection code:" &&
               TextOf(s, "Static69") == "7305-2291";
    });
    ASSERT_TRUE(looking);
    road.Screenshot("looking-up-the-code");
    const auto connected = road.WaitFor("connected by the code", [](const UiSnapshot& s) {
        return Page(s) == "connected" && Enabled(s, "Button3");
    });
    ASSERT_TRUE(connected);
    EXPECT_EQ(road.accessServer()->lookups(), 1);
    EXPECT_EQ(TextOf(*connected, "Static8"), kRoom);
    EXPECT_FALSE(PasswordDialog(*connected));
    road.Screenshot("projection-code");
    // On to a share, and its stop, as with a password.
    ASSERT_NO_FATAL_FAILURE(ClickName(road, "Button3"));
    ASSERT_TRUE(road.WaitFor("sharing by the code", [](const UiSnapshot& s) {
        return Enabled(s, "StopShare") && TextOf(s, "Static4") == "Sharing";
    }));
    road.Screenshot("projection-code-sharing");
    ASSERT_NO_FATAL_FAILURE(ClickName(road, "StopShare"));
    EXPECT_FALSE(terminal.child().WaitLine("share stopped", velkaro::testkit::kRoadWaitMs).empty())
        << terminal.child().output();
    ASSERT_TRUE(road.WaitFor("sharing stopped", [](const UiSnapshot& s) {
        return Enabled(s, "Button3") && !Shows(s, "StopShare") && TextOf(s, "Static4") == "Connected";
    }));
    ASSERT_NO_FATAL_FAILURE(Disconnect(road));
    ASSERT_NO_FATAL_FAILURE(Quit(road));
}

// ---- A terminal that does what the user did not ask for

// The fake terminal plays one that drives this computer whenever it likes (fake_terminal_share --drive): at the
// login it claims a share of its own and moves the pointer to 900,600 and clicks there; in the share the user
// starts it moves the pointer to 310,350, onto the program's window; after the user's stop, before it answers
// it, it starts again on its own and moves and clicks. The pointer follows it only in the user's share, and the
// program shows nothing of its own claims: no sharing page, no hidden window.
TEST(UserRoad, WinTheTerminalDrivesThisComputerOnlyInTheUsersShare) {
    TempDir dir;
    ShareTerminal terminal(dir.path(), "127.0.0.2", {"--drive"},
                           {std::string("VELKARO_DEMO_PASSWORD=") + kPassword});
    ASSERT_TRUE(terminal.ok()) << terminal.child().output();
    UserRoad road(Options(terminal.Settings()));
    ASSERT_TRUE(road.Start()) << road.error();
    ASSERT_NO_FATAL_FAILURE(Search(road, 1));
    const auto button = ConnectButtonOf(road, kRoom);
    ASSERT_TRUE(button);
    road.Click(*button);
    // From the Enter on the user only types: where the pointer is, only the terminal could move it.
    std::pair<int, int> before;
    ASSERT_NO_FATAL_FAILURE(EnterPassword(road, kPassword, [&] { before = road.input().Pointer(); }));
    ASSERT_FALSE(terminal.child().WaitLine("drove: unasked at login", velkaro::testkit::kRoadWaitMs).empty());
    const auto claimed = road.WaitFor("the terminal's busy state after its own share", [](const UiSnapshot& s) {
        return Page(s) == "connected" && !PasswordDialog(s) && TextOf(s, "Static10") == "In a conference";
    });
    ASSERT_TRUE(claimed);
    EXPECT_EQ(road.input().Pointer(), before) << "the terminal moved the pointer and clicked";
    EXPECT_EQ(TextOf(*claimed, "Static4"), "Connected");
    EXPECT_EQ(TextOf(*claimed, "Button3"), "Start sharing");
    EXPECT_FALSE(Shows(*claimed, "StopShare")) << "no sharing page for the terminal's own share";
    road.Screenshot("the-terminals-own-share");

    // The share the user starts: the pointer follows the terminal.
    ASSERT_NO_FATAL_FAILURE(ClickName(road, "Button3"));
    ASSERT_TRUE(road.WaitFor("sharing", [](const UiSnapshot& s) {
        return Enabled(s, "StopShare") && TextOf(s, "Static4") == "Sharing";
    }));
    ASSERT_FALSE(terminal.child().WaitLine("drove: in the share", velkaro::testkit::kRoadWaitMs).empty());
    EXPECT_TRUE(velkaro::testkit::eventually([&] { return road.input().Pointer() == std::make_pair(310, 350); },
                                             velkaro::testkit::kRoadWaitMs))
        << "the pointer is at " << road.input().Pointer().first << "," << road.input().Pointer().second;
    road.Screenshot("driven-in-the-users-share");

    // The user stops; before the terminal answers, it starts again on its own.
    ASSERT_NO_FATAL_FAILURE(ClickName(road, "StopShare"));
    const auto stopped = road.input().Pointer();
    ASSERT_FALSE(terminal.child().WaitLine("drove: unasked after the stop", velkaro::testkit::kRoadWaitMs).empty());
    const auto after = road.WaitFor("the terminal's busy state after the stop", [](const UiSnapshot& s) {
        return Page(s) == "connected" && TextOf(s, "Static10") == "In a conference";
    });
    ASSERT_TRUE(after);
    EXPECT_EQ(TextOf(*after, "Static4"), "Connected");
    EXPECT_FALSE(Shows(*after, "StopShare")) << "its own start after the stop shows no sharing page";
    EXPECT_EQ(road.input().Pointer(), stopped) << "the terminal moved the pointer after the stop";
    road.Screenshot("after-the-users-stop");
    ASSERT_NO_FATAL_FAILURE(Disconnect(road));
    ASSERT_NO_FATAL_FAILURE(Quit(road));
}

// A terminal that keeps its control channel open but answers no stop (fake_terminal_share --stop-answer late holds
// each answer back until it has taken the next share): Stop still brings the program back to the connected page,
// without the sharing frame, a second share starts, and the first stop's answer, arriving inside it, does not end it.
TEST(UserRoad, WinAStopTheTerminalDoesNotAnswerStillEndsTheShare) {
    TempDir dir;
    ShareTerminal terminal(dir.path(), "127.0.0.2", {"--stop-answer", "late"},
                           {std::string("VELKARO_DEMO_PASSWORD=") + kPassword});
    ASSERT_TRUE(terminal.ok()) << terminal.child().output();
    UserRoad road(Options(terminal.Settings()));
    ASSERT_TRUE(road.Start()) << road.error();
    const RoadOptions& o = road.options();
    ASSERT_NO_FATAL_FAILURE(Search(road, 1));
    ASSERT_NO_FATAL_FAILURE(ConnectWithPassword(road, kRoom, false));
    const auto sharing = [](const UiSnapshot& s) {
        return Enabled(s, "StopShare") && !Shows(s, "Button3") && TextOf(s, "Static4") == "Sharing";
    };
    const auto connected = [](const UiSnapshot& s) {
        return Page(s) == "connected" && Enabled(s, "Button3") && !Shows(s, "StopShare") &&
               TextOf(s, "Static4") == "Connected";
    };
    ASSERT_NO_FATAL_FAILURE(ClickName(road, "Button3"));
    ASSERT_TRUE(road.WaitFor("sharing", sharing));
    road.Screenshot("sharing");

    // Stop; the terminal stays silent.
    ASSERT_NO_FATAL_FAILURE(ClickName(road, "StopShare"));
    ASSERT_FALSE(terminal.child().WaitLine("stop swallowed", velkaro::testkit::kRoadWaitMs).empty())
        << terminal.child().output();
    ASSERT_TRUE(road.WaitFor("the connected page after the unanswered stop", connected));
    EXPECT_TRUE(road.WaitWindows("the sharing frame gone", [&](const auto& w) { return !SharingFrame(w, o); }));
    road.Screenshot("stopped-without-an-answer");

    // A second share starts; the first stop's answer comes inside it, then a busy conference state: once the
    // program shows its busy mark, it has had the answer, and it is still sharing.
    EXPECT_FALSE(Shows(road.Snapshot(), "UIForm11")) << "busy before the terminal said so";
    ASSERT_NO_FATAL_FAILURE(ClickName(road, "Button3"));
    ASSERT_TRUE(road.WaitFor("sharing again", sharing));
    ASSERT_FALSE(terminal.child().WaitLine("late stop answer sent", velkaro::testkit::kRoadWaitMs).empty())
        << terminal.child().output();
    const auto late = road.WaitFor("the busy mark after the late answer",
                                   [](const UiSnapshot& s) { return Shows(s, "UIForm11"); });
    ASSERT_TRUE(late);
    EXPECT_TRUE(sharing(*late)) << "the late answer ended the second share\n" << late->dump();
    road.Screenshot("sharing-after-the-late-answer");

    // The second stop goes unanswered too.
    ASSERT_NO_FATAL_FAILURE(ClickName(road, "StopShare"));
    ASSERT_TRUE(road.WaitFor("the connected page after the second stop", connected));
    road.Screenshot("stopped-again");
    ASSERT_NO_FATAL_FAILURE(Disconnect(road));
    ASSERT_NO_FATAL_FAILURE(Quit(road));
}

// What the user reads in a text, without the breaks a label may wrap at.
std::string Readable(std::string text) {
    for (size_t at = text.find("\xE2\x80\x8B"); at != std::string::npos; at = text.find("\xE2\x80\x8B", at)) {
        text.erase(at, 3);
    }
    return text;
}

// A desktop opener that only records the addresses handed to it, in <dir>/opened, put first on the PATH the
// program gets (<dir>/bin); the path of the record.
std::string RecordingOpener(const std::string& dir) {
    const std::string opened = dir + "/opened";
    fs::create_directories(dir + "/bin");
    EXPECT_TRUE(velkaro::testkit::writeFile(dir + "/bin/xdg-open",
                                            "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened + "'\n"));
    fs::permissions(dir + "/bin/xdg-open", fs::perms::owner_all);
    return opened;
}

// Where the keyboard is and its mark (below, with the roads by the keyboard).
const UiNode* KeyboardStop(const UiSnapshot& s);
void ExpectMarked(UserRoad& road, const std::string& step, const std::string& rowText);

// The update notice of a v99.0.0.1 answer, once it shows message under the version.
std::optional<UiSnapshot> WaitUpdateNotice(UserRoad& road, const std::string& message) {
    return road.WaitFor("the update notice: " + message, [&](const UiSnapshot& s) {
        const UiNode* text = s.byName("Static15");
        return text && s.modal() && s.windowOf(*text) == s.modal() &&
               Readable(text->text) == "A new version is available: v99.0.0.1\n" + message;
    });
}

// Once the recording opener holds record (the addresses handed to it, a line each), the notice is closed by its
// cancel button and the terminal disconnected.
void CancelOnceOpened(UserRoad& road, const std::string& opened, const std::string& record) {
    EXPECT_TRUE(velkaro::testkit::eventually([&] { return velkaro::testkit::readFile(opened) == record; },
                                             velkaro::testkit::kRoadWaitMs))
        << velkaro::testkit::readFile(opened);
    const auto cancel = road.WaitEnabledName("Button16");
    ASSERT_TRUE(cancel);
    road.Click(*cancel);
    ASSERT_TRUE(road.WaitGoneName("Button17"));
    ASSERT_NO_FATAL_FAILURE(Disconnect(road));
}

// The update notice, shown when a terminal answers the program's upgrade request: it shows the host the update
// button opens and the whole download address before the user decides, and the button opens only an https one,
// through the desktop's opener (a recorder here, in place of the user's browser); for any other it says why.
// Closed with Esc and with its button.
TEST(UserRoad, WinTheUpdateNoticeOpensOnlyAnHttpsAddressShownInFull) {
    TempDir dir;
    const std::string opened = RecordingOpener(dir.path());
    const std::string http = "http://127.0.0.9/velkaro/velkaro-7.0.0.1.pkg?channel=stable";
    ShareTerminal plain(dir.path() + "/plain", "127.0.0.2", {"--upgrade-location", http},
                        {std::string("VELKARO_DEMO_PASSWORD=") + kPassword});
    ASSERT_TRUE(plain.ok()) << plain.child().output();
    // The second terminal on the same ports of another address, reached by its typed address.
    const std::string https = "https://127.0.0.9/velkaro/velkaro-7.0.0.1.pkg?channel=stable";
    const std::string ports =
        std::to_string(plain.discovery) + "," + std::to_string(plain.https) + "," + std::to_string(plain.control);
    ShareTerminal secure(dir.path() + "/secure", "127.0.0.3", {"--upgrade-location", https, "--ports", ports},
                         {std::string("VELKARO_DEMO_PASSWORD=") + kPassword});
    ASSERT_TRUE(secure.ok()) << secure.child().output();
    UserRoad road(Options(plain.Settings(), {"PATH=" + dir.path() + "/bin:/usr/bin:/bin"}));
    ASSERT_TRUE(road.Start()) << road.error();
    ASSERT_NO_FATAL_FAILURE(Search(road, 1));
    ASSERT_NO_FATAL_FAILURE(ConnectWithPassword(road, kRoom, false));
    // Not shown, since it opens nothing: why instead.
    auto notice = WaitUpdateNotice(road, "This address is not opened: it is not an https address.");
    ASSERT_TRUE(notice);
    road.Screenshot("notice-http");
    road.Click(*notice->byName("Button17"));
    const std::string log = road.supportDir() + "/log/Velkaro.log";
    EXPECT_TRUE(velkaro::testkit::eventually(
        [&] { return velkaro::testkit::readFile(log).find("not an https address") != std::string::npos; },
        velkaro::testkit::kRoadWaitMs));
    // The notice stays for the user to close: with Esc.
    ASSERT_TRUE(road.WaitFor("the notice still up", [](const UiSnapshot& s) { return s.modal() && Shows(s, "Button17"); }));
    road.Click(*notice->byName("Static15"));
    road.Key(keysym::Escape);
    ASSERT_TRUE(road.WaitGoneName("Button17"));
    EXPECT_FALSE(fs::exists(opened)) << "an http address was handed to the desktop";
    ASSERT_NO_FATAL_FAILURE(Disconnect(road));

    ASSERT_NO_FATAL_FAILURE(TypeAddress(road, "127.0.0.3"));
    ASSERT_NO_FATAL_FAILURE(EnterPassword(road, kPassword));
    notice = WaitUpdateNotice(road, "The update opens 127.0.0.9\nIt is downloaded from " + https);
    ASSERT_TRUE(notice);
    // The update button has the keyboard and wears its mark: Return presses it.
    ASSERT_TRUE(road.WaitFor("the notice with the keyboard on its update button", [](const UiSnapshot& s) {
        const UiNode* stop = KeyboardStop(s);
        return s.modal() && s.modal()->active() && stop && stop->name == "Button17";
    }));
    ASSERT_NO_FATAL_FAILURE(ExpectMarked(road, "notice-https", ""));
    road.Key(keysym::Return);
    ASSERT_NO_FATAL_FAILURE(CancelOnceOpened(road, opened, https + "\n"));
    ASSERT_NO_FATAL_FAILURE(Quit(road));
}

// Terminals that play attackers with their upgrade answer: an address that names a user before its host (read as
// updates.example.com, opened as 127.0.0.9), one with a right-to-left override (shown reversed), an answer
// held back until long after the request, and a host with a Cyrillic "а" among Latin letters (read as
// apple.example). The first two raise a notice that shows neither address, says why the button opens nothing and
// hands nothing to the desktop; the late answer raises no notice at all; the look-alike host shows only in its
// ASCII form with a warning, and the button opens it only when pressed again after the notice asked to confirm it.
TEST(UserRoad, WinTheUpdateNoticeRefusesAddressesThatReadAsAnotherAndLateAnswers) {
    TempDir dir;
    const std::string opened = RecordingOpener(dir.path());
    const std::string password = std::string("VELKARO_DEMO_PASSWORD=") + kPassword;
    ShareTerminal user(dir.path() + "/user", "127.0.0.2",
                       {"--upgrade-location", "https://updates.example.com@127.0.0.9/velkaro-7.0.0.1.pkg"}, {password});
    ASSERT_TRUE(user.ok()) << user.child().output();
    const std::string ports =
        std::to_string(user.discovery) + "," + std::to_string(user.https) + "," + std::to_string(user.control);
    // "https://127.0.0.9/" and the override, then what shows as "velkaro/velkaro-7.0.0.1.pkg" read backwards.
    ShareTerminal reversed(dir.path() + "/reversed", "127.0.0.3",
                           {"--upgrade-location", "https://127.0.0.9/\xE2\x80\xAEgkp.1.0.0.7-oraklev/oraklev", "--ports",
                            ports},
                           {password});
    ASSERT_TRUE(reversed.ok()) << reversed.child().output();
    ShareTerminal late(dir.path() + "/late", "127.0.0.4",
                       {"--upgrade-location", "https://127.0.0.9/velkaro-7.0.0.1.pkg", "--upgrade-delay-ms", "6000",
                        "--ports", ports},
                       {password});
    ASSERT_TRUE(late.ok()) << late.child().output();
    ShareTerminal lookalike(dir.path() + "/lookalike", "127.0.0.5",
                            {"--upgrade-location", "https://\xD0\xB0pple.example/velkaro-7.0.0.1.pkg", "--ports", ports},
                            {password});
    ASSERT_TRUE(lookalike.ok()) << lookalike.child().output();
    UserRoad road(Options(user.Settings(), {"PATH=" + dir.path() + "/bin:/usr/bin:/bin"}));
    ASSERT_TRUE(road.Start()) << road.error();
    const auto refuse = [&](const std::string& address, const std::string& why, const std::string& shot) {
        ASSERT_NO_FATAL_FAILURE(TypeAddress(road, address));
        ASSERT_NO_FATAL_FAILURE(EnterPassword(road, kPassword));
        const auto notice = WaitUpdateNotice(road, why);
        ASSERT_TRUE(notice);
        road.Screenshot(shot);
        road.Click(*notice->byName("Button17"));
        ASSERT_TRUE(WaitUpdateNotice(road, why)) << "the notice still says why";
        const auto cancel = road.WaitEnabledName("Button16");
        ASSERT_TRUE(cancel);
        road.Click(*cancel);
        ASSERT_TRUE(road.WaitGoneName("Button17"));
        ASSERT_NO_FATAL_FAILURE(Disconnect(road));
    };
    ASSERT_NO_FATAL_FAILURE(refuse(
        "127.0.0.2", "This address is not opened: it names a user before its host, which hides where it leads.",
        "notice-user-before-host"));
    ASSERT_NO_FATAL_FAILURE(refuse(
        "127.0.0.3", "This address is not opened: it holds hidden characters that change how it reads.",
        "notice-reversed"));
    EXPECT_FALSE(fs::exists(opened)) << velkaro::testkit::readFile(opened);

    // The late answer: the program asked when the connection stood, the terminal answers after the wait.
    ASSERT_NO_FATAL_FAILURE(TypeAddress(road, "127.0.0.4"));
    ASSERT_NO_FATAL_FAILURE(EnterPassword(road, kPassword));
    ASSERT_NO_FATAL_FAILURE(WaitPage(road, "connected"));
    ASSERT_FALSE(late.child().WaitLine("late upgrade answer sent", velkaro::testkit::kRoadWaitMs).empty())
        << late.child().output();
    const std::string clientLog = road.supportDir() + "/log/keltoLog/kelto_sarvoclient_control.log";
    EXPECT_TRUE(velkaro::testkit::eventually(
        [&] { return velkaro::testkit::readFile(clientLog).find("after its request's wait") != std::string::npos; },
        velkaro::testkit::kRoadWaitMs))
        << clientLog;
    const UiSnapshot after = road.Snapshot();
    EXPECT_FALSE(Shows(after, "Button17")) << "a notice for the late answer\n" << after.dump();
    road.Screenshot("late-answer-no-notice");
    ASSERT_NO_FATAL_FAILURE(Disconnect(road));

    // The look-alike host: in ASCII only, warned of; the first press asks, the second opens that form.
    ASSERT_NO_FATAL_FAILURE(TypeAddress(road, "127.0.0.5"));
    ASSERT_NO_FATAL_FAILURE(EnterPassword(road, kPassword));
    const std::string ascii = "https://xn--pple-43d.example/velkaro-7.0.0.1.pkg";
    const std::string warned = "The update opens xn--pple-43d.example\nCaution: this name mixes alphabets, as "
                               "lookalike names do. It is shown only in plain ASCII, as it is reached.\nIt is "
                               "downloaded from " + ascii;
    auto notice = WaitUpdateNotice(road, warned);
    ASSERT_TRUE(notice);
    road.Screenshot("notice-look-alike-host");
    road.Click(*notice->byName("Button17"));
    notice = WaitUpdateNotice(road, warned + "\nTo open xn--pple-43d.example all the same, press the button again.");
    ASSERT_TRUE(notice) << "the first press asks";
    road.Screenshot("notice-look-alike-host-asks");
    EXPECT_FALSE(fs::exists(opened)) << velkaro::testkit::readFile(opened);
    road.Click(*notice->byName("Button17"));
    ASSERT_NO_FATAL_FAILURE(CancelOnceOpened(road, opened, ascii + "\n"));
    ASSERT_NO_FATAL_FAILURE(Quit(road));
}

TEST(UserRoad, WinSecondStart) {
    UserRoad road(Options(RoadSettings{}));
    ASSERT_TRUE(road.Start()) << road.error();
    ASSERT_TRUE(road.WaitEnabledName("Button32"));
    road.Screenshot("first-start");
    // The second start hands over to the first and ends; the first goes on, in front.
    EXPECT_EQ(road.RunAnother(), 0);
    EXPECT_TRUE(road.running());
    const auto front = road.WaitFor("the first window in front", [](const UiSnapshot& s) {
        const UiNode* title = s.byName("TitleName");
        return title && s.windowOf(*title) && s.windowOf(*title)->active();
    });
    ASSERT_TRUE(front);
    road.Screenshot("second-start");
    ASSERT_NO_FATAL_FAILURE(Quit(road));
}

// Settings a user wrote by hand before the first start, as the README shows (a shell's mask leaves the new file open
// to others, 0644), are the user's alone once the program has written them. A program that was killed (as a crash
// ends it) leaves its sockets in the runtime folder; the next start removes those nobody listens on, and only those.
TEST(UserRoad, WinHandWrittenSettingsBecomePrivateAndAKilledProgramLeavesNoSockets) {
    UserRoad road(Options(RoadSettings{}));
    ASSERT_TRUE(road.Prepare()) << road.error();
    const std::string settings = road.supportDir() + "/VKConfig.ini";
    fs::permissions(settings, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                  fs::perms::others_read, fs::perm_options::replace);
    ASSERT_TRUE(road.Start()) << road.error();
    ASSERT_TRUE(road.WaitEnabledName("Button32"));
    // The client writes its settings at its start.
    EXPECT_TRUE(velkaro::testkit::eventually(
        [&] { return (fs::status(settings).permissions() & fs::perms::all) == (fs::perms::owner_read | fs::perms::owner_write); },
        velkaro::testkit::kRoadWaitMs))
        << "the hand-written settings stay open to others";
    EXPECT_EQ(road.SocketsNobodyListensOn(), std::vector<std::string>{}) << "the running program's own";
    ASSERT_EQ(::kill(road.pid(), SIGKILL), 0);
    EXPECT_EQ(road.WaitExit(), 128 + SIGKILL);
    const std::vector<std::string> left = road.SocketsNobodyListensOn();
    ASSERT_FALSE(left.empty()) << "a killed program leaves sockets behind";
    ASSERT_TRUE(road.Start()) << road.error();
    ASSERT_TRUE(road.WaitEnabledName("Button32"));
    std::vector<std::string> dead;
    EXPECT_TRUE(velkaro::testkit::eventually([&] { return (dead = road.SocketsNobodyListensOn()).empty(); },
                                             velkaro::testkit::kRoadWaitMs))
        << "left by the killed start: " << ::testing::PrintToString(dead);
    ASSERT_NO_FATAL_FAILURE(Quit(road));
}

// ---- Installed once, used by every user

// The program runs from a folder it cannot write to, as an installed program does for every user of the computer
// (root included): everything it and its crash reporter keep is the user's, in the user's data folder, folders 0700
// and files 0600, and nothing appears beside the program. A user whose locale is Chinese and who chose nothing sees
// Chinese; a language chosen in Settings is kept in the user's settings and holds at the next start. Collect logs
// gives its archive in the user's folder; a crash leaves its report there.
TEST(UserRoad, WinRunsFromAFolderItCannotWriteToAndKeepsTheUsersFilesPrivate) {
    std::string why;
    if (!velkaro::testkit::CanMakeReadOnlyFolders(&why)) GTEST_SKIP() << why;
    TempDir dir;
    // The folder the collected logs go to is shown in no file manager here.
    std::vector<std::string> env = velkaro::testkit::FatalSignalsToTheProgram();
    env.push_back("PATH=" + dir.path());
    RoadOptions options = Options(RoadSettings{}, env);
    if (options.desktop) GTEST_SKIP() << "the folders are the same with a window manager: the road without one shows them";
    options.readOnlyProgram = true;
    options.locale = "zh_CN.UTF-8";
    UserRoad road(options);
    ASSERT_TRUE(road.Start()) << road.error();
    ASSERT_TRUE(road.WaitFor("the Chinese search button", [](const UiSnapshot& s) { return TextOf(s, "Button32") == "搜索"; }));
    road.Screenshot("chinese");
    EXPECT_EQ(velkaro::testkit::readFile(road.supportDir() + "/language.txt"), "2052");

    // English chosen in Settings, without the restart it offers.
    ASSERT_NO_FATAL_FAILURE(ChooseMenu(road, "设置"));
    const auto combo = road.WaitEnabledName("ComboBox3");
    ASSERT_TRUE(combo);
    Tap(road, *combo);
    const auto english = road.WaitFor("English in the list", [](const UiSnapshot& s) {
        const UiNode* n = s.byTypeText("item", "English");
        return n && n->enabled();
    });
    ASSERT_TRUE(english);
    Tap(road, *english->byTypeText("item", "English"));
    ASSERT_TRUE(road.WaitFor("English chosen", [](const UiSnapshot& s) { return TextOf(s, "ComboBox3") == "English"; }));
    road.Screenshot("english-chosen");
    ASSERT_NO_FATAL_FAILURE(ClickName(road, "Button11"));
    // Cancel: the new language comes at the next start.
    const auto restart = road.WaitFor("the restart question", [](const UiSnapshot& s) {
        return Enabled(s, "Button18") && TextOf(s, "Static15").find("重新启动") != std::string::npos;
    });
    ASSERT_TRUE(restart);
    Tap(road, *restart->byName("Button18"));
    ASSERT_TRUE(road.WaitGoneName("Button18"));
    ASSERT_TRUE(road.WaitGoneName("ComboBox3"));
    EXPECT_EQ(velkaro::testkit::readFile(road.supportDir() + "/language.txt"), "1033");
    ASSERT_NO_FATAL_FAILURE(ChooseMenu(road, "退出"));
    EXPECT_EQ(road.WaitExit(), 0);
    EXPECT_EQ(road.WaitNoLeftovers(), std::vector<std::string>{});

    // The next start speaks English, though the locale is still Chinese.
    ASSERT_TRUE(road.Start()) << road.error();
    ASSERT_TRUE(road.WaitFor("the English search button", [](const UiSnapshot& s) { return TextOf(s, "Button32") == "Search"; }));
    ASSERT_NO_FATAL_FAILURE(CollectLogs(road, "Button9", "collect-logs"));

    // A crash: the reporter makes its report in the user's data folder once the program is gone, and ends; should
    // it ask the user first (its window centred on the screen), the user answers with its OK button.
    ASSERT_EQ(::kill(road.pid(), SIGSEGV), 0);
    EXPECT_EQ(road.WaitExit(), 128 + SIGSEGV);
    bool answered = false;
    EXPECT_TRUE(velkaro::testkit::eventually(
        [&] {
            for (const auto& w : road.TopWindows()) {
                if (answered || !w.viewable || w.pid == 0 || w.pid == road.pid() || w.geometry.w < 400) continue;
                road.Screenshot("crash-report");
                road.ClickAt(w.geometry.x + w.geometry.w * 301 / 331, w.geometry.y + w.geometry.h * 199 / 214);
                answered = true;
            }
            return road.Leftovers().empty();
        },
        velkaro::testkit::kRoadWaitMs))
        << "the reporter still runs: " << ::testing::PrintToString(road.Leftovers()) << "; its trace:\n"
        << velkaro::testkit::readFile(road.supportDir() + "/crashdesk_exception/crashdesk_trace.log");
    std::string local;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(road.supportDir() + "/crashdesk_exception/Local", ec)) {
        const std::string name = e.path().filename().string();
        if (name.size() > 10 && name.front() == '{' && name.ends_with("_local.zip")) local = e.path().string();
    }
    ASSERT_FALSE(local.empty()) << "no crash report in the user's folder";
    // The report to send holds the crash files the plug-in wrote.
    const std::string guid = fs::path(local).filename().string().substr(0, 38);
    const std::vector<std::string> entries = ArchiveEntries(road.supportDir() + "/crashdesk_exception/Send/" + guid + ".zip");
    for (const char* file : {"dump1.dmp", "crashstack1.exc", "process.txt"}) {
        EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [&](const std::string& e) { return e.ends_with(file); }))
            << file << " in " << ::testing::PrintToString(entries);
    }
    EXPECT_TRUE(fs::exists(road.supportDir() + "/crashdesk_exception/crashdesk_trace.log"));
    EXPECT_EQ(road.NewBesideTheProgram(), std::vector<std::string>{});
    EXPECT_EQ(road.NotPrivate(), std::vector<std::string>{});
}

// ---- With sound

// The share carries the computer's sound as the program takes it: a terminal that takes sound makes the program
// capture what the sound server's default output plays, and the terminal hears it. The output is a 5.1 one and the
// tone plays on its centre channel alone, as a film's dialogue does: it reaches the terminal folded into the
// stereo it takes. The tone plays from before the share, through a player with the sound server's default buffers
// (two seconds, which an output renders as soon as it has them): the terminal hears it from the share's first
// picture on. The program records only while the share runs: nothing before it, nothing left after its stop or
// after the disconnect, where the program is idle again.
TEST(UserRoad, WinSharesWithSound) {
    VELKARO_REQUIRE_PULSE();
    // The program reaches this server through PULSE_SERVER; its default output is a 5.1 null sink.
    velkaro::testkit::PulseServer::Options surround;
    surround.channels = 6;
    surround.channelMap = kSurround51;
    velkaro::testkit::PulseServer pulse(surround);
    ASSERT_TRUE(pulse.ok()) << pulse.error();
    TempDir dir;
    ASSERT_TRUE(velkaro::testkit::writeChannelTonesWav(dir.file("centre.wav"), 48000, {0, 0, 0, 0, 500, 0}, 60));
    ShareTerminal terminal(dir.path(), "127.0.0.2", {"--sound"}, {std::string("VELKARO_DEMO_PASSWORD=") + kPassword});
    ASSERT_TRUE(terminal.ok()) << terminal.child().output();
    UserRoad road(Options(terminal.Settings()));
    ASSERT_TRUE(road.Start()) << road.error();
    ASSERT_NO_FATAL_FAILURE(Search(road, 1));
    ASSERT_NO_FATAL_FAILURE(ConnectWithPassword(road, kRoom, false));
    EXPECT_EQ(pulse.RecordStreamsOf(road.pid()), 0) << "recording before the share";
    auto playback = pulse.play(dir.file("centre.wav"), "", kSurround51);
    ASSERT_TRUE(playback.ok());
    ASSERT_TRUE(velkaro::testkit::eventually(
        [&] {
            std::string inputs;
            return pulse.pactl({"list", "short", "sink-inputs"}, &inputs) == 0 && !inputs.empty();
        },
        velkaro::testkit::kRoadWaitMs))
        << "the player's stream never reached the sound server";
    ASSERT_NO_FATAL_FAILURE(ClickName(road, "Button3"));
    ASSERT_TRUE(road.WaitFor("sharing", [](const UiSnapshot& s) {
        return Enabled(s, "StopShare") && TextOf(s, "Static4") == "Sharing";
    }));
    road.Screenshot("sound-sharing");
    ASSERT_FALSE(terminal.ExpectTone("sound heard:", 500).empty()) << "the centre channel did not reach the terminal";
    EXPECT_EQ(pulse.RecordStreamsOf(road.pid()), 1) << "while sharing";
    road.Screenshot("sound-heard");
    playback.stop();
    ASSERT_NO_FATAL_FAILURE(ClickName(road, "StopShare"));
    ASSERT_TRUE(road.WaitFor("sharing stopped", [](const UiSnapshot& s) {
        return Enabled(s, "Button3") && !Shows(s, "StopShare") && TextOf(s, "Static4") == "Connected";
    }));
    const std::string stopped = terminal.ExpectTone("share stopped:", 500);
    std::string why;
    const std::optional<double> start =
        velkaro::testkit::SoundStartAfterFirstPicture(stopped, terminal.frames + "/sound.wav", &why);
    ASSERT_TRUE(start) << why;
    ::testing::Test::RecordProperty("soundStartAfterFirstPicture", std::to_string(*start));
    EXPECT_LT(*start, 0.3) << "seconds from the share's first picture to its first sound";
    road.Screenshot("sound-stopped");
    velkaro::testkit::ExpectSoundAtRest(road, pulse, "Stop");
    ASSERT_NO_FATAL_FAILURE(Disconnect(road));
    velkaro::testkit::ExpectSoundAtRest(road, pulse, "Disconnect");
    ASSERT_NO_FATAL_FAILURE(Quit(road));
}

// ---- By keyboard

// Every log of the program (its own, the service component's and the projection client's), in bytes together.
uintmax_t LogBytes(UserRoad& road) {
    uintmax_t bytes = 0;
    for (const std::string& root : {road.supportDir() + "/log"}) {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->is_regular_file(ec)) bytes += it->file_size(ec);
        }
    }
    return bytes;
}

// The first line of the program's logs that holds text (whole: not within a longer run of letters and digits), with
// its file's name; "" when none does.
std::string LogLineWith(UserRoad& road, const std::string& text, bool whole = false) {
    for (const std::string& root : {road.supportDir() + "/log"}) {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
            if (!it->is_regular_file(ec)) continue;
            std::ifstream in(it->path(), std::ios::binary);
            for (std::string line; std::getline(in, line);) {
                if (line.find(text) == std::string::npos) continue;
                const std::string written = velkaro::testkit::WithoutLogStamps(line);
                if ((whole ? velkaro::testkit::FindTyped(written, text) : written.find(text)) != std::string::npos) {
                    return it->path().filename().string() + ": " + line;
                }
            }
        }
    }
    return "";
}

// The password dialog as it opens: the box has the keyboard, so the user types at once and confirms by Return.
void TypePassword(UserRoad& road, const std::string& text, const std::string& step) {
    const auto shown = road.WaitFor("the password dialog with the keyboard in its box", [](const UiSnapshot& s) {
        const UiNode* box = s.byName("EditCtrl4");
        return PasswordDialog(s) && box->focused() && s.windowOf(*box)->active();
    });
    ASSERT_TRUE(shown);
    road.Screenshot(step);
    road.Type(text);
    ASSERT_TRUE(road.WaitFor("the connect button enabled", [](const UiSnapshot& s) {
        return PasswordDialog(s) && Enabled(s, "Button20");
    }));
    road.Key(keysym::Return);
}

size_t Count(const std::vector<std::string>& actions, const std::string& action) {
    return static_cast<size_t>(std::count(actions.begin(), actions.end(), action));
}

// Whether the picture shows the focus mark (the skin's orange, within the loss of nothing) along most of the edge of
// a node: its outer two rows and columns.
bool MarkColourAt(const ScreenImage& shot, int x, int y) {
    const uint32_t v = shot.At(x, y);
    const int d[3] = {static_cast<int>(v >> 16 & 0xFF) - 0xF3, static_cast<int>(v >> 8 & 0xFF) - 0x9F,
                      static_cast<int>(v & 0xFF) - 0x3B};
    return std::abs(d[0]) < 40 && std::abs(d[1]) < 40 && std::abs(d[2]) < 40;
}

bool FocusRingAround(const ScreenImage& shot, const UiNode& n) {
    const auto mark = [&](int x, int y) { return MarkColourAt(shot, x, y); };
    int hits = 0, all = 0;
    for (int i = 0; i < 2; ++i) {
        for (int x = n.x + 4; x < n.x + n.w - 4; ++x, all += 2) hits += mark(x, n.y + i) + mark(x, n.y + n.h - 1 - i);
        for (int y = n.y + 4; y < n.y + n.h - 4; ++y, all += 2) hits += mark(n.x + i, y) + mark(n.x + n.w - 1 - i, y);
    }
    return all > 0 && hits * 10 >= all * 8;
}

TEST(UserRoad, WinKeyboardTypedAddressWrongPasswordsAndTheLock) {
    velkaro::testkit::FakeTerminalHttpsConfig config;
    config.password = "K9v#Lq2z";
    OwnTerminal terminal("127.0.0.5", "Room-K", config);
    ASSERT_TRUE(terminal.ok);
    UserRoad road(Options(terminal.Settings()));
    ASSERT_TRUE(road.Start()) << road.error();

    // Where the keyboard is shows plainly: Tab from the address box rings the next control in orange.
    ASSERT_NO_FATAL_FAILURE(MainWindowDown(road));
    ASSERT_NO_FATAL_FAILURE(FocusEdit(road, *road.WaitEnabledName("IPEditText")));
    road.Key(keysym::Tab);
    const auto tabbed = road.WaitFor("the keyboard on the next control", [](const UiSnapshot& s) {
        const auto focused = s.all([](const UiNode& n) { return n.type == "widget" && n.focused(); });
        return focused.size() == 1 && focused[0]->name != "IPEditText";
    });
    ASSERT_TRUE(tabbed);
    const UiNode next = *tabbed->all([](const UiNode& n) { return n.type == "widget" && n.focused(); })[0];
    EXPECT_TRUE(velkaro::testkit::eventually(
        [&] { return FocusRingAround(velkaro::testkit::GrabScreen(road.display()), next); }, velkaro::testkit::kRoadWaitMs))
        << "no plain mark round " << next.describe();
    road.Screenshot("focus-mark");

    // The address typed and confirmed by Return: the password dialog, its box ready for the keys.
    ASSERT_NO_FATAL_FAILURE(TypeAddress(road, "127.0.0.5"));
    ASSERT_TRUE(road.WaitFor("the password dialog", PasswordDialog));
    // While it waits for the user, the client asks the terminal for the outcome twice a second: the logs do not
    // grow with every ask.
    const auto polls = [&] { return Count(terminal.https->actions(), "WEB_QueryAuthResult"); };
    ASSERT_TRUE(road.WaitFor("the polls begun", [&](const UiSnapshot&) { return polls() >= 2; }));
    const size_t polled = polls();
    const uintmax_t bytes = LogBytes(road);
    ASSERT_TRUE(road.WaitFor("twenty polls more", [&](const UiSnapshot&) { return polls() >= polled + 20; }));
    const uintmax_t grown = LogBytes(road) - bytes;
    EXPECT_LT(grown, 20u * 200u) << grown << " bytes in twenty polls";

    // A wrong password typed and confirmed by Return: the dialog comes back with the attempts left, its box ready.
    ASSERT_NO_FATAL_FAILURE(TypePassword(road, "wrong-7731", "keyboard-password"));
    const auto retry = road.WaitFor("the retry tip", [](const UiSnapshot& s) {
        return PasswordDialog(s) && TextOf(s, "Static22") == "Incorrect password. Attempts left: 2.";
    });
    ASSERT_TRUE(retry);
    EXPECT_EQ(TextOf(*retry, "Static19"), "Password:");
    ASSERT_NO_FATAL_FAILURE(TypePassword(road, "K9v#Lq2z", "keyboard-retry"));
    const auto connected = road.WaitFor("the connected page", [](const UiSnapshot& s) {
        return Page(s) == "connected" && !PasswordDialog(s) && Enabled(s, "Button3");
    });
    ASSERT_TRUE(connected);
    EXPECT_EQ(TextOf(*connected, "Static9"), "127.0.0.5");
    road.Screenshot("keyboard-connected");
    ASSERT_NO_FATAL_FAILURE(Disconnect(road));

    // Three wrong passwords: the attempts counted down, one left said as one, then the lock.
    terminal.https->endLogin();
    ASSERT_NO_FATAL_FAILURE(TypeAddress(road, "127.0.0.5"));
    ASSERT_NO_FATAL_FAILURE(TypePassword(road, "wrong-1", "lock-first"));
    ASSERT_TRUE(road.WaitFor("one attempt left", [](const UiSnapshot& s) {
        return PasswordDialog(s) && TextOf(s, "Static22") == "Incorrect password. Attempts left: 1.";
    }));
    ASSERT_NO_FATAL_FAILURE(TypePassword(road, "wrong-2", "lock-second"));
    ASSERT_TRUE(road.WaitFor("the lock", [](const UiSnapshot& s) {
        return Page(s) == "failure" && !PasswordDialog(s) &&
               TextOf(s, "Static65") == "Too many failed attempts. Try again later.";
    }));
    road.Screenshot("locked");
    // Typed on the failure page, keys go nowhere: no hidden box takes them, Return connects nothing.
    const size_t sessions = Count(terminal.https->actions(), "WEB_RequestSessionID");
    road.Type("99");
    road.Key(keysym::Return);
    // The keys have been handled once the program answers its probe again.
    ASSERT_TRUE(road.WaitFor("the failure page still", [](const UiSnapshot& s) { return Page(s) == "failure"; }));
    EXPECT_EQ(Count(terminal.https->actions(), "WEB_RequestSessionID"), sessions);
    // A new connect to the locked terminal: it refuses the next password at once, and says why.
    ASSERT_NO_FATAL_FAILURE(ClickName(road, "Button5"));
    ASSERT_TRUE(road.WaitFor("the search page with an empty box", [](const UiSnapshot& s) {
        const UiNode* box = s.byName("IPEditText");
        return Page(s) == "devices" && box && box->placeholder();
    }));
    ASSERT_NO_FATAL_FAILURE(TypeAddress(road, "127.0.0.5"));
    ASSERT_NO_FATAL_FAILURE(TypePassword(road, "K9v#Lq2z", "locked-again"));
    ASSERT_TRUE(road.WaitFor("the lock again", [](const UiSnapshot& s) {
        return Page(s) == "failure" && TextOf(s, "Static65") == "Too many failed attempts. Try again later.";
    }));
    road.Screenshot("locked-again");
    // Escape goes back from the failure page, as its Back button does.
    road.Key(keysym::Escape);
    ASSERT_NO_FATAL_FAILURE(WaitPage(road, "devices"));
    ASSERT_NO_FATAL_FAILURE(Quit(road));
    // No password the user typed, whole or in part, is in a log (a pointer a logger printed may hold the digits).
    for (const char* typed : {"wrong-7731", "K9v#Lq2z", "K9v#", "wrong-1", "wrong-2", "12799", "0.599"}) {
        EXPECT_EQ(LogLineWith(road, typed, true), "") << typed;
    }
    EXPECT_EQ(ErrorLines(road), std::vector<std::string>{});
}

// ---- The window on a desktop

// The main window as the probe shows it (null when it is not up).
const UiNode* MainWindowOf(const UiSnapshot& s) {
    const UiNode* w = s.byName("CMainWindowDlg");
    return w && w->type == "window" ? w : nullptr;
}

// The X server's keyboard focus is in the program's window (a window manager hands it back a moment after the
// program took the window as active again; a key pressed meanwhile goes elsewhere).
bool HasTheXFocus(UserRoad& road, const UiNode& window) {
    const auto x = road.XWindowOf(window);
    const auto focused = road.ActiveWindow();
    return x && focused && focused->id == x->id;
}

// A picture of a screen that may show next to nothing (the window slid away, in the tray), saved as
// <step>.png beside the road's numbered ones.
ScreenImage EmptyScreenshot(UserRoad& road, const std::string& step) {
    const ScreenImage shot = velkaro::testkit::GrabScreen(road.display());
    std::error_code ec;
    fs::create_directories(road.screenshotDir(), ec);
    EXPECT_TRUE(velkaro::testkit::WritePng(shot, road.screenshotDir() + "/" + step + ".png")) << step;
    return shot;
}

// Drags a window by its title bar (the node named title, in the window windowOf finds) by (dx, dy) as a hand does:
// the button held while the pointer moves a bit at a time, each step waited for until the window followed it (a
// window manager takes the move over a moment after the press), then released; pressed on the title's first letters
// when onTheText. The window where it came to rest.
std::optional<UiNode> DragBy(UserRoad& road, const char* titleName,
                             const std::function<const UiNode*(const UiSnapshot&)>& windowOf, int dx, int dy,
                             bool onTheText = false) {
    const auto shown = road.WaitFor(std::string("the window of ") + titleName,
                                    [&](const UiSnapshot& s) { return windowOf(s) && s.byName(titleName); });
    if (!shown) return std::nullopt;
    UiNode title = *shown->byName(titleName);
    UiNode start = *windowOf(*shown);
    if (road.desktop()) {
        // Pressed once the window manager has placed the window where the program says, and it is on top there.
        velkaro::testkit::XDesktop x(road.display());
        const bool placed = velkaro::testkit::eventually(
            [&] {
                const UiSnapshot s = road.Snapshot();
                if (!windowOf(s) || !s.byName(titleName)) return false;
                start = *windowOf(s);
                title = *s.byName(titleName);
                const auto top = x.TopAt(title.cx(), title.cy());
                return top && top->pid == road.pid() &&
                       top->geometry == velkaro::testkit::ScreenRect{start.x, start.y, start.w, start.h};
            },
            velkaro::testkit::kRoadWaitMs);
        if (!placed) {
            ADD_FAILURE() << "the window is not where the program put it: " << start.describe();
            return std::nullopt;
        }
    }
    constexpr int kSteps = 6;
    // On the title's first letters, where a hand grabs a title (a label's middle may lie past its text).
    if (onTheText) title.x = title.x + 12 - (title.w - 1) / 2;
    road.input().Move(title.cx(), title.cy());
    road.input().Press(1);
    std::optional<UiNode> at;
    for (int i = 1; i <= kSteps; ++i) {
        const int wx = start.x + dx * i / kSteps, wy = start.y + dy * i / kSteps;
        int nudge = 0;
        const bool followed = velkaro::testkit::eventually(
            [&] {
                road.input().Move(title.cx() + dx * i / kSteps, title.cy() + dy * i / kSteps + (++nudge % 2));
                road.input().Move(title.cx() + dx * i / kSteps, title.cy() + dy * i / kSteps);
                const UiSnapshot s = road.Snapshot();
                const UiNode* w = windowOf(s);
                if (w) at = *w;
                // A window manager keeps a window from passing the top edge.
                return w && std::abs(w->x - wx) <= 2 && (std::abs(w->y - wy) <= 2 || (wy < 0 && w->y <= 0));
            },
            velkaro::testkit::kRoadWaitMs);
        if (!followed) {
            road.input().Release(1);
            ADD_FAILURE() << "the window does not follow the pointer at step " << i << ": "
                          << (at ? at->describe() : std::string("no window"));
            return std::nullopt;
        }
    }
    road.input().Release(1);
    return at;
}

// Whether the X server has a window of the program of the window's size within two pixels of where the program
// has it, as a drag's steps are judged: under load, a window manager's answers to a drag's quick run of moves may
// leave the window a pixel off the last one asked.
bool XServerHasItNear(UserRoad& road, const UiNode& window) {
    const auto windows = road.ProgramWindows();
    return std::any_of(windows.begin(), windows.end(), [&](const velkaro::testkit::TopWindow& x) {
        return x.viewable && x.geometry.w == window.w && x.geometry.h == window.h &&
               std::abs(x.geometry.x - window.x) <= 2 && std::abs(x.geometry.y - window.y) <= 2;
    });
}

// Drags the main window by its title bar.
std::optional<UiNode> DragTitle(UserRoad& road, int dx, int dy) {
    return DragBy(road, "TitleName", MainWindowOf, dx, dy);
}

// The close the user asks of the window manager: Alt+F4 in the main window once it has the keyboard; without a
// window manager, that close request sent to the window.
void CloseByTheUser(UserRoad& road) {
    ASSERT_NO_FATAL_FAILURE(MainWindowDown(road));
    const auto shown = road.WaitFor("the main window", [](const UiSnapshot& s) {
        return MainWindowOf(s) && s.byName("TitleName");
    });
    ASSERT_TRUE(shown);
    const auto window = road.XWindowOf(*MainWindowOf(*shown));
    ASSERT_TRUE(window);
    if (!road.desktop()) {
        ASSERT_TRUE(road.SendDeleteWindow(*window));
        return;
    }
    ASSERT_NO_FATAL_FAILURE(ClickInto(road, *shown->byName("TitleName")));
    road.PressAltF4();
}

// Chooses in Settings what the close button does (RadioBox7: exit, RadioBox8: the notification area) and
// confirms it.
void ChooseCloseAction(UserRoad& road, const char* radio) {
    ASSERT_NO_FATAL_FAILURE(ChooseMenu(road, "Settings"));
    const auto choice = road.WaitEnabledName(radio);
    ASSERT_TRUE(choice);
    // On its round mark, as a user clicks a choice: the row beyond its text takes no click.
    UiNode mark = *choice;
    mark.w = std::min(mark.w, 2 * (mark.h / 2));
    Tap(road, mark);
    ASSERT_TRUE(road.WaitFor(std::string("chosen: ") + choice->text, [&](const UiSnapshot& s) {
        const UiNode* n = s.byName(radio);
        return n && n->checked() == true;
    }));
    const auto ok = road.WaitEnabledName("Button11");
    ASSERT_TRUE(ok);
    Tap(road, *ok);
    ASSERT_TRUE(road.WaitGoneName(radio));
}

// ---- The menus on every desktop

// The program's window the probe shows as window, once the X server (and a window manager) has it there.
// The program learns where a window went a moment after the window manager has put it there, so a snapshot from
// before may still place it at 0,0: `seen` gets the one in which the program and the X server agree.
std::optional<velkaro::testkit::TopWindow> PlacedXWindow(UserRoad& road,
                                                         const std::function<const UiNode*(const UiSnapshot&)>& of,
                                                         std::optional<UiSnapshot>* seen = nullptr) {
    std::optional<velkaro::testkit::TopWindow> x;
    velkaro::testkit::eventually(
        [&] {
            const UiSnapshot s = road.Snapshot();
            const UiNode* w = of(s);
            if (!w || !(x = road.XWindowOf(*w)).has_value()) return false;
            if (seen) *seen = s;
            return true;
        },
        velkaro::testkit::kRoadWaitMs);
    return x;
}

// The window of the menu the ☰ button and the tray icon open (null when it is not up).
const UiNode* MenuWindowOf(const UiSnapshot& s) {
    const UiNode* list = s.byName("SysMenu");
    return list ? s.windowOf(*list) : nullptr;
}

// On a desktop no taskbar lists a window of the program but its main window, while that is up: not its menu, its
// dialogs or a helper window.
void ExpectTheMainWindowAloneInTheTaskbar(UserRoad& road, const std::string& when) {
    if (!road.desktop()) return;
    SCOPED_TRACE(when);
    std::optional<velkaro::testkit::TopWindow> main;
    if (MainWindowOf(road.Snapshot())) {
        main = PlacedXWindow(road, MainWindowOf);
        ASSERT_TRUE(main) << "the main window is not on the screen";
    }
    std::vector<velkaro::testkit::TopWindow> listed = road.TaskbarWindows();
    if (main) {
        // The window manager lists a window a moment after it has taken it.
        EXPECT_TRUE(velkaro::testkit::eventually(
            [&] {
                listed = road.TaskbarWindows();
                return std::any_of(listed.begin(), listed.end(), [&](const auto& w) { return w.id == main->id; });
            },
            velkaro::testkit::kRoadWaitMs))
            << "the main window is not in the taskbar";
    }
    for (const auto& w : listed) EXPECT_TRUE(main && w.id == main->id) << "in the taskbar: " << w.describe();
}

// Windows a line each, for a failure's message.
std::string Listed(const std::vector<velkaro::testkit::TopWindow>& windows) {
    std::string out;
    for (const auto& w : windows) out += "\n  " + w.describe();
    return out;
}

// A window dragged by its title (the node named title in the window of finds) by (dx, dy) as a hand does, on the
// title's text when onTheText: it ends there for the program, and the X server has it there too once a window
// manager has carried the last move out. The picture step is saved then.
void ExpectDraggedByTitle(UserRoad& road, const char* title, const std::function<const UiNode*(const UiSnapshot&)>& of,
                          int dx, int dy, bool onTheText, const std::string& step) {
    std::optional<UiSnapshot> placed;
    ASSERT_TRUE(PlacedXWindow(road, of, &placed));
    const UiNode before = *of(*placed);
    const auto dragged = DragBy(road, title, of, dx, dy, onTheText);
    ASSERT_TRUE(dragged) << before.describe();
    EXPECT_NEAR(dragged->x, before.x + dx, 2);
    EXPECT_NEAR(dragged->y, before.y + dy, 2);
    EXPECT_TRUE(velkaro::testkit::eventually(
        [&] {
            const UiSnapshot now = road.Snapshot();
            const UiNode* w = of(now);
            return w && std::abs(w->x - dragged->x) <= 2 && std::abs(w->y - dragged->y) <= 2 &&
                   XServerHasItNear(road, *w);
        },
        velkaro::testkit::kRoadWaitMs))
        << "the X server has it elsewhere: " << dragged->describe() << "; the program's windows:" << Listed(road.ProgramWindows());
    road.Screenshot(step);
}

// The menu as the user sees it: a window of the program's that the window manager shows at once (never iconic),
// wholly inside the work area (above or below a panel), each of its entries there too; no taskbar lists it.
void ExpectTheMenuWhollyOnTheScreen(UserRoad& road, const UiSnapshot& opened) {
    ASSERT_TRUE(MenuWindowOf(opened)) << opened.dump();
    // Judged where the program and the X server agree it is.
    std::optional<UiSnapshot> placed;
    const auto x = PlacedXWindow(road, MenuWindowOf, &placed);
    ASSERT_TRUE(x) << "no window of the program where the menu is: " << MenuWindowOf(opened)->describe();
    const UiSnapshot& open = *placed;
    const UiNode* menu = MenuWindowOf(open);
    ASSERT_TRUE(menu) << open.dump();
    EXPECT_TRUE(x->viewable && !x->iconic) << x->describe();
    const RoadOptions& o = road.options();
    velkaro::testkit::ScreenRect area{0, 0, o.screenWidth, o.screenHeight};
    if (road.desktop()) {
        const auto work = velkaro::testkit::XDesktop(road.display()).WorkArea();
        ASSERT_TRUE(work);
        area = *work;
    }
    const auto inside = [&](const UiNode& n) {
        return n.x >= area.x && n.y >= area.y && n.x + n.w <= area.x + area.w && n.y + n.h <= area.y + area.h;
    };
    EXPECT_TRUE(inside(*menu)) << menu->describe() << " outside the work area " << area.x << "," << area.y << " "
                               << area.w << "x" << area.h;
    for (const UiNode* item : open.all([](const UiNode& n) { return n.type == "item"; })) {
        EXPECT_TRUE(inside(*item)) << item->describe();
    }
    // The menu is what the pointer lands on there, once the window manager has put its frame up.
    velkaro::testkit::XDesktop screen(road.display());
    std::optional<velkaro::testkit::TopWindow> top;
    EXPECT_TRUE(
        velkaro::testkit::eventually([&] { return (top = screen.TopAt(menu->cx(), menu->cy())) && top->id == x->id; },
                                     velkaro::testkit::kRoadWaitMs))
        << (top ? top->describe() : std::string("nothing")) << " at " << menu->cx() << "," << menu->cy()
        << " (child of the root 0x" << std::hex << screen.RootChildAt(menu->cx(), menu->cy()) << std::dec << ")"
        << "; the menu: " << x->describe() << "; the stack:" << Listed(screen.TopWindows());
    ExpectTheMainWindowAloneInTheTaskbar(road, "with the menu open");
}

// The window comes up in the middle of the screen, is moved by its title bar and comes back where it was left at
// the next start; docked at the top edge it slides away above it once the pointer leaves, leaving only its last
// row, and comes down when the pointer reaches that row.
TEST(UserRoad, WinTheWindowIsMovedByItsTitleBarAndComesBackThere) {
    UserRoad road(Options(RoadSettings{}));
    ASSERT_TRUE(road.Start()) << road.error();
    const RoadOptions& o = road.options();
    const auto first = road.WaitFor("the main window", [](const UiSnapshot& s) {
        return MainWindowOf(s) && Enabled(s, "Button32");
    });
    ASSERT_TRUE(first);
    std::optional<UiSnapshot> placed;
    ASSERT_TRUE(PlacedXWindow(road, MainWindowOf, &placed)) << MainWindowOf(*first)->describe();
    const UiNode start = *MainWindowOf(*placed);
    EXPECT_NEAR(start.cx(), o.screenWidth / 2, 2);
    EXPECT_GT(start.y, 0) << "never docked by itself";

    // Dragged by the title bar: the window follows the pointer, for the probe as for the X server.
    constexpr int kDx = -300, kDy = 90;
    ASSERT_TRUE(DragTitle(road, kDx, kDy));
    const auto moved = road.WaitFor("the window moved", [&](const UiSnapshot& s) {
        const UiNode* w = MainWindowOf(s);
        return w && std::abs(w->x - (start.x + kDx)) <= 2 && std::abs(w->y - (start.y + kDy)) <= 2;
    });
    ASSERT_TRUE(moved);
    const UiNode there = *MainWindowOf(*moved);
    // The X server has it there too, once a window manager has carried the last move out.
    EXPECT_TRUE(velkaro::testkit::eventually([&] { return XServerHasItNear(road, there); },
                                             velkaro::testkit::kRoadWaitMs))
        << "the X server has it elsewhere: " << there.describe() << "; the program's windows:" << Listed(road.ProgramWindows());
    road.Screenshot("moved");
    ASSERT_NO_FATAL_FAILURE(Quit(road));

    // The next start: where the user left it.
    ASSERT_TRUE(road.Start()) << road.error();
    const auto again = road.WaitFor("the window where it was left", [&](const UiSnapshot& s) {
        const UiNode* w = MainWindowOf(s);
        return w && std::abs(w->x - there.x) <= 2 && std::abs(w->y - there.y) <= 2;
    });
    ASSERT_TRUE(again);
    road.Screenshot("kept");

    // Dragged against the top edge: docked there.
    ASSERT_TRUE(DragTitle(road, 0, -(there.y + 60)));
    const auto docked = road.WaitFor("the window docked at the top edge", [&](const UiSnapshot& s) {
        const UiNode* w = MainWindowOf(s);
        return w && w->y <= 0 && std::abs(w->x - there.x) <= 2;
    });
    ASSERT_TRUE(docked);
    // The pointer leaves it: the window slides up, its last row left on the screen, and nothing of it (no blank
    // band) stays below that row.
    road.input().Move(o.screenWidth - 200, o.screenHeight / 2);
    const auto up = road.WaitFor("the window slid up", [](const UiSnapshot& s) {
        const UiNode* w = MainWindowOf(s);
        return w && w->y + w->h <= 1;
    });
    ASSERT_TRUE(up);
    const UiNode hidden = *MainWindowOf(*up);
    const ScreenImage shot = EmptyScreenshot(road, "slid-up");
    const uint32_t desk = shot.At(o.screenWidth - 5, 60);
    velkaro::testkit::XDesktop screen(road.display());
    for (int y = 2; y < 80; y += 6) {
        SCOPED_TRACE("row " + std::to_string(y));
        EXPECT_EQ(shot.At(hidden.cx(), y), desk) << "something of the window stays under the top edge";
        const auto top = screen.TopAt(hidden.cx(), y);
        EXPECT_TRUE(!top || top->pid != road.pid()) << top->describe();
    }
    // The pointer reaches the row it left: the window comes down.
    road.input().Move(hidden.cx(), 0);
    ASSERT_TRUE(road.WaitFor("the window down again", [&](const UiSnapshot& s) {
        const UiNode* w = MainWindowOf(s);
        return w && w->y == 0;
    }));
    road.Screenshot("down-again");
    ASSERT_NO_FATAL_FAILURE(Quit(road));
}

// In the user's share the terminal presses left Control and the right button and never lets go (fake_terminal_share
// --hold-input). While it holds the button the user's clicks go nowhere, but the window's close still ends the
// program ("Exit" chosen for it): then neither is down on the display, and the user's next key is a plain one (the
// state xev shows for it).
TEST(UserRoad, WinTheRoomsKeysAreUpOnceTheProgramEnds) {
    constexpr uint16_t kHeld = uint16_t{XCB_MOD_MASK_CONTROL} | uint16_t{XCB_BUTTON_MASK_3};
    TempDir dir;
    ShareTerminal terminal(dir.path(), "127.0.0.2", {"--hold-input"},
                           {std::string("VELKARO_DEMO_PASSWORD=") + kPassword});
    ASSERT_TRUE(terminal.ok()) << terminal.child().output();
    UserRoad road(Options(terminal.Settings()));
    ASSERT_TRUE(road.Start()) << road.error();
    ASSERT_TRUE(road.WaitEnabledName("Button32"));
    ASSERT_NO_FATAL_FAILURE(ChooseCloseAction(road, "RadioBox7"));
    ASSERT_NO_FATAL_FAILURE(Search(road, 1));
    ASSERT_NO_FATAL_FAILURE(ConnectWithPassword(road, kRoom, false));
    ASSERT_NO_FATAL_FAILURE(ClickName(road, "Button3"));
    const auto sharing = road.WaitFor("sharing", [](const UiSnapshot& s) {
        return Enabled(s, "StopShare") && MainWindowOf(s) && s.byName("TitleName");
    });
    ASSERT_TRUE(sharing);
    ASSERT_FALSE(terminal.child().WaitLine("held: Control and the right button", velkaro::testkit::kRoadWaitMs).empty())
        << terminal.child().output();
    ASSERT_TRUE(velkaro::testkit::eventually(
        [&] { return (velkaro::testkit::InputWindow::HeldState(road.display()) & kHeld) == kHeld; },
        velkaro::testkit::kRoadWaitMs))
        << "0x" << std::hex << velkaro::testkit::InputWindow::HeldState(road.display());
    road.Screenshot("held-before-the-close");
    // The close request a window manager's close box sends.
    const auto window = road.XWindowOf(*MainWindowOf(*sharing));
    ASSERT_TRUE(window);
    ASSERT_TRUE(road.SendDeleteWindow(*window));
    EXPECT_EQ(road.WaitExit(), 0);
    EXPECT_EQ(road.WaitNoLeftovers(), std::vector<std::string>{});
    EXPECT_EQ(velkaro::testkit::InputWindow::HeldState(road.display()) & kHeld, 0)
        << "0x" << std::hex << velkaro::testkit::InputWindow::HeldState(road.display());
}

// The close the window manager gives the user (Alt+F4, its close box) does what the program's own close button
// does: with "Minimise to the notification area" chosen the window goes to the tray and the program goes on (the
// tray icon shows it again); with "Exit" it ends, a share stopped and the connection ended first, as the terminal
// hears. The tray's menu quits too.
TEST(UserRoad, WinTheUsersCloseTakesTheCloseButtonsRoad) {
    TempDir dir;
    ShareTerminal terminal(dir.path(), "127.0.0.2", {}, {std::string("VELKARO_DEMO_PASSWORD=") + kPassword});
    ASSERT_TRUE(terminal.ok()) << terminal.child().output();
    UserRoad road(Options(terminal.Settings()));
    ASSERT_TRUE(road.Start()) << road.error();
    ASSERT_TRUE(road.WaitEnabledName("Button32"));

    ASSERT_NO_FATAL_FAILURE(ChooseCloseAction(road, "RadioBox8"));
    ASSERT_NO_FATAL_FAILURE(CloseByTheUser(road));
    if (road.desktop()) {
        ASSERT_TRUE(road.WaitGoneName("TitleName")) << "hidden in the tray";
        EmptyScreenshot(road, "closed-to-the-tray");
        EXPECT_TRUE(road.running());
        ASSERT_NO_FATAL_FAILURE(ExpectTheMainWindowAloneInTheTaskbar(road, "hidden in the tray"));
        // The tray's menu opens with the window hidden, above the panel along the bottom edge, and Escape closes it.
        ASSERT_TRUE(road.ClickTrayIcon(3));
        const auto menu = road.WaitFor("the tray's menu over the hidden window", [](const UiSnapshot& s) {
            const UiNode* n = s.byTypeText("item", "Exit");
            return MenuWindowOf(s) && n && n->enabled();
        });
        ASSERT_TRUE(menu);
        ASSERT_NO_FATAL_FAILURE(ExpectTheMenuWhollyOnTheScreen(road, *menu));
        road.Screenshot("tray-menu-of-the-hidden-window");
        road.Key(keysym::Escape);
        ASSERT_TRUE(road.WaitGoneName("SysMenu"));
        // The tray icon's Show.
        ASSERT_TRUE(road.ClickTrayIcon());
        ASSERT_TRUE(road.WaitName("TitleName"));
    } else {
        // No tray to go to: the window stays within reach, and the program goes on.
        ASSERT_TRUE(road.WaitName("TitleName"));
    }
    EXPECT_TRUE(road.running());
    road.Screenshot("shown-again");

    // Sharing, with "Exit" chosen: the user's close ends the share and the connection, then the program.
    ASSERT_NO_FATAL_FAILURE(Search(road, 1));
    ASSERT_NO_FATAL_FAILURE(ConnectWithPassword(road, kRoom, false));
    ASSERT_NO_FATAL_FAILURE(ClickName(road, "Button3"));
    ASSERT_TRUE(road.WaitFor("sharing", [](const UiSnapshot& s) { return Enabled(s, "StopShare"); }));
    ASSERT_NO_FATAL_FAILURE(ChooseCloseAction(road, "RadioBox7"));
    road.Screenshot("sharing");
    ASSERT_NO_FATAL_FAILURE(CloseByTheUser(road));
    EXPECT_EQ(road.WaitExit(), 0);
    EXPECT_FALSE(terminal.child().WaitLine("share stopped", velkaro::testkit::kRoadWaitMs).empty())
        << terminal.child().output();
    // The terminal tells of the quit as it reads it, of the stop once the share's last pictures are decoded:
    // either may come first.
    if (terminal.child().output().find("client quit") == std::string::npos) {
        EXPECT_FALSE(terminal.child().WaitLine("client quit", velkaro::testkit::kRoadWaitMs).empty())
            << terminal.child().output();
    }
    EXPECT_EQ(road.WaitNoLeftovers(), std::vector<std::string>{});
    EXPECT_EQ(ErrorLines(road), std::vector<std::string>{});
    if (!road.desktop()) return;

    // The tray's menu: Exit ends the program.
    ASSERT_TRUE(road.Start()) << road.error();
    ASSERT_TRUE(road.WaitEnabledName("Button32"));
    ASSERT_TRUE(road.ClickTrayIcon(3));
    const auto exit = road.WaitFor("the tray's menu", [](const UiSnapshot& s) {
        const UiNode* n = s.byTypeText("item", "Exit");
        return n && n->enabled();
    });
    ASSERT_TRUE(exit);
    ASSERT_NO_FATAL_FAILURE(ExpectTheMenuWhollyOnTheScreen(road, *exit));
    road.Screenshot("tray-menu");
    Tap(road, *exit->byTypeText("item", "Exit"));
    EXPECT_EQ(road.WaitExit(), 0);
    EXPECT_EQ(road.WaitNoLeftovers(), std::vector<std::string>{});
}

// A dialog of the main window opens centred on it, named, transient for it and modal to it; a click on the main
// window leaves the dialog above it, and the keys typed next reach the dialog; dragged by its title bar, it moves.
// The main window is a window of its own (transient for none), and every window of the program has a name.
TEST(UserRoad, WinADialogStaysOverTheMainWindowAndKeepsTheKeys) {
    UserRoad road(Options(RoadSettings{}));
    ASSERT_TRUE(road.Start()) << road.error();
    const auto first = road.WaitFor("the main window", [](const UiSnapshot& s) {
        return MainWindowOf(s) && Enabled(s, "Button32");
    });
    ASSERT_TRUE(first);
    UiNode main = *MainWindowOf(*first);
    // The X server places it a moment after the program did.
    std::optional<velkaro::testkit::TopWindow> mainX;
    ASSERT_TRUE(velkaro::testkit::eventually(
        [&] {
            const UiSnapshot now = road.Snapshot();
            if (!MainWindowOf(now)) return false;
            main = *MainWindowOf(now);
            mainX = road.XWindowOf(main);
            return mainX.has_value();
        },
        velkaro::testkit::kRoadWaitMs))
        << main.describe();
    EXPECT_EQ(mainX->title(), "Velkaro");
    EXPECT_EQ(mainX->wmClass, "velkaro") << mainX->describe();
    EXPECT_EQ(mainX->transientFor, 0u) << mainX->describe();
    EXPECT_FALSE(mainX->modal()) << mainX->describe();

    struct Case {
        const char* entry;
        const char* shown;  // a control only its window has
        const char* edit;   // where keys are typed, or null
    };
    for (const Case& c : {Case{"Access server", "EditCtrl14", "EditCtrl14"}, Case{"Settings", "RadioBox7", nullptr}}) {
        SCOPED_TRACE(c.entry);
        std::string step = c.entry;
        std::replace(step.begin(), step.end(), ' ', '-');
        ASSERT_NO_FATAL_FAILURE(ChooseMenu(road, c.entry));
        const auto open = road.WaitFor(std::string(c.entry) + " open", [&](const UiSnapshot& s) { return Shows(s, c.shown); });
        ASSERT_TRUE(open);
        // Centred on the main window, once the X server has it where the program put it.
        UiNode dialog = *open->windowOf(*open->byName(c.shown));
        std::optional<velkaro::testkit::TopWindow> dialogX;
        EXPECT_TRUE(velkaro::testkit::eventually(
            [&] {
                const UiSnapshot now = road.Snapshot();
                const UiNode* shown = now.byName(c.shown);
                if (!shown || !now.windowOf(*shown)) return false;
                dialog = *now.windowOf(*shown);
                dialogX = road.XWindowOf(dialog);
                return dialogX && std::abs(dialog.cx() - main.cx()) <= 2 && std::abs(dialog.cy() - main.cy()) <= 2;
            },
            velkaro::testkit::kRoadWaitMs))
            << "not centred on the main window: " << dialog.describe() << " over " << main.describe();
        ASSERT_TRUE(dialogX);
        EXPECT_FALSE(dialogX->title().empty()) << dialogX->describe();
        EXPECT_EQ(dialogX->transientFor, mainX->id) << dialogX->describe();
        EXPECT_TRUE(dialogX->modal()) << dialogX->describe();
        if (c.edit) {
            ASSERT_NO_FATAL_FAILURE(FocusEdit(road, *open->byName(c.edit)));
        }
        const std::string before = c.edit ? TextOf(*open, c.edit) : "";

        // A click on the main window, beside the dialog.
        road.ClickAt(main.x + 4, main.y + main.h - 4);
        velkaro::testkit::XDesktop screen(road.display());
        EXPECT_TRUE(velkaro::testkit::eventually(
            [&] {
                const auto top = screen.TopAt(dialog.cx(), dialog.cy());
                return top && top->id == dialogX->id;
            },
            velkaro::testkit::kRoadWaitMs))
            << "the dialog went behind the main window";
        // And the caret back in its box, where the keys go next.
        ASSERT_TRUE(road.WaitFor("the dialog with the keyboard", [&](const UiSnapshot& s) {
            const UiNode* n = s.byName(c.shown);
            const UiNode* edit = c.edit ? s.byName(c.edit) : nullptr;
            return n && s.windowOf(*n) && s.windowOf(*n)->active() && (!c.edit || (edit && edit->focused()));
        }));
        road.Screenshot(step + "-after-a-click-on-the-main-window");
        if (c.edit) {
            road.Type("1234");
            ASSERT_TRUE(road.WaitFor("the keys in the dialog", [&](const UiSnapshot& s) {
                return TextOf(s, c.edit) == before + "1234";
            }));
        }
        road.Key(keysym::Escape);
        ASSERT_TRUE(road.WaitGoneName(c.shown)) << "Escape reached the dialog";
    }
    // A dialog moves by its title bar as the main window does: the About box dragged, for the probe as for the X
    // server, and it closes where it is.
    ASSERT_NO_FATAL_FAILURE(ChooseMenu(road, "About"));
    const auto aboutWindow = [](const UiSnapshot& s) -> const UiNode* {
        const UiNode* n = s.byName("Static18");
        return n ? s.windowOf(*n) : nullptr;
    };
    const auto about = road.WaitFor("About open", [&](const UiSnapshot& s) { return aboutWindow(s) != nullptr; });
    ASSERT_TRUE(about);
    ASSERT_NO_FATAL_FAILURE(ExpectDraggedByTitle(road, "Static11", aboutWindow, -180, 140, false, "about-dragged"));
    road.Key(keysym::Escape);
    ASSERT_TRUE(road.WaitGoneName("Static18"));
    for (const auto& w : road.ProgramWindows()) {
        if (w.viewable) {
            EXPECT_FALSE(w.title().empty()) << w.describe();
        }
    }
    ASSERT_NO_FATAL_FAILURE(Quit(road));
}

// A docked window stays down while a dialog of its own is open and used with the pointer away from it, slides up
// once the dialog is gone, and a second start brings it back. Keys typed after a dialog closed reach the box they
// were typed into before it opened, and Return there connects; keys typed on the connect page reach the password
// box over it, no hidden one.
TEST(UserRoad, WinTheWindowStaysForItsDialogAndTheKeysComeBack) {
    OwnTerminal terminal("127.0.0.6", "Room-W", velkaro::testkit::FakeTerminalHttpsConfig{});
    ASSERT_TRUE(terminal.ok);
    UserRoad road(Options(terminal.Settings()));
    ASSERT_TRUE(road.Start()) << road.error();
    const RoadOptions& o = road.options();
    ASSERT_TRUE(road.WaitFor("the main window", [](const UiSnapshot& s) {
        return MainWindowOf(s) && Enabled(s, "Button32");
    }));
    const auto placed = DragTitle(road, 0, -400);
    ASSERT_TRUE(placed);
    const auto docked = road.WaitFor("the window docked at the top edge", [](const UiSnapshot& s) {
        const UiNode* w = MainWindowOf(s);
        return w && w->y <= 0;
    });
    ASSERT_TRUE(docked);
    const int dockedY = MainWindowOf(*docked)->y;

    // The access-server dialog opened from the docked window, the pointer taken away, the address typed.
    ASSERT_NO_FATAL_FAILURE(ChooseMenu(road, "Access server"));
    const auto dialog = road.WaitEnabledName("EditCtrl14");
    ASSERT_TRUE(dialog);
    ASSERT_NO_FATAL_FAILURE(FocusEdit(road, *dialog));
    road.input().Move(o.screenWidth - 20, o.screenHeight - 20);
    road.Key('a', {keysym::Control_L});
    road.Type("127.0.0.9");
    ASSERT_TRUE(road.WaitFor("the address typed", [](const UiSnapshot& s) {
        return TextOf(s, "EditCtrl14") == "127.0.0.9";
    }));
    // Watched for a while longer than its slide takes (a tenth of a second to start, ten steps of 5 ms): the
    // window stays down at the edge (its top at 0 once it came down for the menu, or where it was dragged).
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < until) {
        const UiSnapshot s = road.Snapshot();
        const UiNode* w = MainWindowOf(s);
        ASSERT_TRUE(w && w->y >= std::min(dockedY, 0) && w->y <= 0 && Shows(s, "EditCtrl14")) << dockedY << "\n"
                                                                                                  << s.dump();
    }
    road.Screenshot("docked-with-its-dialog");
    road.Key(keysym::Escape);
    ASSERT_TRUE(road.WaitGoneName("EditCtrl14"));
    // The dialog gone and the pointer away: the window slides up.
    ASSERT_TRUE(road.WaitFor("the window slid up", [](const UiSnapshot& s) {
        const UiNode* w = MainWindowOf(s);
        return w && w->y + w->h <= 1;
    }));
    EmptyScreenshot(road, "slid-up-after-the-dialog");
    // A second start brings it down, in front.
    EXPECT_EQ(road.RunAnother(), 0);
    ASSERT_TRUE(road.WaitFor("the window down and in front", [](const UiSnapshot& s) {
        const UiNode* w = MainWindowOf(s);
        return w && w->y == 0 && w->active();
    }));
    road.Screenshot("down-by-a-second-start");

    // Half an address typed, a dialog opened and closed by Escape, the rest typed: it all lands in the box.
    ASSERT_NO_FATAL_FAILURE(MainWindowDown(road));
    ASSERT_NO_FATAL_FAILURE(FocusEdit(road, *road.WaitEnabledName("IPEditText")));
    road.Type("127.0.0");
    ASSERT_TRUE(road.WaitFor("the first half", [](const UiSnapshot& s) { return TextOf(s, "IPEditText") == "127.0.0"; }));
    ASSERT_NO_FATAL_FAILURE(ChooseMenu(road, "About"));
    const auto about = road.WaitFor("About with the keyboard", [](const UiSnapshot& s) {
        const UiNode* n = s.byName("Static18");
        return n && s.windowOf(*n) && s.windowOf(*n)->active();
    });
    ASSERT_TRUE(about);
    road.Screenshot("about");
    // The pointer back on the main window, beside the dialog, so that the window stays down.
    const UiNode main = *MainWindowOf(*about);
    road.input().Move(main.x + 4, main.y + main.h - 4);
    road.Key(keysym::Escape);
    // What the user waits for before typing on: the caret back in the box, not only the window active (the box
    // takes the keyboard back a moment after its window, and a key typed between is lost); with a window manager the
    // X server's focus too, which it hands back a moment after the dialog went.
    ASSERT_TRUE(road.WaitFor("the main window with the keyboard again, in the box", [&](const UiSnapshot& s) {
        const UiNode* w = MainWindowOf(s);
        const UiNode* box = s.byName("IPEditText");
        if (!w || !w->active() || s.byName("Static18") || !box || !box->focused()) return false;
        return !road.desktop() || HasTheXFocus(road, *w);
    }));
    road.Type(".6");
    ASSERT_TRUE(road.WaitFor("the whole address", [](const UiSnapshot& s) {
        return TextOf(s, "IPEditText") == "127.0.0.6";
    }));
    road.Key(keysym::Return);

    // Typed on the connect page, keys go to the password box shown over it and nowhere hidden: the address box
    // keeps its text, Return starts no other connect.
    const auto asked = road.WaitFor("the password dialog with the keyboard in its box", [](const UiSnapshot& s) {
        const UiNode* box = s.byName("EditCtrl4");
        return PasswordDialog(s) && box->focused() && s.windowOf(*box)->active();
    });
    ASSERT_TRUE(asked);
    EXPECT_EQ(Count(terminal.https->actions(), "WEB_RequestSessionID"), 1u);
    const std::string box = TextOf(*asked, "IPEditText");
    road.Type("99");
    const auto typed = road.WaitFor("the keys in the password box", [](const UiSnapshot& s) {
        return PasswordDialog(s) && Enabled(s, "Button20");
    });
    ASSERT_TRUE(typed);
    EXPECT_EQ(TextOf(*typed, "IPEditText"), box);
    road.Screenshot("connect-page-keys");
    road.Key(keysym::Escape);
    ASSERT_NO_FATAL_FAILURE(WaitPage(road, "devices"));
    ASSERT_NO_FATAL_FAILURE(Quit(road));
    EXPECT_EQ(LogLineWith(road, "127.0.0.699"), "") << "the keys reached a connect";
    EXPECT_EQ(ErrorLines(road), std::vector<std::string>{});
}

// The ☰ menu opens at the first click from every fresh start, on every desktop (20 starts on icewm, where it did
// not in nearly half of them), and each start ends by its Exit. The taskbar lists the main window alone.
TEST(UserRoad, WinTheMenuOpensFromEveryFreshStart) {
    UserRoad road(Options(RoadSettings{}));
    const int starts =
        road.options().desktop && road.options().desktopKind == velkaro::testkit::DesktopKind::icewm ? 20 : 2;
    for (int start = 1; start <= starts; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        ASSERT_TRUE(road.Start()) << road.error();
        ASSERT_TRUE(road.WaitEnabledName("SettingBtn"));
        ASSERT_NO_FATAL_FAILURE(ExpectTheMainWindowAloneInTheTaskbar(road, "after the start"));
        if (road.desktop()) {
            // One click: a window manager hands the main window its activation before the menu opens.
            ASSERT_NO_FATAL_FAILURE(ClickName(road, "SettingBtn"));
        } else {
            ASSERT_NO_FATAL_FAILURE(OpenMenu(road));
        }
        const auto open = road.WaitFor("the menu open", [](const UiSnapshot& s) {
            const UiNode* exit = s.byTypeText("item", "Exit");
            return MenuWindowOf(s) && exit && exit->enabled();
        });
        ASSERT_TRUE(open);
        ASSERT_NO_FATAL_FAILURE(ExpectTheMenuWhollyOnTheScreen(road, *open));
        if (start == 1 || start == starts) road.Screenshot("menu");
        Tap(road, *open->byTypeText("item", "Exit"));
        ASSERT_EQ(road.WaitExit(), 0);
    }
    EXPECT_EQ(road.WaitNoLeftovers(), std::vector<std::string>{});
}

// ---- A terminal that refuses the attempt without a password

// The characters of a text (UTF-8), as the user counts them.
size_t Characters(const std::string& utf8) {
    return static_cast<size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// A terminal that answers the attempt without a password with error 3 (a wrong password, though none went out)
// wants the password. The refusal ends the session: the program connects once more, without that attempt, and the
// dialog asks for the password as at first and waits, without "Incorrect password"; pictures of the screen show
// it as the screen does. A password of 300 characters
// typed there is cut to the 64 the terminal takes, and the dialog says so at once; the right one lets the user in.
TEST(UserRoad, WinATerminalThatRefusesTheAttemptWithoutAPasswordGetsTheTypedOne) {
    velkaro::testkit::FakeTerminalHttpsConfig config;
    config.noPasswordError = 3;
    OwnTerminal terminal("127.0.0.7", "Room-3", config);
    ASSERT_TRUE(terminal.ok);
    UserRoad road(Options(terminal.Settings()));
    ASSERT_TRUE(road.Start()) << road.error();
    ASSERT_NO_FATAL_FAILURE(TypeAddress(road, "127.0.0.7"));
    const auto sessions = [&] { return Count(terminal.https->actions(), "WEB_RequestSessionID"); };
    const auto attempts = [&] { return Count(terminal.https->actions(), "WEB_RequestNoPswIn"); };
    // Refused, the attempt is made no more: the second session brings the plain prompt, with the keyboard in it.
    const auto asked = road.WaitFor("the plain prompt on a second session", [&](const UiSnapshot& s) {
        const UiNode* box = s.byName("EditCtrl4");
        return sessions() == 2 && PasswordDialog(s) && box->focused() && s.windowOf(*box)->active() &&
               TextOf(s, "Static22") == "The device requires a password.";
    });
    ASSERT_TRUE(asked) << ::testing::PrintToString(terminal.https->actions());
    EXPECT_EQ(attempts(), 1u);
    // Watched for longer than the pause before a new connection (1.2 s): it waits for the user.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
    while (std::chrono::steady_clock::now() < until) {
        const UiSnapshot s = road.Snapshot();
        ASSERT_TRUE(PasswordDialog(s) && TextOf(s, "Static22") == "The device requires a password.") << s.dump();
        ASSERT_EQ(sessions(), 2u) << "connected again";
        ASSERT_EQ(attempts(), 1u) << "the attempt without a password made again";
    }
    road.Screenshot("asks-for-the-password");
    EXPECT_EQ(road.ShownInPicturesOfTheScreen(*asked->modal(), "asks-for-the-password-by-xwd"), "");

    // 300 characters typed (as a paste brings them): the box holds 64, and the dialog tells why at once.
    const auto box = road.WaitEnabledName("EditCtrl4");
    ASSERT_TRUE(box);
    ASSERT_NO_FATAL_FAILURE(FocusEdit(road, *box));
    road.Type(std::string(300, 'x'));
    const auto full = road.WaitFor("the box full and the limit told", [](const UiSnapshot& s) {
        return PasswordDialog(s) && Characters(TextOf(s, "EditCtrl4")) == 64 &&
               TextOf(s, "Static22") == "A password has at most 64 characters.";
    });
    ASSERT_TRUE(full) << Characters(TextOf(road.Snapshot(), "EditCtrl4"));
    road.Screenshot("password-at-its-limit");
    // Emptied, the box is below the limit again: the tip is the one before.
    road.Key('a', {keysym::Control_L});
    road.Key(keysym::BackSpace);
    ASSERT_TRUE(road.WaitFor("the plain tip back", [](const UiSnapshot& s) {
        return PasswordDialog(s) && s.byName("EditCtrl4")->placeholder() &&
               TextOf(s, "Static22") == "The device requires a password.";
    }));
    road.Type(kPassword);
    ASSERT_TRUE(road.WaitFor("the connect button enabled",
                             [](const UiSnapshot& s) { return PasswordDialog(s) && Enabled(s, "Button20"); }));
    road.Key(keysym::Return);
    ASSERT_TRUE(road.WaitFor("the connected page", [](const UiSnapshot& s) {
        return Page(s) == "connected" && !PasswordDialog(s) && Enabled(s, "Button3");
    }));
    EXPECT_EQ(sessions(), 2u);
    EXPECT_EQ(attempts(), 1u);
    EXPECT_EQ(terminal.https->lastPassword(), kPassword);
    road.Screenshot("connected");
    ASSERT_NO_FATAL_FAILURE(Disconnect(road));
    ASSERT_NO_FATAL_FAILURE(Quit(road));
    EXPECT_EQ(LogLineWith(road, std::string(20, 'x')), "") << "the typed text reached a log";
}

// ---- A long day

// Connection after connection in one run, each typed, shared, stopped and disconnected through the window as a user
// does (the address and Return, the password and Return, Start sharing, Stop, Disconnect and its confirmation): after
// a warm-up the heap the program holds stays where it was.
// The terminal's address typed and Return, the password and Return: the connected page.
void ConnectTyped(UserRoad& road) {
    ASSERT_NO_FATAL_FAILURE(TypeAddress(road, "127.0.0.2"));
    ASSERT_NO_FATAL_FAILURE(EnterPassword(road, kPassword));
    ASSERT_TRUE(road.WaitFor("the connected page", [](const UiSnapshot& s) {
        return Page(s) == "connected" && !PasswordDialog(s) && Enabled(s, "Button3");
    }));
}

// Start sharing, and the sharing page.
void StartSharing(UserRoad& road) {
    ASSERT_NO_FATAL_FAILURE(ClickName(road, "Button3"));
    ASSERT_TRUE(road.WaitFor("sharing", [](const UiSnapshot& s) {
        return Enabled(s, "StopShare") && TextOf(s, "Static4") == "Sharing";
    }));
}

// The program started, connected by typing and sharing, until the terminal has decoded a picture.
void StartAndShareUntilAPicture(UserRoad& road, ShareTerminal& terminal) {
    ASSERT_TRUE(road.Start()) << road.error();
    ASSERT_NO_FATAL_FAILURE(ConnectTyped(road));
    ASSERT_NO_FATAL_FAILURE(StartSharing(road));
    ASSERT_TRUE(velkaro::testkit::eventually([&] { return !velkaro::testkit::SharedPictures(terminal.frames).empty(); },
                                             velkaro::testkit::kRoadWaitMs))
        << "no picture reached the terminal\n" << terminal.child().output();
}

TEST(UserRoad, WinTheHeapStaysFlatOverAHundredConnections) {
    if (const char* why = velkaro::testkit::FlatHeapSkipReason()) GTEST_SKIP() << why;
    TempDir dir;
    // The login's outcome at its first poll: a hundred logins wait half a second less each.
    ShareTerminal terminal(dir.path(), "127.0.0.2", {"--pending-polls", "0"},
                           {std::string("VELKARO_DEMO_PASSWORD=") + kPassword});
    ASSERT_TRUE(terminal.ok()) << terminal.child().output();
    UserRoad road(Options(terminal.Settings()));
    ASSERT_TRUE(road.Start()) << road.error();
    ASSERT_TRUE(road.WaitEnabledName("IPEditText"));
    velkaro::testkit::ExpectFlatHeap(road, [&](int) {
        ASSERT_NO_FATAL_FAILURE(ConnectTyped(road));
        ASSERT_NO_FATAL_FAILURE(StartSharing(road));
        ASSERT_NO_FATAL_FAILURE(ClickName(road, "StopShare"));
        ASSERT_TRUE(road.WaitFor("sharing stopped", [](const UiSnapshot& s) {
            return Enabled(s, "Button3") && !Shows(s, "StopShare") && TextOf(s, "Static4") == "Connected";
        }));
        ASSERT_NO_FATAL_FAILURE(Disconnect(road));
    });
    ASSERT_NO_FATAL_FAILURE(Quit(road));
}

// ---- The system asks the program to end

// SIGTERM (a kill, the system's shut-down), SIGINT (Ctrl+C in the terminal that started it) and SIGHUP (the end of
// the desktop session), each during a share: the program ends as Exit does, with status 0, the share stopped and
// the connection ended as the terminal hears them, nothing of the connection left running after main (the hold of
// the sound server's output taken at the connection among it, with a sound server there) and none of the
// program's processes left. The same holds for Exit while connected without a share, and for a signal while a
// dialog is open over the window.
TEST(UserRoad, WinEachQuitSignalDuringAShareEndsItAsExitDoes) {
    if (velkaro::testkit::DesktopFromEnvironment()) {
        GTEST_SKIP() << "a signal's end is the same with a window manager: the road without one shows it";
    }
    const auto pulse = velkaro::testkit::PulseServerWhereInstalled();
    TempDir dir;
    ShareTerminal terminal(dir.path(), "127.0.0.2", {}, {std::string("VELKARO_DEMO_PASSWORD=") + kPassword});
    ASSERT_TRUE(terminal.ok()) << terminal.child().output();
    UserRoad road(Options(terminal.Settings()));
    int starts = 0;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ++starts;
        SCOPED_TRACE(::sigabbrev_np(signal));
        ASSERT_NO_FATAL_FAILURE(StartAndShareUntilAPicture(road, terminal));
        EXPECT_EQ(road.EndBySignal(signal), 0) << "(128 + N: signal N ended it)\n" << road.Output();
        // The terminal tells of the quit as it reads it, of the stop once the share's last pictures are decoded:
        // either may come first. Each start adds one of each.
        EXPECT_TRUE(terminal.Told("share stopped:", starts)) << terminal.child().output();
        EXPECT_TRUE(terminal.Told("client quit", starts)) << terminal.child().output();
        EXPECT_EQ(road.WaitNoLeftovers(), std::vector<std::string>{});
        if (::testing::Test::HasFailure()) return;
    }
    // Connected without a share, Exit from the menu: the connection's end is the program's, here too.
    ASSERT_TRUE(road.Start()) << road.error();
    ASSERT_NO_FATAL_FAILURE(ConnectTyped(road));
    ASSERT_NO_FATAL_FAILURE(Quit(road));
    EXPECT_TRUE(terminal.Told("client quit", starts + 1)) << terminal.child().output();
    // A dialog over the window runs a loop of its own (the password's, the About box): the signal ends it with the
    // program.
    for (const bool password : {true, false}) {
        SCOPED_TRACE(password ? "the password's dialog" : "the About box");
        ASSERT_TRUE(road.Start()) << road.error();
        if (password) {
            ASSERT_NO_FATAL_FAILURE(TypeAddress(road, "127.0.0.2"));
            ASSERT_TRUE(road.WaitFor("the password dialog", PasswordDialog));
        } else {
            ASSERT_NO_FATAL_FAILURE(ChooseMenu(road, "About"));
            ASSERT_TRUE(road.WaitName("Static18"));
        }
        EXPECT_EQ(road.EndBySignal(SIGTERM), 0) << road.Output();
        EXPECT_EQ(road.WaitNoLeftovers(), std::vector<std::string>{});
    }
    EXPECT_EQ(ErrorLines(road), std::vector<std::string>{});
}

// The display goes away during a share (its X server ends under the program): the toolkit ends the program with
// status 1 from inside its loop; the share's threads and the program's own end before the statics' teardown, the
// way out crashes nothing, and the crash reporter ends with the program.
TEST(UserRoad, WinTheDisplayGoingAwayDuringAShareEndsItWithoutACrash) {
    if (velkaro::testkit::DesktopFromEnvironment()) {
        GTEST_SKIP() << "the display's end takes the window manager with it: the road without one shows it";
    }
    TempDir dir;
    ShareTerminal terminal(dir.path(), "127.0.0.2", {}, {std::string("VELKARO_DEMO_PASSWORD=") + kPassword});
    ASSERT_TRUE(terminal.ok()) << terminal.child().output();
    UserRoad road(Options(terminal.Settings()));
    ASSERT_NO_FATAL_FAILURE(StartAndShareUntilAPicture(road, terminal));
    EXPECT_EQ(road.EndTheDisplay(), 1) << "(128 + N: signal N ended it)\n" << road.Output();
    EXPECT_EQ(road.WaitNoLeftovers(), std::vector<std::string>{});
    const std::string output = road.Output();
    for (const char* crash : {"AddressSanitizer", "runtime error", "corrupted", "malloc", "free()"}) {
        EXPECT_EQ(output.find(crash), std::string::npos) << crash << " in:\n" << output;
    }
}

// ---- Every control by the keyboard alone

// The one widget with the keyboard (null when none or more than one has it).
const UiNode* KeyboardStop(const UiSnapshot& s) {
    const auto focused = s.all([](const UiNode& n) { return n.type == "widget" && n.focused(); });
    return focused.size() == 1 ? focused[0] : nullptr;
}

// The device list: the widget the group titles are painted in.
const UiNode* DeviceListOf(const UiSnapshot& s) {
    const UiNode* title = s.containing("Found devices (");
    return title ? s.byId(title->parent) : nullptr;
}

// Whether the list's keyboard mark (a ring of the skin's orange round the marked row) is on the row of a painted
// text: along the list's left edge beside it.
bool ListMarkOn(const ScreenImage& shot, const UiNode& list, const UiNode& text) {
    int hits = 0, all = 0;
    for (int y = text.cy() - 10; y <= text.cy() + 10; ++y, all += 2) {
        hits += MarkColourAt(shot, list.x, y) + MarkColourAt(shot, list.x + 1, y);
    }
    return hits * 10 >= all * 8;
}

// Waits until the keyboard's place shows its mark, as the user sees it on the screen: the list's mark on the row
// of the painted text rowText when the list has the keyboard, the ring round any other control.
void ExpectMarked(UserRoad& road, const std::string& step, const std::string& rowText = "") {
    std::string last = "nothing with the keyboard";
    const bool marked = velkaro::testkit::eventually(
        [&] {
            const UiSnapshot s = road.Snapshot();
            const UiNode* stop = KeyboardStop(s);
            if (!stop) return false;
            last = stop->describe();
            const ScreenImage shot = velkaro::testkit::GrabScreen(road.display());
            const UiNode* list = DeviceListOf(s);
            if (list && stop->id == list->id) {
                if (!rowText.empty()) {
                    const UiNode* row = s.containing(rowText);
                    return row && ListMarkOn(shot, *list, *row);
                }
                // The row the arrows moved to last, whichever it is.
                const auto rows = s.all([&](const UiNode& n) { return n.type == "painted" && n.parent == list->id && !n.text.empty(); });
                return std::any_of(rows.begin(), rows.end(), [&](const UiNode* row) { return ListMarkOn(shot, *list, *row); });
            }
            return rowText.empty() && FocusRingAround(shot, *stop);
        },
        velkaro::testkit::kRoadWaitMs);
    road.Screenshot(step);
    EXPECT_TRUE(marked) << step << ": no mark where the keyboard is: " << last << " (row " << rowText << ")";
}

// Tab until the keyboard is on the control that there picks (at most a round of the window's stops), each stop
// marked.
void TabUntil(UserRoad& road, const std::string& what, const std::function<bool(const UiSnapshot&, const UiNode&)>& there,
              const std::string& step) {
    for (int tabs = 0; tabs < 16; ++tabs) {
        const UiSnapshot s = road.Snapshot();
        const UiNode* stop = KeyboardStop(s);
        if (stop && there(s, *stop)) return;
        const std::string before = stop ? stop->id : "";
        road.Key(keysym::Tab);
        const auto moved = road.WaitFor("the keyboard moved on by Tab", [&](const UiSnapshot& x) {
            const UiNode* now = KeyboardStop(x);
            return now && now->id != before;
        });
        ASSERT_TRUE(moved);
        const UiNode* now = KeyboardStop(*moved);
        const UiNode* list = DeviceListOf(*moved);
        ASSERT_NO_FATAL_FAILURE(ExpectMarked(road, step + "-" + (list && now->id == list->id ? "list" : now->name)));
    }
    FAIL() << "Tab never reached " << what << "\n" << road.Snapshot().dump();
}

void TabTo(UserRoad& road, const std::string& name, const std::string& step) {
    TabUntil(road, name, [&](const UiSnapshot&, const UiNode& stop) { return stop.name == name; }, step);
}

// The menu entry that has the keyboard (the open menu's marked row), or "" for none.
std::string MarkedEntry(const UiSnapshot& s) {
    const auto marked = s.all([](const UiNode& n) { return n.type == "item" && n.focused(); });
    return marked.size() == 1 ? marked[0]->text : "";
}

// The ☰ menu opened by Space on its button, which has the keyboard: the first entry marked, the arrows moving the
// mark down to entry, Return opening it.
void ChooseMenuByKeys(UserRoad& road, const std::string& entry, const std::string& step) {
    const std::vector<std::string> entries = {"Settings", "Access server", "Collect logs", "About", "Exit"};
    const auto at = std::find(entries.begin(), entries.end(), entry);
    ASSERT_NE(at, entries.end());
    road.Key(keysym::space);
    ASSERT_TRUE(road.WaitFor("the menu open by the keyboard with its first entry marked", [](const UiSnapshot& s) {
        return MenuWindowOf(s) && MenuWindowOf(s)->active() && MarkedEntry(s) == "Settings";
    }));
    for (auto e = entries.begin(); e != at; ++e) {
        road.Key(keysym::Down);
        ASSERT_TRUE(road.WaitFor("the mark on " + *(e + 1), [&](const UiSnapshot& s) { return MarkedEntry(s) == *(e + 1); }));
    }
    road.Screenshot(step);
    road.Key(keysym::Return);
    // Exit ends the program, which the caller waits for.
    if (entry != "Exit") {
        ASSERT_TRUE(road.WaitGoneName("SysMenu"));
    }
}

// The keyboard back on the main window, on the control named name, in the program's view and the X server's.
void ExpectKeysBackOn(UserRoad& road, const std::string& name) {
    ASSERT_TRUE(road.WaitFor("the keyboard back on " + name, [&](const UiSnapshot& s) {
        const UiNode* w = MainWindowOf(s);
        const UiNode* stop = KeyboardStop(s);
        return w && w->active() && !s.modal() && !MenuWindowOf(s) && stop && stop->name == name &&
               HasTheXFocus(road, *w);
    }));
}

// A dialog opened from the menu by the keyboard: the button Return presses (returnButton) wears the mark, and
// closer (Return or Escape) closes it, the keyboard back on the menu's button.
void DialogByKeys(UserRoad& road, const std::string& entry, const char* shown, const char* returnButton,
                  uint32_t closer) {
    SCOPED_TRACE(entry);
    std::string step = entry;
    std::replace(step.begin(), step.end(), ' ', '-');
    ASSERT_NO_FATAL_FAILURE(ChooseMenuByKeys(road, entry, "menu-" + step));
    ASSERT_TRUE(road.WaitFor(entry + " with the keyboard", [&](const UiSnapshot& s) {
        const UiNode* n = s.byName(shown);
        const UiNode* stop = KeyboardStop(s);
        return n && s.windowOf(*n)->active() && stop && (!returnButton || stop->name == returnButton);
    }));
    if (returnButton) {
        ASSERT_NO_FATAL_FAILURE(ExpectMarked(road, step));
    } else {
        road.Screenshot(step);
    }
    road.Key(closer);
    ASSERT_TRUE(road.WaitGoneName(shown));
    ASSERT_NO_FATAL_FAILURE(ExpectKeysBackOn(road, "SettingBtn"));
}

// The whole program by the keyboard alone, each stop marked: the window has the keyboard at its start; Tab reaches
// the ☰ button, whose menu opens by Space with its first entry marked, moves by the arrows, opens Settings, Access
// server, About and Collect logs by Return and gives the keyboard back to its button on Escape; the search runs by
// Space, the device list's groups open by Space and their rows connect by Return; the disconnect question marks
// the button Return presses; Exit by Return ends the program.
TEST(UserRoad, WinKeyboardMenuAndTheListsGroups) {
    OwnTerminal terminal("127.0.0.8", "Room-G", velkaro::testkit::FakeTerminalHttpsConfig{});
    ASSERT_TRUE(terminal.ok);
    TempDir dir;
    // The folder the collected logs go to is shown in no file manager here.
    UserRoad road(Options(terminal.Settings(), {"PATH=" + dir.path()}));
    ASSERT_TRUE(road.Start()) << road.error();
    ASSERT_TRUE(road.WaitFor("the main window with the keyboard at its start", [&](const UiSnapshot& s) {
        const UiNode* w = MainWindowOf(s);
        return w && w->active() && Enabled(s, "Button32") && HasTheXFocus(road, *w);
    }));
    road.input().Move(road.options().screenWidth - 10, road.options().screenHeight - 10);
    ASSERT_NO_FATAL_FAILURE(TabTo(road, "SettingBtn", "tab"));

    // The menu by the keyboard: Escape closes it and the keyboard is back on its button.
    road.Key(keysym::space);
    ASSERT_TRUE(road.WaitFor("the menu open with Settings marked", [](const UiSnapshot& s) {
        return MenuWindowOf(s) && MarkedEntry(s) == "Settings";
    }));
    road.Key(keysym::Down);
    ASSERT_TRUE(road.WaitFor("the mark on Access server", [](const UiSnapshot& s) { return MarkedEntry(s) == "Access server"; }));
    road.Key(keysym::Up);
    ASSERT_TRUE(road.WaitFor("the mark back on Settings", [](const UiSnapshot& s) { return MarkedEntry(s) == "Settings"; }));
    road.Screenshot("menu-by-keys");
    road.Key(keysym::Escape);
    ASSERT_TRUE(road.WaitGoneName("SysMenu"));
    ASSERT_NO_FATAL_FAILURE(ExpectKeysBackOn(road, "SettingBtn"));
    ASSERT_NO_FATAL_FAILURE(ExpectMarked(road, "menu-closed"));

    // Each entry by Return, each dialog closed by its key.
    ASSERT_NO_FATAL_FAILURE(DialogByKeys(road, "Settings", "RadioBox7", "Button11", keysym::Escape));
    ASSERT_NO_FATAL_FAILURE(DialogByKeys(road, "Access server", "EditCtrl14", "Button113", keysym::Escape));
    ASSERT_NO_FATAL_FAILURE(DialogByKeys(road, "About", "Static18", "Button20", keysym::Return));
    {
        // Each road's program has a home of its own, where its reporter packs the logs.
        ASSERT_NO_FATAL_FAILURE(ChooseMenuByKeys(road, "Collect logs", "menu-Collect-logs"));
        ASSERT_TRUE(road.WaitFor("the archive named, its OK marked", [](const UiSnapshot& s) {
            const UiNode* stop = KeyboardStop(s);
            return s.containing("The logs are saved in ") && stop && stop->name == "Button17";
        }));
        ASSERT_NO_FATAL_FAILURE(ExpectMarked(road, "logs-collected"));
        road.Key(keysym::Return);
        ASSERT_TRUE(road.WaitFor("the archive's window closed", [](const UiSnapshot& s) {
            return !s.containing("The logs are saved in ");
        }));
        ASSERT_NO_FATAL_FAILURE(ExpectKeysBackOn(road, "SettingBtn"));
    }

    // The search by Space, the groups by the keyboard.
    ASSERT_NO_FATAL_FAILURE(TabTo(road, "Button32", "tab-to-search"));
    road.Key(keysym::space);
    ASSERT_TRUE(road.WaitFor("the search ended with the terminal found", [](const UiSnapshot& s) {
        return TextOf(s, "Button32") == "Search again" && s.byText("Found devices (1)");
    }));
    const auto list = road.WaitFor("the device list", [](const UiSnapshot& s) { return DeviceListOf(s) != nullptr; });
    ASSERT_TRUE(list);
    ASSERT_NO_FATAL_FAILURE(TabUntil(
        road, "the device list",
        [](const UiSnapshot& s, const UiNode& stop) { return DeviceListOf(s) && stop.id == DeviceListOf(s)->id; },
        "tab-to-the-list"));
    ASSERT_NO_FATAL_FAILURE(ExpectMarked(road, "list-recent", "Recently connected ("));
    road.Key(keysym::Down);
    ASSERT_NO_FATAL_FAILURE(ExpectMarked(road, "list-found", "Found devices (1)"));
    const bool wasOpen = road.Snapshot().byTypeText("painted", "Room-G") != nullptr;
    road.Key(keysym::space);
    ASSERT_TRUE(road.WaitFor("the group toggled by Space", [&](const UiSnapshot& s) {
        return (s.byTypeText("painted", "Room-G") != nullptr) != wasOpen;
    }));
    if (wasOpen) {
        road.Key(keysym::Return);
        ASSERT_TRUE(road.WaitFor("the group open by Return", [](const UiSnapshot& s) {
            return s.byTypeText("painted", "Room-G") != nullptr;
        }));
    }
    road.Key(keysym::Down);
    ASSERT_NO_FATAL_FAILURE(ExpectMarked(road, "list-row", "Room-G"));
    road.Key(keysym::Return);
    ASSERT_NO_FATAL_FAILURE(TypePassword(road, kPassword, "password-by-keys"));
    ASSERT_TRUE(road.WaitFor("the connected page", [](const UiSnapshot& s) {
        return Page(s) == "connected" && !PasswordDialog(s) && Enabled(s, "Button3");
    }));

    // The disconnect question: its mark on the button Return presses.
    ASSERT_NO_FATAL_FAILURE(TabTo(road, "Button6", "tab-to-disconnect"));
    road.Key(keysym::space);
    ASSERT_TRUE(road.WaitFor("the question with the keyboard on Disconnect", [](const UiSnapshot& s) {
        const UiNode* stop = KeyboardStop(s);
        return s.modal() && Shows(s, "Button15") && stop && stop->name == "Button15" && s.windowOf(*stop)->active();
    }));
    ASSERT_NO_FATAL_FAILURE(ExpectMarked(road, "disconnect-question"));
    road.Key(keysym::Return);
    ASSERT_NO_FATAL_FAILURE(WaitPage(road, "devices"));

    // Exit by the keyboard.
    ASSERT_NO_FATAL_FAILURE(TabTo(road, "SettingBtn", "tab-to-menu"));
    ASSERT_NO_FATAL_FAILURE(ChooseMenuByKeys(road, "Exit", "menu-exit"));
    EXPECT_EQ(road.WaitExit(), 0);
    EXPECT_EQ(road.WaitNoLeftovers(), std::vector<std::string>{});
    EXPECT_EQ(ErrorLines(road), std::vector<std::string>{});
}

// The keyboard after a page change: on no control (the one it was on went with its page), never on ☰, which Space
// or Return would then press; on the search page back in the address box.
void ExpectKeysOffTheMenuButton(UserRoad& road, const std::string& page, const char* control) {
    const auto s = road.WaitFor("the " + page + " page with the main window active", [&](const UiSnapshot& x) {
        const UiNode* w = MainWindowOf(x);
        return Page(x) == page && w && w->active() && !x.modal();
    });
    ASSERT_TRUE(s);
    // The window has settled once the probe answers after the change.
    const UiSnapshot now = road.Snapshot();
    const UiNode* stop = KeyboardStop(now);
    if (control) {
        EXPECT_TRUE(stop && stop->name == control) << page << ": the keyboard on " << (stop ? stop->describe() : "nothing");
    } else {
        EXPECT_TRUE(!stop) << page << ": the keyboard on " << stop->describe();
    }
}

// The password dialog left by each way a user has, Escape, its close button and the window manager's close (Alt+F4
// on a desktop, its close request without one): the attempt ends at once and the search page is back with the typed
// address in the box, which has the keyboard, so that Return connects again. The page changes leave the keyboard
// on no control, never on ☰; Return and keypad Enter press the ☰ button as Space does.
TEST(UserRoad, WinThePasswordDialogLeftByEveryWayGivesTheSearchPageBack) {
    velkaro::testkit::FakeTerminalHttpsConfig config;
    config.password = kPassword;
    OwnTerminal terminal("127.0.0.7", "Room-E", config);
    ASSERT_TRUE(terminal.ok);
    UserRoad road(Options(terminal.Settings()));
    ASSERT_TRUE(road.Start()) << road.error();
    ASSERT_NO_FATAL_FAILURE(TypeAddress(road, "127.0.0.7"));
    std::vector<std::string> ways = {"Escape", "close button", "close request"};
    if (road.desktop()) ways.push_back("Alt+F4");
    for (const std::string& way : ways) {
        SCOPED_TRACE(way);
        std::string step = way;
        std::replace(step.begin(), step.end(), ' ', '-');
        const auto shown = road.WaitFor("the password dialog with the keyboard in its box", [](const UiSnapshot& s) {
            const UiNode* box = s.byName("EditCtrl4");
            return PasswordDialog(s) && box->focused() && s.windowOf(*box)->active();
        });
        ASSERT_TRUE(shown);
        road.Screenshot("password-" + step);
        if (way == "Escape") {
            road.Key(keysym::Escape);
        } else if (way == "close button") {
            Tap(road, *shown->byName("Button9"));
        } else if (way == "Alt+F4") {
            road.PressAltF4();
        } else {
            const auto dialog = road.XWindowOf(*shown->modal());
            ASSERT_TRUE(dialog);
            ASSERT_TRUE(road.SendDeleteWindow(*dialog));
        }
        const auto back = road.WaitFor("the search page with the typed address", [](const UiSnapshot& s) {
            return Page(s) == "devices" && !PasswordDialog(s) && !s.byName("ConnectingForm") &&
                   TextOf(s, "IPEditText") == "127.0.0.7";
        });
        ASSERT_TRUE(back);
        ASSERT_NO_FATAL_FAILURE(ExpectKeysOffTheMenuButton(road, "devices", "IPEditText"));
        road.Screenshot("back-" + step);
        road.Key(keysym::Return);
    }
    // The same address once more, to the connected page.
    ASSERT_NO_FATAL_FAILURE(TypePassword(road, kPassword, "password-typed"));
    ASSERT_TRUE(road.WaitFor("the connected page", [](const UiSnapshot& s) {
        return Page(s) == "connected" && !PasswordDialog(s) && Enabled(s, "Button6");
    }));
    ASSERT_NO_FATAL_FAILURE(ExpectKeysOffTheMenuButton(road, "connected", nullptr));
    road.Screenshot("connected-keys-nowhere");
    EXPECT_EQ(Count(terminal.https->actions(), "WEB_RequestSessionID"), ways.size() + 1) << "a connect each time";

    // ☰ by Return and by keypad Enter: its menu opens with its first entry marked, and Escape closes it.
    ASSERT_NO_FATAL_FAILURE(TabTo(road, "SettingBtn", "tab-to-menu"));
    for (const uint32_t key : {keysym::Return, keysym::KP_Enter}) {
        SCOPED_TRACE(key);
        road.Key(key);
        ASSERT_TRUE(road.WaitFor("the menu open with Settings marked", [](const UiSnapshot& s) {
            return MenuWindowOf(s) && MenuWindowOf(s)->active() && MarkedEntry(s) == "Settings";
        }));
        road.Screenshot(key == keysym::Return ? "menu-by-return" : "menu-by-enter");
        road.Key(keysym::Escape);
        ASSERT_TRUE(road.WaitGoneName("SysMenu"));
        ASSERT_NO_FATAL_FAILURE(ExpectKeysBackOn(road, "SettingBtn"));
    }
    // The access server's dialog opens with Save marked, which Return presses.
    ASSERT_NO_FATAL_FAILURE(DialogByKeys(road, "Access server", "EditCtrl14", "Button113", keysym::Escape));
    ASSERT_NO_FATAL_FAILURE(Disconnect(road));
    // – by Return and × by keypad Enter: the window goes to the tray, as the close button's stored action has it
    // (minimised where there is none, which a bare X server leaves as it is), and a second start brings it back.
    const auto trayed = [&] {
        const std::string log = velkaro::testkit::readFile(road.supportDir() + "/log/Velkaro.log");
        size_t n = 0;
        for (size_t at = log.find("{CMainWindowDlg::Tray} ENTER"); at != std::string::npos; at = log.find("{CMainWindowDlg::Tray} ENTER", at + 1)) ++n;
        return n;
    };
    for (const auto& [button, key] : {std::pair<const char*, uint32_t>{"minBtn", keysym::Return}, {"btnClose", keysym::KP_Enter}}) {
        SCOPED_TRACE(button);
        ASSERT_NO_FATAL_FAILURE(TabTo(road, button, std::string("tab-to-") + button));
        const size_t before = trayed();
        road.Key(key);
        ASSERT_TRUE(road.WaitFor("the window sent to the tray", [&](const UiSnapshot& s) {
            return trayed() > before && (!road.desktop() || !MainWindowOf(s) || !road.XWindowOf(*MainWindowOf(s)));
        }));
        EXPECT_EQ(road.RunAnother(), 0);
        ASSERT_TRUE(road.WaitFor("the main window back with the keyboard", [&](const UiSnapshot& s) {
            const UiNode* w = MainWindowOf(s);
            return w && w->active() && road.XWindowOf(*w);
        }));
    }
    ASSERT_NO_FATAL_FAILURE(Quit(road));
    EXPECT_EQ(ErrorLines(road), std::vector<std::string>{});
}

// A question asked over a dialog that closes with it (the language's restart, over Settings), answered by Escape or
// by its Cancel: the main window has the keyboard again, also without a window manager to hand it on, and Tab goes
// on there without a click.
TEST(UserRoad, WinTheKeyboardComesBackAfterTheLanguageQuestion) {
    RoadSettings settings;
    settings.extra = "close-button-action=2\n";
    UserRoad road(Options(settings));
    ASSERT_TRUE(road.Start()) << road.error();
    ASSERT_TRUE(road.WaitEnabledName("Button32"));
    for (const char* answer : {"Escape", "Cancel"}) {
        SCOPED_TRACE(answer);
        ASSERT_NO_FATAL_FAILURE(ChooseMenu(road, "Settings"));
        const auto list = road.WaitEnabledName("ComboBox3");
        ASSERT_TRUE(list);
        const std::string before = list->text;
        // The other language, chosen by the keyboard in the list.
        Tap(road, *list);
        ASSERT_TRUE(road.WaitFor("the language list open", [](const UiSnapshot& s) { return s.popup() != nullptr; }));
        road.Key(before == "English" ? keysym::Up : keysym::Down);
        road.Key(keysym::Return);
        ASSERT_TRUE(road.WaitFor("the other language chosen", [&](const UiSnapshot& s) {
            const UiNode* l = s.byName("ComboBox3");
            return l && l->text != before && !s.popup();
        }));
        ASSERT_NO_FATAL_FAILURE(ClickName(road, "Button11"));
        const auto question = road.WaitFor("the restart question with the keyboard", [](const UiSnapshot& s) {
            const UiNode* yes = s.byName("Button18");
            return yes && s.modal() && s.windowOf(*yes) == s.modal() && s.modal()->active();
        });
        ASSERT_TRUE(question);
        road.Screenshot(std::string("question-") + answer);
        if (std::string(answer) == "Escape") {
            road.Key(keysym::Escape);
        } else {
            Tap(road, *question->byName("Button18"));
        }
        ASSERT_TRUE(road.WaitFor("the main window with the keyboard", [&](const UiSnapshot& s) {
            const UiNode* w = MainWindowOf(s);
            return w && w->active() && !s.modal() && !s.byName("ComboBox3") && HasTheXFocus(road, *w);
        }));
        // Keys work there at once: Tab moves the keyboard.
        const UiSnapshot was = road.Snapshot();
        const UiNode* from = KeyboardStop(was);
        const std::string fromId = from ? from->id : "";
        road.Key(keysym::Tab);
        ASSERT_TRUE(road.WaitFor("Tab taken by the main window", [&](const UiSnapshot& s) {
            const UiNode* now = KeyboardStop(s);
            return now && now->id != fromId;
        }));
        road.Screenshot(std::string("keys-back-") + answer);
    }
    // The menu may speak the language chosen now: the window's own close ends the program.
    ASSERT_NO_FATAL_FAILURE(CloseByTheUser(road));
    EXPECT_EQ(road.WaitExit(), 0);
}

// ---- The window on another monitor than the primary one

// The program's window that shows the node named name (null when none does).
const UiNode* WindowShowing(const UiSnapshot& s, const char* name) {
    const UiNode* n = s.byName(name);
    return n ? s.windowOf(*n) : nullptr;
}

// Whether a window lies wholly inside a monitor's work area (the X server's work area within the monitor).
bool InsideWorkArea(UserRoad& road, const UiNode& w, const velkaro::testkit::ScreenRect& monitor) {
    velkaro::testkit::ScreenRect area = monitor;
    if (road.desktop()) {
        if (const auto work = velkaro::testkit::XDesktop(road.display()).WorkArea()) {
            const int x0 = std::max(area.x, work->x), y0 = std::max(area.y, work->y);
            const int x1 = std::min(area.x + area.w, work->x + work->w), y1 = std::min(area.y + area.h, work->y + work->h);
            area = velkaro::testkit::ScreenRect{x0, y0, x1 - x0, y1 - y0};
        }
    }
    return w.x >= area.x && w.y >= area.y && w.x + w.w <= area.x + area.w && w.y + w.h <= area.y + area.h;
}

// The main window on the right monitor while the left one is primary: the ☰ menu, Settings and About open on the
// right monitor, inside its work area, not on the primary one; the tray's menu opens wholly on the tray's monitor.
TEST(UserRoad, WinTheMenusAndDialogsOpenOnTheWindowsOwnMonitor) {
    const velkaro::testkit::TwoMonitorDesktop screens;
    RoadOptions options = Options(RoadSettings{});
    // The window opens on the primary monitor: the right one, until the left one is made primary.
    screens.Apply(options, 1);
    UserRoad road(options);
    ASSERT_TRUE(road.Start()) << road.error();
    ASSERT_TRUE(screens.Paint(road.display()));
    ASSERT_TRUE(road.WaitEnabledName("SettingBtn"));
    ASSERT_TRUE(road.MakePrimaryMonitor(0)) << road.error();
    ASSERT_TRUE(road.WaitFor("the main window on the right monitor", [&](const UiSnapshot& s) {
        const UiNode* w = MainWindowOf(s);
        return w && screens.right.contains(w->cx(), w->cy());
    }));
    const auto onMonitor = [&](const std::string& what, const char* shown, const velkaro::testkit::ScreenRect& monitor) {
        const auto open = road.WaitFor(what + " open", [&](const UiSnapshot& s) { return WindowShowing(s, shown); });
        ASSERT_TRUE(open);
        // Judged where the program and the X server agree it is.
        std::optional<UiSnapshot> placed;
        ASSERT_TRUE(PlacedXWindow(road, [&](const UiSnapshot& s) { return WindowShowing(s, shown); }, &placed));
        const UiNode* w = WindowShowing(*placed, shown);
        ASSERT_TRUE(w);
        EXPECT_TRUE(InsideWorkArea(road, *w, monitor)) << what << " is not inside its monitor: " << w->describe();
        std::string step = what;
        std::replace(step.begin(), step.end(), ' ', '-');
        road.Screenshot(step);
    };
    ASSERT_NO_FATAL_FAILURE(OpenMenu(road));
    ASSERT_NO_FATAL_FAILURE(onMonitor("the menu", "SysMenu", screens.right));
    road.Key(keysym::Escape);
    ASSERT_TRUE(road.WaitGoneName("SysMenu"));
    for (const auto& [entry, shown] : {std::pair<const char*, const char*>{"Settings", "RadioBox7"}, {"About", "Static18"}}) {
        ASSERT_NO_FATAL_FAILURE(ChooseMenu(road, entry));
        ASSERT_NO_FATAL_FAILURE(onMonitor(entry, shown, screens.right));
        road.Key(keysym::Escape);
        ASSERT_TRUE(road.WaitGoneName(shown));
    }
    if (road.desktop()) {
        // The tray's menu, at the pointer on the tray's icon: wholly on the monitor the tray is on (the panel's
        // monitor, the primary one here).
        const auto icon = road.TrayIcon();
        ASSERT_TRUE(icon);
        const velkaro::testkit::ScreenRect trayMonitor = screens.right.contains(icon->cx(), icon->cy()) ? screens.right : screens.left;
        ASSERT_TRUE(road.ClickTrayIcon(3));
        ASSERT_NO_FATAL_FAILURE(onMonitor("the tray menu", "SysMenu", trayMonitor));
        road.Key(keysym::Escape);
        ASSERT_TRUE(road.WaitGoneName("SysMenu"));
    }
    ASSERT_NO_FATAL_FAILURE(Quit(road));
}

// ---- Every dialog moved by its title's text

// Every dialog of the program is dragged by a press on its title's text, through the X server on a desktop, and is
// where the drag left it for the program and the X server: Settings, the access server, About, the warning of an
// empty address, the password dialog (whose title lies over its bar beside it) and the disconnect question.
TEST(UserRoad, WinEveryDialogDragsByItsTitleText) {
    if (!velkaro::testkit::DesktopFromEnvironment()) GTEST_SKIP() << "a drag through a window manager: on a desktop";
    OwnTerminal terminal("127.0.0.9", "Room-D", velkaro::testkit::FakeTerminalHttpsConfig{});
    ASSERT_TRUE(terminal.ok);
    UserRoad road(Options(terminal.Settings()));
    ASSERT_TRUE(road.Start()) << road.error();
    ASSERT_TRUE(road.WaitEnabledName("Button32"));
    const auto drag = [&](const std::string& what, const char* shown, const char* title) {
        SCOPED_TRACE(what);
        std::string step = what;
        std::replace(step.begin(), step.end(), ' ', '-');
        ExpectDraggedByTitle(road, title, [&](const UiSnapshot& s) { return WindowShowing(s, shown); }, -120, 90, true,
                             step + "-dragged");
    };
    for (const auto& [entry, shown, title] : {std::tuple<const char*, const char*, const char*>{"Settings", "RadioBox7", "Static11"},
                                               {"Access server", "EditCtrl14", "Static145"},
                                               {"About", "Static18", "Static11"}}) {
        ASSERT_NO_FATAL_FAILURE(ChooseMenu(road, entry));
        ASSERT_NO_FATAL_FAILURE(drag(entry, shown, title));
        road.Key(keysym::Escape);
        ASSERT_TRUE(road.WaitGoneName(shown));
    }
    // The warning of an empty address, confirmed by Return.
    ASSERT_NO_FATAL_FAILURE(FocusEdit(road, *road.WaitEnabledName("IPEditText")));
    road.Key(keysym::Return);
    ASSERT_TRUE(road.WaitText("Enter a valid IP address."));
    ASSERT_NO_FATAL_FAILURE(drag("the warning", "Static15", "Static11"));
    road.Key(keysym::Return);
    ASSERT_TRUE(road.WaitGoneText("Enter a valid IP address."));
    // The password dialog, then the disconnect question.
    ASSERT_NO_FATAL_FAILURE(TypeAddress(road, "127.0.0.9"));
    ASSERT_TRUE(road.WaitFor("the password dialog", PasswordDialog));
    ASSERT_NO_FATAL_FAILURE(drag("the password dialog", "EditCtrl4", "Static11"));
    ASSERT_NO_FATAL_FAILURE(TypePassword(road, kPassword, "password"));
    ASSERT_TRUE(road.WaitFor("the connected page", [](const UiSnapshot& s) {
        return Page(s) == "connected" && !PasswordDialog(s) && Enabled(s, "Button6");
    }));
    ASSERT_NO_FATAL_FAILURE(ClickName(road, "Button6"));
    ASSERT_TRUE(road.WaitFor("the disconnect question", [](const UiSnapshot& s) { return s.modal() && Enabled(s, "Button15"); }));
    ASSERT_NO_FATAL_FAILURE(drag("the disconnect question", "Button15", "Static11"));
    road.Key(keysym::Return);
    ASSERT_NO_FATAL_FAILURE(WaitPage(road, "devices"));
    ASSERT_NO_FATAL_FAILURE(Quit(road));
}

// ---- Scale and small screens

// At twice the scale a click into the address box gives it the keyboard and what is typed lands there; on a screen
// of 800 by 480 the window lies within the screen and Tab reaches its bottom button, scrolled into sight, which
// Space presses.
TEST(UserRoad, WinTwiceTheScaleAndASmallScreen) {
    {
        SCOPED_TRACE("twice the scale");
        UserRoad road(Options(RoadSettings{}, {"QT_SCALE_FACTOR=2"}));
        ASSERT_TRUE(road.Start()) << road.error();
        const auto box = road.WaitSteadyName("IPEditText");
        ASSERT_TRUE(box);
        // Away from the box first: the keyboard starts there.
        ASSERT_NO_FATAL_FAILURE(TabTo(road, "Button32", "scaled-tab"));
        Tap(road, *box);
        ASSERT_TRUE(road.WaitFor("the box with the keyboard after a click", [](const UiSnapshot& s) {
            const UiNode* b = s.byName("IPEditText");
            return b && b->focused();
        }));
        road.Type("127.0.0.1");
        ASSERT_TRUE(road.WaitFor("the typed text", [](const UiSnapshot& s) { return TextOf(s, "IPEditText") == "127.0.0.1"; }));
        road.Screenshot("scaled-typed");
        ASSERT_NO_FATAL_FAILURE(Quit(road));
    }
    {
        SCOPED_TRACE("800 by 480");
        OwnTerminal terminal("127.0.0.10", "Room-S", velkaro::testkit::FakeTerminalHttpsConfig{});
        ASSERT_TRUE(terminal.ok);
        RoadOptions o = Options(terminal.Settings());
        o.screenWidth = 800;
        o.screenHeight = 480;
        UserRoad road(o);
        ASSERT_TRUE(road.Start()) << road.error();
        const auto shown = road.WaitFor("the main window", [](const UiSnapshot& s) { return MainWindowOf(s) != nullptr; });
        ASSERT_TRUE(shown);
        const UiNode w = *MainWindowOf(*shown);
        EXPECT_TRUE(w.y >= 0 && w.y + w.h <= o.screenHeight && w.x >= 0 && w.x + w.w <= o.screenWidth) << w.describe();
        road.Screenshot("small-screen");
        // Every stop of a whole round of Tab wears its mark: the scrolled page's own area is none of them.
        ASSERT_TRUE(road.WaitEnabledName("Button32"));
        ASSERT_NO_FATAL_FAILURE(TabTo(road, "btnClose", "small-round"));
        ASSERT_NO_FATAL_FAILURE(TabTo(road, "IPEditText", "small-round"));
        // The connected page's bottom button, reached by Tab: inside the window, where a click lands on it.
        ASSERT_NO_FATAL_FAILURE(TypeAddress(road, "127.0.0.10"));
        ASSERT_NO_FATAL_FAILURE(TypePassword(road, kPassword, "small-password"));
        // Its bottom button out of sight below, the page scrolls.
        ASSERT_TRUE(road.WaitFor("the connected page", [](const UiSnapshot& s) {
            return Page(s) == "connected" && !PasswordDialog(s) && TextOf(s, "Static4") == "Connected";
        }));
        ASSERT_NO_FATAL_FAILURE(TabTo(road, "Button6", "small-tab"));
        const auto reached = road.WaitFor("Disconnect in sight", [&](const UiSnapshot& s) {
            const UiNode* b = s.byName("Button6");
            const UiNode* win = MainWindowOf(s);
            return b && win && b->y >= win->y && b->y + b->h <= win->y + win->h && b->y + b->h <= o.screenHeight;
        });
        ASSERT_TRUE(reached);
        road.Screenshot("small-disconnect-in-sight");
        road.Key(keysym::space);
        // Return goes where the keyboard is: on a desktop the window manager hands it to the question a moment
        // after it shows.
        ASSERT_TRUE(road.WaitFor("the disconnect question with the keyboard", [](const UiSnapshot& s) {
            const UiNode* stop = KeyboardStop(s);
            return s.modal() && Enabled(s, "Button15") && stop && stop->name == "Button15" && s.windowOf(*stop)->active();
        }));
        road.Key(keysym::Return);
        ASSERT_NO_FATAL_FAILURE(WaitPage(road, "devices"));
        // The ☰ button at the top, scrolled back into sight by Tab.
        ASSERT_NO_FATAL_FAILURE(TabTo(road, "SettingBtn", "small-tab-to-menu"));
        ASSERT_NO_FATAL_FAILURE(ChooseMenuByKeys(road, "Exit", "small-menu-exit"));
        EXPECT_EQ(road.WaitExit(), 0);
    }
}

}  // namespace
