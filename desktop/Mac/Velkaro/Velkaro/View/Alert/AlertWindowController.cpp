#include "View/Alert/AlertWindowController.h"

#include "Common/CommonUIKIT/CKHoverButton.h"

appkit::Point AlertWindowController::centeredOrigin(const appkit::Rect& r, const appkit::Size& a) {
    return appkit::Point{r.minX() + r.width() / 2 - a.width / 2, r.minY() + r.height() / 2 - a.height / 2};
}

appkit::Point AlertWindowController::topAlignedOrigin(const appkit::Rect& r, const appkit::Size& a) {
    return appkit::Point{r.minX() + r.width() / 2 - a.width / 2, r.minY() + 22};
}

void AlertWindowController::runModal() {
    if (appkit::Window* w = window()) appkit::RunModalForWindow(w);
}

void AlertWindowController::runModalWithOrigin(const appkit::Point& origin) {
    if (appkit::Window* w = window()) w->setFrameOrigin(origin);
    runModal();
}

bool AlertWindowController::placeCentered(appkit::Window* reference, bool show) {
    appkit::Window* w = window();
    if (!reference || !w) return false;
    w->setFrameOrigin(centeredOrigin(reference->frame(), w->frame().size));
    // The alert belongs to the window it is about: a window manager keeps it over that one.
    reference->addChildWindow(w);
    if (show) w->makeKeyAndOrderFront();
    return true;
}

void AlertWindowController::runModalAlignCenterToWindow(appkit::Window* reference) {
    // Shown by the modal run itself, so that it is modal from its first appearance.
    if (!placeCentered(reference, false)) {
        runModal();
        return;
    }
    appkit::RunModalForWindow(window());
}

void AlertWindowController::runAlignCenterToWindow(appkit::Window* reference) {
    if (!placeCentered(reference)) runModal();
}

void AlertWindowController::runModalAlignTopToWindow(appkit::Window* reference) {
    appkit::Window* w = window();
    if (!reference || !w) {
        runModal();
        return;
    }
    w->setFrameOrigin(topAlignedOrigin(reference->frame(), w->frame().size));
    reference->addChildWindow(w);
    appkit::RunModalForWindow(w);
}

// Only the run of this alert's own window ends: another alert's run beneath it goes on.
void AlertWindowController::windowWillClose(appkit::Window& w) {
    // Its own run, also when a run started inside it (a warning come meanwhile) is the innermost.
    appkit::StopModalForWindow(&w);
}

void AlertWindowController::hideZoomAndMinimise() {
    if (appkit::Window* w = window()) {
        w->setStandardWindowButtonHidden(appkit::WindowButton::Zoom, true);
        w->setStandardWindowButtonHidden(appkit::WindowButton::Miniaturize, true);
    }
}

void SetAlertButtonLook(CKHoverButton* button, const char* imagePrefix, const std::string& title, const appkit::Color& color) {
    if (!button) return;
    button->setStateImagesWithPrefixName(imagePrefix);
    button->updateButtonTitleWithString(title, color);
}

int AlertKeyAnswer(const appkit::KeyEvent& event) {
    if (appkit::IsConfirmKey(event.keyCode)) return 1;
    if (event.keyCode == appkit::kKeyEscape) return -1;
    return 0;
}
