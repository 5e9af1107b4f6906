#pragma once
// The Yelt server settings window: the server's address and port, tested (a detect request, then a search
// for a fixed code) and stored into the service's settings once the server answered. The process has one
// shown window; every instance works on it and on the state below, which the root window controller drives
// with the answers. Main thread only.
#include <optional>
#include <string>

#include "velkaro_ui/appkit/alert.h"
#include "velkaro_ui/appkit/choice.h"
#include "velkaro_ui/appkit/controls.h"

class CKHoverButton;
struct YeltCodeParem;

class yelt : public appkit::WindowController {
public:
    // The code the server test searches for.
    static constexpr const char* kTestProjectionCode = "907384";
    // How long the success tip stays before the window closes itself, in seconds.
    static constexpr double kCloseAfterSuccess = 2.0;

    yelt() : appkit::WindowController("yelt") {}
    // Releasing any instance clears the start-up failure look's mark.
    ~yelt() override;

    // Opens the one shown window, centred on the program's main window.
    static void openYeltWindow();
    // The same centred on mainWindow (null: a zero rectangle).
    static void openYeltWindow(appkit::Window* mainWindow);
    // The shown instance, null before the first opening.
    static yelt* yeltWindCtr();

    // Fills the fields with the stored values, sets the tip line's look and shows the window.
    void showWindow();
    // Save: checks the port and starts the server test with the values typed; an empty address (the server
    // switched off) is stored at once.
    void onOKButtonClicked();
    // Cancel and Escape: the window closes, a running test or not; nothing typed is stored.
    void onCancelButtonClicked();
    // Closing the window by any road drops the values a test still runs for: they are never stored.
    void windowWillClose(appkit::Window& window) override;
    // The values a Save's test runs for (none when no test of a Save is pending): the test goes on with them,
    // and they are stored only when it succeeds.
    static std::optional<std::string> savingAddress();
    static std::optional<std::string> savingPort();
    // Return saves as Save does (while the start-up test waits and Save is not shown, once that test has ended);
    // Escape cancels.
    void keyUp(const appkit::KeyEvent& event) override;

    bool getIsYeltSaveFlag() const;
    void setIsYeltSaveFlag(bool on);
    static bool yeltDetectState();
    static void setYeltDetectState(bool running);
    // Set by the failure look of the start-up test.
    static bool isHideSaveBtn();

    // The outcome of a test started by Save: true stores the values tested and closes the window
    // kCloseAfterSuccess later; false stores nothing and keeps the stored values.
    void setYeltTipLable(bool success);
    // The start-up test answered: Save shown, tip hidden.
    void showNormalDlg();
    // The start-up test gave no answer in time.
    void showFailDlg();

    // Refused while a server test runs.
    bool windowShouldClose(appkit::Window& window) override;

    // Not owned; never called by the window.
    const void* delegate() const { return delegate_; }
    void setDelegate(const void* delegate) { delegate_ = delegate; }

    CKHoverButton* okButton() const { return okButton_; }
    CKHoverButton* cancelButton() const { return cancelButton_; }
    appkit::TextField* adrTextField() const { return adrTextField_; }
    appkit::TextField* portTextField() const { return portTextField_; }
    appkit::TextField* portLable() const { return portLable_; }
    appkit::TextField* adrLable() const { return adrLable_; }
    appkit::Label* tipLable() const { return tipLable_; }
    appkit::ImageView* tipImage() const { return tipImage_; }

    // Whether a port text reads wholly as one decimal number from 1 to 65534 (a sign and blanks around
    // allowed).
    static bool isValidPort(const std::string& port);

protected:
    void windowDidLoad() override;

private:
    void fillStoredValues();
    // Runs a save that Return asked for while the start-up test waited, once the answer being handled is done.
    static void runKeptSave();
    void setTip(const char* key);
    void setTipShown(bool shown);

    CKHoverButton* okButton_ = nullptr;
    CKHoverButton* cancelButton_ = nullptr;
    appkit::TextField* adrTextField_ = nullptr;
    appkit::TextField* portTextField_ = nullptr;
    appkit::TextField* portLable_ = nullptr;
    appkit::TextField* adrLable_ = nullptr;
    appkit::Label* tipLable_ = nullptr;
    appkit::ImageView* tipImage_ = nullptr;
    const void* delegate_ = nullptr;
};
