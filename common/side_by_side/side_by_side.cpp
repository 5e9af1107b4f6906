#include "side_by_side.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace velkaro {
namespace {

// A small file's text; empty when it cannot be read.
std::string ReadSmallFile(const std::string& path) {
    std::ifstream in(path);
    std::string text;
    std::getline(in, text, '\0');
    return text;
}

// The whole number the text begins with; -1 when it begins with none.
long long WholeNumber(const std::string& text) {
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str()) return -1;
    return value;
}

// The quota, in processors, one group's folder sets (0: none).
double GroupQuota(const std::string& folder, bool v2) {
    long long quota = -1, period = -1;
    if (v2) {
        // "max 100000" sets none.
        std::istringstream in(ReadSmallFile(folder + "/cpu.max"));
        std::string quotaText, periodText;
        if (!(in >> quotaText >> periodText)) return 0;
        quota = WholeNumber(quotaText);
        period = WholeNumber(periodText);
    } else {
        // A quota of -1 sets none.
        quota = WholeNumber(ReadSmallFile(folder + "/cpu.cfs_quota_us"));
        period = WholeNumber(ReadSmallFile(folder + "/cpu.cfs_period_us"));
    }
    return quota > 0 && period > 0 ? static_cast<double>(quota) / static_cast<double>(period) : 0;
}

std::vector<std::string> Split(const std::string& text, char by) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, by);) parts.push_back(part);
    return parts;
}

// Whether a list of names parted by commas holds name.
bool Lists(const std::string& list, const char* name) {
    const std::vector<std::string> names = Split(list, ',');
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A mount of control groups: of v2, or of v1 with the cpu controller.
struct GroupMount {
    std::string root;   // the groups' folder it shows
    std::string point;  // where it is mounted
    bool v2 = false;
};

std::vector<GroupMount> GroupMounts(const std::string& root) {
    std::vector<GroupMount> mounts;
    std::istringstream in(ReadSmallFile(root + "/proc/self/mountinfo"));
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream words(line);
        for (std::string word; words >> word;) fields.push_back(word);
        // id, parent, device, root, mount point, options, optional fields, "-", type, source, super options.
        const auto dash = std::find(fields.begin(), fields.end(), "-");
        if (fields.size() < 5 || dash == fields.end() || fields.end() - dash < 4) continue;
        const std::string& type = dash[1];
        if (type == "cgroup2") {
            mounts.push_back({fields[3], fields[4], true});
        } else if (type == "cgroup" && Lists(dash[3], "cpu")) {
            mounts.push_back({fields[3], fields[4], false});
        }
    }
    return mounts;
}

}  // namespace

double CpuQuotaProcessors(const std::string& root) {
    const std::vector<GroupMount> mounts = GroupMounts(root);
    double tightest = 0;
    std::istringstream in(ReadSmallFile(root + "/proc/self/cgroup"));
    for (std::string line; std::getline(in, line);) {
        // "hierarchy:controllers:path"; v2's is "0::path".
        const size_t first = line.find(':');
        const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const bool v2 = line.compare(0, first, "0") == 0 && controllers.empty();
        if (!v2 && !Lists(controllers, "cpu")) continue;
        const std::string path = line.substr(second + 1);
        for (const GroupMount& mount : mounts) {
            if (mount.v2 != v2) continue;
            // The group's folder below the mount, then each parent up to the mount's own.
            std::string below;
            if (mount.root == "/") {
                below = path == "/" ? "" : path;
            } else if (path.compare(0, mount.root.size(), mount.root) == 0 &&
                       (path.size() == mount.root.size() || path[mount.root.size()] == '/')) {
                below = path.substr(mount.root.size());
            }
            for (;;) {
                const double quota = GroupQuota(root + mount.point + below, v2);
                if (quota > 0 && (tightest == 0 || quota < tightest)) tightest = quota;
                if (below.empty()) break;
                const size_t slash = below.rfind('/');
                below.erase(slash == std::string::npos ? 0 : slash);
            }
        }
    }
    return tightest;
}

size_t UsableProcessors() {
    size_t count = std::thread::hardware_concurrency();
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) count = static_cast<size_t>(CPU_COUNT(&set));
    const double quota = CpuQuotaProcessors();
    if (quota > 0) count = std::min(count, static_cast<size_t>(std::ceil(quota)));
    return std::max<size_t>(count, 1);
}

namespace {

// More than the bands any caller asks for buys nothing.
constexpr size_t kMostHelpers = 7;

class Helpers {
public:
    static Helpers& Get() {
        static Helpers helpers;
        return helpers;
    }

    void Use() {
        std::lock_guard<std::mutex> caller(callers_);
        if (users_++ > 0) return;
        pid_ = getpid();
        const size_t cores = UsableProcessors();
        const size_t helpers = std::min(kMostHelpers, cores - 1);
        for (size_t i = 0; i < helpers; ++i) threads_.emplace_back(&Helpers::Loop, this);
    }

    void Release() {
        // Taken as a call would take it: a call running bands on the helpers ends first.
        std::lock_guard<std::mutex> caller(callers_);
        if (users_ == 0 || --users_ > 0) return;
        End();
    }

    size_t Count() {
        std::lock_guard<std::mutex> caller(callers_);
        return threads_.size();
    }

    void Run(size_t count, const std::function<void(size_t)>& band) {
        std::unique_lock<std::mutex> caller(callers_, std::try_to_lock);
        if (count < 2 || !caller.owns_lock() || threads_.empty() || getpid() != pid_) {
            for (size_t i = 0; i < count; ++i) band(i);
            return;
        }
        std::unique_lock<std::mutex> hold(lock_);
        band_ = &band;
        next_ = 1;
        count_ = count;
        hold.unlock();
        work_.notify_all();
        band(0);
        hold.lock();
        while (next_ < count_) {
            const size_t i = next_++;
            hold.unlock();
            band(i);
            hold.lock();
        }
        // Every band is taken: those the helpers took are done once none runs.
        done_.wait(hold, [&] { return running_ == 0; });
        band_ = nullptr;
        next_ = count_ = 0;
    }

private:
    Helpers() = default;

    ~Helpers() {
        std::lock_guard<std::mutex> caller(callers_);
        End();
    }

    // With callers_ held.
    void End() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stop_ = true;
        }
        work_.notify_all();
        for (std::thread& t : threads_) t.join();
        threads_.clear();
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = false;
    }

    void Loop() {
        pthread_setname_np(pthread_self(), "side_by_side");
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            work_.wait(hold, [&] { return stop_ || next_ < count_; });
            if (stop_) return;
            const size_t i = next_++;
            const std::function<void(size_t)>* band = band_;
            ++running_;
            hold.unlock();
            (*band)(i);
            hold.lock();
            if (--running_ == 0 && next_ >= count_) done_.notify_all();
        }
    }

    std::mutex callers_;  // held by the call whose bands the helpers run, and while they start or end
    size_t users_ = 0;
    pid_t pid_ = 0;
    std::vector<std::thread> threads_;
    std::mutex lock_;
    std::condition_variable work_, done_;
    const std::function<void(size_t)>* band_ = nullptr;
    size_t next_ = 0, count_ = 0, running_ = 0;
    bool stop_ = false;
};

}  // namespace

SideBySideUse::SideBySideUse() { Helpers::Get().Use(); }

SideBySideUse::~SideBySideUse() { Helpers::Get().Release(); }

void SideBySide(size_t count, const std::function<void(size_t)>& band) { Helpers::Get().Run(count, band); }

size_t SideBySideHelpers() { return Helpers::Get().Count(); }

}  // namespace velkaro
