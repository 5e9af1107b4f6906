#pragma once
// An X server of the test's own: Xvfb on a display number it picks itself (-displayfd), stopped with the object.
#include <sys/types.h>

#include <string>

namespace velkaro::testkit {

class Xvfb {
public:
    // Starts Xvfb with one screen of that size and depth 24 and waits until it accepts connections (at most 10 s).
    Xvfb(int width, int height);
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // Whether the Xvfb program is installed (a test skips only when it is not).
    static bool available();
    // True when the server runs; display() is then its name (":N").
    bool ok() const { return !display_.empty(); }
    const std::string& display() const { return display_; }
    // Why it did not start.
    const std::string& error() const { return error_; }
    // The server's process id (-1 when it did not start).
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string display_;
    std::string error_;
};

}  // namespace velkaro::testkit
