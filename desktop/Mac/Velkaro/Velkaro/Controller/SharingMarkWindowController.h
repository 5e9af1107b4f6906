#pragma once
// The sharing mark: a borderless, transparent window along the main screen's edges that ignores the mouse
// and stays above every window while the screen is shared, holding the display awake meanwhile. It shows only
// its line, never takes the focus, and is left out of what the terminal is sent. Main thread only.
#include "velkaro_ui/appkit/alert.h"
#include "velkaro_ui/appkit/power.h"

class TransparentBorderedView;

class SharingMarkWindowController : public appkit::WindowController {
public:
    // Above the screen saver's level while the desktop is shared.
    static constexpr int kSharingDeskLevel = 1001;

    SharingMarkWindowController() : appkit::WindowController("SharingMarkWindowController") {}
    ~SharingMarkWindowController() override;

    // The mark's frame for a screen: 2 points beyond it on every side.
    static appkit::Rect markFrameForScreen(const appkit::Rect& screen);

    // Shows the mark with that frame and takes the display-sleep assertion, or hides it and releases the
    // assertion. At most one assertion is held: a show while one is held releases it first.
    void makeSharingMarkWindowShown(bool show, const appkit::Rect& rect, bool isSharingDesk);

    // The process's display-sleep assertion, 0 when none is held.
    static appkit::IOPMAssertionID displaySleepAssertionID();

    TransparentBorderedView* borderedView() const { return bordered_; }

protected:
    // The content view becomes a TransparentBorderedView of the window's size.
    void windowDidLoad() override;

private:
    TransparentBorderedView* bordered_ = nullptr;
};
