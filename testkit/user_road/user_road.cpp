// One road: the program in a folder and home of its own on the test's Xvfb, read through its probe, driven by
// XTest, its end and its processes read from /proc.
#include "testkit/user_road.h"

#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <string.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "testkit/child.h"
#include "testkit/fake_access_server.h"
#include "testkit/pulse.h"
#include "testkit/socket_path.h"
#include "testkit/tempdir.h"
#include "testkit/terminal_sound.h"
#include "testkit/threads.h"
#include "testkit/timing.h"
#include "testkit/tls_server.h"
#include "testkit/xvfb.h"

namespace velkaro::testkit {

namespace fs = std::filesystem;

namespace {

// Between two looks at the probe: often enough that a step follows what the user sees without delay, rarely
// enough that the looks cost the program little.
constexpr auto kPoll = std::chrono::milliseconds(50);

// What the kit uses of a process's /proc stat line. utime and stime are in clock ticks; CpuSeconds
// turns them into seconds.
struct ProcStat {
    pid_t pid = 0;
    std::string name;
    char state = '?';
    pid_t ppid = 0;
    pid_t pgrp = 0;
    unsigned long long utime = 0, stime = 0;
};

// Reads one stat line into out and returns false when it is missing or too short. out may be
// partly filled by then, so use it after true alone.
bool readStat(const std::string& path, ProcStat* out) {
    // The process may end between the open and the read: that reads as no process.
    const std::string text = readFile(path);
    // The name stands in parentheses and may hold spaces and parentheses itself, so it runs from
    // the first opening to the last closing one: "42 (a) b) S 1 42" has the name "a) b". Splitting
    // the whole line at blanks would shift the fields after it.
    const size_t open = text.find('(');
    const size_t close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    out->pid = static_cast<pid_t>(std::atoi(text.c_str()));
    out->name = text.substr(open + 1, close - open - 1);
    std::istringstream rest(text.substr(close + 1));
    std::vector<std::string> f;
    std::string field;
    while (rest >> field) f.push_back(field);
    // The fields are counted from the state, the line's third: f[1] is the parent, f[2] the group,
    // and f[11] and f[12] are the line's 14th and 15th, the user and system time.
    if (f.size() < 13) return false;
    out->state = f[0][0];
    out->ppid = static_cast<pid_t>(std::atoi(f[1].c_str()));
    out->pgrp = static_cast<pid_t>(std::atoi(f[2].c_str()));
    out->utime = std::strtoull(f[11].c_str(), nullptr, 10);
    out->stime = std::strtoull(f[12].c_str(), nullptr, 10);
    return true;
}

// One pass over /proc, not a frozen picture: a process that ends during the pass is left out, and
// one that starts may be missed. Callers that need certainty look again, as WaitNoLeftovers does.
std::vector<ProcStat> processes() {
    std::vector<ProcStat> out;
    DIR* d = opendir("/proc");
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        // The folders of processes are named by their numbers; the other entries of /proc begin
        // with a letter.
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        ProcStat s;
        if (readStat(std::string("/proc/") + e->d_name + "/stat", &s)) out.push_back(s);
    }
    closedir(d);
    return out;
}

// Unset and empty read alike. Prepare turns that into an error before a program is started.
std::string buildDir() {
    const char* b = std::getenv("VELKARO_BUILD_DIR");
    return b && *b ? b : "";
}

// The stacks of every thread of a program that stopped answering, from gdb when it is installed: what a hang
// in CI leaves to read.
std::string threadStacks(pid_t pid) {
    // Without gdb the answer is empty, and the failure message just lacks this part. With it, the
    // timeout in the command keeps a gdb that hangs itself from holding up the test.
    if (access("/usr/bin/gdb", X_OK) != 0) return "";
    const std::string command = "timeout 60 /usr/bin/gdb -nx -batch -p " + std::to_string(pid) +
                                " -ex 'thread apply all bt 30' 2>&1";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char line[1024];
        while (std::fgets(line, sizeof line, pipe) != nullptr) out += line;
        pclose(pipe);
    }
    return "\n---- the program's threads\n" + out;
}

// Keeps the end of a long text, where the reason for a failure usually stands. n counts bytes, not
// characters.
std::string tail(const std::string& text, size_t n) { return text.size() <= n ? text : "…" + text.substr(text.size() - n); }

}  // namespace

// Removes dates with times, process and thread numbers and bracketed counters, so that their
// digits cannot be found by a search in the result. "P:12/T:34 ready" becomes " ready". The
// expression is compiled at the first call and kept.
std::string WithoutLogStamps(const std::string& text) {
    static const std::regex kStamps(R"(\d{4}-\d\d-\d\d[ T]\d\d:\d\d:\d\d[.,]\d+|P:\d+/T:\d+|\(\d+\)\[)");
    return std::regex_replace(text, kStamps, "");
}

// Finds typed text that stands by itself, not as a part of a longer word or number. In "91234 123"
// the text "123" is first met at 1, where a 9 joins it, and is returned at 6. An end of the typed
// text that is no letter or digit is not checked for a neighbour. Empty text is turned down, since
// it would match anywhere.
size_t FindTyped(const std::string& text, const std::string& typed) {
    if (typed.empty()) return std::string::npos;
    const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    // The search goes on one character further, not behind the match, so an overlapping occurrence
    // is seen too.
    for (size_t at = text.find(typed); at != std::string::npos; at = text.find(typed, at + 1)) {
        const size_t end = at + typed.size();
        const bool joinedBefore = word(typed.front()) && at > 0 && word(text[at - 1]);
        const bool joinedAfter = word(typed.back()) && end < text.size() && word(text[end]);
        if (!joinedBefore && !joinedAfter) return at;
    }
    return std::string::npos;
}

// Switches off the sanitizers' own handler for SIGSEGV, so the signal reaches the program's. The
// setting is put last because a later option overrides an earlier one; what the test was started
// with is kept in front of it.
std::vector<std::string> FatalSignalsToTheProgram() {
    std::vector<std::string> env;
    for (const char* name : {"ASAN_OPTIONS", "TSAN_OPTIONS"}) {
        const char* value = std::getenv(name);
        env.push_back(std::string(name) + "=" + (value ? value : "") + ":handle_segv=0");
    }
    return env;
}

UserRoad::UserRoad(RoadOptions options) : options_(std::move(options)) {}

// The order matters: the state is noted, the program is stopped, its logs are read while their
// folder exists, the leftovers are killed, and the servers it used go last.
UserRoad::~UserRoad() {
    // Read before the checks below, which may add a failure of their own.
    const bool failed = ::testing::Test::HasFailure();
    // Noted before the kill, so a program that is stopped here does not pass for one that ended by
    // itself.
    const bool ended = program_ && !running();
    if (program_ && running()) {
        // The negative number addresses the whole process group, which Launch gave the program, so
        // its helpers in that group end too.
        kill(-program_->pid(), SIGKILL);
        program_->Stop();
    }
    if (failed && program_) {
        std::string logs;
        std::error_code ec;
        for (const std::string& dir : {programDir() + "/log", supportDir() + "/log"}) {
            // The error code version of the walk is used because a folder may be missing and a
            // destructor must not throw.
            for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
                 it.increment(ec)) {
                if (it->is_regular_file()) {
                    logs += "---- " + it->path().string() + "\n" + tail(readFile(it->path().string()), 6000) + "\n";
                }
            }
        }
        // Every start's output: a second start's end says nothing of the first's.
        std::string output;
        for (int start = 1; start <= starts_; ++start) {
            const std::string text = readFile(temp_->file("program-" + std::to_string(start) + ".out"));
            if (!text.empty()) output += "-- start " + std::to_string(start) + "\n" + tail(text, 12000) + "\n";
        }
        std::fprintf(stderr, "---- the program's output\n%s\n%s", output.c_str(), logs.c_str());
    }
    // A road that ended with the program's own exit leaves only private files of the user's behind.
    if (!failed && ended) {
        EXPECT_EQ(NotPrivate(), std::vector<std::string>{}) << "what others could read of the user's";
    }
    // What the program left in its group goes with it.
    for (int round = 0; round < 2; ++round) {
        // The second round can catch a process that was forked while the first list was being
        // worked through. The test's own children are waited for, so they do not stay as zombies.
        for (const ProcStat& s : processes()) {
            if (s.pid == getpid() || !pgids_.count(s.pgrp)) continue;
            kill(s.pid, SIGKILL);
            if (s.ppid == getpid()) waitpid(s.pid, nullptr, 0);
        }
    }
    // The program, the input connection and the desktop use the X server, so it ends after them.
    // The members' own order of destruction is not relied on.
    program_.reset();
    input_.reset();
    access_.reset();
    desktop_.reset();
    xvfb_.reset();
    // Set just when the path of the road's folder was too long for the probe's socket; otherwise
    // the socket lies in the road's folder.
    if (!probeDir_.empty()) {
        std::error_code ec;
        fs::remove_all(probeDir_, ec);
    }
}

// Cuts the eight characters of the prefix, so "velkaro-abc" gives "abc"; another name is returned
// unchanged.
std::string UserRoad::ShortName() const {
    const std::string& p = options_.program;
    return p.rfind("velkaro-", 0) == 0 ? p.substr(8) : p;
}

// Collects what others could read below the folders that hold the user's data. An empty list is
// the good result, but it is also what a road that was not prepared gives.
std::vector<std::string> UserRoad::NotPrivate() const {
    std::vector<std::string> open;
    if (!temp_) return open;
    std::vector<std::string> roots = {supportDir(), home() + "/.config/" + options_.program,
                                      fs::absolute(temp_->file("runtime")).string() + "/velkaro-windows"};
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(home() + "/.cache", ec)) {
        if (e.path().filename().string().rfind("velkaro-runtime-", 0) == 0) roots.push_back(e.path().string());
    }
    for (const std::string& root : roots) {
        const std::vector<std::string> found = notPrivateUnder(root);
        open.insert(open.end(), found.begin(), found.end());
    }
    return open;
}

namespace {

// The entries of the program's folder and of the output folder.
std::set<std::string> BesideEntries(const std::string& folder, const std::string& out) {
    // Full paths, so an entry of the same name in both folders counts twice. A folder that cannot
    // be read adds nothing.
    std::set<std::string> names;
    std::error_code ec;
    for (const std::string& dir : {folder, out}) {
        for (const auto& e : fs::directory_iterator(dir, ec)) names.insert(e.path().string());
    }
    return names;
}

}  // namespace

std::string UserRoad::runtimeDir() const { return temp_ ? fs::absolute(temp_->file("runtime")).string() : ""; }

// Lists the socket files left in the runtime folder by a listener that is gone. Connecting is the
// test for it, as the file itself looks the same with and without a listener.
std::vector<std::string> UserRoad::SocketsNobodyListensOn() const {
    std::vector<std::string> dead;
    if (!temp_) return dead;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(runtimeDir(), ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_socket(ec)) continue;
        // The road's folder may be deeper than a socket's address holds.
        const SocketPath where(it->path().string());
        sockaddr_un address{};
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd >= 0 && where.address(&address)) {
            // A Unix socket refuses the connection when its file exists and nobody listens. Other
            // errors do not count: a full backlog gives EAGAIN, and there a listener exists.
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno == ECONNREFUSED) {
                dead.push_back(it->path().string());
            }
        }
        if (fd >= 0) ::close(fd);
    }
    return dead;
}

// Compares the folders with the list that Prepare took when the layout was done. The build's
// output folder is looked at as well, because the links in the program's folder lead there.
std::vector<std::string> UserRoad::NewBesideTheProgram() const {
    std::vector<std::string> made;
    for (const std::string& entry : BesideEntries(folder_, buildDir() + "/out")) {
        if (!beside_.count(entry)) made.push_back(entry);
    }
    return made;
}

std::string UserRoad::home() const { return temp_ ? fs::absolute(temp_->file("home")).string() : ""; }
std::string UserRoad::supportDir() const { return home() + "/.local/share/" + options_.program; }
std::string UserRoad::programDir() const { return folder_; }
std::string UserRoad::tempDir() const { return temp_ ? temp_->path() : ""; }

bool UserRoad::MakePrimaryMonitor(size_t index) {
    if (!xvfb_ || !xvfb_->MakePrimary(index)) {
        error_ = xvfb_ ? xvfb_->error() : "no X server";
        return false;
    }
    return true;
}

// Returns a reference, so the case without a server needs an empty string that outlives the call.
const std::string& UserRoad::display() const {
    static const std::string none;
    return xvfb_ ? xvfb_->display() : none;
}
FakeAccessServer* UserRoad::accessServer() { return access_.get(); }

// Builds the road's surroundings once; later calls return at once. A failure sets error_ and
// leaves prepared_ false, so the next Start goes through the whole preparation again. The steps
// depend on each other: the desktop and the input need the display, and the settings need the
// access server's port.
bool UserRoad::Prepare() {
    if (prepared_) return true;
    const std::string build = buildDir();
    if (build.empty()) {
        error_ = "VELKARO_BUILD_DIR is not set (the tests run through cmake/test-launch)";
        return false;
    }
    const fs::path out = fs::path(build) / "out";
    if (!fs::exists(out / options_.program)) {
        error_ = "no program " + (out / options_.program).string();
        return false;
    }
    temp_ = std::make_unique<TempDir>();
    xvfb_ = std::make_unique<Xvfb>(options_.screenWidth, options_.screenHeight);
    if (!xvfb_->ok()) {
        error_ = "Xvfb: " + xvfb_->error();
        return false;
    }
    // The monitors are set before the desktop starts, so that it begins with the final layout.
    if (!options_.monitors.empty()) {
        std::vector<XvfbMonitor> monitors;
        for (const ScreenRect& m : options_.monitors) monitors.push_back(XvfbMonitor{m.x, m.y, m.w, m.h});
        if (!xvfb_->SetMonitors(monitors, options_.primaryMonitor)) {
            error_ = "the monitors: " + xvfb_->error();
            return false;
        }
    }
    if (options_.desktop) {
        desktop_ = std::make_unique<Desktop>(xvfb_->display(), temp_->file("desktop"), 30000, options_.desktopKind);
        if (!desktop_->ok()) {
            error_ = "the desktop: " + desktop_->error();
            return false;
        }
    }
    input_ = std::make_unique<XInput>(xvfb_->display());
    if (!input_->ok()) {
        error_ = "no XTEST on " + xvfb_->display();
        return false;
    }
    // The window manager gives the focus on a click; the kit does without one.
    input_->SetFocusOnPress(!desktop_);
    // Started before WriteSettings, which puts this server's port into the settings.
    if (options_.accessServer) {
        const std::string pkiDir = temp_->file("pki");
        fs::create_directories(pkiDir);
        pki_ = std::make_unique<TlsTestPki>(pkiDir);
        access_ = std::make_unique<FakeAccessServer>(pki_->issue("access", {"localhost"}, {"127.0.0.1"}));
    }

    // The program in a folder of its own. The program is linked (its folder is where /proc/self/exe points),
    // libraries and folders are linked, small files copied (a write to one must not reach the build). What an
    // earlier build or a run by hand may have left there of a user's (logs, a language, reports) is not laid out.
    // Absolute: the program may change its working folder.
    folder_ = fs::absolute(temp_->file("Velkaro")).string();
    fs::create_directories(folder_);
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(out)) {
        const std::string name = e.path().filename().string();
        const fs::path to = fs::path(folder_) / name;
        // A user's files from another run would change how this one behaves, for example its
        // language.
        if (name == "log" || name == "language.txt" || name == "crashdesk_exception") continue;
        if (name == options_.program) {
            // A symbolic link would not do, as /proc/self/exe names the file it leads to and the
            // program would take the build's folder for its own. A hard link cannot cross file
            // systems, hence the copy when it fails; the copy sets ec anew.
            fs::create_hard_link(e.path(), to, ec);
            if (ec) fs::copy_file(e.path(), to, ec);
        } else if (e.is_regular_file() && name.find(".so") == std::string::npos &&
                   (fs::status(e.path()).permissions() & fs::perms::owner_exec) == fs::perms::none) {
            fs::copy_file(e.path(), to, ec);
        } else {
            // Shared libraries, other executables and folders are linked, which avoids copying
            // large files for each road.
            fs::create_symlink(e.path(), to, ec);
        }
        if (ec) {
            error_ = "cannot lay out " + to.string() + ": " + ec.message();
            return false;
        }
    }
    for (const char* sub : {"home/.local/share", "home/.local/state", "home/.config", "home/.cache", "runtime"}) {
        fs::create_directories(temp_->file(sub));
    }
    fs::permissions(temp_->file("runtime"), fs::perms::owner_all, fs::perm_options::replace);
    // The data folder with the settings, as a first start leaves them: the user's alone.
    fs::create_directories(supportDir());
    fs::permissions(supportDir(), fs::perms::owner_all, fs::perm_options::replace);
    // A socket path has at most 107 bytes: a deep build folder takes the system's temporary folder.
    probeDir_.clear();
    std::string base = fs::absolute(temp_->path()).string();
    // The socket's name is still to be added: 80 bytes with "/probe" and "-12.sock" make 94, well
    // under the limit.
    if (base.size() > 80) {
        std::string pattern = fs::temp_directory_path().string() + "/road.XXXXXX";
        // mkdtemp writes the name it chose into pattern, so from here on pattern is the folder's
        // real path. The destructor removes it through probeDir_.
        if (!mkdtemp(pattern.data())) {
            error_ = "cannot make a folder for the probe socket";
            return false;
        }
        probeDir_ = base = pattern;
    }
    probeBase_ = base + "/probe";
    WriteSettings();
    // Taken after the layout, so the files the kit itself put there do not count as made by the
    // program.
    beside_ = BesideEntries(folder_, out.string());
    prepared_ = true;
    return true;
}

// Writes the whole settings file anew, so whatever the program saved in it is gone after another
// call. A port of 0 leaves its lines out.
void UserRoad::WriteSettings() {
    const RoadSettings& s = options_.settings;
    std::ostringstream ini;
    // The extra lines come right under the [SYSTEM] heading and belong to it, unless they bring a
    // heading of their own.
    ini << "[SYSTEM]\n" << s.extra << "\n[CONNECTION]\n";
    // The search's multicast goes to the same loopback address: nothing leaves the machine.
    ini << "broadcast-ipv4-address=" << s.broadcastAddress << "\n";
    ini << "multicast-ipv4-address=" << s.broadcastAddress << "\n";
    if (s.groupPort) ini << "group-port=" << s.groupPort << "\n";
    if (s.httpsPort) ini << "https-port=" << s.httpsPort << "\ncompatible-https-port=" << s.httpsPort << "\n";
    if (s.tcpPort) ini << "tcp-port=" << s.tcpPort << "\ncompatible-tcp-port=" << s.tcpPort << "\n";
    ini << "[YELT]\n";
    // An address given in the settings goes before the road's own access server. With neither, the
    // section stays empty.
    if (!s.accessAddress.empty()) {
        ini << "yelt-address=" << s.accessAddress << "\nyelt-port=" << s.accessPort << "\n";
    } else if (access_) {
        ini << "yelt-address=127.0.0.1\nyelt-port=" << access_->port() << "\n";
    }
    writeFile(supportDir() + "/VKConfig.ini", ini.str());
    fs::permissions(supportDir() + "/VKConfig.ini", fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);
}

// Puts together what separates the program from the session the test runs in: a home, a runtime
// folder and a display of its own. It needs temp_ and xvfb_, so it can be called after Prepare
// alone.
std::vector<std::string> UserRoad::Environment(const std::string& probePath, const std::string& recordFile) const {
    const std::string h = home();
    std::vector<std::string> env = {

        "HOME=" + h,
        "XDG_DATA_HOME=" + h + "/.local/share",
        "XDG_STATE_HOME=" + h + "/.local/state",
        "XDG_CONFIG_HOME=" + h + "/.config",
        "XDG_CACHE_HOME=" + h + "/.cache",
        "XDG_RUNTIME_DIR=" + fs::absolute(temp_->file("runtime")).string(),
        "DISPLAY=" + xvfb_->display(),
        "QT_QPA_PLATFORM=xcb",
        "VELKARO_UI_PROBE=" + probePath,
        "LC_ALL=" + options_.locale,
        "LANG=" + options_.locale,
        // No session bus, and none made on demand: without an address libdbus autolaunches one by forking the
        // program's threaded process, and under the sanitizers that child can deadlock in malloc, leaving the
        // GUI thread waiting in Qt's accessibility bridge for ever.
        "DBUS_SESSION_BUS_ADDRESS=unix:path=" + fs::absolute(temp_->file("runtime")).string() + "/no-session-bus",
        // Nothing of the desktop the test runs in.
        "WAYLAND_DISPLAY",
        "SESSION_MANAGER",
        "XAUTHORITY",
        "QT_QPA_PLATFORMTHEME",
        "QT_SCALE_FACTOR",
        "QT_SCREEN_SCALE_FACTORS",
        "QT_AUTO_SCREEN_SCALE_FACTOR",
        "QT_FONT_DPI",
    };
    // The threads left when main returns and at the very end of the program's exit (ThreadsAtExit).
    const std::vector<std::string> record = threadRecordEnvironment(recordFile);
    env.insert(env.end(), record.begin(), record.end());
    // The entries of the test's options are added behind the kit's.
    env.insert(env.end(), options_.env.begin(), options_.env.end());
    return env;
}

// The common part of Start and RunAnother. starts_ must have been raised before the call, because
// the process number is filed under it for ExpectNoThreadAtExit.
std::unique_ptr<Child> UserRoad::Launch(const std::string& probePath, const std::string& outputFile,
                                        const std::string& recordFile) {
    // Children the program hands on (a crash reporter, a restarted program) come to the test when the program
    // ends, where Leftovers finds them.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    ChildOptions o;
    // The group's number is the program's own process number. The kills by negative number and the
    // search in Leftovers build on that.
    o.ownGroup = true;
    o.outputFile = outputFile;
    if (options_.readOnlyProgram) o.readOnlyFolders = {folder_, buildDir() + "/out"};
    std::error_code ec;
    // A record left by an earlier run must not be read as this one's: a missing record is how the
    // checks see that the program skipped its normal end. The second file holds the state when
    // main returned.
    fs::remove(recordFile, ec);
    fs::remove(recordFile + ".main", ec);
    auto child = std::make_unique<Child>(folder_ + "/" + options_.program, options_.args,
                                         Environment(probePath, recordFile), o);
    // Remembered for the life of the road, so that processes of an earlier start are found after a
    // later one.
    if (child->pid() > 0) pgids_.insert(child->pid());
    startPid_[starts_] = child->pid();
    return child;
}

// Starts the program and returns true when its probe answers. Otherwise error_ holds the reason
// with the end of the output. Each start gets a socket, an output file and a thread record under
// its own number, so one start cannot be mistaken for another.
bool UserRoad::Start(int ms) {
    error_.clear();
    if (!prepared_ && !Prepare()) return false;
    if (program_ && running()) {
        error_ = "the program runs already (RunAnother starts a second instance)";
        return false;
    }
    before_.clear();
    // The children the test has already, such as its servers. Leftovers does not count them as the
    // program's.
    for (const ProcStat& s : processes()) {
        if (s.ppid == getpid()) before_.push_back(s.pid);
    }
    ++starts_;
    const std::string probePath = probeBase_ + "-" + std::to_string(starts_) + ".sock";
    probe_ = std::make_unique<UiProbe>(probePath);
    // RunAnother raises starts_ as well, so the number of the program the road watches is kept
    // apart.
    programStart_ = starts_;
    program_ = Launch(probePath, temp_->file("program-" + std::to_string(starts_) + ".out"), RecordFile(starts_));
    if (program_->pid() <= 0) {
        error_ = "cannot start " + options_.program;
        return false;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // One ping may take up to a second, so the wait can go past ms by about that much. The
    // program's end is looked at before the deadline, which gives the more telling message when
    // both apply.
    while (!probe_->Ping(1000)) {
        if (const auto status = program_->Poll()) {
            error_ = options_.program + " ended with " + std::to_string(*status) + " before its probe answered:\n" +
                     tail(Output(), 8000);
            return false;
        }
        if (std::chrono::steady_clock::now() >= until) {
            error_ = "the probe of " + options_.program + " did not answer within " + std::to_string(ms) + " ms:\n" +
                     tail(Output(), 8000) + tail(threadStacks(program_->pid()), 30000);
            return false;
        }
        std::this_thread::sleep_for(kPoll);
    }
    return true;
}

// Starts a second instance that is expected to end by itself, and returns its status, or -1 when
// it could not be prepared or did not end in time. program_ and probe_ stay with the first
// instance.
int UserRoad::RunAnother(int ms) {
    if (!prepared_ && !Prepare()) return -1;
    ++starts_;
    const std::string n = std::to_string(starts_);
    std::unique_ptr<Child> other =
        Launch(probeBase_ + "-" + n + ".sock", temp_->file("program-" + n + ".out"), RecordFile(starts_));
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (const auto status = other->Poll()) {
            // The second instance has to leave its threads in order too; its own start number
            // picks the right record.
            ExpectNoThreadAtExit(*status, starts_, "a second " + options_.program);
            return *status;
        }
        if (std::chrono::steady_clock::now() >= until) {
            ADD_FAILURE() << "a second " << options_.program << " still runs after " << ms << " ms";
            // The whole group is killed, so a helper of the second instance does not stay behind.
            kill(-other->pid(), SIGKILL);
            return -1;
        }
        std::this_thread::sleep_for(kPoll);
    }
}

// Before the first start the snapshot is an empty one, which reads as a probe that did not answer.
UiSnapshot UserRoad::Snapshot() const { return probe_ ? probe_->Snapshot() : UiSnapshot{}; }

std::optional<uint64_t> UserRoad::HeapInUse() const { return probe_ ? probe_->HeapInUse() : std::nullopt; }

// Looks until pred accepts a snapshot and returns that very snapshot. Callers read the node from
// it, not from a new one that may have changed. A failure is reported to the test here, with what
// the program showed last, so callers need not report it again.
std::optional<UiSnapshot> UserRoad::WaitFor(const std::string& what,
                                            const std::function<bool(const UiSnapshot&)>& pred, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    UiSnapshot last;
    for (;;) {
        UiSnapshot s = Snapshot();
        // A look without an answer is not shown to pred. Otherwise a wait for something to go
        // would succeed with a program that hangs.
        if (s.ok) {
            if (pred(s)) return s;
            last = std::move(s);
        }
        // Checked after pred, so a state seen in the last answer still counts. After the program's
        // end no further answer can come, so the deadline is not waited for.
        if (!running()) {
            SaveScreen("failed", false);
            ADD_FAILURE() << "waiting for " << what << ": " << options_.program << " has ended ("
                          << program_->Poll().value_or(-1) << "); it showed last:" << last.dump();
            return std::nullopt;
        }
        if (std::chrono::steady_clock::now() >= until) {
            // SaveScreen raises shots_ before it names the picture, so this is the number the file
            // will get.
            const int shot = shots_ + 1;
            SaveScreen("failed", false);
            ADD_FAILURE() << "waiting for " << what << ": not seen within " << ms << " ms (the screen: picture "
                          << shot << " \"failed\" in " << screenshotDir() << "); the program shows:" << last.dump();
            return std::nullopt;
        }
        std::this_thread::sleep_for(kPoll);
    }
}

std::optional<UiNode> UserRoad::WaitName(const std::string& name, int ms) {
    auto s = WaitFor("a control named \"" + name + "\"", [&](const UiSnapshot& x) { return x.byName(name); }, ms);
    // The node is copied, because the pointer leads into a snapshot that ends with this function.
    // The lookup finds it again, since the predicate has just accepted the same snapshot.
    return s ? std::optional<UiNode>(*s->byName(name)) : std::nullopt;
}

std::optional<UiNode> UserRoad::WaitText(const std::string& text, int ms) {
    auto s = WaitFor("the text \"" + text + "\"", [&](const UiSnapshot& x) { return x.byText(text); }, ms);
    return s ? std::optional<UiNode>(*s->byText(text)) : std::nullopt;
}

std::optional<UiNode> UserRoad::WaitContaining(const std::string& part, int ms) {
    auto s = WaitFor("a text with \"" + part + "\"", [&](const UiSnapshot& x) { return x.containing(part); }, ms);
    return s ? std::optional<UiNode>(*s->containing(part)) : std::nullopt;
}

// byName gives the first node of that name, which may be a disabled one in front of an enabled
// one. Hence the search by both name and state.
std::optional<UiNode> UserRoad::WaitEnabledName(const std::string& name, int ms) {
    auto enabled = [&](const UiSnapshot& x) -> const UiNode* {
        for (const UiNode* n : x.all([&](const UiNode& c) { return c.name == name && c.enabled(); })) return n;
        return nullptr;
    };
    auto s = WaitFor("an enabled control named \"" + name + "\"", [&](const UiSnapshot& x) { return enabled(x); }, ms);
    return s ? std::optional<UiNode>(*enabled(*s)) : std::nullopt;
}

// Waits until the first enabled control of this name has the same place and size in two answers,
// one after the other. A click aimed at a control that still moves would miss it.
std::optional<UiNode> UserRoad::WaitSteadyName(const std::string& name, int ms) {
    std::optional<UiNode> previous;
    auto steady = [&](const UiSnapshot& x) {
        const UiNode* n = nullptr;
        for (const UiNode* c : x.all([&](const UiNode& c) { return c.name == name && c.enabled(); })) {
            n = c;
            break;
        }
        const bool still = n && previous && previous->x == n->x && previous->y == n->y && previous->w == n->w &&
                           previous->h == n->h;
        // Replaced after the comparison. A look in which the control is missing clears it, so two
        // equal looks with a gap between them do not count.
        previous = n ? std::optional<UiNode>(*n) : std::nullopt;
        return still;
    };
    auto s = WaitFor("a steady, enabled control named \"" + name + "\"", steady, ms);
    // The last look stored its node in previous, so this is the node that was found steady.
    return s ? previous : std::nullopt;
}

// An answer without the name is needed: if the program ends during the wait, WaitFor reports a
// failure instead of taking the control for gone.
bool UserRoad::WaitGoneName(const std::string& name, int ms) {
    return WaitFor("no control named \"" + name + "\"", [&](const UiSnapshot& x) { return !x.byName(name); }, ms)
        .has_value();
}

bool UserRoad::WaitGoneText(const std::string& text, int ms) {
    return WaitFor("no text \"" + text + "\"", [&](const UiSnapshot& x) { return !x.byText(text); }, ms).has_value();
}

XInput& UserRoad::input() { return *input_; }
UiNode UserRoad::Settled(const UiNode& node) {
    // Without a window manager nobody moves the window after it is shown, so the node is used as
    // it came.
    if (!desktop_) return node;
    // A window manager places a window a moment after the program showed it, and the program learns its place
    // later still: a hand aims once the window is where the program says and the control stays put.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(5000);
    std::optional<UiNode> last;
    for (;;) {
        const UiSnapshot s = Snapshot();
        const UiNode* now = nullptr;
        for (const UiNode* n : s.all([&](const UiNode& x) { return x.id == node.id && x.type == node.type; })) {
            // Several nodes may share the id and type. The last one with the same text is taken,
            // or the first of them when none has it.
            if (!now || n->text == node.text) now = n;
        }
        // The control has gone meanwhile: its last known place is the best aim left, and the one
        // passed in when it was not seen at all.
        if (!now) return last ? *last : node;
        const UiNode* window = s.windowOf(*now);
        // Placed means that the X server has a visible window of exactly the size and position the
        // program states.
        const bool placed = window && XWindowOf(*window).has_value();
        const bool still = last && last->x == now->x && last->y == now->y && last->w == now->w && last->h == now->h;
        // After the deadline the present place is returned without a failure. Whether the action
        // worked is left to the test's next wait.
        if ((placed && still) || std::chrono::steady_clock::now() >= until) return *now;
        last = *now;
        std::this_thread::sleep_for(kPoll);
    }
}

void UserRoad::Click(const UiNode& node, int button) {
    const UiNode at = Settled(node);
    input_->Click(at.cx(), at.cy(), button);
}
void UserRoad::DoubleClick(const UiNode& node) {
    const UiNode at = Settled(node);
    input_->DoubleClick(at.cx(), at.cy());
}
void UserRoad::Move(const UiNode& node) {
    const UiNode at = Settled(node);
    input_->Move(at.cx(), at.cy());
}
void UserRoad::ClickAt(int x, int y, int button) { input_->Click(x, y, button); }
void UserRoad::Key(uint32_t sym, const std::vector<uint32_t>& modifiers) { input_->Key(sym, modifiers); }
void UserRoad::Type(const std::string& utf8) { input_->Type(utf8); }

void UserRoad::KeyHeldUntil(uint32_t sym, const std::string& what, const std::function<bool(const UiSnapshot&)>& pressed,
                            int ms) {
    input_->KeyDown(sym);
    WaitFor(what, pressed, ms);
    // Released even when the wait failed; a key left down would act on the steps that follow.
    input_->KeyUp(sym);
}

// dx and dy are distances, while XInput takes the end point: from 100,50 by 30,0 the drag ends at
// 130,50.
void UserRoad::Drag(int x, int y, int dx, int dy) { input_->Drag(x, y, x + dx, y + dy); }

std::vector<TopWindow> UserRoad::TopWindows() const { return XDesktop(display()).TopWindows(); }

// The windows are matched by process number, so those of a second instance from RunAnother are not
// among them. The same holds for TaskbarWindows.
std::vector<TopWindow> UserRoad::ProgramWindows() const {
    std::vector<TopWindow> out;
    for (TopWindow& w : TopWindows()) {
        if (program_ && w.pid == program_->pid()) out.push_back(std::move(w));
    }
    return out;
}

std::vector<TopWindow> UserRoad::TaskbarWindows() const {
    std::vector<TopWindow> out;
    for (TopWindow& w : XDesktop(display()).TaskbarWindows()) {
        if (program_ && w.pid == program_->pid()) out.push_back(std::move(w));
    }
    return out;
}

// Ties a window of the probe to one of the X server by its rectangle, which must match to the
// pixel. Nothing is found while the two disagree, and Settled uses that to see that a window is
// not yet placed.
std::optional<TopWindow> UserRoad::XWindowOf(const UiNode& window) const {
    for (TopWindow& w : ProgramWindows()) {
        if (w.viewable && w.geometry == ScreenRect{window.x, window.y, window.w, window.h}) return w;
    }
    return std::nullopt;
}

std::optional<TopWindow> UserRoad::ActiveWindow() const { return XDesktop(display()).Focused(); }

// An empty list is passed to pred as well, so a test can wait for the program to have no window.
// The failure names the windows of the last look.
std::optional<std::vector<TopWindow>> UserRoad::WaitWindows(
    const std::string& what, const std::function<bool(const std::vector<TopWindow>&)>& pred, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::vector<TopWindow> windows;
    for (;;) {
        windows = ProgramWindows();
        if (pred(windows)) return windows;
        if (std::chrono::steady_clock::now() >= until) break;
        std::this_thread::sleep_for(kPoll);
    }
    std::string list;
    for (const TopWindow& w : windows) list += "\n  " + w.describe();
    SaveScreen("failed", false);
    ADD_FAILURE() << "waited " << ms << " ms for " << what << "; the program's windows:" << list;
    return std::nullopt;
}

// Checks that the window shows on the screen as the program painted it, read in two ways. An empty
// string means that both agree; otherwise the text is the fault of the last try. The whole
// comparison is repeated, since the window may still be moving or painting.
std::string UserRoad::ShownInPicturesOfTheScreen(const UiNode& window, const std::string& step, int ms) {
    if (!xvfb_ || !xvfb_->ok()) return "no display";
    std::string fault;
    ScreenImage byXwd;
    eventually(
        [&] {
            // The window where the X server has it now: a window manager places it a moment after it was shown.
            const UiSnapshot s = Snapshot();
            const UiNode* node = s.byId(window.id);
            const std::optional<TopWindow> now = node ? XWindowOf(*node) : std::nullopt;
            if (!now) {
                fault = "the X server has no window where the program shows " + window.describe();
                return false;
            }
            // A caret may blink between the window's picture and the screen's.
            const size_t allowed = static_cast<size_t>(now->geometry.w) * static_cast<size_t>(now->geometry.h) / 100;
            // Both screen pictures are held against the same picture of the window. Up to one
            // pixel in a hundred may differ: for 400 x 300 that is 1200.
            const ScreenImage own = GrabWindow(display(), now->id);
            byXwd = GrabScreenWithXwd(display(), temp_->path());
            const std::string server = PictureDifference(GrabScreen(display()), now->geometry, own, allowed);
            const std::string xwd = PictureDifference(byXwd, now->geometry, own, allowed);
            fault = !server.empty() ? "the X server's picture of the screen: " + server
                    : !xwd.empty()  ? "xwd's picture of the screen: " + xwd
                                    : "";
            if (!fault.empty()) fault += " (" + now->describe() + ")";
            return fault.empty();
        },
        ms);
    // Saves the picture that was compared last instead of a new one, so the file shows what the
    // verdict rests on.
    SaveScreen(step, true, 0, [&] { return byXwd; });
    return fault;
}

// Shows that the overlay is seen but takes no input: a window of the test's own is put under it,
// and a click and a key must both arrive there. An empty string means success. Each check returns
// its own reason, in the order in which they build on each other.
std::string UserRoad::InputGoesThrough(const TopWindow& overlay, int y, const std::string& step) {
    // 160 high and starting at y - 80, so the tested row y runs through its middle.
    RecordingWindow beneath(display(), ScreenRect{0, y - 80, 240, 160});
    if (!beneath.WaitShown()) return "the window of the test's own did not show";
    beneath.Raise();
    const auto above = [&] {
        const auto all = TopWindows();
        // Walked from the end, which is taken as the top of the stack: the first visible window
        // that covers the point 1,y decides.
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            if (it->viewable && it->showsAt(1, y)) return it->id == overlay.id;
        }
        return false;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRoadWaitMs);
    while (!above()) {
        if (std::chrono::steady_clock::now() >= until) return "it did not come back above a window raised over it";
        std::this_thread::sleep_for(kPoll);
    }
    const auto place = XDesktop(display()).Window(beneath.id());
    if (!place) return "the window of the test's own is gone";
    // Its first column that takes the pointer (a window manager's frame has a border), 1 in from the screen's edge.
    const int edge = std::max(place->geometry.x, 1);
    if (!overlay.showsAt(edge, y)) return "it does not cover the window's first column: " + place->describe();
    // The pixel is read before the click, so a click that passes because the overlay is not
    // visible there does not count as a success.
    if (GrabScreen(display()).At(edge, y) != kSharingFrameRgb) return "the user does not see it over the window";
    ClickAt(edge, y);
    if (!beneath.WaitClicks(1)) return "the click on it did not reach the window beneath";
    Type("7");
    if (!beneath.WaitKeys(1)) return "the key after the click did not reach the window clicked";
    const auto active = ActiveWindow();
    // Having no active window is accepted; the overlay being the active one is the failure.
    if (active && active->id == overlay.id) return "it took the focus";
    Screenshot(step);
    return "";
}

void UserRoad::PressAltF4() { input_->Key(keysym::F4, {keysym::Alt_L}); }

bool UserRoad::SendDeleteWindow(const TopWindow& window) { return XDesktop(display()).SendDeleteWindow(window.id); }

// Returns the icon's place once two looks in a row agree. A missing icon resets the comparison,
// because last is then empty. Running out of time is reported to the test here.
std::optional<ScreenRect> UserRoad::TrayIcon(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::optional<ScreenRect> last;
    for (;;) {
        // At the same place in two looks: the tray host moves its icons as others come and go.
        if (program_) {
            const auto icon = XDesktop(display()).TrayIcon(program_->pid());
            if (icon && last && *icon == *last) return icon;
            last = icon;
        }
        if (std::chrono::steady_clock::now() >= until) break;
        std::this_thread::sleep_for(kPoll);
    }
    SaveScreen("failed", false);
    ADD_FAILURE() << "no icon of " << options_.program << " in the tray " << ms << " ms on"
                  << (desktop_ ? "" : " (the road runs without a tray host)");
    return std::nullopt;
}

bool UserRoad::ClickTrayIcon(int button, int ms) {
    const auto icon = TrayIcon(ms);
    if (!icon) return false;
    input_->Click(icon->cx(), icon->cy(), button);
    return true;
}

std::string UserRoad::screenshotDir() const {
    // A road on a desktop keeps its pictures apart from the same road's without one (they may run at once), and
    // each test its own from every other test's of the program, which CTest runs side by side.
    std::string dir = buildDir() + "/screenshots/road-" + ShortName();
    // The openbox desktop has the plain ending, and the other kinds add their own name, so runs on
    // different desktops do not overwrite each other's pictures.
    if (options_.desktop) dir += options_.desktopKind == DesktopKind::openbox ? std::string("-desktop") : std::string("-") + DesktopName(options_.desktopKind);
    // Null when no test is running, for example during a suite's setup; the pictures then go into
    // the folder of the program.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (test != nullptr) dir += std::string("/") + test->test_suite_name() + "." + test->name();
    return dir;
}

// Blank means that one colour covers at least 99.8 % of the picture. At 1280 x 800, more than 2048
// pixels must have other colours to pass. A picture without pixels counts as blank too.
bool LooksBlank(const ScreenImage& image) { return image.DominantShare() >= 0.998; }

// Takes pictures until one is not blank. One that could not be read is returned at once, and a
// blank one after the deadline; the caller judges both. At least one picture is taken, even with
// ms at 0.
ScreenImage GrabUntilPainted(const std::function<ScreenImage()>& grab, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        ScreenImage image = grab();
        if (image.width == 0 || !LooksBlank(image) || std::chrono::steady_clock::now() >= until) return image;
        std::this_thread::sleep_for(kPoll);
    }
}

ScreenImage UserRoad::Screenshot(const std::string& step, int ms) { return SaveScreen(step, true, ms); }

// With check set the picture is part of the test, and a blank or unwritten one fails it. Without
// it the picture goes with a failure already found, and nothing more is reported. The given
// function, if there is one, takes the place of the grab.
ScreenImage UserRoad::SaveScreen(const std::string& step, bool check, int ms,
                                 const std::function<ScreenImage()>& given) {
    const auto grab = [&] {
        if (given) return given();
        return xvfb_ && xvfb_->ok() ? GrabScreen(xvfb_->display()) : ScreenImage{};
    };
    // A failure's picture is taken as it is: it shows what the step met.
    ScreenImage image = check ? GrabUntilPainted(grab, ms) : grab();
    char number[16];
    // Two digits at least, so the files sort in the order of the steps. The number is used up even
    // when the screen cannot be read, which keeps the number that WaitFor announces right.
    std::snprintf(number, sizeof number, "%02d", ++shots_);
    const std::string dir = screenshotDir();
    std::error_code ec;
    fs::create_directories(dir, ec);
    const std::string path = dir + "/" + number + "-" + step + ".png";
    if (image.width == 0) {
        if (check) ADD_FAILURE() << "screenshot " << step << ": the screen could not be read";
        return image;
    }
    if (!check) {
        WritePng(image, path);
        return image;
    }
    EXPECT_TRUE(WritePng(image, path)) << "screenshot " << step << ": cannot write " << path;
    EXPECT_FALSE(LooksBlank(image)) << "screenshot " << path << " is blank or one-coloured ("
                                    << image.DominantShare() * 100 << " % one colour)";
    return image;
}

// A program that has ended stays in /proc as a zombie until it is waited for, so its entry alone
// does not prove that it runs.
bool UserRoad::running() const {
    if (!program_ || program_->pid() <= 0) return false;
    ProcStat s;
    return readStat("/proc/" + std::to_string(program_->pid()) + "/stat", &s) && s.state != 'Z';
}

pid_t UserRoad::pid() const { return program_ ? program_->pid() : -1; }

std::string UserRoad::RecordFile(int start) const { return temp_->file("threads-" + std::to_string(start) + ".txt"); }

std::optional<std::vector<std::string>> UserRoad::ThreadsAtExit() const { return ThreadsAtExitOf(programStart_); }

// Zero means that nothing was started yet; the numbers begin at 1.
std::optional<std::vector<std::string>> UserRoad::ThreadsAtExitOf(int start) const {
    if (start == 0) return std::nullopt;
    return readThreadRecord(RecordFile(start));
}

namespace {

// Threads that may still run when main returns, each ended by its own library's teardown at exit; every other one
// the program started must be ended by then. None of them may be left at the very end.
struct KeptToTheEnd {
    // Compared in full with the name in the record. Linux keeps 15 characters of a thread's name,
    // so a longer one has to be entered here as it is cut.
    const char* name;
    // For the reader alone; the code does not look at it. Give the reason here when a thread is
    // added.
    const char* why;
};
constexpr KeptToTheEnd kKeptToTheEnd[] = {
    {"kelto_timer", "started by the message layer's loop for its queue monitor and serving every timer of the "
                    "process: joined at its library's unload, after every library that uses it"},
    {"sarvo_msgp", "the message layer's loop runs once a process, kept across the projection client's ends and "
                   "joined at the client library's exit"},
    {"QDBusConnection", "Qt starts its bus thread at the first bus connection and ends it only in its own static "
                        "teardown: nothing public ends it earlier"},
};

// The threads of a record but the main one (and those kept to the end where allowed), a line each.
std::string ThreadsBeyondMain(const std::vector<std::string>& record, pid_t main, bool keptAllowed) {
    // One line holds a thread's number, a blank and its name. The main thread's number equals the
    // process number, which is how it is told from the others. The lines left over are returned
    // ready for a message, and an empty string means none.
    std::string left;
    for (const std::string& t : record) {
        const size_t blank = t.find(' ');
        if (t.substr(0, blank) == std::to_string(main)) continue;
        const std::string name = blank == std::string::npos ? "" : t.substr(blank + 1);
        bool kept = false;
        for (const KeptToTheEnd& k : kKeptToTheEnd) kept = kept || (keptAllowed && name == k.name);
        if (!kept) left += "\n  " + t;
    }
    return left;
}

}  // namespace

// Looks at the threads at two moments: when main returned, where the listed ones may still run,
// and at the very end, where none but the main one may.
void UserRoad::ExpectNoThreadAtExit(int status, int start, const std::string& who) const {
    // A signal ended it, or an exit that skipped the teardown: there is no end to look at.
    if (status < 0 || status >= 128) return;
    const auto record = ThreadsAtExitOf(start);
    if (!record) {
        ADD_FAILURE() << who << " ended with " << status << " but left no record of its last threads; its output "
                      << "ends:\n" << tail(readFile(temp_->file("program-" + std::to_string(start) + ".out")), 3000);
        return;
    }
    const auto pid = startPid_.find(start);
    // Without a known process number -1 is used. It matches no thread, so the main thread would
    // then be reported rather than another one overlooked.
    const pid_t main = pid != startPid_.end() ? pid->second : -1;
    const auto atMain = readThreadRecordAtMain(RecordFile(start));
    if (!atMain) {
        // The toolkit's own end when the display goes away is an exit on the way.
        if (!displayEnded_)
            ADD_FAILURE() << who << " ended with " << status << " without returning from main (an exit on the way)";
    } else if (const std::string left = ThreadsBeyondMain(*atMain, main, true); !left.empty()) {
        // A thread still running here may use objects that the teardown of the statics is about to
        // destroy.
        ADD_FAILURE() << who << " returned from main with threads still running:" << left;
    }
    // The exceptions do not hold here: the libraries they belong to should have joined their
    // threads by now.
    if (const std::string left = ThreadsBeyondMain(*record, main, false); !left.empty())
        ADD_FAILURE() << who << " ended with threads still running after its statics' teardown:" << left;
}

// Waits for the end of the watched program and returns its status, or -1 with a failure that shows
// its threads. The program is left running in that case, and the destructor stops it.
int UserRoad::WaitExit(int ms) {
    if (!program_) return -1;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (const auto status = program_->Poll()) {
            // The threads are judged once for each start, so calling this again returns the status
            // without reporting the same failure twice.
            if (checkedExit_ != programStart_) {
                checkedExit_ = programStart_;
                ExpectNoThreadAtExit(*status, programStart_, options_.program);
            }
            return *status;
        }
        if (std::chrono::steady_clock::now() >= until) {
            std::string threads;
            for (const std::string& t : Threads()) threads += "\n  " + t;
            ADD_FAILURE() << options_.program << " still runs " << ms << " ms later; its threads:" << threads
                          << tail(threadStacks(program_->pid()), 30000);
            return -1;
        }
        std::this_thread::sleep_for(kPoll);
    }
}

// Takes the display away from under the program. The desktop's programs use the same server and
// are ended first.
int UserRoad::EndTheDisplay(int ms) {
    if (!program_ || !xvfb_) return -1;
    desktop_.reset();
    xvfb_->Stop();
    // Must be set before WaitExit, because ExpectNoThreadAtExit then accepts that the program did
    // not return from main.
    displayEnded_ = true;
    return WaitExit(ms);
}

// Signals the program alone, not its group, and leaves it to end in its own way. The time recorded
// for the test can be longer than the real one by about one poll of 50 ms. -1 stands for no
// program, a signal that was not delivered or no end in time.
int UserRoad::EndBySignal(int signal, int ms) {
    if (!program_ || program_->pid() <= 0) return -1;
    const auto sent = std::chrono::steady_clock::now();
    if (::kill(program_->pid(), signal) != 0) return -1;
    const int status = WaitExit(ms);
    ::testing::Test::RecordProperty(std::string("msFromTheSIG") + ::sigabbrev_np(signal) + "ToTheEnd",
                                    std::to_string(msSince(sent)));
    return status;
}

// Null means that no sound server is installed, which is no failure. One that is installed but did
// not start is reported and still returned, so the caller should look at ok() before using it.
std::unique_ptr<PulseServer> PulseServerWhereInstalled() {
    if (!PulseServer::available()) return nullptr;
    auto pulse = std::make_unique<PulseServer>();
    if (!pulse->ok()) ADD_FAILURE() << "the sound server: " << pulse->error();
    return pulse;
}

// Lists what the program left running: processes in a group the kit started, and processes handed
// to the test when their parent ended. The second kind depends on Launch having made the test
// their subreaper.
std::vector<std::string> UserRoad::Leftovers() const {
    std::vector<std::string> out;
    const std::set<pid_t> before(before_.begin(), before_.end());
    const pid_t self = getpid();
    const pid_t program = program_ ? program_->pid() : -1;
    for (const ProcStat& s : processes()) {
        // A zombie has ended already and just waits to be collected, so it is not counted.
        if (s.pid == self || s.pid == program || s.state == 'Z') continue;
        const bool inGroup = pgids_.count(s.pgrp) > 0;
        // One the program started in a group of its own comes to the test when the program ends; the test's own
        // fixtures are in the test's group.
        const bool handedOver = s.ppid == self && s.pgrp != getpgrp() && !before.count(s.pid) &&
                                (!xvfb_ || s.pid != xvfb_->pid());
        if (inGroup || handedOver) out.push_back(std::to_string(s.pid) + " " + s.name);
    }
    return out;
}

// Gives processes that are on their way out the time to end. The list of the last look is
// returned, so an empty one is the success, and no failure is reported here.
std::vector<std::string> UserRoad::WaitNoLeftovers(int ms) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        std::vector<std::string> left = Leftovers();
        if (left.empty() || std::chrono::steady_clock::now() >= until) return left;
        std::this_thread::sleep_for(kPoll);
    }
}

// The lines have the same form as those of the thread record, a number, a blank and the name. A
// thread that ends during the walk may appear without a name.
std::vector<std::string> UserRoad::Threads() const {
    std::vector<std::string> out;
    if (!running()) return out;
    const std::string dir = "/proc/" + std::to_string(program_->pid()) + "/task";
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        std::string name = readFile(e.path().string() + "/comm");
        while (!name.empty() && name.back() == '\n') name.pop_back();
        out.push_back(e.path().filename().string() + " " + name);
    }
    return out;
}

// The time of the program's threads together, in user and system mode: 250 ticks at 100 a second
// make 2.5 seconds. -1 means that the program is not running.
double UserRoad::CpuSeconds() const {
    if (!running()) return -1;
    ProcStat s;
    if (!readStat("/proc/" + std::to_string(program_->pid()) + "/stat", &s)) return -1;
    return static_cast<double>(s.utime + s.stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The share is of one core and can pass 1 when several threads work: 3 seconds of CPU time in 2
// seconds give 1.5. -1 says that the program ended during the measurement.
double UserRoad::CpuShareOver(double seconds) {
    const double c0 = CpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    const auto until = t0 + std::chrono::duration<double>(seconds);
    // The interval is the measure: the program is only watched for its end meanwhile.
    while (std::chrono::steady_clock::now() < until) {
        if (!running()) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const double c1 = CpuSeconds();
    // The time that really passed is used, not the seconds asked for, since the last sleep can run
    // over.
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (c0 < 0 || c1 < 0 || wall <= 0) return -1;
    return (c1 - c0) / wall;
}

// The output of the latest start, which after RunAnother is the second instance's and not the
// program's.
std::string UserRoad::Output() {
    return temp_ ? readFile(temp_->file("program-" + std::to_string(starts_) + ".out")) : "";
}

// Starts the terminal's process and waits until it has told its ports, so Settings can be used as
// soon as the object exists. The caller's arguments follow the fixed ones.
ShareTerminal::ShareTerminal(const std::string& dir, const std::string& address, const std::vector<std::string>& args,
                             const std::vector<std::string>& env)
    : address_(address) {
    frames = dir + "/frames";
    const std::string work = dir + "/work";
    std::error_code ec;
    fs::create_directories(frames, ec);
    fs::create_directories(work, ec);
    std::vector<std::string> all = {"--address", address, "--frames", frames, "--work", work};
    all.insert(all.end(), args.begin(), args.end());
    child_ = std::make_unique<Child>(buildDir() + "/tests/fake_terminal_share", all, env);
    // Its keys are made first: slow under the sanitizers on a loaded machine.
    const std::string line = child_->WaitLine("ports:", kRoadWaitMs);
    // The wait gives an empty line when no ports were told; the numbers then keep the values they
    // had.
    std::sscanf(line.c_str(), "ports: discovery=%d https=%d control=%d access=%d", &discovery, &https, &control, &access);
}

ShareTerminal::~ShareTerminal() {
    if (!child_ || !::testing::Test::HasFailure()) return;
    // A failed road shows what the terminal said, read to its end: a terminal that ended (a sanitizer's report, a
    // crash) explains a program that met a closed connection or no answer.
    const std::optional<int> ended = child_->Poll();
    // No line with this text is expected. The call is there to read on for up to 200 ms, so that
    // output still in the pipe gets into the report.
    child_->WaitLine("\x01", 200);
    const std::string state = ended ? "ended with status " + std::to_string(*ended) : "running";
    std::fprintf(stderr, "---- the terminal's output (%s)\n%s\n", state.c_str(), tail(child_->output(), 12000).c_str());
}

// Waits for the line that begins the terminal's report on the sound it received, and checks the
// sound in it. The line is returned even after a failed check; it is empty when it did not come.
std::string ShareTerminal::ExpectTone(const std::string& text, double hz, int ms) {
    const std::string line = child_->WaitLine(text, ms);
    if (line.empty()) {
        ADD_FAILURE() << "the terminal told no \"" << text << "\"\n" << child_->output();
        return line;
    }
    std::string key = text;
    // The text becomes the name of a test property, which cannot hold blanks or colons: "sound
    // in:" is recorded as "soundin".
    key.erase(std::remove_if(key.begin(), key.end(), [](char c) { return c == ' ' || c == ':'; }), key.end());
    ::testing::Test::RecordProperty(key, line);
    TerminalSound::Counts counts;
    ToneReading tone;
    if (!TerminalSound::Parse(line, &counts, &tone)) {
        ADD_FAILURE() << "no sound told in: " << line;
        return line;
    }
    EXPECT_GT(counts.packets, 0u) << line;
    EXPECT_EQ(counts.malformed, 0u) << line;
    EXPECT_EQ(counts.repeated, 0u) << line;
    // One hundredth either way: for 440 Hz, from 435.6 to 444.4.
    EXPECT_NEAR(tone.hz, hz, hz / 100) << line;
    EXPECT_GT(tone.purity, 0.9) << line;
    return line;
}

// How many seconds after the first picture the sound could first be heard. Two parts make it up:
// the gap between the arrivals, told in microseconds, and the silence at the start of the
// recording. A result below 0 means that the sound came first. Without a result, why holds the
// reason.
std::optional<double> SoundStartAfterFirstPicture(const std::string& stoppedLine, const std::string& wav,
                                                  std::string* why) {
    unsigned long long picture = 0, sound = 0;
    const size_t at = stoppedLine.find("; arrived: ");
    if (at == std::string::npos ||
        std::sscanf(stoppedLine.c_str() + at, "; arrived: picture %llu, sound %llu", &picture, &sound) != 2 ||
        picture == 0 || sound == 0) {
        *why = "no picture and sound arrivals told in: " + stoppedLine;
        return std::nullopt;
    }
    // The whole length, and what is left once the leading silence (under 2 % of full scale for 5 ms) is cut.
    Child length("/usr/bin/soxi", {"-D", wav}, {});
    // The file's path is passed as $0 and not put into the command's text, so blanks and quotes in
    // it do no harm. sox writes its statistics to the error output, hence the redirection.
    Child rest("/bin/sh", {"-c", "sox \"$0\" -n silence 1 0.005 2% stat 2>&1", wav}, {});
    const bool read = length.Wait(kRoadWaitMs) == 0 && rest.Wait(kRoadWaitMs) == 0;
    const size_t left = rest.output().find("Length (seconds):");
    if (!read || left == std::string::npos) {
        *why = "sox could not read " + wav + ": " + length.output() + rest.output();
        return std::nullopt;
    }
    // The 17 skips the text "Length (seconds):" itself. With 5.0 seconds in all and 4.9 left, the
    // silence is 0.1; arrivals at 2000000 and 2300000 add 0.3, which makes 0.4.
    const double silence = std::atof(length.output().c_str()) - std::atof(rest.output().c_str() + left + 17);
    return (static_cast<double>(sound) - static_cast<double>(picture)) / 1e6 + silence;
}

// The record streams must be gone before the CPU time is measured, so the work of closing them
// does not count as load at rest.
void ExpectSoundAtRest(UserRoad& road, const PulseServer& pulse, const std::string& step, double seconds,
                       double maxShare, int ms) {
    int streams = -1;
    EXPECT_TRUE(eventually([&] { return (streams = pulse.RecordStreamsOf(road.pid())) == 0; }, ms))
        << streams << " record stream(s) of the program left on the sound server after " << step;
    const double share = road.CpuShareOver(seconds);
    ::testing::Test::RecordProperty("cpuShareAfter" + step, std::to_string(share));
    // A negative share is CpuShareOver's sign for a program that has ended. It would pass the
    // upper limit below, so it is checked by itself.
    EXPECT_GE(share, 0.0) << "the program ended after " << step;
    EXPECT_LT(share, maxShare) << "of one core over " << seconds << " s after " << step
                               << "; threads: " << ::testing::PrintToString(road.Threads());
}

// Waits until the text stands in at least the given number of lines; two hits in one line count
// once. Lines told before the call count as well, since the whole output is looked through. No
// failure is reported here, the caller judges the result.
bool ShareTerminal::Told(const std::string& text, int times, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    const auto seen = [&] {
        int n = 0;
        for (const std::string& line : child_->outputLines()) n += line.find(text) != std::string::npos ? 1 : 0;
        return n;
    };
    while (seen() < times) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        // Reads on until a line of it comes; none within the time left, or the output's end.
        if (left.count() <= 0 || child_->WaitLine(text, static_cast<int>(left.count())).empty()) return seen() >= times;
    }
    return true;
}

// Settings that lead a road to this terminal. The access address is left as it is, so a road with
// an access server of its own still uses that one.
RoadSettings ShareTerminal::Settings() const {
    RoadSettings s;
    s.broadcastAddress = address_;
    s.groupPort = discovery;
    s.httpsPort = https;
    s.tcpPort = control;
    return s;
}

// The address set here goes before the road's own access server when WriteSettings writes the
// file.
RoadSettings ShareTerminal::SettingsWithItsAccessServer() const {
    RoadSettings s = Settings();
    s.accessAddress = address_;
    s.accessPort = access;
    return s;
}

}  // namespace velkaro::testkit
