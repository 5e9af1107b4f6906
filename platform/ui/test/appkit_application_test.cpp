// The AppKit application side: launch and quit hooks on every quit road, the main queue and timers, the
// notification centre, user defaults, the workspace's opener, process information and the process list.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include "testkit/child.h"
#include "testkit/tempdir.h"
#include "testkit/timing.h"
#include "velkaro_ui/appkit/application.h"
#include "velkaro_ui/appkit/defaults.h"
#include "velkaro_ui/appkit/notification.h"
#include "velkaro_ui/appkit/workspace.h"
#include "velkaro_ui/window.h"
#include "velkaro_ui_testing/ui_testing.h"

using velkaro::testkit::eventually;
using velkaro::testkit::TempDir;

namespace {

struct RecordingDelegate : appkit::ApplicationDelegate {
    std::vector<std::string> calls;
    std::function<void()> onLaunch;
    void applicationDidFinishLaunching() override {
        calls.push_back("launched");
        if (onLaunch) onLaunch();
    }
    void applicationWillTerminate() override { calls.push_back("terminate"); }
    void applicationShouldHandleReopen(bool hasVisibleWindows) override {
        calls.push_back(hasVisibleWindows ? "reopen shown" : "reopen hidden");
    }
};

class AppkitApplicationTest : public ::testing::Test {
protected:
    void SetUp() override { ui::testing::App(); }
    void TearDown() override {
        appkit::Application::sharedApplication()->setDelegate(nullptr);
        ui::PumpMessages();
    }
    // Runs the application with the delegate; a watchdog ends a loop that would not end by itself.
    int Run(RecordingDelegate& d) {
        auto* app = appkit::Application::sharedApplication();
        app->setDelegate(&d);
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] {
            ADD_FAILURE() << "the loop did not end";
            QCoreApplication::exit(99);
        });
        watchdog.start(10000);
        return app->run();
    }
};

TEST_F(AppkitApplicationTest, EveryQuitRoadRunsTheQuitHookOnce) {
    struct Case {
        const char* road;
        std::function<void()> quit;
    } cases[] = {
        {"terminate", [] { appkit::Application::sharedApplication()->terminate(); }},
        {"terminate from another thread",
         [] { std::thread([] { appkit::Application::sharedApplication()->terminate(); }).join(); }},
        {"the loop's own quit", [] { QCoreApplication::quit(); }},
        {"SIGTERM", [] { kill(getpid(), SIGTERM); }},
        {"SIGINT", [] { kill(getpid(), SIGINT); }},
        {"SIGHUP", [] { kill(getpid(), SIGHUP); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.road);
        RecordingDelegate d;
        d.onLaunch = c.quit;
        EXPECT_EQ(Run(d), 0);
        EXPECT_EQ(d.calls, (std::vector<std::string>{"launched", "terminate"}));
        EXPECT_FALSE(appkit::Application::sharedApplication()->isTerminating());
    }
    // After the loop the signals have their old handling again.
    struct sigaction sa = {};
    sigaction(SIGTERM, nullptr, &sa);
    EXPECT_EQ(sa.sa_handler, SIG_DFL);
}

TEST_F(AppkitApplicationTest, TerminateDuringLaunchStillRunsTheQuitRoad) {
    // The launch hook asks to quit and then goes on: its own work finishes before the quit hook.
    RecordingDelegate d;
    d.onLaunch = [&] {
        appkit::Application::sharedApplication()->terminate();
        EXPECT_TRUE(appkit::Application::sharedApplication()->isTerminating());
        d.calls.push_back("after terminate");
    };
    EXPECT_EQ(Run(d), 0);
    EXPECT_EQ(d.calls, (std::vector<std::string>{"launched", "after terminate", "terminate"}));
    // Asked before the loop runs: the launch hook still comes first.
    RecordingDelegate early;
    appkit::Application::sharedApplication()->terminate();
    EXPECT_EQ(Run(early), 0);
    EXPECT_EQ(early.calls, (std::vector<std::string>{"launched", "terminate"}));
}

// The delegate decides when a quit asked after launch happens: at once, never, or when it answers (the
// program first ends what it holds open); the quit hook runs once either way.
TEST_F(AppkitApplicationTest, TheDelegateAnswersTheQuitRequest) {
    struct AnsweringDelegate : RecordingDelegate {
        appkit::TerminateReply reply = appkit::TerminateReply::Now;
        int asked = 0;
        appkit::TerminateReply applicationShouldTerminate() override {
            ++asked;
            calls.push_back("asked");
            return reply;
        }
    };
    auto* app = appkit::Application::sharedApplication();
    struct Case {
        const char* name;
        appkit::TerminateReply reply;
        std::vector<std::string> calls;
    } cases[] = {
        {"now", appkit::TerminateReply::Now, {"launched", "asked", "terminate"}},
        {"later", appkit::TerminateReply::Later, {"launched", "asked", "answered", "terminate"}},
        {"cancel, then now", appkit::TerminateReply::Cancel, {"launched", "asked", "cancelled", "asked", "terminate"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnsweringDelegate d;
        d.reply = c.reply;
        // Asked after launch, so that the delegate is asked.
        d.onLaunch = [&] { QTimer::singleShot(0, [app] { app->terminate(); }); };
        if (c.reply == appkit::TerminateReply::Later) {
            // Asked again while the answer is awaited: nothing more happens until the answer.
            QTimer::singleShot(50, [app] { app->terminate(); });
            QTimer::singleShot(100, [app, &d] {
                EXPECT_TRUE(app->isTerminating());
                d.calls.push_back("answered");
                app->replyToApplicationShouldTerminate(true);
            });
        } else if (c.reply == appkit::TerminateReply::Cancel) {
            QTimer::singleShot(100, [app, &d] {
                EXPECT_FALSE(app->isTerminating());
                d.calls.push_back("cancelled");
                d.reply = appkit::TerminateReply::Now;
                app->terminate();
            });
        }
        EXPECT_EQ(Run(d), 0);
        EXPECT_EQ(d.calls, c.calls);
        EXPECT_FALSE(app->isTerminating());
    }
    // An answer nobody waits for changes nothing.
    app->replyToApplicationShouldTerminate(true);
    EXPECT_FALSE(app->isTerminating());
}

TEST_F(AppkitApplicationTest, MainQueueKeepsOrderFromAnyThread) {
    std::vector<int> seen;
    std::atomic<bool> offGui{false};
    std::thread t([&] {
        for (int i = 0; i < 200; ++i) {
            ASSERT_TRUE(appkit::DispatchAsyncMain([&seen, &offGui, i] {
                if (!ui::IsGuiThread()) offGui = true;
                seen.push_back(i);
            }));
        }
    });
    t.join();
    // From the GUI thread too: queued, not run at once.
    bool ran = false;
    ASSERT_TRUE(appkit::DispatchAsyncMain([&] { ran = true; }));
    EXPECT_FALSE(ran);
    ASSERT_TRUE(eventually([&] {
        ui::PumpMessages();
        return ran;
    }));
    ASSERT_EQ(seen.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(seen[i], i);
    EXPECT_FALSE(offGui);
    EXPECT_FALSE(appkit::DispatchAsyncMain(nullptr));
}

TEST_F(AppkitApplicationTest, TimersRepeatStopAndCancel) {
    int ticks = 0;
    auto repeating = appkit::Timer::scheduledTimer(0.01, true, [&](appkit::Timer& t) {
        if (++ticks == 3) t.invalidate();
    });
    ASSERT_NE(repeating, nullptr);
    std::weak_ptr<appkit::Timer> weak = repeating;
    repeating.reset();  // the loop keeps a scheduled timer
    int once = 0;
    auto single = appkit::PerformAfterDelay(0.01, [&] { ++once; });
    int cancelled = 0;
    auto cancel = appkit::PerformAfterDelay(0.02, [&] { ++cancelled; });
    cancel->invalidate();
    EXPECT_FALSE(cancel->isValid());
    // Scheduled from another thread, it fires on the GUI thread.
    std::atomic<bool> firedOnGui{false};
    std::shared_ptr<appkit::Timer> fromThread;
    std::thread([&] {
        fromThread = appkit::Timer::scheduledTimer(0, false, [&](appkit::Timer&) { firedOnGui = ui::IsGuiThread(); });
    }).join();
    ASSERT_TRUE(eventually([&] {
        ui::PumpMessages();
        return ticks >= 3 && once == 1 && firedOnGui;
    }));
    // Nothing more fires afterwards.
    const auto t0 = std::chrono::steady_clock::now();
    while (velkaro::testkit::msSince(t0) < 100) ui::PumpMessages();
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(cancelled, 0);
    EXPECT_FALSE(single->isValid());
    EXPECT_TRUE(weak.expired());
}

TEST_F(AppkitApplicationTest, NotificationsAreSynchronousWithTheirObject) {
    auto* center = appkit::NotificationCenter::defaultCenter();
    int a = 0, b = 0, any = 0;
    appkit::Dictionary lastValues;
    bool noObject = false;
    center->addObserver(&a, "First", [&](const appkit::Notification& n) {
        ++a;
        if (const auto* d = n.objectAs<appkit::Dictionary>()) lastValues = *d;
        noObject = !n.hasObject();
        center->removeObserver(&b);  // b, registered after a, is not called by this post
    });
    center->addObserver(&b, "First", [&](const appkit::Notification&) { ++b; });
    center->addObserver(&any, "", [&](const appkit::Notification&) { ++any; });
    appkit::Dictionary values;
    values.set("flag", true);
    values.set("count", 7u);
    values.set("text", std::string("会议室"));
    center->postNotification("First", values);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(any, 1);
    EXPECT_FALSE(noObject);
    EXPECT_EQ(lastValues.value("flag", false), true);
    EXPECT_EQ(lastValues.value("count", 0u), 7u);
    EXPECT_EQ(lastValues.value<std::string>("text", ""), "会议室");
    // Lacking keys and other types read as null.
    EXPECT_EQ(lastValues.get<bool>("missing"), nullptr);
    EXPECT_EQ(lastValues.get<int>("count"), nullptr);
    center->postNotification("First");
    EXPECT_TRUE(noObject);
    center->postNotification("Other");
    EXPECT_EQ(a, 2);
    EXPECT_EQ(any, 3);
    center->removeObserver(&a, "First");
    center->removeObserver(&any);
    EXPECT_EQ(center->observerCount("First"), 0u);
    center->postNotification("First");
    EXPECT_EQ(a, 2);
}

TEST_F(AppkitApplicationTest, DefaultsFollowTheUsersFolder) {
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    TempDir one, two;
    setenv("HOME", one.path().c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    auto* d = appkit::UserDefaults::standardUserDefaults();
    EXPECT_EQ(d->filePath().rfind(one.path() + "/.config/", 0), 0u) << d->filePath();
    EXPECT_FALSE(d->hasKey("isAppFBYeltDetect"));
    EXPECT_FALSE(d->boolForKey("isAppFBYeltDetect"));
    EXPECT_TRUE(d->setBool(true, "isAppFBYeltDetect"));
    EXPECT_TRUE(d->setString("10.1.2.3", "HttpDectectYeltIP"));
    EXPECT_TRUE(d->setInteger(-5, "n"));
    EXPECT_TRUE(d->boolForKey("isAppFBYeltDetect"));
    EXPECT_EQ(d->stringForKey("HttpDectectYeltIP"), "10.1.2.3");
    EXPECT_EQ(d->integerForKey("n"), -5);
    EXPECT_EQ(d->integerForKey("HttpDectectYeltIP"), 0);
    EXPECT_TRUE(d->removeObjectForKey("n"));
    EXPECT_FALSE(d->hasKey("n"));
    // The folder and the file the first setter made are the user's alone, whatever the process's mask.
    {
        TempDir fresh;
        setenv("XDG_CONFIG_HOME", fresh.file("config").c_str(), 1);
        const mode_t mask = umask(0);
        const bool set = d->setBool(true, "fresh");
        umask(mask);
        EXPECT_TRUE(set);
        EXPECT_TRUE(d->boolForKey("fresh"));
        EXPECT_EQ(velkaro::testkit::notPrivateUnder(fresh.file("config")), std::vector<std::string>{});
        unsetenv("XDG_CONFIG_HOME");
    }
    // Another user's folder holds its own values.
    setenv("XDG_CONFIG_HOME", two.path().c_str(), 1);
    EXPECT_FALSE(d->boolForKey("isAppFBYeltDetect"));
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_TRUE(d->boolForKey("isAppFBYeltDetect"));
    // A folder that cannot be written fails the setter.
    TempDir ro;
    ASSERT_EQ(chmod(ro.path().c_str(), 0500), 0);
    setenv("XDG_CONFIG_HOME", ro.path().c_str(), 1);
    if (geteuid() != 0) {
        EXPECT_FALSE(d->setBool(true, "x"));
    }
    unsetenv("XDG_CONFIG_HOME");
    chmod(ro.path().c_str(), 0700);
    unsetenv("HOME");
    EXPECT_EQ(d->filePath(), "");
    EXPECT_FALSE(d->setBool(true, "x"));
    setenv("HOME", savedHome.c_str(), 1);
}

TEST_F(AppkitApplicationTest, WorkspaceOpensWebAddressesOnly) {
    ui::testing::ClearOpenedUrls();
    struct Case {
        const char* url;
        bool opened;
    } cases[] = {
        {"http://example.test/download", true}, {"HTTPS://example.test/a?b=c", true},
        {"ftp://example.test/", false},         {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},         {"http://", false},
        {"", false},                            {"example.test", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        ui::testing::ClearOpenedUrls();
        EXPECT_EQ(appkit::Workspace::sharedWorkspace()->openURL(c.url), c.opened);
        EXPECT_EQ(ui::testing::OpenedUrls().size(), c.opened ? 1u : 0u);
    }
}

TEST_F(AppkitApplicationTest, ProcessInformation) {
    auto* info = appkit::ProcessInfo::processInfo();
    const auto v = info->operatingSystemVersion();
    EXPECT_EQ(v.majorVersion, 11);
    EXPECT_EQ(v.minorVersion, 0);
    info->setOperatingSystemVersionForTesting({10, 12, 6});
    EXPECT_EQ(info->operatingSystemVersion().minorVersion, 12);
    info->clearOperatingSystemVersionForTesting();
    EXPECT_EQ(info->operatingSystemVersion().majorVersion, 11);

    auto token = info->beginActivityWithOptions(0xFFFFFF, "Busy");
    ASSERT_NE(token, nullptr);
    ASSERT_EQ(info->activities().size(), 1u);
    EXPECT_EQ(info->activities()[0].reason, "Busy");
    EXPECT_EQ(info->activities()[0].options, 0xFFFFFFu);
    info->endActivity(token);
    EXPECT_TRUE(info->activities().empty());

    EXPECT_EQ(appkit::BundleName(), "velkaro_ui_test");
    EXPECT_EQ(info->processName(), "velkaro_ui_test");
    char exe[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    EXPECT_EQ(appkit::BundleIdentifier(), exe);
}

TEST_F(AppkitApplicationTest, RunningApplicationsAreThisUsersWithNameAndPath) {
    const auto apps = appkit::Application::sharedApplication()->runningApplications();
    bool self = false;
    for (const auto& a : apps) {
        struct stat st = {};
        const std::string dir = "/proc/" + std::to_string(a.processIdentifier);
        if (stat(dir.c_str(), &st) == 0) {
            EXPECT_EQ(st.st_uid, getuid()) << a.processIdentifier;
        }
        if (a.processIdentifier == getpid()) {
            self = true;
            EXPECT_EQ(a.localizedName, appkit::BundleName());
            EXPECT_EQ(a.bundleIdentifier, appkit::BundleIdentifier());
        }
    }
    EXPECT_TRUE(self);
}

// A program in a user namespace of its own (as a user's sandboxed start, or each start of a road's program for a
// user who may not mount, runs) is in the process list of another such program by what it says itself at its
// endpoint: that one may not read its executable. Two copies of this test program, each in its own namespace: the
// first runs its loop, the second lists the running programs and finds the first with this program's identifier.
TEST(AppkitRunningApplications, AProgramInAnotherUserNamespaceIsListedByItsOwnAnswer) {
    const char* role = std::getenv("VELKARO_UI_APP_ROLE");
    if (role != nullptr && std::string(role) == "serve") {
        ui::testing::App();
        RecordingDelegate d;
        d.onLaunch = [] { std::printf("launched\n"); std::fflush(stdout); };
        appkit::Application::sharedApplication()->setDelegate(&d);
        appkit::Application::sharedApplication()->run();
        appkit::Application::sharedApplication()->setDelegate(nullptr);
        return;
    }
    if (role != nullptr && std::string(role) == "look") {
        const int peer = std::atoi(std::getenv("VELKARO_UI_APP_PEER"));
        char exe[4096] = {};
        if (readlink(("/proc/" + std::to_string(peer) + "/exe").c_str(), exe, sizeof exe - 1) >= 0) {
            // No user namespace of its own could be made (a process with threads, as under a race checker's).
            std::printf("the peer's executable is readable here\n");
            return;
        }
        bool found = false;
        for (const auto& a : appkit::Application::sharedApplication()->runningApplications()) {
            if (a.processIdentifier != peer) continue;
            found = true;
            EXPECT_EQ(a.bundleIdentifier, appkit::BundleIdentifier());
            EXPECT_EQ(a.localizedName, appkit::BundleName());
        }
        EXPECT_TRUE(found) << "the peer " << peer << " is not listed";
        return;
    }
    std::string why;
    if (!velkaro::testkit::CanMakeReadOnlyFolders(&why)) GTEST_SKIP() << why;
    TempDir dir;
    // A read-only folder brings each its namespaces; the runtime folder beside it is where they meet.
    ASSERT_EQ(::mkdir(dir.file("ro").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(dir.file("run").c_str(), 0700), 0);
    velkaro::testkit::ChildOptions own;
    own.readOnlyFolders = {dir.file("ro")};
    const std::string self = "/proc/self/exe";
    char exe[4096] = {};
    ASSERT_GT(readlink(self.c_str(), exe, sizeof exe - 1), 0);
    const std::string filter = "--gtest_filter=AppkitRunningApplications.AProgramInAnotherUserNamespaceIsListedByItsOwnAnswer";
    const std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + dir.file("run")};
    std::vector<std::string> serveEnv = env;
    serveEnv.push_back("VELKARO_UI_APP_ROLE=serve");
    velkaro::testkit::Child serve(exe, {filter}, serveEnv, own);
    ASSERT_FALSE(serve.WaitLine("launched", 60000).empty()) << serve.output();
    std::vector<std::string> lookEnv = env;
    lookEnv.push_back("VELKARO_UI_APP_ROLE=look");
    lookEnv.push_back("VELKARO_UI_APP_PEER=" + std::to_string(serve.pid()));
    velkaro::testkit::Child look(exe, {filter}, lookEnv, own);
    EXPECT_EQ(look.Wait(60000), 0) << look.output();
    serve.Stop();
    if (look.output().find("the peer's executable is readable here") != std::string::npos) {
        GTEST_SKIP() << "the children got no user namespaces of their own here";
    }
}

// Started again, a program asks the running one to show its windows: the running loop's delegate is told (with
// whether a window shows), as for a click on its icon; nobody listens before the launch hook has run, after the
// loop, or for a process that is not such a program.
TEST_F(AppkitApplicationTest, AProgramStartedAgainAsksTheRunningOneToShowItsWindows) {
    const appkit::RunningApplication self{static_cast<int>(getpid()), "", ""};
    RecordingDelegate d;
    bool duringLaunch = true;
    d.onLaunch = [&] {
        duringLaunch = self.activate();
        QTimer::singleShot(0, [&] {
            EXPECT_TRUE(self.activate());
            EXPECT_FALSE((appkit::RunningApplication{1, "", ""}.activate())) << "not one of ours";
        });
    };
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (std::find(d.calls.begin(), d.calls.end(), "reopen hidden") != d.calls.end())
            appkit::Application::sharedApplication()->terminate();
    });
    poll.start(10);
    EXPECT_EQ(Run(d), 0);
    EXPECT_FALSE(duringLaunch) << "not listening before its launch hook has run";
    EXPECT_EQ(d.calls, (std::vector<std::string>{"launched", "reopen hidden", "terminate"}));
    EXPECT_FALSE(self.activate()) << "nobody listens once the loop has ended";
}

}  // namespace
