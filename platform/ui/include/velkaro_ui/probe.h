#pragma once
// A read-only look at what the program shows, for tests that drive the program from outside with real input.
//
// When the environment variable VELKARO_UI_PROBE names a Unix socket path at the start of the application,
// the GUI thread listens there and answers line commands:
//   "ping"      -> "pong"
//   "snapshot"  -> one line per record, then a line holding only "."
//   "heap"      -> "heap <bytes>": the bytes of the heap in use now, the whole process's (glibc's count of small
//                  and mapped blocks, or the sanitizer's count of live bytes in such a build)
// A record is tab-separated fields: type, id, parent id, class, object name, x, y, width, height (global, on
// the screen), flags, the view class (AppKit side) and the text a user sees. Types: "window" (a visible
// top-level), "widget" (a visible widget of one), "item" (a visible row of a list or tree), "action" (an entry
// of an open menu or a menu bar), "painted" (a text, class "text", or a picture, class "image", that the
// widget drew itself in its last paint). Flags are letters: e enabled, f focused, a the active window, m the
// active modal widget, p an open popup, c checked, u unchecked (checkable only), h placeholder text shown,
// s a separator, d the default button, l a selected row, t a window of opacity 0 (shown all the same where no
// compositor runs, as on Xvfb). Tabs, newlines, carriage returns and backslashes in
// fields are written \t, \n, \r and \\.
// The probe reads only; an idle program stays idle (no timers). The variable is removed from the program's
// environment, so the programs it starts do not take the socket over.
#include "velkaro_ui/win_types.h"

namespace ui {

// Starts the probe on that socket path (what the environment variable does at start); false when the path
// cannot be listened on (another program's probe is there) or there is no application yet. A stale
// socket at the path is replaced.
VELKARO_UI_API bool StartUiProbe(const char* socketPath);

}  // namespace ui
