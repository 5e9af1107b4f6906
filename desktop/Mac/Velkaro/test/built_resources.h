#pragma once
// The tests read the program's resources as the build put them (<build>/out/Resources), in English.
#include <cstdlib>
#include <string>

#include "velkaro_ui/appkit/strings.h"

inline std::string BuiltResourceFolder() {
    const char* build = std::getenv("VELKARO_BUILD_DIR");
    return std::string(build && *build ? build : ".") + "/out/Resources";
}

// Points the main bundle at the built resources and the language at English; undone when it goes.
class BuiltResources {
public:
    BuiltResources() {
        appkit::SetMainBundleResourceFolder(BuiltResourceFolder());
        appkit::SetLanguageOverride("en");
    }
    ~BuiltResources() {
        appkit::SetMainBundleResourceFolder("");
        appkit::SetLanguageOverride("");
    }
    BuiltResources(const BuiltResources&) = delete;
    BuiltResources& operator=(const BuiltResources&) = delete;
};
