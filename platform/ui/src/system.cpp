// The program's own path, the system language and the "ANSI" code page.
#include "velkaro_ui/system.h"

#include <cstdlib>
#include <cwchar>
#include <mutex>


namespace ui {

namespace {
// Guards the three overrides below. It is not recursive, so the getters hold it just long enough
// to copy a value and release it before calling anything else.
std::mutex g_mutex;
// An empty path, like a 0 in the two numbers below, means no override is set.
std::wstring g_moduleOverride;
LANGID g_langOverride = 0;
unsigned g_codePage = 0;

// Locale names ("ll" or "ll_CC") to Windows language identifiers.
struct LocaleId {
    const char* name;
    LANGID id;
};
// Entries without a country serve the second pass of GetSystemDefaultLangID. Names are compared
// whole, so the order does not matter.
constexpr LocaleId kLocales[] = {
    {"zh_CN", 2052}, {"zh_SG", 4100}, {"zh_TW", 1028}, {"zh_HK", 3076}, {"zh", 2052},
    {"en_US", 1033}, {"en_GB", 2057}, {"en_AU", 3081}, {"en_CA", 4105}, {"en", 1033},
    {"fr_FR", 1036}, {"fr_CA", 3084}, {"fr_BE", 2060}, {"fr_CH", 4108}, {"fr", 1036},
    {"pt_BR", 1046}, {"pt_PT", 2070}, {"pt", 2070},
    {"es_ES", 3082}, {"es_MX", 2058}, {"es", 3082},
    {"ru_RU", 1049}, {"ru", 1049},
    {"de_DE", 1031}, {"de", 1031}, {"it_IT", 1040}, {"it", 1040}, {"ja_JP", 1041}, {"ja", 1041},
    {"ko_KR", 1042}, {"ko", 1042},
};
}  // namespace

DWORD GetModuleFileNameW(HMODULE, wchar_t* buffer, DWORD size) {
    std::wstring path;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        path = g_moduleOverride;
    }
    if (path.empty()) return win32::GetModuleFileNameW(nullptr, buffer, size);
    if (!buffer || size == 0) {
        win32::SetLastError(win32::ERROR_INVALID_PARAMETER);
        return 0;
    }
    // One place is kept for the terminator. A 10-character path in a buffer of 5 copies 4
    // characters and returns 4, so truncation shows in the last error and not in the count.
    size_t copied = path.size() < size ? path.size() : size - 1;
    std::wmemcpy(buffer, path.data(), copied);
    buffer[copied] = L'\0';
    if (copied < path.size()) win32::SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return static_cast<DWORD>(copied);
}

void SetModuleFileNameOverride(const wchar_t* path) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_moduleOverride = path ? path : L"";
}

LANGID GetSystemDefaultLangID() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_langOverride) return g_langOverride;
    }
    const char* locale = nullptr;
    // The first variable that is set and not empty wins, in the order POSIX gives them.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) {
            locale = v;
            break;
        }
    }
    if (!locale) return 1033;
    std::string name(locale);
    // "de_AT.UTF-8" is cut to "de_AT", which has no entry, so the second pass finds "de" and
    // answers 1031. "C" matches nothing and ends as 1033.
    name = name.substr(0, name.find_first_of(".@"));
    for (const auto& l : kLocales) {
        if (name == l.name) return l.id;
    }
    std::string lang = name.substr(0, name.find('_'));
    for (const auto& l : kLocales) {
        if (lang == l.name) return l.id;
    }
    return 1033;
}

void SetSystemLangIdOverride(LANGID id) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_langOverride = id;
}

unsigned GetAnsiCodePage() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_codePage) return g_codePage;
    }
    const char* env = std::getenv("VELKARO_ANSI_CODEPAGE");
    // A value that does not start with a number parses as 0 and falls back to UTF-8, as an unset
    // variable does.
    unsigned long n = env && *env ? std::strtoul(env, nullptr, 10) : 0;
    return n ? static_cast<unsigned>(n) : CP_UTF8;
}

void SetAnsiCodePage(unsigned codePage) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_codePage = codePage;
}

// Converts in two passes: the first asks for the length, the second fills the string. Empty text
// is a success and returns early, since a length of 0 from the first pass is taken as failure.
// CP_ACP is replaced by the code page chosen here, so the override applies to it.
std::string WideToCodePage(UINT codePage, const std::wstring& text, bool* ok) {
    if (ok) *ok = true;
    if (text.empty()) return std::string();
    unsigned page = codePage == CP_ACP ? GetAnsiCodePage() : codePage;
    int count = static_cast<int>(text.size());
    int n = win32::WideCharToMultiByte(page, 0, text.data(), count, nullptr, 0, nullptr, nullptr);
    if (n <= 0) {
        if (ok) *ok = false;
        return std::string();
    }
    std::string out(static_cast<size_t>(n), '\0');
    n = win32::WideCharToMultiByte(page, 0, text.data(), count, out.data(), n, nullptr, nullptr);
    out.resize(static_cast<size_t>(n > 0 ? n : 0));
    return out;
}

}  // namespace ui
