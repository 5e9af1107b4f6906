// velkaro-demo-painter: paints the demonstration's moving picture (demo_pattern.h) on the X display of DISPLAY
// until interrupted. Every part is a window whose background the server paints itself; only the square moves.
//   velkaro-demo-painter [--time-code | --full-motion] [--steps N] [--tone HZ [--marks]]
// With --time-code it paints instead, for measuring the share, a busy desktop-like picture that scrolls sideways
// every 10 ms with the time code of time_code.h in its corner, renewed every 2 ms. With --steps N (1 to 99) it
// scrolls N times a second at the same speed and renews the code only with each step, so that the screen gives
// N new pictures a second, however often it is grabbed. --full-motion paints the same
// picture scrolling sideways and downwards at once, with a block of random bytes crossing it: every pixel changes
// from one picture to the next, as in a film.
// With --tone it plays a sine of HZ (at 0.3 of full scale, 48 kHz stereo) into the default output of the sound
// server until interrupted; with --marks it also flashes the mark of testkit/av_marks.h once a second and clicks the
// tone at the same instant: each click is placed in the stream where the server's latency says it will be played
// when the mark is painted.
// Prints "painting WxH" once the picture is up (with --time-code or --full-motion "painting WxH from US", US the
// CLOCK_MONOTONIC µs its steps count from: testkit/painted_picture.h tells the screen at each step), then "tone HZ"
// once the sound plays, and with --marks "flash US" (CLOCK_MONOTONIC µs) for each flash as it is painted.
#include <pulse/error.h>
#include <pulse/simple.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "testkit/av_marks.h"
#include "demo_pattern.h"
#include "testkit/painted_picture.h"
#include "testkit/time_code.h"

namespace {

// Read by the tone's thread too: a lock-free atomic, which a signal handler may also set.
std::atomic<int> g_stop{0};
void OnSignal(int) { g_stop.store(1); }

using velkaro::testkit::MonotonicMicros;

// Set once "painting" is told: "tone" comes after it, so that a reader meets them in this order.
std::atomic<bool> g_painting{false};

// The flashes: one each period from the first (0 while there are none).
std::atomic<uint64_t> g_firstFlashUs{0};
constexpr uint64_t kPeriodUs = velkaro::testkit::kMarkPeriodMs * 1000ull;
constexpr uint64_t kShowUs = velkaro::testkit::kMarkShowMs * 1000ull;

// Whether the mark shows at us, and when it next changes.
bool MarkOn(uint64_t us) {
    const uint64_t first = g_firstFlashUs.load();
    return first != 0 && us >= first && (us - first) % kPeriodUs < kShowUs;
}
uint64_t NextMarkEdge(uint64_t us) {
    const uint64_t first = g_firstFlashUs.load();
    if (first == 0) return UINT64_MAX;
    if (us < first) return first;
    const uint64_t into = (us - first) % kPeriodUs;
    return us - into + (into < kShowUs ? kShowUs : kPeriodUs);
}

// Tells each flash once, when it is painted.
void TellFlash(uint64_t us) {
    static uint64_t told = 0;
    const uint64_t first = g_firstFlashUs.load();
    if (!MarkOn(us)) return;
    const uint64_t flash = us - (us - first) % kPeriodUs;
    if (flash == told) return;
    told = flash;
    std::printf("flash %llu\n", static_cast<unsigned long long>(flash));
    std::fflush(stdout);
}

// Sleeps until the tick, or the mark's next change when that comes first.
void SleepUntilTickOrMark(std::chrono::steady_clock::time_point tick) {
    const auto now = std::chrono::steady_clock::now();
    const uint64_t edge = NextMarkEdge(MonotonicMicros());
    if (edge != UINT64_MAX) {
        // Both clocks are CLOCK_MONOTONIC.
        const auto at = std::chrono::steady_clock::time_point(std::chrono::microseconds(edge));
        if (at < tick) tick = at;
    }
    if (tick > now) std::this_thread::sleep_until(tick);
}

// The tone, into the default output until the stop; clicks at the flashes once they are scheduled.
class Tone {
public:
    explicit Tone(double hz) : hz_(hz) {}
    // Ends the sound however the painting ended.
    ~Tone() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // Opens the stream; false (told on stderr) when the server cannot be reached.
    bool Start() {
        constexpr uint32_t kFrameBytes = 4;
        pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, 2};
        // Written a quarter of a second ahead, so that a painter kept from the processor that long on a busy machine
        // leaves no gap in the tone; the click still lands where the latency after each write says.
        pa_buffer_attr attr{static_cast<uint32_t>(-1), kRate / 1000 * kAheadMs * kFrameBytes,
                            static_cast<uint32_t>(-1), kRate / 1000 * 10 * kFrameBytes, static_cast<uint32_t>(-1)};
        int error = 0;
        stream_ = pa_simple_new(nullptr, "velkaro-demo-painter", PA_STREAM_PLAYBACK, nullptr, "tone", &spec, nullptr,
                                &attr, &error);
        if (stream_ == nullptr) {
            std::fprintf(stderr, "velkaro-demo-painter: no sound output: %s\n", pa_strerror(error));
            return false;
        }
        thread_ = std::thread([this] { Run(); });
        return true;
    }

private:
    static constexpr int kRate = 48000;
    static constexpr int kBlock = kRate / 100;
    static constexpr int kAheadMs = 250;

    void Run() {
        std::vector<int16_t> block(static_cast<size_t>(kBlock) * 2);
        uint64_t written = 0;     // frames written so far
        int64_t clickFrame = -1;  // the frame where the next click begins, once placed
        uint64_t nextFlash = 0;   // the flash to click next
        bool told = false;
        // Where the next frame to write will be played (µs), from the latency after the last write.
        uint64_t nextPlayUs = 0;
        while (g_stop == 0 && !stop_.load()) {
            if (nextFlash == 0) nextFlash = g_firstFlashUs.load();
            if (nextFlash != 0 && nextPlayUs != 0 && clickFrame < 0) {
                // A flash whose sound is already written goes without a click.
                while (nextFlash < nextPlayUs) nextFlash += kPeriodUs;
                // Placed shortly before it is written, from a fresh latency.
                if (nextFlash - nextPlayUs < 50000) {
                    clickFrame = static_cast<int64_t>(written + (nextFlash - nextPlayUs) * kRate / 1000000);
                    nextFlash += kPeriodUs;
                }
            }
            for (int f = 0; f < kBlock; ++f) {
                const int64_t n = static_cast<int64_t>(written) + f;
                double v = velkaro::testkit::kToneLevel * std::sin(2.0 * M_PI * hz_ * static_cast<double>(n) / kRate);
                if (clickFrame >= 0 && n >= clickFrame && n < clickFrame + 2 * velkaro::testkit::kClickFrames) {
                    v = n < clickFrame + velkaro::testkit::kClickFrames ? velkaro::testkit::kClickLevel
                                                                       : -velkaro::testkit::kClickLevel;
                }
                const auto sample = static_cast<int16_t>(std::lround(v * 32767));
                block[2 * f] = block[2 * f + 1] = sample;
            }
            written += kBlock;
            if (clickFrame >= 0 && static_cast<int64_t>(written) >= clickFrame + 2 * velkaro::testkit::kClickFrames) {
                clickFrame = -1;
            }
            int error = 0;
            if (pa_simple_write(stream_, block.data(), block.size() * sizeof(int16_t), &error) < 0) {
                std::fprintf(stderr, "velkaro-demo-painter: the sound output failed: %s\n", pa_strerror(error));
                break;
            }
            const pa_usec_t latency = pa_simple_get_latency(stream_, &error);
            if (latency != static_cast<pa_usec_t>(-1)) nextPlayUs = MonotonicMicros() + latency;
            if (!told && g_painting.load()) {
                std::printf("tone %g\n", hz_);
                std::fflush(stdout);
                told = true;
            }
        }
        pa_simple_free(stream_);
        stream_ = nullptr;
    }

    double hz_;
    pa_simple* stream_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

xcb_window_t Window(xcb_connection_t* c, xcb_screen_t* s, int x, int y, int w, int h, uint32_t rgb) {
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t values[] = {rgb, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, s->root, static_cast<int16_t>(x), static_cast<int16_t>(y),
                      static_cast<uint16_t>(w), static_cast<uint16_t>(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      s->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, window);
    return window;
}

void Sync(xcb_connection_t* c) {
    xcb_flush(c);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// Uploads rows of a picture into a drawable in requests the server takes.
void PutPicture(xcb_connection_t* c, xcb_drawable_t target, xcb_gcontext_t gc, const std::vector<uint32_t>& p, int w,
                int h, int x, int top) {
    const size_t maxBytes = static_cast<size_t>(xcb_get_maximum_request_length(c)) * 4 - 64;
    const int rows = std::max(1, std::min(h, static_cast<int>(maxBytes / (static_cast<size_t>(w) * 4))));
    for (int y = 0; y < h; y += rows) {
        const int n = std::min(rows, h - y);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, target, gc, static_cast<uint16_t>(w), static_cast<uint16_t>(n),
                      static_cast<int16_t>(x), static_cast<int16_t>(top + y), 0, 24,
                      static_cast<uint32_t>(static_cast<size_t>(w) * n * 4),
                      reinterpret_cast<const uint8_t*>(&p[static_cast<size_t>(y) * w]));
    }
}

void Fill(xcb_connection_t* c, xcb_drawable_t target, xcb_gcontext_t gc, uint32_t rgb,
          const std::vector<xcb_rectangle_t>& rects) {
    if (rects.empty()) return;
    xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &rgb);
    xcb_poly_fill_rectangle(c, target, gc, static_cast<uint32_t>(rects.size()), rects.data());
}

xcb_rectangle_t Rect(int x, int y, int w, int h) {
    return {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(w), static_cast<uint16_t>(h)};
}

// The time-code picture on the root window until interrupted; with fullMotion it also scrolls downwards and a
// block of random bytes crosses it. The corner is drawn off screen and copied in one request, so a capture sees
// either the old code or the new one, never half of each.
int PaintTimeCode(xcb_connection_t* c, xcb_screen_t* s, bool fullMotion, int stepsPerSecond) {
    using velkaro::testkit::TimeCodeEdge;
    const int w = s->width_in_pixels, h = s->height_in_pixels;
    const int codeW = TimeCodeEdge(velkaro::testkit::kTimeCodeColumns, w);
    const int codeH = TimeCodeEdge(velkaro::testkit::kTimeCodeRows, w);
    const int markSide = velkaro::testkit::MarkSide(w);
    const xcb_window_t root = s->root;
    // The picture twice side by side (and twice over, for full motion): any window of the screen's size into the
    // strip is a seamless scroll.
    const int stripH = fullMotion ? 2 * h : h;
    const xcb_pixmap_t strip = xcb_generate_id(c), code = xcb_generate_id(c);
    xcb_create_pixmap(c, 24, strip, root, static_cast<uint16_t>(2 * w), static_cast<uint16_t>(stripH));
    xcb_create_pixmap(c, 24, code, root, static_cast<uint16_t>(codeW), static_cast<uint16_t>(codeH));
    const xcb_gcontext_t gc = xcb_generate_id(c);
    const uint32_t values[] = {0, 0};
    xcb_create_gc(c, gc, root, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, values);
    const std::vector<uint32_t> picture = velkaro::testkit::BusyPicture(w, h);
    for (int y = 0; y < stripH; y += h) {
        PutPicture(c, strip, gc, picture, w, h, 0, y);
        PutPicture(c, strip, gc, picture, w, h, w, y);
    }
    // The block: a third of the screen each way, random bytes (the same on every run), moving within the part of the
    // screen below the code and right of the mark.
    const int blockW = velkaro::testkit::BlockWidth(w), blockH = velkaro::testkit::BlockHeight(h);
    const xcb_pixmap_t block = xcb_generate_id(c);
    if (fullMotion) {
        xcb_create_pixmap(c, 24, block, root, static_cast<uint16_t>(blockW), static_cast<uint16_t>(blockH));
        PutPicture(c, block, gc, velkaro::testkit::NoiseBlock(w, h), blockW, blockH, 0, 0);
    }
    Sync(c);

    using clock = std::chrono::steady_clock;
    constexpr auto kCodeEvery = std::chrono::milliseconds(2);
    // Steps of whole milliseconds at the painting's speed (testkit/painted_picture.h tells the screen at any time).
    const int scrollEveryMs = stepsPerSecond > 0 ? 1000 / stepsPerSecond : velkaro::testkit::kPaintStepMs;
    const bool codeEachStep = stepsPerSecond > 0;
    const auto t0 = clock::now();
    // Both clocks are CLOCK_MONOTONIC: the origin of the steps, as a reader of the pictures needs it.
    const auto originUs = std::chrono::duration_cast<std::chrono::microseconds>(t0.time_since_epoch()).count();
    auto next = t0;
    long long lastScroll = -1;
    bool announced = false;
    while (g_stop == 0 && xcb_connection_has_error(c) == 0) {
        const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - t0).count();
        const bool step = ms / scrollEveryMs != lastScroll;
        if (step) {
            lastScroll = ms / scrollEveryMs;
            const long long at = lastScroll * scrollEveryMs;
            const velkaro::testkit::PaintedLayout layout = velkaro::testkit::LayoutAt(at, w, h, fullMotion);
            const int offset = layout.offset, down = layout.down;
            // Everything but the corner and the mark's square, which only their own fills touch.
            xcb_copy_area(c, strip, root, gc, static_cast<int16_t>(offset + codeW), static_cast<int16_t>(down),
                          static_cast<int16_t>(codeW), 0, static_cast<uint16_t>(w - codeW), static_cast<uint16_t>(codeH));
            xcb_copy_area(c, strip, root, gc, static_cast<int16_t>(offset + markSide), static_cast<int16_t>(down + codeH),
                          static_cast<int16_t>(markSide), static_cast<int16_t>(codeH),
                          static_cast<uint16_t>(w - markSide), static_cast<uint16_t>(h - codeH));
            xcb_copy_area(c, strip, root, gc, static_cast<int16_t>(offset), static_cast<int16_t>(down + codeH), 0,
                          static_cast<int16_t>(codeH), static_cast<uint16_t>(markSide),
                          static_cast<uint16_t>(h - codeH - markSide));
            if (fullMotion) {
                const int x = layout.blockX, y = layout.blockY;
                xcb_copy_area(c, block, root, gc, 0, 0, static_cast<int16_t>(x), static_cast<int16_t>(y),
                              static_cast<uint16_t>(blockW), static_cast<uint16_t>(blockH));
            }
        }
        const uint64_t us = velkaro::testkit::MonotonicMicros();
        Fill(c, root, gc, MarkOn(us) ? 0xFFFFFF : 0x000000, {Rect(0, h - markSide, markSide, markSide)});
        if (codeEachStep && !step && announced) {
            Sync(c);
            TellFlash(us);
            next += kCodeEvery;
            const auto now = clock::now();
            if (next < now) next = now;
            SleepUntilTickOrMark(next);
            continue;
        }
        const uint32_t value = static_cast<uint32_t>(velkaro::testkit::MonotonicMicros());
        std::vector<xcb_rectangle_t> on;
        for (int row = 0; row < velkaro::testkit::kTimeCodeRows; ++row)
            for (int column = 0; column < velkaro::testkit::kTimeCodeColumns; ++column)
                if (velkaro::testkit::TimeCodeCellOn(value, column, row))
                    on.push_back(Rect(TimeCodeEdge(column, w), TimeCodeEdge(row, w),
                                      TimeCodeEdge(column + 1, w) - TimeCodeEdge(column, w),
                                      TimeCodeEdge(row + 1, w) - TimeCodeEdge(row, w)));
        Fill(c, code, gc, 0x000000, {Rect(0, 0, codeW, codeH)});
        Fill(c, code, gc, 0xFFFFFF, on);
        xcb_copy_area(c, code, root, gc, 0, 0, 0, 0, static_cast<uint16_t>(codeW), static_cast<uint16_t>(codeH));
        Sync(c);
        TellFlash(us);
        if (!announced) {
            std::printf("painting %dx%d from %lld\n", w, h, static_cast<long long>(originUs));
            std::fflush(stdout);
            announced = true;
            g_painting.store(true);
        }
        next += kCodeEvery;
        const auto now = clock::now();
        if (next < now) next = now;
        SleepUntilTickOrMark(next);
    }
    xcb_disconnect(c);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool timeCode = false, fullMotion = false, marks = false;
    double toneHz = 0;
    int steps = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--time-code") == 0) {
            timeCode = true;
        } else if (std::strcmp(argv[i], "--full-motion") == 0) {
            fullMotion = true;
        } else if (std::strcmp(argv[i], "--marks") == 0) {
            marks = true;
        } else if (std::strcmp(argv[i], "--steps") == 0 && i + 1 < argc) {
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            steps = *end == '\0' && n >= 1 && n <= 99 ? static_cast<int>(n) : -1;
        } else if (std::strcmp(argv[i], "--tone") == 0 && i + 1 < argc) {
            char* end = nullptr;
            toneHz = std::strtod(argv[++i], &end);
            if (*end != '\0' || !(toneHz >= 20 && toneHz <= 20000)) toneHz = -1;
        } else {
            toneHz = -1;
        }
    }
    if (toneHz < 0 || (marks && toneHz == 0) || (timeCode && fullMotion) || steps < 0 ||
        (steps > 0 && !timeCode && !fullMotion)) {
        std::fprintf(stderr,
                     "usage: velkaro-demo-painter [--time-code | --full-motion] [--steps N] [--tone HZ [--marks]]\n");
        return 2;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0) {
        std::fprintf(stderr, "velkaro-demo-painter: cannot open the display\n");
        xcb_disconnect(c);
        return 1;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // Whole milliseconds, a moment ahead: the picture and the sound are both under way by then.
    if (marks) g_firstFlashUs.store((MonotonicMicros() + 1500000) / 1000 * 1000);
    Tone tone(toneHz);
    if (toneHz > 0 && !tone.Start()) {
        xcb_disconnect(c);
        return 1;
    }
    xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (timeCode || fullMotion) return PaintTimeCode(c, s, fullMotion, steps);
    const int w = s->width_in_pixels, h = s->height_in_pixels;
    const uint32_t band = velkaro::demo::kBandRgb;
    xcb_change_window_attributes(c, s->root, XCB_CW_BACK_PIXEL, &band);
    xcb_clear_area(c, 0, s->root, 0, 0, 0, 0);
    for (const auto& b : velkaro::demo::kBlocks) {
        const int x0 = w * b.left / 10, x1 = w * (b.left + b.width) / 10;
        const int y0 = h * b.top / 5, y1 = h * (b.top + b.height) / 5;
        Window(c, s, x0, y0, x1 - x0, y1 - y0, b.rgb);
    }
    const int side = h / 5, top = h * 2 / 5;
    const xcb_window_t square = Window(c, s, 0, top, side, side, velkaro::demo::kSquareRgb);
    // The mark: a white window over the corner, mapped while it shows.
    const int markSide = velkaro::testkit::MarkSide(w);
    const xcb_window_t mark = marks ? Window(c, s, 0, h - markSide, markSide, markSide, 0xFFFFFF) : 0;
    if (marks) xcb_unmap_window(c, mark);
    bool markShown = false;
    Sync(c);
    std::printf("painting %dx%d\n", w, h);
    std::fflush(stdout);
    g_painting.store(true);
    const auto t0 = std::chrono::steady_clock::now();
    const int span = w - side, period = 2 * velkaro::demo::kCrossingMs;
    auto tick = t0;
    while (g_stop == 0 && xcb_connection_has_error(c) == 0) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= tick) {
            const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - t0).count() % period;
            const long long along = ms < velkaro::demo::kCrossingMs ? ms : period - ms;
            const uint32_t x = static_cast<uint32_t>(span * along / velkaro::demo::kCrossingMs);
            xcb_configure_window(c, square, XCB_CONFIG_WINDOW_X, &x);
            tick = now + std::chrono::milliseconds(20);
        }
        const uint64_t us = MonotonicMicros();
        if (marks && MarkOn(us) != markShown) {
            markShown = !markShown;
            if (markShown) {
                xcb_map_window(c, mark);
            } else {
                xcb_unmap_window(c, mark);
            }
        }
        Sync(c);
        if (marks) TellFlash(us);
        SleepUntilTickOrMark(tick);
    }
    xcb_disconnect(c);
    return 0;
}
