/*
 * Finds another running copy of this program. The application's running programs are first turned
 * into dictionaries of text, then one search compares identifier, name and process id with those
 * of the current process. Both CheckProcessExist forms only ask whether that search found an
 * entry, so the matching rule lives in one place.
 */
#include "ProcessLimited.h"

#include <cstdint>
#include <cstdlib>

const char* const kProcessAppName = "APPNAME";
const char* const kProcessAppProcessId = "APPPROCESSID";
const char* const kProcessAppBundleIdentifier = "APPBUNDLEIDENTIFIER";

std::vector<appkit::Dictionary> ProcessLimited::getAllProcessArry(const appkit::Application& app) {
    std::vector<appkit::Dictionary> list;
    for (const appkit::RunningApplication& running : app.runningApplications()) {
        appkit::Dictionary d;
        // The process id and identifier are recorded only under a name; a nameless program still
        // adds its empty dictionary, which the search later skips.
        if (!running.localizedName.empty()) {
            d.set(kProcessAppName, running.localizedName);
            d.set(kProcessAppProcessId, std::to_string(running.processIdentifier));
            if (!running.bundleIdentifier.empty()) d.set(kProcessAppBundleIdentifier, running.bundleIdentifier);
        }
        list.push_back(std::move(d));
    }
    return list;
}

bool ProcessLimited::CheckProcessExist(const appkit::Application& app) { return OtherProcessIdentifier(app).has_value(); }

bool ProcessLimited::CheckProcessExist(const std::vector<appkit::Dictionary>& processes, const std::string& processId,
                                       const std::string& processName, const std::string& bundleIdentifier) {
    return OtherProcessIdentifier(processes, processId, processName, bundleIdentifier).has_value();
}

std::optional<int> ProcessLimited::OtherProcessIdentifier(const appkit::Application& app) {
    appkit::ProcessInfo* info = appkit::ProcessInfo::processInfo();
    // The own process id is turned into decimal text because the list holds ids in that form and
    // the two are compared as strings.
    return OtherProcessIdentifier(getAllProcessArry(app), std::to_string(info->processIdentifier()),
                                  info->processName(), appkit::BundleIdentifier());
}

std::optional<int> ProcessLimited::OtherProcessIdentifier(const std::vector<appkit::Dictionary>& processes,
                                                          const std::string& processId, const std::string& processName,
                                                          const std::string& bundleIdentifier) {
    for (const appkit::Dictionary& d : processes) {
        const std::string* identifier = d.get<std::string>(kProcessAppBundleIdentifier);
        const std::string* name = d.get<std::string>(kProcessAppName);
        const std::string* pid = d.get<std::string>(kProcessAppProcessId);
        if (!identifier || !name || !pid) continue;
        // The id must differ, since the list can hold this very process, which matches on
        // identifier and name.
        if (*identifier == bundleIdentifier && *name == processName && *pid != processId) {
            // The list writes ids as decimal text; one that does not read as a number names no process to ask.
            char* end = nullptr;
            const long value = std::strtol(pid->c_str(), &end, 10);
            // "512" gives 512, while "12a" stops at the letter and gives 0. That 0 is still a
            // value, so CheckProcessExist answers true; callers wanting a process must test for 0
            // as well as for none.
            return end && *end == '\0' && value > 0 && value <= INT32_MAX ? std::optional<int>(static_cast<int>(value))
                                                                          : std::optional<int>(0);
        }
    }
    return std::nullopt;
}
