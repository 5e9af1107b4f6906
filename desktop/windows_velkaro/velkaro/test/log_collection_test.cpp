// Log collection from the main window with a crash-report plug-in that writes the report archive and its
// description after a delay: the report made after the request is packed with the program's logs into an archive
// named after the start time in the user's data folder, whose folder is handed to the desktop (a recording xdg-open
// on PATH, no session bus) and whose path the wait window names; older reports, a missing description, a taken
// name, a second request, no plug-in, and closing the window during a collection.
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
#include "crashdesk_plugin/crashdesk_plugin.h"
#include "main_window_fixture.h"
#include "program_folder.h"
#include "testkit/child.h"
#include "testkit/tempdir.h"
#include "velkaro_ui/filemanager.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using velkaro::testkit::eventually;

namespace velkaro_win_test {
namespace {

// The data folder the collected archives go to, where the reporter keeps its own in its local folder too.
std::string DataFolder() { return CMainWindowDlg::LogArchiveFolder(); }
std::string LocalFolder() { return DataFolder() + "crashdesk_exception/Local/"; }

// The names an archive holds, and one entry's content, read by the system's unzip.
std::vector<std::string> Entries(const std::string& archive) {
    velkaro::testkit::Child list("/usr/bin/unzip", {"-Z1", archive}, {});
    EXPECT_EQ(list.Wait(20000), 0) << list.output();
    std::vector<std::string> names = list.outputLines();
    std::sort(names.begin(), names.end());
    return names;
}

std::string Entry(const std::string& archive, const std::string& name) {
    velkaro::testkit::Child show("/usr/bin/unzip", {"-p", archive, name}, {});
    EXPECT_EQ(show.Wait(20000), 0) << show.output();
    return show.output();
}

std::string CollectedName(int64_t startTime) {
    std::tm local{};
    const time_t start = static_cast<time_t>(startTime);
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
        // The logs a collection packs: the program's own, the service component's and the projection client's.
        fs::create_directories(DataFolder() + "log/keltoLog");
        std::ofstream(DataFolder() + "log/QorQX.log") << "service line\n";
        std::ofstream(DataFolder() + "log/keltoLog/kelto_sarvoclient.log") << "client line\n";
        fs::remove(ProgramDir() + "crashdesk-report.txt");
        // A new file, never one a loaded library still maps.
        fs::remove(ProgramDir() + "libcrashdesk_plugin.so");
        fs::copy_file(TEST_PLUGIN_RECORDING, ProgramDir() + "libcrashdesk_plugin.so");
        theApp.LoadCrashdesk();
        ASSERT_NE(theApp.m_pCrashdeskPlugin, nullptr);
        fs::remove(ProgramDir() + "crashdesk-calls.txt");
        Open();
        dlg->m_packLogClock = [this] { return std::chrono::steady_clock::now() + std::chrono::seconds(moved.load()); };
        // Each collection's start time is kept, so a test knows the collected name.
        dlg->m_packLogStartClock = [this] { return started = std::time(nullptr); };
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        // Unloading waits for a report the plug-in is still writing.
        if (theApp.hPluginEntry) win32::FreeLibrary(theApp.hPluginEntry);
        theApp.hPluginEntry = nullptr;
        theApp.m_pCrashdeskPlugin = nullptr;
        fs::remove(ProgramDir() + "libcrashdesk_plugin.so");
        fs::remove(ProgramDir() + "crashdesk-report.txt");
        fs::remove_all(DataFolder() + "crashdesk_exception");
        setenv("PATH", savedPath.c_str(), 1);
    }
    // The plug-in's next report: written after delayMs, with or without its description.
    void Report(int delayMs, bool description) {
        std::ofstream(ProgramDir() + "crashdesk-report.txt") << delayMs << " " << (description ? 1 : 0);
    }
    // The collection has ended once its window tells the outcome.
    bool Ended(int ms = 10000) {
        return eventually(
            [&] {
                ui::PumpMessages();
                return !dlg->IsPackingLog.load() && dlg->m_warningDlg.IsWindowVisible() &&
                       dlg->m_warningDlg.m_strTipContent != Lang(L"MAIN_STC_COLLECT_LOG_TIP");
            },
            ms);
    }
    std::string Told() { return Utf8(TextOf(dlg->m_warningDlg, L"Static15")); }
    std::string Opened() { return ReadAll(bin.file("opened")); }
    static std::string Calls() { return ReadAll(ProgramDir() + "crashdesk-calls.txt"); }

    velkaro::testkit::TempDir bin;
    std::string savedPath;
    std::atomic<int> moved{0};
    int64_t started = 0;
};

TEST_F(LogCollectionTest, ALaterReportIsPackedWithTheLogsInTheDataFolderNamedAndShownOlderOnesStay) {
    // An archive of an earlier report, finished, is not this collection's.
    std::ofstream(LocalFolder() + "old.zip") << "old";
    std::ofstream(LocalFolder() + "old.xml") << "<old/>";
    NextSecond();
    Report(1200, true);
    const size_t mark = Log().size();
    dlg->OnClickLogCollect();
    ui::PumpMessages();
    EXPECT_TRUE(dlg->IsPackingLog.load());
    ASSERT_TRUE(dlg->m_warningDlg.GetSafeHwnd());
    EXPECT_TRUE(dlg->m_warningDlg.IsWindowVisible());
    EXPECT_EQ(Told(), "Collecting logs, please wait...");
    EXPECT_FALSE(ui::testing::Screenshot(dlg->m_warningDlg, "collecting-logs").empty());
    // A second choice while it runs is only logged.
    dlg->OnClickLogCollect();
    EXPECT_EQ(Calls(), "6:en;9;3;");

    ASSERT_TRUE(Ended());
    const std::string name = CollectedName(started);
    // The report went into the collected archive; older ones stay.
    EXPECT_EQ(Files(LocalFolder()), (std::vector<std::string>{"old.xml", "old.zip"}));
    const std::string collected = DataFolder() + name;
    EXPECT_EQ(dlg->LastCollectedLog(), collected);
    EXPECT_THAT(Entries(collected), ::testing::IsSupersetOf({std::string("log/Velkaro.log"), std::string("log/QorQX.log"),
                                                             std::string("log/keltoLog/kelto_sarvoclient.log"),
                                                             std::string("report/report-1.zip"),
                                                             std::string("report/report-1.xml")}));
    EXPECT_EQ(Entry(collected, "report/report-1.zip"), "PK archive 1");
    EXPECT_EQ(Entry(collected, "log/keltoLog/kelto_sarvoclient.log"), "client line\n");
    EXPECT_THAT(Entry(collected, "log/Velkaro.log"), HasSubstr("OnClickLogCollect: IsPackingLog=[0]"));
    EXPECT_FALSE(fs::exists(collected + ".part"));
    // The user is told where, in the window that told of the collection.
    EXPECT_EQ(Told(), "The logs are saved in " + collected);
    EXPECT_FALSE(ui::testing::Screenshot(dlg->m_warningDlg, "logs-collected").empty());
    // The opener runs detached: its record comes when it has run.
    EXPECT_TRUE(velkaro::testkit::eventually([&] { return !Opened().empty(); }));
    EXPECT_EQ(Opened(), fs::path(collected).parent_path().string() + "\n");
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
    EXPECT_EQ(Told(), Utf8(Lang(L"MAIN_STC_COLLECT_LOG_FAILED")));
    EXPECT_EQ(Opened(), "");
    UseLanguage(L"1033");
}

TEST_F(LogCollectionTest, AnArchiveWrittenAtTheRequestIsCollectedInTheNextSecond) {
    // The reporter writes the archive at once, and the clock passes into the next second before the start
    // time is read when that comes after the request, as on a busy machine.
    Report(0, true);
    dlg->m_packLogStartClock = [this] {
        if (Calls().find("3;") != std::string::npos) {
            EXPECT_TRUE(eventually([] { return fs::exists(LocalFolder() + "report-1.xml"); }));
            NextSecond();
        }
        return started = std::time(nullptr);
    };
    dlg->OnClickLogCollect();
    ASSERT_TRUE(Ended());
    EXPECT_EQ(Files(LocalFolder()), std::vector<std::string>{});
    EXPECT_EQ(dlg->LastCollectedLog(), DataFolder() + CollectedName(started));
    EXPECT_EQ(Entry(DataFolder() + CollectedName(started), "report/report-1.zip"), "PK archive 1");
}

TEST_F(LogCollectionTest, ATakenNameIsKeptAndTheCollectionEnds) {
    // A collection of the start second already exists, however late that second comes.
    std::vector<std::string> taken;
    dlg->m_packLogStartClock = [&] {
        started = std::time(nullptr);
        taken.push_back(CollectedName(started));
        std::ofstream(DataFolder() + taken.back()) << "earlier collection";
        return started;
    };
    Report(300, true);
    const size_t mark = Log().size();
    dlg->OnClickLogCollect();
    ASSERT_TRUE(Ended());
    EXPECT_THAT(LogSince(mark), HasSubstr("{CMainWindowDlg::OpenCrashdeskPath} rename error: "));
    for (const std::string& name : taken) EXPECT_EQ(ReadAll(DataFolder() + name), "earlier collection") << name;
    for (const std::string& name : taken) EXPECT_FALSE(fs::exists(DataFolder() + name + ".part")) << name;
    EXPECT_TRUE(fs::exists(LocalFolder() + "report-1.zip"));
    EXPECT_TRUE(fs::exists(LocalFolder() + "report-1.xml"));
    EXPECT_EQ(Told(), Utf8(Lang(L"MAIN_STC_COLLECT_LOG_FAILED")));
    EXPECT_EQ(Opened(), "");
    // The next choice collects again.
    Report(0, true);
    dlg->OnClickLogCollect();
    EXPECT_TRUE(dlg->IsPackingLog.load() || fs::exists(LocalFolder() + "report-2.zip"));
    ASSERT_TRUE(Ended());
    for (const std::string& name : taken) EXPECT_EQ(ReadAll(DataFolder() + name), "earlier collection") << name;
    EXPECT_EQ(Opened(), "");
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

// The real plug-in starts the real reporter beside it, which packs the program's log folder. The plug-in keeps
// its interface object for the life of the process and cannot be unloaded and loaded again under the same
// name, so the collection runs in a test process of its own, where the plug-in's object is not counted as a
// leak.
TEST(LogCollectionRealPlugin, TheReportersArchiveIsCollected) {
    const char* build = std::getenv("VELKARO_BUILD_DIR");
    const std::string out = std::string(build ? build : ".") + "/out/";
    if (!fs::exists(out + "crashdesk") || !fs::exists(out + "libcrashdesk_plugin.so"))
        GTEST_SKIP() << "the reporter or the plug-in is not built";
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string child = fs::read_symlink("/proc/self/exe").string();
    velkaro::testkit::Child run(
        child, {"--gtest_filter=LogCollectionRealPlugin.InItsOwnProcess"},
        {"VELKARO_REAL_CRASHDESK=1", std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0"});
    ASSERT_TRUE(run.started());
    const int status = run.Wait(120000);
    EXPECT_EQ(status, 0) << run.output();
    EXPECT_THAT(run.output(), HasSubstr("[  PASSED  ] 1 test")) << run.output();
}

TEST(LogCollectionRealPlugin, InItsOwnProcess) {
    if (!std::getenv("VELKARO_REAL_CRASHDESK")) GTEST_SKIP() << "run by TheReportersArchiveIsCollected";
    const std::string out = std::string(std::getenv("VELKARO_BUILD_DIR")) + "/out/";
    ui::testing::App();
    ASSERT_TRUE(
        CommonLog::LogFactory::Instance()->InitLog("Velkaro", "Velkaro.log", "log", "%d(%-5t)[%5p]<%1c>%m%n", 0));
    SetAppSkin(OpenSkin(ProgramDir() + "Themes/"));
    UseLanguage(L"1033");
    fs::remove_all(DataFolder() + "crashdesk_exception");
    for (const char* file : {"crashdesk", "libcrashdesk_plugin.so", "crashdesk_lang.ini"})
        fs::copy_file(out + file, ProgramDir() + file, fs::copy_options::overwrite_existing);
    std::ofstream(ProgramDir() + "crashdesk_config.ini")
        << "[SERVER]\r\n[LOGPATH]\r\nl=log/\r\n[LOGSWITCH]\r\ngetlog=1\r\n[OTHERSWITCH]\r\nheartbeat=0\r\n";
    // The copied reporter finds the libraries where they were built.
    const char* libraryPath = std::getenv("LD_LIBRARY_PATH");
    const std::string savedLibraryPath = libraryPath ? libraryPath : "";
    setenv("LD_LIBRARY_PATH", out.c_str(), 1);
    velkaro::testkit::TempDir bin;
    const char* path = std::getenv("PATH");
    const std::string savedPath = path ? path : "";
    std::ofstream(bin.file("xdg-open")) << "#!/bin/sh\nexit 0\n";
    ::chmod(bin.file("xdg-open").c_str(), 0755);
    setenv("PATH", (bin.path() + ":" + savedPath).c_str(), 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");

    theApp.LoadCrashdesk();
    ICrashdeskPlugin* plugin = theApp.m_pCrashdeskPlugin;
    ASSERT_NE(plugin, nullptr);
    EXPECT_TRUE(eventually(
        [&] {
            ui::PumpMessages();
            return plugin->IsConnected();
        },
        20000))
        << "the reporter did not connect";
    {
        CMainWindowDlg dlg;
        SetAppMainWnd(&dlg);
        ASSERT_TRUE(dlg.CreateModeless());
        int64_t start = 0;
        dlg.m_packLogStartClock = [&] { return start = std::time(nullptr); };
        dlg.OnClickLogCollect();
        EXPECT_TRUE(eventually(
            [&] {
                ui::PumpMessages();
                return !dlg.IsPackingLog.load();
            },
            60000));
        const std::string collected = dlg.LastCollectedLog();
        EXPECT_EQ(collected, DataFolder() + CollectedName(start));
        EXPECT_TRUE(fs::exists(collected));
        // The reporter's report, with the system's description, travels in it beside the program's log.
        const std::vector<std::string> entries = Entries(collected);
        EXPECT_THAT(entries, ::testing::Contains("log/Velkaro.log"));
        EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                                [](const std::string& e) { return e.rfind("report/", 0) == 0 && e.ends_with(".zip"); }),
                  1);
        for (const auto& e : fs::directory_iterator(LocalFolder()))
            EXPECT_NE(e.path().extension(), ".xml") << e.path();
        // Nothing of the reporter's beside the program, which every user of the computer shares; what it wrote is
        // the user's alone.
        EXPECT_FALSE(fs::exists(ProgramDir() + "crashdesk_exception"));
        EXPECT_EQ(velkaro::testkit::notPrivateUnder(DataFolder() + "crashdesk_exception"), std::vector<std::string>{});
        EXPECT_EQ(velkaro::testkit::notPrivateUnder(collected), std::vector<std::string>{});
        dlg.DestroyWindow();
        SetAppMainWnd(nullptr);
        ui::PumpMessages();
    }
    // Stopped, not unloaded: the plug-in's object lives as long as the process.
    plugin->Stop();
    theApp.m_pCrashdeskPlugin = nullptr;
    SetAppSkin(nullptr);
    ui::FreeSkin();
    setenv("PATH", savedPath.c_str(), 1);
    setenv("LD_LIBRARY_PATH", savedLibraryPath.c_str(), 1);
    for (const char* file : {"crashdesk", "libcrashdesk_plugin.so", "crashdesk_lang.ini", "crashdesk_config.ini"})
        fs::remove(ProgramDir() + file);
    fs::remove_all(DataFolder() + "crashdesk_exception");
}

}  // namespace
}  // namespace velkaro_win_test
