// The reporter's command line from outside: the input split at NUL bytes into arguments (UTF-8, any bytes), each
// "%HWND%" in it standing for the number of a live window of this process, joined as the program joins them and
// parsed: the reporter binds only to that window, and only when both switches are there and the line fits.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "UIApp.h"
#include "velkaro_ui/window.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

void replaceAll(std::string& text, const std::string& what, const std::string& with) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ui::CWnd* plugin = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        check(ui::EnsureApplication());
        auto* window = new ui::CWnd;
        check(window->Create(nullptr));
        return window;
    }();
    static const std::string live = std::to_string(reinterpret_cast<uintptr_t>(plugin->GetSafeHwnd()));
    if (size > 4096) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    replaceAll(text, "%HWND%", live);
    std::vector<std::string> arguments{"crashdesk"};
    for (size_t start = 0; start <= text.size() && arguments.size() < 32;) {
        const size_t end = std::min(text.find('\0', start), text.size());
        arguments.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    const std::wstring line = ReporterCommandLine(static_cast<int>(argv.size()), argv.data());

    const size_t at = line.find(L"-MsgWndId:");
    const bool bound = line.size() < 260 && line.find(L"-START_BY_PLUGIN") != std::wstring::npos &&
                       at != std::wstring::npos && std::to_wstring(ReadWindowNumber(line.c_str() + at + 10)) ==
                                                       std::wstring(live.begin(), live.end());
    check(theApp.ParseCommandLine(line) == bound);
    return 0;
}
