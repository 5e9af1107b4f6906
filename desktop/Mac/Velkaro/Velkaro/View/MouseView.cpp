/*
 * Draws a line of text as a link, using the enter and exit events of one tracking rectangle to set
 * the pointer's shape and the flag that picks the colours at the next draw.
 */
#include "View/MouseView.h"

#include "velkaro_ui/appkit/strings.h"
#include "velkaro_ui/appkit/workspace.h"

void MouseView::viewDidMoveToWindow() {
    // One rectangle: a view moved to another window does not report twice.
    if (trackingTag_) removeTrackingRect(trackingTag_);
    // The tag is kept so that the next move can remove this rectangle; 0 means there is none yet.
    trackingTag_ = addTrackingRect(bounds(), false);
}

void MouseView::mouseEntered(const appkit::Event&) {
    mouseStateFlag_ = 1;
    appkit::Cursor::PointingHandCursor().set();
    setNeedsDisplay();
}

void MouseView::mouseExited(const appkit::Event&) {
    mouseStateFlag_ = 0;
    appkit::Cursor::ArrowCursor().set();
    setNeedsDisplay();
}

void MouseView::mouseDown(const appkit::Event&) {
    // An empty text or the localized "unknown" text is shown but is no address, so a click on it
    // does nothing.
    if (openUrl_.empty() || openUrl_ == appkit::LocalizedString("VELKARO_ST_DEVICE_UPGRADE_UNKOWN")) return;
    appkit::Workspace::sharedWorkspace()->openURL(openUrl_);
}

void MouseView::drawRect(const appkit::Rect& dirtyRect) {
    appkit::Graphics* g = graphics();
    if (!g) return;
    g->fillRect(dirtyRect, appkit::Color::White());
    const appkit::Font font = appkit::Font::SystemFont(16);
    if (mouseStateFlag_) {
        g->drawString(openUrl_, appkit::Point{0, 0}, font, appkit::Color{39, 42, 220}, true);
        mouseStateFlag_ = 0;
    } else {
        g->drawString(openUrl_, appkit::Point{0, 0}, font, appkit::Color{102, 102, 102});
    }
}
