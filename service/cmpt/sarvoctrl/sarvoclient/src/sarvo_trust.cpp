// The trust rule of TLS peers and the pin file: one line per peer, "<key> <64 hex digits>", rewritten whole
// through a temporary file so that a crash never leaves half a file.
#include "sarvo_trust.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>
#include <mutex>

#include "app_bundle/app_bundle.h"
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

// Makes every missing folder of path's parent.
bool MakeParents(const std::string& path) {
    for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
        std::string dir = path.substr(0, pos);
        if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

constexpr char kAccessPrefix[] = "access/";
constexpr size_t kFingerprintLen = 64;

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

// Reads every line of the pin file (a missing file holds none). Corrupt, with the line's number and what is wrong
// with it, for anything but "<key> <64 hex digits>" lines ended by a line feed (empty lines aside).
PinRead ReadPins(const std::string& path, std::vector<Pin>* pins, size_t* badLine, const char** why) {
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) return errno == ENOENT ? PinRead::Ok : PinRead::Unreadable;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return PinRead::Unreadable;
    size_t begin = 0;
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
    for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return host;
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
            bool match = pass == 0 ? pin.key == peer : access ? pin.key == older : HostOfPortKey(pin.key) == peer;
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

bool WritePins(const std::string& path, const std::vector<Pin>& pins) {
    if (!MakeParents(path)) return false;
    std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        if (!out.is_open()) return false;
        for (const Pin& pin : pins) out << pin.key << ' ' << pin.fingerprint << '\n';
        out.flush();
        if (!out.good()) return false;
    }
    chmod(tmp.c_str(), 0600);
    return std::rename(tmp.c_str(), path.c_str()) == 0;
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
    std::string host = hasPort ? hostPort.substr(0, colon) : hostPort;
    for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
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
        return SARVO_ERR;
    }
    std::vector<Pin> pins;
    size_t badLine = 0;
    const char* why = "";
    switch (ReadPins(path, &pins, &badLine, &why)) {
        case PinRead::Unreadable:
            SARVO_LOG_DATA(SARVO_LOG_ERR, "peer %s refused: pin file %s cannot be read", peer.c_str(), path.c_str());
            return SARVO_ERR;
        case PinRead::Corrupt:
            SARVO_LOG_DATA(SARVO_LOG_ERR,
                           "peer %s refused: pin file %s does not parse at line %zu (%s); it is left as it is, "
                           "remove or mend it to connect again",
                           peer.c_str(), path.c_str(), badLine, why);
            return SARVO_ERR;
        case PinRead::Ok: break;
    }
    std::string fingerprint = Hex(sha256, 32);
    const Pin* found = FindPin(pins, peer);
    if (found == nullptr) {
        pins.push_back(Pin{peer, fingerprint});
        if (!WritePins(path, pins)) {
            SARVO_LOG_DATA(SARVO_LOG_ERR, "peer %s refused: pin file %s cannot be written", peer.c_str(),
                           path.c_str());
            return SARVO_ERR;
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
