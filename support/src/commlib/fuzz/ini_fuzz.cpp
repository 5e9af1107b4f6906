// Reads arbitrary bytes as an INI file, queries and changes it, checks it and saves it; then sets a fuzzed section,
// key and value, saves, reads the file again and requires the value back as it was set.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kelto_os_adapter.h"
#include "publiclib/zorp_ini.h"
#include "testkit/fuzz_scratch.h"

namespace {

// The input split at its first two zero bytes into a section, a key and a value, set in a small file.
void setAndReadBack(const char* path, const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t first = text.find('\0');
    const size_t second = first == std::string::npos ? std::string::npos : text.find('\0', first + 1);
    if (second == std::string::npos) {
        return;
    }
    const std::string section = text.substr(0, first);
    const std::string key = text.substr(first + 1, second - first - 1);
    const std::string value = text.substr(second + 1, text.find('\0', second + 1) - second - 1);
    FILE* f = std::fopen(path, "w");
    if (f == nullptr) {
        return;
    }
    std::fputs("[first]\nk=1\n[last]\nend=2\n", f);
    std::fclose(f);
    ZORP_INI_S ini{};
    if (ZORP_IniGetFileContent(path, &ini) != 0) {
        return;
    }
    if (ZORP_IniSetKeyValue(&ini, section.c_str(), key.c_str(), value.c_str()) != 0) {
        ZORP_IniFreeIniStruct(&ini);
        return;
    }
    if (ZORP_IniSaveFileContent(path, &ini) != 0 || ZORP_IniGetFileContent(path, &ini) != 0) {
        std::abort();
    }
    char* back = nullptr;
    if (ZORP_IniGetKeyValue(&ini, section.c_str(), key.c_str(), &back) != 0 ||
        std::string(back != nullptr ? back : "") != value) {
        std::abort();
    }
    ZORP_MemFreeD(back, __LINE__, __FILE__);
    // What follows the set value is still there, unless the value went into that very section.
    if (ZORP_StriCmp(section.c_str(), "last") != 0) {
        char* end = nullptr;
        if (ZORP_IniGetKeyValue(&ini, "last", "end", &end) != 0 || std::string(end != nullptr ? end : "") != "2") {
            std::abort();
        }
        ZORP_MemFreeD(end, __LINE__, __FILE__);
    }
    ZORP_IniFreeIniStruct(&ini);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string name = velkaro::testkit::FuzzTempFolder() + "/ini_fuzz_XXXXXX";
    char* path = name.data();
    const int fd = mkstemp(path);
    if (fd < 0) {
        return 0;
    }
    if (write(fd, data, size) != static_cast<ssize_t>(size)) {
        close(fd);
        unlink(path);
        return 0;
    }
    close(fd);
    ZORP_INI_S ini{};
    if (ZORP_IniGetFileContent(path, &ini) == 0) {
        uint32_t line = 0;
        ZORP_IniCheckFile(&ini, &line);
        uint32_t count = 0;
        char** sections = nullptr;
        if (ZORP_IniGetSectionList(&ini, &count, &sections) == 0) {
            for (uint32_t i = 0; i < count; ++i) {
                char** keys = nullptr;
                uint32_t n = 0;
                if (ZORP_IniGetKeyList(&ini, sections[i], &n, &keys) == 0) {
                    char* value = nullptr;
                    if (ZORP_IniGetKeyValue(&ini, sections[i], keys[0], &value) == 0) {
                        ZORP_MemFreeD(value, __LINE__, __FILE__);
                    }
                    ZORP_IniSetKeyValue(&ini, sections[i], keys[n - 1], "fuzz");
                    ZORP_IniFreeList(keys);
                }
            }
            ZORP_IniFreeList(sections);
        }
        ZORP_IniSetKeyValue(&ini, "fuzz", "key", "value");
        ZORP_IniSaveFileContent(path, &ini);
    }
    setAndReadBack(path, data, size);
    unlink(path);
    return 0;
}
