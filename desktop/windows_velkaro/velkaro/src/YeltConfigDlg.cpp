// The access-server dialog.
#include "YeltConfigDlg.h"

// Before Qt's headers, which define words the service component's signal header uses.
#include "MainWindowMessage.h"
#include "Presence.h"

#include <climits>
#include <cwctype>
#include <utility>

#include "commonutil/CommonFunc.h"
#include "commonutil/commonlog/CommonLog.h"
#include "velkaro_ui/view.h"

using uc::model::VKClient;

namespace {

// Lets the user enter an address and a port, checks them, and either stores them at once or hands
// them over for a test. A confirm copies the fields into the public strings, passes them to the
// presence object and posts a message to the parent. The outcome comes back through the Show
// operations, which set the flags that decide what the next confirm, Return or close request does.
// Controls are looked up by the names in this table on each use, and a name that is not found is
// skipped.
const CSkinDialog::ControlSpec kControls[] = {
    {L"DialBase", nullptr},      {L"Button111", L"DialBase"}, {L"Static145", L"DialBase"},
    {L"Static146", L"DialBase"}, {L"EditCtrl14", L"DialBase"}, {L"Static147", L"DialBase"},
    {L"EditCtrl15", L"DialBase"}, {L"Static148", L"DialBase"}, {L"Static149", L"DialBase"},
    {L"Button113", L"DialBase"},
};

// Alt+F4 as the keyboard reports it; the window system turns it into a close request (WM_CLOSE) as well.
constexpr UINT kWmSysKeyDown = 0x0104;
constexpr WPARAM kVkF4 = 0x73;

// The accepted ports run from 1 to 65534, both included, so 65535 is refused.
constexpr int kMinPort = 1;
constexpr int kMaxPort = 65534;

}  // namespace

// Parses by hand and never fails: " +80a" gives 80, while "abc" gives 0, which the caller's range
// check then refuses.
int ReadPortNumber(const std::wstring& text) {
    size_t i = 0;
    while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    long long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        // Holding the value at INT_MAX + 1 keeps the next multiplication by ten within long long,
        // however many digits follow. The extra one lets a negative text reach INT_MIN:
        // "-99999999999" stops at 2147483648 and is negated to -2147483648.
        if (value > INT_MAX) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

CYELTConfigDlg::CYELTConfigDlg(CWnd* parent, CPresence* presence)
    : CSkinDialog(IDD, L"YeltConfig", parent), m_pPresence(presence) {}

std::span<const CSkinDialog::ControlSpec> CYELTConfigDlg::GetControlSpecs() const { return kControls; }

BOOL CYELTConfigDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    // The same object can be opened again, so the state of the last run is dropped here. A
    // leftover m_bConfigOk would make the first confirm close the dialog without checking the
    // entries, and a leftover m_bSaveAfterStartUpTest would start a save nobody asked for.
    m_bConfigOk = false;
    m_bTesting = false;
    m_bEntriesHanded = false;
    m_bSaveAfterStartUpTest = false;
    return TRUE;
}

// Gives null while the button is disabled or not found, so the result changes with the start-up
// test and with Enable.
const wchar_t* CYELTConfigDlg::ReturnButton() const {
    CtrlBase* save = Ctrl(L"Button113");
    return save && save->IsEnabled() ? L"Button113" : nullptr;
}

LRESULT CYELTConfigDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Alt+F4 reaches the dialog here as the window system's close request: a running test keeps it open.
    if (message == ui::WM_CLOSE && m_bTesting) {
        VK_LOG_INFO("CYELTConfigDlg::WindowProc", "close ignored while the server test runs");
        // Returning without calling the base class is what keeps the dialog open; the request is
        // dropped, not postponed.
        return 0;
    }
    return CSkinDialog::WindowProc(message, wParam, lParam);
}

// Shows the tip left by SetTip, or hides icon and line together when there is none.
void CYELTConfigDlg::OnControlsFound() {
    const bool tip = !m_strTip.IsEmpty();
    if (CtrlBase* icon = Ctrl(L"Static148")) icon->ShowControl(tip);
    if (CtrlBase* line = Ctrl(L"Static149")) {
        if (tip) line->SetText(m_strTip);
        line->ShowControl(tip);
    }
}

void CYELTConfigDlg::InitLangResource() {
    SetCtrlText(L"Static145", LangText(L"MAIN_STC_YELT_CONFIG"));
    SetCtrlToolTip(L"Button111", LangText(L"MAIN_STC_MENU_CLOSE"));
    SetCtrlText(L"Static146", LangText(L"MAIN_STC_YELT_ADDR"));
    SetCtrlText(L"Static147", LangText(L"MAIN_STC_YELT_PORT"));
    SetCtrlHintText(L"EditCtrl14", LangText(L"MAIN_EDIT_ADDR_TIP"));
    SetCtrlHintText(L"EditCtrl15", LangText(L"MAIN_EDIT_PORT_TIP"));
    // The stored values must be in the fields before the emptiness check below, which reads the
    // fields and not the client. Without a client the fields keep what they hold.
    if (VKClient* client = VKClient::GetClient()) {
        SetCtrlText(L"EditCtrl14", CString(StringToWString(client->GetYeltAddress()).c_str()));
        SetCtrlText(L"EditCtrl15", CString(StringToWString(client->GetYeltPort()).c_str()));
    }
    CtrlBase* address = Ctrl(L"EditCtrl14");
    CtrlBase* port = Ctrl(L"EditCtrl15");
    // One empty field is enough for the hint, even though a confirm accepts both fields empty.
    if ((address && address->GetText().IsEmpty()) || (port && port->GetText().IsEmpty())) {
        ShowTipLine(LangText(L"MAIN_STC_YELT_CONFIG_TIP_DESC"));
    }
    SetCtrlText(L"Button113", LangText(L"MAIN_BTN_YELT_CONFIG_CONFIRM"));
    // Comes after the hint for empty fields because both use the same tip line: while the start-up
    // test runs, its message has to win. ShowNormalDlg enables the button again.
    if (m_pPresence && m_pPresence->bIsAppFBYeltDetect != 0) {
        VK_LOG_INFO("CYELTConfigDlg::InitLangResource",
                    "FBYELTDetectFlag is:" << m_pPresence->bIsAppFBYeltDetect << ";pls wait a minutes ");
        Enable(L"Button113", false);
        ShowTipLine(LangText(L"MAIN_STC_YELT_CONFIGING_TIP"));
        if (address) address->SetFocus();
    }
}

void CYELTConfigDlg::OnControlClick(CtrlBase* ctrl) {
    if (ctrl == Ctrl(L"Button111")) {
        m_strTip.Empty();
        EndDialog(IDCANCEL);
    } else if (ctrl == Ctrl(L"Button113")) {
        m_strTip.Empty();
        OnBnClickedOk();
    }
}

void CYELTConfigDlg::OnBnClickedOk() {
    // After a successful test the same button only closes the dialog; the fields are not read
    // again.
    if (m_bConfigOk) {
        EndDialog(IDOK);
        return;
    }
    if (VKClient* client = VKClient::GetClient()) {
        VK_LOG_INFO("CYELTConfigDlg::OnBnClickedOk", "Before save config, yelt address is "
                                                         << client->GetYeltAddress() << ", yelt port is "
                                                         << client->GetYeltPort());
    }
    CtrlBase* address = Ctrl(L"EditCtrl14");
    CtrlBase* port = Ctrl(L"EditCtrl15");
    // Kept in members, not locals, because SaveYeltConfig stores these strings and not the fields'
    // current text.
    m_strYeltAddress = address ? address->GetText().str() : std::wstring();
    m_strYeltPort = port ? port->GetText().str() : std::wstring();
    // A port is checked whenever one is given, even without an address; an address without a port
    // is refused. Both empty passes, which is how the stored server is cleared.
    if (!m_strYeltPort.empty()) {
        const int n = ReadPortNumber(m_strYeltPort);
        VK_LOG_INFO("CYELTConfigDlg::OnBnClickedOk", "nPort : " << n);
        if (n < kMinPort || n > kMaxPort) {
            const CString tip = LangText(L"MAIN_STC_YELT_INVALID_PORT_TIP");
            ShowTipLine(tip);
            VK_LOG_ERROR("CYELTConfigDlg::OnBnClickedOk", brinx::iwstr(tip.GetString()));
            return;
        }
    } else if (!m_strYeltAddress.empty()) {
        const CString tip = LangText(L"MAIN_STC_YELT_EMPTY_PORT_TIP");
        ShowTipLine(tip);
        VK_LOG_ERROR("CYELTConfigDlg::OnBnClickedOk", brinx::iwstr(tip.GetString()));
        return;
    }
    // Only entries that passed the checks get here, so a refused port leaves the presence object
    // and m_bEntriesHanded as they were.
    if (m_pPresence) {
        m_pPresence->SetYeltAddress(m_strYeltAddress);
        m_pPresence->SetYeltPort(m_strYeltPort);
        m_bEntriesHanded = true;
    }
    // Without an address there is no server to test, so the settings are written directly. With an
    // address, nothing is stored in the client here.
    if (m_strYeltAddress.empty()) {
        SaveYeltConfig();
        EndDialog(IDOK);
    }
    if (CWnd* parent = GetParent()) parent->PostMessage(WM_MAIN_SAVE_YELT_CONFIG, 0, 0);
}

BOOL CYELTConfigDlg::PreTranslateMessage(MSG* msg) {
    // Return is consumed in every case, even when nothing can be confirmed, so the base class
    // never handles it.
    if (msg->message == ui::WM_KEYDOWN && msg->wParam == ui::VK_RETURN) {
        CtrlBase* confirm = Ctrl(L"Button113");
        if (confirm && confirm->IsEnabled()) {
            // The m_bTesting condition limits the remembered Return to the start-up test; one
            // pressed during the dialog's own test is dropped.
            OnBnClickedOk();
        } else if (confirm && !m_bTesting && m_pPresence && m_pPresence->bIsAppFBYeltDetect != 0) {
            // Save waits for the start-up test (just after the program started): the Return is not lost.
            VK_LOG_INFO("CYELTConfigDlg::PreTranslateMessage", "Save asked while the start-up test runs: it follows that test");
            m_bSaveAfterStartUpTest = true;
            ShowTipLine(LangText(L"MAIN_STC_YELT_CONFIGING_TIP"));
        }
        return TRUE;
    }
    if (msg->message == ui::WM_KEYDOWN && msg->wParam == ui::VK_ESCAPE) {
        EndDialog(IDCANCEL);
        return TRUE;
    }
    // Stops the key press itself; WindowProc stops the close request that can arrive separately.
    if (msg->message == kWmSysKeyDown && msg->wParam == kVkF4 && m_bTesting) return TRUE;
    return CSkinDialog::PreTranslateMessage(msg);
}

bool CYELTConfigDlg::SaveYeltConfig() {
    VK_TRACE("CYELTConfigDlg::SaveYeltConfig");
    VK_LOG_INFO("CYELTConfigDlg::SaveYeltConfig", "m_strYeltAddress : " << brinx::iwstr(m_strYeltAddress));
    VKClient* client = VKClient::GetClient();
    if (client == nullptr) return false;
    // The address goes first and is not rolled back, so a false result can also mean that the
    // address was stored and the port was not.
    if (!client->SetYeltAddress(WStringToLocal(m_strYeltAddress))) return false;
    VK_LOG_INFO("CYELTConfigDlg::SaveYeltConfig", "After save config, yelt address is " << client->GetYeltAddress());
    const bool saved = client->SetYeltPort(WStringToLocal(m_strYeltPort));
    VK_LOG_INFO("CYELTConfigDlg::SaveYeltConfig", "m_strYeltPort : " << brinx::iwstr(m_strYeltPort)
                                                                     << "After save config, yelt port is "
                                                                     << client->GetYeltPort());
    return saved;
}

void CYELTConfigDlg::SetTip(const CString& text) {
    VK_TRACE("CYELTConfigDlg::SetTip");
    m_strTip = text;
}

void CYELTConfigDlg::ShowConfigingTip() {
    VK_TRACE("CYELTConfigDlg::ShowConfigingTip");
    // From here until ShowSuccessTip or ShowFailTip clears the flag, close requests and Alt+F4 are
    // ignored.
    m_bTesting = true;
    ShowTipLine(LangText(L"MAIN_STC_YELT_CONFIGING_TIP"));
}

// Disables the two buttons and does not hide them. With Button113 disabled, Return no longer
// confirms either.
void CYELTConfigDlg::HideSaveBtnAndCloseBtnDlg() {
    VK_TRACE("CYELTConfigDlg::HideSaveBtnAndCloseBtnDlg");
    Enable(L"Button113", false);
    Enable(L"Button111", false);
}

void CYELTConfigDlg::showSaveBtnAndCloseBtnDlg() {
    VK_TRACE("CYELTConfigDlg::showSaveBtnAndCloseBtnDlg");
    Enable(L"Button113", true);
    Enable(L"Button111", true);
}

void CYELTConfigDlg::ShowSuccessTip() {
    VK_TRACE("CYELTConfigDlg::ShowSuccessTip");
    // Turns the next confirm into a plain close with IDOK, which is why the button gets a new
    // label. Enabling the buttons is left to showSaveBtnAndCloseBtnDlg.
    m_bConfigOk = true;
    SetCtrlText(L"Button113", LangText(L"MAIN_BTN_CONFIRM"));
    ShowTipLine(LangText(L"YELT_TIP_DLG_STC_SUCCESS_TIP"));
    m_bTesting = false;
}

void CYELTConfigDlg::ShowFailTip() {
    VK_TRACE("CYELTConfigDlg::ShowFailTip");
    // The next confirm checks and hands over the entries again instead of closing.
    m_bConfigOk = false;
    ShowTipLine(LangText(L"YELT_TIP_DLG_STC_FAILURE_TIP"));
    m_bTesting = false;
}

void CYELTConfigDlg::ShowNormalDlg() {
    VK_TRACE("CYELTConfigDlg::ShowNormalDlg");
    Enable(L"Button113", true);
    if (CtrlBase* icon = Ctrl(L"Static148")) icon->ShowControl(false);
    if (CtrlBase* line = Ctrl(L"Static149")) line->ShowControl(false);
    // The flag is cleared before the save runs, so one remembered Return gives one save. The
    // fields are read at this point, so text typed after that Return is included.
    if (std::exchange(m_bSaveAfterStartUpTest, false)) {
        VK_LOG_INFO("CYELTConfigDlg::ShowNormalDlg", "The start-up test ended: the save asked meanwhile runs");
        OnBnClickedOk();
    }
}

// Replaces whatever tip is showing but leaves m_strTip alone, so the text does not come back
// through OnControlsFound.
void CYELTConfigDlg::ShowTipLine(const CString& text) {
    if (CtrlBase* icon = Ctrl(L"Static148")) icon->ShowControl(true);
    if (CtrlBase* line = Ctrl(L"Static149")) {
        line->SetText(text);
        line->ShowControl(true);
    }
}

void CYELTConfigDlg::Enable(const wchar_t* name, bool enabled) {
    if (CtrlBase* c = Ctrl(name)) c->EnableControl(enabled);
}
