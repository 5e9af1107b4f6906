#pragma once
// An X server of the test's own: Xvfb on a display number it picks itself (-displayfd), stopped with the object.
#include <sys/types.h>

#include <string>
#include <vector>

namespace velkaro::testkit {

// A monitor of the server's screen (RandR), in pixels of the screen.
struct XvfbMonitor {
    int x = 0, y = 0, width = 0, height = 0;
};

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
    // Ends the server now, as a display goes away under its programs; ok() is false after.
    void Stop();
    // Makes these the screen's monitors, as a user sets them with xrandr --setmonitor (the screen's one output on the
    // first, so that the server's own monitor of the whole screen goes), the one at primary marked primary (none
    // for an index past them); and MakePrimary marks another of them. False, with why in error(), when xrandr is missing or refused.
    bool SetMonitors(const std::vector<XvfbMonitor>& monitors, size_t primary);
    bool MakePrimary(size_t index);

private:
    bool Xrandr(const std::vector<std::string>& args);
    pid_t pid_ = -1;
    std::string display_;
    std::vector<XvfbMonitor> monitors_;
    std::string error_;
};

}  // namespace velkaro::testkit
