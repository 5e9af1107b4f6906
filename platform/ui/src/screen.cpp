// The primary screen (the screen capture's primary monitor on X11, Qt's elsewhere) and the watch of its changes,
// regions as QRegion, the tool style and the one-colour background.
#include "velkaro_ui/screen.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

#include <QDialog>
#include <QGuiApplication>
#include <QPalette>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

#include "internal.h"
#include "overlay.h"
#include "screen_capture/screen_capture.h"
#include "velkaro_ui/appkit/application.h"
#include "velkaro_ui/appkit/notification.h"
#include "velkaro_ui/desktop.h"
#include "velkaro_ui/window.h"

struct ui::HRGN__ {
    QRegion region;
};

namespace ui {

namespace {

// Far from the window table's numbers (which start at 0x10 and grow by 4) and from the special values.
const HWND kDesktopWindow = reinterpret_cast<HWND>(static_cast<intptr_t>(0x7FFFFFF1));

std::atomic<int64_t> g_sizeOverride{-1};  // width << 32 | height, or -1

QSize PrimarySize() { return detail::PrimaryMonitor().size(); }

// A monitor of the X screen in the toolkit's coordinates: a screen's place stays where the X server has it and its
// size is divided by the screen's scale.
QRect Logical(const sc_rect& m) {
    double scale = 1;
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->geometry().topLeft() == QPoint(m.x, m.y)) scale = screen->devicePixelRatio();
    }
    return QRect(m.x, m.y, static_cast<int>(std::lround(m.width / scale)), static_cast<int>(std::lround(m.height / scale)));
}

// Turns a burst of Qt's screen signals into one word to the windows.
class ScreenWatch : public QObject {
public:
    static constexpr const char* kName = "velkaro_screen_watch";

    explicit ScreenWatch(QGuiApplication* app) : QObject(app) {
        setObjectName(kName);
        connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
            Follow(screen);
            Changed();
        });
        connect(app, &QGuiApplication::screenRemoved, this, [this] { Changed(); });
        connect(app, &QGuiApplication::primaryScreenChanged, this, [this] { Changed(); });
        for (QScreen* screen : QGuiApplication::screens()) Follow(screen);
    }

private:
    void Follow(QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, [this] { Changed(); });
    }
    void Changed() {
        if (pending_) return;
        pending_ = true;
        QTimer::singleShot(0, this, [this] {
            pending_ = false;
            Tell();
        });
    }
    void Tell() {
        const QRect primary = detail::PrimaryMonitor();
        // As Windows tells every top-level window of a new display: bits per pixel, and the primary size.
        const LPARAM size = static_cast<LPARAM>((static_cast<uint32_t>(primary.height()) & 0xFFFF) << 16 |
                                                (static_cast<uint32_t>(primary.width()) & 0xFFFF));
        for (HWND hwnd : detail::TopLevelWindows()) PostMessage(hwnd, WM_DISPLAYCHANGE, 24, size);
        appkit::NotificationCenter::defaultCenter()->postNotification(
            appkit::ApplicationDidChangeScreenParametersNotification);
    }

    bool pending_ = false;
};

QWidget* TopLevel(HWND hwnd) {
    CWnd* wnd = FromHandle(hwnd);
    QWidget* w = wnd != nullptr ? wnd->GetWidget() : nullptr;
    return w != nullptr && w->isWindow() ? w : nullptr;
}

}  // namespace

QRect detail::PrimaryMonitor() {
    const int64_t forced = g_sizeOverride.load();
    if (forced >= 0) return QRect(0, 0, static_cast<int>(forced >> 32), static_cast<int>(forced & 0xFFFFFFFF));
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        // A connection of its own per question, which comes seldom: a display handle serves one thread at a time.
        if (sc_display* display = sc_open(nullptr, nullptr)) {
            sc_rect monitor{};
            const bool known = sc_primary_monitor(display, &monitor) == SC_OK;
            sc_close(display);
            if (known) return Logical(monitor);
        }
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->geometry() : QRect();
}

void detail::WatchScreens() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app != nullptr && app->findChild<QObject*>(ScreenWatch::kName, Qt::FindDirectChildrenOnly) == nullptr)
        new ScreenWatch(app);
}

BOOL SystemParametersInfoW(UINT action, UINT, void* param, UINT) {
    if (action != SPI_GETWORKAREA || param == nullptr) return FALSE;
    auto* rect = static_cast<RECT*>(param);
    QRect area;
    if (g_sizeOverride.load() >= 0) {
        area = QRect(QPoint(0, 0), PrimarySize());
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    if (area.width() <= 0 || area.height() <= 0) return FALSE;
    *rect = RECT{area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
    return TRUE;
}

int GetSystemMetrics(int index) {
    const QSize size = PrimarySize();
    if (size.width() <= 0 || size.height() <= 0) return 0;
    if (index == SM_CXSCREEN) return size.width();
    if (index == SM_CYSCREEN) return size.height();
    return 0;
}

namespace {

HMONITOR HandleOf(QScreen* screen) { return reinterpret_cast<HMONITOR>(screen); }

QScreen* ScreenOf(HMONITOR monitor) {
    for (QScreen* screen : QGuiApplication::screens()) {
        if (HandleOf(screen) == monitor) return screen;
    }
    return nullptr;
}

// How far the point lies outside the rectangle (0 inside), squared.
int64_t DistanceSquared(const QRect& r, const QPoint& p) {
    const int64_t dx = p.x() < r.left() ? r.left() - p.x() : p.x() > r.right() ? p.x() - r.right() : 0;
    const int64_t dy = p.y() < r.top() ? r.top() - p.y() : p.y() > r.bottom() ? p.y() - r.bottom() : 0;
    return dx * dx + dy * dy;
}

HMONITOR Fallback(const QPoint& p, DWORD flags) {
    if (flags == MONITOR_DEFAULTTOPRIMARY) return HandleOf(QGuiApplication::primaryScreen());
    if (flags != MONITOR_DEFAULTTONEAREST) return nullptr;
    QScreen* nearest = nullptr;
    int64_t best = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const int64_t d = DistanceSquared(screen->geometry(), p);
        if (!nearest || d < best) {
            nearest = screen;
            best = d;
        }
    }
    return HandleOf(nearest);
}

RECT ToRect(const QRect& r) { return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

// The desktop's work area as the window manager tells it (EWMH _NET_WORKAREA of the first desktop, the screen less
// its panels), read afresh: the toolkit does not cut it out of every monitor it knows. Empty off X11 or without one.
QRect EwmhWorkArea() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return QRect();
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (c == nullptr) return QRect();
    const xcb_atom_t atom = detail::InternAtom(c, "_NET_WORKAREA", true);
    if (atom == XCB_ATOM_NONE) return QRect();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom, XCB_ATOM_CARDINAL, 0, 4), nullptr);
    QRect area;
    if (r != nullptr && r->format == 32 && xcb_get_property_value_length(r) >= 16) {
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
        area = QRect(static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3]));
    }
    std::free(r);
    return area;
}

}  // namespace

HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
    const QPoint p(point.x, point.y);
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->geometry().contains(p)) return HandleOf(screen);
    }
    return Fallback(p, flags);
}

namespace {
// The monitor that holds most of a place; by flags for one that lies on none.
HMONITOR MonitorOfPlace(const QRect& place, DWORD flags) {
    QScreen* most = nullptr;
    int64_t area = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect shared = screen->geometry() & place;
        const int64_t a = shared.isEmpty() ? 0 : static_cast<int64_t>(shared.width()) * shared.height();
        if (a > area) {
            most = screen;
            area = a;
        }
    }
    return most != nullptr ? HandleOf(most) : Fallback(place.center(), flags);
}
}  // namespace

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
    CWnd* wnd = FromHandle(hwnd);
    QWidget* w = wnd != nullptr && wnd->GetWidget() != nullptr ? wnd->GetWidget()->window() : nullptr;
    if (w == nullptr) return nullptr;
    // Shown in part below the top edge it is still on the monitor of its whole place.
    return MonitorOfPlace(detail::PlacedRect(w), flags);
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info) {
    if (info == nullptr || info->cbSize < sizeof(MONITORINFO)) return FALSE;
    QScreen* screen = ScreenOf(monitor);
    if (screen == nullptr) return FALSE;
    const bool primary = screen == QGuiApplication::primaryScreen();
    QRect whole = screen->geometry(), work = screen->availableGeometry();
    // The part of the desktop's work area on this monitor (a panel along another monitor's edge takes nothing of it).
    if (const QRect ewmh = EwmhWorkArea(); ewmh.isValid() && (work & ewmh).isValid()) work &= ewmh;
    if (primary && g_sizeOverride.load() >= 0) whole = work = QRect(QPoint(0, 0), PrimarySize());
    info->rcMonitor = ToRect(whole);
    info->rcWork = ToRect(work.isValid() ? work : whole);
    info->dwFlags = primary ? MONITORINFOF_PRIMARY : 0;
    return TRUE;
}

namespace {
BOOL WorkAreaOf(HMONITOR monitor, RECT* rect) {
    if (rect == nullptr) return FALSE;
    *rect = RECT{0, 0, 0, 0};
    MONITORINFO info{sizeof(MONITORINFO), {}, {}, 0};
    if (!GetMonitorInfoW(monitor, &info)) return FALSE;
    *rect = info.rcWork;
    return TRUE;
}
}  // namespace

bool TitleBarReachable(int x, int y, int width) {
    // The bar's height, and how much of it (up to the whole) a hand needs to grab it.
    constexpr int kTitleHeight = 40;
    constexpr int kVisibleTitle = 100;
    const QRect title(x, y, width, kTitleHeight);
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect shown = title & screen->availableGeometry();
        if (shown.width() >= std::min(kVisibleTitle, width) && shown.height() > 0) return true;
    }
    return false;
}

QRect detail::WorkAreaOf(const QRect& place) {
    MONITORINFO info{sizeof(MONITORINFO), {}, {}, 0};
    if (!GetMonitorInfoW(MonitorOfPlace(place, MONITOR_DEFAULTTONEAREST), &info)) return QRect();
    const RECT& r = info.rcWork;
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

BOOL GetWorkAreaOfWindow(HWND hwnd, RECT* rect) { return WorkAreaOf(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), rect); }

BOOL GetWorkAreaAtPoint(POINT point, RECT* rect) {
    return WorkAreaOf(MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST), rect);
}

HWND GetDesktopWindow() { return kDesktopWindow; }

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    if (rect == nullptr) return FALSE;
    *rect = RECT{0, 0, 0, 0};
    if (hwnd == kDesktopWindow) {
        const int cx = GetSystemMetrics(SM_CXSCREEN);
        const int cy = GetSystemMetrics(SM_CYSCREEN);
        if (cx == 0 || cy == 0) return FALSE;
        *rect = RECT{0, 0, cx, cy};
        return TRUE;
    }
    CWnd* wnd = FromHandle(hwnd);
    QWidget* w = wnd != nullptr ? wnd->GetWidget() : nullptr;
    if (w == nullptr) return FALSE;
    *rect = RECT{0, 0, w->width(), w->height()};
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    if (rect == nullptr) return FALSE;
    *rect = RECT{0, 0, 0, 0};
    if (hwnd == kDesktopWindow) {
        const QRect m = detail::PrimaryMonitor();
        if (m.width() <= 0 || m.height() <= 0) return FALSE;
        *rect = RECT{m.left(), m.top(), m.left() + m.width(), m.top() + m.height()};
        return TRUE;
    }
    CWnd* wnd = FromHandle(hwnd);
    if (wnd == nullptr || wnd->GetWidget() == nullptr) return FALSE;
    wnd->GetWindowRect(rect);
    return TRUE;
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    auto* r = new HRGN__;
    if (right > left && bottom > top) r->region = QRegion(left, top, right - left, bottom - top);
    return r;
}

int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
    if (dest == nullptr || a == nullptr || b == nullptr) return ERROR;
    switch (mode) {
    case RGN_AND: dest->region = a->region.intersected(b->region); break;
    case RGN_OR: dest->region = a->region.united(b->region); break;
    case RGN_XOR: dest->region = a->region.xored(b->region); break;
    case RGN_DIFF: dest->region = a->region.subtracted(b->region); break;
    default: return ERROR;
    }
    if (dest->region.isEmpty()) return NULLREGION;
    return dest->region.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

BOOL DeleteRgn(HRGN region) {
    if (region == nullptr) return FALSE;
    delete region;
    return TRUE;
}

bool PtInRegion(HRGN region, int x, int y) { return region != nullptr && region->region.contains(QPoint(x, y)); }

BOOL SetWindowRgn(HWND hwnd, HRGN region, BOOL) {
    CWnd* wnd = FromHandle(hwnd);
    QWidget* w = wnd != nullptr ? wnd->GetWidget() : nullptr;
    if (w == nullptr) return FALSE;
    if (region == nullptr) {
        w->clearMask();
    } else {
        // Nothing of a window with an empty region shows; Qt reads an empty mask as none, so a pixel
        // outside the window stands for it.
        w->setMask(region->region.isEmpty() ? QRegion(-1, -1, 1, 1) : region->region);
        delete region;  // the window keeps its own copy
    }
    return TRUE;
}

HRGN GetWindowRgnCopy(HWND hwnd) {
    CWnd* wnd = FromHandle(hwnd);
    QWidget* w = wnd != nullptr ? wnd->GetWidget() : nullptr;
    if (w == nullptr || w->mask().isEmpty()) return nullptr;
    auto* r = new HRGN__;
    r->region = w->mask().intersected(QRect(0, 0, w->width(), w->height()));
    return r;
}

namespace {
constexpr const char* kStyleProperty = "velkaro_style_ex";
constexpr DWORD kStyles = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_TRANSPARENT | WS_EX_NOACTIVATE;
}  // namespace

BOOL ModifyStyleEx(HWND hwnd, DWORD remove, DWORD add) {
    QWidget* w = TopLevel(hwnd);
    if (w == nullptr || ((remove | add) & ~kStyles) != 0) return FALSE;
    const DWORD style = (GetStyleEx(hwnd) & ~remove) | add;
    Qt::WindowFlags flags = w->windowFlags();
    // Qt::Tool shares its bit with Qt::Dialog (Tool = Popup | Dialog): the window type is set as a whole.
    const Qt::WindowType plain = qobject_cast<QDialog*>(w) != nullptr ? Qt::Dialog : Qt::Window;
    flags &= ~Qt::WindowType_Mask;
    if ((style & WS_EX_TOOLWINDOW) != 0) {
        flags |= Qt::Tool | Qt::FramelessWindowHint;
    } else {
        flags |= plain;
    }
    flags.setFlag(Qt::WindowStaysOnTopHint, (style & WS_EX_TOPMOST) != 0);
    const bool through = (style & WS_EX_TRANSPARENT) != 0;
    const bool noFocus = through || (style & WS_EX_NOACTIVATE) != 0;
    flags.setFlag(Qt::WindowTransparentForInput, through);
    // A window manager would frame it, focus it and close it on Alt+F4: none of that fits a window the user
    // cannot reach.
    flags.setFlag(Qt::X11BypassWindowManagerHint, through);
    flags.setFlag(Qt::WindowDoesNotAcceptFocus, noFocus);
    w->setAttribute(Qt::WA_ShowWithoutActivating, noFocus);
    w->setProperty(kStyleProperty, static_cast<uint>(style & (WS_EX_TRANSPARENT | WS_EX_NOACTIVATE)));
    if (flags != w->windowFlags()) {
        // Changing a window's flags hides it; show it again as it was.
        const bool visible = w->isVisible();
        w->setWindowFlags(flags);
        if (visible) w->show();
    }
    detail::FollowStacking(w);
    detail::KeepOffTaskbar(w, (style & WS_EX_TOOLWINDOW) != 0);
    return TRUE;
}

DWORD GetStyleEx(HWND hwnd) {
    QWidget* w = TopLevel(hwnd);
    if (w == nullptr) return 0;
    DWORD style = static_cast<DWORD>(w->property(kStyleProperty).toUInt());
    if (w->windowType() == Qt::Tool) style |= WS_EX_TOOLWINDOW;
    if (w->windowFlags() & Qt::WindowStaysOnTopHint) style |= WS_EX_TOPMOST;
    return style;
}

BOOL SetWindowDisplayAffinity(HWND hwnd, DWORD affinity) {
    QWidget* w = TopLevel(hwnd);
    if (w == nullptr || (affinity != WDA_NONE && affinity != WDA_EXCLUDEFROMCAPTURE)) return FALSE;
    detail::KeepOutOfCapture(w, affinity == WDA_EXCLUDEFROMCAPTURE);
    return TRUE;
}

BOOL GetWindowDisplayAffinity(HWND hwnd, DWORD* affinity) {
    QWidget* w = TopLevel(hwnd);
    if (w == nullptr || affinity == nullptr) return FALSE;
    *affinity = detail::KeptOutOfCapture(w) ? WDA_EXCLUDEFROMCAPTURE : WDA_NONE;
    return TRUE;
}

BOOL FillWindow(HWND hwnd, COLORREF colour) {
    CWnd* wnd = FromHandle(hwnd);
    QWidget* w = wnd != nullptr ? wnd->GetWidget() : nullptr;
    if (w == nullptr) return FALSE;
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF));
    w->setPalette(palette);
    w->setAutoFillBackground(true);
    w->update();
    return TRUE;
}

void SetScreenSizeOverride(int cx, int cy) {
    g_sizeOverride = cx < 0 || cy < 0 ? -1 : (static_cast<int64_t>(cx) << 32) | static_cast<int64_t>(cy);
}

}  // namespace ui
