// The settings window.
#include "BasicSettingDlg.h"

#include "MainWindowMessage.h"
#include "SarvoWarningDlgTwo.h"
#include "commonutil/CommonFunc.h"
#include "commonutil/commonlog/CommonLog.h"
#include "commonutil/langresmanager/LangResManager.h"
#include "plumet/ServiceModel.h"

using uc::model::VKClient;

namespace {
const CSkinDialog::ControlSpec kControls[] = {
    {L"UIForm12", nullptr},     {L"Button7", L"UIForm12"},   {L"Button9", L"UIForm12"},
    {L"ComboBox3", L"UIForm12"}, {L"Static11", L"UIForm12"}, {L"Static12", L"UIForm12"},
    {L"Static15", L"UIForm12"}, {L"Static14", L"UIForm12"},  {L"RadioBox7", L"UIForm12"},
    {L"RadioBox8", L"UIForm12"}, {L"CheckBox3", L"UIForm12"}, {L"Button11", L"UIForm12"},
    {L"Button12", L"UIForm12"},
};

// The close-button actions the client stores.
constexpr int32_t CLOSE_ACTION_MINIMIZE = 1;
constexpr int32_t CLOSE_ACTION_EXIT = 2;

const wchar_t* const kDefaultLangCode = L"2052";
const wchar_t* const kDefaultLangName = L"简体中文";
}  // namespace

CBasicSettingDlg::CBasicSettingDlg(CWnd* parent)
    : CSkinDialog(IDD, L"DialogDuiBase", parent), m_vecLangs{{kDefaultLangName, kDefaultLangCode}, {L"English", L"1033"}} {}

std::span<const CSkinDialog::ControlSpec> CBasicSettingDlg::GetControlSpecs() const { return kControls; }

int CBasicSettingDlg::OnCreate(LPCREATESTRUCT cs) {
    if (CSkinDialog::OnCreate(cs) == -1) return -1;
    // The layer has no icon resources: the window shows the program's icon already.
    SetWindowText(L"Velkaro");
    if (CtrlBase* list = Ctrl(L"ComboBox3")) list->ShowControl(true);
    return 0;
}

void CBasicSettingDlg::InitLangResource() {
    SetCtrlToolTip(L"Button9", LangText(L"MAIN_STC_MENU_CLOSE"));
    SetCtrlToolTip(L"Button7", LangText(L"MAIN_STC_MENU_MINIMIZE"));
    SetCtrlText(L"Static11", LangText(L"MAIN_STC_MENU_SETTING"));
    SetCtrlText(L"Static12", LangText(L"MAIN_STC_SETTING_CLOSE_BTN"));
    SetCtrlText(L"Static15", LangText(L"MAIN_STC_SETTING_AFTER_SENDING"));
    SetCtrlText(L"RadioBox7", LangText(L"MAIN_RADIO_SETTING_CLOSE_EXIT"));
    SetCtrlText(L"RadioBox8", LangText(L"MAIN_RADIO_SETTING_CLOSE_MINIMIZE"));
    SetCtrlText(L"CheckBox3", LangText(L"MAIN_CHECKBOX_SETTING_HIDE_WINDOW"));
    SetCtrlText(L"Static14", LangText(L"MAIN_STC_SETTING_SELECT_LANGUAGE"));
    SetCtrlText(L"Button11", LangText(L"MAIN_BTN_CONFIRM"));
    SetCtrlText(L"Button12", LangText(L"MAIN_BTN_CANCEL_CONNECT"));
}

BOOL CBasicSettingDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    VKClient* client = VKClient::GetClient();
    // Each opening reads the stored settings afresh, so a cancelled change leaves nothing behind.
    const bool minimize = client && static_cast<int32_t>(client->GetCloseButtonAction()) == CLOSE_ACTION_MINIMIZE;
    if (CtrlBase* c = Ctrl(minimize ? L"RadioBox8" : L"RadioBox7")) c->SetState(true);
    if (CtrlBase* c = Ctrl(L"CheckBox3")) c->SetState(client && client->GetIsWindowHiddenOnShare());
    if (CtrlBase* list = Ctrl(L"ComboBox3")) {
        list->ResetValue();
        for (const LangItem& item : m_vecLangs) list->InsertItem(-1, item.name.c_str());
        list->SetSelectText(m_vecLangs.front().name.c_str());
    }
    InitLangSetting();
    return TRUE;
}

void CBasicSettingDlg::InitLangSetting() {
    VK_TRACE("CBasicSettingDlg::InitLangSetting");
    std::wstring code = LangResManager::Instance()->m_strCurLangCode;
    std::wstring name;
    if (code.empty()) {
        code = kDefaultLangCode;
        name = kDefaultLangName;
    }
    size_t index = 0;
    for (size_t i = 0; i < m_vecLangs.size(); ++i) {
        if (m_vecLangs[i].code == code) {
            index = i;
            name = m_vecLangs[i].name;
            break;
        }
    }
    if (CtrlBase* list = Ctrl(L"ComboBox3")) {
        list->SetSelectText(m_vecLangs[index].name.c_str());
        // A code the list lacks shows no name (the first entry stays selected underneath).
        if (name != m_vecLangs[index].name) list->SetSelectText(name.c_str());
    }
    m_strLangName = name;
}

void CBasicSettingDlg::SaveLangSetting(bool restart) {
    CtrlBase* list = Ctrl(L"ComboBox3");
    m_strLangName = list ? list->GetText().GetString() : L"";
    for (const LangItem& item : m_vecLangs) {
        if (item.name != m_strLangName) continue;
        LangResManager* lang = LangResManager::Instance();
        lang->WriteLangCode(item.code);
        lang->m_strCurLangCode = item.code;
        VK_LOG_INFO("CBasicSettingDlg::SaveLangSetting", "LangCode=[ " << WStringToUtf8(item.code) << "]");
        if (restart) {
            if (CWnd* main = GetAppMainWnd()) main->PostMessage(WM_MAIN_RESTART_APP, 0, 0);
        }
        return;
    }
}

void CBasicSettingDlg::OnControlClick(CtrlBase* ctrl) {
    if (ctrl == Ctrl(L"Button9") || ctrl == Ctrl(L"Button12")) {
        EndDialog(IDCANCEL);
    } else if (ctrl == Ctrl(L"Button7")) {
        ShowWindow(SW_MINIMIZE);
    } else if (ctrl == Ctrl(L"Button11")) {
        if (VKClient* client = VKClient::GetClient()) {
            CtrlBase* exit = Ctrl(L"RadioBox7");
            const int32_t action = exit && exit->IsStateSet() ? CLOSE_ACTION_EXIT : CLOSE_ACTION_MINIMIZE;
            client->SetCloseButtonAction(static_cast<tagCLOSE_BUTTON_ACTION>(action));
            CtrlBase* hide = Ctrl(L"CheckBox3");
            client->SetIsWindowHiddenOnShare(hide && hide->IsStateSet());
        }
        CtrlBase* list = Ctrl(L"ComboBox3");
        if (list && std::wstring(list->GetText().GetString()) != m_strLangName) {
            // Says what OK does and lets the user keep the program running: the new language shows at the next
            // start then. Over this dialog, on its monitor.
            CSarvoWarningDlgTwo confirm(this);
            confirm.m_strTipContent = LangText(L"MAIN_STC_SETTING_LANG_RESTART");
            SaveLangSetting(confirm.DoModal() == IDOK);
        }
        EndDialog(IDOK);
    }
}
