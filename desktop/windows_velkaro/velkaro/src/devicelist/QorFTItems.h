#pragma once
// The device list's rows: group headers (CQorFTGroup) that own and order device rows (CQorFTUser), the
// terminal record, the group entry, and the XML text of dragged rows.
#include <list>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "devicelist/UFTree.h"

// One terminal: four UTF-8 texts (key, uri, address, name) and two integers of the main window.
struct TerminalItem {
    std::string strKey;
    std::string strUri;
    std::string strAddress;
    std::string strName;
    int32_t nValue1 = 0;
    int32_t nValue2 = 0;
};

// One group of the device list (heap-allocated when posted).
struct DeviceGroupEntry {
    int id = 0;
    std::string key;
    std::string name;
    bool collapsed = true;
};

class CSmartListTreeDlg;

class CQorFTGroup : public IUFTItem {
public:
    struct SortKey {
        int order;
        std::string sortText;
        std::string secondText;
        bool pinned;
        int sortMode;
    };
    struct SortLess {
        bool operator()(const SortKey& a, const SortKey& b) const;
    };

    explicit CQorFTGroup(CUFTree* tree);
    ~CQorFTGroup() override;

    void MeasureChildren() override;
    int GetChildCount() const override;
    IUFTItem* GetChild(int index) const override;
    IUFTItem* FindChild(const std::string& key) const override;
    int HasChild(const std::string& key) const override;
    void RemoveAllChildren(bool relayout) override;
    int RemoveChildAt(int index) override;
    int RemoveChild(const std::string& key) override;
    IUFTItem* FindDescendant(const std::string&) const override { return nullptr; }
    int HasDescendant(const std::string&) const override { return 0; }
    int GetKind() const override { return 2; }
    void Draw(CDC& dc, bool withChildren) override;
    void Layout() override;
    void OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) override;
    void OnEvent(int code, intptr_t argument) override;
    void OnHoverEnter() override;

    // Adds a device row in sort position; rows without record are not added (and stay the caller's).
    bool AddChild(IUFTItem* child, CSmartListTreeDlg* owner, int order);
    int IndexOfChild(const std::string& key) const;
    int SetHeaderShown(bool shown);
    // Opens a closed group or closes an open one (a click on its header), and tells the panel.
    void Toggle();
    void DrawBackground(CDC& dc);

    int m_nSortMode = 1;
    FontSpec m_titleFont{12, true};
    FontSpec m_nameFont{14, false};
    FontSpec m_detailFont{12, false};
    COLORREF m_clrTitle = RGB(102, 102, 102);
    COLORREF m_clrName = RGB(32, 100, 168);
    COLORREF m_clrDetail = RGB(128, 128, 128);
    std::unique_ptr<DeviceGroupEntry> m_pEntry;

private:
    void postEntry();
    // Takes the first child the predicate picks (index in order), tells it, and deletes it.
    int removeWhere(const std::function<bool(int, IUFTItem*)>& pick);
    std::vector<IUFTItem*> childrenCopy() const;
    std::multimap<SortKey, IUFTItem*, SortLess> m_children;
    mutable brinx::Mutex m_childLock;
};

class CQorFTUser : public IUFTItem {
public:
    explicit CQorFTUser(CQorFTGroup* group);
    ~CQorFTUser() override = default;

    void MeasureChildren() override {}
    int GetChildCount() const override { return 0; }
    IUFTItem* GetChild(int) const override { return nullptr; }
    IUFTItem* FindChild(const std::string&) const override { return nullptr; }
    int HasChild(const std::string&) const override { return 0; }
    void RemoveAllChildren(bool) override {}
    IUFTItem* FindDescendant(const std::string&) const override { return nullptr; }
    int HasDescendant(const std::string&) const override { return 0; }
    int GetKind() const override { return 1; }
    void Draw(CDC& dc, bool withChildren) override;
    void Layout() override;
    void OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) override;
    void OnEvent(int code, intptr_t argument) override;
    void OnHoverEnter() override;

    // The two text lines (the name line falls back to the address and the detail line to the "unknown
    // address" text when the name is empty or is that text).
    std::wstring NameLine() const;
    std::wstring DetailLine() const;
    RECT NameRect() const;
    RECT DetailRect() const;
    // Places the tree's hot areas on this row.
    void PlaceHotAreas();
    void DrawBackground(CDC& dc);

    std::wstring m_strReserved;
    int m_bAddedByCtrl = 0;
    int m_nStyle = 1;
    int m_nReserved1 = -1;
    int m_nReserved2 = 0;
    std::unique_ptr<TerminalItem> m_pRecord;

private:
    CQorFTGroup* group() const { return static_cast<CQorFTGroup*>(m_pParent); }
    void refresh();
    void rangeSelect();
    void toggleSelect();
    std::string groupKey() const;
};

// The XML text of the selection: "DragText" with "DragUser"/<n>/{uri_, id_, name_}, "DragGroup"/<m>/GroupID
// and both counts.
std::wstring BuildDragText(const std::list<IUFTItem*>& selection);
