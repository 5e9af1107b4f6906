// Views over Qt widgets: one event filter per view turns Qt's paint, mouse, size and show events into
// drawRect, tracking-area and cursor-rectangle calls; interface files go through the skin kit's loader.
#include "velkaro_ui/appkit/view.h"

#include <cmath>
#include <deque>
#include <map>
#include <mutex>

#include <QApplication>
#include <QEnterEvent>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "../internal.h"
#include "../skin_widgets.h"
#include "view_internal.h"
#include "velkaro_ui/appkit/strings.h"
#include "velkaro_ui/window.h"

namespace appkit {

namespace {

// Name of the dynamic property that holds the address of a widget's View; FromWidget reads it to
// get from Qt's widget tree back to the views.
constexpr const char* kViewProperty = "appkit_view";

Rect toRect(const QRect& r) { return MakeRect(r.x(), r.y(), r.width(), r.height()); }
// Rounds position and size separately to the nearest pixel, halves away from zero: x 1.5 with
// width 10.4 becomes x 2, width 10.
QRect toQRect(const Rect& r) {
    return QRect(static_cast<int>(std::lround(r.minX())), static_cast<int>(std::lround(r.minY())),
                 static_cast<int>(std::lround(r.width())), static_cast<int>(std::lround(r.height())));
}
Point toPoint(const QPointF& p) { return Point{p.x(), p.y()}; }

std::map<std::string, std::function<Object*(Coder&)>>& registry() {
    static std::map<std::string, std::function<Object*(Coder&)>> r;
    return r;
}

// Runs before the registry is read or extended by RegisterClass, so a class registered there under
// the same name replaces the built-in one. AddClass leaves this call out, which lets it be used
// from within the once block without waiting on itself.
void ensureLayerClasses() {
    static std::once_flag once;
    std::call_once(once, [] { detail::RegisterLayerClasses(); });
}

// The widget under the pointer that Cursor::set applies to.
QPointer<QWidget>& hovered() {
    // A QPointer turns null when the widget is destroyed, so Cursor::set does not reach a dead
    // widget if no leave event came first.
    static QPointer<QWidget> w;
    return w;
}

Cursor& currentCursor() {
    static Cursor c;
    return c;
}

}  // namespace

namespace detail {

QColor ToQColor(const Color& c) { return QColor(c.red & 0xFF, c.green & 0xFF, c.blue & 0xFF); }

QFont ToQFont(const Font& f) {
    QFont q = f.family.empty() ? QApplication::font() : QFont(QString::fromStdString(f.family));
    // Qt needs a pixel size above zero, so a point size of 0.3, which rounds to 0, becomes 1.
    q.setPixelSize(std::max(1, static_cast<int>(std::lround(f.pointSize))));
    return q;
}

void AddClass(const std::string& className, std::function<Object*(Coder&)> make) {
    registry()[className] = std::move(make);
}

Qt::CursorShape ToQtCursor(Cursor::Shape s) {
    switch (s) {
    case Cursor::Shape::PointingHand: return Qt::PointingHandCursor;
    case Cursor::Shape::IBeam: return Qt::IBeamCursor;
    case Cursor::Shape::Arrow: break;
    }
    return Qt::ArrowCursor;
}

}  // namespace detail

// ---- values

Font Font::SystemFont(double pointSize) { return Font{"", pointSize}; }
double Font::ascender() const { return QFontMetricsF(detail::ToQFont(*this)).ascent(); }
// Qt reports the descent as a positive distance; here it is negative, below the baseline: a
// descent of 3 gives -3.
double Font::descender() const { return -QFontMetricsF(detail::ToQFont(*this)).descent(); }

// Shared, read-only content of an Image. Copies of an Image point to the same Data, and a null
// pointer stands for the empty image.
struct Image::Data {
    QPixmap pixmap;
    std::string name;
};

Image Image::Named(const std::string& name, const std::string& resourceFolder) {
    // QPixmap needs a running application object, so this check comes before a pixmap is created.
    if (name.empty() || !ui::EnsureApplication()) return Image();
    static std::map<std::string, std::shared_ptr<const Data>> cache;
    const std::string folder = resourceFolder.empty() ? MainBundleResourceFolder() : resourceFolder;
    // The extensions are tried in this order, so with both logo.png and logo.jpg present the png
    // wins. Hits are cached by full path, which keeps equal names in different folders apart;
    // misses are not cached, so a file added later is found.
    for (const char* ext : {".png", ".jpg", ".bmp", ".gif", ".tiff"}) {
        const std::string path = folder + "/" + name + ext;
        auto it = cache.find(path);
        if (it != cache.end()) {
            Image img;
            img.d_ = it->second;
            return img;
        }
        if (!QFileInfo::exists(QString::fromStdString(path))) continue;
        QPixmap pm(QString::fromStdString(path));
        // A file that exists but cannot be decoded is passed over, and the next extension gets its
        // turn.
        if (pm.isNull()) continue;
        auto d = std::make_shared<const Data>(Data{pm, name});
        cache[path] = d;
        Image img;
        img.d_ = d;
        return img;
    }
    return Image();
}

Image Image::FromPixmap(const QPixmap& pixmap, const std::string& name) {
    Image img;
    if (!pixmap.isNull()) img.d_ = std::make_shared<const Data>(Data{pixmap, name});
    return img;
}

std::string Image::name() const { return d_ ? d_->name : std::string(); }
Size Image::size() const { return d_ ? Size{double(d_->pixmap.width()), double(d_->pixmap.height())} : Size{}; }
QPixmap Image::pixmap() const { return d_ ? d_->pixmap : QPixmap(); }

// Remembers the cursor even when no view is hovered; the widget's own cursor changes only if the
// pointer is over one.
void Cursor::set() const {
    currentCursor() = *this;
    if (QWidget* w = hovered()) w->setCursor(detail::ToQtCursor(shape_));
}

Cursor Cursor::Current() { return currentCursor(); }

Object::~Object() = default;

void RegisterClass(const std::string& className, std::function<Object*(Coder&)> make) {
    ensureLayerClasses();
    registry()[className] = std::move(make);
}

Object* MakeObject(const std::string& className, Coder& coder) {
    ensureLayerClasses();
    auto it = registry().find(className);
    return it == registry().end() ? nullptr : it->second(coder);
}

// ---- drawing

void Graphics::fillRect(const Rect& r, const Color& c) {
    painter_->fillRect(QRectF(r.minX(), r.minY(), r.width(), r.height()), detail::ToQColor(c));
}

void Graphics::frameRect(const Rect& r, const Color& c, double width) {
    // The edge is at most half of the shorter side, so opposite edges do not overlap. For a 10 by
    // 6 rectangle and width 4, w is 3: the top and bottom strips fill the whole area and the side
    // strips have height 0.
    const double w = std::min({width, r.width() / 2, r.height() / 2});
    if (w <= 0) return;
    fillRect(MakeRect(r.minX(), r.minY(), r.width(), w), c);
    fillRect(MakeRect(r.minX(), r.maxY() - w, r.width(), w), c);
    // The side strips leave out the corners, which the top and bottom strips have already painted.
    fillRect(MakeRect(r.minX(), r.minY() + w, w, r.height() - 2 * w), c);
    fillRect(MakeRect(r.maxX() - w, r.minY() + w, w, r.height() - 2 * w), c);
}

void Graphics::drawImage(const Image& image, const Rect& r, double fraction) {
    if (image.isNull()) return;
    // Opacity, composition mode and render hint belong to the shared painter; save and restore
    // keep them from affecting what is drawn next.
    painter_->save();
    painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter_->setOpacity(std::clamp(fraction, 0.0, 1.0));
    painter_->setRenderHint(QPainter::SmoothPixmapTransform);
    const QPixmap pm = image.pixmap();
    painter_->drawPixmap(QRectF(r.minX(), r.minY(), r.width(), r.height()), pm, QRectF(pm.rect()));
    ui::detail::RecordPaintedImage(
        painter_->worldTransform().mapRect(QRectF(r.minX(), r.minY(), r.width(), r.height())).toAlignedRect());
    painter_->restore();
}

void Graphics::drawString(const std::string& text, const Point& p, const Font& font, const Color& c, bool underline) {
    painter_->save();
    QFont f = detail::ToQFont(font);
    f.setUnderline(underline);
    painter_->setFont(f);
    painter_->setPen(detail::ToQColor(c));
    const QString t = QString::fromStdString(text);
    QRectF drawn;
    // The huge rectangle only anchors the text at its top left corner, so that p is the top of the
    // line and not the baseline. Qt writes the area really used into drawn, and that area is what
    // gets recorded.
    painter_->drawText(QRectF(p.x, p.y, 1e5, 1e5), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, t, &drawn);
    ui::detail::RecordPaintedText(painter_->worldTransform().mapRect(drawn).toAlignedRect(), t);
    painter_->restore();
}

// ---- views

// Lives as a child object of the view's widget: filters its events and deletes the view with the widget.
class ViewEvents : public QObject {
public:
    // Being a child of the widget ties this object's life to it: Qt deletes it along with the
    // widget.
    ViewEvents(View* owner, QWidget* w) : QObject(w), owner_(owner) { w->installEventFilter(this); }
    // Handles deletion that starts from the widget, for instance when its parent goes. widget_ is
    // cleared first, so that ~View does not delete the widget a second time; deletion that starts
    // from the view has set owner_ to null, and nothing happens here.
    ~ViewEvents() override {
        if (owner_ && !owner_->deleting_) {
            owner_->widget_ = nullptr;
            delete owner_;
        }
    }
    View* owner_;
    bool detached_ = false;

protected:
    bool eventFilter(QObject* obj, QEvent* e) override {
        if (!owner_ || detached_ || obj != owner_->widget_) return false;
        View* v = owner_;
        switch (e->type()) {
        case QEvent::Paint: {
            const QRect r = static_cast<QPaintEvent*>(e)->rect();
            v->paint(toRect(r), e);
            // The event is swallowed, so the widget does not paint itself on top; the base
            // drawRect passes the event on when native painting is wanted.
            return true;
        }
        case QEvent::Enter: {
            auto* en = static_cast<QEnterEvent*>(e);
            v->trackMouse(0, toPoint(v->widget_->mapTo(v->widget_->window(), en->position())), toPoint(en->position()));
            break;
        }
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(e);
            v->trackMouse(1, toPoint(v->widget_->mapTo(v->widget_->window(), me->position())), toPoint(me->position()));
            break;
        }
        case QEvent::Leave: v->trackMouse(2, Point{}, Point{}); break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(e);
            // Other buttons go on to the widget without a call to the view.
            if (me->button() != Qt::LeftButton) break;
            Event ev;
            ev.type = e->type() == QEvent::MouseButtonPress ? EventType::LeftMouseDown : EventType::LeftMouseUp;
            ev.location = toPoint(me->position());
            ev.locationInWindow = toPoint(v->widget_->mapTo(v->widget_->window(), me->position()));
            if (ev.type == EventType::LeftMouseDown) {
                v->mouseDown(ev);
            } else {
                v->mouseUp(ev);
            }
            break;
        }
        case QEvent::Resize: v->resized(); break;
        case QEvent::Show:
            // The first show sets up cursor rectangles and tracking areas once; later changes of
            // size go through resized(). The fall-through then checks for a new window.
            if (!v->shown_) {
                v->shown_ = true;
                v->refreshAreas();
            }
            [[fallthrough]];
        case QEvent::ParentChange:
            // Moving a hidden view between windows is not reported at once. The Show event that
            // follows finds the window different from lastWindow_ and reports it then, and showing
            // again in the same window reports nothing.
            if (v->widget_->isVisible() && v->widget_->window() != v->lastWindow_) {
                v->lastWindow_ = v->widget_->window();
                v->viewDidMoveToWindow();
            }
            break;
        default: break;
        }
        return false;
    }
};

// setFrame may call resized() while only the View part of the object exists, so overrides in a
// subclass are not reached from here.
View::View(const Rect& frame) : View(new detail::ViewWidget<QWidget>()) { setFrame(frame); }

View::View(Coder& coder) : View(new detail::ViewWidget<QWidget>(coder.parent())) {}

void detail::DetachEvents(QWidget* widget) {
    View* v = View::FromWidget(widget);
    if (!v || !v->events_) return;
    widget->removeEventFilter(v->events_);
    // The flag leaves the ViewEvents object in place: it stops forwarding events but still deletes
    // the view when the widget is destroyed.
    static_cast<ViewEvents*>(v->events_)->detached_ = true;
}

View::View(QWidget* widget) : widget_(widget) { init(); }

// The constructors end up here. Without the property, FromWidget would not find the view; without
// mouse tracking, Qt would send move events only while a button is down.
void View::init() {
    widget_->setProperty(kViewProperty, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(this)));
    widget_->setMouseTracking(true);
    events_ = new ViewEvents(this, widget_);
}

// Handles deletion that starts from the view. alive_ tells holders of liveness() that the pointer
// is dead, and owner_ is cleared before the widget goes, so that ~ViewEvents does not delete this
// view again. Deleting the widget also deletes its child widgets, and their ViewEvents delete the
// views inside.
View::~View() {
    deleting_ = true;
    *alive_ = false;
    if (widget_) {
        static_cast<ViewEvents*>(events_)->owner_ = nullptr;
        widget_->setProperty(kViewProperty, QVariant());
        delete widget_;
    }
}

View* View::FromWidget(QWidget* widget) {
    if (!widget) return nullptr;
    QVariant v = widget->property(kViewProperty);
    return v.isValid() ? reinterpret_cast<View*>(v.value<quintptr>()) : nullptr;
}

void View::addSubview(View* view) {
    if (!view || view == this || !widget_ || !view->widget_) return;
    // setParent moves a widget to the origin of its new parent and hides it, so the geometry is
    // saved and put back and the visibility is set again from hidden_. The parent's widget owns
    // the subview from then on.
    const QRect g = view->widget_->geometry();
    view->widget_->setParent(widget_);
    view->widget_->setGeometry(g);
    view->widget_->setVisible(!view->hidden_);
}

void View::removeFromSuperview() {
    if (!widget_ || !superview()) return;
    // Without a parent the widget would count as a window of its own, so it is hidden first. The
    // old parent no longer deletes it; that is now up to whoever holds the view.
    widget_->hide();
    widget_->setParent(nullptr);
}

// Climbs past plain widgets, so the result is the nearest enclosing view and not necessarily the
// direct parent widget.
View* View::superview() const {
    for (QWidget* p = widget_ ? widget_->parentWidget() : nullptr; p; p = p->parentWidget()) {
        if (View* v = FromWidget(p)) return v;
    }
    return nullptr;
}

// Collects the nearest views below this one without going into them. The search is breadth first,
// so views directly under this widget come before those wrapped in a plain widget.
std::vector<View*> View::subviews() const {
    std::vector<View*> out;
    if (!widget_) return out;
    std::deque<QWidget*> queue;
    auto children = [&queue](QWidget* w) {
        for (QObject* o : w->children()) {
            if (o->isWidgetType()) queue.push_back(static_cast<QWidget*>(o));
        }
    };
    children(widget_);
    while (!queue.empty()) {
        QWidget* w = queue.front();
        queue.pop_front();
        if (View* v = FromWidget(w)) {
            out.push_back(v);
        } else {
            children(w);  // a plain widget between two views
        }
    }
    return out;
}

// Unlike subviews(), this goes down through views too and leaves out the view itself. Breadth
// first means the match closest to this view wins; a plain widget of that name is ignored and the
// search goes on.
View* View::viewWithName(const std::string& name) const {
    if (!widget_) return nullptr;
    const QString n = QString::fromStdString(name);
    std::deque<QWidget*> queue{widget_};
    while (!queue.empty()) {
        QWidget* w = queue.front();
        queue.pop_front();
        if (w != widget_ && w->objectName() == n) {
            if (View* v = FromWidget(w)) return v;
        }
        for (QObject* o : w->children()) {
            if (o->isWidgetType()) queue.push_back(static_cast<QWidget*>(o));
        }
    }
    return nullptr;
}

std::string View::name() const { return widget_ ? widget_->objectName().toStdString() : std::string(); }
void View::setName(const std::string& name) {
    if (widget_) widget_->setObjectName(QString::fromStdString(name));
}

Rect View::frame() const { return widget_ ? toRect(widget_->geometry()) : Rect{}; }
void View::setFrame(const Rect& frame) {
    if (!widget_) return;
    const QSize before = widget_->size();
    widget_->setGeometry(toQRect(frame));
    // Qt holds a hidden widget's resize event back until it is shown; the view's size matters before that.
    if (!widget_->isVisible() && widget_->size() != before) resized();
}

// Runs the size hook first, then rebuilds the areas, then places the subviews. The layout calls
// setFrame on them, so a change of size travels down the tree.
void View::resized() {
    sizeDidChange();
    refreshAreas();
    layoutSubviews();
}
Rect View::bounds() const { return Rect{{0, 0}, frame().size}; }

bool View::isHidden() const { return hidden_; }
void View::setHidden(bool hidden) {
    hidden_ = hidden;
    // A hidden view takes no keys: a focus inside it goes to the window itself. The platform would keep it there
    // when nothing else takes it, or hand it to the next control Tab reaches (a button a Return would press).
    QWidget* window = widget_ && widget_->parentWidget() ? widget_->window() : nullptr;
    // The focus is read before the widget is hidden, because hiding can already move it elsewhere.
    QWidget* focus = hidden && window ? window->focusWidget() : nullptr;
    const bool holdsFocus = focus && (focus == widget_ || widget_->isAncestorOf(focus));
    // A widget without a parent is not shown here, as it would open as a window; hidden_ keeps the
    // wish and addSubview applies it.
    if (widget_ && (widget_->parentWidget() || hidden)) widget_->setVisible(!hidden);
    if (holdsFocus) window->setFocus(Qt::OtherFocusReason);
}

void View::setToolTip(const std::string& text) {
    if (widget_) widget_->setToolTip(QString::fromStdString(text));
}
std::string View::toolTip() const { return widget_ ? widget_->toolTip().toStdString() : std::string(); }

QWidget* View::window() const { return widget_ ? widget_->window() : nullptr; }

// Asks Qt for a later paint, which can merge several requests, while display() paints before it
// returns. Passing false does not cancel a request already made.
void View::setNeedsDisplay(bool needs) {
    if (needs && widget_) widget_->update();
}

void View::display() {
    if (widget_) widget_->repaint();
}

// paintEvent_ is set for the length of this call, and graphics() works only during it. The focus
// ring comes after drawRect so that it lies on top.
void View::paint(const Rect& dirty, QEvent* ev) {
    ui::detail::PaintedTextScope texts(widget_, static_cast<QPaintEvent*>(ev)->rect());
    paintEvent_ = ev;
    nativePainted_ = false;
    drawRect(dirty);
    if (widget_->hasFocus()) drawFocusRing();
    // Graphics holds a plain pointer to the painter, so it goes first. The painter must have ended
    // before the paint event is over.
    graphics_.reset();
    painter_.reset();
    paintEvent_ = nullptr;
}

void View::drawRect(const Rect&) {
    // Has an effect once per paint pass, so a subclass that calls the base version twice does not
    // repeat the native painting.
    if (!paintEvent_ || nativePainted_) return;
    // The widget paints with a painter of its own; one drawn before is ended first.
    graphics_.reset();
    // Two painters cannot be active on one widget. A pointer fetched from graphics() before this
    // point is dead afterwards; ask for it again to draw on top.
    painter_.reset();
    nativePainted_ = true;
    // Calling event() directly skips the event filters, so paint() is not entered again. The cast
    // is needed because event is protected in QWidget but public in QObject; the virtual call
    // still reaches the widget's version.
    static_cast<QObject*>(widget_)->event(paintEvent_);
}

// Creates the painter on first use in a paint pass, so a view that relies on native painting opens
// none of its own.
Graphics* View::graphics() {
    if (!paintEvent_) return nullptr;
    if (!painter_) {
        painter_ = std::make_unique<QPainter>(widget_);
        painter_->setRenderHint(QPainter::TextAntialiasing);
        graphics_ = std::make_unique<Graphics>(painter_.get());
    }
    return graphics_.get();
}

// kind is 0 for enter, 1 for move and 2 for leave. On leave both points are (0, 0), so a
// mouseExited caused by it carries no real position.
void View::trackMouse(int kind, const Point& locationInWindow, const Point& location) {
    if (kind == 2) {
        if (hovered() == widget_) hovered() = nullptr;
    } else {
        hovered() = widget_;
    }
    // The cursor rectangles decide the cursor as the pointer crosses them; Cursor::set overrides it until
    // the pointer crosses into another rectangle or leaves.
    const std::optional<Cursor> rectCursor = kind == 2 ? std::nullopt : cursorAt(location);
    // A move within the same rectangle leaves the cursor alone, which is what lets a cursor chosen
    // with Cursor::set last. Enter and leave refresh it regardless.
    if (kind != 1 || rectCursor != lastRectCursor_) {
        if (rectCursor) {
            widget_->setCursor(detail::ToQtCursor(rectCursor->shape()));
        } else {
            widget_->unsetCursor();
        }
    }
    lastRectCursor_ = rectCursor;
    const QWidget* win = widget_->window();
    const auto areas = trackingAreas_;  // a callback may change the list
    for (const auto& a : areas) {
        // An area is active unless it asks for the key window, lacks TrackingActiveAlways and the
        // window is not active.
        const bool active = !(a->options_ & TrackingActiveInKeyWindow) || (a->options_ & TrackingActiveAlways) ||
                            (win && win->isActiveWindow());
        if (!active || !a->owner_) continue;
        // With TrackingInVisibleRect the current bounds are used in place of the stored rectangle,
        // so such an area follows changes of size by itself.
        const Rect r = (a->options_ & TrackingInVisibleRect) ? bounds() : a->rect_;
        const bool inside = kind != 2 && r.contains(location);
        Event ev;
        ev.locationInWindow = locationInWindow;
        ev.location = location;
        ev.trackingArea = a.get();
        if (inside != a->inside_) {
            // The state is stored before the callback and even when the area does not ask for
            // enter and exit events, so one crossing is handled once.
            a->inside_ = inside;
            if (a->options_ & TrackingMouseEnteredAndExited) {
                ev.type = inside ? EventType::MouseEntered : EventType::MouseExited;
                if (inside) {
                    a->owner_->mouseEntered(ev);
                } else {
                    a->owner_->mouseExited(ev);
                }
            }
        }
        // Needs a real move: entering the view inside an area gives mouseEntered but no
        // mouseMoved.
        if (inside && kind == 1 && (a->options_ & TrackingMouseMoved)) {
            ev.type = EventType::MouseMoved;
            a->owner_->mouseMoved(ev);
        }
    }
}

void View::refreshAreas() {
    // addCursorRect only appends, so without clearing first the rectangles would pile up with
    // every resize.
    discardCursorRects();
    resetCursorRects();
    updateTrackingAreas();
}

void View::addTrackingArea(std::shared_ptr<TrackingArea> area) {
    if (!area) return;
    // Adding an area twice would deliver its events twice, so a known one is ignored.
    for (const auto& a : trackingAreas_) {
        if (a == area) return;
    }
    trackingAreas_.push_back(std::move(area));
}

void View::removeTrackingArea(const std::shared_ptr<TrackingArea>& area) {
    std::erase(trackingAreas_, area);
}

int View::addTrackingRect(const Rect& rect, bool assumeInside) {
    auto area = std::make_shared<TrackingArea>(rect, TrackingMouseEnteredAndExited | TrackingActiveAlways, this);
    // The assumed state decides the first event. With true and the pointer inside, no mouseEntered
    // comes; with true and the pointer outside, the next mouse event gives mouseExited.
    area->inside_ = assumeInside;
    const int tag = nextTag_++;
    trackingRects_.emplace_back(tag, area);
    addTrackingArea(area);
    return tag;
}

// An unknown tag, or one removed before, changes nothing. The area must leave both lists, or it
// would go on sending events.
void View::removeTrackingRect(int tag) {
    for (auto it = trackingRects_.begin(); it != trackingRects_.end(); ++it) {
        if (it->first == tag) {
            removeTrackingArea(it->second);
            trackingRects_.erase(it);
            return;
        }
    }
}

void View::addCursorRect(const Rect& rect, const Cursor& cursor) { cursorRects_.emplace_back(rect, cursor); }
void View::discardCursorRects() { cursorRects_.clear(); }

// Searches from the back, so where rectangles overlap the one added last wins.
std::optional<Cursor> View::cursorAt(const Point& p) const {
    for (auto it = cursorRects_.rbegin(); it != cursorRects_.rend(); ++it) {
        if (it->first.contains(p)) return it->second;
    }
    return std::nullopt;
}

void View::addConstraint(const LayoutConstraint& c) {
    constraints_.push_back(c);
    layoutSubviews();
}

// Lays out once after all the constraints are in, where repeated addConstraint calls would lay out
// after each of them.
void View::addConstraints(const std::vector<LayoutConstraint>& cs) {
    constraints_.insert(constraints_.end(), cs.begin(), cs.end());
    layoutSubviews();
}

namespace {

// Leading and trailing are left and right here (left-to-right layouts).
LayoutAttribute physical(LayoutAttribute a) {
    if (a == LayoutAttribute::Leading) return LayoutAttribute::Left;
    if (a == LayoutAttribute::Trailing) return LayoutAttribute::Right;
    return a;
}

}  // namespace

// Places direct subviews by their distance from the matching edges of this view. Edges are
// gathered per subview first, because whether a subview is stretched or moved depends on both
// opposite edges being known. A later constraint on the same edge replaces an earlier one.
void View::layoutSubviews() {
    struct Edges {
        std::optional<double> top, bottom, left, right;
    };
    std::vector<std::pair<View*, Edges>> items;
    const Size mine = bounds().size;
    for (const LayoutConstraint& c : constraints_) {
        // Skips constraints that tie an item to something other than this view, use a multiplier,
        // join different edges, or concern an item that is not a direct subview or still has
        // translatesMask_ set.
        if (!c.item || c.toItem != this || c.multiplier != 1 || physical(c.attribute) != physical(c.toAttribute) ||
            c.item->superview() != this || c.item->translatesMask_) {
            continue;
        }
        auto it = std::find_if(items.begin(), items.end(), [&c](const auto& p) { return p.first == c.item; });
        if (it == items.end()) it = items.insert(items.end(), {c.item, Edges{}});
        switch (physical(c.attribute)) {
        case LayoutAttribute::Top: it->second.top = c.constant; break;
        // Bottom and right are offsets from the far edge, so an inset is negative: in a height of
        // 100, a constant of -10 puts the bottom at 90.
        case LayoutAttribute::Bottom: it->second.bottom = mine.height + c.constant; break;
        case LayoutAttribute::Left: it->second.left = c.constant; break;
        default: it->second.right = mine.width + c.constant; break;
        }
    }
    for (auto& [view, e] : items) {
        Rect f = view->frame();
        if (e.top) f.origin.y = *e.top;
        if (e.bottom) {
            if (e.top) {
                f.size.height = std::max(0.0, *e.bottom - *e.top);
            } else {
                f.origin.y = *e.bottom - f.size.height;
            }
        }
        if (e.left) f.origin.x = *e.left;
        // With both sides given the width follows: in a width of 200, left 10 and right -10 give
        // edges 10 and 190, so 180. With right alone a subview 50 wide keeps its width and moves
        // to x 140. Crossed edges give width 0.
        if (e.right) {
            if (e.left) {
                f.size.width = std::max(0.0, *e.right - *e.left);
            } else {
                f.origin.x = *e.right - f.size.width;
            }
        }
        view->setFrame(f);
    }
}

// ---- interface files and controllers

View* LoadViewFromNib(const std::string& nibName, const std::string& resourceFolder) {
    if (nibName.empty() || !ui::EnsureApplication()) return nullptr;
    const std::string folder = resourceFolder.empty() ? MainBundleResourceFolder() : resourceFolder;
    // Pairs each created view with its liveness flag, since a view may be deleted before its turn
    // to be woken comes.
    std::vector<std::pair<View*, std::shared_ptr<const bool>>> made;
    ui::detail::FormWidgetFactory factory = [&made](const QString& cls, QWidget* parent, const QString&) -> QWidget* {
        Coder coder(parent, cls.toStdString());
        Object* o = MakeObject(cls.toStdString(), coder);
        if (!o) return nullptr;
        auto* v = dynamic_cast<View*>(o);
        // A registered class that does not produce a View has no widget to place in the form, so
        // its object is deleted at once.
        if (!v) {
            delete o;
            return nullptr;
        }
        made.emplace_back(v, v->liveness());
        return v->widget();
    };
    QWidget* top = ui::detail::LoadForm(QString::fromStdString(folder + "/" + nibName + ".ui"), QString::fromStdString(folder), factory);
    if (!top) {
        ui::detail::Log("appkit: no interface file " + nibName + " in " + folder);
        return nullptr;
    }
    View* view = View::FromWidget(top);
    if (!view) {
        ui::detail::Log("appkit: the interface file " + nibName + " does not hold a view at its top");
        // Deleting the top widget also removes the views made below it, through their ViewEvents.
        delete top;
        return nullptr;
    }
    // Waking waits until the whole form is built, so awakeFromNib can look up other views in it.
    // Views are woken in order of creation.
    for (auto& [v, alive] : made) {
        if (*alive) v->awakeFromNib();
    }
    return view;
}

ViewController::ViewController(std::string nibName, std::string resourceFolder)
    : nibName_(std::move(nibName)), resourceFolder_(std::move(resourceFolder)) {}

// Deletes a view that still exists and stands alone. One inside a superview belongs to that view's
// widget and is left to it.
ViewController::~ViewController() {
    if (isViewLoaded() && !view_->superview()) delete view_;
}

View* ViewController::view() {
    // Loads on first use. loading_ stops recursion: a loadView that calls view() gets null until
    // it has called setView. viewDidLoad runs with the flag cleared and the view in place. After a
    // failed load the next call tries again.
    if (!isViewLoaded() && !loading_) {
        loading_ = true;
        loadView();
        loading_ = false;
        if (isViewLoaded()) viewDidLoad();
    }
    return isViewLoaded() ? view_ : nullptr;
}

// The flag is shared with the view, so this turns false when the view is deleted elsewhere, and
// the next view() call loads a new one.
bool ViewController::isViewLoaded() const { return view_ && viewAlive_ && *viewAlive_; }

// Does not delete the view held before; null returns the controller to the unloaded state.
void ViewController::setView(View* view) {
    view_ = view;
    viewAlive_ = view ? view->liveness() : nullptr;
}

void ViewController::loadView() { setView(LoadViewFromNib(nibName_, resourceFolder_)); }

}  // namespace appkit
