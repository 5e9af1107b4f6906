// Still pictures on the scripted engine: request checks, the capability choice, a capture opened for the picture
// and deleted after it, the channel's own capture borrowed and set back (or left running when it already fits),
// failures of each step reaching the callback with their texts, and paths that cannot be written.
#include <fstream>
#include <iterator>

#include "mmv_test_support.h"

namespace {

using namespace mmvtest;
using velkaro::testkit::FakeVimoCalls;
using velkaro::testkit::FakeVimoClearCalls;
using velkaro::testkit::FakeVimoFail;
using velkaro::testkit::FakeVimoSetCameras;
using velkaro::testkit::FakeVimoSetCaptureParams;
using velkaro::testkit::FakeVimoSetSnapshot;

// The result starts at 99, a value neither outcome uses (0 for a picture, 1 for a failure), so a
// callback that never ran cannot pass for either.
struct Reported {
    int calls = 0;
    uint32_t result = 99, width = 0, height = 0;
    std::string text;
};
// Shared by the callback and the tests, because the callback's parameters carry no pointer back to
// the fixture. Assign a fresh Reported before each request whose call count or text is checked, or
// the previous picture's values remain.
Reported g_reported;

// The text is copied into a std::string during the call, so the tests can compare it later
// whatever becomes of the pointer. It has to be non-null: a std::string cannot be built from a
// null pointer.
void OnPicture(uint32_t result, uint32_t width, uint32_t height, void* text) {
    ++g_reported.calls;
    g_reported.result = result;
    g_reported.width = width;
    g_reported.height = height;
    g_reported.text = static_cast<const char*>(text);
}

// A file that cannot be opened reads as an empty string, so a missing picture shows up as a
// mismatch of content or size.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const char kCaptureFailed[] = "Fail to create or reopen capture, invalid device index or params!";
const char kSaveFailed[] = "Fail to save picture! Please check your path carefully.";

// Each test starts with two scripted cameras, a snapshot of known bytes and a writable path. Tests
// that need other cameras or another snapshot script them over these.
class MmvTakePicture : public MmvTest {
protected:
    void SetUp() override {
        MmvTest::SetUp();
        g_reported = Reported{};
        MMVSetTakePictureCallBack(OnPicture);
        Start();
        // Camera 0 offers 1280 x 720 at both 30 and 15, so a request for that size also tests the
        // choice of rate. Camera 1 has a single capability at 60.
        FakeVimoSetCameras({{"Front", "abc", {{640, 480, 30, 1}, {1280, 720, 30, 1}, {1280, 720, 15, 1}}, false},
                            {"Back", "def", {{320, 240, 60, 1}}, false}});
        // Seven bytes are enough, as the tests only compare what was written with what the engine
        // gave; nothing here parses the picture.
        picture_ = std::vector<uint8_t>{'B', 'M', 1, 2, 3, 4, 5};
        FakeVimoSetSnapshot(1280, 720, picture_);
        path_ = dir_.file("pic.bmp");
    }
    void TearDown() override {
        // The callback is taken off before the base class tears down, so nothing that happens
        // there can report into g_reported.
        MMVSetTakePictureCallBack(nullptr);
        MmvTest::TearDown();
    }
    tagMMVTAKEPICTURE Request(uint32_t device, uint32_t w, uint32_t h, const std::string& path,
                              void* channel = nullptr) {
        tagMMVTAKEPICTURE r{};
        r.hChannel = channel;
        r.uiDevice = device;
        r.uiWidth = w;
        r.uiHeight = h;
        // snprintf cuts a path that is too long and always ends it with a zero byte, so a path
        // without an end cannot be made here; the test that needs one fills the array itself.
        snprintf(r.acPath, sizeof r.acPath, "%s", path.c_str());
        return r;
    }
    // The capture settings handed to the engine, in order.
    std::vector<VIMO_V_CAPTURE_PARAMS> SetParams() {
        // Built from every call recorded since the last FakeVimoClearCalls. Clear first when only
        // one request's settings are wanted.
        std::vector<VIMO_V_CAPTURE_PARAMS> out;
        for (const auto& c : FakeVimoCalls("VIMO_V_Capture_SetParams")) out.push_back(RecordOf<VIMO_V_CAPTURE_PARAMS>(c));
        return out;
    }
    velkaro::testkit::TempDir dir_;
    std::string path_;
    std::vector<uint8_t> picture_;
};

TEST_F(MmvTakePicture, RequestChecksTouchNoCamera) {
    tagMMVTAKEPICTURE unterminated = Request(0, 640, 480, "");
    memset(unterminated.acPath, 'p', sizeof unterminated.acPath);
    const std::pair<const char*, tagMMVTAKEPICTURE> cases[] = {
        {"width 0", Request(0, 0, 480, path_)},
        {"height 0", Request(0, 640, 0, path_)},
        {"empty path", Request(0, 640, 480, "")},
        {"unterminated path", unterminated},
    };
    for (const auto& [name, request] : cases) {
        SCOPED_TRACE(name);
        g_reported = Reported{};
        // The table's entries are const here and MMVTakePicture takes a pointer to a non-const
        // request, so each case passes a copy.
        tagMMVTAKEPICTURE r = request;
        EXPECT_EQ(MMVTakePicture(&r), 1);
        EXPECT_EQ(g_reported.calls, 1);
        EXPECT_EQ(g_reported.result, 1u);
        EXPECT_EQ(g_reported.text, "param error!");
    }
    // A missing request is still reported exactly once, but with an empty text instead of the one
    // for bad parameters.
    g_reported = Reported{};
    EXPECT_EQ(MMVTakePicture(nullptr), 1);
    EXPECT_EQ(g_reported.calls, 1);
    EXPECT_EQ(g_reported.text, "");
    // Checked once at the end, with no clearing in between, so it covers the null request and all
    // the table's cases.
    EXPECT_TRUE(FakeVimoCalls().empty());
}

// The smallest size that covers the request wins: 600 x 400 gives 640 x 480, not 1280 x 720. If
// none covers it, as with 1920 x 1080, the largest is taken, and of the two entries at 1280 x 720
// the later one, at 15. A rate of 60 is handed to the engine as 30.
TEST_F(MmvTakePicture, CapabilityChoice) {
    struct Case {
        const char* name;
        uint32_t device, w, h;
        VIMO_V_CAPTURE_PARAMS chosen;
        bool max;
    } cases[] = {
        {"exact size, lower rate of the two", 0, 1280, 720, {1280, 720, 15, 0, 0}, false},
        {"smallest covering", 0, 600, 400, {640, 480, 30, 0, 0}, false},
        {"none covering: the largest, the later one", 0, 1920, 1080, {1280, 720, 15, 0, 0}, true},
        {"60 counts as 30", 1, 320, 240, {320, 240, 30, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both records are emptied for each case. Otherwise the count of settings would grow past
        // 1, and the line about the maximum, once logged, would be found in the case after it.
        FakeVimoClearCalls();
        ClearLines();
        tagMMVTAKEPICTURE r = Request(c.device, c.w, c.h, path_);
        ASSERT_EQ(MMVTakePicture(&r), 0);
        const auto set = SetParams();
        ASSERT_EQ(set.size(), 1u);
        EXPECT_EQ(set[0].uiWidth, c.chosen.uiWidth);
        EXPECT_EQ(set[0].uiHeight, c.chosen.uiHeight);
        EXPECT_EQ(set[0].uiFrameRate, c.chosen.uiFrameRate);
        EXPECT_EQ(Logged("use max capability!"), c.max);
    }
    // Rates of 4 or less and sizes past 1920 x 1200 are never chosen.
    FakeVimoSetCameras({{"Odd", "x", {{2560, 1440, 30, 1}, {1280, 720, 4, 1}, {800, 600, 5, 1}}, false}});
    FakeVimoClearCalls();
    // 2560 x 1440 is too large and 1280 x 720 at 4 is too slow, so only 800 x 600 at 5 remains. It
    // is chosen although it does not cover the request, which also shows that a rate of 5 is just
    // accepted.
    tagMMVTAKEPICTURE r = Request(0, 1280, 720, path_);
    ASSERT_EQ(MMVTakePicture(&r), 0);
    ASSERT_EQ(SetParams().size(), 1u);
    EXPECT_EQ(SetParams()[0].uiWidth, 800u);
    EXPECT_EQ(SetParams()[0].uiFrameRate, 5u);
    EXPECT_TRUE(Logged("err>wrong params"));
    // Nothing usable: no capability found.
    FakeVimoSetCameras({{"Slow", "y", {{1280, 720, 4, 1}}, false}});
    g_reported = Reported{};
    EXPECT_EQ(MMVTakePicture(&r), 1);
    EXPECT_TRUE(Logged("No capability found!"));
    EXPECT_EQ(g_reported.text, kCaptureFailed);
}

TEST_F(MmvTakePicture, CaptureOpenedForThePictureAndDeleted) {
    tagMMVTAKEPICTURE r = Request(0, 1280, 720, path_);
    ASSERT_EQ(MMVTakePicture(&r), 0);
    // The whole list is compared, so an extra, missing or reordered call fails the test.
    // EnumCapability appears three times, once for each capability of camera 0, and the capture is
    // stopped before it is deleted.
    EXPECT_EQ(Names(), (std::vector<std::string>{
                           "VIMO_V_Engine_GetCameraCount", "VIMO_V_Engine_EnumCamera",
                           "VIMO_V_Engine_GetCapabilityCount", "VIMO_V_Engine_EnumCapability",
                           "VIMO_V_Engine_EnumCapability", "VIMO_V_Engine_EnumCapability", "VIMO_V_Capture_Create",
                           "VIMO_V_Capture_SetParams", "VIMO_V_Capture_Start", "VIMO_V_Capture_GetSnapshot",
                           "VIMO_V_Capture_Stop", "VIMO_V_Capture_Delete"}));
    const auto snap = FakeVimoCalls("VIMO_V_Capture_GetSnapshot")[0].args;
    EXPECT_EQ(snap[1], 300u);                // format: a picture file
    EXPECT_EQ(snap[5], 1920u * 1280u * 3u);  // the buffer's length
    EXPECT_EQ(ReadAll(path_), std::string(picture_.begin(), picture_.end()));
    EXPECT_EQ(g_reported.calls, 1);
    EXPECT_EQ(g_reported.result, 0u);
    EXPECT_EQ(g_reported.width, 1280u);
    EXPECT_EQ(g_reported.height, 720u);
    // On success the text carries the path of the picture; on failure it carries the reason.
    EXPECT_EQ(g_reported.text, path_);
    EXPECT_TRUE(Logged("not current capture, delete the capture!"));
    EXPECT_TRUE(Logged("Take picture result: result(0), width(1280), height(720)"));
}

TEST_F(MmvTakePicture, ChannelCaptureAtTheCapabilityRunsOnUntouched) {
    tagMMV* mmv = Channel();
    // Borrowing needs both the channel's camera index to equal the request's device and a capture
    // handle that is not 0. The handle is a made-up number, used only to recognise the channel's
    // capture in the recorded calls.
    mmv->uiCaptureId = 0;
    mmv->hCapture = 0x4321;
    // Size and rate equal what the choice gives for 1280 x 720, namely 15. The rotation of 90 does
    // not count as a difference.
    FakeVimoSetCaptureParams({1280, 720, 15, 90, 1});
    tagMMVTAKEPICTURE r = Request(0, 1280, 720, path_, mmv);
    ASSERT_EQ(MMVTakePicture(&r), 0);
    EXPECT_TRUE(FakeVimoCalls("VIMO_V_Capture_Stop").empty());
    EXPECT_TRUE(FakeVimoCalls("VIMO_V_Capture_Start").empty());
    EXPECT_TRUE(FakeVimoCalls("VIMO_V_Capture_SetParams").empty());
    EXPECT_TRUE(FakeVimoCalls("VIMO_V_Capture_Create").empty());
    EXPECT_EQ(FakeVimoCalls("VIMO_V_Capture_GetSnapshot")[0].args[0], 0x4321u);
    EXPECT_TRUE(Logged("resolution not change,not restart capture."));
    EXPECT_TRUE(Logged("resolution does not change, don't restart capture."));
    // The made-up handle is taken out before the teardown, since no Create call ever returned it.
    mmv->hCapture = 0;
}

TEST_F(MmvTakePicture, ChannelCaptureIsSetToThePictureAndBack) {
    tagMMV* mmv = Channel();
    mmv->uiCaptureId = 0;
    mmv->hCapture = 0x4321;
    // The channel's capability and the engine's settings start out equal, at 640 x 480 and 30, and
    // the channel must show these values again once the picture is taken.
    mmv->stCapability = {640, 480, 30, 1};
    FakeVimoSetCaptureParams({640, 480, 30, 90, 1});
    tagMMVTAKEPICTURE r = Request(0, 1280, 720, path_, mmv);
    ASSERT_EQ(MMVTakePicture(&r), 0);
    // The borrowed capture is stopped before its settings change and started after, once for the
    // picture and once for the way back. There is no Create or Delete, because the capture belongs
    // to the channel and must outlive the picture.
    EXPECT_EQ(Names(), (std::vector<std::string>{
                           "VIMO_V_Engine_GetCameraCount", "VIMO_V_Engine_EnumCamera",
                           "VIMO_V_Engine_GetCapabilityCount", "VIMO_V_Engine_EnumCapability",
                           "VIMO_V_Engine_EnumCapability", "VIMO_V_Engine_EnumCapability", "VIMO_V_Capture_GetParams",
                           "VIMO_V_Capture_Stop", "VIMO_V_Capture_SetParams", "VIMO_V_Capture_Start",
                           "VIMO_V_Capture_GetSnapshot", "VIMO_V_Capture_Stop", "VIMO_V_Capture_GetParams",
                           "VIMO_V_Capture_SetParams", "VIMO_V_Capture_Start"}));
    const auto set = SetParams();
    ASSERT_EQ(set.size(), 2u);
    // The picture's size with the capture's other settings kept, then the old size back.
    EXPECT_EQ(set[0].uiWidth, 1280u);
    EXPECT_EQ(set[0].uiFrameRate, 15u);
    // The 90 can only come from the settings read with GetParams, so this shows that they were
    // read and changed, not built anew.
    EXPECT_EQ(set[0].uiRotation, 90u);
    EXPECT_EQ(set[1].uiWidth, 640u);
    EXPECT_EQ(set[1].uiHeight, 480u);
    EXPECT_EQ(set[1].uiFrameRate, 30u);
    EXPECT_EQ(mmv->stCapability.uiWidth, 640u);
    EXPECT_EQ(mmv->stCapability.uiFrameRate, 30u);
    EXPECT_TRUE(Logged("restore capture ok"));
    // Another camera than the channel's: a capture of its own; the channel's capability takes the choice.
    FakeVimoClearCalls();
    // Device 1 is not the channel's camera 0, so the live handle is left alone. Unlike the
    // borrowed case, the channel's capability is not put back afterwards: it stays at 320.
    r = Request(1, 320, 240, path_, mmv);
    ASSERT_EQ(MMVTakePicture(&r), 0);
    EXPECT_EQ(FakeVimoCalls("VIMO_V_Capture_Create").size(), 1u);
    EXPECT_EQ(FakeVimoCalls("VIMO_V_Capture_Delete").size(), 1u);
    EXPECT_EQ(mmv->stCapability.uiWidth, 320u);
    // A channel whose camera has no capture yet is not borrowed from.
    FakeVimoClearCalls();
    mmv->hCapture = 0;
    r = Request(0, 1280, 720, path_, mmv);
    ASSERT_EQ(MMVTakePicture(&r), 0);
    EXPECT_EQ(FakeVimoCalls("VIMO_V_Capture_Create").size(), 1u);
}

// A closed channel does not fail the request. The handle is ignored with a log line, and the
// picture is taken with a capture of its own.
TEST_F(MmvTakePicture, StaleChannelIsNotRead) {
    MMV_HANDLE stale = nullptr;
    ASSERT_EQ(MMVOpenChannel(&stale), MMV_RESULT_OK);
    ASSERT_EQ(MMVCloseChannel(stale), MMV_RESULT_OK);
    tagMMVTAKEPICTURE r = Request(0, 640, 480, path_, stale);
    EXPECT_EQ(MMVTakePicture(&r), 0);
    EXPECT_EQ(FakeVimoCalls("VIMO_V_Capture_Create").size(), 1u);
    EXPECT_TRUE(Logged("err>the picture's channel is not open"));
}

TEST_F(MmvTakePicture, FailuresReachTheCallbackWithTheirTexts) {
    // The flag turns true at the step after Create: up to there no capture exists to delete, and
    // from SetParams on each failure must still delete it.
    struct Case {
        const char* name;
        const char* failing;
        uint32_t device;
        const char* text;
        bool deleted;  // the capture opened for the picture is deleted again
    } cases[] = {
        {"camera index = count", nullptr, 2, kCaptureFailed, false},
        {"camera count refused", "VIMO_V_Engine_GetCameraCount", 0, kCaptureFailed, false},
        {"camera refused", "VIMO_V_Engine_EnumCamera", 0, kCaptureFailed, false},
        {"capabilities refused", "VIMO_V_Engine_GetCapabilityCount", 0, kCaptureFailed, false},
        {"capture refused", "VIMO_V_Capture_Create", 0, kCaptureFailed, false},
        {"settings refused", "VIMO_V_Capture_SetParams", 0, kCaptureFailed, true},
        {"start refused", "VIMO_V_Capture_Start", 0, kCaptureFailed, true},
        {"snapshot refused", "VIMO_V_Capture_GetSnapshot", 0, "Fail to snapshot!", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeVimoClearCalls();
        g_reported = Reported{};
        // A scripted failure lasts until it is set to 0 at the end of the pass. The checks in
        // between are EXPECT and not ASSERT, so a failed one does not leave the loop with the
        // failure still set.
        if (c.failing != nullptr) FakeVimoFail(c.failing, 3);
        tagMMVTAKEPICTURE r = Request(c.device, 640, 480, path_);
        EXPECT_EQ(MMVTakePicture(&r), 1);
        EXPECT_EQ(g_reported.calls, 1);
        EXPECT_EQ(g_reported.result, 1u);
        EXPECT_EQ(g_reported.text, c.text);
        EXPECT_EQ(FakeVimoCalls("VIMO_V_Capture_Delete").size(), c.deleted ? 1u : 0u);
        if (c.failing != nullptr) FakeVimoFail(c.failing, 0);
    }
    // This line comes from the first case; the log is not cleared in the loop, so it can be
    // checked here.
    EXPECT_TRUE(Logged("err>input param error, capture ID:2"));
}

TEST_F(MmvTakePicture, PathsThatCannotBeWritten) {
    // All of these pass the request check, being neither empty nor unterminated, so the picture is
    // taken and only the saving fails. /dev/full can be opened but refuses the data, and with so
    // few bytes a buffered write may not show that until the flush or close.
    const std::string cases[] = {
        dir_.path() + "/missing/pic.bmp",      // folder does not exist
        dir_.path() + "/",                     // no file name
        dir_.path() + "/\xff\xfe.bmp",         // not UTF-8
        dir_.path() + "/\xc0\xaf.bmp",         // over-long UTF-8
        dir_.path(),                           // a folder
        "/dev/full",                           // the write fails
    };
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        FakeVimoClearCalls();
        g_reported = Reported{};
        tagMMVTAKEPICTURE r = Request(0, 640, 480, path);
        EXPECT_EQ(MMVTakePicture(&r), 1);
        EXPECT_EQ(g_reported.text, kSaveFailed);
        EXPECT_EQ(FakeVimoCalls("VIMO_V_Capture_Delete").size(), 1u);  // the capture goes all the same
    }
    // A UTF-8 name is written.
    const std::string named = dir_.path() + "/caf\xc3\xa9.bmp";
    tagMMVTAKEPICTURE r = Request(0, 640, 480, named);
    EXPECT_EQ(MMVTakePicture(&r), 0);
    EXPECT_EQ(ReadAll(named).size(), picture_.size());
    // An empty picture is no picture.
    FakeVimoSetSnapshot(640, 480, {});
    g_reported = Reported{};
    EXPECT_EQ(MMVTakePicture(&r), 1);
    EXPECT_EQ(g_reported.text, kSaveFailed);
}

}  // namespace
