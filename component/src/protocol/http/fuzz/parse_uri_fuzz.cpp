// Arbitrary URLs through the splitter of the client and the host test.
#include <cstdint>
#include <string>

#include "qen_http_client.h"

#include <kelto_os_adapter.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string uri(reinterpret_cast<const char*>(data), size);
    char* host = nullptr;
    char* path = nullptr;
    uint16_t port = 0;
    uint32_t ipv6 = 0;
    (void)HTTP_ParseUri(uri.c_str(), &host, &port, &path, &ipv6);
    if (host != nullptr) {
        (void)HTTP_IsHostName(host);
    }
    ZORP_MemFreeD(host, __LINE__, __FILE__);
    ZORP_MemFreeD(path, __LINE__, __FILE__);
    return 0;
}
