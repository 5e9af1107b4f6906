#pragma once
// The desktop's workspace service: opening an address in the user's browser.
#include <string>

#include "velkaro_ui/win_types.h"

namespace appkit {

// The one workspace object.
class VELKARO_UI_API Workspace {
public:
    static Workspace* sharedWorkspace();

    // Hands an http or https address with a host to the desktop's opener (ui::OpenUrl); false for any
    // other scheme, a malformed address, or when the opener refused it.
    bool openURL(const std::string& url);

private:
    Workspace() = default;
};

}  // namespace appkit
