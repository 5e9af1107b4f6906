// The controller and start-up: the plug-in protocol against a fake plug-in window of this process, and the
// crashdesk program against a fake plug-in window of the test process.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "CrashdeskClient.h"
#include "UIApp.h"
#include "Vexalo/CrashdeskConfigs.h"
#include "Vexalo/FString.h"
#include "Vexalo/TraceLog.h"
#include "report_folders.h"
#include "testkit/tempdir.h"
#include "velkaro_ui/remote.h"
#include "velkaro_ui/window.h"
#include "velkaro_ui_testing/ui_testing.h"

extern char** environ;

namespace {

using velkaro::testkit::readFile;
using velkaro::testkit::writeFile;

// The plug-in's window: records the reporter's handle and the heartbeats.
class FakePluginWnd : public ui::CWnd {
public:
    const char* GetRuntimeClassName() const override { return "FakePluginWnd"; }
    std::vector<ui::LPARAM> reporters;
    int heartbeats = 0;
    ui::LRESULT OnReporter(ui::WPARAM, ui::LPARAM l) {
        reporters.push_back(l);
        return 0;
    }
    ui::LRESULT OnHeartbeat(ui::WPARAM, ui::LPARAM) {
        ++heartbeats;
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(FakePluginWnd, ui::CWnd)
ON_MESSAGE(REPORTER_HWND_MESSAGE, OnReporter)
ON_MESSAGE(HEARTBEAT_MESSAGE, OnHeartbeat)
END_MESSAGE_MAP()

std::wstring wide(const std::string& text) { return Vexalo::FString::Utf8ToWide(text); }

// Sends a command text as the plug-in does: UTF-16LE with its terminating zero.
ui::LRESULT sendCommand(ui::HWND to, const std::wstring& text, int extraBytes = 2) {
    std::u16string units;
    for (wchar_t c : text) units += static_cast<char16_t>(c);
    units += u'\0';
    ui::COPYDATASTRUCT block{0, static_cast<ui::DWORD>(text.size() * 2 + extraBytes), units.data()};
    return ui::SendMessage(to, ui::WM_COPYDATA, 0, reinterpret_cast<ui::LPARAM>(&block));
}

class ClientTest : public ::testing::Test {
protected:
    velkaro::testkit::TempDir dir;
    FakePluginWnd plugin;

    void SetUp() override {
        ui::testing::App();
        setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
        settings("manualcount=1\r\n");
        ASSERT_TRUE(plugin.Create(nullptr));
        SetLanguage(L"en");
        SetZipName(L"");
    }
    void TearDown() override {
        CloseTraceLog();
        ui::PumpMessages();
    }
    // Settings of theApp: no report server, the report root in the test folder, the heartbeat on.
    void settings(const std::string& other) {
        writeFile(dir.file("crashdesk_config.ini"), "[SERVER]\r\n[OTHERSWITCH]\r\nheartbeat=1\r\n[OTHER]\r\n" + other +
                                                        "[CRASHDESKREPORTPATH]\r\ncrashdeskreportpath=" + dir.path() +
                                                        "\r\n");
        theApp.SetConfigPath(wide(dir.file("crashdesk_config.ini")));
        theApp.GetCrashdeskClientConfigs()->Load(theApp.GetConfigPath());
    }
    void start(CCrashdeskClient& client) {
        ASSERT_TRUE(client.Init(plugin.GetSafeHwnd()));
        ASSERT_TRUE(client.CreateModeless());
        ASSERT_TRUE(client.Start());
        client.ShowWindow(ui::SW_HIDE);
        ASSERT_TRUE(OpenTraceLog(wide(dir.path()).c_str()));
    }
    // A copy of the program in the test folder with its own settings (the report root there too), so that it
    // writes nothing into the build; its libraries stay in <build>/out. False without a build folder.
    std::string out;
    bool copyProgram(const std::string& settingsText) {
        const char* build = std::getenv("VELKARO_BUILD_DIR");
        if (!build) return false;
        out = std::string(build) + "/out";
        std::filesystem::copy_file(out + "/crashdesk", dir.file("crashdesk"));
        return writeFile(dir.file("crashdesk_config.ini"),
                         settingsText + "[CRASHDESKREPORTPATH]\r\ncrashdeskreportpath=" + dir.path() + "\r\n");
    }
    std::vector<std::string> files(const std::string& folder) { return reportFolderFiles(dir.path(), folder); }
    static bool waitWorkers(CCrashdeskClient& client) { return waitForWorkers(client); }
    std::string traceLog() { return readFile(dir.file("crashdesk_exception/crashdesk_trace.log")); }
    std::vector<std::string> reportFolders() {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(dir.file("crashdesk_exception"), ec))
            if (e.is_directory() && e.path().filename() != "Send" && e.path().filename() != "Local")
                names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(ClientTest, StartTellsThePluginItsWindowAndBaseFolder) {
    CCrashdeskClient client;
    start(client);
    ui::PumpMessages();
    ASSERT_EQ(plugin.reporters.size(), 1u);
    EXPECT_EQ(plugin.reporters[0], reinterpret_cast<ui::LPARAM>(client.GetSafeHwnd()));
    EXPECT_EQ(client.GetBaseDir(), wide(dir.path() + "/"));
    EXPECT_FALSE(client.GetUserName().empty());
    EXPECT_FALSE(client.IsWindowVisible());
}

TEST_F(ClientTest, SixteenUnansweredHeartbeatsGiveOneNotRespondingReport) {
    CCrashdeskClient client;
    start(client);
    for (int tick = 1; tick <= 15; ++tick) client.OnTimer(1);
    EXPECT_FALSE(client.IsHeartBeatFired());
    EXPECT_EQ(client.GetHeartBeatCount(), 15);
    client.OnTimer(1);
    EXPECT_TRUE(client.IsHeartBeatFired());
    EXPECT_EQ(client.GetHeartBeatCount(), 0);
    for (int tick = 0; tick < 5; ++tick) client.OnTimer(1);
    ui::PumpMessages();
    EXPECT_EQ(plugin.heartbeats, 16);
    const std::string log = traceLog();
    EXPECT_NE(log.find("Detection main long-term non-responsive, ready to trigger the fault report ..."),
              std::string::npos);
    // Nobody can be asked here, so the report is kept in Local only.
    ASSERT_TRUE(waitWorkers(client));
    EXPECT_EQ(client.GetReportCount(), 0u);
    EXPECT_TRUE(reportFolders().empty());
    EXPECT_EQ(files("Local").size(), 2u);
    EXPECT_TRUE(files("Send").empty());
}

TEST_F(ClientTest, AnsweredHeartbeatsNeverFire) {
    CCrashdeskClient client;
    start(client);
    for (int tick = 0; tick < 40; ++tick) {
        client.OnTimer(1);
        EXPECT_LE(client.GetHeartBeatCount(), 1);
        sendCommand(client.GetSafeHwnd(), L"<root><command>3</command></root>");
    }
    EXPECT_FALSE(client.IsHeartBeatFired());
    EXPECT_EQ(client.GetHeartBeatCount(), 0);
}

TEST_F(ClientTest, CommandParsing) {
    CCrashdeskClient client;
    const struct {
        const wchar_t* text;
        int command;
    } cases[] = {
        {L"<root><command>20</command><language>zh_CN</language></root>", 20},
        {L"<root><command> 7x</command></root>", 7},
        {L"<root><command>-4</command></root>", -4},
        {L"<root><command></command></root>", 0},
        {L"3", -1},
        {L"", -1},
        {L"<root><cmd>1</cmd></root>", -1},
        {L"<other><command>1</command></other>", -1},
        {L"<root><command>1</command>", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Vexalo::FString::WideToUtf8(c.text));
        EXPECT_EQ(client.ParseParams(c.text), c.command);
    }
    int show = -1;
    std::wstring des = L"old";
    EXPECT_TRUE(
        client.ParseManualParams(L"<root><command>1</command><nShow>2</nShow><Des>a &amp; b</Des></root>", show, des));
    EXPECT_EQ(show, 2);
    EXPECT_EQ(des, L"a & b");
    // Children are sought in order: nShow found after Des leaves Des unseen.
    show = 0;
    des.clear();
    EXPECT_TRUE(client.ParseManualParams(L"<root><command>1</command><Des>d</Des><nShow>1</nShow></root>", show, des));
    EXPECT_EQ(show, 1);
    EXPECT_EQ(des, L"");
    EXPECT_FALSE(client.ParseManualParams(L"3", show, des));
    EXPECT_EQ(client.ParseUIShowParams(L"<root><command>6</command><nShow>1</nShow></root>"), 1);
    EXPECT_EQ(client.ParseUIShowParams(L"<root><command>6</command></root>"), 0);
    EXPECT_EQ(client.ParseOptManualParams(L"<root><command>23</command><node>FATALCALLLOGPATH</node></root>"),
              L"FATALCALLLOGPATH");
    EXPECT_EQ(client.ParseCrashParams(L"<root><command>4</command></root>"), L"");
}

TEST_F(ClientTest, CommandsOverCopyData) {
    CCrashdeskClient client;
    start(client);
    const ui::HWND h = client.GetSafeHwnd();
    sendCommand(h, L"<root><command>20</command><language>zh_CN</language></root>");
    EXPECT_EQ(GetLanguage(), L"zh_CN");
    sendCommand(h, L"<root><command>20</command></root>");
    EXPECT_EQ(GetLanguage(), L"zh_CN");
    sendCommand(h, L"<root><command>21</command><zipname>velkaro-1.2_x</zipname></root>");
    EXPECT_EQ(GetZipName(), L"velkaro-1.2_x");
    for (const wchar_t* bad : {L"../x", L"a/b", L"a b", L""}) {
        sendCommand(h, std::wstring(L"<root><command>21</command><zipname>") + bad + L"</zipname></root>");
        EXPECT_EQ(GetZipName(), L"velkaro-1.2_x");
    }
    sendCommand(h, L"<root><command>6</command><nShow>0</nShow></root>");
    EXPECT_FALSE(client.GetUIShowDefault());
    sendCommand(h, L"<root><command>6</command><nShow>1</nShow></root>");
    EXPECT_TRUE(client.GetUIShowDefault());
    for (const wchar_t* bad :
         {L"../x", L"{6B29FC40-CA47-1067-B31D-00DD010662D}", L"6B29FC40/CA47-1067-B31D-00DD010662DA"}) {
        sendCommand(h, std::wstring(L"<root><command>4</command><GUID>") + bad + L"</GUID></root>");
        EXPECT_EQ(client.GetCrashGuid(), L"");
    }
    sendCommand(h, L"<root><command>4</command><GUID>{6B29FC40-CA47-1067-B31D-00DD010662DA}</GUID></root>");
    EXPECT_EQ(client.GetCrashGuid(), L"{6B29FC40-CA47-1067-B31D-00DD010662DA}");
    // Odd sizes and texts without their zero end where the block ends.
    sendCommand(h, L"<root><command>20</command><language>es</language></root>", 1);
    EXPECT_EQ(GetLanguage(), L"es");
    sendCommand(h, L"<root><command>20</command><language>en</language></root>xyz", -6);
    EXPECT_EQ(GetLanguage(), L"en");
    sendCommand(h, std::wstring(512 * 1024, L'x'));
    sendCommand(h, L"3");
    EXPECT_NE(traceLog().find("command: -1, message: 3"), std::string::npos);
    sendCommand(h, L"<root><command>5</command></root>");
    EXPECT_TRUE(client.IsExitRequested());
}

TEST_F(ClientTest, CrashReportFollowsThePluginWindowAndComesOnce) {
    CCrashdeskClient client;
    start(client);
    const std::wstring guid = L"{6B29FC40-CA47-1067-B31D-00DD010662DA}";
    sendCommand(client.GetSafeHwnd(), L"<root><command>4</command><GUID>" + guid + L"</GUID></root>");
    client.OnTimer(1);
    EXPECT_TRUE(reportFolders().empty());
    plugin.DestroyWindow();
    // The sender (no server configured) ends at once, so the tick after the window went away ends the run.
    for (int i = 0; i < 2000 && !ui::IsQuitPosted(nullptr); ++i) {
        client.OnTimer(1);
        sendCommand(client.GetSafeHwnd(), L"<root><command>3</command></root>");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(ui::IsQuitPosted(nullptr));
    EXPECT_EQ(client.GetWorkerCount(), 0);
    // No server configured: no dialog, the report goes to Send with its local copy in Local.
    const std::string g = Vexalo::FString::WideToUtf8(guid);
    EXPECT_TRUE(reportFolders().empty());
    EXPECT_EQ(files("Send"), (std::vector<std::string>{g + ".xml", g + ".zip"}));
    EXPECT_EQ(files("Local"), (std::vector<std::string>{g + "_local.xml", g + "_local.zip"}));
    const std::string log = traceLog();
    EXPECT_NE(log.find("Abnormal information, ready to create the Report object! GUID is:"), std::string::npos);
    EXPECT_NE(log.find("CRASHDESK Process to complete all tasks and will exit!"), std::string::npos);
}

TEST_F(ClientTest, ReportNamesAndTheManualLimit) {
    CCrashdeskClient client;
    start(client);
    const ui::HWND h = client.GetSafeHwnd();
    // Without a prefix: a braced GUID. The first manual report is live for a while: a second one is refused.
    sendCommand(h, L"<root><command>1</command><nShow>2</nShow><Des>x</Des></root>");
    EXPECT_EQ(client.GetManualCount(), 1);
    sendCommand(h, L"<root><command>1</command><nShow>2</nShow></root>");
    EXPECT_NE(traceLog().find("Initiative to report the number has reached the maximum limit!"), std::string::npos);
    ASSERT_TRUE(waitWorkers(client));
    EXPECT_EQ(client.GetManualCount(), 0);
    SetZipName(L"abc");
    sendCommand(h, L"<root><command>23</command><node>FATALCALLLOGPATH</node></root>");
    SetZipName(std::wstring(50, L'p').c_str());
    ASSERT_TRUE(waitWorkers(client));
    EXPECT_TRUE(client.CreateCrashdesk(FatalOther, L"", L"", false, L""));
    ASSERT_TRUE(waitWorkers(client));
    // Optional reports keep their share of the limit.
    EXPECT_EQ(client.GetManualCount(), 1);
    const std::vector<std::string> local = files("Local");
    ASSERT_EQ(local.size(), 6u) << ::testing::PrintToString(local) << ::testing::PrintToString(files("Send"));
    EXPECT_TRUE(std::regex_match(local[0], std::regex("abc_\\d{8}_\\d{6}_local\\.xml"))) << local[0];
    EXPECT_TRUE(std::regex_match(local[2], std::regex(std::string(40, 'p') + "_\\d{8}_\\d{6}_local\\.xml")))
        << local[2];
    EXPECT_TRUE(std::regex_match(
        local[4], std::regex("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9a-f]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}\\.xml")))
        << local[4];
}

TEST_F(ClientTest, AfterExitOnlyTheCrashIsAccepted) {
    CCrashdeskClient client;
    start(client);
    const ui::HWND h = client.GetSafeHwnd();
    sendCommand(h, L"<root><command>5</command></root>");
    sendCommand(h, L"<root><command>1</command></root>");
    EXPECT_EQ(client.GetManualCount(), 1);
    EXPECT_TRUE(reportFolders().empty());
    EXPECT_NE(traceLog().find("Exit status is already in preparation, no longer accept new fault message!"),
              std::string::npos);
}

TEST_F(ClientTest, MainModuleTakesOnlyThePluginsOwnProcess) {
    CCrashdeskClient client;
    start(client);
    const ui::HWND h = client.GetSafeHwnd();
    const std::wstring self = wide(std::filesystem::read_symlink("/proc/self/exe").filename().string());
    sendCommand(h, L"<root><command>10</command><account>ann</account><module>velkaro</module><processname>" + self +
                       L"</processname><processid>" + std::to_wstring(::getpid()) + L"</processid></root>");
    EXPECT_EQ(client.GetAccount(), L"ann");
    EXPECT_EQ(client.GetModule(), L"velkaro");
    EXPECT_EQ(client.GetProcessName(), self);
    const intptr_t held = client.GetMainProcess();
    EXPECT_GE(held, 0);
    for (const std::wstring& bad : {std::wstring(L"../") + self, std::wstring(L"sh"), std::wstring(L"/bin/sh")}) {
        sendCommand(h, L"<root><command>10</command><processname>" + bad +
                           L"</processname><processid>1</processid>"
                           L"</root>");
        EXPECT_EQ(client.GetProcessName(), self);
        EXPECT_EQ(client.GetMainProcess(), held);
    }
    sendCommand(h, L"<root><command>10</command><processid>0</processid></root>");
    EXPECT_EQ(client.GetMainProcess(), held);
}

TEST_F(ClientTest, CommandLine) {
    FakePluginWnd closed;
    ASSERT_TRUE(closed.Create(nullptr));
    const std::wstring live = std::to_wstring(reinterpret_cast<uintptr_t>(plugin.GetSafeHwnd()));
    const std::wstring gone = std::to_wstring(reinterpret_cast<uintptr_t>(closed.GetSafeHwnd()));
    closed.DestroyWindow();
    const struct {
        std::wstring line;
        bool ok;
    } cases[] = {
        {L"crashdesk -START_BY_PLUGIN -MsgWndId:" + live, true},
        {L"crashdesk -MsgWndId:" + live + L" -START_BY_PLUGIN", true},
        {L"crashdesk -START_BY_PLUGIN x -MsgWndId: +" + live + L"abc", true},
        {L"crashdesk -start_by_plugin -MsgWndId:" + live, false},
        {L"crashdesk -START_BY_PLUGIN -msgwndid:" + live, false},
        {L"crashdesk -START_BY_PLUGIN -MsgWndId:", false},
        {L"crashdesk -START_BY_PLUGIN -MsgWndId:x" + live, false},
        {L"crashdesk -START_BY_PLUGIN -MsgWndId:" + gone, false},
        {L"crashdesk -START_BY_PLUGIN -MsgWndId:" + live + L" " + std::wstring(240, L'x'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Vexalo::FString::WideToUtf8(c.line));
        EXPECT_EQ(theApp.ParseCommandLine(c.line), c.ok);
    }
    EXPECT_EQ(ReadWindowNumber(L"  -12x"), -12);
    EXPECT_EQ(ReadWindowNumber(L"4294967297"), 1);
    theApp.Shutdown();
}

// The program itself, bound to a window of this process through its endpoint, with its own settings beside a
// copy of it in the test folder.
TEST_F(ClientTest, ProgramRunsAgainstThePluginWindow) {
    if (!copyProgram("[SERVER]\r\n[OTHERSWITCH]\r\nheartbeat=1\r\ntracelog=1\r\n")) GTEST_SKIP() << "no build";
    const std::string program = dir.file("crashdesk");
    const ui::HWND remote = ui::ExposeWindow(plugin.GetSafeHwnd());
    ASSERT_NE(remote, nullptr);
    const std::string handle = std::to_string(reinterpret_cast<uintptr_t>(remote));
    std::string s1 = "-START_BY_PLUGIN", s2 = "-MsgWndId:" + handle;
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), s1.data(), s2.data(), nullptr};
    setenv("LD_LIBRARY_PATH", out.c_str(), 1);
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    unsetenv("LD_LIBRARY_PATH");
    auto pumpUntil = [](const std::function<bool()>& done, int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            ui::PumpMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    };
    EXPECT_TRUE(pumpUntil([&] { return plugin.reporters.size() == 1; }, 30000));
    ASSERT_EQ(plugin.reporters.size(), 1u);
    const ui::HWND reporter = reinterpret_cast<ui::HWND>(plugin.reporters[0]);
    EXPECT_TRUE(ui::IsRemoteHandle(reporter));
    EXPECT_EQ(ui::GetWindowProcessId(reporter), static_cast<ui::DWORD>(child));
    sendCommand(reporter, L"<root><command>20</command><language>es</language></root>");
    EXPECT_TRUE(pumpUntil([&] { return plugin.heartbeats >= 1; }, 30000));
    // The plug-in's window goes: the reporter ends on its own.
    plugin.DestroyWindow();
    int status = 0;
    EXPECT_TRUE(pumpUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 30000));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string log = readFile(dir.file("crashdesk_exception/crashdesk_trace.log"));
    EXPECT_NE(log.find("command: 20, message: <root><command>20</command><language>es</language></root>"),
              std::string::npos);
    EXPECT_NE(log.find("CRASHDESK Process to complete all tasks and will exit!"), std::string::npos);
}

TEST_F(ClientTest, ProgramWithoutAPluginWindowEndsAtOnce) {
    if (!copyProgram("[OTHERSWITCH]\r\ntracelog=1\r\n")) GTEST_SKIP() << "no build";
    const std::string program = dir.file("crashdesk");
    setenv("LD_LIBRARY_PATH", out.c_str(), 1);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"-START_BY_PLUGIN"}, {"-START_BY_PLUGIN", "-MsgWndId:1073741825"}}) {
        std::vector<char*> argv = {const_cast<char*>(program.c_str())};
        std::vector<std::string> copy = args;
        for (std::string& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t child = 0;
        ASSERT_EQ(::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    }
    unsetenv("LD_LIBRARY_PATH");
}

}  // namespace
