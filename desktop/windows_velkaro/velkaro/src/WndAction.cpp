/*
 * Moves the skin frame, fades the skin window and slides the target window, driven by the messages
 * that tweens post. A Create method makes the tween and the Init methods here give a move or slide
 * its path; once started, its steps come back through HandleTweenMessage. Each kind has one
 * current tween, and steps from another one are ignored. Tweens belong to this object: an end
 * message frees them, or else the destructor does.
 */
#include "WndAction.h"

#include <algorithm>
#include <cstdlib>

namespace {
// Directions 1 and 2 run along x, 3 and 4 along y; for other values both tests are false.
bool Horizontal(int direction) { return direction == 1 || direction == 2; }
bool Vertical(int direction) { return direction == 3 || direction == 4; }
}  // namespace

CWndAction::~CWndAction() {
    for (CTweenCls* tween : {m_pFadeTween, m_pMoveTween, m_pSlideTween}) {
        if (tween) tween->Stop();
    }
    delete m_pFadeTween;
    delete m_pMoveTween;
    delete m_pSlideTween;
    for (CTweenCls* tween : m_retired) delete tween;
}

void CWndAction::OnMoveStep(int value, CTweenCls* tween) {
    // Steps of a replaced tween may still be queued; the pointer is only compared, so they are
    // dropped without touching the tween.
    if (tween == nullptr || tween != m_pMoveTween) return;
    CtrlBase* frame = GetFrameControl();
    if (frame == nullptr) return;
    SkinTransform* t = frame->GetTransform();
    if (t == nullptr) return;
    bool end = false;
    if (Vertical(m_nMoveDirection)) {
        t->offsetY = value;
        // A frame shifted by its whole height has left the view: with height 200, the step with
        // value 200 or -200 hides the window, unless the position is to be kept.
        end = !m_bKeepPosition && std::abs(value) == t->height;
    } else {
        t->offsetX = value;
        end = !m_bKeepPosition && std::abs(value) == t->width;
    }
    frame->ApplyTransform();
    if (CWnd* skin = ::ui::FromHandle(GetSkinWindow())) {
        skin->Invalidate();
    } else {
        frame->Repaint();
    }
    if (end) Hide();
}

void CWndAction::OnFadeStep(int alpha, CTweenCls* tween) {
    if (tween == nullptr || tween != m_pFadeTween) return;
    SetAlpha(alpha);
    // This applies to any step with alpha 0, the first of a fade as well as the last.
    if (alpha == 0 && !m_bKeepShownWhenTransparent) Hide();
}

void CWndAction::OnMoveEnd(CTweenCls* tween) { End(m_pMoveTween, tween); }
void CWndAction::OnFadeEnd(CTweenCls* tween) { End(m_pFadeTween, tween); }
void CWndAction::OnSlideEnd(CTweenCls* tween) { End(m_pSlideTween, tween); }

void CWndAction::OnSlideStep(int position, CTweenCls* tween) {
    if (tween == nullptr || tween != m_pSlideTween) return;
    CWnd* wnd = ::ui::FromHandle(m_hTargetWnd);
    if (wnd == nullptr) return;
    // The rectangle is read afresh at each step, so the size and the other coordinate stay as they
    // are at that moment.
    RECT r{};
    wnd->GetWindowRect(&r);
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    if (Horizontal(m_nSlideDirection)) {
        wnd->MoveWindow(position, r.top, width, height);
    } else if (Vertical(m_nSlideDirection)) {
        wnd->MoveWindow(r.left, position, width, height);
    }
}

void CWndAction::SetFadeEnabled(bool enabled) {
    m_bFadeEnabled = enabled;
    // Takes effect at once: enabling makes the skin window fully transparent, disabling makes it
    // opaque.
    SetAlpha(enabled ? 0 : 255);
}

void CWndAction::SetAlpha(int alpha) { ::ui::SetSkinWindowAlpha(GetSkinWindow(), alpha); }

int CWndAction::GetAlpha() { return ::ui::GetSkinWindowAlpha(GetSkinWindow()); }

// Shifts the window away from its place so that an outward slide can bring it back. It has to run
// before InitSlideTween, which takes the shifted position as its start. With direction 1, distance
// 100 and left edge 500, the window jumps to 600 and the slide returns it to 500.
void CWndAction::OffsetForSlide() {
    if (!m_bSlideOutward) return;
    CWnd* wnd = ::ui::FromHandle(m_hTargetWnd);
    if (wnd == nullptr) return;
    RECT r{};
    wnd->GetWindowRect(&r);
    int dx = 0;
    int dy = 0;
    switch (m_nSlideDirection) {
        case 1:
            dx = m_nSlideDistance;
            break;
        case 2:
            dx = -m_nSlideDistance;
            break;
        case 3:
            dy = m_nSlideDistance;
            break;
        case 4:
            dy = -m_nSlideDistance;
            break;
        default:
            return;
    }
    wnd->MoveWindow(r.left + dx, r.top + dy, r.right - r.left, r.bottom - r.top);
}

void CWndAction::InitSlideTween(CTweenCls* tween) {
    if (tween == nullptr) return;
    int start = 0;
    int change = 0;
    RECT r{};
    if (CWnd* wnd = ::ui::FromHandle(m_hTargetWnd)) wnd->GetWindowRect(&r);
    if (Horizontal(m_nSlideDirection) || Vertical(m_nSlideDirection)) {
        start = Horizontal(m_nSlideDirection) ? r.left : r.top;
        const bool towardsLarger = m_nSlideDirection == 1 || m_nSlideDirection == 3;
        change = towardsLarger ? -m_nSlideDistance : m_nSlideDistance;
        // Without the outward flag the slide leaves from the present place: direction 1 and
        // distance 100 take a left edge of 500 to 600.
        if (!m_bSlideOutward) change = -change;
    }
    // Steps 0 to m_nStepCount are both included, so a full run posts m_nStepCount + 1 values. With
    // an unknown direction the tween still runs and ends, but OnSlideStep moves nothing.
    tween->Init(0, start, change, m_nStepCount, 10);
}

CTweenCls* CWndAction::Replace(CTweenCls*& current, CTweenCls* fresh) {
    if (current) {
        current->Stop();
        // Kept rather than deleted, because its messages may still be queued: while it exists, no
        // new tween can get its address and be mistaken for it. If it was stopped before its end
        // message, it stays here until the destructor.
        m_retired.push_back(current);
    }
    fresh->SetWindow(m_hTargetWnd);
    current = fresh;
    return fresh;
}

CTweenCls* CWndAction::CreateFadeTween() { return Replace(m_pFadeTween, new WndFadeInOutTweenCls); }
CTweenCls* CWndAction::CreateMoveTween() { return Replace(m_pMoveTween, new WndMoveTweenCls); }
CTweenCls* CWndAction::CreateSlideTween() { return Replace(m_pSlideTween, new WndSlideTweenCls); }

// Places the frame one full height (first) or width (second) off its resting place. Direction 4
// with first = 200 gives offsetY -200; InitMoveTween then brings it back to 0 if the position is
// kept.
void CWndAction::PrepareMove(int first, int second) {
    CtrlBase* frame = GetFrameControl();
    if (frame == nullptr) return;
    frame->ResetTransform();
    SkinTransform* t = frame->GetTransform();
    t->height = first;
    t->width = second;
    switch (m_nMoveDirection) {
        case 1:
            t->offsetX = second;
            break;
        case 2:
            t->offsetX = -second;
            break;
        case 3:
            t->offsetY = first;
            break;
        case 4:
            t->offsetY = -first;
            break;
        default:
            break;
    }
    frame->ApplyTransform();
}

void CWndAction::InitMoveTween(CTweenCls* tween) {
    CtrlBase* frame = GetFrameControl();
    if (tween == nullptr || frame == nullptr) return;
    const SkinTransform* t = frame->GetTransform();
    const bool vertical = Vertical(m_nMoveDirection);
    const int offset = vertical ? t->offsetY : t->offsetX;
    const int size = vertical ? t->height : t->width;
    int change = -offset;
    if (!m_bKeepPosition) {
        const bool towardsLarger = m_nMoveDirection == 1 || m_nMoveDirection == 3;
        // Subtracting the present offset lets a move begin midway and still end at the full size.
        // Direction 2, width 300 and offset -120 give a change of -180, ending at -300, the value
        // on which OnMoveStep hides the window.
        change = (towardsLarger ? size : -size) - offset;
    }
    tween->Init(0, offset, change, m_nStepCount, 10);
}

void CWndAction::Show(int command) {
    CWnd* wnd = ::ui::FromHandle(m_hTargetWnd);
    if (wnd) wnd->ShowWindow(command);
    // The state follows what the window really is after the command, so a hiding command or a
    // missing window gives state 3.
    if (wnd && wnd->IsWindowVisible()) {
        if (m_bFadeEnabled) SetAlpha(255);
        m_nState = 1;
    } else {
        if (m_bFadeEnabled) SetAlpha(0);
        m_nState = 3;
    }
}

// True means the message was a tween's, even if its tween was no longer current and nothing was
// done; false leaves the message to the caller.
bool CWndAction::HandleTweenMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_TWEEN_MOVE_STEP:
            OnMoveStep(CTweenCls::StepValue(wParam), reinterpret_cast<CTweenCls*>(lParam));
            return true;
        case WM_TWEEN_FADE_STEP:
            OnFadeStep(CTweenCls::StepValue(wParam), reinterpret_cast<CTweenCls*>(lParam));
            return true;
        case WM_TWEEN_SLIDE_STEP:
            OnSlideStep(CTweenCls::StepValue(wParam), reinterpret_cast<CTweenCls*>(lParam));
            return true;
        case WM_TWEEN_MOVE_END:
            OnMoveEnd(reinterpret_cast<CTweenCls*>(wParam));
            return true;
        case WM_TWEEN_FADE_END:
            OnFadeEnd(reinterpret_cast<CTweenCls*>(wParam));
            return true;
        case WM_TWEEN_SLIDE_END:
            OnSlideEnd(reinterpret_cast<CTweenCls*>(wParam));
            return true;
        default:
            return false;
    }
}

void CWndAction::End(CTweenCls*& current, CTweenCls* tween) {
    if (tween == nullptr) return;
    if (tween == current) {
        // Cleared before the delete, so the member never points to a freed tween. The worker posts
        // its end message just before leaving its loop, and the tween's destructor joins it.
        current = nullptr;
        delete tween;
        return;
    }
    // Only a tween this action made is freed: an end message can name nothing else.
    auto it = std::find(m_retired.begin(), m_retired.end(), tween);
    if (it == m_retired.end()) return;
    m_retired.erase(it);
    delete tween;
}

void CWndAction::Hide() {
    if (CWnd* wnd = ::ui::FromHandle(m_hTargetWnd)) wnd->ShowWindow(SW_HIDE);
    m_nState = 3;
}
