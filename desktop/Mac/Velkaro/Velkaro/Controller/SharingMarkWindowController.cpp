/*
 * Shows or hides the sharing mark and ties the display-sleep assertion to it. The window is built
 * borderless on load, and each call to makeSharingMarkWindowShown sets its frame, look and level
 * again before showing or closing it. The assertion's ID is state of the process, not of one
 * controller, so all instances share a single hold.
 */
#include "Controller/SharingMarkWindowController.h"

#include "View/TransparentBorderedView.h"

namespace {
appkit::IOPMAssertionID g_assertionID = 0;

// Safe to repeat: 0 means no hold, and resetting the ID keeps one assertion from being released
// twice.
void releaseAssertion() {
    if (g_assertionID == 0) return;
    appkit::IOPMAssertionRelease(g_assertionID);
    g_assertionID = 0;
}
}  // namespace

SharingMarkWindowController::~SharingMarkWindowController() {
    // An instance whose window is not visible leaves the hold alone, since another instance may
    // have taken it.
    if (isWindowLoaded() && window()->isVisible()) releaseAssertion();
}

appkit::Rect SharingMarkWindowController::markFrameForScreen(const appkit::Rect& s) {
    // A 1440 by 900 screen at (0, 0) gives a frame at (-2, -2) of 1444 by 904: the size grows by 4
    // to cover both sides.
    return appkit::MakeRect(s.minX() - 2, s.minY() - 2, s.width() + 4, s.height() + 4);
}

appkit::IOPMAssertionID SharingMarkWindowController::displaySleepAssertionID() { return g_assertionID; }

void SharingMarkWindowController::windowDidLoad() {
    appkit::Window* w = window();
    w->setStyleMask(appkit::WindowStyleMaskBorderless);
    const appkit::Rect f = w->frame();
    bordered_ = new TransparentBorderedView(appkit::MakeRect(0, 0, f.width(), f.height()));
    w->setContentView(bordered_);
}

void SharingMarkWindowController::makeSharingMarkWindowShown(bool show, const appkit::Rect& rect, bool isSharingDesk) {
    appkit::Window* w = window();
    if (!w) return;
    w->setFrame(rect, true);
    w->setOpaque(false);
    w->setHasShadow(false);
    w->setHidesOnDeactivate(false);
    w->setClearBackground();
    w->setIgnoresMouseEvents(true);
    // The mark is for the user: the terminal is sent the screen without it.
    w->setSharingType(appkit::WindowSharingNone);
    w->setLevel(isSharingDesk ? kSharingDeskLevel : appkit::NormalWindowLevel);
    if (show) {
        w->orderBack();
        // One assertion at most: a show while sharing (the screen changed size) keeps a single hold.
        releaseAssertion();
        // If creation fails, the shared ID stays 0 from the release above: the mark is shown
        // without a hold, and a later hide has nothing to release.
        appkit::IOPMAssertionID id = 0;
        if (appkit::IOPMAssertionCreateWithName(appkit::kIOPMAssertionTypeNoDisplaySleep, appkit::kIOPMAssertionLevelOn, "",
                                                &id) == appkit::kIOReturnSuccess)
            g_assertionID = id;
    } else {
        w->close();
        releaseAssertion();
    }
}
