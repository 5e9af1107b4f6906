// Loads an arbitrary settings file (its numbers within their bounds), and reads a language text from it as a
// language file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Vexalo/CrashdeskConfigs.h"
#include "Vexalo/FString.h"
#include "testkit/fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const velkaro::testkit::FuzzScratchFile file("crashdesk_config_fuzz", ".ini");
    const std::string& path = file.path;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    const std::wstring wpath = Vexalo::FString::Utf8ToWide(path);
    CCrashdeskConfigs configs;
    configs.Load(wpath);
    // The numbers are clamped as they are read, and the template is cut to its buffer.
    if (configs.GetManualCount() < 1 || configs.GetLogSize() < 1 || configs.GetSendCount() < 0 ||
        configs.GetLocalCount() < 0 || configs.GetEMailStyle().size() > 259) {
        __builtin_trap();
    }
    std::wstring text;
    ReadLangString(L"en", L"IDS_UI_FAULT_REPORT", text, wpath);
    std::wstring expanded(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
    ExpandPath(expanded);
    return 0;
}
