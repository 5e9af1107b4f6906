// TLV header reading for the kept bytes of signed objects.
#include "x509_received.h"

namespace movra_received {

size_t parseHeader(const uint8_t* data, size_t avail, size_t* content, bool* indefinite) {
    if (avail < 2) {
        return 0;
    }
    size_t pos = 1;
    // Low five bits all set mean the tag goes on in the next bytes, each but the last with its top
    // bit set: 1F 81 05 moves pos to 3.
    if ((data[0] & 0x1F) == 0x1F) {
        while (pos < avail && (data[pos] & 0x80) != 0) {
            ++pos;
        }
        ++pos;
    }
    if (pos >= avail) {
        return 0;
    }
    uint8_t first = data[pos++];
    *indefinite = first == 0x80;
    *content = first;
    if (!*indefinite && (first & 0x80) != 0) {
        uint32_t count = first & 0x7F;
        // The bytes must all lie within avail before the loop reads them; 82 01 00 gives a content
        // length of 256.
        if (count > 4 || pos + count > avail) {
            return 0;
        }
        *content = 0;
        for (uint32_t i = 0; i < count; ++i) {
            *content = (*content << 8) | data[pos++];
        }
    }
    return pos;
}

size_t tlvSize(const uint8_t* data, size_t avail, uint32_t depth) {
    size_t content = 0;
    bool indefinite = false;
    size_t pos = depth > 100 ? 0 : parseHeader(data, avail, &content, &indefinite);
    if (pos == 0) {
        return 0;
    }
    if (!indefinite) {
        // Subtracting from avail avoids a sum that could wrap for a huge content length.
        return content <= avail - pos ? pos + content : 0;
    }
    // Each pass skips one whole element until two zero bytes end the value; running out of data
    // first gives 0.
    while (pos + 2 <= avail) {
        if (data[pos] == 0 && data[pos + 1] == 0) {
            return pos + 2;
        }
        size_t inner = tlvSize(data + pos, avail - pos, depth + 1);
        if (inner == 0) {
            return 0;
        }
        pos += inner;
    }
    return 0;
}

}  // namespace movra_received
