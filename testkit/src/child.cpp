// A program run beside the test, its output read through a pipe.
#include "testkit/child.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace velkaro::testkit {

namespace {

// What the child needs to make its read-only folders, laid out before the fork (the child of a test with
// threads may only make system calls).
struct ReadOnlyPlan {
    std::vector<std::string> folders;
    std::string uidMap;
    std::string gidMap;
};

ReadOnlyPlan PlanReadOnly(const std::vector<std::string>& folders) {
    ReadOnlyPlan plan{folders, std::to_string(geteuid()) + " " + std::to_string(geteuid()) + " 1\n",
                      std::to_string(getegid()) + " " + std::to_string(getegid()) + " 1\n"};
    return plan;
}

void Say(const char* text) { (void)!write(2, text, strlen(text)); }

bool WriteProc(const char* path, const std::string& text) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

// In the child after the fork: a mount namespace of its own inside a user namespace of its own, mapping the user to
// itself, where each folder is a read-only bind mount of itself. The user namespace is what a user who may not
// mount gets, and root gets it too, so that both meet what it brings (no process outside it may read the child's
// executable, nor the child theirs); only where none can be made does root take the mount namespace alone. Only
// system calls. False, having said why on standard error, when any step fails.
bool EnterReadOnly(const ReadOnlyPlan& plan) {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
        if (!WriteProc("/proc/self/setgroups", "deny") || !WriteProc("/proc/self/uid_map", plan.uidMap) ||
            !WriteProc("/proc/self/gid_map", plan.gidMap)) {
            Say("read-only folders: the user namespace cannot map the user\n");
            return false;
        }
    } else if (unshare(CLONE_NEWNS) != 0) {
        Say("read-only folders: no mount namespace can be made here\n");
        return false;
    }
    // Nothing of this namespace's mounts reaches the test's.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        Say("read-only folders: the mounts cannot be made private\n");
        return false;
    }
    for (const std::string& folder : plan.folders) {
        struct statvfs fs {};
        if (statvfs(folder.c_str(), &fs) != 0 || mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND | MS_REC,
                                                       nullptr) != 0) {
            Say("read-only folders: a folder cannot be bound: ");
            Say(folder.c_str());
            Say("\n");
            return false;
        }
        // The flags the folder's mount has are kept: a user namespace may not drop them.
        unsigned long flags = MS_REMOUNT | MS_BIND | MS_RDONLY;
        if (fs.f_flag & ST_NOSUID) flags |= MS_NOSUID;
        if (fs.f_flag & ST_NODEV) flags |= MS_NODEV;
        if (fs.f_flag & ST_NOEXEC) flags |= MS_NOEXEC;
        if (fs.f_flag & ST_NOATIME) flags |= MS_NOATIME;
        if (fs.f_flag & ST_NODIRATIME) flags |= MS_NODIRATIME;
        if (fs.f_flag & ST_RELATIME) flags |= MS_RELATIME;
        if (mount(nullptr, folder.c_str(), nullptr, flags, nullptr) != 0) {
            Say("read-only folders: a folder cannot be made read-only: ");
            Say(folder.c_str());
            Say("\n");
            return false;
        }
    }
    return true;
}

}  // namespace

void EndWithParent(pid_t parent) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The test ended before the request was made: nothing would send the signal now.
    if (getppid() != parent) _exit(127);
}

bool CanMakeReadOnlyFolders(std::string* why) {
    char pattern[] = "/tmp/velkaro-readonly.XXXXXX";
    const char* base = std::getenv("VELKARO_TEST_TMP");
    std::string folder = base && *base ? std::string(base) + "/readonly.XXXXXX" : std::string(pattern);
    if (mkdtemp(folder.data()) == nullptr) {
        if (why) *why = "no temporary folder for the check";
        return false;
    }
    const ReadOnlyPlan plan = PlanReadOnly({folder});
    const std::string probe = folder + "/written";
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 2);
        if (!EnterReadOnly(plan)) _exit(1);
        const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EROFS) {
            Say("read-only folders: the bound folder can still be written to\n");
            _exit(2);
        }
        _exit(0);
    }
    close(out[1]);
    std::string told;
    char buf[512];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) told.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    const bool ok = pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    unlink(probe.c_str());
    rmdir(folder.c_str());
    if (!ok && why) *why = told.empty() ? "the check's child failed" : told.substr(0, told.find_last_not_of('\n') + 1);
    return ok;
}

Child::Child(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env)
    : Child(program, args, env, ChildOptions{}) {}

Child::Child(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
             const ChildOptions& options) {
    int out[2];
    if (options.outputFile.empty()) {
        if (pipe2(out, O_CLOEXEC) != 0) return;
    } else {
        out[0] = -1;
        out[1] = open(options.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out[1] < 0) return;
    }
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargs;
    for (auto& a : argv) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    // The environment is laid out before the fork: a test with threads may only exec in the child.
    std::vector<std::string> vars;
    for (const auto& x : env) {
        if (x.find('=') != std::string::npos) vars.push_back(x);
    }
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string var = *e;
        const std::string name = var.substr(0, var.find('='));
        bool replaced = false;
        for (const auto& x : env) replaced = replaced || x == name || x.compare(0, name.size() + 1, name + "=") == 0;
        if (!replaced) vars.push_back(var);
    }
    std::vector<char*> cenv;
    for (auto& v : vars) cenv.push_back(v.data());
    cenv.push_back(nullptr);
    const ReadOnlyPlan readOnly = PlanReadOnly(options.readOnlyFolders);
    const pid_t test = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        EndWithParent(test);
        if (options.ownGroup) setpgid(0, 0);
        dup2(out[1], 1);
        if (!options.outputFile.empty()) dup2(out[1], 2);
        if (!readOnly.folders.empty() && !EnterReadOnly(readOnly)) _exit(126);
        execve(program.c_str(), cargs.data(), cenv.data());
        _exit(127);
    }
    // Set from both sides: whichever runs first, the group exists before anyone signals it.
    if (pid_ > 0 && options.ownGroup) setpgid(pid_, pid_);
    close(out[1]);
    fd_ = out[0];
}

Child::~Child() {
    Stop();
    if (fd_ >= 0) close(fd_);
}

std::string Child::WaitLine(const std::string& text, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        size_t at = output_.find(text, scanned_);
        if (at != std::string::npos) {
            size_t start = output_.rfind('\n', at);
            start = start == std::string::npos ? 0 : start + 1;
            size_t end = output_.find('\n', at);
            if (end != std::string::npos) {
                scanned_ = end + 1;
                return output_.substr(start, end - start);
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until -
                                                                               std::chrono::steady_clock::now());
        if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) return "";
    }
}

int Child::Wait(int ms) {
    if (status_) return *status_;
    if (pid_ <= 0) return -1;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until && ReadSome(100)) {
    }
    while (ReadSome(0)) {
    }
    for (;;) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return *status_;
        }
        if (std::chrono::steady_clock::now() >= until) {
            Stop();
            return -1;
        }
        usleep(10000);
    }
}

std::optional<int> Child::Poll() {
    if (status_ || pid_ <= 0) return status_;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return std::nullopt;
    pid_ = -1;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
}

void Child::Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 500; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        usleep(10000);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

bool Child::ReadSome(int ms) {
    if (fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    const int ready = poll(&p, 1, ms);
    if (ready < 0) return false;
    if (ready == 0) return ms > 0;  // nothing yet: a caller with time left asks again
    char buf[4096];
    const ssize_t n = read(fd_, buf, sizeof buf);
    if (n <= 0) {
        close(fd_);
        fd_ = -1;
        return false;
    }
    output_.append(buf, static_cast<size_t>(n));
    return true;
}

std::vector<std::string> Child::outputLines() const {
    std::vector<std::string> lines;
    std::string line;
    for (const char c : output_) {
        if (c != '\n') {
            line += c;
        } else if (!line.empty()) {
            lines.push_back(line);
            line.clear();
        }
    }
    return lines;
}

}  // namespace velkaro::testkit
