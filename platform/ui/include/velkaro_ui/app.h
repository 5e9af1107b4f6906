#pragma once
// The application object and its start-up services: one CWinApp per program, whose InitInstance the entry
// point runs (AfxWinMain); threads the application starts; the library loader; and the start-up calls whose
// Windows work has no counterpart here.
#include <functional>

#include "velkaro_ui/win_types.h"

namespace ui {

class CWnd;

// The restart-manager support flag of CWinApp: restart the program after a crash or an update.
constexpr DWORD AFX_RESTART_MANAGER_SUPPORT_RESTART = 0x02;
// Thread priorities of AfxBeginThread.
constexpr int THREAD_PRIORITY_NORMAL = 0;

// The application: InitInstance sets it up, Run runs its message loop, ExitInstance ends it.
class VELKARO_UI_API CWinApp {
public:
    // Registers the object as the process's application (the first one made; a later one is not registered).
    explicit CWinApp(const wchar_t* appName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // Sets up the application; FALSE ends it (ExitInstance still runs). The base answers TRUE.
    virtual BOOL InitInstance();
    // Runs the message loop until PostQuitMessage, then ExitInstance; returns ExitInstance's result.
    virtual int Run();
    // Releases what the application holds; returns the process's exit code (the base: the quit code, else 0).
    virtual int ExitInstance();

    // The key under which the application keeps its settings.
    void SetRegistryKey(const wchar_t* key);
    const wchar_t* GetRegistryKey() const;

    DWORD m_dwRestartManagerSupportFlags = 0;

private:
    wchar_t registryKey_[64] = {};
};

// The registered application, or null.
VELKARO_UI_API CWinApp* AfxGetApp();
// The entry point's work: makes the QApplication, runs InitInstance, then Run when it gave TRUE or else
// ExitInstance; returns the exit code. -1 when there is no application object or no display.
VELKARO_UI_API int AfxWinMain();

// A thread started by AfxBeginThread. With m_bAutoDelete false (as AfxBeginThread leaves it) the caller waits
// on m_hThread, then closes it and deletes the object.
struct VELKARO_UI_API CWinThread {
    HANDLE m_hThread = nullptr;
    DWORD m_nThreadID = 0;
    BOOL m_bAutoDelete = FALSE;
};
using AFX_THREADPROC = UINT (*)(void* param);
// Starts proc(param) on a new thread; null when it cannot start. priority, stackSize and security are accepted
// and have no effect here; flags CREATE_SUSPENDED cannot be done and gives null.
VELKARO_UI_API CWinThread* AfxBeginThread(AFX_THREADPROC proc, void* param, int priority = THREAD_PRIORITY_NORMAL,
                                          UINT stackSize = 0, DWORD flags = 0, void* security = nullptr);

// The framework's library loader (the Win32 layer's LoadLibraryW / FreeLibrary).
VELKARO_UI_API win32::HMODULE AfxLoadLibrary(const wchar_t* name);
VELKARO_UI_API BOOL AfxFreeLibrary(win32::HMODULE module);

// Socket support needs no start-up on this system: TRUE.
VELKARO_UI_API BOOL AfxSocketInit();
// Control containment is always on here.
VELKARO_UI_API void AfxEnableControlContainer();

// The common-control classes to register.
constexpr DWORD ICC_WIN95_CLASSES = 0x000000FF;
struct INITCOMMONCONTROLSEX {
    DWORD dwSize;
    DWORD dwICC;
};
// Every control class of this layer is always available: TRUE for a filled-in structure, FALSE for null.
VELKARO_UI_API BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);

// ---- The system's requests to end

// From now on SIGTERM, SIGINT and SIGHUP (a kill or the system's shut-down, Ctrl+C, the end of the desktop session)
// no longer end the process at once: each runs onQuit with the signal's number on the GUI thread, between two
// events of whichever loop runs there (one that comes before a loop runs waits for it), so that the program ends
// as its own Exit does. GUI thread, once the application is made; a second call replaces onQuit. False when the
// signals cannot be caught: they keep their actions.
VELKARO_UI_API bool WatchQuitSignals(std::function<void(int signal)> onQuit);
// Gives the three signals back their earlier actions; one that came meanwhile and was not handled yet is dropped.
VELKARO_UI_API void StopWatchingQuitSignals();

// When the display goes away (the X server ends or the connection to it breaks), the toolkit ends the process at
// once with status 1, from inside the loop: onLoss runs first, once, on the thread that saw the loss, to end what
// must not run on through the exit's teardown of the statics (the program's own threads). No window can be used
// in it. A second call replaces onLoss.
VELKARO_UI_API void WatchDisplayLoss(std::function<void()> onLoss);

}  // namespace ui
