// Arbitrary Digest and Basic challenge parameters: the parameter parser alone, then whole 401 and 407 answers.
#include <cstdint>
#include <string>
#include <vector>

#include "qen_http_client.h"

#include <kelto_os_adapter.h>

namespace {

// Parses one whole response head and lets the client answer its challenge. The value of times is
// passed on as the number of credentials already sent.
void Answer(const std::string& head, uint32_t times)
{
    std::vector<unsigned char> buffer(head.begin(), head.end());
    uint32_t start = 0;
    auto end = static_cast<uint32_t>(buffer.size());
    LIBSTR_HTTP_PACKET_S* packet = nullptr;
    if (HTTP_ReadHeader(buffer.data(), &start, &end, &packet, "POST") != HTTP_READ_HEAD_ERROR) {
        char* header = nullptr;
        (void)HTTPAuthor_ClientAuthor(packet, times, "user", "password", "/path", &header, "POST", "body", 0,
                                      nullptr);
        ZORP_MemFreeD(header, __LINE__, __FILE__);
    }
    LibStrHTTP_DestructPacket(packet);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The string keeps all input bytes, but c_str() consumers stop at the first zero byte, while
    // the heads built below carry everything behind it as well.
    std::string parameters(reinterpret_cast<const char*>(data), size);
    // The lengths include the terminator: "realm" has 5 characters and is listed with 6. The row
    // with the null key ends the table and stops the release loop below.
    HTTP_AUTHOR_KV_S table[] = {{"realm", 6, nullptr},  {"nonce", 6, nullptr},     {"qop", 4, nullptr},
                                {"algorithm", 10, nullptr}, {"domain", 7, nullptr}, {"opaque", 7, nullptr},
                                {"stale", 6, nullptr},  {nullptr, 0, nullptr}};
    (void)HTTPAuthor_ParseField(parameters.c_str(), table);
    char* response = HTTPAuthor_Calculate(table, "user", "password", "GET", parameters.c_str());
    ZORP_MemFreeD(response, __LINE__, __FILE__);
    // The values are released after HTTPAuthor_Calculate has run, since it reads them from the
    // same table.
    for (HTTP_AUTHOR_KV_S* row = table; row->pcKey != nullptr; ++row) {
        ZORP_MemFreeD(row->pcValue, __LINE__, __FILE__);
    }
    Answer("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest " + parameters + "\r\n\r\n", 0);
    Answer("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic " + parameters + "\r\n\r\n", 0);
    // The proxy case runs with a count of 1, so the path after a first attempt is exercised as
    // well.
    Answer("HTTP/1.1 407 Proxy\r\nProxy-Authenticate: Digest " + parameters + "\r\n\r\n", 1);
    return 0;
}
