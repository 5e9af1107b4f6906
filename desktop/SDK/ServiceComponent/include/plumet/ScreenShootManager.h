#pragma once
// The screen capture of the shared screen: a timer of 33 ticks per second, thinned by the encoding frame rate,
// queues capture operations on one serial worker; each takes a picture of the whole screen (window 0) or of one
// X window, converts it to I420 and keeps it in a one-frame slot that the media engine's capture callback empties.
// Starting and stopping the capture resumes and pauses the system-sound forwarding.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>

struct sc_display;

// Told to pause (true) or resume (false) the system-sound forwarding with the capture.
class ScreenShootAudioControl {
public:
    virtual ~ScreenShootAudioControl() = default;
    virtual void setAudioPauseFlag(bool pause) = 0;
};

class ScreenShootManager {
public:
    // The timer's rate: ticks per second.
    static constexpr int kFrameRate = 33;

    // The shared instance, made on first use (any thread); a later call after destory makes a new one.
    static ScreenShootManager* sharedInstance();
    // Closes the capture, empties and frees the frame slot and deletes the shared instance, once every Hold on it
    // has ended.
    static void destory();
    // The shared instance for a caller on a thread of another layer (the media engine's capture callback): while
    // the hold lives the instance is not destroyed; none is made for it (get() is null then).
    class Hold {
    public:
        Hold();
        ScreenShootManager* get() const { return manager_; }

    private:
        std::shared_lock<std::shared_mutex> use_;
        ScreenShootManager* manager_ = nullptr;
    };
    // The audio controller told with setAudioPauseFlag (not owned; null: none). Set before sharing starts.
    static void setAudioControl(ScreenShootAudioControl* control);
    // Whether the terminal takes sound (g_needAudioCap) changed: a running capture tells the audio controller again
    // that sound goes with it (setAudioPauseFlag(false)), for it to follow. Any thread.
    static void soundPolicyChanged();

    // Closes a running capture, then captures windowId (0: the whole screen) from now on, resuming the sound.
    void startScreenShootWithWindowID(uint32_t windowId);
    void startScreenShoot();
    // Stops the timer, drops the frame not yet taken, pauses the sound. Operations already queued record nothing.
    // Without the sound (withSound false) the sound goes on as a shared sound, which shareSound(false) pauses.
    void closeScreenShoot(bool withSound = true);
    // For a share whose pictures another capture takes (the Windows program's DataCapture): its sound goes as with a
    // capture of this one, resumed now and told again when the terminal's answer on sound changes (true), or paused
    // (false).
    void shareSound(bool on);
    // Suspend and continue the ticks of a running timer (isStart follows); nothing when stopped.
    void pauseScreenShoot();
    void resumeScreenShoot();

    bool isStart();
    void setIsStart(bool start);
    uint32_t windowId();
    void setWindowId(uint32_t windowId);
    // The mutex of the frame slot.
    std::mutex& lock() { return lock_; }

    // Takes the newest frame out of the slot: an I420 buffer of width × height × 3 / 2 bytes that the caller frees
    // with free(). False, outputs untouched, when the slot is empty (or an output is null).
    bool fetchCacheImageData(uint8_t** data, uint32_t* width, uint32_t* height);
    // For a consumer that pulls frames at its own rate (the media engine's capture callback): while the capture
    // runs (started, not paused) the screen is captured now, on the calling thread, and that frame handed out, so
    // it is as new as it can be and a pull between two ticks never finds the slot empty; the timer's own captures
    // rest while pulls keep coming. Otherwise, or when that capture yields nothing, as fetchCacheImageData.
    bool fetchFreshImageData(uint8_t** data, uint32_t* width, uint32_t* height);
    // The same, where the caller has a buffer of its own with room for an I420 frame of roomWidth × roomHeight: a
    // frame captured now that fits is converted straight into room (*data is then room, which the caller keeps);
    // any other frame is handed out as above, for the caller to free.
    bool fetchFreshImageData(uint8_t** data, uint32_t* width, uint32_t* height, uint8_t* room, uint32_t roomWidth,
                             uint32_t roomHeight);
    // Puts a frame (a malloc'd buffer, owned by the slot from now on) in the slot, freeing an older one not taken.
    // False for a null buffer or a width or height of 0 (the buffer is then not taken).
    bool recordCacheImageData(uint8_t* data, uint32_t width, uint32_t height);
    // Empties the slot, freeing its frame.
    void clearCacheImageBuffer();

    // The frame's width: the picture's rounded up to a multiple of 16; its height: rounded down to even.
    static uint32_t encodeWidth(uint32_t width);
    static uint32_t encodeHeight(uint32_t height);
    // BGRA (blue, green, red, alpha) rows of width pixels → I420 with the BT.601 limited-range tables; chroma from
    // the top-left pixel of each 2 × 2 block. Width and height even; nothing for 0.
    void ConvertRGBAtoYUV420_A(const uint8_t* bgra, uint8_t* yuv, uint32_t width, uint32_t height) const;
    // Whether tick number count (the first tick is 1) captures at the encoding rate: below 16 odd ticks only,
    // 16 to 25 all but multiples of 6, above 25 every tick.
    static bool tickProceeds(uint64_t count, int32_t rate);

    // Pulls this far apart at most are still coming, and the ticks capture nothing meanwhile: the media engine
    // pulls at least once a second while it runs, however busy the computer.
    static constexpr std::chrono::milliseconds kPullsComeWithin{2000};
    // One timer tick: counts it and, when it proceeds, queues a capture (at most one waits at a time).
    void OnTimer();
    // The capture operation itself, on the calling thread: true when a frame was recorded.
    bool captureOnce();

    ScreenShootManager(const ScreenShootManager&) = delete;
    ScreenShootManager& operator=(const ScreenShootManager&) = delete;

private:
    ScreenShootManager();
    ~ScreenShootManager();
    void StopTimer();
    void TimerLoop();
    void OperationLoop();
    // Converts rows of a picture (pictureWidth pixels, stride bytes apart) into a frame width × height, padding
    // each row from its last pixel.
    void Convert(const uint8_t* bgra, uint32_t stride, uint32_t pictureWidth, uint8_t* yuv, uint32_t width,
                 uint32_t height) const;
    // captureOnce, converting into room instead of a new slot frame when room (for roomWidth × roomHeight) is given
    // and the frame fits it; the slot is emptied then. Where the frame went, and its size in *width, *height.
    enum class Captured { kNone, kSlot, kRoom };
    Captured capture(uint8_t* room, uint32_t roomWidth, uint32_t roomHeight, uint32_t* width, uint32_t* height);

    std::mutex lock_;  // the frame slot
    uint8_t* frame_ = nullptr;
    uint32_t frameWidth_ = 0;
    uint32_t frameHeight_ = 0;

    std::mutex stateMutex_;  // start state, timer and operation queue
    std::condition_variable stateCv_;
    bool isStart_ = false;
    bool timerRunning_ = false;
    bool paused_ = false;
    bool resumeNow_ = false;
    bool soundShared_ = false;  // shareSound(true) without a capture of this one
    uint32_t windowId_ = 0;
    std::thread timer_;
    bool operationPending_ = false;
    // When the last pull through fetchFreshImageData came (none yet: the epoch).
    std::chrono::steady_clock::time_point lastPull_{};
    // Pulls capturing or waiting to: the ticks' captures give way to them.
    std::atomic<int> pulls_{0};
    bool quit_ = false;
    std::thread operations_;

    std::mutex captureMutex_;  // the capture operation and its display
    sc_display* display_ = nullptr;
    bool displayErrorLogged_ = false;
};
