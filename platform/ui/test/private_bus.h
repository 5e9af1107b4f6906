#pragma once
// A message bus of the test's own (dbus-daemon on a socket in a temporary folder), for the layer's D-Bus
// clients.
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

#include "testkit/program.h"
#include "testkit/timing.h"

namespace velkaro_ui_test {

// A message bus of the test's own (dbus-daemon on a socket in a temporary folder).
class PrivateBus {
public:
    explicit PrivateBus(const std::string& folder) {
        const std::string program = velkaro::testkit::findProgram("dbus-daemon");
        if (program.empty()) return;
        const std::string config = folder + "/bus.conf";
        address_ = "unix:path=" + folder + "/bus";
        FILE* f = std::fopen(config.c_str(), "w");
        if (f == nullptr) return;
        std::fprintf(f,
                     "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                     "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig><type>session</type><listen>%s</listen><auth>EXTERNAL</auth>"
                     "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                     "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n",
                     address_.c_str());
        std::fclose(f);
        // The bus prints its address once it listens: that line, or its end of the pipe closing, is the wait.
        int ready[2];
        if (pipe(ready) != 0) return;
        const std::string printAddress = "--print-address=" + std::to_string(ready[1]);
        pid_ = fork();
        if (pid_ == 0) {
            // The bus ends with the test even when the test does not get to end it.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(ready[0]);
            execl(program.c_str(), program.c_str(), "--nofork", "--nopidfile", ("--config-file=" + config).c_str(),
                  printAddress.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        char c = 0;
        ssize_t n = 0;
        while (pid_ > 0 && (n = read(ready[0], &c, 1)) < 0 && errno == EINTR) {
        }
        close(ready[0]);
        ok_ = pid_ > 0 && n == 1;
    }
    ~PrivateBus() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool ok() const { return ok_; }
    const std::string& address() const { return address_; }

private:
    pid_t pid_ = -1;
    bool ok_ = false;
    std::string address_;
};

}  // namespace velkaro_ui_test
