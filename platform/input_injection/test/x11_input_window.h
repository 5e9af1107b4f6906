#pragma once
// A window covering the whole screen of a test's X server, holding the input focus, that records the pointer,
// button and key events it receives (there is no window manager: the window is mapped at once).
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace velkaro::testkit {

class InputWindow {
public:
    struct Event {
        uint8_t type;    // XCB_BUTTON_PRESS, XCB_BUTTON_RELEASE, XCB_MOTION_NOTIFY, XCB_KEY_PRESS, XCB_KEY_RELEASE
        uint8_t detail;  // the button, or the keycode
        int16_t x;       // pointer position in the window (the root's, since it covers the screen)
        int16_t y;
        uint16_t state;  // modifier and button state before the event
        uint32_t keysym; // for keys: the keycode's first keysym in the server's mapping
    };

    explicit InputWindow(const std::string& display);
    ~InputWindow();
    InputWindow(const InputWindow&) = delete;
    InputWindow& operator=(const InputWindow&) = delete;

    bool ok() const { return connection_ != nullptr && window_ != 0; }
    // Events received from now until none came for `quiet` (at most `limit` in all).
    std::vector<Event> Drain(std::chrono::milliseconds quiet = std::chrono::milliseconds(150),
                             std::chrono::milliseconds limit = std::chrono::milliseconds(5000));
    // Only the events of one type from a list.
    static std::vector<Event> OfType(const std::vector<Event>& events, uint8_t type);
    // The modifiers and buttons the display's X server holds down now, as any client reads them (the pointer's
    // mask: XCB_MOD_MASK_* and XCB_BUTTON_MASK_*, what xev shows as an event's state); 0xFFFF when it cannot be read.
    static uint16_t HeldState(const std::string& display);

private:
    uint32_t KeysymOf(uint8_t keycode) const;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = 0;
    uint8_t minKeycode_ = 0;
    uint8_t perKeycode_ = 0;
    std::vector<xcb_keysym_t> keysyms_;
};

}  // namespace velkaro::testkit
