// The shipped service over the real engines started and stopped three times: every stop unloads the engines, so
// whatever they kept and did not free is left unreachable, which the leak checker reports. Every stop also closes
// the log files that the start opened.
#include <dlfcn.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "kelto_call_mediaservice.h"
#include "media_test_support.h"
#include "testkit/tempdir.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// A library is loaded once per process and stays bound to the engines it found first (an earlier test of this
// program may have loaded it beside fakes): this runs in a process of its own.
TEST(MediaUninit, ThreeStartsAndStopsOfTheRealEnginesLeaveNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            int failures = 0;
            mediatest::EnsureSystem();
            // libsrtp2 (and NSS and NSPR under it) is loaded only by the video engine: the engine keeps it.
            void* lib = dlopen(MEDIA_OUT_DIR "/" MEDIA_SERVICE_FILE, RTLD_NOW | RTLD_LOCAL);
            auto init = lib ? reinterpret_cast<int32_t (*)(_MediaInit*)>(dlsym(lib, "MEDIA_Init")) : nullptr;
            auto uninit = lib ? reinterpret_cast<int32_t (*)()>(dlsym(lib, "MEDIA_Uninit")) : nullptr;
            if (init == nullptr || uninit == nullptr) _exit(100);
            for (int round = 0; round < 3; ++round) {
                _MediaInit start{};
                start.ulAudioSwitch = 1;
                start.ulVideoSwitch = 1;
                start.ulDataSwitch = 1;
                failures += init(&start) == 0 ? 0 : 1;
                void* video = dlopen(MEDIA_OUT_DIR "/libkelto_call_video.so", RTLD_NOW | RTLD_NOLOAD);
                failures += video != nullptr ? 0 : 10;  // the real engine is loaded
                if (video != nullptr) dlclose(video);
                failures += uninit() == 0 ? 0 : 1;
                // and unloaded again
                failures += dlopen(MEDIA_OUT_DIR "/libkelto_call_video.so", RTLD_NOW | RTLD_NOLOAD) == nullptr ? 0 : 10;
            }
            dlclose(lib);
#if defined(__SANITIZE_ADDRESS__)
            failures += __lsan_do_recoverable_leak_check() == 0 ? 0 : 1000;
#endif
            std::fprintf(stderr, "failures:%d\n", failures);
            // The message layer's loop of this process runs on: ended here without the static destructors.
            std::fflush(stderr);
            _exit(failures);
        },
        ::testing::ExitedWithCode(0), "failures:0");
}

// The service's own log and the engines' logs, opened by the start, are closed by the stop (the next start opens
// them again). Its own process, for the reason above.
TEST(MediaUninit, TheLogsOfTheServiceAndTheEnginesCloseWithIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            int failures = 0;
            mediatest::EnsureSystem();
            velkaro::testkit::TempDir dir;
            void* lib = dlopen(MEDIA_OUT_DIR "/" MEDIA_SERVICE_FILE, RTLD_NOW | RTLD_LOCAL);
            auto init = lib ? reinterpret_cast<int32_t (*)(_MediaInit*)>(dlsym(lib, "MEDIA_Init")) : nullptr;
            auto uninit = lib ? reinterpret_cast<int32_t (*)()>(dlsym(lib, "MEDIA_Uninit")) : nullptr;
            auto setLog = lib ? reinterpret_cast<int32_t (*)(_MediaSetLog*)>(dlsym(lib, "MEDIA_SetLog")) : nullptr;
            if (init == nullptr || uninit == nullptr || setLog == nullptr) _exit(100);
            for (int round = 0; round < 2; ++round) {
                _MediaSetLog log{};
                log.ulSwitch = 1;
                log.cLevel = 2;
                std::snprintf(log.acPath, sizeof log.acPath, "%s", dir.path().c_str());
                failures += setLog(&log) == 0 ? 0 : 1;
                _MediaInit start{};
                start.ulAudioSwitch = 1;
                start.ulVideoSwitch = 1;
                start.ulDataSwitch = 1;
                failures += init(&start) == 0 ? 0 : 1;
                std::string names;
                for (const std::string& file : velkaro::testkit::openFilesUnder(dir.path())) names += file + " ";
                for (const char* name : {"kelto_mediaservice.log", "kelto_video.log", "kelto_videotrace.log"}) {
                    if (names.find(name) == std::string::npos) {
                        std::fprintf(stderr, "round %d: %s not open\n", round, name);
                        failures += 10;
                    }
                }
                failures += uninit() == 0 ? 0 : 1;
                for (const std::string& file : velkaro::testkit::openFilesUnder(dir.path())) {
                    std::fprintf(stderr, "round %d: still open: %s\n", round, file.c_str());
                    failures += 100;
                }
            }
            dlclose(lib);
            std::fprintf(stderr, "failures:%d\n", failures);
            std::fflush(stderr);
            _exit(failures);
        },
        ::testing::ExitedWithCode(0), "failures:0");
}

// A host that exits with the service started, one of its threads still creating and deleting sessions (as the
// projection client's main thread closes a lost connection): the process's teardown leaves the service's record
// to that thread instead of freeing it under it, and the exit is the host's own. Its own process, as above.
TEST(MediaUninit, AnExitWhileAHostThreadWorksInTheServiceIsTheHostsOwn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            mediatest::EnsureSystem();
            static std::atomic<int> rounds{0};
            // Made before the library's statics, so run after their ends: the thread goes on working in the
            // service through that teardown, as a host's may.
            std::atexit([] {
                const int seen = rounds.load();
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                while (rounds.load() < seen + 50 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
            });
            void* lib = dlopen(MEDIA_OUT_DIR "/" MEDIA_SERVICE_FILE, RTLD_NOW | RTLD_LOCAL);
            using Create = int32_t (*)(uint32_t, uint32_t, uint32_t, uint32_t*);
            auto init = lib ? reinterpret_cast<int32_t (*)(_MediaInit*)>(dlsym(lib, "MEDIA_Init")) : nullptr;
            auto create = lib ? reinterpret_cast<Create>(dlsym(lib, "MEDIA_CreateSession")) : nullptr;
            auto remove = lib ? reinterpret_cast<int32_t (*)(uint32_t)>(dlsym(lib, "MEDIA_DeleteSession")) : nullptr;
            if (init == nullptr || create == nullptr || remove == nullptr) _exit(100);
            _MediaInit start{};
            start.ulAudioSwitch = 1;
            if (init(&start) != 0) _exit(101);
            std::thread([create, remove] {
                for (;;) {
                    uint32_t id = 0;
                    if (create(1, 2, 0, &id) == 0) remove(id);
                    rounds.fetch_add(1);
                }
            }).detach();
            while (rounds.load() < 200) std::this_thread::yield();
            // The message layer's loop runs on through the exit, as a host's does (the test's own would end it).
            msgtest::SystemThread().detach();
            std::fprintf(stderr, "exiting\n");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "exiting");
}

}  // namespace
