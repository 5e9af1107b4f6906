// The crash-report plug-in and the log collection: a fake plug-in built by the test, copied into a program folder of
// the test's own, drops report1.zip; the description file, the request time and the clock are the test's.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "brinx/base/base_func.h"
#include "plumet/VelkaroSDKWin.h"
#include "testkit/tempdir.h"
#include "testkit/timing.h"

namespace fs = std::filesystem;

namespace {

using plumet::win::CVelkaroSDK;

struct Result {
    uint32_t message, param1, param2;
    std::string data;
};

std::mutex g_resultsMutex;
std::vector<Result> g_results;

void Handler(uint32_t message, uint32_t param1, uint32_t param2, const uint8_t* data, int length) {
    std::lock_guard<std::mutex> guard(g_resultsMutex);
    g_results.push_back({message, param1, param2, std::string(reinterpret_cast<const char*>(data), length)});
}

std::vector<Result> Results() {
    std::lock_guard<std::mutex> guard(g_resultsMutex);
    return g_results;
}

class CrashdeskPlugin : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        {
            std::lock_guard<std::mutex> guard(g_resultsMutex);
            g_results.clear();
        }
        // The reporter's archives lie in the user's data folder of the program, never beside it.
        local_ = brinx::getApplicationSupportPath().str() + "/crashdesk_exception/Local/";
    }
    void InstallPlugin(const char* from = FAKE_CRASHDESK_PLUGIN) {
        fs::copy_file(from, dir_.file("libcrashdesk_plugin.so"), fs::copy_options::overwrite_existing);
    }
    std::string Calls() {
        void* lib = dlopen(dir_.file("libcrashdesk_plugin.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (lib == nullptr) return "<not loaded>";
        auto calls = reinterpret_cast<const char* (*)()>(dlsym(lib, "FakeCrashdeskCalls"));
        std::string text = calls != nullptr ? calls() : "<no calls>";
        dlclose(lib);
        return text;
    }

    velkaro::testkit::TempDir dir_;
    std::string local_;
};

}  // namespace

TEST_F(CrashdeskPlugin, MissingPluginEntryPointOrInterfaceLeaveTheFacadeWithout) {
    {
        CVelkaroSDK sdk(dir_.path());
        EXPECT_FALSE(sdk.HasCrashdesk());
        EXPECT_FALSE(sdk.CollectLogReport());
    }
    InstallPlugin(OTHER_SHARED_LIBRARY);  // a library without GetPluginInterface
    {
        CVelkaroSDK sdk(dir_.path());
        EXPECT_FALSE(sdk.HasCrashdesk());
    }
    fs::remove(dir_.file("libcrashdesk_plugin.so"));
    InstallPlugin();
    setenv("FAKE_CRASHDESK_NO_INTERFACE", "1", 1);
    {
        CVelkaroSDK sdk(dir_.path());
        EXPECT_FALSE(sdk.HasCrashdesk());
    }
    unsetenv("FAKE_CRASHDESK_NO_INTERFACE");
}

TEST_F(CrashdeskPlugin, TheArchiveIsRenamedAfterTheRequestAndReported) {
    InstallPlugin();
    CVelkaroSDK sdk(dir_.path());
    ASSERT_TRUE(sdk.HasCrashdesk());
    EXPECT_EQ("1;7:zh_CN;6:,TEST;", Calls());
    sdk.m_funHandleAsyncRet = Handler;
    // The request at 2024-03-05 14:07:09: archives made now are newer.
    const int64_t request = 1709647629;
    sdk.SetClock([request] { return request; });
    ASSERT_TRUE(sdk.CollectLogReport());
    EXPECT_EQ("1;7:zh_CN;6:,TEST;7:zh_CN;10;4;", Calls());
    ASSERT_TRUE(fs::exists(local_ + "report1.zip"));
    // Without its description the archive is not taken.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_TRUE(Results().empty());
    std::ofstream(local_ + "report1.xml") << "<report/>";
    ASSERT_TRUE(velkaro::testkit::eventually([] { return !Results().empty(); }, 5000));
    const Result r = Results()[0];
    EXPECT_EQ(5u, r.message);
    EXPECT_EQ(0u, r.param1);
    EXPECT_EQ(0u, r.param2);
    EXPECT_EQ(local_ + "Velkaro_Log_2024-03-05 14-07-09.zip", r.data);
    EXPECT_TRUE(fs::exists(r.data));
    EXPECT_FALSE(fs::exists(local_ + "report1.zip"));
    EXPECT_FALSE(fs::exists(local_ + "report1.xml"));
}

TEST_F(CrashdeskPlugin, AnArchiveWrittenAtTheRequestIsTakenInTheNextSecond) {
    InstallPlugin();
    CVelkaroSDK sdk(dir_.path());
    ASSERT_TRUE(sdk.HasCrashdesk());
    sdk.m_funHandleAsyncRet = Handler;
    // The plug-in writes the archive during the request; when the request time is read after it, the clock
    // has passed into the next second meanwhile, as on a busy machine.
    std::atomic<int64_t> request{0};
    sdk.SetClock([&] {
        if (request.load() == 0) {
            if (fs::exists(local_ + "report1.zip")) {
                const time_t seen = std::time(nullptr);
                EXPECT_TRUE(velkaro::testkit::eventually([&] { return std::time(nullptr) > seen; }, 3000));
            }
            request = std::time(nullptr);
        }
        return static_cast<int64_t>(std::time(nullptr));
    });
    ASSERT_TRUE(sdk.CollectLogReport());
    std::ofstream(local_ + "report1.xml") << "<report/>";
    ASSERT_TRUE(velkaro::testkit::eventually([] { return !Results().empty(); }, 5000));
    const time_t start = static_cast<time_t>(request.load());
    std::tm utc{};
    gmtime_r(&start, &utc);
    char stamp[32] = {};
    std::strftime(stamp, sizeof(stamp), "%Y-%m-%d %H-%M-%S", &utc);
    const Result r = Results()[0];
    EXPECT_EQ(0u, r.param1);
    EXPECT_EQ(local_ + "Velkaro_Log_" + stamp + ".zip", r.data);
}

TEST_F(CrashdeskPlugin, OlderArchivesAreNeverTakenAndTheTimeOutReportsFailure) {
    InstallPlugin();
    CVelkaroSDK sdk(dir_.path());
    ASSERT_TRUE(sdk.HasCrashdesk());
    sdk.m_funHandleAsyncRet = Handler;
    // A request in the future: report1.zip and an old archive with its description are both older.
    std::atomic<int64_t> now{std::time(nullptr) + 100};
    sdk.SetClock([&now] { return now.load(); });
    fs::create_directories(local_);
    std::ofstream(local_ + "old.zip") << "PK";
    std::ofstream(local_ + "old.xml") << "<report/>";
    ASSERT_TRUE(sdk.CollectLogReport());
    std::ofstream(local_ + "report1.xml") << "<report/>";
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_TRUE(Results().empty());
    // 300 seconds on: message 5 with result 1 and no text.
    now += 301;
    ASSERT_TRUE(velkaro::testkit::eventually([] { return !Results().empty(); }, 5000));
    const Result r = Results()[0];
    EXPECT_EQ(5u, r.message);
    EXPECT_EQ(1u, r.param1);
    EXPECT_EQ("", r.data);
    EXPECT_TRUE(fs::exists(local_ + "old.zip"));
    EXPECT_TRUE(fs::exists(local_ + "report1.zip"));
}

TEST_F(CrashdeskPlugin, WithoutAHandlerTheResultIsOnlyLogged) {
    InstallPlugin();
    CVelkaroSDK sdk(dir_.path());
    const int64_t request = std::time(nullptr) - 5;
    sdk.SetClock([request] { return request; });
    ASSERT_TRUE(sdk.CollectLogReport());
    std::ofstream(local_ + "report1.xml") << "<report/>";
    ASSERT_TRUE(velkaro::testkit::eventually([&] { return !fs::exists(local_ + "report1.xml"); }, 5000));
    EXPECT_TRUE(Results().empty());
}
