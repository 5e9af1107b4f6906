// Log collection from the main window with a crash-report plug-in that writes the report archive and its
// description after a delay: the archive made after the request is renamed after the start time, its
// description deleted and its folder handed to the desktop (a recording xdg-open on PATH, no session bus);
// older archives, a missing description, a taken name, a second request, no plug-in, and closing the window
// during a collection.
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "Velkaro.h"
#include "main_window_fixture.h"
#include "program_folder.h"
#include "velkaro_ui/filemanager.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using velkaro::testkit::eventually;

namespace velkaro_win_test {
namespace {

std::string LocalFolder() { return ProgramDir() + "crashdesk_exception/Local/"; }

std::string CollectedName(time_t start) {
    std::tm local{};
    localtime_r(&start, &local);
    char stamp[64] = {};
    std::strftime(stamp, sizeof(stamp), "%Y-%m-%d %H-%M-%S", &local);
    return std::string("Velkaro_Log_") + stamp + ".zip";
}

std::vector<std::string> Files(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Waits until the wall clock has left the second it is in, so files made before count as older.
void NextSecond() {
    const time_t now = std::time(nullptr);
    ASSERT_TRUE(eventually([&] { return std::time(nullptr) > now; }, 3000));
}

class LogCollectionTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // No session bus (the runtime folder is the test's own, without one): the folder goes to xdg-open,
        // the recording one first on PATH.
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        const char* path = std::getenv("PATH");
        savedPath = path ? path : "";
        const std::string opener = bin.file("xdg-open");
        std::ofstream(opener) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" << bin.file("opened")
                              << "'\n";
        ::chmod(opener.c_str(), 0755);
        setenv("PATH", (bin.path() + ":" + savedPath).c_str(), 1);

        fs::remove_all(LocalFolder());
        fs::create_directories(LocalFolder());
        fs::remove(ProgramDir() + "crashdesk-report.txt");
        fs::copy_file(TEST_PLUGIN_RECORDING, ProgramDir() + "libcrashdesk_plugin.so",
                      fs::copy_options::overwrite_existing);
        theApp.LoadCrashdesk();
        ASSERT_NE(theApp.m_pCrashdeskPlugin, nullptr);
        fs::remove(ProgramDir() + "crashdesk-calls.txt");
        Open();
        dlg->m_packLogClock = [this] { return std::chrono::steady_clock::now() + std::chrono::seconds(moved.load()); };
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        // Unloading waits for a report the plug-in is still writing.
        if (theApp.hPluginEntry) win32::FreeLibrary(theApp.hPluginEntry);
        theApp.hPluginEntry = nullptr;
        theApp.m_pCrashdeskPlugin = nullptr;
        fs::remove(ProgramDir() + "libcrashdesk_plugin.so");
        fs::remove(ProgramDir() + "crashdesk-report.txt");
        fs::remove_all(ProgramDir() + "crashdesk_exception");
        setenv("PATH", savedPath.c_str(), 1);
    }
    // The plug-in's next report: written after delayMs, with or without its description.
    void Report(int delayMs, bool description) {
        std::ofstream(ProgramDir() + "crashdesk-report.txt") << delayMs << " " << (description ? 1 : 0);
    }
    bool Ended(int ms = 10000) {
        return eventually(
            [&] {
                ui::PumpMessages();
                return !dlg->IsPackingLog.load() && !dlg->m_warningDlg.IsWindowVisible();
            },
            ms);
    }
    std::string Opened() { return ReadAll(bin.file("opened")); }
    static std::string Calls() { return ReadAll(ProgramDir() + "crashdesk-calls.txt"); }

    velkaro::testkit::TempDir bin;
    std::string savedPath;
    std::atomic<int> moved{0};
};

TEST_F(LogCollectionTest, ALaterReportIsRenamedAfterTheStartAndShownOlderOnesStay) {
    // An archive of an earlier report, finished, is not this collection's.
    std::ofstream(LocalFolder() + "old.zip") << "old";
    std::ofstream(LocalFolder() + "old.xml") << "<old/>";
    NextSecond();
    Report(1200, true);
    const size_t mark = Log().size();
    const time_t start = std::time(nullptr);
    dlg->OnClickLogCollect();
    ui::PumpMessages();
    EXPECT_TRUE(dlg->IsPackingLog.load());
    ASSERT_TRUE(dlg->m_warningDlg.GetSafeHwnd());
    EXPECT_TRUE(dlg->m_warningDlg.IsWindowVisible());
    EXPECT_EQ(Utf8(TextOf(dlg->m_warningDlg, L"Static15")), "Collecting logs, please wait...");
    EXPECT_FALSE(ui::testing::Screenshot(dlg->m_warningDlg, "collecting-logs").empty());
    // A second choice while it runs is only logged.
    dlg->OnClickLogCollect();
    EXPECT_EQ(Calls(), "6:en;9;3;");

    ASSERT_TRUE(Ended());
    const std::string name = CollectedName(start);
    const std::string name2 = CollectedName(start + 1);  // the request may have been in the next second
    std::vector<std::string> files = Files(LocalFolder());
    const bool first = files == std::vector<std::string>{name, "old.xml", "old.zip"};
    EXPECT_TRUE(first || files == (std::vector<std::string>{name2, "old.xml", "old.zip"}))
        << ::testing::PrintToString(files);
    const std::string collected = LocalFolder() + (first ? name : name2);
    EXPECT_EQ(ReadAll(collected), "PK archive 1");
    EXPECT_EQ(dlg->LastCollectedLog(), collected);
    EXPECT_EQ(Opened(), ProgramDir() + "crashdesk_exception/Local\n");
    const std::string log = LogSince(mark);
    EXPECT_THAT(log, HasSubstr("{CMainWindowDlg::OnClickLogCollect} OnClickLogCollect: IsPackingLog=[0]"));
    EXPECT_THAT(log, HasSubstr("{CMainWindowDlg::OnClickLogCollect} OnClickLogCollect: IsPackingLog=[1]"));
    EXPECT_THAT(log, Not(HasSubstr("Time out")));
}

TEST_F(LogCollectionTest, WithoutDescriptionTheWaitEndsAfterFiveMinutes) {
    UseLanguage(L"2052");
    Report(0, false);
    const size_t mark = Log().size();
    dlg->OnClickLogCollect();
    EXPECT_EQ(Calls(), "6:zh_CN;9;3;");
    ASSERT_TRUE(eventually([] { return fs::exists(LocalFolder() + "report-1.zip"); }));
    // Still waiting a little before the limit.
    moved = 290;
    EXPECT_FALSE(Ended(1500));
    moved = 301;
    ASSERT_TRUE(Ended());
    EXPECT_THAT(LogSince(mark), HasSubstr("{CMainWindowDlg::OpenCrashdeskPath} Time out"));
    EXPECT_EQ(Files(LocalFolder()), std::vector<std::string>{"report-1.zip"});
    EXPECT_EQ(dlg->LastCollectedLog(), "");
    EXPECT_EQ(Opened(), "");
    UseLanguage(L"1033");
}

TEST_F(LogCollectionTest, ATakenNameIsKeptAndTheCollectionEnds) {
    // Collections of this second and the next ones already exist.
    const time_t now = std::time(nullptr);
    std::vector<std::string> taken;
    for (time_t t = now; t < now + 3; ++t) {
        taken.push_back(CollectedName(t));
        std::ofstream(LocalFolder() + taken.back()) << "earlier collection";
    }
    Report(300, true);
    const size_t mark = Log().size();
    dlg->OnClickLogCollect();
    ASSERT_TRUE(Ended());
    EXPECT_THAT(LogSince(mark), HasSubstr("{CMainWindowDlg::OpenCrashdeskPath} rename error: "));
    for (const std::string& name : taken) EXPECT_EQ(ReadAll(LocalFolder() + name), "earlier collection") << name;
    EXPECT_TRUE(fs::exists(LocalFolder() + "report-1.zip"));
    EXPECT_TRUE(fs::exists(LocalFolder() + "report-1.xml"));
    EXPECT_EQ(Opened(), "");
    // The next choice collects again.
    Report(0, true);
    dlg->OnClickLogCollect();
    EXPECT_TRUE(dlg->IsPackingLog.load() || fs::exists(LocalFolder() + "report-2.zip"));
    ASSERT_TRUE(Ended());
}

TEST_F(LogCollectionTest, WithoutThePluginNothingHappens) {
    ICrashdeskPlugin* plugin = theApp.m_pCrashdeskPlugin;
    theApp.m_pCrashdeskPlugin = nullptr;
    const size_t mark = Log().size();
    dlg->OnClickLogCollect();
    ui::PumpMessages();
    theApp.m_pCrashdeskPlugin = plugin;
    EXPECT_FALSE(dlg->IsPackingLog.load());
    EXPECT_FALSE(dlg->m_warningDlg.GetSafeHwnd());
    EXPECT_EQ(Calls(), "");
    EXPECT_THAT(LogSince(mark), HasSubstr("{CMainWindowDlg::OnClickLogCollect} OnClickLogCollect: IsPackingLog=[0]"));
}

TEST_F(LogCollectionTest, ClosingTheWindowEndsTheCollection) {
    Report(0, false);
    dlg->OnClickLogCollect();
    ASSERT_TRUE(dlg->IsPackingLog.load());
    const auto t0 = std::chrono::steady_clock::now();
    Close();
    EXPECT_LT(velkaro::testkit::msSince(t0), 3000);
}

}  // namespace
}  // namespace velkaro_win_test
