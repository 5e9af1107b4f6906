// The sharing frame: the band, keep-awake and the slide-show watch.
#include "DeskRimDlg.h"

#include <cstring>

#include "MainWindowMessage.h"
#include "Velkaro.h"
#include "commonutil/commonlog/CommonLog.h"
#include "velkaro_ui/awake.h"
#include "velkaro_ui/desktop.h"
#include "velkaro_ui/foreground.h"

int m_isPPTFullScreen = 0;

BEGIN_MESSAGE_MAP(CDeskRimDlg, CDialog)
ON_MESSAGE(WM_DISPLAYCHANGE, OnDisplayChange)
END_MESSAGE_MAP()

CDeskRimDlg::CDeskRimDlg(CWnd* owner) : CDialog(IDD, nullptr), m_pOwner(owner), m_brush(FRAME_COLOUR) {}

CDeskRimDlg::~CDeskRimDlg() {
    // The window goes first, with the hold and the watch (OnDestroy).
    DestroyWindow();
}

int CDeskRimDlg::OnCreate(LPCREATESTRUCT cs) {
    if (CDialog::OnCreate(cs) == -1) return -1;
    // Only the user sees the frame: clicks go through it, it never takes the keyboard, and the terminal is sent
    // the screen without it.
    ModifyStyleEx(m_hWnd, 0, WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_TRANSPARENT);
    SetWindowDisplayAffinity(m_hWnd, WDA_EXCLUDEFROMCAPTURE);
    Place();
    ShowWindow(SW_SHOW);
    SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED | ES_AWAYMODE_REQUIRED);
    if (m_nPPTTimer == 0) {
        VK_LOG_INFO("CDeskRimDlg::OnCreate", "start ppt check timer ");
        m_nPPTTimer = SetTimer(TIMER_PPT_CHECK, PPT_CHECK_MS);
    }
    return 0;
}

void CDeskRimDlg::Place() {
    // The desktop window's rectangle is the primary screen, which the share sends: on X11 it need not start at the
    // screen's corner, another monitor may lie left of or above it.
    RECT rc{0, 0, 0, 0};
    if (!ui::GetWindowRect(GetDesktopWindow(), &rc)) {
        // The band is then empty and nothing shows; the share goes on, so the hold and the watch still run.
        VK_LOG_ERROR("CDeskRimDlg::Place", "the primary screen has no size: no frame is drawn");
    }
    const int width = rc.right - rc.left, height = rc.bottom - rc.top;
    // The region first: the window never shows more than the band, not even while it appears.
    HRGN band = CreateRectRgn(0, 0, width, height);
    HRGN inside = CreateRectRgn(FRAME_WIDTH, FRAME_WIDTH, width - FRAME_WIDTH, height - FRAME_WIDTH);
    CombineRgn(band, band, inside, RGN_DIFF);
    DeleteRgn(inside);
    SetWindowRgn(m_hWnd, band, TRUE);
    OnPaint();
    // Windows 10 keeps the frame below other windows; elsewhere it stays above them.
    const HWND order = g_nSystemVersion == 10 ? HWND_NOTOPMOST : HWND_TOPMOST;
    SetWindowPos(m_hWnd, order, rc.left, rc.top, width, height, SWP_SHOWWINDOW | SWP_NOACTIVATE);
}

LRESULT CDeskRimDlg::OnDisplayChange(WPARAM, LPARAM) {
    // Another primary screen, or the same one moved or resized: the share follows it, and so does the frame.
    VK_LOG_INFO("CDeskRimDlg::OnDisplayChange", "the screens changed: the frame goes round the primary one");
    Place();
    return 0;
}

void CDeskRimDlg::OnPaint() { FillWindow(m_hWnd, m_brush); }

void CDeskRimDlg::PostFullScreen(WPARAM on) {
    CWnd* to = m_pOwner != nullptr ? m_pOwner : GetAppMainWnd();
    if (to != nullptr) to->PostMessage(WM_MAIN_PPT_FULLSCREEN, on, 0);
}

void CDeskRimDlg::OnTimer(UINT_PTR id) {
    if (id == m_nPPTTimer && m_nPPTTimer != 0) {
        char name[128] = {0};
        // No foreground window, or none with a class, counts as another window.
        const bool show = GetForegroundClassNameA(name, sizeof name) > 0 && std::strcmp(name, SLIDE_SHOW_CLASS) == 0;
        if (show && m_isPPTFullScreen == 0) {
            PostFullScreen(1);
            m_isPPTFullScreen = 1;
            VK_LOG_INFO("CDeskRimDlg::OnTimer",
                        "PowerPoint has full srceen, at timer!  m_isPPTFullScreen = " << m_isPPTFullScreen);
        } else if (!show && m_isPPTFullScreen == 1) {
            m_isPPTFullScreen = 0;
            PostFullScreen(0);
            VK_LOG_INFO("CDeskRimDlg::OnTimer",
                        "PowerPoint has cancle full srceen, m_isPPTFullScreen = " << m_isPPTFullScreen);
        }
    }
    CDialog::OnTimer(id);
}

void CDeskRimDlg::OnDestroy() {
    SetThreadExecutionState(ES_CONTINUOUS);
    if (m_nPPTTimer != 0) {
        KillTimer(m_nPPTTimer);
        VK_LOG_INFO("CDeskRimDlg::OnDestroy", "kill ppt check timer ");
        m_nPPTTimer = 0;
    }
    if (m_isPPTFullScreen == 1) {
        m_isPPTFullScreen = 0;
        PostFullScreen(0);
        VK_LOG_INFO("CDeskRimDlg::OnDestroy", "PowerPoint has cancle full srceen, Becuse screenshare cancle");
    }
    CDialog::OnDestroy();
}

void CDeskRimDlg::SetWin7AeroOpen() {
    VK_TRACE("CDeskRimDlg::SetWin7AeroOpen");
    if (g_nSystemVersion != 7) {
        VK_LOG_INFO("CDeskRimDlg::SetWin7AeroOpen",
                    "Not Win7 , So Return; current System Type Is :" << g_nSystemVersion);
        return;
    }
    theApp.SetWin7AeroOpen(1);
}

void CDeskRimDlg::SetWin7AeroClose() {
    VK_TRACE("CDeskRimDlg::SetWin7AeroClose");
    if (g_nSystemVersion != 7) {
        VK_LOG_INFO("CDeskRimDlg::SetWin7AeroClose",
                    "Not Win7 , So Return; current System Type Is :" << g_nSystemVersion);
        return;
    }
    theApp.SetWin7AeroOpen(0);
}
