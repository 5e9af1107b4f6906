#pragma once
// The owner-drawn, vertically scrolling tree (CUFTree), its item interface (IUFTItem), the device list's
// tree (CQorFTreeEx) and the skinned scroll bar painted over the tree's native bar (CScrollBarEx).
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QLineEdit>
#include <QPointer>
#include <QRect>

#include "VelkaroUi.h"
#include "brinx/mt/mt_mutex.h"
#include "devicelist/UIPower.h"
#include "velkaro_ui/view.h"

class CUFTree;
class QMimeData;
class QObject;

constexpr DWORD DROPEFFECT_NONE = 0;
constexpr DWORD DROPEFFECT_COPY = 1;
constexpr DWORD DROPEFFECT_MOVE = 2;
constexpr DWORD DROPEFFECT_SCROLL = 0x80000000u;
constexpr WPARAM SB_THUMBTRACK = 5;

constexpr uint32_t UFT_EVENT_ATTACHED = 201;
constexpr uint32_t UFT_EVENT_REMOVED = 202;
constexpr int UFT_EVENT_MOUSE_LEFT = 3;
constexpr int UFT_EVENT_EDIT_ENDED = 6;

// One row of the tree; may own children (groups) or not (device rows).
class IUFTItem : public UIPower::IObserver, public UIPower::ISubject {
public:
    using Handler = std::function<void(IUFTItem*, UIPower::ISubject*, void*, void*)>;
    IUFTItem();
    ~IUFTItem() override;

    void OnNotify(uint32_t event, UIPower::ISubject* subject, void* first, void* second) override;
    virtual void MeasureChildren() = 0;
    virtual int GetChildCount() const = 0;
    virtual IUFTItem* GetChild(int index) const = 0;
    virtual IUFTItem* FindChild(const std::string& key) const = 0;
    virtual int HasChild(const std::string& key) const = 0;
    virtual void RemoveAllChildren(bool relayout) = 0;
    // Take one child out (event 202 about it) and delete it; 1 when there was such a child.
    virtual int RemoveChildAt(int index) {
        (void)index;
        return 0;
    }
    virtual int RemoveChild(const std::string& key) {
        (void)key;
        return 0;
    }
    // RemoveChild when the child is there (1, laid out again when asked), else 0.
    int RemoveChildIfPresent(const std::string& key, bool relayout);
    virtual IUFTItem* FindDescendant(const std::string& key) const = 0;
    virtual int HasDescendant(const std::string& key) const = 0;
    // 2 for groups, 1 for device rows.
    virtual int GetKind() const = 0;
    virtual void Draw(CDC& dc, bool withChildren) { (void)dc, (void)withChildren; }
    virtual void Layout() = 0;
    virtual void OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
        (void)message, (void)wParam, (void)lParam, (void)handled;
    }
    virtual void OnEvent(int code, intptr_t argument) { (void)code, (void)argument; }
    virtual void SetSelected(int flag) { m_bSelected = flag; }
    virtual void SetHovered(int flag) { m_bHovered = flag; }
    virtual void SetText(const std::wstring& text) { m_strText = text; }
    void SetX(int x) { m_nX = x; }
    void SetY(int y) { m_nY = y; }
    void SetIndent(int indent) { m_nIndent = indent; }
    virtual int GetHeight() const { return m_nHeight; }
    // Hit tests in tree client coordinates (x is not tested).
    virtual int HitTestSelf(int x, int y) const;
    virtual int HitTestChildren(int x, int y) const;
    virtual IUFTItem* ChildFromPoint(int x, int y) const;
    void SetVisible(int flag) { m_bVisible = flag; }
    void SetKeepExpanded(int flag) { m_bKeepExpanded = flag; }
    virtual void OnHoverEnter() {}
    // Takes the tree's hover from the item that had it (which gets OnEvent(3, 0)) and repaints.
    void BecomeHovered();
    void Collapse() {
        m_bCollapsed = 1;
        Layout();
    }
    void Expand() {
        m_bCollapsed = 0;
        Layout();
    }
    void AddToTotal(int n) {
        m_nTotal += n;
        if (m_pParent) m_pParent->AddToTotal(n);
    }

    int m_nX = 0;
    int m_nY = 0;
    int m_nIndent = 4;
    int m_nChildGap = 0;
    int m_nHeight = 0;
    int m_nIconSize = 0;
    int m_nChildrenHeight = 0;
    IUFTItem* m_pParent = nullptr;
    CUFTree* m_pTree = nullptr;
    std::map<uint32_t, Handler> m_handlers;
    std::wstring m_strText;
    std::string m_strKey;
    int m_bCollapsed = 1;
    int m_bSelected = 0;
    int m_bHovered = 0;
    int m_bVisible = 1;
    int m_nReserved = 0;
    int m_bKeepExpanded = 0;
    int m_nTotal = 0;
};

class CScrollBarEx;

// The in-place edit box of the tree: hidden, 20 characters, 12-px CJK face. Enter in it, or losing the
// focus while it shows, ends the edit.
class CGNEdit {
public:
    CGNEdit() = default;
    ~CGNEdit();
    // Creates the (hidden) box as a child of the tree at (0, 0, 50, 20).
    bool Create(CUFTree* tree);
    void Destroy();
    bool IsWindow() const { return m_pEdit != nullptr; }
    bool IsVisible() const;
    QLineEdit* widget() const { return m_pEdit; }

    // The item being edited (null while no edit runs).
    IUFTItem* m_pItem = nullptr;

private:
    QPointer<QLineEdit> m_pEdit;
    QObject* m_pFilter = nullptr;
};

// Functions a drop target registers for one clipboard format.
struct DropHandler {
    std::function<DWORD(CUFTree*, const QMimeData*, DWORD keyState, POINT, uint16_t format)> enter;
    std::function<DWORD(CUFTree*, const QMimeData*, DWORD keyState, POINT, uint16_t format)> over;
    std::function<void(CUFTree*, uint16_t format)> leave;
    std::function<DWORD(CUFTree*, const QMimeData*, DWORD effect, POINT, uint16_t format)> drop;
    std::function<DWORD(CUFTree*, const QMimeData*, DWORD effect, DWORD effects, POINT, uint16_t format)> dropEx;
};

// The tree. Its window is an owner-drawn view with a real vertical bar, over which a CScrollBarEx paints.
class CUFTree : public CView {
public:
    using Hook = std::function<void(CUFTree*)>;
    using DragTextBuilder = std::function<std::wstring(CUFTree*, const std::list<IUFTItem*>&)>;
    explicit CUFTree(uint16_t clipboardFormat = 0);
    ~CUFTree() override;
    const char* GetRuntimeClassName() const override { return "CUFTree"; }

    virtual void OnBeginDrag() {}
    virtual void OnEndDrag() {}
    virtual void RecalcLayout();
    void UpdateScrollSizes();
    IUFTItem* ItemFromPoint(int x, int y);
    IUFTItem* FindItem(const std::string& key);
    int HasTopItem(const std::string& key);
    std::string GetTopItemKey(int index);
    void DeleteAllItems();
    bool IsSelected(IUFTItem* item) const;
    void Unselect(IUFTItem* item);
    void SelectRange(IUFTItem* group, int from, int to);
    void ClearSelection(bool relayout);
    void MeasureAll();
    int AddMessageHook(UINT message, Hook hook);
    void EndEdit();
    // Appends an owned top-level item under the item lock (the owner then lays out).
    void AppendTopItem(IUFTItem* item);
    size_t TopItemCount();
    // The total height of the visible rows (layout rule of UpdateScrollSizes).
    int TotalHeight();
    // Ends hover: the hovered item gets OnEvent(3, 0).
    void EndHover();
    // True when a drag would start for this move (distance, selection and hover rules).
    bool DragWouldStart(WPARAM flags, int x, int y);
    CScrollBarEx* GetScrollBarEx() const { return m_pScrollBar.get(); }
    CGNEdit& GetEdit() { return m_edit; }

    // The MIME type a clipboard format travels under (the tree's own format: the device list type).
    std::string FormatMimeType(uint16_t format) const;
    // Registers the drop functions of a format; the tree accepts drops once one is registered.
    void AddDropHandler(uint16_t format, DropHandler handler);
    // Drop dispatch: the first registered format (ascending) the data offers decides; DROPEFFECT_NONE
    // without one.
    DWORD OnDragEnter(const QMimeData* data, DWORD keyState, POINT point);
    DWORD OnDragOver(const QMimeData* data, DWORD keyState, POINT point);
    void OnDragLeave();
    DWORD OnDrop(const QMimeData* data, DWORD effect, POINT point);
    DWORD OnDropEx(const QMimeData* data, DWORD effect, DWORD effects, POINT point);
    DWORD OnDragScroll(DWORD keyState, POINT point);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* msg) override;

    int m_nItemLeft = 4;
    int m_nRowGap = 0;
    std::list<IUFTItem*> m_selection;
    std::string m_strAnchorGroupKey;
    std::string m_strSelectedGroupKey;
    int m_nAnchorIndex = -1;
    std::vector<IUFTItem*> m_items;
    int m_bDragEnabled = 1;
    int m_bTrackingLeave = 0;
    int m_bTrackingNonClient = 0;
    IUFTItem* m_pHovered = nullptr;
    COLORREF m_clrBackground = RGB(255, 255, 255);
    COLORREF m_clrNormal = RGB(255, 255, 255);
    COLORREF m_clrSelected = RGB(227, 245, 219);
    COLORREF m_clrHovered = RGB(241, 250, 237);
    std::map<UINT, std::vector<Hook>> m_hooks;
    Hook m_dragBegin;
    DragTextBuilder m_dragText;
    uint16_t m_nClipboardFormat;
    POINT m_ptLastLeftDown{-1, -1};
    POINT m_ptLastRightDown{-1, -1};
    std::map<int, std::function<int()>> m_namedHooks;
    std::map<uint16_t, DropHandler> m_dropHandlers;
    brinx::Mutex m_itemLock;
    // The drag text of the last drag started.
    std::wstring m_strLastDragText;
    // Runs the drag with its text instead of a QDrag (an owner that drags by other means).
    std::function<void(CUFTree*, const std::wstring&)> dragRunner;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnDestroy() override;
    void OnDraw(CDC& dc);
    void OnKeyDown(WPARAM key);
    // Starts the drag of the selection (a QDrag with the text under the tree's own MIME type).
    virtual void StartDrag();

private:
    std::vector<IUFTItem*> itemsCopy();
    const DropHandler* dropHandlerFor(const QMimeData* data, uint16_t* format) const;
    void OnVScroll(WPARAM wParam);
    std::unique_ptr<CScrollBarEx> m_pScrollBar;
    CGNEdit m_edit;
    QObject* m_pDropFilter = nullptr;
};

// A rectangle of a row that acts as a button (the connect button is id 4).
struct HotArea {
    int x, y, width, height;
    std::wstring image;
    int id;
};

class CSmartListTreeDlg;

// The device list's tree: hot areas, folding during a drag, and a refresh posted to the panel after it.
class CQorFTreeEx : public CUFTree {
public:
    explicit CQorFTreeEx(uint16_t clipboardFormat = 0) : CUFTree(clipboardFormat) {}
    const char* GetRuntimeClassName() const override { return "CQorFTreeEx"; }
    HotArea* HotAreaFromPoint(POINT p);
    void OnBeginDrag() override;
    void OnEndDrag() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The keyboard in the list: Up and Down move its mark over the group headers and the rows of open groups (the
    // list scrolling to keep it in sight), Space or Return on a header opens or closes the group, Return on a row
    // connects to its terminal as its button does. The mark is a ring of m_clrKeyMark round the item, drawn while
    // the list has the keyboard.
    BOOL PreTranslateMessage(MSG* msg) override;
    // The items the mark goes over, top to bottom, and the one it is on (null for none).
    std::vector<IUFTItem*> KeyboardItems();
    IUFTItem* KeyboardItem();

    CSmartListTreeDlg* m_pOwnerPanel = nullptr;
    std::wstring m_strReserved;
    std::map<int, HotArea> m_hotAreas;
    std::vector<IUFTItem*> m_foldedForDrag;
    int m_bFlag = 1;
    int m_bDragging = 0;
    // The skin's colour of the keyboard's place.
    COLORREF m_clrKeyMark = RGB(243, 159, 59);

private:
    // Moves the mark by step items (kept in range) and scrolls it into sight.
    void MoveKeyboardMark(int step);
    void ScrollIntoSight(IUFTItem* item);
    // Which item has the mark: "g" and a group's key, or "r", the group's key, "/" and a row's key; empty for the
    // first item.
    std::string m_strKeyMark;
};

// Paints arrows, track and thumb from the skin's pictures over the owner's native vertical bar, and
// highlights the part under the cursor. It takes no mouse input: the native bar underneath scrolls.
class CScrollBarEx {
public:
    CScrollBarEx() = default;
    ~CScrollBarEx();
    // Creates the painting overlay over the owner's bar.
    void Create(CView* owner, int orientation);
    // Places the overlay over the owner's native bar (vertical) and repaints it.
    void SyncPosition();
    // The hover test with a point in the bar's coordinates.
    void OnMouseMove(UINT flags, int x, int y);
    // All highlights off.
    void OnMouseLeave();
    // The bar geometry: height H, arrow height A, thumb top T and bottom B (relative to the bar).
    struct Geometry {
        int height, arrow, thumbTop, thumbBottom, width;
        bool operator==(const Geometry&) const = default;
    };
    bool GetGeometry(Geometry* g) const;
    // Paints into a painter the size of the bar (the overlay's paint event calls it).
    void Paint(CDC& dc) const;
    QWidget* overlay() const { return m_pOverlay; }

    CView* m_pOwner = nullptr;
    int m_nOrientation = 1;
    int m_bTopHot = 0;
    int m_bBottomHot = 0;
    int m_bThumbHot = 0;
    int m_nReserved1 = 0;
    int m_nReserved2 = 0;

private:
    // Guarded: it goes with the owner's window when that is destroyed first.
    QPointer<QWidget> m_pOverlay;
    // What the overlay last showed: it is placed and repainted only when this changes.
    struct Shown {
        QRect rect;
        bool visible = false;
        Geometry geometry{};
        bool operator==(const Shown&) const = default;
    };
    std::optional<Shown> m_shown;
};
