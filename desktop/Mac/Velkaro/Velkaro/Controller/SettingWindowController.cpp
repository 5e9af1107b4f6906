/*
 * Opens one shared settings window and moves two choices, what the close button does and whether
 * windows hide on sharing, between ServiceAPI and its controls. SettingWindow finds and labels the
 * controls when its interface wakes; the controller attaches the button actions once the window
 * has loaded. Each opening reads the stored values afresh, and only OK or Return writes them back.
 * Cancel and Escape just close, so edits left in the controls are overwritten at the next opening.
 */
#include "Controller/SettingWindowController.h"

#include <memory>

#include "Common/CommonUIKIT/CKHoverButton.h"
#include "Common/CommonUIKIT/Palette.h"
#include "Controller/SmallWindowPlacement.h"
#include "Service/ServiceAPI.h"
#include "View/ComView.h"
#include "velkaro_ui/appkit/strings.h"

namespace {

constexpr appkit::Color kGrey = palette::kNeutral;
constexpr appkit::Color kBlue = palette::kPositive;

// Lives to the end of the process; closing only hides its window.
std::unique_ptr<SettingWindowController>& shared() {
    // The holder is never deleted, so the controller's destructor does not run during static
    // teardown. It is empty until the first opening fills it, and sharedInstance() returns null
    // until then.
    static auto* p = new std::unique_ptr<SettingWindowController>();
    return *p;
}

appkit::AttributedString choiceTitle(const std::string& key) {
    appkit::AttributedString t{appkit::LocalizedString(key), kGrey, appkit::Font::SystemFont(13), appkit::TextAlignment::Left};
    return t;
}

}  // namespace

// The names must match those in the interface file. Each pointer is checked before use, here and
// in the controller, so a control that is not found costs only its own feature.
void SettingWindow::awakeFromNib() {
    containerView = subviewNamed<ComView>("containerView");
    closeMatrix = subviewNamed<appkit::Matrix>("closeMatrix");
    windowHiddenButton = subviewNamed<appkit::CheckBox>("windowHiddenButton");
    okButton = subviewNamed<CKHoverButton>("okButton");
    cancelButton = subviewNamed<CKHoverButton>("cancelButton");
    closeTitleLabel = subviewNamed<appkit::Label>("closeTitleLabel");
    closeAndQuit = subviewNamed<appkit::ButtonCell>("closeAndQuit");
    closeAndMin = subviewNamed<appkit::ButtonCell>("closeAndMin");
    sendSucceedLabel = subviewNamed<appkit::Label>("sendSucceedLabel");

    if (containerView) containerView->setBackgroundColor(appkit::Color::White());
    if (okButton) {
        okButton->setStateImagesWithPrefixName("btn_Auth_positive");
        okButton->updateButtonTitleWithString(appkit::LocalizedString("VELKARO_BTN_ENSURE"), kBlue);
    }
    if (cancelButton) {
        cancelButton->setStateImagesWithPrefixName("btn_Auth_Secondary");
        cancelButton->updateButtonTitleWithString(appkit::LocalizedString("VELKARO_BTN_CANCEL"), kGrey);
    }
    if (closeTitleLabel) closeTitleLabel->setStringValue(appkit::LocalizedString("VELKARO_ST_CLOSE_BTN_TITLR"));
    if (windowHiddenButton) windowHiddenButton->setAttributedTitle(choiceTitle("VELKARO_ST_CLOSE_AUTO"));
    if (closeAndQuit) closeAndQuit->setAttributedTitle(choiceTitle("VELKARO_ST_CLOSE_AND_QUIT"));
    if (closeAndMin) closeAndMin->setAttributedTitle(choiceTitle("VELKARO_ST_CLOSE_AND_MIN"));
    if (sendSucceedLabel) sendSucceedLabel->setStringValue(appkit::LocalizedString("VELKARO_ST_SEND_SUCCESS"));
}

SettingWindowController::SettingWindowController() : appkit::WindowController("SettingWindowController") {}

SettingWindowController* SettingWindowController::sharedInstance() { return shared().get(); }

void SettingWindowController::openSettingWindowController() {
    // Must come before window() is first asked for: the interface file names these classes, and
    // windowDidLoad needs the content view to be a real SettingWindow.
    RegisterSmallWindowClasses();
    if (!shared()) shared() = std::make_unique<SettingWindowController>();
    SettingWindowController* c = shared().get();
    appkit::Window* w = c->window();
    CloseOtherSmallWindows(w);
    CenterOnMainWindow(w);
    // Runs at every opening, not just on load, because the same window is reused and may still
    // show choices that were cancelled.
    c->takeSettings();
    // Return saves as OK does: OK has the keyboard and wears its ring, not a choice Space would change.
    if (c->settingWindow && c->settingWindow->okButton) w->makeFirstResponder(c->settingWindow->okButton);
    c->showWindow();
}

void SettingWindowController::windowDidLoad() {
    appkit::Window* w = window();
    // Null if the content view is of another class. The window then still opens, but its buttons
    // get no action, takeSettings() does nothing and Return closes without storing.
    settingWindow = dynamic_cast<SettingWindow*>(w->contentView());
    // The minimise and close buttons stay, the zoom button goes.
    w->setStyleMask(appkit::WindowStyleMaskTitled | appkit::WindowStyleMaskClosable | appkit::WindowStyleMaskMiniaturizable);
    w->setBackgroundColor(appkit::Color{199, 229, 249});
    w->setStandardWindowButtonHidden(appkit::WindowButton::Zoom, true);
    w->setTitle(appkit::LocalizedString("VELKARO_ST_MENU_SET_UP"));
    if (!settingWindow) return;
    if (settingWindow->okButton)
        settingWindow->okButton->setAction([this](appkit::Button& b) { onOKButtonClicked(&b); });
    if (settingWindow->cancelButton)
        settingWindow->cancelButton->setAction([this](appkit::Button& b) { onCancelButtonClicked(&b); });
}

void SettingWindowController::takeSettings() {
    if (!settingWindow) return;
    // The choices sit side by side in row 0: a stored 1 selects column 1, and any other value
    // falls back to column 0.
    if (settingWindow->closeMatrix) settingWindow->closeMatrix->selectCellAtRow(0, ServiceAPI::CloseButtonAction() == 1 ? 1 : 0);
    if (settingWindow->windowHiddenButton)
        settingWindow->windowHiddenButton->setState(ServiceAPI::isWindowHiddenOnShare() ? appkit::ControlStateValueOn
                                                                                         : appkit::ControlStateValueOff);
}

void SettingWindowController::onOKButtonClicked(appkit::Button*) {
    if (settingWindow) {
        const int column = settingWindow->closeMatrix ? settingWindow->closeMatrix->selectedColumn() : -1;
        // Reverses the mapping in takeSettings(): column 0 stores 2, anything else stores 1. A
        // stored 2 thus shows as column 0 and is saved as 2 again, while a stored 0 also shows as
        // column 0 but becomes 2 on OK. A missing matrix gives -1 and so stores 1.
        ServiceAPI::setCloseButtonAction(column == 0 ? 2 : 1);
        const bool hidden = settingWindow->windowHiddenButton &&
                            settingWindow->windowHiddenButton->state() == appkit::ControlStateValueOn;
        ServiceAPI::setIsWindowHiddenOnShare(hidden);
    }
    close();
}

void SettingWindowController::onCancelButtonClicked(appkit::Button*) { close(); }

void SettingWindowController::keyUp(const appkit::KeyEvent& event) {
    switch (event.keyCode) {
    case appkit::kKeyReturn:
    case appkit::kKeyEnter: onOKButtonClicked(nullptr); break;
    case appkit::kKeyEscape: onCancelButtonClicked(nullptr); break;
    default: break;
    }
}
