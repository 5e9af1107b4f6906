#pragma once
// Tests that drive a desktop program as a user does: the real program as its own process on an Xvfb of the
// test's own, a fresh home and settings pointing at loopback fixtures, what its windows show read through the
// program's UI probe (VELKARO_UI_PROBE), real input through XTest, screenshots of the whole screen, and the
// program's end, threads, children and CPU time read from /proc. A road runs on a bare X server, or on a desktop
// (RoadOptions::desktop: a window manager and a tray host), where what the X server and the window manager say of
// the program's windows can be read too (TopWindow). Link velkaro_testkit_user_road.
#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velkaro::testkit {

class Child;
class FakeAccessServer;
class PulseServer;
struct RoadOptions;
class TempDir;
class TlsTestPki;
class Xvfb;

// ---- What the program shows (the probe's records)

struct UiNode {
    // "window", "widget", "item" (a row of a list), "action" (a menu entry), "painted" (a text the widget drew).
    std::string type;
    std::string id;
    std::string parent;  // "0" for a window
    std::string cls;     // Qt class ("QPushButton", "SkinPictureButton", ...)
    std::string name;    // object name (skin control name, AppKit view name)
    std::string view;    // the AppKit view class, or empty
    int x = 0, y = 0, w = 0, h = 0;  // on the X screen
    std::string flags;
    std::string text;  // what a user reads there (unescaped)

    bool enabled() const { return has('e'); }
    bool focused() const { return has('f'); }
    bool active() const { return has('a'); }
    bool modal() const { return has('m'); }
    bool popup() const { return has('p'); }
    bool selected() const { return has('l'); }
    bool placeholder() const { return has('h'); }
    bool separator() const { return has('s'); }
    // A window of opacity 0: the X server of the tests (no compositor) shows it all the same.
    bool transparent() const { return has('t'); }
    // Checked state of a checkable control; nullopt for one that is not checkable.
    std::optional<bool> checked() const;
    int cx() const { return x + w / 2; }
    int cy() const { return y + h / 2; }
    bool has(char flag) const { return flags.find(flag) != std::string::npos; }
    // One line for messages: type, class, name, geometry, flags and text.
    std::string describe() const;
};

struct UiSnapshot {
    // Front-most window first (open popup, modal widget, active window, others), each followed by its
    // widgets in tree order.
    std::vector<UiNode> nodes;
    bool ok = false;  // false when the probe could not be read

    // The first node with that object name / exactly that text / text containing part; null when none.
    const UiNode* byName(const std::string& name) const;
    const UiNode* byText(const std::string& text) const;
    const UiNode* containing(const std::string& part) const;
    // The first node of that type ("action", "painted", ...) with exactly that text.
    const UiNode* byTypeText(const std::string& type, const std::string& text) const;
    // Every node that pred accepts.
    std::vector<const UiNode*> all(const std::function<bool(const UiNode&)>& pred) const;
    const UiNode* byId(const std::string& id) const;
    // The window a node is in (itself for a window).
    const UiNode* windowOf(const UiNode& node) const;
    // The nodes inside a window (the window itself included).
    std::vector<const UiNode*> inWindow(const UiNode& window) const;
    std::vector<const UiNode*> windows() const;
    // The active modal widget, the open popup menu; null when there is none.
    const UiNode* modal() const;
    const UiNode* popup() const;
    // Every text a user sees, one node per line (for messages).
    std::string dump() const;
};

// Parses the probe's answer (the records without the final "." line).
UiSnapshot ParseSnapshot(const std::string& answer);

// The client side of the program's probe socket. Each call connects anew: the program may not be listening yet.
class UiProbe {
public:
    explicit UiProbe(std::string socketPath) : path_(std::move(socketPath)) {}
    // A snapshot (ok false when the program does not answer within ms).
    UiSnapshot Snapshot(int ms = 10000) const;
    bool Ping(int ms = 10000) const;
    // The program's heap in use in bytes (the probe's "heap"); nullopt when it does not answer within ms.
    std::optional<uint64_t> HeapInUse(int ms = 10000) const;
    const std::string& path() const { return path_; }

private:
    std::string Ask(const std::string& command, const std::string& end, int ms) const;
    std::string path_;
};

// ---- Real input (XTest on the display)

// Keysyms of the keys roads use.
namespace keysym {
constexpr uint32_t Return = 0xff0d, Escape = 0xff1b, Tab = 0xff09, BackSpace = 0xff08, Delete = 0xffff,
                   Home = 0xff50, Left = 0xff51, Up = 0xff52, Right = 0xff53, Down = 0xff54, End = 0xff57,
                   space = 0x20, Shift_L = 0xffe1, Control_L = 0xffe3, Alt_L = 0xffe9, F1 = 0xffbe, F4 = 0xffc1,
                   KP_Enter = 0xff8d;
}  // namespace keysym

class XInput {
public:
    // Not ok() for an empty display name: input never goes to the desktop the test runs in.
    explicit XInput(const std::string& display);
    ~XInput();
    XInput(const XInput&) = delete;
    XInput& operator=(const XInput&) = delete;
    bool ok() const { return conn_ != nullptr; }

    // Each call returns once the X server has carried the events out. A press gives the keyboard focus to the
    // top-level window under the pointer first, as a desktop's window manager does (stamped with the time the
    // pointer came there, so that a program handing it on at once is not refused), unless SetFocusOnPress(false)
    // (a road on a desktop: its window manager gives the focus itself, and a click returns once it has, for a
    // window that takes the focus).
    void SetFocusOnPress(bool on) { focusOnPress_ = on; }
    void Move(int x, int y);
    // Button 1 left, 2 middle, 3 right, 4/5 wheel up/down.
    void Click(int x, int y, int button = 1);
    void DoubleClick(int x, int y);
    void Press(int button);
    void Release(int button);
    // A drag as a hand makes it: the button pressed at (x0, y0), the pointer moved to (x1, y1) in steps (each
    // carried out before the next), then released there.
    void Drag(int x0, int y0, int x1, int y1, int steps = 8, int button = 1);
    // A key by keysym, with modifier keysyms held around it (Shift_L, Control_L, Alt_L).
    void Key(uint32_t sym, const std::vector<uint32_t>& modifiers = {});
    // The two halves of a key, for a key held while the program acts on its press (a person's key comes up
    // a moment after it went down, maybe in another window).
    void KeyDown(uint32_t sym);
    void KeyUp(uint32_t sym);
    // Types UTF-8 text; characters the keyboard lacks are given a spare key code first.
    void Type(const std::string& utf8);
    // The pointer's place on the screen.
    std::pair<int, int> Pointer();

private:
    struct Code {
        uint8_t code = 0;
        bool shift = false;
    };
    Code CodeFor(uint32_t sym);
    void Fake(uint8_t type, uint8_t detail, int x = 0, int y = 0);
    void Sync();
    void LoadMapping();
    // The server's time now, from a property change of the kit's own window.
    uint32_t ServerTime();
    // Moves the pointer, noting the server's time just before: no event the move brings is older.
    void MoveNoted(int x, int y);
    void FocusUnderPointer();
    // On a desktop: after a click, until the window manager has given the focus to the window clicked (when it
    // takes the focus at all).
    void AwaitFocus();

    void* conn_ = nullptr;  // xcb_connection_t
    uint32_t root_ = 0;
    // The kit's window for its time stamps (never mapped).
    uint32_t stamps_ = 0;
    // The server's time just before the pointer last moved (0 before the first move).
    uint32_t moved_ = 0;
    bool focusOnPress_ = true;
    uint8_t minCode_ = 0, maxCode_ = 0;
    int perCode_ = 0;
    std::vector<uint32_t> syms_;
};

// ---- Screenshots

struct ScreenImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // 3 bytes a pixel, rows top down
    // 0xRRGGBB at (x, y).
    uint32_t At(int x, int y) const;
    // The share of pixels of the most common colour (1 for a one-coloured picture).
    double DominantShare() const;
    // The pixels within tolerance of 0xRRGGBB in each of red, green and blue.
    size_t CountNear(uint32_t rgb, int tolerance) const;
};

// The whole screen of the display (empty on failure, and for an empty display name).
ScreenImage GrabScreen(const std::string& display);
// Nothing a user could read: fewer than 0.2 % of the pixels away from the most common colour.
bool LooksBlank(const ScreenImage& image);
// Pictures from grab until one does not look blank or ms have passed; the last one (at once when grab gives an
// empty one). The X server may show a window's picture a moment after the program has told the probe it shows it.
ScreenImage GrabUntilPainted(const std::function<ScreenImage()>& grab, int ms);
bool WritePng(const ScreenImage& image, const std::string& path);
// A window's own picture (its contents as the X server has them, GetImage of the window); empty on failure.
ScreenImage GrabWindow(const std::string& display, uint32_t window);
// The whole screen as an outside tool pictures it: xwd -root, which reads each window of a colormap other than
// the screen's by itself, its XWD file written in folder and read back. Empty when xwd is missing or fails.
ScreenImage GrabScreenWithXwd(const std::string& display, const std::string& folder);
// An XWD file's picture (true or direct colour, 24 or 32 bits a pixel); empty for anything else.
ScreenImage ReadXwd(const std::string& bytes);

// Paints the screen's background (the root window's), which shows wherever no window lies: each area in its
// colour (0xRRGGBB), or a checkerboard of single pixels of it and other (it at the area's top-left), the rest in
// rest. False when the display cannot be reached.
struct PaintedArea {
    int x = 0, y = 0, w = 0, h = 0;
    uint32_t rgb = 0;
    bool checker = false;
    uint32_t other = 0;
};
bool PaintBackground(const std::string& display, const std::vector<PaintedArea>& areas, uint32_t rest = 0);

// The pointer as the X server draws it now (XFixes): its place on the screen, its image (premultiplied ARGB, rows
// top down) and the image's hot spot, the pixel that lies at the place; also of a cursor whose maker has gone, which
// the server gives only to a client in that maker's empty place among its clients (the kit's connections take it).
// nullopt when the display cannot be reached.
struct PointerImage {
    int x = 0, y = 0;
    int width = 0, height = 0, xhot = 0, yhot = 0;
    std::vector<uint32_t> argb;
};
std::optional<PointerImage> PointerImageOf(const std::string& display);

// A default deadline for what a user waits for: the programs run under the sanitizers on a loaded machine,
// where a start alone has taken tens of seconds.
constexpr int kRoadWaitMs = 90000;

// A log's text without the loggers' own stamps (times, process and thread ids): what the program wrote.
std::string WithoutLogStamps(const std::string& text);
// Where typed stands in text whole, not within a longer run of letters and digits (a pointer or an id a logger
// printed may hold the same digits); std::string::npos where it does not.
size_t FindTyped(const std::string& text, const std::string& typed);

// ---- A desktop: a window manager and a tray host on the road's X server

// The desktops a road runs on: openbox with trayer (a tray host alone along the bottom edge), icewm (its own
// taskbar left off) with tint2 (a panel along the bottom edge that holds a taskbar and the tray), or xfwm4 with
// xfce4-panel (a taskbar and the tray along the bottom edge, with a session bus of the desktop's own for their
// settings).
enum class DesktopKind { openbox, icewm, xfwm4 };

// Whether roads run on a desktop when their options do not say: VELKARO_ROAD_DESKTOP is "1" or "openbox"
// (openbox), "icewm" or "xfwm4".
bool DesktopFromEnvironment();
// Which one: icewm for "icewm", xfwm4 for "xfwm4", else openbox.
DesktopKind DesktopKindFromEnvironment();
// "openbox", "icewm" or "xfwm4".
const char* DesktopName(DesktopKind kind);

// A window manager and a panel that hosts the system tray on a display (DesktopKind), stopped with the object.
// Each is waited for until it serves: the window manager once the root's _NET_SUPPORTING_WM_CHECK names its
// check window and it frames a new window, the panel once the tray selection _NET_SYSTEM_TRAY_S0 has an owner
// and the panel lies along the bottom edge.
class Desktop {
public:
    // Their settings and caches go under dir.
    Desktop(const std::string& display, const std::string& dir, int ms = 30000,
            DesktopKind kind = DesktopKind::openbox);
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;
    // Whether the window manager and the panel of kind are installed.
    static bool available(DesktopKind kind = DesktopKind::openbox);
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    DesktopKind kind() const { return kind_; }
    pid_t windowManagerPid() const;
    // The panel's (trayer's or tint2's).
    pid_t trayPid() const;
    // The panel's height along the bottom edge.
    static constexpr int kPanelHeight = 32;

private:
    DesktopKind kind_;
    std::unique_ptr<Child> bus_;
    std::string busDir_;  // the bus's socket's folder, removed with the object
    std::unique_ptr<Child> wm_;
    std::unique_ptr<Child> tray_;
    std::string error_;
};

// A rectangle on the screen.
struct ScreenRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
    bool empty() const { return w <= 0 || h <= 0; }
    int cx() const { return x + w / 2; }
    int cy() const { return y + h / 2; }
    bool operator==(const ScreenRect&) const = default;
};

// Empty when a picture of the whole screen shows at rect what a window's own picture shows, but for at most
// allowed pixels (a caret that blinks between the two); else how many differ, and the first.
std::string PictureDifference(const ScreenImage& screen, const ScreenRect& at, const ScreenImage& own, size_t allowed);

// What the X server and the window manager say of one top-level window.
struct TopWindow {
    uint32_t id = 0;     // the client's window
    uint32_t frame = 0;  // the window manager's frame around it; id itself when it has none
    pid_t pid = 0;       // _NET_WM_PID (0 when unset)
    bool overrideRedirect = false;  // placed by the program itself, never handed to a window manager
    bool managed = false;           // framed by a window manager (reparented, WM_STATE set)
    bool viewable = false;          // mapped, and so is its frame
    bool iconic = false;            // minimised: WM_STATE says IconicState, or _NET_WM_STATE_HIDDEN
    uint32_t transientFor = 0;      // WM_TRANSIENT_FOR (0 when unset)
    std::string wmName;             // WM_NAME
    std::string netName;            // _NET_WM_NAME
    std::string wmClass;            // WM_CLASS's class part
    std::vector<std::string> state;           // _NET_WM_STATE: "_NET_WM_STATE_MODAL", "_NET_WM_STATE_ABOVE", ...
    std::vector<std::string> types;           // _NET_WM_WINDOW_TYPE
    std::vector<std::string> allowedActions;  // _NET_WM_ALLOWED_ACTIONS as the window manager sets them
    std::vector<std::string> protocols;       // WM_PROTOCOLS ("WM_DELETE_WINDOW", "WM_TAKE_FOCUS")
    bool acceptsFocus = true;                 // WM_HINTS' input field (true when the hints do not say)
    ScreenRect geometry;                      // the client window on the screen
    ScreenRect frameGeometry;                 // its frame on the screen (the geometry when it has none)
    // _NET_FRAME_EXTENTS (left, right, top, bottom) as the window manager says; all 0 when it does not.
    int extents[4] = {0, 0, 0, 0};
    bool inputShapeEmpty = false;     // no pixel takes the pointer: clicks go to what is beneath
    bool boundingShaped = false;      // shaped: only boundingShape shows
    std::vector<ScreenRect> boundingShape;  // the rectangles that show, on the screen (when shaped)

    bool hasState(const std::string& atom) const;
    bool modal() const { return hasState("_NET_WM_STATE_MODAL"); }
    bool above() const { return hasState("_NET_WM_STATE_ABOVE"); }
    bool allows(const std::string& action) const;  // "_NET_WM_ACTION_MINIMIZE", ...
    bool decorated() const { return extents[0] + extents[1] + extents[2] + extents[3] > 0; }
    // _NET_WM_NAME, else WM_NAME.
    std::string title() const { return netName.empty() ? wmName : netName; }
    // Whether the shape (or the whole window when unshaped) shows the point.
    bool showsAt(int x, int y) const;
    // One line for messages.
    std::string describe() const;
};

// What a client of the display sees of its desktop, over a connection of its own.
class XDesktop {
public:
    // Not ok() for an empty display name (never the desktop the test runs in).
    explicit XDesktop(const std::string& display);
    ~XDesktop();
    XDesktop(const XDesktop&) = delete;
    XDesktop& operator=(const XDesktop&) = delete;
    bool ok() const { return conn_ != nullptr; }

    // The top-level windows from the bottom of the stack to its top: override-redirect ones, the clients inside
    // the window manager's frames, and without a window manager every child of the root (the window manager's
    // own windows left out).
    std::vector<TopWindow> TopWindows();
    // One of them by its client window; nullopt when it is not a top-level window.
    std::optional<TopWindow> Window(uint32_t id);
    // The top-level window that holds the keyboard focus; nullopt when the focus is on none (or on the root).
    std::optional<TopWindow> Focused();
    // The window manager's name (its check window's _NET_WM_NAME); empty when none runs.
    std::string WindowManager();
    // The top-level window the pointer would land on at (x, y): the top-most viewable one whose input shape holds it.
    std::optional<TopWindow> TopAt(int x, int y);
    // The child of the root there, whatever it is (0 for none): what TopAt starts from.
    uint32_t RootChildAt(int x, int y);
    // Asks the window to close as a window manager's close box does: a WM_DELETE_WINDOW message to it. False when
    // it does not take that request.
    bool SendDeleteWindow(uint32_t id);
    // The place in the tray host of an icon that the process pid docked there; nullopt when it has none.
    std::optional<ScreenRect> TrayIcon(pid_t pid);
    // The windows a taskbar lists, in the window manager's order (_NET_CLIENT_LIST): each managed client but
    // those that ask to be left out (_NET_WM_STATE_SKIP_TASKBAR), docks, desktops, toolbars, menus, splashes and
    // those transient for a window listed already (as tint2 chooses). Empty without a window manager.
    std::vector<TopWindow> TaskbarWindows();
    // The work area of the first desktop (_NET_WORKAREA): the screen less the panels; nullopt when unset.
    std::optional<ScreenRect> WorkArea();

private:
    uint32_t Atom(const std::string& name);
    std::string AtomName(uint32_t atom);
    std::optional<TopWindow> Facts(uint32_t client, uint32_t frame);
    void* conn_ = nullptr;  // xcb_connection_t
    uint32_t root_ = 0;
};

// A plain top-level window of the test's own on a display (a window manager frames it like any other), painted
// in one colour, that hears the clicks and keys it gets: the window a road puts under another to see where input
// lands. Destroyed with the object.
class RecordingWindow {
public:
    RecordingWindow(const std::string& display, const ScreenRect& place, uint32_t rgb = 0x2E8B57,
                    const std::string& title = "road window");
    ~RecordingWindow();
    RecordingWindow(const RecordingWindow&) = delete;
    RecordingWindow& operator=(const RecordingWindow&) = delete;
    bool ok() const { return conn_ != nullptr && id_ != 0; }
    uint32_t id() const { return id_; }
    // Waits until it is viewable (a window manager maps it a moment after it asked).
    bool WaitShown(int ms = kRoadWaitMs);
    // Puts it above the other windows (through the window manager when one runs).
    void Raise();
    // The clicks (button presses) and key presses it got so far; Wait* until there are at least n.
    int clicks();
    int keys();
    bool WaitClicks(int n, int ms = kRoadWaitMs);
    bool WaitKeys(int n, int ms = kRoadWaitMs);

private:
    void Read(int ms);
    void* conn_ = nullptr;  // xcb_connection_t
    uint32_t id_ = 0;
    uint32_t root_ = 0;
    bool viewable_ = false;
    int clicks_ = 0, keys_ = 0;
};

// ---- The terminal's pictures of a share

// A PNG file (empty on failure).
ScreenImage ReadPng(const std::string& path);
// The colour of the frame the programs draw round the shared screen.
constexpr uint32_t kSharingFrameRgb = 0xF39F3B;
// Why a picture the terminal decoded does not show the desktop: blank or of one colour, mostly black, or with a
// line of the sharing frame's colour along an edge (within the encoder's loss); empty when it shows the desktop.
std::string SharedPictureFault(const ScreenImage& picture);
// Why the part at patch of a picture the terminal decoded, of a background painted as a checkerboard of red and blue
// single pixels (PaintBackground), does not show the colour the capture's conversion gives it: with averaged, each
// 2 x 2 block's colour the mean of its pixels (purple, red as strong as blue); otherwise the colour of one pixel of
// each block (red, the top-left one's). Empty when it does.
std::string FineColourFault(const ScreenImage& picture, const ScreenRect& patch, bool averaged);
// The decoded pictures in a folder (fake_terminal_share's frames, frame-<number>.png), in the order they were kept.
// The terminal may remove older ones as it keeps newer ones (--latest): a road names pictures by their numbers.
std::vector<std::string> SharedPictures(const std::string& folder);
// The number the next picture kept in the folder will have: the pictures from it on are those decoded from now on.
size_t PicturesSoFar(const std::string& folder);
// Waits until at least count pictures numbered from skip on are in the folder; then the first of those count that
// fault (SharedPictureFault unless given) finds at fault, as "<file>: <fault>", or empty when none is. A time-out
// says so.
std::string SharedPicturesFault(const std::string& folder, size_t skip, size_t count, int ms,
                                const std::function<std::string(const ScreenImage&)>& fault = SharedPictureFault);
// Waits for a picture numbered from skip on that fault finds nothing in: its number, or -1 after ms, with the fault
// of the last picture looked at in *last (when given).
int FirstSharedPictureWithout(const std::string& folder, size_t skip,
                              const std::function<std::string(const ScreenImage&)>& fault, int ms, std::string* last);
// During a share of the road's screen: the background painted as a checkerboard of red and blue single pixels; then
// the first picture the terminal decodes into frames from then on whose part beside the program's windows shows the
// colour the capture's conversion gives it (FineColourFault). Empty when one comes within ms, else the last
// picture's fault.
class UserRoad;
std::string SharedFineColourFault(UserRoad& road, const std::string& frames, bool averaged, int ms = kRoadWaitMs);
// Why a picture the terminal decoded is not one of the monitor at rect painted with areas (PaintBackground, in the
// screen's coordinates): not of the monitor's size, an area that lies on the monitor not in its colour at its
// middle, or a pixel of absent's colour (another monitor's, none of it on this one). Empty when it is one.
std::string MonitorPictureFault(const ScreenImage& picture, const ScreenRect& rect, const std::vector<PaintedArea>& areas,
                                uint32_t absent);

// A desktop of two monitors side by side for the roads of a share: the left one in four upright bands of colour, the
// right one in a colour of its own that no picture of the left one may hold.
struct TwoMonitorDesktop {
    static constexpr int kWidth = 1280, kHeight = 720;
    static constexpr uint32_t kRightColour = 0xD020D0;
    static constexpr uint32_t kBandColours[4] = {0x3050E0, 0x30C040, 0xC03030, 0xE0D030};
    ScreenRect left{0, 0, kWidth, kHeight};
    ScreenRect right{kWidth, 0, kWidth, kHeight};

    // The road's screen of both (left first), the one at primary marked primary.
    void Apply(RoadOptions& options, size_t primary) const;
    std::vector<PaintedArea> Areas() const;
    // The colour of the band at x of the screen, on the left monitor.
    uint32_t BandAt(int x) const { return kBandColours[std::clamp((x - left.x) * 4 / left.w, 0, 3)]; }
    bool Paint(const std::string& display) const { return PaintBackground(display, Areas()); }
    // Why a decoded picture is not one of the left monitor alone (MonitorPictureFault), or not one of the right one
    // alone: of its size, in its colour near its far edge (beside the program's window), with no band of the left
    // one. Empty when it is.
    std::string LeftFault(const ScreenImage& picture) const;
    std::string RightFault(const ScreenImage& picture) const;
};

// Of the pointer image's pixels that stand out from background, the share that stand out in the picture too (a
// picture of the monitor at rect) where the image lies when the pointer is at (x, y) of the screen: about 1 where the
// picture shows the pointer there, about 0 where it does not. -1 when no such pixel lies in the picture.
double PointerShownShare(const ScreenImage& picture, const ScreenRect& rect, const PointerImage& pointer, int x, int y,
                         uint32_t background);
// A pointer whose image the test cannot read (the X server refuses the image of a cursor whose maker has left): of
// the picture's pixels round where a pointer at (x, y) of the screen lies (32 pixels each way), those that stand out
// from background as a cursor's black and white do. 0 where no pointer is.
size_t PointerMarkPixels(const ScreenImage& picture, const ScreenRect& rect, int x, int y, uint32_t background);

// ---- The program under test

// The settings a road writes into the program's VKConfig.ini before it starts.
struct RoadSettings {
    // Where the search goes and the terminal's ports (fake_terminal_share prints them).
    std::string broadcastAddress = "127.0.0.1";
    int groupPort = 0;  // 0: left to the program
    int httpsPort = 0;
    int tcpPort = 0;
    // The access server; empty address: the road's own loopback fixture.
    std::string accessAddress;
    int accessPort = 0;
    // Lines added as they are ("[SYSTEM]\nclose-button-action=0\n").
    std::string extra;
};

struct RoadOptions {
    // The program's file name in <build>/out ("velkaro-win", "velkaro-mac").
    std::string program;
    std::vector<std::string> args;
    RoadSettings settings;
    // "NAME=value" added to (or "NAME" removed from) the program's environment.
    std::vector<std::string> env;
    // The program's locale (LC_ALL and LANG).
    std::string locale = "en_US.UTF-8";
    int screenWidth = 1280;
    int screenHeight = 800;
    // The screen's monitors as a user sets them (xrandr --setmonitor), in its pixels, the one at primaryMonitor
    // marked primary; none: the server's own, the whole screen. The screen's size above holds them.
    std::vector<ScreenRect> monitors;
    size_t primaryMonitor = 0;
    // Start the loopback access server fixture (the settings point at it unless they name another).
    bool accessServer = true;
    // Run on a desktop: a window manager and a tray host on the road's Xvfb (Desktop), the focus left to the
    // window manager. VELKARO_ROAD_DESKTOP=1 (or icewm) makes it the default, so every road also runs that way.
    bool desktop = DesktopFromEnvironment();
    // Which desktop (VELKARO_ROAD_DESKTOP=icewm: icewm and tint2; =xfwm4: xfwm4 and xfce4-panel).
    DesktopKind desktopKind = DesktopKindFromEnvironment();
    // The program runs from a folder it cannot write to, as an installed one does for every user: its folder and
    // the build's output folder (where its libraries and the crash reporter lie) are read-only for it, root
    // included (CanMakeReadOnlyFolders says whether this test can have that).
    bool readOnlyProgram = false;
};

// The environment under which a fatal signal sent to the program takes the program's own road (its crash handler,
// else the signal's end), not a sanitizer's report: the sanitizers' options with handle_segv=0 added.
std::vector<std::string> FatalSignalsToTheProgram();

// One road: the temporary folder, the Xvfb, the access server fixture, the program folder and home, the
// program, its probe, the input and the screenshots. Everything ends with the object (the program killed
// if still running).
class UserRoad {
public:
    explicit UserRoad(RoadOptions options);
    ~UserRoad();
    UserRoad(const UserRoad&) = delete;
    UserRoad& operator=(const UserRoad&) = delete;

    // Starts Xvfb (once) and the program, and waits until its probe answers; false with error() set.
    // A second start after the first has ended is a new start of the program (a fresh probe socket).
    bool Start(int ms = kRoadWaitMs);
    // Lays out the road's folders (program folder, home with the settings) without starting anything, as Start
    // does first: for a test that changes them before the start. False with error() set.
    bool Prepare();
    const std::string& error() const { return error_; }
    // Starts another instance beside the running one (same folder, home and display) and waits for its end:
    // its exit status (-1, and a failure, when it still runs after ms).
    int RunAnother(int ms = kRoadWaitMs);

    // What the program shows now.
    UiSnapshot Snapshot() const;
    // The program's heap in use in bytes, as its probe tells it; nullopt when it does not answer.
    std::optional<uint64_t> HeapInUse() const;
    // Polls the probe until pred holds; the snapshot that satisfied it. On time-out a GoogleTest failure
    // naming what (with the last snapshot, and a screenshot NN-failed.png) and nullopt.
    std::optional<UiSnapshot> WaitFor(const std::string& what, const std::function<bool(const UiSnapshot&)>& pred,
                                      int ms = kRoadWaitMs);
    // Shortcuts: a node by object name / exact text / text part, once it is there (enabled, for Enabled).
    std::optional<UiNode> WaitName(const std::string& name, int ms = kRoadWaitMs);
    std::optional<UiNode> WaitText(const std::string& text, int ms = kRoadWaitMs);
    std::optional<UiNode> WaitContaining(const std::string& part, int ms = kRoadWaitMs);
    std::optional<UiNode> WaitEnabledName(const std::string& name, int ms = kRoadWaitMs);
    // A node by object name, enabled and at the same place in two looks in a row: where pages slide in, a click
    // lands where the control has come to rest.
    std::optional<UiNode> WaitSteadyName(const std::string& name, int ms = kRoadWaitMs);
    // Waits until no node has that object name / text.
    bool WaitGoneName(const std::string& name, int ms = kRoadWaitMs);
    bool WaitGoneText(const std::string& text, int ms = kRoadWaitMs);

    // Real input at a node's centre, or at a point of the screen. On a desktop a node is aimed at once its window
    // is where the window manager put it and the node stays put (a few seconds at most).
    void Click(const UiNode& node, int button = 1);
    void DoubleClick(const UiNode& node);
    void Move(const UiNode& node);
    void ClickAt(int x, int y, int button = 1);
    void Key(uint32_t sym, const std::vector<uint32_t>& modifiers = {});
    // A key pressed, then released once pressed holds (or at once when it never does): where the press
    // closes a window, the release goes wherever the keyboard went.
    void KeyHeldUntil(uint32_t sym, const std::string& what, const std::function<bool(const UiSnapshot&)>& pressed,
                      int ms = kRoadWaitMs);
    void Type(const std::string& utf8);
    // A drag from a point by (dx, dy): press, moves, release.
    void Drag(int x, int y, int dx, int dy);
    XInput& input();

    // ---- On a desktop (and without one where it applies)

    // Whether the road runs with a window manager and a tray host, and which.
    bool desktop() const { return desktop_ != nullptr; }
    bool icewm() const { return desktop_ != nullptr && desktop_->kind() == DesktopKind::icewm; }
    // The windows of the program that a taskbar lists (XDesktop::TaskbarWindows).
    std::vector<TopWindow> TaskbarWindows() const;
    // The display's top-level windows, bottom to top (XDesktop::TopWindows); the program's own (_NET_WM_PID).
    std::vector<TopWindow> TopWindows() const;
    std::vector<TopWindow> ProgramWindows() const;
    // The X window of a window the probe shows: the program's viewable top-level window of its place and size.
    std::optional<TopWindow> XWindowOf(const UiNode& window) const;
    // The top-level window that holds the keyboard focus (the active one); nullopt for none.
    std::optional<TopWindow> ActiveWindow() const;
    // Polls until the program's windows satisfy pred; the last list. On time-out a failure naming what.
    std::optional<std::vector<TopWindow>> WaitWindows(const std::string& what,
                                                      const std::function<bool(const std::vector<TopWindow>&)>& pred,
                                                      int ms = kRoadWaitMs);
    // Closing as the user does through the window manager: Alt+F4 pressed (the window manager closes the active
    // window; without one the program alone sees the key), and its close request (WM_DELETE_WINDOW) sent.
    void PressAltF4();
    bool SendDeleteWindow(const TopWindow& window);
    // Whether a window of the program that lies over the screen's left edge (a frame round the screen) lets the
    // user's input through: a window of the test's own is put under that edge at height y and raised over the
    // others; overlay must come back above it and show there in the frame's colour (kSharingFrameRgb), a click on
    // the edge and a key after it must reach that window, and the focus never rest on overlay. Empty when all
    // holds, else what did not. The picture "<step>" is saved meanwhile.
    std::string InputGoesThrough(const TopWindow& overlay, int y, const std::string& step);
    // Empty once both pictures of the whole screen, the X server's (GetImage of the root, as the screen capture
    // and Screenshot take it) and an outside tool's (xwd -root), show the top-level window of the probe's node
    // window where it lies as its own picture does, within ms; else where they differ the last time. The xwd
    // picture is saved as the picture "<step>".
    std::string ShownInPicturesOfTheScreen(const UiNode& window, const std::string& step, int ms = kRoadWaitMs);
    // Marks another of the options' monitors primary, as a user does with xrandr; false (error() set) when xrandr
    // refused.
    bool MakePrimaryMonitor(size_t index);
    // The program's icon in the tray host, once it is docked there (a failure after ms); a click on it.
    std::optional<ScreenRect> TrayIcon(int ms = kRoadWaitMs);
    bool ClickTrayIcon(int button = 1, int ms = kRoadWaitMs);

    // Saves the whole screen as <build>/screenshots/road-<short name>/<Suite.Test>/NN-<step>.png
    // (road-<short name>-desktop for a road on openbox, road-<short name>-icewm on icewm, -xfwm4 on xfwm4; NN counts this road's
    // pictures from 01) once it is painted, and fails the test when the picture is still blank or one-coloured
    // after ms. The picture, for pixel checks.
    ScreenImage Screenshot(const std::string& step, int ms = kRoadWaitMs);
    std::string screenshotDir() const;

    // The program's end: its exit status within ms (-1 when it is still running: a failure then lists its
    // threads; 128 + signal when a signal ended it).
    int WaitExit(int ms = kRoadWaitMs);
    // The system's request to end (SIGTERM, SIGINT, SIGHUP) sent to the program, and its end as WaitExit gives it;
    // how long that took is recorded as the test's property "msFromThe<SIGNAL>ToTheEnd".
    int EndBySignal(int signal, int ms = kRoadWaitMs);
    // The road's display goes away under the program (its X server ended, the desktop's programs with it), and the
    // program's end as WaitExit gives it; the toolkit ends the program from inside its loop, so it need not return
    // from main, but no thread of its may run on through the statics' teardown.
    int EndTheDisplay(int ms = kRoadWaitMs);
    bool running() const;
    pid_t pid() const;
    // Processes of the program still there (its process group, and what it started in another group, handed to
    // the test when the program ended): none should be left after its end. Each as "pid name".
    std::vector<std::string> Leftovers() const;
    // Waits until none is left (a helper may take a moment to see the program gone); those still there after ms.
    std::vector<std::string> WaitNoLeftovers(int ms = kRoadWaitMs) const;
    // The program's threads now, "tid name" each.
    std::vector<std::string> Threads() const;
    // The threads still there at the very end of the program's last exit, after its statics and libraries were
    // torn down ("tid name" each, the main thread among them); nullopt while it runs or when it ended without that
    // teardown (a signal, _exit). WaitExit fails the test when a normal exit left any but the main thread, at
    // the end or when main returned (where only a few threads that their library ends at exit may remain).
    std::optional<std::vector<std::string>> ThreadsAtExit() const;
    // CPU seconds (user + system) the program has used so far; -1 when it is not running.
    double CpuSeconds() const;
    // The share of one core the program used over the next seconds (waits that long: the measure is the
    // interval itself); -1 when it ended meanwhile.
    double CpuShareOver(double seconds);
    // What the program wrote on standard output and error so far.
    std::string Output();

    // What the program keeps of the user's that others could reach: every folder not 0700 and every file not 0600
    // ("<path> <mode>") in its data folder, its settings folder ($XDG_CONFIG_HOME/<program>) and its runtime
    // folders. A road that ends with the program's own exit checks it (~UserRoad).
    std::vector<std::string> NotPrivate() const;
    // What appeared beside the program since the road began: new entries of the program's folder and of the
    // build's output folder ("<path>").
    std::vector<std::string> NewBesideTheProgram() const;
    // The sockets in the program's runtime folder (XDG_RUNTIME_DIR and what lies below it) on which nothing listens
    // ("<path>"): what a process that ended without closing them left behind.
    std::vector<std::string> SocketsNobodyListensOn() const;
    // The runtime folder the road gives the program (its XDG_RUNTIME_DIR).
    std::string runtimeDir() const;

    // Folders and files of the road.
    const std::string& display() const;
    std::string home() const;          // HOME of the program
    std::string supportDir() const;    // $XDG_DATA_HOME/<program>: VKConfig.ini and the program's log/
    std::string programDir() const;    // the program's own folder
    std::string tempDir() const;       // the road's temporary folder, for fixtures' files
    FakeAccessServer* accessServer();  // null when not started
    const RoadOptions& options() const { return options_; }

private:
    void WriteSettings();
    std::string ShortName() const;
    std::vector<std::string> Environment(const std::string& probePath, const std::string& recordFile) const;
    std::unique_ptr<Child> Launch(const std::string& probePath, const std::string& outputFile,
                                  const std::string& recordFile);
    std::string RecordFile(int start) const;
    std::optional<std::vector<std::string>> ThreadsAtExitOf(int start) const;
    // A failure naming every thread but the main one that the start's exit with status left, at main's return (but
    // those their library ends at exit) and at the end.
    void ExpectNoThreadAtExit(int status, int start, const std::string& who) const;
    // The node as it is now, once settled on a desktop (Click).
    UiNode Settled(const UiNode& node);
    // Saves the screen (grab's picture, when given) as the next picture; check: fail the test on a blank one.
    ScreenImage SaveScreen(const std::string& step, bool check, int ms = 0,
                           const std::function<ScreenImage()>& grab = {});

    RoadOptions options_;
    std::string error_;
    std::unique_ptr<TempDir> temp_;
    std::unique_ptr<Xvfb> xvfb_;
    std::unique_ptr<Desktop> desktop_;
    std::unique_ptr<TlsTestPki> pki_;
    std::unique_ptr<FakeAccessServer> access_;
    std::unique_ptr<Child> program_;
    std::unique_ptr<XInput> input_;
    bool displayEnded_ = false;
    std::unique_ptr<UiProbe> probe_;
    std::vector<pid_t> before_;  // the test's children before the program started
    std::set<pid_t> pgids_;      // the process groups of the program's starts
    std::string probeBase_;      // probe sockets are <base>-<start>.sock
    std::string probeDir_;       // a folder of the system's made for them, when the test's is too deep
    std::string folder_;
    std::set<std::string> beside_;  // the entries of the program's folder and the output folder at the start
    bool prepared_ = false;
    int shots_ = 0;
    int starts_ = 0;
    int programStart_ = 0;  // the start of program_
    int checkedExit_ = 0;   // the start whose end WaitExit looked at
    std::map<int, pid_t> startPid_;
};

// The fake terminal program of the demonstration (fake_terminal_share in the tests folder) on a loopback
// address, with its frames and work folders made under dir; its ports once it listens.
class ShareTerminal {
public:
    ShareTerminal(const std::string& dir, const std::string& address = "127.0.0.2",
                  const std::vector<std::string>& args = {}, const std::vector<std::string>& env = {});
    ~ShareTerminal();
    bool ok() const { return discovery > 0; }
    int discovery = 0, https = 0, control = 0;
    // Its access server, which answers every projection code with this terminal and a temporary key.
    int access = 0;
    std::string frames;  // the folder of decoded pictures
    // The settings that point a program at it (broadcast address and ports).
    RoadSettings Settings() const;
    // The same with its access server in place of the road's own, as the by-hand settings have it.
    RoadSettings SettingsWithItsAccessServer() const;
    Child& child() { return *child_; }
    // Started with --sound: waits for its next line holding text ("sound heard:", "share stopped:") and expects it
    // to tell of sound taken as it was sent (packets, none malformed or repeated) that holds a tone of hz. The line
    // (recorded as the test's property text), "" with a failure when none came within ms.
    std::string ExpectTone(const std::string& text, double hz, int ms = kRoadWaitMs);
    // Whether its output holds at least times lines holding text within ms (in whatever order they come with
    // other lines: each program start of a road adds its own).
    bool Told(const std::string& text, int times, int ms = kRoadWaitMs);

private:
    std::string address_;
    std::unique_ptr<Child> child_;
};

// ---- Memory over many connections

// The least-squares slope of values over their index (the change per step); 0 for fewer than two.
double LeastSquaresSlope(const std::vector<double>& values);

// The program's memory over the cycles of RunCycles: what it held after each, and how it grew past the warm-up.
struct CycleMemory {
    int warmup = 0;
    std::vector<double> heap;    // heap in use after each cycle, in bytes, the warm-up's first
    std::vector<double> rss;     // the resident size after each cycle, in bytes
    std::vector<long long> ms;   // each cycle's time
    // Over the cycles after the warm-up: the least-squares slopes in bytes per cycle, and the heap's scatter
    // round its line (the residuals' standard deviation), in bytes.
    double heapSlope = 0, rssSlope = 0, heapScatter = 0;
    bool complete = false;  // every cycle ran through and was read
    // The figures, on one line.
    std::string Summary() const;
};

// Runs warmup + cycles whole roads through the program's window, cycle(n) being the n-th from 1 (back where it
// started when it returns; a fatal failure in it ends the run), and reads the program's heap in use (its probe) and
// resident size after each, printing each cycle's figures as it goes. The slopes are recorded as the test's
// properties.
CycleMemory RunCycles(UserRoad& road, int warmup, int cycles, const std::function<void(int)>& cycle);

// A long day in one run: kHeapCycles whole roads after kHeapWarmUp (the caches of the client and of its message
// layer fill over the first dozen or so), and the heap in use must not grow by kMaxHeapBytesPerCycle or more a
// cycle over them (a settled program's slope stays within about 1.5 KB a cycle, its scatter round the line some
// 20 KB; a connection's dialogs kept for ever come to some 100 KB a cycle). Nor may the resident size, which also
// holds what the allocator keeps of what was freed: it grows by less than kMaxResidentGrowthBytes from the end of
// the warm-up to the last cycle, and its slope stays under kMaxResidentBytesPerCycle (that growth over 180 cycles,
// the goal of a day of 200 connections; the allocator's arenas left to themselves keep some 100 KB a cycle).
// Fails the test otherwise; the figures. VELKARO_ROAD_CYCLES asks for that many cycles instead (a longer day by
// hand).
inline constexpr int kHeapWarmUp = 20;
inline constexpr int kHeapCycles = 100;
inline constexpr double kMaxHeapBytesPerCycle = 5 * 1024;
inline constexpr double kMaxResidentGrowthBytes = 10 * 1024 * 1024;
inline constexpr double kMaxResidentBytesPerCycle = kMaxResidentGrowthBytes / 180;
CycleMemory ExpectFlatHeap(UserRoad& road, const std::function<void(int)>& cycle);
// Why a long day's road does not run in this build or variant (null when it does): the sanitizers' allocators and
// the desktop variant would make it long and tell nothing more.
const char* FlatHeapSkipReason();

// When the share's sound began as the terminal heard it, in seconds after its first picture came: the first sound
// packet's arrival and the first picture's (the "share stopped:" line of a terminal started with --sound tells both)
// and, within the sound the terminal kept in wav, the end of its leading silence as sox finds it. nullopt, with
// why, when the line tells no arrivals or sox cannot read the file.
std::optional<double> SoundStartAfterFirstPicture(const std::string& stoppedLine, const std::string& wav,
                                                  std::string* why);

// A sound server of the test's own where pulseaudio is installed (a failure when it cannot start), else none: for
// a road that goes its way with or without one, and shows more with it.
std::unique_ptr<PulseServer> PulseServerWhereInstalled();

// The sound path at rest after step (a share's stop, a disconnect): within ms no record stream of the program is
// left on the sound server, and over the next seconds it takes under maxShare of one core (its own CPU time, so
// that a loaded machine does not count against it). Failures name the step and the program's threads.
void ExpectSoundAtRest(UserRoad& road, const PulseServer& pulse, const std::string& step, double seconds = 10,
                       double maxShare = 0.01, int ms = kRoadWaitMs);

}  // namespace velkaro::testkit
