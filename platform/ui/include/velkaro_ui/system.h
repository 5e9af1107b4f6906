#pragma once
// System queries of the program: its own file, the system's language, the "ANSI" code page and the
// wide-to-narrow conversion through it.
#include <string>

#include "velkaro_ui/win_types.h"

namespace ui {

// Writes the running program's full path (null-terminated, cut to size - 1 characters when it does not
// fit) into buffer and returns the characters written without the terminator. A cut path returns size
// with last error ERROR_INSUFFICIENT_BUFFER. The path is /proc/self/exe unless SetModuleFileNameOverride
// set another. 0 for a null buffer or size 0. The module argument is ignored (one program module).
VELKARO_UI_API DWORD GetModuleFileNameW(HMODULE module, wchar_t* buffer, DWORD size);
// Makes GetModuleFileNameW answer path (a test lays out a program folder); null or "" undoes it.
VELKARO_UI_API void SetModuleFileNameOverride(const wchar_t* path);

// The Windows language identifier of the user's locale: LC_ALL, LC_MESSAGES or LANG ("zh_CN.UTF-8" gives
// 2052, "en_GB" 2057, ...); 1033 for "C", "POSIX", an unset or an unknown locale. SetSystemLangIdOverride
// sets a fixed answer (0 undoes it).
VELKARO_UI_API LANGID GetSystemDefaultLangID();
VELKARO_UI_API void SetSystemLangIdOverride(LANGID id);

// The "ANSI" code page: an iconv name, "UTF-8" unless the environment variable VELKARO_ANSI_CODEPAGE or
// SetAnsiCodePage names another ("GBK", "CP1252" ...). SetAnsiCodePage(null or "") goes back to that.
VELKARO_UI_API std::string GetAnsiCodePage();
VELKARO_UI_API void SetAnsiCodePage(const char* name);

// Converts wide text to the code page (CP_ACP: the "ANSI" code page; CP_UTF8). A character the code page
// cannot hold becomes '?'. Returns the bytes; an unknown code page name gives "" and sets ok to false.
VELKARO_UI_API std::string WideToCodePage(UINT codePage, const std::wstring& text, bool* ok = nullptr);

}  // namespace ui
