#pragma once
// Two seconds of recorded frames kept by their sample times, and the road of fetched frames to the terminal: each
// successful fetch is converted to 16-bit stereo blocks of 64 frames (256 bytes), queued while sharing with a
// terminal that takes sound, and a sender thread packs 45 blocks into one packet for the projection client. A live
// share never lets its sound fall behind: a packet whose first block waited more than kMostLateMs is dropped, and
// a stretch of time the fetches leave out (the engine read it away unheard) is left out of the packets too; either
// way the packets' numbers and times go on as if they had been sent, so that the terminal counts them lost and
// keeps its time. What was dropped is counted and logged.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

class AudioRingBuffer {
public:
    static constexpr uint32_t kBlockFrames = 64;
    static constexpr uint32_t kBlockBytes = 256;
    static constexpr uint32_t kBlocksPerPacket = 45;
    static constexpr uint32_t kPacketFrames = kBlockFrames * kBlocksPerPacket;
    // The most a packet's first block may wait before the packet goes to the projection client.
    static constexpr int kMostLateMs = 100;
    // How often drops are told while they go on.
    static constexpr int kDropToldEveryMs = 10000;

    enum StoreResult { kOK = 0, kTooMuch = 1 };

    AudioRingBuffer(uint32_t bytesPerFrame, uint32_t capacityFrames);
    // Stops the sender and frees the buffers and the queued blocks.
    ~AudioRingBuffer();
    AudioRingBuffer(const AudioRingBuffer&) = delete;
    AudioRingBuffer& operator=(const AudioRingBuffer&) = delete;

    // Frees and re-makes a zeroed buffer and empties the span (frames are 32-bit float, interleaved).
    void Allocate(uint32_t bytesPerFrame, uint32_t capacityFrames);
    // Zeroes the buffer and empties the span.
    void Clear();
    // Keeps frames at [startTime, startTime + frames); kTooMuch (nothing kept) above the capacity.
    StoreResult Store(const void* data, uint32_t frames, int64_t startTime);
    // Copies [startTime, startTime + frames) out when it lies within the span and returns end - (startTime +
    // frames) (>= 0); else copies nothing and returns startTime - start (< 0, before the span) or startTime +
    // frames - end (> 0, beyond it). A successful copy also goes to the terminal (see above).
    int64_t Fetch(void* data, uint32_t frames, int64_t startTime);
    // While set (from construction until the screen capture starts) nothing is queued.
    void setAudioPauseFlag(bool pause);

    // The stored span [start, end); both 0 when empty.
    int64_t StartTime();
    int64_t EndTime();
    size_t QueuedBlocks();
    bool Sending() const { return mSending.load(); }
    // Frames of sound left out of the packets since the ring was made: too late to send, or read away unheard.
    uint64_t DroppedFrames() const { return mDroppedFrames.load(); }
    // How long a packet's first block may wait (kMostLateMs unless a test asks for another bound).
    void setMostLateMs(int ms) { mMostLateMs.store(ms); }
    // The recording's clock: the frame at sample time `position` was recorded at steadyUs (SteadyUs), at `rate`
    // frames a second. Each packet then tells when its first frame played, however late it was read or sent.
    void NoteRecorded(int64_t position, uint64_t steadyUs, double rate);
    // The steady clock in microseconds.
    static uint64_t SteadyUs();

private:
    void CopyIn(const uint8_t* data, int64_t fromTime, uint32_t frames);
    void Zero(int64_t fromTime, uint32_t frames);
    void QueueForTerminal(const uint8_t* data, uint32_t frames, int64_t startTime);
    void ThreadFunc_sendAudioBufQueueToKelto();
    // One block for the sender, or (empty bytes) a stretch of gapFrames left out before the next block; when its
    // first frame played (SteadyUs, 0: not known).
    struct Queued {
        std::vector<uint8_t> bytes;
        uint64_t queuedUs = 0;
        uint64_t gapFrames = 0;
        uint64_t playedUs = 0;
    };

    std::mutex mMutex;  // the buffer and its span (the I/O thread and the engine's callers)
    uint32_t mBytesPerFrame = 0;
    uint32_t mCapacityFrames = 0;
    uint32_t mCapacityBytes = 0;
    std::vector<uint8_t> mBuffer;
    bool mEmpty = true;
    int64_t mStartOffset = 0;
    int64_t mStartTime = 0;
    int64_t mEndTime = 0;

    // The partly filled block of the last fetch (fetches need not be whole blocks), and where the next fetch
    // follows on (-1: anywhere).
    std::vector<int16_t> mPending;
    int64_t mPendingStart = 0;  // the sample time of its first frame
    int64_t mNextFetch = -1;
    // The recording's clock (NoteRecorded; a rate of 0: not known yet).
    int64_t mRecordedPosition = 0;
    uint64_t mRecordedUs = 0;
    double mRecordedRate = 0;

    std::mutex s_ThreadBufToKeltoMutex;
    std::condition_variable mQueued;
    std::deque<Queued> mQueue;
    std::atomic<bool> mSending{false};
    std::atomic<bool> mPause{true};
    // Set by a pause: the sender starts its next packet afresh.
    std::atomic<bool> mRestart{false};
    std::atomic<int> mMostLateMs{kMostLateMs};
    std::atomic<uint64_t> mDroppedFrames{0};
    std::thread mSender;
};
