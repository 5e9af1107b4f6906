#pragma once
// The demonstration painter's moving picture and how close a shared picture of it comes: the busy desktop-like
// picture the painter scrolls (and, in full motion, the block of random bytes crossing it), where each part of it
// stands at every step of the painting, and the PSNR of a decoded picture against the screen as it was painted at
// the picture's time code (time_code.h). Header only: the painter, the fake terminal and the share benchmark all
// take it, the last two built without the tests too.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "testkit/av_marks.h"
#include "testkit/time_code.h"

namespace velkaro::testkit {

// The painting's motion: a step every 10 ms, the picture scrolling 240 pixels a second sideways (and, in full motion,
// 135 downwards) and the block moving 300 across and 170 down, to and fro.
inline constexpr int kPaintStepMs = 10;
inline constexpr int kScrollAcross = 240, kScrollDown = 135;
inline constexpr int kBlockAcross = 300, kBlockDown = 170;

// A desktop-like picture of w x h pixels (0x00RRGGBB): a gradient behind panels of many colours carrying lines of
// "text", the same on every run.
inline std::vector<uint32_t> BusyPicture(int w, int h) {
    std::vector<uint32_t> p(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[static_cast<size_t>(y) * w + x] = static_cast<uint32_t>(40 + 80 * y / h) << 16 |
                                                static_cast<uint32_t>(60 + 60 * x / w) << 8 | 120u;
    uint32_t seed = 20240611;
    auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
    };
    for (int panel = 0; panel < 60; ++panel) {
        const int pw = 80 + next(w / 3), ph = 60 + next(h / 3);
        const int px = next(w - pw), py = next(h - ph);
        const uint32_t colour = static_cast<uint32_t>(next(1 << 24));
        const uint32_t ink = (colour ^ 0xFFFFFFu) & 0xFFFFFFu;
        for (int y = py; y < py + ph; ++y) {
            uint32_t* row = &p[static_cast<size_t>(y) * w];
            // Lines of text: 9 of 14 rows inked in runs of word length.
            const bool textRow = (y - py) % 14 < 9 && y - py > 8;
            for (int x = px; x < px + pw; ++x) row[x] = textRow && ((x - px) / 7 + (y - py) / 14) % 5 != 0 &&
                                                                (x * 7 + y * 3) % 11 < 6
                                                            ? ink
                                                            : colour;
        }
    }
    return p;
}

// The full-motion block: a third of the screen each way, random bytes, the same on every run.
inline int BlockWidth(int w) { return w / 3; }
inline int BlockHeight(int h) { return h / 3; }
inline std::vector<uint32_t> NoiseBlock(int w, int h) {
    std::vector<uint32_t> noise(static_cast<size_t>(BlockWidth(w)) * BlockHeight(h));
    uint32_t seed = 20240612;
    for (uint32_t& p : noise) {
        seed = seed * 1103515245u + 12345u;
        p = seed >> 8 & 0xFFFFFFu;
    }
    return noise;
}

// Where the parts stand at a step painted at atMs (a multiple of kPaintStepMs from the start): the screen's pixel
// (x, y) shows the picture's pixel ((x + offset) mod w, (y + down) mod h), except the time code's corner, the mark's
// square and, in full motion, the block at (blockX, blockY), which moves within the part of the screen below the
// code and right of the mark.
struct PaintedLayout {
    int offset = 0, down = 0;
    int blockX = 0, blockY = 0;
};

inline PaintedLayout LayoutAt(long long atMs, int w, int h, bool fullMotion) {
    // A position moving at speed pixels a second to and fro over span pixels.
    auto bounce = [](long long ms, int speed, int span) {
        if (span <= 0) return 0;
        const long long along = ms * speed / 1000 % (2 * span);
        return static_cast<int>(along < span ? along : 2 * span - along);
    };
    PaintedLayout l;
    l.offset = static_cast<int>(atMs * kScrollAcross / 1000 % w);
    l.down = fullMotion ? static_cast<int>(atMs * kScrollDown / 1000 % h) : 0;
    const int codeH = TimeCodeEdge(kTimeCodeRows, w), markSide = MarkSide(w);
    l.blockX = markSide + bounce(atMs, kBlockAcross, w - markSide - BlockWidth(w));
    l.blockY = codeH + bounce(atMs, kBlockDown, h - codeH - BlockHeight(h));
    return l;
}

// The painted screen as the painter started it at originUs (CLOCK_MONOTONIC µs), against which decoded pictures
// of the same size are measured. The colours are BT.601 limited range, chroma the mean of each 2 x 2 block.
class PaintedSource {
public:
    PaintedSource(int w, int h, bool fullMotion, uint64_t originUs)
        : w_(w), h_(h), fullMotion_(fullMotion), origin_(static_cast<uint32_t>(originUs)) {
        Planes(BusyPicture(w, h), w, h, &page_);
        if (fullMotion) Planes(NoiseBlock(w, h), BlockWidth(w), BlockHeight(h), &block_);
    }

    // The PSNR (dB, over Y, U and V together) of an I420 picture against the screen at its time code code, the
    // code's corner and the mark's square left out; the best of the steps the code may stand for (the code is
    // renewed after each step is painted, so a capture may show a step newer than its code). -1 for a picture of
    // another size.
    double Psnr(const uint8_t* y, int yStride, const uint8_t* u, int uStride, const uint8_t* v, int vStride, int w,
                int h, uint32_t code) const {
        if (w != w_ || h != h_ || y == nullptr || u == nullptr || v == nullptr) return -1;
        const long long ms = static_cast<long long>(static_cast<uint32_t>(code - origin_) / 1000u);
        const long long step = ms / kPaintStepMs;
        PaintedLayout best{};
        double bestSse = -1;
        for (long long s = std::max(0LL, step - 1); s <= step + 1; ++s) {
            const PaintedLayout l = LayoutAt(s * kPaintStepMs, w_, h_, fullMotion_);
            const double sse = LumaSse(y, yStride, l, 8);
            if (bestSse < 0 || sse < bestSse) {
                bestSse = sse;
                best = l;
            }
        }
        const double sse = LumaSse(y, yStride, best, 1) + ChromaSse(u, uStride, v, vStride, best);
        const size_t samples = Counted(false) + 2 * Counted(true);
        const double mse = sse / static_cast<double>(samples);
        return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
    }

private:
    struct Plane444 {
        int w = 0;
        std::vector<int16_t> y, u, v;  // per pixel, before chroma is averaged
    };

    static void Planes(const std::vector<uint32_t>& rgb, int w, int h, Plane444* out) {
        out->w = w;
        const size_t n = static_cast<size_t>(w) * h;
        out->y.resize(n);
        out->u.resize(n);
        out->v.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const int r = static_cast<int>(rgb[i] >> 16 & 0xFF), g = static_cast<int>(rgb[i] >> 8 & 0xFF),
                      b = static_cast<int>(rgb[i] & 0xFF);
            out->y[i] = static_cast<int16_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
            out->u[i] = static_cast<int16_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
            out->v[i] = static_cast<int16_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
        }
    }

    // The first column of row y that is compared (the mark's square takes the start of the bottom rows), or w_ for
    // a row of the code's band across the top.
    int FirstColumn(int y) const {
        if (y < TimeCodeEdge(kTimeCodeRows, w_)) return w_;
        return y >= h_ - MarkSide(w_) ? MarkSide(w_) : 0;
    }

    // The source values of the screen's row y from column x0 on: page pixels, or block pixels where it lies.
    template <class Fn>
    void Row(int y, int x0, const PaintedLayout& l, Fn fn) const {
        const size_t pageRow = static_cast<size_t>((y + l.down) % h_) * w_;
        const bool blockRow = fullMotion_ && y >= l.blockY && y < l.blockY + BlockHeight(h_);
        const size_t blockRowAt = blockRow ? static_cast<size_t>(y - l.blockY) * BlockWidth(w_) : 0;
        int sx = (x0 + l.offset) % w_;
        for (int x = x0; x < w_; ++x, ++sx) {
            if (sx == w_) sx = 0;
            if (blockRow && x >= l.blockX && x < l.blockX + BlockWidth(w_)) {
                fn(x, block_, blockRowAt + static_cast<size_t>(x - l.blockX));
            } else {
                fn(x, page_, pageRow + static_cast<size_t>(sx));
            }
        }
    }

    double LumaSse(const uint8_t* y, int stride, const PaintedLayout& l, int rowStep) const {
        double sse = 0;
        for (int row = 0; row < h_; row += rowStep) {
            const uint8_t* line = y + static_cast<size_t>(row) * stride;
            int64_t rowSse = 0;
            Row(row, FirstColumn(row), l, [&](int x, const Plane444& p, size_t at) {
                const int d = static_cast<int>(line[x]) - p.y[at];
                rowSse += d * d;
            });
            sse += static_cast<double>(rowSse);
        }
        return sse;
    }

    double ChromaSse(const uint8_t* u, int uStride, const uint8_t* v, int vStride, const PaintedLayout& l) const {
        std::vector<int> su(static_cast<size_t>(w_ / 2)), sv(static_cast<size_t>(w_ / 2));
        double sse = 0;
        for (int cy = 0; cy < h_ / 2; ++cy) {
            // A block is compared when both its rows are.
            const int x0 = std::max(FirstColumn(2 * cy), FirstColumn(2 * cy + 1));
            if (x0 >= w_) continue;
            const int cx0 = (x0 + 1) / 2;
            std::fill(su.begin(), su.end(), 0);
            std::fill(sv.begin(), sv.end(), 0);
            for (int dy = 0; dy < 2; ++dy) {
                Row(2 * cy + dy, 2 * cx0, l, [&](int x, const Plane444& p, size_t at) {
                    su[static_cast<size_t>(x / 2)] += p.u[at];
                    sv[static_cast<size_t>(x / 2)] += p.v[at];
                });
            }
            int64_t rowSse = 0;
            for (int cx = cx0; cx < w_ / 2; ++cx) {
                const int du = static_cast<int>(u[static_cast<size_t>(cy) * uStride + cx]) - (su[cx] + 2) / 4;
                const int dv = static_cast<int>(v[static_cast<size_t>(cy) * vStride + cx]) - (sv[cx] + 2) / 4;
                rowSse += du * du + dv * dv;
            }
            sse += static_cast<double>(rowSse);
        }
        return sse;
    }

    // The samples a plane compares: luma, or each of the two chroma planes.
    size_t Counted(bool chroma) const {
        size_t n = 0;
        if (!chroma) {
            for (int row = 0; row < h_; ++row) n += static_cast<size_t>(w_ - FirstColumn(row));
            return n;
        }
        for (int cy = 0; cy < h_ / 2; ++cy) {
            const int x0 = std::max(FirstColumn(2 * cy), FirstColumn(2 * cy + 1));
            if (x0 < w_) n += static_cast<size_t>(w_ / 2 - (x0 + 1) / 2);
        }
        return n;
    }

    int w_, h_;
    bool fullMotion_;
    uint32_t origin_;
    Plane444 page_, block_;
};

// Whether each decoded picture is new: a picture the same as the one before it is a repeat (of a frame the sender
// left out), which brings the room nothing new. Planes of w x h and w/2 x h/2, chroma planes with one stride.
class RepeatWatch {
public:
    bool Fresh(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int cStride, int w, int h) {
        const size_t luma = static_cast<size_t>(w) * h;
        const int cw = w / 2;
        bool same = last_.size() == luma * 3 / 2 && lastWidth_ == w;
        last_.resize(luma * 3 / 2);
        lastWidth_ = w;
        auto take = [&](uint8_t* to, const uint8_t* from, int length) {
            if (same && std::memcmp(to, from, static_cast<size_t>(length)) != 0) same = false;
            std::memcpy(to, from, static_cast<size_t>(length));
        };
        for (int row = 0; row < h; ++row) take(&last_[static_cast<size_t>(row) * w], y + static_cast<size_t>(row) * yStride, w);
        for (int row = 0; row < h / 2; ++row) {
            take(&last_[luma + static_cast<size_t>(row) * cw], u + static_cast<size_t>(row) * cStride, cw);
            take(&last_[luma + luma / 4 + static_cast<size_t>(row) * cw], v + static_cast<size_t>(row) * cStride, cw);
        }
        return !same;
    }

private:
    std::vector<uint8_t> last_;
    int lastWidth_ = 0;
};

// Measures decoded pictures against the painter's on a screen of width x height, on a thread of its own, so that the
// decoder never waits for it: a picture offered while one is measured replaces the one waiting (the figures are a
// sample); a picture of another size (scaled on the way) is not measured. Each PSNR goes to the result function, on
// that thread, with the decoding time the picture was offered with.
class PaintedPsnrSampler {
public:
    using Result = std::function<void(uint64_t decodedUs, double db)>;
    PaintedPsnrSampler(int width, int height, bool fullMotion, uint64_t originUs, Result result)
        : source_(width, height, fullMotion, originUs), result_(std::move(result)), thread_([this] { Run(); }) {}
    // Measures the picture offered last, then ends.
    ~PaintedPsnrSampler() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    void Offer(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int cStride, int w, int h,
               uint32_t code, uint64_t decodedUs) {
        std::lock_guard<std::mutex> hold(lock_);
        Frame& f = waiting_;
        f.w = w;
        f.h = h;
        const size_t luma = static_cast<size_t>(w) * h, chroma = luma / 4;
        const int cw = w / 2;
        f.planes.resize(luma + 2 * chroma);
        for (int row = 0; row < h; ++row)
            std::memcpy(&f.planes[static_cast<size_t>(row) * w], y + static_cast<size_t>(row) * yStride, w);
        for (int row = 0; row < h / 2; ++row) {
            std::memcpy(&f.planes[luma + static_cast<size_t>(row) * cw], u + static_cast<size_t>(row) * cStride, cw);
            std::memcpy(&f.planes[luma + chroma + static_cast<size_t>(row) * cw], v + static_cast<size_t>(row) * cStride,
                        cw);
        }
        f.code = code;
        f.decodedUs = decodedUs;
        full_ = true;
        wake_.notify_all();
    }

private:
    struct Frame {
        int w = 0, h = 0;
        uint32_t code = 0;
        uint64_t decodedUs = 0;
        std::vector<uint8_t> planes;
    };
    void Run() {
        Frame f;
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            wake_.wait(hold, [&] { return stop_ || full_; });
            if (!full_) return;
            std::swap(f, waiting_);
            full_ = false;
            hold.unlock();
            const size_t luma = static_cast<size_t>(f.w) * f.h;
            const double db = source_.Psnr(f.planes.data(), f.w, &f.planes[luma], f.w / 2, &f.planes[luma + luma / 4],
                                           f.w / 2, f.w, f.h, f.code);
            if (db >= 0) result_(f.decodedUs, db);
            hold.lock();
        }
    }
    const PaintedSource source_;
    Result result_;
    std::mutex lock_;
    std::condition_variable wake_;
    Frame waiting_;
    bool full_ = false, stop_ = false;
    std::thread thread_;
};

}  // namespace velkaro::testkit
