// The projection client's calls made by a host written in C against the shipped library and the fake engines
// beside it: every one of its 35 imports is exported, and a share runs from MEDIA_Init to MEDIA_Uninit.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <string>

#include "media_test_support.h"
#include "projection_host.h"
#include "testkit/fake_media_engine.h"

using mediatest::EngineDir;

namespace {

void Prepare(ProjectionHost*) {
    // The fake call-video engine answers the share's open with a channel handle.
    testkit::FakeMediaEngine video(EngineDir("complete") + "libkelto_call_video.so");
    video.SetOutWord("MMVOpenChannel", 0, 0xB0);
    video.SetOutWord("MMVPreOpen", 0, 0x77);
    testkit::FakeMediaEngine audio(EngineDir("complete") + "libkelto_call_audio.so");
    audio.SetOutWord("MMAPlayFile", 0, 9);
}

TEST(MediaProjectionHost, TheClientsOrderRunsFromAHostInC) {
    mediatest::EnsureSystem();
    void* lib = dlopen((EngineDir("complete") + MEDIA_SERVICE_FILE).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, lib) << dlerror();
    ProjectionHost host{};
    host.prepare = Prepare;
    EXPECT_EQ(0, ProjectionHostRun(lib, &host)) << "failed step " << host.failedStep;
    EXPECT_EQ(0, host.secondVideoControl);
    EXPECT_EQ(-1, host.icpAddr) << "the ICP audio address needs the main audio channel open";
    dlclose(lib);
}

} // namespace
