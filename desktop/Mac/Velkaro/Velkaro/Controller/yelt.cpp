#include "Controller/yelt.h"

#include <cctype>

#include "Common/CommonUIKIT/CKHoverButton.h"
#include "Common/Util/InputFormatters.h"
#include "Controller/RootWindowController.h"
#include "Controller/SmallWindowPlacement.h"
#include "Manager/LumoraLogger.h"
#include "Model/YeltCodeParem.h"
#include "Service/ServiceAPI.h"
#include "View/Alert/AlertWindowController.h"
#include "velkaro_ui/appkit/application.h"
#include "velkaro_ui/appkit/defaults.h"
#include "velkaro_ui/appkit/strings.h"

namespace {

using appkit::LocalizedString;

// Made by the first opening and kept to the end of the process, as its window must not outlive the
// application's last event loop run.
yelt* g_yeltWindCtr = nullptr;
bool g_isYeltSaveFlag1 = false;
bool g_yeltDetectState = false;
bool g_isHideSaveBtn = false;
// The address and port a Save's test runs for; stored once the server answered.
std::optional<std::pair<std::string, std::string>> g_saving;
// Return asked for a save while the start-up test still waited (Save not shown yet): it runs once that test ends.
bool g_saveAfterStartUpTest = false;

constexpr int32_t kAddressMaxLength = 256;
constexpr int32_t kPortMaxLength = 5;

bool startUpTestWaiting() {
    return appkit::UserDefaults::standardUserDefaults()->boolForKey(RootWindowController::kAppFBYeltDetectKey);
}

void setHidden(appkit::View* view, bool hidden) {
    if (view) view->setHidden(hidden);
}

void limitLength(appkit::TextField* field, int32_t maxLength) {
    if (!field) return;
    auto formatter = std::make_shared<TextLengthLimitFormatter>();
    formatter->setMaxLength(maxLength);
    field->setFormatter(formatter);
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

yelt::~yelt() { g_isHideSaveBtn = false; }

void yelt::openYeltWindow() { openYeltWindow(RootWindowController::sharedInstance()->rootWindow()); }

void yelt::openYeltWindow(appkit::Window* mainWindow) {
    if (!g_yeltWindCtr) g_yeltWindCtr = new yelt();
    appkit::Window* own = g_yeltWindCtr->window();
    CloseOtherSmallWindows(own);
    const appkit::Rect main = mainWindow ? mainWindow->frame() : appkit::Rect{};
    const appkit::Rect mine = own ? own->frame() : appkit::Rect{};
    if (own) {
        own->setFrameOrigin({main.origin.x + main.size.width / 2 - mine.size.width / 2,
                             main.origin.y + main.size.height / 2 - mine.size.height / 2});
        // It belongs to the main window: a window manager keeps it over that one.
        if (mainWindow) mainWindow->addChildWindow(own);
    }
    g_yeltWindCtr->showWindow();
}

yelt* yelt::yeltWindCtr() { return g_yeltWindCtr; }

bool yelt::getIsYeltSaveFlag() const { return g_isYeltSaveFlag1; }
void yelt::setIsYeltSaveFlag(bool on) { g_isYeltSaveFlag1 = on; }
bool yelt::yeltDetectState() { return g_yeltDetectState; }
void yelt::setYeltDetectState(bool running) { g_yeltDetectState = running; }
bool yelt::isHideSaveBtn() { return g_isHideSaveBtn; }

void yelt::windowDidLoad() {
    g_isYeltSaveFlag1 = false;
    appkit::Window* w = window();
    w->setStandardWindowButtonHidden(appkit::WindowButton::Zoom, true);
    w->setStandardWindowButtonHidden(appkit::WindowButton::Miniaturize, true);
    w->setTitle(LocalizedString("VELKARO_ST_MENU_YELT"));
    appkit::View* c = w->contentView();
    okButton_ = c->subviewNamed<CKHoverButton>("okButton");
    cancelButton_ = c->subviewNamed<CKHoverButton>("cancelButton");
    adrTextField_ = c->subviewNamed<appkit::TextField>("adrTextField");
    portTextField_ = c->subviewNamed<appkit::TextField>("portTextField");
    portLable_ = c->subviewNamed<appkit::TextField>("portLable");
    adrLable_ = c->subviewNamed<appkit::TextField>("adrLable");
    tipLable_ = c->subviewNamed<appkit::Label>("tipLable");
    tipImage_ = c->subviewNamed<appkit::ImageView>("tipImage");

    SetAlertButtonLook(okButton_, "btn_Auth_positive", LocalizedString("VELKARO_ST_YELT_SAVE"), alertcolor::kPositive);
    if (okButton_) okButton_->setAction([this](appkit::Button&) { onOKButtonClicked(); });
    SetAlertButtonLook(cancelButton_, "btn_Auth_Secondary", LocalizedString("VELKARO_BTN_CANCEL"), alertcolor::kNeutral);
    if (cancelButton_) cancelButton_->setAction([this](appkit::Button&) { onCancelButtonClicked(); });
    setTip("VELKARO_ST_YELT_CONNECT_TIP");
    if (adrLable_) adrLable_->setStringValue(LocalizedString("VELKARO_ST_YELT_ADRESS"));
    if (portLable_) portLable_->setStringValue(LocalizedString("VELKARO_ST_YELT_PORT"));
    if (tipImage_) tipImage_->setImage(appkit::Image::Named("About-Tips"));
    w->setBackgroundColor(alertcolor::kBackground);
    limitLength(adrTextField_, kAddressMaxLength);
    limitLength(portTextField_, kPortMaxLength);
    if (adrTextField_) adrTextField_->setToolTip(LocalizedString("VELKARO_ST_YELT_INPUT_ADRESS"));
    if (portTextField_) portTextField_->setToolTip(LocalizedString("VELKARO_ST_YELT_INPUT_PORT"));
    fillStoredValues();
    setTipShown(ServiceAPI::GetYeltAddressLength() == 0);
    if (startUpTestWaiting()) {
        if (!g_isHideSaveBtn) setHidden(okButton_, true);
        setTip("VELKARO_ST_YELT_SETTING");
    }
}

void yelt::fillStoredValues() {
    if (adrTextField_) adrTextField_->setStringValue(ServiceAPI::GetYeltAddress().value_or(""));
    if (portTextField_) portTextField_->setStringValue(ServiceAPI::GetYeltPort().value_or(""));
}

void yelt::setTip(const char* key) {
    if (tipLable_) tipLable_->setStringValue(LocalizedString(key));
}

void yelt::setTipShown(bool shown) {
    setHidden(tipLable_, !shown);
    setHidden(tipImage_, !shown);
}

void yelt::showWindow() {
    if (!window()) return;
    fillStoredValues();
    if (ServiceAPI::GetYeltAddressLength() != 0) {
        setTipShown(false);
        if (startUpTestWaiting()) setTipShown(true);
    } else {
        setTip("VELKARO_ST_YELT_CONNECT_TIP");
        setTipShown(true);
    }
    appkit::WindowController::showWindow();
}

bool yelt::isValidPort(const std::string& port) {
    size_t i = 0;
    while (i < port.size() && isBlank(port[i])) ++i;
    bool negative = false;
    if (i < port.size() && (port[i] == '+' || port[i] == '-')) negative = port[i++] == '-';
    const size_t digitsStart = i;
    long value = 0;
    while (i < port.size() && std::isdigit(static_cast<unsigned char>(port[i]))) {
        // Capped: any longer number is out of range anyway.
        if (value <= 65535) value = value * 10 + (port[i] - '0');
        ++i;
    }
    if (i == digitsStart) return false;
    while (i < port.size() && isBlank(port[i])) ++i;
    if (i != port.size()) return false;
    return !negative && value >= 1 && value <= 65534;
}

void yelt::onOKButtonClicked() {
    VKLog("onOKButtonClicked in");
    const std::string address = adrTextField_ ? adrTextField_->stringValue() : std::string();
    const std::string port = portTextField_ ? portTextField_->stringValue() : std::string();
    setTipShown(true);
    if (port.empty() && !address.empty()) {
        setTip("VELKARO_ST_YELT_ISNULL");
        return;
    }
    if (!port.empty() && !isValidPort(port)) {
        setTip("VELKARO_ST_YELT_PORTINVAIL");
        VKLog("Connect failed, because the IP is null");
        return;
    }
    YeltCodeParem param;
    param.serverPort = port;
    param.projectionCode = kTestProjectionCode;
    param.serverIp = address;
    ServiceAPI::setHttpDetectYeltAddress(address);
    ServiceAPI::setHttpDetectYeltPort(port);
    VKLog("onOKButtonClicked IP is %s, port is %s", param.serverIp.c_str(), param.serverPort.c_str());
    if (address.empty()) {
        // No server to test: the setting switches the server off at once.
        g_saving.reset();
        ServiceAPI::SetYeltAddress(address);
        ServiceAPI::SetYeltPort(port);
        close();
        return;
    }
    // A server that does not answer is never stored: the values wait for the test's outcome.
    g_saving = std::make_pair(address, port);
    VKLog("editorString is Domain,goto Yelt Http Detect ");
    setTip("VELKARO_ST_YELT_SETTING");
    g_yeltDetectState = true;
    if (!ServiceAPI::TestYeltHTTPDetectReq(&param)) {
        VKLog("TestYeltHTTPDetectReq:param erro ");
        setTip("VELKARO_ST_YELT_PORTINVAIL");
        // No answer will come to end the test: left set, the window could never be closed again.
        g_yeltDetectState = false;
        g_saving.reset();
    }
    g_isYeltSaveFlag1 = true;
    VKLog("onOKButtonClicked out");
}

std::optional<std::string> yelt::savingAddress() {
    if (!g_saving) return std::nullopt;
    return g_saving->first;
}

std::optional<std::string> yelt::savingPort() {
    if (!g_saving) return std::nullopt;
    return g_saving->second;
}

void yelt::setYeltTipLable(bool success) {
    std::optional<std::pair<std::string, std::string>> tested = std::move(g_saving);
    g_saving.reset();
    if (success && tested) {
        VKLog("The server answered: its address and port are stored");
        ServiceAPI::SetYeltAddress(tested->first);
        ServiceAPI::SetYeltPort(tested->second);
    }
    yelt* shown = g_yeltWindCtr;
    if (!shown) return;
    if (!success) {
        shown->setTip("VELKARO_ST_YELT_FAIL_TIP");
        return;
    }
    shown->setTip("VELKARO_ST_YELT_SUC_TIP");
    // The shown instance lives to the end of the process, so it is looked up again when the time comes.
    appkit::PerformAfterDelay(kCloseAfterSuccess, [] {
        if (g_yeltWindCtr) g_yeltWindCtr->close();
    });
}

void yelt::showNormalDlg() {
    yelt* shown = g_yeltWindCtr;
    if (!shown) return;
    shown->setTipShown(false);
    setHidden(shown->okButton_, false);
    runKeptSave();
}

void yelt::showFailDlg() {
    if (yelt* shown = g_yeltWindCtr) {
        shown->setTip("VELKARO_ST_YELT_FAIL_TIP");
        setHidden(shown->okButton_, false);
    }
    g_isHideSaveBtn = true;
    g_yeltDetectState = false;
    runKeptSave();
}

void yelt::runKeptSave() {
    if (!g_saveAfterStartUpTest) return;
    g_saveAfterStartUpTest = false;
    // After the start-up test's answer has been handled in full: its handler still sets the detect address and
    // port, which the save's own test must set last.
    appkit::PerformAfterDelay(0, [] {
        yelt* shown = g_yeltWindCtr;
        if (!shown || !shown->isVisible()) return;
        VKLog("The start-up test ended: the save asked meanwhile runs");
        shown->onOKButtonClicked();
    });
}

bool yelt::windowShouldClose(appkit::Window&) { return !g_yeltDetectState; }

void yelt::windowWillClose(appkit::Window&) {
    if (g_saving) VKLog("yelt window closed before its test ended: nothing is stored");
    g_saving.reset();
    g_saveAfterStartUpTest = false;
}

void yelt::onCancelButtonClicked() {
    // Also while a test runs: an unreachable server may take long to answer, and its answer still reaches
    // the shared state when it comes.
    VKLog("yelt window cancelled");
    close();
}

void yelt::keyUp(const appkit::KeyEvent& event) {
    const int answer = AlertKeyAnswer(event);
    if (answer < 0) {
        onCancelButtonClicked();
    } else if (answer > 0 && okButton_ && !okButton_->isHidden() && okButton_->isEnabled()) {
        // Return saves, as the button does while it is there.
        onOKButtonClicked();
    } else if (answer > 0 && okButton_ && okButton_->isHidden() && startUpTestWaiting()) {
        // Save is away while the start-up test waits (just after the program started): a Return is not lost, it
        // saves once that test has ended.
        VKLog("Save asked while the start-up test waits: it follows that test");
        g_saveAfterStartUpTest = true;
        setTip("VELKARO_ST_YELT_SETTING");
        setTipShown(true);
    }
}
