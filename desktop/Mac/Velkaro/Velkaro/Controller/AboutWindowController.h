#pragma once
// The About window: the client's version in a line whose version and word parts are coloured. Main
// thread only.
#include <string>

#include "velkaro_ui/appkit/alert.h"
#include "velkaro_ui/appkit/choice.h"

class CKHoverButton;

class AboutWindowController : public appkit::WindowController {
public:
    AboutWindowController();

    // Opens the shared window centred on the main window.
    static void openAboutWindow();
    // The shared controller, null before the first opening.
    static AboutWindowController* sharedInstance();

    // The version line: format (a string-table text) with the version as its one argument, the first
    // occurrence of the version and of word coloured in the 16-point system font, centred. A part that does
    // not occur stays plain.
    static appkit::AttributedText versionLine(const std::string& format, const std::string& version,
                                              const std::string& word);

    void onOKButtonClicked(appkit::Button* sender);
    // Return, Escape and keypad Enter close the window.
    void keyUp(const appkit::KeyEvent& event) override;

    CKHoverButton* okButton = nullptr;
    appkit::Label* versionNameLabel = nullptr;
    // The product's name over the version: the panel tells what it is about where no title bar shows.
    appkit::Label* productNameLabel = nullptr;

protected:
    void windowDidLoad() override;
};
