// The macOS-branch program driven as a user does: the real program on an Xvfb of the test's own, a fake
// terminal on loopback, real clicks and keys, and only what its windows show.
#include <gtest/gtest.h>

#include "testkit/fake_terminal.h"
#include "testkit/user_road.h"

namespace {

using velkaro::testkit::RoadOptions;
using velkaro::testkit::UiNode;
using velkaro::testkit::UiSnapshot;
using velkaro::testkit::UserRoad;

TEST(UserRoad, MacStartAndSearch) {
    velkaro::testkit::FakeTerminal terminal;
    ASSERT_TRUE(terminal.ok());
    ASSERT_TRUE(terminal.addTerminal("127.0.0.2", "Room-A", 0));
    RoadOptions o;
    o.program = "velkaro-mac";
    o.settings.groupPort = terminal.port();
    UserRoad road(o);
    ASSERT_TRUE(road.Start()) << road.error();

    const auto search = road.WaitEnabledName("researchButton");
    ASSERT_TRUE(search);
    EXPECT_EQ(search->text, "Search");
    road.Screenshot("start");

    road.Click(*search);
    // Once the search has ended the found section holds the terminal, open without a click.
    const auto ended = road.WaitFor("the search ended with one terminal shown", [](const UiSnapshot& x) {
        const UiNode* button = x.byName("researchButton");
        return button && button->text == "Search again" && x.byText("Found on the network (1)") && x.byText("Room-A");
    });
    ASSERT_TRUE(ended) << "searches seen by the terminal: " << terminal.searches();
    const auto room = road.WaitText("Room-A");
    ASSERT_TRUE(room);
    EXPECT_EQ(room->name, "terminalNameField");
    road.Screenshot("search");

    // Typed text reaches the search field as typed, and goes again with the keys a user clears it by.
    const auto field = road.WaitName("searchField");
    ASSERT_TRUE(field);
    road.Click(*field);
    road.Type("Room-é中 2");
    ASSERT_TRUE(road.WaitFor("the typed text", [](const UiSnapshot& x) {
        const UiNode* f = x.byName("searchField");
        return f && f->text == "Room-é中 2" && f->focused();
    }));
    road.Key(velkaro::testkit::keysym::Home, {velkaro::testkit::keysym::Shift_L});
    road.Key(velkaro::testkit::keysym::BackSpace);
    ASSERT_TRUE(road.WaitFor("the field empty again", [](const UiSnapshot& x) {
        const UiNode* f = x.byName("searchField");
        return f && f->placeholder();
    }));

    // The program's menu in the menu bar opens by a click, and its Quit ends the program.
    const auto bar = road.WaitFor("the program's menu", [](const UiSnapshot& x) { return x.byTypeText("action", "Velkaro"); });
    ASSERT_TRUE(bar);
    road.Click(*bar->byTypeText("action", "Velkaro"));
    const auto open = road.WaitFor("Quit in the open menu", [](const UiSnapshot& x) {
        const UiNode* quit = x.byTypeText("action", "Quit");
        return quit && quit->enabled() && x.popup();
    });
    ASSERT_TRUE(open);
    road.Screenshot("menu");
    road.Click(*open->byTypeText("action", "Quit"));
    EXPECT_EQ(road.WaitExit(), 0);
    EXPECT_EQ(road.WaitNoLeftovers(), std::vector<std::string>{});
}

}  // namespace
