#include "View/Alert/UpgradeAlert.h"

#include <algorithm>

#include <QString>
#include <QUrl>

#include "Common/CommonUIKIT/CKHoverButton.h"
#include "Manager/LumoraLogger.h"
#include "velkaro_ui/appkit/alert.h"
#include "velkaro_ui/appkit/choice.h"
#include "velkaro_ui/appkit/strings.h"
#include "velkaro_ui/appkit/workspace.h"

using appkit::LocalizedString;

namespace {
constexpr double kVersionWidthLimit = 285;

// The text with a break allowed after every character (a zero-width space), so that an address longer than the
// label wraps instead of being cut.
std::string Breakable(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        out.push_back(static_cast<char>(c));
        // Not inside a UTF-8 sequence: only before a character's first byte.
        if (c < 0x80) out += "\xE2\x80\x8B";
    }
    return out;
}
}  // namespace

bool IsHttpsDownloadAddress(const std::string& url) {
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    return parsed.isValid() && !parsed.host().isEmpty() && parsed.scheme().toLower() == QLatin1String("https");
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
    // The whole address the upgrade button opens, before the user decides.
    addressLabel_ = c->subviewNamed<appkit::Label>("addressLabel");
    if (addressLabel_) {
        appkit::AttributedText line;
        line.text = openUrl_.empty() ? std::string()
                                     : appkit::StringWithFormatArgs(LocalizedString("VELKARO_ST_UPGRADE_DOWNLOAD_FROM"),
                                                                    Breakable(openUrl_));
        line.color = alertcolor::kNeutral;
        line.alignment = appkit::TextAlignment::Center;
        addressLabel_->setAttributedStringValue(line);
    }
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
    // The address comes from the terminal: only an https one is opened.
    if (!IsHttpsDownloadAddress(openUrl_)) {
        VKLogError("download location ignored, not an https address");
        return;
    }
    appkit::Workspace::sharedWorkspace()->openURL(openUrl_);
}

void UpgradeAlert::onCancelButtonClicked() { close(); }

void UpgradeAlert::keyUp(const appkit::KeyEvent& event) {
    const int answer = AlertKeyAnswer(event);
    if (answer > 0) onUpgradeButtonClicked();
    if (answer < 0) onCancelButtonClicked();
}
