// The configuration manager: the basic configuration as the real projection client stores it, the solution version
// and conference state, the 1080p test over made-up processor files, the user settings in VKConfig.ini, the
// accelerate status and the client name.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "brinx/base/base_func.h"
#include "plumet/ConfigManager.h"
#include "plumet/KELTOManager.h"
#include "plumet/Profile.h"
#include "pump_fixture.h"
#include "testkit/tempdir.h"

namespace fs = std::filesystem;
using uc::model::keltomanager::KELTOManager;

namespace {

// The real projection client started through the message pump, so that configuration items reach it.
class BasicConfiguration : public ::testing::Test {
protected:
    void SetUp() override {
        pumptest::EnsureMsgLoop();
        kelto_sarvo_client_test_mode();
        g_ProductType = VK_E_PRODUCT_NORMAL;
        ASSERT_TRUE(pump_.QX_KeltoFrameInit());
    }
    void TearDown() override {
        pump_.QX_KeltoFrameUnInit();
        kelto_sarvo_client_uninit();
        g_ProductType = VK_E_PRODUCT_NORMAL;
    }
    static uint32_t Number(uint32_t id) {
        uint32_t value = 0xDEADBEEF;
        EXPECT_EQ(0u, kelto_sarvo_client_get_cfg(id, &value, sizeof(value))) << std::hex << id;
        return value;
    }
    static std::string Text(uint32_t id) {
        char text[512] = {};
        EXPECT_EQ(0u, kelto_sarvo_client_get_cfg(id, text, sizeof(text))) << std::hex << id;
        return text;
    }

    pumptest::Client client_;
    KELTOManager pump_{&client_};
    CConfigManager config_{&client_};
};

// The table as the projection client keeps it.
void ExpectFrameTable(uint32_t id) {
    SCOPED_TRACE(id);
    static const uint32_t rows[29][3] = {
        {5000, 54400, 1},   {5000, 108800, 2},   {5000, 163200, 3},  {5000, 217600, 4},   {5000, 400000, 5},
        {5000, 700000, 8},  {5000, 1000000, 10}, {5000, 2000000, 15}, {5000, 2800000, 20}, {5000, 8000000, 25},
        {3000, 54400, 2},   {3000, 108800, 3},   {3000, 163200, 4},  {3000, 217600, 5},   {3000, 326400, 8},
        {3000, 450000, 10}, {3000, 700000, 15},  {3000, 900000, 20}, {3000, 1400000, 25}, {3000, 8000000, 30},
        {1500, 54400, 3},   {1500, 108800, 5},   {1500, 217600, 10}, {1500, 326400, 15},  {1500, 8000000, 30},
        {1, 54400, 5},      {1, 108800, 8},      {1, 217600, 15},    {1, 8000000, 30},
    };
    tagSARVO_S_AUXFRAME_ADJ_TABLE table{};
    ASSERT_EQ(0u, kelto_sarvo_client_get_cfg(id, &table, sizeof(table)));
    ASSERT_EQ(29u, table.uiTableRowNum);
    ASSERT_NE(nullptr, table.pstTableParamsSet);
    for (int row = 0; row < 29; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(rows[row][0], table.pstTableParamsSet[row].uiPicMBs);
        EXPECT_EQ(rows[row][1], table.pstTableParamsSet[row].uiBandWidth);
        EXPECT_EQ(rows[row][2], table.pstTableParamsSet[row].uiFrameRate);
    }
}

// The full name as the password database gives it, independently of the manager.
std::string ExpectedClientName() {
    passwd* entry = getpwuid(getuid());
    if (!entry) return "";
    std::string gecos = entry->pw_gecos ? entry->pw_gecos : "";
    gecos = gecos.substr(0, gecos.find(','));
    return gecos.empty() ? entry->pw_name : gecos;
}

}  // namespace

TEST_F(BasicConfiguration, ItemsReachTheProjectionClient) {
    EXPECT_TRUE(config_.SetVelkaroBasicConfig());
    EXPECT_EQ("3.0", Text(SARVO_D_CFG_CLIENT_SARVO_SOLUTION_VER));
    EXPECT_EQ(3u, Number(SARVO_D_CFG_DEVICE_TYPE));
    ExpectFrameTable(SARVO_D_CFG_MEDIA_SKIP_FRAME_TABLE);
    ExpectFrameTable(SARVO_D_CFG_MEDIA_AUXFRAME_TABLE);
    EXPECT_EQ(1u, Number(SARVO_D_CFG_MEDIA_DATA_ENC_QUALITY));
    EXPECT_EQ(ExpectedClientName(), Text(SARVO_D_CFG_CLIENT_NAME));
    EXPECT_EQ(3000u, Number(SARVO_D_CFG_CONNECTION_TIMEOUT));
    EXPECT_EQ(1000u, Number(SARVO_D_CFG_WEBCONTINUE_TIMER));
    uint32_t accelerate[2] = {7, 7};
    ASSERT_EQ(0u, kelto_sarvo_client_get_cfg(SARVO_D_CFG_DATA_HDACCELERATE, accelerate, sizeof(accelerate)));
    EXPECT_EQ(0u, accelerate[0]);
    EXPECT_EQ(0u, accelerate[1]);
}

TEST_F(BasicConfiguration, TheDongleEditionIsDeviceType8) {
    g_ProductType = VK_E_PRODUCT_USB_DONGLE;
    EXPECT_TRUE(config_.SetVelkaroBasicConfig());
    EXPECT_EQ(8u, Number(SARVO_D_CFG_DEVICE_TYPE));
}

TEST_F(BasicConfiguration, SolutionVersionGivesTheConsendType) {
    struct Case {
        const char* version;
        uint32_t consend;
    } cases[] = {{"", 0}, {"2.0", 1}, {"3.0", 1}, {"3.00", 1}, {"garbage", 1}, {"", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        config_.SetSolutionVersion(c.version);
        EXPECT_EQ(c.consend, Number(SARVO_D_CFG_CONSEND_TYPE));
        EXPECT_EQ(c.version, CConfigManager::_solutionVersion.load());
    }
    config_.SetSolutionVersion("3.0");
}

TEST(BasicConfigurationState, ConferenceStateAndAccelerateStatusAreStored) {
    CConfigManager config(nullptr);
    for (uint32_t state : {0u, 1u, 7u, 0xFFFFFFFFu, 1u}) {
        config.SetConfStatue(state);
        EXPECT_EQ(state, CConfigManager::_inConf.load());
    }
    // Not capturing: only stored, the next policy run reads it.
    gProfile.capturing = 0;
    config.SetNeedAccelerateStatus(true);
    EXPECT_TRUE(config.GetAccelerateStatus());
    EXPECT_TRUE(CConfigManager::needAccelerate.load());
    // Capturing: stored and the projection client asked to rerun its encoder update (not running here: its
    // answer is only logged).
    gProfile.capturing = 1;
    config.SetNeedAccelerateStatus(false);
    EXPECT_FALSE(config.GetAccelerateStatus());
    gProfile.capturing = 0;
}

TEST(BasicConfigurationState, ClientNameIsTheAccountsFullName) {
    const std::string name = CConfigManager::ClientName();
    EXPECT_EQ(ExpectedClientName(), name);
    EXPECT_EQ(std::string::npos, name.find(','));
    EXPECT_FALSE(name.empty());
}

namespace {

// Processor files of a made-up computer, read by the 1080p test for the lifetime of the object.
class FakeCpu {
public:
    FakeCpu(unsigned cores, unsigned threadsPerCore, unsigned khz) {
        const std::string base = dir_.path() + "/sys/devices/system/cpu";
        const unsigned threads = cores * threadsPerCore;
        fs::create_directories(base);
        velkaro::testkit::writeFile(base + "/online", threads == 1 ? "0\n" : "0-" + std::to_string(threads - 1) + "\n");
        for (unsigned cpu = 0; cpu < threads; ++cpu) {
            const std::string dir = base + "/cpu" + std::to_string(cpu);
            fs::create_directories(dir + "/topology");
            fs::create_directories(dir + "/cpufreq");
            velkaro::testkit::writeFile(dir + "/topology/core_id", std::to_string(cpu % cores) + "\n");
            velkaro::testkit::writeFile(dir + "/topology/physical_package_id", "0\n");
            if (khz) velkaro::testkit::writeFile(dir + "/cpufreq/cpuinfo_max_freq", std::to_string(khz) + "\n");
        }
        setenv("VELKARO_SYSCTL_ROOT", dir_.path().c_str(), 1);
    }
    ~FakeCpu() { unsetenv("VELKARO_SYSCTL_ROOT"); }

private:
    velkaro::testkit::TempDir dir_;
};

}  // namespace

TEST(BasicConfigurationState, The1080pTestByProcessor) {
    struct Case {
        unsigned cores, threadsPerCore, khz;
        bool expected;
    } cases[] = {
        {1, 2, 3500000, false},  // one core never
        {2, 1, 1800000, false},  // two cores at 1.8 GHz
        {2, 2, 1800000, false},
        {2, 2, 2000000, true},   // two cores at 2 GHz with four threads
        {2, 1, 2400000, false},  // two threads only
        {2, 2, 0, false},        // no frequency published: the query fails
        {4, 1, 0, true},         // more than two cores: no frequency needed
        {4, 2, 1200000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cores) + " cores x " + std::to_string(c.threadsPerCore) + " at " +
                     std::to_string(c.khz) + " kHz");
        FakeCpu cpu(c.cores, c.threadsPerCore, c.khz);
        EXPECT_EQ(c.expected, CConfigManager::IsSupport1080PEncode());
    }
    velkaro::testkit::TempDir empty;
    setenv("VELKARO_SYSCTL_ROOT", empty.path().c_str(), 1);
    EXPECT_FALSE(CConfigManager::IsSupport1080PEncode());  // nothing to read
    unsetenv("VELKARO_SYSCTL_ROOT");
}

namespace {

// VKConfig.ini in the support folder, with gProfile's values restored afterwards.
class BasicConfigurationSettings : public ::testing::Test {
protected:
    void SetUp() override {
        support_ = brinx::getApplicationSupportPath().c_str();
        fs::create_directories(support_);
        file_ = support_ + "/VKConfig.ini";
        ASSERT_TRUE(velkaro::testkit::writeFile(file_, "[SYSTEM]\nclose-button-action=1\n[YELT]\nyelt-port=8544\n"));
    }
    void TearDown() override {
        fs::remove(file_);
        gProfile.closeButtonAction = 1;
        gProfile.hideWindowAfterShare = false;
        gProfile.yeltAddress.clear();
        gProfile.yeltPort = "8544";
        gProfile.yeltUnicode.clear();
    }
    std::string Stored(const std::string& section, const std::string& key) {
        CIniFileAdapter adapter;
        EXPECT_EQ(0, adapter.LoadIniFileAt(file_));
        return adapter.getString(section, key, "<missing>");
    }

    std::string support_;
    std::string file_;
    CConfigManager config_{nullptr};
};

}  // namespace

TEST_F(BasicConfigurationSettings, EachSetterStoresAndWritesAtOnce) {
    config_.SetCloseButtonAction(static_cast<tagCLOSE_BUTTON_ACTION>(2));
    EXPECT_EQ(2, config_.GetCloseButtonAction());
    EXPECT_EQ("2", Stored("SYSTEM", "close-button-action"));

    config_.SetIsWindowHiddenOnShare(true);
    EXPECT_TRUE(config_.GetIsWindowHiddenOnShare());
    EXPECT_EQ("1", Stored("SYSTEM", "hide-window-after-share"));
    config_.SetIsWindowHiddenOnShare(false);
    EXPECT_FALSE(config_.GetIsWindowHiddenOnShare());
    EXPECT_EQ("0", Stored("SYSTEM", "hide-window-after-share"));

    EXPECT_TRUE(config_.SetYeltAddress("yelt.example.test"));
    EXPECT_EQ("yelt.example.test", config_.GetYeltAddress());
    EXPECT_EQ("yelt.example.test", Stored("YELT", "yelt-address"));
    EXPECT_TRUE(config_.SetYeltPort("9443"));
    EXPECT_EQ("9443", config_.GetYeltPort());
    EXPECT_EQ("9443", Stored("YELT", "yelt-port"));
    EXPECT_TRUE(config_.SetYeltUnicode("u-123"));
    EXPECT_EQ("u-123", config_.GetYeltUnicode());
    EXPECT_EQ("u-123", Stored("YELT", "yelt-unicode"));

    // The settings read back on the next start.
    Profile next;
    CIniFileAdapter adapter;
    ASSERT_EQ(0, adapter.LoadIniFileAt(file_));
    next.ReadVKConfigIniFile(&adapter);
    EXPECT_EQ(2, next.closeButtonAction);
    EXPECT_EQ("9443", next.yeltPort);
    EXPECT_EQ("u-123", next.yeltUnicode);
}

TEST_F(BasicConfigurationSettings, AFailedWriteKeepsTheNewValueAndReportsFalse) {
    fs::remove(file_);
    fs::create_directory(file_);  // a folder in the file's place cannot be written
    EXPECT_FALSE(config_.SetYeltPort("7000"));
    EXPECT_EQ("7000", config_.GetYeltPort());
    EXPECT_FALSE(config_.SetYeltAddress("a"));
    EXPECT_EQ("a", config_.GetYeltAddress());
    EXPECT_FALSE(config_.SetYeltUnicode("b"));
    EXPECT_EQ("b", config_.GetYeltUnicode());
    config_.SetCloseButtonAction(static_cast<tagCLOSE_BUTTON_ACTION>(0));
    EXPECT_EQ(0, config_.GetCloseButtonAction());
    EXPECT_TRUE(fs::is_directory(file_));
    fs::remove(file_);
}

// A save writes or reports failure: a first start has no support folder and no file, and an older file may lack
// the section.
TEST_F(BasicConfigurationSettings, ASaveCreatesTheFileAndTheSection) {
    struct Case {
        const char* name;
        bool removeFolder;
        const char* before;
    } cases[] = {
        {"empty home", true, nullptr},
        {"no file", false, nullptr},
        {"file without the section", false, "[SYSTEM]\nclose-button-action=1\n"},
    };
    // The support folder also holds the logs this process has open (all tests share one process under the race
    // check), so the empty home is made by setting the folder aside, and the folder comes back after the case.
    const std::string aside = support_ + ".aside";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.removeFolder) {
            fs::remove_all(aside);
            fs::rename(support_, aside);
        } else {
            fs::remove(file_);
        }
        if (c.before != nullptr) {
            ASSERT_TRUE(velkaro::testkit::writeFile(file_, c.before));
        }
        EXPECT_TRUE(config_.SetYeltAddress("yelt.example.test"));
        EXPECT_TRUE(config_.SetYeltPort("9000"));
        EXPECT_EQ("yelt.example.test", Stored("YELT", "yelt-address"));
        EXPECT_EQ("9000", Stored("YELT", "yelt-port"));
        if (c.before != nullptr) {
            EXPECT_EQ("1", Stored("SYSTEM", "close-button-action"));
        }
        if (c.removeFolder) {
            fs::remove_all(support_);
            fs::rename(aside, support_);
        }
    }
}
