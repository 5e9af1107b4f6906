// The two log back ends and the log switches: the host's function, the service's own file read back from a
// temporary folder, and the rules of MEDIA_SetLog and MEDIA_SetSupportLog.
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <string>
#include <thread>

#include "MediaFrame.h"
#include "kelto_call_mediaservice.h"
#include "media_test_support.h"
#include "testkit/tempdir.h"

using mediatest::HostLog;

namespace {

class MediaLogTest : public ::testing::Test {
protected:
    void SetUp() override { HostLog::Get().Clear(); }
    void TearDown() override { mediatest::StopLog(); }
    static _MediaSetLog Record(uint32_t on, int8_t mode, MEDIA_LOG_PRINT_FUNC fn, const std::string& path) {
        _MediaSetLog log{};
        log.ulSwitch = on;
        log.cMode = mode;
        log.pfnLog = fn;
        strncpy(log.acPath, path.c_str(), sizeof(log.acPath) - 1);
        log.cLevel = -1;
        return log;
    }
    static std::string ReadFile(const std::string& path) { return velkaro::testkit::readFile(path); }
};

TEST_F(MediaLogTest, SetLogRefusals) {
    EXPECT_EQ(3, MEDIA_SetLog(nullptr));
    _MediaSetLog noFunction = Record(1, 1, nullptr, "");
    EXPECT_EQ(3, MEDIA_SetLog(&noFunction));
    noFunction.ulSwitch = 0;
    EXPECT_EQ(0, MEDIA_SetLog(&noFunction)) << "switched off, the same record is accepted";
    _MediaSetLog longPath = Record(1, 0, nullptr, "");
    memset(longPath.acPath, 'a', sizeof(longPath.acPath)); // 256 characters, no terminator
    EXPECT_EQ(3, MEDIA_SetLog(&longPath));
}

TEST_F(MediaLogTest, CallerFunctionGetsEveryLineWithItsLevel) {
    _MediaSetLog log = Record(1, 1, HostLog::Print, "");
    ASSERT_EQ(0, MEDIA_SetLog(&log));
    HostLog::Get().Clear();
    MEDIA_LOG(MEDIA_LOG_ERR, "err line %d", 1);
    MEDIA_LOG(MEDIA_LOG_WARN, "warn line");
    MEDIA_LOG(MEDIA_LOG_INFO, "info line");
    MEDIA_LOG(MEDIA_LOG_DEBUG, "debug line");
    struct Want {
        const char* text;
        unsigned level;
    };
    for (Want w : {Want{"err line 1", 3}, Want{"warn line", 4}, Want{"info line", 6}, Want{"debug line", 7}}) {
        SCOPED_TRACE(w.text);
        auto lines = HostLog::Get().With(w.text);
        ASSERT_EQ(1u, lines.size());
        EXPECT_EQ(w.level, lines[0].level);
        EXPECT_EQ("MediaService", lines[0].module);
        EXPECT_NE(std::string::npos, lines[0].text.find("TestBody:")) << lines[0].text;
    }
    // Switching off clears the function but keeps mode 1: lines are dropped, no file is opened.
    _MediaSetLog off = Record(0, 0, nullptr, "");
    ASSERT_EQ(0, MEDIA_SetLog(&off));
    HostLog::Get().Clear();
    MEDIA_LOG(MEDIA_LOG_ERR, "after off");
    EXPECT_TRUE(HostLog::Get().Lines().empty());
    EXPECT_EQ(1, GetMediaServiceGlobal()->m_iLogMode);
    EXPECT_EQ(nullptr, GetMediaServiceGlobal()->m_pLog.load());
}

TEST_F(MediaLogTest, ServiceLogFileInTheCallersFolder) {
    velkaro::testkit::TempDir dir;
    for (const std::string& path : {dir.path() + "/logs", dir.path() + "/logs/"}) {
        SCOPED_TRACE(path);
        _MediaSetLog log = Record(1, 0, nullptr, path);
        log.cLevel = 3;
        ASSERT_EQ(0, MEDIA_SetLog(&log));
        EXPECT_STREQ((dir.path() + "/logs/").c_str(), g_FastMediaLogParams.acLogFolder);
        MEDIA_LOG(MEDIA_LOG_DEBUG, "a debug line for %s", "the file");
        mediaframe::Service().OnLogFlush();
        std::string text = ReadFile(dir.path() + "/logs/kelto_mediaservice.log");
        EXPECT_NE(std::string::npos, text.find("a debug line for the file"));
        EXPECT_NE(std::string::npos, text.find("[MediaService]"));
        EXPECT_NE(std::string::npos, text.find("Open log sucess!"));
        _MediaSetLog off = Record(0, 0, nullptr, "");
        ASSERT_EQ(0, MEDIA_SetLog(&off));
        EXPECT_TRUE(velkaro::testkit::openFilesUnder(dir.path()).empty()) << "switched off, the file is closed";
    }
}

// Traces on another thread go on while the host switches the file log on and off: each reads the log as the
// switch leaves it, and a trace that read it just before it closed writes nothing.
TEST_F(MediaLogTest, TracesRunWhileTheLogIsSwitched) {
    velkaro::testkit::TempDir dir;
    std::atomic<bool> stop{false};
    std::atomic<int> traces{0};
    std::thread writer([&] {
        while (!stop.load()) {
            MediaTrace trace(__func__, __FILE__, __LINE__);
            MEDIA_LOG(MEDIA_LOG_ERR, "busy %d", traces.fetch_add(1));
        }
    });
    for (int i = 0; i < 50; ++i) {
        _MediaSetLog on = Record(1, 0, nullptr, dir.path());
        on.cLevel = 3;
        ASSERT_EQ(0, MEDIA_SetLog(&on));
        const int seen = traces.load();
        ASSERT_TRUE(mediatest::WaitFor([&] { return traces.load() > seen + 2; }));
        _MediaSetLog off = Record(0, 0, nullptr, "");
        ASSERT_EQ(0, MEDIA_SetLog(&off));
    }
    stop = true;
    writer.join();
    EXPECT_TRUE(velkaro::testkit::openFilesUnder(dir.path()).empty());
    EXPECT_NE(std::string::npos, ReadFile(dir.path() + "/kelto_mediaservice.log").find("busy"));
}

TEST_F(MediaLogTest, SetLogDefaultsSizesAndLevels) {
    velkaro::testkit::TempDir dir;
    struct Case {
        const char* name;
        uint32_t size;
        uint32_t count;
        int8_t level;
        uint32_t wantKB;
        uint32_t wantCount;
        int32_t wantLevel;
    };
    const Case cases[] = {
        {"defaults", 0, 0, -1, 5120, 2, -1},
        {"level 4 kept default", 0, 0, 4, 5120, 2, -1},
        {"size in MB, count, level", 10, 3, 1, 10240, 3, 1},
        {"level 0", 1, 0, 0, 1024, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _MediaSetLog log = Record(1, 0, nullptr, dir.path());
        log.ulSizeMB = c.size;
        log.ulFileCount = c.count;
        log.cLevel = c.level;
        ASSERT_EQ(0, MEDIA_SetLog(&log));
        EXPECT_EQ(c.wantKB, g_FastMediaLogParams.uiMaxSizeKB);
        EXPECT_EQ(c.wantCount, g_FastMediaLogParams.uiFileCount);
        EXPECT_EQ(c.wantLevel, g_FastMediaLogParams.iLevel);
        EXPECT_EQ(1u, g_FastMediaLogParams.uiSwitch);
        _MediaSetLog off = Record(0, 0, nullptr, "");
        ASSERT_EQ(0, MEDIA_SetLog(&off));
    }
}

TEST_F(MediaLogTest, SupportLogRules) {
    _MediaSetLog capture = Record(1, 1, HostLog::Print, "");
    ASSERT_EQ(0, MEDIA_SetLog(&capture));
    EXPECT_EQ(3, MEDIA_SetSupportLog(nullptr));
    EXPECT_TRUE(HostLog::Get().Has("pstSetLog is null!"));

    struct Case {
        const char* name;
        int32_t audioLevel, audioSize;
        int8_t trace;
        int32_t videoLevel, videoSize;
        MediaVimoLogParams want;
    };
    const Case cases[] = {
        {"audio level 0 keeps the size", 0, 10, 1, 2, 7, {0, 5, 1, 2, 7}},
        {"negative trace is 0", 3, 4, -2, 0, 0, {3, 4, 0, 0, 5}},
        {"negative video size kept default", 1, 1, 0, 1, -3, {1, 1, 0, 1, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _MediaSupportLog log{};
        strcpy(log.acPath, "/tmp/engines");
        log.iAudioLogLevel = c.audioLevel;
        log.iAudioLogSizeMB = c.audioSize;
        log.cAudioTrace = c.trace;
        log.iVideoLogLevel = c.videoLevel;
        log.iVideoLogSizeMB = c.videoSize;
        ASSERT_EQ(0, MEDIA_SetSupportLog(&log));
        EXPECT_EQ(c.want.iAudioLogLevel, g_VIMOLogParams.iAudioLogLevel);
        EXPECT_EQ(c.want.iAudioMaxSize, g_VIMOLogParams.iAudioMaxSize);
        EXPECT_EQ(c.want.iAudioTrace, g_VIMOLogParams.iAudioTrace);
        EXPECT_EQ(c.want.iVideoLogLevel, g_VIMOLogParams.iVideoLogLevel);
        EXPECT_EQ(c.want.iVideoMaxSize, g_VIMOLogParams.iVideoMaxSize);
        EXPECT_EQ("/tmp/engines/", mediaframe::Service().GetLogPath());
    }
    EXPECT_TRUE(HostLog::Get().Has("audio(level:0, size:5, trace:1), video(level:2, size:7), path:/tmp/engines/"));
}

TEST_F(MediaLogTest, UpdateParamsCapsTheSize) {
    velkaro::testkit::TempDir dir;
    _MediaSetLog log = Record(1, 0, nullptr, dir.path());
    ASSERT_EQ(0, MEDIA_SetLog(&log));
    mediaframe::Service().OnLogUpdateParams(3, 20000);
    mediaframe::Service().OnLogUpdateParams(4, 100);
    mediaframe::Service().OnLogFlush();
    std::string text = ReadFile(dir.path() + "/kelto_mediaservice.log");
    EXPECT_NE(std::string::npos, text.find("log params has been changed to [loglevel:3 maxsize:10240 KB]"));
    EXPECT_NE(std::string::npos, text.find("input param is invalid!"));
}

} // namespace
