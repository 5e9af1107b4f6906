// The main window's sharing: the start/stop button, the results and indications of the share, the
// connected and sharing views, the frame around the shared screen and the full-screen notice.
#include <memory>

#include "DeskRimDlg.h"
#include "MainWindowDlg.h"
#include "Presence.h"
#include "commonutil/Constants.h"
#include "commonutil/commonlog/CommonLog.h"
#include "velkaro_ui/screen.h"

using uc::model::VKClient;

// One handler serves both starting and stopping, chosen by m_nCurStatus. While a request is under
// way (SENDING or STOPPING) a further click falls to the default branch and is only logged, so no
// second request goes out.
LRESULT CMainWindowDlg::OnStatusSendAndStopBtn(WPARAM, LPARAM) {
    const char* op = "CMainWindowDlg::OnStatusSendAndStopBtn";
    VK_LOG_INFO(op, "m_nCurStatus = " << m_nCurStatus << ", m_auxState = " << m_auxState);
    switch (m_nCurStatus) {
    case SARVO_STATUS_CONNECT:
        if (m_strSolutionVersion == "3.0" && m_auxState == 1) {
            // The terminal shows someone else's share, which this one would replace: ask first.
            if (m_warningDlgTwo.GetSafeHwnd()) m_warningDlgTwo.EndDialog(0);
            m_warningDlgTwo.m_strTipContent = LangText(L"MAIN_STC_WARNINT_TERMINAL_SENDING");
            // Only the result 1 starts the share; any other answer leaves the status as it was.
            if (m_warningDlgTwo.DoModal() == 1) SendAux();
        } else {
            SendAux();
        }
        break;
    case SARVO_STATUS_SEND:
        // A refusal comes back as a failed stop result, posted, so after the status below.
        if (m_pPresence) m_pPresence->StopAuxReq();
        m_mailBoxData.auxSend = false;
        m_auxState = 0;
        m_nCurStatus = SARVO_STATUS_STOPPING;
        break;
    default:
        VK_LOG_ERROR(op, "Invalid status=" << m_nCurStatus);
        break;
    }
    return 0;
}

void CMainWindowDlg::SendAux() {
    // A refusal is posted, so it arrives after the status below is set.
    if (m_pPresence) m_pPresence->SendAuxReq();
    // SENDING lasts until an answer comes: OnAuxSendInd turns it into SEND, while OnAuxStopInd or
    // a failure result takes it back to CONNECT.
    m_nCurStatus = SARVO_STATUS_SENDING;
}

LRESULT CMainWindowDlg::OnAuxSendInd(WPARAM, LPARAM) {
    const char* op = "CMainWindowDlg::OnAuxSendInd";
    VK_LOG_INFO(op, "m_nCurStatus = " << m_nCurStatus);
    // Runs only for an indication that arrives while already sharing, as the status is not changed
    // until the switch below. The frame is rebuilt when the screen size differs from the stored
    // one. With 0 x 0 stored and a 1920 x 1080 screen it is rebuilt too, but without the log line
    // about a changed resolution.
    if (m_nCurStatus == SARVO_STATUS_SEND) {
        const int width = GetSystemMetrics(SM_CXSCREEN);
        const int height = GetSystemMetrics(SM_CYSCREEN);
        if (width != m_nShareScreenWidth || height != m_nShareScreenHeight) {
            if (m_nShareScreenWidth != 0 && m_nShareScreenHeight != 0) VK_LOG_INFO(op, "Has Change Screen Resolution");
            m_nShareScreenWidth = width;
            m_nShareScreenHeight = height;
            HideDeskRim();
            ShowDeskRim();
        }
    }
    switch (m_nCurStatus) {
    // CONNECT is accepted as well as SENDING, so an indication without a preceding click also
    // brings up the sharing view.
    case SARVO_STATUS_CONNECT:
    case SARVO_STATUS_SENDING:
        m_nCurStatus = SARVO_STATUS_SEND;
        // Read again at each start of a share, so a changed setting counts from the next one.
        // Without a client the previous value stays.
        if (VKClient* client = VKClient::GetClient()) m_bToHideWhenSend = client->GetIsWindowHiddenOnShare();
        VK_LOG_INFO(op, "m_bToHideWhenSend = " << m_bToHideWhenSend);
        // Trimming the working set and unloading unused COM libraries have no counterpart here: the
        // system pages out an idle process itself.
        if (m_bToHideWhenSend) Tray(true);
        ConnectedToSharingView();
        break;
    case SARVO_STATUS_SEND:
    // The sharing view is still up in both states, so only the status is set; from STOPPING this
    // makes the button a stop button again.
    case SARVO_STATUS_STOPPING:
        m_nCurStatus = SARVO_STATUS_SEND;
        break;
    default:
        VK_LOG_ERROR(op, "m_nCurStatus" << m_nCurStatus << "is not SARVO_STATUS_SEND and SARVO_STATUS_CONNECT");
        break;
    }
    return 0;
}

LRESULT CMainWindowDlg::OnAuxStopInd(WPARAM, LPARAM) {
    const char* op = "CMainWindowDlg::OnAuxStopInd";
    VK_LOG_INFO(op, "m_nCurStatus = " << m_nCurStatus);
    switch (m_nCurStatus) {
    case SARVO_STATUS_CONNECT:
    // The sharing view was not brought up in these states, so there is no view to change back.
    case SARVO_STATUS_SENDING:
        m_nCurStatus = SARVO_STATUS_CONNECT;
        break;
    case SARVO_STATUS_SEND:
    case SARVO_STATUS_STOPPING:
        m_nCurStatus = SARVO_STATUS_CONNECT;
        ShareingToConnectedView();
        m_nCurStatus = SARVO_STATUS_CONNECT;
        break;
    default:
        VK_LOG_ERROR(op, "m_nCurStatus" << m_nCurStatus << "is not SARVO_STATUS_SEND and SARVO_STATUS_CONNECT");
        break;
    }
    return 0;
}

// Acts on failures only. Success (0) changes nothing here, as the step to SEND is left to
// OnAuxSendInd.
LRESULT CMainWindowDlg::OnSendAuxResult(WPARAM wParam, LPARAM) {
    VK_LOG_INFO("CMainWindowDlg::OnSendAuxResult", "error " << static_cast<int32_t>(wParam));
    if (wParam == 0) return 0;
    m_nCurStatus = SARVO_STATUS_CONNECT;
    ShowFailedReason(0, static_cast<int32_t>(wParam), SARVO_RETRY_UNKNOWN);
    return 0;
}

LRESULT CMainWindowDlg::OnStopAuxResult(WPARAM wParam, LPARAM) {
    const char* op = "CMainWindowDlg::OnStopAuxResult";
    VK_LOG_INFO(op, "error " << static_cast<int32_t>(wParam));
    // An accepted stop request is not yet the end of the share: OnAuxStopInd changes the status
    // and the view.
    if (wParam == 0) return 0;
    // The share goes on, and the stop button asks again.
    VK_LOG_ERROR(op, "the share was not stopped, m_nCurStatus " << m_nCurStatus << " back to sharing");
    m_nCurStatus = SARVO_STATUS_SEND;
    return 0;
}

LRESULT CMainWindowDlg::OnSendDataResult(WPARAM wParam, LPARAM) {
    VK_LOG_INFO("CMainWindowDlg::OnSendDataResult",
                "m_nCurStatus = " << m_nCurStatus << ", error " << static_cast<int32_t>(wParam));
    // Only a share still being started falls back to CONNECT; one already running keeps its
    // status, and the reason is shown in either case.
    if (m_nCurStatus == SARVO_STATUS_SENDING) m_nCurStatus = SARVO_STATUS_CONNECT;
    ShowFailedReason(0, static_cast<int32_t>(wParam), SARVO_RETRY_UNKNOWN);
    return 0;
}

LRESULT CMainWindowDlg::OnNotifyPPTFullScrenn(WPARAM wParam, LPARAM) {
    VK_LOG_INFO("CMainWindowDlg::OnNotifyPPTFullScrenn", "OnNotifyPPTFullScrenn : wParam" << wParam);
    if (m_pPresence) m_pPresence->NotifyPPTIsFullScreen(wParam != 0);
    return 0;
}

void CMainWindowDlg::ConnectedToSharingView() {
    SetCtrlText(L"TitleName", LangText(L"MAIN_STC_TITLE_CONNECTED"));
    ShowCtrl(L"UIForm10", false);
    ShowCtrl(L"Animate9", true);
    ShowInstead(L"Button3", L"StopShare");
    SetCtrlText(L"Static4", LangText(L"MAIN_STC_STATUS_SHARING"));
    // The frame has to exist before the next line can use it, so it is shown first. With
    // m_bKeepComposition set, by the menu's choice in OnClickMenu, the composition is left alone.
    ShowDeskRim();
    if (m_pDeskRimDlg && !m_bKeepComposition) m_pDeskRimDlg->SetWin7AeroClose();
}

void CMainWindowDlg::ShareingToConnectedView() {
    SetCtrlText(L"TitleName", LangText(L"MAIN_STC_TITLE_CONNECTED"));
    ShowCtrl(L"UIForm10", true);
    ShowCtrl(L"Animate9", false);
    ShowInstead(L"StopShare", L"Button3");
    SetCtrlText(L"Static4", LangText(L"MAIN_STC_STATUS_CONNECTED"));
    // Must come before HideDeskRim, which deletes the frame dialog and clears the pointer; after
    // it this call would be skipped.
    if (m_pDeskRimDlg && !m_bKeepComposition) m_pDeskRimDlg->SetWin7AeroOpen();
    HideDeskRim();
}

void CMainWindowDlg::HideMainWindowView() {
    for (const wchar_t* key : {L"UIForm4", L"UIForm40", L"UIForm5"}) ShowCtrl(key, false);
    if (CtrlBase* host = Ctrl(L"HwndObjTree")) {
        // The device panel's window is taken out of its host before the host is given none.
        host->ReleaseWindow(m_pDeviceListDlg ? m_pDeviceListDlg->GetSafeHwnd() : nullptr);
        host->HostWindow(nullptr);
    }
}

// May be called repeatedly: the object and its window are each created only when absent, so a
// frame already shown is left as it is.
void CMainWindowDlg::ShowDeskRim() {
    if (!m_pDeskRimDlg) m_pDeskRimDlg = new CDeskRimDlg(this);
    if (!m_pDeskRimDlg->GetSafeHwnd()) m_pDeskRimDlg->CreateModeless();
}

void CMainWindowDlg::HideDeskRim() {
    if (!m_pDeskRimDlg) return;
    m_pDeskRimDlg->EndDialog(0);
    m_pDeskRimDlg->DestroyWindow();
    delete m_pDeskRimDlg;
    // The null tells ShowDeskRim to make a new frame, and keeps the other tests of this pointer
    // valid after the delete.
    m_pDeskRimDlg = nullptr;
}
