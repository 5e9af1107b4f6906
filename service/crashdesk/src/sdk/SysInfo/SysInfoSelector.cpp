#include "SysInfoSelector.h"

#include <sys/stat.h>

#include <cerrno>
#include <cwchar>
#include <filesystem>

#include "SysInfo.h"
#include "Vexalo/FPath.h"
#include "Vexalo/FString.h"
#include "Vexalo/TraceLog.h"
#include "zipfunction.h"
#include "privatefiles/private_files.h"

namespace fs = std::filesystem;

namespace {

std::string sysPath(std::wstring path) {
    for (wchar_t& c : path) {
        if (c == L'\\') c = L'/';
    }
    return Vexalo::FString::WideToUtf8(path);
}

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

std::wstring withoutTrailingSeparator(std::wstring path) {
    if (!path.empty() && isSeparator(path.back())) path.pop_back();
    return path;
}

// Copies a tree below source into target (made), links left out; false when anything could not be copied.
bool copyTree(const fs::path& source, const fs::path& target) {
    if (!privatefiles::MakeFolders(target.string())) return false;
    std::error_code ec;
    bool ok = true;
    for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::file_status status = it->symlink_status(ec);
        if (ec) return false;
        const fs::path to = target / it->path().filename();
        if (fs::is_directory(status)) {
            ok = copyTree(it->path(), to) && ok;
        } else if (fs::is_regular_file(status)) {
            ok = privatefiles::CopyFile(it->path().string(), to.string()) && ok;
        }
    }
    return ok && !ec;
}

}  // namespace

bool IsDirectory(const std::wstring& path) {
    struct stat info;
    return ::lstat(sysPath(withoutTrailingSeparator(path)).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool CopyFolder(const std::wstring& source, const std::wstring& target) {
    const fs::path from(sysPath(withoutTrailingSeparator(source)));
    fs::path to(sysPath(target));
    if (from.empty() || to.empty()) return false;
    std::error_code ec;
    // Into an existing folder, else to the target's own name.
    if (fs::is_directory(fs::symlink_status(to, ec))) to /= from.filename();
    return copyTree(from, to);
}

bool CheckAndCopyDir(const std::wstring& source, const std::wstring& target, const std::wstring& base, long limit) {
    const char* op = "CheckAndCopyDir";
    if (IsDirectory(source)) {
        WriteTraceLog(L"copy folder", op, __FILE__, __LINE__);
        // The reporter's own working folder, in either form and with either separator, is never copied.
        const std::string own = sysPath(base + L"crashdesk_exception");
        const std::string src = sysPath(source);
        if (src == own || src == own + "/") {
            WriteTraceLog(source.c_str(), op, __FILE__, __LINE__);
            WriteTraceLog(L"Configured source directory: crashdesk_exception, not copied.", op, __FILE__, __LINE__);
            return false;
        }
        if (!CopyFolder(source, target)) {
            WriteTraceLog(L"Folder copy failed, the source directory is:", op, __FILE__, __LINE__);
            WriteTraceLog(source.c_str(), op, __FILE__, __LINE__);
            return false;
        }
        WriteTraceLog(L"Folder, copy successful, the source directory is:", op, __FILE__, __LINE__);
        WriteTraceLog(source.c_str(), op, __FILE__, __LINE__);
        return true;
    }
    WriteTraceLog(L"CopyFile", op, __FILE__, __LINE__);
    if (!privatefiles::CopyFile(sysPath(source), sysPath(target))) {
        CrashdeskTraceFormat(op, __FILE__, __LINE__, L"Copy the file failed. File name is:%ls, LastError:%d",
                             source.c_str(), errno);
        return false;
    }
    if (limit > 0 && !TruncateFrontPartOfFile(target, limit))
        WriteTraceLog(L"TruncateFrontPartOfFile failed!", op, __FILE__, __LINE__);
    return true;
}

bool CopyPathList(const std::vector<std::wstring>& list, const std::wstring& base, const std::wstring& destination,
                  long limit) {
    for (const std::wstring& entry : list) {
        if (entry.empty()) continue;
        std::wstring expanded = entry;
        ExpandPath(expanded);
        std::wstring source, target;
        // A separator in front is this system's form of an absolute path, as a drive colon is elsewhere.
        if (expanded == entry && entry.find(L':') == std::wstring::npos && !isSeparator(entry.front())) {
            source = base + entry;
            target = destination + entry;
        } else {
            source = expanded;
            target = destination + Vexalo::FPath::GetFileName(expanded);
        }
        CreateDirectoriesA(Vexalo::FString::WideToOem(target).c_str());
        CheckAndCopyDir(source, target, base, limit);
    }
    return true;
}

bool CollectInfo(const std::wstring& path, const CCrashdeskConfigs* settings, ReportRecord* record) {
    if (path.empty() || !settings) return false;
    SysInfoStream stream;
    if (!stream.Open(path)) {
        CrashdeskTraceFormat("CollectInfo", __FILE__, __LINE__, L"open file: %ls failed. LastError: %d", path.c_str(),
                             errno);
        return false;
    }
    const SysInfoCollectors collectors = GetSysInfoCollectors();
    auto run = [&](bool on, const char* name, const std::function<std::unique_ptr<CSysInfo>()>& make) {
        if (!on) return;
        std::unique_ptr<CSysInfo> collector = make ? make() : nullptr;
        if (!collector) {
            CrashdeskTraceFormat("CollectInfo", __FILE__, __LINE__, L"%s collector not available", name);
            return;
        }
        collector->GetInformation(&stream, record);
    };
    const bool summary = settings->GetSysTypeSwitch();
    run(settings->GetOsSwitch(), "operating system",
        [&]() -> std::unique_ptr<CSysInfo> { return collectors.os ? collectors.os(summary) : nullptr; });
    run(settings->GetAudioSwitch(), "audio", collectors.audio);
    run(settings->GetVideoSwitch(), "display", collectors.video);
    run(settings->GetIeInfoSwitch(), "browser", collectors.browser);
    run(settings->GetNetworkSwitch(), "network", collectors.network);
    stream.Close();
    return true;
}
