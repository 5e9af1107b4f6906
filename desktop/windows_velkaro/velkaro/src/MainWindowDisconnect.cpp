// Cancel of a connect under way, disconnect of a connected terminal, the terminal dropping the connection,
// and the two returns to the search page.
#include "MainWindowDlg.h"

#include "DeskRimDlg.h"
#include "Presence.h"
#include "commonutil/Constants.h"
#include "commonutil/commonlog/CommonLog.h"
#include "commonutil/langresmanager/LangResManager.h"

#include <QWidget>

namespace {

// Ends a dialog of the main window that is on screen, with result 0.
void EndIfShown(CDialog& dialog) {
    if (dialog.GetSafeHwnd()) dialog.EndDialog(0);
}

}  // namespace

LRESULT CMainWindowDlg::OnCancelConnect(WPARAM, LPARAM) {
    VK_TRACE("CMainWindowDlg::OnCancelConnect");
    m_SarvoPassWordDlg.m_nErrorMode = 3;
    if (m_nCurStatus != SARVO_STATUS_FREE && m_nCurStatus != SARVO_STATUS_CANCELING) {
        VK_LOG_INFO("CMainWindowDlg::OnCancelConnect", "m_bIsSearchingCode = " << m_bIsSearchingCode);
        // While a projection-code lookup runs, its answer goes on with the connect.
        if (!m_bIsSearchingCode) {
            m_nCurStatus = SARVO_STATUS_CANCELING;
            SetTimer(TIMER_DISCONNECT_WAIT, m_nDisconnectWaitMs);
            if (m_pPresence) m_pPresence->CancelConnectReq();
        }
        return 0;
    }
    if (m_nCurStatus == SARVO_STATUS_FREE && m_pendingFailure) {
        // Cancel on the connecting page of an attempt that has failed already: the user leaves, without its page.
        VK_LOG_INFO("CMainWindowDlg::OnCancelConnect", "the failed attempt's page is not shown");
        CancelAndDisConnToMainView();
        return 0;
    }
    VK_LOG_ERROR("CMainWindowDlg::OnCancelConnect",
                 "m_nCurStatus =" << m_nCurStatus << "is Not SARVO_STATUS_CANCELING Or SARVO_STATUS_FREE");
    // On the failure page of a locked code this button is the way back.
    if (m_bYeltLocked) BackToMainToMainView();
    return 0;
}

LRESULT CMainWindowDlg::OnStatusDisconnectBtn(WPARAM, LPARAM) {
    VK_TRACE("CMainWindowDlg::OnStatusDisconnectBtn");
    VK_LOG_INFO("CMainWindowDlg::OnStatusDisconnectBtn", "m_nCurStatus = " << m_nCurStatus);
    switch (m_nCurStatus) {
    case SARVO_STATUS_CONNECT:
    case SARVO_STATUS_SEND:
    case SARVO_STATUS_SENDING:
    case SARVO_STATUS_STOPPING:
        m_nCurStatus = SARVO_STATUS_DISCONNECTING;
        SetTimer(TIMER_DISCONNECT_WAIT, m_nDisconnectWaitMs);
        if (m_pPresence) m_pPresence->QuitConnect();
        break;
    case SARVO_STATUS_CONNECTING:
    case SARVO_STATUS_VERIFYING:
        m_nCurStatus = SARVO_STATUS_CANCELING;
        SetTimer(TIMER_DISCONNECT_WAIT, m_nDisconnectWaitMs);
        if (m_pPresence) m_pPresence->CancelConnectReq();
        break;
    default:
        VK_LOG_ERROR("CMainWindowDlg::OnStatusDisconnectBtn", "Invalid status = " << m_nCurStatus);
        break;
    }
    return 0;
}

LRESULT CMainWindowDlg::OnDisConnectRsp(WPARAM wParam, LPARAM) {
    VK_TRACE("CMainWindowDlg::OnDisConnectRsp");
    const auto error = static_cast<int32_t>(wParam);
    VK_LOG_INFO("CMainWindowDlg::OnDisConnectRsp", "m_nCurStatus = " << m_nCurStatus);
    m_auxState = 0;
    KillTimer(TIMER_DISCONNECT_WAIT);
    if (m_nCurStatus == SARVO_STATUS_FREE) {
        VK_LOG_ERROR("CMainWindowDlg::OnDisConnectRsp", "m_nCurStatus = " << m_nCurStatus << " is  SARVO_STATUS_FREE");
        return 0;
    }
    if (m_nCurStatus == SARVO_STATUS_CONNECTING && m_SarvoPassWordDlg.m_bLastVerifyWrong) {
        // The drop the wrong-password road made before it connected again: the new connect goes on.
        VK_LOG_INFO("CMainWindowDlg::OnDisConnectRsp", "Last Verify Wrong" << " ,m_nCurStatus =" << m_nCurStatus);
        return 0;
    }
    CancelAndDisConnToMainView();
    if (error != 0) {
        if (m_IsDisConnByUI) {
            VK_LOG_INFO("CMainWindowDlg::OnDisConnectRsp", "m_IsDisConnByUI == TRUE");
            m_IsDisConnByUI = 0;
        } else if (m_nCurStatus != SARVO_STATUS_CANCELING) {
            m_nCurStatus = SARVO_STATUS_FREE;
            ShowFailedReason(0, error, SARVO_RETRY_UNKNOWN);
        }
    }
    SetTimer(TIMER_TRIM_WORKING_SET, 1500);
    m_nCurStatus = SARVO_STATUS_FREE;
    return 0;
}

LRESULT CMainWindowDlg::OnDisConnectInd(WPARAM wParam, LPARAM) {
    VK_TRACE("CMainWindowDlg::OnDisConnectInd");
    const auto error = static_cast<int32_t>(wParam);
    KillTimer(TIMER_DISCONNECT_WAIT);
    if (m_nCurStatus == SARVO_STATUS_FREE) {
        VK_LOG_ERROR("CMainWindowDlg::OnDisConnectInd", "m_nCurStatus = " << m_nCurStatus << " is  SARVO_STATUS_FREE");
        return 0;
    }
    m_nCurStatus = SARVO_STATUS_FREE;
    // The access-server dialogs come with the access-server settings; they are ended here once they exist.
    EndIfShown(m_SarvoPassWordDlg);
    EndIfShown(m_warningDlgTwo);
    if (error != 0) {
        ShowFailurePage([this, error] {
            ConnecttingFailedView();
            ShowFailedReason(1, error, SARVO_RETRY_UNKNOWN);
        });
    } else {
        CancelAndDisConnToMainView();
        CSarvoWarningDlg warning(this);
        warning.SetTipContent(LangText(L"MAIN_STC_ERROR_TIP_DISCONNECTE"));
        warning.DoModal();
    }
    SetTimer(TIMER_TRIM_WORKING_SET, 1500);
    return 0;
}

void CMainWindowDlg::OnDisconnectWaitTimer() {
    KillTimer(TIMER_DISCONNECT_WAIT);
    // Another road (a connect result, say) has left the wait already.
    if (m_nCurStatus != SARVO_STATUS_CANCELING && m_nCurStatus != SARVO_STATUS_DISCONNECTING) return;
    VK_LOG_ERROR("CMainWindowDlg::OnDisconnectWaitTimer",
                 "no disconnect result after " << m_nDisconnectWaitMs << " ms, m_nCurStatus = " << m_nCurStatus);
    CancelAndDisConnToMainView();
    m_nCurStatus = SARVO_STATUS_FREE;
    m_IsDisConnByUI = 0;
    ShowFailedReason(0, VK_E_ERROR_SYSTEM_ABNORMITY, SARVO_RETRY_UNKNOWN);
    SetTimer(TIMER_TRIM_WORKING_SET, 1500);
}

void CMainWindowDlg::CancelAndDisConnToMainView() {
    VK_TRACE("CMainWindowDlg::CancelAndDisConnToMainView");
    EndIfShown(m_SarvoPassWordDlg);
    EndIfShown(m_tipDlg);
    EndIfShown(m_updateDlg);
    EndIfShown(m_warningDlgTwo);
    EndIfShown(m_YeltConfigDlg);
    EndIfShown(m_yeltTipDlg);
    if (m_pDeskRimDlg && m_pDeskRimDlg->GetSafeHwnd()) HideDeskRim();
    ShowSearchPage({L"ConnectingForm", L"UIForm9", L"UIForm38", L"UIForm10", L"Animate9", L"Button6", L"cancel"});
}

void CMainWindowDlg::BackToMainToMainView() {
    VK_TRACE("CMainWindowDlg::BackToMainToMainView");
    m_SarvoPassWordDlg.m_nErrorMode = 3;
    ShowCtrl(L"Animate8", false);
    ShowSearchPage({L"UIForm38", L"Button6", L"cancel", L"Button4", L"Button5"});
}

void CMainWindowDlg::ShowSearchPage(std::initializer_list<const wchar_t*> hide) {
    KillTimer(TIMER_FAILURE_PAGE);
    m_pendingFailure = nullptr;
    CtrlBase* box = Ctrl(L"IPEditText");
    if (box) {
        if (m_bKeepBoxInput && m_SarvoPassWordDlg.m_bInputFromBox && !m_strBoxInput.empty()) {
            box->SetText(m_strBoxInput.c_str());
        } else {
            box->ClearText();
        }
    }
    m_bKeepBoxInput = false;
    m_SarvoPassWordDlg.m_bInputFromBox = false;
    SetCtrlText(L"TitleName", LangText(L"MAIN_STC_TITLE"));
    if (CtrlBase* bar = Ctrl(L"UIForm6")) bar->ShowControl(false, 1, 0);
    for (const wchar_t* key : hide) ShowCtrl(key, false);
    for (const wchar_t* key : {L"UIForm4", L"UIForm40", L"UIForm5"}) ShowCtrl(key, true);
    RehostPanelAndReloadRecords();
    // The page the user types on: the box has the keyboard again, as at the start, unless the user moved it.
    QWidget* window = GetWidget();
    QWidget* focus = window ? window->focusWidget() : nullptr;
    if (box && (!focus || focus == window || !focus->isVisible())) box->SetFocus();
}

void CMainWindowDlg::InitDisConnectTipRes() {
    const bool english = LangResManager::Instance()->ReadLangCode() == L"1033";
    for (const wchar_t* key : {L"Static130", L"Static131", L"Static137"}) ShowCtrl(key, !english);
    for (const wchar_t* key : {L"Static138", L"Static139", L"Static140"}) ShowCtrl(key, english);
}
