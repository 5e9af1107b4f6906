#pragma once
// The files of a report's collection folder, each with a send flag the user may clear, and the deletion of the
// cleared ones before the folder is packed; the main program's version block; the screen picture.
#include <cstdint>
#include <string>
#include <vector>

#include "ReportRecord.h"

struct ReportFile {
    // The path below the base folder, beginning with its separator.
    std::wstring strName;
    // 1 ".jpg"/".jpeg", 2 ".cap", 3 ".dmp", 0 any other (extension compared in lower case).
    int32_t nFileType = 0;
    bool bSend = true;
    // Size in bytes when added; 0 when the file could not be opened.
    int64_t nSize = 0;
};

class CReportFiles {
public:
    // basePath: the collection folder, without a trailing separator.
    explicit CReportFiles(const std::wstring& basePath) : m_strBasePath(basePath) {}

    // Adds a file below the base folder; false for an empty path.
    bool AddFile(const std::wstring& path);
    // Adds every file below folder (which ends with a separator), sub-folders walked as they are met; false when
    // folder is empty or cannot be listed.
    bool FindFileFormPath(const std::wstring& folder);
    // Deletes the files whose send flag is clear; the list stays as it is.
    void DeleteUnselectedFile();

    std::vector<ReportFile>& Files() { return m_vecFiles; }
    const std::wstring& BasePath() const { return m_strBasePath; }

private:
    std::vector<ReportFile> m_vecFiles;
    std::wstring m_strBasePath;
};

// The version block of a program: its sidecar "<program>.version" (an INI file; ELF programs carry no version
// resource), whose sections named by eight hex digits (language and code page, in file order) hold the values
// FileVersion, ProductName, ProductVersion and CompanyName. For each section and value found: the language text
// of its label, the value ("..." when empty), "\n", and the value copied into the record. The block is cut to
// capacity - 1 characters. False (record untouched, buffer empty) without a buffer, a capacity or a sidecar
// with such a section.
bool GetModuleVersionText(const std::wstring& path, wchar_t* buffer, size_t capacity, ReportRecord* record);
// Saves the primary screen as a JPEG file at path; nothing when there is no screen or the picture cannot be made.
// Runs on the GUI thread: a call from another thread waits for it, and needs PrepareScreenPicture to have run on
// the GUI thread before (else no picture is taken).
void SaveScreenPicture(const std::wstring& path);
// Makes the GUI thread ready to take pictures for other threads; call it on the GUI thread (the controller does at
// start). Does nothing elsewhere.
void PrepareScreenPicture();
