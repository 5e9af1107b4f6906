// Real input through the XTEST extension: the X server makes the events as if a mouse and a keyboard had.
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "testkit/user_road.h"
#include "x_connect.h"

namespace velkaro::testkit {

namespace {

xcb_connection_t* c(void* p) { return static_cast<xcb_connection_t*>(p); }

// The keysym of a Unicode character: Latin-1 as is, the rest in the Unicode keysym range.
uint32_t symOf(uint32_t cp) {
    if (cp == '\n') return keysym::Return;
    if (cp == '\t') return keysym::Tab;
    if ((cp >= 0x20 && cp <= 0x7e) || (cp >= 0xa0 && cp <= 0xff)) return cp;
    return 0x01000000u | cp;
}

xcb_window_t topOf(xcb_connection_t* conn, xcb_window_t root, xcb_window_t w);

// The top-level window that holds the keyboard focus; XCB_NONE for none, the root or the pointer's root.
xcb_window_t focusedTop(xcb_connection_t* conn, xcb_window_t root) {
    xcb_get_input_focus_reply_t* f = xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr);
    const xcb_window_t focus = f ? f->focus : XCB_NONE;
    std::free(f);
    if (focus == XCB_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus == root) return XCB_NONE;
    return topOf(conn, root, focus);
}

std::vector<uint32_t> codePoints(const std::string& s) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const int n = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
        uint32_t cp = n == 1 ? b : n == 2 ? b & 0x1f : n == 3 ? b & 0x0f : b & 0x07;
        for (int k = 1; k < n && i + static_cast<size_t>(k) < s.size(); ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) & 0x3f);
        }
        out.push_back(cp);
        i += static_cast<size_t>(n);
    }
    return out;
}

}  // namespace

XInput::XInput(const std::string& display) {
    xcb_connection_t* conn = ConnectToDisplay(display);
    if (conn == nullptr) return;
    xcb_test_get_version_reply_t* v = xcb_test_get_version_reply(conn, xcb_test_get_version(conn, 2, 2), nullptr);
    if (!v) {
        xcb_disconnect(conn);
        return;
    }
    std::free(v);
    conn_ = conn;
    const xcb_setup_t* setup = xcb_get_setup(conn);
    root_ = xcb_setup_roots_iterator(setup).data->root;
    stamps_ = xcb_generate_id(conn);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(conn, 0, stamps_, root_, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      XCB_CW_EVENT_MASK, &events);
    minCode_ = setup->min_keycode;
    maxCode_ = setup->max_keycode;
    // A key held while a road waits on what its press did must not repeat: a person's key comes up again
    // long before the server's repeat begins.
    const uint32_t repeat = XCB_AUTO_REPEAT_MODE_OFF;
    xcb_change_keyboard_control(conn, XCB_KB_AUTO_REPEAT_MODE, &repeat);
    LoadMapping();
}

XInput::~XInput() {
    if (conn_) xcb_disconnect(c(conn_));
}

void XInput::LoadMapping() {
    const uint8_t count = static_cast<uint8_t>(maxCode_ - minCode_ + 1);
    xcb_get_keyboard_mapping_reply_t* r =
        xcb_get_keyboard_mapping_reply(c(conn_), xcb_get_keyboard_mapping(c(conn_), minCode_, count), nullptr);
    if (!r) return;
    perCode_ = r->keysyms_per_keycode;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r);
    syms_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(r));
    std::free(r);
}

void XInput::Sync() {
    xcb_flush(c(conn_));
    std::free(xcb_get_input_focus_reply(c(conn_), xcb_get_input_focus(c(conn_)), nullptr));
}

void XInput::Fake(uint8_t type, uint8_t detail, int x, int y) {
    xcb_test_fake_input(c(conn_), type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? root_ : XCB_NONE,
                        static_cast<int16_t>(x), static_cast<int16_t>(y), 0);
}

uint32_t XInput::ServerTime() {
    xcb_connection_t* conn = c(conn_);
    xcb_change_property(conn, XCB_PROP_MODE_APPEND, stamps_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(conn);
    // The kit's connection hears of its own window only (and of what the server tells every client).
    for (xcb_generic_event_t* e; (e = xcb_wait_for_event(conn)) != nullptr;) {
        const bool stamp = (e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                           reinterpret_cast<xcb_property_notify_event_t*>(e)->window == stamps_;
        const uint32_t time = stamp ? reinterpret_cast<xcb_property_notify_event_t*>(e)->time : 0;
        std::free(e);
        if (stamp) return time;
    }
    return XCB_CURRENT_TIME;
}

void XInput::MoveNoted(int x, int y) {
    moved_ = ServerTime();
    Fake(XCB_MOTION_NOTIFY, 0, x, y);
}

void XInput::Move(int x, int y) {
    if (!conn_) return;
    MoveNoted(x, y);
    Sync();
}

void XInput::FocusUnderPointer() {
    if (!focusOnPress_) return;
    xcb_query_pointer_reply_t* at = xcb_query_pointer_reply(c(conn_), xcb_query_pointer(c(conn_), root_), nullptr);
    if (!at) return;
    const xcb_window_t top = at->child;
    std::free(at);
    if (top == XCB_NONE) return;
    // Menus and tips (override-redirect) are never given the focus, as by a window manager.
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(c(conn_), xcb_get_window_attributes(c(conn_), top), nullptr);
    if (!a) return;
    const bool focusable = !a->override_redirect && a->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(a);
    if (!focusable || focusedTop(c(conn_), root_) == top) return;
    // Stamped with the time the pointer came, as a window manager stamps the focus it gives with the click's: the
    // program has seen the pointer come, and a focus it hands on in reply (to a dialog of its own), stamped with
    // the last time it saw, is then not older than this one, which the server would refuse.
    xcb_set_input_focus(c(conn_), XCB_INPUT_FOCUS_POINTER_ROOT, top, moved_ != 0 ? moved_ : XCB_CURRENT_TIME);
    // Something took the focus after the pointer came: this one is newer still.
    if (focusedTop(c(conn_), root_) != top) {
        xcb_set_input_focus(c(conn_), XCB_INPUT_FOCUS_POINTER_ROOT, top, XCB_CURRENT_TIME);
    }
}

namespace {

xcb_atom_t atomOf(xcb_connection_t* conn, const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

// The child of the root that holds w (w itself for one), XCB_NONE when it is gone.
xcb_window_t topOf(xcb_connection_t* conn, xcb_window_t root, xcb_window_t w) {
    for (int i = 0; i < 16 && w != XCB_NONE && w != root; ++i) {
        xcb_query_tree_reply_t* t = xcb_query_tree_reply(conn, xcb_query_tree(conn, w), nullptr);
        if (!t) return XCB_NONE;
        const xcb_window_t parent = t->parent;
        std::free(t);
        if (parent == root) return w;
        w = parent;
    }
    return XCB_NONE;
}

// Whether the client inside a window manager's frame takes the focus when clicked (its WM_HINTS' input field,
// or the WM_TAKE_FOCUS protocol); false when the frame holds no client.
bool takesFocus(xcb_connection_t* conn, xcb_window_t frame) {
    const xcb_atom_t state = atomOf(conn, "WM_STATE"), protocols = atomOf(conn, "WM_PROTOCOLS"),
                     takeFocus = atomOf(conn, "WM_TAKE_FOCUS");
    std::vector<xcb_window_t> level{frame};
    for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
        std::vector<xcb_window_t> next;
        for (xcb_window_t w : level) {
            xcb_get_property_reply_t* s =
                xcb_get_property_reply(conn, xcb_get_property(conn, 0, w, state, XCB_GET_PROPERTY_TYPE_ANY, 0, 2), nullptr);
            const bool client = s && s->type != XCB_ATOM_NONE;
            std::free(s);
            if (client) {
                bool takes = true;
                xcb_get_property_reply_t* h = xcb_get_property_reply(
                    conn, xcb_get_property(conn, 0, w, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9), nullptr);
                if (h && xcb_get_property_value_length(h) >= 8) {
                    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(h));
                    if (v[0] & 1u) takes = v[1] != 0;
                }
                std::free(h);
                xcb_get_property_reply_t* p = xcb_get_property_reply(
                    conn, xcb_get_property(conn, 0, w, protocols, XCB_ATOM_ATOM, 0, 32), nullptr);
                if (p) {
                    const auto* a = static_cast<const xcb_atom_t*>(xcb_get_property_value(p));
                    for (int i = 0; i < xcb_get_property_value_length(p) / 4; ++i) takes = takes || a[i] == takeFocus;
                }
                std::free(p);
                return takes;
            }
            xcb_query_tree_reply_t* t = xcb_query_tree_reply(conn, xcb_query_tree(conn, w), nullptr);
            if (t) {
                const xcb_window_t* kids = xcb_query_tree_children(t);
                next.insert(next.end(), kids, kids + xcb_query_tree_children_length(t));
                std::free(t);
            }
        }
        level = std::move(next);
    }
    return false;
}

}  // namespace

void XInput::AwaitFocus() {
    if (focusOnPress_ || !conn_) return;
    xcb_connection_t* conn = c(conn_);
    xcb_query_pointer_reply_t* at = xcb_query_pointer_reply(conn, xcb_query_pointer(conn, root_), nullptr);
    if (!at) return;
    const xcb_window_t top = at->child;
    std::free(at);
    if (top == XCB_NONE || !takesFocus(conn, top)) return;
    // A hand waits until the window it clicked is the one it types into: the window manager gives it the focus
    // once it has seen the press, which keys sent at once would overtake.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(5000);
    while (std::chrono::steady_clock::now() < until) {
        xcb_get_input_focus_reply_t* f = xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr);
        const xcb_window_t focus = f ? f->focus : XCB_NONE;
        std::free(f);
        if (focus != XCB_NONE && focus != XCB_INPUT_FOCUS_POINTER_ROOT && topOf(conn, root_, focus) == top) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void XInput::Press(int button) {
    if (!conn_) return;
    FocusUnderPointer();
    Fake(XCB_BUTTON_PRESS, static_cast<uint8_t>(button));
    Sync();
}

void XInput::Release(int button) {
    if (!conn_) return;
    Fake(XCB_BUTTON_RELEASE, static_cast<uint8_t>(button));
    Sync();
}

void XInput::Click(int x, int y, int button) {
    if (!conn_) return;
    MoveNoted(x, y);
    FocusUnderPointer();
    Fake(XCB_BUTTON_PRESS, static_cast<uint8_t>(button));
    Fake(XCB_BUTTON_RELEASE, static_cast<uint8_t>(button));
    Sync();
    AwaitFocus();
}

void XInput::DoubleClick(int x, int y) {
    if (!conn_) return;
    // In one batch: the server stamps both clicks within the double-click time however loaded the machine.
    MoveNoted(x, y);
    FocusUnderPointer();
    for (int i = 0; i < 2; ++i) {
        Fake(XCB_BUTTON_PRESS, 1);
        Fake(XCB_BUTTON_RELEASE, 1);
    }
    Sync();
    AwaitFocus();
}

void XInput::Drag(int x0, int y0, int x1, int y1, int steps, int button) {
    if (!conn_) return;
    steps = std::max(steps, 1);
    MoveNoted(x0, y0);
    FocusUnderPointer();
    Fake(XCB_BUTTON_PRESS, static_cast<uint8_t>(button));
    Sync();
    // Each move carried out before the next, as a hand's come one by one: a program that follows the pointer
    // (or a window manager's move) sees every step.
    for (int i = 1; i <= steps; ++i) {
        Fake(XCB_MOTION_NOTIFY, 0, x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
        Sync();
    }
    Fake(XCB_BUTTON_RELEASE, static_cast<uint8_t>(button));
    Sync();
}

std::pair<int, int> XInput::Pointer() {
    if (!conn_) return {-1, -1};
    xcb_query_pointer_reply_t* r = xcb_query_pointer_reply(c(conn_), xcb_query_pointer(c(conn_), root_), nullptr);
    if (!r) return {-1, -1};
    std::pair<int, int> at{r->root_x, r->root_y};
    std::free(r);
    return at;
}

XInput::Code XInput::CodeFor(uint32_t sym) {
    if (perCode_ <= 0) return {};
    const size_t per = static_cast<size_t>(perCode_);
    for (size_t i = 0; i + per <= syms_.size(); i += per) {
        for (size_t level = 0; level < 2 && level < per; ++level) {
            if (syms_[i + level] == sym) {
                return {static_cast<uint8_t>(minCode_ + i / per), level == 1};
            }
        }
    }
    // A key code without symbols takes the character, on both levels (like a key of its own).
    for (size_t i = syms_.size(); i >= per; i -= per) {
        const size_t at = i - per;
        bool empty = true;
        for (size_t k = 0; k < per; ++k) empty = empty && syms_[at + k] == 0;
        if (!empty) continue;
        const auto code = static_cast<uint8_t>(minCode_ + at / per);
        std::vector<xcb_keysym_t> row(per, 0);
        row[0] = sym;
        if (per > 1) row[1] = sym;
        xcb_change_keyboard_mapping(c(conn_), 1, code, static_cast<uint8_t>(per), row.data());
        Sync();
        for (size_t k = 0; k < per; ++k) syms_[at + k] = row[k];
        return {code, false};
    }
    return {};
}

void XInput::Key(uint32_t sym, const std::vector<uint32_t>& modifiers) {
    if (!conn_) return;
    std::vector<uint8_t> held;
    for (uint32_t m : modifiers) {
        const Code mc = CodeFor(m);
        if (mc.code) held.push_back(mc.code);
    }
    const Code k = CodeFor(sym);
    if (!k.code) return;
    const Code shift = k.shift ? CodeFor(keysym::Shift_L) : Code{};
    for (uint8_t h : held) Fake(XCB_KEY_PRESS, h);
    if (shift.code) Fake(XCB_KEY_PRESS, shift.code);
    Fake(XCB_KEY_PRESS, k.code);
    Fake(XCB_KEY_RELEASE, k.code);
    if (shift.code) Fake(XCB_KEY_RELEASE, shift.code);
    for (auto it = held.rbegin(); it != held.rend(); ++it) Fake(XCB_KEY_RELEASE, *it);
    Sync();
}

void XInput::KeyDown(uint32_t sym) {
    if (!conn_) return;
    const Code k = CodeFor(sym);
    if (!k.code) return;
    Fake(XCB_KEY_PRESS, k.code);
    Sync();
}

void XInput::KeyUp(uint32_t sym) {
    if (!conn_) return;
    const Code k = CodeFor(sym);
    if (!k.code) return;
    Fake(XCB_KEY_RELEASE, k.code);
    Sync();
}

void XInput::Type(const std::string& utf8) {
    for (uint32_t cp : codePoints(utf8)) Key(symOf(cp));
}

}  // namespace velkaro::testkit
