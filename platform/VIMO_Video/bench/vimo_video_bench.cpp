// 1080p30 I420 frames through VIMO_V_Capture_InputData to the encoder's hook against a bare openh264 loop over the
// same frames with the same settings; ends with "ratio vs openh264: R" (bare time / engine time per frame). Then
// RTP packetisation of 1080p-sized access units into 1200-byte packets against copying the same bytes once; ends
// with "ratio vs copy: R" (copy time / packetisation time).
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>
#include <wels/codec_api.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "vimo_internal.h"
#include "vimo_video.h"

namespace {

constexpr uint32_t kW = 1920, kH = 1080, kFrames = 16;

std::vector<std::vector<uint8_t>>& Frames() {
    static std::vector<std::vector<uint8_t>> frames = [] {
        std::vector<std::vector<uint8_t>> out;
        for (uint32_t n = 0; n < kFrames; ++n) {
            std::vector<uint8_t> f(kW * kH * 3 / 2);
            for (uint32_t y = 0; y < kH; ++y)
                for (uint32_t x = 0; x < kW; ++x) f[y * kW + x] = static_cast<uint8_t>((x + y + n * 6) ^ (y >> 3));
            memset(f.data() + kW * kH, 128, kW * kH / 2);
            out.push_back(std::move(f));
        }
        return out;
    }();
    return frames;
}

double g_engine_ns = 0, g_bare_ns = 0;

std::mutex g_lock;
std::condition_variable g_changed;
uint64_t g_units = 0;

void OnUnit(uint64_t, uint32_t, VIMO_V_FRAME*) {
    std::lock_guard<std::mutex> hold(g_lock);
    ++g_units;
    g_changed.notify_all();
}

void Engine(benchmark::State& state) {
    tagMMVENGINELOGPARAMS log{};
    VIMO_V_Engine_Init(&log);
    VIMO_V_HANDLE capture = 0, encoder = 0;
    VIMO_V_Capture_Create(&capture, nullptr, 0);
    VIMO_V_Encoder_Create(&encoder, 1, 0);
    VIMO_V_ENCODER_PARAMS p{};
    p.uiCodecType = VIMO_V_ENCODER_H264;
    p.uiWidth = kW;
    p.uiHeight = kH;
    p.fFrameRate = 30;
    p.uiBitRate = 4000;
    p.iKeyFrameInterval = -1;
    p.uiMaxPacketLength = 1200;
    VIMO_V_Encoder_SetParams(encoder, &p);
    VIMO_V_ENCODER_H264_PARAMS h{};
    h.uiProfile = 66;
    h.uiSliceSize = 1200;
    VIMO_V_Encoder_SetH264Params(encoder, &h);
    VIMO_V_DFX_SetHookCallback(encoder, 0, VIMO_V_HOOK_ENCODER_OUTPUT, OnUnit);
    VIMO_V_Encoder_Start(encoder);
    VIMO_V_Capture_Connect(capture, encoder);
    VIMO_V_Capture_Start(capture);
    size_t n = 0;
    uint64_t frames = 0;
    auto one = [&] {
        auto& f = Frames()[n++ % kFrames];
        VIMO_V_FRAME frame{VIMO_V_FORMAT_I420, kW, kH, f.data(), static_cast<uint32_t>(f.size())};
        std::unique_lock<std::mutex> hold(g_lock);
        const uint64_t want = g_units + 1;
        hold.unlock();
        VIMO_V_Capture_InputData(capture, &frame);
        hold.lock();
        g_changed.wait(hold, [&] { return g_units >= want; });
    };
    one();  // the coder is set up at the first frame, as the bare loop's is before its loop
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        one();
        ++frames;
    }
    g_engine_ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / frames;
    VIMO_V_Capture_Delete(capture);
    VIMO_V_Encoder_Delete(encoder);
    VIMO_V_Engine_Exit();
}

void BareOpenh264(benchmark::State& state) {
    ISVCEncoder* enc = nullptr;
    WelsCreateSVCEncoder(&enc);
    SEncParamExt ext;
    enc->GetDefaultParams(&ext);
    ext.iUsageType = CAMERA_VIDEO_REAL_TIME;
    ext.iPicWidth = kW;
    ext.iPicHeight = kH;
    ext.fMaxFrameRate = 30;
    ext.iTargetBitrate = 4000000;
    ext.iRCMode = RC_BITRATE_MODE;
    ext.bEnableFrameSkip = false;
    ext.bEnableSceneChangeDetect = false;
    ext.uiIntraPeriod = 0;
    ext.iSpatialLayerNum = 1;
    ext.iTemporalLayerNum = 1;
    ext.iMultipleThreadIdc = 1;
    ext.sSpatialLayers[0].iVideoWidth = kW;
    ext.sSpatialLayers[0].iVideoHeight = kH;
    ext.sSpatialLayers[0].fFrameRate = 30;
    ext.sSpatialLayers[0].iSpatialBitrate = 4000000;
    ext.sSpatialLayers[0].uiProfileIdc = PRO_BASELINE;
    ext.sSpatialLayers[0].sSliceArgument.uiSliceMode = SM_SIZELIMITED_SLICE;
    ext.sSpatialLayers[0].sSliceArgument.uiSliceSizeConstraint = 1200;
    ext.uiMaxNalSize = 1200;
    enc->InitializeExt(&ext);
    int format = videoFormatI420;
    enc->SetOption(ENCODER_OPTION_DATAFORMAT, &format);
    std::vector<uint8_t> unit;
    size_t n = 0;
    uint64_t frames = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        auto& f = Frames()[n++ % kFrames];
        SSourcePicture pic{};
        pic.iColorFormat = videoFormatI420;
        pic.iPicWidth = kW;
        pic.iPicHeight = kH;
        pic.iStride[0] = kW;
        pic.iStride[1] = pic.iStride[2] = kW / 2;
        pic.pData[0] = f.data();
        pic.pData[1] = f.data() + kW * kH;
        pic.pData[2] = f.data() + kW * kH * 5 / 4;
        pic.uiTimeStamp =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count();  // the engine stamps frames with the monotonic clock too
        SFrameBSInfo info{};
        enc->EncodeFrame(&pic, &info);
        unit.clear();
        for (int l = 0; l < info.iLayerNum; ++l) {
            size_t bytes = 0;
            for (int k = 0; k < info.sLayerInfo[l].iNalCount; ++k) bytes += info.sLayerInfo[l].pNalLengthInByte[k];
            unit.insert(unit.end(), info.sLayerInfo[l].pBsBuf, info.sLayerInfo[l].pBsBuf + bytes);
        }
        benchmark::DoNotOptimize(unit.data());
        ++frames;
    }
    g_bare_ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / frames;
    enc->Uninitialize();
    WelsDestroySVCEncoder(enc);
}

// Access units of a 1080p key frame's size: slices within 1200 bytes (mode 0) and one large slice (mode 1).
std::vector<uint8_t> AccessUnit(bool sliced) {
    constexpr size_t kBytes = 200000;
    std::vector<uint8_t> unit;
    uint32_t n = 0;
    while (unit.size() < kBytes) {
        const size_t size = sliced ? 1150 : kBytes;
        unit.insert(unit.end(), {0, 0, 0, 1, 0x65});
        for (size_t i = 1; i < size; ++i) unit.push_back(static_cast<uint8_t>((i * 31 + n) | 1));
        ++n;
    }
    return unit;
}

double g_rtp_ns = 0, g_copy_ns = 0;
size_t g_packet_bytes = 0;

void CountPacket(void*, const uint8_t* packet, size_t length) {
    benchmark::DoNotOptimize(packet);
    g_packet_bytes += length;
}

// As the engine packetises: with the NAL units its coder located.
void Packetize(benchmark::State& state) {
    const std::vector<uint8_t> units[2] = {AccessUnit(true), AccessUnit(false)};
    std::vector<std::pair<size_t, size_t>> nals[2];
    for (int k = 0; k < 2; ++k)
        for (size_t i = 0; i + 4 <= units[k].size(); ++i)
            if (units[k][i] == 0 && units[k][i + 1] == 0 && units[k][i + 2] == 0 && units[k][i + 3] == 1) {
                if (!nals[k].empty()) nals[k].back().second = i;
                nals[k].emplace_back(i + 4, units[k].size());
            }
    vimo::RtpPacketizer rtp;
    uint64_t n = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const auto& unit = units[n % 2];
        rtp.PacketizeNals(unit.data(), nals[n % 2], n * 33, 96, 1200, CountPacket, nullptr);
        ++n;
    }
    g_rtp_ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / n;
}

void CopyOnce(benchmark::State& state) {
    const std::vector<uint8_t> units[2] = {AccessUnit(true), AccessUnit(false)};
    std::vector<uint8_t> out(units[0].size() + units[1].size());
    uint64_t n = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const auto& unit = units[n % 2];
        memcpy(out.data(), unit.data(), unit.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        ++n;
    }
    g_copy_ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / n;
}

}  // namespace

BENCHMARK(Packetize)->Name("rtp_packetize_1080p_units")->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(CopyOnce)->Name("copy_1080p_units")->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(Engine)->Name("capture_to_hook_1080p")->Unit(benchmark::kMillisecond)->Iterations(90)->UseRealTime();
BENCHMARK(BareOpenh264)->Name("openh264_1080p")->Unit(benchmark::kMillisecond)->Iterations(90)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_engine_ns > 0 && g_bare_ns > 0) std::printf("ratio vs openh264: %.3f\n", g_bare_ns / g_engine_ns);
    if (g_rtp_ns > 0 && g_copy_ns > 0) std::printf("ratio vs copy: %.3f\n", g_copy_ns / g_rtp_ns);
    return 0;
}
