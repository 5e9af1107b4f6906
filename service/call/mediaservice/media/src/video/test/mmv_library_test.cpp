// The shipped library as the media service loads it: every name bound with dlopen and dlsym, and a start, a
// camera query, a channel and a stop on the real video engine with a scripted camera.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kelto_call_video.h"
#include "media_engine_names.h"
#include "testkit/h264probe.h"
#include "testkit/tempdir.h"

namespace {

// The name list is a macro that applies one of two given macros to its entries. Passing the same
// stringizing macro for both turns the whole list into plain strings for dlsym.
#define MMV_NAME_TEXT(name) #name,
const char* const kBoundNames[] = {MEDIA_VIDEO_ENGINE_NAMES(MMV_NAME_TEXT, MMV_NAME_TEXT)};
#undef MMV_NAME_TEXT
// These are looked up apart from the list above and do not count towards its 117 entries.
const char* const kUnboundNames[] = {"MMVGetProfileStr", "MMVRecordStreamProc", "MMVSetSVCFrameCallBack"};

// Each test loads the library afresh in SetUp and drops its reference in TearDown; in between,
// functions are reached through handle_ and Bind.
class MmvLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        // RTLD_NOW makes an unresolved symbol fail here, with a dlerror text, and not at some
        // later call. RTLD_LOCAL keeps the library's symbols out of the global scope, so they have
        // to be fetched through this handle.
        handle_ = dlopen(VELKARO_OUT_DIR "/libkelto_call_video.so", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
    }
    void TearDown() override {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so the handle can still be
        // null here.
        if (handle_ != nullptr) dlclose(handle_);
    }
    // The function type comes from the header through decltype at the call site, while dlsym
    // checks the name alone. A missing name gives a null pointer, which is why the tests assert
    // their pointers before the first call.
    template <class F>
    F Bind(const char* name) {
        return reinterpret_cast<F>(dlsym(handle_, name));
    }
    void* handle_ = nullptr;
};

TEST_F(MmvLibrary, EveryNameResolves) {
    // Pins the length of the list: adding or removing a name has to be matched here, so the set
    // cannot change unnoticed.
    ASSERT_EQ(sizeof(kBoundNames) / sizeof(kBoundNames[0]), 117u);
    for (const char* name : kBoundNames) EXPECT_NE(dlsym(handle_, name), nullptr) << name;
    for (const char* name : kUnboundNames) EXPECT_NE(dlsym(handle_, name), nullptr) << name;
    // Internals stay hidden.
    EXPECT_EQ(dlsym(handle_, "MediaSockInit"), nullptr);
    // A lookup through a handle also searches the libraries it depends on, so null means that none
    // of those exports the name either.
    EXPECT_EQ(dlsym(handle_, "NotifyFromVIMO"), nullptr);
    EXPECT_EQ(dlsym(handle_, "kelto_filter_ipaddr_str"), nullptr);
}

TEST_F(MmvLibrary, RunsOnTheRealEngineWithAScriptedCamera) {
    velkaro::testkit::TempDir dir;
    const std::string script = dir.file("cameras.txt");
    ASSERT_TRUE(velkaro::testkit::writeFile(script, "Desk Camera|abc|1280x720@30,640x480@30\n"));
    // Set before MMVInit so that the engine finds the script whenever it looks. The environment
    // belongs to the whole process, hence the unsetenv at the end of the test.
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

    // Logging is started before MMVInit because the engine's version line, looked for at the end,
    // has to land in the file.
    ASSERT_EQ(logSwitch(1, dir.path().c_str(), 1024, 2, 3, -1, nullptr, 0), 0);
    std::string folder = dir.path();
    // The record holds a pointer into folder, not a copy made here, so the string must stay alive
    // and unchanged while the record is in use.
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
    // Device and capability are both counted from 0, in the order of the script line: capability 1
    // of device 0 is its second entry, 640x480@30.
    ASSERT_EQ(enumCaps(0, 1, &one), MMV_RESULT_OK);
    EXPECT_EQ(one.uiWidth, 640u);
    EXPECT_EQ(one.uiMaxFps, 30u);

    MMV_HANDLE channel = nullptr;
    ASSERT_EQ(open(&channel), MMV_RESULT_OK);
    EXPECT_EQ(close(channel), MMV_RESULT_OK);
    EXPECT_EQ(exitModule(), MMV_RESULT_OK);
    // Flushed after the exit and before the file is read, so that the closing lines are on disk
    // when they are searched for.
    flush();
    const std::string log = velkaro::testkit::readFile(dir.file("kelto_video.log"));
    EXPECT_NE(log.find("VIMO version:VIMO Video"), std::string::npos) << log;
    EXPECT_NE(log.find("MMVExit() exit"), std::string::npos);
    logSwitch(0, nullptr, 0, 0, -1, -1, nullptr, 0);
    unsetenv("VIMO_VIDEO_CAMERA_SCRIPT");
}

// The stand-alone recording on the real engine: the scripted camera's pictures at 704 x 576 coded and written to a
// file that ffprobe reads and ffmpeg decodes.
TEST_F(MmvLibrary, StandAloneRecordingWritesAPlayableFile) {
    velkaro::testkit::TempDir dir;
    const std::string script = dir.file("cameras.txt");
    ASSERT_TRUE(velkaro::testkit::writeFile(script, "Desk Camera|abc|1280x720@30\n"));
    setenv("VIMO_VIDEO_CAMERA_SCRIPT", script.c_str(), 1);
    auto init = Bind<decltype(&MMVInit)>("MMVInit");
    auto exitModule = Bind<decltype(&MMVExit)>("MMVExit");
    auto recordEx = Bind<decltype(&MMVRecordEx)>("MMVRecordEx");
    // Fetched as a bare address because it is not called here, only compared with the pointer that
    // MMVRecordEx hands back.
    auto streamProc = Bind<void*>("MMVRecordStreamProc");
    ASSERT_TRUE(init && exitModule && recordEx && streamProc);
    std::string folder = dir.path();
    tagMMVINITPARAMS params{folder.data()};
    ASSERT_EQ(init(&params), MMV_RESULT_OK);

    tagMMVRECORDEXPARAMS record{};
    const std::string file = dir.file("alone.264");
    snprintf(record.acFileName, sizeof record.acFileName, "%s", file.c_str());
    // The same record serves both directions: 1 starts the recording, 0 further down stops it.
    record.uiConst = 1;
    void* proc = nullptr;
    ASSERT_EQ(recordEx(&record, &proc), MMV_RESULT_OK);
    EXPECT_EQ(proc, streamProc);
    // Recorded until a dozen pictures of 15 a second are in the file (or 10 s pass).
    for (int i = 0; i < 200 && velkaro::testkit::ProbeH264(file).frames < 12; ++i) usleep(50 * 1000);
    record.uiConst = 0;
    ASSERT_EQ(recordEx(&record, &proc), MMV_RESULT_OK);
    EXPECT_EQ(exitModule(), MMV_RESULT_OK);
    unsetenv("VIMO_VIDEO_CAMERA_SCRIPT");

    // Probed again only after the recording is stopped and the module has exited, so the file is
    // no longer growing while it is measured and decoded.
    const auto probe = velkaro::testkit::ProbeH264(file);
    ASSERT_TRUE(probe.read);
    EXPECT_EQ(probe.width, 704u);
    EXPECT_EQ(probe.height, 576u);
    EXPECT_GE(probe.frames, 12u);
    EXPECT_EQ(velkaro::testkit::DecodeH264Errors(file), "");

    // A path that cannot be created fails the start and leaves nothing running.
    setenv("VIMO_VIDEO_CAMERA_SCRIPT", script.c_str(), 1);
    // A second start after an exit, within the same loaded library, has to work as well.
    ASSERT_EQ(init(&params), MMV_RESULT_OK);
    snprintf(record.acFileName, sizeof record.acFileName, "%s/missing/alone.264", dir.path().c_str());
    record.uiConst = 1;
    // The successful start left the stream procedure in this variable; it is reset so that the
    // check below can show a failed start hands out nothing.
    proc = nullptr;
    EXPECT_EQ(recordEx(&record, &proc), MMV_RESULT_FAIL);
    EXPECT_EQ(proc, nullptr);
    EXPECT_EQ(exitModule(), MMV_RESULT_OK);
    unsetenv("VIMO_VIDEO_CAMERA_SCRIPT");
}

struct PictureResult {
    // 99 differs from the success value 0, so a callback that never came cannot pass for a good
    // picture.
    uint32_t result = 99, width = 0, height = 0;
    std::string text;
};
// The callback has no user argument through which a test object could be passed, so its result
// goes into a global.
PictureResult g_picture;
void OnPicture(uint32_t result, uint32_t width, uint32_t height, void* text) {
    // The text becomes a std::string here, a copy that remains valid whatever happens to the
    // pointer after the callback returns.
    g_picture = {result, width, height, static_cast<const char*>(text)};
}

// A still picture on the real engine: a capture of the scripted camera opened for it, its frame written as a 24-bit
// BMP file of the chosen capability's size.
TEST_F(MmvLibrary, TakesAPictureOnTheRealEngine) {
    velkaro::testkit::TempDir dir;
    const std::string script = dir.file("cameras.txt");
    ASSERT_TRUE(velkaro::testkit::writeFile(script, "Desk Camera|abc|1280x720@30,640x480@30\n"));
    setenv("VIMO_VIDEO_CAMERA_SCRIPT", script.c_str(), 1);
    auto init = Bind<decltype(&MMVInit)>("MMVInit");
    auto exitModule = Bind<decltype(&MMVExit)>("MMVExit");
    auto setCallback = Bind<decltype(&MMVSetTakePictureCallBack)>("MMVSetTakePictureCallBack");
    auto take = Bind<decltype(&MMVTakePicture)>("MMVTakePicture");
    ASSERT_TRUE(init && exitModule && setCallback && take);
    std::string folder = dir.path();
    tagMMVINITPARAMS params{folder.data()};
    ASSERT_EQ(init(&params), MMV_RESULT_OK);
    setCallback(OnPicture);
    tagMMVTAKEPICTURE request{};
    request.uiDevice = 0;
    // 600 x 400 is neither of the scripted sizes. The picture is expected at 640 x 480, the
    // smaller capability that covers it, and is not scaled to the request.
    request.uiWidth = 600;
    request.uiHeight = 400;
    const std::string file = dir.file("still.bmp");
    snprintf(request.acPath, sizeof request.acPath, "%s", file.c_str());
    EXPECT_EQ(take(&request), 0);
    // Nothing waits between taking the picture and removing the callback, so the test relies on
    // the result being delivered before MMVTakePicture returns.
    setCallback(nullptr);
    EXPECT_EQ(exitModule(), MMV_RESULT_OK);
    unsetenv("VIMO_VIDEO_CAMERA_SCRIPT");
    EXPECT_EQ(g_picture.result, 0u) << g_picture.text;
    EXPECT_EQ(g_picture.width, 640u);
    EXPECT_EQ(g_picture.height, 480u);
    EXPECT_EQ(g_picture.text, file);
    const std::string bmp = velkaro::testkit::readFile(file);
    // 54 bytes are the 14-byte file header and the 40-byte info header. A row takes 640 * 3 = 1920
    // bytes, already a multiple of 4, so there is no row padding: 54 + 921600 = 921654.
    ASSERT_EQ(bmp.size(), 54u + 640u * 3u * 480u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    uint32_t word = 0;
    // In the BMP header the width is at offset 18, the height at 22 and the bits per pixel at 28.
    // The two 32-bit fields are not 4-byte aligned there, so they are copied out and not read
    // through a cast pointer.
    memcpy(&word, bmp.data() + 18, 4);
    EXPECT_EQ(word, 640u);
    memcpy(&word, bmp.data() + 22, 4);
    EXPECT_EQ(word, 480u);
    EXPECT_EQ(bmp[28], 24);
}

}  // namespace
