// Private folders and files: every missing folder 0700, every new file 0600.
#include "privatefiles/private_files.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace privatefiles {

namespace {

bool isFolder(const char* path) {
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// The flags of an fopen mode; false for a mode fopen does not take.
bool streamFlags(const char* mode, int& flags) {
    if (mode == nullptr) return false;
    int access = 0;
    switch (mode[0]) {
        case 'r':
            access = O_RDONLY;
            break;
        case 'w':
            access = O_WRONLY | O_CREAT | O_TRUNC;
            break;
        case 'a':
            access = O_WRONLY | O_CREAT | O_APPEND;
            break;
        default:
            return false;
    }
    int extra = 0;
    for (const char* m = mode + 1; *m != 0; ++m) {
        if (*m == '+') {
            access = (access & ~(O_RDONLY | O_WRONLY)) | O_RDWR;
        } else if (*m == 'x') {
            extra |= O_EXCL;
        } else if (*m != 'b' && *m != 'e') {
            return false;
        }
    }
    flags = access | extra;
    return true;
}

// What lies where the folder belongs and is none, and what the user does about it.
std::string NoFolder(const std::string& folder, const struct stat& st) {
    if (S_ISLNK(st.st_mode)) {
        char target[PATH_MAX] = {};
        const ssize_t n = ::readlink(folder.c_str(), target, sizeof target - 1);
        struct stat to;
        const bool dangling = ::stat(folder.c_str(), &to) != 0;
        return "the folder " + folder + " is a link" +
               (n > 0 ? std::string(dangling ? " to the missing " : " to ") + std::string(target, static_cast<size_t>(n))
                      : std::string()) +
               ", not a folder of its own: remove the link";
    }
    return "the folder " + folder + " is a file, not a folder: remove it";
}

}  // namespace

bool MakeFolders(const char* path) {
    if (path == nullptr || path[0] == 0) return false;
    char buffer[PATH_MAX];
    const size_t length = ::strlen(path);
    if (length >= sizeof buffer) return false;
    ::memcpy(buffer, path, length + 1);
    if (isFolder(buffer)) return true;
    // Each folder from the top down; one that exists stays as it is.
    for (size_t i = 1; i <= length; ++i) {
        if (buffer[i] != '/' && buffer[i] != 0) continue;
        if (buffer[i - 1] == '/') continue;
        const char kept = buffer[i];
        buffer[i] = 0;
        if (::mkdir(buffer, kFolderMode) != 0 && errno != EEXIST) {
            buffer[i] = kept;
            return false;
        }
        buffer[i] = kept;
    }
    return isFolder(path);
}

bool MakeFoldersOf(const std::string& file) {
    const size_t slash = file.rfind('/');
    if (slash == std::string::npos) return true;
    if (slash == 0) return true;
    return MakeFolders(file.substr(0, slash));
}

int Open(const char* path, int flags) {
    if (path == nullptr) {
        errno = EINVAL;
        return -1;
    }
    const int fd = ::open(path, flags | O_CLOEXEC, kFileMode);
    // One the user made before, open to others, becomes the user's alone as it is written; someone else's (root
    // writing another user's file) keeps its mode.
    if (fd >= 0 && (flags & O_ACCMODE) != O_RDONLY) {
        const int saved = errno;
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            Narrowed(st.st_mode) != (st.st_mode & 07777)) {
            (void)::fchmod(fd, Narrowed(st.st_mode));
        }
        errno = saved;
    }
    return fd;
}

FILE* OpenStream(const char* path, const char* mode) {
    int flags = 0;
    if (!streamFlags(mode, flags)) {
        errno = EINVAL;
        return nullptr;
    }
    const int fd = Open(path, flags);
    if (fd < 0) return nullptr;
    FILE* stream = ::fdopen(fd, mode[0] == 'w' ? (::strchr(mode, '+') ? "w+" : "w")
                                               : mode[0] == 'a' ? (::strchr(mode, '+') ? "a+" : "a")
                                                                : (::strchr(mode, '+') ? "r+" : "r"));
    if (stream == nullptr) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
    }
    return stream;
}

bool Reserve(const std::string& path) {
    const int fd = Open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW);
    if (fd >= 0) {
        struct stat st;
        const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        ::close(fd);
        return regular;
    }
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool CopyFile(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    const int out = Open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW);
    bool ok = out >= 0 && ::fchmod(out, kFileMode) == 0;
    char buffer[65536];
    while (ok) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            ok = w > 0;
            done += w > 0 ? w : 0;
        }
    }
    const int failure = errno;
    ::close(in);
    if (out >= 0 && ::close(out) != 0 && ok) return false;
    if (!ok) errno = failure;
    return ok;
}

bool Narrow(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid();
    if (ok && (st.st_mode & 07777) != kFolderMode) ok = ::fchmod(fd, kFolderMode) == 0;
    ::close(fd);
    return ok;
}

std::string RuntimeFolder(std::string* problem) {
    if (problem) problem->clear();
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') return runtime;
    std::string cache;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/') {
        cache = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        cache = std::string(home) + "/.cache";
    } else {
        if (problem) *problem = "neither XDG_RUNTIME_DIR nor HOME is set: set XDG_RUNTIME_DIR to a folder of your own of mode 0700";
        return std::string();
    }
    // A home shared by several computers holds one folder for each: sockets and locks are the computer's.
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0 || host[0] == 0) ::strcpy(host, "localhost");
    std::string name = "velkaro-runtime-";
    for (const char* c = host; *c != 0; ++c) {
        const bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ||
                           *c == '.' || *c == '-' || *c == '_';
        name += plain ? *c : '_';
    }
    const std::string folder = cache + "/" + name;
    // What lies in its place and is no folder (a link, left dangling or not, a file) is named as what it is: the
    // user removes it, where making the folder by hand would meet it again.
    struct stat st;
    if (::lstat(folder.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        if (problem) *problem = NoFolder(folder, st) + ", or set XDG_RUNTIME_DIR to a folder of your own of mode 0700";
        return std::string();
    }
    if (!MakeFolders(folder)) {
        if (problem) {
            *problem = "the folder " + folder + " cannot be made (" + ::strerror(errno) +
                       "): make it yours with mode 0700, or set XDG_RUNTIME_DIR to a folder of your own of mode 0700";
        }
        return std::string();
    }
    // Someone else's folder, or one others can enter, would let them take or fake the user's sockets and locks.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 077) != 0) {
        if (problem) {
            *problem = "the folder " + folder +
                       " is not yours alone (another user's, a link, or open to others): remove it, or set "
                       "XDG_RUNTIME_DIR to a folder of your own of mode 0700";
        }
        return std::string();
    }
    return folder;
}

}  // namespace privatefiles
