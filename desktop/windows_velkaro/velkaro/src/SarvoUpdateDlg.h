#pragma once
// The update notice: tells the user that a new version exists and opens its download location. The location comes
// from the terminal: only what ui::CheckWebAddress takes (an https address with a host, no user before it, nothing
// hidden in it) is shown and handed to the desktop, its host first.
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
    // The notice's message: the version, then the host the update button opens and the whole address, or why the
    // address is not opened; and note's text last, when given.
    CString Message(const wchar_t* note) const;
    void InitLangResource() override;
    void OnControlClick(CtrlBase* ctrl) override;
    const char* LogName() const override { return "CSarvoUpdateDlg"; }
};

// The text as a label shows it in full: a break allowed after every character, so that an address longer than a
// line wraps instead of being cut.
CString BreakableText(const CString& text);
