#include "testkit/threads.h"

#include <cstdlib>
#include <filesystem>

#include "testkit/tempdir.h"

namespace velkaro::testkit {

pid_t threadNamed(const std::string& name) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) {
        if (readFile((it->path() / "comm").string()) == name + "\n") return std::atoi(it->path().filename().c_str());
    }
    return 0;
}

long voluntarySwitches(pid_t tid) {
    const std::string status = readFile("/proc/self/task/" + std::to_string(tid) + "/status");
    const size_t at = status.find("\nvoluntary_ctxt_switches:");
    return at == std::string::npos ? -1 : std::atol(status.c_str() + at + 25);
}

}  // namespace velkaro::testkit
