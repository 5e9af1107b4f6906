#pragma once
// Menus of the AppKit side over Qt: a menu is a QMenu, an item a QAction. The main menu becomes a window's
// QMenuBar, the Dock menu the tray icon's context menu (the nearest place Linux has). Key equivalents are
// Command-based; Command maps to Ctrl, and the shortcut works in every window of the program, whichever has
// the keyboard, also while the main window is minimised.
//
// Everything here runs on the GUI thread.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "velkaro_ui/win_types.h"

class QAction;
class QMenu;
class QMenuBar;
class QSystemTrayIcon;

namespace appkit {

class Menu;
class Window;

// One entry: a title, an action, a key equivalent (one character, pressed with Command), or a submenu; or a
// separator line.
class VELKARO_UI_API MenuItem {
public:
    // keyEquivalent: empty for none, else one character ("," or "q").
    MenuItem(const std::string& title, std::function<void(MenuItem&)> action, const std::string& keyEquivalent);
    ~MenuItem();
    MenuItem(const MenuItem&) = delete;
    MenuItem& operator=(const MenuItem&) = delete;
    static std::shared_ptr<MenuItem> separatorItem();

    std::string title() const;
    const std::string& keyEquivalent() const { return keyEquivalent_; }
    bool isSeparatorItem() const { return separator_; }
    // The submenu is kept, not owned: it must outlive the item (null removes it).
    void setSubmenu(Menu* submenu);
    Menu* submenu() const { return submenu_; }
    // Runs the action as a click does; nothing for a separator or an item without action.
    void performAction();

    QAction* action() const { return action_; }

private:
    MenuItem();
    QAction* action_;
    std::function<void(MenuItem&)> run_;
    std::string keyEquivalent_;
    bool separator_ = false;
    Menu* submenu_ = nullptr;
};

// A titled list of items, kept in order.
class VELKARO_UI_API Menu {
public:
    explicit Menu(const std::string& title = "");
    ~Menu();
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    std::string title() const;
    void addItem(std::shared_ptr<MenuItem> item);
    void removeAllItems();
    int numberOfItems() const { return static_cast<int>(items_.size()); }
    // Null out of range.
    MenuItem* itemAtIndex(int index) const;

    QMenu* qmenu() const { return menu_.get(); }

private:
    std::unique_ptr<QMenu> menu_;
    std::vector<std::shared_ptr<MenuItem>> items_;
};

// Shows menu (its items' submenus as the bar's menus; an untitled item takes its submenu's title) as the
// window's menu bar at the top of the window, replacing an earlier one; null removes it. The menu is kept,
// not owned, and must stay until it is replaced; it is read again on each call.
VELKARO_UI_API void SetMainMenu(Window* window, Menu* menu);
// The window's bar, or null.
VELKARO_UI_API QMenuBar* MainMenuBar(Window* window);
// The window that got the main menu last and still has it (the program's main window), or null.
VELKARO_UI_API Window* MainMenuWindow();

// The Dock menu: the tray icon's context menu. A tray icon with the program's icon shows it where the desktop
// has a tray; elsewhere (the offscreen platform) only the menu is kept. A click on the icon asks the
// application's delegate to show the program again (applicationShouldHandleReopen). The icon goes with the
// application. Null removes it.
VELKARO_UI_API void SetDockMenu(Menu* menu);
VELKARO_UI_API Menu* DockMenu();
// The tray icon, or null where the desktop has no tray.
VELKARO_UI_API QSystemTrayIcon* DockTrayIcon();

}  // namespace appkit
