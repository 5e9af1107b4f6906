#include "AppDelegate.h"

#include <signal.h>

#include "Manager/BuiltInAudioSwitch.h"
#include "Manager/LumoraLogger.h"
#include "ProcessLimited.h"
#include "Service/ServiceAPI.h"
#include "velkaro_ui/appkit/view.h"

namespace {
std::function<std::shared_ptr<RootWindowHook>()>& rootWindowMaker() {
    static std::function<std::shared_ptr<RootWindowHook>()> maker;
    return maker;
}
}  // namespace

void AppDelegate::setRootWindowControllerMaker(std::function<std::shared_ptr<RootWindowHook>()> maker) {
    rootWindowMaker() = std::move(maker);
}

const char* AppDelegate::buildDate() { return __DATE__; }
const char* AppDelegate::buildTime() { return __TIME__; }

void AppDelegate::applicationDidFinishLaunching() {
    LumoraLogger::initLog();
    // A write on a socket the peer closed returns an error instead of ending the program.
    signal(SIGPIPE, SIG_IGN);
    VKLog("======================Velkaro start======================");
    recordComplileDate();
    appkit::Application* app = appkit::Application::sharedApplication();
    if (const std::optional<int> other = ProcessLimited::OtherProcessIdentifier(*app)) {
        VKLog("Velkaro have start in another process, this app will terminate!");
        // The running one shows its window again (a minimised one comes back), as the system does when a running
        // program is started again.
        appkit::RunningApplication running;
        running.processIdentifier = *other;
        if (!running.activate()) VKLog("The running Velkaro was not reached: its window stays as it is");
        app->terminate();
        return;
    }
    // The program's picture for its windows and its tray icon, which the root window puts up.
    appkit::SetApplicationIconImage(appkit::Image::Named("AppIcon"));
    ServiceAPI::initSDK();
    ServiceAPI::sharedInstance();
    disableAppNap();
    if (!rootWindowController_ && rootWindowMaker()) rootWindowController_ = rootWindowMaker()();
    if (rootWindowController_) {
        rootWindowController_->showWindow();
    } else {
        VKLog("No root window controller to show");
    }
}

appkit::TerminateReply AppDelegate::applicationShouldTerminate() {
    if (!rootWindowController_) return appkit::TerminateReply::Now;
    const bool waiting = rootWindowController_->endConnectionBeforeQuit(
        [] { appkit::Application::sharedApplication()->replyToApplicationShouldTerminate(true); });
    return waiting ? appkit::TerminateReply::Later : appkit::TerminateReply::Now;
}

void AppDelegate::applicationWillTerminate() {
    VKLog("Velkaro Switch AudioDevice To Defalut");
    BuiltInAudioSwitch audioSwitch;
    const int ret = audioSwitch.switchAudioTodefault();
    VKLog("Velkaro Switch AudioDevice ret =%d", ret);
    if (LumoraLogger* logger = LumoraLogger::shared()) logger->flush();
}

void AppDelegate::applicationShouldHandleReopen(bool) {
    VKLog("Velkaro icon clicked: the window comes back");
    if (rootWindowController_) rootWindowController_->showWindow();
}

void AppDelegate::recordComplileDate() { VKLog("Velkaro build time:%s %s", buildDate(), buildTime()); }

void AppDelegate::disableAppNap() {
    // 0xFFFFFF: a user-initiated activity that also keeps the system from idle sleep.
    activityObj_ = appkit::ProcessInfo::processInfo()->beginActivityWithOptions(0xFFFFFF, "Disable Velkaro Nap");
}
