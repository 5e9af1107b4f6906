#pragma once
// Replay of the terminal's input, Windows form: mouse events in absolute coordinates (0 to 65,536 over the
// screen), keys through the Windows virtual-key table, and touches either through the Windows 7 gesture
// recogniser (clicks, drags, right clicks, Ctrl+wheel zoom) or as injected touch contacts, chosen by the
// Windows version code. The sink stands for the Windows input calls: the X server in the product, a recorder
// in tests.
#include <cstdint>

#include "plumet/InputReplay.h"

namespace plumet {

// mouse_event flags.
constexpr uint32_t kMouseMove = 0x0001;
constexpr uint32_t kMouseLeftDown = 0x0002;
constexpr uint32_t kMouseLeftUp = 0x0004;
constexpr uint32_t kMouseRightDown = 0x0008;
constexpr uint32_t kMouseRightUp = 0x0010;
constexpr uint32_t kMouseMiddleDown = 0x0020;
constexpr uint32_t kMouseMiddleUp = 0x0040;
constexpr uint32_t kMouseWheel = 0x0800;
constexpr uint32_t kMouseAbsolute = 0x8000;
// Key event flag: the key goes up.
constexpr uint32_t kKeyEventKeyUp = 0x0002;
// Pointer flags of a touch contact.
constexpr uint32_t kPointerInRange = 0x00000002;
constexpr uint32_t kPointerInContact = 0x00000004;
constexpr uint32_t kPointerDown = 0x00010000;
constexpr uint32_t kPointerUpdate = 0x00020000;
constexpr uint32_t kPointerUp = 0x00040000;

// One touch contact as injected: pointer type 2 (touch), id 0, pixel location, flags, touch mask 7 (contact
// area, orientation, pressure), contact rectangle, orientation and pressure.
struct TouchContact {
    uint32_t pointerType = 0;
    uint32_t pointerId = 0;
    int32_t x = 0;
    int32_t y = 0;
    uint32_t pointerFlags = 0;
    uint32_t touchFlags = 0;
    uint32_t touchMask = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    uint32_t orientation = 0;
    uint32_t pressure = 0;
    bool operator==(const TouchContact&) const = default;
};

// The outcome of a touch-injection call: the function was not found, it failed (lastError tells), or it worked.
enum class TouchCall { Missing, Failed, Done };

class WinInputSink {
public:
    virtual ~WinInputSink() = default;
    // mouse_event: flags, dx, dy (absolute units with kMouseAbsolute), wheel data.
    virtual void MouseEvent(uint32_t flags, int32_t dx, int32_t dy, int32_t data) = 0;
    // keybd_event: virtual key, flags.
    virtual void KeybdEvent(uint8_t vk, uint32_t flags) = 0;
    // One keyboard SendInput: virtual key, its scan code, flags.
    virtual void SendKeyInput(uint16_t vk, uint16_t scan, uint32_t flags) = 0;
    // MapVirtualKeyW, virtual key to scan code.
    virtual uint16_t MapVirtualKey(uint16_t vk) = 0;
    // The Num Lock toggle, and whether the left button is held (GetAsyncKeyState(VK_LBUTTON)).
    virtual bool NumLockOn() = 0;
    virtual bool LeftButtonDown() = 0;
    // The primary screen's size in pixels.
    virtual int32_t ScreenWidth() = 0;
    virtual int32_t ScreenHeight() = 0;
    // InitializeTouchInjection (at most that many contacts, default feedback) and InjectTouchInput, looked up on
    // every call; lastError is set on Failed.
    virtual TouchCall InitializeTouchInjection(uint32_t maxCount, int* lastError) = 0;
    virtual TouchCall InjectTouchInput(uint32_t count, const TouchContact* contacts, int* lastError) = 0;
};

class WinInputReplay {
public:
    explicit WinInputReplay(WinInputSink& sink) : sink_(sink) {}

    // Replays one record; winSystemType is the Windows version code choosing the touch path (0 and 7 the
    // Windows 7 recogniser, 1, 8 and 10 touch injection, others none: logged and dropped).
    void Replay(const InputEventRecord& record, int32_t winSystemType);
    void TouchSimulatingForWin7(const InputEventRecord& record);
    void TouchInjection(const InputEventRecord& record);
    bool InjectTouchInputWrapper(uint32_t count, const TouchContact* contacts, int* lastError);
    void InitializeTouchInjectionWrapper();

    // The virtual key of a terminal key code from the key table (code 0 gives 0); -1 when absent.
    static int VirtualKey(int32_t terminalCode);
    // The keypad code with Num Lock off (71 → 102 ...); other codes unchanged.
    static int32_t NumLockOffCode(int32_t terminalCode);
    // A pixel coordinate in absolute units over a screen extent (64-bit product, truncated quotient).
    static int32_t Absolute(int32_t pixel, int32_t extent);
    int TouchState() const { return touchState_; }

private:
    void Mouse(const InputEventRecord& r);
    void Keyboard(const InputEventRecord& r);
    void MoveTo(int32_t ax, int32_t ay) { sink_.MouseEvent(kMouseMove | kMouseAbsolute, ax, ay, 0); }
    void SimulatingTap(int32_t x, int32_t y);
    void SimulatingDrag(int32_t x, int32_t y);
    void SimulatingTapUp();

    WinInputSink& sink_;
    int32_t lastMouseX_ = 0, lastMouseY_ = 0;
    // The Windows 7 recogniser.
    int touchState_ = 19;
    int32_t downX_ = 0, downY_ = 0;
    bool downPending_ = false;
    bool click_ = false;
    bool rightClickMark_ = false;
    int32_t lastClickX_ = 0, lastClickY_ = 0;
    float previousDistance_ = 0;
    uint32_t zoomSamples_ = 0;
    // Touch injection.
    bool injectionInitialised_ = false;
    TouchContact contact_;
};

}  // namespace plumet
