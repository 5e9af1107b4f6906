// The engine loaders against the fake engines: complete, lacking their last name, and the real service library
// loading the engines beside itself whatever the current directory is.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "MediaFrame.h"
#include "Media_callfunc.h"
#include "media_test_support.h"
#include "testkit/fake_media_engine.h"

using mediatest::EngineDir;
using mediatest::HostLog;

namespace {

struct EngineCase {
    const char* name;
    MediaEngineLib& (*lib)();
    const char* file;
    MediaEngineProc* first;
    MediaEngineProc* last;
    const char* lastName;
    const char* alreadyText;
};

const EngineCase kEngines[] = {
    {"audio", MediaAudioEngineLib, "libkelto_call_audio.so", &pfnMMAInit, &pfnMMAEnableChipEncrypt,
     "MMAEnableChipEncrypt", "already load Audio lib"},
    {"video", MediaVideoEngineLib, "libkelto_call_video.so", &pfnMMVInit, &pfnMMVFlushLog, "MMVFlushLog",
     "already load Video lib"},
};

class MediaEngineLoader : public ::testing::Test {
protected:
    void SetUp() override { mediatest::RouteLogToHost(); }
    void TearDown() override {
        MediaunLoadAudio();
        MediaunLoadVideo();
        mediatest::StopLog();
    }
    static size_t Bound(const MediaEngineLib& lib) {
        size_t n = 0;
        for (size_t i = 0; i < lib.count; ++i) n += *lib.slots[i] != nullptr ? 1 : 0;
        return n;
    }
};

TEST_F(MediaEngineLoader, CompleteLibraryBindsEveryNameOnce) {
    for (const EngineCase& e : kEngines) {
        SCOPED_TRACE(e.name);
        MediaEngineLib& lib = e.lib();
        ASSERT_EQ(0, MediaEngineLoadFrom(lib, EngineDir("complete").c_str()));
        EXPECT_EQ(lib.count, Bound(lib));
        EXPECT_NE(nullptr, *e.first);
        EXPECT_NE(nullptr, *e.last);
        void* handle = lib.handle;
        HostLog::Get().Clear();
        EXPECT_EQ(0, MediaEngineLoadFrom(lib, EngineDir("lacking").c_str()));
        EXPECT_EQ(handle, lib.handle) << "a loaded library is not opened again";
        EXPECT_TRUE(HostLog::Get().Has(e.alreadyText));
        EXPECT_EQ(0, MediaEngineUnload(lib));
        EXPECT_EQ(0u, Bound(lib));
        EXPECT_EQ(nullptr, lib.handle);
        EXPECT_EQ(0, MediaEngineUnload(lib)) << "unloading twice";
    }
    EXPECT_EQ(132u, MediaAudioEngineLib().count);
    EXPECT_EQ(117u, MediaVideoEngineLib().count);
}

TEST_F(MediaEngineLoader, LibraryLackingItsLastNameIsNotUsed) {
    for (const EngineCase& e : kEngines) {
        SCOPED_TRACE(e.name);
        MediaEngineLib& lib = e.lib();
        HostLog::Get().Clear();
        EXPECT_EQ(1, MediaEngineLoadFrom(lib, EngineDir("lacking").c_str()));
        EXPECT_EQ(nullptr, lib.handle);
        EXPECT_EQ(0u, Bound(lib));
        EXPECT_TRUE(HostLog::Get().Has(std::string("can not get address of function ") + e.lastName));
        testkit::FakeMediaEngine lacking(EngineDir("lacking") + e.file);
        EXPECT_FALSE(lacking.Loaded()) << "the refused library is closed again";
        // A later load tries again from the start.
        EXPECT_EQ(0, MediaEngineLoadFrom(lib, EngineDir("complete").c_str()));
        EXPECT_EQ(lib.count, Bound(lib));
    }
}

TEST_F(MediaEngineLoader, MissingFolderOrFileFails) {
    EXPECT_EQ(1, MediaEngineLoadFrom(MediaAudioEngineLib(), "/nonexistent/folder/"));
    EXPECT_TRUE(HostLog::Get().Has("load audio lib libkelto_call_audio.so fail :"));
    EXPECT_EQ(1, MediaEngineLoadFrom(MediaVideoEngineLib(), ""));
    EXPECT_TRUE(HostLog::Get().Has("load Video lib libkelto_call_video.so fail: "));
    std::string longFolder = "/" + std::string(250, 'a') + "/";
    EXPECT_EQ(1, MediaEngineLoadFrom(MediaAudioEngineLib(), longFolder.c_str())) << "path does not fit 260 bytes";
    EXPECT_EQ(0u, Bound(MediaAudioEngineLib()));
}

TEST_F(MediaEngineLoader, OwnFolderIsTheFolderOfTheLoadingCode) {
    // In this test program the loader's code lies in the program itself.
    char exe[PATH_MAX] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof(exe) - 1), 0);
    std::string want(exe);
    want = want.substr(0, want.rfind('/') + 1);
    char folder[260] = {};
    ASSERT_TRUE(MediaEngineOwnFolder(folder, sizeof(folder)));
    char real[PATH_MAX] = {};
    ASSERT_NE(nullptr, realpath(folder, real));
    EXPECT_EQ(want, std::string(real) + "/");
}

// The shipped library, opened from the folder that holds the complete fakes, with the current directory in the
// folder of the lacking ones.
class MediaEngineLoaderShipped : public ::testing::Test {
protected:
    void SetUp() override {
        mediatest::EnsureSystem();
        HostLog::Get().Clear();
        ASSERT_NE(nullptr, getcwd(m_cwd, sizeof(m_cwd)));
        ASSERT_EQ(0, chdir(EngineDir("lacking").c_str()));
        m_lib = dlopen((EngineDir("complete") + MEDIA_SERVICE_FILE).c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(nullptr, m_lib) << dlerror();
        Bind(m_init, "MEDIA_Init");
        Bind(m_uninit, "MEDIA_Uninit");
        Bind(m_setLog, "MEDIA_SetLog");
        ASSERT_NE(nullptr, m_init);
        mediatest::RouteLogToHost(m_setLog);
    }
    void TearDown() override {
        if (m_lib != nullptr) dlclose(m_lib);
        EXPECT_EQ(0, chdir(m_cwd));
    }
    template <class F>
    void Bind(F& f, const char* name) {
        f = reinterpret_cast<F>(dlsym(m_lib, name));
    }

    char m_cwd[PATH_MAX] = {};
    void* m_lib = nullptr;
    int32_t (*m_init)(_MediaInit*) = nullptr;
    int32_t (*m_uninit)(void) = nullptr;
    int32_t (*m_setLog)(_MediaSetLog*) = nullptr;
};

TEST_F(MediaEngineLoaderShipped, LoadsTheEnginesBesideItself) {
    _MediaInit init{};
    init.ulAudioSwitch = 1;
    init.ulVideoSwitch = 1;
    ASSERT_EQ(0, m_init(&init));
    {
        testkit::FakeMediaEngine audio(EngineDir("complete") + "libkelto_call_audio.so");
        testkit::FakeMediaEngine video(EngineDir("complete") + "libkelto_call_video.so");
        ASSERT_TRUE(audio.Loaded());
        ASSERT_TRUE(video.Loaded());
        EXPECT_FALSE(testkit::FakeMediaEngine(EngineDir("lacking") + "libkelto_call_audio.so").Loaded());
        // The engines' logs follow the service log: switch on, mode 1 with the host's function.
        auto calls = audio.CallsOf("MMALogSwitch");
        ASSERT_EQ(1u, calls.size());
        EXPECT_EQ(1u, static_cast<uint32_t>(calls[0].args[0]));
        EXPECT_EQ(reinterpret_cast<uint64_t>(&HostLog::Print), calls[0].args[6]);
        EXPECT_EQ(1u, static_cast<uint32_t>(calls[0].args[7]));
        EXPECT_EQ(1u, video.CallsOf("MMVLogSwitch").size());
        EXPECT_TRUE(HostLog::Get().Has("Audio DLL Path dladdr: " + EngineDir("complete")));
        EXPECT_TRUE(HostLog::Get().Has("---now load libkelto_call_video.so lib--- succ!"));
        // A second start-up does nothing.
        EXPECT_EQ(0, m_init(&init));
        EXPECT_EQ(1u, audio.CallsOf("MMALogSwitch").size());
    }
    EXPECT_EQ(0, m_uninit());
    EXPECT_FALSE(testkit::FakeMediaEngine(EngineDir("complete") + "libkelto_call_audio.so").Loaded());
    EXPECT_FALSE(testkit::FakeMediaEngine(EngineDir("complete") + "libkelto_call_video.so").Loaded());
    EXPECT_EQ(0, m_uninit());
    EXPECT_TRUE(HostLog::Get().Has("media has not init!"));
}

TEST_F(MediaEngineLoaderShipped, AudioSwitchOffLoadsNoAudioEngine) {
    _MediaInit init{};
    init.ulVideoSwitch = 1;
    ASSERT_EQ(0, m_init(&init));
    EXPECT_FALSE(testkit::FakeMediaEngine(EngineDir("complete") + "libkelto_call_audio.so").Loaded());
    EXPECT_TRUE(testkit::FakeMediaEngine(EngineDir("complete") + "libkelto_call_video.so").Loaded());
    EXPECT_EQ(0, m_uninit());
}


// The shipped library's own entry points, for a notify function that hands raw events back as the projection
// client does.
int32_t (*g_shippedDoAudio)(void*, uint32_t, void*, uint32_t) = nullptr;
std::atomic<int> g_shippedRaw{0};
void HandBack(void*, _CallBackParams* p) {
    if (p->notifyType != MEDIA_NTF_RAW_AUDIO) return;
    ++g_shippedRaw;
    g_shippedDoAudio(reinterpret_cast<void*>(p->auWord[0]), static_cast<uint32_t>(p->auWord[1]),
                     reinterpret_cast<void*>(p->auWord[3]), static_cast<uint32_t>(p->auWord[4]));
}

using MediaEngineEventsShipped = MediaEngineLoaderShipped;

TEST_F(MediaEngineEventsShipped, EventsKeepComingWhileTheServiceStops) {
    int32_t (*setNotify)(PFN_MEDIA_NOTIFY_CALLBACK, void*) = nullptr;
    Bind(setNotify, "MEDIA_SetNotifyCallback");
    Bind(g_shippedDoAudio, "MEDIA_DoAudioCallBack");
    ASSERT_NE(nullptr, setNotify);
    ASSERT_NE(nullptr, g_shippedDoAudio);
    _MediaInit init{};
    init.ulAudioSwitch = 1;
    ASSERT_EQ(0, m_init(&init));
    ASSERT_EQ(0, setNotify(HandBack, nullptr));
    // Held across the stop, so the engine library and its event thread outlive it.
    testkit::FakeMediaEngine audio(EngineDir("complete") + "libkelto_call_audio.so");
    ASSERT_TRUE(audio.Loaded());
    const uint32_t buf[2] = {1, 2};
    // Event 20 goes to the media thread, which the stop ends; 4 asks the adapter for its devices.
    const uint32_t events[] = {26, 20, 4, 1000, 12};
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(0, audio.RaiseEvent(0x77, events[i % 5], buf, sizeof(buf)));
    }
    EXPECT_EQ(0, m_uninit());
    audio.WaitEvents();
    EXPECT_GT(g_shippedRaw.load(), 0);
    EXPECT_EQ(0, setNotify(nullptr, nullptr));
    EXPECT_EQ(0, m_init(&init)) << "the service starts again";
    EXPECT_EQ(0, m_uninit());
}

} // namespace
