// The Windows build's screen capture over the X11 picture layer: capture thread, three-frame queue, hand-over (and
// fresh pulls while the thread runs).
#include "DataCapture.h"

#include <libyuv.h>
#include <log4cpp/Category.hh>
#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "AudioCaptureService.h"
#include "davocommon/LogFactory.h"
#include "plumet_log.h"
#include "plumet/DeviceGlobals.h"
#include "plumet/Profile.h"
#include "plumet/VKUtil.h"
#include "screen_capture/screen_capture.h"
#include "share_timeline.h"
#include "side_by_side.h"

IMG_DATA* g_imgData = nullptr;

namespace {

using plumet::LogError;
using plumet::LogInfo;

constexpr const char* kCategory = "QorQX";

std::mutex g_clockMutex;
std::function<int32_t()> g_clock;

int32_t Clock() {
    {
        std::lock_guard<std::mutex> guard(g_clockMutex);
        if (g_clock) return g_clock();
    }
    timeval now{};
    gettimeofday(&now, nullptr);
    return static_cast<int32_t>(now.tv_usec / 1000);
}

int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void FreeFrame(IMG_DATA* frame) {
    if (frame == nullptr) return;
    std::free(frame->captureImageDatas);
    std::free(frame);
}

// A 1080p screen's pass takes a millisecond and more, all of it in every picture's delay: a large frame
// (velkaro::LargeFrame, above 720p) goes in bands of rows side by side.
constexpr uint32_t kBands = 4;

// The screen's picture turned into a frame: width truncated to 16, height to 2, 3 bytes a pixel, rows bottom-up
// (libyuv's RGB24 is blue, green, red in memory; a negative height reads the rows last first). A band of screen
// rows lands in the frame's rows below those of the bands above it.
void ToBottomUpBgr(const sc_picture& picture, uint8_t* out, uint32_t width, uint32_t height) {
    const uint32_t bands = velkaro::LargeFrame(width, height) ? kBands : 1;
    velkaro::SideBySide(bands, [&](size_t b) {
        const auto r0 = static_cast<uint32_t>(height * b / bands), r1 = static_cast<uint32_t>(height * (b + 1) / bands);
        libyuv::ARGBToRGB24(picture.pixels + static_cast<size_t>(r0) * picture.stride,
                            static_cast<int>(picture.stride), out + static_cast<size_t>(height - r1) * width * 3,
                            static_cast<int>(width * 3), static_cast<int>(width), -static_cast<int>(r1 - r0));
    });
}

}  // namespace

DataCapture::CCatupureDataThread::CCatupureDataThread(DataCapture* owner)
    : brinx::SimpleThread(owner, "CCatupureDataThread.CCatupureDataAgent") {}

DataCapture::CCatupureDataThread::~CCatupureDataThread() { capture = nullptr; }

void DataCapture::CCatupureDataThread::run() {
    if (capture != nullptr) capture->CaptureLoop(this);
}

DataCapture::DataCapture() : brinx::ThreadOwner("") {}

DataCapture* DataCapture::GetInstance() {
    // Lives until the process ends: capture threads and the callback may still reach it while others unload.
    static DataCapture* instance = new DataCapture();
    return instance;
}

void DataCapture::SetClock(std::function<int32_t()> clock) {
    std::lock_guard<std::mutex> guard(g_clockMutex);
    g_clock = std::move(clock);
}

int32_t DataCapture::IntervalMs(int32_t rate) { return rate < 15 ? 33 : 1000 / rate; }

int32_t DataCapture::SleepMs(int32_t rate, int32_t elapsedMs) {
    const int32_t remainder = IntervalMs(rate) - elapsedMs;
    return remainder > 0 && remainder <= 40 ? remainder : 0;
}

void DataCapture::StartCapture() {
    LogInfo("DataCapture::StartCapture", "creat new thread to capture audio and screen");
    StartFrames();
    CAudioCaptureService* audio = CAudioCaptureService::GetInstance();
    if (audio != nullptr && g_needAudioCap.load() != 0) audio->StartCaptureAudio();
}

void DataCapture::StartFrames() {
    // A thread still running would go on filling the queue unseen: it ends first.
    StopFrames();
    brinx::Handle<CCatupureDataThread> thread(new CCatupureDataThread(this));
    thread->capture = this;
    {
        std::lock_guard<std::mutex> guard(threadMutex_);
        thread_ = thread;
    }
    lastPullMs_.store(0);
    running_.store(true);
    thread->start();
}

void DataCapture::onDestory() {
    StopFrames();
    CAudioCaptureService* audio = CAudioCaptureService::GetInstance();
    if (audio != nullptr) audio->StopCaptureAudio();
}

void DataCapture::StopFrames() {
    running_.store(false);
    brinx::Handle<CCatupureDataThread> thread;
    {
        std::lock_guard<std::mutex> guard(threadMutex_);
        thread = thread_;
        thread_ = nullptr;
    }
    // Joined to the end (stop clears the living flag itself), so that ClearCaptureImageQuene right after it
    // leaves nothing behind.
    if (thread) thread->stop();
    ForgetCapturedMonitor();
}

void DataCapture::onThreadExit(brinx::Thread* thread) {
    std::lock_guard<std::mutex> guard(threadMutex_);
    if (thread_ && static_cast<brinx::Thread*>(thread_.get()) == thread) thread_ = nullptr;
}

void DataCapture::DropQueued() {
    std::deque<IMG_DATA*> frames;
    {
        std::lock_guard<std::mutex> guard(queueMutex_);
        frames.swap(queue_);
    }
    for (IMG_DATA* frame : frames) FreeFrame(frame);
}

void DataCapture::ClearCaptureImageQuene() {
    DropQueued();
    QX_MutexLock(g_mDataCaptureMutex);
    FreeFrame(g_imgData);
    g_imgData = nullptr;
    QX_MutexUnlock(g_mDataCaptureMutex);
}

IMG_DATA* DataCapture::PopFront() {
    std::lock_guard<std::mutex> guard(queueMutex_);
    if (queue_.empty()) return nullptr;
    IMG_DATA* frame = queue_.front();
    queue_.pop_front();
    return frame;
}

size_t DataCapture::QueueSize() {
    std::lock_guard<std::mutex> guard(queueMutex_);
    return queue_.size();
}

bool DataCapture::Push(IMG_DATA* frame) {
    std::lock_guard<std::mutex> guard(queueMutex_);
    if (queue_.size() >= kMaxFrames) {
        if (queue_.empty()) return false;
        FreeFrame(queue_.front());
        queue_.pop_front();
    }
    queue_.push_back(frame);
    return true;
}

uint32_t DataCapture::CaptureDataFunForMMV(uint8_t* buffer, size_t capacity, uint32_t* width, uint32_t* height) {
    uint32_t size = 0;
    Grab(buffer, capacity, width, height, &size);
    return size;
}

bool DataCapture::Grab(uint8_t* buffer, size_t capacity, uint32_t* width, uint32_t* height, uint32_t* size) {
    std::lock_guard<std::mutex> guard(displayMutex_);
    const char* op = "DataCapture::CaptureDataFunForMMV";
    auto last = [&] {
        if (width != nullptr) *width = lastWidth_;
        if (height != nullptr) *height = lastHeight_;
        *size = lastSize_;
        return false;
    };
    if (display_ == nullptr) {
        int error = SC_OK;
        display_ = sc_open(nullptr, &error);
        if (display_ == nullptr) {
            LogError(op, std::string("no screen to capture: ") + sc_strerror(error));
            return last();
        }
    }
    // The primary display alone, as the frame round the shared screen marks it; the pointer drawn in and the
    // program's own frame (sc_keep_out) left out by the capture layer.
    sc_rect monitor{};
    sc_picture picture{};
    int result = sc_primary_monitor(display_, &monitor);
    if (result == SC_OK) result = sc_capture_area(display_, &monitor, 1, &picture);
    // Only a picture taken tells the monitor as it is (ScreenShootManager's capture).
    if (result == SC_OK) NoteCapturedMonitor(monitor.width, monitor.height);
    velkaro_timeline::Note("grabbed", 0);
    if (result != SC_OK) {
        LogError(op, std::string("iRet is false , get last error =") + sc_strerror(result));
        // A display whose server went away answers nothing any more: the next picture opens it again.
        sc_close(display_);
        display_ = nullptr;
        return last();
    }
    const uint32_t w = picture.width / 16 * 16;
    const uint32_t h = picture.height / 2 * 2;
    if (w == 0 || h == 0) return last();
    lastWidth_ = w;
    lastHeight_ = h;
    if (width != nullptr) *width = w;
    if (height != nullptr) *height = h;
    const size_t bytes = static_cast<size_t>(w) * h * 3;
    *size = 0;
    // The screen may have grown since the caller sized its buffer.
    if (buffer == nullptr || bytes > capacity) {
        LogError(op, "the frame of " + std::to_string(bytes) + " bytes does not fit " + std::to_string(capacity));
        return false;
    }
    ToBottomUpBgr(picture, buffer, w, h);
    lastSize_ = static_cast<uint32_t>(bytes);
    *size = lastSize_;
    return true;
}

bool DataCapture::FrameSize(uint32_t* width, uint32_t* height) {
    std::lock_guard<std::mutex> guard(displayMutex_);
    if (display_ == nullptr) display_ = sc_open(nullptr, nullptr);
    sc_rect monitor{};
    if (display_ == nullptr || sc_primary_monitor(display_, &monitor) != SC_OK) return false;
    if (monitor.width / 16 == 0 || monitor.height / 2 == 0) return false;
    *width = monitor.width / 16 * 16;
    *height = monitor.height / 2 * 2;
    return true;
}

void DataCapture::Pulled() {
    DropQueued();
    QX_MutexLock(g_mDataCaptureMutex);
    if (g_imgData != nullptr) {
        std::free(g_imgData->captureImageDatas);
        *g_imgData = IMG_DATA{};
    }
    QX_MutexUnlock(g_mDataCaptureMutex);
}

void DataCapture::CaptureLoop(CCatupureDataThread* thread) {
    const char* op = "CCatupureDataThread::run";
    // The helpers of the frames' bands, while the capture runs (its pulls included).
    const velkaro::SideBySideUse bands;
    QX_MutexLock(g_mDataCaptureMutex);
    if (g_imgData == nullptr) g_imgData = static_cast<IMG_DATA*>(std::calloc(1, sizeof(IMG_DATA)));
    const bool made = g_imgData != nullptr;
    QX_MutexUnlock(g_mDataCaptureMutex);
    if (!made) {
        LogError(op, "g_imgData  malloc error");
        return;
    }
    int32_t start = Clock();
    for (;;) {
        // Pulls take the screen themselves: frames of this thread would only wait in the queue, each a copy and a
        // conversion of the screen taken from a busy computer's little processor time. Pulls that stop hand the
        // capturing back; meanwhile the thread rests an interval at a time.
        const int32_t rate = g_currentFrameRate.load();
        const int64_t lastPull = lastPullMs_.load();
        if (lastPull != 0 && SteadyMs() - lastPull < kPullsComeWithinMs) {
            thread->wait(brinx::Time::milliSeconds(IntervalMs(rate)));
            if (!thread->living()) {
                LogInfo(op, "Quit Thread");
                return;
            }
            start = Clock();
            continue;
        }
        uint32_t screenWidth = 0, screenHeight = 0;
        FrameSize(&screenWidth, &screenHeight);
        // Sized for the primary display as it is now; one that grows before the picture is taken gives no frame.
        const size_t capacity = std::max<size_t>(static_cast<size_t>(screenWidth) * screenHeight * 3, 1);
        auto* pixels = static_cast<uint8_t*>(std::malloc(capacity));
        if (pixels == nullptr) {
            LogError(op, "CCatupureDataThread::run -- malloc captureScreenImageData failed...");
            return;
        }
        uint32_t width = 0, height = 0, size = 0;
        if (!Grab(pixels, capacity, &width, &height, &size)) {
            // No new pixels (no screen, a failed capture, or it grew): nothing to queue this time.
            std::free(pixels);
        } else {
            auto* frame = static_cast<IMG_DATA*>(std::malloc(sizeof(IMG_DATA)));
            if (frame == nullptr) {
                std::free(pixels);
                LogError(op, "CCatupureDataThread::run -- malloc IMG_DATA failed...");
                return;
            }
            *frame = IMG_DATA{pixels, width, height, size};
            if (!Push(frame)) {
                LogError(op, "pop is failed!");
                FreeFrame(frame);
            }
        }
        int32_t elapsed = Clock() - start;
        if (elapsed < 0) elapsed += 1000;
        const int32_t remainder = IntervalMs(rate) - elapsed;
        if (remainder > 200) LogInfo(op, "sleeptime to large ,sleeptime = " + std::to_string(remainder));
        const int32_t sleep = SleepMs(rate, elapsed);
        if (sleep > 0) thread->wait(brinx::Time::milliSeconds(sleep));
        if (!thread->living()) {
            LogInfo(op, "Quit Thread");
            return;
        }
        start = Clock();
    }
}

uint32_t DataCapture::CaptureScreenForDataStream(uint8_t* data, uint32_t* width, uint32_t* height) {
    static std::atomic<uint32_t> calls{0};
    const char* op = "CConfigManager::CaptureScreenForDataStreamCallback";
    if (width == nullptr || height == nullptr) {
        LogError(op, "pWidth or pHeight is NULL");
        return 0;
    }
    const size_t capacity = static_cast<size_t>(*width) * *height * 3;
    uint32_t count = calls.fetch_add(1) + 1;
    if (count > 1000000) {
        calls.store(0);
        count = 0;
    }
    DataCapture* self = GetInstance();
    auto logged = [&](uint32_t size) {
        if (count <= 4 || count % 100 == 0)
            LogInfo(op, "width = " + std::to_string(*width) + ", height = " + std::to_string(*height) +
                            ", Piccount = " + std::to_string(count));
        return size;
    };
    if (data == nullptr) {
        // The video engine asks the frame size with no buffer: a normal call, answered with the screen's frame now
        // (a capture just started has none to hand over, and 0 x 0 would start the engine's capture with none).
        LogInfo(op, "pData is NULL, But Continue");
        uint32_t w = 0, h = 0;
        if (!self->FrameSize(&w, &h)) return 0;
        *width = w;
        *height = h;
        return logged(w * h * 3);
    }
    if (self->running_.load()) {
        // The frame of this very moment: the engine pulls at the encoding rate, and a frame captured on the
        // thread's own pace would wait for the pull.
        self->lastPullMs_.store(SteadyMs());
        uint32_t w = 0, h = 0, size = 0;
        if (self->Grab(data, capacity, &w, &h, &size)) {
            *width = w;
            *height = h;
            self->Pulled();
            return logged(size);
        }
        if (static_cast<size_t>(w) * h * 3 > capacity) {
            // The screen grew: the caller asks again with a buffer of that size.
            *width = w;
            *height = h;
            return 0;
        }
    }
    uint32_t size = 0;
    // The frame is taken and kept as the last one under the lock the share's stop clears them under: a pull never
    // finds its frame's place gone.
    QX_MutexLock(g_mDataCaptureMutex);
    IMG_DATA* frame = self->PopFront();
    if (frame != nullptr) {
        *width = frame->width;
        *height = frame->height;
        if (data != nullptr) std::memcpy(data, frame->captureImageDatas, std::min<size_t>(frame->size, capacity));
        size = frame->size;
        if (g_imgData != nullptr) {
            std::free(g_imgData->captureImageDatas);
            *g_imgData = *frame;
            frame->captureImageDatas = nullptr;
        } else {
            LogError(op, "g_imgData is NULL");
        }
        QX_MutexUnlock(g_mDataCaptureMutex);
        FreeFrame(frame);
    } else {
        if (g_imgData == nullptr || g_imgData->captureImageDatas == nullptr) {
            QX_MutexUnlock(g_mDataCaptureMutex);
            // The engine's last pulls come after the share's stop has cleared the frames: no failure then.
            if (self->running_.load()) {
                LogError(op, "g_imgData Or g_imgData->captureImageDatas is NULL");
            } else {
                LogInfo(op, "g_imgData Or g_imgData->captureImageDatas is NULL");
            }
            return 0;
        }
        if (data != nullptr)
            std::memcpy(data, g_imgData->captureImageDatas, std::min<size_t>(g_imgData->size, capacity));
        *width = g_imgData->width;
        *height = g_imgData->height;
        size = g_imgData->size;
        QX_MutexUnlock(g_mDataCaptureMutex);
    }
    if (size == 0) LogError(op, "frame NUM :" + std::to_string(count));
    return logged(size);
}
