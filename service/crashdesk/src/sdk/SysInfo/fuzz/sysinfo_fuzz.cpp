// System summaries as the collector reads them: UTF-8 text cut before its hotfix part, then every label looked up.
#include <cstddef>
#include <cstdint>
#include <string>

#include "OSInfo.h"
#include "Vexalo/FString.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::wstring text = Vexalo::FString::Utf8ToWide(std::string(reinterpret_cast<const char*>(data), size));
    COsInfo::CutHotfixSection(text, L"修补程序:", L"Hotfix(s):");
    static const wchar_t* const labels[][2] = {
        {L"主机名:", L"Host Name:"}, {L"OS 版本:", L"OS Version:"}, {L"BIOS 版本:", L"BIOS Version:"},
        {L"处理器:", L"Processor(s):"}, {L"域:", L"Domain:"}, {L"", L":"}, {L"", L""},
    };
    for (const auto& label : labels) {
        const std::wstring value = COsInfo::GetValueByLabel(text, label[0], label[1]);
        if (value.size() > text.size()) __builtin_trap();
    }
    return 0;
}
