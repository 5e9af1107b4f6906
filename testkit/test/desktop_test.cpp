// The road kit's desktop on an Xvfb of the test's own: openbox and trayer, icewm and tint2 started and stopped,
// what it tells of top-level windows with and without the window manager, what a taskbar lists, the active window, a
// close as the user asks it, a drag, an icon in the tray, and the check of a terminal's pictures.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "testkit/tempdir.h"
#include "testkit/timing.h"
#include "testkit/user_road.h"
#include "testkit/xvfb.h"
#include "x11_input_window.h"

namespace velkaro::testkit {
namespace {

// A client of the test's display that makes windows as a program does, and hears what is asked of them.
class Client {
public:
    explicit Client(const std::string& display) : conn_(xcb_connect(display.c_str(), nullptr)) {
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    }
    ~Client() { xcb_disconnect(conn_); }
    bool ok() const { return xcb_connection_has_error(conn_) == 0; }
    xcb_atom_t Atom(const char* name) {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(conn_, xcb_intern_atom(conn_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }
    xcb_window_t Make(int x, int y, int w, int h, bool overrideRedirect, uint32_t rgb = 0x336699) {
        const xcb_window_t id = xcb_generate_id(conn_);
        const uint32_t events = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_FOCUS_CHANGE;
        const uint32_t values[] = {rgb, overrideRedirect ? 1u : 0u, events};
        xcb_create_window(conn_, XCB_COPY_FROM_PARENT, id, screen_->root, static_cast<int16_t>(x), static_cast<int16_t>(y),
                          static_cast<uint16_t>(w), static_cast<uint16_t>(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen_->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        const uint32_t pid = static_cast<uint32_t>(getpid());
        Set(id, Atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, &pid, 1);
        const xcb_atom_t protocols[] = {Atom("WM_DELETE_WINDOW")};
        Set(id, Atom("WM_PROTOCOLS"), XCB_ATOM_ATOM, 32, protocols, 1);
        return id;
    }
    void Set(xcb_window_t w, xcb_atom_t property, xcb_atom_t type, uint8_t format, const void* data, uint32_t n) {
        xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, w, property, type, format, n, data);
    }
    void Name(xcb_window_t w, const std::string& wm, const std::string& net) {
        Set(w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, wm.data(), static_cast<uint32_t>(wm.size()));
        Set(w, Atom("_NET_WM_NAME"), Atom("UTF8_STRING"), 8, net.data(), static_cast<uint32_t>(net.size()));
        const char cls[] = "kit\0Kit";
        Set(w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, cls, sizeof cls);
    }
    void Map(xcb_window_t w) { xcb_map_window(conn_, w); }
    // Only the rectangles show; none takes the pointer.
    void Band(xcb_window_t w, const std::vector<xcb_rectangle_t>& rects) {
        xcb_shape_rectangles(conn_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, w, 0, 0,
                             static_cast<uint32_t>(rects.size()), rects.data());
        xcb_shape_rectangles(conn_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, w, 0, 0, 0, nullptr);
    }
    void Sync() { std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr)); }
    // The next event of that type for w within ms (its response type masked); false when none came.
    bool Heard(uint8_t type, xcb_window_t w, int ms, xcb_generic_event_t* copy = nullptr) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            xcb_flush(conn_);
            while (xcb_generic_event_t* e = xcb_poll_for_event(conn_)) {
                const uint8_t t = e->response_type & 0x7f;
                bool mine = false;
                if (t == XCB_BUTTON_PRESS) mine = reinterpret_cast<xcb_button_press_event_t*>(e)->event == w;
                if (t == XCB_CLIENT_MESSAGE) mine = reinterpret_cast<xcb_client_message_event_t*>(e)->window == w;
                if (t == XCB_FOCUS_IN) mine = reinterpret_cast<xcb_focus_in_event_t*>(e)->event == w;
                if (t == type && mine) {
                    if (copy) std::memcpy(copy, e, sizeof *copy);
                    std::free(e);
                    return true;
                }
                std::free(e);
            }
            pollfd p{xcb_get_file_descriptor(conn_), POLLIN, 0};
            poll(&p, 1, 50);
        }
        return false;
    }
    xcb_connection_t* conn() { return conn_; }
    xcb_window_t root() const { return screen_->root; }

private:
    xcb_connection_t* conn_;
    xcb_screen_t* screen_;
};

bool alive(pid_t pid) { return pid > 0 && kill(pid, 0) == 0; }

// framed: also wait until the window manager has put it in a frame of its own (a loaded manager takes its time).
std::optional<TopWindow> find(XDesktop& x, xcb_window_t id, bool framed = false) {
    std::optional<TopWindow> out;
    eventually([&] {
        return (out = x.Window(id)).has_value() && out->viewable &&
               (!framed || (out->managed && out->frame != out->id && out->decorated()));
    }, 20000);
    return out;
}

TEST(RoadDesktop, AWindowManagerAndATrayComeAndGoWithTheObject) {
    struct Case {
        DesktopKind kind;
        const char* name;  // the start of the window manager's name
    };
    for (const Case k : {Case{DesktopKind::openbox, "Openbox"}, Case{DesktopKind::icewm, "IceWM"}}) {
        SCOPED_TRACE(DesktopName(k.kind));
        if (!Desktop::available(k.kind)) GTEST_SKIP() << DesktopName(k.kind) << " or its panel is not installed";
        Xvfb x{800, 600};
        ASSERT_TRUE(x.ok()) << x.error();
        TempDir dir;
        XDesktop seen(x.display());
        ASSERT_TRUE(seen.ok());
        EXPECT_EQ(seen.WindowManager(), "");
        pid_t wm = -1, tray = -1;
        {
            Desktop d(x.display(), dir.file("desktop"), 30000, k.kind);
            ASSERT_TRUE(d.ok()) << d.error();
            EXPECT_EQ(d.kind(), k.kind);
            wm = d.windowManagerPid();
            tray = d.trayPid();
            EXPECT_TRUE(alive(wm));
            EXPECT_TRUE(alive(tray));
            EXPECT_EQ(seen.WindowManager().rfind(k.name, 0), 0u) << seen.WindowManager();
            // The tray host's panel is a managed dock along the bottom edge, and the work area ends above it.
            std::optional<TopWindow> panel;
            ASSERT_TRUE(eventually(
                [&] {
                    for (const TopWindow& t : seen.TopWindows()) {
                        if (t.pid == tray && t.viewable) panel = t;
                    }
                    return panel.has_value();
                },
                20000));
            EXPECT_TRUE(panel->managed) << panel->describe();
            EXPECT_EQ(panel->frameGeometry.y + panel->frameGeometry.h, 600) << panel->describe();
            const auto area = seen.WorkArea();
            ASSERT_TRUE(area);
            EXPECT_EQ(*area, (ScreenRect{0, 0, 800, 600 - Desktop::kPanelHeight}));
            // No taskbar lists a dock.
            for (const TopWindow& t : seen.TaskbarWindows()) EXPECT_NE(t.pid, tray) << t.describe();
        }
        EXPECT_FALSE(alive(wm));
        EXPECT_FALSE(alive(tray));
        EXPECT_EQ(seen.WindowManager(), "");
    }
}

// Runs body once on an Xvfb of 800x600 with each desktop on it (the test is skipped when one is not installed).
void OnEachDesktop(const std::function<void(const std::string& display)>& body) {
    for (const DesktopKind kind : {DesktopKind::openbox, DesktopKind::icewm}) {
        SCOPED_TRACE(DesktopName(kind));
        if (!Desktop::available(kind)) GTEST_SKIP() << DesktopName(kind) << " or its panel is not installed";
        Xvfb x{800, 600};
        ASSERT_TRUE(x.ok()) << x.error();
        TempDir dir;
        Desktop d(x.display(), dir.file("desktop"), 30000, kind);
        ASSERT_TRUE(d.ok()) << d.error();
        body(x.display());
    }
}

// A desktop whose settings go over a session bus of its own starts from a folder deeper than a socket's address
// holds, as a road's does in a clone at a long path: the bus listens in a short folder of its own, gone with it.
TEST(RoadDesktop, XfwmStartsFromAFolderDeeperThanASocketAddressHolds) {
    if (!Desktop::available(DesktopKind::xfwm4)) GTEST_SKIP() << "xfwm4, xfce4-panel or dbus-daemon is not installed";
    Xvfb x{800, 600};
    ASSERT_TRUE(x.ok()) << x.error();
    TempDir dir;
    const std::string deep = dir.file(std::string(110, 'd') + "/desktop");
    ASSERT_GT(deep.size() + sizeof "/runtime/bus", 108u);
    {
        Desktop d(x.display(), deep, 60000, DesktopKind::xfwm4);
        ASSERT_TRUE(d.ok()) << d.error();
        EXPECT_EQ(XDesktop(x.display()).WindowManager(), "Xfwm4");
    }
}

// What a taskbar lists: a window of its own, not one that asks to be left out, a utility window transient for a
// window listed already or a menu; an iconic window is listed and said to be iconic.
TEST(RoadDesktop, TheTaskbarListsWindowsAsATaskbarChoosesThem) {
    OnEachDesktop([](const std::string& display) {
        Client c(display);
        const xcb_atom_t type = c.Atom("_NET_WM_WINDOW_TYPE"), state = c.Atom("_NET_WM_STATE");
        const xcb_window_t main = c.Make(50, 50, 300, 200, false);
        c.Name(main, "main", "Main");
        const xcb_window_t owned = c.Make(100, 100, 160, 150, false);
        c.Name(owned, "owned", "Owned");
        c.Set(owned, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, &main, 1);
        const xcb_atom_t utility = c.Atom("_NET_WM_WINDOW_TYPE_UTILITY");
        c.Set(owned, type, XCB_ATOM_ATOM, 32, &utility, 1);
        const xcb_window_t skipped = c.Make(400, 50, 200, 100, false);
        c.Name(skipped, "skipped", "Skipped");
        const xcb_atom_t skip = c.Atom("_NET_WM_STATE_SKIP_TASKBAR");
        c.Set(skipped, state, XCB_ATOM_ATOM, 32, &skip, 1);
        const xcb_window_t menu = c.Make(400, 200, 100, 100, false);
        c.Name(menu, "menu", "Menu");
        const xcb_atom_t menuType = c.Atom("_NET_WM_WINDOW_TYPE_MENU");
        c.Set(menu, type, XCB_ATOM_ATOM, 32, &menuType, 1);
        // Asks to start iconic (WM_HINTS' initial state).
        const xcb_window_t iconic = c.Make(400, 350, 200, 100, false);
        c.Name(iconic, "iconic", "Iconic");
        const uint32_t hints[9] = {2u, 0u, 3u};  // StateHint, IconicState
        c.Set(iconic, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, hints, 9);
        for (xcb_window_t w : {main, owned, skipped, menu, iconic}) c.Map(w);
        c.Sync();
        XDesktop seen(display);
        std::vector<std::string> titles;
        EXPECT_TRUE(eventually(
            [&] {
                titles.clear();
                for (const TopWindow& t : seen.TaskbarWindows()) {
                    if (t.pid == getpid()) titles.push_back(t.title() + (t.iconic ? " (iconic)" : ""));
                }
                std::sort(titles.begin(), titles.end());
                return titles == std::vector<std::string>{"Iconic (iconic)", "Main"};
            },
            20000))
            << ::testing::PrintToString(titles);
    });
}

// One set of windows seen with and without the window manager: what each says of itself, what the manager adds.
TEST(RoadDesktop, TopWindowsTellWhatTheServerAndTheWindowManagerKnow) {
    if (!Desktop::available()) GTEST_SKIP() << "openbox or trayer is not installed";
    for (const bool withWm : {false, true}) {
        SCOPED_TRACE(withWm ? "with a window manager" : "without one");
        Xvfb x{800, 600};
        ASSERT_TRUE(x.ok()) << x.error();
        TempDir dir;
        std::optional<Desktop> d;
        if (withWm) {
            d.emplace(x.display(), dir.file("desktop"));
            ASSERT_TRUE(d->ok()) << d->error();
        }
        Client c(x.display());
        ASSERT_TRUE(c.ok());
        const xcb_window_t main = c.Make(100, 100, 300, 200, false);
        c.Name(main, "main-latin1", "Main – window");
        const xcb_window_t panel = c.Make(150, 150, 200, 100, false);
        c.Name(panel, "panel", "Panel");
        c.Set(panel, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, &main, 1);
        const xcb_atom_t modal = c.Atom("_NET_WM_STATE_MODAL");
        c.Set(panel, c.Atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, &modal, 1);
        // A frame round the screen: shown only along its edges, taking no pointer.
        const xcb_window_t band = c.Make(0, 0, 800, 600, true, 0xF39F3B);
        c.Band(band, {{0, 0, 800, 3}, {0, 597, 800, 3}, {0, 3, 3, 594}, {797, 3, 3, 594}});
        c.Map(main);
        c.Map(panel);
        c.Map(band);
        c.Sync();

        XDesktop seen(x.display());
        const auto m = find(seen, main, withWm), p = find(seen, panel, withWm), b = find(seen, band);
        ASSERT_TRUE(m && p && b);
        EXPECT_EQ(m->pid, getpid());
        EXPECT_EQ(m->wmName, "main-latin1");
        EXPECT_EQ(m->netName, "Main – window");
        EXPECT_EQ(m->title(), "Main – window");
        EXPECT_EQ(m->wmClass, "Kit");
        EXPECT_EQ(p->transientFor, main);
        EXPECT_EQ(m->managed, withWm) << m->describe();
        EXPECT_EQ(m->frame != m->id, withWm);
        EXPECT_EQ(m->decorated(), withWm);
        EXPECT_FALSE(m->inputShapeEmpty);
        EXPECT_FALSE(m->boundingShaped);
        EXPECT_TRUE(p->modal()) << p->describe();
        if (withWm) {
            // The manager says what the user may do with its windows, and where their frames are.
            EXPECT_TRUE(m->allows("_NET_WM_ACTION_CLOSE")) << m->describe();
            EXPECT_TRUE(m->frameGeometry.w > m->geometry.w && m->frameGeometry.h > m->geometry.h);
            EXPECT_EQ(m->geometry.w, 300);
        } else {
            EXPECT_EQ(m->geometry, (ScreenRect{100, 100, 300, 200}));
            EXPECT_EQ(m->frameGeometry, m->geometry);
            EXPECT_TRUE(m->allowedActions.empty());
        }
        EXPECT_TRUE(b->overrideRedirect);
        EXPECT_FALSE(b->managed);
        EXPECT_TRUE(b->inputShapeEmpty);
        EXPECT_TRUE(b->boundingShaped);
        EXPECT_EQ(b->boundingShape.size(), 4u);
        EXPECT_TRUE(b->showsAt(1, 300));
        EXPECT_FALSE(b->showsAt(400, 300));
        // Bottom to top: the band, mapped last, is above the others.
        const auto all = seen.TopWindows();
        size_t mi = 0, bi = 0;
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i].id == main) mi = i;
            if (all[i].id == band) bi = i;
        }
        EXPECT_GT(bi, mi);
        // The pointer goes through the band to the window beneath, and lands on the panel over the main window.
        const auto under = seen.TopAt(1, 1);
        EXPECT_TRUE(!under || under->id != band) << under->describe();
        const auto atPanel = seen.TopAt(p->geometry.cx(), p->geometry.cy());
        ASSERT_TRUE(atPanel);
        EXPECT_EQ(atPanel->id, panel);
    }
}

// The active window follows the user's click, with the window manager's focus and without; Alt+F4 and a close
// request reach the window as WM_DELETE_WINDOW.
TEST(RoadDesktop, TheActiveWindowAndTheUsersClose) {
    struct Case {
        bool withWm;
        DesktopKind kind;
    };
    for (const Case w :
         {Case{false, DesktopKind::openbox}, Case{true, DesktopKind::openbox}, Case{true, DesktopKind::icewm}}) {
        const bool withWm = w.withWm;
        SCOPED_TRACE(withWm ? DesktopName(w.kind) : "without a window manager");
        if (!Desktop::available(w.kind)) GTEST_SKIP() << DesktopName(w.kind) << " or its panel is not installed";
        Xvfb x{800, 600};
        ASSERT_TRUE(x.ok()) << x.error();
        TempDir dir;
        std::optional<Desktop> d;
        if (withWm) {
            d.emplace(x.display(), dir.file("desktop"), 30000, w.kind);
            ASSERT_TRUE(d->ok()) << d->error();
        }
        Client c(x.display());
        const xcb_window_t a = c.Make(50, 50, 250, 200, false), b = c.Make(400, 50, 250, 200, false);
        c.Name(a, "a", "A");
        c.Name(b, "b", "B");
        c.Map(a);
        c.Map(b);
        c.Sync();
        XDesktop seen(x.display());
        const auto wa = find(seen, a, withWm), wb = find(seen, b, withWm);
        ASSERT_TRUE(wa && wb);
        XInput input(x.display());
        input.SetFocusOnPress(!withWm);
        const xcb_window_t delete_ = c.Atom("WM_DELETE_WINDOW");
        struct Case {
            const TopWindow* target;
            xcb_window_t id;
        };
        for (const Case k : {Case{&*wb, b}, Case{&*wa, a}}) {
            SCOPED_TRACE(k.target->title());
            input.Click(k.target->geometry.cx(), k.target->geometry.cy());
            ASSERT_TRUE(c.Heard(XCB_BUTTON_PRESS, k.id, 20000));
            std::optional<TopWindow> active;
            EXPECT_TRUE(eventually([&] { return (active = seen.Focused()) && active->id == k.id; }, 20000))
                << (active ? active->describe() : "no active window");
            xcb_generic_event_t e{};
            if (withWm) {
                // The manager closes the active window on Alt+F4 by asking it.
                input.Key(keysym::F4, {keysym::Alt_L});
                ASSERT_TRUE(c.Heard(XCB_CLIENT_MESSAGE, k.id, 20000, &e));
                EXPECT_EQ(reinterpret_cast<xcb_client_message_event_t*>(&e)->data.data32[0], delete_);
            }
            ASSERT_TRUE(seen.SendDeleteWindow(k.id));
            ASSERT_TRUE(c.Heard(XCB_CLIENT_MESSAGE, k.id, 20000, &e));
            EXPECT_EQ(reinterpret_cast<xcb_client_message_event_t*>(&e)->data.data32[0], delete_);
        }
        EXPECT_FALSE(seen.SendDeleteWindow(c.root())) << "the root is no top-level window";
    }
}

// A band over the screen's edges that takes no pointer, as the sharing frame is: a click on it reaches the window
// beneath, which gets the keys then, and it stays the window beneath that the server names at the point.
TEST(RoadDesktop, ClicksAndKeysGoThroughABandThatTakesNoPointer) {
    if (!Desktop::available()) GTEST_SKIP() << "openbox or trayer is not installed";
    for (const bool withWm : {false, true}) {
        SCOPED_TRACE(withWm ? "with a window manager" : "without one");
        Xvfb x{800, 600};
        ASSERT_TRUE(x.ok()) << x.error();
        TempDir dir;
        std::optional<Desktop> d;
        if (withWm) {
            d.emplace(x.display(), dir.file("desktop"));
            ASSERT_TRUE(d->ok()) << d->error();
        }
        RecordingWindow beneath(x.display(), ScreenRect{0, 200, 300, 150});
        ASSERT_TRUE(beneath.WaitShown(20000));
        XDesktop seen(x.display());
        const auto placed = find(seen, beneath.id());
        ASSERT_TRUE(placed);
        Client c(x.display());
        const xcb_window_t band = c.Make(0, 0, 800, 600, true, 0xF39F3B);
        c.Band(band, {{0, 0, 800, 3}, {0, 597, 800, 3}, {0, 3, 3, 594}, {797, 3, 3, 594}});
        c.Map(band);
        c.Sync();
        XInput input(x.display());
        input.SetFocusOnPress(!withWm);
        const int edge = std::max(placed->geometry.x, 0) + 1, y = placed->geometry.cy();
        ASSERT_LT(edge, 3) << placed->describe();
        const auto at = seen.TopAt(edge, y);
        ASSERT_TRUE(at);
        EXPECT_EQ(at->id, beneath.id()) << at->describe();
        input.Click(edge, y);
        EXPECT_TRUE(beneath.WaitClicks(1, 20000));
        std::optional<TopWindow> active;
        EXPECT_TRUE(eventually([&] { return (active = seen.Focused()) && active->id == beneath.id(); }, 20000));
        input.Type("a");
        EXPECT_TRUE(beneath.WaitKeys(1, 20000));
    }
}

// A drag: the press where it starts, every step of the way with the button held, the release where it ends.
TEST(RoadDesktop, ADragPressesMovesInStepsAndReleases) {
    Xvfb x{640, 480};
    ASSERT_TRUE(x.ok()) << x.error();
    InputWindow window(x.display());
    ASSERT_TRUE(window.ok());
    XInput input(x.display());
    ASSERT_TRUE(input.ok());
    window.Drain();
    input.Drag(100, 100, 300, 180, 4);
    const auto events = window.Drain();
    const auto presses = InputWindow::OfType(events, XCB_BUTTON_PRESS);
    const auto releases = InputWindow::OfType(events, XCB_BUTTON_RELEASE);
    ASSERT_EQ(presses.size(), 1u);
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(presses[0].x, 100);
    EXPECT_EQ(presses[0].y, 100);
    EXPECT_EQ(releases[0].x, 300);
    EXPECT_EQ(releases[0].y, 180);
    std::vector<std::pair<int, int>> held;
    for (const auto& e : InputWindow::OfType(events, XCB_MOTION_NOTIFY)) {
        if (e.state & XCB_BUTTON_MASK_1) held.emplace_back(e.x, e.y);
    }
    EXPECT_EQ(held, (std::vector<std::pair<int, int>>{{150, 120}, {200, 140}, {250, 160}, {300, 180}}));
}

// An icon docked by the tray protocol is found in the tray host, and a click on its place reaches it.
TEST(RoadDesktop, AnIconDockedInTheTrayIsFoundAndClicked) {
    OnEachDesktop([](const std::string& display) {
        XDesktop seen(display);
        EXPECT_FALSE(seen.TrayIcon(getpid()));
        Client c(display);
        const xcb_window_t icon = c.Make(0, 0, 24, 24, false, 0x22AA22);
        const uint32_t info[] = {0, 1};  // XEmbed version 0, mapped
        c.Set(icon, c.Atom("_XEMBED_INFO"), c.Atom("_XEMBED_INFO"), 32, info, 2);
        xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
            c.conn(), xcb_get_selection_owner(c.conn(), c.Atom("_NET_SYSTEM_TRAY_S0")), nullptr);
        ASSERT_TRUE(owner && owner->owner != XCB_NONE);
        xcb_client_message_event_t m{};
        m.response_type = XCB_CLIENT_MESSAGE;
        m.format = 32;
        m.window = owner->owner;
        m.type = c.Atom("_NET_SYSTEM_TRAY_OPCODE");
        m.data.data32[0] = XCB_CURRENT_TIME;
        m.data.data32[1] = 0;  // SYSTEM_TRAY_REQUEST_DOCK
        m.data.data32[2] = icon;
        xcb_send_event(c.conn(), 0, owner->owner, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
        std::free(owner);
        c.Sync();
        std::optional<ScreenRect> place;
        // In the panel along the bottom edge, once the panel has grown round it and been placed again.
        ASSERT_TRUE(eventually(
            [&] { return (place = seen.TrayIcon(getpid())) && place->y >= 600 - Desktop::kPanelHeight; }, 20000))
            << (place ? std::to_string(place->y) : "no icon");
        EXPECT_GT(place->w, 0);
        XInput input(display);
        input.SetFocusOnPress(false);
        input.Click(place->cx(), place->cy());
        EXPECT_TRUE(c.Heard(XCB_BUTTON_PRESS, icon, 20000));
    });
}

ScreenImage Picture(int w, int h, const std::function<uint32_t(int, int)>& colour) {
    ScreenImage p;
    p.width = w;
    p.height = h;
    p.rgb.resize(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t v = colour(x, y);
            uint8_t* px = &p.rgb[(static_cast<size_t>(y) * w + x) * 3];
            px[0] = static_cast<uint8_t>(v >> 16);
            px[1] = static_cast<uint8_t>(v >> 8);
            px[2] = static_cast<uint8_t>(v);
        }
    }
    return p;
}

TEST(RoadSharedPictures, TheDesktopIsToldFromBlackOneColourAndTheFramesLine) {
    const auto desktop = [](int x, int y) -> uint32_t {
        return (x < 320 ? 0x3050E0 : 0x30C040) ^ static_cast<uint32_t>((y / 20) % 2 ? 0x101010 : 0);
    };
    // The frame's colour as the encoder gives it back, a little off.
    const uint32_t lossy = 0xE8A844;
    struct Case {
        const char* what;
        std::function<uint32_t(int, int)> colour;
        const char* fault;  // a part of the fault, or "" for none
    };
    const Case cases[] = {
        {"a desktop", desktop, ""},
        {"an orange window in the middle", [&](int x, int y) { return x > 200 && x < 400 && y > 100 ? lossy : desktop(x, y); }, ""},
        {"all black", [](int, int) { return 0x000000u; }, "one colour"},
        {"black but a small window",
         [](int x, int y) -> uint32_t { return x > 300 && x < 330 && y > 200 && y < 230 ? 0xFFFFFF : 0x050505; }, "black"},
        {"the frame's line along the top",
         [&](int x, int y) { return y < 2 ? lossy : desktop(x, y); }, "top edge"},
        {"the frame's line down the right side",
         [&](int x, int y) { return x == 638 ? lossy : desktop(x, y); }, "right edge"},
        {"the whole frame", [&](int x, int y) { return x < 2 || y < 2 || x > 637 || y > 477 ? lossy : desktop(x, y); }, "edge"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string fault = SharedPictureFault(Picture(640, 480, k.colour));
        if (k.fault[0] == '\0') {
            EXPECT_EQ(fault, "");
        } else {
            EXPECT_NE(fault.find(k.fault), std::string::npos) << fault;
        }
    }
    EXPECT_EQ(SharedPictureFault(ScreenImage{}), "no picture");
}

TEST(RoadSharedPictures, PicturesAreReadInTheOrderTheyCameAndWaitedFor) {
    TempDir dir;
    const auto good = Picture(64, 48, [](int x, int) { return x < 32 ? 0x3050E0u : 0x30C040u; });
    const auto framed = Picture(64, 48, [](int x, int y) { return y == 0 ? 0xF39F3Bu : x < 32 ? 0x3050E0u : 0x30C040u; });
    ASSERT_TRUE(WritePng(good, dir.file("frame-001.png")));
    ASSERT_TRUE(WritePng(framed, dir.file("frame-002.png")));
    ASSERT_TRUE(WritePng(good, dir.file("frame-000.png")));
    const auto all = SharedPictures(dir.path());
    ASSERT_EQ(all.size(), 3u);
    EXPECT_NE(all[0].find("frame-000.png"), std::string::npos);
    EXPECT_NE(all[2].find("frame-002.png"), std::string::npos);
    EXPECT_EQ(SharedPicturesFault(dir.path(), 0, 2, 1000), "");
    EXPECT_NE(SharedPicturesFault(dir.path(), 1, 2, 1000).find("frame-002.png: a line"), std::string::npos);
    EXPECT_NE(SharedPicturesFault(dir.path(), 2, 5, 200).find("only 3 pictures"), std::string::npos);
    const ScreenImage back = ReadPng(dir.file("frame-002.png"));
    EXPECT_EQ(back.width, 64);
    EXPECT_EQ(back.At(10, 0), 0xF39F3Bu);
    EXPECT_EQ(PicturesSoFar(dir.path()), 3u);
}

// A terminal that keeps its first pictures and the newest ones (--latest) removes those between: pictures are named
// by their numbers, past a thousand too, whatever was removed before them.
TEST(RoadSharedPictures, PicturesAreTakenByTheirNumbersWhateverWasRemovedBefore) {
    TempDir dir;
    const auto good = Picture(64, 48, [](int x, int) { return x < 32 ? 0x3050E0u : 0x30C040u; });
    const auto framed = Picture(64, 48, [](int x, int y) { return y == 0 ? 0xF39F3Bu : x < 32 ? 0x3050E0u : 0x30C040u; });
    EXPECT_EQ(PicturesSoFar(dir.path()), 0u);
    for (const char* name : {"frame-000.png", "frame-999.png", "frame-1001.png"}) ASSERT_TRUE(WritePng(good, dir.file(name)));
    ASSERT_TRUE(WritePng(framed, dir.file("frame-1000.png")));
    ASSERT_TRUE(WritePng(framed, dir.file("sound.wav")));
    const auto all = SharedPictures(dir.path());
    ASSERT_EQ(all.size(), 4u);
    EXPECT_NE(all[1].find("frame-999.png"), std::string::npos);
    EXPECT_NE(all[2].find("frame-1000.png"), std::string::npos);
    EXPECT_EQ(PicturesSoFar(dir.path()), 1002u);
    EXPECT_EQ(SharedPicturesFault(dir.path(), 1, 1, 1000), "") << "frame-999 is the first from number 1 on";
    EXPECT_NE(SharedPicturesFault(dir.path(), 1, 2, 1000).find("frame-1000.png: a line"), std::string::npos);
    EXPECT_NE(SharedPicturesFault(dir.path(), 1001, 2, 200).find("2 awaited from number 1001"), std::string::npos);
    std::string last;
    EXPECT_EQ(FirstSharedPictureWithout(dir.path(), 1000, SharedPictureFault, 1000, &last), 1001) << last;
    EXPECT_EQ(FirstSharedPictureWithout(dir.path(), 1002, SharedPictureFault, 100, &last), -1);
}

}  // namespace
}  // namespace velkaro::testkit
