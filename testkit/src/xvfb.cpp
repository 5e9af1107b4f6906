// Xvfb started on a display number of its own choosing, which it writes to a pipe once it accepts connections.
#include "testkit/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "testkit/child.h"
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
    const pid_t test = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        EndWithParent(test);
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

Xvfb::~Xvfb() { Stop(); }

void Xvfb::Stop() {
    display_.clear();
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

namespace {

std::string MonitorName(size_t index) { return "velkaro-" + std::to_string(index); }

// xrandr's geometry: width/millimetres x height/millimetres + x + y (a quarter of a millimetre a pixel).
std::string Geometry(const XvfbMonitor& m) {
    return std::to_string(m.width) + "/" + std::to_string(std::max(1, m.width / 4)) + "x" + std::to_string(m.height) +
           "/" + std::to_string(std::max(1, m.height / 4)) + "+" + std::to_string(m.x) + "+" + std::to_string(m.y);
}

}  // namespace

bool Xvfb::Xrandr(const std::vector<std::string>& args) {
    const std::string program = findProgram("xrandr");
    if (program.empty()) {
        error_ = "xrandr is not installed";
        return false;
    }
    Child xrandr(program, args, {"DISPLAY=" + display_});
    if (xrandr.Wait(10000) != 0) {
        error_ = "xrandr refused: " + xrandr.output();
        return false;
    }
    return true;
}

bool Xvfb::SetMonitors(const std::vector<XvfbMonitor>& monitors, size_t primary) {
    if (!ok() || monitors.empty()) return false;
    for (size_t i = 0; i < monitors_.size(); ++i) {
        if (!Xrandr({"--delmonitor", MonitorName(i)})) return false;
    }
    monitors_ = monitors;
    for (size_t i = 0; i < monitors.size(); ++i) {
        const std::string name = (i == primary ? "*" : "") + MonitorName(i);
        if (!Xrandr({"--setmonitor", name, Geometry(monitors[i]), i == 0 ? "screen" : "none"})) return false;
    }
    return true;
}

bool Xvfb::MakePrimary(size_t index) {
    if (index >= monitors_.size()) return false;
    // Added again as the primary one: the server takes the mark off the others.
    return Xrandr({"--delmonitor", MonitorName(index)}) &&
           Xrandr({"--setmonitor", "*" + MonitorName(index), Geometry(monitors_[index]), index == 0 ? "screen" : "none"});
}

}  // namespace velkaro::testkit
