#pragma once
// Internals shared across the OS adapter's sources.
#include <cstddef>
#include <cstdint>

namespace kelto_os {

// Milliseconds of the monotonic run-time clock (not cut to 32 bits).
uint64_t monotonicMs();

}  // namespace kelto_os
