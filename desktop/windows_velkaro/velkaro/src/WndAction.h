#pragma once
// A window action: turns the step messages of its tweens into a window whose skin frame moves in or out,
// that slides along the screen or that fades. Its owner (a window deriving from it) routes the WM_TWEEN_*
// messages to the step and end operations and supplies the frame control and the skin window.
//
// Directions: 1 and 2 horizontal (1 towards larger x), 3 and 4 vertical (3 towards larger y).
// Threads: GUI thread only.
#include <vector>

#include "TweenCls.h"
#include "VelkaroUi.h"

class CWndAction {
public:
    CWndAction() = default;
    // Stops its tweens and frees them.
    virtual ~CWndAction();
    CWndAction(const CWndAction&) = delete;
    CWndAction& operator=(const CWndAction&) = delete;

    // Step and end messages; a tween other than the current one of its kind changes nothing (its end
    // message still frees it).
    virtual void OnMoveStep(int value, CTweenCls* tween);
    virtual void OnFadeStep(int alpha, CTweenCls* tween);
    virtual void OnMoveEnd(CTweenCls* tween);
    virtual void OnFadeEnd(CTweenCls* tween);
    virtual void OnSlideStep(int position, CTweenCls* tween);
    virtual void OnSlideEnd(CTweenCls* tween);

    virtual void SetFadeEnabled(bool enabled);
    virtual bool IsFadeEnabled() const { return m_bFadeEnabled; }
    virtual void SetAlpha(int alpha);
    virtual int GetAlpha();
    virtual void SetMoveDirection(int direction) { m_nMoveDirection = direction; }
    virtual int GetMoveDirection() const { return m_nMoveDirection; }
    virtual void SetSlideDirection(int direction) { m_nSlideDirection = direction; }
    virtual int GetSlideDirection() const { return m_nSlideDirection; }

    // With slide outward set, moves the window by the slide distance in the slide direction.
    virtual void OffsetForSlide();
    virtual void InitSlideTween(CTweenCls* tween);
    // A new tween of that kind for the target window, which becomes the current one of its kind (a running
    // earlier one is stopped and kept until its end message or the action's end). The action owns it.
    virtual CTweenCls* CreateFadeTween();
    virtual CTweenCls* CreateMoveTween();
    virtual CTweenCls* CreateSlideTween();
    // Places the frame one full size off its place in the move direction (first: the height, second: the
    // width).
    virtual void PrepareMove(int first, int second);
    virtual void InitMoveTween(CTweenCls* tween);

    virtual void SetWindow(HWND window) { m_hTargetWnd = window; }
    virtual HWND GetWindow() const { return m_hTargetWnd; }
    // Supplied by the owner: the control the move animates, the window whose transparency fades.
    virtual CtrlBase* GetFrameControl() = 0;
    virtual HWND GetSkinWindow() = 0;
    virtual void InitAction() = 0;

    // Shows or hides the target window; the state (and, with fading, the alpha) follows.
    virtual void Show(int command);

    // Routes a WM_TWEEN_* message to its operation; false for any other message.
    bool HandleTweenMessage(UINT message, WPARAM wParam, LPARAM lParam);

    int GetState() const { return m_nState; }

    bool m_bKeepShownWhenTransparent = false;
    bool m_bKeepPosition = false;
    bool m_bSlideOutward = false;
    int m_nSlideDistance = 0;
    int m_nStepCount = 0;

protected:
    HWND m_hTargetWnd = nullptr;
    bool m_bFadeEnabled = false;
    CTweenCls* m_pFadeTween = nullptr;
    int m_nMoveDirection = 0;
    CTweenCls* m_pMoveTween = nullptr;
    int m_nSlideDirection = 0;
    CTweenCls* m_pSlideTween = nullptr;
    // 1 shown, 3 hidden.
    int m_nState = 3;

private:
    CTweenCls* Replace(CTweenCls*& current, CTweenCls* fresh);
    void End(CTweenCls*& current, CTweenCls* tween);
    void Hide();
    // Tweens replaced while they ran: kept until their end message so that a queued message never names a
    // freed (or reused) address.
    std::vector<CTweenCls*> m_retired;
};
