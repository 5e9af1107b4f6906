// VKConfig.ini: the reader's line rules and the typed settings with their defaults.
#include "plumet/Profile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "brinx/base/base_func.h"
#include "plumet/VKUtil.h"
#include "privatefiles/private_files.h"

#ifndef PLUMET_YELT_DEFAULT_ADDRESS
// A build may supply its own address; it serves both as the constructor's initial value and as the
// default when the setting is absent.
#define PLUMET_YELT_DEFAULT_ADDRESS ""
#endif

namespace {

constexpr size_t kLineBuffer = 512;
constexpr const char* kConfigName = "VKConfig.ini";

// Created on first use and kept for the life of the process, because gProfile holds on to a
// pointer to it after loading.
CIniFileAdapter& GlobalAdapter() {
    static CIniFileAdapter adapter;
    return adapter;
}

std::string SupportFile(const std::string& name) {
    return std::string(brinx::getApplicationSupportPath().c_str()) + "/" + name;
}

// Unlocks on each way out of a scope, including the return from inside the loop in findItem.
class Locked {
public:
    explicit Locked(pthread_mutex_t* m) : m_(m) { QX_MutexLock(m_); }
    ~Locked() { QX_MutexUnlock(m_); }

private:
    pthread_mutex_t* m_;
};

}  // namespace

// Null is a constant initial value, so it is in place before gProfile's constructor runs and
// cannot overwrite the mutex created there.
pthread_mutex_t* g_mDataCaptureMutex = nullptr;
Profile gProfile;

CIniFileAdapter::CIniFileAdapter() : mutex_(QX_MutexCreate()) {}

CIniFileAdapter::~CIniFileAdapter() {
    // Must come before the mutex is freed, since removeAll locks it.
    removeAll();
    QX_MutexFree(mutex_);
}

// The load result is not needed: if the file cannot be opened the list is empty, and the settings
// below take their defaults.
void CIniFileAdapter::LoadConfigFile() {
    GlobalAdapter().LoadIniFile(kConfigName);
    gProfile.ReadVKConfigIniFile(&GlobalAdapter());
}

// A space is not white here. Values may therefore contain spaces, and spaces around an equals sign
// stay part of the key and the value.
const char* CIniFileAdapter::skipWhite(const char* p) {
    if (p == nullptr) return nullptr;
    while (*p == '\t' || *p == '\n' || *p == '\r') ++p;
    return p;
}

const char* CIniFileAdapter::findChar(const char* p, char c) {
    if (p == nullptr) return nullptr;
    while (*p != '\0' && *p != c) ++p;
    return p;
}

const char* CIniFileAdapter::findWhite(const char* p) {
    if (p == nullptr) return nullptr;
    while (*p != '\0' && *p != '\t' && *p != '\n' && *p != '\r') ++p;
    return p;
}

// The section is the caller's variable, so a heading applies to the lines after it until the next
// one. Comments, lines without an equals sign and lines with an empty key add nothing.
void CIniFileAdapter::ParseLine(const char* line, std::string& section) {
    const char* p = skipWhite(line);
    if (*p == '\0' || *p == '#' || *p == ';') return;
    if (*p == '[') {
        // A section line without its closing bracket names the rest of the line; "[]" changes nothing.
        const char* end = p + 1;
        while (*end != '\0' && *end != ']' && *end != '\r' && *end != '\n') ++end;
        if (end > p + 1) section.assign(p + 1, end);
        return;
    }
    const char* eq = findChar(p, '=');
    // findChar stops at the terminator when there is no match, so the character itself has to be
    // checked.
    if (*eq != '=' || eq == p) return;
    const char* after = eq + 1;
    if (*after == '\0' || *after == '\n' || (*after == '\r' && after[1] == '\n' && after[2] == '\0') ||
        (*after == '\r' && after[1] == '\0')) {
        return;  // nothing after the equals sign
    }
    const char* value = skipWhite(after);
    // The value ends at the first tab or line end: "group-port=13333", a tab and a remark store
    // just 13333.
    add(section, std::string(p, eq), std::string(value, findWhite(value)));
}

int32_t CIniFileAdapter::LoadIniFile(const std::string& name) {
    if (name.empty()) return -1;
    return LoadIniFileAt(SupportFile(name));
}

int32_t CIniFileAdapter::LoadIniFileAt(const std::string& path) {
    if (path.empty()) return -1;
    // Without a slash, find_last_of gives npos, and adding 1 wraps to 0, so the whole path is the
    // name.
    fileName_ = path.substr(path.find_last_of('/') + 1);
    // The old items go before the file is opened, so a failed load leaves an empty list and not
    // the previous settings.
    removeAll();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        std::fprintf(stderr, "Error path %s\nError opening %s for loading.\n", path.c_str(), fileName_.c_str());
        return -1;
    }
    std::string section;
    char buf[kLineBuffer];
    while (std::fgets(buf, sizeof(buf), f) != nullptr) {
        size_t len = std::strlen(buf);
        // A line longer than the buffer: its first 511 characters count, the rest is read and dropped.
        if (len == sizeof(buf) - 1 && buf[len - 1] != '\n') {
            int c;
            while ((c = std::fgetc(f)) != EOF && c != '\n') {
            }
        }
        ParseLine(buf, section);
    }
    std::fclose(f);
    return 0;
}

// The first match wins, so of two lines with the same section and key the earlier counts. The lock
// covers only the search; the returned item belongs to the list and lives until removeAll.
const CIniFileAdapter::Item* CIniFileAdapter::findItem(const std::string& section, const std::string& key) {
    Locked lock(mutex_);
    for (const Item* item : items_) {
        if (item->section == section && item->key == key) return item;
    }
    return nullptr;
}

std::string CIniFileAdapter::getString(const std::string& section, const std::string& key, const std::string& def) {
    const Item* item = findItem(section, key);
    return item != nullptr ? item->value : def;
}

// The default applies only when the key is missing. A value that does not start with a number
// gives 0, and "100ms" gives 100.
long CIniFileAdapter::getInt(const std::string& section, const std::string& key, long def) {
    const Item* item = findItem(section, key);
    if (item == nullptr) return def;
    errno = 0;
    return std::strtol(item->value.c_str(), nullptr, 10);
}

uint16_t CIniFileAdapter::getShort(const std::string& section, const std::string& key, uint16_t def) {
    const Item* item = findItem(section, key);
    if (item == nullptr) return def;
    return static_cast<uint16_t>(std::atoi(item->value.c_str()));
}

void CIniFileAdapter::add(const std::string& section, const std::string& key, const std::string& value) {
    Locked lock(mutex_);
    items_.push_back(new Item{section, key, value});
}

void CIniFileAdapter::removeAll() {
    Locked lock(mutex_);
    for (Item* item : items_) delete item;
    items_.clear();
}

size_t CIniFileAdapter::size() {
    Locked lock(mutex_);
    return items_.size();
}

Profile::Profile() {
    yeltAddress = PLUMET_YELT_DEFAULT_ADDRESS;
    // Made with the process's settings when the library loads (no log line: the log may not exist yet, and at
    // unload log4cpp may be gone already).
    if (this == &gProfile) g_mDataCaptureMutex = QX_MutexCreate();
}

Profile::~Profile() {
    if (this != &gProfile) return;
    QX_MutexFree(g_mDataCaptureMutex);
    g_mDataCaptureMutex = nullptr;
}

void Profile::SetCfgFilePath(CIniFileAdapter* a) {
    adapter = a;
    fileName = a != nullptr ? a->fileName() : std::string();
}

// The readers below use the adapter without a check, so they rely on this null test. With null,
// the settings keep the values they had.
void Profile::ReadVKConfigIniFile(CIniFileAdapter* a) {
    SetCfgFilePath(a);
    if (a == nullptr) return;
    ReadAllSystemItems();
    ReadAllConnectionItems();
    ReadAllYeltItems();
}

void Profile::ReadAllSystemItems() {
    // Only 1 turns this on; any other number counts as off.
    hideWindowAfterShare = adapter->getInt("SYSTEM", "hide-window-after-share", 0) == 1;
    closeButtonAction = static_cast<int32_t>(adapter->getInt("SYSTEM", "close-button-action", 1));
}

void Profile::ReadAllConnectionItems() {
    multicastIpv4Address = adapter->getString("CONNECTION", "multicast-ipv4-address", "224.8.8.1");
    broadcastIpv4Address = adapter->getString("CONNECTION", "broadcast-ipv4-address", "255.255.255.255");
    multicastIpv6Address = adapter->getString("CONNECTION", "multicast-ipv6-address", "ff16::1");
    groupPort = static_cast<int32_t>(adapter->getInt("CONNECTION", "group-port", 13333));
    searchMaxTerminalNum = static_cast<int32_t>(adapter->getInt("CONNECTION", "search-max-terminal-num", 100));
    searchOverTime = static_cast<int32_t>(adapter->getInt("CONNECTION", "search-over-time", 3000));
    multicastIpType = static_cast<int32_t>(adapter->getInt("CONNECTION", "multicast-ip-type", 0));
    broadcastIpType = static_cast<int32_t>(adapter->getInt("CONNECTION", "broadcast-ip-type", 0));
    tcpPort = static_cast<int32_t>(adapter->getInt("CONNECTION", "tcp-port", 4999));
    httpsPort = static_cast<int32_t>(adapter->getInt("CONNECTION", "https-port", 443));
    compatibleTcpPort = static_cast<int32_t>(adapter->getInt("CONNECTION", "compatible-tcp-port", 4999));
    compatibleHttpsPort = static_cast<int32_t>(adapter->getInt("CONNECTION", "compatible-https-port", 443));
    bandwidth = static_cast<int32_t>(adapter->getInt("CONNECTION", "default-bandwidth", 4096));
    // Written back even when it came from the default, so the key is present in the file for later
    // editing. A failed write does not affect the value in use.
    SaveConfgData("CONNECTION", "default-bandwidth", std::to_string(bandwidth));
}

void Profile::ReadAllYeltItems() {
    yeltAddress = adapter->getString("YELT", "yelt-address", PLUMET_YELT_DEFAULT_ADDRESS);
    // The port is kept as text, unlike the connection ports above.
    yeltPort = adapter->getString("YELT", "yelt-port", "8544");
    yeltUnicode = adapter->getString("YELT", "yelt-unicode", "");
}

// Writes only to the file: neither the adapter's list nor the fields of this object change, so a
// new value shows up at the next load. The target is VKConfig.ini in the support folder, whichever
// file the adapter had read.
bool Profile::SaveConfgData(const std::string& section, const std::string& key, const std::string& value) const {
    // A first start has no support folder yet; the writer creates the file, not its folder.
    privatefiles::MakeFolders(brinx::getApplicationSupportPath().str());
    return brinx::writeStringToIniFileWithSection(section, key, value, SupportFile(kConfigName));
}
