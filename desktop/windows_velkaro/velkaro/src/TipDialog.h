#pragma once
// The question before a disconnect from the terminal.
#include "SkinDialog.h"

class CTipDialog : public CSkinDialog {
public:
    enum { IDD = 198 };
    // disconnectByUser: the owner's flag that marks a disconnect as the user's own (the main window's
    // m_IsDisConnByUI), set to 1 by the disconnect button; may be null.
    explicit CTipDialog(CWnd* parent = nullptr, int* disconnectByUser = nullptr);
    const char* GetRuntimeClassName() const override { return "CTipDialog"; }
    std::span<const ControlSpec> GetControlSpecs() const override;

    void SetTipContent(const CString& text) { m_strTipContent = text; }

    CString m_strTipContent;

protected:
    void InitLangResource() override;
    void OnControlClick(CtrlBase* ctrl) override;
    const char* LogName() const override { return "CTipDialog"; }
    const wchar_t* ReturnButton() const override { return L"Button15"; }

private:
    int* m_pDisconnectByUser;
};
