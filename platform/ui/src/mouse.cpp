// Cursor position from QCursor; hover and leave tracking as a filter on the window's widget.
#include "velkaro_ui/mouse.h"

#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QWindow>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "velkaro_ui/window.h"

namespace ui {

namespace {

// One window's outstanding request; it lives as a child of the widget, so it goes with the window.
class MouseTracker : public QObject {
public:
    MouseTracker(QWidget* w, HWND hwnd) : QObject(w), widget_(w), hwnd_(hwnd) {
        hover_.setSingleShot(true);
        connect(&hover_, &QTimer::timeout, this, [this] { hoverDue(); });
        w->installEventFilter(this);
    }
    void request(DWORD flags, DWORD hoverTime) {
        if (flags & TME_CANCEL) {
            if (flags & TME_HOVER) hover_.stop();
            if (flags & TME_LEAVE) leave_ = false;
            return;
        }
        leave_ = (flags & TME_LEAVE) != 0;
        if (flags & TME_HOVER) {
            hover_.start(static_cast<int>(hoverTime));
        } else {
            hover_.stop();
        }
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == widget_ && e->type() == QEvent::Leave && leave_) {
            leave_ = false;
            hover_.stop();
            PostMessage(hwnd_, WM_MOUSELEAVE, 0, 0);
        }
        return false;
    }

private:
    void hoverDue() {
        if (!widget_) return;
        const QPoint p = widget_->mapFromGlobal(QCursor::pos());
        if (widget_->rect().contains(p)) {
            PostMessage(hwnd_, WM_MOUSEHOVER, 0, MAKELPARAM(p.x(), p.y()));
        } else {
            // Not inside yet: a hover counts only once the cursor rests in the window.
            hover_.start(hover_.interval());
        }
    }

    QPointer<QWidget> widget_;
    HWND hwnd_;
    QTimer hover_;
    bool leave_ = false;
};

constexpr char kTrackerName[] = "velkaroMouseTracker";

}  // namespace

BOOL TrackMouseEvent(TRACKMOUSEEVENT* request) {
    if (!request) return FALSE;
    CWnd* wnd = FromHandle(request->hwndTrack);
    QWidget* w = wnd ? wnd->GetWidget() : nullptr;
    if (!w || !w->isWindow()) return FALSE;
    auto* tracker = w->findChild<MouseTracker*>(QLatin1String(kTrackerName), Qt::FindDirectChildrenOnly);
    if (!tracker) {
        tracker = new MouseTracker(w, request->hwndTrack);
        tracker->setObjectName(QLatin1String(kTrackerName));
    }
    tracker->request(request->dwFlags, request->dwHoverTime);
    return TRUE;
}

namespace {

// A press on the handle that no child took moves the handle's window; so does one on a label that lies over the
// handle without being its child (a title text the form put beside the bar): the label takes no press itself, and
// it would otherwise go to the label's parent, not to the bar beneath.
class DragMover : public QObject {
public:
    DragMover(QWidget* handle, std::function<void()> ended) : QObject(handle), handle_(handle), ended_(std::move(ended)) {
        handle->installEventFilter(this);
        for (QLabel* label : handle->window()->findChildren<QLabel*>()) {
            if (!handle->isAncestorOf(label)) label->installEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        QWidget* window = handle_->window();
        switch (e->type()) {
        case QEvent::MouseButtonPress: {
            auto* m = static_cast<QMouseEvent*>(e);
            if (m->button() != Qt::LeftButton) return false;
            const QPoint at = m->globalPosition().toPoint();
            if (watched != handle_ && !Over(static_cast<QWidget*>(watched), at)) return false;
            // The window follows the pointer itself: a move handed to the window manager (its move request)
            // does not start from a press the toolkit takes through the input extension, under openbox at least.
            following_ = true;
            grab_ = at - window->frameGeometry().topLeft();
            return true;
        }
        case QEvent::MouseMove: {
            auto* m = static_cast<QMouseEvent*>(e);
            if (!following_) return false;
            if (!(m->buttons() & Qt::LeftButton)) {
                end();
                return true;
            }
            window->move(m->globalPosition().toPoint() - grab_);
            return true;
        }
        case QEvent::MouseButtonRelease:
            if (!following_ || static_cast<QMouseEvent*>(e)->button() != Qt::LeftButton) return false;
            end();
            return true;
        default:
            return false;
        }
    }

private:
    // Whether the press at (screen point) on a label lies on the handle, under the label.
    bool Over(QWidget* label, const QPoint& at) const {
        if (!label->isVisible() || !handle_->isVisible()) return false;
        return QRect(handle_->mapToGlobal(QPoint(0, 0)), handle_->size()).contains(at);
    }
    void end() {
        following_ = false;
        if (ended_) ended_();
    }
    QWidget* handle_;
    std::function<void()> ended_;
    bool following_ = false;
    QPoint grab_;
};

constexpr const char* kDragMoverName = "velkaro_ui_drag_mover";

}  // namespace

BOOL MoveWindowByDragging(QWidget* handle, std::function<void()> ended) {
    if (!handle) return FALSE;
    // One mover a handle: a second call replaces the first.
    delete handle->findChild<DragMover*>(QLatin1String(kDragMoverName), Qt::FindDirectChildrenOnly);
    auto* mover = new DragMover(handle, std::move(ended));
    mover->setObjectName(QLatin1String(kDragMoverName));
    return TRUE;
}

BOOL GetCursorPos(POINT* point) {
    if (!point || !QGuiApplication::primaryScreen()) return FALSE;
    const QPoint p = QCursor::pos();
    *point = POINT{p.x(), p.y()};
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    if (!QGuiApplication::primaryScreen()) return FALSE;
    QCursor::setPos(x, y);
    return TRUE;
}

}  // namespace ui
