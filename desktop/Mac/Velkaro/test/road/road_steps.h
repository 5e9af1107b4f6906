#pragma once
// The steps the macOS-branch program's road tests share: the terminals they talk to, what they read off a
// snapshot, and the steps a user takes (search, connect, type a password, share, the menu).
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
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

namespace mac_road {

namespace fs = std::filesystem;
using velkaro::testkit::RoadOptions;
using velkaro::testkit::ShareTerminal;
using velkaro::testkit::TempDir;
using velkaro::testkit::UiNode;
using velkaro::testkit::UiSnapshot;
namespace keysym = velkaro::testkit::keysym;

constexpr const char* kPassword = "1234";
constexpr const char* kRoom = "Velkaro Demo Room";

inline std::string BuildDir() {
    const char* b = std::getenv("VELKARO_BUILD_DIR");
    return b && *b ? b : fs::canonical("/proc/self/exe").parent_path().parent_path().string();
}

// A visible node's text by object name ("" when it is not there).
inline std::string TextOf(const UiSnapshot& s, const std::string& name) {
    const UiNode* n = s.byName(name);
    return n ? n->text : std::string();
}

inline bool Shows(const UiSnapshot& s, const std::string& name, const std::string& text) {
    const UiNode* n = s.byName(name);
    return n && n->text == text;
}

// In the window that holds a node named anchor (of that Qt class, when given), the node named name: an alert's
// own button, not the page's of the same name.
inline const UiNode* InWindowWith(const UiSnapshot& s, const std::string& anchor, const std::string& name,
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
inline const UiNode* Warning(const UiSnapshot& s) { return InWindowWith(s, "messageLabel", "messageLabel", "QLabel"); }
inline const UiNode* WarningOk(const UiSnapshot& s) { return InWindowWith(s, "messageLabel", "okButton", "QLabel"); }

// The terminal's codec information (21004) for the client's capabilities: H.264, 640x480, 15 frames a second.
inline std::vector<uint8_t> CodecInfo() {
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
    // The session requests the terminal answered: one a connect.
    int SessionRequests() const {
        const auto actions = https->actions();
        return static_cast<int>(std::count(actions.begin(), actions.end(), std::string("WEB_RequestSessionID")));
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
    // The demonstration's terminal (password 1234) and the program pointed at it, on a screen that shape sets (its
    // size and monitors) when given.
    void StartWithShareTerminal(std::vector<std::string> terminalArgs = {},
                                const std::function<void(RoadOptions&)>& shape = {}) {
        terminal = std::make_unique<ShareTerminal>(dir.path(), "127.0.0.2", terminalArgs,
                                                   std::vector<std::string>{std::string("VELKARO_DEMO_PASSWORD=") + kPassword});
        ASSERT_TRUE(terminal->ok()) << terminal->child().output();
        RoadOptions o;
        o.program = "velkaro-mac";
        o.settings = terminal->Settings();
        if (shape) shape(o);
        road = std::make_unique<velkaro::testkit::UserRoad>(o);
        ASSERT_TRUE(road->Start()) << road->error();
    }
    // A terminal of the test's own (the password 1234 unless config names another) and the program pointed at it.
    void StartWithOwnTerminal(velkaro::testkit::FakeTerminalHttpsConfig config = PasswordOf(kPassword)) {
        own = std::make_unique<OwnTerminal>(std::move(config));
        ASSERT_TRUE(own->ok());
        StartWith(own->Settings());
    }
    static velkaro::testkit::FakeTerminalHttpsConfig PasswordOf(const std::string& password) {
        velkaro::testkit::FakeTerminalHttpsConfig config;
        config.password = password;
        return config;
    }
    // The program with those settings, on a screen that shape sets (its size and monitors) when given.
    void StartWith(const velkaro::testkit::RoadSettings& settings, const std::function<void(RoadOptions&)>& shape = {}) {
        RoadOptions o;
        o.program = "velkaro-mac";
        o.settings = settings;
        if (shape) shape(o);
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
        // The section of what the search found opens by itself, with the terminal in it.
        const auto ended = road->WaitFor("the search ended with the terminal shown", [&](const UiSnapshot& s) {
            const UiNode* card = s.byText(name);
            return Shows(s, "researchButton", "Search again") && s.byText("Found on the network (1)") && card &&
                   card->name == "terminalNameField";
        });
        EXPECT_TRUE(ended);
        if (!ended) return {};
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
        road->Key(keysym::Return);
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
    // A click into the search field and the text typed there, as the field then shows it.
    void TypeIntoSearchField(const std::string& text) {
        const auto field = road->WaitSteadyName("searchField");
        ASSERT_TRUE(field);
        road->Click(*field);
        // Typed once the click has put the caret there (a window manager hands the click on a moment later).
        ASSERT_TRUE(road->WaitFor("the search field taking the keys", [](const UiSnapshot& s) {
            const UiNode* f = s.byName("searchField");
            return f && f->focused();
        }));
        road->Type(text);
        ASSERT_TRUE(road->WaitFor("the typed text in the search field",
                                  [&](const UiSnapshot& s) { return Shows(s, "searchField", text); }));
    }
    // An address typed into the search field and confirmed by Return, up to the password entry.
    void TypeAddressUpToTheEntry(const std::string& address) {
        TypeIntoSearchField(address);
        road->Key(keysym::Return);
        ASSERT_TRUE(WaitEntry("Enter the terminal's password to connect."));
    }
    // Typed into the entry's password field as it opened: the field has the keyboard without a click.
    void TypeIntoEntry(const std::string& text) {
        ASSERT_TRUE(road->WaitFor("the password field with the keyboard", [](const UiSnapshot& s) {
            const UiNode* field = s.byName("messageLabel");
            return field && field->cls != "QLabel" && field->focused() && field->enabled();
        }));
        road->Type(text);
        ASSERT_TRUE(road->WaitFor("the OK button usable", [](const UiSnapshot& s) {
            const UiNode* ok = InWindowWith(s, "connectInfoLabel", "okButton");
            return ok && ok->enabled();
        }));
    }
    // The failure page of a locked terminal: the attempt has ended (no spinner), Reconnect and Back usable.
    std::optional<UiSnapshot> WaitLocked() {
        return road->WaitFor("the lock on the failure page", [](const UiSnapshot& s) {
            const UiNode* reconnect = s.byName("reConnectButton");
            const UiNode* back = s.byName("returnButton");
            return Shows(s, "connectFailureLabel", "Connection failed") &&
                   Shows(s, "errorcodeLabel", "Too many wrong attempts: the device is locked for now.") && reconnect &&
                   reconnect->enabled() && back && back->enabled() && !s.byName("onConnectView") && !s.byName("messageLabel");
        });
    }
    // Tab (Shift+Tab when back) and the button named name with the keyboard after it (in the window holding a
    // node named anchor, when given: an alert's own button, not the page's of the same name).
    std::optional<UiSnapshot> TabTo(const std::string& name, bool back = false, const std::string& anchor = "") {
        if (back) {
            road->Key(keysym::Tab, {keysym::Shift_L});
        } else {
            road->Key(keysym::Tab);
        }
        return road->WaitFor(std::string(back ? "Shift+Tab" : "Tab") + " to " + name, [&](const UiSnapshot& s) {
            const UiNode* n = anchor.empty() ? s.byName(name) : InWindowWith(s, anchor, name);
            return n && n->focused() && n->enabled();
        });
    }
    // The pixels of the focus ring's dark colour (the UI layer's, 0 60 150) on a node in a picture of the screen:
    // a focused button wears a ring round its edge; without the keyboard it has none of that colour.
    static int RingPixels(const velkaro::testkit::ScreenImage& shot, const UiNode& n) {
        int count = 0;
        for (int y = n.y; y < n.y + n.h; ++y) {
            for (int x = n.x; x < n.x + n.w; ++x) {
                const uint32_t c = shot.At(x, y);
                const int dr = static_cast<int>(c >> 16) - 0, dg = static_cast<int>((c >> 8) & 0xff) - 60,
                          db = static_cast<int>(c & 0xff) - 150;
                if (dr * dr + dg * dg + db * db <= 20 * 20) ++count;
            }
        }
        return count;
    }
    // Return held until the entry has closed on its press: its release goes where the keyboard went then.
    void ReturnClosingEntry() {
        road->KeyHeldUntil(keysym::Return, "the entry closed by Return", [](const UiSnapshot& s) {
            return !s.byName("messageLabel") && !s.byName("connectYeltCodeTextView");
        });
    }
    // Disconnect from the connected page, confirmed; back on the search page.
    void Disconnect(const UiSnapshot& connected) {
        road->Click(*connected.byName("cancelOrDisconnectButton"));
        const auto confirm = road->WaitFor("the disconnect question", [](const UiSnapshot& s) {
            const UiNode* ok = InWindowWith(s, "disconnectLabel", "okButton");
            return ok && ok->enabled();
        });
        ASSERT_TRUE(confirm);
        road->Click(*InWindowWith(*confirm, "disconnectLabel", "okButton"));
        ASSERT_TRUE(road->WaitFor("the search page again", [](const UiSnapshot& s) {
            return !s.byName("disconnectLabel") && s.byName("researchButton") && !s.byName("connectTitleLabel");
        }));
    }
    // The lines the program's own log marks as errors (a normal road has none).
    std::vector<std::string> ProgramErrors() const {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(road->supportDir() + "/log", ec)) {
            if (e.path().filename().string().rfind("Velkaro-", 0) != 0) continue;
            std::istringstream lines(velkaro::testkit::readFile(e.path().string()));
            for (std::string line; std::getline(lines, line);) {
                if (line.find("<ERROR>") != std::string::npos) out.push_back(line);
            }
        }
        return out;
    }
    // Every log the program and its service wrote so far, one after the other.
    std::string ServiceLog() const {
        std::string all;
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(road->supportDir() + "/log", ec)) {
            if (e.is_regular_file(ec) && e.path().extension() == ".log") all += velkaro::testkit::readFile(e.path().string());
        }
        return all;
    }
    // Collect logs from the menu entry (in the program's language): the warning that names the archive, which lies
    // in the user's data folder, closed by Return; the archive's entry names as the system's unzip lists them.
    std::string CollectLogs(const std::string& entry, const std::string& prefix) {
        const auto told = OpenMenuEntry(entry, [&](const UiSnapshot& s) {
            return Warning(s) && Warning(s)->text.rfind(prefix, 0) == 0;
        });
        EXPECT_TRUE(told);
        if (!told) return std::string();
        // Return closes it as its OK does: OK has the keyboard and wears the ring.
        const auto marked = road->WaitFor("the warning's OK with the keyboard", [](const UiSnapshot& s) {
            const UiNode* ok = WarningOk(s);
            return ok && ok->focused() && s.windowOf(*ok)->active();
        });
        EXPECT_TRUE(marked);
        if (marked) {
            EXPECT_GT(RingPixels(road->Screenshot("logs-told"), *WarningOk(*marked)), 0) << "OK shows it has the keyboard";
        }
        const std::string archive = Warning(*told)->text.substr(prefix.size());
        EXPECT_EQ(fs::path(archive).parent_path(), fs::path(road->supportDir()));
        EXPECT_EQ(fs::path(archive).extension(), ".zip");
        velkaro::testkit::Child list("/usr/bin/unzip", {"-Z1", archive}, {});
        EXPECT_EQ(list.Wait(velkaro::testkit::kRoadWaitMs), 0) << list.output();
        // Closed by Return, the warning leaves the main window with the keyboard.
        road->Move(*WarningOk(*told));
        road->Key(keysym::Return);
        EXPECT_TRUE(road->WaitFor("the warning closed", [](const UiSnapshot& s) { return !Warning(s); }));
        return list.output();
    }
    void ExpectCleanEnd() {
        EXPECT_EQ(road->WaitExit(), 0);
        EXPECT_EQ(road->WaitNoLeftovers(), std::vector<std::string>{});
    }

    TempDir dir;
    std::unique_ptr<ShareTerminal> terminal;
    std::unique_ptr<OwnTerminal> own;
    std::unique_ptr<velkaro::testkit::UserRoad> road;  // last: the program goes before its terminals
};

}  // namespace mac_road
