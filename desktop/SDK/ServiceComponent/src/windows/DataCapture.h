#pragma once
// The Windows build's screen capture: a paced capture thread copies the primary monitor with the cursor drawn in
// (and the program's sharing frame left out), as 24-bit blue-green-red rows bottom-up, into a queue of at most three
// frames; the capture callback takes the oldest frame, or repeats the last one handed over (g_imgData). While the
// thread runs, a pull with a buffer takes the screen of that moment into it instead, and the thread rests while
// pulls keep coming: a frame that waited in the queue would reach the room up to an interval late.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "brinx/mt/mt_simplethread.h"
#include "brinx/util/util_shared.h"

struct sc_display;

// One frame: pixels (owned, malloc'd), width (a multiple of 16), height, byte size (width × height × 3).
struct IMG_DATA {
    uint8_t* captureImageDatas;
    uint32_t width;
    uint32_t height;
    uint32_t size;
};

// The last frame handed over; guarded by g_mDataCaptureMutex.
extern IMG_DATA* g_imgData;

class DataCapture : public brinx::ThreadOwner {
public:
    // The frames the queue keeps at most.
    static constexpr size_t kMaxFrames = 3;
    // Pulls this far apart at most are still coming: the video engine pulls at least once a second while it
    // runs, however busy the computer, and a frame the thread took meanwhile would be dropped at the next pull.
    static constexpr int64_t kPullsComeWithinMs = 2000;

    class CCatupureDataThread : public brinx::SimpleThread {
    public:
        explicit CCatupureDataThread(DataCapture* owner);
        ~CCatupureDataThread() override;
        DataCapture* capture = nullptr;

    protected:
        void run() override;
    };

    static DataCapture* GetInstance();

    // Stops and joins a capture thread that still runs, then starts a new one, and the system-sound capture for a
    // terminal that takes sound.
    void StartCapture();
    // Stops and joins the capture thread (the queue and g_imgData stay) and the system-sound capture.
    void onDestory();
    // The capture thread alone, for a program whose sound goes another way.
    void StartFrames();
    void StopFrames();
    // Frees every queued frame and g_imgData.
    void ClearCaptureImageQuene();
    // Copies one frame of the screen into buffer (capacity bytes): width truncated to a multiple of 16, height
    // to even, rows bottom-up, cursor drawn in; reports the size and returns the byte size. A screen too small,
    // or no screen, reports the last size and copies nothing; a frame larger than capacity is not copied (0).
    uint32_t CaptureDataFunForMMV(uint8_t* buffer, size_t capacity, uint32_t* width, uint32_t* height);

    // The oldest queued frame, taken out without waiting (the caller frees it and its pixels); null when none.
    IMG_DATA* PopFront();
    size_t QueueSize();

    // The hand-over of the capture callback: data holds *width × *height × 3 bytes on entry. While the capture
    // thread runs, the screen of this moment copied into data; else, or when that fails, the front frame of the
    // queue, else the last frame. Reports its size and returns its byte size, 0 when there is none (or when the
    // screen's frame is larger than data: its size is reported, for the caller to ask again). Without data (the
    // video engine's size question) the size of the screen's frame now, and its byte size.
    static uint32_t CaptureScreenForDataStream(uint8_t* data, uint32_t* width, uint32_t* height);

    // Pacing of the capture loop: the interval (33 ms below 15 frames per second, else 1000 / rate), and the
    // milliseconds to sleep after a frame that took elapsed ms: the remainder when it is at most 40, else 0.
    static int32_t IntervalMs(int32_t rate);
    static int32_t SleepMs(int32_t rate, int32_t elapsedMs);
    // The millisecond field of the local time (0 to 999); replaceable, for tests (null: the real clock).
    static void SetClock(std::function<int32_t()> clock);

protected:
    void onThreadExit(brinx::Thread* thread) override;

private:
    DataCapture();
    // Appends the frame, dropping the oldest beyond the cap; false when the oldest could not be taken.
    bool Push(IMG_DATA* frame);
    void CaptureLoop(CCatupureDataThread* thread);
    // One frame of the screen into buffer, as CaptureDataFunForMMV, but true only when its pixels were copied.
    bool Grab(uint8_t* buffer, size_t capacity, uint32_t* width, uint32_t* height, uint32_t* size);
    // The primary monitor's frame size now; false without a screen.
    bool FrameSize(uint32_t* width, uint32_t* height);
    // A pull took the screen of this moment: the frames captured before it go (a fallback never shows a picture
    // older than the pulls').
    void Pulled();
    // Frees the frames waiting in the queue.
    void DropQueued();

    std::mutex queueMutex_;
    std::deque<IMG_DATA*> queue_;
    std::mutex threadMutex_;
    brinx::Handle<CCatupureDataThread> thread_;
    std::mutex displayMutex_;
    sc_display* display_ = nullptr;
    uint32_t lastWidth_ = 0;
    uint32_t lastHeight_ = 0;
    uint32_t lastSize_ = 0;
    // Between StartFrames and StopFrames; when the last pull came (steady clock ms, 0: none yet).
    std::atomic<bool> running_{false};
    std::atomic<int64_t> lastPullMs_{0};
};
