#pragma once
// The skin kit: windows whose look, layout and controls come from named skin forms.
//
// A skin is a folder of forms and one style sheet. A form named F is the file "<folder>/F.dui", a Qt
// Designer form loaded at run time; the ".skn" file is a Qt style sheet applied to every attached window.
// Besides Qt's widgets a form may use the kit's own control classes, created by class name:
// "SkinPictureButton" (a button drawn from state pictures), "SkinAnimation" (a frame animation) and
// "SkinWindowHost" (a place that hosts another window). Picture paths in forms are relative to the skin
// folder.
//
// Attached forms report to their window: WM_SM_LBUTTONUP (0x404, wParam the clicked control's CtrlBase)
// when a button is clicked, WM_SM_EDITCHANGED (0x2523, wParam the edit's CtrlBase) when an edit's text
// changes and WM_SM_CONTROL_NOTIFY (0xC80, wParam the list's CtrlBase, lParam the row) when a list row is
// clicked, or chosen by the keyboard (Return, Enter or Space on the row the arrows marked), all posted. Every control has exactly one CtrlBase for its life, so a stored pointer equals
// the one a click reports; the kit owns it and frees it with the control.
//
// Everything here runs on the GUI thread.
#include "velkaro_ui/cstring.h"
#include "velkaro_ui/win_types.h"

class QWidget;

namespace ui {

class CtrlBase;
class IDUIControl;

// A control's skin transform: how far the control is moved from its place in the form, and the two sizes
// its owner gave it (the window animations slide a frame by its own size).
struct SkinTransform {
    int offsetX = 0;
    int offsetY = 0;
    int width = 0;
    int height = 0;
};

// One control of an attached form.
class VELKARO_UI_API CtrlBase {
public:
    virtual ~CtrlBase();
    CtrlBase(const CtrlBase&) = delete;
    CtrlBase& operator=(const CtrlBase&) = delete;

    // The descendant named name (deep: at any level below, else only direct children), or null. Where
    // several descendants share the name, the one met first in a breadth-first walk wins.
    CtrlBase* FindChild(const wchar_t* name, bool deep = true);
    // The control's name in its form.
    CString GetName() const;

    // Texts: the shown text (labels, buttons, edits, group titles), the tool tip, the grey hint of an
    // empty edit, and the shown text of a selection control (combo box).
    void SetText(const wchar_t* text);
    void SetToolTip(const wchar_t* text);
    void SetHintText(const wchar_t* text);
    void SetSelectText(const wchar_t* text);
    CString GetText() const;
    // Empties an edit (or any text).
    void ClearText();
    // The control's check state (buttons, check boxes, radios); false for other controls.
    bool IsStateSet() const;
    void SetState(bool on);
    // List items (combo boxes and lists): the text at index (empty when out of range) and an insert at
    // index (clamped; data is kept with the item, flag unused).
    CString GetItem(int index) const;
    void InsertItem(int index, const wchar_t* text, intptr_t data = 0, int flag = 0);
    int GetItemCount() const;
    // Lists only (nothing, or 0, elsewhere): the data kept with the row (0 out of range); the row's text; the height of
    // every row in pixels (0 until set); the row's icon from a picture file (an empty path or an unreadable
    // file removes it) and whether it has one; the row's state, 0 for a row that takes clicks, 1 for one
    // that does not.
    intptr_t GetItemData(int index) const;
    void SetItemText(int index, const wchar_t* text);
    void SetItemHeight(int height);
    int GetItemHeight() const;
    void SetItemIcon(int index, const wchar_t* path);
    bool HasItemIcon(int index) const;
    int GetItemState(int index) const;
    // Back to the control's first value: edits and texts emptied, lists cleared, check state off, picture
    // removed.
    void ResetValue();

    // Shows or hides the control; the two further integers are kept for callers and not used.
    void ShowControl(bool visible, int reserved1 = 0, int reserved2 = 0);
    bool IsVisible() const;
    void EnableControl(bool enabled);
    bool IsEnabled() const;
    void SetFocus();
    // Switches password masking of an edit.
    void SetPassword(bool on);
    // The most characters an edit takes, typed or pasted (a longer paste is cut there); 0 or less for no limit
    // but the toolkit's own. Other controls ignore it.
    void SetLimitText(int characters);
    // An edit's limit (0 for none); 0 for other controls.
    int GetLimitText() const;
    // Starts a frame animation; stops it and shows frame (0 rewinds). Other controls ignore both.
    void StartAnimation();
    void StopAnimation(int frame = 0);
    bool IsAnimating() const;
    // Repaints the control (erase is not needed here).
    void Repaint(bool erase = true);
    // The control's rectangle in the coordinates of its form.
    void GetRect(RECT* rect) const;
    // Shows a picture (a bitmap handle of gdi.h) in a picture button or label; null removes it. The
    // control keeps its own copy, so the handle may be deleted afterwards.
    void SetPicture(HBITMAP bitmap);
    // Whether a picture is shown.
    bool HasPicture() const;
    // A window-host control: places the window inside and shows it / takes it out and hides it.
    // FALSE when this is no window host or the handle is not live.
    BOOL HostWindow(HWND child);
    BOOL ReleaseWindow(HWND child);

    // The control's skin transform, kept with it; ApplyTransform shows the control at its place moved by
    // the offsets (its place is where it stood when the transform was first reset or applied).
    SkinTransform* GetTransform() { return &transform_; }
    void ResetTransform();
    void ApplyTransform();

    // The Qt widget behind the control (tests and the layer).
    QWidget* widget() const { return widget_; }

protected:
    explicit CtrlBase(QWidget* w) : widget_(w) {}

private:
    friend class IDUIControl;
    friend CtrlBase* GetCtrlBase(QWidget* w);
    void rememberPlace();
    QWidget* widget_;
    SkinTransform transform_;
    bool placeKnown_ = false;
    int placeX_ = 0;
    int placeY_ = 0;
};

// An attached form (and any element found by name): a CtrlBase that can look its controls up.
class VELKARO_UI_API IDUIControl : public CtrlBase {
public:
    // The same as FindChild.
    CtrlBase* FindCtrlBase(const wchar_t* name, bool deep = true) { return FindChild(name, deep); }
    // The wrapper of this element.
    CtrlBase* GetCtrlBase() { return this; }

private:
    friend CtrlBase* GetCtrlBase(QWidget* w);
    explicit IDUIControl(QWidget* w) : CtrlBase(w) {}
};

// The one wrapper of a widget, made on first use; null for null.
VELKARO_UI_API CtrlBase* GetCtrlBase(QWidget* w);

// The transparency of a top-level skin window, 0 (invisible) to 255 (opaque); values outside are clamped.
// SetSkinWindowAlpha gives FALSE and GetSkinWindowAlpha 255 for a handle that is not live.
VELKARO_UI_API BOOL SetSkinWindowAlpha(HWND hwnd, int alpha);
VELKARO_UI_API int GetSkinWindowAlpha(HWND hwnd);

// An opened skin.
class VELKARO_UI_API ISkin {
public:
    virtual ~ISkin() = default;
    // Loads the form and makes it the whole content of the window: the window takes the form's size and
    // the skin's style sheet, and from then on receives the form's messages. Returns the form, or null when
    // the form file is missing or unreadable, or the handle is not live.
    virtual IDUIControl* AttachWindow(const wchar_t* form, HWND hwnd) = 0;
    // The skin folder and the style sheet text.
    virtual CString GetFolder() const = 0;
};

// Opens a skin: dui names the skin's main form (its folder is the skin folder; the form itself is loaded
// when attached), skn the style sheet, which must exist and be readable. The three integers are unused.
// Returns null when the folder or the style sheet is missing. The skin lives until FreeSkin.
VELKARO_UI_API ISkin* OpenSkinW(const wchar_t* dui, const wchar_t* skn, int reserved1, int reserved2, int reserved3);
// Releases every opened skin; windows attached before keep their forms.
VELKARO_UI_API void FreeSkin();

}  // namespace ui
