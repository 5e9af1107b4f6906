// The sender's worker thread, its queue, the Send folder rescan and the folder trim.
#include "Sender.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cwctype>
#include <system_error>

#include "SenderLog.h"
#include "Vexalo/CrashdeskConfigs.h"
#include "Vexalo/FPath.h"
#include "Vexalo/FString.h"
#include "private_profile/private_profile.h"

namespace {

// The file system's form of a path built by the reporter: UTF-8, "/" separators.
std::string sysPath(const std::wstring& path) {
    std::string out = Vexalo::FString::WideToUtf8(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

// A plain deletion: no retry, no change of the file's attributes.
bool plainDelete(const std::wstring& path) { return ::unlink(sysPath(path).c_str()) == 0; }

std::wstring lowered(const std::string& path) {
    std::wstring out = Vexalo::FString::Utf8ToWide(path);
    for (wchar_t& c : out) c = static_cast<wchar_t>(std::towlower(c));
    return out;
}

// The program file of a process, "" when it cannot be read (another user's process, or one that has ended).
std::string processImage(const std::string& pid) {
    char buf[4096];
    const ssize_t n = ::readlink(("/proc/" + pid + "/exe").c_str(), buf, sizeof buf - 1);
    if (n <= 0) return std::string();
    return std::string(buf, static_cast<size_t>(n));
}

std::atomic<CSender::ProcessFilter> processFilter{nullptr};

}  // namespace

CSender::CSender() = default;

CSender::~CSender() {
    if (m_hThread.joinable()) {
        m_bNeedToStop = true;
        m_hThread.join();
    } else {
        m_bCanQuit = true;
    }
}

void CSender::SetConfigPath(const std::wstring& path) { m_configPath = path; }

void CSender::SetSocketTimeout(long milliseconds) { m_timeoutMs = milliseconds; }

std::wstring CSender::GetUrl() const { return m_strUrl; }

std::wstring CSender::SettingsPath() const {
    return m_configPath.empty() ? Vexalo::FPath::GetModuleDir() + L"crashdesk_config.ini" : m_configPath;
}

std::wstring CSender::ReportRoot() const {
    std::wstring root = GetReportRootDir(SettingsPath());
    std::replace(root.begin(), root.end(), L'\\', L'/');
    if (!root.empty() && root.back() != L'/') root += L'/';
    return root + L"crashdesk_exception/";
}

std::wstring CSender::GetSendDir() const { return ReportRoot() + L"Send/"; }

std::wstring CSender::GetLocalDir() const { return ReportRoot() + L"Local/"; }

bool CSender::Start() {
    SENDER_SCOPE("CSender::Start");
    if (m_hThread.joinable()) return true;
    m_bCanQuit = false;
    try {
        m_hThread = std::thread(&CSender::SenderThreadProc, this);
    } catch (const std::system_error&) {
        SENDER_LOG("CSender::Start", L"CreateThread failed!");
        m_bCanQuit = true;
        return false;
    }
    return true;
}

void CSender::Stop() {
    SENDER_SCOPE("CSender::Stop");
    bool expected = false;
    if (m_bNeedToStop.compare_exchange_strong(expected, true))
        SENDER_LOG("CSender::Stop", L"Receiving the exit command, ready to quit!");
}

bool CSender::CanQuit() {
    SENDER_SCOPE("CSender::CanQuit");
    return m_bCanQuit;
}

void CSender::SetNeedTimeSend() {
    SENDER_LOG("CSender::SetNeedTimeSend", L"set m_bTimeSend ture");
    m_bTimeSend = true;
}

bool CSender::IsSendOK() {
    if (!m_bSendOK) return false;
    SENDER_LOG("CSender::IsSendOK", L"m_bSendOK = ture");
    return true;
}

bool CSender::AddFile(const ReportRecord& record) {
    SENDER_SCOPE("CSender::AddFile");
    SENDER_LOG("CSender::AddFile", L"CSender::AddFile in");
    Vexalo::ReporterMutexLock lock(&m_mutex);
    if (m_bCanQuit) {
        SENDER_LOG("CSender::AddFile", L"CSender has stopped working, the file will be sent on the next boot!");
        return false;
    }
    for (const ReportRecord& queued : m_dequeFile) {
        if (queued.Guid == record.Guid) {
            SENDER_LOG("CSender::AddFile", L"Sender file already exists in the queue!");
            return false;
        }
    }
    SENDER_LOG("CSender::AddFile", L"push_back(struFile)");
    m_dequeFile.push_back(record);
    return true;
}

void CSender::SenderThreadProc() {
    SENDER_SCOPE("CSender::SenderThreadProc");
    CCrashdeskConfigs configs;
    configs.Load(m_configPath);
    if (!FindServer(configs.GetServers())) {
        SENDER_LOG("CSender::SenderThreadProc", L"pSender->m_bCanQuit = true;");
        m_bSendOK = true;
        m_bCanQuit = true;
        return;
    }
    SendProc();
    SENDER_LOG("CSender::SenderThreadProc", L"pSender->SendProc() last,\tpSender->m_bCanQuit = true; ");
    m_bCanQuit = true;
}

bool CSender::FindServer(const std::vector<std::wstring>& servers) {
    SENDER_SCOPE("CSender::FindServer");
    for (const std::wstring& entry : servers) {
        if (m_bNeedToStop) return false;
        if (entry.empty()) continue;
        const std::wstring url = BuildServerUrl(entry);
        if (IsValidUrl(url)) {
            m_strUrl = url;
            return true;
        }
    }
    return false;
}

std::wstring CSender::BuildServerUrl(const std::wstring& entry) {
    // A scheme given in the settings is kept: putting "http://" before "https://…" would send reports in clear.
    const size_t colon = entry.find(L"://");
    const bool hasScheme = colon != std::wstring::npos && colon > 0 &&
                           std::all_of(entry.begin(), entry.begin() + static_cast<long>(colon),
                                       [](wchar_t c) { return std::iswalpha(c) != 0; });
    std::wstring url = hasScheme ? entry : L"http://" + entry;
    if (url.back() != L'/') url += L'/';
    return url + L"crashdesk/upload/";
}

void CSender::SendProc() {
    SENDER_SCOPE("CSender::SendProc");
    SENDER_LOG("CSender::SendProc", L"CSender::SendProc in");
    const std::wstring sendDir = GetSendDir();
    for (;;) {
        ReportRecord front;
        bool have = false;
        {
            Vexalo::ReporterMutexLock lock(&m_mutex);
            if (!m_dequeFile.empty()) {
                front = m_dequeFile.front();
                have = true;
            }
        }
        if (have) {
            if (!front.Guid.empty()) FileProc(sendDir + Vexalo::FString::MultiToWide(front.Guid), front);
            Vexalo::ReporterMutexLock lock(&m_mutex);
            m_dequeFile.pop_front();
            continue;
        }
        if (m_bTimeSend) {
            SENDER_LOG("CSender::SendProc", L"m_bTimeSend is true");
            ResendCrashdesk();
            m_bTimeSend = false;
        }
        if (m_bNeedToStop) {
            SENDER_LOG("CSender::SendProc", L"m_bNeedToStop is true");
            if (!IsLastCrashdesk()) break;
            SENDER_LOG("CSender::SendProc", L"IsLastCrashdesk is true");
            if (m_bResendDone) break;
            ResendCrashdesk();
            m_bResendDone = true;
            continue;
        }
        Vexalo::ThreadSleep(50);
    }
    m_bSendOK = true;
    SENDER_LOG("CSender::SendProc", L"this->m_bSendOK = true;");
    SENDER_LOG("CSender::SendProc", L"CSender Complete all tasks and will exit!");
    m_bCanQuit = true;
}

bool CSender::FileProc(const std::wstring& basePath, ReportRecord record) {
    SENDER_SCOPE("CSender::FileProc");
    const char* op = "CSender::FileProc";
    const std::wstring archive = basePath + L".zip";
    const std::wstring xml = basePath + L".xml";

    std::FILE* file = std::fopen(sysPath(archive).c_str(), "rb");
    if (!file) return false;
    long size = 0;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    std::fclose(file);
    record.Size = std::to_string(size < 0 ? 0 : size);

    struct stat info;
    if (::stat(sysPath(archive).c_str(), &info) != 0) {
        SENDER_LOG(op, L" _wstat error return false");
        return false;
    }
    std::tm local{};
    localtime_r(&info.st_mtime, &local);
    wchar_t modified[64];
    std::swprintf(modified, 64, L"%d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec);
    SENDER_LOG(op, modified);

    wchar_t cutOff[260];
    GetPrivateProfileStringW(L"TIMESWITCH", L"gettime", L"", cutOff, 260, SettingsPath().c_str());
    SENDER_LOG(op, cutOff);
    if (std::wstring(modified) < std::wstring(cutOff)) {
        SENDER_LOG(op, L"return false,not need send to server");
        return false;
    }
    SENDER_LOG(op, L"return true, need send to server");

    std::string serial, iv, key, response;
    if (!GetKeyIV(Vexalo::FString::WideToOem(xml), serial, iv, key, response)) {
        if (response == "CRASHDESK_SERIAL_KEY_EXIST_GUID") {
            SENDER_LOG(op, L"Request a random number, GUID already exists, no longer handles, delete files.");
            SENDER_LOG(op, L"file name is:");
            SENDER_LOG(op, basePath.c_str());
            plainDelete(archive);
            plainDelete(xml);
        } else {
            SENDER_LOG(op,
                       L"Random number request failed, the file pop-up list, until the next landing process, "
                       L"main file name is:");
            SENDER_LOG(op, basePath.c_str());
        }
        return false;
    }
    record.SerialKey = MakeSerialKey(serial, iv, key);
    const std::string document = record.BuildUploadXml(key, iv);
    // The key material lives for this attempt only.
    std::fill(key.begin(), key.end(), '\0');
    std::fill(serial.begin(), serial.end(), '\0');

    Vexalo::CXmlDoc doc;
    doc.Load(Vexalo::FString::WideToOem(xml));
    if (!EncryptXML(doc, Vexalo::FString::WideToOem(archive))) {
        SENDER_LOG(op,
                   L"XML encryption failed, the file pop-up list, until the next landing process,main file name "
                   L"is:");
        SENDER_LOG(op, basePath.c_str());
        return false;
    }
    if (!SendToServer(document, Vexalo::FString::WideToOem(archive))) {
        SENDER_LOG(op, L"sending fault message to the server failed,main file name is:");
        SENDER_LOG(op, basePath.c_str());
        return false;
    }
    SENDER_LOG(op, L"sending fault message to the server success,main file name is:");
    SENDER_LOG(op, basePath.c_str());
    if (!plainDelete(archive)) {
        SENDER_LOG(op, L"DeleteFile failed,file name is:");
        SENDER_LOG(op, archive.c_str());
    }
    if (!plainDelete(xml)) {
        SENDER_LOG(op, L"DeleteFile\uFF0Cfile name is:");
        SENDER_LOG(op, xml.c_str());
    }
    return true;
}

bool CSender::ResendCrashdesk() {
    SENDER_SCOPE("CSender::ResendCrashdesk");
    const std::wstring dir = GetSendDir();
    Vexalo::FFileFinder finder(dir);
    for (std::wstring name = finder.GetNextFile(); !name.empty(); name = finder.GetNextFile()) {
        if (Vexalo::FPath::GetExtension(name) != L".xml") continue;
        ReportRecord record;
        record.ReadXmlFile(Vexalo::FString::WideToOem(dir + name));
        AddFile(record);
    }
    return true;
}

void CSender::EnumFile(bool sendFolder) {
    SENDER_SCOPE("CSender::EnumFile");
    CCrashdeskConfigs configs;
    configs.Load(m_configPath);
    if (sendFolder) {
        TrimReportFolder(GetSendDir(), configs.GetSendCount());
    } else {
        TrimReportFolder(GetLocalDir(), configs.GetLocalCount());
    }
}

bool CSender::TrimReportFolder(const std::wstring& dir, int limit) {
    DIR* search = ::opendir(sysPath(dir).c_str());
    if (!search) return false;
    std::vector<ReportFileEntry> entries;
    while (const dirent* e = ::readdir(search)) {
        const std::wstring name = Vexalo::FString::Utf8ToWide(e->d_name);
        if (name == L"." || name == L"..") continue;
        if (Vexalo::FPath::GetExtension(name) != L".xml") continue;
        struct stat info;
        // A folder that happens to carry a report's name is no report: neither counted nor removed.
        if (::lstat(sysPath(dir + name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        entries.push_back({name, static_cast<long long>(info.st_mtime)});
    }
    ::closedir(search);
    if (entries.size() <= static_cast<size_t>(std::max(limit, 0))) return true;
    std::sort(entries.begin(), entries.end(),
              [](const ReportFileEntry& a, const ReportFileEntry& b) { return a.writeTime < b.writeTime; });
    const size_t excess = entries.size() - static_cast<size_t>(std::max(limit, 0));
    for (size_t i = 0; i < excess; ++i) {
        const std::wstring& name = entries[i].name;
        Vexalo::FFile::Delete(dir + name);
        Vexalo::FFile::Delete(dir + name.substr(0, name.size() - 4) + L".zip");
    }
    return true;
}

void CSender::SetProcessFilter(ProcessFilter filter) { processFilter = filter; }

bool CSender::IsLastCrashdesk() {
    const std::string self = processImage("self");
    if (self.empty()) return false;
    const std::wstring selfLower = lowered(self);
    DIR* proc = ::opendir("/proc");
    if (!proc) return false;
    const std::string own = std::to_string(::getpid());
    const ProcessFilter filter = processFilter.load();
    bool last = true;
    while (const dirent* e = ::readdir(proc)) {
        const std::string pid = e->d_name;
        if (pid.empty() || !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
            pid == own)
            continue;
        if (filter != nullptr && !filter(static_cast<pid_t>(std::stol(pid)))) continue;
        // Only this user's processes can be read; the others are passed over, as processes that do not open.
        const std::string image = processImage(pid);
        if (!image.empty() && lowered(image) == selfLower) {
            last = false;
            break;
        }
    }
    ::closedir(proc);
    return last;
}
