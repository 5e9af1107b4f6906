// The macOS-branch program asked by the system to end: SIGTERM (a kill, the system's shut-down), SIGINT (Ctrl+C in
// the terminal that started it) and SIGHUP (the end of the desktop session), each during a share.
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>

#include <memory>

#include "road_steps.h"
#include "testkit/pulse.h"
#include "testkit/timing.h"

namespace {

using namespace mac_road;

// Each signal ends the program as Quit does, with status 0: the share stopped and the connection ended as the
// terminal hears them, nothing of the connection left running after main (with a sound server there, the hold of
// its output taken at the connection among it) and none of the program's processes left. The same holds for Quit
// while connected without a share.
TEST(UserRoad, MacEachQuitSignalDuringAShareEndsItAsQuitDoes) {
    if (velkaro::testkit::DesktopFromEnvironment()) {
        GTEST_SKIP() << "a signal's end is the same with a window manager: the road without one shows it";
    }
    const auto pulse = velkaro::testkit::PulseServerWhereInstalled();
    MacSteps t;
    t.StartWithShareTerminal();
    if (::testing::Test::HasFatalFailure()) return;
    const auto connect = [&] {
        EXPECT_NO_FATAL_FAILURE(t.TypeAddressUpToTheEntry("127.0.0.2"));
        EXPECT_NO_FATAL_FAILURE(t.TypePassword(kPassword));
        return t.WaitConnected();
    };
    int starts = 0;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(::sigabbrev_np(signal));
        if (starts++ > 0) {
            ASSERT_TRUE(t.road->Start()) << t.road->error();
        }
        const auto connected = connect();
        ASSERT_TRUE(connected);
        ASSERT_TRUE(t.Share(*connected));
        ASSERT_TRUE(velkaro::testkit::eventually(
            [&] { return !velkaro::testkit::SharedPictures(t.terminal->frames).empty(); }, velkaro::testkit::kRoadWaitMs))
            << "no picture reached the terminal\n" << t.terminal->child().output();
        EXPECT_EQ(t.road->EndBySignal(signal), 0) << "(128 + N: signal N ended it)\n" << t.road->Output();
        EXPECT_TRUE(t.terminal->Told("share stopped:", starts)) << t.terminal->child().output();
        EXPECT_TRUE(t.terminal->Told("client quit", starts)) << t.terminal->child().output();
        EXPECT_EQ(t.road->WaitNoLeftovers(), std::vector<std::string>{});
        if (::testing::Test::HasFailure()) return;
    }
    ASSERT_TRUE(t.road->Start()) << t.road->error();
    ASSERT_TRUE(connect());
    t.QuitByMenu();
    t.ExpectCleanEnd();
    EXPECT_TRUE(t.terminal->Told("client quit", starts + 1)) << t.terminal->child().output();
}

// The display goes away during a share (its X server ends under the program): the toolkit ends the program with
// status 1 from inside its loop, nothing crashes on the way out, and no thread of the program's runs on through the
// statics' teardown.
TEST(UserRoad, MacTheDisplayGoingAwayDuringAShareEndsItWithoutACrash) {
    if (velkaro::testkit::DesktopFromEnvironment()) {
        GTEST_SKIP() << "the display's end takes the window manager with it: the road without one shows it";
    }
    MacSteps t;
    t.StartWithShareTerminal();
    if (::testing::Test::HasFatalFailure()) return;
    EXPECT_NO_FATAL_FAILURE(t.TypeAddressUpToTheEntry("127.0.0.2"));
    EXPECT_NO_FATAL_FAILURE(t.TypePassword(kPassword));
    const auto connected = t.WaitConnected();
    ASSERT_TRUE(connected);
    ASSERT_TRUE(t.Share(*connected));
    ASSERT_TRUE(velkaro::testkit::eventually(
        [&] { return !velkaro::testkit::SharedPictures(t.terminal->frames).empty(); }, velkaro::testkit::kRoadWaitMs))
        << "no picture reached the terminal\n" << t.terminal->child().output();
    EXPECT_EQ(t.road->EndTheDisplay(), 1) << "(128 + N: signal N ended it)\n" << t.road->Output();
    EXPECT_EQ(t.road->WaitNoLeftovers(), std::vector<std::string>{});
    const std::string output = t.road->Output();
    for (const char* crash : {"AddressSanitizer", "runtime error", "corrupted", "malloc", "free()"}) {
        EXPECT_EQ(output.find(crash), std::string::npos) << crash << " in:\n" << output;
    }
}

}  // namespace
