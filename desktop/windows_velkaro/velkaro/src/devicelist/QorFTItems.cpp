// Group and device rows of the device list, and the drag text.
#include "devicelist/QorFTItems.h"

#include <algorithm>

#include <QCollator>
#include <QCursor>
#include <QLocale>
#include <QString>
#include <QWidget>

#include "brinx/xml/XMLNode.h"
#include "brinx/xml/XMLOutStream.h"
#include "commonutil/CommonFunc.h"
#include "commonutil/iconmgr/IconMgr.h"
#include "commonutil/langresmanager/LangResManager.h"
#include "devicelist/SmartListTreeDlg.h"

namespace {

using Lock = brinx::Guard_T<brinx::Mutex>;

// Without a tree the rectangle is empty: InRect finds no point in it.
RECT ClientOf(CUFTree* tree) {
    RECT c{0, 0, 0, 0};
    if (tree) tree->GetClientRect(&c);
    return c;
}

// The right and bottom edges are outside, so of two rows that touch only one takes a point: with a
// header from 0 to 34, y = 34 already belongs to what lies below.
bool InRect(int x, int y, const RECT& r) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

void DrawPicture(CDC& dc, const std::wstring& path, int x, int y, int w, int h) {
    ui::Image* img = nullptr;
    // The image belongs to the cache of CIconMgr and is only borrowed for the drawing.
    if (CIconMgr::GetInstance()->GetImage(path, &img) && img) dc.DrawImage(*img, x, y, w, h);
}

std::wstring UnknownAddressText() { return LangResManager::Instance()->GetString(L"MAIN_STC_DEVICE_ADDRESS_UNKONWN"); }

}  // namespace

// ---- CQorFTGroup

bool CQorFTGroup::SortLess::operator()(const SortKey& a, const SortKey& b) const {
    if (a.pinned) return true;
    if (b.pinned) return false;
    // The mode is read from the left key alone, so the keys of one group have to carry the same
    // one. In any mode but 1 the number decides.
    if (a.sortMode != 1) return a.order < b.order;
    // Built once and kept, as this comparison runs many times while a row is inserted.
    static const QCollator collator{QLocale(QLocale::Chinese, QLocale::China)};
    int c = collator.compare(QString::fromUtf8(a.secondText.c_str()), QString::fromUtf8(b.secondText.c_str()));
    if (c != 0) return c < 0;
    // Names the collator holds equal are told apart by sortText, compared as text: "10" goes
    // before "9".
    return a.sortText < b.sortText;
}

CQorFTGroup::CQorFTGroup(CUFTree* tree) {
    m_pTree = tree;
    m_nX = 15;
    m_nHeight = 34;
    m_nIndent = 25;
    m_nIconSize = 12;
}

// The group deletes its rows with itself; false leaves out the layout, which has no use in a group
// that is going away.
CQorFTGroup::~CQorFTGroup() { RemoveAllChildren(false); }

// Lets a caller walk the rows without holding the lock. The pointers are plain copies, so a row
// removed meanwhile is not kept alive by them.
std::vector<IUFTItem*> CQorFTGroup::childrenCopy() const {
    Lock lock(m_childLock);
    std::vector<IUFTItem*> v;
    for (const auto& [k, c] : m_children) v.push_back(c);
    return v;
}

void CQorFTGroup::MeasureChildren() {
    if (m_bCollapsed) {
        m_nChildrenHeight = 0;
        return;
    }
    Lock lock(m_childLock);
    int sum = 0;
    for (auto& [k, c] : m_children) {
        c->SetVisible(1);
        // Each row counts with its gap: three rows of 60 with a gap of 2 make 186. A collapsed
        // group has the height 0, whatever it holds.
        sum += c->GetHeight() + m_nChildGap;
    }
    m_nChildrenHeight = sum;
}

int CQorFTGroup::GetChildCount() const {
    Lock lock(m_childLock);
    return static_cast<int>(m_children.size());
}

IUFTItem* CQorFTGroup::GetChild(int index) const {
    Lock lock(m_childLock);
    if (index < 0 || static_cast<size_t>(index) >= m_children.size()) return nullptr;
    // The index follows the sort order, which is the order on the screen. The map's iterator can
    // only step, so the cost grows with the index.
    auto it = m_children.begin();
    std::advance(it, index);
    return it->second;
}

IUFTItem* CQorFTGroup::FindChild(const std::string& key) const {
    Lock lock(m_childLock);
    for (auto& [k, c] : m_children) {
        // The map is ordered by SortKey and not by the row's key, so a row can only be found by
        // looking through them.
        if (c->m_strKey == key) return c;
    }
    return nullptr;
}

int CQorFTGroup::HasChild(const std::string& key) const { return FindChild(key) ? 1 : 0; }

// Gives the position that the selection uses as its anchor, counted from 0 in sort order; -1 when
// no row has the key.
int CQorFTGroup::IndexOfChild(const std::string& key) const {
    Lock lock(m_childLock);
    int i = 0;
    for (auto& [k, c] : m_children) {
        if (c->m_strKey == key) return i;
        ++i;
    }
    return -1;
}

void CQorFTGroup::RemoveAllChildren(bool relayout) {
    std::vector<IUFTItem*> doomed;
    {
        // The rows leave the map under the lock and are told and deleted after it is released. A
        // listener that asks the group for its children finds them gone already, and no other
        // thread waits meanwhile.
        Lock lock(m_childLock);
        for (auto& [k, c] : m_children) doomed.push_back(c);
        m_children.clear();
    }
    for (IUFTItem* c : doomed) {
        Notify(UFT_EVENT_REMOVED, c, this);
        Detach(UFT_EVENT_REMOVED, c);  // a deleted row must not hear about the next one
        delete c;
    }
    if (relayout) Layout();
}

// Takes out the first row that pick accepts, at most one, and gives the number removed. pick runs
// with the lock held, so it should only look at its arguments.
int CQorFTGroup::removeWhere(const std::function<bool(int, IUFTItem*)>& pick) {
    IUFTItem* doomed = nullptr;
    {
        Lock lock(m_childLock);
        int i = 0;
        for (auto it = m_children.begin(); it != m_children.end(); ++it, ++i) {
            if (pick(i, it->second)) {
                doomed = it->second;
                // Erasing makes the iterator invalid, so the loop has to be left before its next
                // step.
                m_children.erase(it);
                break;
            }
        }
    }
    if (!doomed) return 0;
    // The group owns its rows: a taken row is told, detached and deleted (it would leak otherwise).
    Notify(UFT_EVENT_REMOVED, doomed, this);
    Detach(UFT_EVENT_REMOVED, doomed);
    delete doomed;
    return 1;
}

int CQorFTGroup::RemoveChildAt(int index) {
    if (index < 0) return 0;
    return removeWhere([index](int i, IUFTItem*) { return i == index; });
}

int CQorFTGroup::RemoveChild(const std::string& key) {
    return removeWhere([&key](int, IUFTItem* c) { return c->m_strKey == key; });
}

// True means that the group now owns the row and will delete it. After false the row is not in the
// group and stays the caller's.
bool CQorFTGroup::AddChild(IUFTItem* child, CSmartListTreeDlg*, int order) {
    if (!child) return false;
    // The newcomer listens for the attach event only while its own arrival is announced. Its
    // listening for removals lasts until it leaves the group.
    Attach(UFT_EVENT_ATTACHED, child);
    Attach(UFT_EVENT_REMOVED, child);
    Notify(UFT_EVENT_ATTACHED, child, this);
    Detach(UFT_EVENT_ATTACHED, child);
    auto* user = dynamic_cast<CQorFTUser*>(child);
    if (!m_pTree || !user || !user->m_pRecord) {
        // A refused row must not stay on the list of listeners, as the group would not detach it
        // when its owner deletes it.
        Detach(UFT_EVENT_REMOVED, child);
        return false;
    }
    child->m_pParent = this;
    child->m_pTree = m_pTree;
    // Parent, tree and key are filled in before the row enters the map, so whoever finds it there
    // under the lock sees them set.
    child->m_strKey = user->m_pRecord->strKey;
    Lock lock(m_childLock);
    // The key copies the order, the name and the sort mode of this moment. A later change of the
    // record's name or of m_nSortMode does not move the row; it would have to be added again.
    m_children.emplace(SortKey{order, std::to_string(order), user->m_pRecord->strName, false, m_nSortMode}, child);
    return true;
}

int CQorFTGroup::SetHeaderShown(bool shown) {
    // A height of 0 is how the header is hidden: Draw then skips it and OnMessage finds no point
    // in it. The rows move up only at the next Layout.
    m_nHeight = shown ? 34 : 0;
    return m_nHeight;
}

void CQorFTGroup::Layout() {
    if (!m_bCollapsed) {
        Lock lock(m_childLock);
        int sum = 0;
        for (auto& [k, c] : m_children) {
            c->SetVisible(1);
            c->SetX(m_nX + m_nIndent);
            // For a group at y = 100 with a header of 34, a gap of 0 and rows of 60, the rows come
            // to 134, 194 and 254.
            c->SetY(m_nY + m_nHeight + m_nChildGap + sum);
            // The row sets its height here according to its style, so the sum below must be taken
            // after this call.
            c->Layout();
            sum += c->GetHeight() + m_nChildGap + (c->m_bCollapsed ? 0 : c->m_nChildrenHeight);
        }
    }
    // Called after the block has released the lock, as MeasureChildren takes it again itself.
    MeasureChildren();
}

void CQorFTGroup::DrawBackground(CDC& dc) {
    RECT c = ClientOf(m_pTree);
    RECT strip{c.left, m_nY, c.right, m_nY + m_nHeight};
    // Selected wins over hovered, and hovered over normal. The tree is used unchecked: Draw has
    // made sure of it.
    dc.FillSolidRect(strip, m_bSelected ? m_pTree->m_clrSelected : m_bHovered ? m_pTree->m_clrHovered : m_pTree->m_clrNormal);
    dc.DrawLine(c.left + 10, strip.bottom - 1, c.right - 10, strip.bottom - 1, RGB(204, 204, 204));
}

void CQorFTGroup::Draw(CDC& dc, bool withChildren) {
    if (!m_bVisible || !m_pTree) return;
    RECT c = ClientOf(m_pTree);
    int bottom = m_nY + m_nHeight + (m_bCollapsed ? 0 : m_nChildrenHeight);
    // A group wholly above or below the visible area is not drawn; its open rows count as part of
    // it.
    if (bottom <= c.top || m_nY >= c.bottom) return;
    if (m_nHeight > 0) {
        DrawBackground(dc);
        int iconY = m_nY + (m_nHeight - 12) / 2;
        // The group is recognised by its title in the loaded language and not by its key, so the
        // title has to come from the same language text for this picture to appear.
        bool history = m_strText == LangResManager::Instance()->GetString(L"MAIN_STC_TREE_HISTORY_CONNECTED_DEVICE");
        DrawPicture(dc, GetImageDir() + (history ? L"icon_Already-connected.png" : L"icon_New-Equipment.png"), 15, iconY, 12, 12);
        DrawPicture(dc, GetImageDir() + (m_bCollapsed ? L"icon_Collapse_Click-glide.png" : L"icon_Unfold_Click-glide.png"),
                    295, iconY, 12, 12);
        int count = GetChildCount();
        if (!m_strText.empty() || count > 0) {
            CString title;
            title.Format(L"%s (%d)", m_strText, count);
            dc.DrawText(title.str(), RECT{m_nIconSize + 25, m_nY + 2, c.right - 2, m_nY + m_nHeight - 2}, m_titleFont,
                        m_clrTitle, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        }
    }
    if (withChildren && !m_bCollapsed) {
        // The lock is held while the rows draw, so a row's Draw should not call the group's
        // methods that take it.
        Lock lock(m_childLock);
        for (auto& [k, child] : m_children) {
            int top = child->m_nY, end = child->m_nY + child->GetHeight() + child->m_nChildrenHeight;
            // Rows outside the visible area are skipped; one that is cut by its edge is still
            // drawn.
            if (top < c.bottom && end > c.top) {
                child->SetVisible(1);
                child->Draw(dc, true);
            }
        }
    }
}

void CQorFTGroup::postEntry() {
    if (!m_pEntry) return;
    auto* owner = dynamic_cast<CQorFTreeEx*>(m_pTree);
    if (!owner || !owner->m_pOwnerPanel) return;
    auto* e = new DeviceGroupEntry(*m_pEntry);
    e->collapsed = m_bCollapsed != 0;
    // The group's own entry takes the new state at once, whether or not the post succeeds.
    m_pEntry->collapsed = e->collapsed;
    // The panel frees the block; a post that fails leaves it ours.
    if (!owner->m_pOwnerPanel->PostMessage(WM_DEVLIST_UPDATE_ENTRY, reinterpret_cast<WPARAM>(e), 0)) delete e;
}

void CQorFTGroup::Toggle() {
    // Changed first, because measuring and layout read it: a collapsed group counts no height for
    // its rows. postEntry comes last and sends the new state.
    m_bCollapsed = !m_bCollapsed;
    if (!m_pTree) return;
    m_pTree->MeasureAll();
    m_pTree->RecalcLayout();
    m_pTree->UpdateScrollSizes();
    postEntry();
}

// The header gets the message first. What it does not take goes to the rows in order until one of
// them sets handled.
void CQorFTGroup::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
    if (!m_bVisible || !m_pTree) return;
    int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    RECT c = ClientOf(m_pTree);
    bool inHeader = m_nHeight > 0 && y >= m_nY && y < m_nY + m_nHeight;
    RECT childArea{c.left, m_nY + m_nHeight, c.right, m_nY + m_nHeight + m_nChildrenHeight};
    // The rows' area is as high as the last MeasureChildren found it, so it holds only while the
    // measuring has kept up with the rows.
    bool inChildren = !m_bCollapsed && InRect(x, y, childArea);
    bool toChildren = true;
    switch (message) {
        case WM_MOUSEMOVE:
            if (m_pTree->GetWidget()) m_pTree->GetWidget()->setCursor(Qt::ArrowCursor);
            if (inHeader) {
                *handled = true;
                if (!m_bHovered) OnHoverEnter();
            }
            break;
        case WM_LBUTTONDOWN:
            // A group without an entry has no key to be selected by. Leaving with return also
            // keeps the press from its rows.
            if (!m_pEntry) return;
            m_pTree->SetFocus();
            if (inHeader) {
                *handled = true;
                m_pTree->EndEdit();
                // With Ctrl the header only changes its selection and stays folded as it was; a
                // plain press selects it alone and folds or unfolds it.
                if (wParam & MK_CONTROL) {
                    if (m_bSelected) {
                        m_pTree->Unselect(this);
                        m_pTree->m_strSelectedGroupKey.clear();
                    } else {
                        m_pTree->ClearSelection(false);
                        m_pTree->m_selection.push_back(this);
                        m_pTree->m_strSelectedGroupKey = m_pEntry->key;
                    }
                    // -1 stands for "no anchor row": the next Shift press on a row starts a new
                    // selection there instead of a range.
                    m_pTree->m_nAnchorIndex = -1;
                    SetSelected(!m_bSelected);
                } else {
                    m_pTree->ClearSelection(false);
                    m_pTree->m_selection.push_back(this);
                    m_pTree->m_strSelectedGroupKey = m_pEntry->key;
                    m_pTree->m_nAnchorIndex = -1;
                    SetSelected(1);
                    Toggle();
                }
                m_pTree->Invalidate(false);
            } else if (!inChildren) {
                toChildren = false;
            }
            break;
        case WM_LBUTTONUP:
            if (inHeader) {
                *handled = true;
            } else if (!inChildren) {
                toChildren = false;
            }
            break;
        case WM_LBUTTONDBLCLK:
            if (inHeader) {
                *handled = true;
                m_bCollapsed = !m_bCollapsed;
                m_pTree->RecalcLayout();
                m_pTree->UpdateScrollSizes();
                m_pTree->Invalidate(false);
                postEntry();
            }
            toChildren = !m_bCollapsed && InRect(x, y, RECT{c.left, m_nY + m_nHeight, c.right, m_nY + m_nHeight + m_nChildrenHeight});
            break;
        case WM_RBUTTONDOWN:
            if (inHeader) {
                *handled = true;
                m_pTree->ClearSelection(false);
                m_pTree->m_selection.push_back(this);
                SetSelected(1);
                m_pTree->MeasureAll();
                m_pTree->RecalcLayout();
                m_pTree->EndEdit();
                m_pTree->Invalidate(false);
            }
            break;
        default: break;
    }
    if (*handled || !toChildren || m_bCollapsed) return;
    try {
        // Walks a copy with the lock released, since a row that handles a press asks this group
        // for its index through IndexOfChild, which takes the lock.
        for (IUFTItem* child : childrenCopy()) {
            child->OnMessage(message, wParam, lParam, handled);
            // The first row that takes the message ends the round. WM_SETCURSOR sets no handled in
            // a row, so it reaches them all and the hovered one acts.
            if (*handled) break;
        }
    } catch (...) {
    }
}

void CQorFTGroup::OnHoverEnter() { BecomeHovered(); }

void CQorFTGroup::OnEvent(int code, intptr_t) {
    if (code != UFT_EVENT_MOUSE_LEFT) return;
    SetHovered(0);
    if (m_pTree) m_pTree->Invalidate(false);
}

// ---- CQorFTUser

CQorFTUser::CQorFTUser(CQorFTGroup* group) {
    m_nHeight = 28;
    m_nIconSize = 28;
    m_pParent = group;
    // Without a group the tree is null too, and drawing and messages then do nothing. AddChild
    // sets both again when the row is put into a group.
    m_pTree = group ? group->m_pTree : nullptr;
}

void CQorFTUser::Layout() {
    // Style 0 shows name and address on two lines and needs 60; the other styles have one line and
    // 28.
    m_nHeight = m_nStyle == 0 ? 60 : 28;
    m_nIconSize = 28;
}

std::wstring CQorFTUser::NameLine() const {
    if (!m_pRecord) return std::wstring();
    std::wstring name = Utf8ToWString(m_pRecord->strName);
    // A device without a usable name shows its address in the first line. DetailLine makes the
    // same test and then puts the "unknown" text in the second, so the address does not appear
    // twice; the two tests have to stay alike.
    if (name.empty() || name == UnknownAddressText()) return Utf8ToWString(m_pRecord->strAddress);
    return name;
}

std::wstring CQorFTUser::DetailLine() const {
    if (!m_pRecord) return std::wstring();
    std::wstring name = Utf8ToWString(m_pRecord->strName);
    if (name.empty() || name == UnknownAddressText()) return UnknownAddressText();
    return Utf8ToWString(m_pRecord->strAddress);
}

RECT CQorFTUser::NameRect() const {
    RECT c = ClientOf(m_pTree);
    // The 78 on the right keep the text clear of the hot area. At a client width of 320 the name
    // runs from 25 to 242; at 90 the limit would be 12, and max makes the rectangle empty instead
    // of reversed.
    return RECT{25, m_nY + 14, std::max<LONG>(25, c.right - 78), m_nY + 34};
}

RECT CQorFTUser::DetailRect() const {
    RECT c = ClientOf(m_pTree);
    return RECT{25, m_nY + 30, std::max<LONG>(25, c.right - 78), m_nY + 50};
}

// The hot areas belong to the tree and are shared by its rows, so they lie on whichever row placed
// them last. A row has to call this before it uses them.
void CQorFTUser::PlaceHotAreas() {
    auto* tree = dynamic_cast<CQorFTreeEx*>(m_pTree);
    if (!tree) return;
    RECT c = ClientOf(m_pTree);
    int right = c.right - 16;
    for (auto& [id, a] : tree->m_hotAreas) {
        // Placed from right to left, one pixel apart: with a client width of 320 and a width of
        // 32, the first begins at 304 - 32 = 272 and the next one ends at 271.
        a.x = right - a.width;
        a.y = m_nY;
        a.height = m_nHeight;
        right = a.x - 1;
    }
}

void CQorFTUser::DrawBackground(CDC& dc) {
    RECT c = ClientOf(m_pTree);
    RECT strip{c.left, m_nY, c.right, m_nY + m_nHeight};
    dc.FillSolidRect(strip, m_bSelected ? m_pTree->m_clrSelected : m_bHovered ? m_pTree->m_clrHovered : m_pTree->m_clrNormal);
    dc.DrawLine(c.left + 15, strip.bottom - 2, c.right - 15, strip.bottom - 2, RGB(217, 217, 217), true);
}

void CQorFTUser::Draw(CDC& dc, bool) {
    if (!m_bVisible || !m_pTree) return;
    // Sets the height from the current style before the background, the texts and the hot areas
    // are placed by it.
    Layout();
    DrawBackground(dc);
    CQorFTGroup* g = group();
    if (m_pRecord && g) {
        UINT flags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
        RECT name = NameRect();
        // The fixed band from 14 to 34 does not fit into a row of 28, so the single line gets 4 to
        // 24 instead.
        if (m_nStyle == 1) name = RECT{name.left, m_nY + 4, name.right, m_nY + m_nHeight - 4};
        dc.DrawText(NameLine(), name, g->m_nameFont, g->m_clrName, flags);
        if (m_nStyle == 0) dc.DrawText(DetailLine(), DetailRect(), g->m_detailFont, g->m_clrDetail, flags);
    }
    auto* tree = dynamic_cast<CQorFTreeEx*>(m_pTree);
    if (!tree) return;
    PlaceHotAreas();
    auto it = tree->m_hotAreas.find(4);
    if (it == tree->m_hotAreas.end()) return;
    HotArea& a = it->second;
    RECT c = ClientOf(m_pTree);
    QPoint cursor = tree->GetWidget() ? tree->GetWidget()->mapFromGlobal(QCursor::pos()) : QPoint(-1, -1);
    // Depends on where the cursor is and on no button state. The rectangle is the 32 by 32 square
    // that ends 16 before the right edge.
    bool pressed = InRect(cursor.x(), cursor.y(), RECT{c.right - 48, m_nY + 14, c.right - 16, m_nY + 46});
    a.image = GetImageDir() + (m_nStyle == 1 ? L"VurarOvivaIconSmall.png"
                                             : pressed ? L"btn_connection_Click.png" : L"btn_connection_default.png");
    // In style 1 the picture of 16 is centred: (28 - 16) / 2 = 6 down and (32 - 16) / 2 = 8 to the
    // right. Otherwise it fills the square 14 below the row's top.
    int top = m_nStyle == 1 ? a.y + (m_nHeight - 16) / 2 : a.y + 14;
    int side = m_nStyle == 1 ? 16 : 32;
    DrawPicture(dc, a.image, a.x + (32 - side) / 2, top, side, m_nStyle == 1 ? 16 : 32);
}

std::string CQorFTUser::groupKey() const {
    CQorFTGroup* g = group();
    // A group without an entry counts as having an empty key, just like no group at all.
    return g && g->m_pEntry ? g->m_pEntry->key : std::string();
}

void CQorFTUser::refresh() {
    m_pTree->MeasureAll();
    m_pTree->RecalcLayout();
    m_pTree->Invalidate(false);
}

// Needs a group and a tree, which OnMessage has checked before it calls this.
void CQorFTUser::rangeSelect() {
    m_pTree->ClearSelection(false);
    int index = group()->IndexOfChild(m_strKey);
    if (groupKey() == m_pTree->m_strAnchorGroupKey && m_pTree->m_nAnchorIndex != -1) {
        // The anchor stays where it is, so a further Shift press measures from the same row: with
        // the anchor at 2, presses on 5 and then on 3 pass 2 and 5, then 2 and 3.
        m_pTree->SelectRange(group(), m_pTree->m_nAnchorIndex, index);
    } else {
        // With no anchor, or one in another group, this row alone is selected and becomes the
        // anchor for the next range.
        m_pTree->m_selection.push_back(this);
        SetSelected(1);
        m_pTree->m_nAnchorIndex = index;
        m_pTree->m_strAnchorGroupKey = groupKey();
        m_pTree->m_strSelectedGroupKey.clear();
        m_bAddedByCtrl = 1;
    }
    refresh();
}

// Ctrl works in two steps. The press selects a row that was not selected and sets m_bAddedByCtrl;
// on one that was, it only clears that mark, and the release then takes the row out. Without the
// mark, a single click would select a row and at once unselect it.
void CQorFTUser::toggleSelect() {
    int index = group()->IndexOfChild(m_strKey);
    if (m_bSelected) {
        m_bAddedByCtrl = 0;
        m_pTree->m_nAnchorIndex = index;
        return;
    }
    // The rows of group "1" are not selected together with those of other groups. An anchor in "1"
    // and a press in "3" clear the selection; "2" and "3" can be mixed.
    bool historyMix = (m_pTree->m_strAnchorGroupKey == "1") != (groupKey() == "1");
    // A selected group header does not stay selected beside rows either, so it is cleared here as
    // well.
    if (group()->m_bSelected || historyMix || !m_pTree->m_strSelectedGroupKey.empty()) m_pTree->ClearSelection(false);
    m_pTree->m_selection.push_back(this);
    m_pTree->m_nAnchorIndex = index;
    m_pTree->m_strAnchorGroupKey = groupKey();
    m_pTree->m_strSelectedGroupKey.clear();
    SetSelected(1);
    m_bAddedByCtrl = 1;
    refresh();
}

void CQorFTUser::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
    if (!m_bVisible) return;
    int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    if (message == WM_SETCURSOR) {
        if (m_bHovered && m_pTree && m_pTree->GetWidget()) {
            // Works from the cursor's real position and not from lParam, which is why this case
            // stands before the test of y.
            QPoint p = m_pTree->GetWidget()->mapFromGlobal(QCursor::pos());
            int top = m_nY + (m_nHeight - m_nIconSize) / 2;
            bool onIcon = InRect(p.x(), p.y(), RECT{25, top, 25 + m_nIconSize, top + m_nIconSize});
            m_pTree->GetWidget()->setCursor(onIcon ? Qt::PointingHandCursor : Qt::ArrowCursor);
        }
        return;
    }
    // Only the height is tested: a row takes the whole width of the list.
    if (!m_pParent || !m_pTree || y < m_nY || y >= m_nY + m_nHeight) return;
    switch (message) {
        case WM_MOUSEMOVE:
            *handled = true;
            // The first move onto a row only makes it the hovered one; the tips come with the
            // moves after that.
            if (!m_bHovered) {
                OnHoverEnter();
            } else if (m_pRecord) {
                // The two text areas overlap from 30 to 34 below the row's top. The name is tested
                // first and wins there.
                if (InRect(x, y, NameRect())) {
                    m_pTree->ShowTip(NameLine(), POINT{x, y});
                } else if (m_nStyle == 0 && InRect(x, y, DetailRect())) {
                    m_pTree->ShowTip(DetailLine(), POINT{x, y});
                } else {
                    m_pTree->HideTip();
                }
            }
            m_pTree->Invalidate(false);
            break;
        case WM_LBUTTONDOWN:
            *handled = true;
            m_pTree->SetFocus();
            m_pTree->EndEdit();
            if (wParam & MK_SHIFT) {
                rangeSelect();
            } else if (wParam & MK_CONTROL) {
                toggleSelect();
            } else if (!(!m_pTree->m_selection.empty() && m_bSelected)) {
                m_pTree->ClearSelection(false);
                m_pTree->m_selection.push_back(this);
                // Remembered so that a later Shift press in this group can select from here.
                m_pTree->m_nAnchorIndex = group()->IndexOfChild(m_strKey);
                m_pTree->m_strAnchorGroupKey = groupKey();
                m_pTree->m_strSelectedGroupKey.clear();
                SetSelected(1);
                m_pTree->MeasureAll();
                m_pTree->RecalcLayout();
                PlaceHotAreas();
                m_pTree->Invalidate(false);
            } else {
                // A plain press on a selected row leaves the whole selection as it is; only the
                // release reduces it to this row. Several rows thus stay selected while the button
                // is down.
                PlaceHotAreas();
            }
            break;
        case WM_LBUTTONUP:
            *handled = true;
            // The range was made at the press, and the release must not reduce it.
            if (wParam & MK_SHIFT) break;
            if (wParam & MK_CONTROL) {
                if (m_bSelected && !m_bAddedByCtrl) {
                    m_pTree->Unselect(this);
                    SetSelected(0);
                    refresh();
                }
            } else if (!m_pTree->m_selection.empty() && m_bSelected) {
                m_pTree->ClearSelection(false);
                m_pTree->m_selection.push_back(this);
                SetSelected(1);
                refresh();
            }
            break;
        case WM_RBUTTONDOWN: {
            *handled = true;
            if (!m_pTree->m_selection.empty() && m_bSelected) {
                bool removed = false;
                // Walks a copy, as Unselect changes the list itself.
                for (IUFTItem* i : std::list<IUFTItem*>(m_pTree->m_selection)) {
                    // An item without a parent is a group header, since AddChild gives each row
                    // its parent. A right press on a selected row drops the headers and keeps the
                    // rows.
                    if (!i->m_pParent) {
                        m_pTree->Unselect(i);
                        i->SetSelected(0);
                        removed = true;
                    }
                }
                if (removed) refresh();
            } else {
                m_pTree->EndEdit();
                m_pTree->ClearSelection(false);
                m_pTree->m_selection.push_back(this);
                SetSelected(1);
                refresh();
            }
            break;
        }
        // Any other message at this height counts as taken, so the group does not offer it to the
        // rows below.
        default: *handled = true; break;
    }
}

void CQorFTUser::OnHoverEnter() { BecomeHovered(); }

void CQorFTUser::OnEvent(int code, intptr_t) {
    if (code != UFT_EVENT_MOUSE_LEFT) return;
    SetHovered(0);
    // Rows of a collapsed group are not on the screen, so there is nothing to paint again.
    if (m_pTree && group() && !group()->m_bCollapsed) m_pTree->Invalidate(false);
}

// ---- drag text

std::wstring BuildDragText(const std::list<IUFTItem*>& selection) {
    // The text is a tree: "DragUser" and "DragGroup" under the root, each with one numbered
    // element per item, counted from "0", and a "Count".
    brinx::xml::XMLOutStream root("DragText");
    brinx::xml::XMLOutStream users("DragUser", root);
    brinx::xml::XMLOutStream groups("DragGroup", root);
    int n = 0, m = 0;
    for (IUFTItem* item : selection) {
        // Rows have a parent and headers have none, the same test as at the right press; it
        // decides which of the two lists an item goes to.
        if (item->m_pParent) {
            auto* user = dynamic_cast<CQorFTUser*>(item);
            if (user && user->m_pRecord) {
                brinx::xml::XMLOutStream one(std::to_string(n), users);
                brinx::xml::XMLOutStream("uri_", one) << user->m_pRecord->strUri;
                brinx::xml::XMLOutStream("id_", one) << user->m_pRecord->strKey;
                brinx::xml::XMLOutStream("name_", one) << user->m_pRecord->strName;
            }
            ++n;
        } else {
            auto* group = dynamic_cast<CQorFTGroup*>(item);
            std::string key = group && group->m_pEntry ? group->m_pEntry->key : std::string();
            // Group "1" is neither written nor counted: with the headers "1" and "2" selected
            // there is one element "0" with the GroupID 2, and the Count is 1.
            if (key != "1") {
                brinx::xml::XMLOutStream one(std::to_string(m), groups);
                brinx::xml::XMLOutStream("GroupID", one) << key;
                ++m;
            }
        }
    }
    // Written after the loop, when both totals are known; an empty selection gives two counts of
    // 0.
    brinx::xml::XMLOutStream("Count", users) << n;
    brinx::xml::XMLOutStream("Count", groups) << m;
    return Utf8ToWString(root.str(true, 0).str());
}
