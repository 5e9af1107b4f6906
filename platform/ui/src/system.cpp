// The program's own path, the system language and the "ANSI" code page.
#include "velkaro_ui/system.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unistd.h>

#include <iconv.h>

#include <QString>

namespace ui {

namespace {
std::mutex g_mutex;
std::wstring g_moduleOverride;
LANGID g_langOverride = 0;
std::string g_codePage;

// Locale names ("ll" or "ll_CC") to Windows language identifiers.
struct LocaleId {
    const char* name;
    LANGID id;
};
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
    if (!buffer || size == 0) return 0;
    std::wstring path;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        path = g_moduleOverride;
    }
    if (path.empty()) {
        char raw[PATH_MAX];
        ssize_t n = readlink("/proc/self/exe", raw, sizeof raw - 1);
        if (n <= 0) {
            buffer[0] = L'\0';
            return 0;
        }
        path = QString::fromUtf8(raw, static_cast<qsizetype>(n)).toStdWString();
    }
    if (path.size() >= size) {
        std::wmemcpy(buffer, path.data(), size - 1);
        buffer[size - 1] = L'\0';
        win32::SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::wmemcpy(buffer, path.data(), path.size());
    buffer[path.size()] = L'\0';
    return static_cast<DWORD>(path.size());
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
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) {
            locale = v;
            break;
        }
    }
    if (!locale) return 1033;
    std::string name(locale);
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

std::string GetAnsiCodePage() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_codePage.empty()) return g_codePage;
    }
    const char* env = std::getenv("VELKARO_ANSI_CODEPAGE");
    return env && *env ? std::string(env) : std::string("UTF-8");
}

void SetAnsiCodePage(const char* name) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_codePage = name ? name : "";
}

std::string WideToCodePage(UINT codePage, const std::wstring& text, bool* ok) {
    if (ok) *ok = true;
    std::string cp = codePage == CP_UTF8 ? std::string("UTF-8") : GetAnsiCodePage();
    iconv_t cd = iconv_open(cp.c_str(), "WCHAR_T");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        if (ok) *ok = false;
        return std::string();
    }
    std::string out;
    char buf[64];
    // One character at a time, so that one the code page lacks becomes '?' and the rest go on.
    for (wchar_t c : text) {
        char* in = reinterpret_cast<char*>(&c);
        size_t inLeft = sizeof c;
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        if (iconv(cd, &in, &inLeft, &dst, &dstLeft) == static_cast<size_t>(-1)) {
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            out += '?';
            continue;
        }
        out.append(buf, static_cast<size_t>(dst - buf));
    }
    char* dst = buf;
    size_t dstLeft = sizeof buf;
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);  // the shift back to the initial state, if any
    out.append(buf, static_cast<size_t>(dst - buf));
    iconv_close(cd);
    return out;
}

}  // namespace ui
