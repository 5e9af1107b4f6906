// The screen capture: timer thread, serial capture worker over the X11 picture layer, I420 conversion and the
// one-frame slot.
#include "plumet/ScreenShootManager.h"

#include <log4cpp/Category.hh>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "davocommon/LogFactory.h"
#include "AppController.h"
#include "plumet_log.h"
#include "plumet/DeviceGlobals.h"
#include "screen_capture/screen_capture.h"

std::atomic<int32_t> g_currentFrameRate{30};
std::atomic<int32_t> g_needAudioCap{1};

namespace {

using plumet::LogError;
using plumet::LogInfo;

constexpr const char* kCategory = "QorQX";

std::mutex g_instanceMutex;
ScreenShootManager* g_instance = nullptr;
std::atomic<ScreenShootAudioControl*> g_audioControl{nullptr};
// Ticks counted across captures, as one process-wide counter.
std::atomic<uint64_t> g_tickCount{0};
// Whether operations may record frames: set and cleared with the start state, read under the slot's mutex.
std::atomic<bool> g_recording{false};

void TellAudio(bool pause) {
    ScreenShootAudioControl* control = g_audioControl.load();
    if (control != nullptr) control->setAudioPauseFlag(pause);
}

}  // namespace

ScreenShootManager* ScreenShootManager::sharedInstance() {
    std::lock_guard<std::mutex> guard(g_instanceMutex);
    if (g_instance == nullptr) g_instance = new ScreenShootManager();
    return g_instance;
}

void ScreenShootManager::destory() {
    std::lock_guard<std::mutex> guard(g_instanceMutex);
    delete g_instance;
    g_instance = nullptr;
}

void ScreenShootManager::setAudioControl(ScreenShootAudioControl* control) { g_audioControl.store(control); }

ScreenShootManager::ScreenShootManager() {
    // The audio loopback controller unless another was registered (a test's).
    if (g_audioControl.load() == nullptr) g_audioControl.store(AppController::getAudioInstance());
    if (g_audioControl.load() == nullptr) LogError("ScreenShootManager::init", "m_audioControl alloc erro");
    operations_ = std::thread([this] { OperationLoop(); });
}

ScreenShootManager::~ScreenShootManager() {
    closeScreenShoot();
    {
        std::lock_guard<std::mutex> guard(stateMutex_);
        quit_ = true;
    }
    stateCv_.notify_all();
    operations_.join();
    sc_close(display_);
}

void ScreenShootManager::startScreenShootWithWindowID(uint32_t windowId) {
    davo::util::FunctionEntryTrace trace("ScreenShootManager::startScreenShootWithWindowID", kCategory);
    LogInfo("ScreenShootManager::startScreenShootWithWindowID", "Start screen shoot");
    setWindowId(windowId);
    StopTimer();
    {
        std::lock_guard<std::mutex> guard(stateMutex_);
        isStart_ = true;
        paused_ = false;
        timerRunning_ = true;
        displayErrorLogged_ = false;
        g_recording.store(true);
    }
    timer_ = std::thread([this] { TimerLoop(); });
    TellAudio(false);
}

void ScreenShootManager::startScreenShoot() { startScreenShootWithWindowID(windowId()); }

void ScreenShootManager::closeScreenShoot() {
    davo::util::FunctionEntryTrace trace("ScreenShootManager::closeScreenShoot", kCategory);
    LogInfo("ScreenShootManager::closeScreenShoot", "Close screen shoot");
    StopTimer();
    {
        std::lock_guard<std::mutex> guard(stateMutex_);
        isStart_ = false;
        g_recording.store(false);
    }
    clearCacheImageBuffer();
    TellAudio(true);
}

void ScreenShootManager::StopTimer() {
    {
        std::lock_guard<std::mutex> guard(stateMutex_);
        timerRunning_ = false;
    }
    stateCv_.notify_all();
    if (timer_.joinable()) timer_.join();
}

void ScreenShootManager::pauseScreenShoot() {
    std::lock_guard<std::mutex> guard(stateMutex_);
    if (!timerRunning_) return;
    paused_ = true;
    isStart_ = false;
    g_recording.store(false);
}

void ScreenShootManager::resumeScreenShoot() {
    {
        std::lock_guard<std::mutex> guard(stateMutex_);
        if (!timerRunning_) return;
        paused_ = false;
        resumeNow_ = true;
        isStart_ = true;
        g_recording.store(true);
    }
    stateCv_.notify_all();
}

bool ScreenShootManager::isStart() {
    std::lock_guard<std::mutex> guard(stateMutex_);
    return isStart_;
}

void ScreenShootManager::setIsStart(bool start) {
    std::lock_guard<std::mutex> guard(stateMutex_);
    isStart_ = start;
    g_recording.store(start);
}

uint32_t ScreenShootManager::windowId() {
    std::lock_guard<std::mutex> guard(stateMutex_);
    return windowId_;
}

void ScreenShootManager::setWindowId(uint32_t windowId) {
    std::lock_guard<std::mutex> guard(stateMutex_);
    windowId_ = windowId;
}

void ScreenShootManager::TimerLoop() {
    using clock = std::chrono::steady_clock;
    const auto period = std::chrono::nanoseconds(1000000000 / kFrameRate);
    auto next = clock::now();
    std::unique_lock<std::mutex> guard(stateMutex_);
    while (timerRunning_) {
        if (!paused_) {
            guard.unlock();
            OnTimer();
            guard.lock();
        }
        next += period;
        const auto now = clock::now();
        if (next < now) next = now;  // a late tick does not make up for the ones it missed
        stateCv_.wait_until(guard, next, [this] { return !timerRunning_ || resumeNow_; });
        if (resumeNow_) {
            resumeNow_ = false;
            next = clock::now();
        }
        // Paused: wait until resumed or stopped.
        stateCv_.wait(guard, [this] { return !timerRunning_ || !paused_ || resumeNow_; });
        if (resumeNow_) {
            resumeNow_ = false;
            next = clock::now();
        }
    }
}

bool ScreenShootManager::tickProceeds(uint64_t count, int32_t rate) {
    if (rate < 16) return count % 2 == 1;
    if (rate <= 25) return count % 6 != 0;
    return true;
}

void ScreenShootManager::OnTimer() {
    const uint64_t count = g_tickCount.fetch_add(1) + 1;
    const int32_t rate = g_currentFrameRate.load();
    if (!tickProceeds(count, rate)) return;
    {
        std::lock_guard<std::mutex> guard(stateMutex_);
        // A consumer that pulls fresh frames captures its own: a tick would only repeat its work. Pulls come once
        // per frame interval of the encoding rate; two intervals without one hand the capturing back to the ticks.
        const auto quiet = std::chrono::milliseconds(2000 / std::max<int32_t>(rate, 1));
        if (std::chrono::steady_clock::now() - lastPull_ < quiet) return;
        // A capture slower than the ticks would pile operations up: one waiting is enough.
        if (operationPending_) return;
        operationPending_ = true;
    }
    stateCv_.notify_all();
}

void ScreenShootManager::OperationLoop() {
    std::unique_lock<std::mutex> guard(stateMutex_);
    for (;;) {
        stateCv_.wait(guard, [this] { return quit_ || operationPending_; });
        if (quit_) return;
        operationPending_ = false;
        guard.unlock();
        captureOnce();
        guard.lock();
    }
}

uint32_t ScreenShootManager::encodeWidth(uint32_t width) { return (width + 15) / 16 * 16; }

uint32_t ScreenShootManager::encodeHeight(uint32_t height) { return height / 2 * 2; }

namespace {

// The BT.601 limited-range formulas the tables of 66·i + 4,224, 129·i, 25·i (Y), 38·i, 74·i, 112·i + 32,896 (U)
// and 112·i + 32,896, 94·i, 18·i (V) add up to. Every sum lies within 0 to 65,535 once complete, so 16-bit
// arithmetic (wrapping on the way) gives the same bytes and lets the compiler work on many pixels at once.
inline uint8_t LumaOf(uint16_t r, uint16_t g, uint16_t b) {
    return static_cast<uint8_t>(static_cast<uint16_t>(66 * r + 129 * g + 25 * b + 4224) >> 8);
}
inline uint8_t BlueDiffOf(uint16_t r, uint16_t g, uint16_t b) {
    return static_cast<uint8_t>(static_cast<uint16_t>(112 * b + 32896 - 38 * r - 74 * g) >> 8);
}
inline uint8_t RedDiffOf(uint16_t r, uint16_t g, uint16_t b) {
    return static_cast<uint8_t>(static_cast<uint16_t>(112 * r + 32896 - 94 * g - 18 * b) >> 8);
}

#if defined(__SSE2__)
// The weighted sums c0·B + c1·G + c2·R of eight pixels (two vectors of four 32-bit sums, pixel order): each pixel's
// bytes widened to 16 bits, multiplied pairwise and the two halves of each pixel added.
inline void Weighted8(const uint8_t* src, __m128i coef, __m128i& first, __m128i& second) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16));
    const __m128 a = _mm_castsi128_ps(_mm_madd_epi16(_mm_unpacklo_epi8(p0, zero), coef));
    const __m128 b = _mm_castsi128_ps(_mm_madd_epi16(_mm_unpackhi_epi8(p0, zero), coef));
    const __m128 c = _mm_castsi128_ps(_mm_madd_epi16(_mm_unpacklo_epi8(p1, zero), coef));
    const __m128 d = _mm_castsi128_ps(_mm_madd_epi16(_mm_unpackhi_epi8(p1, zero), coef));
    first = _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))),
                          _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))));
    second = _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(c, d, _MM_SHUFFLE(2, 0, 2, 0))),
                           _mm_castps_si128(_mm_shuffle_ps(c, d, _MM_SHUFFLE(3, 1, 3, 1))));
}

// Eight sums plus the bias, shifted by 8, as eight bytes.
inline __m128i Finish8(__m128i first, __m128i second, __m128i bias) {
    first = _mm_srli_epi32(_mm_add_epi32(first, bias), 8);
    second = _mm_srli_epi32(_mm_add_epi32(second, bias), 8);
    const __m128i words = _mm_packs_epi32(first, second);
    return _mm_packus_epi16(words, words);
}
#endif

void LumaRow(const uint8_t* __restrict src, uint8_t* __restrict y, size_t count) {
    size_t x = 0;
#if defined(__SSE2__)
    const __m128i coef = _mm_setr_epi16(25, 129, 66, 0, 25, 129, 66, 0);
    const __m128i bias = _mm_set1_epi32(4224);
    for (; x + 8 <= count; x += 8) {
        __m128i first, second;
        Weighted8(src + x * 4, coef, first, second);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(y + x), Finish8(first, second, bias));
    }
#endif
    for (; x < count; ++x) y[x] = LumaOf(src[x * 4 + 2], src[x * 4 + 1], src[x * 4]);
}

// Chroma of the top-left pixel of each pair of columns; the row holds `pixels` readable pixels.
void ChromaRow(const uint8_t* __restrict src, uint8_t* __restrict u, uint8_t* __restrict v, size_t pairs,
               size_t pixels) {
    (void)pixels;
    size_t x = 0;
#if defined(__SSE2__)
    const __m128i uCoef = _mm_setr_epi16(112, -74, -38, 0, 112, -74, -38, 0);
    const __m128i vCoef = _mm_setr_epi16(-18, -94, 112, 0, -18, -94, 112, 0);
    const __m128i bias = _mm_set1_epi32(32896);
    // Sixteen pixels give eight pairs; the sums of the even pixels are kept.
    auto even = [](__m128i a, __m128i b) {
        return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
    };
    for (; x + 8 <= pairs && (x + 8) * 2 <= pixels; x += 8) {
        const uint8_t* px = src + x * 8;
        __m128i a, b, c, d;
        Weighted8(px, uCoef, a, b);
        Weighted8(px + 32, uCoef, c, d);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(u + x), Finish8(even(a, b), even(c, d), bias));
        Weighted8(px, vCoef, a, b);
        Weighted8(px + 32, vCoef, c, d);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(v + x), Finish8(even(a, b), even(c, d), bias));
    }
#endif
    for (; x < pairs; ++x) {
        u[x] = BlueDiffOf(src[x * 8 + 2], src[x * 8 + 1], src[x * 8]);
        v[x] = RedDiffOf(src[x * 8 + 2], src[x * 8 + 1], src[x * 8]);
    }
}

}  // namespace

void ScreenShootManager::Convert(const uint8_t* bgra, uint32_t stride, uint32_t pictureWidth, uint8_t* yuv,
                                 uint32_t width, uint32_t height) const {
    if (width == 0 || height == 0 || pictureWidth == 0) return;
    uint8_t* yPlane = yuv;
    uint8_t* uPlane = yuv + static_cast<size_t>(width) * height;
    uint8_t* vPlane = uPlane + static_cast<size_t>(width / 2) * (height / 2);
    const uint32_t inside = std::min(width, pictureWidth);
    const uint8_t* lastPixel = nullptr;
    for (uint32_t row = 0; row < height; ++row) {
        const uint8_t* src = bgra + static_cast<size_t>(row) * stride;
        uint8_t* y = yPlane + static_cast<size_t>(row) * width;
        LumaRow(src, y, inside);
        // Columns past the picture repeat its last pixel.
        lastPixel = src + static_cast<size_t>(pictureWidth - 1) * 4;
        const uint8_t padLuma = LumaOf(lastPixel[2], lastPixel[1], lastPixel[0]);
        for (uint32_t x = inside; x < width; ++x) y[x] = padLuma;
        if (row % 2 != 0 || row + 1 >= height) continue;
        uint8_t* u = uPlane + static_cast<size_t>(row / 2) * (width / 2);
        uint8_t* v = vPlane + static_cast<size_t>(row / 2) * (width / 2);
        // Pairs whose top-left pixel lies inside the picture, then the padding.
        const uint32_t pairsInside = std::min(width / 2, (inside + 1) / 2);
        ChromaRow(src, u, v, pairsInside, inside);
        const uint8_t padU = BlueDiffOf(lastPixel[2], lastPixel[1], lastPixel[0]);
        const uint8_t padV = RedDiffOf(lastPixel[2], lastPixel[1], lastPixel[0]);
        for (uint32_t x = pairsInside; x < width / 2; ++x) {
            u[x] = padU;
            v[x] = padV;
        }
    }
}

void ScreenShootManager::ConvertRGBAtoYUV420_A(const uint8_t* bgra, uint8_t* yuv, uint32_t width,
                                               uint32_t height) const {
    if (bgra == nullptr || yuv == nullptr) return;
    Convert(bgra, width * 4, width, yuv, width, height);
}

bool ScreenShootManager::captureOnce() {
    std::lock_guard<std::mutex> capture(captureMutex_);
    const char* op = "ScreenShootManager::captureOnce";
    if (display_ == nullptr) {
        int error = SC_OK;
        display_ = sc_open(nullptr, &error);
        if (display_ == nullptr) {
            std::lock_guard<std::mutex> guard(stateMutex_);
            if (!displayErrorLogged_) LogError(op, std::string("no screen to capture: ") + sc_strerror(error));
            displayErrorLogged_ = true;
            return false;
        }
    }
    sc_picture picture{};
    const uint32_t window = windowId();
    const int result = sc_capture(display_, window, 0, &picture);
    if (result != SC_OK) {
        LogError(op, "window " + std::to_string(window) + ": " + sc_strerror(result));
        return false;
    }
    if (picture.height < 2 || picture.width < 16 || picture.pixels == nullptr) return false;
    const uint32_t width = encodeWidth(picture.width);
    const uint32_t height = encodeHeight(picture.height);
    auto* yuv = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(width) * height * 3 / 2));
    if (yuv == nullptr) {
        LogError(op, "Screen Shoot timer: malloc yuvData failed...");
        return false;
    }
    Convert(picture.pixels, picture.stride, picture.width, yuv, width, height);
    std::lock_guard<std::mutex> slot(lock_);
    // A capture that finishes after the close leaves nothing behind.
    if (!g_recording.load()) {
        std::free(yuv);
        return false;
    }
    std::free(frame_);
    frame_ = yuv;
    frameWidth_ = width;
    frameHeight_ = height;
    return true;
}

bool ScreenShootManager::recordCacheImageData(uint8_t* data, uint32_t width, uint32_t height) {
    if (data == nullptr || width == 0 || height == 0) {
        LogError("ScreenShootManager::recordCacheImageData", "enqueue: malloc queue failed...");
        return false;
    }
    std::lock_guard<std::mutex> slot(lock_);
    std::free(frame_);
    frame_ = data;
    frameWidth_ = width;
    frameHeight_ = height;
    return true;
}

bool ScreenShootManager::fetchCacheImageData(uint8_t** data, uint32_t* width, uint32_t* height) {
    if (data == nullptr || width == nullptr || height == nullptr) return false;
    std::lock_guard<std::mutex> slot(lock_);
    if (frame_ == nullptr) return false;
    *data = frame_;
    *width = frameWidth_;
    *height = frameHeight_;
    frame_ = nullptr;
    frameWidth_ = 0;
    frameHeight_ = 0;
    return true;
}

bool ScreenShootManager::fetchFreshImageData(uint8_t** data, uint32_t* width, uint32_t* height) {
    if (data == nullptr || width == nullptr || height == nullptr) return false;
    bool running = false;
    {
        std::lock_guard<std::mutex> guard(stateMutex_);
        running = timerRunning_ && !paused_ && isStart_;
        if (running) lastPull_ = std::chrono::steady_clock::now();
    }
    if (running) captureOnce();
    return fetchCacheImageData(data, width, height);
}

void ScreenShootManager::clearCacheImageBuffer() {
    std::lock_guard<std::mutex> slot(lock_);
    std::free(frame_);
    frame_ = nullptr;
    frameWidth_ = 0;
    frameHeight_ = 0;
}
