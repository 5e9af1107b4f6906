#pragma once
// The controller of the program's one main window: it shows the search page or the connect page, turns
// the user's actions into service requests, keeps the connection state (StateManager's connectState,
// which only this class writes) and answers the service's notifications. It is the delegate of both pages
// and of every alert. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppDelegate.h"
#include "Controller/RootWindow.h"
#include "Controller/SharingMarkWindowController.h"
#include "Controller/yelt.h"
#include "Model/VKTerminal.h"
#include "View/Alert/AConfirmAlert.h"
#include "View/Alert/AConnectAlert.h"
#include "View/Alert/AShareConfirmAlert.h"
#include "View/Alert/AWarningAlert.h"
#include "View/Alert/UpgradeAlert.h"
#include "View/ConnectViewController.h"
#include "View/Search/SearchViewController.h"
#include "sarvoclient/kelto_sarvo_client.h"
#include "velkaro_ui/appkit/application.h"
#include "velkaro_ui/appkit/notification.h"

// A rectangle of four 32-bit floats, as the sharing mark and the screen comparison keep it.
struct RootRect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    bool operator==(const RootRect&) const = default;
};

class RootWindowController : public RootWindowHook,
                             public SearchViewControllerDelegate,
                             public ConnectViewControllerDelegate,
                             public AConnectAlertDelegate,
                             public AConfirmAlertDelegate,
                             public AShareConfirmAlertDelegate {
public:
    // The process's instance, made on the first call (thread-safe) and kept to the end of the process.
    static const std::shared_ptr<RootWindowController>& sharedInstance();

    // A controller of its own window (the program uses sharedInstance); the window is loaded here.
    RootWindowController();
    ~RootWindowController() override;
    RootWindowController(const RootWindowController&) = delete;
    RootWindowController& operator=(const RootWindowController&) = delete;

    void showWindow() override;
    // The quit road: a share is stopped and the terminal asked to disconnect; done runs once the disconnect
    // result (or the terminal's own disconnect) has come, or kQuitGrace later. False, done not kept, when
    // no connection is held (idle) or the request cannot be sent.
    bool endConnectionBeforeQuit(std::function<void()> done) override;
    // How long a quit waits for the disconnect result, in seconds.
    static constexpr double kQuitGrace = 5.0;
    bool isQuitting() const { return quitting_; }

    // ---- Search page
    void searchButtonClickedWithSearchView(SearchView* view) override;
    void searchViewConnectWithIPAddress(SearchView* view, const std::string& text) override;
    void searchViewConnectWithYeltAddress(SearchView* view, const std::string& text) override;
    void searchViewConnectWithTerminal(SearchView* view, const std::shared_ptr<VKTerminal>& terminal) override;

    // ---- Connect page
    void cancelButtonShouldClickedInConnectView(ConnectView& view) override;
    void disconnectButtonShouldClickedInConnectView(ConnectView& view) override;
    void returnButtonShouldClickedInConnectView(ConnectView& view) override;
    void reconnectButtonShouldClickedInConnectView(ConnectView& view) override;
    void sharingButtonShouldClickedInConnectView(ConnectView& view) override;

    // ---- Alerts
    void aConnectAuthDidClickOKButton(AConnectAlert& alert, const std::string& content) override;
    void aConnectAuthDidCloseNomal(AConnectAlert& alert) override;
    void aConfirmAuthDidClickOKButton(AConfirmAlert& alert) override;
    void aShareConfirmAuthDidClickOKButton(AShareConfirmAlert& alert) override;

    // Always false: the close button minimises the window or quits by the stored close action.
    bool windowShouldClose();
    // A key released in the main window: Escape leaves the failure page (as Back).
    void keyUp(const appkit::KeyEvent& event);

    // ---- Own operations
    void connectWithIPAddress(const std::string& text) override;
    // Blanks and dashes are removed; the code goes through the Yelt server.
    void connectWithYeltAddress(const std::string& text) override;
    void connectToLastTerminal();
    void requestShareOperate();
    void closeAlertWindow();
    void updateConnectViewState();
    void updateSearchViewWithOnSearch(bool onSearching);
    void appMiniaturize();
    void startTimer();
    void stopTimer();
    void OnTimer();
    void makeSharingMarkWindowShown(bool show, const RootRect& rect, bool isSharingDesk);
    void yeltDetectAtAppStart();
    void enableAfter10Sec();

    // ---- Notification handlers
    void OnVKSearchResultNotify(const appkit::Notification& n);
    void OnVKClientConnectResultNotify(const appkit::Notification& n);
    void OnVKClientDisconnectResultNotify(const appkit::Notification& n);
    void OnVKServerDisconnectNotify(const appkit::Notification& n);
    void OnVKVerifyResultNotify(const appkit::Notification& n);
    void OnVKClientSendAuxResultNotify(const appkit::Notification& n);
    void OnVKClientStopAuxResultNotify(const appkit::Notification& n);
    void OnVKServerSendAuxNotify(const appkit::Notification& n);
    void OnVKServerStopAuxNotify(const appkit::Notification& n);
    void OnVKClientSendDataResultNotify(const appkit::Notification& n);
    void OnVKUpgradeInfoNotify(const appkit::Notification& n);
    void OnVKServerConfStateNotify(const appkit::Notification& n);
    void OnVKTerminalSolutionVersionResultNotify(const appkit::Notification& n);
    void OnConnectCodeStyleResultNotify(const appkit::Notification& n);
    void OnMailBoxDataNotify(const appkit::Notification& n);
    void OnCallResponseResultNotify(const appkit::Notification& n);
    void OnVKTSearchCodeResultNotify(const appkit::Notification& n);
    void OnVKTHTTPDetectResultNotify(const appkit::Notification& n);
    // The screens changed: while sharing, the mark goes round the main screen, which the share now sends.
    void OnScreenParametersChanged(const appkit::Notification& n);

    // ---- Accessors
    RootWindow* rootWindow() const { return rootWindow_.get(); }
    SearchViewController* searchViewController() const { return searchViewController_.get(); }
    ConnectViewController* connectViewController() const { return connectViewController_.get(); }
    int32_t lastVerifyResult() const { return lastVerifyResult_; }
    const std::shared_ptr<AConnectAlert>& connectAlert() const { return connectAlert_; }
    const std::shared_ptr<AConfirmAlert>& confirmAuth() const { return confirmAuth_; }
    const std::shared_ptr<AShareConfirmAlert>& sharingConfirmAlert() const { return sharingConfirmAlert_; }
    SharingMarkWindowController* sharingBoundWindowCtrl() const { return sharingBoundWindowCtrl_.get(); }
    const std::shared_ptr<UpgradeAlert>& upgradeAlert() const { return upgradeAlert_; }
    yelt* yeltController() const { return yelt_.get(); }
    bool isManualDisconnect() const { return isManualDisconnect_; }
    bool isConnectNameHide() const { return isConnectNameHide_; }
    bool isFaild14Error() const { return isFaild14Error_; }
    bool isYeltDetectTest() const { return isYeltDetectTest_; }
    int32_t auxState() const { return auxState_; }
    int32_t verifyMode() const { return verifyMode_; }
    uint32_t retryCount() const { return retryCount_; }
    const std::string& inputStr() const { return inputStr_; }
    RootRect rectForCompare() const { return rectForCompare_; }
    bool isLockCountdownRunning() const { return timer14_ != nullptr; }
    // Delayed calls (reconnection, minimising) still to come.
    size_t pendingDelayedCalls() const;
    int32_t remainTime() const { return remain_time_; }
    int32_t remainLocktime() const { return remain_locktime_; }
    const std::string& detectYeltIP() const { return detectYeltIP_; }
    // The display-sleep assertion held while the mark shows (0: none).
    uint32_t displaySleepAssertion() const { return SharingMarkWindowController::displaySleepAssertionID(); }
    // The page shown now.
    bool isSearchPageShown() const;
    bool isConnectPageShown() const;

    // The user-defaults keys of the start-up server test.
    static const char* const kAppFBYeltDetectKey;  // "isAppFBYeltDetect"
    static const char* const kHttpDetectYeltIPKey;  // "HttpDectectYeltIP"
    // The name the main window's place is kept under in the user defaults ("NSWindow Frame <name>").
    static const char* const kMainWindowPlace;
    // The delay of the start-up test's check (10 s; tests shorten it before making a controller).
    static double& detectCheckDelay();

    // The main window, where the program's small windows and alerts are placed.
    appkit::Window* mainWindow() const { return rootWindow_.get(); }

private:
    void windowDidLoad();
    void registerNotifications();
    void showPage(appkit::ViewController* page);
    // connectWithIPAddress, the input parsed by the service first or not.
    void connectTo(const std::string& input, bool parse);
    void showWarning(const std::string& key);
    void showWarningText(const std::string& text);
    void setState(int32_t state);
    int32_t state() const;
    void performAfterDelay(double seconds, void (RootWindowController::*call)());
    void cancelPreviousPerformRequests();
    // Runs and forgets the quit's done, once.
    void finishQuit();
    // Hides the mark with an empty rectangle (the hide every road uses).
    void hideSharingMark();
    void showSharingMarkAround(const appkit::Rect& screen);
    void showEntryAlert(const std::shared_ptr<VKTerminal>& terminal, bool byCode);
    // The attempts left that a code search reported belong to the connection it made: a connection that stands,
    // or one the user asks for another way, drops them.
    void forgetCodeAttempts();
    // A connect the user asks for starts a new attempt: nothing of the last one's password answers carries over.
    void startNewAttempt();
    // The attempt without password refused as a wrong or expired password, though none went out: the terminal
    // wants one. The refusal ended the session, so the program connects once more, without that attempt.
    void askForThePasswordOnANewSession(uint32_t error);
    // A terminal whose solution version was reported empty (one never reported is not).
    bool reportedEmptyVersion() const;
    const appkit::Dictionary* dictionaryOf(const appkit::Notification& n, const char* name) const;

    std::unique_ptr<RootWindow> rootWindow_;
    std::unique_ptr<SearchViewController> searchViewController_;
    std::unique_ptr<ConnectViewController> connectViewController_;
    int32_t lastVerifyResult_ = 0;
    std::shared_ptr<AConnectAlert> connectAlert_;
    std::shared_ptr<AConfirmAlert> confirmAuth_;
    std::shared_ptr<AShareConfirmAlert> sharingConfirmAlert_;
    std::unique_ptr<SharingMarkWindowController> sharingBoundWindowCtrl_;
    std::shared_ptr<UpgradeAlert> upgradeAlert_;
    std::unique_ptr<yelt> yelt_;
    bool isManualDisconnect_ = false;
    bool isConnectNameHide_ = false;
    bool isFaild14Error_ = false;
    bool isYeltDetectTest_ = false;
    int32_t auxState_ = 0;
    int32_t verifyMode_ = 0;
    uint32_t retryCount_ = SARVO_RETRY_UNKNOWN;
    std::string inputStr_;
    RootRect rectForCompare_;
    std::shared_ptr<appkit::Timer> timer14_;

    // Kept per controller: the program has one.
    int32_t remain_time_ = 0;
    int32_t remain_locktime_ = 0;
    std::string detectYeltIP_;

    // The solution version the connect page's terminal reported, none until it reports one.
    std::optional<std::string> reportedVersion_;
    // Whether a solution version was ever stored in StateManager (an absent one counts as "3.0").
    bool stateVersionStored_ = false;
    // An attempt without password is out and its verify result has not come back yet.
    bool verifyWithoutPasswordPending_ = false;
    // This attempt's terminal wants a password: its connects make the attempt without one no more.
    bool passwordNeeded_ = false;
    // The refused session is being ended: its disconnect result connects once more.
    bool reconnectForPassword_ = false;
    appkit::ViewController* shownPage_ = nullptr;
    // The delayed calls still pending (reconnection, minimising); the 10 s check apart, as cancel leaves it.
    std::vector<std::shared_ptr<appkit::Timer>> delayed_;
    std::shared_ptr<appkit::Timer> detectCheck_;
    // The quit road: under way; what to run once the connection has ended; its time limit.
    bool quitting_ = false;
    std::function<void()> quitDone_;
    std::shared_ptr<appkit::Timer> quitDeadline_;
};
