// A connection to the test's own X server, never the desktop the test runs in.
#pragma once

#include <xcb/xcb.h>

#include <string>

namespace velkaro::testkit {

// Connects to display; nullptr when the name is empty (xcb would take $DISPLAY's) or the server cannot be reached.
inline xcb_connection_t* ConnectToDisplay(const std::string& display) {
    if (display.empty()) return nullptr;
    xcb_connection_t* conn = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(conn) != 0) {
        xcb_disconnect(conn);
        return nullptr;
    }
    return conn;
}

}  // namespace velkaro::testkit
