// The About dialog.
#include "SarvoAboutDlg.h"

#include "commonutil/CommonFunc.h"
#include "commonutil/Constants.h"
#include "commonutil/commonlog/CommonLog.h"

namespace {
const CSkinDialog::ControlSpec kControls[] = {
    {L"UIForm26", nullptr},    {L"Button9", L"UIForm26"},  {L"Static11", L"UIForm26"}, {L"Static18", L"UIForm26"},
    {L"Static21", L"UIForm26"}, {L"Static19", L"UIForm26"}, {L"Button20", L"UIForm26"},
};
}  // namespace

CSarvoAboutDlg::CSarvoAboutDlg(CWnd* parent) : CSkinDialog(IDD, L"AboutDui", parent) {}

std::span<const CSkinDialog::ControlSpec> CSarvoAboutDlg::GetControlSpecs() const { return kControls; }

BOOL CSarvoAboutDlg::OnInitDialog() {
    VK_TRACE("CSarvoAboutDlg::OnInitDialog");
    CSkinDialog::OnInitDialog();
    CenterWindow();
    return TRUE;
}

void CSarvoAboutDlg::InitLangResource() {
    SetCtrlToolTip(L"Button9", LangText(L"MAIN_STC_MENU_CLOSE"));
    SetCtrlText(L"Static11", LangText(L"MAIN_STC_MENU_ABOUT"));
    SetCtrlText(L"Static18", LangText(L"MAIN_STC_ABOUT_CURRENT_VERSION"));
    SetCtrlText(L"Static21", Utf8ToCString(VELKARO_VERSION));
    SetCtrlText(L"Static19", LangText(L"MAIN_STC_PRODUCT_RIGHT"));
    SetCtrlText(L"Button20", LangText(L"MAIN_BTN_CONFIRM"));
}

void CSarvoAboutDlg::OnControlClick(CtrlBase* ctrl) {
    if (ctrl == Ctrl(L"Button9")) {
        VK_LOG_INFO("CSarvoAboutDlg::OnSMLButtonUp", "close");
        OnCancel();
    } else if (ctrl == Ctrl(L"Button20")) {
        VK_LOG_INFO("CSarvoAboutDlg::OnSMLButtonUp", "confirm");
        OnOK();
    }
}
