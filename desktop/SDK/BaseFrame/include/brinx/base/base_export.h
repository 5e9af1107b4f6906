#pragma once
// Marks the names that libbrinx exports; everything else stays hidden.
#define BRINX_API __attribute__((visibility("default")))

#include <cstddef>

namespace brinx {
// "Up to the terminating zero" when given as a length.
constexpr size_t npos = static_cast<size_t>(-1);
}  // namespace brinx
