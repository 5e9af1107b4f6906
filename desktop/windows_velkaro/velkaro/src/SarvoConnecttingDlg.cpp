// The connect dialog.
#include "SarvoConnecttingDlg.h"

// Before Qt's headers, which define words the service component's signal header uses.
#include "MainWindowDlg.h"
#include "Presence.h"

#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QWidget>

#include "commonutil/CommonFunc.h"
#include "commonutil/Constants.h"
#include "commonutil/commonlog/CommonLog.h"
#include "sarvoclient/kelto_sarvo_client.h"
#include "velkaro_ui/view.h"

namespace {

const CSkinDialog::ControlSpec kControls[] = {
    {L"UIForm26", nullptr},     {L"Button9", L"UIForm26"},  {L"Static11", L"UIForm26"}, {L"Static17", L"UIForm26"},
    {L"Static20", L"UIForm26"}, {L"Static18", L"UIForm26"}, {L"Static21", L"UIForm26"}, {L"Static19", L"UIForm26"},
    {L"EditCtrl4", L"UIForm26"}, {L"Button20", L"UIForm26"}, {L"Static22", L"UIForm26"}, {L"UIForm30", nullptr},
    {L"UIForm31", nullptr},
};

// The compact layout: the rows below the address row, moved up by one row.
constexpr const wchar_t* kRowsBelowAddress[] = {L"Static18", L"Static21", L"Static19", L"EditCtrl4",
                                                 L"Button20", L"UIForm30", L"UIForm31", L"Static22"};
constexpr int kRowHeight = 30;
// Narrower than the main window (380), so that it never overhangs it.
constexpr int kCompactWidth = 360;
constexpr int kCompactHeight = 233;
// The longest password the terminal is sent, in bytes of the code page it travels in: what the request holds.
constexpr size_t kPasswordBytes = sizeof(tagSARVO_S_AUTH_INFO::user_pwd) - 1;

// Hands the dialog's Enter and Escape to its PreTranslateMessage before Qt's dialog sees them.
class KeyFilter : public QObject {
public:
    explicit KeyFilter(CSarvoConnecttingDlg* dlg) : dlg_(dlg) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(e)->key();
        WPARAM vk = 0;
        if (key == Qt::Key_Return || key == Qt::Key_Enter) vk = ui::VK_RETURN;
        if (key == Qt::Key_Escape) vk = ui::VK_ESCAPE;
        if (vk == 0) return false;
        MSG msg{dlg_->GetSafeHwnd(), ui::WM_KEYDOWN, vk, 0};
        dlg_->PreTranslateMessage(&msg);
        // Handled either way: Qt's own Enter and Escape would end the dialog a second time.
        return true;
    }

private:
    CSarvoConnecttingDlg* dlg_;
};

}  // namespace

BEGIN_MESSAGE_MAP(CSarvoConnecttingDlg, CSkinDialog)
ON_MESSAGE(WM_SM_RELOADSKIN, OnSMReloadSkin)
ON_MESSAGE(WM_SM_EDITCHANGED, OnEditCtrlChanged)
END_MESSAGE_MAP()

CSarvoConnecttingDlg::CSarvoConnecttingDlg(CMainWindowDlg* owner, CPresence* presence)
    : CSkinDialog(IDD, L"ConnDialogDui", owner), m_pOwner(owner), m_pPresence(presence) {}

CSarvoConnecttingDlg::~CSarvoConnecttingDlg() { WipeSecret(m_strInput); }

std::span<const CSkinDialog::ControlSpec> CSarvoConnecttingDlg::GetControlSpecs() const { return kControls; }

void CSarvoConnecttingDlg::End(intptr_t result) {
    if (GetSafeHwnd()) m_bEnding = true;
    EndDialog(result);
}

BOOL CSarvoConnecttingDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    m_bEnding = false;
    // The frame's creation ran the base reload directly, without the layout step.
    ApplyLayout();
    if (QWidget* w = GetWidget()) {
        m_keyFilter = std::make_unique<KeyFilter>(this);
        w->installEventFilter(m_keyFilter.get());
    }
    return TRUE;
}

void CSarvoConnecttingDlg::OnDestroy() {
    if (QWidget* w = GetWidget(); w && m_keyFilter) w->removeEventFilter(m_keyFilter.get());
    m_keyFilter.reset();
    m_bCompact = false;
    m_bEnding = false;
    // The edit's text goes with the window; the copy the dialog may still hold goes now.
    WipeSecret(m_strInput);
    CSkinDialog::OnDestroy();
}

LRESULT CSarvoConnecttingDlg::OnSMReloadSkin(WPARAM wParam, LPARAM lParam) {
    VK_TRACE("CSarvoConnecttingDlg::OnSMReloadSkin");
    if (CSkinDialog::OnSMReloadSkin(wParam, lParam) == -1) return -1;
    ApplyLayout();
    return 0;
}

void CSarvoConnecttingDlg::ApplyLayout() {
    const bool unknownName = m_strDeviceAddress.IsEmpty() || m_strDeviceAddress == LangText(L"MAIN_STC_DEVICE_ADDRESS_UNKONWN");
    // Once per window: the form keeps the moved positions across reloads.
    if (!unknownName || m_bCompact || !m_pForm) return;
    m_bCompact = true;
    VK_LOG_INFO("CSarvoConnecttingDlg::OnSMReloadSkin", " m_bIsConnectByEditBtn = " << m_bIsConnectByEditBtn);
    if (CtrlBase* c = Ctrl(L"Static17")) c->ShowControl(false, 0, 0);
    if (CtrlBase* c = Ctrl(L"Static20")) c->ShowControl(false, 0, 0);
    for (const wchar_t* name : kRowsBelowAddress) MoveControlToTop(Ctrl(name));
    if (QWidget* form = m_pForm->widget()) form->resize(kCompactWidth, kCompactHeight);
    if (CtrlBase* top = Ctrl(L"UIForm26")) top->widget()->resize(kCompactWidth, kCompactHeight);
    // The kit fixes the window to the form's size.
    if (QWidget* w = GetWidget()) w->setFixedSize(kCompactWidth, kCompactHeight);
}

void CSarvoConnecttingDlg::MoveControlToTop(CtrlBase* ctrl) {
    if (ctrl == nullptr || ctrl->widget() == nullptr) return;
    QWidget* w = ctrl->widget();
    w->move(w->x(), w->y() - kRowHeight);
}

void CSarvoConnecttingDlg::InitLangResource() {
    SetCtrlToolTip(L"Button9", LangText(L"MAIN_STC_MENU_CLOSE"));
    SetCtrlText(L"Static11", LangText(L"MAIN_STC_DIALOG_STATUS_NORMAL"));
    SetCtrlText(L"Static17", LangText(L"MAIN_STC_DEVICE_ADDRESS"));
    SetCtrlText(L"Static18", LangText(L"MAIN_STC_DEVICE_IP"));
    SetCtrlText(L"Static19", LangText(L"MAIN_STC_PASSWORD"));
    SetCtrlHintText(L"EditCtrl4", LangText(L"MAIN_STC_PASSWORD_HINT"));
    SetCtrlText(L"Button20", LangText(L"MAIN_BTN_START_CONNECT"));
    if (CtrlBase* c = Ctrl(L"Button20")) c->EnableControl(false);
    SetCtrlTextAndTip(L"Static20", m_strDeviceAddress);
    SetCtrlTextAndTip(L"Static21", m_strDeviceIP);
    if (CtrlBase* edit = Ctrl(L"EditCtrl4")) {
        edit->SetFocus();
        edit->SetPassword(true);
        // The terminal takes no longer password: the edit takes no more (a code has no such bound).
        edit->SetLimitText(m_nErrorType == VK_E_ERROR_NO_PASSWORD_IN_FORBIDDEN ? 0 : static_cast<int>(kPasswordBytes));
    }
    m_bLimitTipShown = false;
    if (m_bTipShow) {
        VK_LOG_INFO("CSarvoConnecttingDlg::InitLangResource", "m_bTipShow = TRUE");
        SetCtrlText(L"Static11", LangText(L"MAIN_STC_DIALOG_STATUS_ABNORMAL"));
        if (m_nErrorType == VK_E_ERROR_NO_PASSWORD_IN_FORBIDDEN) {
            SetCtrlText(L"Static11", LangText(L"MAIN_STC_DIALOG_STATUS_NORMAL"));
            SetCtrlText(L"Static19", LangText(L"MAIN_STC_PROJECTIONCODE"));
            SetCtrlHintText(L"EditCtrl4", LangText(L"MAIN_STC_PROJECTIONCODE_HINT"));
            if (CtrlBase* c = Ctrl(L"EditCtrl4")) c->SetPassword(false);
            // Neither tip area: the code's prompt says it all.
            ShowTip(true, CString());
            if (CtrlBase* c = Ctrl(L"UIForm31")) c->ShowControl(false, 0, 0);
        } else {
            const bool wrong = m_nErrorType == VK_E_ERROR_CONNECT_WRONG_PWD;
            // A count the terminal did not give (0, 255) or one no attempt count can be (an unsigned
            // count past the integer range arrives negative) shows the text without a number.
            CString tip;
            if (m_nRetryCount <= 0 || m_nRetryCount == static_cast<int>(SARVO_RETRY_UNKNOWN)) {
                tip = LangText(wrong ? L"MAIN_STC_PASSWORD_WRONG_TIP" : L"MAIN_STC_ERROR_PASSWORD_EXPIRE");
            } else {
                // The pack's text is the format; the count only ever fills its one integer conversion.
                tip.Format(LangText(wrong ? L"MAIN_STC_PASSWORD_WRONG_TIP_EX" : L"MAIN_STC_ERROR_PASSWORD_EXPIRE_EX"),
                           m_nRetryCount);
            }
            ShowTip(true, tip);
        }
    } else {
        ShowTip(false, LangText(L"MAIN_STC_PASSWORD_TIP"));
        SetCtrlText(L"Static11", LangText(L"MAIN_STC_DIALOG_STATUS_NORMAL"));
    }
    m_bTipShow = false;
}

void CSarvoConnecttingDlg::ShowTip(bool error, const CString& text) {
    if (CtrlBase* c = Ctrl(L"UIForm31")) c->ShowControl(error, 0, 0);
    if (CtrlBase* c = Ctrl(L"UIForm30")) c->ShowControl(!error, 0, 0);
    SetCtrlTextAndTip(L"Static22", text);
    if (!m_bLimitTipShown) {
        m_bShownTipError = error;
        m_strShownTip = text;
    }
}

void CSarvoConnecttingDlg::KeepPasswordInLimit() {
    CtrlBase* edit = Ctrl(L"EditCtrl4");
    if (edit == nullptr || m_nErrorType == VK_E_ERROR_NO_PASSWORD_IN_FORBIDDEN) return;
    CString text = edit->GetText();
    std::wstring typed = text.str();
    WipeSecret(text);
    // The password travels in the system's code page, where a character may take more than one byte.
    std::string bytes = WStringToAnsi(typed);
    const bool over = bytes.size() > kPasswordBytes;
    const bool full = bytes.size() >= kPasswordBytes;
    while (bytes.size() > kPasswordBytes && !typed.empty()) {
        typed.back() = L'\0';
        typed.pop_back();
        WipeSecret(bytes);
        bytes = WStringToAnsi(typed);
    }
    WipeSecret(bytes);
    if (over) {
        CString cut(typed);
        edit->SetText(cut);
        WipeSecret(cut);
    }
    WipeSecret(typed);
    if (full && !m_bLimitTipShown) {
        CString tip;
        tip.Format(LangText(L"MAIN_STC_PASSWORD_TOO_LONG"), static_cast<int>(kPasswordBytes));
        m_bLimitTipShown = true;
        ShowTip(true, tip);
    } else if (!full && m_bLimitTipShown) {
        m_bLimitTipShown = false;
        ShowTip(m_bShownTipError, m_strShownTip);
    }
}

bool CSarvoConnecttingDlg::HasInput() const {
    CtrlBase* edit = Ctrl(L"EditCtrl4");
    if (edit == nullptr) return false;
    CString text = edit->GetText();
    std::string ansi = WStringToAnsi(text.str());
    WipeSecret(text);
    bool any = false;
    for (char c : ansi) any = any || c != ' ';
    WipeSecret(ansi);
    return any;
}

LRESULT CSarvoConnecttingDlg::OnEditCtrlChanged(WPARAM, LPARAM) {
    KeepPasswordInLimit();
    if (CtrlBase* button = Ctrl(L"Button20")) button->EnableControl(HasInput());
    return 0;
}

void CSarvoConnecttingDlg::OnControlClick(CtrlBase* ctrl) {
    if (ctrl == Ctrl(L"Button9")) {
        OnBnClickClose();
    } else if (ctrl == Ctrl(L"Button20")) {
        OnBnClickStart();
    }
}

void CSarvoConnecttingDlg::OnBnClickStart() {
    VK_TRACE("CSarvoConnecttingDlg::OnBnClickStart");
    CtrlBase* edit = Ctrl(L"EditCtrl4");
    WipeSecret(m_strInput);
    if (edit) m_strInput = edit->GetText();
    if (m_nErrorType == VK_E_ERROR_NO_PASSWORD_IN_FORBIDDEN) {
        std::wstring code = m_strInput.str();
        WipeSecret(m_strInput);
        ReplaceAll(code, L"-", L"");
        const bool empty = code.empty();
        CString codeText(code);
        WipeSecret(code);
        if (m_pOwner) m_pOwner->ConnectCode(codeText);
        WipeSecret(codeText);
        if (empty) {
            // Nothing to look up: the user types again.
            if (edit) {
                edit->ClearText();
                edit->SetFocus();
            }
            return;
        }
        End(IDOK);
        return;
    }
    if (edit) {
        edit->SetPassword(true);
        // The edit keeps no copy once the password is handed on.
        edit->ClearText();
    }
    if (m_pPresence) {
        WipeSecret(m_pPresence->m_strTempKey);
        m_pPresence->SetTempKey(m_strInput);
    }
    WipeSecret(m_strInput);
    if (m_pOwner) m_pOwner->SendMessage(WM_MAIN_START_VERIFY, 0, 0);
    m_bTipShow = false;
    m_nErrorType = VK_E_ERROR_CONNECT_WRONG_PWD;
    End(IDOK);
}

void CSarvoConnecttingDlg::OnBnClickClose() {
    VK_TRACE("CSarvoConnecttingDlg::OnBnClickClose");
    if (m_pOwner) m_pOwner->m_nCurStatus = SARVO_STATUS_VERIFYING;
    if (CtrlBase* top = Ctrl(L"UIForm26")) top->ShowControl(false, 0, 0);
    m_strDeviceAddress.Empty();
    m_strDeviceIP.Empty();
    if (m_pPresence) WipeSecret(m_pPresence->m_strTempKey);
    if (m_pOwner) {
        m_pOwner->KeepBoxInputOnReturn();
        m_pOwner->SendMessage(WM_MAIN_CANCEL_CONNECT, 0, 0);
    }
    End(IDCANCEL);
    m_bTipShow = false;
    m_nErrorType = VK_E_ERROR_CONNECT_WRONG_PWD;
}

// Closed by the window manager (its close box, Alt+F4) as by the dialog's own: the attempt ends.
void CSarvoConnecttingDlg::OnCancel() { OnBnClickClose(); }

BOOL CSarvoConnecttingDlg::PreTranslateMessage(MSG* msg) {
    if (msg != nullptr && msg->message == ui::WM_KEYDOWN) {
        if (msg->wParam == ui::VK_RETURN) {
            CtrlBase* button = Ctrl(L"Button20");
            if (button == nullptr || !button->IsEnabled()) return TRUE;
            OnBnClickStart();
        } else if (msg->wParam == ui::VK_ESCAPE) {
            OnBnClickClose();
        }
    }
    return CSkinDialog::PreTranslateMessage(msg);
}
