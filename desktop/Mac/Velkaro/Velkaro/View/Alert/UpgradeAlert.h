#pragma once
// The upgrade notice: the new version on one centred line, the host the upgrade button opens and the whole download
// address under it (or why it opens nothing), an upgrade button that opens that address through the workspace and
// a cancel button. Shown without a modal run. A host that may be misread (an international name, letters of two
// scripts in one label) is shown in its ASCII form with a warning, and the button opens it only when pressed again,
// after the notice asked the user to confirm that form.
#include <memory>
#include <string>

#include "View/Alert/AlertWindowController.h"

class CKHoverButton;
namespace appkit {
class Label;
}

namespace ui {
struct WebAddress;
}

// The download location (UTF-8) as ui::CheckWebAddress reads it: it comes from the terminal, and only an https
// address with a host, no user before it and nothing hidden in it is shown and opened, its host first.
ui::WebAddress CheckDownloadAddress(const std::string& url);

class UpgradeAlert : public AlertWindowController {
public:
    static std::shared_ptr<UpgradeAlert> authWithVersionName(const std::string& versionName, const std::string& url);
    // What a one-line field needs beside its text's width: 2 points inside each side, and a point each for
    // the rounding of the measures.
    static constexpr double kFieldTextMargins = 6;
    UpgradeAlert() : AlertWindowController("UpgradeAlert") {}

    // Centres the notice on window and only shows it; without a window as runModal.
    void runModalAlignCenterToWindow(appkit::Window* window) override;
    // The notice does not end a modal run when it closes.
    void windowWillClose(appkit::Window&) override {}

    // Lays the two labels out as one centred line, the version cut to 285 points.
    void changeLabelsFrameCenteredFitToWindow();

    const std::string& versionName() const { return versionName_; }
    const std::string& openUrl() const { return openUrl_; }
    CKHoverButton* cancelButton() const { return cancelButton_; }
    CKHoverButton* upgradeButton() const { return upgradeButton_; }
    appkit::TextField* versionLabel() const { return versionLabel_; }
    appkit::TextField* freshVersionLabel() const { return freshVersionLabel_; }
    // The address line, wrapped to show it whole.
    appkit::Label* addressLabel() const { return addressLabel_; }

    // The address label: the host the upgrade button opens (and a warning when it may be misread) and the whole
    // address, or why it opens nothing; the question to confirm it once asked; and note's text (a key) last when
    // given.
    void showAddress(const char* note);
    void onUpgradeButtonClicked();
    void onCancelButtonClicked();
    void keyUp(const appkit::KeyEvent& event) override;

protected:
    void windowDidLoad() override;

private:
    std::string versionName_;
    std::string openUrl_;
    CKHoverButton* cancelButton_ = nullptr;
    CKHoverButton* upgradeButton_ = nullptr;
    appkit::TextField* versionLabel_ = nullptr;
    appkit::TextField* freshVersionLabel_ = nullptr;
    appkit::Label* addressLabel_ = nullptr;
    // The address (in its ASCII form) the user was asked to confirm; the next press opens it.
    std::string confirming_;
};
