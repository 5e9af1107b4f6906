#pragma once
// The crash-report plug-in: loaded into a program (by name, from the program's folder), it starts the crash
// reporter crashdesk beside it, answers the reporter's heartbeats, hands it the program's details and report
// requests, and catches the program's fatal signals: the crash files go into crashdesk_exception/<GUID>/ of the
// user's data folder of the program ("<XDG data folder>/<program>/", where its logs are; never beside the program,
// which every user shares) and the reporter makes the crash report there once the program is gone.
//
// Threads: every operation runs on the program's GUI thread (the thread of its QApplication); the program must
// run its event loop for heartbeats to be answered.
#include <cstdint>

#define CRASHDESK_PLUGIN_API __attribute__((visibility("default")))

// The plug-in's operations. Callers count on their positions in the table (0 to 9), so new operations go at the
// end.
class ICrashdeskPlugin {
public:
    // 0: starts the reporter and installs the crash handler; a second call does nothing. False when the
    // reporter cannot be started (no QApplication, no window endpoint, no program file).
    virtual bool Start() = 0;
    // 1: tells the reporter to end once its work is done, closes the window and restores the signal handlers.
    virtual void Stop() = 0;
    // 2: asks for a manual report; show = whether the user is asked, description = what the program says about
    // it (null = none). False when the reporter is not connected.
    virtual bool ManualReport(bool show, const wchar_t* description) = 0;
    // 3: asks for a report of the program's logs: without asking the user after PrepareLogReport, else as the
    // user-prompt setting says. The reporter leaves it in crashdesk_exception/Local/ of the user's data folder of
    // the program. False when not connected.
    virtual bool RequestReport() = 0;
    // 4: true once the reporter has told its window.
    virtual bool IsConnected() = 0;
    // 5: the program's module name and account (null = empty), sent with the program's name and process id.
    virtual void SetAppInfo(const wchar_t* module, const wchar_t* account) = 0;
    // 6: the reporter's language code ("en", "zh_CN", "es").
    virtual void SetLanguage(const wchar_t* language) = 0;
    // 7: the report archives' name prefix (letters, digits, '.', '_' and '-').
    virtual void SetZipName(const wchar_t* prefix) = 0;
    // 8: whether reports ask the user (the default: yes).
    virtual void SetUIShow(bool show) = 0;
    // 9: the next RequestReport is a log collection: the user is not asked.
    virtual void PrepareLogReport() = 0;

protected:
    ~ICrashdeskPlugin() = default;
};

extern "C" {
// The plug-in's single interface object (never null; it lives as long as the library).
CRASHDESK_PLUGIN_API ICrashdeskPlugin* GetPluginInterface();
}
