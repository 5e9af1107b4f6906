#pragma once
// The one-button message (connection failures, an invalid address, the end of a connection, log
// collection results, the restart notice), shown above every other window.
#include "SkinDialog.h"

class CSarvoWarningDlg : public CSkinDialog {
public:
    enum { IDD = 201 };
    explicit CSarvoWarningDlg(CWnd* parent = nullptr);
    const char* GetRuntimeClassName() const override { return "CSarvoWarningDlg"; }
    std::span<const ControlSpec> GetControlSpecs() const override;

    void SetTipContent(const CString& text) { m_strTipContent = text; }
    // Changes the text shown (a window already on screen); it is also the text's tip, for a text it cuts.
    void ShowTip(const CString& text);

    CString m_strTipContent;

protected:
    BOOL OnInitDialog() override;
    void InitLangResource() override;
    void OnControlClick(CtrlBase* ctrl) override;
    const char* LogName() const override { return "CSarvoWarningDlg"; }
    const wchar_t* ReturnButton() const override { return L"Button17"; }
};
