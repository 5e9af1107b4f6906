// Keep-awake: without a bus the request is only recorded; with the session's screen saver on a private
// bus the inhibit is taken once and given back.
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QObject>
#include <QThread>

#include "private_bus.h"
#include "testkit/tempdir.h"
#include "testkit/timing.h"
#include "velkaro_ui/awake.h"
#include "velkaro_ui_testing/ui_testing.h"

using namespace ui;

namespace {

constexpr EXECUTION_STATE kHold = ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED | ES_AWAYMODE_REQUIRED;

// The session's screen saver as the desktop offers it: Inhibit gives a cookie, UnInhibit takes it back.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    std::mutex mutex;
    std::vector<std::string> calls;

public slots:
    uint Inhibit(const QString& who, const QString& why) {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back("Inhibit " + who.toStdString() + ": " + why.toStdString());
        return 41;
    }
    void UnInhibit(uint cookie) {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back("UnInhibit " + std::to_string(cookie));
    }
};

TEST(VelkaroUiAwakeTest, WithoutABusTheRequestIsRecordedAndReleased) {
    ui::testing::App();  // no system bus
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    unsetenv("XDG_RUNTIME_DIR");
    win32::SetLastError(0);
    EXPECT_EQ(SetThreadExecutionState(kHold), 0u);
    EXPECT_EQ(win32::GetLastError(), win32::ERROR_NOT_SUPPORTED);
    EXPECT_EQ(KeepAwakeState(), KeepAwake::Recorded);
    // A one-off request changes nothing.
    EXPECT_EQ(SetThreadExecutionState(ES_DISPLAY_REQUIRED), kHold);
    EXPECT_EQ(KeepAwakeState(), KeepAwake::Recorded);
    EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS), kHold);
    EXPECT_EQ(KeepAwakeState(), KeepAwake::None);
    EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS), ES_CONTINUOUS) << "releasing twice is harmless";
    EXPECT_EQ(KeepAwakeState(), KeepAwake::None);
}

TEST(VelkaroUiAwakeTest, TheSessionScreenSaverInhibitIsHeldOnceAndGivenBack) {
#if defined(__SANITIZE_THREAD__)
    // Qt's D-Bus thread reads the exported object (its meta-object) after a hand-over through Qt's own locks,
    // which the race check cannot see; the layer's side of the call is checked by the other tests.
    GTEST_SKIP() << "the exported fake service is handed over inside Qt";
#endif
    ui::testing::App();  // no system bus: the login manager cannot be asked
    velkaro::testkit::TempDir folder;
    velkaro_ui_test::PrivateBus bus(folder.path());
    if (!bus.ok()) GTEST_SKIP() << "dbus-daemon could not be started";
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    // The service answers on a thread of its own while the layer's call blocks.
    QThread serviceThread;
    serviceThread.start();
    // Lives as long as the process: Qt's D-Bus thread still reads it while it drops the connection, after
    // disconnectFromBus has returned.
    static FakeScreenSaver& saver = *new FakeScreenSaver;
    saver.moveToThread(&serviceThread);
    {
        QDBusConnection service = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "fake-saver");
        ASSERT_TRUE(service.isConnected());
        ASSERT_TRUE(service.registerService("org.freedesktop.ScreenSaver"));
        ASSERT_TRUE(service.registerObject("/org/freedesktop/ScreenSaver", &saver, QDBusConnection::ExportAllSlots));
    }
    if (!QDBusConnection::sessionBus().isConnected()) {
        serviceThread.quit();
        serviceThread.wait();
        QDBusConnection::disconnectFromBus("fake-saver");
        GTEST_SKIP() << "this process opened another session bus earlier";
    }
    SetThreadExecutionState(ES_CONTINUOUS);  // from a known state
    const EXECUTION_STATE before = SetThreadExecutionState(kHold);
    EXPECT_EQ(before, ES_CONTINUOUS);
    EXPECT_EQ(KeepAwakeState(), KeepAwake::ScreenSaver);
    EXPECT_EQ(SetThreadExecutionState(kHold), kHold) << "held once";
    EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS), kHold);
    EXPECT_EQ(KeepAwakeState(), KeepAwake::None);
    {
        std::lock_guard<std::mutex> lock(saver.mutex);
        EXPECT_EQ(saver.calls, (std::vector<std::string>{"Inhibit Velkaro: Sharing the screen", "UnInhibit 41"}));
    }
    QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "fake-saver").unregisterObject(
        "/org/freedesktop/ScreenSaver");
    QDBusConnection::disconnectFromBus("fake-saver");
    serviceThread.quit();
    serviceThread.wait();
}

}  // namespace

#include "awake_test.moc"
