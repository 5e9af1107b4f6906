#pragma once
// Keeping the computer and its display awake: SetThreadExecutionState over the login manager's idle
// inhibitor (logind's Inhibit("idle:sleep", ..., "block") on the system bus), or, where the login manager
// refuses, the session's screen saver inhibit (org.freedesktop.ScreenSaver on the session bus). The
// inhibitor is held from a continuous request for the system or the display until ES_CONTINUOUS alone
// releases it (or the process ends).
//
// WARNING: one process-wide hold, not one per thread as the name suggests; the program only keeps its
// screen awake from the GUI thread.
// Threads: any thread; calls are serialised.
#include "velkaro_ui/win_types.h"

namespace ui {

using EXECUTION_STATE = DWORD;
constexpr EXECUTION_STATE ES_SYSTEM_REQUIRED = 0x00000001;
constexpr EXECUTION_STATE ES_DISPLAY_REQUIRED = 0x00000002;
constexpr EXECUTION_STATE ES_USER_PRESENT = 0x00000004;
constexpr EXECUTION_STATE ES_AWAYMODE_REQUIRED = 0x00000040;
constexpr EXECUTION_STATE ES_CONTINUOUS = 0x80000000;

// With ES_CONTINUOUS and ES_SYSTEM_REQUIRED or ES_DISPLAY_REQUIRED: takes the inhibitor (once; a second
// request keeps the first); with ES_CONTINUOUS alone: releases it. Without ES_CONTINUOUS nothing is held
// (a one-off reset of the idle timer, which the session does not offer). Returns the state requested
// before, or 0 (last error ERROR_NOT_SUPPORTED) when an inhibitor was asked for and neither bus gave one:
// the request is then recorded (KeepAwakeState), a line on standard error says so, and the system may
// sleep.
VELKARO_UI_API EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE flags);

// What the last continuous request left in place.
enum class KeepAwake {
    None,         // nothing asked for, or released
    Logind,       // the login manager's idle inhibitor is held
    ScreenSaver,  // the session's screen saver inhibit is held
    Recorded,     // asked for, but no bus gave an inhibitor
};
VELKARO_UI_API KeepAwake KeepAwakeState();

}  // namespace ui
