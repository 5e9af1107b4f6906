// The reporter's function and trace logs: formats, scopes, rotation and failures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "Vexalo/FSecurity.h"
#include "Vexalo/FString.h"
#include "zipfunction.h"
#include "Vexalo/TraceLog.h"
#include "testkit/tempdir.h"

namespace {

namespace fs = std::filesystem;
using velkaro::testkit::readFile;
using velkaro::testkit::TempDir;
using velkaro::testkit::writeFile;

std::wstring wide(const std::string& s) { return Vexalo::FString::Utf8ToWide(s); }

// True for folders as well as files, which lets the tests check that the log folder itself was not
// made.
bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Each test leaves both logs closed.
class TraceLogTest : public ::testing::Test {
protected:
    // The open logs are state of the whole process. Closing them here also covers a test that an
    // ASSERT ended early, and it happens before `dir` is destroyed.
    void TearDown() override {
        CloseFunLog();
        CloseTraceLog();
    }
    std::string logDir() const { return dir.path() + "/crashdesk_exception/"; }
    TempDir dir;
};

TEST_F(TraceLogTest, ClosedLogsWriteNothing) {
    {
        TraceScope scope("CReport::Run", "src/app/Report.cpp", 12);
        WriteTraceLog(L"message", "CReport::Run", "Report.cpp", 13);
        WriteFunLog(L"message");
    }
    EXPECT_FALSE(IsFunLogOpen());
    EXPECT_FALSE(exists(logDir()));
}

TEST_F(TraceLogTest, LineFormats) {
    ASSERT_TRUE(OpenTraceLog(wide(dir.path()).c_str()));
    ASSERT_TRUE(OpenFunLog(wide(dir.path()).c_str()));
    WriteTraceLog(L"heart beat \u00e9", "CCrashdeskClient::HeartBeat", "C:\\src\\app\\Client.cpp", 42);
    WriteTraceLog(L"x", "Op", "NoSeparator.cpp", 7);
    {
        // The scope writes Enter when built and Leave when destroyed, so this empty block yields
        // the two lines expected in the function log.
        TraceScope scope("CSender::Run", "src\\app\\Sender.cpp", 99);
    }
    CloseTraceLog();
    CloseFunLog();
    WriteTraceLog(L"after close", "Op", "a.cpp", 1);
    // The process id is matched literally, the time and thread id by shape. As regex_match must
    // cover the whole file, a line written after closing would fail the comparison too.
    const std::string stamp = R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} P\()" + std::to_string(getpid()) + R"(\) T\(\d+\) )";
    EXPECT_TRUE(std::regex_match(readFile(logDir() + "crashdesk_trace.log"),
                                 std::regex(stamp + R"(V\(1\.0\.0\.4\) CCrashdeskClient::HeartBeat\(Client\.cpp:42\)   heart beat \xC3\xA9\r\n)" +
                                            stamp + R"(V\(1\.0\.0\.4\) Op\(NoSeparator\.cpp:7\)   x\r\n)")))
        << readFile(logDir() + "crashdesk_trace.log");
    EXPECT_TRUE(std::regex_match(readFile(logDir() + "crashdesk_fun.log"),
                                 std::regex(stamp + R"(  Enter CSender::Run\(Sender\.cpp:99\)\r\n)" + stamp +
                                            R"(  Leave CSender::Run\(Sender\.cpp:99\)\r\n)")))
        << readFile(logDir() + "crashdesk_fun.log");
}

TEST_F(TraceLogTest, ScopeBegunBeforeTheLogOpenedWritesNoLeave) {
    {
        // Built while the function log is closed. The log is open when this scope ends, yet a
        // Leave without its Enter must not appear.
        TraceScope scope("Early", "e.cpp", 1);
        ASSERT_TRUE(OpenFunLog(wide(dir.path()).c_str()));
    }
    {
        TraceScope scope("Late", "l.cpp", 2);
        CloseFunLog();  // closed before the scope ends: no Leave either
    }
    // In this regex syntax the dot does not match a line break, so the pattern accepts a file of
    // exactly one line.
    EXPECT_TRUE(std::regex_match(readFile(logDir() + "crashdesk_fun.log"), std::regex(R"(.*  Enter Late\(l\.cpp:2\)\r\n)")))
        << readFile(logDir() + "crashdesk_fun.log");
}

TEST_F(TraceLogTest, FullLogIsRotatedAtTheFirstWrite) {
    ASSERT_EQ(mkdir(logDir().c_str(), 0755), 0);
    // 6,000,000 bytes is above the 5,242,880 at which rotation starts. The full log must replace
    // the older backup.
    const std::string old(6 * 1000 * 1000, 'o');
    ASSERT_TRUE(writeFile(logDir() + "crashdesk_trace.log", old));
    ASSERT_TRUE(writeFile(logDir() + "crashdesk_trace_bak.log", "older backup"));
    // The root is given with a trailing slash here and without one in other tests; both must lead
    // to the same folder.
    ASSERT_TRUE(OpenTraceLog(wide(dir.path() + "/").c_str()));
    EXPECT_EQ(readFile(logDir() + "crashdesk_trace.log").size(), old.size());  // nothing happens at opening
    WriteTraceLog(L"first", "Op", "a.cpp", 1);
    EXPECT_EQ(readFile(logDir() + "crashdesk_trace_bak.log"), old);
    const std::string now = readFile(logDir() + "crashdesk_trace.log");
    EXPECT_TRUE(std::regex_match(now, std::regex(R"([^\n]*  first\r\n)"))) << now.substr(0, 200);
}

TEST_F(TraceLogTest, RotatesOnlyOnceTheLimitIsReached) {
    ASSERT_EQ(mkdir(logDir().c_str(), 0755), 0);
    // One byte below the limit. The size is checked before a write, so the first line is still
    // appended and takes the file past the limit, and the second line triggers the rotation.
    ASSERT_TRUE(writeFile(logDir() + "crashdesk_fun.log", std::string(5242879, 'a')));
    ASSERT_TRUE(OpenFunLog(wide(dir.path()).c_str()));
    WriteFunLog(L"still here");
    EXPECT_FALSE(exists(logDir() + "crashdesk_fun_bak.log"));
    EXPECT_GT(readFile(logDir() + "crashdesk_fun.log").size(), 5242879u);
    WriteFunLog(L"rotated");
    EXPECT_GT(readFile(logDir() + "crashdesk_fun_bak.log").size(), 5242879u);
    EXPECT_TRUE(std::regex_match(readFile(logDir() + "crashdesk_fun.log"), std::regex(R"([^\n]*  rotated\r\n)")));
}

TEST_F(TraceLogTest, FailedBackupStillTruncates) {
    ASSERT_EQ(mkdir(logDir().c_str(), 0755), 0);
    ASSERT_TRUE(writeFile(logDir() + "crashdesk_trace.log", std::string(5242880, 'a')));
    // A folder where the backup should be: it can be neither deleted nor replaced.
    ASSERT_EQ(mkdir((logDir() + "crashdesk_trace_bak.log").c_str(), 0755), 0);
    // A file inside keeps the folder from being removed as an empty one. The log must be emptied
    // even without a backup, or it would keep growing past the limit.
    ASSERT_TRUE(writeFile(logDir() + "crashdesk_trace_bak.log/keep", "x"));
    ASSERT_TRUE(OpenTraceLog(wide(dir.path()).c_str()));
    WriteTraceLog(L"fresh", "Op", "a.cpp", 1);
    EXPECT_TRUE(std::regex_match(readFile(logDir() + "crashdesk_trace.log"), std::regex(R"([^\n]*  fresh\r\n)")));
}

TEST_F(TraceLogTest, UnopenableFolderLeavesTheLogClosed) {
    // A regular file takes the name of the log folder, so the folder cannot be made. Its 17 bytes
    // are the size expected at the end of the test.
    ASSERT_TRUE(writeFile(dir.file("crashdesk_exception"), "a file in the way"));
    EXPECT_FALSE(OpenTraceLog(wide(dir.path()).c_str()));
    EXPECT_FALSE(IsTraceLogOpen());
    WriteTraceLog(L"lost", "Op", "a.cpp", 1);
    EXPECT_EQ(GetLogFileSize(L""), 0);
    EXPECT_EQ(GetLogFileSize(wide(dir.file("missing"))), 0);
    EXPECT_EQ(GetLogFileSize(wide(dir.file("crashdesk_exception"))), 17);
}

TEST_F(TraceLogTest, HelpersWriteTheirLines) {
    ASSERT_TRUE(OpenTraceLog(wide(dir.path()).c_str()));
    ASSERT_TRUE(writeFile(dir.file("empty.bin"), ""));
    CrashdeskTraceFormat("Op", "a.cpp", 3, L"n=%d s=%ls", 5, L"t");
    EXPECT_EQ(Vexalo::FSecurity::GetBase64FileContent(dir.file("empty.bin")), "");
    ASSERT_EQ(mkdir(dir.file("tree").c_str(), 0755), 0);
    // Following this link would pull the whole file system into the archive. It must be skipped
    // with a log line, and the zip call still succeeds.
    ASSERT_EQ(symlink("/", dir.file("tree/up").c_str()), 0);
    EXPECT_TRUE(ZipFolder(dir.file("tree").c_str(), dir.file("out/tree.zip").c_str()));
    CloseTraceLog();
    const std::string text = readFile(logDir() + "crashdesk_trace.log");
    EXPECT_NE(text.find("Op(a.cpp:3)   n=5 s=t\r\n"), std::string::npos) << text;
    // The search stops at the colon, so that moving code within the logging source does not break
    // the test.
    EXPECT_NE(text.find("Vexalo::FSecurity::GetBase64FileContent(FSecurity.cpp:"), std::string::npos) << text;
    EXPECT_NE(text.find("  size is invalid or too big size:0\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("RecursiveAddFile(zipfunction.cpp:"), std::string::npos) << text;
    EXPECT_NE(text.find("  skipped link " + dir.file("tree/up") + "\r\n"), std::string::npos) << text;
}

// Without a report root in the settings the reports and the logs go into the user's data folder of the program
// whose reports they are (the reporter's own until it knows that program), never beside the reporter: its folder
// is shared by every user of the computer. What it makes there is the user's alone.
TEST_F(TraceLogTest, WithoutASettingTheUsersDataFolderOfTheProgramHoldsTheReports) {
    const char* saved = std::getenv("XDG_DATA_HOME");
    // Copied at once, because the setenv below may invalidate the pointer from getenv. Afterwards
    // `saved` serves just to tell whether the variable was set.
    const std::string savedData = saved ? saved : "";
    setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
    ASSERT_TRUE(writeFile(dir.file("none.ini"), "[OTHER]\nlogsize=10\n"));
    ASSERT_TRUE(writeFile(dir.file("set.ini"), "[CRASHDESKREPORTPATH]\ncrashdeskreportpath=" + dir.file("set") + "\n"));
    const std::string own = fs::read_symlink("/proc/self/exe").filename().string();
    EXPECT_EQ(GetReportRootDir(wide(dir.file("none.ini"))), wide(dir.file("data/" + own + "/")));
    // A root from the settings is returned as written, without the program's name or a trailing
    // slash.
    EXPECT_EQ(GetReportRootDir(wide(dir.file("set.ini"))), wide(dir.file("set")));
    // None of these can serve as a single folder name: empty, the dot names, and names with either
    // separator. They are ignored, so the default name stays in force.
    for (const wchar_t* ignored : {L"", L"..", L".", L"a/b", L"a\\b"}) SetReportProgram(ignored);
    EXPECT_EQ(GetUserReportRoot(), wide(dir.file("data/" + own + "/")));
    SetReportProgram(L"velkaro-win");
    EXPECT_EQ(GetReportRootDir(wide(dir.file("none.ini"))), wide(dir.file("data/velkaro-win/")));
    // With an empty umask, private permissions can come only from the modes the logging code sets
    // itself. The mask is restored before the ASSERT, so a failure does not leave it changed for
    // later tests.
    const mode_t mask = umask(0);
    const bool opened = OpenTraceLog(GetUserReportRoot().c_str());
    WriteTraceLog(L"line", "Op", "a.cpp", 1);
    CloseTraceLog();
    umask(mask);
    ASSERT_TRUE(opened);
    EXPECT_NE(readFile(dir.file("data/velkaro-win/crashdesk_exception/crashdesk_trace.log")).find("  line\r\n"),
              std::string::npos);
    EXPECT_EQ(velkaro::testkit::notPrivateUnder(dir.file("data")), std::vector<std::string>{});
    // A relative XDG_DATA_HOME does not count. With HOME gone as well there is no root left, which
    // is reported as an empty string.
    setenv("XDG_DATA_HOME", "relative", 1);
    const char* home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    unsetenv("HOME");
    EXPECT_EQ(GetUserReportRoot(), L"") << "no data folder of the user's";
    EXPECT_FALSE(OpenTraceLog(nullptr)) << "never the working folder";
    setenv("HOME", savedHome.c_str(), 1);
    // The program name lasts for the whole process, so it is set back for the tests that follow.
    SetReportProgram(wide(own));
    if (saved) {
        setenv("XDG_DATA_HOME", savedData.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
}

}  // namespace
