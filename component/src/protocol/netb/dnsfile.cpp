// The resolver configuration ("nameserver" lines of the resolver configuration file, cache limits in the cache
// files' header lines) and the text-file caches of A, AAAA and SRV answers. Every rewrite writes a whole new
// file beside the old one and renames it over it, so a reader sees the old or the new content, never a mix.
#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "dns_internal.h"

namespace {

constexpr uint32_t kTypeSrvFile = 2;

std::vector<std::string> tokensOf(const std::string& line) {
    std::vector<std::string> tokens;
    std::istringstream in(line);
    std::string token;
    while (in >> token) tokens.push_back(token);
    return tokens;
}

// The file's lines without their newlines; false when it cannot be opened. *endsWithNewline tells whether the
// last line had one.
bool readLines(const std::string& path, std::vector<std::string>* lines, bool* endsWithNewline = nullptr) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    lines->clear();
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        std::string line = content.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines->push_back(std::move(line));
        start = end + 1;
    }
    if (endsWithNewline != nullptr) *endsWithNewline = content.empty() || content.back() == '\n';
    return true;
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::string cachePath(uint32_t type) {
    static const char* const kNames[] = {"/qendns.cache", "/qendnsaaaa.cache", "/qendnssrv.cache"};
    return dnsCacheFolder() + kNames[type];
}

std::string header(uint32_t maxNumber, uint32_t maxTime) {
    return "maxnumber " + std::to_string(maxNumber) + "\nmaxtime " + std::to_string(maxTime) + "\n";
}

bool parseU32(const std::string& text, uint32_t* value) {
    if (text.empty() || text[0] == '-') return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v > 0xFFFFFFFFull) return false;
    *value = static_cast<uint32_t>(v);
    return true;
}

bool isEmptyServer(const QEN_NETB_IP_ADDR& addr) {
    if (addr.ulType == QEN_NETB_IP_TYPE_V4) return addr.uHost.ulIPv4 == 0;
    static const uint8_t zero[16] = {};
    return std::memcmp(addr.uHost.aucIPv6, zero, 16) == 0;
}

bool isNameserverLine(const std::string& line) {
    const std::vector<std::string> tokens = tokensOf(line);
    return !tokens.empty() && tokens[0] == "nameserver";
}

}  // namespace

uint32_t dnsReplaceFile(const std::string& target, const std::string& content) {
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
    std::string pattern = folder + "/.dnsresolv.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        DNS_LOG(2, "open or create temp file failed!\r\n");
        return QEN_NETB_DNS_ERR_FILE_OPEN;
    }
    struct stat st {};
    const mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    ::fchmod(fd, mode);
    size_t done = 0;
    bool ok = true;
    while (ok && done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok) {
        DNS_LOG(2, "write temp file failed!\r\n");
        ::unlink(name.data());
        return QEN_NETB_DNS_ERR_FILE_WRITE;
    }
    if (::rename(name.data(), target.c_str()) != 0) {
        ::unlink(name.data());
        return QEN_NETB_DNS_ERR_FILE_COPY;
    }
    return 0;
}

// ---- Name servers ----

namespace {

uint32_t DNS_SetServer(uint32_t position, const QEN_NETB_IP_ADDR* server) {
    if ((position != 1 && position != 2) || server == nullptr ||
        (server->ulType == QEN_NETB_IP_TYPE_V4 && server->uHost.ulIPv4 == 0xFFFFFFFFu) ||
        (server->ulType != QEN_NETB_IP_TYPE_V4 && server->ulType != QEN_NETB_IP_TYPE_V6)) {
        DNS_LOG(2, "inputting parameter error!\r\n");
        return QEN_NETB_DNS_ERR_PARA;
    }
    char text[INET6_ADDRSTRLEN] = {};
    const bool remove = isEmptyServer(*server);
    if (!remove && !dnsAddrToText(server, text, sizeof text)) return QEN_NETB_DNS_ERR_ADDR_TEXT;
    const std::string path = dnsResolvConfPath();
    std::vector<std::string> lines;
    bool newlineAtEnd = true;
    if (!readLines(path, &lines, &newlineAtEnd)) {
        DNS_LOG(2, "open file failed!\r\n");
        return QEN_NETB_DNS_ERR_FILE_OPEN;
    }
    std::string out;
    uint32_t seen = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const bool last = i + 1 == lines.size();
        if (isNameserverLine(lines[i]) && ++seen == position) {
            if (!remove) out += std::string("nameserver ") + text + "\n";
            continue;
        }
        out += lines[i];
        if (!last || newlineAtEnd) out += "\n";
    }
    if (seen < position && !remove) {
        if (!out.empty() && out.back() != '\n') out += "\n";
        out += std::string("nameserver ") + text + "\n";
    }
    return dnsReplaceFile(path, out);
}

uint32_t DNS_GetServer(uint32_t position, QEN_NETB_IP_ADDR* server) {
    if (server == nullptr) {
        DNS_LOG(2, "inputting parameter error!\r\n");
        return QEN_NETB_DNS_ERR_PARA;
    }
    std::vector<std::string> lines;
    if (!readLines(dnsResolvConfPath(), &lines)) {
        DNS_LOG(2, "open file failed!\r\n");
        return QEN_NETB_DNS_ERR_FILE_OPEN;
    }
    uint32_t seen = 0;
    for (const std::string& line : lines) {
        const std::vector<std::string> tokens = tokensOf(line);
        if (tokens.empty() || tokens[0] != "nameserver" || ++seen != position) continue;
        if (tokens.size() < 2 || tokens[1].size() > 63) {
            DNS_LOG(2, "name server's IP is incorrect!\r\n");
            return QEN_NETB_DNS_ERR_FILE_LINE;
        }
        const uint32_t rc = DNS_GetServerIpAndIpType(tokens[1].c_str(), server);
        if (rc != 0) return rc;
        if (server->ulType == QEN_NETB_IP_TYPE_V4 && server->uHost.ulIPv4 == 0xFFFFFFFFu) {
            DNS_LOG(2, "name server's IP is incorrect!\r\n");
            return QEN_NETB_DNS_ERR_ADDR_TYPE;
        }
        return 0;
    }
    std::memset(server, 0, sizeof *server);
    DNS_LOG(2, "Server does not exist");
    return 0;
}

// ---- Cache header lines ----

uint32_t DNS_SetCache(uint32_t maxNumber, uint32_t maxTime, const std::string& path) {
    if (maxNumber == 0) maxNumber = DNS_DEFAULT_MAX_NUMBER;
    if (maxTime == 0) maxTime = DNS_DEFAULT_MAX_TIME;
    std::vector<std::string> lines;
    if (!readLines(path, &lines)) {
        if (fileExists(path)) {
            DNS_LOG(2, "open file failed!\r\n");
            return QEN_NETB_DNS_ERR_FILE_OPEN;
        }
        return dnsReplaceFile(path, header(maxNumber, maxTime));
    }
    std::string out;
    for (const std::string& line : lines) {
        const std::vector<std::string> tokens = tokensOf(line);
        if (tokens.empty()) return QEN_NETB_DNS_ERR_FILE_LINE;
        if (tokens[0] == "maxnumber") {
            out += "maxnumber " + std::to_string(maxNumber) + "\n";
        } else if (tokens[0] == "maxtime") {
            out += "maxtime " + std::to_string(maxTime) + "\n";
        } else {
            out += line + "\n";
        }
    }
    return dnsReplaceFile(path, out);
}

// The header values of a cache file's lines (maxnumber, maxtime among the first two lines).
uint32_t readHeader(const std::vector<std::string>& lines, uint32_t* maxNumber, uint32_t* maxTime) {
    *maxNumber = DNS_DEFAULT_MAX_NUMBER;
    *maxTime = DNS_DEFAULT_MAX_TIME;
    for (size_t i = 0; i < 2 && i < lines.size(); ++i) {
        const std::vector<std::string> tokens = tokensOf(lines[i]);
        if (tokens.empty()) return QEN_NETB_DNS_ERR_FILE_LINE;
        if (tokens[0] == "maxnumber" || tokens[0] == "maxtime") {
            uint32_t value = 0;
            if (tokens.size() < 2 || !parseU32(tokens[1], &value)) return QEN_NETB_DNS_ERR_FILE_LINE;
            (tokens[0] == "maxnumber" ? *maxNumber : *maxTime) = value;
        }
    }
    return 0;
}

uint32_t DNS_GetCache(uint32_t* maxNumber, uint32_t* maxTime) {
    if (maxNumber == nullptr && maxTime == nullptr) {
        DNS_LOG(2, "inputting parameter error!\r\n");
        return QEN_NETB_DNS_ERR_PARA;
    }
    uint32_t number = DNS_DEFAULT_MAX_NUMBER;
    uint32_t time = DNS_DEFAULT_MAX_TIME;
    const std::string path = cachePath(0);
    std::vector<std::string> lines;
    if (!readLines(path, &lines)) {
        if (fileExists(path)) {
            DNS_LOG(2, "open file failed!\r\n");
            return QEN_NETB_DNS_ERR_FILE_OPEN;
        }
    } else {
        bool sawTime = false;
        for (size_t i = 0; i < 2 && i < lines.size() && !sawTime; ++i) {
            const std::vector<std::string> tokens = tokensOf(lines[i]);
            if (tokens.empty()) return QEN_NETB_DNS_ERR_FILE_LINE;
            uint32_t value = 0;
            if (tokens[0] == "maxnumber" || tokens[0] == "maxtime") {
                if (tokens.size() < 2 || !parseU32(tokens[1], &value)) return QEN_NETB_DNS_ERR_FILE_LINE;
                if (tokens[0] == "maxnumber") {
                    number = value;
                } else {
                    time = value;
                    sawTime = true;
                }
            }
        }
        if (!sawTime) return QEN_NETB_DNS_ERR_FILE_LINE;
    }
    if (maxNumber != nullptr) *maxNumber = number;
    if (maxTime != nullptr) *maxTime = time;
    return 0;
}

uint32_t setAllCacheHeaders(uint32_t maxNumber, uint32_t maxTime) {
    uint32_t rc = DNS_SetCache(maxNumber, maxTime, cachePath(0));
    if (rc != 0) {
        DNS_LOG(3, "DNS_SetCache ulRtn : %x", rc);
        return rc;
    }
    rc = DNS_SetCache(maxNumber, maxTime, cachePath(kTypeSrvFile));
    if (rc != 0) {
        DNS_LOG(3, "DNS_SetCache srv ulRtn : %x", rc);
        return rc;
    }
    rc = DNS_SetCache(maxNumber, maxTime, cachePath(1));
    if (rc != 0) DNS_LOG(3, "DNS_SetCache AAAA ulRtn : %x", rc);
    return rc;
}

bool validType(const QEN_NETB_IP_ADDR* addr) {
    return addr->ulType == QEN_NETB_IP_TYPE_V4 || addr->ulType == QEN_NETB_IP_TYPE_V6;
}

// One server of QEN_NETB_DnsSetConfig at its position; label names the argument in the log.
uint32_t setOneServer(uint32_t position, const QEN_NETB_IP_ADDR* server, const char* label) {
    if (server == nullptr) {
        DNS_LOG(3, "QEN_NETB_DnsSetConfig %s invalid", label);
        return QEN_NETB_DNS_ERR_PARA;
    }
    if (!validType(server)) {
        DNS_LOG(3, "QEN_NETB_DnsSetConfig %s ip type invalid", label);
        return QEN_NETB_DNS_ERR_PARA;
    }
    const uint32_t rc = DNS_SetServer(position, server);
    if (rc != 0) DNS_LOG(3, "DNS_SetServer %s ulRtn : %x", label, rc);
    return rc;
}

}  // namespace

extern "C" QEN_NETB_DNS_API uint32_t QEN_NETB_DnsSetConfig(uint32_t ulMask, const QEN_NETB_IP_ADDR* pstFirstServer,
                                                           const QEN_NETB_IP_ADDR* pstSecondServer,
                                                           uint32_t ulMaxNumber, uint32_t ulMaxTime) {
    DNS_LOG(5, "Entern QEN_NETB_DnsSetConfig");
    DnsLockGuard lock;
    if (lock.rc() != 0) return lock.rc();
    DNS_LOG(5, "QEN_NETB_DnsSetConfig ulMask: %x", ulMask);
    const bool first = (ulMask & QEN_NETB_DNS_CFG_FIRST_SERVER) != 0;
    const bool second = (ulMask & QEN_NETB_DNS_CFG_SECOND_SERVER) != 0;
    uint32_t rc = 0;
    if (first && second) {
        if (pstFirstServer == nullptr || pstSecondServer == nullptr) {
            DNS_LOG(3, "QEN_NETB_DnsSetConfig sever invalid");
            return QEN_NETB_DNS_ERR_PARA;
        }
        if (!validType(pstFirstServer) || !validType(pstSecondServer)) {
            DNS_LOG(3, "QEN_NETB_DnsSetConfig ip type invalid");
            return QEN_NETB_DNS_ERR_PARA;
        }
        DNS_LOG(5, "pstFirstServer->uHost.ulIPv4 : %x", pstFirstServer->uHost.ulIPv4);
        DNS_LOG(5, "pstFirstServer->ulType : %x", pstFirstServer->ulType);
        if (isEmptyServer(*pstFirstServer)) {
            DNS_LOG(5, "Delete dns servr");
            rc = DNS_SetServer(1, pstFirstServer);
            if (rc == 0) rc = DNS_SetServer(1, pstSecondServer);
        } else {
            DNS_LOG(5, "Add dns servr");
            rc = DNS_SetServer(1, pstFirstServer);
            if (rc == 0) {
                rc = DNS_SetServer(2, pstSecondServer);
                if (rc != 0) DNS_LOG(3, "DNS_SetServer pstSecondServer ulRtn : %x", rc);
                if (rc != 0) return rc;
            }
        }
        if (rc != 0) {
            DNS_LOG(3, "DNS_SetServer pstFirstServer ulRtn : %x", rc);
            return rc;
        }
    } else if (first || second) {
        rc = first ? setOneServer(1, pstFirstServer, "pstFirstServer")
                   : setOneServer(2, pstSecondServer, "pstSecondServer");
        if (rc != 0) return rc;
    }
    rc = setAllCacheHeaders((ulMask & QEN_NETB_DNS_CFG_MAX_NUMBER) ? ulMaxNumber : 0,
                            (ulMask & QEN_NETB_DNS_CFG_MAX_TIME) ? ulMaxTime : 0);
    if (rc != 0) return rc;
    DNS_LOG(5, "Out QEN_NETB_DnsSetConfig Success.");
    return 0;
}

extern "C" QEN_NETB_DNS_API uint32_t QEN_NETB_DnsGetConfig(uint32_t ulMask, QEN_NETB_IP_ADDR* pstFirstServer,
                                                           QEN_NETB_IP_ADDR* pstSecondServer, uint32_t* pulRecordNum,
                                                           uint32_t* pulTime) {
    DNS_LOG(5, "Entern QEN_NETB_DnsGetConfig");
    DnsLockGuard lock;
    if (lock.rc() != 0) return lock.rc();
    DNS_LOG(5, "QEN_NETB_DnsGetConfig ulMask: %x", ulMask);
    struct Want {
        uint32_t bit;
        QEN_NETB_IP_ADDR* out;
        uint32_t position;
        const char* missing;
    };
    const Want servers[] = {{QEN_NETB_DNS_CFG_FIRST_SERVER, pstFirstServer, 1, "pstFirstServer is null"},
                            {QEN_NETB_DNS_CFG_SECOND_SERVER, pstSecondServer, 2, "pstSecondServer is null"}};
    for (const Want& want : servers) {
        if ((ulMask & want.bit) == 0) continue;
        if (want.out == nullptr) {
            DNS_LOG(3, "%s", want.missing);
            return QEN_NETB_DNS_ERR_PARA;
        }
        const uint32_t rc = DNS_GetServer(want.position, want.out);
        if (rc != 0) {
            DNS_LOG(3, "DNS_GetServer ulRtn: %x", rc);
            return rc;
        }
    }
    if ((ulMask & QEN_NETB_DNS_CFG_MAX_NUMBER) && pulRecordNum == nullptr) {
        DNS_LOG(3, "pulRecordNum is null");
        return QEN_NETB_DNS_ERR_PARA;
    }
    if ((ulMask & QEN_NETB_DNS_CFG_MAX_TIME) && pulTime == nullptr) {
        DNS_LOG(3, "pulTime is null");
        return QEN_NETB_DNS_ERR_PARA;
    }
    if (ulMask & (QEN_NETB_DNS_CFG_MAX_NUMBER | QEN_NETB_DNS_CFG_MAX_TIME)) {
        const uint32_t rc = DNS_GetCache((ulMask & QEN_NETB_DNS_CFG_MAX_NUMBER) ? pulRecordNum : nullptr,
                                         (ulMask & QEN_NETB_DNS_CFG_MAX_TIME) ? pulTime : nullptr);
        if (rc != 0) {
            DNS_LOG(3, "DNS_GetCache ulRtn: %x", rc);
            return rc;
        }
    }
    DNS_LOG(5, "Out QEN_NETB_DnsGetConfig Success.");
    return 0;
}

extern "C" QEN_NETB_DNS_API uint32_t QEN_NETB_SetServer(const QEN_NETB_IP_ADDR* pstServer, uint32_t ulNumber) {
    DNS_LOG(5, "Entern QEN_NETB_SetServer");
    if (ulNumber > 3 || (ulNumber > 0 && pstServer == nullptr)) {
        DNS_LOG(3, "QEN_NETB_SetServer Size is too long: %u", ulNumber);
        return QEN_NETB_DNS_ERR_PARA;
    }
    DnsLockGuard lock;
    if (lock.rc() != 0) return lock.rc();
    uint32_t position = 1;
    for (uint32_t i = 0; i < ulNumber; ++i) {
        if (isEmptyServer(pstServer[i])) continue;
        const uint32_t rc = DNS_SetServer(position++, &pstServer[i]);
        if (rc != 0) {
            DNS_LOG(3, "QEN_NETB_SetServer DNS_SetServer ulIndex:%u ulRtn: %x", i, rc);
            return rc;
        }
    }
    DNS_LOG(5, "Out QEN_NETB_SetServer Success");
    return 0;
}

extern "C" QEN_NETB_DNS_API uint32_t QEN_NETB_GetServer(QEN_NETB_IP_ADDR* pstServer, uint32_t ulSize,
                                                        uint32_t* pulServerCount) {
    DNS_LOG(5, "Entern QEN_NETB_GetServer");
    if (ulSize == 0 || ulSize > 3 || pstServer == nullptr) {
        DNS_LOG(3, "QEN_NETB_GetServer Size invalid: %u", ulSize);
        return QEN_NETB_DNS_ERR_PARA;
    }
    if (pulServerCount == nullptr) {
        DNS_LOG(3, "QEN_NETB_GetServer pulServerCount is null");
        return QEN_NETB_DNS_ERR_PARA;
    }
    DnsLockGuard lock;
    if (lock.rc() != 0) return lock.rc();
    uint32_t found = 0;
    for (uint32_t i = 0; i < ulSize; ++i) {
        std::memset(&pstServer[i], 0, sizeof pstServer[i]);
        const uint32_t rc = DNS_GetServer(i + 1, &pstServer[i]);
        if (rc != 0) {
            DNS_LOG(3, "QEN_NETB_GetServer DNS_GetServer ulIndex:%u ulRtn: %x", i, rc);
            return rc;
        }
        if (pstServer[i].ulType == QEN_NETB_IP_TYPE_V4 && pstServer[i].uHost.ulIPv4 == 0) break;
        ++found;
    }
    *pulServerCount = found;
    DNS_LOG(5, "Out QEN_NETB_GetServer Success");
    return 0;
}

// ---- A and AAAA file caches ----

namespace {

bool plainName(const char* name) {
    if (name == nullptr || *name == '\0') return false;
    for (const char* p = name; *p != '\0'; ++p) {
        if (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') return false;
    }
    return true;
}

uint32_t DNS_CreateCacheRecord(const char* name, uint32_t ttl, const QEN_NETB_IP_ADDR* addr, std::string* line) {
    char text[INET6_ADDRSTRLEN] = {};
    if (addr->ulType == QEN_NETB_IP_TYPE_V4) {
        std::snprintf(text, sizeof text, "%u", addr->uHost.ulIPv4);
    } else if (!dnsAddrToText(addr, text, sizeof text)) {
        return QEN_NETB_DNS_ERR_ADDR_TEXT;
    }
    *line = std::string(name) + " " + text + " " + std::to_string(dnsNow()) + " " + std::to_string(ttl) + "\n";
    return 0;
}

}  // namespace

uint32_t DNS_SetIpToFileCache(const char* name, uint32_t ttl, const QEN_NETB_IP_ADDR* addr) {
    if (!plainName(name) || addr == nullptr) return QEN_NETB_DNS_ERR_PARA;
    if (!validType(addr)) return QEN_NETB_DNS_ERR_ADDR_TYPE;
    DnsLockGuard lock;
    if (lock.rc() != 0) return lock.rc();
    std::string record;
    uint32_t rc = DNS_CreateCacheRecord(name, ttl, addr, &record);
    if (rc != 0) return rc;
    const std::string path = cachePath(addr->ulType);
    std::vector<std::string> lines;
    if (!readLines(path, &lines)) {
        if (fileExists(path)) {
            DNS_LOG(2, "open file failed!\r\n");
            return QEN_NETB_DNS_ERR_FILE_OPEN;
        }
        return dnsReplaceFile(path, header(DNS_DEFAULT_MAX_NUMBER, DNS_DEFAULT_MAX_TIME) + record);
    }
    uint32_t maxNumber = DNS_DEFAULT_MAX_NUMBER;
    if (!lines.empty()) {
        const std::vector<std::string> tokens = tokensOf(lines[0]);
        if (!tokens.empty() && tokens[0] == "maxnumber" && (tokens.size() < 2 || !parseU32(tokens[1], &maxNumber))) {
            return QEN_NETB_DNS_ERR_FILE_LINE;
        }
    }
    const uint64_t limit = static_cast<uint64_t>(maxNumber) + 2;
    std::string out;
    if (lines.size() < limit) {
        for (const std::string& line : lines) out += line + "\n";
        out += record;
    } else if (lines.size() == limit) {
        const uint32_t now = dnsNow();
        size_t oldest = 0;
        uint32_t oldestTime = 0;
        for (size_t i = 2; i < lines.size(); ++i) {
            const std::vector<std::string> tokens = tokensOf(lines[i]);
            uint32_t inserted = 0;
            if (tokens.size() < 3 || !parseU32(tokens[2], &inserted)) return QEN_NETB_DNS_ERR_FILE_LINE;
            if (inserted < now && (oldest == 0 || inserted < oldestTime)) {
                oldest = i;
                oldestTime = inserted;
            }
        }
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i != oldest || oldest == 0) out += lines[i] + "\n";
        }
        if (oldest != 0) out += record;  // nothing older than this second: the new record is not stored
    } else {
        return QEN_NETB_DNS_ERR_FILE_LINE;
    }
    return dnsReplaceFile(path, out);
}

uint32_t DNS_GetIpFromFileCache(const char* name, QEN_NETB_IP_ADDR* out, uint32_t* count) {
    DNS_LOG(5, "Entern DNS_GetIpFromFileCache");
    if (name == nullptr || out == nullptr || count == nullptr) {
        DNS_LOG(3, "DNS_GetIpFromFileCache param is null");
        return QEN_NETB_DNS_ERR_PARA;
    }
    const uint32_t type = out[0].ulType;
    if (type != QEN_NETB_IP_TYPE_V4 && type != QEN_NETB_IP_TYPE_V6) {
        DNS_LOG(3, "DNS_GetIpFromFileCache DNS_OpenCacheFile failed");
        return QEN_NETB_DNS_ERR_FILE_OPEN;
    }
    DnsLockGuard lock;
    if (lock.rc() != 0) return lock.rc();
    const std::string path = cachePath(type);
    std::vector<std::string> lines;
    if (!readLines(path, &lines)) {
        DNS_LOG(3, "DNS_GetIpFromFileCache DNS_OpenCacheFile failed");
        return QEN_NETB_DNS_ERR_FILE_OPEN;
    }
    uint32_t maxNumber = 0;
    uint32_t maxTime = 0;
    if (lines.size() <= 2 || readHeader(lines, &maxNumber, &maxTime) != 0) return QEN_NETB_DNS_ERR_FILE_LINE;
    const uint32_t now = dnsNow();
    const size_t records = lines.size() - 2;
    const size_t surplus = records > maxNumber ? records - maxNumber : 0;
    std::string kept = lines[0] + "\n" + lines[1] + "\n";
    uint32_t filled = 0;
    bool expired = false;
    for (size_t i = 2 + surplus; i < lines.size(); ++i) {
        const std::vector<std::string> tokens = tokensOf(lines[i]);
        uint32_t inserted = 0;
        uint32_t ttl = 0;
        if (tokens.size() != 4 || !parseU32(tokens[2], &inserted) || !parseU32(tokens[3], &ttl)) {
            return QEN_NETB_DNS_ERR_FILE_LINE;
        }
        if (tokens[0] != name) {
            kept += lines[i] + "\n";
            continue;
        }
        const uint32_t effective = ttl == DNS_TTL_FOREVER ? maxTime : ttl;
        if (now - inserted >= effective) {
            expired = true;
            continue;
        }
        kept += lines[i] + "\n";
        if (filled >= DNS_MAX_ADDRS) continue;
        QEN_NETB_IP_ADDR addr{};
        addr.ulType = type;
        if (type == QEN_NETB_IP_TYPE_V4) {
            if (!parseU32(tokens[1], &addr.uHost.ulIPv4)) return QEN_NETB_DNS_ERR_FILE_LINE;
        } else if (ZORP_Inet_Pton(AF_INET6, tokens[1].c_str(), addr.uHost.aucIPv6) != 1) {
            return QEN_NETB_DNS_ERR_BAD_ADDR;
        }
        out[filled++] = addr;
    }
    const uint32_t rc = dnsReplaceFile(path, kept);
    if (rc != 0) return QEN_NETB_DNS_ERR_FILE_COPY;
    DNS_LOG(5, "get ip from cache success!!!\r\n");
    *count = filled;
    if (filled > 0) return 0;
    return expired ? QEN_NETB_DNS_ERR_EXPIRED : QEN_NETB_DNS_ERR_NOT_FOUND;
}

// ---- SRV file cache ----

namespace {

// One SRV entry of the file: its line and its record lines.
struct SrvEntry {
    std::string line;
    std::string name;
    uint32_t inserted = 0;
    std::vector<std::string> records;
};

// Splits the file into its two header lines and its entries.
uint32_t DNS_SrvCacheGetInfo(const std::vector<std::string>& lines, uint32_t* maxNumber, uint32_t* maxTime,
                             std::vector<SrvEntry>* entries) {
    entries->clear();
    uint32_t rc = readHeader(lines, maxNumber, maxTime);
    if (rc != 0) return rc;
    for (size_t i = 2; i < lines.size(); ++i) {
        const std::vector<std::string> tokens = tokensOf(lines[i]);
        if (tokens.empty()) return QEN_NETB_DNS_ERR_FILE_LINE;
        if (tokens[0] == "tn:") {
            if (entries->empty()) return QEN_NETB_DNS_ERR_FILE_LINE;
            entries->back().records.push_back(lines[i]);
            continue;
        }
        SrvEntry entry;
        entry.line = lines[i];
        entry.name = tokens[0];
        if (tokens.size() < 3 || !parseU32(tokens[1], &entry.inserted)) return QEN_NETB_DNS_ERR_FILE_LINE;
        entries->push_back(std::move(entry));
    }
    return 0;
}

uint32_t DNS_SrvTargetToStr(const QEN_NETB_DNS_SRV_RESULT& result, uint32_t ttl, std::string* line) {
    char address[INET6_ADDRSTRLEN] = {};
    if (!dnsAddrToText(&result.stIpAddr, address, sizeof address)) return QEN_NETB_DNS_ERR_SRV_LINE_LONG;
    const size_t targetLength = strnlen(result.szTarget, sizeof result.szTarget);
    if (targetLength == 0 || targetLength + std::strlen(address) + 39 > 128) return QEN_NETB_DNS_ERR_SRV_LINE_LONG;
    char text[160];
    const int n = std::snprintf(text, sizeof text, "tn: %.*s %u %u %u %u %s %u \n", static_cast<int>(targetLength),
                                result.szTarget, result.usPriority, result.usWeight, result.usPort,
                                result.stIpAddr.ulType, address, ttl);
    if (n < 0 || n > 128) return QEN_NETB_DNS_ERR_SRV_LINE_LONG;
    *line = text;
    return 0;
}

uint32_t DNS_SrvStrToTarget(const std::string& line, QEN_NETB_DNS_SRV_RESULT* result, uint32_t* ttl) {
    const std::vector<std::string> tokens = tokensOf(line);
    uint32_t priority = 0, weight = 0, port = 0, type = 0, value = 0;
    if (tokens.size() < 8 || tokens[0] != "tn:" || tokens[1].size() > 255 || !parseU32(tokens[2], &priority) ||
        !parseU32(tokens[3], &weight) || !parseU32(tokens[4], &port) || !parseU32(tokens[5], &type) ||
        !parseU32(tokens[7], &value)) {
        return QEN_NETB_DNS_ERR_FILE_LINE;
    }
    QEN_NETB_DNS_SRV_RESULT r{};
    std::memcpy(r.szTarget, tokens[1].data(), tokens[1].size());
    r.usPriority = static_cast<uint16_t>(priority);
    r.usWeight = static_cast<uint16_t>(weight);
    r.usPort = static_cast<uint16_t>(port);
    if (type == QEN_NETB_IP_TYPE_V4) {
        if (ZORP_Inet_Pton(AF_INET, tokens[6].c_str(), &r.stIpAddr.uHost.ulIPv4) != 1) return QEN_NETB_DNS_ERR_BAD_ADDR;
    } else if (ZORP_Inet_Pton(AF_INET6, tokens[6].c_str(), r.stIpAddr.uHost.aucIPv6) == 1) {
        r.stIpAddr.ulType = QEN_NETB_IP_TYPE_V6;
    } else {
        return QEN_NETB_DNS_ERR_BAD_ADDR;
    }
    *result = r;
    if (ttl != nullptr) *ttl = value;
    return 0;
}

std::string joinEntries(const std::vector<std::string>& lines, const std::vector<SrvEntry>& entries, size_t skip) {
    std::string out = lines[0] + "\n" + lines[1] + "\n";
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i == skip) continue;
        out += entries[i].line + "\n";
        for (const std::string& record : entries[i].records) out += record + "\n";
    }
    return out;
}

}  // namespace

uint32_t DNS_SetSrvToFileCache(const char* name, const QEN_NETB_DNS_SRV_RESULT* results, uint32_t count,
                               const uint32_t* ttls) {
    if (!plainName(name) || results == nullptr || ttls == nullptr || count == 0) return QEN_NETB_DNS_ERR_PARA;
    DnsLockGuard lock;
    if (lock.rc() != 0) return lock.rc();
    char entryLine[128];
    const int n = std::snprintf(entryLine, sizeof entryLine, "%s %u %u\n", name, dnsNow(), count);
    if (n < 0 || n > 127) return QEN_NETB_DNS_ERR_SRV_LINE_LONG;
    std::string entry = entryLine;
    for (uint32_t i = 0; i < count; ++i) {
        std::string record;
        const uint32_t rc = DNS_SrvTargetToStr(results[i], ttls[i], &record);
        if (rc != 0) return rc;
        entry += record;
    }
    const std::string path = cachePath(kTypeSrvFile);
    std::vector<std::string> lines;
    if (!readLines(path, &lines)) {
        if (fileExists(path)) {
            DNS_LOG(2, "open file failed!\r\n");
            return QEN_NETB_DNS_ERR_FILE_OPEN;
        }
        const std::string head = header(DNS_DEFAULT_MAX_NUMBER, DNS_DEFAULT_MAX_TIME);
        if (head.size() + std::strlen(entryLine) > 127) return QEN_NETB_DNS_ERR_SRV_LINE_LONG;
        return dnsReplaceFile(path, head + entry);
    }
    uint32_t maxNumber = 0;
    uint32_t maxTime = 0;
    std::vector<SrvEntry> entries;
    if (lines.size() < 2) return QEN_NETB_DNS_ERR_FILE_LINE;
    uint32_t rc = DNS_SrvCacheGetInfo(lines, &maxNumber, &maxTime, &entries);
    if (rc != 0) return rc;
    size_t skip = entries.size();
    bool store = true;
    if (entries.size() > maxNumber) return QEN_NETB_DNS_ERR_SRV_FILE_FULL;
    if (entries.size() == maxNumber) {
        const uint32_t now = dnsNow();
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].inserted < now && (skip == entries.size() || entries[i].inserted < entries[skip].inserted)) {
                skip = i;
            }
        }
        store = skip != entries.size();
    }
    std::string out = joinEntries(lines, entries, skip);
    if (store) out += entry;
    return dnsReplaceFile(path, out);
}

uint32_t DNS_GetSrvFromFileCache(const char* name, QEN_NETB_DNS_SRV_RESULT* out, uint32_t* count) {
    DNS_LOG(5, "Entern DNS_GetSrvFromFileCache ");
    if (name == nullptr || out == nullptr || count == nullptr) {
        DNS_LOG(3, "DNS_GetSrvFromFileCache param is null");
        return QEN_NETB_DNS_ERR_PARA;
    }
    DnsLockGuard lock;
    if (lock.rc() != 0) return lock.rc();
    const std::string path = cachePath(kTypeSrvFile);
    std::vector<std::string> lines;
    if (!readLines(path, &lines)) {
        DNS_LOG(3, "DNS_GetSrvFromFileCache open file: %s failed", path.c_str());
        return QEN_NETB_DNS_ERR_FILE_OPEN;
    }
    uint32_t maxNumber = 0;
    uint32_t maxTime = 0;
    std::vector<SrvEntry> entries;
    uint32_t rc =
        lines.size() < 2 ? QEN_NETB_DNS_ERR_FILE_LINE : DNS_SrvCacheGetInfo(lines, &maxNumber, &maxTime, &entries);
    if (rc != 0) {
        DNS_LOG(3, "DNS_GetSrvFromFileCache DNS_SrvCacheGetInfo lRet: %x", rc);
        return rc;
    }
    if (entries.size() > maxNumber) entries.erase(entries.begin(), entries.end() - maxNumber);
    const uint32_t now = dnsNow();
    std::vector<SrvEntry> kept;
    std::vector<QEN_NETB_DNS_SRV_RESULT> found;
    bool haveFound = false;
    for (SrvEntry& entry : entries) {
        if (haveFound || entry.name != name) {
            kept.push_back(std::move(entry));
            continue;
        }
        const uint32_t take = std::min<uint32_t>(*count, static_cast<uint32_t>(entry.records.size()));
        std::vector<QEN_NETB_DNS_SRV_RESULT> parsed(take);
        bool valid = take > 0;
        for (uint32_t i = 0; i < take && valid; ++i) {
            uint32_t ttl = 0;
            valid = DNS_SrvStrToTarget(entry.records[i], &parsed[i], &ttl) == 0 &&
                    now - entry.inserted <= (ttl == DNS_TTL_FOREVER ? maxTime : ttl);
        }
        if (!valid) continue;  // an expired or unreadable entry leaves the file
        found = std::move(parsed);
        haveFound = true;
        kept.push_back(std::move(entry));
    }
    rc = dnsReplaceFile(path, joinEntries(lines, kept, kept.size()));
    if (rc != 0) {
        DNS_LOG(3, "DNS_GetSrvFromFileCache DNS_CopyOneFileToAnother failed");
        return QEN_NETB_DNS_ERR_FILE_COPY;
    }
    if (!haveFound) {
        *count = 0;
        return QEN_NETB_DNS_ERR_NOT_FOUND;
    }
    std::copy(found.begin(), found.end(), out);
    *count = static_cast<uint32_t>(found.size());
    return 0;
}
