// The application object over the QApplication and the Win32 layer's threads and libraries.
#include "velkaro_ui/app.h"

#include <atomic>
#include <cwchar>

#include "velkaro_ui/window.h"

namespace ui {

namespace {
std::atomic<CWinApp*> g_app{nullptr};
}  // namespace

CWinApp::CWinApp(const wchar_t*) {
    CWinApp* none = nullptr;
    g_app.compare_exchange_strong(none, this);
}

CWinApp::~CWinApp() {
    CWinApp* self = this;
    g_app.compare_exchange_strong(self, nullptr);
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::Run() {
    RunMessageLoop();
    return ExitInstance();
}

int CWinApp::ExitInstance() {
    int code = 0;
    return IsQuitPosted(&code) ? code : 0;
}

void CWinApp::SetRegistryKey(const wchar_t* key) {
    std::wcsncpy(registryKey_, key ? key : L"", sizeof registryKey_ / sizeof registryKey_[0] - 1);
}

const wchar_t* CWinApp::GetRegistryKey() const { return registryKey_; }

CWinApp* AfxGetApp() { return g_app.load(); }

int AfxWinMain() {
    CWinApp* app = AfxGetApp();
    if (!app || !EnsureApplication()) return -1;
    if (!app->InitInstance()) return app->ExitInstance();
    return app->Run();
}

CWinThread* AfxBeginThread(AFX_THREADPROC proc, void* param, int, UINT, DWORD flags, void*) {
    if (!proc) return nullptr;
    auto* thread = new CWinThread;
    unsigned id = 0;
    // The layer's start routine returns unsigned; the framework's returns UINT: the same type here.
    const uintptr_t handle = win32::_beginthreadex(nullptr, 0, proc, param, flags, &id);
    if (handle == 0) {
        delete thread;
        return nullptr;
    }
    thread->m_hThread = reinterpret_cast<HANDLE>(handle);
    thread->m_nThreadID = id;
    return thread;
}

win32::HMODULE AfxLoadLibrary(const wchar_t* name) { return win32::LoadLibraryW(name); }

BOOL AfxFreeLibrary(win32::HMODULE module) { return win32::FreeLibrary(module); }

BOOL AfxSocketInit() { return TRUE; }

void AfxEnableControlContainer() {}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) { return init ? TRUE : FALSE; }

}  // namespace ui
