// The settings-file writer over any file content: it either rewrites the file with the key in place or
// returns false and leaves the file byte for byte as it was.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "brinx/base/base_func.h"
#include "testkit/fuzz_scratch.h"

namespace {
std::string readAll(const std::string& path) {
    std::string out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) std::abort();
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string name = velkaro::testkit::FuzzTempFolder() + "/brinx_ini_fuzz_XXXXXX";
    char* path = name.data();
    const int fd = mkstemp(path);
    if (fd < 0) return 0;
    const std::string before(reinterpret_cast<const char*>(data), size);
    if (write(fd, before.data(), before.size()) != static_cast<ssize_t>(before.size())) std::abort();
    close(fd);
    const bool ok = brinx::writeStringToIniFileWithSection("A", "k", "v", path);
    const std::string after = readAll(path);
    unlink(path);
    if (!ok && after != before) std::abort();
    if (ok && (!after.empty() && after.back() != '\n')) std::abort();
    return 0;
}
