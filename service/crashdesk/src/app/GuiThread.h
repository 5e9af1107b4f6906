#pragma once
// Work that must run on the GUI thread (screen pictures, dialogs) handed over from worker threads. The request
// travels through a mutex of our own and the wake-up is a bare event, so nothing a worker wrote is read on the GUI
// thread without that lock (Qt's blocking queued calls are invisible to ThreadSanitizer).
#include <functional>

// Makes the GUI thread ready to run work for other threads; call it on the GUI thread. Does nothing elsewhere.
void PrepareGuiThread();
// Runs task on the GUI thread and returns once it has run: at once on the GUI thread itself, else through the
// GUI thread's event loop (the caller waits). False, task not run, without a QApplication or, from another
// thread, when PrepareGuiThread has not run.
bool RunOnGuiThread(const std::function<void()>& task);
