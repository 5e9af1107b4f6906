#pragma once
// Windows, dialogs and messages over Qt Widgets.
//
// Every window is a QWidget owned by a CWnd object; its HWND is a number of a process-wide table, so a
// handle of a destroyed window is simply not found: IsWindow gives FALSE, PostMessage fails and a message
// already queued for it is dropped. Messages reach a window in the framework's order: WindowProc, the
// class's message map (ON_MESSAGE entries, searched from the most derived class to CWnd), then
// DefWindowProc, which turns the standard messages into the virtual handlers (OnCreate, OnInitDialog,
// OnTimer, OnOK, OnCancel, OnDestroy). Posted messages pass PreTranslateMessage of the target window and
// its parents first.
//
// Threads: windows live on the GUI thread (the thread of the QApplication). PostMessage may be called from
// any thread; messages of one thread keep their order. SendMessage from the GUI thread calls WindowProc at
// once; from another thread it queues the call and blocks until the GUI thread has run it, returning the
// handler's result. WARNING: a GUI thread that waits for that other thread deadlocks.
#include <functional>
#include <map>
#include <memory>

#include "velkaro_ui/cstring.h"
#include "velkaro_ui/win_types.h"

class QWidget;
class QTimer;

namespace ui {

class CWnd;
class CDialog;

// One entry of a message map: the message id and a caller that runs the class's handler.
struct MessageMapEntry {
    UINT message;
    LRESULT (*handler)(CWnd* wnd, WPARAM wParam, LPARAM lParam);
};
// A class's message map: its entries (ended by a null handler) and its base class's map.
struct MessageMap {
    const MessageMap* (*base)();
    const MessageMapEntry* entries;
};

// Makes the QApplication when none exists yet (in the calling thread, which becomes the GUI thread) and
// returns true once one exists. The platform is Qt's choice (QT_QPA_PLATFORM); false when Qt cannot open
// any display.
VELKARO_UI_API bool EnsureApplication();
// Ends the QApplication EnsureApplication made, and with it Qt's own threads (the display's event reader, the
// thread pool): the last call of a program's main, on the GUI thread, once every window of the program is gone.
// Nothing of the layer is used afterwards; nothing happens without an application.
VELKARO_UI_API void EndApplication();
// True on the GUI thread.
VELKARO_UI_API bool IsGuiThread();
// Runs fn on the GUI thread: at once when called there, else queued without waiting (as a posted message
// would be). False, fn not run, when there is no QApplication.
VELKARO_UI_API bool QueueOnGuiThread(std::function<void()> fn);

// The window table: TRUE while hwnd names a live window.
VELKARO_UI_API BOOL IsWindow(HWND hwnd);
// The CWnd of a live handle, or null.
VELKARO_UI_API CWnd* FromHandle(HWND hwnd);
// Queues the message for the window; FALSE (and nothing queued) when the handle is not live or there is no
// QApplication. The message is dropped on delivery when the window went away meanwhile.
VELKARO_UI_API BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Runs the window's WindowProc and returns its result (see the threads note above); 0 for a handle that
// is not live.
VELKARO_UI_API LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Runs the queued messages and events of the GUI thread until none is left (tests and modal helpers).
VELKARO_UI_API void PumpMessages();
// Runs the GUI thread's message loop until PostQuitMessage and returns its code (at once when one was posted
// before); -1 when there is no QApplication.
VELKARO_UI_API int RunMessageLoop();
// Ends the message loop with code (any thread); a loop started later returns at once.
VELKARO_UI_API void PostQuitMessage(int code);
// True once PostQuitMessage was called; code receives its code when not null.
VELKARO_UI_API bool IsQuitPosted(int* code);

// Declares a class's message map (inside the class).
#define DECLARE_MESSAGE_MAP()                            \
public:                                                  \
    static const ::ui::MessageMap* GetThisMessageMap();  \
                                                         \
protected:                                               \
    const ::ui::MessageMap* GetMessageMap() const override;

// Defines a class's message map: BEGIN_MESSAGE_MAP(Class, Base) ON_MESSAGE(id, Handler) ... END_MESSAGE_MAP().
// Handlers are members LRESULT Handler(WPARAM, LPARAM).
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                  \
    const ::ui::MessageMap* theClass::GetMessageMap() const { return GetThisMessageMap(); }     \
    const ::ui::MessageMap* theClass::GetThisMessageMap() {                                     \
        using ThisClass = theClass;                                                             \
        using TheBaseClass = baseClass;                                                         \
        static const ::ui::MessageMapEntry entries[] = {
// One message map entry: the message and a member LRESULT Handler(WPARAM, LPARAM) of the class.
#define ON_MESSAGE(id, memberFn)                                                         \
    {(id), [](::ui::CWnd* w, ::ui::WPARAM a, ::ui::LPARAM b) -> ::ui::LRESULT {          \
         return static_cast<ThisClass*>(w)->memberFn(a, b);                              \
     }},
// Ends a message map.
#define END_MESSAGE_MAP()                                                                       \
    {0, nullptr}                                                                                \
    }                                                                                           \
    ;                                                                                           \
    static const ::ui::MessageMap map = {&TheBaseClass::GetThisMessageMap, entries};            \
    return &map;                                                                                \
    }

// A window: a QWidget made by Create (or by a dialog) and known by its HWND until it is destroyed.
class VELKARO_UI_API CWnd {
public:
    CWnd();
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // The handle while the window exists, else null.
    HWND GetSafeHwnd() const { return m_hWnd; }
    // The Qt widget while the window exists, else null.
    QWidget* GetWidget() const { return widget_; }
    // The class's name, used to choose test responders and to name screenshots.
    virtual const char* GetRuntimeClassName() const { return "CWnd"; }

    // Makes a plain child or top-level window (no frame of its own) and sends WM_CREATE; FALSE when it
    // exists already or OnCreate gave -1 (the window is destroyed again then).
    BOOL Create(CWnd* parent, int width = 0, int height = 0);
    // Sends WM_DESTROY, removes the handle from the table and deletes the widget; FALSE when there is none.
    virtual BOOL DestroyWindow();

    // The message entry point: the message map, then DefWindowProc.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Standard handling of messages no map entry took.
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Sees every posted message for this window or its children before it is dispatched, and, for a dialog,
    // the key-downs its controls leave to it (Enter and Escape before the dialog's own handling of them, but
    // not those of dialogs it owns); TRUE swallows it.
    virtual BOOL PreTranslateMessage(MSG* msg);

    // Messages to this window (see the free functions).
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // Starts (or restarts) timer id: WM_TIMER with wParam id every elapse milliseconds until KillTimer.
    // Returns id, or 0 when the window does not exist or id is 0.
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, void* unused = nullptr);
    BOOL KillTimer(UINT_PTR id);

    // Shows (SW_SHOW, SW_SHOWNORMAL), hides (SW_HIDE), minimises (SW_MINIMIZE) or shows a minimised window
    // as it was before (SW_RESTORE); returns whether it was visible before.
    BOOL ShowWindow(int cmd);
    BOOL IsWindowVisible() const;
    // True while the window is minimised.
    BOOL IsIconic() const;
    void SetWindowText(const wchar_t* text);
    CString GetWindowText() const;
    void MoveWindow(int x, int y, int width, int height);
    void GetWindowRect(RECT* rect) const;
    void CenterWindow();
    // Asks for a repaint of the whole window (erase is not needed here).
    void Invalidate(BOOL erase = TRUE);
    CWnd* GetParent() const { return parent_; }

protected:
    virtual const MessageMap* GetMessageMap() const;
    virtual int OnCreate(LPCREATESTRUCT cs);
    virtual void OnTimer(UINT_PTR id);
    virtual void OnDestroy();

public:
    static const MessageMap* GetThisMessageMap();
    HWND m_hWnd = nullptr;

protected:
    // Binds a widget made by a subclass (a dialog) to this object and gives it a handle.
    void Attach(QWidget* widget, CWnd* parent);
    // Drops the handle and the widget without deleting it (the caller does).
    void Detach();

private:
    friend class CDialog;
    QWidget* widget_ = nullptr;
    CWnd* parent_ = nullptr;
    std::map<UINT_PTR, QTimer*> timers_;
};

// A dialog: a QDialog run modally by DoModal or modeless by Create.
class VELKARO_UI_API CDialog : public CWnd {
public:
    // templateId only names the dialog (it has no content of its own); parent may be null.
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;
    const char* GetRuntimeClassName() const override { return "CDialog"; }
    UINT GetTemplateId() const { return templateId_; }

    // Creates the window (WM_CREATE, then WM_INITDIALOG), runs a modal loop until EndDialog and destroys the
    // window. Returns the EndDialog result, -1 when OnCreate refused the window or a test ended a modal
    // that no responder answered.
    virtual intptr_t DoModal();
    // Creates the window modeless (WM_CREATE, WM_INITDIALOG) and shows it, or leaves it hidden (show FALSE: as a
    // dialog whose template lacks WS_VISIBLE, it reaches the window system only when first shown); FALSE when it
    // exists already or OnCreate refused.
    BOOL CreateModeless(BOOL show = TRUE);
    // Ends the modal loop with result (also before the loop has started: DoModal then returns at once);
    // a modeless dialog is hidden.
    void EndDialog(intptr_t result);
    // True while DoModal runs this dialog's loop.
    bool IsModalRunning() const { return modalRunning_; }

protected:
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    BOOL createWindow();
    UINT templateId_;
    CWnd* requestedParent_;
    bool modalRunning_ = false;
    bool ended_ = false;
    intptr_t result_ = 0;
};

// True while a dialog run by DoModal has owner among its owners: the owner is blocked then, as a modal dialog
// disables its owner.
VELKARO_UI_API bool IsModalOver(HWND owner);
// True while a window of its own (not a child), modal or not, with owner among its owners is on screen: a dialog
// the owner opened.
VELKARO_UI_API bool IsOwnedWindowShown(HWND owner);

// The extended dialog: the same here.
class VELKARO_UI_API CDialogEx : public CDialog {
public:
    explicit CDialogEx(UINT templateId, CWnd* parent = nullptr) : CDialog(templateId, parent) {}
    const char* GetRuntimeClassName() const override { return "CDialogEx"; }
};

// Hooks the test support sets (testing library). With none set, modal dialogs just run.
struct ModalHooks {
    // Called when a dialog's modal loop starts.
    std::function<void(CDialog&)> onModalStart;
};
// Installs the hooks (replacing earlier ones); an empty struct removes them.
VELKARO_UI_API void SetModalHooks(ModalHooks hooks);

}  // namespace ui
