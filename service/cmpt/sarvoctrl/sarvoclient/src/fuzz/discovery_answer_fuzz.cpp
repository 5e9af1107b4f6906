// Arbitrary datagrams into the discovery answer parser: never a read past what arrived, and a record only for a
// 21002 answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sarvo_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the arrived length, so the sanitizer sees any read beyond it.
    std::vector<uint8_t> datagram(data, data + size);
    tagSARVO_S_IP_ADDR sender{};
    sender.type = size % 2 == 0 ? SARVO_E_IPV4 : SARVO_E_IPV6;
    if (size >= 16) std::memcpy(sender.addr, data, 16);
    tagSARVO_S_SEARCHDEV_NOTIFY record;
    bool ok = SarvoParseSearchAnswer(datagram.data(), datagram.size(), &sender, 7, &record);
    bool isAnswer = size >= 6 && ((data[4] << 8) | data[5]) == SARVO_SEARCH_RSP_ID;
    if (ok != isAnswer) std::abort();
    if (ok) {
        if (record.dev_status > 1 || record.seach_id != 7 || record.dev_port != 0) std::abort();
        if (std::memcmp(&record.dev_ip, &sender, sizeof(sender)) != 0) std::abort();
        for (size_t i = 0; i < sizeof(record.dev_name); ++i) {
            uint8_t expected = 13 + i < size ? data[13 + i] : 0;
            if (static_cast<uint8_t>(record.dev_name[i]) != expected) std::abort();
        }
    }
    return 0;
}
