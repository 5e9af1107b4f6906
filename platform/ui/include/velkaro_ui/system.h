#pragma once
// System queries of the program: its own file, the system's language, the "ANSI" code page and the
// wide-to-narrow conversion through it.
#include <string>

#include "velkaro_ui/win_types.h"

namespace ui {

// The Win32 layer's GetModuleFileNameW (the running program's path, cut to size - 1 characters with last
// error ERROR_INSUFFICIENT_BUFFER, 0 for a null buffer or size 0), answering the path set by
// SetModuleFileNameOverride instead when there is one. The module argument is ignored (one program module).
VELKARO_UI_API DWORD GetModuleFileNameW(HMODULE module, wchar_t* buffer, DWORD size);
// Makes GetModuleFileNameW answer path (a test lays out a program folder); null or "" undoes it.
VELKARO_UI_API void SetModuleFileNameOverride(const wchar_t* path);

// The Windows language identifier of the user's locale: LC_ALL, LC_MESSAGES or LANG ("zh_CN.UTF-8" gives
// 2052, "en_GB" 2057, ...); 1033 for "C", "POSIX", an unset or an unknown locale. SetSystemLangIdOverride
// sets a fixed answer (0 undoes it).
VELKARO_UI_API LANGID GetSystemDefaultLangID();
VELKARO_UI_API void SetSystemLangIdOverride(LANGID id);

// The "ANSI" code page: a Windows code page number (936, 1252 ...; see the Win32 layer), 65001 (UTF-8)
// unless the environment variable VELKARO_ANSI_CODEPAGE or SetAnsiCodePage names another.
// SetAnsiCodePage(0) goes back to that.
VELKARO_UI_API unsigned GetAnsiCodePage();
VELKARO_UI_API void SetAnsiCodePage(unsigned codePage);

// Converts wide text to the code page (CP_ACP: the "ANSI" code page above) through the Win32 layer. A
// character the code page cannot hold becomes '?'. Returns the bytes; an unknown code page gives "" and
// sets ok to false.
VELKARO_UI_API std::string WideToCodePage(UINT codePage, const std::wstring& text, bool* ok = nullptr);

}  // namespace ui
