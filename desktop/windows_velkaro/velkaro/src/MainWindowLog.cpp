// Log collection: the crash reporter writes a report archive (the system's description) with its description file
// into its local folder in the user's data folder; the packing thread waits for the one made after the request and
// packs it with the program's logs into an archive named after the start time in that data folder, which it shows
// and names.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <thread>

#include "MainWindowDlg.h"
#include "Velkaro.h"
#include "brinx/base/base_func.h"
#include "commonutil/CommonFunc.h"
#include "commonutil/commonlog/CommonLog.h"
#include "commonutil/langresmanager/LangResManager.h"
#include "crashdesk_plugin/crashdesk_plugin.h"
#include "privatefiles/private_files.h"
#include "velkaro_ui/filemanager.h"
#include "zip.h"

namespace fs = std::filesystem;

namespace {

constexpr auto kPackTimeout = std::chrono::seconds(300);
// The search sleeps between passes, so a wait of minutes does not keep a processor busy.
constexpr auto kPassPause = std::chrono::milliseconds(500);

// "Velkaro_Log_" + the start time as local time + ".zip".
std::string CollectedName(int64_t startTime) {
    std::tm local{};
    const time_t start = static_cast<time_t>(startTime);
    localtime_r(&start, &local);
    char stamp[128] = {};
    std::strftime(stamp, sizeof(stamp), "%Y-%m-%d %H-%M-%S", &local);
    return std::string("Velkaro_Log_") + stamp + ".zip";
}

// Adds every file below folder to the archive as prefix + its path below folder; false when an add failed. A
// missing folder adds nothing.
bool AddTree(ZipHandle* zip, const fs::path& folder, const std::string& prefix) {
    std::error_code ec;
    bool ok = true;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
        const std::string stored = prefix + fs::relative(it->path(), folder, ec).generic_string();
        ok = ZipAddFile(zip, stored.c_str(), it->path().c_str()) == ZR_OK && ok;
    }
    return ok;
}

// Packs the program's logs (its own, the service component's and the projection client's, all in the user's data
// folder) and the reporter's report into a new archive at path; false, nothing left there, on failure.
bool PackLogs(const std::string& path, const std::string& report, const std::string& description) {
    ZipHandle* zip = ZipCreate(path.c_str());
    if (zip == nullptr) return false;
    bool ok = CommonLog::LogRoot().empty() || AddTree(zip, CommonLog::LogRoot() + "log", "log/");
    ok = ZipAddFile(zip, ("report/" + fs::path(report).filename().string()).c_str(), report.c_str()) == ZR_OK && ok;
    ok = ZipAddFile(zip, ("report/" + fs::path(description).filename().string()).c_str(), description.c_str()) ==
             ZR_OK &&
         ok;
    ok = ZipClose(zip) == ZR_OK && ok;
    if (!ok) ::unlink(path.c_str());
    return ok;
}

}  // namespace

std::string CMainWindowDlg::LogArchiveFolder() {
    const brinx::String support = brinx::getApplicationSupportPath();
    return support.empty() ? std::string() : support.str() + "/";
}

void CMainWindowDlg::OnClickLogCollect() {
    VK_LOG_INFO("CMainWindowDlg::OnClickLogCollect",
                "OnClickLogCollect: IsPackingLog=[" << (IsPackingLog.load() ? 1 : 0) << "]");
    ICrashdeskPlugin* plugin = theApp.m_pCrashdeskPlugin;
    if (IsPackingLog.load() || plugin == nullptr) return;
    // Read before the request: an archive the reporter writes at once, while the wait window is still being
    // made, is already this collection's, even when the clock has passed into the next second meanwhile.
    const int64_t startTime = m_packLogStartClock ? m_packLogStartClock() : static_cast<int64_t>(std::time(nullptr));
    plugin->SetLanguage(LangResManager::Instance()->m_strCurLangCode == L"2052" ? L"zh_CN" : L"en");
    plugin->PrepareLogReport();
    plugin->RequestReport();

    if (m_warningDlg.GetSafeHwnd()) m_warningDlg.DestroyWindow();
    m_warningDlg.SetTipContent(LangText(L"MAIN_STC_COLLECT_LOG_TIP"));
    if (m_warningDlg.CreateModeless()) {
        m_warningDlg.CenterWindow();
        m_warningDlg.ShowWindow(SW_SHOWNORMAL);
    }

    // The previous collection's thread has ended its search; it is joined before the next one starts.
    if (m_pPacketLogThread) m_pPacketLogThread->join();
    {
        std::lock_guard<std::mutex> lock(m_packLogMutex);
        m_strCollectedLog.clear();
    }
    m_nPackLogSerial.fetch_add(1);
    m_packLogDeadline = (m_packLogClock ? m_packLogClock() : std::chrono::steady_clock::now()) + kPackTimeout;
    m_pPacketLogThread = brinx::Handle<CPacketLogThread>(new CPacketLogThread(startTime, this));
    IsPackingLog.store(true);
    m_pPacketLogThread->start();
}

void CMainWindowDlg::OpenCrashdeskPath(int64_t startTime) {
    const char* op = "CMainWindowDlg::OpenCrashdeskPath";
    const auto now = [this] { return m_packLogClock ? m_packLogClock() : std::chrono::steady_clock::now(); };
    const auto deadline = m_packLogDeadline;
    const uintptr_t serial = m_nPackLogSerial.load();
    const HWND window = m_hWnd;
    // The reporter keeps its archives with the program's logs, in the user's data folder: every user may run the
    // program, and its own folder is shared by them and cannot be written to once it is installed.
    const std::string support = LogArchiveFolder();
    const std::string folder = support.empty() ? std::string() : support + "crashdesk_exception/Local/";
    std::string candidate;
    std::string collected;
    bool first = true;
    while (IsPackingLog.load()) {
        if (!first) std::this_thread::sleep_for(kPassPause);
        first = false;
        std::vector<std::string> archives;
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->path().extension() == ".zip") archives.push_back(it->path().string());
        }
        if (now() > deadline) {
            VK_LOG_ERROR(op, "Time out");
            break;
        }
        bool finished = false;
        for (const std::string& archive : archives) {
            int64_t created = 0;
            if (FileCreationTime(archive, created) && created >= startTime) candidate = archive;
            if (candidate.empty()) continue;
            const std::string xml = fs::path(candidate).replace_extension(".xml").string();
            if (FileExists(StringToWString(xml))) {
                finished = true;
                break;
            }
        }
        if (!finished) continue;

        const std::string xml = fs::path(candidate).replace_extension(".xml").string();
        const std::string target = LogArchiveFolder() + CollectedName(startTime);
        privatefiles::MakeFolders(LogArchiveFolder());
        // Packed beside its place and named last: an archive of that name (a collection started in the same
        // second) is kept, not overwritten, and a half-written one never carries the name.
        const std::string part = target + ".part";
        if (!PackLogs(part, candidate, xml)) {
            VK_LOG_ERROR(op, "packing the logs into " << part << " failed");
            break;
        }
        if (renameat2(AT_FDCWD, part.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
            VK_LOG_ERROR(op, "rename error: " << errno);
            ::unlink(part.c_str());
            break;
        }
        // The report now travels in the collected archive.
        if (::unlink(candidate.c_str()) != 0) VK_LOG_ERROR(op, "delete report archive error: " << errno);
        if (::unlink(xml.c_str()) != 0) VK_LOG_ERROR(op, "delete XML file error: " << errno);
        VK_LOG_INFO(op, "the logs are collected in " << target);
        ui::ShowInFileManager(target);
        collected = target;
        break;
    }
    {
        std::lock_guard<std::mutex> lock(m_packLogMutex);
        m_strCollectedLog = collected;
    }
    IsPackingLog.store(false);
    // The wait window is the GUI thread's: hiding it is handed there.
    ui::PostMessage(window, WM_MAIN_LOG_COLLECT_END, serial, 0);
}

LRESULT CMainWindowDlg::OnLogCollectEnd(WPARAM wParam, LPARAM) {
    // A later collection's window is that one's to tell.
    if (wParam != m_nPackLogSerial.load()) return 0;
    // The user learns where the archive went, or that there is none, in the window that told of the collection;
    // it was closed meanwhile: the result comes in one of its own.
    const std::string archive = LastCollectedLog();
    CString text;
    if (archive.empty()) {
        text = LangText(L"MAIN_STC_COLLECT_LOG_FAILED");
    } else {
        text.Format(LangText(L"MAIN_STC_COLLECT_LOG_DONE"), Utf8ToWString(archive).c_str());
    }
    if (m_warningDlg.GetSafeHwnd() && m_warningDlg.IsWindowVisible()) {
        m_warningDlg.ShowTip(text);
        return 0;
    }
    if (m_warningDlg.GetSafeHwnd()) m_warningDlg.DestroyWindow();
    m_warningDlg.SetTipContent(text);
    if (m_warningDlg.CreateModeless()) {
        m_warningDlg.CenterWindow();
        m_warningDlg.ShowWindow(SW_SHOWNORMAL);
    }
    return 0;
}

void CMainWindowDlg::StopPacketLog() {
    IsPackingLog.store(false);
    if (m_pPacketLogThread) {
        m_pPacketLogThread->join();
        m_pPacketLogThread = nullptr;
    }
}

std::string CMainWindowDlg::LastCollectedLog() const {
    std::lock_guard<std::mutex> lock(m_packLogMutex);
    return m_strCollectedLog;
}
