// The application object, threads started for it, work queued to the GUI thread, and minimising and restoring.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QThreadPool>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "velkaro_ui/app.h"
#include "velkaro_ui/window.h"
#include "velkaro_ui_testing/ui_testing.h"
#include "testkit/child.h"
#include "testkit/tempdir.h"
#include "testkit/threads.h"
#include "testkit/timing.h"
#include "testkit/xvfb.h"

using namespace ui;
using velkaro::testkit::eventually;

namespace {

class RecordingApp : public CWinApp {
public:
    BOOL InitInstance() override {
        calls.push_back("init");
        return FALSE;
    }
    int ExitInstance() override {
        calls.push_back("exit");
        return 7;
    }
    std::vector<std::string> calls;
};

// A program's last step ends Qt's own threads with the application: the display's event reader and the thread
// pool. Seen in a process of its own on an Xvfb of the test's own (this program started again on this test), whose
// exit is recorded after its teardown.
TEST(VelkaroUiApp, EndingTheApplicationEndsQtsThreads) {
    if (std::getenv("UI_END_APPLICATION") != nullptr) {
        ASSERT_TRUE(EnsureApplication());
        std::atomic<int> ran{0};
        for (int i = 0; i < 4; ++i) QThreadPool::globalInstance()->start([&ran] { ++ran; });
        QThreadPool::globalInstance()->waitForDone();
        ASSERT_EQ(4, ran.load());
        EndApplication();
        EXPECT_EQ(nullptr, QCoreApplication::instance());
        return;
    }
    if (!velkaro::testkit::Xvfb::available()) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps adds it)";
    velkaro::testkit::Xvfb xvfb(320, 240);
    ASSERT_TRUE(xvfb.ok()) << xvfb.error();
    velkaro::testkit::TempDir dir;
    const std::string record = dir.file("threads.txt");
    std::vector<std::string> env = velkaro::testkit::threadRecordEnvironment(record);
    for (const char* e : {"UI_END_APPLICATION=1", "QT_QPA_PLATFORM=xcb"}) env.emplace_back(e);
    env.push_back("DISPLAY=" + xvfb.display());
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    velkaro::testkit::Child child(std::string(self, static_cast<size_t>(n)),
                                  {"--gtest_filter=VelkaroUiApp.EndingTheApplicationEndsQtsThreads"}, env);
    const pid_t pid = child.pid();
    ASSERT_EQ(child.Wait(60000), 0);
    const auto threads = velkaro::testkit::readThreadRecord(record);
    ASSERT_TRUE(threads.has_value()) << "no record of the child's end";
    std::string others;
    for (const std::string& t : *threads) {
        if (t.rfind(std::to_string(pid) + " ", 0) != 0) others += "\n  " + t;
    }
    EXPECT_TRUE(others.empty()) << "threads left:" << others;
}

TEST(VelkaroUiApp, FailedStartStillExitsAndGivesTheExitCode) {
    ui::testing::App();
    EXPECT_EQ(AfxGetApp(), nullptr);
    EXPECT_EQ(AfxWinMain(), -1);
    {
        RecordingApp app;
        RecordingApp later;
        EXPECT_EQ(AfxGetApp(), &app);  // the first object made is the application
        EXPECT_EQ(AfxWinMain(), 7);
        EXPECT_EQ(app.calls, (std::vector<std::string>{"init", "exit"}));
        EXPECT_TRUE(later.calls.empty());
        app.SetRegistryKey(L"Velkaro");
        EXPECT_EQ(std::wstring(app.GetRegistryKey()), L"Velkaro");
    }
    EXPECT_EQ(AfxGetApp(), nullptr);
}

TEST(VelkaroUiApp, ThreadsRunAndQueuedWorkReachesTheGuiThread) {
    ui::testing::App();
    static std::atomic<bool> ranOnGui{false};
    auto proc = [](void* param) -> UINT {
        auto* queued = static_cast<std::atomic<bool>*>(param);
        // Off the GUI thread the call returns before the work runs.
        *queued = QueueOnGuiThread([] { ranOnGui = IsGuiThread(); });
        return 5;
    };
    std::atomic<bool> queued{false};
    CWinThread* thread = AfxBeginThread(proc, &queued);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(win32::WaitForSingleObject(thread->m_hThread, 10000), win32::WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(win32::GetExitCodeThread(thread->m_hThread, &code));
    EXPECT_EQ(code, 5u);
    win32::CloseHandle(thread->m_hThread);
    delete thread;
    EXPECT_TRUE(queued);
    EXPECT_TRUE(eventually([] {
        PumpMessages();
        return ranOnGui.load();
    }));
    EXPECT_EQ(AfxBeginThread(nullptr, nullptr), nullptr);
    EXPECT_EQ(AfxBeginThread(proc, &queued, THREAD_PRIORITY_NORMAL, 0, win32::CREATE_SUSPENDED), nullptr);
}

// The system's requests to end reach the GUI thread's loop instead of ending the process: each signal runs the
// program's own end there, with its number; once the watch stops, the signals have their old actions again.
TEST(VelkaroUiApp, QuitSignalsRunTheProgramsOwnEndOnTheGuiThread) {
    ui::testing::App();
    std::vector<int> seen;
    bool onGui = true;
    ASSERT_TRUE(WatchQuitSignals([&](int signal) {
        onGui = onGui && IsGuiThread();
        seen.push_back(signal);
    }));
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        const size_t before = seen.size();
        std::thread([signal] { kill(getpid(), signal); }).join();
        EXPECT_TRUE(eventually([&] {
            QCoreApplication::processEvents();
            return seen.size() > before;
        }));
        ASSERT_EQ(seen.size(), before + 1);
        EXPECT_EQ(seen.back(), signal);
    }
    EXPECT_TRUE(onGui);
    StopWatchingQuitSignals();
    struct sigaction sa = {};
    sigaction(SIGTERM, nullptr, &sa);
    EXPECT_EQ(sa.sa_handler, SIG_DFL);
}

TEST(VelkaroUiApp, MinimisedWindowIsRestoredAsItWas) {
    ui::testing::App();
    CWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr, 200, 100));
    wnd.ShowWindow(SW_SHOW);
    EXPECT_FALSE(wnd.IsIconic());
    wnd.ShowWindow(SW_MINIMIZE);
    EXPECT_TRUE(wnd.IsIconic());
    EXPECT_TRUE(wnd.ShowWindow(SW_RESTORE));
    EXPECT_FALSE(wnd.IsIconic());
    EXPECT_TRUE(wnd.IsWindowVisible());
    wnd.ShowWindow(SW_HIDE);
    EXPECT_FALSE(wnd.IsWindowVisible());
    wnd.ShowWindow(SW_SHOWNORMAL);
    EXPECT_TRUE(wnd.IsWindowVisible());
}

}  // namespace
