// The device list panel.
#include "devicelist/SmartListTreeDlg.h"

#include <algorithm>

#include <QWidget>

#include "commonutil/CommonFunc.h"
#include "commonutil/commonlog/CommonLog.h"
#include "commonutil/langresmanager/LangResManager.h"

namespace {
// A registered clipboard format id of the drag format (one process, one id).
constexpr uint16_t kDragFormat = 0xC0A1;
}  // namespace

// Rebuilds the tree of groups and rows from plain lists and carries over what a rebuild would
// lose. A new row style, changed items or the all-groups flag posts WM_DEVLIST_REFRESH; OnRefresh
// then copies the selection, deletes the items, makes groups from m_entries, fills them with rows
// and redraws. The open or closed state outlives the items in m_entries, which OnUpdateEntry and
// OnSetAllFlag write. The tree calls back through hooks set in OnCreate before its view is
// created, and through m_pOwnerPanel.
BEGIN_MESSAGE_MAP(CSmartListTreeDlg, CDialog)
ON_MESSAGE(WM_DEVLIST_REFRESH, OnRefresh)
ON_MESSAGE(WM_DEVLIST_ITEMS_CHANGED, OnItemsChanged)
ON_MESSAGE(WM_DEVLIST_UPDATE_ENTRY, OnUpdateEntry)
ON_MESSAGE(WM_DEVLIST_SET_MODE, OnSetMode)
ON_MESSAGE(WM_DEVLIST_SET_ALL_FLAG, OnSetAllFlag)
ON_MESSAGE(WM_DEVLIST_REDRAW, OnRedraw)
END_MESSAGE_MAP()

CSmartListTreeDlg::CSmartListTreeDlg(CWnd* owner)
    : CDialog(IDD, owner), m_pOwner(owner), m_pTree(std::make_unique<CQorFTreeEx>(kDragFormat)) {
    // A back pointer without ownership: the tree posts a refresh through it when a drag ends and
    // finds the owner window through it when Enter is pressed on a row.
    m_pTree->m_pOwnerPanel = this;
}

CSmartListTreeDlg::~CSmartListTreeDlg() {
    // The tree's window goes first, while the panel that its hooks captured is still whole.
    if (m_pTree) m_pTree->DestroyWindow();
    CWnd::DestroyWindow();
}

BOOL CSmartListTreeDlg::CreatePanel(const RECT& rect) {
    // Stored before the window is created, because OnCreate takes its size from rect_.
    rect_ = rect;
    if (!CreateModeless()) return FALSE;
    // A child of the owner, not a window of its own.
    QWidget* w = GetWidget();
    w->setParent(m_pOwner ? m_pOwner->GetWidget() : nullptr, Qt::Widget);
    w->setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    // Qt hides a widget when its parent changes, so it has to be shown again here.
    w->show();
    if (m_pTree->GetWidget()) m_pTree->GetWidget()->setGeometry(0, 0, w->width(), w->height());
    return TRUE;
}

void CSmartListTreeDlg::InitShowMode() {
    m_pTree->m_hotAreas.erase(4);
    m_pTree->m_hotAreas[4] = HotArea{0, 0, 32, 32, GetImageDir() + L"VurarOvivaIconSmall.png", 4};
    const std::string mode = "2";
    // The fixed "2" gives show mode 0. buildRows fills groups other than "1" only in modes 0 and
    // 1, so with the initial value 2 the new-search rows stay out until this has run.
    m_nShowMode = mode == "0" ? 3 : mode == "1" ? 1 : mode == "2" ? 0 : 2;
}

BOOL CSmartListTreeDlg::PreTranslateMessage(MSG* msg) {
    // The panel never closes on Enter or Escape.
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

void CSmartListTreeDlg::connectHook(CUFTree* tree) {
    tree->HideTip();
    // A hook receives only the tree, so the press position comes from m_ptLastLeftDown, which
    // WindowProc stores before it runs the hooks.
    POINT p = tree->m_ptLastLeftDown;
    IUFTItem* item = tree->ItemFromPoint(p.x, p.y);
    auto* row = dynamic_cast<CQorFTUser*>(item);
    if (!row || row->GetKind() != 1 || !row->m_pRecord) return;
    if (!m_pTree->HotAreaFromPoint(p)) return;
    // The owner gets a bare pointer to the record inside the row. A rebuild deletes the row with
    // its record, so an owner that needs the data after this synchronous call has to copy it.
    if (m_pOwner) ui::SendMessage(m_pOwner->GetSafeHwnd(), WM_MAIN_DEVICE_ACTIVATED, reinterpret_cast<WPARAM>(row->m_pRecord.get()), 0);
}

int CSmartListTreeDlg::OnCreate(LPCREATESTRUCT cs) {
    if (CDialog::OnCreate(cs) == -1) return -1;
    CQorFTreeEx* tree = m_pTree.get();
    tree->AddMessageHook(WM_LBUTTONDOWN, [this](CUFTree* t) { connectHook(t); });
    tree->AddMessageHook(WM_RBUTTONDOWN, [](CUFTree* t) { t->HideTip(); });
    for (UINT m : {WM_COMMAND, WM_LBUTTONUP, WM_LBUTTONDBLCLK}) tree->AddMessageHook(m, [](CUFTree*) {});
    tree->m_namedHooks[77] = [] { return 1; };
    tree->m_dragBegin = [](CUFTree* t) { t->Invalidate(true); };
    tree->m_dragText = [](CUFTree*, const std::list<IUFTItem*>& selection) { return BuildDragText(selection); };
    QWidget* w = GetWidget();
    // Without a usable rectangle the widget keeps its present size, and the tree takes that size
    // below.
    int width = rect_.right - rect_.left, height = rect_.bottom - rect_.top;
    if (width > 0 && height > 0) w->resize(width, height);
    if (!tree->CreateView(this, RECT{0, 0, w->width(), w->height()}, true)) return -1;
    tree->GetWidget()->hide();  // shown at the first rebuild
    return 0;
}

BOOL CSmartListTreeDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    GetWidget()->setStyleSheet(QStringLiteral("background: white;"));
    return TRUE;
}

// Saves copies, not pointers, because OnRefresh deletes the items next. An item with a parent is a
// row, one without is a group. A row is stored with its group's key, since the same terminal can
// stand in both lists and only the place that was selected should be selected again.
void CSmartListTreeDlg::saveSelection() {
    m_savedGroups.clear();
    m_savedTerminals.clear();
    m_savedRows.clear();
    for (IUFTItem* item : m_pTree->m_selection) {
        if (item->m_pParent) {
            auto* row = dynamic_cast<CQorFTUser*>(item);
            auto* group = dynamic_cast<CQorFTGroup*>(item->m_pParent);
            if (row && row->m_pRecord) {
                m_savedTerminals.push_back(*row->m_pRecord);
                m_savedRows.emplace_back(*row->m_pRecord, group && group->m_pEntry ? group->m_pEntry->key : std::string());
            }
        } else if (auto* group = dynamic_cast<CQorFTGroup*>(item); group && group->m_pEntry) {
            m_savedGroups.push_back(SavedGroup{group->m_pEntry->id, group->m_pEntry->key, group->m_pEntry->name});
        }
    }
}

void CSmartListTreeDlg::buildGroups() {
    for (const DeviceGroupEntry& entry : m_entries) {
        auto* group = new CQorFTGroup(m_pTree.get());
        group->m_strKey = entry.key;
        group->SetIndent(16);
        group->m_pEntry = std::make_unique<DeviceGroupEntry>(entry);
        group->SetText(Utf8ToWString(entry.name));
        group->SetKeepExpanded(0);
        group->SetHeaderShown(true);
        if (entry.collapsed) {
            group->Collapse();
        } else {
            group->Expand();
        }
        // The tree owns a group only from AppendTopItem on, so a duplicate is still ours to delete
        // here.
        if (m_pTree->HasTopItem(entry.key)) {
            delete group;  // the first entry of a key wins
            continue;
        }
        m_pTree->AppendTopItem(group);
        for (const SavedGroup& s : m_savedGroups) {
            if (s.key == entry.key) {
                // The item's flag and the tree's selection list record the same fact and are set
                // together.
                group->SetSelected(1);
                m_pTree->m_selection.push_back(group);
                break;
            }
        }
    }
}

void CSmartListTreeDlg::buildRows() {
    size_t count = m_pTree->TopItemCount();
    for (size_t i = 0; i < count; ++i) {
        auto* group = dynamic_cast<CQorFTGroup*>(m_pTree->FindItem(m_pTree->GetTopItemKey(static_cast<int>(i))));
        if (!group || !group->m_pEntry) break;
        // Group "1" takes the history list in every mode. Another group takes the new-search list
        // in modes 0 and 1 and gets no rows in modes 2 and 3.
        const std::vector<TerminalItem>* list = nullptr;
        if (group->m_pEntry->key == "1") {
            list = &m_historyList;
        } else if (m_nShowMode == 0 || m_nShowMode == 1) {
            list = &m_newSearchList;
        }
        if (!list) continue;
        group->m_nSortMode = 2;
        for (size_t j = 0; j < list->size(); ++j) {
            auto* row = new CQorFTUser(group);
            row->m_pRecord = std::make_unique<TerminalItem>((*list)[j]);
            row->m_bCollapsed = 0;
            row->SetText(Utf8ToWString((*list)[j].strName));
            row->m_nStyle = m_nRowStyle;
            row->Layout();
            if (!group->AddChild(row, this, static_cast<int>(j))) {
                delete row;
                continue;
            }
            for (const auto& [terminal, key] : m_savedRows) {
                if (key == group->m_pEntry->key && terminal.strKey == (*list)[j].strKey) {
                    row->SetSelected(1);
                    m_pTree->m_selection.push_back(row);
                    break;
                }
            }
        }
        group->Layout();
    }
}

void CSmartListTreeDlg::redrawTree() {
    m_pTree->RecalcLayout();
    m_pTree->UpdateScrollSizes();
    m_pTree->Invalidate(false);
    m_pTree->UpdateWindow();
    // Brings up the tree that OnCreate left hidden.
    m_pTree->ShowWindow(SW_SHOW);
}

LRESULT CSmartListTreeDlg::OnRefresh(WPARAM, LPARAM) {
    // During a drag the tree keeps pointers to the groups it folded, and a rebuild would leave
    // them dangling. The skipped refresh is not lost, as OnEndDrag posts another.
    if (!m_pTree || !ui::IsWindow(m_pTree->GetSafeHwnd()) || m_pTree->m_bDragging) return 0;
    // Once rebuilt, no drag starts from the panel.
    m_pTree->m_bDragEnabled = 0;
    saveSelection();
    m_pTree->DeleteAllItems();
    // The list is empty at the first refresh and after OnItemsChanged cleared it. The standard
    // groups then come back closed, with titles read afresh from the language resources.
    if (m_entries.empty()) {
        LangResManager* lang = LangResManager::Instance();
        m_entries.push_back(DeviceGroupEntry{0, "1", WStringToUtf8(lang->GetString(L"MAIN_STC_TREE_HISTORY_CONNECTED_DEVICE")), true});
        m_entries.push_back(DeviceGroupEntry{0, "2", WStringToUtf8(lang->GetString(L"MAIN_STC_TREE_NEWSEARCH_DEVICE")), true});
    }
    buildGroups();
    buildRows();
    redrawTree();
    return 0;
}

LRESULT CSmartListTreeDlg::OnItemsChanged(WPARAM, LPARAM) {
    // Clearing the entries also forgets which groups were open. During a drag they stay, and the
    // refresh posted below has no effect if it arrives before the drag ends.
    if (m_pTree && ui::IsWindow(m_pTree->GetSafeHwnd()) && !m_pTree->m_bDragging) m_entries.clear();
    PostMessage(WM_DEVLIST_REFRESH, 0, 0);
    return 0;
}

LRESULT CSmartListTreeDlg::OnUpdateEntry(WPARAM wParam, LPARAM) {
    // The block is ours whatever happens below.
    std::unique_ptr<DeviceGroupEntry> posted(reinterpret_cast<DeviceGroupEntry*>(wParam));
    if (!posted) return 0;
    // Only the collapsed state is taken over, for use at the next rebuild; an unknown key changes
    // nothing.
    for (DeviceGroupEntry& e : m_entries) {
        if (e.key == posted->key) {
            e.collapsed = posted->collapsed;
            break;
        }
    }
    return 0;
}

LRESULT CSmartListTreeDlg::OnSetMode(WPARAM wParam, LPARAM) {
    // An unchanged style skips the rebuild, which would delete and recreate the items for nothing.
    if (static_cast<int>(wParam) != m_nRowStyle) {
        m_nRowStyle = static_cast<int>(wParam);
        PostMessage(WM_DEVLIST_REFRESH, 0, 0);
    }
    return 0;
}

LRESULT CSmartListTreeDlg::OnSetAllFlag(WPARAM wParam, LPARAM) {
    if (m_entries.empty()) return 0;
    // Any nonzero wParam closes all groups and 0 opens them; the screen follows with the posted
    // rebuild.
    for (DeviceGroupEntry& e : m_entries) e.collapsed = wParam != 0;
    PostMessage(WM_DEVLIST_REFRESH, 0, 0);
    return 0;
}

LRESULT CSmartListTreeDlg::OnRedraw(WPARAM, LPARAM) {
    if (!m_pTree) return -1;
    if (!ui::IsWindow(m_pTree->GetSafeHwnd())) return 0;
    // Works on the existing items without a rebuild, so pointers to them and the selection stay
    // valid.
    redrawTree();
    return 0;
}
