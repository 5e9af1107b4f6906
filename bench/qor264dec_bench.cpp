// Whole-stream decoding speed of libQor264Dec_lib against libavcodec's H.264 decoder, both single-threaded on
// one pinned core, on the same in-memory streams made by x264 at start-up (in the working folder). Each stream is
// split into NAL units (ours, one unit per call) and access units (libavcodec, one packet each) before timing;
// our decoder changes its input in place, so each run decodes a fresh copy made outside the timed region. The
// outputs are compared picture by picture before timing. Three ratios (libavcodec time / ours, above 1 = ours
// faster): our detected kernels against libavcodec's defaults, against libavcodec capped to SSSE3, and our
// portable kernels against libavcodec without SIMD. After a warm-up, five rounds each run all five decodings one
// after the other, so that a change of load on a shared machine reaches both sides of a ratio alike; the times
// and the ratios are the medians over the rounds.
// Usage: qor264dec_bench [frames per stream, default 300]; other arguments are ignored. Streams our decoder does
// not decode yet (or decodes to other pictures) are listed and left out of the ratios.
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/cpu.h>
}

#include "Qor264D_kernels.h"
#include "Qor264Dec_Api.h"
#include "qor264d_common.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

struct StreamSpec {
    const char* name;
    const char* size;
    const char* options;
};

// The streams: P slices only (no B, no weighted prediction), as the decoder supports.
const StreamSpec kStreams[] = {
    {"1080p_high_cabac_4M", "1920x1080", "--profile high --bitrate 4000"},
    {"1080p_high_cabac_8M", "1920x1080", "--profile high --bitrate 8000"},
    {"720p_main_cabac", "1280x720", "--profile main --bitrate 3000"},
    {"cif_baseline_cavlc", "352x288", "--profile baseline --bitrate 600"},
    {"720p_multislice_cabac", "1280x720", "--profile main --bitrate 3000 --slices 4"},
    {"1080p_high_cavlc_8M", "1920x1080", "--profile high --no-cabac --bitrate 8000"},
    {"720p_main_cavlc", "1280x720", "--profile main --no-cabac --bitrate 3000"},
    {"720p_multislice_cavlc", "1280x720", "--profile main --no-cabac --bitrate 3000 --slices 4"},
};

bool make_stream(const StreamSpec& s, int frames, const std::string& path) {
    if (std::ifstream(path).good()) return true;
    const std::string cmd = std::string("ffmpeg -hide_banner -loglevel error -f lavfi -i 'testsrc2=size=") + s.size +
                            ":rate=25,noise=alls=8:allf=t' -frames:v " + std::to_string(frames) +
                            " -pix_fmt yuv420p -f yuv4mpegpipe - | x264 --quiet --demuxer y4m --threads 1 --preset "
                            "veryfast --bframes 0 --weightp 0 " +
                            s.options + " -o '" + path + "' - 2>/dev/null";
    return system(cmd.c_str()) == 0;
}

Bytes read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

// NAL units with their start codes.
std::vector<Bytes> split_units(const Bytes& s) {
    std::vector<size_t> starts;
    for (size_t i = 0; i + 3 <= s.size(); ++i) {
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
            starts.push_back(i > 0 && s[i - 1] == 0 ? i - 1 : i);
            i += 2;
        }
    }
    std::vector<Bytes> units;
    for (size_t k = 0; k < starts.size(); ++k) {
        const size_t end = k + 1 < starts.size() ? starts[k + 1] : s.size();
        units.emplace_back(s.begin() + static_cast<long>(starts[k]), s.begin() + static_cast<long>(end));
    }
    return units;
}

size_t header_at(const Bytes& u) { return u[2] == 1 ? 3 : 4; }

// Access units: a new one starts at a parameter set or AUD after a slice, or at a slice whose first_mb_in_slice
// is 0 (its ue(v) is the single bit 1).
std::vector<Bytes> access_units(const std::vector<Bytes>& units) {
    std::vector<Bytes> aus;
    bool slice_seen = false;
    for (const Bytes& u : units) {
        const size_t h = header_at(u);
        if (u.size() <= h + 1) continue;
        const int type = u[h] & 0x1F;
        const bool slice = type == 1 || type == 5;
        const bool starts = slice ? (u[h + 1] & 0x80) != 0 : (type == 7 || type == 8 || type == 9 || type == 6);
        if (aus.empty() || (starts && slice_seen)) {
            aus.emplace_back();
            slice_seen = false;
        }
        aus.back().insert(aus.back().end(), u.begin(), u.end());
        slice_seen = slice_seen || slice;
    }
    return aus;
}

uint64_t hash_plane(uint64_t h, const uint8_t* p, int width, int height, int stride) {
    for (int y = 0; y < height; ++y, p += stride) {
        for (int x = 0; x < width; ++x) h = (h ^ p[x]) * 0x100000001B3ull;
    }
    return h;
}

void* bench_malloc(uintptr_t, uintptr_t, uint32_t size) { return malloc(size); }
void bench_free(uintptr_t, uintptr_t, void* p) { free(p); }
void bench_log(uintptr_t, uintptr_t, int32_t, const char*, ...) {}

struct Result {
    double seconds = 0;
    std::vector<uint64_t> hashes;
    int errors = 0;
};

// One decoding of the stream by our decoder; hashes the pictures when asked (outside timed runs).
Result decode_ours(const std::vector<Bytes>& units, bool portable, bool hash) {
    Bytes work;
    std::vector<size_t> offsets;
    for (const Bytes& u : units) {
        offsets.push_back(work.size());
        work.insert(work.end(), u.begin(), u.end());
    }
    offsets.push_back(work.size());
    IQOR264D_INIT_PARAM_S p{};
    p.iRsolutionInterval = 15;
    p.MallocFxn = bench_malloc;
    p.FreeFxn = bench_free;
    p.LogFxn = bench_log;
    IQOR264D_HANDLE h = nullptr;
    Result r;
    if (IQor264D_Create(&h, &p) != 0) {
        r.errors = 1;
        return r;
    }
    if (portable) init_arch(&static_cast<qor264d::Decoder*>(h)->arch, 0);
    const Clock::time_point t0 = Clock::now();
    for (size_t k = 0; k + 1 < offsets.size(); ++k) {
        IQOR264D_INARGS_S in{work.data() + offsets[k], static_cast<int32_t>(offsets[k + 1] - offsets[k]), 1};
        IQOR264D_OUTARGS_S out{};
        if (IQor264D_Decode(h, &in, &out) != 0) ++r.errors;
        if (out.iFrameReady) {
            if (hash) {
                uint64_t v = 0xCBF29CE484222325ull;
                v = hash_plane(v, out.pY, out.iWidth, out.iHeight, out.iStride);
                v = hash_plane(v, out.pU, out.iWidth / 2, out.iHeight / 2, out.iStride / 2);
                v = hash_plane(v, out.pV, out.iWidth / 2, out.iHeight / 2, out.iStride / 2);
                r.hashes.push_back(v);
            } else {
                r.hashes.push_back(0);
            }
        }
    }
    r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    IQor264D_Delete(h);
    return r;
}

// One decoding by libavcodec with the given forced CPU flags (-1: detected).
Result decode_lav(const std::vector<Bytes>& aus, int cpu_flags, bool hash) {
    av_force_cpu_flags(cpu_flags);
    Result r;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->thread_count = 1;
    ctx->thread_type = 0;
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        r.errors = 1;
        avcodec_free_context(&ctx);
        return r;
    }
    std::vector<AVPacket*> packets;
    for (const Bytes& au : aus) {
        AVPacket* pkt = av_packet_alloc();
        av_new_packet(pkt, static_cast<int>(au.size()));
        memcpy(pkt->data, au.data(), au.size());
        packets.push_back(pkt);
    }
    AVFrame* frame = av_frame_alloc();
    auto drain = [&] {
        while (avcodec_receive_frame(ctx, frame) == 0) {
            if (hash) {
                uint64_t v = 0xCBF29CE484222325ull;
                v = hash_plane(v, frame->data[0], frame->width, frame->height, frame->linesize[0]);
                v = hash_plane(v, frame->data[1], frame->width / 2, frame->height / 2, frame->linesize[1]);
                v = hash_plane(v, frame->data[2], frame->width / 2, frame->height / 2, frame->linesize[2]);
                r.hashes.push_back(v);
            } else {
                r.hashes.push_back(0);
            }
            av_frame_unref(frame);
        }
    };
    const Clock::time_point t0 = Clock::now();
    for (AVPacket* pkt : packets) {
        if (avcodec_send_packet(ctx, pkt) < 0) ++r.errors;
        drain();
    }
    avcodec_send_packet(ctx, nullptr);
    drain();
    r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    av_frame_free(&frame);
    for (AVPacket* pkt : packets) av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    av_force_cpu_flags(-1);
    return r;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 300;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] >= '1' && argv[i][0] <= '9') frames = atoi(argv[i]);
    }
    // One core, this one, for both decoders.
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(sched_getcpu(), &set);
    sched_setaffinity(0, sizeof set, &set);
    av_log_set_level(AV_LOG_QUIET);
    const int ssse3 = AV_CPU_FLAG_MMX | AV_CPU_FLAG_MMXEXT | AV_CPU_FLAG_SSE | AV_CPU_FLAG_SSE2 | AV_CPU_FLAG_SSE3 |
                      AV_CPU_FLAG_SSSE3 | AV_CPU_FLAG_CMOV;
    printf("%-24s %7s %10s %10s %10s %10s %10s %8s %8s %8s\n", "stream", "frames", "ours ms", "lav ms", "lav3 ms",
           "port ms", "lav0 ms", "R", "R ssse3", "R port");
    std::vector<double> r_default, r_ssse3, r_portable;
    for (const StreamSpec& s : kStreams) {
        const std::string path = std::string(s.name) + "_" + std::to_string(frames) + ".264";
        if (!make_stream(s, frames, path)) {
            printf("%-24s could not be made (ffmpeg and x264 needed)\n", s.name);
            continue;
        }
        const std::vector<Bytes> units = split_units(read_file(path));
        const std::vector<Bytes> aus = access_units(units);
        const Result ref = decode_lav(aus, -1, true);
        const Result ours = decode_ours(units, false, true);
        const Result port = decode_ours(units, true, true);
        if (ours.errors || ours.hashes != ref.hashes || port.hashes != ref.hashes) {
            printf("%-24s %7zu not compared: ours %zu pictures, %d refusals; libavcodec %zu pictures%s\n", s.name,
                   ref.hashes.size(), ours.hashes.size(), ours.errors, ref.hashes.size(),
                   ours.hashes.size() == ref.hashes.size() && !ours.errors ? " (pictures differ)" : "");
            continue;
        }
        // Warm-up, then rounds of the five decodings side by side.
        auto run_all = [&](double* t) {
            t[0] = decode_ours(units, false, false).seconds;
            t[1] = decode_lav(aus, -1, false).seconds;
            t[2] = decode_lav(aus, ssse3, false).seconds;
            t[3] = decode_ours(units, true, false).seconds;
            t[4] = decode_lav(aus, 0, false).seconds;
        };
        double t[5];
        run_all(t);
        std::vector<double> times[5], rd, r3, rp;
        for (int round = 0; round < 5; ++round) {
            run_all(t);
            for (int k = 0; k < 5; ++k) times[k].push_back(t[k]);
            rd.push_back(t[1] / t[0]);
            r3.push_back(t[2] / t[0]);
            rp.push_back(t[4] / t[3]);
        }
        const double t_ours = median(times[0]), t_lav = median(times[1]), t_lav3 = median(times[2]);
        const double t_port = median(times[3]), t_lav0 = median(times[4]);
        r_default.push_back(median(rd));
        r_ssse3.push_back(median(r3));
        r_portable.push_back(median(rp));
        printf("%-24s %7zu %10.1f %10.1f %10.1f %10.1f %10.1f %8.3f %8.3f %8.3f\n", s.name, ref.hashes.size(),
               1e3 * t_ours, 1e3 * t_lav, 1e3 * t_lav3, 1e3 * t_port, 1e3 * t_lav0, r_default.back(), r_ssse3.back(),
               r_portable.back());
        fflush(stdout);
    }
    auto geomean = [](const std::vector<double>& v) {
        double s = 0;
        for (double x : v) s += std::log(x);
        return v.empty() ? 0.0 : std::exp(s / static_cast<double>(v.size()));
    };
    printf("ratio vs libavcodec capped to SSSE3: %.3f\n", geomean(r_ssse3));
    printf("ratio of portable kernels vs libavcodec without SIMD: %.3f\n", geomean(r_portable));
    printf("ratio vs libavcodec: %.3f\n", geomean(r_default));
    return r_default.empty() ? 1 : 0;
}
