#pragma once
// The tests read the program's resources as the build put them (<build>/out/Resources), in English.
#include <cstdlib>
#include <string>

#include "velkaro_ui/appkit/strings.h"

inline std::string BuiltResourceFolder() {
    const char* build = std::getenv("VELKARO_BUILD_DIR");
    return std::string(build && *build ? build : ".") + "/out/Resources";
}

// Points the main bundle at the built resources (or another folder) and the language at English; undone
// when it goes.
class BuiltResources {
public:
    explicit BuiltResources(const std::string& folder = BuiltResourceFolder()) {
        appkit::SetMainBundleResourceFolder(folder);
        appkit::SetLanguageOverride("en");
    }
    ~BuiltResources() {
        appkit::SetMainBundleResourceFolder("");
        appkit::SetLanguageOverride("");
    }
    BuiltResources(const BuiltResources&) = delete;
    BuiltResources& operator=(const BuiltResources&) = delete;
};
