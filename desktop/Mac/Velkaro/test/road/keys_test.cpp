// The macOS-branch program taken by the keyboard, as a person types: Return confirms what has the focus, a
// locked terminal, a projection code, keys typed where nothing takes them. Each step saves a picture.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "road_steps.h"
#include "testkit/child.h"
#include "testkit/fake_access_server.h"

namespace {

using namespace mac_road;

// A typed address confirmed by Return, a wrong password by Return, then the right one: one connect each time,
// the retry tip, the connected page, and the service free for the next connect after the disconnect.
TEST(UserRoad, MacTypedAddressByKeys) {
    MacSteps t;
    t.StartWithOwnTerminal();
    if (::testing::Test::HasFatalFailure()) return;

    t.TypeIntoSearchField(OwnTerminal::kAddress);
    t.road->Screenshot("keys-address");
    t.road->Key(keysym::Return);
    ASSERT_TRUE(t.WaitEntry("Enter the terminal's password to connect."));
    t.TypeIntoEntry("9999");
    t.road->Screenshot("keys-wrong");
    t.ReturnClosingEntry();
    ASSERT_TRUE(t.WaitEntry("Wrong password. Attempts left: 2."));
    t.road->Screenshot("keys-retry");
    EXPECT_EQ(t.own->https->retries(), 2);
    t.TypeIntoEntry(kPassword);
    t.ReturnClosingEntry();
    const auto connected = t.WaitConnected();
    ASSERT_TRUE(connected);
    EXPECT_EQ(TextOf(*connected, "connectTerminalIPLabel"), OwnTerminal::kAddress);
    t.road->Screenshot("keys-connected");
    // The first connect and the one after the wrong password; Return never started another.
    EXPECT_EQ(t.own->SessionRequests(), 2);
    EXPECT_EQ(t.ServiceLog().find("is not free"), std::string::npos);

    t.Disconnect(*connected);
    t.TypeAddressUpToTheEntry(OwnTerminal::kAddress);
    if (::testing::Test::HasFatalFailure()) return;
    t.road->Screenshot("keys-again");
    t.QuitByMenu();
    t.ExpectCleanEnd();
    EXPECT_EQ(t.ProgramErrors(), std::vector<std::string>{}) << "a wrong password is no error of the program";
}

// Every page by the keyboard alone: Tab to Search and back, an address typed and Return, the password and Tab to
// Connect with Space, Tab and Shift+Tab through the connected page's buttons (each wears the focus ring), share
// and stop by Return and Space, the disconnect question left by Escape and then answered by Return, a failure
// page whose Reconnect Return presses and which Escape leaves. No click on the way.
TEST(UserRoad, MacEveryPageByKeys) {
    MacSteps t;
    t.StartWithOwnTerminal();
    if (::testing::Test::HasFatalFailure()) return;
    const auto ringed = [&](const std::string& name, const std::string& step) {
        const auto s = t.road->WaitSteadyName(name);
        if (!s) return 0;
        return MacSteps::RingPixels(t.road->Screenshot(step), *s);
    };

    // The search field has the keyboard from the start.
    ASSERT_TRUE(t.road->WaitFor("the search field with the keyboard", [](const UiSnapshot& s) {
        const UiNode* f = s.byName("searchField");
        return f && f->focused();
    }));
    // Tab to Search, Shift+Tab back to the field.
    ASSERT_TRUE(t.TabTo("researchButton"));
    EXPECT_GT(ringed("researchButton", "keys-tab-search"), 0);
    ASSERT_TRUE(t.TabTo("searchField", true));
    t.road->Type(OwnTerminal::kAddress);
    ASSERT_TRUE(t.road->WaitFor("the typed address", [](const UiSnapshot& s) { return Shows(s, "searchField", OwnTerminal::kAddress); }));
    t.road->Key(keysym::Return);
    ASSERT_TRUE(t.WaitEntry("Enter the terminal's password to connect."));
    t.TypeIntoEntry(kPassword);
    ASSERT_TRUE(t.TabTo("okButton", false, "connectInfoLabel"));
    EXPECT_GT(ringed("okButton", "keys-entry-ok"), 0) << "the panel's button shows it has the keyboard";
    t.road->Key(keysym::space);
    auto connected = t.WaitConnected();
    ASSERT_TRUE(connected);
    const UiNode* share = connected->byName("shareButton");
    ASSERT_TRUE(share);
    EXPECT_FALSE(share->focused()) << "the page takes no key before Tab";
    EXPECT_EQ(ringed("shareButton", "keys-connected"), 0);

    // Tab and Shift+Tab through the page, the ring on the button with the keyboard.
    ASSERT_TRUE(t.TabTo("shareButton"));
    EXPECT_GT(ringed("shareButton", "keys-tab-share"), 0);
    const auto moved = t.TabTo("cancelOrDisconnectButton");
    ASSERT_TRUE(moved);
    const velkaro::testkit::ScreenImage shot = t.road->Screenshot("keys-tab-disconnect");
    EXPECT_GT(MacSteps::RingPixels(shot, *moved->byName("cancelOrDisconnectButton")), 0);
    EXPECT_EQ(MacSteps::RingPixels(shot, *moved->byName("shareButton")), 0) << "one ring at a time";
    ASSERT_TRUE(t.TabTo("shareButton", true));

    // Return shares, Space stops.
    t.road->Key(keysym::Return);
    ASSERT_TRUE(t.road->WaitFor("the sharing page", [](const UiSnapshot& s) {
        const UiNode* b = s.byName("shareButton");
        return Shows(s, "connectSharingTitleLabel", "Sharing") && s.byTypeText("painted", "Stop sharing") && b && b->focused();
    }));
    EXPECT_TRUE(t.own->https->waitUploads(1, velkaro::testkit::kRoadWaitMs)) << "the screen goes to the terminal";
    t.road->Screenshot("keys-sharing");
    t.road->Key(keysym::space);
    connected = t.WaitConnected();
    ASSERT_TRUE(connected);
    EXPECT_TRUE(connected->byName("shareButton")->focused());

    // Disconnect by Return: the question, left by Escape (still connected), then confirmed by Return.
    ASSERT_TRUE(t.TabTo("cancelOrDisconnectButton"));
    const auto question = [&] {
        return t.road->WaitFor("the disconnect question", [](const UiSnapshot& s) {
            const UiNode* ok = InWindowWith(s, "disconnectLabel", "okButton");
            const UiNode* w = ok ? s.windowOf(*ok) : nullptr;
            return ok && ok->enabled() && w && w->active();
        });
    };
    t.road->Key(keysym::Return);
    ASSERT_TRUE(question());
    ASSERT_TRUE(t.TabTo("cancelButton", false, "disconnectLabel"));
    t.road->Screenshot("keys-question");
    t.road->Key(keysym::Escape);
    connected = t.road->WaitFor("the question gone, still connected", [](const UiSnapshot& s) {
        const UiNode* cd = s.byName("cancelOrDisconnectButton");
        const UiNode* w = cd ? s.windowOf(*cd) : nullptr;
        return !s.byName("disconnectLabel") && Shows(s, "connectTitleLabel", "Connected") && w && w->active();
    });
    ASSERT_TRUE(connected);
    EXPECT_TRUE(connected->byName("cancelOrDisconnectButton")->focused()) << "the keyboard is back on Disconnect";
    t.road->Key(keysym::Return);
    ASSERT_TRUE(question());
    t.road->Key(keysym::Return);
    ASSERT_TRUE(t.road->WaitFor("the search page, its field with the keyboard", [](const UiSnapshot& s) {
        const UiNode* f = s.byName("searchField");
        return !s.byName("disconnectLabel") && s.byName("researchButton") && !s.byName("connectTitleLabel") && f &&
               f->focused();
    }));

    // A failure page (nothing answers on 127.0.0.9): Tab to Reconnect, which Return presses, then Escape leaves it.
    t.road->Key('a', {keysym::Control_L});
    t.road->Type("127.0.0.9");
    ASSERT_TRUE(t.road->WaitFor("the typed address", [](const UiSnapshot& s) { return Shows(s, "searchField", "127.0.0.9"); }));
    t.road->Key(keysym::Return);
    const auto failed = [&] {
        return t.road->WaitFor("the failure page", [](const UiSnapshot& s) {
            const UiNode* reconnect = s.byName("reConnectButton");
            return Shows(s, "connectFailureLabel", "Connection failed") && reconnect && reconnect->enabled();
        });
    };
    ASSERT_TRUE(failed());
    ASSERT_TRUE(t.TabTo("returnButton"));
    ASSERT_TRUE(t.TabTo("reConnectButton"));
    EXPECT_GT(ringed("reConnectButton", "keys-failure-reconnect"), 0);
    t.road->Key(keysym::Return);
    ASSERT_TRUE(t.road->WaitFor("the second attempt", [&](const UiSnapshot&) {
        return t.ServiceLog().find("Reconnect Button Clicked") != std::string::npos;
    }));
    ASSERT_TRUE(failed());
    t.road->Screenshot("keys-failure-again");
    t.road->Key(keysym::Escape);
    ASSERT_TRUE(t.road->WaitFor("the search page", [](const UiSnapshot& s) {
        return s.byName("researchButton") && !s.byName("connectTitleLabel");
    }));
    EXPECT_EQ(t.own->SessionRequests(), 1);
    t.road->Key('q', {keysym::Control_L});
    t.ExpectCleanEnd();
    EXPECT_EQ(t.ProgramErrors(), std::vector<std::string>{});
}

// On a screen of 800 by 480 the main window lies inside the work area (its title bar too, on a desktop) with its
// menu bar in sight; the connected page, taller than that, scrolls: Disconnect, out of sight below, is scrolled into
// sight when Tab reaches it (every stop on the way wears the ring), Space presses it, and the menu at the top quits.
TEST(UserRoad, MacASmallScreen) {
    MacSteps t;
    t.own = std::make_unique<OwnTerminal>(MacSteps::PasswordOf(kPassword));
    ASSERT_TRUE(t.own->ok());
    constexpr int kWidth = 800, kHeight = 480;
    t.StartWith(t.own->Settings(), [](RoadOptions& o) {
        o.screenWidth = kWidth;
        o.screenHeight = kHeight;
    });
    if (::testing::Test::HasFatalFailure()) return;
    const auto mainOf = [](const UiSnapshot& s) -> const UiNode* {
        const UiNode* bar = s.byTypeText("action", "Velkaro");
        return bar ? s.windowOf(*bar) : nullptr;
    };
    const auto shown = t.road->WaitFor("the main window with its menu", [&](const UiSnapshot& s) {
        return mainOf(s) && s.byName("researchButton");
    });
    ASSERT_TRUE(shown);
    // Where the program, the X server and (on a desktop) the window manager agree the window is.
    velkaro::testkit::ScreenRect area{0, 0, kWidth, kHeight};
    if (t.road->desktop()) {
        const auto work = velkaro::testkit::XDesktop(t.road->display()).WorkArea();
        ASSERT_TRUE(work);
        area = *work;
    }
    const auto inside = [&](const velkaro::testkit::ScreenRect& r) {
        return r.x >= area.x && r.y >= area.y && r.x + r.w <= area.x + area.w && r.y + r.h <= area.y + area.h;
    };
    std::optional<velkaro::testkit::TopWindow> placed;
    EXPECT_TRUE(velkaro::testkit::eventually(
        [&] {
            const UiSnapshot s = t.road->Snapshot();
            const UiNode* w = mainOf(s);
            placed = w ? t.road->XWindowOf(*w) : std::nullopt;
            return placed && inside(placed->frameGeometry) && inside(placed->geometry);
        },
        velkaro::testkit::kRoadWaitMs))
        << (placed ? placed->describe() : std::string("no window")) << " outside " << area.x << "," << area.y << " "
        << area.w << "x" << area.h;
    {
        const UiSnapshot s = t.road->Snapshot();
        const UiNode* bar = s.byTypeText("action", "Velkaro");
        ASSERT_TRUE(bar);
        EXPECT_TRUE(bar->y >= area.y && bar->y + bar->h <= area.y + area.h) << "the menu bar is out of sight: " << bar->describe();
    }
    t.road->Screenshot("small-screen");

    t.TypeAddressUpToTheEntry(OwnTerminal::kAddress);
    if (::testing::Test::HasFatalFailure()) return;
    t.TypeIntoEntry(kPassword);
    t.ReturnClosingEntry();
    const auto connected = t.road->WaitFor("the connected page", [](const UiSnapshot& s) {
        const UiNode* share = s.byName("shareButton");
        return Shows(s, "connectTitleLabel", "Connected") && share && share->enabled() && !s.byName("messageLabel");
    });
    ASSERT_TRUE(connected);
    EXPECT_FALSE(connected->byName("cancelOrDisconnectButton")) << "Disconnect in sight: the page does not scroll here";
    t.road->Screenshot("small-connected");
    const auto ringed = [&](const std::string& name, const std::string& step) {
        const auto s = t.road->WaitSteadyName(name);
        return s ? MacSteps::RingPixels(t.road->Screenshot(step), *s) : 0;
    };
    ASSERT_TRUE(t.TabTo("shareButton"));
    EXPECT_GT(ringed("shareButton", "small-tab-share"), 0);
    ASSERT_TRUE(t.TabTo("cancelOrDisconnectButton"));
    const auto reached = t.road->WaitFor("Disconnect scrolled into sight", [&](const UiSnapshot& s) {
        const UiNode* b = s.byName("cancelOrDisconnectButton");
        const UiNode* w = mainOf(s);
        return b && w && b->y >= w->y && b->y + b->h <= w->y + w->h && b->y + b->h <= area.y + area.h;
    });
    ASSERT_TRUE(reached);
    EXPECT_GT(ringed("cancelOrDisconnectButton", "small-disconnect-in-sight"), 0);
    t.road->Key(keysym::space);
    const auto question = t.road->WaitFor("the disconnect question with the keyboard", [](const UiSnapshot& s) {
        const UiNode* ok = InWindowWith(s, "disconnectLabel", "okButton");
        return ok && ok->focused() && s.windowOf(*ok)->active();
    });
    ASSERT_TRUE(question);
    t.road->Key(keysym::Return);
    ASSERT_TRUE(t.road->WaitFor("the search page again", [](const UiSnapshot& s) {
        return !s.byName("disconnectLabel") && s.byName("researchButton") && !s.byName("connectTitleLabel");
    }));
    t.QuitByMenu();
    t.ExpectCleanEnd();
}

// A password longer than the terminal takes (300 characters typed): the field keeps the first 64 and the panel
// says at once that the password is too long; the right one then connects.
TEST(UserRoad, MacATooLongPasswordIsToldAtOnce) {
    MacSteps t;
    t.StartWithOwnTerminal();
    if (::testing::Test::HasFatalFailure()) return;
    t.TypeAddressUpToTheEntry(OwnTerminal::kAddress);
    if (::testing::Test::HasFatalFailure()) return;
    t.road->Type(std::string(300, 'p'));
    const auto told = t.road->WaitFor("the field full and the panel telling why", [](const UiSnapshot& s) {
        const UiNode* field = s.byName("messageLabel");
        // The field shows a dot a character.
        return field && field->cls != "QLabel" && field->text == [] {
            std::string dots;
            for (int i = 0; i < 64; ++i) dots += "\u25CF";
            return dots;
        }() && Shows(s, "connectInfoLabel", "The password is too long for the terminal (64 characters at most).");
    });
    ASSERT_TRUE(told);
    t.road->Screenshot("long-told");
    EXPECT_EQ(t.own->https->lastPassword(), "") << "nothing was sent";
    t.road->Key('a', {keysym::Control_L});
    t.road->Key(keysym::BackSpace);
    t.TypeIntoEntry(kPassword);
    t.ReturnClosingEntry();
    ASSERT_TRUE(t.WaitConnected());
    EXPECT_EQ(t.own->https->lastPassword(), kPassword);
    t.QuitByMenu();
    t.ExpectCleanEnd();
}

// The lock after the last wrong password: the failure page says so, the attempt ends (no spinner), and a new
// connect to the locked terminal ends on the lock again, the right password included.
TEST(UserRoad, MacLockedTerminal) {
    MacSteps t;
    velkaro::testkit::FakeTerminalHttpsConfig config = MacSteps::PasswordOf(kPassword);
    config.retries = 3;
    t.StartWithOwnTerminal(config);
    if (::testing::Test::HasFatalFailure()) return;

    t.TypeAddressUpToTheEntry(OwnTerminal::kAddress);
    if (::testing::Test::HasFatalFailure()) return;
    for (const std::string& tip : {std::string("Wrong password. Attempts left: 2."), std::string("Wrong password. Attempts left: 1.")}) {
        SCOPED_TRACE(tip);
        t.TypeIntoEntry("9999");
        t.ReturnClosingEntry();
        ASSERT_TRUE(t.WaitEntry(tip));
    }
    t.road->Screenshot("lock-last-try");
    t.TypeIntoEntry("9999");
    t.ReturnClosingEntry();
    const auto locked = t.WaitLocked();
    ASSERT_TRUE(locked);
    EXPECT_EQ(t.own->https->retries(), 0);
    t.road->Screenshot("lock-shown");

    // A new connect to the terminal: asked for the password, which it refuses while locked.
    t.road->Click(*locked->byName("reConnectButton"));
    ASSERT_TRUE(t.WaitEntry("Enter the terminal's password to connect."));
    t.TypeIntoEntry(kPassword);
    t.ReturnClosingEntry();
    ASSERT_TRUE(t.WaitLocked());
    t.road->Screenshot("lock-again");
    EXPECT_EQ(t.ServiceLog().find("is not free"), std::string::npos);
    t.QuitByMenu();
    t.ExpectCleanEnd();
}

// A projection code the access server reports locked: the failure page tells for how long, Reconnect waits
// for the lock to end. The code stands for 127.0.0.9, where nothing listens: everything stays on the loopback.
TEST(UserRoad, MacLockedProjectionCode) {
    MacSteps t;
    t.StartWith(velkaro::testkit::RoadSettings{});
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_NE(t.road->accessServer(), nullptr);
    t.road->accessServer()->setLookupAnswer(423, "resultCode=602070004&numRemainingAttempts=0&remainingLockTime=125");
    t.TypeIntoSearchField("CQAA-fD");
    t.road->Key(keysym::Return);
    const auto locked = t.road->WaitFor("the code's lock and its time", [](const UiSnapshot& s) {
        const UiNode* reconnect = s.byName("reConnectButton");
        return Shows(s, "connectFailureLabel", "Connection failed") &&
               Shows(s, "errorcodeLabel", "Too many wrong projection codes. Try again in 3 min.") && reconnect &&
               !reconnect->enabled() && !s.byName("onConnectView");
    });
    ASSERT_TRUE(locked);
    EXPECT_EQ(t.road->accessServer()->lookups(), 1);
    t.road->Screenshot("code-locked");
    t.QuitByMenu();
    t.ExpectCleanEnd();
}

// A projection code the access server answers with the terminal's address and a temporary key: the program
// connects with the key, asks for no password, and shares.
TEST(UserRoad, MacProjectionCodeWithoutPassword) {
    MacSteps t;
    velkaro::testkit::FakeTerminalHttpsConfig config = MacSteps::PasswordOf(kPassword);
    config.tempKey = "Kz7-temporary";
    t.StartWithOwnTerminal(config);
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_NE(t.road->accessServer(), nullptr);
    // "Kz7-temporary" in Base64.
    t.road->accessServer()->setLookupAnswer(
        200, std::string("IPAddress=") + OwnTerminal::kAddress + "&tmpKey=S3o3LXRlbXBvcmFyeQ==&resultCode=0&numRemainingAttempts=5");
    t.TypeIntoSearchField("123 456 789");
    t.road->Screenshot("code-typed");
    t.road->Key(keysym::Return);
    bool asked = false;
    const auto connected = t.road->WaitFor("the connected page, no password asked", [&](const UiSnapshot& s) {
        asked = asked || s.byName("messageLabel") || s.byName("connectYeltCodeTextView");
        const UiNode* share = s.byName("shareButton");
        return Shows(s, "connectTitleLabel", "Connected") && Shows(s, "connectTerminalIPLabel", OwnTerminal::kAddress) &&
               share && share->enabled();
    });
    ASSERT_TRUE(connected);
    EXPECT_FALSE(asked) << "the entry showed on the way";
    EXPECT_EQ(t.own->https->lastPassword(), "Kz7-temporary");
    EXPECT_EQ(t.road->accessServer()->lookups(), 1);
    t.road->Screenshot("code-connected");
    ASSERT_TRUE(t.Share(*connected));
    EXPECT_TRUE(t.own->https->waitUploads(1, velkaro::testkit::kRoadWaitMs)) << "the screen goes to the terminal";
    t.road->Screenshot("code-sharing");
    t.QuitByMenu();
    t.ExpectCleanEnd();
    EXPECT_EQ(t.ServiceLog().find("Kz7-temporary"), std::string::npos) << "the key reached a log";
    EXPECT_EQ(t.ProgramErrors(), std::vector<std::string>{});
}

// Keys typed on the failure page and on the connected page go nowhere: no hidden field takes them, no connect
// starts, and nothing typed reaches a log.
TEST(UserRoad, MacKeysOnPagesGoNowhere) {
    MacSteps t;
    t.StartWithOwnTerminal();
    if (::testing::Test::HasFatalFailure()) return;

    // The connected page.
    t.TypeAddressUpToTheEntry(OwnTerminal::kAddress);
    if (::testing::Test::HasFatalFailure()) return;
    t.TypeIntoEntry(kPassword);
    t.ReturnClosingEntry();
    auto connected = t.WaitConnected();
    ASSERT_TRUE(connected);
    // Digits no port, address or number of a log holds by chance, as four might.
    t.road->Type("56789021");
    t.road->Key(keysym::Return);
    t.road->Screenshot("keys-typed-connected");
    t.Disconnect(*connected);
    EXPECT_EQ(t.own->SessionRequests(), 1);

    // The failure page: nothing answers on 127.0.0.9.
    t.TypeIntoSearchField("127.0.0.9");
    t.road->Key(keysym::Return);
    const auto failed = t.road->WaitFor("the failure page", [](const UiSnapshot& s) {
        return Shows(s, "connectFailureLabel", "Connection failed") && s.byName("returnButton");
    });
    ASSERT_TRUE(failed);
    t.road->Type("99");
    t.road->Key(keysym::Return);
    t.road->Screenshot("keys-typed-failure");
    // Back, once the keys are taken: the page is the same failure page, and no connect went out.
    t.road->Click(*failed->byName("returnButton"));
    ASSERT_TRUE(t.road->WaitFor("the search page", [](const UiSnapshot& s) {
        return s.byName("researchButton") && !s.byName("connectTitleLabel");
    }));
    EXPECT_EQ(t.own->SessionRequests(), 1);
    const std::string log = t.ServiceLog();
    // The logs are there: the program's and the service's lines of the connects made.
    EXPECT_NE(log.find("Connect Terminal By Manual"), std::string::npos);
    EXPECT_NE(log.find("ConnectTerminal with ip -> 127.0.0.9"), std::string::npos);
    // Looked for in what the program wrote, not in the loggers' stamps (a thread id may hold the digits).
    const std::string written = velkaro::testkit::WithoutLogStamps(log);
    for (const char* typed : {"56789021", "127.0.0.999"}) {
        SCOPED_TRACE(typed);
        const size_t at = velkaro::testkit::FindTyped(written, typed);
        EXPECT_EQ(at, std::string::npos) << written.substr(at < 300 ? 0 : at - 300, 600);
    }
    t.QuitByMenu();
    t.ExpectCleanEnd();
}

// Each panel opens with the keyboard on what Return presses there, marked (About's and Settings' OK wear the ring;
// no choice of Settings has it unmarked), or in its first field (the access server, where Return saves); a panel
// closed by its key leaves the keyboard with the main window: the shortcut that quits acts at once.
TEST(UserRoad, MacShortcutAfterAPanel) {
    MacSteps t;
    t.StartWith(velkaro::testkit::RoadSettings{});
    if (::testing::Test::HasFatalFailure()) return;
    struct Panel {
        const char* entry;
        const char* anchor;
        const char* keys;  // what has the keyboard as the panel opens
        uint32_t key;
    } panels[] = {{"Settings", "closeMatrix", "okButton", keysym::Escape},
                  {"About", "versionNameLabel", "okButton", keysym::Return},
                  {"Access server", "adrTextField", "adrTextField", keysym::Escape}};
    for (const Panel& p : panels) {
        SCOPED_TRACE(p.entry);
        const auto opened = t.OpenMenuEntry(p.entry, [&](const UiSnapshot& s) {
            const UiNode* n = s.byName(p.anchor);
            const UiNode* w = n ? s.windowOf(*n) : nullptr;
            const UiNode* keys = InWindowWith(s, p.anchor, p.keys);
            return w && w->active() && keys && keys->focused();
        });
        ASSERT_TRUE(opened);
        const velkaro::testkit::ScreenImage shot = t.road->Screenshot(std::string("panel-keys-") + p.keys);
        if (std::string(p.keys) == "okButton") {
            EXPECT_GT(MacSteps::RingPixels(shot, *InWindowWith(*opened, p.anchor, p.keys)), 0) << "OK shows it has the keyboard";
        }
        for (const char* choice : {"closeAndQuit", "closeAndMin", "windowHiddenButton"}) {
            const UiNode* c = opened->byName(choice);
            EXPECT_FALSE(c && c->focused()) << choice << " has the keyboard";
        }
        t.road->Key(p.key);
        ASSERT_TRUE(t.road->WaitFor("the panel closed and the main window active", [&](const UiSnapshot& s) {
            const UiNode* search = s.byName("researchButton");
            const UiNode* w = search ? s.windowOf(*search) : nullptr;
            return !s.byName(p.anchor) && w && w->active();
        }));
    }
    t.road->Screenshot("shortcut-main-active");
    t.road->Key('q', {keysym::Control_L});
    t.ExpectCleanEnd();
}

// Collect logs: the program tells where the archive went, and the archive holds the program's log and the
// service's.
TEST(UserRoad, MacCollectLogs) {
    MacSteps t;
    t.StartWith(velkaro::testkit::RoadSettings{});
    if (::testing::Test::HasFatalFailure()) return;
    const std::string names = t.CollectLogs("Collect logs", "The logs are saved in ");
    EXPECT_NE(names.find("log/Velkaro-"), std::string::npos) << names;
    EXPECT_NE(names.find("log/keltoLog/kelto_sarvoclient.log"), std::string::npos) << names;
    EXPECT_NE(names.find("log/QorQX.log"), std::string::npos) << names;
    t.road->Key('q', {keysym::Control_L});
    t.ExpectCleanEnd();
}

// The access-server setting: a test that fails stores nothing, and the window closed by Escape leaves the
// stored server as it was; one that succeeds stores what was typed.
TEST(UserRoad, MacAccessServerSettingStoredOnlyWhenItAnswers) {
    MacSteps t;
    t.StartWith(velkaro::testkit::RoadSettings{});
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_NE(t.road->accessServer(), nullptr);
    const std::string port = std::to_string(t.road->accessServer()->port());
    auto open = [&] {
        return t.OpenMenuEntry("Access server", [&](const UiSnapshot& s) {
            const UiNode* field = s.byName("portTextField");
            const UiNode* w = field ? s.windowOf(*field) : nullptr;
            return field && w && w->active() && Shows(s, "adrTextField", "127.0.0.1");
        });
    };
    auto opened = open();
    ASSERT_TRUE(opened);
    EXPECT_EQ(TextOf(*opened, "portTextField"), port);
    t.road->Click(*opened->byName("portTextField"));
    // Typed once the click has put the caret there (a window manager hands the click on a moment later).
    ASSERT_TRUE(t.road->WaitFor("the port field taking the keys", [](const UiSnapshot& s) {
        const UiNode* field = s.byName("portTextField");
        return field && field->focused();
    }));
    t.road->Key('a', {keysym::Control_L});
    t.road->Type("1");
    ASSERT_TRUE(t.road->WaitFor("the new port typed", [](const UiSnapshot& s) { return Shows(s, "portTextField", "1"); }));
    t.road->Key(keysym::Return);
    ASSERT_TRUE(t.road->WaitFor("the failed test's tip", [](const UiSnapshot& s) {
        return Shows(s, "tipLable", "The server cannot be reached.");
    }));
    t.road->Screenshot("server-failed");
    t.road->Key(keysym::Escape);
    ASSERT_TRUE(t.road->WaitGoneName("portTextField"));
    EXPECT_NE(velkaro::testkit::readFile(t.road->supportDir() + "/VKConfig.ini").find("yelt-port=" + port + "\n"),
              std::string::npos);

    // Opened again: the stored server, which answers; saved, it is stored and the window closes by itself.
    opened = open();
    ASSERT_TRUE(opened);
    EXPECT_EQ(TextOf(*opened, "portTextField"), port);
    t.road->Screenshot("server-kept");
    t.road->Key(keysym::Return);
    ASSERT_TRUE(t.road->WaitFor("the server answers", [](const UiSnapshot& s) {
        return Shows(s, "tipLable", "The server answers.");
    }));
    ASSERT_TRUE(t.road->WaitGoneName("portTextField"));
    EXPECT_EQ(t.road->accessServer()->lookups(), 1);
    t.QuitByMenu();
    t.ExpectCleanEnd();
}

// The road the README gives for trying the program by hand, with its settings: the demonstration's terminal
// and its access server on 127.0.0.2. The typed address asks for the password; the terminal, started again with
// the ports it printed, is found where the settings say; the README's projection code (it stands for 127.0.0.2)
// connects with the server's temporary key, without a password.
TEST(UserRoad, MacByHandRoad) {
    MacSteps t;
    const std::vector<std::string> env{std::string("VELKARO_DEMO_PASSWORD=") + kPassword};
    t.terminal = std::make_unique<velkaro::testkit::ShareTerminal>(t.dir.path(), "127.0.0.2", std::vector<std::string>{}, env);
    ASSERT_TRUE(t.terminal->ok()) << t.terminal->child().output();
    ASSERT_NE(t.terminal->access, 0);
    velkaro::testkit::RoadOptions o;
    o.program = "velkaro-mac";
    o.settings = t.terminal->SettingsWithItsAccessServer();
    o.accessServer = false;
    t.road = std::make_unique<velkaro::testkit::UserRoad>(o);
    ASSERT_TRUE(t.road->Start()) << t.road->error();

    t.TypeIntoSearchField("127.0.0.2");
    t.road->Key(keysym::Return);
    ASSERT_TRUE(t.WaitEntry("Enter the terminal's password to connect."));
    t.road->Screenshot("byhand-address");
    // Escape closes the entry and ends the attempt.
    t.road->KeyHeldUntil(keysym::Escape, "the entry closed by Escape", [](const UiSnapshot& s) { return !s.byName("messageLabel"); });
    ASSERT_TRUE(t.road->WaitFor("the search page again", [](const UiSnapshot& s) {
        return s.byName("researchButton") && !s.byName("connectTitleLabel");
    }));

    // Started again with the ports it printed (--ports D,H,C,A): the settings still hold.
    const std::vector<int> was{t.terminal->discovery, t.terminal->https, t.terminal->control, t.terminal->access};
    const std::string ports = std::to_string(was[0]) + "," + std::to_string(was[1]) + "," + std::to_string(was[2]) +
                              "," + std::to_string(was[3]);
    t.terminal.reset();
    t.terminal = std::make_unique<velkaro::testkit::ShareTerminal>(t.dir.path(), "127.0.0.2",
                                                                   std::vector<std::string>{"--ports", ports}, env);
    ASSERT_TRUE(t.terminal->ok()) << t.terminal->child().output();
    EXPECT_EQ((std::vector<int>{t.terminal->discovery, t.terminal->https, t.terminal->control, t.terminal->access}), was);

    t.TypeIntoSearchField("AgAAfD");
    t.road->Key(keysym::Return);
    bool asked = false;
    const auto connected = t.road->WaitFor("connected by the code, no password asked", [&](const UiSnapshot& s) {
        asked = asked || s.byName("messageLabel") || s.byName("connectYeltCodeTextView");
        return Shows(s, "connectTitleLabel", "Connected") && Shows(s, "connectTerminalIPLabel", "127.0.0.2");
    });
    ASSERT_TRUE(connected);
    EXPECT_FALSE(asked) << "the entry showed on the way";
    t.road->Screenshot("byhand-code");
    t.QuitByMenu();
    t.ExpectCleanEnd();
}

// The results list by the keyboard alone, after a connect that put the terminal under "Connected before": the
// disconnect question opens with OK, which Return presses, wearing the ring; Tab reaches the list, which wears the
// ring; Down marks its first row ("Connected before") before any row was chosen, Return and Space close and open
// that group, and the arrows go on to the found terminal's row, which wears the ring then.
TEST(UserRoad, MacKeysReachTheListsGroups) {
    MacSteps t;
    t.StartWithOwnTerminal();
    if (::testing::Test::HasFatalFailure()) return;
    t.TypeIntoSearchField(OwnTerminal::kAddress);
    t.road->Key(keysym::Return);
    ASSERT_TRUE(t.WaitEntry("Enter the terminal's password to connect."));
    t.TypeIntoEntry(kPassword);
    t.ReturnClosingEntry();
    ASSERT_TRUE(t.WaitConnected());
    ASSERT_TRUE(t.TabTo("shareButton"));
    ASSERT_TRUE(t.TabTo("cancelOrDisconnectButton"));
    t.road->Key(keysym::Return);
    const auto question = t.road->WaitFor("the disconnect question, OK with the keyboard", [](const UiSnapshot& s) {
        const UiNode* ok = InWindowWith(s, "disconnectLabel", "okButton");
        return ok && ok->focused() && s.windowOf(*ok)->active();
    });
    ASSERT_TRUE(question);
    EXPECT_GT(MacSteps::RingPixels(t.road->Screenshot("keys-question-ok-marked"),
                                   *InWindowWith(*question, "disconnectLabel", "okButton")),
              0)
        << "the button Return presses shows it";
    t.road->Key(keysym::Return);
    ASSERT_TRUE(t.road->WaitFor("the search page", [](const UiSnapshot& s) {
        return !s.byName("disconnectLabel") && s.byName("researchButton") && !s.byName("connectTitleLabel");
    }));

    // The search by the keyboard, then the list.
    ASSERT_TRUE(t.road->WaitFor("the search field with the keyboard", [](const UiSnapshot& s) {
        const UiNode* f = s.byName("searchField");
        return f && f->focused();
    }));
    t.road->Key('a', {keysym::Control_L});
    t.road->Key(keysym::BackSpace);
    ASSERT_TRUE(t.TabTo("researchButton"));
    t.road->Key(keysym::space);
    const auto found = t.road->WaitFor("both groups", [](const UiSnapshot& s) {
        return Shows(s, "researchButton", "Search again") && s.byText("Found on the network (1)") &&
               s.containing("Connected before (");
    });
    ASSERT_TRUE(found);
    const auto listOf = [](const UiSnapshot& s) -> const UiNode* {
        const UiNode* header = s.containing("Connected before (");
        for (const UiNode* n = header; n; n = s.byId(n->parent)) {
            if (n->cls == "QTreeView" || n->cls.find("OutlineTree") != std::string::npos) return n;
        }
        return nullptr;
    };
    ASSERT_TRUE(listOf(*found)) << found->dump();
    // Tab from the Search button on to the list.
    const auto listHasKeys = [&] {
        const UiSnapshot s = t.road->Snapshot();
        const UiNode* list = listOf(s);
        return list && list->focused();
    };
    for (int tabs = 0; tabs < 8 && !listHasKeys(); ++tabs) {
        t.road->Key(keysym::Tab);
        velkaro::testkit::eventually([&] { return listHasKeys(); }, 3000);
    }
    ASSERT_TRUE(listHasKeys()) << "Tab never reached the list\n" << t.road->Snapshot().dump();
    const auto cards = [](const UiSnapshot& s) {
        return s.all([](const UiNode& n) { return n.name == "terminalNameField"; }).size();
    };
    {
        const UiSnapshot s = t.road->Snapshot();
        EXPECT_GT(MacSteps::RingPixels(t.road->Screenshot("keys-list"), *listOf(s)), 0) << "the list shows it has the keyboard";
    }
    // Down before any row was chosen: the first row, "Connected before".
    const size_t before = cards(t.road->Snapshot());
    t.road->Key(keysym::Down);
    t.road->Key(keysym::Return);
    ASSERT_TRUE(t.road->WaitFor("Connected before closed or opened by Return", [&](const UiSnapshot& s) {
        return cards(s) != before;
    }));
    // The marked row wears the ring: the group's row, the arrows on from there.
    const auto rowOf = [](const UiSnapshot& s, const UiNode* text) { return text ? s.byId(text->parent) : nullptr; };
    {
        const UiSnapshot s = t.road->Snapshot();
        const UiNode* header = rowOf(s, s.containing("Connected before ("));
        ASSERT_TRUE(header);
        EXPECT_GT(MacSteps::RingPixels(t.road->Screenshot("keys-connected-before"), *header), 0) << "the marked row";
    }
    t.road->Key(keysym::space);
    ASSERT_TRUE(t.road->WaitFor("and back by Space", [&](const UiSnapshot& s) { return cards(s) == before; }));
    // Down to the last row, the found terminal's, which wears the ring then.
    for (int i = 0; i < 8; ++i) t.road->Key(keysym::Down);
    {
        const auto last = t.road->WaitFor("the found terminal's card", [&](const UiSnapshot& s) {
            const auto names = s.all([](const UiNode& n) { return n.name == "terminalNameField"; });
            return !names.empty();
        });
        ASSERT_TRUE(last);
        const auto names = last->all([](const UiNode& n) { return n.name == "terminalNameField"; });
        const UiNode* card = rowOf(*last, names.back());
        ASSERT_TRUE(card);
        EXPECT_TRUE(velkaro::testkit::eventually(
            [&] { return MacSteps::RingPixels(velkaro::testkit::GrabScreen(t.road->display()), *card) > 0; },
            velkaro::testkit::kRoadWaitMs))
            << "the last row is not marked";
        t.road->Screenshot("keys-found-terminal");
    }
    // Return on the marked terminal's row connects, as its connect button does: the password entry, left by Escape;
    // then Space on the row, marked again by the keyboard.
    for (const uint32_t key : {keysym::Return, keysym::space}) {
        SCOPED_TRACE(key == keysym::Return ? "Return" : "Space");
        if (key == keysym::space) {
            for (int tabs = 0; tabs < 8 && !listHasKeys(); ++tabs) {
                t.road->Key(keysym::Tab);
                velkaro::testkit::eventually([&] { return listHasKeys(); }, 3000);
            }
            ASSERT_TRUE(listHasKeys()) << "Tab never reached the list again\n" << t.road->Snapshot().dump();
            for (int i = 0; i < 8; ++i) t.road->Key(keysym::Down);
            ASSERT_TRUE(t.road->WaitFor("the found terminal's card again", [](const UiSnapshot& s) {
                return s.byName("terminalNameField") != nullptr;
            }));
        }
        t.road->Key(key);
        ASSERT_TRUE(t.WaitEntry("Enter the terminal's password to connect."));
        t.road->Screenshot(key == keysym::Return ? "keys-row-return" : "keys-row-space");
        t.road->KeyHeldUntil(keysym::Escape, "the entry closed by Escape", [](const UiSnapshot& s) { return !s.byName("messageLabel"); });
        ASSERT_TRUE(t.road->WaitFor("the search page again", [](const UiSnapshot& s) {
            return s.byName("researchButton") && !s.byName("connectTitleLabel");
        }));
    }
    EXPECT_EQ(t.own->SessionRequests(), 3) << "the connect by the field, then one by each key";
    t.road->Key('q', {keysym::Control_L});
    t.ExpectCleanEnd();
}

}  // namespace
