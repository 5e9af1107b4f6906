// OS adapter: run statistics read from the "/proc" file system (processor load, per-process processor and
// memory use, the threads of a process).
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "kelto_os_file.h"
#include "kelto_os_mem.h"
#include "kelto_os_process.h"

namespace {

constexpr const char* kProcFailed = "Open proc file system failed";
constexpr size_t kCommLength = 15;  // the kernel keeps 15 characters of a command name
constexpr size_t kNameKept = 17;

void report(const char* where, const char* what) {
    printf("%s,%s \n", where != nullptr ? where : "(null)", what != nullptr ? what : "(null)");
}

// The first 512 bytes of a /proc file as text; false when it cannot be read.
bool readHead(const std::string& path, std::string& out) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char buffer[512];
    ssize_t n;
    do {
        n = read(fd, buffer, sizeof(buffer) - 1);
    } while (n < 0 && errno == EINTR);
    close(fd);
    if (n < 0) {
        return false;
    }
    out.assign(buffer, static_cast<size_t>(n));
    return true;
}

struct CpuTotals {
    unsigned long long user = 0;
    unsigned long long nice = 0;
    unsigned long long system = 0;
    unsigned long long idle = 0;
};

enum class ReadResult { ok, noProc, badText };

// The "cpu " line of /proc/stat. The counters are read as 64-bit values: they pass 2^31 on long-running hosts.
ReadResult readCpuTotals(CpuTotals& totals) {
    std::string text;
    if (!readHead("/proc/stat", text)) {
        return ReadResult::noProc;
    }
    size_t at = 0;
    while (at < text.size() && text.compare(at, 4, "cpu ") != 0) {
        size_t next = text.find('\n', at);
        if (next == std::string::npos) {
            return ReadResult::badText;
        }
        at = next + 1;
    }
    if (at >= text.size()) {
        return ReadResult::badText;
    }
    if (sscanf(text.c_str() + at, "cpu %llu %llu %llu %llu", &totals.user, &totals.nice, &totals.system,
               &totals.idle) != 4) {
        return ReadResult::badText;
    }
    return ReadResult::ok;
}

unsigned long long totalDiff(const CpuTotals& a, const CpuTotals& b) {
    return (b.user - a.user) + (b.nice - a.nice) + (b.system - a.system) + (b.idle - a.idle);
}

// One /proc/<pid>/stat line split into its command name and the fields after it (field 3 onwards).
struct ProcStat {
    int pid = 0;
    std::string name;
    std::vector<std::string> fields;  // fields[0] is field 3 (the state)

    // Field n of the line, counted from 1 as the kernel documents them; empty when missing.
    const std::string& field(size_t n) const {
        static const std::string none;
        return (n >= 3 && n - 3 < fields.size()) ? fields[n - 3] : none;
    }
};

bool parseProcStat(const std::string& text, ProcStat& out) {
    size_t open = text.find('(');
    size_t close = text.rfind(')');  // a command name may itself hold ")"
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return false;
    }
    out.pid = atoi(text.c_str());
    out.name = text.substr(open + 1, close - open - 1);
    out.fields.clear();
    size_t at = close + 1;
    while (at < text.size()) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\n')) {
            ++at;
        }
        size_t end = at;
        while (end < text.size() && text[end] != ' ' && text[end] != '\n') {
            ++end;
        }
        if (end > at) {
            out.fields.push_back(text.substr(at, end - at));
        }
        at = end;
    }
    return !out.fields.empty();
}

bool readProcStat(const std::string& path, ProcStat& out) {
    std::string text;
    return readHead(path, text) && parseProcStat(text, out);
}

bool numeric(const char* name) {
    if (name[0] == '\0') {
        return false;
    }
    for (const char* p = name; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') {
            return false;
        }
    }
    return true;
}

// The numeric entries of a /proc folder; false when it cannot be listed (errno kept).
bool listNumeric(const std::string& folder, std::vector<int>& out) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return false;
    }
    out.clear();
    while (struct dirent* entry = readdir(dir)) {
        if (numeric(entry->d_name)) {
            out.push_back(atoi(entry->d_name));
        }
    }
    closedir(dir);
    std::sort(out.begin(), out.end());
    return true;
}

unsigned long long toULL(const std::string& s) { return strtoull(s.c_str(), nullptr, 10); }

void setName(char (&dest)[20], const std::string& name) {
    memset(dest, 0, sizeof(dest));
    memcpy(dest, name.data(), std::min(name.size(), kNameKept));
}

uint32_t clamp32(unsigned long long v) {
    return v > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max() : static_cast<uint32_t>(v);
}

template <typename T>
T* toHeapArray(const std::vector<T>& items) {
    if (items.empty()) {
        return nullptr;
    }
    T* array = static_cast<T*>(ZORP_MemMallocD(items.size() * sizeof(T), __LINE__, __FILE__));
    if (array != nullptr) {
        memcpy(array, items.data(), items.size() * sizeof(T));
    }
    return array;
}

// Gives the records to the caller as one heap array (null for none); ZORP_RUN_ERR_SCAN, reported as from
// where, when memory runs out.
template <typename T>
uint32_t handOut(const std::vector<T>& items, const char* where, uint32_t* count, T** list) {
    T* array = toHeapArray(items);
    if (!items.empty() && array == nullptr) {
        report(where, "No memory");
        return ZORP_RUN_ERR_SCAN;
    }
    *list = array;
    *count = static_cast<uint32_t>(items.size());
    return ZORP_RUN_OK;
}

struct ProcTimes {
    int pid;
    std::string name;
    unsigned long long ticks;
};

std::vector<ProcTimes> scanProcTimes(const std::vector<int>& pids) {
    std::vector<ProcTimes> out;
    out.reserve(pids.size());
    for (int pid : pids) {
        ProcStat st;
        if (!readProcStat("/proc/" + std::to_string(pid) + "/stat", st)) {
            continue;  // the process ended meanwhile
        }
        out.push_back({pid, st.name.substr(0, kNameKept), toULL(st.field(14)) + toULL(st.field(15))});
    }
    return out;
}

// One reading of the CPU totals and of the process list, each failure reported.
uint32_t sampleCpu(CpuTotals& totals, std::vector<int>& pids) {
    const ReadResult rr = readCpuTotals(totals);
    if (rr == ReadResult::noProc || !listNumeric("/proc", pids)) {
        report("ZORP_OS_GetCPUBusyRate", kProcFailed);
        return ZORP_RUN_ERR_PROC;
    }
    if (rr != ReadResult::ok) {
        report("ZORP_OS_GetCPUBusyRate", "Scan /proc/stat failed");
        return ZORP_RUN_ERR_SCAN;
    }
    return ZORP_RUN_OK;
}

uint32_t cpuBusyRate(ZORP_PROC_STAT_S** list, uint32_t* count) {
    CpuTotals before;
    CpuTotals after;
    std::vector<int> pids;
    if (const uint32_t rc = sampleCpu(before, pids); rc != ZORP_RUN_OK) {
        return rc;
    }
    std::vector<ProcTimes> first = scanProcTimes(pids);
    sleep(1);
    if (const uint32_t rc = sampleCpu(after, pids); rc != ZORP_RUN_OK) {
        return rc;
    }
    std::vector<ProcTimes> second = scanProcTimes(pids);
    unsigned long long total = totalDiff(before, after);
    std::vector<ZORP_PROC_STAT_S> result;
    for (const ProcTimes& now : second) {
        // Matched by process id as well as name: many processes share a command name.
        auto earlier = std::find_if(first.begin(), first.end(),
                                    [&](const ProcTimes& p) { return p.pid == now.pid && p.name == now.name; });
        if (earlier == first.end()) {
            continue;
        }
        ZORP_PROC_STAT_S record;
        setName(record.name, now.name);
        unsigned long long used = now.ticks >= earlier->ticks ? now.ticks - earlier->ticks : 0;
        record.value = total == 0 ? 0 : clamp32(used * 10000ULL / total);
        result.push_back(record);
    }
    return handOut(result, "ZORP_OS_GetCPUBusyRate", count, list);
}

bool meminfoValue(const std::string& text, const char* key, uint32_t& out) {
    size_t at = text.find(key);
    if (at == std::string::npos) {
        return false;
    }
    out = clamp32(strtoull(text.c_str() + at + strlen(key), nullptr, 10));
    return true;
}

uint32_t memAllocRate(uint32_t* total, uint32_t* freeMem, uint32_t* count, ZORP_PROC_STAT_S** list) {
    std::string text;
    std::vector<int> pids;
    if (!readHead("/proc/meminfo", text) || !listNumeric("/proc", pids)) {
        report("ZORP_OS_GetMEMAllocRate", kProcFailed);
        return ZORP_RUN_ERR_PROC;
    }
    if (!meminfoValue(text, "MemTotal: ", *total) || !meminfoValue(text, "MemFree: ", *freeMem)) {
        report("ZORP_OS_GetMEMAllocRate", "Scan /proc/meminfo failed");
        return ZORP_RUN_ERR_SCAN;
    }
    std::vector<ZORP_PROC_STAT_S> result;
    for (int pid : pids) {
        ProcStat st;
        if (!readProcStat("/proc/" + std::to_string(pid) + "/stat", st)) {
            continue;
        }
        ZORP_PROC_STAT_S record;
        setName(record.name, st.name);
        record.value = clamp32(toULL(st.field(23)) + toULL(st.field(24)));
        result.push_back(record);
    }
    return handOut(result, "ZORP_OS_GetMEMAllocRate", count, list);
}

uint32_t stateCode(const std::string& state) {
    switch (state.empty() ? '\0' : state[0]) {
        case 'R':
            return ZORP_THREAD_RUNNING;
        case 'S':
            return ZORP_THREAD_SLEEPING;
        case 'D':
            return ZORP_THREAD_DISK;
        case 'T':
            return ZORP_THREAD_STOPPED;
        case 'W':
            return ZORP_THREAD_PAGING;
        default:
            return ZORP_THREAD_OTHER;
    }
}

bool nameMatches(const std::string& recorded, const char* wanted) {
    if (recorded == wanted) {
        return true;
    }
    // The kernel cuts longer names to 15 characters.
    return recorded.size() == kCommLength && strncmp(recorded.c_str(), wanted, kCommLength) == 0;
}

uint32_t procThread(const char* processName, uint32_t* count, ZORP_PROC_THREAD_S** list) {
    std::vector<int> pids;
    if (!listNumeric("/proc", pids)) {
        printf("ZORP_ScanDir ERROR: %s\n", strerror(errno));
        return ZORP_RUN_ERR_PROC;
    }
    struct Proc {
        int pid;
        int parent;
        std::string state;
    };
    std::vector<Proc> matches;
    for (int pid : pids) {
        ProcStat st;
        if (readProcStat("/proc/" + std::to_string(pid) + "/stat", st) && nameMatches(st.name, processName)) {
            matches.push_back({pid, atoi(st.field(4).c_str()), st.field(3)});
        }
    }
    auto isMatch = [&](int pid) {
        return std::any_of(matches.begin(), matches.end(), [&](const Proc& p) { return p.pid == pid; });
    };
    auto process = std::find_if(matches.begin(), matches.end(), [&](const Proc& p) { return !isMatch(p.parent); });
    if (process == matches.end()) {
        printf("Can not find this process: %s\n", processName);
        return ZORP_RUN_ERR_PROC;
    }
    std::vector<ZORP_PROC_THREAD_S> result;
    std::vector<int> tids;
    std::string taskFolder = "/proc/" + std::to_string(process->pid) + "/task";
    if (listNumeric(taskFolder, tids)) {
        for (int tid : tids) {
            ProcStat st;
            if (readProcStat(taskFolder + "/" + std::to_string(tid) + "/stat", st)) {
                result.push_back({static_cast<uint32_t>(tid), stateCode(st.field(3))});
            }
        }
    } else {
        // Without per-thread entries the threads show as child processes of the same name.
        result.push_back({static_cast<uint32_t>(process->pid), stateCode(process->state)});
        int firstChild = -1;
        for (const Proc& p : matches) {
            if (p.parent == process->pid) {
                result.push_back({static_cast<uint32_t>(p.pid), stateCode(p.state)});
                if (firstChild < 0) {
                    firstChild = p.pid;
                }
            }
        }
        for (const Proc& p : matches) {
            if (firstChild >= 0 && p.parent == firstChild) {
                result.push_back({static_cast<uint32_t>(p.pid), stateCode(p.state)});
            }
        }
    }
    return handOut(result, "ZORP_OS_GetProcThread", count, list);
}

}  // namespace

extern "C" {

uint32_t ZORP_OS_GetCPUBusyRateAll(uint32_t* rate) {
    if (rate == nullptr) {
        report(nullptr, nullptr);
        return ZORP_RUN_ERR_PARAM;
    }
    CpuTotals before;
    CpuTotals after;
    for (CpuTotals* totals : {&before, &after}) {
        if (totals == &after) {
            sleep(1);
        }
        ReadResult rr = readCpuTotals(*totals);
        if (rr == ReadResult::noProc) {
            report(__func__, kProcFailed);
            return ZORP_RUN_ERR_PROC;
        }
        if (rr != ReadResult::ok) {
            report(__func__, "Scan /proc/stat failed");
            return ZORP_RUN_ERR_SCAN;
        }
    }
    unsigned long long total = totalDiff(before, after);
    unsigned long long idle = after.idle - before.idle;
    *rate = total == 0 ? 0 : clamp32((total - std::min(idle, total)) * 10000ULL / total);
    return ZORP_RUN_OK;
}

uint32_t ZORP_OS_GetCPUBusyRate(ZORP_PROC_STAT_S** list, uint32_t* count) {
    if (list == nullptr || count == nullptr) {
        report(nullptr, nullptr);
        return ZORP_RUN_ERR_PARAM;
    }
    try {
        return cpuBusyRate(list, count);
    } catch (const std::bad_alloc&) {
        report(__func__, "No memory");
        return ZORP_RUN_ERR_SCAN;
    }
}

uint32_t ZORP_OS_GetMEMAllocRate(uint32_t* total, uint32_t* free, uint32_t* count, ZORP_PROC_STAT_S** list) {
    if (total == nullptr || free == nullptr || count == nullptr || list == nullptr || *list != nullptr) {
        report(nullptr, nullptr);
        return ZORP_RUN_ERR_PARAM;
    }
    try {
        return memAllocRate(total, free, count, list);
    } catch (const std::bad_alloc&) {
        report(__func__, "No memory");
        return ZORP_RUN_ERR_SCAN;
    }
}

uint32_t ZORP_OS_GetProcThread(const char* processName, uint32_t* count, ZORP_PROC_THREAD_S** list) {
    if (processName == nullptr || count == nullptr || list == nullptr) {
        report(nullptr, nullptr);
        return ZORP_RUN_ERR_PARAM;
    }
    try {
        return procThread(processName, count, list);
    } catch (const std::bad_alloc&) {
        report(__func__, "No memory");
        return ZORP_RUN_ERR_SCAN;
    }
}

}  // extern "C"
