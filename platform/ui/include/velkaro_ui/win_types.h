#pragma once
// The basic Win32 types, constants and window-message ids the program's windows use. Integral types come
// from the Win32 layer; window handles are numbers of the window table (window.h), never pointers to
// memory. Wide text is UTF-32 (wchar_t is 32 bits here).
#include <cstdint>

#include "win32/win32.h"

#define VELKARO_UI_API __attribute__((visibility("default")))

namespace ui {

using win32::BOOL;
using win32::DWORD;
using win32::HANDLE;
using UINT = unsigned int;
using BYTE = uint8_t;
using WORD = uint16_t;
using LONG = int32_t;
using LANGID = uint16_t;
using UINT_PTR = uintptr_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using LPCWSTR = const wchar_t*;
using LPCSTR = const char*;

struct HWND__;
using HWND = HWND__*;
struct HBITMAP__;
using HBITMAP = HBITMAP__*;
struct HMODULE__;
using HMODULE = HMODULE__*;
struct HICON__;
using HICON = HICON__*;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
struct POINT {
    LONG x;
    LONG y;
};
// A message as the loop hands it to PreTranslateMessage.
struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
struct CREATESTRUCT {
    HWND hwndParent;
    int cx;
    int cy;
};
using LPCREATESTRUCT = CREATESTRUCT*;

// Dialog results.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// Show commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;

// Window messages.
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_CLOSE = 0x0010;
// Sent to a dialog when it gains (wParam WA_ACTIVE) or loses (WA_INACTIVE) activation.
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_TIMER = 0x0113;
// Mouse buttons (also the tray icon's callback lParam, tray.h).
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
// Power and session events (session.h).
constexpr UINT WM_POWERBROADCAST = 0x0218;
constexpr UINT WM_WTSSESSION_CHANGE = 0x02B1;

constexpr UINT WM_USER = 0x0400;

// Messages of the skin kit (skin.h).
constexpr UINT WM_SM_RELOADSKIN = 0x0401;
constexpr UINT WM_SM_LBUTTONUP = 0x0404;
constexpr UINT WM_SM_EDITCHANGED = 0x2523;
constexpr UINT WM_SM_CONTROL_NOTIFY = 0x0C80;

// Code pages of the text conversions (system.h), as the Win32 layer numbers them.
using win32::CP_ACP;
using win32::CP_UTF8;
using win32::ERROR_INSUFFICIENT_BUFFER;

constexpr DWORD MAX_PATH = 260;

}  // namespace ui
