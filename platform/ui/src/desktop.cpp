// Window stacking and the desktop's URL opener.
#include "velkaro_ui/desktop.h"

#include <mutex>

#include <QDesktopServices>
#include <QString>
#include <QUrl>
#include <QWidget>

#include "overlay.h"
#include "velkaro_ui/window.h"

namespace ui {

namespace {
std::mutex g_openerMutex;
std::function<bool(const std::wstring&)>& opener() {
    static std::function<bool(const std::wstring&)> f;
    return f;
}
}  // namespace

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    CWnd* wnd = FromHandle(hwnd);
    QWidget* w = wnd ? wnd->GetWidget() : nullptr;
    if (!w || !w->isWindow()) return FALSE;
    if (flags & SWP_NOZORDER) insertAfter = nullptr;
    if (insertAfter != nullptr && insertAfter != HWND_TOPMOST && insertAfter != HWND_NOTOPMOST) return FALSE;
    const bool top = insertAfter == HWND_TOPMOST;
    if (insertAfter != nullptr && top != static_cast<bool>(w->windowFlags() & Qt::WindowStaysOnTopHint)) {
        // Changing a window's flags hides it; show it again as it was.
        bool visible = w->isVisible();
        w->setWindowFlag(Qt::WindowStaysOnTopHint, top);
        if (visible) w->show();
        detail::FollowStacking(w);
    }
    if (!(flags & SWP_NOMOVE)) w->move(x, y);
    if (!(flags & SWP_NOSIZE)) {
        // A window the skin gave a fixed size takes the new one as its fixed size.
        if (w->minimumSize() == w->maximumSize()) {
            w->setFixedSize(cx, cy);
        } else {
            w->resize(cx, cy);
        }
    }
    if (flags & SWP_SHOWWINDOW) {
        // A window that never takes the focus stays so whatever the flags.
        if (!w->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus))
            w->setAttribute(Qt::WA_ShowWithoutActivating, (flags & SWP_NOACTIVATE) != 0);
        w->show();
        // Shown last, it is on top: where it is kept there, that is what it asked.
        if (top) w->raise();
    }
    return TRUE;
}

BOOL SetForegroundWindow(HWND hwnd) {
    CWnd* wnd = FromHandle(hwnd);
    QWidget* w = wnd ? wnd->GetWidget() : nullptr;
    if (!w) return FALSE;
    w->window()->raise();
    w->window()->activateWindow();
    return TRUE;
}

BOOL OpenUrl(const wchar_t* url) {
    if (!url || !*url) return FALSE;
    std::function<bool(const std::wstring&)> f;
    {
        std::lock_guard<std::mutex> lock(g_openerMutex);
        f = opener();
    }
    if (f) return f(url) ? TRUE : FALSE;
    return QDesktopServices::openUrl(QUrl(QString::fromWCharArray(url), QUrl::StrictMode)) ? TRUE : FALSE;
}

void SetUrlOpener(std::function<bool(const std::wstring&)> f) {
    std::lock_guard<std::mutex> lock(g_openerMutex);
    opener() = std::move(f);
}

}  // namespace ui
