// The getters' answer when an array for the caller cannot be allocated: the platform allocator is interposed in
// this program (as a host could interpose it) and made to refuse chosen calls of one source file; every other call
// reaches the real allocator. LeakSanitizer checks at exit that nothing allocated before the refusal stays behind.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <mutex>
#include <string>

#include "Media_callfunc.h"
#include "media_audio_test_support.h"
#include "media_test_support.h"

using mediatest::HostLog;

namespace {

// Which allocations fail: the calls from a source file whose path ends with `file`, skipping the first `skip`.
struct Refusal {
    std::mutex lock;
    std::string file;
    int skip = 0;
    bool armed = false;
    int refused = 0;
};

Refusal& Plan() {
    static Refusal plan;
    return plan;
}

bool Refuse(const char* file) {
    Refusal& plan = Plan();
    std::lock_guard<std::mutex> hold(plan.lock);
    if (!plan.armed || file == nullptr) return false;
    const size_t n = strlen(file);
    if (n < plan.file.size() || plan.file.compare(0, std::string::npos, file + n - plan.file.size()) != 0) return false;
    if (plan.skip-- > 0) return false;
    ++plan.refused;
    return true;
}

// Arms the refusal of the (skip + 1)th and every later allocation from file until the guard ends.
class RefuseFrom {
public:
    RefuseFrom(const char* file, int skip) {
        std::lock_guard<std::mutex> hold(Plan().lock);
        Plan().file = file;
        Plan().skip = skip;
        Plan().armed = true;
        Plan().refused = 0;
    }
    ~RefuseFrom() {
        std::lock_guard<std::mutex> hold(Plan().lock);
        Plan().armed = false;
    }
    int Refused() {
        std::lock_guard<std::mutex> hold(Plan().lock);
        return Plan().refused;
    }
};

} // namespace

// The interposed allocator: refuses what the plan names, else the platform's own.
extern "C" void* ZORP_MemMallocD(size_t size, int line, const char* file) {
    using Real = void* (*)(size_t, int, const char*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "ZORP_MemMallocD"));
    if (Refuse(file)) return nullptr;
    return real != nullptr ? real(size, line, file) : nullptr;
}

namespace {

int32_t TwoCameras(tagMMVCAPTUREINFO* info) {
    snprintf(info->acName, sizeof(info->acName), "camera %u", info->uiIndex);
    info->uiCapsCount = 2;
    return 0;
}
int32_t AnyMode(uint32_t, uint32_t mode, _tagMMVCAPS* caps) {
    *caps = {640u * (mode + 1), 360u * (mode + 1), 30};
    return 0;
}

class MediaCapsApiAllocation : public mediatest::InitialisedService<mediatest::VideoEngineTest> {
protected:
    void SetUp() override {
        InitialisedService::SetUp();
        m_described = pfnMMVGetCaptureCapsCount;
        m_modes = pfnMMVEnumCaptureCaps;
        pfnMMVGetCaptureCapsCount = reinterpret_cast<MediaEngineProc>(&TwoCameras);
        pfnMMVEnumCaptureCaps = reinterpret_cast<MediaEngineProc>(&AnyMode);
        engine->SetOutWord("MMVGetCaptureCount", 0, 2);
    }
    void TearDown() override {
        pfnMMVGetCaptureCapsCount = m_described;
        pfnMMVEnumCaptureCaps = m_modes;
        InitialisedService::TearDown();
    }
    MediaEngineProc m_described = nullptr;
    MediaEngineProc m_modes = nullptr;
};

TEST_F(MediaCapsApiAllocation, CaptureListWithoutItsDeviceArray) {
    _MEDIA_CAPTURE_INFO info;
    memset(&info, 0xA5, sizeof(info));
    RefuseFrom refuse("KeltoMediaVideoDevice.cpp", 0);
    EXPECT_EQ(4, MEDIA_GetCaptureCaps(&info));
    EXPECT_EQ(1, refuse.Refused());
    EXPECT_EQ(2, info.ucDeviceNum) << "the count is set";
    EXPECT_EQ(nullptr, info.pstDevice) << "nothing for the caller to free";
    EXPECT_TRUE(HostLog::Get().Has("pstCapsSet malloc fail!"));
}

TEST_F(MediaCapsApiAllocation, CameraWithoutItsModeArray) {
    _MEDIA_CAPTURE_INFO info;
    memset(&info, 0, sizeof(info));
    {
        RefuseFrom refuse("KeltoMediaVideoDevice.cpp", 1);
        ASSERT_EQ(0, MEDIA_GetCaptureCaps(&info)) << "a missing mode array is not an error";
        EXPECT_EQ(2, refuse.Refused());
    }
    ASSERT_EQ(2, info.ucDeviceNum);
    for (int d = 0; d < 2; ++d) {
        SCOPED_TRACE(d);
        EXPECT_EQ(0u, info.pstDevice[d].uiCapsNum) << "reported without modes";
        EXPECT_EQ(nullptr, info.pstDevice[d].pstCaps);
    }
    EXPECT_STREQ("camera 1", info.pstDevice[1].acName);
    EXPECT_EQ(0, MEDIA_ReleaseMem(&info, ENUM_FREE_CAPTURE_INFO));
}

TEST_F(MediaCapsApiAllocation, VideoCapsFreeWhatTheyMadeBeforeTheRefusal) {
    for (int skip : {0, 1}) {
        SCOPED_TRACE(skip);
        tagMEDIA_VIDEO_CAPS_INFO info;
        memset(&info, 0, sizeof(info));
        RefuseFrom refuse("KeltoMediaCaps.cpp", skip);
        EXPECT_EQ(4, MEDIA_GetVideoCaps(&info));
        EXPECT_EQ(1, refuse.Refused());
        EXPECT_EQ(nullptr, info.stDeviceInfo.pstCapture) << "the camera array made first is freed again";
        EXPECT_EQ(nullptr, info.stCodecInfo.pstResolution);
        EXPECT_EQ(nullptr, info.stCodecInfo.pstVideoCodec);
    }
    tagMEDIA_VIDEO_CAPS_INFO info;
    memset(&info, 0, sizeof(info));
    ASSERT_EQ(0, MEDIA_GetVideoCaps(&info)) << "without a refusal";
    EXPECT_NE(nullptr, info.stDeviceInfo.pstCapture);
    EXPECT_EQ(0, MEDIA_ReleaseMem(&info, ENUM_FREE_VIDEO_CAPS));
}

} // namespace
