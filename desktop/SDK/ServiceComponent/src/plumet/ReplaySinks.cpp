// The replay's X sinks and the process-wide replay.
#include "ReplaySinks.h"

#include <errno.h>

#include <chrono>
#include <mutex>
#include <string>

#include "plumet_log.h"

namespace plumet {

// Sends replayed macOS and Windows input to one X display and can let go of what it pressed there.
// ReplayRecord locks the process-wide state, has the display opened or reopened, and hands the
// record to the macOS or the Windows replay, each built on its own sink. Both sinks borrow that
// display, flag a lost connection as broken and note the keys and buttons whose press succeeded.
// The flag makes the next EnsureDisplay replace the display, while the noted presses outlive it,
// so that ReleaseReplayed can release them on the new one.
bool XTestQuartzSink::Ok(int result) {
    if (result == II_ERR_CONNECTION) broken_ = true;
    return result == II_OK;
}

bool XTestQuartzSink::Button(int button, bool down) {
    // The set changes only after the layer reports success, so a release that failed stays noted
    // and ReleaseHeld can try it again.
    const bool ok = Ok(ii_button(display_, button, down ? 1 : 0));
    if (ok && down) buttons_.insert(button);
    if (ok && !down) buttons_.erase(button);
    return ok;
}

bool XTestQuartzSink::Key(uint16_t code, bool down) {
    const bool ok = Ok(ii_key_mac(display_, code, down ? 1 : 0));
    if (ok && down) keys_.insert(code);
    if (ok && !down) keys_.erase(code);
    return ok;
}

bool XTestQuartzSink::Post(const QuartzEvent& e) {
    if (display_ == nullptr) return false;
    // The pointer moves before the button changes, and a failed move stops the call, so that no
    // button is pressed or released at a stale place.
    auto at = [&] { return Ok(ii_motion(display_, e.x, e.y)); };
    switch (e.type) {
        case QuartzEventType::LeftMouseDown: return at() && Button(1, true);
        case QuartzEventType::LeftMouseUp: return at() && Button(1, false);
        case QuartzEventType::RightMouseDown: return at() && Button(3, true);
        case QuartzEventType::RightMouseUp: return at() && Button(3, false);
        case QuartzEventType::MouseMoved:
        case QuartzEventType::LeftMouseDragged: return at();
        case QuartzEventType::ScrollWheel: return Ok(ii_wheel_lines(display_, e.wheel1, e.wheel2));
        case QuartzEventType::KeyDown: return Key(e.keyCode, true);
        case QuartzEventType::KeyUp: return Key(e.keyCode, false);
    }
    return false;
}

void XTestQuartzSink::ReleaseHeld() {
    if (display_ == nullptr) return;
    // Copies: a release that succeeds takes its entry away.
    for (uint16_t code : std::set<uint16_t>(keys_)) Key(code, false);
    for (int button : std::set<int>(buttons_)) Button(button, false);
    ii_sync(display_);
}

// The touch device belongs to the sink; the display is only borrowed, and ProcessReplay closes it.
XTestWinSink::~XTestWinSink() { ii_touch_close(touch_); }

void XTestWinSink::Check(int result) {
    if (result == II_ERR_CONNECTION) broken_ = true;
}

void XTestWinSink::MouseEvent(uint32_t flags, int32_t dx, int32_t dy, int32_t data) {
    if (display_ == nullptr) return;
    // The move comes before the buttons, so a call that carries both presses at the new place.
    if ((flags & kMouseMove) != 0 && (flags & kMouseAbsolute) != 0) {
        // Absolute units back to pixels, to the nearest one, which undoes the replay's truncated conversion
        // exactly (relative moves are not used by the replay).
        const int64_t x = (static_cast<int64_t>(dx) * ScreenWidth() + 32768) / 65536;
        // With a height of 1080, pixel 100 arrives as 6068; 6068 * 1080 / 65536 is 99.998, which
        // would truncate to 99, and the added half unit brings it to 100.
        const int64_t y = (static_cast<int64_t>(dy) * ScreenHeight() + 32768) / 65536;
        Check(ii_motion(display_, static_cast<int32_t>(x), static_cast<int32_t>(y)));
    }
    const struct {
        uint32_t flag;
        int button;
        int down;
    } buttons[] = {{kMouseLeftDown, 1, 1},  {kMouseLeftUp, 1, 0},   {kMouseRightDown, 3, 1},
                   {kMouseRightUp, 3, 0},   {kMouseMiddleDown, 2, 1}, {kMouseMiddleUp, 2, 0}};
    // One call may carry several flags. Each button's down stands before its up in the table, so
    // both in one call make a click.
    for (const auto& b : buttons) {
        if ((flags & b.flag) == 0) continue;
        const int result = ii_button(display_, b.button, b.down);
        Check(result);
        if (result == II_OK && b.down != 0) buttons_.insert(b.button);
        if (result == II_OK && b.down == 0) buttons_.erase(b.button);
    }
    if ((flags & kMouseWheel) != 0) Check(ii_wheel_units(display_, data));
}

void XTestWinSink::Key(uint16_t vk, bool down) {
    if (display_ == nullptr) return;
    const int result = ii_key_win(display_, vk, down ? 1 : 0);
    Check(result);
    if (result == II_OK && down) keys_.insert(vk);
    if (result == II_OK && !down) keys_.erase(vk);
}

void XTestWinSink::KeybdEvent(uint8_t vk, uint32_t flags) { Key(vk, (flags & kKeyEventKeyUp) == 0); }

// The scan code is left unused: the virtual key alone picks the key.
void XTestWinSink::SendKeyInput(uint16_t vk, uint16_t, uint32_t flags) { Key(vk, (flags & kKeyEventKeyUp) == 0); }

void XTestWinSink::ReleaseHeld() {
    // The contacts of a touch device end with it.
    ii_touch_close(touch_);
    // Cleared so that the next touch call opens a new device and the destructor does not close
    // this one again.
    touch_ = nullptr;
    if (display_ == nullptr) return;
    for (uint16_t vk : std::set<uint16_t>(keys_)) Key(vk, false);
    for (int button : std::set<int>(buttons_)) {
        // An entry goes only when its release succeeded; what is left makes Holds() true and waits
        // for the next call.
        const int result = ii_button(display_, button, 0);
        Check(result);
        if (result == II_OK) buttons_.erase(button);
    }
    ii_sync(display_);
}

uint16_t XTestWinSink::MapVirtualKey(uint16_t vk) {
    return static_cast<uint16_t>(ii_keycode_win(display_, vk));
}

bool XTestWinSink::NumLockOn() {
    int on = 0;
    if (display_ != nullptr) Check(ii_numlock(display_, &on));
    return on != 0;
}

bool XTestWinSink::LeftButtonDown() {
    int down = 0;
    if (display_ != nullptr) Check(ii_button_held(display_, 1, &down));
    return down != 0;
}

int32_t XTestWinSink::ScreenWidth() {
    uint32_t w = 0, h = 0;
    ii_screen_size(display_, &w, &h);
    return static_cast<int32_t>(w);
}

int32_t XTestWinSink::ScreenHeight() {
    uint32_t w = 0, h = 0;
    ii_screen_size(display_, &w, &h);
    return static_cast<int32_t>(h);
}

TouchCall XTestWinSink::OpenTouch(int* lastError) {
    if (touch_ != nullptr) return TouchCall::Done;
    int error = II_OK;
    touch_ = ii_touch_open(static_cast<uint32_t>(ScreenWidth()), static_cast<uint32_t>(ScreenHeight()), &error);
    if (touch_ != nullptr) return TouchCall::Done;
    if (lastError != nullptr) *lastError = errno;
    // Without a writable /dev/uinput the touch calls do not exist here.
    return error == II_ERR_NO_TOUCH ? TouchCall::Missing : TouchCall::Failed;
}

// The contact limit is ignored, and InjectTouchInput opens the device itself, so this call may be
// left out.
TouchCall XTestWinSink::InitializeTouchInjection(uint32_t, int* lastError) { return OpenTouch(lastError); }

TouchCall XTestWinSink::InjectTouchInput(uint32_t count, const TouchContact* contacts, int* lastError) {
    const TouchCall open = OpenTouch(lastError);
    if (open != TouchCall::Done) return open;
    for (uint32_t i = 0; i < count && contacts != nullptr; ++i) {
        const TouchContact& c = contacts[i];
        // Down wins over up when both flags are set, and a contact with neither is a move.
        const int phase = (c.pointerFlags & kPointerDown) != 0   ? II_TOUCH_DOWN
                          : (c.pointerFlags & kPointerUp) != 0   ? II_TOUCH_UP
                                                                 : II_TOUCH_MOVE;
        const int32_t pressure = static_cast<int32_t>(c.pressure > 65535 ? 65535 : c.pressure);
        if (ii_touch_contact(touch_, static_cast<int>(c.pointerId), phase, c.x, c.y, pressure) != II_OK) {
            if (lastError != nullptr) *lastError = errno;
            return TouchCall::Failed;
        }
    }
    return TouchCall::Done;
}

namespace {

// The replays are constructed from the sinks, so the sinks must stay declared before them: members
// are constructed in declaration order.
struct ProcessReplay {
    std::mutex mutex;
    ii_display* display = nullptr;
    std::chrono::steady_clock::time_point nextTry{};
    bool reported = false;
    XTestQuartzSink macSink;
    XTestWinSink winSink;
    MacInputReplay mac{macSink};
    WinInputReplay win{winSink};

    void Close() {
        // Both sinks let go of the display before it is closed, so neither is left with a dangling
        // pointer. Their held sets stay.
        macSink.SetDisplay(nullptr);
        winSink.SetDisplay(nullptr);
        ii_close(display);
        display = nullptr;
        // The wait after a failure is dropped, so the next EnsureDisplay tries to open at once.
        nextTry = {};
    }

    // Opens $DISPLAY when not open, at most once a second after a failure (reported once).
    void EnsureDisplay() {
        if (display != nullptr && !macSink.Broken() && !winSink.Broken()) return;
        if (display != nullptr) Close();
        const auto now = std::chrono::steady_clock::now();
        // After a failure at 10.0 s, calls before 11.0 s return here and the display stays null.
        if (now < nextTry) return;
        int error = II_OK;
        display = ii_open(nullptr, &error);
        if (display == nullptr) {
            nextTry = now + std::chrono::seconds(1);
            if (!reported)
                LogError("USBcontrol::usb_recv_aux_tcp",
                         std::string("input replay unavailable: ") + ii_strerror(error));
            reported = true;
            return;
        }
        reported = false;
        macSink.SetDisplay(display);
        winSink.SetDisplay(display);
    }
};

ProcessReplay& Process() {
    static ProcessReplay* replay = new ProcessReplay;  // lives to the end of the process, like its state
    return *replay;
}

bool IsWindowsVersion(int32_t code) {
    switch (code) {
        case 0: case 1: case 7: case 8: case 10: case 11: return true;
        default: return false;
    }
}

}  // namespace

void ReplayRecord(const InputEventRecord& record, int32_t winSystemType) {
    ProcessReplay& p = Process();
    // Held through the whole replay, so records from several threads do not mix and the display is
    // not closed under a sink.
    std::lock_guard<std::mutex> lock(p.mutex);
    p.EnsureDisplay();
    if (IsWindowsVersion(winSystemType))
        p.win.Replay(record, winSystemType);
    else
        p.mac.Replay(record);
}

MacInputReplay& ProcessMacReplay() { return Process().mac; }

void ResetReplayDisplay() {
    ProcessReplay& p = Process();
    std::lock_guard<std::mutex> lock(p.mutex);
    p.Close();
    p.reported = false;
}

void ReleaseReplayed() {
    ProcessReplay& p = Process();
    std::lock_guard<std::mutex> lock(p.mutex);
    // A touch held back would press the button later.
    p.mac.clearTouchDownEvent();
    const bool held = p.macSink.Holds() || p.winSink.Holds();
    // What is held was pressed on this display, or on one that broke and is opened again here.
    if (held) p.EnsureDisplay();
    p.macSink.ReleaseHeld();
    // Called even with nothing held, because the Windows sink also ends its touch device here.
    p.winSink.ReleaseHeld();
    if (!held) return;
    // An entry left over means that its release failed or no display could be opened; it stays
    // noted for a later call.
    if (p.macSink.Holds() || p.winSink.Holds())
        LogError("USBcontrol::usb_input_ended", "keys or buttons the terminal pressed could not be released");
    else
        LogInfo("USBcontrol::usb_input_ended", "every key and button the terminal held is released");
}

}  // namespace plumet
