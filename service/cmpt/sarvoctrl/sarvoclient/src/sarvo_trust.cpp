// The trust rule of TLS peers and the pin file: one line per peer, "<host:port> <64 hex digits>", rewritten whole
// through a temporary file so that a crash never leaves half a file.
#include "sarvo_trust.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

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

// Reads the pins; false when the file exists but cannot be read.
bool ReadPins(const std::string& path, std::map<std::string, std::string>* pins) {
    std::ifstream in(path);
    if (!in.is_open()) return errno == ENOENT;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string peer;
        std::string fingerprint;
        if (fields >> peer >> fingerprint && fingerprint.size() == 64) (*pins)[peer] = fingerprint;
    }
    return !in.bad();
}

bool WritePins(const std::string& path, const std::map<std::string, std::string>& pins) {
    if (!MakeParents(path)) return false;
    std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        if (!out.is_open()) return false;
        for (const auto& [peer, fingerprint] : pins) out << peer << ' ' << fingerprint << '\n';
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

bool SarvoTrustPeerOfUrl(const char* url, std::string* peer) {
    if (url == nullptr || peer == nullptr) return false;
    std::string text(url);
    size_t scheme = text.find("://");
    size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    size_t end = text.find('/', start);
    std::string hostPort = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (hostPort.empty()) return false;
    // A port follows the last colon, after the bracket of an IPv6 host.
    size_t bracket = hostPort.rfind(']');
    size_t colon = hostPort.rfind(':');
    bool hasPort = colon != std::string::npos &&
                   (bracket == std::string::npos ? hostPort.find(':') == colon : colon > bracket);
    if (hasPort && colon == 0) return false;
    *peer = hasPort ? hostPort : hostPort + ":443";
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
    std::map<std::string, std::string> pins;
    if (!ReadPins(path, &pins)) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "peer %s refused: pin file %s cannot be read", peer.c_str(), path.c_str());
        return SARVO_ERR;
    }
    std::string fingerprint = Hex(sha256, 32);
    auto found = pins.find(peer);
    if (found == pins.end()) {
        pins[peer] = fingerprint;
        if (!WritePins(path, pins)) {
            SARVO_LOG_DATA(SARVO_LOG_ERR, "peer %s refused: pin file %s cannot be written", peer.c_str(),
                           path.c_str());
            return SARVO_ERR;
        }
        SARVO_LOG_DATA(SARVO_LOG_WAR, "peer %s certificate pinned on first use, sha256 %s", peer.c_str(),
                       fingerprint.c_str());
        return SARVO_OK;
    }
    if (found->second == fingerprint) return SARVO_OK;
    SARVO_LOG_DATA(SARVO_LOG_ERR,
                   "peer %s refused: its certificate (sha256 %s) differs from the one pinned (sha256 %s); remove its "
                   "line from %s if the peer's certificate was really replaced",
                   peer.c_str(), fingerprint.c_str(), found->second.c_str(), path.c_str());
    return SARVO_ERR_PEER_CERT;
}

uint32_t SarvoTrustCreateSession(CHttpsClient* client) {
    if (client == nullptr) return SARVO_ERR;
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
