#pragma once
// The reporter's path, file and process helpers. Paths are wide texts; either separator is accepted, and
// backslashes become "/" where the file system is called. Nothing throws: failures are empty texts, false or 0.
#include <cstdint>
#include <string>

namespace Vexalo {

class FPath {
public:
    // Drive (always empty here), directory (with its separator), name and extension (with its dot); false for an
    // empty path.
    static bool SplitPath(const std::wstring& path, std::wstring& drive, std::wstring& dir, std::wstring& name,
                          std::wstring& ext);
    static std::wstring GetFileName(const std::wstring& path);
    static std::wstring GetFileTitle(const std::wstring& path);
    static std::wstring GetExtension(const std::wstring& path);
    // Drive and directory, ending with the separator.
    static std::wstring GetFileDir(const std::wstring& path);
    // The running program's folder with its separator; empty when it cannot be read.
    static std::wstring GetModuleDir();
    // The system's program folder: "/usr/bin/".
    static std::wstring GetSystemDir();
    // The parent folder with a trailing backslash ("C:\a\b\" and "C:\a\b" give "C:\a\"); empty when there is none.
    static std::wstring GetParentDir(const std::wstring& path);
    // Creates the folder and its missing parents, each of mode 0700; true when it is a folder afterwards.
    static bool Create(const std::wstring& dir);
    // Deletes the folder tree (read-only files included). Symbolic links are removed, never followed.
    static bool Delete(const std::wstring& dir);
};

class FFile {
public:
    // Deletes the file, clearing its read-only state when a first try fails.
    static bool Delete(const std::wstring& path);
    static bool Exists(const std::wstring& path);
    // Size in bytes; 0 when there is no such file.
    static uint64_t GetSize(const std::wstring& path);
    static double GetSizeKB(const std::wstring& path);
};

class FOperatingSystem {
public:
    // A random GUID "XXXXXXXX-XXXX-xxxx-XXXX-XXXXXXXXXXXX" (third group lower case), in braces when asked.
    static std::wstring CreateGUIDStringA(bool braces);
    // Runs the command line (split by the Windows rules, no shell) and returns what it wrote to its standard
    // output, converted once as a whole; empty when it cannot be started. Waits for the command to end, at most
    // timeoutMs: then the command is killed (a trace line says so) and what it wrote so far is returned.
    static std::wstring RunCommand(const std::wstring& commandLine, int timeoutMs = 60000);
    // A process descriptor (pidfd) of the first process whose program file is named exeName; -1 when none or for
    // an empty name, 0 when it cannot be opened.
    static intptr_t OpenProcessByName(const std::wstring& exeName);
};

// The entries of one folder (without "." and ".."), one by one.
class FFileFinder {
public:
    FFileFinder() = default;
    explicit FFileFinder(const std::wstring& dir) { SetDir(dir); }
    ~FFileFinder() { Close(); }
    FFileFinder(const FFileFinder&) = delete;
    FFileFinder& operator=(const FFileFinder&) = delete;

    // A separator is appended unless the folder ends in one.
    void SetDir(const std::wstring& dir);
    std::wstring GetDir() const { return dir_; }
    // The next entry's name with its attribute bits (0x10 folder, 0x01 read-only, 0x20 archive); empty at the end.
    std::wstring GetNext(uint32_t& attributes);
    // The next entry that is not a folder; empty at the end.
    std::wstring GetNextFile();
    // The next folder with a backslash appended; empty at the end.
    std::wstring GetNextDir();
    bool Close();

private:
    std::wstring dir_;
    void* search_ = nullptr;
};

}  // namespace Vexalo
