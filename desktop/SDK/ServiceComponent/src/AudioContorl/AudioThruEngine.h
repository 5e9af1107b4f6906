#pragma once
// The loopback engine: records its input device (on Linux the default output's monitor, so what the computer
// plays) in blocks of the buffer size, stores each block into the ring buffer at its sample time, and then runs
// the output side on the same clock: it fetches the block due at that time minus the through offset, which sends
// it on to the terminal. Nothing is played again: the user already hears the output. A live share never lets its
// sound fall behind: what the recording kept while the process could not run beyond kMostBehindMs is read away
// unheard, and the sending leaves its time out.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "AudioDevice.h"
#include "AudioRingBuffer.h"

class AudioThruEngine {
public:
    // Procedure states.
    enum { kOff = 0, kStarting = 1, kRunning = 2, kStopRequested = 3 };
    // The recording is read in runs of about this many milliseconds of blocks.
    static constexpr int kReadMs = 10;
    // A reader further behind what plays than this reads the rest away unheard.
    static constexpr int kMostBehindMs = 60;

    AudioThruEngine();
    ~AudioThruEngine();
    AudioThruEngine(const AudioThruEngine&) = delete;
    AudioThruEngine& operator=(const AudioThruEngine&) = delete;

    // Stops, and initialises the given devices (kAudioDeviceUnknown leaves one unchanged).
    void SetDevices(AudioDeviceID input, AudioDeviceID output);
    // Stop, initialise, re-apply the buffer size (the input: clear the ring buffer), start.
    void SetInputDevice(AudioDeviceID input);
    void SetOutputDevice(AudioDeviceID output);
    // Stops, stores the size for both devices, restarts when it was running.
    void SetBufferSize(uint32_t frames);
    // Stores and recomputes the offset when running.
    void SetExtraLatency(uint32_t frames);
    // Starts recording (nothing when running or without both devices); waits up to 2 s for the stream, else
    // prints "give up to start." and stays stopped.
    void Start();
    // Asks the I/O side to stop and waits for it; true when it was running.
    bool Stop();
    // Sets the other device's rate to this one's when they differ; 0 or the layer's code.
    int MatchSampleRate(bool useInputDevice);
    void ComputeThruOffset();
    // The output device's channels, 0 without one.
    int GetOutputNchnls();
    void setAudioPauseFlag(bool pause) { mInputBuffer->setAudioPauseFlag(pause); }

    bool IsRunning() const { return mRunning.load(); }
    uint32_t GetBufferSize() const { return mBufferSize; }
    int64_t GetThruOffset() const { return mInToOutSampleOffset.load(); }
    AudioRingBuffer* GetRingBuffer() { return mInputBuffer.get(); }
    AudioDevice& GetInputDevice() { return mInputDevice; }
    AudioDevice& GetOutputDevice() { return mOutputDevice; }
    int64_t GetLastFetchResult() const { return mLastFetchResult.load(); }
    // Frames of the recording read away unheard since the engine was made: what the process could not take in time.
    uint64_t DroppedFrames() const { return mDroppedFrames.load(); }

    // The I/O procedures on the recording thread: one block at its sample time, then the output side at the same
    // time.
    void InputIOProc(const void* data, uint32_t frames, int64_t sampleTime);
    void OutputIOProc(int64_t outputSampleTime);

private:
    void IOThread();
    void StopDevices();

    std::vector<uint8_t> mWorkBuf;
    AudioDevice mInputDevice;
    AudioDevice mOutputDevice;
    std::atomic<bool> mRunning{false};
    bool mMuting = false;
    bool mThruing = true;
    std::atomic<int> mInputProcState{kOff};
    std::atomic<int> mOutputProcState{kOff};
    std::atomic<int64_t> mLastInputSampleTime{0};
    double mInputToOutputSampleDelta = 0;
    uint32_t mBufferSize = 64;
    uint32_t mExtraLatencyFrames = 0;
    std::atomic<int64_t> mInToOutSampleOffset{0};
    std::atomic<bool> mIODone{true};
    std::unique_ptr<AudioRingBuffer> mInputBuffer;
    std::atomic<int64_t> mLastFetchResult{0};
    std::atomic<uint64_t> mDroppedFrames{0};
    std::thread mIOThread;
};
