#pragma once
// What the program's tests share: a home folder (support folder, settings, records), a program log of the case's own,
// the Qt application on the offscreen platform, the program's own string tables, a logger of the test in
// its folder, and the real service component started over the message layer's loop.
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>

#include <gtest/gtest.h>

#include "Manager/LumoraLogger.h"
#include "kelto_msg.h"
#include "plumet/ServiceModel.h"
#include "pump_fixture.h"
#include "testkit/tempdir.h"
#include "testkit/timing.h"
#include "velkaro_ui/appkit/strings.h"
#include "velkaro_ui/window.h"
#include "velkaro_ui_testing/ui_testing.h"

namespace mactest {

// The build folder: VELKARO_BUILD_DIR from ctest, else the folder above the test program's.
inline std::string BuildDir() {
    if (const char* b = std::getenv("VELKARO_BUILD_DIR"); b && *b) return b;
    return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path().string();
}

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The home of every case of the process: the service component reads its support folder once per process,
// so the cases share it (each starts from the built-in settings file again).
inline const velkaro::testkit::TempDir& ProcessHome() {
    static velkaro::testkit::TempDir home;
    return home;
}

class MacTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("HOME", ProcessHome().path().c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_STATE_HOME");
        ui::testing::App();
        appkit::SetMainBundleResourceFolder(BuildDir() + "/out/Resources");
        appkit::SetLanguageOverride("en");
        LumoraLoggerOptions options;
        options.folder = logs.file("log");
        logger = std::make_unique<LumoraLogger>(options);
        previous = LumoraLogger::setShared(logger.get());
    }
    void TearDown() override {
        ui::PumpMessages();
        LumoraLogger::setShared(previous);
        logger.reset();
        appkit::SetLanguageOverride("");
        appkit::SetMainBundleResourceFolder("");
    }
    // Everything the program logged so far in this test.
    std::string Log() {
        logger->flush();
        std::string all;
        std::error_code ec;
        for (std::filesystem::directory_iterator it(logs.file("log"), ec), end; !ec && it != end; it.increment(ec))
            all += ReadAll(it->path().string());
        return all;
    }

    velkaro::testkit::TempDir logs;  // this case's program log
    std::unique_ptr<LumoraLogger> logger;
    LumoraLogger* previous = nullptr;
};

// The pump thread reads the client's managers as it dispatches: a swap while it runs is an atomic store.
template <class Manager>
void SwapManager(Manager*& member, std::type_identity_t<Manager>* manager) {
    std::atomic_ref<Manager*>(member).store(manager, std::memory_order_release);
}

// With the real client initialised (its support folder in the test's home).
class ClientTest : public MacTest {
protected:
    void SetUp() override {
        MacTest::SetUp();
        pumptest::EnsureMsgLoopToTheEnd();
        // The built-in settings file, as the program's start copies it into the support folder.
        const std::string support = ProcessHome().file(".local/share/" + std::string(program_invocation_short_name));
        std::filesystem::create_directories(support);
        ASSERT_TRUE(velkaro::testkit::writeFile(support + "/VKConfig.ini", ReadAll(BuildDir() + "/out/VKConfig.ini")));
        client = uc::model::VKClient::GetClient();
        ASSERT_NE(client, nullptr);
        ASSERT_TRUE(client->Init(VK_E_PRODUCT_NORMAL));
    }
    void TearDown() override {
        ui::PumpMessages();
        client->UnInit();
        MacTest::TearDown();
    }
    uc::model::VKClient* client = nullptr;
};

}  // namespace mactest
