// XTEST fake input over xcb, keys through the server's keyboard mapping, touch through uinput.
#include "input_injection/input_injection.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/input.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "keysyms.h"

struct ii_display {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t minKeycode = 0;
    uint8_t maxKeycode = 0;
    uint8_t keysymsPerKeycode = 0;
    std::vector<xcb_keysym_t> keysyms;  // (maxKeycode - minKeycode + 1) × keysymsPerKeycode
    uint16_t numLockMask = 0;
};

struct ii_touch {
    int fd = -1;
    int tracking = 0;  // the next tracking id
    int slotTracking[10] = {};
};

namespace {

constexpr uint32_t kNumLockKeysym = 0xff7f;
constexpr int kWheelUnitsPerLine = 120;

int Flush(ii_display* d) {
    xcb_flush(d->connection);
    return xcb_connection_has_error(d->connection) ? II_ERR_CONNECTION : II_OK;
}

int Fake(ii_display* d, uint8_t type, uint8_t detail, int16_t x = 0, int16_t y = 0) {
    xcb_test_fake_input(d->connection, type, detail, XCB_CURRENT_TIME,
                        type == XCB_MOTION_NOTIFY ? d->root : XCB_NONE, x, y, 0);
    return Flush(d);
}

// The keycode carrying the keysym in the server's mapping, the lowest column first; 0 when none does.
uint8_t KeycodeOf(const ii_display* d, uint32_t keysym) {
    if (keysym == 0 || d->keysymsPerKeycode == 0) return 0;
    const int count = d->maxKeycode - d->minKeycode + 1;
    for (int column = 0; column < d->keysymsPerKeycode; ++column)
        for (int k = 0; k < count; ++k)
            if (d->keysyms[static_cast<size_t>(k) * d->keysymsPerKeycode + column] == keysym)
                return static_cast<uint8_t>(d->minKeycode + k);
    return 0;
}

bool LoadMappings(ii_display* d) {
    const xcb_setup_t* setup = xcb_get_setup(d->connection);
    d->minKeycode = setup->min_keycode;
    d->maxKeycode = setup->max_keycode;
    const uint8_t count = static_cast<uint8_t>(d->maxKeycode - d->minKeycode + 1);
    xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
        d->connection, xcb_get_keyboard_mapping(d->connection, d->minKeycode, count), nullptr);
    if (map == nullptr) return false;
    d->keysymsPerKeycode = map->keysyms_per_keycode;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    const int n = xcb_get_keyboard_mapping_keysyms_length(map);
    d->keysyms.assign(syms, syms + n);
    std::free(map);
    if (d->keysyms.size() < static_cast<size_t>(count) * d->keysymsPerKeycode) d->keysymsPerKeycode = 0;

    // Num Lock's modifier bit: the modifier whose keycodes include Num_Lock's.
    const uint8_t numLock = KeycodeOf(d, kNumLockKeysym);
    xcb_get_modifier_mapping_reply_t* mods =
        xcb_get_modifier_mapping_reply(d->connection, xcb_get_modifier_mapping(d->connection), nullptr);
    if (mods == nullptr) return false;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mods);
    for (int mod = 0; mod < 8 && numLock != 0; ++mod)
        for (int i = 0; i < mods->keycodes_per_modifier; ++i)
            if (codes[mod * mods->keycodes_per_modifier + i] == numLock) d->numLockMask = static_cast<uint16_t>(1u << mod);
    std::free(mods);
    return true;
}

int Key(ii_display* d, uint32_t keysym, int down) {
    const uint8_t keycode = KeycodeOf(d, keysym);
    if (keycode == 0) return II_ERR_NO_KEY;
    return Fake(d, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode);
}

int Clicks(ii_display* d, uint8_t button, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        xcb_test_fake_input(d->connection, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(d->connection, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    return Flush(d);
}

int16_t Coordinate(int32_t v) {
    if (v < INT16_MIN) return INT16_MIN;
    if (v > INT16_MAX) return INT16_MAX;
    return static_cast<int16_t>(v);
}

uint32_t Magnitude(int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }

}  // namespace

extern "C" {

INPUT_INJECTION_API ii_display* ii_open(const char* name, int* error) {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(name, &screenNumber);
    if (connection == nullptr || xcb_connection_has_error(connection)) {
        if (connection != nullptr) xcb_disconnect(connection);
        if (error != nullptr) *error = II_ERR_NO_DISPLAY;
        return nullptr;
    }
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(connection, &xcb_test_id);
    if (xtest == nullptr || !xtest->present) {
        xcb_disconnect(connection);
        if (error != nullptr) *error = II_ERR_NO_XTEST;
        return nullptr;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && it.rem > 0; ++i) xcb_screen_next(&it);
    if (it.rem == 0) {
        xcb_disconnect(connection);
        if (error != nullptr) *error = II_ERR_NO_DISPLAY;
        return nullptr;
    }
    auto* d = new ii_display;
    d->connection = connection;
    d->root = it.data->root;
    d->width = it.data->width_in_pixels;
    d->height = it.data->height_in_pixels;
    if (!LoadMappings(d)) {
        ii_close(d);
        if (error != nullptr) *error = II_ERR_CONNECTION;
        return nullptr;
    }
    if (error != nullptr) *error = II_OK;
    return d;
}

INPUT_INJECTION_API void ii_close(ii_display* display) {
    if (display == nullptr) return;
    xcb_disconnect(display->connection);
    delete display;
}

INPUT_INJECTION_API int ii_screen_size(ii_display* display, uint32_t* width, uint32_t* height) {
    if (display == nullptr || width == nullptr || height == nullptr) return II_ERR_ARGUMENT;
    *width = display->width;
    *height = display->height;
    return II_OK;
}

INPUT_INJECTION_API int ii_motion(ii_display* display, int32_t x, int32_t y) {
    if (display == nullptr) return II_ERR_ARGUMENT;
    return Fake(display, XCB_MOTION_NOTIFY, 0, Coordinate(x), Coordinate(y));
}

INPUT_INJECTION_API int ii_button(ii_display* display, int button, int down) {
    if (display == nullptr || button < 1 || button > 3) return II_ERR_ARGUMENT;
    return Fake(display, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, static_cast<uint8_t>(button));
}

INPUT_INJECTION_API int ii_wheel_lines(ii_display* display, int32_t vertical, int32_t horizontal) {
    if (display == nullptr) return II_ERR_ARGUMENT;
    int result = II_OK;
    if (vertical != 0) result = Clicks(display, vertical > 0 ? 4 : 5, static_cast<int32_t>(Magnitude(vertical) & 0x7fffffff));
    if (result == II_OK && horizontal != 0)
        result = Clicks(display, horizontal > 0 ? 6 : 7, static_cast<int32_t>(Magnitude(horizontal) & 0x7fffffff));
    return result;
}

INPUT_INJECTION_API int ii_wheel_units(ii_display* display, int32_t units) {
    if (display == nullptr) return II_ERR_ARGUMENT;
    return ii_wheel_lines(display, units / kWheelUnitsPerLine, 0);
}

INPUT_INJECTION_API int ii_key_mac(ii_display* display, uint16_t code, int down) {
    if (display == nullptr) return II_ERR_ARGUMENT;
    return Key(display, input_injection::MacKeysym(code), down);
}

INPUT_INJECTION_API int ii_key_win(ii_display* display, uint16_t vk, int down) {
    if (display == nullptr) return II_ERR_ARGUMENT;
    return Key(display, input_injection::WinKeysym(vk), down);
}

INPUT_INJECTION_API uint32_t ii_keycode_win(ii_display* display, uint16_t vk) {
    if (display == nullptr) return 0;
    return KeycodeOf(display, input_injection::WinKeysym(vk));
}

INPUT_INJECTION_API int ii_numlock(ii_display* display, int* on) {
    if (display == nullptr || on == nullptr) return II_ERR_ARGUMENT;
    xcb_query_pointer_reply_t* reply =
        xcb_query_pointer_reply(display->connection, xcb_query_pointer(display->connection, display->root), nullptr);
    if (reply == nullptr) return II_ERR_CONNECTION;
    *on = display->numLockMask != 0 && (reply->mask & display->numLockMask) != 0;
    std::free(reply);
    return II_OK;
}

INPUT_INJECTION_API int ii_button_held(ii_display* display, int button, int* down) {
    if (display == nullptr || down == nullptr || button < 1 || button > 3) return II_ERR_ARGUMENT;
    xcb_query_pointer_reply_t* reply =
        xcb_query_pointer_reply(display->connection, xcb_query_pointer(display->connection, display->root), nullptr);
    if (reply == nullptr) return II_ERR_CONNECTION;
    *down = (reply->mask & (XCB_BUTTON_MASK_1 << (button - 1))) != 0;
    std::free(reply);
    return II_OK;
}

INPUT_INJECTION_API int ii_sync(ii_display* display) {
    if (display == nullptr) return II_ERR_ARGUMENT;
    xcb_get_input_focus_reply_t* reply =
        xcb_get_input_focus_reply(display->connection, xcb_get_input_focus(display->connection), nullptr);
    if (reply == nullptr) return II_ERR_CONNECTION;
    std::free(reply);
    return II_OK;
}

INPUT_INJECTION_API ii_touch* ii_touch_open(uint32_t width, uint32_t height, int* error) {
    const int fd = ::open("/dev/uinput", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (error != nullptr) *error = II_ERR_NO_TOUCH;
        return nullptr;
    }
    bool ok = ioctl(fd, UI_SET_EVBIT, EV_SYN) == 0 && ioctl(fd, UI_SET_EVBIT, EV_KEY) == 0 &&
              ioctl(fd, UI_SET_EVBIT, EV_ABS) == 0 && ioctl(fd, UI_SET_KEYBIT, BTN_TOUCH) == 0 &&
              ioctl(fd, UI_SET_PROPBIT, INPUT_PROP_DIRECT) == 0;
    const struct {
        int code;
        int32_t max;
    } axes[] = {{ABS_X, static_cast<int32_t>(width)},
                {ABS_Y, static_cast<int32_t>(height)},
                {ABS_MT_SLOT, 9},
                {ABS_MT_TRACKING_ID, 65535},
                {ABS_MT_POSITION_X, static_cast<int32_t>(width)},
                {ABS_MT_POSITION_Y, static_cast<int32_t>(height)},
                {ABS_MT_PRESSURE, 65535}};
    for (const auto& axis : axes) {
        if (!ok) break;
        uinput_abs_setup setup{};
        setup.code = static_cast<uint16_t>(axis.code);
        setup.absinfo.maximum = axis.max;
        ok = ioctl(fd, UI_SET_ABSBIT, axis.code) == 0 && ioctl(fd, UI_ABS_SETUP, &setup) == 0;
    }
    if (ok) {
        uinput_setup setup{};
        setup.id.bustype = BUS_VIRTUAL;
        std::strncpy(setup.name, "Velkaro replay touch", sizeof setup.name - 1);
        ok = ioctl(fd, UI_DEV_SETUP, &setup) == 0 && ioctl(fd, UI_DEV_CREATE) == 0;
    }
    if (!ok) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        if (error != nullptr) *error = II_ERR_TOUCH;
        return nullptr;
    }
    auto* touch = new ii_touch;
    touch->fd = fd;
    if (error != nullptr) *error = II_OK;
    return touch;
}

INPUT_INJECTION_API void ii_touch_close(ii_touch* touch) {
    if (touch == nullptr) return;
    ioctl(touch->fd, UI_DEV_DESTROY);
    ::close(touch->fd);
    delete touch;
}

INPUT_INJECTION_API int ii_touch_contact(ii_touch* touch, int slot, int phase, int32_t x, int32_t y,
                                         int32_t pressure) {
    if (touch == nullptr || slot < 0 || slot > 9 || phase < II_TOUCH_DOWN || phase > II_TOUCH_UP)
        return II_ERR_ARGUMENT;
    std::vector<input_event> events;
    auto add = [&](uint16_t type, uint16_t code, int32_t value) {
        input_event e{};
        e.type = type;
        e.code = code;
        e.value = value;
        events.push_back(e);
    };
    add(EV_ABS, ABS_MT_SLOT, slot);
    if (phase == II_TOUCH_DOWN) {
        touch->slotTracking[slot] = touch->tracking;
        touch->tracking = (touch->tracking + 1) & 0xffff;
        add(EV_ABS, ABS_MT_TRACKING_ID, touch->slotTracking[slot]);
    }
    if (phase == II_TOUCH_UP) {
        add(EV_ABS, ABS_MT_TRACKING_ID, -1);
        add(EV_KEY, BTN_TOUCH, 0);
    } else {
        add(EV_ABS, ABS_MT_POSITION_X, x);
        add(EV_ABS, ABS_MT_POSITION_Y, y);
        add(EV_ABS, ABS_MT_PRESSURE, pressure);
        add(EV_ABS, ABS_X, x);
        add(EV_ABS, ABS_Y, y);
        if (phase == II_TOUCH_DOWN) add(EV_KEY, BTN_TOUCH, 1);
    }
    add(EV_SYN, SYN_REPORT, 0);
    const ssize_t size = static_cast<ssize_t>(events.size() * sizeof(input_event));
    return ::write(touch->fd, events.data(), static_cast<size_t>(size)) == size ? II_OK : II_ERR_TOUCH;
}

INPUT_INJECTION_API const char* ii_strerror(int code) {
    switch (code) {
        case II_OK: return "success";
        case II_ERR_ARGUMENT: return "invalid argument";
        case II_ERR_NO_DISPLAY: return "no X display";
        case II_ERR_NO_XTEST: return "the X server lacks the XTEST extension";
        case II_ERR_NO_KEY: return "no key for that code";
        case II_ERR_CONNECTION: return "the connection to the X server broke";
        case II_ERR_NO_TOUCH: return "no touch device (/dev/uinput missing or not writable)";
        case II_ERR_TOUCH: return "the touch device refused the event";
        default: return "unknown error";
    }
}

}  // extern "C"
