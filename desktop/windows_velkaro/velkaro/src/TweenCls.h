#pragma once
// Tweens: a worker thread counts steps at a fixed interval and posts one message per step to a window, then
// an end message; the window's owner turns them into a moving, sliding or fading window (CWndAction).
//
// Threads: Init, Start, Stop, SetWindow and the destructor on the GUI thread; OnStep and OnEnd run on the
// worker and only post. The worker is joined by Stop and by the destructor.
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "VelkaroUi.h"

// Step messages carry the step's value in wParam (a signed int) and the tween in lParam; end messages carry
// the tween in wParam.
constexpr UINT WM_TWEEN_MOVE_STEP = 0x5A2;
constexpr UINT WM_TWEEN_FADE_STEP = 0x5A3;
constexpr UINT WM_TWEEN_MOVE_END = 0x5A4;
constexpr UINT WM_TWEEN_FADE_END = 0x5A5;
constexpr UINT WM_TWEEN_SLIDE_STEP = 0x5AA;
constexpr UINT WM_TWEEN_SLIDE_END = 0x5AB;

class CTweenCls {
public:
    CTweenCls();
    // Stops the worker (waits up to 2 s for it) and joins it. WARNING: the worker calls OnStep and OnEnd, so
    // every class that overrides them stops it in its own destructor, before its part of the object goes.
    virtual ~CTweenCls();
    CTweenCls(const CTweenCls&) = delete;
    CTweenCls& operator=(const CTweenCls&) = delete;

    // current and target: the first and last step; start and change: the value goes from start at the first
    // step to start + change at the last, in a straight line; fifth is kept for owners.
    virtual void Init(int current, int start, int change, int target, int fifth);
    // Starts the worker with a step every interval milliseconds; FALSE while one runs or it cannot start.
    virtual BOOL Start(int ignored, int interval);
    // Ends the worker before its next step: waits up to 2 s for it to finish, then joins it.
    virtual void Stop();
    // One step (worker thread).
    virtual void OnStep(int value) = 0;
    // Run once the target step has been stepped, before OnEnd (worker thread).
    virtual void OnTarget() {}
    // After the last step (worker thread).
    virtual void OnEnd() = 0;
    virtual void SetWindow(HWND window);

    const std::string& GetName() const { return m_strName; }
    // Posts a message to the target window; FALSE without one.
    BOOL Post(UINT message, WPARAM wParam, LPARAM lParam) const;
    // The step's value for the given step.
    int ValueAt(int step) const;
    // Decodes a step message's wParam.
    static int StepValue(WPARAM wParam) { return static_cast<int>(static_cast<intptr_t>(wParam)); }

protected:
    explicit CTweenCls(const char* name);

private:
    void StepLoop();
    // Waits up to ms for the done event; true when it is set.
    bool WaitDone(int ms);

    HWND m_hWnd = nullptr;
    int m_nCurStep = 0;
    int m_nStart = 0;
    int m_nChange = 0;
    int m_nTargetStep = 0;
    int m_nFifth = 0;
    int m_nInterval = 0;
    int m_nFirstStep = 0;
    // Held by the worker for its whole loop.
    std::mutex m_cs;
    // The stop and done events (manual reset).
    std::mutex m_eventMutex;
    std::condition_variable m_eventChanged;
    bool m_bStop = false;
    bool m_bDone = false;
    std::string m_strName;
    std::thread m_thread;
};

// Moves the skin frame inside its window.
class WndMoveTweenCls : public CTweenCls {
public:
    WndMoveTweenCls() : CTweenCls("WndMoveTweenCls") {}
    ~WndMoveTweenCls() override { Stop(); }
    void OnStep(int value) override;
    void OnEnd() override;
};

// Moves the window itself.
class WndSlideTweenCls : public CTweenCls {
public:
    WndSlideTweenCls() : CTweenCls("WndSlideTweenCls") {}
    ~WndSlideTweenCls() override { Stop(); }
    void OnStep(int value) override;
    void OnEnd() override;
};

// Changes the skin window's transparency.
class WndFadeInOutTweenCls : public CTweenCls {
public:
    WndFadeInOutTweenCls() : CTweenCls("WndFadeInOutTweenCls") {}
    ~WndFadeInOutTweenCls() override { Stop(); }
    void OnStep(int value) override;
    void OnEnd() override;
};
