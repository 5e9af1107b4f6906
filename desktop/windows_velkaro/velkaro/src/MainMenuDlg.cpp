// The main window's pop-up menu.
#include "MainMenuDlg.h"

#include <algorithm>

#include "Velkaro.h"
#include "commonutil/CommonFunc.h"
#include "commonutil/commonlog/CommonLog.h"
#include "velkaro_ui/desktop.h"
#include "velkaro_ui/screen.h"

#include <QListWidget>
#include <QWidget>

namespace {
const CSkinDialog::ControlSpec kControls[] = {
    {L"frmSysSetBase", nullptr},
    {L"SysMenu", L"frmSysSetBase"},
};

constexpr int kItemHeight = 30;
// The operating-system code of Windows 7, the only one with the composition entry.
constexpr int kWindows7 = 7;

struct MenuEntry {
    int id;
    const wchar_t* key;
    const wchar_t* icon;
};
// Built in this order; the composition entry goes after the access-server one.
const MenuEntry kEntriesBeforeAero[] = {
    {MENU_ID_SETTING, L"MAIN_STC_MENU_SETTING", L"icon_Set-up.png"},
    {MENU_ID_YELT_CONFIG, L"MAIN_STC_MENU_YELT_CONFIG", L"icon_yelt_set.png"},
};
const MenuEntry kEntriesAfterAero[] = {
    {MENU_ID_LOGCOLLECT, L"MAIN_STC_MENU_LOGCOLLECT", L"icon_Log-Collection.png"},
    {MENU_ID_ABOUT, L"MAIN_STC_MENU_ABOUT", L"icon_on.png"},
    {MENU_ID_EXIT, L"MAIN_STC_MENU_EXIT", L"icon_drop-out.png"},
};
}  // namespace

int CListViewMngCls::AddItem(CItemInfoBasCls* data) {
    if (!m_pList) return -1;
    const int index = m_nItemCount;
    m_pList->InsertItem(index, L"");
    if (m_pList->GetItemCount() <= index) return -1;
    ++m_nItemCount;
    FillItem(index, data);
    return index;
}

BEGIN_MESSAGE_MAP(CMainMenuDlg, CSkinDialog)
ON_MESSAGE(WM_ACTIVATE, OnActivate)
ON_MESSAGE(WM_SM_CONTROL_NOTIFY, OnControlNotify)
ON_MESSAGE(WM_MENU_CANCEL, OnMenuCancel)
ON_MESSAGE(WM_TWEEN_MOVE_STEP, OnTweenMoveStep)
ON_MESSAGE(WM_TWEEN_FADE_STEP, OnTweenFadeStep)
ON_MESSAGE(WM_TWEEN_MOVE_END, OnTweenMoveEnd)
ON_MESSAGE(WM_TWEEN_FADE_END, OnTweenFadeEnd)
END_MESSAGE_MAP()

CMainMenuDlg::CMainMenuDlg(CWnd* owner) : CSkinDialog(IDD, L"SystemMenu", nullptr), m_pOwner(owner) {
    // Directions 0, slide distance 20, hidden, step count 20 (the reserved 8 has no field here).
    m_nSlideDistance = 20;
    m_nState = 3;
    m_nStepCount = 20;
}

CMainMenuDlg::~CMainMenuDlg() { m_mapItemIds.clear(); }

std::span<const CSkinDialog::ControlSpec> CMainMenuDlg::GetControlSpecs() const { return kControls; }

int CMainMenuDlg::OnCreate(LPCREATESTRUCT cs) {
    if (CSkinDialog::OnCreate(cs) == -1) return -1;
    // Without its form the menu has nothing to show.
    if (!m_pForm) return -1;
    if (!m_pList) return -1;
    // A tool window: no taskbar entry of its own.
    ui::ModifyStyleEx(m_hWnd, 0, ui::WS_EX_TOOLWINDOW);
    InitAction();
    return 0;
}

void CMainMenuDlg::OnControlsFound() {
    m_pFrame = Ctrl(L"frmSysSetBase");
    m_pList = Ctrl(L"SysMenu");
}

void CMainMenuDlg::InitAction() {
    SetWindow(GetSafeHwnd());
    SetFadeEnabled(true);
    SetMoveDirection(4);
}

BOOL CMainMenuDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    InitMenuItem();
    return TRUE;
}

void CMainMenuDlg::InitMenuItem() {
    if (!m_pList) return;
    m_pList->ResetValue();
    m_nItemCount = 0;
    m_mapItemIds.clear();
    m_pList->SetItemHeight(kItemHeight);
    auto add = [this](int id, const wchar_t* key, const wchar_t* icon) {
        CMainMenuInfo info;
        info.m_nId = id;
        info.SetText(LangText(key).GetString());
        info.SetIconPath(icon ? GetImageDir() + icon : std::wstring());
        info.SetSecondText(L"");
        AddItem(&info);
    };
    for (const MenuEntry& e : kEntriesBeforeAero) add(e.id, e.key, e.icon);
    if (g_nSystemVersion == kWindows7) {
        // The icon marks composition as on; choosing the entry switches it the other way.
        if (m_bAeroOpen) {
            add(MENU_ID_AERO_CLOSE, L"MAIN_STC_MENU_ENABLE_AERO", L"icon_Aero.png");
        } else {
            add(MENU_ID_AERO_OPEN, L"MAIN_STC_MENU_ENABLE_AERO", nullptr);
        }
    }
    for (const MenuEntry& e : kEntriesAfterAero) add(e.id, e.key, e.icon);
}

int CMainMenuDlg::FillItem(int index, CItemInfoBasCls* data) {
    auto* info = dynamic_cast<CMainMenuInfo*>(data);
    if (!info || !m_pList || index < 0 || index >= m_pList->GetItemCount()) return 0;
    m_mapItemIds[index] = info->m_nId;
    // The kit's rows carry one text and one picture: the entry's text and icon.
    m_pList->SetItemText(index, info->m_strText.c_str());
    m_pList->SetItemIcon(index, info->m_strIconPath.c_str());
    return 1;
}

int CMainMenuDlg::ItemIdAt(int row) const {
    auto it = m_mapItemIds.find(row);
    return it == m_mapItemIds.end() ? 0 : it->second;
}

void CMainMenuDlg::PopupAtPoint(int x, int y, CtrlBase* from) {
    RECT client{0, 0, 0, 0};
    ui::GetClientRect(m_hWnd, &client);
    const int width = client.right - client.left;
    const int height = (m_pList ? m_pList->GetItemHeight() : 0) * m_nItemCount + 1;
    // The monitor the point is on, the window's own: another monitor's work area would take the menu away from it.
    RECT work{0, 0, 0, 0};
    ui::GetWorkAreaAtPoint(POINT{x, y}, &work);
    int left = x + width > work.right ? x - width : x;
    int top = y + height > work.bottom ? y - height : y;
    // A point outside the work area (the tray's, on a panel along an edge): the menu lies beside the panel, wholly
    // on the screen, not under it.
    if (work.right - work.left >= width)
        left = std::clamp(left, static_cast<int>(work.left), static_cast<int>(work.right) - width);
    if (work.bottom - work.top >= height)
        top = std::clamp(top, static_cast<int>(work.top), static_cast<int>(work.bottom) - height);
    m_pKeysFrom = from;
    if (auto* list = m_pList ? qobject_cast<QListWidget*>(m_pList->widget()) : nullptr) {
        // The keys go to the entries: the arrows move the mark there, from the first entry when the keyboard opened
        // the menu.
        list->setCurrentRow(from && list->count() > 0 ? 0 : -1);
        list->setFocus(Qt::OtherFocusReason);
    }
    ui::SetWindowPos(m_hWnd, ui::HWND_TOPMOST, left, top, width, height, ui::SWP_SHOWWINDOW);
    ui::SetForegroundWindow(m_hWnd);
}

void CMainMenuDlg::HideMenu() {
    if (IsWindowVisible()) ShowWindow(SW_HIDE);
}

void CMainMenuDlg::CloseGivingKeysBack() {
    const bool hadKeys = GetWidget() && GetWidget()->isActiveWindow();
    HideMenu();
    if (!hadKeys) return;
    // Without a window manager nothing else hands the keyboard on, and the keys typed next would be lost.
    if (QWidget* from = m_pKeysFrom ? m_pKeysFrom->widget() : nullptr; from && from->isVisible()) {
        from->window()->activateWindow();
        from->setFocus(Qt::OtherFocusReason);
    } else if (m_pOwner && m_pOwner->IsWindowVisible()) {
        ui::SetForegroundWindow(m_pOwner->GetSafeHwnd());
    }
    m_pKeysFrom = nullptr;
}

void CMainMenuDlg::OnCancel() { CloseGivingKeysBack(); }

LRESULT CMainMenuDlg::OnActivate(WPARAM wParam, LPARAM) {
    if (wParam == WA_INACTIVE) HideMenu();
    return 0;
}

LRESULT CMainMenuDlg::OnControlNotify(WPARAM wParam, LPARAM lParam) {
    auto* list = reinterpret_cast<CtrlBase*>(wParam);
    if (!list || list != m_pList) return 0;
    const int row = static_cast<int>(lParam);
    if (m_pList->GetItemState(row) != 0) return 0;
    if (m_pOwner) m_pOwner->PostMessage(WM_MENU_ITEM_CLICK, static_cast<WPARAM>(ItemIdAt(row)), 0);
    CloseGivingKeysBack();
    return 0;
}

LRESULT CMainMenuDlg::OnMenuCancel(WPARAM, LPARAM lParam) {
    HideMenu();
    if (m_pOwner) m_pOwner->SendMessage(WM_MENU_CANCEL, static_cast<WPARAM>(-1), lParam);
    return 0;
}

LRESULT CMainMenuDlg::OnTweenMoveStep(WPARAM wParam, LPARAM lParam) {
    HandleTweenMessage(WM_TWEEN_MOVE_STEP, wParam, lParam);
    return 0;
}
LRESULT CMainMenuDlg::OnTweenFadeStep(WPARAM wParam, LPARAM lParam) {
    HandleTweenMessage(WM_TWEEN_FADE_STEP, wParam, lParam);
    return 0;
}
LRESULT CMainMenuDlg::OnTweenMoveEnd(WPARAM wParam, LPARAM lParam) {
    HandleTweenMessage(WM_TWEEN_MOVE_END, wParam, lParam);
    return 0;
}
LRESULT CMainMenuDlg::OnTweenFadeEnd(WPARAM wParam, LPARAM lParam) {
    HandleTweenMessage(WM_TWEEN_FADE_END, wParam, lParam);
    return 0;
}
