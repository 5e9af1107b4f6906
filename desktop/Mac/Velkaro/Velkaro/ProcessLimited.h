#pragma once
// The single-instance rule over the application's list of running programs.
#include <optional>
#include <string>
#include <vector>

#include "velkaro_ui/appkit/application.h"
#include "velkaro_ui/appkit/notification.h"

// Keys of an entry of the process list (texts).
extern const char* const kProcessAppName;              // "APPNAME"
extern const char* const kProcessAppProcessId;         // "APPPROCESSID"
extern const char* const kProcessAppBundleIdentifier;  // "APPBUNDLEIDENTIFIER"

class ProcessLimited {
public:
    // One dictionary per running program in the application's order: its name, its process id as
    // decimal text and its bundle identifier. A program without a name gives an empty dictionary, one
    // without an identifier a dictionary without that entry.
    static std::vector<appkit::Dictionary> getAllProcessArry(const appkit::Application& app);
    // True when another process with this program's name and identifier runs.
    static bool CheckProcessExist(const appkit::Application& app);
    // The rule itself over a given list: the first entry with the same identifier and name and another
    // process id answers true; an entry lacking any of them never counts.
    static bool CheckProcessExist(const std::vector<appkit::Dictionary>& processes, const std::string& processId,
                                  const std::string& processName, const std::string& bundleIdentifier);
    // The process id of that other process, the first the rule finds (none when none runs).
    static std::optional<int> OtherProcessIdentifier(const appkit::Application& app);
    static std::optional<int> OtherProcessIdentifier(const std::vector<appkit::Dictionary>& processes,
                                                     const std::string& processId, const std::string& processName,
                                                     const std::string& bundleIdentifier);
};
