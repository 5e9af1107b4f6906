// Times each entry point against the same libyuv function at 640x360, 1280x720 and 1920x1080, libyuv at its
// default processor flags (its own best dispatch). The shared table prints the median of the repetitions per row
// and the geometric mean of the speed ratios (libyuv's time over ours; above 1 means faster).
#include <libyuv.h>

#include <functional>
#include <string>
#include <vector>

#include "bench_main.h"
#include "colorspace_api.h"

namespace {

using Call = std::function<void(const uint8_t*, uint8_t*, int, int)>;

// One row of the comparison. Both callables take the same source, destination, width and height,
// so run() can time either without knowing the format.
struct Conversion {
    std::string name;
    // Counting in half pixels keeps I420's 1.5 bytes per pixel whole: 3 / 2 for I420, 4 / 2 for
    // YUY2, 8 / 2 for ARGB.
    size_t src_size_num;  // buffer sizes in pixels * num / 2
    size_t dst_size_num;
    Call ours;
    Call theirs;
};

uint8_t* u_of(uint8_t* f, int w, int h) { return f + w * h; }
// V follows the Y plane and a quarter-size U plane. At 640x360, U starts at 230400 and V at
// 288000.
uint8_t* v_of(uint8_t* f, int w, int h) { return f + w * h * 5 / 4; }
const uint8_t* u_of(const uint8_t* f, int w, int h) { return f + w * h; }
const uint8_t* v_of(const uint8_t* f, int w, int h) { return f + w * h * 5 / 4; }

Conversion to_i420(const char* name, int32_t code, int bpp,
                   int (*fn)(const uint8_t*, int, uint8_t*, int, uint8_t*, int, uint8_t*, int, int, int), bool flip) {
    // The library takes both strides in pixels or luma bytes, so w serves for each; libyuv wants
    // the packed stride in bytes, w * bpp.
    return {name, static_cast<size_t>(2 * bpp), 3,
            [code](const uint8_t* s, uint8_t* d, int w, int h) { colorspace_convert_to_i420(code, s, d, w, h, w, w); },
            [fn, bpp, flip](const uint8_t* s, uint8_t* d, int w, int h) {
                // A negative height makes libyuv read the source from its last row upwards. RGB24
                // needs it because the library stores that format bottom row first, and both sides
                // must do the same work.
                fn(s, w * bpp, d, w, u_of(d, w, h), w / 2, v_of(d, w, h), w / 2, w, flip ? -h : h);
            }};
}

Conversion from_i420(const char* name, int32_t code, int bpp,
                     int (*fn)(const uint8_t*, int, const uint8_t*, int, const uint8_t*, int, uint8_t*, int, int, int),
                     bool flip) {
    return {
        name, 3, static_cast<size_t>(2 * bpp),
        [code](const uint8_t* s, uint8_t* d, int w, int h) { colorspace_convert_from_i420(code, s, d, w, h, w, w); },
        [fn, bpp, flip](const uint8_t* s, uint8_t* d, int w, int h) {
            fn(s, w, u_of(s, w, h), w / 2, v_of(s, w, h), w / 2, d, w * bpp, w, flip ? -h : h);
        }};
}

Conversion planar(const char* name, int32_t code, int chroma_div,
                  int (*fn)(const uint8_t*, int, const uint8_t*, int, const uint8_t*, int, uint8_t*, int, uint8_t*, int,
                            uint8_t*, int, int, int)) {
    // I422 (chroma_div 2) gives 2 + 2 = 4 halves, or 2 bytes per pixel; I444 (chroma_div 1) gives
    // 2 + 4 = 6 halves, or 3 bytes.
    return {name, static_cast<size_t>(2 + 4 / chroma_div), 3,
            [code](const uint8_t* s, uint8_t* d, int w, int h) { colorspace_convert_to_i420(code, s, d, w, h, w, w); },
            [fn, chroma_div](const uint8_t* s, uint8_t* d, int w, int h) {
                // Source chroma planes keep the full height, so V starts cs * h bytes after U.
                const int cs = w / chroma_div;
                fn(s, w, s + w * h, cs, s + w * h + cs * h, cs, d, w, u_of(d, w, h), w / 2, v_of(d, w, h), w / 2, w, h);
            }};
}

const std::vector<Conversion>& all_conversions() {
    static const std::vector<Conversion> all = {to_i420("YUY2ToI420", 2, 2, libyuv::YUY2ToI420, false),
                                                to_i420("UYVYToI420", 3, 2, libyuv::UYVYToI420, false),
                                                to_i420("ARGBToI420", 12, 4, libyuv::ARGBToI420, false),
                                                to_i420("RGB24ToI420", 8, 3, libyuv::RGB24ToI420, true),
                                                planar("I422ToI420", 15, 2, libyuv::I422ToI420),
                                                planar("I444ToI420", 16, 1, libyuv::I444ToI420),
                                                from_i420("I420ToARGB", 12, 4, libyuv::I420ToARGB, false),
                                                from_i420("I420ToRGBA", 13, 4, libyuv::I420ToRGBA, false),
                                                from_i420("I420ToRGB24", 8, 3, libyuv::I420ToRGB24, true)};
    return all;
}

// Widths and heights are all even, so w / 2 is the exact chroma stride and no odd row or column is
// left over.
const int kSizes[][2] = {{640, 360}, {1280, 720}, {1920, 1080}};

// Buffers are allocated and filled before the timed loop, so only the conversion is measured.
void run(benchmark::State& state, const Call& call, size_t src_num, size_t dst_num, int w, int h) {
    std::vector<uint8_t> src(static_cast<size_t>(w) * h * src_num / 2), dst(static_cast<size_t>(w) * h * dst_num / 2);
    // The shift changes the pattern every 128 bytes and the cast wraps it to a byte: k = 128 gives
    // 4736 + 1 = 4737, stored as 129. Both sides get identical input.
    for (size_t k = 0; k < src.size(); ++k) src[k] = static_cast<uint8_t>(k * 37 + (k >> 7));
    for (auto _ : state) {
        call(src.data(), dst.data(), w, h);
        // Together with the clobber below, this makes the written frame count as used, so the
        // compiler can't drop the stores.
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (const Conversion& c : all_conversions()) {
        for (const auto& s : kSizes) {
            const int w = s[0], h = s[1];
            // The lambdas hold c by reference, which works because the list is static and lives
            // until exit; w and h end with each loop pass and must be copied.
            velkaro::bench::pair(
                c.name + "/" + std::to_string(w) + "x" + std::to_string(h),
                [&c, w, h](benchmark::State& st) { run(st, c.ours, c.src_size_num, c.dst_size_num, w, h); },
                [&c, w, h](benchmark::State& st) { run(st, c.theirs, c.src_size_num, c.dst_size_num, w, h); },
                [](benchmark::internal::Benchmark* b) { b->MinTime(0.2)->Unit(benchmark::kMicrosecond); });
        }
    }
    return velkaro::bench::runAll(argc, argv);
}
