/*
 * Keeps one loopback engine on the default output's monitor and lets it record only during a share
 * with sound. The work is queued as tasks that one controller thread runs in order, so the device
 * ids, the sharing flag and the defaults have no lock of their own; mMutex covers the queue,
 * mRunning and the loopback's name. A new default output or the start of a share queues a
 * re-attachment, which points the engine at the current monitor and then starts or stops it. At
 * the end the watch and the streams go first, then the thread, the engine and the shared
 * connection.
 */
#include "AppController.h"

#include <pthread.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "plumet/DeviceGlobals.h"
#include "plumet/SDKSupportFiles.h"
#include "plumet_log.h"
#include "system_sound/system_sound.h"
#include "privatefiles/private_files.h"

// Null until attachToDefaultOutput() first finds a loopback, and null again after
// endAudioInstance(), so users check it before each use.
std::atomic<AudioThruEngine*> gThruEngine2{nullptr};
std::atomic<AudioThruEngine*> gThruEngine16{nullptr};

namespace {

constexpr const char* kBufferSize2ch = "2ch Buffer Size";
constexpr const char* kBufferSize16ch = "16ch Buffer Size";
constexpr const char* kOutputDevice2ch = "2ch Output Device";
constexpr const char* kOutputDevice16ch = "16ch Output Device";

}  // namespace

LoopbackDefaults::LoopbackDefaults(std::string path) : mPath(std::move(path)) {
    std::ifstream in(mPath);
    std::string line;
    while (std::getline(in, line)) {
        // Splits at the first '=', so "a=b=c" stores "b=c" under "a". Lines without '=' are
        // skipped, and the last of several lines with one key wins.
        const size_t eq = line.find('=');
        if (eq != std::string::npos) mValues[line.substr(0, eq)] = line.substr(eq + 1);
    }
}

long LoopbackDefaults::integerForKey(const std::string& key, long fallback) const {
    const auto it = mValues.find(key);
    // An empty value must be caught here: strtol would stop at its terminator and pass it off as
    // the number 0.
    if (it == mValues.end() || it->second.empty()) return fallback;
    char* end = nullptr;
    const long v = std::strtol(it->second.c_str(), &end, 10);
    // The whole value has to be a number: "128" gives 128, while "128x" stops at the 'x' and gives
    // the fallback.
    return *end == '\0' ? v : fallback;
}

std::string LoopbackDefaults::stringForKey(const std::string& key) const {
    const auto it = mValues.find(key);
    return it == mValues.end() ? std::string() : it->second;
}

void LoopbackDefaults::setInteger(const std::string& key, long value) { mValues[key] = std::to_string(value); }

void LoopbackDefaults::setString(const std::string& key, const std::string& value) {
    std::string clean = value;
    for (char& c : clean) {
        // A line break inside a value would end its "key=value" line early and be read back as a
        // separate line.
        if (c == '\n' || c == '\r') c = ' ';
    }
    mValues[key] = clean;
}

bool LoopbackDefaults::synchronize() const {
    const std::string tmp = mPath + ".tmp";
    {
        // The scope closes the stream before the rename, so the old file stays in place under its
        // name until the new one has been written beside it.
        std::ofstream out;
        if (privatefiles::Reserve(tmp)) out.open(tmp, std::ios::trunc);
        for (const auto& [key, value] : mValues) out << key << '=' << value << '\n';
        if (!out) return false;
    }
    std::error_code ec;
    std::filesystem::rename(tmp, mPath, ec);
    return !ec;
}

namespace {
// Lets endAudioInstance() find the controller without making one, as getAudioInstance() would.
std::atomic<AppController*> g_controller{nullptr};
}  // namespace

// The static's initialiser runs once; other threads making the first call wait until start() has
// finished. A failed allocation is remembered too, so later calls also return null.
AppController* AppController::getAudioInstance() {
    static AppController* controller = [] {
        AppController* made = new (std::nothrow) AppController;
        if (made == nullptr) {
            plumet::LogError("AppController::getAudioInstance", "g_AppController alloc erro");
            return made;
        }
        plumet::LogInfo("AppController::getAudioInstance", "g_AppController alloc frist blood");
        g_controller = made;
        made->start();
        return made;
    }();
    return controller;
}

void AppController::endAudioInstance() {
    AppController* controller = g_controller.load();
    if (controller == nullptr) return;
    // The default-output watch calls in from the sound server's thread: it goes first, then the loopback's streams.
    controller->applicationWillTerminate();
    {
        // A second call finds mRunning false and returns here, so the thread is joined only once.
        std::lock_guard<std::mutex> lock(controller->mMutex);
        if (!controller->mRunning) return;
        controller->mRunning = false;
    }
    controller->mWake.notify_one();
    controller->mThread.join();
    // The loopback's engine goes, and with its buffer the sender thread; then, with no stream left on it, the
    // shared connection to the sound server and its thread.
    delete gThruEngine2.exchange(nullptr);
    ResetSharedSoundContext();
}

AppController::AppController() {
    const std::string support = SDKSupportFileManager::sharedInstance()->fetchSupportDirPath();
    mDefaults = std::make_unique<LoopbackDefaults>(support + "/AudioLoopbackDefaults");
    // Must be set before the thread exists: Loop() returns as soon as it sees an empty queue with
    // mRunning false.
    mRunning = true;
    mThread = std::thread(&AppController::Loop, this);
}

// Moves from fn only when it is queued, so post() can still run it itself after a false.
bool AppController::tryPost(std::function<void()>& fn) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mRunning) return false;
    mTasks.push_back(std::move(fn));
    mWake.notify_one();
    return true;
}

void AppController::post(std::function<void()> fn) {
    // Ended: the caller's thread does it.
    if (!tryPost(fn)) fn();
}

// Must not be called from a task: the controller thread would wait for work that only it can run.
// The caller blocks until fn is done, which is why capturing locals by reference works.
void AppController::runOnControllerThread(const std::function<void()>& fn) {
    std::mutex doneMutex;
    std::condition_variable doneCond;
    bool done = false;
    post([&] {
        fn();
        std::lock_guard<std::mutex> lock(doneMutex);
        done = true;
        // Notified under the lock because the condition variable lives on the waiting caller's
        // stack, and the caller cannot return and destroy it before the lock is released.
        doneCond.notify_one();
    });
    std::unique_lock<std::mutex> lock(doneMutex);
    doneCond.wait(lock, [&] { return done; });
}

void AppController::Loop() {
    // Named, as the process-long threads are, so that a host's count of its threads can tell it.
    pthread_setname_np(pthread_self(), "audio_ctrl");
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(mMutex);
            mWake.wait(lock, [this] { return !mRunning || !mTasks.empty(); });
            // What was queued before the end runs first.
            if (mTasks.empty()) return;
            task = std::move(mTasks.front());
            mTasks.pop_front();
        }
        // Runs without mMutex held, so a task may itself post work or take the lock, as
        // attachToDefaultOutput() does.
        task();
    }
}

void AppController::setDefaultsPath(const std::string& path) {
    // Replaced on the controller's thread because start() and applicationWillTerminate() use the
    // defaults there.
    runOnControllerThread([&] { mDefaults = std::make_unique<LoopbackDefaults>(path); });
}

void AppController::start() {
    runOnControllerThread([this] {
        mSwitch.switchAudioTodefault();
        // The device list: wait for devices a short while (a server still starting), not for ever.
        mOutputDeviceList = std::make_unique<AudioDeviceList>(false);
        // Up to 20 rounds of 100 ms, about two seconds of sleep in all. Each round drops the
        // connection first, so the list is rebuilt over a new one.
        for (int i = 0; i < 20 && mOutputDeviceList->GetList().empty(); ++i) {
            ResetSharedSoundContext();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            mOutputDeviceList->BuildList();
        }
        // Attaching comes before the preferences because it creates the engine that the saved
        // buffer size is then applied to.
        attachToDefaultOutput();
        readGlobalPrefs();
        watchDefaultOutput();
    });
}

void AppController::attachToDefaultOutput() {
    ss_context* c = SharedSoundContext();
    ss_device_info output{}, monitor{};
    // The default output names its monitor, and that name is looked up among the inputs. If any
    // step fails, the engine and the remembered devices stay as they were.
    if (c == nullptr || ss_device_by_name(c, SS_OUTPUT, nullptr, &output) != SS_OK || output.monitor[0] == '\0' ||
        ss_device_by_name(c, SS_INPUT, output.monitor, &monitor) != SS_OK) {
        plumet::LogWarn("AppController::attachToDefaultOutput", "no loopback: no default output with a monitor");
        return;
    }
    AudioThruEngine* engine = gThruEngine2.load();
    if (engine == nullptr) {
        engine = new AudioThruEngine;
        gThruEngine2.store(engine);
    }
    // The name is compared besides the indexes, so another monitor that has taken over the same
    // index still counts as a change.
    const bool same = mSoundflower2Device == monitor.index && mOutputDevice == output.index &&
                      mLoopbackName == monitor.name;
    if (!same) {
        mSoundflower2Device = monitor.index;
        mOutputDevice = output.index;
        {
            // Locked because loopbackName() reads the name from other threads.
            std::lock_guard<std::mutex> lock(mMutex);
            mLoopbackName = monitor.name;
        }
        engine->SetDevices(monitor.index, output.index);
        engine->SetBufferSize(mBufferSize2ch);
    }
    followSharing();
}

void AppController::followSharing() {
    AudioThruEngine* engine = gThruEngine2.load();
    if (engine == nullptr) return;
    // The recording stream is the privacy indicator the user sees and costs a wake-up per block: open only while
    // a terminal that takes sound is shown the screen.
    if (mSharing && g_needAudioCap.load() != 0) {
        engine->Start();
    } else {
        engine->Stop();
    }
}

void AppController::OnDefaultOutput(void* user, const char* /*name*/) {
    auto* self = static_cast<AppController*>(user);
    // Only queues the work: this runs on the sound server's thread, while the device fields belong
    // to the controller's.
    self->post([self] { self->attachToDefaultOutput(); });
}

// Uses a connection of its own, so ResetSharedSoundContext() does not end the watch. An earlier
// watch is closed first, so calling start() again leaves one.
void AppController::watchDefaultOutput() {
    if (mWatch != nullptr) {
        ss_watch_default_output(mWatch, nullptr, nullptr);
        ss_close(mWatch);
        mWatch = nullptr;
    }
    if (ss_open(&mWatch) != SS_OK) {
        mWatch = nullptr;
        return;
    }
    ss_watch_default_output(mWatch, &AppController::OnDefaultOutput, this);
}

void AppController::setAudioPauseFlag(bool pause) {
    AudioThruEngine* engine = gThruEngine2.load();
    // Reaches the engine at once, without waiting for tasks queued earlier. The task below sets
    // the flag again, on the engine present when it runs.
    if (engine != nullptr) engine->setAudioPauseFlag(pause);
    // Opening a stream waits on the sound server: never on the caller's thread. After the host's end the engine is
    // gone and nothing records any more.
    std::function<void()> follow = [this, pause] {
        mSharing = !pause;
        AudioThruEngine* current = gThruEngine2.load();
        if (current != nullptr) current->setAudioPauseFlag(pause);
        if (mSharing) {
            // The default output of now, which may have changed while nothing recorded.
            attachToDefaultOutput();
        } else {
            followSharing();
        }
    };
    tryPost(follow);
}

void AppController::applicationWillTerminate() {
    runOnControllerThread([this] {
        // Cleared first, so a re-attachment still queued behind this task ends in Stop() and not
        // in Start().
        mSharing = false;
        if (mWatch != nullptr) {
            ss_watch_default_output(mWatch, nullptr, nullptr);
            ss_close(mWatch);
            mWatch = nullptr;
        }
        AudioThruEngine* engine = gThruEngine2.load();
        if (engine != nullptr) engine->Stop();
        // Without an engine no loopback was ever attached, and the saved defaults are left
        // untouched.
        if (engine != nullptr) writeGlobalPrefs();
    });
}

int AppController::BufferSizeItem(long savedSize) {
    for (int i = 0; i < 6; ++i) {
        // 512 equals 64 << 3 and gives 3; 500 matches no step and falls through to 0.
        if (savedSize == (64L << i)) return i;
    }
    return 0;
}

void AppController::bufferSizeChanged2ch(int itemIndex) {
    if (itemIndex < 0 || itemIndex > 5) return;
    // Item 3 gives 64 << 3 = 512 frames. The size is kept even without an engine, and
    // attachToDefaultOutput() applies it on the next change of device.
    mBufferSize2ch = 64u << itemIndex;
    AudioThruEngine* engine = gThruEngine2.load();
    if (engine != nullptr) engine->SetBufferSize(mBufferSize2ch);
}

void AppController::readGlobalPrefs() {
    // Going through the menu item confines a hand-edited file to the six sizes: a stored 100
    // becomes item 0, so 64 frames.
    bufferSizeChanged2ch(BufferSizeItem(mDefaults->integerForKey(kBufferSize2ch, 64)));
}

void AppController::writeGlobalPrefs() {
    char name[256] = "";
    mSwitch.getDeviceName(mOutputDevice, name, sizeof(name));
    mDefaults->setString(kOutputDevice2ch, name);
    mDefaults->setString(kOutputDevice16ch, "");
    mDefaults->setInteger(kBufferSize2ch, mBufferSize2ch);
    mDefaults->setInteger(kBufferSize16ch, 64);
    mDefaults->synchronize();
}

std::string AppController::loopbackName() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mLoopbackName;
}

bool AppController::engineRunning() {
    AudioThruEngine* engine = gThruEngine2.load();
    return engine != nullptr && engine->IsRunning();
}
