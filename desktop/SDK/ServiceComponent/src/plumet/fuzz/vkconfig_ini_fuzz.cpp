// Arbitrary bytes as VKConfig.ini: the reader never hangs or overruns, and the settings read from it stay usable.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "plumet/Profile.h"
#include "testkit/fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const velkaro::testkit::FuzzScratchFile file("plumet_vkconfig_fuzz", ".ini");
    const std::string& path = file.path;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    CIniFileAdapter adapter;
    adapter.LoadIniFileAt(path);
    (void)adapter.getString("CONNECTION", "group-port", "");
    (void)adapter.getInt("CONNECTION", "group-port", 0);
    (void)adapter.getShort("YELT", "yelt-port", 0);
    return 0;
}
