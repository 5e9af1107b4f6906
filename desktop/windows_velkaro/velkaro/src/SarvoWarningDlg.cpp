// The one-button message.
#include "SarvoWarningDlg.h"

#include "commonutil/commonlog/CommonLog.h"
#include "velkaro_ui/desktop.h"

namespace {
const CSkinDialog::ControlSpec kControls[] = {
    {L"UIForm19", nullptr},     {L"Button9", L"UIForm19"},  {L"Static11", L"UIForm19"},
    {L"Static15", L"UIForm19"}, {L"Button17", L"UIForm19"},
};
}  // namespace

CSarvoWarningDlg::CSarvoWarningDlg(CWnd* parent) : CSkinDialog(IDD, L"WarningDialogDui", parent) {}

std::span<const CSkinDialog::ControlSpec> CSarvoWarningDlg::GetControlSpecs() const { return kControls; }

BOOL CSarvoWarningDlg::OnInitDialog() {
    VK_TRACE("CSarvoWarningDlg::OnInitDialog");
    CSkinDialog::OnInitDialog();
    // A failure reason must not hide behind the window it is about.
    ui::SetWindowPos(m_hWnd, ui::HWND_TOPMOST, 0, 0, 0, 0, ui::SWP_NOMOVE | ui::SWP_NOSIZE);
    ui::SetForegroundWindow(m_hWnd);
    return TRUE;
}

void CSarvoWarningDlg::InitLangResource() {
    SetCtrlText(L"Static15", m_strTipContent);
    SetCtrlText(L"Static11", LangText(L"MAIN_STC_DIALOG_INFO"));
    SetCtrlToolTip(L"Button9", LangText(L"MAIN_STC_MENU_CLOSE"));
    SetCtrlText(L"Button17", LangText(L"MAIN_BTN_CONFIRM"));
}

void CSarvoWarningDlg::ShowTip(const CString& text) {
    m_strTipContent = text;
    SetCtrlTextAndTip(L"Static15", text);
}

void CSarvoWarningDlg::OnControlClick(CtrlBase* ctrl) {
    if (ctrl == Ctrl(L"Button9")) {
        EndDialog(IDCANCEL);
    } else if (ctrl == Ctrl(L"Button17")) {
        EndDialog(IDOK);
    }
}
