#pragma once
// STAND-IN for the upgrade notice (see AlertWindowController.h).
#include <memory>
#include <string>

#include "View/Alert/AlertWindowController.h"

class UpgradeAlert : public AlertWindowController {
public:
    static std::shared_ptr<UpgradeAlert> authWithVersionName(const std::string& versionName, const std::string& url) {
        auto alert = std::make_shared<UpgradeAlert>();
        alert->versionName_ = versionName;
        alert->openUrl_ = url;
        return alert;
    }
    const std::string& versionName() const { return versionName_; }
    const std::string& openUrl() const { return openUrl_; }

private:
    std::string versionName_;
    std::string openUrl_;
};
