#pragma once
// A small share of one processor for a process under test, as a busy computer leaves a program: a CPU quota of a
// control group of its own where the system lets the test make one (cpu.max of cgroup v2, cpu.cfs_quota_us of
// v1), the exact share; else the process pinned to one processor beside busy loops pinned there too, so that each
// of its busy threads gets about a (loops + 1)-th of it, a process of several more (always so with
// VELKARO_CPU_SHARE=pinned, where the busy computer's own form is wanted).
// What the process starts later (threads, children) stays within the same share.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace velkaro::testkit {

// The processor time (user and system) a process has used, in seconds; nullopt once it is gone.
std::optional<double> CpuSecondsOf(pid_t pid);

class CpuShare {
public:
    // share: the part of one processor, above 0 and at most 1 (0.2 is a fifth of a core).
    explicit CpuShare(double share);
    // Ends the busy loops and removes the group (its processes go back where they were).
    ~CpuShare();
    CpuShare(const CpuShare&) = delete;
    CpuShare& operator=(const CpuShare&) = delete;

    // Puts the process, with every thread it has, into the share; false with error() set when it cannot.
    bool Confine(pid_t pid);
    const std::string& error() const { return error_; }
    // How the share is made, for a test's record: "a quota of 20 % of a core (cgroup v1)" or "pinned to
    // processor 7 beside 4 busy loops".
    std::string How() const;

private:
    bool MakeGroup();
    bool Pin(pid_t pid);

    double share_;
    std::string group_;        // the group's folder; empty without one
    std::string groupProcs_;   // its cgroup.procs
    std::string parentProcs_;  // where its processes go back to
    int version_ = 0;          // 1 or 2; 0 without a group
    int cpu_ = -1;             // the processor of the pinned form
    std::vector<pid_t> loops_;
    std::vector<pid_t> confined_;
    std::string error_;
};

}  // namespace velkaro::testkit
