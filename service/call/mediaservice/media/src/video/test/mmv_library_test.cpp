// The shipped library as the media service loads it: every name bound with dlopen and dlsym, and a start, a
// camera query, a channel and a stop on the real video engine with a scripted camera.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "kelto_call_video.h"
#include "media_engine_names.h"
#include "testkit/tempdir.h"

namespace {

#define MMV_NAME_TEXT(name) #name,
const char* const kBoundNames[] = {MEDIA_VIDEO_ENGINE_NAMES(MMV_NAME_TEXT, MMV_NAME_TEXT)};
#undef MMV_NAME_TEXT
const char* const kUnboundNames[] = {"MMVGetProfileStr", "MMVRecordStreamProc", "MMVSetSVCFrameCallBack"};

class MmvLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        handle_ = dlopen(VELKARO_OUT_DIR "/libkelto_call_video.so", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
    }
    void TearDown() override {
        if (handle_ != nullptr) dlclose(handle_);
    }
    template <class F>
    F Bind(const char* name) {
        return reinterpret_cast<F>(dlsym(handle_, name));
    }
    void* handle_ = nullptr;
};

TEST_F(MmvLibrary, EveryNameResolves) {
    ASSERT_EQ(sizeof(kBoundNames) / sizeof(kBoundNames[0]), 117u);
    for (const char* name : kBoundNames) EXPECT_NE(dlsym(handle_, name), nullptr) << name;
    for (const char* name : kUnboundNames) EXPECT_NE(dlsym(handle_, name), nullptr) << name;
    // Internals stay hidden.
    EXPECT_EQ(dlsym(handle_, "MediaSockInit"), nullptr);
    EXPECT_EQ(dlsym(handle_, "NotifyFromVIMO"), nullptr);
    EXPECT_EQ(dlsym(handle_, "kelto_filter_ipaddr_str"), nullptr);
}

TEST_F(MmvLibrary, RunsOnTheRealEngineWithAScriptedCamera) {
    velkaro::testkit::TempDir dir;
    const std::string script = dir.file("cameras.txt");
    ASSERT_TRUE(velkaro::testkit::writeFile(script, "Desk Camera|abc|1280x720@30,640x480@30\n"));
    setenv("VIMO_VIDEO_CAMERA_SCRIPT", script.c_str(), 1);

    auto logSwitch = Bind<decltype(&MMVLogSwitch)>("MMVLogSwitch");
    auto init = Bind<decltype(&MMVInit)>("MMVInit");
    auto exitModule = Bind<decltype(&MMVExit)>("MMVExit");
    auto flush = Bind<decltype(&MMVFlushLog)>("MMVFlushLog");
    auto captureCount = Bind<decltype(&MMVGetCaptureCount)>("MMVGetCaptureCount");
    auto captureCaps = Bind<decltype(&MMVGetCaptureCaps)>("MMVGetCaptureCaps");
    auto capsCount = Bind<decltype(&MMVGetCaptureCapsCount)>("MMVGetCaptureCapsCount");
    auto enumCaps = Bind<decltype(&MMVEnumCaptureCaps)>("MMVEnumCaptureCaps");
    auto open = Bind<decltype(&MMVOpenChannel)>("MMVOpenChannel");
    auto close = Bind<decltype(&MMVCloseChannel)>("MMVCloseChannel");
    ASSERT_TRUE(logSwitch && init && exitModule && flush && captureCount && captureCaps && capsCount && enumCaps &&
                open && close);

    ASSERT_EQ(logSwitch(1, dir.path().c_str(), 1024, 2, 3, -1, nullptr, 0), 0);
    std::string folder = dir.path();
    tagMMVINITPARAMS params{folder.data()};
    ASSERT_EQ(init(&params), MMV_RESULT_OK);
    uint32_t count = 0;
    EXPECT_EQ(captureCount(&count), MMV_RESULT_OK);
    EXPECT_EQ(count, 1u);
    tagMMVCAPTURECAPS caps{};
    ASSERT_EQ(captureCaps(0, &caps), MMV_RESULT_OK);
    EXPECT_STREQ(caps.acName, "Desk Camera");
    EXPECT_EQ(caps.uiDeviceID, 1255915069u);
    tagMMVCAPTUREINFO info{};
    ASSERT_EQ(capsCount(&info), MMV_RESULT_OK);
    EXPECT_EQ(info.uiCapsCount, 2u);
    _tagMMVCAPS one{};
    ASSERT_EQ(enumCaps(0, 1, &one), MMV_RESULT_OK);
    EXPECT_EQ(one.uiWidth, 640u);
    EXPECT_EQ(one.uiMaxFps, 30u);

    MMV_HANDLE channel = nullptr;
    ASSERT_EQ(open(&channel), MMV_RESULT_OK);
    EXPECT_EQ(close(channel), MMV_RESULT_OK);
    EXPECT_EQ(exitModule(), MMV_RESULT_OK);
    flush();
    const std::string log = velkaro::testkit::readFile(dir.file("kelto_video.log"));
    EXPECT_NE(log.find("VIMO version:VIMO Video"), std::string::npos) << log;
    EXPECT_NE(log.find("MMVExit() exit"), std::string::npos);
    logSwitch(0, nullptr, 0, 0, -1, -1, nullptr, 0);
    unsetenv("VIMO_VIDEO_CAMERA_SCRIPT");
}

}  // namespace
