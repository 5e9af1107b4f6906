#include "SysInfo.h"

#include <mutex>

#include "Vexalo/FPath.h"
#include "Vexalo/FString.h"
#include "Vexalo/TraceLog.h"
#include "privatefiles/private_files.h"

namespace {

std::mutex g_registryMutex;
std::function<std::shared_ptr<IWmiServices>()> g_provider;
SysInfoCollectors g_collectors;
std::function<std::wstring(const std::wstring&)> g_commandRunner;

}  // namespace

SysInfoStream::~SysInfoStream() { Close(); }

bool SysInfoStream::Open(const std::wstring& path) {
    Close();
    file_ = privatefiles::OpenStream(Vexalo::FString::WideToUtf8(path).c_str(), "wb");
    if (!file_) return false;
    std::fputs("\xFF\xFE", file_);
    return true;
}

bool SysInfoStream::OpenAppend(const std::wstring& path) {
    Close();
    file_ = privatefiles::OpenStream(Vexalo::FString::WideToUtf8(path).c_str(), "ab");
    return file_ != nullptr;
}

void SysInfoStream::Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

void SysInfoStream::Write(const std::wstring& text) {
    if (!file_) return;
    std::string bytes;
    auto unit = [&bytes](uint32_t u) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>((u >> 8) & 0xFF);
    };
    for (wchar_t c : text) {
        const uint32_t cp = static_cast<uint32_t>(c);
        if (cp == L'\n') unit(L'\r');
        if (cp > 0xFFFF) {
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            unit(cp);
        }
    }
    std::fwrite(bytes.data(), 1, bytes.size(), file_);
}

void SetWmiProvider(std::function<std::shared_ptr<IWmiServices>()> provider) {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    g_provider = std::move(provider);
}

void SetSysInfoCollectors(SysInfoCollectors collectors) {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    g_collectors = std::move(collectors);
}

SysInfoCollectors GetSysInfoCollectors() {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    return g_collectors;
}

bool CSysInfo::InitWMI(std::shared_ptr<IWmiServices>& services) {
    std::function<std::shared_ptr<IWmiServices>()> provider;
    {
        std::lock_guard<std::mutex> lock(g_registryMutex);
        provider = g_provider;
    }
    if (!provider) {
        WriteTraceLog(L"CreateInstance creates IWbemLocatorPtr object failed.", "CSysInfo::InitWMI", __FILE__,
                      __LINE__);
        return false;
    }
    services.reset();
    services = provider();
    if (!services) {
        WriteTraceLog(L"ConnectServer connects WMI failed.", "CSysInfo::InitWMI", __FILE__, __LINE__);
        return false;
    }
    return true;
}

void CSysInfo::OutputInfo(const wchar_t* property, const wchar_t* label, const IWmiObject* object, WmiValue& value,
                          SysInfoStream* stream, const wchar_t* suffix) {
    TraceScope scope("CSysInfo::OutputInfo", __FILE__, __LINE__);
    if (!property || !label || !stream) {
        WriteTraceLog(L"NULL == device || NULL == name || NULL == pStream ", "CSysInfo::OutputInfo", __FILE__,
                      __LINE__);
        return;
    }
    if (!object || !object->Get(property, value)) return;
    stream->Write(label);
    if (value.type == WmiValue::String) {
        const std::wstring marked = ReplaceRegisteredMarks(value.text);
        stream->Write(marked.empty() ? value.text : marked);
    } else if (value.type == WmiValue::Int32) {
        stream->Write(std::to_wstring(value.number));
        if (suffix) stream->Write(suffix);
    }
    stream->Write(L"\n");
}

std::wstring CSysInfo::ReplaceRegisteredMarks(const std::wstring& text) {
    const size_t registered = text.find(L'\u00AE');
    const size_t tradeFrom = registered == std::wstring::npos ? 0 : registered;
    const size_t trade = text.find(L'\u2122', tradeFrom);
    if (registered == std::wstring::npos && trade == std::wstring::npos) return std::wstring();
    std::wstring out = text;
    // The later mark first, so that the earlier position stays valid.
    if (trade != std::wstring::npos) out.replace(trade, 1, L"(TM)");
    if (registered != std::wstring::npos) out.replace(registered, 1, L"(R)");
    return out;
}

void CSysInfo::ReplaceString(std::wstring& text, const std::wstring& what, const std::wstring& with) {
    if (what.empty()) return;
    size_t at = text.find(what);
    while (at != std::wstring::npos) {
        text.replace(at, what.size(), with);
        at = text.find(what, at + with.size());
    }
}

void SetSysInfoCommandRunner(std::function<std::wstring(const std::wstring&)> runner) {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    g_commandRunner = std::move(runner);
}

std::wstring CSysInfo::RunCommand(const std::wstring& commandLine) {
    std::function<std::wstring(const std::wstring&)> runner;
    {
        std::lock_guard<std::mutex> lock(g_registryMutex);
        runner = g_commandRunner;
    }
    if (runner) return runner(commandLine);
    return Vexalo::FOperatingSystem::RunCommand(commandLine, kSysInfoCommandTimeoutMs);
}
