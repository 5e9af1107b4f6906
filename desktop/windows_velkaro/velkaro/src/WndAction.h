#pragma once
// Stand-in, filled in by the window-animation flow: the part of a window's moving, sliding and fading that
// the system menu needs, which is its settings and the step messages it hands on. No tween is created or
// started, so every step handler has nothing to act on.
#include "VelkaroUi.h"

// The tweens' step and end messages: wParam the step's value (or the tween at the end), lParam the tween.
constexpr UINT WM_TWEEN_MOVE_STEP = 0x5A2;
constexpr UINT WM_TWEEN_FADE_STEP = 0x5A3;
constexpr UINT WM_TWEEN_MOVE_END = 0x5A4;
constexpr UINT WM_TWEEN_FADE_END = 0x5A5;

class CWndAction {
public:
    // Directions 1 to 4 (0: none); state 1 shown, 3 hidden.
    CWndAction(int moveDirection, int slideDirection, int slideDistance, int state, int reserved, int stepCount)
        : m_nMoveDirection(moveDirection),
          m_nSlideDirection(slideDirection),
          m_nSlideDistance(slideDistance),
          m_nState(state),
          m_nReserved(reserved),
          m_nStepCount(stepCount) {}
    virtual ~CWndAction() = default;

    virtual void OnMoveStep(WPARAM, LPARAM) {}
    virtual void OnFadeStep(WPARAM, LPARAM) {}
    virtual void OnMoveEnd(WPARAM, LPARAM) {}
    virtual void OnFadeEnd(WPARAM, LPARAM) {}

    void SetFadeEnabled(bool enabled) { m_bFadeEnabled = enabled; }
    bool IsFadeEnabled() const { return m_bFadeEnabled; }
    void SetMoveDirection(int direction) { m_nMoveDirection = direction; }
    int GetMoveDirection() const { return m_nMoveDirection; }
    void SetWindow(CWnd* wnd) { m_pWnd = wnd; }
    CWnd* GetWindow() const { return m_pWnd; }

    virtual CtrlBase* GetFrameControl() = 0;
    virtual IDUIControl* GetSkinWindow() = 0;
    virtual void InitAction() = 0;

    // Shows or hides the target window and records the state.
    void Show(int command) {
        if (!m_pWnd) return;
        m_pWnd->ShowWindow(command);
        m_nState = m_pWnd->IsWindowVisible() ? 1 : 3;
    }
    int GetState() const { return m_nState; }

protected:
    CWnd* m_pWnd = nullptr;
    bool m_bFadeEnabled = false;
    int m_nMoveDirection;
    int m_nSlideDirection;
    int m_nSlideDistance;
    int m_nState;
    int m_nReserved;
    int m_nStepCount;
};
