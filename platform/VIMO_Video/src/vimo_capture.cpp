// The capture family: frames from the caller (a one-frame slot, the latest wins) or from a camera, delivered as
// I420 on the capture's own thread to hook point 1 and to the connected encoders.
//
// The caller's thread only copies (or converts) into the slot, so a slow hook or encoder never blocks it; the
// delivery thread swaps the slot's buffer with its own and hands the frame to every encoder and to the snapshot
// as one shared buffer, so a frame is copied once on its way to the encoders.
#include <string.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <libyuv/rotate.h>

#include "share_timeline.h"
#include "side_by_side.h"
#include "vimo_internal.h"

namespace vimo {
namespace {

constexpr uint32_t kMaxSide = 4096;
constexpr uint32_t kMaxRate = 120;
constexpr int kSnapshotWaitMs = 3000;
constexpr size_t kPooledBuffers = 4;

using Clock = std::chrono::steady_clock;

// Buffers of delivered frames that nothing holds any more, for the frames after them: a fresh 3 MB buffer for
// each 1080p frame would cost a page fault every 4 KB.
struct FramePool {
    std::mutex lock;
    std::vector<std::vector<uint8_t>> free;
};

// The frame, shared from now on; its buffer goes back to the pool when its last holder lets it go.
SharedFrame Share(I420Frame&& frame, const std::shared_ptr<FramePool>& pool) {
    return SharedFrame(new I420Frame(std::move(frame)), [pool](I420Frame* done) {
        {
            std::lock_guard<std::mutex> hold(pool->lock);
            if (pool->free.size() < kPooledBuffers) pool->free.push_back(std::move(done->data));
        }
        delete done;
    });
}

// A buffer from the pool (empty when it has none).
std::vector<uint8_t> Reuse(FramePool& pool) {
    std::lock_guard<std::mutex> hold(pool.lock);
    if (pool.free.empty()) return {};
    std::vector<uint8_t> out = std::move(pool.free.back());
    pool.free.pop_back();
    return out;
}

struct CaptureObject {
    VIMO_V_HANDLE handle = 0;
    bool camera = false;
    Camera device;  // the camera, when there is one

    std::mutex lock;
    std::condition_variable wake;
    VIMO_V_CAPTURE_PARAMS params{640, 480, 30, 0, 0};
    VIMO_V_CAPTURE_CHR_PARAMS chr{};
    std::set<VIMO_V_HANDLE> encoders;
    bool started = false;
    bool stop = false;
    bool restart = false;  // camera settings changed while streaming
    I420Frame slot;        // the latest frame not yet delivered
    bool slotFull = false;
    SharedFrame last;      // the last frame delivered (snapshots)
    std::shared_ptr<FramePool> pool = std::make_shared<FramePool>();
    std::condition_variable delivered;  // a frame became the last one
    VIMO_V_CAPTURE_CHR_STATISTICS stats{};
    uint32_t deliveredThisSecond = 0;
    Clock::time_point secondStart{};
    std::unique_ptr<CameraStream> opened;  // the device stream Start opened, taken by the delivery thread
    std::unique_ptr<velkaro::SideBySideUse> bands;  // while started: the helpers of a large frame's conversion
    std::thread worker;
};

CaptureObject* Find(VIMO_V_HANDLE handle) { return static_cast<CaptureObject*>(HandleFind(handle, Kind::Capture)); }

// Hands one frame to hook point 1 and the connected encoders. Called on the delivery thread without the lock;
// the frame's buffer is taken, and `frame` gets a pooled one (or none) for the next frame.
void Deliver(CaptureObject* c, I420Frame& frame) {
    std::set<VIMO_V_HANDLE> encoders;
    {
        std::lock_guard<std::mutex> hold(c->lock);
        encoders = c->encoders;
    }
    VIMO_V_FRAME record{VIMO_V_FORMAT_I420, frame.width, frame.height, frame.data.data(),
                        static_cast<uint32_t>(frame.data.size())};
    CallHook(c->handle, VIMO_V_HOOK_CAPTURE_FRAME, &record);
    // Only read from here on: the encoders, the renders and the snapshot share the one buffer.
    SharedFrame shared = Share(std::move(frame), c->pool);
    frame.data = Reuse(*c->pool);
    for (VIMO_V_HANDLE encoder : encoders) EncoderFeed(encoder, shared);
    RenderFeed(c->handle, *shared);
    std::lock_guard<std::mutex> hold(c->lock);
    const Clock::time_point now = Clock::now();
    if (now - c->secondStart >= std::chrono::seconds(1)) {
        c->stats.uiFrameRate = c->deliveredThisSecond;
        c->deliveredThisSecond = 0;
        c->secondStart = now;
    }
    ++c->deliveredThisSecond;
    ++c->stats.uiFramesOut;
    c->stats.uiWidth = shared->width;
    c->stats.uiHeight = shared->height;
    // Kept for snapshots; the frame it replaces goes back to the pool once its encoders are done with it.
    std::swap(c->last, shared);
    c->delivered.notify_all();
}

// Rotates a camera frame by the set degrees (90 and 270 swap the sides).
void Rotate(I420Frame& frame, uint32_t degrees, I420Frame& scratch) {
    if (degrees != 90 && degrees != 180 && degrees != 270) return;
    const uint32_t w = frame.width, h = frame.height;
    const uint32_t ow = degrees == 180 ? w : h, oh = degrees == 180 ? h : w;
    scratch.Resize(ow, oh);
    const uint8_t* s = frame.data.data();
    uint8_t* d = scratch.data.data();
    const uint32_t cw = (w + 1) / 2, ch = (h + 1) / 2, ocw = (ow + 1) / 2, och = (oh + 1) / 2;
    libyuv::I420Rotate(s, static_cast<int>(w), s + w * h, static_cast<int>(cw), s + w * h + cw * ch,
                       static_cast<int>(cw), d, static_cast<int>(ow), d + ow * oh, static_cast<int>(ocw),
                       d + ow * oh + ocw * och, static_cast<int>(ocw), static_cast<int>(w), static_cast<int>(h),
                       static_cast<libyuv::RotationMode>(degrees));
    scratch.timestampMs = frame.timestampMs;
    std::swap(frame, scratch);
}

// Delivery of input frames: waits for the slot and delivers what it holds.
void InputLoop(CaptureObject* c) {
    I420Frame frame;
    std::unique_lock<std::mutex> hold(c->lock);
    for (;;) {
        c->wake.wait(hold, [&] { return c->stop || c->slotFull; });
        if (c->stop) return;
        std::swap(frame, c->slot);
        c->slotFull = false;
        hold.unlock();
        Deliver(c, frame);
        hold.lock();
    }
}

// Delivery of camera frames at the set rate, from the V4L2 device or, for a scripted camera, a moving test
// picture. Reopens the stream when the settings change.
void CameraLoop(CaptureObject* c) {
    I420Frame frame, scratch;
    uint32_t tick = 0;
    std::unique_lock<std::mutex> hold(c->lock);
    while (!c->stop) {
        const VIMO_V_CAPTURE_PARAMS params = c->params;
        c->restart = false;
        hold.unlock();
        std::unique_ptr<CameraStream> stream;
        hold.lock();
        stream = std::move(c->opened);
        hold.unlock();
        if (!c->device.node.empty() && stream == nullptr)
            stream = CameraStream::Open(c->device.node, params.uiWidth, params.uiHeight, params.uiFrameRate);
        hold.lock();
        const auto interval = std::chrono::microseconds(1000000 / std::max<uint32_t>(params.uiFrameRate, 1));
        Clock::time_point next = Clock::now();
        while (!c->stop && !c->restart) {
            hold.unlock();
            bool got;
            if (!c->device.node.empty()) {
                got = stream != nullptr && stream->Read(frame, 200);
            } else {
                ScriptedPicture(frame, params.uiWidth, params.uiHeight, tick++);
                got = true;
            }
            if (got) {
                frame.timestampMs = NowMs();
                Rotate(frame, params.uiRotation, scratch);
                {
                    std::lock_guard<std::mutex> in(c->lock);
                    ++c->stats.uiFramesIn;
                }
                Deliver(c, frame);
            }
            hold.lock();
            if (c->device.node.empty() || stream == nullptr) {
                // Scripted pictures are paced here; a device that cannot stream is retried at the frame rate.
                next += interval;
                c->wake.wait_until(hold, next, [&] { return c->stop || c->restart; });
            }
        }
    }
}

}  // namespace

uint64_t NowMs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

void I420Frame::Resize(uint32_t w, uint32_t h) {
    width = w;
    height = h;
    data.resize(I420Size(w, h));
}

size_t I420Size(uint32_t w, uint32_t h) {
    return static_cast<size_t>(w) * h + 2 * static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2);
}

void ScriptedPicture(I420Frame& frame, uint32_t w, uint32_t h, uint32_t tick) {
    frame.Resize(w, h);
    uint8_t* y = frame.data.data();
    for (uint32_t row = 0; row < h; ++row)
        for (uint32_t col = 0; col < w; ++col) y[row * w + col] = static_cast<uint8_t>((row + col + tick * 4) & 0xFF);
    const size_t chroma = (frame.data.size() - static_cast<size_t>(w) * h) / 2;
    memset(y + static_cast<size_t>(w) * h, static_cast<int>(64 + (tick & 63)), chroma);
    memset(y + static_cast<size_t>(w) * h + chroma, 160, chroma);
}

void CaptureDetachEncoder(VIMO_V_HANDLE encoder) {
    // Encoders are few and captures fewer; walking every live capture is fine.
    for (VIMO_V_HANDLE handle : HandlesOf(Kind::Capture)) {
        CaptureObject* c = Find(handle);
        if (c == nullptr) continue;
        std::lock_guard<std::mutex> hold(c->lock);
        c->encoders.erase(encoder);
    }
}

}  // namespace vimo

using namespace vimo;

namespace {

bool StopWorker(CaptureObject* c) {
    {
        std::lock_guard<std::mutex> hold(c->lock);
        if (!c->started) return false;
        c->started = false;
        c->stop = true;
    }
    c->wake.notify_all();
    c->delivered.notify_all();
    if (c->worker.joinable()) c->worker.join();
    std::lock_guard<std::mutex> hold(c->lock);
    c->slotFull = false;
    c->opened.reset();
    c->bands.reset();
    return true;
}

}  // namespace

extern "C" {

int32_t VIMO_V_Capture_Create(VIMO_V_HANDLE* phCapture, const tagMMVENGINECAMERA* pstCamera, uint32_t uiReserved) {
    (void)uiReserved;
    if (phCapture == nullptr) return VIMO_V_ERR_PARAM;
    if (!EngineStarted()) return VIMO_V_ERR_STATE;
    auto* c = new CaptureObject;
    if (pstCamera != nullptr) {
        if (!FindCamera(pstCamera, &c->device)) {
            delete c;
            return VIMO_V_ERR_NOT_FOUND;
        }
        c->camera = true;
        if (!c->device.caps.empty()) {
            const VIMO_V_CAMERA_CAPABILITY& first = c->device.caps.front();
            c->params = {first.uiWidth, first.uiHeight, first.uiFrameRate ? first.uiFrameRate : 30, 0, 0};
        }
    }
    c->handle = HandleAdd(Kind::Capture, c);
    *phCapture = c->handle;
    return VIMO_V_OK;
}

int32_t VIMO_V_Capture_Delete(VIMO_V_HANDLE hCapture) {
    CaptureObject* c = Find(hCapture);
    if (c == nullptr) return VIMO_V_ERR_HANDLE;
    if (!HandleRemove(hCapture)) return VIMO_V_ERR_HANDLE;  // another thread deleted it first
    StopWorker(c);
    delete c;
    return VIMO_V_OK;
}

int32_t VIMO_V_Capture_GetParams(VIMO_V_HANDLE hCapture, VIMO_V_CAPTURE_PARAMS* pstParams) {
    CaptureObject* c = Find(hCapture);
    if (c == nullptr) return VIMO_V_ERR_HANDLE;
    if (pstParams == nullptr) return VIMO_V_ERR_PARAM;
    std::lock_guard<std::mutex> hold(c->lock);
    *pstParams = c->params;
    return VIMO_V_OK;
}

int32_t VIMO_V_Capture_SetParams(VIMO_V_HANDLE hCapture, const VIMO_V_CAPTURE_PARAMS* pstParams) {
    CaptureObject* c = Find(hCapture);
    if (c == nullptr) return VIMO_V_ERR_HANDLE;
    if (pstParams == nullptr) return VIMO_V_ERR_PARAM;
    const VIMO_V_CAPTURE_PARAMS& p = *pstParams;
    if (p.uiWidth == 0 || p.uiWidth > kMaxSide || p.uiHeight == 0 || p.uiHeight > kMaxSide || p.uiFrameRate == 0 ||
        p.uiFrameRate > kMaxRate || p.uiRotation % 90 != 0 || p.uiRotation > 270)
        return VIMO_V_ERR_PARAM;
    {
        std::lock_guard<std::mutex> hold(c->lock);
        c->params = p;
        c->restart = true;
    }
    c->wake.notify_all();
    return VIMO_V_OK;
}

int32_t VIMO_V_Capture_SetChrParams(VIMO_V_HANDLE hCapture, const VIMO_V_CAPTURE_CHR_PARAMS* pstParams) {
    CaptureObject* c = Find(hCapture);
    if (c == nullptr) return VIMO_V_ERR_HANDLE;
    if (pstParams == nullptr) return VIMO_V_ERR_PARAM;
    std::lock_guard<std::mutex> hold(c->lock);
    c->chr = *pstParams;
    return VIMO_V_OK;
}

int32_t VIMO_V_Capture_GetChrStatistics(VIMO_V_HANDLE hCapture, VIMO_V_CAPTURE_CHR_STATISTICS* pstStats) {
    CaptureObject* c = Find(hCapture);
    if (c == nullptr) return VIMO_V_ERR_HANDLE;
    if (pstStats == nullptr) return VIMO_V_ERR_PARAM;
    std::lock_guard<std::mutex> hold(c->lock);
    *pstStats = c->stats;
    return VIMO_V_OK;
}

int32_t VIMO_V_Capture_Start(VIMO_V_HANDLE hCapture) {
    CaptureObject* c = Find(hCapture);
    if (c == nullptr) return VIMO_V_ERR_HANDLE;
    std::lock_guard<std::mutex> hold(c->lock);
    if (c->started) return VIMO_V_ERR_STATE;
    if (c->camera && !c->device.node.empty()) {
        // Opened here so that a camera that cannot stream is refused now, not silent later.
        c->opened = CameraStream::Open(c->device.node, c->params.uiWidth, c->params.uiHeight, c->params.uiFrameRate);
        if (c->opened == nullptr) return VIMO_V_ERR_UNSUPPORTED;
    }
    if (c->worker.joinable()) c->worker.join();  // a worker of an earlier start has ended already
    // A snapshot shows a frame of this start (its settings may have changed since the last one).
    c->last.reset();
    c->started = true;
    c->stop = false;
    c->secondStart = Clock::now();
    if (!c->camera) c->bands = std::make_unique<velkaro::SideBySideUse>();
    c->worker = std::thread(c->camera ? CameraLoop : InputLoop, c);
    return VIMO_V_OK;
}

int32_t VIMO_V_Capture_Stop(VIMO_V_HANDLE hCapture) {
    CaptureObject* c = Find(hCapture);
    if (c == nullptr) return VIMO_V_ERR_HANDLE;
    return StopWorker(c) ? VIMO_V_OK : VIMO_V_ERR_STATE;
}

int32_t VIMO_V_Capture_InputData(VIMO_V_HANDLE hCapture, const VIMO_V_FRAME* pstFrame) {
    return VIMO_V_Capture_InputDataAt(hCapture, pstFrame, 0);
}

int32_t VIMO_V_Capture_InputDataAt(VIMO_V_HANDLE hCapture, const VIMO_V_FRAME* pstFrame, uint64_t ulCapturedMs) {
    CaptureObject* c = Find(hCapture);
    if (c == nullptr) return VIMO_V_ERR_HANDLE;
    auto refuse = [&](int32_t result) {
        std::lock_guard<std::mutex> hold(c->lock);
        ++c->stats.uiInputRefused;
        return result;
    };
    if (pstFrame == nullptr || pstFrame->pData == nullptr) return refuse(VIMO_V_ERR_PARAM);
    const uint32_t w = pstFrame->uiWidth, h = pstFrame->uiHeight;
    if (c->camera) return refuse(VIMO_V_ERR_UNSUPPORTED);
    if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide) return refuse(VIMO_V_ERR_PARAM);
    const bool rgb = pstFrame->uiFormat == VIMO_V_FORMAT_RGB24;
    if (pstFrame->uiFormat == VIMO_V_FORMAT_I420) {
        if (pstFrame->uiLength < I420Size(w, h)) return refuse(VIMO_V_ERR_PARAM);
    } else if (rgb) {
        if (pstFrame->uiLength < static_cast<uint64_t>(w) * h * 3) return refuse(VIMO_V_ERR_PARAM);
        if (ColorToI420() == nullptr) return refuse(VIMO_V_ERR_UNSUPPORTED);
    } else {
        return refuse(VIMO_V_ERR_UNSUPPORTED);
    }
    {
        std::lock_guard<std::mutex> hold(c->lock);
        if (!c->started) {
            ++c->stats.uiInputRefused;
            return VIMO_V_ERR_STATE;
        }
        if (c->slotFull) ++c->stats.uiFramesDropped;
        ++c->stats.uiFramesIn;
        c->slot.Resize(w, h);
        const uint64_t now = NowMs();
        c->slot.timestampMs = ulCapturedMs != 0 && ulCapturedMs < now ? ulCapturedMs : now;
        c->slot.inputMicros = velkaro_timeline::NowMicros();
        if (!rgb) {
            memcpy(c->slot.data.data(), pstFrame->pData, c->slot.data.size());
        } else {
            Rgb24ToI420(pstFrame->pData, c->slot, velkaro::LargeFrame(w, h));
        }
        c->slotFull = true;
    }
    c->wake.notify_all();
    return VIMO_V_OK;
}

int32_t VIMO_V_Capture_GetEncoderWaitMs(VIMO_V_HANDLE hCapture, uint32_t* puiMs) {
    CaptureObject* c = Find(hCapture);
    if (c == nullptr) return VIMO_V_ERR_HANDLE;
    if (puiMs == nullptr) return VIMO_V_ERR_PARAM;
    std::set<VIMO_V_HANDLE> encoders;
    {
        std::lock_guard<std::mutex> hold(c->lock);
        encoders = c->encoders;
        // A frame not yet delivered reaches the encoders first.
        *puiMs = c->slotFull ? 1 : 0;
    }
    for (VIMO_V_HANDLE encoder : encoders) *puiMs = std::max(*puiMs, EncoderWaitMs(encoder));
    return VIMO_V_OK;
}

int32_t VIMO_V_Capture_Connect(VIMO_V_HANDLE hCapture, VIMO_V_HANDLE hEncoder) {
    CaptureObject* c = Find(hCapture);
    if (c == nullptr || HandleFind(hEncoder, Kind::Encoder) == nullptr) return VIMO_V_ERR_HANDLE;
    std::lock_guard<std::mutex> hold(c->lock);
    c->encoders.insert(hEncoder);
    return VIMO_V_OK;
}

int32_t VIMO_V_Capture_Disconnect(VIMO_V_HANDLE hCapture, VIMO_V_HANDLE hEncoder) {
    CaptureObject* c = Find(hCapture);
    if (c == nullptr) return VIMO_V_ERR_HANDLE;
    std::lock_guard<std::mutex> hold(c->lock);
    return c->encoders.erase(hEncoder) != 0 ? VIMO_V_OK : VIMO_V_ERR_NOT_FOUND;
}

int32_t VIMO_V_Capture_GetSnapshot(VIMO_V_HANDLE hCapture, VIMO_V_FRAME* pstSnapshot) {
    CaptureObject* c = Find(hCapture);
    if (c == nullptr) return VIMO_V_ERR_HANDLE;
    if (pstSnapshot == nullptr || pstSnapshot->pData == nullptr || pstSnapshot->uiFormat != VIMO_V_FORMAT_PICTURE)
        return VIMO_V_ERR_PARAM;
    I420Frame last;
    {
        // A started capture is waited for until its first frame (a camera takes a moment to deliver).
        std::unique_lock<std::mutex> hold(c->lock);
        if (c->started)
            c->delivered.wait_for(hold, std::chrono::milliseconds(kSnapshotWaitMs),
                                  [&] { return c->last != nullptr || !c->started; });
        if (c->last == nullptr) return VIMO_V_ERR_STATE;
        last = *c->last;
    }
    return WriteSnapshot(last, pstSnapshot);
}

}  // extern "C"
