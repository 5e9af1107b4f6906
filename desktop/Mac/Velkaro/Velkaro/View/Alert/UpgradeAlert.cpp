#include "View/Alert/UpgradeAlert.h"

#include <algorithm>

#include <QString>

#include "Common/CommonUIKIT/CKHoverButton.h"
#include "Manager/LumoraLogger.h"
#include "velkaro_ui/appkit/alert.h"
#include "velkaro_ui/appkit/choice.h"
#include "velkaro_ui/appkit/strings.h"
#include "velkaro_ui/appkit/workspace.h"
#include "velkaro_ui/desktop.h"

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

ui::WebAddress CheckDownloadAddress(const std::string& url) {
    return ui::CheckWebAddress(QString::fromStdString(url).toStdWString());
}

namespace {
// Why an address is not opened, as the user reads it.
const char* RefusalKey(ui::WebAddressRefusal why) {
    switch (why) {
        case ui::WebAddressRefusal::Empty: return "VELKARO_ST_UPGRADE_NO_ADDRESS";
        case ui::WebAddressRefusal::NotHttps: return "VELKARO_ST_UPGRADE_REFUSED_NOT_HTTPS";
        case ui::WebAddressRefusal::UserInfo: return "VELKARO_ST_UPGRADE_REFUSED_USER_INFO";
        case ui::WebAddressRefusal::HiddenCharacters: return "VELKARO_ST_UPGRADE_REFUSED_HIDDEN";
        case ui::WebAddressRefusal::None: break;
    }
    return nullptr;
}

// What the notice says of a host that may be misread.
const char* WarningKey(ui::WebHostWarning warning) {
    switch (warning) {
        case ui::WebHostWarning::NotAsWritten: return "VELKARO_ST_UPGRADE_HOST_NOT_AS_WRITTEN";
        case ui::WebHostWarning::MixedScripts: return "VELKARO_ST_UPGRADE_HOST_MIXED_SCRIPTS";
        case ui::WebHostWarning::None: break;
    }
    return nullptr;
}

std::string Utf8(const std::wstring& text) { return QString::fromStdWString(text).toStdString(); }
}  // namespace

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
    // Return upgrades: the button opens with the keyboard's ring.
    if (upgradeButton_) w->makeFirstResponder(upgradeButton_);
    if (freshVersionLabel_) {
        freshVersionLabel_->setStringValue(LocalizedString("VELKARO_ST_NEW_DEVICE"));
        freshVersionLabel_->setTextColor(alertcolor::kNeutral);
        freshVersionLabel_->setFont(appkit::Font::SystemFont(16));
    }
    if (versionLabel_) versionLabel_->setStringValue(versionName_);
    // Where the upgrade button leads, before the user decides.
    addressLabel_ = c->subviewNamed<appkit::Label>("addressLabel");
    showAddress(nullptr);
    changeLabelsFrameCenteredFitToWindow();
}

void UpgradeAlert::showAddress(const char* note) {
    if (!addressLabel_) return;
    const ui::WebAddress address = CheckDownloadAddress(openUrl_);
    std::string text;
    auto line = [&text](const std::string& more) {
        if (!text.empty()) text += "\n";
        text += more;
    };
    if (address.refusal == ui::WebAddressRefusal::None) {
        // The host plainly and first, then the whole address it opens.
        line(appkit::StringWithFormatArgs(LocalizedString("VELKARO_ST_UPGRADE_OPENS_HOST"), Utf8(address.host)));
        if (const char* warning = WarningKey(address.warning)) line(LocalizedString(warning));
        line(appkit::StringWithFormatArgs(LocalizedString("VELKARO_ST_UPGRADE_DOWNLOAD_FROM"),
                                          Breakable(Utf8(address.shown))));
        if (address.warning != ui::WebHostWarning::None && confirming_ == Utf8(address.shown)) {
            line(appkit::StringWithFormatArgs(LocalizedString("VELKARO_ST_UPGRADE_CONFIRM_HOST"), Utf8(address.host)));
        }
    } else if (address.refusal != ui::WebAddressRefusal::Empty) {
        // An address that would read as another is not shown at all: only why it is not opened.
        line(LocalizedString(RefusalKey(address.refusal)));
    }
    if (note != nullptr) line(LocalizedString(note));
    appkit::AttributedText shown;
    shown.text = text;
    shown.color = alertcolor::kNeutral;
    shown.alignment = appkit::TextAlignment::Center;
    addressLabel_->setAttributedStringValue(shown);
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
    // The address comes from the terminal: only one the check takes is opened, and a button that opens nothing
    // says why.
    const ui::WebAddress address = CheckDownloadAddress(openUrl_);
    if (address.refusal == ui::WebAddressRefusal::Empty) {
        showAddress(RefusalKey(address.refusal));
    } else if (address.refusal != ui::WebAddressRefusal::None) {
        VKLogError("download location ignored: %s", RefusalKey(address.refusal));
        showAddress(nullptr);
    } else if (address.warning != ui::WebHostWarning::None && confirming_ != Utf8(address.shown)) {
        // A host that may be misread opens only once the user confirmed its ASCII form, which the notice now
        // asks for.
        VKLog("the download host may be misread, asking to confirm %s", Utf8(address.host).c_str());
        confirming_ = Utf8(address.shown);
        showAddress(nullptr);
    } else if (!appkit::Workspace::sharedWorkspace()->openURL(Utf8(address.shown))) {
        VKLogError("the workspace could not open the download location");
        showAddress("VELKARO_ST_UPGRADE_NOT_OPENED");
    }
}

void UpgradeAlert::onCancelButtonClicked() { close(); }

void UpgradeAlert::keyUp(const appkit::KeyEvent& event) {
    const int answer = AlertKeyAnswer(event);
    if (answer > 0) onUpgradeButtonClicked();
    if (answer < 0) onCancelButtonClicked();
}
