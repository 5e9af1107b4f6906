#include "Report.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <cwchar>
#include <mutex>
#include <system_error>
#include <thread>

#include "CrashdeskClient.h"
#include "SysInfo.h"
#include "SysInfoSelector.h"
#include "UIApp.h"
#include "Vexalo/CrashdeskConfigs.h"
#include "Vexalo/FPath.h"
#include "Vexalo/FString.h"
#include "Vexalo/ReporterThread.h"
#include "Vexalo/TraceLog.h"
#include "Vexalo/XmlDoc.h"
#include "zipfunction.h"
#include "privatefiles/private_files.h"

#define REPORT_LOG(op, message) WriteTraceLog(message, op, __FILE__, __LINE__)
#define REPORT_LOGF(op, ...) CrashdeskTraceFormat(op, __FILE__, __LINE__, __VA_ARGS__)

namespace {

std::mutex g_dialogMutex;
std::function<void(CReport&)> g_dialog;

std::string sysPath(std::wstring path) {
    for (wchar_t& c : path) {
        if (c == L'\\') c = L'/';
    }
    return Vexalo::FString::WideToUtf8(path);
}

bool isFolder(const std::wstring& path) {
    struct stat info;
    return ::stat(sysPath(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Copies a file over its target; a failure is logged with both paths and the system's code.
void copyLogged(const char* op, const std::wstring& from, const std::wstring& to) {
    if (!privatefiles::CopyFile(sysPath(from), sysPath(to)))
        REPORT_LOGF(op, L"Copy the file failed. File name is:%ls,  %ls,  LastError:%d", from.c_str(), to.c_str(),
                    errno);
}

// Makes one folder level, with the lines the Send and Local folders get.
void makeTarget(const char* op, const std::wstring& dir) {
    if (isFolder(dir)) {
        REPORT_LOG(op, L"xmlAndZipFilePath is exist");
    } else if (::mkdir(sysPath(dir).c_str(), privatefiles::kFolderMode) == 0) {
        REPORT_LOG(op, L"_mkdir send success");
    } else {
        REPORT_LOG(op, L"_mkdir send  fail");
    }
}

bool archivedInSend(int32_t kind) { return kind == Crash || kind == FatalCall || kind == FatalOther; }

std::string oem(const std::wstring& text) { return Vexalo::FString::WideToOem(text); }

// Ends the controller's main program (when it holds one) and starts it again from the reporter's folder.
void restartMainProgram(CCrashdeskClient* client) {
    TraceScope scope("CReport::RestartMainProgram", __FILE__, __LINE__);
    if (!client) return;
    const intptr_t process = client->GetMainProcess();
    if (process >= 0) ::syscall(SYS_pidfd_send_signal, static_cast<int>(process), SIGKILL, nullptr, 0);
    const std::string program = sysPath(Vexalo::FPath::GetModuleDir() + client->GetProcessName());
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t child = 0;
    if (client->GetProcessName().empty() ||
        ::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        REPORT_LOG("CReport::RestartMainProgram", L"CreateProcess failed.");
}

}  // namespace

void SetReportDialog(std::function<void(CReport&)> dialog) {
    std::lock_guard<std::mutex> lock(g_dialogMutex);
    g_dialog = std::move(dialog);
}

CReport::CReport(int32_t kind, const std::wstring& name, const std::wstring& path, bool show,
                 const std::wstring& appDescrip, CCrashdeskClient* client)
    : m_files(path),
      m_nType(kind),
      m_strName(name),
      m_strPath(path),
      m_bShow(show),
      m_strAppDescrip(appDescrip),
      m_client(client ? client : theApp.GetCrashdeskClient()) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    wchar_t text[48] = L"";
    if (localtime_r(&now, &local))
        std::swprintf(text, 48, L"%4d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                      local.tm_hour, local.tm_min, local.tm_sec);
    m_strTime = text;
}

CReport::~CReport() = default;

bool CReport::Start() {
    TraceScope scope("CReport::Start", __FILE__, __LINE__);
    try {
        std::thread(&CReport::WorkThreadProc, this).detach();
    } catch (const std::system_error&) {
        REPORT_LOG("CReport::Start", L"CreateThread CReport failed!");
        return false;
    }
    return true;
}

std::wstring CReport::GetCrashdeskType(int32_t kind) {
    TraceScope scope("CReport::GetCrashdeskType", __FILE__, __LINE__);
    switch (kind) {
        case Manual:
            return L"\u4e3b\u52a8\u4e0a\u62a5";
        case NotResponding:
            return L"\u8f6f\u4ef6\u65e0\u54cd\u5e94";
        case Crash:
            return L"\u8f6f\u4ef6\u5f02\u5e38";
        default:
            return std::wstring();
    }
}

std::wstring CReport::SetPrompt(const std::wstring& language) const {
    TraceScope scope("CReport::SetPrompt", __FILE__, __LINE__);
    const bool manual = m_nType == Manual;
    if (language == L"en") {
        if (manual) return LoadLangText(L"IDS_UI_MANUAL");
        return LoadLangText(L"IDS_UI_DESCRIBE1") + L"\n" + LoadLangText(L"IDS_UI_DESCRIBE2") + L"\n" +
               LoadLangText(L"IDS_UI_DESCRIBE3") + L"\n" + LoadLangText(L"IDS_UI_DESCRIBE4") + L"\n" +
               LoadLangText(L"IDS_UI_DESCRIBE5");
    }
    if (language == L"zh_CN") {
        if (manual) return LoadLangText(L"IDS_UI_MANUAL");
        return LoadLangText(L"IDS_UI_DESCRIBE1") + L"\n\n" + LoadLangText(L"IDS_UI_DESCRIBE2") +
               LoadLangText(L"IDS_UI_DESCRIBE3");
    }
    if (language == L"es") return LoadLangText(manual ? L"IDS_UI_MANUAL" : L"IDS_UI_DESCRIBE1");
    return std::wstring();
}

bool CReport::CollectInformation(const std::wstring& folder, ReportRecord* record) {
    TraceScope scope("CReport::CollectInformation", __FILE__, __LINE__);
    const char* op = "CReport::CollectInformation";
    if (folder.empty()) {
        REPORT_LOG(op, L"strDesPath is empty");
        return false;
    }
    if (!m_client) {
        REPORT_LOG(op, L"theApp.GetCrashdeskClient() is null!");
        return false;
    }
    const CCrashdeskConfigs* settings = theApp.GetCrashdeskClientConfigs();
    const std::wstring base = m_client->GetBaseDir();
    const std::wstring F = folder + L"/";
    const std::wstring E = folder + L"_local/";
    const bool local = archivedInSend(m_nType);
    if (settings->GetLogSwitch()) {
        const long limit = static_cast<long>(settings->GetLogSize()) * 1024;
        std::vector<std::wstring> list = settings->GetLogPaths();
        if (m_nType == Crash) list = settings->GetDumpLogPaths();
        if (m_nType == FatalCall) list = settings->GetFatalCallLogPaths();
        if (m_nType == FatalOther) list = settings->GetFatalOtherLogPaths();
        CopyPathList(list, base, F + L"log/", limit);
        if (local) CopyPathList(settings->GetLogPaths(), base, E + L"log/", limit);
    }
    if (settings->GetConfigSwitch()) {
        CopyPathList(m_nType == Crash ? settings->GetDumpConfigPaths() : settings->GetConfigPaths(), base,
                     F + L"config/", 0);
        if (local) CopyPathList(settings->GetConfigPaths(), base, E + L"config/", 0);
    }
    if (settings->GetScreenSwitch()) SaveScreenPicture(F + L"screen.jpg");
    CollectInfo(F + L"system.txt", settings, record);
    if (settings->GetSoftwareSwitch()) {
        REPORT_LOG(op, L"Preparing to collect information about the software version!");
        const std::wstring program = m_client->GetProcessName();
        if (!program.empty()) {
            std::vector<wchar_t> text(4096, L'\0');
            GetModuleVersionText(Vexalo::FPath::GetModuleDir() + program, text.data(), text.size(), record);
            SysInfoStream stream;
            if (stream.OpenAppend(F + L"system.txt")) {
                stream.Write(L"\n\n\n" + LoadLangText(L"IDS_SOFTWARE_INFO") + L"\n" + std::wstring(text.data()));
            } else {
                REPORT_LOGF(op, L"open: %ls failed. LastError: %d", (F + L"system.txt").c_str(), errno);
            }
        }
    }
    return true;
}

bool CReport::CreateZipAndXml(const std::wstring& root) {
    TraceScope scope("CReport::CreateZipAndXml", __FILE__, __LINE__);
    const char* op = "CReport::CreateZipAndXml";
    if (root.empty()) return false;
    const bool inSend = archivedInSend(m_nType);
    const std::wstring T = root + (inSend ? L"Send/" : L"Local/");
    makeTarget(op, T);
    Vexalo::CXmlDoc doc;
    m_record.WriteXml(doc);
    doc.Save(oem(m_strPath + L"/" + m_strName + L".xml"));
    REPORT_LOG(op, L"Generate XML file");
    if (!ZipFolder(oem(m_strPath + L"/").c_str(), oem(T + m_strName + L".zip").c_str())) {
        REPORT_LOG(op, L"Compressed Folder error, GUID is:");
        REPORT_LOG(op, m_strName.c_str());
    }
    copyLogged(op, m_strPath + L"/" + m_strName + L".xml", T + m_strName + L".xml");
    if (inSend) {
        const std::wstring L_ = root + L"Local/";
        makeTarget(op, L_);
        Vexalo::CXmlDoc local;
        m_record.WriteXml(local);
        local.Save(oem(L_ + m_strName + L"_local.xml"));
        REPORT_LOG(op, L"Generate xmlLocal file");
        // An optional report's local folder exists only once something was copied into it; the local archive
        // is made either way.
        ::mkdir(sysPath(m_strPath + L"_local").c_str(), privatefiles::kFolderMode);
        copyLogged(op, L_ + m_strName + L"_local.xml", m_strPath + L"_local/" + m_strName + L".xml");
        if (!ZipFolder(oem(m_strPath + L"_local/").c_str(), oem(L_ + m_strName + L"_local.zip").c_str())) {
            REPORT_LOG(op, L"Compressed Folder error, GUID is:");
            REPORT_LOG(op, m_strName.c_str());
        }
    }
    for (const std::wstring& folder : {m_strPath + L"/", m_strPath + L"_local/"}) {
        int failures = 0;
        while (!Vexalo::FPath::Delete(folder)) {
            if (++failures >= 41) {
                REPORT_LOG(op, L"Can not delete folder,name is :");
                REPORT_LOG(op, folder.c_str());
                break;
            }
            Vexalo::ThreadSleep(50);
        }
    }
    REPORT_LOG(op, L"Generate compressed folder!");
    return true;
}

void CReport::RestartMainProgram() { restartMainProgram(m_client); }

int CReport::WorkThreadProc(CReport* report) {
    TraceScope scope("CReport::WorkThreadProc", __FILE__, __LINE__);
    const char* op = "CReport::WorkThreadProc";
    REPORT_LOG(op, L"********** running Troubleshooting thread **********");
    if (!report) {
        REPORT_LOG(op, L"Report lpParam is NULL!");
        return 0;
    }
    CCrashdeskClient* client = report->m_client;
    if (!client) {
        REPORT_LOG(op, L"theApp.GetCrashdeskClient failed,client is null");
        return 0;
    }
    const CCrashdeskConfigs* settings = theApp.GetCrashdeskClientConfigs();
    const std::wstring root = client->GetBaseDir() + L"crashdesk_exception/";
    report->CollectInformation(report->m_strPath, &report->m_record);
    if (report->m_nType == Crash) {
        if (settings->GetServers().empty()) report->m_bShow = false;
        REPORT_LOG(op, L"when crash m_bShow:%d");
        REPORT_LOG(op, L"delete send path:%s");
        if (!Vexalo::FPath::Delete(root + L"Send/")) REPORT_LOG(op, L"delete send path failed");
        REPORT_LOG(op, L"dump copy in");
        for (const wchar_t* name : {L"dump1.dmp", L"crashstack1.exc", L"process.txt", L"system.txt"})
            copyLogged(op, report->m_strPath + L"/" + name, report->m_strPath + L"_local/" + name);
    }
    report->m_bRestart = false;
    client->GetContact(report->m_strUserName, report->m_strUserPhone, report->m_strUserEmail);
    report->m_files.FindFileFormPath(report->m_strPath + L"/");
    report->m_strPrompt = report->SetPrompt(GetLanguage());
    REPORT_LOG(op, L"Fault information collection is completed!");
    if (report->m_bShow) {
        std::function<void(CReport&)> dialog;
        {
            std::lock_guard<std::mutex> lock(g_dialogMutex);
            dialog = g_dialog;
        }
        if (dialog) {
            REPORT_LOG(op, L"Window to be displayed");
            REPORT_LOG(op, L"Window structure complete");
            dialog(*report);
            REPORT_LOG(op, L"Window displays the complete");
        } else {
            // Nobody can be asked: the report counts as declined and stays local.
            REPORT_LOG(op, L"no fault report dialog can be shown: the report is kept locally");
            report->m_bAnswered = true;
            report->m_bSend = false;
        }
    } else {
        report->m_bAnswered = true;
        Vexalo::ThreadSleep(1000);
    }
    client->SetContact(report->m_strUserName, report->m_strUserPhone, report->m_strUserEmail);
    const std::wstring style = settings->GetEMailStyle();
    if (report->m_strUserEmail.empty() && !style.empty()) {
        std::wstring email = style;
        const std::wstring account = L"$\u57df\u8d26\u53f7$";
        const size_t at = email.find(account);
        if (at != std::wstring::npos) email.replace(at, account.size(), client->GetUserName());
        report->m_strUserEmail = email;
    }
    ReportRecord& r = report->m_record;
    r.Time = oem(report->m_strTime);
    r.CrashdeskType = oem(GetCrashdeskType(report->m_nType));
    r.Module = oem(client->GetModule());
    r.Account = oem(client->GetAccount());
    r.UserInfoName = oem(report->m_strUserName);
    r.UserInfoPhone = oem(report->m_strUserPhone);
    r.UserInfoEmail = oem(report->m_strUserEmail);
    r.AppDescrip = oem(report->m_strAppDescrip);
    r.UserDescrip = oem(report->m_strUserDescrip);
    r.Guid = oem(report->m_strName);
    r.OSDomainAccount = oem(client->GetUserName());
    r.ModifyTime = oem(client->GetModifyTime());
    report->m_files.DeleteUnselectedFile();
    report->CreateZipAndXml(root);
    REPORT_LOG(op, root.c_str());
    // Only a report the user agreed to send goes to Send; a declined one stays in Local.
    const bool queued = report->m_bAnswered && report->m_bSend;
    const std::wstring name = report->m_strName;
    if (!archivedInSend(report->m_nType)) {
        if (queued) {
            REPORT_LOG(op, L"copy local to send");
            if (isFolder(root + L"Send/")) {
                REPORT_LOG(op, L"send is exist");
            } else if (::mkdir(sysPath(root + L"Send/").c_str(), privatefiles::kFolderMode) == 0) {
                REPORT_LOG(op, L"_mkdir send success");
            } else {
                REPORT_LOG(op, L"_mkdir send  fail");
            }
            copyLogged(op, root + L"Local/" + name + L".zip", root + L"Send/" + name + L".zip");
            copyLogged(op, root + L"Local/" + name + L".xml", root + L"Send/" + name + L".xml");
        }
    } else if (!queued) {
        Vexalo::FFile::Delete(root + L"Send/" + name + L".zip");
        Vexalo::FFile::Delete(root + L"Send/" + name + L".xml");
    }
    if (queued) {
        REPORT_LOG(op, L"send to server");
        client->GetSender().AddFile(r);
    }
    const bool restart = report->m_bRestart;
    if (restart) REPORT_LOG(op, L"bRsstartAPP = true;");
    // The report is gone after this; the restart needs only the controller.
    client->DestoryCrashdesk(report);
    REPORT_LOG(op, L"********** Troubleshooting thread success ending **********");
    while (!client->GetSender().IsSendOK()) Vexalo::ThreadSleep(50);
    REPORT_LOG(op, L"IsSendOK break");
    if (restart) {
        REPORT_LOG(op, L"pReport->RestartMainProgram");
        restartMainProgram(client);
    }
    client->WorkerEnded();
    return 1;
}
