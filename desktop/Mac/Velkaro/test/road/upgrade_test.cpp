// The upgrade notice of the macOS-branch program against terminals that play attackers with their upgrade answer:
// the real program on an Xvfb of the test's own, the demonstration's terminals on loopback, real clicks and keys.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "road_steps.h"
#include "testkit/timing.h"

namespace {

using namespace mac_road;

// The notice's address line, without the breaks a label may wrap at ("" when no notice shows).
std::string NoticeText(const UiSnapshot& s) {
    const UiNode* line = InWindowWith(s, "addressLabel", "addressLabel");
    if (!line) return {};
    std::string text = line->text;
    for (size_t at = text.find("\xE2\x80\x8B"); at != std::string::npos; at = text.find("\xE2\x80\x8B", at)) {
        text.erase(at, 3);
    }
    return text;
}

// An address that names a user before its host (read as updates.example.com, opened as 127.0.0.9), one with a
// right-to-left override (shown reversed) and an answer held back until long after the request. The first two
// raise a notice that shows neither address, says why its button opens nothing, also after the button is pressed,
// and hands nothing to the desktop; the late answer raises no notice at all. An https address the notice shows by
// its host first, and opens. A host with a Cyrillic "а" among Latin letters (read as apple.example) shows only in
// its ASCII form with a warning, and opens only when asked again (by Return here) after the notice asked to
// confirm it.
TEST(UserRoad, MacTheUpgradeNoticeRefusesAddressesThatReadAsAnotherAndLateAnswers) {
    MacSteps t;
    const std::string opened = t.dir.path() + "/opened";
    fs::create_directories(t.dir.path() + "/bin");
    ASSERT_TRUE(velkaro::testkit::writeFile(t.dir.path() + "/bin/xdg-open",
                                            "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened + "'\n"));
    fs::permissions(t.dir.path() + "/bin/xdg-open", fs::perms::owner_all);
    const std::vector<std::string> password = {std::string("VELKARO_DEMO_PASSWORD=") + kPassword};
    t.terminal = std::make_unique<ShareTerminal>(
        t.dir.path() + "/user", "127.0.0.2",
        std::vector<std::string>{"--upgrade-location", "https://updates.example.com@127.0.0.9/velkaro-7.0.0.1.pkg"},
        password);
    ASSERT_TRUE(t.terminal->ok()) << t.terminal->child().output();
    const std::string ports = std::to_string(t.terminal->discovery) + "," + std::to_string(t.terminal->https) + "," +
                              std::to_string(t.terminal->control);
    // "https://127.0.0.9/" and the override, then what shows as "velkaro/velkaro-7.0.0.1.pkg" read backwards.
    ShareTerminal reversed(t.dir.path() + "/reversed", "127.0.0.3",
                           {"--upgrade-location", "https://127.0.0.9/\xE2\x80\xAEgkp.1.0.0.7-oraklev/oraklev", "--ports",
                            ports},
                           password);
    ASSERT_TRUE(reversed.ok()) << reversed.child().output();
    ShareTerminal late(t.dir.path() + "/late", "127.0.0.4",
                       {"--upgrade-location", "https://127.0.0.9/velkaro-7.0.0.1.pkg", "--upgrade-delay-ms", "6000",
                        "--ports", ports},
                       password);
    ASSERT_TRUE(late.ok()) << late.child().output();
    const std::string https = "https://127.0.0.9/velkaro/velkaro-7.0.0.1.pkg";
    ShareTerminal secure(t.dir.path() + "/secure", "127.0.0.5", {"--upgrade-location", https, "--ports", ports},
                         password);
    ASSERT_TRUE(secure.ok()) << secure.child().output();
    ShareTerminal lookalike(t.dir.path() + "/lookalike", "127.0.0.6",
                            {"--upgrade-location", "https://\xD0\xB0pple.example/velkaro-7.0.0.1.pkg", "--ports", ports},
                            password);
    ASSERT_TRUE(lookalike.ok()) << lookalike.child().output();
    RoadOptions o;
    o.program = "velkaro-mac";
    o.settings = t.terminal->Settings();
    o.env = {"PATH=" + t.dir.path() + "/bin:/usr/bin:/bin"};
    t.road = std::make_unique<velkaro::testkit::UserRoad>(o);
    ASSERT_TRUE(t.road->Start()) << t.road->error();

    const auto notice = [&](const std::string& line) {
        return t.road->WaitFor("the upgrade notice: " + line,
                               [&](const UiSnapshot& s) { return NoticeText(s) == line; });
    };
    const auto connectTo = [&](const std::string& address) {
        t.TypeAddressUpToTheEntry(address);
        if (::testing::Test::HasFatalFailure()) return std::optional<UiSnapshot>{};
        t.TypePassword(kPassword);
        return t.WaitConnected();
    };
    const auto refuse = [&](const std::string& address, const std::string& why, const std::string& shot) {
        ASSERT_TRUE(connectTo(address));
        const auto shown = notice(why);
        ASSERT_TRUE(shown);
        t.road->Screenshot(shot);
        t.road->Click(*InWindowWith(*shown, "addressLabel", "upgradeButton"));
        const auto still = notice(why);
        ASSERT_TRUE(still) << "the notice still says why";
        t.road->Click(*InWindowWith(*still, "addressLabel", "cancelButton"));
        ASSERT_TRUE(t.road->WaitFor("the notice closed", [](const UiSnapshot& s) { return !s.byName("addressLabel"); }));
        const auto connected = t.WaitConnected();
        ASSERT_TRUE(connected);
        t.Disconnect(*connected);
    };
    // Once the recording opener holds record, the notice is closed by Escape and the terminal disconnected.
    const auto escapeOnceOpened = [&](const std::string& record) {
        EXPECT_TRUE(velkaro::testkit::eventually([&] { return velkaro::testkit::readFile(opened) == record; },
                                                 velkaro::testkit::kRoadWaitMs))
            << velkaro::testkit::readFile(opened);
        t.road->Key(keysym::Escape);
        ASSERT_TRUE(
            t.road->WaitFor("the notice closed by Escape", [](const UiSnapshot& s) { return !s.byName("addressLabel"); }));
        const auto connected = t.WaitConnected();
        ASSERT_TRUE(connected);
        t.Disconnect(*connected);
    };
    ASSERT_NO_FATAL_FAILURE(refuse("127.0.0.2",
                                   "This address is not opened: it names a user before its host, which hides where it "
                                   "leads.",
                                   "notice-user-before-host"));
    ASSERT_NO_FATAL_FAILURE(refuse("127.0.0.3",
                                   "This address is not opened: it holds hidden characters that change how it reads.",
                                   "notice-reversed"));
    EXPECT_FALSE(fs::exists(opened)) << velkaro::testkit::readFile(opened);

    // The late answer: the program asked when the connection stood, the terminal answers after the wait.
    auto connected = connectTo("127.0.0.4");
    ASSERT_TRUE(connected);
    ASSERT_FALSE(late.child().WaitLine("late upgrade answer sent", velkaro::testkit::kRoadWaitMs).empty())
        << late.child().output();
    EXPECT_TRUE(velkaro::testkit::eventually(
        [&] { return t.ServiceLog().find("after its request's wait") != std::string::npos; },
        velkaro::testkit::kRoadWaitMs));
    const UiSnapshot after = t.road->Snapshot();
    EXPECT_FALSE(after.byName("addressLabel")) << "a notice for the late answer\n" << after.dump();
    t.road->Screenshot("late-answer-no-notice");
    connected = t.WaitConnected();
    ASSERT_TRUE(connected);
    t.Disconnect(*connected);

    // An https address: its host first, the whole address under it; the button opens it.
    ASSERT_TRUE(connectTo("127.0.0.5"));
    const auto good = notice("The upgrade opens 127.0.0.9\nIt is downloaded from " + https);
    ASSERT_TRUE(good);
    // Return upgrades: the upgrade button has the keyboard and wears the ring.
    const auto marked = t.road->WaitFor("the upgrade button with the keyboard", [](const UiSnapshot& s) {
        const UiNode* b = InWindowWith(s, "addressLabel", "upgradeButton");
        return b && b->focused() && s.windowOf(*b)->active();
    });
    ASSERT_TRUE(marked);
    EXPECT_GT(MacSteps::RingPixels(t.road->Screenshot("notice-https"), *InWindowWith(*marked, "addressLabel", "upgradeButton")), 0);
    t.road->Key(keysym::Return);
    ASSERT_NO_FATAL_FAILURE(escapeOnceOpened(https + "\n"));

    // The look-alike host: in ASCII only, warned of; the first press asks, Return then opens that form.
    ASSERT_TRUE(connectTo("127.0.0.6"));
    const std::string ascii = "https://xn--pple-43d.example/velkaro-7.0.0.1.pkg";
    const std::string warned = "The upgrade opens xn--pple-43d.example\nCaution: this name mixes alphabets, as "
                               "lookalike names do. It is shown only in plain ASCII, as it is reached.\nIt is "
                               "downloaded from " + ascii;
    const auto lookalikeNotice = notice(warned);
    ASSERT_TRUE(lookalikeNotice);
    t.road->Screenshot("notice-look-alike-host");
    t.road->Click(*InWindowWith(*lookalikeNotice, "addressLabel", "upgradeButton"));
    ASSERT_TRUE(notice(warned + "\nTo open xn--pple-43d.example all the same, press Upgrade again.")) << "the first press asks";
    t.road->Screenshot("notice-look-alike-host-asks");
    EXPECT_EQ(velkaro::testkit::readFile(opened), https + "\n") << "opened before it was confirmed";
    t.road->Key(keysym::Return);
    ASSERT_NO_FATAL_FAILURE(escapeOnceOpened(https + "\n" + ascii + "\n"));
    t.QuitByMenu();
    t.ExpectCleanEnd();
}

}  // namespace
