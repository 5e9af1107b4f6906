// Folder archiving over the ZIP writer.
#include "zipfunction.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "Vexalo/FString.h"
#include "Vexalo/TraceLog.h"
#include "privatefiles/private_files.h"
#include <vector>

namespace {

constexpr size_t kMaxPath = 259;
constexpr int kAttempts = 10;
constexpr auto kRetryPause = std::chrono::milliseconds(500);

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The names in a folder (without "." and ".."), sorted so archives come out the same every time; false when the
// folder cannot be read.
bool listFolder(const std::string& folder, std::vector<std::string>& names) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return true;
}

}  // namespace

void CreateDirectoriesA(const char* path) {
    if (!path) return;
    std::string p = path;
    if (p.size() > kMaxPath) return;
    for (char& c : p) {
        if (c == '\\') c = '/';
    }
    if (::access(p.c_str(), F_OK) == 0) return;
    for (size_t i = 1; i < p.size(); ++i) {
        if (p[i] != '/') continue;
        const std::string prefix = p.substr(0, i);
        if (::access(prefix.c_str(), F_OK) != 0 && errno == ENOENT) ::mkdir(prefix.c_str(), privatefiles::kFolderMode);
    }
}

bool RecursiveAddFile(ZipHandle* zip, const char* current, const char* root) {
    const std::string cur = current ? current : "";
    const std::string base = root ? root : "";
    std::vector<std::string> names;
    if (cur.size() > kMaxPath || !listFolder(cur, names)) {
        WriteTraceLog(L"INVALID_HANDLE_VALUE == hFindCtx", "RecursiveAddFile", __FILE__, __LINE__);
        return false;
    }
    for (const std::string& name : names) {
        const std::string full = cur + name;
        const std::string relative = full.size() > base.size() ? full.substr(base.size()) : std::string();
        struct stat info;
        if (::lstat(full.c_str(), &info) != 0) return false;
        // A link is neither followed (a link to a folder above would loop) nor packed (it may lead elsewhere).
        if (S_ISLNK(info.st_mode)) {
            WriteTraceLog((L"skipped link " + Vexalo::FString::Utf8ToWide(full)).c_str(), "RecursiveAddFile", __FILE__,
                          __LINE__);
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            if (ZipAddFolder(zip, (relative + "/").c_str()) != ZR_OK) {
                WriteTraceLog(L"ZR_OK != ZipAddFolder(hZip, szRes)", "RecursiveAddFile", __FILE__, __LINE__);
                return false;
            }
            if (!RecursiveAddFile(zip, (full + "/").c_str(), root)) {
                WriteTraceLog(L"!RecursiveAddFile(hZip, szCur, pszRootFolder)", "RecursiveAddFile", __FILE__, __LINE__);
                return false;
            }
            continue;
        }
        // Only regular files are packed: a pipe, socket or device has no contents to keep.
        if (!S_ISREG(info.st_mode)) {
            WriteTraceLog((L"skipped special file " + Vexalo::FString::Utf8ToWide(full)).c_str(), "RecursiveAddFile",
                          __FILE__, __LINE__);
            continue;
        }
        // A file another process writes may be free a moment later; a refused name or a failed archive write
        // stays as it is, and another attempt would only add unreferenced bytes to the archive.
        for (int attempt = 1;; ++attempt) {
            const ZipResult added = ZipAddFile(zip, relative.c_str(), full.c_str());
            if (added == ZR_OK) break;
            if (added != ZR_CANNOT_OPEN || attempt == kAttempts) return false;
            std::this_thread::sleep_for(kRetryPause);
        }
    }
    return true;
}

bool ZipFolder(const char* folder, const char* zipPath) {
    struct stat info;
    if (!folder || !zipPath || ::stat(folder, &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    CreateDirectoriesA(zipPath);
    std::string root = folder;
    if (root.empty() || !isSeparator(root.back())) root += '/';
    if (root.size() > kMaxPath) return false;
    ZipHandle* zip = ZipCreate(zipPath);
    if (!zip) return false;
    const bool added = RecursiveAddFile(zip, root.c_str(), root.c_str());
    const ZipResult closed = ZipClose(zip);
    return added && closed == ZR_OK;
}
