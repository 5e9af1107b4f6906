#pragma once
// The warning: a message and one OK button, run modally.
#include <memory>
#include <optional>
#include <string>

#include "View/Alert/AlertWindowController.h"
#include "velkaro_ui/appkit/choice.h"

class CKHoverButton;

class AWarningAlert : public AlertWindowController {
public:
    // Missing texts become empty texts.
    static std::shared_ptr<AWarningAlert> authWithMessageText(const std::optional<std::string>& message,
                                                             const std::optional<std::string>& okButton);
    AWarningAlert() : AlertWindowController("AWarningAlert") {}

    appkit::Label* messageLabel() const { return messageLabel_; }
    CKHoverButton* okButton() const { return okButton_; }
    const std::string& warningMessage() const { return warningMessage_; }
    const std::string& okButtonMessage() const { return okButtonMessage_; }

    // Replaces the message, also while the warning shows.
    void setWarningMessage(const std::string& message);
    void onOkButtonAction();
    void keyUp(const appkit::KeyEvent& event) override;

protected:
    void windowDidLoad() override;

private:
    appkit::Label* messageLabel_ = nullptr;
    CKHoverButton* okButton_ = nullptr;
    std::string warningMessage_;
    std::string okButtonMessage_;
};
