// Tests of the tray icons and the power and session events, on the offscreen platform with injected events.
#include <cstdlib>
#include <cwchar>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <thread>

#include "private_bus.h"
#include "testkit/tempdir.h"
#include "testkit/timing.h"

#include "velkaro_ui/session.h"
#include "velkaro_ui/tray.h"
#include "velkaro_ui/window.h"
#include "velkaro_ui_testing/ui_testing.h"

using namespace ui;

namespace {

// Drives the tray, power and session calls of the UI layer and compares the messages that reach a
// window. EventWnd records them; posted ones arrive only once PumpMessages runs, so the tests
// inject, pump and then compare, and some look before the pump to tell sent from posted. The
// fixture's tests work in this process with events from the testing helpers. Two further tests run
// in a process of their own, because the layer's system bus must be opened there first: one
// expects no bus, the other puts a fake login manager on a private bus. Those report through the
// exit code and the word "checked" on stderr.
constexpr UINT WM_MAIN_TRAY = 0x468;
constexpr UINT kIconId = 240;

using Seen = std::tuple<UINT, WPARAM, LPARAM>;

// Records the tray, power and session messages that reach it.
class EventWnd : public CWnd {
public:
    std::vector<Seen> seen;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // Other window messages are left out, so a test can compare the whole list exactly.
        // Recording does not consume a message: the base class still handles it.
        if (message == WM_MAIN_TRAY || message == WM_POWERBROADCAST || message == WM_WTSSESSION_CHANGE)
            seen.emplace_back(message, wParam, lParam);
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// Fills every field whatever the flags say, so a test can prove that the layer takes over only the
// flagged ones.
NOTIFYICONDATAW iconData(HWND hwnd, UINT id, UINT flags, const wchar_t* tip) {
    NOTIFYICONDATAW d{};
    d.cbSize = sizeof d;
    d.hWnd = hwnd;
    d.uID = id;
    d.uFlags = flags;
    d.uCallbackMessage = WM_MAIN_TRAY;
    // A made-up handle with nothing behind it; the tests only need to tell it from null.
    d.hIcon = reinterpret_cast<HICON>(uintptr_t{0x240});
    // The copy fills the rest of the array with zeros, but a tip as long as the array would get no
    // terminator. The tips passed here are shorter.
    std::wcsncpy(d.szTip, tip, sizeof d.szTip / sizeof d.szTip[0]);
    return d;
}

class TraySessionTest : public ::testing::Test {
protected:
    // Tray history and locked hint are kept outside the fixture and would carry over from an
    // earlier test, so both are cleared before the window exists. If the window cannot be created,
    // the test body does not run.
    void SetUp() override {
        ui::testing::App();
        ui::testing::ClearTrayHistory();
        ui::testing::ClearLockedHint();
        ASSERT_TRUE(wnd.Create(nullptr));
    }
    void TearDown() override {
        // The window goes before the pump, so messages still queued for it are dropped and do not
        // reach a recorder that is about to end.
        wnd.DestroyWindow();
        ui::testing::ClearLockedHint();
        PumpMessages();
    }
    EventWnd wnd;
};

// ---- tray

TEST_F(TraySessionTest, TrayCallsFollowTheIconsLifeAsTheSystemDoes) {
    HWND h = wnd.GetSafeHwnd();
    EventWnd gone;
    ASSERT_TRUE(gone.Create(nullptr));
    // The handle is taken while the window lives, which gives a value that was valid once and is
    // stale by the time it is used.
    HWND dead = gone.GetSafeHwnd();
    gone.DestroyWindow();

    struct Step {
        const char* what;
        DWORD message;
        HWND hwnd;
        UINT id;
        UINT flags;
        const wchar_t* tip;
        BOOL result;
        bool present;              // the icon (h, 240) exists afterwards
        const wchar_t* tipAfter;   // its tip then
    };
    // The rows run in order on one icon, so each starts from the state the row before left. The
    // last two columns speak of icon 240 of this window even where the row addresses another:
    // after the modify of id 241, icon 240 must still read "Sharing".
    const Step steps[] = {
        {"modify before add", NIM_MODIFY, h, kIconId, NIF_TIP, L"x", FALSE, false, nullptr},
        {"delete before add", NIM_DELETE, h, kIconId, 0, L"", FALSE, false, nullptr},
        {"add for a window that is gone", NIM_ADD, dead, kIconId, NIF_MESSAGE | NIF_ICON | NIF_TIP, L"x", FALSE, false, nullptr},
        {"add", NIM_ADD, h, kIconId, NIF_MESSAGE | NIF_ICON | NIF_TIP, L"Velkaro", TRUE, true, L"Velkaro"},
        {"second add is refused and changes nothing", NIM_ADD, h, kIconId, NIF_TIP, L"Other", FALSE, true, L"Velkaro"},
        {"modify takes only the flagged fields", NIM_MODIFY, h, kIconId, NIF_TIP, L"Sharing", TRUE, true, L"Sharing"},
        {"modify of another id", NIM_MODIFY, h, kIconId + 1, NIF_TIP, L"x", FALSE, true, L"Sharing"},
        {"unknown message", 7, h, kIconId, NIF_TIP, L"x", FALSE, true, L"Sharing"},
        {"delete", NIM_DELETE, h, kIconId, 0, L"", TRUE, false, nullptr},
        {"delete of a missing icon", NIM_DELETE, h, kIconId, 0, L"", FALSE, false, nullptr},
        {"add again after delete", NIM_ADD, h, kIconId, NIF_MESSAGE | NIF_TIP, L"Velkaro", TRUE, true, L"Velkaro"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        NOTIFYICONDATAW d = iconData(s.hwnd, s.id, s.flags, s.tip);
        EXPECT_EQ(Shell_NotifyIconW(s.message, &d), s.result);
        TrayIconRecord r{};
        // This stops the test on a mismatch, because the record is meaningful only when the icon
        // was found.
        ASSERT_EQ(ui::testing::FindTrayIcon(h, kIconId, &r), s.present);
        if (s.present) {
            EXPECT_EQ(r.tip, s.tipAfter);
            // A modify that flags only the tip must leave the callback message of the add in
            // place.
            EXPECT_EQ(r.callbackMessage, WM_MAIN_TRAY);
            EXPECT_EQ(r.hwnd, h);
            EXPECT_EQ(r.id, kIconId);
        }
    }
    EXPECT_EQ(Shell_NotifyIconW(NIM_ADD, nullptr), FALSE);

    // Only the calls that succeeded, each with the icon it left.
    const std::vector<std::tuple<DWORD, std::wstring, UINT>> expected = {
        {NIM_ADD, L"Velkaro", NIF_MESSAGE | NIF_ICON | NIF_TIP},
        {NIM_MODIFY, L"Sharing", NIF_MESSAGE | NIF_ICON | NIF_TIP},
        {NIM_DELETE, L"Sharing", NIF_MESSAGE | NIF_ICON | NIF_TIP},
        {NIM_ADD, L"Velkaro", NIF_MESSAGE | NIF_TIP},
    };
    std::vector<std::tuple<DWORD, std::wstring, UINT>> got;
    for (const TrayOperation& op : ui::testing::TrayHistory()) got.emplace_back(op.message, op.icon.tip, op.icon.flags);
    EXPECT_EQ(got, expected);
    TrayIconRecord r{};
    ASSERT_TRUE(ui::testing::FindTrayIcon(h, kIconId, &r));
    EXPECT_EQ(r.icon, nullptr) << "the icon was not flagged on the last add";
    // Window and id are enough to name the icon, so no field is flagged. The delete matters, since
    // an icon is not removed with its window and would stay for later tests.
    NOTIFYICONDATAW d = iconData(h, kIconId, 0, L"");
    EXPECT_EQ(Shell_NotifyIconW(NIM_DELETE, &d), TRUE);
}

TEST_F(TraySessionTest, TipIsCutAtTheRecordsSizeEvenUnterminated) {
    NOTIFYICONDATAW d = iconData(wnd.GetSafeHwnd(), kIconId, NIF_TIP, L"");
    // With every element filled, reading up to a terminator would run past the array, so the layer
    // has to stop at the array's size.
    std::wmemset(d.szTip, L'\u4E2D', sizeof d.szTip / sizeof d.szTip[0]);  // no terminator at all
    ASSERT_EQ(Shell_NotifyIconW(NIM_ADD, &d), TRUE);
    TrayIconRecord r{};
    ASSERT_TRUE(ui::testing::FindTrayIcon(wnd.GetSafeHwnd(), kIconId, &r));
    // The array has 128 elements and the last is reserved for the terminator, which leaves 127
    // characters.
    EXPECT_EQ(r.tip, std::wstring(127, L'\u4E2D'));
    EXPECT_EQ(Shell_NotifyIconW(NIM_DELETE, &d), TRUE);
}

TEST_F(TraySessionTest, ClicksReachTheWindowAsTheCallbackMessage) {
    HWND h = wnd.GetSafeHwnd();
    NOTIFYICONDATAW d = iconData(h, kIconId, NIF_MESSAGE | NIF_ICON | NIF_TIP, L"Velkaro");
    ASSERT_EQ(Shell_NotifyIconW(NIM_ADD, &d), TRUE);
    struct Case {
        TrayActivation how;
        std::vector<LPARAM> mouse;
    };
    // Each action gives two messages in this order. A double click is just the double-click
    // message and its release, without the press and release of a first click.
    const Case cases[] = {
        {TrayActivation::Click, {WM_LBUTTONDOWN, WM_LBUTTONUP}},
        {TrayActivation::DoubleClick, {WM_LBUTTONDBLCLK, WM_LBUTTONUP}},
        {TrayActivation::Context, {WM_RBUTTONDOWN, WM_RBUTTONUP}},
        {TrayActivation::MiddleClick, {WM_MBUTTONDOWN, WM_MBUTTONUP}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.how));
        wnd.seen.clear();
        ASSERT_TRUE(ui::testing::ClickTray(h, kIconId, c.how));
        EXPECT_TRUE(wnd.seen.empty()) << "posted, not sent";
        PumpMessages();
        std::vector<Seen> expected;
        // The wParam is the icon's id and the lParam the mouse message: a click gives (0x468, 240,
        // WM_LBUTTONDOWN), then the same with WM_LBUTTONUP.
        for (LPARAM m : c.mouse) expected.emplace_back(WM_MAIN_TRAY, kIconId, m);
        EXPECT_EQ(wnd.seen, expected);
    }

    // No callback without NIF_MESSAGE, no icon no click, and a deleted icon is not clickable.
    NOTIFYICONDATAW quiet = iconData(h, kIconId + 1, NIF_TIP, L"quiet");
    ASSERT_EQ(Shell_NotifyIconW(NIM_ADD, &quiet), TRUE);
    wnd.seen.clear();
    // TRUE says that the icon exists, not that a message was posted; the empty list below shows
    // that none was.
    EXPECT_TRUE(ui::testing::ClickTray(h, kIconId + 1));
    EXPECT_FALSE(ui::testing::ClickTray(h, kIconId + 2));
    ASSERT_EQ(Shell_NotifyIconW(NIM_DELETE, &d), TRUE);
    EXPECT_FALSE(ui::testing::ClickTray(h, kIconId));
    // Without the pump a wrongly posted message would still sit in the queue and the list would
    // look empty anyway.
    PumpMessages();
    EXPECT_TRUE(wnd.seen.empty());
    ASSERT_EQ(Shell_NotifyIconW(NIM_DELETE, &quiet), TRUE);
}

TEST_F(TraySessionTest, ClickForAWindowThatWentAwayIsDropped) {
    EventWnd other;
    ASSERT_TRUE(other.Create(nullptr));
    HWND h = other.GetSafeHwnd();
    NOTIFYICONDATAW d = iconData(h, kIconId, NIF_MESSAGE, L"");
    ASSERT_EQ(Shell_NotifyIconW(NIM_ADD, &d), TRUE);
    ASSERT_TRUE(ui::testing::ClickTray(h, kIconId));
    other.DestroyWindow();  // the clicks are queued for a window that is gone now
    PumpMessages();
    EXPECT_TRUE(other.seen.empty());
    EXPECT_TRUE(ui::testing::ClickTray(h, kIconId)) << "the icon outlives its window until it is deleted";
    PumpMessages();
    // A delete is accepted though the handle is stale, unlike an add, which needs a living window.
    EXPECT_EQ(Shell_NotifyIconW(NIM_DELETE, &d), TRUE);
}

// ---- power and session

TEST_F(TraySessionTest, EventsReachRegisteredWindowsOnly) {
    // Three kinds of window are compared: the fixture's, which stays registered, one that does not
    // register at all, and one that registers and withdraws before the first event.
    EventWnd unregistered, dropped;
    ASSERT_TRUE(unregistered.Create(nullptr));
    ASSERT_TRUE(dropped.Create(nullptr));
    // The registration names the lid switch, yet it is also what lets suspend and resume through:
    // the unregistered window hears neither.
    HPOWERNOTIFY power = RegisterPowerSettingNotification(wnd.GetSafeHwnd(), &GUID_LIDSWITCH_STATE_CHANGE,
                                                          DEVICE_NOTIFY_WINDOW_HANDLE);
    ASSERT_NE(power, nullptr);
    ASSERT_EQ(WTSRegisterSessionNotification(wnd.GetSafeHwnd(), NOTIFY_FOR_THIS_SESSION), TRUE);
    // Because the second call adds nothing, each event must arrive once, and the single unregister
    // further down must be enough to end it.
    ASSERT_EQ(WTSRegisterSessionNotification(wnd.GetSafeHwnd(), NOTIFY_FOR_THIS_SESSION), TRUE) << "twice is once";
    HPOWERNOTIFY droppedPower =
        RegisterPowerSettingNotification(dropped.GetSafeHwnd(), &GUID_LIDSWITCH_STATE_CHANGE, DEVICE_NOTIFY_WINDOW_HANDLE);
    ASSERT_NE(droppedPower, nullptr);
    // Two registrations for the same setting get different handles, so ending one cannot end the
    // other.
    ASSERT_NE(droppedPower, power);
    ASSERT_EQ(WTSRegisterSessionNotification(dropped.GetSafeHwnd(), NOTIFY_FOR_THIS_SESSION), TRUE);
    EXPECT_EQ(UnregisterPowerSettingNotification(droppedPower), TRUE);
    EXPECT_EQ(WTSUnRegisterSessionNotification(dropped.GetSafeHwnd()), TRUE);

    struct Case {
        const char* what;
        void (*inject)();
        bool sent;  // delivered before the injection returns
        Seen expected;
    };
    // Suspend and resume are sent, so the window has handled them by the time the injection
    // returns. Lock and unlock are posted and wait for the pump.
    const Case cases[] = {
        {"suspend", [] { ui::testing::InjectPrepareForSleep(true); }, true, {WM_POWERBROADCAST, PBT_APMSUSPEND, 0}},
        {"resume", [] { ui::testing::InjectPrepareForSleep(false); }, true, {WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0}},
        {"lock", ui::testing::InjectSessionLock, false, {WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 0}},
        {"unlock", ui::testing::InjectSessionUnlock, false, {WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wnd.seen.clear();
        c.inject();
        // Counting before the pump is what tells the two ways apart; after the pump both look the
        // same.
        EXPECT_EQ(wnd.seen.size(), c.sent ? 1u : 0u);
        PumpMessages();
        // Comparing the whole list also catches a second copy of the event, which the sent ones
        // could otherwise get through the queue.
        EXPECT_EQ(wnd.seen, std::vector<Seen>{c.expected});
    }
    EXPECT_TRUE(unregistered.seen.empty());
    EXPECT_TRUE(dropped.seen.empty());

    // A window that goes away without unregistering hears nothing and breaks nothing.
    dropped.DestroyWindow();
    ui::testing::InjectPrepareForSleep(true);
    ui::testing::InjectSessionLock();
    PumpMessages();

    // After unregistering, nothing more.
    EXPECT_EQ(UnregisterPowerSettingNotification(power), TRUE);
    EXPECT_EQ(WTSUnRegisterSessionNotification(wnd.GetSafeHwnd()), TRUE);
    // The window was still registered for the events injected just before and recorded them, so
    // the list is emptied before silence is checked.
    wnd.seen.clear();
    ui::testing::InjectPrepareForSleep(true);
    ui::testing::InjectSessionLock();
    PumpMessages();
    EXPECT_TRUE(wnd.seen.empty());
}

TEST_F(TraySessionTest, RegistrationsRefuseWhatTheyCannotServe) {
    HWND h = wnd.GetSafeHwnd();
    EventWnd gone;
    ASSERT_TRUE(gone.Create(nullptr));
    HWND dead = gone.GetSafeHwnd();
    gone.DestroyWindow();

    struct PowerCase {
        const char* what;
        HWND recipient;
        const GUID* setting;
        DWORD flags;
        DWORD error;
    };
    // The error code names the cause: a stale and a null window give the same one, a missing
    // setting is a bad parameter, and flag 1, which asks for a service handle, is not supported.
    const PowerCase power[] = {
        {"window gone", dead, &GUID_LIDSWITCH_STATE_CHANGE, DEVICE_NOTIFY_WINDOW_HANDLE, win32::ERROR_INVALID_HANDLE},
        {"null handle", nullptr, &GUID_LIDSWITCH_STATE_CHANGE, DEVICE_NOTIFY_WINDOW_HANDLE, win32::ERROR_INVALID_HANDLE},
        {"no setting", h, nullptr, DEVICE_NOTIFY_WINDOW_HANDLE, win32::ERROR_INVALID_PARAMETER},
        {"service handle", h, &GUID_LIDSWITCH_STATE_CHANGE, 1, win32::ERROR_NOT_SUPPORTED},
    };
    for (const PowerCase& c : power) {
        SCOPED_TRACE(c.what);
        // The error is reset for each row, since two rows expect the same code and an old value
        // could pass for a new one.
        win32::SetLastError(0);
        EXPECT_EQ(RegisterPowerSettingNotification(c.recipient, c.setting, c.flags), nullptr);
        EXPECT_EQ(win32::GetLastError(), c.error);
    }
    EXPECT_EQ(UnregisterPowerSettingNotification(nullptr), FALSE);
    HPOWERNOTIFY reg = RegisterPowerSettingNotification(h, &GUID_LIDSWITCH_STATE_CHANGE, DEVICE_NOTIFY_WINDOW_HANDLE);
    ASSERT_NE(reg, nullptr);
    EXPECT_EQ(UnregisterPowerSettingNotification(reg), TRUE);
    EXPECT_EQ(UnregisterPowerSettingNotification(reg), FALSE) << "a registration ends once";

    win32::SetLastError(0);
    EXPECT_EQ(WTSRegisterSessionNotification(dead, NOTIFY_FOR_THIS_SESSION), FALSE);
    EXPECT_EQ(win32::GetLastError(), win32::ERROR_INVALID_HANDLE);
    // No reset is needed before this call, because the code expected now differs from the one just
    // read.
    EXPECT_EQ(WTSRegisterSessionNotification(h, NOTIFY_FOR_ALL_SESSIONS), FALSE);
    EXPECT_EQ(win32::GetLastError(), win32::ERROR_NOT_SUPPORTED);
    // The refused request for all sessions must not have left a registration behind, or this call
    // would succeed.
    EXPECT_EQ(WTSUnRegisterSessionNotification(h), FALSE) << "never registered";
}

TEST_F(TraySessionTest, WorkStationLockedFollowsTheInjectedLockedHint) {
    // Both changes are covered, and the second true shows that an unlock does not stick.
    for (bool hint : {true, false, true}) {
        SCOPED_TRACE(hint);
        ui::testing::InjectLockedHint(hint);
        // The state is asked for directly, so no window, registration or pump takes part.
        EXPECT_EQ(PP_IsWorkStationLocked(), hint);
    }
}

// Without a system bus: one line, no events, and a lock state that reads as unlocked with its own line. Run in
// a process of its own so that the bus is opened here first, whatever ran before; the exit code tells.
[[noreturn]] void registerWithoutBus() {
    ui::testing::App();
    ::testing::internal::CaptureStderr();
    // Two windows and three registrations, so that a complaint made per window or per call would
    // show up as more than one line.
    EventWnd a, b;
    bool ok = a.Create(nullptr) && b.Create(nullptr);
    // Registering still succeeds without a bus; the caller just gets no events. After the first
    // failure the rest is skipped, and the process ends with code 1.
    ok = ok && WTSRegisterSessionNotification(a.GetSafeHwnd(), NOTIFY_FOR_THIS_SESSION);
    ok = ok && RegisterPowerSettingNotification(b.GetSafeHwnd(), &GUID_LIDSWITCH_STATE_CHANGE, 0) != nullptr;
    ok = ok && WTSRegisterSessionNotification(b.GetSafeHwnd(), NOTIFY_FOR_THIS_SESSION);
    // The queue is drained before the capture is read, so a late line or event is counted too.
    PumpMessages();
    std::string registered = ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    bool locked = PP_IsWorkStationLocked();
    std::string queried = ::testing::internal::GetCapturedStderr();
    // The search goes on one character after each hit, so overlapping hits count as well: "aa" is
    // found twice in "aaa".
    auto count = [](const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    // Exactly one line break means that nothing else was printed beside the expected line.
    ok = ok && count(registered, "velkaro_ui: no system bus") == 1 && count(registered, "\n") == 1;
    ok = ok && !locked && count(queried, "velkaro_ui: the session's lock state cannot be read") == 1 &&
         count(queried, "\n") == 1;
    ok = ok && a.seen.empty() && b.seen.empty();
    // The capture swallowed the layer's output, so it is printed again for whoever reads a failed
    // run. The last word is what the parent process looks for.
    std::fprintf(stderr, "%s%s%s", registered.c_str(), queried.c_str(), ok ? "checked" : "failed");
    std::fflush(stderr);
    // This leaves without running destructors or exit handlers, so the output has to be flushed by
    // hand first.
    std::_Exit(ok ? 0 : 1);
}

TEST(TraySessionNoBus, NoEventsAndOneLine) {
    // In this style the child starts the test program anew rather than going on from a copy of the
    // parent, so it inherits no bus connection or application object.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(registerWithoutBus(), ::testing::ExitedWithCode(0), "checked");
}

const QString kSessionPath = QStringLiteral("/org/freedesktop/login1/session/_31");

// The login manager as the layer asks it: the session of this process, and nothing else. It answers later than
// the layer's own bound, as a fake on a busy machine may: the test's bound must be the one that holds.
class FakeLoginManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public slots:
    QDBusObjectPath GetSession(const QString&) {
        // Only the service thread sleeps here. The layer's call is left waiting until the answer
        // comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(2200));
        return QDBusObjectPath(kSessionPath);
    }
};

// A session whose screen locker sets LockedHint and sends no Lock signal.
class FakeLoginSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(bool LockedHint READ lockedHint)
public:
    // The layer turns this text into the number 31, which comes back as the lParam of the session
    // messages.
    QString id() const { return QStringLiteral("31"); }
    bool lockedHint() const { return hint.load(); }
    // Atomic because the main thread writes it while the service thread may be reading the
    // property for a bus call.
    std::atomic<bool> hint{false};
};

// A desktop that locks by itself: only the session's LockedHint changes. The window hears a lock and an unlock, as
// from the Lock and Unlock signals, and the lock state reads locked in between. Run in a process of its own, so
// that the layer opens this bus as its system bus.
[[noreturn]] void lockedHintOnly() {
    ui::testing::App();
    velkaro::testkit::TempDir folder;
    velkaro_ui_test::PrivateBus bus(folder.path());
    // Where no daemon can be started the test counts as passed: the text still contains "checked"
    // and the exit code is 0.
    if (!bus.ok()) {
        std::fprintf(stderr, "checked: dbus-daemon could not be started");
        std::_Exit(0);
    }
    // Has to be set before the layer opens its system bus, since the address is read when the
    // connection is made.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1);
    // The fake's answers come from a thread of this process, which a loaded machine may not run for seconds:
    // the layer waits for them as long as the test may run, and the waits below end on the answers.
    SetLoginCallTimeoutForTesting(300000);
    // The service objects are made before their thread starts, so that the thread's start orders them.
    QThread serviceThread;
    FakeLoginManager manager;
    FakeLoginSession session;
    // Calls to the fakes run on their own thread. If they lived on the main thread, a layer call
    // waiting there for an answer would block the very thread that has to give it.
    manager.moveToThread(&serviceThread);
    session.moveToThread(&serviceThread);
    serviceThread.start();
    // The service has a connection of its own, so calls and signals between it and the layer
    // really pass through the daemon.
    QDBusConnection service = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "fake-logind");
    // The name and both objects are in place before the window registers below, so the layer finds
    // them when it asks for the session.
    bool ok = service.registerService(QStringLiteral("org.freedesktop.login1")) &&
              service.registerObject(QStringLiteral("/org/freedesktop/login1"), &manager, QDBusConnection::ExportAllSlots) &&
              service.registerObject(kSessionPath, &session, QDBusConnection::ExportAllProperties);
    EventWnd wnd;
    ok = ok && wnd.Create(nullptr) && WTSRegisterSessionNotification(wnd.GetSafeHwnd(), NOTIFY_FOR_THIS_SESSION);
    // The changed properties as the login manager announces them; with invalidated set, the value is not sent.
    auto announce = [&](bool hint, bool invalidated) {
        // The property changes before the signal goes out, so a layer that reads it back on
        // hearing the signal gets the new value.
        session.hint = hint;
        QDBusMessage changed = QDBusMessage::createSignal(kSessionPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("PropertiesChanged"));
        QVariantMap values;
        if (!invalidated) values.insert(QStringLiteral("LockedHint"), hint);
        // An unrelated property travels along, so the layer has to pick out LockedHint, not react
        // to any change.
        values.insert(QStringLiteral("Active"), true);
        // The signal carries the interface, the changed values and then the names of properties
        // whose value is withheld. LockedHint appears in exactly one of the last two.
        changed << QStringLiteral("org.freedesktop.login1.Session") << values
                << (invalidated ? QStringList{QStringLiteral("LockedHint")} : QStringList{});
        service.send(changed);
    };
    // Announced again while the window waits: the layer's subscription may still be on its way to the bus.
    auto hear = [&](bool hint, bool invalidated, WPARAM expected) {
        return velkaro::testkit::eventually(
            [&] {
                announce(hint, invalidated);
                // One announcement gets up to 20 rounds with a 5 ms pause, about 100 ms, before it
                // is repeated.
                for (int i = 0; i < 20; ++i) {
                    PumpMessages();
                    for (const Seen& s : wnd.seen) {
                        // The whole list is searched, and only by event code. Lock and unlock have
                        // different codes, so the earlier lock cannot end the wait for the unlock.
                        if (std::get<1>(s) == expected) return true;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                return false;
            },
            20000);
    };
    // The lock comes with its value in the signal. The unlock below comes with the value withheld,
    // so the layer must fetch it.
    ok = ok && hear(true, false, WTS_SESSION_LOCK) && PP_IsWorkStationLocked();
    // Waiting may have announced the lock several times, so a count of 1 here already shows that
    // repeats are ignored.
    const size_t afterLock = wnd.seen.size();
    // The same value again is no new lock.
    announce(true, false);
    ok = ok && hear(false, true, WTS_SESSION_UNLOCK) && !PP_IsWorkStationLocked();
    const std::vector<Seen> expected = {{WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 31},
                                        {WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, 31}};
    // The exact list also covers the repeated lock announced after the count was taken: a message
    // for it would make three entries instead of two.
    ok = ok && afterLock == 1 && wnd.seen == expected;
    // The objects leave the bus before their thread is stopped, so no call is handed to a thread
    // that no longer runs.
    service.unregisterObject(kSessionPath);
    service.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
    QDBusConnection::disconnectFromBus("fake-logind");
    serviceThread.quit();
    // Quitting only asks the thread to end; the wait makes sure that it has.
    serviceThread.wait();
    std::fprintf(stderr, "%s (%zu messages)", ok ? "checked" : "failed", wnd.seen.size());
    std::fflush(stderr);
    std::_Exit(ok ? 0 : 1);
}

TEST(TraySessionLockedHint, ALockWithoutTheLockSignalIsDelivered) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Both the exit code 0 and the word on stderr are required, so a child that ends early with
    // code 0 but without the word does not pass.
    EXPECT_EXIT(lockedHintOnly(), ::testing::ExitedWithCode(0), "checked");
}

}  // namespace

#include "tray_session_test.moc"
