#pragma once
// Allocation for the public library: every record and node comes from the OS adapter's heap, zero-filled.
#include <cstddef>

#include "kelto_os_adapter.h"

namespace publiclib {

template <typename T>
inline T* allocZeroed(std::size_t bytes, int line, const char* file) {
    return static_cast<T*>(ZORP_MemMallocS(bytes, 0, line, file));
}

inline void release(void* p, int line, const char* file) { ZORP_MemFreeD(p, line, file); }

}  // namespace publiclib

#define PUBLICLIB_ALLOC(T, bytes) ::publiclib::allocZeroed<T>((bytes), __LINE__, __FILE__)
#define PUBLICLIB_FREE(p) ::publiclib::release((p), __LINE__, __FILE__)
