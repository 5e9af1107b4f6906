#include "AudioInfo.h"

#include <mutex>

#include "Vexalo/CrashdeskConfigs.h"
#include "Vexalo/FString.h"
#include "Vexalo/TraceLog.h"

namespace {

std::mutex g_audioMutex;
std::function<std::shared_ptr<IAudioVolumes>()> g_volumes;
std::function<AudioDriverLookup(const std::wstring&, std::wstring&)> g_driverVersions;

constexpr size_t kDriverVersionCapacity = 259;

void trace(const wchar_t* text, const char* operation) { WriteTraceLog(text, operation, __FILE__, __LINE__); }

}  // namespace

void SetAudioVolumes(std::function<std::shared_ptr<IAudioVolumes>()> provider) {
    std::lock_guard<std::mutex> lock(g_audioMutex);
    g_volumes = std::move(provider);
}

void SetAudioDriverVersionProvider(std::function<AudioDriverLookup(const std::wstring&, std::wstring&)> provider) {
    std::lock_guard<std::mutex> lock(g_audioMutex);
    g_driverVersions = std::move(provider);
}

bool CAuioInfo::GetInformation(SysInfoStream* stream, ReportRecord* record) {
    TraceScope scope("CAuioInfo::GetInformation", __FILE__, __LINE__);
    std::shared_ptr<IWmiServices> services;
    if (!InitWMI(services)) {
        trace(L"PrepareForWMI excute in AudioInfo failed.", "CAuioInfo::GetInformation");
        return false;
    }
    std::vector<std::unique_ptr<IWmiObject>> devices;
    if (!services->Execute(L"SELECT * FROM Win32_SoundDevice", devices)) {
        trace(L"Query Win32_SoundDevice information failed.", "CAuioInfo::GetInformation");
        return false;
    }
    if (!stream) return false;
    stream->Write(L"\n\n\n" + LoadLangText(L"IDS_AUDIO_DEVICE_INFO") + L"\n\n");
    for (const std::unique_ptr<IWmiObject>& device : devices) {
        if (!device) break;
        WmiValue value;
        OutputInfo(L"Name", LoadLangText(L"IDS_AUDIO_DEVICE_NAME").c_str(), device.get(), value, stream, nullptr);
        const std::wstring name = value.type == WmiValue::String ? value.text : std::wstring();
        if (record) {
            record->AudioType = "Audio";
            record->AudioName = Vexalo::FString::WideToAnsi(name);
        }
        value = WmiValue();
        OutputInfo(L"Manufacturer", LoadLangText(L"IDS_AUDIO_DEVICE_MANUFACTURER").c_str(), device.get(), value,
                   stream, nullptr);
        value = WmiValue();
        if (device->Get(L"StatusInfo", value)) {
            // A number given as text counts too; anything else is not "enabled" (3).
            int32_t status = value.number;
            if (value.type == WmiValue::String) status = static_cast<int32_t>(std::wcstol(value.text.c_str(), nullptr, 10));
            if (value.type == WmiValue::Null || value.type == WmiValue::Other) status = 0;
            stream->Write(LoadLangText(L"IDS_AUDIO_DEVICE_SITUATION") +
                          LoadLangText(static_cast<int16_t>(status) == 3 ? L"IDS_AUDIO_ADAPTER_OPEN"
                                                                         : L"IDS_AUDIO_ADAPTER_CLOSE") +
                          L"\n");
        }
        if (!GetAudioDriverVersion(name, stream)) trace(L"GetAudioDriverVersion falied!", "CAuioInfo::GetInformation");
        if (record) record->AudioDriverVer = Vexalo::FString::WideToOem(m_szDriverVersion);
    }
    return GetAudioInfoByWMI2(stream);
}

bool CAuioInfo::GetAudioDriverVersion(const std::wstring& name, SysInfoStream* stream) {
    std::function<AudioDriverLookup(const std::wstring&, std::wstring&)> provider;
    {
        std::lock_guard<std::mutex> lock(g_audioMutex);
        provider = g_driverVersions;
    }
    std::wstring version;
    const AudioDriverLookup found = provider ? provider(name, version) : AudioDriverLookup::NotFound;
    // Before the driver is found the previous device's version stays; once it is, it is replaced.
    if (found == AudioDriverLookup::NotFound) return false;
    m_szDriverVersion.clear();
    if (found == AudioDriverLookup::Found) {
        stream->Write(LoadLangText(L"IDS_AUDIO_DRIVER_VERSION") + version + L"\n");
        m_szDriverVersion = version.substr(0, kDriverVersionCapacity);
    }
    stream->Write(L"\n");
    return true;
}

bool CAuioInfo::GetAudioInfoByWMI2(SysInfoStream* stream) {
    std::function<std::shared_ptr<IAudioVolumes>()> provider;
    {
        std::lock_guard<std::mutex> lock(g_audioMutex);
        provider = g_volumes;
    }
    const std::shared_ptr<IAudioVolumes> volumes = provider ? provider() : nullptr;
    uint32_t major = 0, minor = 0;
    if (!volumes || !volumes->GetVersion(major, minor)) return true;
    if (major == 6 && (minor == 0 || minor == 1)) {
        if (!GetVistaDeviceVolumn(*volumes, stream)) {
            trace(L"GetVistaDeviceVolumn get Device volume falied.", "CAuioInfo::GetAudioInfoByWMI2");
            return false;
        }
        return true;
    }
    GetDeviceVolumn(*volumes, stream, 1);
    GetDeviceVolumn(*volumes, stream, 2);
    return true;
}

bool CAuioInfo::GetVistaDeviceVolumn(IAudioVolumes& volumes, SysInfoStream* stream) {
    TraceScope scope("CAuioInfo::GetVistaDeviceVolumn", __FILE__, __LINE__);
    std::vector<AudioEndpoint> endpoints;
    if (!volumes.GetEndpoints(endpoints)) {
        trace(L"EnumAudioEndpoints get s IMMDeviceCollection pointer failed.", "CAuioInfo::GetVistaDeviceVolumn");
        return false;
    }
    if (endpoints.empty()) {
        trace(L"There is no device.", "CAuioInfo::GetVistaDeviceVolumn");
        return false;
    }
    for (const AudioEndpoint& endpoint : endpoints) {
        if (!endpoint.formFactorKnown) {
            trace(L"GetValue get special device property failed.", "CAuioInfo::GetVistaDeviceVolumn");
            continue;
        }
        if (endpoint.formFactor != 1 && endpoint.formFactor != 4) continue;
        if (!endpoint.volumeOk) {
            trace(L"GetVolumeStepInfo get volumn failed.", "GetVistaVolumeAndMute");
            continue;
        }
        if (!endpoint.muteOk) {
            trace(L"GetMute get mute failed.", "GetVistaVolumeAndMute");
            continue;
        }
        // Fewer than two steps has no scale: the lowest step is 0, any other full.
        const int64_t volume = endpoint.stepCount >= 2 ? endpoint.step * 100u / (endpoint.stepCount - 1)
                                                       : (endpoint.step ? 100 : 0);
        PrintVolumeInfo(volume, stream, endpoint.mute, endpoint.formFactor == 1);
    }
    return true;
}

bool CAuioInfo::GetDeviceVolumn(IAudioVolumes& volumes, SysInfoStream* stream, int kind) {
    TraceScope scope("CAuioInfo::GetDeviceVolumn", __FILE__, __LINE__);
    const std::vector<MixerDevice> mixers = volumes.GetMixers();
    if (mixers.empty()) {
        trace(L"There's no mixerdevice.", "CAuioInfo::GetDeviceVolumn");
        return true;
    }
    for (const MixerDevice& mixer : mixers) {
        if (!mixer.opened) {
            trace(L"MixerOpen open mixerdevice failed.", "CAuioInfo::GetDeviceVolumn");
            continue;
        }
        const MixerLine& line = kind == 1 ? mixer.speaker : mixer.microphone;
        if (!line.found) {
            trace(L"MixerGetLineInfo get the spcified mixerdevice line information failed.",
                  "CAuioInfo::GetDeviceVolumn");
            continue;
        }
        if (!line.volume.ok || !line.mute.ok) {
            trace(L"GetVolumeAndMute get system volume failed.", "CAuioInfo::GetDeviceVolumn");
            continue;
        }
        // In 64 bits, so wide bounds cannot overflow; equal bounds have no scale and give 0.
        const int64_t range = static_cast<int64_t>(line.volume.maximum) - line.volume.minimum;
        const int64_t volume =
            range ? (static_cast<int64_t>(line.volume.value) - line.volume.minimum) * 100 / range : 0;
        PrintVolumeInfo(volume, stream, line.mute.value != 0, kind == 1);
    }
    return true;
}

void CAuioInfo::PrintVolumeInfo(int64_t volume, SysInfoStream* stream, bool muted, bool speaker) {
    stream->Write(LoadLangText(speaker ? L"IDS_AUDIO_VOLUM" : L"IDS_AUDIO_MICROPHONE_VOLUM") +
                  std::to_wstring(volume) + L"\n");
    stream->Write(LoadLangText(speaker ? L"IDS_AUDIO_VOLUM_ZERO" : L"IDS_AUDIO_MICROPHONE_VOLUM_ZERO") +
                  LoadLangText(muted ? L"IDS_YES" : L"IDS_NO") + L"\n\n");
}
