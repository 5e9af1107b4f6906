// Splits arbitrary text as a URL and checks that the three positions lie inside it, in order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "httptrans/http_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string url(reinterpret_cast<const char*>(data), size);
    const char* start = nullptr;
    const char* host = nullptr;
    const char* path = nullptr;
    if (HTTP_ParseUrl(url.c_str(), &start, &host, &path) != 0) {
        std::abort();
    }
    const char* end = url.c_str() + std::strlen(url.c_str());
    if (start != url.c_str() || host < start || path < host || path > end) {
        std::abort();
    }
    HTTP_IsIpV4Address(url.c_str());
    return 0;
}
