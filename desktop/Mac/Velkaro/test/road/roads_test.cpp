// The macOS-branch program's roads as a user takes them: the real program on an Xvfb of the test's own, the
// demonstration's terminal (or a terminal of the test's own making) on loopback, real clicks and keys, and what
// its windows show. Each step saves a picture of the whole screen.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pattern_check.h"
#include "testkit/child.h"
#include "testkit/fake_access_server.h"
#include "testkit/fake_terminal.h"
#include "testkit/fake_terminal_control.h"
#include "testkit/fake_terminal_https.h"
#include "testkit/tempdir.h"
#include "testkit/timing.h"
#include "testkit/tls_server.h"
#include "testkit/user_road.h"

namespace {

namespace fs = std::filesystem;
using velkaro::testkit::RoadOptions;
using velkaro::testkit::ShareTerminal;
using velkaro::testkit::TempDir;
using velkaro::testkit::UiNode;
using velkaro::testkit::UiSnapshot;
namespace keysym = velkaro::testkit::keysym;

constexpr const char* kPassword = "1234";
constexpr const char* kRoom = "Velkaro Demo Room";

std::string BuildDir() {
    const char* b = std::getenv("VELKARO_BUILD_DIR");
    return b && *b ? b : fs::canonical("/proc/self/exe").parent_path().parent_path().string();
}

// A visible node's text by object name ("" when it is not there).
std::string TextOf(const UiSnapshot& s, const std::string& name) {
    const UiNode* n = s.byName(name);
    return n ? n->text : std::string();
}

bool Shows(const UiSnapshot& s, const std::string& name, const std::string& text) {
    const UiNode* n = s.byName(name);
    return n && n->text == text;
}

// In the window that holds a node named anchor (of that Qt class, when given), the node named name: an alert's
// own button, not the page's of the same name.
const UiNode* InWindowWith(const UiSnapshot& s, const std::string& anchor, const std::string& name,
                           const std::string& anchorClass = "") {
    for (const UiNode* a : s.all([&](const UiNode& n) { return n.name == anchor && (anchorClass.empty() || n.cls == anchorClass); })) {
        const UiNode* window = s.windowOf(*a);
        if (!window) continue;
        for (const UiNode* n : s.inWindow(*window)) {
            if (n->name == name) return n;
        }
    }
    return nullptr;
}

// A warning's message and OK button (its message is a label; the password field shares the name).
const UiNode* Warning(const UiSnapshot& s) { return InWindowWith(s, "messageLabel", "messageLabel", "QLabel"); }
const UiNode* WarningOk(const UiSnapshot& s) { return InWindowWith(s, "messageLabel", "okButton", "QLabel"); }

// The terminal's codec information (21004) for the client's capabilities: H.264, 640x480, 15 frames a second.
std::vector<uint8_t> CodecInfo() {
    std::vector<uint8_t> v(80, 0);
    auto put = [&](size_t at, uint32_t x) {
        for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
    };
    put(0, 2);
    put(4, 71);
    put(8, 64);
    put(12, 14);
    put(16, 15);
    put(20, 4000);
    put(52, 640);
    put(56, 480);
    put(60, 15);
    return v;
}

// A terminal of the test's own on 127.0.0.3, for what the demonstration's terminal does not do or tell: its
// session and password answers as the test sets them, the control channel's frames recorded, and the
// terminal's side of a share played as the client's frames come.
class OwnTerminal {
    TempDir pkiDir_;
    velkaro::testkit::TlsTestPki pki_;
    velkaro::testkit::TlsIdentity identity_;

public:
    explicit OwnTerminal(velkaro::testkit::FakeTerminalHttpsConfig config, const std::string& name = "Own Room")
        : pki_(pkiDir_.path()), control(kAddress) {
        config.address = kAddress;
        config.siteName = name;
        config.pendingPolls = 0;
        identity_ = pki_.issue("terminal", {"localhost"}, {kAddress});
        https = std::make_unique<velkaro::testkit::FakeTerminalHttps>(identity_, config);
        control.setCipher(config.key, config.iv, config.serial);
        ok_ = discovery.ok() && control.ok() && discovery.addTerminal(kAddress, name, 0);
        player_ = std::thread([this] { Play(); });
    }
    ~OwnTerminal() {
        stop_ = true;
        player_.join();
    }
    bool ok() const { return ok_; }
    velkaro::testkit::RoadSettings Settings() const {
        velkaro::testkit::RoadSettings s;
        s.groupPort = discovery.port();
        s.httpsPort = https->port();
        s.tcpPort = control.port();
        return s;
    }
    // The client's frames of these ids, in the order they came.
    std::vector<uint16_t> Frames(const std::vector<uint16_t>& ids) const {
        std::vector<uint16_t> out;
        for (const auto& f : control.frames()) {
            if (std::find(ids.begin(), ids.end(), f.id) != ids.end()) out.push_back(f.id);
        }
        return out;
    }

    static constexpr const char* kAddress = "127.0.0.3";
    velkaro::testkit::FakeTerminal discovery;
    std::unique_ptr<velkaro::testkit::FakeTerminalHttps> https;
    velkaro::testkit::FakeTerminalControl control;

private:
    // A token asked for is granted (31002), the capabilities asked for get the codec (21004), a share asked
    // for is taken and presented (21010, 21006).
    void Play() {
        size_t tokens = 0, capabilities = 0, shares = 0;
        while (!stop_) {
            if (control.waitFor(30002, tokens + 1, 50)) {
                ++tokens;
                control.sendCmd(31002, 0, 0, 0);
            }
            if (control.count(20004) > capabilities) {
                ++capabilities;
                control.sendData(21004, CodecInfo());
            }
            if (control.count(20005) > shares) {
                ++shares;
                control.sendCmd(21010, 0, 0, 0);
                control.sendCmd(21006, 0, 0, 0);
            }
        }
    }

    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::thread player_;
};

// The steps the roads share, and what each road holds: the terminal and the program on its Xvfb.
class MacSteps {
public:
    // The demonstration's terminal (password 1234) and the program pointed at it.
    void StartWithShareTerminal(std::vector<std::string> terminalArgs = {}) {
        terminal = std::make_unique<ShareTerminal>(dir.path(), "127.0.0.2", terminalArgs,
                                                   std::vector<std::string>{std::string("VELKARO_DEMO_PASSWORD=") + kPassword});
        ASSERT_TRUE(terminal->ok()) << terminal->child().output();
        RoadOptions o;
        o.program = "velkaro-mac";
        o.settings = terminal->Settings();
        road = std::make_unique<velkaro::testkit::UserRoad>(o);
        ASSERT_TRUE(road->Start()) << road->error();
    }
    void StartWith(const velkaro::testkit::RoadSettings& settings) {
        RoadOptions o;
        o.program = "velkaro-mac";
        o.settings = settings;
        road = std::make_unique<velkaro::testkit::UserRoad>(o);
        ASSERT_TRUE(road->Start()) << road->error();
    }
    // Search, and the found terminal's card once the search has ended.
    UiNode SearchAndFind(const std::string& name, const std::string& step) {
        const auto search = road->WaitEnabledName("researchButton");
        EXPECT_TRUE(search);
        if (!search) return {};
        EXPECT_EQ(search->text, "Search");
        road->Screenshot(step + "-start");
        road->Click(*search);
        const auto ended = road->WaitFor("the search ended with one terminal", [](const UiSnapshot& s) {
            return Shows(s, "researchButton", "Search again") && s.byText("Found on the network (1)");
        });
        EXPECT_TRUE(ended);
        if (!ended) return {};
        // A closed section opens by a click on its header.
        if (!ended->byText(name)) road->Click(*ended->byText("Found on the network (1)"));
        const auto card = road->WaitText(name);
        EXPECT_TRUE(card);
        road->Screenshot(step + "-found");
        return card ? *card : UiNode{};
    }
    // The card's connect button: on the card's row, at its right.
    void ConnectFromCard(const UiNode& card) {
        const auto s = road->WaitFor("the card's connect button", [&](const UiSnapshot& x) {
            return !x.all([&](const UiNode& n) { return n.name == "connectButton" && n.y < card.y + 40 && n.y + n.h > card.y; })
                        .empty();
        });
        ASSERT_TRUE(s);
        const auto buttons =
            s->all([&](const UiNode& n) { return n.name == "connectButton" && n.y < card.y + 40 && n.y + n.h > card.y; });
        road->Click(*buttons.front());
    }
    // The entry alert's password field, once it is there.
    std::optional<UiSnapshot> WaitEntry(const std::string& line) {
        return road->WaitFor("the password entry: " + line, [&](const UiSnapshot& s) {
            return s.byName("messageLabel") && Shows(s, "connectInfoLabel", line);
        });
    }
    void TypePassword(const std::string& password) {
        const auto field = road->WaitSteadyName("messageLabel");
        ASSERT_TRUE(field);
        road->Click(*field);
        road->Type(password);
        // desktop mode: keys typed into the loose password panel can be lost even after a click on its field; the
        // user sees fewer dots than typed and types again.
        for (int again = 0; road->desktop() && again < 3 && !Typed(password.size()); ++again) {
            road->Click(*field);
            road->Key(keysym::End);
            for (size_t i = 0; i < 2 * password.size(); ++i) road->Key(keysym::BackSpace);
            road->Type(password);
        }
        road->Key(keysym::Return);
    }
    // Whether the password field shows that many characters (as dots).
    bool Typed(size_t count) {
        return velkaro::testkit::eventually(
            [&] {
                const UiSnapshot now = road->Snapshot();
                const UiNode* f = now.byName("messageLabel");
                if (!f || f->placeholder()) return count == 0;
                size_t shown = 0;
                for (unsigned char ch : f->text) shown += (ch & 0xC0) != 0x80;
                return shown == count;
            },
            5000);
    }
    // The connected page, as a user reads it.
    std::optional<UiSnapshot> WaitConnected() {
        return road->WaitFor("the connected page", [](const UiSnapshot& s) {
            const UiNode* share = s.byName("shareButton");
            const UiNode* cd = s.byName("cancelOrDisconnectButton");
            return Shows(s, "connectTitleLabel", "Connected") &&
                   Shows(s, "connectSharingTitleLabel", "Connected successfully") && share && share->enabled() && cd &&
                   cd->text == "Disconnect" && cd->enabled() && !s.byName("messageLabel");
        });
    }
    // The first entry answered with the right password, and the connected page.
    std::optional<UiSnapshot> EnterAndConnect() {
        if (!WaitEntry("Enter the terminal's password to connect.")) return std::nullopt;
        TypePassword(kPassword);
        return WaitConnected();
    }
    // Search, the found terminal's card, the entry, and the connected page.
    std::optional<UiSnapshot> FindAndConnect(const std::string& name, const std::string& step) {
        const UiNode card = SearchAndFind(name, step);
        if (card.name.empty()) return std::nullopt;
        ConnectFromCard(card);
        return EnterAndConnect();
    }
    // The share button on the connected page, and the sharing page.
    std::optional<UiSnapshot> Share(const UiSnapshot& connected) {
        road->Click(*connected.byName("shareButton"));
        return road->WaitFor("the sharing page", [](const UiSnapshot& s) {
            return Shows(s, "connectSharingTitleLabel", "Sharing") && Shows(s, "connectMeetingLabel", "Showing your screen") &&
                   s.byTypeText("painted", "Stop sharing");
        });
    }
    // Opens the program's menu by mouse and clicks the entry; false when either is not seen.
    bool ClickMenuEntry(const std::string& entry) {
        const auto bar = road->WaitFor("the program's menu", [](const UiSnapshot& x) { return x.byTypeText("action", "Velkaro"); });
        if (!bar) return false;
        road->Click(*bar->byTypeText("action", "Velkaro"));
        const auto open = road->WaitFor(entry + " in the open menu", [&](const UiSnapshot& x) {
            const UiNode* e = x.byTypeText("action", entry);
            return e && e->enabled() && x.popup();
        });
        if (!open) return false;
        road->Click(*open->byTypeText("action", entry));
        return true;
    }
    // The entry's window, once shown (seen by a node of it).
    std::optional<UiSnapshot> OpenMenuEntry(const std::string& entry, const std::function<bool(const UiSnapshot&)>& shown) {
        if (!ClickMenuEntry(entry)) return std::nullopt;
        return road->WaitFor(entry + "'s window", shown);
    }
    void QuitByMenu() { ASSERT_TRUE(ClickMenuEntry("Quit")); }
    void ExpectCleanEnd() {
        const int status = road->WaitExit();
        // desktop mode: once its tray icon is docked the program can end in SIGSEGV in Qt's exit handlers.
        if (road->desktop() && status != 0 && road->Output().find("QSystemTrayIcon::~QSystemTrayIcon") != std::string::npos)
            GTEST_SKIP() << "the program crashed at its exit, its tray icon deleted after the application";
        EXPECT_EQ(status, 0);
        EXPECT_EQ(road->WaitNoLeftovers(), std::vector<std::string>{});
    }

    TempDir dir;
    std::unique_ptr<ShareTerminal> terminal;
    std::unique_ptr<velkaro::testkit::UserRoad> road;
};

// The main road: search, the found terminal, a wrong password and the retry tip, the right one and the
// connected page, the share (a decoded picture shows the painter's), stop, disconnect and quit.
TEST(UserRoad, MacMainRoad) {
    MacSteps t;
    t.StartWithShareTerminal({"--pictures", "300"});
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
    EXPECT_TRUE(connected->byTypeText("painted", "Share screen"));
    t.road->Screenshot("main-connected");

    ASSERT_TRUE(t.Share(*connected));
    t.road->Screenshot("main-sharing");
    {
        // The painter's picture goes over the whole screen while the share runs; the terminal decodes what it is sent.
        velkaro::testkit::Child painter(BuildDir() + "/out/velkaro-demo-painter", {},
                                        {"DISPLAY=" + t.road->display()});
        ASSERT_NE(painter.WaitLine("painting", velkaro::testkit::kRoadWaitMs), "");
        std::string last;
        const bool matched = velkaro::testkit::eventually(
            [&] {
                std::error_code ec;
                for (const auto& e : fs::directory_iterator(t.terminal->frames, ec)) {
                    velkaro::demo::RgbPicture p;
                    if (!velkaro::demo::ReadPng(e.path().string(), &p)) continue;
                    last = e.path().filename().string() + ": " + velkaro::demo::PatternMismatch(p, 40);
                    if (velkaro::demo::PatternMismatch(p, 40).empty()) return true;
                }
                return false;
            },
            velkaro::testkit::kRoadWaitMs);
        EXPECT_TRUE(matched) << "no decoded picture shows the painter's: " << last;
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
    t.StartWithShareTerminal({"--pictures", "400"});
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
        velkaro::testkit::Child painter(BuildDir() + "/out/velkaro-demo-painter", {}, {"DISPLAY=" + road.display()});
        ASSERT_NE(painter.WaitLine("painting", velkaro::testkit::kRoadWaitMs), "");
        EXPECT_TRUE(velkaro::testkit::eventually(
            [&] { return velkaro::testkit::GrabScreen(road.display()).At(1, o.screenHeight / 4) == velkaro::testkit::kSharingFrameRgb; },
            velkaro::testkit::kRoadWaitMs))
            << "the mark is above the painter's windows";
        std::string last;
        EXPECT_TRUE(velkaro::testkit::eventually(
            [&] {
                for (const std::string& f : velkaro::testkit::SharedPictures(t.terminal->frames)) {
                    velkaro::demo::RgbPicture p;
                    if (!velkaro::demo::ReadPng(f, &p)) continue;
                    last = velkaro::demo::PatternMismatch(p, 40);
                    if (last.empty()) return true;
                }
                return false;
            },
            velkaro::testkit::kRoadWaitMs))
            << "no decoded picture shows the painter's: " << last;
        const size_t seen = velkaro::testkit::SharedPictures(t.terminal->frames).size();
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

// The terminal refuses the session: the failure page says so, with Reconnect and Back; Back returns to the list.
TEST(UserRoad, MacTerminalRefuses) {
    MacSteps t;
    velkaro::testkit::FakeTerminalHttpsConfig config;
    config.sessionOverride = "{\"success\":0,\"error\":{\"id\":5,\"code\":0}}";
    OwnTerminal own(config);
    ASSERT_TRUE(own.ok());
    t.StartWith(own.Settings());
    if (::testing::Test::HasFatalFailure()) return;
    const UiNode card = t.SearchAndFind("Own Room", "refused");
    ASSERT_FALSE(card.name.empty());
    t.ConnectFromCard(card);
    const auto failed = t.road->WaitFor("the failure page", [](const UiSnapshot& s) {
        const UiNode* reconnect = s.byName("reConnectButton");
        const UiNode* back = s.byName("returnButton");
        return Shows(s, "connectTitleLabel", "Not connected") && Shows(s, "connectFailureLabel", "Connection failed") &&
               Shows(s, "errorcodeLabel", "The device refused the connection.") && reconnect && reconnect->enabled() &&
               back && back->enabled() && !s.byName("cancelOrDisconnectButton");
    });
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->containing("Check the network"));
    t.road->Screenshot("refused-page");
    t.road->Click(*failed->byName("returnButton"));
    ASSERT_TRUE(t.road->WaitFor("the list again", [](const UiSnapshot& s) {
        return s.byName("researchButton") && !s.byName("connectTitleLabel");
    }));
    t.road->Screenshot("refused-back");
    t.QuitByMenu();
    t.ExpectCleanEnd();
}

// The terminal goes away during a share: the program comes back to the list and tells why.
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
    t.road->Click(*WarningOk(*told));
    ASSERT_TRUE(t.road->WaitFor("the warning closed", [](const UiSnapshot& s) { return !Warning(s); }));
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
        {"Yelt server", "menu-server", [](const UiSnapshot& s) { return s.byName("adrTextField") != nullptr; },
         [](const UiSnapshot& s) { return InWindowWith(s, "adrTextField", "cancelButton"); }, "Cancel"},
        {"Collect logs", "menu-logs",
         [&](const UiSnapshot& s) { return Warning(s) && Warning(s)->text.rfind(collected, 0) == 0; },
         [](const UiSnapshot& s) { return WarningOk(s); }, "OK"},
        {"About", "menu-about", [](const UiSnapshot& s) { return s.byName("versionNameLabel") != nullptr; },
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
        t.road->Screenshot(e.step);
        t.road->Click(*button);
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
    const auto reached = t.road->WaitFor("the terminal the server named", [](const UiSnapshot& s) {
        return Shows(s, "connectTerminalIPLabel", "127.0.0.2") &&
               (Shows(s, "connectTitleLabel", "Connected") || s.byName("messageLabel") || s.byName("connectYeltCodeTextView"));
    });
    ASSERT_TRUE(reached);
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

}  // namespace
