#pragma once
// The reporter's application object: start-up from the plug-in's command line, the settings and the controller.
#include <functional>
#include <memory>
#include <string>

#include "Vexalo/CrashdeskConfigs.h"

class CCrashdeskClient;

class CUIApp {
public:
    CUIApp();
    ~CUIApp();

    // The one settings object and the one controller (made on first use).
    CCrashdeskConfigs* GetCrashdeskClientConfigs();
    CCrashdeskClient* GetCrashdeskClient();

    // The settings file read at start-up (empty, the default: the program folder's crashdesk_config.ini).
    void SetConfigPath(const std::wstring& path) { m_configPath = path; }
    std::wstring GetConfigPath() const { return m_configPath; }

    // Settings, trace logs, command line, then the hidden controller window and its start; false when the
    // command line does not bind the reporter to a live plug-in window or the window cannot be made. Needs the
    // QApplication.
    bool InitInstance(const std::wstring& commandLine);
    // Opens the function and trace logs as the settings switch them.
    void OpenTraceLogs();
    // True when both switches are present and the handle names a live window; then binds the controller to it.
    bool ParseCommandLine(const std::wstring& commandLine);
    // Closes the logs. Always 0.
    int ExitInstance();
    // Destroys the controller (its window first); call before the QApplication goes.
    void Shutdown();

private:
    std::wstring m_configPath;
    std::unique_ptr<CCrashdeskConfigs> m_configs;
    std::unique_ptr<CCrashdeskClient> m_client;
};

extern CUIApp theApp;

// The reporter program's whole run: the QApplication (offscreen when there is no display), the system-information
// sources, start-up from the arguments, the message loop (started, when given, runs just before it) and the
// shutdown. Returns the exit code: 1 when start-up fails, else the loop's.
int RunReporter(int argc, char** argv, const std::function<void()>& started = {});

// The command line as the reporter reads it: the arguments (UTF-8, program path first) joined by single blanks.
std::wstring ReporterCommandLine(int argc, char** argv);

// The number after "-MsgWndId:" read as atoi does (blanks, a sign, digits up to the first other character,
// 0 without digits), as a signed 32-bit value.
int32_t ReadWindowNumber(const wchar_t* text);
