#pragma once
// The About dialog: the product's title, version and rights, closed by its close or confirm button.
#include "SkinDialog.h"

class CSarvoAboutDlg : public CSkinDialog {
public:
    enum { IDD = 199 };
    explicit CSarvoAboutDlg(CWnd* parent = nullptr);
    const char* GetRuntimeClassName() const override { return "CSarvoAboutDlg"; }
    std::span<const ControlSpec> GetControlSpecs() const override;

    // Kept for the frame's shape; the About dialog shows none of them.
    CString m_strText1;
    CString m_strText2;
    CString m_strText3;

protected:
    BOOL OnInitDialog() override;
    void InitLangResource() override;
    void OnControlClick(CtrlBase* ctrl) override;
    const char* LogName() const override { return "CSarvoAboutDlg"; }
    const wchar_t* ReturnButton() const override { return L"Button20"; }
};
