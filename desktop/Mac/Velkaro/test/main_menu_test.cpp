// The application and Dock menus as the root window installs them: their items, titles, separators and key
// equivalents, the rebuild that keeps the installed menus, the items' actions, and Ctrl+, and Ctrl+Q while
// the main window is minimised.
#include <functional>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "Controller/AboutWindowController.h"
#include "Controller/RootWindow.h"
#include "Controller/SettingWindowController.h"
#include "Controller/yelt.h"
#include "MainMenu/SystemMainMenu.h"
#include "root_fixture.h"
#include "velkaro_ui/appkit/application.h"
#include "velkaro_ui/appkit/menu.h"

namespace {

using roottest::RootTest;

struct Expected {
    const char* key;  // null: a separator
    const char* keyEquivalent;
};

const Expected kApplicationMenu[] = {
    {"VELKARO_ST_MENU_SET_UP", ","}, {nullptr, ""}, {"VELKARO_ST_MENU_YELT", ""}, {nullptr, ""},
    {"VELKARO_ST_MENU_LOG_COLLECTION", ""}, {nullptr, ""}, {"VELKARO_ST_MENU_ABOUT", ""}, {nullptr, ""},
    {"VELKARO_ST_MENU_EXIT", "q"},
};
// The tray's menu also brings the window back and quits, as a Dock icon's menu does of itself.
const Expected kDockMenu[] = {{"VELKARO_ST_MENU_SET_UP", ""}, {"VELKARO_ST_MENU_ABOUT", ""}, {nullptr, ""},
                              {"VELKARO_ST_MENU_SHOW", ""},   {"VELKARO_ST_MENU_EXIT", ""}};

void ExpectItems(appkit::Menu* menu, const Expected* expected, size_t count) {
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->numberOfItems(), static_cast<int>(count));
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE("item " + std::to_string(i));
        appkit::MenuItem* item = menu->itemAtIndex(static_cast<int>(i));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->isSeparatorItem(), expected[i].key == nullptr);
        if (!expected[i].key) continue;
        EXPECT_EQ(item->title(), appkit::LocalizedString(expected[i].key));
        EXPECT_NE(item->title(), expected[i].key) << "the string table lacks the key";
        EXPECT_EQ(item->keyEquivalent(), expected[i].keyEquivalent);
        const QString shortcut = item->action()->shortcut().toString();
        EXPECT_EQ(shortcut.toStdString(),
                  *expected[i].keyEquivalent ? "Ctrl+" + QString(expected[i].keyEquivalent).toUpper().toStdString()
                                             : std::string());
    }
}

void ExpectAllMenus(SystemMainMenu* menus) {
    ASSERT_NE(menus, nullptr);
    EXPECT_EQ(menus->VelkaroMenu()->title(), "Velkaro");
    ExpectItems(menus->VelkaroMenu(), kApplicationMenu, std::size(kApplicationMenu));
    ExpectItems(menus->dockMenu(), kDockMenu, std::size(kDockMenu));
    EXPECT_EQ(menus->dockMenu()->title(), "");
    ASSERT_EQ(menus->systemMenu()->numberOfItems(), 1);
    EXPECT_EQ(menus->systemMenu()->itemAtIndex(0)->title(), "");
    EXPECT_EQ(menus->systemMenu()->itemAtIndex(0)->submenu(), menus->VelkaroMenu());
}

// The menus as the root window installed them; building once more empties and refills the same menus, so
// the window's bar and the tray keep working.
TEST_F(RootTest, MenusAreBuiltAndInstalledOnTheMainWindowAndTheTray) {
    SystemMainMenu* menus = SystemMainMenu::shareInstance();
    ExpectAllMenus(menus);
    appkit::Menu* application = menus->VelkaroMenu();
    appkit::Menu* dock = menus->dockMenu();
    appkit::Menu* main = menus->systemMenu();

    QMenuBar* bar = appkit::MainMenuBar(root->mainWindow());
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->actions().size(), 1);
    EXPECT_EQ(bar->actions().front()->menu(), application->qmenu());
    EXPECT_EQ(appkit::DockMenu(), dock);
    EXPECT_EQ(appkit::MainMenuWindow(), root->mainWindow());

    menus->createMenu();
    EXPECT_EQ(menus->VelkaroMenu(), application);
    EXPECT_EQ(menus->dockMenu(), dock);
    EXPECT_EQ(menus->systemMenu(), main);
    ExpectAllMenus(menus);
    EXPECT_EQ(application->qmenu()->actions().size(), 9);
    EXPECT_EQ(dock->qmenu()->actions().size(), 5);
    EXPECT_EQ(bar->actions().front()->menu(), application->qmenu());

    root->showWindow();
    ui::testing::ScreenshotWidget(root->mainWindow()->widget(), "SystemMainMenu-bar");
    application->qmenu()->popup(QPoint(0, 0));
    ui::PumpMessages();
    ui::testing::ScreenshotWidget(application->qmenu(), "SystemMainMenu-application");
    application->qmenu()->hide();
    dock->qmenu()->popup(QPoint(0, 0));
    ui::PumpMessages();
    ui::testing::ScreenshotWidget(dock->qmenu(), "SystemMainMenu-dock");
    dock->qmenu()->hide();
}

// The tray's Show brings back the main window that the close box minimised; its icon is the program's.
TEST_F(RootTest, TheTraysShowBringsTheMinimisedWindowBack) {
    SystemMainMenu* menus = SystemMainMenu::shareInstance();
    root->showWindow();
    root->rootWindow()->miniaturize();
    ui::PumpMessages();
    ASSERT_TRUE(root->rootWindow()->isMiniaturized());
    menus->dockMenu()->itemAtIndex(3)->action()->trigger();
    ui::PumpMessages();
    EXPECT_FALSE(root->rootWindow()->isMiniaturized());
    EXPECT_TRUE(root->rootWindow()->isVisible());
    EXPECT_EQ(menus->dockMenu()->itemAtIndex(4)->title(), appkit::LocalizedString("VELKARO_ST_MENU_EXIT"));
}

// Each window item opens its window, from the application menu and from the Dock menu alike.
TEST_F(RootTest, MenuItemsOpenTheirWindows) {
    SystemMainMenu* menus = SystemMainMenu::shareInstance();
    auto settings = [] { return static_cast<appkit::WindowController*>(SettingWindowController::sharedInstance()); };
    auto yelts = [] { return static_cast<appkit::WindowController*>(yelt::yeltWindCtr()); };
    auto abouts = [] { return static_cast<appkit::WindowController*>(AboutWindowController::sharedInstance()); };
    auto shown = [](appkit::WindowController* controller) { return controller != nullptr && controller->isVisible(); };
    struct Case {
        appkit::Menu* menu;
        int index;
        std::function<appkit::WindowController*()> window;
    } cases[] = {
        {menus->VelkaroMenu(), 0, settings}, {menus->VelkaroMenu(), 2, yelts}, {menus->VelkaroMenu(), 6, abouts},
        {menus->dockMenu(), 0, settings},    {menus->dockMenu(), 1, abouts},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.menu->itemAtIndex(c.index)->title());
        for (auto& controller : {settings(), yelts(), abouts()}) {
            if (shown(controller)) controller->close();
        }
        ui::PumpMessages();
        c.menu->itemAtIndex(c.index)->action()->trigger();  // as a click does
        ui::PumpMessages();
        EXPECT_TRUE(shown(c.window()));
        int open = 0;
        for (auto& controller : {settings(), yelts(), abouts()}) open += shown(controller) ? 1 : 0;
        EXPECT_EQ(open, 1);
    }
    for (auto& controller : {settings(), yelts(), abouts()}) {
        if (shown(controller)) controller->close();
    }
}

// Ctrl+, opens the settings and Ctrl+Q quits through the application's quit road, also with the main
// window minimised.
TEST_F(RootTest, KeyEquivalentsWorkWhileTheMainWindowIsMinimised) {
    root->showWindow();
    auto* window = static_cast<RootWindow*>(root->mainWindow());
    QWidget* widget = window->widget();
    QApplication::setActiveWindow(widget);
    window->miniaturize();
    ui::PumpMessages();
    ASSERT_TRUE(window->isMiniaturized());

    if (SettingWindowController* open = SettingWindowController::sharedInstance(); open && open->isVisible()) {
        open->close();
    }
    QTest::keyClick(widget, Qt::Key_Comma, Qt::ControlModifier);
    ui::PumpMessages();
    ASSERT_NE(SettingWindowController::sharedInstance(), nullptr);
    EXPECT_TRUE(SettingWindowController::sharedInstance()->isVisible());
    SettingWindowController::sharedInstance()->close();

    struct Quit : appkit::ApplicationDelegate {
        QWidget* widget;
        bool terminated = false;
        void applicationDidFinishLaunching() override { QTest::keyClick(widget, Qt::Key_Q, Qt::ControlModifier); }
        void applicationWillTerminate() override { terminated = true; }
    } quit;
    quit.widget = widget;
    appkit::Application* app = appkit::Application::sharedApplication();
    app->setDelegate(&quit);
    // Should the key be lost, the run still ends, and the case fails.
    auto rescue = appkit::PerformAfterDelay(10, [app] {
        ADD_FAILURE() << "Ctrl+Q did not quit";
        app->terminate();
    });
    app->run();
    rescue->invalidate();
    app->setDelegate(nullptr);
    EXPECT_TRUE(quit.terminated);
    EXPECT_FALSE(app->isTerminating());
}

}  // namespace
