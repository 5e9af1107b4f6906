// Owner-drawn views over QWidget and QPainter.
#include "velkaro_ui/view.h"

#include <QEvent>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>
#include <QWidget>

#include "internal.h"

namespace ui {

namespace {

// COLORREF keeps red in the lowest byte: 0x0000FF becomes QColor(255, 0, 0).
QColor toColor(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

WPARAM keyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
    WPARAM f = 0;
    if (buttons & Qt::LeftButton) f |= MK_LBUTTON;
    if (buttons & Qt::RightButton) f |= MK_RBUTTON;
    if (mods & Qt::ShiftModifier) f |= MK_SHIFT;
    if (mods & Qt::ControlModifier) f |= MK_CONTROL;
    return f;
}

// Turns Qt events into direct WindowProc calls on the owner, past the message queue, so the
// handler has finished when the event returns.
class ViewWidget : public QWidget {
public:
    ViewWidget(CView* owner, QWidget* parent, bool vscroll) : QWidget(parent), owner_(owner) {
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        // Qt no longer clears the background, so paintEvent has to cover every pixel; its white,
        // full-size image does.
        setAttribute(Qt::WA_OpaquePaintEvent);
        if (vscroll) {
            bar = new QScrollBar(Qt::Vertical, this);
            bar->setRange(0, 0);
            // Nothing to scroll yet: as a window's bar whose page covers its range, it is not shown.
            bar->hide();
            bar->installEventFilter(this);
            bar->setMouseTracking(true);
            QObject::connect(bar, &QScrollBar::valueChanged, this, [this](int v) {
                // The low word is the scroll code, the high word the position: 300 gives
                // 0x012C0005. The bar already holds v, so GetScrollPos agrees.
                if (!silent) owner_->WindowProc(WM_VSCROLL, 5 /* SB_THUMBTRACK */ | (static_cast<WPARAM>(v & 0xFFFF) << 16), 0);
            });
        }
    }
    // QRect's right edge is inclusive, yet plain subtraction works: 200 wide with a bar of 16 goes
    // from right 199 to 183, a width of 184.
    QRect clientRect() const {
        QRect r = rect();
        // The bar's own state, not whether the view is on screen yet.
        if (bar && !bar->isHidden()) r.setRight(r.right() - bar->width());
        return r;
    }
    // Shows the bar only while there is something to scroll; the next paint lays out the new client width.
    void showBar(bool shown) {
        if (!bar || bar->isHidden() != shown) return;
        bar->setVisible(shown);
        update();
    }
    QScrollBar* bar = nullptr;
    // Set while SetScrollRange and SetScrollPos change the bar, so that their changes send no
    // WM_VSCROLL back to the owner.
    bool silent = false;
    int line = 1;

protected:
    void paintEvent(QPaintEvent*) override {
        // The image covers the whole view whatever part was exposed, so the owner must draw
        // everything on each WM_PAINT.
        QImage off(size(), QImage::Format_ARGB32_Premultiplied);
        off.fill(Qt::white);
        {
            detail::PaintedTextScope texts(this, rect());
            // The block ends this painter before the image goes to the screen. The CDC passed in
            // wParam dies with it, so the owner must not keep the pointer.
            QPainter p(&off);
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setRenderHint(QPainter::TextAntialiasing);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            CDC dc(&p);
            owner_->WindowProc(WM_PAINT, reinterpret_cast<WPARAM>(&dc), 0);
        }
        QPainter(this).drawImage(0, 0, off);
    }
    void resizeEvent(QResizeEvent*) override {
        if (bar) bar->setGeometry(width() - SM_CXVSCROLL_PX, 0, SM_CXVSCROLL_PX, height());
        QRect c = clientRect();
        owner_->WindowProc(WM_SIZE, 0, MAKELPARAM(c.width(), c.height()));
    }
    void mouseMoveEvent(QMouseEvent* e) override { send(WM_MOUSEMOVE, e); }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) send(WM_LBUTTONDOWN, e);
        if (e->button() == Qt::RightButton) send(WM_RBUTTONDOWN, e);
        if (e->button() == Qt::MiddleButton) send(WM_MBUTTONDOWN, e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) send(WM_LBUTTONUP, e);
        if (e->button() == Qt::RightButton) send(WM_RBUTTONUP, e);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) send(WM_LBUTTONDBLCLK, e);
    }
    void leaveEvent(QEvent*) override { owner_->WindowProc(WM_MOUSELEAVE, 0, 0); }
    void wheelEvent(QWheelEvent* e) override {
        // The cast to uint16_t keeps a negative delta within the high word: -120 becomes 0xFF88,
        // to be read back as a signed short. The point is relative to the view, where Windows
        // gives screen coordinates.
        int delta = e->angleDelta().y();
        QPoint p = e->position().toPoint();
        owner_->WindowProc(WM_MOUSEWHEEL, (static_cast<WPARAM>(static_cast<uint16_t>(delta)) << 16) |
                                              keyFlags(e->buttons(), e->modifiers()),
                           MAKELPARAM(p.x(), p.y()));
    }
    void keyPressEvent(QKeyEvent* e) override {
        MSG m{owner_->GetSafeHwnd(), WM_KEYDOWN, detail::VirtualKey(e->key()), 0};
        // Keys pass PreTranslateMessage first, as queued input does.
        for (CWnd* w = owner_; w; w = w->GetParent()) {
            if (w->PreTranslateMessage(&m)) return;
        }
        owner_->WindowProc(WM_KEYDOWN, m.wParam, 0);
    }
    void focusInEvent(QFocusEvent*) override { owner_->WindowProc(WM_SETFOCUS, 0, 0); }
    void focusOutEvent(QFocusEvent*) override { owner_->WindowProc(WM_KILLFOCUS, 0, 0); }
    // Returning false leaves the events to the bar, which still scrolls. The points sent are
    // screen coordinates, unlike those of WM_MOUSEMOVE.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == bar && e->type() == QEvent::MouseMove) {
            QPoint g = static_cast<QMouseEvent*>(e)->globalPosition().toPoint();
            owner_->WindowProc(WM_NCMOUSEMOVE, 0, MAKELPARAM(g.x(), g.y()));
        } else if (o == bar && e->type() == QEvent::Leave) {
            owner_->WindowProc(WM_NCMOUSELEAVE, 0, 0);
        }
        return false;
    }

private:
    void send(UINT m, QMouseEvent* e) {
        QPoint p = e->position().toPoint();
        // On a release Qt has already taken the button out of buttons(); adding button() keeps
        // MK_LBUTTON set in WM_LBUTTONUP too. A plain move adds nothing.
        owner_->WindowProc(m, keyFlags(e->buttons() | e->button(), e->modifiers()), MAKELPARAM(p.x(), p.y()));
    }
    CView* owner_;
};

// The cast is unchecked and holds for widgets made by CreateView; CWnd::Create attaches a plain
// QWidget. Callers test GetWidget() first.
ViewWidget* view(const CView* v) { return static_cast<ViewWidget*>(v->GetWidget()); }

}  // namespace

void CDC::FillSolidRect(const RECT& r, COLORREF colour) {
    // RECT excludes its right and bottom edges and QRect includes them, hence the - 1: left 10 and
    // right 20 fill columns 10 to 19.
    painter_->fillRect(QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)), toColor(colour));
}

void CDC::DrawLine(int x0, int y0, int x1, int y1, COLORREF colour, bool dotted) {
    QPen pen(toColor(colour));
    pen.setWidth(1);
    if (dotted) pen.setStyle(Qt::DotLine);
    painter_->setPen(pen);
    painter_->drawLine(x0, y0, x1, y1);
}

void CDC::DrawText(const std::wstring& text, const RECT& r, const FontSpec& spec, COLORREF colour, UINT flags) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("WenQuanYi Micro Hei")});
    font.setPixelSize(spec.pixelSize);
    font.setBold(spec.bold);
    painter_->setFont(font);
    painter_->setPen(toColor(colour));
    QRect rect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
    QString t = QString::fromStdWString(text);
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (flags & DT_END_ELLIPSIS) t = QFontMetrics(font).elidedText(t, Qt::ElideRight, rect.width());
    int align = Qt::AlignLeft | Qt::TextSingleLine | ((flags & DT_VCENTER) ? Qt::AlignVCenter : Qt::AlignTop);
    QRect drawn;
    painter_->drawText(rect, align, t, &drawn);
    // Records the text as drawn, any ellipsis included, limited to r and carried through the
    // painter's transform.
    detail::RecordPaintedText(painter_->worldTransform().mapRect(drawn & rect), t);
}

void CDC::DrawImage(const Image& image, int x, int y, int width, int height) {
    if (image.GetLastStatus() != Status::Ok) return;
    painter_->drawImage(QRect(x, y, width, height), image.image());
    detail::RecordPaintedImage(painter_->worldTransform().mapRect(QRect(x, y, width, height)));
}

BOOL CView::CreateView(CWnd* parent, const RECT& r, bool vscroll) {
    if (GetWidget() || !EnsureApplication()) return FALSE;
    auto* w = new ViewWidget(this, parent ? parent->GetWidget() : nullptr, vscroll);
    w->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
    // Attached before WM_CREATE, so the handler already has a handle and a widget. Qt holds back
    // the resize event of a hidden widget, so no WM_SIZE comes ahead of WM_CREATE.
    Attach(w, parent);
    CREATESTRUCT cs{parent ? parent->GetSafeHwnd() : nullptr, r.right - r.left, r.bottom - r.top};
    // -1 refuses the creation. DestroyWindow still sends WM_DESTROY, so its handler must cope with
    // a half-built view.
    if (WindowProc(WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow();
        return FALSE;
    }
    return TRUE;
}

void CView::GetClientRect(RECT* rect) const {
    if (!rect) return;
    *rect = RECT{0, 0, 0, 0};
    if (!GetWidget()) return;
    QRect c = view(this)->clientRect();
    *rect = RECT{0, 0, c.width(), c.height()};
}

// maximum is the end of the content, and the bar stops a page earlier: 0 to 1000 with a page of
// 300 scrolls 0 to 700. Content of 200 leaves an empty range, which hides the bar. A new range can
// move the value, hence silent.
void CView::SetScrollRange(int minimum, int maximum) {
    if (QScrollBar* b = GetScrollBar()) {
        view(this)->silent = true;
        b->setRange(minimum, std::max(minimum, maximum - b->pageStep()));
        view(this)->silent = false;
        view(this)->showBar(b->maximum() > b->minimum());
    }
}

void CView::SetScrollPage(int page) {
    if (QScrollBar* b = GetScrollBar()) {
        // For content longer than the page this gets its end back from the bar: 700 plus the old
        // page of 300 is 1000, and a new page of 400 then leaves 0 to 600.
        int max = b->maximum() + b->pageStep();
        b->setPageStep(page);
        SetScrollRange(b->minimum(), max);
    }
}

void CView::SetScrollLine(int line) {
    if (QScrollBar* b = GetScrollBar()) b->setSingleStep(line);
}

int CView::GetScrollPos() const { return GetScrollBar() ? GetScrollBar()->value() : 0; }

// Qt clamps pos to the bar's range. The owner gets no WM_VSCROLL and has to repaint by itself.
void CView::SetScrollPos(int pos) {
    if (QScrollBar* b = GetScrollBar()) {
        view(this)->silent = true;
        b->setValue(pos);
        view(this)->silent = false;
    }
}

int CView::GetScrollLimit() const { return GetScrollBar() ? GetScrollBar()->maximum() : 0; }
int CView::GetScrollPage() const { return GetScrollBar() ? GetScrollBar()->pageStep() : 0; }
int CView::GetScrollLine() const { return GetScrollBar() ? GetScrollBar()->singleStep() : 0; }
bool CView::HasVScroll() const { return GetScrollBar() != nullptr; }
// Null before creation and for a view made without vscroll; the scroll getters then answer 0 and
// the setters do nothing.
QScrollBar* CView::GetScrollBar() const { return GetWidget() ? view(this)->bar : nullptr; }

void CView::Invalidate(bool) {
    if (GetWidget()) GetWidget()->update();
}

// Paints before it returns, where Invalidate only queues a paint, so calling it from a WM_PAINT
// handler would recurse.
void CView::UpdateWindow() {
    if (GetWidget()) GetWidget()->repaint();
}

void CView::SetFocus() {
    if (GetWidget()) GetWidget()->setFocus(Qt::MouseFocusReason);
}

// The point is in the view's coordinates. Qt hides the tip when the text is empty.
void CView::ShowTip(const std::wstring& text, POINT at) {
    if (GetWidget()) {
        QToolTip::showText(GetWidget()->mapToGlobal(QPoint(at.x, at.y)), QString::fromStdWString(text), GetWidget());
    }
}

// Qt shows one tip for the whole program, so this also hides a tip another widget put up.
void CView::HideTip() { QToolTip::hideText(); }

}  // namespace ui
