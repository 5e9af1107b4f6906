#pragma once
// The notification-area icon. Every icon is a record of the layer, keyed by its window and id; where the
// desktop has a system tray a QSystemTrayIcon shows it, elsewhere (the offscreen platform, a desktop
// without a tray) the record is all there is. On both, a click on the icon posts the icon's callback
// message to its window with wParam the icon id and lParam the mouse message, in the order the mouse
// produces them (a left click gives WM_LBUTTONDOWN, then WM_LBUTTONUP).
//
// The icon handle is kept as given; the desktop is shown the program's window icon (the layer has no icon
// resources of its own).
#include <string>
#include <vector>

#include "velkaro_ui/win_types.h"

namespace ui {

// Shell_NotifyIconW messages.
constexpr DWORD NIM_ADD = 0x0;
constexpr DWORD NIM_MODIFY = 0x1;
constexpr DWORD NIM_DELETE = 0x2;

// The fields of the record that a message sets.
constexpr UINT NIF_MESSAGE = 0x1;
constexpr UINT NIF_ICON = 0x2;
constexpr UINT NIF_TIP = 0x4;

// The icon record. szTip need not be terminated: at most 127 characters are taken.
struct NOTIFYICONDATAW {
    DWORD cbSize;
    HWND hWnd;
    UINT uID;
    UINT uFlags;
    UINT uCallbackMessage;
    HICON hIcon;
    wchar_t szTip[128];
};

// NIM_ADD adds the icon (hWnd, uID) with the fields uFlags names; FALSE when the window is not a live window
// of this process or the icon exists already (the existing one stays as it is). NIM_MODIFY changes the fields
// uFlags names; NIM_DELETE removes the icon; both FALSE when there is no such icon. FALSE for a null record
// and for any other message. Any thread.
VELKARO_UI_API BOOL Shell_NotifyIconW(DWORD message, NOTIFYICONDATAW* data);

// Whether the desktop shows the icon (hwnd, id) where the user can click it. False without such an icon, and on
// a desktop without a system tray, where a window hidden to the tray could not be brought back.
VELKARO_UI_API bool TrayIconOnDesktop(HWND hwnd, UINT id);

// ---- Seen by the test support (testing library)

// Makes TrayIconOnDesktop answer as if the desktop had a tray (1) or had none (0); -1 asks the desktop again.
VELKARO_UI_API void SetDesktopTrayForTesting(int present);

// How the user activated an icon.
enum class TrayActivation { Click, DoubleClick, Context, MiddleClick };

// One icon as the layer holds it.
struct TrayIconRecord {
    HWND hwnd;
    UINT id;
    UINT flags;  // the NIF_ fields set so far
    UINT callbackMessage;
    HICON icon;
    std::wstring tip;
};
// One successful Shell_NotifyIconW call: its message and the icon after it (before it, for NIM_DELETE).
struct TrayOperation {
    DWORD message;
    TrayIconRecord icon;
};

// The successful calls so far, oldest first; ClearTrayHistory forgets them (the icons stay).
VELKARO_UI_API std::vector<TrayOperation> TrayHistory();
VELKARO_UI_API void ClearTrayHistory();
// The icon (hwnd, id) into out; false when there is none.
VELKARO_UI_API bool FindTrayIcon(HWND hwnd, UINT id, TrayIconRecord* out);
// Acts as the desktop does when the user activates the icon: posts its callback message (when NIF_MESSAGE
// was set) once per mouse message of the activation. False when there is no such icon.
VELKARO_UI_API bool ActivateTrayIcon(HWND hwnd, UINT id, TrayActivation how);

}  // namespace ui
