// The notification-area icons: a record per icon, shown by a QSystemTrayIcon where the desktop has a tray.
#include "velkaro_ui/tray.h"

#include <atomic>
#include <cwchar>
#include <map>
#include <mutex>
#include <utility>

#include <QApplication>
#include <QStyle>
#include <QSystemTrayIcon>

#include "internal.h"
#include "velkaro_ui/window.h"

namespace ui {

namespace {

using Key = std::pair<uintptr_t, UINT>;

// The record changes under g_mutex on the calling thread and shown follows later on the GUI
// thread, so the desktop can lag behind the record for a moment.
struct Icon {
    TrayIconRecord record;
    QSystemTrayIcon* shown = nullptr;  // GUI thread only; null without a system tray
};

// Guards the icons and the history together. It is not recursive, so Shell_NotifyIconW lets go of
// it before RunOnGuiThread, whose task locks it again; holding it there would deadlock.
std::mutex g_mutex;
std::map<Key, Icon>& icons() {
    static auto* m = new std::map<Key, Icon>();  // lives as long as the process, as the window table does
    return *m;
}
// Holds accepted operations only, as a refused call returns before its push_back; it grows until
// ClearTrayHistory.
std::vector<TrayOperation>& history() {
    static auto* h = new std::vector<TrayOperation>();
    return *h;
}

Key keyOf(HWND hwnd, UINT id) { return {reinterpret_cast<uintptr_t>(hwnd), id}; }

// Below zero the real desktop is asked, 1 answers yes and 0 answers no. It steers
// TrayIconOnDesktop alone; show() still goes by the real tray.
std::atomic<int> g_desktopTray{-1};

// Takes the fields the flags name from the caller's record.
void apply(TrayIconRecord& r, const NOTIFYICONDATAW& d) {
    // Flags add up over calls: an icon added with NIF_MESSAGE and later modified with NIF_TIP
    // alone keeps its callback message.
    r.flags |= d.uFlags & (NIF_MESSAGE | NIF_ICON | NIF_TIP);
    if (d.uFlags & NIF_MESSAGE) r.callbackMessage = d.uCallbackMessage;
    if (d.uFlags & NIF_ICON) r.icon = d.hIcon;
    // The bound stops one short of the array's end, so a tip without a terminator is cut there
    // instead of read past.
    if (d.uFlags & NIF_TIP) r.tip.assign(d.szTip, wcsnlen(d.szTip, sizeof d.szTip / sizeof d.szTip[0] - 1));
}

// The mouse messages one activation produces, in the order the mouse produces them.
struct ActivationMessages {
    TrayActivation how;
    UINT messages[2];
};
constexpr ActivationMessages kActivations[] = {
    {TrayActivation::Click, {WM_LBUTTONDOWN, WM_LBUTTONUP}},
    {TrayActivation::DoubleClick, {WM_LBUTTONDBLCLK, WM_LBUTTONUP}},
    {TrayActivation::Context, {WM_RBUTTONDOWN, WM_RBUTTONUP}},
    {TrayActivation::MiddleClick, {WM_MBUTTONDOWN, WM_MBUTTONUP}},
};

bool activationOf(QSystemTrayIcon::ActivationReason reason, TrayActivation* how) {
    switch (reason) {
        case QSystemTrayIcon::Trigger: *how = TrayActivation::Click; return true;
        case QSystemTrayIcon::DoubleClick: *how = TrayActivation::DoubleClick; return true;
        case QSystemTrayIcon::Context: *how = TrayActivation::Context; return true;
        case QSystemTrayIcon::MiddleClick: *how = TrayActivation::MiddleClick; return true;
        default: return false;
    }
}

// Brings the desktop's icon in line with the record (GUI thread). Without a tray the record is all there is.
void show(const Key& key) {
    QSystemTrayIcon* shown = nullptr;
    std::wstring tip;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = icons().find(key);
        // Another thread may have deleted the icon between the change to the record and this run.
        if (it == icons().end()) return;
        if (!it->second.shown) {
            // shown stays null here, so a later NIM_MODIFY tries again and can find a tray that
            // has appeared since.
            if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
            it->second.shown = new QSystemTrayIcon();
            HWND hwnd = reinterpret_cast<HWND>(key.first);
            UINT id = key.second;
            // Captures the window and id, not the map entry: an activation looks the icon up anew
            // and finds nothing once it is deleted.
            QObject::connect(it->second.shown, &QSystemTrayIcon::activated, [hwnd, id](QSystemTrayIcon::ActivationReason r) {
                TrayActivation how;
                if (activationOf(r, &how)) ActivateTrayIcon(hwnd, id, how);
            });
        }
        shown = it->second.shown;
        tip = it->second.record.tip;
    }
    // The lock is free from here on. The pointer stays valid because Shell_NotifyIconW deletes
    // icons on this same thread.
    QIcon picture = QApplication::windowIcon();
    if (picture.isNull()) picture = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
    shown->setIcon(picture);
    shown->setToolTip(QString::fromStdWString(tip));
    shown->show();
}

}  // namespace

// Changes the record first, then the desktop. TRUE means the record was accepted, also where no
// tray shows it.
BOOL Shell_NotifyIconW(DWORD message, NOTIFYICONDATAW* data) {
    if (!data) return FALSE;
    Key key = keyOf(data->hWnd, data->uID);
    QSystemTrayIcon* removed = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = icons().find(key);
        switch (message) {
            case NIM_ADD: {
                // FromHandle takes the window table's lock while g_mutex is held, so code holding
                // the table's lock must not call in here.
                if (it != icons().end() || !FromHandle(data->hWnd)) return FALSE;
                Icon& icon = icons()[key];
                icon.record = TrayIconRecord{data->hWnd, data->uID, 0, 0, nullptr, {}};
                apply(icon.record, *data);
                history().push_back({message, icon.record});
                break;
            }
            case NIM_MODIFY:
                if (it == icons().end()) return FALSE;
                apply(it->second.record, *data);
                history().push_back({message, it->second.record});
                break;
            case NIM_DELETE:
                if (it == icons().end()) return FALSE;
                history().push_back({message, it->second.record});
                removed = it->second.shown;
                icons().erase(it);
                break;
            default:
                return FALSE;
        }
    }
    // Waits for the task, which is why it can capture locals by reference. Deleting a null removed
    // does nothing.
    detail::RunOnGuiThread([&] {
        if (message == NIM_DELETE) {
            delete removed;
        } else {
            show(key);
        }
    });
    return TRUE;
}

bool TrayIconOnDesktop(HWND hwnd, UINT id) {
    if (!FindTrayIcon(hwnd, id, nullptr)) return false;
    const int forced = g_desktopTray.load();
    if (forced >= 0) return forced == 1;
    bool shown = false;
    detail::RunOnGuiThread([&] {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = icons().find(keyOf(hwnd, id));
        shown = it != icons().end() && it->second.shown && QSystemTrayIcon::isSystemTrayAvailable();
    });
    return shown;
}

void SetDesktopTrayForTesting(int present) { g_desktopTray = present; }

std::vector<TrayOperation> TrayHistory() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return history();
}

void ClearTrayHistory() {
    std::lock_guard<std::mutex> lock(g_mutex);
    history().clear();
}

bool FindTrayIcon(HWND hwnd, UINT id, TrayIconRecord* out) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = icons().find(keyOf(hwnd, id));
    if (it == icons().end()) return false;
    if (out) *out = it->second.record;
    return true;
}

// True means the icon exists, even when nothing is posted. It works on a copy of the record, so
// g_mutex is free while posting.
bool ActivateTrayIcon(HWND hwnd, UINT id, TrayActivation how) {
    TrayIconRecord r;
    if (!FindTrayIcon(hwnd, id, &r)) return false;
    // Without NIF_MESSAGE the window asked for no callback.
    if (!(r.flags & NIF_MESSAGE)) return true;
    for (const auto& a : kActivations) {
        if (a.how != how) continue;
        // The id travels in wParam and the mouse message in lParam: DoubleClick posts
        // WM_LBUTTONDBLCLK, then WM_LBUTTONUP. Posting lets the handler remove the icon without
        // deleting it inside its own activated signal.
        for (UINT m : a.messages) PostMessage(hwnd, r.callbackMessage, id, static_cast<LPARAM>(m));
    }
    return true;
}

}  // namespace ui
