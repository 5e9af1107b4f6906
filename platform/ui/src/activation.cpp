// The toolkit's active window kept in step with the X input focus.
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QByteArray>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "internal.h"

namespace ui::detail {

namespace {

// Hidden while it had the keyboard, a window stops being the application's active window at once, but stays the
// focus window until the X server's FocusOut has been read and a pause for the next FocusIn has passed. Shown
// again before that (a loaded machine, a quick hide and show), the window manager's FocusIn then finds it the
// focus window still and changes nothing: the window has the X focus, and the toolkit never calls it active, so
// that it takes no key. Each FocusIn is looked at once the toolkit has handled it.
class ActivationWatch : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* e = static_cast<const xcb_generic_event_t*>(message);
        if ((e->response_type & 0x7f) != XCB_FOCUS_IN) return false;
        const auto* in = reinterpret_cast<const xcb_focus_in_event_t*>(e);
        // The toolkit passes over these: the pointer's focus, and the focus moving inside the window.
        if (in->detail == XCB_NOTIFY_DETAIL_POINTER || in->detail == XCB_NOTIFY_DETAIL_INFERIOR) return false;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->internalWinId() != in->event) continue;
            QTimer::singleShot(0, w, [window = QPointer<QWidget>(w)] {
                if (!window || !window->isVisible() || QApplication::activePopupWidget() != nullptr) return;
                const QWindow* handle = window->windowHandle();
                if (handle != nullptr && QGuiApplication::focusWindow() == handle &&
                    QApplication::activeWindow() != window) {
                    QApplication::setActiveWindow(window);
                }
            });
            break;
        }
        return false;
    }
};

}  // namespace

void KeepActivationInStep() {
    static ActivationWatch watch;
    static QPointer<QCoreApplication> watching;
    if (!qApp || watching == qApp || !qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) return;
    watching = qApp;
    qApp->installNativeEventFilter(&watch);
}

}  // namespace ui::detail
