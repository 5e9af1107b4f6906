// The owner-drawn tree, its items' common part, the device list's tree and the skinned scroll bar.
#include "devicelist/UFTree.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QFont>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QWidget>

#include "commonutil/CommonFunc.h"
#include "commonutil/iconmgr/IconMgr.h"
#include "devicelist/SmartListTreeDlg.h"

namespace {

// Keeps a tree of items, lays it out, paints it and passes input to it. WindowProc is the hub: it
// stores the press points, offers certain messages to the items, runs the hooks and then deals
// with what no item took. Item positions already contain the scroll offset, so a change of the
// scroll position is followed by RecalcLayout. The tree owns its top items, while the selection,
// the hover and the edit box only point at items, and an item's destructor removes it from them.
// This counter gives a new item a key of its own until another one is set.
std::atomic<unsigned> g_itemCounter{0};

using ItemLock = brinx::Guard_T<brinx::Mutex>;

// The overlay that paints the skinned bar; mouse input passes through to the native bar.
class ScrollBarOverlay : public QWidget {
public:
    ScrollBarOverlay(QWidget* parent, const CScrollBarEx* bar) : QWidget(parent), bar_(bar) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("CScrollBarEx"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        CDC dc(&p);
        bar_->Paint(dc);
    }

private:
    // Read at each paint, so the overlay must not outlive the bar; the bar's destructor deletes
    // it.
    const CScrollBarEx* bar_;
};

// Enter in the edit box, or the focus leaving it while it shows, ends the edit.
class EditFilter : public QObject {
public:
    EditFilter(QObject* parent, CUFTree* tree) : QObject(parent), tree_(tree) {}

protected:
    // Enter is consumed so that the line edit does not act on it as well. A loss of focus is
    // passed on, because the line edit has its own handling to do for it.
    bool eventFilter(QObject* watched, QEvent* e) override {
        auto* edit = static_cast<QLineEdit*>(watched);
        if (e->type() == QEvent::KeyPress) {
            int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                tree_->EndEdit();
                return true;
            }
        } else if (e->type() == QEvent::FocusOut && edit->isVisible()) {
            tree_->EndEdit();
        }
        return false;
    }

private:
    CUFTree* tree_;
};

// Turns Qt's drag events on the tree into its drop dispatch.
class DropFilter : public QObject {
public:
    DropFilter(QObject* parent, CUFTree* tree) : QObject(parent), tree_(tree) {}

protected:
    static DWORD keyState(Qt::MouseButtons b, Qt::KeyboardModifiers m) {
        DWORD s = 0;
        if (b & Qt::LeftButton) s |= MK_LBUTTON;
        if (b & Qt::RightButton) s |= MK_RBUTTON;
        if (m & Qt::ShiftModifier) s |= MK_SHIFT;
        if (m & Qt::ControlModifier) s |= MK_CONTROL;
        return s;
    }
    static Qt::DropAction action(DWORD effect) {
        // Move wins when both bits are set: DROPEFFECT_MOVE with DROPEFFECT_COPY gives MoveAction.
        if (effect & DROPEFFECT_MOVE) return Qt::MoveAction;
        if (effect & DROPEFFECT_COPY) return Qt::CopyAction;
        return Qt::IgnoreAction;
    }
    // Accepts with the handler's effect, or refuses for DROPEFFECT_NONE.
    static void answer(QDropEvent* d, DWORD effect) {
        Qt::DropAction a = action(effect);
        if (a == Qt::IgnoreAction) {
            d->ignore();
        } else {
            d->setDropAction(a);
            d->accept();
        }
    }
    static DWORD effects(Qt::DropActions a) {
        return ((a & Qt::CopyAction) ? DROPEFFECT_COPY : 0) | ((a & Qt::MoveAction) ? DROPEFFECT_MOVE : 0);
    }
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove: {
                // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
                auto* d = static_cast<QDragMoveEvent*>(e);
                POINT p{d->position().toPoint().x(), d->position().toPoint().y()};
                DWORD ks = keyState(d->buttons(), d->modifiers());
                DWORD r = e->type() == QEvent::DragEnter ? tree_->OnDragEnter(d->mimeData(), ks, p)
                                                         : tree_->OnDragOver(d->mimeData(), ks, p);
                answer(d, r);
                return true;
            }
            case QEvent::DragLeave: tree_->OnDragLeave(); return true;
            case QEvent::Drop: {
                auto* d = static_cast<QDropEvent*>(e);
                POINT p{d->position().toPoint().x(), d->position().toPoint().y()};
                DWORD r = tree_->OnDropEx(d->mimeData(), effects(d->dropAction()), effects(d->possibleActions()), p);
                // DROPEFFECT_NONE from the extended handler, or the lack of one, counts as not
                // handled, and the plain drop handler gets its turn. A format that has both
                // callbacks can therefore see both called for one drop.
                if (r == DROPEFFECT_NONE) r = tree_->OnDrop(d->mimeData(), effects(d->dropAction()), p);
                answer(d, r);
                return true;
            }
            default: return false;
        }
    }

private:
    CUFTree* tree_;
};

}  // namespace

// ---- CGNEdit

CGNEdit::~CGNEdit() { Destroy(); }

// Works once per box: it returns false when a box already exists, and also for a null tree or a
// tree without a widget, so the tree's window must be created first.
bool CGNEdit::Create(CUFTree* tree) {
    if (m_pEdit || !tree || !tree->GetWidget()) return false;
    m_pEdit = new QLineEdit(tree->GetWidget());
    m_pEdit->setObjectName(QStringLiteral("CGNEdit"));
    m_pEdit->hide();
    m_pEdit->setGeometry(0, 0, 50, 20);
    m_pEdit->setMaxLength(20);
    QFont font(QStringLiteral("微软雅黑"));
    // Qt tries the families in order, so the later names serve machines that lack the first.
    font.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    m_pEdit->setFont(font);
    // The filter is a child of the box and is deleted with it, which is why Destroy only clears
    // this pointer.
    m_pFilter = new EditFilter(m_pEdit, tree);
    m_pEdit->installEventFilter(m_pFilter);
    return true;
}

void CGNEdit::Destroy() {
    // The box is a child of the tree's widget: it goes with it unless it is still alive here.
    delete m_pEdit;
    m_pEdit = nullptr;
    m_pFilter = nullptr;
    m_pItem = nullptr;
}

bool CGNEdit::IsVisible() const { return m_pEdit && m_pEdit->isVisible(); }

// ---- IUFTItem

IUFTItem::IUFTItem() : m_strKey(std::to_string(g_itemCounter.fetch_add(1))) {}

// The tree holds bare pointers to items as hovered item, in the selection and as edited item, so a
// dying item takes itself out of all three. The list's remove also drops repeated entries. This
// reads the tree's members, so an item must be deleted before its tree is gone.
IUFTItem::~IUFTItem() {
    if (m_pTree) {
        if (m_pTree->m_pHovered == this) m_pTree->m_pHovered = nullptr;
        m_pTree->m_selection.remove(this);
        if (m_pTree->GetEdit().m_pItem == this) m_pTree->GetEdit().m_pItem = nullptr;
    }
}

int IUFTItem::RemoveChildIfPresent(const std::string& key, bool relayout) {
    if (!HasChild(key)) return 0;
    RemoveChild(key);
    if (relayout) Layout();
    return 1;
}

void IUFTItem::OnNotify(uint32_t event, UIPower::ISubject* subject, void* first, void* second) {
    // An event without an entry, or with an empty function, is dropped silently.
    auto it = m_handlers.find(event);
    if (it != m_handlers.end() && it->second) it->second(this, subject, first, second);
}

// Keeps at most one item as the tree's hovered item: the former one gets UFT_EVENT_MOUSE_LEFT
// before this one takes its place. A repeated call on the same item sends no event but still
// repaints.
void IUFTItem::BecomeHovered() {
    if (!m_pTree) return;
    if (m_pTree->m_pHovered && m_pTree->m_pHovered != this) m_pTree->m_pHovered->OnEvent(UFT_EVENT_MOUSE_LEFT, 0);
    SetHovered(1);
    m_pTree->m_pHovered = this;
    m_pTree->Invalidate(false);
}

// Only y counts, as an item spans the whole width. The lower edge is excluded: with y 10 and
// height 30 the item covers 10 to 39, and 40 already belongs to what follows.
int IUFTItem::HitTestSelf(int, int y) const { return y >= m_nY && y < m_nY + m_nHeight ? 1 : 0; }

int IUFTItem::HitTestChildren(int x, int y) const {
    for (int i = 0; i < GetChildCount(); ++i) {
        IUFTItem* c = GetChild(i);
        if (!c || !c->m_bVisible) continue;
        if (c->HitTestSelf(x, y)) return 1;
        if (!c->m_bCollapsed && c->HitTestChildren(x, y)) return 1;
    }
    return 0;
}

// Tests the direct children first and enters open children only when none of them was hit.
// HitTestChildren has then confirmed that the branch contains the point, so the descent does not
// end in a wrong branch.
IUFTItem* IUFTItem::ChildFromPoint(int x, int y) const {
    for (int i = 0; i < GetChildCount(); ++i) {
        IUFTItem* c = GetChild(i);
        if (c && c->m_bVisible && c->HitTestSelf(x, y)) return c;
    }
    for (int i = 0; i < GetChildCount(); ++i) {
        IUFTItem* c = GetChild(i);
        if (c && c->m_bVisible && !c->m_bCollapsed && c->HitTestChildren(x, y)) return c->ChildFromPoint(x, y);
    }
    return nullptr;
}

// ---- CUFTree

CUFTree::CUFTree(uint16_t clipboardFormat) : m_nClipboardFormat(clipboardFormat) {}

CUFTree::~CUFTree() {
    CWnd::DestroyWindow();
    // Frees items that are still in the list, as when no window was ever created. It happens in
    // the destructor's body because the items' destructors still use the selection and the edit
    // box.
    for (IUFTItem* i : m_items) delete i;
    m_items.clear();
}

// Callers walk the copy without holding the lock, so an item can call back into the tree or change
// the list meanwhile. The copy holds pointers only and does not keep an item alive.
std::vector<IUFTItem*> CUFTree::itemsCopy() {
    ItemLock lock(m_itemLock);
    return m_items;
}

int CUFTree::OnCreate(LPCREATESTRUCT cs) {
    if (CView::OnCreate(cs) == -1) return -1;
    SetScrollLine(34);
    RecalcLayout();
    UpdateScrollSizes();
    // The bar's overlay and the edit box are children of the view's widget, so they are made after
    // the base class has created it.
    m_pScrollBar = std::make_unique<CScrollBarEx>();
    m_pScrollBar->Create(this, 1);
    m_pScrollBar->SyncPosition();
    m_edit.Create(this);
    return 0;
}

// The items go first, while the selection and the edit box that their destructors touch still
// exist. The edit box and the bar are freed before the base class handles the destruction of the
// view.
void CUFTree::OnDestroy() {
    DeleteAllItems();
    m_hooks.clear();
    m_namedHooks.clear();
    ClearSelection(false);
    m_dropHandlers.clear();
    m_edit.Destroy();
    m_pScrollBar.reset();
    CView::OnDestroy();
}

// The tree owns the item from here on and deletes it later. Duplicate keys are not checked, so a
// caller that needs unique keys asks HasTopItem first.
void CUFTree::AppendTopItem(IUFTItem* item) {
    if (!item) return;
    ItemLock lock(m_itemLock);
    m_items.push_back(item);
}

size_t CUFTree::TopItemCount() {
    ItemLock lock(m_itemLock);
    return m_items.size();
}

void CUFTree::RecalcLayout() {
    ItemLock lock(m_itemLock);
    // Starting at the negative scroll position moves the content up. At position 50 with no gap,
    // an open header 30 high with 100 of rows stands at -50 and the next header at 80. A closed
    // item adds only its own height and the gap.
    int y = -GetScrollPos();
    for (IUFTItem* item : m_items) {
        if (!item->m_bVisible) continue;
        item->SetX(m_nItemLeft);
        item->SetY(y + m_nRowGap);
        item->Layout();
        y += item->m_nHeight + m_nRowGap + (item->m_bCollapsed ? 0 : item->m_nChildrenHeight);
    }
}

int CUFTree::TotalHeight() {
    ItemLock lock(m_itemLock);
    int total = 0;
    for (IUFTItem* item : m_items) {
        if (!item->m_bVisible) continue;
        // The same sum as the step in RecalcLayout. The two have to change together, or the scroll
        // range no longer fits the laid-out content.
        total += item->m_nHeight + m_nRowGap + (item->m_bCollapsed ? 0 : item->m_nChildrenHeight);
    }
    return total;
}

void CUFTree::UpdateScrollSizes() {
    int total = TotalHeight();
    RECT c;
    GetClientRect(&c);
    int client = c.bottom - c.top;
    // Nothing to do while everything fits and no bar shows. With a bar showing, the sizes are set
    // even if the content now fits, so that the range can shrink.
    if (client >= total && !HasVScroll()) return;
    SetScrollPage(client);
    SetScrollRange(0, total);
    SetScrollLine(34);
}

IUFTItem* CUFTree::ItemFromPoint(int x, int y) {
    ItemLock lock(m_itemLock);
    for (IUFTItem* item : m_items) {
        if (!item->m_bVisible) continue;
        if (item->HitTestSelf(x, y)) return item;
        if (!item->m_bCollapsed && item->HitTestChildren(x, y)) return item->ChildFromPoint(x, y);
    }
    return nullptr;
}

IUFTItem* CUFTree::FindItem(const std::string& key) {
    ItemLock lock(m_itemLock);
    for (IUFTItem* item : m_items) {
        if (item->m_strKey == key) return item;
        // CQorFTGroup answers 0 here, so in the device list a key finds groups but not rows.
        if (item->HasDescendant(key)) return item->FindDescendant(key);
    }
    return nullptr;
}

int CUFTree::HasTopItem(const std::string& key) {
    ItemLock lock(m_itemLock);
    return std::any_of(m_items.begin(), m_items.end(), [&](IUFTItem* i) { return i->m_strKey == key; }) ? 1 : 0;
}

std::string CUFTree::GetTopItemKey(int index) {
    ItemLock lock(m_itemLock);
    if (index < 0 || static_cast<size_t>(index) >= m_items.size()) return std::string();
    return m_items[static_cast<size_t>(index)]->m_strKey;
}

// Empties the list under the lock but deletes after releasing it, so the items' destructors run
// unlocked and a lookup through m_items can no longer return a doomed item. Selection and hover
// are cleared first because they point at the same items.
void CUFTree::DeleteAllItems() {
    std::vector<IUFTItem*> doomed;
    {
        ItemLock lock(m_itemLock);
        m_selection.clear();
        doomed.swap(m_items);
    }
    m_pHovered = nullptr;
    for (IUFTItem* i : doomed) delete i;
}

bool CUFTree::IsSelected(IUFTItem* item) const {
    return std::find(m_selection.begin(), m_selection.end(), item) != m_selection.end();
}

// Takes the item out of the list only. Its own selected flag stays as it was and is the caller's
// to change.
void CUFTree::Unselect(IUFTItem* item) {
    auto it = std::find(m_selection.begin(), m_selection.end(), item);
    if (it != m_selection.end()) m_selection.erase(it);
}

// Both ends count and their order does not matter: from 5 to 2 selects 2, 3, 4 and 5. The rows are
// added to the present selection, and an end of -1 selects nothing.
void CUFTree::SelectRange(IUFTItem* group, int from, int to) {
    if (!group || from == -1 || to == -1) return;
    for (int i = std::min(from, to); i <= std::max(from, to); ++i) {
        IUFTItem* c = group->GetChild(i);
        if (!c) continue;
        c->SetSelected(1);
        m_selection.push_back(c);
    }
}

void CUFTree::ClearSelection(bool relayout) {
    // The flags are reset before the list is emptied, since the list is what leads to the items.
    for (IUFTItem* i : m_selection) i->SetSelected(0);
    m_selection.clear();
    if (relayout) RecalcLayout();
}

void CUFTree::MeasureAll() {
    ItemLock lock(m_itemLock);
    for (IUFTItem* item : m_items) {
        if (item->m_bVisible) item->MeasureChildren();
    }
}

// Hooks of one message run in the order they were added, after the items have seen the message and
// even when an item handled it.
int CUFTree::AddMessageHook(UINT message, Hook hook) {
    m_hooks[message].push_back(std::move(hook));
    return 1;
}

void CUFTree::EndEdit() {
    if (!m_edit.IsWindow()) return;
    // The item ends its edit on this event. If it was deleted meanwhile, its destructor has set
    // m_pItem to null and only the repaint follows.
    if (IUFTItem* item = m_edit.m_pItem) item->OnEvent(UFT_EVENT_EDIT_ENDED, 0);
    Invalidate(true);
}

std::string CUFTree::FormatMimeType(uint16_t format) const {
    if (format == m_nClipboardFormat) return "application/x-velkaro-device-list";
    char name[48];
    // Four hex digits with leading zeros keep the names distinct: format 0x00ff ends in "-00ff".
    // The text needs 34 bytes with its terminator, so it fits the buffer.
    std::snprintf(name, sizeof name, "application/x-velkaro-format-%04x", format);
    return name;
}

void CUFTree::AddDropHandler(uint16_t format, DropHandler handler) {
    m_dropHandlers[format] = std::move(handler);
    QWidget* w = GetWidget();
    // The Qt filter is installed once, at the first call made while the widget exists. Later calls
    // only add a handler or replace the one of the same format.
    if (w && !m_pDropFilter) {
        m_pDropFilter = new DropFilter(w, this);
        w->installEventFilter(m_pDropFilter);
        w->setAcceptDrops(true);
    }
}

// The first registered format that the data offers decides, so data in two known formats still
// reaches one handler. Without a match the caller's format is left as it was.
const DropHandler* CUFTree::dropHandlerFor(const QMimeData* data, uint16_t* format) const {
    if (!data) return nullptr;
    for (const auto& [f, h] : m_dropHandlers) {
        if (data->hasFormat(QString::fromStdString(FormatMimeType(f)))) {
            *format = f;
            return &h;
        }
    }
    return nullptr;
}

DWORD CUFTree::OnDragEnter(const QMimeData* data, DWORD keyState, POINT point) {
    uint16_t f = 0;
    const DropHandler* h = dropHandlerFor(data, &f);
    return h && h->enter ? h->enter(this, data, keyState, point, f) : DROPEFFECT_NONE;
}

DWORD CUFTree::OnDragOver(const QMimeData* data, DWORD keyState, POINT point) {
    uint16_t f = 0;
    const DropHandler* h = dropHandlerFor(data, &f);
    return h && h->over ? h->over(this, data, keyState, point, f) : DROPEFFECT_NONE;
}

void CUFTree::OnDragLeave() {
    // Qt's leave event carries no data, so the format is unknown here and every handler with a
    // leave callback is told.
    for (const auto& [f, h] : m_dropHandlers) {
        if (h.leave) h.leave(this, f);
    }
}

DWORD CUFTree::OnDrop(const QMimeData* data, DWORD effect, POINT point) {
    uint16_t f = 0;
    const DropHandler* h = dropHandlerFor(data, &f);
    return h && h->drop ? h->drop(this, data, effect, point, f) : DROPEFFECT_NONE;
}

DWORD CUFTree::OnDropEx(const QMimeData* data, DWORD effect, DWORD effects, POINT point) {
    uint16_t f = 0;
    const DropHandler* h = dropHandlerFor(data, &f);
    return h && h->dropEx ? h->dropEx(this, data, effect, effects, point, f) : DROPEFFECT_NONE;
}

DWORD CUFTree::OnDragScroll(DWORD, POINT) {
    RecalcLayout();
    if (QWidget* w = GetWidget()) w->repaint();
    return DROPEFFECT_SCROLL;
}

void CUFTree::OnVScroll(WPARAM wParam) {
    WPARAM code = wParam & 0xFFFF;
    int pos = static_cast<int>((wParam >> 16) & 0xFFFF);
    // Past 16 bits the message's position is cut: the bar's own track position is the whole one.
    if (code == SB_THUMBTRACK && TotalHeight() > 32766 && GetScrollBar()) pos = GetScrollBar()->sliderPosition();
    // Only thumb tracking sets the position here; for other codes the items are just laid out
    // again at the position the view reports.
    if (code == SB_THUMBTRACK && pos != GetScrollPos()) SetScrollPos(pos);
    RecalcLayout();
    Invalidate(false);
}

void CUFTree::EndHover() {
    if (m_pHovered) {
        IUFTItem* h = m_pHovered;
        // Cleared before the event goes out, so a handler that ends the hover again finds none and
        // cannot recurse.
        m_pHovered = nullptr;
        h->OnEvent(UFT_EVENT_MOUSE_LEFT, 0);
    }
}

void CUFTree::OnDraw(CDC& dc) {
    RECT c;
    GetClientRect(&c);
    dc.FillSolidRect(c, m_clrBackground);
    // Drawing walks a copy, so the lock is not held while the items paint.
    for (IUFTItem* item : itemsCopy()) item->Draw(dc, true);
}

void CUFTree::OnKeyDown(WPARAM key) {
    int pos = GetScrollPos(), page = GetScrollPage(), max = GetScrollLimit();
    int next;
    switch (key) {
        // The clamps keep the position between 0 and the limit: Page Up at 250 with a page of 300
        // goes to 0, not to -50.
        case VK_PRIOR: next = std::max(0, std::min(pos - page, max)); break;
        case VK_NEXT: next = std::max(0, std::min(max, pos + page)); break;
        case VK_END: next = max; break;
        case VK_HOME: next = 0; break;
        default: return;
    }
    SetScrollPos(next);
    RecalcLayout();
    Invalidate(false);
}

BOOL CUFTree::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && msg->hwnd == GetSafeHwnd() && (msg->wParam == VK_UP || msg->wParam == VK_DOWN)) {
        int pos = GetScrollPos(), line = GetScrollLine(), max = GetScrollLimit();
        int next = msg->wParam == VK_UP ? std::max(0, std::min(max, pos - line)) : std::max(0, std::min(max, pos + line));
        // The key still goes on to the base class after the scroll. OnKeyDown ignores Up and Down,
        // so the tree does not scroll twice.
        SetScrollPos(next);
        RecalcLayout();
        Invalidate(false);
    }
    return CView::PreTranslateMessage(msg);
}

bool CUFTree::DragWouldStart(WPARAM flags, int x, int y) {
    if (!(flags & MK_LBUTTON) || m_ptLastLeftDown.x < 0 || m_ptLastLeftDown.y < 0) return false;
    double dx = x - m_ptLastLeftDown.x, dy = y - m_ptLastLeftDown.y;
    // The length is cut to a whole number: a move of 7 and 7 is 9.89, becomes 9 and starts
    // nothing, while 6 and 8 gives 10 and may start a drag.
    if (static_cast<int>(std::sqrt(dx * dx + dy * dy)) <= 9) return false;
    // A drag needs 1 to 100 selected items, all of them rows, because a header without a parent
    // refuses it. One of them must also be hovered, so a drag that begins beside the selection
    // does not carry it off.
    if (m_selection.empty() || m_selection.size() > 100) return false;
    bool hovered = false;
    for (IUFTItem* i : m_selection) {
        if (!i->m_pParent) return false;
        if (i->m_bHovered) hovered = true;
    }
    return hovered && m_bDragEnabled;
}

void CUFTree::StartDrag() {
    if (m_dragBegin) m_dragBegin(this);
    // The text is taken from the selection before OnBeginDrag folds the groups.
    std::wstring text = m_dragText ? m_dragText(this, m_selection) : std::wstring();
    m_strLastDragText = text;
    OnBeginDrag();
    QPointer<QWidget> w(GetWidget());
    if (dragRunner) {
        dragRunner(this, text);
    } else if (w) {
        auto* drag = new QDrag(w);
        auto* data = new QMimeData();
        data->setData(QString::fromStdString(FormatMimeType(m_nClipboardFormat)), QString::fromStdWString(text).toUtf8());
        // The drag object takes ownership of the data. exec returns only when the drag is over, so
        // OnEndDrag below does not unfold the groups too early.
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction | Qt::MoveAction);
    }
    OnEndDrag();
}

LRESULT CUFTree::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    switch (message) {
        case WM_PAINT: {
            // Laid out again at every paint, so that items are drawn at positions that fit the
            // current scroll position.
            RecalcLayout();
            OnDraw(*reinterpret_cast<CDC*>(wParam));
            if (m_pScrollBar) m_pScrollBar->SyncPosition();
            return 0;
        }
        case WM_LBUTTONDOWN: m_ptLastLeftDown = POINT{x, y}; break;
        case WM_RBUTTONDOWN: m_ptLastRightDown = POINT{x, y}; break;
        case WM_NCMOUSELEAVE:
            if (m_bTrackingNonClient) {
                m_bTrackingNonClient = 0;
                if (m_pScrollBar) m_pScrollBar->OnMouseLeave();
                Invalidate(true);
            }
            return 0;
        case WM_MOUSELEAVE:
            if (m_bTrackingLeave) {
                m_bTrackingLeave = 0;
                EndHover();
            }
            return 1;
        case WM_NCMOUSEMOVE:
            if (!m_bTrackingNonClient) m_bTrackingNonClient = 1;
            if (m_pScrollBar && m_pScrollBar->overlay()) {
                QPoint p = m_pScrollBar->overlay()->mapFromGlobal(QPoint(x, y));
                if (m_pScrollBar->overlay()->rect().contains(p)) m_pScrollBar->OnMouseMove(0, p.x(), p.y());
            }
            break;
        case WM_MOUSEMOVE:
            // The first move after the pointer enters only arms the leave tracking; a drag can
            // start from the next move on.
            if (!m_bTrackingLeave) {
                m_bTrackingLeave = 1;
            } else if (DragWouldStart(wParam, x, y)) {
                // Uses up the press: DragWouldStart refuses negative coordinates, so no second
                // drag starts before the button goes down again.
                m_ptLastLeftDown = POINT{-1, -1};
                StartDrag();
                return 0;
            }
            break;
        case WM_SIZE:
            // The base class runs first so that the layout sees the new size. WM_SIZE returns 0
            // further down, which keeps the base class from handling it twice.
            CView::WindowProc(message, wParam, lParam);
            RecalcLayout();
            UpdateScrollSizes();
            break;
        case WM_VSCROLL: OnVScroll(wParam); return 0;
        case WM_MOUSEWHEEL: {
            int delta = static_cast<int16_t>((wParam >> 16) & 0xFFFF);
            // One notch is three lines: a delta of 120 with a line of 34 moves 102 pixels towards
            // the top, and -240 moves 204 down, within the scroll limits.
            int next = std::max(0, std::min(GetScrollLimit(), GetScrollPos() - delta / 120 * 3 * GetScrollLine()));
            SetScrollPos(next);
            RecalcLayout();
            Invalidate(false);
            return 0;
        }
        case WM_KEYDOWN:
            OnKeyDown(wParam);
            return 0;
        case WM_MBUTTONDOWN: return 0;
        default: break;
    }
    bool routed = message == WM_SIZE || message == WM_SETCURSOR || message == WM_NCMOUSEMOVE || message == WM_MOUSEMOVE ||
                  message == WM_LBUTTONDOWN || message == WM_LBUTTONUP || message == WM_LBUTTONDBLCLK ||
                  message == WM_RBUTTONDOWN;
    bool handled = false;
    if (routed) {
        for (IUFTItem* item : itemsCopy()) {
            item->OnMessage(message, wParam, lParam, &handled);
            // The first item that takes the message ends the walk, so the order of the top items
            // decides.
            if (handled) break;
        }
    }
    auto hooks = m_hooks.find(message);
    if (hooks != m_hooks.end()) {
        // Runs from a copy, so a hook can add or remove hooks for this message without breaking
        // the loop.
        std::vector<Hook> copy = hooks->second;
        for (auto& h : copy) {
            if (h) h(this);
        }
    }
    if (handled) return 0;
    if (message == WM_MOUSEMOVE) {
        // No item took the move, so the pointer is over empty space and the last hovered item has
        // to be told.
        EndHover();
    } else if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN) {
        if (m_edit.IsVisible()) EndEdit();
        // A press that no item took clears the selection. Holding Ctrl keeps it, so a miss does
        // not undo a multiple selection.
        if (!(wParam & MK_CONTROL)) {
            EndHover();
            ClearSelection(true);
            Invalidate(false);
        }
    }
    if (message == WM_SETCURSOR) return 0;
    if (message == WM_SIZE) return 0;
    return CView::WindowProc(message, wParam, lParam);
}

// ---- CQorFTreeEx

HotArea* CQorFTreeEx::HotAreaFromPoint(POINT p) {
    for (auto& [id, a] : m_hotAreas) {
        if (p.x >= a.x && p.x < a.x + a.width && p.y >= a.y && p.y < a.y + a.height) return &a;
    }
    return nullptr;
}

void CQorFTreeEx::OnBeginDrag() {
    m_foldedForDrag.clear();
    // From here on the panel's OnRefresh refuses to rebuild, which keeps the pointers in
    // m_foldedForDrag valid until OnEndDrag has used them.
    m_bDragging = 1;
    for (IUFTItem* item : m_items) {
        if (!item->m_bCollapsed && !item->m_bKeepExpanded) {
            item->Collapse();
            // Only groups folded here are remembered, so those that were closed before the drag
            // stay closed after it.
            m_foldedForDrag.push_back(item);
        }
    }
    RecalcLayout();
    UpdateScrollSizes();
    Invalidate(true);
}

void CQorFTreeEx::OnEndDrag() {
    for (IUFTItem* item : m_foldedForDrag) item->Expand();
    m_bDragging = 0;
    RecalcLayout();
    UpdateScrollSizes();
    Invalidate(true);
    m_foldedForDrag.clear();
    // Posted, not sent, so the rebuild comes after this method has finished with its item
    // pointers. It also makes up for refreshes refused during the drag.
    if (m_pOwnerPanel) m_pOwnerPanel->PostMessage(WM_DEVLIST_REFRESH, 0, 0);
}

namespace {

// Names an item by text, because a rebuild deletes the items and a pointer would dangle. Row "a"
// in group "1" gives "r1/a" and the group itself "g1"; the first letter keeps headers and rows
// with equal keys apart.
std::string MarkKey(IUFTItem* item) {
    if (!item) return std::string();
    return item->m_pParent ? "r" + item->m_pParent->m_strKey + "/" + item->m_strKey : "g" + item->m_strKey;
}

}  // namespace

// Lists what the keyboard can reach, in screen order: headers that have a height, and the rows of
// open groups. The pointers are good only until the next rebuild, so callers fetch the list anew
// each time.
std::vector<IUFTItem*> CQorFTreeEx::KeyboardItems() {
    std::vector<IUFTItem*> out;
    ItemLock lock(m_itemLock);
    for (IUFTItem* group : m_items) {
        if (!group->m_bVisible) continue;
        if (group->m_nHeight > 0) out.push_back(group);
        if (group->m_bCollapsed) continue;
        for (int i = 0; i < group->GetChildCount(); ++i) {
            if (IUFTItem* row = group->GetChild(i)) out.push_back(row);
        }
    }
    return out;
}

IUFTItem* CQorFTreeEx::KeyboardItem() {
    const std::vector<IUFTItem*> items = KeyboardItems();
    if (items.empty()) return nullptr;
    for (IUFTItem* item : items) {
        if (MarkKey(item) == m_strKeyMark) return item;
    }
    // The item it was on went away (a new search): the mark starts at the top again.
    return items.front();
}

// Scrolls by the smallest amount that shows the hidden edge. In a client area of 0 to 300, an item
// from 290 to 324 moves the position by 24. Items already in sight cause no scroll.
void CQorFTreeEx::ScrollIntoSight(IUFTItem* item) {
    if (!item) return;
    RECT c;
    GetClientRect(&c);
    const int top = item->m_nY, bottom = item->m_nY + item->GetHeight();
    int pos = GetScrollPos();
    if (top < c.top) {
        pos += top - c.top;
    } else if (bottom > c.bottom) {
        pos += bottom - c.bottom;
    } else {
        return;
    }
    SetScrollPos(std::max(0, std::min(GetScrollLimit(), pos)));
    // Item positions contain the scroll offset, so they are stale until this has run.
    RecalcLayout();
}

void CQorFTreeEx::MoveKeyboardMark(int step) {
    const std::vector<IUFTItem*> items = KeyboardItems();
    if (items.empty()) return;
    const auto at = std::find(items.begin(), items.end(), KeyboardItem());
    const int index = static_cast<int>(at - items.begin()) + step;
    // The clamp stops the mark at both ends: in a list of five, Down on index 4 gives 5 and comes
    // back to 4. With no mark set yet, KeyboardItem returns the first item, so the first Down goes
    // to the second.
    IUFTItem* next = items[static_cast<size_t>(std::clamp(index, 0, static_cast<int>(items.size()) - 1))];
    m_strKeyMark = MarkKey(next);
    ScrollIntoSight(next);
    Invalidate(false);
}

BOOL CQorFTreeEx::PreTranslateMessage(MSG* msg) {
    if (msg->message != WM_KEYDOWN || msg->hwnd != GetSafeHwnd()) return CUFTree::PreTranslateMessage(msg);
    switch (msg->wParam) {
        case VK_UP:
        case VK_DOWN:
            MoveKeyboardMark(msg->wParam == VK_UP ? -1 : 1);
            // Up and Down end here; passed on, they would also scroll the tree through the base
            // class.
            return TRUE;
        case VK_SPACE:
        case VK_RETURN: {
            IUFTItem* item = KeyboardItem();
            if (!item) return TRUE;
            // Writes the mark even if the item was only the fallback, so the next key starts from
            // the item that was acted on.
            m_strKeyMark = MarkKey(item);
            if (auto* group = dynamic_cast<CQorFTGroup*>(item)) {
                group->Toggle();
                ScrollIntoSight(group);
            } else if (auto* row = dynamic_cast<CQorFTUser*>(item); row && row->m_pRecord && msg->wParam == VK_RETURN) {
                // What a press on the row's connect button does.
                if (m_pOwnerPanel && m_pOwnerPanel->m_pOwner) {
                    ui::SendMessage(m_pOwnerPanel->m_pOwner->GetSafeHwnd(), WM_MAIN_DEVICE_ACTIVATED,
                                    reinterpret_cast<WPARAM>(row->m_pRecord.get()), 0);
                }
            }
            Invalidate(false);
            return TRUE;
        }
        default:
            return CUFTree::PreTranslateMessage(msg);
    }
}

LRESULT CQorFTreeEx::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_RBUTTONUP) {
        m_strReserved.clear();
        ItemFromPoint(m_ptLastRightDown.x, m_ptLastRightDown.y);
    }
    if (message == WM_SETFOCUS || message == WM_KILLFOCUS) Invalidate(false);
    const LRESULT result = CUFTree::WindowProc(message, wParam, lParam);
    // Drawn after the base class, whose paint fills the background and would cover the ring. On
    // WM_PAINT wParam carries the drawing context. An item from 100 to 134 gets its top strip at
    // 100 to 102 and its bottom strip at 132 to 134.
    if (message == WM_PAINT && GetWidget() && GetWidget()->hasFocus()) {
        // The keyboard's place, over what the items drew.
        if (IUFTItem* item = KeyboardItem()) {
            RECT c;
            GetClientRect(&c);
            auto& dc = *reinterpret_cast<CDC*>(wParam);
            const int top = item->m_nY, bottom = item->m_nY + item->GetHeight();
            constexpr int kRing = 2;
            dc.FillSolidRect(RECT{c.left, top, c.right, top + kRing}, m_clrKeyMark);
            dc.FillSolidRect(RECT{c.left, bottom - kRing, c.right, bottom}, m_clrKeyMark);
            dc.FillSolidRect(RECT{c.left, top, c.left + kRing, bottom}, m_clrKeyMark);
            dc.FillSolidRect(RECT{c.right - kRing, top, c.right, bottom}, m_clrKeyMark);
        }
    }
    return result;
}

// ---- CScrollBarEx

CScrollBarEx::~CScrollBarEx() { delete m_pOverlay; }

void CScrollBarEx::Create(CView* owner, int orientation) {
    m_pOwner = owner;
    m_nOrientation = orientation;
    m_bTopHot = m_bBottomHot = m_bThumbHot = m_nReserved1 = m_nReserved2 = 0;
    if (owner && owner->GetWidget()) m_pOverlay = new ScrollBarOverlay(owner->GetWidget(), this);
}

void CScrollBarEx::SyncPosition() {
    if (!m_pOverlay || !m_pOwner || !m_pOwner->GetScrollBar()) return;
    QScrollBar* bar = m_pOwner->GetScrollBar();
    // Called from the tree's paint: acting on every call would paint again without end.
    Shown now{bar->geometry(), bar->isVisible(), {}};
    GetGeometry(&now.geometry);
    if (m_shown == now) return;
    // The snapshot contains the thumb's place as well as rectangle and visibility, so a scroll
    // that moves only the thumb still repaints. It is stored before the overlay changes, so a
    // paint they cause finds nothing new.
    m_shown = now;
    m_pOverlay->setGeometry(now.rect);
    m_pOverlay->setVisible(now.visible);
    m_pOverlay->raise();
    m_pOverlay->update();
}

bool CScrollBarEx::GetGeometry(Geometry* g) const {
    if (!m_pOwner || !m_pOwner->GetScrollBar() || !g) return false;
    QScrollBar* bar = m_pOwner->GetScrollBar();
    int h = bar->height();
    // A bar too short for two full arrows shares its height between them and leaves a pixel or two
    // of track: a height of 21 gives arrows of 10 and a track of 1.
    int a = h < 2 * SM_CYVSCROLL_PX + 1 ? (h - 1) / 2 : SM_CYVSCROLL_PX;
    int track = std::max(0, h - 2 * a);
    int range = bar->maximum() - bar->minimum();
    int page = std::max(1, bar->pageStep());
    // The thumb takes the page's share of the whole content: a track of 200, a range of 300 and a
    // page of 100 give 200 * 100 / 400 = 50. It is at least 8 long, but the next line cuts it to
    // the track.
    int len = range > 0 ? std::max(8, track * page / (range + page)) : track;
    len = std::min(len, track);
    // The thumb travels over the track less its own length. In the same example, value 150 puts it
    // 150 * 150 / 300 = 75 below the upper arrow. Without a range it fills the track, and the
    // division by zero is avoided.
    int top = a + (range > 0 ? (track - len) * (bar->value() - bar->minimum()) / range : 0);
    *g = Geometry{h, a, top, top + len, SM_CXVSCROLL_PX};
    return true;
}

void CScrollBarEx::Paint(CDC& dc) const {
    Geometry g;
    if (m_nOrientation != 1 || !GetGeometry(&g)) return;
    auto draw = [&](int id, int x, int y, int w, int h) {
        // On a very small bar a computed part can have no size left, and it is then skipped.
        if (w <= 0 || h <= 0) return;
        // Each picture is read once for the run, not at every paint.
        Image* img = nullptr;
        const std::wstring path = GetImageDir() + L"scrollbar/" + std::to_wstring(id) + L".png";
        if (CIconMgr::GetInstance()->GetImage(path, &img) && img) dc.DrawImage(*img, x, y, w, h);
    };
    int barWidth = m_pOverlay ? m_pOverlay->width() : g.width;
    draw(m_bTopHot ? 218 : 238, 0, 0, SM_CXVSCROLL_PX, g.arrow);
    draw(m_bBottomHot ? 219 : 202, 0, g.height - g.arrow, SM_CXVSCROLL_PX, g.arrow);
    draw(210, 0, g.arrow, barWidth, g.height - 2 * g.arrow);
    if (g.height > 45) {
        const int m = 4, c = 3;
        draw(m_bThumbHot ? 220 : 239, 0, g.thumbTop, g.width, 3);
        // The thumb is two end pieces of 3 pixels with a stretched middle. From 20 to 70 the first
        // covers 20 to 23, the middle starts at 23 with height 44, and the last covers 67 to 70,
        // so there is neither gap nor overlap.
        draw(m_bThumbHot ? 221 : 207, 0, g.thumbTop + m - 1, g.width, g.thumbBottom - g.thumbTop - 2 * m + 2);
        draw(m_bThumbHot ? 222 : 206, 0, g.thumbBottom - c, g.width, c);
    }
}

void CScrollBarEx::OnMouseMove(UINT, int x, int y) {
    Geometry g;
    if (!m_pOverlay || !GetGeometry(&g)) return;
    m_bTopHot = m_bBottomHot = m_bThumbHot = 0;
    auto in = [&](int l, int t, int r, int b) { return x >= l && x < r && y >= t && y < b; };
    // The coordinates are the overlay's own, converted by the tree beforehand. The chain of tests
    // leaves at most one part hot, and the upper arrow is tried first.
    if (in(0, 0, 17, 17)) {
        m_bTopHot = 1;
    } else if (in(0, g.height - g.arrow, 17, g.height)) {
        m_bBottomHot = 1;
    } else if (in(0, g.thumbTop, 17, g.thumbBottom)) {
        m_bThumbHot = 1;
    }
    m_pOverlay->update();
}

void CScrollBarEx::OnMouseLeave() {
    m_bTopHot = m_bBottomHot = m_bThumbHot = m_nReserved1 = m_nReserved2 = 0;
    if (m_pOverlay) m_pOverlay->update();
}
