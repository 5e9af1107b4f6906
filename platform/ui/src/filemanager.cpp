// The file manager over the freedesktop FileManager1 interface, else xdg-open on the folder.
#include "velkaro_ui/filemanager.h"

#include <sys/wait.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QUrl>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "internal.h"

namespace ui {

namespace {

constexpr int kCallTimeoutMs = 2000;

// True only when a reply arrives in time. An error or a timeout is logged and returns false, which
// sends ShowInFileManager on to xdg-open.
bool AskFileManager(const std::string& path) {
    if (!detail::SessionBusAnnounced()) return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs, not paths, so a space goes out as %20; the second argument
    // is the startup id, left empty.
    call << QStringList{QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded)} << QString();
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage) return true;
    detail::Log("ShowInFileManager: FileManager1: " + reply.errorMessage().toStdString());
    return false;
}

// The program's full path from PATH, empty when none is executable.
std::string FindOnPath(const char* name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // "<=" also visits the empty entry after a trailing colon. An empty entry means the current
    // directory: "/a::/b" tries /a, then ".", then /b.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
        const std::string candidate = dir + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return std::string();
}

// Starts program with one argument, detached: an intermediate child starts it and ends at once, so nothing
// is left to reap. Only exec and _exit run after the fork.
bool StartDetached(const std::string& program, const std::string& argument) {
    // Built before the fork, because allocating in the child of a threaded process could deadlock
    // on a lock another thread held.
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()), nullptr};
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    int status = 0;
    // A signal can interrupt the wait while status is still 0, which would read as success, so it
    // is repeated.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // True means the second fork worked; whether the program itself could be executed is not
    // reported.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

// FileManager is asked for the item itself, while the fallback opens only the folder around it.
ShownBy ShowInFileManager(const std::string& path) {
    if (path.empty()) return ShownBy::None;
    if (AskFileManager(path)) return ShownBy::FileManager;
    const std::string opener = FindOnPath("xdg-open");
    if (opener.empty()) {
        detail::Log("ShowInFileManager: no xdg-open");
        return ShownBy::None;
    }
    std::string folder = std::filesystem::path(path).parent_path().string();
    // A bare name such as "a.txt" has no parent path, so the current directory is opened.
    if (folder.empty()) folder = ".";
    return StartDetached(opener, folder) ? ShownBy::FolderOpen : ShownBy::None;
}

}  // namespace ui
