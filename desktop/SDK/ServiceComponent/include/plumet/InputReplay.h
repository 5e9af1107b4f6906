#pragma once
// Replay of the terminal's input on this computer, macOS form: the 204-byte input event record, the events it
// becomes (mouse, scroll and key events in the macOS event model), and the recogniser that turns one- and
// two-finger touches into clicks, drags, double clicks, right clicks, scrolling and page keys. The recogniser
// works on the record's own event time, never the wall clock, and posts to a sink: the X server in the product,
// a recorder in tests.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

// One input event of the terminal (control message 36102), little-endian 32-bit words.
struct InputEventRecord {
    int32_t udwEventType;    // 1 mouse, 2 keyboard, 3 touch
    int32_t udwAction;       // 0/11 press, 1/12 release, 2/7 move, 9/10 hover, 21/22 wheel up/down, 23 (touch) right-click mark
    int32_t udwReserved0;
    int32_t udwRepeatCount;  // wheel notches
    uint32_t udwEventTime;   // milliseconds on the terminal's clock, compared as unsigned differences
    int32_t udwReserved1[5];
    int32_t mouseX;
    int32_t mouseY;          // also the key code (a Linux input key code) of a keyboard record
    int32_t udwButtonState;  // 1 left, 2 right, 4 middle
    int32_t udwReserved2[7];
    int32_t pointerX[10];
    int32_t pointerY[10];
    int32_t udwReserved3[10];
    int32_t pointerCount;
};
static_assert(sizeof(InputEventRecord) == 204, "the record is 204 bytes");

// The record in a body received from the terminal: at most 204 bytes are taken, the rest stays zero.
InputEventRecord InputEventRecordFromBody(const uint8_t* data, size_t length);

// A pending touch: where, what to post (1 a left press, 6 a left drag) and the record's time.
struct TouchEventAndTime {
    int32_t x;
    int32_t y;
    int32_t mouseEventType;
    uint32_t time;
};

namespace plumet {

// The macOS event kinds the replay posts.
enum class QuartzEventType {
    LeftMouseDown,
    LeftMouseUp,
    RightMouseDown,
    RightMouseUp,
    MouseMoved,
    LeftMouseDragged,
    ScrollWheel,
    KeyDown,
    KeyUp,
};

struct QuartzEvent {
    QuartzEventType type;
    int32_t x = 0;           // location of mouse events
    int32_t y = 0;
    int32_t clickState = 1;  // 2 for the second click of a double click
    int32_t wheel1 = 0;      // scroll: vertical lines (positive up)
    int32_t wheel2 = 0;      // scroll: horizontal lines
    uint16_t keyCode = 0;    // macOS virtual key code
    bool fnFlag = false;     // the secondary-function modifier (PostKeyboardEvent)
    bool operator==(const QuartzEvent&) const = default;
};

// Where replayed events go. Post answers whether the event was posted.
class QuartzSink {
public:
    virtual ~QuartzSink() = default;
    virtual bool Post(const QuartzEvent& event) = 0;
};

// The macOS form of the replay. One object holds the gesture state of one terminal's input for its whole life;
// Replay is called from one thread at a time, the pending queue may be flushed or discarded from others.
class MacInputReplay {
public:
    explicit MacInputReplay(QuartzSink& sink) : sink_(sink) {}

    // Replays one record (dispatch on the event type; unknown types are logged and ignored).
    void Replay(const InputEventRecord& record);
    // Posts the pending touches, oldest first (a cursor move, and a left press for a pending press), and empties
    // the queue.
    void releaseTouchDownEvent();
    // Empties the pending queue without posting.
    void clearTouchDownEvent();
    // Posts one key event of the macOS code with the secondary-function flag.
    void PostKeyboardEvent(uint16_t keyCode, bool down);
    // Posts one scroll event with y as the vertical and x as the horizontal delta (both cut to 16 bits); whether
    // it was posted.
    bool Scroll_xy(int32_t x, int32_t y);

    // The macOS code of a terminal key code from the key table; -1 when the table has none.
    static int MacKeyCode(int32_t terminalCode);
    // The touch state (19 idle, 0 move, 1 touch down, 2 touch up, 8 slide, 13 pinch, 17/18 swipe).
    int TouchState() const { return touchState_; }
    size_t PendingTouches();

private:
    struct Point {
        int32_t x = 0;
        int32_t y = 0;
    };
    void Mouse(const InputEventRecord& r);
    void Keyboard(const InputEventRecord& r);
    void Touch(const InputEventRecord& r);
    void RunState(Point p, uint32_t t);
    void SwipeTest(Point p, uint32_t t);
    void Post(QuartzEventType type, Point p, int32_t clickState = 1);
    void DoubleClick(Point p);
    void Scroll(int32_t lines);

    QuartzSink& sink_;
    std::mutex touchMutex_;  // s_TouchEventMutex: the pending queue
    std::deque<TouchEventAndTime> pending_;

    int touchState_ = 19;
    Point down_;                       // stTouchCooDinate
    bool oneFingerLPress_ = false;     // bIsOneFingerLPress
    uint32_t lPressCount_ = 0;         // udTouchLPressCount
    uint32_t touchBtnTime_ = 0;        // dbTouchBtnTimeCount
    bool twoFingerMove_ = false;       // bIsTwoFingerMove
    bool pinch_ = false;               // bIsTwoFingerZoom: a pinch is under way
    bool slide_ = false;               // bIsTwoFingerPinch: a two-finger slide is under way
    bool threeFingerMove_ = false;     // bIsThreeFingerMove
    float pointDistance_ = 0;          // ldDoublePointDistance
    int32_t slideX_ = 0, slideY_ = 0;  // the first finger's previous position
    Point slidePoint_;                 // bTouchSlidePoint
    Point pointSlide_;                 // pointSlide
    uint32_t slideSamples_ = 0;        // uddbFinglerSliderCout
    uint32_t zoomTime_ = 0;            // dbTouchZoomTimeCount
    bool leftDown_ = false;            // isLmouseBtnClickDown
    uint32_t leftUpTime_ = 0;          // dbLBtnTimeCount
};

}  // namespace plumet
