#pragma once
// The connect dialog: shows the terminal being connected and takes its password (no longer than the terminal
// takes), or the projection code when the terminal asks for one (error mode 36), with the reason the previous
// attempt failed. The main
// window owns one, fills its values before each run and hears back through WM_MAIN_START_VERIFY,
// WM_MAIN_CANCEL_CONNECT and CMainWindowDlg::ConnectCode.
#include <memory>

#include "SkinDialog.h"

class CMainWindowDlg;
class CPresence;
class QObject;

class CSarvoConnecttingDlg : public CSkinDialog {
public:
    enum { IDD = 197 };
    // The owner is the main window it reports to; presence the bridge that takes the typed password
    // (both may be null: the dialog then only ends).
    explicit CSarvoConnecttingDlg(CMainWindowDlg* owner = nullptr, CPresence* presence = nullptr);
    ~CSarvoConnecttingDlg() override;
    const char* GetRuntimeClassName() const override { return "CSarvoConnecttingDlg"; }
    std::span<const ControlSpec> GetControlSpecs() const override;
    void SetPresence(CPresence* presence) { m_pPresence = presence; }

    // Ends the run; the window goes once the run's loop has unwound, which may take the messages already
    // queued with it (IsEnding tells such a handler that the dialog is on its way out).
    void End(intptr_t result);
    bool IsEnding() const { return GetSafeHwnd() != nullptr && m_bEnding; }

    // Enter runs the start button (swallowed while it is disabled); Escape the close button.
    BOOL PreTranslateMessage(MSG* msg) override;

    // Set by the owner before a run.
    // Show why the previous attempt failed; false again once shown, and after confirm or close.
    bool m_bTipShow = false;
    // 3 wrong password, 36 projection-code entry, any other value password expired (23).
    int m_nErrorType = 3;
    // Attempts left for the tip; 0, 255 and counts below 0 give the text without a count.
    int m_nRetryCount = 0;
    // The connect was started from the address box (only logged here).
    bool m_bIsConnectByEditBtn = false;
    // The terminal's address and its name as the device list shows it.
    CString m_strDeviceIP;
    CString m_strDeviceAddress;
    // What was typed, between reading the edit and handing it on; wiped right after.
    CString m_strInput;

    // The same fields under the names the main window's connect flows use.
    bool& m_bLastVerifyWrong = m_bTipShow;
    int& m_nErrorMode = m_nErrorType;
    bool& m_bInputFromBox = m_bIsConnectByEditBtn;
    CString& m_strAddress = m_strDeviceIP;
    CString& m_strDeviceName = m_strDeviceAddress;

protected:
    LRESULT OnSMReloadSkin(WPARAM wParam, LPARAM lParam);
    LRESULT OnEditCtrlChanged(WPARAM wParam, LPARAM lParam);
    void InitLangResource() override;
    void OnControlClick(CtrlBase* ctrl) override;
    const char* LogName() const override { return "CSarvoConnecttingDlg"; }
    BOOL OnInitDialog() override;
    void OnDestroy() override;
    void OnCancel() override;

    // Confirm: the password to the bridge and WM_MAIN_START_VERIFY, or the code to ConnectCode.
    void OnBnClickStart();
    void OnBnClickClose();
    // Moves a control 30 pixels up (the compact layout without the address row).
    void MoveControlToTop(CtrlBase* ctrl);
    // The compact layout when the terminal's name is unknown.
    void ApplyLayout();

    DECLARE_MESSAGE_MAP()

private:
    // True when the input is something to confirm: not empty once its blanks are gone.
    bool HasInput() const;
    // The tip line in the normal or the error area, remembered to come back after the limit's tip.
    void ShowTip(bool error, const CString& text);
    // A password the terminal would not take is never typed: the edit takes no more characters than the terminal
    // takes bytes, a text whose characters take more bytes is cut to what fits, and while it is full the tip line
    // says how long a password can be.
    void KeepPasswordInLimit();

    CMainWindowDlg* m_pOwner;
    bool m_bEnding = false;
    // The compact layout is applied to the window already.
    bool m_bCompact = false;
    // The tip line shown before the limit's, and whether the limit's is up.
    bool m_bShownTipError = false;
    CString m_strShownTip;
    bool m_bLimitTipShown = false;
    CPresence* m_pPresence;
    // Turns the edit's Enter and Escape into PreTranslateMessage calls (the layer only does so for views).
    std::unique_ptr<QObject> m_keyFilter;
};
