#include "View/Alert/AConnectAlert.h"

#include "Common/CommonUIKIT/CKHoverButton.h"
#include "Common/Util/InputFormatters.h"
#include "Manager/LumoraLogger.h"
#include "Model/SecureText.h"
#include "Model/StateManager.h"
#include "Service/ServiceAPI.h"
#include "View/ASecureTextFieldView.h"
#include "View/Alert/AWarningAlert.h"
#include "velkaro_ui/appkit/strings.h"

namespace {

using appkit::LocalizedString;

// The window loses this much height when the terminal has no name worth showing.
constexpr double kNameRowHeight = 40;

std::string removeBlanksAndDashes(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c != '-' && c != ' ') out.push_back(c);
    }
    return out;
}

template <class Field>
void setTextAndTip(Field* label, const std::string& text) {
    if (!label) return;
    label->setStringValue(text);
    label->setToolTip(text);
}

void setHidden(appkit::View* view, bool hidden) {
    if (view) view->setHidden(hidden);
}

// The error line's key by result (1 wrong, 2 expired), by code or password, with or without a count.
const char* errorLineKey(int32_t result, bool byCode, bool countKnown) {
    static const char* const kKeys[2][2][2] = {
        {{"VELKARO_ST_CONNECT_INFO_PASSWORD_ERROR", "VELKARO_ST_CONNECT_INFO_PASSWORD_ERROR_EX"},
         {"VELKARO_ST_CONNECT_INFO_PROJECTIONCODE_ERROR", "VELKARO_ST_CONNECT_INFO_PROJECTIONCODE_ERROR_EX"}},
        {{"VELKARO_ST_CONNECT_INFO_PASSWORD_EXPIRE", "VELKARO_ST_CONNECT_INFO_PASSWORD_EXPIRE_EX"},
         {"VELKARO_ST_CONNECT_INFO_PROJECTIONCODE_EXPIRE", "VELKARO_ST_CONNECT_INFO_PROJECTIONCODE_EXPIRE_EX"}},
    };
    return kKeys[result - 1][byCode ? 1 : 0][countKnown ? 1 : 0];
}

}  // namespace

std::string AlertTrimmed(const std::string& text) {
    const char* blanks = " \t\r\n\f\v";
    const size_t b = text.find_first_not_of(blanks);
    if (b == std::string::npos) return "";
    return text.substr(b, text.find_last_not_of(blanks) - b + 1);
}

std::shared_ptr<AConnectAlert> AConnectAlert::authWithTerminal(const std::shared_ptr<VKTerminal>& terminal) {
    auto alert = std::make_shared<AConnectAlert>();
    if (terminal) alert->vkTerminal_ = *terminal;
    return alert;
}

AConnectAlert::~AConnectAlert() {
    keyboardMonitor_.reset();
    if (connectYeltCodeTextView_) connectYeltCodeTextView_->setDelegate(nullptr);
    if (secureTextFieldView_ && secureTextFieldView_->messageLabel()) secureTextFieldView_->messageLabel()->setDelegate(nullptr);
    wipePassword();
}

void AConnectAlert::windowDidLoad() {
    appkit::Window* w = window();
    hideZoomAndMinimise();
    w->setBackgroundColor(alertcolor::kBackground);
    appkit::View* c = w->contentView();
    terminalNameLabel_ = c->subviewNamed<appkit::TextField>("terminalNameLabel");
    terminalIPLabel_ = c->subviewNamed<appkit::TextField>("terminalIPLabel");
    okButton_ = c->subviewNamed<CKHoverButton>("okButton");
    connectInfoImage_ = c->subviewNamed<appkit::ImageView>("connectInfoImage");
    connectInfoLabel_ = c->subviewNamed<appkit::Label>("connectInfoLabel");
    secureTextFieldView_ = c->subviewNamed<ASecureTextFieldView>("secureTextFieldView");
    connectIPAddressLabel_ = c->subviewNamed<appkit::TextField>("connectIPAddressLabel");
    connectDeviceAddressLabel_ = c->subviewNamed<appkit::TextField>("connectDeviceAddressLabel");
    connectPasswordLabel_ = c->subviewNamed<appkit::TextField>("connectPasswordLabel");
    connectYeltLabel_ = c->subviewNamed<appkit::TextField>("connectYeltLabel");
    connectYeltCodeTextView_ = c->subviewNamed<appkit::TextField>("connectYeltCodeTextView");

    SetAlertButtonLook(okButton_, "btn_Auth_Secondary", LocalizedString("VELKARO_BTN_CONNECT_DEVICE"), alertcolor::kPositive);
    if (okButton_) {
        okButton_->setEnabled(false);
        okButton_->setAction([this](appkit::Button&) { onOkButtonAction(); });
    }
    setTextAndTip(terminalIPLabel_, vkTerminal_.ipAddress());
    setTextAndTip(terminalNameLabel_, vkTerminal_.terminalName());

    // Removed in the destructor, so the monitor never outlives the alert.
    keyboardMonitor_ = appkit::AddLocalMonitorForKeyDown([this](const appkit::KeyEvent& e) { return keyDown(e); });
    closeType_ = AConnectAlertCloseByUser;
    if (connectIPAddressLabel_) connectIPAddressLabel_->setStringValue(LocalizedString("VELKARO_ST_CONNECT_IP_ADRESS"));
    if (connectDeviceAddressLabel_) connectDeviceAddressLabel_->setStringValue(LocalizedString("VELKARO_ST_DEVICE_NAME"));
    if (connectPasswordLabel_) connectPasswordLabel_->setStringValue(LocalizedString("VELKARO_ST_CONNECT_DEVICE_PASSWORD"));
    // The code's caption: the look the program switches to for a projection code.
    if (connectYeltLabel_) connectYeltLabel_->setStringValue(LocalizedString("VELKARO_ST_CONNECT_PROJECTION_CODE"));
    setHidden(connectYeltLabel_, true);
    setHidden(connectYeltCodeTextView_, true);
    if (connectYeltCodeTextView_) connectYeltCodeTextView_->setDelegate(this);
    if (appkit::TextField* password = secureTextFieldView_ ? secureTextFieldView_->messageLabel() : nullptr) {
        password->setDelegate(this);
        password->setFormatter(std::make_shared<TextByteLimitFormatter>(kPasswordMaxBytes));
    }
    // A title of its own for window lists and title bars; the error and nameless looks change it.
    w->setTitle(title_.empty() ? LocalizedString("VELKARO_ST_ACONNECTAUTH_TITLE_AUTO") : title_);
    updateOkButton();
}

void AConnectAlert::runModalAlignCenterToWindow(appkit::Window* reference) {
    if (!placeCentered(reference)) runModal();
}

std::string AConnectAlert::passwordText() const {
    if (!secureTextFieldView_ || !secureTextFieldView_->messageLabel()) return "";
    return secureTextFieldView_->messageLabel()->stringValue();
}

std::string AConnectAlert::codeText() const {
    return connectYeltCodeTextView_ ? connectYeltCodeTextView_->stringValue() : std::string();
}

bool AConnectAlert::canConnect() const {
    std::string password = passwordText();
    const bool havePassword = !AlertTrimmed(password).empty();
    VKWipeText(password);
    return havePassword || !AlertTrimmed(codeText()).empty();
}

void AConnectAlert::controlTextDidChange(appkit::TextField&) { updateOkButton(); }

void AConnectAlert::updateOkButton() {
    if (!okButton_) return;
    std::string password = passwordText();
    const bool enable = !AlertTrimmed(password).empty() || !codeText().empty();
    VKWipeText(password);
    okButton_->setStateImagesWithPrefixName(enable ? "btn_Auth_positive" : "btn_Auth_Secondary");
    okButton_->setEnabled(enable);
}

void AConnectAlert::controlTextDidBeginEditing(appkit::TextField& field) {
    if (secureTextFieldView_ && &field == secureTextFieldView_->messageLabel()) secureTextFieldView_->setOnEdit(true);
}

void AConnectAlert::controlTextDidEndEditing(appkit::TextField& field) {
    if (secureTextFieldView_ && &field == secureTextFieldView_->messageLabel()) secureTextFieldView_->setOnEdit(false);
}

void AConnectAlert::controlDidFailToValidatePartialString(appkit::TextField& field) {
    if (!secureTextFieldView_ || &field != secureTextFieldView_->messageLabel()) return;
    // Told at once: a password the terminal cannot take would only fail later.
    VKLog("The typed password would be longer than %zu bytes: refused", kPasswordMaxBytes);
    setTextAndTip(connectInfoLabel_, LocalizedString("VELKARO_ST_CONNECT_INFO_PASSWORD_TOO_LONG"));
    if (connectInfoImage_) connectInfoImage_->setImage(appkit::Image::Named("Failure-Tips"));
}

bool AConnectAlert::keyDown(const appkit::KeyEvent& e) {
    appkit::Window* own = isWindowLoaded() ? window() : nullptr;
    if (!own || e.window != own) return true;
    if (e.keyCode == appkit::kKeyEscape) {
        closeType_ = AConnectAlertCloseByUser;
        close();
    } else if (appkit::IsConfirmKey(e.keyCode) && canConnect()) {
        onOkButtonAction();
    }
    return true;
}

void AConnectAlert::onOkButtonAction() {
    if (closeType_ == AConnectAlertCloseCodeLook) {
        if (removeBlanksAndDashes(codeText()).empty()) {
            auto warning = AWarningAlert::authWithMessageText(LocalizedString("VELKARO_ST_AWAENING_MESSAGE"),
                                                             LocalizedString("VELKARO_BTN_ENSURE"));
            VKLog("Connect failed, because the IP is null");
            warning->runModalAlignCenterToWindow(window());
            if (connectYeltCodeTextView_) connectYeltCodeTextView_->setStringValue("");
            updateOkButton();
            return;
        }
        close();
        return;
    }
    closeType_ = AConnectAlertCloseByOK;
    close();
}

void AConnectAlert::windowWillClose(appkit::Window&) {
    AConnectAlertDelegate* d = authDelegate_;
    const int32_t type = closeType_;
    closeType_ = AConnectAlertCloseByUser;
    const std::string code = codeText();
    std::string password = type == AConnectAlertCloseByOK ? passwordText() : std::string();
    // Nothing of the password stays in the window; the delegate gets its own copy.
    wipePassword();
    if (d) {
        if (type == AConnectAlertCloseCodeLook && !code.empty()) {
            if (ServiceAPI::GetYeltAddressLength() != 0) {
                d->connectWithYeltAddress(code);
            } else {
                d->connectWithIPAddress(code);
            }
        } else if (type == AConnectAlertCloseCodeLook || type == AConnectAlertCloseByUser) {
            d->aConnectAuthDidCloseNomal(*this);
        } else if (type == AConnectAlertCloseByOK) {
            d->aConnectAuthDidClickOKButton(*this, password);
        }
    }
    VKWipeText(password);
}

void AConnectAlert::wipePassword() {
    if (secureTextFieldView_) appkit::WipeStringValue(secureTextFieldView_->messageLabel());
}

void AConnectAlert::setTitle(const std::optional<std::string>& title) {
    title_ = title.value_or("");
    if (appkit::Window* w = window()) w->setTitle(title_);
}

void AConnectAlert::setTitleBarHidden(bool hidden) {
    titleBarHidden_ = hidden;
    if (appkit::Window* w = window())
        w->setStyleMask(hidden ? appkit::WindowStyleMaskBorderless : appkit::WindowStyleMaskTitled | appkit::WindowStyleMaskClosable);
}

void AConnectAlert::showProjectionCodeLook() {
    if (!window()) return;
    setHidden(connectInfoImage_, true);
    setHidden(connectInfoLabel_, true);
    setHidden(secureTextFieldView_, true);
    setHidden(connectPasswordLabel_, true);
    setHidden(connectYeltLabel_, false);
    setHidden(connectYeltCodeTextView_, false);
    closeType_ = AConnectAlertCloseCodeLook;
}

void AConnectAlert::updateAuthNameHide(bool nameHidden, int32_t lastVerifyResult, uint32_t retryCount) {
    appkit::Window* w = window();
    if (!w) return;
    if (nameHidden) {
        // Shorter by the name row, the bottom edge kept: the rows under the name move up into its place.
        appkit::Rect f = w->frame();
        f.origin.y += kNameRowHeight;
        f.size.height -= kNameRowHeight;
        setHidden(terminalNameLabel_, true);
        setHidden(connectDeviceAddressLabel_, true);
        const double nameRowTop = terminalNameLabel_ ? terminalNameLabel_->frame().minY() : 0;
        for (appkit::View* v : w->contentView()->subviews()) {
            appkit::Rect vf = v->frame();
            if (vf.minY() > nameRowTop + 1) {
                vf.origin.y -= kNameRowHeight;
                v->setFrame(vf);
            }
        }
        w->setFrame(f, true, true);
        w->setTitle(LocalizedString("VELKARO_ST_ACONNECTAUTH_TITLE_AUTO"));
    }
    if (lastVerifyResult == 0) {
        setTextAndTip(connectInfoLabel_, LocalizedString("VELKARO_LB_CONNECT_INFO_WITHOUT_PASSWORD"));
        if (connectInfoImage_) connectInfoImage_->setImage(appkit::Image::Named("About-Tips"));
        return;
    }
    if (lastVerifyResult != 1 && lastVerifyResult != 2) return;
    const bool countKnown = retryCount != 0 && retryCount != 255;
    const std::string format =
        LocalizedString(errorLineKey(lastVerifyResult, StateManager::instance()->connectCodeStyle(), countKnown));
    const std::string text = countKnown ? appkit::StringWithFormatArgs(format, retryCount) : format;
    setTextAndTip(connectInfoLabel_, text);
    if (connectInfoImage_) connectInfoImage_->setImage(appkit::Image::Named("Failure-Tips"));
    w->setTitle(LocalizedString("VELKARO_ST_ACONNECTAUTH_TITLE_ERROR"));
}
