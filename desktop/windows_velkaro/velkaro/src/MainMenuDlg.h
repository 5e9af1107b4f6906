#pragma once
// The main window's pop-up menu: a small skinned window (form "SystemMenu") with a list of entries. The
// owner pops it up at a screen point and receives the chosen entry as WM_MENU_ITEM_CLICK with its id; the
// menu hides after a choice and as soon as it loses activation.
#include <map>
#include <string>

#include "SkinDialog.h"
#include "WndAction.h"

// Posted to the owner with the chosen entry's id in wParam; sent with wParam -1 when the menu is dismissed.
constexpr UINT WM_MENU_ITEM_CLICK = 0x7E8;
constexpr UINT WM_MENU_CANCEL = 0x7E9;

// The menu's entry ids (the owner acts on them).
enum : int {
    MENU_ID_SETTING = 1,
    MENU_ID_ENGLISH = 3,
    MENU_ID_EXIT = 6,
    MENU_ID_ABOUT = 7,
    MENU_ID_LOGCOLLECT = 8,
    MENU_ID_YELT_CONFIG = 9,
    MENU_ID_AERO_CLOSE = 10,
    MENU_ID_AERO_OPEN = 11,
};

// Base of a list entry's data.
class CItemInfoBasCls {
public:
    virtual ~CItemInfoBasCls() = default;
};

// One menu entry: its id, text and icon path (empty: no icon).
class CMainMenuInfo : public CItemInfoBasCls {
public:
    void SetText(const std::wstring& text) { m_strText = text; }
    void SetSecondText(const std::wstring& text) { m_strSecondText = text; }
    void SetIconPath(const std::wstring& path) { m_strIconPath = path; }

    int m_nId = -1;
    std::wstring m_strText;
    std::wstring m_strSecondText;
    std::wstring m_strIconPath;
    std::wstring m_strFourth;
    int m_nReserved = 0;
};

// A thin manager of a skin list: rows are added at the end and filled by the owner.
class CListViewMngCls {
public:
    virtual ~CListViewMngCls() { m_pList = nullptr; }
    // Adds a row for data at the end and fills it; the row's index, or -1 without list.
    virtual int AddItem(CItemInfoBasCls* data);
    virtual int FillItem(int index, CItemInfoBasCls* data) = 0;

    CtrlBase* m_pList = nullptr;
    uint16_t m_nItemCount = 0;
};

class CMainMenuDlg : public CSkinDialog, public CListViewMngCls, public CWndAction {
public:
    enum { IDD = 195 };
    explicit CMainMenuDlg(CWnd* owner = nullptr);
    ~CMainMenuDlg() override;
    const char* GetRuntimeClassName() const override { return "CMainMenuDlg"; }
    std::span<const ControlSpec> GetControlSpecs() const override;

    void SetOwnerWnd(CWnd* owner) { m_pOwner = owner; }
    // Rebuilds the entries from the table (the Aero entry only on version code 7, by the Aero flag).
    void InitMenuItem();
    // Shows the menu topmost at the screen point, moved left or up by its size where it would leave the work
    // area of the monitor the point is on (and into it, beside a panel, from a point outside it), and brings it to
    // the front with the keyboard: the arrows move the mark over the entries, Return opens the marked one and
    // Escape closes the menu, the keyboard back to the window it was opened from. Opened by the keyboard (from,
    // the control that had it), the first entry is marked and Escape gives the keyboard back to from.
    void PopupAtPoint(int x, int y, CtrlBase* from = nullptr);
    int FillItem(int index, CItemInfoBasCls* data) override;
    // The entry id of a row (0 for an unknown row).
    int ItemIdAt(int row) const;

    CtrlBase* GetFrameControl() override { return m_pFrame; }
    HWND GetSkinWindow() override { return GetSafeHwnd(); }
    void InitAction() override;

    // Set while desktop composition is kept on during a share; the owner sets it before InitMenuItem.
    bool m_bAeroOpen = false;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    BOOL OnInitDialog() override;
    void OnControlsFound() override;
    void InitLangResource() override {}
    void OnControlClick(CtrlBase*) override {}
    const char* LogName() const override { return "CMainMenuDlg"; }
    // A dismissed menu is hidden, never ended.
    void OnOK() override {}
    void OnCancel() override;

    LRESULT OnActivate(WPARAM wParam, LPARAM lParam);
    LRESULT OnControlNotify(WPARAM wParam, LPARAM lParam);
    LRESULT OnMenuCancel(WPARAM wParam, LPARAM lParam);
    LRESULT OnTweenMoveStep(WPARAM wParam, LPARAM lParam);
    LRESULT OnTweenFadeStep(WPARAM wParam, LPARAM lParam);
    LRESULT OnTweenMoveEnd(WPARAM wParam, LPARAM lParam);
    LRESULT OnTweenFadeEnd(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    void HideMenu();
    // Hides the menu and hands the keyboard back to where it was opened from.
    void CloseGivingKeysBack();

    CtrlBase* m_pFrame = nullptr;
    // Row index to entry id.
    std::map<int, int> m_mapItemIds;
    CWnd* m_pOwner;
    // The control the keyboard opened the menu from (null when the pointer did), a control of the owner's.
    CtrlBase* m_pKeysFrom = nullptr;
};
