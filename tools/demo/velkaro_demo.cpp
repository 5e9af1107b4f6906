// velkaro-demo: drives the projection client's C interface through one whole road against a terminal on the
// loopback network: logs, start, event callback, configuration, the capture and codec callbacks over the device
// layer's screen capture, search, connect, authentication (the terminal's certificate pinned on first use), the
// sending token, the share, its stop, disconnect and the end.
//   velkaro-demo --terminal ADDRESS --search-port P --https-port H --control-port C --logs DIR --work DIR
//                [--share-seconds N] [--until token]
// The password is VELKARO_DEMO_PASSWORD (default below), never printed. Each step prints "<step>: ok"; the first
// that fails prints "velkaro-demo: <step> failed: <why>" and the program exits with 1 (2 for bad arguments).
#include <arpa/inet.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "plumet/DeviceGlobals.h"
#include "plumet/ScreenShootManager.h"
#include "sarvoclient/kelto_sarvo_client.h"

namespace {

constexpr const char* kDefaultPassword = "Velkaro-Demo-1";
constexpr uint32_t kFrameRate = 15;

struct Event {
    uint32_t id;
    uint32_t param1;
    uint32_t param2;
    std::vector<uint8_t> data;
};

// Every event of the client, in arrival order, for the steps to wait on.
class Events {
public:
    static Events& Get() {
        static Events events;
        return events;
    }
    static void Callback(uint32_t id, uint32_t param1, uint32_t param2, void* data) {
        Event e{id, param1, param2, {}};
        size_t size = 0;
        if (id == SARVO_E_C_EVT_DEV_SEARCHED) size = sizeof(tagSARVO_S_SEARCHDEV_NOTIFY);
        if (id == SARVO_E_C_EVT_TEMINAL_INFO) size = sizeof(tagSARVO_S_TERMINAL_INFO);
        if (data != nullptr && size != 0) {
            const auto* p = static_cast<const uint8_t*>(data);
            e.data.assign(p, p + size);
        }
        Events& self = Get();
        std::lock_guard<std::mutex> lock(self.mutex_);
        self.events_.push_back(std::move(e));
        self.changed_.notify_all();
    }
    // The first event of one of the ids after those already taken by earlier waits; none after ms.
    std::optional<Event> Next(std::initializer_list<uint32_t> ids, int ms) {
        std::unique_lock<std::mutex> lock(mutex_);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            for (; taken_ < events_.size(); ++taken_) {
                for (uint32_t id : ids) {
                    if (events_[taken_].id == id) return events_[taken_++];
                }
            }
            if (changed_.wait_until(lock, until) == std::cv_status::timeout && taken_ >= events_.size()) {
                return std::nullopt;
            }
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
    size_t taken_ = 0;
};

// The demonstration shares no sound: the capture's start and stop have no sound forwarding to pause.
class NoSound : public ScreenShootAudioControl {
public:
    void setAudioPauseFlag(bool) override {}
};

// The screen as the device layer's capture sees it, read once at start.
uint32_t g_screenWidth = 0;
uint32_t g_screenHeight = 0;

// Hands the engine the capture's newest frame when it fits the engine's buffer; 0 when there is none (the
// engine asks again). A null buffer only asks for the size.
int32_t CaptureScreen(uint8_t* buf, uint32_t* width, uint32_t* height) {
    if (width == nullptr || height == nullptr) return 0;
    ScreenShootManager* capture = ScreenShootManager::sharedInstance();
    if (!capture->isStart()) {
        *width = g_screenWidth;
        *height = g_screenHeight;
        return 0;
    }
    uint8_t* frame = nullptr;
    uint32_t w = 0, h = 0;
    if (!capture->fetchCacheImageData(&frame, &w, &h)) return 0;
    const bool fits = w <= *width && h <= *height;
    *width = w;
    *height = h;
    const int32_t bytes = static_cast<int32_t>(w * h * 3 / 2);
    if (fits && buf != nullptr) std::memcpy(buf, frame, static_cast<size_t>(bytes));
    std::free(frame);
    return fits ? bytes : 0;
}

void ScreenSize(tagSARVO_S_SCREEN_INFO* info) {
    if (info == nullptr) return;
    info->width = g_screenWidth;
    info->height = g_screenHeight;
}

// One H.264 Baseline entry for the screen's size.
void UserCaps(tagSARVO_S_USER_SET_MEDIA_CAPS* caps, uint32_t) {
    if (caps == nullptr) return;
    std::memset(caps, 0, sizeof *caps);
    caps->band_width = 4096;
    caps->ucH264Num = 1;
    caps->H264_cap[0].is_exist = 1;
    caps->H264_cap[0].H264_profile = 66;
    caps->H264_cap[0].H264_level = 31;
    caps->H264_cap[0].H264_payload = 127;
    caps->H264_cap[0].H264_frame_rate = kFrameRate;
    caps->H264_cap[0].width = g_screenWidth;
    caps->H264_cap[0].height = g_screenHeight;
    std::snprintf(caps->data_cap.version, sizeof caps->data_cap.version, "3.0");
    caps->data_cap.width = g_screenWidth;
    caps->data_cap.height = g_screenHeight;
    caps->data_cap.frame_rate = kFrameRate;
}

// The least policy: the whole screen at the terminal's frame rate, at most 15; the capture follows that rate.
void Policy(tagSARVO_S_S2CCODEC_INFO* in, uint32_t, uint32_t, tagSARVO_S_POLICYCODEC_INFO* out) {
    if (in == nullptr || out == nullptr) return;
    const uint32_t rate = in->fps == 0 || in->fps > kFrameRate ? kFrameRate : in->fps;
    out->width = out->data_width = g_screenWidth;
    out->height = out->data_height = g_screenHeight & ~1u;
    out->frame_rate = out->data_frame_rate = rate;
    g_currentFrameRate = static_cast<int32_t>(rate);
}

bool g_clientStarted = false;

// Ends what runs (the client's threads, its logs, the capture) before the program exits.
void End() {
    if (g_clientStarted) kelto_sarvo_client_uninit();
    g_clientStarted = false;
    kelto_sarvo_client_log_stop();
    ScreenShootManager::destory();
}

[[noreturn]] void Fail(const char* step, const std::string& why) {
    std::fprintf(stderr, "velkaro-demo: %s failed: %s\n", step, why.c_str());
    End();
    std::exit(1);
}

void Ok(const char* step, const std::string& detail = "") {
    std::printf("%s: ok%s%s\n", step, detail.empty() ? "" : " ", detail.c_str());
    std::fflush(stdout);
}

void Check(const char* step, uint32_t result) {
    if (result != SARVO_OK) Fail(step, "the client refused the request (" + std::to_string(result) + ")");
}

// Waits for the event that ends a step and checks its first value; timeouts and refusals fail the step.
Event Expect(const char* step, uint32_t id, int ms, uint32_t want = 0) {
    std::optional<Event> e = Events::Get().Next({id}, ms);
    if (!e) Fail(step, "no event " + std::to_string(id) + " within " + std::to_string(ms) + " ms");
    if (e->param1 != want) {
        Fail(step, "event " + std::to_string(id) + " carries " + std::to_string(e->param1) + " (" +
                       std::to_string(want) + " expected)");
    }
    return *e;
}

tagSARVO_S_IP_ADDR V4(const std::string& text) {
    tagSARVO_S_IP_ADDR a{};
    a.type = SARVO_E_IPV4;
    inet_pton(AF_INET, text.c_str(), a.addr);
    return a;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: velkaro-demo --terminal ADDRESS --search-port P --https-port H --control-port C "
                 "--logs DIR --work DIR [--share-seconds N] [--until token]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string terminal, logs, work, until;
    int searchPort = 0, httpsPort = 0, controlPort = 0, shareSeconds = 4;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (i + 1 >= argc) return Usage();
        std::string value = argv[++i];
        if (arg == "--terminal") {
            terminal = value;
        } else if (arg == "--search-port") {
            searchPort = std::atoi(value.c_str());
        } else if (arg == "--https-port") {
            httpsPort = std::atoi(value.c_str());
        } else if (arg == "--control-port") {
            controlPort = std::atoi(value.c_str());
        } else if (arg == "--logs") {
            logs = value;
        } else if (arg == "--work") {
            work = value;
        } else if (arg == "--share-seconds") {
            shareSeconds = std::atoi(value.c_str());
        } else if (arg == "--until") {
            until = value;
        } else {
            return Usage();
        }
    }
    auto port = [](int p) { return p > 0 && p <= 65535; };
    if (terminal.empty() || logs.empty() || work.empty() || !port(searchPort) || !port(httpsPort) ||
        !port(controlPort) || shareSeconds < 1 || (!until.empty() && until != "token")) {
        return Usage();
    }
    const char* env = std::getenv("VELKARO_DEMO_PASSWORD");
    const std::string password = env != nullptr && *env != '\0' ? env : kDefaultPassword;

    // The screen through the device layer's capture, running from now on: its first picture tells the size.
    static NoSound noSound;
    ScreenShootManager::setAudioControl(&noSound);
    ScreenShootManager* capture = ScreenShootManager::sharedInstance();
    capture->startScreenShoot();
    {
        uint8_t* frame = nullptr;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!capture->fetchCacheImageData(&frame, &g_screenWidth, &g_screenHeight)) {
            if (std::chrono::steady_clock::now() > until) {
                Fail("capture", "no picture of the screen within 5 s (is DISPLAY an X server?)");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::free(frame);
    }
    Ok("capture", std::to_string(g_screenWidth) + "x" + std::to_string(g_screenHeight));

    Check("logs", kelto_sarvo_client_log_start(3, 10240, 2, logs.c_str()));
    Ok("logs", logs);
    const std::string pins = work + "/peer_pins";
    Check("trust", kelto_sarvo_set_tls_trust(nullptr, pins.c_str(), 0));
    Check("init", kelto_sarvo_client_init(0));
    g_clientStarted = true;
    Check("init", kelto_sarvo_client_register_process_notifiy(Events::Callback));
    Ok("init");
    Check("configuration", kelto_sarvo_client_set_cfg(SARVO_D_CFG_CLIENT_NAME, "velkaro-demo"));
    const uint32_t conSend = 0;
    Check("configuration", kelto_sarvo_client_set_cfg(SARVO_D_CFG_CONSEND_TYPE, &conSend));
    Ok("configuration");
    const tagSARVO_S_CALLBACK_EVENT_PROC callbacks{CaptureScreen, ScreenSize, UserCaps, Policy};
    Check("callbacks", kelto_sarvo_register_callback_event_proc(&callbacks));
    Ok("callbacks");

    // Search the loopback terminal: the search goes to its address on the discovery port.
    tagSARVO_S_SEARCHDEV_INFO search{};
    search.multicast_ip = V4(terminal);
    search.broadcast_ip = V4(terminal);
    search.local_addrs[0].local_addr = V4("127.0.0.1");
    search.local_addrs[0].local_get = 1;
    search.group_port = static_cast<uint16_t>(searchPort);
    search.max_dev_num = 1;
    search.over_time = 5000;
    search.seach_id = 1;
    Check("search", kelto_sarvo_start_search_dev(&search));
    std::optional<Event> found = Events::Get().Next({SARVO_E_C_EVT_DEV_SEARCHED, SARVO_E_C_EVT_DEV_SEARCHED_STOP}, 8000);
    if (!found || found->id != SARVO_E_C_EVT_DEV_SEARCHED) Fail("search", "no terminal answered");
    tagSARVO_S_SEARCHDEV_NOTIFY answer{};
    std::memcpy(&answer, found->data.data(), sizeof answer);
    char address[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, answer.dev_ip.addr, address, sizeof address);
    Ok("search", std::string(address) + " \"" + std::string(answer.dev_name, strnlen(answer.dev_name, 512)) + "\"");

    tagSARVO_S_CONNECTDEV_INFO dev{};
    std::snprintf(dev.dev_addr, sizeof dev.dev_addr, "%s", address);
    dev.ctrl_port = static_cast<uint32_t>(controlPort);
    dev.data_port = static_cast<uint32_t>(httpsPort);
    Check("connect", kelto_sarvo_connect_dev(&dev));
    Expect("connect", SARVO_E_C_EVT_CONNECT_STATUS, 15000);
    Ok("connect");

    tagSARVO_S_AUTH_INFO auth{};
    std::snprintf(auth.user_name, sizeof auth.user_name, "velkaro-demo");
    std::snprintf(auth.user_pwd, sizeof auth.user_pwd, "%s", password.c_str());
    const uint32_t authPosted = kelto_sarvo_auth(&auth);
    std::memset(auth.user_pwd, 0, sizeof auth.user_pwd);
    Check("authenticate", authPosted);
    Expect("authenticate", SARVO_E_C_EVT_AUTH_RESULT, 15000);
    Ok("authenticate");

    Check("token", kelto_sarvo_req_aux_token());
    Expect("token", SARVO_E_C_EVT_DATA_TOKEN_REQ_RESULT, 10000);
    Ok("token");

    if (until.empty()) {
        Check("share", kelto_sarvo_notify_dev_send());
        // The terminal takes the share (event 7); a refusal comes as event 9 or 10 with its code.
        std::optional<Event> taken = Events::Get().Next(
            {SARVO_E_C_EVT_DEV_SHARE_DATA, SARVO_E_C_EVT_SEND_DATA_RESULT, SARVO_E_C_EVT_SHARE_DATA,
             SARVO_E_C_EVT_DISCONNECT_STATUS},
            15000);
        while (taken && taken->id == SARVO_E_C_EVT_SEND_DATA_RESULT && taken->param1 == 0) {
            taken = Events::Get().Next({SARVO_E_C_EVT_DEV_SHARE_DATA, SARVO_E_C_EVT_SEND_DATA_RESULT,
                                        SARVO_E_C_EVT_SHARE_DATA, SARVO_E_C_EVT_DISCONNECT_STATUS},
                                       15000);
        }
        if (!taken) Fail("share", "the terminal did not take the share within 15 s");
        if (taken->id != SARVO_E_C_EVT_DEV_SHARE_DATA) {
            Fail("share", "event " + std::to_string(taken->id) + " carries " + std::to_string(taken->param1));
        }
        Ok("share");
        std::this_thread::sleep_for(std::chrono::seconds(shareSeconds));
        Check("stop", kelto_sarvo_notify_dev_stop_send());
        Expect("stop", SARVO_E_C_EVT_DEV_STOPSHARE_DATA, 10000);
        Ok("stop");
    }
    capture->closeScreenShoot();

    Check("disconnect", kelto_sarvo_disconnect_dev(&dev));
    Expect("disconnect", SARVO_E_C_EVT_DISCONNECT_STATUS, 10000);
    Ok("disconnect");
    End();
    Ok("uninit");
    return 0;
}
