// Support folder, files, the ZIP tool and standard folders over std::filesystem and posix_spawn.
#include "plumet/SDKSupportFiles.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app_bundle/app_bundle.h"
#include "brinx/base/base_func.h"
#include "privatefiles/private_files.h"

// Locates the application's support, log, crash report and document folders, and copies, removes
// and zips files. The paths are built from the bundle name and the environment, and an empty path
// stands for a folder that could not be determined. The config file, the crash logs and the two
// support copies all go through copyFile, while Run starts the outside programs for compressFile.
// A copy or an archive that fails gives an empty string or false.
extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string BundleName() {
    char name[256];
    return app_bundle_name(name, sizeof(name)) > 0 ? std::string(name) : std::string();
}

std::string SupportDir() {
    char dir[4096];
    const std::string name = BundleName();
    if (app_bundle_user_support_dir(dir, sizeof(dir)) <= 0 || name.empty()) return std::string();
    return std::string(dir) + "/" + name;
}

std::string Made(const std::string& path) {
    if (path.empty()) return path;
    // The outcome is not checked here: the path comes back either way, and copyFile tests that the
    // folder exists.
    privatefiles::MakeFolders(path);
    return path;
}

// Runs the program with the arguments in folder (empty: here) and waits; true for exit status 0.
bool Run(const std::vector<std::string>& args, const std::string& folder) {
    // The pointers lead into args, which must stay unchanged until the spawn; the list ends with a
    // null, as posix_spawn requires.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child changes folder, not this process, whose working folder all its threads share.
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    // A signal may interrupt the wait; it is taken up again, so that the child is reaped and its
    // status read.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

SDKSupportFileManager* SDKSupportFileManager::sharedInstance() {
    static SDKSupportFileManager instance;
    return &instance;
}

std::string SDKSupportFileManager::fetchSupportDirPath() { return Made(SupportDir()); }

std::string SDKSupportFileManager::fetchSystemLogDirPath() {
    const std::string support = SupportDir();
    // An empty support path is returned as it is, since the suffix alone would name /log/systemLog
    // at the root.
    return support.empty() ? support : Made(support + "/log/systemLog");
}

std::string SDKSupportFileManager::fetchDiagnosticReportsPath() {
    const char* state = std::getenv("XDG_STATE_HOME");
    // A relative value is passed over, as the XDG rules ask. Without a usable one, HOME=/home/u
    // gives /home/u/.local/state/DiagnosticReports.
    if (state != nullptr && state[0] == '/') return std::string(state) + "/DiagnosticReports";
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return std::string();
    return std::string(home) + "/.local/state/DiagnosticReports";
}

std::string SDKSupportFileManager::fetchBuildInConfigFilePath() {
    std::string dir = brinx::getProgramDir().str();
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir + "VKConfig.ini";
}

std::string SDKSupportFileManager::copyFile(const std::string& source, const std::string& directory,
                                            const std::string& newName) {
    if (source.empty() || directory.empty() || !fileExistsAtPath(source) || !directoryExistAtPath(directory))
        return std::string();
    std::ifstream in(source, std::ios::binary);
    if (!in) return std::string();
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::string();
    const std::string name = newName.empty() ? fs::path(source).filename().string() : newName;
    const std::string target = (fs::path(directory) / name).string();
    // Written beside the target, then renamed over it: a reader never sees half a file.
    const std::string temp = target + ".tmp" + std::to_string(getpid());
    {
        // The user's files: the copy is the user's alone, whatever the source's mode.
        std::ofstream out;
        // If Reserve fails, the stream stays closed, so writing a byte or more fails and the check
        // below ends the copy.
        if (privatefiles::Reserve(temp)) out.open(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Flushed before the rename, so that a full disk is noticed while the old target is still
        // whole.
        if (!out.flush()) {
            std::error_code ec;
            fs::remove(temp, ec);
            return std::string();
        }
    }
    std::error_code ec;
    // Replaces an existing target in one step; both names lie in one folder, so the rename stays
    // on one file system.
    fs::rename(temp, target, ec);
    if (ec) {
        fs::remove(temp, ec);
        return std::string();
    }
    return target;
}

std::string SDKSupportFileManager::copyToSupportDirectoryWithFilePath(const std::string& path) {
    return copyFile(path, fetchSupportDirPath());
}

std::string SDKSupportFileManager::copyToSystemLogDirectoryWithFilePath(const std::string& path) {
    return copyFile(path, fetchSystemLogDirPath());
}

void SDKSupportFileManager::createDirectoryIfNotExistAtPath(const std::string& path) {
    if (path.empty() || directoryExistAtPath(path)) return;
    privatefiles::MakeFolders(path);
}

void SDKSupportFileManager::removeItemAtPath(const std::string& path) {
    if (path.empty()) return;
    std::error_code ec;
    fs::remove_all(path, ec);
}

void SDKSupportFileManager::cleanFilesInDirectoryAtPath(const std::string& path) {
    if (path.empty()) return;
    removeItemAtPath(path);
    createDirectoryIfNotExistAtPath(path);
}

void SDKSupportFileManager::cleanFilesInDirectoryAtPath(const std::string& path, const std::string& keep) {
    std::error_code ec;
    std::vector<fs::path> entries;
    // Listed in full before the first removal, because what an iterator sees of a folder that
    // changes under it is unspecified.
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    // keep is compared as text with the folder path plus the entry's name: for /a/log,
    // /a/log/x.txt is kept, while x.txt alone matches nothing.
    for (const fs::path& entry : entries)
        if (entry.string() != keep) removeItemAtPath(entry.string());
}

bool SDKSupportFileManager::fileExistsAtPath(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::exists(path, ec) && !fs::is_directory(path, ec);
}

bool SDKSupportFileManager::directoryExistAtPath(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

void SDKSupportFileManager::collectSystemCrashLogs() {
    const std::string reports = fetchDiagnosticReportsPath();
    const std::string name = BundleName();
    if (reports.empty() || name.empty()) return;
    const std::string logs = fetchSystemLogDirPath();
    std::error_code ec;
    for (fs::directory_iterator it(reports, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_directory(ec)) continue;
        // Only file names that begin with the bundle name match; a report copied before is
        // replaced under the same name.
        if (it->path().filename().string().rfind(name, 0) == 0) copyFile(it->path().string(), logs);
    }
}

void SDKSupportFileManager::checkSupportDirectory() { checkVKConfigFile(); }

void SDKSupportFileManager::checkVKConfigFile() {
    const std::string support = fetchSupportDirPath();
    // An existing config file is left alone, so its contents survive; only a missing one is copied
    // from the program's folder.
    if (support.empty() || fileExistsAtPath(support + "/VKConfig.ini")) return;
    copyFile(fetchBuildInConfigFilePath(), support);
}

bool SDKCompressUtil::compressFile(const std::string& path, const std::string& name, bool reveal) {
    std::error_code ec;
    if (path.empty() || !fs::exists(path, ec)) return false;
    fs::path source = fs::path(path).lexically_normal();
    // /a/logs/ has an empty last part, so its parent path, /a/logs, is taken instead.
    if (!source.has_filename()) source = source.parent_path();
    const std::string archive = name.empty() ? source.stem().string() : name;
    const fs::path archiveFolder = fs::path(archive).parent_path();
    const fs::path workFolder = source.parent_path().empty() ? fs::path(".") : source.parent_path();
    if (!archiveFolder.empty() && !fs::is_directory(archiveFolder.is_absolute() ? archiveFolder
                                                                                 : workFolder / archiveFolder,
                                                    ec))
        return false;
    // For /a/logs without a name, this runs in /a with archive logs and source ./logs. The ./
    // keeps a source name that begins with a dash from being read as an option.
    if (!Run({"/usr/bin/zip", "-q", "-r", archive, "./" + source.filename().string()}, workFolder.string()))
        return false;
    // The tool makes the archive as the process's mask allows; it holds the user's logs and is the user's alone.
    fs::path made = fs::path(archive).is_absolute() ? fs::path(archive) : workFolder / archive;
    // zip adds .zip to a name without an extension; the same is done here so that the mode reaches
    // the file it made.
    if (!made.has_extension()) made += ".zip";
    ::chmod(made.c_str(), privatefiles::kFileMode);
    if (reveal) {
        const fs::path folder = archiveFolder.empty() ? workFolder
                                : archiveFolder.is_absolute() ? archiveFolder
                                                              : workFolder / archiveFolder;
        Run({"/usr/bin/xdg-open", folder.string()}, std::string());
    }
    return true;
}

std::string SDKUtil::programDir() {
    const char* documents = std::getenv("XDG_DOCUMENTS_DIR");
    if (documents != nullptr && documents[0] == '/') return documents;
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return std::string();
    return std::string(home) + "/Documents";
}

std::string SDKUtil::userProfilePath() { return std::string(); }

std::string SDKUtil::applicationSupportDir() { return SupportDir(); }

std::string SDKUtil::formatTime(std::time_t time, const std::string& format) {
    std::tm local{};
    if (format.empty() || localtime_r(&time, &local) == nullptr) return std::string();
    // Room grows with the format: %Y-%m-%d has 8 characters and gets 8 * 4 + 64 = 96 bytes. A
    // result that does not fit makes strftime return 0, and the string is empty.
    std::vector<char> buffer(format.size() * 4 + 64);
    const size_t n = std::strftime(buffer.data(), buffer.size(), format.c_str(), &local);
    return std::string(buffer.data(), n);
}
