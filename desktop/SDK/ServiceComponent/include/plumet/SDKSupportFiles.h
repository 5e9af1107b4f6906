#pragma once
// The support folder and its files, the archive tool and standard folders: the service component checks its
// support folder and settings file at start and packs logs and crash reports into a ZIP archive.
// An empty text stands for "none" in results; nothing here logs, failures show in the results. Exported: the
// macOS-branch program carries these helpers as its own.
#include <ctime>
#include <string>

#include "plumet/plumet_export.h"

// The support folder, its files and the collected crash reports.
class PLUMET_API SDKSupportFileManager {
public:
    // The shared instance (it keeps no state of its own).
    static SDKSupportFileManager* sharedInstance();

    // The support folder (the user's XDG data folder followed by the program's name) and its "log/systemLog";
    // each is made, with missing parents, when it does not exist. Empty when the user's folder is unknown.
    std::string fetchSupportDirPath();
    std::string fetchSystemLogDirPath();
    // Where crash reports of the user's programs are looked for: "DiagnosticReports" in the user's XDG state
    // folder ($XDG_STATE_HOME, else ~/.local/state); not made.
    std::string fetchDiagnosticReportsPath();
    // "VKConfig.ini" in the program's folder.
    std::string fetchBuildInConfigFilePath();
    // Copies the file into the folder under newName (empty: the source's own name), replacing a file of that
    // name atomically; the new path, or empty when the source or folder is empty or missing, the source cannot
    // be read or the copy cannot be written.
    std::string copyFile(const std::string& source, const std::string& directory, const std::string& newName = "");
    std::string copyToSupportDirectoryWithFilePath(const std::string& path);
    std::string copyToSystemLogDirectoryWithFilePath(const std::string& path);
    // Makes the folder with its parents unless a folder is there.
    void createDirectoryIfNotExistAtPath(const std::string& path);
    // Removes the file or folder (errors ignored).
    void removeItemAtPath(const std::string& path);
    // Removes the folder and makes it again, empty.
    void cleanFilesInDirectoryAtPath(const std::string& path);
    // Removes every entry of the folder but the one whose full path is keep.
    void cleanFilesInDirectoryAtPath(const std::string& path, const std::string& keep);
    // An existing file that is not a folder; an existing folder.
    bool fileExistsAtPath(const std::string& path);
    bool directoryExistAtPath(const std::string& path);
    // Copies into the system log folder every file of the crash-report folder whose name begins with the
    // program's name.
    void collectSystemCrashLogs();
    // Runs checkVKConfigFile.
    void checkSupportDirectory();
    // Copies the built-in VKConfig.ini into the support folder when none is there; an existing one is kept.
    void checkVKConfigFile();
};

// The archive tool.
class PLUMET_API SDKCompressUtil {
public:
    // Packs path (a file or folder) into "<name>.zip" with /usr/bin/zip -r, run in the folder that holds path
    // with an argument vector (no shell); name defaults to path's last component without its extension, and a
    // name with a folder part puts the archive there. With reveal, the archive's folder is then opened with
    // xdg-open. False when path is empty or missing, the name's folder is missing, or zip fails.
    static bool compressFile(const std::string& path, const std::string& name = "", bool reveal = false);
};

// Standard folders and time texts.
class PLUMET_API SDKUtil {
public:
    // The user's documents folder ($XDG_DOCUMENTS_DIR, else ~/Documents); empty when HOME is unknown.
    static std::string programDir();
    // Always empty.
    static std::string userProfilePath();
    // The support folder (not made).
    static std::string applicationSupportDir();
    // The time in the local time zone formatted with a strftime pattern; empty when it cannot be formatted.
    static std::string formatTime(std::time_t time, const std::string& format);
};
