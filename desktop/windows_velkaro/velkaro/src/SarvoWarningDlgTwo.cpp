// The yes/no question.
#include "SarvoWarningDlgTwo.h"

namespace {
const CSkinDialog::ControlSpec kControls[] = {
    {L"UIForm19", nullptr},     {L"Button9", L"UIForm19"},  {L"Static11", L"UIForm19"},
    {L"Static15", L"UIForm19"}, {L"Button17", L"UIForm19"}, {L"Button18", L"UIForm19"},
};
}  // namespace

CSarvoWarningDlgTwo::CSarvoWarningDlgTwo(CWnd* parent) : CSkinDialog(IDD, L"WarningDialogDui2", parent) {}

std::span<const CSkinDialog::ControlSpec> CSarvoWarningDlgTwo::GetControlSpecs() const { return kControls; }

void CSarvoWarningDlgTwo::InitLangResource() {
    SetCtrlText(L"Static15", m_strTipContent);
    SetCtrlText(L"Static11", LangText(L"MAIN_STC_DIALOG_INFO"));
    SetCtrlToolTip(L"Button9", LangText(L"MAIN_STC_MENU_CLOSE"));
    SetCtrlText(L"Button17", LangText(L"MAIN_BTN_CONFIRM"));
    SetCtrlText(L"Button18", LangText(L"MAIN_BTN_CANCEL_CONNECT"));
}

void CSarvoWarningDlgTwo::OnControlClick(CtrlBase* ctrl) {
    if (ctrl == Ctrl(L"Button9") || ctrl == Ctrl(L"Button18")) {
        EndDialog(IDCANCEL);
    } else if (ctrl == Ctrl(L"Button17")) {
        EndDialog(IDOK);
    }
}
