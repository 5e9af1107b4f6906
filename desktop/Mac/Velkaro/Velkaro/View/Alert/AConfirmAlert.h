#pragma once
// The two confirmations, both run modally: before a disconnect (AConfirmAlert) and before taking over a
// terminal that already presents (AShareConfirmAlert). They differ only in their look and their delegate.
#include <memory>
#include <optional>
#include <string>

#include "View/Alert/AlertWindowController.h"
#include "velkaro_ui/appkit/choice.h"

class CKHoverButton;
class AConfirmAlert;
class AShareConfirmAlert;

// Every operation is optional (the defaults do nothing).
class AConfirmAlertDelegate {
public:
    virtual ~AConfirmAlertDelegate() = default;
    virtual void aConfirmAuthDidClickOKButton(AConfirmAlert&) {}
    virtual void aConfirmAuthDidClickCancelButton(AConfirmAlert&) {}
};

class AShareConfirmAlertDelegate {
public:
    virtual ~AShareConfirmAlertDelegate() = default;
    virtual void aShareConfirmAuthDidClickOKButton(AShareConfirmAlert&) {}
    virtual void aShareConfirmAuthDidClickCancelButton(AShareConfirmAlert&) {}
};

// What the two have in common: the message, an OK and a cancel button, Return/Enter/Escape on release.
class ConfirmAlertBase : public AlertWindowController {
public:
    const std::string& title() const { return title_; }
    void setTitle(const std::optional<std::string>& title);
    bool titleBarHidden() const { return titleBarHidden_; }
    void setTitleBarHidden(bool hidden);
    const std::shared_ptr<void>& userObj() const { return userObj_; }
    void setUserObj(std::shared_ptr<void> obj) { userObj_ = std::move(obj); }
    appkit::Label* disconnectLabel() const { return disconnectLabel_; }
    CKHoverButton* okButton() const { return okButton_; }
    CKHoverButton* cancelButton() const { return cancelButton_; }
    const std::string& disconnectLabelStr() const { return disconnectLabelStr_; }

    // Each closes the window first (ending the modal run), then tells the delegate.
    void onOkButtonAction();
    void onCancelButtonAction();
    void keyUp(const appkit::KeyEvent& event) override;

protected:
    struct Look {
        const char* windowTitle;  // a key, or "" for a single blank
        const char* okImages;
        const char* okTitle;
        appkit::Color okColor;
    };
    ConfirmAlertBase(const std::string& nibName, Look look) : AlertWindowController(nibName), look_(look) {}
    void windowDidLoad() override;
    virtual void tellOK() = 0;
    virtual void tellCancel() = 0;
    void setMessage(const std::optional<std::string>& message) { disconnectLabelStr_ = message.value_or(""); }

private:
    Look look_;
    CKHoverButton* cancelButton_ = nullptr;
    CKHoverButton* okButton_ = nullptr;
    std::string title_;
    bool titleBarHidden_ = false;
    std::shared_ptr<void> userObj_;
    appkit::Label* disconnectLabel_ = nullptr;
    std::string disconnectLabelStr_;
};

class AConfirmAlert : public ConfirmAlertBase {
public:
    // The two button texts have no effect: the window's own texts apply.
    static std::shared_ptr<AConfirmAlert> authWithMessageText(const std::optional<std::string>& message,
                                                             const std::optional<std::string>& okButton = std::nullopt,
                                                             const std::optional<std::string>& cancelButton = std::nullopt);
    AConfirmAlert();
    AConfirmAlertDelegate* authDelegate() const { return authDelegate_; }
    void setAuthDelegate(AConfirmAlertDelegate* delegate) { authDelegate_ = delegate; }

protected:
    void tellOK() override;
    void tellCancel() override;

private:
    AConfirmAlertDelegate* authDelegate_ = nullptr;
};

class AShareConfirmAlert : public ConfirmAlertBase {
public:
    static std::shared_ptr<AShareConfirmAlert> authWithMessageText(
        const std::optional<std::string>& message, const std::optional<std::string>& okButton = std::nullopt,
        const std::optional<std::string>& cancelButton = std::nullopt);
    AShareConfirmAlert();
    AShareConfirmAlertDelegate* authDelegate() const { return authDelegate_; }
    void setAuthDelegate(AShareConfirmAlertDelegate* delegate) { authDelegate_ = delegate; }

protected:
    void tellOK() override;
    void tellCancel() override;

private:
    AShareConfirmAlertDelegate* authDelegate_ = nullptr;
};
