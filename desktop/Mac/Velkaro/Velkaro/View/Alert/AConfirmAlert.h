#pragma once
// STAND-IN for the disconnect confirmation (see AlertWindowController.h).
#include <memory>
#include <string>

#include "View/Alert/AlertWindowController.h"

class AConfirmAlert;

class AConfirmAlertDelegate {
public:
    virtual ~AConfirmAlertDelegate() = default;
    virtual void aConfirmAuthDidClickOKButton(AConfirmAlert* alert) = 0;
    virtual void aConfirmAuthDidClickCancelButton(AConfirmAlert*) {}
};

class AConfirmAlert : public AlertWindowController {
public:
    static std::shared_ptr<AConfirmAlert> authWithMessageText(const std::string& message, const std::string& okText,
                                                              const std::string& cancelText) {
        (void)okText;
        (void)cancelText;
        auto alert = std::make_shared<AConfirmAlert>();
        alert->disconnectLabelStr_ = message;
        return alert;
    }
    void setAuthDelegate(AConfirmAlertDelegate* delegate) { authDelegate_ = delegate; }
    const std::string& disconnectLabelStr() const { return disconnectLabelStr_; }
    void onOkButtonAction() {
        close();
        if (authDelegate_) authDelegate_->aConfirmAuthDidClickOKButton(this);
    }
    void onCancelButtonAction() {
        close();
        if (authDelegate_) authDelegate_->aConfirmAuthDidClickCancelButton(this);
    }

private:
    AConfirmAlertDelegate* authDelegate_ = nullptr;
    std::string disconnectLabelStr_;
};
