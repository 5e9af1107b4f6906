#pragma once
// The reporter's controller: a hidden dialog window that the crash-report plug-in talks to. It tells the plug-in
// its own window (message 2025), posts a heartbeat (message 2024) every 2 seconds, takes the plug-in's commands
// as WM_COPYDATA XML texts, creates one report per fault event, owns the sender and ends the program once the
// plug-in's window is gone (or the plug-in asked it to) and all work is done. Everything runs on the GUI thread
// except DestoryCrashdesk and the contact details, which report workers use.
#include <atomic>
#include <cstdint>
#include <list>
#include <string>

#include "Sender.h"
#include "Vexalo/ReporterThread.h"
#include "velkaro_ui/window.h"

class CReport;

// Kinds of report (the first argument of CreateCrashdesk).
enum ReportKind : int32_t {
    Manual = 16,
    NotResponding = 32,
    Crash = 48,
    FatalCall = 64,
    FatalOther = 80,
};

// Commands of the plug-in (the "command" child of its XML texts).
enum ReporterCommand : int32_t {
    MANUAL_REPORT = 1,
    HEARTBEAT_ANSWER = 3,
    CRASH_PARAMS = 4,
    EXIT = 5,
    UI_SHOW = 6,
    MAIN_MODULE = 10,
    LANGUAGE = 20,
    ZIP_NAME = 21,
    TIMED_SEND = 22,
    OPT_MANUAL_REPORT = 23,
};

// Messages between the plug-in and the reporter.
constexpr ui::UINT HEARTBEAT_MESSAGE = 2024;
constexpr ui::UINT REPORTER_HWND_MESSAGE = 2025;
// The controller's dialog resource.
constexpr ui::UINT IDD_CRASHDESK_CLIENT = 146;

class CCrashdeskClient : public ui::CDialog {
public:
    CCrashdeskClient();
    // Waits for the report workers still running, then destroys the window; reports still listed are not deleted.
    ~CCrashdeskClient() override;
    const char* GetRuntimeClassName() const override { return "CCrashdeskClient"; }

    // Stores the plug-in's window and fixes the base folder. Always true.
    bool Init(ui::HWND pluginWindow);
    // Trims Send and Local, tells the plug-in this window (its cross-process handle), starts the sender and the
    // 2-second timer. Always true. Call after the window exists.
    bool Start();
    // Runs one command of the plug-in.
    void OnMsgNotify(int command, const std::wstring& text);
    // Creates and starts a report; false (and nothing listed) when refused or when it cannot start.
    bool CreateCrashdesk(int32_t kind, std::wstring name, std::wstring folder, bool show, const std::wstring& param);
    // Takes a finished report off the list and deletes it (any thread). False for a null report or an empty list.
    bool DestoryCrashdesk(CReport* report);
    // True once the plug-in's window is gone (or exit was asked for), no report is live and the sender can quit.
    bool CanQuit();
    // Posts one heartbeat; the 16th unanswered one creates a NotResponding report.
    bool HeartBeat();
    void DoManualCrashdesk(const std::wstring& text);
    void DoOptManualCrashdesk(const std::wstring& text);
    void TransMainModuleName(const std::wstring& text);

    // The command number of a payload; -1 when it is no well-formed XML with root/command.
    int ParseParams(const std::wstring& text);
    // nShow (0 when missing) and Des; false when the text does not parse.
    bool ParseManualParams(const std::wstring& text, int& show, std::wstring& description);
    std::wstring ParseOptManualParams(const std::wstring& text);
    std::wstring ParseCrashParams(const std::wstring& text);
    int ParseUIShowParams(const std::wstring& text);
    // Appends the main program file's last-write time ("%4d-%02d-%02d %02d:%02d:%02d.%03d", local) to text.
    bool GetUserProLastModifyTime(std::wstring& text);

    // The timer step (also driven by tests).
    void OnTimer(ui::UINT_PTR id) override;

    // ---- What report workers and tests read ----
    std::wstring GetBaseDir() const { return m_strBaseDir; }
    std::wstring GetUserName() const { return m_strUserName; }
    std::wstring GetProcessName() const { return m_strProcessName; }
    std::wstring GetModifyTime() const { return m_strModifyTime; }
    std::wstring GetAccount() const { return m_strAccount; }
    std::wstring GetModule() const { return m_strModule; }
    // The main program's process (a pidfd), -1 when none is held.
    intptr_t GetMainProcess() const { return m_hMainProcess; }
    CSender& GetSender() { return m_Sender; }
    size_t GetReportCount();
    int32_t GetHeartBeatCount() const { return m_nHeartBeatCount; }
    bool IsHeartBeatFired() const { return m_bHeartBeatFired != 0; }
    bool IsExitRequested() const { return m_bExit != 0; }
    bool GetUIShowDefault() const { return m_bUIShow != 0; }
    int32_t GetManualCount() {
        Vexalo::ReporterMutexLock lock(&m_lock);
        return m_nManualCount;
    }
    std::wstring GetCrashGuid() const { return m_strCrashGuid; }
    // The last contact details of the run (any thread).
    void GetContact(std::wstring& name, std::wstring& phone, std::wstring& email);
    void SetContact(const std::wstring& name, const std::wstring& phone, const std::wstring& email);
    // Report workers still running (they outlive their report until the sender has finished); the last thing a
    // worker does is WorkerEnded. The controller neither quits nor goes while one runs.
    int GetWorkerCount() const { return m_workers.load(); }
    void WorkerEnded() { --m_workers; }
    // This window's handle as the plug-in knows it (its cross-process handle once Start ran).
    ui::HWND GetPublicHandle() const { return m_hPublic; }

protected:
    ui::BOOL OnInitDialog() override;
    ui::LRESULT OnCopyData(ui::WPARAM wParam, ui::LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    // Whether a message comes from the plug-in's process (a message of this process always does).
    bool FromPlugin() const;
    // The pid of the plug-in's process; 0 when its window names nothing.
    ui::DWORD PluginProcessId() const;
    // The manual report count is also lowered by report workers (DestoryCrashdesk): both under the list lock.
    bool ManualLimitReached();
    void CountManual();

    ui::HWND m_hPluginWnd = nullptr;
    std::wstring m_strUserName;
    std::wstring m_strBaseDir;
    std::wstring m_strProcessName;
    std::wstring m_strModifyTime;
    std::wstring m_strAccount;
    std::wstring m_strModule;
    std::list<CReport*> m_reports;
    CSender m_Sender;
    intptr_t m_hMainProcess = -1;
    int32_t m_nHeartBeatCount = 0;
    uint8_t m_bHeartBeat = 0;
    uint8_t m_bHeartBeatFired = 0;
    uint8_t m_bExit = 0;
    int32_t m_nTick = 0;
    int32_t m_nManualCount = 0;
    uint8_t m_bUIShow = 1;
    std::wstring m_strCrashGuid;
    uint8_t m_bCrashMade = 0;
    uint8_t m_bCrashPending = 0;
    std::wstring m_strContactName;
    std::wstring m_strContactPhone;
    std::wstring m_strContactEmail;
    Vexalo::ReporterMutex m_lock;
    ui::HWND m_hPublic = nullptr;
    ui::DWORD m_pluginPid = 0;
    std::atomic<int> m_workers{0};
};
