// Reads every section and key of an arbitrary settings file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "private_profile/private_profile.h"
#include "testkit/fuzz_scratch.h"

// Writes the input to a scratch file and walks it with the read calls: the section names, each
// section's keys, then each key's value as text and as a number. The names come from the calls'
// own lists, so lookups use what the parser just produced.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const velkaro::testkit::FuzzScratchFile file("private_profile_fuzz", ".ini");
    const std::string& path = file.path;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    char sections[4096];
    char keys[4096];
    char value[256];
    // Small buffers too, where lists and values are cut.
    const uint32_t small = size > 0 ? 1u + data[0] % 16u : 1u;
    GetPrivateProfileStringA(nullptr, nullptr, nullptr, sections, small, path.c_str());
    // Must come after the small read, because the loops below walk this fuller list.
    GetPrivateProfileStringA(nullptr, nullptr, nullptr, sections, sizeof sections, path.c_str());
    if (sections[0] != 0) {
        GetPrivateProfileStringA(sections, nullptr, nullptr, keys, small, path.c_str());
    }
    // Steps over a name and its zero; the empty name that closes the list ends the loop.
    for (const char* s = sections; *s; s += std::char_traits<char>::length(s) + 1) {
        GetPrivateProfileStringA(s, nullptr, nullptr, keys, sizeof keys, path.c_str());
        for (const char* k = keys; *k; k += std::char_traits<char>::length(k) + 1) {
            GetPrivateProfileStringA(s, k, "", value, sizeof value, path.c_str());
            GetPrivateProfileStringA(s, k, "", value, small, path.c_str());
            GetPrivateProfileIntA(s, k, 0, path.c_str());
        }
    }
    return 0;
}
