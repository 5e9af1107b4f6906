// The Windows build's address, user-name and text helpers, answered from POSIX: getifaddrs for the adapters,
// inet_ntop/inet_pton for the socket-library conversions, the password database for the user name.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "brinx/base/base_type_string.h"
#include "plumet_log.h"
#include "plumet/VKUtil.h"

namespace uc::model {

void VKUtil::getLocalIPsOnWindows(std::vector<VKIPAddress>& out) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        plumet::LogError("VKUtil::getLocalIPsOnWindows", "getifaddrs failed: " + std::string(std::strerror(errno)));
        return;
    }
    // The list must outlive this call, which reads its addresses; when getifaddrs fails there is
    // no list to free, and out stays as it was.
    getLocalIPsFromList(list, out);
    freeifaddrs(list);
}

void VKUtil::getLocalIPsFromList(const ifaddrs* list, std::vector<VKIPAddress>& out) {
    for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        // An interface can be listed without an address, and reading sa_family through its null
        // ifa_addr would crash.
        if (a->ifa_addr == nullptr || (a->ifa_flags & IFF_LOOPBACK) != 0) continue;
        if (a->ifa_addr->sa_family == AF_INET) {
            char text[22] = {};
            const auto* s4 = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
            if (inet_ntop_xp(AF_INET, &s4->sin_addr, text, sizeof(text)) == nullptr) continue;
            plumet::LogInfo("VKUtil::getLocalIPsOnWindows", std::string("local IPv4 -> ") + text);
            out.push_back({0, text});
        } else if (a->ifa_addr->sa_family == AF_INET6) {
            char text[65] = {};
            const auto* s6 = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr);
            if (inet_ntop_xp(AF_INET6, &s6->sin6_addr, text, sizeof(text)) == nullptr) continue;
            // inet_ntop writes lower-case hex, so fe80 to febf shows as "fe" and then 8, 9, a or
            // b: "fe80::1" is skipped, "fec0::1" stays. The test for '\0' is needed because strchr
            // also finds the terminator of "89ab".
            const bool linkLocal = text[0] == 'f' && text[1] == 'e' && text[2] != '\0' &&
                                   std::strchr("89ab", text[2]) != nullptr;
            // "2001:0:" begins a Teredo tunnel address: "2001:0:4136::1" is dropped, "2001:db8::1"
            // is kept.
            if (linkLocal || std::strncmp(text, "2001:0:", 7) == 0) continue;
            plumet::LogInfo("VKUtil::getLocalIPsOnWindows", std::string("local IPv6 -> ") + text);
            out.push_back({1, text});
        }
    }
}

// Returns text itself, or null for another family, a null pointer or a buffer too small for the
// address; getLocalIPsFromList passes over an address that gives null.
char* VKUtil::inet_ntop_xp(int family, const void* address, char* text, size_t size) {
    if ((family != AF_INET && family != AF_INET6) || address == nullptr || text == nullptr) return nullptr;
    if (inet_ntop(family, address, text, static_cast<socklen_t>(size)) == nullptr) {
        plumet::LogError("VKUtil::inet_ntop_xp", "inet_ntop() failed with error " + std::to_string(errno));
        return nullptr;
    }
    return text;
}

int VKUtil::inet_pton_xp(int family, const char* text, void* address) {
    if ((family != AF_INET && family != AF_INET6) || text == nullptr || address == nullptr) return 0;
    // strncpy writes no terminator when text has 65 characters or more; the 66th byte, zero from
    // the start, ends the copy.
    char copy[66] = {};
    std::strncpy(copy, text, 65);
    // Parsed into a local array first, so that a text that fails leaves the caller's address
    // untouched.
    unsigned char parsed[16] = {};
    if (inet_pton(family, copy, parsed) != 1) {
        plumet::LogError("VKUtil::inet_pton_xp", "inet_pton() failed for an address of family " + std::to_string(family));
        return 0;
    }
    std::memcpy(address, parsed, family == AF_INET ? 4 : 16);
    return 1;
}

std::wstring VKUtil::getUserNameOnWindows() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no limit; the buffer is then 16384 bytes.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry gives 0 with found null, so both are tested. pw_name points into
    // buffer, which has to live until the conversion below is done.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_name == nullptr)
        return std::wstring();
    brinx::AutoPtr<wchar_t> wide = brinx::to_wstr(found->pw_name);
    return wide ? std::wstring(wide.get()) : std::wstring();
}

std::string VKUtil::wstringToUtf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    brinx::AutoPtr<char> utf8 = brinx::to_utf8str(text.c_str());
    return utf8 ? std::string(utf8.get()) : std::string();
}

}  // namespace uc::model
