// Memory with the caller's origin (accepted for the interface, not used).
#include <cstdlib>
#include <cstring>

#include "kelto_os_mem.h"
#include "qorsecure/securec.h"

extern "C" {

void* ZORP_MemMallocD(size_t size, int, const char*) { return std::malloc(size); }

void* ZORP_MemMallocS(size_t size, unsigned char fill, int, const char*) {
    void* p = std::malloc(size);
    if (p == nullptr) {
        return nullptr;
    }
    // The bounded fill refuses blocks above its limit; such a block still gets filled.
    if (kelto_memset_s(p, size, fill, size) != 0 && size != 0) {
        std::memset(p, fill, size);
    }
    return p;
}

void ZORP_MemFreeD(void* ptr, int, const char*) { std::free(ptr); }

void ZORP_MemFreeSetNullD(void** pptr, int, const char*) {
    if (pptr == nullptr) {
        return;
    }
    std::free(*pptr);
    *pptr = nullptr;
}

void* ZORP_MemAlignD(void) { return nullptr; }

int ZORP_MemCmp(const void* a, const void* b, size_t length) { return std::memcmp(a, b, length); }

}  // extern "C"
