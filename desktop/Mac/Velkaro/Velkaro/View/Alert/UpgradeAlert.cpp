#include "View/Alert/UpgradeAlert.h"

#include <algorithm>

#include "Common/CommonUIKIT/CKHoverButton.h"
#include "velkaro_ui/appkit/strings.h"
#include "velkaro_ui/appkit/workspace.h"

using appkit::LocalizedString;

namespace {
constexpr double kVersionWidthLimit = 285;
}

std::shared_ptr<UpgradeAlert> UpgradeAlert::authWithVersionName(const std::string& versionName, const std::string& url) {
    auto alert = std::make_shared<UpgradeAlert>();
    alert->versionName_ = versionName;
    alert->openUrl_ = url;
    return alert;
}

void UpgradeAlert::windowDidLoad() {
    appkit::Window* w = window();
    w->setBackgroundColor(alertcolor::kBackground);
    w->setTitle(LocalizedString("VELKARO_ST_UPGRADE_TITLE"));
    appkit::View* c = w->contentView();
    cancelButton_ = c->subviewNamed<CKHoverButton>("cancelButton");
    upgradeButton_ = c->subviewNamed<CKHoverButton>("upgradeButton");
    versionLabel_ = c->subviewNamed<appkit::TextField>("versionLabel");
    freshVersionLabel_ = c->subviewNamed<appkit::TextField>("freshVersionLabel");
    SetAlertButtonLook(upgradeButton_, "btn_Auth_positive", LocalizedString("VELKARO_BTN_UPGRADE"), alertcolor::kPositive);
    SetAlertButtonLook(cancelButton_, "btn_Auth_Secondary", LocalizedString("VELKARO_BTN_CANCEL"), alertcolor::kNeutral);
    if (upgradeButton_) upgradeButton_->setAction([this](appkit::Button&) { onUpgradeButtonClicked(); });
    if (cancelButton_) cancelButton_->setAction([this](appkit::Button&) { onCancelButtonClicked(); });
    if (freshVersionLabel_) {
        freshVersionLabel_->setStringValue(LocalizedString("VELKARO_ST_NEW_DEVICE"));
        freshVersionLabel_->setTextColor(alertcolor::kNeutral);
        freshVersionLabel_->setFont(appkit::Font::SystemFont(16));
    }
    if (versionLabel_) versionLabel_->setStringValue(versionName_);
    changeLabelsFrameCenteredFitToWindow();
}

void UpgradeAlert::runModalAlignCenterToWindow(appkit::Window* reference) {
    if (!placeCentered(reference)) runModal();
}

void UpgradeAlert::changeLabelsFrameCenteredFitToWindow() {
    appkit::Window* w = window();
    if (!w || !versionLabel_ || !freshVersionLabel_) return;
    const double v = appkit::StringWidth(versionLabel_->stringValue(), versionLabel_->font());
    const double f = appkit::StringWidth(freshVersionLabel_->stringValue(), freshVersionLabel_->font());
    const double vCut = std::min(v, kVersionWidthLimit);
    // A field shows its text inside margins of its own: without them the label's end is cut off.
    const double fw = f + kFieldTextMargins;
    const double x0 = (w->frame().width() - vCut - fw) / 2;
    const appkit::Rect ff = freshVersionLabel_->frame();
    freshVersionLabel_->setFrame(appkit::MakeRect(x0, ff.minY(), fw, ff.height()));
    const appkit::Rect vf = versionLabel_->frame();
    versionLabel_->setFrame(appkit::MakeRect(x0 + fw, vf.minY(), vCut + 5, vf.height()));
}

void UpgradeAlert::onUpgradeButtonClicked() {
    // The address comes from the terminal: the workspace opens http and https addresses only.
    appkit::Workspace::sharedWorkspace()->openURL(openUrl_);
}

void UpgradeAlert::onCancelButtonClicked() { close(); }

void UpgradeAlert::keyUp(const appkit::KeyEvent& event) {
    const int answer = AlertKeyAnswer(event);
    if (answer > 0) onUpgradeButtonClicked();
    if (answer < 0) onCancelButtonClicked();
}
