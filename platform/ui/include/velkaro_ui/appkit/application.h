#pragma once
// The application side of the AppKit classes over the layer's Qt application: the delegate's launch and
// quit hooks, terminate, the running applications of this user, the bundle's name and identifier, the
// process information (activities, the OS version), work queued to the main (GUI) thread and timers.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "velkaro_ui/win_types.h"

namespace appkit {

// ---- The application and its delegate

// The delegate's answer to a quit request.
enum class TerminateReply { Now, Cancel, Later };

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    // Once, on the main thread, from the main loop right after it started.
    virtual void applicationDidFinishLaunching() {}
    // On the main thread when terminate is carried out after launch: Now ends the loop, Cancel keeps it
    // running, Later keeps it running until replyToApplicationShouldTerminate.
    virtual TerminateReply applicationShouldTerminate() { return TerminateReply::Now; }
    // Once, on the main thread, whatever ended the loop: terminate, the loop's own quit, SIGTERM, SIGINT or
    // SIGHUP from the system.
    virtual void applicationWillTerminate() {}
    // The user clicked the program's icon (in the tray, where Linux shows it), or started the program again
    // (RunningApplication::activate): the program shows its window again. hasVisibleWindows says whether one of
    // its windows shows now.
    virtual void applicationShouldHandleReopen(bool hasVisibleWindows) { (void)hasVisibleWindows; }
};

// Posted on the default notification centre, on the main thread and without an object, when the screens change: a
// monitor added, removed, moved or made the main one. MainScreenFrame gives the main screen as it is then.
constexpr const char* ApplicationDidChangeScreenParametersNotification =
    "NSApplicationDidChangeScreenParametersNotification";

// A running program as the process table shows it. The name is the executable's file name and the
// identifier its full path (a Linux program has no bundle); both are empty when the executable cannot be
// read, unless the program is one of this layer's running its loop, which tells them itself (one in another user
// namespace, whose executable no one outside it may read).
struct VELKARO_UI_API RunningApplication {
    int processIdentifier = 0;
    std::string localizedName;
    std::string bundleIdentifier;
    // Asks that program (one of this layer's, running its main loop past launch) to show its windows again: its
    // delegate's applicationShouldHandleReopen runs there, as for a click on its icon. False when it does not
    // listen for that (another program, or one still launching or ended); never waits for it.
    bool activate() const;
};

// The running application: its delegate, its main loop and its quit road.
class VELKARO_UI_API Application {
public:
    // The one application object (never null). It does not make the Qt application: run does.
    static Application* sharedApplication();

    // Not owned; null removes it.
    void setDelegate(ApplicationDelegate* delegate);
    ApplicationDelegate* delegate() const;

    // Makes the Qt application when there is none (false from Qt: -1 at once), runs the main loop with the
    // launch hook first, then the quit hook, and returns the loop's exit code. The signals SIGTERM, SIGINT
    // and SIGHUP end the loop through terminate while it runs.
    int run();
    // Asks the running loop to end through the quit road (any thread; queued: the caller returns first):
    // the delegate's applicationShouldTerminate decides. Before run, or before the launch hook has run, the
    // next run ends right after the launch hook without asking. A request while an answer is awaited
    // changes nothing.
    void terminate();
    // The delegate's answer after Later (main thread): true ends the loop, false keeps it running. Nothing
    // when no answer is awaited.
    void replyToApplicationShouldTerminate(bool shouldTerminate);
    // True from terminate until run returns (or the quit is cancelled).
    bool isTerminating() const;

    // The running programs of this user (the processes this user owns, and the programs of this layer that answer
    // at their endpoints in the user's runtime folder), by process id; the running process included. A program that
    // answers is waited for at most two seconds.
    std::vector<RunningApplication> runningApplications() const;

private:
    Application() = default;
};

// The program's icon: its windows' and its tray icon's picture. Without one the tray shows a plain computer.
class Image;
VELKARO_UI_API void SetApplicationIconImage(const Image& image);

// The running program: its file name, and its full path as the identifier (app_bundle's answers).
VELKARO_UI_API std::string BundleName();
VELKARO_UI_API std::string BundleIdentifier();

// ---- Process information

struct OperatingSystemVersion {
    int majorVersion = 0;
    int minorVersion = 0;
    int patchVersion = 0;
};

// A declared activity. Linux has no throttling of background programs, so an activity only stays
// recorded until it is ended.
struct Activity {
    uint64_t options = 0;
    std::string reason;
};

// What the process knows of itself: id, name, the OS version, its activities.
class VELKARO_UI_API ProcessInfo {
public:
    static ProcessInfo* processInfo();

    int processIdentifier() const;
    // The program's file name.
    std::string processName() const;

    // Answers as macOS 11.0.0 (the release whose behaviour the program gets here) unless a test set another.
    OperatingSystemVersion operatingSystemVersion() const;
    void setOperatingSystemVersionForTesting(const OperatingSystemVersion& version);
    void clearOperatingSystemVersionForTesting();

    // Records the activity and returns its token (never null); endActivity forgets it.
    std::shared_ptr<const Activity> beginActivityWithOptions(uint64_t options, const std::string& reason);
    void endActivity(const std::shared_ptr<const Activity>& activity);
    // The activities begun and not ended, oldest first.
    std::vector<Activity> activities() const;

private:
    ProcessInfo() = default;
};

// ---- The main queue and timers (GUI thread)

// Queues fn to run on the GUI thread after what is queued before it (from any thread, the GUI thread
// included: fn then runs after the caller returns). False, fn destroyed unrun, when there is no Qt
// application; fn is also destroyed unrun when the application goes before it ran, so work that owns
// memory frees it in what fn holds.
VELKARO_UI_API bool DispatchAsyncMain(std::function<void()> fn);

// A timer of the GUI thread's loop: fires after its interval, again every interval when it repeats, until
// invalidated. The loop keeps a scheduled timer alive; the caller's pointer is only for invalidating it.
class VELKARO_UI_API Timer {
public:
    // Schedules a timer on the GUI thread (from any thread); seconds below 0 count as 0. Null when there
    // is no Qt application.
    static std::shared_ptr<Timer> scheduledTimer(double seconds, bool repeats, std::function<void(Timer&)> fire);
    // Stops the timer for good (any thread; a call already running finishes). Also from its own callback.
    void invalidate();
    bool isValid() const;
    double timeInterval() const { return seconds_; }
    ~Timer();

    struct State;

private:
    Timer(double seconds, bool repeats) : seconds_(seconds), repeats_(repeats) {}
    double seconds_;
    bool repeats_;
    std::shared_ptr<State> state_;
};

// One call after a delay, cancellable: performAfterDelay's timer; invalidate cancels it.
VELKARO_UI_API std::shared_ptr<Timer> PerformAfterDelay(double seconds, std::function<void()> fn);

}  // namespace appkit
