#pragma once
// This process's threads as /proc shows them: for tests that a thread idles without waking.
#include <sys/types.h>

#include <string>

namespace velkaro::testkit {

// The id of this process's thread of that name (the first one found), or 0.
pid_t threadNamed(const std::string& name);
// How often a thread of this process went to sleep of its own accord (each wait that blocked, so each wake-up
// from one); -1 when it is gone.
long voluntarySwitches(pid_t tid);

}  // namespace velkaro::testkit
