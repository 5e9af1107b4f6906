#pragma once
// The Windows build's system-sound capture: the default output's monitor recorded at the output's own rate as
// 16-bit stereo (a surround output folded into it), brought to 48 kHz (resampled per channel when the output runs
// at another rate), cut into chunks, cached and packed six 10 ms chunks to a 60 ms packet for the projection
// client. Three threads: capture, send and a mute check every second (nothing is sent while the output is muted).
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "brinx/mt/mt_mutex.h"

struct ss_context;

class CAudioCaptureImpl {
public:
    // The cache keeps at most this many chunks; beyond it the oldest go.
    static constexpr size_t kMaxCacheEntries = 1200;
    // The capture thread's accumulator, in bytes of 16-bit stereo frames.
    static constexpr size_t kAccumulatorBytes = 8192;

    CAudioCaptureImpl() = default;
    ~CAudioCaptureImpl();
    CAudioCaptureImpl(const CAudioCaptureImpl&) = delete;
    CAudioCaptureImpl& operator=(const CAudioCaptureImpl&) = delete;

    // Creates the cache mutex and takes the default output; false (logged, everything undone) without one.
    bool Init();
    // Closes the cache mutex, empties the cache, releases the output and the packet buffer.
    void UnInit();
    // Starts the three threads when initialised and not running; false when not initialised or a thread failed.
    bool StartCaptureAudio();
    // Clears the thread flag and joins all three threads (the caller checked that they run).
    void StopThreads();
    bool IsInitialised() const { return m_bInit; }
    bool IsRunning() const { return m_captureThread.joinable(); }
    // Whether the capture loop is still working (it ends by itself on a broken stream or resampler).
    bool IsCapturing() const { return m_capturing.load(); }
    // The mute state the mute check last read, which the send thread follows.
    bool IsMuted() const { return m_mute.load(); }

    // Algorithm steps, public for the service's tests.
    void PushAudioCache(const uint8_t* bytes, size_t count);
    void ClearAudioCache();
    size_t CacheSize();
    // Takes the oldest chunk under the cache mutex without waiting; false when there is none. The block is the
    // caller's to free.
    bool TakeAudioCache(uint8_t** bytes, size_t* count);
    // Reads the default output's mute state into the flag; false (flag unchanged) when it cannot be read.
    bool CheckPcMute(bool& mute);

    // The chunk the capture cuts at a rate: 10 ms, but 20 ms (441 frames) at 22,050 Hz, which the fractional
    // resampler takes only whole.
    static uint32_t ChunkFrames(uint32_t rate);
    // The resampler's index of a rate: 0 for 8,000 … 6 for 96,000, 7 for any other.
    static uint32_t RateIndex(uint32_t rate);

private:
    struct CacheEntry {
        size_t count;
        uint8_t* bytes;
    };

    void CaptureTheadProc();
    void Send2KeltoThreadProc();
    void CheckPcMuteThreadProc();
    void CaptureAudio();
    void SendAudioData2Kelto();

    std::thread m_captureThread;
    std::thread m_sendThread;
    std::thread m_muteThread;
    bool m_bInit = false;
    std::atomic<bool> m_bThreadFlag{true};
    std::atomic<bool> m_mute{false};
    std::atomic<bool> m_capturing{false};
    ss_context* m_device = nullptr;
    pthread_mutex_t* m_cacheMutex = nullptr;
    brinx::Monitor<brinx::Mutex> m_cacheMonitor;
    std::deque<CacheEntry> m_AudioCache;
    uint8_t* m_pKeltoAudioBuf = nullptr;
    // Wakes the mute check early when the threads are told to stop.
    std::mutex m_stopMutex;
    std::condition_variable m_stopCond;
};

class CAudioCaptureService {
public:
    // The process-wide service, made with its engine on first use; never destroyed.
    static CAudioCaptureService* GetInstance();
    // True at once when the capture already runs; else initialises and starts the engine.
    bool StartCaptureAudio();
    // Stops and joins the threads and releases the engine's resources; nothing when it does not run.
    void StopCaptureAudio();
    void UnInit();
    CAudioCaptureImpl* Engine() { return m_pImpl; }

private:
    CAudioCaptureService();
    CAudioCaptureImpl* m_pImpl = nullptr;
    std::mutex m_mutex;  // start and stop from different threads do not interleave
};
