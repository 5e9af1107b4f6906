// Test-side handle on a fake media engine that the code under test has loaded: finds the loaded library by path
// (never loads it itself) and reaches its control interface.
#pragma once

#include <dlfcn.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "testkit/fake_media_engine_api.h"

namespace testkit {

class FakeMediaEngine {
public:
    // Attaches to the library at path when it is loaded; Loaded() tells.
    explicit FakeMediaEngine(const std::string& path) : m_handle(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
        if (m_handle == nullptr) return;
        Bind(m_callCount, "FakeEngine_CallCount");
        Bind(m_getCall, "FakeEngine_GetCall");
        Bind(m_getRecord, "FakeEngine_GetRecord");
        Bind(m_setResult, "FakeEngine_SetResult");
        Bind(m_setRecordSize, "FakeEngine_SetRecordSize");
        Bind(m_setOutWord, "FakeEngine_SetOutWord");
        Bind(m_reset, "FakeEngine_Reset");
        Bind(m_raise, "FakeEngine_RaiseEvent");
        Bind(m_wait, "FakeEngine_WaitEvents");
    }
    ~FakeMediaEngine() {
        if (m_handle != nullptr) dlclose(m_handle);
    }
    FakeMediaEngine(const FakeMediaEngine&) = delete;
    FakeMediaEngine& operator=(const FakeMediaEngine&) = delete;

    bool Loaded() const { return m_handle != nullptr; }

    std::vector<FakeEngineCall> Calls() const {
        std::vector<FakeEngineCall> calls(static_cast<size_t>(m_callCount()));
        for (size_t i = 0; i < calls.size(); ++i) m_getCall(static_cast<int>(i), &calls[i]);
        return calls;
    }
    // The calls of one entry point, in order.
    std::vector<FakeEngineCall> CallsOf(const std::string& name) const {
        std::vector<FakeEngineCall> out;
        for (const FakeEngineCall& c : Calls()) {
            if (name == c.name) out.push_back(c);
        }
        return out;
    }
    // The bytes recorded for argument arg of call index (see SetRecordSize).
    std::vector<uint8_t> Record(int index, int arg) const {
        int size = m_getRecord(index, arg, nullptr, 0);
        std::vector<uint8_t> bytes(size > 0 ? static_cast<size_t>(size) : 0);
        if (size > 0) m_getRecord(index, arg, bytes.data(), static_cast<uint32_t>(size));
        return bytes;
    }
    void SetResult(const std::string& name, int64_t result) { m_setResult(name.c_str(), result); }
    // Records size bytes behind argument arg of every later call of name.
    void SetRecordSize(const std::string& name, int arg, uint32_t size) { m_setRecordSize(name.c_str(), arg, size); }
    // Writes value through argument arg (a u32 out-pointer) of every later call of name.
    void SetOutWord(const std::string& name, int arg, uint32_t value) { m_setOutWord(name.c_str(), arg, value); }
    void Reset() { m_reset(); }
    // Queues an event for the engine thread; -1 when no event function is registered.
    int RaiseEvent(uint64_t handle, uint32_t event, const void* data, uint32_t length) {
        return m_raise(handle, event, data, length);
    }
    void WaitEvents() { m_wait(); }

private:
    template <class F>
    void Bind(F& slot, const char* name) {
        slot = reinterpret_cast<F>(dlsym(m_handle, name));
    }

    void* m_handle = nullptr;
    int (*m_callCount)(void) = nullptr;
    int (*m_getCall)(int, FakeEngineCall*) = nullptr;
    int (*m_getRecord)(int, int, void*, uint32_t) = nullptr;
    void (*m_setResult)(const char*, int64_t) = nullptr;
    void (*m_setRecordSize)(const char*, int, uint32_t) = nullptr;
    void (*m_setOutWord)(const char*, int, uint32_t) = nullptr;
    void (*m_reset)(void) = nullptr;
    int (*m_raise)(uint64_t, uint32_t, const void*, uint32_t) = nullptr;
    void (*m_wait)(void) = nullptr;
};

} // namespace testkit
