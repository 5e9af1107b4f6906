// The processor queries on this machine and on made-up sysfs and /proc trees.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "sysctl/sysctl.h"

namespace fs = std::filesystem;

namespace {

// A folder of fake system files, made the library's root for its lifetime.
class FakeRoot {
public:
    FakeRoot() {
        const char* tmp = std::getenv("VELKARO_TEST_TMP");
        // The process id too: the test programs of one library share the temporary folder and run side by side.
        path_ = fs::path(tmp ? tmp : "/tmp") /
                ("sysctl_root_" + std::to_string(getpid()) + "_" + std::to_string(++counter_));
        // Process ids are reused, so a run that ended early may have left files under this very
        // name.
        fs::remove_all(path_);
        fs::create_directories(path_);
        // The library looks the variable up on every call, so the new root counts at once. It is
        // shared by the whole process: keep one FakeRoot alive at a time, since the first to be
        // destroyed unsets it for the other as well.
        setenv("VELKARO_SYSCTL_ROOT", path_.c_str(), 1);
    }
    ~FakeRoot() {
        unsetenv("VELKARO_SYSCTL_ROOT");
        fs::remove_all(path_);
    }
    void Write(const std::string& relative, const std::string& text) {
        // relative must not begin with a slash, because joining an absolute path would replace
        // path_ and write outside the fake tree.
        fs::path file = path_ / relative;
        fs::create_directories(file.parent_path());
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before the next query reads it.
        std::ofstream(file) << text;
    }
    // Online processors with their (package, core) and, when khz is not 0, their highest frequency.
    void Cpu(unsigned cpu, unsigned package, unsigned core, unsigned khz) {
        std::string dir = "sys/devices/system/cpu/cpu" + std::to_string(cpu);
        Write(dir + "/topology/physical_package_id", std::to_string(package) + "\n");
        Write(dir + "/topology/core_id", std::to_string(core) + "\n");
        if (khz) Write(dir + "/cpufreq/cpuinfo_max_freq", std::to_string(khz) + "\n");
    }

private:
    static inline int counter_ = 0;
    fs::path path_;
};

// Returns -1 for any failure, and the error code through err when given. errno is looked at only
// after a failure, as success promises nothing about it.
int32_t ReadInt(const char* name, int* err = nullptr) {
    int32_t value = -1;
    size_t len = sizeof(value);
    errno = 0;
    int rc = sysctlbyname(name, &value, &len, nullptr, 0);
    if (err) *err = rc == 0 ? 0 : errno;
    return rc == 0 ? value : -1;
}

uint64_t ReadFrequency(int* err = nullptr) {
    uint64_t value = 0;
    size_t len = sizeof(value);
    errno = 0;
    int rc = sysctlbyname("hw.cpufrequency", &value, &len, nullptr, 0);
    if (err) *err = rc == 0 ? 0 : errno;
    return rc == 0 ? value : 0;
}

}  // namespace

// Runs without a FakeRoot, so only bounds that hold on any machine are checked.
TEST(SysctlByName, ThisMachine) {
    int err = 0;
    int32_t cores = ReadInt("machdep.cpu.core_count", &err);
    ASSERT_EQ(err, 0);
    int32_t threads = ReadInt("machdep.cpu.thread_count", &err);
    ASSERT_EQ(err, 0);
    EXPECT_GE(cores, 1);
    EXPECT_GE(threads, cores);
    uint64_t hz = ReadFrequency(&err);
    if (err == 0) {
        // Catches a slip of units: 3 GHz left in kHz would be 3000000, far below this limit.
        EXPECT_GT(hz, 100'000'000u);
    } else {
        EXPECT_EQ(err, ENOENT);  // a virtual machine may publish no frequency at all
    }
}

TEST(SysctlByName, SysfsTopologyTwoCoresFourThreads) {
    FakeRoot root;
    root.Write("sys/devices/system/cpu/online", "0-3\n");
    root.Cpu(0, 0, 0, 1800000);
    root.Cpu(1, 0, 1, 1800000);
    // Processors 2 and 3 repeat the pairs of 0 and 1, so four threads share two distinct cores.
    root.Cpu(2, 0, 0, 1800000);
    root.Cpu(3, 0, 1, 1800000);
    EXPECT_EQ(ReadInt("machdep.cpu.core_count"), 2);
    EXPECT_EQ(ReadInt("machdep.cpu.thread_count"), 4);
    EXPECT_EQ(ReadFrequency(), 1'800'000'000u);
}

TEST(SysctlByName, SysfsOnlineListsAndPackages) {
    struct Case {
        const char* online;
        int32_t threads;
    } cases[] = {{"0\n", 1}, {"0-1,3\n", 3}, {"0,2-3,5-6\n", 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.online);
        FakeRoot root;
        root.Write("sys/devices/system/cpu/online", c.online);
        // Each processor its own core on one of two packages with equal core ids: cores per package count apart.
        for (unsigned cpu = 0; cpu < 8; ++cpu) root.Cpu(cpu, cpu % 2, cpu / 2, 1000000 + cpu * 100000);
        // All eight processors have folders, but only those in the online list may count:
        // "0,2-3,5-6" gives five.
        EXPECT_EQ(ReadInt("machdep.cpu.thread_count"), c.threads);
        // Processors 0 and 1 both have core id 0, on packages 0 and 1. Were the package ignored,
        // "0-1,3" would have core ids 0, 0, 1 and give two cores instead of three.
        EXPECT_EQ(ReadInt("machdep.cpu.core_count"), c.threads);
    }
    // The loop's last FakeRoot is already gone here, so its destructor cannot unset this one's
    // variable.
    FakeRoot root;
    root.Write("sys/devices/system/cpu/online", "0-1\n");
    root.Cpu(0, 0, 0, 2400000);
    root.Cpu(1, 0, 1, 3100000);  // the highest of the processors counts
    EXPECT_EQ(ReadFrequency(), 3'100'000'000u);
}

TEST(SysctlByName, ProcCpuinfoFallback) {
    // No sysfs files are written, so every answer has to come from /proc/cpuinfo.
    FakeRoot root;
    std::string text;
    for (int cpu = 0; cpu < 4; ++cpu) {
        text += "processor\t: " + std::to_string(cpu) + "\nmodel name\t: Test CPU @ 3.00GHz\n";
        // The highest value sits on processor 2, neither first nor last, and its fraction must
        // survive: 2999.5 MHz is 2999500000 Hz, while the 3.00GHz in the model name must not be
        // used.
        text += "cpu MHz\t\t: " + std::string(cpu == 2 ? "2999.5" : "1200.000") + "\n";
        // Core ids run 0, 0, 1, 1 on one package, which makes two cores.
        text += "physical id\t: 0\ncore id\t\t: " + std::to_string(cpu / 2) + "\n\n";
    }
    root.Write("proc/cpuinfo", text);
    EXPECT_EQ(ReadInt("machdep.cpu.thread_count"), 4);
    EXPECT_EQ(ReadInt("machdep.cpu.core_count"), 2);
    EXPECT_EQ(ReadFrequency(), 2'999'500'000u);
}

TEST(SysctlByName, NoTopologyCountsThreadsAsCores) {
    FakeRoot root;
    // Without "core id" and "physical id" the core count falls back to the number of "processor"
    // lines, three here. There is no "cpu MHz" either, hence ENOENT for the frequency.
    root.Write("proc/cpuinfo", "processor : 0\nflags : fpu\n\nprocessor : 1\nflags : fpu\n\nprocessor : 2\n");
    EXPECT_EQ(ReadInt("machdep.cpu.thread_count"), 3);
    EXPECT_EQ(ReadInt("machdep.cpu.core_count"), 3);
    int err = 0;
    EXPECT_EQ(ReadFrequency(&err), 0u);
    EXPECT_EQ(err, ENOENT);
}

TEST(SysctlByName, NothingPublishedIsENOENT) {
    FakeRoot root;
    // The malformed list reads as empty and there is no cpuinfo to fall back on, so all three
    // queries end without a value.
    root.Write("sys/devices/system/cpu/online", "garbage\n");
    for (const char* name : {"machdep.cpu.core_count", "machdep.cpu.thread_count", "hw.cpufrequency"}) {
        SCOPED_TRACE(name);
        // Eight bytes are enough for each of the three values, so a failure cannot come from the
        // capacity.
        size_t len = 8;
        uint64_t value = 7;
        errno = 0;
        EXPECT_EQ(sysctlbyname(name, &value, &len, nullptr, 0), -1);
        EXPECT_EQ(errno, ENOENT);
        EXPECT_EQ(value, 7u);
    }
}

TEST(SysctlByName, OtherNamesAreENOENT) {
    // Near misses in length and letter case show that names are compared whole and exactly. No
    // fake files are needed, as the name is refused before anything is read.
    for (const char* name : {"", "hw.ncpu", "machdep.cpu.core_count.", "MACHDEP.CPU.CORE_COUNT", "machdep.cpu",
                             "hw.cpufrequency_max", "kern.hostname"}) {
        SCOPED_TRACE(name);
        int32_t value = 5;
        size_t len = sizeof(value);
        errno = 0;
        EXPECT_EQ(sysctlbyname(name, &value, &len, nullptr, 0), -1);
        EXPECT_EQ(errno, ENOENT);
        EXPECT_EQ(value, 5);
        EXPECT_EQ(len, sizeof(value));
    }
}

TEST(SysctlByName, SizesAndArguments) {
    FakeRoot root;
    root.Write("sys/devices/system/cpu/online", "0-1\n");
    root.Cpu(0, 0, 0, 2000000);
    root.Cpu(1, 0, 1, 2000000);

    // A capacity of 0 does no harm here: with a null oldp, len is only written to.
    size_t len = 0;
    ASSERT_EQ(sysctlbyname("machdep.cpu.core_count", nullptr, &len, nullptr, 0), 0);
    EXPECT_EQ(len, sizeof(int32_t));
    ASSERT_EQ(sysctlbyname("hw.cpufrequency", nullptr, &len, nullptr, 0), 0);
    EXPECT_EQ(len, sizeof(uint64_t));

    // A larger buffer takes the value and learns its size; a smaller one is refused untouched.
    uint64_t wide = 0;
    len = sizeof(wide);
    ASSERT_EQ(sysctlbyname("machdep.cpu.thread_count", &wide, &len, nullptr, 0), 0);
    EXPECT_EQ(len, sizeof(int32_t));
    // Only four bytes are written. On a little-endian machine they are the low half of wide and
    // the rest keeps its 0, so the cast gives 2.
    EXPECT_EQ(static_cast<int32_t>(wide), 2);
    uint32_t narrow = 9;
    len = sizeof(narrow);
    errno = 0;
    EXPECT_EQ(sysctlbyname("hw.cpufrequency", &narrow, &len, nullptr, 0), -1);
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_EQ(narrow, 9u);

    int32_t value = 0;
    len = sizeof(value);
    errno = 0;
    EXPECT_EQ(sysctlbyname(nullptr, &value, &len, nullptr, 0), -1);
    EXPECT_EQ(errno, EINVAL);
    // Cleared before each call, or the EINVAL left by the previous one would satisfy the next
    // check by itself.
    errno = 0;
    EXPECT_EQ(sysctlbyname("machdep.cpu.core_count", &value, nullptr, nullptr, 0), -1);
    EXPECT_EQ(errno, EINVAL);
    int32_t replacement = 8;
    errno = 0;
    EXPECT_EQ(sysctlbyname("machdep.cpu.core_count", &value, &len, &replacement, sizeof(replacement)), -1);
    EXPECT_EQ(errno, EPERM);
    errno = 0;
    // A length without a pointer counts as an attempt to write too.
    EXPECT_EQ(sysctlbyname("machdep.cpu.core_count", &value, &len, nullptr, 4), -1);
    EXPECT_EQ(errno, EPERM);
}
