// The MMA* entry points: argument checks, the handle table and engine-wide state; channels do the work.
#include <string.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "g711.h"
#include "internal.h"

// Exports the C functions a host calls and keeps behind them one process-wide Engine, reached
// through E(). Channels and pre-opened sockets sit in fixed slot tables; a host gets opaque
// handles, which are turned back into a shared_ptr under Engine::lock, and the work is then done
// with that lock released. File plays and device recorders run on threads of their own, while
// events from different threads pass through one queue to a single thread that calls the host's
// callback. MMAInit has to come before channels, pre-opens or plays can be made, and MMAExit takes
// everything down in a fixed order.
#define MMA_EXPORT extern "C" KELTO_CALL_AUDIO_API

namespace callaudio {

namespace {

// Size of each slot table, and also the cap on registered call ids. MakeHandle stores slot + 1 in
// 16 bits, so the number has to stay below 65536.
constexpr uint32_t kSlots = 256;
// Bound on the queue to the host: with more events than this waiting, RaiseEvent drops the oldest,
// so a slow callback can't make memory grow without limit.
constexpr size_t kMaxEvents = 256;
constexpr const char* kVersion = "kelto_call_audio 1.0 (G.711, RTP/SRTP, PulseAudio)";

// The kind is part of the handle value, so a pre-open handle passed where a channel is expected is
// refused by SlotOf instead of finding an unrelated slot with the same index. Neither kind is
// zero, which keeps a null handle from matching.
enum HandleKind : uintptr_t { kKindChannel = 1, kKindPreOpen = 2 };

// An entry of either table: channel is used in Engine::channels, pair in Engine::preOpens, and a
// null pointer marks the slot as free. The generation goes up both when the slot is filled and
// when it is emptied, so a handle from an earlier use no longer matches.
struct Slot {
    uint32_t generation = 0;
    std::shared_ptr<Channel> channel;
    std::shared_ptr<SocketPair> pair;
};

// One running sound, shared by the table, its own thread and MixChannelFiles. The sample vectors
// are filled before the thread starts and not changed afterwards. The position in the channels is
// guarded by Engine::lock; stop and done are atomic because they are read without it.
struct PlayFile {
    uint32_t handle = 0;
    std::vector<int16_t> samples; // the file's own rate and channels for local play; 8 kHz mono for channels
    uint32_t rate = 0;
    uint32_t channels = 0;
    std::vector<int16_t> mono8k;
    // Next sample of mono8k to be mixed. SIZE_MAX is the mark that the last loop has run out, on
    // which PlayThread ends.
    size_t channelPos = 0;
    uint32_t loops = 0; // plays left after the current one; UINT32_MAX without end
    bool intoChannels = false;
    bool local = false;
    // Set by whoever wants the play to end. The thread looks at it between chunks or pauses, so a
    // join after setting it waits for the current one.
    std::atomic<bool> stop{false};
    // Set by the thread as its very last step; ReapPlays relies on that to join without a
    // noticeable wait.
    std::atomic<bool> done{false};
    std::thread thread; // joined by whoever takes the play out of the table
};

// A queued callback with its own copy of the payload, so whoever raised it may free or reuse the
// buffer at once.
struct Event {
    void* handle;
    uint32_t id;
    std::vector<uint8_t> data;
};

struct Engine {
    std::mutex lock; // everything below
    bool initialised = false;
    Slot channels[kSlots];
    Slot preOpens[kSlots];
    // Call ids registered through MMAGetIndex. They are a plain set and are not tied to any
    // channel slot.
    std::set<uint32_t> indexes;
    PFN_MMA_EVENT eventFunc = nullptr;
    void* eventUser = nullptr;
    std::map<uint32_t, std::shared_ptr<PlayFile>> plays;
    // Next play handle. Zero is skipped on wrap, so it is never handed out as a handle.
    uint32_t nextPlay = 1;
    // Keyed by the position of the input device in the list at the time the recording was started,
    // which is the number the host passes again to stop it.
    std::map<uint32_t, std::shared_ptr<struct DeviceRecorder>> deviceRecorders;
    tagMedia_S_AUDIO_PKT_RED_NUM_GRELL red{};
    uint32_t kept[5] = {};

    // Guards the queue and the start and stop of its thread. It is kept apart from the lock above,
    // and no code here holds both at once; that is why events can be raised from the sound watch
    // or a play thread without any lock order to respect.
    std::mutex eventLock;
    std::condition_variable eventWake;
    std::deque<Event> events;
    bool eventStop = false;
    std::thread eventThread;
};

Engine& E() {
    // Destroyed with the library only when stopped: a host that exits with the engine running (its threads and
    // those of the channels among it) leaves what they use to the process's end rather than free it under them.
    static Engine* engine = new Engine;
    // A function-local static, so its destructor runs when the statics are torn down. The Engine
    // itself is a bare pointer with no destructor of its own at that point.
    static struct Teardown {
        ~Teardown() {
            // The flag is copied out in an inner scope so that the mutex is released before the
            // delete, as the mutex is a member of the object that goes away.
            bool running;
            {
                std::lock_guard<std::mutex> hold(engine->lock);
                running = engine->initialised;
            }
            // The thread is tested as well as the flag, because destroying a joinable std::thread
            // calls std::terminate.
            if (!running && !engine->eventThread.joinable()) delete engine;
        }
    } teardown;
    return *engine;
}

// Recording of one input device to a file without any channel. The thread works on stream and
// writer, so it has to be joined before either is closed from outside.
struct DeviceRecorder {
    SoundStream stream;
    WavWriter writer;
    std::atomic<bool> stop{false};
    std::thread thread;
};

// Packs the kind from bit 40 up, 24 bits of generation from bit 16 and slot + 1 in the low 16
// bits, which needs 64-bit pointers. The first channel made in slot 0 has generation 1 and so gets
// 0x10000010001. The value is never dereferenced.
void* MakeHandle(uintptr_t kind, uint32_t slot, uint32_t generation) {
    return reinterpret_cast<void*>((kind << 40) | (uintptr_t{generation & 0xFFFFFF} << 16) | (slot + 1));
}

// The slot a handle names when it is of that kind and still current; caller holds E().lock.
Slot* SlotOf(void* handle, uintptr_t kind) {
    const uintptr_t v = reinterpret_cast<uintptr_t>(handle);
    // No mask is applied after the shift, so stray bits above the kind make the handle invalid
    // too. Null gives 0 here and is refused.
    if ((v >> 40) != kind) return nullptr;
    const uint32_t index = static_cast<uint32_t>(v & 0xFFFF);
    const uint32_t generation = static_cast<uint32_t>((v >> 16) & 0xFFFFFF);
    // The low bits hold the slot plus one, so 0 would read before the table and anything above
    // kSlots behind it.
    if (index == 0 || index > kSlots) return nullptr;
    Slot* table = kind == kKindChannel ? E().channels : E().preOpens;
    Slot& slot = table[index - 1];
    // Only 24 bits travel in the handle, so the stored counter is cut to the same width before the
    // comparison.
    if ((slot.generation & 0xFFFFFF) != generation) return nullptr;
    if (kind == kKindChannel ? !slot.channel : !slot.pair) return nullptr;
    return &slot;
}

// Body of the one thread that calls the host. Since there is just one, callbacks come one after
// another in the order in which the events were queued.
void EventLoop() {
    Engine& e = E();
    std::unique_lock<std::mutex> hold(e.eventLock);
    for (;;) {
        e.eventWake.wait(hold, [&] { return e.eventStop || !e.events.empty(); });
        // The stop counts only once the queue is empty, so events raised before StopEvents are
        // still delivered.
        if (e.events.empty() && e.eventStop) return;
        Event event = std::move(e.events.front());
        e.events.pop_front();
        // The queue lock is given up for the whole callback. Other threads can go on raising
        // events meanwhile, and the callback may itself call functions that raise one.
        hold.unlock();
        PFN_MMA_EVENT func;
        void* user;
        {
            // Function and user pointer are copied together under the lock MMASetCallback takes,
            // so a function never gets the user pointer of another registration. The lock is
            // released before the call, which lets the callback use the entry points that need it.
            std::lock_guard<std::mutex> engine(e.lock);
            func = e.eventFunc;
            user = e.eventUser;
        }
        if (func != nullptr) {
            // The data pointer refers to the local event and is valid only until the callback
            // returns; a host that needs the bytes later has to copy them. An empty payload is
            // passed as null with length 0.
            func(event.handle, event.id, user, event.data.empty() ? nullptr : event.data.data(),
                 static_cast<uint32_t>(event.data.size()));
        }
        hold.lock();
    }
}

// Lets the thread deliver what is queued and then joins it, so it must not run on the event thread
// itself. It also must not be called with Engine::lock held, which EventLoop needs to read the
// callback.
void StopEvents() {
    Engine& e = E();
    {
        std::lock_guard<std::mutex> hold(e.eventLock);
        e.eventStop = true;
    }
    e.eventWake.notify_all();
    if (e.eventThread.joinable()) e.eventThread.join();
    std::lock_guard<std::mutex> hold(e.eventLock);
    e.events.clear();
    // Ready for the next start. Until then RaiseEvent drops its events, since the joined thread is
    // no longer joinable.
    e.eventStop = false;
}

int32_t NotSupported(const char* function) {
    CA_LOG(kLogWarn, "%s is not supported by this engine", function);
    return MMA_ERR_NOT_SUPPORTED;
}

// Common path of the channel functions: look up the handle, then run f on the channel and return
// its result. The shared_ptr keeps the channel alive through f even if MMACloseChannel empties the
// slot meanwhile, and f runs without Engine::lock, so a slow channel doesn't block the others.
template <class F>
int32_t WithChannel(const char* function, void* handle, F&& f) {
    std::shared_ptr<Channel> channel = FindChannel(handle);
    if (!channel) {
        CA_LOG(kLogError, "%s: unknown channel handle", function);
        return MMA_ERR_HANDLE;
    }
    return f(*channel);
}

// Takes a snapshot, so callers can work through the channels without holding the lock. A channel
// closed in the meantime stays alive until the vector is gone.
std::vector<std::shared_ptr<Channel>> AllChannels() {
    std::lock_guard<std::mutex> hold(E().lock);
    std::vector<std::shared_ptr<Channel>> out;
    for (Slot& s : E().channels) {
        if (s.channel) out.push_back(s.channel);
    }
    return out;
}

void PlayLocal(PlayFile* play) {
    SoundStream stream;
    std::string device;
    {
        // The name is copied, so the device lock isn't held while the stream opens. A device
        // chosen later doesn't move a play that is already running.
        std::lock_guard<std::mutex> hold(Config().deviceLock);
        device = Config().playbackDevice;
    }
    if (stream.Open(false, device, play->rate, play->channels, 20) == MMA_OK) {
        // Samples in 20 ms over all channels: 44100 Hz stereo gives 44100 * 2 / 50 = 1764, 8000 Hz
        // mono gives 160.
        const size_t chunk = play->rate * play->channels / 50;
        std::vector<int16_t> buffer(chunk);
        // The loop count is the number of repeats after the first pass, hence the test at the end:
        // for a purely local play loops = 2 gives three passes and loops = 0 gives one.
        do {
            for (size_t pos = 0; pos < play->samples.size() && !play->stop; pos += chunk) {
                // The last chunk may be shorter: 500 samples in chunks of 160 are written as 160,
                // 160, 160 and 20.
                const size_t n = std::min(chunk, play->samples.size() - pos);
                std::copy(play->samples.begin() + static_cast<ptrdiff_t>(pos),
                          play->samples.begin() + static_cast<ptrdiff_t>(pos + n), buffer.begin());
                // Mute and gain are read again for each chunk, so a change is heard in a running
                // play. Muted sound is still written as silence, which keeps the play moving at
                // its normal pace.
                if (Config().waveoutMute || Config().outMute) std::fill(buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(n), 0);
                ApplyGain(buffer.data(), n, Config().outScale.load());
                if (!stream.Write(buffer.data(), n)) break;
            }
        } while (!play->stop && play->loops-- > 0);
        if (play->stop) {
            stream.Discard();
        } else {
            stream.Close();
        }
    }
}

// The table keeps each play until its thread is joined: the thread works on the table's object.
void PlayThread(PlayFile* play) {
    // A play that goes both ways first runs its local part to the end here; the channels take
    // their samples through MixChannelFiles in the meantime, independently of this thread.
    if (play->local) PlayLocal(play);
    if (play->intoChannels) {
        // MixChannelFiles takes the sound frame by frame; this thread only waits for its end.
        while (!play->stop) {
            {
                // channelPos is written by MixChannelFiles under this lock. The block ends before
                // the pause, so the mixer is not held up while this thread sleeps.
                std::lock_guard<std::mutex> hold(E().lock);
                if (play->mono8k.empty() || play->channelPos == SIZE_MAX) break;
            }
            timespec pause{0, 20 * 1000000L};
            nanosleep(&pause, nullptr);
        }
    }
    // Read once, so that the log line and the choice to raise the event agree even if a stop
    // arrives in between.
    const bool stopped = play->stop;
    CA_LOG(kLogInfo, "play file %u %s", play->handle, stopped ? "stopped" : "ended");
    // The end event is only for plays that ran out by themselves; whoever stops a play learns it
    // from the return value.
    if (!stopped) {
        const uint32_t handle = play->handle;
        RaiseEvent(nullptr, MMA_EVENT_PLAY_FILE_END, &handle, sizeof(handle));
    }
    // Has to stay last: from here on ReapPlays may take the play out of the table and drop its
    // reference after the join.
    play->done = true;
}

// Joins the plays that ended by themselves.
void ReapPlays() {
    // Ended plays are collected under the lock and joined after it is released. PlayThread and the
    // mixer need the same lock, so joins are kept out of it throughout.
    std::vector<std::shared_ptr<PlayFile>> ended;
    {
        std::lock_guard<std::mutex> hold(E().lock);
        for (auto it = E().plays.begin(); it != E().plays.end();) {
            if (it->second->done) {
                ended.push_back(std::move(it->second));
                it = E().plays.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& play : ended) play->thread.join();
}

// Stops a play; MMA_ERR_PARAM when the handle names none that still plays.
int32_t StopPlay(uint32_t handle) {
    std::shared_ptr<PlayFile> play;
    {
        std::lock_guard<std::mutex> hold(E().lock);
        auto it = E().plays.find(handle);
        if (it == E().plays.end()) return MMA_ERR_PARAM;
        // Once the play is out of the table, no other caller can find it and join the same thread
        // a second time.
        play = std::move(it->second);
        E().plays.erase(it);
    }
    // Read before stop is set, to tell a play that was already over from one that this call ended.
    const bool ended = play->done;
    play->stop = true;
    // Joined without the lock, because the thread may be waiting for that lock in its loop and
    // would never get to see the stop.
    play->thread.join();
    return ended ? MMA_ERR_PARAM : MMA_OK;
}

// Does the work of both play functions. Without a record it stops the play named by *handle; with
// one it loads the file, starts a thread and writes the new handle back. Plays that ended by
// themselves are reaped first, so stopping one of those gives MMA_ERR_PARAM.
int32_t StartPlay(const char* function, uint32_t* handle, const tagMMAPLAYFILE* record, bool ex) {
    if (handle == nullptr) return MMA_ERR_PARAM;
    ReapPlays();
    if (record == nullptr) return StopPlay(*handle);
    {
        std::lock_guard<std::mutex> hold(E().lock);
        if (!E().initialised) return MMA_ERR_STATE;
    }
    // The name is a fixed-size field and may fill it without a terminator, so its length is
    // bounded by the field.
    const std::string path(record->acFileName, strnlen(record->acFileName, sizeof(record->acFileName)));
    WavSound sound;
    const WavRead r = ReadWav(path, &sound);
    if (r != WavRead::kOk) {
        CA_LOG(kLogError, "%s: file not playable (%d)", function, static_cast<int>(r));
        return MMA_ERR_FILE;
    }
    auto play = std::make_shared<PlayFile>();
    play->rate = sound.rate;
    play->channels = sound.channels;
    play->loops = record->uiLoops;
    play->intoChannels = ex;
    // A play into channels is heard locally only when the record forces it; a plain play is always
    // local.
    play->local = !ex || record->uiForceLocalPlay != 0;
    // The conversion must come before the next line, which moves the samples out of the sound.
    if (ex) play->mono8k = ToMono8k(sound);
    play->samples = std::move(sound.samples);
    // The full-rate samples serve local output only, so a play that goes just into channels
    // doesn't hold them in memory.
    if (!play->local) play->samples.clear();
    {
        // Started under the lock, so that a stop never finds a play without its thread.
        std::lock_guard<std::mutex> hold(E().lock);
        play->handle = E().nextPlay++;
        if (E().nextPlay == 0) E().nextPlay = 1;
        E().plays[play->handle] = play;
        play->thread = std::thread(PlayThread, play.get());
    }
    *handle = play->handle;
    CA_LOG(kLogInfo, "%s: handle %u, loops %u, %s", function, *handle, record->uiLoops, ex ? "into channels" : "local");
    return MMA_OK;
}

// Runs until stop is set or the stream fails. The shared_ptr is taken by value, so the recorder
// outlives the loop even after it has left the table.
void DeviceRecordLoop(std::shared_ptr<DeviceRecorder> rec) {
    int16_t frame[160];
    while (!rec->stop && rec->stream.Read(frame, 160)) {
        // Mute writes silence instead of skipping the frame, so the file keeps its length in time.
        if (Config().inMute) memset(frame, 0, sizeof(frame));
        rec->writer.Write(frame, 160);
    }
}

// Same pattern as StopPlay for the whole table: empty it under the lock, then stop and join
// outside it.
void StopAllPlays() {
    std::vector<std::shared_ptr<PlayFile>> plays;
    {
        std::lock_guard<std::mutex> hold(E().lock);
        for (auto& [h, p] : E().plays) plays.push_back(std::move(p));
        E().plays.clear();
    }
    for (auto& play : plays) {
        play->stop = true;
        play->thread.join();
    }
}

void SrtpStartOnce() {
    // A function-local static is initialised once per process, so stopping and starting the engine
    // again does not run srtp_init a second time.
    static const bool started = srtp_init() == srtp_err_status_ok;
    (void)started;
}

} // namespace

Settings& Config() {
    static Settings settings;
    return settings;
}

// Milliseconds on a clock that wall-clock changes don't touch, so values are good for differences
// but not as a time of day. 12 s and 345678901 ns give 12345.
int64_t MonotonicMs() {
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Loudest sample as 0 to 100, rounded down: 16384 gives 50, 32767 gives 99 and -32768 gives 100.
// An empty buffer gives 0. The cast to int matters, as 32768 doesn't fit into 16 bits.
uint32_t PeakLevel(const int16_t* samples, size_t count) {
    int peak = 0;
    for (size_t i = 0; i < count; ++i) peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    return static_cast<uint32_t>(peak * 100 / 32768);
}

void ApplyGain(int16_t* samples, size_t count, float gain) {
    // Unity gain leaves the buffer untouched and saves the pass over it.
    if (gain == 1.0f) return;
    for (size_t i = 0; i < count; ++i) {
        // Rounded and then limited to the 16-bit range: 20000 at gain 2 becomes 32767 instead of
        // wrapping to a negative value.
        samples[i] = static_cast<int16_t>(std::clamp(std::lround(samples[i] * gain), -32768L, 32767L));
    }
}

// Queues an event for the host and returns without waiting for the callback, so it can be called
// from any thread that doesn't hold eventLock. While the event thread isn't running or is being
// stopped, the event is dropped silently.
void RaiseEvent(void* handle, uint32_t event, const void* data, uint32_t length) {
    Engine& e = E();
    std::lock_guard<std::mutex> hold(e.eventLock);
    if (!e.eventThread.joinable() || e.eventStop) return;
    Event ev{handle, event, {}};
    if (data != nullptr && length > 0) {
        const auto* p = static_cast<const uint8_t*>(data);
        ev.data.assign(p, p + length);
    }
    e.events.push_back(std::move(ev));
    // The oldest event goes first, so the host still gets the latest state when it falls behind.
    if (e.events.size() > kMaxEvents) e.events.pop_front();
    e.eventWake.notify_all();
}

// Adds the file sounds to one 8 kHz mono frame in place. Each call moves every active play on by
// count samples, so it has to be called once per frame period; calling it once for each channel
// would make the files run too fast. Returns whether a play took part, which is also true in the
// call in which one runs out.
bool MixChannelFiles(int16_t* frame, size_t count) {
    std::lock_guard<std::mutex> hold(E().lock);
    bool any = false;
    for (auto& [h, play] : E().plays) {
        if (!play->intoChannels || play->stop || play->done || play->mono8k.empty() || play->channelPos == SIZE_MAX) {
            continue;
        }
        for (size_t i = 0; i < count; ++i) {
            // The wrap is inside the sample loop, so a repeat starts in the middle of a frame
            // without a gap. With 100 samples left and a frame of 160, the first 60 samples of the
            // next pass follow at once.
            if (play->channelPos >= play->mono8k.size()) {
                if (play->loops == 0) {
                    // Marks the play as finished for PlayThread. What was already in the rest of
                    // the frame is left as it is.
                    play->channelPos = SIZE_MAX;
                    break;
                }
                if (play->loops != UINT32_MAX) --play->loops;
                play->channelPos = 0;
            }
            // The sum is formed in int and limited to 16 bits, so loud sounds clip instead of
            // wrapping: 30000 + 10000 gives 32767.
            frame[i] = static_cast<int16_t>(std::clamp<int>(frame[i] + play->mono8k[play->channelPos++], -32768, 32767));
        }
        any = true;
    }
    return any;
}

// The copy of the shared_ptr is made under the lock, so the channel stays valid for the caller
// whatever happens to the slot afterwards. Null stands for a handle that is unknown, stale or of
// the other kind.
std::shared_ptr<Channel> FindChannel(void* handle) {
    std::lock_guard<std::mutex> hold(E().lock);
    Slot* slot = SlotOf(handle, kKindChannel);
    return slot != nullptr ? slot->channel : nullptr;
}

} // namespace callaudio

using namespace callaudio;

// ---- Module and logging ----

MMA_EXPORT int32_t MMAInit(tagMMAINITPARAMS* pstInit) {
    if (pstInit == nullptr) return MMA_ERR_PARAM;
    Engine& e = E();
    {
        // The flag is tested and set in one step, so of two simultaneous calls only one goes on
        // and the other gets MMA_ERR_STATE.
        std::lock_guard<std::mutex> hold(e.lock);
        if (e.initialised) return MMA_ERR_STATE;
        e.initialised = true;
    }
    if (pstInit->pcLogPath != nullptr && pstInit->pcLogPath[0] != '\0') {
        LogSetFolder(std::string(pstInit->pcLogPath, strnlen(pstInit->pcLogPath, 256)));
    }
    SrtpStartOnce();
    {
        // Must come before the sound watch below, since RaiseEvent discards whatever arrives
        // before the thread exists.
        std::lock_guard<std::mutex> hold(e.eventLock);
        e.eventStop = false;
        e.eventThread = std::thread(EventLoop);
    }
    SoundWatch([](bool input) {
        RaiseEvent(nullptr, input ? MMA_EVENT_INPUT_DEVICES : MMA_EVENT_OUTPUT_DEVICES, nullptr, 0);
    });
    // The record is also an output: the version goes back to the host in it, cut to the field if
    // need be.
    snprintf(pstInit->acVersion, sizeof(pstInit->acVersion), "%s", kVersion);
    CA_LOG(kLogInfo, "engine started: %s", kVersion);
    return MMA_OK;
}

MMA_EXPORT int32_t MMAExit(void) {
    Engine& e = E();
    {
        std::lock_guard<std::mutex> hold(e.lock);
        if (!e.initialised) return MMA_ERR_STATE;
    }
    // The order below matters. Users of the engine go first, then the sources of events, then the
    // event thread. The callback is cleared last, so events still queued reach the host. This must
    // not be called from the event callback, as StopEvents joins that thread.
    StopAllPlays();
    std::vector<std::shared_ptr<Channel>> channels;
    std::vector<std::shared_ptr<DeviceRecorder>> recorders;
    {
        std::lock_guard<std::mutex> hold(e.lock);
        for (Slot& s : e.channels) {
            if (s.channel) channels.push_back(std::move(s.channel));
            s.channel.reset();
            // Raised for free slots as well, so no handle from before the exit matches after a new
            // MMAInit.
            ++s.generation;
        }
        for (Slot& s : e.preOpens) {
            s.pair.reset();
            ++s.generation;
        }
        for (auto& [i, r] : e.deviceRecorders) recorders.push_back(r);
        e.deviceRecorders.clear();
        e.indexes.clear();
    }
    // Shut down outside the lock, because MixChannelFiles and FindChannel need it and a thread may
    // be waiting there.
    for (auto& c : channels) c->Shutdown();
    channels.clear();
    for (auto& r : recorders) {
        r->stop = true;
        if (r->thread.joinable()) r->thread.join();
    }
    SoundWatch(nullptr);
    StopEvents();
    SoundShutdown();
    CA_LOG(kLogInfo, "engine stopped");
    LogClose();
    // Only now can MMAInit succeed again; until this point it answers MMA_ERR_STATE, so a restart
    // can't overlap the teardown.
    std::lock_guard<std::mutex> hold(e.lock);
    e.eventFunc = nullptr;
    e.eventUser = nullptr;
    e.initialised = false;
    return MMA_OK;
}

MMA_EXPORT int32_t MMASetLog(uint32_t ulLevel, uint32_t ulSizeKB) {
    LogSetLevel(ulLevel);
    LogSetSizeKB(ulSizeKB);
    return MMA_OK;
}

MMA_EXPORT int32_t MMATraceSample(uint32_t ulSwitch, uint32_t) {
    Config().trace = ulSwitch != 0;
    return MMA_OK;
}

MMA_EXPORT int32_t MMALogSwitch(uint32_t ulSwitch, const char* pcFolder, uint32_t ulMaxSizeKB, uint32_t, int32_t,
                                int32_t, void*, uint32_t) {
    LogEnable(ulSwitch != 0);
    if (pcFolder != nullptr && pcFolder[0] != '\0') LogSetFolder(std::string(pcFolder, strnlen(pcFolder, 256)));
    // Zero keeps the present size, just as a null or empty folder keeps the present folder.
    if (ulMaxSizeKB != 0) LogSetSizeKB(ulMaxSizeKB);
    return MMA_OK;
}

MMA_EXPORT int32_t MMAUpdateLogParams(int32_t iLevel, int32_t iSizeKB) {
    // Refused before the casts, which would turn -1 into 4294967295.
    if (iLevel < 0 || iSizeKB < 0) return MMA_ERR_PARAM;
    return MMASetLog(static_cast<uint32_t>(iLevel), static_cast<uint32_t>(iSizeKB));
}

MMA_EXPORT int32_t MMAUpdateVIMOLogParams(int32_t iLevel, int32_t iSizeKB) { return MMAUpdateLogParams(iLevel, iSizeKB); }

MMA_EXPORT int32_t MMAFlushLog(void) {
    LogFlush();
    return MMA_OK;
}

MMA_EXPORT int32_t MMAGetVersion(char* pcVersion, uint32_t ulSize, char* pcSecond, uint32_t ulSecondSize) {
    if (pcVersion == nullptr || ulSize == 0) return MMA_ERR_PARAM;
    snprintf(pcVersion, ulSize, "%s", kVersion);
    // There is no second version to report, so a given buffer is set to an empty string rather
    // than left unset.
    if (pcSecond != nullptr && ulSecondSize > 0) pcSecond[0] = '\0';
    return MMA_OK;
}

// Replaces the pair at once, for events already queued too. A null function makes EventLoop drop
// events. A callback running at that moment still finishes with the old pair.
MMA_EXPORT int32_t MMASetCallback(PFN_MMA_EVENT pfnEvent, void* pUser) {
    std::lock_guard<std::mutex> hold(E().lock);
    E().eventFunc = pfnEvent;
    E().eventUser = pUser;
    return MMA_OK;
}

MMA_EXPORT int32_t MMADoVIMONotify(void* pvBody) {
    // The engine never asks the host to run work for it, so nothing that arrives here is ours.
    CA_LOG(kLogWarn, "notification body %s refused", pvBody == nullptr ? "(null)" : "of unknown origin");
    return MMA_ERR_PARAM;
}

MMA_EXPORT int32_t MMASetEnabeAudioEngine(uint32_t ulSwitch) {
    Config().enabled = ulSwitch != 0;
    return MMA_OK;
}

// ---- Channels ----

MMA_EXPORT int32_t MMAOpenChannel(void** phChannel) {
    if (phChannel == nullptr) return MMA_ERR_PARAM;
    std::lock_guard<std::mutex> hold(E().lock);
    if (!E().initialised) return MMA_ERR_STATE;
    // Takes the lowest free slot. Search and fill are under one lock, so two callers can't get the
    // same slot; with all 256 in use the answer is MMA_ERR_RESOURCE.
    for (uint32_t i = 0; i < kSlots; ++i) {
        Slot& s = E().channels[i];
        if (s.channel) continue;
        // Raised before the handle is made, so the handle carries the generation of this use.
        ++s.generation;
        s.channel = std::make_shared<Channel>(i);
        void* handle = MakeHandle(kKindChannel, i, s.generation);
        s.channel->SetHandle(handle);
        *phChannel = handle;
        CA_LOG(kLogInfo, "channel %u made", i);
        return MMA_OK;
    }
    return MMA_ERR_RESOURCE;
}

MMA_EXPORT int32_t MMAOpen(void* hChannel, tagMMAOPENPARAMS* pstParams, uint32_t ulSwitch) {
    if (pstParams == nullptr) return MMA_ERR_PARAM;
    std::shared_ptr<SocketPair> pair;
    {
        std::lock_guard<std::mutex> hold(E().lock);
        // The first handle that isn't null decides, and the second is not looked at. With neither
        // set, pair stays null when it is passed to the channel.
        for (void* pre : {pstParams->hLocalPreOpen, pstParams->hIcpPreOpen}) {
            if (pre == nullptr) continue;
            Slot* slot = SlotOf(pre, kKindPreOpen);
            if (slot == nullptr) return MMA_ERR_HANDLE;
            // A shared reference is taken, so MMAPostClose may release the table's entry without
            // closing the sockets under the channel being opened.
            pair = slot->pair;
            break;
        }
    }
    return WithChannel(__func__, hChannel, [&](Channel& c) {
        return c.Open(*pstParams, ulSwitch, pair);
    });
}

MMA_EXPORT int32_t MMAStart(void* hChannel, uint32_t ulSwitch) {
    return WithChannel(__func__, hChannel, [&](Channel& c) { return c.Start(ulSwitch); });
}

MMA_EXPORT int32_t MMAStop(void* hChannel, uint32_t ulSwitch) {
    return WithChannel(__func__, hChannel, [&](Channel& c) { return c.Stop(ulSwitch); });
}

MMA_EXPORT int32_t MMAClose(void* hChannel, uint32_t ulSwitch) {
    return WithChannel(__func__, hChannel, [&](Channel& c) { return c.Close(ulSwitch); });
}

MMA_EXPORT int32_t MMACloseChannel(void* hChannel) {
    std::shared_ptr<Channel> channel;
    {
        std::lock_guard<std::mutex> hold(E().lock);
        Slot* slot = SlotOf(hChannel, kKindChannel);
        if (slot == nullptr) return MMA_ERR_HANDLE;
        // Taken out of the table under the lock, so of two simultaneous closes only one shuts the
        // channel down and the other gets MMA_ERR_HANDLE. The shutdown itself runs after the lock
        // is released.
        channel = std::move(slot->channel);
        slot->channel.reset();
        ++slot->generation;
    }
    channel->Shutdown();
    CA_LOG(kLogInfo, "channel %u closed", channel->Slot());
    return MMA_OK;
}

MMA_EXPORT void MMAFreeAudioResource(void* hChannel) {
    if (FindChannel(hChannel)) MMACloseChannel(hChannel);
}

MMA_EXPORT int32_t MMAPreOpen(void** phPreOpen, tagMMAPREOPENPARAMS* pstParams) {
    if (phPreOpen == nullptr || pstParams == nullptr) return MMA_ERR_PARAM;
    // One byte longer than the 40 that are copied, so the text is terminated even when the field
    // is full.
    char addr[41] = {};
    memcpy(addr, pstParams->acAddr, 40);
    // The ports are bound before the lock is taken, so other calls don't wait for the search. If
    // no slot is found afterwards, the last reference goes away with the local pointer.
    std::shared_ptr<SocketPair> pair = BindPair(addr, pstParams->usPort, pstParams->ulPortRange);
    if (!pair) {
        CA_LOG(kLogError, "no free port pair on %s from %u within %u", MaskedAddr(addr).c_str(), pstParams->usPort,
               pstParams->ulPortRange);
        return MMA_ERR_NETWORK;
    }
    std::lock_guard<std::mutex> hold(E().lock);
    if (!E().initialised) return MMA_ERR_STATE;
    for (uint32_t i = 0; i < kSlots; ++i) {
        Slot& s = E().preOpens[i];
        if (s.pair) continue;
        ++s.generation;
        s.pair = pair;
        *phPreOpen = MakeHandle(kKindPreOpen, i, s.generation);
        // The port found within the range may differ from the one asked for, so the one in use is
        // written back.
        pstParams->usPort = pair->port;
        CA_LOG(kLogInfo, "pre-opened %s:%u", MaskedAddr(addr).c_str(), pair->port);
        return MMA_OK;
    }
    return MMA_ERR_RESOURCE;
}

// Gives up only the table's reference. A channel that kept the pair from MMAOpen goes on using it.
MMA_EXPORT int32_t MMAPostClose(void* hPreOpen) {
    std::lock_guard<std::mutex> hold(E().lock);
    Slot* slot = SlotOf(hPreOpen, kKindPreOpen);
    if (slot == nullptr) return MMA_ERR_HANDLE;
    slot->pair.reset();
    ++slot->generation;
    return MMA_OK;
}

MMA_EXPORT int32_t MMASetRemoteAddr(void* hChannel, tagMMATRANS* pstAddr) {
    if (pstAddr == nullptr) return MMA_ERR_PARAM;
    char addr[41] = {};
    memcpy(addr, pstAddr->acRemoteAddr, 40);
    return WithChannel(__func__, hChannel,
                       [&](Channel& c) { return c.SetRemote(addr, pstAddr->usRemoteRtpPort, pstAddr->usRemoteRtcpPort); });
}

MMA_EXPORT int32_t MMAModifyTrans(void* hChannel, tagMMATRANS* pstTrans) { return MMASetRemoteAddr(hChannel, pstTrans); }

MMA_EXPORT int32_t MMAUpdateChanParams(void* hChannel, tagMMAOPENPARAMS*) {
    if (!FindChannel(hChannel)) return MMA_ERR_HANDLE;
    return NotSupported(__func__);
}

MMA_EXPORT int32_t MMAGetChannel(void* hChannel, uint32_t* pulChannel) {
    if (pulChannel == nullptr) return MMA_ERR_PARAM;
    return WithChannel(__func__, hChannel, [&](Channel& c) {
        *pulChannel = c.Slot();
        return MMA_OK;
    });
}

MMA_EXPORT int32_t MMAMutePacket(void* hChannel, uint32_t ulMute) {
    return WithChannel(__func__, hChannel, [&](Channel& c) {
        c.SetMutePacket(ulMute != 0);
        return MMA_OK;
    });
}

MMA_EXPORT int32_t MMASetMixing(void* hChannel, uint32_t ulMixing) {
    return WithChannel(__func__, hChannel, [&](Channel& c) {
        c.SetMixing(ulMixing != 0);
        return MMA_OK;
    });
}

MMA_EXPORT int32_t MMASetAllDecParams(void* hChannel, uint32_t ulCount, tagMMADECPARAM* pstEntries) {
    if (ulCount > 0 && pstEntries == nullptr) return MMA_ERR_PARAM;
    if (ulCount > 64) return MMA_ERR_PARAM;
    std::vector<uint8_t> types;
    for (uint32_t i = 0; i < ulCount; ++i) {
        // RTP payload types have seven bits. The list is checked completely before the channel
        // sees it, so a bad entry changes nothing there.
        if (pstEntries[i].ulPayloadType > 127) return MMA_ERR_CODEC;
        types.push_back(static_cast<uint8_t>(pstEntries[i].ulPayloadType));
    }
    return WithChannel(__func__, hChannel, [&](Channel& c) { return c.SetDecoders(types); });
}

MMA_EXPORT int32_t MMASetLocalAudioLoop(void* hChannel, uint32_t ulEnable) {
    return WithChannel(__func__, hChannel, [&](Channel& c) {
        c.SetLocalLoop(ulEnable != 0);
        return MMA_OK;
    });
}

MMA_EXPORT int32_t MMASetRmtAudioLoop(void* hChannel, uint32_t ulType) {
    return WithChannel(__func__, hChannel, [&](Channel& c) {
        c.SetRemoteLoop(ulType != 0);
        return MMA_OK;
    });
}

MMA_EXPORT int32_t MMAResetOutputDevice(void* hChannel) {
    return WithChannel(__func__, hChannel, [&](Channel& c) { return c.ResetOutput(); });
}

MMA_EXPORT int32_t MMAGetChannelStatis(void* hChannel, tagMMACHANNELSTATIS* pstStatis) {
    if (pstStatis == nullptr) return MMA_ERR_PARAM;
    return WithChannel(__func__, hChannel, [&](Channel& c) {
        c.GetStatis(pstStatis);
        return MMA_OK;
    });
}

MMA_EXPORT int32_t MMAGetClockRate(void* hChannel, uint32_t* pulRate) {
    if (pulRate == nullptr) return MMA_ERR_PARAM;
    return WithChannel(__func__, hChannel, [&](Channel& c) {
        *pulRate = c.SendRate();
        return MMA_OK;
    });
}

MMA_EXPORT int32_t MMAGetIndex(uint32_t ulCallId, uint32_t, uint32_t, uint32_t) {
    std::lock_guard<std::mutex> hold(E().lock);
    // An id that is already registered succeeds even when the set is full, because it takes no new
    // place.
    if (E().indexes.count(ulCallId) == 0 && E().indexes.size() >= kSlots) return MMA_ERR_RESOURCE;
    E().indexes.insert(ulCallId);
    return MMA_OK;
}

MMA_EXPORT int32_t MMAReleaseIndex(uint32_t ulCallId) {
    std::lock_guard<std::mutex> hold(E().lock);
    // Releasing an id twice, or one never registered, gives MMA_ERR_PARAM.
    return E().indexes.erase(ulCallId) == 1 ? MMA_OK : MMA_ERR_PARAM;
}

// ---- SRTP ----

MMA_EXPORT int32_t MMAEnableSrtpInfo(void* hChannel, tagMMASRTPPARAMS* pstSrtp, uint32_t ulSend) {
    if (pstSrtp == nullptr) return MMA_ERR_PARAM;
    return WithChannel(__func__, hChannel, [&](Channel& c) { return c.EnableSrtp(*pstSrtp, ulSend != 0); });
}

MMA_EXPORT int32_t MMADisableSrtpSend(void* hChannel) {
    return WithChannel(__func__, hChannel, [&](Channel& c) { return c.DisableSrtp(true); });
}

MMA_EXPORT int32_t MMADisableSrtpRecv(void* hChannel) {
    return WithChannel(__func__, hChannel, [&](Channel& c) { return c.DisableSrtp(false); });
}

// ---- Codecs, devices and volumes ----

MMA_EXPORT int32_t MMAGetNumCodecs(uint32_t* pulCount) {
    if (pulCount == nullptr) return MMA_ERR_PARAM;
    *pulCount = 2;
    return MMA_OK;
}

MMA_EXPORT int32_t MMAGetCodecCaps(uint16_t usIndex, tagMMACODECCAPS* pstCaps) {
    if (pstCaps == nullptr || usIndex > 1) return MMA_ERR_PARAM;
    memset(pstCaps, 0, sizeof(*pstCaps));
    const bool alaw = usIndex == 1;
    pstCaps->usCodecNumber = usIndex;
    snprintf(pstCaps->acShortText, sizeof(pstCaps->acShortText), "%s", alaw ? "PCMA" : "PCMU");
    snprintf(pstCaps->acName, sizeof(pstCaps->acName), "%s", alaw ? "G711A" : "G711U");
    snprintf(pstCaps->acLongText, sizeof(pstCaps->acLongText), "ITU-T G.711 %s, 8000 Hz, 64 kbit/s",
             alaw ? "A-law" : "mu-law");
    // The static RTP payload type of the codec: 0 for PCMU and 8 for PCMA. The index of the codec
    // is a separate number, 0 or 1.
    pstCaps->aulWords[0] = alaw ? 8 : 0;
    pstCaps->aulWords[1] = 8;  // kHz
    pstCaps->aulWords[2] = 64; // kbit/s
    pstCaps->aulWords[3] = 20; // ms
    return MMA_OK;
}

MMA_EXPORT int32_t MMAGetNumDevices(uint32_t ulType, uint32_t* pulCount) {
    if (pulCount == nullptr || (ulType != MMA_DEVICE_INPUT && ulType != MMA_DEVICE_OUTPUT)) return MMA_ERR_PARAM;
    std::vector<SoundDevice> devices;
    int32_t ret = SoundList(ulType == MMA_DEVICE_INPUT, &devices);
    if (ret != MMA_OK) return ret;
    *pulCount = static_cast<uint32_t>(devices.size());
    return MMA_OK;
}

MMA_EXPORT int32_t MMAGetDeviceCaps(uint32_t ulType, uint32_t ulIndex, tagMMADEVICECAPS* pstCaps) {
    if (pstCaps == nullptr || (ulType != MMA_DEVICE_INPUT && ulType != MMA_DEVICE_OUTPUT)) return MMA_ERR_PARAM;
    std::vector<SoundDevice> devices;
    int32_t ret = SoundList(ulType == MMA_DEVICE_INPUT, &devices);
    if (ret != MMA_OK) return ret;
    // The list is fetched anew on each call, so an index is only good for as long as the set of
    // devices stays the same, and the count from an earlier call may be out of date.
    if (ulIndex >= devices.size()) return MMA_ERR_PARAM;
    memset(pstCaps, 0, sizeof(*pstCaps));
    snprintf(pstCaps->acName, sizeof(pstCaps->acName), "%s", devices[ulIndex].description.c_str());
    pstCaps->aulWords[0] = ulType;
    pstCaps->aulWords[1] = ulIndex;
    // The sound layer's own index of the device, which need not equal its position in this list.
    pstCaps->aulWords[3] = devices[ulIndex].index;
    return MMA_OK;
}

MMA_EXPORT int32_t MMAModifyDevice(void* hChannel, tagMMADEVICE* pstDevice) {
    if (pstDevice == nullptr) return MMA_ERR_PARAM;
    if (hChannel != nullptr) {
        return WithChannel(__func__, hChannel, [&](Channel& c) { return c.ModifyDevice(*pstDevice); });
    }
    // Every channel, and the defaults for channels opened later.
    std::vector<SoundDevice> devices;
    // Bit 1 of the mask selects the capture device and 0x1000 the playback device. An index whose
    // bit isn't set is not looked at, so it may hold anything.
    if (pstDevice->ulChangeMask & 1) {
        int32_t ret = SoundList(true, &devices);
        if (ret != MMA_OK) return ret;
        if (pstDevice->ulCaptureIndex >= devices.size()) return MMA_ERR_PARAM;
        std::lock_guard<std::mutex> hold(Config().deviceLock);
        // The name is stored rather than the position, as positions shift when devices come and
        // go.
        Config().captureDevice = devices[pstDevice->ulCaptureIndex].name;
    }
    if (pstDevice->ulChangeMask & 0x1000) {
        int32_t ret = SoundList(false, &devices);
        if (ret != MMA_OK) return ret;
        if (pstDevice->ulPlaybackIndex >= devices.size()) return MMA_ERR_PARAM;
        std::lock_guard<std::mutex> hold(Config().deviceLock);
        Config().playbackDevice = devices[pstDevice->ulPlaybackIndex].name;
    }
    int32_t result = MMA_OK;
    for (auto& c : AllChannels()) {
        int32_t ret = c->ModifyDevice(*pstDevice);
        // A channel that fails doesn't keep the others from being changed; the last error is what
        // the caller gets.
        if (ret != MMA_OK) result = ret;
    }
    return result;
}

MMA_EXPORT int32_t MMAModifyVolume(void* hChannel, tagMMAVOLUME* pstVolume) {
    if (pstVolume == nullptr) return MMA_ERR_PARAM;
    return WithChannel(__func__, hChannel, [&](Channel& c) { return c.ModifyVolume(*pstVolume); });
}

// These mutes work on the samples and leave the device alone: DeviceRecordLoop writes silence for
// the input one and PlayLocal for the output one.
MMA_EXPORT int32_t MMASetGlobalMute(uint32_t ulInMute, uint32_t ulOutMute, uint32_t) {
    Config().inMute = ulInMute != 0;
    Config().outMute = ulOutMute != 0;
    return MMA_OK;
}

MMA_EXPORT int32_t MMASetSpeakerVolume(uint32_t ulDevice, uint32_t ulVolume) {
    return SoundSetVolume(false, ulDevice, ulVolume);
}

MMA_EXPORT int32_t MMAGetSpeakerVolume(uint32_t ulDevice, uint32_t* pulVolume) {
    if (pulVolume == nullptr) return MMA_ERR_PARAM;
    return SoundGetVolume(false, ulDevice, pulVolume);
}

MMA_EXPORT int32_t MMASetMicrophoneVolume(uint32_t ulDevice, uint32_t ulVolume) {
    return SoundSetVolume(true, ulDevice, ulVolume);
}

MMA_EXPORT int32_t MMAGetMicrophoneVolume(uint32_t ulDevice, uint32_t* pulVolume) {
    if (pulVolume == nullptr) return MMA_ERR_PARAM;
    return SoundGetVolume(true, ulDevice, pulVolume);
}

MMA_EXPORT int32_t MMASetDeviceVolumeScale(uint32_t ulType, float fScale) {
    // Type 1 is the input and 2 the output. The finite test is needed because NaN compares false
    // with both limits and would slip through. A scale of 1 leaves the sound as it is and 0
    // silences it.
    if (!std::isfinite(fScale) || fScale < 0.0f || fScale > 10.0f || (ulType != 1 && ulType != 2)) return MMA_ERR_PARAM;
    (ulType == 1 ? Config().inScale : Config().outScale) = fScale;
    return MMA_OK;
}

MMA_EXPORT int32_t MMAGetDeviceVolumeScale(uint32_t ulType, float* pfScale) {
    if (pfScale == nullptr || (ulType != 1 && ulType != 2)) return MMA_ERR_PARAM;
    *pfScale = (ulType == 1 ? Config().inScale : Config().outScale).load();
    return MMA_OK;
}

namespace {

// Returns a copy made under the lock, so the name can't change while the sound layer works with
// it.
std::string Selected(bool input) {
    std::lock_guard<std::mutex> hold(Config().deviceLock);
    return input ? Config().captureDevice : Config().playbackDevice;
}

int32_t ReadMute(bool input, int32_t* out) {
    if (out == nullptr) return MMA_ERR_PARAM;
    bool mute = false;
    int32_t ret = SoundGetMute(input, Selected(input), &mute);
    // Written only on success; on an error the caller's value stays as it was.
    if (ret == MMA_OK) *out = mute ? 1 : 0;
    return ret;
}

} // namespace

MMA_EXPORT int32_t MMASetMicDevMute(int32_t iMute) { return SoundSetMute(true, Selected(true), iMute != 0); }
MMA_EXPORT int32_t MMASetSpkDevMute(int32_t iMute) { return SoundSetMute(false, Selected(false), iMute != 0); }

// Mutes what PlayLocal writes, from the next chunk on, whereas MMASetSpkDevMute mutes the selected
// device itself.
MMA_EXPORT int32_t MMASetWaveoutMute(int32_t iMute) {
    Config().waveoutMute = iMute != 0;
    return MMA_OK;
}

MMA_EXPORT int32_t MMAGetMicDevMute(int32_t* piMute) { return ReadMute(true, piMute); }
MMA_EXPORT int32_t MMAGetSpkDevMute(int32_t* piMute) { return ReadMute(false, piMute); }

MMA_EXPORT int32_t MMAGetWaveoutMute(int32_t* piMute) {
    if (piMute == nullptr) return MMA_ERR_PARAM;
    *piMute = Config().waveoutMute ? 1 : 0;
    return MMA_OK;
}

MMA_EXPORT int32_t MMAGetMicInputLevel(uint32_t* pulLevel) {
    if (pulLevel == nullptr) return MMA_ERR_PARAM;
    *pulLevel = Config().inputLevel;
    return MMA_OK;
}

MMA_EXPORT int32_t MMAGetSpeakerOutLevel(uint32_t* pulLevel) {
    if (pulLevel == nullptr) return MMA_ERR_PARAM;
    *pulLevel = Config().outputLevel;
    return MMA_OK;
}

MMA_EXPORT int32_t MMAGetDeviveStatus(uint32_t* pulStatus) {
    if (pulStatus == nullptr) return MMA_ERR_PARAM;
    std::vector<SoundDevice> sources, sinks;
    *pulStatus = 0;
    // Bit 1 stands for an input device and bit 2 for an output device, so 3 means both. A list
    // that can't be read counts as empty, and the call still returns MMA_OK.
    if (SoundList(true, &sources) == MMA_OK && !sources.empty()) *pulStatus |= 1;
    if (SoundList(false, &sinks) == MMA_OK && !sinks.empty()) *pulStatus |= 2;
    return MMA_OK;
}

MMA_EXPORT int32_t MMAGetAudioMode(uint32_t* pulMode) {
    if (pulMode == nullptr) return MMA_ERR_PARAM;
    *pulMode = 0;
    return MMA_OK;
}

MMA_EXPORT int32_t MMASetAudioPlayDelay(int32_t iDelayMs) {
    if (iDelayMs < 0 || iDelayMs > 500) return MMA_ERR_PARAM;
    Config().playDelayMs = static_cast<uint32_t>(iDelayMs);
    return MMA_OK;
}

MMA_EXPORT int32_t MMASetJitBufParams(tagMEDIA_S_JITBUF_PARAMS* pstParams) {
    if (pstParams == nullptr) return MMA_ERR_PARAM;
    // The values come in the order minimum, maximum, start.
    const uint32_t minMs = pstParams->aulValue[0], maxMs = pstParams->aulValue[1], startMs = pstParams->aulValue[2];
    // Holds 20 <= min <= start <= max <= 1000, all in ms. {40, 200, 60} is accepted and {40, 200,
    // 220} refused, because the start lies above the maximum. Nothing is stored unless all of it
    // holds.
    if (minMs < 20 || maxMs > 1000 || minMs > startMs || startMs > maxMs) return MMA_ERR_PARAM;
    Config().jitterMinMs = minMs;
    Config().jitterMaxMs = maxMs;
    Config().jitterStartMs = startMs;
    return MMA_OK;
}

// ---- Sound files and recording ----

MMA_EXPORT int32_t MMAPlayFile(uint32_t* pulHandle, tagMMAPLAYFILE* pstFile) {
    return StartPlay(__func__, pulHandle, pstFile, false);
}

MMA_EXPORT int32_t MMAPlayFileEx(uint32_t* pulHandle, tagMMAPLAYFILE* pstFile) {
    return StartPlay(__func__, pulHandle, pstFile, true);
}

MMA_EXPORT int32_t MMARecordStart(void* hChannel, tagMMARECORDPARAMS* pstRecord) {
    if (pstRecord == nullptr) return MMA_ERR_PARAM;
    static_assert(sizeof(MediaAudioRecordParams) == sizeof(tagMMARECORDPARAMS), "recording record");
    MediaAudioRecordParams record;
    // The host's record is copied into the type whose fields are used here. The two are separate
    // types, so the assertion above ties their sizes together for the copy.
    memcpy(&record, pstRecord, sizeof(record));
    const std::string file(record.acFileName, strnlen(record.acFileName, sizeof(record.acFileName)));
    return WithChannel(__func__, hChannel, [&](Channel& c) { return c.StartRecord(file, record.uiSwitch); });
}

MMA_EXPORT int32_t MMARecordStop(void* hChannel) {
    return WithChannel(__func__, hChannel, [&](Channel& c) { return c.StopRecord(); });
}

MMA_EXPORT int32_t MMARecordPause(void* hChannel, uint32_t ulPause) {
    return WithChannel(__func__, hChannel, [&](Channel& c) { return c.PauseRecord(ulPause != 0); });
}

MMA_EXPORT int32_t MMARecordFileEx(uint32_t ulIndex, const char* pcFile, const char* pcCodec, uint32_t ulFrequency,
                                   int32_t, uint32_t, uint32_t) {
    Engine& e = E();
    // No file name means stop the recording of that device. Stopping one that isn't running counts
    // as success.
    if (pcFile == nullptr) {
        std::shared_ptr<DeviceRecorder> rec;
        {
            std::lock_guard<std::mutex> hold(e.lock);
            auto it = e.deviceRecorders.find(ulIndex);
            if (it == e.deviceRecorders.end()) return MMA_OK;
            rec = it->second;
            e.deviceRecorders.erase(it);
        }
        // The order is stop, join, close: the writer may only be closed once the loop can no
        // longer write to it.
        rec->stop = true;
        if (rec->thread.joinable()) rec->thread.join();
        rec->writer.Close();
        return MMA_OK;
    }
    if (pcCodec != nullptr && pcCodec[0] != '\0' && strcmp(pcCodec, "G711A") != 0 && strcmp(pcCodec, "G711U") != 0 &&
        strcmp(pcCodec, "PCMA") != 0 && strcmp(pcCodec, "PCMU") != 0) {
        return MMA_ERR_CODEC;
    }
    // Zero means the default; the one other accepted rate is the one the recorder works at, since
    // nothing is resampled here.
    if (ulFrequency != 0 && ulFrequency != kRate) return MMA_ERR_PARAM;
    std::vector<SoundDevice> devices;
    int32_t ret = SoundList(true, &devices);
    if (ret != MMA_OK) return ret;
    if (ulIndex >= devices.size()) return MMA_ERR_PARAM;
    auto rec = std::make_shared<DeviceRecorder>();
    if (!rec->writer.Open(pcFile, kRate)) return MMA_ERR_FILE;
    ret = rec->stream.Open(true, devices[ulIndex].name, kRate, 1, 20);
    if (ret != MMA_OK) return ret;
    {
        std::lock_guard<std::mutex> hold(e.lock);
        // One recording per device position. The check and the insert share one lock, so two
        // simultaneous starts can't both take the entry.
        if (e.deviceRecorders.count(ulIndex) != 0) return MMA_ERR_STATE;
        e.deviceRecorders[ulIndex] = rec;
    }
    rec->thread = std::thread(DeviceRecordLoop, rec);
    return MMA_OK;
}

// ---- Network settings ----

MMA_EXPORT int32_t MMASetNetInterval(uint32_t ulIntervalMs) {
    if (ulIntervalMs < 1000 || ulIntervalMs > 60000) return MMA_ERR_PARAM;
    Config().intervalMs = ulIntervalMs;
    return MMA_OK;
}

MMA_EXPORT void MMASetSendQos(uint32_t ulDscp) {
    // The DSCP field has six bits, hence 63. The function returns nothing, so a larger value is
    // ignored without a sign to the caller.
    if (ulDscp > 63) return;
    Config().dscp = ulDscp;
    for (auto& c : AllChannels()) c->ApplyDscp(ulDscp);
}

namespace {

// Stores a setting under the engine lock. The index isn't checked; callers pass constants that lie
// within the array.
int32_t Keep(int index, uint32_t value) {
    std::lock_guard<std::mutex> hold(E().lock);
    E().kept[index] = value;
    return MMA_OK;
}

} // namespace

MMA_EXPORT int32_t MMASetNetworkType(uint32_t ulType) { return Keep(0, ulType); }
MMA_EXPORT int32_t MMASetLinkType(uint32_t ulType) { return Keep(1, ulType); }
MMA_EXPORT int32_t MMASetRtpBwLimitMode(uint32_t ulMode) { return Keep(2, ulMode); }
MMA_EXPORT int32_t MMASetCloseWait(int32_t iWait) { return Keep(3, static_cast<uint32_t>(iWait)); }

MMA_EXPORT int32_t MMASetSendEmptyAudioPktEnable(uint32_t ulEnable) {
    Config().emptyPackets = ulEnable != 0;
    return MMA_OK;
}

MMA_EXPORT int32_t MMASetAudioPktRedNumInGrell(tagMedia_S_AUDIO_PKT_RED_NUM_GRELL* pstRed) {
    if (pstRed == nullptr) return MMA_ERR_PARAM;
    std::lock_guard<std::mutex> hold(E().lock);
    E().red = *pstRed;
    return MMA_OK;
}

MMA_EXPORT int32_t MMAGetAudioPktRedNumInGrell(tagMedia_S_AUDIO_PKT_RED_NUM_GRELL* pstRed) {
    if (pstRed == nullptr) return MMA_ERR_PARAM;
    std::lock_guard<std::mutex> hold(E().lock);
    *pstRed = E().red;
    return MMA_OK;
}

MMA_EXPORT int32_t MMASetQosInfo(tagMMAQOSINFO* pstQosInfo) {
    // Zero is allowed for the score since it means no change here. The finite test keeps NaN out,
    // which both comparisons would let pass.
    if (pstQosInfo == nullptr || !std::isfinite(pstQosInfo->fMos) || pstQosInfo->fMos < 0.0f || pstQosInfo->fMos > 5.0f) {
        return MMA_ERR_PARAM;
    }
    Settings& c = Config();
    // Held over all the assignments, so a reader that takes the same lock sees either the old set
    // of limits or the new one.
    std::lock_guard<std::mutex> hold(c.qosLock);
    c.qosNotify = pstQosInfo->uiNotify != 0;
    // In all fields but uiNotify zero keeps the present value. The interval comes in seconds, is
    // raised to at least 5 and is stored in ms: 3 becomes 5000 and 10 becomes 10000.
    if (pstQosInfo->uiInterval != 0) c.qosIntervalMs = std::max<uint32_t>(pstQosInfo->uiInterval, 5) * 1000;
    if (pstQosInfo->fMos != 0.0f) c.qosMos = pstQosInfo->fMos;
    if (pstQosInfo->uiLost != 0) c.qosLost = pstQosInfo->uiLost;
    if (pstQosInfo->uiNetLost != 0) c.qosNetLost = pstQosInfo->uiNetLost;
    if (pstQosInfo->uiDelay != 0) c.qosDelay = pstQosInfo->uiDelay;
    if (pstQosInfo->uiJitter != 0) c.qosJitter = pstQosInfo->uiJitter;
    return MMA_OK;
}

MMA_EXPORT int32_t MMAInitTunnel(const char*, uint32_t ulType) {
    return ulType == 0 ? MMA_OK : NotSupported(__func__);
}

// ---- Not supported ----

#define MMA_NOT_SUPPORTED(name, params) \
    MMA_EXPORT int32_t name params { return NotSupported(#name); }

// Each entry becomes an exported function that logs its own name and returns
// MMA_ERR_NOT_SUPPORTED, so a host that looks up the symbol finds it and gets a clear answer. The
// parameters have no names because they are not read, and output pointers are left unwritten.
// Supporting one means removing its entry here, or the name would be defined twice.
MMA_NOT_SUPPORTED(MMAGrellInitSubTunnel, (void))
MMA_NOT_SUPPORTED(MMAGrellUninitSubTunnel, (void))
MMA_NOT_SUPPORTED(MMAGrellBindSubTunnel, (int32_t))
MMA_NOT_SUPPORTED(MMASetRecvMultiplexMode, (uint32_t, uint32_t, uint32_t))
MMA_NOT_SUPPORTED(MMASetMultiplexMode, (uint32_t))
MMA_NOT_SUPPORTED(MMASetClientKeepAlive, (uint32_t, uint32_t, uint32_t, void*))
MMA_NOT_SUPPORTED(MMAEnableSecsInfo, (void*, int32_t, tagMMASECSPARAMS*, uint32_t))
MMA_NOT_SUPPORTED(MMAEnableChipEncrypt, (uint32_t))
MMA_NOT_SUPPORTED(MMAConnectTC, (const char*, int32_t*))
MMA_NOT_SUPPORTED(MMADisConnectTC, (void))
MMA_NOT_SUPPORTED(MMAGetTCLog, (void))
MMA_NOT_SUPPORTED(MMAGetIPAddr, (char*, uint16_t*))
MMA_NOT_SUPPORTED(MMAOpenMutiCast, (void*))
MMA_NOT_SUPPORTED(MMAAddMutiCast, (tagMMATRANS*))
MMA_NOT_SUPPORTED(MMARemoveMutiCast, (tagMMATRANS*))
MMA_NOT_SUPPORTED(MMASelectMutiCast, (tagMMATRANS*, uint32_t))
MMA_NOT_SUPPORTED(MMACloseMutiCast, (void))
MMA_NOT_SUPPORTED(MMASetMutiCastTimeout, (tagMMATRANS*, uint32_t))
MMA_NOT_SUPPORTED(MMASetMutiCastCodec, (void*))
MMA_NOT_SUPPORTED(MMASetOpenSLESMode, (int32_t))
MMA_NOT_SUPPORTED(MMASetAecParams, (void*))
MMA_NOT_SUPPORTED(MMASetAnr, (uint32_t, uint16_t, uint16_t))
MMA_NOT_SUPPORTED(MMASetUpEqParams, (tagAUDIOEQCONFIG*))
MMA_NOT_SUPPORTED(MMAGetUpEqParams, (tagAUDIOEQCONFIG*))
MMA_NOT_SUPPORTED(MMASetDownEqParams, (tagAUDIOEQCONFIG*))
MMA_NOT_SUPPORTED(MMAGetDownEqParams, (tagAUDIOEQCONFIG*))
MMA_NOT_SUPPORTED(MMASetH460Type, (uint32_t))
MMA_NOT_SUPPORTED(MMATriggerDTMF, (void*, uint32_t, uint32_t))
MMA_NOT_SUPPORTED(MMAStartDevicetoPlayPCM, (uint32_t, void*))
MMA_NOT_SUPPORTED(MMASetRouting, (int32_t))
MMA_NOT_SUPPORTED(MMAGetRouting, (int32_t*))
MMA_NOT_SUPPORTED(MMASetInputRoute, (uint32_t))
MMA_NOT_SUPPORTED(MMAGetInputRoute, (uint32_t*))
MMA_NOT_SUPPORTED(MMASetOutputRoute, (uint32_t))
MMA_NOT_SUPPORTED(MMAGetOutputRoute, (uint32_t*))
MMA_NOT_SUPPORTED(MMASetOutSoundChannel, (uint32_t))
MMA_NOT_SUPPORTED(MMAPlayFileConf, (tagMMAPLAYFILE*))
MMA_NOT_SUPPORTED(MMAPausePlayFileConf, (uint32_t))
MMA_NOT_SUPPORTED(MMAStopPlayFileConf, (void))
MMA_NOT_SUPPORTED(MMASetConfMute, (void*, uint32_t))
MMA_NOT_SUPPORTED(MMASetChannelUpMix, (void*, uint32_t))
MMA_NOT_SUPPORTED(MMASetChannelDownMix, (void*, uint32_t))
MMA_NOT_SUPPORTED(MMASetAudioFec, (void*, uint32_t))
MMA_NOT_SUPPORTED(MMASetRedunLevel, (uint32_t))
MMA_NOT_SUPPORTED(MMASetTouseRedPtValueSwitch, (uint32_t))
MMA_NOT_SUPPORTED(MMAEnableUpDownSpeed, (uint32_t))
MMA_NOT_SUPPORTED(MMASetEnableECPkt, (uint32_t))
MMA_NOT_SUPPORTED(MMASetNetAte, (int32_t))
MMA_NOT_SUPPORTED(MMAEnableAutoTest, (uint32_t))
MMA_NOT_SUPPORTED(MMASetCHRCollectDuration, (uint32_t))
MMA_NOT_SUPPORTED(MMASetRecordCallBack, (void*))
MMA_NOT_SUPPORTED(MMARecordEx, (void*))
