// The language packs.
#include "commonutil/langresmanager/LangResManager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "brinx/base/base_func.h"
#include "brinx/base/base_memleak.h"
#include "commonutil/Singleton.h"
#include "commonutil/CommonFunc.h"
#include "commonutil/commonlog/CommonLog.h"
#include "privatefiles/private_files.h"

namespace {

// Only the ASCII digits pass, and an empty text is refused. LoadLangPack puts the code into a
// folder path, so a code such as "../1" has to fail here.
bool AllDigits(const std::wstring& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

// b and e close in from both ends as a half-open range; a text of blanks alone ends with b == e
// and gives an empty one.
std::wstring Trim(const std::wstring& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::iswspace(static_cast<wint_t>(s[b]))) ++b;
    while (e > b && std::iswspace(static_cast<wint_t>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// UTF-16LE up to the first NUL unit (an odd last byte is not part of it) as wide text.
std::wstring DecodeUtf16le(const std::string& bytes) {
    std::wstring out;
    size_t units = bytes.size() / 2;
    out.reserve(units);
    for (size_t i = 0; i < units; ++i) {
        // The low byte comes first: 41 00 gives 0x0041. Going through unsigned char keeps a byte
        // of 0x80 or more from being sign-extended into the other half.
        char16_t u = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                           (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
        if (u == 0) break;
        // A high surrogate takes the next unit only when there is one, so the read at 2 * i + 3
        // stays inside the bytes.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            char16_t v = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i + 2]) |
                                               (static_cast<unsigned char>(bytes[2 * i + 3]) << 8));
            if (v >= 0xDC00 && v <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. This needs a wchar_t
                // of 32 bits, as on Linux.
                out += static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
                ++i;
                continue;
            }
        }
        // Half a pair on its own becomes the replacement character and uses up one unit only, so
        // the text after it is still decoded.
        out += (u >= 0xD800 && u <= 0xDFFF) ? L'\uFFFD' : static_cast<wchar_t>(u);
    }
    return out;
}

std::wstring UserSettingsDir() {
    const brinx::String support = brinx::getApplicationSupportPath();
    return support.empty() ? std::wstring() : Utf8ToWString(support.str() + "/");
}

// The code of a code file: its first white-space-delimited word, all decimal digits; empty otherwise.
std::wstring ReadCodeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::wstring();
    std::string word;
    in >> word;
    std::wstring code;
    for (unsigned char c : word) code += static_cast<wchar_t>(c);  // each byte is one character
    // The code names a folder: anything but digits counts as no saved code.
    return AllDigits(code) ? code : std::wstring();
}

}  // namespace

LangResManager* LangResManager::Instance() {
    return LazySingleton<LangResManager>([] {
        return brinx::allocate_push_maybe(brinx::allocate_no_mlc<LangResManager>(__FILE__, __LINE__,
                                                                                 "LangResManager::Instance",
                                                                                 GetModuleDirW(), UserSettingsDir()),
                                          __FILE__, __LINE__, "LangResManager::Instance");
    });
}

// The old file's path is built from m_strModuleDir, as programDir has been moved from by then;
// this relies on m_strModuleDir being declared before it. An empty m_strCodeFile is the mark for
// "nothing is kept", which reading and writing both test.
LangResManager::LangResManager(std::wstring programDir, std::wstring settingsDir)
    : m_strModuleDir(std::move(programDir)),
      m_strCodeFile(settingsDir.empty() ? std::wstring() : settingsDir + L"language.txt"),
      m_strOldCodeFile(m_strModuleDir + L"language.txt") {}

std::wstring LangResManager::ReadLangCode() const {
    if (!m_strCodeFile.empty()) {
        const std::string own = WStringToLocal(m_strCodeFile);
        struct stat st;
        // The user's own file settles the matter once it exists: with unusable content the answer
        // is empty, and the old file is not asked.
        if (::stat(own.c_str(), &st) == 0) return ReadCodeFile(own);
    }
    // A choice kept beside the program by an earlier version counts while the user has none of their own, where
    // this user wrote it (the program folder was theirs): one another user left there is that user's choice.
    const std::string old = WStringToLocal(m_strOldCodeFile);
    struct stat st;
    // The failed stat is tested first, because st holds no owner to compare in that case.
    if (::stat(old.c_str(), &st) != 0 || st.st_uid != ::geteuid()) return std::wstring();
    return ReadCodeFile(old);
}

void LangResManager::WriteLangCode(const std::wstring& code) const {
    if (m_strCodeFile.empty()) return;
    const std::string path = WStringToLocal(m_strCodeFile);
    privatefiles::MakeFoldersOf(path);
    FILE* out = privatefiles::OpenStream(path.c_str(), "wb");
    if (out == nullptr) return;
    const std::string text = WStringToUtf8(code);
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
}

void LangResManager::AddPack(const std::string& bytes) {
    std::wstring text = DecodeUtf16le(bytes);
    // A byte-order mark at the start is the editor's, not part of the first key.
    if (!text.empty() && text[0] == L'\uFEFF') text.erase(0, 1);
    size_t start = 0;
    // The last line may lack a line break: end is then the text's size, start becomes one more,
    // and the loop ends.
    while (start <= text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        // Trimming also takes off the carriage return that a CR LF line end leaves behind.
        std::wstring line = Trim(text.substr(start, end - start));
        // The first "=" divides the line, so "A = b=c" gives the key "A" and the text "b=c". A
        // line without one is skipped.
        size_t eq = line.find(L'=');
        if (eq != std::wstring::npos) {
            std::wstring key = Trim(line.substr(0, eq));
            // emplace leaves a key that is already there alone, which is what lets the first pack
            // win. "=x" has no key and is dropped; "KEY=" stores an empty text.
            if (!key.empty()) m_mapStrings.emplace(key, Trim(line.substr(eq + 1)));
        }
        start = end + 1;
    }
}

bool LangResManager::LoadLangPack() {
    // Emptied before the checks, so a false result leaves no texts of the previous language
    // behind.
    m_mapStrings.clear();
    if (!AllDigits(m_strCurLangCode)) return false;
    std::filesystem::path dir(WStringToLocal(m_strModuleDir + L"language/" + m_strCurLangCode));
    std::vector<std::filesystem::path> packs;
    std::error_code ec;
    // With the error code a missing folder ends the loop instead of throwing. An error part way
    // stops the listing, and the packs found so far are still loaded.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ".llp") packs.push_back(it->path());
    }
    if (packs.empty()) return false;
    // A directory is listed in no fixed order. As the first text of a key stays, sorting makes
    // "a.llp" win over "b.llp" at each start.
    std::sort(packs.begin(), packs.end());
    for (const auto& p : packs) {
        std::ifstream in(p, std::ios::binary);
        // A pack that cannot be opened is passed over, and the result is still true.
        if (!in) continue;
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        AddPack(bytes);
    }
    return true;
}

std::wstring LangResManager::GetString(const std::wstring& key) const {
    auto it = m_mapStrings.find(key);
    return it == m_mapStrings.end() ? std::wstring() : it->second;
}

bool IsSupportedLangCode(const std::wstring& code) {
    // Compared as text, in the form std::to_wstring gives. Only the system's code goes through
    // this list; a saved code has to be digits and no more.
    static const wchar_t* const kCodes[] = {L"1033", L"1036", L"1046", L"2052", L"2070", L"3082", L"1028", L"1049"};
    return std::any_of(std::begin(kCodes), std::end(kCodes), [&](const wchar_t* c) { return code == c; });
}

void LoadLangCode(LangResManager& manager) {
    VK_TRACE("CVelkaroApp::LoadLangCode");
    std::wstring code = manager.ReadLangCode();
    if (code.empty()) {
        code = std::to_wstring(static_cast<unsigned>(ui::GetSystemDefaultLangID()));
        if (!IsSupportedLangCode(code)) code = L"1033";
        manager.WriteLangCode(code);
    }
    // Must be set before LoadLangPack, which takes the folder's name from it. If no pack is found
    // there, start-up goes on and GetString gives empty texts.
    manager.m_strCurLangCode = code;
    VK_LOG_INFO("CVelkaroApp::LoadLangCode", "language code " << brinx::iwstr(code));
    manager.LoadLangPack();
}
