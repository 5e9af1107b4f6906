/*
 * Builds the normalized path of a file beside a given source file.
 */
#include "testkit/sourcepath.h"

#include <cstdlib>
#include <filesystem>

namespace velkaro::testkit {

std::string besideSource(const char* sourceFile, const std::string& name) {
    std::filesystem::path source(sourceFile);
    // With VELKARO_BUILD_DIR "/b", source "../a/t.cpp" and name "x" give "/a/x".
    if (source.is_relative()) {
        const char* build = std::getenv("VELKARO_BUILD_DIR");
        source = std::filesystem::path(build != nullptr ? build : ".") / source;
    }
    return (source.parent_path() / name).lexically_normal().string();
}

}  // namespace velkaro::testkit
