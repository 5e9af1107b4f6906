// What the audio adapter's source files share: the engine call with its unbound-entry rule, and the posted block.
#pragma once

#include "MediaAdapterCommon.h"

// The audio engine is loaded only with the audio switch on: without it (a share without sound) its entry points
// are unbound on purpose, which is information, not an error.
template <class... A>
int32_t MediaAudioEngineCall(const char* function, MediaEngineProc proc, const char* name, A... args) {
    if (proc == nullptr && MediaAudioEngineLib().handle == nullptr) {
        MediaLogWrite(function, __FILE__, __LINE__, MEDIA_LOG_INFO, "function: [%s] not found", name);
        return 0;
    }
    return MediaBoundEngineCall<int32_t>(function, proc, name, 0, args...);
}

#define MMA_CALL(name, ...) MediaAudioEngineCall(__func__, pfn##name, #name, ##__VA_ARGS__)

// Posts handler with the handle and the record behind it to module 1 (see MediaPostHandleBlock).
int32_t MediaAudioPostRecord(const char* function, pfnAsynFuncHandle handler, void* handle, uint32_t ulValue1,
                             uint32_t ulValue2, const void* record, uint32_t recordLen, const char* allocText);
