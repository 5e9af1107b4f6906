// A fake media engine library: exports every entry point of the audio engine (FAKE_ENGINE_AUDIO) or of the
// call-video library (FAKE_ENGINE_VIDEO), from the same name lists the media service binds. Each call is recorded
// (name, eight integer and four floating-point argument registers, the bytes of the records the test asked for,
// calling thread) and answers a scripted result. Events are raised on an engine thread of the fake's own through
// the function the service registered with MMASetCallback or MMVSetCallback.
//
// The entry points take the widest register set so that any real signature up to eight integer and four
// floating-point arguments lands in a known place (x86-64 System V); arguments a call does not pass read as
// whatever the registers or stack slots hold.
#include <stdint.h>
#include <string.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testkit/fake_media_engine_api.h"
#include "media_engine_names.h"

namespace {

struct Call {
    FakeEngineCall head;
    std::vector<std::vector<uint8_t>> records; // per argument; empty when not asked for
};

struct Event {
    uint64_t handle;
    uint32_t id;
    std::vector<uint8_t> data;
};

typedef int (*EventFunc)(void* handle, uint32_t event, void* user, void* param, uint32_t length);

struct State {
    std::mutex lock;
    std::vector<Call> calls;
    std::map<std::string, int64_t> results;
    std::map<std::pair<std::string, int>, uint32_t> recordSizes;
    std::map<std::pair<std::string, int>, uint32_t> outWords;
    EventFunc eventFunc = nullptr;
    void* eventUser = nullptr;

    std::condition_variable changed;
    std::deque<Event> events;
    bool busy = false;
    bool stop = false;
    std::thread engineThread;

    ~State() {
        {
            std::lock_guard<std::mutex> hold(lock);
            stop = true;
        }
        changed.notify_all();
        if (engineThread.joinable()) engineThread.join();
    }
};

State& S() {
    static State state;
    return state;
}

uint64_t ThreadId() { return static_cast<uint64_t>(std::hash<std::thread::id>()(std::this_thread::get_id())); }

bool IsSetCallback(const char* name) {
    return strcmp(name, "MMASetCallback") == 0 || strcmp(name, "MMVSetCallback") == 0;
}

int64_t Record(const char* name, const uint64_t (&args)[8], const double (&fargs)[4]) {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    Call call{};
    strncpy(call.head.name, name, sizeof(call.head.name) - 1);
    memcpy(call.head.args, args, sizeof(args));
    memcpy(call.head.fbits, fargs, sizeof(fargs));
    call.head.thread = ThreadId();
    call.records.resize(8);
    for (int i = 0; i < 8; ++i) {
        auto size = s.recordSizes.find({name, i});
        if (size != s.recordSizes.end() && args[i] != 0) {
            const auto* p = reinterpret_cast<const uint8_t*>(args[i]);
            call.records[i].assign(p, p + size->second);
        }
        auto out = s.outWords.find({name, i});
        if (out != s.outWords.end() && args[i] != 0) {
            memcpy(reinterpret_cast<void*>(args[i]), &out->second, sizeof(out->second));
        }
    }
    s.calls.push_back(std::move(call));
    if (IsSetCallback(name)) {
        s.eventFunc = reinterpret_cast<EventFunc>(args[0]);
        s.eventUser = reinterpret_cast<void*>(args[1]);
    }
    auto result = s.results.find(name);
    return result == s.results.end() ? 0 : result->second;
}

void EngineThread() {
    State& s = S();
    std::unique_lock<std::mutex> hold(s.lock);
    for (;;) {
        s.changed.wait(hold, [&] { return s.stop || !s.events.empty(); });
        if (s.stop) return;
        Event event = std::move(s.events.front());
        s.events.pop_front();
        s.busy = true;
        EventFunc func = s.eventFunc;
        void* user = s.eventUser;
        hold.unlock();
        if (func != nullptr) {
            func(reinterpret_cast<void*>(event.handle), event.id, user, event.data.empty() ? nullptr : event.data.data(),
                 static_cast<uint32_t>(event.data.size()));
        }
        hold.lock();
        s.busy = false;
        s.changed.notify_all();
    }
}

} // namespace

#define FAKE_ENGINE_DEFINE(name)                                                                                     \
    extern "C" FAKE_ENGINE_EXPORT int64_t name(uint64_t a0, uint64_t a1, uint64_t a2, uint64_t a3, uint64_t a4,      \
                                               uint64_t a5, uint64_t a6, uint64_t a7, double f0, double f1, double f2, \
                                               double f3) {                                                          \
        const uint64_t args[8] = {a0, a1, a2, a3, a4, a5, a6, a7};                                                   \
        const double fargs[4] = {f0, f1, f2, f3};                                                                    \
        return Record(#name, args, fargs);                                                                           \
    }
#define FAKE_ENGINE_OMIT(name)

#ifdef FAKE_ENGINE_OMIT_LAST
#define FAKE_ENGINE_LAST FAKE_ENGINE_OMIT
#else
#define FAKE_ENGINE_LAST FAKE_ENGINE_DEFINE
#endif

#if defined(FAKE_ENGINE_AUDIO)
MEDIA_AUDIO_ENGINE_NAMES(FAKE_ENGINE_DEFINE, FAKE_ENGINE_LAST)
#elif defined(FAKE_ENGINE_VIDEO)
MEDIA_VIDEO_ENGINE_NAMES(FAKE_ENGINE_DEFINE, FAKE_ENGINE_LAST)
#else
#error "build the fake engine with FAKE_ENGINE_AUDIO or FAKE_ENGINE_VIDEO"
#endif

extern "C" {

FAKE_ENGINE_EXPORT int FakeEngine_CallCount(void) {
    std::lock_guard<std::mutex> hold(S().lock);
    return static_cast<int>(S().calls.size());
}

FAKE_ENGINE_EXPORT int FakeEngine_GetCall(int index, FakeEngineCall* out) {
    std::lock_guard<std::mutex> hold(S().lock);
    if (index < 0 || static_cast<size_t>(index) >= S().calls.size() || out == nullptr) return -1;
    *out = S().calls[index].head;
    return 0;
}

FAKE_ENGINE_EXPORT int FakeEngine_GetRecord(int index, int arg, void* buffer, uint32_t size) {
    std::lock_guard<std::mutex> hold(S().lock);
    if (index < 0 || static_cast<size_t>(index) >= S().calls.size() || arg < 0 || arg > 7) return -1;
    const std::vector<uint8_t>& record = S().calls[index].records[arg];
    uint32_t n = static_cast<uint32_t>(record.size()) < size ? static_cast<uint32_t>(record.size()) : size;
    if (n > 0) memcpy(buffer, record.data(), n);
    return static_cast<int>(record.size());
}

FAKE_ENGINE_EXPORT void FakeEngine_SetResult(const char* name, int64_t result) {
    std::lock_guard<std::mutex> hold(S().lock);
    S().results[name] = result;
}

FAKE_ENGINE_EXPORT void FakeEngine_SetRecordSize(const char* name, int arg, uint32_t size) {
    std::lock_guard<std::mutex> hold(S().lock);
    S().recordSizes[{name, arg}] = size;
}

FAKE_ENGINE_EXPORT void FakeEngine_SetOutWord(const char* name, int arg, uint32_t value) {
    std::lock_guard<std::mutex> hold(S().lock);
    S().outWords[{name, arg}] = value;
}

FAKE_ENGINE_EXPORT void FakeEngine_Reset(void) {
    std::lock_guard<std::mutex> hold(S().lock);
    S().calls.clear();
    S().results.clear();
    S().recordSizes.clear();
    S().outWords.clear();
}

FAKE_ENGINE_EXPORT int FakeEngine_RaiseEvent(uint64_t handle, uint32_t event, const void* data, uint32_t length) {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.eventFunc == nullptr) return -1;
    if (!s.engineThread.joinable()) s.engineThread = std::thread(EngineThread);
    Event e{handle, event, {}};
    if (data != nullptr && length > 0) {
        const auto* p = static_cast<const uint8_t*>(data);
        e.data.assign(p, p + length);
    }
    s.events.push_back(std::move(e));
    s.changed.notify_all();
    return 0;
}

FAKE_ENGINE_EXPORT void FakeEngine_WaitEvents(void) {
    State& s = S();
    std::unique_lock<std::mutex> hold(s.lock);
    s.changed.wait(hold, [&] { return s.events.empty() && !s.busy; });
}

FAKE_ENGINE_EXPORT uint64_t FakeEngine_ThreadId(void) { return ThreadId(); }

} // extern "C"
