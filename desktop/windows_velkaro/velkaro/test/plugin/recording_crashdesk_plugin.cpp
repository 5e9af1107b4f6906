// A crash-report plug-in for the start-up tests: each operation called appends "<position>[:<texts>];" to
// crashdesk-calls.txt beside the library, so a test reads what a program (this one or another process) called.
// Built with NO_INTERFACE, GetPluginInterface gives null.
// As the crash reporter would, a report request (3) writes "<base>.zip" and then "<base>.xml" into
// crashdesk_exception/Local/ of the user's data folder of the program, when crashdesk-report.txt beside the
// library says
// "<delay in ms> <1: write the description, 0: never>"; the files come on a thread of the plug-in's after the delay.
// When crashdesk-restart.txt lies beside the library at the start, the plug-in takes it away and asks the main
// window, once it runs, to restart the program, as the settings dialog does after a language change.
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app_bundle/app_bundle.h"
#include "crashdesk_plugin/crashdesk_plugin.h"
#include "velkaro_ui/window.h"

namespace {

// The texts start-up gives are ASCII; anything else shows as '?'.
std::string Narrow(const wchar_t* text) {
    if (!text) return "(null)";
    std::string out;
    for (; *text; ++text) out += (*text > 0 && *text < 0x80) ? static_cast<char>(*text) : '?';
    return out;
}

std::string OwnFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&OwnFolder), &info) == 0 || !info.dli_fname) return std::string();
    return std::filesystem::path(info.dli_fname).parent_path().string();
}

void Note(const std::string& call) {
    const std::string folder = OwnFolder();
    if (folder.empty()) return;
    const std::string file = folder + "/crashdesk-calls.txt";
    if (FILE* f = std::fopen(file.c_str(), "a")) {
        std::fputs((call + ";").c_str(), f);
        std::fclose(f);
    }
}

// The user's data folder of the running program, where the reporter keeps its archives.
std::string ReportFolder() {
    char support[4096];
    char name[256];
    if (app_bundle_user_support_dir(support, sizeof support) <= 0 || app_bundle_name(name, sizeof name) <= 0)
        return std::string();
    return std::string(support) + "/" + name;
}

void WriteReport(int delayMs, bool description, int number) {
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    const std::string local = ReportFolder() + "/crashdesk_exception/Local/";
    std::error_code ec;
    std::filesystem::create_directories(local, ec);
    const std::string base = local + "report-" + std::to_string(number);
    std::ofstream(base + ".zip") << "PK archive " << number;
    if (description) std::ofstream(base + ".xml") << "<report/>";
}

// A hook set by this library runs its code: it goes before the library is unloaded.
struct ModalHookOwner {
    bool set = false;
    ~ModalHookOwner() {
        if (set) ui::SetModalHooks({});
    }
} g_modalHook;

class RecordingPlugin : public ICrashdeskPlugin {
public:
    ~RecordingPlugin() {
        if (writer_.joinable()) writer_.join();
    }
    bool Start() override {
        Note("0");
        std::error_code ec;
        if (std::filesystem::remove(OwnFolder() + "/crashdesk-restart.txt", ec)) {
            g_modalHook.set = true;
            ui::SetModalHooks({[](ui::CDialog& dialog) {
                // The main window (its template 193) posts WM_MAIN_RESTART_APP to itself.
                if (dialog.GetTemplateId() == 193) ui::PostMessage(dialog.GetSafeHwnd(), 0x4AB, 0, 0);
            }});
        }
        return true;
    }
    void Stop() override { Note("1"); }
    bool ManualReport(bool, const wchar_t* description) override { return Note("2:" + Narrow(description)), true; }
    bool RequestReport() override {
        Note("3");
        std::ifstream control(OwnFolder() + "/crashdesk-report.txt");
        int delayMs = 0;
        int description = 1;
        if (!(control >> delayMs >> description)) return true;
        if (writer_.joinable()) writer_.join();
        writer_ = std::thread(WriteReport, delayMs, description != 0, ++reports_);
        return true;
    }
    bool IsConnected() override { return Note("4"), true; }
    void SetAppInfo(const wchar_t* module, const wchar_t* account) override {
        Note("5:" + Narrow(module) + "," + Narrow(account));
    }
    void SetLanguage(const wchar_t* language) override { Note("6:" + Narrow(language)); }
    void SetZipName(const wchar_t* prefix) override { Note("7:" + Narrow(prefix)); }
    void SetUIShow(bool show) override { Note(show ? "8:1" : "8:0"); }
    void PrepareLogReport() override { Note("9"); }

private:
    std::thread writer_;
    int reports_ = 0;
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
