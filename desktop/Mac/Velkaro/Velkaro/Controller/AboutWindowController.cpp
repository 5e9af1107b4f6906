/*
 * Keeps one shared About window, made at the first opening and used again afterwards. Opening
 * closes the other small windows, centres this one on the main window and gives OK the keyboard.
 * Loading finds the labels and the button by name in the content view and fills them, with the
 * version line built by versionLine. OK and the closing keys end in close(), which leaves the
 * shared controller in place for the next opening.
 */
#include "Controller/AboutWindowController.h"

#include <memory>

#include "Common/CommonUIKIT/CKHoverButton.h"
#include "Common/CommonUIKIT/Palette.h"
#include "Controller/SmallWindowPlacement.h"
#include "Manager/LumoraLogger.h"
#include "Service/ServiceAPI.h"
#include "velkaro_ui/appkit/strings.h"

namespace {

std::unique_ptr<AboutWindowController>& shared() {
    // The holder is on the heap and not deleted, so no static destructor takes the window down at
    // process exit, when the toolkit may already be gone.
    static auto* p = new std::unique_ptr<AboutWindowController>();
    return *p;
}

}  // namespace

AboutWindowController::AboutWindowController() : appkit::WindowController("AboutWindowController") {}

AboutWindowController* AboutWindowController::sharedInstance() { return shared().get(); }

void AboutWindowController::openAboutWindow() {
    RegisterSmallWindowClasses();
    if (!shared()) shared() = std::make_unique<AboutWindowController>();
    AboutWindowController* c = shared().get();
    CloseOtherSmallWindows(c->window());
    CenterOnMainWindow(c->window());
    // Return closes it as OK does: OK has the keyboard and wears its ring.
    if (c->okButton) c->window()->makeFirstResponder(c->okButton);
    c->showWindow();
}

appkit::AttributedText AboutWindowController::versionLine(const std::string& format, const std::string& version,
                                                          const std::string& word) {
    appkit::AttributedText line;
    // The table's text is a format: the safe format substitutes only the one argument given.
    line.text = appkit::StringWithFormatArgs(format, version);
    line.color = appkit::Color{0, 0, 0};
    line.font = appkit::Font::SystemFont(16);
    line.alignment = appkit::TextAlignment::Center;
    line.addAttributesToFirst(version, appkit::Color{32, 100, 168}, appkit::Font::SystemFont(16));
    line.addAttributesToFirst(word, palette::kNeutral, appkit::Font::SystemFont(16));
    return line;
}

void AboutWindowController::windowDidLoad() {
    appkit::Window* w = window();
    w->setBackgroundColor(palette::kBackground);
    std::string version = ServiceAPI::getClientVersion().value_or("");
    VKLog("AppFullVersion : %s", version.c_str());
    // The fallback comes after the log line: the log shows an empty version where the service gave
    // none, while the label shows 1.0.0.0.
    if (version.empty()) version = "1.0.0.0";
    w->setStandardWindowButtonHidden(appkit::WindowButton::Zoom, true);
    w->setStandardWindowButtonHidden(appkit::WindowButton::Miniaturize, true);
    w->setTitle(appkit::LocalizedString("VELKARO_ST_MENU_ABOUT"));

    appkit::View* content = w->contentView();
    // Without a content view the labels and the button are not looked up; openAboutWindow tests
    // okButton before using it.
    if (!content) return;
    versionNameLabel = content->subviewNamed<appkit::Label>("versionNameLabel");
    productNameLabel = content->subviewNamed<appkit::Label>("productNameLabel");
    if (productNameLabel) {
        appkit::AttributedText name;
        name.text = appkit::LocalizedString("VELKARO_ST_ABOUT_PRODUCT");
        name.color = appkit::Color{0, 0, 0};
        name.font = appkit::Font::SystemFont(18);
        name.alignment = appkit::TextAlignment::Center;
        productNameLabel->setAttributedStringValue(name);
    }
    okButton = content->subviewNamed<CKHoverButton>("okButton");
    if (versionNameLabel)
        versionNameLabel->setAttributedStringValue(versionLine(appkit::LocalizedString("VELKARO_ST_VERSION_NAME"), version,
                                                               appkit::LocalizedString("VELKARO_ST_VERSION_WORD_RANGE")));
    if (okButton) {
        okButton->setStateImagesWithPrefixName("btn_Auth_positive");
        okButton->updateButtonTitleWithString(appkit::LocalizedString("VELKARO_BTN_ENSURE"), palette::kPositive);
        // The action captures this, so the controller has to outlive the button.
        okButton->setAction([this](appkit::Button& b) { onOKButtonClicked(&b); });
    }
}

void AboutWindowController::onOKButtonClicked(appkit::Button*) { close(); }

void AboutWindowController::keyUp(const appkit::KeyEvent& event) {
    if (appkit::IsConfirmKey(event.keyCode) || event.keyCode == appkit::kKeyEscape) close();
}
