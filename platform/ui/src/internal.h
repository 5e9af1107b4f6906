#pragma once
// Shared inside the UI layer: the GUI-thread dispatcher that posted messages and cross-thread sends go to.
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <QEvent>
#include <QObject>
#include <QRect>
#include <QString>

#include "velkaro_ui/win_types.h"

class QScrollArea;
class QWidget;
struct xcb_connection_t;

namespace ui::detail {

// Lives on the GUI thread and runs, in order, what other threads hand to it (posted messages, queued and
// waited-for calls). The tasks pass through a queue under a lock of ours and the Qt event is a bare wake-up:
// Qt's own hand-over is ordered by locks the race check cannot see.
class Dispatcher : public QObject {
public:
    static Dispatcher* instance();
    void post(std::function<void()> task);

protected:
    void customEvent(QEvent* e) override;

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
};

// Runs fn on the GUI thread: at once there, else queued and waited for (the deadlock warning of
// SendMessage applies). False, fn not run, when there is no QApplication.
bool RunOnGuiThread(const std::function<void()>& fn);

// The virtual key of a Qt key (Enter, Escape, paging and arrows by name, others as their Qt code).
WPARAM VirtualKey(int qtKey);

// libdbus starts a session bus of its own (X11 autolaunch) when none is announced: only a bus that is
// there is asked (awake.cpp).
bool SessionBusAnnounced();

// A top-level window's place as the program set it (CWnd::MoveWindow, SetWindowPos): a frameless window asked to
// lie partly above the top of the screens is shown as its part below that edge (its children moved up), since
// window managers keep windows from leaving the screen (one keeps a tenth of each in sight), and its rectangle
// still reads as asked.
QRect PlacedRect(const QWidget* window);
void PlaceWindow(QWidget* window, const QRect& rect);

// Gives the keyboard to a top-level window, unless it never takes the focus (WS_EX_NOACTIVATE, WS_EX_TRANSPARENT):
// such a window is shown and raised without being activated, as Win32 does.
void Activate(QWidget* window);

// The handles of the live top-level windows.
std::vector<HWND> TopLevelWindows();

// The primary monitor, in the toolkit's coordinates: on X11 the screen capture's answer (sc_primary_monitor), so
// that a frame drawn round the shared screen marks what is shared; elsewhere Qt's primary screen. The test
// support's size override stands for it (at 0, 0). Empty without a screen.
QRect PrimaryMonitor();
// The work area (GetMonitorInfoW's: the available area cut by the window manager's _NET_WORKAREA) of the monitor
// that holds most of a place on the screen, or of the nearest one; empty without a screen.
QRect WorkAreaOf(const QRect& place);
// Tells the windows of a change of the screens (WM_DISPLAYCHANGE to every top-level window, the AppKit side's
// screen-parameters notification), once per burst of Qt's screen signals. Made with the application.
void WatchScreens();
// Keeps the application's active window that of the X input focus: a window hidden while it had the keyboard and
// shown again at once is active again once it has the focus. Made with the application.
void KeepActivationInStep();

// A window's content larger than its screen scrolls inside area: the control that takes the keyboard (by Tab, a
// click or the program) is scrolled into sight.
void ScrollToTheKeyboard(QScrollArea* area);

// One line of the layer on standard error.
void Log(const std::string& text);

// The user's private folder of the endpoints other processes reach (mode 0700; remote.cpp); empty when it cannot be
// made safely, *problem (when given) then saying which folder and what the user can do.
std::string EndpointFolder(std::string* problem = nullptr);
// Connects to the endpoint socket at path without waiting; -1 when nothing listens there or it is busy (then
// *busy is set). Async-signal-safe.
int ConnectEndpoint(const char* path, bool* busy = nullptr);

// Messages to a window of another process (remote.cpp).
BOOL RemoteIsWindow(HWND hwnd);
BOOL RemotePostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT RemoteSendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Closes the endpoint of a local window that goes away (nothing when it has none).
void CloseEndpoint(HWND local);

// While the UI probe runs (probe.cpp), the texts a widget draws itself are kept, as a user sees them: one
// object around a paint of widget covering dirty (widget coordinates) forgets what was drawn there before,
// and RecordPaintedText keeps a text drawn meanwhile (rect in widget coordinates), RecordPaintedImage the place of
// a picture. All cost nothing without the probe.
class PaintedTextScope {
public:
    PaintedTextScope(QWidget* widget, const QRect& dirty);
    ~PaintedTextScope();
    PaintedTextScope(const PaintedTextScope&) = delete;
    PaintedTextScope& operator=(const PaintedTextScope&) = delete;

private:
    QWidget* previous_;
};
void RecordPaintedText(const QRect& rect, const QString& text);
void RecordPaintedImage(const QRect& rect);

// The atom of an X name (XCB_ATOM_NONE when the server has none and onlyIfExists, or on an error).
uint32_t InternAtom(xcb_connection_t* c, const char* name, bool onlyIfExists);

}  // namespace ui::detail
