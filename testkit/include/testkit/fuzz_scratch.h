#pragma once
// Scratch files and folders of a fuzz target, in the temporary folder scripts/fuzz gives each target (TMPDIR), and
// removed when the target ends: a run leaves nothing behind in the system's /tmp.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace velkaro::testkit {

// TMPDIR, or /tmp without one.
inline std::string FuzzTempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

// "<temporary folder>/<name>.<pid><suffix>", removed when the object goes; made static, at the target's exit.
struct FuzzScratchFile {
    explicit FuzzScratchFile(std::string_view name, std::string_view suffix = {})
        : path(FuzzTempFolder() + "/" + std::string(name) + "." + std::to_string(getpid()) + std::string(suffix)) {}
    ~FuzzScratchFile() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    FuzzScratchFile(const FuzzScratchFile&) = delete;
    FuzzScratchFile& operator=(const FuzzScratchFile&) = delete;

    std::string path;
};

// A fresh folder "<temporary folder>/<name>.XXXXXX", removed with its content when the object goes; path is empty
// when it could not be made.
struct FuzzScratchFolder {
    explicit FuzzScratchFolder(std::string_view name) : path(FuzzTempFolder() + "/" + std::string(name) + ".XXXXXX") {
        if (::mkdtemp(path.data()) == nullptr) path.clear();
    }
    ~FuzzScratchFolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    FuzzScratchFolder(const FuzzScratchFolder&) = delete;
    FuzzScratchFolder& operator=(const FuzzScratchFolder&) = delete;

    std::string path;
};

}  // namespace velkaro::testkit
