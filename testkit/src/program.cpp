/*
 * Looks a program up along PATH and returns the first candidate the user may execute, or an empty
 * string.
 */
#include "testkit/program.h"

#include <unistd.h>

#include <cstdlib>

namespace velkaro::testkit {

std::string findProgram(const char* name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr && *path != '\0' ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The equality lets an empty last entry count: for "/bin:" start reaches 5, the size, and
    // "./name" is tried.
    while (start <= dirs.size()) {
        const size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return std::string();
}

}  // namespace velkaro::testkit
