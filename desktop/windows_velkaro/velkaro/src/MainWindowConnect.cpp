// The main window's connect and verify flows: the address box and the device rows, the connecting and
// connected views, the connect, terminal information and verify results, and the password dialog.
#include <chrono>
#include <memory>
#include <thread>

#include "MainWindowDlg.h"
#include "Presence.h"
#include "commonutil/CommonFunc.h"
#include "commonutil/Constants.h"
#include "commonutil/commonlog/CommonLog.h"

using uc::model::VKClient;

namespace {

// How long a dropped connection gets before the wrong-password road connects again.
constexpr auto kReconnectPause = std::chrono::milliseconds(1200);

// The verify results that tell of a password the user typed.
bool IsRefusedPassword(int32_t error) {
    return error == VK_E_ERROR_CONNECT_WRONG_PWD || error == VK_E_ERROR_PASSWORD_EXPIRE;
}

uc::model::connection::ConnectionMgr* ConnectionManager() {
    VKClient* client = VKClient::GetClient();
    return client != nullptr ? client->connectionMgr : nullptr;
}

}  // namespace

void CMainWindowDlg::OnClickSearchBtnToConnect() {
    VK_TRACE("CMainWindowDlg::OnClickSearchBtnToConnect");
    CtrlBase* box = Ctrl(L"IPEditText");
    std::wstring input = box ? box->GetText().str() : std::wstring();
    m_strTypedInput = input;
    m_strBoxInput = input;
    m_bKeepBoxInput = false;
    // A projection code typed in groups is handed on as one run of characters.
    ReplaceAll(input, L"-", L"");
    if (!TakeTypedInput(CString(input))) return;
    HideMainWindowView();
    ShowConnectingView();
    if (ConnectByCodeFirst("CMainWindowDlg::OnClickSearchBtnToConnect")) return;
    BeginConnectToEndPoint();
}

bool CMainWindowDlg::TakeTypedInput(const CString& input) {
    m_nRemainTimes = 0;
    m_SarvoPassWordDlg.m_bInputFromBox = true;
    if (input.IsEmpty()) {
        CSarvoWarningDlg warning(this);
        warning.SetTipContent(LangText(L"MAIN_STC_ERROR_TIP_INVAILD_IP"));
        warning.DoModal();
        return false;
    }
    m_SarvoPassWordDlg.m_strAddress = input;
    m_SarvoPassWordDlg.m_strDeviceName.Empty();
    m_curTerminal.strAddress = WStringToUtf8(input.str());
    m_curTerminal.strName.clear();
    TerminalItem found;
    FindRecordName(found);
    if (!found.strName.empty()) {
        m_curTerminal.strName = found.strName;
        m_SarvoPassWordDlg.m_strDeviceName = Utf8ToCString(found.strName);
    }
    return true;
}

bool CMainWindowDlg::ConnectByCodeFirst(const char* from) {
    if (SearchYELTProjectionCode()) {
        m_bConnectByCode = true;
        VK_LOG_INFO(from, "SearchYELTProjectionCode strated success.");
        return true;
    }
    m_bIsSearchingCode = false;
    m_bConnectByCode = false;
    VK_LOG_INFO(from, "SearchProjectionCode failed, BeginConnectToEndPoint in old way");
    return false;
}

LRESULT CMainWindowDlg::OnDeviceActivated(WPARAM wParam, LPARAM) {
    VK_TRACE("CMainWindowDlg::OnDeviceActivated");
    // The row stays the panel's.
    const auto* item = reinterpret_cast<const TerminalItem*>(wParam);
    if (item == nullptr) return 0;
    m_nRemainTimes = 0;
    m_strTypedInput.clear();
    m_strBoxInput.clear();
    m_bKeepBoxInput = false;
    for (const wchar_t* key : {L"UIForm4", L"UIForm40", L"UIForm5"}) ShowCtrl(key, false);
    m_SarvoPassWordDlg.m_strAddress = Utf8ToCString(item->strAddress);
    m_SarvoPassWordDlg.m_strDeviceName = Utf8ToCString(item->strName);
    m_curTerminal = *item;
    BeginConnectToEndPoint();
    return 0;
}

void CMainWindowDlg::PrepareForConnect() {
    VK_TRACE("CMainWindowDlg::PrepareForConnect");
    m_strSolutionVersion.clear();
    m_IsDisConnByUI = 0;
    m_bVerifyWithoutPassword = false;
    m_bPasswordNeeded = false;
    m_bPlainPrompt = false;
    m_SarvoPassWordDlg.m_bLastVerifyWrong = false;
    m_nCurStatus = SARVO_STATUS_CONNECTING;
    if (m_pPresence) m_pPresence->SetConnectInfo(m_SarvoPassWordDlg.m_strAddress.str());
    m_strLastInput = m_SarvoPassWordDlg.m_strAddress.str();
}

void CMainWindowDlg::BeginConnectToEndPoint() {
    VK_TRACE("CMainWindowDlg::BeginConnectToEndPoint");
    PrepareForConnect();
    m_strRealIP = m_pPresence ? m_pPresence->ConnectReq() : std::wstring();
    VK_LOG_INFO("CMainWindowDlg::BeginConnectToEndPoint",
                "connect ip = " << brinx::iwstr(CPresence::LoggableInput(m_strRealIP)));
    m_SarvoPassWordDlg.m_strAddress = m_strRealIP;
    ShowConnectingView();
}

void CMainWindowDlg::WrongPassWordToConnectAgain() {
    VK_TRACE("CMainWindowDlg::WrongPassWordToConnectAgain");
    m_strSolutionVersion.clear();
    m_IsDisConnByUI = 0;
    m_bVerifyWithoutPassword = false;
    m_nCurStatus = SARVO_STATUS_CONNECTING;
    if (m_pPresence) m_pPresence->SetConnectInfo(m_strLastInput);
    m_strRealIP = m_pPresence ? m_pPresence->ConnectReq() : std::wstring();
    m_SarvoPassWordDlg.m_strAddress = m_strRealIP;
    ShowConnectingView();
}

namespace {

// Empty, or the pack's text for a name the terminal did not give.
bool IsUnknownName(const CString& name, const CString& unknownText) { return name.IsEmpty() || name == unknownText; }

}  // namespace

void CMainWindowDlg::ShowConnectingView() {
    VK_TRACE("CMainWindowDlg::ShowConnectingView");
    const CString& name = m_SarvoPassWordDlg.m_strDeviceName;
    const CString& address = m_SarvoPassWordDlg.m_strAddress;
    // A new attempt: a failure page still held back belongs to the one before.
    KillTimer(TIMER_FAILURE_PAGE);
    m_pendingFailure = nullptr;
    m_connectingShownAt = std::chrono::steady_clock::now();
    SetCtrlText(L"TitleName", LangText(L"MAIN_STC_TITLE_CONNECTING"));
    ShowCtrl(L"ConnectingForm", true);
    ShowCtrl(L"UIForm38", false);
    if (CtrlBase* a = Ctrl(L"Animate8")) {
        a->ShowControl(true, 0, 0);
        a->StartAnimation();
    }
    ShowCtrl(L"ConnectingForm.Static66", true);
    ShowCtrl(L"ConnectingForm.Static67", true);
    SetCtrlTextAndTip(L"ConnectingForm.Static67", name);
    ShowTerminalLine(L"ConnectingForm.Static68", L"ConnectingForm.Static69", address);
    if (CtrlBase* bar = Ctrl(L"UIForm6")) bar->ShowControl(true, -1, 0);
    ShowCtrl(L"cancel", true);
    if (CtrlBase* b = Ctrl(L"Button6")) b->ShowControl(false, -1, 0);
    ShowCtrl(L"Button5", false);
    ShowCtrl(L"Button4", false);
    if (IsUnknownName(name, LangText(L"MAIN_STC_DEVICE_ADDRESS_UNKONWN"))) {
        ShowCtrl(L"ConnectingForm.Static66", false);
        ShowCtrl(L"ConnectingForm.Static67", false);
    }
}

void CMainWindowDlg::ShowTerminalLine(const wchar_t* captionKey, const wchar_t* textKey, const CString& address) {
    const std::wstring text = address.str();
    const bool code = !text.empty() && !IsAddressInput(text);
    std::wstring typed = m_strTypedInput;
    ReplaceAll(typed, L"-", L"");
    SetCtrlText(captionKey, LangText(code ? L"MAIN_STC_PROJECTIONCODE" : L"MAIN_STC_CONNECTING_DEVICE_IP"));
    SetCtrlTextAndTip(textKey, code && typed == text ? CString(m_strTypedInput) : address);
}

void CMainWindowDlg::ConnectingViewToConnectedView() {
    VK_TRACE("CMainWindowDlg::ConnectingViewToConnectedView");
    const CString& name = m_SarvoPassWordDlg.m_strDeviceName;
    const CString& address = m_SarvoPassWordDlg.m_strAddress;
    SetCtrlText(L"TitleName", LangText(L"MAIN_STC_TITLE_CONNECTED"));
    ShowCtrl(L"ConnectingForm", false);
    ShowCtrl(L"UIForm9", true);
    if (CtrlBase* bar = Ctrl(L"UIForm6")) bar->ShowControl(true, -1, 0);
    if (CtrlBase* b = Ctrl(L"Button6")) b->ShowControl(true, -1, 0);
    ShowCtrl(L"cancel", false);
    SetCtrlText(L"Static4", LangText(L"MAIN_STC_STATUS_CONNECTED"));
    ShowCtrl(L"Animate9", false);
    ShowCtrl(L"StopShare", false);
    for (const wchar_t* key : {L"Button3", L"UIForm10", L"Static5", L"Static8"}) ShowCtrl(key, true);
    SetCtrlText(L"Static10", LangText(L"MAIN_STC_CONNECTED_DEVICE_STATUS_IDLE"));
    ShowCtrl(L"UIForm11", false);
    SetCtrlTextAndTip(L"Static8", name);
    SetCtrlTextAndTip(L"Static9", address);
    if (IsUnknownName(name, LangText(L"MAIN_STC_DEVICE_ADDRESS_UNKONWN"))) {
        ShowCtrl(L"Static5", false);
        ShowCtrl(L"Static8", false);
    }
}

LRESULT CMainWindowDlg::OnConnectRsp(WPARAM wParam, LPARAM) {
    VK_TRACE("CMainWindowDlg::OnConnectRsp");
    const auto error = static_cast<int32_t>(wParam);
    VK_LOG_INFO("CMainWindowDlg::OnConnectRsp", "m_nCurStatus = " << m_nCurStatus);
    if (m_nCurStatus != SARVO_STATUS_CONNECTING && m_nCurStatus != SARVO_STATUS_VERIFYING) {
        VK_LOG_ERROR("CMainWindowDlg::OnConnectRsp",
                     "m_nCurStatus = " << m_nCurStatus << " is not SARVO_STATUS_CONNECTING");
        return 0;
    }
    if (error == 0 && m_SarvoPassWordDlg.IsEnding()) {
        // The result came in with an ending run's own messages: it is taken again once that run's window
        // is gone, so that the dialog can open (with the retry tip) for this connection.
        PostMessage(WM_MAIN_CONNECT_RSP, wParam, 0);
        return 0;
    }
    if (error != 0) {
        if (m_bConnectByCode) {
            // The looked-up address failed: the typed input goes the ordinary way once.
            m_bConnectByCode = false;
            m_bIsSearchingCode = false;
            BeginConnectToEndPoint();
            return 0;
        }
        m_nCurStatus = SARVO_STATUS_FREE;
        ShowFailurePage([this, error] {
            ConnecttingFailedView();
            if (m_bYeltLocked) {
                VK_LOG_INFO("CMainWindowDlg::OnConnectRsp", "YELT server locked");
                ShowYeltServerLockTip(0, true);
            } else {
                ShowFailedReason(1, error, SARVO_RETRY_UNKNOWN);
            }
        });
        return 0;
    }
    m_bConnectCodeStyle = false;
    if (CtrlBase* a = Ctrl(L"Animate8")) a->StopAnimation(0);
    m_nCurStatus = SARVO_STATUS_VERIFYING;
    if (!m_strSolutionVersion.empty() && !m_bPasswordNeeded) {
        // The terminal's information came first: it may let the client in without a password.
        if (auto* manager = ConnectionManager()) m_bVerifyWithoutPassword = manager->NoPassWordVerifyConnection();
    }
    if (m_bPlainPrompt) {
        // Connected again for the password the terminal wants: nothing was typed that it could have refused.
        m_bPlainPrompt = false;
        m_SarvoPassWordDlg.m_bLastVerifyWrong = false;
    }
    if (m_verifyMode == 1) {
        VK_LOG_INFO("CMainWindowDlg::OnConnectRsp",
                    "current mode is projection code not show the input password dlg, m_verifyMode = " << m_verifyMode);
        return 0;
    }
    if (m_SarvoPassWordDlg.GetSafeHwnd() == nullptr) {
        VK_LOG_INFO("CMainWindowDlg::OnConnectRsp", "m_SarvoPassWordDlg domodal");
        if (m_SarvoPassWordDlg.m_nErrorMode == VK_E_ERROR_NO_PASSWORD_IN_FORBIDDEN) {
            VK_LOG_INFO("CMainWindowDlg::OnConnectRsp", "not VK_ERROR_NO_PASSWORD_IN_FORBIDDEN");
            m_SarvoPassWordDlg.m_nErrorMode = VK_E_ERROR_CONNECT_WRONG_PWD;
        }
        m_SarvoPassWordDlg.DoModal();
    }
    return 0;
}

LRESULT CMainWindowDlg::OnConnectedStyleRspProcess(WPARAM, LPARAM) {
    VK_TRACE("CMainWindowDlg::OnConnectedStyleRspProcess");
    m_nCurStatus = SARVO_STATUS_VERIFYING;
    m_bConnectCodeStyle = true;
    return 0;
}

LRESULT CMainWindowDlg::OnTermialInfoResult(WPARAM wParam, LPARAM) {
    VK_TRACE("CMainWindowDlg::OnTermialInfoResult");
    std::unique_ptr<uc::model::ConnectionInfo> info(reinterpret_cast<uc::model::ConnectionInfo*>(wParam));
    if (!info) return 0;
    m_strSolutionVersion = info->solutionVersion;
    m_verifyMode = static_cast<int32_t>(info->verifyMode);
    if (!info->devName.empty()) {
        m_SarvoPassWordDlg.m_strDeviceName = Utf8ToCString(info->devName);
        m_curTerminal.strName = info->devName;
        SetCtrlText(L"ConnectingForm.Static67", m_SarvoPassWordDlg.m_strDeviceName);
        CtrlBase* name = Ctrl(L"ConnectingForm.Static67");
        if (name && !name->IsVisible()) {
            ShowCtrl(L"ConnectingForm.Static66", true);
            ShowCtrl(L"ConnectingForm.Static67", true);
        }
        VKClient* client = VKClient::GetClient();
        if (client && client->recordMgr) {
            client->recordMgr->UpdateRecordDeviceNameByAddress(info->devName, m_curTerminal.strAddress);
        }
    }
    VK_LOG_INFO("CMainWindowDlg::OnTermialInfoResult", "solutionVersion = " << m_strSolutionVersion << ", devName = "
                                                                            << m_curTerminal.strName
                                                                            << ", verifyMode = " << m_verifyMode);
    return 0;
}

LRESULT CMainWindowDlg::OnStartVerify(WPARAM, LPARAM) {
    VK_TRACE("CMainWindowDlg::OnStartVerify");
    if (CtrlBase* a = Ctrl(L"Animate8")) a->StartAnimation();
    // A password goes out: the answers from here on are about it.
    m_bVerifyWithoutPassword = false;
    if (m_pPresence) m_pPresence->OnVerifyReq();
    return 0;
}

LRESULT CMainWindowDlg::OnVerifyRsp(WPARAM wParam, LPARAM lParam) {
    VK_TRACE("CMainWindowDlg::OnVerifyRsp");
    const auto error = static_cast<int32_t>(wParam);
    const auto retryCount = static_cast<uint32_t>(lParam);
    VK_LOG_INFO("CMainWindowDlg::OnVerifyRsp", "m_nCurStatus = " << m_nCurStatus);
    if (m_nCurStatus != SARVO_STATUS_VERIFYING) {
        // An answer that comes after the user cancelled the connect: nothing went wrong.
        VK_LOG_INFO("CMainWindowDlg::OnVerifyRsp",
                    "m_nCurStatus = " << m_nCurStatus << " is not SARVO_STATUS_VERIFYING");
        return 0;
    }
    CSarvoConnecttingDlg& dlg = m_SarvoPassWordDlg;
    // Refused before any password went out, the attempt without one tells of no password the user typed: the
    // terminal wants one. The refusal ended the session, so a new one is made as after a wrong password, but
    // without that attempt (it would be refused again, and again, for ever) and with the dialog's plain prompt.
    const bool answersAttemptWithoutPassword = m_bVerifyWithoutPassword;
    m_bVerifyWithoutPassword = false;
    const bool passwordNeeded = answersAttemptWithoutPassword && !m_bConnectCodeStyle && IsRefusedPassword(error);
    if (passwordNeeded) {
        VK_LOG_INFO("CMainWindowDlg::OnVerifyRsp",
                    "the attempt without a password was refused (error = " << error << "), asking for the password");
        m_bPasswordNeeded = true;
        m_bPlainPrompt = true;
    }
    auto endDialog = [&dlg] {
        if (dlg.GetSafeHwnd()) dlg.End(0);
    };
    auto showFailure = [&](uint32_t count) {
        m_nCurStatus = SARVO_STATUS_FREE;
        endDialog();
        dlg.m_bLastVerifyWrong = false;
        ShowFailurePage([this, error, count] {
            ConnecttingFailedView();
            if (m_bYeltLocked) {
                VK_LOG_INFO("CMainWindowDlg::OnVerifyRsp", "YELT server locked");
                ShowYeltServerLockTip(0, true);
            } else {
                ShowFailedReason(1, error, count);
            }
        });
    };
    VKClient* client = VKClient::GetClient();
    if (VKVerifyPassed(error)) {
        m_nCurStatus = SARVO_STATUS_CONNECT;
        endDialog();
        ConnectingViewToConnectedView();
        if (!m_strSolutionVersion.empty()) {
            if (auto* manager = ConnectionManager()) manager->RequestUpgradeInfo(tagVK_DEV_TYPE(0));
        }
        // A connection the terminal took by code gets a record only when the code was typed here.
        if (m_bConnectCodeStyle && !m_bConnectByCode) return 0;
        uc::model::Record record;
        record.deviceName = m_curTerminal.strName;
        record.ipAddress = m_bConnectByCode ? WStringToUtf8(dlg.m_strAddress.str()) : m_curTerminal.strAddress;
        if (!m_bConnectByCode || dlg.m_strAddress.GetLength() >= 2) {
            if (m_pPresence) WipeSecret(m_pPresence->m_strTempKey);
            if (client && client->recordMgr) client->recordMgr->AddRecord(record);
        }
        LoadRecordList();
        return 0;
    }
    if (IsRefusedPassword(error)) {
        if (m_bConnectCodeStyle) {
            showFailure(retryCount);
            return 0;
        }
        endDialog();
        dlg.m_nRetryCount = static_cast<int>(retryCount);
        dlg.m_bLastVerifyWrong = true;
        dlg.m_nErrorMode = error;
        OnCancelConnect(0, 0);
        // The dropped connection's disconnect is handled after the new connect was asked for.
        std::this_thread::sleep_for(kReconnectPause);
        WrongPassWordToConnectAgain();
        return 0;
    }
    if (error == VK_E_ERROR_NO_PASSWORD_IN_FORBIDDEN) {
        dlg.m_bLastVerifyWrong = true;
        dlg.m_nRetryCount = static_cast<int>(retryCount);
        dlg.m_nErrorMode = VK_E_ERROR_NO_PASSWORD_IN_FORBIDDEN;
        endDialog();
        if (dlg.GetSafeHwnd()) {
            // The ended run's window goes when its loop unwinds: the dialog opens again after that.
            PostMessage(WM_MAIN_VERIFY_RSP, wParam, lParam);
            return 0;
        }
        dlg.DoModal();
        return 0;
    }
    showFailure(SARVO_RETRY_UNKNOWN);
    return 0;
}

// ---- The projection-code road's entry from the connect dialog.

void CMainWindowDlg::ConnectCode(const CString& code) {
    VK_TRACE("CMainWindowDlg::ConnectCode");
    m_strTypedInput = code.str();
    if (!TakeTypedInput(code)) return;
    if (ConnectByCodeFirst("CMainWindowDlg::ConnectCode")) return;
    PrepareForConnect();
    m_strRealIP = m_pPresence ? m_pPresence->ConnectReq() : std::wstring();
    m_SarvoPassWordDlg.m_strAddress = m_strRealIP;
}
