/*
 * Gives tests a fresh folder that lasts as long as its object, whole-file reads and writes, and
 * two checks of what code leaves behind: descriptors still open under a folder, and entries with
 * the wrong permissions. Failures show as false, an empty string or a shorter list; the
 * constructor throws instead.
 */
#include "testkit/tempdir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace velkaro::testkit {

namespace fs = std::filesystem;

TempDir::TempDir() {
    // Tests run under <build>/testrun/<library>; elsewhere fall back to the system's temporary folder.
    const char* base = std::getenv("VELKARO_TEST_TMP");
    std::string pattern = (base && *base ? std::string(base) : fs::temp_directory_path().string()) + "/tmp.XXXXXX";
    // mkdtemp replaces the X's in place, so the pattern must be writable and afterwards holds the
    // real name.
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot create a temporary folder under " + pattern);
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error code keeps a failed removal from throwing out of the destructor, which would end
    // the program.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

bool writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open makes the write fail too, so one look at the stream covers both.
    return static_cast<bool>(out);
}

std::string readFile(const std::string& path) {
    // Plain reads: a stream's read error (a /proc file whose process ended after the open, a folder) throws from
    // inside libstdc++'s buffer, which would end the test program.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            text.append(buf, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // A failed read drops what came before it, so no caller takes part of a file for the
            // whole.
            if (n < 0) text.clear();
            break;
        }
    }
    ::close(fd);
    return text;
}

std::vector<std::string> openFilesUnder(const std::string& folder) {
    std::vector<std::string> open;
    std::error_code ec;
    for (fs::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code link;
        const std::string target = fs::read_symlink(it->path(), link).string();
        // A deleted file still held open is found too: the kernel adds " (deleted)" at the end of
        // the target, and only the start is compared.
        if (!link && target.rfind(folder, 0) == 0) open.push_back(target);
    }
    return open;
}

std::vector<std::string> notPrivateUnder(const std::string& root) {
    std::vector<std::string> open;
    const auto check = [&](const fs::path& path) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return;
        const mode_t mode = st.st_mode & 07777;
        // A socket or a pipe only needs to be closed to others.
        const bool special = !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode);
        // Folders must be exactly 0700 and files 0600, so a 0400 file is reported as well. A
        // socket with 0755 leaves 055 under the mask and is reported; one with 0700 passes.
        if (special ? (mode & 077) == 0 : mode == (S_ISDIR(st.st_mode) ? 0700u : 0600u)) return;
        char octal[8];
        std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(mode));
        open.push_back(path.string() + " " + octal);
    };
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(root, ec))) return open;
    // The iterator yields only what lies below the root, so the root needs its own check.
    check(root);
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec))
        check(it->path());
    return open;
}

}  // namespace velkaro::testkit
