// The Windows form of the input replay on a recorder standing for the Windows input calls.
#include "WinInputReplay.h"
#include "input_records.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

using plumet::TouchCall;
using plumet::TouchContact;
using plumet::WinInputReplay;

namespace {

struct Recorder : plumet::WinInputSink {
    std::vector<std::string> calls;
    int32_t width = 1920, height = 1080;
    bool numLock = true;
    bool leftDown = false;
    TouchCall touch = TouchCall::Done;
    std::vector<TouchContact> contacts;
    int inits = 0;

    void Add(const char* format, long a, long b = 0, long c = 0, long d = 0) {
        char line[96];
        std::snprintf(line, sizeof line, format, a, b, c, d);
        calls.emplace_back(line);
    }
    void MouseEvent(uint32_t flags, int32_t dx, int32_t dy, int32_t data) override {
        Add("mouse %lx %ld %ld %ld", flags, dx, dy, data);
    }
    void KeybdEvent(uint8_t vk, uint32_t flags) override { Add("keybd %ld %ld", vk, flags); }
    void SendKeyInput(uint16_t vk, uint16_t scan, uint32_t flags) override { Add("key %ld %ld %ld", vk, scan, flags); }
    uint16_t MapVirtualKey(uint16_t vk) override { return static_cast<uint16_t>(vk + 1000); }
    bool NumLockOn() override { return numLock; }
    bool LeftButtonDown() override { return leftDown; }
    int32_t ScreenWidth() override { return width; }
    int32_t ScreenHeight() override { return height; }
    TouchCall InitializeTouchInjection(uint32_t maxCount, int* lastError) override {
        ++inits;
        Add("init %ld", maxCount);
        if (touch == TouchCall::Failed) *lastError = 5;
        return touch;
    }
    TouchCall InjectTouchInput(uint32_t count, const TouchContact* c, int* lastError) override {
        Add("inject %ld %lx %ld %ld", count, c->pointerFlags, c->x, c->y);
        contacts.push_back(*c);
        if (touch == TouchCall::Failed) *lastError = 87;
        return touch;
    }
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
};

using Calls = std::vector<std::string>;

InputEventRecord Mouse(int32_t action, int32_t button, int32_t x, int32_t y, int32_t repeat = 0) {
    return inputtest::MouseRecord(action, button, x, y, 0, repeat);
}
InputEventRecord Key(int32_t action, int32_t code) { return inputtest::KeyRecord(action, code); }
using inputtest::P;
InputEventRecord Touch(int32_t action, std::initializer_list<inputtest::P> pointers) {
    return inputtest::TouchRecord(action, 0, pointers);
}

// "mouse 8001 ax ay 0": an absolute move in the recorder's words.
std::string Move(int32_t ax, int32_t ay) { return "mouse 8001 " + std::to_string(ax) + " " + std::to_string(ay) + " 0"; }
const std::string kLeftDown = "mouse 2 0 0 0", kLeftUp = "mouse 4 0 0 0", kRightDown = "mouse 8 0 0 0",
                  kRightUp = "mouse 10 0 0 0";

class WinInputReplayTest : public ::testing::Test {
protected:
    void Replay(const InputEventRecord& r, int32_t version = 7) { replay_.Replay(r, version); }
    Recorder sink_;
    WinInputReplay replay_{sink_};
};
using WinInputReplayMouse = WinInputReplayTest;
using WinInputReplayKeys = WinInputReplayTest;
using WinInputReplayWin7 = WinInputReplayTest;
using WinInputReplayInjection = WinInputReplayTest;

TEST_F(WinInputReplayMouse, RecordsBecomeAbsoluteMouseEvents) {
    const struct {
        const char* label;
        InputEventRecord record;
        Calls expected;
    } cases[] = {
        {"press at the origin", Mouse(0, 1, 0, 0), {Move(0, 0), kLeftDown}},
        {"press at the far corner", Mouse(11, 1, 1920, 1080), {Move(65536, 65536), kLeftDown}},
        {"truncated quotient", Mouse(2, 0, 1, 1), {Move(34, 60)}},
        {"right press", Mouse(0, 2, 960, 540), {Move(32768, 32768), kRightDown}},
        {"middle press", Mouse(0, 4, 960, 540), {Move(32768, 32768), "mouse 20 0 0 0"}},
        {"left release", Mouse(1, 1, 960, 540), {Move(32768, 32768), kLeftUp}},
        {"right release", Mouse(12, 2, 960, 540), {Move(32768, 32768), kRightUp}},
        {"middle release", Mouse(12, 4, 960, 540), {Move(32768, 32768), "mouse 40 0 0 0"}},
        {"unknown button press", Mouse(0, 3, 960, 540), {}},
        {"unknown button release", Mouse(1, 8, 960, 540), {}},
        {"move", Mouse(7, 0, 480, 270), {Move(16384, 16384)}},
        {"wheel up 3", Mouse(21, 0, 5, 5, 3), {"mouse 800 0 0 720"}},
        {"wheel down 1", Mouse(22, 0, 5, 5, 1), {"mouse 800 0 0 -240"}},
        {"huge wheel", Mouse(21, 0, 5, 5, 100000000), {"mouse 800 0 0 2147483647"}},
        {"hover", Mouse(9, 0, 5, 5), {}},
        {"unknown action", Mouse(23, 1, 5, 5), {}},
        {"beyond 16 bits", Mouse(2, 0, 40000, 1080), {Move(1365333, 65536)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Replay(c.record);
        EXPECT_EQ(sink_.Take(), c.expected);
    }
}

TEST_F(WinInputReplayMouse, OtherEventTypesAreIgnored) {
    for (int32_t type : {0, 4, -7}) {
        InputEventRecord r = Mouse(0, 1, 5, 5);
        r.udwEventType = type;
        Replay(r);
    }
    EXPECT_TRUE(sink_.Take().empty());
}

TEST_F(WinInputReplayKeys, KeysGoThroughTheTableAndTheKeypadFollowsNumLock) {
    const struct {
        const char* label;
        bool numLock;
        int32_t code;
        int vk;  // -1: nothing sent
    } cases[] = {
        {"a", true, 30, 65},          {"enter", true, 28, 13},      {"keypad 5, Num Lock on", true, 76, 101},
        {"keypad 5, Num Lock off", false, 76, 12}, {"keypad 7 off: Home", false, 71, 36},
        {"keypad . off: Delete", false, 83, 46},   {"keypad 0 off: Insert", false, 82, 45},
        {"code 0", true, 0, 0},       {"absent", true, 84, -1},     {"absent 300", true, 300, -1},
        {"letters off too", false, 30, 65},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        sink_.numLock = c.numLock;
        Replay(Key(0, c.code));
        Replay(Key(12, c.code));
        Replay(Key(5, c.code));
        if (c.vk < 0) {
            EXPECT_TRUE(sink_.Take().empty());
            continue;
        }
        const std::string vk = std::to_string(c.vk), scan = std::to_string(c.vk + 1000);
        EXPECT_EQ(sink_.Take(), (Calls{"key " + vk + " " + scan + " 0", "key " + vk + " " + scan + " 2"}));
    }
}

TEST_F(WinInputReplayKeys, EscapeGoesDownUpDownAndComesUpOnce) {
    Replay(Key(0, 1));
    EXPECT_EQ(sink_.Take(), (Calls{"keybd 27 0", "keybd 27 2", "keybd 27 0"}));
    Replay(Key(1, 1));
    EXPECT_EQ(sink_.Take(), (Calls{"key 27 1027 2"}));
}

TEST_F(WinInputReplayKeys, TheTablesLookups) {
    EXPECT_EQ(WinInputReplay::VirtualKey(127), 2);
    EXPECT_EQ(WinInputReplay::VirtualKey(200), 12);
    EXPECT_EQ(WinInputReplay::VirtualKey(1), 27);
    EXPECT_EQ(WinInputReplay::VirtualKey(0), 0);
    EXPECT_EQ(WinInputReplay::VirtualKey(84), -1);
    EXPECT_EQ(WinInputReplay::NumLockOffCode(76), 200);
    EXPECT_EQ(WinInputReplay::NumLockOffCode(30), 30);
    EXPECT_EQ(WinInputReplay::Absolute(1920, 1920), 65536);
    EXPECT_EQ(WinInputReplay::Absolute(5, 0), 0);
}

TEST_F(WinInputReplayWin7, ATapClicksAtTheReleasePointOrSnapsToTheLastClick) {
    Replay(Touch(0, {{960, 540}}));
    EXPECT_TRUE(sink_.Take().empty());  // state 19: nothing yet
    Replay(Touch(1, {{960, 540}}));
    EXPECT_EQ(sink_.Take(), (Calls{Move(32768, 32768), Move(32768, 32768), kLeftDown, kLeftUp}));
    // A second tap 5 px away (less than 350 units) clicks exactly at the first tap's point.
    Replay(Touch(0, {{965, 543}}));
    Replay(Touch(1, {{965, 543}}));
    EXPECT_EQ(sink_.Take(), (Calls{Move(32938, 32950), Move(32768, 32768), kLeftDown, kLeftUp}));
    // Far away: at its own point.
    Replay(Touch(11, {{100, 100}}));
    Replay(Touch(12, {{100, 100}}));
    EXPECT_EQ(sink_.Take(), (Calls{Move(3413, 6068), Move(3413, 6068), kLeftDown, kLeftUp}));
}

TEST_F(WinInputReplayWin7, AMoveBeyondTenPixelsStartsADragThatTheReleaseEnds) {
    Replay(Touch(0, {{500, 500}}));
    Replay(Touch(2, {{510, 500}}));  // 10 px: not yet
    EXPECT_EQ(sink_.Take(), (Calls{Move(17408, 30340)}));
    Replay(Touch(2, {{511, 500}}));  // 11 px: the drag starts
    EXPECT_EQ(sink_.Take(), (Calls{Move(17442, 30340), kLeftDown}));
    sink_.leftDown = true;
    Replay(Touch(7, {{600, 520}}));
    EXPECT_EQ(sink_.Take(), (Calls{Move(20480, 31554)}));
    Replay(Touch(1, {{600, 520}}));
    EXPECT_EQ(sink_.Take(), (Calls{Move(20480, 31554), Move(20480, 31554), kLeftDown, kLeftUp}));
    // A new touch while the button still seems held lets it go first.
    Replay(Touch(0, {{10, 10}}));
    EXPECT_EQ(sink_.Take(), (Calls{kLeftUp}));
}

TEST_F(WinInputReplayWin7, StillMovesStayIdleAndAMarkedReleaseRightClicks) {
    Replay(Touch(0, {{300, 300}}));
    Replay(Touch(2, {{304, 303}}));  // under 5 px both ways: idle
    EXPECT_TRUE(sink_.Take().empty());
    Replay(Touch(23, {{304, 303}}));
    Replay(Touch(1, {{304, 303}}));
    EXPECT_EQ(sink_.Take(), (Calls{Move(10376, 18386), Move(10376, 18386), kRightDown, kRightUp}));
    // The mark is gone: the next tap clicks.
    Replay(Touch(0, {{304, 303}}));
    Replay(Touch(1, {{304, 303}}));
    EXPECT_EQ(sink_.Take(), (Calls{Move(10376, 18386), Move(10376, 18386), kLeftDown, kLeftUp}));
}

TEST_F(WinInputReplayWin7, AMoveOfTenPixelsClearsTheRightClickMark) {
    Replay(Touch(0, {{300, 300}}));
    Replay(Touch(23, {{300, 300}}));
    Replay(Touch(2, {{300, 310}}));
    sink_.Take();
    Replay(Touch(1, {{300, 310}}));
    const Calls calls = sink_.Take();
    ASSERT_FALSE(calls.empty());
    for (const auto& call : calls) EXPECT_NE(call, kRightDown);
}

TEST_F(WinInputReplayWin7, APinchSendsOneCtrlWheelStepPerSixSamples) {
    const struct {
        int32_t step;
        const char* wheel;
    } cases[] = {{10, "mouse 800 0 0 120"}, {-10, "mouse 800 0 0 -120"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        Recorder sink;
        WinInputReplay replay(sink);
        replay.Replay(Touch(2, {{500, 500}, {700, 500}}), 7);  // reference distance
        for (int i = 1; i <= 12; ++i) replay.Replay(Touch(2, {{500, 500}, {700 + c.step * i, 500}}), 7);
        EXPECT_EQ(replay.TouchState(), c.step > 0 ? 13 : 12);
        const Calls oneStep{"key 17 1017 0", c.wheel, "key 17 1017 2"};
        Calls expected = oneStep;
        expected.insert(expected.end(), oneStep.begin(), oneStep.end());
        EXPECT_EQ(sink.Take(), expected);
    }
}

TEST_F(WinInputReplayWin7, TouchesOutsideTheScreenOrWithoutAPathAreDropped) {
    const struct {
        const char* label;
        InputEventRecord record;
        int32_t version;
    } cases[] = {
        {"x beyond the width", Touch(0, {{1921, 5}}), 7},
        {"negative y", Touch(0, {{5, -1}}), 7},
        {"version 11", Touch(0, {{5, 5}}), 11},
        {"version 2", Touch(0, {{5, 5}}), 2},
        {"not Windows", Touch(0, {{5, 5}}), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Replay(c.record, c.version);
        Replay(Touch(1, {{c.record.pointerX[0], c.record.pointerY[0]}}), c.version);
        EXPECT_TRUE(sink_.Take().empty());
    }
}

TEST_F(WinInputReplayWin7, AMoveOnTheScreenEdgeIsLoggedNotMoved) {
    Replay(Touch(0, {{0, 500}}));
    Replay(Touch(2, {{0, 507}}));  // x 0 is on the screen for the dispatch but not for the move
    EXPECT_TRUE(sink_.Take().empty());
}

TEST_F(WinInputReplayInjection, OneFingerTouchesBecomeInjectedContacts) {
    for (int32_t version : {1, 8, 10}) {
        SCOPED_TRACE(version);
        Recorder sink;
        WinInputReplay replay(sink);
        replay.Replay(Touch(0, {{100, 200}}), version);
        replay.Replay(Touch(2, {{110, 210}}), version);
        replay.Replay(Touch(1, {{120, 220}}), version);
        replay.Replay(Touch(23, {{120, 220}}), version);
        replay.Replay(Touch(0, {{1, 2}, {3, 4}}), version);
        EXPECT_EQ(sink.Take(), (Calls{"init 1", "inject 1 10006 100 200", "inject 1 20006 110 210",
                                      "inject 1 40000 110 210"}));
        ASSERT_EQ(sink.contacts.size(), 3u);
        const TouchContact& down = sink.contacts[0];
        EXPECT_EQ(down.pointerType, 2u);
        EXPECT_EQ(down.pointerId, 0u);
        EXPECT_EQ(down.touchMask, 7u);
        EXPECT_EQ(down.orientation, 90u);
        EXPECT_EQ(down.pressure, 32000u);
        EXPECT_EQ(down.left, 98);
        EXPECT_EQ(down.top, 198);
        EXPECT_EQ(down.right, 102);
        EXPECT_EQ(down.bottom, 202);
        EXPECT_EQ(sink.contacts[1].left, 98);  // the rectangle stays while dragging
        // After the release the contact is zero again: a new tap starts from scratch.
        replay.Replay(Touch(0, {{5, 6}}), version);
        EXPECT_EQ(sink.Take(), (Calls{"inject 1 10006 5 6"}));
        EXPECT_EQ(sink.inits, 1);
    }
}

TEST_F(WinInputReplayInjection, MissingOrFailingTouchCallsDropTheRecordAndTheNextIsTriedAfresh) {
    for (TouchCall outcome : {TouchCall::Missing, TouchCall::Failed}) {
        Recorder sink;
        sink.touch = outcome;
        WinInputReplay replay(sink);
        replay.Replay(Touch(0, {{100, 200}}), 10);
        replay.Replay(Touch(1, {{100, 200}}), 10);
        EXPECT_EQ(sink.Take(), (Calls{"init 1", "inject 1 10006 100 200", "inject 1 40000 100 200"}));
        EXPECT_EQ(sink.inits, 1);
    }
}

}  // namespace
