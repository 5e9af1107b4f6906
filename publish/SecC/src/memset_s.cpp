// Bounded fill: every fill of the decoder goes through here.
#include <cstring>

#include "Qor264Dec_Api.h"

namespace {
constexpr int32_t kErrRange = 34;
constexpr int32_t kErrInvalid = 22;
constexpr int32_t kErrTruncated = 162;
}  // namespace

extern "C" QOR264D_API int32_t h264d_memset_s(void* pDest, int32_t iDestMax, int32_t iByte, int32_t iCount) {
    // A null pDest with iDestMax 0 gives 34, not 22.
    if (iDestMax <= 0) {
        return kErrRange;
    }
    if (pDest == nullptr) {
        return kErrInvalid;
    }
    // A count out of range still fills the whole buffer with iByte: iDestMax 8 and iCount 12 write
    // 8 bytes and return 162.
    if (iCount < 0 || iCount > iDestMax) {
        std::memset(pDest, iByte, static_cast<size_t>(iDestMax));
        return kErrTruncated;
    }
    std::memset(pDest, iByte, static_cast<size_t>(iCount));
    return 0;
}
