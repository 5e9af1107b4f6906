#pragma once
// Windows of the AppKit side and what alerts need of them: top-level windows over Qt widgets with a
// content view, styles and levels (borderless, stay-on-top, input-transparent), child windows, window
// controllers loaded from interface files, the application's modal runs, local key monitors, the main
// screen's frame, an image view, the width of a text and formats read from string tables.
//
// Coordinates are Qt's screen points: the origin is the top-left corner of the virtual desktop and y grows
// downwards. A frame is the window's outer rectangle; offscreen and without decorations it equals the
// content view's area.
//
// Everything here runs on the GUI thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "velkaro_ui/appkit/view.h"
#include "velkaro_ui/cstring.h"

class QRect;
class QScrollArea;
class QTimer;

namespace appkit {

// ---- Windows

// Style bits (combine with |). Borderless is 0: no title bar, no frame.
enum WindowStyleMask : unsigned {
    WindowStyleMaskBorderless = 0,
    WindowStyleMaskTitled = 1u << 0,
    WindowStyleMaskClosable = 1u << 1,
    WindowStyleMaskMiniaturizable = 1u << 2,
    WindowStyleMaskResizable = 1u << 3,
};

// Window levels: above normal windows a window stays on top of them.
constexpr int NormalWindowLevel = 0;
constexpr int ScreenSaverWindowLevel = 1000;

enum class WindowButton { Close, Miniaturize, Zoom };

// Whether other processes' pictures of the screen may show the window. None: the screen capture leaves it out
// (libscreen_capture paints over it with the pixels beside it).
enum WindowSharingType { WindowSharingNone = 0, WindowSharingReadOnly = 1 };

class Window;

// Told of a window's life; every operation is optional.
class WindowDelegate {
public:
    virtual ~WindowDelegate() = default;
    // Asked when the user's close box is used; false keeps the window open (a program's close always closes).
    virtual bool windowShouldClose(Window&) { return true; }
    // Before the window hides on close (by the program, or by the user's close box).
    virtual void windowWillClose(Window&) {}
};

// A top-level window: a frame view holding the content view. Closing only hides it; deleting the object
// deletes the window and its views. A window the user deals with (not one that ignores the mouse, nor one above
// the normal level) is shown inside the work area of its monitor, its frame included where a window manager
// draws one: a content taller or wider than that scrolls there, the control that takes the keyboard scrolled into
// sight; frame() is then the part shown.
class VELKARO_UI_API Window {
public:
    explicit Window(const Rect& frame = {}, unsigned styleMask = WindowStyleMaskTitled | WindowStyleMaskClosable);
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The window of a widget (its top-level widget's), or null.
    static Window* FromWidget(QWidget* widget);
    QWidget* widget() const;

    // The content view fills the window below its top inset; setContentView takes ownership (the earlier
    // one is deleted).
    View* contentView() const { return content_; }
    void setContentView(View* view);
    // Room kept above the content view (the window's own menu bar): the window grows or shrinks by the
    // change, so that the content keeps its size. Negative counts as 0.
    double contentTopInset() const { return contentTop_; }
    void setContentTopInset(double inset);

    Rect frame() const;
    // display redraws at once; animate is accepted and the change is immediate (a test sees the result).
    void setFrame(const Rect& frame, bool display = true, bool animate = false);
    void setFrameOrigin(const Point& origin);
    void center();
    // Whether the content scrolls: the window's monitor has no room for the whole of it.
    bool scrollsContent() const { return scroll_ != nullptr; }

    // The place kept for the user in the defaults (UserDefaults, "NSWindow Frame <name>"): setFrameUsingName moves
    // the window there when one is kept and enough of its title bar would lie on a screen (true then);
    // setFrameAutosaveName keeps the window's place there each time the user (or the window manager) moves it, and
    // as the program quits. An empty name keeps nothing.
    bool setFrameUsingName(const std::string& name);
    void setFrameAutosaveName(const std::string& name);
    const std::string& frameAutosaveName() const { return autosaveName_; }

    std::string title() const;
    void setTitle(const std::string& title);
    unsigned styleMask() const { return styleMask_; }
    void setStyleMask(unsigned mask);
    // Hiding the zoom or minimise button drops it from the title bar.
    void setStandardWindowButtonHidden(WindowButton button, bool hidden);
    bool isStandardWindowButtonHidden(WindowButton button) const;

    Color backgroundColor() const { return background_; }
    bool hasClearBackground() const { return clearBackground_; }
    void setBackgroundColor(const Color& color);
    // No background at all (what shows is what the content view draws). A window that is not opaque either is
    // shaped to what its views draw each time it is displayed: without a compositing manager the X server would
    // show the rest black.
    void setClearBackground();
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque);
    bool hasShadow() const { return shadow_; }
    void setHasShadow(bool shadow) { shadow_ = shadow; }
    bool hidesOnDeactivate() const { return hidesOnDeactivate_; }
    void setHidesOnDeactivate(bool hides) { hidesOnDeactivate_ = hides; }
    // Mouse events pass through to the windows beneath (an empty input shape). Such a window never takes the
    // keyboard focus and is no window manager's (override-redirect): nothing of it can be clicked, moved or
    // closed. Above NormalWindowLevel it goes back on top whenever another window is shown or raised.
    bool ignoresMouseEvents() const { return ignoresMouse_; }
    void setIgnoresMouseEvents(bool ignores);
    // Above NormalWindowLevel the window stays on top of every normal window.
    int level() const { return level_; }
    void setLevel(int level);

    // Shows the window in front and gives it the keyboard; a minimised window comes back first.
    void makeKeyAndOrderFront();
    // Shows the window behind the others of its level (above NormalWindowLevel it stays above the normal windows).
    void orderBack();
    // Hides it without closing.
    void orderOut();
    // Tells the delegate (windowWillClose), then hides the window. Nothing when it is not shown. The
    // delegate may delete the window.
    void close();
    bool isVisible() const;
    void display();

    // The view of this window that takes the keyboard (a text field: its editing); null leaves the keyboard
    // to the window itself, where a typed key does nothing. False for a view of another window.
    bool makeFirstResponder(View* view);
    // The view with the keyboard in this window, or null.
    View* firstResponder() const;

    // child is shown above this window (a window manager keeps it there: it is transient for this one); it
    // stays the caller's.
    void addChildWindow(Window* child);
    Window* parentWindow() const { return parent_; }

    // Not owned; null for none.
    void setDelegate(WindowDelegate* delegate) { delegate_ = delegate; }
    WindowDelegate* delegate() const { return delegate_; }

    // The key released while the window is in front (the window controller's keyUp).
    void setKeyUpHandler(std::function<void(const KeyEvent&)> handler) { keyUp_ = std::move(handler); }
    const std::function<void(const KeyEvent&)>& keyUpHandler() const { return keyUp_; }

    WindowSharingType sharingType() const { return sharing_; }
    void setSharingType(WindowSharingType type);

    // The Qt window flags the style, level and mouse settings give (for tests).
    unsigned qtWindowFlags() const;

private:
    friend class WindowEvents;
    void applyFlags();
    void userClose();
    void handKeyboardBack();
    void shapeToDrawing();
    // Whether the window is kept inside its monitor's work area (the user's windows, not marks over the screen).
    bool keptInWorkArea() const;
    // Lays the window out at place: the content at its own size, in a scroll area where place is smaller.
    void layOut(const QRect& place);
    // The asked size at the window's place, cut to its monitor's work area (less the window manager's frame).
    void fitToWorkArea();
    // The window moved: its place is kept (once it rests) when it has an autosave name.
    void moved();
    void savePlace();

    std::unique_ptr<View> frameView_;
    View* content_ = nullptr;
    double contentTop_ = 0;
    // The size the program asked for (the whole content and the top inset): the window is smaller only where its
    // monitor has no room.
    Size asked_;
    // Holds the content while it scrolls; null otherwise.
    QScrollArea* scroll_ = nullptr;
    // The frame's margins the last fit took (the window manager's, 0 before it framed the window).
    int margins_[4] = {0, 0, 0, 0};
    std::string autosaveName_;
    QTimer* saveTimer_ = nullptr;
    QObject* events_ = nullptr;
    unsigned styleMask_;
    bool zoomHidden_ = false;
    bool miniaturizeHidden_ = false;
    Color background_ = Color{236, 236, 236};
    bool clearBackground_ = false;
    bool opaque_ = true;
    bool shadow_ = true;
    bool hidesOnDeactivate_ = false;
    bool ignoresMouse_ = false;
    int level_ = NormalWindowLevel;
    WindowSharingType sharing_ = WindowSharingReadOnly;
    bool shaped_ = false;
    bool closing_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Window* parent_ = nullptr;
    // The window that had the keyboard before this one was shown.
    struct ActiveBefore;
    std::unique_ptr<ActiveBefore> activeBefore_;
    WindowDelegate* delegate_ = nullptr;
    std::function<void(const KeyEvent&)> keyUp_;
};

// A controller of one window whose content is loaded from the interface file nibName (the controller's
// class name by convention): the file's top view becomes the content view and gives the window its size;
// its "windowTitle" property the title. The controller is the window's delegate and gets its released keys.
class VELKARO_UI_API WindowController : public Object, public WindowDelegate {
public:
    explicit WindowController(std::string nibName, std::string resourceFolder = "");
    ~WindowController() override;
    WindowController(const WindowController&) = delete;
    WindowController& operator=(const WindowController&) = delete;

    // The window, loaded on first use (windowDidLoad after); null when the file cannot be loaded.
    Window* window();
    bool isWindowLoaded() const { return window_ != nullptr; }
    const std::string& windowNibName() const { return nibName_; }
    void showWindow();
    void close();
    // Whether the window is loaded and shown.
    bool isVisible() const { return window_ && window_->isVisible(); }

    void windowWillClose(Window&) override {}
    virtual void keyUp(const KeyEvent&) {}

protected:
    virtual void windowDidLoad() {}

private:
    std::string nibName_;
    std::string resourceFolder_;
    std::unique_ptr<Window> window_;
    bool loading_ = false;
};

// ---- Modal runs

// Shows the window in front, modal for the whole application, and runs a nested loop until stopModal (or
// abortModal) ends it; answers the code given to stopModalWithCode (0 for stopModal, -1 for abortModal).
// Null runs nothing and answers -1.
VELKARO_UI_API int RunModalForWindow(Window* window);
// Ends the innermost modal run once its current event is handled; nothing when none runs.
VELKARO_UI_API void StopModal();
// The same, with the code the run answers.
VELKARO_UI_API void StopModalWithCode(int code);
// The same, answering -1.
VELKARO_UI_API void AbortModal();
// Ends the run of that window, answering 0, even when a run started inside it is still going (it returns
// once that one has); nothing when the window has no run going. For a window closing on its own.
VELKARO_UI_API void StopModalForWindow(Window* window);
// The window of the innermost modal run, or null.
VELKARO_UI_API Window* ModalWindow();
// Called with the window each time a modal run starts, from inside its loop (tests answer alerts there).
// An empty function removes it.
VELKARO_UI_API void SetModalRunObserver(std::function<void(Window&)> observer);

// ---- Local key monitors

// Sees every key pressed in the application's windows before the widget with the focus does. The handler
// answers whether the key goes on to the widget. Removed when the returned token goes (or by
// RemoveMonitor); the token may outlive the application.
class KeyMonitor;
VELKARO_UI_API std::shared_ptr<KeyMonitor> AddLocalMonitorForKeyDown(std::function<bool(const KeyEvent&)> handler);
VELKARO_UI_API void RemoveMonitor(std::shared_ptr<KeyMonitor>& monitor);
// Monitors installed now.
VELKARO_UI_API int LocalKeyMonitorCount();

// ---- Screens

// The main screen's frame: the monitor the screen capture shares (ui::GetWindowRect of the desktop window), empty
// without a screen.
VELKARO_UI_API Rect MainScreenFrame();

// ---- What alerts show

// A view showing one picture scaled into its bounds.
class VELKARO_UI_API ImageView : public View {
public:
    explicit ImageView(const Rect& frame = {}) : View(frame) {}
    explicit ImageView(Coder& coder) : View(coder) {}
    Image image() const { return image_; }
    void setImage(const Image& image);
    void drawRect(const Rect& dirtyRect) override;

private:
    Image image_;
};

class TextField;
// Overwrites the field's text where the field keeps it, then empties the field (and its undo history):
// for fields that held a password or a code. Null does nothing.
VELKARO_UI_API void WipeStringValue(TextField* field);

// The width of one line of text in a font, in points.
VELKARO_UI_API double StringWidth(const std::string& text, const Font& font);

// A string-table text used as a format (UTF-8 in, UTF-8 out): only the arguments given are substituted,
// each by kind, as ui::FormatText does ("%@" and "%s" take texts, "%d", "%i" and "%u" integers; "%@" also
// takes an integer, as a number object prints). A text can never make it read what it was not given.
VELKARO_UI_API std::string StringWithFormat(const std::string& format, const std::vector<ui::FormatArg>& args);
template <class... Args>
std::string StringWithFormatArgs(const std::string& format, Args&&... args) {
    return StringWithFormat(format, {ui::detail::toFormatArg(std::forward<Args>(args))...});
}

}  // namespace appkit
