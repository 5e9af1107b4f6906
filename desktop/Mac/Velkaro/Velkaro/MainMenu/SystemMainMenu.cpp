#include "MainMenu/SystemMainMenu.h"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>

#include "Common/TimeUtil/TimeUtil.h"
#include "Controller/AboutWindowController.h"
#include "Controller/SettingWindowController.h"
#include "Controller/yelt.h"
#include "Manager/LumoraLogger.h"
#include "Manager/VKSupportFileManager.h"
#include "View/Alert/AWarningAlert.h"
#include "velkaro_ui/appkit/application.h"
#include "velkaro_ui/appkit/strings.h"
#include "velkaro_ui/appkit/worker.h"
#include "velkaro_ui/filemanager.h"

namespace {

std::mutex g_instanceMutex;
SystemMainMenu* g_instance = nullptr;

// The warnings of the collections still running, kept until their collection ends (main thread).
std::set<std::shared_ptr<AWarningAlert>>& collectingAlerts() {
    static std::set<std::shared_ptr<AWarningAlert>> alerts;
    return alerts;
}

// The warning that tells where the last collection's archive went, kept until the next one replaces it. Never
// destroyed: its window must not outlive the application.
std::shared_ptr<AWarningAlert>& resultAlert() {
    static auto* alert = new std::shared_ptr<AWarningAlert>();
    return *alert;
}

}  // namespace

SystemMainMenu* SystemMainMenu::shareInstance() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (!g_instance) g_instance = new SystemMainMenu();
    return g_instance;
}

void SystemMainMenu::releaseInstance() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    delete g_instance;
    g_instance = nullptr;
}

SystemMainMenu::~SystemMainMenu() {
    // The main menu's item points at the application menu: it goes first.
    systemMenu_.reset();
    VelkaroMenu_.reset();
    dockMenu_.reset();
}

std::shared_ptr<appkit::MenuItem> SystemMainMenu::item(const char* key,
                                                       void (SystemMainMenu::*action)(appkit::MenuItem*),
                                                       const std::string& keyEquivalent) {
    return std::make_shared<appkit::MenuItem>(
        appkit::LocalizedString(key), [this, action](appkit::MenuItem& sender) { (this->*action)(&sender); },
        keyEquivalent);
}

void SystemMainMenu::fillVelkaroMenu() {
    VelkaroMenu_->addItem(item("VELKARO_ST_MENU_SET_UP", &SystemMainMenu::showSettingWindow, ","));
    VelkaroMenu_->addItem(appkit::MenuItem::separatorItem());
    VelkaroMenu_->addItem(item("VELKARO_ST_MENU_YELT", &SystemMainMenu::openYeltWindow));
    VelkaroMenu_->addItem(appkit::MenuItem::separatorItem());
    VelkaroMenu_->addItem(item("VELKARO_ST_MENU_LOG_COLLECTION", &SystemMainMenu::collectLog));
    VelkaroMenu_->addItem(appkit::MenuItem::separatorItem());
    VelkaroMenu_->addItem(item("VELKARO_ST_MENU_ABOUT", &SystemMainMenu::openAboutWindow));
    VelkaroMenu_->addItem(appkit::MenuItem::separatorItem());
    VelkaroMenu_->addItem(item("VELKARO_ST_MENU_EXIT", &SystemMainMenu::closeApp, "q"));
}

void SystemMainMenu::fillDockMenu() {
    dockMenu_->addItem(item("VELKARO_ST_MENU_SET_UP", &SystemMainMenu::showSettingWindow));
    dockMenu_->addItem(item("VELKARO_ST_MENU_ABOUT", &SystemMainMenu::openAboutWindow));
    // What a Dock icon's menu offers of itself, which the tray's has to carry: the window back, and quitting.
    dockMenu_->addItem(appkit::MenuItem::separatorItem());
    dockMenu_->addItem(item("VELKARO_ST_MENU_SHOW", &SystemMainMenu::showMainWindow));
    dockMenu_->addItem(item("VELKARO_ST_MENU_EXIT", &SystemMainMenu::closeApp));
}

void SystemMainMenu::createMenu() {
    if (VelkaroMenu_) {
        VelkaroMenu_->removeAllItems();
    } else {
        VelkaroMenu_ = std::make_unique<appkit::Menu>(kApplicationName);
    }
    fillVelkaroMenu();

    if (dockMenu_) {
        dockMenu_->removeAllItems();
    } else {
        dockMenu_ = std::make_unique<appkit::Menu>("");
    }
    fillDockMenu();

    if (systemMenu_) {
        systemMenu_->removeAllItems();
    } else {
        systemMenu_ = std::make_unique<appkit::Menu>("");
    }
    auto appItem = std::make_shared<appkit::MenuItem>("", nullptr, "");
    appItem->setSubmenu(VelkaroMenu_.get());
    systemMenu_->addItem(std::move(appItem));
}

void SystemMainMenu::showSettingWindow(appkit::MenuItem*) { SettingWindowController::openSettingWindowController(); }

void SystemMainMenu::openYeltWindow(appkit::MenuItem*) {
    // Centred on the window that holds the menu bar (the root window) once there is one.
    if (appkit::Window* main = appkit::MainMenuWindow()) {
        yelt::openYeltWindow(main);
    } else {
        yelt::openYeltWindow();
    }
}

void SystemMainMenu::openAboutWindow(appkit::MenuItem*) { AboutWindowController::openAboutWindow(); }

void SystemMainMenu::showMainWindow(appkit::MenuItem*) {
    // Back from the tray: a minimised window comes back too.
    if (appkit::Window* main = appkit::MainMenuWindow()) main->makeKeyAndOrderFront();
}

void SystemMainMenu::closeApp(appkit::MenuItem*) { appkit::Application::sharedApplication()->terminate(); }

void SystemMainMenu::collectLog(appkit::MenuItem*) {
    std::shared_ptr<AWarningAlert> alert = AWarningAlert::authWithMessageText(
        appkit::LocalizedString("VELKARO_ST_WARN_LOG_COLLECTING"), appkit::LocalizedString("VELKARO_BTN_ENSURE"));
    if (alert) {
        collectingAlerts().insert(alert);
        // The main menu's window is the root window controller's main window.
        alert->runAlignCenterToWindow(appkit::MainMenuWindow());
    }
    std::weak_ptr<AWarningAlert> weak = alert;
    auto archive = std::make_shared<std::string>();
    appkit::DispatchAsyncBackground([archive] { *archive = packLogs(); },
                                    [weak, archive] {
                                        std::shared_ptr<AWarningAlert> shown = weak.lock();
                                        if (shown) collectingAlerts().erase(shown);
                                        // The user learns where the archive went (or that there is none),
                                        // in the warning that told of the collection when it is still up.
                                        const std::string message = collectedMessage(*archive);
                                        std::shared_ptr<AWarningAlert>& kept = resultAlert();
                                        if (kept && kept != shown && kept->isVisible()) kept->close();
                                        if (shown && shown->isVisible()) {
                                            shown->setWarningMessage(message);
                                            kept = shown;
                                            return;
                                        }
                                        kept = AWarningAlert::authWithMessageText(
                                            message, appkit::LocalizedString("VELKARO_BTN_ENSURE"));
                                        kept->runAlignCenterToWindow(appkit::MainMenuWindow());
                                    });
}

std::string SystemMainMenu::collectedMessage(const std::string& archive) {
    if (archive.empty()) return appkit::LocalizedString("VELKARO_ST_WARN_LOG_COLLECT_FAILED");
    return appkit::StringWithFormatArgs(appkit::LocalizedString("VELKARO_ST_WARN_LOG_COLLECTED"), archive);
}

std::string SystemMainMenu::packLogs() {
    // Collections started back to back pack one after the other: in the same second they write the same
    // archive, and two zip runs on one file would spoil it.
    static std::mutex packing;
    std::lock_guard<std::mutex> one(packing);
    VKSupportFileManager::sharedInstance()->collectSystemCrashLogs();
    const std::string support = PathUtil::applicationSupportDir();
    if (support.empty()) {
        VKLogError("log collection: no support folder");
        return std::string();
    }
    const std::string folder = support + "/log";
    // The packer would take a file called "log" as well; only the folder is the program's logs.
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        VKLogError("log collection: packing %s failed: not a folder", folder.c_str());
        return std::string();
    }
    const std::string name =
        std::string("Velkaro") + "log_" + TimeUtil::formatTime(std::chrono::system_clock::now(), "yyyyMMddHHmmss");
    // The tool runs in the support folder, so the archive lands beside the log folder.
    if (!CompressUtil::compressFile(folder, name, false)) {
        VKLogError("log collection: packing %s into %s.zip failed", folder.c_str(), name.c_str());
        return std::string();
    }
    const std::string archive = support + "/" + name + ".zip";
    ui::ShowInFileManager(archive);
    VKLog("log collection: %s", archive.c_str());
    return archive;
}
