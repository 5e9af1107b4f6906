#pragma once
// Test support for windows of the UI layer: the QApplication on the offscreen platform, responders that
// answer modal dialogs by class, a watchdog that fails and ends an unanswered modal, input by control
// name, screenshots, the addresses opened, the tray icons and the login manager's power and session events.
#include <functional>
#include <string>
#include <vector>

#include "velkaro_ui/session.h"
#include "velkaro_ui/tray.h"
#include "velkaro_ui/window.h"

class QWidget;

namespace ui::testing {

// Makes the QApplication (offscreen unless QT_QPA_PLATFORM says otherwise) and installs the modal
// hooks; call it first in every test that touches windows. Idempotent. The process then sees no system
// bus, so only injected power and session events reach a test.
void App();

// Runs responder for every modal dialog of class className, right after its loop starts; it must end the
// dialog (click a button, EndDialog ...). Replaces an earlier one of the class.
void SetResponder(const std::string& className, std::function<void(CDialog&)> responder);
void ClearResponders();
// A modal dialog still running timeoutMs after it started (no responder, or one that did not end it) is
// reported through the handler (by default a GoogleTest failure naming the class) and ended with -1.
void SetModalTimeout(int timeoutMs);
void SetUnansweredHandler(std::function<void(const std::string& className)> handler);

// The descendant widget of the window with that object name (breadth first), or null.
QWidget* FindWidget(CWnd& wnd, const wchar_t* name);
// Clicks the named control with the mouse; false when there is none.
bool Click(CWnd& wnd, const wchar_t* name);
// Types text into the named control; false when there is none.
bool Type(CWnd& wnd, const wchar_t* name, const std::wstring& text);
// Saves the window's picture as <build>/screenshots/<class>[-<view>].png and returns the path ("" when it
// could not be saved).
std::string Screenshot(CWnd& wnd, const std::string& view = "");
// The same for any widget, saved as <build>/screenshots/<name>.png.
std::string ScreenshotWidget(QWidget* widget, const std::string& name);

// The pointer as the window system reports it to one widget (widget coordinates): entering at a point,
// moving to a point, leaving.
void PointerEnter(QWidget* widget, int x, int y);
void PointerMove(QWidget* widget, int x, int y);
void PointerLeave(QWidget* widget);

// The addresses handed to OpenUrl since App() (which puts this record in place of the desktop's opener),
// oldest first; ClearOpenedUrls forgets them.
std::vector<std::wstring> OpenedUrls();
void ClearOpenedUrls();

// The tray icons as recorded (with or without a system tray): the successful Shell_NotifyIconW calls in
// order, and the icon (hwnd, id) now (false when there is none).
std::vector<TrayOperation> TrayHistory();
void ClearTrayHistory();
bool FindTrayIcon(HWND hwnd, UINT id, TrayIconRecord* out);
// The user activating the icon: its window gets the callback message per mouse message. False when there is
// no such icon.
bool ClickTray(HWND hwnd, UINT id, TrayActivation how = TrayActivation::Click);
// Whether the test's desktop has a system tray (App makes it one that has); the offscreen platform has none.
void SetDesktopTray(bool present);

// The login manager's events, as if it had sent them (GUI thread; posted messages need PumpMessages).
void InjectPrepareForSleep(bool start);
void InjectSessionLock();
void InjectSessionUnlock();
// The session's LockedHint as PP_IsWorkStationLocked reads it; ClearLockedHint asks the bus again.
void InjectLockedHint(bool locked);
void ClearLockedHint();

}  // namespace ui::testing
