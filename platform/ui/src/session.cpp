// Power and session events from logind over the system bus, and the windows registered for them.
#include "velkaro_ui/session.h"

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QStringList>
#include <QVariantMap>

#include "internal.h"
#include "velkaro_ui/window.h"

namespace ui {

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
constexpr int kCallTimeoutMs = 2000;  // the GUI thread waits for these answers
std::atomic<int> g_callTimeoutMs{kCallTimeoutMs};

std::mutex g_mutex;
std::set<uintptr_t> g_sessionWindows;
std::map<uintptr_t, uintptr_t> g_powerRegistrations;  // registration number -> window
uintptr_t g_nextRegistration = 0x20;
int g_lockedHintOverride = -1;

// The connection to logind, made once on the GUI thread; its slots receive the bus's signals.
class Logind : public QObject {
    Q_OBJECT
public:
    static Logind* instance() {
        static Logind* l = [] {
            auto* x = new Logind();  // lives as long as the process
            if (QCoreApplication::instance()) x->moveToThread(QCoreApplication::instance()->thread());
            return x;
        }();
        return l;
    }

    // Opens the bus and subscribes, once; later calls do nothing. Any thread.
    void start() {
        if (started_.exchange(true)) return;
        if (!detail::RunOnGuiThread([this] { connectBus(); })) started_ = false;  // again once there is an application
    }

    // The session's object path, empty without a bus or a session.
    QString sessionPath() {
        std::lock_guard<std::mutex> lock(g_mutex);
        return sessionPath_;
    }
    LPARAM sessionNumber() const { return sessionNumber_; }

public slots:
    void prepareForSleep(bool start) {
        DeliverPrepareForSleep(start);
        // The windows have acted: let the system sleep, and hold it again for the next time.
        if (start) {
            sleepDelay_ = QDBusUnixFileDescriptor();
        } else {
            holdSleep();
        }
    }
    void lock() { DeliverSessionLock(true); }
    void unlock() { DeliverSessionLock(false); }
    // A desktop that locks by itself only sets the session's LockedHint and sends no Lock: each change of the
    // hint is delivered as a lock or an unlock.
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated) {
        if (interface != kSession) return;
        bool hint = false;
        if (auto it = changed.find(QStringLiteral("LockedHint")); it != changed.end()) {
            hint = it->toBool();
        } else if (invalidated.contains(QStringLiteral("LockedHint"))) {
            QDBusConnection bus = QDBusConnection::systemBus();
            QVariant value = readProperty(bus, sessionPath(), QStringLiteral("LockedHint"), nullptr);
            if (!value.isValid()) return;
            hint = value.toBool();
        } else {
            return;
        }
        if (hint == lockedHint_) return;
        lockedHint_ = hint;
        DeliverSessionLock(hint);
    }

private:
    void connectBus() {
        QDBusConnection bus = QDBusConnection::systemBus();
        if (!bus.isConnected()) {
            detail::Log("no system bus (" + bus.lastError().message().toStdString() +
                        "): no power or session events");
            return;
        }
        bus.connect(kService, kManagerPath, kManager, QStringLiteral("PrepareForSleep"), this,
                    SLOT(prepareForSleep(bool)));
        holdSleep();
        // "auto" is this process's session, or the user's graphical session for a process outside one.
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kManagerPath, kManager, QStringLiteral("GetSession"));
        call << QStringLiteral("auto");
        QDBusReply<QDBusObjectPath> reply = bus.call(call, QDBus::Block, g_callTimeoutMs.load());
        if (!reply.isValid()) {
            detail::Log("no login session (" + reply.error().message().toStdString() + "): no lock events");
            return;
        }
        QString path = reply.value().path();
        bus.connect(kService, path, kSession, QStringLiteral("Lock"), this, SLOT(lock()));
        bus.connect(kService, path, kSession, QStringLiteral("Unlock"), this, SLOT(unlock()));
        bus.connect(kService, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                    this, SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
        lockedHint_ = readProperty(bus, path, QStringLiteral("LockedHint"), nullptr).toBool();
        bool numeric = false;
        qlonglong number = readProperty(bus, path, QStringLiteral("Id"), nullptr).toString().toLongLong(&numeric);
        sessionNumber_ = numeric ? static_cast<LPARAM>(number) : 0;
        std::lock_guard<std::mutex> lock(g_mutex);
        sessionPath_ = path;
    }

    // A delay lock: the system waits (up to its own limit) for the suspend message to be handled before it
    // sleeps, as it waits for the answer to the broadcast elsewhere. Without one, sleep only comes sooner.
    void holdSleep() {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kManagerPath, kManager, QStringLiteral("Inhibit"));
        call << QStringLiteral("sleep") << QStringLiteral("Velkaro") << QStringLiteral("Disconnecting before sleep")
             << QStringLiteral("delay");
        QDBusReply<QDBusUnixFileDescriptor> reply =
            QDBusConnection::systemBus().call(call, QDBus::Block, g_callTimeoutMs.load());
        if (reply.isValid()) {
            sleepDelay_ = reply.value();
        } else {
            detail::Log("no sleep delay (" + reply.error().message().toStdString() + "): the system may sleep first");
        }
    }

public:
    static QVariant readProperty(QDBusConnection& bus, const QString& path, const QString& name, QString* error) {
        QDBusMessage get = QDBusMessage::createMethodCall(kService, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << kSession << name;
        QDBusReply<QDBusVariant> reply = bus.call(get, QDBus::Block, g_callTimeoutMs.load());
        if (!reply.isValid()) {
            if (error) *error = reply.error().message();
            return QVariant();
        }
        return reply.value().variant();
    }

private:
    std::atomic<bool> started_{false};
    std::atomic<LPARAM> sessionNumber_{0};
    QString sessionPath_;  // under g_mutex
    bool lockedHint_ = false;  // the last LockedHint seen; GUI thread
    QDBusUnixFileDescriptor sleepDelay_;  // GUI thread
};

// The live windows among those registered; the dead ones are forgotten.
std::vector<HWND> liveSessionWindows() {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<HWND> out;
    for (auto it = g_sessionWindows.begin(); it != g_sessionWindows.end();) {
        HWND h = reinterpret_cast<HWND>(*it);
        if (FromHandle(h)) {
            out.push_back(h);
            ++it;
        } else {
            it = g_sessionWindows.erase(it);
        }
    }
    return out;
}

std::vector<HWND> livePowerWindows() {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::set<uintptr_t> seen;  // a window registered twice hears each event once
    std::vector<HWND> out;
    for (const auto& [reg, wnd] : g_powerRegistrations) {
        HWND h = reinterpret_cast<HWND>(wnd);
        if (FromHandle(h) && seen.insert(wnd).second) out.push_back(h);
    }
    return out;
}

}  // namespace

BOOL WTSRegisterSessionNotification(HWND hwnd, DWORD flags) {
    if (!FromHandle(hwnd)) {
        win32::SetLastError(win32::ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (flags != NOTIFY_FOR_THIS_SESSION) {
        win32::SetLastError(win32::ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_sessionWindows.insert(reinterpret_cast<uintptr_t>(hwnd));
    }
    Logind::instance()->start();
    return TRUE;
}

BOOL WTSUnRegisterSessionNotification(HWND hwnd) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_sessionWindows.erase(reinterpret_cast<uintptr_t>(hwnd)) ? TRUE : FALSE;
}

HPOWERNOTIFY RegisterPowerSettingNotification(HANDLE recipient, const GUID* setting, DWORD flags) {
    HWND hwnd = static_cast<HWND>(recipient);
    if (!setting) {
        win32::SetLastError(win32::ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (flags != DEVICE_NOTIFY_WINDOW_HANDLE) {
        win32::SetLastError(win32::ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    if (!FromHandle(hwnd)) {
        win32::SetLastError(win32::ERROR_INVALID_HANDLE);
        return nullptr;
    }
    uintptr_t reg;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        reg = g_nextRegistration += 4;  // never reused, so a stale registration stays dead
        g_powerRegistrations[reg] = reinterpret_cast<uintptr_t>(hwnd);
    }
    Logind::instance()->start();
    return reinterpret_cast<HPOWERNOTIFY>(reg);
}

BOOL UnregisterPowerSettingNotification(HPOWERNOTIFY registration) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_powerRegistrations.erase(reinterpret_cast<uintptr_t>(registration)) ? TRUE : FALSE;
}

bool PP_IsWorkStationLocked() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_lockedHintOverride >= 0) return g_lockedHintOverride == 1;
    }
    Logind* logind = Logind::instance();
    logind->start();
    QString path = logind->sessionPath();
    if (path.isEmpty()) {
        detail::Log("the session's lock state cannot be read (no login session on the system bus): not locked");
        return false;
    }
    QDBusConnection bus = QDBusConnection::systemBus();
    QString error;
    QVariant hint = Logind::readProperty(bus, path, QStringLiteral("LockedHint"), &error);
    if (!hint.isValid()) {
        detail::Log("the session's lock state cannot be read (" + error.toStdString() + "): not locked");
        return false;
    }
    return hint.toBool();
}

void DeliverPrepareForSleep(bool start) {
    // Sent, not posted: the window acts before the system goes to sleep.
    for (HWND h : livePowerWindows()) SendMessage(h, WM_POWERBROADCAST, start ? PBT_APMSUSPEND : PBT_APMRESUMEAUTOMATIC, 0);
}

void DeliverSessionLock(bool locked) {
    LPARAM session = Logind::instance()->sessionNumber();
    for (HWND h : liveSessionWindows()) PostMessage(h, WM_WTSSESSION_CHANGE, locked ? WTS_SESSION_LOCK : WTS_SESSION_UNLOCK, session);
}

void SetLoginCallTimeoutForTesting(int milliseconds) {
    g_callTimeoutMs = milliseconds > 0 ? milliseconds : kCallTimeoutMs;
}

void SetLockedHintOverride(int hint) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_lockedHintOverride = hint == 0 || hint == 1 ? hint : -1;
}

}  // namespace ui

#include "session.moc"
