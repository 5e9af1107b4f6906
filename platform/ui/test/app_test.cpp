// The application object, threads started for it, work queued to the GUI thread, and minimising and restoring.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "velkaro_ui/app.h"
#include "velkaro_ui/window.h"
#include "velkaro_ui_testing/ui_testing.h"
#include "testkit/timing.h"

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
