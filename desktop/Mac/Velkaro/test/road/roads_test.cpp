// The macOS-branch program's roads as a user takes them: the real program on an Xvfb of the test's own, the
// demonstration's terminal (or a terminal of the test's own making) on loopback, real clicks and keys, and what
// its windows show. Each step saves a picture of the whole screen.
#include <signal.h>
#include <xcb/xcb.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pattern_check.h"
#include "road_steps.h"
#include "testkit/child.h"
#include "testkit/fake_access_server.h"
#include "testkit/full_disk.h"
#include "testkit/pulse.h"
#include "testkit/timing.h"
#include "x11_input_window.h"

namespace {

using namespace mac_road;
using velkaro::testkit::ScreenImage;

// The first picture the terminal kept from number from on (PicturesSoFar before the painter began) that shows the
// painter's picture, as this program's capture converts it: empty when one comes within the road's wait, else why
// not, with the terminal's count of the pictures it kept meanwhile and the last one's fault.
std::string PainterPictureFrom(velkaro::testkit::ShareTerminal& terminal, size_t from) {
    const auto fault = [](const ScreenImage& p) {
        return velkaro::demo::PatternMismatch(velkaro::demo::RgbPicture{p.width, p.height, p.rgb}, 40);
    };
    std::string last;
    if (velkaro::testkit::FirstSharedPictureWithout(terminal.frames, from, fault, velkaro::testkit::kRoadWaitMs, &last) >= 0)
        return "";
    return "no decoded picture shows the painter's: " + std::to_string(velkaro::testkit::PicturesSoFar(terminal.frames) - from) +
           " pictures kept since the painter began, the last " + last + "\n" + terminal.child().output();
}

// The main road: search, the found terminal, a wrong password and the retry tip, the right one and the
// connected page, the share (a decoded picture shows the painter's), stop, disconnect and quit.
TEST(UserRoad, MacMainRoad) {
    MacSteps t;
    t.StartWithShareTerminal({"--pictures", "8", "--latest", "240"});
    if (::testing::Test::HasFatalFailure()) return;
    const UiNode card = t.SearchAndFind(kRoom, "main");
    ASSERT_FALSE(card.name.empty());

    t.ConnectFromCard(card);
    const auto entry = t.WaitEntry("Enter the terminal's password to connect.");
    ASSERT_TRUE(entry);
    EXPECT_EQ(TextOf(*entry, "connectTitleLabel"), "Connecting to the terminal…");
    EXPECT_EQ(TextOf(*entry, "connectSharingTitleLabel"), "Waiting for verification");
    const UiNode* cancel = entry->byName("cancelOrDisconnectButton");
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->text, "Cancel");
    EXPECT_TRUE(cancel->enabled());
    t.road->Screenshot("main-entry");

    t.TypePassword("9999");
    ASSERT_TRUE(t.WaitEntry("Wrong password. Attempts left: 2."));
    t.road->Screenshot("main-retry");
    t.TypePassword(kPassword);
    const auto connected = t.WaitConnected();
    ASSERT_TRUE(connected);
    EXPECT_EQ(TextOf(*connected, "connectDeviceNameLabel"), kRoom);
    EXPECT_EQ(TextOf(*connected, "connectTerminalIPLabel"), "127.0.0.2");
    EXPECT_FALSE(connected->byName("shareEndDiscInfoLabel")) << "no share has ended yet";
    // The button's text, which the program draws itself, shows once the page is painted.
    EXPECT_TRUE(t.road->WaitFor("the share button's text", [](const UiSnapshot& s) {
        return s.byTypeText("painted", "Share screen") != nullptr;
    }));
    t.road->Screenshot("main-connected");

    ASSERT_TRUE(t.Share(*connected));
    t.road->Screenshot("main-sharing");
    // Fine detail in colour reaches the room as this program's capture converts it: each 2 x 2 block's colour that of
    // its top-left pixel (a checkerboard of red and blue pixels shows red).
    EXPECT_EQ(velkaro::testkit::SharedFineColourFault(*t.road, t.terminal->frames, false), "");
    t.road->Screenshot("main-checker");
    {
        // The painter's picture goes over the whole screen while the share runs; the terminal decodes what it is sent,
        // judged in the pictures decoded from then on, however long the steps before took.
        const size_t from = velkaro::testkit::PicturesSoFar(t.terminal->frames);
        velkaro::testkit::Child painter(BuildDir() + "/out/velkaro-demo-painter", {},
                                        {"DISPLAY=" + t.road->display()});
        ASSERT_NE(painter.WaitLine("painting", velkaro::testkit::kRoadWaitMs), "");
        EXPECT_EQ(PainterPictureFrom(*t.terminal, from), "");
        t.road->Screenshot("main-painted");
        painter.Stop();
    }

    const auto shareButton = t.road->WaitSteadyName("shareButton");
    ASSERT_TRUE(shareButton);
    t.road->Click(*shareButton);
    const auto stopped = t.road->WaitFor("the share ended", [](const UiSnapshot& s) {
        return Shows(s, "connectSharingTitleLabel", "Connected successfully") &&
               Shows(s, "shareEndDiscInfoLabel", "Sharing has ended. Choose Disconnect to leave the terminal.") &&
               s.byTypeText("painted", "Share screen");
    });
    ASSERT_TRUE(stopped);
    t.road->Screenshot("main-stopped");

    t.road->Click(*stopped->byName("cancelOrDisconnectButton"));
    const auto confirm = t.road->WaitFor("the disconnect question", [](const UiSnapshot& s) {
        const UiNode* ok = InWindowWith(s, "disconnectLabel", "okButton");
        return ok && ok->text == "Disconnect" && ok->enabled();
    });
    ASSERT_TRUE(confirm);
    EXPECT_EQ(TextOf(*confirm, "disconnectLabel"), "Disconnect from this terminal?");
    t.road->Screenshot("main-confirm");
    t.road->Click(*InWindowWith(*confirm, "disconnectLabel", "okButton"));
    const auto back = t.road->WaitFor("the search page again", [](const UiSnapshot& s) {
        return !s.byName("disconnectLabel") && Shows(s, "researchButton", "Search again") && !s.byName("connectTitleLabel");
    });
    ASSERT_TRUE(back);
    t.road->Screenshot("main-disconnected");
    t.QuitByMenu();
    t.ExpectCleanEnd();
    EXPECT_EQ(t.ProgramErrors(), std::vector<std::string>{}) << "a normal road writes no error line";
    // Nothing of the share came after its stop.
    EXPECT_FALSE(t.terminal->child().WaitLine("client quit", velkaro::testkit::kRoadWaitMs).empty());
    EXPECT_EQ(t.terminal->child().output().find("after the stop"), std::string::npos) << t.terminal->child().output();
}

// Quitting while the screen is shared: the terminal is told the share stops and the client leaves before the
// program ends, and it ends by itself with no thread or child left.
TEST(UserRoad, MacQuitWhileSharing) {
    MacSteps t;
    velkaro::testkit::FakeTerminalHttpsConfig config;
    config.password = kPassword;
    OwnTerminal own(config);
    ASSERT_TRUE(own.ok());
    t.StartWith(own.Settings());
    if (::testing::Test::HasFatalFailure()) return;
    const auto connected = t.FindAndConnect("Own Room", "quit");
    ASSERT_TRUE(connected);
    ASSERT_TRUE(t.Share(*connected));
    EXPECT_TRUE(own.https->waitUploads(1, velkaro::testkit::kRoadWaitMs)) << "the screen goes to the terminal";
    t.road->Screenshot("quit-sharing");
    t.QuitByMenu();
    t.ExpectCleanEnd();
    EXPECT_EQ(own.Frames({20006, 20001}), (std::vector<uint16_t>{20006, 20001})) << "stop-share, then disconnect";
}

// One input record of the terminal (204 bytes, little-endian words): a key (type 2, its Linux code) or a mouse
// button (type 1) going down (action 0) where the pointer is put.
std::vector<uint8_t> InputRecord(uint32_t type, uint32_t code, uint32_t x = 0, uint32_t y = 0) {
    std::vector<uint8_t> r(204, 0);
    const auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) r[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put(0, type);
    put(40, x);
    put(44, type == 2 ? code : y);
    if (type == 1) put(48, code);
    return r;
}

// In the user's share the terminal presses left Control and the right button and never lets go. While it holds the
// button the user's clicks go wherever the button went down, but a termination signal still ends the program as its
// Quit does: then neither is down on the display, and the user's next key is a plain one (the state xev shows).
TEST(UserRoad, MacTheRoomsKeysAreUpOnceTheProgramEnds) {
    constexpr uint16_t kHeld = uint16_t{XCB_MOD_MASK_CONTROL} | uint16_t{XCB_BUTTON_MASK_3};
    MacSteps t;
    t.StartWithOwnTerminal();
    if (::testing::Test::HasFatalFailure()) return;
    const auto connected = t.FindAndConnect("Own Room", "held");
    ASSERT_TRUE(connected);
    ASSERT_TRUE(t.Share(*connected));
    ASSERT_TRUE(t.own->control.sendData(36102, InputRecord(2, 29)));
    ASSERT_TRUE(t.own->control.sendData(36102, InputRecord(1, 2, 5, 5)));
    const std::string display = t.road->display();
    ASSERT_TRUE(velkaro::testkit::eventually(
        [&] { return (velkaro::testkit::InputWindow::HeldState(display) & kHeld) == kHeld; },
        velkaro::testkit::kRoadWaitMs))
        << "the terminal's keys never came: 0x" << std::hex << velkaro::testkit::InputWindow::HeldState(display);
    t.road->Screenshot("held-before-the-signal");
    ASSERT_EQ(::kill(t.road->pid(), SIGTERM), 0);
    t.ExpectCleanEnd();
    EXPECT_EQ(velkaro::testkit::InputWindow::HeldState(display) & kHeld, 0)
        << "0x" << std::hex << velkaro::testkit::InputWindow::HeldState(display);
}

// The sharing mark while it is up: the window 2 points beyond the screen on every side.
std::optional<velkaro::testkit::TopWindow> SharingMark(const std::vector<velkaro::testkit::TopWindow>& windows,
                                                       const RoadOptions& o) {
    for (const auto& w : windows) {
        if (w.viewable && w.geometry == velkaro::testkit::ScreenRect{-2, -2, o.screenWidth + 4, o.screenHeight + 4}) return w;
    }
    return std::nullopt;
}

// The mark round the shared screen is for the user alone: its line and nothing else shows, above every window,
// no window manager takes it, clicks and keys go through it to the window beneath, it never takes the focus, and
// the terminal's pictures show the desktop without it, with and without a window manager.
TEST(UserRoad, MacSharingMarkIsForTheUserOnly) {
    MacSteps t;
    t.StartWithShareTerminal({"--pictures", "8", "--latest", "240"});
    if (::testing::Test::HasFatalFailure()) return;
    velkaro::testkit::UserRoad& road = *t.road;
    const RoadOptions& o = road.options();
    const auto connected = t.FindAndConnect(kRoom, "mark");
    ASSERT_TRUE(connected);
    ASSERT_TRUE(t.Share(*connected));
    const auto shown = road.WaitWindows("the sharing mark", [&](const auto& w) { return SharingMark(w, o).has_value(); });
    ASSERT_TRUE(shown);
    const auto mark = *SharingMark(*shown, o);
    EXPECT_TRUE(mark.overrideRedirect) << mark.describe();
    EXPECT_FALSE(mark.managed);
    EXPECT_TRUE(mark.inputShapeEmpty);
    EXPECT_FALSE(mark.acceptsFocus);
    // Shaped to its line: 1 point inside the screen's edge, nothing in the middle.
    EXPECT_TRUE(mark.boundingShaped);
    EXPECT_TRUE(mark.showsAt(1, o.screenHeight / 2) && mark.showsAt(o.screenWidth / 2, 1));
    EXPECT_FALSE(mark.showsAt(8, o.screenHeight / 2) || mark.showsAt(o.screenWidth / 2, o.screenHeight / 2));
    const auto screen = velkaro::testkit::GrabScreen(road.display());
    EXPECT_EQ(screen.At(1, o.screenHeight / 2), velkaro::testkit::kSharingFrameRgb) << "the user sees the line";
    EXPECT_FALSE(velkaro::testkit::LooksBlank(screen));
    const auto active = road.ActiveWindow();
    EXPECT_TRUE(!active || active->id != mark.id) << "the mark took the focus";
    road.Screenshot("mark-shown");

    // A window of another program under the left edge, raised over everything: the mark is back above it, and a
    // click on it and the keys after it reach that window.
    EXPECT_EQ(road.InputGoesThrough(mark, 380, "mark-click-through"), "");

    // The painter's picture over the whole screen: the user sees the line round it, the terminal the picture alone.
    {
        const size_t from = velkaro::testkit::PicturesSoFar(t.terminal->frames);
        velkaro::testkit::Child painter(BuildDir() + "/out/velkaro-demo-painter", {}, {"DISPLAY=" + road.display()});
        ASSERT_NE(painter.WaitLine("painting", velkaro::testkit::kRoadWaitMs), "");
        EXPECT_TRUE(velkaro::testkit::eventually(
            [&] { return velkaro::testkit::GrabScreen(road.display()).At(1, o.screenHeight / 4) == velkaro::testkit::kSharingFrameRgb; },
            velkaro::testkit::kRoadWaitMs))
            << "the mark is above the painter's windows";
        EXPECT_EQ(PainterPictureFrom(*t.terminal, from), "");
        const size_t seen = velkaro::testkit::PicturesSoFar(t.terminal->frames);
        EXPECT_EQ(velkaro::testkit::SharedPicturesFault(t.terminal->frames, seen, 5, velkaro::testkit::kRoadWaitMs), "");
        road.Screenshot("mark-over-the-painter");
        painter.Stop();
    }
    EXPECT_EQ(velkaro::testkit::SharedPicturesFault(t.terminal->frames, 0, 3, velkaro::testkit::kRoadWaitMs), "")
        << "the first pictures of the share show the desktop";

    // Stopped: the mark goes.
    const auto shareButton = road.WaitSteadyName("shareButton");
    ASSERT_TRUE(shareButton);
    road.Click(*shareButton);
    ASSERT_TRUE(road.WaitFor("the share ended", [](const UiSnapshot& s) { return s.byTypeText("painted", "Share screen"); }));
    EXPECT_TRUE(road.WaitWindows("the mark gone", [&](const auto& w) { return !SharingMark(w, o); }));
    road.Screenshot("mark-gone");
    t.QuitByMenu();
    t.ExpectCleanEnd();
}

// The sharing mark round a monitor: 2 points beyond it on every side.
std::optional<velkaro::testkit::TopWindow> MarkAround(const std::vector<velkaro::testkit::TopWindow>& windows,
                                                      const velkaro::testkit::ScreenRect& m) {
    for (const auto& w : windows) {
        if (w.viewable && w.geometry == velkaro::testkit::ScreenRect{m.x - 2, m.y - 2, m.w + 4, m.h + 4}) return w;
    }
    return std::nullopt;
}

// On a desktop of two monitors, the program's window on the right one and the left one primary: the terminal is
// sent the left monitor alone at its size, which the mark surrounds, nothing of the right one and no pointer; once
// the right monitor is made primary during the share, it is the one sent, the mark round it.
TEST(UserRoad, MacTwoMonitorsTheSharedOneIsThePrimaryOne) {
    const velkaro::testkit::TwoMonitorDesktop screens;
    MacSteps t;
    // Every picture kept, one a second (a terminal that asks few frames): its decoder keeps up under the race check.
    // The program opens its window on the primary monitor: the right one, until the left one is made primary.
    t.StartWithShareTerminal({"--pictures", "100000", "--fps", "5"}, [&](RoadOptions& o) { screens.Apply(o, 1); });
    if (::testing::Test::HasFatalFailure()) return;
    velkaro::testkit::UserRoad& road = *t.road;
    ASSERT_TRUE(screens.Paint(road.display()));
    ASSERT_TRUE(road.WaitEnabledName("researchButton"));
    ASSERT_TRUE(road.MakePrimaryMonitor(0)) << road.error();
    ASSERT_TRUE(road.WaitFor("the main window on the right monitor", [&](const UiSnapshot& s) {
        const UiNode* search = s.byName("researchButton");
        const UiNode* window = search ? s.windowOf(*search) : nullptr;
        return window && screens.right.contains(window->cx(), window->cy());
    }));
    const auto connected = t.FindAndConnect(kRoom, "two");
    ASSERT_TRUE(connected);
    ASSERT_TRUE(t.Share(*connected));
    EXPECT_TRUE(road.WaitWindows("the mark round the left monitor",
                                 [&](const auto& w) { return MarkAround(w, screens.left).has_value(); }));
    road.Screenshot("two-left-shared");

    // The left monitor alone, at its size: every picture so far and the ones after them. The pointer over it is not
    // drawn in.
    const std::pair<int, int> place{200, 300};
    road.input().Move(place.first, place.second);
    const auto pointer = velkaro::testkit::PointerImageOf(road.display());
    ASSERT_TRUE(pointer);
    const auto left = [&](const ScreenImage& p) -> std::string {
        const std::string fault = screens.LeftFault(p);
        if (!fault.empty()) return fault;
        const double shown = velkaro::testkit::PointerShownShare(p, screens.left, *pointer, place.first, place.second,
                                                                 screens.BandAt(place.first));
        return shown > 0.1 ? "the pointer drawn in" : "";
    };
    std::string last;
    ASSERT_GE(velkaro::testkit::FirstSharedPictureWithout(t.terminal->frames, 0, left, velkaro::testkit::kRoadWaitMs, &last), 0)
        << last;
    const size_t shown = velkaro::testkit::PicturesSoFar(t.terminal->frames);
    EXPECT_EQ(velkaro::testkit::SharedPicturesFault(t.terminal->frames, 0, shown + 5, velkaro::testkit::kRoadWaitMs, left), "");

    // The right monitor made primary: the mark goes round it and its pictures are sent, nothing of the left one.
    ASSERT_TRUE(road.MakePrimaryMonitor(1)) << road.error();
    EXPECT_TRUE(road.WaitWindows("the mark round the right monitor", [&](const auto& w) {
        return MarkAround(w, screens.right).has_value() && !MarkAround(w, screens.left);
    }));
    const auto right = [&](const ScreenImage& p) { return screens.RightFault(p); };
    road.Screenshot("two-right-primary");
    const size_t switched = velkaro::testkit::PicturesSoFar(t.terminal->frames);
    const int first = velkaro::testkit::FirstSharedPictureWithout(t.terminal->frames, switched, right,
                                                                  velkaro::testkit::kRoadWaitMs, &last);
    ASSERT_GE(first, 0) << last;
    EXPECT_EQ(velkaro::testkit::SharedPicturesFault(t.terminal->frames, static_cast<size_t>(first), 5,
                                                    velkaro::testkit::kRoadWaitMs, right),
              "");
    road.Screenshot("two-right-shared");

    const auto shareButton = road.WaitSteadyName("shareButton");
    ASSERT_TRUE(shareButton);
    road.Click(*shareButton);
    ASSERT_TRUE(road.WaitFor("the share ended", [](const UiSnapshot& s) { return s.byTypeText("painted", "Share screen"); }));
    EXPECT_TRUE(road.WaitWindows("the mark gone", [&](const auto& w) { return !MarkAround(w, screens.right); }));
    t.QuitByMenu();
    t.ExpectCleanEnd();
    EXPECT_EQ(t.ProgramErrors(), std::vector<std::string>{});
}

// A terminal that keeps its control channel open but never answers a stop (fake_terminal_share --stop-answer
// never): Stop still ends the share on this computer, the page says so and the mark goes, and a second share starts.
TEST(UserRoad, MacAStopTheTerminalNeverAnswersStillEndsTheShare) {
    MacSteps t;
    t.StartWithShareTerminal({"--stop-answer", "never"});
    if (::testing::Test::HasFatalFailure()) return;
    velkaro::testkit::UserRoad& road = *t.road;
    const RoadOptions& o = road.options();
    const auto connected = t.FindAndConnect(kRoom, "unanswered");
    ASSERT_TRUE(connected);
    for (int share = 1; share <= 2; ++share) {
        SCOPED_TRACE(share);
        const auto sharing = t.Share(share == 1 ? *connected : road.Snapshot());
        ASSERT_TRUE(sharing);
        ASSERT_TRUE(road.WaitWindows("the sharing mark", [&](const auto& w) { return SharingMark(w, o).has_value(); }));
        road.Screenshot("unanswered-sharing-" + std::to_string(share));
        const auto shareButton = road.WaitSteadyName("shareButton");
        ASSERT_TRUE(shareButton);
        road.Click(*shareButton);
        ASSERT_FALSE(t.terminal->child().WaitLine("stop swallowed", velkaro::testkit::kRoadWaitMs).empty())
            << t.terminal->child().output();
        ASSERT_TRUE(road.WaitFor("the share ended without the terminal's answer", [](const UiSnapshot& s) {
            return Shows(s, "connectSharingTitleLabel", "Connected successfully") &&
                   Shows(s, "shareEndDiscInfoLabel", "Sharing has ended. Choose Disconnect to leave the terminal.") &&
                   s.byTypeText("painted", "Share screen");
        }));
        EXPECT_TRUE(road.WaitWindows("the mark gone", [&](const auto& w) { return !SharingMark(w, o); }));
        road.Screenshot("unanswered-stopped-" + std::to_string(share));
    }
    t.QuitByMenu();
    t.ExpectCleanEnd();
}

// The terminal refuses the session (found by the search), or the entry without password (a typed address): the
// failure page says so at once, with Reconnect and Back (no password is asked for that could only fail); Back
// returns to the list.
// The user's data folder on a full disk: the certificate of a terminal met for the first time cannot be kept, and
// the failure page says so and where, not that the certificate changed; nothing reaches the terminal.
TEST(UserRoad, MacAFullDataFolderIsNoChangedCertificate) {
    MacSteps t;
    t.own = std::make_unique<OwnTerminal>(MacSteps::PasswordOf(kPassword));
    ASSERT_TRUE(t.own->ok());
    RoadOptions o;
    o.program = "velkaro-mac";
    o.settings = t.own->Settings();
    t.road = std::make_unique<velkaro::testkit::UserRoad>(o);
    ASSERT_TRUE(t.road->Prepare()) << t.road->error();
    // Room for the program's start (its settings, records and first log lines), filled once it has searched.
    const std::string ini = t.road->supportDir() + "/VKConfig.ini";
    const std::string settings = velkaro::testkit::readFile(ini);
    velkaro::testkit::FullDisk disk(t.road->supportDir(), 8 << 20);
    if (!disk.ok()) GTEST_SKIP() << disk.error();
    ASSERT_TRUE(velkaro::testkit::writeFile(ini, settings));
    ASSERT_TRUE(t.road->Start()) << t.road->error();
    const UiNode card = t.SearchAndFind("Own Room", "found");
    ASSERT_FALSE(card.name.empty());
    ASSERT_TRUE(disk.Fill());
    t.ConnectFromCard(card);
    const std::string why = "The device's certificate cannot be saved: velkaro-mac/peer_pins in ~/.local/share cannot "
                            "be written (is the disk full?). Free some space and connect again.";
    const auto failed = t.road->WaitFor("the failure page: " + why, [&](const UiSnapshot& s) {
        return Shows(s, "connectFailureLabel", "Connection failed") && Shows(s, "errorcodeLabel", why);
    });
    ASSERT_TRUE(failed);
    t.road->Screenshot("disk-full");
    EXPECT_TRUE(t.own->https->actions().empty()) << "nothing went to a terminal that could not be pinned";
    EXPECT_FALSE(std::filesystem::exists(t.road->supportDir() + "/peer_pins"));
    t.road->Click(*failed->byName("returnButton"));
    ASSERT_TRUE(t.road->WaitFor("the list again", [](const UiSnapshot& s) {
        return s.byName("researchButton") && !s.byName("connectTitleLabel");
    }));
    t.QuitByMenu();
}

TEST(UserRoad, MacTerminalRefuses) {
    struct Case {
        const char* name;
        velkaro::testkit::FakeTerminalHttpsConfig config;
    } cases[2];
    cases[0].name = "refused";
    cases[0].config.sessionOverride = "{\"success\":0,\"error\":{\"id\":5,\"code\":0}}";
    cases[1].name = "refused-entry";
    cases[1].config = MacSteps::PasswordOf(kPassword);
    cases[1].config.noPasswordError = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MacSteps t;
        OwnTerminal own(c.config);
        ASSERT_TRUE(own.ok());
        t.StartWith(own.Settings());
        if (::testing::Test::HasFatalFailure()) return;
        if (&c == &cases[0]) {
            const UiNode card = t.SearchAndFind("Own Room", c.name);
            ASSERT_FALSE(card.name.empty());
            t.ConnectFromCard(card);
        } else {
            t.TypeIntoSearchField(OwnTerminal::kAddress);
            t.road->Key(keysym::Return);
        }
        const auto failed = t.road->WaitFor("the failure page", [](const UiSnapshot& s) {
            const UiNode* reconnect = s.byName("reConnectButton");
            const UiNode* back = s.byName("returnButton");
            return Shows(s, "connectTitleLabel", "Not connected") && Shows(s, "connectFailureLabel", "Connection failed") &&
                   Shows(s, "errorcodeLabel", "The device refused the connection.") && reconnect && reconnect->enabled() &&
                   back && back->enabled() && !s.byName("cancelOrDisconnectButton") && !s.byName("messageLabel");
        });
        ASSERT_TRUE(failed);
        EXPECT_FALSE(failed->containing("Check the network"));
        t.road->Screenshot(std::string(c.name) + "-page");
        t.road->Click(*failed->byName("returnButton"));
        ASSERT_TRUE(t.road->WaitFor("the list again", [](const UiSnapshot& s) {
            return s.byName("researchButton") && !s.byName("connectTitleLabel");
        }));
        t.road->Screenshot(std::string(c.name) + "-back");
        t.QuitByMenu();
        t.ExpectCleanEnd();
    }
}

// The terminal goes away during a share: the program comes back to the list and tells why, in a warning that
// pictures of the screen show as the screen does.
TEST(UserRoad, MacTerminalGoneDuringShare) {
    MacSteps t;
    t.StartWithShareTerminal();
    if (::testing::Test::HasFatalFailure()) return;
    const auto connected = t.FindAndConnect(kRoom, "gone");
    ASSERT_TRUE(connected);
    ASSERT_TRUE(t.Share(*connected));
    t.road->Screenshot("gone-sharing");
    t.terminal->child().Stop();
    const auto told = t.road->WaitFor("the list with the reason", [](const UiSnapshot& s) {
        return s.byName("researchButton") && !s.byName("connectTitleLabel") && WarningOk(s);
    });
    ASSERT_TRUE(told);
    const std::string reason = Warning(*told)->text;
    EXPECT_TRUE(reason == "The connection was interrupted." || reason == "The terminal ended the connection.") << reason;
    t.road->Screenshot("gone-told");
    // Every picture of the screen shows the warning as the user sees it (not a black box).
    EXPECT_EQ(t.road->ShownInPicturesOfTheScreen(*told->windowOf(*Warning(*told)), "gone-told-by-xwd"), "");
    t.road->Click(*WarningOk(*told));
    ASSERT_TRUE(t.road->WaitFor("the warning closed", [](const UiSnapshot& s) { return !Warning(s); }));
    t.QuitByMenu();
    t.ExpectCleanEnd();
}

// The terminal dies while the password panel waits for the user: the panel goes and the failure page tells of the
// lost connection at once (within the client's half-second poll of the terminal), not after a password is typed.
TEST(UserRoad, MacTerminalGoneWhileThePasswordPanelIsOpen) {
    MacSteps t;
    t.StartWithShareTerminal();
    if (::testing::Test::HasFatalFailure()) return;
    t.TypeAddressUpToTheEntry("127.0.0.2");
    if (::testing::Test::HasFatalFailure()) return;
    t.road->Screenshot("lost-entry");
    const auto killed = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(t.terminal->child().pid(), SIGKILL), 0);
    const auto failed = t.road->WaitFor("the failure page, the panel gone", [](const UiSnapshot& s) {
        const UiNode* reconnect = s.byName("reConnectButton");
        return Shows(s, "connectFailureLabel", "Connection failed") && reconnect && reconnect->enabled() &&
               s.byName("returnButton") && !s.byName("messageLabel") && !s.byName("onConnectView");
    });
    ASSERT_TRUE(failed);
    const long long waited = velkaro::testkit::msSince(killed);
    t.road->Screenshot("lost-failure");
    EXPECT_LT(waited, 10000) << "the loss shows " << waited << " ms after the terminal went";
    EXPECT_FALSE(TextOf(*failed, "errorcodeLabel").empty());
    t.QuitByMenu();
    t.ExpectCleanEnd();
}

// A terminal that answers the attempt without a password with error 3 (a wrong password, though none went out)
// only wants the password. The refusal ends the session: the program connects once more, without that attempt,
// and the panel asks with the plain prompt and waits, nothing said of a wrong password and no new connection
// made on its own (pictures of the screen show the panel as the screen does); the right password typed there lets
// the user in.
TEST(UserRoad, MacATerminalThatRefusesTheAttemptWithoutAPasswordGetsTheTypedOne) {
    velkaro::testkit::FakeTerminalHttpsConfig config = MacSteps::PasswordOf(kPassword);
    config.noPasswordError = 3;
    OwnTerminal own(config);
    ASSERT_TRUE(own.ok());
    MacSteps t;
    t.StartWith(own.Settings());
    if (::testing::Test::HasFatalFailure()) return;
    const auto attempts = [&] {
        const auto actions = own.https->actions();
        return std::count(actions.begin(), actions.end(), std::string("WEB_RequestNoPswIn"));
    };
    // The panel as it asks at first: the plain prompt, no failure page behind it.
    const auto plain = [](const UiSnapshot& s) {
        return s.byName("messageLabel") && Shows(s, "connectInfoLabel", "Enter the terminal's password to connect.") &&
               !Shows(s, "connectFailureLabel", "Connection failed") && !s.containing("Wrong") && !s.containing("ncorrect");
    };
    t.TypeIntoSearchField(OwnTerminal::kAddress);
    t.road->Key(keysym::Return);
    const auto asked = t.road->WaitFor("the plain prompt on a second session", [&](const UiSnapshot& s) {
        return own.SessionRequests() == 2 && plain(s);
    });
    ASSERT_TRUE(asked) << ::testing::PrintToString(own.https->actions());
    EXPECT_EQ(attempts(), 1);
    // Watched for longer than the pause before the wrong-password road connects again (2 s): it waits for the user.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(3000);
    while (std::chrono::steady_clock::now() < until) {
        const UiSnapshot s = t.road->Snapshot();
        ASSERT_TRUE(plain(s)) << s.dump();
        ASSERT_EQ(own.SessionRequests(), 2) << "connected again on its own";
    }
    ASSERT_EQ(attempts(), 1) << "the attempt without a password made again";
    t.road->Screenshot("refused-attempt-asks");
    EXPECT_EQ(t.road->ShownInPicturesOfTheScreen(*asked->windowOf(*asked->byName("messageLabel")),
                                                 "refused-attempt-asks-by-xwd"),
              "");
    t.TypeIntoEntry(kPassword);
    t.road->Key(keysym::Return);
    const auto connected = t.WaitConnected();
    ASSERT_TRUE(connected) << ::testing::PrintToString(own.https->actions());
    EXPECT_EQ(own.https->lastPassword(), kPassword);
    EXPECT_EQ(own.SessionRequests(), 2);
    EXPECT_EQ(attempts(), 1);
    t.road->Screenshot("refused-attempt-connected");
    t.QuitByMenu();
    t.ExpectCleanEnd();
}

// The program's menu walked by mouse: every entry opens its window, which closes by its own button and by
// Escape.
TEST(UserRoad, MacMenuWalk) {
    MacSteps t;
    t.StartWith(velkaro::testkit::RoadSettings{});
    if (::testing::Test::HasFatalFailure()) return;
    const std::string collected = "The logs are saved in";
    struct Entry {
        const char* title;
        const char* step;
        // Its window is up (and, for the logs, done).
        std::function<bool(const UiSnapshot&)> shown;
        // Its own closing button.
        std::function<const UiNode*(const UiSnapshot&)> button;
        const char* buttonText;
    } entries[] = {
        {"Settings", "menu-settings", [](const UiSnapshot& s) { return s.byName("closeMatrix") != nullptr; },
         [](const UiSnapshot& s) { return InWindowWith(s, "closeMatrix", "cancelButton"); }, "Cancel"},
        {"Access server", "menu-server", [](const UiSnapshot& s) { return s.byName("adrTextField") != nullptr; },
         [](const UiSnapshot& s) { return InWindowWith(s, "adrTextField", "cancelButton"); }, "Cancel"},
        {"Collect logs", "menu-logs",
         [&](const UiSnapshot& s) { return Warning(s) && Warning(s)->text.rfind(collected, 0) == 0; },
         [](const UiSnapshot& s) { return WarningOk(s); }, "OK"},
        {"About", "menu-about",
         [](const UiSnapshot& s) {
             return Shows(s, "productNameLabel", "Velkaro wireless projection") && Shows(s, "versionNameLabel", "Version v1.0.0.1");
         },
         [](const UiSnapshot& s) { return InWindowWith(s, "versionNameLabel", "okButton"); }, "OK"},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.title);
        // By its own button.
        auto open = t.OpenMenuEntry(e.title, e.shown);
        ASSERT_TRUE(open);
        const UiNode* button = e.button(*open);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->text, e.buttonText);
        // Clicked once it is the active window, as a user sees it come up first.
        const auto active = t.road->WaitFor(std::string(e.title) + " up and active", [&](const UiSnapshot& s) {
            const UiNode* b = e.button(s);
            const UiNode* window = b ? s.windowOf(*b) : nullptr;
            return window && window->active();
        });
        ASSERT_TRUE(active);
        t.road->Screenshot(e.step);
        t.road->Click(*e.button(*active));
        ASSERT_TRUE(t.road->WaitFor(std::string(e.title) + " closed by its button", [&](const UiSnapshot& s) { return !e.shown(s); }));
        // By Escape, with the pointer over it (the key goes to the window under the pointer).
        open = t.OpenMenuEntry(e.title, e.shown);
        ASSERT_TRUE(open);
        t.road->Move(*e.button(*open));
        // A key sent before the dialog holds the focus goes to the window behind it.
        ASSERT_TRUE(t.road->WaitFor(std::string(e.title) + " active", [&](const UiSnapshot& s) {
            const UiNode* button = e.button(s);
            const UiNode* window = button ? s.windowOf(*button) : nullptr;
            return window && window->active();
        }));
        t.road->Key(keysym::Escape);
        ASSERT_TRUE(t.road->WaitFor(std::string(e.title) + " closed by Escape", [&](const UiSnapshot& s) { return !e.shown(s); }));
    }
    t.QuitByMenu();
    t.ExpectCleanEnd();
}

// After a search the idle program takes under 2 % of a core.
TEST(UserRoad, MacIdleAfterSearch) {
    MacSteps t;
    velkaro::testkit::FakeTerminal discovery;
    ASSERT_TRUE(discovery.ok());
    ASSERT_TRUE(discovery.addTerminal("127.0.0.2", "Room-A", 0));
    velkaro::testkit::RoadSettings settings;
    settings.groupPort = discovery.port();
    t.StartWith(settings);
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_FALSE(t.SearchAndFind("Room-A", "idle").name.empty());
    const double share = t.road->CpuShareOver(10);
    ::testing::Test::RecordProperty("idleCpuShare", std::to_string(share));
    EXPECT_GE(share, 0);
    EXPECT_LT(share, 0.02) << "idle for 10 s after a search";
    t.QuitByMenu();
    t.ExpectCleanEnd();
}

// An address typed by hand connects to that terminal.
TEST(UserRoad, MacTypedAddress) {
    MacSteps t;
    t.StartWithShareTerminal();
    if (::testing::Test::HasFatalFailure()) return;
    // Asked about it, the access server knows no such code, as a real one answers for an address.
    ASSERT_NE(t.road->accessServer(), nullptr);
    t.road->accessServer()->setLookupAnswer(200, "resultCode=602070001&numRemainingAttempts=5");
    const auto field = t.road->WaitSteadyName("searchField");
    ASSERT_TRUE(field);
    t.road->Click(*field);
    t.road->Type("127.0.0.2");
    ASSERT_TRUE(t.road->WaitFor("the typed address", [](const UiSnapshot& s) { return Shows(s, "searchField", "127.0.0.2"); }));
    t.road->Screenshot("address-typed");
    t.road->Key(keysym::Return);
    const auto connected = t.EnterAndConnect();
    ASSERT_TRUE(connected);
    EXPECT_EQ(TextOf(*connected, "connectTerminalIPLabel"), "127.0.0.2");
    t.road->Screenshot("address-connected");
    t.QuitByMenu();
    t.ExpectCleanEnd();
}

// A projection code typed into the address box: the access server names the terminal, and the program
// connects to it.
TEST(UserRoad, MacProjectionCode) {
    MacSteps t;
    t.StartWithShareTerminal();
    if (::testing::Test::HasFatalFailure()) return;
    velkaro::testkit::FakeAccessServer* access = t.road->accessServer();
    ASSERT_NE(access, nullptr);
    // The server's temporary key is the terminal's password ("1234" in Base64).
    access->setLookupAnswer(200, "IPAddress=127.0.0.2&tmpKey=MTIzNA==&resultCode=0&numRemainingAttempts=5");
    const auto field = t.road->WaitSteadyName("searchField");
    ASSERT_TRUE(field);
    t.road->Click(*field);
    t.road->Type("123 456 789");
    t.road->Key(keysym::Return);
    // Verified with the server's key: the connected page, and no password asked on the way.
    bool asked = false;
    const auto reached = t.road->WaitFor("the terminal the server named, connected", [&](const UiSnapshot& s) {
        asked = asked || s.byName("messageLabel") || s.byName("connectYeltCodeTextView");
        return Shows(s, "connectTerminalIPLabel", "127.0.0.2") && Shows(s, "connectTitleLabel", "Connected");
    });
    ASSERT_TRUE(reached);
    EXPECT_FALSE(asked) << "the entry showed on the way";
    EXPECT_EQ(access->lookups(), 1);
    t.road->Screenshot("code-reached");
    t.QuitByMenu();
    t.ExpectCleanEnd();
}

// A second start while one runs: it quits at once, and the first goes on.
TEST(UserRoad, MacSecondStart) {
    MacSteps t;
    t.StartWith(velkaro::testkit::RoadSettings{});
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(t.road->WaitEnabledName("researchButton"));
    EXPECT_EQ(t.road->RunAnother(), 0);
    ASSERT_TRUE(t.road->running());
    const auto still = t.road->WaitEnabledName("researchButton");
    ASSERT_TRUE(still);
    t.road->Screenshot("second-start");
    std::string log;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(t.road->supportDir() + "/log", ec)) {
        if (e.path().filename().string().rfind("Velkaro-", 0) == 0) log += velkaro::testkit::readFile(e.path().string());
    }
    EXPECT_NE(log.find("Velkaro have start in another process, this app will terminate!"), std::string::npos);
    t.QuitByMenu();
    t.ExpectCleanEnd();
}

// The program runs from a folder it cannot write to, as an installed program does for every user of the computer
// (root included), and without XDG_RUNTIME_DIR (su, cron, some remote logins): a user whose locale is Chinese sees
// Chinese, a second start still brings the window back (through a private folder in the user's cache), Collect logs
// gives its archive in the user's data folder, and after a crash nothing lies beside the program; everything it
// keeps is the user's alone, folders 0700 and files 0600.
TEST(UserRoad, MacRunsFromAFolderItCannotWriteToAndKeepsTheUsersFilesPrivate) {
    std::string why;
    if (!velkaro::testkit::CanMakeReadOnlyFolders(&why)) GTEST_SKIP() << why;
    MacSteps t;
    RoadOptions o;
    if (o.desktop) GTEST_SKIP() << "the folders are the same with a window manager: the road without one shows them";
    o.program = "velkaro-mac";
    o.readOnlyProgram = true;
    o.locale = "zh_CN.UTF-8";
    o.env = velkaro::testkit::FatalSignalsToTheProgram();
    o.env.push_back("XDG_RUNTIME_DIR");
    t.road = std::make_unique<velkaro::testkit::UserRoad>(o);
    ASSERT_TRUE(t.road->Start()) << t.road->error();
    ASSERT_TRUE(t.road->WaitFor("the Chinese search button", [](const UiSnapshot& s) { return Shows(s, "researchButton", "搜索"); }));
    t.road->Screenshot("chinese");

    EXPECT_EQ(t.road->RunAnother(), 0);
    ASSERT_TRUE(t.road->running());
    const auto log = [&] {
        std::string text;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(t.road->supportDir() + "/log", ec)) {
            if (e.path().filename().string().rfind("Velkaro-", 0) == 0) text += velkaro::testkit::readFile(e.path().string());
        }
        return text;
    };
    EXPECT_TRUE(velkaro::testkit::eventually(
        [&] { return log().find("Velkaro icon clicked: the window comes back") != std::string::npos; },
        velkaro::testkit::kRoadWaitMs))
        << "the second start's request did not arrive";

    const std::string names = t.CollectLogs("日志收集", "日志已保存到 ");
    EXPECT_NE(names.find("log/Velkaro-"), std::string::npos) << names;

    ASSERT_EQ(::kill(t.road->pid(), SIGSEGV), 0);
    EXPECT_EQ(t.road->WaitExit(), 128 + SIGSEGV);
    EXPECT_EQ(t.road->WaitNoLeftovers(), std::vector<std::string>{});
    EXPECT_EQ(t.road->NewBesideTheProgram(), std::vector<std::string>{});
    EXPECT_EQ(t.road->NotPrivate(), std::vector<std::string>{});
}

// The share carries the computer's sound as the program sets it up: the loopback output "Soundflower (2ch)"
// becomes the default output when sharing starts and what plays there (the painter's 1 kHz tone) goes to a
// terminal that takes sound; when the program quits, the default output is the built-in one again. The program
// records only while the share runs: nothing before it, nothing left after its stop or after the disconnect,
// where the program is idle again.
TEST(UserRoad, MacSharesWithSound) {
    VELKARO_REQUIRE_PULSE();
    // The program and the painter reach this server through PULSE_SERVER.
    velkaro::testkit::PulseServer pulse;
    ASSERT_TRUE(pulse.ok()) << pulse.error();
    ASSERT_TRUE(pulse.addNullSink("loopback", 48000, 2, "s16le", "Soundflower (2ch)"));
    ASSERT_TRUE(pulse.addNullSink("builtin", 48000, 2, "s16le", "Built-in Output"));
    auto defaultSink = [&] {
        std::string out;
        pulse.pactl({"get-default-sink"}, &out);
        return out;
    };
    MacSteps t;
    t.StartWithShareTerminal({"--sound"});
    if (::testing::Test::HasFatalFailure()) return;
    const auto connected = t.FindAndConnect(kRoom, "sound");
    ASSERT_TRUE(connected);
    EXPECT_EQ(pulse.RecordStreamsOf(t.road->pid()), 0) << "recording before the share";
    ASSERT_TRUE(t.Share(*connected));
    EXPECT_TRUE(velkaro::testkit::eventually([&] { return defaultSink() == "loopback\n"; }, velkaro::testkit::kRoadWaitMs))
        << "the default output is " << defaultSink();
    t.road->Screenshot("sound-sharing");
    {
        velkaro::testkit::Child painter(BuildDir() + "/out/velkaro-demo-painter", {"--tone", "1000"},
                                        {"DISPLAY=" + t.road->display()});
        ASSERT_NE(painter.WaitLine("tone 1000", velkaro::testkit::kRoadWaitMs), "") << painter.output();
        ASSERT_FALSE(t.terminal->ExpectTone("sound heard:", 1000).empty()) << "no tone reached the terminal";
        EXPECT_EQ(pulse.RecordStreamsOf(t.road->pid()), 1) << "while sharing";
        t.road->Screenshot("sound-heard");
    }
    const auto shareButton = t.road->WaitSteadyName("shareButton");
    ASSERT_TRUE(shareButton);
    t.road->Click(*shareButton);
    const auto stopped = t.road->WaitFor("the share ended", [](const UiSnapshot& s) {
        return Shows(s, "connectSharingTitleLabel", "Connected successfully") && s.byTypeText("painted", "Share screen");
    });
    ASSERT_TRUE(stopped);
    t.terminal->ExpectTone("share stopped:", 1000);
    t.road->Screenshot("sound-stopped");
    velkaro::testkit::ExpectSoundAtRest(*t.road, pulse, "Stop");
    ASSERT_NO_FATAL_FAILURE(t.Disconnect(*stopped));
    velkaro::testkit::ExpectSoundAtRest(*t.road, pulse, "Disconnect");
    t.QuitByMenu();
    t.ExpectCleanEnd();
    EXPECT_EQ(defaultSink(), "builtin\n");
}

}  // namespace
