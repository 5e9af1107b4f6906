// The four log files: argument checks, file names, routing by module tag, updates and the replaceable trace
// function.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "kelto_call_mediaservice.h"
#include "pennor/Pennor.h"
#include "sarvo_internal.h"
#include "sarvo_test_support.h"
#include "testkit/pulse.h"
#include "testkit/tempdir.h"

using velkaro::testkit::readFile;
using velkaro::testkit::TempDir;

namespace {

std::vector<std::string> g_captured;

void CaptureTrace(const char* module, uint32_t, const char*, const char*, int32_t, const char* format,
                  va_list args) {
    char line[512];
    std::vsnprintf(line, sizeof(line), format, args);
    g_captured.push_back(std::string(module) + "|" + line);
}

const char* const kFiles[4] = {"kelto_sarvoclient.log", "kelto_sarvoclient_control.log",
                               "kelto_sarvoclient_http.log", "kelto_sarvoclient_api.log"};

std::string ReadLog(const TempDir& dir, int index) {
    Pennor_FlushLog(SarvoCM_GetLogHandle(static_cast<uint32_t>(index)));
    return readFile(dir.file(kFiles[index]));
}

class SarvoLogTest : public ::testing::Test {
protected:
    void TearDown() override {
        kelto_sarvo_client_log_stop();
        SarvoCM_CloseMediaLogs();
        g_captured.clear();
    }
};

}  // namespace

TEST_F(SarvoLogTest, RefusesBadArguments) {
    TempDir dir;
    std::string longPath = dir.path() + "/" + std::string(229 - dir.path().size() - 1, 'a');
    ASSERT_EQ(longPath.size(), 229u);
    struct Case {
        const char* name;
        uint32_t level, count;
        const char* path;
    } cases[] = {
        {"count 0", 3, 0, dir.path().c_str()},   {"count 129", 3, 129, dir.path().c_str()},
        {"level 4", 4, 3, dir.path().c_str()},   {"null path", 3, 3, nullptr},
        {"empty path", 3, 3, ""},                {"229 characters", 3, 3, longPath.c_str()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kelto_sarvo_client_set_log_params(c.level, 1024, c.count, c.path), SARVO_ERR_INVALID_PARAM);
        EXPECT_EQ(kelto_sarvo_client_log_start(c.level, 1024, c.count, c.path), SARVO_ERR_INVALID_PARAM);
        EXPECT_FALSE(SarvoCM_IsLogStart());
    }
}

TEST_F(SarvoLogTest, AcceptsLimits) {
    for (uint32_t count : {1u, 128u}) {
        SCOPED_TRACE(count);
        TempDir dir;
        EXPECT_EQ(kelto_sarvo_client_log_start(3, 1024, count, dir.path().c_str()), SARVO_OK);
        EXPECT_TRUE(SarvoCM_IsLogStart());
        EXPECT_EQ(kelto_sarvo_client_log_stop(), SARVO_OK);
        EXPECT_FALSE(SarvoCM_IsLogStart());
    }
    TempDir dir;
    std::string path = dir.path() + "/" + std::string(228 - dir.path().size() - 1, 'b');
    ASSERT_EQ(path.size(), 228u);
    EXPECT_EQ(kelto_sarvo_client_set_log_params(3, 1024, 3, path.c_str()), SARVO_OK);
    EXPECT_TRUE(SarvoCM_IsLogStart());
}

TEST_F(SarvoLogTest, TheMediaServiceLogJoinsInTheSameFolder) {
    TempDir dir;
    ASSERT_EQ(SARVO_OK, kelto_sarvo_client_set_log_params(2, 3072, 2, dir.path().c_str()));
    SarvoCM_CloseMediaLogs();
    std::string media = readFile(dir.file("kelto_mediaservice.log"));
    // Handed on as 3 MB, which the service keeps as 3,072 KB.
    EXPECT_NE(std::string::npos, media.find("switch:1, mode:0")) << media;
    EXPECT_NE(std::string::npos, media.find("size:3072, file num:2, level:2")) << media;
    std::string data = ReadLog(dir, 0);
    EXPECT_NE(std::string::npos, data.find("[MEDIA_SetLog]switch:1, mode:0")) << data;
    EXPECT_NE(std::string::npos, data.find("MEDIA_CloseLog ok")) << data;
}

TEST(SarvoMediaLog, RefusesAPathItCannotHandOn) {
    EXPECT_EQ(SARVO_ERR_INVALID_PARAM, SarvoCM_SetMediaLogParams(1, 3, 1024, 1, nullptr));
    std::string longPath(256, 'a');
    EXPECT_EQ(SARVO_ERR_INVALID_PARAM, SarvoCM_SetMediaLogParams(1, 3, 1024, 1, longPath.c_str()));
}

TEST_F(SarvoLogTest, FilesAndRoutingByTag) {
    for (const char* suffix : {"", "/"}) {
        SCOPED_TRACE(suffix);
        TempDir dir;
        ASSERT_EQ(kelto_sarvo_client_log_start(3, 1024, 3, (dir.path() + suffix).c_str()), SARVO_OK);
        SARVO_LOG("DATA", SARVO_LOG_INF, "data line %d", 1);
        SARVO_LOG("CONTROL", SARVO_LOG_INF, "control line");
        SARVO_LOG("HTTP", SARVO_LOG_INF, "http line");
        SARVO_LOG("API", SARVO_LOG_INF, "api line");
        SARVO_LOG("OTHER", SARVO_LOG_INF, "dropped line");
        const char* expect[4] = {"data line 1", "control line", "http line", "api line"};
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(kFiles[i]);
            std::string text = ReadLog(dir, i);
            EXPECT_NE(text.find(expect[i]), std::string::npos) << text;
            EXPECT_EQ(text.find("dropped line"), std::string::npos);
            for (int j = 0; j < 4; ++j) {
                if (j != i) {
                    EXPECT_EQ(text.find(expect[j]), std::string::npos) << text;
                }
            }
        }
        EXPECT_EQ(readFile(dir.file("/kelto_sarvoclient.log")), readFile(dir.file("kelto_sarvoclient.log")));
        kelto_sarvo_client_log_stop();
    }
}

TEST_F(SarvoLogTest, StartWhileOpenUpdatesAndCapsSize) {
    TempDir dir;
    ASSERT_EQ(kelto_sarvo_client_log_start(3, 1024, 3, dir.path().c_str()), SARVO_OK);
    int handle = SarvoCM_GetLogHandle(0);
    EXPECT_EQ(kelto_sarvo_client_set_log_params(2, 20000, 3, dir.path().c_str()), SARVO_OK);
    EXPECT_EQ(SarvoCM_GetLogHandle(0), handle);
    std::string text = ReadLog(dir, 0);
    EXPECT_NE(text.find("log[0]'s params is updated to [level:2 maxsizeKB:10240 KB]"), std::string::npos) << text;
}

TEST_F(SarvoLogTest, PartlyOpenLogsRefuseAStart) {
    TempDir dir;
    SarvoCM_SetLogHandle(2, 12345);
    EXPECT_EQ(SarvoCM_LogStart(3, 1024, 3, dir.path().c_str()), SARVO_ERR);
    EXPECT_EQ(SarvoCM_GetLogHandle(0), 0);
    SarvoCM_SetLogHandle(2, 0);
}

TEST_F(SarvoLogTest, HandleAccessors) {
    EXPECT_EQ(SarvoCM_SetLogHandle(4, 7), SARVO_ERR);
    EXPECT_EQ(SarvoCM_GetLogHandle(4), 0);
    EXPECT_EQ(SarvoCM_SetLogHandle(3, 0), SARVO_OK);
}

TEST_F(SarvoLogTest, RegisteredFunctionTakesEveryLineUntilTheNextStart) {
    kelto_sarvo_client_register_logfun(CaptureTrace);
    kelto_sarvo_client_register_logfun(nullptr);  // ignored
    SARVO_LOG("CONTROL", SARVO_LOG_INF, "to host %s", "x");
    ASSERT_EQ(g_captured.size(), 1u);
    EXPECT_EQ(g_captured[0], "CONTROL|to host x");

    TempDir dir;
    ASSERT_EQ(kelto_sarvo_client_log_start(3, 1024, 3, dir.path().c_str()), SARVO_OK);
    g_captured.clear();
    SARVO_LOG("DATA", SARVO_LOG_INF, "back to the files");
    EXPECT_TRUE(g_captured.empty());
    EXPECT_NE(ReadLog(dir, 0).find("back to the files"), std::string::npos);
}

// The client's log size reaches the audio engine's rotation: the client's KB go to the media service as MB, and
// the engine rotates its log once it holds that many MB. An engine log just under the size takes the start's lines
// and goes on; one of the size is rotated at its first line.
TEST_F(SarvoLogTest, TheClientsSizeIsWhereTheAudioEngineRotatesItsLog) {
    if (!velkaro::testkit::PulseServer::available()) GTEST_SKIP() << "pulseaudio is not installed";
    velkaro::testkit::PulseServer pulse;
    ASSERT_TRUE(pulse.ok()) << pulse.error();
    sarvotest::EnsureMsgLoop();
    constexpr uint32_t kClientKB = 2048;  // handed on as 2 MB
    constexpr uintmax_t kEngineBytes = 2u << 20;
    const struct {
        const char* name;
        uintmax_t before;  // bytes the engine's log holds at the start
        bool rotated;
    } cases[] = {{"under the size", kEngineBytes - (32u << 10), false}, {"at the size", kEngineBytes, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string log = dir.file("kelto_call_audio.log");
        ASSERT_TRUE(velkaro::testkit::writeFile(log, std::string(c.before, 'x')));
        ASSERT_EQ(SARVO_OK, kelto_sarvo_client_set_log_params(3, kClientKB, 2, dir.path().c_str()));
        _MediaInit init{};
        init.ulAudioSwitch = 1;
        ASSERT_EQ(0, MEDIA_Init(&init));
        EXPECT_EQ(0, MEDIA_Uninit());
        kelto_sarvo_client_log_stop();
        SarvoCM_CloseMediaLogs();
        EXPECT_EQ(c.rotated, std::filesystem::exists(log + ".1"));
        if (c.rotated) {
            EXPECT_EQ(c.before, std::filesystem::file_size(log + ".1")) << "the full log became the backup";
            EXPECT_LT(std::filesystem::file_size(log), 32u << 10) << "the new one holds the start's lines";
        } else {
            EXPECT_GT(std::filesystem::file_size(log), c.before) << "the start's lines went on in it";
        }
    }
}
