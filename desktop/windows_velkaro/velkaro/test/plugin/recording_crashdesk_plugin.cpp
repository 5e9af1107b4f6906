// A crash-report plug-in for the start-up tests: each operation called appends "<position>[:<texts>];" to
// crashdesk-calls.txt beside the library, so a test reads what a program (this one or another process) called.
// Built with NO_INTERFACE, GetPluginInterface gives null.
#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "crashdesk_plugin/crashdesk_plugin.h"

namespace {

// The texts start-up gives are ASCII; anything else shows as '?'.
std::string Narrow(const wchar_t* text) {
    if (!text) return "(null)";
    std::string out;
    for (; *text; ++text) out += (*text > 0 && *text < 0x80) ? static_cast<char>(*text) : '?';
    return out;
}

void Note(const std::string& call) {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&Note), &info) == 0 || !info.dli_fname) return;
    const std::string file = std::filesystem::path(info.dli_fname).parent_path().string() + "/crashdesk-calls.txt";
    if (FILE* f = std::fopen(file.c_str(), "a")) {
        std::fputs((call + ";").c_str(), f);
        std::fclose(f);
    }
}

class RecordingPlugin : public ICrashdeskPlugin {
public:
    bool Start() override { return Note("0"), true; }
    void Stop() override { Note("1"); }
    bool ManualReport(bool, const wchar_t* description) override { return Note("2:" + Narrow(description)), true; }
    bool RequestReport() override { return Note("3"), true; }
    bool IsConnected() override { return Note("4"), true; }
    void SetAppInfo(const wchar_t* module, const wchar_t* account) override {
        Note("5:" + Narrow(module) + "," + Narrow(account));
    }
    void SetLanguage(const wchar_t* language) override { Note("6:" + Narrow(language)); }
    void SetZipName(const wchar_t* prefix) override { Note("7:" + Narrow(prefix)); }
    void SetUIShow(bool show) override { Note(show ? "8:1" : "8:0"); }
    void PrepareLogReport() override { Note("9"); }
};

RecordingPlugin g_plugin;

}  // namespace

extern "C" __attribute__((visibility("default"))) ICrashdeskPlugin* GetPluginInterface() {
#ifdef NO_INTERFACE
    return nullptr;
#else
    return &g_plugin;
#endif
}
