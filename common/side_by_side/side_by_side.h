// Work in bands side by side on helper threads kept while something uses them: a thread started for each band
// would take longer to start than a band of a 1080p frame takes to run (a third of a millisecond and more for six,
// on cores that were idle).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace velkaro {

// A large frame: more pixels than 1280 x 720. Its conversion and scaling in the video engine and the Windows
// capture's 24-bit frames go in bands side by side; below it one pass beats waking the helpers. The engine's coder
// splits a picture among threads from exactly this size up, 720p itself included: one thread codes a 720p picture
// too slowly for its frame interval, while converting or scaling it in one pass takes well under a millisecond.
inline constexpr uint64_t kLargeFramePixels = 1280u * 720u;
inline bool LargeFrame(uint64_t width, uint64_t height) { return width * height > kLargeFramePixels; }

// The processors the calling thread can keep busy at once: those its affinity allows, and no more than its control
// group's CPU quota comes to, rounded up (a container's limit, or a session's); at least 1. Threads beyond it only
// wait for each other: a share given a fifth of a core coded each 1080p picture on eight threads in 26 ms of CPU
// against 19 on one, and the eight, run at once, spent the group's quota ahead, so that its sound waited for the
// next turn for up to a hundred milliseconds.
size_t UsableProcessors();
// The CPU quota, in processors, of this process's control groups as the files under root tell them (root "" is the
// system's own; a test gives a tree of its own): the tightest of the group's and its parents', for cgroup v2 and v1
// alike. 0 when none is set or none can be read.
double CpuQuotaProcessors(const std::string& root = "");

// The helper threads run while a use of them lives: the first use starts them, the end of the last one ends them
// (it waits for a call running bands on them). A share's capture or coder holds one while it runs, so that no
// helper outlives the share.
class SideBySideUse {
public:
    SideBySideUse();
    ~SideBySideUse();
    SideBySideUse(const SideBySideUse&) = delete;
    SideBySideUse& operator=(const SideBySideUse&) = delete;
};

// Runs band(0) to band(count - 1) and returns once all are done: band 0, and those no helper took first, on the
// caller's thread, the others on the helpers. Without a use, while another call runs, or in a child process after
// a fork, all the bands run on the caller's thread. band must not throw.
void SideBySide(size_t count, const std::function<void(size_t)>& band);

// The helper threads running now (none without a use, or on a single processor).
size_t SideBySideHelpers();

}  // namespace velkaro
