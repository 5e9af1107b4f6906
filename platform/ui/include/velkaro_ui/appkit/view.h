#pragma once
// Views of the AppKit side: a tree of views over Qt widgets, drawn through drawRect, with tracking areas
// (enter, leave, move), cursor rectangles, edge constraints to the superview, views and view controllers
// loaded from interface files, and the values they use (geometry, sRGB colours, fonts, named pictures,
// cursors, mouse events).
//
// Coordinates are those of Qt: the origin is the top-left corner and y grows downwards (every view is
// "flipped"). Interface files are Qt Designer forms ("<name>.ui") read by the skin kit's loader; a form
// names the classes of its views, which the program registers by name (RegisterClass).
//
// Ownership: a view belongs to its superview and is deleted with it; a view without a superview belongs
// to whoever made it (deleting a view deletes its subviews). A view controller owns its view while the
// view has no superview.
//
// Everything here runs on the GUI thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velkaro_ui/win_types.h"

class QEvent;
class QObject;
class QPainter;
class QPixmap;
class QWidget;

namespace appkit {

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;
    bool operator==(const Rect&) const = default;
    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    // Edges included at the origin, excluded at the far side.
    bool contains(const Point& p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
};

constexpr Rect MakeRect(double x, double y, double width, double height) { return Rect{{x, y}, {width, height}}; }

// An opaque sRGB colour, each component 0 to 255.
struct Color {
    int red = 0;
    int green = 0;
    int blue = 0;
    bool operator==(const Color&) const = default;
    static constexpr Color White() { return Color{255, 255, 255}; }
};

// A font by family and point size (one point is one pixel here). An empty family is the system font's.
struct VELKARO_UI_API Font {
    std::string family;
    double pointSize = 13;
    bool operator==(const Font&) const = default;
    static Font SystemFont(double pointSize);
    // The font's ascender (up from the baseline, positive) and descender (down, negative), in points.
    double ascender() const;
    double descender() const;
};

// A picture, shared by value; the empty image shows nothing.
class VELKARO_UI_API Image {
public:
    Image() = default;
    // The picture "<name>.png" (or .jpg, .bmp, .gif, .tiff) of a bundle's resource folder; an empty
    // folder means the main bundle's (MainBundleResourceFolder of strings.h). The empty image when there is
    // no such file or it does not load. Loaded pictures are kept for the process, by path.
    static Image Named(const std::string& name, const std::string& resourceFolder = "");
    static Image FromPixmap(const QPixmap& pixmap, const std::string& name = "");
    bool isNull() const { return !d_; }
    // The name it was looked up by ("" for the empty image).
    std::string name() const;
    Size size() const;
    // The picture (a null pixmap for the empty image).
    QPixmap pixmap() const;
    // The same picture (both empty, or one loaded picture).
    bool operator==(const Image& other) const { return d_ == other.d_; }

private:
    struct Data;
    std::shared_ptr<const Data> d_;
};

// A mouse cursor. Set makes it the current cursor: the view under the pointer shows it until the pointer
// leaves that view.
class VELKARO_UI_API Cursor {
public:
    enum class Shape { Arrow, PointingHand, IBeam };
    Cursor() = default;
    static Cursor ArrowCursor() { return Cursor(Shape::Arrow); }
    static Cursor PointingHandCursor() { return Cursor(Shape::PointingHand); }
    static Cursor IBeamCursor() { return Cursor(Shape::IBeam); }
    Shape shape() const { return shape_; }
    bool operator==(const Cursor&) const = default;
    void set() const;
    // The cursor made current last (the arrow until one is set).
    static Cursor Current();

private:
    explicit Cursor(Shape s) : shape_(s) {}
    Shape shape_ = Shape::Arrow;
};

class TrackingArea;
class View;
class Window;

// AppKit's virtual key codes of the keys the programs act on: the one table of their names.
enum KeyCode : int {
    kKeyReturn = 36,
    kKeyEnter = 76,  // the keypad's Enter
    kKeyEscape = 53,
    kKeyLeft = 123,
    kKeyRight = 124,
    kKeyDown = 125,
    kKeyUp = 126,
};
// Return or the keypad's Enter, which confirm alike.
inline bool IsConfirmKey(int keyCode) { return keyCode == kKeyReturn || keyCode == kKeyEnter; }

// A key by its KeyCode (any other key -1), with the Qt key and the text it types.
struct KeyEvent {
    int keyCode = -1;
    int qtKey = 0;
    std::string characters;
    bool isKeyDown = true;
    Window* window = nullptr;  // the window of the widget that got the key (null: none of ours)
};
// The key code of a Qt key (keypad: the key came from the keypad).
VELKARO_UI_API int KeyCodeFromQt(int qtKey, bool keypad);

namespace detail {
void DetachEvents(QWidget* widget);
}

enum class EventType { MouseEntered, MouseExited, MouseMoved, LeftMouseDown, LeftMouseUp };

// A mouse event as a view receives it.
struct Event {
    EventType type = EventType::MouseMoved;
    Point locationInWindow;  // in the top-level window
    Point location;          // in the receiving view
    TrackingArea* trackingArea = nullptr;  // the area that reported it (enter, leave, move)
};

// What a tracking area reports and when (combine with |).
enum TrackingOptions : unsigned {
    TrackingMouseEnteredAndExited = 0x01,
    TrackingMouseMoved = 0x02,
    TrackingActiveInKeyWindow = 0x20,  // only while the view's window is the active one
    TrackingActiveAlways = 0x80,
    TrackingInVisibleRect = 0x200,  // the area is always the view's bounds
};

// A rectangle of a view that reports the pointer entering, leaving and moving to its owner.
class VELKARO_UI_API TrackingArea {
public:
    TrackingArea(const Rect& rect, unsigned options, View* owner) : rect_(rect), options_(options), owner_(owner) {}
    Rect rect() const { return rect_; }
    unsigned options() const { return options_; }
    View* owner() const { return owner_; }
    // Whether the pointer was inside when last seen.
    bool isInside() const { return inside_; }

private:
    friend class View;
    Rect rect_;
    unsigned options_;
    View* owner_;
    bool inside_ = false;
};

// Edge constraints: item.attribute == toItem.attribute * multiplier + constant.
enum class LayoutAttribute { Top, Bottom, Leading, Trailing, Left, Right };
struct LayoutConstraint {
    View* item = nullptr;
    LayoutAttribute attribute = LayoutAttribute::Top;
    View* toItem = nullptr;
    LayoutAttribute toAttribute = LayoutAttribute::Top;
    double multiplier = 1;
    double constant = 0;
};

// The base of the classes an interface file can name.
class VELKARO_UI_API Object {
public:
    virtual ~Object();
};

// Marks construction from an interface file and carries where the object goes.
class VELKARO_UI_API Coder {
public:
    Coder(QWidget* parent, std::string className) : parent_(parent), className_(std::move(className)) {}
    QWidget* parent() const { return parent_; }
    const std::string& className() const { return className_; }

private:
    QWidget* parent_;
    std::string className_;
};

// Registers the class that interface files name className (a later registration replaces an earlier
// one). The layer registers "View", "Button", "TextField", "SecureTextField", "TextFieldCell",
// "SecureTextFieldCell", "ImageView" (alert.h), "Matrix", "ButtonCell", "CheckBox" and "Label" (choice.h).
VELKARO_UI_API void RegisterClass(const std::string& className, std::function<Object*(Coder&)> make);
template <class T>
void RegisterClass(const std::string& className) {
    RegisterClass(className, [](Coder& c) -> Object* { return new T(c); });
}
// Makes an object of a registered class from an interface file's coder; null for an unknown class.
VELKARO_UI_API Object* MakeObject(const std::string& className, Coder& coder);

// Drawing inside drawRect: the current view's context.
class VELKARO_UI_API Graphics {
public:
    explicit Graphics(QPainter* painter) : painter_(painter) {}
    void fillRect(const Rect& r, const Color& c);
    // A frame of width points just inside r.
    void frameRect(const Rect& r, const Color& c, double width = 1);
    // The image scaled into r, over what is there (source-over) with opacity fraction.
    void drawImage(const Image& image, const Rect& r, double fraction = 1);
    // One line of text with its top-left corner at p.
    void drawString(const std::string& text, const Point& p, const Font& font, const Color& c, bool underline = false);
    QPainter* painter() const { return painter_; }

private:
    QPainter* painter_;
};

// A rectangle of a window that draws itself and takes mouse events, over one Qt widget.
class VELKARO_UI_API View : public Object {
public:
    // Made in code with a frame in its future superview.
    explicit View(const Rect& frame = {});
    // Loaded from an interface file.
    explicit View(Coder& coder);
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // The view of a widget, or null.
    static View* FromWidget(QWidget* widget);
    QWidget* widget() const { return widget_; }
    // True until the view is deleted: for holders that do not own it.
    std::shared_ptr<const bool> liveness() const { return alive_; }

    // Tree. addSubview takes the view from an earlier superview; null is ignored.
    void addSubview(View* view);
    void removeFromSuperview();
    View* superview() const;
    std::vector<View*> subviews() const;
    // The descendant view whose name (the object name in its interface file) is name, breadth first.
    View* viewWithName(const std::string& name) const;
    template <class T>
    T* subviewNamed(const std::string& name) const {
        return dynamic_cast<T*>(viewWithName(name));
    }
    std::string name() const;
    void setName(const std::string& name);

    Rect frame() const;
    void setFrame(const Rect& frame);
    // The view's own area: origin 0, 0 and the frame's size.
    Rect bounds() const;
    bool isHidden() const;
    void setHidden(bool hidden);
    void setToolTip(const std::string& text);
    std::string toolTip() const;
    // The top-level widget the view is in (itself when it has no superview).
    QWidget* window() const;

    // Asks for drawing (later) / draws now.
    void setNeedsDisplay(bool needs = true);
    void display();
    // Draws the dirty part of the view. The base draws what the platform draws for the view's widget (a
    // plain view: nothing); subclasses call it first and then draw with graphics().
    virtual void drawRect(const Rect& dirtyRect);

    // Called once the whole interface file around a loaded view is built.
    virtual void awakeFromNib() {}
    // Called when the view enters a window (shown in one for the first time, or moved to another).
    virtual void viewDidMoveToWindow() {}

    // Mouse events: enter, leave and move through tracking areas, presses from the platform.
    virtual void mouseEntered(const Event&) {}
    virtual void mouseExited(const Event&) {}
    virtual void mouseMoved(const Event&) {}
    virtual void mouseDown(const Event&) {}
    virtual void mouseUp(const Event&) {}

    // Tracking areas. updateTrackingAreas is called when the view's size changes and when it is first
    // shown; the base does nothing.
    virtual void updateTrackingAreas() {}
    void addTrackingArea(std::shared_ptr<TrackingArea> area);
    void removeTrackingArea(const std::shared_ptr<TrackingArea>& area);
    std::vector<std::shared_ptr<TrackingArea>> trackingAreas() const { return trackingAreas_; }
    // A tracking rectangle reporting enter and leave at all times; answers its tag.
    int addTrackingRect(const Rect& rect, bool assumeInside);
    void removeTrackingRect(int tag);

    // Cursor rectangles: resetCursorRects is called when the view's size changes and when it is first
    // shown, after the earlier rectangles are discarded; the base adds none (the platform's default cursor).
    virtual void resetCursorRects() {}
    void addCursorRect(const Rect& rect, const Cursor& cursor);
    void discardCursorRects();
    // The cursor the rectangles give at a point of the view (none: the platform's default).
    std::optional<Cursor> cursorAt(const Point& p) const;

    // Constraints: only edges of a subview tied to the same edges of its superview with multiplier 1 are
    // laid out (the subview follows the superview's size); the others are kept but not applied.
    bool translatesAutoresizingMaskIntoConstraints() const { return translatesMask_; }
    void setTranslatesAutoresizingMaskIntoConstraints(bool on) { translatesMask_ = on; }
    void addConstraint(const LayoutConstraint& c);
    void addConstraints(const std::vector<LayoutConstraint>& cs);
    std::vector<LayoutConstraint> constraints() const { return constraints_; }

protected:
    // A view over a widget made by a subclass (a button, a text field); the view owns it. The widget's class
    // detaches the view's events first in its destructor (see ViewWidget inside the layer).
    explicit View(QWidget* widget);
    // The drawing context while drawRect runs (null outside it).
    Graphics* graphics();
    // Called when the view's size changed, before tracking areas and cursor rectangles are renewed.
    virtual void sizeDidChange() {}
    // Drawn over what drawRect drew while the view's widget has the keyboard focus; the base draws nothing.
    virtual void drawFocusRing() {}

private:
    friend class ViewEvents;
    friend void detail::DetachEvents(QWidget* widget);
    void init();
    void paint(const Rect& dirty, QEvent* ev);
    void trackMouse(int kind, const Point& locationInWindow, const Point& location);
    void layoutSubviews();
    void refreshAreas();
    void resized();

    QWidget* widget_ = nullptr;
    QObject* events_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool deleting_ = false;
    bool translatesMask_ = true;
    bool hidden_ = false;
    bool shown_ = false;
    QWidget* lastWindow_ = nullptr;
    std::vector<std::shared_ptr<TrackingArea>> trackingAreas_;
    std::vector<std::pair<int, std::shared_ptr<TrackingArea>>> trackingRects_;
    int nextTag_ = 1;
    std::vector<std::pair<Rect, Cursor>> cursorRects_;
    std::optional<Cursor> lastRectCursor_;
    std::vector<LayoutConstraint> constraints_;
    // While drawRect runs.
    QEvent* paintEvent_ = nullptr;
    std::unique_ptr<QPainter> painter_;
    std::unique_ptr<Graphics> graphics_;
    bool nativePainted_ = false;
};

// Loads the interface file "<nibName>.ui" of a bundle's resource folder (empty: the main bundle's): its
// top-level widget must be of a registered view class. Every view of the file gets awakeFromNib once the
// file is built, in the order they were made. Null when the file is missing or unreadable or its top is
// no view; the caller owns the view.
VELKARO_UI_API View* LoadViewFromNib(const std::string& nibName, const std::string& resourceFolder = "");

// A controller of one view loaded from the interface file named nibName (by convention the controller's
// class name).
class VELKARO_UI_API ViewController : public Object {
public:
    explicit ViewController(std::string nibName, std::string resourceFolder = "");
    ~ViewController() override;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // The view, loaded (loadView, then viewDidLoad) on first use; null when it cannot be loaded.
    View* view();
    bool isViewLoaded() const;
    void setView(View* view);
    const std::string& nibName() const { return nibName_; }

protected:
    // Loads the interface file; a subclass may make its view in code instead (setView).
    virtual void loadView();
    virtual void viewDidLoad() {}

private:
    std::string nibName_;
    std::string resourceFolder_;
    View* view_ = nullptr;
    std::shared_ptr<const bool> viewAlive_;
    bool loading_ = false;
};

}  // namespace appkit
