// Loads an arbitrary settings file, and reads a language text from it as a language file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "Vexalo/CrashdeskConfigs.h"
#include "Vexalo/FString.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/crashdesk_config_fuzz." + std::to_string(getpid()) + ".ini";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    const std::wstring wpath = Vexalo::FString::Utf8ToWide(path);
    CCrashdeskConfigs configs;
    configs.Load(wpath);
    std::wstring text;
    ReadLangString(L"en", L"IDS_UI_FAULT_REPORT", text, wpath);
    std::wstring expanded(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
    ExpandPath(expanded);
    return 0;
}
