// Start-up and exit of the program: the single-instance event and its watcher, the crash-report plug-in, the
// composition switch and the restart, in this process; and real velkaro-win processes for one instance per user.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>


#include "MainWindowMessage.h"
#include "Velkaro.h"
#include "commonutil/commonlog/CommonLog.h"
#include "commonutil/langresmanager/LangResManager.h"
#include "program_folder.h"
#include "testkit/tempdir.h"
#include "testkit/timing.h"
#include "velkaro_ui_testing/ui_testing.h"

extern char** environ;

using ::testing::HasSubstr;
using velkaro::testkit::eventually;
using velkaro_win_test::ProgramDir;
using velkaro_win_test::ReadAll;

namespace fs = std::filesystem;

namespace {

std::string LogText() { return ReadAll(CommonLog::LogRoot() + "log/Velkaro.log"); }

void AttachLog() {
    ASSERT_TRUE(CommonLog::LogFactory::Instance()->InitLog("Velkaro", "Velkaro.log", "log", "%d(%-5t)[%5p]<%1c>%m%n", 0));
}

// The plug-in file start-up loads, as the program folder holds it (nothing for an empty source).
void InstallPlugin(const std::string& from) {
    const fs::path to = ProgramDir() + "libcrashdesk_plugin.so";
    fs::remove(to);
    fs::remove(ProgramDir() + "crashdesk-calls.txt");
    if (!from.empty()) fs::copy_file(from, to);
}

bool PluginMapped() {
    void* lib = dlopen((ProgramDir() + "libcrashdesk_plugin.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (lib) dlclose(lib);
    return lib != nullptr;
}

// Unloads what a case loaded, as exit does, leaving theApp as it was made.
void ReleasePlugin() {
    if (theApp.hPluginEntry) win32::FreeLibrary(theApp.hPluginEntry);
    theApp.hPluginEntry = nullptr;
    theApp.m_pCrashdeskPlugin = nullptr;
}

TEST(AppStartup, CrashPluginGetsStartLanguageAndInfoOrIsUnloaded) {
    struct Case {
        const char* name;
        std::string file;
        const wchar_t* langCode;
        bool loaded;
        std::string calls;
    } cases[] = {
        {"Chinese", TEST_PLUGIN_RECORDING, L"2052", true, "0;6:zh_CN;5:,TEST;"},
        {"English", TEST_PLUGIN_RECORDING, L"1033", true, "0;6:en;5:,TEST;"},
        {"another language", TEST_PLUGIN_RECORDING, L"1041", true, "0;6:en;5:,TEST;"},
        {"null interface", TEST_PLUGIN_NULL, L"2052", false, ""},
        {"no export", LIBRARY_WITHOUT_PLUGIN, L"2052", false, ""},
        {"missing", "", L"2052", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstallPlugin(c.file);
        LangResManager::Instance()->m_strCurLangCode = c.langCode;
        theApp.LoadCrashdesk();
        EXPECT_EQ(theApp.hPluginEntry != nullptr, c.loaded);
        EXPECT_EQ(theApp.m_pCrashdeskPlugin != nullptr, c.loaded);
        EXPECT_EQ(PluginMapped(), c.loaded);
        EXPECT_EQ(ReadAll(ProgramDir() + "crashdesk-calls.txt"), c.calls);
        ReleasePlugin();
        EXPECT_FALSE(PluginMapped());
    }
}

// A minimised top-level window standing in for the main window.
struct MainWindow {
    CWnd wnd;
    MainWindow() {
        ui::testing::App();
        EXPECT_TRUE(wnd.Create(nullptr, 200, 100));
        wnd.ShowWindow(SW_SHOW);
        wnd.ShowWindow(SW_MINIMIZE);
        ui::PumpMessages();
        EXPECT_TRUE(wnd.IsIconic());
    }
    bool restored() {
        ui::PumpMessages();
        return !wnd.IsIconic() && wnd.IsWindowVisible();
    }
};

bool EventSet(HANDLE event) { return win32::WaitForSingleObject(event, 0) == win32::WAIT_OBJECT_0; }

TEST(AppStartup, SecondStartSignalsAndTheFirstWindowComesForward) {
    ASSERT_TRUE(theApp.StartSingleInstance());
    HANDLE event = theApp.m_hInstanceEvent.load();
    ASSERT_NE(event, nullptr);
    {
        MainWindow main;
        SetAppMainWnd(&main.wnd);
        CVelkaroApp second;
        EXPECT_FALSE(second.StartSingleInstance());
        EXPECT_EQ(second.m_hInstanceEvent.load(), nullptr);
        EXPECT_TRUE(eventually([&] { return main.restored(); }));
        // Acted on: the event is ready for the next start.
        EXPECT_TRUE(eventually([&] { return !EventSet(event); }));

        // Signalled before any main window exists: the request waits for the window.
        SetAppMainWnd(nullptr);
        main.wnd.ShowWindow(SW_MINIMIZE);
        EXPECT_FALSE(CVelkaroApp().StartSingleInstance());
        for (int i = 0; i < 5; ++i) {
            ui::PumpMessages();
            usleep(50 * 1000);
        }
        EXPECT_TRUE(main.wnd.IsIconic());
        EXPECT_TRUE(EventSet(event));
        SetAppMainWnd(&main.wnd);
        EXPECT_TRUE(eventually([&] { return main.restored(); }));
        SetAppMainWnd(nullptr);
    }
    // Stopping ends the watcher at once (not after its wait) and the event with it.
    const auto t0 = std::chrono::steady_clock::now();
    theApp.StopSingleInstance();
    EXPECT_LT(velkaro::testkit::msSince(t0), 2000);
    EXPECT_EQ(theApp.m_hInstanceEvent.load(), nullptr);
    EXPECT_EQ(win32::OpenEventW(win32::EVENT_ALL_ACCESS, TRUE, L"Velkaro"), nullptr);
    ui::PumpMessages();
}

TEST(AppStartup, CompositionSwitchWithoutTheSystemLibraryLogsTheFailure) {
    AttachLog();
    theApp.LoadDWMAPIDLL();
    EXPECT_EQ(theApp.m_hDWMDll, nullptr);
    theApp.SetWin7AeroOpen(1);
    const std::string log = LogText();
    EXPECT_THAT(log, HasSubstr("{CVelkaroApp::LoadDWMAPIDLL} AfxLoadLibrary Load Dwmapi.dll Erro \n"));
    EXPECT_THAT(log, HasSubstr("{CVelkaroApp::SetWin7AeroOpen} m_hDWMDll is NULL ,Set Aero Open Fail\n"));
}

TEST(AppStartup, ExitUnloadsThePluginAndStartsTheProgramAgainWithLogout) {
    AttachLog();
    // The program's path (in a folder with blanks) is a script here that records how it was started.
    const std::string program = ProgramDir() + "velkaro-win";
    {
        std::ofstream script(program);
        script << "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$(dirname \"$0\")/restarted.txt\"\n";
    }
    fs::permissions(program, fs::perms::owner_all);
    InstallPlugin(TEST_PLUGIN_RECORDING);
    LangResManager::Instance()->m_strCurLangCode = L"1033";
    theApp.LoadCrashdesk();
    ASSERT_NE(theApp.hPluginEntry, nullptr);
    theApp.m_bRestartApp = true;

    EXPECT_EQ(theApp.ExitInstance(), 0);
    theApp.m_bRestartApp = false;
    EXPECT_EQ(theApp.hPluginEntry, nullptr);
    EXPECT_FALSE(PluginMapped());
    EXPECT_TRUE(eventually([&] { return !ReadAll(ProgramDir() + "restarted.txt").empty(); }));
    EXPECT_EQ(ReadAll(ProgramDir() + "restarted.txt"), program + "\nLogout\n");
    const std::string log = LogText();
    const size_t freed = log.find("{CVelkaroApp::ExitInstance} FreeLibrary hPluginEntry finished.\n");
    const size_t started = log.find("{CVelkaroApp::ExitInstance} StartProcess : " + program + "\n");
    ASSERT_NE(freed, std::string::npos);
    ASSERT_NE(started, std::string::npos);
    EXPECT_LT(freed, started);
    // The plug-in got no call after its start.
    EXPECT_EQ(ReadAll(ProgramDir() + "crashdesk-calls.txt"), "0;6:en;5:,TEST;");
}

// ---- Real processes

// A program folder of its own holding a link to velkaro-win and its data, with a user of its own.
class ProgramProcess : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path out = fs::path(std::getenv("VELKARO_BUILD_DIR")) / "out";
        folder_ = fs::path(dir_.path()) / "Velkaro program";
        fs::create_directories(folder_);
        for (const char* sub : {"Themes", "Image", "language"}) {
            fs::copy(out / sub, folder_ / sub, fs::copy_options::recursive);
        }
        std::error_code ec;
        fs::create_hard_link(VELKARO_WIN_PROGRAM, folder_ / "velkaro-win", ec);
        if (ec) fs::copy_file(VELKARO_WIN_PROGRAM, folder_ / "velkaro-win");
        fs::copy_file(TEST_PLUGIN_RECORDING, folder_ / "libcrashdesk_plugin.so");
        const fs::path home = fs::path(dir_.path()) / "home";
        const fs::path runtime = fs::path(dir_.path()) / "runtime";
        fs::create_directories(home);
        fs::create_directories(runtime);
        // The access server on loopback, as after a first start: the default one is a name the program would
        // look up at every start.
        fs::create_directories(home / ".local/share/velkaro-win");
        std::ofstream(home / ".local/share/velkaro-win/VKConfig.ini")
            << "[YELT]\nyelt-address=127.0.0.1\nyelt-port=1\nyelt-unicode=1\n";
        // The user's language, in the user's settings.
        std::ofstream(home / ".local/share/velkaro-win/language.txt") << "2052";
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        for (char** e = environ; *e; ++e) {
            const std::string var = *e;
            for (const char* name : {"HOME=", "XDG_RUNTIME_DIR=", "XDG_DATA_HOME=", "XDG_STATE_HOME=",
                                     "QT_QPA_PLATFORM=", "LD_LIBRARY_PATH="}) {
                if (var.rfind(name, 0) == 0) goto skip;
            }
            env_.push_back(var);
        skip:;
        }
        env_.push_back("HOME=" + home.string());
        env_.push_back("XDG_RUNTIME_DIR=" + runtime.string());
        env_.push_back("QT_QPA_PLATFORM=offscreen");
        // The link sits away from the shipped libraries.
        env_.push_back("LD_LIBRARY_PATH=" + out.string());
    }
    void TearDown() override {
        for (pid_t pid : running_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    // Starts the program; its standard error goes to errors when one is named.
    pid_t Start(const std::string& errors = std::string()) {
        const std::string path = (folder_ / "velkaro-win").string();
        std::vector<char*> argv{const_cast<char*>(path.c_str()), nullptr};
        std::vector<char*> envp;
        for (std::string& e : env_) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!errors.empty()) posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        running_.push_back(pid);
        return pid;
    }
    // The exit status once the process has ended within ms, else -1.
    int Wait(pid_t pid, int ms) {
        int status = 0;
        bool ended = eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }, ms);
        if (!ended) return -1;
        std::erase(running_, pid);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    bool Running(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }
    void Kill(pid_t pid) {
        kill(pid, SIGKILL);
        Wait(pid, 30000);
    }
    // In the user's data folder, not beside the program.
    std::string Log() const {
        return ReadAll((fs::path(dir_.path()) / "home/.local/share/velkaro-win/log/Velkaro.log").string());
    }
    // How many main windows have come up so far, by the log.
    size_t WindowsUp() const {
        const std::string log = Log();
        size_t n = 0;
        for (size_t at = log.find("{CMainWindowDlg::OnInitDialog} LEAVE"); at != std::string::npos;
             at = log.find("{CMainWindowDlg::OnInitDialog} LEAVE", at + 1)) {
            ++n;
        }
        return n;
    }

    velkaro::testkit::TempDir dir_;
    fs::path folder_;
    std::vector<std::string> env_;
    std::vector<pid_t> running_;
};

// The processes running the program file at path, by their executable.
std::vector<pid_t> ProcessesOf(const fs::path& path) {
    std::vector<pid_t> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code readError;
        if (fs::read_symlink(entry.path() / "exe", readError) == path) out.push_back(std::stoi(name));
    }
    return out;
}

// The restart after a language change: the main window takes the request (WM_MAIN_RESTART_APP, as the settings
// dialog posts it), closes, and the exit starts the program again with "Logout". The first process ends; the
// second comes up as the one instance with its window.
TEST_F(ProgramProcess, ARestartStartsASecondProcessAndTheFirstEnds) {
    std::ofstream(folder_ / "crashdesk-restart.txt") << "restart once\n";
    const pid_t first = Start();
    EXPECT_EQ(Wait(first, 120000), 0) << Log();
    ASSERT_TRUE(eventually([&] { return WindowsUp() == 2; }, 120000)) << Log();
    const fs::path program = folder_ / "velkaro-win";
    const std::vector<pid_t> running = ProcessesOf(program);
    ASSERT_EQ(running.size(), 1u) << Log();
    const pid_t second = running[0];
    EXPECT_NE(second, first);
    const std::string arguments = ReadAll("/proc/" + std::to_string(second) + "/cmdline");
    EXPECT_EQ(arguments, program.string() + std::string(1, '\0') + "Logout" + std::string(1, '\0'));
    const std::string log = Log();
    EXPECT_THAT(log, HasSubstr("{CVelkaroApp::ExitInstance} StartProcess : " + program.string() + "\n"));
    EXPECT_FALSE(fs::exists(folder_ / "crashdesk-restart.txt")) << "taken by the first start";
    // Both started the plug-in; the second restarts nothing.
    EXPECT_EQ(ReadAll((folder_ / "crashdesk-calls.txt").string()).find("0;6:zh_CN;5:,TEST;0;6:zh_CN;5:,TEST;"), 0u);
    EXPECT_EQ(ProcessesOf(program), std::vector<pid_t>{second});
    // Not a child of this test: ended here, reaped by whoever adopted it.
    kill(second, SIGKILL);
    EXPECT_TRUE(eventually([&] { return ProcessesOf(program).empty(); }, 30000));
}

TEST_F(ProgramProcess, OneInstancePerUserAndAKilledOneDoesNotBlockTheNext) {
    const pid_t first = Start();
    ASSERT_TRUE(eventually([&] { return WindowsUp() == 1; }, 120000)) << Log();
    EXPECT_EQ(ReadAll((folder_ / "crashdesk-calls.txt").string()), "0;6:zh_CN;5:,TEST;");
    const std::string log = Log();
    EXPECT_THAT(log, HasSubstr("{CMainWindowDlg::OnInitDialog} ENTER"));
    EXPECT_THAT(log, HasSubstr("YeltAddressisDomain is IP")) << "the stored access server is used";

    // Twenty more starts at once: each signals the first (or finds it starting) and ends at once.
    std::vector<pid_t> seconds;
    for (int i = 0; i < 20; ++i) seconds.push_back(Start());
    for (pid_t pid : seconds) EXPECT_EQ(Wait(pid, 120000), 0);
    EXPECT_TRUE(Running(first));
    EXPECT_EQ(WindowsUp(), 1u);
    // A second instance sets up no log and no plug-in of its own.
    EXPECT_EQ(ReadAll((folder_ / "crashdesk-calls.txt").string()), "0;6:zh_CN;5:,TEST;");

    // A killed first instance leaves its event's files behind; the next start is a first one.
    Kill(first);
    fs::remove(folder_ / "libcrashdesk_plugin.so");
    const pid_t next = Start();
    ASSERT_TRUE(eventually([&] { return WindowsUp() == 2; }, 120000)) << Log();
    EXPECT_EQ(ReadAll((folder_ / "crashdesk-calls.txt").string()), "0;6:zh_CN;5:,TEST;");
    EXPECT_EQ(Wait(Start(), 120000), 0);
    EXPECT_TRUE(Running(next));
    Kill(next);
}

// Without XDG_RUNTIME_DIR (su, cron, some remote logins) the single-instance event lives in a private folder of the
// user's cache, which no other user can make first: the first start runs and a second one brings it forward. A
// folder there that others could enter is refused, and the message names it and what to do.
TEST_F(ProgramProcess, WithoutARuntimeFolderTheEventLivesInTheUsersCache) {
    std::erase_if(env_, [](const std::string& e) {
        return e.rfind("XDG_RUNTIME_DIR=", 0) == 0 || e.rfind("XDG_CACHE_HOME=", 0) == 0;
    });
    const pid_t first = Start();
    ASSERT_TRUE(eventually([&] { return WindowsUp() == 1; }, 120000)) << Log();
    EXPECT_EQ(Wait(Start(), 120000), 0) << "a second start only brings the first one forward";
    EXPECT_TRUE(Running(first));
    Kill(first);
    std::string folder;
    for (const auto& entry : fs::directory_iterator(fs::path(dir_.path()) / "home/.cache")) folder = entry.path();
    ASSERT_NE(folder.find("/home/.cache/velkaro-runtime-"), std::string::npos) << folder;
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    const std::string errors = (fs::path(dir_.path()) / "errors.txt").string();
    EXPECT_EQ(Wait(Start(errors), 120000), 1);
    const std::string told = ReadAll(errors);
    EXPECT_THAT(told, HasSubstr("the single-instance event failed (error 5)")) << told;
    EXPECT_THAT(told, HasSubstr("the folder " + folder + " is not yours alone")) << told;
    EXPECT_THAT(told, HasSubstr("set XDG_RUNTIME_DIR to a folder of your own")) << told;
    EXPECT_EQ(WindowsUp(), 1u);
}

// A start that cannot make the single-instance event (here its folder is a file) is a failure, not a second start.
TEST_F(ProgramProcess, AStartWithoutItsInstanceEventFails) {
    const fs::path notAFolder = fs::path(dir_.path()) / "runtime-file";
    std::ofstream(notAFolder) << "";
    std::erase_if(env_, [](const std::string& e) { return e.rfind("XDG_RUNTIME_DIR=", 0) == 0; });
    env_.push_back("XDG_RUNTIME_DIR=" + notAFolder.string());
    EXPECT_EQ(Wait(Start(), 120000), 1);
    EXPECT_EQ(WindowsUp(), 0u);
}

}  // namespace
