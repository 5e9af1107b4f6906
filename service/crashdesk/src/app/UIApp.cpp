#include "UIApp.h"

#include <cstdlib>
#include <cwchar>
#include <cwctype>

#include <QGuiApplication>

#include "CrashdeskClient.h"
#include "Report.h"
#include "SysInfoLinux.h"
#include "UIDlg.h"
#include "Vexalo/FString.h"
#include "Vexalo/TraceLog.h"
#include "velkaro_ui/window.h"

CUIApp theApp;

CUIApp::CUIApp() = default;

CUIApp::~CUIApp() = default;

CCrashdeskConfigs* CUIApp::GetCrashdeskClientConfigs() {
    if (!m_configs) m_configs = std::make_unique<CCrashdeskConfigs>();
    return m_configs.get();
}

CCrashdeskClient* CUIApp::GetCrashdeskClient() {
    if (!m_client) m_client = std::make_unique<CCrashdeskClient>();
    return m_client.get();
}

std::wstring ReporterCommandLine(int argc, char** argv) {
    std::string line;
    for (int i = 0; i < argc; ++i) line += (i ? " " : "") + std::string(argv[i]);
    return Vexalo::FString::Utf8ToWide(line);
}

int32_t ReadWindowNumber(const wchar_t* text) {
    while (*text == L' ' || (*text >= L'\t' && *text <= L'\r')) ++text;
    bool negative = false;
    if (*text == L'+' || *text == L'-') negative = *text++ == L'-';
    uint32_t value = 0;
    for (; *text >= L'0' && *text <= L'9'; ++text) value = value * 10u + static_cast<uint32_t>(*text - L'0');
    return static_cast<int32_t>(negative ? 0u - value : value);
}

bool CUIApp::InitInstance(const std::wstring& commandLine) {
    if (!GetCrashdeskClientConfigs()->Load(m_configPath)) return false;
    // The command line names the plug-in's window, whose program's data folder the logs go to.
    if (!ParseCommandLine(commandLine)) return false;
    OpenTraceLogs();
    CCrashdeskClient* client = GetCrashdeskClient();
    if (!client->CreateModeless()) return false;
    client->Start();
    client->ShowWindow(ui::SW_HIDE);
    // Without a display nobody can answer a dialog: reports then count as declined.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) SetReportDialog(ShowReportDialog);
    return true;
}

void CUIApp::OpenTraceLogs() {
    CCrashdeskConfigs* configs = GetCrashdeskClientConfigs();
    if (configs->GetFunLogSwitch()) OpenFunLog(nullptr);
    if (configs->GetTraceLogSwitch()) OpenTraceLog(nullptr);
}

bool CUIApp::ParseCommandLine(const std::wstring& commandLine) {
    // The line is copied into 260 characters; one that does not fit leaves nothing to find.
    const std::wstring line = commandLine.size() < 260 ? commandLine : std::wstring();
    if (line.find(L"-START_BY_PLUGIN") == std::wstring::npos) return false;
    const size_t at = line.find(L"-MsgWndId:");
    if (at == std::wstring::npos) return false;
    const int32_t number = ReadWindowNumber(line.c_str() + at + 10);
    const ui::HWND window = reinterpret_cast<ui::HWND>(static_cast<intptr_t>(number));
    if (!ui::IsWindow(window)) return false;
    GetCrashdeskClient()->Init(window);
    return true;
}

int CUIApp::ExitInstance() {
    { TraceScope scope("CUIApp::ExitInstance", __FILE__, __LINE__); }
    CloseFunLog();
    CloseTraceLog();
    return 0;
}

void CUIApp::Shutdown() { m_client.reset(); }

int RunReporter(int argc, char** argv, const std::function<void()>& started) {
    // Without a display the reporter still runs (its dialogs then cannot be seen).
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!display || !*display) && (!wayland || !*wayland) && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!ui::EnsureApplication()) return 1;
    InstallLinuxSysInfo();
    int code = 1;
    if (theApp.InitInstance(ReporterCommandLine(argc, argv))) {
        if (started) started();
        code = ui::RunMessageLoop();
        theApp.ExitInstance();
    }
    theApp.Shutdown();
    return code;
}
