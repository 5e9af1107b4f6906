// Parsing of DNS answers. Every length, count, label and pointer is checked against the datagram; nothing here
// reads past it, logs or keeps state, so the fuzz targets call these directly.
#include <algorithm>
#include <cstring>

#include "dns_internal.h"
#include "wirebytes/wire_bytes.h"

namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr uint16_t kTypeA = 1;
constexpr uint16_t kTypeAaaa = 28;
constexpr uint16_t kTypeSrv = 33;
constexpr uint16_t kClassIn = 1;
constexpr size_t kHeader = 12;

// The fixed part of a resource record after its name: type, class, TTL and the length of its data.
struct RecordHead {
    uint16_t type = 0;
    uint16_t klass = 0;
    uint32_t ttl = 0;
    uint16_t rdlength = 0;
};

// Reads the fixed part at pos and steps over it; false when the message ends before it does.
bool ReadRecordHead(const uint8_t* msg, size_t len, size_t* pos, RecordHead* head) {
    wirebytes::Reader r(msg, len);
    r.seek(*pos);
    head->type = r.be16();
    head->klass = r.be16();
    head->ttl = r.be32();
    head->rdlength = r.be16();
    if (!r.ok()) return false;
    *pos = r.offset();
    return true;
}

// The header's id, flags and four counts.
struct MessageHead {
    uint16_t id = 0;
    uint16_t flags = 0;
    uint16_t qdcount = 0;
    uint16_t ancount = 0;
    uint16_t nscount = 0;
    uint16_t arcount = 0;
};

MessageHead ReadMessageHead(const uint8_t* msg, size_t len) {
    wirebytes::Reader r(msg, len);
    MessageHead h;
    h.id = r.be16();
    h.flags = r.be16();
    h.qdcount = r.be16();
    h.ancount = r.be16();
    h.nscount = r.be16();
    h.arcount = r.be16();
    return h;
}

}  // namespace

uint32_t DNS_SkipName(const uint8_t* msg, size_t len, size_t* pos) {
    size_t p = *pos;
    size_t total = 0;
    for (;;) {
        if (p >= len) return QEN_NETB_DNS_ERR_MALFORMED;
        const uint8_t b = msg[p];
        if (b == 0) {
            *pos = p + 1;
            return 0;
        }
        if ((b & 0xC0) == 0xC0) {
            if (p + 2 > len) return QEN_NETB_DNS_ERR_MALFORMED;
            *pos = p + 2;
            return 0;
        }
        if ((b & 0xC0) != 0) return QEN_NETB_DNS_ERR_MALFORMED;  // extended label kinds are not DNS names here
        total += b + 1u;
        if (total > 255) return QEN_NETB_DNS_ERR_MALFORMED;
        p += 1u + b;
    }
}

uint32_t DNS_ExtractName(const uint8_t* msg, size_t len, size_t* pos, std::string* name) {
    name->clear();
    size_t p = *pos;
    // Each pointer must lead before the start of the stretch that holds it, so a chain of pointers only moves
    // backwards and cannot loop.
    size_t limit = *pos;
    bool jumped = false;
    for (;;) {
        if (p >= len) return QEN_NETB_DNS_ERR_MALFORMED;
        const uint8_t b = msg[p];
        if (b == 0) {
            if (!jumped) *pos = p + 1;
            if (!name->empty()) name->pop_back();  // the '.' after the last label
            return 0;
        }
        if ((b & 0xC0) == 0xC0) {
            if (p + 2 > len) return QEN_NETB_DNS_ERR_MALFORMED;
            const size_t target = static_cast<size_t>(wirebytes::Reader(msg + p, len - p).be16() & 0x3FFF);
            if (target >= limit) return QEN_NETB_DNS_ERR_MALFORMED;
            if (!jumped) *pos = p + 2;
            jumped = true;
            limit = target;
            p = target;
            continue;
        }
        if ((b & 0xC0) != 0) return QEN_NETB_DNS_ERR_MALFORMED;
        if (p + 1 + b >= len) return QEN_NETB_DNS_ERR_MALFORMED;  // a terminating byte must follow the label
        if (name->size() + b > 255) return QEN_NETB_DNS_ERR_NAME_LONG;
        name->append(reinterpret_cast<const char*>(msg + p + 1), b);
        name->push_back('.');
        p += 1u + b;
    }
}

bool dnsNameEquals(const std::string& a, const std::string& b) {
    auto trimmed = [](const std::string& s) { return (!s.empty() && s.back() == '.') ? s.size() - 1 : s.size(); };
    const size_t la = trimmed(a);
    if (la != trimmed(b)) return false;
    for (size_t i = 0; i < la; ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    }
    return true;
}

bool dnsAnswerMatches(const uint8_t* msg, size_t len, const DnsQuestion& question) {
    if (msg == nullptr || len < kHeader) return false;
    const MessageHead head = ReadMessageHead(msg, len);
    const uint16_t flags = head.flags;
    if (head.id != question.id || (flags & 0x8000) == 0 || ((flags >> 11) & 0xF) != 0) return false;
    if (head.qdcount != 1) return false;
    const size_t qlen = question.wire.size();
    if (qlen < 5 || len < kHeader + qlen) return false;
    const uint8_t* q = msg + kHeader;
    // Names compare without case (servers may echo another case); type and class exactly.
    for (size_t i = 0; i + 4 < qlen; ++i) {
        if (lowerAscii(static_cast<char>(q[i])) != lowerAscii(static_cast<char>(question.wire[i]))) return false;
    }
    return std::memcmp(q + qlen - 4, question.wire.data() + qlen - 4, 4) == 0;
}

int dnsParseAddrAnswer(const uint8_t* msg, size_t len, const DnsQuestion& question, QEN_NETB_IP_ADDR* out,
                       uint32_t capacity, uint32_t* count, uint32_t* ttls) {
    *count = 0;
    if (!dnsAnswerMatches(msg, len, question)) return DNS_PARSE_FOREIGN;
    const MessageHead head = ReadMessageHead(msg, len);
    const uint16_t flags = head.flags;
    const uint16_t answers = head.ancount;
    // A truncated answer may miss records; without a TCP retry it is not trusted.
    if ((flags & 0x000F) != 0 || (flags & 0x0200) != 0 || answers == 0) return DNS_PARSE_FAILED;
    size_t pos = kHeader + question.wire.size();
    uint32_t n = 0;
    for (uint32_t i = 0; i < answers && n < capacity; ++i) {
        RecordHead record;
        if (DNS_SkipName(msg, len, &pos) != 0 || !ReadRecordHead(msg, len, &pos, &record)) return DNS_PARSE_FAILED;
        const uint16_t type = record.type;
        const uint32_t ttl = record.ttl;
        const uint16_t rdlength = record.rdlength;
        if (pos + rdlength > len) return DNS_PARSE_FAILED;
        QEN_NETB_IP_ADDR addr{};
        bool take = false;
        if (type == kTypeA && rdlength == 4) {
            addr.ulType = QEN_NETB_IP_TYPE_V4;
            std::memcpy(&addr.uHost.ulIPv4, msg + pos, 4);
            take = true;
        } else if (type == kTypeAaaa && rdlength == 16) {
            addr.ulType = QEN_NETB_IP_TYPE_V6;
            std::memcpy(addr.uHost.aucIPv6, msg + pos, 16);
            take = true;
        }
        if (take) {
            out[n] = addr;
            if (ttls != nullptr) ttls[n] = ttl;
            ++n;
        }
        pos += rdlength;
    }
    *count = n;
    return n >= 1 ? DNS_PARSE_OK : DNS_PARSE_FAILED;
}

uint32_t dnsParseSrvAnswer(const uint8_t* msg, size_t len, uint32_t capacity,
                           std::vector<QEN_NETB_DNS_SRV_RESULT>* results, std::vector<uint32_t>* ttls) {
    results->clear();
    ttls->clear();
    if (msg == nullptr || len < kHeader + 1) return QEN_NETB_DNS_ERR_MALFORMED;
    const MessageHead head = ReadMessageHead(msg, len);
    const uint16_t flags = head.flags;
    const uint16_t qdcount = head.qdcount;
    const uint16_t ancount = head.ancount;
    const uint16_t nscount = head.nscount;
    const uint16_t arcount = head.arcount;
    if ((flags & 0x000F) != 0 || ancount == 0) return QEN_NETB_DNS_ERR_MALFORMED;

    size_t pos = kHeader;
    for (uint32_t i = 0; i < qdcount; ++i) {
        if (DNS_SkipName(msg, len, &pos) != 0 || pos + 4 > len) return QEN_NETB_DNS_ERR_MALFORMED;
        pos += 4;
    }

    std::vector<DnsSrvAnswer> answers;
    for (uint32_t i = 0; i < ancount; ++i) {
        DnsSrvAnswer answer;
        uint32_t rc = DNS_ExtractName(msg, len, &pos, &answer.owner);
        if (rc != 0) return rc;
        RecordHead record;
        if (!ReadRecordHead(msg, len, &pos, &record)) return QEN_NETB_DNS_ERR_MALFORMED;
        answer.ttl = record.ttl;
        const uint16_t rdlength = record.rdlength;
        if (record.type != kTypeSrv || record.klass != kClassIn) return QEN_NETB_DNS_ERR_SRV_NOT_SRV;
        if (rdlength < 7 || pos + rdlength > len) return QEN_NETB_DNS_ERR_MALFORMED;
        wirebytes::Reader srv(msg + pos, rdlength);
        answer.priority = srv.be16();
        answer.weight = srv.be16();
        answer.port = srv.be16();
        size_t targetPos = pos + 6;
        rc = DNS_ExtractName(msg, pos + rdlength, &targetPos, &answer.target);
        if (rc != 0) return rc;
        // Ascending priority, then descending weight; an equal answer goes before the one already listed.
        auto at = std::find_if(answers.begin(), answers.end(), [&](const DnsSrvAnswer& listed) {
            return listed.priority > answer.priority ||
                   (listed.priority == answer.priority && listed.weight <= answer.weight);
        });
        answers.insert(at, std::move(answer));
        pos += rdlength;
    }

    for (uint32_t i = 0; i < nscount; ++i) {
        RecordHead record;
        if (DNS_SkipName(msg, len, &pos) != 0 || !ReadRecordHead(msg, len, &pos, &record)) {
            return QEN_NETB_DNS_ERR_MALFORMED;
        }
        const uint16_t rdlength = record.rdlength;
        if (pos + rdlength > len) return QEN_NETB_DNS_ERR_MALFORMED;
        pos += rdlength;
    }

    std::vector<DnsSrvAdditional> additional;
    for (uint32_t i = 0; i < arcount; ++i) {
        const size_t start = pos;
        RecordHead record;
        if (DNS_SkipName(msg, len, &pos) != 0 || !ReadRecordHead(msg, len, &pos, &record)) break;
        const uint16_t type = record.type;
        const uint16_t klass = record.klass;
        const uint16_t rdlength = record.rdlength;
        const size_t data = pos;
        if (data + rdlength > len) break;
        pos = data + rdlength;
        DnsSrvAdditional entry;
        if (klass != kClassIn) continue;
        if (type == kTypeA && rdlength == 4) {
            entry.addr.ulType = QEN_NETB_IP_TYPE_V4;
            std::memcpy(&entry.addr.uHost.ulIPv4, msg + data, 4);
            if (entry.addr.uHost.ulIPv4 == 0xFFFFFFFFu) continue;
        } else if (type == kTypeAaaa && rdlength == 16) {
            entry.addr.ulType = QEN_NETB_IP_TYPE_V6;
            std::memcpy(entry.addr.uHost.aucIPv6, msg + data, 16);
        } else {
            continue;
        }
        size_t ownerPos = start;
        if (DNS_ExtractName(msg, len, &ownerPos, &entry.owner) != 0) continue;
        additional.push_back(std::move(entry));
    }

    if (answers.size() == 1 && answers[0].target.empty()) return QEN_NETB_DNS_ERR_SRV_NOT_OFFERED;

    auto makeResult = [](const DnsSrvAnswer& answer, const QEN_NETB_IP_ADDR& addr) {
        QEN_NETB_DNS_SRV_RESULT result{};
        std::memcpy(result.szTarget, answer.target.data(), std::min<size_t>(answer.target.size(), 255));
        result.usPriority = answer.priority;
        result.usWeight = answer.weight;
        result.usPort = answer.port;
        result.stIpAddr = addr;
        return result;
    };
    for (DnsSrvAnswer& answer : answers) {
        if (results->size() >= capacity) break;
        for (const DnsSrvAdditional& entry : additional) {
            if (results->size() >= capacity) break;
            if (!dnsNameEquals(entry.owner, answer.target)) continue;
            results->push_back(makeResult(answer, entry.addr));
            ttls->push_back(answer.ttl);
            answer.hasAddress = true;
        }
        if (!answer.hasAddress && results->size() < capacity) {
            results->push_back(makeResult(answer, QEN_NETB_IP_ADDR{}));
            ttls->push_back(answer.ttl);
        }
    }
    return results->empty() ? QEN_NETB_DNS_ERR_SRV_NO_RESULT : 0;
}
