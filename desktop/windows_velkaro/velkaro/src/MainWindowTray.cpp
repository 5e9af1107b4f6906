// The main window in the notification area and above the top screen edge: hiding to the tray and coming
// back, the slide away from a docked top edge when the mouse leaves and back when it returns, the system
// menu and its choices, the settings dialog, and the ways the program ends.
#include <chrono>
#include <initializer_list>
#include <thread>

#include "DeskRimDlg.h"
#include "MainWindowDlg.h"
#include "Presence.h"
#include "Velkaro.h"
#include "commonutil/CommonFunc.h"
#include "commonutil/commonlog/CommonLog.h"
#include "commonutil/langresmanager/LangResManager.h"
#include "velkaro_ui/desktop.h"
#include "velkaro_ui/mouse.h"
#include "velkaro_ui/screen.h"
#include "velkaro_ui/tray.h"

#include <QWidget>

using uc::model::VKClient;

namespace {
constexpr UINT kSlideUpInterval = 5;
constexpr UINT kSlideDownInterval = 20;
constexpr UINT kCursorWatchInterval = 100;
constexpr int kSlideUpSteps = 10;
constexpr int kSlideDownSteps = 4;
// The close-button action that hides to the tray; any other exits.
constexpr int32_t kCloseToTray = 1;
// The exit leaves the stop and disconnect requests this long to go out before the window closes.
constexpr auto kExitGrace = std::chrono::milliseconds(500);

bool Inside(const RECT& r, const POINT& p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

bool CursorInside(const RECT& r) {
    POINT p{0, 0};
    return ui::GetCursorPos(&p) && Inside(r, p);
}
}  // namespace

int CMainWindowDlg::SlideUpTop(int top, int step, int height) {
    // Ten equal steps of H/10; the last takes the remainder so that one row stays on the screen.
    if (step < kSlideUpSteps) return top - height / 10;
    return top + (kSlideUpSteps - 1) * (height / 10) - height;
}

int CMainWindowDlg::SlideDownTop(int top, int step, int start) {
    // start is 0 or less; the last step adds what the truncated quarters left, ending at exactly 0.
    if (step < kSlideDownSteps) return top - start / 4;
    return top + (-start) % 4 - start / 4;
}

bool CMainWindowDlg::IsDockedAtTop(RECT* rect) {
    RECT r{0, 0, 0, 0};
    GetWindowRect(&r);
    if (rect) *rect = r;
    return r.top <= 0;
}

bool CMainWindowDlg::MaySlideUp() {
    if (m_bIsFrameHided || m_bFrameShowing || m_bFrameHiding || m_bShownByTray) return false;
    // The pointer leaves the window for its own menu or dialog: sliding away would take with it the place that
    // dialog was centred on, and what the user is working with.
    return !m_menuDlg.IsWindowVisible() && !ui::IsModalOver(m_hWnd) && !ui::IsOwnedWindowShown(m_hWnd);
}

void CMainWindowDlg::Tray(bool hide) {
    VK_TRACE("CMainWindowDlg::Tray");
    wcsncpy(m_nidTray.szTip, L"Velkaro", sizeof(m_nidTray.szTip) / sizeof(wchar_t) - 1);
    // Refused quietly when the icon is there already.
    Shell_NotifyIconW(NIM_ADD, &m_nidTray);
    if (hide) {
        if (!ui::TrayIconOnDesktop(m_hWnd, m_nidTray.uID)) {
            // No tray to bring it back from: the window goes to the task bar instead of out of reach.
            VK_LOG_INFO("CMainWindowDlg::Tray", "no system tray, minimize");
            ShowWindow(SW_MINIMIZE);
            return;
        }
        ShowWindow(SW_HIDE);
        // A docked window slides up while hidden, so that it comes back in its hidden place.
        if (IsDockedAtTop(nullptr)) StartSlideUp();
    } else {
        ShowWindow(SW_RESTORE);
        ui::SetForegroundWindow(m_hWnd);
    }
}

LRESULT CMainWindowDlg::OnTrayClicked(WPARAM, LPARAM lParam) {
    switch (static_cast<UINT>(lParam)) {
    case WM_RBUTTONUP: {
        POINT p{0, 0};
        ui::GetCursorPos(&p);
        m_menuDlg.PopupAtPoint(p.x, p.y);
        break;
    }
    case WM_LBUTTONUP:
        VK_LOG_INFO("CMainWindowDlg::OnTrayClicked", "m_bIsFrameHided = " << m_bIsFrameHided);
        ComeForward();
        break;
    default:
        break;
    }
    return 0;
}

void CMainWindowDlg::ComeForward() {
    if (m_bFrameHiding) {
        // A slide up still running would end by marking the shown window hidden: it stops here, and the
        // window comes down from where it got to.
        KillTimer(TIMER_FRAME_HIDE);
        m_bFrameHiding = false;
        m_nSlideStep = 1;
        m_bIsFrameHided = true;
    }
    if (m_bIsFrameHided) {
        VK_LOG_INFO("CMainWindowDlg::OnTrayClicked", "m_bIsFrameHided = " << m_bIsFrameHided);
        m_bIsFrameHided = false;
        if (!m_bFrameShowing) {
            // No automatic hiding again before the cursor has been inside the window.
            m_bShownByTray = true;
            m_bFrameShowing = true;
            SetTimer(TIMER_FRAME_SHOW, kSlideDownInterval);
        }
    }
    Tray(false);
}

LRESULT CMainWindowDlg::OnMouseMove(WPARAM wParam, LPARAM lParam) {
    ui::TRACKMOUSEEVENT track{sizeof(ui::TRACKMOUSEEVENT), ui::TME_HOVER | ui::TME_LEAVE, m_hWnd, 1};
    m_bMouseTracking = ui::TrackMouseEvent(&track) != FALSE;
    return CSkinDialog::DefWindowProc(WM_MOUSEMOVE, wParam, lParam);
}

LRESULT CMainWindowDlg::OnMouseHover(WPARAM wParam, LPARAM lParam) {
    KillTimer(TIMER_CURSOR_WATCH);
    RECT r;
    if (IsWindowVisible() && IsDockedAtTop(&r) && CursorInside(r)) {
        m_bShownByTray = false;
        if (m_bIsFrameHided) {
            m_bIsFrameHided = false;
            if (!m_bFrameShowing) {
                m_bFrameShowing = true;
                SetTimer(TIMER_FRAME_SHOW, kSlideDownInterval);
            }
        }
    }
    return CSkinDialog::DefWindowProc(WM_MOUSEHOVER, wParam, lParam);
}

void CMainWindowDlg::StartSlideUp() {
    if (m_bFrameShowing) {
        // The two slides share their step: a slide down still running gives way.
        KillTimer(TIMER_FRAME_SHOW);
        m_bFrameShowing = false;
        m_nSlideStep = 1;
    }
    m_bFrameHiding = true;
    SetTimer(TIMER_FRAME_HIDE, kSlideUpInterval);
}

LRESULT CMainWindowDlg::OnMouseLeave(WPARAM wParam, LPARAM lParam) {
    // The watch runs on while the window's own menu or dialog holds the slide off, so it comes once they close.
    SetTimer(TIMER_CURSOR_WATCH, kCursorWatchInterval);
    RECT r;
    if (IsWindowVisible() && IsDockedAtTop(&r) && !CursorInside(r) && MaySlideUp()) {
        StartSlideUp();
    }
    return CSkinDialog::DefWindowProc(WM_MOUSELEAVE, wParam, lParam);
}

void CMainWindowDlg::OnFrameTimer(UINT_PTR id) {
    RECT r;
    const bool docked = IsDockedAtTop(&r);
    if (id == TIMER_CURSOR_WATCH) {
        if (!docked) return;
        if (CursorInside(r)) {
            m_bShownByTray = false;
        } else if (MaySlideUp()) {
            StartSlideUp();
        }
        return;
    }
    const bool up = id == TIMER_FRAME_HIDE;
    if (m_nSlideStep == 1) {
        if (up) {
            m_nSlideHeight = r.bottom - 1;
        } else {
            m_nSlideStart = r.top;
        }
    }
    const int top = up ? SlideUpTop(r.top, m_nSlideStep, m_nSlideHeight) : SlideDownTop(r.top, m_nSlideStep, m_nSlideStart);
    ui::SetWindowPos(m_hWnd, nullptr, r.left, top, 0, 0, ui::SWP_NOSIZE | ui::SWP_NOZORDER);
    if (m_nSlideStep >= (up ? kSlideUpSteps : kSlideDownSteps)) {
        if (up) {
            m_bFrameHiding = false;
            VK_LOG_INFO("CMainWindowDlg::OnTimer", "m_bIsFrameHided =" << m_bIsFrameHided);
            m_bIsFrameHided = true;
        } else {
            m_bFrameShowing = false;
        }
        m_nSlideStep = 1;
        KillTimer(id);
    } else {
        ++m_nSlideStep;
    }
    if (m_pForm) m_pForm->Repaint();
}

POINT CMainWindowDlg::CalMenuShowPonit(POINT point) {
    VK_TRACE("CMainWindowDlg::CalMenuShowPonit");
    RECT menu{0, 0, 0, 0};
    if (m_menuDlg.GetSafeHwnd()) m_menuDlg.GetWindowRect(&menu);
    const int width = menu.right - menu.left;
    const int height = menu.bottom - menu.top;
    // The work area of the window's own monitor, where the button is.
    RECT work{0, 0, 0, 0};
    ui::GetWorkAreaOfWindow(m_hWnd, &work);
    POINT out = point;
    if (work.right < point.x + width) out.x = point.x - width;
    if (work.bottom < point.y + height) out.y = point.y - height;
    return out;
}

void CMainWindowDlg::PopupSystemMenu() {
    CtrlBase* button = Ctrl(L"SettingBtn");
    if (!button) return;
    RECT b{0, 0, 0, 0};
    button->GetRect(&b);
    RECT w{0, 0, 0, 0};
    GetWindowRect(&w);
    const POINT at = CalMenuShowPonit(POINT{w.left + b.right, w.top + b.top});
    // Pressed by the keyboard (the button has it only by Tab), the menu goes on by the keyboard and gives it back.
    m_menuDlg.PopupAtPoint(at.x, at.y, button->widget()->hasFocus() ? button : nullptr);
}

LRESULT CMainWindowDlg::OnClickMenu(WPARAM wParam, LPARAM) {
    VK_TRACE("CMainWindowDlg::OnClickMenu");
    const int id = static_cast<int16_t>(wParam & 0xFFFF);
    switch (id) {
    case MENU_ID_SETTING:
        ShowSettingDlg();
        break;
    case MENU_ID_ENGLISH: {
        LangResManager* lang = LangResManager::Instance();
        lang->WriteLangCode(L"1033");
        lang->m_strCurLangCode = L"1033";
        VK_LOG_INFO("CMainWindowDlg::OnClickMenu", "LangCode=[ " << WStringToUtf8(lang->m_strCurLangCode) << "]");
        theApp.m_bRestartApp = true;
        PostMessage(WM_CLOSE, 0, 0);
        break;
    }
    case MENU_ID_EXIT:
        ExitVelkaroProgram();
        break;
    case MENU_ID_ABOUT: {
        CSarvoAboutDlg about(this);
        about.DoModal();
        break;
    }
    case MENU_ID_LOGCOLLECT:
        OnClickLogCollect();
        break;
    case MENU_ID_YELT_CONFIG:
        ShowYeltConfigDlg();
        break;
    case MENU_ID_AERO_CLOSE:
    case MENU_ID_AERO_OPEN: {
        const bool open = id == MENU_ID_AERO_OPEN;
        VK_LOG_INFO("CMainWindowDlg::OnClickMenu", (open ? "Change Menu To AeroOpen" : "Change Menu To AeroClose"));
        m_bKeepComposition = open;
        m_menuDlg.m_bAeroOpen = open;
        m_menuDlg.InitMenuItem();
        if (m_nCurStatus == SARVO_STATUS_SEND && m_pDeskRimDlg) {
            if (open) {
                m_pDeskRimDlg->SetWin7AeroOpen();
            } else {
                m_pDeskRimDlg->SetWin7AeroClose();
            }
        }
        break;
    }
    default:
        break;
    }
    return 0;
}

void CMainWindowDlg::ShowSettingDlg() {
    VK_TRACE("CMainWindowDlg::ShowSettingDlg");
    // A dialog of the main window, run modally: it stays over it and reads the stored settings at each opening.
    // Chosen again (from the tray's menu) while it is open, it only comes to the front.
    if (m_settingDlg.GetSafeHwnd()) {
        m_settingDlg.ShowWindow(SW_SHOWNORMAL);
        return;
    }
    m_settingDlg.DoModal();
}

void CMainWindowDlg::ShowYeltConfigDlg() {
    VK_TRACE("CMainWindowDlg::ShowYeltConfigDlg");
    if (m_yeltTipDlg.GetSafeHwnd()) m_yeltTipDlg.EndDialog(0);
    if (m_YeltConfigDlg.GetSafeHwnd()) m_YeltConfigDlg.EndDialog(0);
    m_YeltConfigDlg.DoModal();
    // Closed without a successful test of what was entered, none of it is kept: the server in use is the stored one
    // again (read from the setting at its next use).
    if (m_YeltConfigDlg.m_bEntriesHanded && !m_YeltConfigDlg.m_bConfigOk && m_pPresence) {
        m_pPresence->SetYeltAddress(std::wstring());
        m_pPresence->SetYeltPort(std::wstring());
    }
}


void CMainWindowDlg::OnCloseBtnClicked() {
    VK_TRACE("CMainWindowDlg::OnCloseBtnClicked");
    VKClient* client = VKClient::GetClient();
    if (client && static_cast<int32_t>(client->GetCloseButtonAction()) == kCloseToTray) {
        Tray(true);
    } else {
        ExitVelkaroProgram();
    }
}

void CMainWindowDlg::ExitVelkaroProgram() {
    VK_TRACE("CMainWindowDlg::ExitVelkaroProgram");
    for (CDialog* dialog : std::initializer_list<CDialog*>{&m_updateDlg, &m_yeltTipDlg, &m_YeltConfigDlg}) {
        if (dialog->GetSafeHwnd()) dialog->EndDialog(0);
    }
    if (m_nCurStatus == SARVO_STATUS_SEND) {
        VK_LOG_INFO("CMainWindowDlg::ExitVelkaroProgram", "stop send aux");
        if (m_pPresence) m_pPresence->StopAuxReq();
        m_mailBoxData.auxSend = 0;
        m_auxState = 0;
        m_nCurStatus = SARVO_STATUS_STOPPING;
    }
    // Nothing to end without a connection, nor when its end is under way already.
    if (m_nCurStatus != SARVO_STATUS_FREE && m_nCurStatus != SARVO_STATUS_CANCELING &&
        m_nCurStatus != SARVO_STATUS_DISCONNECTING) {
        OnStatusDisconnectBtn(0, 0);
    }
    // Blocks the main thread: the answers wait in the queue and are dropped with the window.
    std::this_thread::sleep_for(kExitGrace);
    EndDialog(IDOK);
}

void CMainWindowDlg::ExitOnSignal(int signal) {
    VK_LOG_INFO("CMainWindowDlg::ExitOnSignal", "the system asks the program to end (signal " << signal << ")");
    // A dialog running over the window keeps its own loop: every loop ends once the window's has been told to.
    const bool dialogOver = ui::IsModalOver(GetSafeHwnd());
    ExitVelkaroProgram();
    if (dialogOver) ui::PostQuitMessage(0);
}

LRESULT CMainWindowDlg::OnRestartApp(WPARAM, LPARAM) {
    theApp.m_bRestartApp = true;
    PostMessage(WM_CLOSE, 0, 0);
    return 0;
}

LRESULT CMainWindowDlg::OnCloseMsg(WPARAM, LPARAM) {
    VK_TRACE("CMainWindowDlg::OnCloseMsg");
    // The program's own restart ends the run at once. Any other close is the user's (the window manager's close
    // box, Alt+F4): it takes the road of the close button, to the tray or out with the share and the connection
    // ended. The window's own Escape and Cancel do nothing.
    if (theApp.m_bRestartApp) {
        EndDialog(IDCANCEL);
    } else {
        OnCloseBtnClicked();
    }
    return 0;
}
