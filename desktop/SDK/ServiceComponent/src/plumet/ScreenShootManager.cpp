// The screen capture: timer thread, serial capture worker over the X11 picture layer, I420 conversion and the
// one-frame slot.
#include "plumet/ScreenShootManager.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <log4cpp/Category.hh>
#include <string>

#include "AppController.h"
#include "BgraToI420.h"
#include "davocommon/LogFactory.h"
#include "plumet/DeviceGlobals.h"
#include "plumet_log.h"
#include "screen_capture/screen_capture.h"
#include "share_timeline.h"

std::atomic<int32_t> g_currentFrameRate{30};
std::atomic<int32_t> g_needAudioCap{1};
std::atomic<ShareCapture> g_shareCapture{ShareCapture::kScreenShoot};

namespace {

using plumet::LogError;
using plumet::LogInfo;

constexpr const char* kCategory = "QorQX";

std::mutex g_instanceMutex;
ScreenShootManager* g_instance = nullptr;
// Held shared by each Hold, exclusively while the instance is deleted.
std::shared_mutex g_instanceUse;
std::atomic<ScreenShootAudioControl*> g_audioControl{nullptr};
// Ticks counted across captures, as one process-wide counter.
std::atomic<uint64_t> g_tickCount{0};
// Whether operations may record frames: set and cleared with the start state, read under the slot's mutex.
std::atomic<bool> g_recording{false};

void TellAudio(bool pause) {
    ScreenShootAudioControl* control = g_audioControl.load();
    if (control != nullptr) control->setAudioPauseFlag(pause);
}

// The noted monitor, width in the high half, and when (steady clock, ms; 0: none).
std::atomic<uint64_t> g_capturedMonitor{0};
std::atomic<int64_t> g_capturedMonitorMs{0};

int64_t SteadyNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void NoteCapturedMonitor(uint32_t width, uint32_t height) {
    g_capturedMonitor.store(static_cast<uint64_t>(width) << 32 | height);
    g_capturedMonitorMs.store(SteadyNowMs());
}

void ForgetCapturedMonitor() { g_capturedMonitorMs.store(0); }

bool RecentCapturedMonitor(uint32_t* width, uint32_t* height) {
    const int64_t at = g_capturedMonitorMs.load();
    if (at == 0 || SteadyNowMs() - at > kCapturedMonitorFreshMs) return false;
    const uint64_t size = g_capturedMonitor.load();
    *width = static_cast<uint32_t>(size >> 32);
    *height = static_cast<uint32_t>(size);
    return true;
}

ScreenShootManager* ScreenShootManager::sharedInstance() {
    std::lock_guard<std::mutex> guard(g_instanceMutex);
    if (g_instance == nullptr) g_instance = new ScreenShootManager();
    return g_instance;
}

void ScreenShootManager::destory() {
    // Off the list first, so that a hold taken from now on finds none; then deleted once the holds on it ended
    // (a pull of the media engine may be capturing on its display right now).
    ScreenShootManager* gone = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_instanceMutex);
        gone = g_instance;
        g_instance = nullptr;
    }
    if (gone == nullptr) return;
    std::unique_lock<std::shared_mutex> use(g_instanceUse);
    delete gone;
}

ScreenShootManager::Hold::Hold() : use_(g_instanceUse) {
    std::lock_guard<std::mutex> guard(g_instanceMutex);
    manager_ = g_instance;
}

void ScreenShootManager::setAudioControl(ScreenShootAudioControl* control) { g_audioControl.store(control); }

void ScreenShootManager::soundPolicyChanged() {
    const Hold hold;
    ScreenShootManager* m = hold.get();
    if (m == nullptr) return;
    // Told under the start state's lock: the pause of a close that ends the capture meanwhile comes after it.
    std::lock_guard<std::mutex> guard(m->stateMutex_);
    if (m->isStart_ || m->soundShared_) TellAudio(false);
}

void ScreenShootManager::shareSound(bool on) {
    std::lock_guard<std::mutex> guard(stateMutex_);
    if (!on && !soundShared_) return;  // nothing shared: nothing to pause
    soundShared_ = on;
    TellAudio(!on);
}

ScreenShootManager::ScreenShootManager() {
    // The audio loopback controller unless another was registered (a test's).
    if (g_audioControl.load() == nullptr) g_audioControl.store(AppController::getAudioInstance());
    if (g_audioControl.load() == nullptr) LogError("ScreenShootManager::init", "m_audioControl alloc erro");
    operations_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "vk_capture");
        OperationLoop();
    });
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
    // The capture's end is the host's: the sound loopback controller a manager started ends with it.
    AppController::endAudioInstance();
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
    timer_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "vk_capture_tick");
        TimerLoop();
    });
    TellAudio(false);
}

void ScreenShootManager::startScreenShoot() { startScreenShootWithWindowID(windowId()); }

void ScreenShootManager::closeScreenShoot(bool withSound) {
    davo::util::FunctionEntryTrace trace("ScreenShootManager::closeScreenShoot", kCategory);
    LogInfo("ScreenShootManager::closeScreenShoot", "Close screen shoot");
    StopTimer();
    {
        std::lock_guard<std::mutex> guard(stateMutex_);
        // Left going, the sound a started capture resumed is paused later as a shared sound.
        soundShared_ = !withSound && (soundShared_ || isStart_);
        isStart_ = false;
        g_recording.store(false);
    }
    ForgetCapturedMonitor();
    clearCacheImageBuffer();
    if (withSound) TellAudio(true);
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
        // A consumer that pulls fresh frames captures its own: a tick would only repeat its work, with processor
        // time a busy computer's pulls, coming slower than the encoding rate, need. Pulls that stop hand the
        // capturing back to the ticks.
        if (std::chrono::steady_clock::now() - lastPull_ < kPullsComeWithin) return;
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

void ScreenShootManager::Convert(const uint8_t* bgra, uint32_t stride, uint32_t pictureWidth, uint8_t* yuv,
                                 uint32_t width, uint32_t height) const {
    plumet::BgraToI420(bgra, stride, pictureWidth, yuv, width, height, plumet::BestI420Kernel());
}

void ScreenShootManager::ConvertRGBAtoYUV420_A(const uint8_t* bgra, uint8_t* yuv, uint32_t width,
                                               uint32_t height) const {
    if (bgra == nullptr || yuv == nullptr) return;
    Convert(bgra, width * 4, width, yuv, width, height);
}

bool ScreenShootManager::captureOnce() {
    // A pull waiting for the capture must get it: a capture slower than the ticks (a loaded machine) would
    // otherwise take the display again and again before the waiting pull wakes, and the share would stall.
    if (pulls_.load() > 0) return false;
    uint32_t width = 0, height = 0;
    return capture(nullptr, 0, 0, &width, &height) != Captured::kNone;
}

ScreenShootManager::Captured ScreenShootManager::capture(uint8_t* room, uint32_t roomWidth, uint32_t roomHeight,
                                                         uint32_t* frameWidth, uint32_t* frameHeight) {
    std::lock_guard<std::mutex> capturing(captureMutex_);
    const char* op = "ScreenShootManager::captureOnce";
    if (display_ == nullptr) {
        int error = SC_OK;
        display_ = sc_open(nullptr, &error);
        if (display_ == nullptr) {
            std::lock_guard<std::mutex> guard(stateMutex_);
            if (!displayErrorLogged_) LogError(op, std::string("no screen to capture: ") + sc_strerror(error));
            displayErrorLogged_ = true;
            return Captured::kNone;
        }
    }
    sc_picture picture{};
    const uint32_t window = windowId();
    // The macOS-branch program's pictures show no pointer.
    int result = SC_OK;
    if (window != 0) {
        result = sc_capture(display_, window, 0, &picture);
    } else {
        // The desktop is the primary monitor alone, asked at each picture: the share follows it as it changes, and
        // the monitors beside it, which the frame round the shared screen does not mark, never reach the room.
        sc_rect monitor{};
        result = sc_primary_monitor(display_, &monitor);
        if (result == SC_OK) result = sc_capture_area(display_, &monitor, 0, &picture);
        // A connection whose server went away may still answer the monitor from what it knew: only a picture
        // taken tells the monitor as it is.
        if (result == SC_OK) NoteCapturedMonitor(monitor.width, monitor.height);
    }
    velkaro_timeline::Note("grabbed", 0);
    if (result != SC_OK) {
        LogError(op, "window " + std::to_string(window) + ": " + sc_strerror(result));
        return Captured::kNone;
    }
    if (picture.height < 2 || picture.width < 16 || picture.pixels == nullptr) return Captured::kNone;
    const uint32_t width = encodeWidth(picture.width);
    const uint32_t height = encodeHeight(picture.height);
    *frameWidth = width;
    *frameHeight = height;
    // A consumer with a buffer of its own takes the frame there, without a copy of the whole frame on the way.
    if (room != nullptr && width <= roomWidth && height <= roomHeight) {
        if (!g_recording.load()) return Captured::kNone;
        Convert(picture.pixels, picture.stride, picture.width, room, width, height);
        velkaro_timeline::Note("converted", 0);
        clearCacheImageBuffer();
        return Captured::kRoom;
    }
    auto* yuv = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(width) * height * 3 / 2));
    if (yuv == nullptr) {
        LogError(op, "Screen Shoot timer: malloc yuvData failed...");
        return Captured::kNone;
    }
    Convert(picture.pixels, picture.stride, picture.width, yuv, width, height);
    velkaro_timeline::Note("converted", 0);
    std::lock_guard<std::mutex> slot(lock_);
    // A capture that finishes after the close leaves nothing behind.
    if (!g_recording.load()) {
        std::free(yuv);
        return Captured::kNone;
    }
    std::free(frame_);
    frame_ = yuv;
    frameWidth_ = width;
    frameHeight_ = height;
    return Captured::kSlot;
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
    return fetchFreshImageData(data, width, height, nullptr, 0, 0);
}

bool ScreenShootManager::fetchFreshImageData(uint8_t** data, uint32_t* width, uint32_t* height, uint8_t* room,
                                             uint32_t roomWidth, uint32_t roomHeight) {
    if (data == nullptr || width == nullptr || height == nullptr) return false;
    bool running = false;
    {
        std::lock_guard<std::mutex> guard(stateMutex_);
        running = timerRunning_ && !paused_ && isStart_;
        if (running) lastPull_ = std::chrono::steady_clock::now();
    }
    uint32_t w = 0, h = 0;
    Captured captured = Captured::kNone;
    if (running) {
        pulls_.fetch_add(1);
        captured = capture(room, roomWidth, roomHeight, &w, &h);
        pulls_.fetch_sub(1);
    }
    if (captured == Captured::kRoom) {
        *data = room;
        *width = w;
        *height = h;
        return true;
    }
    return fetchCacheImageData(data, width, height);
}

void ScreenShootManager::clearCacheImageBuffer() {
    std::lock_guard<std::mutex> slot(lock_);
    std::free(frame_);
    frame_ = nullptr;
    frameWidth_ = 0;
    frameHeight_ = 0;
}
