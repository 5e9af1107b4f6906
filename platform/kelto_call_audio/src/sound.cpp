/*
 * Handles sound devices through PulseAudio in two separate ways. Listing, volume, mute and change
 * notices share one asynchronous connection with its own thread, while SoundStream moves samples
 * over blocking pa_simple streams that use none of that state. A request builds a Locked, which
 * takes the mutex, connects if necessary and locks the main loop. It then starts an operation and
 * sleeps in Await until a callback on the loop thread signals. The mutex is always taken before
 * the loop lock, and the callbacks here take neither.
 */
#include "sound.h"

#include <pulse/pulseaudio.h>
#include <pulse/simple.h>
#include <time.h>

#include <mutex>

#include "kelto_call_audio.h"
#include "log.h"
#include "system_sound/pulse_loop_lock.h"

namespace callaudio {

namespace {

using system_sound::InLoop;
using system_sound::LoopLock;
using system_sound::LoopLockTaken;
using system_sound::LoopUnlock;
using system_sound::LoopWait;

// One connection to the server with its own thread, made on first use.
struct Server {
    std::mutex lock; // one request at a time
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    // Disconnect leaves this in place, so a watcher keeps getting notices after a reconnect.
    std::function<void(bool)> onChange;
    bool subscribed = false;
};

Server& S() {
    static Server server;
    return server;
}

// Wakes the wait in Connect, which then reads the new state itself; userdata is the loop.
void ContextState(pa_context*, void* userdata) {
    InLoop in;
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(userdata), 0);
}

// A handler must not call the request functions from here: they wait for replies that only this
// thread can deliver.
void Subscription(pa_context*, pa_subscription_event_type_t type, uint32_t, void*) {
    InLoop in;
    const unsigned facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const unsigned kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    if (kind == PA_SUBSCRIPTION_EVENT_CHANGE) return; // volume and port changes are not device changes
    // Runs on the server thread, which holds the main-loop lock; onChange only queues an event.
    if (S().onChange && (facility == PA_SUBSCRIPTION_EVENT_SOURCE || facility == PA_SUBSCRIPTION_EVENT_SINK)) {
        // True stands for an input (source), false for an output (sink).
        S().onChange(facility == PA_SUBSCRIPTION_EVENT_SOURCE);
    }
}

// Takes a half-built server too, since Connect calls it on its failure paths. The caller holds
// s.lock but not the loop lock: stopping waits for the thread to end, and that thread may need the
// lock. Only then can the context and, after it, the loop it runs on be released.
void Disconnect(Server& s) {
    if (s.loop == nullptr) return;
    pa_threaded_mainloop_stop(s.loop);
    LoopLockTaken();  // the loop thread has ended: what its callbacks did is ordered before what follows
    if (s.context != nullptr) {
        pa_context_disconnect(s.context);
        pa_context_unref(s.context);
    }
    pa_threaded_mainloop_free(s.loop);
    s.loop = nullptr;
    s.context = nullptr;
    s.subscribed = false;
}

// Connects when not connected; caller holds s.lock. False (logged) when the server cannot be reached in 3 s.
bool Connect(Server& s) {
    // A context that failed or was terminated, for example by a server restart, does not pass this
    // test and is rebuilt from nothing.
    if (s.context != nullptr && pa_context_get_state(s.context) == PA_CONTEXT_READY) return true;
    Disconnect(s);
    s.loop = pa_threaded_mainloop_new();
    if (s.loop == nullptr) return false;
    s.context = pa_context_new(pa_threaded_mainloop_get_api(s.loop), "kelto_call_audio");
    if (s.context == nullptr || pa_threaded_mainloop_start(s.loop) < 0) {
        Disconnect(s);
        return false;
    }
    // The thread already runs, so from here on the context is touched only under the loop lock.
    LoopLock(s.loop);
    // Set before connecting so that no state change goes unsignalled.
    pa_context_set_state_callback(s.context, ContextState, s.loop);
    // With NOAUTOSPAWN a missing server is reported as a failure and not started by the library.
    bool ok = pa_context_connect(s.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
    timespec start {};
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (ok) {
        pa_context_state_t state = pa_context_get_state(s.context);
        if (state == PA_CONTEXT_READY) break;
        // The good states include the steps on the way to ready; failed and terminated end the
        // attempt.
        if (!PA_CONTEXT_IS_GOOD(state)) {
            ok = false;
            break;
        }
        timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec - start.tv_sec > 3) {
            ok = false;
            break;
        }
        LoopWait(s.loop);
    }
    if (ok) {
        pa_context_set_subscribe_callback(s.context, Subscription, nullptr);
        pa_operation* op = pa_context_subscribe(
            s.context, static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE),
            nullptr, nullptr);
        // Gives up only our reference; the subscription goes on without being awaited.
        if (op != nullptr) pa_operation_unref(op);
    }
    LoopUnlock(s.loop);
    if (!ok) {
        CA_LOG(kLogError, "sound server not reachable");
        // Done after LoopUnlock, because Disconnect must not run with the loop lock held.
        Disconnect(s);
    }
    return ok;
}

// Waits for an operation with the loop locked.
void Await(Server& s, pa_operation* op) {
    // The library returns null when a request cannot be started, and there is nothing to wait for
    // then.
    if (op == nullptr) return;
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) LoopWait(s.loop);
    // The state is tested in a loop because one signal serves all callbacks, so a wake-up may
    // belong to something else, such as a context state change. If the connection drops, the
    // operation is cancelled, which ends the loop too.
    pa_operation_unref(op);
}

// Lives on the stack of ListLocked, which is sound because Await returns only when the operation
// no longer runs. The volumes and mutes pointers may be null when the caller has no use for them;
// otherwise their entries match devices position by position.
struct ListJob {
    std::vector<SoundDevice>* devices;
    std::vector<pa_cvolume>* volumes;
    std::vector<int>* mutes;
    pa_threaded_mainloop* loop;
};

// Source and sink records are different types with the same field names, so one template serves
// both.
template <class Info>
void ListOne(const Info* info, int eol, void* userdata) {
    InLoop in;
    ListJob* job = static_cast<ListJob*>(userdata);
    // Called once per device with eol 0, then once more with a non-zero eol for the end of the
    // list or an error. Only that last call wakes the waiter.
    if (eol != 0 || info == nullptr) {
        pa_threaded_mainloop_signal(job->loop, 0);
        return;
    }
    SoundDevice d;
    // The record belongs to the library and is valid only during the callback, so its strings are
    // copied.
    d.name = info->name != nullptr ? info->name : "";
    d.description = info->description != nullptr ? info->description : d.name;
    d.index = info->index;
    job->devices->push_back(d);
    if (job->volumes != nullptr) job->volumes->push_back(info->volume);
    if (job->mutes != nullptr) job->mutes->push_back(info->mute);
}

void SourceInfo(pa_context*, const pa_source_info* info, int eol, void* userdata) { ListOne(info, eol, userdata); }
void SinkInfo(pa_context*, const pa_sink_info* info, int eol, void* userdata) { ListOne(info, eol, userdata); }

// Lists with the server's lock held by the caller (s.lock and the loop lock).
void ListLocked(Server& s, bool input, std::vector<SoundDevice>* devices, std::vector<pa_cvolume>* volumes,
                std::vector<int>* mutes) {
    ListJob job{devices, volumes, mutes, s.loop};
    pa_operation* op = input ? pa_context_get_source_info_list(s.context, SourceInfo, &job)
                             : pa_context_get_sink_info_list(s.context, SinkInfo, &job);
    Await(s, op);
}

void Done(pa_context*, int, void* userdata) {
    InLoop in;
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(userdata), 0);
}

struct ServerInfoJob {
    std::string source;
    std::string sink;
    pa_threaded_mainloop* loop;
};

// On failure info is null and both names stay empty; the waiter is woken either way.
void ServerInfo(pa_context*, const pa_server_info* info, void* userdata) {
    InLoop in;
    ServerInfoJob* job = static_cast<ServerInfoJob*>(userdata);
    if (info != nullptr) {
        job->source = info->default_source_name != nullptr ? info->default_source_name : "";
        job->sink = info->default_sink_name != nullptr ? info->default_sink_name : "";
    }
    pa_threaded_mainloop_signal(job->loop, 0);
}

// Holds the connection for one request. The mutex is a member, so it is taken before the
// constructor body runs and released after the destructor body, which keeps the loop lock nested
// inside it. When ok() is false only the mutex is held and S().loop must not be used.
class Locked {
public:
    Locked() : m_hold(S().lock) {
        m_ok = Connect(S());
        if (m_ok) LoopLock(S().loop);
    }
    ~Locked() {
        if (m_ok) LoopUnlock(S().loop);
    }
    bool ok() const { return m_ok; }

private:
    std::lock_guard<std::mutex> m_hold;
    bool m_ok = false;
};

} // namespace

int32_t SoundList(bool input, std::vector<SoundDevice>* devices) {
    Locked held;
    if (!held.ok()) return MMA_ERR_DEVICE;
    // Cleared only once connected, so MMA_ERR_DEVICE leaves the caller's list as it was.
    devices->clear();
    ListLocked(S(), input, devices, nullptr, nullptr);
    return MMA_OK;
}

namespace {

// The device at listIndex and its volume, with the server's lock held by the caller; MMA_ERR_PARAM beyond the list.
int32_t DeviceAt(bool input, uint32_t listIndex, SoundDevice* device, pa_cvolume* volume) {
    std::vector<SoundDevice> devices;
    std::vector<pa_cvolume> volumes;
    ListLocked(S(), input, &devices, &volumes, nullptr);
    // listIndex is a position in a list fetched anew on every call, not the server's own
    // device.index. A device that comes or goes can therefore shift which one a given position
    // means.
    if (listIndex >= devices.size()) return MMA_ERR_PARAM;
    *device = devices[listIndex];
    *volume = volumes[listIndex];
    return MMA_OK;
}

} // namespace

int32_t SoundSetVolume(bool input, uint32_t listIndex, uint32_t percent) {
    if (percent > 100) return MMA_ERR_PARAM;
    Locked held;
    if (!held.ok()) return MMA_ERR_DEVICE;
    SoundDevice device;
    pa_cvolume v;
    if (DeviceAt(input, listIndex, &device, &v) != MMA_OK) return MMA_ERR_PARAM;
    // The volume read from the device supplies the channel count, and all channels get the same
    // level. With PA_VOLUME_NORM at 65536, 50 percent gives 32768.
    pa_cvolume_set(&v, v.channels, static_cast<pa_volume_t>(uint64_t{PA_VOLUME_NORM} * percent / 100));
    pa_operation* op =
        input ? pa_context_set_source_volume_by_index(S().context, device.index, &v, Done, S().loop)
              : pa_context_set_sink_volume_by_index(S().context, device.index, &v, Done, S().loop);
    Await(S(), op);
    return MMA_OK;
}

int32_t SoundGetVolume(bool input, uint32_t listIndex, uint32_t* percent) {
    Locked held;
    if (!held.ok()) return MMA_ERR_DEVICE;
    SoundDevice device;
    pa_cvolume v;
    if (DeviceAt(input, listIndex, &device, &v) != MMA_OK) return MMA_ERR_PARAM;
    // Half the divisor is added to round to nearest, which undoes the truncation when setting: 33
    // percent is stored as 21626, and plain division would read it back as 32. A device amplified
    // beyond the norm gives more than 100.
    const pa_volume_t avg = pa_cvolume_avg(&v);
    *percent = static_cast<uint32_t>((uint64_t{avg} * 100 + PA_VOLUME_NORM / 2) / PA_VOLUME_NORM);
    return MMA_OK;
}

namespace {

// An empty name means the server's default device, which is asked for each time because it can
// change. The caller must have a Locked that is ok, since this waits on the loop. The result is
// empty when the server gives no name.
std::string DeviceName(bool input, const std::string& name) {
    if (!name.empty()) return name;
    ServerInfoJob job{"", "", S().loop};
    Await(S(), pa_context_get_server_info(S().context, ServerInfo, &job));
    return input ? job.source : job.sink;
}

} // namespace

int32_t SoundSetMute(bool input, const std::string& name, bool mute) {
    Locked held;
    if (!held.ok()) return MMA_ERR_DEVICE;
    const std::string device = DeviceName(input, name);
    if (device.empty()) return MMA_ERR_DEVICE;
    pa_operation* op =
        input ? pa_context_set_source_mute_by_name(S().context, device.c_str(), mute ? 1 : 0, Done, S().loop)
              : pa_context_set_sink_mute_by_name(S().context, device.c_str(), mute ? 1 : 0, Done, S().loop);
    Await(S(), op);
    return MMA_OK;
}

int32_t SoundGetMute(bool input, const std::string& name, bool* mute) {
    Locked held;
    if (!held.ok()) return MMA_ERR_DEVICE;
    const std::string device = DeviceName(input, name);
    std::vector<SoundDevice> devices;
    std::vector<int> mutes;
    // Mute is read from the full list, and the name has to match exactly; a device that is gone
    // ends in MMA_ERR_DEVICE.
    ListLocked(S(), input, &devices, nullptr, &mutes);
    for (size_t i = 0; i < devices.size(); ++i) {
        if (devices[i].name == device) {
            *mute = mutes[i] != 0;
            return MMA_OK;
        }
    }
    return MMA_ERR_DEVICE;
}

void SoundWatch(std::function<void(bool input)> onChange) {
    Server& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    // Subscription reads onChange on the loop thread without s.lock, so the swap needs the loop
    // lock as well. Without a loop no callback can run.
    if (s.loop != nullptr) LoopLock(s.loop);
    s.onChange = std::move(onChange);
    if (s.loop != nullptr) LoopUnlock(s.loop);
}

// Not final: the next request connects again, and the watcher is still set.
void SoundShutdown() {
    Server& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    Disconnect(s);
}

int32_t SoundStream::Open(bool capture, const std::string& device, uint32_t rate, uint32_t channels, uint32_t frameMs) {
    // A stream still open is closed first, which for play-back waits until its queued sound has
    // been heard.
    Close();
    pa_sample_spec spec;
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = rate;
    spec.channels = static_cast<uint8_t>(channels);
    // Bytes in one frame of 16-bit samples: 48000 Hz, one channel and 20 ms give 1920, so the
    // play-back target below is 7680.
    const uint32_t frameBytes = rate * channels * 2 * frameMs / 1000;
    pa_buffer_attr attr;
    // The value -1 leaves a setting to the server.
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    // A short capture fragment keeps the delay down; play-back keeps three frames ahead of the device.
    attr.fragsize = frameBytes;
    attr.tlength = frameBytes * 4;
    int error = 0;
    m_stream = pa_simple_new(nullptr, "kelto_call_audio", capture ? PA_STREAM_RECORD : PA_STREAM_PLAYBACK,
                             device.empty() ? nullptr : device.c_str(), capture ? "capture" : "play-back", &spec,
                             nullptr, &attr, &error);
    m_capture = capture;
    if (m_stream == nullptr) {
        CA_LOG(kLogError, "%s stream on '%s' failed: %s", capture ? "capture" : "play-back", device.c_str(),
               pa_strerror(error));
        return MMA_ERR_DEVICE;
    }
    return MMA_OK;
}

// Blocks until count samples have arrived. The count covers all channels together, two bytes each;
// a closed stream gives false.
bool SoundStream::Read(int16_t* samples, size_t count) {
    int error = 0;
    return m_stream != nullptr && pa_simple_read(m_stream, samples, count * 2, &error) >= 0;
}

bool SoundStream::Write(const int16_t* samples, size_t count) {
    int error = 0;
    return m_stream != nullptr && pa_simple_write(m_stream, samples, count * 2, &error) >= 0;
}

// The quick way to end: queued play-back is thrown away, where Close lets it finish.
void SoundStream::Discard() {
    if (m_stream == nullptr) return;
    int error = 0;
    if (!m_capture) pa_simple_flush(m_stream, &error);
    pa_simple_free(m_stream);
    m_stream = nullptr;
}

void SoundStream::Close() {
    if (m_stream == nullptr) return;
    if (!m_capture) {
        int error = 0;
        // Waits for the queued sound to be played, so it can block for about as long as the buffer
        // holds. Draining has no meaning for a capture stream.
        pa_simple_drain(m_stream, &error);
    }
    pa_simple_free(m_stream);
    m_stream = nullptr;
}

} // namespace callaudio
