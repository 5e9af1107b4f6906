#include "Manager/VKSystemInfo.h"

#include <algorithm>

#include "velkaro_ui/appkit/application.h"

int VKSystemInfo::systemVersion() {
    const appkit::OperatingSystemVersion v = appkit::ProcessInfo::processInfo()->operatingSystemVersion();
    return systemVersion(v.majorVersion, v.minorVersion);
}

int VKSystemInfo::systemVersion(int major, int minor) {
    if (major < 10) return 6;
    if (major > 10) return 13;
    return std::clamp(minor, 6, 13);
}
