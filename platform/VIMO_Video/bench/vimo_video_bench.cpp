// 1080p30 I420 frames, at 30 a second, through VIMO_V_Capture_InputData to the encoder's hook against a bare x264
// loop over the same frames with the same settings; ends with "ratio vs x264: R" (bare time / engine time a frame).
// Then RTP packetisation of 1080p-sized access units into 1200-byte packets against copying the same bytes once; ends
// with "ratio vs copy: R" (copy time / packetisation time). Then the receive side: reassembling the same units from
// their packets against copying the packets' bytes ("depacketize ratio vs copy"), and the receive path at 1080p
// (reassembly and decoding of 30 encoded frames, ms a frame).
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>


#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "vimo_internal.h"
#include "vimo_video.h"
#include "vimo_x264.h"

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
    // Frames at the frame rate, as a capture gives them (back to back they would pass the rate by the clock, and
    // the engine would rightly leave most out): the time from each frame's input to its unit at the hook.
    double busy = 0;
    auto next = std::chrono::steady_clock::now();
    for (auto _ : state) {
        next += std::chrono::microseconds(1000000 / 30);
        std::this_thread::sleep_until(next);
        const auto start = std::chrono::steady_clock::now();
        one();
        busy += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        ++frames;
    }
    g_engine_ns = busy / static_cast<double>(frames);
    VIMO_V_Capture_Delete(capture);
    VIMO_V_Encoder_Delete(encoder);
    VIMO_V_Engine_Exit();
}

// The engine's coder alone, x264 with the engine's settings for this stream (the slices within 1200-byte packets,
// less the repeats' growth).
void BareX264(benchmark::State& state) {
    vimo::CoderStream stream;
    stream.width = kW;
    stream.height = kH;
    stream.fps = 30;
    stream.kbps = 4000;
    stream.sliceBytes = 1200 - vimo::RtpPacketizer::kHeaderBytes - vimo::PictureRepeater::kGrowth;
    std::unique_ptr<vimo::H264Coder> coder;
    if (vimo::H264Coder::Open(stream, &coder) != VIMO_V_OK) {
        state.SkipWithError("the coder did not open");
        return;
    }
    vimo::CodedUnit unit;
    size_t n = 0;
    uint64_t frames = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        coder->Encode(Frames()[n % kFrames].data(), static_cast<uint64_t>(n) * 33, 1.0 / 30, false, unit);
        ++n;
        benchmark::DoNotOptimize(unit.bytes.data());
        ++frames;
    }
    g_bare_ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / frames;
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

// The RTP packets of the two units, as a far end would send them.
std::vector<std::vector<uint8_t>> g_packets[2];
void KeepPacket(void* context, const uint8_t* packet, size_t length) {
    static_cast<std::vector<std::vector<uint8_t>>*>(context)->emplace_back(packet, packet + length);
}

double g_depacketize_ns = 0, g_copy_packets_ns = 0;

// Reassembly of one access unit from its packets, in order (the receive side of rtp_packetize).
void Depacketize(benchmark::State& state) {
    const std::vector<uint8_t> units[2] = {AccessUnit(true), AccessUnit(false)};
    vimo::RtpPacketizer rtp;
    for (int k = 0; k < 2; ++k) {
        g_packets[k].clear();
        rtp.Packetize(units[k].data(), units[k].size(), 33u * k, 96, 1200, KeepPacket, &g_packets[k]);
    }
    vimo::RtpDepacketizer depacketizer;
    std::vector<vimo::RtpDepacketizer::Unit> out;
    out.reserve(4);
    uint64_t n = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Packets of later rounds carry the next sequence numbers, as a stream does.
        for (auto& packet : g_packets[n % 2]) {
            vimo::RtpDepacketizer::Result result;
            depacketizer.Push(packet.data(), packet.size(), out, result);
        }
        benchmark::DoNotOptimize(out.data());
        for (auto& unit : out) depacketizer.Recycle(std::move(unit));  // as the decoder does
        out.clear();
        const size_t step = g_packets[0].size() + g_packets[1].size();
        for (auto& packet : g_packets[n % 2]) {
            const uint16_t seq = static_cast<uint16_t>((packet[2] << 8 | packet[3]) + step);
            packet[2] = static_cast<uint8_t>(seq >> 8);
            packet[3] = static_cast<uint8_t>(seq);
        }
        ++n;
    }
    g_depacketize_ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / n;
}

// Copying the same packets' bytes once.
void CopyPackets(benchmark::State& state) {
    std::vector<uint8_t> out(1 << 20);
    uint64_t n = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        size_t at = 0;
        for (const auto& packet : g_packets[n % 2]) {
            memcpy(out.data() + at, packet.data(), packet.size());
            at += packet.size();
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        ++n;
    }
    g_copy_packets_ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / n;
}

// The receive path at 1080p: the engine's encoder makes 30 frames of RTP; a decoder takes them (reassembly and
// decoding) as fast as it can. Real time at 30 frames a second needs at most 33.3 ms a frame.
std::vector<std::vector<uint8_t>> g_stream;
std::mutex g_stream_lock;
void KeepStream(uint64_t, uint32_t kind, uint8_t* packet, uint32_t length, int32_t) {
    if (kind != 0) return;
    std::lock_guard<std::mutex> hold(g_stream_lock);
    g_stream.emplace_back(packet, packet + length);
}
double g_receive_ms = 0;

void ReceivePath(benchmark::State& state) {
    tagMMVENGINELOGPARAMS log{};
    VIMO_V_Engine_Init(&log);
    VIMO_V_HANDLE capture = 0, encoder = 0, decoder = 0;
    VIMO_V_Capture_Create(&capture, nullptr, 0);
    VIMO_V_Encoder_Create(&encoder, 1, 0);
    VIMO_V_ENCODER_PARAMS p{};
    p.uiVersion = 2;
    p.uiInputKind = 1;
    p.uiCodecType = VIMO_V_ENCODER_H264;
    p.uiPayloadType = 96;
    p.iKeyFrameInterval = -1;
    p.uiWidth = kW;
    p.uiHeight = kH;
    p.fFrameRate = 30;
    p.uiBitRate = 4000;
    p.uiMaxBitRate = 8000;
    p.uiMaxPacketLength = 1200;
    VIMO_V_Encoder_SetParams(encoder, &p);
    VIMO_V_ENCODER_H264_PARAMS h264{};
    h264.uiPacketMode = 1;
    h264.uiProfile = 66;
    h264.uiAlwaysOne = 1;
    VIMO_V_Encoder_SetH264Params(encoder, &h264);
    VIMO_V_DFX_SetHookCallback(encoder, 0, VIMO_V_HOOK_ENCODER_OUTPUT, OnUnit);
    VIMO_V_Encoder_SetPktCallBack(encoder, 0, KeepStream);
    VIMO_V_Encoder_Start(encoder);
    VIMO_V_Capture_Connect(capture, encoder);
    VIMO_V_Capture_Start(capture);
    g_stream.clear();
    for (uint32_t i = 0; i < 30; ++i) {
        const auto& frame = Frames()[i % kFrames];
        VIMO_V_FRAME f{VIMO_V_FORMAT_I420, kW, kH, const_cast<uint8_t*>(frame.data()),
                       static_cast<uint32_t>(frame.size())};
        uint64_t before;
        {
            std::lock_guard<std::mutex> hold(g_lock);
            before = g_units;
        }
        VIMO_V_Capture_InputData(capture, &f);
        std::unique_lock<std::mutex> hold(g_lock);
        g_changed.wait_for(hold, std::chrono::seconds(10), [&] { return g_units > before; });
    }
    VIMO_V_Capture_Delete(capture);
    VIMO_V_Encoder_Delete(encoder);
    std::vector<std::vector<uint8_t>> stream;
    {
        std::lock_guard<std::mutex> hold(g_stream_lock);
        stream = g_stream;
    }
    double total = 0;
    uint64_t rounds = 0;
    for (auto _ : state) {
        VIMO_V_Decoder_Create(&decoder, 1, 0);
        VIMO_V_DECODER_PARAMS dp{};
        dp.uiDecoderType = VIMO_V_DECODER_H264;
        dp.usCurrentPt = 96;
        VIMO_V_Decoder_SetParams(decoder, &dp);
        VIMO_V_Decoder_Start(decoder);
        const auto start = std::chrono::steady_clock::now();
        for (const auto& packet : stream)
            VIMO_V_Decoder_InputPacket(decoder, packet.data(), static_cast<uint32_t>(packet.size()), 0);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        VIMO_V_DECODER_STATISTICS stats{};
        VIMO_V_Decoder_GetStatistics(decoder, &stats);
        state.counters["frames"] = stats.uiFramesDecoded;
        VIMO_V_Decoder_Delete(decoder);
        ++rounds;
    }
    g_receive_ms = total / (30.0 * static_cast<double>(rounds));
    VIMO_V_Engine_Exit();
}

}  // namespace

BENCHMARK(Depacketize)->Name("rtp_depacketize_1080p_units")->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(CopyPackets)->Name("copy_1080p_packets")->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(ReceivePath)->Name("receive_1080p_30_frames")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(Packetize)->Name("rtp_packetize_1080p_units")->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(CopyOnce)->Name("copy_1080p_units")->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(Engine)->Name("capture_to_hook_1080p")->Unit(benchmark::kMillisecond)->Iterations(90)->UseRealTime();
BENCHMARK(BareX264)->Name("x264_1080p")->Unit(benchmark::kMillisecond)->Iterations(90)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_engine_ns > 0 && g_bare_ns > 0) std::printf("ratio vs x264: %.3f\n", g_bare_ns / g_engine_ns);
    if (g_rtp_ns > 0 && g_copy_ns > 0) std::printf("ratio vs copy: %.3f\n", g_copy_ns / g_rtp_ns);
    if (g_depacketize_ns > 0 && g_copy_packets_ns > 0)
        std::printf("depacketize ratio vs copy: %.3f\n", g_copy_packets_ns / g_depacketize_ns);
    if (g_receive_ms > 0) std::printf("receive path 1080p: %.2f ms a frame (real time at 30: 33.3)\n", g_receive_ms);
    return 0;
}
