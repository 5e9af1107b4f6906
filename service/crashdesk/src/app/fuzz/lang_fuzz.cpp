// Language files from outside: any bytes as crashdesk_lang.ini; the texts of the report prompt and of the software
// version block, and the key of the file's own first line, read in the shipped languages and in the file's own first
// section; then the prompt and the bounded version block made of them. A text stays within its 1,023 characters, a
// failed read changes nothing, the two readers agree, and the version block ends inside its buffer.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <string>
#include <vector>

#include "CrashdeskClient.h"
#include "Report.h"
#include "ReportFiles.h"
#include "Vexalo/CrashdeskConfigs.h"
#include "Vexalo/FString.h"
#include "testkit/fuzz_scratch.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using velkaro::testkit::FuzzScratchFile;
    static const FuzzScratchFile langFile("crashdesk_lang_fuzz", ".ini");
    const std::string& path = langFile.path;
    // A module with one translation of its version texts, whose labels come from the language file.
    static const FuzzScratchFile module("crashdesk_lang_fuzz", ".module"),
        version("crashdesk_lang_fuzz", ".module.version");
    static const bool written = [] {
        std::ofstream(module.path) << "module";
        std::ofstream(version.path) << "[040904b0]\nFileVersion=1.2.3.4\nProductName=Velkaro\n"
                                       "ProductVersion=1.2\nCompanyName=\n";
        return true;
    }();
    (void)written;
    static CCrashdeskClient client;
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const std::wstring wpath = Vexalo::FString::Utf8ToWide(path);
    SetLangFilePath(wpath);

    std::vector<std::wstring> languages{L"en", L"zh_CN", L"es"};
    std::vector<std::wstring> keys{L"IDS_UI_MANUAL",           L"IDS_UI_DESCRIBE1",          L"IDS_UI_DESCRIBE5",
                                   L"IDS_SOFTWARE_FILE_VERSION", L"IDS_SOFTWARE_COMPANY_NAME", L"IDS_YES"};
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t open = text.find('[');
    const size_t close = open == std::string::npos ? open : text.find(']', open);
    if (close != std::string::npos && close - open < 64) {
        languages.push_back(Vexalo::FString::Utf8ToWide(text.substr(open + 1, close - open - 1)));
        const size_t line = text.find('\n', close);
        const size_t eq = line == std::string::npos ? line : text.find('=', line);
        if (eq != std::string::npos && eq - line < 64) {
            keys.push_back(Vexalo::FString::Utf8ToWide(text.substr(line + 1, eq - line - 1)));
        }
    }
    for (const std::wstring& language : languages) {
        SetLanguage(language.c_str());
        for (const std::wstring& key : keys) {
            const std::wstring value = LoadLangText(key.c_str());
            check(value.size() <= 1023);
            std::wstring kept = L"kept";
            if (!ReadLangString(language.c_str(), key.c_str(), kept, wpath)) check(kept == L"kept" && value.empty());
            else check(kept == value && !kept.empty());
        }
        for (int32_t kind : {Manual, Crash}) {
            CReport report(kind, L"fuzz", L"", false, L"", &client);
            (void)report.SetPrompt(language);
        }
    }
    // The version block in the file's own language, in a buffer that may be too small for it.
    for (size_t capacity : {size_t{17}, size % 600 + 1}) {
        std::vector<wchar_t> buffer(capacity + 1, L'\x7f');
        if (GetModuleVersionText(Vexalo::FString::Utf8ToWide(module.path), buffer.data(), capacity, nullptr)) {
            check(std::wcslen(buffer.data()) < capacity);
        }
        check(buffer[capacity] == L'\x7f');
    }
    SetLanguage(L"en");
    return 0;
}
