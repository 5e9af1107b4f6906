// The engine-wide family, the handle table and the message and hook registries.
//
// A registration is called without the registry lock held, so a callback may register or remove others; removal
// waits for calls of that registration still running on other threads, so that the caller may free what the
// user value points at as soon as the removal returns.
#include <string.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "vimo_internal.h"

namespace vimo {
namespace {

constexpr char kVersion[] = "VIMO Video 1.0.0 (software H.264)";

// One registration, held by shared pointer because a running call can outlast its entry in the
// registry. The engine lock guards the fields; RunSlot copies user and callback out before it lets
// the lock go.
struct Slot {
    uint64_t user = 0;
    uintptr_t callback = 0;
    // A thread is listed once for each call in progress, so a callback that posts its own message
    // again puts its thread here twice.
    std::vector<std::thread::id> threads;  // threads running it now
    bool removed = false;
};

// The user value comes last in the order, so that the registrations of one type and object lie
// next to each other and PostMessage can walk them as a range.
struct MsgKey {
    uint32_t type;
    VIMO_V_HANDLE object;
    uint64_t user;
    bool operator<(const MsgKey& o) const {
        if (type != o.type) return type < o.type;
        if (object != o.object) return object < o.object;
        return user < o.user;
    }
};

// The user value is no part of this key: an object has one hook at a point, and setting another
// replaces it.
struct HookKey {
    VIMO_V_HANDLE object;
    uint32_t point;
    bool operator<(const HookKey& o) const { return object != o.object ? object < o.object : point < o.point; }
};

// One lock guards all the fields. It is not recursive, so no function that takes it may be called
// while it is held.
struct Engine {
    std::mutex lock;
    std::condition_variable idle;  // a call of a slot ended
    bool started = false;
    tagMMVENGINELOGPARAMS log{};
    uint32_t netAteMode = 0;
    VIMO_V_BWE_PARAM bwe{};
    std::map<MsgKey, std::shared_ptr<Slot>> messages;
    std::map<HookKey, std::shared_ptr<Slot>> hooks;
    std::map<VIMO_V_HANDLE, std::pair<Kind, void*>> handles;
    // Counts up from 0x1000: the first handle is 0x1000, the next 0x1001. Zero is thus not handed
    // out at the start and can stand for "no object" in SetMsgCallback.
    VIMO_V_HANDLE nextHandle = 0x1000;
};

std::atomic<Engine*> g_engine{nullptr};

Engine& E() {
    // Outlives every static destructor that might still post; freed when the library is unloaded.
    static Engine* engine = [] {
        auto* made = new Engine;
        // Published separately so that the unload code can see whether an engine was ever made;
        // calling E() there would make one just to free it.
        g_engine = made;
        return made;
    }();
    return *engine;
}

// Set when the library went while the engine was still in use (a process ending with channels open).
std::atomic<bool> g_busyAtUnload{false};

// A host that unloads the engine (the media service does at every stop) gets its registries back. Runs at the
// library's unload, after every static destructor at the process's end; an engine still in use is left alone.
__attribute__((destructor)) void FreeEngineAtUnload() {
    Engine* e = g_engine.load();
    if (e == nullptr) return;
    {
        // The guard has its own block because the mutex is part of the engine: it must be unlocked
        // before the delete below destroys it.
        std::lock_guard<std::mutex> hold(e->lock);
        if (e->started || !e->handles.empty() || !e->messages.empty() || !e->hooks.empty()) {
            g_busyAtUnload = true;
            return;
        }
    }
    g_engine = nullptr;
    delete e;
}

// Marks slot removed and waits until no other thread runs it. Called with the lock held.
void RetireSlot(std::unique_lock<std::mutex>& hold, const std::shared_ptr<Slot>& slot) {
    slot->removed = true;
    const std::thread::id self = std::this_thread::get_id();
    E().idle.wait(hold, [&] {
        // The calling thread's own entries are passed over; otherwise a callback that removes its
        // own registration would wait for itself for ever.
        for (const auto& t : slot->threads)
            if (t != self) return false;
        return true;
    });
}

// Runs slot's callback with the lock released.
template <class Call>
void RunSlot(std::unique_lock<std::mutex>& hold, const std::shared_ptr<Slot>& slot, Call call) {
    // PostMessage gathers its slots beforehand, and an earlier callback or another thread may have
    // removed this one since.
    if (slot->removed) return;
    const std::thread::id self = std::this_thread::get_id();
    slot->threads.push_back(self);
    const uint64_t user = slot->user;
    const uintptr_t callback = slot->callback;
    hold.unlock();
    call(user, callback);
    hold.lock();
    for (auto it = slot->threads.begin(); it != slot->threads.end(); ++it) {
        // Just one entry goes: with a nested call the list is [T, T], and after the inner call
        // ends [T] remains, so a removal on another thread still waits for the outer call.
        if (*it == self) {
            slot->threads.erase(it);
            break;
        }
    }
    E().idle.notify_all();
}

// Cuts the text to fit and fills the rest with zeros, so the result is terminated. size must be at
// least 1, as size - 1 would wrap at 0. With size 5, "VIMO Video" gives n = 4: "VIMO" and one
// zero.
void CopyText(char* dest, size_t size, const std::string& text) {
    const size_t n = text.size() < size - 1 ? text.size() : size - 1;
    memcpy(dest, text.data(), n);
    memset(dest + n, 0, size - n);
}

}  // namespace

// Matches by the unique name alone against a fresh camera list; out is left untouched when nothing
// matches.
bool FindCamera(const tagMMVENGINECAMERA* record, Camera* out) {
    // The length is bounded by the field, since a record from the application may fill it without
    // a terminator.
    const std::string unique(record->acUniqueName, strnlen(record->acUniqueName, sizeof(record->acUniqueName)));
    for (auto& camera : ListCameras()) {
        if (camera.unique == unique) {
            *out = std::move(camera);
            return true;
        }
    }
    return false;
}

bool EngineStarted() {
    Engine& e = E();
    std::lock_guard<std::mutex> hold(e.lock);
    return e.started;
}

// A snapshot in ascending handle order; handles may come or go once the lock is released.
std::vector<VIMO_V_HANDLE> HandlesOf(Kind kind) {
    Engine& e = E();
    std::lock_guard<std::mutex> hold(e.lock);
    std::vector<VIMO_V_HANDLE> out;
    for (const auto& [handle, entry] : e.handles)
        if (entry.first == kind) out.push_back(handle);
    return out;
}

VIMO_V_HANDLE HandleAdd(Kind kind, void* object) {
    Engine& e = E();
    std::lock_guard<std::mutex> hold(e.lock);
    const VIMO_V_HANDLE handle = e.nextHandle++;
    e.handles[handle] = {kind, object};
    return handle;
}

// A live handle of another kind gives null too, so the caller can cast the result to that kind's
// type. The lock covers the lookup only, not the life of the object afterwards.
void* HandleFind(VIMO_V_HANDLE handle, Kind kind) {
    Engine& e = E();
    std::lock_guard<std::mutex> hold(e.lock);
    auto it = e.handles.find(handle);
    return it != e.handles.end() && it->second.first == kind ? it->second.second : nullptr;
}

bool HandleKnown(VIMO_V_HANDLE handle) {
    Engine& e = E();
    std::lock_guard<std::mutex> hold(e.lock);
    return e.handles.count(handle) != 0;
}

bool HandleRemove(VIMO_V_HANDLE handle) {
    // Comes before the lock is taken because it takes the same lock itself, and it may wait for
    // running callbacks. The object is not freed here, only its table entry.
    DropObjectRegistrations(handle);
    Engine& e = E();
    std::lock_guard<std::mutex> hold(e.lock);
    return e.handles.erase(handle) != 0;
}

void PostMessage(uint32_t type, VIMO_V_HANDLE object, void* data) {
    Engine& e = E();
    std::unique_lock<std::mutex> hold(e.lock);
    // The slots are copied first because RunSlot releases the lock, and a callback that changes
    // the registry could invalidate an iterator. A registration added during the calls is not
    // called for this message.
    std::vector<std::shared_ptr<Slot>> slots;
    // User 0 is the lowest value, so this finds the first registration of the pair; the calls then
    // go in ascending order of user value. Object 0 is matched like any other, not as a wildcard.
    for (auto it = e.messages.lower_bound({type, object, 0}); it != e.messages.end(); ++it) {
        if (it->first.type != type || it->first.object != object) break;
        slots.push_back(it->second);
    }
    for (const auto& slot : slots) {
        RunSlot(hold, slot, [&](uint64_t user, uintptr_t callback) {
            reinterpret_cast<VIMO_V_MSG_CALLBACK>(callback)(user, type, data);
        });
    }
}

void CallHook(VIMO_V_HANDLE object, uint32_t point, VIMO_V_FRAME* frame) {
    Engine& e = E();
    std::unique_lock<std::mutex> hold(e.lock);
    auto it = e.hooks.find({object, point});
    if (it == e.hooks.end()) return;
    // A copy, as the map entry may be erased or replaced while the callback runs.
    std::shared_ptr<Slot> slot = it->second;
    RunSlot(hold, slot, [&](uint64_t user, uintptr_t callback) {
        reinterpret_cast<VIMO_V_HOOK_CALLBACK>(callback)(user, point, frame);
    });
}

void DropRegistrations() {
    Engine& e = E();
    std::unique_lock<std::mutex> hold(e.lock);
    // Moved into locals so that the waits below, which release the lock, iterate over maps no
    // other thread can reach, while new calls already find the registries empty.
    auto messages = std::move(e.messages);
    auto hooks = std::move(e.hooks);
    e.messages.clear();
    e.hooks.clear();
    for (auto& [key, slot] : messages) RetireSlot(hold, slot);
    for (auto& [key, slot] : hooks) RetireSlot(hold, slot);
}

void DropObjectRegistrations(VIMO_V_HANDLE object) {
    Engine& e = E();
    std::unique_lock<std::mutex> hold(e.lock);
    // All entries are erased in one go under the lock and waited for afterwards: waiting inside
    // the loops would release the lock and leave their iterators open to changes.
    std::vector<std::shared_ptr<Slot>> retired;
    // The message type leads the key, so an object's entries are scattered and the whole map is
    // searched.
    for (auto it = e.messages.begin(); it != e.messages.end();) {
        if (it->first.object == object) {
            retired.push_back(it->second);
            it = e.messages.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = e.hooks.begin(); it != e.hooks.end();) {
        if (it->first.object == object) {
            retired.push_back(it->second);
            it = e.hooks.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& slot : retired) RetireSlot(hold, slot);
}

bool EngineIdleAtUnload() {
    Engine* e = g_engine.load();
    if (e == nullptr) return !g_busyAtUnload.load();
    std::lock_guard<std::mutex> hold(e->lock);
    return !e->started && e->handles.empty();
}

}  // namespace vimo

using namespace vimo;

extern "C" {

int32_t VIMO_V_Engine_Init(const tagMMVENGINELOGPARAMS* pstParams) {
    if (pstParams == nullptr) return VIMO_V_ERR_PARAM;
    Engine& e = E();
    {
        std::lock_guard<std::mutex> hold(e.lock);
        if (e.started) return VIMO_V_ERR_STATE;
        e.started = true;
        e.log = *pstParams;
        // Ends the copied path within its field, even if the caller filled it to the last byte.
        e.log.acLogPath[sizeof(e.log.acLogPath) - 1] = '\0';
        LogSettings(e.log);
    }
    // Started outside the lock, since the watcher's messages go through PostMessage, which takes
    // it.
    CameraWatchStart();
    return VIMO_V_OK;
}

int32_t VIMO_V_Engine_Exit(void) {
    Engine& e = E();
    {
        std::lock_guard<std::mutex> hold(e.lock);
        if (!e.started) return VIMO_V_ERR_STATE;
        // Cleared under the lock first, so of two concurrent calls one gets VIMO_V_ERR_STATE. The
        // handle table is left as it is.
        e.started = false;
    }
    CameraWatchStop();
    // Follows the end of the camera watch, so that its thread has no registrations withdrawn while
    // it is still watching.
    DropRegistrations();
    LogStop();
    return VIMO_V_OK;
}

int32_t VIMO_V_Engine_GetVersion(char* pcBuffer, uint32_t uiSize) {
    if (pcBuffer == nullptr || uiSize == 0) return VIMO_V_ERR_PARAM;
    // A buffer too small for the whole version gets a shortened, terminated text, and the call
    // still succeeds.
    CopyText(pcBuffer, uiSize, kVersion);
    return VIMO_V_OK;
}

int32_t VIMO_V_Engine_SetParams(const tagMMVENGINELOGPARAMS* pstParams) {
    if (pstParams == nullptr) return VIMO_V_ERR_PARAM;
    Engine& e = E();
    std::lock_guard<std::mutex> hold(e.lock);
    if (!e.started) return VIMO_V_ERR_STATE;
    e.log = *pstParams;
    e.log.acLogPath[sizeof(e.log.acLogPath) - 1] = '\0';
    LogSettings(e.log);
    return VIMO_V_OK;
}

int32_t VIMO_V_Engine_SetMsgCallback(uint64_t ullUser, uint32_t uiType, VIMO_V_HANDLE hObject,
                                     VIMO_V_MSG_CALLBACK pfnCallback) {
    Engine& e = E();
    std::unique_lock<std::mutex> hold(e.lock);
    // Object 0 needs no handle; any other must be live. The engine need not be started.
    if (hObject != 0 && e.handles.count(hObject) == 0) return VIMO_V_ERR_HANDLE;
    const MsgKey key{uiType, hObject, ullUser};
    auto it = e.messages.find(key);
    // A null callback removes the registration, and on return no other thread is running it.
    if (pfnCallback == nullptr) {
        if (it == e.messages.end()) return VIMO_V_ERR_NOT_FOUND;
        // Keeps the slot alive past the erase, for RetireSlot to wait on.
        std::shared_ptr<Slot> slot = it->second;
        e.messages.erase(it);
        RetireSlot(hold, slot);
        return VIMO_V_OK;
    }
    auto slot = std::make_shared<Slot>();
    slot->user = ullUser;
    slot->callback = reinterpret_cast<uintptr_t>(pfnCallback);
    // Marking the old slot removed matters for a PostMessage that has already gathered it but not
    // yet called it: RunSlot then skips it. This path does not wait for a call in progress.
    if (it != e.messages.end()) {
        // The old registration of this key may still be running; the new one takes its place at once.
        it->second->removed = true;
        it->second = slot;
    } else {
        e.messages.emplace(key, slot);
    }
    return VIMO_V_OK;
}

int32_t VIMO_V_Engine_GetCameraCount(uint32_t* puiCount) {
    if (puiCount == nullptr) return VIMO_V_ERR_PARAM;
    *puiCount = static_cast<uint32_t>(ListCameras().size());
    return VIMO_V_OK;
}

int32_t VIMO_V_Engine_EnumCamera(uint32_t uiIndex, tagMMVENGINECAMERA* pstCamera) {
    if (pstCamera == nullptr) return VIMO_V_ERR_PARAM;
    // Listed anew at each call, so an index holds only while the set of cameras stays the same.
    std::vector<Camera> cameras = ListCameras();
    if (uiIndex >= cameras.size()) return VIMO_V_ERR_NOT_FOUND;
    CopyText(pstCamera->acName, sizeof(pstCamera->acName), cameras[uiIndex].name);
    CopyText(pstCamera->acUniqueName, sizeof(pstCamera->acUniqueName), cameras[uiIndex].unique);
    return VIMO_V_OK;
}

int32_t VIMO_V_Engine_GetCapabilityCount(const tagMMVENGINECAMERA* pstCamera, uint32_t* puiCount) {
    if (pstCamera == nullptr || puiCount == nullptr) return VIMO_V_ERR_PARAM;
    Camera camera;
    if (!FindCamera(pstCamera, &camera)) return VIMO_V_ERR_NOT_FOUND;
    *puiCount = static_cast<uint32_t>(camera.caps.size());
    return VIMO_V_OK;
}

int32_t VIMO_V_Engine_EnumCapability(const tagMMVENGINECAMERA* pstCamera, uint32_t uiIndex,
                                     VIMO_V_CAMERA_CAPABILITY* pstCapability) {
    if (pstCamera == nullptr || pstCapability == nullptr) return VIMO_V_ERR_PARAM;
    Camera camera;
    // The index is checked only once the camera is found, as caps is filled by FindCamera.
    if (!FindCamera(pstCamera, &camera) || uiIndex >= camera.caps.size()) return VIMO_V_ERR_NOT_FOUND;
    *pstCapability = camera.caps[uiIndex];
    return VIMO_V_OK;
}

int32_t VIMO_V_Engine_GetCodecCount(uint32_t* puiCount) {
    if (puiCount == nullptr) return VIMO_V_ERR_PARAM;
    *puiCount = 1;
    return VIMO_V_OK;
}

int32_t VIMO_V_Engine_EnumCodec(uint32_t uiIndex, tagMMVENGINECODEC* pstCodec) {
    if (pstCodec == nullptr) return VIMO_V_ERR_PARAM;
    // Agrees with the count of 1 from GetCodecCount: index 0 is the one entry.
    if (uiIndex != 0) return VIMO_V_ERR_NOT_FOUND;
    *pstCodec = tagMMVENGINECODEC{VIMO_V_CODEC_H264_SOFT, 1920, 1080, 30, 0, 1};
    return VIMO_V_OK;
}

int32_t VIMO_V_Engine_SetNetATEMode(uint32_t uiMode) {
    Engine& e = E();
    std::lock_guard<std::mutex> hold(e.lock);
    e.netAteMode = uiMode;
    return VIMO_V_OK;
}

int32_t VIMO_V_Engine_SetBWEParam(const VIMO_V_BWE_PARAM* pstParam) {
    if (pstParam == nullptr) return VIMO_V_ERR_PARAM;
    Engine& e = E();
    std::lock_guard<std::mutex> hold(e.lock);
    e.bwe = *pstParam;
    return VIMO_V_OK;
}

int32_t VIMO_V_DFX_SetHookCallback(VIMO_V_HANDLE hObject, uint64_t ullUser, uint32_t uiPoint,
                                   VIMO_V_HOOK_CALLBACK pfnCallback) {
    Engine& e = E();
    std::unique_lock<std::mutex> hold(e.lock);
    // Unlike a message registration, a hook needs a live object; handle 0 is refused unless it is
    // in the table.
    if (e.handles.count(hObject) == 0) return VIMO_V_ERR_HANDLE;
    const HookKey key{hObject, uiPoint};
    auto it = e.hooks.find(key);
    if (pfnCallback == nullptr) {
        // Removing a hook that is not set counts as success, where SetMsgCallback reports
        // VIMO_V_ERR_NOT_FOUND.
        if (it == e.hooks.end()) return VIMO_V_OK;
        std::shared_ptr<Slot> slot = it->second;
        e.hooks.erase(it);
        RetireSlot(hold, slot);
        return VIMO_V_OK;
    }
    auto slot = std::make_shared<Slot>();
    slot->user = ullUser;
    slot->callback = reinterpret_cast<uintptr_t>(pfnCallback);
    if (it != e.hooks.end()) {
        // A CallHook that fetched the old slot before the lock was taken here either finishes its
        // running call or, if not yet begun, skips it.
        it->second->removed = true;
        it->second = slot;
    } else {
        e.hooks.emplace(key, slot);
    }
    return VIMO_V_OK;
}

}  // extern "C"
