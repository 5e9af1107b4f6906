/*
 * Runs one recording thread that serves both sides of a loopback: it reads runs of blocks, gives
 * each to InputIOProc, which stores it in the ring, and then calls OutputIOProc, which fetches an
 * earlier block and so feeds the sending. The two procedure states carry the control: Start waits
 * for both to reach kRunning, StopDevices asks with kStopRequested, each procedure answers kOff,
 * and the thread ends once both are off. Start sizes the ring and the work buffer before the
 * thread exists, and Stop clears the work buffer only after the join, since the thread uses it
 * without a lock.
 */
#include "AudioThruEngine.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "plumet_log.h"
#include "system_sound/system_sound.h"

namespace {

using plumet::LogError;
using plumet::LogInfo;

// A sample rate as the loopback's lines give it.
std::string Rate(double rate) {
    char text[32];
    std::snprintf(text, sizeof text, "%f", rate);
    return text;
}

}  // namespace

// The ring must exist from the start, as setAudioPauseFlag reaches through it; Start re-makes its
// storage for the input's real format.
AudioThruEngine::AudioThruEngine() : mInputBuffer(std::make_unique<AudioRingBuffer>(4, 88200)) {}

AudioThruEngine::~AudioThruEngine() { Stop(); }

void AudioThruEngine::SetDevices(AudioDeviceID input, AudioDeviceID output) {
    Stop();
    if (input != kAudioDeviceUnknown) mInputDevice.Init(input, true);
    if (output != kAudioDeviceUnknown) mOutputDevice.Init(output, false);
}

void AudioThruEngine::SetInputDevice(AudioDeviceID input) {
    Stop();
    mInputDevice.Init(input, true);
    SetBufferSize(mBufferSize);
    // Frames kept under the former device's sample times must go even when Start returns before it
    // re-makes the ring.
    mInputBuffer->Clear();
    Start();
}

void AudioThruEngine::SetOutputDevice(AudioDeviceID output) {
    Stop();
    mOutputDevice.Init(output, false);
    SetBufferSize(mBufferSize);
    Start();
}

void AudioThruEngine::SetBufferSize(uint32_t frames) {
    // The thread copies the block size when it begins, and Start sizes the work buffer by it, so a
    // new size takes a full stop and start.
    const bool wasRunning = Stop();
    mBufferSize = frames;
    mInputDevice.SetBufferSize(frames);
    mOutputDevice.SetBufferSize(frames);
    if (wasRunning) Start();
}

void AudioThruEngine::SetExtraLatency(uint32_t frames) {
    mExtraLatencyFrames = frames;
    if (mRunning.load()) ComputeThruOffset();
}

void AudioThruEngine::Start() {
    if (mRunning.load() || !mInputDevice.Valid() || !mOutputDevice.Valid()) return;
    LogInfo("AudioThruEngine::Start", "output sample rate " + Rate(mOutputDevice.mFormat.sampleRate));
    if (mOutputDevice.mFormat.sampleRate != 48000.0) mOutputDevice.SetSampleRate(48000.0);
    if (mInputDevice.mFormat.sampleRate != mOutputDevice.mFormat.sampleRate) {
        // Both sides share one run of sample times and nothing is resampled, so the rates must
        // agree; here the input follows the output.
        MatchSampleRate(false);
        if (mInputDevice.mFormat.sampleRate != mOutputDevice.mFormat.sampleRate) {
            LogError("AudioThruEngine::Start", "Error - sample rate mismatch: " +
                                                   Rate(mInputDevice.mFormat.sampleRate) + " / " +
                                                   Rate(mOutputDevice.mFormat.sampleRate));
            return;
        }
    }
    const uint32_t bytesPerFrame = mInputDevice.mFormat.bytesPerFrame;
    if (bytesPerFrame == 0) return;
    mInputBuffer->Allocate(bytesPerFrame, static_cast<uint32_t>(mInputDevice.mFormat.sampleRate * 2));
    mWorkBuf.assign(static_cast<size_t>(mInputDevice.mBufferSizeFrames) * bytesPerFrame, 0);
    mRunning.store(true);
    // States and mIODone are set before the thread exists: set later, they could wipe out its own
    // report, and a leftover kOff would end the wait below at once.
    mInputProcState.store(kStarting);
    mOutputProcState.store(kStarting);
    mIODone.store(false);
    mIOThread = std::thread(&AudioThruEngine::IOThread, this);
    const auto t0 = std::chrono::steady_clock::now();
    while (mInputProcState.load() != kRunning || mOutputProcState.load() != kRunning) {
        if (std::chrono::steady_clock::now() - t0 > std::chrono::seconds(2) || mInputProcState.load() == kOff) {
            LogError("AudioThruEngine::Start", "give up to start.");
            mRunning.store(false);
            // Called directly, because Stop does nothing once mRunning is false; it joins the
            // thread, so a failed start leaves none behind.
            StopDevices();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ComputeThruOffset();
}

void AudioThruEngine::StopDevices() {
    mInputProcState.store(kStopRequested);
    mOutputProcState.store(kStopRequested);
    const auto t0 = std::chrono::steady_clock::now();
    // A thread that ended on its own can no longer answer the requests just stored, so mIODone
    // ends the wait for it.
    while ((mInputProcState.load() != kOff || mOutputProcState.load() != kOff) && !mIODone.load()) {
        if (std::chrono::steady_clock::now() - t0 > std::chrono::seconds(1)) {
            // A stream that stopped delivering: the thread ends with its next block or the stream's failure.
            LogError("AudioThruEngine::StopDevices", "given up to stop");
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The second above only bounds the wait before the log line; this join has no limit, so Stop
    // returns only when the thread has ended.
    if (mIOThread.joinable()) mIOThread.join();
    mInputProcState.store(kOff);
    mOutputProcState.store(kOff);
}

bool AudioThruEngine::Stop() {
    if (!mRunning.load()) return false;
    mRunning.store(false);
    StopDevices();
    mWorkBuf.clear();
    return true;
}

int AudioThruEngine::MatchSampleRate(bool useInputDevice) {
    mInputDevice.UpdateFormat();
    mOutputDevice.UpdateFormat();
    if (mInputDevice.mFormat.sampleRate == mOutputDevice.mFormat.sampleRate) return 0;
    int status;
    if (useInputDevice) {
        status = mOutputDevice.SetSampleRate(mInputDevice.mFormat.sampleRate);
    } else {
        status = mInputDevice.SetSampleRate(mOutputDevice.mFormat.sampleRate);
    }
    LogInfo("AudioThruEngine::MatchSampleRate",
            "reset sample rate to " +
                Rate(useInputDevice ? mOutputDevice.mFormat.sampleRate : mInputDevice.mFormat.sampleRate));
    return status;
}

void AudioThruEngine::ComputeThruOffset() {
    // With blocks of 64 on both sides and no other latency the offset is 128: once [1000, 1064) is
    // stored, [872, 936) is fetched. Until the ring reaches back that far, the fetch copies
    // nothing.
    mInToOutSampleOffset.store(static_cast<int64_t>(mInputDevice.mSafetyOffset + mInputDevice.mBufferSizeFrames +
                                                mOutputDevice.mSafetyOffset + mOutputDevice.mBufferSizeFrames +
                                                mExtraLatencyFrames));
}

int AudioThruEngine::GetOutputNchnls() { return mOutputDevice.Valid() ? mOutputDevice.CountChannels() : 0; }

void AudioThruEngine::InputIOProc(const void* data, uint32_t frames, int64_t sampleTime) {
    if (mInputProcState.load() == kStopRequested) {
        mInputProcState.store(kOff);
        return;
    }
    int expected = kStarting;
    // Only kStarting becomes kRunning: a plain store could overwrite a stop request that arrived
    // after the test above.
    mInputProcState.compare_exchange_strong(expected, kRunning);
    mLastInputSampleTime.store(sampleTime);
    mInputBuffer->Store(data, frames, sampleTime);
}

void AudioThruEngine::OutputIOProc(int64_t outputSampleTime) {
    const int state = mOutputProcState.load();
    if (state == kStopRequested) {
        mOutputProcState.store(kOff);
        return;
    }
    if (state == kStarting) {
        if (mInputProcState.load() != kRunning) return;
        mOutputProcState.store(kRunning);
        // Fixes the distance between the two sides' clocks and fetches nothing yet. An output time
        // of 5000 with the last input at 4800 gives 200; at 5064 with an offset of 128 the fetch
        // then asks for 5064 - 328 = 4736.
        mInputToOutputSampleDelta = static_cast<double>(outputSampleTime - mLastInputSampleTime.load());
        return;
    }
    if (state != kRunning || mMuting || !mThruing || mWorkBuf.empty()) return;
    const int64_t fetchTime =
        outputSampleTime - (mInToOutSampleOffset.load() + static_cast<int64_t>(mInputToOutputSampleDelta));
    // The copy in mWorkBuf is not read afterwards; the call matters because a successful fetch
    // queues the block for the terminal.
    mLastFetchResult.store(mInputBuffer->Fetch(mWorkBuf.data(), mInputDevice.mBufferSizeFrames, fetchTime));
}

void AudioThruEngine::IOThread() {
    pthread_setname_np(pthread_self(), "audio_thru");
    ss_context* context = SharedSoundContext();
    const ss_stream_spec spec{static_cast<uint32_t>(mInputDevice.mFormat.sampleRate),
                              mInputDevice.mFormat.channelsPerFrame, SS_FORMAT_FLOAT32};
    const uint32_t frames = mInputDevice.mBufferSizeFrames;
    const double rate = mInputDevice.mFormat.sampleRate;
    // Read in runs of whole blocks of at least kReadMs: a read and its wake-ups a few times a second less, which a
    // process given little of the processor cannot spare. The procedures still take one block at a time.
    const uint32_t blocks = std::max<uint32_t>(1, static_cast<uint32_t>(rate * kReadMs / 1000.0 / frames + 0.5));
    // At 48000 and 10 ms, blocks of 64 give 7.5 + 0.5, so 8 blocks and a run of 512 frames; blocks
    // of 1024 would round to 0 and are raised to 1.
    const uint32_t run = frames * blocks;
    ss_record* record = nullptr;
    if (context == nullptr ||
        ss_record_open(context, mInputDevice.LayerName().c_str(), &spec, run, &record) != SS_OK) {
        LogError("AudioThruEngine::IOThread", "input stream of " + mInputDevice.LayerName() + " could not be opened");
        mInputProcState.store(kOff);
        mOutputProcState.store(kOff);
        mIODone.store(true);
        return;
    }
    // The stream runs: both sides count as started (the first block of an idle server may take a while).
    mInputProcState.store(kRunning);
    mOutputProcState.store(kRunning);
    const size_t frameBytes = mInputDevice.mFormat.bytesPerFrame;
    std::vector<uint8_t> data(static_cast<size_t>(run) * frameBytes);
    while (mInputProcState.load() != kOff || mOutputProcState.load() != kOff) {
        uint64_t position = 0;
        if (ss_record_read(record, data.data(), run, &position) != SS_OK) {
            LogError("AudioThruEngine::IOThread", "input stream of " + mInputDevice.LayerName() + " broke");
            break;
        }
        // What the server kept for this thread while it could not run is sound from the past: beyond the bound it
        // is read away unheard (the sending leaves its time out), so that what goes on is what plays now.
        uint64_t behindUs = 0;
        bool behindKnown = ss_record_latency(record, &behindUs) == SS_OK;
        if (behindKnown && behindUs > kMostBehindMs * 1000ull) {
            // Whole runs only: 100000 us at 48000 is 4800 frames, which with runs of 512 makes 9
            // runs or 4608 frames. Each further read overwrites data, so the run already read and
            // the next eight are lost and the ninth goes on.
            uint64_t away = static_cast<uint64_t>(static_cast<double>(behindUs) * rate / 1e6) / run * run;
            uint64_t dropped = 0;
            for (; away >= run; away -= run, dropped += run) {
                if (ss_record_read(record, data.data(), run, &position) != SS_OK) break;
            }
            mDroppedFrames.fetch_add(dropped);
            // The first figure still counts the sound just read away; kept, it would date the
            // frames too early.
            if (dropped != 0) behindKnown = ss_record_latency(record, &behindUs) == SS_OK;
        }
        // The frame after this run was recorded that long ago: when each block played, however late this thread
        // got its turn.
        if (behindKnown) {
            mInputBuffer->NoteRecorded(static_cast<int64_t>(position) + run, AudioRingBuffer::SteadyUs() - behindUs,
                                       rate);
        }
        for (uint32_t b = 0; b < blocks; ++b) {
            const int64_t at = static_cast<int64_t>(position) + static_cast<int64_t>(b) * frames;
            // Stored first, so that even an offset of 0 finds this block. After runs were read
            // away, the jump in position reaches the ring as a gap between fetches.
            InputIOProc(data.data() + static_cast<size_t>(b) * frames * frameBytes, frames, at);
            OutputIOProc(at);
        }
    }
    ss_record_close(record);
    mInputProcState.store(kOff);
    mOutputProcState.store(kOff);
    mIODone.store(true);
}
