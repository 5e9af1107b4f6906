#pragma once
// State of the crypto library's runtime shared between its sources; nothing here is exported.
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "sec_sys.h"

namespace tamsec_rt {

// The multithread switch of the error machinery.
extern int g_tamsecMultiThread;
extern TAMSEC_RWLOCK_HANDLE g_TAMSEC_locks;
extern int g_iTamsecMultiThreadCount;

// The tree of per-thread error records.
extern TAMSEC_ERR_STACK_NODE_S* g_tamsecPstAvlRoot;
extern uint32_t g_AVLNodeCount;
extern uint32_t g_uiMaxAVLNodes;

// Bounded formatting with the family's rules: writes at most count characters and a terminator within destMax;
// the count of characters, or -1 when the text was cut (the cut text stays, terminated) or formatting failed.
int boundedFormat(char* dest, size_t destMax, size_t count, const char* format, va_list args);
int boundedFormatf(char* dest, size_t destMax, size_t count, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

}  // namespace tamsec_rt
