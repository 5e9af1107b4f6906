// The access-server tip.
#include "YeltTipDialog.h"

namespace {
// Shows one of two variants of a result, chosen by m_bSuccess, and reports the answer through the
// dialog's end code. The flag has to be set before the texts are loaded, since it picks both the
// texts and the visible controls.
const CSkinDialog::ControlSpec kControls[] = {
    {L"UIForm176", nullptr},     {L"Button114", L"UIForm176"}, {L"Static150", L"UIForm176"},
    {L"Static152", L"UIForm176"}, {L"Static151", L"UIForm176"}, {L"Static153", L"UIForm176"},
    {L"Static154", L"UIForm176"}, {L"Button115", L"UIForm176"}, {L"Button116", L"UIForm176"},
    {L"Button117", L"UIForm176"},
};
}  // namespace

CYeltTipDlg::CYeltTipDlg(CWnd* parent) : CSkinDialog(IDD, L"YeltTipDialog", parent) {}

std::span<const CSkinDialog::ControlSpec> CYeltTipDlg::GetControlSpecs() const { return kControls; }

void CYeltTipDlg::InitLangResource() {
    SetCtrlText(L"Static150", LangText(L"MAIN_STC_DIALOG_INFO"));
    auto show = [this](const wchar_t* name, bool visible) {
        if (CtrlBase* c = Ctrl(name)) c->ShowControl(visible);
    };
    show(L"Static152", m_bSuccess);
    show(L"Static151", !m_bSuccess);
    // Only the buttons of the chosen variant get a label; the others are hidden below.
    if (m_bSuccess) {
        SetCtrlText(L"Static153", LangText(L"YELT_TIP_DLG_STC_SUCCESS_TIP"));
        SetCtrlText(L"Static154", LangText(L"YELT_TIP_DLG_STC_TIP_SUCCESS_DESC"));
        SetCtrlText(L"Button116", LangText(L"MAIN_BTN_CONFIRM"));
    } else {
        SetCtrlText(L"Static153", LangText(L"YELT_TIP_DLG_STC_FAILURE_TIP"));
        SetCtrlText(L"Static154", LangText(L"YELT_TIP_DLG_STC_TIP_FAILURE_DESC"));
        SetCtrlText(L"Button115", LangText(L"YELT_TIP_DLG_BTN_RETRY"));
        SetCtrlText(L"Button117", LangText(L"MAIN_BTN_CANCEL_CONNECT"));
    }
    // Visibility is set both ways on each load, so no button of the other variant stays visible
    // when the flag has changed.
    show(L"Button116", m_bSuccess);
    show(L"Button115", !m_bSuccess);
    show(L"Button117", !m_bSuccess);
}

void CYeltTipDlg::OnControlClick(CtrlBase* ctrl) {
    if (ctrl == Ctrl(L"Button114") || ctrl == Ctrl(L"Button117")) {
        EndDialog(IDCANCEL);
    } else if (ctrl == Ctrl(L"Button116") || ctrl == Ctrl(L"Button115")) {
        // IDOK stands for the confirm after a success and for the retry after a failure, so the
        // caller needs m_bSuccess to tell them apart.
        EndDialog(IDOK);
    }
}
