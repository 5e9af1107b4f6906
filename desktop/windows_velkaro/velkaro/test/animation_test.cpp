// Window animations: tweens post one step message per step and then their end message, or nothing once
// stopped; a window action slides its window, fades it and moves its frame with them, and ignores messages
// of tweens that are not its current ones.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <vector>

#include "SarvoWarningDlg.h"
#include "TweenCls.h"
#include "WndAction.h"
#include "dialog_fixture.h"
#include "testkit/timing.h"

using velkaro::testkit::eventually;

namespace velkaro_win_test {
namespace {

// A window that records the tween messages it gets.
class Recorder : public CWnd {
public:
    // Fields are kept as they arrived: a tween pointer stays a plain integer in wParam or lParam
    // and is only compared, so a recorded message may outlive its tween.
    struct Message {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // The bounds must enclose the step and end ids of all three tween kinds, because the tests
        // compare moves, slides and fades from this one list. Recorded messages still go on to the
        // base class.
        if (message >= WM_TWEEN_MOVE_STEP && message <= WM_TWEEN_SLIDE_END)
            messages.push_back({message, wParam, lParam});
        return CWnd::WindowProc(message, wParam, lParam);
    }
    std::vector<Message> messages;
};

// The one-button dialog animated: its text is the frame, the dialog the target and the skin window.
class AnimatedDialog : public CSarvoWarningDlg, public CWndAction {
public:
    CtrlBase* GetFrameControl() override { return Ctrl(L"Static15"); }
    HWND GetSkinWindow() override { return m_hWnd; }
    void InitAction() override { SetWindow(m_hWnd); }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // The action sees each message first. A true result means it consumed a tween message, and
        // the dialog's own procedure is then skipped; the rest falls through to the dialog.
        if (HandleTweenMessage(message, wParam, lParam)) return 0;
        return CSarvoWarningDlg::WindowProc(message, wParam, lParam);
    }
    // Takes a step id and gives the action's tween of that kind; an id other than the move or fade
    // step yields the slide tween. The tests wait for null here, which is how they learn that a
    // tween has ended and been freed.
    CTweenCls* Current(UINT kind) const {
        return kind == WM_TWEEN_MOVE_STEP ? m_pMoveTween : kind == WM_TWEEN_FADE_STEP ? m_pFadeTween : m_pSlideTween;
    }
    // The frame's place in the form.
    POINT FramePlace() {
        RECT r{};
        GetFrameControl()->GetRect(&r);
        return POINT{r.left, r.top};
    }
    RECT Rect() {
        RECT r{};
        GetWindowRect(&r);
        return r;
    }
};

class AnimationTest : public SkinDialogTest {
protected:
    void SetUp() override {
        SkinDialogTest::SetUp();
        ASSERT_TRUE(recorder.Create(nullptr, 10, 10));
    }
    void TearDown() override {
        recorder.DestroyWindow();
        SkinDialogTest::TearDown();
    }
    // Pumps until pred holds.
    template <class Pred>
    bool Until(Pred pred) {
        // Posted messages reach a window procedure only when this thread dispatches them, so each
        // poll pumps before it asks pred. Without the pump a tween could finish and the wait would
        // still time out.
        return eventually([&] {
            ui::PumpMessages();
            return pred();
        });
    }
    Recorder recorder;
};

TEST_F(AnimationTest, TweensPostOneMessagePerStepThenTheirEnd) {
    struct Case {
        const char* name;
        CTweenCls* tween;
        UINT step;
        UINT end;
        int current, start, change, target;
        std::vector<int> values;
    };
    WndMoveTweenCls move;
    WndSlideTweenCls slide;
    WndFadeInOutTweenCls fade;
    WndMoveTweenCls single;
    // Going from current to target takes one step per unit and posts both ends, so n steps give n
    // + 1 values. The move runs 0 to 4 with change -40, hence -10 a step: 10, 0, -10, -20, -30.
    // The slide counts 4 down to 0, yet its value still rises from start to start + change. The
    // fade takes three steps of -85.
    const Case cases[] = {
        {"move, negative offsets", &move, WM_TWEEN_MOVE_STEP, WM_TWEEN_MOVE_END, 0, 10, -40, 4, {10, 0, -10, -20, -30}},
        {"slide, counting down", &slide, WM_TWEEN_SLIDE_STEP, WM_TWEEN_SLIDE_END, 4, 0, 100, 0, {0, 25, 50, 75, 100}},
        {"fade out", &fade, WM_TWEEN_FADE_STEP, WM_TWEEN_FADE_END, 0, 255, -255, 3, {255, 170, 85, 0}},
        {"current already the target", &single, WM_TWEEN_MOVE_STEP, WM_TWEEN_MOVE_END, 2, 7, 5, 2, {12}},
    };
    EXPECT_EQ(move.GetName(), "WndMoveTweenCls");
    EXPECT_EQ(slide.GetName(), "WndSlideTweenCls");
    EXPECT_EQ(fade.GetName(), "WndFadeInOutTweenCls");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.messages.clear();
        c.tween->SetWindow(recorder.GetSafeHwnd());
        c.tween->Init(c.current, c.start, c.change, c.target, 10);
        ASSERT_TRUE(c.tween->Start(0, 1));
        // Waits for the end message rather than for a count, so that missing or surplus steps show
        // up in the size check below instead of as a timeout.
        ASSERT_TRUE(Until([&] { return !recorder.messages.empty() && recorder.messages.back().message == c.end; }));
        // Stopping and pumping once more brings in anything posted after the end, which would then
        // break the exact count.
        c.tween->Stop();
        ui::PumpMessages();
        ASSERT_EQ(recorder.messages.size(), c.values.size() + 1);
        for (size_t i = 0; i < c.values.size(); ++i) {
            EXPECT_EQ(recorder.messages[i].message, c.step);
            // WPARAM is unsigned, so a value such as -30 has to be turned back into a signed int
            // by StepValue before it is compared.
            EXPECT_EQ(CTweenCls::StepValue(recorder.messages[i].wParam), c.values[i]) << i;
            EXPECT_EQ(recorder.messages[i].lParam, reinterpret_cast<LPARAM>(c.tween));
        }
        // The end message names its tween in wParam, while a step names it in lParam because its
        // wParam is taken by the value.
        EXPECT_EQ(recorder.messages.back().wParam, reinterpret_cast<WPARAM>(c.tween));
        EXPECT_EQ(recorder.messages.back().lParam, 0);
    }
}

TEST_F(AnimationTest, AStoppedTweenPostsNothingAndCanRunAgain) {
    WndFadeInOutTweenCls fade;
    fade.SetWindow(recorder.GetSafeHwnd());
    fade.Init(0, 0, 255, 5, 10);
    ASSERT_TRUE(fade.Start(0, 1000));
    EXPECT_FALSE(fade.Start(0, 1000)) << "one worker at a time";
    // The clock covers Stop alone: a Stop that sat out the long interval given to Start, instead
    // of cutting it short, would exceed the limit.
    const auto t0 = std::chrono::steady_clock::now();
    fade.Stop();
    EXPECT_LT(velkaro::testkit::msSince(t0), 500);
    ui::PumpMessages();
    EXPECT_TRUE(recorder.messages.empty());
    fade.Stop();  // a second stop is harmless
    // The same object is set up afresh after its stop. One step from 0 to 1 posts two step
    // messages and one end, the three awaited below.
    fade.Init(0, 0, 255, 1, 10);
    ASSERT_TRUE(fade.Start(0, 1));
    ASSERT_TRUE(Until([&] { return recorder.messages.size() == 3; }));
    // Without a window nothing is posted.
    WndSlideTweenCls lone;
    lone.Init(0, 0, 1, 0, 10);
    ASSERT_TRUE(lone.Start(0, 1));
    // The destructor ends a running tween.
    auto running = std::make_unique<WndMoveTweenCls>();
    running->SetWindow(recorder.GetSafeHwnd());
    // A target of 1000 leaves far too many steps to finish before reset, so the destructor meets a
    // live worker.
    running->Init(0, 0, 1, 1000, 10);
    ASSERT_TRUE(running->Start(0, 1));
    running.reset();
}

TEST_F(AnimationTest, TheWindowSlidesBackFromItsOffsetAndFadesOut) {
    AnimatedDialog dlg;
    ASSERT_TRUE(dlg.CreateModeless());
    // The window handle exists only after creation, so the action can be given its window no
    // earlier than this.
    dlg.InitAction();
    dlg.MoveWindow(100, 50, 400, 210);
    const RECT home = dlg.Rect();

    struct Case {
        const char* name;
        int direction;
        int dx, dy;  // the offset before the slide
    };
    // With a distance of 60 and home at left 100, the "right" case first jumps to 160 and then
    // slides back to 100. Each slide ends at home, so the next case starts from the same place.
    const Case cases[] = {{"right", 1, 60, 0}, {"left", 2, -60, 0}, {"down", 3, 0, 60}, {"up", 4, 0, -60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dlg.SetSlideDirection(c.direction);
        dlg.m_bSlideOutward = true;
        dlg.m_nSlideDistance = 60;
        dlg.m_nStepCount = 3;
        // Direction and distance must be set by now, since the jump is made from them at once; the
        // tween created afterwards only brings the window back.
        dlg.OffsetForSlide();
        EXPECT_EQ(dlg.Rect().left, home.left + c.dx);
        EXPECT_EQ(dlg.Rect().top, home.top + c.dy);
        // The action owns this tween and frees it when its end message is handled, so the pointer
        // must not be used after the wait below.
        CTweenCls* tween = dlg.CreateSlideTween();
        dlg.InitSlideTween(tween);
        ASSERT_TRUE(tween->Start(0, 1));
        ASSERT_TRUE(Until([&] { return dlg.Current(WM_TWEEN_SLIDE_STEP) == nullptr; })) << "freed at its end";
        EXPECT_EQ(dlg.Rect().left, home.left);
        EXPECT_EQ(dlg.Rect().top, home.top);
        EXPECT_EQ(dlg.Rect().right - dlg.Rect().left, home.right - home.left) << "the size is kept";
    }

    // Fading: transparent once enabled, opaque when shown, hidden at alpha 0 unless kept shown.
    dlg.SetFadeEnabled(true);
    EXPECT_EQ(dlg.GetAlpha(), 0);
    dlg.Show(SW_SHOW);
    EXPECT_EQ(dlg.GetAlpha(), 255);
    EXPECT_EQ(dlg.GetState(), 1);
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "kept shown" : "hidden");
        // The previous fade ended at alpha 0, so the window is shown again to start this one
        // opaque.
        dlg.Show(SW_SHOW);
        dlg.m_bKeepShownWhenTransparent = keep;
        CTweenCls* fade = dlg.CreateFadeTween();
        // 255 over four steps is 63.75 a step, not a whole number; the last step must still land
        // on exactly 0, or the window would not hide.
        fade->Init(0, 255, -255, 4, 10);
        ASSERT_TRUE(fade->Start(0, 1));
        ASSERT_TRUE(Until([&] { return dlg.Current(WM_TWEEN_FADE_STEP) == nullptr; }));
        EXPECT_EQ(dlg.GetAlpha(), 0);
        EXPECT_EQ(bool(dlg.IsWindowVisible()), keep);
        EXPECT_EQ(dlg.GetState(), keep ? 1 : 3);
    }
    dlg.Show(SW_HIDE);
    EXPECT_EQ(dlg.GetState(), 3);
    dlg.DestroyWindow();
}

TEST_F(AnimationTest, TheFrameMovesInToItsPlaceAndOutUntilTheWindowHides) {
    AnimatedDialog dlg;
    ASSERT_TRUE(dlg.CreateModeless());
    dlg.InitAction();
    // Read before PrepareMove shifts the frame; both runs are measured against this place.
    const POINT place = dlg.FramePlace();
    dlg.SetMoveDirection(4);
    dlg.m_nStepCount = 4;
    // In: placed one height above, back to its place with the window still shown.
    dlg.m_bKeepPosition = true;
    // The first argument is the height used for the shift: with direction 4 the frame goes 40 up
    // at once, before a tween exists.
    dlg.PrepareMove(40, 300);
    EXPECT_EQ(dlg.FramePlace().y, place.y - 40);
    CTweenCls* in = dlg.CreateMoveTween();
    dlg.InitMoveTween(in);
    ASSERT_TRUE(in->Start(0, 1));
    ASSERT_TRUE(Until([&] { return dlg.Current(WM_TWEEN_MOVE_STEP) == nullptr; }));
    EXPECT_EQ(dlg.FramePlace().y, place.y);
    EXPECT_EQ(dlg.FramePlace().x, place.x);
    EXPECT_TRUE(dlg.IsWindowVisible());
    // Out: one height up, and the window hides on arrival.
    dlg.m_bKeepPosition = false;
    // The first tween was freed on arrival, so the way out needs a new one. It starts from the
    // frame's own place, where the way in left it.
    CTweenCls* out = dlg.CreateMoveTween();
    dlg.InitMoveTween(out);
    ASSERT_TRUE(out->Start(0, 1));
    ASSERT_TRUE(Until([&] { return dlg.Current(WM_TWEEN_MOVE_STEP) == nullptr; }));
    EXPECT_EQ(dlg.FramePlace().y, place.y - 40);
    EXPECT_FALSE(dlg.IsWindowVisible());
    EXPECT_EQ(dlg.GetState(), 3);
    dlg.DestroyWindow();
}

TEST_F(AnimationTest, MessagesOfOtherTweensChangeNothing) {
    AnimatedDialog dlg;
    ASSERT_TRUE(dlg.CreateModeless());
    dlg.InitAction();
    dlg.MoveWindow(100, 50, 400, 210);
    dlg.SetSlideDirection(1);
    dlg.SetFadeEnabled(true);
    dlg.Show(SW_SHOW);
    // Needs neither a window nor a start: only its address matters, as a sender the action does
    // not know.
    WndSlideTweenCls foreign;
    CTweenCls* current = dlg.CreateSlideTween();
    // Null is tried as well, because no fade or move tween has been created here and a message
    // without a sender must not pass for the current one of those kinds.
    for (CTweenCls* other : {static_cast<CTweenCls*>(&foreign), static_cast<CTweenCls*>(nullptr)}) {
        dlg.PostMessage(WM_TWEEN_SLIDE_STEP, 300, reinterpret_cast<LPARAM>(other));
        dlg.PostMessage(WM_TWEEN_FADE_STEP, 0, reinterpret_cast<LPARAM>(other));
        dlg.PostMessage(WM_TWEEN_MOVE_STEP, 5, reinterpret_cast<LPARAM>(other));
        // An end naming a tween the action did not make frees nothing.
        dlg.PostMessage(WM_TWEEN_SLIDE_END, reinterpret_cast<WPARAM>(other), 0);
        ui::PumpMessages();
        EXPECT_EQ(dlg.Rect().left, 100);
        EXPECT_EQ(dlg.GetAlpha(), 255);
        EXPECT_TRUE(dlg.IsWindowVisible());
        EXPECT_EQ(dlg.Current(WM_TWEEN_SLIDE_STEP), current);
    }
    // A replaced tween still running is stopped; its late messages change nothing, and it is freed with
    // the action.
    current->Init(0, 0, 1, 1000, 10);
    // The tween has to be running when the next line replaces it, so that the replacement really
    // has a worker to stop.
    ASSERT_TRUE(current->Start(0, 1000));
    CTweenCls* next = dlg.CreateSlideTween();
    // Posted by hand to play a step that was already in the queue when its tween was replaced.
    // Were it accepted, the window would leave left 100.
    dlg.PostMessage(WM_TWEEN_SLIDE_STEP, 300, reinterpret_cast<LPARAM>(current));
    ui::PumpMessages();
    EXPECT_EQ(dlg.Rect().left, 100);
    EXPECT_EQ(dlg.Current(WM_TWEEN_SLIDE_STEP), next);
    dlg.DestroyWindow();
}

}  // namespace
}  // namespace velkaro_win_test
