#pragma once
// The base of the program's alerts: a window controller loaded from the interface file named after the
// alert's class, with the placement and modal-run operations. Main thread only.
#include <string>

#include "Common/CommonUIKIT/Palette.h"
#include "velkaro_ui/appkit/alert.h"
#include "velkaro_ui/appkit/controls.h"

class CKHoverButton;

// The alerts' colours.
namespace alertcolor {
constexpr appkit::Color kBackground = palette::kBackground;
constexpr appkit::Color kPositive = palette::kPositive;
constexpr appkit::Color kNeutral = palette::kNeutral;
constexpr appkit::Color kDisconnect = palette::kDisconnect;
}  // namespace alertcolor

class AlertWindowController : public appkit::WindowController {
public:
    explicit AlertWindowController(const std::string& nibName) : appkit::WindowController(nibName) {}

    // Shows the window and runs it modally until it closes.
    virtual void runModal();
    // The window's top-left corner at origin, then as runModal.
    void runModalWithOrigin(const appkit::Point& origin);
    // Centred on window, shown and run modally; without a window as runModal.
    virtual void runModalAlignCenterToWindow(appkit::Window* window);
    // The same without the modal run.
    void runAlignCenterToWindow(appkit::Window* window);
    // Centred horizontally with its top 22 points below window's top, as a child window above it, run
    // modally; without a window as runModal.
    void runModalAlignTopToWindow(appkit::Window* window);
    // Ends the window's modal run.
    void windowWillClose(appkit::Window& window) override;

    // The placements, in screen points (y downwards).
    static appkit::Point centeredOrigin(const appkit::Rect& reference, const appkit::Size& alert);
    static appkit::Point topAlignedOrigin(const appkit::Rect& reference, const appkit::Size& alert);

protected:
    // The zoom and minimise buttons hidden, as every alert but the upgrade notice has them.
    void hideZoomAndMinimise();
    // Centres the window on reference, makes it the reference's own and shows it (or only places it): false
    // (nothing done) without a reference window.
    bool placeCentered(appkit::Window* reference, bool show = true);
};

// A button's look: the pictures of a prefix and its title in a colour. Null does nothing.
void SetAlertButtonLook(CKHoverButton* button, const char* imagePrefix, const std::string& title, const appkit::Color& color);
// Return (36) and keypad Enter (76) as the positive answer, Escape (53) as the negative; other keys give 0.
int AlertKeyAnswer(const appkit::KeyEvent& event);
