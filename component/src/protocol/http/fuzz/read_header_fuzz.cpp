// Arbitrary bytes as a server's response: head parsing over the splitter, then the challenge answer of the head.
#include <cstdint>
#include <cstring>
#include <vector>

#include "qen_http_client.h"

#include <kelto_os_adapter.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 3 * HTTP_MAX_HEAD_LENGTH) {
        return 0;
    }
    // Exactly the received bytes: anything read past them is caught by the address sanitizer.
    std::vector<unsigned char> buffer(data, data + size);
    uint32_t start = 0;
    auto end = static_cast<uint32_t>(size);
    LIBSTR_HTTP_PACKET_S* packet = nullptr;
    // The first byte picks the request method, as the session engine passes its own.
    const char* method = (size > 0 && (data[0] & 1u) != 0) ? "HEAD" : "GET";
    for (int round = 0; round < 4 && start < end; ++round) {
        uint32_t result = HTTP_ReadHeader(buffer.data(), &start, &end, &packet, method);
        if (result == HTTP_READ_HEAD_MORE || result == HTTP_READ_HEAD_ERROR) {
            break;
        }
        char* header = nullptr;
        uint32_t times = size > 1 ? data[1] % 3u : 0u;
        (void)HTTPAuthor_ClientAuthor(packet, times, "user", "password", "/path", &header, method, "body", 0,
                                      nullptr);
        ZORP_MemFreeD(header, __LINE__, __FILE__);
        if (result == HTTP_READ_HEAD_DONE && packet != nullptr && start == 0) {
            start += static_cast<uint32_t>(packet->ulHeaderLen);
        }
    }
    LibStrHTTP_DestructPacket(packet);

    // The splitter on its own, with a separator taken from the input.
    if (size > 2) {
        size_t separatorLength = data[0] % 4u;
        LIBSTR_LIST_S* list = LibStr_Parse(buffer.data(), 1, size, buffer.data() + 1,
                                           separatorLength < size - 1 ? separatorLength : 0);
        LibStr_DestructParserResults(list);
    }
    return 0;
}
