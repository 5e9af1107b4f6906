// The upgrade notice, the connected terminal's state and the main window's keys.
#include "MainWindowDlg.h"

#include <memory>

#include <QWidget>

#include "commonutil/CommonFunc.h"
#include "commonutil/commonlog/CommonLog.h"
#include "velkaro_ui/view.h"

LRESULT CMainWindowDlg::OnUpdateVersionInfo(WPARAM wParam, LPARAM) {
    VK_TRACE("CMainWindowDlg::OnUpdateVersionInfo");
    std::unique_ptr<uc::model::UpgradeInfo> info(reinterpret_cast<uc::model::UpgradeInfo*>(wParam));
    if (!info) {
        VK_LOG_ERROR("CMainWindowDlg::OnUpdateVersionInfo", "UpgradeInfo is NULL");
        return 0;
    }
    VK_LOG_INFO("CMainWindowDlg::OnUpdateVersionInfo",
                "version = " << info->version << " , location = " << info->location);
    m_updateDlg.m_strVersion = Utf8ToCString(info->version);
    m_updateDlg.m_strFilePath = Utf8ToCString(info->location);
    // The dialog's own loop handles later messages: a second notice while it is open only replaces the
    // texts, which the dialog reads when the user acts on it. The notice is freed before the wait.
    info.reset();
    if (!m_updateDlg.GetSafeHwnd()) m_updateDlg.DoModal();
    return 0;
}

LRESULT CMainWindowDlg::OnConfStateNotify(WPARAM wParam, LPARAM lParam) {
    const auto confState = static_cast<int32_t>(wParam);
    m_auxState = static_cast<int32_t>(lParam);
    // The indicator takes the kit's value: 0 (idle) hides it, -1 (busy) shows it.
    CString text;
    CtrlBase* indicator = Ctrl(L"UIForm11");
    if (confState == 0) {
        text = LangText(L"MAIN_STC_CONNECTED_DEVICE_STATUS_IDLE");
        if (indicator) indicator->ShowControl(0, 0, 0);
    } else if (confState == 1) {
        text = LangText(L"MAIN_STC_CONNECTED_DEVICE_STATUS_BUSY");
        if (indicator) indicator->ShowControl(-1, 0, 0);
    }
    SetCtrlText(L"Static10", text);
    return 0;
}

BOOL CMainWindowDlg::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) {
        // On the failure page Escape goes back, as its Back button does; elsewhere the window is not closed by it.
        CtrlBase* failed = Ctrl(L"UIForm38");
        CtrlBase* back = Ctrl(L"Button5");
        if (failed && failed->IsVisible() && back && back->IsVisible() && back->IsEnabled()) BackToMainToMainView();
        return TRUE;
    }
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        CtrlBase* box = Ctrl(L"IPEditText");
        // Enter connects when it was typed in the address box; anywhere else it is only eaten.
        if (box && box->widget() && box->widget()->hasFocus()) OnClickSearchBtnToConnect();
        return TRUE;
    }
    return CSkinDialog::PreTranslateMessage(msg);
}
