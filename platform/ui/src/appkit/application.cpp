/*
 * Runs a Qt program behind a run-loop, process-information and timer interface, and lets separate
 * processes of this layer find and wake each other. Control enters at run(), which passes through
 * the launch hook, opens a local endpoint named by process id, and stays in the Qt loop until the
 * quit negotiation with the delegate ends it. Other processes reach that endpoint with a one-byte
 * request, either to show windows or to identify the program. Calls from other threads are posted
 * to the GUI thread, where the loop state and the Qt timers are touched; mutexes guard the
 * delegate, version override, activities and timer set.
 */
#include "velkaro_ui/appkit/application.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>

#include <QApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaObject>
#include <QTimer>
#include <QWidget>

#include "../internal.h"
#include "app_bundle/app_bundle.h"
#include "velkaro_ui/app.h"
#include "velkaro_ui/window.h"

namespace appkit {
namespace {

// Guards g_delegate here and the version override and activity list further down. It is not
// recursive, so no delegate hook may be called while it is held.
std::mutex g_mutex;
// Not owned: nothing here deletes it, so whoever sets the delegate must keep it alive while it is
// installed.
ApplicationDelegate* g_delegate = nullptr;
// True from the request to quit, not from its approval; a refusal by the delegate sets it back to
// false.
std::atomic<bool> g_terminating{false};
std::atomic<bool> g_running{false};
std::atomic<bool> g_launched{false};  // the launch hook of the running loop has run
bool g_awaitingReply = false;          // the delegate answered Later (GUI thread only)
bool g_ending = false;                 // the running loop was told to end (GUI thread only)

// Ends the running loop once (GUI thread).
void endLoop() {
    // Set before the exit call so that a quit request already queued behind this one does not ask
    // the delegate again.
    g_ending = true;
    QCoreApplication::exit(0);
}

// "/usr/bin/foo" gives "foo"; a path without a slash comes back whole.
std::string fileName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string exePath(const std::string& procDir) {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::read_symlink(procDir + "/exe", ec);
    if (ec) return std::string();
    std::string s = p.string();
    // A program replaced on disk after it started still names its old file.
    const std::string deleted = " (deleted)";
    // "/opt/a (deleted)" has 16 characters and the suffix 10, so it is cut to the 6 of "/opt/a".
    // The strict comparison keeps a string that is nothing but the suffix from becoming empty.
    if (s.size() > deleted.size() && s.compare(s.size() - deleted.size(), deleted.size(), deleted) == 0)
        s.resize(s.size() - deleted.size());
    return s;
}

// A running program of this layer listens at an endpoint in the user's private folder, named by its process id:
// a second start asks it there to show its windows ("R", as the system does when a running program is started
// again; a connection closed without a word asks the same), and the process list asks it who it is ("I": its
// identifier and name, a line each), where the system's process table does not tell (another user namespace's
// process, whose executable no one outside it may read).
std::string reopenPath(int processIdentifier) {
    // An empty result means there is no usable folder, and callers must test for it before they
    // connect or listen.
    const std::string dir = ui::detail::EndpointFolder();
    return dir.empty() ? std::string() : dir + "/app-" + std::to_string(processIdentifier);
}

constexpr char kReopen = 'R';
constexpr char kIdentify = 'I';
// How long a process list waits for a running program to say who it is (its GUI thread answers between events).
constexpr int kIdentifyMs = 2000;

bool hasVisibleWindows() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // Minimized windows and windows that let input pass through do not count, so a program
        // showing only those tells its delegate that nothing is visible.
        if (w->isVisible() && !w->isMinimized() && !(w->windowFlags() & Qt::WindowTransparentForInput)) return true;
    }
    return false;
}

void reopen() {
    if (ApplicationDelegate* d = Application::sharedApplication()->delegate())
        d->applicationShouldHandleReopen(hasVisibleWindows());
}

class ReopenEndpoint {
public:
    ReopenEndpoint() {
        const std::string path = reopenPath(static_cast<int>(::getpid()));
        if (path.empty()) {
            std::string problem;
            // The folder is asked for a second time only to obtain the reason for the log line.
            ui::detail::EndpointFolder(&problem);
            ui::detail::Log("a second start cannot bring the windows back: " + problem);
            return;
        }
        // Only a process that ended without closing it leaves this name behind.
        QLocalServer::removeServer(QString::fromStdString(path));
        server_.setSocketOptions(QLocalServer::UserAccessOption);
        if (!server_.listen(QString::fromStdString(path))) return;
        QObject::connect(&server_, &QLocalServer::newConnection, &server_, [this] {
            while (QLocalSocket* socket = server_.nextPendingConnection()) {
                // Shared by both handlers of this connection, so that one connection leads to one
                // action whichever signal comes first, and however often readyRead is emitted.
                auto answered = std::make_shared<bool>(false);
                QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, answered] {
                    if (*answered) return;
                    char request = 0;
                    if (socket->read(&request, 1) != 1) return;
                    *answered = true;
                    if (request == kIdentify) {
                        // Closing the connection after the two lines is part of the answer:
                        // identify() reads until the end of the stream before it looks at the
                        // text.
                        socket->write(QByteArray::fromStdString(BundleIdentifier() + "\n" + BundleName() + "\n"));
                        socket->flush();
                        socket->disconnectFromServer();
                        return;
                    }
                    // The abort can emit disconnected at once. Because answered is already true,
                    // that handler only schedules deletion and does not reopen a second time. An
                    // unknown request byte ends here with no effect.
                    socket->abort();
                    if (request == kReopen) reopen();
                });
                QObject::connect(socket, &QLocalSocket::disconnected, socket, [socket, answered] {
                    if (!*answered) {
                        *answered = true;
                        reopen();
                    }
                    socket->deleteLater();
                });
                // Bytes that arrived before the handlers were connected raised a signal nobody
                // heard, so it is raised again by hand; without this the request could wait
                // unread.
                if (socket->bytesAvailable() > 0) emit socket->readyRead();
            }
        });
    }
    ~ReopenEndpoint() { server_.close(); }

private:
    QLocalServer server_;
};

// Asks the program at the endpoint who it is: its process id (as the connection tells it), identifier and name;
// false when it does not answer within kIdentifyMs.
bool identify(const std::string& path, RunningApplication* app) {
    const int fd = ui::detail::ConnectEndpoint(path.c_str());
    if (fd < 0) return false;
    ucred peer{};
    socklen_t length = sizeof peer;
    // The kernel supplies the peer's id as seen from this process. It can differ from the number
    // in the endpoint's name, which is what the peer's own getpid() returned.
    const bool known = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.pid > 0;
    std::string answer;
    bool ok = known && ::send(fd, &kIdentify, 1, MSG_NOSIGNAL) == 1;
    // One deadline covers the whole exchange. The remaining time is recomputed on each pass, so a
    // peer that sends a byte now and then cannot extend the wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kIdentifyMs);
    while (ok) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            ok = false;
            break;
        }
        char buffer[1024];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // The end of the stream leaves ok true; whether the answer is complete is decided by the
        // format check after the loop.
        if (n <= 0) break;
        answer.append(buffer, static_cast<size_t>(n));
        // The limit is 8194 bytes, tested after each append, so a peer that never stops sending
        // cannot grow the string without bound.
        ok = answer.size() <= 2 * 4096 + 2;
    }
    ::close(fd);
    const size_t first = answer.find('\n');
    const size_t second = first == std::string::npos ? first : answer.find('\n', first + 1);
    // Exactly two lines with nothing after them are accepted. For "/opt/x\nx\n" first is 6, second
    // is 8 and the size is 9, which yields "/opt/x" and "x". A missing final newline means a
    // truncated answer.
    if (!ok || second == std::string::npos || second + 1 != answer.size()) return false;
    app->processIdentifier = peer.pid;
    app->bundleIdentifier = answer.substr(0, first);
    app->localizedName = answer.substr(first + 1, second - first - 1);
    return !app->bundleIdentifier.empty() && !app->localizedName.empty();
}

}  // namespace

// True means that the request byte was handed to the socket, not that windows have appeared: the
// other program acts on it later in its own loop. MSG_NOSIGNAL turns a peer that has gone away
// into a false result instead of a SIGPIPE.
bool RunningApplication::activate() const {
    const std::string path = reopenPath(processIdentifier);
    const int fd = path.empty() || processIdentifier <= 0 ? -1 : ui::detail::ConnectEndpoint(path.c_str());
    if (fd < 0) return false;
    const bool asked = ::send(fd, &kReopen, 1, MSG_NOSIGNAL) == 1;
    ::close(fd);
    return asked;
}

// ---- Application

Application* Application::sharedApplication() {
    static Application* app = new Application();
    return app;
}

void Application::setDelegate(ApplicationDelegate* delegate) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_delegate = delegate;
}

ApplicationDelegate* Application::delegate() const {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_delegate;
}

// Blocks until the loop ends and returns its exit code, or -1 when no Qt application could be set
// up. g_terminating is deliberately not reset on entry: a terminate() made before run() still
// counts, and ends the loop right after the launch hook.
int Application::run() {
    if (!ui::EnsureApplication()) return -1;
    ui::detail::Dispatcher::instance();
    g_running = true;
    g_launched = false;
    g_ending = false;
    // Quit signals while the loop runs take the quit road.
    const bool watched = ui::WatchQuitSignals([this](int) { terminate(); });
    std::unique_ptr<ReopenEndpoint> reopen;
    // Runs as the first step of the loop. Capturing the local pointer by reference works because
    // exec() runs inside this frame. The endpoint opens only after the launch hook, so a reopen
    // request cannot reach a delegate that has not launched yet.
    QTimer::singleShot(0, QCoreApplication::instance(), [this, &reopen] {
        if (ApplicationDelegate* d = delegate()) d->applicationDidFinishLaunching();
        g_launched = true;
        if (g_terminating) {
            endLoop();
        } else {
            reopen = std::make_unique<ReopenEndpoint>();
        }
    });
    const int code = QCoreApplication::exec();
    // The endpoint goes before the last delegate hook, so the program no longer listens for second
    // starts while the delegate shuts down.
    reopen.reset();
    if (ApplicationDelegate* d = delegate()) d->applicationWillTerminate();
    if (watched) ui::StopWatchingQuitSignals();
    // Cleared so that run() can be called again with no leftover quit request or pending reply.
    g_running = false;
    g_terminating = false;
    g_awaitingReply = false;
    return code;
}

// May be called from any thread: only the atomic flag is set here, and the decision is posted to
// the GUI thread. Without an application object the flag alone remains, for a later run() to find.
void Application::terminate() {
    g_terminating = true;
    if (QCoreApplication::instance()) {
        // Before the launch hook has run, the launch step ends the loop once the hook is done.
        ui::detail::Dispatcher::instance()->post(
            [this] {
                // Drops requests that have nothing to decide: no loop, launch hook still to
                // finish, an answer already pending, or a loop already ending. A quit asked for
                // during launch therefore never reaches applicationShouldTerminate.
                if (!g_running || !g_launched || g_awaitingReply || g_ending) return;
                ApplicationDelegate* d = delegate();
                const TerminateReply reply = d ? d->applicationShouldTerminate() : TerminateReply::Now;
                if (reply == TerminateReply::Now) {
                    endLoop();
                } else if (reply == TerminateReply::Later) {
                    // The loop keeps running and further quit requests are ignored until
                    // replyToApplicationShouldTerminate() is called.
                    g_awaitingReply = true;
                } else {
                    g_terminating = false;
                }
            });
    }
}

// Settles an earlier Later answer and must run on the GUI thread, since it touches
// g_awaitingReply. A reply nobody is waiting for does nothing, so a repeated one is harmless.
void Application::replyToApplicationShouldTerminate(bool shouldTerminate) {
    if (!g_awaitingReply) return;
    g_awaitingReply = false;
    if (shouldTerminate && g_running) {
        endLoop();
    } else {
        g_terminating = false;
    }
}

bool Application::isTerminating() const { return g_terminating; }

// Works in two passes: the process table first, then the endpoints for programs whose executable
// path could not be read. The second pass blocks while it asks, up to 2000 ms for each endpoint
// that accepts but stays silent.
std::vector<RunningApplication> Application::runningApplications() const {
    std::vector<RunningApplication> out;
    const uid_t me = getuid();
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Process directories have purely numeric names; the other entries of /proc are skipped.
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        struct stat st = {};
        // A process may end between the listing and this call; it is then left out, like those of
        // other users.
        if (stat(it->path().c_str(), &st) != 0 || st.st_uid != me) continue;
        RunningApplication app;
        app.processIdentifier = std::atoi(name.c_str());
        app.bundleIdentifier = exePath(it->path().string());
        app.localizedName = app.bundleIdentifier.empty() ? std::string() : fileName(app.bundleIdentifier);
        // Entries with an unreadable executable are kept with empty names, and the second pass may
        // replace them.
        out.push_back(std::move(app));
    }
    // A program of this layer whose executable cannot be read (in a user namespace of its own) says itself who it
    // is, at its endpoint.
    const std::string folder = ui::detail::EndpointFolder();
    for (std::filesystem::directory_iterator it(folder, ec), end; !folder.empty() && !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("app-", 0) != 0) continue;
        // "app-123" gives 123, while a name without leading digits after the dash gives 0 and is
        // skipped. The calling process is skipped too: asked from its GUI thread, it could not
        // answer itself and would wait out the time limit.
        const int pid = std::atoi(name.c_str() + 4);
        if (pid <= 0 || pid == static_cast<int>(::getpid())) continue;
        const auto known = std::find_if(out.begin(), out.end(), [pid](const RunningApplication& a) {
            return a.processIdentifier == pid && !a.bundleIdentifier.empty();
        });
        if (known != out.end()) continue;
        RunningApplication app;
        if (!identify(it->path().string(), &app)) continue;
        // Matches on the id reported by the connection rather than the one in the file name, so
        // the nameless entry from the first pass is replaced and not listed twice.
        out.erase(std::remove_if(out.begin(), out.end(), [&](const RunningApplication& a) {
                      return a.processIdentifier == app.processIdentifier;
                  }),
                  out.end());
        out.push_back(std::move(app));
    }
    std::sort(out.begin(), out.end(), [](const RunningApplication& a, const RunningApplication& b) {
        return a.processIdentifier < b.processIdentifier;
    });
    return out;
}

std::string BundleName() {
    char buf[4096];
    return app_bundle_name(buf, sizeof buf) < 0 ? std::string() : std::string(buf);
}

std::string BundleIdentifier() {
    char buf[4096];
    if (app_bundle_resource_path(buf, sizeof buf) < 0) return std::string();
    const std::string dir(buf);
    const std::string name = BundleName();
    if (name.empty()) return std::string();
    // The identifier is a path: "/opt/x" and "x" give "/opt/x/x". The root folder is handled apart
    // to avoid a double slash.
    return dir == "/" ? "/" + name : dir + "/" + name;
}

// ---- ProcessInfo

namespace {
bool g_versionOverridden = false;
OperatingSystemVersion g_version;
std::vector<std::shared_ptr<const Activity>> g_activities;
}  // namespace

ProcessInfo* ProcessInfo::processInfo() {
    static ProcessInfo* info = new ProcessInfo();
    return info;
}

int ProcessInfo::processIdentifier() const { return static_cast<int>(getpid()); }

std::string ProcessInfo::processName() const { return BundleName(); }

// Reports a fixed 11.0.0 unless a test has set an override; the host system is not consulted.
OperatingSystemVersion ProcessInfo::operatingSystemVersion() const {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_versionOverridden ? g_version : OperatingSystemVersion{11, 0, 0};
}

void ProcessInfo::setOperatingSystemVersionForTesting(const OperatingSystemVersion& version) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_version = version;
    g_versionOverridden = true;
}

void ProcessInfo::clearOperatingSystemVersionForTesting() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_versionOverridden = false;
}

// The returned pointer is the token for endActivity(). The list holds its own reference, so
// dropping the token does not end the activity.
std::shared_ptr<const Activity> ProcessInfo::beginActivityWithOptions(uint64_t options, const std::string& reason) {
    auto activity = std::make_shared<const Activity>(Activity{options, reason});
    std::lock_guard<std::mutex> lock(g_mutex);
    g_activities.push_back(activity);
    return activity;
}

void ProcessInfo::endActivity(const std::shared_ptr<const Activity>& activity) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Compares pointers, not contents, so two activities with equal options and reason end
    // separately. A null or already ended token removes nothing.
    g_activities.erase(std::remove(g_activities.begin(), g_activities.end(), activity), g_activities.end());
}

std::vector<Activity> ProcessInfo::activities() const {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<Activity> out;
    for (const auto& a : g_activities) out.push_back(*a);
    return out;
}

// ---- Main queue and timers

bool DispatchAsyncMain(std::function<void()> fn) {
    if (!fn) return false;
    if (!QCoreApplication::instance()) return false;
    ui::detail::Dispatcher::instance()->post(std::move(fn));
    return true;
}

// Held by shared pointer so that a stop step posted from another thread can still reach the QTimer
// after the Timer itself is gone.
struct Timer::State {
    std::atomic<bool> valid{true};
    std::function<void(Timer&)> fire;
    QTimer* qtimer = nullptr;  // GUI thread only
};

namespace {
// Scheduled timers, kept alive by the loop as a run loop keeps its timers.
std::mutex g_timersMutex;
std::set<std::shared_ptr<Timer>>& scheduled() {
    // Never destroyed, so timers still scheduled at process exit are not torn down during static
    // destruction.
    static auto* s = new std::set<std::shared_ptr<Timer>>();
    return *s;
}
}  // namespace

std::shared_ptr<Timer> Timer::scheduledTimer(double seconds, bool repeats, std::function<void(Timer&)> fire) {
    if (!QCoreApplication::instance()) return nullptr;
    // Written as a negation so that NaN, like zero and negative values, becomes 0.
    if (!(seconds > 0)) seconds = 0;
    std::shared_ptr<Timer> timer(new Timer(seconds, repeats));
    timer->state_ = std::make_shared<State>();
    timer->state_->fire = std::move(fire);
    {
        std::lock_guard<std::mutex> lock(g_timersMutex);
        // This reference keeps the timer alive when the caller drops the returned pointer. It must
        // be in place before the start step is posted, because that step holds only a weak one.
        scheduled().insert(timer);
    }
    std::weak_ptr<Timer> weak = timer;
    // 2.5 seconds become 2500 ms and fractions of a millisecond are cut off. The cap, just under
    // 25 days, keeps the conversion within int range.
    const int ms = static_cast<int>(std::min(seconds * 1000.0, 2147483647.0));
    auto start = [weak, ms, repeats] {
        std::shared_ptr<Timer> t = weak.lock();
        // A timer invalidated before its start step ran gets no QTimer at all.
        if (!t || !t->state_->valid) return;
        auto* q = new QTimer(ui::detail::Dispatcher::instance());
        q->setSingleShot(!repeats);
        q->setTimerType(Qt::PreciseTimer);
        t->state_->qtimer = q;
        QObject::connect(q, &QTimer::timeout, [weak] {
            std::shared_ptr<Timer> self = weak.lock();  // held: the callback may invalidate the last reference
            if (!self || !self->state_->valid) return;
            // A copy runs: invalidate, also from inside the call, clears the timer's own.
            std::function<void(Timer&)> fire = self->state_->fire;
            if (fire) fire(*self);
            // A one-shot timer stays valid during its callback and ends afterwards. If the
            // callback has already invalidated it, this second call does nothing.
            if (!self->repeats_) self->invalidate();
        });
        q->start(ms);
    };
    if (ui::IsGuiThread()) {
        start();
    } else {
        DispatchAsyncMain(start);
    }
    return timer;
}

void Timer::invalidate() {
    // The exchange lets one caller through, so repeated or concurrent calls do the cleanup once.
    if (!state_->valid.exchange(false)) return;
    std::shared_ptr<State> state = state_;
    auto stop = [state] {
        if (state->qtimer) {
            state->qtimer->stop();
            // Deletion is deferred because this may run from inside the QTimer's own timeout
            // signal.
            state->qtimer->deleteLater();
            state->qtimer = nullptr;
        }
        state->fire = nullptr;
    };
    if (ui::IsGuiThread()) {
        stop();
    } else {
        DispatchAsyncMain(stop);
    }
    // Declared before the lock, hence destroyed after it. This may be the last reference, and
    // destroying the timer can destroy what its callback captured, which must not happen with the
    // mutex held.
    std::shared_ptr<Timer> keep;  // released after the lock
    std::lock_guard<std::mutex> lock(g_timersMutex);
    for (auto it = scheduled().begin(); it != scheduled().end(); ++it) {
        if (it->get() == this) {
            keep = *it;
            scheduled().erase(it);
            break;
        }
    }
}

bool Timer::isValid() const { return state_->valid; }

Timer::~Timer() = default;

std::shared_ptr<Timer> PerformAfterDelay(double seconds, std::function<void()> fn) {
    // The set of scheduled timers keeps this one alive until it has fired, so the result may be
    // ignored; keeping it allows the call to be cancelled with invalidate().
    return Timer::scheduledTimer(seconds, false, [fn = std::move(fn)](Timer&) {
        if (fn) fn();
    });
}

}  // namespace appkit
