#pragma once
// The update notice: tells the user that a new version exists and opens its download location.
#include "SkinDialog.h"

class CSarvoUpdateDlg : public CSkinDialog {
public:
    enum { IDD = 200 };
    explicit CSarvoUpdateDlg(CWnd* parent = nullptr);
    const char* GetRuntimeClassName() const override { return "CSarvoUpdateDlg"; }
    std::span<const ControlSpec> GetControlSpecs() const override;

    // Set by the main window from the upgrade answer before each run.
    CString m_strVersion;
    CString m_strFilePath;

protected:
    void InitLangResource() override;
    void OnControlClick(CtrlBase* ctrl) override;
    const char* LogName() const override { return "CSarvoUpdateDlg"; }
};

// True when text is an absolute https address with a host: the only kind of download location handed to the
// desktop, since the location comes from the terminal and anything else (a plain http address anyone on the way
// may change, a program path, a script address) would be fetched, started or run.
bool IsHttpsDownloadUrl(const CString& text);
// The text as a label shows it in full: a break allowed after every character, so that an address longer than a
// line wraps instead of being cut.
CString BreakableText(const CString& text);
