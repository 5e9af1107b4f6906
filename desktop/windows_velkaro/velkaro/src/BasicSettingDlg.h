#pragma once
// The settings window: what the main window's close button does (exit or hide to the tray), whether the
// main window hides while the screen is shared, and the user-interface language, which takes effect after
// a restart the dialog offers.
#include <string>
#include <vector>

#include "SkinDialog.h"

class CBasicSettingDlg : public CSkinDialog {
public:
    enum { IDD = 196 };
    // One language choice: the name shown in the list and its decimal language code.
    struct LangItem {
        std::wstring name;
        std::wstring code;
    };

    explicit CBasicSettingDlg(CWnd* parent = nullptr);
    const char* GetRuntimeClassName() const override { return "CBasicSettingDlg"; }
    std::span<const ControlSpec> GetControlSpecs() const override;

    // Shows the current language in the list and keeps its name as the one the dialog opened with.
    void InitLangSetting();
    // Stores the code of the shown language; restart asks the main window to start the program again.
    void SaveLangSetting(bool restart);

    std::vector<LangItem> m_vecLangs;
    // The language name shown when the dialog was opened (or last saved).
    std::wstring m_strLangName;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    BOOL OnInitDialog() override;
    void InitLangResource() override;
    void OnControlClick(CtrlBase* ctrl) override;
    const char* LogName() const override { return "CBasicSettingDlg"; }
    const wchar_t* ReturnButton() const override { return L"Button11"; }
};
