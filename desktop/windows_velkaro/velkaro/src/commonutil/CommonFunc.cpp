// The program folder, the image folder and the text conversions.
#include "commonutil/CommonFunc.h"

#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#include "brinx/base/base_type_string.h"
#include "commonutil/Constants.h"
#include "davocommon/PathFileUtil.h"

// Finds the program's folder once and builds paths from it, converts text between wide and byte
// strings, and offers small helpers for connect inputs, replacing and wiping. The file check and
// the wide address check go through the conversions here.
const CString& GetModuleDir() {
    // Linux paths may be far longer than Windows' 260 characters: a cut path would give a wrong folder.
    static const CString dir = [] {
        std::wstring buf(PATH_MAX + 1, L'\0');
        DWORD n = ui::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        buf.resize(n);
        // The slash is kept: "/opt/app/run" gives "/opt/app/". A path without a slash gives an
        // empty folder.
        size_t slash = buf.rfind(L'/');
        return CString(slash == std::wstring::npos ? std::wstring() : buf.substr(0, slash + 1));
    }();
    return dir;
}

const std::wstring& GetModuleDirW() {
    static const std::wstring dir = GetModuleDir().str();
    return dir;
}

std::wstring GetImageDir() { return GetModuleDirW() + L"Image/"; }

bool FileExists(const std::wstring& path) {
    struct stat st;
    // A folder counts as existing too, since only the success of stat matters.
    return !path.empty() && stat(WStringToLocal(path).c_str(), &st) == 0;
}

bool FileCreationTime(const std::string& path, int64_t& seconds) {
    return davo::util::PathFileUtil::CreationTime(path, seconds);
}

std::wstring Utf8ToWString(const std::string& text) {
    std::wstring out;
    // Passes the length along, whereas the conversions below hand over c_str() and so end at the
    // first null character.
    if (!text.empty()) brinx::utf8ToWstring(brinx::istr(text.data(), text.size()), out);
    return out;
}

CString Utf8ToCString(const std::string& text) { return CString(Utf8ToWString(text)); }

std::string WStringToUtf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    brinx::AutoPtr<char> p = brinx::to_utf8str(text.c_str());
    // A failed conversion gives an empty string, which the caller can't tell from empty input.
    return p ? std::string(p.get()) : std::string();
}

std::string WStringToLocal(const std::wstring& text) {
    if (text.empty()) return std::string();
    brinx::AutoPtr<char> p = brinx::to_str(text.c_str());
    return p ? std::string(p.get()) : std::string();
}

std::wstring StringToWString(const std::string& text) {
    if (text.empty()) return std::wstring();
    brinx::AutoPtr<wchar_t> p = brinx::to_wstr(text.c_str());
    return p ? std::wstring(p.get()) : std::wstring();
}

std::string WStringToAnsi(const std::wstring& text) {
    if (text.empty()) return std::string();
    return ui::WideToCodePage(ui::CP_ACP, text);
}

bool IsAddressInput(const std::string& input) {
    return input.find(ADDRESS_MARK_DOT) != std::string::npos || input.find(ADDRESS_MARK_COLON) != std::string::npos;
}

bool IsAddressInput(const std::wstring& input) { return IsAddressInput(WStringToUtf8(input)); }

void ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to) {
    // An empty search text is found at every position, so the loop would never end.
    if (from.empty()) return;
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::wstring::npos) {
        text.replace(pos, from.size(), to);
        // Skipping the inserted text keeps the loop finite when it contains the search text: "a"
        // to "aa" turns "aba" into "aabaa".
        pos += to.size();
    }
}

void WipeSecret(std::string& text) {
    // explicit_bzero is used because a plain memset before clear() could be optimized away.
    if (!text.empty()) explicit_bzero(text.data(), text.size());
    text.clear();
}

void WipeSecret(std::wstring& text) {
    // The size is in bytes, so the character count is multiplied by the width of wchar_t.
    if (!text.empty()) explicit_bzero(text.data(), text.size() * sizeof(wchar_t));
    text.clear();
}

void WipeSecret(CString& text) {
    // The text's own buffer: CString hands out only a const view of its characters.
    if (!text.IsEmpty()) {
        explicit_bzero(const_cast<wchar_t*>(text.GetString()), static_cast<size_t>(text.GetLength()) * sizeof(wchar_t));
    }
    text.Empty();
}
