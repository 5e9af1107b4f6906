#pragma once
// Tracked allocation of the units and values of a pml tree.
#include <utility>

#include "brinx/base/base_memleak.h"

namespace brinx {
namespace pml {
namespace ntv {
namespace internal {

template <class T, class... Args>
T* make(const char* file, unsigned line, const char* function, Args&&... args) {
    return allocate_push_maybe(allocate_no_mlc<T>(file, line, function, std::forward<Args>(args)...), file, line,
                               function);
}

template <class T>
void release(T*& p, const char* file, unsigned line, const char* function) {
    destroy_pop_maybe(p, file, line, function);
    destroy_no_mlc(p, file, line, function);
}

}  // namespace internal
}  // namespace ntv
}  // namespace pml
}  // namespace brinx
