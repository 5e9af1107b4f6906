// The main window: construction, creation and destruction, the notification hop, the window procedure,
// the timers and the message table.
#include "MainWindowDlg.h"

#include <memory>

#include "DeskRimDlg.h"
#include "Presence.h"
#include "Velkaro.h"
#include "velkaro_ui/mouse.h"
#include "commonutil/commonlog/CommonLog.h"
#include "framework/MsgItem.h"

using uc::model::VKClient;

namespace {
constexpr UINT WM_QUERYENDSESSION = 0x0011;
constexpr UINT TRAY_ICON_ID = 240;
}  // namespace

BEGIN_MESSAGE_MAP(CMainWindowDlg, CSkinDialog)
ON_MESSAGE(WM_MAIN_SEND_STOP_BTN, OnStatusSendAndStopBtn)
ON_MESSAGE(WM_MAIN_DISCONNECT_BTN, OnStatusDisconnectBtn)
ON_MESSAGE(WM_MAIN_TRAY, OnTrayClicked)
ON_MESSAGE(WM_MAIN_START_VERIFY, OnStartVerify)
ON_MESSAGE(WM_MAIN_CANCEL_CONNECT, OnCancelConnect)
ON_MESSAGE(WM_MAIN_PPT_FULLSCREEN, OnNotifyPPTFullScrenn)
ON_MESSAGE(WM_MAIN_CONNECT_RSP, OnConnectRsp)
ON_MESSAGE(WM_MAIN_VERIFY_RSP, OnVerifyRsp)
ON_MESSAGE(WM_MAIN_DISCONNECT_RSP, OnDisConnectRsp)
ON_MESSAGE(WM_MAIN_SEND_AUX_RESULT, OnSendAuxResult)
ON_MESSAGE(WM_MAIN_STOP_AUX_RESULT, OnStopAuxResult)
ON_MESSAGE(WM_MAIN_AUX_SEND_IND, OnAuxSendInd)
ON_MESSAGE(WM_MAIN_AUX_STOP_IND, OnAuxStopInd)
ON_MESSAGE(WM_MAIN_DISCONNECT_IND, OnDisConnectInd)
ON_MESSAGE(WM_MAIN_SEND_DATA_RESULT, OnSendDataResult)
ON_MESSAGE(WM_MAIN_CONF_STATE, OnConfStateNotify)
ON_MESSAGE(WM_MAIN_SEARCH_TERMINAL_RESULT, OnSearchTeminalResult)
ON_MESSAGE(WM_MAIN_UPDATE_VERSION_INFO, OnUpdateVersionInfo)
ON_MESSAGE(WM_MAIN_TERMINAL_INFO_RESULT, OnTermialInfoResult)
ON_MESSAGE(WM_MAIN_RESTART_APP, OnRestartApp)
ON_MESSAGE(WM_MAIN_CONNECTED_STYLE_RSP, OnConnectedStyleRspProcess)
ON_MESSAGE(WM_MAIN_MAILBOX_DATA_RESULT, OnMailBoxDataResult)
ON_MESSAGE(WM_MAIN_SAVE_YELT_CONFIG, OnSaveYeltConfig)
ON_MESSAGE(WM_MAIN_SEARCH_CODE_RESULT, OnSearchCodeResult)
ON_MESSAGE(WM_MAIN_DETECT_SERVER_RESULT, OnDetectProctionServer)
ON_MESSAGE(WM_MAIN_DEVICE_ACTIVATED, OnDeviceActivated)
ON_MESSAGE(WM_MAIN_CONNECTION_NOTIFY, HandleConnectionNotifyMsg)
ON_MESSAGE(WM_MAIN_WEBCHANNEL_NOTIFY, HandleWebControlChannelNotifyMsg)
ON_MESSAGE(WM_MAIN_CALLCONTROL_NOTIFY, HandleCallControlNotifyMsg)
ON_MESSAGE(WM_MAIN_KIT_QUERY, OnKitQuery)
ON_MESSAGE(WM_MENU_ITEM_CLICK, OnClickMenu)
ON_MESSAGE(WM_SM_EDITCHANGED, OnEditCtrlChanged)
ON_MESSAGE(WM_MOUSEMOVE, OnMouseMove)
ON_MESSAGE(WM_MOUSEHOVER, OnMouseHover)
ON_MESSAGE(WM_MOUSELEAVE, OnMouseLeave)
ON_MESSAGE(WM_CLOSE, OnCloseMsg)
ON_MESSAGE(WM_MAIN_LOG_COLLECT_END, OnLogCollectEnd)
END_MESSAGE_MAP()

CMainWindowDlg::CMainWindowDlg(CWnd* parent)
    : CSkinDialog(IDD, L"Main", parent),
      m_tipDlg(this, &m_IsDisConnByUI),
      m_warningDlg(this),
      m_aboutDlg(this),
      m_updateDlg(this),
      m_warningDlgTwo(this),
      m_SarvoPassWordDlg(this),
      m_menuDlg(this),
      m_settingDlg(this),
      m_YeltConfigDlg(this),
      m_yeltTipDlg(this) {
    // The application made the bridge before the window (tests hand one in through SetPresence).
    SetPresence(theApp.m_pPresence);
    // The layer has no icon resources: the value only names icon 240 for the tray record.
    m_hIcon = reinterpret_cast<HICON>(static_cast<intptr_t>(TRAY_ICON_ID));
}

CMainWindowDlg::~CMainWindowDlg() {
    StopPacketLog();
    HideDeskRim();
    // A window never shown still owns items nobody will handle.
    std::lock_guard<std::mutex> lock(m_notifyMutex);
    for (void* item : m_pendingNotifications) delete static_cast<davo::framework::MsgItem*>(item);
    m_pendingNotifications.clear();
}

int CMainWindowDlg::OnCreate(LPCREATESTRUCT cs) {
    VK_TRACE("CMainWindowDlg::OnCreate");
    // The frame attaches the form "Main" and runs the finders (OnSMReloadSkin with 1 and 0).
    if (CSkinDialog::OnCreate(cs) == -1) return -1;
    SetWindowText(L"Velkaro");
    return 0;
}

BOOL CMainWindowDlg::OnInitDialog() {
    VK_TRACE("CMainWindowDlg::OnInitDialog");
    CSkinDialog::OnInitDialog();
    PlaceAtStart();
    EnableTitleDrag();
    m_hPowerNotify = RegisterPowerSettingNotification(reinterpret_cast<HANDLE>(m_hWnd), &GUID_LIDSWITCH_STATE_CHANGE,
                                                      DEVICE_NOTIFY_WINDOW_HANDLE);
    WTSRegisterSessionNotification(m_hWnd, NOTIFY_FOR_THIS_SESSION);

    m_hNotifyWnd.store(m_hWnd);
    if (VKClient* client = VKClient::GetClient()) {
        // Through the managers' locked setters: the pump thread reads the pointers under the same mutex.
        if (client->connectionMgr) client->connectionMgr->SetObserver(this);
        if (client->webControlChannelMgr) client->webControlChannelMgr->SetObserver(this);
        if (client->callControlMgr) client->callControlMgr->SetObserver(this);
        if (client->GetYeltUnicode().empty()) {
            client->SetYeltUnicode(std::to_string(CPresence::GenRadomNumber()));
            if (client->GetYeltAddress().empty()) client->SetYeltAddress(DEFAULT_YELT_ADDRESS);
            if (client->GetYeltPort().empty()) client->SetYeltPort(DEFAULT_YELT_PORT);
        }
    }

    m_pDeviceListDlg = new CSmartListTreeDlg(this);
    RECT rect{0, 0, 0, 0};
    if (CtrlBase* host = Ctrl(L"HwndObjTree")) {
        host->GetRect(&rect);
        rect = RECT{0, 0, rect.right - rect.left, rect.bottom - rect.top};
    }
    if (m_pDeviceListDlg->CreatePanel(rect)) {
        if (CtrlBase* host = Ctrl(L"HwndObjTree")) {
            host->ReleaseWindow(m_pDeviceListDlg->GetSafeHwnd());
            host->HostWindow(m_pDeviceListDlg->GetSafeHwnd());
        }
        m_pDeviceListDlg->InitShowMode();
        m_pDeviceListDlg->m_nShowMode = 1;
        m_pDeviceListDlg->PostMessage(WM_DEVLIST_ITEMS_CHANGED, 0, 0);
    } else {
        VK_LOG_ERROR("CMainWindowDlg::OnInitDialog", "the device panel could not be created");
    }
    LoadRecordList();

    m_nidTray = NOTIFYICONDATAW{};
    m_nidTray.cbSize = sizeof(m_nidTray);
    m_nidTray.hWnd = m_hWnd;
    m_nidTray.uID = TRAY_ICON_ID;
    m_nidTray.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    m_nidTray.uCallbackMessage = WM_MAIN_TRAY;
    m_nidTray.hIcon = m_hIcon;
    wcsncpy(m_nidTray.szTip, L"Velkaro", sizeof(m_nidTray.szTip) / sizeof(wchar_t) - 1);
    Shell_NotifyIconW(NIM_ADD, &m_nidTray);
    // The menu window exists, hidden, as long as the main window. It is made hidden, never shown and hidden
    // again: a window manager that takes a window mapped and unmapped at once may keep it iconic, where it
    // never opens.
    m_menuDlg.CreateModeless(FALSE);

    // The keyboard starts in the address box, where what is typed first goes (not on the first button, where a
    // click on the ☰ button would count as a press by the keyboard).
    if (CtrlBase* box = Ctrl(L"IPEditText")) box->SetFocus();
    SetTimer(TIMER_TRIM_WORKING_SET, 1500);
    FillErrorReason();
    StartYeltDetect();
    return TRUE;
}

void CMainWindowDlg::OnDestroy() {
    VK_TRACE("CMainWindowDlg::OnDestroy");
    // The packing thread reports to this window: it ends first.
    StopPacketLog();
    SavePlace();
    Shell_NotifyIconW(NIM_DELETE, &m_nidTray);
    if (m_menuDlg.GetSafeHwnd()) m_menuDlg.DestroyWindow();
    if (m_settingDlg.GetSafeHwnd()) m_settingDlg.DestroyWindow();
    {
        // From here the observers free what they are given instead of posting it.
        std::lock_guard<std::mutex> lock(m_notifyMutex);
        m_hNotifyWnd.store(nullptr);
    }
    if (VKClient* client = VKClient::GetClient()) {
        // The locked setters also wait for a hand-off running on the pump thread.
        if (client->connectionMgr) client->connectionMgr->SetObserver(nullptr);
        if (client->webControlChannelMgr) client->webControlChannelMgr->SetObserver(nullptr);
        if (client->callControlMgr) client->callControlMgr->SetObserver(nullptr);
    }
    {
        // Messages still queued are dropped with the window: their items are freed here.
        std::lock_guard<std::mutex> lock(m_notifyMutex);
        for (void* item : m_pendingNotifications) delete static_cast<davo::framework::MsgItem*>(item);
        m_pendingNotifications.clear();
    }
    // The frame goes with its owner.
    HideDeskRim();
    if (m_pDeviceListDlg) {
        // Its destructor takes the tree's window down before its own.
        delete m_pDeviceListDlg;
        m_pDeviceListDlg = nullptr;
    }
    CSkinDialog::OnDestroy();
}

bool CMainWindowDlg::PostNotification(UINT message, void* item) {
    if (item == nullptr) return true;
    std::lock_guard<std::mutex> lock(m_notifyMutex);
    HWND hwnd = m_hNotifyWnd.load();
    if (hwnd && ::ui::PostMessage(hwnd, message, 0, reinterpret_cast<LPARAM>(item))) {
        m_pendingNotifications.insert(item);
    } else {
        delete static_cast<davo::framework::MsgItem*>(item);
    }
    return true;
}

bool CMainWindowDlg::TakeNotification(void* item) {
    if (item == nullptr) return false;
    std::lock_guard<std::mutex> lock(m_notifyMutex);
    return m_pendingNotifications.erase(item) == 1;
}

bool CMainWindowDlg::OnConnectionNotification(void* item) { return PostNotification(WM_MAIN_CONNECTION_NOTIFY, item); }

bool CMainWindowDlg::OnWebControlChannelNotification(void* item) {
    return PostNotification(WM_MAIN_WEBCHANNEL_NOTIFY, item);
}

bool CMainWindowDlg::OnCallControlNotification(void* item) { return PostNotification(WM_MAIN_CALLCONTROL_NOTIFY, item); }

namespace {

// Gives the item to the manager's notification handler, which frees it; without that manager it is freed here.
template <class Manager>
void RunOrFree(Manager* VKClient::*member, bool (Manager::*handler)(void*), void* item) {
    VKClient* client = VKClient::GetClient();
    Manager* manager = client != nullptr ? client->*member : nullptr;
    if (manager != nullptr) {
        (manager->*handler)(item);
    } else {
        delete static_cast<davo::framework::MsgItem*>(item);
    }
}

}  // namespace

LRESULT CMainWindowDlg::HandleConnectionNotifyMsg(WPARAM, LPARAM lParam) {
    void* item = reinterpret_cast<void*>(lParam);
    if (TakeNotification(item)) {
        RunOrFree(&VKClient::connectionMgr, &uc::model::connection::ConnectionMgr::HandleConnectionNotify, item);
    }
    return 0;
}

LRESULT CMainWindowDlg::HandleWebControlChannelNotifyMsg(WPARAM, LPARAM lParam) {
    void* item = reinterpret_cast<void*>(lParam);
    if (TakeNotification(item)) {
        RunOrFree(&VKClient::webControlChannelMgr,
                  &uc::model::webchannel::WebControlChannelMgr::HandleWebControlChannelNotify, item);
    }
    return 0;
}

LRESULT CMainWindowDlg::HandleCallControlNotifyMsg(WPARAM, LPARAM lParam) {
    void* item = reinterpret_cast<void*>(lParam);
    if (TakeNotification(item)) {
        RunOrFree(&VKClient::callControlMgr, &uc::model::webchannel::CallControlMgr::HandleCallControlNotify, item);
    }
    return 0;
}

LRESULT CMainWindowDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY:
        WTSUnRegisterSessionNotification(m_hWnd);
        if (m_hPowerNotify) {
            UnregisterPowerSettingNotification(m_hPowerNotify);
            m_hPowerNotify = nullptr;
        }
        break;
    case WM_QUERYENDSESSION:
        VK_LOG_INFO("CMainWindowDlg::WindowProc", "WM_QUERYENDSESSION");
        break;
    case WM_POWERBROADCAST:
        VK_LOG_INFO("CMainWindowDlg::WindowProc", "WM_POWERBROADCAST ");
        if (wParam == PBT_APMSUSPEND) {
            VK_LOG_INFO("CMainWindowDlg::WindowProc", "SYSTEM  Sleep");
            SendMessage(WM_MAIN_DISCONNECT_BTN, 0, 0);
        } else if (wParam == PBT_APMRESUMESUSPEND || wParam == PBT_APMRESUMEAUTOMATIC) {
            VK_LOG_INFO("CMainWindowDlg::WindowProc", "SYSTEM  wake");
        } else {
            VK_LOG_INFO("CMainWindowDlg::WindowProc", "other option");
        }
        break;
    case WM_WTSSESSION_CHANGE:
        if (wParam == WTS_CONSOLE_CONNECT) {
            VK_LOG_INFO("CMainWindowDlg::WindowProc", "session login");
        } else if (wParam == WTS_CONSOLE_DISCONNECT) {
            VK_LOG_INFO("CMainWindowDlg::WindowProc", "session logoff");
        } else if (wParam == WTS_SESSION_LOCK && PP_IsWorkStationLocked()) {
            VK_LOG_INFO("CMainWindowDlg::WindowProc", "session lock");
            if (m_nCurStatus == SARVO_STATUS_SEND) SendMessage(WM_MAIN_SEND_STOP_BTN, 0, 0);
        }
        break;
    default:
        break;
    }
    return CSkinDialog::WindowProc(message, wParam, lParam);
}

void CMainWindowDlg::OnTimer(UINT_PTR id) {
    switch (id) {
    case TIMER_TRIM_WORKING_SET:
        KillTimer(TIMER_TRIM_WORKING_SET);
        // Nothing to trim here: the system keeps the working set itself.
        break;
    case TIMER_YELT_DETECT:
        VK_LOG_INFO("CMainWindowDlg::OnTimer", "YELT Detect Timer IN");
        if (m_pPresence && m_pPresence->bIsAppFBYeltDetect == 1) {
            VK_LOG_INFO("CMainWindowDlg::OnTimer",
                        "YELT detect failed kelto no response time out, need to show save btn");
            OnDetectProctionServer(0, 0);
        } else {
            VK_LOG_INFO("CMainWindowDlg::OnTimer", "YELT Detect  Kelto Has response, So kill Timer");
            KillTimer(TIMER_YELT_DETECT);
        }
        if (m_pPresence) m_pPresence->SetAppFBYeltDetectFlag(0);
        break;
    case TIMER_FRAME_SHOW:
    case TIMER_FRAME_HIDE:
    case TIMER_CURSOR_WATCH:
        OnFrameTimer(id);
        break;
    case TIMER_YELT_LOCK:
        OnYeltLockTimer();
        break;
    case TIMER_YELT_DIALOG_CLOSE:
        OnYeltDialogCloseTimer();
        break;
    case TIMER_DISCONNECT_WAIT:
        OnDisconnectWaitTimer();
        break;
    case TIMER_FAILURE_PAGE:
        OnFailurePageTimer();
        break;
    case TIMER_TESTING_SEARCH_CODE:
        if (m_bTestingSearchCode) {
            VK_LOG_INFO("CMainWindowDlg::OnTimer", "TestingSearchCode time out");
            OnTestSearchCodeFailed();
        }
        break;
    default:
        // Other timers belong to flows not built here.
        KillTimer(id);
        break;
    }
}

LRESULT CMainWindowDlg::OnMailBoxDataResult(WPARAM wParam, LPARAM) {
    std::unique_ptr<tagVK_MAILBOX_DATA> data(reinterpret_cast<tagVK_MAILBOX_DATA*>(wParam));
    if (!data) return 0;
    m_mailBoxData = *data;
    VK_LOG_INFO("CMainWindowDlg::OnMailBoxDataResult",
                "m_mailBoxData.mic = " << m_mailBoxData.mic << ", chair = " << m_mailBoxData.chair
                                       << ", callState = " << m_mailBoxData.callState
                                       << ", auxSend = " << m_mailBoxData.auxSend);
    return 0;
}

LRESULT CMainWindowDlg::OnKitQuery(WPARAM, LPARAM) { return 1; }

void CMainWindowDlg::BeginSearch() {
    SetSearchState(1);
    if (CtrlBase* box = Ctrl(L"IPEditText")) box->ClearText();
    m_vecSearchResult.clear();
    if (m_pDeviceListDlg) {
        m_pDeviceListDlg->m_newSearchList.clear();
        m_pDeviceListDlg->PostMessage(WM_DEVLIST_REFRESH, 0, 0);
    }
    StartTerminalSearch();
}

void CMainWindowDlg::EndSearch() {
    SetSearchState(2);
    StopTerminalSearch();
}

void CMainWindowDlg::FindRecordName(TerminalItem& item) {
    for (const TerminalItem& record : m_vecRecords) {
        if (record.strAddress == m_curTerminal.strAddress) {
            item.strName = record.strName;
            return;
        }
    }
}


