/*
 * Loads the crash reporter's settings from an INI file and holds the language state used for its
 * texts. Load reads lists, switches, limits and paths through the private profile calls, puts
 * defaults in place of missing numbers, and runs the report path and the CA file through
 * ExpandPath. The language code, the zip name and the language file path live in one object behind
 * a mutex, and the accessors copy values in or out under its lock. LoadLangText copies language
 * and file from that state, then reads the text with the lock released.
 */
#include "Vexalo/CrashdeskConfigs.h"

#include <cstdlib>
#include <mutex>

#include "Vexalo/FPath.h"
#include "Vexalo/FString.h"
#include "Vexalo/ReporterThread.h"
#include "private_profile/private_profile.h"

namespace {

// The largest section the profile calls hand over.
constexpr uint32_t kSectionChars = 32767;

std::wstring readString(const wchar_t* section, const wchar_t* key, uint32_t size, const std::wstring& file) {
    // The buffer includes room for the terminator, so a value is cut to size - 1 characters: 1023
    // for a size of 1024. A missing key and an empty value both give an empty string.
    std::wstring buf(size, L'\0');
    const uint32_t n = GetPrivateProfileStringW(section, key, L"", buf.data(), size, file.c_str());
    buf.resize(n);
    return buf;
}

int32_t readInt(const wchar_t* section, const wchar_t* key, int def, const std::wstring& file) {
    return static_cast<int32_t>(GetPrivateProfileIntW(section, key, def, file.c_str()));
}

// Values of the section's lines, in file order; the key before the first "=" is dropped, so keys may repeat.
std::vector<std::wstring> readList(const wchar_t* section, const std::wstring& file) {
    std::vector<std::wstring> out;
    std::wstring buf(kSectionChars, L'\0');
    const uint32_t n = GetPrivateProfileSectionW(section, buf.data(), kSectionChars, file.c_str());
    size_t pos = 0;
    while (pos < n) {
        // The section arrives as strings that each end in a null character, and the constructor
        // stops at the next one. For "1=a" and "2=b", pos goes from 0 to 4 to 8.
        const std::wstring line(buf.c_str() + pos);
        pos += line.size() + 1;
        const size_t eq = line.find(L'=');
        // A line without "=" is left out, while "1=" adds an empty value. Only the first "="
        // separates: "1=a=b" gives "a=b".
        if (eq != std::wstring::npos) out.push_back(line.substr(eq + 1));
    }
    return out;
}

// Language code, report name prefix and language file path are shared by the main thread and report workers.
struct LangState {
    Vexalo::ReporterMutex mutex;
    std::wstring language = L"en";
    std::wstring zipName;
    std::wstring langFile;
};

LangState& langState() {
    // Built on the first call, which C++ makes safe between threads, so it does not depend on the
    // order in which other static objects are initialized.
    static LangState state;
    return state;
}

}  // namespace

bool CCrashdeskConfigs::Load(const std::wstring& path) {
    m_strConfigPath = path.empty() ? Vexalo::FPath::GetModuleDir() + L"crashdesk_config.ini" : path;
    const std::wstring& f = m_strConfigPath;
    m_servers = readList(L"SERVER", f);
    m_logPaths = readList(L"LOGPATH", f);
    m_configPaths = readList(L"CONFIGPATH", f);
    m_dumpLogPaths = readList(L"DUMPLOGPATH", f);
    m_dumpConfigPaths = readList(L"DUMPCONFIGPATH", f);
    m_fatalCallLogPaths = readList(L"FATALCALLLOGPATH", f);
    m_fatalOtherLogPaths = readList(L"FATALOTHERLOGPATH", f);

    const struct {
        const wchar_t* section;
        const wchar_t* key;
        uint8_t* flag;
    } switches[] = {
        {L"LOGSWITCH", L"getlog", &m_bGetLog},         {L"CONFIGSWITCH", L"getconfig", &m_bGetConfig},
        {L"SYSINFOSWITCH", L"os", &m_bOs},             {L"SYSINFOSWITCH", L"systype", &m_bSysType},
        {L"SYSINFOSWITCH", L"audio", &m_bAudio},       {L"SYSINFOSWITCH", L"video", &m_bVideo},
        {L"SYSINFOSWITCH", L"ieinfo", &m_bIeInfo},     {L"SYSINFOSWITCH", L"network", &m_bNetwork},
        {L"SYSINFOSWITCH", L"software", &m_bSoftware}, {L"SCREENCAPSWITCH", L"screen", &m_bScreen},
        {L"OTHERSWITCH", L"funlog", &m_bFunLog},       {L"OTHERSWITCH", L"tracelog", &m_bTraceLog},
        {L"OTHERSWITCH", L"heartbeat", &m_bHeartBeat},
    };
    // Any value other than 0 switches a flag on; a missing key leaves it off.
    for (const auto& s : switches) *s.flag = readInt(s.section, s.key, 0, f) != 0 ? 1 : 0;
    // System type information is wanted unless switched off.
    m_bSysType = readInt(L"SYSINFOSWITCH", L"systype", 1, f) != 0 ? 1 : 0;

    m_manualCount = readInt(L"OTHER", L"manualcount", 1, f);
    if (m_manualCount < 1) m_manualCount = 1;
    m_sendCount = readInt(L"OTHER", L"sendcount", 20, f);
    // Zero is a valid limit and stays; only a negative number falls back to 20. The same goes for
    // localcount below.
    if (m_sendCount < 0) m_sendCount = 20;
    m_localCount = readInt(L"OTHER", L"localcount", 20, f);
    if (m_localCount < 0) m_localCount = 20;
    m_logSize = readInt(L"OTHER", L"logsize", 100, f);
    if (m_logSize < 1) m_logSize = 102400;

    m_strReportPath = readString(L"CRASHDESKREPORTPATH", L"crashdeskreportpath", 1024, f);
    if (!m_strReportPath.empty()) ExpandPath(m_strReportPath);
    m_strEMailStyle = readString(L"OTHER", L"EMailStyle", 260, f);
    m_strCaFile = readString(L"OTHER", L"cafile", 1024, f);
    if (!m_strCaFile.empty()) ExpandPath(m_strCaFile);
    // A missing file is not reported: the lists are then empty and the numbers have their
    // defaults.
    return true;
}

std::wstring GetLanguage() {
    LangState& s = langState();
    Vexalo::ReporterMutexLock lock(&s.mutex);
    // The returned copy is made before the lock is released, so the caller holds no reference into
    // the shared state.
    return s.language;
}

void SetLanguage(const wchar_t* language) {
    if (language == nullptr) return;
    LangState& s = langState();
    Vexalo::ReporterMutexLock lock(&s.mutex);
    s.language = language;
}

std::wstring GetZipName() {
    LangState& s = langState();
    Vexalo::ReporterMutexLock lock(&s.mutex);
    return s.zipName;
}

void SetZipName(const wchar_t* name) {
    if (name == nullptr) return;
    LangState& s = langState();
    Vexalo::ReporterMutexLock lock(&s.mutex);
    s.zipName = name;
}

void SetLangFilePath(const std::wstring& path) {
    LangState& s = langState();
    Vexalo::ReporterMutexLock lock(&s.mutex);
    s.langFile = path;
}

// On false, text keeps what it held, so a caller can put a default there beforehand.
bool ReadLangString(const wchar_t* section, const wchar_t* key, std::wstring& text, const std::wstring& file) {
    if (section == nullptr || key == nullptr) return false;
    const std::wstring value = readString(section, key, 1024, file);
    if (value.empty()) return false;
    text = value;
    return true;
}

std::wstring LoadLangText(const wchar_t* key) {
    if (key == nullptr) return std::wstring();
    std::wstring language, file;
    {
        LangState& s = langState();
        Vexalo::ReporterMutexLock lock(&s.mutex);
        // The default path is filled in at first use and then kept; setting an empty path brings
        // it back at the next call.
        if (s.langFile.empty()) s.langFile = Vexalo::FPath::GetModuleDir() + L"crashdesk_lang.ini";
        language = s.language;
        file = s.langFile;
    }
    std::wstring text;
    // Reads the file outside the lock, so other threads do not wait for the disk. A missing text
    // comes back as an empty string.
    ReadLangString(language.c_str(), key, text, file);
    return text;
}

void ReplaceAll(std::wstring& text, const std::wstring& what, const std::wstring& with) {
    // An empty search text would be found at every position, and the loop would not end.
    if (what.empty()) return;
    size_t pos = 0;
    while ((pos = text.find(what, pos)) != std::wstring::npos) {
        text.replace(pos, what.size(), with);
        // Goes on behind the inserted text, so replacing "a" with "aa" ends instead of finding its
        // own result again.
        pos += with.size();
    }
}

void ExpandAppData(std::wstring& text) {
    std::string dir;
    // XDG_CONFIG_HOME comes first if set and not empty, then HOME with "/.config" added:
    // HOME=/home/u gives /home/u/.config. With neither, the text stays as it is.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] != 0) {
        dir = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != 0) {
        dir = std::string(home) + "/.config";
    } else {
        return;
    }
    ReplaceAll(text, L"%appdata%", Vexalo::FString::Utf8ToWide(dir));
}

void ExpandPath(std::wstring& text) {
    // Has to run first: the loop below would look up appdata as an ordinary environment variable.
    ExpandAppData(text);
    std::wstring out;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t open = text.find(L'%', pos);
        const size_t close = open == std::wstring::npos ? std::wstring::npos : text.find(L'%', open + 1);
        if (close == std::wstring::npos) {
            out += text.substr(pos);
            break;
        }
        out += text.substr(pos, open - pos);
        const std::wstring name = text.substr(open + 1, close - open - 1);
        // "%%" has an empty name and counts as unknown. With HOME=/u, "100%%HOME%/x" first copies
        // "100" and the first "%", then takes the second as the start of %HOME%, giving
        // "100%/u/x".
        const char* value = name.empty() ? nullptr : std::getenv(Vexalo::FString::WideToUtf8(name).c_str());
        if (value != nullptr) {
            out += Vexalo::FString::Utf8ToWide(value);
            pos = close + 1;
        } else {
            // An unknown name stays as written; its closing "%" may open the next name.
            out += text.substr(open, close - open);
            pos = close;
        }
    }
    // A longer result is dropped, and text then keeps the form that ExpandAppData left.
    if (out.size() <= 259) text = out;
}
