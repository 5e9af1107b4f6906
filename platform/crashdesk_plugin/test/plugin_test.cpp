// The plug-in in a host program against the real reporter: a crash ends as a crash report holding the plug-in's
// crash files (uploaded to the loopback report server when one is configured), an abort likewise, a hung host
// ends as a not-responding report, a log collection leaves its archive and description in Local, and a manual
// report asked before the plug-in stops is still made. Every report lies in the user's data folder of the host,
// the user's alone; nothing is written beside the host and the reporter.
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "crash_handler.h"
#include "testkit/fake_report_server.h"
#include "testkit/tempdir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using velkaro::testkit::writeFile;

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class PluginTest : public ::testing::Test {
protected:
    velkaro::testkit::TempDir dir;
    std::string out;

    void SetUp() override {
        const char* build = std::getenv("VELKARO_BUILD_DIR");
        out = std::string(build && *build ? build : ".") + "/out";
        if (!fs::exists(out + "/crashdesk") || !fs::exists(out + "/libcrashdesk_plugin.so"))
            GTEST_SKIP() << "the reporter or the plug-in is not built";
        // Every process of the test ends as our child, the reporter too once its host is gone.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        fs::copy_file(out + "/crashdesk", dir.file("crashdesk"));
        fs::copy_file(out + "/libcrashdesk_plugin.so", dir.file("libcrashdesk_plugin.so"));
        fs::copy_file(PLUGIN_HOST, dir.file("host"));
        fs::copy_file(CRASHDESK_LANG_FILE, dir.file("crashdesk_lang.ini"));
        // The host's log in its data folder, where relative log paths of the settings lead.
        fs::create_directories(dir.file("data/host/log"));
        writeFile(dir.file("data/host/log/host.log"), "host log line\n");
        writeConfig();
        setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    }
    void TearDown() override {
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
        // The program's folder is shared by every user of the computer: nothing of a report goes there.
        EXPECT_FALSE(fs::exists(dir.file("crashdesk_exception")));
    }

    // The reporter's folder: in the user's data folder of the host program.
    std::string reports() const { return dir.file("data/host/crashdesk_exception"); }

    // The reporter's settings: the report servers' lines (none by default) and the heartbeat switch.
    void writeConfig(const std::string& servers = "", bool heartbeat = false) {
        writeFile(dir.file("crashdesk_config.ini"),
                  "[SERVER]\r\n" + servers + "[LOGPATH]\r\nl=log/host.log\r\n[DUMPLOGPATH]\r\nl=log/host.log\r\n"
                  "[LOGSWITCH]\r\ngetlog=1\r\n[OTHERSWITCH]\r\ntracelog=1\r\nheartbeat=" + (heartbeat ? "1" : "0") +
                  "\r\n[OTHER]\r\nmanualcount=5\r\n");
    }

    // Runs the host in mode and returns its wait status (-1 when it did not end within a minute); leaks are
    // looked for only where the host asks for it.
    int runHost(const std::string& mode, bool leaks = false) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (entry.rfind("LD_LIBRARY_PATH=", 0) == 0 || entry.rfind("ASAN_OPTIONS=", 0) == 0 ||
                entry.rfind("XDG_DATA_HOME=", 0) == 0)
                continue;
            env.push_back(entry);
        }
        env.push_back("LD_LIBRARY_PATH=" + out);
        env.push_back("XDG_DATA_HOME=" + dir.file("data"));
        // The plug-in's handler, not the sanitizer's, must see the host's faults.
        const char* asan = std::getenv("ASAN_OPTIONS");
        env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                      ":handle_segv=0:handle_abort=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0"
                      ":allow_user_segv_handler=1" + (leaks ? ":detect_leaks=1" : ":detect_leaks=0"));
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string program = dir.file("host");
        std::string modeArg = mode;
        char* argv[] = {const_cast<char*>(program.c_str()), modeArg.data(), nullptr};
        pid_t host = 0;
        if (::posix_spawn(&host, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
        return waitFor(host, std::chrono::seconds(60));
    }

    static int waitFor(pid_t pid, std::chrono::seconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (std::chrono::steady_clock::now() < until) {
            const pid_t r = ::waitpid(pid, &status, WNOHANG);
            if (r == pid) return status;
            if (r < 0) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
    }

    // Waits for the reporter (our last child) to end; true when it ended by itself with 0.
    static bool reporterEnded() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        int status = 0;
        while (std::chrono::steady_clock::now() < until) {
            const pid_t r = ::waitpid(-1, &status, WNOHANG);
            if (r > 0) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
            if (r < 0) return true;  // no child left
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Runs the host in mode, which must end by itself with 0 once the reporter has made one archive in Local;
    // returns that archive (empty when it is not so).
    fs::path runToLocalArchive(const std::string& mode) {
        const int status = runHost(mode);
        EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        EXPECT_TRUE(reporterEnded());
        const std::vector<fs::path> archives = localArchives();
        EXPECT_EQ(archives.size(), 1u);
        return archives.size() == 1 ? archives[0] : fs::path();
    }

    // The archives with their descriptions in Local.
    std::vector<fs::path> localArchives() {
        std::vector<fs::path> found;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(reports() + "/Local", ec)) {
            if (entry.path().extension() != ".zip") continue;
            fs::path xml = entry.path();
            xml.replace_extension(".xml");
            if (fs::exists(xml)) found.push_back(entry.path());
        }
        return found;
    }
};

struct FaultCase {
    const char* mode;
    int signal;
};

class PluginFault : public PluginTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(PluginFault, EndsAsACrashReportWithThePluginsFiles) {
    const int status = runHost(GetParam().mode);
    ASSERT_TRUE(status != -1 && WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), GetParam().signal);
    EXPECT_TRUE(reporterEnded());
    const std::vector<fs::path> archives = localArchives();
    ASSERT_EQ(archives.size(), 1u);
    // The archive's directory names the files the handler wrote.
    const std::string zip = readAll(archives[0]);
    for (const char* name : {"crashstack1.exc", "process.txt", "system.txt", "dump1.dmp", "host.log"})
        EXPECT_NE(zip.find(name), std::string::npos) << name;
    const std::string xml = readAll(fs::path(archives[0]).replace_extension(".xml"));
    EXPECT_FALSE(xml.empty());
    EXPECT_EQ(velkaro::testkit::notPrivateUnder(reports()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, PluginFault,
                         ::testing::Values(FaultCase{"crash", SIGSEGV}, FaultCase{"abort", SIGABRT}));

// The whole road of a crash: the fault in the host, the plug-in's handler, the reporter's crash report, its upload;
// checked on the server's side.
TEST_F(PluginTest, CrashIsUploadedToTheReportServer) {
    velkaro::testkit::FakeReportServer server;
    writeConfig("server=" + server.address() + "\r\n");
    const int status = runHost("crash");
    ASSERT_TRUE(status != -1 && WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    // The reporter ends only after its sender is through.
    EXPECT_TRUE(reporterEnded());
    const std::vector<velkaro::testkit::FakeUpload> uploads = server.uploads();
    ASSERT_EQ(uploads.size(), 1u);
    const velkaro::testkit::FakeUpload& upload = uploads[0];
    EXPECT_TRUE(upload.wellFormed);
    // Named by the GUID the plug-in gave its crash folder.
    EXPECT_TRUE(std::regex_match(upload.guid, std::regex(R"(\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\})")))
        << upload.guid;
    for (const char* name : {"crashstack1.exc", "process.txt", "system.txt", "dump1.dmp", "host.log"})
        EXPECT_NE(upload.archive.find(name), std::string::npos) << name;
    const auto value = [&](const std::string& name) {
        for (const auto& [key, text] : upload.values)
            if (key == name) return text;
        return std::string("<missing>");
    };
    // What the host told the plug-in reaches the report (every child of the reporter's command in its order).
    EXPECT_EQ(value("Module"), "host");
    EXPECT_EQ(value("Account"), "tester");
    EXPECT_FALSE(value("ModifyTime").empty());
    // The same kind as the record the reporter keeps locally.
    const std::string local = readAll(reports() + "/Local/" + upload.guid + "_local.xml");
    EXPECT_NE(local.find("<CrashdeskType>" + value("CrashdeskType") + "</CrashdeskType>"), std::string::npos)
        << local;
    // Accepted, so nothing is left to send.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(reports() + "/Send", ec))
        ADD_FAILURE() << "left in Send: " << entry.path();
}

struct HangCase {
    const char* name;
    // The reporter with its timer step driven by the test, else the real one on its 2-second timer.
    bool driven;
};

class PluginHang : public PluginTest, public ::testing::WithParamInterface<HangCase> {};

// A host that stops handling messages leaves the heartbeats unanswered: the 16th gives a not-responding report,
// archived in Local, while the host still hangs.
TEST_P(PluginHang, UnansweredHeartbeatsGiveANotRespondingReport) {
    if (GetParam().driven) fs::copy_file(DRIVEN_REPORTER, dir.file("crashdesk"), fs::copy_options::overwrite_existing);
    writeConfig("", true);
    const fs::path archive = runToLocalArchive("hang");
    ASSERT_FALSE(archive.empty());
    EXPECT_NE(readAll(archive).find("host.log"), std::string::npos);
    std::string trace;
    for (const auto& entry : fs::directory_iterator(reports()))
        if (entry.is_regular_file()) trace += readAll(entry.path());
    EXPECT_NE(trace.find("Detection main long-term non-responsive"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Timers, PluginHang,
                         ::testing::Values(HangCase{"Driven", true}, HangCase{"RealTime", false}),
                         [](const ::testing::TestParamInfo<HangCase>& info) { return std::string(info.param.name); });

// The handler alone, in a child of the test: what each crash file holds, and that the folders it made and its
// files are the user's alone whatever the process's mask.
TEST(CrashHandler, WritesTheSignalRegistersProcessSystemAndMemoryMap) {
    velkaro::testkit::TempDir dir;
    const std::string folder = dir.file("crashdesk_exception/{0F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0}/");
    // A page nothing may touch: a real fault, which the sanitizers leave to the handler.
    void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!crashdesk_plugin::InstallCrashHandler(folder)) ::_exit(3);
        ::umask(0);
        *static_cast<volatile int*>(page) = 1;
        ::_exit(4);
    }
    ::munmap(page, 4096);
    char address[32];
    std::snprintf(address, sizeof address, "address: 0x%016llx", static_cast<unsigned long long>(
                                                                     reinterpret_cast<uintptr_t>(page)));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    const std::string stack = readAll(folder + "crashstack1.exc");
    EXPECT_NE(stack.find("signal: 11 (SIGSEGV)"), std::string::npos) << stack;
    EXPECT_NE(stack.find(address), std::string::npos) << stack;
    EXPECT_NE(stack.find("process: " + std::to_string(child)), std::string::npos);
#if defined(__x86_64__)
    EXPECT_NE(stack.find("rip = 0x"), std::string::npos);
#endif
    EXPECT_NE(stack.find("stack:\n"), std::string::npos);
    const std::string dump = readAll(folder + "dump1.dmp");
    EXPECT_NE(dump.find("memory map:\n"), std::string::npos);
    EXPECT_NE(dump.find("[stack]"), std::string::npos);
    EXPECT_NE(readAll(folder + "process.txt").find("process id: " + std::to_string(child)), std::string::npos);
    EXPECT_NE(readAll(folder + "system.txt").find("system: Linux"), std::string::npos);
    EXPECT_EQ(velkaro::testkit::notPrivateUnder(dir.file("crashdesk_exception")), std::vector<std::string>{});
}

TEST(CrashHandler, RefusesFoldersItCannotHold) {
    for (const std::string& folder : {std::string(), std::string("no/separator"), "/" + std::string(4000, 'x') + "/"}) {
        SCOPED_TRACE(folder.substr(0, 20));
        EXPECT_FALSE(crashdesk_plugin::InstallCrashHandler(folder));
    }
}

TEST_F(PluginTest, LogCollectionLeavesItsArchiveInLocal) {
    const fs::path archive = runToLocalArchive("collect");
    ASSERT_FALSE(archive.empty());
    EXPECT_NE(readAll(archive).find("host.log"), std::string::npos);
    // Made without asking the user: the reporter was told not to show its window, and showed none.
    const std::string trace = readAll(reports() + "/crashdesk_trace.log");
    ASSERT_NE(trace.find("<command>1</command>"), std::string::npos) << trace;
    EXPECT_NE(trace.find("<nShow>2</nShow>"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("Window to be displayed"), std::string::npos) << trace;
}

TEST_F(PluginTest, ManualReportAskedBeforeStopIsMade) { EXPECT_FALSE(runToLocalArchive("manual").empty()); }

// A program may load the plug-in, unload it and load it again: each load works, and nothing of it is left.
TEST_F(PluginTest, LoadsAgainAfterAnUnloadThatFreedEverything) {
    const int status = runHost("twice", true);
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    // Each load started a reporter of its own: both end, and neither is left for a later test to take.
    EXPECT_TRUE(reporterEnded());
    EXPECT_TRUE(reporterEnded());
}

// The Windows program unloads the running plug-in at its end, calling nothing of it first: its window goes, so its
// reporter ends, and no thread of the plug-in runs on in the unloaded library.
TEST_F(PluginTest, AnUnloadWhileRunningLeavesNoThreadAndEndsTheReporter) {
    const int status = runHost("unload");
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_TRUE(reporterEnded());
}

}  // namespace
