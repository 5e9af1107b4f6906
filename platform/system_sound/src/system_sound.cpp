// The sound devices over libpulse: one threaded main loop per context for queries and the default-output watch;
// record streams through the blocking simple interface, addressed to the server the context reached so that
// none ever spawns a server of its own. A stereo stream of a surround input is recorded whole and folded here.
#include "system_sound/system_sound.h"
#include "system_sound/pulse_loop_lock.h"

#include <pulse/pulseaudio.h>
#include <pulse/simple.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

// The connection that every query and the watch share. The loop thread runs libpulse's callbacks
// with the loop's lock held, so a caller that takes the same lock may use ctx and the watch fields
// without meeting a callback half way. The strings live as long as the struct, which ss_close
// deletes only after the loop thread has ended.
struct ss_context {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* ctx = nullptr;
    // The address that ss_open really reached, empty when libpulse reports none. ss_record_open
    // copies it under the lock and hands it to the stream's own connection, so that devices looked
    // up here are recorded from the same server.
    std::string server;
    // The watch; read and written only under the loop's lock.
    ss_default_output_fn watchFn = nullptr;
    void* watchUser = nullptr;
    // The name last reported, or the one in force when the watch began. OnDefaultServerInfo
    // compares against it, since the events it follows also come for changes that leave the
    // default output as it was.
    std::string lastDefault;
};

// A hold borrows its context: closing it takes that context's loop lock, so the context must still
// exist then.
struct ss_hold {
    ss_context* context = nullptr;
    pa_stream* stream = nullptr;
};

// A record stream has its own connection through pa_simple and shares nothing with the context
// after opening, so reads take no loop lock. The struct has no lock of its own, and a read changes
// both position and the recorded buffer.
struct ss_record {
    pa_simple* simple = nullptr;
    // What the caller receives. When the stream is folded this differs from what the server sends:
    // spec may say two channels of S16 while six channels of float arrive.
    ss_stream_spec spec{};
    std::string input;
    // Bytes of one delivered frame, not of a recorded one: 4 for S16 stereo, even when the input
    // is recorded as six floats (24 bytes) and folded.
    uint32_t frameBytes = 0;
    // The number of frames handed out so far. A read reports it before adding its own frames, so
    // reads of 480 frames give 0, 480, 960.
    uint64_t position = 0;
    // A fold: each recorded channel's share of the left and the right (none: the server delivers the stream as
    // asked).
    std::vector<float> foldLeft;
    std::vector<float> foldRight;
    std::vector<float> recorded;  // one block of the input's own float frames
};

namespace {

using system_sound::InLoop;
using system_sound::LoopLockGiven;
using system_sound::LoopLockTaken;

// The lock is released while waiting, so other callers and callbacks may run in between. Whatever
// was read under the lock before the call has to be read again after it.
void LoopWait(ss_context* c) { system_sound::LoopWait(c->loop); }

// Only samples in the machine's own byte order map to a format. On a little-endian machine
// big-endian S16 becomes SS_FORMAT_OTHER, as do packed 24-bit samples.
int FromPaFormat(pa_sample_format_t f) {
    switch (f) {
        case PA_SAMPLE_S16NE: return SS_FORMAT_S16;
        case PA_SAMPLE_FLOAT32NE: return SS_FORMAT_FLOAT32;
        case PA_SAMPLE_S32NE: return SS_FORMAT_S32;
        default: return SS_FORMAT_OTHER;
    }
}

// The inverse of FromPaFormat for the three formats a stream can deliver. SS_FORMAT_OTHER and
// unknown values give PA_SAMPLE_INVALID, which ss_record_open uses to refuse a request.
pa_sample_format_t ToPaFormat(int f) {
    switch (f) {
        case SS_FORMAT_S16: return PA_SAMPLE_S16NE;
        case SS_FORMAT_FLOAT32: return PA_SAMPLE_FLOAT32NE;
        case SS_FORMAT_S32: return PA_SAMPLE_S32NE;
        default: return PA_SAMPLE_INVALID;
    }
}

// Both ends are handled here: a null name becomes an empty string, and a long one is cut to
// SS_NAME_SIZE - 1 bytes with its terminator kept.
void CopyName(char* out, const char* in) {
    std::snprintf(out, SS_NAME_SIZE, "%s", in != nullptr ? in : "");
}

// The scalar is linear in PulseAudio's volume steps, while the decibels follow its cubic curve: an
// average of 32768 against a norm of 65536 gives 0.5 and about -18 dB. Silence may come back as
// minus infinity, so the decibels are floored at -200 to stay finite.
void SetVolume(ss_device_info* d, const pa_cvolume& v, bool mute) {
    const pa_volume_t avg = pa_cvolume_avg(&v);
    d->muted = mute ? 1 : 0;
    d->volume_scalar = static_cast<double>(avg) / PA_VOLUME_NORM;
    const double db = pa_sw_volume_to_dB(avg);
    d->volume_db = db < -200.0 ? -200.0 : db;
}

ss_device_info FromSink(const pa_sink_info* i) {
    ss_device_info d{};
    d.index = i->index;
    d.kind = SS_OUTPUT;
    CopyName(d.name, i->name);
    CopyName(d.description, i->description);
    CopyName(d.monitor, i->monitor_source_name);
    d.monitor_of = SS_NO_INDEX;
    d.rate = i->sample_spec.rate;
    d.channels = i->sample_spec.channels;
    d.format = FromPaFormat(i->sample_spec.format);
    SetVolume(&d, i->volume, i->mute != 0);
    return d;
}

ss_device_info FromSource(const pa_source_info* i) {
    ss_device_info d{};
    d.index = i->index;
    d.kind = SS_INPUT;
    CopyName(d.name, i->name);
    CopyName(d.description, i->description);
    d.monitor_of = i->monitor_of_sink == PA_INVALID_INDEX ? SS_NO_INDEX : i->monitor_of_sink;
    d.rate = i->sample_spec.rate;
    d.channels = i->sample_spec.channels;
    d.format = FromPaFormat(i->sample_spec.format);
    SetVolume(&d, i->volume, i->mute != 0);
    return d;
}

// One query in flight: what the callbacks collect and whether the server answered.
struct Query {
    // A Query lives on the stack of the caller that waits for it, and the callbacks get its
    // address. It must therefore outlast its operation, which Wait ensures by returning only once
    // the callback has finished the query or the operation is cancelled.
    explicit Query(ss_context* context) : c(context) {}
    ss_context* c;
    std::vector<ss_device_info> devices;
    std::vector<pa_channel_map> maps;  // each device's channel positions
    std::string text;
    bool done = false;
    bool ok = true;
};

// Marks the query finished before waking the waiters. The signal wakes every thread waiting on
// this loop, not just the owner of q, so each one checks its own done flag and goes back to
// waiting if it is not set.
void Signal(Query* q) {
    q->done = true;
    pa_threaded_mainloop_signal(q->c->loop, 0);
}

// Called once per output with eol 0, then once more with eol above 0 at the end of the list or
// below 0 on an error. The info is valid only with eol 0, hence the return before it is read.
// Devices and maps grow together, so maps[n] belongs to devices[n].
void OnSink(pa_context*, const pa_sink_info* i, int eol, void* user) {
    InLoop in;
    auto* q = static_cast<Query*>(user);
    if (eol < 0) q->ok = false;
    if (eol != 0) return Signal(q);
    q->devices.push_back(FromSink(i));
    q->maps.push_back(i->channel_map);
}

void OnSource(pa_context*, const pa_source_info* i, int eol, void* user) {
    InLoop in;
    auto* q = static_cast<Query*>(user);
    if (eol < 0) q->ok = false;
    if (eol != 0) return Signal(q);
    q->devices.push_back(FromSource(i));
    q->maps.push_back(i->channel_map);
}

// One answer carries both defaults: the output's name goes into text, and the input's name into
// the name field of a single placeholder device whose other fields mean nothing. Defaults takes
// them apart again.
void OnServer(pa_context*, const pa_server_info* i, void* user) {
    InLoop in;
    auto* q = static_cast<Query*>(user);
    if (i == nullptr) {
        q->ok = false;
    } else {
        q->text = i->default_sink_name != nullptr ? i->default_sink_name : "";
        q->devices.resize(1);
        CopyName(q->devices[0].name, i->default_source_name);
    }
    Signal(q);
}

void OnSuccess(pa_context*, int success, void* user) {
    InLoop in;
    auto* q = static_cast<Query*>(user);
    q->ok = success != 0;
    Signal(q);
}

bool Connected(ss_context* c) { return pa_context_get_state(c->ctx) == PA_CONTEXT_READY; }

// Runs one operation under the loop's lock (held by the caller) and waits for its callback.
bool Wait(Query& q, pa_operation* op) {
    if (op == nullptr) return false;
    while (!q.done) {
        if (!Connected(q.c)) {
            pa_operation_cancel(op);
            pa_operation_unref(op);
            return false;
        }
        LoopWait(q.c);
    }
    pa_operation_unref(op);
    return true;
}

// Takes the loop's lock for a scope of a calling thread. Callbacks use InLoop instead, as the loop
// thread already has the lock. Declare it before any Query in the same scope, so that the Query is
// destroyed while the lock is still held.
class Lock {
public:
    explicit Lock(ss_context* c) : c_(c) {
        pa_threaded_mainloop_lock(c_->loop);
        // The mark is taken after the real lock and given back before the real unlock, so that it
        // changes hands only while the lock is held.
        LoopLockTaken();
    }
    ~Lock() {
        LoopLockGiven();
        pa_threaded_mainloop_unlock(c_->loop);
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    ss_context* c_;
};

// Asks the server for both default names with the lock held; either pointer may be null. An unset
// default is no error here: the name comes back empty and the caller decides what that means.
int Defaults(ss_context* c, std::string* output, std::string* input) {
    Query q(c);
    if (!Wait(q, pa_context_get_server_info(c->ctx, OnServer, &q)) || !q.ok) return SS_ERR_NO_SERVER;
    if (output != nullptr) *output = q.text;
    if (input != nullptr) *input = q.devices.empty() ? std::string() : q.devices[0].name;
    return SS_OK;
}

// Looks a device up with the lock held: by name, or the default one for a null name; its channel positions too
// when map is given.
int Find(ss_context* c, int kind, const char* name, ss_device_info* out, pa_channel_map* map = nullptr) {
    std::string wanted;
    if (name == nullptr) {
        std::string output, input;
        const int rc = Defaults(c, &output, &input);
        if (rc != SS_OK) return rc;
        wanted = kind == SS_OUTPUT ? output : input;
        if (wanted.empty()) return SS_ERR_NO_DEVICE;
    } else {
        wanted = name;
    }
    Query q(c);
    pa_operation* op = kind == SS_OUTPUT
                           ? pa_context_get_sink_info_by_name(c->ctx, wanted.c_str(), OnSink, &q)
                           : pa_context_get_source_info_by_name(c->ctx, wanted.c_str(), OnSource, &q);
    if (!Wait(q, op)) return SS_ERR_NO_SERVER;
    // The server answers an unknown name with an error rather than an empty list, so q.ok is false
    // for a device that is merely missing. Looking at the list instead reports that as
    // SS_ERR_NO_DEVICE.
    if (q.devices.empty()) return SS_ERR_NO_DEVICE;
    *out = q.devices[0];
    if (map != nullptr) *map = q.maps[0];
    return SS_OK;
}

// A channel's share of the left and the right of a stereo fold: the usual down-mix of a surround output, the front
// pair as it is, the centre (to both sides) and each surround at -3 dB, the LFE left out. Channels of neither side
// (mono, the rear and top centres, auxiliaries) go to both, as the centre does.
struct FoldGain {
    float left;
    float right;
};

// Sorts a channel by its position. For a 5.1 map this gives front left {1, 0}, centre {0.707,
// 0.707}, LFE {0, 0} and rear left {0.707, 0}. These are shares before scaling; FoldGains brings
// their sums down.
FoldGain GainOf(pa_channel_position_t position) {
    constexpr float k = static_cast<float>(M_SQRT1_2);
    switch (position) {
        case PA_CHANNEL_POSITION_FRONT_LEFT:
        case PA_CHANNEL_POSITION_FRONT_LEFT_OF_CENTER: return {1, 0};
        case PA_CHANNEL_POSITION_FRONT_RIGHT:
        case PA_CHANNEL_POSITION_FRONT_RIGHT_OF_CENTER: return {0, 1};
        case PA_CHANNEL_POSITION_LFE: return {0, 0};
        case PA_CHANNEL_POSITION_REAR_LEFT:
        case PA_CHANNEL_POSITION_SIDE_LEFT:
        case PA_CHANNEL_POSITION_TOP_FRONT_LEFT:
        case PA_CHANNEL_POSITION_TOP_REAR_LEFT: return {k, 0};
        case PA_CHANNEL_POSITION_REAR_RIGHT:
        case PA_CHANNEL_POSITION_SIDE_RIGHT:
        case PA_CHANNEL_POSITION_TOP_FRONT_RIGHT:
        case PA_CHANNEL_POSITION_TOP_REAR_RIGHT: return {0, k};
        default: return {k, k};
    }
}

// The fold's gains for every channel of map, scaled together so that the louder side sums to at most 1: a fold of
// full-scale channels stays within full scale, and left and right keep their balance.
void FoldGains(const pa_channel_map& map, std::vector<float>* left, std::vector<float>* right) {
    left->clear();
    right->clear();
    float sumLeft = 0, sumRight = 0;
    for (unsigned i = 0; i < map.channels; ++i) {
        const FoldGain g = GainOf(map.map[i]);
        left->push_back(g.left);
        right->push_back(g.right);
        sumLeft += g.left;
        sumRight += g.right;
    }
    // The 1 in the maximum keeps a quiet map from being amplified and avoids dividing by zero when
    // every channel is an LFE. For 5.1 each side sums to 1 + 0.707 + 0.707 = 2.414, so the scale
    // is 0.414: the front keeps 0.414, and the centre and the surround 0.293 each, which add up to
    // 1.
    const float scale = 1.0f / std::max({sumLeft, sumRight, 1.0f});
    for (float& g : *left) g *= scale;
    for (float& g : *right) g *= scale;
}

// One folded sample in the stream's format, written at out.
void PutSample(float v, int format, uint8_t* out) {
    // The gains keep full-scale input within range, but float samples may exceed full scale and
    // rounding can pass 1 by a hair; without the clamp the integer conversions below could
    // overflow.
    v = std::clamp(v, -1.0f, 1.0f);
    switch (format) {
        case SS_FORMAT_S16: {
            // Scaling by 32767 on both sides keeps the range symmetric: 1 gives 32767 and -1 gives
            // -32767. The bytes are copied with memcpy because out is a plain byte pointer with no
            // promised alignment.
            const auto s = static_cast<int16_t>(std::lrint(v * 32767.0f));
            std::memcpy(out, &s, sizeof s);
            break;
        }
        case SS_FORMAT_S32: {
            // The product is formed in double because a float cannot hold 2147483647: it would
            // round up to 2147483648, and a full-scale sample would then no longer fit in int32_t.
            const auto s = static_cast<int32_t>(std::llrint(static_cast<double>(v) * 2147483647.0));
            std::memcpy(out, &s, sizeof s);
            break;
        }
        default: std::memcpy(out, &v, sizeof v); break;
    }
}

// Runs on the loop thread with the lock held. The watch may have been stopped between the request
// and this answer, so watchFn is checked again here. The new name is stored before the call, so
// several events for one change lead to a single report.
void OnDefaultServerInfo(pa_context*, const pa_server_info* i, void* user) {
    InLoop in;
    auto* c = static_cast<ss_context*>(user);
    if (i == nullptr || c->watchFn == nullptr) return;
    const std::string now = i->default_sink_name != nullptr ? i->default_sink_name : "";
    if (now == c->lastDefault) return;
    c->lastDefault = now;
    c->watchFn(c->watchUser, now.c_str());
}

// An event only says that something about the server or an output changed, so the current default
// is asked for again. A callback cannot wait for the answer without blocking the loop that
// delivers it; the request is sent and its reference dropped, and OnDefaultServerInfo takes over.
void OnEvent(pa_context* ctx, pa_subscription_event_type_t, uint32_t, void* user) {
    InLoop in;
    auto* c = static_cast<ss_context*>(user);
    if (c->watchFn == nullptr) return;
    pa_operation* op = pa_context_get_server_info(ctx, OnDefaultServerInfo, c);
    if (op != nullptr) pa_operation_unref(op);
}

// Wakes ss_open while it waits for the connection, and any Wait whose connection has been lost and
// whose answer will not come.
void OnState(pa_context*, void* user) {
    InLoop in;
    auto* c = static_cast<ss_context*>(user);
    pa_threaded_mainloop_signal(c->loop, 0);
}

bool ValidKind(int kind) { return kind == SS_OUTPUT || kind == SS_INPUT; }

// The user pointer is the context, not the hold, so this callback does not depend on the ss_hold
// that ss_hold_open may delete.
void OnHoldState(pa_stream*, void* user) {
    InLoop in;
    pa_threaded_mainloop_signal(static_cast<ss_context*>(user)->loop, 0);
}

// An output's state, asked by index.
struct SinkState {
    // The Query inside lets Wait and Signal serve this request too. State and flags keep their
    // neutral values until an entry arrives, and the invalid state does not pass for an idle
    // output.
    explicit SinkState(ss_context* context) : q(context) {}
    Query q;
    pa_sink_state_t state = PA_SINK_INVALID_STATE;
    pa_sink_flags_t flags = PA_SINK_NOFLAGS;
};

void OnSinkState(pa_context*, const pa_sink_info* i, int eol, void* user) {
    InLoop in;
    auto* s = static_cast<SinkState*>(user);
    if (eol < 0) s->q.ok = false;
    if (eol != 0) return Signal(&s->q);
    s->state = i->state;
    s->flags = i->flags;
}

// A lower buffer asked for holds what the output renders from then on; what it rendered before stays ahead of it
// unless the output rewinds it. A device's output does; a null or other virtual one does not, and idle it renders
// its whole two seconds ahead. Such an output, when it plays nothing, drops them by a restart, which nobody hears
// and which costs it nothing; one that plays keeps them, as a restart would cut its sound, and a device is never
// restarted (reopening it may fail).
void DropWhatAnIdleOutputRenderedAhead(ss_context* c, uint32_t sink) {
    SinkState s(c);
    if (!Wait(s.q, pa_context_get_sink_info_by_index(c->ctx, sink, OnSinkState, &s)) || !s.q.ok ||
        s.state != PA_SINK_IDLE || (s.flags & PA_SINK_HARDWARE) != 0) {
        return;
    }
    // Both asked at once, so that the output is never left suspended by a caller that goes between them.
    Query suspend(c), resume(c);
    pa_operation* down = pa_context_suspend_sink_by_index(c->ctx, sink, 1, OnSuccess, &suspend);
    pa_operation* up = pa_context_suspend_sink_by_index(c->ctx, sink, 0, OnSuccess, &resume);
    // Both requests are waited for even if the first one fails, since their callbacks write into
    // the two Query objects on this stack. The results are ignored: the hold stands whether or not
    // the restart worked.
    Wait(suspend, down);
    Wait(resume, up);
}

}  // namespace

extern "C" {

int ss_open(ss_context** out) {
    if (out == nullptr) return SS_ERR_ARGUMENT;
    *out = nullptr;
    auto* c = new (std::nothrow) ss_context;
    if (c == nullptr) return SS_ERR_NO_MEMORY;
    c->loop = pa_threaded_mainloop_new();
    if (c->loop == nullptr) {
        delete c;
        return SS_ERR_NO_MEMORY;
    }
    c->ctx = pa_context_new(pa_threaded_mainloop_get_api(c->loop), "velkaro system sound");
    if (c->ctx == nullptr) {
        pa_threaded_mainloop_free(c->loop);
        delete c;
        return SS_ERR_NO_MEMORY;
    }
    // Set before connecting and before the loop thread starts, so that no state change goes by
    // without a signal.
    pa_context_set_state_callback(c->ctx, OnState, c);
    bool ready = false;
    if (pa_context_connect(c->ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 &&
        pa_threaded_mainloop_start(c->loop) >= 0) {
        Lock lock(c);
        // The state is read under the lock before each wait, so a connection that became ready or
        // failed before the lock was taken is noticed at once instead of waiting for a signal that
        // has already gone.
        for (;;) {
            const pa_context_state_t s = pa_context_get_state(c->ctx);
            if (s == PA_CONTEXT_READY) {
                ready = true;
                break;
            }
            if (!PA_CONTEXT_IS_GOOD(s)) break;
            LoopWait(c);
        }
        if (ready) {
            const char* server = pa_context_get_server(c->ctx);
            c->server = server != nullptr ? server : "";
        }
    }
    if (!ready) {
        // ss_close also copes with a loop that never started or a connection that failed, so every
        // failure after the context exists goes through it.
        ss_close(c);
        return SS_ERR_NO_SERVER;
    }
    *out = c;
    return SS_OK;
}

void ss_close(ss_context* context) {
    if (context == nullptr) return;
    if (context->loop != nullptr) {
        // The loop is stopped first and without its lock, since stopping joins the thread, which
        // needs the lock to finish. From here on this is the only thread on the context, so the
        // rest needs no lock. For the same reason ss_close must not be called from a watch
        // function, which runs on that very thread.
        pa_threaded_mainloop_stop(context->loop);
        LoopLockTaken();  // the loop thread has ended: what its callbacks did is ordered before what follows
    }
    if (context->ctx != nullptr) {
        // The callbacks are removed before disconnecting because the disconnect is itself a state
        // change and would call OnState.
        pa_context_set_state_callback(context->ctx, nullptr, nullptr);
        pa_context_set_subscribe_callback(context->ctx, nullptr, nullptr);
        pa_context_disconnect(context->ctx);
        pa_context_unref(context->ctx);
    }
    if (context->loop != nullptr) pa_threaded_mainloop_free(context->loop);
    delete context;
}

int ss_list_devices(ss_context* context, int kind, ss_device_info* devices, size_t capacity, size_t* count) {
    if (context == nullptr || count == nullptr || !ValidKind(kind) || (devices == nullptr && capacity > 0)) {
        return SS_ERR_ARGUMENT;
    }
    *count = 0;
    Lock lock(context);
    Query q(context);
    pa_operation* op = kind == SS_OUTPUT ? pa_context_get_sink_info_list(context->ctx, OnSink, &q)
                                         : pa_context_get_source_info_list(context->ctx, OnSource, &q);
    if (!Wait(q, op) || !q.ok) return SS_ERR_NO_SERVER;
    *count = q.devices.size();
    // With five devices and a capacity of 2, *count is 5 and two entries are written. With
    // capacity 0 nothing is copied, so a null devices pointer is not touched.
    std::copy_n(q.devices.begin(), std::min(capacity, q.devices.size()), devices);
    return SS_OK;
}

int ss_device_by_index(ss_context* context, int kind, uint32_t index, ss_device_info* out) {
    if (context == nullptr || out == nullptr || !ValidKind(kind)) return SS_ERR_ARGUMENT;
    Lock lock(context);
    Query q(context);
    pa_operation* op = kind == SS_OUTPUT ? pa_context_get_sink_info_by_index(context->ctx, index, OnSink, &q)
                                         : pa_context_get_source_info_by_index(context->ctx, index, OnSource, &q);
    if (!Wait(q, op)) return SS_ERR_NO_SERVER;
    // As in Find, an unknown index comes back as an error answer without entries, so the empty
    // list is what tells that the device is missing.
    if (q.devices.empty()) return SS_ERR_NO_DEVICE;
    *out = q.devices[0];
    return SS_OK;
}

int ss_device_by_name(ss_context* context, int kind, const char* name, ss_device_info* out) {
    if (context == nullptr || out == nullptr || !ValidKind(kind)) return SS_ERR_ARGUMENT;
    Lock lock(context);
    return Find(context, kind, name, out);
}

int ss_set_default_device(ss_context* context, int kind, const char* name) {
    if (context == nullptr || name == nullptr || !ValidKind(kind)) return SS_ERR_ARGUMENT;
    Lock lock(context);
    ss_device_info info;
    // Looking the device up first separates a missing one (SS_ERR_NO_DEVICE) from a refusal by the
    // server (SS_ERR_FAILED). Since waiting releases the lock, the device can still vanish between
    // the two requests, which then ends as a refusal.
    const int rc = Find(context, kind, name, &info);
    if (rc != SS_OK) return rc;
    Query q(context);
    pa_operation* op = kind == SS_OUTPUT ? pa_context_set_default_sink(context->ctx, name, OnSuccess, &q)
                                         : pa_context_set_default_source(context->ctx, name, OnSuccess, &q);
    if (!Wait(q, op)) return SS_ERR_NO_SERVER;
    return q.ok ? SS_OK : SS_ERR_FAILED;
}

int ss_set_volume(ss_context* context, int kind, const char* name, double scalar) {
    // Only NaN differs from itself. It has to be refused here because the clamp below would let it
    // through to the integer conversion.
    if (context == nullptr || !ValidKind(kind) || !(scalar == scalar)) return SS_ERR_ARGUMENT;
    Lock lock(context);
    ss_device_info info;
    const int rc = Find(context, kind, name, &info);
    if (rc != SS_OK) return rc;
    scalar = std::clamp(scalar, 0.0, 1.5);
    pa_cvolume v;
    // The channel count comes from the lookup, and at least one is used because pa_cvolume_set
    // does not accept zero. Adding 0.5 rounds to the nearest step, as the cast cuts off: 0.3 gives
    // 19660.8, stored as 19661. A request of 2 is clamped to 1.5 and stored as 98304.
    pa_cvolume_set(&v, static_cast<unsigned>(std::max<uint32_t>(info.channels, 1)),
                   static_cast<pa_volume_t>(scalar * PA_VOLUME_NORM + 0.5));
    Query q(context);
    pa_operation* op = kind == SS_OUTPUT
                           ? pa_context_set_sink_volume_by_name(context->ctx, info.name, &v, OnSuccess, &q)
                           : pa_context_set_source_volume_by_name(context->ctx, info.name, &v, OnSuccess, &q);
    if (!Wait(q, op)) return SS_ERR_NO_SERVER;
    return q.ok ? SS_OK : SS_ERR_FAILED;
}

int ss_set_mute(ss_context* context, int kind, const char* name, int mute) {
    if (context == nullptr || !ValidKind(kind)) return SS_ERR_ARGUMENT;
    Lock lock(context);
    ss_device_info info;
    const int rc = Find(context, kind, name, &info);
    if (rc != SS_OK) return rc;
    Query q(context);
    // info.name is used rather than name, which may be null; Find has by then turned null into the
    // default device's real name.
    pa_operation* op = kind == SS_OUTPUT
                           ? pa_context_set_sink_mute_by_name(context->ctx, info.name, mute != 0, OnSuccess, &q)
                           : pa_context_set_source_mute_by_name(context->ctx, info.name, mute != 0, OnSuccess, &q);
    if (!Wait(q, op)) return SS_ERR_NO_SERVER;
    return q.ok ? SS_OK : SS_ERR_FAILED;
}

int ss_watch_default_output(ss_context* context, ss_default_output_fn fn, void* user) {
    if (context == nullptr) return SS_ERR_ARGUMENT;
    Lock lock(context);
    if (fn == nullptr) {
        // Holding the lock means no callback is running now, and clearing watchFn makes any answer
        // still on its way return without a call. That alone keeps the promise made for stopping;
        // the empty subscription below merely ends the events.
        context->watchFn = nullptr;
        context->watchUser = nullptr;
        pa_context_set_subscribe_callback(context->ctx, nullptr, nullptr);
        Query q(context);
        // Losing the connection ends the subscription too; either way no call follows.
        Wait(q, pa_context_subscribe(context->ctx, PA_SUBSCRIPTION_MASK_NULL, OnSuccess, &q));
        return SS_OK;
    }
    std::string output;
    const int rc = Defaults(context, &output, nullptr);
    if (rc != SS_OK) return rc;
    // The current default is recorded before the function is installed, so the watch reports
    // changes only and not the state it started from.
    context->lastDefault = output;
    context->watchFn = fn;
    context->watchUser = user;
    pa_context_set_subscribe_callback(context->ctx, OnEvent, context);
    Query q(context);
    const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SINK);
    if (!Wait(q, pa_context_subscribe(context->ctx, mask, OnSuccess, &q))) {
        context->watchFn = nullptr;
        return SS_ERR_NO_SERVER;
    }
    return q.ok ? SS_OK : SS_ERR_FAILED;
}

int ss_record_open(ss_context* context, const char* input, const ss_stream_spec* spec, uint32_t block_frames,
                   ss_record** out) {
    if (out != nullptr) *out = nullptr;
    if (context == nullptr || out == nullptr || block_frames == 0) return SS_ERR_ARGUMENT;
    if (spec != nullptr && spec->format != 0 && ToPaFormat(spec->format) == PA_SAMPLE_INVALID) {
        return SS_ERR_ARGUMENT;
    }
    ss_device_info device;
    pa_channel_map deviceMap{};
    std::string server;
    {
        // The lock covers only the lookups and the copy of the address. Opening the stream below
        // blocks on a connection of its own, and keeping the lock that long would hold up the
        // context's callbacks and other callers.
        Lock lock(context);
        int rc;
        if (input == nullptr) {
            ss_device_info output;
            rc = Find(context, SS_OUTPUT, nullptr, &output);
            if (rc == SS_OK) {
                rc = output.monitor[0] != '\0' ? Find(context, SS_INPUT, output.monitor, &device, &deviceMap)
                                               : SS_ERR_NO_DEVICE;
            }
        } else {
            rc = Find(context, SS_INPUT, input, &device, &deviceMap);
        }
        if (rc != SS_OK) return rc;
        server = context->server;
    }
    ss_stream_spec want{device.rate, device.channels, device.format};
    // Done before the request is applied, so S16 is only the fallback for a device whose format
    // has no name here; a format asked for still replaces it.
    if (want.format == SS_FORMAT_OTHER) want.format = SS_FORMAT_S16;
    if (spec != nullptr) {
        if (spec->rate != 0) want.rate = spec->rate;
        if (spec->channels != 0) want.channels = spec->channels;
        if (spec->format != 0) want.format = spec->format;
    }
    pa_sample_spec ps;
    ps.format = ToPaFormat(want.format);
    ps.rate = want.rate;
    ps.channels = static_cast<uint8_t>(want.channels);
    // The full channel count is checked as well because ps.channels has just eight bits: a request
    // for 258 channels would be stored as 2 and look valid.
    if (want.channels > PA_CHANNELS_MAX || !pa_sample_spec_valid(&ps)) return SS_ERR_ARGUMENT;
    // Taken before the fold changes ps, as it has to describe the frames the caller receives and
    // not the ones recorded.
    const uint32_t frameBytes = static_cast<uint32_t>(pa_frame_size(&ps));
    auto* r = new (std::nothrow) ss_record;
    if (r == nullptr) return SS_ERR_NO_MEMORY;
    // Stereo of a surround input: every channel recorded in its own place, as floats, and folded on reading. A
    // server's own remix is not that fold (PulseAudio's keeps the surrounds at a tenth), and its settings can switch
    // it off, which drops the centre altogether.
    const pa_channel_map* map = nullptr;
    // Only a stereo request from an input of more than two channels with a usable map is folded.
    // From a six-channel input, asking for 1 or 6 channels leaves the gain lists empty, and that
    // emptiness is how ss_record_read knows to pass the server's data straight through.
    if (want.channels == 2 && device.channels > 2 && deviceMap.channels == device.channels &&
        pa_channel_map_valid(&deviceMap)) {
        ps.format = PA_SAMPLE_FLOAT32NE;
        ps.channels = deviceMap.channels;
        map = &deviceMap;
        FoldGains(deviceMap, &r->foldLeft, &r->foldRight);
    }
    // The value -1 leaves a field to the server. Only fragsize is set, from ps as it now stands:
    // 480 frames of a folded six-channel input are 480 * 24 = 11520 bytes, not the 1920 bytes of
    // the S16 stereo delivered.
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
    // Small fragments: a block is delivered about when it is complete, not after the server's default 2 s.
    attr.fragsize = block_frames * static_cast<uint32_t>(pa_frame_size(&ps));
    int error = 0;
    r->simple = pa_simple_new(server.empty() ? nullptr : server.c_str(), "velkaro", PA_STREAM_RECORD, device.name,
                              "system sound", &ps, map, &attr, &error);
    if (r->simple == nullptr) {
        delete r;
        return SS_ERR_IO;
    }
    r->spec = want;
    r->input = device.name;
    r->frameBytes = frameBytes;
    *out = r;
    return SS_OK;
}

int ss_record_latency(ss_record* record, uint64_t* us) {
    if (record == nullptr || us == nullptr) return SS_ERR_ARGUMENT;
    int error = 0;
    const pa_usec_t latency = pa_simple_get_latency(record->simple, &error);
    // libpulse reports failure through the largest unsigned value, so it has to be caught before
    // it is taken for a latency.
    if (latency == static_cast<pa_usec_t>(-1)) return SS_ERR_IO;
    *us = latency;
    return SS_OK;
}

int ss_record_spec(const ss_record* record, ss_stream_spec* spec, char* input_name, size_t input_name_size) {
    if (record == nullptr || spec == nullptr) return SS_ERR_ARGUMENT;
    *spec = record->spec;
    if (input_name != nullptr && input_name_size > 0) {
        std::snprintf(input_name, input_name_size, "%s", record->input.c_str());
    }
    return SS_OK;
}

int ss_record_read(ss_record* record, void* data, uint32_t frames, uint64_t* position) {
    if (record == nullptr || data == nullptr || frames == 0) return SS_ERR_ARGUMENT;
    int error = 0;
    const size_t channels = record->foldLeft.size();
    if (channels == 0) {
        if (pa_simple_read(record->simple, data, static_cast<size_t>(frames) * record->frameBytes, &error) < 0) {
            return SS_ERR_IO;
        }
    } else {
        std::vector<float>& in = record->recorded;
        // The buffer stays with the stream, so reads of a steady block size allocate only the
        // first time.
        in.resize(static_cast<size_t>(frames) * channels);
        if (pa_simple_read(record->simple, in.data(), in.size() * sizeof(float), &error) < 0) return SS_ERR_IO;
        // A fold has exactly two output channels, so half a frame is one sample: for S16 the right
        // sample goes 2 bytes after the left.
        const uint32_t sampleBytes = record->frameBytes / 2;
        auto* outBytes = static_cast<uint8_t*>(data);
        for (size_t f = 0; f < frames; ++f) {
            const float* frame = &in[f * channels];
            float left = 0, right = 0;
            for (size_t c = 0; c < channels; ++c) {
                left += record->foldLeft[c] * frame[c];
                right += record->foldRight[c] * frame[c];
            }
            PutSample(left, record->spec.format, outBytes + f * record->frameBytes);
            PutSample(right, record->spec.format, outBytes + f * record->frameBytes + sampleBytes);
        }
    }
    // Reached only after a successful read, so a failed one leaves the count unchanged.
    if (position != nullptr) *position = record->position;
    record->position += frames;
    return SS_OK;
}

int ss_hold_open(ss_context* context, uint32_t ms, ss_hold** out) {
    if (out != nullptr) *out = nullptr;
    if (context == nullptr || out == nullptr || ms == 0) return SS_ERR_ARGUMENT;
    auto* h = new (std::nothrow) ss_hold;
    if (h == nullptr) return SS_ERR_NO_MEMORY;
    h->context = context;
    Lock lock(context);
    if (pa_context_get_state(context->ctx) != PA_CONTEXT_READY) {
        delete h;
        return SS_ERR_NO_SERVER;
    }
    // Nothing is ever played: the format only sizes the buffer asked for.
    const pa_sample_spec spec{PA_SAMPLE_S16LE, 48000, 2};
    h->stream = pa_stream_new(context->ctx, "velkaro sound start", &spec, nullptr);
    if (h->stream == nullptr) {
        delete h;
        return SS_ERR_NO_MEMORY;
    }
    pa_buffer_attr attr;
    attr.maxlength = attr.prebuf = attr.minreq = attr.fragsize = static_cast<uint32_t>(-1);
    // The widening to 64 bits comes before the multiplication, so the microseconds do not
    // overflow. At 48000 Hz, stereo and 2 bytes a sample, 50 ms become 50000 us and 9600 bytes.
    attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(static_cast<pa_usec_t>(ms) * 1000, &spec));
    pa_stream_set_state_callback(h->stream, OnHoldState, context);
    // Starting corked keeps the stream from playing, adjusting the latency makes the server fit
    // the output's own latency to the buffer asked for, and the last flag lets an idle output
    // still be suspended while the hold exists.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY |
                                                      PA_STREAM_DONT_INHIBIT_AUTO_SUSPEND);
    bool ready = pa_stream_connect_playback(h->stream, nullptr, &attr, flags, nullptr, nullptr) >= 0;
    // Leaves with ready true once the server has accepted the stream, or false when the connect
    // call or the stream fails. The state is checked before each wait, so a change that has
    // already happened is not waited for.
    while (ready) {
        const pa_stream_state_t s = pa_stream_get_state(h->stream);
        if (s == PA_STREAM_READY) break;
        if (!PA_STREAM_IS_GOOD(s)) ready = false;
        if (ready) LoopWait(context);
    }
    if (!ready) {
        // The callback is removed first, so the disconnect does not call back into this code. The
        // context's state then tells whether the server refused the stream or was lost.
        pa_stream_set_state_callback(h->stream, nullptr, nullptr);
        pa_stream_disconnect(h->stream);
        pa_stream_unref(h->stream);
        delete h;
        return pa_context_get_state(context->ctx) == PA_CONTEXT_READY ? SS_ERR_FAILED : SS_ERR_NO_SERVER;
    }
    const uint32_t sink = pa_stream_get_device_index(h->stream);
    // Done only once the stream is ready: the smaller buffer must already be in force when the
    // output restarts, or it would render far ahead again.
    if (sink != PA_INVALID_INDEX) DropWhatAnIdleOutputRenderedAhead(context, sink);
    *out = h;
    return SS_OK;
}

void ss_hold_close(ss_hold* hold) {
    if (hold == nullptr) return;
    {
        Lock lock(hold->context);
        // Done under the lock because the loop thread may be working on the stream. Only the
        // hold's own memory is freed outside it, and no callback has a pointer to that.
        pa_stream_set_state_callback(hold->stream, nullptr, nullptr);
        pa_stream_disconnect(hold->stream);
        pa_stream_unref(hold->stream);
    }
    delete hold;
}

// No context and no loop lock are needed, as the stream has its own connection; it may be closed
// after the context it was opened through.
void ss_record_close(ss_record* record) {
    if (record == nullptr) return;
    if (record->simple != nullptr) pa_simple_free(record->simple);
    delete record;
}

// Also gives 0 for SS_FORMAT_OTHER, which describes a device but has no sample layout a caller
// could size a buffer by.
uint32_t ss_sample_size(int format) {
    switch (format) {
        case SS_FORMAT_S16: return 2;
        case SS_FORMAT_FLOAT32:
        case SS_FORMAT_S32: return 4;
        default: return 0;
    }
}

// The texts are string literals: they stay valid for good and must not be freed.
const char* ss_strerror(int code) {
    switch (code) {
        case SS_OK: return "success";
        case SS_ERR_ARGUMENT: return "invalid argument";
        case SS_ERR_NO_SERVER: return "no sound server";
        case SS_ERR_NO_DEVICE: return "no such sound device";
        case SS_ERR_FAILED: return "the sound server refused the request";
        case SS_ERR_IO: return "the record stream could not be opened or read";
        case SS_ERR_NO_MEMORY: return "out of memory";
        default: return "unknown error";
    }
}

}  // extern "C"
