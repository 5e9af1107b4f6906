#include "ReportFiles.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cerrno>
#include <cwchar>
#include <cwctype>

#include "GuiThread.h"
#include "Vexalo/CrashdeskConfigs.h"
#include "Vexalo/FPath.h"
#include "Vexalo/FString.h"
#include "Vexalo/TraceLog.h"
#include "private_profile/private_profile.h"
#include "privatefiles/private_files.h"

namespace {

std::string sysPath(std::wstring path) {
    for (wchar_t& c : path) {
        if (c == L'\\') c = L'/';
    }
    return Vexalo::FString::WideToUtf8(path);
}

int32_t fileType(const std::wstring& path) {
    std::wstring ext = Vexalo::FPath::GetExtension(path);
    for (wchar_t& c : ext) c = static_cast<wchar_t>(std::towlower(c));
    if (ext == L".jpeg" || ext == L".jpg") return 1;
    if (ext == L".cap") return 2;
    if (ext == L".dmp") return 3;
    return 0;
}

// Appends text to the buffer as far as it fits with its terminator.
void appendBounded(std::wstring& block, const std::wstring& text, size_t capacity) {
    if (capacity == 0) return;
    block += text;
    if (block.size() > capacity - 1) block.resize(capacity - 1);
}

bool isHex8(const std::wstring& name) {
    return name.size() == 8 && std::all_of(name.begin(), name.end(), [](wchar_t c) { return std::iswxdigit(c); });
}

}  // namespace

bool CReportFiles::AddFile(const std::wstring& path) {
    TraceScope scope("CReportFiles::AddFile", __FILE__, __LINE__);
    if (path.empty()) return false;
    ReportFile file;
    file.strName = path.size() > m_strBasePath.size() ? path.substr(m_strBasePath.size()) : std::wstring();
    file.nFileType = fileType(path);
    struct stat info;
    if (::stat(sysPath(path).c_str(), &info) == 0 && S_ISREG(info.st_mode)) file.nSize = info.st_size;
    m_vecFiles.push_back(file);
    return true;
}

bool CReportFiles::FindFileFormPath(const std::wstring& folder) {
    TraceScope scope("CReportFiles::FindFileFormPath", __FILE__, __LINE__);
    if (folder.empty()) return false;
    DIR* dir = ::opendir(sysPath(folder).c_str());
    if (!dir) return false;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::wstring entry = folder + Vexalo::FString::Utf8ToWide(name);
        struct stat info;
        if (::lstat(sysPath(entry).c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            FindFileFormPath(entry + L"/");
        } else {
            AddFile(entry);
        }
    }
    ::closedir(dir);
    return true;
}

void CReportFiles::DeleteUnselectedFile() {
    TraceScope scope("CReportFiles::DeleteUnselectedFile", __FILE__, __LINE__);
    for (const ReportFile& file : m_vecFiles) {
        if (file.bSend) continue;
        const std::wstring path = m_strBasePath + file.strName;
        if (!Vexalo::FFile::Delete(path)) {
            wchar_t line[520];
            if (std::swprintf(line, 520, L"delete file %ls failed. LastError: %d", path.c_str(), errno) < 0)
                line[0] = 0;
            WriteTraceLog(line, "CReportFiles::DeleteUnselectedFile", __FILE__, __LINE__);
        }
    }
}

bool GetModuleVersionText(const std::wstring& path, wchar_t* buffer, size_t capacity, ReportRecord* record) {
    if (!buffer || capacity == 0) return false;
    std::fill(buffer, buffer + capacity, L'\0');
    const std::wstring sidecar = path + L".version";
    struct stat info;
    if (::stat(sysPath(sidecar).c_str(), &info) != 0) return false;
    // The translations: sections named by language and code page, in file order.
    std::wstring names(32767, L'\0');
    const uint32_t n = GetPrivateProfileStringW(nullptr, nullptr, L"", names.data(), 32767, sidecar.c_str());
    std::vector<std::wstring> translations;
    for (size_t at = 0; at < n;) {
        const std::wstring name(names.c_str() + at);
        at += name.size() + 1;
        if (isHex8(name)) translations.push_back(name);
    }
    if (translations.empty()) return false;
    const struct {
        const wchar_t* label;
        const wchar_t* key;
        std::string ReportRecord::*field;
    } items[] = {
        {L"IDS_SOFTWARE_FILE_VERSION", L"FileVersion", &ReportRecord::FileVersion},
        {L"IDS_SOFTWARE_PRODUCT_NAME", L"ProductName", &ReportRecord::ProductName},
        {L"IDS_SOFTWARE_PRODUCT_VERSION", L"ProductVersion", &ReportRecord::ProductVersion},
        {L"IDS_SOFTWARE_COMPANY_NAME", L"CompanyName", &ReportRecord::CompanyName},
    };
    std::wstring block;
    for (const std::wstring& translation : translations) {
        for (const auto& item : items) {
            // A value that is absent reads as the default, which no value can equal.
            const wchar_t* absent = L"\x01absent";
            std::wstring value(1024, L'\0');
            const uint32_t got =
                GetPrivateProfileStringW(translation.c_str(), item.key, absent, value.data(), 1024, sidecar.c_str());
            value.resize(got);
            if (value == absent) continue;
            appendBounded(block, LoadLangText(item.label), capacity);
            appendBounded(block, value.empty() ? L"..." : value, capacity);
            if (record) record->*item.field = Vexalo::FString::WideToOem(value);
            appendBounded(block, L"\n", capacity);
        }
    }
    std::copy(block.begin(), block.end(), buffer);
    return true;
}

namespace {

void grabScreen(const QString& file) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QPixmap picture = screen->grabWindow(0);
    // A picture of the user's screen: the file is made private before Qt writes into it.
    if (!picture.isNull() && privatefiles::Reserve(file.toStdString())) picture.save(file, "JPEG");
}

}  // namespace

void SaveScreenPicture(const std::wstring& path) {
    auto* app = QCoreApplication::instance();
    if (!app || !qobject_cast<QGuiApplication*>(app)) return;
    const QString file = QString::fromStdWString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A picture taken on the GUI thread also makes it ready to take pictures for workers.
    PrepareGuiThread();
    RunOnGuiThread([&file] { grabScreen(file); });
}

void PrepareScreenPicture() { PrepareGuiThread(); }
