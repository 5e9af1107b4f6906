/*
 * Runs the reporter from two inputs, the plug-in's WM_COPYDATA commands and a 2-second timer.
 * OnCopyData checks the sender and decodes the text, and OnMsgNotify either acts at once or sets
 * flags that a later tick reads. Each tick asks CanQuit first and then may send a heartbeat. A
 * report is listed and started by CreateCrashdesk and deleted by DestoryCrashdesk; the report list
 * and the worker count both hold back the exit. Init has to run before Start, which uses the
 * plug-in's window. The list, the manual count and the contact strings are shared with the workers
 * under m_lock.
 */
#include "CrashdeskClient.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <cwchar>
#include <cwctype>

#include "Report.h"
#include "ReportFiles.h"
#include "UIApp.h"
#include "Vexalo/CrashdeskConfigs.h"
#include "Vexalo/FPath.h"
#include "Vexalo/FString.h"
#include "Vexalo/TraceLog.h"
#include "Vexalo/XmlDoc.h"
#include "velkaro_ui/remote.h"

// These are macros so that __FILE__ and __LINE__ name the place of use. CLIENT_SCOPE declares a
// local object that lives to the end of its block, so it can stand only once in a block.
#define CLIENT_SCOPE(op) TraceScope clientScope_(op, __FILE__, __LINE__)
#define CLIENT_LOG(op, message) WriteTraceLog(message, op, __FILE__, __LINE__)
#define CLIENT_LOGF(op, ...) CrashdeskTraceFormat(op, __FILE__, __LINE__, __VA_ARGS__)

namespace {

// A command text read child by child: each child is sought after the last one found.
class CommandText {
public:
    // The search goes to root and then to command, so command has to come before the children read
    // later. The number stays -1 when either element is missing; a command that is no number gives
    // 0, as atoi does.
    explicit CommandText(const std::wstring& text) : doc_(Vexalo::FString::WideToOem(text)) {
        ok_ = doc_.IsWellFormed() && doc_.FindElem("root") && doc_.FindChildElem("command");
        if (ok_) number_ = std::atoi(doc_.GetChildData().c_str());
    }
    bool ok() const { return ok_; }
    int number() const { return number_; }
    // The child's text (entities decoded, back to wide text); false and text unchanged when it is missing.
    bool child(const char* name, std::wstring& text) {
        // Callers have to ask in the order in which the text holds the children.
        // TransMainModuleName reads account, module, processname and processid, so a processname
        // that stands before account is passed over once account has been found.
        if (!ok_ || !doc_.FindChildElem(name)) return false;
        text = Vexalo::FString::MultiToWide(doc_.GetChildData());
        return true;
    }

private:
    Vexalo::CXmlDoc doc_;
    bool ok_ = false;
    int number_ = -1;
};

// Makes a folder path to which names can be joined directly: "\data\logs" becomes "/data/logs/".
// An empty path stays empty and does not turn into the root folder; CanQuit takes an empty base
// folder as not yet set.
std::wstring withSeparator(std::wstring dir) {
    std::replace(dir.begin(), dir.end(), L'\\', L'/');
    if (!dir.empty() && dir.back() != L'/') dir += L'/';
    return dir;
}

// "{8-4-4-4-12}" hex digits, braces optional: a crash GUID becomes a folder name.
bool isGuid(const std::wstring& text) {
    std::wstring t = text;
    if (t.size() == 38 && t.front() == L'{' && t.back() == L'}') t = t.substr(1, 36);
    // Braces come off only as a pair, so a single one leaves 37 characters and fails here. In the
    // remaining 36, eight digits fill places 0 to 7, a dash stands at 8, four digits fill 9 to 12,
    // and so on.
    if (t.size() != 36) return false;
    for (size_t i = 0; i < t.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? t[i] != L'-' : !std::iswxdigit(t[i])) return false;
    }
    return true;
}

// A report name prefix becomes part of file names: letters, digits, ".", "_" and "-" only.
bool isSafePrefix(const std::wstring& text) {
    // all_of is true for an empty text, so emptiness is tested apart. The ranges are spelled out
    // because iswalnum would follow the locale.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](wchar_t c) {
        return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'.' ||
               c == L'_' || c == L'-';
    });
}

// The name comes from the kernel's link for the process, not from anything the process says.
// readlink writes no closing zero, so the text is built from the returned length. The result is
// empty when the link can't be read, for instance because the process has ended.
std::wstring executableName(ui::DWORD pid) {
    char buf[4096];
    const ssize_t n = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), buf, sizeof buf - 1);
    if (n <= 0) return std::wstring();
    return Vexalo::FPath::GetFileName(Vexalo::FString::Utf8ToWide(std::string(buf, static_cast<size_t>(n))));
}

}  // namespace

BEGIN_MESSAGE_MAP(CCrashdeskClient, ui::CDialog)
ON_MESSAGE(ui::WM_COPYDATA, OnCopyData)
END_MESSAGE_MAP()

CCrashdeskClient::CCrashdeskClient() : ui::CDialog(IDD_CRASHDESK_CLIENT) {}

// The sender is stopped first because the workers wait for its end; waiting for them before that
// could last for ever. The window and the pidfd go when no worker is left to use them.
CCrashdeskClient::~CCrashdeskClient() {
    // A worker uses the controller until its very end.
    m_Sender.Stop();
    while (m_workers.load() > 0) Vexalo::ThreadSleep(10);
    DestroyWindow();
    if (m_hMainProcess >= 0) ::close(static_cast<int>(m_hMainProcess));
}

ui::BOOL CCrashdeskClient::OnInitDialog() {
    CenterWindow();
    return ui::TRUE;
}

// The plug-in's pid is looked up once here; FromPlugin and TransMainModuleName later compare with
// this stored value. A report path from the configuration takes precedence over the user's report
// folder.
bool CCrashdeskClient::Init(ui::HWND pluginWindow) {
    CLIENT_SCOPE("CCrashdeskClient::Init");
    m_hPluginWnd = pluginWindow;
    m_pluginPid = ui::GetWindowProcessId(pluginWindow);
    // Reports go where the program's own logs are, in the user's data folder of the program the plug-in runs in.
    SetReportProgram(executableName(m_pluginPid));
    const std::wstring report = theApp.GetCrashdeskClientConfigs()->GetReportPath();
    m_strBaseDir = withSeparator(report.empty() ? GetUserReportRoot() : report);
    m_Sender.SetConfigPath(theApp.GetConfigPath());
    return true;
}

// Goes on after failures: without an exposed handle the plain window handle is sent to the
// plug-in, and a sender that doesn't start is only logged.
bool CCrashdeskClient::Start() {
    CLIENT_SCOPE("CCrashdeskClient::Start");
    m_Sender.EnumFile(true);
    m_Sender.EnumFile(false);
    // A plug-in in another process reaches this window through its endpoint.
    m_hPublic = ui::IsRemoteHandle(m_hPluginWnd) ? ui::ExposeWindow(GetSafeHwnd()) : GetSafeHwnd();
    if (!m_hPublic) {
        CLIENT_LOG("CCrashdeskClient::Start", L"ExposeWindow failed");
        m_hPublic = GetSafeHwnd();
    }
    ui::SendMessage(m_hPluginWnd, REPORTER_HWND_MESSAGE, 0, reinterpret_cast<ui::LPARAM>(m_hPublic));
    if (const passwd* user = ::getpwuid(::getuid())) m_strUserName = Vexalo::FString::Utf8ToWide(user->pw_name);
    if (!m_Sender.Start()) CLIENT_LOG("CCrashdeskClient::Start", L"m_Sender.Start failed");
    // Report workers take the screen picture through the GUI thread.
    PrepareScreenPicture();
    m_bHeartBeat = theApp.GetCrashdeskClientConfigs()->GetHeartBeatSwitch() ? 1 : 0;
    SetTimer(1, 2000);
    return true;
}

ui::DWORD CCrashdeskClient::PluginProcessId() const { return m_pluginPid; }

// A sender of 0 means a message from this very process. While the plug-in's pid is unknown (0),
// only such messages pass.
bool CCrashdeskClient::FromPlugin() const {
    const ui::DWORD sender = ui::GetMessageSenderProcessId();
    return sender == 0 || (m_pluginPid != 0 && sender == m_pluginPid);
}

// Returns 0 in every case, so the plug-in can't tell from the result whether its command was
// refused, unknown or carried out.
ui::LRESULT CCrashdeskClient::OnCopyData(ui::WPARAM, ui::LPARAM lParam) {
    const auto* block = reinterpret_cast<const ui::COPYDATASTRUCT*>(lParam);
    if (!block) return 0;
    if (!FromPlugin()) {
        CLIENT_LOGF("CCrashdeskClient::OnCopyData", L"command from process %u refused: not the plug-in's",
                    static_cast<unsigned>(ui::GetMessageSenderProcessId()));
        return 0;
    }
    // UTF-16 up to the first zero, at most cbData / 2 units; surrogate pairs become one wide character.
    std::u16string units;
    const auto* bytes = static_cast<const uint8_t*>(block->lpData);
    // Each unit is put together from two bytes, low byte first, so the block needs no alignment:
    // 3C 00 gives "<". The division drops an odd last byte, and a null lpData gives an empty text.
    for (ui::DWORD i = 0; bytes && i < block->cbData / 2; ++i) {
        const char16_t unit = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        if (unit == 0) break;
        units += unit;
    }
    std::wstring wide;
    // The pair D83D DE00 becomes 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and ++i steps over its
    // second half. A half without its partner is copied as it is.
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        wide += static_cast<wchar_t>(c);
    }
    OnMsgNotify(ParseParams(wide), wide);
    return 0;
}

// EXIT and CRASH_PARAMS only leave flags behind; CanQuit acts on them at a later tick. An unknown
// number, such as the -1 of a text that doesn't parse, does nothing.
void CCrashdeskClient::OnMsgNotify(int command, const std::wstring& text) {
    CLIENT_SCOPE("CCrashdeskClient::OnMsgNotify");
    const char* op = "CCrashdeskClient::OnMsgNotify";
    wchar_t line[1024];
    // swprintf returns a negative value when the line doesn't fit into 1024 characters. The log
    // then gets an empty line, but the command still runs with its whole text.
    if (std::swprintf(line, 1024, L"command: %d, message: %ls", command, text.c_str()) < 0) line[0] = 0;
    CLIENT_LOG(op, line);
    switch (command) {
        case MANUAL_REPORT:
            DoManualCrashdesk(text);
            break;
        case HEARTBEAT_ANSWER:
            m_nHeartBeatCount = 0;
            break;
        case CRASH_PARAMS: {
            const std::wstring guid = ParseCrashParams(text);
            // An empty GUID is let through, since CreateCrashdesk makes up a name when it is given
            // none. Any other text has to pass, because it is joined into folder paths.
            if (!guid.empty() && !isGuid(guid)) {
                CLIENT_LOG(op, L"crash GUID refused: not in GUID form");
                break;
            }
            m_strCrashGuid = guid;
            CLIENT_LOG(op, m_strCrashGuid.c_str());
            m_bCrashPending = 1;
            break;
        }
        case EXIT:
            m_bExit = 1;
            break;
        case UI_SHOW:
            // Only 1 switches the default on; a missing nShow reads as 0 and switches it off.
            m_bUIShow = ParseUIShowParams(text) == 1 ? 1 : 0;
            break;
        case MAIN_MODULE:
            TransMainModuleName(text);
            break;
        case LANGUAGE: {
            CommandText parsed(text);
            std::wstring language;
            if (parsed.child("language", language)) SetLanguage(language.c_str());
            break;
        }
        case ZIP_NAME: {
            CommandText parsed(text);
            std::wstring prefix;
            if (parsed.child("zipname", prefix)) {
                if (!isSafePrefix(prefix)) {
                    CLIENT_LOG(op, L"zip name refused: only letters, digits, '.', '_' and '-'");
                    break;
                }
                SetZipName(prefix.c_str());
                CLIENT_LOG(op, prefix.c_str());
            }
            break;
        }
        case TIMED_SEND:
            CLIENT_LOG(op, L"set need time send");
            m_Sender.SetNeedTimeSend();
            break;
        case OPT_MANUAL_REPORT:
            DoOptManualCrashdesk(text);
            break;
        default:
            break;
    }
}

void CCrashdeskClient::OnTimer(ui::UINT_PTR id) {
    // CanQuit does work of its own, such as creating the pending crash report, so it has to be
    // called on every tick and not just to learn the answer. Heartbeats end after the first
    // NotResponding attempt, as m_bHeartBeatFired is not set back.
    if (id == 1) {
        if (CanQuit()) {
            KillTimer(1);
            CLIENT_LOG("CCrashdeskClient::OnTimer", L"CRASHDESK Process to complete all tasks and will exit!");
            ui::PostQuitMessage(0);
            return;
        }
        if (m_bHeartBeat && !m_bHeartBeatFired) HeartBeat();
    }
    // Twenty calls only count and the 21st writes the line, so with a 2-second tick the log shows
    // a sign of life about every 42 seconds.
    if (m_nTick < 20) {
        ++m_nTick;
    } else {
        m_nTick = 0;
        CLIENT_LOG("CCrashdeskClient::OnTimer", L"CRASHDESK  Core client normal operation ...");
    }
}

// The count holds the beats sent since the last HEARTBEAT_ANSWER, which sets it to 0. With the
// 2-second timer, a plug-in that never answers brings it to 16 after about 32 seconds. The fired
// flag is set before the report is created, so a failed creation is not tried again.
bool CCrashdeskClient::HeartBeat() {
    CLIENT_SCOPE("CCrashdeskClient::HeartBeat");
    ui::PostMessage(m_hPluginWnd, HEARTBEAT_MESSAGE, 0, 0);
    if (++m_nHeartBeatCount > 15) {
        m_nHeartBeatCount = 0;
        CLIENT_LOG("CCrashdeskClient::HeartBeat",
                   L"Detection main long-term non-responsive, ready to trigger the fault report ...");
        m_bHeartBeatFired = 1;
        CreateCrashdesk(NotResponding, L"", L"", m_bUIShow != 0, L"");
    }
    return true;
}

// Runs again on each tick until it returns true. The steps build on each other: the crash report
// is created first, then the list has to empty, and only then is the sender told to stop. Each
// false leaves the rest to a later tick.
bool CCrashdeskClient::CanQuit() {
    if (ui::IsWindow(m_hPluginWnd) && !m_bExit) return false;
    // m_bCrashMade is set before the attempt and not cleared, so repeated CRASH_PARAMS commands
    // lead to one crash report at most.
    if (!m_bCrashMade && !m_strBaseDir.empty() && m_bCrashPending) {
        m_bCrashMade = 1;
        CLIENT_LOG("CCrashdeskClient::CanQuit", L"Abnormal information, ready to create the Report object! GUID is:");
        CLIENT_LOG("CCrashdeskClient::CanQuit", m_strCrashGuid.c_str());
        CreateCrashdesk(Crash, m_strCrashGuid, L"", m_bUIShow != 0, L"");
        m_bCrashPending = 0;
    }
    bool empty;
    {
        // The lock covers only this look at the list, since a worker needs the same lock in
        // DestoryCrashdesk to take its report off.
        Vexalo::ReporterMutexLock lock(&m_lock);
        empty = m_reports.empty();
    }
    if (!empty) {
        CLIENT_LOG("CCrashdeskClient::CanQuit", L"There are unprocessed report, to be completed before exiting!");
        return false;
    }
    m_Sender.Stop();
    // Workers wait for the sender's whole run and use this object until they end.
    if (!m_Sender.CanQuit() || m_workers.load() > 0) return false;
    if (CSender::IsLastCrashdesk()) {
        m_Sender.EnumFile(true);
        m_Sender.EnumFile(false);
    }
    return true;
}

bool CCrashdeskClient::CreateCrashdesk(int32_t kind, std::wstring name, std::wstring folder, bool show,
                                       const std::wstring& param) {
    CLIENT_SCOPE("CCrashdeskClient::CreateCrashdesk");
    const char* op = "CCrashdeskClient::CreateCrashdesk";
    // After EXIT new reports are refused unless a crash GUID has arrived: CanQuit must still be
    // able to create that crash report on the way out.
    if (m_bExit && m_strCrashGuid.empty()) {
        CLIENT_LOG(op, L"Exit status is already in preparation, no longer accept new fault message!");
        return false;
    }
    if (name.empty()) {
        std::wstring prefix = GetZipName();
        if (prefix.empty()) {
            CLIENT_LOG(op, L"zip name is null");
            name = Vexalo::FOperatingSystem::CreateGUIDStringA(true);
        } else {
            const std::time_t now = std::time(nullptr);
            std::tm local{};
            if (!localtime_r(&now, &local)) {
                CLIENT_LOG(op, L"localtime fail");
                local = std::tm{};
            }
            // The cut keeps the name to 56 characters: 40 of prefix, an underscore, 8 digits of
            // date, another underscore and 6 digits of time. At 09:05:02 the name ends in
            // "_090502".
            if (prefix.size() > 40) prefix.resize(40);
            wchar_t text[256];
            if (std::swprintf(text, 256, L"%ls_%4d%02d%02d_%02d%02d%02d", prefix.c_str(), local.tm_year + 1900,
                              local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec) < 0)
                text[0] = 0;
            name = text;
            CLIENT_LOG(op, L"acDate");
        }
        if (name.empty()) {
            CLIENT_LOG(op, L"Create GUID failed, about to return!");
            return false;
        }
    }
    const std::wstring root = m_strBaseDir + L"crashdesk_exception/";
    // A crash report gets a second folder beside its own, with "_local" after the name. Folders
    // are made only when the caller passes none; a given one is taken as it is.
    if (kind == Crash && folder.empty() && !Vexalo::FPath::Create(root + name + L"_local/")) {
        CLIENT_LOG(op, L"Vexalo::FPath::Create(strPathLoacal) failed");
        return false;
    }
    if (folder.empty()) {
        folder = root + name;
        if (!Vexalo::FPath::Create(folder)) {
            CLIENT_LOG(op, L"Vexalo::FPath::Create(strPath) failed");
            return false;
        }
    }
    // The report is listed before it starts, because its worker may finish at once and ask for its
    // removal. With the list still empty, DestoryCrashdesk would return false and the report would
    // stay undeleted.
    auto* report = new CReport(kind, name, folder, show, param, this);
    {
        Vexalo::ReporterMutexLock lock(&m_lock);
        m_reports.push_back(report);
    }
    // Counted before the worker exists, because the worker lowers the count itself at its end and
    // could otherwise bring it to -1. When Start fails, the count is taken back here.
    ++m_workers;
    if (report->Start()) return true;
    --m_workers;
    CLIENT_LOG(op, L"pReport->Start() failed.");
    DestoryCrashdesk(report);
    return false;
}

// The report has to be one from the list, as the delete doesn't depend on whether remove found it.
// The type is read before the delete, and the caller must not use the pointer after a true result.
bool CCrashdeskClient::DestoryCrashdesk(CReport* report) {
    CLIENT_SCOPE("CCrashdeskClient::DestoryCrashdesk");
    Vexalo::ReporterMutexLock lock(&m_lock);
    if (!report || m_reports.empty()) return false;
    if (report->GetType() == Manual) --m_nManualCount;
    m_reports.remove(report);
    delete report;
    return true;
}

bool CCrashdeskClient::ManualLimitReached() {
    Vexalo::ReporterMutexLock lock(&m_lock);
    return m_nManualCount == theApp.GetCrashdeskClientConfigs()->GetManualCount();
}

void CCrashdeskClient::CountManual() {
    Vexalo::ReporterMutexLock lock(&m_lock);
    ++m_nManualCount;
}

size_t CCrashdeskClient::GetReportCount() {
    Vexalo::ReporterMutexLock lock(&m_lock);
    return m_reports.size();
}

void CCrashdeskClient::DoManualCrashdesk(const std::wstring& text) {
    CLIENT_SCOPE("CCrashdeskClient::DoManualCrashdesk");
    if (ManualLimitReached()) {
        CLIENT_LOG("CCrashdeskClient::DoManualCrashdesk",
                   L"Initiative to report the number has reached the maximum limit!");
        return;
    }
    int show = 0;
    std::wstring description;
    ParseManualParams(text, show, description);
    // Counted before the creation, since the report's worker may end and lower the count from its
    // own thread before CreateCrashdesk returns.
    CountManual();
    // 1 forces the display and 2 suppresses it; any other value, such as the 0 of a missing nShow,
    // takes the default last set by UI_SHOW.
    const bool ui = show == 1 ? true : show == 2 ? false : m_bUIShow != 0;
    CreateCrashdesk(Manual, L"", L"", ui, description);
}

void CCrashdeskClient::DoOptManualCrashdesk(const std::wstring& text) {
    CLIENT_SCOPE("CCrashdeskClient::DoOptManualCrashdesk");
    if (ManualLimitReached()) {
        CLIENT_LOG("CCrashdeskClient::DoOptManualCrashdesk",
                   L"Initiative to report the number has reached the maximum limit!");
        return;
    }
    const std::wstring node = ParseOptManualParams(text);
    CountManual();
    // The node text chooses the kind of report and is also handed on as its parameter. The display
    // is off here whatever UI_SHOW has set.
    CreateCrashdesk(node == L"FATALCALLLOGPATH" ? FatalCall : FatalOther, L"", L"", false, node);
}

// A child missing from the command leaves the stored value as it was. The process name is handled
// before the file time, because GetUserProLastModifyTime builds its path from the stored name.
void CCrashdeskClient::TransMainModuleName(const std::wstring& text) {
    CLIENT_SCOPE("CCrashdeskClient::TransMainModuleName");
    const char* op = "CCrashdeskClient::TransMainModuleName";
    CommandText parsed(text);
    std::wstring account, module, processName, processId;
    if (parsed.child("account", account)) m_strAccount = account;
    if (parsed.child("module", module)) m_strModule = module;
    if (parsed.child("processname", processName)) {
        // The name becomes a path under the base folder: only the plug-in process's own program file is taken.
        const bool bare =
            processName.find_first_of(L"/\\") == std::wstring::npos && processName != L"." && processName != L"..";
        // The test for an empty name is needed because executableName returns an empty text on
        // failure, which an empty processname would match.
        if (bare && !processName.empty() && processName == executableName(PluginProcessId())) {
            m_strProcessName = processName;
        } else {
            CLIENT_LOG(op, L"processname refused: not the plug-in process's program file");
        }
    }
    // The time is appended: start from an empty text, or a second command 10 would join two times.
    m_strModifyTime.clear();
    if (!GetUserProLastModifyTime(m_strModifyTime)) CLIENT_LOG(op, L"GetUserProLastModifyTime failed.");
    if (parsed.child("processid", processId)) {
        // wcstol gives 0 for a text that is no number; that counts as a missing id, and the pidfd
        // held so far is kept.
        const long pid = std::wcstol(processId.c_str(), nullptr, 10);
        if (pid != 0) {
            // The process is terminated on a restart later: only the plug-in's own process is accepted.
            if (static_cast<ui::DWORD>(pid) != PluginProcessId()) {
                CLIENT_LOG(op, L"processid refused: not the plug-in's process");
                return;
            }
            // A repeated command replaces the held pidfd, so the old one is closed first or it
            // would leak. A pidfd stays bound to its process even if the number is later given to
            // another one.
            if (m_hMainProcess >= 0) ::close(static_cast<int>(m_hMainProcess));
            const long fd = ::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0);
            m_hMainProcess = fd < 0 ? -1 : static_cast<intptr_t>(fd);
        }
    }
}

int CCrashdeskClient::ParseParams(const std::wstring& text) {
    CLIENT_SCOPE("CCrashdeskClient::ParseParams");
    CommandText parsed(text);
    return parsed.ok() ? parsed.number() : -1;
}

// Both results keep the caller's values when their child is missing, so the caller has to set
// defaults first. nShow has to stand before Des in the text, or Des is not found after it.
bool CCrashdeskClient::ParseManualParams(const std::wstring& text, int& show, std::wstring& description) {
    CLIENT_SCOPE("CCrashdeskClient::ParseManualParams");
    CommandText parsed(text);
    if (!parsed.ok()) return false;
    std::wstring value;
    if (parsed.child("nShow", value)) show = static_cast<int>(std::wcstol(value.c_str(), nullptr, 10));
    parsed.child("Des", description);
    return true;
}

std::wstring CCrashdeskClient::ParseOptManualParams(const std::wstring& text) {
    CLIENT_SCOPE("CCrashdeskClient::ParseOptManualParams");
    CommandText parsed(text);
    std::wstring node;
    parsed.child("node", node);
    return node;
}

std::wstring CCrashdeskClient::ParseCrashParams(const std::wstring& text) {
    CLIENT_SCOPE("CCrashdeskClient::ParseCrashParams");
    CommandText parsed(text);
    std::wstring guid;
    parsed.child("GUID", guid);
    return guid;
}

int CCrashdeskClient::ParseUIShowParams(const std::wstring& text) {
    CLIENT_SCOPE("CCrashdeskClient::ParseUIShowParams");
    CommandText parsed(text);
    std::wstring value;
    if (!parsed.child("nShow", value)) return 0;
    return static_cast<int>(std::wcstol(value.c_str(), nullptr, 10));
}

bool CCrashdeskClient::GetUserProLastModifyTime(std::wstring& text) {
    CLIENT_SCOPE("CCrashdeskClient::GetUserProLastModifyTime");
    struct stat info;
    // The program lies beside the reporter; its reports are elsewhere, in the user's folder.
    if (::stat(Vexalo::FString::WideToUtf8(Vexalo::FPath::GetModuleDir() + m_strProcessName).c_str(), &info) != 0)
        return false;
    std::tm local{};
    if (!localtime_r(&info.st_mtim.tv_sec, &local)) return false;
    wchar_t buf[64];
    // tm_year counts from 1900 and tm_mon from 0, hence the additions. The nanoseconds are cut
    // down to milliseconds: 987654321 prints as 987.
    std::swprintf(buf, 64, L"%4d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(info.st_mtim.tv_nsec / 1000000));
    text += buf;
    return true;
}

// All three are copied under one lock, so a caller never gets the name of one SetContact call with
// the e-mail address of another.
void CCrashdeskClient::GetContact(std::wstring& name, std::wstring& phone, std::wstring& email) {
    Vexalo::ReporterMutexLock lock(&m_lock);
    name = m_strContactName;
    phone = m_strContactPhone;
    email = m_strContactEmail;
}

// Replaces the whole set, so an empty argument clears the earlier value.
void CCrashdeskClient::SetContact(const std::wstring& name, const std::wstring& phone, const std::wstring& email) {
    Vexalo::ReporterMutexLock lock(&m_lock);
    m_strContactName = name;
    m_strContactPhone = phone;
    m_strContactEmail = email;
}
