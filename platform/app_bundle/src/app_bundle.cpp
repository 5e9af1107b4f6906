/*
 * Answers each query by building a string from /proc/self/exe or the environment and handing it to
 * one shared helper. That helper alone writes the caller's buffer, and an empty string passed to
 * it means the answer is unknown.
 */
#include "app_bundle/app_bundle.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The terminator needs room too: "abc" fits an outSize of 4, but 3 gives -1 and the empty text.
int put(const std::string& text, char* out, size_t outSize) {
    if (out == nullptr || outSize == 0) return -1;
    if (text.empty() || text.size() + 1 > outSize) {
        out[0] = 0;
        return -1;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return static_cast<int>(text.size());
}

std::string executablePath() {
    std::string buf(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    // readlink cuts a long path silently, so a completely filled buffer counts as failure.
    if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return std::string();
    buf.resize(static_cast<size_t>(n));
    return buf;
}

}  // namespace

extern "C" int app_bundle_resource_path(char* out, size_t outSize) {
    const std::string exe = executablePath();
    const size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return put(std::string(), out, outSize);
    // "/opt/x/app" gives "/opt/x", while "/app" gives "/" instead of an empty text.
    return put(slash == 0 ? std::string("/") : exe.substr(0, slash), out, outSize);
}

extern "C" int app_bundle_name(char* out, size_t outSize) {
    const std::string exe = executablePath();
    const size_t slash = exe.rfind('/');
    return put(slash == std::string::npos ? exe : exe.substr(slash + 1), out, outSize);
}

extern "C" int app_bundle_user_support_dir(char* out, size_t outSize) {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative value is ignored and HOME decides.
    if (xdg != nullptr && xdg[0] == '/') return put(xdg, out, outSize);
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == 0) return put(std::string(), out, outSize);
    std::string dir(home);
    if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return put(dir + "/.local/share", out, outSize);
}
