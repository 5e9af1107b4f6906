// The video engine's engine-wide family: start and stop, records, scripted cameras with hot-plug messages, the
// message registry (keys, removal waiting for a call in flight) and refusals of foreign handles.
#include "vimo_video.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testkit/tempdir.h"
#include "testkit/threads.h"

namespace {

using velkaro::testkit::openFilesUnder;
using velkaro::testkit::readFile;
using velkaro::testkit::TempDir;
using velkaro::testkit::threadNamed;
using velkaro::testkit::voluntarySwitches;
using velkaro::testkit::writeFile;

// Filled by OnMessage, which the engine calls outside the test's own thread, and read by the test,
// so calls is touched under lock on both sides. changed wakes WaitCalls after an entry is added.
struct Seen {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<uint64_t, std::string>> calls;  // user value, unique id
};
Seen g_seen;
// How long OnMessage stays inside a call. It is atomic because the test sets it while the engine's
// thread may read it; SetUp puts it back to 0 so that one test's delay does not slow the next.
std::atomic<int> g_sleep_ms{0};
std::atomic<bool> g_in_call{false};

// Handles one camera message: raises g_in_call, sleeps if asked, stores the user value and camera
// id, then lowers the flag. An unexpected type fails the test and returns before data is read as a
// camera record.
void OnMessage(uint64_t user, uint32_t type, void* data) {
    ASSERT_EQ(type, static_cast<uint32_t>(VIMO_V_MSG_CAMERA_CHANGED));
    const auto* camera = static_cast<const tagMMVENGINECAMERA*>(data);
    // Raised before the sleep, so a test that sees it has the whole delay left in which to act
    // while the call is in flight.
    g_in_call = true;
    if (g_sleep_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(g_sleep_ms.load()));
    {
        // The id is copied into a std::string here, so nothing points into the engine's record
        // once the call returns. The inner scope drops the lock before the notification, so a
        // woken waiter can take it at once.
        std::lock_guard<std::mutex> hold(g_seen.lock);
        g_seen.calls.emplace_back(user, camera->acUniqueName);
    }
    g_in_call = false;
    g_seen.changed.notify_all();
}

// Waits until at least count calls are stored and returns false if the limit passes first. The
// condition is checked before sleeping, so calls that came earlier count too. Surplus calls do not
// fail it; a test that cares must compare the list itself.
bool WaitCalls(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> hold(g_seen.lock);
    return g_seen.changed.wait_for(hold, limit, [&] { return g_seen.calls.size() >= count; });
}

// Copies the ids in order of arrival under the lock, so the caller can compare them without
// holding it.
std::vector<std::string> SeenIds() {
    std::lock_guard<std::mutex> hold(g_seen.lock);
    std::vector<std::string> ids;
    for (const auto& call : g_seen.calls) ids.push_back(call.second);
    return ids;
}

class VimoEngine : public ::testing::Test {
protected:
    // Writes the starting script and clears what an earlier test left. Of its five lines only two
    // name cameras: the comment, the blank line and the line without separators must be passed
    // over. The variable is set before the engine starts, so the first camera list comes from this
    // script.
    void SetUp() override {
        script_ = dir_.file("cameras.txt");
        writeFile(script_,
                  "# two cameras\n"
                  "Front Camera|usb-0000:00:14.0-1|1280x720@30,640x480@15/1,bad,320x240@\n"
                  "\n"
                  "Rear|usb-0000:00:14.0-2|1920x1080@60/2\n"
                  "no separators here\n");
        setenv("VIMO_VIDEO_CAMERA_SCRIPT", script_.c_str(), 1);
        std::lock_guard<std::mutex> hold(g_seen.lock);
        g_seen.calls.clear();
        g_sleep_ms = 0;
    }
    // The result of the exit is ignored because some tests never start the engine and others have
    // stopped it already. Stopping here comes before dir_ is destroyed, so the script's folder
    // outlives the engine's watch.
    void TearDown() override {
        VIMO_V_Engine_Exit();
        unsetenv("VIMO_VIDEO_CAMERA_SCRIPT");
    }
    // Returns the engine's own result, so a test can also use it to provoke the refusal of a
    // second start.
    int32_t Start() {
        tagMMVENGINELOGPARAMS log{};
        log.uiLogLevel = 2;
        log.uiLastWord = 95;
        return VIMO_V_Engine_Init(&log);
    }
    TempDir dir_;
    std::string script_;
};

// Walks through the states in order: settings are refused before the start, a second start is
// refused while running, and a second stop is refused after the first. A null record gives the
// parameter error, both from a stopped engine's start and from a running engine's settings.
TEST_F(VimoEngine, StartsOnceAndStopsOnce) {
    EXPECT_EQ(VIMO_V_Engine_Init(nullptr), VIMO_V_ERR_PARAM);
    tagMMVENGINELOGPARAMS log{};
    EXPECT_EQ(VIMO_V_Engine_SetParams(&log), VIMO_V_ERR_STATE);
    ASSERT_EQ(Start(), VIMO_V_OK);
    EXPECT_EQ(Start(), VIMO_V_ERR_STATE);
    EXPECT_EQ(VIMO_V_Engine_SetParams(nullptr), VIMO_V_ERR_PARAM);
    memset(log.acLogPath, 'x', sizeof(log.acLogPath));  // unterminated folder: the engine cuts it
    EXPECT_EQ(VIMO_V_Engine_SetParams(&log), VIMO_V_OK);
    EXPECT_EQ(VIMO_V_Engine_Exit(), VIMO_V_OK);
    EXPECT_EQ(VIMO_V_Engine_Exit(), VIMO_V_ERR_STATE);
}

// The engine is not started here: version, codecs and settings must answer without it.
TEST_F(VimoEngine, VersionCodecsAndSettings) {
    char version[100];
    // Filled with a non-zero letter, so the string can only end where the engine wrote a
    // terminator.
    memset(version, 'z', sizeof version);
    ASSERT_EQ(VIMO_V_Engine_GetVersion(version, sizeof version), VIMO_V_OK);
    EXPECT_EQ(std::string(version).rfind("VIMO Video", 0), 0u);
    // Five bytes hold four letters and the terminator, so the text must be cut to "VIMO" and still
    // be terminated.
    char small[5];
    ASSERT_EQ(VIMO_V_Engine_GetVersion(small, sizeof small), VIMO_V_OK);
    EXPECT_EQ(std::string(small), "VIMO");
    EXPECT_EQ(VIMO_V_Engine_GetVersion(nullptr, 10), VIMO_V_ERR_PARAM);
    EXPECT_EQ(VIMO_V_Engine_GetVersion(small, 0), VIMO_V_ERR_PARAM);

    // Starts at a value other than the expected 1, so the check proves that the call wrote it.
    uint32_t count = 7;
    ASSERT_EQ(VIMO_V_Engine_GetCodecCount(&count), VIMO_V_OK);
    EXPECT_EQ(count, 1u);
    tagMMVENGINECODEC codec{};
    ASSERT_EQ(VIMO_V_Engine_EnumCodec(0, &codec), VIMO_V_OK);
    EXPECT_EQ(codec.uiCodecType, static_cast<uint32_t>(VIMO_V_CODEC_H264_SOFT));
    EXPECT_EQ(codec.uiHdEncoderCount, 0u);
    // Indexes run from 0 to count - 1; with one codec, index 1 is already past the end.
    EXPECT_EQ(VIMO_V_Engine_EnumCodec(1, &codec), VIMO_V_ERR_NOT_FOUND);
    EXPECT_EQ(VIMO_V_Engine_EnumCodec(0, nullptr), VIMO_V_ERR_PARAM);
    EXPECT_EQ(VIMO_V_Engine_GetCodecCount(nullptr), VIMO_V_ERR_PARAM);

    EXPECT_EQ(VIMO_V_Engine_SetNetATEMode(3), VIMO_V_OK);
    VIMO_V_BWE_PARAM bwe{1, 512, 64, 512, 0};
    EXPECT_EQ(VIMO_V_Engine_SetBWEParam(&bwe), VIMO_V_OK);
    EXPECT_EQ(VIMO_V_Engine_SetBWEParam(nullptr), VIMO_V_ERR_PARAM);
}

// Reads the script from SetUp without starting the engine, so listing cameras does not depend on
// the watch running.
TEST_F(VimoEngine, ScriptedCamerasAndCapabilities) {
    uint32_t count = 0;
    ASSERT_EQ(VIMO_V_Engine_GetCameraCount(&count), VIMO_V_OK);
    ASSERT_EQ(count, 2u);
    tagMMVENGINECAMERA camera;
    // Every byte starts non-zero, so any zero found later was written by the engine.
    memset(&camera, 0x55, sizeof camera);
    ASSERT_EQ(VIMO_V_Engine_EnumCamera(0, &camera), VIMO_V_OK);
    EXPECT_STREQ(camera.acName, "Front Camera");
    EXPECT_STREQ(camera.acUniqueName, "usb-0000:00:14.0-1");
    // "Front Camera" takes 12 bytes and a terminator; a zero at index 255 shows that the rest of
    // the field was cleared as well.
    EXPECT_EQ(camera.acName[255], '\0');
    // The same record is used for the capability calls below, so this refused call must leave it
    // naming the first camera.
    EXPECT_EQ(VIMO_V_Engine_EnumCamera(2, &camera), VIMO_V_ERR_NOT_FOUND);
    EXPECT_EQ(VIMO_V_Engine_EnumCamera(0, nullptr), VIMO_V_ERR_PARAM);
    EXPECT_EQ(VIMO_V_Engine_GetCameraCount(nullptr), VIMO_V_ERR_PARAM);

    // Malformed capabilities are skipped; the type defaults to I420.
    ASSERT_EQ(VIMO_V_Engine_GetCapabilityCount(&camera, &count), VIMO_V_OK);
    // The script gives four entries for this camera. "bad" and "320x240@" are dropped, which
    // leaves 1280x720@30 at index 0 and 640x480@15/1 at index 1.
    ASSERT_EQ(count, 2u);
    VIMO_V_CAMERA_CAPABILITY cap{};
    ASSERT_EQ(VIMO_V_Engine_EnumCapability(&camera, 0, &cap), VIMO_V_OK);
    EXPECT_EQ(cap.uiWidth, 1280u);
    EXPECT_EQ(cap.uiHeight, 720u);
    EXPECT_EQ(cap.uiFrameRate, 30u);
    EXPECT_EQ(cap.uiType, static_cast<uint32_t>(VIMO_V_PIXEL_I420));
    ASSERT_EQ(VIMO_V_Engine_EnumCapability(&camera, 1, &cap), VIMO_V_OK);
    // This entry ends in "/1", which selects YUYV; the first has no suffix and so took the
    // default.
    EXPECT_EQ(cap.uiType, static_cast<uint32_t>(VIMO_V_PIXEL_YUYV));
    EXPECT_EQ(VIMO_V_Engine_EnumCapability(&camera, 2, &cap), VIMO_V_ERR_NOT_FOUND);

    // A record without a terminator is read within its field and names no camera.
    tagMMVENGINECAMERA unterminated;
    memset(&unterminated, 'x', sizeof unterminated);
    EXPECT_EQ(VIMO_V_Engine_GetCapabilityCount(&unterminated, &count), VIMO_V_ERR_NOT_FOUND);
    EXPECT_EQ(VIMO_V_Engine_EnumCapability(&unterminated, 0, &cap), VIMO_V_ERR_NOT_FOUND);
    EXPECT_EQ(VIMO_V_Engine_GetCapabilityCount(nullptr, &count), VIMO_V_ERR_PARAM);
    EXPECT_EQ(VIMO_V_Engine_GetCapabilityCount(&camera, nullptr), VIMO_V_ERR_PARAM);
    EXPECT_EQ(VIMO_V_Engine_EnumCapability(&camera, 0, nullptr), VIMO_V_ERR_PARAM);
}

// Registers the same function twice under different user values; the user value is part of the
// key, so both registrations stand side by side. One added camera must then give two calls.
TEST_F(VimoEngine, HotPlugReachesEveryKeyedRegistration) {
    ASSERT_EQ(Start(), VIMO_V_OK);
    ASSERT_EQ(VIMO_V_Engine_SetMsgCallback(1, VIMO_V_MSG_CAMERA_CHANGED, 0, OnMessage), VIMO_V_OK);
    ASSERT_EQ(VIMO_V_Engine_SetMsgCallback(2, VIMO_V_MSG_CAMERA_CHANGED, 0, OnMessage), VIMO_V_OK);
    writeFile(script_, "Front Camera|usb-0000:00:14.0-1|1280x720@30\nNew|usb-new|640x480@30\n"
                       "Rear|usb-0000:00:14.0-2|1920x1080@60/2\n");
    ASSERT_TRUE(WaitCalls(2));
    {
        std::lock_guard<std::mutex> hold(g_seen.lock);
        ASSERT_EQ(g_seen.calls.size(), 2u);
        EXPECT_EQ(g_seen.calls[0].second, "usb-new");
        // The order in which the two registrations are called is left open: users 1 and 2 add up
        // to 3 either way, while one of them called twice would give 2 or 4.
        EXPECT_EQ(g_seen.calls[0].first + g_seen.calls[1].first, 3u);
        // Emptied so that the next WaitCalls counts only the calls of the second change.
        g_seen.calls.clear();
    }
    // Removing one key leaves the other; removing it twice finds nothing.
    ASSERT_EQ(VIMO_V_Engine_SetMsgCallback(1, VIMO_V_MSG_CAMERA_CHANGED, 0, nullptr), VIMO_V_OK);
    EXPECT_EQ(VIMO_V_Engine_SetMsgCallback(1, VIMO_V_MSG_CAMERA_CHANGED, 0, nullptr), VIMO_V_ERR_NOT_FOUND);
    // The cameras usb-new and the rear one go away, and one registration is left: two losses make
    // two calls, both for user 2.
    writeFile(script_, "Front Camera|usb-0000:00:14.0-1|1280x720@30\n");  // two unplugged
    ASSERT_TRUE(WaitCalls(2));
    std::lock_guard<std::mutex> hold(g_seen.lock);
    for (const auto& call : g_seen.calls) EXPECT_EQ(call.first, 2u);
}

TEST_F(VimoEngine, RemovalWaitsForTheCallInFlight) {
    ASSERT_EQ(Start(), VIMO_V_OK);
    // Set before registering, so the very first call is already slow enough to be caught in
    // flight.
    g_sleep_ms = 400;
    ASSERT_EQ(VIMO_V_Engine_SetMsgCallback(9, VIMO_V_MSG_CAMERA_CHANGED, 0, OnMessage), VIMO_V_OK);
    writeFile(script_, "Only|usb-only|640x480@30\n");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Looks every 5 ms, far more often than the 400 ms the call lasts, so the flag is seen with
    // most of the delay still to run. The deadline keeps a missing message from hanging the test.
    while (!g_in_call && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(g_in_call);
    ASSERT_EQ(VIMO_V_Engine_SetMsgCallback(9, VIMO_V_MSG_CAMERA_CHANGED, 0, nullptr), VIMO_V_OK);
    EXPECT_FALSE(g_in_call);  // the call had returned before the removal did
}

// However the script changes, the watch sees it at once and announces the lost cameras first, then the new ones.
TEST_F(VimoEngine, EveryWayOfChangingTheScriptIsAnnounced) {
    // One way of changing the script and the ids it must announce, in order. change is a plain
    // function pointer, so the lambdas capture nothing and get the script's path as an argument.
    struct Case {
        const char* name;
        void (*change)(const std::string& script);
        std::vector<std::string> announced;
    };
    // Each expected list is the difference from SetUp's two cameras. Rewriting in place keeps the
    // front camera, so only the rear one is lost and usb-c is new; the move keeps neither, so two
    // losses precede usb-c; removal gives the two losses alone.
    const Case cases[] = {
        {"rewritten in place",
         [](const std::string& script) { writeFile(script, "Front Camera|usb-0000:00:14.0-1|1280x720@30\nC|usb-c|640x480@30\n"); },
         {"usb-0000:00:14.0-2", "usb-c"}},
        {"replaced by a move",
         [](const std::string& script) {
             // Written under another name and then renamed over the script, so the script's path
             // changes to a finished file in one step without being opened for writing.
             writeFile(script + ".new", "C|usb-c|640x480@30\n");
             rename((script + ".new").c_str(), script.c_str());
         },
         {"usb-0000:00:14.0-1", "usb-0000:00:14.0-2", "usb-c"}},
        {"removed", [](const std::string& script) { unlink(script.c_str()); },
         {"usb-0000:00:14.0-1", "usb-0000:00:14.0-2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Called by hand because the framework runs it once per test, not per case. It restores
        // the two cameras before the engine starts and clears the calls of the previous case.
        SetUp();
        ASSERT_EQ(Start(), VIMO_V_OK);
        ASSERT_EQ(VIMO_V_Engine_SetMsgCallback(1, VIMO_V_MSG_CAMERA_CHANGED, 0, OnMessage), VIMO_V_OK);
        c.change(script_);
        ASSERT_TRUE(WaitCalls(c.announced.size()));
        // Stopped before the lists are compared: WaitCalls is content with at least the expected
        // number, and the exact comparison then also catches surplus calls made up to the stop.
        ASSERT_EQ(VIMO_V_Engine_Exit(), VIMO_V_OK);
        EXPECT_EQ(SeenIds(), c.announced);
    }
}

// While nothing changes the watch thread sleeps: no wake-ups to look, and its stop ends it with its descriptors.
TEST_F(VimoEngine, TheWatchSleepsWhileNothingChanges) {
    // Taken before the start, so descriptors the process already holds do not disturb the
    // comparison at the end.
    const size_t notifiersBefore = openFilesUnder("anon_inode:inotify").size();
    const size_t eventsBefore = openFilesUnder("anon_inode:[eventfd]").size();
    ASSERT_EQ(Start(), VIMO_V_OK);
    ASSERT_EQ(VIMO_V_Engine_SetMsgCallback(1, VIMO_V_MSG_CAMERA_CHANGED, 0, OnMessage), VIMO_V_OK);
    pid_t tid = 0;
    // The thread may not carry its name yet when the start returns, so it is looked for until
    // found or until ten seconds are over.
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         tid == 0 && std::chrono::steady_clock::now() < deadline;)
        if ((tid = threadNamed("vimo-cameras")) == 0) std::this_thread::yield();
    ASSERT_NE(tid, 0);
    const long before = voluntarySwitches(tid);
    ASSERT_GE(before, 0);
    // A second of waiting for a change that does not come; a watch that looked periodically would wake several
    // times in it. Its going to sleep the first time may fall inside.
    EXPECT_FALSE(WaitCalls(1, std::chrono::seconds(1)));
    // A voluntary switch is counted when a thread gives up the processor itself, as it does on
    // blocking. A look every 100 ms would add about ten in this second; 2 leaves room for the
    // first sleep and one more.
    EXPECT_LE(voluntarySwitches(tid) - before, 2);

    ASSERT_EQ(VIMO_V_Engine_Exit(), VIMO_V_OK);
    // Checked straight after the stop, without waiting: the thread must have ended by the time the
    // stop returns.
    EXPECT_EQ(threadNamed("vimo-cameras"), 0);
    EXPECT_EQ(openFilesUnder("anon_inode:inotify").size(), notifiersBefore);
    EXPECT_EQ(openFilesUnder("anon_inode:[eventfd]").size(), eventsBefore);
}

// A script folder that cannot be watched (not there yet, or removed while watched) is looked at periodically.
TEST_F(VimoEngine, AnUnwatchableFolderIsStillLookedAt) {
    const std::string folder = dir_.file("cameras");
    const std::string script = folder + "/cameras.txt";
    // Replaces the path SetUp gave, and is set before the engine starts. The folder does not exist
    // at this point.
    setenv("VIMO_VIDEO_CAMERA_SCRIPT", script.c_str(), 1);
    // The round without a folder comes first. Both rounds end by removing it, which the second
    // one's mkdir needs.
    for (const bool thereAtStart : {false, true}) {
        SCOPED_TRACE(thereAtStart ? "removed while watched" : "missing at the start");
        {
            std::lock_guard<std::mutex> hold(g_seen.lock);
            g_seen.calls.clear();
        }
        std::vector<std::string> expected;
        if (thereAtStart) {
            ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
            ASSERT_TRUE(writeFile(script, "Old|usb-old|640x480@30\n"));
            expected.push_back("usb-old");
        }
        ASSERT_EQ(Start(), VIMO_V_OK);
        ASSERT_EQ(VIMO_V_Engine_SetMsgCallback(1, VIMO_V_MSG_CAMERA_CHANGED, 0, OnMessage), VIMO_V_OK);
        // rmdir takes only an empty folder, so the script goes first. Waiting for the loss of
        // usb-old makes sure the engine noticed the removal before the folder is made again.
        if (thereAtStart) {
            unlink(script.c_str());
            ASSERT_EQ(rmdir(folder.c_str()), 0);
            ASSERT_TRUE(WaitCalls(1));
        }
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        ASSERT_TRUE(writeFile(script, "New|usb-new|640x480@30\n"));
        // The first round expects usb-new alone, the second usb-old (lost) and then usb-new.
        expected.push_back("usb-new");
        ASSERT_TRUE(WaitCalls(expected.size()));
        ASSERT_EQ(VIMO_V_Engine_Exit(), VIMO_V_OK);
        EXPECT_EQ(SeenIds(), expected);
        unlink(script.c_str());
        rmdir(folder.c_str());
    }
}

// Made-up handles must be refused by value alone; nothing has been created and the engine is not
// running.
TEST_F(VimoEngine, ForeignHandlesAreRefused) {
    const VIMO_V_HANDLE foreign[] = {0, 1, 0x1000, static_cast<VIMO_V_HANDLE>(-1)};
    for (VIMO_V_HANDLE h : foreign) {
        SCOPED_TRACE(h);
        EXPECT_EQ(VIMO_V_DFX_SetHookCallback(h, 1, 7, nullptr), VIMO_V_ERR_HANDLE);
        EXPECT_EQ(VIMO_V_Recorder_InputAudioData(h, "x", 1), VIMO_V_ERR_HANDLE);
        // 0 is skipped for message registration because there it is a valid value: the camera
        // messages above are registered with it.
        if (h != 0) {
            EXPECT_EQ(VIMO_V_Engine_SetMsgCallback(1, 400, h, OnMessage), VIMO_V_ERR_HANDLE);
        }
    }
}

}  // namespace
