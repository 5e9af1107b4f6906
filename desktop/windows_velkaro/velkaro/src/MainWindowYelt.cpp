// The main window's side of the access-server settings: saving what the dialog took, the reachability test
// (probe of a host name, then the look-up of the probe code) and the start-up probe.
#include "MainWindowDlg.h"
#include "Presence.h"
#include "commonutil/commonlog/CommonLog.h"

namespace {
constexpr UINT kDialogCloseMs = 1000;
constexpr UINT kStartupDetectMs = 12000;
}  // namespace

LRESULT CMainWindowDlg::OnSaveYeltConfig(WPARAM, LPARAM) {
    VK_TRACE("CMainWindowDlg::OnSaveYeltConfig");
    if (!m_YeltConfigDlg.GetSafeHwnd()) {
        VK_LOG_ERROR("CMainWindowDlg::OnSaveYeltConfig", "m_YeltConfigDlg is erro ");
        return 0;
    }
    if (m_YeltConfigDlg.m_strYeltAddress.empty()) {
        KillTimer(TIMER_YELT_DIALOG_CLOSE);
        SetTimer(TIMER_YELT_DIALOG_CLOSE, kDialogCloseMs);
        return 0;
    }
    m_YeltConfigDlg.ShowConfigingTip();
    // What the user entered is kept only once the server has answered the test (OnSearchCodeResult): a failed
    // test, or a dialog closed before the answer, leaves the setting as it was.
    if (m_YeltConfigDlg.m_strYeltAddress.empty()) {
        m_YeltConfigDlg.SaveYeltConfig();
        m_YeltConfigDlg.ShowSuccessTip();
        return 0;
    }
    if (m_pPresence) m_pPresence->SetAppFBYeltDetectFlag(0);
    TestSearchProjectionCode();
    m_YeltConfigDlg.HideSaveBtnAndCloseBtnDlg();
    return 0;
}

void CMainWindowDlg::TestSearchProjectionCode() {
    VK_TRACE("CMainWindowDlg::TestSearchProjectionCode");
    m_bTestingSearchCode = true;
    m_bIsSearchingCode = true;
    if (m_pPresence && m_pPresence->YeltAddressisDomain()) {
        if (m_pPresence->TestClinetYeltHttpDetectReq()) return;
        m_pPresence->SetAppFBYeltDetectFlag(0);
        VK_LOG_INFO("CMainWindowDlg::TestSearchProjectionCode", "TestClinetYeltHttpDetectReq failed!");
    }
    if (m_pPresence && m_pPresence->TestSearchProjectionCode()) return;
    VK_LOG_INFO("CMainWindowDlg::TestSearchProjectionCode", "TestSearchProjectionCode failed!");
    m_bIsSearchingCode = false;
    OnTestSearchCodeFailed();
}

LRESULT CMainWindowDlg::OnDetectProctionServer(WPARAM wParam, LPARAM) {
    VK_TRACE("CMainWindowDlg::OnDetectProctionServer");
    if (wParam == kDetectTestLookupRefused) {
        // The test's look-up after the probe could not be sent: no answer will end the test.
        VK_LOG_INFO("CMainWindowDlg::OnDetectProctionServer", "TestSearchProjectionCode failed!");
        m_bIsSearchingCode = false;
        OnTestSearchCodeFailed();
        return 0;
    }
    if (m_YeltConfigDlg.GetSafeHwnd()) {
        m_YeltConfigDlg.ShowNormalDlg();
        VK_LOG_INFO("CMainWindowDlg::OnDetectProctionServer",
                    "Kill YELT Detect Timer,Becuese Kelto Response Or YELT Detect Timer Trigger ");
        KillTimer(TIMER_YELT_DETECT);
    }
    return 0;
}

void CMainWindowDlg::StartYeltDetect() {
    if (m_pPresence && m_pPresence->YeltAddressisDomain()) {
        m_pPresence->SetAppFBYeltDetectFlag(1);
        m_pPresence->TestClinetYeltHttpDetectReq();
    }
    KillTimer(TIMER_YELT_DETECT);
    SetTimer(TIMER_YELT_DETECT, kStartupDetectMs);
}

void CMainWindowDlg::OnYeltDialogCloseTimer() {
    KillTimer(TIMER_YELT_DIALOG_CLOSE);
    if (!m_YeltConfigDlg.GetSafeHwnd()) return;
    m_YeltConfigDlg.SetTip(CString());
    m_YeltConfigDlg.EndDialog(IDOK);
}
