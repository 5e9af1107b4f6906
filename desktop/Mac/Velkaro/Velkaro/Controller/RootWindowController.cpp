/*
 * Runs the main window as a state machine: actions on the search and connect pages send requests
 * through ServiceAPI, and the results come back as notifications that change the connection state
 * and redraw the page. The state lives in StateManager, so a handler stores it first and then
 * calls updateConnectViewState, which draws what is stored. A usual run goes from connecting
 * through connected, verifying and verified to sharing, with failure and code lock beside it.
 * Timers, alerts and the sharing mark are shared by the handlers, so a path that ends an attempt
 * has to see to them. Quitting waits for a disconnect or a deadline.
 */
#include "Controller/RootWindowController.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "Common/StringService/StringService.h"
#include "MainMenu/SystemMainMenu.h"
#include "Manager/LumoraLogger.h"
#include "Model/ErrorcodeTransform.h"
#include "Model/SecureText.h"
#include "Model/StateManager.h"
#include "Model/YeltCodeParem.h"
#include "Service/ServiceAPI.h"
#include "Service/VKNotifyDefine.h"
#include "plumet/ServiceModel.h"
#include "velkaro_ui/appkit/application.h"
#include "velkaro_ui/appkit/defaults.h"
#include "velkaro_ui/appkit/strings.h"

// The first two keys name stored values: one is true while a server test awaits its answer, the
// other keeps the address the last test result gave, which may be empty.
const char* const RootWindowController::kAppFBYeltDetectKey = "isAppFBYeltDetect";
const char* const RootWindowController::kHttpDetectYeltIPKey = "HttpDectectYeltIP";
const char* const RootWindowController::kMainWindowPlace = "Velkaro Main Window";

namespace {

constexpr appkit::Color kBackground{199, 229, 249};
// A request the service refused to send shows the text of this refusal code.
constexpr int32_t kRequestNotSent = VK_E_ERROR_SYSTEM_ABNORMITY;
// The search result list's group of the terminals found by the search.
constexpr const char* kFoundGroupId = "200";

appkit::UserDefaults* defaults() { return appkit::UserDefaults::standardUserDefaults(); }

std::string text(const std::string& key) { return appkit::LocalizedString(key); }

// Notification values are unsigned. A plain cast would turn 4294967295 into -1; here it becomes
// 2147483647, so large codes and counts stay positive.
int32_t clampToInt32(uint64_t v) {
    return static_cast<int32_t>(std::min<uint64_t>(v, std::numeric_limits<int32_t>::max()));
}

// The code without white space and dashes.
std::string cleanedCode(const std::string& input) {
    // For example "123-456 78" becomes "12345678". Input made of dashes and spaces alone becomes
    // empty, which connectWithYeltAddress refuses.
    std::string out;
    for (char c : input) {
        // std::isspace is undefined for negative values other than EOF, and a plain char may be
        // negative for bytes above 127, hence the cast.
        if (c == '-' || std::isspace(static_cast<unsigned char>(c))) continue;
        out.push_back(c);
    }
    return out;
}

// The alert members keep their pointer after the alert has closed, so a non-null pointer does not
// yet mean that something is on the screen.
template <class Alert>
bool isShown(const std::shared_ptr<Alert>& alert) {
    return alert && alert->isVisible();
}

}  // namespace

// ---- Life

const std::shared_ptr<RootWindowController>& RootWindowController::sharedInstance() {
    // Kept to the end of the process and never destroyed: its window must not outlive the application.
    static const auto* instance = new std::shared_ptr<RootWindowController>(std::make_shared<RootWindowController>());
    return *instance;
}

// The content view is in place before windowDidLoad runs, because showPage puts the first page
// into it. The handlers capture this, so the window must not outlive the controller.
RootWindowController::RootWindowController() {
    rootWindow_ = std::make_unique<RootWindow>();
    rootWindow_->setShouldClose([this] { return windowShouldClose(); });
    rootWindow_->setKeyUpHandler([this](const appkit::KeyEvent& k) { keyUp(k); });
    appkit::View* content = appkit::LoadViewFromNib("RootWindowController");
    if (!content) {
        VKLogError("RootWindowController interface file missing, an empty window is used");
        content = new appkit::View(appkit::MakeRect(0, 0, 400, 560));
    }
    const appkit::Rect frame = content->frame();
    rootWindow_->setContentView(content);
    rootWindow_->setFrame(appkit::MakeRect(0, 0, frame.width(), frame.height()), false);
    // Where the user left it at the last run, else in the middle of the screen: a window asked at the screen's corner
    // would have its title bar above the screen where a window manager keeps the asked place for the window's inside.
    rootWindow_->center();
    rootWindow_->setFrameUsingName(kMainWindowPlace);
    rootWindow_->setFrameAutosaveName(kMainWindowPlace);
    rootWindow_->setTitle(SystemMainMenu::kApplicationName);
    windowDidLoad();
}

// Observers and timers that call back into this object are stopped before anything they use is
// destroyed. The pages go next, and the window that held their views goes last.
RootWindowController::~RootWindowController() {
    // The last typed input may be a projection code.
    VKWipeText(inputStr_);
    appkit::NotificationCenter::defaultCenter()->removeObserver(this);
    cancelPreviousPerformRequests();
    if (detectCheck_) detectCheck_->invalidate();
    if (quitDeadline_) quitDeadline_->invalidate();
    stopTimer();
    // The mark lets the display sleep again as it goes.
    if (sharingBoundWindowCtrl_) hideSharingMark();
    // Taken out of the window, each page's view goes with its controller (a controller owns its view while
    // the view has no superview), so that nothing is deleted twice.
    for (appkit::ViewController* page : {static_cast<appkit::ViewController*>(searchViewController_.get()),
                                         static_cast<appkit::ViewController*>(connectViewController_.get())}) {
        if (page && page->isViewLoaded() && page->view()) page->view()->removeFromSuperview();
    }
    searchViewController_.reset();
    connectViewController_.reset();
    rootWindow_.reset();
}

// The pages, the yelt helper and the mark's controller exist before the observers are registered,
// since the notification handlers use both pages without testing them for null.
void RootWindowController::windowDidLoad() {
    rootWindow_->setBackgroundColor(kBackground);
    rootWindow_->setZoomButtonHidden(true);
    searchViewController_ = std::make_unique<SearchViewController>();
    connectViewController_ = std::make_unique<ConnectViewController>();
    searchViewController_->setDelegate(this);
    connectViewController_->setDelegate(this);
    yelt_ = std::make_unique<yelt>();
    yelt_->setDelegate(this);
    showPage(searchViewController_.get());
    sharingBoundWindowCtrl_ = std::make_unique<SharingMarkWindowController>();
    yeltDetectAtAppStart();
    if (SystemMainMenu* menu = SystemMainMenu::shareInstance()) {
        menu->createMenu();
        appkit::SetDockMenu(menu->dockMenu());
        appkit::SetMainMenu(rootWindow_.get(), menu->systemMenu());
    }
    auxState_ = 0;
    retryCount_ = SARVO_RETRY_UNKNOWN;
    registerNotifications();
}

// Each table entry becomes an observer registered under this, so the single removeObserver call in
// the destructor takes them all away. A new notification needs a handler of the same signature and
// a line here.
void RootWindowController::registerNotifications() {
    using Handler = void (RootWindowController::*)(const appkit::Notification&);
    const std::pair<const char*, Handler> table[] = {
        {VKSearchResultNotify, &RootWindowController::OnVKSearchResultNotify},
        {VKClientConnectResultNotify, &RootWindowController::OnVKClientConnectResultNotify},
        {VKClientDisconnectResultNotify, &RootWindowController::OnVKClientDisconnectResultNotify},
        {VKServerDisconnectNotify, &RootWindowController::OnVKServerDisconnectNotify},
        {VKVerifyResultNotify, &RootWindowController::OnVKVerifyResultNotify},
        {VKClientSendAuxResultNotify, &RootWindowController::OnVKClientSendAuxResultNotify},
        {VKClientStopAuxResultNotify, &RootWindowController::OnVKClientStopAuxResultNotify},
        {VKServerSendAuxNotify, &RootWindowController::OnVKServerSendAuxNotify},
        {VKServerStopAuxNotify, &RootWindowController::OnVKServerStopAuxNotify},
        {VKClientSendDataResultNotify, &RootWindowController::OnVKClientSendDataResultNotify},
        {VKUpgradeInfoNotify, &RootWindowController::OnVKUpgradeInfoNotify},
        {VKServerConfStateNotify, &RootWindowController::OnVKServerConfStateNotify},
        {VKTerminalSolutionVersionResultNotify, &RootWindowController::OnVKTerminalSolutionVersionResultNotify},
        {VKConnectCodeStyleNotify, &RootWindowController::OnConnectCodeStyleResultNotify},
        {MailBoxDataNotify, &RootWindowController::OnMailBoxDataNotify},
        {CallResponseResultNotify, &RootWindowController::OnCallResponseResultNotify},
        {VKTSearchCodeResultNotify, &RootWindowController::OnVKTSearchCodeResultNotify},
        {VKTHTTPDetectResultNotify, &RootWindowController::OnVKTHTTPDetectResultNotify},
        {appkit::ApplicationDidChangeScreenParametersNotification, &RootWindowController::OnScreenParametersChanged},
    };
    appkit::NotificationCenter* center = appkit::NotificationCenter::defaultCenter();
    for (const auto& [name, handler] : table) {
        // The handler is captured by value, as the table is local and gone when this method
        // returns, while the observers stay.
        center->addObserver(this, name, [this, handler](const appkit::Notification& n) { (this->*handler)(n); });
    }
}

void RootWindowController::showWindow() {
    VKLog("Show root window");
    rootWindow_->makeKeyAndOrderFront();
}

// Returns true when the caller has to wait: done is then called later by finishQuit. Returns false
// when the quit can go on at once, because nothing is connected or the disconnect was refused;
// done is then neither kept nor called.
bool RootWindowController::endConnectionBeforeQuit(std::function<void()> done) {
    // A second quit request while one is waiting keeps the first callback and drops the new one.
    if (quitDone_) return true;
    const int32_t s = state();
    if (s == VKConnectStateIdle) return false;
    VKLog("Quit: ending the connection, current state : %d", s);
    quitting_ = true;
    // Nothing may start again meanwhile: no reconnection, no lock countdown, no alert waiting for the user.
    cancelPreviousPerformRequests();
    stopTimer();
    // Close type 2 marks the entry as closed by the program. It has to be set before close(), or
    // the closing could be taken for the user's and ask for a disconnect of its own.
    if (connectAlert_) connectAlert_->setCloseType(2);
    for (const auto& alert : std::initializer_list<std::shared_ptr<AlertWindowController>>{
             confirmAuth_, upgradeAlert_, connectAlert_, sharingConfirmAlert_}) {
        if (isShown(alert)) alert->close();
    }
    // Sharing is stopped ahead of the disconnect, also when it was requested and has not yet
    // begun.
    if (s == VKConnectStateShareRequested || s == VKConnectStateSharing) ServiceAPI::requestStopShare();
    // Keeps OnVKClientDisconnectResultNotify from warning about an interrupted connection.
    isManualDisconnect_ = true;
    if (!ServiceAPI::requestDisconnect()) {
        VKLogError("Quit: the disconnect was refused");
        // The program may stay open after a refused disconnect, so warnings and reconnections are
        // allowed again.
        quitting_ = false;
        return false;
    }
    // From here a disconnect handler that sees quitDone_ set calls finishQuit. The deadline does
    // the same for a service that gives no result, so the quit cannot wait for ever.
    quitDone_ = std::move(done);
    quitDeadline_ = appkit::PerformAfterDelay(kQuitGrace, [this] {
        VKLogError("Quit: no disconnect result in %.0f s", kQuitGrace);
        finishQuit();
    });
    return true;
}

// Reached from a disconnect result or from the deadline, whichever comes first. The deadline is
// stopped and the callback taken out of the member before it runs, so a later arrival finds
// nothing to call and done runs once.
void RootWindowController::finishQuit() {
    if (quitDeadline_) quitDeadline_->invalidate();
    quitDeadline_.reset();
    std::function<void()> done = std::move(quitDone_);
    // A moved-from std::function has an unspecified value. It is emptied explicitly because
    // quitDone_ is also tested as the sign of a waiting quit.
    quitDone_ = nullptr;
    if (done) done();
}

// ---- Helpers

int32_t RootWindowController::state() const { return StateManager::instance()->connectState(); }

// Stores the state and draws nothing. Where the page should show the change,
// updateConnectViewState has to follow, and in that order, as it reads the stored value.
void RootWindowController::setState(int32_t s) { StateManager::instance()->setConnectState(s); }

// Hides the other page, adds the asked one to the content view the first time and fits it to the
// bounds. Once added, a page stays in the window and is switched by its hidden flag, so calling
// this again for the same page is a plain redraw.
void RootWindowController::showPage(appkit::ViewController* page) {
    if (!page) return;
    appkit::View* content = rootWindow_->contentView();
    for (appkit::ViewController* other : {static_cast<appkit::ViewController*>(searchViewController_.get()),
                                          static_cast<appkit::ViewController*>(connectViewController_.get())}) {
        if (other && other != page && other->isViewLoaded() && other->view()) other->view()->setHidden(true);
    }
    appkit::View* view = page->view();
    if (!view) return;
    if (!content) return;
    if (view->superview() != content) content->addSubview(view);
    view->setFrame(content->bounds());
    view->setHidden(false);
    // A page drawn again in a new state keeps the keyboard where the user moved it (Tab to Share, then Space).
    if (shownPage_ == page) return;
    shownPage_ = page;
    // The page newly shown owns the keyboard: the search field on the search page, nothing on the connect page
    // until Tab moves to one of its buttons (a key typed there goes nowhere).
    appkit::View* keys = nullptr;
    if (page == searchViewController_.get()) {
        GlobalSearchViewController* field = searchViewController_->globalSearchViewController();
        if (field && field->searchView()) keys = field->searchView()->searchField();
    }
    rootWindow_->makeFirstResponder(keys);
}

bool RootWindowController::isSearchPageShown() const { return shownPage_ == searchViewController_.get(); }

bool RootWindowController::isConnectPageShown() const { return shownPage_ == connectViewController_.get(); }

// The modal run waits for the user's answer. Handlers therefore set the state and redraw the page
// before they warn, or the old state would stay visible and in force behind the alert.
void RootWindowController::showWarningText(const std::string& message) {
    // A warning's modal run would hold the quit up until someone answers it.
    if (quitting_) {
        VKLog("Quit: warning not shown: %s", message.c_str());
        return;
    }
    std::shared_ptr<AWarningAlert> alert = AWarningAlert::authWithMessageText(message, text("VELKARO_BTN_ENSURE"));
    if (alert) alert->runModalAlignCenterToWindow(mainWindow());
}

void RootWindowController::showWarning(const std::string& key) { showWarningText(text(key)); }

// Keeps the timer in delayed_, where cancelPreviousPerformRequests can reach it. Timers that are
// no longer valid are dropped first, so the list does not grow with every call.
void RootWindowController::performAfterDelay(double seconds, void (RootWindowController::*call)()) {
    std::erase_if(delayed_, [](const std::shared_ptr<appkit::Timer>& t) { return !t || !t->isValid(); });
    std::shared_ptr<appkit::Timer> timer = appkit::PerformAfterDelay(seconds, [this, call] { (this->*call)(); });
    if (timer) delayed_.push_back(std::move(timer));
}

// Counts the valid timers and not the length of the list, since spent ones remain in delayed_
// until the next performAfterDelay.
size_t RootWindowController::pendingDelayedCalls() const {
    return static_cast<size_t>(
        std::count_if(delayed_.begin(), delayed_.end(), [](const std::shared_ptr<appkit::Timer>& t) { return t && t->isValid(); }));
}

// Stops the delayed reconnection and the delayed minimising alike. The quit deadline, the server
// test check and the lock countdown are held in members of their own and are not touched.
void RootWindowController::cancelPreviousPerformRequests() {
    for (const auto& t : delayed_) {
        if (t) t->invalidate();
    }
    delayed_.clear();
}

// remain_time_ comes from the last code search, and the failure page shows it when it is not 0.
// Clearing it keeps the attempts left for one code off the failure of another connection.
void RootWindowController::forgetCodeAttempts() { remain_time_ = 0; }

// Tells an empty version from none: true when a terminal reported a version and it was empty,
// false while no report is stored. When true, neither the verification without password nor the
// upgrade query is sent.
bool RootWindowController::reportedEmptyVersion() const { return reportedVersion_ && reportedVersion_->empty(); }

// Gives null, with a log line, when the notification carries no dictionary. The handlers then
// return before they change any state.
const appkit::Dictionary* RootWindowController::dictionaryOf(const appkit::Notification& n, const char* name) const {
    const appkit::Dictionary* d = n.objectAs<appkit::Dictionary>();
    if (!d) VKLogError("Invalid param : %s is null.", name);
    return d;
}

// ---- Search page

void RootWindowController::searchButtonClickedWithSearchView(SearchView*) {
    // One button starts and stops the search. The flag is read before the request, so that the
    // last line can show its opposite.
    const bool searching = searchViewController_->onSearching();
    if (searching) {
        VKLog("Stop Search");
        ServiceAPI::requestStopSearchTerminals();
    } else {
        VKLog("Start Search");
        // Old results go when a new search starts; stopping a search keeps what it found.
        searchViewController_->clearDataInSearchViewController();
        ServiceAPI::requestStartSearchTerminals();
    }
    setState(VKConnectStateIdle);
    updateSearchViewWithOnSearch(!searching);
}

// The attempts left are forgotten here and not in connectWithIPAddress, because the code search
// result also connects through that method and has just stored a count for the failure page to
// show.
void RootWindowController::searchViewConnectWithIPAddress(SearchView*, const std::string& text) {
    forgetCodeAttempts();
    connectWithIPAddress(text);
}

void RootWindowController::searchViewConnectWithYeltAddress(SearchView*, const std::string& text) {
    connectWithYeltAddress(text);
}

void RootWindowController::searchViewConnectWithTerminal(SearchView*, const std::shared_ptr<VKTerminal>& terminal) {
    forgetCodeAttempts();
    startNewAttempt();
    // Cleared for each new connection, or a disconnect the user asked for earlier would silence
    // the warning when this one is interrupted.
    isManualDisconnect_ = false;
    lastVerifyResult_ = 0;
    if (!terminal) {
        VKLogError("Connect Failure , Terminal is nil");
        return;
    }
    setState(VKConnectStateConnecting);
    VKLog("Connect Terminal By Auto name : %s IP : %s", terminal->terminalName().c_str(), terminal->ipAddress().c_str());
    terminal->setIpAddress(ServiceAPI::requestParseInputInfo(terminal->ipAddress()));
    const bool accepted = ServiceAPI::requestConnectWithTerminal(terminal);
    terminal->setPassword("");
    connectViewController_->setConnectTerminal(terminal);
    // The version an earlier terminal reported must not decide whether this one is verified
    // without password.
    reportedVersion_.reset();
    if (accepted) VKLog("%s Request Connect Success", terminal->ipAddress().c_str());
    updateConnectViewState();
}

// ---- Typed address and code

void RootWindowController::connectWithIPAddress(const std::string& input) { connectTo(input, true); }

// Typed input and addresses found by a code look-up both come through here; parse is false for the
// looked-up ones. A stored record for the address supplies the terminal with its name, otherwise a
// terminal without a name is made.
void RootWindowController::connectTo(const std::string& input, bool parse) {
    startNewAttempt();
    isManualDisconnect_ = false;
    lastVerifyResult_ = 0;
    if (StringService::isEmpty(input)) {
        showWarning("VELKARO_ST_AWAENING_MESSAGE");
        VKLogError("Connect failed, because the IP is null");
        return;
    }
    setState(VKConnectStateConnecting);
    VKLog("Connect Terminal By Manual");
    // The code results connect to the kept input itself.
    if (&input != &inputStr_) {
        // When input is inputStr_ itself, wiping it here would empty the very text about to be
        // connected to. The test compares addresses and not contents for that reason.
        VKWipeText(inputStr_);
        inputStr_ = input;
    }
    // Parsing tells the service whether the input is a code; an address a look-up gave is not parsed, as
    // that would make the service forget the temporary key it verifies the connection with.
    const std::string address = parse ? ServiceAPI::requestParseInputInfo(input) : input;
    std::shared_ptr<VKTerminal> terminal = ServiceAPI::fetchRecordWithIPAddress(address);
    if (!terminal) {
        terminal = std::make_shared<VKTerminal>();
        terminal->setIpAddress(address);
        terminal->setTerminalName("");
    }
    connectViewController_->setConnectTerminal(terminal);
    reportedVersion_.reset();
    if (ServiceAPI::requestConnectWithTerminal(connectViewController_->connectTerminal())) {
        VKLog("%s Request Connect Success", address.c_str());
    }
    updateConnectViewState();
}

// Asks the server to look the code up. The answer is handled in OnVKTSearchCodeResultNotify, which
// connects to the address found or falls back to the input kept in inputStr_. The page shows
// connecting for the whole of that time.
void RootWindowController::connectWithYeltAddress(const std::string& input) {
    forgetCodeAttempts();
    startNewAttempt();
    isManualDisconnect_ = false;
    std::string code = cleanedCode(input);
    lastVerifyResult_ = 0;
    if (code.empty()) {
        showWarning("VELKARO_ST_AWAENING_MESSAGE");
        VKLogError("Connect failed, because the IP is null");
        return;
    }
    setState(VKConnectStateConnecting);
    VKLog("Connect Terminal By Manual");
    VKWipeText(inputStr_);
    // Kept beyond this call: the search result may connect with it, and reconnecting after a code
    // connection uses it again.
    inputStr_ = code;
    // The returned address is not needed. The call is made for its effect on the service, which
    // learns from it what kind of input was typed.
    ServiceAPI::requestParseInputInfo(code);
    YeltCodeParem param;
    param.serverPort = "";
    param.projectionCode = code;
    // The server the test of this run found: one an earlier run found is not taken before this run's test confirmed
    // it (until then the configured server is asked by its name).
    param.serverIp = detectYeltIP_;
    if (ServiceAPI::requestConnectYelt(&param)) VKLog("Request Connect Yelt Success");
    VKWipeText(code);
    updateConnectViewState();
}

// ---- Entry alert and confirmations

void RootWindowController::aConnectAuthDidClickOKButton(AConnectAlert&, const std::string& content) {
    VKLog("ConnectAuth OK Button Clicked");
    // The text goes into a local copy that can be wiped once the request has returned; content
    // itself is const here.
    std::optional<std::string> password(content);
    const bool sent = ServiceAPI::requestVerifyWithPassword(password);
    VKWipeText(*password);
    if (!sent) {
        // Nothing went to the terminal, so no answer would ever end the verifying page: the attempt ends here.
        VKLogError("The password was not sent: the attempt ends");
        cancelPreviousPerformRequests();
        ServiceAPI::requestDisconnect();
        connectViewController_->updateErrorWitnCodeInController(kRequestNotSent);
        setState(VKConnectStateFailed);
        updateConnectViewState();
        return;
    }
    // While the state is verifying, a disconnect result leaves the connect page up. This is what
    // lets a wrong password be followed by a new connection without a visit to the search page.
    setState(VKConnectStateVerifying);
    updateConnectViewState();
}

void RootWindowController::aConnectAuthDidCloseNomal(AConnectAlert&) {
    VKLog("ConnectAuth Close Nomal");
    // With the state still at connected, the result of this request takes
    // OnVKClientDisconnectResultNotify on to the search page, so no page is changed here.
    ServiceAPI::requestDisconnect();
}

void RootWindowController::cancelButtonShouldClickedInConnectView(ConnectView&) {
    VKLog("Cancel Button Clicked");
    // Set ahead of the request, so that connect and verify results still on their way are turned
    // away by their handlers. The disconnect result then leads back to the search page.
    setState(VKConnectStateCancelling);
    cancelPreviousPerformRequests();
    reconnectForPassword_ = false;
    // The entry goes with the attempt; closed by the program, it asks for nothing more.
    if (isShown(connectAlert_)) {
        connectAlert_->setCloseType(2);
        connectAlert_->close();
    }
    ServiceAPI::requestDisconnect();
}

void RootWindowController::disconnectButtonShouldClickedInConnectView(ConnectView&) {
    VKLog("Disconnect Button Clicked");
    const char* key = state() == VKConnectStateSharing ? "VELKARO_LB_SHARING_BREAK_MESSAGE"
                                                       : "VELKARO_LB_CONNECTED_BREAK_MESSAGE";
    // The alert is held in a member so that closeAlertWindow can close it if the connection ends
    // before the user answers. The answer itself comes through the delegate call.
    confirmAuth_ = AConfirmAlert::authWithMessageText(text(key), text("VELKARO_BTN_BREAK"), text("VELKARO_BTN_CANCEL"));
    if (!confirmAuth_) return;
    confirmAuth_->setAuthDelegate(this);
    confirmAuth_->runModalAlignCenterToWindow(mainWindow());
}

void RootWindowController::aConfirmAuthDidClickOKButton(AConfirmAlert&) {
    if (isShown(upgradeAlert_)) upgradeAlert_->close();
    VKLog("ConfirmAuth OK Button Clicked");
    // Marks the end as the user's own: the disconnect result then shows no interruption warning,
    // whatever error it carries.
    isManualDisconnect_ = true;
    ServiceAPI::requestDisconnect();
}

void RootWindowController::returnButtonShouldClickedInConnectView(ConnectView&) {
    VKLog("Return Button Clicked");
    // Without this, a reconnection already scheduled would connect again, up to two seconds later,
    // to a terminal the user has given up.
    cancelPreviousPerformRequests();
    searchViewController_->clearSearchingString();
    showPage(searchViewController_.get());
    setState(VKConnectStateIdle);
    updateSearchViewWithOnSearch(false);
}

void RootWindowController::reconnectButtonShouldClickedInConnectView(ConnectView&) {
    forgetCodeAttempts();
    startNewAttempt();
    VKLog("Reconnect Button Clicked");
    const std::shared_ptr<VKTerminal>& terminal = connectViewController_->connectTerminal();
    if (!terminal) {
        VKLogError("Reconnect without a terminal");
        return;
    }
    // A connection made by code starts again from the kept code, any other from the terminal's
    // address.
    const std::string target = StateManager::instance()->connectCodeStyle() ? inputStr_ : terminal->ipAddress();
    terminal->setIpAddress(ServiceAPI::requestParseInputInfo(target));
    ServiceAPI::requestConnectWithTerminal(terminal);
    lastVerifyResult_ = 0;
    setState(VKConnectStateConnecting);
    updateConnectViewState();
}

void RootWindowController::sharingButtonShouldClickedInConnectView(ConnectView&) {
    const std::string& version = StateManager::instance()->solutionVersion();
    // StateManager gives a string in either case, so the flag tells a version that was not
    // reported from one reported as empty. The missing one leads to the question below, the empty
    // one does not.
    const bool versionKnown = stateVersionStored_;
    VKLog("version  = %s, _auxState = %d, state = %d", versionKnown ? version.c_str() : "(null)", auxState_, state());
    // The question comes when the connection is verified, auxState_ is 1 and the version is
    // unknown or "3.0". With version "3.1", for example, the request goes out at once. While
    // sharing, the same button stops it without a question.
    if ((!versionKnown || version == "3.0") && state() == VKConnectStateVerified && auxState_ == 1) {
        sharingConfirmAlert_ = AShareConfirmAlert::authWithMessageText(
            text("VELKARO_WARING_TERMINAL_SENDIONG"), text("VELKARO_BTN_ENSURE"), text("VELKARO_BTN_CANCEL"));
        if (!sharingConfirmAlert_) return;
        sharingConfirmAlert_->setAuthDelegate(this);
        sharingConfirmAlert_->runModalAlignCenterToWindow(mainWindow());
        return;
    }
    requestShareOperate();
}

void RootWindowController::aShareConfirmAuthDidClickOKButton(AShareConfirmAlert& alert) {
    // An answer from an alert that has since been replaced is ignored.
    if (&alert == sharingConfirmAlert_.get()) requestShareOperate();
}

// Starting moves the state to share requested at once, and a second click in that state does
// nothing. Stopping leaves the state at sharing until a stop notification sets it to verified, so
// the page does not claim an end that has not been confirmed.
void RootWindowController::requestShareOperate() {
    if (state() == VKConnectStateVerified) {
        ServiceAPI::requestStartShare();
        setState(VKConnectStateShareRequested);
    } else if (state() == VKConnectStateSharing) {
        ServiceAPI::requestStopShare();
        auxState_ = 0;
    }
}

// ---- Window

void RootWindowController::keyUp(const appkit::KeyEvent& event) {
    // Escape leaves the failure page as Back does.
    const int32_t s = state();
    if (event.keyCode == appkit::kKeyEscape && isConnectPageShown() && (s == VKConnectStateFailed || s == VKConnectStateCodeLocked)) {
        VKLog("Escape on the failure page");
        returnButtonShouldClickedInConnectView(*connectViewController_->connectView());
    }
}

// The answer is false on both ways: the window is either minimised or the whole application is
// asked to terminate, and it is not closed on its own.
bool RootWindowController::windowShouldClose() {
    if (ServiceAPI::CloseButtonAction() == 1) {
        VKLog("Window Minimize");
        rootWindow_->miniaturize();
    } else {
        VKLog("Window Close");
        appkit::Application::sharedApplication()->terminate();
    }
    return false;
}

// Closes at most one alert per call, the first visible one in this order. OnVKVerifyResultNotify
// and askForThePasswordOnANewSession set the entry's close type beforehand, so that this close is
// not taken for the user's.
void RootWindowController::closeAlertWindow() {
    if (isShown(confirmAuth_)) {
        VKLog("ConfirmAuth Window Close");
        confirmAuth_->close();
    } else if (isShown(upgradeAlert_)) {
        VKLog("UpgradeAlert Window Close");
        upgradeAlert_->close();
    } else if (isShown(connectAlert_)) {
        VKLog("ConnectAlert Window Close");
        connectAlert_->close();
    } else if (isShown(sharingConfirmAlert_)) {
        VKLog("sharingConfirmAlert Window Close");
        sharingConfirmAlert_->close();
    }
}

// Clears the flags that steer verify, connect and disconnect results after an attempt without
// password, so that nothing left from an older attempt changes the new one. Reconnections made by
// the program go through connectToLastTerminal instead, which has to keep passwordNeeded_.
void RootWindowController::startNewAttempt() {
    verifyWithoutPasswordPending_ = false;
    passwordNeeded_ = false;
    reconnectForPassword_ = false;
}

void RootWindowController::askForThePasswordOnANewSession(uint32_t error) {
    VKLog("Verify without password refused (error = %u): the terminal wants the password, connecting once more", error);
    // The two flags work in turn: reconnectForPassword_ makes the disconnect result connect again,
    // and passwordNeeded_ then makes the connect result skip the attempt without password. Without
    // the second one the terminal would refuse again and the round would repeat.
    passwordNeeded_ = true;
    reconnectForPassword_ = true;
    // Nothing was typed that the terminal could have refused: the next entry asks plainly.
    lastVerifyResult_ = 0;
    if (connectAlert_) connectAlert_->setCloseType(2);
    closeAlertWindow();
    ServiceAPI::requestDisconnect();
    // The disconnect handler reconnects for the password when it finds this state; in another
    // state it would treat the result as the end of a connection.
    setState(VKConnectStateConnecting);
    updateConnectViewState();
}

// Connects again for the program and not for the user. lastVerifyResult_ and retryCount_ are left
// alone, so the next entry alert still receives the last refusal. The state is left as it is too,
// connecting or verifying, and the connect result is accepted in both.
void RootWindowController::connectToLastTerminal() {
    verifyWithoutPasswordPending_ = false;
    VKLog("Trigger delay connect.");
    const std::shared_ptr<VKTerminal>& terminal = connectViewController_->connectTerminal();
    if (!terminal) return;
    terminal->setIpAddress(ServiceAPI::requestParseInputInfo(terminal->ipAddress()));
    ServiceAPI::requestConnectWithTerminal(terminal);
}

void RootWindowController::updateConnectViewState() {
    showPage(connectViewController_.get());
    connectViewController_->updateViewWithState(state());
}

void RootWindowController::updateSearchViewWithOnSearch(bool onSearching) {
    searchViewController_->setOnSearching(onSearching);
    searchViewController_->updateViewState();
}

// A member without arguments, in the form performAfterDelay takes.
void RootWindowController::appMiniaturize() { rootWindow_->miniaturize(); }

// ---- Lock countdown

void RootWindowController::startTimer() {
    // A second lock result would otherwise leave two timers, and the minutes would run down twice
    // as fast.
    stopTimer();
    // One tick a minute, since remain_locktime_ holds whole minutes.
    timer14_ = appkit::Timer::scheduledTimer(60, true, [this](appkit::Timer&) { OnTimer(); });
}

void RootWindowController::stopTimer() {
    if (timer14_) timer14_->invalidate();
    timer14_.reset();
}

void RootWindowController::OnTimer() {
    // With 3 minutes left, the first two ticks show 2 and 1; the third reaches 0, stops the timer
    // and moves on to the failure page.
    --remain_locktime_;
    VKLog("remain_locktime :%d \n", remain_locktime_);
    // A count of 100 or more is not written to the page: from 101 the next tick gives 100 and
    // changes nothing, the one after shows 99.
    if (remain_locktime_ > 0 && remain_locktime_ < 100) {
        connectViewController_->updateErrorCodeInProjectionCode(VK_E_ERROR_CONNECT_14, static_cast<uint32_t>(remain_locktime_));
    } else if (remain_locktime_ <= 0) {
        remain_locktime_ = 0;
        stopTimer();
        setState(VKConnectStateFailed);
        updateConnectViewState();
    }
}

// ---- Sharing mark

void RootWindowController::makeSharingMarkWindowShown(bool show, const RootRect& rect, bool isSharingDesk) {
    // The mark holds the display awake while it shows and lets it sleep again when hidden.
    if (sharingBoundWindowCtrl_)
        sharingBoundWindowCtrl_->makeSharingMarkWindowShown(show, appkit::MakeRect(rect.x, rect.y, rect.width, rect.height),
                                                            isSharingDesk);
}

void RootWindowController::hideSharingMark() { makeSharingMarkWindowShown(false, RootRect{}, false); }

// Takes the frame of the screen and not of the mark, which markFrameForScreen works out from it. A
// mark already up is hidden first, so the one shown afterwards has the frame of the screen as it
// is now.
void RootWindowController::showSharingMarkAround(const appkit::Rect& screen) {
    hideSharingMark();
    const appkit::Rect m = SharingMarkWindowController::markFrameForScreen(screen);
    makeSharingMarkWindowShown(true,
                               RootRect{static_cast<float>(m.minX()), static_cast<float>(m.minY()),
                                        static_cast<float>(m.width()), static_cast<float>(m.height())},
                               true);
}

// ---- Notifications

void RootWindowController::OnVKSearchResultNotify(const appkit::Notification& n) {
    const appkit::Dictionary* d = dictionaryOf(n, "OnVKSearchResultNotify userInfo");
    if (!d) return;
    // Results may still arrive after the user has stopped the search. They are dropped, so that
    // the list stays as it was at the stop.
    if (!searchViewController_->onSearching()) {
        VKLog("SearchView is not onsearching");
        return;
    }
    // Here the search has ended without the button: it goes back to its idle look, and no terminal
    // is read from this notification.
    if (d->value(VKNotifyKeyStopped, false)) {
        updateSearchViewWithOnSearch(false);
        return;
    }
    const auto* terminal = d->get<std::shared_ptr<VKTerminal>>(VKNotifyKeyInfo);
    if (!terminal || !*terminal) return;
    searchViewController_->insertDataToSearchResult(*terminal);
    // The first terminal a search finds opens its group: what the search found shows without a click (and a
    // group the user closes afterwards stays closed).
    SearchResultController* list = searchViewController_->searchResultController();
    if (list && list->searchResultCount() == 1) list->expandGroup(kFoundGroupId);
}

// Shows the entry for a password or for a code. The password entry is also told whether to hide
// the terminal's name, how the last verification was refused and the retry count; the code entry
// gets the projection-code look instead.
void RootWindowController::showEntryAlert(const std::shared_ptr<VKTerminal>& terminal, bool byCode) {
    connectAlert_ = AConnectAlert::authWithTerminal(terminal);
    if (!connectAlert_) return;
    connectAlert_->setAuthDelegate(this);
    if (!byCode) connectAlert_->updateAuthNameHide(isConnectNameHide_, lastVerifyResult_, retryCount_);
    connectAlert_->runModalAlignCenterToWindow(mainWindow());
    if (byCode) connectAlert_->showProjectionCodeLook();
}

void RootWindowController::OnVKClientConnectResultNotify(const appkit::Notification& n) {
    VKLog("Enter, with current state : %d", state());
    const appkit::Dictionary* d = dictionaryOf(n, "OnVKClientConnectResultNotify userInfo");
    if (!d) return;
    const int32_t s = state();
    // Verifying is accepted beside connecting for two reasons: the state stays there during the
    // reconnection after a wrong password, and OnConnectCodeStyleResultNotify sets it for a
    // connection by code.
    if (s != VKConnectStateConnecting && s != VKConnectStateVerifying) {
        VKLog("State %d is not valid.", s);
        // A connection nobody waits for any more is ended: the service is free for the next connect.
        if (d->value(VKNotifyKeySuccess, false) &&
            (s == VKConnectStateIdle || s == VKConnectStateFailed || s == VKConnectStateCodeLocked)) {
            VKLog("Connected in state %d, the connection is ended", s);
            ServiceAPI::requestDisconnect();
        }
        return;
    }
    const std::shared_ptr<VKTerminal>& terminal = connectViewController_->connectTerminal();
    if (d->value(VKNotifyKeySuccess, false)) {
        // The code's connection stands: its attempts left are no other connection's.
        forgetCodeAttempts();
        setState(VKConnectStateConnected);
        updateConnectViewState();
        // The attempt without password is left out when the terminal reported an empty version or
        // has already refused such an attempt. The flag holds whether the request was sent, and
        // OnVKVerifyResultNotify then takes the next result as its answer.
        if (!reportedEmptyVersion() && !passwordNeeded_) {
            verifyWithoutPasswordPending_ = ServiceAPI::requestVerifyWithoutPassword();
        }
        if (verifyMode_ == 1) {
            VKLog("current verify mode is %d, not need to show input alert", verifyMode_);
            showEntryAlert(terminal, true);
        } else {
            showEntryAlert(terminal, false);
        }
    } else {
        LumoraLog(VKLogFlagWarn, __FILE__, __LINE__, __func__, "connect erro. remain_time = %d", remain_time_);
        // The failure page ends the attempt: no reconnection comes after it.
        cancelPreviousPerformRequests();
        connectViewController_->updateErrorWitnCodeInController(
            clampToInt32(d->value(VKNotifyKeyErrorcode, uint32_t(0))));
        // Set when the code search answered 14. The connection was still tried with the typed
        // input, so the lock is shown here, once that try has failed.
        if (isFaild14Error_) {
            if (remain_locktime_ != 0) {
                startTimer();
                connectViewController_->updateErrorCodeInProjectionCode(VK_E_ERROR_CONNECT_14,
                                                                        static_cast<uint32_t>(remain_locktime_));
                setState(VKConnectStateCodeLocked);
            } else {
                // A lock with no time left has nothing to count down: the failure page keeps reconnect usable.
                setState(VKConnectStateFailed);
            }
            updateConnectViewState();
        } else {
            setState(VKConnectStateFailed);
            updateConnectViewState();
            // Not 0 when the code search reported attempts left. The count is written after the
            // failure page has been drawn, then cleared so that a later failure does not show it
            // again.
            if (remain_time_ != 0) {
                connectViewController_->updateErrorCodeInProjectionCode(VK_E_ERROR_PASSWORD_EXPIRE, static_cast<uint32_t>(remain_time_));
                remain_time_ = 0;
            }
        }
    }
    VKLog("Leave, with current state : %d", state());
}

void RootWindowController::OnVKVerifyResultNotify(const appkit::Notification& n) {
    VKLog("Enter, with current state : %d", state());
    const appkit::Dictionary* d = dictionaryOf(n, "OnVKVerifyResultNotify userInfo");
    if (!d) return;
    // After a cancel or a return to the search page nobody waits for this answer, and handling it
    // would bring the connect page back.
    if (state() == VKConnectStateCancelling || state() == VKConnectStateIdle) {
        VKLog("State %d is invalid.", state());
        return;
    }
    const bool success = d->value(VKNotifyKeySuccess, false);
    const uint32_t error = d->value(VKNotifyKeyErrorcode, uint32_t(0));
    // The first result after the attempt without password made at the connect result answers that attempt.
    // "A password is needed" (36) leaves the entry waiting for the password or code the user types (or has typed
    // already). A wrong or expired password (3, 23) before anything was typed says the same of a terminal that
    // answers so; it has ended the session, so the entry comes again on a new one. Any other refusal ends the
    // attempt: the terminal refused the connection, or it no longer answers (the service has ended the session
    // either way, so a password typed now could only fail).
    const bool answersAttemptWithoutPassword = verifyWithoutPasswordPending_;
    // Cleared at once, as the flag stands for a single result; the next one answers what the user
    // typed.
    verifyWithoutPasswordPending_ = false;
    if (!success && answersAttemptWithoutPassword && error == VK_E_ERROR_NO_PASSWORD_IN_FORBIDDEN) {
        VKLog("Verify without password refused (error = %u), waiting for the entry", error);
        return;
    }
    // Error 3 while the entry still waits, with the state at connected, leads to a new session.
    // The same error after OK finds the state at verifying and is handled further down as a
    // refusal of the typed password.
    if (!success && answersAttemptWithoutPassword && state() == VKConnectStateConnected &&
        (error == VK_E_ERROR_CONNECT_WRONG_PWD || error == VK_E_ERROR_PASSWORD_EXPIRE) && !StateManager::instance()->connectCodeStyle()) {
        askForThePasswordOnANewSession(error);
        return;
    }
    if (connectAlert_) connectAlert_->setCloseType(2);
    closeAlertWindow();
    // Kept in a member because the entry alert made after the reconnection receives it.
    retryCount_ = d->value(VKNotifyKeyRetryCount, uint32_t(0));
    VKLog("error = %u, retrycount = %u", error, retryCount_);
    const std::shared_ptr<VKTerminal>& terminal = connectViewController_->connectTerminal();
    if (terminal) terminal->setPassword("");
    if (success) {
        // The password was cleared from the terminal above, so the record is added without it.
        ServiceAPI::addNewRecord(terminal);
        setState(VKConnectStateVerified);
        updateConnectViewState();
        VKLog("Verify Result Success");
        if (!reportedEmptyVersion()) ServiceAPI::requestUpgradeInfo();
    } else {
        VKLog("Verify Result Failure");
        if (error == VK_E_ERROR_NO_PASSWORD_IN_FORBIDDEN) {
            setState(VKConnectStateConnected);
            updateConnectViewState();
        } else if (error == VK_E_ERROR_CONNECT_WRONG_PWD || error == VK_E_ERROR_PASSWORD_EXPIRE) {
            ServiceAPI::requestDisconnect();
            // Handed to the next entry alert: 1 stands for a wrong password, 2 for an expired one.
            lastVerifyResult_ = error == VK_E_ERROR_CONNECT_WRONG_PWD ? 1 : 2;
            // By code, the attempt ends on the failure page with the retry count. Otherwise the
            // same terminal is connected to again after two seconds, and that connect result opens
            // a new entry. The state stays at verifying meanwhile, so the disconnect result does
            // not change the page.
            if (StateManager::instance()->connectCodeStyle()) {
                connectViewController_->updateErrorCodeInProjectionCode(static_cast<int32_t>(error), retryCount_);
                setState(VKConnectStateFailed);
                updateConnectViewState();
            } else {
                performAfterDelay(2.0, &RootWindowController::connectToLastTerminal);
            }
        } else {
            connectViewController_->updateErrorWitnCodeInController(clampToInt32(error));
            setState(VKConnectStateFailed);
            updateConnectViewState();
        }
    }
    VKLog("Leave, with current state : %d", state());
}

void RootWindowController::OnVKClientDisconnectResultNotify(const appkit::Notification& n) {
    VKLog("Enter, with current state : %d", state());
    const appkit::Dictionary* d = dictionaryOf(n, "OnVKClientDisconnectResultNotify userInfo");
    if (!d) return;
    // Done before the state is looked at, so that none of the early returns below leaves a mark on
    // the screen.
    hideSharingMark();
    if (const auto& box = StateManager::instance()->vkMailBoxData()) box->setAuxSend(false);
    auxState_ = 0;
    closeAlertWindow();
    const uint32_t error = d->value(VKNotifyKeyErrorcode, uint32_t(0));
    const int32_t s = state();
    // During a quit the result must not start a new connection, so it goes on to the end, where
    // the quit is finished.
    if (reconnectForPassword_ && s == VKConnectStateConnecting && !quitting_) {
        // The session that refused the attempt without password has ended: the entry comes on a new one.
        reconnectForPassword_ = false;
        connectToLastTerminal();
        VKLog("Leave, with current state : %d", s);
        return;
    }
    // In these states the page stays as it is: idle has no connection page to leave, verifying
    // waits for the reconnection after a refused password, and failed keeps its message until the
    // user leaves it. A waiting quit still has to be finished here.
    if (s == VKConnectStateIdle || s == VKConnectStateVerifying || s == VKConnectStateFailed) {
        VKLog("Leave, with current state : %d", s);
        if (quitDone_) finishQuit();
        return;
    }
    const bool wasConnected = s == VKConnectStateConnected || s == VKConnectStateVerified ||
                              s == VKConnectStateShareRequested || s == VKConnectStateSharing;
    searchViewController_->clearSearchingString();
    showPage(searchViewController_.get());
    setState(VKConnectStateIdle);
    updateSearchViewWithOnSearch(false);
    // The warning is for a connection that stood and was cut without the user asking. The same
    // error during connecting, or after a confirmed disconnect, returns to the search page
    // quietly.
    if (error == VK_E_ERROR_CONNECT_INTERUPT && wasConnected && !isManualDisconnect_) {
        showWarning("VELKARO_CODESTR_VK_E_ERROR_CONNECT_INTERUPT");
    }
    VKLog("Leave, with current state : %d", state());
    if (quitDone_) finishQuit();
}

void RootWindowController::OnVKServerDisconnectNotify(const appkit::Notification& n) {
    VKLog("Enter, with current state : %d", state());
    const appkit::Dictionary* d = dictionaryOf(n, "OnVKServerDisconnectNotify userInfo");
    if (!d) return;
    closeAlertWindow();
    setState(VKConnectStateIdle);
    // The terminal has gone either way: the mark and the display-sleep assertion go with it.
    hideSharingMark();
    const uint32_t error = d->value(VKNotifyKeyErrorcode, uint32_t(0));
    if (error != 0) {
        // With an error the user stays on the connect page to read it; a plain disconnect leads to
        // the search page and a warning.
        connectViewController_->updateErrorWitnCodeInController(clampToInt32(error));
        // The failed look is passed directly because the stored state is already idle, and
        // updateConnectViewState would draw that one.
        connectViewController_->updateViewWithState(VKConnectStateFailed);
        showPage(connectViewController_.get());
        VKLog("Server Disconnect Fail");
    } else {
        searchViewController_->clearSearchingString();
        showPage(searchViewController_.get());
        updateSearchViewWithOnSearch(false);
        showWarning("VELKARO_ST_DISCONNECT_AWAENING_MESSAGE");
        VKLog("Server Disconnect Succeed");
    }
    VKLog("Leave, with current state : %d", state());
    // A disconnect from the terminal's side ends a waiting quit just as the result of the
    // program's own request does.
    if (quitDone_) finishQuit();
}

void RootWindowController::OnVKTerminalSolutionVersionResultNotify(const appkit::Notification& n) {
    const appkit::Dictionary* d = dictionaryOf(n, "OnVKTerminalSolutionVersionResultNotify userInfo");
    if (!d) return;
    // OnVKClientConnectResultNotify reads the mode to choose the look of the entry alert, so it
    // counts for connect results handled after this notification.
    verifyMode_ = clampToInt32(d->value(VKNotifyKeyVerifyMode, uint32_t(0)));
    VKLog("verify mode = %d", verifyMode_);
    const std::string version = d->value<std::string>(VKNotifyKeyVersion, "");
    const std::string name = d->value<std::string>(VKNotifyKeyTerminalName, "");
    StateManager::instance()->setSolutionVersion(version);
    stateVersionStored_ = true;
    const std::shared_ptr<VKTerminal>& terminal = connectViewController_->connectTerminal();
    if (terminal) terminal->setVersion(version);
    // Stored even when there is no terminal to update, since reportedEmptyVersion reads this copy
    // and not the terminal's.
    reportedVersion_ = version;
    isConnectNameHide_ = false;
    if (!terminal) return;
    if (name.empty()) {
        // Without a reported name the terminal keeps the one it has, and the entry alert is told
        // to hide it if it counts as unknown.
        isConnectNameHide_ = VKTerminal::isUnknownName(terminal->terminalName());
    } else if (name != terminal->terminalName()) {
        // The name the terminal reports replaces the one held, both in the current terminal and in
        // the record stored for its address.
        terminal->setTerminalName(name);
        ServiceAPI::updateRecordDeviceName(name, terminal->ipAddress());
    }
}

void RootWindowController::OnConnectCodeStyleResultNotify(const appkit::Notification&) {
    VKLog("code style");
    // From here on a refused password ends on the failure page instead of a new entry, and
    // reconnecting starts from the typed code.
    StateManager::instance()->setConnectCodeStyle(true);
    setState(VKConnectStateVerifying);
}

void RootWindowController::OnVKServerConfStateNotify(const appkit::Notification& n) {
    const appkit::Dictionary* d = dictionaryOf(n, "OnVKServerConfStateNotify userInfo");
    if (!d) return;
    // Kept for the share button, which may ask for a confirmation depending on this value.
    auxState_ = clampToInt32(d->value(VKNotifyKeyAuxState, uint32_t(0)));
    connectViewController_->updateConnectViewWithServerConfState(clampToInt32(d->value(VKNotifyKeyConfState, uint32_t(0))));
}

void RootWindowController::OnVKClientSendAuxResultNotify(const appkit::Notification& n) {
    VKLog("Enter, with current state : %d", state());
    const appkit::Dictionary* d = dictionaryOf(n, "OnVKClientSendAuxResultNotify userInfo");
    if (!d) return;
    if (d->value(VKNotifyKeySuccess, false)) {
        VKLog("Shareing Success");
        setState(VKConnectStateSharing);
        updateConnectViewState();
    } else {
        // A refused share leaves the connection standing, so the state falls back to verified and
        // sharing can be tried again.
        setState(VKConnectStateVerified);
        updateConnectViewState();
        showWarningText(ErrorcodeTransform::stringFromErrorcode(clampToInt32(d->value(VKNotifyKeyErrorcode, uint32_t(0)))));
    }
    VKLog("Leave, with current state : %d", state());
}

void RootWindowController::OnVKClientStopAuxResultNotify(const appkit::Notification& n) {
    const appkit::Dictionary* d = dictionaryOf(n, "OnVKClientStopAuxResultNotify userInfo");
    if (!d) return;
    // A stop that failed changes nothing: the state and the mark stay, as sharing goes on.
    if (!d->value(VKNotifyKeySuccess, false)) return;
    VKLog("Stop Sharing");
    setState(VKConnectStateVerified);
    updateConnectViewState();
    // A stop the terminal never answered ends here: nothing is shared any more, so nothing is marked.
    hideSharingMark();
}

void RootWindowController::OnVKServerSendAuxNotify(const appkit::Notification&) {
    VKLog("Enter, with current state : %d", state());
    const int32_t s = state();
    // s holds the state from before the change made below. Starting is thus true for the
    // notification that begins a share, and repeats during sharing do not minimise the window
    // again.
    const bool starting = s == VKConnectStateShareRequested || s == VKConnectStateVerified;
    // Goes through performAfterDelay, so that cancelPreviousPerformRequests can still stop it when
    // the attempt ends within that second.
    if (starting && ServiceAPI::isWindowHiddenOnShare()) performAfterDelay(1.0, &RootWindowController::appMiniaturize);
    const appkit::Rect screen = appkit::MainScreenFrame();
    // During sharing a repeated notification moves the mark when the main screen's size differs
    // from the one remembered: a change from 1920x1080 to 2560x1440 does, the same size again does
    // not.
    if ((static_cast<float>(screen.height()) != rectForCompare_.height ||
         rectForCompare_.width != static_cast<float>(screen.width())) &&
        s == VKConnectStateSharing) {
        rectForCompare_ = RootRect{static_cast<float>(screen.minX()), static_cast<float>(screen.minY()),
                                   static_cast<float>(screen.width()), static_cast<float>(screen.height())};
        showSharingMarkAround(screen);
    }
    if (starting) showSharingMarkAround(screen);
    setState(VKConnectStateSharing);
    updateConnectViewState();
    VKLog("Leave, with current state : %d", state());
}

void RootWindowController::OnScreenParametersChanged(const appkit::Notification&) {
    if (state() != VKConnectStateSharing) return;
    const appkit::Rect screen = appkit::MainScreenFrame();
    VKLog("The screens changed while sharing: the mark goes round the main screen, %.0fx%.0f at %.0f,%.0f",
          screen.width(), screen.height(), screen.minX(), screen.minY());
    // The size is remembered here too, so that a repeated OnVKServerSendAuxNotify with the same
    // size does not draw the mark a second time.
    rectForCompare_ = RootRect{static_cast<float>(screen.minX()), static_cast<float>(screen.minY()),
                               static_cast<float>(screen.width()), static_cast<float>(screen.height())};
    showSharingMarkAround(screen);
}

void RootWindowController::OnVKServerStopAuxNotify(const appkit::Notification&) {
    setState(VKConnectStateVerified);
    updateConnectViewState();
    hideSharingMark();
}

void RootWindowController::OnVKClientSendDataResultNotify(const appkit::Notification& n) {
    const appkit::Dictionary* d = dictionaryOf(n, "OnVKClientSendDataResultNotify userInfo");
    if (!d) return;
    if (d->value(VKNotifyKeySuccess, false)) return;
    showWarningText(ErrorcodeTransform::stringFromErrorcode(clampToInt32(d->value(VKNotifyKeyErrorcode, uint32_t(0)))));
}

void RootWindowController::OnVKUpgradeInfoNotify(const appkit::Notification& n) {
    const appkit::Dictionary* d = dictionaryOf(n, "OnVKUpgradeInfoNotify userInfo");
    if (!d) return;
    const std::string version = d->value<std::string>(VKNotifyKeyVersion, "");
    const std::string location = d->value<std::string>(VKNotifyKeyLocation, "");
    VKLog("Get UpgradeInfo, versionName: %s , url : %s", version.c_str(), location.c_str());
    // The member keeps the alert alive after this handler returns and lets closeAlertWindow and a
    // quit close it.
    upgradeAlert_ = UpgradeAlert::authWithVersionName(version, location);
    if (upgradeAlert_) upgradeAlert_->runModalAlignCenterToWindow(mainWindow());
}

void RootWindowController::OnMailBoxDataNotify(const appkit::Notification& n) {
    const appkit::Dictionary* d = dictionaryOf(n, "OnMailBoxDataNotify userInfo");
    if (!d) return;
    // A notification without this entry leaves the mail box data held so far in place.
    if (const auto* box = d->get<std::shared_ptr<VKMailBoxData>>(VKNotifyKeyMailBoxData))
        StateManager::instance()->setVKMailBoxData(*box);
}

void RootWindowController::OnCallResponseResultNotify(const appkit::Notification& n) {
    const appkit::Dictionary* d = dictionaryOf(n, "OnCallResponseResultNotify userInfo");
    if (!d) return;
    if (const auto* box = d->get<std::shared_ptr<VKMailBoxData>>(VKNotifyKeyMailBoxData))
        StateManager::instance()->setVKMailBoxData(*box);
}

// ---- Yelt server tests

void RootWindowController::yeltDetectAtAppStart() {
    if (yelt_) yelt_->setYeltDetectState(false);
    VKLog("yeltDetectAtAppStart");
    // Marks the coming results as answers to the start-up test, which are logged and start no
    // connection. It is taken back on both ways below where no test runs, or a later code search
    // would be mistaken for the test's.
    isYeltDetectTest_ = true;
    const std::optional<std::string> address = ServiceAPI::GetYeltAddress();
    ServiceAPI::setHttpDetectYeltAddress(address);
    enableAfter10Sec();
    const std::optional<std::string> port = ServiceAPI::GetYeltPort();
    ServiceAPI::setHttpDetectYeltPort(port);
    YeltCodeParem param;
    param.serverIp = address.value_or("");
    param.serverPort = port.value_or("");
    if (param.serverIp.empty()) {
        VKLog("TestYeltHTTPDetectReq Domain is NULL ,so stop ");
        isYeltDetectTest_ = false;
        return;
    }
    if (ServiceAPI::TestYeltHTTPDetectReq(&param)) {
        // The key says that a test awaits its answer: the result handler sets it to false, and the
        // delayed check takes a value still true for a test without an answer.
        defaults()->setBool(true, kAppFBYeltDetectKey);
        if (yelt_) yelt_->setYeltDetectState(true);
    } else {
        VKLogError("TestYeltHTTPDetectReq:param erro ");
        isYeltDetectTest_ = false;
    }
}

// Returned by reference so that the delay can be changed. A new value counts from the next check
// on, not for one already running.
double& RootWindowController::detectCheckDelay() {
    static double seconds = 10.0;
    return seconds;
}

void RootWindowController::enableAfter10Sec() {
    // At most one check is pending: a new test replaces the earlier one's check, so its failure
    // dialog cannot come up in the middle of the new test.
    if (detectCheck_) detectCheck_->invalidate();
    detectCheck_ = appkit::PerformAfterDelay(detectCheckDelay(), [this] {
        if (yelt_ && defaults()->boolForKey(kAppFBYeltDetectKey)) {
            VKLog("enable_Yelt_Btn After 10Sec when isAPPFBYeltDetect is true");
            yelt_->showFailDlg();
        }
    });
}

void RootWindowController::OnVKTHTTPDetectResultNotify(const appkit::Notification& n) {
    const appkit::Dictionary* d = dictionaryOf(n, "OnVKTHTTPDetectResultNotify userInfo");
    if (!d) return;
    if (yelt_) {
        yelt_->setYeltDetectState(false);
        // Read before the key is set to false below, as it tells whether a test was still being
        // waited for.
        if (defaults()->boolForKey(kAppFBYeltDetectKey)) yelt_->showNormalDlg();
    }
    defaults()->setBool(false, kAppFBYeltDetectKey);
    // Kept for connectWithYeltAddress, which passes it as the server. A result without an address
    // empties it, so an old one is not used after a failed test.
    detectYeltIP_ = d->value<std::string>(VKNotifyKeyYeltHttpDetectAdress, "");
    defaults()->setString(detectYeltIP_, kHttpDetectYeltIPKey);
    // A notification without a result code counts as a failure.
    const uint32_t ret = d->value(VKNotifyKeyHttpDetectResultCode, uint32_t(1));
    VKLog("ret = %u ,httpyeltdetect ip adderss : %s", ret, detectYeltIP_.c_str());
    if (ret != 0) {
        // A failure at start-up ends here, and the service keeps the configured address that
        // yeltDetectAtAppStart gave it.
        if (isYeltDetectTest_) {
            VKLog("yelt http detect at app start fail");
            isYeltDetectTest_ = false;
            return;
        }
        VKLog("yeltDlg http detect fail ,begin go old way");
        // The address the test runs for, which is not stored before the server answered.
        const std::optional<std::string> saving = yelt::savingAddress();
        ServiceAPI::setHttpDetectYeltAddress(saving ? saving : ServiceAPI::GetYeltAddress());
    } else {
        ServiceAPI::setHttpDetectYeltAddress(detectYeltIP_);
    }
    // At start-up the tested address has been handed over by now and nothing more is asked; the
    // code search below is for tests made later.
    if (isYeltDetectTest_) {
        VKLog("yelt http detect at app start success");
        isYeltDetectTest_ = false;
        return;
    }
    // The port follows the rule of the address: one being saved goes before the stored one.
    const std::optional<std::string> savingPort = yelt::savingPort();
    ServiceAPI::setHttpDetectYeltPort(savingPort ? savingPort : ServiceAPI::GetYeltPort());
    // Reached after a failed test as well as a good one. The server is tried with a code search,
    // by the tested address or by the configured or entered one, and that result decides.
    ServiceAPI::testSearchProjectionCode();
}

void RootWindowController::OnVKTSearchCodeResultNotify(const appkit::Notification& n) {
    const appkit::Dictionary* d = dictionaryOf(n, "OnVKTSearchCodeResultNotify userInfo");
    if (!d) return;
    // A missing result reads as 1, so that it is not taken for success, which is 0.
    const uint32_t result = d->value(VKNotifyKeyYeltSuccess, uint32_t(1));
    const std::string address = d->value<std::string>(VKNotifyKeyYeltAdress, "");
    const uint32_t resultCode = d->value(VKNotifyKeyResultCode, uint32_t(0));
    remain_time_ = clampToInt32(d->value(VKNotifyKeyRemainTimes, uint32_t(0)));
    // A negative time from the server arrives as a number above 2^31 (about 71.6 million minutes): clamped to none.
    const uint32_t wireSeconds = d->value(VKNotifyKeyRemainLockTime, uint32_t(0));
    // For example 4294967286 is -10 when read as signed and gives 0. A value of 125 stays 125, and
    // the rounding below makes (125 + 59) / 60 = 3 minutes of it.
    const uint64_t lockSeconds = static_cast<int32_t>(wireSeconds) < 0 ? 0 : wireSeconds;
    VKLog("search code result = %u, resultCode = %u, remain_time = %d, remain_locktime = %llu s", result, resultCode,
          remain_time_, static_cast<unsigned long long>(lockSeconds));
    // Any started minute counts.
    remain_locktime_ = clampToInt32((lockSeconds + 59) / 60);
    // Reset with each search result, or the lock of an earlier code would turn a later connection
    // failure into a countdown.
    isFaild14Error_ = false;
    // The same notification answers a server being saved, the start-up test and a typed code.
    // Apart from 14, the branches below look at saving first and at the start-up test next, and
    // take what is left as the typed code's answer.
    const bool saving = yelt_ && yelt_->getIsYeltSaveFlag();
    const bool serverRefused = result == VK_E_ERROR_CERTIFICATE_CHANGED || result == VK_E_ERROR_PIN_STORE_WRITE ||
                               result == VK_E_ERROR_PIN_STORE_READ;
    if (result == VK_E_ERROR_NOT_UNICAST_ADDRESS || serverRefused) {
        // The server named no device's address, or the server was refused as a device is (its certificate, the
        // store of trusted ones): the user is told why, and nothing is connected to.
        VKLogError("search code result %u: nothing to connect to", result);
        if (saving) {
            yelt_->setYeltTipLable(false);
        } else if (!isYeltDetectTest_) {
            connectViewController_->updateErrorWitnCodeInController(static_cast<int32_t>(result));
            setState(VKConnectStateFailed);
            updateConnectViewState();
        }
    } else if (result == 14) {
        isFaild14Error_ = true;
        // The failure of this connection is what brings the lock to the page: the connect handler
        // finds the flag set and starts the countdown from remain_locktime_.
        connectWithIPAddress(inputStr_);
    } else if (result == 0 || result == 3) {
        if (saving) {
            yelt_->setYeltTipLable(true);
        } else if (isYeltDetectTest_) {
            VKLog("search code answered during the start-up test");
        } else if (result == 0) {
            // The address comes from the look-up and is connected to without parsing. Result 3
            // goes to the kept input instead, which is parsed.
            connectTo(address, false);
        } else {
            connectWithIPAddress(inputStr_);
        }
    } else {
        // Any other result still tries the kept input directly; with nothing typed there is
        // nothing to connect to.
        if (saving) {
            yelt_->setYeltTipLable(false);
        } else if (isYeltDetectTest_) {
            VKLog("search code failed during the start-up test");
        } else if (!inputStr_.empty()) {
            connectWithIPAddress(inputStr_);
        } else {
            VKLog("inputStr.length < 0");
        }
    }
    // Both marks are cleared whatever the result was, so that the next code search is taken as the
    // user's own.
    if (yelt_) yelt_->setIsYeltSaveFlag(false);
    isYeltDetectTest_ = false;
}
