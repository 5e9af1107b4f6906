// The macOS form of the input replay: mouse and keys posted directly, touches through the gesture recogniser.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "plumet/InputReplay.h"
#include "plumet_log.h"

namespace plumet {
namespace {

// The trace lines of the replay: INFO lines of the service log (one per replayed press, release or gesture).
template <typename... Args>
void Trace(const char* format, Args... args) {
    // snprintf ends the text within these 160 bytes, so a message longer than 159 characters is
    // cut.
    char line[160];
    // A message without arguments is printed as data through "%s", so a percent sign in it is not
    // read as a conversion.
    if constexpr (sizeof...(Args) == 0)
        std::snprintf(line, sizeof line, "%s", format);
    else
        std::snprintf(line, sizeof line, format, args...);
    // Some formats end in a newline and others do not; trailing ones are removed so that the
    // logger gets a bare line.
    std::string text(line);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    LogInfo("USBcontrol::usb_recv_aux_tcp", text);
}

constexpr uint32_t kDoubleClickMs = 399;
constexpr uint32_t kPendingMs = 400;
constexpr uint32_t kSwipeAfterPinchMs = 501;
// Long presses are measured in move records, not in milliseconds: Touch counts them while
// oneFingerLPress_ holds, and the release needs 11 of them; 10 give a plain click.
constexpr uint32_t kLongPressSamples = 11;

// m_KeyTab: terminal key code (Linux input code) to macOS virtual key code, searched in order. The table's eight
// trailing zero pairs are left out: code 0 is no key (it would otherwise type the A key). The terminal's Delete
// (111) is the forward delete (117): the macOS "Delete" (51) is the key left of it, BackSpace, which would turn the
// room's Ctrl+Alt+Delete into Ctrl+Alt+BackSpace.
constexpr uint8_t kKeyTab[][2] = {
    {1, 53},   {59, 122}, {60, 120}, {61, 99},  {62, 118}, {63, 96},  {64, 97},  {65, 98},  {66, 100}, {67, 101},
    {68, 109}, {87, 103}, {88, 111}, {41, 50},  {2, 18},   {3, 19},   {4, 20},   {5, 21},   {6, 23},   {7, 22},
    {8, 26},   {9, 28},   {10, 25},  {11, 29},  {12, 27},  {13, 24},  {14, 51},  {102, 115}, {104, 116}, {98, 75},
    {55, 67},  {74, 78},  {15, 48},  {16, 12},  {17, 13},  {18, 14},  {19, 15},  {20, 17},  {21, 16},  {22, 32},
    {23, 34},  {24, 31},  {25, 35},  {26, 33},  {27, 30},  {43, 42},  {111, 117}, {107, 119}, {109, 121}, {71, 89},
    {72, 91},  {73, 92},  {78, 69},  {58, 57},  {30, 0},   {31, 1},   {32, 2},   {33, 3},   {34, 5},   {35, 4},
    {36, 38},  {37, 40},  {38, 37},  {39, 41},  {40, 39},  {28, 36},  {75, 86},  {76, 87},  {77, 88},  {42, 56},
    {44, 6},   {45, 7},   {46, 8},   {47, 9},   {48, 11},  {49, 45},  {50, 46},  {51, 43},  {52, 47},  {53, 44},
    {54, 60},  {103, 126}, {79, 83}, {80, 84},  {81, 85},  {96, 76},  {29, 59},  {125, 55}, {56, 58},  {57, 49},
    {100, 61}, {126, 54}, {97, 62},  {105, 123}, {108, 125}, {106, 124}, {82, 82}, {83, 65},
};
// A pair added to or dropped from the table has to be matched here, so an accidental loss does not
// compile.
static_assert(std::size(kKeyTab) == 98, "the key table's pairs");

// macOS virtual key codes, which RunState posts directly without a lookup in kKeyTab.
constexpr uint16_t kPageUp = 116;
constexpr uint16_t kPageDown = 121;

// The three sets of action codes do not overlap, so the order in which callers test them does not
// matter.
bool IsPress(int32_t a) { return a == 0 || a == 11; }
bool IsRelease(int32_t a) { return a == 1 || a == 12; }
bool IsMove(int32_t a) { return a == 2 || a == 7; }

}  // namespace

// The first matching pair wins, and -1 means the key has no macOS counterpart. Zero is a valid
// answer: terminal code 30 gives 0, the A key, so callers must test for a negative result and not
// for zero.
int MacInputReplay::MacKeyCode(int32_t terminalCode) {
    for (const auto& pair : kKeyTab)
        if (pair[0] == terminalCode) return pair[1];
    return -1;
}

size_t MacInputReplay::PendingTouches() {
    std::lock_guard<std::mutex> lock(touchMutex_);
    return pending_.size();
}

void MacInputReplay::Post(QuartzEventType type, Point p, int32_t clickState) {
    QuartzEvent e{type};
    e.x = p.x;
    e.y = p.y;
    e.clickState = clickState;
    sink_.Post(e);
}

// Posts two full clicks at one point; click state 2 on the second pair is what lets macOS
// applications take it as a double click. Both callers have already posted the real release, so
// this sequence comes on top of it.
void MacInputReplay::DoubleClick(Point p) {
    Post(QuartzEventType::LeftMouseDown, p);
    Post(QuartzEventType::LeftMouseUp, p);
    Post(QuartzEventType::LeftMouseDown, p, 2);
    Post(QuartzEventType::LeftMouseUp, p, 2);
}

void MacInputReplay::Scroll(int32_t lines) {
    QuartzEvent e{QuartzEventType::ScrollWheel};
    e.wheel1 = lines;
    sink_.Post(e);
}

// Unlike the events built in Keyboard, these carry the fn flag. RunState uses this for the page
// keys of a swipe.
void MacInputReplay::PostKeyboardEvent(uint16_t keyCode, bool down) {
    QuartzEvent e{down ? QuartzEventType::KeyDown : QuartzEventType::KeyUp};
    e.keyCode = keyCode;
    e.fnFlag = true;
    sink_.Post(e);
}

// The arguments cross over: Quartz takes the vertical distance as the first wheel and the
// horizontal one as the second.
bool MacInputReplay::Scroll_xy(int32_t x, int32_t y) {
    QuartzEvent e{QuartzEventType::ScrollWheel};
    e.wheel1 = static_cast<int16_t>(y);
    e.wheel2 = static_cast<int16_t>(x);
    return sink_.Post(e);
}

// The event type decides how the record's fields are read: Keyboard, for one, finds its key code
// in mouseY.
void MacInputReplay::Replay(const InputEventRecord& r) {
    switch (r.udwEventType) {
        case 1: Mouse(r); break;
        case 2: Keyboard(r); break;
        case 3: Touch(r); break;
        default: Trace("unknown event  , stAsynMsg.udwEventType = %d\n", r.udwEventType); break;
    }
}

void MacInputReplay::Mouse(const InputEventRecord& r) {
    const Point p{r.mouseX, r.mouseY};
    const uint32_t t = r.udwEventTime;
    if (IsPress(r.udwAction)) {
        switch (r.udwButtonState) {
            case 1:
                Trace("mouse event LeftDow time is :%d\n", static_cast<int>(t));
                Post(QuartzEventType::LeftMouseDown, p);
                // Remembered until the release because macOS tells a drag from a plain move by the
                // event type; the move branch chooses between the two with this flag.
                leftDown_ = true;
                break;
            case 2:
                Trace("mouse event RightDown");
                Post(QuartzEventType::RightMouseDown, p);
                break;
            case 4: Trace("mouse event MidDown, but mac has not middle btn down event"); break;
            default: Trace("mouse_event down undefined , udwButtonState = %d\n", r.udwButtonState); break;
        }
    } else if (IsRelease(r.udwAction)) {
        switch (r.udwButtonState) {
            case 1:
                Trace("mouse event LeftUp");
                Post(QuartzEventType::LeftMouseUp, p);
                leftDown_ = false;
                // Measured from release to release: left releases at 1000 and 1300 are 300 ms
                // apart and add a double click, while 1000 and 1400 do not.
                if (t - leftUpTime_ <= kDoubleClickMs) {
                    Trace("duoble click");
                    DoubleClick(p);
                }
                // Stored after a double click as well, so a third quick release pairs with the
                // second one. The touch path differs: it resets its time after a double click.
                leftUpTime_ = t;
                break;
            case 2:
                Trace("mouse event RightUp, but mac has not middle btn up event");
                Post(QuartzEventType::RightMouseUp, p);
                break;
            case 4: Trace("mouse event MidUp, "); break;
            default: Trace("mouse_event up undefined , udwButtonState = %d\n", r.udwButtonState); break;
        }
    } else if (IsMove(r.udwAction)) {
        Post(leftDown_ ? QuartzEventType::LeftMouseDragged : QuartzEventType::MouseMoved, p);
    } else if (r.udwAction == 9 || r.udwAction == 10) {
        // Hover enter and leave: nothing to replay.
    } else if (r.udwAction == 21 || r.udwAction == 22) {
        const bool up = r.udwAction == 21;
        Trace(up ? "mouse_event wheel up, udwRepeatCount = %d\n" : "mouse_event wheel down, udwRepeatCount = %d\n",
              r.udwRepeatCount);
        // Two lines per notch; the count is bounded so the doubled value stays a 32-bit number.
        const int64_t lines = 2 * static_cast<int64_t>(r.udwRepeatCount);
        // The lower bound is -INT32_MAX rather than INT32_MIN so that the negated value for wheel
        // down also fits in 32 bits. A count of 3 gives 6 lines, scrolled as 6 for up and -6 for
        // down.
        const int64_t bounded = lines > INT32_MAX ? INT32_MAX : lines < -INT32_MAX ? -INT32_MAX : lines;
        Scroll(static_cast<int32_t>(up ? bounded : -bounded));
    } else {
        Trace("unknown mouse_event  , stAsynMsg.udwAction = %d\n", r.udwAction);
    }
}

void MacInputReplay::Keyboard(const InputEventRecord& r) {
    const int code = MacKeyCode(r.mouseY);
    // Keys that are not in the table are dropped here without a trace line.
    if (code < 0) return;
    QuartzEvent e{QuartzEventType::KeyDown};
    e.keyCode = static_cast<uint16_t>(code);
    if (IsPress(r.udwAction)) {
        Trace("keybd_event down inkey = %d ,outkey = %d\n", r.mouseY, code);
        sink_.Post(e);
    } else if (IsRelease(r.udwAction)) {
        Trace("keyborad up key = %d\n", r.mouseY);
        e.type = QuartzEventType::KeyUp;
        sink_.Post(e);
    } else {
        Trace("unknown kb_event  , stAsynMsg.udwAction = %d\n", r.udwAction);
    }
}

// Decides at the release whether a gesture of several fingers was a sideways swipe, then runs the
// state. Touch sets state 19 beforehand, so a gesture that fails the test posts nothing.
void MacInputReplay::SwipeTest(Point p, uint32_t t) {
    const double dx = std::abs(static_cast<double>(p.x) - down_.x);
    const double dy = std::abs(static_cast<double>(down_.y) - p.y);
    // A recent pinch rules out a swipe, and the movement must be clearly horizontal. From (500,
    // 300) to (300, 340), dx is 200 and dy is 40; 40 is below 160, so this is a swipe to the left.
    // The margin of 1 matters for tiny moves: dx 2 with dy 1 is refused.
    if (t - zoomTime_ >= kSwipeAfterPinchMs && dx > dy + 1 && dy < 0.8 * dx) {
        if (p.x < down_.x) {
            touchState_ = 17;
            Trace("SARVO_TOUCH_TWO_FIENGER_SWIPE_LEFT");
        } else {
            touchState_ = 18;
            Trace("SARVO_TOUCH_TWO_FIENGER_SWIPE_RIGHT");
        }
    }
    RunState(p, t);
}

// Turns one record into a state for RunState. Records with one finger carry press, drag and
// release; those with two look for a pinch or a slide; with any other count the state is only
// parked at 19. The gesture flags outlive the single record and are settled when the last finger
// is released.
void MacInputReplay::Touch(const InputEventRecord& r) {
    const Point p{r.pointerX[0], r.pointerY[0]};
    const uint32_t t = r.udwEventTime;
    if (r.pointerCount == 1) {
        if (IsPress(r.udwAction)) {
            oneFingerLPress_ = true;
            touchState_ = 1;
            down_ = p;
            lPressCount_ = 0;
            RunState(p, t);
        } else if (IsMove(r.udwAction)) {
            touchState_ = 0;
            if (oneFingerLPress_) {
                const int64_t dx = static_cast<int64_t>(p.x) - down_.x;
                const int64_t dy = static_cast<int64_t>(p.y) - down_.y;
                if (std::llabs(dx) > 1 || dy > 1) {
                    oneFingerLPress_ = false;
                    lPressCount_ = 0;
                } else {
                    ++lPressCount_;
                }
            }
            RunState(p, t);
        } else if (IsRelease(r.udwAction)) {
            Trace("up");
            bool pinchEnded = false;
            if (pinch_) {
                pinch_ = false;
                pinchEnded = true;
            }
            // Checked before the click branch, so lifting the last finger of a gesture can become
            // a swipe but not a left click. The branch for three fingers comes first and clears
            // the flag for two as well, since such a gesture often passes through both.
            if (threeFingerMove_) {
                slide_ = false;
                touchState_ = 19;
                threeFingerMove_ = false;
                twoFingerMove_ = false;
                SwipeTest(p, t);
            } else if (twoFingerMove_) {
                slide_ = false;
                touchState_ = 19;
                twoFingerMove_ = false;
                SwipeTest(p, t);
            } else if (pinchEnded) {
                RunState(p, t);
            } else {
                releaseTouchDownEvent();
                touchState_ = 2;
                pointDistance_ = 0;
                RunState(p, t);
            }
        } else {
            RunState(p, t);
        }
        return;
    }
    if (r.pointerCount == 2) {
        // A second finger means this was no click, so a press still held back is dropped before
        // the sink sees it.
        clearTouchDownEvent();
        oneFingerLPress_ = false;
        if (!IsMove(r.udwAction)) {
            RunState(p, t);
            return;
        }
        const Point q{r.pointerX[1], r.pointerY[1]};
        // Here d is the gap between the fingers, m the travel of the first finger since its press,
        // and c the change of the gap since the previous sample in whole units: 5.9 counts as 5
        // and stays below the pinch threshold of 6.
        const float d = std::hypot(static_cast<float>(p.x) - static_cast<float>(q.x),
                                   static_cast<float>(p.y) - static_cast<float>(q.y));
        const float m = std::hypot(static_cast<float>(static_cast<int64_t>(p.x) - down_.x),
                                   static_cast<float>(static_cast<int64_t>(p.y) - down_.y));
        const float cf = std::fabs(d - pointDistance_);
        const float c = cf < 2147483647.0f ? std::trunc(cf) : 2147483647.0f;
        twoFingerMove_ = true;
        auto slidePoint = [&] {
            slidePoint_ = {static_cast<int32_t>(static_cast<int64_t>(p.x) - slideX_),
                           static_cast<int32_t>(static_cast<int64_t>(p.y) - slideY_)};
        };
        // Zero means no reference yet. Without this branch the whole gap would count as change,
        // and fingers 200 apart would look like a pinch at once.
        if (pointDistance_ == 0) {
            // The first two-finger sample only sets the reference distance.
        } else if (pinch_) {
            touchState_ = 13;
            zoomTime_ = t;
        } else if (d > 80 && c >= 6 && c > m) {  // c / m > 1, without dividing by a zero m
            // The gap must change by more than the first finger has travelled: from 200 to 212
            // with a travel of 5 gives c = 12 and starts a pinch. This test precedes the slide
            // branch, so a slide can still turn into a pinch, but a pinch stays one until release.
            pinch_ = true;
            touchState_ = 13;
            // Renewed by each pinch sample, so the 501 ms before a slide or swipe is accepted
            // count from the last of them.
            zoomTime_ = t;
        } else if (slide_) {
            touchState_ = 8;
            slidePoint();
        } else if (m > 8 && d < 120 && c <= 4 && t - zoomTime_ >= kSwipeAfterPinchMs && c < 0.5f * m) {
            Trace("two move");
            slide_ = true;
            touchState_ = 8;
            slidePoint();
        }
        // Updated only after the tests above, which compare with the previous sample; done
        // earlier, slidePoint would yield (0, 0).
        slideX_ = p.x;
        slideY_ = p.y;
        pointDistance_ = d;
        RunState(p, t);
        return;
    }
    clearTouchDownEvent();
    oneFingerLPress_ = false;
    // The flag waits for the final release with one finger, where SwipeTest measures the distance.
    // RunState is not called here, so nothing is posted meanwhile.
    if (r.pointerCount > 2 && IsMove(r.udwAction)) threeFingerMove_ = true;
    touchState_ = 19;
}

void MacInputReplay::RunState(Point p, uint32_t t) {
    switch (touchState_) {
        case 0: {
            {
                // The lock has its own block because releaseTouchDownEvent takes the same
                // std::mutex, which a thread must not lock twice.
                std::lock_guard<std::mutex> lock(touchMutex_);
                // The front entry is the press, so moves are held back for 400 ms after it, which
                // leaves time for a second finger to cancel the click. With a press at 1000, a
                // move at 1400 is queued; one at 1401 lets the queue out and is posted as a drag.
                if (!pending_.empty() && t - pending_.front().time <= kPendingMs) {
                    pending_.push_back({p.x, p.y, 6, t});
                    return;
                }
            }
            releaseTouchDownEvent();
            Post(QuartzEventType::LeftMouseDragged, p);
            break;
        }
        case 1: {
            // Leftovers of an earlier touch go first, so the new press becomes the front entry
            // whose time the drag state compares. The cursor moves at once, but the button press
            // itself is only queued.
            clearTouchDownEvent();
            Post(QuartzEventType::MouseMoved, p);
            std::lock_guard<std::mutex> lock(touchMutex_);
            pending_.push_back({p.x, p.y, 1, t});
            break;
        }
        case 2:
            // A quick tap still has its press in the queue; it must go out before the release
            // below, or the button would go up without having gone down.
            releaseTouchDownEvent();
            Post(QuartzEventType::LeftMouseUp, p);
            if (t - touchBtnTime_ <= kDoubleClickMs) {
                DoubleClick(p);
                // Cleared so that a third tap is not paired with the second.
                touchBtnTime_ = 0;
                lPressCount_ = 0;
            } else {
                touchBtnTime_ = t;
                // Only a release that made no double click gets here, and the right click follows
                // the left release already posted.
                if (oneFingerLPress_ && lPressCount_ >= kLongPressSamples) {
                    Trace("long press ,udTouchLPressCount = %d\n", static_cast<int>(lPressCount_));
                    Post(QuartzEventType::MouseMoved, p);
                    Post(QuartzEventType::RightMouseDown, p);
                    Post(QuartzEventType::RightMouseUp, p);
                }
            }
            oneFingerLPress_ = false;
            lPressCount_ = 0;
            break;
        case 8:
            // Sums wrap instead of overflowing on absurd coordinates.
            pointSlide_.x = static_cast<int32_t>(static_cast<uint32_t>(pointSlide_.x) + static_cast<uint32_t>(slidePoint_.x));
            pointSlide_.y = static_cast<int32_t>(static_cast<uint32_t>(pointSlide_.y) + static_cast<uint32_t>(slidePoint_.y));
            // Movement is summed over four samples before a decision, which evens out jitter.
            if (++slideSamples_ >= 4) {
                Post(QuartzEventType::MouseMoved, p);
                // Vertical movement must exceed horizontal by at least 2. Sums of x = 3 and y =
                // -12 differ by 9 and scroll by -5; the step is 5 lines however long the movement
                // was.
                if (std::abs(static_cast<int64_t>(pointSlide_.y)) - std::abs(static_cast<int64_t>(pointSlide_.x)) >= 2) {
                    Trace("slide y");
                    Trace("scroll");
                    Post(QuartzEventType::LeftMouseUp, p);
                    Scroll(pointSlide_.y > 0 ? 5 : -5);
                }
                slideSamples_ = 0;
                pointSlide_ = {};
            }
            break;
        case 17:
        case 18:
            Post(QuartzEventType::MouseMoved, p);
            PostKeyboardEvent(touchState_ == 17 ? kPageUp : kPageDown, true);
            PostKeyboardEvent(touchState_ == 17 ? kPageUp : kPageDown, false);
            break;
        default:  // 13 and 19: nothing
            break;
    }
}

// Posts the held events in arrival order; an entry of type 1 also presses the button, the others
// only move the cursor. Posting happens under touchMutex_, so a sink must not call back into
// PendingTouches from the same thread.
void MacInputReplay::releaseTouchDownEvent() {
    std::lock_guard<std::mutex> lock(touchMutex_);
    while (!pending_.empty()) {
        const TouchEventAndTime e = pending_.front();
        pending_.pop_front();
        Post(QuartzEventType::MouseMoved, {e.x, e.y});
        if (e.mouseEventType == 1) Post(QuartzEventType::LeftMouseDown, {e.x, e.y});
    }
}

void MacInputReplay::clearTouchDownEvent() {
    std::lock_guard<std::mutex> lock(touchMutex_);
    pending_.clear();
}

}  // namespace plumet

// The bytes are copied as they lie, so the body must have the record's memory layout. A short body
// leaves the remaining fields at their initial values, extra bytes are ignored, and null gives the
// initial record.
InputEventRecord InputEventRecordFromBody(const uint8_t* data, size_t length) {
    InputEventRecord record{};
    if (data != nullptr) std::memcpy(&record, data, length < sizeof record ? length : sizeof record);
    return record;
}
