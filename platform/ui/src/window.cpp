// The window table, messages, timers and dialogs over Qt Widgets.
#include "velkaro_ui/window.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <unordered_map>

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEnterEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>
#include <QSystemTrayIcon>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>

#include "internal.h"
#include "overlay.h"
#include "velkaro_ui/remote.h"
#include "velkaro_ui/view.h"

namespace ui {

namespace {

std::mutex g_tableMutex;
std::unordered_map<uintptr_t, CWnd*>& table() {
    static auto* t = new std::unordered_map<uintptr_t, CWnd*>();  // lives as long as the process
    return *t;
}
std::atomic<uintptr_t> g_nextHandle{0x10};

HWND registerWindow(CWnd* w) {
    uintptr_t n = g_nextHandle.fetch_add(4);  // never reused, so a stale handle stays dead
    std::lock_guard<std::mutex> lock(g_tableMutex);
    table()[n] = w;
    return reinterpret_cast<HWND>(n);
}

void unregisterWindow(HWND h) {
    std::lock_guard<std::mutex> lock(g_tableMutex);
    table().erase(reinterpret_cast<uintptr_t>(h));
}

// Each window's watch on the end of its widget, dropped alone when the window lets the widget go: the widget's
// other watchers (the toolkit's style sheet caches, say) must still hear of its end. GUI thread only.
std::unordered_map<const CWnd*, QMetaObject::Connection>& widgetWatches() {
    static auto* w = new std::unordered_map<const CWnd*, QMetaObject::Connection>();  // lives as long as the process
    return *w;
}

std::mutex g_hooksMutex;
ModalHooks& hooks() {
    static ModalHooks h;
    return h;
}

// Runs a posted message: PreTranslateMessage of the window and its parents, then WindowProc.
void deliver(const MSG& m) {
    CWnd* target = FromHandle(m.hwnd);
    if (!target) return;  // the window went away while the message waited
    MSG copy = m;
    for (CWnd* w = target; w; w = w->GetParent()) {
        if (!IsWindow(w->GetSafeHwnd())) break;
        if (w->PreTranslateMessage(&copy)) return;
    }
    if (FromHandle(m.hwnd) == target) target->WindowProc(copy.message, copy.wParam, copy.lParam);
}

bool ownedBy(CWnd* window, const CWnd* owner) {
    for (CWnd* w = window->GetParent(); w; w = w->GetParent()) {
        if (w == owner) return true;
    }
    return false;
}

// The shown modal dialog over owner that no other modal dialog is over; null when none runs.
QWidget* innermostModalOver(const CWnd* owner) {
    std::lock_guard<std::mutex> lock(g_tableMutex);
    CDialog* found = nullptr;
    for (const auto& entry : table()) {
        auto* dialog = dynamic_cast<CDialog*>(entry.second);
        if (!dialog || !dialog->IsModalRunning() || !dialog->GetWidget() || !dialog->GetWidget()->isVisible()) continue;
        if (ownedBy(dialog, owner) && (!found || ownedBy(dialog, found))) found = dialog;
    }
    return found ? found->GetWidget() : nullptr;
}

// The window a dialog's end handed the keyboard to, until the window system has carried that out (without a window
// manager it takes a round trip): a dialog that ends meanwhile (the one a question was asked over, closed with the
// question's answer) still has the keyboard to hand on, else it would go nowhere.
QPointer<QWidget>& keyboardHandedTo() {
    static QPointer<QWidget> handed;
    static QPointer<QCoreApplication> watching;
    if (qApp && watching != qApp) {
        watching = qApp;
        // Once a window has the keyboard (that one or another), the hand-over is over.
        QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp, [](QWindow* now) {
            if (now) handed = nullptr;
        });
    }
    return handed;
}

void handKeyboardTo(QWidget* window) {
    window->activateWindow();
    keyboardHandedTo() = window;
}

bool hasKeyboard(QWidget* window) { return window->isActiveWindow() || keyboardHandedTo() == window; }

// The dialog's widget: routes the user's close and Escape into the dialog's messages.
class DialogWidget : public QDialog {
public:
    DialogWidget(CDialog* owner, QWidget* parent) : QDialog(parent), owner_(owner) {
        // Moves over the dialog and over controls that leave them to it become WM_MOUSEMOVE.
        setMouseTracking(true);
    }
    void endWith(int r) {
        keyboardAtEnd_ = hasKeyboard(this);
        QDialog::done(r);
    }
    // Whether the window had the keyboard when it was last ended.
    bool keyboardAtEnd() const { return keyboardAtEnd_; }
    // A run as exec()'s, without making the window modal: for a dialog that has no window to block.
    int runUnblocking() {
        QEventLoop loop;
        int result = 0;
        QPointer<QDialog> self(this);
        connect(this, &QDialog::finished, &loop, [&](int r) {
            result = r;
            loop.quit();
        });
        show();
        loop.exec(QEventLoop::DialogExec);
        if (self) disconnect(this, &QDialog::finished, &loop, nullptr);
        return result;
    }
    // Hides the window as the program asks (a window hidden to the tray): a modal run goes on, where Qt
    // would end it.
    void hideKeepingRun() {
        keepRun_ = true;
        hide();
        keepRun_ = false;
    }
    void setVisible(bool visible) override {
        if (!visible && keepRun_) {
            QWidget::setVisible(false);
            return;
        }
        QDialog::setVisible(visible);
    }
    void done(int r) override {
        // Anything that would end the loop on its own (Qt's accept and reject) goes through the dialog.
        owner_->WindowProc(WM_COMMAND, r == QDialog::Accepted ? IDOK : IDCANCEL, 0);
    }

protected:
    // Keys the focused control left to the dialog (Enter and Escape among them) reach the dialog's own
    // PreTranslateMessage before Qt's default button and reject. Its owner windows are not asked: a dialog
    // deals with its Enter and Escape itself.
    void keyPressEvent(QKeyEvent* e) override {
        MSG m{owner_->GetSafeHwnd(), WM_KEYDOWN, detail::VirtualKey(e->key()), 0};
        if (owner_->PreTranslateMessage(&m)) return;
        QDialog::keyPressEvent(e);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        const QPoint p = e->position().toPoint();
        owner_->WindowProc(WM_MOUSEMOVE, 0, MAKELPARAM(p.x(), p.y()));
        QDialog::mouseMoveEvent(e);
    }
    void enterEvent(QEnterEvent* e) override {
        // Children that take the moves themselves would otherwise hide the cursor's arrival.
        const QPoint p = e->position().toPoint();
        owner_->WindowProc(WM_MOUSEMOVE, 0, MAKELPARAM(p.x(), p.y()));
        QDialog::enterEvent(e);
    }
    void changeEvent(QEvent* e) override {
        if (e->type() == QEvent::ActivationChange) {
            const bool active = isActiveWindow();
            owner_->WindowProc(WM_ACTIVATE, active ? WA_ACTIVE : WA_INACTIVE, 0);
            // Activated while a modal dialog of its own runs (the user clicked it): the keyboard goes on to that
            // dialog, as it does from a disabled owner. The toolkit would leave it here, where keys are lost.
            if (active) {
                if (QWidget* modal = innermostModalOver(owner_); modal && modal != this) {
                    QTimer::singleShot(0, modal, [modal] {
                        if (!modal->isVisible()) return;
                        modal->raise();
                        modal->activateWindow();
                    });
                }
            }
        }
        QDialog::changeEvent(e);
    }
    void closeEvent(QCloseEvent* e) override {
        e->ignore();
        owner_->WindowProc(WM_CLOSE, 0, 0);
    }
    void showEvent(QShowEvent* e) override {
        QDialog::showEvent(e);
        // A window of its own shown while none of the program's has the keyboard (the program's first window)
        // takes it, as a window manager gives it a new window: without one nothing would, and keys typed go nowhere.
        if (!e->spontaneous() && !parentWidget() && QApplication::activeWindow() == nullptr &&
            windowType() != Qt::Tool && !testAttribute(Qt::WA_ShowWithoutActivating) &&
            !windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus)) {
            activateWindow();
        }
    }

private:
    CDialog* owner_;
    bool keepRun_ = false;
    bool keyboardAtEnd_ = false;
};

}  // namespace

namespace detail {

namespace {

#if defined(__SANITIZE_THREAD__)
extern "C" void AnnotateIgnoreWritesBegin(const char* file, int line);
extern "C" void AnnotateIgnoreWritesEnd(const char* file, int line);
#endif

// The wake-up event is written by Qt alone and handed to the GUI thread through Qt's queue, whose locks the race
// check cannot see: its allocation is not recorded as a write of this thread, so that event filters reading it on
// the GUI thread are not reported. What the event carries (nothing) needs no order.
QEvent* newWakeEvent(QEvent::Type type) {
#if defined(__SANITIZE_THREAD__)
    AnnotateIgnoreWritesBegin(__FILE__, __LINE__);
    QEvent* e = new QEvent(type);
    AnnotateIgnoreWritesEnd(__FILE__, __LINE__);
    return e;
#else
    return new QEvent(type);
#endif
}

QEvent::Type wakeType() {
    static const QEvent::Type t = static_cast<QEvent::Type>(QEvent::registerEventType());
    return t;
}
}  // namespace

Dispatcher* Dispatcher::instance() {
    static Dispatcher* d = [] {
        auto* x = new Dispatcher();
        if (QCoreApplication::instance() && x->thread() != QCoreApplication::instance()->thread()) {
            x->moveToThread(QCoreApplication::instance()->thread());
        }
        return x;
    }();
    return d;
}

void Dispatcher::post(std::function<void()> task) {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
    // Posted under the lock, so that wake-ups and tasks keep one order and the event is read after the lock.
    QCoreApplication::postEvent(this, newWakeEvent(wakeType()));
}

void Dispatcher::customEvent(QEvent* e) {
    std::function<void()> task;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (e->type() != wakeType() || tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
    }
    task();  // may run a modal loop, which runs the next tasks nested
}

bool RunOnGuiThread(const std::function<void()>& fn) {
    if (IsGuiThread()) {
        fn();
        return true;
    }
    if (!QCoreApplication::instance()) return false;
    std::mutex mutex;
    std::condition_variable ran;
    bool done = false;
    Dispatcher::instance()->post([&] {
        fn();
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        ran.notify_one();
    });
    std::unique_lock<std::mutex> lock(mutex);
    ran.wait(lock, [&] { return done; });
    return true;
}

WPARAM VirtualKey(int qtKey) {
    switch (qtKey) {
        case Qt::Key_Return:
        case Qt::Key_Enter: return VK_RETURN;
        case Qt::Key_Escape: return VK_ESCAPE;
        case Qt::Key_PageUp: return VK_PRIOR;
        case Qt::Key_PageDown: return VK_NEXT;
        case Qt::Key_End: return VK_END;
        case Qt::Key_Home: return VK_HOME;
        case Qt::Key_Up: return VK_UP;
        case Qt::Key_Down: return VK_DOWN;
        default: return static_cast<WPARAM>(qtKey & 0xFFFF);
    }
}

void Log(const std::string& text) { std::fprintf(stderr, "velkaro_ui: %s\n", text.c_str()); }

}  // namespace detail

bool EnsureApplication() {
    if (QApplication::instance()) return true;
    static int argc = 1;
    static char name[] = "velkaro";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // owned by whoever ends the process (the test support deletes it)
    detail::Dispatcher::instance();
    detail::WatchScreens();
    detail::KeepActivationInStep();
    detail::UseScreenColormaps();
    return QApplication::instance() != nullptr;
}

void EndApplication() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !IsGuiThread()) return;
    QThreadPool::globalInstance()->waitForDone();
    // What closed windows left to be deleted goes now: nothing runs the loop again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A tray icon owned by the application goes before it: the application's end deletes the icon's own window
    // first, and the icon would then delete it again.
    for (QSystemTrayIcon* icon : app->findChildren<QSystemTrayIcon*>(Qt::FindDirectChildrenOnly)) delete icon;
    delete app;
}

bool QueueOnGuiThread(std::function<void()> fn) {
    if (IsGuiThread()) {
        fn();
        return true;
    }
    if (!QCoreApplication::instance()) return false;
    detail::Dispatcher::instance()->post(std::move(fn));
    return true;
}

bool IsGuiThread() {
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

BOOL IsWindow(HWND hwnd) {
    if (FromHandle(hwnd)) return TRUE;
    return IsRemoteHandle(hwnd) ? detail::RemoteIsWindow(hwnd) : FALSE;
}

CWnd* FromHandle(HWND hwnd) {
    if (!hwnd) return nullptr;
    std::lock_guard<std::mutex> lock(g_tableMutex);
    auto it = table().find(reinterpret_cast<uintptr_t>(hwnd));
    return it == table().end() ? nullptr : it->second;
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!FromHandle(hwnd) && IsRemoteHandle(hwnd)) return detail::RemotePostMessage(hwnd, message, wParam, lParam);
    if (!QCoreApplication::instance() || !IsWindow(hwnd)) return FALSE;
    const MSG msg{hwnd, message, wParam, lParam};
    detail::Dispatcher::instance()->post([msg] { deliver(msg); });
    return TRUE;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!FromHandle(hwnd) && IsRemoteHandle(hwnd)) return detail::RemoteSendMessage(hwnd, message, wParam, lParam);
    if (!IsWindow(hwnd)) return 0;
    LRESULT result = 0;
    detail::RunOnGuiThread([&] {
        CWnd* w = FromHandle(hwnd);
        result = w ? w->WindowProc(message, wParam, lParam) : 0;
    });
    return result;
}

namespace {
std::atomic<bool> g_quitPosted{false};
std::atomic<int> g_quitCode{0};
}  // namespace

int RunMessageLoop() {
    if (!QCoreApplication::instance()) return -1;
    if (g_quitPosted) return g_quitCode;
    return QCoreApplication::exec();
}

void PostQuitMessage(int code) {
    g_quitCode = code;
    g_quitPosted = true;
    if (QCoreApplication::instance()) detail::Dispatcher::instance()->post([code] { QCoreApplication::exit(code); });
}

bool IsQuitPosted(int* code) {
    if (code) *code = g_quitCode;
    return g_quitPosted;
}

void PumpMessages() {
    if (!QCoreApplication::instance()) return;
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void SetModalHooks(ModalHooks h) {
    std::lock_guard<std::mutex> lock(g_hooksMutex);
    hooks() = std::move(h);
}

// ---- CWnd

CWnd::CWnd() = default;

CWnd::~CWnd() {
    CWnd::DestroyWindow();
}

const MessageMap* CWnd::GetThisMessageMap() {
    static const MessageMapEntry entries[] = {{0, nullptr}};
    static const MessageMap map = {nullptr, entries};
    return &map;
}

const MessageMap* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

void CWnd::Attach(QWidget* widget, CWnd* parent) {
    widget_ = widget;
    parent_ = parent;
    m_hWnd = registerWindow(this);
    // A widget deleted with its Qt parent takes its handle with it.
    widgetWatches()[this] = QObject::connect(widget, &QObject::destroyed, [this, widget] {
        if (widget_ == widget) Detach();
    });
}

void CWnd::Detach() {
    if (const auto watch = widgetWatches().find(this); watch != widgetWatches().end()) {
        QObject::disconnect(watch->second);
        widgetWatches().erase(watch);
    }
    for (auto& [id, t] : timers_) {
        t->stop();
    }
    timers_.clear();  // the timers are children of the widget
    if (m_hWnd) {
        detail::CloseEndpoint(m_hWnd);
        unregisterWindow(m_hWnd);
    }
    m_hWnd = nullptr;
    widget_ = nullptr;
}

BOOL CWnd::Create(CWnd* parent, int width, int height) {
    if (widget_ || !EnsureApplication()) return FALSE;
    auto* w = new QWidget(parent ? parent->widget_ : nullptr);
    if (width > 0 && height > 0) w->resize(width, height);
    Attach(w, parent);
    CREATESTRUCT cs{parent ? parent->m_hWnd : nullptr, width, height};
    if (WindowProc(WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow();
        return FALSE;
    }
    return TRUE;
}

BOOL CWnd::DestroyWindow() {
    if (!widget_) return FALSE;
    WindowProc(WM_DESTROY, 0, 0);
    QWidget* w = widget_;
    if (!w) return TRUE;  // the handler destroyed it already
    Detach();
    delete w;
    return TRUE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    for (const MessageMap* map = GetMessageMap(); map; map = map->base ? map->base() : nullptr) {
        for (const MessageMapEntry* e = map->entries; e->handler; ++e) {
            if (e->message == message) return e->handler(this, wParam, lParam);
        }
    }
    return DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            return OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam));
        case WM_TIMER:
            OnTimer(static_cast<UINT_PTR>(wParam));
            return 0;
        case WM_DESTROY:
            OnDestroy();
            return 0;
        default:
            return 0;
    }
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

int CWnd::OnCreate(LPCREATESTRUCT) { return 0; }
void CWnd::OnTimer(UINT_PTR) {}
void CWnd::OnDestroy() {}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ui::SendMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ui::PostMessage(m_hWnd, message, wParam, lParam);
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, void*) {
    if (!widget_ || id == 0) return 0;
    QTimer*& t = timers_[id];
    if (!t) {
        t = new QTimer(widget_);
        HWND h = m_hWnd;
        // WM_TIMER is queued like any other message, so a handler may destroy the window safely.
        QObject::connect(t, &QTimer::timeout, [h, id] { ui::PostMessage(h, WM_TIMER, id, 0); });
    }
    t->start(static_cast<int>(elapse));
    return id;
}

BOOL CWnd::KillTimer(UINT_PTR id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return FALSE;
    delete it->second;
    timers_.erase(it);
    return TRUE;
}

BOOL CWnd::ShowWindow(int cmd) {
    if (!widget_) return FALSE;
    BOOL was = widget_->isVisible() ? TRUE : FALSE;
    switch (cmd) {
    case SW_HIDE:
        if (auto* d = dynamic_cast<DialogWidget*>(widget_)) {
            d->hideKeepingRun();
        } else {
            widget_->hide();
        }
        break;
    case SW_MINIMIZE: widget_->showMinimized(); break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
        widget_->setWindowState(widget_->windowState() & ~Qt::WindowMinimized);
        widget_->show();
        break;
    default: widget_->show(); break;
    }
    // These show and activate, so that the window shown takes the keyboard (Enter and Esc) at once, also where no
    // window manager activates what appears.
    if (cmd != SW_HIDE && cmd != SW_MINIMIZE && widget_->isWindow()) detail::Activate(widget_);
    return was;
}

BOOL CWnd::IsIconic() const { return widget_ && widget_->isMinimized() ? TRUE : FALSE; }

BOOL CWnd::IsWindowVisible() const { return widget_ && widget_->isVisible() ? TRUE : FALSE; }

void CWnd::SetWindowText(const wchar_t* text) {
    if (widget_) widget_->setWindowTitle(QString::fromWCharArray(text ? text : L""));
}

CString CWnd::GetWindowText() const {
    return widget_ ? CString(widget_->windowTitle().toStdWString()) : CString();
}

namespace detail {

namespace {
constexpr char kAboveEdgeProperty[] = "velkaroAboveEdge";
constexpr char kPlacedSizeProperty[] = "velkaroPlacedSize";
int aboveEdge(const QWidget* w) { return w->property(kAboveEdgeProperty).toInt(); }

// A loaded window manager may answer the last of a quick run of placements (a slide under the top edge) by the
// size hints of the one before, and give it that size; nothing tells the program so. The size asked stands: a
// moment after the last placement, a window of another size is asked again, a few times. Later changes are left
// alone.
class SizeKeeper : public QObject {
public:
    static void Asked(QWidget* window, const QSize& size) {
        SizeKeeper* keeper = nullptr;
        for (QObject* child : window->children()) {
            if ((keeper = dynamic_cast<SizeKeeper*>(child))) break;
        }
        if (!keeper) keeper = new SizeKeeper(window);
        keeper->asked_ = size;
        keeper->left_ = kAsks;
        keeper->check_.start();
    }
    // Gives the window the size, as its fixed size where the skin fixed it.
    static void Apply(QWidget* window, const QSize& size) {
        if (window->minimumSize() == window->maximumSize()) {
            window->setFixedSize(size);
        } else {
            window->resize(size);
        }
    }

private:
    explicit SizeKeeper(QWidget* window) : QObject(window), window_(window) {
        check_.setSingleShot(true);
        check_.setInterval(kCheckMs);
        QObject::connect(&check_, &QTimer::timeout, this, [this] {
            if (!window_->isVisible() || window_->size() == asked_ || left_ == 0) return;
            --left_;
            std::fprintf(stderr, "velkaro_ui: a window was given %dx%d where %dx%d was asked; asked again\n",
                         window_->width(), window_->height(), asked_.width(), asked_.height());
            // The window manager holds the size its last hints allowed: they go out again, then the size.
            if (window_->minimumSize() == window_->maximumSize()) {
                window_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
                window_->setFixedSize(asked_);
            }
            // The native window's size is the one that is wrong; the widget takes it from there.
            if (QWindow* native = window_->windowHandle()) {
                native->resize(asked_);
            } else {
                Apply(window_, asked_);
            }
            check_.start();
        });
    }
    static constexpr int kAsks = 3;
    static constexpr int kCheckMs = 200;
    QWidget* window_;
    QSize asked_;
    QTimer check_;
    int left_ = 0;
};
}  // namespace

void Activate(QWidget* window) {
    if (window != nullptr && !window->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus)) window->activateWindow();
}

QRect PlacedRect(const QWidget* window) {
    const int above = aboveEdge(window);
    // Shown in part, its whole size is the one placed: the shown part's size may still be an earlier step's, from
    // a window manager that answers late (a slide taking its next step from it would end short of the edge).
    const QSize placed = window->property(kPlacedSizeProperty).toSize();
    QRect g(window->frameGeometry().topLeft(), above > 0 && placed.isValid() ? placed : window->size());
    if (above > 0 && placed.isValid()) {
        g.moveTop(g.top() - above);
    } else {
        g.setTop(g.top() - above);
    }
    return g;
}

void PlaceWindow(QWidget* window, const QRect& rect) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int edge = screen ? screen->virtualGeometry().top() : 0;
    const bool frameless = window->windowFlags().testFlag(Qt::FramelessWindowHint);
    const int above = frameless && rect.top() < edge ? std::min(edge - rect.top(), rect.height() - 1) : 0;
    const int before = aboveEdge(window);
    if (above != before) {
        // The layout would put the children back where the whole window has them.
        if (QLayout* layout = window->layout()) layout->setEnabled(above == 0);
        for (QObject* o : window->children()) {
            auto* child = qobject_cast<QWidget*>(o);
            if (child && !child->isWindow()) child->move(child->x(), child->y() - (above - before));
        }
        window->setProperty(kAboveEdgeProperty, above);
    }
    window->setProperty(kPlacedSizeProperty, rect.size());
    const QRect shown = rect.adjusted(0, above, 0, 0);
    SizeKeeper::Asked(window, shown.size());
    SizeKeeper::Apply(window, shown.size());
    window->move(shown.topLeft());
    if (above == 0 && before != 0 && window->layout()) window->layout()->activate();
}

}  // namespace detail

void CWnd::MoveWindow(int x, int y, int width, int height) {
    if (!widget_) return;
    if (widget_->isWindow() && widget_->windowFlags().testFlag(Qt::FramelessWindowHint)) {
        detail::PlaceWindow(widget_, QRect(x, y, width, height));
    } else {
        widget_->setGeometry(x, y, width, height);
    }
}

void CWnd::GetWindowRect(RECT* rect) const {
    if (!rect) return;
    *rect = RECT{0, 0, 0, 0};
    if (!widget_) return;
    QRect g = widget_->frameGeometry();
    // Shown in part below the top edge, it still reads as placed, its whole size with it.
    if (widget_->isWindow()) {
        const QRect placed = detail::PlacedRect(widget_);
        if (placed.top() != g.top()) g = QRect(g.left(), placed.top(), g.width(), placed.height());
    }
    QPoint tl = widget_->isWindow() ? g.topLeft() : widget_->mapToGlobal(QPoint(0, 0));
    *rect = RECT{tl.x(), tl.y(), tl.x() + g.width(), tl.y() + g.height()};
}

void CWnd::CenterWindow() {
    if (!widget_) return;
    QRect area;
    if (parent_ && parent_->widget_) {
        area = parent_->widget_->frameGeometry();
    } else if (QScreen* s = QGuiApplication::primaryScreen()) {
        area = s->availableGeometry();
    }
    if (area.isValid()) widget_->move(area.center() - widget_->rect().center());
}

void CWnd::Invalidate(BOOL) {
    if (widget_) widget_->update();
}

// ---- CDialog

namespace {

// A dialog opens centred on the window that owns it (kept inside the work area of that window's monitor), as an
// owned dialog does; one without an owner on the window that has the keyboard, which opened it (the toolkit would
// take the monitor the pointer is on). One the program placed itself, or one whose owner is not on screen (a hidden
// helper), is left where it is.
void centreOnOwner(QWidget* dialog, CWnd* owner) {
    if (dialog->testAttribute(Qt::WA_Moved)) return;
    QWidget* top = owner && owner->GetWidget() ? owner->GetWidget()->window() : nullptr;
    if (!owner) {
        top = QApplication::activeWindow();
        if (top == dialog) top = nullptr;
    }
    if (!top || !top->isVisible()) return;
    const QRect area = top->frameGeometry();
    QPoint at(area.left() + (area.width() - dialog->width()) / 2, area.top() + (area.height() - dialog->height()) / 2);
    if (QScreen* screen = top->screen()) {
        const QRect shown = screen->availableGeometry();
        at.setX(std::clamp(at.x(), shown.left(), std::max(shown.left(), shown.right() + 1 - dialog->width())));
        at.setY(std::clamp(at.y(), shown.top(), std::max(shown.top(), shown.bottom() + 1 - dialog->height())));
    }
    dialog->move(at);
}

}  // namespace

CDialog::CDialog(UINT templateId, CWnd* parent) : templateId_(templateId), requestedParent_(parent) {}

CDialog::~CDialog() { CWnd::DestroyWindow(); }

BOOL CDialog::createWindow() {
    if (GetWidget() || !EnsureApplication()) return FALSE;
    ended_ = false;
    result_ = 0;
    QWidget* parentWidget = requestedParent_ ? requestedParent_->GetWidget() : nullptr;
    // A plain window that owns dialogs without ever showing itself (a hidden helper) has nothing to keep them
    // over: to the window system they are windows of their own (a dialog with no owner would be made transient
    // for a hidden window of the toolkit's), not transient for one nobody sees. They stay its dialogs for the
    // program.
    const bool ownerHidden = parentWidget && parentWidget->isWindow() && !parentWidget->isVisible() &&
                             dynamic_cast<CDialog*>(requestedParent_) == nullptr;
    if (ownerHidden) parentWidget = nullptr;
    auto* d = new DialogWidget(this, parentWidget);
    // The skin draws the whole window, frame included.
    d->setWindowFlags((ownerHidden ? Qt::Window : Qt::Dialog) | Qt::FramelessWindowHint);
    d->setObjectName(QString::fromLatin1(GetRuntimeClassName()));
    Attach(d, requestedParent_);
    CREATESTRUCT cs{requestedParent_ ? requestedParent_->m_hWnd : nullptr, 0, 0};
    if (WindowProc(WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow();
        return FALSE;
    }
    WindowProc(WM_INITDIALOG, 0, 0);
    return GetWidget() ? TRUE : FALSE;
}

intptr_t CDialog::DoModal() {
    if (!createWindow()) return -1;
    intptr_t result = result_;
    if (!ended_) {
        auto* d = static_cast<DialogWidget*>(GetWidget());
        // Modal to its owner only, as a modal dialog disables its owner: other top-level windows (the main
        // window's menu, the tray's) keep the mouse and the keyboard.
        // One owned by a hidden helper has no window to block, and is no modal window for the window system.
        const bool ownerHidden = requestedParent_ && !d->parentWidget();
        if (!ownerHidden) d->setWindowModality(Qt::WindowModal);
        centreOnOwner(d, requestedParent_);
        // The window the keyboard comes back to: the owner, or for a dialog of none the window that had the
        // keyboard when it opened.
        QPointer<QWidget> backTo = d->parentWidget() ? d->parentWidget()->window() : QApplication::activeWindow();
        modalRunning_ = true;
        ModalHooks h;
        {
            std::lock_guard<std::mutex> lock(g_hooksMutex);
            h = hooks();
        }
        if (h.onModalStart) h.onModalStart(*this);
        if (!ended_) {
            int r = ownerHidden ? d->runUnblocking() : d->exec();
            result = ended_ ? result_ : r;
        } else {
            result = result_;
        }
        modalRunning_ = false;
        // The keyboard goes back to the owner, as it does when a modal dialog ends: without a window manager
        // nothing would hand it on, and keys typed next would be lost.
        QWidget* owner = backTo.data();
        if (owner && owner != d && d->keyboardAtEnd() && owner->isVisible() && !owner->isMinimized()) {
            DestroyWindow();
            handKeyboardTo(owner);
            return result;
        }
    }
    DestroyWindow();
    return result;
}

std::vector<HWND> detail::TopLevelWindows() {
    std::vector<HWND> out;
    std::lock_guard<std::mutex> lock(g_tableMutex);
    for (const auto& entry : table()) {
        QWidget* w = entry.second->GetWidget();
        if (w != nullptr && w->isWindow()) out.push_back(reinterpret_cast<HWND>(entry.first));
    }
    return out;
}

bool IsModalOver(HWND owner) {
    if (!owner) return false;
    std::lock_guard<std::mutex> lock(g_tableMutex);
    for (const auto& entry : table()) {
        auto* dialog = dynamic_cast<CDialog*>(entry.second);
        if (!dialog || !dialog->IsModalRunning()) continue;
        for (CWnd* w = dialog->GetParent(); w; w = w->GetParent()) {
            if (w->GetSafeHwnd() == owner) return true;
        }
    }
    return false;
}

bool IsOwnedWindowShown(HWND owner) {
    if (!owner) return false;
    std::lock_guard<std::mutex> lock(g_tableMutex);
    for (const auto& entry : table()) {
        QWidget* w = entry.second->GetWidget();
        if (!w || !w->isWindow() || !w->isVisible() || entry.second->GetSafeHwnd() == owner) continue;
        for (CWnd* p = entry.second->GetParent(); p; p = p->GetParent()) {
            if (p->GetSafeHwnd() == owner) return true;
        }
    }
    return false;
}

BOOL CDialog::CreateModeless(BOOL show) {
    if (!createWindow()) return FALSE;
    if (!show) return TRUE;
    centreOnOwner(GetWidget(), requestedParent_);
    GetWidget()->show();
    return TRUE;
}

void CDialog::EndDialog(intptr_t result) {
    result_ = result;
    ended_ = true;
    if (!GetWidget()) return;
    if (modalRunning_) {
        static_cast<DialogWidget*>(GetWidget())->endWith(static_cast<int>(result));
    } else {
        QWidget* w = GetWidget();
        const bool hadKeys = hasKeyboard(w);
        w->hide();
        // The keyboard goes back to the owner, as it does at the end of a modal run.
        QWidget* owner = w->parentWidget() ? w->parentWidget()->window() : nullptr;
        if (hadKeys && owner && owner->isVisible() && !owner->isMinimized()) handKeyboardTo(owner);
    }
}

BOOL CDialog::OnInitDialog() { return TRUE; }
void CDialog::OnOK() { EndDialog(IDOK); }
void CDialog::OnCancel() { EndDialog(IDCANCEL); }

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            return OnInitDialog();
        case WM_COMMAND:
            if (wParam == static_cast<WPARAM>(IDOK)) OnOK();
            if (wParam == static_cast<WPARAM>(IDCANCEL)) OnCancel();
            return 0;
        case WM_CLOSE:
            OnCancel();
            return 0;
        default:
            return CWnd::DefWindowProc(message, wParam, lParam);
    }
}

}  // namespace ui
