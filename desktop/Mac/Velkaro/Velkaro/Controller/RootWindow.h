#pragma once
// The main window: a titled, closable, minimisable window in the program's background colour without a
// zoom button. It has no behaviour of its own: whether the close box closes it is its owner's answer.
#include <functional>

#include "velkaro_ui/appkit/alert.h"

class RootWindow : public appkit::Window, private appkit::WindowDelegate {
public:
    RootWindow();
    // Asked when the user's close box is used; false keeps the window open. Without one the window closes.
    void setShouldClose(std::function<bool()> shouldClose) { shouldClose_ = std::move(shouldClose); }
    // The zoom (maximise) button.
    void setZoomButtonHidden(bool hidden) { setStandardWindowButtonHidden(appkit::WindowButton::Zoom, hidden); }
    bool isZoomButtonHidden() const { return isStandardWindowButtonHidden(appkit::WindowButton::Zoom); }
    void miniaturize();
    bool isMiniaturized() const;

private:
    bool windowShouldClose(appkit::Window&) override { return !shouldClose_ || shouldClose_(); }

    std::function<bool()> shouldClose_;
};
