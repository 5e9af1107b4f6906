// The skinned dialog frame.
#include "SkinDialog.h"

#include <QPushButton>
#include <QWidget>

#include "commonutil/commonlog/CommonLog.h"
#include "Velkaro.h"
#include "commonutil/langresmanager/LangResManager.h"
#include "velkaro_ui/mouse.h"

ISkin* GetAppSkin() { return theApp.m_hSkin; }
void SetAppSkin(ISkin* skin) { theApp.m_hSkin = skin; }

BEGIN_MESSAGE_MAP(CSkinDialog, CDialogEx)
ON_MESSAGE(WM_SM_RELOADSKIN, OnSMReloadSkin)
ON_MESSAGE(WM_SM_LBUTTONUP, OnSMLButtonUp)
END_MESSAGE_MAP()

CSkinDialog::CSkinDialog(UINT templateId, const wchar_t* formName, CWnd* parent)
    : CDialogEx(templateId, parent), m_strFormName(formName) {}

int CSkinDialog::OnCreate(LPCREATESTRUCT cs) {
    if (CDialogEx::OnCreate(cs) == -1) return -1;
    m_pForm = GetAppSkin() ? GetAppSkin()->AttachWindow(m_strFormName, GetSafeHwnd()) : nullptr;
    if (!m_pForm) {
        VK_LOG_ERROR(LogName(), "skin form " << brinx::iwstr(m_strFormName) << " could not be attached");
    }
    OnSMReloadSkin(1, 0);
    // The skin draws the title bar in place of a window manager's: dragged there, the window moves, as a
    // framed one would.
    if (QWidget* bar = TitleBar()) ui::MoveWindowByDragging(bar, nullptr);
    // Window lists and the window manager show the window by its name: none stays nameless.
    if (GetWindowText().IsEmpty()) SetWindowText(L"Velkaro");
    return 0;
}

LRESULT CSkinDialog::OnSMReloadSkin(WPARAM, LPARAM) {
    m_ctrls.clear();
    if (!m_pForm) return -1;
    bool top = true;
    for (const ControlSpec& spec : GetControlSpecs()) {
        CtrlBase* parent = m_pForm;
        if (spec.parent) parent = Ctrl(spec.parent);
        CtrlBase* ctrl = parent ? parent->FindChild(spec.name, true) : nullptr;
        if (!ctrl) {
            VK_LOG_ERROR(LogName(), "control " << brinx::iwstr(spec.name) << " missing below "
                                               << brinx::iwstr(spec.parent ? spec.parent : m_strFormName)
                                               << " in form " << brinx::iwstr(m_strFormName));
        } else {
            m_ctrls[spec.key ? spec.key : spec.name] = ctrl;
            if (top) ctrl->ShowControl(true, 0, 0);
        }
        top = false;
    }
    OnControlsFound();
    InitLangResource();
    if (CtrlBase* button = ReturnButton() ? Ctrl(ReturnButton()) : nullptr) {
        if (auto* push = qobject_cast<QPushButton*>(button->widget())) push->setDefault(true);
        button->SetFocus();
    }
    return 0;
}

LRESULT CSkinDialog::OnSMLButtonUp(WPARAM wParam, LPARAM) {
    if (wParam == 0) return -1;
    auto* clicked = reinterpret_cast<CtrlBase*>(wParam);
    for (const auto& [name, ctrl] : m_ctrls) {
        if (ctrl == clicked) {
            OnControlClick(ctrl);
            break;
        }
    }
    return 0;
}

QWidget* CSkinDialog::TitleBar() const {
    QWidget* form = m_pForm ? m_pForm->widget() : nullptr;
    if (!form) return nullptr;
    // The forms name it "<something>TitleBar".
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (w->objectName().endsWith(QLatin1String("TitleBar"))) return w;
    }
    return nullptr;
}

CtrlBase* CSkinDialog::Ctrl(const wchar_t* name) const {
    auto it = m_ctrls.find(name ? name : L"");
    return it == m_ctrls.end() ? nullptr : it->second;
}

void CSkinDialog::SetCtrlText(const wchar_t* name, const CString& text) {
    if (CtrlBase* c = Ctrl(name)) c->SetText(text);
}

void CSkinDialog::SetCtrlToolTip(const wchar_t* name, const CString& text) {
    if (CtrlBase* c = Ctrl(name)) c->SetToolTip(text);
}

void CSkinDialog::SetCtrlTextAndTip(const wchar_t* name, const CString& text) {
    SetCtrlText(name, text);
    SetCtrlToolTip(name, text);
}

void CSkinDialog::SetCtrlHintText(const wchar_t* name, const CString& text) {
    if (CtrlBase* c = Ctrl(name)) c->SetHintText(text);
}

CString CSkinDialog::LangText(const wchar_t* key) { return LangResManager::Instance()->GetText(key); }
