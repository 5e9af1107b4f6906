// The macOS-branch program: the application's main loop with its delegate.
#include "AppDelegate.h"
#include "Common/CommonUIKIT/CommonUIKIT.h"
#include "Controller/RootWindowController.h"
#include "Manager/LumoraLogger.h"
#include "Service/ServiceAPI.h"
#include "plumet/ServiceModel.h"
#include "velkaro_ui/app.h"
#include "velkaro_ui/appkit/application.h"
#include "velkaro_ui/window.h"

int main() {
    // Before Qt's threads and the client's: the allocator as a day of connections needs it.
    uc::model::VKClient::TuneAllocator();
    // Interface files name the program's own controls: they must be known before any file loads.
    RegisterCommonUIKIT();
    AppDelegate::setRootWindowControllerMaker([] { return RootWindowController::sharedInstance(); });
    AppDelegate delegate;
    appkit::Application* app = appkit::Application::sharedApplication();
    app->setDelegate(&delegate);
    // A display that goes away ends the process from inside the toolkit: the service component and the log end
    // first, as below.
    ui::WatchDisplayLoss([] {
        ServiceAPI::uninitSDK();
        delete LumoraLogger::setShared(nullptr);
    });
    const int code = app->run();
    app->setDelegate(nullptr);
    // No thread may outlive main, layer by layer: the service component's (the statics it uses go with the exit),
    // Qt's with the UI layer's application, then the log's.
    ServiceAPI::uninitSDK();
    ui::EndApplication();
    delete LumoraLogger::setShared(nullptr);
    return code;
}
