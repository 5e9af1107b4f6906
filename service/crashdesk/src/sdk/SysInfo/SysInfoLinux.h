#pragma once
// The Linux sources of the system-information collectors: management objects from /sys and the network
// interfaces, and the cameras' names from video4linux.
#include <string>
#include <vector>

#include "SysInfo.h"

// Answers the classes the collectors query: Win32_VideoController (the /sys/class/drm cards, named from the PCI
// id list where one is installed) and Win32_NetworkAdapterConfiguration (interfaces other than loopback holding an
// address). Another class is a failed query. sysRoot prefixes every file read (empty: the real system).
class LinuxWmiServices : public IWmiServices {
public:
    explicit LinuxWmiServices(std::string sysRoot = std::string()) : root_(std::move(sysRoot)) {}
    std::vector<std::unique_ptr<IWmiObject>> Query(const std::wstring& wql) override;
    bool Execute(const std::wstring& wql, std::vector<std::unique_ptr<IWmiObject>>& objects) override;

private:
    std::string root_;
};

// The names of the video4linux devices in device order; true also when there are none.
bool LinuxCameraNames(std::vector<std::wstring>& names, const std::string& sysRoot = std::string());

// Installs the Linux sources and the collectors built so far for CollectInfo.
void InstallLinuxSysInfo();
