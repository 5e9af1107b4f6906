#pragma once
// Sees whether a secret was wiped before its buffer went back to the allocator: while a watch lives, every heap
// block freed in the process (by any thread) is searched for the marker text, and the blocks that still hold it
// are counted. It rides on the sanitizers' free hook, so it works in the address and thread sanitizer builds;
// available() is false in a plain build. One watch at a time.
#include <string_view>

namespace velkaro::testkit {

class FreedMarkerWatch {
public:
    // The marker is copied outside the heap (at most 255 bytes); pass a literal, not a heap text.
    explicit FreedMarkerWatch(std::string_view marker);
    ~FreedMarkerWatch();
    FreedMarkerWatch(const FreedMarkerWatch&) = delete;
    FreedMarkerWatch& operator=(const FreedMarkerWatch&) = delete;

    static bool available();
    // Blocks freed so far that held the marker.
    int hits() const;
};

}  // namespace velkaro::testkit
