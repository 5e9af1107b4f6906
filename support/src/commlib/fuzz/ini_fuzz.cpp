// Reads arbitrary bytes as an INI file, queries and changes it, checks it and saves it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kelto_os_adapter.h"
#include "publiclib/zorp_ini.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char path[] = "/tmp/ini_fuzz_XXXXXX";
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
    unlink(path);
    return 0;
}
