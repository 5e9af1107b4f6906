// Address texts: dotted IPv4 with an optional port, and IPv6 in its full, compressed and IPv4-tailed forms.
#include <cstring>

#include "hexdigit/hex_digit.h"
#include "ipv4v6_parser_internal.h"
#include "publiclib/zorp_ipparser.h"

using namespace publiclib::ip;

extern "C" ZORP_RESULT ZORP_Parse_IPV4(const char* text, uint8_t address[4], uint16_t* port) {
    if (text == nullptr || address == nullptr || port == nullptr) {
        return ZORP_IP_ERR_PARA;
    }
    std::memset(address, 0, 4);
    *port = 0;

    const char* p = text;
    uint8_t parts[4];
    if (!readDotted(p, parts)) {
        return ZORP_IP_ERR_FORMAT;
    }
    bool withPort = false;
    uint32_t portValue = 0;
    if (*p == ':') {
        ++p;
        if (!readNumber(p, 0xFFFF, portValue)) {
            return ZORP_IP_ERR_FORMAT;
        }
        withPort = true;
    }
    if (*p != '\0') {
        return ZORP_IP_ERR_FORMAT;
    }
    // Last part first: the host-order value of the address on a little-endian processor.
    for (int i = 0; i < 4; ++i) {
        address[i] = parts[3 - i];
    }
    *port = static_cast<uint16_t>(portValue);
    return withPort ? ZORP_IP_WITH_PORT : ZORP_IP_OK;
}

namespace {

// Reads one group of one to four hexadecimal digits.
bool readGroup(const char*& p, uint16_t& group) {
    uint32_t v = 0;
    int n = 0;
    while (isHex(static_cast<unsigned char>(p[n]))) {
        if (n == 4) {
            return false;  // a fifth digit
        }
        v = (v << 4) | static_cast<uint32_t>(hexdigit::Value(static_cast<unsigned char>(p[n])));
        ++n;
    }
    if (n == 0) {
        return false;
    }
    group = static_cast<uint16_t>(v);
    p += n;
    return true;
}

// An IPv4 tail is taken only where its first part has two or three characters and does not start with 0,
// so that a short group such as "1" or "ab" before a full stop is not mistaken for one.
bool looksLikeIpv4Tail(const char* p) {
    int n = 0;
    while (p[n] != '\0' && p[n] != '.' && p[n] != ':' && p[n] != ']') {
        ++n;
    }
    return p[n] == '.' && (n == 2 || n == 3) && p[0] != '0';
}

}  // namespace

extern "C" ZORP_RESULT ZORP_Parse_IPV6(const char* text, uint8_t address[16], uint16_t* port) {
    if (text == nullptr || address == nullptr || port == nullptr) {
        return ZORP_IP_ERR_PARA;
    }
    const char* p = text;
    if (*p == '[') {
        ++p;
    }

    uint16_t front[8] = {};
    uint16_t back[8] = {};
    int nFront = 0;
    int nBack = 0;
    bool compressed = false;
    bool haveTail = false;
    uint8_t tail[4] = {};

    auto groupCount = [&] { return nFront + nBack; };
    // With "::" standing for at least one zero group, seven groups are the most that can be written.
    auto groupLimit = [&] { return compressed ? 7 : 8; };

    auto readTail = [&](const char*& q) {
        // Room for two groups' worth of address and at least one zero group.
        if (groupCount() + 2 > 7) {
            return false;
        }
        if (!readDotted(q, tail)) {
            return false;
        }
        haveTail = true;
        return true;
    };

    if (p[0] == ':') {
        if (p[1] != ':') {
            return ZORP_IP_ERR_FORMAT;  // a single leading colon
        }
        compressed = true;
        p += 2;
        if (*p == ':') {
            ++p;  // three colons: zeros, then a dotted IPv4 address
            if (!readTail(p)) {
                return ZORP_IP_ERR_FORMAT;
            }
        }
    }

    // Groups, separated by single colons, with at most one "::".
    while (!haveTail && *p != '\0' && *p != ']') {
        uint16_t group = 0;
        if (groupCount() >= groupLimit() || !readGroup(p, group)) {
            return ZORP_IP_ERR_FORMAT;
        }
        if (compressed) {
            back[nBack++] = group;
        } else {
            front[nFront++] = group;
        }
        if (*p == '\0' || *p == ']') {
            break;
        }
        if (*p != ':') {
            return ZORP_IP_ERR_FORMAT;  // a full stop or any other character after a group
        }
        if (groupCount() == groupLimit()) {
            break;  // the address is complete: this colon introduces the port
        }
        if (p[1] == ':') {
            if (compressed) {
                return ZORP_IP_ERR_FORMAT;  // a second "::"
            }
            compressed = true;
            p += 2;
            if (*p == ':') {
                ++p;
                if (!readTail(p)) {
                    return ZORP_IP_ERR_FORMAT;
                }
            }
            continue;
        }
        ++p;
        if (compressed && nBack > 0 && looksLikeIpv4Tail(p)) {
            if (!readTail(p)) {
                return ZORP_IP_ERR_FORMAT;
            }
        }
    }
    if (!compressed && groupCount() != 8) {
        return ZORP_IP_ERR_FORMAT;
    }
    if (haveTail && *p != '\0' && *p != ']') {
        return ZORP_IP_ERR_FORMAT;  // a tail with a port, or anything else behind it
    }

    uint32_t portValue = 0;
    bool closed = false;
    if (*p == ']') {
        closed = true;
        ++p;
    }
    // Behind "]" a port follows even after an IPv4 tail: it cannot be confused with the address there.
    if (*p == ':' && (!haveTail || closed)) {
        ++p;
        const char* q = p;
        while (isDigit(static_cast<unsigned char>(*q))) {
            portValue = portValue * 10 + static_cast<uint32_t>(*q - '0');
            if (portValue > 0xFFFF) {
                return ZORP_IP_ERR_FORMAT;
            }
            ++q;
        }
        if (q == p) {
            return ZORP_IP_ERR_FORMAT;
        }
    }

    uint16_t groups[8] = {};
    int tailGroups = haveTail ? 2 : 0;
    for (int i = 0; i < nFront; ++i) {
        groups[i] = front[i];
    }
    for (int i = 0; i < nBack; ++i) {
        groups[8 - tailGroups - nBack + i] = back[i];
    }
    for (int i = 0; i < 8; ++i) {
        address[2 * i] = static_cast<uint8_t>(groups[i] >> 8);
        address[2 * i + 1] = static_cast<uint8_t>(groups[i]);
    }
    if (haveTail) {
        std::memcpy(address + 12, tail, 4);
    }
    *port = static_cast<uint16_t>(portValue);
    return ZORP_IP_OK;
}
