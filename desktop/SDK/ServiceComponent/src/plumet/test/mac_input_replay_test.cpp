// The macOS form of the input replay on a recorder: mouse, keys and the touch recogniser's gestures.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "input_records.h"
#include "plumet/InputReplay.h"

using plumet::MacInputReplay;
using plumet::QuartzEvent;
using plumet::QuartzEventType;
using T = QuartzEventType;

namespace {

struct Recorder : plumet::QuartzSink {
    std::vector<QuartzEvent> events;
    bool Post(const QuartzEvent& e) override {
        events.push_back(e);
        return true;
    }
    std::vector<QuartzEvent> Take() {
        std::vector<QuartzEvent> out;
        out.swap(events);
        return out;
    }
};

QuartzEvent At(T type, int32_t x, int32_t y, int32_t clickState = 1) {
    QuartzEvent e{type};
    e.x = x;
    e.y = y;
    e.clickState = clickState;
    return e;
}
QuartzEvent Wheel(int32_t lines) {
    QuartzEvent e{T::ScrollWheel};
    e.wheel1 = lines;
    return e;
}
QuartzEvent Key(T type, uint16_t code, bool fn = false) {
    QuartzEvent e{type};
    e.keyCode = code;
    e.fnFlag = fn;
    return e;
}
std::vector<QuartzEvent> DoubleClickAt(int32_t x, int32_t y) {
    return {At(T::LeftMouseDown, x, y), At(T::LeftMouseUp, x, y), At(T::LeftMouseDown, x, y, 2),
            At(T::LeftMouseUp, x, y, 2)};
}

InputEventRecord Mouse(int32_t action, int32_t button, int32_t x, int32_t y, uint32_t t = 0, int32_t repeat = 0) {
    return inputtest::MouseRecord(action, button, x, y, t, repeat);
}
using inputtest::KeyRecord;
using inputtest::P;
InputEventRecord Touch(int32_t action, uint32_t t, std::initializer_list<P> pointers) {
    return inputtest::TouchRecord(action, t, pointers);
}

std::vector<QuartzEvent> Concat(std::initializer_list<std::vector<QuartzEvent>> parts) {
    std::vector<QuartzEvent> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

class MacInputReplayTest : public ::testing::Test {
protected:
    Recorder sink_;
    MacInputReplay replay_{sink_};
};

using MacInputReplayMouse = MacInputReplayTest;
using MacInputReplayKeys = MacInputReplayTest;
using MacInputReplayTouch = MacInputReplayTest;

TEST_F(MacInputReplayMouse, RecordsBecomeMouseEventsAtTheirPoint) {
    const struct {
        const char* label;
        InputEventRecord record;
        std::vector<QuartzEvent> expected;
    } cases[] = {
        {"move", Mouse(2, 0, 10, 20), {At(T::MouseMoved, 10, 20)}},
        {"left press", Mouse(0, 1, 11, 21, 5000), {At(T::LeftMouseDown, 11, 21)}},
        {"drag while held", Mouse(7, 0, 12, 22), {At(T::LeftMouseDragged, 12, 22)}},
        {"left release", Mouse(12, 1, 13, 23, 9000), {At(T::LeftMouseUp, 13, 23)}},
        {"move after release", Mouse(2, 0, 14, 24), {At(T::MouseMoved, 14, 24)}},
        {"right press", Mouse(11, 2, 15, 25), {At(T::RightMouseDown, 15, 25)}},
        {"right release", Mouse(1, 2, 16, 26), {At(T::RightMouseUp, 16, 26)}},
        {"middle press", Mouse(0, 4, 1, 1), {}},
        {"middle release", Mouse(1, 4, 1, 1), {}},
        {"unknown button", Mouse(0, 8, 1, 1), {}},
        {"unknown button up", Mouse(1, 3, 1, 1), {}},
        {"hover enter", Mouse(9, 0, 1, 1), {}},
        {"hover leave", Mouse(10, 0, 1, 1), {}},
        {"wheel up 3", Mouse(21, 0, 1, 1, 0, 3), {Wheel(6)}},
        {"wheel down 2", Mouse(22, 0, 1, 1, 0, 2), {Wheel(-4)}},
        {"unknown action", Mouse(99, 1, 1, 1), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        replay_.Replay(c.record);
        EXPECT_EQ(sink_.Take(), c.expected);
    }
}

TEST_F(MacInputReplayMouse, ALeftReleaseWithin399MsOfTheLastOneAddsADoubleClick) {
    const struct {
        uint32_t gap;
        bool doubleClick;
    } cases[] = {{399, true}, {400, false}, {1, true}, {5000, false}};
    uint32_t t = 100000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gap);
        replay_.Replay(Mouse(1, 1, 50, 60, t));
        t += c.gap;
        sink_.Take();
        replay_.Replay(Mouse(1, 1, 50, 60, t));
        const auto expected =
            c.doubleClick ? Concat({{At(T::LeftMouseUp, 50, 60)}, DoubleClickAt(50, 60)})
                          : std::vector<QuartzEvent>{At(T::LeftMouseUp, 50, 60)};
        EXPECT_EQ(sink_.Take(), expected);
        t += 10000;
    }
}

TEST_F(MacInputReplayMouse, UnknownEventTypesPostNothing) {
    for (int32_t type : {0, 4, -1, 100}) {
        InputEventRecord r = Mouse(0, 1, 1, 1);
        r.udwEventType = type;
        replay_.Replay(r);
    }
    EXPECT_TRUE(sink_.Take().empty());
}

TEST_F(MacInputReplayKeys, KeysGoThroughTheTableWithoutModifiers) {
    const struct {
        int32_t code;
        int expected;  // macOS code, -1 none
    } cases[] = {{30, 0}, {1, 53}, {14, 51}, {111, 117}, {28, 36}, {57, 49}, {104, 116}, {109, 121},
                 {83, 65}, {126, 54}, {0, -1}, {84, -1}, {255, -1}, {-1, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(MacInputReplay::MacKeyCode(c.code), c.expected);
        replay_.Replay(KeyRecord(0, c.code));
        replay_.Replay(KeyRecord(12, c.code));
        replay_.Replay(KeyRecord(5, c.code));  // unknown action
        if (c.expected < 0) {
            EXPECT_TRUE(sink_.Take().empty());
        } else {
            const auto code = static_cast<uint16_t>(c.expected);
            EXPECT_EQ(sink_.Take(), (std::vector<QuartzEvent>{Key(T::KeyDown, code), Key(T::KeyUp, code)}));
        }
    }
}

TEST_F(MacInputReplayKeys, KeyboardEventsAndScrollsOfTheirOwn) {
    replay_.PostKeyboardEvent(116, true);
    replay_.PostKeyboardEvent(116, false);
    EXPECT_EQ(sink_.Take(), (std::vector<QuartzEvent>{Key(T::KeyDown, 116, true), Key(T::KeyUp, 116, true)}));
    EXPECT_TRUE(replay_.Scroll_xy(3, -70000));
    QuartzEvent e{T::ScrollWheel};
    e.wheel1 = static_cast<int16_t>(-70000);
    e.wheel2 = 3;
    EXPECT_EQ(sink_.Take(), std::vector<QuartzEvent>{e});
}

TEST(MacInputReplayRecord, BodiesAreCutOrZeroFilledTo204Bytes) {
    std::vector<uint8_t> body(300, 0x11);
    const InputEventRecord full = InputEventRecordFromBody(body.data(), body.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(&full);
    for (size_t i = 0; i < sizeof full; ++i) ASSERT_EQ(bytes[i], 0x11);
    const InputEventRecord part = InputEventRecordFromBody(body.data(), 100);
    bytes = reinterpret_cast<const uint8_t*>(&part);
    for (size_t i = 0; i < sizeof part; ++i) ASSERT_EQ(bytes[i], i < 100 ? 0x11 : 0) << i;
    const InputEventRecord none = InputEventRecordFromBody(nullptr, 300);
    EXPECT_EQ(none.udwEventType, 0);
    EXPECT_EQ(offsetof(InputEventRecord, mouseX), 40u);
    EXPECT_EQ(offsetof(InputEventRecord, udwButtonState), 48u);
    EXPECT_EQ(offsetof(InputEventRecord, pointerX), 80u);
    EXPECT_EQ(offsetof(InputEventRecord, pointerY), 120u);
    EXPECT_EQ(offsetof(InputEventRecord, pointerCount), 200u);
    EXPECT_EQ(offsetof(InputEventRecord, udwEventTime), 16u);
}

TEST_F(MacInputReplayTouch, ATapMovesTwiceThenClicksAndASecondQuickTapDoubleClicks) {
    replay_.Replay(Touch(0, 10000, {{100, 200}}));
    EXPECT_EQ(replay_.TouchState(), 1);
    EXPECT_EQ(replay_.PendingTouches(), 1u);
    replay_.Replay(Touch(1, 10100, {{100, 200}}));
    EXPECT_EQ(replay_.TouchState(), 2);
    EXPECT_EQ(sink_.Take(), (std::vector<QuartzEvent>{At(T::MouseMoved, 100, 200), At(T::MouseMoved, 100, 200),
                                                      At(T::LeftMouseDown, 100, 200), At(T::LeftMouseUp, 100, 200)}));
    // The second release 399 ms after the first.
    replay_.Replay(Touch(11, 10300, {{102, 201}}));
    replay_.Replay(Touch(12, 10499, {{102, 201}}));
    EXPECT_EQ(sink_.Take(),
              Concat({{At(T::MouseMoved, 102, 201), At(T::MouseMoved, 102, 201), At(T::LeftMouseDown, 102, 201),
                       At(T::LeftMouseUp, 102, 201)},
                      DoubleClickAt(102, 201)}));
    // A third tap right after does not double-click again (the time was reset).
    replay_.Replay(Touch(0, 10600, {{102, 201}}));
    replay_.Replay(Touch(1, 10700, {{102, 201}}));
    EXPECT_EQ(sink_.Take().size(), 4u);
}

TEST_F(MacInputReplayTouch, AStillPressOfElevenSamplesEndsInARightClick) {
    for (int samples : {10, 11}) {
        SCOPED_TRACE(samples);
        const uint32_t start = 100000u * static_cast<uint32_t>(samples);
        replay_.Replay(Touch(0, start, {{300, 300}}));
        for (int i = 1; i <= samples; ++i)
            replay_.Replay(Touch(2, start + 50u * static_cast<uint32_t>(i), {{i % 2 ? 301 : 300, 301}}));
        sink_.Take();
        replay_.Replay(Touch(1, start + 2000, {{301, 301}}));
        const auto events = sink_.Take();
        std::vector<QuartzEvent> expected{At(T::LeftMouseUp, 301, 301)};
        if (samples >= 11)
            expected.insert(expected.end(), {At(T::MouseMoved, 301, 301), At(T::RightMouseDown, 301, 301),
                                             At(T::RightMouseUp, 301, 301)});
        EXPECT_EQ(events, expected);
    }
}

TEST_F(MacInputReplayTouch, MovesWithin400MsOfThePressWaitUntilALaterMoveFlushesThem) {
    replay_.Replay(Touch(0, 1000, {{10, 10}}));
    EXPECT_EQ(sink_.Take(), std::vector<QuartzEvent>{At(T::MouseMoved, 10, 10)});
    replay_.Replay(Touch(2, 1200, {{40, 10}}));
    replay_.Replay(Touch(7, 1400, {{60, 10}}));
    EXPECT_TRUE(sink_.Take().empty());
    EXPECT_EQ(replay_.PendingTouches(), 3u);
    replay_.Replay(Touch(2, 1401, {{80, 10}}));
    EXPECT_EQ(sink_.Take(), (std::vector<QuartzEvent>{At(T::MouseMoved, 10, 10), At(T::LeftMouseDown, 10, 10),
                                                      At(T::MouseMoved, 40, 10), At(T::MouseMoved, 60, 10),
                                                      At(T::LeftMouseDragged, 80, 10)}));
    replay_.Replay(Touch(2, 1450, {{90, 10}}));
    EXPECT_EQ(sink_.Take(), std::vector<QuartzEvent>{At(T::LeftMouseDragged, 90, 10)});
    replay_.Replay(Touch(1, 1500, {{90, 10}}));
    EXPECT_EQ(sink_.Take(), std::vector<QuartzEvent>{At(T::LeftMouseUp, 90, 10)});
}

TEST_F(MacInputReplayTouch, AReleaseFlushesWhatWaitsAndTheQueueCanBeDiscarded) {
    replay_.Replay(Touch(0, 1000, {{10, 10}}));
    replay_.Replay(Touch(2, 1100, {{20, 10}}));
    sink_.Take();
    replay_.Replay(Touch(1, 1200, {{20, 10}}));
    EXPECT_EQ(sink_.Take(), (std::vector<QuartzEvent>{At(T::MouseMoved, 10, 10), At(T::LeftMouseDown, 10, 10),
                                                      At(T::MouseMoved, 20, 10), At(T::LeftMouseUp, 20, 10)}));
    replay_.Replay(Touch(0, 5000, {{10, 10}}));
    sink_.Take();
    replay_.clearTouchDownEvent();
    EXPECT_EQ(replay_.PendingTouches(), 0u);
    replay_.releaseTouchDownEvent();
    EXPECT_TRUE(sink_.Take().empty());
}

// Two fingers 60 px apart moving together by `step` per sample from the touch-down point.
void TwoFingerSlide(MacInputReplay& replay, int samples, int32_t dx, int32_t dy, uint32_t start) {
    replay.Replay(Touch(0, start, {{500, 500}}));
    for (int i = 1; i <= samples; ++i) {
        const int32_t x = 500 + dx * i, y = 500 + dy * i;
        replay.Replay(Touch(2, start + 600 + 20u * static_cast<uint32_t>(i), {{x, y}, {x + 60, y}}));
    }
}

std::vector<QuartzEvent> Scrolls(const std::vector<QuartzEvent>& events) {
    std::vector<QuartzEvent> out;
    for (const auto& e : events)
        if (e.type == T::ScrollWheel) out.push_back(e);
    return out;
}

TEST_F(MacInputReplayTouch, TwoFingersSlidingScrollFiveLinesEveryFourthSample) {
    const struct {
        int32_t dy;
        int samples;
        std::vector<QuartzEvent> scrolls;
    } cases[] = {
        {10, 4, {}},                       // the reference sample and three slide samples
        {10, 5, {Wheel(5)}},               // the fourth slide sample
        {10, 9, {Wheel(5), Wheel(5)}},
        {-10, 9, {Wheel(-5), Wheel(-5)}},
    };
    const uint32_t start = 100000;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dy << " x " << c.samples);
        Recorder sink;
        MacInputReplay replay(sink);  // the sample count lives on between slides: each case starts afresh
        TwoFingerSlide(replay, c.samples, 0, c.dy, start);
        EXPECT_EQ(Scrolls(sink.Take()), c.scrolls);
        EXPECT_EQ(replay.TouchState(), c.samples >= 2 ? 8 : 1);
        replay.Replay(Touch(1, start + 5000, {{500, 500}}));  // the last finger leaves
        EXPECT_EQ(replay.TouchState(), 19);
    }
}

TEST_F(MacInputReplayTouch, ATwoFingerHorizontalSwipeGivesPageUpOrPageDown) {
    const struct {
        int32_t dx;
        uint16_t key;
        int state;
    } cases[] = {{-30, 116, 17}, {30, 121, 18}};
    uint32_t start = 100000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dx);
        TwoFingerSlide(replay_, 3, c.dx, 0, start);
        sink_.Take();
        const int32_t x = 500 + 3 * c.dx;
        replay_.Replay(Touch(1, start + 1000, {{x, 500}}));
        EXPECT_EQ(replay_.TouchState(), c.state);
        EXPECT_EQ(sink_.Take(), (std::vector<QuartzEvent>{At(T::MouseMoved, x, 500), Key(T::KeyDown, c.key, true),
                                                          Key(T::KeyUp, c.key, true)}));
        start += 100000;
    }
}

TEST_F(MacInputReplayTouch, APinchPostsNothingAndItsReleaseNoSwipe) {
    replay_.Replay(Touch(0, 1000, {{500, 500}}));
    sink_.Take();
    replay_.Replay(Touch(2, 1100, {{500, 500}, {600, 500}}));  // reference distance 100
    replay_.Replay(Touch(2, 1120, {{500, 500}, {620, 500}}));  // +20 with the first finger still: a pinch
    EXPECT_EQ(replay_.TouchState(), 13);
    replay_.Replay(Touch(2, 1140, {{500, 500}, {650, 500}}));
    EXPECT_EQ(replay_.TouchState(), 13);
    for (const auto& e : sink_.Take()) EXPECT_NE(e.type, T::LeftMouseDown);
    replay_.Replay(Touch(1, 1200, {{300, 500}}));  // a horizontal distance, but right after the pinch
    EXPECT_EQ(replay_.TouchState(), 19);
    EXPECT_TRUE(sink_.Take().empty());
}

TEST_F(MacInputReplayTouch, ThreeFingersOrNoneResetToIdleAndPostNothing) {
    replay_.Replay(Touch(0, 1000, {{10, 10}}));
    sink_.Take();
    replay_.Replay(Touch(2, 1100, {{10, 10}, {20, 20}, {30, 30}}));
    EXPECT_EQ(replay_.TouchState(), 19);
    EXPECT_EQ(replay_.PendingTouches(), 0u);
    replay_.Replay(Touch(2, 1200, {}));
    EXPECT_EQ(replay_.TouchState(), 19);
    EXPECT_TRUE(sink_.Take().empty());
}

TEST_F(MacInputReplayTouch, AbsurdCoordinatesAndCountsAreSafe) {
    const int32_t big = INT32_MAX, small = INT32_MIN;
    replay_.Replay(Touch(0, 0, {{small, small}}));
    replay_.Replay(Touch(2, 10, {{big, big}}));
    for (uint32_t t = 600; t < 700; t += 10) replay_.Replay(Touch(2, t, {{big, big}, {small, small}}));
    replay_.Replay(Touch(2, 800, {{small, big}, {big, small}}));
    replay_.Replay(Touch(1, 900, {{big, small}}));
    InputEventRecord many = Touch(2, 1000, {{1, 1}});
    many.pointerCount = 1000;
    replay_.Replay(many);
    replay_.Replay(Mouse(21, 0, 0, 0, 0, INT32_MAX));
    replay_.Replay(Mouse(22, 0, 0, 0, 0, INT32_MIN));
    SUCCEED();
}

}  // namespace
