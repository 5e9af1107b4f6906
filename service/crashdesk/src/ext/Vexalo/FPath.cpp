// Paths, files, folders, processes and the folder enumerator over POSIX.
#include "Vexalo/FPath.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Vexalo/FString.h"
#include "Vexalo/TraceLog.h"
#include "privatefiles/private_files.h"
#include "win32/win32.h"

// Commands started by RunCommand get this process's environment.
extern char** environ;

namespace Vexalo {

namespace {

bool isSep(wchar_t c) { return c == L'\\' || c == L'/'; }

// The path as the file system takes it: UTF-8 with "/" separators.
std::string sysPath(const std::wstring& path) {
    // Converted first and changed byte by byte afterwards: in UTF-8 the byte of a backslash does
    // not occur inside a longer character.
    std::string out = FString::WideToUtf8(path);
    for (char& c : out) {
        if (c == '\\') c = '/';
    }
    return out;
}

// Removes a tree below path (a "/"-separated folder), links removed as links.
bool removeTree(const std::string& path) {
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return false;
    bool ok = true;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string full = path + "/" + name;
        struct stat info;
        // lstat does not follow links, so a link to a folder is unlinked below and the tree it
        // points at is not entered.
        if (::lstat(full.c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            if (!removeTree(full)) {
                ok = false;
                break;
            }
        } else if (::unlink(full.c_str()) != 0) {
            ::chmod(full.c_str(), info.st_mode | S_IWUSR);
            ::unlink(full.c_str());
        }
    }
    ::closedir(dir);
    // Files that could not be removed are not counted above; they show here, since rmdir fails on
    // a folder that is not empty.
    return ok && ::rmdir(path.c_str()) == 0;
}

// Splits a command line by the Windows rules: blanks separate, double quotes group, 2n backslashes before a quote
// give n and the quote groups, 2n + 1 give n and a literal quote; other backslashes are literal.
std::vector<std::string> splitCommandLine(const std::string& line) {
    std::vector<std::string> args;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        std::string arg;
        bool quoted = false;
        while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            if (line[i] == '\\') {
                size_t n = 0;
                while (i < line.size() && line[i] == '\\') ++n, ++i;
                if (i < line.size() && line[i] == '"') {
                    // With an even count the quote is left for the next round, which toggles the
                    // grouping; with an odd one it is taken here as a character. So a\\"b c"
                    // becomes the one argument a\b c, and a\"b becomes a"b.
                    arg.append(n / 2, '\\');
                    if (n % 2) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(n, '\\');
                }
            } else if (line[i] == '"') {
                quoted = !quoted;
                ++i;
            } else {
                arg += line[i++];
            }
        }
        // Also reached for a bare pair of quotes, which gives an empty argument.
        args.push_back(arg);
    }
    return args;
}

}  // namespace

// Cuts a path into four parts that join up to the path again: C:\logs\a.tar.gz gives "C:",
// "\logs\", "a.tar" and ".gz". Only an empty path returns false, with all parts empty.
bool FPath::SplitPath(const std::wstring& path, std::wstring& drive, std::wstring& dir, std::wstring& name,
                      std::wstring& ext) {
    drive.clear();
    dir.clear();
    name.clear();
    ext.clear();
    if (path.empty()) return false;
    std::wstring rest = path;
    if (rest.size() >= 2 && rest[1] == L':') {
        drive = rest.substr(0, 2);
        rest = rest.substr(2);
    }
    const size_t sep = rest.find_last_of(L"\\/");
    const size_t nameStart = sep == std::wstring::npos ? 0 : sep + 1;
    dir = rest.substr(0, nameStart);
    const std::wstring file = rest.substr(nameStart);
    // Looked for in the file part only, so a dot in a folder name does not count. A name such as
    // ".profile" is all extension and has an empty title.
    const size_t dot = file.rfind(L'.');
    if (dot == std::wstring::npos) {
        name = file;
    } else {
        name = file.substr(0, dot);
        ext = file.substr(dot);
    }
    return true;
}

std::wstring FPath::GetFileName(const std::wstring& path) {
    std::wstring drive, dir, name, ext;
    return SplitPath(path, drive, dir, name, ext) ? name + ext : std::wstring();
}

std::wstring FPath::GetFileTitle(const std::wstring& path) {
    std::wstring drive, dir, name, ext;
    SplitPath(path, drive, dir, name, ext);
    return name;
}

std::wstring FPath::GetExtension(const std::wstring& path) {
    std::wstring drive, dir, name, ext;
    SplitPath(path, drive, dir, name, ext);
    return ext;
}

std::wstring FPath::GetFileDir(const std::wstring& path) {
    std::wstring drive, dir, name, ext;
    SplitPath(path, drive, dir, name, ext);
    return drive + dir;
}

std::wstring FPath::GetModuleDir() {
    wchar_t module[260];
    if (win32::GetModuleFileNameW(nullptr, module, 260) == 0) return std::wstring();
    return GetFileDir(module);
}

std::wstring FPath::GetSystemDir() { return L"/usr/bin/"; }

std::wstring FPath::GetParentDir(const std::wstring& path) {
    if (path.empty()) return std::wstring();
    std::wstring p = path;
    for (wchar_t& c : p) {
        if (c == L'/') c = L'\\';
    }
    size_t at = p.rfind(L'\\');
    // A closing separator is passed over, so "/a/b/" and "/a/b" both give "\a\". The root alone
    // has no parent and gives an empty string, while "/a" gives "\". Results use backslashes,
    // which sysPath turns back.
    if (at != std::wstring::npos && at == p.size() - 1) at = at == 0 ? std::wstring::npos : p.rfind(L'\\', at - 1);
    if (at == std::wstring::npos) return std::wstring();
    return p.substr(0, at) + L"\\";
}

bool FPath::Create(const std::wstring& dir) {
    if (dir.empty()) return false;
    // Reports, dumps and collected logs lie below: each missing folder is the user's alone.
    return privatefiles::MakeFolders(sysPath(dir));
}

bool FPath::Delete(const std::wstring& dir) {
    if (dir.empty()) return false;
    // Closing slashes must go before lstat: with "link/" it would follow the link, and the folder
    // behind it would be taken for the one to delete.
    std::string p = sysPath(dir);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    struct stat info;
    if (::lstat(p.c_str(), &info) != 0) return false;
    // A link to a folder is removed as a link: what it points at stays.
    if (S_ISLNK(info.st_mode)) return ::unlink(p.c_str()) == 0;
    return removeTree(p);
}

bool FFile::Delete(const std::wstring& path) {
    const std::string p = sysPath(path);
    if (::unlink(p.c_str()) == 0) return true;
    struct stat info;
    if (::lstat(p.c_str(), &info) == 0 && !(info.st_mode & S_IWUSR)) ::chmod(p.c_str(), info.st_mode | S_IWUSR);
    return ::unlink(p.c_str()) == 0;
}

// access follows links, so a link whose target is gone counts as missing.
bool FFile::Exists(const std::wstring& path) { return !path.empty() && ::access(sysPath(path).c_str(), F_OK) == 0; }

uint64_t FFile::GetSize(const std::wstring& path) {
    struct stat info;
    // A missing file and an empty one both give 0, so the size alone does not tell them apart.
    if (path.empty() || ::stat(sysPath(path).c_str(), &info) != 0) return 0;
    return static_cast<uint64_t>(info.st_size);
}

double FFile::GetSizeKB(const std::wstring& path) { return static_cast<double>(GetSize(path)) / 1024.0; }

std::wstring FOperatingSystem::CreateGUIDStringA(bool braces) {
    unsigned char b[16];
    // Without a full 16 random bytes the result is an empty string, which callers have to expect.
    if (getrandom(b, sizeof b, 0) != static_cast<ssize_t>(sizeof b)) return std::wstring();
    // The upper four bits become 4: 0x3F turns into 0x4F. In the variant byte the top two bits
    // become 10, so 0xFF turns into 0xBF.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // variant
    // The first byte is widened before the shift, as shifting it by 24 in an int could reach the
    // sign bit.
    const unsigned long d1 = (static_cast<unsigned long>(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
    const unsigned d2 = static_cast<unsigned>((b[4] << 8) | b[5]);
    const unsigned d3 = static_cast<unsigned>((b[6] << 8) | b[7]);
    wchar_t text[80];
    // Gives 36 characters, or 38 with braces. The third group is written in lower case and the
    // others in upper case, which matters to a comparison that heeds case.
    std::swprintf(text, 80, L"%08lX-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X", d1, d2, d3, b[8], b[9], b[10], b[11],
                  b[12], b[13], b[14], b[15]);
    return braces ? L"{" + std::wstring(text) + L"}" : std::wstring(text);
}

// Runs a program directly, without a shell, and returns what it wrote to standard output; its
// error output is discarded. An empty command line, a failed pipe and a program that cannot be
// started all give an empty string. The exit status is not passed on.
std::wstring FOperatingSystem::RunCommand(const std::wstring& commandLine, int timeoutMs) {
    const std::vector<std::string> args = splitCommandLine(FString::WideToUtf8(commandLine));
    if (args.empty()) return std::wstring();
    int pipeFds[2];
    // Close-on-exec keeps both ends out of programs started elsewhere in this process; a stray
    // copy of the write end would hold back the end of the output. The copy made on descriptor 1
    // below does not have the flag and stays open in the command.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return std::wstring();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A command that reads its input meets the end of it at once instead of waiting for a user.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    // These pointers lead into args, which must stay unchanged until the program has been started.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    std::string output;
    if (rc == 0) {
        using Clock = std::chrono::steady_clock;
        // One deadline for the whole reading, not one per read: with 1000 ms, output after 400 ms
        // leaves 600 for the rest.
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        char buffer[4096];
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd ready = {pipeFds[0], POLLIN, 0};
            // With no time left poll is skipped and the result is 0, the same as a timeout. A
            // timeoutMs of 0 therefore stops the command right away.
            const int polled = left > 0 ? ::poll(&ready, 1, static_cast<int>(left)) : 0;
            if (polled < 0 && errno == EINTR) continue;
            if (polled == 0) {
                // A hung command must not hold the caller for ever: what it wrote so far is kept.
                ::kill(pid, SIGKILL);
                CrashdeskTraceFormat("FOperatingSystem::RunCommand", __FILE__, __LINE__,
                                     L"Command timed out after %d ms and was stopped: %ls", timeoutMs,
                                     commandLine.c_str());
                break;
            }
            if (polled < 0) break;
            // A result of 0 means that no write end is open any more. It can only come because
            // this process closed its own after the start.
            const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
            if (n > 0) {
                output.append(buffer, static_cast<size_t>(n));
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                break;
            }
        }
        int status = 0;
        // Reaps the command, including one that was just killed, so that no zombie stays; the loop
        // only repeats a wait broken by a signal.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    ::close(pipeFds[0]);
    // The whole output at once, so no character is split between two reads.
    return FString::AnsiToWide(output.substr(0, output.find('\0')));
}

// Returns -1 if no process matches, 0 if one was found but could not be opened, and otherwise a
// pidfd that the caller has to close. The first match in the order of /proc is taken.
intptr_t FOperatingSystem::OpenProcessByName(const std::wstring& exeName) {
    if (exeName.empty()) return -1;
    DIR* proc = ::opendir("/proc");
    if (!proc) return -1;
    intptr_t result = -1;
    while (const dirent* e = ::readdir(proc)) {
        // Entries of /proc that are not processes have no leading number, so atoi gives 0 and they
        // are passed over.
        const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        if (pid <= 0) continue;
        char exe[4096];
        // readlink adds no terminator, so one byte of the buffer is kept for it.
        const ssize_t n = ::readlink(("/proc/" + std::string(e->d_name) + "/exe").c_str(), exe, sizeof exe - 1);
        if (n <= 0) continue;
        exe[n] = '\0';
        if (FPath::GetFileName(FString::Utf8ToWide(exe)) != exeName) continue;
        // Unlike the pid, the descriptor goes on meaning this process even if the number is given
        // to another one later.
        const long fd = ::syscall(SYS_pidfd_open, pid, 0);
        result = fd < 0 ? 0 : static_cast<intptr_t>(fd);
        break;
    }
    ::closedir(proc);
    return result;
}

void FFileFinder::SetDir(const std::wstring& dir) {
    // Ends a running search, so that the next GetNext opens the new folder.
    Close();
    dir_ = dir;
    if (!dir_.empty() && !isSep(dir_.back())) dir_ += L'\\';
}

std::wstring FFileFinder::GetNext(uint32_t& attributes) {
    if (dir_.empty()) return std::wstring();
    // The folder is opened at the first call, and the position is kept in search_ between calls.
    // An empty string stands both for the end and for a folder that cannot be opened.
    if (!search_) {
        search_ = ::opendir(sysPath(dir_).c_str());
        if (!search_) return std::wstring();
    }
    while (const dirent* e = ::readdir(static_cast<DIR*>(search_))) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat info;
        uint32_t bits = 0;
        // The link itself is examined, so a link to a folder does not get the folder bit and
        // GetNextFile returns it. If lstat fails, the name is still returned, with no bits set.
        if (::lstat((sysPath(dir_) + name).c_str(), &info) == 0) {
            if (S_ISDIR(info.st_mode)) bits |= 0x10;
            if (S_ISREG(info.st_mode)) bits |= 0x20;
            if (!(info.st_mode & S_IWUSR)) bits |= 0x01;
        }
        attributes = bits;
        return FString::Utf8ToWide(name);
    }
    return std::wstring();
}

std::wstring FFileFinder::GetNextFile() {
    for (;;) {
        uint32_t attributes = 0;
        const std::wstring name = GetNext(attributes);
        // The empty name has to be tested as well, since it ends the search; otherwise folders are
        // passed over until something else turns up.
        if (name.empty() || !(attributes & 0x10)) return name;
    }
}

std::wstring FFileFinder::GetNextDir() {
    for (;;) {
        uint32_t attributes = 0;
        const std::wstring name = GetNext(attributes);
        if (name.empty()) return name;
        // Folder names come back with a closing backslash, ready to be joined with a file name.
        if (attributes & 0x10) return name + L"\\";
    }
}

bool FFileFinder::Close() {
    if (!search_) return true;
    if (::closedir(static_cast<DIR*>(search_)) != 0) return false;
    // Cleared so that the next GetNext opens the same folder again from its start, and a repeated
    // Close does nothing.
    search_ = nullptr;
    return true;
}

}  // namespace Vexalo
