// Screen capture on an Xvfb of 1920 × 1080 × 24 started by the program: the I420 capture of the screen-capture
// manager and the 24-bit bottom-up frame of the Windows build's capture, each against ffmpeg's x11grab of the same
// screen in the same run (per frame, ffmpeg's start-up spread over 100 frames); and the BGRA → I420 conversion
// alone against libyuv's ARGBToI420.
#include <libyuv.h>
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "DataCapture.h"
#include "bench_main.h"
#include "plumet/ScreenShootManager.h"
#include "screen_capture/screen_capture.h"
#include "testkit/xvfb.h"

namespace {

using velkaro::bench::pair;

// These two size the Xvfb screen and every buffer below. The ffmpeg command spells out 1920x1080
// by itself, so a new size has to be changed there too.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFfmpegFrames = 100;

// The first call starts the server, and the function's static keeps that one for the whole run.
// The second static sets DISPLAY just once, and only if the server came up. The 24-bit case hands
// its capture call no display name, so its check of Screen().ok() beforehand also puts DISPLAY in
// place.
velkaro::testkit::Xvfb& Screen() {
    static velkaro::testkit::Xvfb xvfb(kWidth, kHeight);
    static bool set = [] {
        if (xvfb.ok()) setenv("DISPLAY", xvfb.display().c_str(), 1);
        return true;
    }();
    (void)set;
    return xvfb;
}

sc_display* Display() {
    // Opened once and shared by later calls. A null result is kept as well, so a failed open is
    // not tried again.
    static sc_display* display = Screen().ok() ? sc_open(Screen().display().c_str(), nullptr) : nullptr;
    return display;
}

// ffmpeg grabbing kFfmpegFrames frames of the screen as fast as it can; the time of one frame.
void Ffmpeg(benchmark::State& state, const char* pixelFormat) {
    if (!Screen().ok()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    // At 1000 frames a second the pacing allows 1 ms per frame, so it holds back only grabs
    // quicker than that. The null muxer discards the output.
    const std::string command = "ffmpeg -loglevel error -f x11grab -framerate 1000 -video_size 1920x1080 -draw_mouse 0 -i " +
                                Screen().display() + " -frames:v " + std::to_string(kFfmpegFrames) + " -pix_fmt " +
                                pixelFormat + " -f null - 2>/dev/null";
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - t0;
        // The time covers the whole process, so a start-up of 200 ms, for example, adds 200 / 100
        // = 2 ms to each frame.
        state.SetIterationTime(spent.count() / kFfmpegFrames);
    }
}

void Cases() {
    pair(
        "capture.i420_1920x1080",
        [](benchmark::State& state) {
            sc_display* display = Display();
            if (display == nullptr) {
                state.SkipWithError("no display");
                return;
            }
            ScreenShootManager* m = ScreenShootManager::sharedInstance();
            std::vector<uint8_t> yuv(size_t(kWidth) * kHeight * 3 / 2);
            // The time is set by hand because an iteration is one capture here but a run of
            // kFfmpegFrames frames in Ffmpeg. Both report seconds per frame, which makes them
            // comparable.
            for (auto _ : state) {
                const auto t0 = std::chrono::steady_clock::now();
                sc_picture p{};
                sc_capture(display, 0, 0, &p);
                m->ConvertRGBAtoYUV420_A(p.pixels, yuv.data(), p.width, p.height);
                benchmark::DoNotOptimize(yuv.data());
                const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - t0;
                state.SetIterationTime(spent.count());
            }
        },
        [](benchmark::State& state) { Ffmpeg(state, "yuv420p"); },
        [](benchmark::internal::Benchmark* b) { b->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond); });
    pair(
        "capture.bgr24_1920x1080",
        [](benchmark::State& state) {
            if (!Screen().ok()) {
                state.SkipWithError("Xvfb did not start");
                return;
            }
            // Three bytes per pixel give rows of 5760 bytes, already a multiple of four, so
            // bottom-up rows aligned to four bytes need no padding here.
            std::vector<uint8_t> frame(size_t(kWidth) * kHeight * 3);
            uint32_t w = 0, h = 0;
            for (auto _ : state) {
                const auto t0 = std::chrono::steady_clock::now();
                benchmark::DoNotOptimize(DataCapture::GetInstance()->CaptureDataFunForMMV(frame.data(), frame.size(), &w, &h));
                const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - t0;
                state.SetIterationTime(spent.count());
            }
        },
        [](benchmark::State& state) { Ffmpeg(state, "bgr24"); },
        [](benchmark::internal::Benchmark* b) { b->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond); });

    // Being static, the picture can be used by the lambdas below without a capture and outlives
    // this function. The fixed seed gives both sides the same bytes on every run, and the shift
    // skips the generator's low bits, which repeat after short periods.
    static std::vector<uint8_t> bgra = [] {
        std::vector<uint8_t> v(size_t(kWidth) * kHeight * 4);
        uint32_t seed = 12345;
        for (auto& b : v) b = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
        return v;
    }();
    pair(
        "convert.bgra_to_i420_1920x1080",
        [](benchmark::State& state) {
            ScreenShootManager* m = ScreenShootManager::sharedInstance();
            std::vector<uint8_t> yuv(size_t(kWidth) * kHeight * 3 / 2);
            // No manual time here: the library times the loop itself, and the buffer is allocated
            // before it.
            for (auto _ : state) {
                m->ConvertRGBAtoYUV420_A(bgra.data(), yuv.data(), kWidth, kHeight);
                benchmark::DoNotOptimize(yuv.data());
            }
        },
        [](benchmark::State& state) {
            std::vector<uint8_t> yuv(size_t(kWidth) * kHeight * 3 / 2);
            uint8_t* y = yuv.data();
            // The planes lie back to back: U starts at byte 2,073,600 and V at 2,592,000, and V
            // ends at 3,110,400, the buffer's size.
            uint8_t* u = y + size_t(kWidth) * kHeight;
            uint8_t* v = u + size_t(kWidth / 2) * (kHeight / 2);
            for (auto _ : state) {
                // libyuv names ARGB by the little-endian word, so in memory it is B, G, R, A, the
                // order of the input.
                libyuv::ARGBToI420(bgra.data(), kWidth * 4, y, kWidth, u, kWidth / 2, v, kWidth / 2, kWidth, kHeight);
                benchmark::DoNotOptimize(yuv.data());
            }
        },
        [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond); });
}

}  // namespace

int main(int argc, char** argv) {
    Cases();
    const int status = velkaro::bench::runAll(argc, argv);
    // Comes after runAll because the cases use the shared manager while they run; the status is
    // kept across it for the exit code.
    ScreenShootManager::destory();
    return status;
}
