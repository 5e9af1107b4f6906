// The outline view over a QTreeView: our own node tree mirrors what the data source handed out, the
// tree widget lays out the rows by the delegate's heights, and the row views are child widgets of its
// viewport placed over the rows that are visible.
#include "velkaro_ui/appkit/outline.h"

#include <algorithm>
#include <functional>

#include <QAbstractItemModel>
#include <QAbstractButton>
#include <QHeaderView>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTreeView>

#include "velkaro_ui/appkit/controls.h"
#include "view_internal.h"

namespace appkit {

const char* const OutlineViewDisclosureButtonKey = "NSOutlineViewDisclosureButtonKey";

namespace {
// The identifier lives on the widget as a dynamic property, so a view without a widget reads back
// as empty and cannot be given one.
const char* kIdentifierProperty = "appkitIdentifier";
}

std::string ViewIdentifier(const View* view) {
    if (!view || !view->widget()) return {};
    return view->widget()->property(kIdentifierProperty).toString().toStdString();
}

void SetViewIdentifier(View* view, const std::string& identifier) {
    if (view && view->widget()) view->widget()->setProperty(kIdentifierProperty, QString::fromStdString(identifier));
}

// One item as the data source handed it out. A node owns its child nodes, but only points at its
// item and at the views lent to it while its row is on screen.
struct OutlineView::Node {
    Object* item = nullptr;
    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;
    // Set once the data source has been asked, even if it gave no children; only reloadData, which
    // replaces the nodes, makes it ask again.
    bool loaded = false;
    bool expanded = false;
    // The root stays at -1, so that top-level items come out at level 0.
    int level = -1;
    // Index into rows_ as of the last rebuildRows that reached this node. A node hidden by a
    // collapse keeps its old number, so the number holds only if rows_[row] is this same node.
    int row = -1;
    View* view = nullptr;
    View* disclosure = nullptr;
};

// The data source as a Qt model: an index's internal pointer is its node.
class OutlineView::Model : public QAbstractItemModel {
public:
    explicit Model(OutlineView* owner) : owner_(owner) {}
    // The change has to run between begin and end: the tree's indexes carry raw node pointers, and
    // the reset makes it drop them when the nodes are replaced. The tree forgets its expanded rows
    // too, which is why reloadData opens them again.
    void reset(const std::function<void()>& change) {
        beginResetModel();
        change();
        endResetModel();
    }
    // The root maps to the invalid index, which is Qt's way of naming the invisible top. Other
    // nodes are found by a linear search among their siblings, so the cost grows with the number
    // of siblings.
    QModelIndex indexOf(Node* n) const {
        if (!n || !n->parent) return {};
        const auto& siblings = n->parent->children;
        for (size_t i = 0; i < siblings.size(); ++i) {
            if (siblings[i].get() == n) return createIndex(static_cast<int>(i), 0, n);
        }
        return {};
    }
    QModelIndex index(int row, int column, const QModelIndex& parent) const override {
        Node* p = node(parent);
        if (!p || column != 0 || row < 0) return {};
        // Children are fetched on the first question about them, here or in rowCount, so a mere
        // query from the tree can call the data source.
        owner_->loadChildren(p);
        if (static_cast<size_t>(row) >= p->children.size()) return {};
        return createIndex(row, 0, p->children[static_cast<size_t>(row)].get());
    }
    QModelIndex parent(const QModelIndex& child) const override {
        if (!child.isValid()) return {};
        return indexOf(static_cast<Node*>(child.internalPointer())->parent);
    }
    int rowCount(const QModelIndex& parent) const override {
        Node* p = node(parent);
        if (!p || parent.column() > 0) return 0;
        owner_->loadChildren(p);
        return static_cast<int>(p->children.size());
    }
    int columnCount(const QModelIndex&) const override { return 1; }
    bool hasChildren(const QModelIndex& parent) const override {
        Node* p = node(parent);
        if (!p) return false;
        if (p == owner_->root_.get()) return rowCount(parent) > 0;
        // An item the data source calls expandable but gives no children counts as having none for
        // the tree.
        return owner_->isExpandable(p->item) && rowCount(parent) > 0;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::SizeHintRole || !index.isValid()) return {};
        Node* n = static_cast<Node*>(index.internalPointer());
        double h = 17;
        if (owner_->delegate_) h = owner_->delegate_->heightOfRowByItem(*owner_, n->item);
        // The row's height includes the spacing below it: a height of 20 with a spacing of 2 gives
        // 22, and layoutRowViews takes the 2 off again when it places the view. The minimum of 1
        // keeps a row from having no height.
        return QSize(static_cast<int>(owner_->column_.width), std::max(1, static_cast<int>(h + owner_->spacing_.height)));
    }
    Node* node(const QModelIndex& i) const { return i.isValid() ? static_cast<Node*>(i.internalPointer()) : owner_->root_.get(); }

private:
    OutlineView* owner_;
};

namespace {
// Rows draw nothing themselves: their views do.
class BlankDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter*, const QStyleOptionViewItem&, const QModelIndex&) const override {}
};
}  // namespace

// The tree widget: its input goes to the outline view, its disclosure triangles are not drawn (the
// outline's disclosure buttons stand for them).
class OutlineTree : public detail::ViewWidget<QTreeView> {
public:
    OutlineTree(QWidget* parent) : detail::ViewWidget<QTreeView>(parent) {}
    // The outline view may go after the widget (with its parent): it then no longer reaches it.
    ~OutlineTree() override {
        // The model is a child of this widget and is destroyed with it, so both pointers are
        // cleared together. Methods that can run later test tree_ first.
        if (owner) {
            owner->tree_ = nullptr;
            owner->model_ = nullptr;
        }
        owner = nullptr;
    }
    OutlineView* owner = nullptr;

protected:
    void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}
    // The base method is not called, so Qt paints nothing for the row. The highlight comes from
    // the outline's own selection_, since the tree's selection is switched off in init().
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (!owner || owner->highlight_ == SelectionHighlightStyle::None) return;
        auto* n = static_cast<OutlineView::Node*>(index.internalPointer());
        if (std::find(owner->selection_.begin(), owner->selection_.end(), n) != owner->selection_.end())
            painter->fillRect(option.rect, palette().highlight());
    }
    // The base class gets no key, so QTreeView's own moving, opening and closing by keyboard never
    // runs beside the outline's.
    void keyPressEvent(QKeyEvent* e) override {
        if (!owner) return;
        KeyEvent k;
        k.keyCode = KeyCodeFromQt(e->key(), (e->modifiers() & Qt::KeypadModifier) != 0);
        k.characters = e->text().toStdString();
        owner->keyDown(k);
    }
    void keyboardSearch(const QString&) override {}
    void focusInEvent(QFocusEvent* e) override {
        QTreeView::focusInEvent(e);
        if (owner) owner->placeKeyMark();
    }
    void focusOutEvent(QFocusEvent* e) override {
        QTreeView::focusOutEvent(e);
        if (owner) owner->placeKeyMark();
    }
    void mousePressEvent(QMouseEvent* e) override {
        setFocus(Qt::MouseFocusReason);
        if (!owner || e->button() != Qt::LeftButton) return;
        // A press on a row's view was taken there already and only passed up here.
        if (viewport()->childAt(e->position().toPoint())) return;
        const int row = owner->rowAtPoint(Point{e->position().x(), e->position().y()});
        // A press below the last row clears the selection.
        if (row < 0) {
            owner->setSelection({});
        } else {
            owner->rowPressed(row, (e->modifiers() & Qt::ControlModifier) != 0, (e->modifiers() & Qt::ShiftModifier) != 0);
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (!owner || e->button() != Qt::RightButton) return;
        MouseEvent m;
        m.location = Point{e->position().x(), e->position().y()};
        const QPoint w = viewport()->mapTo(window(), e->position().toPoint());
        m.locationInWindow = Point{double(w.x()), double(w.y())};
        owner->rightMouseUp(m);
    }
    void mouseDoubleClickEvent(QMouseEvent*) override {}
    void mouseMoveEvent(QMouseEvent*) override {}
    void scrollContentsBy(int dx, int dy) override {
        // The base class has to scroll first: layoutRowViews reads the rows' rectangles, which
        // depend on the new offset.
        QTreeView::scrollContentsBy(dx, dy);
        if (owner) owner->layoutRowViews();
    }
    void resizeEvent(QResizeEvent* e) override {
        QTreeView::resizeEvent(e);
        if (owner) owner->layoutRowViews();
    }
    // The tree calls this after laying out its items, so the row views follow height and expansion
    // changes as well. It can also arrive while layoutRowViews is running, which the layingOut_
    // flag there catches.
    void updateGeometries() override {
        QTreeView::updateGeometries();
        if (owner) owner->layoutRowViews();
    }
};

namespace {
// The keyboard's ring over a row of the list: above the row's view, taking no pointer.
class KeyMark : public QWidget {
public:
    explicit KeyMark(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(detail::ToQColor(Button::kFocusRingOuter), 3));
        // The inset of 1.5 is half the pen's width of 3, so the whole stroke falls inside the
        // widget and is not clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 3, 3);
    }
};

// Presses inside a row's view select its row, and right-button releases there are the list's; buttons
// inside a row act for themselves.
class RowEvents : public QObject {
public:
    // onEvent answers whether it took the event (the row's right-click is not passed on to the list again).
    RowEvents(QObject* parent, std::function<bool(QWidget*, QMouseEvent*)> onEvent) : QObject(parent), onEvent_(std::move(onEvent)) {}

protected:
    // Returning true stops the event from reaching the widget. Buttons are let through untouched,
    // so pressing one in a row does not change the selection.
    bool eventFilter(QObject* obj, QEvent* e) override {
        if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseButtonRelease) return false;
        if (qobject_cast<QAbstractButton*>(obj)) return false;
        return obj->isWidgetType() && onEvent_(static_cast<QWidget*>(obj), static_cast<QMouseEvent*>(e));
    }

private:
    std::function<bool(QWidget*, QMouseEvent*)> onEvent_;
};
}  // namespace

OutlineView::OutlineView(const Rect& frame) : View(new OutlineTree(nullptr)) {
    // init() comes before setFrame(), so that a resize caused by the frame finds the model and the
    // root node in place.
    init();
    setFrame(frame);
}

OutlineView::OutlineView(Coder& coder) : View(new OutlineTree(coder.parent())) { init(); }

// Whichever of the two goes first cuts the link: here the widget forgets the outline, in
// ~OutlineTree the outline forgets the widget. Otherwise a late resize or focus event would reach
// members that are gone.
OutlineView::~OutlineView() {
    if (tree_) tree_->owner = nullptr;
}

void OutlineView::init() {
    // The cast relies on both constructors passing an OutlineTree to View.
    tree_ = static_cast<OutlineTree*>(widget());
    tree_->owner = this;
    root_ = std::make_unique<Node>();
    root_->expanded = true;
    model_ = new Model(this);
    model_->setParent(tree_);
    tree_->setModel(model_);
    tree_->setItemDelegate(new BlankDelegate(tree_));
    tree_->setHeaderHidden(true);
    tree_->header()->setStretchLastSection(true);
    tree_->setRootIsDecorated(false);
    // Selection and expansion belong to the outline: selection_ holds the first, Node::expanded
    // the second. Qt's own handling of both is turned off here and in the next calls, so that a
    // click cannot change the tree behind their back.
    tree_->setSelectionMode(QAbstractItemView::NoSelection);
    tree_->setExpandsOnDoubleClick(false);
    tree_->setItemsExpandable(false);
    // Each item may have its own height from the delegate, so the tree must not take the first
    // row's height for all.
    tree_->setUniformRowHeights(false);
    tree_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    tree_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab reaches the list as any control: its rows by the arrows from there.
    tree_->setFocusPolicy(Qt::StrongFocus);
    keyMark_ = new KeyMark(tree_->viewport());
    tree_->setAutoFillBackground(false);
    tree_->viewport()->setAutoFillBackground(false);
    tree_->setIndentation(16);
    // Handles presses and releases on row views, which the tree's own mouse handlers would
    // otherwise see only if the widget passed them up. The position is translated from the widget
    // to the viewport, so rightMouseUp gets the same coordinates from here as from OutlineTree.
    rowEvents_ = new RowEvents(tree_, [this](QWidget* w, QMouseEvent* e) -> bool {
        // The row view the widget is in.
        QWidget* top = w;
        while (top && top->parentWidget() != tree_->viewport()) top = top->parentWidget();
        View* rowView = View::FromWidget(top);
        const int row = rowForView(rowView);
        if (row < 0) return false;
        if (e->type() == QEvent::MouseButtonPress && e->button() == Qt::LeftButton) {
            tree_->setFocus(Qt::MouseFocusReason);
            rowPressed(row, (e->modifiers() & Qt::ControlModifier) != 0, (e->modifiers() & Qt::ShiftModifier) != 0);
            return false;  // the row's view still gets its click
        }
        if (e->type() == QEvent::MouseButtonRelease && e->button() == Qt::RightButton) {
            MouseEvent m;
            const QPoint p = w->mapTo(tree_->viewport(), e->position().toPoint());
            m.location = Point{double(p.x()), double(p.y())};
            const QPoint pw = w->mapTo(w->window(), e->position().toPoint());
            m.locationInWindow = Point{double(pw.x()), double(pw.y())};
            rightMouseUp(m);
            // Taking the release here keeps it from travelling up to
            // OutlineTree::mouseReleaseEvent, which would report it a second time.
            return true;
        }
        return false;
    });
}

QWidget* OutlineView::treeWidget() const { return tree_; }

void OutlineView::setDataSource(OutlineViewDataSource* dataSource) {
    dataSource_ = dataSource;
    reloadData();
}

void OutlineView::setDelegate(OutlineViewDelegate* delegate) {
    delegate_ = delegate;
    reloadData();
}

void OutlineView::loadChildren(Node* node) {
    if (!node || node->loaded) return;
    // Marked before the data source is called, so that a question it causes about the same node
    // does not start a second load.
    node->loaded = true;
    if (!dataSource_) return;
    // The root is always asked for its children, with a null item; other nodes only if the data
    // source calls them expandable.
    if (node != root_.get() && !dataSource_->isItemExpandable(*this, node->item)) return;
    const size_t count = dataSource_->numberOfChildrenOfItem(*this, node->item);
    for (size_t i = 0; i < count; ++i) {
        auto child = std::make_unique<Node>();
        child->item = dataSource_->childOfItem(*this, i, node->item);
        child->parent = node;
        child->level = node->level + 1;
        node->children.push_back(std::move(child));
    }
}

// Takes the row's view and disclosure button off the screen and puts them in the pool under their
// identifiers, from where makeViewWithIdentifier hands them out again. A view without an
// identifier is hidden but not pooled.
void OutlineView::releaseRowView(Node* node) {
    for (View** v : {&node->view, &node->disclosure}) {
        if (!*v) continue;
        (*v)->setHidden(true);
        const std::string id = ViewIdentifier(*v);
        if (!id.empty()) freeViews_[id].push_back(*v);
        *v = nullptr;
    }
}

// Throws the node tree away and builds it again from the data source, keeping expansion by item
// and selection by row number. Views go back to the pool first, since the old nodes hold the only
// record of which row has which view. The selection is restored directly, without telling the
// delegate.
void OutlineView::reloadData() {
    if (!tree_) return;
    std::vector<Node*> stack{root_.get()};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        releaseRowView(n);
        for (auto& c : n->children) stack.push_back(c.get());
    }
    // The selected row numbers stay selected where the new rows reach.
    const std::set<int> selectedRows = selectedRowIndexes();
    model_->reset([this] {
        root_ = std::make_unique<Node>();
        root_->expanded = true;
        rows_.clear();
        selection_.clear();
    });
    // Expanded items found again stay expanded, outermost first.
    std::set<const Object*> before;
    // expanded_ is emptied and refilled only with items met again, so pointers to items that
    // vanished do not stay in it. The old pointers are only compared, never followed.
    before.swap(expanded_);
    std::vector<Node*> walk{root_.get()};
    while (!walk.empty()) {
        Node* n = walk.back();
        walk.pop_back();
        if (n != root_.get()) {
            // Children of a closed item are not visited: if A is closed and its child B was open
            // inside it, B is not opened again by this walk.
            if (!before.count(n->item)) continue;
            n->expanded = true;
            expanded_.insert(n->item);
            tree_->setExpanded(model_->indexOf(n), true);
        }
        loadChildren(n);
        for (auto& c : n->children) walk.push_back(c.get());
    }
    rebuildRows();
    for (int r : selectedRows) {
        // With rows 2 and 9 selected before and five rows now, only row 2 is selected again,
        // whatever item it now shows.
        if (r >= 0 && r < numberOfRows()) selection_.push_back(rows_[static_cast<size_t>(r)]);
    }
    layoutRowViews();
}

// Flattens the open part of the tree into rows_, parents before their children. Children are
// pushed in reverse so that the first is popped first: top-level A (open, with A1 and A2) and B
// give A=0, A1=1, A2=2, B=3. Nodes under a closed parent are not reached and keep their old row
// number.
void OutlineView::rebuildRows() {
    rows_.clear();
    std::vector<Node*> stack;
    loadChildren(root_.get());
    for (auto it = root_->children.rbegin(); it != root_->children.rend(); ++it) stack.push_back(it->get());
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        n->row = static_cast<int>(rows_.size());
        rows_.push_back(n);
        if (n->expanded) {
            loadChildren(n);
            for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(it->get());
        }
    }
}

int OutlineView::numberOfRows() const { return static_cast<int>(rows_.size()); }

Object* OutlineView::itemAtRow(int row) const {
    if (row < 0 || row >= numberOfRows()) return nullptr;
    return rows_[static_cast<size_t>(row)]->item;
}

// Searches every loaded node, including those under closed parents, but asks the data source for
// nothing. An item whose parent was never loaded is therefore not found.
OutlineView::Node* OutlineView::nodeForItem(Object* item) const {
    if (!item) return nullptr;
    std::vector<Node*> stack{root_.get()};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        if (n != root_.get() && n->item == item) return n;
        for (auto& c : n->children) stack.push_back(c.get());
    }
    return nullptr;
}

// Looks only at current rows: an item under a closed parent gives -1 here, while levelForItem can
// still find it.
int OutlineView::rowForItem(Object* item) const {
    for (Node* n : rows_) {
        if (n->item == item && item) return n->row;
    }
    return -1;
}

Object* OutlineView::parentForItem(Object* item) const {
    Node* n = nodeForItem(item);
    // A top-level item's parent is the root, whose item is null, so the answer is the same as for
    // an unknown item.
    return n && n->parent ? n->parent->item : nullptr;
}

int OutlineView::levelForItem(Object* item) const {
    Node* n = nodeForItem(item);
    return n ? n->level : -1;
}

// Coordinates are the viewport's, so a row scrolled off above has a negative y. The rectangle
// spans the full width, without the indentation that visualRect leaves out.
Rect OutlineView::rectOfRow(int row) const {
    if (row < 0 || row >= numberOfRows()) return {};
    const QRect r = tree_->visualRect(model_->indexOf(rows_[static_cast<size_t>(row)]));
    const double w = tree_->viewport()->width();
    return MakeRect(0, r.y(), w, r.height());
}

int OutlineView::rowAtPoint(const Point& p) const {
    // This test has to come before the fallback below, which probes the right edge by height alone
    // and would find a row for a point beside the list.
    if (p.x < 0 || p.x >= tree_->viewport()->width()) return -1;
    const QModelIndex i = tree_->indexAt(QPoint(static_cast<int>(p.x), static_cast<int>(p.y)));
    if (!i.isValid()) {
        // The indentation at the left is still the row's.
        const QModelIndex j = tree_->indexAt(QPoint(tree_->viewport()->width() - 1, static_cast<int>(p.y)));
        if (!j.isValid()) return -1;
        return static_cast<Node*>(j.internalPointer())->row;
    }
    return static_cast<Node*>(i.internalPointer())->row;
}

// Tests every row's rectangle against the viewport, so a partly visible row counts.
std::vector<int> OutlineView::rowsInVisibleRect() const {
    std::vector<int> out;
    const QRect area = tree_->viewport()->rect();
    for (Node* n : rows_) {
        const QRect r = tree_->visualRect(model_->indexOf(n));
        if (r.isValid() && r.intersects(area)) out.push_back(n->row);
    }
    return out;
}

void OutlineView::scrollRowToVisible(int row) {
    if (row < 0 || row >= numberOfRows()) return;
    tree_->scrollTo(model_->indexOf(rows_[static_cast<size_t>(row)]), QAbstractItemView::EnsureVisible);
    // Views exist only for visible rows, so the newly shown row gets its view at once.
    layoutRowViews();
}

// Even with makeIfNecessary a row outside the viewport gives null: views are made only by
// layoutRowViews, and only for visible rows.
View* OutlineView::viewAtRow(int row, bool makeIfNecessary) {
    if (row < 0 || row >= numberOfRows()) return nullptr;
    Node* n = rows_[static_cast<size_t>(row)];
    if (!n->view && makeIfNecessary) {
        const std::vector<int> visible = rowsInVisibleRect();
        if (std::find(visible.begin(), visible.end(), row) != visible.end()) layoutRowViews();
    }
    return n->view;
}

// Tries the row views and disclosure buttons themselves first, then climbs through the superviews
// until one is a row's view. A pooled view belongs to no row and gives -1.
int OutlineView::rowForView(const View* view) const {
    if (!view) return -1;
    for (Node* n : rows_) {
        if (n->view == view || n->disclosure == view) return n->row;
    }
    // A view inside a row's view.
    for (View* v = view->superview(); v && v != this; v = v->superview()) {
        for (Node* n : rows_) {
            if (n->view == v) return n->row;
        }
    }
    return -1;
}

void OutlineView::watchRowView(View* view) {
    if (!view || !view->widget()) return;
    QWidget* w = view->widget();
    // A reused view comes through here again; the mark saves walking its children each time. The
    // filter goes on the child widgets present at the first call.
    if (w->property("appkitRowWatched").toBool()) return;
    w->setProperty("appkitRowWatched", true);
    w->installEventFilter(rowEvents_);
    for (QWidget* c : w->findChildren<QWidget*>()) c->installEventFilter(rowEvents_);
}

// Matches the row views to what is visible. Views of rows out of sight are released first, so that
// the second pass can reuse them for rows that came in. The flag blocks re-entry: asking the tree
// for a rectangle can make it lay itself out, and its updateGeometries calls back here.
void OutlineView::layoutRowViews() {
    if (layingOut_ || !tree_) return;
    layingOut_ = true;
    const QRect area = tree_->viewport()->rect();
    std::vector<Node*> shown;
    for (Node* n : rows_) {
        const QRect r = tree_->visualRect(model_->indexOf(n));
        if (r.isValid() && r.intersects(area)) {
            shown.push_back(n);
        } else {
            releaseRowView(n);
        }
    }
    // Views of rows that are no longer rows (collapsed away) go back too.
    std::vector<Node*> stack{root_.get()};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        // Compares the node with what rows_ holds at its number, since the number alone may be
        // left over from before a collapse.
        if (n != root_.get() && (n->row < 0 || n->row >= numberOfRows() || rows_[static_cast<size_t>(n->row)] != n)) releaseRowView(n);
        for (auto& c : n->children) stack.push_back(c.get());
    }
    for (Node* n : shown) {
        const QRect r = tree_->visualRect(model_->indexOf(n));
        // Starts at the row's indentation and runs to the right edge, without the spacing: in a
        // viewport 300 wide, a row at x 32 and 22 high with a spacing of 2 gets a view 268 by 20.
        const QRect place(r.x(), r.y(), area.width() - r.x(), r.height() - static_cast<int>(spacing_.height));
        if (!n->view && delegate_) {
            // Asked only when the node has no view, so a row that stays visible keeps its view and
            // the delegate is not called for it on each scroll.
            n->view = delegate_->viewForTableColumn(*this, &column_, n->item);
            if (n->view && n->view->widget()) {
                // A pooled view handed out again is no longer free.
                for (auto& [id, list] : freeViews_) list.erase(std::remove(list.begin(), list.end(), n->view), list.end());
                // Qt hides a widget when its parent is set, so the view is shown again below, once
                // it has its frame.
                n->view->widget()->setParent(tree_->viewport());
                watchRowView(n->view);
            }
        }
        if (n->view && n->view->widget()) {
            n->view->setFrame(Rect{{double(place.x()), double(place.y())}, {double(place.width()), double(place.height())}});
            n->view->setHidden(false);
            // Stacking follows the order of the raises: the row's view, then its disclosure
            // button, and last the focus ring from placeKeyMark().
            n->view->widget()->raise();
        }
        if (isExpandable(n->item)) {
            if (!n->disclosure) {
                n->disclosure = makeViewWithIdentifier(OutlineViewDisclosureButtonKey, nullptr);
                if (n->disclosure && n->disclosure->widget()) n->disclosure->widget()->setParent(tree_->viewport());
            }
            if (n->disclosure) {
                n->disclosure->setFrame(frameOfOutlineCellAtRow(n->row));
                n->disclosure->setHidden(n->disclosure->isHidden());
                if (n->disclosure->widget() && !n->disclosure->isHidden()) {
                    n->disclosure->widget()->show();
                    n->disclosure->widget()->raise();
                }
            }
        }
    }
    layingOut_ = false;
    // Runs after the views were raised, or they would cover the ring.
    placeKeyMark();
}

// Hands out the view last put in the pool under this identifier. If there is none, only the
// disclosure button is built here; for other identifiers null tells the caller to make its own
// view.
View* OutlineView::makeViewWithIdentifier(const std::string& identifier, Object*) {
    auto it = freeViews_.find(identifier);
    if (it != freeViews_.end() && !it->second.empty()) {
        View* v = it->second.back();
        it->second.pop_back();
        if (identifier == OutlineViewDisclosureButtonKey) {
            // The pooled button toggles whatever row it is placed on now.
            if (auto* b = dynamic_cast<Button*>(v)) b->setHidden(false);
        }
        return v;
    }
    if (identifier != OutlineViewDisclosureButtonKey) return nullptr;
    auto* b = new Button(MakeRect(0, 0, 16, 16));
    b->setBordered(false);
    b->setTitle("\u25B8");
    SetViewIdentifier(b, identifier);
    // The row is looked up at the click, not fixed here, because the pool moves the button from
    // row to row.
    b->setAction([this](Button& button) { toggleRow(rowForView(&button)); });
    return b;
}

Rect OutlineView::frameOfOutlineCellAtRow(int row) const {
    if (row < 0 || row >= numberOfRows()) return {};
    const Rect r = rectOfRow(row);
    const double indent = tree_->indentation() * rows_[static_cast<size_t>(row)]->level;
    // Centres the 16-point button in the row: at indentation 16, a level 2 row at y 40 and 24 high
    // puts it at x 32, y 44.
    return MakeRect(indent, r.minY() + (r.height() - 16) / 2, 16, 16);
}

bool OutlineView::isExpandable(Object* item) const {
    if (!item || !dataSource_) return false;
    return dataSource_->isItemExpandable(*const_cast<OutlineView*>(this), item);
}

bool OutlineView::isItemExpanded(Object* item) const {
    Node* n = nodeForItem(item);
    return n && n->expanded;
}

// The one way an item is opened or closed after loading. Flag, expanded_, tree, rows_, selection
// and views are updated in that order, and the delegate hears of it last, when all of them agree.
// The delegate may refuse an expansion through shouldExpandItem, but not a collapse.
void OutlineView::setExpanded(Node* node, bool expanded, bool notify) {
    if (!node || node == root_.get() || node->expanded == expanded) return;
    if (expanded) {
        if (!isExpandable(node->item)) return;
        if (delegate_ && !delegate_->shouldExpandItem(*this, node->item)) return;
    }
    node->expanded = expanded;
    if (expanded) {
        expanded_.insert(node->item);
    } else {
        // Only this item is forgotten. Open items below it keep their state and show open again
        // when it is next expanded.
        expanded_.erase(node->item);
    }
    tree_->setExpanded(model_->indexOf(node), expanded);
    rebuildRows();
    // Selected rows that collapsed away are no longer selected.
    std::vector<Node*> kept;
    for (Node* n : selection_) {
        // A node still in rows_ at its own number survived the collapse; the others are dropped,
        // and the delegate is told below.
        if (n->row >= 0 && n->row < numberOfRows() && rows_[static_cast<size_t>(n->row)] == n) kept.push_back(n);
    }
    const bool selectionChanged = kept.size() != selection_.size();
    selection_ = kept;
    layoutRowViews();
    if (notify && delegate_) {
        if (expanded) {
            delegate_->outlineViewItemDidExpand(*this, node->item);
        } else {
            delegate_->outlineViewItemDidCollapse(*this, node->item);
        }
    }
    if (selectionChanged && delegate_) delegate_->outlineViewSelectionDidChange(*this);
}

void OutlineView::expandRecursively(Node* node) {
    // Opened before the loop, since its children may only be loaded by that. A node already open
    // is left as it is and sends no notice, but its children are still visited.
    setExpanded(node, true, true);
    for (auto& c : node->children) {
        if (isExpandable(c->item)) expandRecursively(c.get());
    }
}

void OutlineView::expandItem(Object* item, bool expandChildren) {
    Node* n = nodeForItem(item);
    if (!n) return;
    if (expandChildren) {
        expandRecursively(n);
    } else {
        setExpanded(n, true, true);
    }
}

// An unknown item gives a null node, which setExpanded ignores.
void OutlineView::collapseItem(Object* item) { setExpanded(nodeForItem(item), false, true); }

void OutlineView::toggleRow(int row) {
    if (row < 0 || row >= numberOfRows()) return;
    Node* n = rows_[static_cast<size_t>(row)];
    setExpanded(n, !n->expanded, true);
}

// The set sorts by row, whereas selection_ keeps the order in which rows were selected.
std::set<int> OutlineView::selectedRowIndexes() const {
    std::set<int> out;
    for (Node* n : selection_) out.insert(n->row);
    return out;
}

// The row selected last, not the lowest or highest; arrow keys and range presses start from it.
int OutlineView::selectedRow() const { return selection_.empty() ? -1 : selection_.back()->row; }
int OutlineView::numberOfSelectedRows() const { return static_cast<int>(selection_.size()); }

void OutlineView::placeKeyMark() {
    if (!tree_ || !keyMark_) return;
    if (!tree_->hasFocus()) {
        keyMark_->hide();
        return;
    }
    const QRect area = tree_->viewport()->rect();
    // With nothing selected the ring goes round the whole list, so that keyboard focus still
    // shows.
    QRect r = area;
    if (!selection_.empty()) {
        r = tree_->visualRect(model_->indexOf(selection_.back()));
        // Clipped to the viewport: a row partly out of sight gets a smaller ring, and one fully
        // out of sight leaves an empty rectangle and no ring.
        r = QRect(0, r.y(), area.width(), r.height() - static_cast<int>(spacing_.height)) & area;
    }
    if (r.isEmpty()) {
        keyMark_->hide();
        return;
    }
    keyMark_->setGeometry(r);
    keyMark_->raise();
    keyMark_->show();
    keyMark_->update();
}

void OutlineView::setSelection(std::vector<Node*> nodes) {
    // An unchanged selection sends no notice to the delegate. The order counts too, so the same
    // rows in another order are a change, as selectedRow() may differ.
    if (nodes == selection_) return;
    selection_ = std::move(nodes);
    tree_->viewport()->update();
    placeKeyMark();
    if (delegate_) delegate_->outlineViewSelectionDidChange(*this);
}

// Rows outside the list are skipped and rows already selected are not added twice. New rows are
// appended in ascending order, so the highest new one becomes selectedRow().
void OutlineView::selectRowIndexes(const std::set<int>& rows, bool extend) {
    std::vector<Node*> next = extend ? selection_ : std::vector<Node*>{};
    for (int r : rows) {
        if (r < 0 || r >= numberOfRows()) continue;
        Node* n = rows_[static_cast<size_t>(r)];
        if (std::find(next.begin(), next.end(), n) == next.end()) next.push_back(n);
    }
    setSelection(std::move(next));
}

void OutlineView::deselectAll() { setSelection({}); }

void OutlineView::rowPressed(int row, bool extend, bool range) {
    if (row < 0 || row >= numberOfRows()) return;
    Node* n = rows_[static_cast<size_t>(row)];
    // A range runs from the row selected last to the pressed one and is added to the selection:
    // with row 2 selected, a press on 5 gives 2, 3, 4 and 5. It wins over extend when both keys
    // are held.
    if (range && !selection_.empty()) {
        const int from = std::min(selection_.back()->row, row);
        const int to = std::max(selection_.back()->row, row);
        std::set<int> rows;
        for (int r = from; r <= to; ++r) rows.insert(r);
        selectRowIndexes(rows, true);
    } else if (extend) {
        std::vector<Node*> next = selection_;
        auto it = std::find(next.begin(), next.end(), n);
        // Pressing a selected row with extend takes it out again.
        if (it != next.end()) {
            next.erase(it);
        } else {
            next.push_back(n);
        }
        setSelection(std::move(next));
    } else {
        setSelection({n});
    }
}

void OutlineView::keyDown(const KeyEvent& event) {
    // The platform's arrows: the row above or below the last selected one becomes the selection.
    if (event.keyCode != kKeyDown && event.keyCode != kKeyUp) return;
    const int from = selectedRow();
    // With no selection either arrow goes to row 0. The check below stops at the first and last
    // row without wrapping, and also covers an empty list.
    const int to = from < 0 ? 0 : from + (event.keyCode == kKeyDown ? 1 : -1);
    if (to < 0 || to >= numberOfRows()) return;
    scrollRowToVisible(to);
    selectRowIndexes({to}, false);
}

// Does nothing here. Right-button releases from the tree and from the row views both arrive at
// this method.
void OutlineView::rightMouseUp(const MouseEvent&) {}

bool OutlineView::hasFocus() const { return tree_ && tree_->hasFocus(); }

void OutlineView::setSelectionHighlightStyle(SelectionHighlightStyle style) {
    highlight_ = style;
    tree_->viewport()->update();
}

void OutlineView::setBackgroundColor(const std::optional<Color>& color) {
    background_ = color;
    QPalette p = tree_->palette();
    const QColor c = color ? detail::ToQColor(*color) : QColor(Qt::transparent);
    p.setColor(QPalette::Base, c);
    p.setColor(QPalette::Window, c);
    tree_->setPalette(p);
    // Without a colour the viewport does not fill itself, so what lies behind the list shows
    // through.
    tree_->viewport()->setAutoFillBackground(color.has_value());
    tree_->viewport()->update();
}

void OutlineView::setBorderType(BorderType type) {
    border_ = type;
    switch (type) {
    case BorderType::None: tree_->setFrameShape(QFrame::NoFrame); break;
    case BorderType::Line: tree_->setFrameShape(QFrame::Box); break;
    case BorderType::Bezel: tree_->setFrameShape(QFrame::StyledPanel); break;
    }
}

// The tree takes whole pixels: 16.8 is stored as 16, and indentationPerLevel() then returns 16.
void OutlineView::setIndentationPerLevel(double points) { tree_->setIndentation(static_cast<int>(points)); }
double OutlineView::indentationPerLevel() const { return tree_->indentation(); }
void OutlineView::setHeaderHidden(bool hidden) { tree_->setHeaderHidden(hidden); }

}  // namespace appkit
