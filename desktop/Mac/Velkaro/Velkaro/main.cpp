// The macOS-branch program: the application's main loop with its delegate.
#include "AppDelegate.h"
#include "Common/CommonUIKIT/CommonUIKIT.h"
#include "Controller/RootWindowController.h"
#include "Manager/LumoraLogger.h"
#include "Service/ServiceAPI.h"
#include "velkaro_ui/appkit/application.h"

int main() {
    // Interface files name the program's own controls: they must be known before any file loads.
    RegisterCommonUIKIT();
    AppDelegate::setRootWindowControllerMaker([] { return RootWindowController::sharedInstance(); });
    AppDelegate delegate;
    appkit::Application* app = appkit::Application::sharedApplication();
    app->setDelegate(&delegate);
    const int code = app->run();
    app->setDelegate(nullptr);
    // No thread of the service component may outlive main: the statics it uses go with the exit.
    ServiceAPI::uninitSDK();
    if (LumoraLogger* logger = LumoraLogger::shared()) logger->flush();
    return code;
}
