/*
 * Holds recorded frames in a circular buffer addressed by sample time and turns what is read back
 * out into numbered packets. Store and Fetch work under mMutex; a Fetch that succeeds calls
 * QueueForTerminal with that lock still held, which cuts the frames into blocks and then takes
 * s_ThreadBufToKeltoMutex to queue them. The locks nest in that order alone, and the sender thread
 * takes just the second. That thread starts at the first successful fetch and runs until the
 * destructor joins it; a pause empties its queue but leaves it waiting.
 */
#include "AudioRingBuffer.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "AudioPacket.h"
#include "plumet/DeviceGlobals.h"
#include "plumet_log.h"

namespace {

uint64_t NowUs() { return AudioRingBuffer::SteadyUs(); }

// The sound a share left out since it was last told: read away behind the recording, or too late to send.
struct DropTally {
    uint64_t gapFrames = 0;
    uint64_t lateFrames = 0;
    uint64_t sentFrames = 0;
    uint64_t toldUs = 0;

    // Logged only when something was left out; the count starts again either way.
    void Tell(const char* when, uint64_t now) {
        if (gapFrames + lateFrames != 0) {
            // Seconds are worked out at 48000 frames each, the rate AudioThruEngine::Start asks
            // for: 96000 late frames read as 2.00 s.
            char text[256];
            std::snprintf(text, sizeof text,
                          "%s (%.1f s): %.2f s of sound dropped, %.2f s sent (%.2f s read away behind the recording, "
                          "%.2f s too late to send): the share could not send it in time",
                          when, static_cast<double>(now - toldUs) / 1e6,
                          static_cast<double>(gapFrames + lateFrames) / 48000.0,
                          static_cast<double>(sentFrames) / 48000.0, static_cast<double>(gapFrames) / 48000.0,
                          static_cast<double>(lateFrames) / 48000.0);
            plumet::LogWarn("AudioRingBuffer::Send", text);
        }
        *this = DropTally{};
        toldUs = now;
    }
};

int16_t ToS16(float sample) {
    // Beyond full scale the sample saturates instead of wrapping.
    const float clamped = std::clamp(sample, -1.0f, 1.0f);
    // The cast cuts towards zero: 0.5 gives 16383, and the ends give 32767 and -32767, so -32768
    // never comes out.
    return static_cast<int16_t>(clamped * 32767.0f);
}

}  // namespace

uint64_t AudioRingBuffer::SteadyUs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

AudioRingBuffer::AudioRingBuffer(uint32_t bytesPerFrame, uint32_t capacityFrames) {
    Allocate(bytesPerFrame, capacityFrames);
}

AudioRingBuffer::~AudioRingBuffer() {
    {
        // Cleared under the queue's lock, so that the change cannot fall between the sender's look
        // at its wait condition and its going to sleep, which would lose the wake-up and hang the
        // join.
        std::lock_guard<std::mutex> lock(s_ThreadBufToKeltoMutex);
        mSending.store(false);
    }
    mQueued.notify_all();
    if (mSender.joinable()) mSender.join();
}

void AudioRingBuffer::Allocate(uint32_t bytesPerFrame, uint32_t capacityFrames) {
    std::lock_guard<std::mutex> lock(mMutex);
    mBytesPerFrame = bytesPerFrame;
    mCapacityFrames = capacityFrames;
    mCapacityBytes = bytesPerFrame * capacityFrames;
    mBuffer.assign(mCapacityBytes, 0);
    mEmpty = true;
    mStartOffset = mStartTime = mEndTime = 0;
    mPending.clear();
    // With no place to follow on from, the first fetch from the new buffer is not taken for a jump
    // in time.
    mNextFetch = -1;
    mRecordedRate = 0;
}

void AudioRingBuffer::Clear() {
    std::lock_guard<std::mutex> lock(mMutex);
    std::fill(mBuffer.begin(), mBuffer.end(), 0);
    mEmpty = true;
    mStartOffset = mStartTime = mEndTime = 0;
    mNextFetch = -1;
    mRecordedRate = 0;
}

void AudioRingBuffer::NoteRecorded(int64_t position, uint64_t steadyUs, double rate) {
    std::lock_guard<std::mutex> lock(mMutex);
    mRecordedPosition = position;
    mRecordedUs = steadyUs;
    mRecordedRate = rate > 0 ? rate : 0;
}

void AudioRingBuffer::CopyIn(const uint8_t* data, int64_t fromTime, uint32_t frames) {
    // Callers keep fromTime at or after mStartTime and frames within the capacity, so two runs are
    // enough. With 96000 frames of room and pos at 95990, 64 frames go as 10 at the end and 54
    // from the front.
    int64_t pos = (mStartOffset + (fromTime - mStartTime)) % mCapacityFrames;
    uint32_t done = 0;
    while (done < frames) {
        const uint32_t run = std::min<uint32_t>(frames - done, mCapacityFrames - static_cast<uint32_t>(pos));
        if (data != nullptr) {
            std::memcpy(&mBuffer[pos * mBytesPerFrame], data + static_cast<size_t>(done) * mBytesPerFrame,
                        static_cast<size_t>(run) * mBytesPerFrame);
        } else {
            std::memset(&mBuffer[pos * mBytesPerFrame], 0, static_cast<size_t>(run) * mBytesPerFrame);
        }
        done += run;
        pos = 0;
    }
}

void AudioRingBuffer::Zero(int64_t fromTime, uint32_t frames) { CopyIn(nullptr, fromTime, frames); }

AudioRingBuffer::StoreResult AudioRingBuffer::Store(const void* data, uint32_t frames, int64_t startTime) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (frames > mCapacityFrames || mCapacityFrames == 0) return kTooMuch;
    if (frames == 0) return kOK;
    const auto* bytes = static_cast<const uint8_t*>(data);
    const int64_t endTime = startTime + frames;
    // A block starting a whole capacity or more past the end shares nothing with the span, so the
    // ring begins again at it; the hole zeroed below thus stays shorter than the capacity.
    if (!mEmpty && startTime >= mEndTime + mCapacityFrames) {
        std::fill(mBuffer.begin(), mBuffer.end(), 0);
        mEmpty = true;
    }
    if (mEmpty) {
        mEmpty = false;
        mStartTime = startTime;
        mEndTime = endTime;
        mStartOffset = 0;
        std::memcpy(mBuffer.data(), bytes, static_cast<size_t>(frames) * mBytesPerFrame);
        return kOK;
    }
    if (endTime > mEndTime) {
        // The hole is filled while mStartTime and mStartOffset still describe the old span, since
        // CopyIn places frames by them. A later fetch that falls into it gets silence, not stale
        // sound.
        if (startTime > mEndTime) Zero(mEndTime, static_cast<uint32_t>(startTime - mEndTime));
        mEndTime = endTime;
        const int64_t newStart = mEndTime - mCapacityFrames;
        // With room for 8 frames holding [0, 8), 4 frames at 10 zero times 8 and 9 in slots 0 and
        // 1; the end becomes 14, start and offset become 6, and time 10 lands in slot (6 + 4) % 8
        // = 2.
        if (newStart > mStartTime) {
            mStartOffset = (mStartOffset + (newStart - mStartTime)) % mCapacityFrames;
            mStartTime = newStart;
        }
    }
    // Frames older than the span have no place left.
    int64_t from = startTime;
    if (from < mStartTime) {
        if (endTime <= mStartTime) return kOK;
        bytes += (mStartTime - from) * mBytesPerFrame;
        from = mStartTime;
    }
    CopyIn(bytes, from, static_cast<uint32_t>(endTime - from));
    return kOK;
}

int64_t AudioRingBuffer::Fetch(void* data, uint32_t frames, int64_t startTime) {
    std::vector<uint8_t> fetched;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        const int64_t start = mEmpty ? 0 : mStartTime;
        const int64_t end = mEmpty ? 0 : mEndTime;
        if (startTime < start) return startTime - start;
        if (mEmpty || startTime + frames > end) return startTime + frames - end;
        int64_t pos = (mStartOffset + (startTime - mStartTime)) % mCapacityFrames;
        auto* out = static_cast<uint8_t*>(data);
        uint32_t done = 0;
        while (done < frames) {
            const uint32_t run = std::min<uint32_t>(frames - done, mCapacityFrames - static_cast<uint32_t>(pos));
            std::memcpy(out + static_cast<size_t>(done) * mBytesPerFrame, &mBuffer[pos * mBytesPerFrame],
                        static_cast<size_t>(run) * mBytesPerFrame);
            done += run;
            pos = 0;
        }
        // mMutex must still be held here: the conversion shares mPending, mNextFetch and the
        // recording's clock with Allocate and NoteRecorded.
        QueueForTerminal(out, frames, startTime);
        return end - (startTime + frames);
    }
}

void AudioRingBuffer::QueueForTerminal(const uint8_t* data, uint32_t frames, int64_t startTime) {
    if (!mSending.load()) {
        mSending.store(true);
        mSender = std::thread(&AudioRingBuffer::ThreadFunc_sendAudioBufQueueToKelto, this);
    }
    // Time the fetches left out since the last one: the engine read it away unheard.
    const uint64_t gap = mNextFetch >= 0 && startTime > mNextFetch ? static_cast<uint64_t>(startTime - mNextFetch) : 0;
    // A last fetch ending at 1000 and this one starting at 1640 make a gap of 640; going back or
    // overlapping makes none.
    mNextFetch = startTime + frames;
    // The frames are float, the first two channels are left and right (a single one feeds both).
    const uint32_t channels = std::max<uint32_t>(1, mBytesPerFrame / 4);
    // When the frame at sample time t played, by the recording's clock (0: not known).
    const auto playedUs = [this](int64_t t) -> uint64_t {
        if (mRecordedRate <= 0) return 0;
        // With position 48000 recorded at 10000000 us and a rate of 48000, the frame at 45120 lies
        // 2880 frames, or 60000 us, earlier: 9940000.
        const double us =
            static_cast<double>(mRecordedUs) - static_cast<double>(mRecordedPosition - t) * 1e6 / mRecordedRate;
        return us > 0 ? static_cast<uint64_t>(us) : 0;
    };
    std::vector<std::pair<std::vector<uint8_t>, uint64_t>> blocks;
    for (uint32_t f = 0; f < frames; ++f) {
        // A block may span fetches: two of 48 frames from time 0 give one block for [0, 64) and
        // leave 32 frames pending from 64.
        if (mPending.empty()) mPendingStart = startTime + f;
        float frame[2];
        std::memcpy(&frame[0], data + static_cast<size_t>(f) * mBytesPerFrame, 4);
        if (channels > 1) {
            std::memcpy(&frame[1], data + static_cast<size_t>(f) * mBytesPerFrame + 4, 4);
        } else {
            frame[1] = frame[0];
        }
        mPending.push_back(ToS16(frame[0]));
        mPending.push_back(ToS16(frame[1]));
        if (mPending.size() == kBlockFrames * 2) {
            blocks.emplace_back(std::vector<uint8_t>(kBlockBytes), playedUs(mPendingStart));
            std::memcpy(blocks.back().first.data(), mPending.data(), kBlockBytes);
            mPending.clear();
        }
    }
    // Tested after the conversion, so that mNextFetch keeps following the fetches while nothing is
    // sent and the pause itself is not mistaken for a gap afterwards.
    if (mPause.load() || g_needAudioCap.load() == 0) return;
    if (gap == 0 && blocks.empty()) return;
    const uint64_t now = NowUs();
    {
        std::lock_guard<std::mutex> lock(s_ThreadBufToKeltoMutex);
        // The gap goes in ahead of the blocks that follow it in time; its empty bytes tell the
        // sender it is not sound.
        if (gap != 0) mQueue.push_back(Queued{{}, now, gap});
        for (auto& [bytes, played] : blocks) mQueue.push_back(Queued{std::move(bytes), now, 0, played});
    }
    mQueued.notify_one();
}

void AudioRingBuffer::setAudioPauseFlag(bool pause) {
    if (!pause) {
        mPause.store(false);
        return;
    }
    // The share's end: what it had not sent yet is not sent after it, and the next share's packets begin afresh.
    {
        std::lock_guard<std::mutex> lock(s_ThreadBufToKeltoMutex);
        mPause.store(true);
        mQueue.clear();
        // The queue is now empty, so without this flag the sender would sleep on, keeping its
        // half-filled packet for the next share and its tally untold.
        mRestart.store(true);
    }
    mQueued.notify_all();
}

int64_t AudioRingBuffer::StartTime() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mEmpty ? 0 : mStartTime;
}

int64_t AudioRingBuffer::EndTime() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mEmpty ? 0 : mEndTime;
}

size_t AudioRingBuffer::QueuedBlocks() {
    std::lock_guard<std::mutex> lock(s_ThreadBufToKeltoMutex);
    return mQueue.size();
}

void AudioRingBuffer::ThreadFunc_sendAudioBufQueueToKelto() {
    pthread_setname_np(pthread_self(), "audio_send");
    std::vector<uint8_t> packet(plumet::audio::kPacketBytes, 0);
    uint32_t blocks = 0;
    uint64_t firstUs = 0;   // when the packet's first block was queued
    uint64_t playedUs = 0;  // and when it played (0: not known)
    DropTally tally;
    tally.toldUs = NowUs();
    std::unique_lock<std::mutex> lock(s_ThreadBufToKeltoMutex);
    while (mSending.load()) {
        // The blocks packed so far have no header yet, so dropping them here uses up no packet
        // number.
        if (mRestart.exchange(false)) {
            blocks = 0;
            tally.Tell("at the share's end", NowUs());
        }
        if (mQueue.empty()) {
            // Woken by each queued fetch, by a pause and by the destructor.
            mQueued.wait(lock, [this] { return !mQueue.empty() || !mSending.load() || mRestart.load(); });
            continue;
        }
        Queued item = std::move(mQueue.front());
        mQueue.pop_front();
        if (item.bytes.empty()) {
            // The packet under way and the time left out go unsent; their packets' numbers are passed over.
            const uint64_t left = static_cast<uint64_t>(blocks) * kBlockFrames + item.gapFrames;
            // Rounded to the nearest packet: 10 blocks under way (640 frames) and a gap of 5120
            // make 5760, two packets; 1439 frames pass over none, 1440 one. The tally still counts
            // the exact frames.
            for (uint64_t n = (left + kPacketFrames / 2) / kPacketFrames; n > 0; --n)
                plumet::audio::ProcessPacketCounter().writeNextHeader(packet.data());
            tally.gapFrames += left;
            mDroppedFrames.fetch_add(left);
            blocks = 0;
        } else {
            if (blocks == 0) {
                firstUs = item.queuedUs;
                playedUs = item.playedUs;
            }
            std::memcpy(&packet[plumet::audio::kHeaderBytes + kBlockBytes * blocks], item.bytes.data(), kBlockBytes);
            if (++blocks == kBlocksPerPacket) {
                blocks = 0;
                // Written before lateness is tested, so that a dropped packet uses up its number
                // just as a sent one does.
                plumet::audio::ProcessPacketCounter().writeNextHeader(packet.data());
                const uint64_t now = NowUs();
                // A packet is 2880 frames, 60 ms at 48 kHz, so its first block has normally waited
                // about that long already; the default bound leaves some 40 ms for delay.
                if (now - firstUs > static_cast<uint64_t>(mMostLateMs.load()) * 1000) {
                    // Sound the share cannot send in time: its number is passed over, the terminal counts it lost.
                    tally.lateFrames += kPacketFrames;
                    mDroppedFrames.fetch_add(kPacketFrames);
                } else {
                    tally.sentFrames += kPacketFrames;
                    // Released while sending, because a fetch queues its blocks with mMutex held:
                    // waiting for this lock, it would hold up Store and so the recording.
                    lock.unlock();
                    plumet::audio::SendPacket(packet.data(), playedUs);
                    lock.lock();
                }
            }
        }
        const uint64_t now = NowUs();
        // Reached only after an item was handled; with a quiet queue nothing is told until the
        // next item or a pause.
        if (now - tally.toldUs >= static_cast<uint64_t>(kDropToldEveryMs) * 1000) tally.Tell("while sharing", now);
    }
}
