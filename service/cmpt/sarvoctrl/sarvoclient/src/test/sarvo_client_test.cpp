// The client's threads, requests and events: start and stop, the argument checks of every request, the message
// size limit, the configuration round trips through the main thread and the failure events of requests this
// build cannot carry out.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kelto_os_timer.h"
#include "qen_https.h"
#include "sarvo_test_support.h"
#include "testkit/tempdir.h"
#include "testkit/threads.h"
#include "testkit/timing.h"

using sarvotest::ClientTest;
using sarvotest::Event;
using sarvotest::Events;

namespace {

void Ignore(uint32_t, uint32_t, uint32_t, void*) {}

std::atomic<int> g_mainThreadEnds{0};
void CountMainThreadEnd(const char*, uint32_t, const char*, const char*, int32_t, const char* format, va_list) {
    if (std::strcmp(format, "SarvoClientMainProcess leave") == 0) g_mainThreadEnds.fetch_add(1);
}

}  // namespace

TEST(SarvoClientLifecycle, ModuleTypeFiveStartsNothing) {
    EXPECT_EQ(SARVO_ERR, kelto_sarvo_client_init(5));
    EXPECT_EQ(SARVO_ERR, kelto_sarvo_client_init(0xFFFFFFFFu));
    // Nothing runs: the stop returns at once.
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(SARVO_OK, kelto_sarvo_client_uninit());
    EXPECT_LT(velkaro::testkit::msSince(t0), 1000);
}

// The client starts the message layer's loop itself when nothing else of the process runs it. The loop runs once
// per process: it stays for the next init, and goes when the library does. So this runs in a child process.
TEST(SarvoClientLifecycle, StartsTheLoopItselfAndKeepsItForTheNextInit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            sarvotest::KeepVideoEngineMapped();
            int failures = ZORP_MSGP_IsRuning() != 0 ? 100 : 0;
            failures += kelto_sarvo_client_init(3) == SARVO_OK ? 0 : 1;
            failures += ZORP_MSGP_IsRuning() != 0 ? 0 : 1;
            failures += kelto_sarvo_client_register_process_notifiy(Events::Callback) == SARVO_OK ? 0 : 1;
            uint32_t timer = 0;
            failures += kelto_sarvo_client_get_cfg(SARVO_D_CFG_WEBCONTINUE_TIMER, &timer, sizeof(timer)) == SARVO_OK
                            ? 0
                            : 1;
            failures += timer == 1000 ? 0 : 10;
            failures += kelto_sarvo_client_uninit() == SARVO_OK ? 0 : 1;
            failures += Events::Get().Of(SARVO_E_C_EVT_CLIENT_END).size() == 1 ? 0 : 1;
            // Init, uninit and init again: the kept loop serves the second start.
            for (uint32_t type : {0u, 3u}) {
                Events::Get().Clear();
                const uint32_t init = kelto_sarvo_client_init(type);
                std::fprintf(stderr, "init %u: %u\n", type, init);
                failures += init == SARVO_OK ? 0 : 1000;
                failures += kelto_sarvo_client_register_process_notifiy(Events::Callback) == SARVO_OK ? 0 : 1;
                failures += kelto_sarvo_client_uninit() == SARVO_OK ? 0 : 1;
                failures += Events::Get().Of(SARVO_E_C_EVT_CLIENT_END).size() == 1 ? 0 : 1;
            }
            std::fprintf(stderr, "failures:%d\n", failures);
            std::exit(failures);
        },
        ::testing::ExitedWithCode(0), "failures:0");
}

// The host's loop stopped while the client runs: its main thread winds down by itself (ending the media
// service's logs), and neither an uninit nor the process's end overlaps it.
TEST(SarvoClientLifecycle, ALoopStoppedUnderTheClient) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (bool uninit : {true, false}) {
        SCOPED_TRACE(uninit ? "uninit" : "exit");
        EXPECT_EXIT(
            {
                std::thread loop([] { ZORP_MSGP_Main(); });
                velkaro::testkit::eventually([] { return ZORP_MSGP_IsRuning() != 0; });
                kelto_sarvo_client_test_mode();
                int failures = kelto_sarvo_client_init(0) == SARVO_OK ? 0 : 1;
                failures += kelto_sarvo_client_register_process_notifiy(Events::Callback) == SARVO_OK ? 0 : 1;
                ZORP_MSGP_Uninit();
                loop.join();
                if (uninit) {
                    kelto_sarvo_client_register_logfun(CountMainThreadEnd);
                    failures += kelto_sarvo_client_uninit() == SARVO_OK ? 0 : 1;
                    // Returned after the main thread's end.
                    failures += g_mainThreadEnds.load() == 1 ? 0 : 10;
                }
                std::fprintf(stderr, "failures:%d\n", failures);
                std::exit(failures);
            },
            ::testing::ExitedWithCode(0), "failures:0");
    }
}

TEST(SarvoClientLifecycle, InitAndUninitRepeatForEveryModuleType) {
    sarvotest::EnsureMsgLoop();
    kelto_sarvo_client_test_mode();
    for (uint32_t round = 0; round < 2; ++round) {
        for (uint32_t type = 0; type < 5; ++type) {
            SCOPED_TRACE("round " + std::to_string(round) + " type " + std::to_string(type));
            Events::Get().Clear();
            ASSERT_EQ(SARVO_OK, kelto_sarvo_client_init(type));
            ASSERT_EQ(SARVO_OK, kelto_sarvo_client_register_process_notifiy(Events::Callback));
            // Each start has its own configuration, back at its defaults.
            uint32_t value = 0;
            ASSERT_EQ(SARVO_OK, kelto_sarvo_client_get_cfg(SARVO_D_CFG_CONNECTION_TIMEOUT, &value, sizeof(value)));
            EXPECT_EQ(9000u, value);
            value = 1234;
            EXPECT_EQ(SARVO_OK, kelto_sarvo_client_set_cfg(SARVO_D_CFG_CONNECTION_TIMEOUT, &value));
            EXPECT_EQ(SARVO_OK, kelto_sarvo_client_uninit());
            auto events = Events::Get().All();
            ASSERT_EQ(1u, events.size());
            EXPECT_EQ(SARVO_E_C_EVT_CLIENT_END, events[0].id);
            EXPECT_EQ(0u, events[0].param1);
            EXPECT_EQ(0u, events[0].param2);
            EXPECT_FALSE(events[0].hasData);
        }
    }
}

TEST(SarvoClientLifecycle, UninitWithoutAClientReturnsAtOnce) {
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(SARVO_OK, kelto_sarvo_client_uninit());
    EXPECT_EQ(SARVO_OK, kelto_sarvo_client_uninit());
    EXPECT_LT(velkaro::testkit::msSince(t0), 1000);
}

TEST_F(ClientTest, SecondRegistrationKeepsTheFirstCallback) {
    EXPECT_EQ(SARVO_ERR_TOO_LARGE, kelto_sarvo_client_register_process_notifiy(Ignore));
    tagSARVO_S_CONNECTDEV_INFO dev{};
    std::strcpy(dev.dev_addr, "192.0.2.1");
    ASSERT_EQ(SARVO_OK, kelto_sarvo_connect_dev(&dev));
    EXPECT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS));
}

TEST_F(ClientTest, RequestsAreCheckedBeforeAnythingIsPosted) {
    tagSARVO_S_CONNECTDEV_INFO empty{};
    tagSARVO_S_CONNECTDEV_INFO bigCtrl{};
    std::strcpy(bigCtrl.dev_addr, "192.0.2.1");
    bigCtrl.ctrl_port = 65536;
    tagSARVO_S_CONNECTDEV_INFO bigData = bigCtrl;
    bigData.ctrl_port = 0;
    bigData.data_port = 65536;
    tagSARVO_S_WEB_CTRL_CHN noAddr{};
    struct Case {
        const char* name;
        uint32_t result;
    } cases[] = {
        {"start_search null", kelto_sarvo_start_search_dev(nullptr)},
        {"connect null", kelto_sarvo_connect_dev(nullptr)},
        {"connect empty address", kelto_sarvo_connect_dev(&empty)},
        {"connect ctrl 65536", kelto_sarvo_connect_dev(&bigCtrl)},
        {"connect data 65536", kelto_sarvo_connect_dev(&bigData)},
        {"disconnect null", kelto_sarvo_disconnect_dev(nullptr)},
        {"auth null", kelto_sarvo_auth(nullptr)},
        {"media caps null", kelto_sarvo_set_local_media_caps(nullptr)},
        {"upgrade device type 9", kelto_sarvo_get_upgrade_info(9)},
        {"web create null", kelto_sarvo_web_ctrl_create_channel(nullptr)},
        {"web create empty address", kelto_sarvo_web_ctrl_create_channel(&noAddr)},
        {"web close null", kelto_sarvo_web_ctrl_close_channel(nullptr)},
        {"callbacks null", kelto_sarvo_register_callback_event_proc(nullptr)},
        {"main process null", kelto_sarvo_connect_main_process(nullptr)},
        {"video control null", kelto_sarvo_set_media_videocontrol(nullptr)},
        {"projection code null", kelto_sarvo_search_projection_code(nullptr)},
        {"yelt detect null", kelto_sarvo_yelt_detect(nullptr)},
        {"proxy null", kelto_sarvo_set_proxy(nullptr)},
        {"cipher null", kelto_sarvo_client_set_cipher(nullptr)},
        {"usb callback null", kelto_sarvo_client_register_usb_callback(nullptr)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SARVO_ERR_INVALID_PARAM, c.result);
    }
    EXPECT_EQ(SARVO_ERR, kelto_register_hid_recv_func(nullptr));
    EXPECT_EQ(SARVO_ERR, kelto_sarvo_usb_send_to_kelto(nullptr, 1024));
    // Nothing was posted: no event follows.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(Events::Get().All().empty());
}

TEST_F(ClientTest, PortsAndDeviceTypesAtTheirLimitsArePosted) {
    tagSARVO_S_CONNECTDEV_INFO dev{};
    std::strcpy(dev.dev_addr, "192.0.2.1");
    dev.ctrl_port = 65535;
    dev.data_port = 65535;
    EXPECT_EQ(SARVO_OK, kelto_sarvo_connect_dev(&dev));
    EXPECT_EQ(SARVO_OK, kelto_sarvo_get_upgrade_info(8));
    EXPECT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS));
    EXPECT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_UPGRADE_INFO));
}

TEST_F(ClientTest, MessagesAboveFiveThousandOneHundredTwentyBytesAreRefused) {
    std::vector<uint8_t> data(SARVO_MSG_MAX_DATA + 1, 0x5A);
    EXPECT_EQ(SARVO_ERR_TOO_LARGE, kelto_sarvo_web_ctrl_api(SARVO_E_WEB_CTRL_EDIT_STRING, data.data(), 5061));
    EXPECT_EQ(SARVO_OK, kelto_sarvo_web_ctrl_api(SARVO_E_WEB_CTRL_EDIT_STRING, data.data(), 5060));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_WEB_CTRL_OPRRESULT));
    auto events = Events::Get().Of(SARVO_E_C_EVT_WEB_CTRL_OPRRESULT);
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(static_cast<uint32_t>(SARVO_E_WEB_CTRL_EDIT_STRING), events[0].param1);
    EXPECT_EQ(SARVO_ERR, events[0].param2);
}

// Requests whose work this build cannot carry out are answered with the failure event of that work, never with
// silence or a pretended success.
TEST_F(ClientTest, UnavailableRequestsEndInTheirFailureEvent) {
    tagSARVO_S_CONNECTDEV_INFO dev{};
    std::strcpy(dev.dev_addr, "192.0.2.1");
    tagSARVO_S_WEB_CTRL_CHN chn{};
    tagSARVO_S_CONNECT_INFO main{};
    tagSEARCH_PROJECTION_CODE_PARAM code{};
    tagSARVO_S_YELT_DETECT_PARAM yelt{};
    struct Case {
        const char* name;
        uint32_t posted;
        uint32_t event, param1, param2;
    } cases[] = {
        // Without a connection a disconnect is done at once; a share request reports "not connected".
        {"disconnect", kelto_sarvo_disconnect_dev(&dev), SARVO_E_C_EVT_DISCONNECT_STATUS, 0, 0},
        {"share", kelto_sarvo_notify_dev_send(), SARVO_E_C_EVT_SHARE_DATA, 15, 0},
        {"stop share", kelto_sarvo_notify_dev_stop_send(), SARVO_E_C_EVT_STOPSHARE_DATA, 1, 0},
        {"upgrade", kelto_sarvo_get_upgrade_info(0), SARVO_E_C_EVT_UPGRADE_INFO, 1, 0},
        {"aux token", kelto_sarvo_req_aux_token(), SARVO_E_C_EVT_DATA_TOKEN_REQ_RESULT, 1, 0},
        // The web control channel's open is real (its tests are the WebControl ones); a close with nothing open
        // reports 1.
        {"web close", kelto_sarvo_web_ctrl_close_channel(&chn), SARVO_E_C_EVT_WEB_CTRL_CLOCHN_STATUS, 1, 0},
        {"main process", kelto_sarvo_connect_main_process(&main), SARVO_E_C_LISTEN_LOCAL_AUDIO, 1, 0},
        {"projection code", kelto_sarvo_search_projection_code(&code), SARVO_E_C_SEARCH_PROJECTON_CODE_RESULT, 1, 0},
        {"yelt detect", kelto_sarvo_yelt_detect(&yelt), SARVO_E_C_EVT_YELT_DETECT_RESULT, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SARVO_OK, c.posted);
        ASSERT_TRUE(Events::Get().WaitFor(c.event));
        Event e = Events::Get().Of(c.event)[0];
        EXPECT_EQ(c.param1, e.param1);
        EXPECT_EQ(c.param2, e.param2);
        EXPECT_FALSE(e.hasData);
    }
    // An operation outside the table is refused with 18.
    EXPECT_EQ(SARVO_OK, kelto_sarvo_web_ctrl_api(12, nullptr, 0));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_WEB_CTRL_OPRRESULT));
    Event opr = Events::Get().Of(SARVO_E_C_EVT_WEB_CTRL_OPRRESULT)[0];
    EXPECT_EQ(12u, opr.param1);
    EXPECT_EQ(SARVO_ERR_INVALID_PARAM, opr.param2);
}

TEST_F(ClientTest, RequestsThatOnlyStoreArePostedAndAnswerNothing) {
    tagSARVO_S_LOCAL_VIDEO_CAP caps{};
    tagSARVO_S_CALLBACK_EVENT_PROC procs{};
    tagSARVO_S_VIDEO_CONTROL ctrl{};
    tagSARVO_S_PROXY_INFO proxy{};
    std::strcpy(proxy.password, "secret");
    EXPECT_EQ(SARVO_OK, kelto_sarvo_set_local_media_caps(&caps));
    EXPECT_EQ(SARVO_OK, kelto_sarvo_register_callback_event_proc(&procs));
    EXPECT_EQ(SARVO_OK, kelto_sarvo_set_media_videocontrol(&ctrl));
    EXPECT_EQ(SARVO_OK, kelto_sarvo_force_refresh_video_cap());
    EXPECT_EQ(SARVO_OK, kelto_sarvo_sharing_ppt(1));
    EXPECT_EQ(SARVO_OK, kelto_sarvo_set_proxy(&proxy));
    EXPECT_EQ(SARVO_OK, kelto_sarvo_stop_search_dev());
    // A synchronous round trip after them (a setting, which the main thread stores): it has handled them all by
    // its answer.
    uint32_t value = 0;
    EXPECT_EQ(SARVO_OK, kelto_sarvo_client_get_cfg(SARVO_D_CFG_CONNECTION_TIMEOUT, &value, sizeof(value)));
    EXPECT_EQ(SARVO_OK, kelto_sarvo_client_set_cfg(SARVO_D_CFG_CONNECTION_TIMEOUT, &value));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(Events::Get().All().empty());
}

class AudioProcessTest : public ClientTest {
protected:
    AudioProcessTest() { moduleType_ = 1; }
};

TEST_F(AudioProcessTest, DisconnectIsIgnored) {
    tagSARVO_S_CONNECTDEV_INFO dev{};
    EXPECT_EQ(SARVO_OK, kelto_sarvo_disconnect_dev(&dev));
    // A synchronous round trip through the main thread.
    uint32_t value = 0;
    EXPECT_EQ(SARVO_OK, kelto_sarvo_client_get_cfg(SARVO_D_CFG_CONNECTION_TIMEOUT, &value, sizeof(value)));
    EXPECT_EQ(SARVO_OK, kelto_sarvo_client_set_cfg(SARVO_D_CFG_CONNECTION_TIMEOUT, &value));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(Events::Get().Of(SARVO_E_C_EVT_DISCONNECT_STATUS).empty());
}

// Waits until the main thread has handled every request posted before: a detection of an address ends there at
// once, with its event.
void MainThreadCaughtUp() {
    const size_t before = Events::Get().Of(SARVO_E_C_EVT_YELT_DETECT_RESULT).size();
    tagSARVO_S_YELT_DETECT_PARAM param{};
    std::snprintf(param.acServerDomain, sizeof param.acServerDomain, "192.0.2.1");
    ASSERT_EQ(SARVO_OK, kelto_sarvo_yelt_detect(&param));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_YELT_DETECT_RESULT, before + 1));
}

// The list is checked on the caller's thread and changed on the main thread, which reads it for every connect.
TEST_F(ClientTest, CipherListIsCheckedThenChangedOnTheMainThread) {
    tagSARVO_S_CIPHER_LIST list{};
    list.uiSize = 128;
    for (uint32_t i = 0; i < 128; ++i) list.aCipherList[i] = 0x03000001u + i;
    EXPECT_EQ(SARVO_OK, kelto_sarvo_client_set_cipher(&list));
    ASSERT_NO_FATAL_FAILURE(MainThreadCaughtUp());
    uint32_t out[SARVO_CIPHER_LIST_MAX + 8];
    EXPECT_EQ(128u, SarvoCipherListGet(out, SARVO_CIPHER_LIST_MAX + 8));
    list.uiSize = 129;
    EXPECT_EQ(SARVO_ERR_INVALID_PARAM, kelto_sarvo_client_set_cipher(&list));
    list.uiSize = 0;
    EXPECT_EQ(SARVO_ERR_INVALID_PARAM, kelto_sarvo_client_set_cipher(&list));
    list.uiSize = 2;
    list.aCipherList[1] = 0x03000000u;
    EXPECT_EQ(SARVO_ERR_INVALID_PARAM, kelto_sarvo_client_set_cipher(&list));
    // A refused list changes nothing.
    ASSERT_NO_FATAL_FAILURE(MainThreadCaughtUp());
    EXPECT_EQ(128u, SarvoCipherListGet(out, SARVO_CIPHER_LIST_MAX + 8));

    // Without a list the HTTPS library's order holds; adding to none starts from it and skips entries already there.
    SarvoCipherListFree();
    std::vector<uint32_t> defaults(QEN_HTTPS_GetDefaultCipherList(nullptr, 0));
    QEN_HTTPS_GetDefaultCipherList(defaults.data(), static_cast<uint32_t>(defaults.size()));
    ASSERT_EQ(10u, defaults.size());
    EXPECT_EQ(10u, SarvoCipherListGet(out, 16));
    EXPECT_EQ(defaults, std::vector<uint32_t>(out, out + 10));
    tagSARVO_S_CIPHER_LIST add{};
    add.isAdd = 1;
    add.uiSize = 2;
    add.aCipherList[0] = 0x0300002Fu;
    add.aCipherList[1] = 0x0300009Cu;
    EXPECT_EQ(SARVO_OK, kelto_sarvo_client_set_cipher(&add));
    ASSERT_NO_FATAL_FAILURE(MainThreadCaughtUp());
    ASSERT_EQ(11u, SarvoCipherListGet(out, 16));
    EXPECT_EQ(0x0300C02Bu, out[0]);
    EXPECT_EQ(0x0300009Cu, out[10]);
    add.isAdd = 0;
    EXPECT_EQ(SARVO_OK, kelto_sarvo_client_set_cipher(&add));
    ASSERT_NO_FATAL_FAILURE(MainThreadCaughtUp());
    ASSERT_EQ(2u, SarvoCipherListGet(out, 16));
    EXPECT_EQ(0x0300002Fu, out[0]);
}

TEST(SarvoClientHooks, StoreTheirFunctions) {
    tagSARVO_S_USB_WRITE_CALLBACK cb{};
    EXPECT_EQ(SARVO_OK, kelto_sarvo_client_register_usb_callback(&cb));
    EXPECT_EQ(SARVO_OK, kelto_register_hid_recv_func([](const uint8_t*, uint32_t) { return 0; }));
    // No dongle path, and no terminal connection for the sound: a clear failure.
    tagSARVO_USB_MSG msg{};
    msg.usMsgType = 2002;
    EXPECT_EQ(SARVO_ERR, kelto_sarvo_usb_send_to_kelto(&msg, sizeof(msg)));
    uint8_t pcm[64] = {};
    EXPECT_EQ(SARVO_ERR, kelto_sarvo_audio_send_kelto(pcm, sizeof(pcm)));
    EXPECT_EQ(SARVO_ERR_INVALID_PARAM, kelto_sarvo_audio_send_kelto(nullptr, 0));
}

// ---- Configuration through the main thread ----

TEST_F(ClientTest, EveryConfigurationItemRoundTrips) {
    struct Case {
        uint32_t id;
        std::vector<uint8_t> value;
    };
    auto word = [](uint32_t v) {
        std::vector<uint8_t> b(4);
        std::memcpy(b.data(), &v, 4);
        return b;
    };
    auto text = [](const std::string& s) { return std::vector<uint8_t>(s.c_str(), s.c_str() + s.size() + 1); };
    SarvoSrvParam srv{};
    std::strcpy(srv.acService, "sip");
    std::strcpy(srv.acProtocol, "udp");
    std::vector<uint8_t> srvBytes(reinterpret_cast<uint8_t*>(&srv), reinterpret_cast<uint8_t*>(&srv) + sizeof(srv));
    std::vector<uint8_t> timeouts = word(7);
    auto more = word(11);
    timeouts.insert(timeouts.end(), more.begin(), more.end());
    std::vector<uint8_t> accel = {1, 2, 3, 4, 5, 6, 7, 8};
    Case cases[] = {
        {SARVO_D_CFG_CLIENT_NAME, text(std::string(255, 'n'))},
        {SARVO_D_CFG_CLIENT_SARVO_SOLUTION_VER, text("3.0")},
        {SARVO_D_CFG_DEVICE_TYPE, word(6)},
        {SARVO_D_CFG_CONSEND_TYPE, word(1)},
        {SARVO_D_CFG_SRV_PARAM, srvBytes},
        {SARVO_D_CFG_HTTP_TIME_OUT_PARAM, timeouts},
        {SARVO_D_CFG_CONNECTION_TIMEOUT, word(0xFFFFFFFFu)},
        {SARVO_D_CFG_WEBCONTINUE_TIMER, word(60000)},
        {SARVO_D_CFG_DATA_HDACCELERATE, accel},
        {SARVO_D_CFG_MEDIA_DATA_ENC_QUALITY, word(2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.id);
        ASSERT_EQ(SARVO_OK, kelto_sarvo_client_set_cfg(c.id, c.value.data()));
        std::vector<uint8_t> out(c.value.size() + 16, 0xEE);
        ASSERT_EQ(SARVO_OK, kelto_sarvo_client_get_cfg(c.id, out.data(), static_cast<uint32_t>(out.size())));
        EXPECT_EQ(c.value, std::vector<uint8_t>(out.begin(), out.begin() + c.value.size()));
    }
}

TEST_F(ClientTest, ConfigurationEdgeCases) {
    // A buffer too small for the value: 1, nothing copied.
    char small[8];
    std::memset(small, 'x', sizeof(small));
    EXPECT_EQ(SARVO_ERR, kelto_sarvo_client_get_cfg(SARVO_D_CFG_CLIENT_NAME, small, sizeof(small)));
    EXPECT_EQ('x', small[0]);
    // Items handed on, never stored, and unknown ids.
    uint32_t v = 1;
    EXPECT_EQ(SARVO_OK, kelto_sarvo_client_set_cfg(SARVO_D_CFG_MEDIA_NETATE_MODE, &v));
    EXPECT_EQ(SARVO_ERR, kelto_sarvo_client_get_cfg(SARVO_D_CFG_MEDIA_NETATE_MODE, &v, sizeof(v)));
    EXPECT_EQ(SARVO_ERR_INVALID_PARAM, kelto_sarvo_client_get_cfg(0x05000000u, &v, sizeof(v)));
    // Refused values are refused before anything is posted.
    uint32_t bad = 3;
    EXPECT_EQ(SARVO_ERR_INVALID_PARAM, kelto_sarvo_client_set_cfg(SARVO_D_CFG_MEDIA_DATA_ENC_QUALITY, &bad));
    std::string tooLong(256, 'a');
    EXPECT_EQ(SARVO_ERR_INVALID_PARAM, kelto_sarvo_client_set_cfg(SARVO_D_CFG_CLIENT_NAME, tooLong.c_str()));
    uint32_t quality = 0;
    ASSERT_EQ(SARVO_OK, kelto_sarvo_client_get_cfg(SARVO_D_CFG_MEDIA_DATA_ENC_QUALITY, &quality, sizeof(quality)));
    EXPECT_EQ(0u, quality);

    // The audio device of the slot the caller names in the buffer's first word.
    tagSARVO_S_AUDIO_DEVICE dev{};
    dev.device_type = 1;
    dev.uiIndex = 4;
    std::strcpy(dev.strName, "Speakers");
    ASSERT_EQ(SARVO_OK, kelto_sarvo_client_set_cfg(SARVO_D_CFG_MEDIA_AUDIO_DEVICE, &dev));
    tagSARVO_S_AUDIO_DEVICE out{};
    out.device_type = 1;
    ASSERT_EQ(SARVO_OK, kelto_sarvo_client_get_cfg(SARVO_D_CFG_MEDIA_AUDIO_DEVICE, &out, sizeof(out)));
    EXPECT_EQ(4u, out.uiIndex);
    EXPECT_STREQ("Speakers", out.strName);
    out = {};
    ASSERT_EQ(SARVO_OK, kelto_sarvo_client_get_cfg(SARVO_D_CFG_MEDIA_AUDIO_DEVICE, &out, sizeof(out)));
    EXPECT_STREQ("", out.strName);

    // A frame table: the rows are copied on the main thread while the caller waits.
    tagSARVO_S_AUXFRAME_ADJ_ROW rows[2] = {{1, 2, 3}, {4, 5, 6}};
    tagSARVO_S_AUXFRAME_ADJ_TABLE table{2, rows};
    ASSERT_EQ(SARVO_OK, kelto_sarvo_client_set_cfg(SARVO_D_CFG_MEDIA_AUXFRAME_TABLE, &table));
    tagSARVO_S_AUXFRAME_ADJ_TABLE got{};
    ASSERT_EQ(SARVO_OK, kelto_sarvo_client_get_cfg(SARVO_D_CFG_MEDIA_AUXFRAME_TABLE, &got, sizeof(got)));
    ASSERT_EQ(2u, got.uiTableRowNum);
    EXPECT_NE(rows, got.pstTableParamsSet);
    EXPECT_EQ(6u, got.pstTableParamsSet[1].uiFrameRate);
}

TEST(SarvoClientConfig, IsStoredWithoutTheEventCallbackAndRefusedWithoutAClient) {
    sarvotest::EnsureMsgLoop();
    kelto_sarvo_client_test_mode();
    uint32_t v = 100;
    EXPECT_EQ(ZORP_MSG_ERR_NOMODULE, kelto_sarvo_client_set_cfg(SARVO_D_CFG_WEBCONTINUE_TIMER, &v));
    ASSERT_EQ(SARVO_OK, kelto_sarvo_client_init(0));
    // No answer travels back, so no queue for one is needed.
    EXPECT_EQ(SARVO_OK, kelto_sarvo_client_set_cfg(SARVO_D_CFG_WEBCONTINUE_TIMER, &v));
    uint32_t out = 0;
    EXPECT_EQ(SARVO_OK, kelto_sarvo_client_get_cfg(SARVO_D_CFG_WEBCONTINUE_TIMER, &out, sizeof(out)));
    EXPECT_EQ(v, out);
    EXPECT_EQ(SARVO_OK, kelto_sarvo_client_uninit());
    EXPECT_EQ(ZORP_MSG_ERR_NOMODULE, kelto_sarvo_client_set_cfg(SARVO_D_CFG_WEBCONTINUE_TIMER, &v));
}

// ---- Emitters ----

TEST_F(ClientTest, EmittersFollowTheirRules) {
    EXPECT_EQ(SARVO_ERR, SarvoClientNotifyUpgradeInfo(0, nullptr));
    EXPECT_EQ(SARVO_OK, SarvoClientNotifyUpgradeInfo(5, nullptr));
    EXPECT_EQ(SARVO_OK, SarvoClientNotifyYeltDetectRst(0, nullptr));
    EXPECT_EQ(SARVO_ERR_INVALID_PARAM, SarvoClientNotifySearchRlt(nullptr));
    EXPECT_EQ(SARVO_ERR_INVALID_PARAM, SarvoClientNotifyCtrlSessInfo(nullptr));
    EXPECT_EQ(SARVO_ERR_INVALID_PARAM, SarvoClientNotifyWebCtrlMailContent(nullptr));
    EXPECT_EQ(SARVO_ERR_INVALID_PARAM, SarvoClientNotifyWebCtrlSpeakerVolume(0, 0, nullptr));
    EXPECT_EQ(SARVO_ERR_INVALID_PARAM, SarvoClientNotifyWebCtrlGeneralRespResult(1018, 0, 0, nullptr));
    tagSARVO_S_GENE_RESPONSE gene{2, 3, 4};
    EXPECT_EQ(SARVO_OK, SarvoClientNotifyWebCtrlGeneralRespResult(SARVO_E_C_EVT_WEB_CTRL_LOGOUT_RESP, 2, 3, &gene));
    tagSARVO_S_WEB_CTRL_MAIL_CONTENT mail{};
    mail.call_response.site_num = 9;
    EXPECT_EQ(SARVO_OK, SarvoClientNotifyWebCtrlMailContent(&mail));

    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_WEB_CTRL_MAILBOX_CONTENT));
    auto events = Events::Get().All();
    ASSERT_EQ(4u, events.size());
    EXPECT_EQ(SARVO_E_C_EVT_UPGRADE_INFO, events[0].id);
    EXPECT_EQ(5u, events[0].param1);
    EXPECT_FALSE(events[0].hasData);
    EXPECT_EQ(SARVO_E_C_EVT_YELT_DETECT_RESULT, events[1].id);
    EXPECT_EQ(1u, events[1].param1);
    EXPECT_FALSE(events[1].hasData);
    EXPECT_EQ(SARVO_E_C_EVT_WEB_CTRL_LOGOUT_RESP, events[2].id);
    EXPECT_EQ(2u, events[2].param1);
    EXPECT_EQ(3u, events[2].param2);
    ASSERT_TRUE(events[2].hasData);
    EXPECT_EQ(0, std::memcmp(events[2].data.data(), &gene, sizeof(gene)));
    ASSERT_EQ(240u, events[3].data.size());
    EXPECT_EQ(0, std::memcmp(events[3].data.data(), &mail, sizeof(mail)));
}

TEST(SarvoClientRecords, KeepTheirSizes) {
    EXPECT_EQ(544u, sizeof(tagSARVO_S_SEARCHDEV_NOTIFY));
    EXPECT_EQ(240u, sizeof(tagSARVO_S_WEB_CTRL_MAIL_CONTENT));
    EXPECT_EQ(208u, sizeof(tagSARVO_S_CALL_RESPONSE));
    EXPECT_EQ(548u, sizeof(tagSARVO_S_USER_SET_MEDIA_CAPS));
    EXPECT_EQ(172u, sizeof(tagSARVO_S_SEARCH_PROJECTON_CODE_RESULT));
    EXPECT_EQ(257u, sizeof(tagSARVO_S_CTRL_DETECT_INFO));
    EXPECT_EQ(264u, sizeof(tagSARVO_S_AUDIO_DEVICE));
    EXPECT_EQ(1024u, sizeof(tagSARVO_USB_MSG));
    EXPECT_EQ(60u, sizeof(SarvoMsgHead));
}

namespace {

// The names of this process's threads but those named as the process (its main thread, and a sanitizer's own
// thread, which takes that name).
std::vector<std::string> ThreadNames() {
    std::string self;
    std::getline(std::ifstream("/proc/self/comm") >> std::ws, self);
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) {
        std::ifstream in(it->path() / "comm");
        std::string name;
        std::getline(in, name);
        if (name != self) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// An idle client costs no processor time: its upload thread waits for an item and its timer thread for a
// due timer, instead of waking 20 and 100 times a second to look.
TEST_F(ClientTest, AnIdleClientsUploadAndTimerThreadsDoNotWake) {
    using velkaro::testkit::voluntarySwitches;
    const pid_t uploadThread = velkaro::testkit::threadNamed("sarvo_codec");
    const pid_t timerThread = velkaro::testkit::threadNamed("kelto_timer");
    ASSERT_NE(uploadThread, 0);
    ASSERT_NE(timerThread, 0);
    const long upload = voluntarySwitches(uploadThread), timer = voluntarySwitches(timerThread);
    std::promise<void> passed;
    ASSERT_EQ(0, ZORP_StartRelTimer_Simple(500, [](void* p) { static_cast<std::promise<void>*>(p)->set_value(); }, &passed));
    passed.get_future().wait();
    // The odd wake-up of a loaded machine; the timer thread also takes the request and the due tick.
    EXPECT_LE(voluntarySwitches(uploadThread) - upload, 2);
    EXPECT_LE(voluntarySwitches(timerThread) - timer, 6);
}

// What init and the logs took, uninit gives back: every log file (the client's, the HTTP transport's, the media
// service's and the video engine's) is closed and no thread of the client's stays; a second round opens the logs
// again and leaves exactly the threads the first one left.
TEST(SarvoClientLifecycle, UninitReleasesWhatInitTook) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            sarvotest::KeepVideoEngineMapped();
            velkaro::testkit::TempDir dir;
            int failures = 0;
            auto round = [&] {
                failures += kelto_sarvo_client_set_log_params(3, 1024, 1, dir.path().c_str()) == SARVO_OK ? 0 : 1;
                failures += kelto_sarvo_client_init(0) == SARVO_OK ? 0 : 1;
                failures += kelto_sarvo_client_register_process_notifiy(Events::Callback) == SARVO_OK ? 0 : 1;
                std::string open;
                for (const std::string& file : velkaro::testkit::openFilesUnder(dir.path())) open += file + " ";
                for (const char* name : {"kelto_http.log", "kelto_mediaservice.log", "kelto_video.log"}) {
                    if (open.find(name) == std::string::npos) {
                        std::fprintf(stderr, "not open meanwhile: %s\n", name);
                        ++failures;
                    }
                }
                failures += kelto_sarvo_client_uninit() == SARVO_OK ? 0 : 1;
                for (const std::string& file : velkaro::testkit::openFilesUnder(dir.path())) {
                    std::fprintf(stderr, "still open: %s\n", file.c_str());
                    ++failures;
                }
            };
            auto compare = [&](const std::vector<std::string>& before, std::vector<std::string> after) {
                if (after == before) return;
                for (const std::string& name : after) std::fprintf(stderr, "thread: %s\n", name.c_str());
                ++failures;
            };
            const std::vector<std::string> before = ThreadNames();
            round();
            // The message layer's loop, which runs once per process, is kept for the next init, and with it the
            // timer thread that the loop's start began for its queue monitor (the client's timers use it too).
            std::vector<std::string> kept = ThreadNames();
            std::vector<std::string> after = kept;
            for (const char* loop : {"sarvo_msgp", "kelto_timer"}) {
                const auto found = std::find(after.begin(), after.end(), loop);
                if (found != after.end()) after.erase(found);
            }
            compare(before, after);
            round();
            compare(kept, ThreadNames());
            std::fprintf(stderr, "failures:%d\n", failures);
            std::exit(failures);
        },
        ::testing::ExitedWithCode(0), "failures:0");
}
