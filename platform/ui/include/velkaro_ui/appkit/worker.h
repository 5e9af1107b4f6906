#pragma once
// Work on a background thread whose completion runs on the main (GUI) thread: the global queue of default
// priority, as dispatch_async followed by a dispatch to the main queue.
#include <functional>

#include "velkaro_ui/win_types.h"

namespace appkit {

// Runs work on a new background thread; when it returns, completion (may be empty) is queued to the GUI
// thread (DispatchAsyncMain). Several may run at once. Any thread. When there is no application by then,
// completion is destroyed unrun, on the background thread, so what it holds must allow that.
VELKARO_UI_API void DispatchAsyncBackground(std::function<void()> work, std::function<void()> completion);

// Waits until every background work started so far has returned (its completion queued, not yet run). For
// the quit road and tests: a process must not end with work still touching its files.
VELKARO_UI_API void WaitForBackgroundWork();

}  // namespace appkit
