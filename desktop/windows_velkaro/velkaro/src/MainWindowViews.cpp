// The main window's skin controls, their first states and texts, the click table and the return to the
// search view.
#include "MainWindowDlg.h"

#include "commonutil/commonlog/CommonLog.h"

#include <QWidget>

namespace {
// In the order of the five finders. The connecting and failed views both hold "Static64" to "Static69":
// each is kept under its view's key.
const CSkinDialog::ControlSpec kControls[] = {
    // Title bar, search, address and device list.
    {L"UIForm4", nullptr},
    {L"SettingBtn", nullptr},
    {L"btnClose", nullptr},
    {L"minBtn", nullptr},
    {L"TitleName", nullptr},
    {L"Button32", L"UIForm4"},
    {L"Animate3", L"UIForm4"},
    {L"Static112", L"UIForm4"},
    {L"Static113", L"UIForm4"},
    {L"Static115", L"UIForm4"},
    {L"Static114", L"UIForm4"},
    {L"UIForm40", nullptr},
    {L"IPEditText", L"UIForm40"},
    {L"Button28", L"UIForm40"},
    {L"Button31", L"UIForm40"},
    {L"UIForm5", nullptr},
    {L"HwndObjTree", L"UIForm5"},
    // Button bar.
    {L"UIForm6", nullptr},
    {L"Button6", L"UIForm6"},
    {L"cancel", L"UIForm6"},
    {L"Button4", L"UIForm6"},
    {L"Button5", L"UIForm6"},
    // Connecting view.
    {L"ConnectingForm", nullptr},
    {L"Static64", L"ConnectingForm", L"ConnectingForm.Static64"},
    {L"Static66", L"ConnectingForm", L"ConnectingForm.Static66"},
    {L"Static68", L"ConnectingForm", L"ConnectingForm.Static68"},
    {L"Static67", L"ConnectingForm", L"ConnectingForm.Static67"},
    {L"Static69", L"ConnectingForm", L"ConnectingForm.Static69"},
    {L"Animate8", L"ConnectingForm"},
    // Connected view.
    {L"UIForm9", nullptr},
    {L"Animate9", L"UIForm9"},
    {L"UIForm10", L"UIForm9"},
    {L"UIForm11", L"UIForm9"},
    {L"Static4", L"UIForm9"},
    {L"Button3", L"UIForm9"},
    {L"StopShare", L"UIForm9"},
    {L"Static5", L"UIForm9"},
    {L"Static6", L"UIForm9"},
    {L"Static7", L"UIForm9"},
    {L"Static8", L"UIForm9"},
    {L"Static9", L"UIForm9"},
    {L"Static10", L"UIForm9"},
    {L"Static130", L"UIForm9"},
    {L"Static131", L"UIForm9"},
    {L"Static137", L"UIForm9"},
    {L"Static138", L"UIForm9"},
    {L"Static139", L"UIForm9"},
    {L"Static140", L"UIForm9"},
    // Failed view.
    {L"UIForm38", nullptr},
    {L"UIForm39", L"UIForm38"},
    {L"Static64", L"UIForm38", L"UIForm38.Static64"},
    {L"Static65", L"UIForm38", L"UIForm38.Static65"},
    {L"Static66", L"UIForm38", L"UIForm38.Static66"},
    {L"Static68", L"UIForm38", L"UIForm38.Static68"},
    {L"Static67", L"UIForm38", L"UIForm38.Static67"},
    {L"Static69", L"UIForm38", L"UIForm38.Static69"},
};
}  // namespace

// The span points into the constant table above, which lives as long as the program, so a caller
// may keep it.
std::span<const CSkinDialog::ControlSpec> CMainWindowDlg::GetControlSpecs() const { return kControls; }

// A key without a control is passed over, so the callers can list keys without testing each one.
void CMainWindowDlg::ShowCtrl(const wchar_t* key, bool visible) {
    if (CtrlBase* c = Ctrl(key)) c->ShowControl(visible, 0, 0);
}

// The order of the steps matters: the new control is shown before it is given the keyboard,
// because a hidden widget cannot hold the focus, and the old one is hidden last, because Qt moves
// the focus on by itself when the focused widget disappears. Without a control for show, hide is
// still hidden and the focus goes where Qt puts it.
void CMainWindowDlg::ShowInstead(const wchar_t* hide, const wchar_t* show) {
    CtrlBase* gone = Ctrl(hide);
    CtrlBase* shown = Ctrl(show);
    // The window's keyboard place, also while another window is active (it comes back there).
    const bool hadKeys = gone && gone->widget()->window()->focusWidget() == gone->widget();
    if (shown) shown->ShowControl(true, 0, 0);
    if (hadKeys && shown) shown->SetFocus();
    if (gone) gone->ShowControl(false, 0, 0);
}

// Sets the first state of the search view through the keys of the table, so it has to run after
// the controls are found. The fixed labels of the connecting, connected and failed views are left
// to InitLangResource, which RestoreMainView runs again on every return.
void CMainWindowDlg::OnControlsFound() {
    // Title bar, search, address and device list.
    SetCtrlToolTip(L"SettingBtn", LangText(L"MAIN_STC_MENU_SYSTEM"));
    SetCtrlToolTip(L"btnClose", LangText(L"MAIN_STC_MENU_CLOSE"));
    SetCtrlToolTip(L"minBtn", LangText(L"MAIN_STC_MENU_MINIMIZE"));
    ShowCtrl(L"UIForm4", true);
    SetSearchState(0);
    if (CtrlBase* a = Ctrl(L"Animate3")) {
        a->StopAnimation(0);
        a->ShowControl(false, 0, 0);
    }
    ShowCtrl(L"Static112", true);
    SetCtrlText(L"Static112", LangText(L"MAIN_STC_START_SEARCH"));
    // Static115 and Static114 get their texts while hidden, so showing them later needs no further
    // set-up.
    ShowCtrl(L"Static113", false);
    ShowCtrl(L"Static115", false);
    SetCtrlText(L"Static115", LangText(L"MAIN_STC_NEW_DEVICE_UNIT"));
    ShowCtrl(L"Static114", false);
    SetCtrlText(L"Static114", LangText(L"MAIN_STC_NEW_DEVICE"));
    ShowCtrl(L"UIForm40", true);
    // Clear and connect start hidden because the address box starts empty; its hint does not count
    // as text.
    ShowCtrl(L"Button28", false);
    ShowCtrl(L"Button31", false);
    ShowCtrl(L"UIForm5", true);
    // Button bar.
    SetCtrlText(L"Button6", LangText(L"MAIN_BTN_DISCONNECT"));
    SetCtrlText(L"cancel", LangText(L"MAIN_BTN_CANCEL_CONNECT"));
    SetCtrlText(L"Button4", LangText(L"MAIN_BTN_RECONNECT"));
    SetCtrlText(L"Button5", LangText(L"MAIN_BTN_BACK"));
    // Connecting view.
    if (CtrlBase* a = Ctrl(L"Animate8")) a->StopAnimation(0);
    // Connected view.
    InitDisConnectTipRes();
    SetCtrlText(L"Static10", LangText(L"MAIN_STC_CONNECTED_DEVICE_STATUS_IDLE"));
    for (const wchar_t* key : {L"UIForm11", L"UIForm10", L"Animate9", L"Button3", L"StopShare"}) ShowCtrl(key, false);
    // The title of the search view (each view sets its own).
    SetCtrlText(L"TitleName", LangText(L"MAIN_STC_TITLE"));
}

// Static64, Static66 and Static68 exist in both the connecting and the failed view, so they are
// reached by the prefixed keys; the plain key would not say which is meant. Static67 and Static69
// get no text here and keep what they last showed.
void CMainWindowDlg::InitLangResource() {
    // The hint shows while the box is empty; put in as the box's text it would filter the device lists
    // by the hint and show the clear and connect buttons.
    SetCtrlHintText(L"IPEditText", LangText(L"MAIN_EDIT_SEARCH_HINT"));
    SetCtrlText(L"ConnectingForm.Static64", LangText(L"MAIN_STC_STATUS_CONNECTING"));
    SetCtrlText(L"ConnectingForm.Static66", LangText(L"MAIN_STC_CONNECTING_DEVICE_NAME"));
    SetCtrlText(L"ConnectingForm.Static68", LangText(L"MAIN_STC_CONNECTING_DEVICE_IP"));
    SetCtrlText(L"UIForm38.Static64", LangText(L"MAIN_STC_STATUS_CONNECT_FAILED"));
    SetCtrlText(L"UIForm38.Static65", LangText(L"MAIN_STC_ERROR_HAVE_COMMMON"));
    SetCtrlText(L"UIForm38.Static66", LangText(L"MAIN_STC_CONNECT_FAILED_DEVICE_NAME"));
    SetCtrlText(L"UIForm38.Static68", LangText(L"MAIN_STC_CONNECTING_DEVICE_IP"));
    SetCtrlText(L"Static4", LangText(L"MAIN_STC_STATUS_CONNECTED"));
    SetCtrlText(L"Static5", LangText(L"MAIN_STC_CONNECTING_DEVICE_NAME"));
    SetCtrlText(L"Static6", LangText(L"MAIN_STC_CONNECTING_DEVICE_IP"));
    SetCtrlText(L"Static7", LangText(L"MAIN_STC_CONNECTING_DEVICE_STATUS"));
    SetCtrlText(L"Button3", LangText(L"MAIN_BTN_START_SHARE"));
    SetCtrlText(L"StopShare", LangText(L"MAIN_BTN_STOP_SHARE"));
}

// The click is matched by pointer against the control kept under each key. ctrl must not be null:
// Ctrl gives null for a key without a control, and a null click would match the first such key.
void CMainWindowDlg::OnControlClick(CtrlBase* ctrl) {
    VK_TRACE("CMainWindowDlg::OnSMLButtonUp");
    if (ctrl == Ctrl(L"btnClose")) {
        OnCloseBtnClicked();
    } else if (ctrl == Ctrl(L"minBtn")) {
        Tray(true);
    } else if (ctrl == Ctrl(L"SettingBtn")) {
        PopupSystemMenu();
    } else if (ctrl == Ctrl(L"Button32")) {
        OnSearchBtnClicked();
    } else if (ctrl == Ctrl(L"Button6")) {
        // DoModal runs a message loop of its own, so a click can be handled while the question is
        // still open, and the same dialog object must not be opened twice.
        if (m_tipDlg.GetSafeHwnd()) return;  // already on screen
        // The question depends on the status when it opens: both of these statuses ask about the
        // connection, every other one about the sharing. A status change while it is open does not
        // alter the text.
        const bool connected = m_nCurStatus == SARVO_STATUS_CONNECT || m_nCurStatus == SARVO_STATUS_CONNECTING;
        m_tipDlg.SetTipContent(
            LangText(connected ? L"MAIN_STC_DISCONNECT_CONNECT_TIP" : L"MAIN_STC_DISCONNECT_SHAREE_TIP"));
        // Any result other than IDOK leaves everything as it was. SendMessage returns only after
        // the handler has run.
        if (m_tipDlg.DoModal() == IDOK) SendMessage(WM_MAIN_DISCONNECT_BTN, 0, 0);
    } else if (ctrl == Ctrl(L"cancel")) {
        SendMessage(WM_MAIN_CANCEL_CONNECT, 0, 0);
    } else if (ctrl == Ctrl(L"StopShare") || ctrl == Ctrl(L"Button3")) {
        // The start and stop buttons send the same message without parameters, so the handler
        // cannot learn from it which one was pressed.
        SendMessage(WM_MAIN_SEND_STOP_BTN, 0, 0);
    } else if (ctrl == Ctrl(L"Button4")) {
        // Reconnect: the last input again.
        m_SarvoPassWordDlg.m_strAddress = m_strLastInput;
        BeginConnectToEndPoint();
    } else if (ctrl == Ctrl(L"Button5")) {
        BackToMainToMainView();
    } else if (ctrl == Ctrl(L"Button28")) {
        // Emptying the box also brings its hint back.
        if (CtrlBase* box = Ctrl(L"IPEditText")) box->ClearText();
    } else if (ctrl == Ctrl(L"Button31")) {
        OnClickSearchBtnToConnect();
    }
}

// Can be called from whichever view is up, since each step sets a state and none toggles one. It
// deals with what is displayed; m_nCurStatus is not set in this method.
void CMainWindowDlg::RestoreMainView() {
    KillTimer(TIMER_TESTING_SEARCH_CODE);
    if (CtrlBase* a = Ctrl(L"Animate8")) a->StopAnimation(0);
    InitLangResource();
    SetCtrlText(L"TitleName", LangText(L"MAIN_STC_TITLE"));
    // Called directly because ShowCtrl passes 0 as the second argument and the bar is hidden with
    // 1.
    if (CtrlBase* bar = Ctrl(L"UIForm6")) bar->ShowControl(false, 1, 0);
    // Some of these lie inside others: UIForm10 and Animate9 in UIForm9, Button6 and cancel in
    // UIForm6. Hidden in their own right, they do not come back by themselves when the parent is
    // next shown.
    for (const wchar_t* key : {L"ConnectingForm", L"UIForm9", L"UIForm38", L"UIForm10", L"Animate9", L"Button6",
                               L"cancel"}) {
        ShowCtrl(key, false);
    }
    for (const wchar_t* key : {L"UIForm4", L"UIForm40", L"UIForm5"}) ShowCtrl(key, true);
    // Their form was hidden just above, so nothing appears now; they are ready for the next time
    // it is shown.
    ShowCtrl(L"ConnectingForm.Static68", true);
    ShowCtrl(L"ConnectingForm.Static69", true);
    RehostPanelAndReloadRecords();
}

// The records are loaded even when there is no panel window to host.
void CMainWindowDlg::RehostPanelAndReloadRecords() {
    if (m_pDeviceListDlg && m_pDeviceListDlg->GetSafeHwnd()) {
        if (CtrlBase* host = Ctrl(L"HwndObjTree")) {
            // Released first, so that the host lets go of the window before it takes the same one
            // again.
            host->ReleaseWindow(m_pDeviceListDlg->GetSafeHwnd());
            host->HostWindow(m_pDeviceListDlg->GetSafeHwnd());
        }
    }
    LoadRecordList();
}

// The view is restored before the dialog because DoModal does not return until the dialog is
// closed. For the same reason TestSearchProjectionCode and OnDetectProctionServer clear
// m_bIsSearchingCode before they call this.
void CMainWindowDlg::OnTestSearchCodeFailed() {
    RestoreMainView();
    VK_LOG_INFO("CMainWindowDlg::OnTestSearchCodeFailed",
                brinx::iwstr(LangText(L"MAIN_STC_STATUS_DETECTING_YELT_FAIL").GetString()));
    m_YeltConfigDlg.SetTip(LangText(L"MAIN_STC_STATUS_DETECTING_YELT_FAIL"));
    // The dialog shows the tip when it opens next; one on screen is ended for that.
    if (m_YeltConfigDlg.GetSafeHwnd()) {
        // Ends with 0 where OnYeltDialogCloseTimer uses IDOK, so the two endings give different
        // results.
        m_YeltConfigDlg.EndDialog(0);
    } else {
        m_YeltConfigDlg.DoModal();
    }
}
