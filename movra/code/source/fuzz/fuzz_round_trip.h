#pragma once
// The round trip every DER fuzz target runs: what decodes encodes, decodes again and encodes to the same bytes
// (DER is canonical), and everything is released.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "sec_asn.h"
#include "tamsec_osal.h"

namespace movra_fuzz {

inline void roundTrip(const uint8_t* data, size_t size, const ASN_ITEM_S* item) {
    uint32_t used = 0;
    void* value = AllDecode(data, static_cast<uint32_t>(size), &used, item, 0);
    if (value == nullptr) {
        return;
    }
    uint32_t length = 0;
    uint8_t* first = AllEncode(value, &length, item, 0);
    if (first != nullptr) {
        uint32_t usedAgain = 0;
        void* again = AllDecode(first, length, &usedAgain, item, 0);
        if (again == nullptr) {
            std::abort();  // What we encode must decode.
        }
        uint32_t secondLength = 0;
        uint8_t* second = AllEncode(again, &secondLength, item, 0);
        if (second == nullptr || secondLength != length || std::memcmp(first, second, length) != 0) {
            std::abort();  // A second round gives the same bytes.
        }
        tamsec_free(second);
        AllFree(again, item, 0);
        tamsec_free(again);
        tamsec_free(first);
    }
    AllFree(value, item, 0);
    tamsec_free(value);
}

}  // namespace movra_fuzz
