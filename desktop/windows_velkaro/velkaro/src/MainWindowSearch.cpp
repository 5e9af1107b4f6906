// The terminal search and the two lists the main window feeds to the device panel.
#include <memory>
#include <string>

#include "MainWindowDlg.h"
#include "commonutil/CommonFunc.h"
#include "commonutil/commonlog/CommonLog.h"

using uc::model::VKClient;

namespace {
// Gives null both without a client and when the client has no connectionMgr, so callers need a
// single test for either. StartTerminalSearch and StopTerminalSearch log that case with the same
// message as a refused call.
uc::model::connection::ConnectionMgr* Connections() {
    VKClient* client = VKClient::GetClient();
    return client ? client->connectionMgr : nullptr;
}

bool Matches(const TerminalItem& item, const std::string& text) {
    return item.strAddress.find(text) != std::string::npos || item.strName.find(text) != std::string::npos;
}
}  // namespace

void CMainWindowDlg::OnSearchBtnClicked() {
    VK_TRACE("CMainWindowDlg::OnSearchBtnClicked");
    // State 1 means a search is running. From 0 and from 2 (finished) alike the click starts a
    // search.
    if (m_nSearchState == 1) {
        EndSearch();
    } else {
        BeginSearch();
    }
}

// Keeps the search state and redraws the search controls for it: 0 idle, 1 searching, any other
// value finished. The state is stored before the controls are looked up, because
// OnSearchTeminalResult goes by it even when the form lacks the button.
void CMainWindowDlg::SetSearchState(int32_t state) {
    m_nSearchState = state;
    CtrlBase* button = Ctrl(L"Button32");
    if (!button) return;
    CString caption;
    // Returning to idle changes only the button's caption; the prompt, animation and count
    // controls stay as they were.
    if (state == 0) {
        caption = LangText(L"MAIN_BTN_BEGIN_SEARCH");
    } else {
        CtrlBase* prompt = Ctrl(L"Static112");
        CtrlBase* animation = Ctrl(L"Animate3");
        CtrlBase* count = Ctrl(L"Static113");
        CtrlBase* before = Ctrl(L"Static114");
        CtrlBase* unit = Ctrl(L"Static115");
        if (!prompt || !animation || !count || !before || !unit) return;
        const bool searching = state == 1;
        caption = LangText(searching ? L"MAIN_BTN_STOP_SEARCH" : L"MAIN_BTN_FINISHED_SEARCH");
        prompt->ShowControl(false, 0, 0);
        animation->ShowControl(searching, 0, 0);
        if (searching) {
            animation->StartAnimation();
        } else {
            animation->StopAnimation(0);
        }
        for (CtrlBase* c : {count, before, unit}) c->ShowControl(!searching, 0, 0);
        // The count comes from m_vecSearchResult at this moment, so the results must be in the
        // vector before the state becomes 2.
        if (!searching) count->SetText(std::to_wstring(m_vecSearchResult.size()).c_str());
    }
    button->SetText(caption);
}

void CMainWindowDlg::StartTerminalSearch() {
    VK_TRACE("CMainWindowDlg::StartTerminalSearch");
    auto* connections = Connections();
    if (!connections || !connections->StartSearchTerminals()) {
        VK_LOG_ERROR("CMainWindowDlg::StartTerminalSearch", "startSearchTerminals failed!");
    }
}

void CMainWindowDlg::StopTerminalSearch() {
    VK_TRACE("CMainWindowDlg::StopTerminalSearch");
    auto* connections = Connections();
    if (!connections || !connections->StopSearchTerminals()) {
        VK_LOG_ERROR("CMainWindowDlg::StopTerminalSearch", "stopSearchTerminals failed!");
    }
}

// Handles both kinds of search message: lParam 0 brings one found terminal, anything else says
// that the search stopped, with the reason in wParam.
LRESULT CMainWindowDlg::OnSearchTeminalResult(WPARAM wParam, LPARAM lParam) {
    VK_TRACE("CMainWindowDlg::OnSearchTeminalResult");
    // A found terminal is this handler's to free whatever it decides.
    std::unique_ptr<TerminalItem> found(lParam == 0 ? reinterpret_cast<TerminalItem*>(wParam) : nullptr);
    // Results still queued when the search has ended are dropped here. This return must stay below
    // the unique_ptr, which frees the dropped record.
    if (m_nSearchState != 1) return 0;
    if (lParam != 0) {
        VK_LOG_INFO("CMainWindowDlg::OnSearchTeminalResult", "is stop " << lParam << "reason = " << wParam);
        SetSearchState(2);
        // The search's own time ran out: its normal end.
        if (wParam == 1) VK_LOG_INFO("CMainWindowDlg::OnSearchTeminalResult", "Search overtime and stopped.");
        return 0;
    }
    if (!found) return 0;
    m_vecSearchResult.push_back(*found);
    if (m_pDeviceListDlg) {
        FeedPanelList(m_pDeviceListDlg->m_newSearchList, m_vecSearchResult);
        RefreshPanel();
    }
    return 0;
}

// Replaces one of the panel's lists, leaving it empty while the panel has no tree. The entries
// must not be the panel's own list, since clearing it first would empty the source too. Nothing is
// redrawn until RefreshPanel.
void CMainWindowDlg::FeedPanelList(std::vector<TerminalItem>& panelList, const std::vector<TerminalItem>& entries) {
    panelList.clear();
    if (m_pDeviceListDlg && m_pDeviceListDlg->m_pTree) panelList = entries;
}

void CMainWindowDlg::RefreshPanel() {
    // Posted, not sent: the panel refreshes when its queue reaches the message, so the lists have
    // to be filled before this call.
    if (m_pDeviceListDlg) m_pDeviceListDlg->PostMessage(WM_DEVLIST_REFRESH, 0, 0);
}

LRESULT CMainWindowDlg::OnEditCtrlChanged(WPARAM wParam, LPARAM) {
    CtrlBase* box = Ctrl(L"IPEditText");
    // wParam carries the control that changed; a change in another edit box is ignored.
    if (!box || reinterpret_cast<CtrlBase*>(wParam) != box) return 0;
    const CString text = box->GetText();
    if (!text.IsEmpty()) {
        ShowCtrl(L"Button28", true);
        ShowCtrl(L"Button31", true);
        FilterDeviceList(text);
        return 0;
    }
    ShowCtrl(L"Button28", false);
    ShowCtrl(L"Button31", false);
    // An emptied box undoes the filter by feeding both complete lists again.
    if (m_pDeviceListDlg) {
        FeedPanelList(m_pDeviceListDlg->m_newSearchList, m_vecSearchResult);
        FeedPanelList(m_pDeviceListDlg->m_historyList, m_vecRecords);
        RefreshPanel();
    }
    return 0;
}

// Filters the window's complete lists rather than what the panel shows now, so deleting a
// character brings back entries that the longer text had excluded.
void CMainWindowDlg::FilterDeviceList(const CString& text) {
    if (!m_pDeviceListDlg) return;
    const std::string wanted = WStringToUtf8(text.GetString());
    std::vector<TerminalItem> records;
    std::vector<TerminalItem> found;
    for (const TerminalItem& item : m_vecRecords) {
        if (Matches(item, wanted)) records.push_back(item);
    }
    for (const TerminalItem& item : m_vecSearchResult) {
        if (Matches(item, wanted)) found.push_back(item);
    }
    FeedPanelList(m_pDeviceListDlg->m_historyList, records);
    FeedPanelList(m_pDeviceListDlg->m_newSearchList, found);
    RefreshPanel();
}

void CMainWindowDlg::LoadRecordList() {
    // The list is rebuilt from the start at each load. Without a client or a record manager it
    // stays empty, and the panel's history is emptied with it.
    m_vecRecords.clear();
    VKClient* client = VKClient::GetClient();
    if (client && client->recordMgr) {
        std::vector<uc::model::Record> records;
        client->recordMgr->GetAllRecordList(records);
        for (const uc::model::Record& record : records) {
            TerminalItem item;
            item.strAddress = record.ipAddress;
            item.strName = record.deviceName;
            m_vecRecords.push_back(item);
        }
    }
    if (m_pDeviceListDlg) {
        FeedPanelList(m_pDeviceListDlg->m_historyList, m_vecRecords);
        RefreshPanel();
    }
}
