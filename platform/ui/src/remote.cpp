// Windows of other processes over Unix-domain sockets: the endpoint side on the GUI thread (QLocalServer), the
// sending side as plain blocking sockets usable from any thread.
#include "velkaro_ui/remote.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "internal.h"
#include "privatefiles/private_files.h"
#include "velkaro_ui/window.h"

namespace ui {

namespace {

constexpr uint32_t kMagic = 0x4D574B56;  // "VKWM"
constexpr uint32_t kPost = 1;
constexpr uint32_t kSend = 2;
constexpr uintptr_t kFirstRemote = 0x40000000;
constexpr uintptr_t kLastRemote = 0x7FFFFFFF;

// One message on the wire (host byte order: both ends run on this machine), followed by dataLength bytes.
struct Frame {
    uint32_t magic;
    uint32_t kind;
    uint32_t message;
    uint32_t dataLength;
    uint64_t wParam;
    int64_t lParam;
    uint64_t dwData;
};

std::atomic<DWORD> g_sendTimeoutMs{10000};
DWORD g_senderPid = 0;  // GUI thread only

class Endpoint;
struct Exposed {
    uintptr_t remote;
    Endpoint* endpoint;
};
std::mutex g_exposedMutex;
// Lives as long as the process: a window may be destroyed by a static's end after this file's statics are gone
// (an exit() called from inside the message loop, as the toolkit's when the display goes away).
std::map<uintptr_t, Exposed>& exposed() {  // by local handle
    static auto* m = new std::map<uintptr_t, Exposed>();
    return *m;
}

}  // namespace

namespace {

// The runtime folder as the endpoints' paths name it. One too deep for a socket's address to hold an endpoint's
// path (a test's folder inside a build folder) is named through a descriptor of it that this process keeps open.
// Another process names it through its own: only handles and process ids cross between them, never paths.
std::string addressableFolder(const std::string& runtime) {
    constexpr size_t kLongestEntry = sizeof "/velkaro-windows/app-4294967295";
    if (runtime.size() + kLongestEntry <= sizeof(sockaddr_un{}.sun_path)) return runtime;
    static std::mutex mutex;
    static auto* folders = new std::map<std::string, int>;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = folders->find(runtime);
    if (it == folders->end()) {
        const int fd = ::open(runtime.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return runtime;
        it = folders->emplace(runtime, fd).first;
    }
    return "/proc/self/fd/" + std::to_string(it->second);
}

}  // namespace

namespace {

// Whether the name is one of this layer's endpoints: a window's handle, or a program's "app-<pid>".
bool endpointName(const std::string& name) {
    std::string digits = name.rfind("app-", 0) == 0 ? name.substr(4) : name;
    if (digits.empty() || digits.size() > 10) return false;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
    }
    if (digits.size() == name.size()) {
        const unsigned long long handle = std::stoull(digits);
        return handle >= kFirstRemote && handle <= kLastRemote;
    }
    return true;
}

// Whether nothing listens at the socket: a connection refused (one whose owner is busy is someone's still).
bool refused(const std::string& path) {
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    const bool none = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno == ECONNREFUSED;
    ::close(fd);
    return none;
}

// A process that ended without closing its endpoints (a crash, a kill) leaves their sockets behind: once a
// process, those of this layer's names where nothing listens are removed. A socket still refusing a moment later
// is left by no live process: one whose owner is between making and opening it listens by then.
void removeStaleEndpoints(const std::string& dir) {
    std::vector<std::string> candidates;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (!endpointName(name)) continue;
            const std::string path = dir + "/" + name;
            struct stat info;
            if (::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == ::getuid() &&
                refused(path)) {
                candidates.push_back(path);
            }
        }
        ::closedir(d);
    }
    if (candidates.empty()) return;
    ::usleep(100 * 1000);
    for (const std::string& path : candidates) {
        if (refused(path)) ::unlink(path.c_str());
    }
}

}  // namespace

// The private folder of the endpoints; empty when it cannot be made safely (not ours, or open to others).
std::string detail::EndpointFolder(std::string* problem) {
    // Without XDG_RUNTIME_DIR the user's private one in the cache folder: one in /tmp another user could make
    // first, and every request to show a window would then be lost.
    const std::string runtime = privatefiles::RuntimeFolder(problem);
    if (runtime.empty()) return std::string();
    const std::string dir = addressableFolder(runtime) + "/velkaro-windows";
    ::mkdir(dir.c_str(), privatefiles::kFolderMode);
    struct stat info;
    if (::lstat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
        (info.st_mode & 077) != 0) {
        if (problem) *problem = "the folder " + runtime + "/velkaro-windows is not yours alone: remove it";
        return std::string();
    }
    static std::atomic<bool> swept{false};
    if (!swept.exchange(true)) removeStaleEndpoints(dir);
    return dir;
}

namespace {

std::string endpointDir() { return detail::EndpointFolder(); }

std::string endpointPath(uintptr_t handle) {
    const std::string dir = endpointDir();
    return dir.empty() ? std::string() : dir + "/" + std::to_string(handle);
}

bool writeAll(int fd, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

}  // namespace

// Connects to the endpoint at path; -1 when nothing listens there, or when its owner has not taken up its waiting
// connections for so long that no more fit (then *busy is set). The connect itself never waits: a hung owner must
// not hang whoever asks about it. Async-signal-safe.
int detail::ConnectEndpoint(const char* path, bool* busy) {
    if (busy) *busy = false;
    sockaddr_un address{};
    const size_t length = ::strnlen(path, sizeof address.sun_path);
    if (length == 0 || length >= sizeof address.sun_path) return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path, length + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    // A local stream connect completes at once or fails with EAGAIN when the listener's queue is full.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (busy) *busy = errno == EAGAIN;
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

namespace {

int connectPath(const char* path, bool* busy = nullptr) { return detail::ConnectEndpoint(path, busy); }

// Connects to the endpoint of a remote handle; -1 when nothing listens there or it is busy (see connectPath).
int connectTo(HWND hwnd, bool* busy = nullptr) {
    if (busy) *busy = false;
    if (!IsRemoteHandle(hwnd)) return -1;
    return connectPath(endpointPath(reinterpret_cast<uintptr_t>(hwnd)).c_str(), busy);
}

// Reads the 8-byte answer of a send, waiting at most timeoutMs for each part. Async-signal-safe.
bool readAnswer(int fd, int timeoutMs, int64_t* answer) {
    size_t got = 0;
    while (got < sizeof *answer) {
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR) continue;
        const ssize_t n = r > 0 ? ::recv(fd, reinterpret_cast<char*>(answer) + got, sizeof *answer - got, 0) : -1;
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

// Sends one frame; for kSend waits for the 8-byte answer. False when the endpoint cannot be reached or does
// not answer in time.
bool transmit(HWND hwnd, uint32_t kind, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    Frame frame{kMagic, kind, message, 0, static_cast<uint64_t>(wParam), static_cast<int64_t>(lParam), 0};
    const void* data = nullptr;
    if (message == WM_COPYDATA) {
        const auto* block = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (kind != kSend || !block || block->cbData > kMaxRemoteCopyData || (block->cbData && !block->lpData))
            return false;
        frame.dataLength = block->cbData;
        frame.dwData = block->dwData;
        frame.lParam = 0;
        data = block->lpData;
    }
    const int fd = connectTo(hwnd);
    if (fd < 0) return false;
    bool ok = writeAll(fd, &frame, sizeof frame) && (frame.dataLength == 0 || writeAll(fd, data, frame.dataLength));
    if (ok && kind == kSend) {
        int64_t answer = 0;
        ok = readAnswer(fd, static_cast<int>(g_sendTimeoutMs.load()), &answer);
        if (ok && result) *result = static_cast<LRESULT>(answer);
    }
    ::close(fd);
    return ok;
}

// The endpoint of one exposed window: reads whole frames and runs them on the window.
class Endpoint : public QObject {
public:
    Endpoint(HWND local, QLocalServer* server) : local_(local), server_(server) {
        server_->setParent(this);
        QObject::connect(server_, &QLocalServer::newConnection, this, [this] { accept(); });
    }
    // Stops listening at once (a message being handled finishes); the object goes later.
    void close() {
        server_->close();
        deleteLater();
    }

private:
    void accept() {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            socket->setParent(this);
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] { read(socket, *buffer); });
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            if (socket->bytesAvailable() > 0) read(socket, *buffer);
        }
    }

    void read(QLocalSocket* socket, QByteArray& buffer) {
        buffer.append(socket->readAll());
        if (static_cast<size_t>(buffer.size()) < sizeof(Frame)) return;
        Frame frame;
        std::memcpy(&frame, buffer.constData(), sizeof frame);
        if (frame.magic != kMagic || (frame.kind != kPost && frame.kind != kSend) ||
            frame.dataLength > kMaxRemoteCopyData || (frame.message == WM_COPYDATA && frame.kind != kSend)) {
            socket->abort();
            return;
        }
        if (static_cast<size_t>(buffer.size()) < sizeof frame + frame.dataLength) return;
        std::vector<char> data(buffer.constData() + sizeof frame, buffer.constData() + sizeof frame + frame.dataLength);
        buffer.clear();
        ucred peer{};
        socklen_t length = sizeof peer;
        if (::getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0)
            peer.pid = 0;

        LRESULT result = 0;
        CWnd* w = FromHandle(local_);
        if (w) {
            COPYDATASTRUCT block{static_cast<UINT_PTR>(frame.dwData), frame.dataLength, data.data()};
            const LPARAM lParam =
                frame.message == WM_COPYDATA ? reinterpret_cast<LPARAM>(&block) : static_cast<LPARAM>(frame.lParam);
            const DWORD outer = g_senderPid;
            g_senderPid = static_cast<DWORD>(peer.pid);
            QPointer<QLocalSocket> alive(socket);
            result = w->WindowProc(frame.message, static_cast<WPARAM>(frame.wParam), lParam);
            g_senderPid = outer;
            if (!alive) return;
        }
        if (frame.kind == kSend) {
            const int64_t answer = result;
            socket->write(reinterpret_cast<const char*>(&answer), sizeof answer);
            socket->flush();
        }
        socket->disconnectFromServer();
    }

    HWND local_;
    QLocalServer* server_;
};

uintptr_t randomHandle() {
    static std::mt19937_64 generator{std::random_device{}()};
    return kFirstRemote + generator() % (kLastRemote - kFirstRemote + 1);
}

}  // namespace

bool IsRemoteHandle(HWND hwnd) {
    const uintptr_t n = reinterpret_cast<uintptr_t>(hwnd);
    return n >= kFirstRemote && n <= kLastRemote;
}

DWORD GetMessageSenderProcessId() { return IsGuiThread() ? g_senderPid : 0; }

DWORD GetWindowProcessId(HWND hwnd) {
    if (FromHandle(hwnd)) return static_cast<DWORD>(::getpid());
    const int fd = connectTo(hwnd);
    if (fd < 0) return 0;
    ucred peer{};
    socklen_t length = sizeof peer;
    const bool ok = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0;
    ::close(fd);
    return ok ? static_cast<DWORD>(peer.pid) : 0;
}

void SetRemoteSendTimeout(DWORD milliseconds) { g_sendTimeoutMs = milliseconds; }

HWND ExposeWindow(HWND hwnd) {
    CWnd* w = FromHandle(hwnd);
    if (!w || !w->GetWidget() || !QCoreApplication::instance() || !IsGuiThread()) return nullptr;
    {
        std::lock_guard<std::mutex> lock(g_exposedMutex);
        auto it = exposed().find(reinterpret_cast<uintptr_t>(hwnd));
        if (it != exposed().end()) return reinterpret_cast<HWND>(it->second.remote);
    }
    if (endpointDir().empty()) return nullptr;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const uintptr_t remote = randomHandle();
        const std::string path = endpointPath(remote);
        struct stat info;
        if (::lstat(path.c_str(), &info) == 0) {
            // A socket nobody listens on any more is left over from an ended process.
            if (!S_ISSOCK(info.st_mode) || detail::RemoteIsWindow(reinterpret_cast<HWND>(remote))) continue;
            ::unlink(path.c_str());
        }
        auto* server = new QLocalServer();
        server->setSocketOptions(QLocalServer::UserAccessOption);
        if (!server->listen(QString::fromStdString(path))) {
            delete server;
            continue;
        }
        auto* endpoint = new Endpoint(hwnd, server);
        std::lock_guard<std::mutex> lock(g_exposedMutex);
        exposed()[reinterpret_cast<uintptr_t>(hwnd)] = {remote, endpoint};
        return reinterpret_cast<HWND>(remote);
    }
    return nullptr;
}

namespace detail {

void CloseEndpoint(HWND local) {
    Endpoint* endpoint = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_exposedMutex);
        auto it = exposed().find(reinterpret_cast<uintptr_t>(local));
        if (it == exposed().end()) return;
        endpoint = it->second.endpoint;
        exposed().erase(it);
    }
    endpoint->close();
}

BOOL RemoteIsWindow(HWND hwnd) {
    // A listener whose queue is full is a window whose owner is busy or hung, but still there.
    bool busy = false;
    const int fd = connectTo(hwnd, &busy);
    if (fd < 0) return busy ? TRUE : FALSE;
    ::close(fd);
    return TRUE;
}

BOOL RemotePostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return transmit(hwnd, kPost, message, wParam, lParam, nullptr) ? TRUE : FALSE;
}

LRESULT RemoteSendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    return transmit(hwnd, kSend, message, wParam, lParam, &result) ? result : 0;
}

}  // namespace detail

bool PrepareCopyData(HWND target, HWND from, UINT_PTR dwData, const void* data, DWORD size, PreparedCopyData* out) {
    if (!out) return false;
    std::memset(out, 0, sizeof *out);
    if (!IsRemoteHandle(target) || size > sizeof out->bytes - sizeof(Frame) || (size && !data)) return false;
    const std::string path = endpointPath(reinterpret_cast<uintptr_t>(target));
    if (path.empty() || path.size() >= sizeof out->path) return false;
    std::memcpy(out->path, path.c_str(), path.size() + 1);
    const Frame frame{kMagic, kSend, WM_COPYDATA, size, reinterpret_cast<uint64_t>(from), 0, dwData};
    std::memcpy(out->bytes, &frame, sizeof frame);
    if (size) std::memcpy(out->bytes + sizeof frame, data, size);
    out->size = sizeof frame + size;
    return true;
}

bool SendPreparedCopyData(const PreparedCopyData& prepared, int timeoutMs) {
    if (prepared.size == 0) return false;
    const int fd = connectPath(prepared.path);
    if (fd < 0) return false;
    int64_t answer = 0;
    const bool ok = writeAll(fd, prepared.bytes, prepared.size) && readAnswer(fd, timeoutMs, &answer);
    ::close(fd);
    return ok;
}

}  // namespace ui
