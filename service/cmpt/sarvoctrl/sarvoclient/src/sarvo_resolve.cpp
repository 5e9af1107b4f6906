// Address resolution of a terminal given as a number or a name: at once for numeric addresses, through the system's
// look-up, or through the asynchronous DNS resolver whose answers land in one shared result record.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "qen_netb_dns.h"
#include "sarvo_session.h"

std::mutex g_dnsResultMutex;
SarvoDnsInquiry g_stDnsResult{};
uint32_t g_dnsCurrentInquiry = 0;
uint32_t g_dnsAnswers = 0;

namespace {

constexpr int32_t kDnsTimeoutS = 3;

uint32_t FillFromBytes(bool v6, const void* bytes, uint16_t port, tagSARVO_S_ADDR_INFO* out) {
    tagSARVO_S_IP_ADDR ip{};
    ip.type = v6 ? SARVO_E_IPV6 : SARVO_E_IPV4;
    std::memcpy(ip.addr, bytes, v6 ? 16 : 4);
    return GetSarvoAddrInfo(&ip, port, out);
}

// A name as the log shows it: one without "." or ":" is a typed code that did not decode into an address (the
// service component passes such input on as typed), so only its length is shown, as for every other code.
std::string Loggable(const char* name) {
    const std::string text(name);
    return text.find_first_of(".:") == std::string::npos ? std::string(text.size(), '*') : text;
}

// Whether b (network order) is the directed broadcast of a network this computer is on, as its interfaces'
// addresses and netmasks give it (a /31 or /32 network has none).
bool LocalDirectedBroadcast(const uint8_t* b) {
    uint32_t address = 0;
    std::memcpy(&address, b, 4);
    address = ntohl(address);
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) != 0) return false;
    bool found = false;
    for (const ifaddrs* i = all; i != nullptr && !found; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_netmask == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
        const uint32_t own = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
        const uint32_t mask = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr);
        if (mask >= 0xFFFFFFFEu) continue;
        found = address == ((own & mask) | ~mask);
    }
    freeifaddrs(all);
    return found;
}

const char* NotUnicast4(const uint8_t* b) {
    if (b[0] == 0) return b[1] == 0 && b[2] == 0 && b[3] == 0 ? "the unspecified address" : "an address of no host";
    if (b[0] == 255 && b[1] == 255 && b[2] == 255 && b[3] == 255) return "the broadcast address";
    if (b[0] >= 224 && b[0] <= 239) return "a multicast address";
    if (b[0] >= 240) return "a reserved address";
    if (LocalDirectedBroadcast(b)) return "the broadcast address of a network of this computer";
    return nullptr;
}

// The IPv4 address an IPv6 one stands for, or null: v4-mapped (::ffff:a.b.c.d), v4-translated
// (::ffff:0:a.b.c.d), v4-compatible (::a.b.c.d) and the well-known NAT64 prefix (64:ff9b::a.b.c.d).
const uint8_t* EmbeddedIpv4(const in6_addr& a) {
    const uint8_t* b = a.s6_addr;
    static const uint8_t kTranslated[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0};
    static const uint8_t kNat64[12] = {0, 0x64, 0xFF, 0x9B, 0, 0, 0, 0, 0, 0, 0, 0};
    if (IN6_IS_ADDR_V4MAPPED(&a) || IN6_IS_ADDR_V4COMPAT(&a) || std::memcmp(b, kTranslated, 12) == 0 ||
        std::memcmp(b, kNat64, 12) == 0) {
        return b + 12;
    }
    return nullptr;
}

const char* NotUnicast6(const in6_addr& a) {
    if (IN6_IS_ADDR_UNSPECIFIED(&a)) return "the unspecified address";
    if (IN6_IS_ADDR_MULTICAST(&a)) return "a multicast address";
    if (const uint8_t* v4 = EmbeddedIpv4(a); v4 != nullptr) return NotUnicast4(v4);
    return nullptr;
}

}  // namespace

const char* SarvoNotUnicastReason(const tagSARVO_S_ADDR_INFO& addr) {
    if (addr.family == AF_INET6) return NotUnicast6(addr.stAddr6.sin6_addr);
    if (addr.family == AF_INET) return NotUnicast4(reinterpret_cast<const uint8_t*>(&addr.stAddr4.sin_addr.s_addr));
    return "not an IP address";
}

const char* SarvoNotUnicastText(const char* text) {
    if (text == nullptr) return "not an IP address";
    std::string bare(text);
    if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
    in6_addr v6{};
    if (inet_pton(AF_INET6, bare.c_str(), &v6) == 1) return NotUnicast6(v6);
    in_addr v4{};
    if (bare.size() == std::strlen(text) && inet_pton(AF_INET, bare.c_str(), &v4) == 1) {
        return NotUnicast4(reinterpret_cast<const uint8_t*>(&v4.s_addr));
    }
    return "not an IP address";
}

uint32_t GetAddrNotHostName(const char* text, uint16_t port, tagSARVO_S_ADDR_INFO* out) {
    if (text == nullptr || out == nullptr) return SARVO_ERR;
    std::memset(out, 0, sizeof(*out));
    SARVO_LOG_DATA(SARVO_LOG_INF, "Input Addr: %s", Loggable(text).c_str());
    uint8_t bytes[16];
    if (inet_pton(AF_INET6, text, bytes) == 1) {
        if (FillFromBytes(true, bytes, port, out) != SARVO_OK) return SARVO_ERR;
        SARVO_LOG_DATA(SARVO_LOG_INF, "GetAddrNotHostName ipv6: %s, ForHttp: %s", out->acAddr, out->acUrlAddr);
        return SARVO_OK;
    }
    if (inet_pton(AF_INET, text, bytes) == 1) {
        if (FillFromBytes(false, bytes, port, out) != SARVO_OK) return SARVO_ERR;
        SARVO_LOG_DATA(SARVO_LOG_INF, "GetAddrNotHostName ipv4: %s, ForHttp: %s", out->acAddr, out->acUrlAddr);
        return SARVO_OK;
    }
    return SARVO_ERR;
}

uint32_t GetAddrIsHostName(const char* text, uint16_t port, tagSARVO_S_ADDR_INFO* out) {
    if (text == nullptr || out == nullptr) return SARVO_ERR_INVALID_PARAM;
    std::memset(out, 0, sizeof(*out));
    addrinfo* result = nullptr;
    if (getaddrinfo(text, "0", nullptr, &result) != 0 || result == nullptr) return SARVO_ERR_INVALID_PARAM;
    uint32_t ret = SARVO_ERR_INVALID_PARAM;
    const sockaddr* sa = result->ai_addr;
    if (sa == nullptr) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "pstRemoteHost->ai_addr is NULL ");
    } else if (sa->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(sa);
        if (FillFromBytes(false, &v4->sin_addr, port, out) == SARVO_OK) ret = SARVO_OK;
        SARVO_LOG_DATA(SARVO_LOG_INF, "GetAddrIsHostName ipv4: %s, ForHttp: %s", out->acAddr, out->acUrlAddr);
    } else if (sa->sa_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(sa);
        if (FillFromBytes(true, &v6->sin6_addr, port, out) == SARVO_OK) ret = SARVO_OK;
        SARVO_LOG_DATA(SARVO_LOG_INF, "GetAddrIsHostName ipv6: %s, ForHttp: %s", out->acAddr, out->acUrlAddr);
    } else {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "DNS Parse error!");
    }
    freeaddrinfo(result);
    return ret;
}

uint32_t GetAddrInfoByHostName(const char* text, uint16_t port, tagSARVO_S_ADDR_INFO* out) {
    if (text == nullptr || out == nullptr) return SARVO_ERR_INVALID_PARAM;
    SARVO_LOG_DATA(SARVO_LOG_INF, "GetAddrInfoByHostName enter : %s", text);
    if (GetAddrNotHostName(text, port, out) == SARVO_OK) return SARVO_OK;
    uint32_t ret = GetAddrIsHostName(text, port, out);
    if (ret != SARVO_OK) SARVO_LOG_DATA(SARVO_LOG_ERR, "GetAddrIsHostName fail: 0x%x", ret);
    return ret;
}

void SarvoDnsAnswer(uint32_t ret, const char* name, const void* addresses, uint32_t count, void* user) {
    auto* inquiry = static_cast<SarvoDnsInquiry*>(user);
    if (inquiry == nullptr) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "dns answer without inquiry");
        return;
    }
    inquiry->errorCode = SARVO_OK;
    const auto* list = static_cast<const QEN_NETB_IP_ADDR*>(addresses);
    if (name == nullptr || (list == nullptr && ret == 0)) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "invalid params! pstAddressList[%p], pcHostName:[%p]", addresses,
                       static_cast<const void*>(name));
        inquiry->errorCode = SARVO_ERR_INVALID_PARAM;
    } else if (ret != 0 || count == 0) {
        SARVO_LOG_DATA(SARVO_LOG_ERR,
                       "DNS Query for domain(%s) type:%u(0,A; 1,AAAA) record failed! the record num: %u, ret: 0x%x",
                       Loggable(name).c_str(), inquiry->family == AF_INET6 ? 1u : 0u, count, ret);
        inquiry->errorCode = SARVO_ERR_DNS_FAILED;
    } else {
        const QEN_NETB_IP_ADDR& first = list[0];
        uint16_t port = static_cast<uint16_t>(inquiry->port);
        uint32_t filled = SARVO_ERR;
        if (first.ulType == 1) {
            filled = FillFromBytes(true, first.uHost.aucIPv6, port, &inquiry->addr);
        } else if (first.ulType == 0) {
            filled = FillFromBytes(false, &first.uHost.ulIPv4, port, &inquiry->addr);
        } else {
            SARVO_LOG_DATA(SARVO_LOG_ERR, "input addr is error, type %u", first.ulType);
        }
        if (filled != SARVO_OK) inquiry->errorCode = SARVO_ERR_DNS_FAILED;
        SARVO_LOG_DATA(SARVO_LOG_INF, "get dns addr: %s, ForHttp: %s, ErrorCode: %u", inquiry->addr.acAddr,
                       inquiry->addr.acUrlAddr, inquiry->errorCode);
    }
    {
        // The first success of the current attempt wins; a late failure never replaces it.
        std::lock_guard<std::mutex> lock(g_dnsResultMutex);
        if (inquiry->requestNumber == g_dnsCurrentInquiry) {
            ++g_dnsAnswers;
            if (g_stDnsResult.requestNumber != inquiry->requestNumber || g_stDnsResult.errorCode != SARVO_OK) {
                g_stDnsResult = *inquiry;
            }
        }
    }
    std::free(inquiry);
}

namespace {

void DnsCallback(uint32_t ret, const char* name, QEN_NETB_IP_ADDR* list, uint32_t count, void* user) {
    SarvoDnsAnswer(ret, name, list, count, user);
}

}  // namespace

uint32_t DnsAsynGetAddrByHostName(uint32_t family, const char* name, SarvoDnsInquiry* inquiry) {
    uint32_t type = family == AF_INET    ? QEN_NETB_DNS_SEARCH_A
                    : family == AF_INET6 ? QEN_NETB_DNS_SEARCH_AAAA
                                         : QEN_NETB_DNS_SEARCH_BOTH;
    uint32_t ret = QEN_NETB_DnsGetIpByAsynResolve(name, type, kDnsTimeoutS, DnsCallback, inquiry);
    if (ret != 0) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "QEN_NETB_DnsGetIpByAsynResolve failed: 0x%x", ret);
        return ret;
    }
    SARVO_LOG_DATA(SARVO_LOG_INF, "Start %u(0,A; 1,AAAA; 2,A/AAAA) dns Query!domain=%s", type, Loggable(name).c_str());
    return SARVO_OK;
}
