#include "View/Alert/AWarningAlert.h"

#include "Common/CommonUIKIT/CKHoverButton.h"
#include "velkaro_ui/appkit/strings.h"

std::shared_ptr<AWarningAlert> AWarningAlert::authWithMessageText(const std::optional<std::string>& message,
                                                                 const std::optional<std::string>& okButton) {
    auto alert = std::make_shared<AWarningAlert>();
    alert->warningMessage_ = message.value_or("");
    alert->okButtonMessage_ = okButton.value_or("");
    return alert;
}

void AWarningAlert::windowDidLoad() {
    appkit::Window* w = window();
    hideZoomAndMinimise();
    // Tinted as every panel of the program, so that it stands out from the white page under it.
    w->setBackgroundColor(alertcolor::kBackground);
    // Named after the program, for title bars and window lists.
    w->setTitle(appkit::LocalizedString("VELKARO_ST_WARNING_TITLE"));
    appkit::View* content = w->contentView();
    messageLabel_ = content->subviewNamed<appkit::Label>("messageLabel");
    okButton_ = content->subviewNamed<CKHoverButton>("okButton");
    SetAlertButtonLook(okButton_, "btn_Auth_positive", okButtonMessage_, alertcolor::kPositive);
    if (okButton_) okButton_->setAction([this](appkit::Button&) { onOkButtonAction(); });
    if (messageLabel_) messageLabel_->setStringValue(warningMessage_);
    // Return closes it as OK does: OK opens with the keyboard's ring, so that what is marked is what Return presses.
    if (okButton_) w->makeFirstResponder(okButton_);
}

void AWarningAlert::setWarningMessage(const std::string& message) {
    warningMessage_ = message;
    if (messageLabel_) messageLabel_->setStringValue(warningMessage_);
}

void AWarningAlert::onOkButtonAction() { close(); }

void AWarningAlert::keyUp(const appkit::KeyEvent& event) {
    if (AlertKeyAnswer(event) != 0) close();
}
