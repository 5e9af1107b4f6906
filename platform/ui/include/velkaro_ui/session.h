#pragma once
// Power and session events from the login manager (logind over the system D-Bus), turned into the window
// messages the program handles:
// - the manager's PrepareForSleep(true) sends WM_POWERBROADCAST with PBT_APMSUSPEND, PrepareForSleep(false)
//   with PBT_APMRESUMEAUTOMATIC, to every window registered by RegisterPowerSettingNotification;
// - the session's Lock and Unlock signals post WM_WTSSESSION_CHANGE with WTS_SESSION_LOCK or
//   WTS_SESSION_UNLOCK (lParam the session number, 0 when the session's id is not a number) to every window
//   registered by WTSRegisterSessionNotification; so does each change of the session's LockedHint (true a lock,
//   false an unlock), since a desktop that locks by itself changes only that.
// The bus is opened on the first registration or lock query. Without a system bus (or without a login
// session) one line says so on standard error and no event ever arrives; the registrations still succeed,
// as the windows simply see a system that never sleeps or locks.
//
// Threads: registrations and the lock query may be called from any thread; events are delivered on the GUI
// thread, as the events of the test support are.
#include "velkaro_ui/win_types.h"

namespace ui {

// Power events (wParam of WM_POWERBROADCAST).
constexpr WPARAM PBT_APMSUSPEND = 4;
constexpr WPARAM PBT_APMRESUMESUSPEND = 7;
constexpr WPARAM PBT_APMRESUMEAUTOMATIC = 18;
constexpr WPARAM PBT_POWERSETTINGCHANGE = 0x8013;

// Session events (wParam of WM_WTSSESSION_CHANGE).
constexpr WPARAM WTS_CONSOLE_CONNECT = 1;
constexpr WPARAM WTS_CONSOLE_DISCONNECT = 2;
constexpr WPARAM WTS_SESSION_LOCK = 7;
constexpr WPARAM WTS_SESSION_UNLOCK = 8;

constexpr DWORD NOTIFY_FOR_THIS_SESSION = 0;
constexpr DWORD NOTIFY_FOR_ALL_SESSIONS = 1;
constexpr DWORD DEVICE_NOTIFY_WINDOW_HANDLE = 0;

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
// The lid switch setting {BA3E0F4D-B817-4094-A2D1-D56379E6A0F3}.
constexpr GUID GUID_LIDSWITCH_STATE_CHANGE = {0xBA3E0F4D, 0xB817, 0x4094, {0xA2, 0xD1, 0xD5, 0x63, 0x79, 0xE6, 0xA0, 0xF3}};

struct HPOWERNOTIFY__;
using HPOWERNOTIFY = HPOWERNOTIFY__*;

// Registers the window for the session's lock and unlock events; FALSE for a handle that is not a live
// window of this process and, with ERROR_NOT_SUPPORTED, for NOTIFY_FOR_ALL_SESSIONS. Registering twice is
// the same as once.
VELKARO_UI_API BOOL WTSRegisterSessionNotification(HWND hwnd, DWORD flags);
// Ends the window's registration; FALSE when it had none.
VELKARO_UI_API BOOL WTSUnRegisterSessionNotification(HWND hwnd);

// Registers the window (recipient is its HWND) for the suspend and resume broadcasts and returns the
// registration, null for a recipient that is not a live window, a null setting (ERROR_INVALID_PARAMETER)
// or flags other than DEVICE_NOTIFY_WINDOW_HANDLE (ERROR_NOT_SUPPORTED). WARNING: changes of the setting
// itself (the lid switch) are never reported: the login manager does not announce them.
VELKARO_UI_API HPOWERNOTIFY RegisterPowerSettingNotification(HANDLE recipient, const GUID* setting, DWORD flags);
// Ends a registration; FALSE for one that is not live.
VELKARO_UI_API BOOL UnregisterPowerSettingNotification(HPOWERNOTIFY registration);

// True when the session is locked (its LockedHint); false, with a line on standard error, when that cannot
// be read (no bus, no session, no answer).
VELKARO_UI_API bool PP_IsWorkStationLocked();

// ---- Seen by the test support (testing library): the events as the login manager would send them.

// PrepareForSleep(start) of the manager. GUI thread.
VELKARO_UI_API void DeliverPrepareForSleep(bool start);
// Lock (locked true) or Unlock of the session. GUI thread.
VELKARO_UI_API void DeliverSessionLock(bool locked);
// How long the GUI thread waits for each answer of the login manager (0: the default, 2 s), for a test whose
// login manager is a fake in a process that a busy machine may not run for seconds.
VELKARO_UI_API void SetLoginCallTimeoutForTesting(int milliseconds);
// Makes PP_IsWorkStationLocked answer hint (0 or 1) without asking the bus; -1 asks the bus again.
VELKARO_UI_API void SetLockedHintOverride(int hint);

}  // namespace ui
