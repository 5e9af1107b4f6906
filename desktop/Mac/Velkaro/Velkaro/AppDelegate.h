#pragma once
// The application's delegate: the start-up steps when the application has launched, and the one step
// taken when it quits (the default output goes back to the built-in device).
#include <functional>
#include <memory>

#include "velkaro_ui/appkit/application.h"

// What start-up step 8 shows. The root window controller is built on it; until then the hook below makes
// none and the step only logs.
class RootWindowHook {
public:
    virtual ~RootWindowHook() = default;
    virtual void showWindow() = 0;
    // Before the program quits: ends a share and the connection with the terminal, then calls done. False,
    // done not called, when nothing is to be ended.
    virtual bool endConnectionBeforeQuit(std::function<void()> done) {
        (void)done;
        return false;
    }
};

class AppDelegate : public appkit::ApplicationDelegate {
public:
    // Start-up, in order: the log, SIGPIPE ignored, the banner and build date, the single-instance rule
    // (another instance quits this one through the normal quit road), the service facade, the activity,
    // the root window.
    void applicationDidFinishLaunching() override;
    // A quit waits until the root window has ended the share and the connection.
    appkit::TerminateReply applicationShouldTerminate() override;
    // Makes the built-in output the default output device and logs the result.
    void applicationWillTerminate() override;
    // A click on the program's icon: the root window in front again (a minimised one too).
    void applicationShouldHandleReopen(bool hasVisibleWindows) override;

    void recordComplileDate();
    // Declares the user-initiated activity that lasts as long as the process.
    void disableAppNap();

    const std::shared_ptr<RootWindowHook>& rootWindowController() const { return rootWindowController_; }
    void setRootWindowController(std::shared_ptr<RootWindowHook> controller) {
        rootWindowController_ = std::move(controller);
    }
    const std::shared_ptr<const appkit::Activity>& activityObj() const { return activityObj_; }
    void setActivityObj(std::shared_ptr<const appkit::Activity> activity) { activityObj_ = std::move(activity); }

    // The maker of the root window controller for step 8 (the controller's shared instance); none by
    // default.
    static void setRootWindowControllerMaker(std::function<std::shared_ptr<RootWindowHook>()> maker);

    // The build date and time as the compiler gives them ("Sep  3 2019", "14:35:17").
    static const char* buildDate();
    static const char* buildTime();

private:
    std::shared_ptr<RootWindowHook> rootWindowController_;
    std::shared_ptr<const appkit::Activity> activityObj_;
};
