// The Windows program driven as a user does: the real program on an Xvfb of the test's own, fake terminals on
// loopback, real clicks and keys, and only what its windows show.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "demo_pattern.h"
#include "testkit/child.h"
#include "testkit/fake_access_server.h"
#include "testkit/fake_terminal.h"
#include "testkit/fake_terminal_control.h"
#include "testkit/fake_terminal_https.h"
#include "testkit/pulse.h"
#include "testkit/tempdir.h"
#include "testkit/timing.h"
#include "testkit/tls_server.h"
#include "testkit/user_road.h"

namespace {

namespace fs = std::filesystem;
namespace keysym = velkaro::testkit::keysym;
using velkaro::testkit::Child;
using velkaro::testkit::RoadOptions;
using velkaro::testkit::RoadSettings;
using velkaro::testkit::ShareTerminal;
using velkaro::testkit::TempDir;
using velkaro::testkit::UiNode;
using velkaro::testkit::UiSnapshot;
using velkaro::testkit::UserRoad;

constexpr const char* kRoom = "Velkaro Demo Room";
constexpr const char* kPassword = "1234";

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
    road.Click(*node);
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
        if (const UiNode* group = s.containing("Found devices (")) road.Click(*group);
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
    road.Click(*shown->byName("EditCtrl4"));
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
    road.Click(*item->byTypeText("item", entry));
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
    road.Click(*button);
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
            return PasswordDialog(s) && TextOf(s, "Static22") == "Incorrect password. 2 attempts left.";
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

// Disconnect and its confirmation: back on the device list.
void Disconnect(UserRoad& road) {
    ASSERT_NO_FATAL_FAILURE(ClickName(road, "Button6"));
    const auto confirm = road.WaitFor("the disconnect confirmation", [](const UiSnapshot& s) {
        return s.modal() && Enabled(s, "Button15");
    });
    ASSERT_TRUE(confirm);
    road.Click(*confirm->byName("Button15"));
    ASSERT_NO_FATAL_FAILURE(WaitPage(road, "devices"));
}

// ---- The shared pictures

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

bool ReadPng(const std::string& path, Picture* p) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return false;
    image.format = PNG_FORMAT_RGB;
    p->width = static_cast<int>(image.width);
    p->height = static_cast<int>(image.height);
    p->rgb.resize(PNG_IMAGE_SIZE(image));
    const bool ok = png_image_finish_read(&image, nullptr, p->rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

// The painter's four blocks in their colours, within the encoder's loss, in the middle of each block.
bool MatchesPattern(const Picture& p) {
    if (p.width <= 0 || p.height <= 0) return false;
    for (const auto& b : velkaro::demo::kBlocks) {
        const int x0 = p.width * b.left / 10, x1 = p.width * (b.left + b.width) / 10;
        const int y0 = p.height * b.top / 5, y1 = p.height * (b.top + b.height) / 5;
        const int mx = (x1 - x0) / 4, my = (y1 - y0) / 4;
        long long sum[3] = {0, 0, 0};
        long long n = 0;
        for (int y = y0 + my; y < y1 - my; ++y) {
            for (int x = x0 + mx; x < x1 - mx; ++x) {
                const uint8_t* px = &p.rgb[(static_cast<size_t>(y) * p.width + x) * 3];
                for (int c = 0; c < 3; ++c) sum[c] += px[c];
                ++n;
            }
        }
        const int want[3] = {static_cast<int>(b.rgb >> 16 & 0xFF), static_cast<int>(b.rgb >> 8 & 0xFF),
                             static_cast<int>(b.rgb & 0xFF)};
        for (int c = 0; c < 3; ++c) {
            if (std::abs(static_cast<int>(sum[c] / n) - want[c]) > 24) return false;
        }
    }
    return true;
}

// The first decoded picture that shows the painter's screen; empty when none does.
std::string MatchingFrame(const std::string& folder) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        Picture p;
        if (it->path().extension() == ".png" && ReadPng(it->path().string(), &p) && MatchesPattern(p)) {
            return it->path().filename().string();
        }
    }
    return {};
}

std::string Built(const std::string& file) {
    const char* build = std::getenv("VELKARO_BUILD_DIR");
    return std::string(build ? build : ".") + "/" + file;
}

// ---- The main road

TEST(UserRoad, WinPasswordShareAndQuit) {
    TempDir dir;
    // Enough pictures kept to reach the ones taken once the painter is up.
    ShareTerminal terminal(dir.path(), "127.0.0.2", {"--pictures", "120"}, {std::string("VELKARO_DEMO_PASSWORD=") + kPassword});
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

    // Minimising never ends the connection.
    ASSERT_NO_FATAL_FAILURE(ClickName(road, "minBtn"));
    if (road.desktop()) {
        // The window manager takes the window out of sight; the user brings it back from the tray.
        ASSERT_TRUE(road.WaitFor("the window minimised", [](const UiSnapshot& s) { return !s.byName("TitleName"); }));
        ASSERT_TRUE(road.ClickTrayIcon());
        ASSERT_TRUE(road.WaitName("TitleName"));
    }
    const auto minimised = road.Snapshot();
    EXPECT_TRUE(road.running());
    EXPECT_EQ(Page(minimised), "connected");

    // 4. Share: the painter's picture reaches the terminal.
    ASSERT_NO_FATAL_FAILURE(ClickName(road, "Button3"));
    const auto sharing = road.WaitFor("sharing", [](const UiSnapshot& s) {
        return Enabled(s, "StopShare") && TextOf(s, "Static4") == "Sharing";
    });
    ASSERT_TRUE(sharing);
    road.Screenshot("sharing");
    {
        // The painter's windows go over the program's: what is shared is its picture alone.
        Child painter(Built("out/velkaro-demo-painter"), {}, {"DISPLAY=" + road.display()});
        ASSERT_FALSE(painter.WaitLine("painting", velkaro::testkit::kRoadWaitMs).empty()) << painter.output();
        std::string frame;
        EXPECT_TRUE(velkaro::testkit::eventually(
            [&] {
                frame = MatchingFrame(terminal.frames);
                return !frame.empty();
            },
            velkaro::testkit::kRoadWaitMs))
            << "no decoded picture shows the painter's blocks\n" << terminal.child().output();
        road.Screenshot("painter-shared");
    }

    // 5. Stop, disconnect and quit.
    ASSERT_NO_FATAL_FAILURE(ClickName(road, "StopShare"));
    ASSERT_TRUE(road.WaitFor("sharing stopped", [](const UiSnapshot& s) {
        return Enabled(s, "Button3") && !Shows(s, "StopShare") && TextOf(s, "Static4") == "Connected";
    }));
    road.Screenshot("stopped");
    ASSERT_NO_FATAL_FAILURE(Disconnect(road));
    road.Screenshot("disconnected");
    ASSERT_NO_FATAL_FAILURE(Quit(road));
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
    ShareTerminal terminal(dir.path(), "127.0.0.2", {"--pictures", "400"},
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
        Child painter(Built("out/velkaro-demo-painter"), {}, {"DISPLAY=" + road.display()});
        ASSERT_FALSE(painter.WaitLine("painting", velkaro::testkit::kRoadWaitMs).empty()) << painter.output();
        EXPECT_TRUE(velkaro::testkit::eventually(
            [&] { return velkaro::testkit::GrabScreen(road.display()).At(1, o.screenHeight / 4) == velkaro::testkit::kSharingFrameRgb; },
            velkaro::testkit::kRoadWaitMs))
            << "the frame is above the painter's windows";
        std::string frameName;
        EXPECT_TRUE(velkaro::testkit::eventually(
            [&] {
                frameName = MatchingFrame(terminal.frames);
                return !frameName.empty();
            },
            velkaro::testkit::kRoadWaitMs))
            << "no decoded picture shows the painter's blocks";
        const size_t seen = velkaro::testkit::SharedPictures(terminal.frames).size();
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
    ASSERT_NO_FATAL_FAILURE(Disconnect(road));
    ASSERT_NO_FATAL_FAILURE(Quit(road));
}

// ---- The menu, by mouse

// Waits for the window that shows name, closes it with closer (a button's name, or "" for Esc) and waits until
// it is gone.
void OpenAndClose(UserRoad& road, const std::string& entry, const char* shown, const char* closer,
                  const std::string& step) {
    SCOPED_TRACE(entry + (closer[0] ? std::string(" by ") + closer : std::string(" by Esc")));
    ASSERT_NO_FATAL_FAILURE(ChooseMenu(road, entry));
    const auto open = road.WaitFor(entry + " open", [&](const UiSnapshot& s) { return Shows(s, shown); });
    ASSERT_TRUE(open);
    EXPECT_FALSE(Shows(*open, "SysMenu")) << "the menu closed on its choice";
    road.Screenshot(step);
    if (closer[0]) {
        const auto button = road.WaitEnabledName(closer);
        ASSERT_TRUE(button);
        road.Click(*button);
    } else {
        // Keys go to the window under the pointer: the user points at the window first.
        road.Click(*open->byName(shown));
        road.Key(keysym::Escape);
    }
    ASSERT_TRUE(road.WaitGoneName(shown)) << entry;
}

// The crash reporter's report window, which a log collection opens beside the program (a program of its own,
// which the probe does not see): centred on the screen, 580 by 400, its OK button in the lower right corner.
// Up once its title bar covers the empty screen above the middle (nothing else of the road is there).
// On a desktop the window manager places it (and may round its size): its centre is then read from the X server.
void WaitReportWindow(UserRoad& road, std::pair<int, int>* centre = nullptr) {
    const RoadOptions& o = road.options();
    int cx = o.screenWidth / 2, cy = o.screenHeight / 2;
    if (road.desktop()) {
        ASSERT_TRUE(velkaro::testkit::eventually(
            [&] {
                for (const auto& w : road.TopWindows()) {
                    if (w.viewable && w.pid != road.pid() && std::abs(w.geometry.w - 580) <= 8 && std::abs(w.geometry.h - 400) <= 8) {
                        cx = w.geometry.cx();
                        cy = w.geometry.cy();
                        return true;
                    }
                }
                return false;
            },
            velkaro::testkit::kRoadWaitMs))
            << "the crash reporter's report window did not show; the windows: " << [&] {
                   std::string all;
                   for (const auto& w : road.TopWindows()) all += "\n  " + w.describe();
                   return all;
               }();
    }
    ASSERT_TRUE(velkaro::testkit::eventually(
        [&] { return velkaro::testkit::GrabScreen(road.display()).At(cx + 200, cy - 192) != 0x000000; },
        velkaro::testkit::kRoadWaitMs))
        << "the crash reporter's report window did not show";
    if (centre) *centre = {cx, cy};
}

void ConfirmReport(UserRoad& road) {
    std::pair<int, int> centre;
    ASSERT_NO_FATAL_FAILURE(WaitReportWindow(road, &centre));
    road.ClickAt(centre.first + 235, centre.second + 171);
}

// Collect logs from the menu: its wait window shows; closer (a button's name, "" for Esc, null for none) closes
// it, and the report is confirmed in the crash reporter's window, which ends the collection.
void CollectLogs(UserRoad& road, const char* closer, const std::string& step) {
    constexpr const char* kWaitText = "Collecting logs, please wait...";
    ASSERT_NO_FATAL_FAILURE(ChooseMenu(road, "Collect logs"));
    const auto wait = road.WaitFor("the log collection's window",
                                   [&](const UiSnapshot& s) { return s.byText(kWaitText) != nullptr; });
    ASSERT_TRUE(wait);
    road.Screenshot(step);
    const UiNode* text = wait->byText(kWaitText);
    if (closer && closer[0]) {
        const UiNode* window = wait->windowOf(*text);
        ASSERT_TRUE(window);
        const UiNode* button = nullptr;
        for (const UiNode* n : wait->inWindow(*window)) {
            if (n->name == closer) button = n;
        }
        ASSERT_TRUE(button) << wait->dump();
        road.Click(*button);
        ASSERT_TRUE(road.WaitGoneText(kWaitText));
    } else if (closer) {
        // The report window takes the keyboard as it shows: an Esc meant for the wait window would close the
        // report instead, and the collection would wait for an archive that never comes. So it is up first.
        ASSERT_NO_FATAL_FAILURE(WaitReportWindow(road));
        road.Click(*text);
        road.Key(keysym::Escape);
        ASSERT_TRUE(road.WaitGoneText(kWaitText));
    }
    ASSERT_NO_FATAL_FAILURE(ConfirmReport(road));
    // Without a closer the wait window goes by itself once the archive is there.
    if (!closer) {
        ASSERT_TRUE(road.WaitGoneText(kWaitText));
    }
}

TEST(UserRoad, WinMenuWalk) {
    // desktop mode: the window slides up under the window manager, and Settings falls behind it.
    if (velkaro::testkit::DesktopFromEnvironment()) GTEST_SKIP() << "the window's slide and Settings under a window manager";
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
    road.Key(keysym::Escape);
    ASSERT_TRUE(road.WaitGoneName("SysMenu"));
    ASSERT_NO_FATAL_FAILURE(OpenMenu(road));
    ASSERT_NO_FATAL_FAILURE(ClickName(road, "Button32"));
    ASSERT_TRUE(road.WaitGoneName("SysMenu")) << "a click elsewhere closes the menu";

    struct Entry {
        const char* text;
        const char* shown;   // a control only its window has
        const char* button;  // its own close button
    };
    const Entry entries[] = {
        {"Settings", "RadioBox7", "Button9"},
        {"Access server", "EditCtrl14", "Button111"},
        {"About", "Button20", "Button9"},
    };
    for (const Entry& e : entries) {
        std::string step = std::string("menu-") + e.text;
        std::replace(step.begin(), step.end(), ' ', '-');
        ASSERT_NO_FATAL_FAILURE(OpenAndClose(road, e.text, e.shown, e.button, step));
        ASSERT_NO_FATAL_FAILURE(OpenAndClose(road, e.text, e.shown, "", step + "-esc"));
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
        road.accessServer()->setLookupAnswer(t.reachable ? 200 : 500, "");
        ASSERT_NO_FATAL_FAILURE(ChooseMenu(road, "Access server"));
        const auto save = road.WaitEnabledName("Button113");
        ASSERT_TRUE(save);
        road.Click(*save);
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
            road.Click(*road.WaitEnabledName(t.closer));
        } else {
            road.Click(*road.WaitName("EditCtrl14"));
            road.Key(keysym::Escape);
        }
        ASSERT_TRUE(road.WaitGoneName("EditCtrl14"));
    }

    // Collect logs: its wait window closes by its own button (by Esc in the idle road: the crash reporter makes
    // one report a run).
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
    road.Click(*button);
    ASSERT_NO_FATAL_FAILURE(ExpectFailurePage(road, "The device rejected the connection.", "refused"));
    // The refusal ended the session: Reconnect reaches the terminal again and meets the same answer, not "a
    // connection is already in progress".
    ASSERT_NO_FATAL_FAILURE(ClickName(road, "Button4"));
    ASSERT_TRUE(road.WaitFor("a second session", [&](const UiSnapshot&) {
        const auto actions = terminal.https->actions();
        return std::count(actions.begin(), actions.end(), "WEB_RequestSessionID") == 2;
    }));
    ASSERT_NO_FATAL_FAILURE(ExpectFailurePage(road, "The device rejected the connection.", "refused-again"));
    ASSERT_NO_FATAL_FAILURE(ClickName(road, "Button5"));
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
        road.Click(*button);
        const auto dialog = road.WaitFor("the password dialog", PasswordDialog);
        ASSERT_TRUE(dialog);
        road.Screenshot(attempt == 1 ? "cancel-dialog" : "cancel-dialog-again");
        if (attempt == 1) {
            road.Click(*dialog->byName("EditCtrl4"));
            road.Key(keysym::Escape);
        } else {
            road.Click(*dialog->byName("Button9"));
        }
        ASSERT_NO_FATAL_FAILURE(WaitPage(road, "devices"));
        EXPECT_FALSE(PasswordDialog(road.Snapshot()));
    }
    const auto actions = terminal.https->actions();
    EXPECT_EQ(std::count(actions.begin(), actions.end(), "WEB_RequestSessionID"), 2) << "the second connect reached it";
    ASSERT_NO_FATAL_FAILURE(Quit(road));
}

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
    road.Click(*told->byName("Button17"));
    ASSERT_TRUE(road.WaitGoneText("The connection was interrupted."));
    ASSERT_TRUE(road.WaitEnabledName("Button32"));
    road.Screenshot("back-to-the-list");
    ASSERT_NO_FATAL_FAILURE(Quit(road));
}

// Types into the address box and presses Enter.
void TypeAddress(UserRoad& road, const std::string& text) {
    ASSERT_NO_FATAL_FAILURE(ClickName(road, "IPEditText"));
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
    ASSERT_NO_FATAL_FAILURE(TypeAddress(road, "7305-2291"));
    const auto connected = road.WaitFor("connected by the code", [](const UiSnapshot& s) {
        return Page(s) == "connected" && Enabled(s, "Button3");
    });
    ASSERT_TRUE(connected);
    EXPECT_EQ(road.accessServer()->lookups(), 1);
    EXPECT_EQ(TextOf(*connected, "Static8"), kRoom);
    road.Screenshot("projection-code");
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

// The update notice, shown when a terminal answers the program's upgrade request: it shows the whole download
// address before the user decides, and the update button opens only an https one, through the desktop's opener (a
// recorder here, in place of the user's browser). Closed with Esc and with its button.
TEST(UserRoad, WinTheUpdateNoticeOpensOnlyAnHttpsAddressShownInFull) {
    TempDir dir;
    const std::string opened = dir.path() + "/opened";
    fs::create_directories(dir.path() + "/bin");
    ASSERT_TRUE(velkaro::testkit::writeFile(dir.path() + "/bin/xdg-open",
                                            "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened + "'\n"));
    fs::permissions(dir.path() + "/bin/xdg-open", fs::perms::owner_all);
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
    const auto noticeOf = [&](const std::string& address) {
        return road.WaitFor("the update notice", [&](const UiSnapshot& s) {
            const UiNode* text = s.byName("Static15");
            return text && s.modal() && s.windowOf(*text) == s.modal() &&
                   Readable(text->text) == "A new version is available: v99.0.0.1\nIt is downloaded from " + address;
        });
    };

    ASSERT_NO_FATAL_FAILURE(Search(road, 1));
    ASSERT_NO_FATAL_FAILURE(ConnectWithPassword(road, kRoom, false));
    auto notice = noticeOf(http);
    ASSERT_TRUE(notice);
    road.Screenshot("notice-http");
    road.Click(*notice->byName("Button17"));
    const std::string log = road.programDir() + "/log/Velkaro.log";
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
    notice = noticeOf(https);
    ASSERT_TRUE(notice);
    road.Screenshot("notice-https");
    road.Click(*notice->byName("Button17"));
    EXPECT_TRUE(velkaro::testkit::eventually([&] { return velkaro::testkit::readFile(opened) == https + "\n"; },
                                             velkaro::testkit::kRoadWaitMs))
        << velkaro::testkit::readFile(opened);
    const auto cancel = road.WaitEnabledName("Button16");
    ASSERT_TRUE(cancel);
    road.Click(*cancel);
    ASSERT_TRUE(road.WaitGoneName("Button17"));
    ASSERT_NO_FATAL_FAILURE(Disconnect(road));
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

// ---- With sound

// The share carries the computer's sound as the program takes it: a terminal that takes sound makes the program
// capture what the sound server's default output plays (here the painter's 1 kHz tone), and the terminal hears it.
TEST(UserRoad, WinSharesWithSound) {
    VELKARO_REQUIRE_PULSE();
    // The program and the painter reach this server through PULSE_SERVER; its default output is a null sink.
    velkaro::testkit::PulseServer pulse;
    ASSERT_TRUE(pulse.ok()) << pulse.error();
    TempDir dir;
    ShareTerminal terminal(dir.path(), "127.0.0.2", {"--sound"}, {std::string("VELKARO_DEMO_PASSWORD=") + kPassword});
    ASSERT_TRUE(terminal.ok()) << terminal.child().output();
    UserRoad road(Options(terminal.Settings()));
    ASSERT_TRUE(road.Start()) << road.error();
    ASSERT_NO_FATAL_FAILURE(Search(road, 1));
    ASSERT_NO_FATAL_FAILURE(ConnectWithPassword(road, kRoom, false));
    ASSERT_NO_FATAL_FAILURE(ClickName(road, "Button3"));
    ASSERT_TRUE(road.WaitFor("sharing", [](const UiSnapshot& s) {
        return Enabled(s, "StopShare") && TextOf(s, "Static4") == "Sharing";
    }));
    road.Screenshot("sound-sharing");
    {
        Child painter(Built("out/velkaro-demo-painter"), {"--tone", "1000"}, {"DISPLAY=" + road.display()});
        ASSERT_FALSE(painter.WaitLine("tone 1000", velkaro::testkit::kRoadWaitMs).empty()) << painter.output();
        ASSERT_FALSE(terminal.ExpectTone("sound heard:", 1000).empty()) << "no tone reached the terminal";
        road.Screenshot("sound-heard");
    }
    ASSERT_NO_FATAL_FAILURE(ClickName(road, "StopShare"));
    ASSERT_TRUE(road.WaitFor("sharing stopped", [](const UiSnapshot& s) {
        return Enabled(s, "Button3") && !Shows(s, "StopShare") && TextOf(s, "Static4") == "Connected";
    }));
    terminal.ExpectTone("share stopped:", 1000);
    road.Screenshot("sound-stopped");
    ASSERT_NO_FATAL_FAILURE(Disconnect(road));
    ASSERT_NO_FATAL_FAILURE(Quit(road));
}

}  // namespace
