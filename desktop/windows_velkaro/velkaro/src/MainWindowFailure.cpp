// The failure page and the text that explains a failure, chosen from the error id, the attempts left and
// whether the connection went by projection code.
#include "MainWindowDlg.h"
#include "commonutil/Constants.h"
#include "commonutil/commonlog/CommonLog.h"

namespace {

// Counts that mean "no count to show": none known, none left, and the terminal's full allowance.
bool IsPlainCount(uint32_t count) {
    return count == ATTEMPTS_UNKNOWN || count == ATTEMPTS_NONE_LEFT || count == ATTEMPTS_FULL_ALLOWANCE;
}

}  // namespace

void CMainWindowDlg::FillErrorReason() {
    m_mapErrorReason = {
        {0, L"MAIN_STC_ERROR_SUCCESS"},
        {1, L"MAIN_STC_ERROR_CONNECT_FAIL"},
        {2, L"MAIN_STC_ERROR_INVALID_ENDPOINT_PARAM"},
        {3, L"MAIN_STC_ERROR_CONNECT_WRONG_PWD"},
        {4, L"MAIN_STC_ERROR_CONNECT_BUSY"},
        {5, L"MAIN_STC_ERROR_CONNECT_REJECT"},
        {6, L"MAIN_STC_ERROR_CONNECT_UPDATING"},
        {7, L"MAIN_STC_ERROR_CONNECT_INTERUPT"},
        {8, L"MAIN_STC_ERROR_SYSTEM_ABNORMITY"},
        {9, L"MAIN_STC_ERROR_IN_CONNECTION"},
        {10, L"MAIN_STC_ERROR_NO_SUPPORT_SARVOAUX"},
        {11, L"MAIN_STC_ERROR_NO_SARVOAUX_CAPS"},
        {12, L"MAIN_STC_ERROR_SEND_AUX_FAIL"},
        {13, L"MAIN_STC_ERROR_WEB_DENY"},
        {14, L"MAIN_STC_ERROR_USER_LOCK"},
        {15, L"MAIN_STC_ERROR_SHARE_NOTCONNECT"},
        {16, L"MAIN_STC_ERROR_SHARE_ALREADY"},
        {23, L"MAIN_STC_ERROR_PASSWORD_EXPIRE"},
        {26, L"MAIN_STC_ERROR_VERIFY_TIMEOUT"},
        {30, L"MAIN_STC_ERROR_CERTIFICATE_CHANGED"},
        {31, L"MAIN_STC_ERROR_NOT_UNICAST_ADDRESS"},
        {36, L"MAIN_STC_ERROR_NO_PASSWORD_IN_FORBIDDEN"},
        {37, L"MAIN_STC_ERROR_NO_PASSWORD_IN_WND_EXIST"},
        {38, L"MAIN_STC_ERROR_NO_SARVOAUX_WITH_LOW_BANDWIDTH"},
        {39, L"MAIN_STC_ERROR_NO_SARVOAUX_CAP"},
        {40, L"MAIN_STC_ERROR_PIN_STORE_WRITE"},
        {41, L"MAIN_STC_ERROR_PIN_STORE_READ"},
        {2002, L"MAIN_STC_ERROR_MULTICONNECT_TERMINAL_BUSY"},
    };
}

void CMainWindowDlg::ShowFailurePage(std::function<void()> show) {
    KillTimer(TIMER_FAILURE_PAGE);
    m_pendingFailure = nullptr;
    const auto seen = std::chrono::steady_clock::now() - m_connectingShownAt;
    const auto rest = std::chrono::milliseconds(m_nMinConnectingMs) -
                      std::chrono::duration_cast<std::chrono::milliseconds>(seen);
    CtrlBase* connecting = Ctrl(L"ConnectingForm");
    if (connecting && connecting->IsVisible() && rest.count() > 0) {
        m_pendingFailure = std::move(show);
        SetTimer(TIMER_FAILURE_PAGE, static_cast<UINT>(rest.count()));
        return;
    }
    show();
}

void CMainWindowDlg::OnFailurePageTimer() {
    KillTimer(TIMER_FAILURE_PAGE);
    std::function<void()> show = std::move(m_pendingFailure);
    m_pendingFailure = nullptr;
    if (show) show();
}

void CMainWindowDlg::ConnecttingFailedView() {
    VK_TRACE("CMainWindowDlg::ConnecttingFailedView");
    SetCtrlText(L"TitleName", LangText(L"MAIN_STC_TITLE_CONNECTED"));
    ShowCtrl(L"UIForm9", false);
    ShowCtrl(L"ConnectingForm", false);
    ShowCtrl(L"UIForm38", true);
    // The page's buttons live in the bar below it, which a failure before any connecting view has not shown.
    ShowCtrl(L"UIForm6", true);
    ShowCtrl(L"Button6", false);

    const CString& name = m_SarvoPassWordDlg.m_strDeviceName;
    const CString& address = m_SarvoPassWordDlg.m_strAddress;
    ShowCtrl(L"UIForm38.Static66", true);
    ShowCtrl(L"UIForm38.Static67", true);
    SetCtrlTextAndTip(L"UIForm38.Static67", name);
    ShowTerminalLine(L"UIForm38.Static68", L"UIForm38.Static69", address);
    if (name.IsEmpty() || name == LangText(L"MAIN_STC_DEVICE_ADDRESS_UNKONWN")) {
        ShowCtrl(L"UIForm38.Static66", false);
        ShowCtrl(L"UIForm38.Static67", false);
    }

    if (m_bYeltLocked) {
        // A locked code cannot be tried again: only the way back, on the cancel button.
        ShowCtrl(L"Button4", false);
        ShowCtrl(L"Button5", false);
        SetCtrlText(L"cancel", LangText(L"MAIN_BTN_BACK"));
        ShowCtrl(L"cancel", true);
        ShowCtrl(L"Animate8", false);
    } else {
        ShowCtrl(L"Button4", true);
        ShowCtrl(L"Button5", true);
        SetCtrlText(L"cancel", LangText(L"MAIN_BTN_CANCEL_CONNECT"));
        ShowCtrl(L"cancel", false);
    }
}

void CMainWindowDlg::ShowFailedReason(int mode, int32_t error, uint32_t retryCount) {
    VK_TRACE("CMainWindowDlg::ShowFailedReason");
    // The failure itself was logged where it came in: telling the user about it is no error of the program's.
    VK_LOG_INFO("CMainWindowDlg::ShowFailedReason", "show_error_mode =" << mode << ", error_code = " << error
                                                                         << ", m_bConnectCodeStyle = "
                                                                         << m_bConnectCodeStyle
                                                                         << ", retryCount = " << retryCount);
    // Pack texts are formats read from data files: CString::Format substitutes only the count given.
    std::wstring key = L"MAIN_STC_ERROR_BUTT";
    CString text;
    const auto entry = m_mapErrorReason.find(error);
    if (entry == m_mapErrorReason.end()) {
        text = LangText(key.c_str());
    } else if (IsPlainCount(retryCount)) {
        if (m_bConnectCodeStyle && error == VK_E_ERROR_CONNECT_WRONG_PWD) {
            key = L"MAIN_STC_ERROR_CONNECT_WRONG_PROJECTIONCODE";
        } else if (m_bConnectCodeStyle && error == VK_E_ERROR_PASSWORD_EXPIRE) {
            key = L"MAIN_STC_ERROR_PROJECTIONCODE_EXPIRE";
        } else if (m_bConnectCodeStyle && error == VK_E_ERROR_NO_PASSWORD_IN_FORBIDDEN) {
            key = L"MAIN_STC_ERROR_NO_PASSWORD_IN_FORBIDDEN";
        } else {
            key = entry->second;
        }
        text = LangText(key.c_str());
        if (error == VK_E_ERROR_CONNECT_FAIL && m_nRemainTimes != 0) {
            // The projection-code lookup reported attempts left.
            key = L"MAIN_STC_ERROR_CONNECT_WRONG_PROJECTIONCODE_EX";
            text.Format(LangText(key.c_str()), m_nRemainTimes);
        }
    } else if (error == VK_E_ERROR_CONNECT_WRONG_PWD) {
        if (m_bConnectCodeStyle) {
            key = L"MAIN_STC_ERROR_CONNECT_WRONG_PROJECTIONCODE_EX";
            text.Format(LangText(key.c_str()), retryCount);
        } else {
            // The key only names the reason in the log; the text is the password tip's.
            key = L"MAIN_STC_ERROR_CONNECT_WRONG_PWD_EX";
            text.Format(LangText(L"MAIN_STC_PASSWORD_WRONG_TIP_EX"), retryCount);
        }
    } else if (error == VK_E_ERROR_PASSWORD_EXPIRE) {
        key = m_bConnectCodeStyle ? L"MAIN_STC_ERROR_PROJECTIONCODE_EXPIRE_EX" : L"MAIN_STC_ERROR_PASSWORD_EXPIRE_EX";
        text.Format(LangText(key.c_str()), retryCount);
    } else {
        key = entry->second;
        text = LangText(key.c_str());
    }
    VK_LOG_INFO("CMainWindowDlg::ShowFailedReason", "reason  = " << brinx::iwstr(key));
    VK_LOG_INFO("CMainWindowDlg::ShowFailedReason", "logReason  = " << brinx::iwstr(text.str()));

    if (mode == 1) {
        SetCtrlTextAndTip(L"UIForm38.Static65", text);
        return;
    }
    CSarvoWarningDlg warning(this);
    warning.SetTipContent(text);
    warning.DoModal();
}
