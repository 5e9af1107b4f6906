#include "velkaro_ui/appkit/menu.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <utility>

#include "../internal.h"
#include "velkaro_ui/appkit/alert.h"
#include "velkaro_ui/appkit/application.h"
#include "velkaro_ui/appkit/view.h"
#include "velkaro_ui/window.h"

namespace appkit {

namespace {

constexpr const char* kMainMenuBarName = "appkitMainMenuBar";

struct DockState {
    Menu* menu = nullptr;
    // A child of the application, so that it goes with it and never outlives it.
    QPointer<QSystemTrayIcon> icon;
};

// The bar set last; it goes with its window.
QPointer<QMenuBar>& LastBar() {
    static QPointer<QMenuBar> bar;
    return bar;
}

DockState& Dock() {
    static DockState state;
    return state;
}

}  // namespace

// ---- MenuItem

MenuItem::MenuItem() : action_(new QAction()), separator_(true) { action_->setSeparator(true); }

MenuItem::MenuItem(const std::string& title, std::function<void(MenuItem&)> action, const std::string& keyEquivalent)
    : action_(new QAction(QString::fromStdString(title))), run_(std::move(action)), keyEquivalent_(keyEquivalent) {
    if (!keyEquivalent_.empty()) {
        // Command is the Mac's Ctrl; the shortcut holds in every window of the program.
        action_->setShortcut(QKeySequence(QStringLiteral("Ctrl+") + QString::fromStdString(keyEquivalent_).toUpper()));
        action_->setShortcutContext(Qt::ApplicationShortcut);
    }
    QObject::connect(action_, &QAction::triggered, [this] { performAction(); });
}

MenuItem::~MenuItem() { delete action_; }

std::shared_ptr<MenuItem> MenuItem::separatorItem() { return std::shared_ptr<MenuItem>(new MenuItem()); }

std::string MenuItem::title() const { return action_->text().toStdString(); }

// Kept on the item only: Qt's own action submenu would take over the menu's title action.
void MenuItem::setSubmenu(Menu* submenu) { submenu_ = submenu; }

void MenuItem::performAction() {
    if (separator_ || !run_) return;
    // The action may rebuild the menu that holds this item: run a copy.
    auto run = run_;
    run(*this);
}

// ---- Menu

Menu::Menu(const std::string& title) {
    ui::EnsureApplication();
    menu_ = std::make_unique<QMenu>(QString::fromStdString(title));
}

Menu::~Menu() {
    menu_->clear();
    items_.clear();
}

std::string Menu::title() const { return menu_->title().toStdString(); }

void Menu::addItem(std::shared_ptr<MenuItem> item) {
    if (!item) return;
    menu_->addAction(item->action());
    items_.push_back(std::move(item));
}

void Menu::removeAllItems() {
    menu_->clear();
    items_.clear();
}

MenuItem* Menu::itemAtIndex(int index) const {
    if (index < 0 || index >= numberOfItems()) return nullptr;
    return items_[static_cast<size_t>(index)].get();
}

// ---- The main menu and the Dock menu

QMenuBar* MainMenuBar(Window* window) {
    if (!window || !window->widget()) return nullptr;
    return window->widget()->findChild<QMenuBar*>(QLatin1String(kMainMenuBarName), Qt::FindDirectChildrenOnly);
}

void SetMainMenu(Window* window, Menu* menu) {
    if (!window || !window->widget()) return;
    delete MainMenuBar(window);
    if (!menu) {
        window->setContentTopInset(0);
        return;
    }
    auto* bar = new QMenuBar(window->widget());
    bar->setObjectName(QLatin1String(kMainMenuBarName));
    // Linux has no screen-wide bar: the window carries it.
    bar->setNativeMenuBar(false);
    for (int i = 0; i < menu->numberOfItems(); ++i) {
        MenuItem* item = menu->itemAtIndex(i);
        if (item->submenu()) {
            bar->addMenu(item->submenu()->qmenu());
        } else if (!item->isSeparatorItem()) {
            bar->addAction(item->action());
        }
    }
    // The bar takes the window's top: the content goes below it, keeping its size.
    const int height = bar->sizeHint().height();
    window->setContentTopInset(height);
    bar->setGeometry(0, 0, window->widget()->width(), height);
    bar->raise();
    bar->show();
    LastBar() = bar;
}

Window* MainMenuWindow() {
    QMenuBar* bar = LastBar().data();
    return bar ? Window::FromWidget(bar->parentWidget()) : nullptr;
}

namespace {

QIcon ApplicationIcon() {
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
    return icon;
}

bool AnyWindowShows() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (Window::FromWidget(w) && w->isVisible() && !w->isMinimized()) return true;
    }
    return false;
}

constexpr const char* kKeptOpenProperty = "appkitKeptOpen";

// A tray menu opened just after the window that had the keyboard went (minimised or hidden to the tray): the
// window system takes the program's activation away a moment later, and Qt closes every popup with it, so the
// menu would vanish under the user's click. It opens once more where it was.
void KeepOpenThroughDeactivation(QMenu* menu) {
    if (menu->property(kKeptOpenProperty).toBool()) return;
    menu->setProperty(kKeptOpenProperty, true);
    auto pending = std::make_shared<bool>(false);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [pending] {
        const QWindow* focus = QGuiApplication::focusWindow();
        *pending = QGuiApplication::applicationState() == Qt::ApplicationActive && focus &&
                   (!focus->isExposed() || (focus->windowStates() & Qt::WindowMinimized));
    });
    QObject::connect(menu, &QMenu::aboutToHide, menu, [menu, pending] {
        // Closed by the user (a choice, Escape, a click elsewhere) the program is still active.
        if (!std::exchange(*pending, false) || QGuiApplication::applicationState() == Qt::ApplicationActive) return;
        const QPoint at = menu->pos();
        QMetaObject::invokeMethod(menu, [menu, at] { menu->popup(at); }, Qt::QueuedConnection);
    });
}

constexpr const char* kInsideWorkAreaProperty = "appkitInsideWorkArea";

// Keeps a menu inside the work area of the monitor it opens on. The toolkit keeps it on the monitor, but on a desktop
// of several monitors it counts their panels in: a menu opened from the tray would reach into the panel it lies on.
class InsideWorkArea : public QObject {
public:
    explicit InsideWorkArea(QMenu* menu) : QObject(menu) { menu->installEventFilter(this); }

protected:
    bool eventFilter(QObject* obj, QEvent* e) override {
        if (e->type() != QEvent::Show || !obj->isWidgetType()) return false;
        auto* menu = static_cast<QWidget*>(obj);
        const QRect r = menu->geometry();
        const QRect area = ui::detail::WorkAreaOf(r);
        if (!area.isValid() || area.contains(r)) return false;
        const QPoint at(std::clamp(r.left(), area.left(), std::max(area.left(), area.right() + 1 - r.width())),
                        std::clamp(r.top(), area.top(), std::max(area.top(), area.bottom() + 1 - r.height())));
        if (at != r.topLeft()) menu->move(at);
        return false;
    }
};

void KeepInsideWorkArea(QMenu* menu) {
    if (menu->property(kInsideWorkAreaProperty).toBool()) return;
    menu->setProperty(kInsideWorkAreaProperty, true);
    new InsideWorkArea(menu);
}

}  // namespace

void SetDockMenu(Menu* menu) {
    DockState& dock = Dock();
    dock.menu = menu;
    if (!menu) {
        delete dock.icon.data();
        return;
    }
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    if (!dock.icon) {
        dock.icon = new QSystemTrayIcon(ApplicationIcon(), qApp);
        QObject::connect(dock.icon.data(), &QSystemTrayIcon::activated, [](QSystemTrayIcon::ActivationReason why) {
            if (why != QSystemTrayIcon::Trigger && why != QSystemTrayIcon::DoubleClick) return;
            if (ApplicationDelegate* d = Application::sharedApplication()->delegate())
                d->applicationShouldHandleReopen(AnyWindowShows());
        });
    }
    KeepOpenThroughDeactivation(menu->qmenu());
    KeepInsideWorkArea(menu->qmenu());
    dock.icon->setContextMenu(menu->qmenu());
    dock.icon->show();
}

Menu* DockMenu() { return Dock().menu; }

QSystemTrayIcon* DockTrayIcon() { return Dock().icon.data(); }

void SetApplicationIconImage(const Image& image) {
    if (!ui::EnsureApplication()) return;
    QApplication::setWindowIcon(image.isNull() ? QIcon() : QIcon(image.pixmap()));
    if (QSystemTrayIcon* icon = Dock().icon.data()) icon->setIcon(ApplicationIcon());
}

}  // namespace appkit
