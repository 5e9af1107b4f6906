/*
 * Runs a worker thread that walks from a first step to a target step, turns each step into a value
 * on a straight line and hands it to the subclass, which posts it to a window. Init sets the line,
 * SetWindow the receiver, and Start launches the worker. A run that reaches its target ends with
 * an end message, while one cut short by Stop ends without it.
 */
#include "TweenCls.h"

#include <chrono>

#include "commonutil/commonlog/CommonLog.h"

namespace {
constexpr int kStopWaitMs = 2000;
}  // namespace

CTweenCls::CTweenCls() : CTweenCls("TweenBaseCls") {}

CTweenCls::CTweenCls(const char* name) : m_strName(name) {}

CTweenCls::~CTweenCls() { Stop(); }

// The worker holds m_cs for its whole run, so calling this during a run blocks the caller until
// that run is over.
void CTweenCls::Init(int current, int start, int change, int target, int fifth) {
    std::lock_guard<std::mutex> lock(m_cs);
    m_nCurStep = current;
    m_nFirstStep = current;
    m_nStart = start;
    m_nChange = change;
    m_nTargetStep = target;
    m_nFifth = fifth;
}

BOOL CTweenCls::Start(int, int interval) {
    if (m_thread.joinable()) {
        // A finished worker stays joinable until it is joined here; a zero wait only asks whether
        // it is done. Without a new Init, the next run goes on from the step where the last one
        // ended.
        if (!WaitDone(0)) return FALSE;
        m_thread.join();
    }
    {
        std::lock_guard<std::mutex> lock(m_eventMutex);
        m_bStop = false;
        m_bDone = false;
    }
    m_nInterval = interval < 0 ? 0 : interval;
    try {
        m_thread = std::thread(&CTweenCls::StepLoop, this);
    } catch (const std::system_error&) {
        VK_LOG_ERROR("CTweenCls::Start", m_strName << " could not start its thread");
        return FALSE;
    }
    return TRUE;
}

void CTweenCls::Stop() {
    if (!m_thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(m_eventMutex);
        m_bStop = true;
    }
    m_eventChanged.notify_all();
    if (!WaitDone(kStopWaitMs)) VK_LOG_ERROR("CTweenCls::Stop", m_strName << " did not end in time");
    // The worker only posts, so it ends; it must not outlive the tween it runs on.
    m_thread.join();
}

void CTweenCls::SetWindow(HWND window) { m_hWnd = window; }

BOOL CTweenCls::Post(UINT message, WPARAM wParam, LPARAM lParam) const {
    return m_hWnd ? ::ui::PostMessage(m_hWnd, message, wParam, lParam) : FALSE;
}

int CTweenCls::ValueAt(int step) const {
    const int span = m_nTargetStep - m_nFirstStep;
    // A single-step tween goes straight to its end value, which also avoids dividing by zero.
    if (span == 0) return m_nStart + m_nChange;
    const long long done = static_cast<long long>(step - m_nFirstStep);
    // Start 100, change -50 and steps 0 to 10 give 100 - 15 = 85 at step 3. The division drops
    // fractions, but the last step lands exactly on start + change.
    return m_nStart + static_cast<int>(static_cast<long long>(m_nChange) * done / span);
}

bool CTweenCls::WaitDone(int ms) {
    std::unique_lock<std::mutex> lock(m_eventMutex);
    return m_eventChanged.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_bDone; });
}

void CTweenCls::StepLoop() {
    {
        std::lock_guard<std::mutex> loop(m_cs);
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m_eventMutex);
                // True means a stop was asked for; a timeout means the next step is due, so even
                // the first step comes one interval after the start.
                if (m_eventChanged.wait_for(lock, std::chrono::milliseconds(m_nInterval), [this] { return m_bStop; }))
                    break;
            }
            OnStep(ValueAt(m_nCurStep));
            if (m_nCurStep == m_nTargetStep) {
                OnTarget();
                OnEnd();
                break;
            }
            m_nCurStep += m_nCurStep < m_nTargetStep ? 1 : -1;
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_eventMutex);
        m_bDone = true;
    }
    m_eventChanged.notify_all();
}

namespace {
// Widening through a signed type keeps negative values intact: -20 comes back as -20 from
// StepValue.
WPARAM AsWParam(int value) { return static_cast<WPARAM>(static_cast<intptr_t>(value)); }
}  // namespace

void WndMoveTweenCls::OnStep(int value) { Post(WM_TWEEN_MOVE_STEP, AsWParam(value), reinterpret_cast<LPARAM>(this)); }
void WndMoveTweenCls::OnEnd() { Post(WM_TWEEN_MOVE_END, reinterpret_cast<WPARAM>(this), 0); }
void WndSlideTweenCls::OnStep(int value) { Post(WM_TWEEN_SLIDE_STEP, AsWParam(value), reinterpret_cast<LPARAM>(this)); }
void WndSlideTweenCls::OnEnd() { Post(WM_TWEEN_SLIDE_END, reinterpret_cast<WPARAM>(this), 0); }
void WndFadeInOutTweenCls::OnStep(int value) {
    Post(WM_TWEEN_FADE_STEP, AsWParam(value), reinterpret_cast<LPARAM>(this));
}
void WndFadeInOutTweenCls::OnEnd() { Post(WM_TWEEN_FADE_END, reinterpret_cast<WPARAM>(this), 0); }
