#pragma once
// A program a test runs beside itself (a fake peer, the program under test), with extra environment, its
// standard output read line by line; stopped (SIGTERM, then SIGKILL) and reaped with the object.
#include <sys/types.h>

#include <string>
#include <vector>

namespace velkaro::testkit {

class Child {
public:
    // Starts program with args; env entries ("NAME=value") are added to the test's environment.
    Child(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The next line of output containing text (all output read so far is kept); "" after ms or at its end.
    std::string WaitLine(const std::string& text, int ms);
    // Waits for the exit (reading the rest of the output); its status code, -1 after ms (the child is killed).
    int Wait(int ms);
    void Stop();
    bool started() const { return pid_ > 0; }
    const std::string& output() const { return output_; }

private:
    // Reads what is there within ms; false at the end of the output.
    bool ReadSome(int ms);

    pid_t pid_ = -1;
    int fd_ = -1;
    std::string output_;
    size_t scanned_ = 0;
};

}  // namespace velkaro::testkit
