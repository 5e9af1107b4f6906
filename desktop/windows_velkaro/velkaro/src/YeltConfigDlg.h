#pragma once
// The access-server dialog: the address and port of the server that turns projection codes into terminal
// addresses. Its confirm button checks the port, hands both to the bridge and asks the main window
// (WM_MAIN_SAVE_YELT_CONFIG to its parent) to test the server; the owner then drives the tip line through
// the Show* operations while the test runs. The main window owns one and runs it modally.
#include <string>

#include "SkinDialog.h"

class CPresence;

class CYELTConfigDlg : public CSkinDialog {
public:
    enum { IDD = 249 };
    explicit CYELTConfigDlg(CWnd* parent = nullptr, CPresence* presence = nullptr);
    const char* GetRuntimeClassName() const override { return "CYELTConfigDlg"; }
    std::span<const ControlSpec> GetControlSpecs() const override;
    void SetPresence(CPresence* presence) { m_pPresence = presence; }

    // Stores m_strYeltAddress and m_strYeltPort in the client's settings; false without a client or when
    // the address could not be stored (the port is then left alone).
    bool SaveYeltConfig();
    // A tip shown at the next reload; emptied by a click on close or confirm.
    void SetTip(const CString& text);
    void ShowConfigingTip();
    void HideSaveBtnAndCloseBtnDlg();
    void showSaveBtnAndCloseBtnDlg();
    void ShowSuccessTip();
    void ShowFailTip();
    void ShowNormalDlg();

    // Enter confirms when the confirm button is enabled (and once the start-up test has ended, when it comes while
    // that test keeps the button disabled), Escape closes, Alt+F4 is ignored while a test runs.
    BOOL PreTranslateMessage(MSG* msg) override;

    std::wstring m_strYeltAddress;
    std::wstring m_strYeltPort;
    CString m_strTip;
    bool m_bTesting = false;
    bool m_bConfigOk = false;
    // The entries were handed to the bridge as the server in use (a confirm), since the dialog opened.
    bool m_bEntriesHanded = false;

protected:
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnControlsFound() override;
    void InitLangResource() override;
    void OnControlClick(CtrlBase* ctrl) override;
    const char* LogName() const override { return "CYELTConfigDlg"; }
    // Save opens with the keyboard's ring, as Return presses it; while the start-up test keeps it disabled the
    // address field has the keyboard instead.
    const wchar_t* ReturnButton() const override;

    void OnBnClickedOk();

private:
    void ShowTipLine(const CString& text);
    void Enable(const wchar_t* name, bool enabled);

    CPresence* m_pPresence;
    // Return came while the start-up test kept Save disabled: the save runs once that test has ended.
    bool m_bSaveAfterStartUpTest = false;
};

// Reads a port text as the dialog checks it: leading white space and a sign taken, reading stops at the
// first other character, no digits give 0, values beyond the int range saturate.
int ReadPortNumber(const std::wstring& text);
