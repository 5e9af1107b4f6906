// Arbitrary datagrams through both answer parsers. For the A/AAAA path the input's first 12 bytes are the header
// and the rest follows the asked question, so inputs reach the record walk past the answer matching; the SRV
// parser takes the input as it is.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dns_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= 12) {
        for (uint16_t type : {uint16_t{1}, uint16_t{28}}) {
            DnsQuestion question;
            question.id = static_cast<uint16_t>(data[0] << 8 | data[1]);
            if (dnsEncodeQuestion("example.test", type, &question.wire) != 0) return 0;
            std::vector<uint8_t> msg(data, data + 12);
            msg.insert(msg.end(), question.wire.begin(), question.wire.end());
            msg.insert(msg.end(), data + 12, data + size);
            QEN_NETB_IP_ADDR out[10];
            uint32_t ttls[10];
            uint32_t count = 0;
            dnsParseAddrAnswer(msg.data(), msg.size(), question, out, 10, &count, ttls);
            dnsParseAddrAnswer(data, size, question, out, 10, &count, ttls);
        }
    }
    std::vector<QEN_NETB_DNS_SRV_RESULT> results;
    std::vector<uint32_t> srvTtls;
    dnsParseSrvAnswer(data, size, 8, &results, &srvTtls);
    return 0;
}
