// A program that loads the crash-report plug-in from its own folder, as the real programs do, and then:
//   crash    waits for the reporter and dereferences a null pointer;
//   abort    waits for the reporter and aborts;
//   collect  asks for a log report and waits until its archive and description are in crashdesk_exception/Local/
//            of its data folder (<XDG data folder>/<program>/, where the reporter keeps this program's reports);
//   manual   asks for a manual report (without the dialog) and ends with the plug-in stopped;
//   hang     stops handling messages (the reporter's heartbeats go unanswered) until an archive and its
//            description are in that Local folder, then runs again and ends with the plug-in stopped;
//   twice    loads, starts (until the reporter is connected), stops and unloads the plug-in two times, then looks
//            for leaks;
//   unload   loads and starts the plug-in (until the reporter is connected), then unloads it without stopping it,
//            as the Windows program ends, and looks for threads the plug-in left.
// Exit codes: 0 done, 2 usage, 3 no plug-in, 4 the reporter did not connect or the archive did not come in time,
// 5 memory left unreachable, 6 a signal stack left in the unloaded plug-in, 7 a thread left by it.
#include <dlfcn.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "app_bundle/app_bundle.h"
#include "crashdesk_plugin/crashdesk_plugin.h"
#include "velkaro_ui/window.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

std::string ownFolder() {
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return ".";
    return std::filesystem::path(std::string(exe, static_cast<size_t>(n))).parent_path().string();
}

// The reporter's local folder of this program's reports: in the user's data folder of the program.
std::string localReports() {
    char support[4096];
    char name[256];
    if (app_bundle_user_support_dir(support, sizeof support) <= 0 || app_bundle_name(name, sizeof name) <= 0)
        return std::string();
    return std::string(support) + "/" + name + "/crashdesk_exception/Local";
}

bool archived(const std::filesystem::path& local) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(local, ec)) {
        if (entry.path().extension() != ".zip") continue;
        std::filesystem::path xml = entry.path();
        xml.replace_extension(".xml");
        if (std::filesystem::exists(xml)) return true;
    }
    return false;
}

// The plug-in loaded from the folder, as the programs load it; null when it is not there.
ICrashdeskPlugin* openPlugin(const std::string& folder, void** library) {
    *library = ::dlopen((folder + "/libcrashdesk_plugin.so").c_str(), RTLD_NOW);
    if (!*library) return nullptr;
    using Entry = ICrashdeskPlugin* (*)();
    auto entry = reinterpret_cast<Entry>(::dlsym(*library, "GetPluginInterface"));
    return entry ? entry() : nullptr;
}

// Runs the loop until the started plug-in's reporter is connected: 0, or 4 when it is not after a minute.
int runUntilConnected(ICrashdeskPlugin* plugin) {
    const auto started = std::chrono::steady_clock::now();
    int code = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (std::chrono::steady_clock::now() - started > std::chrono::seconds(60)) code = 4;
        if (code == 0 && !plugin->IsConnected()) return;
        QCoreApplication::exit(0);
    });
    timer.start(20);
    QCoreApplication::exec();
    return code;
}

// One load of the plug-in: started until the reporter is connected, stopped and unloaded. The exit code.
int loadOnce(const std::string& folder) {
    stack_t before{};
    ::sigaltstack(nullptr, &before);
    void* library = nullptr;
    ICrashdeskPlugin* plugin = openPlugin(folder, &library);
    if (!plugin) return 3;
    plugin->SetAppInfo(L"host", L"tester");
    if (!plugin->Start()) return 4;
    int code = runUntilConnected(plugin);
    plugin->Stop();
    ::dlclose(library);
    // The signal stack the plug-in took is given back: none may lie in the unloaded library.
    stack_t after{};
    ::sigaltstack(nullptr, &after);
    if (code == 0 && (after.ss_sp != before.ss_sp || (after.ss_flags & SS_DISABLE) != (before.ss_flags & SS_DISABLE)))
        code = 6;
    return code;
}

int threadCount() {
    int n = 0;
    std::error_code ec;
    const std::filesystem::directory_iterator end;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec); !ec && it != end; it.increment(ec)) {
        ++n;
    }
    return n;
}

// Loaded and started until the reporter is connected, then unloaded with nothing called first. The exit code.
int unloadRunning(const std::string& folder) {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer starts a thread of its own with a process's first one: made here, it is counted before.
    std::thread([] {}).join();
#endif
    const int before = threadCount();
    void* library = nullptr;
    ICrashdeskPlugin* plugin = openPlugin(folder, &library);
    if (!plugin) return 3;
    plugin->SetAppInfo(L"host", L"tester");
    if (!plugin->Start()) return 4;
    int code = runUntilConnected(plugin);
    ::dlclose(library);
    if (code == 0 && threadCount() != before) code = 7;
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string mode = argv[1];
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!ui::EnsureApplication()) return 3;
    const std::string folder = ownFolder();
    if (mode == "unload") return unloadRunning(folder);
    if (mode == "twice") {
        for (int round = 0; round < 2; ++round) {
            if (const int code = loadOnce(folder); code != 0) return code;
        }
#if defined(__SANITIZE_ADDRESS__)
        if (__lsan_do_recoverable_leak_check() != 0) return 5;
#endif
        return 0;
    }
    void* library = nullptr;
    ICrashdeskPlugin* plugin = openPlugin(folder, &library);
    if (!plugin) return 3;
    plugin->SetLanguage(L"en");
    plugin->SetAppInfo(L"host", L"tester");
    plugin->SetUIShow(false);
    if (!plugin->Start()) return 4;

    const auto started = std::chrono::steady_clock::now();
    const auto elapsed = [&] { return std::chrono::steady_clock::now() - started; };
    bool asked = false;
    int code = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (elapsed() > std::chrono::seconds(60)) {
            code = 4;
            QCoreApplication::exit(code);
            return;
        }
        if (!plugin->IsConnected()) return;
        if (mode == "crash") {
            // A page nothing may touch: a real fault, which the sanitizers leave to the handler.
            void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            *static_cast<volatile int*>(page) = 1;
        } else if (mode == "abort") {
            std::abort();
        } else if (mode == "manual") {
            plugin->ManualReport(false, L"asked by the host <test>");
            plugin->Stop();
            QCoreApplication::exit(0);
        } else if (mode == "hang") {
            // Busy on the GUI thread: nothing reaches the plug-in's window meanwhile.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (!archived(localReports()) && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (!archived(localReports())) code = 4;
            plugin->Stop();
            QCoreApplication::exit(code);
        } else if (mode == "collect") {
            if (!asked) {
                plugin->SetLanguage(L"en");
                plugin->PrepareLogReport();
                asked = plugin->RequestReport();
                if (!asked) code = 4;
            } else if (archived(localReports())) {
                plugin->Stop();
                QCoreApplication::exit(0);
            }
        } else {
            code = 2;
            QCoreApplication::exit(code);
        }
    });
    timer.start(50);
    const int result = QCoreApplication::exec();
    return result ? result : code;
}
