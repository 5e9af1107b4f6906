#pragma once
// STAND-IN for the warning (see AlertWindowController.h): a run records the message and ends as though
// the user pressed OK.
#include <memory>
#include <string>
#include <vector>

#include "View/Alert/AlertWindowController.h"

class AWarningAlert : public AlertWindowController {
public:
    static std::shared_ptr<AWarningAlert> authWithMessageText(const std::string& message, const std::string& okText) {
        auto alert = std::make_shared<AWarningAlert>();
        alert->warningMessage_ = message;
        alert->okButtonMessage_ = okText;
        return alert;
    }
    void runModalAlignCenterToWindow(QWidget* window) override {
        AlertWindowController::runModalAlignCenterToWindow(window);
        shown().push_back(warningMessage_);
        close();
    }
    const std::string& warningMessage() const { return warningMessage_; }
    const std::string& okButtonMessage() const { return okButtonMessage_; }
    // The messages of every warning run so far in this process (the stand-in's record).
    static std::vector<std::string>& shown() {
        static std::vector<std::string> messages;
        return messages;
    }

private:
    std::string warningMessage_;
    std::string okButtonMessage_;
};
