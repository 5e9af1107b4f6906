// Tests of the UI layer with small windows on the offscreen platform.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include "testkit/child.h"
#include "testkit/tempdir.h"
#include "testkit/timing.h"
#include "testkit/xvfb.h"
#include "velkaro_ui/cstring.h"
#include "velkaro_ui/desktop.h"
#include "velkaro_ui/gdi.h"
#include "velkaro_ui/skin.h"
#include "velkaro_ui/system.h"
#include "velkaro_ui/view.h"
#include "velkaro_ui/window.h"
#include "velkaro_ui_testing/ui_testing.h"

using namespace ui;
using velkaro::testkit::TempDir;
using velkaro::testkit::writeFile;

namespace {

// Three private message numbers with different routes: RecordingWnd maps A and B, DerivedWnd
// remaps B, and neither maps C, which shows both the default handling and the PreTranslateMessage
// filter. HiddenRunDialog has an entry of its own for A.
constexpr UINT WM_TEST_A = WM_USER + 1;
constexpr UINT WM_TEST_B = WM_USER + 2;
constexpr UINT WM_TEST_C = WM_USER + 3;

// Records what reaches it, in order.
class RecordingWnd : public CWnd {
public:
    const char* GetRuntimeClassName() const override { return "RecordingWnd"; }
    // Message and wParam, added as the handlers run, so the vector's order is the order of
    // dispatch. The lParam is not kept; it shows in OnA's result instead.
    std::vector<std::pair<UINT, WPARAM>> seen;
    std::vector<UINT_PTR> timers;
    bool created = false;
    // What OnCreate answers: 0 lets the creation go on, -1 makes Create fail.
    int createResult = 0;
    // Answers the sum of both parameters, so one result proves that both arrived and that the
    // answer came back: 4 and 5 give 9, 1000 and 234 give 1234.
    LRESULT OnA(WPARAM w, LPARAM l) {
        seen.emplace_back(WM_TEST_A, w);
        return static_cast<LRESULT>(w) + l;
    }
    // The 1 differs from the 2 of OnDerivedB, so the sender can tell which of the two handlers
    // ran.
    LRESULT OnB(WPARAM w, LPARAM) {
        seen.emplace_back(WM_TEST_B, w);
        return 1;
    }

protected:
    // Runs inside Create. The flag is set before the answer is given, so it is true after a
    // refused creation too.
    int OnCreate(LPCREATESTRUCT) override {
        created = true;
        return createResult;
    }
    void OnTimer(UINT_PTR id) override { timers.push_back(id); }
    DECLARE_MESSAGE_MAP()
};

// The second name is the base class whose map is searched when this one has no entry for a
// message.
BEGIN_MESSAGE_MAP(RecordingWnd, CWnd)
ON_MESSAGE(WM_TEST_A, OnA)
ON_MESSAGE(WM_TEST_B, OnB)
END_MESSAGE_MAP()

// Overrides one entry of its base and swallows WM_TEST_C before dispatch.
class DerivedWnd : public RecordingWnd {
public:
    const char* GetRuntimeClassName() const override { return "DerivedWnd"; }
    int derivedB = 0;
    // Does not pass the message on to OnB, so a WM_TEST_B sent to a DerivedWnd leaves seen
    // untouched. The count of seen in the message map test relies on this.
    LRESULT OnDerivedB(WPARAM, LPARAM) {
        ++derivedB;
        return 2;
    }
    BOOL PreTranslateMessage(MSG* msg) override { return msg->message == WM_TEST_C; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(DerivedWnd, RecordingWnd)
ON_MESSAGE(WM_TEST_B, OnDerivedB)
END_MESSAGE_MAP()

class TestDialog : public CDialog {
public:
    // Keeps the pointer and does not copy the text, so the name must outlive the dialog; the tests
    // pass string literals. Every TestDialog hands the same 100 to CDialog and is told apart by
    // its name, which is also the name its responder is registered under.
    explicit TestDialog(const char* name, CWnd* parent = nullptr) : CDialog(100, parent), name_(name) {}
    const char* GetRuntimeClassName() const override { return name_; }
    int initCount = 0;
    bool endInInit = false;

protected:
    // With endInInit set, the dialog is ended before DoModal has anything to wait for, and the 7
    // becomes DoModal's result.
    BOOL OnInitDialog() override {
        ++initCount;
        if (endInInit) EndDialog(7);
        return TRUE;
    }

private:
    const char* name_;
};

class VelkaroUiTest : public ::testing::Test {
protected:
    // The test hooks outlive a single test, so each test starts by resetting them. Responders and
    // unanswered handlers capture locals of their test by reference, and one left in place would
    // reach into a finished stack frame. The timeout is set again because one test shortens it to
    // 200 ms.
    void SetUp() override {
        ui::testing::App();
        ui::testing::ClearResponders();
        ui::testing::SetModalTimeout(3000);
        ui::testing::SetUnansweredHandler(nullptr);
    }
    // Drains what the test left in the queue, so that the next test does not dispatch it.
    void TearDown() override { PumpMessages(); }
};

// ---- text

struct FormatCase {
    const wchar_t* fmt;
    // The literal's type picks the argument's kind: LL is a signed number, ULL an unsigned one and
    // std::wstring a text.
    std::vector<FormatArg> args;
    const wchar_t* expected;
};

// A conversion is replaced only if an argument is there for it and is of a fitting kind. Otherwise
// its own characters stay in the output, as in "missing %d and %s" with no arguments; surplus
// arguments are ignored.
TEST(VelkaroUiCStringFormat, SubstitutesOnlyWhatWasPassedByKind) {
    // The padding rows follow the C rules. The sign counts towards the width, so -4 in %05d gives
    // "-0004", and left alignment beats zero filling, so -4 in %-05d gives "-4" and three spaces.
    // In the "kind" row a text meets %d and a number meets %s, and both stay as written.
    const FormatCase cases[] = {
        {L"%d devices", {5LL}, L"5 devices"},
        {L"%u/%d", {7ULL, -3LL}, L"7/-3"},
        {L"%s and %ls and %S and %@", {std::wstring(L"a"), std::wstring(L"b"), std::wstring(L"c"), std::wstring(L"d")},
         L"a and b and c and d"},
        {L"%05d|%-4d|%3s", {42LL, 7LL, std::wstring(L"x")}, L"00042|7   |  x"},
        {L"%x %X", {255ULL, 255ULL}, L"ff FF"},
        {L"%ld %lld %hd", {1LL, 2LL, 3LL}, L"1 2 3"},
        {L"100%%", {}, L"100%"},
        {L"missing %d and %s", {}, L"missing %d and %s"},
        {L"kind %d vs %s", {std::wstring(L"t"), 5LL}, L"kind %d vs %s"},
        {L"odd %n %p %f %", {1LL}, L"odd %n %p %f %"},
        {L"%-05d|", {-4LL}, L"-4   |"},
        {L"%05d", {-4LL}, L"-0004"},
        {L"extra", {1LL, 2LL}, L"extra"},
        {L"\U0001F600 %s", {std::wstring(L"\U00020000")}, L"\U0001F600 \U00020000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "format " << QString::fromWCharArray(c.fmt).toStdString());
        EXPECT_EQ(FormatText(c.fmt, c.args), c.expected);
    }
    // A null format gives an empty text, even with arguments to place.
    EXPECT_EQ(FormatText(nullptr, {1LL}), L"");
}

TEST(VelkaroUiCStringFormat, TemplateFormTakesNarrowUtf8AndEnums) {
    enum class E { X = 3 };
    CString s;
    // The three bytes are the UTF-8 form of U+4E2D and must come out as one wide character; the
    // enum is printed by its value, 3.
    s.Format(L"%s=%d:%u", std::string("\xE4\xB8\xAD"), E::X, 9u);
    EXPECT_EQ(s.str(), L"\u4E2D=3:9");
    // Appends to the present text where Format replaced it, and takes a plain wide literal as an
    // argument.
    s.AppendFormat(L"+%s", L"w");
    EXPECT_EQ(s.str(), L"\u4E2D=3:9+w");
}

TEST(VelkaroUiCStringOps, FindTrimReplaceParts) {
    CString s(L"  a-b-c  ");
    s.Trim();
    EXPECT_EQ(s, L"a-b-c");
    EXPECT_EQ(s.Find(L"-"), 1);
    // The search starts at index 2, past the dash at 1, and the result still counts from the start
    // of the text: 3.
    EXPECT_EQ(s.Find(L'-', 2), 3);
    EXPECT_EQ(s.ReverseFind(L'-'), 3);
    EXPECT_EQ(s.Left(2), L"a-");
    EXPECT_EQ(s.Mid(2), L"b-c");
    // A start beyond the five characters gives an empty text, and Right with too large a count
    // gives the whole one; neither is an error.
    EXPECT_EQ(s.Mid(9), L"");
    EXPECT_EQ(s.Right(10), L"a-b-c");
    CString t(L"aaa");
    EXPECT_EQ(t.Replace(L"a", L"aa"), 3);  // one pass: the inserted text is not scanned again
    EXPECT_EQ(t, L"aaaaaa");
    // An empty search text matches nowhere, so the count is 0 and the text stays as it is.
    EXPECT_EQ(t.Replace(L"", L"x"), 0);
}

// ---- windows and messages

TEST_F(VelkaroUiTest, WindowTableKnowsLiveWindowsOnly) {
    RecordingWnd w;
    EXPECT_FALSE(IsWindow(w.GetSafeHwnd()));
    ASSERT_TRUE(w.Create(nullptr, 50, 40));
    EXPECT_TRUE(w.created);
    // Kept apart from the object, because the checks after DestroyWindow are about the old handle
    // value.
    HWND h = w.GetSafeHwnd();
    EXPECT_TRUE(IsWindow(h));
    EXPECT_EQ(FromHandle(h), &w);
    EXPECT_FALSE(w.Create(nullptr));  // exists already
    // A message queued before the window goes is dropped; posts after fail.
    EXPECT_TRUE(PostMessage(h, WM_TEST_A, 1, 0));
    EXPECT_TRUE(w.DestroyWindow());
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(PostMessage(h, WM_TEST_A, 2, 0));
    // OnA would have answered 3 here, so the 0 shows that no handler ran.
    EXPECT_EQ(SendMessage(h, WM_TEST_A, 3, 0), 0);
    // Gives the message posted before the end its chance to be delivered; without this call the
    // empty list below would prove nothing about the queue.
    PumpMessages();
    EXPECT_TRUE(w.seen.empty());
    EXPECT_FALSE(w.DestroyWindow());
    EXPECT_FALSE(IsWindow(nullptr));
}

// Every watcher of a window's widget hears of its end, not the window alone: the toolkit drops what it keeps for a
// widget (its parsed style sheet, say) only then, and a program opens and closes its dialogs all day.
TEST_F(VelkaroUiTest, AWindowsEndIsToldToEveryWatcherOfItsWidget) {
    // The first round ends the window by DestroyWindow, the second leaves it to the destructor.
    for (const bool destroyed : {true, false}) {
        SCOPED_TRACE(destroyed ? "DestroyWindow" : "the window's end");
        auto w = std::make_unique<RecordingWnd>();
        ASSERT_TRUE(w->Create(nullptr, 50, 40));
        QObject watcher;
        int told = 0;
        // The watcher is the connection's context object, so the connection ends with it and the
        // lambda cannot run after told is gone.
        QObject::connect(w->GetWidget(), &QObject::destroyed, &watcher, [&told] { ++told; });
        if (destroyed) {
            EXPECT_TRUE(w->DestroyWindow());
        }
        // In the first round the window is gone already, so the destructor must not tell the
        // watcher a second time: told stays at 1.
        w.reset();
        EXPECT_EQ(told, 1);
    }
}

TEST_F(VelkaroUiTest, CreateRefusedByOnCreateLeavesNoWindow) {
    RecordingWnd w;
    // A negative answer from OnCreate refuses the creation. Create must then undo what it made, so
    // neither a handle nor a widget is left on the object.
    w.createResult = -1;
    EXPECT_FALSE(w.Create(nullptr));
    EXPECT_EQ(w.GetSafeHwnd(), nullptr);
    EXPECT_EQ(w.GetWidget(), nullptr);
}

TEST_F(VelkaroUiTest, MessageMapsSearchDerivedClassFirstThenBase) {
    DerivedWnd w;
    ASSERT_TRUE(w.Create(nullptr));
    EXPECT_EQ(w.SendMessage(WM_TEST_A, 4, 5), 9);  // base entry
    EXPECT_EQ(w.SendMessage(WM_TEST_B, 0, 0), 2);  // derived entry wins
    EXPECT_EQ(w.derivedB, 1);
    EXPECT_EQ(w.SendMessage(WM_TEST_C, 0, 0), 0);  // no entry: DefWindowProc
    // PreTranslateMessage sees posted messages and may swallow them; sends bypass it.
    w.PostMessage(WM_TEST_C, 1, 0);
    w.PostMessage(WM_TEST_A, 1, 0);
    PumpMessages();
    // The A sent above made the first entry and the posted A the second. The sent B went to
    // OnDerivedB and the posted C was swallowed, so neither adds one.
    ASSERT_EQ(w.seen.size(), 2u);
    EXPECT_EQ(w.seen[1], std::make_pair(WM_TEST_A, WPARAM{1}));
}

// The worker posts 0 to 199 and then sends 1000. The send may not overtake the posts, so the
// recorded order must be the numbers in sequence with 1000 at the end.
TEST_F(VelkaroUiTest, PostsFromThreadsKeepTheirOrderAndSendsReturnTheHandlersResult) {
    RecordingWnd w;
    ASSERT_TRUE(w.Create(nullptr));
    HWND h = w.GetSafeHwnd();
    constexpr int kPosts = 200;
    // Zero stands for "no answer yet". The expected answer, 1234, is not zero, so the wait below
    // can use the value itself as its signal.
    std::atomic<LRESULT> sent{0};
    std::thread t([&] {
        for (int i = 0; i < kPosts; ++i) ASSERT_TRUE(PostMessage(h, WM_TEST_A, static_cast<WPARAM>(i), 0));
        sent = SendMessage(h, WM_TEST_A, 1000, 234);  // blocks until the GUI thread ran it
    });
    // This thread has to keep pumping while it waits, since the worker's send returns only after
    // the handler ran here. Joining first would leave both threads waiting for each other.
    ASSERT_TRUE(velkaro::testkit::eventually([&] {
        PumpMessages();
        return sent.load() != 0;
    }));
    t.join();
    EXPECT_EQ(sent.load(), 1234);
    // Two hundred posts and the one send.
    ASSERT_EQ(w.seen.size(), static_cast<size_t>(kPosts + 1));
    for (int i = 0; i < kPosts; ++i) EXPECT_EQ(w.seen[i].second, static_cast<WPARAM>(i));
    EXPECT_EQ(w.seen.back().second, 1000u);
}

TEST_F(VelkaroUiTest, SendFromAnotherThreadToAGoneWindowAnswersZero) {
    HWND h;
    {
        RecordingWnd w;
        ASSERT_TRUE(w.Create(nullptr));
        h = w.GetSafeHwnd();
    }
    // Starts at a value that is neither 0 nor OnA's answer of 2, so the 0 below must come from
    // SendMessage.
    LRESULT r = 5;
    std::thread t([&] { r = SendMessage(h, WM_TEST_A, 1, 1); });
    // Joining without pumping works because a send to a dead handle is answered at once and needs
    // nothing from this thread.
    t.join();
    EXPECT_EQ(r, 0);
}

TEST_F(VelkaroUiTest, TimersDeliverWmTimerUntilKilled) {
    RecordingWnd w;
    ASSERT_TRUE(w.Create(nullptr));
    // Id 0 is refused, and the same 0 reports the failure; a started timer answers with its own
    // id.
    EXPECT_EQ(w.SetTimer(0, 10), 0u);
    EXPECT_EQ(w.SetTimer(7, 10), 7u);
    ASSERT_TRUE(velkaro::testkit::eventually([&] {
        // Runs the event loop for a moment, which lets the timer fire and its WM_TIMER reach the
        // window.
        QTest::qWait(5);
        return w.timers.size() >= 3;
    }));
    EXPECT_THAT(w.timers, ::testing::Each(7u));
    EXPECT_TRUE(w.KillTimer(7));
    // The timer is no longer known, so the second call has nothing to stop and says so.
    EXPECT_FALSE(w.KillTimer(7));
    // Delivers a WM_TIMER that may be queued already, before the count is taken. The 50 ms that
    // follow are five periods of the 10 ms timer, so one still running would show.
    PumpMessages();
    size_t n = w.timers.size();
    QTest::qWait(50);
    EXPECT_EQ(w.timers.size(), n);
}

// The responder is called from within DoModal once the dialog is up. The value it gives to
// EndDialog comes out as DoModal's result, and the window is gone by the time DoModal returns.
TEST_F(VelkaroUiTest, ModalDialogAnsweredByItsResponder) {
    TestDialog dlg("AnsweredDlg");
    ui::testing::SetResponder("AnsweredDlg", [](CDialog& d) {
        EXPECT_TRUE(d.IsModalRunning());
        EXPECT_TRUE(d.GetWidget()->isVisible());
        d.EndDialog(IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.initCount, 1);
    EXPECT_EQ(dlg.GetSafeHwnd(), nullptr);
    // Run again: a fresh window each time.
    ui::testing::SetResponder("AnsweredDlg", [](CDialog& d) { d.SendMessage(WM_CLOSE); });
    // A WM_CLOSE that the dialog does not handle itself ends the run as a cancel. The
    // initialisation count goes to 2, as the same object was given a second window.
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.initCount, 2);
}

// Follows Qt's word on whether a window is blocked by a modal one.
class BlockWatch : public QObject {
public:
    // Watches through an event filter on the widget. Qt drops the filter when either of the two
    // objects is destroyed, so there is nothing to remove by hand.
    explicit BlockWatch(QWidget* w) { w->installEventFilter(this); }
    bool blocked = false;

protected:
    // Keeps the latest state, not a history, and returns false so that the events still reach the
    // widget.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::WindowBlocked) blocked = true;
        if (e->type() == QEvent::WindowUnblocked) blocked = false;
        return false;
    }
};

// A modeless dialog made hidden (a menu that waits for its pop-up): created and initialised, but never shown, so that
// nothing of it reaches the window system before its first show; a second creation is refused.
TEST_F(VelkaroUiTest, AModelessDialogMadeHiddenIsInitialisedAndShownOnlyWhenAsked) {
    CWnd owner;
    ASSERT_TRUE(owner.Create(nullptr, 200, 100));
    owner.GetWidget()->show();
    TestDialog menu("MenuDlg", &owner);
    // FALSE asks for a creation without a show; OnInitDialog has run by the time the call returns.
    ASSERT_TRUE(menu.CreateModeless(FALSE));
    EXPECT_EQ(menu.initCount, 1);
    ASSERT_NE(menu.GetWidget(), nullptr);
    EXPECT_FALSE(menu.IsWindowVisible());
    // Qt sets this attribute when it makes the native window. Asking for winId() or a similar
    // handle during creation would set it too early.
    EXPECT_FALSE(menu.GetWidget()->testAttribute(Qt::WA_WState_Created)) << "a native window made before its show";
    EXPECT_FALSE(menu.CreateModeless(FALSE));
    menu.ShowWindow(SW_SHOW);
    EXPECT_TRUE(menu.IsWindowVisible());
    menu.DestroyWindow();
    owner.DestroyWindow();
}

TEST_F(VelkaroUiTest, AModalDialogBlocksItsOwnerOnlyAndLeavesOtherWindowsToTheMouse) {
    // As a modal dialog disables its owner and nothing else: a pop-up window of its own (the main window's
    // menu) still takes the mouse while the main window, itself run modally, is open or runs a dialog.
    struct Case {
        const char* name;
        bool owned;
    };
    for (const Case& c : {Case{"owned", true}, Case{"unowned", false}}) {
        SCOPED_TRACE(c.name);
        CWnd owner;
        ASSERT_TRUE(owner.Create(nullptr, 200, 100));
        owner.GetWidget()->show();
        TestDialog popup("PopupDlg");
        ASSERT_TRUE(popup.CreateModeless());
        BlockWatch ownerWatch(owner.GetWidget());
        BlockWatch popupWatch(popup.GetWidget());
        // The two flags for the pop-up start at the opposite of what is expected, so a responder
        // that never ran fails the test in both cases.
        bool ownerBlocked = false;
        bool popupBlocked = true;
        bool modalOverOwner = false;
        bool modalOverPopup = true;
        TestDialog modal("ModalDlg", c.owned ? &owner : nullptr);
        // The states are copied here because they hold only while the dialog runs; after DoModal
        // the watchers must show both windows free again.
        ui::testing::SetResponder("ModalDlg", [&](CDialog& d) {
            ownerBlocked = ownerWatch.blocked;
            popupBlocked = popupWatch.blocked;
            modalOverOwner = IsModalOver(owner.GetSafeHwnd());
            modalOverPopup = IsModalOver(popup.GetSafeHwnd());
            d.EndDialog(IDOK);
        });
        EXPECT_FALSE(IsModalOver(owner.GetSafeHwnd()));
        EXPECT_EQ(modal.DoModal(), IDOK);
        EXPECT_FALSE(popupBlocked);
        // With an owner, the owner alone is blocked. Without one, the modal dialog blocks neither
        // window.
        EXPECT_EQ(ownerBlocked, c.owned);
        EXPECT_EQ(modalOverOwner, c.owned) << "the owner is told it is blocked";
        EXPECT_FALSE(modalOverPopup);
        EXPECT_FALSE(ownerWatch.blocked || popupWatch.blocked) << "free again after the dialog";
        EXPECT_FALSE(IsModalOver(owner.GetSafeHwnd()));
        EXPECT_FALSE(IsModalOver(nullptr));
        popup.DestroyWindow();
        owner.DestroyWindow();
    }
}

TEST_F(VelkaroUiTest, ADialogOwnedByAHiddenHelperIsAWindowOfItsOwnWhoseDialogsStayOverIt) {
    // The main window is owned by a helper nobody sees: to the window system it is a window of its own, neither
    // transient for nor modal to that helper (a window manager would keep a modal one above its dialogs), while
    // its own dialogs stay transient for it and modal to it.
    CWnd helper;
    ASSERT_TRUE(helper.Create(nullptr));
    TestDialog main("HelperOwnedDlg", &helper);
    // The starting values, but for transientFor, differ from what is expected of the outer dialog,
    // so a look that never took place cannot pass for it.
    struct Seen {
        bool qtParent = true;
        QWindow* transientFor = nullptr;
        Qt::WindowModality modality = Qt::ApplicationModal;
        bool ownedByProgram = false;
        Qt::WindowType type = Qt::Widget;
    };
    Seen mainSeen, innerSeen;
    QWindow* mainWindow = nullptr;
    // Reads both views of ownership: the widget's Qt parent and transient window, which the window
    // system acts on, and GetParent, which the program sees. For the helper's dialog they differ
    // on purpose. A widget without a native window has no windowHandle, hence the test for null.
    const auto look = [](CDialog& d, Seen* seen) {
        seen->qtParent = d.GetWidget()->parentWidget() != nullptr;
        seen->transientFor = d.GetWidget()->windowHandle() ? d.GetWidget()->windowHandle()->transientParent() : nullptr;
        seen->modality = d.GetWidget()->windowModality();
        seen->ownedByProgram = d.GetParent() != nullptr;
        seen->type = d.GetWidget()->windowType();
    };
    ui::testing::SetResponder("HelperOwnedDlg", [&](CDialog& d) {
        look(d, &mainSeen);
        // Taken while the dialog is alive and later compared only as an address, since the window
        // is gone after DoModal.
        mainWindow = d.GetWidget()->windowHandle();
        // Runs inside the outer responder, so the outer dialog is still open and can be the inner
        // one's transient parent.
        TestDialog inner("HelperOwnedInnerDlg", &d);
        EXPECT_EQ(inner.DoModal(), IDOK);
        d.EndDialog(IDOK);
    });
    ui::testing::SetResponder("HelperOwnedInnerDlg", [&](CDialog& d) {
        look(d, &innerSeen);
        d.EndDialog(IDOK);
    });
    EXPECT_EQ(main.DoModal(), IDOK);
    EXPECT_FALSE(mainSeen.qtParent);
    EXPECT_EQ(mainSeen.transientFor, nullptr);
    EXPECT_EQ(mainSeen.modality, Qt::NonModal);
    EXPECT_TRUE(mainSeen.ownedByProgram) << "still the helper's for the program";
    EXPECT_EQ(mainSeen.type, Qt::Window) << "a dialog of no window is made transient for a hidden one";
    EXPECT_TRUE(innerSeen.qtParent);
    ASSERT_NE(mainWindow, nullptr);
    // The inner dialog must hang on the outer dialog's window and be modal to that window alone,
    // not to the whole application.
    EXPECT_EQ(innerSeen.transientFor, mainWindow);
    EXPECT_EQ(innerSeen.modality, Qt::WindowModal);
    EXPECT_TRUE(innerSeen.ownedByProgram);
    EXPECT_EQ(innerSeen.type, Qt::Dialog);
    helper.DestroyWindow();
}

TEST_F(VelkaroUiTest, AWindowActivatedUnderItsModalDialogHandsTheKeyboardToTheDialog) {
    // The user clicks the main window while a dialog of its own runs modally (within a dialog of that dialog
    // too): the keyboard goes to the innermost dialog, not to the blocked window where keys would be lost.
    TestDialog owner("ActivatedOwnerDlg");
    ASSERT_TRUE(owner.CreateModeless());
    QWidget* activeAfter = nullptr;
    QWidget* expected = nullptr;
    // Stands in for the user's click: it activates the blocked owner and waits up to three seconds
    // for the focus to move on to the dialog that was passed in. The wait's own result is not
    // used; the active window found at the end is stored and checked after the dialogs are closed.
    const auto clickOwner = [&](CDialog& d) {
        expected = d.GetWidget();
        owner.GetWidget()->activateWindow();
        velkaro::testkit::eventually(
            [&] {
                QTest::qWait(5);
                return QApplication::activeWindow() == expected;
            },
            3000);
        activeAfter = QApplication::activeWindow();
    };
    struct Case {
        const char* name;
        bool nested;
    };
    for (const Case& c : {Case{"one dialog", false}, Case{"a dialog of the dialog", true}}) {
        SCOPED_TRACE(c.name);
        // Cleared so that the first round's window cannot pass for the second round's answer.
        activeAfter = nullptr;
        TestDialog modal("ActivatedModalDlg", &owner);
        ui::testing::SetResponder("ActivatedModalDlg", [&](CDialog& d) {
            // In the nested case this dialog only opens the inner one, whose responder does the
            // click. The expected window is then the inner dialog, two steps away from the owner.
            if (c.nested) {
                TestDialog inner("ActivatedInnerDlg", &d);
                EXPECT_EQ(inner.DoModal(), IDOK);
            } else {
                clickOwner(d);
            }
            d.EndDialog(IDOK);
        });
        ui::testing::SetResponder("ActivatedInnerDlg", [&](CDialog& d) {
            clickOwner(d);
            d.EndDialog(IDOK);
        });
        EXPECT_EQ(modal.DoModal(), IDOK);
        ASSERT_NE(expected, nullptr);
        // Compares addresses only; the dialog that expected points to has been closed by now.
        EXPECT_EQ(activeAfter, expected);
    }
    // Without a modal dialog over it, the window keeps its activation.
    owner.GetWidget()->activateWindow();
    EXPECT_TRUE(velkaro::testkit::eventually([&] {
        QTest::qWait(5);
        return QApplication::activeWindow() == owner.GetWidget();
    }));
    owner.DestroyWindow();
}

// A window hidden while it has the keyboard and shown again at once (sent to the tray and brought back by a second
// start on a loaded machine) is the active window again once the X focus is back on it, and takes keys. Seen on an
// X server of the test's own, without a window manager, in a process of its own (this program started again on this
// test).
TEST_F(VelkaroUiTest, AWindowHiddenAndShownAgainAtOnceIsActiveAgain) {
    // The variable tells the two roles of this test apart. Without it, the process starts an X
    // server and runs itself again with the variable set; with it, the process is that second run
    // and goes on to the real checks below.
    if (std::getenv("UI_HIDDEN_AND_SHOWN") == nullptr) {
        if (!velkaro::testkit::Xvfb::available()) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps adds it)";
        velkaro::testkit::Xvfb xvfb(320, 240);
        ASSERT_TRUE(xvfb.ok()) << xvfb.error();
        char self[4096];
        // readlink adds no terminating zero, so the path is built from the returned length.
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        ASSERT_GT(n, 0);
        // The filter limits the second run to this one test, and the xcb platform with the new
        // display puts it on the X server just started. The filter repeats the test's name and
        // must change along with it.
        velkaro::testkit::Child child(std::string(self, static_cast<size_t>(n)),
                                      {"--gtest_filter=VelkaroUiTest.AWindowHiddenAndShownAgainAtOnceIsActiveAgain"},
                                      {"UI_HIDDEN_AND_SHOWN=1", "QT_QPA_PLATFORM=xcb", "DISPLAY=" + xvfb.display()});
        // A gtest program exits with 0 when its tests passed, so a failure in the child fails
        // here, with its output attached.
        EXPECT_EQ(child.Wait(60000), 0) << child.output();
        return;
    }
    TestDialog dialog("HiddenAndShownDlg");
    ASSERT_TRUE(dialog.CreateModeless());
    QWidget* window = dialog.GetWidget();
    // Waits up to five seconds, running the event loop in short steps, because focus changes come
    // back from the X server as events.
    const auto activeIs = [&](QWidget* w) {
        return velkaro::testkit::eventually(
            [&] {
                QTest::qWait(5);
                return QApplication::activeWindow() == w;
            },
            5000);
    };
    dialog.ShowWindow(SW_SHOW);
    ui::SetForegroundWindow(dialog.GetSafeHwnd());
    ASSERT_TRUE(activeIs(window));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Nothing read from the X server between the hide and the show: the FocusOut and the FocusIn come together.
        dialog.ShowWindow(SW_HIDE);
        dialog.ShowWindow(SW_RESTORE);
        ui::SetForegroundWindow(dialog.GetSafeHwnd());
        // Events are first read inside this wait, after the hide, the show and the activation were
        // all requested. The wait must end with the window active, not with the late FocusOut
        // having the last word.
        EXPECT_TRUE(activeIs(window)) << "the active window: " << (QApplication::activeWindow() ? "another" : "none");
    }
    dialog.DestroyWindow();
}

// Ends its run from a message posted to it, so that the message shows the run was still going.
class HiddenRunDialog : public TestDialog {
public:
    HiddenRunDialog() : TestDialog("HiddenRunDlg") {}
    bool stillRunning = false;
    // The state is read first, because the ShowWindow that follows would make the "hidden" half of
    // it false. Both halves are needed: the run is going and the window cannot be seen.
    LRESULT OnTestA(WPARAM, LPARAM) {
        stillRunning = IsModalRunning() && !IsWindowVisible();
        ShowWindow(SW_SHOW);
        EndDialog(IDOK);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(HiddenRunDialog, TestDialog)
ON_MESSAGE(WM_TEST_A, OnTestA)
END_MESSAGE_MAP()

TEST_F(VelkaroUiTest, HidingAModalDialogKeepsItsRun) {
    // The main window runs modally and hides to the tray: its run, and so the program, goes on.
    HiddenRunDialog dlg;
    // Hides the dialog and leaves without ending it. The posted message can then be handled only
    // by a loop that survived the hiding, and its handler ends the run with IDOK.
    ui::testing::SetResponder("HiddenRunDlg", [](CDialog& d) {
        d.ShowWindow(SW_HIDE);
        d.PostMessage(WM_TEST_A);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(dlg.stillRunning);
}

TEST_F(VelkaroUiTest, DialogEndedDuringInitReturnsWithoutALoop) {
    TestDialog dlg("EndsEarlyDlg");
    // No responder is registered for this dialog. The 7 therefore comes from EndDialog in
    // OnInitDialog; a run left to the timeout would have answered -1.
    dlg.endInInit = true;
    EXPECT_EQ(dlg.DoModal(), 7);
}

// Swallows the keys it is given and records every key-down it sees.
class KeyFilterDialog : public TestDialog {
public:
    explicit KeyFilterDialog(CWnd* parent) : TestDialog("KeyFilterDlg", parent) {}
    // Records the key before it decides, so a swallowed key is in seen as well. Messages other
    // than key-downs pass untouched and unrecorded.
    BOOL PreTranslateMessage(MSG* msg) override {
        if (msg->message != WM_KEYDOWN) return FALSE;
        seen.push_back(msg->wParam);
        return swallow.count(msg->wParam) ? TRUE : FALSE;
    }
    std::vector<WPARAM> seen;
    std::set<WPARAM> swallow;
};

TEST_F(VelkaroUiTest, KeysLeftToADialogPassItsPreTranslateMessageFirst) {
    // Enter in an edit and Escape reach the dialog's filter; a swallowed Escape does not end the dialog, a key
    // the filter leaves goes on to Qt's dialog handling, where Escape cancels.
    struct Case {
        std::set<WPARAM> swallow;
        intptr_t result;
    };
    // The owner window swallows every key it is offered, and is never offered the dialog's.
    struct Owner : CWnd {
        // Counts the key-downs offered to the owner and would swallow them; the count must stay 0,
        // as the search for a filter stops at the dialog.
        BOOL PreTranslateMessage(MSG* msg) override {
            if (msg->message == WM_KEYDOWN) ++offered;
            return msg->message == WM_KEYDOWN;
        }
        int offered = 0;
    } owner;
    ASSERT_TRUE(owner.Create(nullptr));
    // In the first case Escape is swallowed, so the responder has to end the dialog itself with
    // IDOK. In the second, Escape goes on to Qt, which cancels the dialog: IDCANCEL.
    for (const Case& c : {Case{{VK_RETURN, VK_ESCAPE}, IDOK}, Case{{VK_RETURN}, IDCANCEL}}) {
        SCOPED_TRACE(c.swallow.size());
        KeyFilterDialog dlg(&owner);
        dlg.swallow = c.swallow;
        ui::testing::SetResponder("KeyFilterDlg", [&](CDialog& d) {
            // The dialog's widget is the parent and deletes the edit when it goes. The dialog's
            // filter gets these keys although the edit is their target.
            auto* edit = new QLineEdit(d.GetWidget());
            QTest::keyClick(edit, Qt::Key_Return);
            QTest::keyClick(edit, Qt::Key_Escape);
            // Escape left to Qt has ended the dialog already.
            if (c.swallow.count(VK_ESCAPE)) d.EndDialog(IDOK);
        });
        EXPECT_EQ(dlg.DoModal(), c.result);
        // The same two entries in both cases: a click also sends a key release, which is not
        // recorded, and a key left to Qt must not be offered a second time.
        EXPECT_THAT(dlg.seen, ::testing::ElementsAre(VK_RETURN, VK_ESCAPE));
    }
    EXPECT_EQ(owner.offered, 0);
    owner.DestroyWindow();
}

// The inner DoModal runs inside the outer dialog's responder. It returns its own result there, and
// the outer run must still be going afterwards, until its own EndDialog.
TEST_F(VelkaroUiTest, NestedModalLoopsEndInnerFirst) {
    TestDialog outer("OuterDlg");
    std::vector<std::string> order;
    intptr_t innerResult = 0;
    ui::testing::SetResponder("OuterDlg", [&](CDialog& d) {
        TestDialog inner("InnerDlg", &d);
        innerResult = inner.DoModal();
        order.push_back("inner done");
        EXPECT_TRUE(d.IsModalRunning());
        d.EndDialog(IDOK);
    });
    ui::testing::SetResponder("InnerDlg", [&](CDialog& d) {
        order.push_back("inner running");
        d.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(outer.DoModal(), IDOK);
    EXPECT_EQ(innerResult, IDCANCEL);
    EXPECT_THAT(order, ::testing::ElementsAre("inner running", "inner done"));
}

// With no responder, the timeout ends the run: the handler is given the dialog's class name once
// and DoModal answers -1. A test that forgets a dialog thus fails quickly and by name, and does
// not hang.
TEST_F(VelkaroUiTest, UnansweredModalFailsFastAndEndsItsLoop) {
    std::vector<std::string> unanswered;
    ui::testing::SetUnansweredHandler([&](const std::string& cls) { unanswered.push_back(cls); });
    ui::testing::SetModalTimeout(200);
    TestDialog dlg("ForgottenDlg");
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(dlg.DoModal(), -1);
    // The bound is 25 times the timeout of 200 ms, which leaves room for a slow machine and still
    // shows that the loop was ended.
    EXPECT_LT(velkaro::testkit::msSince(t0), 5000);
    EXPECT_THAT(unanswered, ::testing::ElementsAre("ForgottenDlg"));
}

// ---- skin kit

const char kSheet[] = "QWidget#TopForm { background: #202830; } QLabel { color: white; }";

// A form with two sub-forms that both hold "Button1", an edit, a label and the kit's own controls.
const char kForm[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>TopForm</class>
 <widget class="QWidget" name="TopForm">
  <property name="geometry"><rect><x>0</x><y>0</y><width>320</width><height>200</height></rect></property>
  <widget class="QWidget" name="SubA">
   <property name="geometry"><rect><x>0</x><y>0</y><width>160</width><height>100</height></rect></property>
   <widget class="QPushButton" name="Button1">
    <property name="geometry"><rect><x>10</x><y>10</y><width>60</width><height>24</height></rect></property>
   </widget>
   <widget class="QLineEdit" name="EditCtrl1">
    <property name="geometry"><rect><x>10</x><y>40</y><width>100</width><height>24</height></rect></property>
   </widget>
  </widget>
  <widget class="QWidget" name="SubB">
   <property name="geometry"><rect><x>160</x><y>0</y><width>160</width><height>100</height></rect></property>
   <widget class="QWidget" name="Inner">
    <property name="geometry"><rect><x>0</x><y>0</y><width>160</width><height>100</height></rect></property>
    <widget class="QPushButton" name="Button1">
     <property name="geometry"><rect><x>20</x><y>30</y><width>60</width><height>24</height></rect></property>
    </widget>
   </widget>
  </widget>
  <widget class="QLabel" name="Static1">
   <property name="geometry"><rect><x>10</x><y>110</y><width>100</width><height>20</height></rect></property>
  </widget>
  <widget class="SkinPictureButton" name="PicButton">
   <property name="geometry"><rect><x>120</x><y>110</y><width>16</width><height>16</height></rect></property>
   <property name="normalImage"><string>dot.png</string></property>
  </widget>
  <widget class="SkinAnimation" name="Anim">
   <property name="geometry"><rect><x>150</x><y>110</y><width>16</width><height>16</height></rect></property>
   <property name="framePattern"><string>dot.png</string></property>
   <property name="frameCount"><number>3</number></property>
   <property name="interval"><number>10</number></property>
  </widget>
  <widget class="SkinWindowHost" name="Host">
   <property name="geometry"><rect><x>200</x><y>110</y><width>100</width><height>80</height></rect></property>
  </widget>
 </widget>
 <resources/>
 <connections/>
</ui>
)";

class SkinWnd : public CWnd {
public:
    const char* GetRuntimeClassName() const override { return "SkinWnd"; }
    // The message and the wrapper pointer that its wParam carries. The tests compare the pointers
    // with those of FindCtrlBase, so they depend on there being one wrapper per control.
    std::vector<std::pair<UINT, CtrlBase*>> got;
    LRESULT OnClick(WPARAM w, LPARAM) {
        got.emplace_back(WM_SM_LBUTTONUP, reinterpret_cast<CtrlBase*>(w));
        return 0;
    }
    LRESULT OnEdit(WPARAM w, LPARAM) {
        got.emplace_back(WM_SM_EDITCHANGED, reinterpret_cast<CtrlBase*>(w));
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(SkinWnd, CWnd)
ON_MESSAGE(WM_SM_LBUTTONUP, OnClick)
ON_MESSAGE(WM_SM_EDITCHANGED, OnEdit)
END_MESSAGE_MAP()

class VelkaroUiSkinTest : public VelkaroUiTest {
protected:
    // The order matters: the base class sets up the application, the files must be on disk before
    // the skin is opened, and the window must exist before a form can be attached to its handle.
    // The name "Test" given to AttachWindow leads to Test.dui in the skin's folder.
    void SetUp() override {
        VelkaroUiTest::SetUp();
        ASSERT_TRUE(writeFile(dir.file("Test.dui"), kForm));
        ASSERT_TRUE(writeFile(dir.file("Test.skn"), kSheet));
        // The picture that kForm names for both PicButton and Anim.
        QImage dot(16, 16, QImage::Format_ARGB32);
        dot.fill(Qt::red);
        ASSERT_TRUE(dot.save(QString::fromStdString(dir.file("dot.png"))));
        skin = OpenSkinW(wide(dir.file("Test.dui")).c_str(), wide(dir.file("Test.skn")).c_str(), 0, 0, 0);
        ASSERT_NE(skin, nullptr);
        ASSERT_TRUE(wnd.Create(nullptr));
        form = skin->AttachWindow(L"Test", wnd.GetSafeHwnd());
        ASSERT_NE(form, nullptr);
    }
    // The window, which holds the form's widgets, goes while the skin is still there. The pump of
    // the base class comes last and clears what either step has queued.
    void TearDown() override {
        wnd.DestroyWindow();
        FreeSkin();
        VelkaroUiTest::TearDown();
    }
    static std::wstring wide(const std::string& s) { return QString::fromStdString(s).toStdWString(); }
    // Declared before the window, so it is destroyed after it and the files outlast everything
    // that may read them.
    TempDir dir;
    ISkin* skin = nullptr;
    SkinWnd wnd;
    IDUIControl* form = nullptr;
};

// Each failure is reported by a null result: a missing style sheet, a missing folder, null paths,
// a form with no file, a null window and a form file that is not well-formed XML.
TEST_F(VelkaroUiSkinTest, OpenFailsWithoutFolderOrStyleSheet) {
    EXPECT_EQ(OpenSkinW(wide(dir.file("Test.dui")).c_str(), wide(dir.file("none.skn")).c_str(), 0, 0, 0), nullptr);
    EXPECT_EQ(OpenSkinW(wide(dir.file("no/Test.dui")).c_str(), wide(dir.file("Test.skn")).c_str(), 0, 0, 0), nullptr);
    EXPECT_EQ(OpenSkinW(nullptr, nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(skin->AttachWindow(L"Missing", wnd.GetSafeHwnd()), nullptr);
    EXPECT_EQ(skin->AttachWindow(L"Test", nullptr), nullptr);
    ASSERT_TRUE(writeFile(dir.file("Broken.dui"), "<ui><widget class="));
    EXPECT_EQ(skin->AttachWindow(L"Broken", wnd.GetSafeHwnd()), nullptr);
}

TEST_F(VelkaroUiSkinTest, FormSizesTheWindowAndTakesTheStyleSheet) {
    // The size comes from the geometry of the top widget in kForm.
    EXPECT_EQ(wnd.GetWidget()->size(), QSize(320, 200));
    EXPECT_EQ(wnd.GetWidget()->styleSheet().toStdString(), kSheet);
    EXPECT_EQ(form->GetName(), L"TopForm");
}

TEST_F(VelkaroUiSkinTest, OneNameUnderTwoSubFormsIsFoundBelowEach) {
    // One Button1 lies directly in SubA, the other one level deeper, in Inner within SubB. The
    // search from the form must pick one by a fixed rule, and a search from a sub-form must stay
    // within it.
    CtrlBase* fromForm = form->FindCtrlBase(L"Button1", true);
    CtrlBase* subA = form->FindCtrlBase(L"SubA", true);
    CtrlBase* subB = form->FindCtrlBase(L"SubB", true);
    ASSERT_TRUE(fromForm && subA && subB);
    CtrlBase* inA = subA->FindChild(L"Button1", true);
    CtrlBase* inB = subB->FindChild(L"Button1", true);
    ASSERT_TRUE(inA && inB);
    EXPECT_NE(inA, inB);
    EXPECT_EQ(fromForm, inA);  // the shallower one
    EXPECT_EQ(subB->FindChild(L"Button1", false), nullptr);  // only deep below "Inner"
    EXPECT_EQ(form->FindCtrlBase(L"Nothing"), nullptr);
    EXPECT_EQ(form->FindCtrlBase(nullptr), nullptr);
    EXPECT_EQ(subA->FindChild(L"Button1"), inA);  // one wrapper per control
    RECT r;
    // The rectangle is relative to the form, not to the parent: SubB's 160, Inner's 0 and the
    // button's 20 make 180 on the left, and its width of 60 gives 240 on the right. The right and
    // bottom edges lie just past the control, at 30 + 24 = 54 for the bottom.
    inB->GetRect(&r);
    EXPECT_EQ(r.left, 180);
    EXPECT_EQ(r.top, 30);
    EXPECT_EQ(r.right, 240);
    EXPECT_EQ(r.bottom, 54);
}

TEST_F(VelkaroUiSkinTest, ClicksAndEditsArePostedWithTheControlsWrapper) {
    wnd.ShowWindow(SW_SHOW);
    CtrlBase* inB = form->FindCtrlBase(L"Inner")->FindChild(L"Button1");
    CtrlBase* edit = form->FindCtrlBase(L"EditCtrl1");
    QTest::mouseClick(inB->widget(), Qt::LeftButton);
    QTest::keyClicks(edit->widget(), "x");
    EXPECT_TRUE(wnd.got.empty());  // posted, not sent
    PumpMessages();
    // One click and one typed character, in that order. The button in SubB must come with its own
    // wrapper and not with that of its namesake in SubA.
    ASSERT_EQ(wnd.got.size(), 2u);
    EXPECT_EQ(wnd.got[0], std::make_pair(WM_SM_LBUTTONUP, inB));
    EXPECT_EQ(wnd.got[1], std::make_pair(WM_SM_EDITCHANGED, edit));
}

TEST_F(VelkaroUiSkinTest, ControlOperations) {
    CtrlBase* label = form->FindCtrlBase(L"Static1");
    CtrlBase* edit = form->FindCtrlBase(L"EditCtrl1");
    CtrlBase* button = form->FindCtrlBase(L"Button1");
    label->SetText(L"\u4E2D\u6587 \U0001F600");
    EXPECT_EQ(label->GetText(), L"\u4E2D\u6587 \U0001F600");
    label->SetToolTip(L"tip");
    EXPECT_EQ(label->widget()->toolTip(), QStringLiteral("tip"));
    edit->SetHintText(L"hint");
    // The cast holds because kForm declares EditCtrl1 as a QLineEdit; a change of its class there
    // must be followed here.
    EXPECT_EQ(static_cast<QLineEdit*>(edit->widget())->placeholderText(), QStringLiteral("hint"));
    edit->SetText(L"abc");
    edit->SetPassword(true);
    EXPECT_EQ(static_cast<QLineEdit*>(edit->widget())->echoMode(), QLineEdit::Password);
    edit->ClearText();
    EXPECT_EQ(edit->GetText(), L"");
    button->ShowControl(false, 0, 0);
    EXPECT_FALSE(button->IsVisible());
    button->ShowControl(true, 0, 0);
    EXPECT_TRUE(button->IsVisible());
    button->EnableControl(false);
    EXPECT_FALSE(button->IsEnabled());
    EXPECT_FALSE(button->IsStateSet());
    // The button is still disabled here: the state can be set from code whether or not the user
    // may press it.
    button->SetState(true);
    EXPECT_TRUE(button->IsStateSet());
    button->ResetValue();
    EXPECT_FALSE(button->IsStateSet());
}

TEST_F(VelkaroUiSkinTest, KitControlsCreatedByClassName) {
    CtrlBase* pic = form->FindCtrlBase(L"PicButton");
    CtrlBase* anim = form->FindCtrlBase(L"Anim");
    CtrlBase* host = form->FindCtrlBase(L"Host");
    ASSERT_TRUE(pic && anim && host);
    // The class name shows that the form loader made the kit's own control and not a plain QWidget
    // in its place.
    EXPECT_STREQ(pic->widget()->metaObject()->className(), "ui::detail::SkinPictureButton");
    // Frame animation.
    anim->StartAnimation();
    EXPECT_TRUE(anim->IsAnimating());
    QTest::qWait(40);
    anim->StopAnimation(0);
    EXPECT_FALSE(anim->IsAnimating());
    EXPECT_EQ(anim->widget()->property("frameCount").toInt(), 3);
    // A picture from a bitmap handle; the control keeps its own copy.
    std::wstring dot = QString::fromStdString(dir.file("dot.png")).toStdWString();
    Image img(dot.c_str());
    ASSERT_EQ(img.GetLastStatus(), Status::Ok);
    HBITMAP bmp = nullptr;
    // The count is compared with its value just before, not with zero, so bitmaps alive elsewhere
    // do not matter.
    size_t before = LiveBitmapCount();
    ASSERT_EQ(img.GetHBITMAP(0xFF000000u, &bmp), Status::Ok);
    EXPECT_EQ(LiveBitmapCount(), before + 1);
    pic->SetPicture(bmp);
    EXPECT_TRUE(DeleteObject(bmp));
    // A deleted handle is no longer known, so a second delete reports failure and leaves the count
    // alone.
    EXPECT_FALSE(DeleteObject(bmp));
    EXPECT_EQ(LiveBitmapCount(), before);
    // Asked after the bitmap was deleted, which is what shows that the control does not depend on
    // the handle.
    EXPECT_TRUE(pic->HasPicture());
    pic->SetPicture(nullptr);
    EXPECT_FALSE(pic->HasPicture());
    // A hosted window.
    RecordingWnd child;
    ASSERT_TRUE(child.Create(nullptr, 50, 30));
    // An ordinary label refuses to take a window; the SkinWindowHost below accepts the same one.
    EXPECT_FALSE(form->FindCtrlBase(L"Static1")->HostWindow(child.GetSafeHwnd()));
    EXPECT_TRUE(host->HostWindow(child.GetSafeHwnd()));
    EXPECT_EQ(child.GetWidget()->parentWidget(), host->widget());
    EXPECT_TRUE(host->ReleaseWindow(child.GetSafeHwnd()));
    // Released, the window has no Qt parent again, so it ends with its own object and not with the
    // host.
    EXPECT_EQ(child.GetWidget()->parentWidget(), nullptr);
    EXPECT_FALSE(host->HostWindow(nullptr));
    ui::testing::Screenshot(wnd, "skin");
}

TEST_F(VelkaroUiSkinTest, AttachingAgainReplacesTheFormAndItsWrappers) {
    IDUIControl* again = skin->AttachWindow(L"Test", wnd.GetSafeHwnd());
    ASSERT_NE(again, nullptr);
    // The count below is taken after pumping, so the old form has to be gone by then and need not
    // vanish within the call. The pointer in form belongs to the replaced form and is not used
    // after this.
    PumpMessages();
    EXPECT_EQ(wnd.GetWidget()->findChildren<QWidget*>(QStringLiteral("TopForm")).size(), 1);
}

// ---- pictures and system queries

TEST(VelkaroUiPictures, FailedLoadsKeepTheirStatus) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("bad.png"), "not a picture"));
    struct Case {
        std::wstring path;
        Status status;
    } cases[] = {
        {L"", Status::InvalidParameter},
        {QString::fromStdString(dir.file("none.png")).toStdWString(), Status::FileNotFound},
        {QString::fromStdString(dir.file("bad.png")).toStdWString(), Status::UnknownImageFormat},
    };
    for (const auto& c : cases) {
        Image img(c.path.c_str());
        EXPECT_EQ(img.GetLastStatus(), c.status);
        EXPECT_EQ(img.GetWidth(), 0u);
        // Starts non-null, so the check below proves that a failed call writes null to the handle.
        // The call also repeats the status of the failed load.
        HBITMAP h = reinterpret_cast<HBITMAP>(1);
        EXPECT_EQ(img.GetHBITMAP(0, &h), c.status);
        EXPECT_EQ(h, nullptr);
    }
}

TEST(VelkaroUiSystem, ModuleFileNameOverrideAndTruncation) {
    wchar_t buf[300];
    DWORD n = GetModuleFileNameW(nullptr, buf, 300);
    ASSERT_GT(n, 0u);
    // Ties the test to the name of its own executable; renaming the test program breaks this line.
    EXPECT_THAT(std::wstring(buf), ::testing::EndsWith(L"velkaro_ui_test"));
    SetModuleFileNameOverride(L"/tmp/a b/\u4E2D/\U0001F600/velkaro");
    n = GetModuleFileNameW(nullptr, buf, 300);
    EXPECT_EQ(std::wstring(buf, n), L"/tmp/a b/\u4E2D/\U0001F600/velkaro");
    // Room for four characters and the terminating zero. The path is cut to "/tmp", still
    // terminated, and the call returns the 4 characters copied; only the last error tells that
    // something was cut.
    wchar_t small[5];
    EXPECT_EQ(GetModuleFileNameW(nullptr, small, 5), 4u);
    EXPECT_EQ(std::wstring(small), L"/tmp");
    EXPECT_EQ(win32::GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(GetModuleFileNameW(nullptr, nullptr, 5), 0u);
    // Takes the override off again, as it is kept for the whole process and not for this test.
    SetModuleFileNameOverride(nullptr);
}

TEST(VelkaroUiSystem, LanguageOfTheLocale) {
    const char* saved[3];
    const char* vars[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    // Copies of the values, because the pointers from getenv may go stale once the environment is
    // changed. After that, saved only tells whether a variable was set at all.
    std::string keep[3];
    for (int i = 0; i < 3; ++i) {
        saved[i] = std::getenv(vars[i]);
        if (saved[i]) keep[i] = saved[i];
        // All three are cleared so that the cases below are decided by LANG alone.
        unsetenv(vars[i]);
    }
    struct Case {
        const char* lang;
        // The part after a dot or an @ does not count, so pt_BR.utf8@x gives Brazil's 1046. A
        // language without a country gets its usual one, as "ru" gives 1049, while "C" and the
        // unknown xx_YY fall back to 1033, the same as en_US.
        LANGID id;
    } cases[] = {{"zh_CN.UTF-8", 2052}, {"en_GB.UTF-8", 2057}, {"en_US", 1033}, {"pt_BR.utf8@x", 1046},
                 {"ru", 1049},          {"C", 1033},           {"xx_YY", 1033}, {"zh_TW.Big5", 1028}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        setenv("LANG", c.lang, 1);
        EXPECT_EQ(GetSystemDefaultLangID(), c.id);
    }
    setenv("LC_ALL", "fr_FR.UTF-8", 1);
    // LANG still holds zh_TW.Big5 from the last case, so 1036 shows that LC_ALL goes before it.
    EXPECT_EQ(GetSystemDefaultLangID(), 1036);
    // The override goes before the environment, where LC_ALL is still French; the 0 further down
    // lifts it.
    SetSystemLangIdOverride(3082);
    EXPECT_EQ(GetSystemDefaultLangID(), 3082);
    SetSystemLangIdOverride(0);
    for (int i = 0; i < 3; ++i) {
        // A variable that was not set before is removed again, not left behind as an empty one.
        if (saved[i]) {
            setenv(vars[i], keep[i].c_str(), 1);
        } else {
            unsetenv(vars[i]);
        }
    }
}

TEST(VelkaroUiSystem, AnsiCodePageIsASetting) {
    const char* env = std::getenv("VELKARO_ANSI_CODEPAGE");
    // The default can be checked only if the environment does not choose a code page.
    if (!env) {
        EXPECT_EQ(GetAnsiCodePage(), 65001u);
    }
    SetAnsiCodePage(65001);
    EXPECT_EQ(WideToCodePage(CP_ACP, L"p\u00E4\U0001F600"), "p\xC3\xA4\xF0\x9F\x98\x80");
    SetAnsiCodePage(936);
    // U+4E2D becomes two bytes in code page 936, and the emoji, which that page lacks, becomes a
    // single question mark. The expected literal is split because the "a" would otherwise be read
    // as one more hex digit of the escape before it.
    EXPECT_EQ(WideToCodePage(CP_ACP, L"\u4E2Da\U0001F600b"), "\xD6\xD0" "a?b");
    // CP_UTF8 ignores the setting, which is still 936 here; CP_ACP alone follows it.
    EXPECT_EQ(WideToCodePage(CP_UTF8, L"\u4E2D"), "\xE4\xB8\xAD");
    EXPECT_EQ(WideToCodePage(CP_ACP, L""), "");
    SetAnsiCodePage(4242);
    // Starts true so that the call has to clear it. An unknown code page and an empty input both
    // give an empty result, and this flag tells the failure from the other.
    bool ok = true;
    EXPECT_EQ(WideToCodePage(CP_ACP, L"x", &ok), "");
    EXPECT_FALSE(ok);
    SetAnsiCodePage(0);
}

}  // namespace
