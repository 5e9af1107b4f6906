#pragma once
// STAND-IN for the alerts' common base until the alerts land: visibility, closing and the placement
// calls the root window controller makes, without a window of its own. A modal run returns at once (as
// though the loop ran and the alert stayed up); tests answer an alert through its button actions. The
// alerts' owner replaces this file and the alert files beside it.
#include <memory>
#include <string>
#include <vector>

class QWidget;

class AlertWindowController {
public:
    virtual ~AlertWindowController() = default;
    bool isVisible() const { return visible_; }
    // Shows the alert centred on window; the modal run of the real alert.
    virtual void runModalAlignCenterToWindow(QWidget* window) {
        (void)window;
        visible_ = true;
        ++runs_;
    }
    virtual void runAlignCenterToWindow(QWidget* window) {
        (void)window;
        visible_ = true;
        ++runs_;
    }
    void close() {
        if (!visible_) return;
        visible_ = false;
        windowWillClose();
    }
    int runs() const { return runs_; }

protected:
    virtual void windowWillClose() {}

private:
    bool visible_ = false;
    int runs_ = 0;
};
