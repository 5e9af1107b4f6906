// A program run beside the test, its output read through a pipe.
#include "testkit/child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace velkaro::testkit {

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
    pid_ = fork();
    if (pid_ == 0) {
        if (options.ownGroup) setpgid(0, 0);
        dup2(out[1], 1);
        if (!options.outputFile.empty()) dup2(out[1], 2);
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
