/*
 * Runs the two-button confirmation panels. ConfirmAlertBase loads the window, dresses it from its
 * Look and brings clicks and keys together in two actions, which close the panel and then call
 * tellOK or tellCancel. The two concrete alerts supply only a Look and pass the answer to their
 * own delegate. Texts set before the window exists are kept in members.
 */
#include "View/Alert/AConfirmAlert.h"

#include "Common/CommonUIKIT/CKHoverButton.h"
#include "velkaro_ui/appkit/strings.h"

using appkit::LocalizedString;

void ConfirmAlertBase::windowDidLoad() {
    appkit::Window* w = window();
    hideZoomAndMinimise();
    w->setBackgroundColor(alertcolor::kBackground);
    appkit::View* c = w->contentView();
    cancelButton_ = c->subviewNamed<CKHoverButton>("cancelButton");
    okButton_ = c->subviewNamed<CKHoverButton>("okButton");
    disconnectLabel_ = c->subviewNamed<appkit::Label>("disconnectLabel");
    // A look without a window title gets a single space, and no localised text is looked up for
    // it.
    w->setTitle(*look_.windowTitle ? LocalizedString(look_.windowTitle) : std::string(" "));
    SetAlertButtonLook(okButton_, look_.okImages, LocalizedString(look_.okTitle), look_.okColor);
    SetAlertButtonLook(cancelButton_, "btn_Auth_Secondary", LocalizedString("VELKARO_BTN_CANCEL"), alertcolor::kNeutral);
    if (okButton_) okButton_->setAction([this](appkit::Button&) { onOkButtonAction(); });
    if (cancelButton_) cancelButton_->setAction([this](appkit::Button&) { onCancelButtonAction(); });
    // Shows the message stored before the window was loaded.
    if (disconnectLabel_) disconnectLabel_->setStringValue(disconnectLabelStr_);
    // Return answers with OK: the panel opens with OK wearing the keyboard's ring, so what is marked is what Return
    // presses (Tab goes on to Cancel).
    if (okButton_) w->makeFirstResponder(okButton_);
}

void ConfirmAlertBase::setTitle(const std::optional<std::string>& title) {
    // No title counts as an empty one; it is stored even while there is no window to show it.
    title_ = title.value_or("");
    if (appkit::Window* w = window()) w->setTitle(title_);
}

void ConfirmAlertBase::setTitleBarHidden(bool hidden) {
    titleBarHidden_ = hidden;
    if (appkit::Window* w = window())
        w->setStyleMask(hidden ? appkit::WindowStyleMaskBorderless : appkit::WindowStyleMaskTitled | appkit::WindowStyleMaskClosable);
}

void ConfirmAlertBase::onOkButtonAction() {
    // Closed first, so the panel is already gone when the delegate acts on the answer.
    close();
    tellOK();
}

void ConfirmAlertBase::onCancelButtonAction() {
    close();
    tellCancel();
}

void ConfirmAlertBase::keyUp(const appkit::KeyEvent& event) {
    // Positive means OK and negative Cancel, so at most one branch runs; zero leaves the panel
    // open.
    const int answer = AlertKeyAnswer(event);
    if (answer > 0) onOkButtonAction();
    if (answer < 0) onCancelButtonAction();
}

AConfirmAlert::AConfirmAlert()
    : ConfirmAlertBase("AConfirmAlert", Look{"VELKARO_ST_DISCONNECT_DEVICE", "btn_Auth_negative", "VELKARO_BTN_BREAK",
                                             alertcolor::kDisconnect}) {}

// Only the message is used; the two unnamed texts are ignored, and the buttons keep the titles of
// the Look.
std::shared_ptr<AConfirmAlert> AConfirmAlert::authWithMessageText(const std::optional<std::string>& message,
                                                                 const std::optional<std::string>&,
                                                                 const std::optional<std::string>&) {
    auto alert = std::make_shared<AConfirmAlert>();
    alert->setMessage(message);
    return alert;
}

void AConfirmAlert::tellOK() {
    // Without a delegate the panel just closes and the answer goes nowhere.
    if (authDelegate_) authDelegate_->aConfirmAuthDidClickOKButton(*this);
}

void AConfirmAlert::tellCancel() {
    if (authDelegate_) authDelegate_->aConfirmAuthDidClickCancelButton(*this);
}

AShareConfirmAlert::AShareConfirmAlert()
    : ConfirmAlertBase("AShareConfirmAlert", Look{"", "btn_Auth_positive", "VELKARO_BTN_ENSURE", alertcolor::kPositive}) {}

std::shared_ptr<AShareConfirmAlert> AShareConfirmAlert::authWithMessageText(const std::optional<std::string>& message,
                                                                           const std::optional<std::string>&,
                                                                           const std::optional<std::string>&) {
    // The caller gets the alert unshown and without a delegate set here.
    auto alert = std::make_shared<AShareConfirmAlert>();
    alert->setMessage(message);
    return alert;
}

void AShareConfirmAlert::tellOK() {
    if (authDelegate_) authDelegate_->aShareConfirmAuthDidClickOKButton(*this);
}

void AShareConfirmAlert::tellCancel() {
    if (authDelegate_) authDelegate_->aShareConfirmAuthDidClickCancelButton(*this);
}
