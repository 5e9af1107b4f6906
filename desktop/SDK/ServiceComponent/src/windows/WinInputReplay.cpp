// The Windows form of the input replay.
#include "WinInputReplay.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "plumet_log.h"

namespace plumet {
namespace {

constexpr const char* kOperation = "USBcontrol::usb_recv_aux_tcp";

// Diagnostics of unknown actions and buttons: INFO lines of the service log.
void Trace(const char* format, int value) {
    char line[120];
    std::snprintf(line, sizeof line, format, value);
    std::string text(line);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    LogInfo(kOperation, text);
}

constexpr int32_t kAbsoluteSpan = 65536;
constexpr int32_t kWheelPerCount = 240;
constexpr int32_t kWheelNotch = 120;
constexpr int32_t kDragThreshold = 10;
constexpr int32_t kStillThreshold = 5;
constexpr int32_t kClickSnap = 350;
constexpr uint32_t kZoomEvery = 6;
constexpr uint16_t kVkControl = 17;
constexpr uint8_t kVkEscape = 27;

// Terminal key code (Linux input code) to Windows virtual key, searched in order; the last pair makes code 0
// give virtual key 0.
constexpr uint8_t kKeyTab[][2] = {
    {1, 27},    {59, 112},  {60, 113},  {61, 114},  {62, 115},  {63, 116},  {64, 117},  {65, 118},  {66, 119},
    {67, 120},  {68, 121},  {87, 122},  {88, 123},  {99, 44},   {70, 145},  {119, 19},  {41, 192},  {2, 49},
    {3, 50},    {4, 51},    {5, 52},    {6, 53},    {7, 54},    {8, 55},    {9, 56},    {10, 57},   {11, 48},
    {12, 189},  {13, 187},  {14, 8},    {110, 45},  {102, 36},  {104, 33},  {69, 144},  {98, 111},  {55, 106},
    {74, 109},  {15, 9},    {16, 81},   {17, 87},   {18, 69},   {19, 82},   {20, 84},   {21, 89},   {22, 85},
    {23, 73},   {24, 79},   {25, 80},   {26, 219},  {27, 221},  {43, 220},  {111, 46},  {107, 35},  {109, 34},
    {71, 103},  {72, 104},  {73, 105},  {78, 107},  {58, 20},   {30, 65},   {31, 83},   {32, 68},   {33, 70},
    {34, 71},   {35, 72},   {36, 74},   {37, 75},   {38, 76},   {39, 186},  {40, 222},  {28, 13},   {75, 100},
    {76, 101},  {200, 12},  {77, 102},  {42, 16},   {44, 90},   {45, 88},   {46, 67},   {47, 86},   {48, 66},
    {49, 78},   {50, 77},   {51, 188},  {52, 190},  {53, 191},  {54, 161},  {103, 38},  {79, 97},   {80, 98},
    {81, 99},   {96, 13},   {29, 17},   {125, 91},  {56, 18},   {57, 32},   {100, 18},  {126, 92},  {127, 2},
    {97, 17},   {105, 37},  {108, 40},  {106, 39},  {82, 96},   {83, 110},  {0, 0},
};
static_assert(std::size(kKeyTab) == 106, "the key table's pairs and one zero pair");

constexpr int32_t kNumLockOff[][2] = {{71, 102}, {72, 103}, {73, 104}, {75, 105}, {76, 200}, {77, 106},
                                      {79, 107}, {80, 108}, {81, 109}, {82, 110}, {83, 111}};

bool IsPress(int32_t a) { return a == 0 || a == 11; }
bool IsRelease(int32_t a) { return a == 1 || a == 12; }
bool IsMove(int32_t a) { return a == 2 || a == 7; }

int32_t Clamp32(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

int64_t Distance(int32_t a, int32_t b) { return std::llabs(static_cast<int64_t>(a) - b); }

}  // namespace

int WinInputReplay::VirtualKey(int32_t terminalCode) {
    for (const auto& pair : kKeyTab)
        if (pair[0] == terminalCode) return pair[1];
    return -1;
}

int32_t WinInputReplay::NumLockOffCode(int32_t terminalCode) {
    for (const auto& pair : kNumLockOff)
        if (pair[0] == terminalCode) return pair[1];
    return terminalCode;
}

int32_t WinInputReplay::Absolute(int32_t pixel, int32_t extent) {
    if (extent <= 0) return 0;
    return Clamp32(static_cast<int64_t>(pixel) * kAbsoluteSpan / extent);
}

void WinInputReplay::Replay(const InputEventRecord& r, int32_t winSystemType) {
    switch (r.udwEventType) {
        case 1: Mouse(r); break;
        case 2: Keyboard(r); break;
        case 3: {
            const int32_t x = r.pointerX[0], y = r.pointerY[0];
            if (x < 0 || x > sink_.ScreenWidth() || y < 0 || y > sink_.ScreenHeight()) {
                LogError(kOperation, "Get coordinate erro:(" + std::to_string(x) + "," + std::to_string(y) + ")");
                break;
            }
            switch (winSystemType) {
                case 0:
                case 7: TouchSimulatingForWin7(r); break;
                case 1:
                case 8:
                case 10: TouchInjection(r); break;
                default:
                    LogError(kOperation, "g_WINSystemType is erro, g_WINSystemType = " + std::to_string(winSystemType));
                    break;
            }
            break;
        }
        default: break;  // other event types are ignored silently
    }
}

void WinInputReplay::Mouse(const InputEventRecord& r) {
    const int32_t ax = Absolute(r.mouseX, sink_.ScreenWidth());
    const int32_t ay = Absolute(r.mouseY, sink_.ScreenHeight());
    lastMouseX_ = ax;
    lastMouseY_ = ay;
    if (IsPress(r.udwAction) || IsRelease(r.udwAction)) {
        const bool press = IsPress(r.udwAction);
        uint32_t flag = 0;
        switch (r.udwButtonState) {
            case 1: flag = press ? kMouseLeftDown : kMouseLeftUp; break;
            case 2: flag = press ? kMouseRightDown : kMouseRightUp; break;
            case 4: flag = press ? kMouseMiddleDown : kMouseMiddleUp; break;
            default:
                Trace(press ? "mouse_event down undefined , udwButtonState = %d\n"
                            : "mouse_event up undefined , udwButtonState = %d\n",
                      r.udwButtonState);
                return;
        }
        MoveTo(ax, ay);
        sink_.MouseEvent(flag, 0, 0, 0);
    } else if (IsMove(r.udwAction)) {
        MoveTo(ax, ay);
    } else if (r.udwAction == 21 || r.udwAction == 22) {
        const int64_t data = static_cast<int64_t>(kWheelPerCount) * r.udwRepeatCount;
        sink_.MouseEvent(kMouseWheel, 0, 0, Clamp32(r.udwAction == 21 ? data : -data));
    } else {
        Trace("unknown mouse_event  , stAsynMsg.udwAction = %d\n", r.udwAction);
    }
}

void WinInputReplay::Keyboard(const InputEventRecord& r) {
    int32_t code = r.mouseY;
    if (!sink_.NumLockOn()) code = NumLockOffCode(code);
    if (IsPress(r.udwAction)) {
        const int vk = VirtualKey(code);
        if (vk < 0) return;
        if (code == 1) {
            sink_.KeybdEvent(kVkEscape, 0);
            sink_.KeybdEvent(kVkEscape, kKeyEventKeyUp);
            LogInfo(kOperation, "get esc command");
            sink_.KeybdEvent(kVkEscape, 0);
            return;
        }
        sink_.SendKeyInput(static_cast<uint16_t>(vk), sink_.MapVirtualKey(static_cast<uint16_t>(vk)), 0);
    } else if (IsRelease(r.udwAction)) {
        const int vk = VirtualKey(code);
        if (vk < 0) return;
        sink_.SendKeyInput(static_cast<uint16_t>(vk), sink_.MapVirtualKey(static_cast<uint16_t>(vk)), kKeyEventKeyUp);
    } else {
        Trace("unknown kb_event  , stAsynMsg.udwAction = %d\n", r.udwAction);
    }
}

void WinInputReplay::TouchSimulatingForWin7(const InputEventRecord& r) {
    const int32_t x = r.pointerX[0], y = r.pointerY[0];
    const int32_t ax = Absolute(x, sink_.ScreenWidth());
    const int32_t ay = Absolute(y, sink_.ScreenHeight());
    if (r.pointerCount == 1) {
        if (IsPress(r.udwAction)) {
            if (sink_.LeftButtonDown()) sink_.MouseEvent(kMouseLeftUp, 0, 0, 0);
            touchState_ = 19;
            downX_ = x;
            downY_ = y;
            downPending_ = true;
        } else if (IsMove(r.udwAction)) {
            touchState_ = 0;
            const int64_t dx = Distance(x, downX_), dy = Distance(y, downY_);
            if ((dx > kDragThreshold || dy > kDragThreshold) && downPending_) {
                click_ = true;
                downPending_ = false;
            }
            if (rightClickMark_ && (dx >= kDragThreshold || dy >= kDragThreshold)) rightClickMark_ = false;
            if (dx < kStillThreshold && dy < kStillThreshold) touchState_ = 19;
            if (click_) touchState_ = 1;
        } else if (IsRelease(r.udwAction)) {
            touchState_ = 2;
            previousDistance_ = 0;
            if (!rightClickMark_) click_ = true;
        } else if (r.udwAction == 23) {
            rightClickMark_ = true;
        } else {
            touchState_ = 19;
        }
    } else if (r.pointerCount == 2) {
        rightClickMark_ = false;
        if (IsMove(r.udwAction)) {
            const float dx = static_cast<float>(x) - static_cast<float>(r.pointerX[1]);
            const float dy = static_cast<float>(y) - static_cast<float>(r.pointerY[1]);
            const float distance = std::sqrt(dx * dx + dy * dy);
            if (sink_.LeftButtonDown()) sink_.MouseEvent(kMouseLeftUp, 0, 0, 0);
            if (previousDistance_ != 0)
                touchState_ = distance > previousDistance_ ? 13 : distance < previousDistance_ ? 12 : 19;
            previousDistance_ = distance;
        }
    } else {
        rightClickMark_ = false;
    }

    switch (touchState_) {
        case 0:
            if (x > 0 && x <= sink_.ScreenWidth() && y > 0 && y <= sink_.ScreenHeight())
                MoveTo(ax, ay);
            else
                LogError(kOperation,
                         "One finger touch coordinate (X,Y) erro:(" + std::to_string(x) + "," + std::to_string(y) + ")");
            break;
        case 1:
            MoveTo(ax, ay);
            sink_.MouseEvent(kMouseLeftDown, 0, 0, 0);
            break;
        case 2:
            MoveTo(ax, ay);
            if (rightClickMark_) {
                MoveTo(ax, ay);
                sink_.MouseEvent(kMouseRightDown, 0, 0, 0);
                sink_.MouseEvent(kMouseRightUp, 0, 0, 0);
            } else if (click_) {
                const bool near = Distance(lastClickX_, ax) < kClickSnap && Distance(lastClickY_, ay) < kClickSnap;
                MoveTo(near ? lastClickX_ : ax, near ? lastClickY_ : ay);
                sink_.MouseEvent(kMouseLeftDown, 0, 0, 0);
                sink_.MouseEvent(kMouseLeftUp, 0, 0, 0);
                lastClickX_ = ax;
                lastClickY_ = ay;
            } else {
                sink_.MouseEvent(kMouseLeftUp, 0, 0, 0);
                MoveTo(ax, ay);
            }
            rightClickMark_ = false;
            break;
        case 12:
        case 13:
            if (++zoomSamples_ >= kZoomEvery) {
                const uint16_t scan = sink_.MapVirtualKey(kVkControl);
                sink_.SendKeyInput(kVkControl, scan, 0);
                sink_.MouseEvent(kMouseWheel, 0, 0, touchState_ == 12 ? -kWheelNotch : kWheelNotch);
                sink_.SendKeyInput(kVkControl, scan, kKeyEventKeyUp);
                zoomSamples_ = 0;
            }
            break;
        default: break;
    }
    click_ = false;
}

void WinInputReplay::InitializeTouchInjectionWrapper() {
    int lastError = 0;
    switch (sink_.InitializeTouchInjection(1, &lastError)) {
        case TouchCall::Missing: LogError(kOperation, "Register _initializeTouchInjectionPtrFunc erro"); break;
        case TouchCall::Failed:
            LogError(kOperation, "_initializeTouchInjectionPtrFunc erro, errcode:" + std::to_string(lastError));
            break;
        case TouchCall::Done: break;
    }
    contact_ = TouchContact{};
    injectionInitialised_ = true;
}

bool WinInputReplay::InjectTouchInputWrapper(uint32_t count, const TouchContact* contacts, int* lastError) {
    int error = 0;
    const TouchCall result = sink_.InjectTouchInput(count, contacts, &error);
    if (lastError != nullptr) *lastError = error;
    if (result == TouchCall::Missing) {
        LogError(kOperation, "Register _injectTouchInputPtrFunc erro");
        return false;
    }
    if (result == TouchCall::Failed) {
        LogError(kOperation, "_injectTouchInputPtrFunc erro, errcode:" + std::to_string(error));
        return false;
    }
    return true;
}

void WinInputReplay::SimulatingTap(int32_t x, int32_t y) {
    contact_ = TouchContact{};
    contact_.pointerType = 2;
    contact_.pointerId = 0;
    contact_.x = x;
    contact_.y = y;
    contact_.left = Clamp32(static_cast<int64_t>(x) - 2);
    contact_.top = Clamp32(static_cast<int64_t>(y) - 2);
    contact_.right = Clamp32(static_cast<int64_t>(x) + 2);
    contact_.bottom = Clamp32(static_cast<int64_t>(y) + 2);
    contact_.touchMask = 7;
    contact_.orientation = 90;
    contact_.pressure = 32000;
    contact_.pointerFlags = kPointerDown | kPointerInRange | kPointerInContact;
    int error = 0;
    if (!InjectTouchInputWrapper(1, &contact_, &error))
        LogError(kOperation, "InjectTouchInput TapDown erro ,erro code:" + std::to_string(error));
}

void WinInputReplay::SimulatingDrag(int32_t x, int32_t y) {
    contact_.x = x;
    contact_.y = y;
    contact_.pointerFlags = kPointerUpdate | kPointerInRange | kPointerInContact;
    int error = 0;
    if (!InjectTouchInputWrapper(1, &contact_, &error))
        LogError(kOperation, "InjectTouchInput SimulatingDrag erro ,erro code:" + std::to_string(error));
}

void WinInputReplay::SimulatingTapUp() {
    contact_.pointerFlags = kPointerUp;
    int error = 0;
    if (!InjectTouchInputWrapper(1, &contact_, &error))
        LogError(kOperation, "InjectTouchInput SimulatingTapUp ,erro code:" + std::to_string(error));
    contact_ = TouchContact{};
}

void WinInputReplay::TouchInjection(const InputEventRecord& r) {
    if (!injectionInitialised_) InitializeTouchInjectionWrapper();
    if (r.pointerCount != 1) return;
    if (IsPress(r.udwAction))
        SimulatingTap(r.pointerX[0], r.pointerY[0]);
    else if (IsMove(r.udwAction))
        SimulatingDrag(r.pointerX[0], r.pointerY[0]);
    else if (IsRelease(r.udwAction))
        SimulatingTapUp();
}

}  // namespace plumet
