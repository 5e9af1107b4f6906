#pragma once
// The program folder, the image folder and the text conversions every part of the program uses.
#include <cstdint>
#include <string>

#include "VelkaroUi.h"

// The program's folder ending in '/', fixed at the first call for the rest of the run.
const CString& GetModuleDir();
// The same folder as a wide standard string.
const std::wstring& GetModuleDirW();
// A new string: GetModuleDir followed by "Image/".
std::wstring GetImageDir();
// True when the file system gives a status for the path.
bool FileExists(const std::wstring& path);
// The file's creation time in seconds since 1970 (davo::util::PathFileUtil::CreationTime, the service
// component's, which its crash-log collection reads too).
bool FileCreationTime(const std::string& path, int64_t& seconds);

// Conversions; empty gives empty. "Local" is the local code page (UTF-8 here), "Ansi" the configurable
// "ANSI" code page (ui::GetAnsiCodePage), in which a character it lacks becomes '?'.
std::wstring Utf8ToWString(const std::string& text);
CString Utf8ToCString(const std::string& text);
std::string WStringToUtf8(const std::wstring& text);
std::string WStringToLocal(const std::wstring& text);
std::wstring StringToWString(const std::string& text);
std::string WStringToAnsi(const std::wstring& text);

// Replaces every occurrence of from by to in one pass (the scan goes on after each inserted text); an
// empty from changes nothing.
void ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to);
// Whether a connect input is an address: it holds "." or ":"; any other is a projection code or a connect code.
bool IsAddressInput(const std::string& input);
bool IsAddressInput(const std::wstring& input);

// Overwrites the characters of a text that held a password, key or code, then empties it.
void WipeSecret(std::string& text);
void WipeSecret(std::wstring& text);
void WipeSecret(CString& text);
