#pragma once
// The entry alert: asks for the terminal's password, or in its projection-code look for the code. It is
// shown without a modal run; Return, keypad Enter and Escape reach it through a key monitor that only
// looks at its own window. The password is never logged, and the field is wiped when the alert closes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Model/VKTerminal.h"
#include "View/Alert/AlertWindowController.h"
#include "velkaro_ui/appkit/choice.h"

class AConnectAlert;
class ASecureTextFieldView;
class CKHoverButton;

// Every operation is optional (the defaults do nothing).
class AConnectAlertDelegate {
public:
    virtual ~AConnectAlertDelegate() = default;
    virtual void aConnectAuthDidClickOKButton(AConnectAlert&, const std::string& /*content*/) {}
    virtual void aConnectAuthDidCloseNomal(AConnectAlert&) {}
    // The projection-code look: the code as typed.
    virtual void connectWithYeltAddress(const std::string&) {}
    virtual void connectWithIPAddress(const std::string&) {}
};

// Why the window closes (closeType).
enum : int32_t {
    AConnectAlertCloseByUser = 0,
    AConnectAlertCloseByOK = 1,
    AConnectAlertCloseByProgram = 2,
    AConnectAlertCloseCodeLook = 3,
};

class AConnectAlert : public AlertWindowController, public appkit::TextFieldDelegate {
public:
    // The most the terminal takes of a password, in bytes of UTF-8: the field takes no more, and an edit that
    // would go beyond (a long paste) is refused and said on the information line.
    static constexpr std::size_t kPasswordMaxBytes = 64;

    // Keeps a copy of the terminal (null: an empty one).
    static std::shared_ptr<AConnectAlert> authWithTerminal(const std::shared_ptr<VKTerminal>& terminal);
    AConnectAlert() : AlertWindowController("AConnectAlert") {}
    ~AConnectAlert() override;

    // Centres the alert on window and only shows it (no modal run); without a window as runModal.
    void runModalAlignCenterToWindow(appkit::Window* window) override;

    // The line under the fields after a verify result (see the source for the keys).
    void updateAuthNameHide(bool nameHidden, int32_t lastVerifyResult, uint32_t retryCount);
    // The projection-code look: the information line, its picture, the password field and its label
    // hidden, the code label and field shown, close type 3.
    void showProjectionCodeLook();

    const std::string& title() const { return title_; }
    void setTitle(const std::optional<std::string>& title);
    bool titleBarHidden() const { return titleBarHidden_; }
    void setTitleBarHidden(bool hidden);
    int32_t closeType() const { return closeType_; }
    void setCloseType(int32_t type) { closeType_ = type; }
    const std::shared_ptr<void>& userObj() const { return userObj_; }
    void setUserObj(std::shared_ptr<void> obj) { userObj_ = std::move(obj); }
    // Not owned; null for none.
    AConnectAlertDelegate* authDelegate() const { return authDelegate_; }
    void setAuthDelegate(AConnectAlertDelegate* delegate) { authDelegate_ = delegate; }
    const VKTerminal& vkTerminal() const { return vkTerminal_; }
    bool hasKeyboardMonitor() const { return keyboardMonitor_ != nullptr; }

    appkit::TextField* terminalNameLabel() const { return terminalNameLabel_; }
    appkit::TextField* terminalIPLabel() const { return terminalIPLabel_; }
    CKHoverButton* okButton() const { return okButton_; }
    appkit::ImageView* connectInfoImage() const { return connectInfoImage_; }
    appkit::Label* connectInfoLabel() const { return connectInfoLabel_; }
    ASecureTextFieldView* secureTextFieldView() const { return secureTextFieldView_; }
    appkit::TextField* connectIPAddressLabel() const { return connectIPAddressLabel_; }
    appkit::TextField* connectDeviceAddressLabel() const { return connectDeviceAddressLabel_; }
    appkit::TextField* connectPasswordLabel() const { return connectPasswordLabel_; }
    appkit::TextField* connectYeltLabel() const { return connectYeltLabel_; }
    appkit::TextField* connectYeltCodeTextView() const { return connectYeltCodeTextView_; }

    void onOkButtonAction();
    void windowWillClose(appkit::Window& window) override;

    // The text-change rule, for both fields.
    void controlTextDidChange(appkit::TextField& field) override;
    void controlTextDidBeginEditing(appkit::TextField& field) override;
    void controlTextDidEndEditing(appkit::TextField& field) override;
    void controlDidFailToValidatePartialString(appkit::TextField& field) override;

protected:
    void windowDidLoad() override;

private:
    std::string passwordText() const;
    std::string codeText() const;
    bool canConnect() const;
    void updateOkButton();
    bool keyDown(const appkit::KeyEvent& event);
    void wipePassword();

    appkit::TextField* terminalNameLabel_ = nullptr;
    appkit::TextField* terminalIPLabel_ = nullptr;
    CKHoverButton* okButton_ = nullptr;
    appkit::ImageView* connectInfoImage_ = nullptr;
    appkit::Label* connectInfoLabel_ = nullptr;
    ASecureTextFieldView* secureTextFieldView_ = nullptr;
    std::string title_;
    bool titleBarHidden_ = false;
    std::shared_ptr<void> userObj_;
    AConnectAlertDelegate* authDelegate_ = nullptr;
    VKTerminal vkTerminal_;
    std::shared_ptr<appkit::KeyMonitor> keyboardMonitor_;
    int32_t closeType_ = AConnectAlertCloseByUser;
    appkit::TextField* connectIPAddressLabel_ = nullptr;
    appkit::TextField* connectDeviceAddressLabel_ = nullptr;
    appkit::TextField* connectPasswordLabel_ = nullptr;
    appkit::TextField* connectYeltLabel_ = nullptr;
    appkit::TextField* connectYeltCodeTextView_ = nullptr;
};

// Trims blanks, tabs and line ends at both ends.
std::string AlertTrimmed(const std::string& text);
