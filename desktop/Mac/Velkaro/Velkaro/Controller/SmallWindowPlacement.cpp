#include "Controller/SmallWindowPlacement.h"

#include <mutex>

#include "Controller/RootWindowController.h"
#include "Controller/SettingWindowController.h"
#include "View/Cell/SettingSourceCell.h"
#include "View/SettingSourceView.h"

void CenterOnMainWindow(appkit::Window* window) {
    if (!window) return;
    appkit::Rect main;
    if (const auto& root = RootWindowController::sharedInstance())
        if (appkit::Window* w = root->rootWindow()) main = w->frame();
    const appkit::Rect own = window->frame();
    window->setFrameOrigin({main.minX() + main.width() / 2 - own.width() / 2, main.minY() + main.height() / 2 - own.height() / 2});
}

void RegisterSmallWindowClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        appkit::RegisterClass<SettingWindow>("SettingWindow");
        appkit::RegisterClass<SettingSourceView>("SettingSourceView");
        appkit::RegisterClass<SettingSourceCell>("SettingSourceCell");
    });
}
