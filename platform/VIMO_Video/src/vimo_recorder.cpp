// The recorder family: the H.264 stream of one encoder (what it sends) or one decoder (what it takes for
// decoding) written as an Annex-B elementary stream file, from a key frame on, up to a size limit.
//
// Encoders and decoders hand every access unit to RecorderFeed; with no recorder running that is one atomic load.
// A recording begins (and resumes after a pause) at the next IDR access unit, which carries the parameter sets,
// and asks its source for one, so the file decodes from its first byte. An access unit that would pass the size
// limit ends the writing with message 600; a failed write ends it with message 609. No container is written, so
// sound has nowhere to go: audio input is refused.
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "vimo_internal.h"

namespace vimo {
namespace {

enum class State { Idle, Running, Paused };

struct RecorderObject {
    VIMO_V_HANDLE handle = 0;
    std::mutex lock;
    bool configured = false;
    VIMO_V_RECORDER_PARAMS params{};
    State state = State::Idle;
    FILE* file = nullptr;
    uint64_t written = 0;
    bool waitKey = true;
    bool ended = false;  // the size limit was reached or a write failed: nothing more is written
    bool deleted = false;
};

std::mutex& TableLock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}
std::vector<std::shared_ptr<RecorderObject>>& Table() {
    static auto* table = new std::vector<std::shared_ptr<RecorderObject>>;
    return *table;
}
// Recorders running now (Running or Paused): feeds skip everything while it is 0.
std::atomic<uint32_t> g_active{0};

std::shared_ptr<RecorderObject> Find(VIMO_V_HANDLE handle) {
    if (HandleFind(handle, Kind::Recorder) == nullptr) return nullptr;
    std::lock_guard<std::mutex> hold(TableLock());
    for (const auto& r : Table())
        if (r->handle == handle) return r;
    return nullptr;
}

// Well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool IsUtf8(const char* text, size_t length) {
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    size_t i = 0;
    while (i < length) {
        const uint8_t c = p[i];
        size_t more = 0;
        uint32_t value = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xc2 && c <= 0xdf) {
            more = 1, value = c & 0x1f;
        } else if (c >= 0xe0 && c <= 0xef) {
            more = 2, value = c & 0x0f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            more = 3, value = c & 0x07;
        } else {
            return false;
        }
        if (length - i <= more) return false;
        for (size_t k = 1; k <= more; ++k) {
            if ((p[i + k] & 0xc0) != 0x80) return false;
            value = value << 6 | (p[i + k] & 0x3f);
        }
        if ((more == 2 && (value < 0x800 || (value >= 0xd800 && value <= 0xdfff))) ||
            (more == 3 && (value < 0x10000 || value > 0x10ffff)))
            return false;
        i += more + 1;
    }
    return true;
}

// Asks the recorded source for a key frame (the decoder by a request to the far end).
void AskKeyFrame(VIMO_V_HANDLE source) {
    if (HandleFind(source, Kind::Encoder) != nullptr) {
        EncoderRequestKeyFrame(source);
    } else if (HandleFind(source, Kind::Decoder) != nullptr) {
        VIMO_V_Decoder_RequestIDR(source);
    }
}

// Closes the file of a running or paused recorder; called with its lock held.
void CloseFile(RecorderObject& r) {
    if (r.state != State::Idle) g_active.fetch_sub(1);
    if (r.file != nullptr) fclose(r.file);
    r.file = nullptr;
    r.state = State::Idle;
}

}  // namespace

void RecorderFeed(VIMO_V_HANDLE source, const uint8_t* unit, size_t length, bool idr) {
    if (g_active.load(std::memory_order_relaxed) == 0 || unit == nullptr || length == 0) return;
    std::vector<std::shared_ptr<RecorderObject>> targets;
    {
        std::lock_guard<std::mutex> hold(TableLock());
        for (const auto& r : Table())
            if (r->params.hChannel == source) targets.push_back(r);
    }
    for (const auto& r : targets) {
        uint32_t message = 0;
        {
            std::lock_guard<std::mutex> hold(r->lock);
            if (r->state != State::Running || r->ended || r->params.hChannel != source) continue;
            if (r->waitKey && !idr) continue;
            r->waitKey = false;
            if (r->written + length > r->params.uiMaxFileSize) {
                r->ended = true;
                message = VIMO_V_MSG_RECORDER_OVERFLOW;
            } else if (fwrite(unit, 1, length, r->file) != length || fflush(r->file) != 0) {
                r->ended = true;
                message = VIMO_V_MSG_RECORDER_ERROR_UNKNOWN;
            } else {
                r->written += length;
            }
        }
        if (message != 0) PostMessage(message, r->handle, nullptr);
    }
}

}  // namespace vimo

using namespace vimo;

extern "C" {

int32_t VIMO_V_Recorder_Create(VIMO_V_HANDLE* phRecorder) {
    if (phRecorder == nullptr) return VIMO_V_ERR_PARAM;
    if (!EngineStarted()) return VIMO_V_ERR_STATE;
    auto r = std::make_shared<RecorderObject>();
    {
        std::lock_guard<std::mutex> hold(TableLock());
        r->handle = HandleAdd(Kind::Recorder, r.get());
        Table().push_back(r);
    }
    *phRecorder = r->handle;
    return VIMO_V_OK;
}

int32_t VIMO_V_Recorder_Delete(VIMO_V_HANDLE hRecorder) {
    auto r = Find(hRecorder);
    if (r == nullptr || !HandleRemove(hRecorder)) return VIMO_V_ERR_HANDLE;
    {
        std::lock_guard<std::mutex> hold(TableLock());
        auto& table = Table();
        for (auto it = table.begin(); it != table.end(); ++it) {
            if (*it == r) {
                table.erase(it);
                break;
            }
        }
    }
    std::lock_guard<std::mutex> hold(r->lock);
    CloseFile(*r);
    r->deleted = true;
    return VIMO_V_OK;
}

int32_t VIMO_V_Recorder_SetParams(VIMO_V_HANDLE hRecorder, const VIMO_V_RECORDER_PARAMS* pstParams) {
    auto r = Find(hRecorder);
    if (r == nullptr) return VIMO_V_ERR_HANDLE;
    if (pstParams == nullptr || pstParams->uiMaxFileSize == 0) return VIMO_V_ERR_PARAM;
    const size_t n = strnlen(pstParams->acFilePath, sizeof(pstParams->acFilePath));
    if (n == 0 || n == sizeof(pstParams->acFilePath) || !IsUtf8(pstParams->acFilePath, n)) return VIMO_V_ERR_PARAM;
    if (HandleFind(pstParams->hChannel, Kind::Encoder) == nullptr &&
        HandleFind(pstParams->hChannel, Kind::Decoder) == nullptr)
        return VIMO_V_ERR_HANDLE;
    std::lock_guard<std::mutex> hold(r->lock);
    if (r->state != State::Idle) return VIMO_V_ERR_STATE;
    // Only the table's lock guards the source that feeds compare with.
    std::lock_guard<std::mutex> table(TableLock());
    r->params = *pstParams;
    r->configured = true;
    return VIMO_V_OK;
}

int32_t VIMO_V_Recorder_Start(VIMO_V_HANDLE hRecorder) {
    auto r = Find(hRecorder);
    if (r == nullptr) return VIMO_V_ERR_HANDLE;
    VIMO_V_HANDLE source = 0;
    {
        std::lock_guard<std::mutex> hold(r->lock);
        if (!r->configured) return VIMO_V_ERR_STATE;
        if (r->state == State::Running) return VIMO_V_OK;
        if (r->state == State::Idle) {
            // A new recording replaces the file.
            FILE* file = fopen(r->params.acFilePath, "wb");
            if (file == nullptr) return VIMO_V_ERR_PARAM;
            r->file = file;
            r->written = 0;
            r->ended = false;
            g_active.fetch_add(1);
        }
        r->state = State::Running;
        r->waitKey = true;
        source = r->params.hChannel;
    }
    // Outside the recorder's lock: a decoder feeds its recorders while holding its own.
    AskKeyFrame(source);
    return VIMO_V_OK;
}

int32_t VIMO_V_Recorder_Pause(VIMO_V_HANDLE hRecorder) {
    auto r = Find(hRecorder);
    if (r == nullptr) return VIMO_V_ERR_HANDLE;
    std::lock_guard<std::mutex> hold(r->lock);
    if (r->state == State::Idle) return VIMO_V_ERR_STATE;
    r->state = State::Paused;
    return VIMO_V_OK;
}

int32_t VIMO_V_Recorder_Stop(VIMO_V_HANDLE hRecorder) {
    auto r = Find(hRecorder);
    if (r == nullptr) return VIMO_V_ERR_HANDLE;
    std::lock_guard<std::mutex> hold(r->lock);
    if (r->state == State::Idle) return VIMO_V_ERR_STATE;
    CloseFile(*r);
    return VIMO_V_OK;
}

int32_t VIMO_V_Recorder_InputAudioData(VIMO_V_HANDLE hRecorder, const void* pData, uint32_t uiLength) {
    (void)uiLength;
    if (Find(hRecorder) == nullptr) return VIMO_V_ERR_HANDLE;
    if (pData == nullptr) return VIMO_V_ERR_PARAM;
    // The file is a bare video elementary stream: no container carries sound.
    return VIMO_V_ERR_UNSUPPORTED;
}

}  // extern "C"
