#ifndef DNS_INTERNAL_H
#define DNS_INTERNAL_H
// Shared inside the resolver library: the log, the settings, the resolver lock, the server list, the query
// engine, the memory caches and the answer parsers. The few functions marked DNS_TESTED are exported only so
// that the library's own tests and fuzz targets reach them; they are not part of the public interface.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kelto_os_adapter.h"
#include "qen_netb_dns.h"

#define DNS_TESTED __attribute__((visibility("default")))

#define DNS_MAX_ADDRS 10u
#define DNS_RECV_SIZE 2048u
#define DNS_DEFAULT_MAX_NUMBER 32u
#define DNS_DEFAULT_MAX_TIME 86400u
#define DNS_TTL_FOREVER 0xFFFFFFFFu

// ---- Log ----
void DNS_LOG(uint32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// ---- Settings ----
std::string dnsResolvConfPath();
std::string dnsCacheFolder();
uint16_t dnsServerPort();
// Wall-clock seconds, or the clock a test set.
uint32_t dnsNow();

// ---- Resolver lock ----
uint32_t DNS_SemWait();
uint32_t DNS_SemPost();

// RAII form of the resolver lock; ok() is false when it could not be taken.
class DnsLockGuard {
public:
    DnsLockGuard() : rc_(DNS_SemWait()) {}
    ~DnsLockGuard() {
        if (rc_ == 0) DNS_SemPost();
    }
    DnsLockGuard(const DnsLockGuard&) = delete;
    DnsLockGuard& operator=(const DnsLockGuard&) = delete;
    uint32_t rc() const { return rc_; }

private:
    uint32_t rc_;
};

// Semaphores used as locks and completion signals.
uint32_t DNS_InitLock(ZORP_SEM_S* sem);
uint32_t DNS_Lock(ZORP_SEM_S* sem);
uint32_t DNS_UnLock(ZORP_SEM_S* sem);
uint32_t DNS_DestoryLock(ZORP_SEM_S* sem);

// ---- Server list ----
struct DNS_SERVER_LIST {
    QEN_NETB_IP_ADDR* pstServers = nullptr;
    uint32_t ulDnsServers = 0;
    char szDomain[256] = {};
    char* apszSearch[6] = {};
};

uint32_t DNS_LocateDnsServer(DNS_SERVER_LIST* list);
uint32_t dnsAddLocalServer(const char* text, DNS_SERVER_LIST* list);
uint32_t DNS_GetServerIpAndIpType(const char* text, QEN_NETB_IP_ADDR* addr);
void DNS_FreeLocalServer(DNS_SERVER_LIST* list);
// The server list of the configuration, read under the resolver lock.
uint32_t dnsLoadServers(DNS_SERVER_LIST* list);
// The name of try `attempt` (0: the name itself; k: joined with search domain k).
enum { DNS_TRY_USE = 0, DNS_TRY_SKIP = 1, DNS_TRY_END = 2 };
int dnsTryName(const char* name, const DNS_SERVER_LIST& list, uint32_t attempt, std::string* query);
uint32_t DNS_JudgeTheServerIsAvalible(uint32_t index, const DNS_SERVER_LIST* list, QEN_NETB_IP_ADDR* out);
void DNS_TransferIpAddr(const QEN_NETB_IP_ADDR* from, QEN_NETB_IP_ADDR* to);
uint32_t DNS_CreatSocketAndConnect(int* sock, const QEN_NETB_IP_ADDR* server);

// The question of a query as it stands on the wire (name, type, class), kept to match the answer against it.
struct DnsQuestion {
    uint16_t id = 0;
    std::vector<uint8_t> wire;
};
// The next query ID (wraps at 16 bits).
uint16_t dnsNextQueryId();
// Writes name (one trailing '.' dropped) as wire labels followed by qtype and class IN. Fails with
// QEN_NETB_DNS_ERR_HOST_NAME for an empty label inside the name or a label over 63 bytes.
DNS_TESTED uint32_t dnsEncodeQuestion(const char* name, uint16_t qtype, std::vector<uint8_t>* wire);
// A query message (header with RD set, one question).
std::vector<uint8_t> dnsBuildMessage(const DnsQuestion& question);
// Waits until the socket is readable or the deadline (monotonic ms) passes: 1 readable, 0 time-out, -1 error.
int dnsWaitReadable(int sock, int64_t deadlineMs);
int64_t dnsMonotonicMs();

// The whole look-up of one family (type 0 A, 1 AAAA).
uint32_t DNS_Resolve(const char* name, uint32_t type, QEN_NETB_IP_ADDR* out, uint32_t* count, uint32_t timeoutSec,
                     uint32_t* ttls);

// ---- Answer parsing (pure; dns_parse.cpp) ----
enum DnsParseVerdict { DNS_PARSE_OK = 0, DNS_PARSE_FAILED = 1, DNS_PARSE_FOREIGN = 2 };

// An A/AAAA answer: DNS_PARSE_FOREIGN when the datagram is not the answer to the question (QR clear, other ID,
// opcode or question), DNS_PARSE_FAILED when it is but holds no usable address (error code, truncated, no
// answers, malformed), else DNS_PARSE_OK with *count (>= 1) entries and their TTLs.
DNS_TESTED int dnsParseAddrAnswer(const uint8_t* msg, size_t len, const DnsQuestion& question, QEN_NETB_IP_ADDR* out,
                                  uint32_t capacity, uint32_t* count, uint32_t* ttls);

struct DnsSrvAnswer {
    std::string owner;
    uint16_t priority = 0;
    uint16_t weight = 0;
    uint16_t port = 0;
    bool hasAddress = false;
    std::string target;
    uint32_t ttl = 0;
};
struct DnsSrvAdditional {
    std::string owner;
    QEN_NETB_IP_ADDR addr{};
};
// Whether msg answers the question (QR set, same ID, opcode 0, same single question).
bool dnsAnswerMatches(const uint8_t* msg, size_t len, const DnsQuestion& question);
// An SRV answer already known to match its question: 0 and the results (at most capacity) with their TTLs, or a
// QEN_NETB_DNS_ERR_* code.
DNS_TESTED uint32_t dnsParseSrvAnswer(const uint8_t* msg, size_t len, uint32_t capacity,
                                      std::vector<QEN_NETB_DNS_SRV_RESULT>* results, std::vector<uint32_t>* ttls);
// Skips the name at *pos: 0, or QEN_NETB_DNS_ERR_MALFORMED when it leaves the message.
uint32_t DNS_SkipName(const uint8_t* msg, size_t len, size_t* pos);
// Reads the name at *pos as dotted text (no trailing dot), following compression pointers backwards only.
// QEN_NETB_DNS_ERR_MALFORMED or QEN_NETB_DNS_ERR_NAME_LONG (over 255 characters).
uint32_t DNS_ExtractName(const uint8_t* msg, size_t len, size_t* pos, std::string* name);
bool dnsNameEquals(const std::string& a, const std::string& b);

// ---- Host names and texts ----
// 0, or QEN_NETB_DNS_ERR_HOST_NAME for 256 characters or more or a label of 64 or more.
uint32_t dnsCheckHostName(const char* name);
// The address as text (dotted IPv4 or IPv6 form) into a 40-byte buffer; false for another type.
bool dnsAddrToText(const QEN_NETB_IP_ADDR* addr, char* text, size_t size);
// Literal address of the family (0 classic dotted IPv4 of at most 16 characters, not 255.255.255.255; 1 IPv6).
bool dnsLiteralAddress(const char* name, uint32_t type, QEN_NETB_IP_ADDR* out);

// ---- Memory caches ----
struct DNS_CACHE_ITEM;
struct DNS_CACHE_HEAD;
DNS_CACHE_HEAD* DNS_CreateCache(uint32_t type, uint32_t maxEntries, uint32_t maxTime);
void DNS_DestoryCache(DNS_CACHE_HEAD** head);
uint32_t DNS_SetIpToMemCache(const char* name, uint32_t ttl, const QEN_NETB_IP_ADDR* addr);
uint32_t DNS_GetIpFromMemCache(const char* name, QEN_NETB_IP_ADDR* out, uint32_t* count);
uint32_t DNS_SetSrvToMemCache(const char* name, const QEN_NETB_DNS_SRV_RESULT* records, uint32_t n,
                              const uint32_t* ttls);
uint32_t DNS_GetSrvFromMemCache(const char* name, QEN_NETB_DNS_SRV_RESULT* out, uint32_t* count);
// Destroys the A and AAAA caches (the caller holds the resolver lock).
void dnsDestroyAddrCaches();

// ---- Files (dnsfile.cpp) ----
// Replaces target by content: a temporary file made with mkstemp beside it, renamed over it (the target's mode
// kept, 0644 for a new file). 0, QEN_NETB_DNS_ERR_FILE_OPEN, QEN_NETB_DNS_ERR_FILE_WRITE or
// QEN_NETB_DNS_ERR_FILE_COPY.
uint32_t dnsReplaceFile(const std::string& target, const std::string& content);
// The file cache operations; each takes the resolver lock for its whole run.
DNS_TESTED uint32_t DNS_SetIpToFileCache(const char* name, uint32_t ttl, const QEN_NETB_IP_ADDR* addr);
DNS_TESTED uint32_t DNS_GetIpFromFileCache(const char* name, QEN_NETB_IP_ADDR* out, uint32_t* count);
DNS_TESTED uint32_t DNS_SetSrvToFileCache(const char* name, const QEN_NETB_DNS_SRV_RESULT* results, uint32_t count,
                                          const uint32_t* ttls);
DNS_TESTED uint32_t DNS_GetSrvFromFileCache(const char* name, QEN_NETB_DNS_SRV_RESULT* out, uint32_t* count);

#endif
