// The configuration table: caller-side checks, the record's defaults, storing and reading back every item,
// frame tables and the user agent.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sarvo_internal.h"

namespace {

class SarvoConfigTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(SarvoConfigInit(), SARVO_OK); }
    void TearDown() override { SarvoConfigUnInit(); }
};

uint32_t Check(uint32_t id, const void* value) {
    uint32_t len = 0;
    return SarvoConfigCheck(id, value, &len);
}

}  // namespace

TEST_F(SarvoConfigTest, ChecksIntegersAndBooleans) {
    struct Case {
        uint32_t id, value, expect;
    } cases[] = {
        {SARVO_D_CFG_WEBCONTINUE_TIMER, 60000, SARVO_OK},
        {SARVO_D_CFG_WEBCONTINUE_TIMER, 60001, SARVO_ERR_INVALID_PARAM},
        {SARVO_D_CFG_DEVICE_TYPE, 8, SARVO_OK},
        {SARVO_D_CFG_DEVICE_TYPE, 9, SARVO_ERR_INVALID_PARAM},
        {SARVO_D_CFG_CONSEND_TYPE, 2, SARVO_ERR_INVALID_PARAM},
        {SARVO_D_CFG_CONNECTION_TIMEOUT, 0xFFFFFFFFu, SARVO_OK},
        {SARVO_D_CFG_MEDIA_DATA_RATIO_MODE, 65536, SARVO_ERR_INVALID_PARAM},
        {SARVO_D_CFG_MEDIA_DATA_ENC_QUALITY, 3, SARVO_ERR_INVALID_PARAM},
        {SARVO_D_CFG_MEDIA_NETATE_MODE, 1, SARVO_OK},
        {SARVO_D_CFG_MEDIA_NETATE_MODE, 2, SARVO_ERR_INVALID_PARAM},
        {0x020201FFu, 0, SARVO_OK},  // low byte ignored: a text item, and an empty text passes
        {0x05000000u, 0, SARVO_ERR_INVALID_PARAM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.id << " " << std::dec << c.value);
        EXPECT_EQ(Check(c.id, &c.value), c.expect);
    }
    EXPECT_EQ(Check(SARVO_D_CFG_CLIENT_NAME, nullptr), SARVO_ERR_INVALID_PARAM);
}

TEST_F(SarvoConfigTest, ChecksTextLengths) {
    std::string name255(255, 'n'), name256(256, 'n'), ver127(127, 'v'), ver128(128, 'v');
    uint32_t len = 0;
    EXPECT_EQ(SarvoConfigCheck(SARVO_D_CFG_CLIENT_NAME, name255.c_str(), &len), SARVO_OK);
    EXPECT_EQ(len, 256u);
    EXPECT_EQ(Check(SARVO_D_CFG_CLIENT_NAME, name256.c_str()), SARVO_ERR_INVALID_PARAM);
    EXPECT_EQ(Check(SARVO_D_CFG_CLIENT_SARVO_SOLUTION_VER, ver127.c_str()), SARVO_OK);
    EXPECT_EQ(Check(SARVO_D_CFG_CLIENT_SARVO_SOLUTION_VER, ver128.c_str()), SARVO_ERR_INVALID_PARAM);
}

TEST_F(SarvoConfigTest, Defaults) {
    const std::optional<SarvoGlobalCfg> cfgCopy = SarvoConfigCopy();
    const SarvoGlobalCfg* cfg = cfgCopy ? &*cfgCopy : nullptr;
    ASSERT_NE(cfg, nullptr);
    EXPECT_STREQ(cfg->acSarvoCltName, "appclient default");
    EXPECT_EQ(cfg->uiConnectionTimeOut, 9000u);
    EXPECT_EQ(cfg->uiWebContinueTimer, 1000u);
    EXPECT_STREQ(cfg->stSrv.acService, "https");
    EXPECT_STREQ(cfg->stSrv.acProtocol, "tcp");
    EXPECT_EQ(cfg->stHttpTimeOut.uiConnectTimeOut, 3u);
    EXPECT_EQ(cfg->stHttpTimeOut.uiTimeOut, 5u);
    EXPECT_STREQ(cfg->acSarvoCltVersion, "");
    EXPECT_STREQ(cfg->acDeviceTypeName, "");
    const auto adj = SarvoConfigGetFrameAdjustTable();
    const auto skip = SarvoConfigGetSkipFrameAdjustTable();
    ASSERT_EQ(adj->size(), 20u);
    ASSERT_EQ(skip->size(), 20u);
    EXPECT_EQ((*adj)[4].uiFrameRate, 5u);
    EXPECT_EQ((*skip)[4].uiFrameRate, 15u);
    EXPECT_EQ((*adj)[19].uiBandWidth, 6800000u);
    for (uint32_t i = 0; i < 20; ++i) {
        if (i == 4) continue;
        SCOPED_TRACE(i);
        EXPECT_EQ(std::memcmp(&(*adj)[i], &(*skip)[i], 12), 0);
    }
}

TEST_F(SarvoConfigTest, IntegerRoundTrips) {
    struct Case {
        uint32_t id, value;
    } cases[] = {
        {SARVO_D_CFG_DEVICE_TYPE, 6},          {SARVO_D_CFG_CONSEND_TYPE, 1},
        {SARVO_D_CFG_CONNECTION_TIMEOUT, 123}, {SARVO_D_CFG_WEBCONTINUE_TIMER, 60000},
        {SARVO_D_CFG_MEDIA_DATA_ENC_QUALITY, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.id);
        EXPECT_EQ(SarvoConfigSetCfgParams(c.id, &c.value), SARVO_OK);
        uint32_t out = 0xDEAD;
        EXPECT_EQ(SarvoConfigGetCfgParams(c.id, &out, sizeof(out)), SARVO_OK);
        EXPECT_EQ(out, c.value);
    }
    uint32_t out;
    for (uint32_t id : {SARVO_D_CFG_MEDIA_DATA_RATIO_MODE, SARVO_D_CFG_MEDIA_NETATE_MODE}) {
        uint32_t one = 1;
        EXPECT_EQ(SarvoConfigSetCfgParams(id, &one), SARVO_OK);
        EXPECT_EQ(SarvoConfigGetCfgParams(id, &out, sizeof(out)), SARVO_ERR);  // handed on, not stored
    }
    EXPECT_EQ(SarvoConfigGetCfgParams(SARVO_D_CFG_DEVICE_TYPE, nullptr, 4), SARVO_ERR_INVALID_PARAM);
    EXPECT_EQ(SarvoConfigGetCfgParams(SARVO_D_CFG_DEVICE_TYPE, &out, 0), SARVO_ERR_INVALID_PARAM);
    EXPECT_EQ(SarvoConfigGetCfgParams(0x05000000u, &out, 4), SARVO_ERR_INVALID_PARAM);
}

TEST_F(SarvoConfigTest, TextAndRecordRoundTrips) {
    std::string name(255, 'x');
    EXPECT_EQ(SarvoConfigSetCfgParams(SARVO_D_CFG_CLIENT_NAME, name.c_str()), SARVO_OK);
    char buf[256];
    EXPECT_EQ(SarvoConfigGetCfgParams(SARVO_D_CFG_CLIENT_NAME, buf, sizeof(buf)), SARVO_OK);
    EXPECT_EQ(std::string(buf), name);
    EXPECT_EQ(SarvoConfigGetCfgParams(SARVO_D_CFG_CLIENT_NAME, buf, 255), SARVO_ERR);  // too small

    EXPECT_EQ(SarvoConfigSetCfgParams(SARVO_D_CFG_CLIENT_SARVO_SOLUTION_VER, "2.1"), SARVO_OK);
    EXPECT_EQ(SarvoConfigGetCfgParams(SARVO_D_CFG_CLIENT_SARVO_SOLUTION_VER, buf, sizeof(buf)), SARVO_OK);
    EXPECT_STREQ(buf, "2.1");

    SarvoSrvParam srv{};
    std::memset(srv.acService, 's', sizeof(srv.acService));  // unterminated: kept terminated
    std::strcpy(srv.acProtocol, "udp");
    EXPECT_EQ(SarvoConfigSetCfgParams(SARVO_D_CFG_SRV_PARAM, &srv), SARVO_OK);
    SarvoSrvParam srvOut{};
    EXPECT_EQ(SarvoConfigGetCfgParams(SARVO_D_CFG_SRV_PARAM, &srvOut, sizeof(srvOut)), SARVO_OK);
    EXPECT_EQ(std::string(srvOut.acService), std::string(31, 's'));
    EXPECT_STREQ(srvOut.acProtocol, "udp");

    SarvoHttpTimeOut to{7, 9}, toOut{};
    EXPECT_EQ(SarvoConfigSetCfgParams(SARVO_D_CFG_HTTP_TIME_OUT_PARAM, &to), SARVO_OK);
    EXPECT_EQ(SarvoConfigGetCfgParams(SARVO_D_CFG_HTTP_TIME_OUT_PARAM, &toOut, sizeof(toOut)), SARVO_OK);
    EXPECT_EQ(toOut.uiConnectTimeOut, 7u);
    EXPECT_EQ(toOut.uiTimeOut, 9u);

    uint8_t hd[8] = {1, 2, 3, 4, 5, 6, 7, 8}, hdOut[8] = {};
    EXPECT_EQ(SarvoConfigSetCfgParams(SARVO_D_CFG_DATA_HDACCELERATE, hd), SARVO_OK);
    EXPECT_EQ(SarvoConfigGetCfgParams(SARVO_D_CFG_DATA_HDACCELERATE, hdOut, 8), SARVO_OK);
    EXPECT_EQ(std::memcmp(hd, hdOut, 8), 0);
}

TEST_F(SarvoConfigTest, AudioDevicesBySlot) {
    for (uint32_t slot : {0u, 1u}) {
        SCOPED_TRACE(slot);
        uint8_t dev[SARVO_AUDIO_DEVICE_SIZE];
        std::memset(dev, static_cast<int>(0x40 + slot), sizeof(dev));
        std::memcpy(dev, &slot, 4);
        EXPECT_EQ(SarvoConfigSetCfgParams(SARVO_D_CFG_MEDIA_AUDIO_DEVICE, dev), SARVO_OK);
        uint8_t out[SARVO_AUDIO_DEVICE_SIZE] = {};
        std::memcpy(out, &slot, 4);
        EXPECT_EQ(SarvoConfigGetCfgParams(SARVO_D_CFG_MEDIA_AUDIO_DEVICE, out, sizeof(out)), SARVO_OK);
        EXPECT_EQ(std::memcmp(dev, out, sizeof(out)), 0);
    }
    uint8_t other[SARVO_AUDIO_DEVICE_SIZE] = {2};
    EXPECT_EQ(SarvoConfigSetCfgParams(SARVO_D_CFG_MEDIA_AUDIO_DEVICE, other), SARVO_OK);  // ignored
    EXPECT_EQ(SarvoConfigCopy()->aucAudioDevice[0][0], 0u);
    EXPECT_EQ(SarvoConfigCopy()->aucAudioDevice[1][0], 1u);
}

TEST_F(SarvoConfigTest, WholeIdsAreMatchedWhenStoring) {
    EXPECT_EQ(Check(0x020201FFu, "other"), SARVO_OK);
    EXPECT_EQ(SarvoConfigSetCfgParams(0x020201FFu, "other"), SARVO_OK);
    EXPECT_STREQ(SarvoConfigCopy()->acSarvoCltName, "appclient default");
}

TEST_F(SarvoConfigTest, FrameTables) {
    for (uint32_t id : {SARVO_D_CFG_MEDIA_AUXFRAME_TABLE, SARVO_D_CFG_MEDIA_SKIP_FRAME_TABLE}) {
        SCOPED_TRACE(testing::Message() << std::hex << id);
        auto stored = [id] {
            return id == SARVO_D_CFG_MEDIA_AUXFRAME_TABLE ? SarvoConfigGetFrameAdjustTable()
                                                          : SarvoConfigGetSkipFrameAdjustTable();
        };
        std::vector<tagSARVO_S_AUXFRAME_ADJ_ROW> rows(101);
        for (uint32_t i = 0; i < rows.size(); ++i) rows[i] = {i, i * 2, i * 3};
        tagSARVO_S_AUXFRAME_ADJ_TABLE table{100, rows.data()};
        EXPECT_EQ(SarvoConfigSetCfgParams(id, &table), SARVO_OK);
        ASSERT_EQ(stored()->size(), 100u);
        EXPECT_NE(stored()->data(), rows.data());  // copied, not kept
        EXPECT_EQ((*stored())[99].uiFrameRate, 297u);
        for (uint32_t bad : {0u, 101u}) {
            table.uiTableRowNum = bad;
            EXPECT_EQ(SarvoConfigSetCfgParams(id, &table), SARVO_OK);
            EXPECT_EQ(stored()->size(), 100u);
        }
        tagSARVO_S_AUXFRAME_ADJ_TABLE noRows{5, nullptr};
        EXPECT_EQ(SarvoConfigSetCfgParams(id, &noRows), SARVO_OK);
        EXPECT_EQ(stored()->size(), 100u);
        tagSARVO_S_AUXFRAME_ADJ_TABLE out{};
        EXPECT_EQ(SarvoConfigGetCfgParams(id, &out, sizeof(out)), SARVO_OK);
        EXPECT_EQ(out.uiTableRowNum, 100u);
    }
}

TEST_F(SarvoConfigTest, UserAgent) {
    uint32_t mac = 3;
    ASSERT_EQ(SarvoConfigSetCfgParams(SARVO_D_CFG_DEVICE_TYPE, &mac), SARVO_OK);
    ASSERT_EQ(SarvoConfigSetCfgParams(SARVO_D_CFG_CLIENT_SARVO_SOLUTION_VER, "2.1"), SARVO_OK);
    char ua[64];
    EXPECT_EQ(SarvoConfigGetUserAgent(ua, sizeof(ua)), SARVO_OK);
    EXPECT_STREQ(ua, "Mac/2.1");
    char small[4];
    EXPECT_EQ(SarvoConfigGetUserAgent(small, sizeof(small)), SARVO_OK);
    EXPECT_STREQ(small, "Mac");
    EXPECT_EQ(SarvoConfigGetUserAgent(nullptr, 8), SARVO_ERR_INVALID_PARAM);
    const char* names[9] = {"Windows", "Android Phone", "Android Pad", "Mac", "iPhone", "iPad", "Linux",
                            "Win_VelkaroKey", "Ma_VelkaroKey"};
    for (uint32_t t = 0; t < 9; ++t) {
        SCOPED_TRACE(t);
        SarvoConfigSetCfgParams(SARVO_D_CFG_DEVICE_TYPE, &t);
        SarvoConfigGetUserAgent(ua, sizeof(ua));
        EXPECT_EQ(std::string(ua), std::string(names[t]) + "/2.1");
    }
}

TEST(SarvoConfigApi, ExportedCallsCheckBeforeAnything) {
    uint32_t tooLong = 60001, ok = 10;
    EXPECT_EQ(kelto_sarvo_client_set_cfg(SARVO_D_CFG_CLIENT_NAME, nullptr), SARVO_ERR_INVALID_PARAM);
    EXPECT_EQ(kelto_sarvo_client_set_cfg(SARVO_D_CFG_WEBCONTINUE_TIMER, &tooLong), SARVO_ERR_INVALID_PARAM);
    EXPECT_EQ(kelto_sarvo_client_set_cfg(0x05000000u, &ok), SARVO_ERR_INVALID_PARAM);
    // No client runs to store the value: the message layer's failure, never a pretended success.
    EXPECT_EQ(kelto_sarvo_client_set_cfg(SARVO_D_CFG_WEBCONTINUE_TIMER, &ok), ZORP_MSG_ERR_NOMODULE);
    uint32_t out;
    EXPECT_EQ(kelto_sarvo_client_get_cfg(SARVO_D_CFG_WEBCONTINUE_TIMER, nullptr, 4), SARVO_ERR_INVALID_PARAM);
    EXPECT_EQ(kelto_sarvo_client_get_cfg(SARVO_D_CFG_WEBCONTINUE_TIMER, &out, 0), SARVO_ERR_INVALID_PARAM);
    EXPECT_EQ(kelto_sarvo_client_get_cfg(SARVO_D_CFG_WEBCONTINUE_TIMER, &out, 4), ZORP_MSG_ERR_NOMODULE);
}
