// The question before a disconnect.
#include "TipDialog.h"

namespace {
// The first entry is the top element, under which the other seven are looked up. A name used in
// this file but absent here gets no wrapper from Ctrl.
const CSkinDialog::ControlSpec kControls[] = {
    {L"UIForm19", nullptr},     {L"UIForm26", L"UIForm19"}, {L"Button9", L"UIForm19"},  {L"Static11", L"UIForm19"},
    {L"Static15", L"UIForm19"}, {L"Button17", L"UIForm19"}, {L"Button16", L"UIForm19"}, {L"Button15", L"UIForm19"},
};
}  // namespace

CTipDialog::CTipDialog(CWnd* parent, int* disconnectByUser)
    : CSkinDialog(IDD, L"TipDialogDui", parent), m_pDisconnectByUser(disconnectByUser) {}

std::span<const CSkinDialog::ControlSpec> CTipDialog::GetControlSpecs() const { return kControls; }

void CTipDialog::InitLangResource() {
    SetCtrlText(L"Static11", LangText(L"MAIN_STC_DISCONNECT_TITLE_STATUS"));
    // The content is read when the texts are set, so SetTipContent has to come before that; a
    // later call shows only once this runs again.
    SetCtrlText(L"Static15", m_strTipContent);
    SetCtrlText(L"Button16", LangText(L"MAIN_BTN_CANCEL_CONNECT"));
    SetCtrlText(L"Button17", LangText(L"MAIN_BTN_CONFIRM"));
    SetCtrlText(L"Button15", LangText(L"MAIN_BTN_DISCONNECT_TIP"));
    SetCtrlToolTip(L"Button9", LangText(L"MAIN_STC_MENU_CLOSE"));
}

void CTipDialog::OnControlClick(CtrlBase* ctrl) {
    if (ctrl == Ctrl(L"Button9")) {
        PostMessage(WM_CLOSE);
    } else if (ctrl == Ctrl(L"Button16")) {
        EndDialog(IDCANCEL);
    } else if (ctrl == Ctrl(L"Button15")) {
        // Set before the dialog ends, so the owner finds it when the modal call returns; no other
        // button writes or clears it.
        if (m_pDisconnectByUser) *m_pDisconnectByUser = 1;
        EndDialog(IDOK);
    }
}
