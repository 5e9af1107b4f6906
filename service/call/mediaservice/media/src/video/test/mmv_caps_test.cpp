// Capability queries on scripted cameras and codecs: the codec table, camera counts, names and ids (against
// zlib's crc32), the capability bound of 60, engine failures and records without terminators.
#include <zlib.h>

#include <random>

#include "kelto_mask_keyword.h"
#include "mmv_test_support.h"

namespace {

using namespace mmvtest;
using velkaro::testkit::FakeVimoCalls;
using velkaro::testkit::FakeVimoCamera;
using velkaro::testkit::FakeVimoFail;
using velkaro::testkit::FakeVimoSetCameras;

// Scripts two cameras for the tests: index 0 has the unique name abc and two capabilities, index 1
// has an empty unique name and none. Index 2 is therefore the first one out of range, which
// several tests rely on. A test that needs other cameras replaces the whole list.
class MmvCaps : public MmvTest {
protected:
    // The cameras are scripted after the base set-up, so nothing done there can replace them.
    void SetUp() override {
        MmvTest::SetUp();
        FakeVimoSetCameras({{"Front", "abc", {{1280, 720, 30, 1}, {640, 480, 15, 2}}, false},
                            {"Empty id", "", {}, false}});
    }
};

// Works out the expected device id independently of the library. zlib's crc32 ends with an
// inversion, which the complement undoes, and the mask drops the top bit. For "abc", crc32 gives
// 0x352441C2, the complement is 0xCADBBE3D and the masked value 0x4ADBBE3D, which is 1255915069.
uint32_t ZlibDeviceId(const std::string& text) {
    const uint32_t standard = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
    return ~standard & 0x7FFFFFFFu;
}

TEST_F(MmvCaps, CrcMatchesZlibOnRandomTexts) {
    // The seed is fixed, so each run sees the same texts and a failing index can be reproduced.
    std::mt19937 random(1234);
    for (int i = 0; i < 200; ++i) {
        std::string text(random() % 300, '\0');
        // Bytes run from 1 to 255 and are never zero: the id function takes a C string and would
        // stop at a zero, while ZlibDeviceId covers the full size.
        for (char& c : text) c = static_cast<char>(1 + random() % 255);
        SCOPED_TRACE(i);
        const uint32_t standard = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
        // The library's CRC leaves out the final inversion, so it equals the complement of zlib's
        // value.
        EXPECT_EQ(MMVCRC32(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size())),
                  ~standard);
        // Empty text is left out because the library answers 0 for it, while ZlibDeviceId would
        // give 0x7FFFFFFF.
        if (!text.empty()) {
            EXPECT_EQ(MMVGetDeviceIDFromName(text.c_str()), ZlibDeviceId(text));
        }
    }
    // A literal value guards against ZlibDeviceId and the library being wrong in the same way.
    EXPECT_EQ(MMVGetDeviceIDFromName("abc"), 1255915069u);
    EXPECT_EQ(MMVGetDeviceIDFromName(""), 0u);
    EXPECT_EQ(MMVGetDeviceIDFromName(nullptr), 0u);
    EXPECT_TRUE(Logged("GetDeviceIDFromName, DeviceName=NULL"));
}

TEST_F(MmvCaps, CodecTable) {
    uint32_t count = 0;
    EXPECT_EQ(MMVGetCodecsCount(&count), MMV_RESULT_OK);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(MMVGetCodecsCount(nullptr), MMV_RESULT_BAD_ARGUMENT);
    EXPECT_TRUE(Logged("puiCodecsCount is null!"));

    // Both hardware flags are set so that the zeros expected from entry 1 below must come from the
    // codec itself.
    g_bSupportH264HdEncoder = 1;
    g_bSupportH264HdDecoder = 1;
    tagMMVCODECCAPS caps;
    // The record starts filled with 0x7F, so a field or name terminator that the call does not
    // write shows up in the checks.
    memset(&caps, 0x7F, sizeof caps);
    ASSERT_EQ(MMVGetCodecCaps(0, &caps), MMV_RESULT_OK);
    EXPECT_STREQ(caps.acName, "H264");
    EXPECT_EQ(caps.uiPt, 106u);
    EXPECT_EQ(caps.usHdEncoder, 1u);
    EXPECT_EQ(caps.usHdDecoder, 1u);
    ASSERT_EQ(MMVGetCodecCaps(1, &caps), MMV_RESULT_OK);
    EXPECT_STREQ(caps.acName, "H263");
    EXPECT_EQ(caps.uiPt, 34u);
    EXPECT_EQ(caps.usHdEncoder, 0u);
    EXPECT_EQ(caps.usHdDecoder, 0u);
    EXPECT_TRUE(Logged("h263 has no hd-codec"));
    EXPECT_TRUE(Logged("pt:34, name:H263, hd-encoder:0, hd-decoder:0"));
    // Index 2 equals the codec count, the first value past the table.
    EXPECT_EQ(MMVGetCodecCaps(2, &caps), MMV_RESULT_BAD_ARGUMENT);
    EXPECT_TRUE(Logged("uiCodecID is invalid!"));
    EXPECT_EQ(MMVGetCodecCaps(0, nullptr), MMV_RESULT_BAD_ARGUMENT);
    EXPECT_TRUE(Logged("pstCodecCaps is null!"));
}

TEST_F(MmvCaps, CameraCount) {
    uint32_t count = 9;
    EXPECT_EQ(MMVGetCaptureCount(&count), MMV_RESULT_OK);  // no start needed
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(MMVGetCaptureCount(nullptr), MMV_RESULT_BAD_ARGUMENT);
    EXPECT_TRUE(Logged("err>input error"));
    FakeVimoFail("VIMO_V_Engine_GetCameraCount", 3);
    // Back to 9, so that the 0 expected after the failure must have been written by the failing
    // call.
    count = 9;
    EXPECT_EQ(MMVGetCaptureCount(&count), MMV_RESULT_FAIL);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(Logged("err>VIMO_V_Engine_GetCameraCount err"));
}

TEST_F(MmvCaps, CameraDescriptionAndCapabilityCount) {
    tagMMVCAPTUREINFO info{};
    info.uiIndex = 0;
    // A stale count that the call has to overwrite with the camera's own 2.
    info.uiCapsCount = 99;
    ASSERT_EQ(MMVGetCaptureCapsCount(&info), MMV_RESULT_OK);
    EXPECT_STREQ(info.acName, "Front");
    EXPECT_STREQ(info.acUniqueName, "abc");
    EXPECT_EQ(info.uiCapsCount, 2u);
    EXPECT_TRUE(Logged("MMVGetCaptureCapsCount(0, Front, 2)"));
    // The engine's camera record reaches the capability count byte for byte.
    auto calls = FakeVimoCalls("VIMO_V_Engine_GetCapabilityCount");
    // This has to be checked before the next query, which would add a second recorded call.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_STREQ(RecordOf<tagMMVENGINECAMERA>(calls[0]).acUniqueName, "abc");

    // The scripted count replaces the length of the camera's list. 75 is over the bound, so the
    // caller gets 60 and the log names both numbers.
    velkaro::testkit::FakeVimoSetCapabilityCount(75);
    ASSERT_EQ(MMVGetCaptureCapsCount(&info), MMV_RESULT_OK);
    EXPECT_EQ(info.uiCapsCount, 60u);
    EXPECT_TRUE(Logged("err>camera caps num change:75 to 60"));

    // A camera without capabilities, or a failing count, leaves the caller's count.
    info.uiIndex = 1;
    info.uiCapsCount = 7;
    // A count of -1 ends the override, so camera 1 reports its own empty list, as the logged count
    // of 0 shows.
    velkaro::testkit::FakeVimoSetCapabilityCount(-1);
    ASSERT_EQ(MMVGetCaptureCapsCount(&info), MMV_RESULT_OK);
    EXPECT_EQ(info.uiCapsCount, 7u);
    EXPECT_TRUE(Logged("err>VIMO_V_Engine_GetCapabilityCount:ret(0), count:0"));
    info.uiIndex = 0;
    FakeVimoFail("VIMO_V_Engine_GetCapabilityCount", 8);
    // A failing capability count does not fail the query: the result stays OK and the 7 from the
    // previous step is still there.
    ASSERT_EQ(MMVGetCaptureCapsCount(&info), MMV_RESULT_OK);
    EXPECT_EQ(info.uiCapsCount, 7u);

    // A camera that cannot be enumerated does fail the query, unlike a missing capability count.
    info.uiIndex = 5;
    EXPECT_EQ(MMVGetCaptureCapsCount(&info), MMV_RESULT_FAIL);
    EXPECT_TRUE(Logged("err>VIMO_V_Engine_EnumCamera:ret(4)"));
    EXPECT_EQ(MMVGetCaptureCapsCount(nullptr), MMV_RESULT_BAD_ARGUMENT);
    EXPECT_TRUE(Logged("pstCaptureInfo is null!"));
}

TEST_F(MmvCaps, UnterminatedCameraRecordsAreCutInsideTheirFields) {
    // Both names are longer than their fields: 300 characters are cut to 255 and 1100 to 1023,
    // which leaves one byte for the terminator.
    FakeVimoSetCameras({{std::string(300, 'n'), std::string(1100, 'u'), {{320, 240, 10, 1}}, true}});
    tagMMVCAPTUREINFO info{};
    ASSERT_EQ(MMVGetCaptureCapsCount(&info), MMV_RESULT_OK);
    EXPECT_EQ(strlen(info.acName), 255u);
    EXPECT_EQ(strlen(info.acUniqueName), 1023u);
    EXPECT_EQ(info.uiCapsCount, 1u);

    tagMMVCAPTURECAPS caps;
    memset(&caps, 0x33, sizeof caps);
    ASSERT_EQ(MMVGetCaptureCaps(0, &caps), MMV_RESULT_OK);
    EXPECT_EQ(strlen(caps.acName), 255u);
    // The id is taken from the cut name, so the expected value uses 1023 characters and not the
    // 1100 that were scripted.
    EXPECT_EQ(caps.uiDeviceID, ZlibDeviceId(std::string(1023, 'u')));
    EXPECT_EQ(caps.uiOrientation, 0u);
}

TEST_F(MmvCaps, EnumerateOneCapability) {
    _tagMMVCAPS caps{1, 2, 3};
    // Enumerating a capability needs a started library, unlike the count and name queries, so this
    // check must come before Start.
    EXPECT_EQ(MMVEnumCaptureCaps(0, 0, &caps), MMV_RESULT_UNINIT);
    Start();
    EXPECT_EQ(MMVEnumCaptureCaps(0, 0, nullptr), MMV_RESULT_BAD_ARGUMENT);
    EXPECT_TRUE(Logged("pstCaps is null!"));
    ASSERT_EQ(MMVEnumCaptureCaps(0, 1, &caps), MMV_RESULT_OK);
    EXPECT_EQ(caps.uiWidth, 640u);
    EXPECT_EQ(caps.uiHeight, 480u);
    EXPECT_EQ(caps.uiMaxFps, 15u);
    EXPECT_TRUE(Logged("MMVEnumCaptureCaps(camera:0, capability:1)"));
    // Camera 0 lists two capabilities, so index 2 is the first one missing. The engine's refusal
    // is passed on as a failure.
    EXPECT_EQ(MMVEnumCaptureCaps(0, 2, &caps), MMV_RESULT_FAIL);
    EXPECT_TRUE(Logged("err>VIMO_V_Engine_EnumCapability:ret(4)"));
    EXPECT_EQ(caps.uiWidth, 640u);  // left as it was
    EXPECT_EQ(MMVEnumCaptureCaps(3, 0, &caps), MMV_RESULT_FAIL);
    EXPECT_TRUE(Logged("err>VIMO_V_Engine_EnumCamera:ret(4)"));
}

TEST_F(MmvCaps, CameraNameAndDeviceId) {
    tagMMVCAPTURECAPS caps;
    memset(&caps, 0x33, sizeof caps);
    ASSERT_EQ(MMVGetCaptureCaps(0, &caps), MMV_RESULT_OK);
    EXPECT_STREQ(caps.acName, "Front");
    EXPECT_EQ(caps.uiDeviceID, 1255915069u);
    EXPECT_EQ(caps.uiOrientation, 0u);
    EXPECT_TRUE(Logged("index(0)name(Front)ID(1255915069)"));
    // Camera 1 has an empty unique name. The query still succeeds, with id 0 and the same log line
    // as for a null name.
    ASSERT_EQ(MMVGetCaptureCaps(1, &caps), MMV_RESULT_OK);
    EXPECT_EQ(caps.uiDeviceID, 0u);
    EXPECT_TRUE(Logged("GetDeviceIDFromName, DeviceName=NULL"));

    // The record is filled again so that the empty name after the refused index proves that the
    // failing call cleared it.
    memset(&caps, 0x33, sizeof caps);
    EXPECT_EQ(MMVGetCaptureCaps(2, &caps), MMV_RESULT_BAD_ARGUMENT);
    EXPECT_TRUE(Logged("uiDeviceID is invalid!"));
    EXPECT_EQ(caps.acName[0], '\0');
    EXPECT_EQ(MMVGetCaptureCaps(0, nullptr), MMV_RESULT_BAD_ARGUMENT);
    EXPECT_TRUE(Logged("pstDeviceCaps is null!"));
    FakeVimoFail("VIMO_V_Engine_EnumCamera", 2);
    EXPECT_EQ(MMVGetCaptureCaps(0, &caps), MMV_RESULT_FAIL);
    EXPECT_TRUE(Logged("VIMO_V_Engine_EnumCamera fail! ret(2)"));
    // The camera enumeration is still scripted to fail here, yet the message expected is that of
    // the count.
    FakeVimoFail("VIMO_V_Engine_GetCameraCount", 2);
    EXPECT_EQ(MMVGetCaptureCaps(0, &caps), MMV_RESULT_FAIL);
    EXPECT_TRUE(Logged("VIMO_V_Engine_GetCameraCount fail! ret(2)"));
}

// The channel open logs its local address through the media service's masking, compiled into this library.
TEST(MmvAddressMask, AddressesAreMaskedForLogs) {
    char masked[KELTO_MASK_IPADDR_LEN];
    ASSERT_EQ(kelto_filter_ipaddr_str("192.168.10.20", masked, sizeof masked), 0u);
    // The first and last groups stay readable, and each middle group becomes two stars whatever
    // its length, here for 168 and for 10.
    EXPECT_STREQ(masked, "192.**.**.20");
}

TEST_F(MmvCaps, ProfileNames) {
    const struct {
        uint32_t profile;
        const char* text;
    } cases[] = {{66, "BP"}, {77, "MP"}, {100, "HP"}, {88, "xy"}, {0, "xy"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        // The buffer is refilled for each profile. The unknown values 88 and 0 return OK and leave
        // "xy" in place, so a caller cannot tell them from the result alone.
        char text[4] = "xy";
        EXPECT_EQ(MMVGetProfileStr(c.profile, text), MMV_RESULT_OK);
        EXPECT_STREQ(text, c.text);
    }
    EXPECT_EQ(MMVGetProfileStr(66, nullptr), MMV_RESULT_FAIL);
    EXPECT_TRUE(Logged("err>input error!"));
}

}  // namespace
