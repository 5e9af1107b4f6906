// The loopback DNS server of the resolver tests.
#include "testkit/fakedns.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace velkaro::testkit {

namespace {

// The cast to unsigned char matters: tolower has undefined behaviour for a negative char, which a
// byte above 127 in a name may be.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// High byte first, the byte order of DNS messages: 0x1234 goes out as 0x12, 0x34.
void put16(std::vector<uint8_t>* out, uint16_t v) {
    out->push_back(static_cast<uint8_t>(v >> 8));
    out->push_back(static_cast<uint8_t>(v));
}

// Appends one resource record in wire order. The owner name is written out in full each time,
// never as a compression pointer, so records need no knowledge of their offset in the message.
void putRecord(std::vector<uint8_t>* out, const DnsRecord& r) {
    const std::vector<uint8_t> name = dnsName(r.name);
    out->insert(out->end(), name.begin(), name.end());
    put16(out, r.type);
    put16(out, r.klass);
    // The 32-bit TTL goes out as two halves, the high one first: 300 becomes 0x0000, then 0x012C.
    put16(out, static_cast<uint16_t>(r.ttl >> 16));
    put16(out, static_cast<uint16_t>(r.ttl));
    put16(out, static_cast<uint16_t>(r.data.size()));
    out->insert(out->end(), r.data.begin(), r.data.end());
}

}  // namespace

// Encodes a dotted name as length-prefixed labels closed by a zero byte: "ab.c" gives 2 'a' 'b' 1
// 'c' 0. A single trailing dot changes nothing, and an empty name gives just the zero byte, the
// root.
std::vector<uint8_t> dnsName(const std::string& dotted) {
    std::vector<uint8_t> out;
    size_t start = 0;
    while (start < dotted.size()) {
        size_t dot = dotted.find('.', start);
        if (dot == std::string::npos) dot = dotted.size();
        out.push_back(static_cast<uint8_t>(dot - start));
        out.insert(out.end(), dotted.begin() + static_cast<long>(start), dotted.begin() + static_cast<long>(dot));
        start = dot + 1;
    }
    out.push_back(0);
    return out;
}

std::vector<uint8_t> dnsA(const char* dotted) {
    std::vector<uint8_t> out(4);
    inet_pton(AF_INET, dotted, out.data());
    return out;
}

// Sets only the name and the address of each record; its other fields keep the defaults of
// DnsRecord.
DnsReply dnsAReply(const std::string& name, const std::vector<std::string>& addresses) {
    DnsReply reply;
    for (const std::string& address : addresses) {
        DnsRecord a;
        a.name = name;
        a.data = dnsA(address.c_str());
        reply.answers.push_back(a);
    }
    return reply;
}

std::vector<uint8_t> dnsAaaa(const char* text) {
    std::vector<uint8_t> out(16);
    inet_pton(AF_INET6, text, out.data());
    return out;
}

// The three numbers come before the target, which is encoded as a full name.
std::vector<uint8_t> dnsSrv(uint16_t priority, uint16_t weight, uint16_t port, const std::string& target) {
    std::vector<uint8_t> out;
    put16(&out, priority);
    put16(&out, weight);
    put16(&out, port);
    const std::vector<uint8_t> name = dnsName(target);
    out.insert(out.end(), name.begin(), name.end());
    return out;
}

FakeDnsServer::FakeDnsServer(const char* address, uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    inet_pton(AF_INET, address, &addr.sin_addr);
    socklen_t length = sizeof addr;
    // getsockname reads back the bound address, so that with port 0 port_ holds the port the
    // system picked.
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        // The destructor does not run when the constructor throws, so the socket is closed here.
        if (fd_ >= 0) ::close(fd_);
        throw std::runtime_error("fake DNS server: no loopback UDP socket");
    }
    port_ = ntohs(addr.sin_port);
    // Started last, because serve() uses fd_ from its first step.
    thread_ = std::thread([this] { serve(); });
}

FakeDnsServer::~FakeDnsServer() {
    // serve() looks at the flag between polls of 20 ms, so the join is short. The socket is closed
    // only after it, as the thread uses it until then.
    stop_ = true;
    thread_.join();
    ::close(fd_);
}

// May be called while the server runs. The name's case does not matter, and a second call for the
// same name and type replaces the first reply.
void FakeDnsServer::set(const std::string& name, uint16_t type, DnsReply reply) {
    std::lock_guard<std::mutex> hold(mutex_);
    table_[{lower(name), type}] = std::move(reply);
}

std::vector<DnsQuery> FakeDnsServer::queries() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return queries_;
}

size_t FakeDnsServer::queryCount(const std::string& name, uint16_t type) const {
    std::lock_guard<std::mutex> hold(mutex_);
    return static_cast<size_t>(std::count_if(queries_.begin(), queries_.end(), [&](const DnsQuery& q) {
        return lower(q.name) == lower(name) && q.type == type;
    }));
}

// Needs a query of at least 3 bytes, since it reads the flags at query[2]; serve() drops anything
// under 12.
std::vector<uint8_t> FakeDnsServer::build(const std::vector<uint8_t>& query, const DnsQuery& q,
                                          const DnsReply& reply) const {
    // The sum is cut to 16 bits, so an id of 0xFFFF with an offset of 1 becomes 0. Any offset that
    // is not a multiple of 65536 gives an id the client did not send.
    const uint16_t id = static_cast<uint16_t>(q.id + reply.idOffset);
    if (!reply.raw.empty()) {
        std::vector<uint8_t> out = reply.raw;
        // A raw reply keeps its bytes except for the id, which cannot be known beforehand; one too
        // short to hold an id goes out unchanged.
        if (out.size() >= 2) {
            out[0] = static_cast<uint8_t>(id >> 8);
            out[1] = static_cast<uint8_t>(id);
        }
        return out;
    }
    std::vector<uint8_t> out;
    put16(&out, id);
    // Response, recursion desired and recursion available, with the query's opcode copied and the
    // reply code in the low four bits: a standard query answered with rcode 3 gives 0x8183.
    uint16_t flags = 0x8180 | (query[2] & 0x78) << 8 | (reply.rcode & 0xF);
    if (reply.truncated) flags |= 0x0200;
    put16(&out, flags);
    put16(&out, 1);
    put16(&out, static_cast<uint16_t>(reply.answers.size()));
    put16(&out, static_cast<uint16_t>(reply.authority.size()));
    put16(&out, static_cast<uint16_t>(reply.additional.size()));
    // The question repeats the name in the letter case the client sent, unless the reply sets
    // another name.
    const std::vector<uint8_t> name = dnsName(reply.questionName.empty() ? q.name : reply.questionName);
    out.insert(out.end(), name.begin(), name.end());
    put16(&out, q.type);
    put16(&out, 1);
    for (const DnsRecord& r : reply.answers) putRecord(&out, r);
    for (const DnsRecord& r : reply.authority) putRecord(&out, r);
    for (const DnsRecord& r : reply.additional) putRecord(&out, r);
    return out;
}

void FakeDnsServer::serve() {
    std::vector<uint8_t> buffer(4096);
    while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        sockaddr_storage from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n =
            ::recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        // A DNS header takes 12 bytes; a shorter datagram gets no answer and is not recorded.
        if (n < 12) continue;
        std::vector<uint8_t> query(buffer.begin(), buffer.begin() + n);
        DnsQuery q;
        q.id = static_cast<uint16_t>(query[0] << 8 | query[1]);
        size_t pos = 12;
        while (pos < query.size() && query[pos] != 0) {
            const size_t label = query[pos];
            if (pos + 1 + label > query.size()) break;
            if (!q.name.empty()) q.name.push_back('.');
            q.name.append(reinterpret_cast<const char*>(&query[pos + 1]), label);
            pos += 1 + label;
        }
        // The name's closing zero, the type and the class take 5 bytes. For "ab.c" the zero is at
        // offset 17, so the query needs 22 bytes.
        if (pos + 5 > query.size()) continue;
        q.type = static_cast<uint16_t>(query[pos + 1] << 8 | query[pos + 2]);
        DnsReply reply;
        // The table is keyed by name and type together, so a name set for one type only gets this
        // code for the others too.
        reply.rcode = 3;  // not in the table: no such name
        {
            std::lock_guard<std::mutex> hold(mutex_);
            // Recorded before the reply is chosen, so queries left unanswered on purpose count as
            // well. The reply is copied under the lock, and sending happens without it.
            queries_.push_back(q);
            auto it = table_.find({lower(q.name), q.type});
            if (it != table_.end()) reply = it->second;
        }
        if (reply.silent) continue;
        // Strays go to the same client ahead of the real reply, byte for byte, without the query's
        // id being filled in.
        for (const std::vector<uint8_t>& stray : reply.before) {
            ::sendto(fd_, stray.data(), stray.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
        }
        const std::vector<uint8_t> out = build(query, q, reply);
        ::sendto(fd_, out.data(), out.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
    }
}

}  // namespace velkaro::testkit
