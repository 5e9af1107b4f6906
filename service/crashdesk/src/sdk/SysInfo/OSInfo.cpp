#include "OSInfo.h"

#include <cstdint>
#include <mutex>

#include "Vexalo/CrashdeskConfigs.h"
#include "Vexalo/FString.h"
#include "Vexalo/TraceLog.h"

namespace {

std::mutex g_osMutex;
std::function<std::wstring()> g_summaryProvider;
std::function<bool(std::vector<std::wstring>&)> g_cpuNameProvider;

struct SummaryLabel {
    const wchar_t* chinese;
    const wchar_t* english;
    std::string ReportRecord::*field;
};

const wchar_t kHotfixChinese[] = L"修补程序:";
const wchar_t kHotfixEnglish[] = L"Hotfix(s):";

const SummaryLabel kLabels[] = {
    {L"主机名:", L"Host Name:", &ReportRecord::TerminalInfoName},
    {L"OS 名称:", L"OS Name:", &ReportRecord::OSName},
    {L"OS 版本:", L"OS Version:", &ReportRecord::OSVersion},
    {L"OS 制造商:", L"OS Manufacturer:", &ReportRecord::OSPublisher},
    {L"启动设备:", L"Boot Device:", &ReportRecord::OSStartupDevice},
    {L"系统类型:", L"System Type:", &ReportRecord::SystemType},
    {L"系统制造商:", L"System Manufacturer:", &ReportRecord::SystemMaker},
    {L"系统型号:", L"System Model:", &ReportRecord::SystemModule},
    {L"处理器:", L"Processor(s):", &ReportRecord::SystemProcessor},
    {L"BIOS 版本:", L"BIOS Version:", &ReportRecord::SystemBIOS},
    {L"域:", L"Domain:", &ReportRecord::OSDomain},
};

// A kilobyte count read as text, in megabytes rounded up; false when the value is not text. Leading digits only
// count (none: 0), in 64 bits, so counts beyond 32 bits stay right.
bool megabytes(const IWmiObject& object, const wchar_t* property, int64_t& mb) {
    WmiValue value;
    if (!object.Get(property, value) || value.type != WmiValue::String) return false;
    int64_t kb = 0;
    size_t i = 0;
    while (i < value.text.size() && value.text[i] == L' ') ++i;
    for (; i < value.text.size() && value.text[i] >= L'0' && value.text[i] <= L'9'; ++i) {
        if (kb > (INT64_MAX - 9) / 10) break;
        kb = kb * 10 + (value.text[i] - L'0');
    }
    mb = (kb + 1023) >> 10;
    return true;
}

}  // namespace

void SetOsSummaryProvider(std::function<std::wstring()> provider) {
    std::lock_guard<std::mutex> lock(g_osMutex);
    g_summaryProvider = std::move(provider);
}

void SetCpuNameProvider(std::function<bool(std::vector<std::wstring>&)> provider) {
    std::lock_guard<std::mutex> lock(g_osMutex);
    g_cpuNameProvider = std::move(provider);
}

bool COsInfo::GetInformation(SysInfoStream* stream, ReportRecord* record) {
    TraceScope scope("COsInfo::GetInformation", __FILE__, __LINE__);
    if (!stream) return false;
    stream->Write(LoadLangText(L"IDS_OS_INFORMATION") + L"\n");
    if (m_bSysInfoCmd && !GetOsInfoFormCommandLine(stream, record))
        WriteTraceLog(L"GetOsInfoFormCommandLine failed!", "COsInfo::GetInformation", __FILE__, __LINE__);
    std::shared_ptr<IWmiServices> services;
    if (!InitWMI(services)) {
        WriteTraceLog(L"PrepareForWMI excute in OSInfo failed.", "COsInfo::GetInformation", __FILE__, __LINE__);
        return false;
    }
    std::vector<std::unique_ptr<IWmiObject>> systems;
    if (!services->Execute(L"SELECT * FROM Win32_OperatingSystem", systems)) {
        WriteTraceLog(L"Query Win32_OperatingSystem information failed.", "COsInfo::GetInformation", __FILE__,
                      __LINE__);
        return false;
    }
    for (const std::unique_ptr<IWmiObject>& system : systems) {
        if (!system) break;
        WmiValue value;
        if (!m_bSysInfoCmd) {
            OutputInfo(L"Caption", LoadLangText(L"IDS_OS_NAME").c_str(), system.get(), value, stream, nullptr);
            OutputInfo(L"CSDVersion", L" ", system.get(), value, stream, nullptr);
            OutputInfo(L"Manufacturer", LoadLangText(L"IDS_OS_PROVIDER").c_str(), system.get(), value, stream,
                       nullptr);
            stream->Write(LoadLangText(L"IDS_OS_CPU_NAME") + L"\n");
            if (!GetCpuInfoFromReg(stream))
                WriteTraceLog(L"GetCpuInfoFromReg failed!", "COsInfo::GetInformation", __FILE__, __LINE__);
        }
        OutputInfo(L"OSLanguage", LoadLangText(L"IDS_OS_LANGUAGE").c_str(), system.get(), value, stream, nullptr);
        stream->Write(LoadLangText(L"IDS_OS_MEMORY_STATE"));
        int64_t total = 0, free = 0;
        const bool hasTotal = megabytes(*system, L"SizeStoredInPagingFiles", total);
        const bool hasFree = megabytes(*system, L"FreeSpaceInPagingFiles", free);
        const std::wstring used = hasFree ? std::to_wstring((hasTotal ? total : 0) - free) : std::wstring();
        stream->Write(used + L"M / " + (hasTotal ? std::to_wstring(total) : std::wstring()) + L"M\n");
    }
    GetCpuAndMemState(services, stream);
    return true;
}

bool COsInfo::GetCpuAndMemState(const std::shared_ptr<IWmiServices>& services, SysInfoStream* stream) {
    TraceScope scope("COsInfo::GetCpuAndMemState", __FILE__, __LINE__);
    std::vector<std::unique_ptr<IWmiObject>> processors;
    if (!services || !services->Execute(L"SELECT * FROM Win32_Processor", processors)) {
        WriteTraceLog(L"Query Win32_Processor information failed.", "COsInfo::GetCpuAndMemState", __FILE__,
                      __LINE__);
        return false;
    }
    for (const std::unique_ptr<IWmiObject>& processor : processors) {
        if (!processor) break;
        WmiValue value;
        OutputInfo(L"LoadPercentage", LoadLangText(L"IDS_OS_CPU_STATE").c_str(), processor.get(), value, stream,
                   L"%");
    }
    return true;
}

bool COsInfo::GetCpuInfoFromReg(SysInfoStream* stream) {
    TraceScope scope("COsInfo::GetCpuInfoFromReg", __FILE__, __LINE__);
    std::function<bool(std::vector<std::wstring>&)> provider;
    {
        std::lock_guard<std::mutex> lock(g_osMutex);
        provider = g_cpuNameProvider;
    }
    std::vector<std::wstring> names;
    if (!provider || !provider(names)) {
        WriteTraceLog(L"RegOpenKeyEx failed", "COsInfo::GetCpuInfoFromReg", __FILE__, __LINE__);
        return false;
    }
    for (const std::wstring& name : names) stream->Write(name + L"\n");
    return true;
}

bool COsInfo::GetOsInfoFormCommandLine(SysInfoStream* stream, ReportRecord* record) {
    TraceScope scope("COsInfo::GetOsInfoFormCommandLine", __FILE__, __LINE__);
    std::function<std::wstring()> provider;
    {
        std::lock_guard<std::mutex> lock(g_osMutex);
        provider = g_summaryProvider;
    }
    std::wstring summary = provider ? provider() : std::wstring();
    if (summary.empty()) return false;
    CutHotfixSection(summary, kHotfixChinese, kHotfixEnglish);
    ReplaceString(summary, L"\r\n", L"\n");
    stream->Write(summary);
    if (record) {
        for (const SummaryLabel& label : kLabels)
            record->*label.field = Vexalo::FString::WideToOem(GetValueByLabel(summary, label.chinese, label.english));
    }
    return true;
}

void COsInfo::CutHotfixSection(std::wstring& text, const std::wstring& chinese, const std::wstring& english) {
    size_t at = chinese.empty() ? std::wstring::npos : text.find(chinese);
    if (at == std::wstring::npos && !english.empty()) at = text.find(english);
    if (at != std::wstring::npos) text.erase(at);
}

std::wstring COsInfo::GetValueByLabel(const std::wstring& text, const std::wstring& chinese,
                                      const std::wstring& english) {
    size_t at = chinese.empty() ? std::wstring::npos : text.find(chinese);
    if (at == std::wstring::npos && !english.empty()) at = text.find(english);
    if (at == std::wstring::npos) return std::wstring();
    const size_t colon = text.find(L':', at + 1);
    if (colon == std::wstring::npos) return std::wstring();
    const size_t start = text.find_first_not_of(L' ', colon + 1);
    if (start == std::wstring::npos) return std::wstring();
    const size_t end = text.find_first_of(L"\r\n", start);
    if (end == std::wstring::npos) return std::wstring();
    return text.substr(start, end - start);
}
