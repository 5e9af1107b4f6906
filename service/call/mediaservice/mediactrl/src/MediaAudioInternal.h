// What the audio adapter's source files share: the engine call with its unbound-entry rule, and the posted block.
#pragma once

#include <string.h>

#include "MediaMsg.h"
#include "MediaServiceGlobal.h"
#include "Media_callfunc.h"

// Calls an engine entry point when it is bound; an unbound one is logged and answers `unbound`.
template <class R, class... A>
R MediaAudioEngineCall(const char* function, MediaEngineProc proc, const char* name, R unbound, A... args) {
    if (proc == nullptr) {
        MediaLogWrite(function, __FILE__, __LINE__, MEDIA_LOG_ERR, "function: [%s] not found", name);
        return unbound;
    }
    return MediaEngineCall<R>(proc, args...);
}
#define MMA_CALL(name, ...) MediaAudioEngineCall<int32_t>(__func__, pfn##name, #name, 0, ##__VA_ARGS__)

// The engine handle at the start of a posted data block.
inline void* MediaAudioHandleOf(const void* data) {
    void* handle = nullptr;
    memcpy(&handle, data, sizeof(handle));
    return handle;
}

// Posts handler with the handle and the record behind it as one data block, freed (wiped) at once. 0 queued; -1
// when the block is too large for a media message, cannot be allocated (allocText logged) or was not queued.
int32_t MediaAudioPostRecord(const char* function, pfnAsynFuncHandle handler, void* handle, uint32_t ulValue1,
                             uint32_t ulValue2, const void* record, uint32_t recordLen, const char* allocText);
