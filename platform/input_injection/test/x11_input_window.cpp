// The receiving window of the input tests.
#include "x11_input_window.h"

#include <cstdlib>
#include <thread>

namespace velkaro::testkit {

InputWindow::InputWindow(const std::string& display) {
    int screenNumber = 0;
    connection_ = xcb_connect(display.c_str(), &screenNumber);
    if (xcb_connection_has_error(connection_)) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
        return;
    }
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    minKeycode_ = setup->min_keycode;
    const uint8_t count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
        connection_, xcb_get_keyboard_mapping(connection_, minKeycode_, count), nullptr);
    if (map != nullptr) {
        perKeycode_ = map->keysyms_per_keycode;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
        keysyms_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(map));
        std::free(map);
    }
    window_ = xcb_generate_id(connection_);
    const uint32_t values[] = {screen->black_pixel, 1,
                               XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                   XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_KEY_PRESS |
                                   XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, screen->width_in_pixels,
                      screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(connection_, window_);
    xcb_flush(connection_);
    // Wait until the window is on the screen before taking the focus.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool exposed = false;
    while (!exposed && std::chrono::steady_clock::now() < limit) {
        xcb_generic_event_t* e = xcb_poll_for_event(connection_);
        if (e == nullptr) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        exposed = (e->response_type & 0x7f) == XCB_EXPOSE;
        std::free(e);
    }
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window_, XCB_CURRENT_TIME);
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    if (!exposed) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
    }
}

InputWindow::~InputWindow() {
    if (connection_ != nullptr) xcb_disconnect(connection_);
}

uint32_t InputWindow::KeysymOf(uint8_t keycode) const {
    const size_t index = static_cast<size_t>(keycode - minKeycode_) * perKeycode_;
    return index < keysyms_.size() ? keysyms_[index] : 0;
}

std::vector<InputWindow::Event> InputWindow::Drain(std::chrono::milliseconds quiet, std::chrono::milliseconds limit) {
    std::vector<Event> events;
    if (connection_ == nullptr) return events;
    const auto end = std::chrono::steady_clock::now() + limit;
    auto lastSeen = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < end && std::chrono::steady_clock::now() - lastSeen < quiet) {
        xcb_generic_event_t* e = xcb_poll_for_event(connection_);
        if (e == nullptr) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        lastSeen = std::chrono::steady_clock::now();
        const uint8_t type = e->response_type & 0x7f;
        Event out{};
        out.type = type;
        switch (type) {
            case XCB_BUTTON_PRESS:
            case XCB_BUTTON_RELEASE: {
                auto* b = reinterpret_cast<xcb_button_press_event_t*>(e);
                out = {type, b->detail, b->event_x, b->event_y, b->state, 0};
                events.push_back(out);
                break;
            }
            case XCB_MOTION_NOTIFY: {
                auto* m = reinterpret_cast<xcb_motion_notify_event_t*>(e);
                out = {type, 0, m->event_x, m->event_y, m->state, 0};
                events.push_back(out);
                break;
            }
            case XCB_KEY_PRESS:
            case XCB_KEY_RELEASE: {
                auto* k = reinterpret_cast<xcb_key_press_event_t*>(e);
                out = {type, k->detail, k->event_x, k->event_y, k->state, KeysymOf(k->detail)};
                events.push_back(out);
                break;
            }
            default:
                break;
        }
        std::free(e);
    }
    return events;
}

std::vector<InputWindow::Event> InputWindow::OfType(const std::vector<Event>& events, uint8_t type) {
    std::vector<Event> out;
    for (const Event& e : events)
        if (e.type == type) out.push_back(e);
    return out;
}

}  // namespace velkaro::testkit

namespace velkaro::testkit {

uint16_t InputWindow::HeldState(const std::string& display) {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    uint16_t mask = 0xFFFF;
    if (xcb_connection_has_error(c) == 0) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        if (xcb_query_pointer_reply_t* r = xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr)) {
            mask = r->mask;
            std::free(r);
        }
    }
    xcb_disconnect(c);
    return mask;
}

}  // namespace velkaro::testkit
