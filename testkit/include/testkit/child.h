#pragma once
// A program a test runs beside itself (a fake peer, the program under test), with extra environment, its
// standard output read line by line; stopped (SIGTERM, then SIGKILL) and reaped with the object.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace velkaro::testkit {

// How a child is started beyond its program, arguments and environment.
struct ChildOptions {
    // In a process group of its own (its pid), so that what it starts can be found and ended with it.
    bool ownGroup = false;
    // Standard output and error go to this file (made anew) instead of the pipe: a chatty program never
    // blocks on a pipe nobody reads. WaitLine then finds nothing.
    std::string outputFile;
    // Folders the child (and what it starts) cannot write to, whoever it runs as, root included: read-only bind
    // mounts of themselves in a private mount namespace of its own, inside a user namespace of its own (as every user
    // but root needs one, root gets one too where the system allows it), as an installed program's folder is for
    // its users. The rest of the system is as the test sees it, but for what a user namespace hides: another
    // process's executable (/proc/<pid>/exe). A child that cannot have them ends at once with 126 and says why
    // (ask CanMakeReadOnlyFolders first).
    std::vector<std::string> readOnlyFolders;
};

// Whether this test can give a child read-only folders; false with the reason in *why when the system lets it
// make no mount namespace.
bool CanMakeReadOnlyFolders(std::string* why);

// Called in a child just forked, parent being the test's pid before the fork: the child is killed when the test
// ends, however it ends, so that a test killed at its time-out leaves no peer holding its address, display or sound
// server for the tests after it. Only calls a forked child of a program with threads may make.
void EndWithParent(pid_t parent);

class Child {
public:
    // Starts program with args; env entries ("NAME=value") are added to the test's environment, and an entry
    // without "=" ("NAME") removes that variable.
    Child(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env);
    Child(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
          const ChildOptions& options);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The next line of output containing text (all output read so far is kept); "" after ms or at its end.
    std::string WaitLine(const std::string& text, int ms);
    // Waits for the exit (reading the rest of the output); its status code, -1 after ms (the child is killed).
    int Wait(int ms);
    void Stop();
    // The exit status once the child has ended (it is then reaped), without waiting and without stopping it;
    // nullopt while it runs.
    std::optional<int> Poll();
    bool started() const { return pid_ > 0; }
    // The process id while it runs (-1 once reaped).
    pid_t pid() const { return pid_; }
    const std::string& output() const { return output_; }
    // The output's lines that are not empty, in order.
    std::vector<std::string> outputLines() const;

private:
    // Reads what is there within ms; false at the end of the output.
    bool ReadSome(int ms);

    pid_t pid_ = -1;
    std::optional<int> status_;
    int fd_ = -1;
    std::string output_;
    size_t scanned_ = 0;
};

}  // namespace velkaro::testkit
