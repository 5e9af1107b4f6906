// Events. A named event is owned by the process that created it: it holds an flock on the name's lock file for as
// long as the event lives (the kernel lets go of it when the process dies, so a file left by a crash is free) and
// answers set and reset requests of the user's other processes on a unix socket beside it.
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cwchar>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "internal.h"
#include "privatefiles/private_files.h"
#include "win32/win32.h"

namespace win32 {

namespace detail {

struct NamedEvent {
    std::string lockPath;
    std::string sockPath;
    bool owner = false;
    int lockFd = -1;
    int listenFd = -1;
    int wakeFd = -1;
    std::thread listener;

    ~NamedEvent() { stop(); }
    // Ends the listener, removes the socket and lets go of the lock (the lock file stays: removing it while
    // another process opens it would let two processes lock different files of one name).
    void stop() {
        if (listener.joinable()) {
            const uint64_t one = 1;
            (void)!write(wakeFd, &one, sizeof one);
            listener.join();
        }
        if (listenFd >= 0) {
            close(listenFd);
            unlink(sockPath.c_str());
        }
        if (wakeFd >= 0) close(wakeFd);
        if (lockFd >= 0) close(lockFd);
        listenFd = wakeFd = lockFd = -1;
    }
};

}  // namespace detail

namespace {

using detail::Kind;
using detail::NamedEvent;
using detail::Record;

constexpr size_t kMaxName = 260;
constexpr char kSet = 'S';
constexpr char kReset = 'R';
constexpr char kDone = '1';
// How long a request waits for an owner that holds the lock but does not listen yet, or for an answer.
constexpr auto kOwnerSlack = std::chrono::seconds(2);
constexpr size_t kSunPath = sizeof(sockaddr_un{}.sun_path);
constexpr std::string_view kFolderFdPrefix = "/proc/self/fd/";
constexpr size_t kMaxFdDigits = 10;

// Guards the names of this process's owned events, and their creation and teardown.
std::mutex& namesMutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::map<std::string, std::weak_ptr<Record>>& owned() {
    static auto* m = new std::map<std::string, std::weak_ptr<Record>>;
    return *m;
}

// The folder of the user's event files (the user's runtime folder, one no other user can make first), or
// ERROR_ACCESS_DENIED when there is none that is the user's alone.
DWORD eventFolder(std::string& folder) {
    folder = privatefiles::RuntimeFolder();
    return folder.empty() ? ERROR_ACCESS_DENIED : 0;
}

// Letters, digits, '.', '_' and '-' stand as they are; every other byte of the UTF-8 name as %XX.
std::string encodeName(const std::string& name) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '_' || c == '-';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

DWORD eventPaths(const wchar_t* name, NamedEvent& named) {
    if (std::wcslen(name) > kMaxName) return ERROR_FILENAME_EXCED_RANGE;
    std::string folder;
    if (DWORD error = eventFolder(folder)) return error;
    const std::string base = folder + "/velkaro-event-" + encodeName(detail::toUtf8(name));
    named.lockPath = base + ".lock";
    named.sockPath = base + ".sock";
    const size_t file = named.sockPath.size() - folder.size();
    if (named.sockPath.size() >= kSunPath && kFolderFdPrefix.size() + kMaxFdDigits + file >= kSunPath) {
        return ERROR_FILENAME_EXCED_RANGE;
    }
    return 0;
}

// A unix socket's address: its path, or, where that is longer than an address holds (a deep XDG_RUNTIME_DIR),
// the same file through a descriptor of its folder, held while the address is used.
class SocketAddress {
public:
    explicit SocketAddress(const std::string& path) {
        std::string name = path;
        if (path.size() >= kSunPath) {
            const size_t slash = path.rfind('/');
            folderFd_ = open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (folderFd_ < 0) return;
            name = std::string(kFolderFdPrefix) + std::to_string(folderFd_) + path.substr(slash);
            if (name.size() >= kSunPath) return;
        }
        sa_.sun_family = AF_UNIX;
        name.copy(sa_.sun_path, sizeof sa_.sun_path - 1);
    }
    ~SocketAddress() {
        if (folderFd_ >= 0) close(folderFd_);
    }
    SocketAddress(const SocketAddress&) = delete;
    SocketAddress& operator=(const SocketAddress&) = delete;

    // False when the folder could not be opened: errno says why.
    bool ok() const { return sa_.sun_family == AF_UNIX; }
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&sa_); }
    socklen_t size() const { return sizeof sa_; }

private:
    sockaddr_un sa_{};
    int folderFd_ = -1;
};

// True while a process holds the name's lock as owner. Other processes' short shared probes do not count.
bool ownerAlive(const std::string& lockPath) {
    const int fd = open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    const bool alive = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return alive;
}

enum class Claim { Owned, Exists, Failed };

// Takes the name's lock as owner; Exists when a live owner holds it.
Claim claim(NamedEvent& named, DWORD& error) {
    const int fd = open(named.lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = detail::fromErrno(errno);
        return Claim::Failed;
    }
    const auto deadline = std::chrono::steady_clock::now() + kOwnerSlack;
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            named.lockFd = fd;
            return Claim::Owned;
        }
        // Refused: an owner holds it, or other processes are only probing it (shared, for a moment).
        if (flock(fd, LOCK_SH | LOCK_NB) != 0 || std::chrono::steady_clock::now() > deadline) {
            close(fd);
            return Claim::Exists;
        }
        flock(fd, LOCK_UN);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Answers one request: the same user only, one command byte, one answer byte.
void serve(int fd, Record& rec) {
    ucred peer{};
    socklen_t len = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != geteuid()) return;
    pollfd p{fd, POLLIN, 0};
    char command = 0;
    if (poll(&p, 1, 1000) != 1 || read(fd, &command, 1) != 1) return;
    if (command == kSet) {
        detail::setLocal(rec);
    } else if (command == kReset) {
        detail::resetLocal(rec);
    } else {
        return;
    }
    (void)!write(fd, &kDone, 1);
}

void listen(int listenFd, int wakeFd, Record* rec) {
    for (;;) {
        pollfd p[2] = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        if (poll(p, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (p[1].revents) return;
        if (!(p[0].revents & POLLIN)) continue;
        const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        serve(fd, *rec);
        close(fd);
    }
}

DWORD startListening(NamedEvent& named, Record* rec) {
    // A socket left by a crashed owner is ours to replace now that we hold the lock.
    unlink(named.sockPath.c_str());
    const SocketAddress sa(named.sockPath);
    if (!sa.ok()) return detail::fromErrno(errno);
    named.listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (named.listenFd < 0) return detail::fromErrno(errno);
    if (bind(named.listenFd, sa.get(), sa.size()) != 0 ||
        chmod(named.sockPath.c_str(), 0600) != 0 || ::listen(named.listenFd, 64) != 0) {
        return detail::fromErrno(errno);
    }
    named.wakeFd = eventfd(0, EFD_CLOEXEC);
    if (named.wakeFd < 0) return detail::fromErrno(errno);
    named.listener = std::thread(listen, named.listenFd, named.wakeFd, rec);
    return 0;
}

// Asks the owner to set or reset its event; false when no owner answers.
bool request(const NamedEvent& named, char command) {
    const SocketAddress sa(named.sockPath);
    if (!sa.ok()) return false;
    const auto deadline = std::chrono::steady_clock::now() + kOwnerSlack;
    for (;;) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        if (connect(fd, sa.get(), sa.size()) == 0) {
            char answer = 0;
            pollfd p{fd, POLLIN, 0};
            const bool done = write(fd, &command, 1) == 1 && poll(&p, 1, 2000) == 1 && read(fd, &answer, 1) == 1 &&
                              answer == kDone;
            close(fd);
            return done;
        }
        const int error = errno;
        close(fd);
        // The owner may hold the lock and not listen yet; a full backlog clears too.
        const bool retry = error == ENOENT || error == ECONNREFUSED || error == EAGAIN;
        if (!retry || !ownerAlive(named.lockPath) || std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::shared_ptr<Record> newEvent(bool manualReset, bool initialState) {
    auto rec = std::make_shared<Record>();
    rec->kind = Kind::Event;
    rec->manualReset = manualReset;
    rec->signalled = initialState;
    return rec;
}

// A further handle to an event this process owns under that name, or null.
HANDLE reopenOwned(const std::string& lockPath) {
    auto it = owned().find(lockPath);
    if (it == owned().end()) return nullptr;
    std::shared_ptr<Record> rec = it->second.lock();
    if (!rec || detail::openHandles(*rec) == 0) return nullptr;
    return detail::addHandle(rec);
}

HANDLE remoteHandle(std::shared_ptr<NamedEvent> named) {
    std::shared_ptr<Record> rec = newEvent(false, false);
    rec->named = std::move(named);
    return detail::addHandle(rec);
}

std::shared_ptr<Record> eventRecord(HANDLE event) {
    std::shared_ptr<Record> rec = detail::lookup(event);
    if (!rec || rec->kind != Kind::Event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return rec;
}

}  // namespace

void detail::setLocal(Record& rec) {
    {
        std::lock_guard<std::mutex> lock(rec.mtx);
        rec.signalled = true;
    }
    rec.cv.notify_all();
}

void detail::resetLocal(Record& rec) {
    std::lock_guard<std::mutex> lock(rec.mtx);
    rec.signalled = false;
}

bool detail::isRemote(const Record& rec) { return rec.kind == Kind::Event && rec.named && !rec.named->owner; }

void detail::releaseNamed(const std::shared_ptr<Record>& rec) {
    if (!rec->named->owner) return;
    std::lock_guard<std::mutex> lock(namesMutex());
    // A handle opened again meanwhile keeps it.
    if (openHandles(*rec) > 0) return;
    auto it = owned().find(rec->named->lockPath);
    if (it != owned().end() && it->second.lock() == rec) owned().erase(it);
    rec->named->stop();
}

HANDLE CreateEventW(void*, BOOL manualReset, BOOL initialState, const wchar_t* name) {
    if (!name || !*name) {
        SetLastError(0);
        return detail::addHandle(newEvent(manualReset != 0, initialState != 0));
    }
    auto named = std::make_shared<NamedEvent>();
    if (DWORD error = eventPaths(name, *named)) {
        SetLastError(error);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(namesMutex());
    if (HANDLE h = reopenOwned(named->lockPath)) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return h;
    }
    DWORD error = 0;
    switch (claim(*named, error)) {
        case Claim::Failed: SetLastError(error); return nullptr;
        case Claim::Exists: SetLastError(ERROR_ALREADY_EXISTS); return remoteHandle(std::move(named));
        case Claim::Owned: break;
    }
    named->owner = true;
    std::shared_ptr<Record> rec = newEvent(manualReset != 0, initialState != 0);
    rec->named = named;
    if (DWORD failed = startListening(*named, rec.get())) {
        named->stop();
        SetLastError(failed);
        return nullptr;
    }
    owned()[named->lockPath] = rec;
    SetLastError(0);
    return detail::addHandle(rec);
}

HANDLE OpenEventW(DWORD, BOOL, const wchar_t* name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto named = std::make_shared<NamedEvent>();
    if (DWORD error = eventPaths(name, *named)) {
        SetLastError(error);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(namesMutex());
    if (HANDLE h = reopenOwned(named->lockPath)) return h;
    if (!ownerAlive(named->lockPath)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return remoteHandle(std::move(named));
}

BOOL SetEvent(HANDLE event) {
    std::shared_ptr<Record> rec = eventRecord(event);
    if (!rec) return 0;
    if (detail::isRemote(*rec)) {
        if (request(*rec->named, kSet)) return 1;
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    detail::setLocal(*rec);
    return 1;
}

BOOL ResetEvent(HANDLE event) {
    std::shared_ptr<Record> rec = eventRecord(event);
    if (!rec) return 0;
    if (detail::isRemote(*rec)) {
        if (request(*rec->named, kReset)) return 1;
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    detail::resetLocal(*rec);
    return 1;
}

}  // namespace win32
