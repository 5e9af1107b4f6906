// The scripted video engine: see testkit/fake_vimo_video.h.
#include "testkit/fake_vimo_video.h"

#include <string.h>

#include <map>
#include <mutex>

namespace velkaro::testkit {
namespace {

// Type, object and user together identify a registration; the callback is what gets replaced.
struct Registration {
    uint32_t type;
    VIMO_V_HANDLE object;
    uint64_t user;
    VIMO_V_MSG_CALLBACK callback;
};

// Everything the fake knows: the script set by the tests and the record of what the engine was
// asked. There is one for the process, and each access holds the lock.
struct State {
    std::mutex lock;
    std::vector<FakeVimoCall> calls;
    // Results by entry point name; a name that is not in the map gives 0, success.
    std::map<std::string, int32_t> results;
    std::vector<FakeVimoCamera> cameras;
    // The same default stands in FakeVimoReset, and the two must agree or the first test would see
    // other codecs than the later ones.
    std::vector<tagMMVENGINECODEC> codecs{{VIMO_V_CODEC_H264_SOFT, 1920, 1080, 30, 0, 1}};
    // A negative value means the camera's own number of capabilities is reported.
    int64_t capabilityCount = -1;
    std::vector<Registration> registrations;
    VIMO_V_CAPTURE_PARAMS captureParams{};
    VIMO_V_ENCODER_FEC_PARAMS fec{};
    uint32_t arsEnable = 0;
    VIMO_V_ENCODER_ARS_PARAMS ars{};
    // Shared by all kinds of object and not set back by FakeVimoReset, so a handle left from an
    // earlier test doesn't match a new object.
    VIMO_V_HANDLE nextHandle = 0x5000;
    bool snapshotSet = false;
    uint32_t snapshotWidth = 0, snapshotHeight = 0;
    std::vector<uint8_t> snapshot;
    // Raw record bytes by the name of the function that hands them out.
    std::map<std::string, std::vector<uint8_t>> figures;
};

// Built on first use, so a call made while other statics are being set up still finds it ready.
State& S() {
    static State state;
    return state;
}

// Records the call and gives its scripted result.
int32_t Record(const char* name, std::vector<uint64_t> args, const void* record = nullptr, size_t size = 0) {
    // Takes the lock itself, and the mutex is not recursive, so no caller may hold it here. That
    // is why the entry points call Record first and lock afterwards for their own work.
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    FakeVimoCall call{name, std::move(args), {}};
    if (record != nullptr) {
        const auto* bytes = static_cast<const uint8_t*>(record);
        // The bytes are copied because the caller's record may be changed or gone by the time a
        // test looks at the call.
        call.record.assign(bytes, bytes + size);
    }
    // Stored before the result is looked up, so calls scripted to fail are on record too.
    s.calls.push_back(std::move(call));
    auto it = s.results.find(name);
    return it == s.results.end() ? 0 : it->second;
}

// Addresses are recorded as plain numbers, with 0 for null, so a test can tell whether a pointer
// was passed and which one.
uint64_t A(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Writes text into a fixed-size field, cut to fit. With size 8, "cam" becomes "cam" and five
// zeros, or "camuuuuu" when unterminated, which shows whether a reader stays within the field.
void Fill(char* field, size_t size, const std::string& text, bool unterminated) {
    if (unterminated) {
        memset(field, 'u', size);
        memcpy(field, text.data(), text.size() < size ? text.size() : size);
        return;
    }
    memset(field, 0, size);
    // One byte less than the field is copied, so the zero at its end stays.
    memcpy(field, text.data(), text.size() < size - 1 ? text.size() : size - 1);
}

// The scripted camera a record names: its unique id field as EnumCamera writes it, compared within the field.
const FakeVimoCamera* Find(const State& s, const tagMMVENGINECAMERA* record) {
    // The field may have no terminator, so its length is measured within its size.
    const size_t size = sizeof(record->acUniqueName);
    const size_t n = strnlen(record->acUniqueName, size);
    for (const auto& camera : s.cameras) {
        char field[sizeof(record->acUniqueName)];
        // Written through Fill again so that cutting and padding match: an id longer than the
        // field is still found by its cut form. With equal ids the first camera wins. The result
        // points into s.cameras and holds only as long as the caller keeps the lock.
        Fill(field, size, camera.unique, camera.unterminated);
        if (strnlen(field, size) == n && memcmp(field, record->acUniqueName, n) == 0) return &camera;
    }
    return nullptr;
}

// A new object handle, or the scripted failure.
int32_t Create(const char* name, VIMO_V_HANDLE* handle, std::vector<uint64_t> args, const void* record, size_t size) {
    // Record has let go of the lock when it returns, so it can be taken again below for the
    // handle. A null handle is an error, but the call is on record by then.
    const int32_t r = Record(name, std::move(args), record, size);
    if (r != 0) return r;
    if (handle == nullptr) return VIMO_V_ERR_PARAM;
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    *handle = s.nextHandle++;
    return 0;
}

}  // namespace

// Brings the script and the record back to the defaults, except that handles go on counting. The
// snapshot's old size may stay because it is not read until snapshotSet is true again.
void FakeVimoReset() {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    s.calls.clear();
    s.results.clear();
    s.cameras.clear();
    s.codecs = {{VIMO_V_CODEC_H264_SOFT, 1920, 1080, 30, 0, 1}};
    s.capabilityCount = -1;
    s.registrations.clear();
    s.captureParams = {};
    s.fec = {};
    s.arsEnable = 0;
    s.ars = {};
    s.snapshotSet = false;
    s.snapshot.clear();
    s.figures.clear();
}

// An empty bytes still counts as a snapshot: VIMO_V_Capture_GetSnapshot then succeeds with length
// 0.
void FakeVimoSetSnapshot(uint32_t width, uint32_t height, const std::vector<uint8_t>& bytes) {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    s.snapshotSet = true;
    s.snapshotWidth = width;
    s.snapshotHeight = height;
    s.snapshot = bytes;
}

// Forgets the calls but keeps the script, so a test can set things up and then look at just what
// follows.
void FakeVimoClearCalls() {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    s.calls.clear();
}

// The name must be that of the exported function, such as "VIMO_V_Capture_Start", as the entry
// points record under __func__. The result holds for every later call of that name until it is set
// to 0 or everything is reset.
void FakeVimoFail(const std::string& name, int32_t result) {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    s.results[name] = result;
}

// Gives a copy, so the list doesn't change under the test while other threads go on calling.
std::vector<FakeVimoCall> FakeVimoCalls() {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.calls;
}

std::vector<FakeVimoCall> FakeVimoCalls(const std::string& name) {
    std::vector<FakeVimoCall> out;
    // Goes through a private copy, which is why its elements can be moved out.
    for (auto& call : FakeVimoCalls())
        if (call.name == name) out.push_back(std::move(call));
    return out;
}

// The order of the list is the index order of VIMO_V_Engine_EnumCamera.
void FakeVimoSetCameras(const std::vector<FakeVimoCamera>& cameras) {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    s.cameras = cameras;
}

void FakeVimoSetCodecs(const std::vector<tagMMVENGINECODEC>& codecs) {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    s.codecs = codecs;
}

// Changes what is reported, not what is there. With a count of 5 for a camera of 2 capabilities,
// asking for index 2 still gives VIMO_V_ERR_NOT_FOUND.
void FakeVimoSetCapabilityCount(int64_t count) {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    s.capabilityCount = count;
}

// Calls all callbacks registered for this type and object, whatever their user, on the calling
// thread, and returns how many there were.
int FakeVimoFire(uint32_t type, VIMO_V_HANDLE object, void* data) {
    std::vector<Registration> matching;
    {
        State& s = S();
        std::lock_guard<std::mutex> hold(s.lock);
        for (const auto& r : s.registrations)
            if (r.type == type && r.object == object) matching.push_back(r);
    }
    // Runs on the copy with the lock released, so a callback may call the engine or change
    // registrations without a deadlock. Such changes count from the next call on.
    for (const auto& r : matching) r.callback(r.user, type, data);
    return static_cast<int>(matching.size());
}

// One set of parameters serves all captures. VIMO_V_Capture_SetParams overwrites it as well.
void FakeVimoSetCaptureParams(const VIMO_V_CAPTURE_PARAMS& params) {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    s.captureParams = params;
}

// What VIMO_V_Encoder_GetFecParams will hand out. VIMO_V_Encoder_SetFecParams is just recorded and
// doesn't change it.
void FakeVimoSetFecParams(const VIMO_V_ENCODER_FEC_PARAMS& params) {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    s.fec = params;
}

// Likewise independent of VIMO_V_Encoder_SetArsParams.
void FakeVimoSetArsParams(uint32_t enable, const VIMO_V_ENCODER_ARS_PARAMS& params) {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    s.arsEnable = enable;
    s.ars = params;
}

// The name is that of the function that returns the record, such as
// "VIMO_V_Encoder_GetStatistics". Bytes beyond the size of that function's record are cut off.
void FakeVimoSetFigures(const std::string& name, const void* record, size_t size) {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    const auto* bytes = static_cast<const uint8_t*>(record);
    s.figures[name].assign(bytes, bytes + size);
}

size_t FakeVimoRegistrationCount() {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.registrations.size();
}

}  // namespace velkaro::testkit

using namespace velkaro::testkit;

namespace {

// Records a figures call and, when it succeeds, fills the record from the scripted bytes (zero past them).
int32_t Figures(const char* name, std::vector<uint64_t> args, void* record, size_t size) {
    // On a scripted failure the caller's record is left untouched.
    const int32_t r = Record(name, std::move(args));
    if (r != 0 || record == nullptr) return r;
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    memset(record, 0, size);
    auto it = s.figures.find(name);
    if (it != s.figures.end()) memcpy(record, it->second.data(), it->second.size() < size ? it->second.size() : size);
    return 0;
}

}  // namespace

extern "C" {

// The pattern of most entry points: the arguments as numbers, pointers by address, then the bytes
// of the record pointed to. A null record gives size 0 and so no bytes. __func__ makes the
// exported name the key for results and calls.
int32_t VIMO_V_Engine_Init(const tagMMVENGINELOGPARAMS* p) { return Record(__func__, {A(p)}, p, p ? sizeof(*p) : 0); }

int32_t VIMO_V_Engine_Exit(void) { return Record(__func__, {}); }

// A buffer too small for the text gets as much as fits, with its terminator.
int32_t VIMO_V_Engine_GetVersion(char* buffer, uint32_t size) {
    const int32_t r = Record(__func__, {A(buffer), size});
    if (r == 0 && buffer != nullptr && size > 0) Fill(buffer, size, "fake VIMO 0.1", false);
    return r;
}

int32_t VIMO_V_Engine_SetParams(const tagMMVENGINELOGPARAMS* p) {
    return Record(__func__, {A(p)}, p, p ? sizeof(*p) : 0);
}

// Sets, replaces or, with a null callback, removes the registration for this type, object and
// user. A scripted failure leaves the old one in place.
int32_t VIMO_V_Engine_SetMsgCallback(uint64_t user, uint32_t type, VIMO_V_HANDLE object, VIMO_V_MSG_CALLBACK cb) {
    const int32_t r = Record(__func__, {user, type, object, A(reinterpret_cast<const void*>(cb))});
    if (r != 0) return r;
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    auto& regs = s.registrations;
    // The old entry goes first, so setting a callback twice doesn't make FakeVimoFire call it
    // twice. The new one is added at the end and is called last.
    for (auto it = regs.begin(); it != regs.end(); ++it) {
        if (it->type == type && it->object == object && it->user == user) {
            regs.erase(it);
            break;
        }
    }
    if (cb != nullptr) regs.push_back({type, object, user, cb});
    return 0;
}

// A null count is recorded and still returns the scripted result.
int32_t VIMO_V_Engine_GetCameraCount(uint32_t* count) {
    const int32_t r = Record(__func__, {A(count)});
    if (r == 0 && count != nullptr) {
        State& s = S();
        std::lock_guard<std::mutex> hold(s.lock);
        *count = static_cast<uint32_t>(s.cameras.size());
    }
    return r;
}

// Index and pointer are checked after recording, so a bad call can be seen by the test as well as
// by the caller.
int32_t VIMO_V_Engine_EnumCamera(uint32_t index, tagMMVENGINECAMERA* camera) {
    const int32_t r = Record(__func__, {index, A(camera)});
    if (r != 0) return r;
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    if (camera == nullptr) return VIMO_V_ERR_PARAM;
    if (index >= s.cameras.size()) return VIMO_V_ERR_NOT_FOUND;
    const FakeVimoCamera& c = s.cameras[index];
    Fill(camera->acName, sizeof(camera->acName), c.name, c.unterminated);
    Fill(camera->acUniqueName, sizeof(camera->acUniqueName), c.unique, c.unterminated);
    return 0;
}

// The camera is found again by the unique name in the record, not by its index. The record's bytes
// are kept too, so a test can check that they came back as enumerated.
int32_t VIMO_V_Engine_GetCapabilityCount(const tagMMVENGINECAMERA* camera, uint32_t* count) {
    const int32_t r = Record(__func__, {A(camera), A(count)}, camera, camera ? sizeof(*camera) : 0);
    if (r != 0) return r;
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    if (camera == nullptr || count == nullptr) return VIMO_V_ERR_PARAM;
    const FakeVimoCamera* c = Find(s, camera);
    if (c == nullptr) return VIMO_V_ERR_NOT_FOUND;
    *count = s.capabilityCount >= 0 ? static_cast<uint32_t>(s.capabilityCount) : static_cast<uint32_t>(c->caps.size());
    return 0;
}

int32_t VIMO_V_Engine_EnumCapability(const tagMMVENGINECAMERA* camera, uint32_t index, VIMO_V_CAMERA_CAPABILITY* cap) {
    const int32_t r = Record(__func__, {A(camera), index, A(cap)}, camera, camera ? sizeof(*camera) : 0);
    if (r != 0) return r;
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    if (camera == nullptr || cap == nullptr) return VIMO_V_ERR_PARAM;
    const FakeVimoCamera* c = Find(s, camera);
    // Bounded by the real list, whatever FakeVimoSetCapabilityCount says.
    if (c == nullptr || index >= c->caps.size()) return VIMO_V_ERR_NOT_FOUND;
    *cap = c->caps[index];
    return 0;
}

int32_t VIMO_V_Engine_GetCodecCount(uint32_t* count) {
    const int32_t r = Record(__func__, {A(count)});
    if (r == 0 && count != nullptr) {
        State& s = S();
        std::lock_guard<std::mutex> hold(s.lock);
        *count = static_cast<uint32_t>(s.codecs.size());
    }
    return r;
}

// Reads the list set by FakeVimoSetCodecs, with the same order of checks as for cameras.
int32_t VIMO_V_Engine_EnumCodec(uint32_t index, tagMMVENGINECODEC* codec) {
    const int32_t r = Record(__func__, {index, A(codec)});
    if (r != 0) return r;
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    if (codec == nullptr) return VIMO_V_ERR_PARAM;
    if (index >= s.codecs.size()) return VIMO_V_ERR_NOT_FOUND;
    *codec = s.codecs[index];
    return 0;
}

int32_t VIMO_V_Engine_SetNetATEMode(uint32_t mode) { return Record(__func__, {mode}); }

int32_t VIMO_V_Engine_SetBWEParam(const VIMO_V_BWE_PARAM* p) { return Record(__func__, {A(p)}, p, p ? sizeof(*p) : 0); }

// The camera record is copied but not looked up, so a camera that is unknown or null still gets a
// capture.
int32_t VIMO_V_Capture_Create(VIMO_V_HANDLE* handle, const tagMMVENGINECAMERA* camera, uint32_t reserved) {
    return Create(__func__, handle, {A(handle), A(camera), reserved}, camera, camera ? sizeof(*camera) : 0);
}

int32_t VIMO_V_Capture_Delete(VIMO_V_HANDLE h) { return Record(__func__, {h}); }

// The handle is recorded but not checked, and the parameters are the same for each one.
int32_t VIMO_V_Capture_GetParams(VIMO_V_HANDLE h, VIMO_V_CAPTURE_PARAMS* p) {
    const int32_t r = Record(__func__, {h, A(p)});
    if (r == 0 && p != nullptr) {
        State& s = S();
        std::lock_guard<std::mutex> hold(s.lock);
        *p = s.captureParams;
    }
    return r;
}

// Stored when the call succeeds, so the next read gives them back; after a scripted failure the
// old ones stay.
int32_t VIMO_V_Capture_SetParams(VIMO_V_HANDLE h, const VIMO_V_CAPTURE_PARAMS* p) {
    const int32_t r = Record(__func__, {h, A(p)}, p, p ? sizeof(*p) : 0);
    if (r == 0 && p != nullptr) {
        State& s = S();
        std::lock_guard<std::mutex> hold(s.lock);
        s.captureParams = *p;
    }
    return r;
}

int32_t VIMO_V_Capture_SetChrParams(VIMO_V_HANDLE h, const VIMO_V_CAPTURE_CHR_PARAMS* p) {
    return Record(__func__, {h, A(p)}, p, p ? sizeof(*p) : 0);
}

int32_t VIMO_V_Capture_GetChrStatistics(VIMO_V_HANDLE h, VIMO_V_CAPTURE_CHR_STATISTICS* p) {
    return Figures(__func__, {h, A(p)}, p, sizeof *p);
}

int32_t VIMO_V_Capture_Start(VIMO_V_HANDLE h) { return Record(__func__, {h}); }
int32_t VIMO_V_Capture_Stop(VIMO_V_HANDLE h) { return Record(__func__, {h}); }

// Records (handle, format, width, height, data address, length, time taken) and the frame's bytes; a frame
// without its time as one taken now (0).
int32_t VIMO_V_Capture_InputDataAt(VIMO_V_HANDLE h, const VIMO_V_FRAME* f, uint64_t capturedMs) {
    // A null frame shows up as two arguments instead of seven.
    if (f == nullptr) return Record(__func__, {h, 0});
    return Record(__func__, {h, f->uiFormat, f->uiWidth, f->uiHeight, A(f->pData), f->uiLength, capturedMs},
                  f->pData, f->pData != nullptr ? f->uiLength : 0);
}

// The call is recorded under the name VIMO_V_Capture_InputDataAt, so that is the name to search
// for and to script failures with.
int32_t VIMO_V_Capture_InputData(VIMO_V_HANDLE h, const VIMO_V_FRAME* f) { return VIMO_V_Capture_InputDataAt(h, f, 0); }

int32_t VIMO_V_Capture_Connect(VIMO_V_HANDLE h, VIMO_V_HANDLE encoder) { return Record(__func__, {h, encoder}); }
int32_t VIMO_V_Capture_Disconnect(VIMO_V_HANDLE h, VIMO_V_HANDLE encoder) { return Record(__func__, {h, encoder}); }

// Asked before every frame a screen takes: not recorded, no encoder of the fake is ever busy.
int32_t VIMO_V_Capture_GetEncoderWaitMs(VIMO_V_HANDLE, uint32_t* ms) {
    if (ms == nullptr) return VIMO_V_ERR_PARAM;
    *ms = 0;
    return VIMO_V_OK;
}

// Records (handle, format, width, height, data address, length) as they come in.
int32_t VIMO_V_Capture_GetSnapshot(VIMO_V_HANDLE h, VIMO_V_FRAME* f) {
    if (f == nullptr) return Record(__func__, {h, 0});
    // Recorded before the frame is filled in, so the size and length on record are those the
    // caller offered.
    const int32_t r = Record(__func__, {h, f->uiFormat, f->uiWidth, f->uiHeight, A(f->pData), f->uiLength});
    if (r != 0) return r;
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    // Without a snapshot the answer is a state error, even for a frame that has no buffer.
    if (!s.snapshotSet) return VIMO_V_ERR_STATE;
    if (f->pData == nullptr) return VIMO_V_ERR_PARAM;
    // Copies no more than the buffer holds: of a 100-byte snapshot, a buffer of 64 gets 64 and
    // uiLength says 64. Width and height are the full picture's all the same.
    const uint32_t n = static_cast<uint32_t>(s.snapshot.size()) < f->uiLength ? static_cast<uint32_t>(s.snapshot.size())
                                                                               : f->uiLength;
    if (n != 0) memcpy(f->pData, s.snapshot.data(), n);
    f->uiWidth = s.snapshotWidth;
    f->uiHeight = s.snapshotHeight;
    f->uiLength = n;
    return 0;
}

// Draws from the same count of handles as captures, decoders, renders and recorders, so no two
// objects share a number.
int32_t VIMO_V_Encoder_Create(VIMO_V_HANDLE* handle, uint32_t kind, uint32_t reserved) {
    return Create(__func__, handle, {A(handle), kind, reserved}, nullptr, 0);
}

int32_t VIMO_V_Encoder_Delete(VIMO_V_HANDLE h) { return Record(__func__, {h}); }
int32_t VIMO_V_Encoder_Start(VIMO_V_HANDLE h) { return Record(__func__, {h}); }
int32_t VIMO_V_Encoder_Stop(VIMO_V_HANDLE h) { return Record(__func__, {h}); }
int32_t VIMO_V_Encoder_ForceKeyFrame(VIMO_V_HANDLE h) { return Record(__func__, {h}); }

int32_t VIMO_V_Encoder_SetAssignedTMMBR(VIMO_V_HANDLE h, uint32_t rate) { return Record(__func__, {h, rate}); }
int32_t VIMO_V_Encoder_SetSendBitrateRange(VIMO_V_HANDLE h, uint32_t low, uint32_t high) {
    return Record(__func__, {h, low, high});
}

int32_t VIMO_V_Encoder_SetSendParams(VIMO_V_HANDLE h, const VIMO_V_ENCODER_SEND_PARAMS* p) {
    return Record(__func__, {h, A(p)}, p, p ? sizeof *p : 0);
}

int32_t VIMO_V_Encoder_SetParams(VIMO_V_HANDLE h, const VIMO_V_ENCODER_PARAMS* p) {
    return Record(__func__, {h, A(p)}, p, p ? sizeof(*p) : 0);
}

int32_t VIMO_V_Encoder_SetH264Params(VIMO_V_HANDLE h, const VIMO_V_ENCODER_H264_PARAMS* p) {
    return Record(__func__, {h, A(p)}, p, p ? sizeof(*p) : 0);
}

// Scripts and searches need the name in exactly this spelling.
int32_t VIMO_V_Encoder_SetQulityModeParams(VIMO_V_HANDLE h, uint32_t mode, const VIMO_V_ENCODER_QUALITY_PARAMS* p) {
    return Record(__func__, {h, mode, A(p)}, p, p ? sizeof(*p) : 0);
}

// The value's bytes at the attribute's size (unknown attributes: none).
int32_t VIMO_V_Encoder_SetHighExtAttribute(VIMO_V_HANDLE h, uint32_t attribute, const void* value) {
    size_t size = 0;
    // The value comes without a length, so its size has to follow from the attribute. A size too
    // large here would read past the caller's variable.
    switch (attribute) {
        case VIMO_V_ENCODER_WIRELESS_SKIP:
        case VIMO_V_ENCODER_RTPHEADEXT_HARQ_ID:
            size = 1;
            break;
        case VIMO_V_ENCODER_NEXT_SEQUENCE:
            size = 2;
            break;
        case VIMO_V_ENCODER_OVERADJ_RATE:
        case VIMO_V_ENCODER_16BIT_CROP:
        case VIMO_V_ENCODER_STOP_SEND_RTCP:
            size = 4;
            break;
        case VIMO_V_ENCODER_GRELL_MODE:
            size = 8;
            break;
        default:
            break;
    }
    // For an unknown attribute the number and the address are still recorded, just without bytes.
    return Record(__func__, {h, attribute, A(value)}, value, value ? size : 0);
}

// A read, not recorded: the fake has coded no picture, so it knows no capture time.
int32_t VIMO_V_Encoder_GetHighExtAttribute(VIMO_V_HANDLE, uint32_t, void*) { return VIMO_V_ERR_PARAM; }

int32_t VIMO_V_Encoder_SetLocalSSRC(VIMO_V_HANDLE h, const VIMO_V_LOCAL_SSRC* p) {
    return Record(__func__, {h, A(p)}, p, p ? sizeof(*p) : 0);
}

int32_t VIMO_V_Encoder_SetConnectMode(VIMO_V_HANDLE h, uint32_t mode) { return Record(__func__, {h, mode}); }

int32_t VIMO_V_Encoder_SetChrParams(VIMO_V_HANDLE h, const VIMO_V_ENCODER_CHR_PARAMS* p) {
    return Record(__func__, {h, A(p)}, p, p ? sizeof(*p) : 0);
}

// Hands out what FakeVimoSetFecParams scripted, zeros by default.
int32_t VIMO_V_Encoder_GetFecParams(VIMO_V_HANDLE h, VIMO_V_ENCODER_FEC_PARAMS* p) {
    const int32_t r = Record(__func__, {h, A(p)});
    if (r == 0 && p != nullptr) {
        State& s = S();
        std::lock_guard<std::mutex> hold(s.lock);
        *p = s.fec;
    }
    return r;
}

int32_t VIMO_V_Encoder_SetFecParams(VIMO_V_HANDLE h, const VIMO_V_ENCODER_FEC_PARAMS* p) {
    return Record(__func__, {h, A(p)}, p, p ? sizeof(*p) : 0);
}

int32_t VIMO_V_Encoder_SetPrivateFecParams(VIMO_V_HANDLE h, const VIMO_V_ENCODER_PRIVATE_FEC_PARAMS* p) {
    return Record(__func__, {h, A(p)}, p, p ? sizeof(*p) : 0);
}

int32_t VIMO_V_Encoder_GetArsParams(VIMO_V_HANDLE h, uint32_t* enable, VIMO_V_ENCODER_ARS_PARAMS* p) {
    const int32_t r = Record(__func__, {h, A(enable), A(p)});
    // Both pointers are needed; with one of them null neither is written, yet the result is still
    // 0.
    if (r == 0 && enable != nullptr && p != nullptr) {
        State& s = S();
        std::lock_guard<std::mutex> hold(s.lock);
        *enable = s.arsEnable;
        *p = s.ars;
    }
    return r;
}

int32_t VIMO_V_Encoder_SetArsParams(VIMO_V_HANDLE h, uint32_t enable, const VIMO_V_ENCODER_ARS_PARAMS* p) {
    return Record(__func__, {h, enable, A(p)}, p, p ? sizeof(*p) : 0);
}

int32_t VIMO_V_Encoder_SetRtcpParams(VIMO_V_HANDLE h, const VIMO_V_ENCODER_RTCP_PARAMS* p) {
    return Record(__func__, {h, A(p)}, p, p ? sizeof(*p) : 0);
}

int32_t VIMO_V_Encoder_SetArqParams(VIMO_V_HANDLE h, uint32_t store) { return Record(__func__, {h, store}); }

int32_t VIMO_V_Encoder_SetNetTypeParams(VIMO_V_HANDLE h, const VIMO_V_ENCODER_NETTYPE_PARAMS* p) {
    return Record(__func__, {h, A(p)}, p, p ? sizeof(*p) : 0);
}

int32_t VIMO_V_Encoder_SetPreProcessParams(VIMO_V_HANDLE h, const VIMO_V_ENCODER_PREPROCESS_PARAMS* p) {
    return Record(__func__, {h, A(p)}, p, p ? sizeof(*p) : 0);
}

int32_t VIMO_V_Encoder_Enable_ComplexityControlQP(VIMO_V_HANDLE h, uint32_t on) { return Record(__func__, {h, on}); }
int32_t VIMO_V_Encoder_SetFirResponseInterval(VIMO_V_HANDLE h, uint32_t ms) { return Record(__func__, {h, ms}); }

// The callback is recorded by address and not kept, so the fake delivers no packets through it.
int32_t VIMO_V_Encoder_SetPktCallBack(VIMO_V_HANDLE h, uint64_t user, VIMO_V_PKT_CALLBACK cb) {
    return Record(__func__, {h, user, A(reinterpret_cast<const void*>(cb))});
}

int32_t VIMO_V_Encoder_SetUnsentPktCallBack(VIMO_V_HANDLE h, uint64_t user, VIMO_V_UNSENT_PKT_CALLBACK cb) {
    return Record(__func__, {h, user, A(reinterpret_cast<const void*>(cb))});
}

int32_t VIMO_V_Encoder_Connect(VIMO_V_HANDLE h, VIMO_V_HANDLE decoder) { return Record(__func__, {h, decoder}); }
int32_t VIMO_V_Encoder_Disconnect(VIMO_V_HANDLE h) { return Record(__func__, {h}); }

// SRTP switches: (handle, enable, record address) and the 80-byte record.
int32_t VIMO_V_Encoder_SetSrtpParams(VIMO_V_HANDLE h, uint32_t enable, const _VIMO_V_SRTP_PARAMS* p) {
    // The record's bytes are kept whether enable is set or not, so a test can also see what came
    // with switching off.
    return Record(__func__, {h, enable, A(p)}, p, p ? sizeof *p : 0);
}

int32_t VIMO_V_Encoder_SetSrtcpParams(VIMO_V_HANDLE h, uint32_t enable, const _VIMO_V_SRTP_PARAMS* p) {
    return Record(__func__, {h, enable, A(p)}, p, p ? sizeof *p : 0);
}

int32_t VIMO_V_Decoder_SetSrtpParams(VIMO_V_HANDLE h, uint32_t enable, const _VIMO_V_SRTP_PARAMS* p) {
    return Record(__func__, {h, enable, A(p)}, p, p ? sizeof *p : 0);
}

int32_t VIMO_V_Decoder_SetSrtcpParams(VIMO_V_HANDLE h, uint32_t enable, const _VIMO_V_SRTP_PARAMS* p) {
    return Record(__func__, {h, enable, A(p)}, p, p ? sizeof *p : 0);
}

// Attribute 101 (header-extension id) is one byte, the others a 32-bit word.
int32_t VIMO_V_Decoder_SetHighExtAttribute(VIMO_V_HANDLE h, uint32_t attribute, const void* value) {
    return Record(__func__, {h, attribute, A(value)}, value, value ? (attribute == 101 ? 1 : 4) : 0);
}

int32_t VIMO_V_Decoder_Create(VIMO_V_HANDLE* handle, uint32_t kind, uint32_t reserved) {
    return Create(__func__, handle, {A(handle), kind, reserved}, nullptr, 0);
}

int32_t VIMO_V_Decoder_Delete(VIMO_V_HANDLE h) { return Record(__func__, {h}); }
int32_t VIMO_V_Decoder_Start(VIMO_V_HANDLE h) { return Record(__func__, {h}); }
int32_t VIMO_V_Decoder_Stop(VIMO_V_HANDLE h) { return Record(__func__, {h}); }

int32_t VIMO_V_Decoder_SetParams(VIMO_V_HANDLE h, const VIMO_V_DECODER_PARAMS* p) {
    return Record(__func__, {h, A(p)}, p, p ? sizeof(*p) : 0);
}

// Gives zeros, not what VIMO_V_Decoder_SetParams was given.
int32_t VIMO_V_Decoder_GetParams(VIMO_V_HANDLE h, VIMO_V_DECODER_PARAMS* p) {
    const int32_t r = Record(__func__, {h, A(p)});
    if (r == 0 && p != nullptr) memset(p, 0, sizeof *p);
    return r;
}

int32_t VIMO_V_Decoder_SetJBParam(VIMO_V_HANDLE h, const VIMO_V_DECODER_JB_PARAMS* p) {
    return Record(__func__, {h, A(p)}, p, p ? sizeof(*p) : 0);
}

int32_t VIMO_V_Decoder_SetGRELLParam(VIMO_V_HANDLE h, uint32_t enable, const VIMO_V_DECODER_GRELL_PARAMS* p) {
    return Record(__func__, {h, enable, A(p)}, p, p ? sizeof(*p) : 0);
}

int32_t VIMO_V_Decoder_SetChrParams(VIMO_V_HANDLE h, const VIMO_V_DECODER_CHR_PARAMS* p) {
    return Record(__func__, {h, A(p)}, p, p ? sizeof(*p) : 0);
}

int32_t VIMO_V_Decoder_SetPrivateFecParams(VIMO_V_HANDLE h, const VIMO_V_ENCODER_PRIVATE_FEC_PARAMS* p) {
    return Record(__func__, {h, A(p)}, p, p ? sizeof(*p) : 0);
}

int32_t VIMO_V_Decoder_SetArqParams(VIMO_V_HANDLE h, uint32_t latency) { return Record(__func__, {h, latency}); }
int32_t VIMO_V_Decoder_SetFirParams(VIMO_V_HANDLE h, uint32_t method) { return Record(__func__, {h, method}); }

// (handle, length, kind) and the packet's bytes.
int32_t VIMO_V_Decoder_InputPacket(VIMO_V_HANDLE h, const uint8_t* p, uint32_t length, uint32_t kind) {
    // The packet's address is not among the arguments, unlike for the other pointers. Its bytes
    // are copied, so the caller may reuse the buffer at once.
    return Record(__func__, {h, length, kind}, p, p ? length : 0);
}

// Gives zeros on success and doesn't look at scripted figures, unlike the statistics calls that go
// through Figures.
int32_t VIMO_V_Decoder_GetStatistics(VIMO_V_HANDLE h, VIMO_V_DECODER_STATISTICS* p) {
    const int32_t r = Record(__func__, {h, A(p)});
    if (r == 0 && p != nullptr) memset(p, 0, sizeof *p);
    return r;
}

int32_t VIMO_V_Decoder_RequestIDR(VIMO_V_HANDLE h) { return Record(__func__, {h}); }
int32_t VIMO_V_Decoder_SetAssignedTMMBR(VIMO_V_HANDLE h, uint32_t rate) { return Record(__func__, {h, rate}); }

// Filled from the figures scripted under this function's name, or with zeros if there are none.
int32_t VIMO_V_Encoder_GetStatistics(VIMO_V_HANDLE h, VIMO_V_ENCODER_STATISTICS* p) {
    return Figures(__func__, {h, A(p)}, p, sizeof *p);
}
int32_t VIMO_V_Encoder_GetChrStatistics(VIMO_V_HANDLE h, VIMO_V_ENCODER_CHR_STATISTICS* p) {
    return Figures(__func__, {h, A(p)}, p, sizeof *p);
}
int32_t VIMO_V_Decoder_GetSendStatistics(VIMO_V_HANDLE h, uint32_t reserved, VIMO_V_DECODER_SEND_STATISTICS* p) {
    return Figures(__func__, {h, reserved, A(p)}, p, sizeof *p);
}
int32_t VIMO_V_Decoder_GetRecvStatistics(VIMO_V_HANDLE h, uint32_t reserved, VIMO_V_DECODER_RECV_STATISTICS* p) {
    return Figures(__func__, {h, reserved, A(p)}, p, sizeof *p);
}
int32_t VIMO_V_Decoder_GetChrStatistics(VIMO_V_HANDLE h, VIMO_V_DECODER_CHR_STATISTICS* p) {
    return Figures(__func__, {h, A(p)}, p, sizeof *p);
}
// Without scripted figures the profile is left as the caller preset it.
int32_t VIMO_V_Decoder_GetVideoProfileInfo(VIMO_V_HANDLE h, uint32_t* p) {
    const int32_t r = Record(__func__, {h, A(p)});
    if (r != 0 || p == nullptr) return r;
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    auto it = s.figures.find(__func__);
    // Figures shorter than the value are passed over rather than copied in part, so the caller's
    // preset stays whole.
    if (it != s.figures.end() && it->second.size() >= sizeof *p) memcpy(p, it->second.data(), sizeof *p);
    return 0;
}

// The window is recorded by address and not used.
int32_t VIMO_V_Render_Create(VIMO_V_HANDLE* handle, void* window, uint32_t reserved) {
    return Create(__func__, handle, {A(handle), A(window), reserved}, nullptr, 0);
}
int32_t VIMO_V_Render_Delete(VIMO_V_HANDLE h) { return Record(__func__, {h}); }
int32_t VIMO_V_Render_AddStream(VIMO_V_HANDLE h, VIMO_V_HANDLE source) { return Record(__func__, {h, source}); }
int32_t VIMO_V_Render_RemoveStream(VIMO_V_HANDLE h) { return Record(__func__, {h}); }
int32_t VIMO_V_Render_SetParams(VIMO_V_HANDLE h, const VIMO_V_RENDER_PARAMS* p) {
    return Record(__func__, {h, A(p)}, p, p ? sizeof *p : 0);
}
int32_t VIMO_V_Render_Start(VIMO_V_HANDLE h) { return Record(__func__, {h}); }
int32_t VIMO_V_Render_Stop(VIMO_V_HANDLE h) { return Record(__func__, {h}); }

// The picture record: (format, width, height, data address, length) and the picture's bytes.
int32_t VIMO_V_Render_SetStartImage(VIMO_V_HANDLE h, const VIMO_V_FRAME* f) {
    // Two arguments mean a null frame, as for VIMO_V_Capture_InputDataAt; a real one gives six
    // here, as there is no time.
    if (f == nullptr) return Record(__func__, {h, 0});
    return Record(__func__, {h, f->uiFormat, f->uiWidth, f->uiHeight, A(f->pData), f->uiLength}, f->pData,
                  f->pData != nullptr ? f->uiLength : 0);
}

int32_t VIMO_V_Recorder_Create(VIMO_V_HANDLE* handle) { return Create(__func__, handle, {A(handle)}, nullptr, 0); }
int32_t VIMO_V_Recorder_Delete(VIMO_V_HANDLE h) { return Record(__func__, {h}); }
int32_t VIMO_V_Recorder_SetParams(VIMO_V_HANDLE h, const VIMO_V_RECORDER_PARAMS* p) {
    return Record(__func__, {h, A(p)}, p, p ? sizeof *p : 0);
}
int32_t VIMO_V_Recorder_Start(VIMO_V_HANDLE h) { return Record(__func__, {h}); }
int32_t VIMO_V_Recorder_Stop(VIMO_V_HANDLE h) { return Record(__func__, {h}); }
int32_t VIMO_V_Recorder_Pause(VIMO_V_HANDLE h) { return Record(__func__, {h}); }

int32_t VIMO_V_Recorder_InputAudioData(VIMO_V_HANDLE recorder, const void* data, uint32_t length) {
    const int32_t r = Record(__func__, {recorder, A(data), length});
    // A scripted failure comes before the check of the handle, and the call is recorded in either
    // case.
    return r != 0 ? r : (recorder == 0 ? VIMO_V_ERR_HANDLE : 0);
}

int32_t VIMO_V_DFX_SetHookCallback(VIMO_V_HANDLE object, uint64_t user, uint32_t point, VIMO_V_HOOK_CALLBACK cb) {
    const int32_t r = Record(__func__, {object, user, point, A(reinterpret_cast<const void*>(cb))});
    // As with the recorder, handle 0 is refused unless a scripted result says otherwise. The hook
    // is recorded but not kept, so nothing here calls it.
    return r != 0 ? r : (object == 0 ? VIMO_V_ERR_HANDLE : 0);
}

}  // extern "C"
