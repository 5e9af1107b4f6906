// The macOS-branch program over a long day: connection after connection in one run, each typed, shared, stopped and
// disconnected through its window as a user does, and the heap it holds afterwards.
#include <gtest/gtest.h>

#include "road_steps.h"

namespace {

using namespace mac_road;

// The address and Return, the password and Return, Share screen, Stop sharing, Disconnect and its confirmation, a
// hundred times after a warm-up: the heap the program holds stays where it was.
TEST(UserRoad, MacTheHeapStaysFlatOverAHundredConnections) {
    if (const char* why = velkaro::testkit::FlatHeapSkipReason()) GTEST_SKIP() << why;
    MacSteps t;
    // The login's outcome at its first poll: a hundred logins wait half a second less each.
    t.StartWithShareTerminal({"--pending-polls", "0"});
    if (::testing::Test::HasFatalFailure()) return;
    velkaro::testkit::ExpectFlatHeap(*t.road, [&](int) {
        ASSERT_NO_FATAL_FAILURE(t.TypeAddressUpToTheEntry("127.0.0.2"));
        ASSERT_NO_FATAL_FAILURE(t.TypePassword(kPassword));
        const auto connected = t.WaitConnected();
        ASSERT_TRUE(connected);
        ASSERT_TRUE(t.Share(*connected));
        const auto stop = t.road->WaitSteadyName("shareButton");
        ASSERT_TRUE(stop);
        t.road->Click(*stop);
        const auto stopped = t.road->WaitFor("the share ended", [](const UiSnapshot& s) {
            const UiNode* disconnect = s.byName("cancelOrDisconnectButton");
            return Shows(s, "connectSharingTitleLabel", "Connected successfully") &&
                   s.byTypeText("painted", "Share screen") && disconnect && disconnect->enabled();
        });
        ASSERT_TRUE(stopped);
        ASSERT_NO_FATAL_FAILURE(t.Disconnect(*stopped));
    });
    t.QuitByMenu();
    t.ExpectCleanEnd();
}

}  // namespace
