#pragma once
// The application object of the program: start-up keeps one instance per user, loads the language packs and
// the crash-report plug-in, sets up the log and the service client, runs the main window, and exit releases
// it all (and starts the program again when asked).
#include <atomic>

#include "VelkaroUi.h"
#include "velkaro_ui/app.h"

class CPresence;
class ICrashdeskPlugin;

// The operating-system code start-up takes from the service client (7: Windows 7).
extern int g_nSystemVersion;

class CVelkaroApp : public CWinApp {
public:
    CVelkaroApp();
    ~CVelkaroApp() override;

    // Always FALSE: the program ends when the main window closes (or at once for a second instance).
    BOOL InitInstance() override;
    int ExitInstance() override;

    void LoadLangCode();
    void LoadCrashdesk();
    void LoadDWMAPIDLL();
    void SetWin7AeroOpen(int open);
    // Opens "./Themes/<form>.dui" with its style sheet "./Themes/<form>.skn".
    ISkin* LoadDUIRes(const wchar_t* form);

    // Start-up's single-instance steps: FALSE when another instance runs (it is signalled) or the event or
    // the watcher cannot be had. StopSingleInstance ends the watcher, then closes the event.
    BOOL StartSingleInstance();
    void StopSingleInstance();

    CPresence* m_pPresence = nullptr;
    // Read by the watcher thread: cleared (and the event set) to end it, closed once it has returned.
    std::atomic<HANDLE> m_hInstanceEvent{nullptr};
    ISkin* m_hSkin = nullptr;
    CWnd m_wndOwner;
    ICrashdeskPlugin* m_pCrashdeskPlugin = nullptr;
    win32::HMODULE hPluginEntry = nullptr;
    bool m_bRestartApp = false;
    win32::HMODULE m_hDWMDll = nullptr;

private:
    friend UINT SingleInstanceThread(void* param);
    // On the GUI thread, for the watcher: restores and raises the main window once it exists, then resets the
    // event; with no window yet the event stays set.
    void BringMainWindowForward();
    // Ends the service client and the projection client that start-up started (nothing when it did not).
    void EndServiceClient();
    // Unloads the crash reporter's plug-in (its reporter told to end, its watch of the reporter joined).
    void FreeCrashdesk();
    // The display went away and the toolkit ends the process: what runs on the program's threads ends first, as at
    // its own end.
    void EndOnDisplayLoss();
    // A quit signal (GUI thread): the main window takes the road of Exit; before it is up, start-up ends where it
    // is. Once only: what comes after the first finds the program ending already.
    void QuitOnSignal(int signal);

    ui::CWinThread* m_pWatcher = nullptr;
    std::atomic<bool> m_bForwardQueued{false};
    bool m_bClientStarted = false;
    bool m_bQuitAsked = false;
};

// The watcher thread of the single-instance event; param is the application.
UINT SingleInstanceThread(void* param);

extern CVelkaroApp theApp;
