// Address, version and sequence-number routines, and the QX mutex and thread wrappers.
#include "logtext/log_text.h"
#include "plumet/VKUtil.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <log4cpp/Category.hh>
#include <netinet/in.h>
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "davocommon/LogFactory.h"

namespace uc::model {
namespace {

// Guards g_currSno, so that callers on different threads get different numbers.
std::mutex g_snoMutex;
int64_t g_currSno = 1;

constexpr size_t kVersionMax = 43;

int32_t Dots(const char* text) {
    int32_t n = 0;
    for (const char* p = text; *p != '\0'; ++p) n += *p == '.' ? 1 : 0;
    return n;
}

// Up to four dot-separated parts of at most 8 characters, read as far as they can be; missing parts are 0.
void Parts(const char* text, long out[4]) {
    char part[4][9] = {};
    // The scan stops at the first part it cannot match, or after a part longer than eight
    // characters, because no dot follows there. The parts left are still zeroed and give 0: "10.2"
    // becomes 10, 2, 0, 0.
    std::sscanf(text, "%8[^.].%8[^.].%8[^.].%8[^.]", part[0], part[1], part[2], part[3]);
    for (int i = 0; i < 4; ++i) out[i] = std::strtol(part[i], nullptr, 10);
}

void LogInfo(const std::string& text) {
    davo::util::LogFactory::Instance();
    davo::util::LogFactory::GetLogInstance("QorQX").info("[getLocalIPsOnMac] %s", logtext::escaped(text).c_str());
}

}  // namespace

// The record is zeroed first, so a type that is neither IPv4 nor IPv6 gives an all-zero address.
// The address bytes are stored in network order, as inet_pton and inet_addr give them, and
// scmIP2strIP reads them back in that order.
void VKUtil::strIP2scmIP(std::string text, tagSARVO_E_IP_PROTOCOL_TYPE type, tagSARVO_S_IP_ADDR& addr) {
    std::memset(&addr, 0, sizeof(addr));
    if (type == SARVO_E_IPV6) {
        addr.type = SARVO_E_IPV6;
        if (inet_pton(AF_INET6, text.c_str(), addr.addr) != 1) std::memset(addr.addr, 0, sizeof(addr.addr));
    } else if (type == SARVO_E_IPV4) {
        addr.type = SARVO_E_IPV4;
        in_addr_t v4 = inet_addr(text.c_str());
        std::memcpy(addr.addr, &v4, sizeof(v4));
    }
}

// Leaves text as the caller passed it when the record is neither IPv4 nor IPv6 or the conversion
// fails, so the caller should tell by type whether text was set.
void VKUtil::scmIP2strIP(std::string& text, tagSARVO_E_IP_PROTOCOL_TYPE& type, tagSARVO_S_IP_ADDR& addr) {
    // The word comes from outside: one past the enumeration's range is not loaded into it.
    type = addr.type <= SARVO_E_IP_TYPE_MAX ? static_cast<tagSARVO_E_IP_PROTOCOL_TYPE>(addr.type) : SARVO_E_IP_TYPE_MAX;
    char buf[INET6_ADDRSTRLEN] = {};
    if (addr.type == SARVO_E_IPV6) {
        if (inet_ntop(AF_INET6, addr.addr, buf, sizeof(buf)) != nullptr) text = buf;
    } else if (addr.type == SARVO_E_IPV4) {
        if (inet_ntop(AF_INET, addr.addr, buf, sizeof(buf)) != nullptr) text = buf;
    }
}

void VKUtil::getAllLocalIPs(std::vector<VKIPAddress>& out) { getLocalIPsOnMac(out); }

// Appends to out without clearing it, with type 1 for IPv6 and 0 for IPv4; hasIPv4 relies on that
// 0. When getifaddrs fails, out stays as it was.
void VKUtil::getLocalIPsOnMac(std::vector<VKIPAddress>& out) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return;
    for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        // getifaddrs may list an interface without an address, and the family must not be read
        // through a null pointer.
        if (a->ifa_addr == nullptr) continue;
        char buf[INET6_ADDRSTRLEN] = {};
        if (a->ifa_addr->sa_family == AF_INET6) {
            const auto* s6 = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr);
            if (inet_ntop(AF_INET6, &s6->sin6_addr, buf, sizeof(buf)) == nullptr) continue;
            std::string text = buf;
            // Link-local addresses, fe80::/10, have a text form that starts with "fe" and then 8,
            // 9, a or b. The prefix 2001:0: is the Teredo tunnel range, skipped in the next test.
            bool linkLocal = text.size() >= 3 && text.compare(0, 2, "fe") == 0 &&
                             std::strchr("89ab", text[2]) != nullptr;
            if (linkLocal || text.compare(0, 7, "2001:0:") == 0) continue;
            LogInfo("local IPv6 -> " + text);
            out.push_back({1, text});
        } else if (a->ifa_addr->sa_family == AF_INET) {
            const auto* s4 = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
            if (inet_ntop(AF_INET, &s4->sin_addr, buf, sizeof(buf)) == nullptr) continue;
            std::string text = buf;
            if (text == "127.0.0.1") continue;
            LogInfo("local IPv4 -> " + std::string(a->ifa_name != nullptr ? a->ifa_name : "") + ":" + text);
            out.push_back({0, text});
        }
    }
    freeifaddrs(list);
}

bool VKUtil::hasIPv4(std::vector<VKIPAddress> addresses) {
    for (const auto& a : addresses) {
        if (a.type == 0) return true;
    }
    return false;
}

// Negative, zero or positive, like strcmp, and a null text sorts before any other. Two texts with
// exactly two dots are compared by number after their first character is skipped: "v1.10.2"
// against "v1.9.9" gives 10 - 9 = 1, where a text comparison would put 1.10.2 first. Other forms
// are compared as text without regard to case.
int32_t VKUtil::compareVer(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return a == b ? 0 : (a == nullptr ? -1 : 1);
    if (a[0] != '\0' && b[0] != '\0' && Dots(a) == 2 && Dots(b) == 2 && std::strlen(a) <= kVersionMax &&
        std::strlen(b) <= kVersionMax) {
        long pa[4];
        long pb[4];
        Parts(a + 1, pa);
        Parts(b + 1, pb);
        for (int i = 0; i < 4; ++i) {
            if (pa[i] != pb[i]) return static_cast<int32_t>(pa[i] - pb[i]);
        }
        return 0;
    }
    return strcasecmp(a, b);
}

int32_t VKUtil::chkVerFormat(const char* text) { return text == nullptr ? 0 : Dots(text); }

// Increments before returning, so the first number handed out is 2.
int64_t VKUtil::getNextSno() {
    std::lock_guard<std::mutex> lock(g_snoMutex);
    return ++g_currSno;
}

std::string VKUtil::getNextSnoStr() { return std::to_string(getNextSno()); }

}  // namespace uc::model

pthread_mutex_t* QX_MutexCreate() {
    auto* mutex = new (std::nothrow) pthread_mutex_t;
    if (mutex == nullptr) return nullptr;
    if (pthread_mutex_init(mutex, nullptr) != 0) {
        delete mutex;
        return nullptr;
    }
    return mutex;
}

// When destroying fails, as with EBUSY for a mutex that is still held, the memory is kept, because
// a thread may still be using it.
void QX_MutexFree(pthread_mutex_t* mutex) {
    if (mutex == nullptr || pthread_mutex_destroy(mutex) != 0) return;
    delete mutex;
}

// Made with default attributes, the mutex is not recursive: a thread that holds it must not lock
// it again.
int QX_MutexLock(pthread_mutex_t* mutex) { return mutex != nullptr && pthread_mutex_lock(mutex) == 0 ? 0 : -1; }

int QX_MutexUnlock(pthread_mutex_t* mutex) { return mutex != nullptr && pthread_mutex_unlock(mutex) == 0 ? 0 : -1; }

// Gives -1 for a null thread pointer, otherwise pthread_create's own result: 0 or a positive error
// number.
int QX_PthreadCreate(pthread_t* thread, void* (*entry)(void*), void* argument) {
    if (thread == nullptr) return -1;
    return pthread_create(thread, nullptr, entry, argument);
}

int QX_PthreadJoin(pthread_t thread, void** result) { return pthread_join(thread, result); }
