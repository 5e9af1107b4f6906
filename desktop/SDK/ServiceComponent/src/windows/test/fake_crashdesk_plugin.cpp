// A stand-in for the crash-report plug-in: records the operations called, and on a report request leaves
// "report1.zip" in crashdesk_exception/Local/ of the user's data folder of the program, as the reporter does (the
// test adds the description file when it wants).
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "app_bundle/app_bundle.h"
#include "plumet/CrashdeskPlugin.h"

namespace {

std::mutex g_mutex;
std::string g_calls;

void Note(const std::string& call) {
    std::lock_guard<std::mutex> guard(g_mutex);
    g_calls += call + ";";
}

std::string Narrow(const wchar_t* text) {
    std::string out;
    for (; text != nullptr && *text != 0; ++text) out += static_cast<char>(*text);
    return out;
}

std::string ReportFolder() {
    char support[4096];
    char name[256];
    if (app_bundle_user_support_dir(support, sizeof support) <= 0 || app_bundle_name(name, sizeof name) <= 0)
        return ".";
    return std::string(support) + "/" + name;
}

class Plugin : public ICrashdeskPlugin {
public:
    void Start() override { Note("1"); }
    void Reserved2() override { Note("2"); }
    void Reserved3() override { Note("3"); }
    void RequestReport() override {
        Note("4");
        const std::string local = ReportFolder() + "/crashdesk_exception/Local";
        std::filesystem::create_directories(local);
        std::ofstream(local + "/report1.zip") << "PK";
    }
    void Reserved5() override { Note("5"); }
    void SetUserInfo(const wchar_t* user, const wchar_t* tag) override { Note("6:" + Narrow(user) + "," + Narrow(tag)); }
    void SetLanguage(const wchar_t* language) override { Note("7:" + Narrow(language)); }
    void Reserved8() override { Note("8"); }
    void Reserved9() override { Note("9"); }
    void PrepareReport() override { Note("10"); }
};

Plugin g_plugin;

}  // namespace

extern "C" __attribute__((visibility("default"))) ICrashdeskPlugin* GetPluginInterface() {
    return std::getenv("FAKE_CRASHDESK_NO_INTERFACE") != nullptr ? nullptr : &g_plugin;
}

// The operations called so far, "1;7:zh_CN;..." (for the test).
extern "C" __attribute__((visibility("default"))) const char* FakeCrashdeskCalls() {
    static std::string copy;
    std::lock_guard<std::mutex> guard(g_mutex);
    copy = g_calls;
    return copy.c_str();
}
