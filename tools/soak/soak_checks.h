#pragma once
// The soak's checks that read what a run left: the memory goal over medians of the heap in use, and the error lines
// the logs gained, followed across their rotations. Header-only, tested in tools/soak/test.
#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace velkaro::soak {

// ---- Memory ----

// Bytes the allocator hands out now (small blocks and mapped ones): steadier from cycle to cycle than the resident
// size, which also counts pages the allocator keeps for later.
inline uint64_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<uint64_t>(info.uordblks) + static_cast<uint64_t>(info.hblkhd);
}

inline double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Which cycles the memory goal compares: the window after the warm-up against the last one, each read as its
// median. A run of 1000 cycles compares 101-200 with 901-1000, one of 50 compares 11-15 with 46-50; one too short
// for two windows after its warm-up compares nothing.
struct MemoryWindows {
    int warmup = 0;
    int window = 0;
    bool enough = false;
};

inline MemoryWindows WindowsFor(int cycles) {
    MemoryWindows w;
    w.warmup = std::min(100, cycles / 5);
    w.window = std::min(100, std::max(5, cycles / 10));
    w.enough = cycles >= w.warmup + 2 * w.window;
    return w;
}

struct MemoryGrowth {
    bool checked = false;
    double before = 0;  // median after the warm-up
    double after = 0;   // median of the last window
    double percent = 0;
};

// perCycle[i] is the reading after cycle i + 1.
inline MemoryGrowth GrowthOf(const std::vector<double>& perCycle) {
    MemoryGrowth g;
    const MemoryWindows w = WindowsFor(static_cast<int>(perCycle.size()));
    if (!w.enough) return g;
    const auto first = perCycle.begin() + w.warmup;
    g.before = Median(std::vector<double>(first, first + w.window));
    g.after = Median(std::vector<double>(perCycle.end() - w.window, perCycle.end()));
    g.percent = g.before > 0 ? 100.0 * (g.after - g.before) / g.before : 0;
    g.checked = true;
    return g;
}

// ---- Error lines in the logs ----

inline bool IsErrorLine(const std::string& line) {
    return line.find("][Err][") != std::string::npos || line.find("[ERROR]") != std::string::npos;
}

// The error lines the logs gained since the last look. A file is known by its inode, so a log renamed into a
// backup by its rotation is read on from where the last look stopped, and the new file under the old name from its
// start; the bytes just before that place must still be there, or the inode belongs to another file now (the
// system gives a freed number out again) and that file is read whole.
class LogErrors {
public:
    std::vector<std::string> New(const std::string& logs) {
        std::vector<std::string> out;
        ++look_;
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator it(logs, error), end; !error && it != end;
             it.increment(error)) {
            std::error_code e;
            if (!it->is_regular_file(e)) continue;
            struct stat st {};
            if (stat(it->path().c_str(), &st) != 0) continue;
            Place& place = read_[{st.st_dev, st.st_ino}];
            place.look = look_;
            std::ifstream in(it->path(), std::ios::binary);
            if (place.offset != 0 && !StillThere(in, place, static_cast<uintmax_t>(st.st_size))) {
                place = Place{look_, 0, {}};
            }
            in.clear();
            in.seekg(static_cast<std::streamoff>(place.offset));
            for (std::string line; std::getline(in, line);) {
                if (in.eof()) break;  // not whole yet
                place.offset += line.size() + 1;
                place.tail = line.size() > kTail ? line.substr(line.size() - kTail) : line;
                if (IsErrorLine(line)) out.push_back(it->path().filename().string() + ": " + line.substr(0, 300));
            }
        }
        // Files not seen for a while are gone; one missed by a look that raced a rotation is kept meanwhile.
        for (auto it = read_.begin(); it != read_.end();) {
            it = look_ - it->second.look > kForgetAfter ? read_.erase(it) : std::next(it);
        }
        return out;
    }

private:
    static constexpr size_t kTail = 64;
    static constexpr uint64_t kForgetAfter = 10;
    struct Place {
        uint64_t look = 0;
        uintmax_t offset = 0;
        std::string tail;  // the end of the last line read, without its line end
    };
    // The file still holds what was read of it: as long, and the last line read ends where it did.
    static bool StillThere(std::ifstream& in, const Place& place, uintmax_t size) {
        if (size < place.offset || place.offset < place.tail.size() + 1) return false;
        std::string was(place.tail.size() + 1, '\0');
        in.seekg(static_cast<std::streamoff>(place.offset - was.size()));
        return static_cast<bool>(in.read(was.data(), static_cast<std::streamsize>(was.size()))) &&
               was == place.tail + "\n";
    }

    uint64_t look_ = 0;
    std::map<std::pair<dev_t, ino_t>, Place> read_;
};

}  // namespace velkaro::soak
