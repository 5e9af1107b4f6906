// The reporter's function and trace logs: formats, scopes, rotation and failures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <string>

#include "Vexalo/FSecurity.h"
#include "Vexalo/FString.h"
#include "zipfunction.h"
#include "Vexalo/TraceLog.h"
#include "testkit/tempdir.h"

namespace {

using velkaro::testkit::readFile;
using velkaro::testkit::TempDir;
using velkaro::testkit::writeFile;

std::wstring wide(const std::string& s) { return Vexalo::FString::Utf8ToWide(s); }

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Each test leaves both logs closed.
class TraceLogTest : public ::testing::Test {
protected:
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
        TraceScope scope("CSender::Run", "src\\app\\Sender.cpp", 99);
    }
    CloseTraceLog();
    CloseFunLog();
    WriteTraceLog(L"after close", "Op", "a.cpp", 1);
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
        TraceScope scope("Early", "e.cpp", 1);
        ASSERT_TRUE(OpenFunLog(wide(dir.path()).c_str()));
    }
    {
        TraceScope scope("Late", "l.cpp", 2);
        CloseFunLog();  // closed before the scope ends: no Leave either
    }
    EXPECT_TRUE(std::regex_match(readFile(logDir() + "crashdesk_fun.log"), std::regex(R"(.*  Enter Late\(l\.cpp:2\)\r\n)")))
        << readFile(logDir() + "crashdesk_fun.log");
}

TEST_F(TraceLogTest, FullLogIsRotatedAtTheFirstWrite) {
    ASSERT_EQ(mkdir(logDir().c_str(), 0755), 0);
    const std::string old(6 * 1000 * 1000, 'o');
    ASSERT_TRUE(writeFile(logDir() + "crashdesk_trace.log", old));
    ASSERT_TRUE(writeFile(logDir() + "crashdesk_trace_bak.log", "older backup"));
    ASSERT_TRUE(OpenTraceLog(wide(dir.path() + "/").c_str()));
    EXPECT_EQ(readFile(logDir() + "crashdesk_trace.log").size(), old.size());  // nothing happens at opening
    WriteTraceLog(L"first", "Op", "a.cpp", 1);
    EXPECT_EQ(readFile(logDir() + "crashdesk_trace_bak.log"), old);
    const std::string now = readFile(logDir() + "crashdesk_trace.log");
    EXPECT_TRUE(std::regex_match(now, std::regex(R"([^\n]*  first\r\n)"))) << now.substr(0, 200);
}

TEST_F(TraceLogTest, RotatesOnlyOnceTheLimitIsReached) {
    ASSERT_EQ(mkdir(logDir().c_str(), 0755), 0);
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
    ASSERT_TRUE(writeFile(logDir() + "crashdesk_trace_bak.log/keep", "x"));
    ASSERT_TRUE(OpenTraceLog(wide(dir.path()).c_str()));
    WriteTraceLog(L"fresh", "Op", "a.cpp", 1);
    EXPECT_TRUE(std::regex_match(readFile(logDir() + "crashdesk_trace.log"), std::regex(R"([^\n]*  fresh\r\n)")));
}

TEST_F(TraceLogTest, UnopenableFolderLeavesTheLogClosed) {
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
    ASSERT_EQ(symlink("/", dir.file("tree/up").c_str()), 0);
    EXPECT_TRUE(ZipFolder(dir.file("tree").c_str(), dir.file("out/tree.zip").c_str()));
    CloseTraceLog();
    const std::string text = readFile(logDir() + "crashdesk_trace.log");
    EXPECT_NE(text.find("Op(a.cpp:3)   n=5 s=t\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Vexalo::FSecurity::GetBase64FileContent(FSecurity.cpp:"), std::string::npos) << text;
    EXPECT_NE(text.find("  size is invalid or too big size:0\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("RecursiveAddFile(zipfunction.cpp:"), std::string::npos) << text;
    EXPECT_NE(text.find("  skipped link " + dir.file("tree/up") + "\r\n"), std::string::npos) << text;
}

}  // namespace
