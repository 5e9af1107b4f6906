// The plug-in's interface object, its window (the reporter's partner) and the reporter's start.
#include "crashdesk_plugin/crashdesk_plugin.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "app_bundle/app_bundle.h"
#include "crash_handler.h"
#include "ownfolder/own_folder.h"
#include "velkaro_ui/remote.h"
#include "velkaro_ui/window.h"

extern char** environ;

namespace crashdesk_plugin {

namespace {

// What the reporter and the plug-in send each other.
constexpr ui::UINT kHeartbeat = 2024;
constexpr ui::UINT kReporterWindow = 2025;
// The plug-in's own: the reporter's window is taken up once the reporter's send has been answered.
constexpr ui::UINT kTakeReporter = ui::WM_USER + 100;
enum Command {
    kManualReport = 1,
    kHeartbeatAnswer = 3,
    kCrash = 4,
    kExit = 5,
    kUIShow = 6,
    kMainModule = 10,
    kLanguage = 20,
    kZipName = 21,
};

// UTF-8 of wide text.
std::string utf8(const std::wstring& text) {
    std::string out;
    for (const wchar_t c : text) {
        const char32_t u = static_cast<char32_t>(c);
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else if (u < 0x10000) {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else if (u < 0x110000) {
            out += static_cast<char>(0xF0 | (u >> 18));
            out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

// UTF-8 text as XML element content.
std::string escape(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == '&') {
            out += "&amp;";
        } else {
            out += c;
        }
    }
    return out;
}

std::string escape(const std::wstring& text) { return escape(utf8(text)); }

std::wstring wide(const wchar_t* text) { return text ? std::wstring(text) : std::wstring(); }

// The command's XML text as UTF-16LE with its terminating zero, as the reporter reads it.
std::string commandBytes(int command, const std::string& children) {
    const std::string xml = "<root><command>" + std::to_string(command) + "</command>" + children + "</root>";
    std::u16string units;
    for (size_t i = 0; i < xml.size();) {
        const unsigned char b = static_cast<unsigned char>(xml[i]);
        char32_t u = b;
        size_t n = 1;
        if (b >= 0xF0 && i + 3 < xml.size() + 0) {
            u = ((b & 0x07) << 18) | ((xml[i + 1] & 0x3F) << 12) | ((xml[i + 2] & 0x3F) << 6) | (xml[i + 3] & 0x3F);
            n = 4;
        } else if (b >= 0xE0 && i + 2 < xml.size()) {
            u = ((b & 0x0F) << 12) | ((xml[i + 1] & 0x3F) << 6) | (xml[i + 2] & 0x3F);
            n = 3;
        } else if (b >= 0xC0 && i + 1 < xml.size()) {
            u = ((b & 0x1F) << 6) | (xml[i + 1] & 0x3F);
            n = 2;
        }
        i += n;
        if (u >= 0x10000) {
            units += static_cast<char16_t>(0xD800 + ((u - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((u - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(u);
        }
    }
    units += u'\0';
    std::string bytes;
    for (const char16_t unit : units) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

std::string child(const char* name, const std::string& value) {
    return std::string("<") + name + ">" + value + "</" + name + ">";
}

// The folder of this library, with its separator, links resolved (the reporter it starts lies beside it); empty
// when unknown.
std::string libraryFolder() {
    const std::string own = ownfolder::FileOf(reinterpret_cast<const void*>(&GetPluginInterface));
    char resolved[4096];
    if (own.empty() || !::realpath(own.c_str(), resolved)) return std::string();
    std::string path = resolved;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string programName() {
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return std::string();
    const std::string path(exe, static_cast<size_t>(n));
    return path.substr(path.rfind('/') + 1);
}

// Where the reporter keeps this program's reports, with its separator: the user's data folder of the program,
// beside its logs (the reporter finds the same folder from this process's program); empty when the user has none.
std::string reportRoot() {
    char support[4096];
    const std::string program = programName();
    if (program.empty() || app_bundle_user_support_dir(support, sizeof support) <= 0) return std::string();
    return std::string(support) + "/" + program + "/";
}

// A random GUID in braces, upper case.
std::string makeGuid() {
    unsigned char bytes[16] = {};
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        if (::read(fd, bytes, sizeof bytes) != static_cast<ssize_t>(sizeof bytes)) bytes[0] ^= 0x5A;
        ::close(fd);
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    char text[40];
    std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

// Collects the reporter's end while the program runs, on a thread that waits for the reporter or for its own stop:
// the plug-in's unload stops and joins it, so that no thread runs on in a library that is gone. A reporter still
// running then is collected by whoever takes the program's children at its end.
class Reaper {
public:
    ~Reaper() { Stop(); }
    void Watch(pid_t child) {
        Stop();
        stop_ = ::eventfd(0, EFD_CLOEXEC);
        const int process = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
        thread_ = std::thread([child, process, stop = stop_] {
            pollfd fds[2] = {{stop, POLLIN, 0}, {process, POLLIN, 0}};
            for (;;) {
                // Without a process descriptor (an old kernel) it looks every second.
                const int n = ::poll(fds, process >= 0 ? 2 : 1, process >= 0 ? -1 : 1000);
                if (n > 0 && (fds[0].revents & POLLIN) != 0) break;
                if (::waitpid(child, nullptr, WNOHANG) != 0) break;
            }
            if (process >= 0) ::close(process);
        });
    }
    void Stop() {
        if (!thread_.joinable()) return;
        const uint64_t one = 1;
        (void)!::write(stop_, &one, sizeof one);
        thread_.join();
        ::close(stop_);
        stop_ = -1;
    }

private:
    std::thread thread_;
    int stop_ = -1;
};

class Plugin;

// The window the reporter talks to.
class PluginWindow : public ui::CWnd {
public:
    explicit PluginWindow(Plugin* owner) : owner_(owner) {}
    const char* GetRuntimeClassName() const override { return "CCrashdeskPluginWnd"; }
    ui::LRESULT OnReporterWindow(ui::WPARAM wParam, ui::LPARAM lParam);
    ui::LRESULT OnHeartbeat(ui::WPARAM wParam, ui::LPARAM lParam);
    ui::LRESULT OnTakeReporter(ui::WPARAM wParam, ui::LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    Plugin* owner_;
};

class Plugin final : public ICrashdeskPlugin {
public:
    bool Start() override {
        if (window_.GetSafeHwnd()) return true;
        const std::string folder = libraryFolder();
        if (folder.empty() || !ui::EnsureApplication() || !window_.Create(nullptr)) return false;
        const ui::HWND exposed = ui::ExposeWindow(window_.GetSafeHwnd());
        if (!exposed) {
            window_.DestroyWindow();
            return false;
        }
        guid_ = makeGuid();
        // Never beside the program, which every user shares: without a folder of the user's a crash leaves no files.
        if (const std::string root = reportRoot(); !root.empty())
            InstallCrashHandler(root + "crashdesk_exception/" + guid_ + "/");
        const std::string program = folder + "crashdesk";
        const std::string handle = "-MsgWndId:" + std::to_string(reinterpret_cast<uintptr_t>(exposed));
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("-START_BY_PLUGIN"),
                        const_cast<char*>(handle.c_str()), nullptr};
        pid_t child = 0;
        if (::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
            RemoveCrashHandler();
            window_.DestroyWindow();
            return false;
        }
        reporterPid_ = child;
        // The reporter outlives the program when it crashes; while the program runs, its end is collected here.
        reaper_.Watch(child);
        return true;
    }

    void Stop() override {
        if (reporter_) send(kExit, std::string());
        RemoveCrashHandler();
        SetCrashMessage(ui::PreparedCopyData{});
        window_.DestroyWindow();
        reporter_ = nullptr;
    }

    bool ManualReport(bool show, const wchar_t* description) override {
        // The reporter reads 1 as shown, 2 as not shown and anything else as its own default, which shows.
        return send(kManualReport, child("nShow", show ? "1" : "2") + child("Des", escape(wide(description))));
    }

    bool RequestReport() override {
        const bool show = uiShow_ && !logReport_;
        logReport_ = false;
        return ManualReport(show, nullptr);
    }

    bool IsConnected() override { return reporter_ != nullptr; }

    // Started and not stopped: its window and crash handler are in use.
    bool Running() { return window_.GetSafeHwnd() != nullptr; }

    // The process that may name the reporter's window: the reporter this plug-in started.
    pid_t ReporterPid() const { return reporterPid_; }
    // The unload: no thread of the plug-in's runs on.
    void StopReaper() { reaper_.Stop(); }

    void SetAppInfo(const wchar_t* module, const wchar_t* account) override {
        module_ = wide(module);
        account_ = wide(account);
        if (reporter_) sendMainModule();
    }

    void SetLanguage(const wchar_t* language) override {
        language_ = wide(language);
        if (reporter_) send(kLanguage, child("language", escape(language_)));
    }

    void SetZipName(const wchar_t* prefix) override {
        zipName_ = wide(prefix);
        if (reporter_) send(kZipName, child("zipname", escape(zipName_)));
    }

    void SetUIShow(bool show) override {
        uiShow_ = show;
        if (reporter_) send(kUIShow, child("nShow", show ? "1" : "0"));
    }

    void PrepareLogReport() override { logReport_ = true; }

    // The reporter told its window: it gets everything set so far, and the crash message is made ready.
    void Connected(ui::HWND reporter) {
        reporter_ = reporter;
        sendMainModule();
        if (!language_.empty()) send(kLanguage, child("language", escape(language_)));
        if (!zipName_.empty()) send(kZipName, child("zipname", escape(zipName_)));
        send(kUIShow, child("nShow", uiShow_ ? "1" : "0"));
        const std::string crash = commandBytes(kCrash, child("GUID", guid_));
        ui::PreparedCopyData message;
        if (ui::PrepareCopyData(reporter_, window_.GetSafeHwnd(), 0, crash.data(),
                                static_cast<ui::DWORD>(crash.size()), &message))
            SetCrashMessage(message);
    }

    void Heartbeat() {
        if (reporter_) send(kHeartbeatAnswer, std::string());
    }

private:
    bool send(int command, const std::string& children) {
        if (!reporter_) return false;
        std::string bytes = commandBytes(command, children);
        ui::COPYDATASTRUCT block{0, static_cast<ui::DWORD>(bytes.size()), bytes.data()};
        return ui::SendMessage(reporter_, ui::WM_COPYDATA, reinterpret_cast<ui::WPARAM>(window_.GetSafeHwnd()),
                               reinterpret_cast<ui::LPARAM>(&block)) == 0 &&
               ui::IsWindow(reporter_);
    }

    // The reporter seeks each child after the one it found last: they go in the order it reads them.
    void sendMainModule() {
        send(kMainModule, child("account", escape(account_)) + child("module", escape(module_)) +
                              child("processname", escape(programName())) +
                              child("processid", std::to_string(::getpid())));
    }

    PluginWindow window_{this};
    ui::HWND reporter_ = nullptr;
    std::string guid_;
    std::wstring module_, account_, language_, zipName_;
    pid_t reporterPid_ = 0;
    Reaper reaper_;
    bool uiShow_ = true;
    bool logReport_ = false;
};

BEGIN_MESSAGE_MAP(PluginWindow, ui::CWnd)
ON_MESSAGE(kReporterWindow, OnReporterWindow)
ON_MESSAGE(kHeartbeat, OnHeartbeat)
ON_MESSAGE(kTakeReporter, OnTakeReporter)
END_MESSAGE_MAP()

ui::LRESULT PluginWindow::OnReporterWindow(ui::WPARAM, ui::LPARAM lParam) {
    const ui::HWND reporter = reinterpret_cast<ui::HWND>(lParam);
    // Only the reporter this plug-in started (or this process) may name the reporter's window.
    const ui::DWORD sender = ui::GetMessageSenderProcessId();
    if (sender != 0 && static_cast<pid_t>(sender) != owner_->ReporterPid()) return 0;
    // The reporter waits for this answer: sending to it from here would wait for each other.
    PostMessage(kTakeReporter, 0, reinterpret_cast<ui::LPARAM>(reporter));
    return 0;
}

ui::LRESULT PluginWindow::OnTakeReporter(ui::WPARAM, ui::LPARAM lParam) {
    const ui::HWND reporter = reinterpret_cast<ui::HWND>(lParam);
    if (ui::IsWindow(reporter)) owner_->Connected(reporter);
    return 0;
}

ui::LRESULT PluginWindow::OnHeartbeat(ui::WPARAM, ui::LPARAM) {
    owner_->Heartbeat();
    return 0;
}

}  // namespace

}  // namespace crashdesk_plugin

namespace {

std::atomic<crashdesk_plugin::Plugin*> g_plugin{nullptr};

// A program may unload the plug-in and load it again: the plug-in goes with the library. Runs at the library's
// unload (and after every static destructor at the program's end). A running one is stopped first while the GUI is
// there to end its window on (an unload by the program, which calls nothing of it before); after the GUI is gone
// (the program's end) it is left alone. Its reaper never runs on in a library that is gone.
__attribute__((destructor)) void FreePluginAtUnload() {
    crashdesk_plugin::Plugin* plugin = g_plugin.exchange(nullptr);
    if (plugin == nullptr) return;
    plugin->StopReaper();
    if (plugin->Running() && ui::IsGuiThread()) plugin->Stop();
    if (!plugin->Running()) delete plugin;
}

}  // namespace

extern "C" ICrashdeskPlugin* GetPluginInterface() {
    // Outlives the program's static destructors, which may still report.
    static crashdesk_plugin::Plugin* plugin = [] {
        auto* made = new crashdesk_plugin::Plugin();
        g_plugin = made;
        return made;
    }();
    return plugin;
}
