#pragma once
// STAND-IN for the password or projection-code entry (see AlertWindowController.h): its outlets as plain
// views, the two fields as texts, the OK action and the close rules by close type.
#include <cstdint>
#include <memory>
#include <string>

#include "Model/SecureText.h"
#include "Model/VKTerminal.h"
#include "Service/ServiceAPI.h"
#include "View/Alert/AlertWindowController.h"
#include "velkaro_ui/appkit/view.h"

class AConnectAlert;

class AConnectAlertDelegate {
public:
    virtual ~AConnectAlertDelegate() = default;
    virtual void aConnectAuthDidClickOKButton(AConnectAlert* alert, const std::string& content) = 0;
    virtual void aConnectAuthDidCloseNomal(AConnectAlert* alert) = 0;
    virtual void connectWithYeltAddress(const std::string& text) = 0;
    virtual void connectWithIPAddress(const std::string& text) = 0;
};

class AConnectAlert : public AlertWindowController {
public:
    static std::shared_ptr<AConnectAlert> authWithTerminal(const std::shared_ptr<VKTerminal>& terminal) {
        auto alert = std::make_shared<AConnectAlert>();
        if (terminal) alert->vkTerminal_ = std::make_shared<VKTerminal>(*terminal);
        return alert;
    }
    ~AConnectAlert() override {
        VKWipeText(password_);
        VKWipeText(code_);
    }

    void setAuthDelegate(AConnectAlertDelegate* delegate) { authDelegate_ = delegate; }
    const std::shared_ptr<VKTerminal>& vkTerminal() const { return vkTerminal_; }
    int32_t closeType() const { return closeType_; }
    void setCloseType(int32_t type) { closeType_ = type; }
    void updateAuthNameHide(bool nameHidden, int32_t lastVerifyResult, uint32_t retryCount) {
        nameHidden_ = nameHidden;
        lastVerifyResult_ = lastVerifyResult;
        retryCount_ = retryCount;
    }
    bool nameHidden() const { return nameHidden_; }
    int32_t lastVerifyResult() const { return lastVerifyResult_; }
    uint32_t retryCount() const { return retryCount_; }

    appkit::View* connectInfoImage() { return &connectInfoImage_; }
    appkit::View* connectInfoLabel() { return &connectInfoLabel_; }
    appkit::View* secureTextFieldView() { return &secureTextFieldView_; }
    appkit::View* connectPasswordLabel() { return &connectPasswordLabel_; }
    appkit::View* connectYeltLabel() { return &connectYeltLabel_; }
    appkit::View* connectYeltCodeTextView() { return &connectYeltCodeTextView_; }

    // The user typing into the two fields.
    void setPassword(const std::string& text) {
        VKWipeText(password_);
        password_ = text;
    }
    void setCode(const std::string& text) { code_ = text; }

    // OK: the code look closes only with a code left after blanks and dashes; else close type 1.
    void onOkButtonAction() {
        if (closeType_ != 3) closeType_ = 1;
        close();
    }

protected:
    void windowWillClose() override {
        if (authDelegate_) {
            if (closeType_ == 3 && !code_.empty()) {
                if (ServiceAPI::GetYeltAddressLength() != 0) {
                    authDelegate_->connectWithYeltAddress(code_);
                } else {
                    authDelegate_->connectWithIPAddress(code_);
                }
            } else if (closeType_ == 3 || closeType_ == 0) {
                authDelegate_->aConnectAuthDidCloseNomal(this);
            } else if (closeType_ == 1) {
                authDelegate_->aConnectAuthDidClickOKButton(this, password_);
            }
        }
        closeType_ = 0;
    }

private:
    AConnectAlertDelegate* authDelegate_ = nullptr;
    std::shared_ptr<VKTerminal> vkTerminal_;
    int32_t closeType_ = 0;
    bool nameHidden_ = false;
    int32_t lastVerifyResult_ = 0;
    uint32_t retryCount_ = 0;
    std::string password_;
    std::string code_;
    appkit::View connectInfoImage_, connectInfoLabel_, secureTextFieldView_, connectPasswordLabel_, connectYeltLabel_,
        connectYeltCodeTextView_;
};
