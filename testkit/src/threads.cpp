/*
 * Looks at this process's own threads through /proc/self/task, and handles both ends of the thread
 * record that a started program writes. One function builds the environment that preloads the
 * recorder and names its file; the readers turn that file, or its ".main" companion, into lines.
 * The same record path must go to all of them.
 */
#include "testkit/threads.h"

#include <link.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "testkit/tempdir.h"

namespace velkaro::testkit {

// A comm file ends in a newline, hence the one added. The kernel keeps 15 characters of a thread's
// name, so a longer name finds nothing; 0 means no match.
pid_t threadNamed(const std::string& name) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) {
        if (readFile((it->path() / "comm").string()) == name + "\n") return std::atoi(it->path().filename().c_str());
    }
    return 0;
}

long voluntarySwitches(pid_t tid) {
    const std::string status = readFile("/proc/self/task/" + std::to_string(tid) + "/status");
    // The leading newline keeps this from matching inside "nonvoluntary_ctxt_switches:"; 25 is the
    // length of the text searched for.
    const size_t at = status.find("\nvoluntary_ctxt_switches:");
    return at == std::string::npos ? -1 : std::atol(status.c_str() + at + 25);
}

std::vector<std::string> threadRecordEnvironment(const std::string& recordFile) {
    // A sanitizer's runtime must come first among the objects of a process: the program is built as this one is.
    std::string preload;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            const std::string name = info->dlpi_name != nullptr ? info->dlpi_name : "";
            const std::string file = name.substr(name.rfind('/') + 1);
            for (const char* runtime : {"libasan.so", "libtsan.so", "libubsan.so"}) {
                if (file.rfind(runtime, 0) == 0) *static_cast<std::string*>(data) += name + ":";
            }
            return 0;
        },
        &preload);
    return {"LD_PRELOAD=" + preload + VELKARO_THREAD_RECORD_LIB, "VELKARO_THREAD_RECORD=" + recordFile};
}

std::optional<std::vector<std::string>> readThreadRecord(const std::string& recordFile) {
    std::error_code ec;
    // No file gives nullopt, while an empty file gives an empty list.
    if (!std::filesystem::exists(recordFile, ec)) return std::nullopt;
    std::vector<std::string> out;
    std::istringstream in(readFile(recordFile));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) out.push_back(line);
    }
    return out;
}

std::optional<std::vector<std::string>> readThreadRecordAtMain(const std::string& recordFile) {
    return readThreadRecord(recordFile + ".main");
}

}  // namespace velkaro::testkit
