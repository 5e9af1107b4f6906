// What the video adapter's source files share: the engine call and the posted block of module 2.
#pragma once

#include "MediaAdapterCommon.h"

#define MMV_CALL(name, ...) MediaBoundEngineCall<int32_t>(__func__, pfn##name, #name, 0, ##__VA_ARGS__)

// Posts handler with the handle and the record behind it to module 2 (see MediaPostHandleBlock).
int32_t MediaVideoPostRecord(const char* function, pfnAsynFuncHandle handler, void* handle, uint32_t ulValue1,
                             uint32_t ulValue2, const void* record, uint32_t recordLen, const char* allocText);
