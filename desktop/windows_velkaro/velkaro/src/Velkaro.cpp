// Start-up and exit of the program.
#include "Velkaro.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "MainWindowDlg.h"
#include "MainWindowMessage.h"
#include "Presence.h"
#include "SkinDialog.h"
#include "commonutil/CommonFunc.h"
#include "commonutil/commonlog/CommonLog.h"
#include "commonutil/langresmanager/LangResManager.h"
#include "crashdesk_plugin/crashdesk_plugin.h"
#include "plumet/DeviceGlobals.h"
#include "plumet/ServiceModel.h"
#include "privatefiles/private_files.h"
#include "velkaro_ui/desktop.h"

int g_nSystemVersion = 0;

CVelkaroApp theApp;

namespace {
// The name of the single-instance event: one per user.
constexpr const wchar_t* INSTANCE_EVENT_NAME = L"Velkaro";
// How long the watcher waits before looking again for a main window to bring forward.
constexpr DWORD NO_WINDOW_RETRY_MS = 100;

// A start that cannot hold the single-instance event is no second start: it says why and ends with a failure.
// The log is not set up yet; the terminal or the desktop's session log shows the line. A runtime folder that is
// not the user's alone is named, with what the user can do about it.
BOOL CannotStart(const char* what) {
    const unsigned long error = static_cast<unsigned long>(win32::GetLastError());
    std::string problem;
    privatefiles::RuntimeFolder(&problem);
    std::fprintf(stderr, "velkaro-win: %s failed (error %lu)%s%s; the program does not start\n", what, error,
                 problem.empty() ? "" : ": ", problem.c_str());
    ui::PostQuitMessage(1);
    return FALSE;
}
}  // namespace

CVelkaroApp::CVelkaroApp() {
    // The program folder is not known yet (the log factory would fix it): the trace goes to the bare category.
    CommonLog::FunctionTrace trace("CVelkaroApp::CVelkaroApp", log4cpp::Category::getInstance("Velkaro"));
    m_dwRestartManagerSupportFlags = ui::AFX_RESTART_MANAGER_SUPPORT_RESTART;
}

CVelkaroApp::~CVelkaroApp() { m_wndOwner.DestroyWindow(); }

BOOL CVelkaroApp::StartSingleInstance() {
    if (HANDLE other = win32::OpenEventW(win32::EVENT_ALL_ACCESS, TRUE, INSTANCE_EVENT_NAME)) {
        win32::SetEvent(other);
        win32::CloseHandle(other);
        return FALSE;
    }
    HANDLE event = win32::CreateEventW(nullptr, TRUE, FALSE, INSTANCE_EVENT_NAME);
    if (!event) return CannotStart("the single-instance event");
    if (win32::GetLastError() == win32::ERROR_ALREADY_EXISTS) {
        win32::CloseHandle(event);
        return FALSE;
    }
    m_hInstanceEvent.store(event);
    m_pWatcher = ui::AfxBeginThread(SingleInstanceThread, this);
    if (!m_pWatcher) {
        m_hInstanceEvent.store(nullptr);
        win32::CloseHandle(event);
        return CannotStart("the single-instance watcher");
    }
    return TRUE;
}

void CVelkaroApp::StopSingleInstance() {
    HANDLE event = m_hInstanceEvent.exchange(nullptr);
    if (event) win32::SetEvent(event);
    if (m_pWatcher) {
        win32::WaitForSingleObject(m_pWatcher->m_hThread, win32::INFINITE);
        win32::CloseHandle(m_pWatcher->m_hThread);
        delete m_pWatcher;
        m_pWatcher = nullptr;
    }
    if (event) win32::CloseHandle(event);
}

void CVelkaroApp::BringMainWindowForward() {
    m_bForwardQueued.store(false);
    HANDLE event = m_hInstanceEvent.load();
    CWnd* main = GetAppMainWnd();
    if (!event || !main || !main->GetSafeHwnd()) return;
    // Also from above the top edge, where a restore alone would leave it out of sight.
    if (auto* window = dynamic_cast<CMainWindowDlg*>(main)) {
        window->ComeForward();
    } else {
        main->ShowWindow(SW_RESTORE);
        SetForegroundWindow(main->GetSafeHwnd());
    }
    win32::ResetEvent(event);
}

UINT SingleInstanceThread(void* param) {
    auto* app = static_cast<CVelkaroApp*>(param);
    VK_TRACE("SingleInstanceThread");
    for (HANDLE event = app->m_hInstanceEvent.load(); event; event = app->m_hInstanceEvent.load()) {
        if (win32::WaitForSingleObject(event, 3000) != win32::WAIT_OBJECT_0) continue;
        if (!app->m_hInstanceEvent.load()) break;
        // Windows are the GUI thread's: the request goes there; until a main window exists the event stays
        // set, and looking again after a pause keeps this loop from spinning on it.
        if (!app->m_bForwardQueued.exchange(true)) {
            if (!ui::QueueOnGuiThread([app] { app->BringMainWindowForward(); })) app->m_bForwardQueued.store(false);
        }
        win32::Sleep(NO_WINDOW_RETRY_MS);
    }
    return 0;
}

void CVelkaroApp::LoadLangCode() { ::LoadLangCode(*LangResManager::Instance()); }

void CVelkaroApp::LoadCrashdesk() {
    const std::wstring path = GetModuleDirW() + L"crashdesk_plugin.dll";
    hPluginEntry = win32::LoadLibraryW(path.c_str());
    if (!hPluginEntry) return;
    using GetInterface = ICrashdeskPlugin* (*)();
    auto get = reinterpret_cast<GetInterface>(win32::GetProcAddress(hPluginEntry, "GetPluginInterface"));
    m_pCrashdeskPlugin = get ? get() : nullptr;
    if (!m_pCrashdeskPlugin) {
        win32::FreeLibrary(hPluginEntry);
        hPluginEntry = nullptr;
        return;
    }
    m_pCrashdeskPlugin->Start();
    m_pCrashdeskPlugin->SetLanguage(LangResManager::Instance()->m_strCurLangCode == L"2052" ? L"zh_CN" : L"en");
    m_pCrashdeskPlugin->SetAppInfo(L"", L"TEST");
}

void CVelkaroApp::LoadDWMAPIDLL() {
    VK_TRACE("CVelkaroApp::LoadDWMAPIDLL");
    if (m_hDWMDll) return;
    m_hDWMDll = ui::AfxLoadLibrary(L"Dwmapi.dll");
    if (!m_hDWMDll) VK_LOG_ERROR("CVelkaroApp::LoadDWMAPIDLL", "AfxLoadLibrary Load Dwmapi.dll Erro ");
}

void CVelkaroApp::SetWin7AeroOpen(int open) {
    const char* op = "CVelkaroApp::SetWin7AeroOpen";
    VK_TRACE(op);
    if (!m_hDWMDll) {
        VK_LOG_ERROR(op, "m_hDWMDll is NULL ,Set Aero Open Fail");
        return;
    }
    using EnableComposition = long (*)(unsigned);
    auto enable = reinterpret_cast<EnableComposition>(win32::GetProcAddress(m_hDWMDll, "DwmEnableComposition"));
    if (!enable) {
        VK_LOG_ERROR(op, "GetProcAddress For DwmEnableComposition Erro");
        return;
    }
    if (enable(static_cast<unsigned>(open)) < 0) {
        VK_LOG_ERROR(op, (open == 1 ? "Open Aero Failed" : "Close Aero Failed"));
    } else {
        VK_LOG_INFO(op, (open == 1 ? "Open Aero Successed" : "Close Aero Successed"));
    }
}

ISkin* CVelkaroApp::LoadDUIRes(const wchar_t* form) {
    VK_TRACE("CVelkaroApp::LoadDUIRes");
    const std::wstring name = std::wstring(L"./Themes/") + (form ? form : L"");
    return ui::OpenSkinW((name + L".dui").c_str(), (name + L".skn").c_str(), 0, 0, 0);
}

BOOL CVelkaroApp::InitInstance() {
    const char* op = "CVelkaroApp::InitInstance";
    if (win32::SetPriorityClass(win32::GetCurrentProcess(), win32::HIGH_PRIORITY_CLASS)) {
        VK_LOG_INFO(op, "设置当前进程为最高优先级成功");
    } else {
        VK_LOG_INFO(op, "设置当前进程为最高优先级失败");
    }
    if (!StartSingleInstance()) return FALSE;
    // From here on the system's requests to end (a kill, Ctrl+C, the end of the session) take the road of Exit.
    ui::WatchQuitSignals([this](int signal) { QuitOnSignal(signal); });
    ui::WatchDisplayLoss([this] { EndOnDisplayLoss(); });

    LoadLangCode();
    LoadCrashdesk();
    if (chdir(WStringToUtf8(GetModuleDirW()).c_str()) != 0) VK_LOG_ERROR(op, "the program folder cannot be entered");
    CommonLog::LogFactory::Instance()->InitLog("Velkaro", "Velkaro.log", "log", "%d(%-5t)[%5p]<%1c>%m%n", 0);

    // The Windows program's own capture: its pictures with the pointer where it is, converted by the video engine.
    g_shareCapture.store(ShareCapture::kDataCapture);
    uc::model::VKClient* client = uc::model::VKClient::GetClient();
    client->Init(static_cast<tagPRODUCT_TYPE>(0));
    m_bClientStarted = true;
    g_nSystemVersion = client->getCurrentSystemVersion();
    if (g_nSystemVersion == 7) LoadDWMAPIDLL();

    ui::INITCOMMONCONTROLSEX controls{sizeof(ui::INITCOMMONCONTROLSEX), ui::ICC_WIN95_CLASSES};
    ui::InitCommonControlsEx(&controls);
    CWinApp::InitInstance();
    if (!ui::AfxSocketInit()) {
        StopSingleInstance();
        return FALSE;
    }
    ui::AfxEnableControlContainer();
    SetRegistryKey(L"Velkaro");

    m_pPresence = new CPresence();
    m_hSkin = LoadDUIRes(L"Main");

    // Asked to end before the window is up: nothing more starts.
    if (m_bQuitAsked) {
        StopSingleInstance();
        return FALSE;
    }
    if (!m_wndOwner.GetSafeHwnd() && !m_wndOwner.Create(nullptr)) return FALSE;
    auto* dlg = new CMainWindowDlg(&m_wndOwner);
    SetAppMainWnd(dlg);
    dlg->DoModal();

    if (m_wndOwner.GetSafeHwnd()) m_wndOwner.DestroyWindow();
    StopSingleInstance();
    SetAppMainWnd(nullptr);
    delete dlg;
    return FALSE;
}

void CVelkaroApp::QuitOnSignal(int signal) {
    if (m_bQuitAsked) return;
    m_bQuitAsked = true;
    if (auto* window = dynamic_cast<CMainWindowDlg*>(GetAppMainWnd()); window && window->GetSafeHwnd()) {
        window->ExitOnSignal(signal);
        return;
    }
    // Start-up is still under way (a dialog of its own may run): it ends where it is, with status 0.
    VK_LOG_INFO("CVelkaroApp::QuitOnSignal", "the system asks the program to end (signal " << signal
                                                 << ") during its start");
    ui::PostQuitMessage(0);
}

void CVelkaroApp::EndServiceClient() {
    if (!m_bClientStarted) return;
    m_bClientStarted = false;
    // The client's end ends the projection client too, its threads joined: they would otherwise run on into the
    // exit's teardown of the statics they use. The observers and the bridge's slots are gone by now: nothing
    // they report reaches a window.
    if (uc::model::VKClient* client = uc::model::VKClient::GetClient()) client->UnInit();
    VK_LOG_INFO("CVelkaroApp::ExitInstance", "the service client ended");
}

void CVelkaroApp::FreeCrashdesk() {
    if (!hPluginEntry) return;
    win32::FreeLibrary(hPluginEntry);
    hPluginEntry = nullptr;
    m_pCrashdeskPlugin = nullptr;
    VK_LOG_INFO("CVelkaroApp::ExitInstance", "FreeLibrary hPluginEntry finished.");
}

void CVelkaroApp::EndOnDisplayLoss() {
    VK_LOG_INFO("CVelkaroApp::EndOnDisplayLoss", "the display went away: the program ends");
    StopSingleInstance();
    FreeCrashdesk();
    EndServiceClient();
}

int CVelkaroApp::ExitInstance() {
    const char* op = "CVelkaroApp::ExitInstance";
    VK_TRACE(op);
    FreeCrashdesk();
    if (m_hDWMDll) {
        ui::AfxFreeLibrary(m_hDWMDll);
        m_hDWMDll = nullptr;
        VK_LOG_INFO(op, "FreeLibrary m_hDWMDll finished.");
    }
    delete m_pPresence;
    m_pPresence = nullptr;
    EndServiceClient();
    ui::FreeSkin();
    m_hSkin = nullptr;
    if (m_bRestartApp) {
        wchar_t path[MAX_PATH] = {};
        ui::GetModuleFileNameW(nullptr, path, MAX_PATH);
        VK_LOG_INFO(op, "StartProcess : " << WStringToUtf8(path));
        const std::wstring commandLine = L"\"" + std::wstring(path) + L"\" Logout";
        win32::STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = win32::STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_SHOWNORMAL;
        win32::PROCESS_INFORMATION info{};
        if (win32::CreateProcessW(nullptr, commandLine.c_str(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                  &info)) {
            win32::CloseHandle(info.hThread);
            win32::CloseHandle(info.hProcess);
        } else {
            VK_LOG_ERROR(op, "the program could not be started again, error " << win32::GetLastError());
        }
    }
    const int code = CWinApp::ExitInstance();
    ui::StopWatchingQuitSignals();
    return code;
}
