#include "VideoInfo.h"

#include <mutex>

#include "Vexalo/CrashdeskConfigs.h"
#include "Vexalo/FString.h"
#include "Vexalo/TraceLog.h"

namespace {

std::mutex g_cameraMutex;
std::function<bool(std::vector<std::wstring>&)> g_cameraProvider;

}  // namespace

void SetCameraProvider(std::function<bool(std::vector<std::wstring>&)> provider) {
    std::lock_guard<std::mutex> lock(g_cameraMutex);
    g_cameraProvider = std::move(provider);
}

bool CVideoInfo::GetInformation(SysInfoStream* stream, ReportRecord* record) {
    TraceScope scope("CVideoInfo::GetInformation", __FILE__, __LINE__);
    std::shared_ptr<IWmiServices> services;
    if (!InitWMI(services)) {
        WriteTraceLog(L"InitWMI failed.", "CVideoInfo::GetInformation", __FILE__, __LINE__);
        return false;
    }
    std::vector<std::unique_ptr<IWmiObject>> adapters;
    if (!services->Execute(L"SELECT * FROM Win32_VideoController", adapters)) {
        WriteTraceLog(L"Query Win32_VideoController information failed.", "CVideoInfo::GetInformation", __FILE__,
                      __LINE__);
        return false;
    }
    if (!stream) return false;
    stream->Write(L"\n\n\n" + LoadLangText(L"IDS_VIDEO_DEVICE_INFO") + L"\n\n");
    for (const std::unique_ptr<IWmiObject>& adapter : adapters) {
        if (!adapter) break;
        WmiValue value;
        OutputInfo(L"Name", LoadLangText(L"IDS_VIDEO_DEVICE_NAME").c_str(), adapter.get(), value, stream,
                   nullptr);
        if (record) {
            record->VedioType = "Vedio";
            record->VedioName = value.type == WmiValue::String ? Vexalo::FString::WideToAnsi(value.text) : "";
        }
        value = WmiValue();
        OutputInfo(L"AdapterCompatibility", LoadLangText(L"IDS_AUDIO_DEVICE_MANUFACTURER").c_str(),
                   adapter.get(), value, stream, nullptr);
        value = WmiValue();
        if (adapter->Get(L"Status", value) && value.type == WmiValue::String) {
            // Only "OK" exactly, as the query reports it, is an open device.
            stream->Write(LoadLangText(L"IDS_AUDIO_DEVICE_SITUATION") +
                          LoadLangText(value.text == L"OK" ? L"IDS_AUDIO_ADAPTER_OPEN"
                                                                   : L"IDS_AUDIO_ADAPTER_CLOSE") +
                          L"\n");
        }
        value = WmiValue();
        OutputInfo(L"DriverVersion", LoadLangText(L"IDS_VIDEO_DRIVE_VERSION").c_str(), adapter.get(), value,
                   stream, nullptr);
        if (record && value.type != WmiValue::Null) {
            record->VedioDriverVer =
                value.type == WmiValue::String ? Vexalo::FString::WideToAnsi(value.text) : std::to_string(value.number);
        }
        stream->Write(L"\n");
    }
    if (!GetCameraInfoByDirectShow(stream))
        WriteTraceLog(L"Get Camer Information failed.", "CVideoInfo::GetInformation", __FILE__, __LINE__);
    return true;
}

bool CVideoInfo::GetCameraInfoByDirectShow(SysInfoStream* stream) {
    TraceScope scope("CVideoInfo::GetCameraInfoByDirectShow", __FILE__, __LINE__);
    std::function<bool(std::vector<std::wstring>&)> provider;
    {
        std::lock_guard<std::mutex> lock(g_cameraMutex);
        provider = g_cameraProvider;
    }
    std::vector<std::wstring> names;
    if (!provider || !provider(names)) {
        WriteTraceLog(L"CoCreateInstance creates ICreateDevEnum object failed.",
                      "CVideoInfo::GetCameraInfoByDirectShow", __FILE__, __LINE__);
        return false;
    }
    for (const std::wstring& name : names)
        stream->Write(LoadLangText(L"IDS_VIDEO_CAMERA_NAME") + name + L"\n");
    return true;
}
