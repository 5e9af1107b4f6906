#pragma once
// Session blocks in use, counted under the manager's lock: async workers release blocks concurrently.
#include <cstdint>

#include "http_manager_internal.h"

inline uint32_t handlesInUse() {
    HTTP_MutexLock(g_mutex);
    uint32_t n = 0;
    for (uint32_t i = 0; i < g_max_session_cb; ++i) {
        n += g_pstHttpSessionCBHead[i].enState != 0 ? 1 : 0;
    }
    HTTP_MutexUnlock(g_mutex);
    return n;
}
