#pragma once
// This process's threads as /proc shows them: for tests that a thread idles without waking.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace velkaro::testkit {

// The id of this process's thread of that name (the first one found), or 0.
pid_t threadNamed(const std::string& name);
// How often a thread of this process went to sleep of its own accord (each wait that blocked, so each wake-up
// from one); -1 when it is gone.
long voluntarySwitches(pid_t tid);

// ---- The thread record of a program this process starts

// The environment entries that make a program started from here write the threads it still has at the very end of
// its exit, after its statics and libraries were torn down, to recordFile, and those it has the moment its main
// returns, before any of that, to recordFile ".main" ("LD_PRELOAD=...", with the sanitizer runtimes this process
// runs with first, and "VELKARO_THREAD_RECORD=..."). What the program starts in turn gets neither.
std::vector<std::string> threadRecordEnvironment(const std::string& recordFile);
// The record's threads, "tid name" each (the main thread's tid is the process's id); nullopt when none was written:
// the program still runs, or ended without that teardown (a signal, _exit).
std::optional<std::vector<std::string>> readThreadRecord(const std::string& recordFile);
// The threads at main's return, the same way; nullopt also when the program ended without returning from main
// (an exit called on the way).
std::optional<std::vector<std::string>> readThreadRecordAtMain(const std::string& recordFile);

}  // namespace velkaro::testkit
