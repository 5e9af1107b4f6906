// The road kit's own parts on an Xvfb of the test's own: real input reaches the window under the pointer as
// sent, and screenshots tell a picture from a blank screen.
#include "testkit/user_road.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <optional>
#include <vector>

#include "testkit/socket_path.h"
#include "testkit/tempdir.h"
#include "testkit/xvfb.h"
#include "x11_input_window.h"
#include "x11_painter.h"

namespace velkaro::testkit {
namespace {

// The keysym the server's mapping gives a key code now (input can remap spare codes on the way).
uint32_t SymNow(const std::string& display, uint8_t code, bool shifted) {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    xcb_get_keyboard_mapping_reply_t* r = xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, code, 1), nullptr);
    uint32_t sym = 0;
    if (r) {
        const int n = xcb_get_keyboard_mapping_keysyms_length(r);
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r);
        const int level = shifted && n > 1 ? 1 : 0;
        sym = n > level ? syms[level] : 0;
        std::free(r);
    }
    xcb_disconnect(c);
    return sym;
}

// A screen of the test's own with a window over all of it that records what it receives, and the input.
class RoadInput : public ::testing::Test {
protected:
    // Made only once the server runs: an empty display name would reach the desktop the test runs in.
    void SetUp() override {
        ASSERT_TRUE(x.ok()) << x.error();
        window_.emplace(x.display());
        input_.emplace(x.display());
        ASSERT_TRUE(window_->ok());
        ASSERT_TRUE(input_->ok());
    }
    Xvfb x{640, 480};
    std::optional<InputWindow> window_;
    std::optional<XInput> input_;
};

TEST_F(RoadInput, PointerAndButtonsLandWhereSent) {
    XInput& input = *input_;
    InputWindow& window = *window_;
    input.Click(100, 50);
    input.DoubleClick(30, 40);
    input.Click(200, 210, 3);
    const auto events = window.Drain();
    const auto presses = InputWindow::OfType(events, XCB_BUTTON_PRESS);
    const auto releases = InputWindow::OfType(events, XCB_BUTTON_RELEASE);
    ASSERT_EQ(presses.size(), 4u);
    ASSERT_EQ(releases.size(), 4u);
    struct Expected {
        int x, y, button;
    };
    const Expected expected[] = {{100, 50, 1}, {30, 40, 1}, {30, 40, 1}, {200, 210, 3}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(presses[i].x, expected[i].x);
        EXPECT_EQ(presses[i].y, expected[i].y);
        EXPECT_EQ(presses[i].detail, expected[i].button);
        EXPECT_EQ(releases[i].detail, expected[i].button);
    }
    EXPECT_EQ(input.Pointer(), (std::pair<int, int>{200, 210}));
}

TEST_F(RoadInput, KeysAndTextArriveAsTheirKeysyms) {
    XInput& input = *input_;
    InputWindow& window = *window_;
    input.Move(10, 10);
    window.Drain();

    struct Case {
        const char* what;
        std::function<void()> send;
        std::vector<uint32_t> syms;  // of the key presses that are not modifiers
        uint16_t state;              // modifiers held at the last of them
    };
    const Case cases[] = {
        {"Return", [&] { input.Key(keysym::Return); }, {keysym::Return}, 0},
        {"Escape", [&] { input.Key(keysym::Escape); }, {keysym::Escape}, 0},
        {"Ctrl+a", [&] { input.Key('a', {keysym::Control_L}); }, {'a'}, XCB_MOD_MASK_CONTROL},
        {"typed capital", [&] { input.Type("A"); }, {'A'}, XCB_MOD_MASK_SHIFT},
        {"typed ASCII", [&] { input.Type("1 2"); }, {'1', ' ', '2'}, 0},
        // Characters the keyboard lacks: Latin-1 and beyond.
        {"typed UTF-8", [&] { input.Type("\u00e9\u4e2d"); }, {0xe9, 0x01004e2d}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.send();
        std::vector<uint32_t> syms;
        uint16_t state = 0;
        for (const auto& e : InputWindow::OfType(window.Drain(), XCB_KEY_PRESS)) {
            const bool shifted = (e.state & XCB_MOD_MASK_SHIFT) != 0;
            const uint32_t sym = SymNow(x.display(), e.detail, shifted);
            if (sym >= keysym::Shift_L && sym <= 0xffee) continue;  // modifier keys
            syms.push_back(sym);
            state = e.state & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL);
        }
        EXPECT_EQ(syms, c.syms);
        EXPECT_EQ(state, c.state);
    }
}

// A click gives the keyboard focus to the top-level window it lands in, as a window manager would: keys then
// reach that window, not one that took the focus earlier. Menus and tips (override-redirect) never take it.
// Top-level windows of 200 x 200 at the top of the screen, made on a connection of the test's own, and where the
// keyboard focus is.
struct TopWindows {
    explicit TopWindows(const std::string& display) : c(xcb_connect(display.c_str(), nullptr)) {
        screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    }
    ~TopWindows() { xcb_disconnect(c); }
    bool ok() const { return xcb_connection_has_error(c) == 0; }
    xcb_window_t Make(int16_t left, uint32_t events = 0, bool overrideRedirect = false) {
        const xcb_window_t w = xcb_generate_id(c);
        const uint32_t values[] = {screen->black_pixel, overrideRedirect ? 1u : 0u, events};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, left, 0, 200, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_map_window(c, w);
        return w;
    }
    xcb_window_t Focus() {
        xcb_get_input_focus_reply_t* r = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
        const xcb_window_t f = r ? r->focus : XCB_NONE;
        std::free(r);
        return f;
    }
    xcb_connection_t* c;
    xcb_screen_t* screen;
};

TEST(RoadInputFocus, AClickFocusesTheWindowUnderThePointer) {
    Xvfb x{640, 480};
    ASSERT_TRUE(x.ok()) << x.error();
    TopWindows windows(x.display());
    ASSERT_TRUE(windows.ok());
    xcb_connection_t* c = windows.c;
    const xcb_window_t a = windows.Make(0), b = windows.Make(220);
    windows.Make(440, 0, true);
    auto focus = [&] { return windows.Focus(); };
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, a, XCB_CURRENT_TIME);
    ASSERT_EQ(focus(), a);
    XInput input(x.display());
    ASSERT_TRUE(input.ok());
    struct Case {
        const char* what;
        std::function<void()> click;
        xcb_window_t focused;
    };
    const Case cases[] = {
        {"a click in the other window", [&] { input.Click(300, 100); }, b},
        {"a click in a menu", [&] { input.Click(500, 100); }, b},
        {"a double click back in the first", [&] { input.DoubleClick(100, 100); }, a},
        {"a press in the other window", [&] { input.Move(300, 50); input.Press(1); input.Release(1); }, b},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        k.click();
        EXPECT_EQ(focus(), k.focused);
    }
}

// A program hands the keyboard on at once when a window of its own gets it (to a modal dialog over it), stamped, as
// X programs stamp what they ask for, with the time of the last event it saw: here the pointer coming into that
// window, a while before the click. The focus the kit gives on a press must not be stamped later than that, or the
// server refuses the program's own (a window manager stamps it with the click's time); a program that had not yet
// read the click kept the keyboard in the window clicked. The press comes once the server's clock has passed the
// pointer's arrival, as it does on a busy machine.
TEST(RoadInputFocus, AProgramHandingTheFocusOnAsItGetsItKeepsItsHandOver) {
    Xvfb x{640, 480};
    ASSERT_TRUE(x.ok()) << x.error();
    TopWindows windows(x.display());
    ASSERT_TRUE(windows.ok());
    xcb_connection_t* c = windows.c;
    const xcb_window_t owner = windows.Make(0, XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_POINTER_MOTION |
                                                   XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_PROPERTY_CHANGE);
    const xcb_window_t dialog = windows.Make(220);
    auto focus = [&] { return windows.Focus(); };
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, dialog, XCB_CURRENT_TIME);
    ASSERT_EQ(focus(), dialog);
    XInput input(x.display());
    ASSERT_TRUE(input.ok());
    // The pointer comes into the owner: the program's last time.
    input.Move(100, 100);
    xcb_timestamp_t seen = 0;
    for (xcb_generic_event_t* e; (e = xcb_poll_for_event(c)) != nullptr; std::free(e)) {
        const uint8_t type = e->response_type & 0x7f;
        if (type == XCB_ENTER_NOTIFY) seen = reinterpret_cast<xcb_enter_notify_event_t*>(e)->time;
        if (type == XCB_MOTION_NOTIFY) seen = reinterpret_cast<xcb_motion_notify_event_t*>(e)->time;
    }
    ASSERT_NE(seen, 0u) << "the owner saw the pointer come";
    // The server's clock past that time (its own property changes tell it).
    for (xcb_timestamp_t now = seen; now <= seen;) {
        xcb_change_property(c, XCB_PROP_MODE_APPEND, owner, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
        xcb_flush(c);
        for (xcb_generic_event_t* e; (e = xcb_wait_for_event(c)) != nullptr;) {
            const bool stamped = (e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
            if (stamped) now = reinterpret_cast<xcb_property_notify_event_t*>(e)->time;
            std::free(e);
            if (stamped) break;
        }
    }
    input.Press(1);
    input.Release(1);
    ASSERT_EQ(focus(), owner) << "the press focuses the window under the pointer";
    // The owner gets the focus and hands it on, stamped with the last time it saw.
    bool focused = false;
    for (xcb_generic_event_t* e; !focused && (e = xcb_wait_for_event(c)) != nullptr; std::free(e)) {
        focused = (e->response_type & 0x7f) == XCB_FOCUS_IN;
    }
    ASSERT_TRUE(focused);
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, dialog, seen);
    EXPECT_EQ(focus(), dialog) << "the server refused the program's hand-over";
}

// A program whose GUI thread accepts no probe connection: once its backlog is full the probe still gives up by
// its deadline, it never waits in connect.
TEST(RoadProbe, AProgramThatAcceptsNothingIsGivenUpOnByTheDeadline) {
    TempDir dir;
    const std::string path = dir.file("probe.sock");
    // The test's own end too may lie deeper than an address holds (a deep clone).
    const SocketPath where(path);
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un addr{};
    ASSERT_TRUE(where.address(&addr));
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    std::vector<int> queued;  // what fills the backlog
    for (int i = 0; i < 16; ++i) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            close(fd);
            break;
        }
        queued.push_back(fd);
    }
    UiProbe probe(path);
    auto asked = std::async(std::launch::async, [&] { return probe.Ping(300); });
    const bool returned = asked.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    EXPECT_TRUE(returned) << "the probe still waits in connect";
    // Closing the listener ends a connect that waits, so the case ends either way.
    close(listener);
    EXPECT_FALSE(asked.get());
    for (int fd : queued) close(fd);
}

TEST(RoadScreen, APictureIsSavedAndABlankScreenIsTold) {
    Xvfb x(320, 240);
    ASSERT_TRUE(x.ok()) << x.error();
    X11Painter painter(x.display());
    ASSERT_TRUE(painter.ok());
    painter.FillRoot(0x102030);
    painter.Sync();
    ScreenImage blank = GrabScreen(x.display());
    ASSERT_EQ(blank.width, 320);
    ASSERT_EQ(blank.height, 240);
    EXPECT_EQ(blank.DominantShare(), 1.0);
    EXPECT_EQ(blank.At(5, 5), 0x102030u);

    painter.Window(100, 50, 40, 30, 0xff8000);
    painter.Sync();
    ScreenImage shot = GrabScreen(x.display());
    EXPECT_NEAR(shot.DominantShare(), 1.0 - 40.0 * 30.0 / (320.0 * 240.0), 1e-9);
    EXPECT_EQ(shot.At(100, 50), 0xff8000u);
    EXPECT_EQ(shot.At(99, 50), 0x102030u);

    TempDir dir;
    const std::string path = dir.file("shot.png");
    ASSERT_TRUE(WritePng(shot, path));
    png_image read{};
    read.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&read, path.c_str()));
    read.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(read));
    ASSERT_TRUE(png_image_finish_read(&read, nullptr, pixels.data(), 0, nullptr));
    EXPECT_EQ(read.width, 320u);
    EXPECT_EQ(read.height, 240u);
    EXPECT_EQ(pixels, shot.rgb);
    EXPECT_FALSE(WritePng(shot, dir.file("no-such-folder/shot.png")));
}

// The outside tool's picture of the screen (xwd's file, read back) is the X server's, a window's own picture is its
// part of it, and a picture that shows a window otherwise is told, beyond the pixels allowed.
TEST(RoadScreen, AnOutsideToolsPictureAndAWindowsOwnAreReadAndCompared) {
    Xvfb x(320, 240);
    ASSERT_TRUE(x.ok()) << x.error();
    X11Painter painter(x.display());
    ASSERT_TRUE(painter.ok());
    painter.FillRoot(0x102030);
    painter.Window(20, 30, 100, 80, 0xff8000);
    const uint32_t over = painter.Window(60, 50, 120, 90, 0x2080c0);
    painter.Sync();
    TempDir dir;
    const ScreenImage byXwd = GrabScreenWithXwd(x.display(), dir.path());
    ASSERT_EQ(byXwd.width, 320) << "xwd (scripts/install-deps adds it) made no picture";
    EXPECT_EQ(byXwd.rgb, GrabScreen(x.display()).rgb);
    const ScreenImage own = GrabWindow(x.display(), over);
    ASSERT_EQ(own.width, 120);
    ASSERT_EQ(own.height, 90);
    EXPECT_EQ(own.DominantShare(), 1.0);
    EXPECT_EQ(own.At(0, 0), 0x2080c0u);
    EXPECT_EQ(PictureDifference(byXwd, {60, 50, 120, 90}, own, 0), "");
    EXPECT_EQ(PictureDifference(byXwd, {50, 50, 120, 90}, own, 0),
              "900 of 10800 pixels differ (the first at 0,0 of the window: FF8000, not 2080C0)");
    EXPECT_EQ(PictureDifference(byXwd, {50, 50, 120, 90}, own, 900), "");
    EXPECT_EQ(PictureDifference(byXwd, {60, 50, 100, 90}, own, 0), "the window's own picture is not of its size");
    EXPECT_TRUE(GrabWindow(x.display(), 0).rgb.empty());
    EXPECT_TRUE(ReadXwd("not a picture").rgb.empty());
}

// A screenshot is taken once the window's picture is on the screen, which may come a moment after the program
// reports the window shown; a screen that stays blank is given up on by the deadline, a failed grab at once.
TEST(RoadScreen, AScreenshotWaitsUntilThePictureIsPainted) {
    Xvfb x(320, 240);
    ASSERT_TRUE(x.ok()) << x.error();
    X11Painter painter(x.display());
    ASSERT_TRUE(painter.ok());
    painter.FillRoot(0x102030);
    struct Case {
        const char* what;
        int paintAfter;  // the grab after which the window is painted (0: never)
        bool fails;      // the grab gives an empty picture
        int ms;
        bool blank;
        int grabs;  // exact, or at least when negative
    };
    const Case cases[] = {
        {"painted after two blank pictures", 2, false, kRoadWaitMs, false, 3},
        {"painted from the start", 0, false, kRoadWaitMs, false, 1},
        // Retried until the deadline: one grab may outlast the 200 ms on a loaded machine.
        {"never painted", -1, false, 200, true, -1},
        {"the grab fails", -1, true, kRoadWaitMs, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t window = 0;
        if (c.paintAfter == 0) window = painter.Window(100, 50, 40, 30, 0xff8000);
        painter.Sync();
        int grabs = 0;
        const ScreenImage shot = GrabUntilPainted(
            [&] {
                ScreenImage image = c.fails ? ScreenImage{} : GrabScreen(x.display());
                if (++grabs == c.paintAfter) {
                    window = painter.Window(100, 50, 40, 30, 0xff8000);
                    painter.Sync();
                }
                return image;
            },
            c.ms);
        EXPECT_EQ(LooksBlank(shot), c.blank);
        if (c.grabs > 0) {
            EXPECT_EQ(grabs, c.grabs);
        } else {
            EXPECT_GE(grabs, -c.grabs);
        }
        if (!c.blank) {
            EXPECT_EQ(shot.At(100, 50), 0xff8000u);
        }
        if (window) painter.Destroy(window);
        painter.Sync();
    }
}

// What a user typed is found in a log whole: not within a pointer or an id a logger printed with the same digits.
TEST(RoadLogs, TypedTextIsFoundWholeNotWithinALongerWord) {
    const struct {
        const char* text;
        const char* typed;
        bool found;
    } cases[] = {
        {"MMVSetCodecActionResCallback(0x7f36127997f0)", "12799", false},
        {"a ratio of 10.599", "0.599", false},
        {"connect ip = 127.0.0.599", "0.599", true},
        {"password=12799 refused", "12799", true},
        {"12799", "12799", true},
        {"box K9v#Lq2z", "K9v#", true},
        {"wrong-12 and wrong-1.", "wrong-1", true},
        {"wrong-12", "wrong-1", false},
        {"anything", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindTyped(c.text, c.typed) != std::string::npos, c.found) << c.text << " / " << c.typed;
    }
}

}  // namespace
}  // namespace velkaro::testkit
