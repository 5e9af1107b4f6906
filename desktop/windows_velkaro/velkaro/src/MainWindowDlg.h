#pragma once
// The program's one main window: the skin form "Main" with its search, address, device list, connecting,
// connected and failed views; the observer of the service component's three managers, whose notifications
// it moves from the pump thread onto its own by posting itself a message; the receiver of the bridge's
// result messages (MainWindowMessage.h); the owner of the secondary dialogs and of the device panel.
//
// Threads: everything runs on the GUI thread except the three observer operations, which the managers
// call on their pump thread; those only post (or free the item when there is no window to post to).
#include <atomic>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// First: the window layer's Qt headers define the words its signals use.
#include "plumet/ServiceModel.h"

#include "BasicSettingDlg.h"
#include "MainMenuDlg.h"
#include "MainWindowMessage.h"
#include "PacketLogThread.h"
#include "SarvoAboutDlg.h"
#include "SarvoConnecttingDlg.h"
#include "SarvoUpdateDlg.h"
#include "SarvoWarningDlg.h"
#include "SarvoWarningDlgTwo.h"
#include "SkinDialog.h"
#include "TipDialog.h"
#include "YeltConfigDlg.h"
#include "YeltTipDialog.h"
#include "devicelist/SmartListTreeDlg.h"
#include "velkaro_ui/session.h"
#include "velkaro_ui/tray.h"

class CDeskRimDlg;
class CPresence;

// The connection status m_nCurStatus.
enum : int32_t {
    SARVO_STATUS_FREE = 0,
    SARVO_STATUS_CONNECT = 1,
    SARVO_STATUS_CONNECTING = 2,
    SARVO_STATUS_VERIFYING = 3,
    SARVO_STATUS_CANCELING = 4,
    SARVO_STATUS_DISCONNECTING = 5,
    SARVO_STATUS_SEND = 6,
    SARVO_STATUS_SENDING = 7,
    SARVO_STATUS_STOPPING = 8,
};

// Answered with 1 and nothing else.
constexpr UINT WM_MAIN_KIT_QUERY = 0x784;
// The packing thread's end of a log collection (wParam the collection).
constexpr UINT WM_MAIN_LOG_COLLECT_END = 0x7F1;

// The main window's timers.
enum : UINT_PTR {
    TIMER_FRAME_SHOW = 100,
    TIMER_FRAME_HIDE = 101,
    TIMER_CURSOR_WATCH = 102,
    TIMER_YELT_LOCK = 103,
    TIMER_YELT_DIALOG_CLOSE = 104,
    TIMER_YELT_DETECT = 106,
    TIMER_TRIM_WORKING_SET = 1000,
    TIMER_TESTING_SEARCH_CODE = 1001,
    // The disconnect result awaited in status 4 or 5.
    TIMER_DISCONNECT_WAIT = 1002,
    // A failure page held back while the connecting page has not been seen long enough.
    TIMER_FAILURE_PAGE = 1003,
};

// The access-server address stored at the first start.
inline constexpr const char* DEFAULT_YELT_ADDRESS = "yelt.velkaro.net";
inline constexpr const char* DEFAULT_YELT_PORT = "8544";

class CMainWindowDlg : public CSkinDialog,
                       public uc::model::connection::ConnectionUiObserver,
                       public uc::model::webchannel::WebControlChannelUiObserver,
                       public uc::model::webchannel::CallControlUiObserver {
public:
    enum { IDD = 193 };
    explicit CMainWindowDlg(CWnd* parent = nullptr);
    ~CMainWindowDlg() override;
    const char* GetRuntimeClassName() const override { return "CMainWindowDlg"; }
    std::span<const ControlSpec> GetControlSpecs() const override;

    // The bridge the window's requests go through (the application's); may stay null.
    void SetPresence(CPresence* presence) {
        m_pPresence = presence;
        m_SarvoPassWordDlg.SetPresence(presence);
        m_YeltConfigDlg.SetPresence(presence);
    }

    // Observer operations, called on the pump thread; each owns the item and answers true.
    bool OnConnectionNotification(void* item) override;
    bool OnWebControlChannelNotification(void* item) override;
    bool OnCallControlNotification(void* item) override;

    // Search (state, controls, requests) and the device lists.
    void SetSearchState(int32_t state);
    void OnSearchBtnClicked();
    void BeginSearch();
    void EndSearch();
    void StartTerminalSearch();
    void StopTerminalSearch();
    void FilterDeviceList(const CString& text);
    void LoadRecordList();
    void FindRecordName(TerminalItem& item);

    // Views.
    void InitLangResource() override;
    void RestoreMainView();
    void OnTestSearchCodeFailed();

    NOTIFYICONDATAW m_nidTray{};
    std::vector<TerminalItem> m_vecSearchResult;
    std::vector<TerminalItem> m_vecRecords;
    int32_t m_nSearchState = 0;
    std::string m_strSolutionVersion;
    int32_t m_verifyMode = 2;
    int32_t m_nCodeResult = 0;
    int32_t m_nRemainTimes = 0;
    uint32_t m_nRemainLockTime = 0;
    int32_t m_nShareScreenWidth = 0;
    int32_t m_nShareScreenHeight = 0;
    HPOWERNOTIFY m_hPowerNotify = nullptr;
    // Written on the main thread and the packing thread.
    std::atomic<bool> IsPackingLog{false};
    bool m_bTestingSearchCode = false;
    bool m_bIsSearchingCode = false;
    TerminalItem m_curTerminal;
    CSmartListTreeDlg* m_pDeviceListDlg = nullptr;
    CTipDialog m_tipDlg;
    CSarvoWarningDlg m_warningDlg;
    CSarvoAboutDlg m_aboutDlg;
    CSarvoUpdateDlg m_updateDlg;
    CSarvoWarningDlgTwo m_warningDlgTwo;
    HICON m_hIcon = nullptr;
    bool m_bToHideWhenSend = false;
    bool m_bTipResLoaded = false;
    bool m_bShownByTray = false;
    bool m_bIsFrameHided = false;
    bool m_bFrameShowing = false;
    bool m_bFrameHiding = false;
    bool m_bMouseTracking = false;
    bool m_bYeltLocked = false;
    bool m_bConnectCodeStyle = false;
    bool m_bConnectByCode = false;
    // A connect result asked the terminal to let the client in without a password, and no password went out
    // since: the next verify result answers that attempt.
    bool m_bVerifyWithoutPassword = false;
    // The terminal refused that attempt as a wrong or expired password, which only says it wants the password:
    // the connects of this attempt make it no more, and the next dialog asks plainly, as nothing was typed yet.
    bool m_bPasswordNeeded = false;
    bool m_bPlainPrompt = false;
    std::wstring m_strRealIP;
    std::wstring m_strLastInput;
    std::map<int32_t, std::wstring> m_mapErrorReason;
    tagVK_MAILBOX_DATA m_mailBoxData;
    int32_t m_auxState = 0;
    int m_IsDisConnByUI = 0;
    int32_t m_nCurStatus = SARVO_STATUS_FREE;
    // How long a cancel or a disconnect waits for its result before the window goes back to the search page
    // with the failure shown: a refused request never gets one. Tests shorten it.
    UINT m_nDisconnectWaitMs = 10000;

    // Cancel, disconnect and the return to the search page; the failure page and its reasons; the upgrade
    // notice, the terminal state and the keys.
    // The failure page with the terminal's name and address (callers set the status first).
    void ConnecttingFailedView();
    // Shows the failure page (show draws it and its reason) at once, or, when the connecting page came up only a
    // moment ago (a reconnect refused at once), once that page has been seen m_nMinConnectingMs: the user sees
    // that it tried. A new attempt or a return to the search page drops a page held back.
    void ShowFailurePage(std::function<void()> show);
    void OnFailurePageTimer();
    std::function<void()> m_pendingFailure;
    std::chrono::steady_clock::time_point m_connectingShownAt{};
    // Tests shorten it.
    UINT m_nMinConnectingMs = 1500;
    // Shows the reason of error: on the failure page (mode 1) or in a warning dialog (any other mode).
    // retryCount: attempts left, 255 when the caller has none.
    void ShowFailedReason(int mode, int32_t error, uint32_t retryCount);
    // Ends every secondary dialog and the sharing frame, then shows the search page.
    void CancelAndDisConnToMainView();
    // Escape never closes the window; Enter in the address box connects.
    BOOL PreTranslateMessage(MSG* msg) override;
    // The search page after a connection: the address box emptied (or showing again what the user had typed there,
    // after KeepBoxInputOnReturn), the title, the button bar and the given controls hidden, the search views shown,
    // the device panel back on its host with the records reloaded. The box takes the keyboard when no control of the
    // window has it.
    void ShowSearchPage(std::initializer_list<const wchar_t*> hide);
    // The user gave up at the password dialog: the search page that follows shows the address box as the connect
    // left it, so that the address is not typed again.
    void KeepBoxInputOnReturn() { m_bKeepBoxInput = true; }
    // Puts the device panel back on its host and reloads the connection records into it.
    void RehostPanelAndReloadRecords();

    // Sharing.
    void SendAux();
    void ConnectedToSharingView();
    void ShareingToConnectedView();
    void ShowDeskRim();
    void HideDeskRim();
    void HideMainWindowView();
    // The frame around the shared screen while sharing, else null; the window owns it.
    CDeskRimDlg* m_pDeskRimDlg = nullptr;
    // The system menu's composition flag: set while the user keeps desktop composition on during a share.
    bool m_bKeepComposition = false;

    // Connecting and verification.
    void PrepareForConnect();
    void ShowConnectingView();
    void ConnectingViewToConnectedView();
    // Drops nothing itself: connects the last input again after a wrong or expired password.
    void WrongPassWordToConnectAgain();
    // The connect dialog's projection-code road (the code without dashes).
    void ConnectCode(const CString& code);
    // Takes typed input as the terminal to connect (its record's name when it has one); false, after the warning,
    // when it is empty.
    bool TakeTypedInput(const CString& input);
    // The connecting and failure pages' terminal line (caption key, text) for the address the connect stands at: an
    // address as it is; a projection code (no "." or ":") as the user typed it, under the code's caption.
    void ShowTerminalLine(const wchar_t* captionKey, const wchar_t* textKey, const CString& address);
    // The connect input as the user typed it (a code's dashes kept), for the pages.
    std::wstring m_strTypedInput;
    // What the address box held when a connect started from it (empty for one from the device list), and whether
    // the search page that follows shows it again.
    std::wstring m_strBoxInput;
    bool m_bKeepBoxInput = false;
    // A projection-code look-up of the typed input, or false when none started (the connect then goes by address).
    bool ConnectByCodeFirst(const char* from);
    // Starts a projection-code look-up of the bridge's input; false when none was started.
    bool SearchYELTProjectionCode();
    void ShowYeltServerLockTip(int unused, bool locked);
    CSarvoConnecttingDlg m_SarvoPassWordDlg;

    // Tray, top-edge hiding, system menu, settings and exit.
    // The top of a window docked at the top edge after step `step` of the slide up (ten steps, the saved
    // height H leaving one row on screen) or of the slide down (four steps from the saved start S to 0).
    static int SlideUpTop(int top, int step, int height);
    static int SlideDownTop(int top, int step, int start);
    // The point at which the system menu fits inside the work area, for a point in screen coordinates.
    POINT CalMenuShowPonit(POINT point);
    void ShowSettingDlg();
    void ShowYeltConfigDlg();
    // The window's place: where the user left it at the last run, else the middle of the screen (never the top
    // edge, where it would be docked); kept when the user has dragged it by its title bar and when it closes.
    void PlaceAtStart();
    void SavePlace();
    void EnableTitleDrag();
    void OnTitleDragEnded();
    // Brings the window back where the user sees it, from the tray, minimised or slid above the top edge (a tray
    // click, a second start of the program).
    void ComeForward();
    // Ends any running share, disconnects, and closes the main window half a second later.
    void ExitVelkaroProgram();
    // The system asks the program to end (a quit signal): the road of Exit, with every dialog that runs over the
    // window ended too.
    void ExitOnSignal(int signal);
    CMainMenuDlg m_menuDlg;
    CBasicSettingDlg m_settingDlg;
    // The slides' step (1 at rest) and the saved height and start position of the slide running.
    int m_nSlideStep = 1;
    int m_nSlideHeight = 0;
    int m_nSlideStart = 0;
    LRESULT OnMouseMove(WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseHover(WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseLeave(WPARAM wParam, LPARAM lParam);
    // A closed main window ends its run (the application then ends, or starts again).
    LRESULT OnCloseMsg(WPARAM wParam, LPARAM lParam);
    // Timers 100 (slide down), 101 (slide up) and 102 (cursor watch).
    void OnFrameTimer(UINT_PTR id);
    // Whether the window's top is at or above the screen's top edge, and the window's screen rectangle.
    bool IsDockedAtTop(RECT* rect);
    // Whether an automatic slide-up may start: no slide runs or was undone by the tray, and neither the window's
    // own menu nor one of its modal dialogs is open.
    bool MaySlideUp();
    void StartSlideUp();

    // Projection-code look-up, the access-server settings and their reachability test.
    // Tests the access server in use: the probe first when it is a host name, then the look-up of the
    // probe code, whose answer shows the dialog's success or failure tip.
    void TestSearchProjectionCode();
    // The start-up probe of a host-name access server, waited for at most 12 s (timer 106).
    void StartYeltDetect();
    // Timer 103: one second of the lock countdown. Timer 104: the access-server dialog closes confirmed.
    void OnYeltLockTimer();
    void OnYeltDialogCloseTimer();
    // Timer 1002: no disconnect result came in time.
    void OnDisconnectWaitTimer();
    CYELTConfigDlg m_YeltConfigDlg;
    CYeltTipDlg m_yeltTipDlg;

    // Log collection: the crash-report plug-in is asked for a report, and a CPacketLogThread waits for its
    // archive and packs it with the program's logs into an archive named after the start time in the user's data
    // folder, shows it in the file manager and names it in the wait window.
    // The system menu's log item; does nothing while a collection runs or without the plug-in.
    void OnClickLogCollect();
    // The packing thread's search, given the start time (seconds since 1970).
    void OpenCrashdeskPath(int64_t startTime);
    // Ends a running collection and waits for its thread (the window does so before it goes).
    void StopPacketLog();
    // The collection's limit is measured on this monotonic clock (tests move it); set it before a collection.
    std::function<std::chrono::steady_clock::time_point()> m_packLogClock;
    // The start time (seconds since 1970) is read from this wall clock (tests watch it), else from time().
    std::function<int64_t()> m_packLogStartClock;
    // The archive the last collection showed (empty when none), read once it has ended.
    std::string LastCollectedLog() const;
    // Where collected archives go: the user's data folder, with its separator (empty when it is not known).
    static std::string LogArchiveFolder();

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    BOOL OnInitDialog() override;
    void OnDestroy() override;
    void OnTimer(UINT_PTR id) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnControlsFound() override;
    void OnControlClick(CtrlBase* ctrl) override;
    const char* LogName() const override { return "CMainWindowDlg"; }
    // The skin's Enter and Escape do not end the main window.
    void OnOK() override {}
    void OnCancel() override {}

    // The notification hop's main-thread side.
    LRESULT HandleConnectionNotifyMsg(WPARAM wParam, LPARAM lParam);
    LRESULT HandleWebControlChannelNotifyMsg(WPARAM wParam, LPARAM lParam);
    LRESULT HandleCallControlNotifyMsg(WPARAM wParam, LPARAM lParam);

    // Handlers of the message table; each frees the record its message carries.
    LRESULT OnStatusSendAndStopBtn(WPARAM wParam, LPARAM lParam);
    LRESULT OnStatusDisconnectBtn(WPARAM wParam, LPARAM lParam);
    LRESULT OnTrayClicked(WPARAM wParam, LPARAM lParam);
    LRESULT OnStartVerify(WPARAM wParam, LPARAM lParam);
    LRESULT OnCancelConnect(WPARAM wParam, LPARAM lParam);
    LRESULT OnNotifyPPTFullScrenn(WPARAM wParam, LPARAM lParam);
    LRESULT OnConnectRsp(WPARAM wParam, LPARAM lParam);
    LRESULT OnVerifyRsp(WPARAM wParam, LPARAM lParam);
    LRESULT OnDisConnectRsp(WPARAM wParam, LPARAM lParam);
    LRESULT OnSendAuxResult(WPARAM wParam, LPARAM lParam);
    LRESULT OnStopAuxResult(WPARAM wParam, LPARAM lParam);
    LRESULT OnAuxSendInd(WPARAM wParam, LPARAM lParam);
    LRESULT OnAuxStopInd(WPARAM wParam, LPARAM lParam);
    LRESULT OnDisConnectInd(WPARAM wParam, LPARAM lParam);
    LRESULT OnSendDataResult(WPARAM wParam, LPARAM lParam);
    LRESULT OnConfStateNotify(WPARAM wParam, LPARAM lParam);
    LRESULT OnSearchTeminalResult(WPARAM wParam, LPARAM lParam);
    LRESULT OnUpdateVersionInfo(WPARAM wParam, LPARAM lParam);
    LRESULT OnTermialInfoResult(WPARAM wParam, LPARAM lParam);
    LRESULT OnRestartApp(WPARAM wParam, LPARAM lParam);
    LRESULT OnConnectedStyleRspProcess(WPARAM wParam, LPARAM lParam);
    LRESULT OnMailBoxDataResult(WPARAM wParam, LPARAM lParam);
    LRESULT OnSaveYeltConfig(WPARAM wParam, LPARAM lParam);
    LRESULT OnSearchCodeResult(WPARAM wParam, LPARAM lParam);
    LRESULT OnDetectProctionServer(WPARAM wParam, LPARAM lParam);
    LRESULT OnDeviceActivated(WPARAM wParam, LPARAM lParam);
    LRESULT OnKitQuery(WPARAM wParam, LPARAM lParam);
    LRESULT OnClickMenu(WPARAM wParam, LPARAM lParam);
    LRESULT OnEditCtrlChanged(WPARAM wParam, LPARAM lParam);
    // The packing thread's end: wParam the collection it ends.
    LRESULT OnLogCollectEnd(WPARAM wParam, LPARAM lParam);

    // Operations of later flows reached from the clicks and timers.
    void OnCloseBtnClicked();
    void Tray(bool hide);
    void PopupSystemMenu();
    void BeginConnectToEndPoint();
    void BackToMainToMainView();
    void OnClickSearchBtnToConnect();
    void InitDisConnectTipRes();
    void FillErrorReason();

    DECLARE_MESSAGE_MAP()

private:
    // Posts the item to this window from the pump thread, or frees it when there is no window.
    bool PostNotification(UINT message, void* item);
    // Takes a posted item back on the main thread: false when OnDestroy freed it already.
    bool TakeNotification(void* item);
    // Hands the panel a list: emptied, then the entries copied when its tree exists.
    void FeedPanelList(std::vector<TerminalItem>& panelList, const std::vector<TerminalItem>& entries);
    void RefreshPanel();
    void ShowCtrl(const wchar_t* key, bool visible);
    // Shows one control in place of another; the keyboard goes with it when the one hidden had it (hidden with the
    // keyboard, a control hands it to the next Tab stop, another button).
    void ShowInstead(const wchar_t* hide, const wchar_t* show);

    CPresence* m_pPresence = nullptr;
    // The window the observers post to: set in OnInitDialog, cleared first thing in OnDestroy.
    std::atomic<HWND> m_hNotifyWnd{nullptr};
    // Items posted and not yet handled, freed by OnDestroy when their message can no longer arrive.
    std::mutex m_notifyMutex;
    std::set<void*> m_pendingNotifications;

    // Log collection: the running (or last) packing thread, the number of the current collection, which the
    // end message carries so that a late one hides no later wait window, and the archive last shown.
    brinx::Handle<CPacketLogThread> m_pPacketLogThread;
    std::atomic<uintptr_t> m_nPackLogSerial{0};
    // Fixed at the request, before the thread starts.
    std::chrono::steady_clock::time_point m_packLogDeadline;
    mutable std::mutex m_packLogMutex;
    std::string m_strCollectedLog;
};
