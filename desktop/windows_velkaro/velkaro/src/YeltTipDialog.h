#pragma once
// The access-server tip: a success or a failure variant of the outcome of a server test. The main window
// keeps one and only ends it when it is open.
#include "SkinDialog.h"

class CYeltTipDlg : public CSkinDialog {
public:
    enum { IDD = 250 };
    explicit CYeltTipDlg(CWnd* parent = nullptr);
    const char* GetRuntimeClassName() const override { return "CYeltTipDlg"; }
    std::span<const ControlSpec> GetControlSpecs() const override;

    bool m_bSuccess = false;

protected:
    void InitLangResource() override;
    void OnControlClick(CtrlBase* ctrl) override;
    const char* LogName() const override { return "CYeltTipDlg"; }
};
