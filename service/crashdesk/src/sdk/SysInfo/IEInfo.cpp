#include "IEInfo.h"

#include <mutex>

#include "Vexalo/CrashdeskConfigs.h"
#include "Vexalo/FString.h"
#include "Vexalo/TraceLog.h"

namespace {

std::mutex g_browserMutex;
std::function<std::shared_ptr<IBrowserSettings>()> g_browserSettings;

// The code a failed open or read reports (file not found).
constexpr long kNotFound = 2;

void trace(const wchar_t* text, const char* operation) { WriteTraceLog(text, operation, __FILE__, __LINE__); }

std::wstring onOff(uint32_t number) { return LoadLangText(number ? L"IDS_IE_INVOCATION" : L"IDS_IE_FORBIDDEN"); }

}  // namespace

void SetBrowserSettings(std::function<std::shared_ptr<IBrowserSettings>()> provider) {
    std::lock_guard<std::mutex> lock(g_browserMutex);
    g_browserSettings = std::move(provider);
}

void CIEInfo::OutPutRetValue(long code, int site) {
    CrashdeskTraceFormat("CIEInfo::OutPutRetValue", __FILE__, __LINE__, L"%d row return value:%ld.", site, code);
}

bool CIEInfo::GetInformation(SysInfoStream* stream, ReportRecord* record) {
    TraceScope scope("CIEInfo::GetInformation", __FILE__, __LINE__);
    if (!stream) {
        trace(L"CIEInfo::GetInformation input parameter 'pStream' is NULL.", "CIEInfo::GetInformation");
        return false;
    }
    std::function<std::shared_ptr<IBrowserSettings>()> provider;
    {
        std::lock_guard<std::mutex> lock(g_browserMutex);
        provider = g_browserSettings;
    }
    const std::shared_ptr<IBrowserSettings> settings = provider ? provider() : nullptr;
    stream->Write(L"\n\n" + LoadLangText(L"IDS_IE_INFO") + L"\n\n");
    std::wstring version;
    const bool proxy = GetIEVersionAndProxyInfo(settings.get(), stream, version);
    if (!proxy) trace(L"GetIEVersionAndProxyInfo failed", "CIEInfo::GetInformation");
    if (record) record->Browser = Vexalo::FString::WideToOem(version);
    const bool helpers = GetBHOPluginFromRegtable(settings.get(), stream);
    if (!helpers) trace(L"GetBHOPluginFromRegtable failed", "CIEInfo::GetInformation");
    const bool extensions = GetIEExtentPluginInfo(settings.get(), stream);
    if (!extensions) trace(L"GetIEExtentPluginInfo failed", "CIEInfo::GetInformation");
    const bool toolbars = GetToolbarPluginInfo(settings.get(), stream);
    if (!toolbars) trace(L"GetToolbarPluginInfo failed", "CIEInfo::GetInformation");
    if (!proxy && !helpers && !extensions && !toolbars) {
        trace(L"Get IE plug information failed!", "CIEInfo::GetInformation");
        return false;
    }
    return true;
}

bool CIEInfo::GetIEVersionAndProxyInfo(IBrowserSettings* settings, SysInfoStream* stream, std::wstring& version) {
    std::vector<BrowserValue> values;
    if (!settings || !settings->InternetSettings(values)) {
        OutPutRetValue(kNotFound, 1);
        trace(L"RegOpenKeyEx error!", "CIEInfo::GetIEVersionAndProxyInfo");
        return false;
    }
    for (const BrowserValue& value : values) {
        if (value.name == L"User Agent") {
            stream->Write(LoadLangText(L"IDS_IE_VERSION") + value.text + L"\n");
            version = value.text;
        } else if (value.name == L"ProxyEnable") {
            stream->Write(LoadLangText(L"IDS_PROXY_STATE") + onOff(value.number) + L"\n");
        } else if (value.name == L"ProxyServer") {
            stream->Write(LoadLangText(L"IDS_PROXY_SERVER") + value.text + L"\n");
        } else if (value.name == L"ProxyOverride") {
            std::wstring list = value.text;
            ReplaceString(list, L"\r\n", L"\n");
            stream->Write(LoadLangText(L"IDS_PROXY_EXCEPTION") + list + L"\n");
        } else if (value.name == L"EnableHttp1_1") {
            stream->Write(LoadLangText(L"IDS_PROXY_HTTP1_1") + onOff(value.number) + L"\n");
        }
    }
    stream->Write(L"\n");
    return true;
}

bool CIEInfo::GetBHOPluginFromRegtable(IBrowserSettings* settings, SysInfoStream* stream) {
    stream->Write(LoadLangText(L"IDS_BROWERS_HELPER_OBJECT") + L"\n");
    std::vector<std::wstring> classIds;
    if (!settings || !settings->HelperObjects(classIds)) {
        trace(L"RegOpenKeyEx error!", "CIEInfo::GetBHOPluginFromRegtable");
        OutPutRetValue(kNotFound, 2);
        return false;
    }
    for (const std::wstring& classId : classIds) {
        bool hasName = false;
        std::wstring name;
        if (!settings->ClassName(classId, hasName, name)) {
            OutPutRetValue(kNotFound, 3);
            trace(L"RegOpenKeyEx error!", "CIEInfo::GetBHOPluginFromRegtable");
            return false;
        }
        if (!hasName) {
            trace(L"RegQueryValueEx error", "CIEInfo::GetBHOPluginFromRegtable");
            OutPutRetValue(kNotFound, 4);
            continue;
        }
        stream->Write(name + L"\n");
    }
    stream->Write(L"\n");
    return true;
}

bool CIEInfo::GetIEExtentPluginInfo(IBrowserSettings* settings, SysInfoStream* stream) {
    stream->Write(LoadLangText(L"IDS_IE_EXTENTION") + L"\n");
    std::vector<std::wstring> keys;
    if (!settings || !settings->Extensions(keys)) {
        OutPutRetValue(kNotFound, 5);
        trace(L"RegOpenKeyEx error", "CIEInfo::GetIEExtentPluginInfo");
        return false;
    }
    for (const std::wstring& key : keys) {
        std::vector<BrowserValue> values;
        if (!settings->ExtensionValues(key, values)) {
            trace(L"RegOpenKeyEx error!", "CIEInfo::GetIEExtentPluginInfo");
            OutPutRetValue(kNotFound, 6);
            return false;
        }
        // Whichever of the two names the key lists first.
        for (const BrowserValue& value : values) {
            if (value.name == L"ButtonText" || value.name == L"MenuText") {
                stream->Write(value.text + L"\n");
                break;
            }
        }
    }
    stream->Write(L"\n");
    return true;
}

bool CIEInfo::GetToolbarPluginInfo(IBrowserSettings* settings, SysInfoStream* stream) {
    stream->Write(LoadLangText(L"IDS_IE_TOOLBAR") + L"\n");
    std::vector<std::wstring> classIds;
    if (!settings || !settings->Toolbars(classIds)) {
        trace(L"RegOpenKeyEx error!", "CIEInfo::GetToolbarPluginInfo");
        OutPutRetValue(kNotFound, 7);
        return false;
    }
    for (const std::wstring& classId : classIds) {
        bool hasName = false;
        std::wstring name;
        if (!settings->ClassName(classId, hasName, name)) {
            trace(L"RegOpenKeyEx error!", "CIEInfo::GetToolbarPluginInfo");
            OutPutRetValue(kNotFound, 8);
            return false;
        }
        if (!hasName) {
            trace(L"RegQueryValueEx error!", "CIEInfo::GetToolbarPluginInfo");
            OutPutRetValue(kNotFound, 9);
            continue;
        }
        // Only the first ampersand is the accelerator mark.
        const size_t mark = name.find(L'&');
        if (mark != std::wstring::npos) name.erase(mark, 1);
        stream->Write(name + L"\n");
    }
    return true;
}
