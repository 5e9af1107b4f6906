// Xvfb started on a display number of its own choosing, which it writes to a pipe once it accepts connections.
#include "testkit/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "testkit/program.h"

namespace velkaro::testkit {

bool Xvfb::available() { return !findProgram("Xvfb").empty(); }

Xvfb::Xvfb(int width, int height) {
    const std::string program = findProgram("Xvfb");
    if (program.empty()) {
        error_ = "Xvfb is not installed";
        return;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error_ = "pipe failed";
        return;
    }
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // The write end Xvfb gets must survive exec; everything the child uses is made before the fork.
    const int keep = dup(fds[1]);
    const std::string fdText = std::to_string(keep);
    pid_ = fork();
    if (pid_ == 0) {
        const int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        execl(program.c_str(), "Xvfb", "-displayfd", fdText.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
              "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (keep >= 0) close(keep);
    if (pid_ < 0) {
        close(fds[0]);
        error_ = "fork failed";
        return;
    }
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0) {
        char buf[32];
        const ssize_t n = read(fds[0], buf, sizeof(buf));
        if (n <= 0) break;
        number.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    const size_t end = number.find('\n');
    if (end == std::string::npos || end == 0) {
        error_ = "Xvfb did not report a display";
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return;
    }
    // Built in place: g++ 12 warns falsely (-Wrestrict) on ":" + text in optimised builds.
    number.resize(end);
    number.insert(number.begin(), ':');
    display_ = std::move(number);
}

Xvfb::~Xvfb() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

}  // namespace velkaro::testkit
