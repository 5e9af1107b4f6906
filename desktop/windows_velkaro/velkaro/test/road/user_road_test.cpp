// The Windows program driven as a user does: the real program on an Xvfb of the test's own, a fake terminal on
// loopback, real clicks and keys, and only what its windows show.
#include <gtest/gtest.h>

#include "testkit/fake_terminal.h"
#include "testkit/user_road.h"

namespace {

using velkaro::testkit::RoadOptions;
using velkaro::testkit::UiNode;
using velkaro::testkit::UiSnapshot;
using velkaro::testkit::UserRoad;

// The main window's controls, by their skin names.
constexpr const char* kSearch = "Button32";
constexpr const char* kClose = "btnClose";

TEST(UserRoad, WinStartAndSearch) {
    velkaro::testkit::FakeTerminal terminal;
    ASSERT_TRUE(terminal.ok());
    ASSERT_TRUE(terminal.addTerminal("127.0.0.2", "Room-A", 0));
    RoadOptions o;
    o.program = "velkaro-win";
    o.settings.groupPort = terminal.port();
    UserRoad road(o);
    ASSERT_TRUE(road.Start()) << road.error();

    const auto search = road.WaitEnabledName(kSearch);
    ASSERT_TRUE(search);
    EXPECT_EQ(search->text, "Search");
    road.Screenshot("start");

    road.Click(*search);
    // Once the search has ended the found group holds the terminal; the list draws its rows itself (their
    // texts are painted ones), and a closed group opens by a click.
    const auto ended = road.WaitFor("the search ended with one terminal", [](const UiSnapshot& x) {
        const UiNode* button = x.byName(kSearch);
        return button && button->text == "Search again" && x.byText("Found devices (1)");
    });
    ASSERT_TRUE(ended) << "searches seen by the terminal: " << terminal.searches();
    EXPECT_GE(terminal.searches(), 1);
    if (!ended->byTypeText("painted", "Room-A")) road.Click(*ended->byText("Found devices (1)"));
    const auto listed =
        road.WaitFor("Room-A listed", [](const UiSnapshot& s) { return s.byTypeText("painted", "Room-A"); });
    ASSERT_TRUE(listed);
    road.Screenshot("search");

    const auto close = road.WaitSteadyName(kClose);
    ASSERT_TRUE(close);
    road.Click(*close);
    EXPECT_EQ(road.WaitExit(), 0);
    // The crash reporter the program started sees it gone and ends too.
    EXPECT_EQ(road.WaitNoLeftovers(), std::vector<std::string>{});
}

}  // namespace
