// Feeds arbitrary text to the two masking parsers: one address, and a text searched for the stored address.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "kelto_mask_keyword.h"
#include "kelto_os_mem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    char out[KELTO_MASK_IPADDR_LEN];
    kelto_filter_ipaddr_str(text.c_str(), out, sizeof(out));

    // The first line is stored as the address, the rest searched for it.
    size_t newline = text.find('\n');
    std::string stored = text.substr(0, newline);
    kelto_filter_setIP_str(stored.c_str());
    std::string rest = newline == std::string::npos ? text : text.substr(newline + 1);
    char* replaced = nullptr;
    int32_t length = 0;
    if (kelto_replace_ipaddr_str(rest.c_str(), &replaced, &length) == 0) ZORP_MemFreeD(replaced, __LINE__, __FILE__);
    return 0;
}
