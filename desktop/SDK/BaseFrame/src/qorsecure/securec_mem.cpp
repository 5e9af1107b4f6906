// Bounded memory copies, moves and fills.
#include <cstring>
#include <cwchar>

#include "securec_internal.h"

namespace securec_detail {
namespace {

// Decides the fate of ranges that share elements: Copy refuses them and zeroes dest, AllowOverlap
// moves them intact.
enum class Move { Copy, AllowOverlap };

// Sizes count elements of T, not bytes. The order of checks matters: clearAll writes destMax
// elements through dest, so both must pass before any later failure may call it.
template <class T>
int copyMemory(T* dest, size_t destMax, const T* src, size_t count, Move move) {
    if (badCapacity<T>(destMax)) {
        return QOR_ERANGE;
    }
    if (dest == nullptr) {
        return QOR_EINVAL;
    }
    auto clearAll = [&] { std::memset(static_cast<void*>(dest), 0, destMax * sizeof(T)); };
    // A null src is an error even when count is 0, and dest is still zeroed.
    if (src == nullptr) {
        clearAll();
        return QOR_EINVAL;
    }
    if (count > destMax) {
        clearAll();
        return QOR_ERANGE;
    }
    // Must precede the overlap test, which reports equal pointers with a non-zero count as
    // overlapping.
    if (dest == src || count == 0) {
        return QOR_EOK;
    }
    if (move == Move::AllowOverlap) {
        std::memmove(static_cast<void*>(dest), static_cast<const void*>(src), count * sizeof(T));
        return QOR_EOK;
    }
    // With src at element 0 and dest at element 4, a count of 4 passes but 5 overlaps; the
    // clearing then also wipes the part of src inside dest.
    if (rangesOverlap(src, count, static_cast<const T*>(dest), count)) {
        clearAll();
        return QOR_EOVERLAP;
    }
    std::memcpy(static_cast<void*>(dest), static_cast<const void*>(src), count * sizeof(T));
    return QOR_EOK;
}

}  // namespace
}  // namespace securec_detail

using securec_detail::copyMemory;
using securec_detail::Move;

SECUREC_BEGIN

int memcpy_s(void* dest, size_t destMax, const void* src, size_t count) {
    return copyMemory(static_cast<unsigned char*>(dest), destMax, static_cast<const unsigned char*>(src), count,
                      Move::Copy);
}

int memmove_s(void* dest, size_t destMax, const void* src, size_t count) {
    return copyMemory(static_cast<unsigned char*>(dest), destMax, static_cast<const unsigned char*>(src), count,
                      Move::AllowOverlap);
}

// destMax and count are in wchar_t units, so the limit is QOR_MAX_WCHARS.
int wmemcpy_s(wchar_t* dest, size_t destMax, const wchar_t* src, size_t count) {
    return copyMemory(dest, destMax, src, count, Move::Copy);
}

int wmemmove_s(wchar_t* dest, size_t destMax, const wchar_t* src, size_t count) {
    return copyMemory(dest, destMax, src, count, Move::AllowOverlap);
}

int memset_s(void* dest, size_t destMax, int c, size_t count) {
    if (securec_detail::badCapacity<char>(destMax)) {
        return QOR_ERANGE;
    }
    if (dest == nullptr) {
        return QOR_EINVAL;
    }
    // A count of 0 succeeds and leaves dest unchanged.
    if (count <= destMax) {
        std::memset(dest, c, count);
        return QOR_EOK;
    }
    // Too large a count still fills what fits, with the caller's byte.
    std::memset(dest, c, destMax);
    return QOR_ERANGE;
}

SECUREC_END
