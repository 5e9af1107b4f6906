// Test support for the UI layer's windows.
#include "velkaro_ui_testing/ui_testing.h"

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>

#include <unistd.h>

#include <gtest/gtest.h>

#include "velkaro_ui/desktop.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace ui::testing {

namespace {

// Drives dialogs, controls and desktop events for tests, with one shared State behind it. App
// prepares the environment, creates the application and installs the hooks, so it has to run
// before the first dialog opens. Each modal start then reaches onModalStart, which queues the
// registered responder and a watchdog as timers. Only the URL list is locked; responders, timeout
// and handler are read and written without a lock, so set them on the thread that runs the
// dialogs.
struct State {
    std::map<std::string, std::function<void(CDialog&)>> responders;
    // Read when a dialog starts, so a change leaves watchdogs that are already armed as they were.
    int timeoutMs = 3000;
    std::function<void(const std::string&)> unanswered;
    std::mutex urlsMutex;
    std::vector<std::wstring> openedUrls;
};

State& state() {
    static State s;
    return s;
}

void onModalStart(CDialog& dlg) {
    State& s = state();
    QWidget* w = dlg.GetWidget();
    std::string cls = dlg.GetRuntimeClassName();
    QPointer<QWidget> guard(w);
    // The timers keep the handle, not the dialog's address: the lookup when they fire yields null
    // if the dialog has gone.
    HWND h = dlg.GetSafeHwnd();
    auto it = s.responders.find(cls);
    if (it != s.responders.end()) {
        // A copy, so replacing or clearing the responder before the timer fires does not affect
        // this dialog.
        auto responder = it->second;
        // A zero delay defers the responder to the event loop; called directly, it would run
        // inside the start hook. With w as context, Qt drops the timer if the widget is destroyed.
        QTimer::singleShot(0, w, [responder, h] {
            if (auto* d = dynamic_cast<CDialog*>(FromHandle(h))) responder(*d);
        });
    }
    // Armed even when a responder exists, since that may fail to end the dialog.
    QTimer::singleShot(s.timeoutMs, w, [cls, h] {
        auto* d = dynamic_cast<CDialog*>(FromHandle(h));
        if (!d || !d->IsModalRunning()) return;
        if (state().unanswered) {
            state().unanswered(cls);
        } else {
            ADD_FAILURE() << "modal dialog " << cls << " was not answered";
        }
        d->EndDialog(-1);
    });
}

}  // namespace

void App() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // A socket that cannot exist: the desktop's real sleeps and locks never reach a test.
        setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/velkaro-no-system-bus", 1);
        // Qt chooses its platform plugin while the application is constructed, so the environment
        // must be set by now.
        EnsureApplication();
    });
    // From here on, steps repeat on every call: a tray switched off by an earlier test is back,
    // while responders, timeout and recorded URLs stay.
    SetModalHooks(ModalHooks{onModalStart});
    // Clicks on the tray icon are the test's own (ClickTray): its desktop has a tray.
    SetDesktopTrayForTesting(1);
    // No test starts the user's browser.
    SetUrlOpener([](const std::wstring& url) {
        std::lock_guard<std::mutex> lock(state().urlsMutex);
        state().openedUrls.push_back(url);
        return true;
    });
}

std::vector<std::wstring> OpenedUrls() {
    std::lock_guard<std::mutex> lock(state().urlsMutex);
    return state().openedUrls;
}

void ClearOpenedUrls() {
    std::lock_guard<std::mutex> lock(state().urlsMutex);
    state().openedUrls.clear();
}

void SetResponder(const std::string& className, std::function<void(CDialog&)> responder) {
    state().responders[className] = std::move(responder);
}

void ClearResponders() { state().responders.clear(); }
void SetModalTimeout(int timeoutMs) { state().timeoutMs = timeoutMs; }
// An empty handler restores the GoogleTest failure.
void SetUnansweredHandler(std::function<void(const std::string&)> handler) { state().unanswered = std::move(handler); }

QWidget* FindWidget(CWnd& wnd, const wchar_t* name) {
    QWidget* root = wnd.GetWidget();
    if (!root || !name) return nullptr;
    QString n = QString::fromWCharArray(name);
    std::deque<QWidget*> queue{root};
    while (!queue.empty()) {
        QWidget* w = queue.front();
        queue.pop_front();
        // The shallowest match wins: if child A contains "ok" and its later sibling B is itself
        // named "ok", B is returned.
        if (w != root && w->objectName() == n) return w;
        for (QObject* o : w->children()) {
            // Layouts and other non-widget children are skipped, which also makes the cast valid.
            if (o->isWidgetType()) queue.push_back(static_cast<QWidget*>(o));
        }
    }
    return nullptr;
}

bool Click(CWnd& wnd, const wchar_t* name) {
    QWidget* w = FindWidget(wnd, name);
    if (!w) return false;
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
    return true;
}

bool Type(CWnd& wnd, const wchar_t* name, const std::wstring& text) {
    QWidget* w = FindWidget(wnd, name);
    if (!w) return false;
    QTest::keyClicks(w, QString::fromStdWString(text));
    return true;
}

std::string Screenshot(CWnd& wnd, const std::string& view) {
    QWidget* w = wnd.GetWidget();
    if (!w) return "";
    return ScreenshotWidget(w, std::string(wnd.GetRuntimeClassName()) + (view.empty() ? "" : "-" + view));
}

std::string ScreenshotWidget(QWidget* w, const std::string& name) {
    if (!w) return "";
    const char* build = std::getenv("VELKARO_BUILD_DIR");
    std::filesystem::path dir = std::filesystem::path(build && *build ? build : ".") / "screenshots";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const std::filesystem::path path = dir / (name + ".png");
    // Written aside and renamed into place: a reader, or another test process saving the same view, never meets a
    // half-written picture.
    std::filesystem::path aside = path;
    // For process 4711, Main.png is first written as Main.png.4711.tmp; that suffix names no image
    // format, so save is told PNG explicitly.
    aside += "." + std::to_string(::getpid()) + ".tmp";
    if (!w->grab().save(QString::fromStdString(aside.string()), "PNG")) return "";
    std::filesystem::rename(aside, path, ec);
    if (ec) {
        std::filesystem::remove(aside, ec);
        return "";
    }
    return path.string();
}

void PointerEnter(QWidget* w, int x, int y) {
    const QPointF p(x, y);
    QEnterEvent e(p, w->mapTo(w->window(), p), w->mapToGlobal(p));
    QCoreApplication::sendEvent(w, &e);
}

void PointerMove(QWidget* w, int x, int y) {
    const QPointF p(x, y);
    // With no button held, Qt delivers this move only to a widget that has mouse tracking on.
    QMouseEvent e(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

void PointerLeave(QWidget* w) {
    QEvent e(QEvent::Leave);
    QCoreApplication::sendEvent(w, &e);
}

// The ui:: qualifier is essential: without it the function would call itself.
std::vector<TrayOperation> TrayHistory() { return ui::TrayHistory(); }
void ClearTrayHistory() { ui::ClearTrayHistory(); }
bool FindTrayIcon(HWND hwnd, UINT id, TrayIconRecord* out) { return ui::FindTrayIcon(hwnd, id, out); }
bool ClickTray(HWND hwnd, UINT id, TrayActivation how) { return ActivateTrayIcon(hwnd, id, how); }
void SetDesktopTray(bool present) { SetDesktopTrayForTesting(present ? 1 : 0); }

void InjectPrepareForSleep(bool start) { DeliverPrepareForSleep(start); }
void InjectSessionLock() { DeliverSessionLock(true); }
void InjectSessionUnlock() { DeliverSessionLock(false); }
// The override has three states: 1 locked, 0 unlocked, -1 none.
void InjectLockedHint(bool locked) { SetLockedHintOverride(locked ? 1 : 0); }
void ClearLockedHint() { SetLockedHintOverride(-1); }

}  // namespace ui::testing
