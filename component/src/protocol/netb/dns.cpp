// The query engine: log, settings, the resolver lock, the name-server list of the resolver configuration, one
// UDP question per try, and the three memory caches (A, AAAA, SRV) shared by every thread of the process.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "dns_internal.h"
#include "logtext/log_text.h"
#include "wirebytes/wire_bytes.h"

// ---- Log ----

namespace {
std::atomic<uint32_t> g_ulDnsLogLevel{4};
std::atomic<QEN_NETB_DNS_LOG_FUNC> g_fnDnsLogFunc{nullptr};
}  // namespace

void DNS_LOG(uint32_t level, const char* format, ...) {
    if (format == nullptr || level > g_ulDnsLogLevel.load()) return;
    char text[4096];
    va_list args;
    va_start(args, format);
    // Names in the arguments come from DNS answers: escaped.
    const int n = logtext::vformat(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) return;
    QEN_NETB_DNS_LOG_FUNC fn = g_fnDnsLogFunc.load();
    if (fn != nullptr) {
        fn(text);
    } else {
        std::printf("%s \r\n", text);
    }
}

extern "C" QEN_NETB_DNS_API void QEN_NETB_DnsSetLogLevel(uint32_t ulLevel) { g_ulDnsLogLevel = ulLevel; }

extern "C" QEN_NETB_DNS_API void kelto_dns_set_log_level(uint32_t ulLevel) { QEN_NETB_DnsSetLogLevel(ulLevel); }

extern "C" QEN_NETB_DNS_API void QEN_NETB_DnsRegisterLogFunc(QEN_NETB_DNS_LOG_FUNC pfnLog) { g_fnDnsLogFunc = pfnLog; }

extern "C" QEN_NETB_DNS_API void kelto_dns_register_log_func(QEN_NETB_DNS_LOG_FUNC pfnLog) {
    QEN_NETB_DnsRegisterLogFunc(pfnLog);
}

// ---- Settings ----

namespace {
std::mutex g_settingsMutex;
// Never destroyed: a detached look-up thread (the AAAA half of a look-up the A half already answered) can still
// read them while the process ends.
std::string& g_resolvConf = *new std::string("/etc/resolv.conf");
std::string& g_cacheFolder = *new std::string("/var");
std::atomic<uint16_t> g_serverPort{53};
std::atomic<uint32_t (*)(void)> g_clock{nullptr};
}  // namespace

std::string dnsResolvConfPath() {
    std::lock_guard<std::mutex> hold(g_settingsMutex);
    return g_resolvConf;
}

std::string dnsCacheFolder() {
    std::lock_guard<std::mutex> hold(g_settingsMutex);
    return g_cacheFolder;
}

uint16_t dnsServerPort() { return g_serverPort.load(); }

uint32_t dnsNow() {
    uint32_t (*clock)(void) = g_clock.load();
    return clock != nullptr ? clock() : ZORP_GetSysTimeSec();
}

extern "C" QEN_NETB_DNS_API uint32_t kelto_dns_set_file_paths(const char* pszResolvConf, const char* pszCacheFolder) {
    if ((pszResolvConf != nullptr && *pszResolvConf == '\0') ||
        (pszCacheFolder != nullptr && *pszCacheFolder == '\0')) {
        return QEN_NETB_DNS_ERR_PARA;
    }
    std::lock_guard<std::mutex> hold(g_settingsMutex);
    if (pszResolvConf != nullptr) g_resolvConf = pszResolvConf;
    if (pszCacheFolder != nullptr) g_cacheFolder = pszCacheFolder;
    return 0;
}

extern "C" QEN_NETB_DNS_API void kelto_dns_set_server_port(uint16_t usPort) {
    g_serverPort = usPort == 0 ? 53 : usPort;
}

extern "C" QEN_NETB_DNS_API void kelto_dns_set_clock(uint32_t (*pfnNow)(void)) { g_clock = pfnNow; }

// ---- Locks ----

namespace {
ZORP_MUTEX_S g_stDnsThreadMutex = ZORP_MUTEX_INITIALIZER;
std::atomic<uint16_t> g_usQueryId{1};
}  // namespace

uint32_t DNS_SemWait() {
    if (ZORP_MutexLock(&g_stDnsThreadMutex) != 0) {
        DNS_LOG(2, "wait semaphore failed!\r\n");
        return QEN_NETB_DNS_ERR_LOCK;
    }
    return 0;
}

uint32_t DNS_SemPost() {
    if (ZORP_MutexUnLock(&g_stDnsThreadMutex) != 0) {
        DNS_LOG(2, "post semaphore failed!\r\n");
        return QEN_NETB_DNS_ERR_LOCK;
    }
    return 0;
}

uint32_t DNS_InitLock(ZORP_SEM_S* sem) { return ZORP_SemInit(sem, 0, 1) == 0 ? 0 : QEN_NETB_DNS_ERR_LOCK; }

uint32_t DNS_Lock(ZORP_SEM_S* sem) {
    int rc;
    do {
        rc = ZORP_SemWait(sem);
    } while (rc == EINTR);
    if (rc != 0) {
        DNS_LOG(2, "wait semaphore failed!\r\n");
        return QEN_NETB_DNS_ERR_LOCK;
    }
    return 0;
}

uint32_t DNS_UnLock(ZORP_SEM_S* sem) {
    if (ZORP_SemPost(sem) != 0) {
        DNS_LOG(2, "post semaphore failed!\r\n");
        return QEN_NETB_DNS_ERR_LOCK;
    }
    return 0;
}

uint32_t DNS_DestoryLock(ZORP_SEM_S* sem) { return ZORP_SemDestroy(sem) == 0 ? 0 : QEN_NETB_DNS_ERR_LOCK; }

uint16_t dnsNextQueryId() { return g_usQueryId.fetch_add(1); }

// ---- Names and addresses ----

uint32_t dnsCheckHostName(const char* name) {
    const size_t n = std::strlen(name);
    if (n >= 256) return QEN_NETB_DNS_ERR_HOST_NAME;
    size_t label = 0;
    for (size_t i = 0; i < n; ++i) {
        if (name[i] == '.') {
            label = 0;
        } else if (++label >= 64) {
            return QEN_NETB_DNS_ERR_HOST_NAME;
        }
    }
    return 0;
}

bool dnsAddrToText(const QEN_NETB_IP_ADDR* addr, char* text, size_t size) {
    text[0] = '\0';
    if (addr->ulType == QEN_NETB_IP_TYPE_V4) {
        return ZORP_Inet_Ntop(AF_INET, &addr->uHost.ulIPv4, text, static_cast<socklen_t>(size)) != nullptr;
    }
    if (addr->ulType == QEN_NETB_IP_TYPE_V6) {
        return ZORP_Inet_Ntop(AF_INET6, addr->uHost.aucIPv6, text, static_cast<socklen_t>(size)) != nullptr;
    }
    return false;
}

bool dnsLiteralAddress(const char* name, uint32_t type, QEN_NETB_IP_ADDR* out) {
    QEN_NETB_IP_ADDR addr{};
    if (type == QEN_NETB_IP_TYPE_V4) {
        if (std::strlen(name) > 16) return false;
        addr.uHost.ulIPv4 = ZORP_InetAddr(name);
        if (addr.uHost.ulIPv4 == 0xFFFFFFFFu) return false;
        addr.ulType = QEN_NETB_IP_TYPE_V4;
    } else if (type == QEN_NETB_IP_TYPE_V6) {
        if (ZORP_Inet_Pton(AF_INET6, name, addr.uHost.aucIPv6) != 1) return false;
        addr.ulType = QEN_NETB_IP_TYPE_V6;
    } else {
        return false;
    }
    *out = addr;
    return true;
}

// ---- Server list ----

void DNS_TransferIpAddr(const QEN_NETB_IP_ADDR* from, QEN_NETB_IP_ADDR* to) {
    if (from->ulType == 0 || from->ulType == 3) {
        to->ulType = QEN_NETB_IP_TYPE_V4;
        std::memset(&to->uHost, 0, sizeof to->uHost);
        to->uHost.ulIPv4 = from->uHost.ulIPv4;
    } else if (from->ulType == 1 || from->ulType == 4) {
        to->ulType = QEN_NETB_IP_TYPE_V6;
        std::memcpy(to->uHost.aucIPv6, from->uHost.aucIPv6, 16);
    }
}

uint32_t DNS_GetServerIpAndIpType(const char* text, QEN_NETB_IP_ADDR* addr) {
    std::memset(addr, 0, sizeof *addr);
    if (std::strchr(text, ':') != nullptr) {
        if (ZORP_Inet_Pton(AF_INET6, text, addr->uHost.aucIPv6) != 1) return QEN_NETB_DNS_ERR_BAD_ADDR;
        addr->ulType = QEN_NETB_IP_TYPE_V6;
    } else if (std::strchr(text, '.') != nullptr) {
        addr->ulType = QEN_NETB_IP_TYPE_V4;
        addr->uHost.ulIPv4 = ZORP_InetAddr(text);
    }
    return 0;
}

void DNS_FreeLocalServer(DNS_SERVER_LIST* list) {
    delete[] list->pstServers;
    list->pstServers = nullptr;
    list->ulDnsServers = 0;
}

uint32_t dnsAddLocalServer(const char* text, DNS_SERVER_LIST* list) {
    char server[40] = {};
    std::strncpy(server, text, sizeof server - 1);
    server[std::strcspn(server, "\r\n")] = '\0';
    QEN_NETB_IP_ADDR addr{};
    if (server[0] == '\0') {
        DNS_LOG(2, "no primary DNS server found!\r\n");
    } else if (DNS_GetServerIpAndIpType(server, &addr) != 0) {
        DNS_FreeLocalServer(list);
        return QEN_NETB_DNS_ERR_BAD_ADDR;
    }
    auto* grown = new (std::nothrow) QEN_NETB_IP_ADDR[list->ulDnsServers + 1];
    if (grown == nullptr) return QEN_NETB_DNS_ERR_NO_MEMORY;
    for (uint32_t i = 0; i < list->ulDnsServers; ++i) grown[i] = list->pstServers[i];
    grown[list->ulDnsServers] = addr;
    delete[] list->pstServers;
    list->pstServers = grown;
    ++list->ulDnsServers;
    return 0;
}

namespace {

bool serverUsable(const QEN_NETB_IP_ADDR& addr) {
    return addr.ulType == QEN_NETB_IP_TYPE_V6 || (addr.ulType == QEN_NETB_IP_TYPE_V4 && addr.uHost.ulIPv4 != 0);
}

// Splits a line at spaces (the only separator of the configuration's lines).
std::vector<std::string> splitTokens(const char* line) {
    std::vector<std::string> tokens;
    std::string current;
    for (const char* p = line; *p != '\0'; ++p) {
        if (*p == ' ') {
            if (!current.empty()) tokens.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(*p);
        }
    }
    if (!current.empty()) tokens.push_back(std::move(current));
    return tokens;
}

}  // namespace

uint32_t DNS_LocateDnsServer(DNS_SERVER_LIST* list) {
    const std::string path = dnsResolvConfPath();
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
        DNS_LOG(2, "can not open %s!\r\n", path.c_str());
        return QEN_NETB_DNS_ERR_FILE_OPEN;
    }
    char line[128];
    uint32_t rc = 0;
    while (rc == 0 && std::fgets(line, sizeof line, file) != nullptr) {
        line[std::strcspn(line, "\r\n")] = '\0';
        std::vector<std::string> tokens = splitTokens(line);
        if (tokens.empty()) continue;  // blank lines are common; they carry nothing
        if (tokens[0] == "nameserver") {
            rc = tokens.size() < 2 ? QEN_NETB_DNS_ERR_FILE_LINE : dnsAddLocalServer(tokens[1].c_str(), list);
        } else if (tokens[0] == "domain") {
            if (tokens.size() >= 2) {
                std::memset(list->szDomain, 0, sizeof list->szDomain);
                std::memset(list->apszSearch, 0, sizeof list->apszSearch);
                std::strncpy(list->szDomain, tokens[1].c_str(), sizeof list->szDomain - 1);
                list->apszSearch[0] = list->szDomain;
            }
        } else if (tokens[0] == "search") {
            std::memset(list->szDomain, 0, sizeof list->szDomain);
            std::memset(list->apszSearch, 0, sizeof list->apszSearch);
            size_t used = 0;
            for (size_t i = 1; i < tokens.size() && i <= 6; ++i) {
                if (used + tokens[i].size() + 1 > sizeof list->szDomain) break;
                std::memcpy(list->szDomain + used, tokens[i].c_str(), tokens[i].size() + 1);
                list->apszSearch[i - 1] = list->szDomain + used;
                used += tokens[i].size() + 1;
            }
        }
    }
    std::fclose(file);
    if (rc != 0) {
        DNS_FreeLocalServer(list);
        return rc;
    }
    if (list->ulDnsServers == 0 || !serverUsable(list->pstServers[0])) {
        DNS_LOG(2, "locate dns server failed!\r\n");
        DNS_FreeLocalServer(list);
        return QEN_NETB_DNS_ERR_NO_SERVER;
    }
    return 0;
}

uint32_t dnsLoadServers(DNS_SERVER_LIST* list) {
    DnsLockGuard lock;
    return lock.rc() != 0 ? lock.rc() : DNS_LocateDnsServer(list);
}

int dnsTryName(const char* name, const DNS_SERVER_LIST& list, uint32_t attempt, std::string* query) {
    query->assign(name, strnlen(name, 255));
    if (attempt == 0) return DNS_TRY_USE;
    const char* domain = attempt <= 6 ? list.apszSearch[attempt - 1] : nullptr;
    if (domain == nullptr) return DNS_TRY_END;
    if (query->size() + std::strlen(domain) + 1 > 255) return DNS_TRY_SKIP;
    if (query->empty() || query->back() != '.') query->push_back('.');
    *query += domain;
    return DNS_TRY_USE;
}

uint32_t DNS_JudgeTheServerIsAvalible(uint32_t index, const DNS_SERVER_LIST* list, QEN_NETB_IP_ADDR* out) {
    if (list->pstServers == nullptr || index >= list->ulDnsServers || !serverUsable(list->pstServers[index])) {
        return 1;
    }
    DNS_TransferIpAddr(&list->pstServers[index], out);
    return 0;
}

// ---- Sockets and queries ----

uint32_t DNS_CreatSocketAndConnect(int* sock, const QEN_NETB_IP_ADDR* server) {
    *sock = -1;
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family = 0;
    const uint16_t port = htons(dnsServerPort());
    if (server->ulType == QEN_NETB_IP_TYPE_V6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
        a->sin6_family = AF_INET6;
        a->sin6_port = port;
        std::memcpy(&a->sin6_addr, server->uHost.aucIPv6, 16);
        family = AF_INET6;
        length = sizeof *a;
    } else if (server->ulType == QEN_NETB_IP_TYPE_V4) {
        auto* a = reinterpret_cast<sockaddr_in*>(&storage);
        a->sin_family = AF_INET;
        a->sin_port = port;
        a->sin_addr.s_addr = server->uHost.ulIPv4;
        family = AF_INET;
        length = sizeof *a;
    } else {
        return QEN_NETB_DNS_ERR_ADDR_TYPE;
    }
    const int s = ZORP_Socket(family, SOCK_DGRAM, 0);
    if (s < 0) {
        DNS_LOG(2, "open socket failed!\r\n");
        return QEN_NETB_DNS_ERR_SOCKET;
    }
    kelto_set_socketport_no_inherit(s);
    if (ZORP_Connect(s, reinterpret_cast<sockaddr*>(&storage), length) != 0) {
        DNS_LOG(2, "connect to server failed!\r\n");
        ZORP_CloseSocket(s);
        return QEN_NETB_DNS_ERR_CONNECT;
    }
    *sock = s;
    return 0;
}

uint32_t dnsEncodeQuestion(const char* name, uint16_t qtype, std::vector<uint8_t>* wire) {
    wire->clear();
    std::string text(name);
    if (!text.empty() && text.back() == '.') text.pop_back();
    size_t start = 0;
    while (start < text.size()) {
        size_t dot = text.find('.', start);
        if (dot == std::string::npos) dot = text.size();
        const size_t label = dot - start;
        if (label == 0 || label > 63) return QEN_NETB_DNS_ERR_HOST_NAME;
        wire->push_back(static_cast<uint8_t>(label));
        wire->insert(wire->end(), text.begin() + static_cast<std::ptrdiff_t>(start),
                     text.begin() + static_cast<std::ptrdiff_t>(dot));
        start = dot + 1;
    }
    if (wire->size() + 1 > 255) return QEN_NETB_DNS_ERR_HOST_NAME;
    wirebytes::Writer w(*wire);
    w.u8(0);  // the root label
    w.be16(qtype);
    w.be16(1);  // class IN
    return 0;
}

std::vector<uint8_t> dnsBuildMessage(const DnsQuestion& question) {
    std::vector<uint8_t> msg;
    msg.reserve(12 + question.wire.size());
    wirebytes::Writer w(msg);
    w.be16(question.id);
    w.be16(0x0100);  // a standard query, recursion desired
    w.be16(1);       // one question
    w.zeros(6);      // no answer, authority or additional records
    w.bytes(question.wire.data(), question.wire.size());
    return msg;
}

int64_t dnsMonotonicMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int dnsWaitReadable(int sock, int64_t deadlineMs) {
    for (;;) {
        int64_t left = deadlineMs - dnsMonotonicMs();
        if (left < 0) left = 0;
        ZORP_FD_SET_S set;
        ZORP_FD_ZERO(&set);
        ZORP_FD_SET(sock, &set);
        timeval tv{static_cast<time_t>(left / 1000), static_cast<suseconds_t>((left % 1000) * 1000)};
        const int n = ZORP_Select(sock + 1, &set, nullptr, nullptr, &tv);
        if (n > 0) return 1;
        if (n == 0) return 0;
        if (errno != EINTR) return -1;
    }
}

namespace {

// Builds and sends one question; *sock is the connected socket on success.
uint32_t DNS_Query(const char* name, const QEN_NETB_IP_ADDR* server, uint32_t type, int* sock, DnsQuestion* question) {
    DNS_LOG(5, "Entren DNS_Query");
    DNS_LOG(5, "DNS_Query pszName: %s", name);
    DNS_LOG(5, "DNS_Query ulType: %u", type);
    DNS_LOG(5, "DNS_Query DnsSvr: %x", server->uHost.ulIPv4);
    uint32_t rc = DNS_CreatSocketAndConnect(sock, server);
    if (rc != 0) {
        DNS_LOG(3, "DNS_CreatSocketAndConnect failed lRet: %x", rc);
        return rc;
    }
    question->id = dnsNextQueryId();
    rc = dnsEncodeQuestion(name, type == 0 ? 1 : 28, &question->wire);
    if (rc != 0) {
        ZORP_CloseSocket(*sock);
        *sock = -1;
        return rc;
    }
    const std::vector<uint8_t> msg = dnsBuildMessage(*question);
    if (ZORP_Send(*sock, msg.data(), msg.size(), 0) < 0) {
        DNS_LOG(2, "send data failed!\r\n");
        ZORP_CloseSocket(*sock);
        *sock = -1;
        return QEN_NETB_DNS_ERR_SEND;
    }
    return 0;
}

// Waits for the answer to question until the deadline, passing over datagrams that do not answer it.
// 0 with the entries, QEN_NETB_DNS_ERR_TIMEOUT, or QEN_NETB_DNS_ERR_UNUSABLE.
uint32_t DNS_Read(int sock, const DnsQuestion& question, int64_t deadlineMs, QEN_NETB_IP_ADDR* out, uint32_t* count,
                  uint32_t* ttls) {
    const uint32_t capacity = *count;
    *count = 0;
    uint8_t buffer[DNS_RECV_SIZE];
    for (;;) {
        const int ready = dnsWaitReadable(sock, deadlineMs);
        if (ready == 0) return QEN_NETB_DNS_ERR_TIMEOUT;
        if (ready < 0) return QEN_NETB_DNS_ERR_UNUSABLE;
        const ssize_t n = ZORP_Recv(sock, buffer, sizeof buffer, 0);
        if (n <= 0) {
            DNS_LOG(2, "recv data failed!\r\n");
            return QEN_NETB_DNS_ERR_UNUSABLE;
        }
        uint32_t found = 0;
        const int verdict = dnsParseAddrAnswer(buffer, static_cast<size_t>(n), question, out, capacity, &found, ttls);
        if (verdict == DNS_PARSE_FOREIGN) {
            DNS_LOG(4, "answer does not match the question, ignored");
            continue;
        }
        if (verdict != DNS_PARSE_OK) {
            DNS_LOG(2, "parse head failed!\r\n");
            return QEN_NETB_DNS_ERR_UNUSABLE;
        }
        *count = found;
        return 0;
    }
}

}  // namespace

uint32_t DNS_Resolve(const char* name, uint32_t type, QEN_NETB_IP_ADDR* out, uint32_t* count, uint32_t timeoutSec,
                     uint32_t* ttls) {
    DNS_LOG(5, "Entren DNS_Resolve");
    if (name == nullptr || out == nullptr || count == nullptr || *count == 0 || ttls == nullptr) {
        DNS_LOG(3, "DNS_Resolve param invalid");
        return QEN_NETB_DNS_ERR_PARA;
    }
    const uint32_t capacity = *count;
    *count = 0;
    if (name[0] == '\0') return QEN_NETB_DNS_ERR_PARA;
    DNS_LOG(5, "pstHostName->ulType: %u", type);
    if (dnsLiteralAddress(name, type, &out[0])) {
        ttls[0] = DNS_TTL_FOREVER;
        *count = 1;
        return 0;
    }

    DNS_SERVER_LIST servers;
    const uint32_t rc = dnsLoadServers(&servers);
    if (rc != 0) {
        DNS_LOG(3, "DNS_LocateDnsServer ulRet: %x", rc);
        return rc;
    }
    ZORP_InitSocket();
    DNS_LOG(5, "stServer.ulDnsServers : %u", servers.ulDnsServers);
    uint32_t pending = QEN_NETB_DNS_ERR_NOT_FOUND;
    bool done = false;
    for (uint32_t server = 0; server < servers.ulDnsServers && !done; ++server) {
        QEN_NETB_IP_ADDR addr{};
        if (DNS_JudgeTheServerIsAvalible(server, &servers, &addr) != 0) {
            DNS_LOG(4, "DNS_JudgeTheServerIsAvalible failed ulTryServer : %u", server);
            continue;
        }
        for (uint32_t attempt = 0; attempt < 7 && !done; ++attempt) {
            std::string query;
            const int use = dnsTryName(name, servers, attempt, &query);
            if (use == DNS_TRY_END) break;
            if (use == DNS_TRY_SKIP) {
                DNS_LOG(4, "whole hostname too long, try the next domain");
                continue;
            }
            int sock = -1;
            DnsQuestion question;
            const uint32_t queryRc = DNS_Query(query.c_str(), &addr, type, &sock, &question);
            DNS_LOG(5, "DNS_Query  lRet: %x lFdSock:%d, LastErr = %d, LastSocketErr = %d", queryRc, sock, errno, errno);
            if (queryRc != 0) {
                pending = queryRc;
                break;
            }
            uint32_t found = capacity;
            const int64_t deadline = dnsMonotonicMs() + static_cast<int64_t>(timeoutSec) * 1000;
            const uint32_t readRc = DNS_Read(sock, question, deadline, out, &found, ttls);
            DNS_LOG(5, "DNS_Read lFdSock:%d ulRet: %x pulCount:%u", sock, readRc, found);
            ZORP_CloseSocket(sock);
            if (readRc == 0) {
                *count = found;
                pending = 0;
                done = true;
            } else {
                pending = readRc;
            }
        }
    }
    DNS_FreeLocalServer(&servers);
    ZORP_DInitSocket();
    if (!done) *count = 0;
    return pending;
}

// ---- Memory caches ----

struct DNS_CACHE_ITEM {
    DNS_CACHE_ITEM* next = nullptr;
    DNS_CACHE_ITEM* prev = nullptr;
    std::string name;
    uint32_t insertTime = 0;
    uint8_t address[16] = {};
    uint32_t ttl = 0;
    std::vector<QEN_NETB_DNS_SRV_RESULT> records;
    std::vector<uint32_t> srvTtls;
};

struct DNS_CACHE_HEAD {
    uint32_t type = 0;
    uint32_t maxEntries = DNS_DEFAULT_MAX_NUMBER;
    uint32_t maxTime = DNS_DEFAULT_MAX_TIME;
    uint32_t count = 0;
    ZORP_SEM_S lock{};
    DNS_CACHE_ITEM sentinel;
};

namespace {

DNS_CACHE_HEAD* pstDNSCache = nullptr;
DNS_CACHE_HEAD* pstDNSAAAACache = nullptr;
DNS_CACHE_HEAD* pstDNSSRVCache = nullptr;

DNS_CACHE_HEAD** dnsGetCacheByType(uint32_t type) {
    if (type == 0) return &pstDNSCache;
    if (type == 1) return &pstDNSAAAACache;
    return nullptr;
}

void unlinkItem(DNS_CACHE_HEAD* head, DNS_CACHE_ITEM* item) {
    item->prev->next = item->next;
    item->next->prev = item->prev;
    delete item;
    if (head->count > 0) --head->count;
}

void linkNewest(DNS_CACHE_HEAD* head, DNS_CACHE_ITEM* item) {
    item->next = head->sentinel.next;
    item->prev = &head->sentinel;
    head->sentinel.next->prev = item;
    head->sentinel.next = item;
    ++head->count;
}

bool itemValid(uint32_t now, uint32_t inserted, uint32_t ttl, uint32_t maxTime) {
    const uint32_t effective = ttl == DNS_TTL_FOREVER ? maxTime : ttl;
    return now - inserted <= effective;
}

void dnsDelOldestRecord(DNS_CACHE_HEAD* head) {
    if (DNS_Lock(&head->lock) != 0) return;
    const uint32_t now = dnsNow();
    DNS_CACHE_ITEM* oldest = nullptr;
    for (DNS_CACHE_ITEM* item = head->sentinel.next; item != &head->sentinel; item = item->next) {
        if (item->insertTime < now && (oldest == nullptr || item->insertTime < oldest->insertTime)) oldest = item;
    }
    if (oldest != nullptr) unlinkItem(head, oldest);
    DNS_UnLock(&head->lock);
}

// A new item stamped now with its own copy of the name; null when memory runs out.
DNS_CACHE_ITEM* newItem(const char* name) {
    auto* item = new (std::nothrow) DNS_CACHE_ITEM;
    if (item == nullptr) return nullptr;
    try {
        item->name = name;
    } catch (...) {
        delete item;
        return nullptr;
    }
    item->insertTime = dnsNow();
    return item;
}

// Makes room when the cache is full, then links the filled item as the newest; the item is freed on failure.
uint32_t insertItem(DNS_CACHE_HEAD* head, DNS_CACHE_ITEM* item) {
    if (head->count >= head->maxEntries) dnsDelOldestRecord(head);
    if (DNS_Lock(&head->lock) != 0) {
        delete item;
        return QEN_NETB_DNS_ERR_LOCK;
    }
    linkNewest(head, item);
    DNS_UnLock(&head->lock);
    return 0;
}

}  // namespace

DNS_CACHE_HEAD* DNS_CreateCache(uint32_t type, uint32_t maxEntries, uint32_t maxTime) {
    if (type > 2) return nullptr;
    auto* head = new (std::nothrow) DNS_CACHE_HEAD;
    if (head == nullptr) return nullptr;
    head->type = type;
    head->maxEntries = maxEntries == 0 ? DNS_DEFAULT_MAX_NUMBER : maxEntries;
    head->maxTime = maxTime == 0 ? DNS_DEFAULT_MAX_TIME : maxTime;
    head->sentinel.next = head->sentinel.prev = &head->sentinel;
    if (DNS_InitLock(&head->lock) != 0) {
        delete head;
        return nullptr;
    }
    return head;
}

void DNS_DestoryCache(DNS_CACHE_HEAD** head) {
    if (head == nullptr || *head == nullptr) return;
    DNS_CACHE_HEAD* cache = *head;
    DNS_Lock(&cache->lock);
    for (DNS_CACHE_ITEM* item = cache->sentinel.next; item != &cache->sentinel;) {
        DNS_CACHE_ITEM* next = item->next;
        delete item;
        item = next;
    }
    *head = nullptr;
    DNS_UnLock(&cache->lock);
    DNS_DestoryLock(&cache->lock);
    delete cache;
}

void dnsDestroyAddrCaches() {
    DNS_DestoryCache(&pstDNSCache);
    DNS_DestoryCache(&pstDNSAAAACache);
}

uint32_t DNS_SetIpToMemCache(const char* name, uint32_t ttl, const QEN_NETB_IP_ADDR* addr) {
    DNS_CACHE_HEAD** slot = dnsGetCacheByType(addr->ulType);
    if (slot == nullptr) return QEN_NETB_DNS_ERR_ADDR_TYPE;
    if (*slot == nullptr) *slot = DNS_CreateCache(addr->ulType, 0, 0);
    DNS_CACHE_HEAD* head = *slot;
    if (head == nullptr) return QEN_NETB_DNS_ERR_ADDR_TYPE;
    DNS_CACHE_ITEM* item = newItem(name);
    if (item == nullptr) return QEN_NETB_DNS_ERR_CACHE;
    std::memcpy(item->address, &addr->uHost, addr->ulType == 0 ? 4 : 16);
    item->ttl = ttl;
    return insertItem(head, item);
}

uint32_t DNS_GetIpFromMemCache(const char* name, QEN_NETB_IP_ADDR* out, uint32_t* count) {
    DNS_LOG(5, "Entern DNS_GetIpFromMemCache");
    if (name == nullptr || out == nullptr || count == nullptr) {
        DNS_LOG(3, "DNS_GetIpFromMemCache param is null");
        return QEN_NETB_DNS_ERR_PARA;
    }
    const uint32_t type = out[0].ulType;
    DNS_CACHE_HEAD** slot = dnsGetCacheByType(type);
    if (slot == nullptr || *slot == nullptr) {
        DNS_LOG(3, "dnsGetCacheByType failed");
        return QEN_NETB_DNS_ERR_ADDR_TYPE;
    }
    DNS_CACHE_HEAD* head = *slot;
    if (DNS_Lock(&head->lock) != 0) return QEN_NETB_DNS_ERR_LOCK;
    const uint32_t now = dnsNow();
    uint32_t n = 0;
    for (DNS_CACHE_ITEM* item = head->sentinel.next; item != &head->sentinel && n < DNS_MAX_ADDRS;) {
        DNS_CACHE_ITEM* next = item->next;
        if (item->name == name) {
            if (!itemValid(now, item->insertTime, item->ttl, head->maxTime)) {
                unlinkItem(head, item);
            } else {
                QEN_NETB_IP_ADDR& entry = out[n++];
                std::memset(&entry, 0, sizeof entry);
                entry.ulType = type;
                std::memcpy(&entry.uHost, item->address, type == 0 ? 4 : 16);
            }
        }
        item = next;
    }
    DNS_UnLock(&head->lock);
    if (n == 0) return QEN_NETB_DNS_ERR_NOT_CACHED;
    *count = n;
    return 0;
}

uint32_t DNS_SetSrvToMemCache(const char* name, const QEN_NETB_DNS_SRV_RESULT* records, uint32_t n,
                              const uint32_t* ttls) {
    if (name == nullptr || records == nullptr || ttls == nullptr || n == 0) return QEN_NETB_DNS_ERR_PARA;
    if (pstDNSSRVCache == nullptr) pstDNSSRVCache = DNS_CreateCache(2, 0, 0);
    DNS_CACHE_HEAD* head = pstDNSSRVCache;
    if (head == nullptr) return QEN_NETB_DNS_ERR_CACHE;
    DNS_CACHE_ITEM* item = newItem(name);
    if (item == nullptr) return QEN_NETB_DNS_ERR_CACHE;
    try {
        item->records.assign(records, records + n);
        item->srvTtls.assign(ttls, ttls + n);
    } catch (...) {
        delete item;
        return QEN_NETB_DNS_ERR_NO_MEMORY;
    }
    return insertItem(head, item);
}

uint32_t DNS_GetSrvFromMemCache(const char* name, QEN_NETB_DNS_SRV_RESULT* out, uint32_t* count) {
    DNS_LOG(5, "Entern DNS_GetSrvFromMemCache ");
    if (name == nullptr || out == nullptr || count == nullptr) {
        DNS_LOG(3, "DNS_GetSrvFromMemCache param is invalid");
        return QEN_NETB_DNS_ERR_PARA;
    }
    DNS_CACHE_HEAD* head = pstDNSSRVCache;
    if (head == nullptr) {
        DNS_LOG(3, "DNS_GetSrvFromMemCache pstCacheHead is null");
        return QEN_NETB_DNS_ERR_CACHE;
    }
    if (DNS_Lock(&head->lock) != 0) return QEN_NETB_DNS_ERR_LOCK;
    const uint32_t now = dnsNow();
    uint32_t rc = QEN_NETB_DNS_ERR_SRV_NO_RESULT;
    for (DNS_CACHE_ITEM* item = head->sentinel.next; item != &head->sentinel;) {
        DNS_CACHE_ITEM* next = item->next;
        if (item->name == name) {
            bool valid = true;
            for (uint32_t ttl : item->srvTtls) valid = valid && itemValid(now, item->insertTime, ttl, head->maxTime);
            if (!valid) {
                unlinkItem(head, item);
            } else {
                const uint32_t n = std::min<uint32_t>(*count, static_cast<uint32_t>(item->records.size()));
                std::copy(item->records.begin(), item->records.begin() + n, out);
                *count = n;
                rc = 0;
                break;
            }
        }
        item = next;
    }
    DNS_UnLock(&head->lock);
    return rc;
}
