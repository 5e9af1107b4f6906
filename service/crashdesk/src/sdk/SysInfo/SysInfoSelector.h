#pragma once
// What a report gathers besides the crash files: copies of the configured files and folders, and the system
// information text written by the collectors.
#include <string>
#include <vector>

#include "ReportRecord.h"
#include "Vexalo/CrashdeskConfigs.h"

// Copies each entry of list: a relative entry (nothing expanded, no ":", not beginning with a separator) from
// base + entry to destination + entry; any other from its expanded path to destination + its last component.
// Copied files are cut to their last limit bytes from a line start (0: uncut). Always true.
bool CopyPathList(const std::vector<std::wstring>& list, const std::wstring& base, const std::wstring& destination,
                  long limit);
// Copies one folder (never the reporter's own base + "crashdesk_exception") or one file; false when refused or
// the copy fails.
bool CheckAndCopyDir(const std::wstring& source, const std::wstring& target, const std::wstring& base, long limit);
// True when the path (one trailing separator ignored) is a folder itself, not a link to one.
bool IsDirectory(const std::wstring& path);
// Copies the folder tree into target when target is an existing folder, else to target's name. Links are
// neither followed nor copied. True when everything was copied.
bool CopyFolder(const std::wstring& source, const std::wstring& target);
// Writes "system.txt" at path with the sections of the collectors switched on, in order: operating system,
// audio, display, browser, network. False when path is empty, settings is null or the file cannot be opened.
bool CollectInfo(const std::wstring& path, const CCrashdeskConfigs* settings, ReportRecord* record);
