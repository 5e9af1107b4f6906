#pragma once
// A scripted DNS server on UDP loopback for resolver tests: answers by (name, type) from a table, can stay silent,
// truncate, answer with a wrong ID or question, send stray datagrams first, or send raw bytes as given.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace velkaro::testkit {

struct DnsRecord {
    std::string name;  // owner name, dotted, no trailing dot ("" is the root)
    uint16_t type = 1;
    uint16_t klass = 1;
    uint32_t ttl = 300;
    std::vector<uint8_t> data;  // record data as on the wire (names inside written uncompressed)
};

// Record data builders.
std::vector<uint8_t> dnsA(const char* dotted);
std::vector<uint8_t> dnsAaaa(const char* text);
std::vector<uint8_t> dnsSrv(uint16_t priority, uint16_t weight, uint16_t port, const std::string& target);
std::vector<uint8_t> dnsName(const std::string& dotted);

struct DnsReply {
    bool silent = false;  // send nothing
    uint16_t rcode = 0;
    bool truncated = false;
    int idOffset = 0;          // added to the query's ID (non-zero: a mismatched ID)
    std::string questionName;  // echo this name instead of the asked one (a wrong question)
    std::vector<DnsRecord> answers;
    std::vector<DnsRecord> authority;
    std::vector<DnsRecord> additional;
    std::vector<std::vector<uint8_t>> before;  // raw datagrams sent ahead of the reply
    std::vector<uint8_t> raw;  // when set, sent instead of a built reply (its first two bytes get the query ID)
};

struct DnsQuery {
    uint16_t id = 0;
    std::string name;  // as asked, dotted
    uint16_t type = 0;
};

// The answer naming these IPv4 addresses for the name (its A records).
DnsReply dnsAReply(const std::string& name, const std::vector<std::string>& addresses);

class FakeDnsServer {
public:
    // Binds UDP on the IPv4 address (port 0: an ephemeral one) and starts serving.
    explicit FakeDnsServer(const char* address = "127.0.0.1", uint16_t port = 0);
    ~FakeDnsServer();
    FakeDnsServer(const FakeDnsServer&) = delete;
    FakeDnsServer& operator=(const FakeDnsServer&) = delete;

    uint16_t port() const { return port_; }
    // The reply for a name (compared without case) and type; names not in the table get NXDOMAIN.
    void set(const std::string& name, uint16_t type, DnsReply reply);
    // Every query received so far.
    std::vector<DnsQuery> queries() const;
    size_t queryCount(const std::string& name, uint16_t type) const;

private:
    void serve();
    std::vector<uint8_t> build(const std::vector<uint8_t>& query, const DnsQuery& q, const DnsReply& reply) const;

    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, uint16_t>, DnsReply> table_;
    std::vector<DnsQuery> queries_;
    std::thread thread_;
};

}  // namespace velkaro::testkit
