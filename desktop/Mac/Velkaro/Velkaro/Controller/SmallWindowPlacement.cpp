/*
 * Keeps the small windows tidy: one centred over the main window, the others closed, and their
 * view classes registered before an interface file needs them.
 * SettingWindowController::openSettingWindowController calls all three in the order register,
 * close others, centre.
 */
#include "Controller/SmallWindowPlacement.h"

#include <mutex>

#include "Controller/AboutWindowController.h"
#include "Controller/RootWindowController.h"
#include "Controller/SettingWindowController.h"
#include "Controller/yelt.h"
#include "View/Cell/SettingSourceCell.h"
#include "View/SettingSourceView.h"

void CenterOnMainWindow(appkit::Window* window) {
    if (!window) return;
    appkit::Rect main;
    if (const auto& root = RootWindowController::sharedInstance()) {
        if (appkit::Window* w = root->rootWindow()) {
            main = w->frame();
            // The small window belongs to the main window: a window manager keeps it over that one.
            w->addChildWindow(window);
        }
    }
    const appkit::Rect own = window->frame();
    // Half of each size is taken from the main window's centre: a 400 by 300 window over a 1000 by
    // 700 one at (100, 100) goes to (400, 300).
    window->setFrameOrigin({main.minX() + main.width() / 2 - own.width() / 2, main.minY() + main.height() / 2 - own.height() / 2});
}

void CloseOtherSmallWindows(appkit::Window* keep) {
    appkit::WindowController* controllers[] = {AboutWindowController::sharedInstance(),
                                               SettingWindowController::sharedInstance(), yelt::yeltWindCtr()};
    for (appkit::WindowController* c : controllers) {
        // A controller not yet created or loaded has nothing to close, and skipping it avoids
        // asking for its window. A null keep spares none of the three.
        if (!c || !c->isWindowLoaded()) continue;
        appkit::Window* w = c->window();
        if (w != keep && w->isVisible()) w->close();
    }
}

void RegisterSmallWindowClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        appkit::RegisterClass<SettingWindow>("SettingWindow");
        appkit::RegisterClass<SettingSourceView>("SettingSourceView");
        appkit::RegisterClass<SettingSourceCell>("SettingSourceCell");
    });
}
