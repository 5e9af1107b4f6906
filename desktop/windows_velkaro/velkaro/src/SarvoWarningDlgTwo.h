#pragma once
// The yes/no question with a text its owner sets.
#include "SkinDialog.h"

class CSarvoWarningDlgTwo : public CSkinDialog {
public:
    enum { IDD = 241 };
    explicit CSarvoWarningDlgTwo(CWnd* parent = nullptr);
    const char* GetRuntimeClassName() const override { return "CSarvoWarningDlgTwo"; }
    std::span<const ControlSpec> GetControlSpecs() const override;

    // Set by the owner before each run.
    CString m_strTipContent;

protected:
    void InitLangResource() override;
    void OnControlClick(CtrlBase* ctrl) override;
    const char* LogName() const override { return "CSarvoWarningDlgTwo"; }
    const wchar_t* ReturnButton() const override { return L"Button17"; }
};
