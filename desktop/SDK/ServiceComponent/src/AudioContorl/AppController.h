#pragma once
// The audio loopback controller of the service component: made once by the screen capture's initialisation,
// it finds the loopback (on Linux the default output's monitor; no virtual device is installed and the default
// output is not switched), runs one loopback engine on it while a share with sound runs, re-attaches the engine
// when the default output changes, and keeps the buffer size in the user's defaults. The screen capture's start
// and close start and stop the recording with the sending: nothing records the computer's sound before a share,
// after it, or for a terminal that takes none.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "AudioSwitch.h"
#include "AudioThruEngine.h"
#include "plumet/ScreenShootManager.h"

struct ss_context;

// The user's defaults of the loopback: "key=value" lines in a file of the support folder.
class LoopbackDefaults {
public:
    explicit LoopbackDefaults(std::string path);
    // The number stored under key, or fallback when there is none or it is not a number.
    long integerForKey(const std::string& key, long fallback) const;
    std::string stringForKey(const std::string& key) const;
    void setInteger(const std::string& key, long value);
    void setString(const std::string& key, const std::string& value);
    // Writes the file (atomically); false when it cannot be written.
    bool synchronize() const;
    const std::string& path() const { return mPath; }

private:
    std::string mPath;
    std::map<std::string, std::string> mValues;
};

// The two loopback engines of the process; the 16-channel one has no Linux meaning and stays null.
extern std::atomic<AudioThruEngine*> gThruEngine2;
extern std::atomic<AudioThruEngine*> gThruEngine16;

class AppController : public ScreenShootAudioControl {
public:
    // The shared controller, made (and started) by the first call.
    static AppController* getAudioInstance();
    // Ends the shared controller's thread once what it has queued has run, and its watch of the default output: a
    // host's end (through ScreenShootManager's). Work asked of it later runs on the asking thread.
    static void endAudioInstance();

    // Finds the loopback and the default output and sets the engine on them, reading the defaults; again from the
    // top when called again (a new server, say). The engine records only while sharing.
    void start();
    // The screen capture's start (false) and close (true): forwarded to the engine's ring buffer at once, and the
    // recording started (when the terminal takes sound) or stopped on the controller's thread.
    void setAudioPauseFlag(bool pause) override;
    void setAudioDevice() {}
    // Stops the engine and the watch and writes the defaults.
    void applicationWillTerminate();
    // The buffer-size menu: 64 shifted left by the item's index (0..5).
    void bufferSizeChanged2ch(int itemIndex);
    void readGlobalPrefs();
    void writeGlobalPrefs();
    // The menu item of a saved buffer size: 64, 128, 256, 512, 1024, 2048 give 0..5, anything else 0 (64).
    static int BufferSizeItem(long savedSize);

    // What the engine records now ("" without an engine), and whether it runs.
    std::string loopbackName();
    bool engineRunning();
    // Runs fn on the controller's thread and waits for it.
    void runOnControllerThread(const std::function<void()>& fn);
    // The defaults in use (a test may point them elsewhere before start).
    void setDefaultsPath(const std::string& path);

private:
    AppController();
    ~AppController() override = default;  // never run: the controller lives to the end of the process, its thread
                                           // to the host's end
    void post(std::function<void()> fn);
    // Queues fn (taking it) for the controller's thread; false, fn left, once the thread has ended.
    bool tryPost(std::function<void()>& fn);
    void Loop();
    void attachToDefaultOutput();
    // On the controller's thread: starts the engine when sharing with sound, else stops it.
    void followSharing();
    void watchDefaultOutput();
    static void OnDefaultOutput(void* user, const char* name);

    std::mutex mMutex;
    std::condition_variable mWake;
    std::deque<std::function<void()>> mTasks;
    bool mRunning = false;  // under mMutex
    std::thread mThread;
    AudioSwitch mSwitch;
    std::unique_ptr<AudioDeviceList> mOutputDeviceList;
    AudioDeviceID mSoundflower2Device = kAudioDeviceUnknown;  // the loopback: the default output's monitor
    AudioDeviceID mOutputDevice = kAudioDeviceUnknown;
    std::string mLoopbackName;
    bool mSharing = false;  // on the controller's thread: between the capture's start and its close
    ss_context* mWatch = nullptr;
    std::unique_ptr<LoopbackDefaults> mDefaults;
    uint32_t mBufferSize2ch = 64;
};
