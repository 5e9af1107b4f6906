#pragma once
// The soak's checks that read what a run left: the heap's settling before the run, the memory goal over medians of
// the heap in use, and the error lines the logs gained, followed across their rotations. Header-only, tested in
// tools/soak/test.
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

// The heap grows over a run's first few dozen cycles while the client's caches fill, then stays (within a run of
// 1,000 cycles it moves by a few per cent at most after that): the run's cycles begin once it has settled. It has
// settled when the median of the last kSettleWindow readings is less than kSettledPercent above the median of the
// kSettleWindow before them; a heap that has not settled after kMaxWarmupCycles never does, which is a leak.
inline constexpr int kSettleWindow = 10;
inline constexpr double kSettledPercent = 0.5;
inline constexpr int kMaxWarmupCycles = 150;

// How the readings after each warm-up cycle stand.
struct Settling {
    bool settled = false;
    double percent = 0;  // the growth of the last window's median over the one before (0 with too few readings)
};

inline Settling SettlingOf(const std::vector<double>& readings) {
    Settling s;
    const size_t w = kSettleWindow;
    if (readings.size() < 2 * w) return s;
    const double before = Median(std::vector<double>(readings.end() - 2 * w, readings.end() - w));
    const double last = Median(std::vector<double>(readings.end() - w, readings.end()));
    s.percent = before > 0 ? 100.0 * (last - before) / before : 0;
    s.settled = s.percent < kSettledPercent;
    return s;
}

// Which of the run's cycles (those after the warm-up) the memory goal compares: the first window against the
// last, each read as its median. A run of 1000 cycles compares 1-100 with 901-1000, one of 40 compares 1-5 with
// 36-40; one too short for two windows compares nothing.
struct MemoryWindows {
    int window = 0;
    bool enough = false;
};

inline MemoryWindows WindowsFor(int cycles) {
    MemoryWindows w;
    w.window = std::min(100, std::max(5, cycles / 10));
    w.enough = cycles >= 2 * w.window;
    return w;
}

struct MemoryGrowth {
    bool checked = false;
    double before = 0;  // median of the first window
    double after = 0;   // median of the last window
    double percent = 0;
};

// perCycle[i] is the reading after cycle i + 1 of the run, the warm-up left out.
inline MemoryGrowth GrowthOf(const std::vector<double>& perCycle) {
    MemoryGrowth g;
    const MemoryWindows w = WindowsFor(static_cast<int>(perCycle.size()));
    if (!w.enough) return g;
    g.before = Median(std::vector<double>(perCycle.begin(), perCycle.begin() + w.window));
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
