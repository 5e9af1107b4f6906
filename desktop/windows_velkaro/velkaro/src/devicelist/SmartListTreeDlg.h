#pragma once
// The device list panel: a child window of the main window holding the tree of the history group ("1")
// and the new-search group ("2"), rebuilt from the two terminal lists the owner writes, driven by the
// WM_DEVLIST_* messages; a press on a row's connect button sends WM_MAIN_DEVICE_ACTIVATED to the owner.
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "devicelist/QorFTItems.h"

constexpr UINT WM_DEVLIST_REFRESH = 0x4D0;
constexpr UINT WM_DEVLIST_ITEMS_CHANGED = 0x4D1;
constexpr UINT WM_DEVLIST_UPDATE_ENTRY = 0x4D2;
constexpr UINT WM_DEVLIST_SET_MODE = 0x4D3;
constexpr UINT WM_DEVLIST_SET_ALL_FLAG = 0x4D4;
constexpr UINT WM_DEVLIST_REDRAW = 0x4D5;
constexpr UINT WM_MAIN_DEVICE_ACTIVATED = 0x52D;

// The drag format's registered name.
inline constexpr const char* DEVICE_LIST_DRAG_FORMAT = "{C4446E2A-0FA0-4ff7-A033-00E24EC4E85F}";

class CSmartListTreeDlg : public CDialog {
public:
    enum { IDD = 194 };
    explicit CSmartListTreeDlg(CWnd* owner);
    ~CSmartListTreeDlg() override;
    const char* GetRuntimeClassName() const override { return "CSmartListTreeDlg"; }

    // Creates the panel's window as a child of the owner at the rectangle.
    BOOL CreatePanel(const RECT& rect);
    // Recreates hot area 4 and sets the show mode from the fixed text "2".
    void InitShowMode();
    BOOL PreTranslateMessage(MSG* msg) override;

    CWnd* m_pOwner;
    std::unique_ptr<CQorFTreeEx> m_pTree;
    int m_nRowStyle = 0;
    int m_nShowMode = 2;
    struct SavedGroup {
        int id;
        std::string key;
        std::string name;
    };
    std::list<SavedGroup> m_savedGroups;
    std::list<TerminalItem> m_savedTerminals;
    std::list<std::pair<TerminalItem, std::string>> m_savedRows;
    std::vector<DeviceGroupEntry> m_entries;
    std::vector<TerminalItem> m_historyList;
    std::vector<TerminalItem> m_newSearchList;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    BOOL OnInitDialog() override;
    LRESULT OnRefresh(WPARAM, LPARAM);
    LRESULT OnItemsChanged(WPARAM, LPARAM);
    LRESULT OnUpdateEntry(WPARAM, LPARAM);
    LRESULT OnSetMode(WPARAM, LPARAM);
    LRESULT OnSetAllFlag(WPARAM, LPARAM);
    LRESULT OnRedraw(WPARAM, LPARAM);
    void OnOK() override {}
    void OnCancel() override {}
    DECLARE_MESSAGE_MAP()

private:
    void saveSelection();
    void buildGroups();
    void buildRows();
    void redrawTree();
    void connectHook(CUFTree* tree);
    RECT rect_{0, 0, 0, 0};
};
