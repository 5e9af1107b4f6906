// The media log table: file mode (files read back), callback mode (the host function's level, tag and line),
// switching between them, parameter updates and out-of-range indexes.
#include "media_log.h"

#include <gtest/gtest.h>

#include "testkit/tempdir.h"
#include <stdarg.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One call of the host function. The texts are copied, so they can be examined after the call has
// returned.
struct HostLine {
    unsigned int level;
    std::string module;
    std::string text;
};
// Needed because LoggingWhileSwitching logs from a second thread while the host function is
// installed.
std::mutex g_host_mutex;
std::vector<HostLine> g_host_lines;

// Stands in for the host's printf-style log function. Text beyond 8191 characters is cut off by
// vsnprintf, and a null module is stored as an empty string.
void host_log(unsigned int level, const char* module, const char* format, ...) {
    char buf[8192];
    va_list args;
    va_start(args, format);
    vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(g_host_mutex);
    g_host_lines.push_back({level, module ? module : "", buf});
}

// Returns the whole file; one that cannot be opened reads as an empty string.
std::string read_file(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The log table belongs to the process and outlives each test, so the fixture resets its three
// indexes by hand.
class MediaLog : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = tmp_.path();
        // Every index closed and back in file mode (a file-mode switch without a folder only sets the mode).
        for (uint32_t i = 0; i < 3; ++i) {
            // Both calls are needed: switching off closes the logger and drops the function but
            // keeps the mode, so a callback-mode test would leave mode 1 behind. The second call
            // sets mode 0 and returns -1 without opening anything.
            MediaLogSwitch(i, false, nullptr, 0, 0, -1, -1, nullptr, 0);
            MediaLogSwitch(i, true, nullptr, 0, 0, -1, -1, nullptr, 0);
        }
        std::lock_guard<std::mutex> lock(g_host_mutex);
        g_host_lines.clear();
    }
    void TearDown() override {
        // Closes the log files before tmp_ is destroyed, which happens only after TearDown.
        for (uint32_t i = 0; i < 3; ++i) MediaLogSwitch(i, false, nullptr, 0, 0, -1, -1, nullptr, 0);
    }
    // A folder of this process: two runs of the program side by side would share a named one.
    velkaro::testkit::TempDir tmp_;
    fs::path dir_;
};

TEST_F(MediaLog, FileModeOpensTheIndexFileUnderTheFolder) {
    const std::string folder = dir_.string();  // no trailing slash
    // The two calls show that the folder works with and without a trailing slash. A level of -1 on
    // a newly opened logger gives level 2, which lets Error and Info through and drops Debug.
    ASSERT_EQ(MediaLogSwitch(1, true, folder.c_str(), 1024, 2, -1, -1, nullptr, 0), 0);
    ASSERT_EQ(MediaLogSwitch(2, true, (folder + "/").c_str(), 1024, 2, -1, -1, nullptr, 0), 0);
    ASSERT_NE(MediaLogGetHandle(1), nullptr);
    ASSERT_NE(MediaLogGetHandle(2), nullptr);
    EXPECT_EQ(MediaLogGetMode(1), 0);
    MEDIA_LOG(1, MediaLogLevel::Info, "video line %d", 41);
    MEDIA_LOG(2, MediaLogLevel::Error, "trace line %s", "x");
    MEDIA_LOG(1, MediaLogLevel::Debug, "debug line hidden at level 2");
    // Lines can still be buffered, so the tests flush before they read a file.
    MediaLogFlushLogToFile(1);
    MediaLogFlushLogToFile(2);
    const std::string video = read_file(dir_ / "kelto_video.log");
    const std::string trace = read_file(dir_ / "kelto_videotrace.log");
    EXPECT_NE(video.find("video line 41"), std::string::npos) << video;
    EXPECT_EQ(video.find("debug line hidden"), std::string::npos);
    EXPECT_NE(trace.find("trace line x"), std::string::npos) << trace;
    // In file mode nothing reaches the host function.
    EXPECT_EQ(g_host_lines.size(), 0u);
    // Switched off, both files are closed; switched on again, the lines go on in the same files.
    ASSERT_EQ(velkaro::testkit::openFilesUnder(dir_.string()).size(), 2u);
    for (uint32_t i : {1u, 2u}) ASSERT_EQ(MediaLogSwitch(i, false, nullptr, 0, 0, -1, -1, nullptr, 0), 0);
    EXPECT_TRUE(velkaro::testkit::openFilesUnder(dir_.string()).empty());
    ASSERT_EQ(MediaLogSwitch(1, true, folder.c_str(), 1024, 2, -1, -1, nullptr, 0), 0);
    MEDIA_LOG(1, MediaLogLevel::Info, "video line %d", 42);
    MediaLogFlushLogToFile(1);
    const std::string again = read_file(dir_ / "kelto_video.log");
    EXPECT_NE(again.find("video line 41"), std::string::npos) << again;
    EXPECT_NE(again.find("video line 42"), std::string::npos) << again;
}

TEST_F(MediaLog, LevelMinusOneKeepsTheLevelOfAnOpenLogger) {
    const std::string folder = dir_.string();
    // Sets level 3 explicitly, which includes Debug. The next call passes -1; if that fell back to
    // level 2, the Debug line would be missing.
    ASSERT_EQ(MediaLogSwitch(1, true, folder.c_str(), 1024, 2, 3, -1, nullptr, 0), 0);
    ASSERT_EQ(MediaLogSwitch(1, true, folder.c_str(), 1024, 2, -1, -1, nullptr, 0), 0);
    MEDIA_LOG(1, MediaLogLevel::Debug, "debug kept at level 3");
    // Paused: nothing is written; resumed: written again.
    ASSERT_EQ(MediaLogSwitch(1, true, folder.c_str(), 1024, 2, -1, 1, nullptr, 0), 0);
    MEDIA_LOG(1, MediaLogLevel::Error, "while paused");
    // The argument after the level controls pausing: 1 pauses, 0 resumes, and -1, used elsewhere,
    // leaves the state alone. The line logged while paused is dropped, not delivered later.
    ASSERT_EQ(MediaLogSwitch(1, true, folder.c_str(), 1024, 2, -1, 0, nullptr, 0), 0);
    MEDIA_LOG(1, MediaLogLevel::Error, "after resume");
    MediaLogFlushLogToFile(1);
    const std::string video = read_file(dir_ / "kelto_video.log");
    EXPECT_NE(video.find("debug kept at level 3"), std::string::npos) << video;
    EXPECT_EQ(video.find("while paused"), std::string::npos);
    EXPECT_NE(video.find("after resume"), std::string::npos);
}

TEST_F(MediaLog, CallbackModeHandsLinesToTheHost) {
    ASSERT_EQ(MediaLogSwitch(1, true, nullptr, 0, 0, -1, -1, host_log, 1), 0);
    EXPECT_EQ(MediaLogGetMode(1), 1);
    EXPECT_EQ(MediaLogGetFunc(1), host_log);
    const MediaLogLevel levels[] = {MediaLogLevel::Error, MediaLogLevel::Warning, MediaLogLevel::Info,
                                    MediaLogLevel::Debug};
    // All four levels arrive, Debug included, although no level was set. The %% must reach the
    // host as a single percent sign.
    for (MediaLogLevel l : levels) MEDIA_LOG(1, l, "host %d%%", 7);
    ASSERT_EQ(g_host_lines.size(), 4u);
    // The levels arrive as syslog severities: 3 error, 4 warning, 6 info, 7 debug.
    const unsigned int want[] = {3, 4, 6, 7};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(g_host_lines[i].level, want[i]);
        EXPECT_EQ(g_host_lines[i].module, "KeltoVideo");
        EXPECT_NE(g_host_lines[i].text.find("host 7%"), std::string::npos) << g_host_lines[i].text;
        // TestBody is the function that TEST_F generates around this code; the log macro puts the
        // calling function's name into the text.
        EXPECT_NE(g_host_lines[i].text.find("TestBody:"), std::string::npos) << g_host_lines[i].text;
    }
}

TEST_F(MediaLog, CallbackModeLeavesTheFileLoggerOpenButIdle) {
    const std::string folder = dir_.string();
    ASSERT_EQ(MediaLogSwitch(1, true, folder.c_str(), 1024, 2, -1, -1, nullptr, 0), 0);
    // Kept to compare the pointer later: the same address means that the logger was neither closed
    // nor replaced by the mode changes.
    Pennor* logger = MediaLogGetHandle(1);
    ASSERT_EQ(MediaLogSwitch(1, true, nullptr, 0, 0, -1, -1, host_log, 1), 0);
    EXPECT_EQ(MediaLogGetHandle(1), logger);
    MEDIA_LOG(1, MediaLogLevel::Error, "to the host only");
    MediaLogFlushLogToFile(1);
    // The file exists and is open, but while a host function is installed the line goes there
    // alone.
    EXPECT_EQ(read_file(dir_ / "kelto_video.log").find("to the host only"), std::string::npos);
    EXPECT_EQ(g_host_lines.size(), 1u);
    // Mode 1 with a null function: statements fall through to the open logger.
    ASSERT_EQ(MediaLogSwitch(1, true, nullptr, 0, 0, -1, -1, nullptr, 1), 0);
    MEDIA_LOG(1, MediaLogLevel::Error, "falls to the file");
    MediaLogFlushLogToFile(1);
    EXPECT_NE(read_file(dir_ / "kelto_video.log").find("falls to the file"), std::string::npos);
    EXPECT_EQ(g_host_lines.size(), 1u);
    // Back to file mode: the same logger again.
    ASSERT_EQ(MediaLogSwitch(1, true, folder.c_str(), 1, 1, -1, -1, nullptr, 0), 0);
    // The changed size arguments do not cause a new logger to be opened either.
    EXPECT_EQ(MediaLogGetHandle(1), logger);
}

TEST_F(MediaLog, SwitchingOffForgetsLoggerAndFunctionButKeepsTheMode) {
    ASSERT_EQ(MediaLogSwitch(2, true, nullptr, 0, 0, -1, -1, host_log, 1), 0);
    ASSERT_EQ(MediaLogSwitch(2, false, nullptr, 0, 0, -1, -1, nullptr, 0), 0);
    // The call that switched off passed mode 0, yet 1 remains: that argument has no effect when
    // switching off.
    EXPECT_EQ(MediaLogGetMode(2), 1);
    EXPECT_EQ(MediaLogGetFunc(2), nullptr);
    EXPECT_EQ(MediaLogGetHandle(2), nullptr);
    // With neither a function nor a logger left, the statement is dropped without an error.
    MEDIA_LOG(2, MediaLogLevel::Error, "nowhere");
    EXPECT_TRUE(g_host_lines.empty());
}

TEST_F(MediaLog, FileModeNeedsAFolder) {
    EXPECT_EQ(MediaLogSwitch(1, true, nullptr, 0, 0, -1, -1, nullptr, 0), -1);
    EXPECT_EQ(MediaLogSwitch(1, true, "", 0, 0, -1, -1, nullptr, 0), -1);
    EXPECT_EQ(MediaLogGetHandle(1), nullptr);
    // A folder that cannot hold a file: no logger, still 0.
    const std::string blocked = (dir_ / "file_not_folder").string();
    // The temporary stream closes at the end of the statement, so a regular file stands where the
    // folder should be before the switch is called.
    std::ofstream(blocked) << "x";
    // Only a null or empty folder gives -1. A failure to open the file is not reported by the
    // result, so a caller has to look at the handle.
    EXPECT_EQ(MediaLogSwitch(1, true, blocked.c_str(), 0, 0, -1, -1, nullptr, 0), 0);
    MEDIA_LOG(1, MediaLogLevel::Error, "no crash without a file");
}

TEST_F(MediaLog, UpdateParams) {
    EXPECT_EQ(MediaLogUpdateParams(1, 2, 100), -1);  // no logger
    const std::string folder = dir_.string();
    ASSERT_EQ(MediaLogSwitch(1, true, folder.c_str(), 1024, 2, -1, -1, nullptr, 0), 0);
    // 20000 KB asked: the file is rotated once it holds 10240 KB, at the first line written after that.
    EXPECT_EQ(MediaLogUpdateParams(1, 2, 20000), 0);
    const std::string line(15000, 'x');
    constexpr uintmax_t kCap = 10240 * 1024;
    // The lines are 15000 characters each and the cap is 10485760 bytes, so 700 lines are enough
    // to pass it. The loop writes 702, so that at least one line follows and triggers the
    // rotation.
    for (uintmax_t written = 0; written < kCap + 2 * line.size(); written += line.size()) {
        MEDIA_LOG(1, MediaLogLevel::Error, "%s", line.c_str());
    }
    MediaLogFlushLogToFile(1);
    const fs::path backup = dir_ / "kelto_video_1.log";
    ASSERT_TRUE(fs::exists(backup)) << fs::file_size(dir_ / "kelto_video.log");
    // The size is checked before a line is written, so the backup reaches the cap and exceeds it
    // by less than one line; the 200 bytes allow for the prefix of that line.
    EXPECT_GE(fs::file_size(backup), kCap);
    EXPECT_LT(fs::file_size(backup), kCap + line.size() + 200);
    EXPECT_LT(fs::file_size(dir_ / "kelto_video.log"), kCap / 10) << "a new file after the rotation";
    // The level applies too.
    EXPECT_EQ(MediaLogUpdateParams(1, 3, 5000), 0);
    MEDIA_LOG(1, MediaLogLevel::Debug, "debug after update");
    MediaLogFlushLogToFile(1);
    EXPECT_NE(read_file(dir_ / "kelto_video.log").find("debug after update"), std::string::npos);
    ASSERT_EQ(MediaLogSwitch(2, true, nullptr, 0, 0, -1, -1, host_log, 1), 0);
    // There is no logger here either, but in callback mode that counts as success, unlike the -1
    // at the start.
    EXPECT_EQ(MediaLogUpdateParams(2, 3, 100), 0);  // callback mode: nothing to change
}

TEST_F(MediaLog, IndexesAboveTwoDoNothing) {
    EXPECT_EQ(MediaLogGetHandle(3), nullptr);
    EXPECT_EQ(MediaLogGetFunc(3), nullptr);
    EXPECT_EQ(MediaLogGetMode(3), 0);
    EXPECT_EQ(MediaLogGetTag(3), nullptr);
    // The other arguments are usable, so the index alone causes the refusal.
    EXPECT_EQ(MediaLogSwitch(3, true, dir_.string().c_str(), 0, 0, -1, -1, host_log, 1), -1);
    EXPECT_EQ(MediaLogUpdateParams(3, 1, 1), -1);
    MediaLogFlushLogToFile(3);
    MEDIA_LOG(3, MediaLogLevel::Error, "dropped");
    EXPECT_TRUE(g_host_lines.empty());
    EXPECT_STREQ(MediaLogGetTag(0), "KeltoAudio");
    EXPECT_STREQ(MediaLogGetTag(1), "KeltoVideo");
    EXPECT_STREQ(MediaLogGetTag(2), "KeltoVideoTrace");
}

// Checks no output: the test passes if the writer and the switching thread neither crash nor block
// each other.
TEST_F(MediaLog, LoggingWhileSwitching) {
    const std::string folder = dir_.string();
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        while (!stop) MEDIA_LOG(1, MediaLogLevel::Error, "busy");
    });
    for (int i = 0; i < 200; ++i) {
        // Every third round selects callback mode with a null function, the others file mode. The
        // next call then alternates between installing host_log and switching off, so the writer
        // meets each state.
        MediaLogSwitch(1, true, folder.c_str(), 1024, 2, -1, -1, nullptr, i % 3 == 0 ? 1 : 0);
        MediaLogSwitch(1, i % 2 == 0, folder.c_str(), 1024, 2, -1, -1, host_log, 1);
    }
    // Must come before the join, since the writer loops until it sees the flag.
    stop = true;
    writer.join();
}

}  // namespace
