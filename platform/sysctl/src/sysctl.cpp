// Processor information by name, from sysfs with /proc/cpuinfo as the fallback.
#include "sysctl/sysctl.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Answers a few named processor queries from text files read afresh on each call, with no state
// kept in between. sysctlbyname matches the name and calls one of three query functions, which try
// sysfs first and then /proc/cpuinfo, both below the prefix from Root. An empty optional travels
// up as "not published", and Answer turns it into ENOENT or copies the value out. Exceptions stop
// in sysctlbyname, so none reaches a C caller.
std::string Root() {
    const char* root = std::getenv("VELKARO_SYSCTL_ROOT");
    return root ? std::string(root) : std::string();
}

std::optional<std::string> ReadFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    // Reads to the end of the stream instead of asking for a size, which sysfs does not report
    // truly. An existing but empty file gives an empty string, not nullopt.
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::optional<uint64_t> ReadNumber(const std::string& path) {
    auto text = ReadFile(path);
    if (!text) return std::nullopt;
    const char* begin = text->c_str();
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an old error would make
    // a good number look bad. The newline after the digits is simply where parsing stops.
    errno = 0;
    unsigned long long value = std::strtoull(begin, &end, 10);
    if (end == begin || errno != 0) return std::nullopt;
    return value;
}

// "0-3,5,7-8" as the list of numbers; empty for anything malformed.
std::vector<unsigned> ParseCpuList(const std::string& text) {
    std::vector<unsigned> cpus;
    std::stringstream parts(text);
    std::string part;
    while (std::getline(parts, part, ',')) {
        while (!part.empty() && (part.back() == '\n' || part.back() == ' ')) part.pop_back();
        if (part.empty()) continue;
        unsigned first = 0, last = 0;
        char dash = 0;
        std::istringstream range(part);
        if (!(range >> first)) return {};
        last = first;
        // For a lone number such as "5" nothing is left to read, and last stays equal to first.
        if (range >> dash) {
            // Testing last < first beforehand keeps the unsigned subtraction from wrapping. The
            // limit holds one range to 65536 entries, so a broken file cannot ask for a huge list.
            if (dash != '-' || !(range >> last) || last < first || last - first > 65535) return {};
        }
        for (unsigned cpu = first; cpu <= last; ++cpu) cpus.push_back(cpu);
    }
    return cpus;
}

// One "processor" block of /proc/cpuinfo: its key/value lines.
using CpuInfoBlock = std::vector<std::pair<std::string, std::string>>;

std::vector<CpuInfoBlock> ReadCpuInfo(const std::string& root) {
    std::vector<CpuInfoBlock> blocks;
    std::ifstream in(root + "/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string key = line.substr(0, colon);
        std::string value = line.substr(colon + 1);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
        while (!value.empty() && value.front() == ' ') value.erase(value.begin());
        // The block is opened before the line is stored, so "processor" becomes its first entry.
        // Lines ahead of the first such key belong to no processor and are dropped.
        if (key == "processor") blocks.emplace_back();
        if (!blocks.empty()) blocks.back().emplace_back(key, value);
    }
    return blocks;
}

// The result points into block and is valid only while block lives unchanged; of repeated keys the
// first wins.
const std::string* Field(const CpuInfoBlock& block, const char* key) {
    for (const auto& [k, v] : block)
        if (k == key) return &v;
    return nullptr;
}

std::string CpuDir(const std::string& root, unsigned cpu) {
    return root + "/sys/devices/system/cpu/cpu" + std::to_string(cpu);
}

std::vector<unsigned> OnlineCpus(const std::string& root) {
    // A malformed list comes back empty, just like a missing file, so callers fall back in both
    // cases.
    if (auto text = ReadFile(root + "/sys/devices/system/cpu/online")) return ParseCpuList(*text);
    return {};
}

std::optional<int32_t> ThreadCount() {
    const std::string root = Root();
    if (auto cpus = OnlineCpus(root); !cpus.empty()) return static_cast<int32_t>(cpus.size());
    auto blocks = ReadCpuInfo(root);
    if (!blocks.empty()) return static_cast<int32_t>(blocks.size());
    return std::nullopt;
}

std::optional<int32_t> CoreCount() {
    const std::string root = Root();
    std::set<std::pair<uint64_t, uint64_t>> cores;
    auto cpus = OnlineCpus(root);
    for (unsigned cpu : cpus) {
        auto core = ReadNumber(CpuDir(root, cpu) + "/topology/core_id");
        auto package = ReadNumber(CpuDir(root, cpu) + "/topology/physical_package_id");
        // A count from part of the processors would be too low, so one gap discards everything
        // gathered and /proc/cpuinfo is tried instead.
        if (!core || !package) {
            cores.clear();
            break;
        }
        // The set drops hyper-threads: four processors with core ids 0, 1, 0, 1 on package 0 leave
        // two pairs. The package is part of the key because core ids repeat between packages.
        cores.emplace(*package, *core);
    }
    if (!cores.empty()) return static_cast<int32_t>(cores.size());

    auto blocks = ReadCpuInfo(root);
    for (const auto& block : blocks) {
        const std::string* core = Field(block, "core id");
        const std::string* package = Field(block, "physical id");
        if (!core || !package) {
            cores.clear();
            break;
        }
        cores.emplace(std::strtoull(package->c_str(), nullptr, 10), std::strtoull(core->c_str(), nullptr, 10));
    }
    if (!cores.empty()) return static_cast<int32_t>(cores.size());
    // No topology published (some virtual machines): every logical processor counts as a core.
    return ThreadCount();
}

std::optional<uint64_t> CpuFrequency() {
    const std::string root = Root();
    uint64_t best_khz = 0;
    for (unsigned cpu : OnlineCpus(root)) {
        auto khz = ReadNumber(CpuDir(root, cpu) + "/cpufreq/cpuinfo_max_freq");
        if (khz && *khz > best_khz) best_khz = *khz;
    }
    // sysfs gives kHz, so 1800000 becomes 1800000000 Hz. Zero means that no online processor had a
    // readable figure.
    if (best_khz != 0) return best_khz * 1000;

    double best_mhz = 0;
    for (const auto& block : ReadCpuInfo(root)) {
        if (const std::string* mhz = Field(block, "cpu MHz")) {
            char* end = nullptr;
            double value = std::strtod(mhz->c_str(), &end);
            // The upper bound also rejects infinity, and NaN fails both comparisons, so the
            // conversion to uint64_t below stays in range.
            if (end != mhz->c_str() && value > best_mhz && value < 1e7) best_mhz = value;
        }
    }
    if (best_mhz > 0) return static_cast<uint64_t>(best_mhz * 1e6 + 0.5);
    return std::nullopt;
}

int Fail(int error) {
    errno = error;
    return -1;
}

template <typename T>
int Answer(const std::optional<T>& value, void* oldp, size_t* oldlenp) {
    // Checked before the size query, so even a null oldp gets ENOENT for a value the machine does
    // not publish.
    if (!value) return Fail(ENOENT);
    if (!oldp) {
        *oldlenp = sizeof(T);
        return 0;
    }
    // *oldlenp keeps the caller's capacity on this failure; the needed size comes from a call with
    // a null oldp.
    if (*oldlenp < sizeof(T)) return Fail(ENOMEM);
    std::memcpy(oldp, &*value, sizeof(T));
    *oldlenp = sizeof(T);
    return 0;
}

}  // namespace

extern "C" int sysctlbyname(const char* name, void* oldp, size_t* oldlenp, void* newp, size_t newlen) {
    if (!name || !oldlenp) return Fail(EINVAL);
    const bool cores = std::strcmp(name, "machdep.cpu.core_count") == 0;
    const bool threads = std::strcmp(name, "machdep.cpu.thread_count") == 0;
    const bool frequency = std::strcmp(name, "hw.cpufrequency") == 0;
    // The name is judged before the write arguments, so an unknown name gives ENOENT even when
    // newp is set.
    if (!cores && !threads && !frequency) return Fail(ENOENT);
    if (newp || newlen != 0) return Fail(EPERM);
    try {
        if (cores) return Answer(CoreCount(), oldp, oldlenp);
        if (threads) return Answer(ThreadCount(), oldp, oldlenp);
        return Answer(CpuFrequency(), oldp, oldlenp);
    } catch (...) {
        // Building strings and lists can throw when memory runs out, and an exception must not
        // pass through a C interface.
        return Fail(ENOMEM);
    }
}
