#pragma once
// Shared by the small XML parser's files: allocation through the OS adapter.
#include <cstddef>

#include "commonlib/qxml.h"
#include "kelto_os_adapter.h"

namespace qxml {

inline void* alloc(std::size_t size) { return ZORP_MemMallocS(size, 0, __LINE__, __FILE__); }
inline void release(void* p) { ZORP_MemFreeD(p, __LINE__, __FILE__); }
// A copy of length bytes of s plus a terminator.
char* copy(const char* s, std::size_t length);

}  // namespace qxml
