// Start-up and shut-down: the single-instance rule over an injected list and between two real velkaro-mac
// processes, the start-up steps' log, the output switch on quit against a PulseAudio server of the test's
// own, a support folder that cannot be made, a desktop under Xvfb, and the system version clamp.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <vector>

#include <gmock/gmock.h>

#include "AppDelegate.h"
#include "Manager/VKSystemInfo.h"
#include "ProcessLimited.h"
#include "mac_fixture.h"
#include "testkit/pulse.h"
#include "testkit/user_road.h"
#include "testkit/xvfb.h"

extern char** environ;

using ::testing::HasSubstr;
using ::testing::Not;
using velkaro::testkit::eventually;
using velkaro::testkit::TempDir;

namespace {

appkit::Dictionary Entry(const char* name, const char* pid, const char* identifier) {
    appkit::Dictionary d;
    if (name) d.set(kProcessAppName, std::string(name));
    if (pid) d.set(kProcessAppProcessId, std::string(pid));
    if (identifier) d.set(kProcessAppBundleIdentifier, std::string(identifier));
    return d;
}

TEST(ProcessLimitedTest, AnotherInstanceHasOurNameAndIdentifierAndAnotherId) {
    struct Case {
        const char* what;
        std::vector<appkit::Dictionary> list;
        bool exists;
    } cases[] = {
        {"empty list", {}, false},
        {"only this process", {Entry("velkaro-mac", "100", "/opt/v/velkaro-mac")}, false},
        {"another instance", {Entry("velkaro-mac", "100", "/opt/v/velkaro-mac"), Entry("velkaro-mac", "200", "/opt/v/velkaro-mac")}, true},
        {"same identifier, other name", {Entry("Velkaro Helper", "200", "/opt/v/velkaro-mac")}, false},
        {"same name, other identifier", {Entry("velkaro-mac", "200", "/home/u/velkaro-mac")}, false},
        {"no name: an empty entry", {appkit::Dictionary()}, false},
        {"no identifier", {Entry("velkaro-mac", "200", nullptr)}, false},
        {"pid as other text", {Entry("velkaro-mac", "0100", "/opt/v/velkaro-mac")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ProcessLimited::CheckProcessExist(c.list, "100", "velkaro-mac", "/opt/v/velkaro-mac"), c.exists);
    }
}

TEST(ProcessLimitedTest, TheListHoldsThisProcess) {
    const auto list = ProcessLimited::getAllProcessArry(*appkit::Application::sharedApplication());
    const std::string me = std::to_string(getpid());
    size_t mine = 0;
    for (const auto& d : list) {
        const std::string* pid = d.get<std::string>(kProcessAppProcessId);
        if (!pid || *pid != me) continue;
        ++mine;
        EXPECT_EQ(d.value<std::string>(kProcessAppName, ""), "velkaro_mac_app_test");
        EXPECT_EQ(d.value<std::string>(kProcessAppBundleIdentifier, ""), appkit::BundleIdentifier());
    }
    EXPECT_EQ(mine, 1u);
}

TEST(VKSystemInfoTest, TheMinorVersionIsKeptBetweenSixAndThirteen) {
    struct Case {
        int major, minor, want;
    } cases[] = {{10, 15, 13}, {11, 0, 13}, {10, 6, 6}, {10, 4, 6}, {10, 12, 12}, {10, 7, 7}, {10, 13, 13},
                 {10, 14, 13}, {9, 9, 6},   {14, 2, 13}, {10, -1, 6}};
    auto* info = appkit::ProcessInfo::processInfo();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
        EXPECT_EQ(VKSystemInfo::systemVersion(c.major, c.minor), c.want);
        info->setOperatingSystemVersionForTesting({c.major, c.minor, 0});
        EXPECT_EQ(VKSystemInfo::systemVersion(), c.want);
    }
    info->clearOperatingSystemVersionForTesting();
    EXPECT_EQ(VKSystemInfo::systemVersion(), 13) << "Linux answers as macOS 11";
}

using AppDelegateTest = mactest::MacTest;

TEST_F(AppDelegateTest, BuildDateActivityAndTheQuitStep) {
    AppDelegate d;
    d.recordComplileDate();
    EXPECT_TRUE(std::regex_search(Log(), std::regex("<INFO> Velkaro build time:[A-Z][a-z]{2} [ 123][0-9] [0-9]{4} "
                                                    "[0-2][0-9]:[0-5][0-9]:[0-5][0-9]\n")))
        << Log();
    const size_t before = appkit::ProcessInfo::processInfo()->activities().size();
    d.disableAppNap();
    ASSERT_NE(d.activityObj(), nullptr);
    EXPECT_EQ(d.activityObj()->options, 0xFFFFFFu);
    EXPECT_EQ(d.activityObj()->reason, "Disable Velkaro Nap");
    EXPECT_EQ(appkit::ProcessInfo::processInfo()->activities().size(), before + 1);
    appkit::ProcessInfo::processInfo()->endActivity(d.activityObj());
    // No sound server for this process: nothing is changed and the result 1 is logged.
    const char* server = std::getenv("PULSE_SERVER");
    const std::string saved = server ? server : "";
    setenv("PULSE_SERVER", "unix:/nonexistent/velkaro-no-pulse", 1);
    d.applicationWillTerminate();
    if (server) {
        setenv("PULSE_SERVER", saved.c_str(), 1);
    } else {
        unsetenv("PULSE_SERVER");
    }
    const std::string log = Log();
    EXPECT_THAT(log, HasSubstr("<INFO> Velkaro Switch AudioDevice To Defalut\n"));
    EXPECT_THAT(log, HasSubstr("<INFO> Velkaro Switch AudioDevice ret =1\n"));
}

// ---- The real program

// The last line of every quit: the service component ended after the quit step, before the process exits.
const std::string kServiceEnded = "<INFO> Service component ended";

// One velkaro-mac process with its own environment; killed when the object goes.
class Program {
public:
    Program(const std::string& path, const std::vector<std::string>& env, const std::string& out) {
        std::vector<std::string> all;
        for (char** e = environ; *e; ++e) all.push_back(*e);
        for (const std::string& e : env) {
            const std::string key = e.substr(0, e.find('=') + 1);
            all.erase(std::remove_if(all.begin(), all.end(), [&](const std::string& x) { return x.rfind(key, 0) == 0; }),
                      all.end());
            all.push_back(e);
        }
        std::vector<char*> envp;
        for (std::string& e : all) envp.push_back(e.data());
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        // The program starts with the default handling of every signal, whatever this process ignores.
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t signals;
        sigfillset(&signals);
        posix_spawnattr_setsigdefault(&attr, &signals);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
        if (posix_spawn(&pid_, path.c_str(), &fa, &attr, argv, envp.data()) != 0) pid_ = -1;
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&fa);
    }
    ~Program() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    pid_t pid() const { return pid_; }
    // The exit status once it ended within ms; -1 when it still runs (or was killed by a signal: -2).
    int waitExit(int ms) {
        int status = 0;
        const bool ended = eventually([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, ms);
        if (!ended) return -1;
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    }
    bool running() { return !exited_ && waitpid(pid_, nullptr, WNOHANG) == 0; }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
};

class ProgramTest : public ::testing::Test {
protected:
    // The program runs from a folder of the case's own: its path is its identity, so the cases running side
    // by side do not count as each other's instances. Its libraries stay in the build's output folder.
    void SetUp() override {
        const std::string built = mactest::BuildDir() + "/out";
        namespace fs = std::filesystem;
        fs::copy_file(built + "/velkaro-mac", program.file("velkaro-mac"));
        fs::create_directory_symlink(built + "/Resources", program.file("Resources"));
        fs::copy_file(built + "/VKConfig.ini", program.file("VKConfig.ini"));
    }
    std::vector<std::string> Env() const {
        return {"HOME=" + home.path(), "QT_QPA_PLATFORM=offscreen", "XDG_DATA_HOME=", "XDG_CONFIG_HOME=",
                "LD_LIBRARY_PATH=" + mactest::BuildDir() + "/out",
                "DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/velkaro-no-system-bus"};
    }
    Program Start(const std::vector<std::string>& env, const std::string& name) {
        return Program(program.file("velkaro-mac"), env, out.file(name));
    }
    std::string LogText() const {
        std::string all;
        std::error_code ec;
        for (std::filesystem::directory_iterator it(home.file(".local/share/velkaro-mac/log"), ec), end; !ec && it != end;
             it.increment(ec)) {
            if (LumoraLogger::isLogFileName(it->path().filename().string())) all += mactest::ReadAll(it->path().string());
        }
        return all;
    }
    // The lines of one process.
    std::vector<std::string> LinesOf(pid_t pid) const {
        std::vector<std::string> out;
        std::istringstream in(LogText());
        const std::string mark = "velkaro-mac[" + std::to_string(pid) + ":";
        for (std::string line; std::getline(in, line);) {
            if (line.find(mark) != std::string::npos) out.push_back(line.substr(line.find("] <") + 2));
        }
        return out;
    }
    bool Started(pid_t pid) const {
        const auto lines = LinesOf(pid);
        return std::find(lines.begin(), lines.end(), "<INFO> Show root window") != lines.end();
    }
    TempDir program;
    TempDir home;
    TempDir out;
};

TEST_F(ProgramTest, ASecondStartQuitsThroughTheQuitRoadAndEachQuitSwitchesTheOutput) {
    std::unique_ptr<velkaro::testkit::PulseServer> pulse;
    std::string builtIn;
    if (velkaro::testkit::PulseServer::available()) {
        pulse = std::make_unique<velkaro::testkit::PulseServer>();
        ASSERT_TRUE(pulse->ok()) << pulse->error();
        ASSERT_EQ(pulse->pactl({"load-module", "module-null-sink", "sink_name=builtin",
                                "sink_properties=\"device.description='Built-in Output'\""}),
                  0);
        builtIn = "builtin";
    }
    auto defaultSink = [&] {
        std::string name;
        pulse->pactl({"get-default-sink"}, &name);
        return name.substr(0, name.find('\n'));
    };
    Program first = Start(Env(), "first.txt");
    ASSERT_GT(first.pid(), 0);
    ASSERT_TRUE(eventually([&] { return Started(first.pid()) || !first.running(); }, 60000)) << LogText();
    ASSERT_TRUE(first.running());
    // SIGPIPE is ignored for the whole process.
    {
        std::istringstream status(mactest::ReadAll("/proc/" + std::to_string(first.pid()) + "/status"));
        unsigned long long ignored = 0;
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("SigIgn:", 0) == 0) ignored = std::stoull(line.substr(7), nullptr, 16);
        }
        EXPECT_TRUE((ignored >> (SIGPIPE - 1)) & 1ull) << std::hex << ignored;
    }

    Program second = Start(Env(), "second.txt");
    ASSERT_EQ(second.waitExit(60000), 0);
    const std::string result = pulse ? "0" : "1";
    // What the switch did is logged at its level; the console holds none of it.
    const std::string switched = pulse ? "<INFO> output audio device set to \"Built-in Output\""
                                       : "<WARN> Could not find an audio device named \"内建输出\" of type output.  "
                                         "Nothing was changed.";
    EXPECT_EQ(LinesOf(second.pid()), (std::vector<std::string>{
                                         "<INFO> ======================Velkaro start======================",
                                         LinesOf(second.pid()).at(1),
                                         "<INFO> Velkaro have start in another process, this app will terminate!",
                                         "<INFO> Velkaro Switch AudioDevice To Defalut",
                                         switched,
                                         "<INFO> Velkaro Switch AudioDevice ret =" + result,
                                         kServiceEnded}));
    const std::string console = mactest::ReadAll(out.file("second.txt"));
    EXPECT_THAT(console, Not(HasSubstr("audio device"))) << console;
    EXPECT_TRUE(first.running()) << "the first instance goes on";
    if (pulse) {
        EXPECT_EQ(defaultSink(), builtIn) << "the second start's quit switched the output while the first runs";
        ASSERT_TRUE(pulse->setDefaultSink(pulse->sink()));
    }

    ASSERT_EQ(kill(first.pid(), SIGTERM), 0);
    ASSERT_EQ(first.waitExit(60000), 0) << mactest::ReadAll(out.file("first.txt"));
    const auto lines = LinesOf(first.pid());
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "<INFO> ======================Velkaro start======================");
    EXPECT_EQ(lines[lines.size() - 2], "<INFO> Velkaro Switch AudioDevice ret =" + result);
    EXPECT_EQ(lines.back(), kServiceEnded);
    if (pulse) {
        EXPECT_EQ(defaultSink(), builtIn);
    }
    // Every line in the log's form.
    std::istringstream in(LogText());
    const std::regex form(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3} velkaro-mac\[\d+:\d+\] \[\w+:\d+ \w+\] <(INFO|ERROR|WARN|DEBUG)> .*)");
    for (std::string line; std::getline(in, line);) EXPECT_TRUE(std::regex_match(line, form)) << line;
}

TEST_F(ProgramTest, StartsWithoutASupportFolderAndOnADesktop) {
    // The support folder cannot be made: the program runs without its log and quits normally.
    {
        auto env = Env();
        env.push_back("XDG_DATA_HOME=/proc/self/velkaro-none");
        // Without a log, the shown root window tells that the start is done; a quit signal before the loop
        // runs would end the program by the signal's default.
        const std::string probeSocket = out.file("probe.sock");
        env.push_back("VELKARO_UI_PROBE=" + probeSocket);
        Program p = Start(env, "nosupport.txt");
        ASSERT_GT(p.pid(), 0);
        const velkaro::testkit::UiProbe probe(probeSocket);
        ASSERT_TRUE(eventually([&] { return !p.running() || !probe.Snapshot(5000).windows().empty(); }, 60000))
            << mactest::ReadAll(out.file("nosupport.txt"));
        ASSERT_TRUE(p.running()) << mactest::ReadAll(out.file("nosupport.txt"));
        ASSERT_EQ(kill(p.pid(), SIGTERM), 0);
        EXPECT_EQ(p.waitExit(60000), 0);
        // Without a log the quit's switch tells nothing: the console is no log.
        EXPECT_THAT(mactest::ReadAll(out.file("nosupport.txt")), Not(HasSubstr("Nothing was changed.")));
    }
    if (!velkaro::testkit::Xvfb::available()) GTEST_SKIP() << "Xvfb is not installed";
    velkaro::testkit::Xvfb x(800, 600);
    ASSERT_TRUE(x.ok()) << x.error();
    auto env = Env();
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("DISPLAY=" + x.display());
    // The shown window brings Qt's D-Bus side up: no session bus either, so that none of this machine's is used.
    env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/velkaro-no-session-bus");
    // libxkbcommon-x11 hands strndup a name that is not terminated within its bound, which the sanitizer's
    // strict string checks (when set) report inside that library at the connection to the display.
    const char* asan = std::getenv("ASAN_OPTIONS");
    if (asan) env.push_back(std::string("ASAN_OPTIONS=") + asan + ":strict_string_checks=0");
    Program p = Start(env, "desktop.txt");
    ASSERT_TRUE(eventually([&] { return Started(p.pid()) || !p.running(); }, 60000))
        << mactest::ReadAll(out.file("desktop.txt"));
    ASSERT_TRUE(p.running()) << mactest::ReadAll(out.file("desktop.txt"));
    ASSERT_EQ(kill(p.pid(), SIGINT), 0);
    EXPECT_EQ(p.waitExit(60000), 0);
    const auto lines = LinesOf(p.pid());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "<INFO> Velkaro Switch AudioDevice ret =1");
    EXPECT_EQ(lines.back(), kServiceEnded);
}

}  // namespace
