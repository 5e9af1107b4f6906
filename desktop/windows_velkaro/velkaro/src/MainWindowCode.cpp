// The main window's projection-code road: the look-up of a typed code at the access server, its answer (a
// direct connect with the temporary key, the ordinary road, or the access-server test's outcome) and the
// lock countdown the server's answer can start.
#include <memory>

#include "MainWindowDlg.h"
#include "Presence.h"
#include "commonutil/CommonFunc.h"
#include "commonutil/Constants.h"
#include "commonutil/commonlog/CommonLog.h"

using uc::model::VKClient;

namespace {

constexpr uint32_t kCodeFound = 0;
constexpr uint32_t kCodeRejected = 3;
constexpr uint32_t kCodeLocked = 14;
// The server named an address that is no device's: the user is told, and nothing is connected to.
constexpr uint32_t kCodeNotUnicast = VK_E_ERROR_NOT_UNICAST_ADDRESS;
constexpr UINT kTickMs = 1000;

// The access server was refused as a terminal is: its certificate is not the one trusted under its name, or the
// store of trusted certificates cannot be used. The code was never sent.
bool IsServerRefusal(uint32_t result) {
    return result == VK_E_ERROR_CERTIFICATE_CHANGED || result == VK_E_ERROR_PIN_STORE_WRITE ||
           result == VK_E_ERROR_PIN_STORE_READ;
}

// Frees the answer with its key wiped.
struct CodeResultDeleter {
    void operator()(uc::model::SearchProjectionCodeResult* result) const {
        WipeSecret(result->TempKey);
        delete result;
    }
};

}  // namespace

bool CMainWindowDlg::SearchYELTProjectionCode() {
    VKClient* client = VKClient::GetClient();
    if (client == nullptr) {
        VK_LOG_INFO("CMainWindowDlg::SearchYELTProjectionCode", "pClient is NULL");
        return false;
    }
    if (client->GetYeltAddress().empty()) {
        VK_LOG_INFO("CMainWindowDlg::SearchYELTProjectionCode", "YELT address is empty");
        return false;
    }
    PrepareForConnect();
    m_bTestingSearchCode = false;
    m_bIsSearchingCode = true;
    return m_pPresence != nullptr && m_pPresence->SearchProjectionCode();
}

LRESULT CMainWindowDlg::OnSearchCodeResult(WPARAM wParam, LPARAM) {
    m_bIsSearchingCode = false;
    std::unique_ptr<uc::model::SearchProjectionCodeResult, CodeResultDeleter> result(
        reinterpret_cast<uc::model::SearchProjectionCodeResult*>(wParam));
    if (!result) {
        VK_LOG_INFO("CMainWindowDlg::OnSearchCodeResult", "pResult is null");
        return 0;
    }
    m_nCodeResult = static_cast<int32_t>(result->ResultCode);
    m_nRemainTimes = static_cast<int32_t>(result->RemainTimes);
    // A negative time from the server (about 71.6 million minutes read unsigned) is no time: the plain lock text
    // shows, and a countdown under way goes on. A countdown under way is never lengthened by a later answer.
    const bool knownLockTime = static_cast<int32_t>(result->RemainLockTime) >= 0;
    if (knownLockTime && (m_nRemainLockTime == 0 || result->RemainLockTime < m_nRemainLockTime)) {
        m_nRemainLockTime = result->RemainLockTime;
    }
    VK_LOG_INFO("CMainWindowDlg::OnSearchCodeResult", "m_bTestingSearchCode = " << m_bTestingSearchCode);

    if (m_bTestingSearchCode) {
        if (!m_YeltConfigDlg.GetSafeHwnd()) {
            VK_LOG_ERROR("CMainWindowDlg::OnSearchCodeResult", "m_YeltConfigDlg Erro");
            return 0;
        }
        m_YeltConfigDlg.showSaveBtnAndCloseBtnDlg();
        // Found or rejected: either way the server answered.
        if (result->Result == kCodeFound || result->Result == kCodeRejected) {
            if (m_YeltConfigDlg.GetSafeHwnd()) {
                m_YeltConfigDlg.SaveYeltConfig();
                m_YeltConfigDlg.ShowSuccessTip();
                KillTimer(TIMER_YELT_DIALOG_CLOSE);
                SetTimer(TIMER_YELT_DIALOG_CLOSE, kTickMs);
            }
        } else {
            VK_LOG_INFO("CMainWindowDlg::OnSearchCodeResult", "result : " << result->Result);
            if (m_YeltConfigDlg.GetSafeHwnd()) m_YeltConfigDlg.ShowFailTip();
        }
        return 0;
    }

    m_bYeltLocked = false;
    if (result->Result == kCodeFound && !result->TermIpAddress.empty() && !result->TempKey.empty()) {
        VK_LOG_INFO("CMainWindowDlg::OnSearchCodeResult", "connect ip = " << result->TermIpAddress);
        if (m_pPresence) {
            std::wstring key = Utf8ToWString(result->TempKey);
            m_pPresence->SetTempKey(CString(key.c_str()));
            WipeSecret(key);
            if (!m_pPresence->ConnectTerm(result->TermIpAddress)) {
                VK_LOG_ERROR("CMainWindowDlg::OnSearchCodeResult", "ConnectTerminal failed!");
            }
        }
        m_SarvoPassWordDlg.m_strAddress = Utf8ToCString(result->TermIpAddress);
        VK_LOG_INFO("CMainWindowDlg::OnSearchCodeResult",
                    "get device ip form yelt seuccssed ,ip is :" << result->TermIpAddress);
        return 0;
    }
    if (result->Result == kCodeNotUnicast || IsServerRefusal(result->Result)) {
        // The code went nowhere: the user reads why, and nothing is connected to.
        ConnecttingFailedView();
        ShowFailedReason(1, static_cast<int32_t>(result->Result), SARVO_RETRY_UNKNOWN);
        return 0;
    }
    if (result->Result == kCodeLocked) {
        m_bYeltLocked = true;
        KillTimer(TIMER_YELT_LOCK);
        SetTimer(TIMER_YELT_LOCK, kTickMs);
    }
    BeginConnectToEndPoint();
    return 0;
}

void CMainWindowDlg::ShowYeltServerLockTip(int, bool locked) {
    CString text;
    if (locked && m_nRemainLockTime >= 60) {
        const uint32_t minutes = m_nRemainLockTime / 60 + (m_nRemainLockTime % 60 != 0 ? 1 : 0);
        // A pack text is a format read from a data file: Format substitutes only the one count.
        text.Format(LangText(L"MAIN_STC_YELT_SERVER_LOCK_EX"), static_cast<int>(minutes));
    } else {
        text = LangText(L"MAIN_STC_YELT_SERVER_LOCK");
    }
    SetCtrlTextAndTip(L"UIForm38.Static65", text);
}

void CMainWindowDlg::OnYeltLockTimer() {
    if (m_nRemainLockTime >= 1) {
        ShowYeltServerLockTip(0, true);
        --m_nRemainLockTime;
        return;
    }
    ShowYeltServerLockTip(0, false);
    KillTimer(TIMER_YELT_LOCK);
}
