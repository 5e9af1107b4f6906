// Work in bands side by side on helper threads kept for the process: a thread started for each band would take
// longer to start than a band of a 1080p frame takes to run (a third of a millisecond and more for six, on cores
// that were idle).
#pragma once

#include <cstddef>
#include <functional>

namespace velkaro {

// Runs band(0) to band(count - 1) and returns once all are done: band 0, and those no helper took first, on the
// caller's thread, the others on the helpers. A call made while another one runs (or in a child process after a
// fork) runs all its bands on the caller's thread. band must not throw.
void SideBySide(size_t count, const std::function<void(size_t)>& band);

// The helper threads there are (none on a single processor).
size_t SideBySideHelpers();

}  // namespace velkaro
