#pragma once
// The settings window: what the main window's close button does (quit or minimise) and whether the main
// window hides while sharing. The controls are reset from the stored values at every opening; only OK
// stores. Main thread only.
#include "velkaro_ui/appkit/alert.h"
#include "velkaro_ui/appkit/choice.h"

class CKHoverButton;
class ComView;

// The window's content as its interface file builds it, with the look of its controls.
class SettingWindow : public appkit::View {
public:
    explicit SettingWindow(appkit::Coder& coder) : appkit::View(coder) {}
    void awakeFromNib() override;

    ComView* containerView = nullptr;
    appkit::Matrix* closeMatrix = nullptr;
    appkit::CheckBox* windowHiddenButton = nullptr;
    CKHoverButton* okButton = nullptr;
    CKHoverButton* cancelButton = nullptr;
    appkit::Label* closeTitleLabel = nullptr;
    appkit::ButtonCell* closeAndQuit = nullptr;
    appkit::ButtonCell* closeAndMin = nullptr;
    appkit::Label* sendSucceedLabel = nullptr;
};

class SettingWindowController : public appkit::WindowController {
public:
    SettingWindowController();

    // Opens the shared window centred on the main window with the stored settings.
    static void openSettingWindowController();
    // The shared controller, null before the first opening.
    static SettingWindowController* sharedInstance();

    void onOKButtonClicked(appkit::Button* sender);
    void onCancelButtonClicked(appkit::Button* sender);
    // Return and keypad Enter act as OK, Escape as Cancel.
    void keyUp(const appkit::KeyEvent& event) override;

    SettingWindow* settingWindow = nullptr;

protected:
    void windowDidLoad() override;

private:
    void takeSettings();
};
