// The main window's place: where it comes up (where the user left it, else the middle of the screen), its move by
// the title bar, and the place kept for the next start in the user's data folder.
// Before Qt's headers, which define words the service component's signal header uses.
#include "MainWindowDlg.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "brinx/base/base_func.h"
#include "commonutil/commonlog/CommonLog.h"
#include "private_profile/private_profile.h"
#include "privatefiles/private_files.h"
#include "velkaro_ui/mouse.h"
#include "velkaro_ui/screen.h"

namespace {

constexpr const char* kPlaceFile = "MainWindow.ini";
constexpr const char* kPlaceSection = "PLACE";

std::string PlaceFile() {
    const brinx::String support = brinx::getApplicationSupportPath();
    return support.empty() ? std::string() : support.str() + "/" + kPlaceFile;
}

bool ReadNumber(const std::string& file, const char* key, int* out) {
    char text[32] = {};
    GetPrivateProfileStringA(kPlaceSection, key, "", text, sizeof text, file.c_str());
    if (text[0] == '\0') return false;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < -100000 || value > 100000) return false;
    *out = static_cast<int>(value);
    return true;
}

}  // namespace

void CMainWindowDlg::PlaceAtStart() {
    QWidget* w = GetWidget();
    if (!w) return;
    int x = 0, y = 0;
    const std::string file = PlaceFile();
    // A window docked at the top edge was left there by the user: it comes back there (top 0).
    if (!file.empty() && ReadNumber(file, "x", &x) && ReadNumber(file, "y", &y) && ui::TitleBarReachable(x, std::max(0, y), w->width())) {
        w->move(x, std::max(0, y));
        return;
    }
    // Never at the top edge by itself, where it would count as docked and slide away.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // A window as tall as the screen (its form scrolls there) gives up a row for that.
        if (w->height() >= area.height() && area.height() > 1) w->setFixedHeight(area.height() - 1);
        w->move(area.left() + std::max(0, (area.width() - w->width()) / 2),
                area.top() + std::max(1, (area.height() - w->height()) / 2));
    }
}

void CMainWindowDlg::SavePlace() {
    QWidget* w = GetWidget();
    const std::string file = PlaceFile();
    if (!w || file.empty()) return;
    const QRect r = w->frameGeometry();
    // Slid up (or on its way) it is kept where it rests when down: docked at the top edge.
    const int top = r.top() <= 0 || m_bIsFrameHided || m_bFrameHiding || m_bFrameShowing ? 0 : r.top();
    privatefiles::MakeFoldersOf(file);
    if (WritePrivateProfileStringA(kPlaceSection, "x", std::to_string(r.left()).c_str(), file.c_str()) == 0 ||
        WritePrivateProfileStringA(kPlaceSection, "y", std::to_string(top).c_str(), file.c_str()) == 0) {
        VK_LOG_INFO("CMainWindowDlg::SavePlace", "the window's place could not be kept in " << file);
    }
}

void CMainWindowDlg::EnableTitleDrag() {
    // The frame's drag, with the main window's own end: the place is kept, a top edge reached docks it.
    if (QWidget* title = TitleBar()) ui::MoveWindowByDragging(title, [this] { OnTitleDragEnded(); });
}

void CMainWindowDlg::OnTitleDragEnded() {
    QWidget* w = GetWidget();
    if (!w) return;
    // Pushed above the top edge, it docks there, as its slides expect a docked window's top at 0.
    if (w->frameGeometry().top() < 0) w->move(w->frameGeometry().left(), 0);
    SavePlace();
}
