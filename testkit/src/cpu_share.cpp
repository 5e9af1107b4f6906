#include "testkit/cpu_share.h"

#include <sched.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "testkit/child.h"

namespace velkaro::testkit {

std::optional<double> CpuSecondsOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The name in parentheses may hold blanks and parentheses itself: the fields start after the last one.
    const size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 > text.size()) return std::nullopt;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // Fields 3 to 13 come before utime (14) and stime (15).
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}


namespace {

namespace fs = std::filesystem;

// The quota's period: short, so that the process gets its share in small slices, as beside other busy programs,
// not a long run and then a long stall.
constexpr long kPeriodUs = 10000;
constexpr const char* kGroupPrefix = "velkaro-cpu-share-";

bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    out.flush();
    return static_cast<bool>(out);
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Where a hierarchy with the cpu controller is mounted: cgroup v2's (version 2), else v1's cpu one (version 1).
std::string CpuHierarchy(int* version) {
    std::ifstream in("/proc/self/mountinfo");
    std::string v1;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string id, parent, dev, root, mount, rest;
        fields >> id >> parent >> dev >> root >> mount;
        const size_t dash = line.find(" - ");
        if (dash == std::string::npos) continue;
        std::istringstream tail(line.substr(dash + 3));
        std::string type, source, options;
        tail >> type >> source >> options;
        if (type == "cgroup2") {
            const std::string controllers = ReadText(mount + "/cgroup.controllers");
            if (controllers.find("cpu") != std::string::npos) {
                *version = 2;
                return mount;
            }
        } else if (type == "cgroup" && ("," + options + ",").find(",cpu,") != std::string::npos) {
            v1 = mount;
        }
    }
    *version = v1.empty() ? 0 : 1;
    return v1;
}

}  // namespace

CpuShare::CpuShare(double share) : share_(std::clamp(share, 0.01, 1.0)) {
    const char* how = std::getenv("VELKARO_CPU_SHARE");
    const bool pinned = how != nullptr && std::string(how) == "pinned";
    if (pinned || !MakeGroup()) {
        // Pinned beside busy loops: the last processor this test may use.
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) == 0) {
            for (int c = CPU_SETSIZE - 1; c >= 0 && cpu_ < 0; --c)
                if (CPU_ISSET(c, &set)) cpu_ = c;
        }
        const int loops = std::max(1, static_cast<int>(std::lround(1 / share_)) - 1);
        for (int i = 0; i < loops && cpu_ >= 0; ++i) {
            const pid_t test = getpid();
            const pid_t pid = fork();
            if (pid == 0) {
                EndWithParent(test);
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu_, &one);
                sched_setaffinity(0, sizeof one, &one);
                // Spins until killed; the empty statement of its own keeps the compiler from dropping the loop.
                for (;;) __asm__ __volatile__("");
            }
            if (pid > 0) loops_.push_back(pid);
        }
    }
}

CpuShare::~CpuShare() {
    for (const pid_t pid : loops_) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (!group_.empty()) {
        // Whatever is still inside goes back, then the empty group goes.
        std::istringstream inside(ReadText(groupProcs_));
        for (std::string pid; inside >> pid;) WriteFile(parentProcs_, pid);
        rmdir(group_.c_str());
    }
}

bool CpuShare::MakeGroup() {
    int version = 0;
    const std::string mount = CpuHierarchy(&version);
    if (mount.empty()) return false;
    // Groups a test left when it was killed (empty once its processes went) go first.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(mount, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(kGroupPrefix, 0) != 0) continue;
        const pid_t owner = static_cast<pid_t>(std::atoi(name.c_str() + std::strlen(kGroupPrefix)));
        if (owner > 0 && kill(owner, 0) != 0 && errno == ESRCH) rmdir(entry.path().c_str());
    }
    static int made = 0;
    const std::string group = mount + "/" + kGroupPrefix + std::to_string(getpid()) + "-" + std::to_string(++made);
    if (mkdir(group.c_str(), 0755) != 0) return false;
    const long quota = std::max(1000L, std::lround(share_ * kPeriodUs));
    const bool set = version == 2 ? WriteFile(group + "/cpu.max", std::to_string(quota) + " " + std::to_string(kPeriodUs))
                                  : WriteFile(group + "/cpu.cfs_period_us", std::to_string(kPeriodUs)) &&
                                        WriteFile(group + "/cpu.cfs_quota_us", std::to_string(quota));
    if (!set) {
        rmdir(group.c_str());
        return false;
    }
    group_ = group;
    groupProcs_ = group + "/cgroup.procs";
    parentProcs_ = mount + "/cgroup.procs";
    version_ = version;
    return true;
}

bool CpuShare::Confine(pid_t pid) {
    if (!group_.empty()) {
        // cgroup.procs takes the whole process, its threads with it.
        if (!WriteFile(groupProcs_, std::to_string(pid))) {
            error_ = "process " + std::to_string(pid) + " cannot join " + group_ + ": " + std::strerror(errno);
            return false;
        }
        confined_.push_back(pid);
        return true;
    }
    return Pin(pid);
}

bool CpuShare::Pin(pid_t pid) {
    if (cpu_ < 0) {
        error_ = "no processor to pin to";
        return false;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu_, &one);
    std::error_code ec;
    int pinned = 0;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        const pid_t tid = static_cast<pid_t>(std::atoi(task.path().filename().c_str()));
        if (tid > 0 && sched_setaffinity(tid, sizeof one, &one) == 0) ++pinned;
    }
    if (pinned == 0) {
        error_ = "process " + std::to_string(pid) + " cannot be pinned to processor " + std::to_string(cpu_);
        return false;
    }
    confined_.push_back(pid);
    return true;
}

std::string CpuShare::How() const {
    char text[128];
    if (!group_.empty()) {
        std::snprintf(text, sizeof text, "a quota of %.0f %% of a core (cgroup v%d)", share_ * 100, version_);
    } else {
        std::snprintf(text, sizeof text, "pinned to processor %d beside %zu busy loops", cpu_, loops_.size());
    }
    return text;
}

}  // namespace velkaro::testkit
