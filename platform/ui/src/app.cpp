// The application object over the QApplication and the Win32 layer's threads and libraries.
#include "velkaro_ui/app.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <cstdio>
#include <cwchar>
#include <mutex>

#include "quitsignals/quit_signals.h"
#include "velkaro_ui/window.h"

namespace ui {

namespace {
std::atomic<CWinApp*> g_app{nullptr};
// GUI thread only: the watch of the quit signals' pipe, owned by the application (gone with it), and what it runs.
QPointer<QSocketNotifier> g_quitNotifier;
std::function<void(int)> g_onQuit;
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

bool WatchQuitSignals(std::function<void(int)> onQuit) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !IsGuiThread()) return false;
    const int fd = quitsignals::Catch();
    if (fd < 0) return false;
    g_onQuit = std::move(onQuit);
    if (!g_quitNotifier) {
        g_quitNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, app);
        QObject::connect(g_quitNotifier.data(), &QSocketNotifier::activated, [] {
            const int signal = quitsignals::Take();
            // A copy runs: onQuit may replace itself or stop the watch.
            const std::function<void(int)> run = g_onQuit;
            if (signal != 0 && run) run(signal);
        });
    }
    return true;
}

void StopWatchingQuitSignals() {
    quitsignals::Release();
    delete g_quitNotifier.data();
    quitsignals::Take();
    g_onQuit = nullptr;
}

namespace {

std::mutex g_displayLossMutex;
std::function<void()> g_onDisplayLoss;
// What handled the toolkit's messages before: they go on there.
std::atomic<QtMessageHandler> g_toolkitMessages{nullptr};
std::atomic<bool> g_displayLost{false};

// The toolkit tells of the loss only in the warning it gives right before it ends the process: "The X11
// connection broke" (its own reading of the connection, and the X library's I/O error).
void watchMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message.startsWith(QLatin1String("The X11 connection broke")) &&
        !g_displayLost.exchange(true)) {
        std::function<void()> run;
        {
            std::lock_guard<std::mutex> lock(g_displayLossMutex);
            run = g_onDisplayLoss;
        }
        if (run) run();
    }
    // One that comes while the watch is being put in place goes where the toolkit writes its own.
    if (const QtMessageHandler next = g_toolkitMessages.load()) {
        next(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    }
}

}  // namespace

void WatchDisplayLoss(std::function<void()> onLoss) {
    std::lock_guard<std::mutex> lock(g_displayLossMutex);
    g_onDisplayLoss = std::move(onLoss);
    if (!g_toolkitMessages.load()) g_toolkitMessages.store(qInstallMessageHandler(watchMessages));
}

}  // namespace ui
