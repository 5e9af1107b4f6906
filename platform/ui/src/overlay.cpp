// Windows that lie over the desktop for the user's eyes alone: kept above every other window on X11 (a window
// the window manager does not stack has only its own restacking), and left out of the screen capture; tool
// windows that no taskbar lists; and every window read by a picture of the screen as the screen shows it.
#include "overlay.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "internal.h"
#include "screen_capture/screen_capture.h"

namespace ui::detail {

namespace {

bool OnX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

xcb_connection_t* Connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Watches the root's children: when one is mapped or restacked, the windows kept above go back on top.
class AboveKeeper : public QObject, public QAbstractNativeEventFilter {
public:
    static AboveKeeper* instance() {
        static AboveKeeper* keeper = new AboveKeeper;
        return keeper;
    }

    void Keep(QWidget* w, bool on) {
        windows_.erase(std::remove_if(windows_.begin(), windows_.end(),
                                      [&](const QPointer<QWidget>& p) { return p.isNull() || p == w; }),
                       windows_.end());
        if (on) {
            windows_.push_back(w);
            Watch();
            Restack();
        }
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (windows_.empty() || type != "xcb_generic_event_t") return false;
        const auto* e = static_cast<const xcb_generic_event_t*>(message);
        xcb_window_t changed = XCB_NONE;
        switch (e->response_type & 0x7f) {
            case XCB_MAP_NOTIFY: {
                const auto* m = reinterpret_cast<const xcb_map_notify_event_t*>(e);
                if (m->event == root_) changed = m->window;
                break;
            }
            case XCB_CONFIGURE_NOTIFY: {
                const auto* c = reinterpret_cast<const xcb_configure_notify_event_t*>(e);
                if (c->event == root_) changed = c->window;
                break;
            }
            default: break;
        }
        if (changed == XCB_NONE || Ours(changed)) return false;
        // One restack for a burst of changes.
        if (!pending_) {
            pending_ = true;
            QTimer::singleShot(0, this, [this] { Restack(); });
        }
        return false;
    }

private:
    bool Ours(xcb_window_t w) const {
        return std::any_of(windows_.begin(), windows_.end(), [&](const QPointer<QWidget>& p) {
            return !p.isNull() && static_cast<xcb_window_t>(p->internalWinId()) == w;
        });
    }

    void Watch() {
        if (watching_) return;
        xcb_connection_t* c = Connection();
        if (c == nullptr) return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        // Added to what the toolkit already selects on the root, never in its place.
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root_), nullptr);
        const uint32_t mask = (a ? a->your_event_mask : 0) | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        std::free(a);
        xcb_change_window_attributes(c, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c);
        QCoreApplication::instance()->installNativeEventFilter(this);
        watching_ = true;
    }

    void Restack() {
        pending_ = false;
        xcb_connection_t* c = Connection();
        if (c == nullptr) return;
        // Two programs that each keep a window on top would raise theirs in turn for ever: a burst of restacks
        // is given a pause.
        const auto now = std::chrono::steady_clock::now();
        if (now - burstStart_ > std::chrono::seconds(1)) {
            burstStart_ = now;
            burst_ = 0;
        }
        if (++burst_ > 20) {
            if (!pending_) {
                pending_ = true;
                QTimer::singleShot(1000, this, [this] { Restack(); });
            }
            return;
        }
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        for (const QPointer<QWidget>& p : windows_) {
            if (p.isNull() || !p->isVisible() || p->internalWinId() == 0) continue;
            xcb_configure_window(c, static_cast<xcb_window_t>(p->internalWinId()), XCB_CONFIG_WINDOW_STACK_MODE, &above);
        }
        xcb_flush(c);
    }

    std::vector<QPointer<QWidget>> windows_;
    xcb_window_t root_ = XCB_NONE;
    bool watching_ = false;
    bool pending_ = false;
    std::chrono::steady_clock::time_point burstStart_{};
    int burst_ = 0;
};

// Follows one widget's native window for the capture's list: the toolkit makes a new one when the window's
// flags change.
class CaptureExclusion : public QObject {
public:
    explicit CaptureExclusion(QWidget* w) : QObject(w), widget_(w) {
        w->installEventFilter(this);
        Follow();
    }
    ~CaptureExclusion() override {
        if (id_ != 0) sc_let_in(id_);
    }

    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::WinIdChange || e->type() == QEvent::Show) Follow();
        return false;
    }

private:
    void Follow() {
        // Only an X11 window's id means something to the capture (an offscreen one is a number of Qt's).
        const auto id = OnX11() ? static_cast<uint32_t>(widget_->internalWinId()) : 0u;
        if (id == id_) return;
        if (id_ != 0) sc_let_in(id_);
        id_ = id;
        if (id_ != 0) sc_keep_out(id_);
    }

    QWidget* widget_;
    uint32_t id_ = 0;
};

constexpr const char* kExclusionName = "velkaro_capture_exclusion";

// Marks one widget's native window as one that no taskbar or pager lists, each time it is about to be mapped: a
// window manager drops a window's states when it is withdrawn, and the toolkit keeps the states it finds on a
// window it maps. A taskbar lists a utility window transient for a window it does not list (the toolkit's hidden
// leader window, for one shown before its owner), so the state is the one sure way.
class TaskbarExclusion : public QObject {
public:
    explicit TaskbarExclusion(QWidget* w) : QObject(w), widget_(w) { w->installEventFilter(this); }

    bool eventFilter(QObject*, QEvent* e) override {
        // Sent before the window is mapped.
        if (e->type() == QEvent::Show) Mark();
        return false;
    }

private:
    void Mark() {
        xcb_connection_t* c = OnX11() ? Connection() : nullptr;
        const auto id = static_cast<xcb_window_t>(widget_->internalWinId());
        if (c == nullptr || id == 0) return;
        const xcb_atom_t state = InternAtom(c, "_NET_WM_STATE", false);
        std::vector<xcb_atom_t> atoms;
        xcb_get_property_reply_t* r =
            xcb_get_property_reply(c, xcb_get_property(c, 0, id, state, XCB_ATOM_ATOM, 0, 1024), nullptr);
        if (r && r->format == 32 && r->type == XCB_ATOM_ATOM) {
            const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(r));
            atoms.assign(data, data + xcb_get_property_value_length(r) / 4);
        }
        std::free(r);
        bool added = false;
        for (const char* name : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
            const xcb_atom_t a = InternAtom(c, name, false);
            if (a != XCB_ATOM_NONE && std::find(atoms.begin(), atoms.end(), a) == atoms.end()) {
                atoms.push_back(a);
                added = true;
            }
        }
        if (!added) return;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, static_cast<uint32_t>(atoms.size()),
                            atoms.data());
        xcb_flush(c);
    }

    QWidget* widget_;
};

constexpr const char* kTaskbarExclusionName = "velkaro_taskbar_exclusion";

// The toolkit gives its windows a colormap of their own, also those of the screen's own visual. A picture of the
// whole screen that reads each window of a colormap other than the screen's by itself (xwd's) then shows a window
// over another of the program as a black box: a window of the screen's visual takes the screen's default
// colormap, before it is mapped. One of another visual (a translucent one) keeps the toolkit's, which it needs.
class ScreenColormap : public QObject {
public:
    static constexpr const char* kName = "velkaro_screen_colormap";
    explicit ScreenColormap(QObject* app) : QObject(app) {
        setObjectName(QLatin1String(kName));
        app->installEventFilter(this);
    }

    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::PlatformSurface ||
            static_cast<QPlatformSurfaceEvent*>(e)->surfaceEventType() != QPlatformSurfaceEvent::SurfaceCreated) {
            return false;
        }
        if (auto* w = qobject_cast<QWindow*>(o)) Use(static_cast<xcb_window_t>(w->winId()));
        return false;
    }

private:
    static void Use(xcb_window_t id) {
        xcb_connection_t* c = Connection();
        if (c == nullptr || id == XCB_NONE) return;
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr);
        if (a == nullptr) return;
        for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem > 0; xcb_screen_next(&it)) {
            const xcb_screen_t* screen = it.data;
            if (a->visual == screen->root_visual && a->colormap != screen->default_colormap) {
                const uint32_t colormap = screen->default_colormap;
                xcb_change_window_attributes(c, id, XCB_CW_COLORMAP, &colormap);
                xcb_flush(c);
                break;
            }
        }
        std::free(a);
    }
};

// Gives the widget its one follower of that kind, named name (on), or takes it away (off).
template <class Follower>
void SetFollower(QWidget* w, bool on, const char* name) {
    if (w == nullptr) return;
    auto* existing = w->findChild<Follower*>(name, Qt::FindDirectChildrenOnly);
    if (!on) {
        delete existing;
        return;
    }
    if (existing != nullptr) return;
    auto* follower = new Follower(w);
    follower->setObjectName(name);
}

template <class Follower>
bool HasFollower(QWidget* w, const char* name) {
    return w != nullptr && w->findChild<Follower*>(name, Qt::FindDirectChildrenOnly) != nullptr;
}

}  // namespace

void KeepAbove(QWidget* w, bool on) {
    if (w == nullptr || !OnX11()) return;
    AboveKeeper::instance()->Keep(w, on);
}

void FollowStacking(QWidget* w) {
    if (w == nullptr) return;
    const Qt::WindowFlags f = w->windowFlags();
    KeepAbove(w, f.testFlag(Qt::X11BypassWindowManagerHint) && f.testFlag(Qt::WindowStaysOnTopHint));
}

void UseScreenColormaps() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || !OnX11() || app->findChild<QObject*>(ScreenColormap::kName, Qt::FindDirectChildrenOnly)) return;
    new ScreenColormap(app);
}

void KeepOutOfCapture(QWidget* w, bool on) { SetFollower<CaptureExclusion>(w, on, kExclusionName); }

void KeepOffTaskbar(QWidget* w, bool on) { SetFollower<TaskbarExclusion>(w, on, kTaskbarExclusionName); }

bool KeptOffTaskbar(QWidget* w) { return HasFollower<TaskbarExclusion>(w, kTaskbarExclusionName); }

bool KeptOutOfCapture(QWidget* w) { return HasFollower<CaptureExclusion>(w, kExclusionName); }

uint32_t InternAtom(xcb_connection_t* c, const char* name, bool onlyIfExists) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, onlyIfExists ? 1 : 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(r);
    return atom;
}

}  // namespace ui::detail
