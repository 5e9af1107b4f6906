// The trust rule of TLS peers and the pin file: one line per peer, "<key> <64 hex digits>", rewritten whole
// through a temporary file so that a crash never leaves half a file. Client processes of one user share the file:
// each change is made under a lock that holds across processes.
#include "sarvo_trust.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "app_bundle/app_bundle.h"
#include "privatefiles/private_files.h"
#include "sarvo_https_client.h"
#include "sarvo_internal.h"

namespace {

std::mutex g_trustMutex;
std::string g_caFile;
std::string g_pinFile;
bool g_checkOff = false;

std::string Hex(const uint8_t* data, size_t len) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < len; ++i) {
        out.push_back(kDigits[data[i] >> 4]);
        out.push_back(kDigits[data[i] & 0xF]);
    }
    return out;
}

std::string DefaultPinFile() {
    char support[1024];
    char name[256];
    if (app_bundle_user_support_dir(support, sizeof support) <= 0 || app_bundle_name(name, sizeof name) <= 0) {
        return {};
    }
    return std::string(support) + "/" + name + "/peer_pins";
}

std::string PinFileLocked() { return g_pinFile.empty() ? DefaultPinFile() : g_pinFile; }

constexpr char kAccessPrefix[] = "access/";
constexpr size_t kFingerprintLen = 64;
// A pin line is about 80 bytes: a file larger than this is not a pin file.
constexpr off_t kPinFileMax = 1 << 20;

struct Pin {
    std::string key;
    std::string fingerprint;  // lower case
};

enum class PinRead { Ok, Unreadable, Corrupt };

// A key is printable ASCII without blanks.
bool KeyText(const std::string& key) {
    if (key.empty()) return false;
    for (unsigned char c : key) {
        if (c <= 0x20 || c >= 0x7F) return false;
    }
    return true;
}

// Reads the whole of a regular file of at most kPinFileMax bytes, without blocking on whatever else the path
// names (a folder, a pipe, a device): false, with *why, for anything else.
bool ReadSmallRegularFile(const std::string& path, std::string* text, bool* missing, const char** why) {
    *missing = false;
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *missing = errno == ENOENT;
        *why = "it cannot be opened";
        return false;
    }
    struct stat st {};
    bool ok = fstat(fd, &st) == 0;
    if (ok && !S_ISREG(st.st_mode)) {
        *why = "it is not a regular file";
        ok = false;
    } else if (ok && st.st_size > kPinFileMax) {
        *why = "it is larger than a pin file can be";
        ok = false;
    }
    if (ok) {
        text->clear();
        char buf[8192];
        for (;;) {
            ssize_t n = read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                *why = "it cannot be read";
                ok = false;
                break;
            }
            if (n == 0) break;
            text->append(buf, static_cast<size_t>(n));
            // It may have grown since it was measured.
            if (text->size() > static_cast<size_t>(kPinFileMax)) {
                *why = "it is larger than a pin file can be";
                ok = false;
                break;
            }
        }
    }
    close(fd);
    return ok;
}

// Reads every line of the pin file (a missing file holds none). A UTF-8 byte-order mark and CR LF line ends, as
// other editors write them, read as the same lines. Corrupt, with the line's number and what is wrong with it,
// for anything but "<key> <64 hex digits>" lines ended by a line feed (empty lines aside); Unreadable, with why,
// for a path that is no regular file of a pin file's size.
PinRead ReadPins(const std::string& path, std::vector<Pin>* pins, size_t* badLine, const char** why) {
    std::string text;
    bool missing = false;
    if (!ReadSmallRegularFile(path, &text, &missing, why)) return missing ? PinRead::Ok : PinRead::Unreadable;
    size_t begin = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    size_t number = 0;
    while (begin < text.size()) {
        ++number;
        *badLine = number;
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) {
            *why = "the last line has no end (the file was cut)";
            return PinRead::Corrupt;
        }
        std::string line = text.substr(begin, end - begin);
        begin = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        size_t blank = line.find(' ');
        if (blank == std::string::npos || !KeyText(line.substr(0, blank))) {
            *why = "no key, or a key with a control character or a blank";
            return PinRead::Corrupt;
        }
        std::string fingerprint = line.substr(blank + 1);
        if (fingerprint.size() != kFingerprintLen) {
            *why = "the fingerprint is not 64 hexadecimal digits";
            return PinRead::Corrupt;
        }
        for (char& c : fingerprint) {
            if (!std::isxdigit(static_cast<unsigned char>(c))) {
                *why = "the fingerprint holds a character that is not a hexadecimal digit";
                return PinRead::Corrupt;
            }
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        pins->push_back(Pin{line.substr(0, blank), fingerprint});
    }
    return PinRead::Ok;
}

// One spelling per address, so that a peer reached under another spelling of a pinned address meets that pin:
// IPv6 in its compressed lower-case form in brackets, a v4-mapped IPv6 address as its IPv4 address, IPv4 in
// dotted decimal, a name in lower case.
std::string CanonicalHost(const std::string& host) {
    std::string lower = host;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string bare = lower;
    if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
    in6_addr v6{};
    char text[INET6_ADDRSTRLEN] = {};
    if (inet_pton(AF_INET6, bare.c_str(), &v6) == 1) {
        if (IN6_IS_ADDR_V4MAPPED(&v6)) {
            return inet_ntop(AF_INET, &v6.s6_addr[12], text, sizeof text) != nullptr ? text : lower;
        }
        return inet_ntop(AF_INET6, &v6, text, sizeof text) != nullptr ? "[" + std::string(text) + "]" : lower;
    }
    in_addr v4{};
    if (bare == lower && inet_pton(AF_INET, bare.c_str(), &v4) == 1) {
        return inet_ntop(AF_INET, &v4, text, sizeof text) != nullptr ? text : lower;
    }
    return lower;
}

// The key of a pin line in its canonical form: "access/host:port", "host:port" (older) or the terminal's host.
std::string CanonicalKey(const std::string& key) {
    const bool access = key.rfind(kAccessPrefix, 0) == 0;
    const std::string rest = access ? key.substr(sizeof(kAccessPrefix) - 1) : key;
    size_t colon = rest.rfind(':');
    size_t bracket = rest.rfind(']');
    bool port = colon != std::string::npos && colon + 1 < rest.size() &&
                (bracket == std::string::npos ? rest.find(':') == colon : colon > bracket);
    for (size_t i = port ? colon + 1 : rest.size(); i < rest.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(rest[i]))) port = false;
    }
    std::string out = port ? CanonicalHost(rest.substr(0, colon)) + rest.substr(colon) : CanonicalHost(rest);
    return access ? kAccessPrefix + out : out;
}

// The host of an older "host:port" key, or "" when the key has no port.
std::string HostOfPortKey(const std::string& key) {
    size_t colon = key.rfind(':');
    if (colon == std::string::npos || colon + 1 == key.size() || key.size() - colon - 1 > 5) return {};
    for (size_t i = colon + 1; i < key.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(key[i]))) return {};
    }
    std::string host = key.substr(0, colon);
    bool bracketed = !host.empty() && host.front() == '[' && host.back() == ']';
    if (host.empty() || (!bracketed && host.find(':') != std::string::npos)) return {};
    return CanonicalHost(host);
}

// The pin that decides for peer: its own line, else (a terminal) the first line of the older form for its host,
// else (the access server) the older line of the same host and port. Other lines of the same peer that differ
// are logged, the first one is kept.
const Pin* FindPin(const std::vector<Pin>& pins, const std::string& peer) {
    const bool access = peer.rfind(kAccessPrefix, 0) == 0;
    const std::string older = access ? peer.substr(sizeof(kAccessPrefix) - 1) : std::string();
    const Pin* found = nullptr;
    for (int pass = 0; pass < 2 && found == nullptr; ++pass) {
        for (const Pin& pin : pins) {
            const std::string key = CanonicalKey(pin.key);
            bool match = pass == 0 ? key == peer : access ? key == older : HostOfPortKey(pin.key) == peer;
            if (!match) continue;
            if (found == nullptr) {
                found = &pin;
            } else if (found->fingerprint != pin.fingerprint) {
                SARVO_LOG_DATA(SARVO_LOG_WAR, "peer %s: the pin line %s (sha256 %s) is not used, %s (sha256 %s) is",
                               peer.c_str(), pin.key.c_str(), pin.fingerprint.c_str(), found->key.c_str(),
                               found->fingerprint.c_str());
            }
        }
    }
    return found;
}

// The lock every process takes before it reads the store to change it: an advisory lock on a file of its own
// beside the store, held until the object goes. The store itself is replaced by rename, so it cannot carry the
// lock. Not held when that file cannot be made (a folder without write access): the store is then only read.
class StoreLock {
public:
    explicit StoreLock(const std::string& path) {
        const std::string name = path + ".lock";
        // Not through a link, and never blocking on whatever else stands there (a pipe); a new one is private.
        fd_ = privatefiles::Open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK);
        if (fd_ < 0) {
            error_ = errno;
            return;
        }
        struct stat st {};
        if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
            error_ = EINVAL;
            return;
        }
        int ret;
        do {
            ret = flock(fd_, LOCK_EX);
        } while (ret != 0 && errno == EINTR);
        held_ = ret == 0;
        if (!held_) error_ = errno;
    }
    ~StoreLock() {
        if (fd_ >= 0) close(fd_);
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    bool held() const { return held_; }
    // Why it is not held (an errno).
    int error() const { return error_; }

private:
    int fd_ = -1;
    bool held_ = false;
    int error_ = 0;
};

// Writes the whole store through a temporary file of this writer's own (a unique name beside it), then renames it
// over the store: a reader finds the old file or the new one, never half of one. The caller holds the lock. 0, or
// the errno of the step that failed (ENOSPC for a full disk).
int WritePins(const std::string& path, const std::vector<Pin>& pins) {
    std::string text;
    for (const Pin& pin : pins) text += pin.key + ' ' + pin.fingerprint + '\n';
    std::string tmp = path + ".tmp.XXXXXX";
    int fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    int failed = 0;
    for (size_t done = 0; failed == 0 && done < text.size();) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) failed = n < 0 ? errno : EIO;
        if (n > 0) done += static_cast<size_t>(n);
    }
    // A full disk may show only when the data reaches it.
    if (close(fd) != 0 && failed == 0) failed = errno;
    if (failed == 0 && std::rename(tmp.c_str(), path.c_str()) != 0) failed = errno;
    if (failed != 0) unlink(tmp.c_str());
    return failed;
}

}  // namespace

void SarvoTrustSetCaFile(const char* path) {
    std::lock_guard<std::mutex> lock(g_trustMutex);
    g_caFile = path != nullptr ? path : "";
}

void SarvoTrustSetPinFile(const char* path) {
    std::lock_guard<std::mutex> lock(g_trustMutex);
    g_pinFile = path != nullptr ? path : "";
}

void SarvoTrustSetCheckOff(bool off) {
    std::lock_guard<std::mutex> lock(g_trustMutex);
    g_checkOff = off;
}

std::string SarvoTrustCaFile() {
    std::lock_guard<std::mutex> lock(g_trustMutex);
    return g_caFile;
}

std::string SarvoTrustPinFile() {
    std::lock_guard<std::mutex> lock(g_trustMutex);
    return PinFileLocked();
}

bool SarvoTrustCheckOff() {
    std::lock_guard<std::mutex> lock(g_trustMutex);
    return g_checkOff;
}

bool SarvoTrustPinning() {
    std::lock_guard<std::mutex> lock(g_trustMutex);
    return !g_checkOff && g_caFile.empty();
}

bool SarvoTrustPeerOfUrl(const char* url, SarvoPeerKind kind, std::string* peer) {
    if (url == nullptr || peer == nullptr) return false;
    std::string text(url);
    size_t scheme = text.find("://");
    size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    size_t end = text.find_first_of("/?#", start);
    std::string hostPort = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (hostPort.empty()) return false;
    // A port follows the last colon, after the bracket of an IPv6 host.
    size_t bracket = hostPort.rfind(']');
    size_t colon = hostPort.rfind(':');
    bool hasPort = colon != std::string::npos &&
                   (bracket == std::string::npos ? hostPort.find(':') == colon : colon > bracket);
    if (hasPort && colon == 0) return false;
    std::string host = CanonicalHost(hasPort ? hostPort.substr(0, colon) : hostPort);
    if (kind == SarvoPeerKind::Terminal) {
        *peer = host;
    } else {
        *peer = kAccessPrefix + host + ":" + (hasPort ? hostPort.substr(colon + 1) : std::string("443"));
    }
    return true;
}

uint32_t SarvoTrustCheckPeer(const std::string& peer, const uint8_t sha256[32]) {
    std::lock_guard<std::mutex> lock(g_trustMutex);
    if (g_checkOff || !g_caFile.empty()) return SARVO_OK;
    std::string path = PinFileLocked();
    if (path.empty()) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "peer %s refused: no support folder for the certificate pins", peer.c_str());
        return SARVO_ERR_PIN_STORE_WRITE;
    }
    // Read and changed under the store's lock, so that a pin another process writes meanwhile is neither lost nor
    // taken for a first use here.
    privatefiles::MakeFoldersOf(path);
    StoreLock storeLock(path);
    std::vector<Pin> pins;
    size_t badLine = 0;
    const char* why = "";
    switch (ReadPins(path, &pins, &badLine, &why)) {
        case PinRead::Unreadable:
            SARVO_LOG_DATA(SARVO_LOG_ERR, "peer %s refused: pin file %s is not used, %s", peer.c_str(), path.c_str(),
                           why);
            return SARVO_ERR_PIN_STORE_READ;
        case PinRead::Corrupt:
            SARVO_LOG_DATA(SARVO_LOG_ERR,
                           "peer %s refused: pin file %s does not parse at line %zu (%s); it is left as it is, "
                           "remove or mend it to connect again",
                           peer.c_str(), path.c_str(), badLine, why);
            return SARVO_ERR_PIN_STORE_READ;
        case PinRead::Ok: break;
    }
    std::string fingerprint = Hex(sha256, 32);
    const Pin* found = FindPin(pins, peer);
    if (found == nullptr) {
        pins.push_back(Pin{peer, fingerprint});
        const int failed = storeLock.held() ? WritePins(path, pins) : storeLock.error();
        if (failed != 0) {
            SARVO_LOG_DATA(SARVO_LOG_ERR, "peer %s refused: pin file %s cannot be %s (%s)", peer.c_str(),
                           path.c_str(), storeLock.held() ? "written" : "locked", std::strerror(failed));
            return SARVO_ERR_PIN_STORE_WRITE;
        }
        SARVO_LOG_DATA(SARVO_LOG_WAR, "peer %s certificate pinned on first use, sha256 %s", peer.c_str(),
                       fingerprint.c_str());
        return SARVO_OK;
    }
    if (found->fingerprint == fingerprint) return SARVO_OK;
    SARVO_LOG_DATA(SARVO_LOG_ERR,
                   "peer %s refused: its certificate (sha256 %s) differs from the one pinned (sha256 %s); remove the "
                   "line %s from %s if the peer's certificate was really replaced",
                   peer.c_str(), fingerprint.c_str(), found->fingerprint.c_str(), found->key.c_str(), path.c_str());
    return SARVO_ERR_PEER_CERT;
}

uint32_t SarvoTrustCreateSession(CHttpsClient* client, SarvoPeerKind kind) {
    if (client == nullptr) return SARVO_ERR;
    client->SetPeerKind(kind);
    std::string ca = SarvoTrustCaFile();
    bool off = SarvoTrustCheckOff();
    if (!off && !ca.empty()) return client->CreatClientSession(1, ca.c_str());
    if (!off && CHttpsClient::GetHttpClientModule() == 1) {
        // The dongle holds the TLS connection: the certificate never reaches this side to be pinned.
        SARVO_LOG_DATA(SARVO_LOG_WAR,
                       "terminal certificate not checked: the usb dongle carries the TLS and no CA file is set");
    }
    return client->CreatClientSession(0, nullptr);
}

extern "C" SARVO_API uint32_t kelto_sarvo_set_tls_trust(const char* caFile, const char* pinFile, uint32_t checkOff) {
    constexpr size_t kPathMax = 4096;
    if (checkOff > 1 || (caFile != nullptr && strnlen(caFile, kPathMax) >= kPathMax) ||
        (pinFile != nullptr && strnlen(pinFile, kPathMax) >= kPathMax)) {
        SARVO_LOG_API(SARVO_LOG_ERR, "invalid trust setting, check off %u", checkOff);
        return SARVO_ERR_INVALID_PARAM;
    }
    SarvoTrustSetCaFile(caFile);
    SarvoTrustSetPinFile(pinFile);
    SarvoTrustSetCheckOff(checkOff == 1);
    SARVO_LOG_API(SARVO_LOG_INF, "trust: ca file %s, pin file %s, check %s", caFile != nullptr ? caFile : "",
                  pinFile != nullptr ? pinFile : "", checkOff == 1 ? "off" : "on");
    return SARVO_OK;
}
