// Bounded copy: every copy of the decoder goes through here.
#include <cstdint>
#include <cstring>

#include "Qor264Dec_Api.h"

namespace {
constexpr int32_t kErrRange = 34;
constexpr int32_t kErrInvalid = 22;
constexpr int32_t kErrNullSource = 150;
constexpr int32_t kErrTruncated = 162;
constexpr int32_t kErrOverlap = 182;
}  // namespace

extern "C" QOR264D_API int32_t h264d_memcpy_s(void* pDest, int32_t iDestMax, const void* pSrc, int32_t iCount) {
    if (iDestMax <= 0) {
        return kErrRange;
    }
    if (pDest == nullptr) {
        return kErrInvalid;
    }
    const size_t dest_max = static_cast<size_t>(iDestMax);
    // A null source is refused even when iCount is 0; the whole destination is zeroed so that no
    // old bytes remain in it.
    if (pSrc == nullptr) {
        std::memset(pDest, 0, dest_max);
        return kErrNullSource;
    }
    if (iCount < 0 || iCount > iDestMax) {
        std::memset(pDest, 0, dest_max);
        return kErrTruncated;
    }
    // Equal pointers would pass the overlap test below, so without this exit memcpy would be given
    // overlapping ranges.
    if (pDest == pSrc) {
        return 0;
    }
    const uintptr_t d = reinterpret_cast<uintptr_t>(pDest);
    const uintptr_t s = reinterpret_cast<uintptr_t>(pSrc);
    const uintptr_t n = static_cast<uintptr_t>(iCount);
    // Ranges that only touch are allowed: with d = 100 and s = 110, 10 bytes are copied, but 11
    // give 182 and the clearing also wipes the shared source byte.
    if ((d < s && d + n > s) || (s < d && s + n > d)) {
        std::memset(pDest, 0, dest_max);
        return kErrOverlap;
    }
    std::memcpy(pDest, pSrc, n);
    return 0;
}
