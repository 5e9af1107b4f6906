#include "MainWindowMessage.h"

#include <atomic>

namespace {
// Read by the bridge's slots; atomic so that a registration racing a slot on another thread is no data race.
std::atomic<CWnd*> g_mainWnd{nullptr};
}  // namespace

CWnd* GetAppMainWnd() { return g_mainWnd.load(); }
void SetAppMainWnd(CWnd* wnd) { g_mainWnd.store(wnd); }
