#pragma once
// The frame every skinned dialog of the program shares: its window is an empty dialog to which the skin
// form of the dialog is attached on WM_CREATE; WM_SM_RELOADSKIN finds the form's top element and the
// dialog's named controls and sets their language texts; WM_SM_LBUTTONUP hands a click on a kept control
// to the dialog; the form's title bar moves the window when dragged.
//
// Controls are kept by name and used through Ctrl/SetCtrlText/..., which tolerate a control the form
// lacks: the missing name is logged at ERROR once per reload and the dialog runs on without it.
#include <map>
#include <span>
#include <string>

#include "VelkaroUi.h"

// The skin the application opened (its m_hSkin, null until then); dialogs attach their forms through it.
ISkin* GetAppSkin();
void SetAppSkin(ISkin* skin);

class CSkinDialog : public CDialogEx {
public:
    // One control the dialog looks up: its name and the name of the element it is found below (null: the
    // form itself, searched at every level). The first entry is the top element, which is shown. key names
    // the control for Ctrl where one name occurs below two parents (null: the name itself); parent refers
    // to a key.
    struct ControlSpec {
        const wchar_t* name;
        const wchar_t* parent;
        const wchar_t* key = nullptr;
    };

    CSkinDialog(UINT templateId, const wchar_t* formName, CWnd* parent);
    const wchar_t* GetFormName() const { return m_strFormName; }
    // The controls the dialog looks up, in look-up order.
    virtual std::span<const ControlSpec> GetControlSpecs() const = 0;

    // The kept wrapper of a control of the table, or null (not found, or no reload yet).
    CtrlBase* Ctrl(const wchar_t* name) const;
    // The form's title bar (the element whose name ends in "TitleBar"), by which the window is dragged; null
    // for a form without one.
    QWidget* TitleBar() const;

    IDUIControl* m_pForm = nullptr;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    LRESULT OnSMReloadSkin(WPARAM wParam, LPARAM lParam);
    LRESULT OnSMLButtonUp(WPARAM wParam, LPARAM lParam);
    // Runs once the controls of a reload are looked up, before InitLangResource: their first states.
    virtual void OnControlsFound() {}
    // Sets every text of the dialog from language keys.
    virtual void InitLangResource() = 0;
    // A click on a kept control.
    virtual void OnControlClick(CtrlBase* ctrl) = 0;
    // The push button Return presses in this dialog (null: none of its own). It is the dialog's default button and
    // has the keyboard when the dialog opens, so that the button wearing the keyboard's ring is the one Return
    // presses (not the close box the first Tab stop would be).
    virtual const wchar_t* ReturnButton() const { return nullptr; }

    // Null-checked steps on kept controls; texts of language keys go through LangText.
    void SetCtrlText(const wchar_t* name, const CString& text);
    void SetCtrlToolTip(const wchar_t* name, const CString& text);
    // The text and, for a text the control may cut, the same text as its tip.
    void SetCtrlTextAndTip(const wchar_t* name, const CString& text);
    void SetCtrlHintText(const wchar_t* name, const CString& text);
    static CString LangText(const wchar_t* key);
    // The qualified class name used in log lines ("CSarvoAboutDlg").
    virtual const char* LogName() const = 0;

    DECLARE_MESSAGE_MAP()

private:
    const wchar_t* m_strFormName;
    std::map<std::wstring, CtrlBase*> m_ctrls;
};
