// A private PulseAudio server: every path it would use (runtime, state, config, home) lies in a fresh folder under
// /tmp, so parallel tests never meet and nothing of the user's own sound setup is read or touched.
#include "testkit/pulse.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "testkit/child.h"
#include "testkit/program.h"

extern char** environ;

namespace velkaro::testkit {

namespace {

namespace fs = std::filesystem;

// Runs a program with extra environment entries; stdout is captured when out is given, stderr goes to /dev/null
// unless keepStderr. Returns the exit status, -1 when it could not run.
int Run(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
        std::string* out, bool wait, pid_t* spawned) {
    std::vector<std::string> envStrings;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const auto& extra : env) {
            const size_t eq = extra.find('=');
            if (entry.compare(0, eq + 1, extra, 0, eq + 1) == 0) replaced = true;
        }
        if (!replaced) envStrings.push_back(entry);
    }
    envStrings.insert(envStrings.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStrings;
    argStrings.push_back(program);
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argStrings) argv.push_back(s.data());
    argv.push_back(nullptr);

    int fds[2] = {-1, -1};
    if (out != nullptr && pipe2(fds, O_CLOEXEC) != 0) return -1;
    const pid_t test = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        EndWithParent(test);
        const int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 0);
            dup2(out != nullptr ? fds[1] : devnull, 1);
            dup2(devnull, 2);
        }
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    if (out != nullptr) close(fds[1]);
    if (pid < 0) {
        if (out != nullptr) close(fds[0]);
        return -1;
    }
    if (spawned != nullptr) *spawned = pid;
    if (out != nullptr) {
        char buf[4096];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof(buf))) > 0) out->append(buf, static_cast<size_t>(n));
        close(fds[0]);
    }
    if (!wait) return 0;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool CanConnect(const std::string& socketPath) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socketPath.c_str(), sizeof(addr.sun_path) - 1);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    close(fd);
    return ok;
}

void Stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 500; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// What a client of the server started here runs with; the test program's sanitizer settings do not reach it.
std::vector<std::string> ClientEnv(const std::string& folder, const std::string& server) {
    return {"PULSE_SERVER=" + server, "PULSE_CLIENTCONFIG=" + folder + "/client.conf",
            "PULSE_COOKIE=" + folder + "/cookie", "LD_PRELOAD="};
}

}  // namespace

bool PulseServer::available() { return !findProgram("pulseaudio").empty(); }

PulseServer::PulseServer() : PulseServer(Options()) {}

PulseServer::PulseServer(const Options& options) {
    if (const char* old = std::getenv("PULSE_SERVER")) {
        hadServer_ = true;
        oldServer_ = old;
    }
    if (const char* old = std::getenv("PULSE_COOKIE")) {
        hadCookie_ = true;
        oldCookie_ = old;
    }
    start(options);
    if (!ok() && !folder_.empty()) {
        std::error_code ec;
        fs::remove_all(folder_, ec);
        folder_.clear();
    }
}

void PulseServer::start(const Options& options) {
    const std::string program = findProgram("pulseaudio");
    if (program.empty()) {
        error_ = "pulseaudio is not installed";
        return;
    }
    // A unix socket path is limited to 108 bytes, so the folder lives under /tmp, not the (long) test folder.
    std::string pattern = "/tmp/velkaro-pulse.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        error_ = "cannot create a folder under /tmp";
        return;
    }
    folder_ = pattern;
    const std::string socketPath = folder_ + "/native";
    server_ = "unix:" + socketPath;
    sink_ = options.sinkName;
    std::error_code ec;
    for (const char* sub : {"runtime", "state", "config", "home"}) fs::create_directories(folder_ + "/" + sub, ec);
    fs::permissions(folder_ + "/runtime", fs::perms::owner_all, ec);
    // Clients started from here never spawn a server of their own when this one is gone.
    std::ofstream(folder_ + "/client.conf") << "autospawn = no\n";

    const std::vector<std::string> env = {
        "HOME=" + folder_ + "/home",
        "XDG_RUNTIME_DIR=" + folder_ + "/runtime",
        "XDG_CONFIG_HOME=" + folder_ + "/config",
        "XDG_STATE_HOME=" + folder_ + "/state",
        "PULSE_RUNTIME_PATH=" + folder_ + "/runtime",
        "PULSE_STATE_PATH=" + folder_ + "/state",
        "PULSE_CLIENTCONFIG=" + folder_ + "/client.conf",
        "DBUS_SESSION_BUS_ADDRESS=disabled:",
        // The server is not ours to check; the test program's sanitizer settings must not reach it.
        "LD_PRELOAD=",
    };
    const std::vector<std::string> args = {
        "-n",
        "--daemonize=no",
        "--exit-idle-time=-1",
        "--system=no",
        "--use-pid-file=no",
        "--realtime=no",
        "--high-priority=no",
        "--disallow-exit",
        // Its shared-memory import can abort the server ("n_imported > 0" in memblock_replace_import) when a
        // client's blocks are revoked; the samples go over the socket instead, which a test's few streams afford.
        "--disable-shm=yes",
        "--log-target=file:" + folder_ + "/pulse.log",
        "--load=module-null-sink sink_name=" + sink_ + " rate=" + std::to_string(options.rate) +
            " channels=" + std::to_string(options.channels) + " format=" + options.format +
            (options.channelMap.empty() ? std::string() : " channel_map=" + options.channelMap),
        "--load=module-native-protocol-unix socket=" + socketPath + " auth-anonymous=1",
    };
    pid_t pid = -1;
    if (Run(program, args, env, nullptr, false, &pid) != 0 || pid <= 0) {
        error_ = "cannot start pulseaudio";
        return;
    }
    const auto t0 = std::chrono::steady_clock::now();
    while (!CanConnect(socketPath)) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            std::ifstream log(folder_ + "/pulse.log");
            std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
            error_ = "pulseaudio ended at start: " + text.substr(text.size() > 2000 ? text.size() - 2000 : 0);
            return;
        }
        if (std::chrono::steady_clock::now() - t0 > std::chrono::seconds(10)) {
            Stop(pid);
            error_ = "pulseaudio did not open its socket within 10 s";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = pid;
    setenv("PULSE_SERVER", server_.c_str(), 1);
    // A client makes the cookie it is pointed at when it finds none: in the server's folder, not the user's home.
    setenv("PULSE_COOKIE", (folder_ + "/cookie").c_str(), 1);
    if (!setDefaultSink(sink_)) {
        error_ = "pactl could not select the null sink";
        Stop(pid_);
        pid_ = -1;
    }
}

PulseServer::~PulseServer() {
    // A server that ended before its test did breaks every stream of it: its log tells why.
    int status = 0;
    const bool ended = pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_;
    if (ended) {
        std::ifstream log(folder_ + "/pulse.log");
        std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        if (text.size() > 4000) text = text.substr(text.size() - 4000);
        std::fprintf(stderr, "pulseaudio ended before its test did (%s %d); its log:\n%s\n",
                     WIFSIGNALED(status) ? "signal" : "status",
                     WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status), text.c_str());
    } else {
        Stop(pid_);
    }
    if (pid_ > 0 || !server_.empty()) {
        if (hadServer_) {
            setenv("PULSE_SERVER", oldServer_.c_str(), 1);
        } else {
            unsetenv("PULSE_SERVER");
        }
        if (hadCookie_) {
            setenv("PULSE_COOKIE", oldCookie_.c_str(), 1);
        } else {
            unsetenv("PULSE_COOKIE");
        }
    }
    if (!folder_.empty()) {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
}

int PulseServer::pactl(const std::vector<std::string>& args, std::string* out) const {
    const std::string program = findProgram("pactl");
    if (program.empty() || server_.empty()) return -1;
    return Run(program, args, ClientEnv(folder_, server_), out, true, nullptr);
}

bool PulseServer::addNullSink(const std::string& name, int rate, int channels, const std::string& format,
                              const std::string& description) const {
    std::string out;
    std::vector<std::string> args = {"load-module", "module-null-sink", "sink_name=" + name,
                                     "rate=" + std::to_string(rate), "channels=" + std::to_string(channels),
                                     "format=" + format};
    if (!description.empty()) {
        // The module's arguments take the quotes, the property list needs its spaces escaped.
        std::string escaped;
        for (const char c : description) {
            if (c == ' ' || c == '\\' || c == '"') escaped += '\\';
            escaped += c;
        }
        args.push_back("sink_properties=device.description=\"" + escaped + "\"");
    }
    return pactl(args, &out) == 0;
}

bool PulseServer::setDefaultSink(const std::string& name) const { return pactl({"set-default-sink", name}) == 0; }

bool PulseServer::setSinkMute(const std::string& name, bool mute) const {
    return pactl({"set-sink-mute", name, mute ? "1" : "0"}) == 0;
}

PulseServer::Playback PulseServer::play(const std::string& file, const std::string& sink,
                                        const std::string& channelMap) const {
    const std::string program = findProgram("paplay");
    if (program.empty() || server_.empty()) return Playback();
    std::vector<std::string> args;
    if (!sink.empty()) args.push_back("--device=" + sink);
    if (!channelMap.empty()) args.push_back("--channel-map=" + channelMap);
    args.push_back(file);
    pid_t pid = -1;
    if (Run(program, args, ClientEnv(folder_, server_), nullptr, false, &pid) != 0) {
        return Playback();
    }
    return Playback(pid);
}

int PulseServer::RecordStreamsOf(pid_t pid) const {
    std::string out;
    if (pactl({"list", "source-outputs"}, &out) != 0) return -1;
    // Each stream is a block of properties; its client's process is one of them.
    const std::string mark = "application.process.id = \"" + std::to_string(pid) + "\"";
    int streams = 0;
    for (size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + mark.size())) ++streams;
    return streams;
}

PulseServer::Playback& PulseServer::Playback::operator=(Playback&& other) noexcept {
    if (this != &other) {
        stop();
        pid_ = other.pid_;
        other.pid_ = -1;
    }
    return *this;
}

void PulseServer::Playback::stop() {
    Stop(pid_);
    pid_ = -1;
}

bool PulseServer::Playback::running() {
    if (pid_ <= 0) return false;
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

}  // namespace velkaro::testkit
