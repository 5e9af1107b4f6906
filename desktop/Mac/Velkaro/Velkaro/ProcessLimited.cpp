#include "ProcessLimited.h"

const char* const kProcessAppName = "APPNAME";
const char* const kProcessAppProcessId = "APPPROCESSID";
const char* const kProcessAppBundleIdentifier = "APPBUNDLEIDENTIFIER";

std::vector<appkit::Dictionary> ProcessLimited::getAllProcessArry(const appkit::Application& app) {
    std::vector<appkit::Dictionary> list;
    for (const appkit::RunningApplication& running : app.runningApplications()) {
        appkit::Dictionary d;
        if (!running.localizedName.empty()) {
            d.set(kProcessAppName, running.localizedName);
            d.set(kProcessAppProcessId, std::to_string(running.processIdentifier));
            if (!running.bundleIdentifier.empty()) d.set(kProcessAppBundleIdentifier, running.bundleIdentifier);
        }
        list.push_back(std::move(d));
    }
    return list;
}

bool ProcessLimited::CheckProcessExist(const appkit::Application& app) {
    appkit::ProcessInfo* info = appkit::ProcessInfo::processInfo();
    return CheckProcessExist(getAllProcessArry(app), std::to_string(info->processIdentifier()), info->processName(),
                             appkit::BundleIdentifier());
}

bool ProcessLimited::CheckProcessExist(const std::vector<appkit::Dictionary>& processes, const std::string& processId,
                                       const std::string& processName, const std::string& bundleIdentifier) {
    for (const appkit::Dictionary& d : processes) {
        const std::string* identifier = d.get<std::string>(kProcessAppBundleIdentifier);
        const std::string* name = d.get<std::string>(kProcessAppName);
        const std::string* pid = d.get<std::string>(kProcessAppProcessId);
        if (!identifier || !name || !pid) continue;
        if (*identifier == bundleIdentifier && *name == processName && *pid != processId) return true;
    }
    return false;
}
