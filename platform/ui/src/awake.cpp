// Keep-awake over logind's idle inhibitor, or the session's screen saver inhibit.
#include "velkaro_ui/awake.h"

#include <sys/stat.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>

#include "internal.h"

namespace ui {

namespace detail {

// libdbus starts a session bus of its own (X11 autolaunch) when none is announced: only a bus that is
// there is asked.
bool SessionBusAnnounced() {
    // An empty variable counts as unset. Without an announced address, the entry "bus" must exist
    // in the runtime directory, for example /run/user/1000/bus.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && *address != '\0') return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    return runtime != nullptr && *runtime != '\0' && ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0;
}

}  // namespace detail

namespace {

// The limit for each D-Bus reply. The calls block while g_mutex is held, so if both services hang,
// the caller and any thread in KeepAwakeState can wait about 4 seconds.
constexpr int kCallTimeoutMs = 2000;
const char kWho[] = "Velkaro";
const char kWhy[] = "Sharing the screen";

// Guards everything below. The helpers do not lock: SetThreadExecutionState calls them with the
// mutex already held.
std::mutex g_mutex;
// The flags of the last ES_CONTINUOUS call, kept even when no hold was obtained.
EXECUTION_STATE g_state = 0;
// Tells Release which of the two handles below is live; with None or Recorded neither is, and
// there is nothing to give back.
KeepAwake g_held = KeepAwake::None;
QDBusUnixFileDescriptor* g_inhibitor = nullptr;  // logind's: the hold lasts while the descriptor is open
uint g_cookie = 0;                               // the screen saver's

bool HoldLogind(std::string* why) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        *why = "no system bus";
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("idle:sleep") << QString::fromLatin1(kWho) << QString::fromLatin1(kWhy)
         << QStringLiteral("block");
    QDBusReply<QDBusUnixFileDescriptor> reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (!reply.isValid() || !reply.value().isValid()) {
        *why = "logind: " + reply.error().message().toStdString();
        return false;
    }
    // Copies share one descriptor, closed when the last copy goes. The heap copy outlives reply
    // and so keeps the hold after this returns.
    g_inhibitor = new QDBusUnixFileDescriptor(reply.value());
    return true;
}

QDBusMessage ScreenSaverCall(const char* method) {
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
                                          QStringLiteral("/org/freedesktop/ScreenSaver"),
                                          QStringLiteral("org.freedesktop.ScreenSaver"), QString::fromLatin1(method));
}

// Appends to the reason HoldLogind left in why, so it must run second: with neither bus the log
// reads "no system bus, no session bus".
bool HoldScreenSaver(std::string* why) {
    if (!detail::SessionBusAnnounced()) {
        *why += ", no session bus";
        return false;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        *why += ", no session bus";
        return false;
    }
    QDBusMessage call = ScreenSaverCall("Inhibit");
    call << QString::fromLatin1(kWho) << QString::fromLatin1(kWhy);
    QDBusReply<uint> reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (!reply.isValid()) {
        *why += ", screen saver: " + reply.error().message().toStdString();
        return false;
    }
    // The cookie identifies this hold; Release has to pass the same value to UnInhibit.
    g_cookie = reply.value();
    return true;
}

void Release() {
    if (g_held == KeepAwake::Logind) {
        delete g_inhibitor;  // closing the descriptor ends the inhibitor
        g_inhibitor = nullptr;
    } else if (g_held == KeepAwake::ScreenSaver) {
        QDBusMessage call = ScreenSaverCall("UnInhibit");
        call << g_cookie;
        QDBusConnection::sessionBus().call(call, QDBus::Block, kCallTimeoutMs);
        g_cookie = 0;
    }
    g_held = KeepAwake::None;
}

}  // namespace

EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE flags) {
    std::lock_guard<std::mutex> lock(g_mutex);
    const EXECUTION_STATE before = g_state;
    // A call without ES_CONTINUOUS changes nothing and only reports the stored flags.
    if ((flags & ES_CONTINUOUS) == 0) return before;
    g_state = flags;
    if ((flags & (ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED)) == 0) {
        Release();
        return before;
    }
    // One hold serves every later request. Taking another would overwrite g_inhibitor or g_cookie,
    // and the first could no longer be released.
    if (g_held == KeepAwake::Logind || g_held == KeepAwake::ScreenSaver) return before;
    std::string why;
    if (HoldLogind(&why)) {
        g_held = KeepAwake::Logind;
        return before;
    }
    if (HoldScreenSaver(&why)) {
        g_held = KeepAwake::ScreenSaver;
        return before;
    }
    // Recorded is not treated as a hold above, so the next request tries both services again.
    g_held = KeepAwake::Recorded;
    detail::Log("the screen cannot be kept awake (" + why + "): the system may sleep meanwhile");
    win32::SetLastError(win32::ERROR_NOT_SUPPORTED);
    return 0;
}

KeepAwake KeepAwakeState() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_held;
}

}  // namespace ui
