// The shipped service over the real engines started and stopped three times: every stop unloads the engines, so
// whatever they kept and did not free is left unreachable, which the leak checker reports.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "kelto_call_mediaservice.h"
#include "media_test_support.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

TEST(MediaUninit, ThreeStartsAndStopsOfTheRealEnginesLeaveNothing) {
    mediatest::EnsureSystem();
    // NSS and NSPR under libsrtp2 live as long as the process and nothing frees them: third-party, kept loaded.
    void* srtp = dlopen("libsrtp2.so.1", RTLD_NOW | RTLD_NODELETE);
    ASSERT_NE(nullptr, srtp) << dlerror();
    dlclose(srtp);
    void* lib = dlopen(MEDIA_OUT_DIR "/" MEDIA_SERVICE_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, lib) << dlerror();
    auto init = reinterpret_cast<int32_t (*)(_MediaInit*)>(dlsym(lib, "MEDIA_Init"));
    auto uninit = reinterpret_cast<int32_t (*)()>(dlsym(lib, "MEDIA_Uninit"));
    ASSERT_NE(nullptr, init);
    ASSERT_NE(nullptr, uninit);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        _MediaInit start{};
        start.ulAudioSwitch = 1;
        start.ulVideoSwitch = 1;
        start.ulDataSwitch = 1;
        ASSERT_EQ(0, init(&start));
        void* video = dlopen(MEDIA_OUT_DIR "/libkelto_call_video.so", RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(nullptr, video) << "the real engine is loaded";
        if (video != nullptr) dlclose(video);
        EXPECT_EQ(0, uninit());
        EXPECT_EQ(nullptr, dlopen(MEDIA_OUT_DIR "/libkelto_call_video.so", RTLD_NOW | RTLD_NOLOAD))
            << "the engine is unloaded";
    }
    dlclose(lib);
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(0, __lsan_do_recoverable_leak_check());
#endif
}

}  // namespace
