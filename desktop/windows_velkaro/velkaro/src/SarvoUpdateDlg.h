#pragma once
// The update notice: tells the user that a new version exists and opens its download location. The location comes
// from the terminal: only what ui::CheckWebAddress takes (an https address with a host, no user before it, nothing
// hidden in it) is shown and handed to the desktop, its host first. A host that may be misread (an international
// name, letters of two scripts in one label) is shown in its ASCII form with a warning, and the button opens it
// only when pressed again, after the notice asked the user to confirm that form.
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
    // The notice's message: the version, then the host the update button opens (and a warning when it may be
    // misread) and the whole address, or why the address is not opened; the question to confirm it once asked;
    // and note's text last, when given.
    CString Message(const wchar_t* note) const;
    void InitLangResource() override;
    void OnControlClick(CtrlBase* ctrl) override;
    const char* LogName() const override { return "CSarvoUpdateDlg"; }
    // Return updates: the update button opens with the keyboard's ring.
    const wchar_t* ReturnButton() const override { return L"Button17"; }

private:
    // The address (in its ASCII form) the user was asked to confirm; the next press opens it.
    CString m_strConfirming;
};

// The text as a label shows it in full: a break allowed after every character, so that an address longer than a
// line wraps instead of being cut.
CString BreakableText(const CString& text);
