#pragma once
// STAND-IN for the share confirmation (see AlertWindowController.h).
#include <memory>
#include <string>

#include "View/Alert/AlertWindowController.h"

class AShareConfirmAlert;

class AShareConfirmAlertDelegate {
public:
    virtual ~AShareConfirmAlertDelegate() = default;
    virtual void aShareConfirmAuthDidClickOKButton(AShareConfirmAlert* alert) = 0;
    virtual void aShareConfirmAuthDidClickCancelButton(AShareConfirmAlert*) {}
};

class AShareConfirmAlert : public AlertWindowController {
public:
    static std::shared_ptr<AShareConfirmAlert> authWithMessageText(const std::string& message,
                                                                   const std::string& okText,
                                                                   const std::string& cancelText) {
        (void)okText;
        (void)cancelText;
        auto alert = std::make_shared<AShareConfirmAlert>();
        alert->disconnectLabelStr_ = message;
        return alert;
    }
    void setAuthDelegate(AShareConfirmAlertDelegate* delegate) { authDelegate_ = delegate; }
    const std::string& disconnectLabelStr() const { return disconnectLabelStr_; }
    void onOkButtonAction() {
        close();
        if (authDelegate_) authDelegate_->aShareConfirmAuthDidClickOKButton(this);
    }
    void onCancelButtonAction() {
        close();
        if (authDelegate_) authDelegate_->aShareConfirmAuthDidClickCancelButton(this);
    }

private:
    AShareConfirmAlertDelegate* authDelegate_ = nullptr;
    std::string disconnectLabelStr_;
};
