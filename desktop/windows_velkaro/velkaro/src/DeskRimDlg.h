#pragma once
// The frame drawn while the screen is shared: a 3-pixel band along the edges of the primary screen (the one the
// share sends, followed as the screens change), in a window of its own that takes no focus, no click and no
// taskbar entry, and is left out of the pictures the terminal is sent. While it exists it keeps the computer and its display awake, and once a second it checks
// whether a slide show runs full screen, telling its owner (WM_MAIN_PPT_FULLSCREEN) when that starts and ends.
#include "VelkaroUi.h"
#include "velkaro_ui/screen.h"

// 1 while a full-screen slide show has been reported to the main window. Process-wide: it outlives each
// frame, so a show still running when the next share starts is reported again only after it ended.
extern int m_isPPTFullScreen;

class CDeskRimDlg : public CDialog {
public:
    enum { IDD = 251 };
    // The timer of the slide-show watch, and its period.
    static constexpr UINT_PTR TIMER_PPT_CHECK = 2;
    static constexpr UINT PPT_CHECK_MS = 1000;
    // The class of a slide show's full-screen window.
    static constexpr const char* SLIDE_SHOW_CLASS = "screenClass";
    static constexpr COLORREF FRAME_COLOUR = RGB(243, 159, 59);
    static constexpr int FRAME_WIDTH = 3;

    // owner receives the slide-show messages; the window itself has no parent (it lies over the desktop).
    explicit CDeskRimDlg(CWnd* owner = nullptr);
    ~CDeskRimDlg() override;
    const char* GetRuntimeClassName() const override { return "CDeskRimDlg"; }

    // Desktop composition on and off, which only Windows 7 switches; elsewhere they only log.
    void SetWin7AeroOpen();
    void SetWin7AeroClose();

    // The slide-show timer's id while it runs, else 0.
    UINT_PTR m_nPPTTimer = 0;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnTimer(UINT_PTR id) override;
    void OnDestroy() override;
    // The band's colour: the layer paints the whole client area with it from now on.
    void OnPaint();
    // WM_DISPLAYCHANGE: placed round the primary screen again.
    LRESULT OnDisplayChange(WPARAM wParam, LPARAM lParam);

private:
    // Round the primary screen: its place, its size and the band's region.
    void Place();

    void PostFullScreen(WPARAM on);

    CWnd* m_pOwner;
    COLORREF m_brush;

    DECLARE_MESSAGE_MAP()
};
