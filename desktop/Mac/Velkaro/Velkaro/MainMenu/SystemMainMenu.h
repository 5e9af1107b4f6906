#pragma once
// The program's menus: the main menu holding the application menu, and the Dock menu (the tray icon's menu
// here), and the log collection the application menu starts. Main thread only, but for packLogs.
#include <memory>
#include <string>

#include "velkaro_ui/appkit/menu.h"

class SystemMainMenu {
public:
    // The program's name as the user reads it: the application menu's title, and the main window's, as the
    // Windows program names its windows (the bundle name is that of the program's file and folders).
    static constexpr const char* kApplicationName = "Velkaro";

    // The one object, made (with its menus built) on first use.
    static SystemMainMenu* shareInstance();
    // Deletes the object and forgets it; the next shareInstance makes a new one.
    static void releaseInstance();

    // Builds the menus, or empties and refills the ones already made, so installed menus stay valid.
    void createMenu();

    appkit::Menu* systemMenu() const { return systemMenu_.get(); }
    appkit::Menu* VelkaroMenu() const { return VelkaroMenu_.get(); }
    appkit::Menu* dockMenu() const { return dockMenu_.get(); }

    void showSettingWindow(appkit::MenuItem* sender);
    void openYeltWindow(appkit::MenuItem* sender);
    // Shows the collecting warning without a modal run and returns; the logs are packed on a background
    // thread, and when that is done the warning (or a new one, when the user closed it first) says where the
    // archive is, or that there is none.
    void collectLog(appkit::MenuItem* sender);
    // What the user is told once packing ends, given packLogs's answer.
    static std::string collectedMessage(const std::string& archive);
    void openAboutWindow(appkit::MenuItem* sender);
    // The tray menu's Show: the main window in front again, minimised or not.
    void showMainWindow(appkit::MenuItem* sender);
    void closeApp(appkit::MenuItem* sender);

    // The background part of the collection: the system's crash reports of the program copied into
    // log/systemLog, the support folder's "log" packed into "Velkarolog_<yyyyMMddHHmmss>.zip" beside it and
    // shown selected in the file manager. The archive's path; empty, nothing shown and the failure logged,
    // when there is no log folder or the archive tool fails. Any thread.
    static std::string packLogs();

private:
    SystemMainMenu() { createMenu(); }
    ~SystemMainMenu();
    void fillVelkaroMenu();
    void fillDockMenu();
    std::shared_ptr<appkit::MenuItem> item(const char* key, void (SystemMainMenu::*action)(appkit::MenuItem*),
                                           const std::string& keyEquivalent = "");

    std::unique_ptr<appkit::Menu> systemMenu_;
    std::unique_ptr<appkit::Menu> VelkaroMenu_;
    std::unique_ptr<appkit::Menu> dockMenu_;
};
