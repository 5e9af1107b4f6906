/*
 * Records what a sound output plays and sends it on as 16-bit stereo packets at 48000 Hz. Three
 * threads share the work: one reads the output's monitor, resamples if needed and fills
 * m_AudioCache, one empties the cache into packets and sends them unless m_mute is set, and one
 * refreshes m_mute about once a second. All three loops run while m_bThreadFlag is set. The order
 * is Init, StartCaptureAudio, StopThreads, UnInit, because the threads use the device and the
 * mutex that UnInit releases; CAudioCaptureService serialises these calls with its own mutex.
 */
#include "AudioCaptureService.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "AudioPacket.h"
#include "AudioResampler.h"
#include "plumet/DeviceGlobals.h"
#include "plumet/VKUtil.h"
#include "plumet_log.h"
#include "system_sound/system_sound.h"

using plumet::LogError;
using plumet::LogInfo;

namespace {

enum class Priority { TimeCritical, Lowest };

// Real-time scheduling when the process may use it, else the lowest nice value it may set; the lowest priority
// is the highest nice value.
void SetOwnPriority(Priority priority) {
    // On Linux, setpriority with a thread id changes that one thread, so the rest of the process
    // keeps its nice value.
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    if (priority == Priority::Lowest) {
        setpriority(PRIO_PROCESS, tid, 19);
        return;
    }
    sched_param param{};
    param.sched_priority = sched_get_priority_max(SCHED_FIFO);
    // Usually refused without the privilege for real-time scheduling; the nice value below is then
    // the fallback.
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) return;
    rlimit limit{};
    int best = 0;
    if (getrlimit(RLIMIT_NICE, &limit) == 0) {
        // RLIMIT_NICE allows nice values down to 20 - limit.
        const long floor = 20 - static_cast<long>(limit.rlim_cur == RLIM_INFINITY ? 40 : limit.rlim_cur);
        // A limit of 30 gives 20 - 30 = -10. No limit counts as 40 and gives -20, and a larger
        // limit is clamped to -20 as well. A limit of 0 gives 20, which isn't below 0, so the
        // priority is left as it is.
        best = static_cast<int>(floor < -20 ? -20 : floor);
    }
    if (best < 0) setpriority(PRIO_PROCESS, tid, best);
}

// Owns one resampler, so each early return in CaptureAudio releases it. Don't copy it: both copies
// would delete the same handle. At 48000 Hz no resampler is made and the handle stays null.
struct ResamplerHandle {
    SRC_Handle h = nullptr;
    ~ResamplerHandle() { SRC_Delete(h); }
};

// Counts sent packets for the log only. It belongs to the process and not to a capture, so it runs
// on across restarts.
std::atomic<uint32_t> g_sendCount{0};

}  // namespace

// A chunk is 10 ms of sound, such as 480 frames at 48000 and 441 at 44100. At 22050 that would be
// 220.5 frames, so 20 ms are taken to get the whole number 441. A rate below 100 gives 0, which
// CaptureAudio refuses.
uint32_t CAudioCaptureImpl::ChunkFrames(uint32_t rate) { return rate == 22050 ? 441 : rate / 100; }

// Maps a rate in Hz to the resampler's own constant. A rate outside the list, such as 11025, gives
// 7, and CaptureAudio passes that on to SRC_Create, whose failure ends the capture.
uint32_t CAudioCaptureImpl::RateIndex(uint32_t rate) {
    switch (rate) {
        case 8000: return SRC_RATE_8000;
        case 16000: return SRC_RATE_16000;
        case 22050: return SRC_RATE_22050;
        case 32000: return SRC_RATE_32000;
        case 44100: return SRC_RATE_44100;
        case 48000: return SRC_RATE_48000;
        case 96000: return SRC_RATE_96000;
        default: return 7;
    }
}

// The threads have to end first: they read m_device and lock m_cacheMutex, which UnInit closes and
// frees.
CAudioCaptureImpl::~CAudioCaptureImpl() {
    if (IsRunning()) StopThreads();
    UnInit();
}

bool CAudioCaptureImpl::Init() {
    m_cacheMutex = QX_MutexCreate();
    ss_device_info output{};
    const int rc = ss_open(&m_device);
    // The checks stop at the first failure, so the output is looked up only on an opened device.
    // An output without a monitor is refused because CaptureAudio records from the monitor.
    if (m_cacheMutex == nullptr || rc != SS_OK || ss_device_by_name(m_device, SS_OUTPUT, nullptr, &output) != SS_OK ||
        output.monitor[0] == '\0') {
        LogError("CAudioCaptureImpl::Init", "GetDefaultDevice erro");
        LogError("CAudioCaptureImpl::Init", "INIT ERRO");
        // Releases whatever was made before the failure, for example the mutex when opening the
        // device failed.
        UnInit();
        return false;
    }
    m_bInit = true;
    return true;
}

// Also cleans up after a partial Init, and resets each pointer so that a second call finds nothing
// left to free. Must not run while the threads do.
void CAudioCaptureImpl::UnInit() {
    ClearAudioCache();
    if (m_cacheMutex != nullptr) {
        QX_MutexFree(m_cacheMutex);
        m_cacheMutex = nullptr;
    }
    ss_close(m_device);
    m_device = nullptr;
    std::free(m_pKeltoAudioBuf);
    m_pKeltoAudioBuf = nullptr;
    m_bInit = false;
}

bool CAudioCaptureImpl::StartCaptureAudio() {
    if (!m_bInit || IsRunning()) return false;
    m_bThreadFlag.store(true);
    m_mute.store(false);
    // Set before the threads start. CaptureTheadProc clears it on its way out, and a capture that
    // fails at once would otherwise be marked as capturing again afterwards.
    m_capturing.store(true);
    try {
        m_captureThread = std::thread(&CAudioCaptureImpl::CaptureTheadProc, this);
        m_sendThread = std::thread(&CAudioCaptureImpl::Send2KeltoThreadProc, this);
        m_muteThread = std::thread(&CAudioCaptureImpl::CheckPcMuteThreadProc, this);
    } catch (const std::system_error&) {
        LogError("CAudioCaptureImpl::StartCaptureAudio", "thread start failed");
        // If the second or third thread can't be created, the earlier ones are already running and
        // must be stopped and joined.
        StopThreads();
        return false;
    }
    return true;
}

// Ends the threads and returns when all of them are done, so it must not be called from one of
// them. Threads that never started aren't joinable and are skipped, which lets StartCaptureAudio
// call this after a partial start.
void CAudioCaptureImpl::StopThreads() {
    {
        // Changing the flag under the mutex keeps the mute thread from testing it, missing the
        // notification and then sleeping its full second.
        std::lock_guard<std::mutex> lock(m_stopMutex);
        m_bThreadFlag.store(false);
    }
    m_stopCond.notify_all();
    for (std::thread* t : {&m_captureThread, &m_sendThread, &m_muteThread}) {
        if (t->joinable()) t->join();
    }
    m_capturing.store(false);
}

void CAudioCaptureImpl::CaptureTheadProc() {
    SetOwnPriority(Priority::TimeCritical);
    CaptureAudio();
    // CaptureAudio also returns on errors, so the flag falls without StopThreads having been
    // called.
    m_capturing.store(false);
}

void CAudioCaptureImpl::Send2KeltoThreadProc() {
    SetOwnPriority(Priority::TimeCritical);
    SendAudioData2Kelto();
}

void CAudioCaptureImpl::CheckPcMuteThreadProc() {
    SetOwnPriority(Priority::Lowest);
    while (m_bThreadFlag.load()) {
        bool mute = m_mute.load();
        // When the output can't be queried, the last known state stays in force.
        if (CheckPcMute(mute)) m_mute.store(mute);
        std::unique_lock<std::mutex> lock(m_stopMutex);
        // Waits up to a second between checks, but wakes at once when StopThreads clears the flag.
        m_stopCond.wait_for(lock, std::chrono::milliseconds(1000), [this] { return !m_bThreadFlag.load(); });
    }
}

// Leaves mute untouched and returns false when there is no device or no answer.
bool CAudioCaptureImpl::CheckPcMute(bool& mute) {
    ss_device_info output{};
    if (m_device == nullptr || ss_device_by_name(m_device, SS_OUTPUT, nullptr, &output) != SS_OK) return false;
    mute = output.muted != 0;
    return true;
}

// Body of the capture thread. Rate and channel count are read once at the start and hold until the
// thread ends. Each chunk read is widened to stereo, converted to 48000 Hz if needed and pushed to
// the cache for the sender.
void CAudioCaptureImpl::CaptureAudio() {
    ss_device_info output{};
    if (ss_device_by_name(m_device, SS_OUTPUT, nullptr, &output) != SS_OK) {
        LogError("CAudioCaptureImpl::CaptureAudio", "CaptureAudio pDevice->Activate failed");
        return;
    }
    const uint32_t rate = output.rate;
    // The terminal takes stereo: an output of more channels is recorded as its fold, centre and surrounds with it.
    const uint32_t channels = std::min<uint32_t>(output.channels, 2);
    const uint32_t chunk = ChunkFrames(rate);
    // Whatever the output's own sample format, the stream delivers 16-bit samples at its rate.
    const ss_stream_spec spec{rate, channels, SS_FORMAT_S16};
    ss_record* record = nullptr;
    if (chunk == 0 || ss_record_open(m_device, output.monitor, &spec, chunk, &record) != SS_OK) {
        LogError("CAudioCaptureImpl::CaptureAudio", "pAudioClient->Initialize failed ");
        return;
    }
    LogInfo("CAudioCaptureImpl::CaptureAudio", "pwfx->nSamplesPerSec " + std::to_string(rate));
    const uint32_t index = RateIndex(rate);
    ResamplerHandle left, right;
    // Without resampling the output length equals the input length; otherwise the resampler's own
    // count replaces it below.
    int32_t outFrames = static_cast<int32_t>(chunk);
    if (rate != 48000) {
        SRC_Params params{0, nullptr, 0, index, SRC_RATE_48000};
        // One resampler per channel; either failing ends the capture.
        auto make = [&](ResamplerHandle& side, const char* name, const char* handleName) {
            uint32_t status = 0;
            side.h = SRC_Create(&SRC_FXNS, &params, &status);
            LogInfo("CAudioCaptureImpl::CaptureAudio", std::string(name) + " enCurSampleRate = " + std::to_string(index));
            if (side.h != nullptr) return true;
            LogError("CAudioCaptureImpl::CaptureAudio",
                     std::string(name) + " pstSrcHandle is NULL, status " + std::to_string(status));
            LogError("CAudioCaptureImpl::CaptureAudio", std::string(handleName) + " NULL ");
            return false;
        };
        if (!make(left, "left", "pstLeftSrcHandle") || !make(right, "right", "pstRightSrcHandle")) {
            // The resampler handles free themselves on return, but the record stream has to be
            // closed by hand.
            ss_record_close(record);
            return;
        }
        outFrames = SRC_OutputCount(index, SRC_RATE_48000, static_cast<int32_t>(chunk));
    }
    std::vector<int16_t> leftIn(2048), rightIn(2048);
    std::vector<int16_t> leftOut(static_cast<size_t>(outFrames)), rightOut(static_cast<size_t>(outFrames));
    std::vector<int16_t> interleaved(static_cast<size_t>(outFrames) * 2);
    std::vector<int16_t> packet(static_cast<size_t>(chunk) * channels);
    // The accumulator holds stereo frames (a mono output's one channel on both sides).
    const uint32_t capacity = kAccumulatorBytes / 4;
    std::vector<int16_t> held(static_cast<size_t>(capacity) * 2);
    uint32_t heldFrames = 0;

    while (m_bThreadFlag.load()) {
        const int rc = ss_record_read(record, packet.data(), chunk, nullptr);
        if (rc != SS_OK) {
            LogError("CAudioCaptureImpl::CaptureAudio", "GetBuffer fail, lasterro :" + std::to_string(rc));
            break;
        }
        // Checked before the copy so that held is never written past its end.
        if (chunk > capacity - heldFrames) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        for (uint32_t f = 0; f < chunk; ++f) {
            const int16_t* frame = &packet[static_cast<size_t>(f) * channels];
            held[2 * (heldFrames + f)] = frame[0];
            held[2 * (heldFrames + f) + 1] = channels > 1 ? frame[1] : frame[0];
        }
        heldFrames += chunk;
        bool failed = false;
        // Sends whole chunks only; anything shorter would stay in the accumulator until the next
        // read.
        while (heldFrames >= chunk && !failed) {
            if (rate == 48000) {
                // At 48000 Hz the frames already have the final format: 480 frames make one cache
                // entry of 1920 bytes.
                PushAudioCache(reinterpret_cast<const uint8_t*>(held.data()), static_cast<size_t>(chunk) * 4);
            } else {
                // The resamplers take one channel each, so the stereo frames are split here and
                // joined again after both have run.
                for (uint32_t f = 0; f < chunk; ++f) {
                    leftIn[f] = held[2 * f];
                    rightIn[f] = held[2 * f + 1];
                }
                int32_t leftCount = 0, rightCount = 0;
                if (SRC_Process(left.h, leftIn.data(), static_cast<int32_t>(chunk), index, leftOut.data(), &leftCount,
                                SRC_RATE_48000) != SRC_OK) {
                    LogError("CAudioCaptureImpl::CaptureAudio", "pstLeftSrcHandle sdwReturnValue NOK ");
                    failed = true;
                    break;
                }
                if (SRC_Process(right.h, rightIn.data(), static_cast<int32_t>(chunk), index, rightOut.data(),
                                &rightCount, SRC_RATE_48000) != SRC_OK) {
                    LogError("CAudioCaptureImpl::CaptureAudio", "pstRightSrcHandle sdwReturnValue NOK ");
                    failed = true;
                    break;
                }
                for (int32_t f = 0; f < rightCount; ++f) {
                    interleaved[2 * f] = leftOut[f];
                    interleaved[2 * f + 1] = rightOut[f];
                }
                PushAudioCache(reinterpret_cast<const uint8_t*>(interleaved.data()), static_cast<size_t>(rightCount) * 4);
            }
            heldFrames -= chunk;
            // Moves the remaining frames to the front. The source offset counts samples, two per
            // frame, while the length counts bytes, four per frame.
            std::memmove(held.data(), held.data() + static_cast<size_t>(chunk) * 2,
                         static_cast<size_t>(heldFrames) * 4);
        }
        if (failed) break;
    }
    ss_record_close(record);
}

// Body of the sender thread. It collects cache entries behind the header space of one packet
// buffer, and a full packet goes out when the next entry arrives, before that entry is stored.
void CAudioCaptureImpl::SendAudioData2Kelto() {
    uint8_t* buffer = static_cast<uint8_t*>(std::malloc(plumet::audio::kPacketBytes));
    if (buffer == nullptr) {
        LogError("CAudioCaptureImpl::SendAudioData2Kelto", "m_pKeltoAudioBuf malloc erro");
        return;
    }
    // Tested once at the start: a later change of g_needAudioCap doesn't stop a running sender.
    if (g_needAudioCap.load() == 0) {
        LogError("CAudioCaptureImpl::SendAudioData2Kelto", "0 == g_needAudioCap");
        std::free(buffer);
        return;
    }
    std::memset(buffer, 0, plumet::audio::kPacketBytes);
    size_t filled = 0;
    while (m_bThreadFlag.load()) {
        uint8_t* bytes = nullptr;
        size_t count = 0;
        if (!TakeAudioCache(&bytes, &count) || count == 0) {
            // On an empty cache bytes is still null, and freeing null does nothing. The short
            // sleep keeps this polling loop from using a whole core.
            std::free(bytes);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (filled >= plumet::audio::kPayloadBytes) {
            // The header is written for muted packets too; muting skips just the send and its
            // count.
            plumet::audio::ProcessPacketCounter().writeNextHeader(buffer);
            if (!m_mute.load()) {
                uint32_t sent = g_sendCount.fetch_add(1) + 1;
                // The send after 1000000 starts the count again and is logged as 0. Otherwise the
                // log gets the first nine sends and then one in 500.
                if (sent > 1000000) {
                    g_sendCount.store(0);
                    sent = 0;
                }
                if (sent < 10 || sent % 500 == 0) {
                    LogInfo("CAudioCaptureImpl::SendAudioData2Kelto", "sendaudio to kelto , times = " + std::to_string(sent));
                }
                plumet::audio::SendPacket(buffer);
            }
            // Clears the old sound and header, so unfilled parts of the next packet are silence.
            std::memset(buffer, 0, plumet::audio::kPacketBytes);
            filled = 0;
        }
        const size_t room = plumet::audio::kPayloadBytes - filled;
        if (count <= room) {
            std::memcpy(buffer + plumet::audio::kHeaderBytes + filled, bytes, count);
        } else {
            std::memset(buffer + plumet::audio::kHeaderBytes + filled, 0, room);
        }
        filled += count;
        std::free(bytes);
    }
    std::free(buffer);
}

// Appends a private copy, so the caller may reuse its buffer at once. When the cache is full the
// oldest entry is freed, which keeps the delay and the memory bounded if the sender falls behind.
// Without memory the chunk is dropped.
void CAudioCaptureImpl::PushAudioCache(const uint8_t* bytes, size_t count) {
    auto* copy = static_cast<uint8_t*>(std::malloc(count));
    if (copy == nullptr) return;
    std::memcpy(copy, bytes, count);
    // m_cacheMutex is taken before m_cacheMonitor, here and in TakeAudioCache; reversing the order
    // in one of them could deadlock the two threads.
    QX_MutexLock(m_cacheMutex);
    m_cacheMonitor.lock();
    if (m_AudioCache.size() >= kMaxCacheEntries) {
        std::free(m_AudioCache.front().bytes);
        m_AudioCache.pop_front();
    }
    m_AudioCache.push_back({count, copy});
    m_cacheMonitor.notify();
    m_cacheMonitor.unlock();
    QX_MutexUnlock(m_cacheMutex);
}

// Takes the oldest entry without waiting. On true the caller owns the bytes and must free them; on
// false neither output is written, so the caller has to initialise both.
bool CAudioCaptureImpl::TakeAudioCache(uint8_t** bytes, size_t* count) {
    QX_MutexLock(m_cacheMutex);
    m_cacheMonitor.lock();
    const bool any = !m_AudioCache.empty();
    if (any) {
        *bytes = m_AudioCache.front().bytes;
        *count = m_AudioCache.front().count;
        m_AudioCache.pop_front();
    }
    m_cacheMonitor.unlock();
    QX_MutexUnlock(m_cacheMutex);
    return any;
}

// Locks the monitor alone, because UnInit also calls this when Init could not create m_cacheMutex.
void CAudioCaptureImpl::ClearAudioCache() {
    m_cacheMonitor.lock();
    for (const auto& entry : m_AudioCache) std::free(entry.bytes);
    m_AudioCache.clear();
    m_cacheMonitor.unlock();
}

size_t CAudioCaptureImpl::CacheSize() {
    m_cacheMonitor.lock();
    const size_t n = m_AudioCache.size();
    m_cacheMonitor.unlock();
    return n;
}

CAudioCaptureService::CAudioCaptureService() : m_pImpl(new CAudioCaptureImpl) {}

CAudioCaptureService* CAudioCaptureService::GetInstance() {
    // Made once under the runtime's own guard; lives to the end of the process.
    static CAudioCaptureService* service = new CAudioCaptureService;
    return service;
}

bool CAudioCaptureService::StartCaptureAudio() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pImpl == nullptr) return false;
    // Starting twice is not an error: the running capture goes on and the caller gets true.
    if (m_pImpl->IsRunning()) return true;
    if (!m_pImpl->Init()) return false;
    if (!m_pImpl->StartCaptureAudio()) {
        // Undoes the Init above, so a failed start leaves no open device behind.
        m_pImpl->UnInit();
        return false;
    }
    return true;
}

void CAudioCaptureService::StopCaptureAudio() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pImpl == nullptr || !m_pImpl->IsRunning()) return;
    if (m_pImpl->IsInitialised()) {
        LogInfo("CAudioCaptureService::StopCaptureAudio", "set audio m_bThreadFlag to false");
        // Returns after the threads have been joined, so the UnInit that follows takes nothing
        // away from them.
        m_pImpl->StopThreads();
    }
    m_pImpl->UnInit();
}

void CAudioCaptureService::UnInit() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Does nothing during a capture, since the threads still need the device; StopCaptureAudio is
    // the way to end one.
    if (m_pImpl != nullptr && !m_pImpl->IsRunning()) m_pImpl->UnInit();
}
