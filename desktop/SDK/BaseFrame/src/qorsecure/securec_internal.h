#pragma once
// One set of sources builds two libraries: libvallac with plain C names and libqorsecure with the same
// functions in the scope qor. QOR_SCOPE picks the second.
#ifdef QOR_SCOPE
#include "qorsecure/qorsecure.h"
#define SECUREC_BEGIN namespace qor {
#define SECUREC_END }
#else
#include "qorsecure/securec.h"
#define SECUREC_BEGIN extern "C" {
#define SECUREC_END }
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <type_traits>

namespace securec_detail {

// Capacity limit per character type: bytes up to 2^31 - 1, wide characters up to 2^30 - 1.
template <class C>
constexpr size_t maxCount() {
    return sizeof(C) == 1 ? QOR_MAX_BYTES : QOR_MAX_WCHARS;
}

template <class C>
constexpr bool badCapacity(size_t destMax) {
    return destMax == 0 || destMax > maxCount<C>();
}

// Whether [a, a+na) and [b, b+nb) share an element.
template <class C>
bool rangesOverlap(const C* a, size_t na, const C* b, size_t nb) {
    return (a < b && b < a + na) || (b < a && a < b + nb) || (a == b && na > 0 && nb > 0);
}

// Length of s, but at most limit (the C library's vector scans for bytes and wide characters).
template <class C>
size_t boundedLength(const C* s, size_t limit) {
    if constexpr (std::is_same_v<C, char>) {
        return limit == SIZE_MAX ? std::strlen(s) : strnlen(s, limit);
    } else if constexpr (std::is_same_v<C, wchar_t>) {
        return limit == SIZE_MAX ? std::wcslen(s) : wcsnlen(s, limit);
    } else {
        size_t n = 0;
        while (n < limit && s[n] != C(0)) {
            ++n;
        }
        return n;
    }
}

}  // namespace securec_detail
