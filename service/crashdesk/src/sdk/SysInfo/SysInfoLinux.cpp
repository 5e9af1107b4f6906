#include "SysInfoLinux.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "AudioInfo.h"
#include "IEInfo.h"
#include "NetworkInfo.h"
#include "OSInfo.h"
#include "Vexalo/FString.h"
#include "VideoInfo.h"

namespace {

namespace fs = std::filesystem;

class PropertyBag : public IWmiObject {
public:
    std::map<std::wstring, WmiValue> values;
    void Set(const wchar_t* name, const std::string& utf8) {
        values[name] = {WmiValue::String, Vexalo::FString::Utf8ToWide(utf8), 0};
    }
    bool Get(const wchar_t* property, WmiValue& value) const override {
        auto it = values.find(property);
        if (it == values.end()) return false;
        value = it->second;
        return true;
    }
};

// The first line of a small file, without its line end; empty when it cannot be read.
std::string firstLine(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) return std::string();
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

// The entries of a folder whose names are prefix followed by a number, in numeric order.
std::vector<fs::path> numbered(const fs::path& folder, const std::string& prefix) {
    std::vector<std::pair<unsigned long, fs::path>> found;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string digits = name.substr(prefix.size());
        if (digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        found.emplace_back(std::stoul(digits), it->path());
    }
    std::sort(found.begin(), found.end());
    std::vector<fs::path> out;
    for (auto& f : found) out.push_back(f.second);
    return out;
}

// Vendor and device names from the PCI id list; empty where it has none.
void pciNames(const std::string& root, const std::string& vendor, const std::string& device, std::string& vendorName,
              std::string& deviceName) {
    for (const char* list : {"/usr/share/misc/pci.ids", "/usr/share/hwdata/pci.ids"}) {
        std::ifstream in(root + list);
        if (!in) continue;
        std::string line;
        bool inVendor = false;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            if (line[0] != '\t') {
                if (inVendor) break;
                if (line.size() > 6 && line.compare(0, 4, vendor) == 0 && line[4] == ' ') {
                    inVendor = true;
                    vendorName = Vexalo::FString::Trim(line.substr(4));
                }
            } else if (inVendor && line.size() > 7 && line[1] != '\t' && line.compare(1, 4, device) == 0 &&
                       line[5] == ' ') {
                deviceName = Vexalo::FString::Trim(line.substr(5));
                break;
            }
        }
        return;
    }
}

// "0x8086" as "8086".
std::string pciId(const std::string& text) {
    std::string id = Vexalo::FString::ToLower(text);
    if (id.compare(0, 2, "0x") == 0) id = id.substr(2);
    return id;
}

std::vector<std::unique_ptr<IWmiObject>> videoControllers(const std::string& root) {
    std::vector<std::unique_ptr<IWmiObject>> out;
    for (const fs::path& card : numbered(root + "/sys/class/drm", "card")) {
        auto bag = std::make_unique<PropertyBag>();
        const fs::path device = card / "device";
        std::error_code error;
        const fs::path driverLink = fs::read_symlink(device / "driver", error);
        const std::string driver = error ? std::string() : driverLink.filename().string();
        const std::string vendor = pciId(firstLine(device / "vendor"));
        const std::string model = pciId(firstLine(device / "device"));
        std::string vendorName, modelName;
        if (!vendor.empty()) pciNames(root, vendor, model, vendorName, modelName);
        if (!modelName.empty())
            bag->Set(L"Name", modelName);
        else if (!vendor.empty())
            bag->Set(L"Name", "PCI " + vendor + ":" + model);
        else
            bag->Set(L"Name", driver.empty() ? card.filename().string() : driver);
        if (!vendorName.empty())
            bag->Set(L"AdapterCompatibility", vendorName);
        else if (!vendor.empty())
            bag->Set(L"AdapterCompatibility", vendor);
        // A card with a bound driver works; without one it cannot be used.
        bag->Set(L"Status", driver.empty() ? "No driver" : "OK");
        if (!driver.empty()) {
            std::string version = firstLine(root + "/sys/module/" + driver + "/version");
            if (version.empty()) {
                utsname name{};
                if (::uname(&name) == 0) version = name.release;
            }
            bag->Set(L"DriverVersion", driver + " " + version);
        }
        out.push_back(std::move(bag));
    }
    return out;
}

std::vector<std::unique_ptr<IWmiObject>> ipAdapters() {
    std::vector<std::unique_ptr<IWmiObject>> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return out;
    std::vector<std::pair<std::string, std::string>> adapters;  // name, addresses
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || (a->ifa_flags & IFF_LOOPBACK)) continue;
        const int family = a->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        char text[INET6_ADDRSTRLEN] = {};
        const void* address = family == AF_INET
                                  ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr)
                                  : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(a->ifa_addr)->sin6_addr);
        ::inet_ntop(family, address, text, sizeof text);
        auto it = std::find_if(adapters.begin(), adapters.end(), [&](const auto& x) { return x.first == a->ifa_name; });
        if (it == adapters.end()) {
            adapters.emplace_back(a->ifa_name, text);
        } else {
            it->second += std::string(", ") + text;
        }
    }
    ::freeifaddrs(list);
    for (const auto& adapter : adapters) {
        auto bag = std::make_unique<PropertyBag>();
        bag->Set(L"Description", adapter.first);
        bag->Set(L"IPAddress", adapter.second);
        out.push_back(std::move(bag));
    }
    return out;
}

// KEY=value lines of os-release, quotes removed.
std::map<std::string, std::string> osRelease(const std::string& root) {
    std::map<std::string, std::string> out;
    std::ifstream in(root + "/etc/os-release");
    if (!in) in.open(root + "/usr/lib/os-release");
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos || line[0] == '#') continue;
        std::string value = line.substr(eq + 1);
        if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
            value = value.substr(1, value.size() - 2);
        out[line.substr(0, eq)] = value;
    }
    return out;
}

// "Key:   value" fields of a /proc file ("key : value" in cpuinfo), in file order.
std::vector<std::pair<std::string, std::string>> procFields(const std::string& path) {
    std::vector<std::pair<std::string, std::string>> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        out.emplace_back(Vexalo::FString::Trim(line.substr(0, colon)), Vexalo::FString::Trim(line.substr(colon + 1)));
    }
    return out;
}

std::string field(const std::vector<std::pair<std::string, std::string>>& fields, const std::string& key) {
    for (const auto& f : fields)
        if (f.first == key) return f.second;
    return std::string();
}

// The number of "kB" in a meminfo value.
std::string kilobytes(const std::string& value) { return value.substr(0, value.find(' ')); }

std::string localeName() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return "C";
}

std::vector<std::unique_ptr<IWmiObject>> operatingSystems(const std::string& root) {
    std::map<std::string, std::string> release = osRelease(root);
    auto bag = std::make_unique<PropertyBag>();
    bag->Set(L"Caption", release.count("PRETTY_NAME") ? release["PRETTY_NAME"] : "Linux");
    bag->values[L"CSDVersion"] = WmiValue();
    if (release.count("NAME")) bag->Set(L"Manufacturer", release["NAME"]);
    bag->Set(L"OSLanguage", localeName());
    const auto meminfo = procFields(root + "/proc/meminfo");
    const std::string total = kilobytes(field(meminfo, "SwapTotal"));
    const std::string free = kilobytes(field(meminfo, "SwapFree"));
    if (!total.empty()) bag->Set(L"SizeStoredInPagingFiles", total);
    if (!free.empty()) bag->Set(L"FreeSpaceInPagingFiles", free);
    std::vector<std::unique_ptr<IWmiObject>> out;
    out.push_back(std::move(bag));
    return out;
}

// Busy and total ticks of each processor ("cpuN" lines of /proc/stat).
std::vector<std::pair<uint64_t, uint64_t>> cpuTicks(const std::string& root) {
    std::vector<std::pair<uint64_t, uint64_t>> out;
    std::ifstream in(root + "/proc/stat");
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 3, "cpu") != 0 || line.size() < 4 || line[3] < '0' || line[3] > '9') continue;
        std::istringstream fields(line.substr(line.find(' ')));
        uint64_t value = 0, total = 0, idle = 0;
        for (int i = 0; fields >> value; ++i) {
            total += value;
            if (i == 3 || i == 4) idle += value;  // idle and iowait
        }
        out.emplace_back(total - idle, total);
    }
    return out;
}

std::vector<std::unique_ptr<IWmiObject>> processors(const std::string& root) {
    const auto before = cpuTicks(root);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto after = cpuTicks(root);
    std::vector<std::unique_ptr<IWmiObject>> out;
    for (size_t i = 0; i < after.size(); ++i) {
        auto bag = std::make_unique<PropertyBag>();
        const uint64_t busy = i < before.size() ? after[i].first - before[i].first : 0;
        const uint64_t total = i < before.size() ? after[i].second - before[i].second : 0;
        bag->values[L"LoadPercentage"] = {WmiValue::Int32, L"", total ? static_cast<int32_t>(busy * 100 / total) : 0};
        out.push_back(std::move(bag));
    }
    return out;
}

// The device mounted at "/".
std::string rootDevice(const std::string& root) {
    std::ifstream in(root + "/proc/self/mounts");
    std::string device, mountPoint, rest, found;
    while (in >> device >> mountPoint && std::getline(in, rest))
        if (mountPoint == "/") found = device;
    return found;
}

// The cards of /proc/asound/cards: " 0 [PCH            ]: HDA-Intel - HDA Intel PCH" gives card 0 named
// "HDA Intel PCH".
std::vector<std::pair<int, std::string>> soundCards(const std::string& root) {
    std::vector<std::pair<int, std::string>> out;
    std::ifstream in(root + "/proc/asound/cards");
    std::string line;
    while (std::getline(in, line)) {
        const size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos || line[first] < '0' || line[first] > '9') continue;
        const size_t bracket = line.find("]: ", first);
        if (bracket == std::string::npos) continue;
        const size_t dash = line.find(" - ", bracket);
        const std::string name =
            Vexalo::FString::Trim(dash == std::string::npos ? line.substr(bracket + 3) : line.substr(dash + 3));
        out.emplace_back(std::atoi(line.c_str() + first), name);
    }
    return out;
}

std::vector<std::unique_ptr<IWmiObject>> soundDevices(const std::string& root) {
    std::vector<std::unique_ptr<IWmiObject>> out;
    for (const auto& card : soundCards(root)) {
        auto bag = std::make_unique<PropertyBag>();
        bag->Set(L"Name", card.second);
        const std::string device = root + "/sys/class/sound/card" + std::to_string(card.first) + "/device/";
        const std::string vendor = pciId(firstLine(device + "vendor"));
        std::string vendorName, modelName;
        if (!vendor.empty()) pciNames(root, vendor, pciId(firstLine(device + "device")), vendorName, modelName);
        if (!vendorName.empty()) bag->Set(L"Manufacturer", vendorName);
        // A listed card has its driver loaded.
        bag->values[L"StatusInfo"] = {WmiValue::Int32, L"", 3};
        out.push_back(std::move(bag));
    }
    return out;
}

// The first number after "Volume:" and a channel name ("Volume: front-left: 32768 /  50% / ...").
bool pactlVolume(const std::wstring& text, uint32_t& value) {
    const size_t label = text.find(L"Volume:");
    if (label == std::wstring::npos) return false;
    const size_t colon = text.find(L':', label + 7);
    if (colon == std::wstring::npos) return false;
    size_t i = text.find_first_not_of(L' ', colon + 1);
    if (i == std::wstring::npos || text[i] < L'0' || text[i] > L'9') return false;
    uint64_t number = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9' && number <= 0xFFFFFFFFu; ++i)
        number = number * 10 + static_cast<uint64_t>(text[i] - L'0');
    if (number > 0xFFFFFFFFu) return false;
    value = static_cast<uint32_t>(number);
    return true;
}

// "Mute: yes" or "Mute: no".
bool pactlMute(const std::wstring& text, uint32_t& value) {
    if (text.find(L"Mute: yes") != std::wstring::npos) {
        value = 1;
        return true;
    }
    if (text.find(L"Mute: no") != std::wstring::npos) {
        value = 0;
        return true;
    }
    return false;
}

MixerLine pactlLine(const wchar_t* kind, const wchar_t* device) {
    MixerLine line;
    const std::wstring volume = CSysInfo::RunCommand(std::wstring(L"pactl get-") + kind + L"-volume " + device);
    const std::wstring mute = CSysInfo::RunCommand(std::wstring(L"pactl get-") + kind + L"-mute " + device);
    line.found = !volume.empty() || !mute.empty();
    line.volume.maximum = 65536;  // the server's full volume
    line.volume.ok = pactlVolume(volume, line.volume.value);
    line.mute.maximum = 1;
    line.mute.ok = pactlMute(mute, line.mute.value);
    return line;
}

bool names(const std::wstring& wql, const wchar_t* className) {
    return wql.find(std::wstring(L"FROM ") + className) != std::wstring::npos;
}

}  // namespace

std::vector<std::unique_ptr<IWmiObject>> LinuxWmiServices::Query(const std::wstring& wql) {
    std::vector<std::unique_ptr<IWmiObject>> objects;
    Execute(wql, objects);
    return objects;
}

bool LinuxWmiServices::Execute(const std::wstring& wql, std::vector<std::unique_ptr<IWmiObject>>& objects) {
    objects.clear();
    if (names(wql, L"Win32_VideoController")) {
        objects = videoControllers(root_);
        return true;
    }
    if (names(wql, L"Win32_SoundDevice")) {
        objects = soundDevices(root_);
        return true;
    }
    if (names(wql, L"Win32_OperatingSystem")) {
        objects = operatingSystems(root_);
        return true;
    }
    if (names(wql, L"Win32_Processor")) {
        objects = processors(root_);
        return true;
    }
    if (names(wql, L"Win32_NetworkAdapterConfiguration")) {
        objects = ipAdapters();
        return true;
    }
    return false;
}

bool LinuxCpuNames(std::vector<std::wstring>& names, const std::string& sysRoot) {
    names.clear();
    std::ifstream in(sysRoot + "/proc/cpuinfo");
    if (!in) return false;
    in.close();
    for (const auto& f : procFields(sysRoot + "/proc/cpuinfo"))
        if (f.first == "model name") names.push_back(Vexalo::FString::Utf8ToWide(f.second));
    return true;
}

std::wstring LinuxSystemSummary(const std::string& sysRoot) {
    std::map<std::string, std::string> release = osRelease(sysRoot);
    utsname system{};
    ::uname(&system);
    const std::string dmi = sysRoot + "/sys/class/dmi/id/";
    std::string text = "\r\n";
    auto line = [&text](const std::string& label, const std::string& value) {
        text += label + std::string(label.size() < 27 ? 27 - label.size() : 1, ' ') + value + "\r\n";
    };
    line("Host Name:", system.nodename);
    line("OS Name:", release.count("PRETTY_NAME") ? release["PRETTY_NAME"] : system.sysname);
    line("OS Version:", (release.count("VERSION") ? release["VERSION"] + ", " : std::string()) + system.sysname +
                            " " + system.release);
    line("OS Manufacturer:", release["NAME"]);
    line("System Manufacturer:", firstLine(dmi + "sys_vendor"));
    line("System Model:", firstLine(dmi + "product_name"));
    line("System Type:", system.machine);
    std::vector<std::wstring> cpus;
    LinuxCpuNames(cpus, sysRoot);
    line("Processor(s):", std::to_string(cpus.size()) + " Processor(s) Installed.");
    for (size_t i = 0; i < cpus.size(); ++i) {
        char number[32];
        std::snprintf(number, sizeof number, "[%02zu]: ", i + 1);
        text += std::string(27, ' ') + number + Vexalo::FString::WideToUtf8(cpus[i]) + "\r\n";
    }
    const std::string biosVendor = firstLine(dmi + "bios_vendor");
    const std::string biosVersion = firstLine(dmi + "bios_version");
    const std::string biosDate = firstLine(dmi + "bios_date");
    line("BIOS Version:", biosVendor + (biosVersion.empty() ? "" : " " + biosVersion) +
                              (biosDate.empty() ? "" : ", " + biosDate));
    line("Boot Device:", rootDevice(sysRoot));
    line("System Locale:", localeName());
    const auto meminfo = procFields(sysRoot + "/proc/meminfo");
    const std::string memory = kilobytes(field(meminfo, "MemTotal"));
    if (!memory.empty()) line("Total Physical Memory:", std::to_string((std::stoull("0" + memory) + 1023) / 1024) + " MB");
    char domain[256] = {};
    if (::getdomainname(domain, sizeof domain - 1) == 0 && domain[0] && std::string(domain) != "(none)")
        line("Domain:", domain);
    return Vexalo::FString::Utf8ToWide(text);
}

AudioDriverLookup LinuxAudioDriverVersion(const std::wstring& name, std::wstring& version, const std::string& sysRoot) {
    const std::string wanted = Vexalo::FString::WideToUtf8(name);
    bool listed = false;
    for (const auto& card : soundCards(sysRoot)) listed = listed || card.second == wanted;
    if (!listed) return AudioDriverLookup::NotFound;
    // "Advanced Linux Sound Architecture Driver Version k6.1.0-18-amd64."
    std::string text = firstLine(sysRoot + "/proc/asound/version");
    const size_t at = text.find("Version ");
    if (at == std::string::npos) return AudioDriverLookup::NoVersion;
    text = text.substr(at + 8);
    if (!text.empty() && text.back() == '.') text.pop_back();
    version = Vexalo::FString::Utf8ToWide(text);
    return AudioDriverLookup::Found;
}

bool LinuxAudioVolumes::GetVersion(uint32_t& major, uint32_t& minor) {
    major = 0;
    minor = 0;
    return true;
}

bool LinuxAudioVolumes::GetEndpoints(std::vector<AudioEndpoint>& endpoints) {
    endpoints.clear();
    return false;
}

std::vector<MixerDevice> LinuxAudioVolumes::GetMixers() {
    MixerDevice server;
    server.speaker = pactlLine(L"sink", L"@DEFAULT_SINK@");
    server.microphone = pactlLine(L"source", L"@DEFAULT_SOURCE@");
    server.opened = true;
    if (!server.speaker.found && !server.microphone.found) return {};
    return {server};
}

namespace {

std::string environment(const char* lower, const char* upper) {
    for (const char* name : {lower, upper}) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return std::string();
}

// A proxy address without the user name and password it may carry.
std::string withoutCredentials(const std::string& address) {
    const size_t scheme = address.find("://");
    const size_t hostFrom = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t at = address.rfind('@');
    const size_t pathFrom = address.find('/', hostFrom);
    if (at == std::string::npos || at < hostFrom || (pathFrom != std::string::npos && at > pathFrom)) return address;
    return address.substr(0, hostFrom) + address.substr(at + 1);
}

}  // namespace

bool LinuxBrowserSettings::InternetSettings(std::vector<BrowserValue>& values) {
    values.clear();
    std::string proxy = environment("https_proxy", "HTTPS_PROXY");
    if (proxy.empty()) proxy = environment("http_proxy", "HTTP_PROXY");
    BrowserValue enable{L"ProxyEnable", true, L"", proxy.empty() ? 0u : 1u};
    values.push_back(enable);
    if (!proxy.empty())
        values.push_back({L"ProxyServer", false, Vexalo::FString::Utf8ToWide(withoutCredentials(proxy)), 0});
    const std::string exceptions = environment("no_proxy", "NO_PROXY");
    if (!exceptions.empty()) values.push_back({L"ProxyOverride", false, Vexalo::FString::Utf8ToWide(exceptions), 0});
    return true;
}

bool LinuxBrowserSettings::HelperObjects(std::vector<std::wstring>& classIds) {
    classIds.clear();
    return true;
}

bool LinuxBrowserSettings::Extensions(std::vector<std::wstring>& keys) {
    keys.clear();
    return true;
}

bool LinuxBrowserSettings::ExtensionValues(const std::wstring&, std::vector<BrowserValue>& values) {
    values.clear();
    return false;
}

bool LinuxBrowserSettings::Toolbars(std::vector<std::wstring>& classIds) {
    classIds.clear();
    return true;
}

bool LinuxBrowserSettings::ClassName(const std::wstring&, bool& hasName, std::wstring& name) {
    hasName = false;
    name.clear();
    return false;
}

bool LinuxCameraNames(std::vector<std::wstring>& names, const std::string& sysRoot) {
    names.clear();
    for (const fs::path& device : numbered(sysRoot + "/sys/class/video4linux", "video")) {
        // A camera may register more nodes (metadata); its first one stands for it.
        const std::string index = firstLine(device / "index");
        if (!index.empty() && index != "0") continue;
        const std::string name = firstLine(device / "name");
        if (!name.empty()) names.push_back(Vexalo::FString::Utf8ToWide(name));
    }
    return true;
}

void InstallLinuxSysInfo() {
    SetWmiProvider([] { return std::make_shared<LinuxWmiServices>(); });
    SetCameraProvider([](std::vector<std::wstring>& names) { return LinuxCameraNames(names); });
    SetOsSummaryProvider([] { return LinuxSystemSummary(); });
    SetCpuNameProvider([](std::vector<std::wstring>& names) { return LinuxCpuNames(names); });
    SetAudioDriverVersionProvider(
        [](const std::wstring& name, std::wstring& version) { return LinuxAudioDriverVersion(name, version); });
    SetAudioVolumes([] { return std::make_shared<LinuxAudioVolumes>(); });
    SetBrowserSettings([] { return std::make_shared<LinuxBrowserSettings>(); });
    SysInfoCollectors collectors = GetSysInfoCollectors();
    collectors.browser = [] { return std::make_unique<CIEInfo>(); };
    collectors.audio = [] { return std::make_unique<CAuioInfo>(); };
    collectors.os = [](bool summary) {
        auto collector = std::make_unique<COsInfo>();
        collector->m_bSysInfoCmd = summary;
        return collector;
    };
    collectors.video = [] { return std::make_unique<CVideoInfo>(); };
    collectors.network = [] { return std::make_unique<CNetWorkInfo>(); };
    SetSysInfoCollectors(std::move(collectors));
}
