// The projection stream at 1080p30 on the real video engine: capture-to-send latency (the frame function returns
// -> the send function is called with that frame's access unit) and access units delivered per second against the
// requested 30, through the channel (MMV*) and, as the peer, through the engine alone (frames put into a capture
// feeding an encoder hook at the same rate). Access units are paired with frames in order; frames the engine
// replaced before coding them are counted as "replaced" (each shifts the pairing by one frame interval).
#include <benchmark/benchmark.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "kelto_call_video.h"
#include "vimo_video.h"

namespace {

// The parts of the projection channel: the capture pulling frames and the encoder.
constexpr uint32_t kProjectionParts = MMV_SWITCH_CAPTURE | MMV_SWITCH_ENCODER;

constexpr int kWidth = 1920, kHeight = 1080, kRate = 30;
constexpr auto kRun = std::chrono::seconds(5);

double NowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Times of frames handed in and of units handed out.
struct Timeline {
    std::mutex lock;
    std::vector<double> in, out;
    std::vector<uint8_t> picture;
    uint32_t tick = 0;
    void Reset() {
        std::lock_guard<std::mutex> hold(lock);
        in.clear();
        out.clear();
    }
};
Timeline g_line;

void MovePicture() {
    // A moving band, so that every frame codes to something.
    std::vector<uint8_t>& p = g_line.picture;
    const uint32_t row = (g_line.tick++ * 8) % kHeight;
    memset(p.data() + static_cast<size_t>(row) * kWidth, static_cast<int>(g_line.tick & 0xFF), kWidth * 8);
}

int32_t FrameFunction(uint8_t* buffer, uint32_t* width, uint32_t* height) {
    if (buffer == nullptr || *width < kWidth || *height < kHeight) {
        *width = kWidth;
        *height = kHeight;
        return 0;
    }
    MovePicture();
    memcpy(buffer, g_line.picture.data(), g_line.picture.size());
    *width = kWidth;
    *height = kHeight;
    std::lock_guard<std::mutex> hold(g_line.lock);
    g_line.in.push_back(NowMs());
    return static_cast<int32_t>(g_line.picture.size());
}

void Delivered() {
    const double now = NowMs();
    std::lock_guard<std::mutex> hold(g_line.lock);
    g_line.out.push_back(now);
}

int32_t SendFunction(const uint8_t*, uint32_t, tagSarvoCM_S_ENC_HOOK_PARAM*, void*) {
    Delivered();
    return 0;
}

void EngineHook(uint64_t, uint32_t, VIMO_V_FRAME*) { Delivered(); }

// Median latency, delivered rate and its ratio to the requested rate of the run just made.
void Report(benchmark::State& state, double seconds) {
    std::lock_guard<std::mutex> hold(g_line.lock);
    const size_t n = std::min(g_line.in.size(), g_line.out.size());
    std::vector<double> latency;
    for (size_t i = 0; i < n; ++i) latency.push_back(g_line.out[i] - g_line.in[i]);
    std::sort(latency.begin(), latency.end());
    // Units per second in the steady stream, from the first unit to the last (the coder's start-up left out).
    const double span = g_line.out.size() > 1 ? (g_line.out.back() - g_line.out.front()) / 1000.0 : seconds;
    const double fps = g_line.out.size() > 1 ? static_cast<double>(g_line.out.size() - 1) / span : 0.0;
    state.counters["median_ms"] = latency.empty() ? 0.0 : latency[latency.size() / 2];
    state.counters["p90_ms"] = latency.empty() ? 0.0 : latency[latency.size() * 9 / 10];
    state.counters["fps"] = fps;
    state.counters["fps_ratio"] = fps / kRate;
    state.counters["replaced"] =
        static_cast<double>(g_line.in.size() > g_line.out.size() + 1 ? g_line.in.size() - g_line.out.size() - 1 : 0);
}

void Projection(benchmark::State& state) {
    g_line.picture.assign(static_cast<size_t>(kWidth) * kHeight * 3 / 2, 128);
    MMVLogSwitch(0, nullptr, 0, 0, -1, -1, nullptr, 0);
    char folder[256] = "";
    tagMMVINITPARAMS init{folder};
    if (MMVInit(&init) != MMV_RESULT_OK) {
        state.SkipWithError("MMVInit failed");
        return;
    }
    for (auto _ : state) {
        g_line.Reset();
        MMV_HANDLE h = nullptr;
        MMVOpenChannel(&h);
        tagMMVOPENPARAMS p{};
        p.stDevice.uiFlag = 16;
        p.stDevice.pCaptureFunc = FrameFunction;
        p.stDevice.SarvoAuxSendFunc = SendFunction;
        strcpy(p.stEncoder.acCodecName, "H264");
        p.stEncoder.uiPayloadType = 106;
        p.stEncoder.uiWidth = kWidth;
        p.stEncoder.uiHeight = kHeight;
        p.stEncoder.usFrameRate = kRate;
        p.stEncoder.uiBitRate = 6000;
        p.stEncoder.uiEncMinBitrate = 6000;
        p.stEncoder.uiEncMaxBitrate = 6000;
        p.stEncoder.usProfile = 66;
        p.stEncoder.bSarvoAux = 1;
        strcpy(p.stTrans.acLocalAddr, "127.0.0.1");
        strcpy(p.stTrans.acRemoteAddr, "127.0.0.2");
        p.stTrans.uiMtu = 1200;
        p.enMediaType = MMV_SARVO_AUX;
        MMVOpenWithSwitch(h, &p, kProjectionParts);
        const double start = NowMs();
        MMVStartWithSwitch(h, kProjectionParts);
        std::this_thread::sleep_for(kRun);
        MMVStopWithSwitch(h, kProjectionParts);
        const double seconds = (NowMs() - start) / 1000.0;
        MMVCloseWithSwitch(h, 0xFFFFFFFFu);
        MMVCloseChannel(h);
        Report(state, seconds);
    }
    MMVExit();
}
BENCHMARK(Projection)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: the engine alone, frames put into a capture at the same rate.
void EngineAlone(benchmark::State& state) {
    g_line.picture.assign(static_cast<size_t>(kWidth) * kHeight * 3 / 2, 128);
    tagMMVENGINELOGPARAMS log{};
    log.uiLastWord = 95;
    const bool started = VIMO_V_Engine_Init(&log) == 0;
    for (auto _ : state) {
        g_line.Reset();
        VIMO_V_HANDLE capture = 0, encoder = 0;
        VIMO_V_Capture_Create(&capture, nullptr, 0);
        VIMO_V_Encoder_Create(&encoder, 1, 0);
        VIMO_V_ENCODER_PARAMS params{};
        params.uiVersion = 2;
        params.uiInputKind = 1;
        params.uiCodecType = VIMO_V_ENCODER_H264;
        params.uiPayloadType = 106;
        params.iKeyFrameInterval = -1;
        params.uiWidth = kWidth;
        params.uiHeight = kHeight;
        params.fFrameRate = kRate;
        params.uiBitRate = 6000;
        params.uiMaxBitRate = 6000;
        VIMO_V_Encoder_SetParams(encoder, &params);
        VIMO_V_DFX_SetHookCallback(encoder, 0, VIMO_V_HOOK_ENCODER_OUTPUT, EngineHook);
        VIMO_V_Encoder_Start(encoder);
        VIMO_V_Capture_Connect(capture, encoder);
        VIMO_V_Capture_Start(capture);
        const double start = NowMs();
        std::vector<uint8_t> frame(g_line.picture.size());
        uint32_t w = kWidth, h = kHeight;
        while (NowMs() - start < std::chrono::duration<double, std::milli>(kRun).count()) {
            const double before = NowMs();
            FrameFunction(frame.data(), &w, &h);
            VIMO_V_FRAME f{VIMO_V_FORMAT_I420, kWidth, kHeight, frame.data(), static_cast<uint32_t>(frame.size())};
            VIMO_V_Capture_InputData(capture, &f);
            const double spent = NowMs() - before;
            if (spent < 1000.0 / kRate)
                std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(1000.0 / kRate - spent));
        }
        VIMO_V_Capture_Stop(capture);
        VIMO_V_Encoder_Stop(encoder);
        const double seconds = (NowMs() - start) / 1000.0;
        VIMO_V_Capture_Delete(capture);
        VIMO_V_Encoder_Delete(encoder);
        Report(state, seconds);
    }
    if (started) VIMO_V_Engine_Exit();
}
BENCHMARK(EngineAlone)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
