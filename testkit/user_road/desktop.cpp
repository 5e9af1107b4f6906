// A desktop on the road's X server (openbox and trayer, icewm and tint2, or xfwm4 and xfce4-panel), what a client of the display sees of its
// top-level windows, and the checks of the pictures a terminal decoded from a share.
#include <fcntl.h>
#include <poll.h>
#include <png.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

#include "testkit/child.h"
#include "testkit/program.h"
#include "testkit/tempdir.h"
#include "testkit/user_road.h"
#include "x_connect.h"

namespace velkaro::testkit {

namespace fs = std::filesystem;

namespace {

// Runs a window manager and panel on an X display, reads the display back as an ordinary client
// would, and judges pictures saved from a screen share. Desktop starts the programs one after
// another, waits for each to announce itself and keeps the reason in error_ when one does not.
// XDesktop turns the server's window tree and properties into TopWindow records, asked anew at
// each call; Desktop uses it to see its panel in place. RecordingWindow counts the input that
// reaches it. The picture checks return a text naming the fault, and the waiting ones poll a
// folder of numbered files.
xcb_connection_t* c(void* p) { return static_cast<xcb_connection_t*>(p); }

// The atom is created when nobody has used the name yet (only_if_exists is 0), so it can be
// watched before the program that sets it starts. A failed request gives XCB_ATOM_NONE, for which
// property() returns an unset property.
xcb_atom_t intern(xcb_connection_t* conn, const std::string& name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
        conn, xcb_intern_atom(conn, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
    const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

// A property's bytes, and its format and type; empty when unset.
struct Property {
    std::vector<uint8_t> bytes;
    uint8_t format = 0;
    xcb_atom_t type = XCB_ATOM_NONE;
    // Told by the type and not the length, as a property may be set and hold no bytes.
    bool set() const { return type != XCB_ATOM_NONE; }
    std::vector<uint32_t> words() const {
        // Only 32-bit properties are read as words; one of 8 or 16 bits gives none. The bytes are
        // copied because their buffer is not a uint32_t array.
        std::vector<uint32_t> out(format == 32 ? bytes.size() / 4 : 0);
        if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 4);
        return out;
    }
    // An absent word reads as 0, which the callers take as no window or no process.
    uint32_t word(size_t i = 0) const {
        const auto w = words();
        return i < w.size() ? w[i] : 0;
    }
    std::string text() const { return std::string(bytes.begin(), bytes.end()); }
};

Property property(xcb_connection_t* conn, xcb_window_t w, xcb_atom_t atom) {
    Property p;
    if (atom == XCB_ATOM_NONE) return p;
    // Takes a value of whatever type, up to 65536 units of four bytes (262144 bytes); the rest of
    // a longer one is left out. The property is not deleted.
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(conn, xcb_get_property(conn, 0, w, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16), nullptr);
    if (!r) return p;
    p.type = r->type;
    p.format = r->format;
    const auto* data = static_cast<const uint8_t*>(xcb_get_property_value(r));
    p.bytes.assign(data, data + xcb_get_property_value_length(r));
    std::free(r);
    return p;
}

// The children come bottom to top, as the server stacks them. If the window has gone, the list is
// empty and *parent keeps its value, so callers set it to XCB_NONE beforehand.
std::vector<xcb_window_t> children(xcb_connection_t* conn, xcb_window_t w, xcb_window_t* parent = nullptr) {
    std::vector<xcb_window_t> out;
    xcb_query_tree_reply_t* r = xcb_query_tree_reply(conn, xcb_query_tree(conn, w), nullptr);
    if (!r) return out;
    const xcb_window_t* kids = xcb_query_tree_children(r);
    out.assign(kids, kids + xcb_query_tree_children_length(r));
    if (parent) *parent = r->parent;
    std::free(r);
    return out;
}

// The window's outer rectangle on the screen (its border included).
std::optional<ScreenRect> placeOf(xcb_connection_t* conn, xcb_window_t w, xcb_window_t root) {
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(conn, xcb_get_geometry(conn, w), nullptr);
    if (!g) return std::nullopt;
    const int bw = g->border_width;
    // The protocol's width leaves the border out: 100 wide with a border of 2 takes up 104.
    ScreenRect r{0, 0, g->width + 2 * bw, g->height + 2 * bw};
    std::free(g);
    // The geometry's own position counts from the parent, which may be a frame, so the server
    // translates the inner corner to the root. With a border of 2, an inner corner at 12 puts the
    // outer edge at 10.
    xcb_translate_coordinates_reply_t* t =
        xcb_translate_coordinates_reply(conn, xcb_translate_coordinates(conn, w, root, 0, 0), nullptr);
    if (!t) return std::nullopt;
    r.x = t->dst_x - bw;
    r.y = t->dst_y - bw;
    std::free(t);
    return r;
}

// Waits for events on the connection until done() holds, ms have passed or stop() says why not: that reason.
std::string waitOn(xcb_connection_t* conn, int ms, const std::function<bool()>& done,
                   const std::function<std::string()>& stop) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(conn)) std::free(e);
        // Asked before stop() and the clock, so a condition that already holds succeeds even with
        // ms at 0. Both callbacks may run many times.
        if (done()) return "";
        const std::string why = stop();
        if (!why.empty()) return why;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return "not ready within " + std::to_string(ms) + " ms";
        // The check again after each event, and at least every 100 ms (a program that ended sends none).
        pollfd p{xcb_get_file_descriptor(conn), POLLIN, 0};
        poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
        if (xcb_connection_has_error(conn) != 0) return "the X connection broke";
    }
}

}  // namespace

// Only these four values ask for a desktop; another value counts as none here, although
// DesktopKindFromEnvironment() would answer openbox for it. Ask this one first.
bool DesktopFromEnvironment() {
    const char* v = std::getenv("VELKARO_ROAD_DESKTOP");
    if (!v) return false;
    const std::string kind(v);
    return kind == "1" || kind == "openbox" || kind == "icewm" || kind == "xfwm4";
}

DesktopKind DesktopKindFromEnvironment() {
    const char* v = std::getenv("VELKARO_ROAD_DESKTOP");
    const std::string kind(v ? v : "");
    if (kind == "icewm") return DesktopKind::icewm;
    if (kind == "xfwm4") return DesktopKind::xfwm4;
    return DesktopKind::openbox;
}

const char* DesktopName(DesktopKind kind) {
    switch (kind) {
    case DesktopKind::icewm: return "icewm";
    case DesktopKind::xfwm4: return "xfwm4";
    default: return "openbox";
    }
}

// ---- Desktop

namespace {

// The window manager and the panel of a kind.
struct DesktopPrograms {
    const char* wm;
    const char* panel;
};

DesktopPrograms programsOf(DesktopKind kind) {
    switch (kind) {
    case DesktopKind::icewm: return DesktopPrograms{"icewm", "tint2"};
    case DesktopKind::xfwm4: return DesktopPrograms{"xfwm4", "xfce4-panel"};
    default: return DesktopPrograms{"openbox", "trayer"};
    }
}

// xfce4-panel's settings as its settings store keeps them: one panel along the bottom edge, the screen wide, with a
// taskbar and the tray (no clock, which would change every screenshot). Without them it asks how to set itself up.
std::string xfcePanelConfig() {
    // The same constant decides when the constructor takes the panel to be in place, so the panel
    // has to be given this height.
    const std::string height = std::to_string(Desktop::kPanelHeight);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<channel name=\"xfce4-panel\" version=\"1.0\">\n"
           " <property name=\"configver\" type=\"int\" value=\"2\"/>\n"
           " <property name=\"panels\" type=\"array\">\n"
           "  <value type=\"int\" value=\"1\"/>\n"
           "  <property name=\"panel-1\" type=\"empty\">\n"
           "   <property name=\"position\" type=\"string\" value=\"p=10;x=0;y=0\"/>\n"
           "   <property name=\"length\" type=\"uint\" value=\"100\"/>\n"
           "   <property name=\"position-locked\" type=\"bool\" value=\"true\"/>\n"
           "   <property name=\"size\" type=\"uint\" value=\"" + height + "\"/>\n"
           "   <property name=\"plugin-ids\" type=\"array\">\n"
           "    <value type=\"int\" value=\"1\"/>\n"
           "    <value type=\"int\" value=\"2\"/>\n"
           "   </property>\n"
           "  </property>\n"
           " </property>\n"
           " <property name=\"plugins\" type=\"empty\">\n"
           "  <property name=\"plugin-1\" type=\"string\" value=\"tasklist\"/>\n"
           "  <property name=\"plugin-2\" type=\"string\" value=\"systray\"/>\n"
           " </property>\n"
           "</channel>\n";
}

// icewm as it comes, but without a taskbar of its own: tint2 is the taskbar and the tray host.
constexpr const char* kIcewmPreferences = "ShowTaskBar=0\n";

// One panel along the bottom edge, the screen wide: the taskbar, then the tray (no clock, which would change every
// screenshot). Its strut makes the work area end above it.
std::string tint2Config() {
    const std::string height = std::to_string(Desktop::kPanelHeight);
    return "panel_items = TS\n"
           "panel_position = bottom center horizontal\n"
           "panel_size = 100% " +
           height +
           "\n"
           "panel_layer = top\n"
           "panel_dock = 0\n"
           "strut_policy = follow_size\n"
           "wm_menu = 0\n"
           "taskbar_mode = single_desktop\n"
           "systray_padding = 4 2 4\n"
           "systray_icon_size = 24\n";
}

}  // namespace

// xfwm4 also needs dbus-daemon, which the constructor starts for it.
bool Desktop::available(DesktopKind kind) {
    const DesktopPrograms p = programsOf(kind);
    return !findProgram(p.wm).empty() && !findProgram(p.panel).empty() &&
           (kind != DesktopKind::xfwm4 || !findProgram("dbus-daemon").empty());
}

// A start that fails leaves its reason in error_ and returns; programs already started are kept
// until the destructor. ms bounds each wait separately, so the whole can take several times as
// long.
Desktop::Desktop(const std::string& display, const std::string& dir, int ms, DesktopKind kind) : kind_(kind) {
    if (display.empty()) {
        error_ = "no display";
        return;
    }
    const DesktopPrograms names = programsOf(kind);
    const std::string wmProgram = findProgram(names.wm), panelProgram = findProgram(names.panel);
    if (wmProgram.empty() || panelProgram.empty()) {
        error_ =
            std::string(names.wm) + " or " + names.panel + " is not installed (scripts/install-deps installs them)";
        return;
    }
    std::error_code ec;
    for (const char* sub : {"config", "cache", "data", "runtime"}) fs::create_directories(dir + "/" + sub, ec);
    // A runtime directory is to be open to its user alone, as the XDG rules require of it.
    fs::permissions(dir + "/runtime", fs::perms::owner_all, fs::perm_options::replace, ec);
    std::vector<std::string> env = {
        "DISPLAY=" + display,
        "HOME=" + dir,
        "XDG_CONFIG_HOME=" + dir + "/config",
        "XDG_CACHE_HOME=" + dir + "/cache",
        "XDG_DATA_HOME=" + dir + "/data",
        "XDG_RUNTIME_DIR=" + dir + "/runtime",
        // No session bus made on demand, nothing of the desktop the test runs in.
        "DBUS_SESSION_BUS_ADDRESS=unix:path=" + dir + "/runtime/no-session-bus",
        "SESSION_MANAGER",
        "XAUTHORITY",
        "WAYLAND_DISPLAY",
        "LD_PRELOAD",
    };
    // Arguments for openbox and trayer; the branches below replace them for the other kinds.
    std::vector<std::string> wmArgs = {"--sm-disable"};
    std::vector<std::string> panelArgs = {"--edge",        "bottom",  "--align",           "right",
                                          "--widthtype",   "request", "--height",          std::to_string(kPanelHeight),
                                          "--SetDockType", "true",    "--SetPartialStrut", "true",
                                          "--transparent", "false"};
    if (kind == DesktopKind::icewm) {
        const std::string icewmDir = dir + "/config/icewm", tint2Rc = dir + "/config/tint2/tint2rc";
        fs::create_directories(icewmDir, ec);
        fs::create_directories(dir + "/config/tint2", ec);
        // Both files have to be there before the programs start, since they read them on starting.
        if (!writeFile(icewmDir + "/preferences", kIcewmPreferences) || !writeFile(tint2Rc, tint2Config())) {
            error_ = "cannot write the desktop's settings under " + dir;
            return;
        }
        env.push_back("ICEWM_PRIVCFG=" + icewmDir);
        wmArgs = {};
        panelArgs = {"-c", tint2Rc};
    }
    if (kind == DesktopKind::xfwm4) {
        // Both keep their settings in the desktop's settings store, reached over a session bus: one of its own here,
        // never the desktop the test runs in.
        const std::string store = dir + "/config/xfce4/xfconf/xfce-perchannel-xml";
        fs::create_directories(store, ec);
        if (!writeFile(store + "/xfce4-panel.xml", xfcePanelConfig())) {
            error_ = "cannot write the desktop's settings under " + dir;
            return;
        }
        // Its socket lies in a short folder of its own: an address holds 107 bytes, and a clone's test folders run
        // deeper than that (dbus-daemon refuses them: "Socket name too long").
        char busDir[] = "/tmp/velkaro-bus.XXXXXX";
        // mkdtemp writes the unique name into the array itself and makes the folder for this user
        // only, so runs side by side do not meet.
        if (::mkdtemp(busDir) == nullptr) {
            error_ = std::string("cannot make a folder for the session bus under /tmp: ") + std::strerror(errno);
            return;
        }
        busDir_ = busDir;
        const std::string busSocket = busDir_ + "/bus";
        const std::string busAddress = "unix:path=" + busSocket;
        ChildOptions busOptions;
        busOptions.outputFile = dir + "/dbus-daemon.log";
        bus_ = std::make_unique<Child>(findProgram("dbus-daemon"),
                                       std::vector<std::string>{"--session", "--nofork", "--nopidfile",
                                                                "--address=" + busAddress},
                                       env, busOptions);
        // The bus was started with the address of no bus; from here on the manager and the panel
        // get the real one.
        for (std::string& e : env) {
            if (e.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) == 0) e = "DBUS_SESSION_BUS_ADDRESS=" + busAddress;
        }
        // The bus listens once its socket is there.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!fs::exists(busSocket, ec)) {
            // Gives up as soon as the daemon has ended, without waiting out the time, and shows
            // what it wrote.
            if (bus_->Poll() || std::chrono::steady_clock::now() > until) {
                error_ = "the session bus did not start: " + readFile(busOptions.outputFile);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        wmArgs = {"--compositor=off", "--sm-client-disable"};
        panelArgs = {"--sm-client-disable"};
    }
    xcb_connection_t* conn = ConnectToDisplay(display);
    if (conn == nullptr) {
        error_ = "cannot connect to " + display;
        return;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    // Their announcements are property changes of the root and client messages to it.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    // Chosen before the manager starts, so that its first announcement already wakes waitOn().
    xcb_change_window_attributes(conn, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(conn);
    const xcb_atom_t check = intern(conn, "_NET_SUPPORTING_WM_CHECK");
    const xcb_atom_t trayAtom = intern(conn, "_NET_SYSTEM_TRAY_S0");

    ChildOptions wmOptions;
    wmOptions.outputFile = dir + "/" + names.wm + ".log";
    wm_ = std::make_unique<Child>(wmProgram, wmArgs, env, wmOptions);
    // Makes the stop() of a wait: a reason once the child has ended or when it did not start, else
    // empty. It holds the child by reference, so the unique_ptr has to outlive the wait; wm_ and
    // tray_ are members and do.
    const auto ended = [](std::unique_ptr<Child>& child, const std::string& name, const std::string& log) {
        return [&child, name, log]() -> std::string {
            if (!child || child->pid() <= 0) return name + " did not start";
            if (const auto status = child->Poll()) {
                return name + " ended with " + std::to_string(*status) + ": " + readFile(log);
            }
            return "";
        };
    };
    std::string why = waitOn(
        conn, ms,
        [&] {
            // The root names a window, and that window has to name itself in the same property. A
            // value left on the root by a manager that is gone fails the second test.
            const xcb_window_t w = property(conn, root, check).word();
            return w != 0 && property(conn, w, check).word() == w;
        },
        ended(wm_, names.wm, wmOptions.outputFile));
    if (why.empty()) {
        // The check window may come before the manager takes the windows mapped from then on: one of ours is
        // mapped again until it is framed (a map before that reaches the screen unframed, and never the manager).
        const xcb_window_t probe = xcb_generate_id(conn);
        const uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_create_window(conn, XCB_COPY_FROM_PARENT, probe, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        xcb_map_window(conn, probe);
        xcb_flush(conn);
        why = waitOn(
            conn, ms,
            [&] {
                // children() is called for the parent only. Framing puts the manager's frame
                // between the window and the root, so a parent other than the root means success;
                // until then the window is mapped anew at each look.
                xcb_window_t parent = XCB_NONE;
                children(conn, probe, &parent);
                if (parent != XCB_NONE && parent != root) return true;
                xcb_unmap_window(conn, probe);
                xcb_map_window(conn, probe);
                xcb_flush(conn);
                return false;
            },
            ended(wm_, names.wm, wmOptions.outputFile));
        if (!why.empty()) why = "a new window not framed: " + why;
        xcb_destroy_window(conn, probe);
        xcb_flush(conn);
    }
    if (!why.empty()) {
        error_ = "the window manager: " + why + "; its output: " + readFile(wmOptions.outputFile);
        xcb_disconnect(conn);
        return;
    }
    ChildOptions trayOptions;
    trayOptions.outputFile = dir + "/" + names.panel + ".log";
    // The panel starts once the manager frames windows, so that it is itself managed and its
    // reserved strip is honoured.
    tray_ = std::make_unique<Child>(panelProgram, panelArgs, env, trayOptions);
    why = waitOn(
        conn, ms,
        [&] {
            // A tray host owns this selection, and programs look for its owner to place their
            // icons; an owner means icons can be taken in.
            xcb_get_selection_owner_reply_t* r =
                xcb_get_selection_owner_reply(conn, xcb_get_selection_owner(conn, trayAtom), nullptr);
            const bool owned = r && r->owner != XCB_NONE;
            std::free(r);
            return owned;
        },
        ended(tray_, names.panel, trayOptions.outputFile));
    if (why.empty()) {
        // Its panel is placed along the bottom edge by the window manager a moment later, and the work area ends
        // above it.
        const int height = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->height_in_pixels;
        XDesktop seen(display);
        why = waitOn(
            conn, ms,
            [&] {
                // Two things have to hold: the work area leaves the panel's height free at the
                // bottom, and a managed, visible window of the panel's process ends exactly at the
                // screen's lower edge. On a screen 768 high with a panel of, say, 32, the area
                // ends at 736 or above and the panel's frame at 768.
                const auto area = seen.WorkArea();
                if (!area || area->y + area->h > height - kPanelHeight) return false;
                for (const TopWindow& t : seen.TopWindows()) {
                    if (t.pid == tray_->pid() && t.viewable && t.managed &&
                        t.frameGeometry.y + t.frameGeometry.h == height)
                        return true;
                }
                return false;
            },
            ended(tray_, names.panel, trayOptions.outputFile));
    }
    if (!why.empty()) error_ = "the tray host: " + why + "; its output: " + readFile(trayOptions.outputFile);
    xcb_disconnect(conn);
}

Desktop::~Desktop() {
    // The tray first: its icons' programs see the tray go before the window manager; the bus they use last.
    tray_.reset();
    wm_.reset();
    bus_.reset();
    // Set for xfwm4 alone; the folder goes after the daemon whose socket it holds. Errors are
    // ignored.
    if (!busDir_.empty()) {
        std::error_code ec;
        fs::remove_all(busDir_, ec);
    }
}

pid_t Desktop::windowManagerPid() const { return wm_ ? wm_->pid() : -1; }
pid_t Desktop::trayPid() const { return tray_ ? tray_->pid() : -1; }

// ---- TopWindow

bool TopWindow::hasState(const std::string& atom) const {
    return std::find(state.begin(), state.end(), atom) != state.end();
}

bool TopWindow::allows(const std::string& action) const {
    return std::find(allowedActions.begin(), allowedActions.end(), action) != allowedActions.end();
}

bool TopWindow::showsAt(int x, int y) const {
    // Without a shape the plain rectangle decides. A shape without rectangles holds no point, so
    // such a window shows nowhere.
    if (!boundingShaped) return geometry.contains(x, y);
    return std::any_of(boundingShape.begin(), boundingShape.end(), [&](const ScreenRect& r) { return r.contains(x, y); });
}

std::string TopWindow::describe() const {
    std::ostringstream o;
    o << "0x" << std::hex << id << std::dec;
    if (frame != id) o << " (frame 0x" << std::hex << frame << std::dec << ")";
    o << " pid " << pid << " \"" << title() << "\" " << geometry.w << "x" << geometry.h << "+" << geometry.x << "+"
      << geometry.y << (viewable ? " viewable" : " unmapped") << (overrideRedirect ? " override-redirect" : "")
      << (managed ? " managed" : "") << (iconic ? " iconic" : "") << (inputShapeEmpty ? " input-transparent" : "")
      << (boundingShaped ? " shaped(" + std::to_string(boundingShape.size()) + ")" : "")
      << (acceptsFocus ? "" : " no-focus");
    if (transientFor) o << " transient-for 0x" << std::hex << transientFor << std::dec;
    for (const std::string& s : state) o << " " << s;
    return o.str();
}

// ---- XDesktop

XDesktop::XDesktop(const std::string& display) {
    xcb_connection_t* conn = ConnectToDisplay(display);
    // Without a connection conn_ stays null, and the queries that test it answer as if the display
    // were empty.
    if (conn == nullptr) return;
    conn_ = conn;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
}

XDesktop::~XDesktop() {
    if (conn_) xcb_disconnect(c(conn_));
}

uint32_t XDesktop::Atom(const std::string& name) { return intern(c(conn_), name); }

std::string XDesktop::AtomName(uint32_t atom) {
    xcb_get_atom_name_reply_t* r = xcb_get_atom_name_reply(c(conn_), xcb_get_atom_name(c(conn_), atom), nullptr);
    if (!r) return "";
    std::string name(xcb_get_atom_name_name(r), static_cast<size_t>(xcb_get_atom_name_name_length(r)));
    std::free(r);
    return name;
}

std::string XDesktop::WindowManager() {
    if (!conn_) return "";
    const xcb_atom_t check = Atom("_NET_SUPPORTING_WM_CHECK");
    const xcb_window_t w = property(c(conn_), root_, check).word();
    if (w == 0 || property(c(conn_), w, check).word() != w) return "";
    const std::string name = property(c(conn_), w, Atom("_NET_WM_NAME")).text();
    // A manager that gives no name still counts, so empty means there is none.
    return name.empty() ? "unnamed" : name;
}

// Windows can go between two requests; when the attributes or a place cannot be read any more the
// answer is empty. client and frame are the same window where there is no frame.
std::optional<TopWindow> XDesktop::Facts(uint32_t client, uint32_t frame) {
    xcb_connection_t* conn = c(conn_);
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, client), nullptr);
    if (!a) return std::nullopt;
    TopWindow t;
    t.id = client;
    t.frame = frame;
    t.overrideRedirect = a->override_redirect != 0;
    t.viewable = a->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(a);
    const auto geometry = placeOf(conn, client, root_);
    const auto frameGeometry = placeOf(conn, frame, root_);
    if (!geometry || !frameGeometry) return std::nullopt;
    t.geometry = *geometry;
    t.frameGeometry = *frameGeometry;
    const Property wmState = property(conn, client, Atom("WM_STATE"));
    // A frame, or the WM_STATE that a manager sets on windows it has taken over, tells a managed
    // window.
    t.managed = frame != client || wmState.set();
    constexpr uint32_t kIconicState = 3;
    t.pid = static_cast<pid_t>(property(conn, client, Atom("_NET_WM_PID")).word());
    t.transientFor = property(conn, client, XCB_ATOM_WM_TRANSIENT_FOR).word();
    t.wmName = property(conn, client, XCB_ATOM_WM_NAME).text();
    t.netName = property(conn, client, Atom("_NET_WM_NAME")).text();
    const std::string cls = property(conn, client, XCB_ATOM_WM_CLASS).text();
    const size_t nul = cls.find('\0');
    // The property holds two strings, each closed by a NUL, and the second is the class: in xterm
    // NUL XTerm NUL the first NUL is at 5, the second at 11, and 11 - 5 - 1 = 5 characters are
    // taken from 6 on. A missing last NUL takes the rest.
    if (nul != std::string::npos) t.wmClass = cls.substr(nul + 1, cls.find('\0', nul + 1) - nul - 1);
    const auto names = [&](const char* atom) {
        std::vector<std::string> out;
        for (uint32_t w : property(conn, client, Atom(atom)).words()) out.push_back(AtomName(w));
        return out;
    };
    t.state = names("_NET_WM_STATE");
    // Either sign is enough: the ICCCM state in WM_STATE or the hidden flag among the
    // _NET_WM_STATE atoms.
    t.iconic = wmState.word() == kIconicState || t.hasState("_NET_WM_STATE_HIDDEN");
    t.types = names("_NET_WM_WINDOW_TYPE");
    t.allowedActions = names("_NET_WM_ALLOWED_ACTIONS");
    t.protocols = names("WM_PROTOCOLS");
    const Property hints = property(conn, client, XCB_ATOM_WM_HINTS);
    // The input field counts only when its flag (InputHint, bit 0) is set.
    if (hints.format == 32 && (hints.word(0) & 1u) != 0) t.acceptsFocus = hints.word(1) != 0;
    const auto extents = property(conn, client, Atom("_NET_FRAME_EXTENTS")).words();
    // In the order left, right, top, bottom; a shorter property fills only what it has.
    for (size_t i = 0; i < 4 && i < extents.size(); ++i) t.extents[i] = static_cast<int>(extents[i]);
    xcb_shape_query_extents_reply_t* e = xcb_shape_query_extents_reply(conn, xcb_shape_query_extents(conn, client), nullptr);
    if (e) {
        t.boundingShaped = e->bounding_shaped != 0;
        std::free(e);
    }
    const auto rectangles = [&](xcb_shape_kind_t kind) {
        std::vector<ScreenRect> out;
        xcb_shape_get_rectangles_reply_t* r =
            xcb_shape_get_rectangles_reply(conn, xcb_shape_get_rectangles(conn, client, kind), nullptr);
        if (!r) return out;
        const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(r);
        for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(r); ++i) {
            // Relative to the window's origin inside its border.
            out.push_back(ScreenRect{t.geometry.x + rects[i].x, t.geometry.y + rects[i].y, rects[i].width, rects[i].height});
        }
        std::free(r);
        return out;
    };
    if (t.boundingShaped) t.boundingShape = rectangles(XCB_SHAPE_SK_BOUNDING);
    // An unshaped window answers with its whole rectangle, so an empty list stands for an input
    // shape that lets clicks fall through to what lies below.
    t.inputShapeEmpty = rectangles(XCB_SHAPE_SK_INPUT).empty();
    return t;
}

// One entry at most for a child of the root, bottom to top. A call costs several round trips per
// window, and windows that vanish on the way are left out.
std::vector<TopWindow> XDesktop::TopWindows() {
    std::vector<TopWindow> out;
    if (!conn_) return out;
    xcb_connection_t* conn = c(conn_);
    const bool wm = !WindowManager().empty();
    const xcb_atom_t wmState = Atom("WM_STATE");
    for (xcb_window_t top : children(conn, root_)) {
        xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, top), nullptr);
        if (!a) continue;
        const bool inputOnly = a->_class == XCB_WINDOW_CLASS_INPUT_ONLY;
        const bool overrideRedirect = a->override_redirect != 0;
        std::free(a);
        if (inputOnly) continue;
        xcb_window_t client = XCB_NONE;
        // WM_STATE on the child of the root itself: the manager took the window without putting a
        // frame around it.
        if (property(conn, top, wmState).set()) {
            client = top;
        } else {
            // A window manager's frame (override-redirect itself, as openbox's are) holds its client a level or
            // two down.
            std::vector<xcb_window_t> level = children(conn, top);
            // Searches level by level, up to three below the frame, and stops at the first window
            // with WM_STATE. For frame, inner box, client: depth 0 finds no state on the box and
            // gathers its children, depth 1 finds the client.
            for (int depth = 0; depth < 3 && client == XCB_NONE && !level.empty(); ++depth) {
                std::vector<xcb_window_t> next;
                for (xcb_window_t w : level) {
                    if (property(conn, w, wmState).set()) {
                        client = w;
                        break;
                    }
                    const auto below = children(conn, w);
                    next.insert(next.end(), below.begin(), below.end());
                }
                level = std::move(next);
            }
            // Without a window manager each child of the root is a client, and so is an override-redirect one; with
            // a manager, a window of its own (a frame that lost its client) is not, but a program's withdrawn
            // window is.
            if (client == XCB_NONE &&
                (!wm || overrideRedirect || property(conn, top, XCB_ATOM_WM_CLASS).set() ||
                 property(conn, top, Atom("_NET_WM_PID")).set())) {
                client = top;
            }
        }
        if (client == XCB_NONE) continue;
        if (auto facts = Facts(client, top)) out.push_back(std::move(*facts));
    }
    return out;
}

std::optional<TopWindow> XDesktop::Window(uint32_t id) {
    // Looks through a fresh list, so the facts are those of this moment; id may be the client's or
    // the frame's.
    for (TopWindow& t : TopWindows()) {
        if (t.id == id || t.frame == id) return t;
    }
    return std::nullopt;
}

std::optional<TopWindow> XDesktop::Focused() {
    if (!conn_) return std::nullopt;
    xcb_connection_t* conn = c(conn_);
    xcb_get_input_focus_reply_t* f = xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr);
    if (!f) return std::nullopt;
    xcb_window_t w = f->focus;
    std::free(f);
    // None, the pointer's window and the root itself name no single window.
    if (w == XCB_NONE || w == XCB_INPUT_FOCUS_POINTER_ROOT || w == root_) return std::nullopt;
    // Up to the child of the root that holds it.
    for (int i = 0; i < 16; ++i) {
        xcb_window_t parent = XCB_NONE;
        // The focus may lie on a widget deep within the client, while Window() knows clients and
        // frames, so the way leads up to the child of the root. A window that vanishes on the way
        // leaves parent at XCB_NONE.
        children(conn, w, &parent);
        if (parent == XCB_NONE) return std::nullopt;
        if (parent == root_) break;
        w = parent;
    }
    return Window(w);
}

uint32_t XDesktop::RootChildAt(int x, int y) {
    if (!conn_) return 0;
    xcb_connection_t* conn = c(conn_);
    // The server's own answer: the viewable child of the root whose bounding and input shapes hold the point.
    xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(
        conn, xcb_translate_coordinates(conn, root_, root_, static_cast<int16_t>(x), static_cast<int16_t>(y)), nullptr);
    if (!t) return 0;
    const xcb_window_t child = t->child;
    std::free(t);
    return child;
}

std::optional<TopWindow> XDesktop::TopAt(int x, int y) {
    const uint32_t child = RootChildAt(x, y);
    if (child == XCB_NONE) return std::nullopt;
    return Window(child);
}

bool XDesktop::SendDeleteWindow(uint32_t id) {
    if (!conn_) return false;
    const auto w = Window(id);
    // A window that does not list WM_DELETE_WINDOW would not know the message; nothing is sent and
    // the answer is false.
    if (!w || std::find(w->protocols.begin(), w->protocols.end(), "WM_DELETE_WINDOW") == w->protocols.end()) return false;
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = w->id;
    m.type = Atom("WM_PROTOCOLS");
    m.data.data32[0] = Atom("WM_DELETE_WINDOW");
    m.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server gives the message to the client that created the window.
    xcb_send_event(c(conn_), 0, w->id, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
    // A request with a reply flushes the queue and returns after the server has handled what went
    // before. True means the message was sent, not that the window closed.
    std::free(xcb_get_input_focus_reply(c(conn_), xcb_get_input_focus(c(conn_)), nullptr));
    return true;
}

std::optional<ScreenRect> XDesktop::TrayIcon(pid_t pid) {
    if (!conn_ || pid <= 0) return std::nullopt;
    xcb_connection_t* conn = c(conn_);
    const xcb_atom_t pidAtom = Atom("_NET_WM_PID"), wmState = Atom("WM_STATE");
    // An icon is a window of the program that the tray host took in: below the root's children, without the
    // WM_STATE a managed window has.
    std::vector<xcb_window_t> level = children(conn, root_);
    for (int depth = 0; depth < 6 && !level.empty(); ++depth) {
        std::vector<xcb_window_t> next;
        for (xcb_window_t w : level) {
            if (depth > 0 && static_cast<pid_t>(property(conn, w, pidAtom).word()) == pid &&
                !property(conn, w, wmState).set()) {
                xcb_get_window_attributes_reply_t* a =
                    xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, w), nullptr);
                const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
                std::free(a);
                // A hidden one is passed over and the search goes on below it and beside it, so an
                // icon that is not shown yet gives no place.
                if (viewable) return placeOf(conn, w, root_);
            }
            const auto below = children(conn, w);
            next.insert(next.end(), below.begin(), below.end());
        }
        level = std::move(next);
    }
    return std::nullopt;
}

// Works out from the windows' properties which of them a taskbar would list; the panel itself is
// not asked. Without a manager there is no client list to go by and the answer is empty.
std::vector<TopWindow> XDesktop::TaskbarWindows() {
    std::vector<TopWindow> out;
    if (!conn_ || WindowManager().empty()) return out;
    static const char* const kUnlisted[] = {"_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_WINDOW_TYPE_DESKTOP",
                                            "_NET_WM_WINDOW_TYPE_TOOLBAR", "_NET_WM_WINDOW_TYPE_MENU",
                                            "_NET_WM_WINDOW_TYPE_SPLASH"};
    const std::vector<TopWindow> all = TopWindows();
    std::vector<TopWindow> clients;
    // The client list runs from the oldest window to the newest, which puts an owner before the
    // dialogs opened later; listed() relies on that, since it sees only what has been added so
    // far.
    for (uint32_t id : property(c(conn_), root_, Atom("_NET_CLIENT_LIST")).words()) {
        for (const TopWindow& t : all) {
            if (t.id == id) clients.push_back(t);
        }
    }
    const auto listed = [&](uint32_t id) {
        return std::any_of(out.begin(), out.end(), [&](const TopWindow& t) { return t.id == id; });
    };
    const auto byId = [&](uint32_t id) -> const TopWindow* {
        for (const TopWindow& t : clients) {
            if (t.id == id) return &t;
        }
        return nullptr;
    };
    for (const TopWindow& t : clients) {
        if (t.hasState("_NET_WM_STATE_SKIP_TASKBAR")) continue;
        if (std::any_of(std::begin(kUnlisted), std::end(kUnlisted), [&](const char* type) {
                return std::find(t.types.begin(), t.types.end(), type) != t.types.end();
            })) {
            continue;
        }
        // Up its chain of owners: one listed already stands for it.
        bool owned = false;
        const TopWindow* owner = &t;
        // With A listed, a dialog B owned by A is left out at the first step. For C owned by B the
        // first step finds B not listed, moves on to B and finds A, so C is left out too. The
        // limit of 8 ends a chain that runs in a circle.
        for (int depth = 0; depth < 8 && owner->transientFor != 0 && !owned; ++depth) {
            owned = listed(owner->transientFor);
            owner = byId(owner->transientFor);
            // An owner that is not a client, the root for instance, ends the chain, and the window
            // is listed on its own.
            if (!owner) break;
        }
        if (!owned) out.push_back(t);
    }
    return out;
}

std::optional<ScreenRect> XDesktop::WorkArea() {
    if (!conn_) return std::nullopt;
    // The property holds four numbers for each virtual desktop; the first desktop's are taken.
    const std::vector<uint32_t> area = property(c(conn_), root_, Atom("_NET_WORKAREA")).words();
    if (area.size() < 4) return std::nullopt;
    return ScreenRect{static_cast<int>(area[0]), static_cast<int>(area[1]), static_cast<int>(area[2]),
                      static_cast<int>(area[3])};
}

// ---- RecordingWindow

RecordingWindow::RecordingWindow(const std::string& display, const ScreenRect& place, uint32_t rgb, const std::string& title) {
    xcb_connection_t* conn = ConnectToDisplay(display);
    if (conn == nullptr) return;
    conn_ = conn;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    root_ = screen->root;
    id_ = xcb_generate_id(conn);
    // The values go in the order of the mask bits, lowest first: the background pixel, then the
    // events.
    const uint32_t values[] = {rgb, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, id_, root_, static_cast<int16_t>(place.x), static_cast<int16_t>(place.y),
                      static_cast<uint16_t>(place.w), static_cast<uint16_t>(place.h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, id_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(title.size()), title.data());
    // Where it asked to be, as a user who dragged it there would have it.
    uint32_t hints[18] = {};
    hints[0] = 1u | 2u | 4u | 8u;  // USPosition, USSize, PPosition, PSize
    hints[1] = static_cast<uint32_t>(place.x);
    hints[2] = static_cast<uint32_t>(place.y);
    hints[3] = static_cast<uint32_t>(place.w);
    hints[4] = static_cast<uint32_t>(place.h);
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, id_, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    const uint32_t wmHints[9] = {1u, 1u};  // InputHint: it takes the focus
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, id_, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, wmHints);
    // Mapped after the properties are set, as a manager reads them when the window is mapped.
    xcb_map_window(conn, id_);
    xcb_flush(conn);
}

RecordingWindow::~RecordingWindow() {
    if (conn_) xcb_disconnect(c(conn_));
}

// Takes in what has arrived and counts it, after waiting up to ms for something; 0 does not wait.
// It needs a connection, so the callers test ok() before.
void RecordingWindow::Read(int ms) {
    xcb_connection_t* conn = c(conn_);
    xcb_flush(conn);
    pollfd p{xcb_get_file_descriptor(conn), POLLIN, 0};
    if (ms > 0) poll(&p, 1, ms);
    while (xcb_generic_event_t* e = xcb_poll_for_event(conn)) {
        // The top bit marks an event sent by another client; without the mask such presses would
        // not match.
        switch (e->response_type & 0x7f) {
            case XCB_BUTTON_PRESS: ++clicks_; break;
            case XCB_KEY_PRESS: ++keys_; break;
            case XCB_MAP_NOTIFY: viewable_ = true; break;
            case XCB_UNMAP_NOTIFY: viewable_ = false; break;
            default: break;
        }
        std::free(e);
    }
}

bool RecordingWindow::WaitShown(int ms) {
    if (!ok()) return false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        Read(0);
        // Asks the server for the state itself rather than going by the events seen so far.
        // Viewable also needs the parents mapped, as a frame is.
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(c(conn_), xcb_get_window_attributes(c(conn_), id_), nullptr);
        const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        if (viewable) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        Read(100);
    }
}

void RecordingWindow::Raise() {
    if (!ok()) return;
    xcb_connection_t* conn = c(conn_);
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    // A managed window is raised by its manager when asked (a configure request it carries out).
    xcb_configure_window(conn, id_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    // After this round trip the server has the request; a manager that it was passed on to may
    // still carry it out later.
    std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
}

int RecordingWindow::clicks() {
    if (ok()) Read(0);
    return clicks_;
}

int RecordingWindow::keys() {
    if (ok()) Read(0);
    return keys_;
}

// n is the total since the window was opened, not what is still to come: after 2 clicks, waiting
// for one more takes n = 3.
bool RecordingWindow::WaitClicks(int n, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (ok() && clicks() < n) {
        if (std::chrono::steady_clock::now() >= until) return false;
        Read(100);
    }
    // A window without a connection skips the loop, and this turns that into false.
    return ok();
}

bool RecordingWindow::WaitKeys(int n, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (ok() && keys() < n) {
        if (std::chrono::steady_clock::now() >= until) return false;
        Read(100);
    }
    return ok();
}

// ---- The terminal's pictures

ScreenImage ReadPng(const std::string& path) {
    ScreenImage out;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // A file that cannot be read gives the picture as constructed, with no size or pixels filled
    // in.
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return out;
    image.format = PNG_FORMAT_RGB;
    // PNG_IMAGE_SIZE depends on the format, so this follows the choice of RGB; libpng converts
    // what the file holds to three bytes a pixel without row padding.
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    const bool ok = png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    if (!ok) return out;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgb = std::move(rgb);
    return out;
}

std::string SharedPictureFault(const ScreenImage& p) {
    if (p.width <= 0 || p.height <= 0) return "no picture";
    if (LooksBlank(p)) return "blank or of one colour (" + std::to_string(static_cast<int>(p.DominantShare() * 100)) + " %)";
    size_t black = 0;
    const size_t all = static_cast<size_t>(p.width) * p.height;
    for (size_t i = 0; i < all; ++i) {
        const uint8_t* px = &p.rgb[i * 3];
        // A pixel counts as black when even its brightest channel is below 24, so a strong blue
        // does not count.
        if (std::max({px[0], px[1], px[2]}) < 24) ++black;
    }
    // In whole numbers: of 10000 pixels 9701 black ones are a fault and 9700 are not.
    if (black * 100 > all * 97) return "black (" + std::to_string(black * 100 / all) + " % of its pixels)";
    // The frame's line: most of a row or column along an edge in its colour, within the encoder's loss.
    const auto orange = [&](int x, int y) {
        const uint32_t v = p.At(x, y);
        const int d[3] = {static_cast<int>(v >> 16 & 0xFF) - static_cast<int>(kSharingFrameRgb >> 16 & 0xFF),
                          static_cast<int>(v >> 8 & 0xFF) - static_cast<int>(kSharingFrameRgb >> 8 & 0xFF),
                          static_cast<int>(v & 0xFF) - static_cast<int>(kSharingFrameRgb & 0xFF)};
        return std::abs(d[0]) <= 48 && std::abs(d[1]) <= 48 && std::abs(d[2]) <= 48;
    };
    struct Edge {
        const char* name;
        bool rows;
        bool far;
    };
    for (const Edge e : {Edge{"top", true, false}, Edge{"bottom", true, true}, Edge{"left", false, false},
                         Edge{"right", false, true}}) {
        const int length = e.rows ? p.width : p.height;
        for (int line = 0; line < 4; ++line) {
            // Counts inward from the edge: the bottom of a picture 600 high is looked at in rows
            // 599 to 596, the top in 0 to 3.
            const int at = e.far ? (e.rows ? p.height : p.width) - 1 - line : line;
            int hits = 0;
            for (int i = 0; i < length; ++i) hits += e.rows ? orange(i, at) : orange(at, i);
            if (hits * 2 > length) {
                return std::string("a line of the sharing frame's colour along the ") + e.name + " edge (" +
                       (e.rows ? "row " : "column ") + std::to_string(at) + ", " + std::to_string(hits * 100 / length) +
                       " % of it)";
            }
        }
    }
    return "";
}

namespace {

// The number in a kept picture's name (frame-<number>.png); -1 for another file.
long PictureNumber(const fs::path& path) {
    const std::string name = path.filename().string();
    if (path.extension() != ".png" || name.rfind("frame-", 0) != 0) return -1;
    char* end = nullptr;
    const long n = std::strtol(name.c_str() + 6, &end, 10);
    // There must be digits and then just the ending: frame-12.png gives 12, frame-.png and
    // frame-12a.png give -1.
    return end != name.c_str() + 6 && std::string(end) == ".png" && n >= 0 ? n : -1;
}

// The kept pictures numbered from `from` on, in the order they were written.
std::vector<std::pair<long, std::string>> NumberedPictures(const std::string& folder, size_t from = 0) {
    std::vector<std::pair<long, std::string>> out;
    std::error_code ec;
    // An error ends the walk and keeps what was found; a folder that does not exist yet gives an
    // empty list.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const long n = PictureNumber(it->path());
        if (n >= 0 && static_cast<size_t>(n) >= from) out.emplace_back(n, it->path().string());
    }
    // Sorted by the number and not the text, so frame-10 follows frame-9.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

std::vector<std::string> SharedPictures(const std::string& folder) {
    std::vector<std::string> out;
    for (auto& [n, path] : NumberedPictures(folder)) out.push_back(std::move(path));
    return out;
}

// The number after the highest, not the count: with 0, 1 and 5 kept it is 6. Given as skip to the
// functions below it leaves out what is there already.
size_t PicturesSoFar(const std::string& folder) {
    const auto all = NumberedPictures(folder);
    return all.empty() ? 0 : static_cast<size_t>(all.back().first) + 1;
}

std::string SharedPicturesFault(const std::string& folder, size_t skip, size_t count, int ms,
                                const std::function<std::string(const ScreenImage&)>& fault) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::vector<std::pair<long, std::string>> pictures;
    // skip is a picture's number, count how many from there on are needed. The whole folder is
    // listed at each look, and just the first count pictures are judged, the earliest fault being
    // returned.
    while ((pictures = NumberedPictures(folder, skip)).size() < count) {
        if (std::chrono::steady_clock::now() >= until) {
            return "only " + std::to_string(SharedPictures(folder).size()) + " pictures in " + folder + " after " +
                   std::to_string(ms) + " ms (" + std::to_string(count) + " awaited from number " +
                   std::to_string(skip) + " on)";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (size_t i = 0; i < count; ++i) {
        const std::string why = fault(ReadPng(pictures[i].second));
        if (!why.empty()) return fs::path(pictures[i].second).filename().string() + ": " + why;
    }
    return "";
}

int FirstSharedPictureWithout(const std::string& folder, size_t skip,
                              const std::function<std::string(const ScreenImage&)>& fault, int ms, std::string* last) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        for (const auto& [n, path] : NumberedPictures(folder, skip)) {
            const std::string why = fault(ReadPng(path));
            if (last != nullptr) *last = fs::path(path).filename().string() + ": " + why;
            if (why.empty()) return static_cast<int>(n);
            // Moves past a picture once it is judged, so the next listing brings just the newer
            // ones and none is decoded twice. The list being walked was made before and is not
            // affected.
            skip = static_cast<size_t>(n) + 1;
        }
        // Looked at after a whole pass, so the pictures already there are judged even with ms at
        // 0.
        if (std::chrono::steady_clock::now() >= until) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::string SharedFineColourFault(UserRoad& road, const std::string& frames, bool averaged, int ms) {
    const int w = road.options().screenWidth, h = road.options().screenHeight;
    if (!PaintBackground(road.display(), {PaintedArea{0, 0, w, h, 0xFF0000, true, 0x0000FF}}))
        return "the background cannot be painted";
    // Beside the program's windows: at mid height, in from the side of the screen they leave more of.
    int left = w, right = 0;
    const UiSnapshot shown = road.Snapshot();
    for (const UiNode* window : shown.windows()) {
        left = std::min(left, window->x);
        right = std::max(right, window->x + window->w);
    }
    // 60 pixels in from the freer side. With a screen 1280 wide and windows from 300 to 700, 300
    // is free on one side and 580 on the other, so x is 1060 and the patch ends at 1220. With no
    // windows left is w and right 0, which picks the left side.
    const ScreenRect patch{left >= w - right ? 60 : w - 220, h / 2 - 50, 160, 100};
    // Asked after the painting, so pictures kept before it are not judged.
    const size_t from = PicturesSoFar(frames);
    std::string last;
    // For a picture half as wide as a 1920 screen, a patch at 1700 and 160 wide is looked for at
    // 850 and 80 wide.
    const auto fault = [&](const ScreenImage& p) {
        // The picture may be scaled from the screen's size.
        const ScreenRect at{patch.x * p.width / w, patch.y * p.height / h, patch.w * p.width / w, patch.h * p.height / h};
        return FineColourFault(p, at, averaged);
    };
    return FirstSharedPictureWithout(frames, from, fault, ms, &last) >= 0 ? "" : last;
}

namespace {

// A picture of the monitor at rect that is not of its size, or does not show an area of areas (in the screen's
// coordinates) that lies on it in its colour at its middle; empty when it shows them all.
std::string AreaFault(const ScreenImage& p, const ScreenRect& rect, const std::vector<PaintedArea>& areas) {
    if (p.width != rect.w || p.height != rect.h) {
        return std::to_string(p.width) + "x" + std::to_string(p.height) + ", not the monitor's " + std::to_string(rect.w) +
               "x" + std::to_string(rect.h);
    }
    const auto channel = [](uint32_t v, int c) { return static_cast<int>(v >> (16 - 8 * c) & 0xFF); };
    for (const PaintedArea& a : areas) {
        // The area's middle in the picture's own coordinates: on a monitor that begins at 1280, an
        // area from 1280 to 1920 has its middle at 1600, which is 320 here. An area whose middle
        // is off the monitor is passed over.
        const int x = a.x + a.w / 2 - rect.x, y = a.y + a.h / 2 - rect.y;
        if (x < 0 || y < 0 || x >= rect.w || y >= rect.h) continue;
        const uint32_t got = p.At(x, y);
        for (int c = 0; c < 3; ++c) {
            // A difference of up to 32 in a channel is let pass, as lossy video shifts colours.
            if (std::abs(channel(got, c) - channel(a.rgb, c)) > 32) {
                char text[96];
                std::snprintf(text, sizeof text, "%06X at %d,%d where %06X is painted", got, x, y, a.rgb);
                return text;
            }
        }
    }
    return "";
}

}  // namespace

std::string MonitorPictureFault(const ScreenImage& p, const ScreenRect& rect, const std::vector<PaintedArea>& areas,
                                uint32_t absent) {
    const std::string fault = AreaFault(p, rect, areas);
    if (!fault.empty()) return fault;
    // After the colours that have to be there, the one that must not: a single pixel near it is a
    // fault.
    const size_t stray = p.CountNear(absent, 40);
    if (stray > 0) {
        char text[96];
        std::snprintf(text, sizeof text, "%zu pixels of the other monitor's colour %06X", stray, absent);
        return text;
    }
    return "";
}

void TwoMonitorDesktop::Apply(RoadOptions& o, size_t primary) const {
    // The right monitor's far edge gives the screen's width and the taller one its height. primary
    // counts in the order of o.monitors: 0 is the left one, 1 the right.
    o.screenWidth = right.x + right.w;
    o.screenHeight = std::max(left.h, right.h);
    o.monitors = {left, right};
    o.primaryMonitor = primary;
}

std::vector<PaintedArea> TwoMonitorDesktop::Areas() const {
    std::vector<PaintedArea> areas;
    // The left monitor in four upright bands; 1280 wide, they begin at 0, 320, 640 and 960. With
    // different colours side by side, a shifted or swapped picture shows.
    for (int i = 0; i < 4; ++i) areas.push_back(PaintedArea{left.x + left.w * i / 4, left.y, left.w / 4, left.h, kBandColours[i]});
    areas.push_back(PaintedArea{right.x, right.y, right.w, right.h, kRightColour});
    return areas;
}

std::string TwoMonitorDesktop::LeftFault(const ScreenImage& p) const {
    // Areas() holds the right monitor's area too, whose middle lies off this one, so AreaFault()
    // passes over it.
    return MonitorPictureFault(p, left, Areas(), kRightColour);
}

std::string TwoMonitorDesktop::RightFault(const ScreenImage& p) const {
    // Its own colour near its far edge, where no window of the program lies (a window manager may move the
    // program's window to the near edge as the monitors change).
    const std::vector<PaintedArea> side = {PaintedArea{right.x + right.w - 200, right.y, 200, right.h, kRightColour}};
    const std::string fault = AreaFault(p, right, side);
    if (!fault.empty()) return fault;
    for (uint32_t band : kBandColours) {
        const size_t n = p.CountNear(band, 40);
        // A band is a quarter of the left monitor; the program's window may hold a little of a band's colour.
        if (n * 10 > static_cast<size_t>(p.width) * p.height) {
            char text[96];
            std::snprintf(text, sizeof text, "%zu pixels of the left monitor's colour %06X", n, band);
            return text;
        }
    }
    return "";
}

namespace {

// The distance of two colours (0xRRGGBB): the sum of their channels' differences.
int ColourDistance(uint32_t a, uint32_t b) {
    // Runs from 0 to 765; 000000 and 102030 are 16 + 32 + 48 = 96 apart.
    int d = 0;
    for (int c = 0; c < 3; ++c) d += std::abs(static_cast<int>(a >> (8 * c) & 0xFF) - static_cast<int>(b >> (8 * c) & 0xFF));
    return d;
}

}  // namespace

// x and y are on the screen, rect is the monitor the picture shows. The count is over a square of
// 65 by 65 pixels round the point, less what falls outside the picture.
size_t PointerMarkPixels(const ScreenImage& p, const ScreenRect& rect, int x, int y, uint32_t background) {
    constexpr int kReach = 32;
    size_t standing = 0;
    for (int py = y - rect.y - kReach; py <= y - rect.y + kReach; ++py) {
        for (int px = x - rect.x - kReach; px <= x - rect.x + kReach; ++px) {
            if (px < 0 || py < 0 || px >= p.width || py >= p.height) continue;
            if (ColourDistance(p.At(px, py), background) > 150) ++standing;
        }
    }
    return standing;
}

double PointerShownShare(const ScreenImage& p, const ScreenRect& rect, const PointerImage& pointer, int x, int y,
                         uint32_t background) {
    const auto distance = ColourDistance;
    size_t standing = 0, shown = 0;
    for (int row = 0; row < pointer.height; ++row) {
        for (int col = 0; col < pointer.width; ++col) {
            const uint32_t argb = pointer.argb[static_cast<size_t>(row) * pointer.width + col];
            const uint32_t alpha = argb >> 24;
            // Faint pixels, such as a soft shadow, say little about the pointer and are left out.
            if (alpha < 200) continue;
            // Premultiplied, over the background as the X server blends it.
            uint32_t over = 0;
            for (int c = 0; c < 3; ++c) {
                // The source is already multiplied by its alpha, so just the background is scaled,
                // rounded to nearest: alpha 204, source 0 and background 255 give (255 * 51 + 127)
                // / 255 = 51.
                const uint32_t src = argb >> (8 * c) & 0xFF, dst = background >> (8 * c) & 0xFF;
                over |= std::min<uint32_t>(255, src + (dst * (255 - alpha) + 127) / 255) << (8 * c);
            }
            // A pixel that would look like the background proves nothing either way and does not
            // enter the share.
            if (distance(over, background) < 150) continue;
            // x and y are where the pointer's hot spot stands, so the image begins xhot to the
            // left and yhot above.
            const int px = x - pointer.xhot + col - rect.x, py = y - pointer.yhot + row - rect.y;
            if (px < 0 || py < 0 || px >= p.width || py >= p.height) continue;
            ++standing;
            // The bar is lower here than for the expected colour, 90 to 150, because a lossy
            // picture softens the contrast.
            if (distance(p.At(px, py), background) > 90) ++shown;
        }
    }
    // -1 tells that no pixel of the pointer could be judged, as when it lies outside the picture;
    // 0 tells that it should be seen and is not.
    return standing == 0 ? -1 : static_cast<double>(shown) / static_cast<double>(standing);
}

}  // namespace velkaro::testkit
