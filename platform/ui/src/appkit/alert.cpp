#include "velkaro_ui/appkit/alert.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include <xcb/xcb.h>

#include <QAbstractButton>
#include <QAbstractNativeEventFilter>
#include <QAbstractItemView>
#include <QApplication>
#include <QBitmap>
#include <QImage>
#include <QRegion>
#include <QCloseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QEventLoop>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "../internal.h"
#include "../overlay.h"
#include "velkaro_ui/screen.h"
#include "velkaro_ui/window.h"
#include "velkaro_ui/appkit/controls.h"
#include "velkaro_ui/appkit/defaults.h"
#include "view_internal.h"

namespace appkit {

namespace {

constexpr const char* kWindowProperty = "appkit_window";

Rect toRect(const QRect& r) { return MakeRect(r.x(), r.y(), r.width(), r.height()); }
QRect toQRect(const Rect& r) {
    return QRect(static_cast<int>(std::lround(r.minX())), static_cast<int>(std::lround(r.minY())),
                 std::max(0, static_cast<int>(std::lround(r.width()))), std::max(0, static_cast<int>(std::lround(r.height()))));
}

// The window manager's frame round a top-level widget (left, top, right, bottom; 0 before it framed it), as the
// window system tells it now.
std::array<int, 4> FrameMargins(const QWidget* w) {
    const QWindow* handle = w->windowHandle();
    const QMargins m = handle ? handle->frameMargins() : QMargins();
    return {std::max(0, m.left()), std::max(0, m.top()), std::max(0, m.right()), std::max(0, m.bottom())};
}

// Posted to a window whose frame the window manager has told (or told anew).
QEvent::Type FrameToldEvent() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// A window manager frames a window (reparents it) and tells the frame in _NET_FRAME_EXTENTS, without moving the window
// at all, so the toolkit tells nothing of it: the window is told, so that its frame fits the work area too. Its moves
// (the user's drags among them) are no such news.
class FrameExtentsWatch : public QAbstractNativeEventFilter {
public:
    static void ensure() {
        static FrameExtentsWatch watch;
        static QPointer<QCoreApplication> watching;
        if (!qApp || watching == qApp) return;
        watching = qApp;
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        watch.atom_ = x11 && x11->connection() ? ui::detail::InternAtom(x11->connection(), "_NET_FRAME_EXTENTS", false) : 0;
        if (watch.atom_ != 0) qApp->installNativeEventFilter(&watch);
    }
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* e = static_cast<const xcb_generic_event_t*>(message);
        xcb_window_t window = XCB_WINDOW_NONE;
        if ((e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
            if (p->atom == atom_) window = p->window;
        } else if ((e->response_type & 0x7f) == XCB_REPARENT_NOTIFY) {
            window = reinterpret_cast<const xcb_reparent_notify_event_t*>(e)->window;
        }
        if (window == XCB_WINDOW_NONE) return false;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->internalWinId() == window && Window::FromWidget(w)) QCoreApplication::postEvent(w, new QEvent(FrameToldEvent()));
        }
        return false;
    }

private:
    uint32_t atom_ = 0;
};

constexpr const char* kFramePrefix = "NSWindow Frame ";
// How long a window rests after a move before its place is kept: a drag moves it many times.
constexpr int kPlaceRestMs = 300;

// The window's own view: it paints the background under the content view.
class FrameView : public View {
public:
    explicit FrameView(Window* w) : window_(w) {}
    void drawRect(const Rect& dirty) override {
        View::drawRect(dirty);
        if (window_->isOpaque() && !window_->hasClearBackground())
            graphics()->fillRect(bounds(), window_->backgroundColor());
    }

private:
    Window* window_;
};

// A line along a titled window's edge, over its content: without a window manager's frame a panel over the
// main window would not show where it ends. It takes no mouse.
class BorderLine : public QWidget {
public:
    static constexpr const char* kName = "appkitBorderLine";
    explicit BorderLine(QWidget* window) : QWidget(window) {
        setObjectName(QLatin1String(kName));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        window->installEventFilter(this);
        follow();
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Resize || e->type() == QEvent::ChildAdded) follow();
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(QColor(kBorder.red, kBorder.green, kBorder.blue));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    // On top of whatever the window holds, the size of the window.
    void follow() {
        setGeometry(parentWidget()->rect());
        raise();
    }
    static constexpr Color kBorder{150, 160, 170};
};

// The offscreen platform has no stacking order (and says so on every raise).
bool WindowSystemStacks() { return QGuiApplication::platformName() != QLatin1String("offscreen"); }

struct ModalRun {
    QEventLoop* loop = nullptr;
    Window* window = nullptr;
    int code = 0;
    bool stopped = false;
};

std::vector<ModalRun*>& modalRuns() {
    static std::vector<ModalRun*> runs;
    return runs;
}

std::function<void(Window&)>& modalObserver() {
    static std::function<void(Window&)> f;
    return f;
}

}  // namespace

class KeyMonitor {
public:
    explicit KeyMonitor(std::function<bool(const KeyEvent&)> h) : handler(std::move(h)) {}
    ~KeyMonitor();
    std::function<bool(const KeyEvent&)> handler;
};

namespace {

std::vector<KeyMonitor*>& monitors() {
    static std::vector<KeyMonitor*> m;
    return m;
}

// One filter on the application for every key of our windows: monitors see the presses first, the
// window in front gets the releases. A key event travels up the widget tree through the filter once per
// widget: only its first receiver counts. A release goes only to the window its press went to: a key whose
// press closed a window comes up wherever the keyboard went meanwhile, and must not act there too.
class KeyFilter : public QObject {
public:
    static void ensure() {
        static QPointer<KeyFilter> filter;
        if (!filter && qApp) {
            filter = new KeyFilter();
            filter->setParent(qApp);
            qApp->installEventFilter(filter);
        }
    }

protected:
    bool eventFilter(QObject* obj, QEvent* e) override {
        if ((e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) || !obj->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(obj);
        auto* ke = static_cast<QKeyEvent*>(e);
        if (e == last_ && e->type() == lastType_ && lastReceiver_ && w != lastReceiver_ && w->isAncestorOf(lastReceiver_))
            return false;  // the same event, moving up
        last_ = e;
        lastType_ = e->type();
        lastReceiver_ = w;
        KeyEvent k;
        k.qtKey = ke->key();
        k.keyCode = KeyCodeFromQt(ke->key(), (ke->modifiers() & Qt::KeypadModifier) != 0);
        k.window = Window::FromWidget(w);
        // A handler may delete the receiver (an alert closed and dropped by its owner): the key then goes
        // no further.
        QPointer<QWidget> receiver(w);
        const int key = ke->key() != 0 ? ke->key() : -static_cast<int>(ke->nativeScanCode());
        if (e->type() == QEvent::KeyPress) {
            pressedIn_[key] = Press{w->window(), takenByButton(w, ke->key())};
            k.isKeyDown = true;
            const std::vector<KeyMonitor*> now = monitors();
            bool pass = true;
            for (KeyMonitor* m : now) {
                const auto& all = monitors();
                if (std::find(all.begin(), all.end(), m) == all.end()) continue;  // removed by an earlier one
                std::function<bool(const KeyEvent&)> h = m->handler;
                if (h && !h(k)) pass = false;
            }
            if (!pass || !receiver) return true;
            return k.window && moveFocusInReadingOrder(w, ke);
        }
        if (!ke->isAutoRepeat()) {
            const auto pressed = pressedIn_.find(key);
            const bool ownPress = pressed != pressedIn_.end() && pressed->second.window == w->window();
            // A key a button with the keyboard took is that button's: the window does not act on it as well.
            const bool button = pressed != pressedIn_.end() && pressed->second.button;
            if (pressed != pressedIn_.end()) pressedIn_.erase(pressed);
            if (!ownPress) return true;
            if (button) return false;
        }
        if (ke->isAutoRepeat() || !k.window || !k.window->keyUpHandler()) return false;
        k.isKeyDown = false;
        auto handler = k.window->keyUpHandler();
        handler(k);
        return !receiver;
    }

private:
    // Tab and Shift+Tab go through the window's controls in reading order, row by row from the top and left to
    // right in a row, whatever order the interface files and the program made them in (a list's rows come after
    // the controls above the list). True when the key moved the keyboard.
    static bool moveFocusInReadingOrder(QWidget* receiver, QKeyEvent* ke) {
        const bool back = ke->key() == Qt::Key_Backtab || (ke->key() == Qt::Key_Tab && (ke->modifiers() & Qt::ShiftModifier));
        if ((ke->key() != Qt::Key_Tab && ke->key() != Qt::Key_Backtab) ||
            (ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            return false;
        QWidget* window = receiver->window();
        struct Stop {
            QWidget* widget;
            QRect place;
        };
        std::vector<Stop> stops;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() &&
                w->window() == window)
                stops.push_back({w, QRect(w->mapTo(window, QPoint(0, 0)), w->size())});
        }
        if (stops.empty()) return false;
        std::sort(stops.begin(), stops.end(),
                  [](const Stop& a, const Stop& b) { return a.place.center().y() < b.place.center().y(); });
        // Rows: controls whose middles lie within a few points of the row's first one.
        constexpr int kRowSlack = 12;
        for (size_t first = 0; first < stops.size();) {
            size_t end = first + 1;
            while (end < stops.size() && stops[end].place.center().y() - stops[first].place.center().y() <= kRowSlack) ++end;
            std::sort(stops.begin() + static_cast<std::ptrdiff_t>(first), stops.begin() + static_cast<std::ptrdiff_t>(end),
                      [](const Stop& a, const Stop& b) { return a.place.left() < b.place.left(); });
            first = end;
        }
        QWidget* focus = window->focusWidget();
        auto at = std::find_if(stops.begin(), stops.end(), [&](const Stop& x) { return x.widget == focus; });
        const auto n = static_cast<std::ptrdiff_t>(stops.size());
        std::ptrdiff_t next;
        if (at == stops.end()) {
            next = back ? n - 1 : 0;
        } else {
            next = ((at - stops.begin()) + (back ? n - 1 : 1)) % n;
        }
        stops[static_cast<size_t>(next)].widget->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        return true;
    }
    // Space pressed on a button, check box or radio button that has the keyboard presses it; so do Return and
    // keypad Enter on a push button (Button).
    static bool takenByButton(QWidget* w, int qtKey) {
        if (!w->hasFocus() || !qobject_cast<QAbstractButton*>(w)) return false;
        if (qtKey == Qt::Key_Space) return true;
        return (qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter) && dynamic_cast<Button*>(View::FromWidget(w));
    }
    struct Press {
        QPointer<QWidget> window;
        bool button = false;
    };
    QEvent* last_ = nullptr;
    QEvent::Type lastType_ = QEvent::None;
    QPointer<QWidget> lastReceiver_;
    // The window each key still down was pressed in, and whether a button took it.
    std::map<int, Press> pressedIn_;
};

}  // namespace

KeyMonitor::~KeyMonitor() {
    auto& m = monitors();
    m.erase(std::remove(m.begin(), m.end(), this), m.end());
}

// Filters the frame widget's close requests (the user's close box) into Window::close, and chooses who has the
// keyboard when the window becomes active with nobody chosen yet.
class WindowEvents : public QObject {
public:
    WindowEvents(Window* w, QWidget* widget) : QObject(widget), window_(w) { widget->installEventFilter(this); }

protected:
    bool eventFilter(QObject* obj, QEvent* e) override {
        if (e->type() == QEvent::Close && !window_->closing_) {
            e->ignore();
            window_->userClose();
            return true;
        }
        if (e->type() == QEvent::WindowActivate && obj->isWidgetType()) takeInitialFocus(static_cast<QWidget*>(obj));
        if (e->type() == QEvent::Move && obj == window_->widget()) window_->moved();
        // The window manager has framed the window (or framed it anew): its frame must fit too.
        if (e->type() == FrameToldEvent() && obj == window_->widget()) {
            QWidget* w = window_->widget();
            if (w->isVisible() && window_->keptInWorkArea() && FrameMargins(w) != std::to_array(window_->margins_))
                window_->fitToWorkArea();
            return true;
        }
        return false;
    }

private:
    // The platform would hand the keyboard to the first control Tab reaches, a push button included, which
    // Return would then press. The first field that takes keys (text, choice) gets it; without one, the window
    // itself, where a typed key does nothing until Tab moves to a button.
    static void takeInitialFocus(QWidget* window) {
        QWidget* chosen = window->focusWidget();
        if (chosen && chosen->isVisible()) return;
        for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
            if (!w->isVisibleTo(window) || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus)) continue;
            // Nor to a list: its rows are gone to by Tab, not where typing starts.
            if (dynamic_cast<Button*>(View::FromWidget(w)) || qobject_cast<QAbstractItemView*>(w)) continue;
            w->setFocus(Qt::ActiveWindowFocusReason);
            return;
        }
        window->setFocus(Qt::ActiveWindowFocusReason);
    }

private:
    Window* window_;
};

// ---- Window

struct Window::ActiveBefore {
    QPointer<QWidget> widget;
};

Window::Window(const Rect& frame, unsigned styleMask)
    : styleMask_(styleMask), activeBefore_(std::make_unique<ActiveBefore>()) {
    ui::EnsureApplication();
    KeyFilter::ensure();
    FrameExtentsWatch::ensure();
    frameView_ = std::make_unique<FrameView>(this);
    QWidget* w = frameView_->widget();
    w->setProperty(kWindowProperty, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(this)));
    events_ = new WindowEvents(this, w);
    applyFlags();
    setFrame(frame, false);
}

Window::~Window() {
    *alive_ = false;
    alive_.reset();
    if (QWidget* w = widget()) w->setProperty(kWindowProperty, QVariant());
    for (ModalRun* run : modalRuns()) {
        if (run->window == this) {
            run->window = nullptr;
            run->stopped = true;
            run->code = -1;
            run->loop->quit();
        }
    }
    frameView_.reset();
}

Window* Window::FromWidget(QWidget* widget) {
    if (!widget) return nullptr;
    QVariant v = widget->window()->property(kWindowProperty);
    return v.isValid() ? reinterpret_cast<Window*>(v.value<quintptr>()) : nullptr;
}

QWidget* Window::widget() const { return frameView_ ? frameView_->widget() : nullptr; }

void Window::setContentView(View* view) {
    if (view == content_) return;
    View* old = content_;
    content_ = view;
    // The scroll area would delete the content it held when given another.
    if (scroll_ && old && scroll_->widget() == old->widget()) scroll_->takeWidget();
    if (view) {
        frameView_->addSubview(view);
        layOut(widget()->geometry());
    }
    delete old;
}

void Window::setContentTopInset(double inset) {
    inset = std::max(0.0, inset);
    if (inset == contentTop_) return;
    Rect f{frame().origin, asked_};
    f.size.height = std::max(0.0, asked_.height + inset - contentTop_);
    contentTop_ = inset;
    setFrame(f, false);
}

Rect Window::frame() const { return widget() ? toRect(widget()->geometry()) : Rect{}; }

void Window::setFrame(const Rect& frame, bool display, bool) {
    if (!frameView_) return;
    asked_ = frame.size;
    layOut(toQRect(frame));
    if (isVisible()) fitToWorkArea();
    if (display) this->display();
}

void Window::setFrameOrigin(const Point& origin) { setFrame(Rect{origin, asked_}, false); }

bool Window::keptInWorkArea() const { return !ignoresMouse_ && level_ <= NormalWindowLevel; }

void Window::layOut(const QRect& place) {
    QWidget* w = widget();
    if (!w) return;
    const QSize full = toQRect(Rect{{}, asked_}).size();
    const int top = static_cast<int>(std::lround(contentTop_));
    // A window the user cannot resize says so to the window manager (no maximise box, no resize handles).
    if (!(styleMask_ & WindowStyleMaskResizable)) w->setFixedSize(place.size());
    frameView_->setFrame(toRect(place));  // the frame view's widget is the top-level one
    const bool scrolls = keptInWorkArea() && (place.width() < full.width() || place.height() < full.height());
    if (scrolls && !scroll_) {
        scroll_ = new QScrollArea(w);
        scroll_->setObjectName(QStringLiteral("appkitContentScroll"));
        scroll_->setFrameShape(QFrame::NoFrame);
        scroll_->setWidgetResizable(false);
        // Its controls are the stops of Tab, not the area, which wears no ring.
        scroll_->setFocusPolicy(Qt::NoFocus);
        ui::detail::ScrollToTheKeyboard(scroll_);
        scroll_->show();
    } else if (!scrolls && scroll_) {
        if (QWidget* c = scroll_->takeWidget()) c->setParent(w);
        delete scroll_;
        scroll_ = nullptr;
        if (content_) content_->widget()->setVisible(!content_->isHidden());
    }
    const QRect inside(0, top, place.width(), std::max(0, place.height() - top));
    if (scroll_) {
        if (content_ && scroll_->widget() != content_->widget()) scroll_->setWidget(content_->widget());
        scroll_->setHorizontalScrollBarPolicy(place.width() >= full.width() ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
        scroll_->setGeometry(inside);
        if (content_) {
            const QPoint at = content_->widget()->pos();
            content_->setFrame(MakeRect(at.x(), at.y(), full.width(), std::max(0, full.height() - top)));
        }
    } else if (content_) {
        content_->setFrame(toRect(inside));
    }
}

void Window::fitToWorkArea() {
    QWidget* w = widget();
    if (!w || !keptInWorkArea()) return;
    const std::array<int, 4> m = FrameMargins(w);
    std::copy(m.begin(), m.end(), margins_);
    const QSize full = toQRect(Rect{{}, asked_}).size();
    const QPoint at = w->geometry().topLeft();
    QRect area = ui::detail::WorkAreaOf(QRect(at - QPoint(m[0], m[1]), full.grownBy(QMargins(m[0], m[1], m[2], m[3]))));
    // Where the window itself may lie: the work area less the window manager's frame round it.
    area.adjust(m[0], m[1], -m[2], -m[3]);
    if (area.width() <= 0 || area.height() <= 0) return;
    QSize shown = full.boundedTo(area.size());
    // Cut in height alone, it scrolls up and down only: the window takes the bar's width beside the content.
    const int bar = w->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, w);
    if (shown.height() < full.height() && shown.width() == full.width() && full.width() + bar <= area.width())
        shown.setWidth(full.width() + bar);
    const QPoint placed(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - shown.width())),
                        std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - shown.height())));
    const QRect place(placed, shown);
    if (place != w->geometry() || (scroll_ != nullptr) != (shown != full)) layOut(place);
}

void Window::moved() {
    if (autosaveName_.empty() || !isVisible() || !saveTimer_) return;
    saveTimer_->start(kPlaceRestMs);
}

void Window::savePlace() {
    QWidget* w = widget();
    if (autosaveName_.empty() || !w) return;
    const QRect g = w->geometry();
    const std::string place = std::to_string(g.x()) + " " + std::to_string(g.y()) + " " + std::to_string(g.width()) +
                              " " + std::to_string(g.height());
    UserDefaults::standardUserDefaults()->setString(place, kFramePrefix + autosaveName_);
}

bool Window::setFrameUsingName(const std::string& name) {
    if (name.empty()) return false;
    const QStringList parts = QString::fromStdString(UserDefaults::standardUserDefaults()->stringForKey(kFramePrefix + name))
                                  .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool okX = false, okY = false;
    const int x = parts.size() >= 2 ? parts[0].toInt(&okX) : 0;
    const int y = parts.size() >= 2 ? parts[1].toInt(&okY) : 0;
    // A place on a screen that has gone (or a file another hand wrote) is not taken: the window could not be reached.
    if (!okX || !okY || !ui::TitleBarReachable(x, y, toQRect(Rect{{}, asked_}).width())) return false;
    setFrameOrigin(Point{static_cast<double>(x), static_cast<double>(y)});
    return true;
}

void Window::setFrameAutosaveName(const std::string& name) {
    autosaveName_ = name;
    QWidget* w = widget();
    if (name.empty() || !w || saveTimer_) return;
    saveTimer_ = new QTimer(w);
    saveTimer_->setSingleShot(true);
    QObject::connect(saveTimer_, &QTimer::timeout, saveTimer_, [this] { savePlace(); });
    // A move just before the program quits is kept as well.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, saveTimer_, [this] {
        if (!saveTimer_->isActive()) return;
        saveTimer_->stop();
        savePlace();
    });
}

void Window::center() {
    const Rect s = MainScreenFrame();
    const Rect f = frame();
    setFrameOrigin(Point{s.minX() + (s.width() - f.width()) / 2, s.minY() + (s.height() - f.height()) / 2});
}

std::string Window::title() const { return widget() ? widget()->windowTitle().toStdString() : std::string(); }

void Window::setTitle(const std::string& title) {
    if (widget()) widget()->setWindowTitle(QString::fromStdString(title));
}

void Window::setStyleMask(unsigned mask) {
    styleMask_ = mask;
    if (QWidget* w = widget(); w && (mask & WindowStyleMaskResizable)) {
        w->setMinimumSize(0, 0);
        w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        setFrame(frame(), false);
    }
    applyFlags();
}

void Window::setStandardWindowButtonHidden(WindowButton button, bool hidden) {
    if (button == WindowButton::Zoom) zoomHidden_ = hidden;
    if (button == WindowButton::Miniaturize) miniaturizeHidden_ = hidden;
    applyFlags();
}

bool Window::isStandardWindowButtonHidden(WindowButton button) const {
    switch (button) {
    case WindowButton::Zoom: return zoomHidden_ || !(styleMask_ & WindowStyleMaskResizable);
    case WindowButton::Miniaturize: return miniaturizeHidden_ || !(styleMask_ & WindowStyleMaskMiniaturizable);
    case WindowButton::Close: return !(styleMask_ & WindowStyleMaskClosable);
    }
    return true;
}

void Window::setBackgroundColor(const Color& color) {
    background_ = color;
    clearBackground_ = false;
    if (QWidget* w = widget()) {
        w->setAttribute(Qt::WA_TranslucentBackground, !opaque_);
        w->update();
    }
}

void Window::setClearBackground() {
    clearBackground_ = true;
    if (QWidget* w = widget()) {
        w->setAttribute(Qt::WA_TranslucentBackground, true);
        w->setAttribute(Qt::WA_NoSystemBackground, true);
        w->update();
    }
}

void Window::setOpaque(bool opaque) {
    opaque_ = opaque;
    if (QWidget* w = widget()) w->setAttribute(Qt::WA_TranslucentBackground, !opaque || clearBackground_);
}

void Window::setIgnoresMouseEvents(bool ignores) {
    ignoresMouse_ = ignores;
    applyFlags();
}

void Window::setLevel(int level) {
    level_ = level;
    applyFlags();
}

unsigned Window::qtWindowFlags() const {
    // A window that belongs to another is a dialog to the window system: only those are transient for it.
    Qt::WindowFlags f = parent_ ? Qt::Dialog : Qt::Window;
    if (!(styleMask_ & WindowStyleMaskTitled)) {
        f |= Qt::FramelessWindowHint;
    } else {
        f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (styleMask_ & WindowStyleMaskClosable) f |= Qt::WindowCloseButtonHint;
        if ((styleMask_ & WindowStyleMaskMiniaturizable) && !miniaturizeHidden_) f |= Qt::WindowMinimizeButtonHint;
        if ((styleMask_ & WindowStyleMaskResizable) && !zoomHidden_) f |= Qt::WindowMaximizeButtonHint;
    }
    if (level_ > NormalWindowLevel) f |= Qt::WindowStaysOnTopHint;
    if (ignoresMouse_) f |= Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint;
    return static_cast<unsigned>(f.toInt());
}

void Window::applyFlags() {
    QWidget* w = widget();
    if (!w) return;
    QWidget* border = w->findChild<QWidget*>(QLatin1String(BorderLine::kName), Qt::FindDirectChildrenOnly);
    const bool bordered = (styleMask_ & WindowStyleMaskTitled) != 0;
    if (bordered && !border) {
        (new BorderLine(w))->show();
    } else if (!bordered && border) {
        delete border;
    }
    const auto flags = Qt::WindowFlags::fromInt(static_cast<int>(qtWindowFlags()));
    if (w->windowFlags() == flags) return;
    const bool shown = w->isVisible();
    const QRect g = w->geometry();
    w->setWindowFlags(flags);  // hides a shown window
    w->setGeometry(g);
    w->setAttribute(Qt::WA_ShowWithoutActivating, ignoresMouse_);
    if (shown) w->show();
    ui::detail::FollowStacking(w);
}

void Window::setSharingType(WindowSharingType type) {
    sharing_ = type;
    if (QWidget* w = widget()) ui::detail::KeepOutOfCapture(w, type == WindowSharingNone);
}

void Window::shapeToDrawing() {
    QWidget* w = widget();
    if (!w) return;
    if (!clearBackground_ || opaque_) {
        if (shaped_) w->clearMask();
        shaped_ = false;
        return;
    }
    if (w->width() <= 0 || w->height() <= 0) return;
    QImage drawn(w->size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    w->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    // Pixels drawn at least half opaque show; an edge's faint ones would show dark on a screen without compositing.
    const QRegion shape(QBitmap::fromImage(drawn.createAlphaMask(Qt::ThresholdAlphaDither)));
    // Qt reads an empty mask as none: a pixel outside the window stands for it.
    w->setMask(shape.isEmpty() ? QRegion(-1, -1, 1, 1) : shape);
    shaped_ = true;
}

void Window::makeKeyAndOrderFront() {
    QWidget* w = widget();
    if (!w) return;
    fitToWorkArea();
    shapeToDrawing();
    if (parent_) parent_->addChildWindow(this);
    // The window that had the keyboard before this one gets it back when this one closes.
    QWidget* active = QApplication::activeWindow();
    if (active && active != w) activeBefore_->widget = active;
    // A minimised window comes back.
    if (w->isMinimized()) w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    w->show();
    if (WindowSystemStacks()) w->raise();
    if (!ignoresMouse_) w->activateWindow();
}

// Without a window manager nothing hands the keyboard on when a window goes: it would stay with the screen's
// root, where no shortcut of the program acts. The window it came from (or the one this window belongs to)
// takes it back.
void Window::handKeyboardBack() {
    QWidget* w = widget();
    QWidget* active = QApplication::activeWindow();
    if (active && active != w && active->isVisible()) return;
    QWidget* next = activeBefore_->widget.data();
    if ((!next || !next->isVisible()) && parent_) next = parent_->widget();
    if (next && next != w && next->isVisible()) next->activateWindow();
}

void Window::orderBack() {
    QWidget* w = widget();
    if (!w) return;
    fitToWorkArea();
    shapeToDrawing();
    w->show();
    if (!WindowSystemStacks()) return;
    // The back of a level above the normal one is still above every normal window.
    if (level_ > NormalWindowLevel) {
        w->raise();
    } else {
        w->lower();
    }
}

void Window::orderOut() {
    if (!widget()) return;
    widget()->hide();
    handKeyboardBack();
}

void Window::close() {
    QWidget* w = widget();
    if (!w || !w->isVisible() || closing_) return;
    closing_ = true;
    std::weak_ptr<bool> alive = alive_;
    if (delegate_) delegate_->windowWillClose(*this);
    if (alive.expired()) return;
    w->hide();
    closing_ = false;
    handKeyboardBack();
}

void Window::userClose() {
    if (!(styleMask_ & WindowStyleMaskClosable)) return;
    if (delegate_ && !delegate_->windowShouldClose(*this)) return;
    close();
}

bool Window::isVisible() const { return widget() && widget()->isVisible(); }

void Window::display() {
    if (frameView_) frameView_->display();
    shapeToDrawing();
}

bool Window::makeFirstResponder(View* view) {
    QWidget* w = widget();
    if (!w) return false;
    if (view && (!view->widget() || view->widget()->window() != w)) return false;
    if (view) {
        view->widget()->setFocus(Qt::OtherFocusReason);
    } else {
        // The window itself: it keeps the keyboard when it is active again, so the platform does not hand it on.
        w->setFocus(Qt::OtherFocusReason);
    }
    return true;
}

View* Window::firstResponder() const {
    QWidget* w = widget();
    QWidget* focus = w ? w->focusWidget() : nullptr;
    return focus && focus != w ? View::FromWidget(focus) : nullptr;
}

void Window::addChildWindow(Window* child) {
    if (!child || child == this) return;
    if (child->parent_ != this) {
        child->parent_ = this;
        child->applyFlags();
    }
    // Told to the window system at once: a window manager keeps the child over this window from its first
    // showing.
    QWidget* c = child->widget();
    QWidget* p = widget();
    if (!c || !p) return;
    c->winId();
    p->winId();
    if (c->windowHandle() && p->windowHandle()) c->windowHandle()->setTransientParent(p->windowHandle());
}

// ---- WindowController

WindowController::WindowController(std::string nibName, std::string resourceFolder)
    : nibName_(std::move(nibName)), resourceFolder_(std::move(resourceFolder)) {}

WindowController::~WindowController() {
    if (window_) {
        window_->setDelegate(nullptr);
        window_->setKeyUpHandler(nullptr);
    }
}

Window* WindowController::window() {
    if (!window_ && !loading_) {
        loading_ = true;
        if (View* content = LoadViewFromNib(nibName_, resourceFolder_)) {
            const Rect f = content->frame();
            const std::string title = content->widget()->windowTitle().toStdString();
            window_ = std::make_unique<Window>(MakeRect(f.minX(), f.minY(), f.width(), f.height()));
            window_->setContentView(content);
            window_->setTitle(title);
            window_->setDelegate(this);
            window_->setKeyUpHandler([this](const KeyEvent& k) { keyUp(k); });
            windowDidLoad();
        }
        loading_ = false;
    }
    return window_.get();
}

void WindowController::showWindow() {
    if (Window* w = window()) w->makeKeyAndOrderFront();
}

void WindowController::close() {
    if (window_) window_->close();
}

// ---- Modal runs

int RunModalForWindow(Window* window) {
    if (!window || !window->widget()) return -1;
    QEventLoop loop;
    ModalRun run;
    run.loop = &loop;
    run.window = window;
    QWidget* w = window->widget();
    w->setWindowModality(Qt::ApplicationModal);
    window->makeKeyAndOrderFront();
    modalRuns().push_back(&run);
    if (auto observer = modalObserver()) {
        QPointer<QWidget> alive(w);
        QTimer::singleShot(0, &loop, [observer, window, alive, &run] {
            if (alive && run.window && !run.stopped) observer(*window);
        });
    }
    if (!run.stopped) loop.exec();
    auto& runs = modalRuns();
    runs.erase(std::remove(runs.begin(), runs.end(), &run), runs.end());
    if (run.window && run.window->widget()) run.window->widget()->setWindowModality(Qt::NonModal);
    return run.code;
}

void StopModalWithCode(int code) {
    // An inner run already stopped may not have returned yet: the run it ends is the innermost still going.
    auto& runs = modalRuns();
    for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
        ModalRun* run = *it;
        if (run->stopped) continue;
        run->stopped = true;
        run->code = code;
        run->loop->quit();
        return;
    }
}

void StopModal() { StopModalWithCode(0); }

void StopModalForWindow(Window* window) {
    if (!window) return;
    for (ModalRun* run : modalRuns()) {
        if (run->window != window || run->stopped) continue;
        run->stopped = true;
        run->code = 0;
        run->loop->quit();
        return;
    }
}
void AbortModal() { StopModalWithCode(-1); }

Window* ModalWindow() {
    auto& runs = modalRuns();
    for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
        if (!(*it)->stopped) return (*it)->window;
    }
    return nullptr;
}

void SetModalRunObserver(std::function<void(Window&)> observer) { modalObserver() = std::move(observer); }

// ---- Key monitors

std::shared_ptr<KeyMonitor> AddLocalMonitorForKeyDown(std::function<bool(const KeyEvent&)> handler) {
    ui::EnsureApplication();
    KeyFilter::ensure();
    auto m = std::make_shared<KeyMonitor>(std::move(handler));
    monitors().push_back(m.get());
    return m;
}

void RemoveMonitor(std::shared_ptr<KeyMonitor>& monitor) { monitor.reset(); }

int LocalKeyMonitorCount() { return static_cast<int>(monitors().size()); }

int KeyCodeFromQt(int qtKey, bool keypad) {
    switch (qtKey) {
    case Qt::Key_Return: return kKeyReturn;
    case Qt::Key_Enter: return keypad ? kKeyEnter : kKeyReturn;
    case Qt::Key_Escape: return kKeyEscape;
    case Qt::Key_Left: return kKeyLeft;
    case Qt::Key_Right: return kKeyRight;
    case Qt::Key_Down: return kKeyDown;
    case Qt::Key_Up: return kKeyUp;
    default: return -1;
    }
}

// ---- Screens

Rect MainScreenFrame() {
    if (!ui::EnsureApplication()) return Rect{};
    return toRect(ui::detail::PrimaryMonitor());
}

// ---- What alerts show

void ImageView::setImage(const Image& image) {
    image_ = image;
    setNeedsDisplay();
}

void ImageView::drawRect(const Rect& dirtyRect) {
    View::drawRect(dirtyRect);
    graphics()->drawImage(image_, bounds());
}

void WipeStringValue(TextField* field) {
    if (!field || !field->lineEdit()) return;
    // text() shares the field's own buffer: writing through it reaches the copy the field keeps.
    QString shared = field->lineEdit()->text();
    auto* p = const_cast<QChar*>(shared.constData());
    for (qsizetype i = 0; i < shared.size(); ++i) p[i] = QChar(u'\0');
    field->setStringValue("");
}

double StringWidth(const std::string& text, const Font& font) {
    if (!ui::EnsureApplication()) return 0;
    return QFontMetricsF(detail::ToQFont(font)).horizontalAdvance(QString::fromStdString(text));
}

std::string StringWithFormat(const std::string& format, const std::vector<ui::FormatArg>& args) {
    // "%@" prints an object's description: an integer given to it becomes its decimal text first.
    std::vector<ui::FormatArg> adjusted = args;
    size_t next = 0;
    for (size_t i = 0; i < format.size() && next < adjusted.size(); ++i) {
        if (format[i] != '%') continue;
        size_t j = i + 1;
        if (j < format.size() && format[j] == '%') {
            i = j;
            continue;
        }
        while (j < format.size() && std::string_view("-0123456789lh").find(format[j]) != std::string_view::npos) ++j;
        if (j >= format.size()) break;
        const char conv = format[j];
        if (std::string_view("diuxXsS@").find(conv) == std::string_view::npos) {
            i = j;
            continue;
        }
        if (conv == '@') {
            if (const auto* v = std::get_if<long long>(&adjusted[next])) adjusted[next] = std::to_wstring(*v);
            else if (const auto* u = std::get_if<unsigned long long>(&adjusted[next])) adjusted[next] = std::to_wstring(*u);
        }
        ++next;
        i = j;
    }
    const std::wstring wide = ui::FormatText(QString::fromStdString(format).toStdWString().c_str(), adjusted);
    return QString::fromStdWString(wide).toStdString();
}

}  // namespace appkit
