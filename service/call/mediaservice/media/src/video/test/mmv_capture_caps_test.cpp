// Camera capability choice on scripted cameras: the eight classes and their order with and without clarity,
// the tie-breaks, the bounds on size, rate and count, and engine failures.
#include <functional>

#include "mmv_test_support.h"

namespace {

using namespace mmvtest;
using velkaro::testkit::FakeVimoCalls;
using velkaro::testkit::FakeVimoCamera;
using velkaro::testkit::FakeVimoFail;
using velkaro::testkit::FakeVimoSetCameras;
using velkaro::testkit::FakeVimoSetCapabilityCount;

using Caps = std::vector<VIMO_V_CAMERA_CAPABILITY>;

// One row of the choice table: a capability list, the wanted size, rate and clarity, and the entry
// that must be handed back. A clarity of 0 asks for fluency, which reorders the classes, so the
// same position number can mean a different class in the two modes.
struct ChoiceCase {
    const char* name;
    Caps caps;
    uint32_t width, height, rate, clarity;
    VIMO_V_CAMERA_CAPABILITY expected;
    int position;  // the class position logged
};

// Runs each choice against a single scripted camera at index 0.
class MmvCaptureCaps : public MmvTest {
protected:
    // Replaces the camera list, then clears the log, so a line left by an earlier row cannot
    // satisfy a later check. The result is 1 when a capability was found and 0 when none was.
    uint32_t Choose(const Caps& caps, uint32_t w, uint32_t h, uint32_t fps, uint32_t clarity,
                    VIMO_V_CAMERA_CAPABILITY* out) {
        FakeVimoSetCameras({{"Cam", "usb-1", caps, false}});
        ClearLines();
        return GetCaptureCapability(0, w, h, fps, clarity, out);
    }
};

TEST_F(MmvCaptureCaps, ChoiceTable) {
    // For 1280x720 at 25, the entries 1920x1080 and 1280x720 at 30 both have the wanted aspect and
    // enough rate, and the smaller area wins. 1280x960 has another aspect, 640x480 is too small,
    // and 1280x720 at 15 is too slow.
    const Caps example1 = {{640, 480, 30, 1}, {1920, 1080, 30, 1}, {1280, 720, 30, 1}, {1280, 960, 30, 1},
                           {1280, 720, 15, 1}};
    // Here no entry has both the size and the rate. Clarity prefers 1920x1080 at 10, fluency
    // prefers 640x360 at 30, and each is position 3 in its own order.
    const Caps example2 = {{640, 360, 30, 1}, {1920, 1080, 10, 1}, {800, 600, 30, 1}};
    // Both entries have the same area. A wanted rate of 15 takes the lower sufficient rate, 20,
    // while a wanted 25 rules that one out and leaves 30.
    const Caps example3 = {{1280, 960, 30, 2}, {1280, 960, 20, 3}};
    // The rows show the class order. With clarity, larger sizes come first even when too slow:
    // positions 3 and 4 are larger but slow, 5 is smaller with enough rate, 7 and 8 are smaller
    // and slow. With fluency, smaller sizes with enough rate move up to 3 and 4, ahead of larger
    // slow ones such as position 6. Within each pair the wanted aspect comes before another
    // aspect.
    const ChoiceCase cases[] = {
        {"worked example 1, clarity", example1, 1280, 720, 25, 1, {1280, 720, 30, 1}, 1},
        {"worked example 1, fluency", example1, 1280, 720, 25, 0, {1280, 720, 30, 1}, 1},
        {"worked example 2, clarity", example2, 1280, 720, 25, 1, {1920, 1080, 10, 1}, 3},
        {"worked example 2, fluency", example2, 1280, 720, 25, 0, {640, 360, 30, 1}, 3},
        {"worked example 3, equal area: lower rate wins", example3, 640, 480, 15, 1, {1280, 960, 20, 3}, 1},
        {"worked example 3, wanted 25", example3, 640, 480, 25, 1, {1280, 960, 30, 2}, 1},
        {"wanted rate 0 counts as 5", {{320, 240, 5, 1}, {640, 480, 6, 1}}, 320, 240, 0, 1, {320, 240, 5, 1}, 1},
        {"96x96 and 1920x1200 valid, 95 and 1921 skipped",
         {{95, 96, 30, 1}, {1921, 1200, 30, 1}, {96, 96, 30, 1}, {1920, 1200, 30, 1}}, 0, 0, 30, 1,
         {96, 96, 30, 1}, 1},
        {"rate 4 skipped", {{640, 480, 4, 1}, {1920, 1200, 30, 1}}, 0, 0, 5, 1, {1920, 1200, 30, 1}, 1},
        {"120 fps ranked 60, handed back 30", {{640, 480, 120, 1}}, 640, 480, 60, 1, {640, 480, 30, 1}, 1},
        {"full tie: first listed", {{1280, 720, 30, 7}, {1280, 720, 30, 8}}, 640, 360, 25, 1, {1280, 720, 30, 7},
         1},
        {"same aspect beats other aspect", {{1280, 960, 30, 1}, {1920, 1080, 30, 2}}, 1280, 720, 25, 1,
         {1920, 1080, 30, 2}, 1},
        {"other aspect when alone", {{1280, 960, 30, 1}}, 1280, 720, 25, 1, {1280, 960, 30, 1}, 2},
        {"smaller, lower rate: higher rate wins on equal area", {{640, 360, 10, 1}, {640, 360, 20, 2}}, 1280, 720,
         25, 1, {640, 360, 20, 2}, 7},
        {"smaller, enough rate: lower rate wins on equal area", {{640, 360, 60, 1}, {640, 360, 30, 2}}, 1280, 720,
         25, 1, {640, 360, 30, 2}, 5},
        {"smaller: largest area wins", {{320, 180, 30, 1}, {960, 540, 30, 2}, {640, 360, 30, 3}}, 1280, 720, 25, 0,
         {960, 540, 30, 2}, 3},
        {"larger: smallest area wins", {{1920, 1080, 10, 1}, {1280, 720, 10, 2}}, 640, 360, 25, 1,
         {1280, 720, 10, 2}, 3},
        {"clarity: larger lower other before smaller", {{1280, 960, 10, 1}, {640, 360, 30, 2}}, 1280, 720, 25, 1,
         {1280, 960, 10, 1}, 4},
        {"fluency: smaller enough other before larger lower", {{1280, 960, 10, 1}, {800, 600, 30, 2}}, 1280, 720,
         25, 0, {800, 600, 30, 2}, 4},
        {"fluency: larger lower other", {{1280, 960, 10, 1}, {640, 360, 10, 2}}, 1280, 720, 25, 0,
         {1280, 960, 10, 1}, 6},
        {"only smaller, lower rate, other aspect", {{800, 600, 10, 1}}, 1280, 720, 25, 1, {800, 600, 10, 1}, 8},
        {"wanted 0x0: smallest reaching the rate", {{640, 480, 15, 1}, {320, 240, 10, 1}, {800, 600, 30, 1}}, 0, 0,
         15, 1, {640, 480, 15, 1}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VIMO_V_CAMERA_CAPABILITY out{};
        ASSERT_EQ(Choose(c.caps, c.width, c.height, c.rate, c.clarity, &out), 1u);
        EXPECT_EQ(out.uiWidth, c.expected.uiWidth);
        EXPECT_EQ(out.uiHeight, c.expected.uiHeight);
        // This is the rate handed back, not the one used for ranking: the 120 fps entry satisfies
        // a wanted 60 but comes back as 30.
        EXPECT_EQ(out.uiFrameRate, c.expected.uiFrameRate);
        // The type is the one field that tells entries of equal size and rate apart, as in the
        // full tie between types 7 and 8, where the first listed wins.
        EXPECT_EQ(out.uiType, c.expected.uiType);
        EXPECT_TRUE(Logged("found capability from VIMO, index class:" + std::to_string(c.position)));
        // The line must appear for fluency and must be absent for clarity, so both directions are
        // checked.
        EXPECT_EQ(Logged("change quality to affluent"), c.clarity == 0);
    }
}

TEST_F(MmvCaptureCaps, SkippedCapabilitiesAreLogged) {
    VIMO_V_CAMERA_CAPABILITY out{};
    // The first entry is one pixel too narrow (95 against 96) and the second one frame too slow (4
    // against 5). The third is valid and is chosen.
    ASSERT_EQ(Choose({{95, 96, 30, 1}, {640, 480, 4, 1}, {640, 480, 30, 1}}, 640, 480, 30, 1, &out), 1u);
    EXPECT_TRUE(Logged("err>wrong params"));
    // The code is 0 because the engine call itself succeeded; the entry was rejected for its
    // values.
    EXPECT_TRUE(Logged("err>VIMO_V_Engine_EnumCapability:ret(0)"));
    EXPECT_TRUE(Logged("[input]ID:0,640 x 480 @ 30fps"));
    EXPECT_TRUE(Logged("VIMO_V_Engine_GetCapabilityCount: ret(0), count:3"));
    EXPECT_TRUE(Logged("VIMO_V_Engine_EnumCapability ok"));
    EXPECT_TRUE(Logged("[output]640 x 480 @ 30fps, type:1"));
    // One enumeration per capability and one for the pick.
    EXPECT_EQ(FakeVimoCalls("VIMO_V_Engine_EnumCapability").size(), 4u);
}

TEST_F(MmvCaptureCaps, OnlyFirstSixtyConsidered) {
    // 75 equal entries, so the pick can differ only if the better one at index 70 is looked at.
    Caps caps(75, VIMO_V_CAMERA_CAPABILITY{320, 240, 30, 1});
    caps[70] = {640, 480, 30, 9};  // the best fit, but past the bound
    VIMO_V_CAMERA_CAPABILITY out{};
    ASSERT_EQ(Choose(caps, 640, 480, 30, 1, &out), 1u);
    EXPECT_EQ(out.uiWidth, 320u);
    EXPECT_TRUE(Logged("err>camera caps num change:75 to 60"));
    // 60 enumerations up to the bound, plus one for the pick.
    EXPECT_EQ(FakeVimoCalls("VIMO_V_Engine_EnumCapability").size(), 61u);
}

// Each way to end with no capability must return 0 and leave its own message in the log.
TEST_F(MmvCaptureCaps, NothingFound) {
    struct Case {
        const char* name;
        // Runs after the default camera is scripted, so it can override the camera list or add a
        // failure.
        std::function<void()> setup;
        uint32_t id;
        const char* text;
    };
    const Case cases[] = {
        {"no cameras", [] { FakeVimoSetCameras({}); }, 0, "VIMO_V_Engine_GetCameraCount fail! ret(0)"},
        {"count fails", [] { FakeVimoFail("VIMO_V_Engine_GetCameraCount", 7); }, 0,
         "VIMO_V_Engine_GetCameraCount fail! ret(7)"},
        {"id equal to count", [] {}, 1, "err>input param error, capture ID:1"},
        {"enum camera fails", [] { FakeVimoFail("VIMO_V_Engine_EnumCamera", 4); }, 0,
         "err>VIMO_V_Engine_EnumCamera:ret(4)"},
        {"capability count fails", [] { FakeVimoFail("VIMO_V_Engine_GetCapabilityCount", 3); }, 0,
         "err>VIMO_V_Engine_GetCapabilityCount:ret(3), count:0"},
        {"no capabilities", [] { FakeVimoSetCapabilityCount(0); }, 0,
         "err>VIMO_V_Engine_GetCapabilityCount:ret(0), count:0"},
        {"no valid capability", [] { FakeVimoSetCameras({{"Cam", "usb-1", {{2000, 1500, 30, 1}}, false}}); }, 0,
         "err to find capability from capability list"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters. The reset drops failures scripted by the previous case, then comes
        // the valid camera, then the case's own change, and last the log is cleared so that just
        // the query's lines are searched.
        velkaro::testkit::FakeVimoReset();
        FakeVimoSetCameras({{"Cam", "usb-1", {{640, 480, 30, 1}}, false}});
        c.setup();
        ClearLines();
        VIMO_V_CAMERA_CAPABILITY out{};
        // With no cameras the message carries ret(0), since the count call succeeded and only its
        // answer was zero. With one camera, id 1 equals the count and is refused as a parameter.
        EXPECT_EQ(GetCaptureCapability(c.id, 640, 480, 30, 1, &out), 0u);
        EXPECT_TRUE(Logged(c.text));
    }
}

TEST_F(MmvCaptureCaps, UnlistedIndexSkippedAndEveryFailureGivesNothing) {
    VIMO_V_CAMERA_CAPABILITY out{};
    FakeVimoSetCameras({{"Cam", "usb-1", {{640, 480, 30, 1}, {320, 240, 30, 1}}, false}});
    FakeVimoSetCapabilityCount(3);  // index 2 is not listed: "not found", skipped
    ClearLines();
    // The failing index 2 is logged and passed over, and the fit at index 0 is still found.
    ASSERT_EQ(GetCaptureCapability(0, 640, 480, 30, 1, &out), 1u);
    EXPECT_TRUE(Logged("err>VIMO_V_Engine_EnumCapability:ret(4)"));
    EXPECT_EQ(out.uiWidth, 640u);
    // From here each enumeration fails, so no candidate is left and the result turns to 0.
    FakeVimoFail("VIMO_V_Engine_EnumCapability", 9);
    ClearLines();
    EXPECT_EQ(GetCaptureCapability(0, 640, 480, 30, 1, &out), 0u);
    EXPECT_TRUE(Logged("err>VIMO_V_Engine_EnumCapability:ret(9)"));
    EXPECT_TRUE(Logged("err to find capability from capability list"));
}

}  // namespace
