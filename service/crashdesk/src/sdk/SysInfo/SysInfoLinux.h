#pragma once
// The Linux sources of the system-information collectors: management objects from /sys and the network
// interfaces, and the cameras' names from video4linux.
#include <string>
#include <vector>

#include "AudioInfo.h"
#include "IEInfo.h"
#include "SysInfo.h"

// Answers the classes the collectors query: Win32_VideoController (the /sys/class/drm cards, named from the PCI
// id list where one is installed), Win32_NetworkAdapterConfiguration (interfaces other than loopback holding an
// address), Win32_SoundDevice (the cards of /proc/asound/cards, all enabled), Win32_OperatingSystem (/etc/os-release, the locale, swap from /proc/meminfo as the paging file) and
// Win32_Processor (one object per processor, its load over a 200 ms sample of /proc/stat). Another class is a
// failed query. sysRoot prefixes every file read (empty: the real system).
class LinuxWmiServices : public IWmiServices {
public:
    explicit LinuxWmiServices(std::string sysRoot = std::string()) : root_(std::move(sysRoot)) {}
    std::vector<std::unique_ptr<IWmiObject>> Query(const std::wstring& wql) override;
    bool Execute(const std::wstring& wql, std::vector<std::unique_ptr<IWmiObject>>& objects) override;

private:
    std::string root_;
};

// The system summary in the "systeminfo" shape (English labels, CR LF line ends) from os-release, uname, the
// DMI ids, /proc/cpuinfo, the root file system's device and the NIS domain.
std::wstring LinuxSystemSummary(const std::string& sysRoot = std::string());
// The processors' names from /proc/cpuinfo, one per processor; false when it cannot be read.
bool LinuxCpuNames(std::vector<std::wstring>& names, const std::string& sysRoot = std::string());

// Sound cards as Win32_SoundDevice objects come from /proc/asound/cards (see LinuxWmiServices).
// A sound card's driver version: the sound system's version from /proc/asound/version when the name is a listed
// card's; NotFound for another name.
AudioDriverLookup LinuxAudioDriverVersion(const std::wstring& name, std::wstring& version,
                                          const std::string& sysRoot = std::string());

// Volumes from the sound server through pactl: one mixer whose speaker line is the default sink and whose
// microphone line is the default source (0 to 65536 each); no mixer when no server answers. No end points and no
// system version of the kind the volume path is chosen by: the mixer path is always taken.
class LinuxAudioVolumes : public IAudioVolumes {
public:
    bool GetVersion(uint32_t& major, uint32_t& minor) override;
    bool GetEndpoints(std::vector<AudioEndpoint>& endpoints) override;
    std::vector<MixerDevice> GetMixers() override;
};

// The browser settings Linux has: no browser keys, so no user agent, helper objects, extensions or toolbars; the
// proxy from the environment (https_proxy, else http_proxy, any credentials in it left out; no_proxy as its
// exceptions).
class LinuxBrowserSettings : public IBrowserSettings {
public:
    bool InternetSettings(std::vector<BrowserValue>& values) override;
    bool HelperObjects(std::vector<std::wstring>& classIds) override;
    bool Extensions(std::vector<std::wstring>& keys) override;
    bool ExtensionValues(const std::wstring& key, std::vector<BrowserValue>& values) override;
    bool Toolbars(std::vector<std::wstring>& classIds) override;
    bool ClassName(const std::wstring& classId, bool& hasName, std::wstring& name) override;
};

// The names of the video4linux devices in device order; true also when there are none.
bool LinuxCameraNames(std::vector<std::wstring>& names, const std::string& sysRoot = std::string());

// Installs the Linux sources and the collectors built so far for CollectInfo.
void InstallLinuxSysInfo();
