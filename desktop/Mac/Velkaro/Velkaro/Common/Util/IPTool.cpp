/*
 * Picks the IPv4 address to report by walking the system's interface list. The choice is separate
 * from fetching the list, so it can be run on any list; the caller keeps ownership of that list.
 */
#include "Common/Util/IPTool.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

namespace {
constexpr const char* kLoopback = "127.0.0.1";
}

std::string IPTool::localIPForMac() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return kLoopback;
    // The address is copied into a string, so the list can be freed before returning.
    std::string ip = localIPFromList(list);
    freeifaddrs(list);
    return ip;
}

std::string IPTool::localIPFromList(const ifaddrs* list) {
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
        // An interface may have no address at all, and the cast below holds only for the IPv4
        // family.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        char buf[INET_ADDRSTRLEN] = {};
        const auto* s4 = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        if (!inet_ntop(AF_INET, &s4->sin_addr, buf, sizeof(buf))) continue;
        const std::string text = buf;
        if (text != kLoopback && text != "0.0.0.0") return text;
    }
    return kLoopback;
}
