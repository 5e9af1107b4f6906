#pragma once
// The window messages the main window handles, besides the skin kit's (WM_SM_*) and the device panel's
// (WM_DEVLIST_*, WM_MAIN_DEVICE_ACTIVATED in devicelist/SmartListTreeDlg.h). A heap record posted with one
// of them belongs to the receiving handler, which frees it whatever it decides; a record sent
// synchronously stays the sender's.
#include "VelkaroUi.h"

// Sent by the main window itself: the share buttons and a screen lock while sharing; a confirmed
// disconnect and the system's suspend.
constexpr UINT WM_MAIN_SEND_STOP_BTN = 0x465;
constexpr UINT WM_MAIN_DISCONNECT_BTN = 0x466;
// The tray icon's callback: wParam the icon id, lParam the mouse message.
constexpr UINT WM_MAIN_TRAY = 0x468;
// Sent by the connect dialog.
constexpr UINT WM_MAIN_START_VERIFY = 0x469;
constexpr UINT WM_MAIN_CANCEL_CONNECT = 0x46A;
// Posted by the frame around the shared screen: wParam 1 while a slide show is full screen.
constexpr UINT WM_MAIN_PPT_FULLSCREEN = 0x46D;

// Posted by the presence bridge with the managers' results (wParam the error id where there is one).
constexpr UINT WM_MAIN_CONNECT_RSP = 0x497;
// lParam: the attempts left.
constexpr UINT WM_MAIN_VERIFY_RSP = 0x499;
constexpr UINT WM_MAIN_DISCONNECT_RSP = 0x49C;
constexpr UINT WM_MAIN_SEND_AUX_RESULT = 0x49E;
constexpr UINT WM_MAIN_STOP_AUX_RESULT = 0x4A0;
constexpr UINT WM_MAIN_AUX_SEND_IND = 0x4A1;
constexpr UINT WM_MAIN_AUX_STOP_IND = 0x4A2;
constexpr UINT WM_MAIN_DISCONNECT_IND = 0x4A3;
constexpr UINT WM_MAIN_SEND_DATA_RESULT = 0x4A4;
// wParam the conference state, lParam the sharing state.
constexpr UINT WM_MAIN_CONF_STATE = 0x4A5;
// lParam 0: wParam a heap TerminalItem; lParam 1: the search stopped, wParam the reason.
constexpr UINT WM_MAIN_SEARCH_TERMINAL_RESULT = 0x4A8;
// wParam a heap uc::model::UpgradeInfo.
constexpr UINT WM_MAIN_UPDATE_VERSION_INFO = 0x4A9;
// wParam a heap uc::model::ConnectionInfo.
constexpr UINT WM_MAIN_TERMINAL_INFO_RESULT = 0x4AA;
// Posted by the settings dialog after a language change.
constexpr UINT WM_MAIN_RESTART_APP = 0x4AB;
constexpr UINT WM_MAIN_CONNECTED_STYLE_RSP = 0x4AC;
// wParam a heap tagVK_MAILBOX_DATA (from the mailbox signal and the call response alike).
constexpr UINT WM_MAIN_MAILBOX_DATA_RESULT = 0x4AD;
// Posted by the access-server dialog on its OK.
constexpr UINT WM_MAIN_SAVE_YELT_CONFIG = 0x4AE;
// wParam a heap uc::model::SearchProjectionCodeResult.
constexpr UINT WM_MAIN_SEARCH_CODE_RESULT = 0x4AF;
// The access server's probe answered (wParam 0), or the look-up a dialog test goes on with after it was
// refused at once (wParam kDetectTestLookupRefused).
constexpr UINT WM_MAIN_DETECT_SERVER_RESULT = 0x4B0;
constexpr WPARAM kDetectTestLookupRefused = 1;

// Posted by the main window's own observers from the service component's pump thread: lParam the
// notification item, handed back to the manager on the main thread.
constexpr UINT WM_MAIN_CONNECTION_NOTIFY = 0x52E;
constexpr UINT WM_MAIN_WEBCHANNEL_NOTIFY = 0x52F;
constexpr UINT WM_MAIN_CALLCONTROL_NOTIFY = 0x530;

// The window the application registers as its main window before running it (null before and after);
// the bridge posts its results there.
CWnd* GetAppMainWnd();
void SetAppMainWnd(CWnd* wnd);
