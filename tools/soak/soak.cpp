// velkaro-soak: long use of the service component in one process. The client is started once, then runs cycles of
// search, connect, authenticate, share, stop and disconnect against the fake terminal program on 127.0.0.2, on an
// Xvfb screen of its own with the demonstration's painter; then it ends. Whole roads come first, until the heap in
// use has settled (the client's caches fill over the first few dozen, soak_checks.h); the run's cycles follow. At
// cycles 1, 10, 100, 1000, every 1000 after and the last it prints resident memory, open descriptors, threads, the
// log folder's size, the time per cycle and the failures by kind, and at the end whether the goals were met:
//   the heap settled within its warm-up, and the heap in use grows by less than 5 % from the run's first cycles to
//   its last (medians of the readings after each cycle, see soak_checks.h; a run too short compares nothing);
//   descriptors and threads are at the last cycle what they were at cycle 10; every log stays within its rotation
//   limits; no failure (an error line a road adds to the logs is one); descriptor 0 of the host stays its own
//   (through a start and end of the projection client with no search first, and a control socket that once lands
//   on it); after the end no log file, socket or thread of the client is left but the message layer's loop.
// With --restarts each cycle loses the terminal (SIGKILL) at the next of its kill points, in every step and before
// and after the terminal's answers (kKillPoints): the client must report the loss within 4 s of it, and once the
// terminal is back on the same ports connect, share and disconnect again with nothing left over.
// Every tenth cycle shares the computer's sound too: a sound server of the run's own plays the painter's 1 kHz tone,
// the client's audio loopback takes it, and the terminal must hear the tone; the other cycles share no sound.
//   velkaro-soak [--cycles N] [--restarts] [--share-seconds S] [--work DIR]
// N defaults to 1000 (20 with --restarts), S to 2. The work folder (made when missing; a temporary one by default,
// removed at the end) holds the client's settings and logs and the terminal's files. Exit status 0 when every
// goal was met, 1 when one was missed, 2 for bad arguments. --leak KB keeps KB more of the heap at every cycle of
// the run, a leak made on purpose that the memory goal must see.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "AppController.h"
#include "brinx/base/base_func.h"
#include "davocommon/LogFactory.h"
#include "logrotate/log_rotate.h"
#include "plumet/ConfigManager.h"
#include "plumet/ScreenShootManager.h"
#include "plumet/ServiceModel.h"
#include "sarvoclient/kelto_sarvo_client.h"
#include "testkit/child.h"
#include "testkit/pulse.h"
#include "testkit/terminal_sound.h"
#include "testkit/xvfb.h"

#include "main_queue.h"
#include "soak_checks.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using uc::model::VKClient;
using uc::model::connection::ConnectionMgr;
using velkaro::demo::MainQueue;
using velkaro::demo::Outcome;
using Receiver = velkaro::demo::RoadReceiver;
using velkaro::testkit::Child;
using velkaro::testkit::ChildOptions;
using velkaro::testkit::Xvfb;

constexpr const char* kAddress = "127.0.0.2";
constexpr const char* kPassword = "Velkaro-Soak-1";
// Generous for a loaded machine: a step that has not answered by then never will.
constexpr int kStepMs = 20000;

long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// ---- What the process holds ----

struct Reading {
    long rssKb = 0;
    uint64_t heapBytes = 0;
    int descriptors = 0;
    int threads = 0;
    uintmax_t logBytes = 0;
};

long StatusField(const char* key) {
    std::ifstream in("/proc/self/status");
    const std::string want = std::string(key) + ":";
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, want.size(), want) == 0) return std::atol(line.c_str() + want.size());
    }
    return -1;
}

// Each open descriptor and what it points at ("socket:[123]", a path, ...), the listing's own left out.
std::map<int, std::string> Descriptors() {
    std::map<int, std::string> out;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return out;
    const int own = dirfd(dir);
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        const int fd = std::atoi(e->d_name);
        if (fd == own) continue;
        char target[512];
        const ssize_t n = readlink(("/proc/self/fd/" + std::string(e->d_name)).c_str(), target, sizeof target - 1);
        out[fd] = n > 0 ? std::string(target, static_cast<size_t>(n)) : "?";
    }
    closedir(dir);
    return out;
}

// The threads by name.
std::multiset<std::string> Threads() {
    std::multiset<std::string> out;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/self/task", error)) {
        std::ifstream in(task.path() / "comm");
        std::string name;
        std::getline(in, name);
        out.insert(name);
    }
    return out;
}

uintmax_t FolderBytes(const std::string& folder) {
    uintmax_t total = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code sizeError;
        if (it->is_regular_file(sizeError)) total += it->file_size(sizeError);
    }
    return total;
}

Reading Read(const std::string& logs) {
    Reading r;
    r.rssKb = StatusField("VmRSS");
    r.heapBytes = velkaro::soak::HeapInUse();
    r.descriptors = static_cast<int>(Descriptors().size());
    r.threads = static_cast<int>(StatusField("Threads"));
    r.logBytes = FolderBytes(logs);
    return r;
}

// Closing and ending may finish on the client's threads just after its last answer: polls until the descriptors
// and threads are those of want, and gives the last reading.
Reading Settle(const std::string& logs, const Reading& want, int ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        Reading now = Read(logs);
        if ((now.descriptors == want.descriptors && now.threads == want.threads) || Clock::now() >= until) return now;
        usleep(20 * 1000);
    }
}

// ---- Logs and their rotation ----

// A log and its numbered backups: each file at most maxKb (and one line), at most backups of them beside it.
struct LogLimit {
    const char* name;
    uintmax_t maxKb;
    int backups;
};

constexpr LogLimit Of(const char* name, logrotate::Log log) {
    return {name, logrotate::LimitsOf(log).maxBytes / 1024, static_cast<int>(logrotate::LimitsOf(log).backups)};
}

// The logs the service component starts, with the limits of the one table (the video engine's own log at the size
// the media service gives it, the projection client's, with the engine's one backup).
constexpr LogLimit kServiceLogs[] = {
    Of("QorQX.log", logrotate::Log::kServiceComponent),
    Of("kelto_sarvoclient.log", logrotate::Log::kProjectionClient),
    Of("kelto_sarvoclient_api.log", logrotate::Log::kProjectionClient),
    Of("kelto_sarvoclient_control.log", logrotate::Log::kProjectionClient),
    Of("kelto_sarvoclient_http.log", logrotate::Log::kProjectionClient),
    Of("kelto_http.log", logrotate::Log::kHttpTransport),
    Of("kelto_mediaservice.log", logrotate::Log::kProjectionClient),
    Of("kelto_video.log", logrotate::Log::kProjectionClient),
    Of("kelto_videotrace.log", logrotate::Log::kProjectionClient),
    {"vimo_video.log", logrotate::LimitsOf(logrotate::Log::kProjectionClient).maxBytes / 1024,
     static_cast<int>(logrotate::LimitsOf(logrotate::Log::kVideoEngine).backups)},
};
// A line written as a file reached its limit lands in it all the same.
constexpr uintmax_t kLineSlack = 16 * 1024;

// The log a file name belongs to: the name itself, a backup "stem_N.ext" or "name.N"; null for none.
const LogLimit* LimitOf(const std::string& file) {
    for (const LogLimit& limit : kServiceLogs) {
        const std::string name = limit.name;
        if (file == name) return &limit;
        const std::string stem = name.substr(0, name.rfind('.')), ext = name.substr(name.rfind('.'));
        auto digits = [](const std::string& s) {
            return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
        };
        if (file.size() > stem.size() + 1 + ext.size() && file.compare(0, stem.size() + 1, stem + "_") == 0 &&
            file.compare(file.size() - ext.size(), ext.size(), ext) == 0 &&
            digits(file.substr(stem.size() + 1, file.size() - stem.size() - 1 - ext.size()))) {
            return &limit;
        }
        if (file.size() > name.size() + 1 && file.compare(0, name.size() + 1, name + ".") == 0 &&
            digits(file.substr(name.size() + 1))) {
            return &limit;
        }
    }
    return nullptr;
}

// What breaks a rotation limit in the log folder, one text each.
std::vector<std::string> LogsOverTheirLimits(const std::string& logs) {
    std::vector<std::string> out;
    std::map<const LogLimit*, int> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(logs, error), end; !error && it != end; it.increment(error)) {
        std::error_code e;
        if (!it->is_regular_file(e)) continue;
        const std::string name = it->path().filename().string();
        const LogLimit* limit = LimitOf(name);
        if (limit == nullptr) {
            out.push_back(name + " is no log of a known limit");
            continue;
        }
        ++files[limit];
        const uintmax_t size = it->file_size(e);
        if (size > limit->maxKb * 1024 + kLineSlack) {
            out.push_back(name + " holds " + std::to_string(size / 1024) + " KB, over " +
                          std::to_string(limit->maxKb) + " KB");
        }
    }
    for (const auto& [limit, count] : files) {
        if (count > limit->backups + 1) {
            out.push_back(std::string(limit->name) + " has " + std::to_string(count - 1) + " backups, over " +
                          std::to_string(limit->backups));
        }
    }
    return out;
}

// ---- Sound every tenth cycle ----

constexpr int kSoundEvery = 10;
bool SoundCycle(int cycle) { return cycle % kSoundEvery == 0; }

// The capture's start and stop reach the audio loopback only in a cycle that shares sound; otherwise the sound
// stays paused. A stop waits for the loopback to have closed its recording, so that what a cycle leaves is read
// once it is gone.
class SoundCycles : public ScreenShootAudioControl {
public:
    void setAudioPauseFlag(bool pause) override {
        AppController* loopback = AppController::getAudioInstance();
        if (loopback == nullptr) return;
        loopback->setAudioPauseFlag(pause || !on);
        if (pause) loopback->runOnControllerThread([] {});
    }
    bool on = false;
};

// ---- The fake terminal program ----

class Terminal {
public:
    Terminal(std::string program, std::string work)
        : program_(std::move(program)), work_(std::move(work)), killFile_(work_ + "/kill-point") {}

    // Starts it (on the ports of its first start once it had one); false with the reason in why.
    bool Start(std::string* why) {
        std::vector<std::string> args = {"--address", kAddress, "--frames",    work_ + "/frames", "--work", work_,
                                         "--pictures", "0",     "--kill-file", killFile_,         "--sound"};
        if (ports_[0] != 0) {
            args.push_back("--ports");
            args.push_back(std::to_string(ports_[0]) + "," + std::to_string(ports_[1]) + "," +
                           std::to_string(ports_[2]));
        }
        output_ = work_ + "/terminal-" + std::to_string(++starts_) + ".log";
        read_ = 0;
        ChildOptions options;
        options.outputFile = output_;
        child_ = std::make_unique<Child>(program_, args,
                                         std::vector<std::string>{std::string("VELKARO_DEMO_PASSWORD=") + kPassword},
                                         options);
        const std::string line = NextLine("ports:", 30000);
        int got[3] = {0, 0, 0};
        if (line.empty() || std::sscanf(line.c_str(), "ports: discovery=%d https=%d control=%d", &got[0], &got[1],
                                        &got[2]) != 3) {
            *why = "no ports from the terminal (see " + output_ + ")";
            return false;
        }
        if (ports_[0] != 0 && (got[0] != ports_[0] || got[1] != ports_[1] || got[2] != ports_[2])) {
            *why = "the terminal came back on other ports";
            return false;
        }
        std::copy(got, got + 3, ports_);
        return true;
    }
    // The terminal dies at once, as one switched off does.
    void Kill() {
        if (child_ && child_->pid() > 0) ::kill(child_->pid(), SIGKILL);
        child_.reset();
    }
    // While armed the terminal dies by itself at the point (fake_terminal_share's kill file), in whichever start.
    void ArmKill(const std::string& point) { std::ofstream(killFile_, std::ios::trunc) << point << "\n"; }
    void DisarmKill() {
        std::error_code error;
        fs::remove(killFile_, error);
    }
    // The moment it died at its kill point, from the line it printed just before; nullopt before that.
    std::optional<Clock::time_point> KilledAt() const {
        std::ifstream in(output_, std::ios::binary);
        for (std::string line; std::getline(in, line);) {
            if (in.eof()) break;  // not whole yet
            const size_t stamp = line.rfind(": ");
            if (line.rfind("killed at ", 0) == 0 && stamp != std::string::npos) {
                return Clock::time_point(std::chrono::microseconds(std::atoll(line.c_str() + stamp + 2)));
            }
        }
        return std::nullopt;
    }
    // Interrupted: it ends by itself and prints its summary.
    void Stop() {
        if (child_) child_->Stop();
        child_.reset();
    }
    // The next line of its output holding text, within ms; "" when none came.
    std::string NextLine(const std::string& text, int ms) {
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            std::ifstream in(output_, std::ios::binary);
            in.seekg(static_cast<std::streamoff>(read_));
            for (std::string line; std::getline(in, line);) {
                if (in.eof()) break;  // not whole yet
                read_ += line.size() + 1;
                if (line.find(text) != std::string::npos) return line;
            }
            if (Clock::now() >= until) return "";
            usleep(20 * 1000);
        }
    }
    int port(int i) const { return ports_[i]; }
    const std::string& output() const { return output_; }

private:
    std::string program_;
    std::string work_;
    std::string killFile_;
    std::unique_ptr<Child> child_;
    std::string output_;
    size_t read_ = 0;
    int starts_ = 0;
    int ports_[3] = {0, 0, 0};
};

// ---- The run ----

// The step of a road in which the terminal is lost.
enum class StopAt { kNever, kConnecting, kAuthenticating, kConnected, kSharing, kStopping };
const char* Name(StopAt at) {
    switch (at) {
        case StopAt::kConnecting: return "connecting";
        case StopAt::kAuthenticating: return "authenticating";
        case StopAt::kConnected: return "connected";
        case StopAt::kSharing: return "sharing";
        case StopAt::kStopping: return "stopping";
        default: return "never";
    }
}

// Where a road loses its terminal: the soak kills it just after a request was asked (no terminal point), or the
// terminal dies by itself before it answers a request or message, or after (fake_terminal_share --kill-file).
struct KillPoint {
    StopAt step;
    const char* name;
    const char* terminalPoint;
};

// In turn, one a cycle: the first twenty are each met once by CI's 20 restarts.
constexpr KillPoint kKillPoints[] = {
    {StopAt::kConnecting, "connect asked", nullptr},
    {StopAt::kConnecting, "session request unanswered", "before:WEB_RequestSessionID"},
    {StopAt::kConnecting, "session answered", "after:WEB_RequestSessionID"},
    {StopAt::kAuthenticating, "password asked", nullptr},
    {StopAt::kAuthenticating, "password unanswered", "before:WEB_RequestCertificate"},
    {StopAt::kAuthenticating, "password answered", "after:WEB_RequestCertificate"},
    {StopAt::kAuthenticating, "300 ms after the password's answer", "after:WEB_RequestCertificate+300"},
    {StopAt::kAuthenticating, "first poll unanswered", "before:WEB_QueryAuthResult:1"},
    {StopAt::kAuthenticating, "first poll answered", "after:WEB_QueryAuthResult:1"},
    {StopAt::kAuthenticating, "outcome poll unanswered", "before:WEB_QueryAuthResult:2"},
    {StopAt::kAuthenticating, "outcome answered", "after:WEB_QueryAuthResult:2"},
    {StopAt::kAuthenticating, "first heartbeat", "before:20003"},
    {StopAt::kConnected, "connected", nullptr},
    {StopAt::kSharing, "token request unanswered", "before:30002"},
    {StopAt::kSharing, "share request unanswered", "before:20005"},
    {StopAt::kSharing, "share request answered", "after:20005"},
    {StopAt::kSharing, "first upload unanswered", "before:WEB_RequestSubmitSarvoAux"},
    {StopAt::kSharing, "sharing", nullptr},
    {StopAt::kStopping, "stop unanswered", "before:20006"},
    {StopAt::kStopping, "stop answered", "after:20006"},
};
constexpr size_t kKillPointCount = sizeof kKillPoints / sizeof kKillPoints[0];

class Soak {
public:
    Soak(ConnectionMgr& manager, MainQueue& queue, Receiver& receiver, Terminal& terminal, std::string logs,
         int shareSeconds, SoundCycles& sound)
        : manager_(manager),
          queue_(queue),
          r_(receiver),
          terminal_(terminal),
          logs_(std::move(logs)),
          shareSeconds_(shareSeconds),
          sound_(sound) {}

    std::map<std::string, int> failures;
    // Run just before the connect, and once the authentication went through.
    std::function<void()> beforeConnect;
    std::function<void()> afterAuthentication;

    void Fail(int cycle, const std::string& kind, const std::string& detail = "") {
        ++failures[kind];
        std::printf("%s %d: %s%s%s\n", phase, cycle, kind.c_str(), detail.empty() ? "" : ": ", detail.c_str());
        std::fflush(stdout);
    }
    // What the cycle numbers of failures count: the warm-up's roads, then the run's cycles.
    const char* phase = "cycle";

    // One road; true when every step went through. A step that fails is counted by kind, and a client left
    // connected is disconnected. With a kill point the terminal is lost there and the road must end in a reported
    // loss instead, within a bound.
    bool Road(int cycle, const KillPoint* point = nullptr) {
        r_.NewRoad();
        point_ = point;
        sound_.on = SoundCycle(cycle);
        killedAt_ = Clock::time_point{};
        connected_ = authenticated_ = false;
        const bool whole = Steps(cycle);
        if (point != nullptr && whole) {
            Fail(cycle, Died() ? "loss not reported" : "kill point not reached", point->name);
        }
        if (connected_) EndConnection(cycle);
        return whole;
    }

    // A new terminal counts its pictures from 0.
    void TerminalStarted() { decoded_ = 0; }

    // The verify results beyond one per request.
    int ExtraVerifyResults() const { return std::max(0, r_.verifyResults - r_.verifyRequests); }

    // The slowest loss report of each kill point met, and how often it was met.
    struct Losses {
        int count = 0;
        long long slowestMs = 0;
    };
    const std::map<std::string, Losses>& losses() const { return losses_; }

private:
    // "refused 3001", "the terminal ended the connection (7)" or "no answer": why a step failed.
    bool Await(int cycle, const char* step, const Outcome& outcome, int ms = kStepMs) {
        const bool answered = queue_.RunUntil(manager_, [&] { return outcome.done || r_.Ended(); }, ms);
        CheckVerifyResults(cycle);
        if (answered && outcome.done && outcome.ok) return true;
        // The terminal's own death is printed before it happens: a step it failed finds the line there.
        if (point_ != nullptr && WaitDied(2000)) {
            Lost(cycle, step, answered);
            return false;
        }
        if (!answered) {
            Fail(cycle, std::string(step) + ": no answer");
        } else if (!outcome.done) {
            Fail(cycle, std::string(step) + ": the connection ended", std::to_string(r_.EndError()));
        } else {
            Fail(cycle, std::string(step) + ": refused", std::to_string(outcome.error));
        }
        return false;
    }

    // The loss after a kill is a step's failure or the terminal's end, reported at once: a client that waits on a
    // dead terminal reports only when its own time-out ends (5 s and more).
    void Lost(int cycle, const char* step, bool answered) {
        const long long ms = MsSince(killedAt_);
        const std::string where = std::string(point_->name) + " (" + Name(point_->step) + ")";
        if (!answered) {
            Fail(cycle, "loss not reported", where + ", " + step + " waited " + std::to_string(ms) + " ms");
        } else if (ms > kLossReportMs) {
            Fail(cycle, "loss reported late", where + ": " + std::to_string(ms) + " ms");
        }
        Losses& l = losses_[point_->name];
        ++l.count;
        l.slowestMs = std::max(l.slowestMs, ms);
        lossMs_ = std::max(lossMs_, ms);
    }

    void CheckVerifyResults(int cycle) {
        if (r_.verifyResults > r_.verifyRequests + reportedExtra_) {
            reportedExtra_ = r_.verifyResults - r_.verifyRequests;
            Fail(cycle, "authentication answered twice");
        }
    }

    // The soak's own kill, just after the request of that step was asked.
    void Kill(StopAt at) {
        if (point_ == nullptr || point_->terminalPoint != nullptr || point_->step != at) return;
        terminal_.Kill();
        killedAt_ = Clock::now();
    }

    // Whether the terminal is gone, looking once / until ms have passed.
    bool Died() { return WaitDied(0); }
    bool WaitDied(int ms) {
        if (killedAt_ != Clock::time_point{}) return true;
        if (point_ == nullptr || point_->terminalPoint == nullptr) return false;
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            if (const auto at = terminal_.KilledAt()) {
                killedAt_ = *at;
                return true;
            }
            if (Clock::now() >= until) return false;
            usleep(10 * 1000);
        }
    }

    // After a step went through: a terminal point of this step is met by now (one just after the answer dies a
    // moment later). Once the terminal is gone, a client that holds the control channel must report it by itself;
    // before that, the next request finds it gone. False when the road ends here.
    bool Next(int cycle, StopAt step, const char* what) {
        if (point_ == nullptr) return true;
        if (point_->terminalPoint != nullptr && point_->step == step && !WaitDied(kStepMs)) {
            Fail(cycle, "kill point not reached", point_->name);
            return false;
        }
        if (!Died() || !authenticated_) return true;
        const bool answered = queue_.RunUntil(manager_, [&] { return r_.Ended(); }, kStepMs);
        Lost(cycle, what, answered);
        return false;
    }

    bool Steps(int cycle) {
        if (!manager_.StartSearchTerminals()) {
            Fail(cycle, "search: refused");
            return false;
        }
        queue_.RunUntil(manager_, [&] { return r_.found; }, kStepMs);
        if (!r_.found) {
            Fail(cycle, "search: no terminal");
            return false;
        }
        // The search ends by itself once it found the one terminal asked for.
        if (!queue_.RunUntil(manager_, [&] { return r_.searchEnded; }, kStepMs)) {
            Fail(cycle, "search: did not end");
            return false;
        }

        // Each outcome counts from its request on: a result of the road before (a request the loss ended) may
        // still come in.
        r_.connect = Outcome{};
        if (beforeConnect) beforeConnect();
        if (!manager_.ConnectTerminal(r_.terminal)) {
            Fail(cycle, "connect: refused by the client");
            return false;
        }
        Kill(StopAt::kConnecting);
        if (!Await(cycle, "connect", r_.connect)) return false;
        connected_ = true;
        if (!Next(cycle, StopAt::kConnecting, "connect")) return false;

        ++r_.verifyRequests;
        r_.verify = Outcome{};
        if (!manager_.VerifyConnection(kPassword)) {
            Fail(cycle, "authenticate: refused by the client");
            return false;
        }
        Kill(StopAt::kAuthenticating);
        if (!Await(cycle, "authenticate", r_.verify)) return false;
        authenticated_ = true;
        if (afterAuthentication) afterAuthentication();
        if (!Next(cycle, StopAt::kAuthenticating, "authenticate")) return false;
        Kill(StopAt::kConnected);
        if (!Next(cycle, StopAt::kConnected, "connected")) return false;

        r_.share = r_.sendFailed = Outcome{};
        if (!manager_.SendAux()) {
            Fail(cycle, "share: refused by the client");
            return false;
        }
        if (!Await(cycle, "share", r_.share)) return false;
        const auto shareEnd = Clock::now() + std::chrono::seconds(shareSeconds_);
        const auto half = Clock::now() + std::chrono::milliseconds(shareSeconds_ * 500);
        if (point_ != nullptr && point_->step == StopAt::kSharing && point_->terminalPoint == nullptr) {
            queue_.RunUntil(manager_, [&] { return r_.Ended() || Clock::now() >= half; }, shareSeconds_ * 500);
            Kill(StopAt::kSharing);
        }
        // The share runs while the main thread goes on taking the pump's items.
        queue_.RunUntil(manager_, [&] { return r_.Ended() || r_.sendFailed.done || Clock::now() >= shareEnd; },
                        shareSeconds_ * 1000 + 100);
        if (r_.Ended() || r_.sendFailed.done) {
            if (WaitDied(2000) && point_ != nullptr) {
                Lost(cycle, "share", true);
            } else if (r_.Ended()) {
                Fail(cycle, "share: the connection ended", std::to_string(r_.EndError()));
            } else {
                Fail(cycle, "share: sending failed", std::to_string(r_.sendFailed.error));
            }
            return false;
        }
        if (!Next(cycle, StopAt::kSharing, "share")) return false;
        r_.stop = Outcome{};
        if (!manager_.StopAux()) {
            Fail(cycle, "stop: refused by the client");
            return false;
        }
        if (!Await(cycle, "stop", r_.stop)) return false;
        if (!Next(cycle, StopAt::kStopping, "stop")) return false;
        if (point_ == nullptr) {
            // The terminal saw pictures in this share.
            const std::string line = terminal_.NextLine("share stopped:", 10000);
            int uploads = 0, decoded = 0;
            if (line.empty() || std::sscanf(line.c_str(), "share stopped: %d video uploads, %d pictures decoded",
                                            &uploads, &decoded) != 2) {
                Fail(cycle, "share: the terminal did not report it");
            } else if (decoded <= decoded_) {
                Fail(cycle, "share: no picture reached the terminal");
            } else {
                CheckSound(cycle, line);
            }
            decoded_ = std::max(decoded_, decoded);
        }

        if (!manager_.DisconnectTermianl()) {
            Fail(cycle, "disconnect: refused by the client");
            return false;
        }
        const bool ended = Await(cycle, "disconnect", r_.disconnect);
        connected_ = false;
        return ended;
    }

    // The share's sound as the terminal heard it: the tone in a sound cycle, nothing in another.
    void CheckSound(int cycle, const std::string& line) {
        velkaro::testkit::TerminalSound::Counts counts;
        velkaro::testkit::ToneReading tone;
        if (!velkaro::testkit::TerminalSound::Parse(line, &counts, &tone)) {
            Fail(cycle, "share: the terminal told nothing of the sound", line);
        } else if (!SoundCycle(cycle) && counts.packets > 0) {
            Fail(cycle, "share: sound went out in a cycle without it", line);
        } else if (SoundCycle(cycle) && (counts.packets == 0 || counts.malformed > 0 || tone.hz < 990 ||
                                         tone.hz > 1010 || tone.purity < 0.9)) {
            Fail(cycle, "share: the terminal did not hear the tone", line);
        }
    }

    // A road that ended early leaves no connection behind.
    void EndConnection(int cycle) {
        connected_ = false;
        if (r_.Ended()) return;
        if (!manager_.DisconnectTermianl()) {
            Fail(cycle, "disconnect after a failure: refused by the client");
            return;
        }
        if (!queue_.RunUntil(manager_, [&] { return r_.Ended(); }, kStepMs)) {
            Fail(cycle, "disconnect after a failure: no answer");
        }
    }

public:
    long long lossMs_ = 0;

private:
    // A client that waits on a dead terminal for a time-out of its own reports after 5 s; an event reported at
    // once comes well within this bound even on a loaded machine.
    static constexpr long long kLossReportMs = 4000;

    ConnectionMgr& manager_;
    MainQueue& queue_;
    Receiver& r_;
    Terminal& terminal_;
    std::string logs_;
    int shareSeconds_;
    const KillPoint* point_ = nullptr;
    SoundCycles& sound_;
    Clock::time_point killedAt_{};
    bool connected_ = false;
    bool authenticated_ = false;
    int reportedExtra_ = 0;
    int decoded_ = 0;
    std::map<std::string, Losses> losses_;
};

std::string FailureText(const std::map<std::string, int>& failures) {
    if (failures.empty()) return "none";
    std::string out;
    for (const auto& [kind, count] : failures) out += (out.empty() ? "" : ", ") + kind + " " + std::to_string(count);
    return out;
}

void PrintReading(int cycle, const Reading& r, long long cycleMs, long long meanMs,
                  const std::map<std::string, int>& failures) {
    std::printf("cycle %5d: memory %.1f MB (heap %.1f MB), descriptors %d, threads %d, logs %.1f MB, cycle %lld ms "
                "(mean %lld ms), failures: %s\n",
                cycle, r.rssKb / 1024.0, static_cast<double>(r.heapBytes) / 1048576.0, r.descriptors, r.threads,
                static_cast<double>(r.logBytes) / 1048576.0, cycleMs, meanMs, FailureText(failures).c_str());
    std::fflush(stdout);
}

bool IsCheckpoint(int cycle, int last) {
    return cycle == 1 || cycle == 10 || cycle == 100 || cycle % 1000 == 0 || cycle == last;
}

// Descriptor 0 is the file the host left there.
struct HeldInput {
    dev_t dev = 0;
    ino_t ino = 0;
    bool Same() const {
        struct stat now {};
        return fstat(0, &now) == 0 && now.st_dev == dev && now.st_ino == ino;
    }
};

// The port of the peer a socket descriptor is connected to (0 for none).
int PeerPort(int fd) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.ss_family != AF_INET) return 0;
    return ntohs(reinterpret_cast<sockaddr_in*>(&peer)->sin_port);
}

// The memory goal over the run's readings after each cycle (see soak_checks.h); what it compared is printed.
void CheckMemory(const std::vector<double>& heap, const std::vector<double>& rss, std::vector<std::string>* missed) {
    const velkaro::soak::MemoryGrowth g = velkaro::soak::GrowthOf(heap);
    if (!g.checked) {
        std::printf("memory: %zu cycles are too few to compare\n", heap.size());
        return;
    }
    const velkaro::soak::MemoryWindows w = velkaro::soak::WindowsFor(static_cast<int>(heap.size()));
    const velkaro::soak::MemoryGrowth r = velkaro::soak::GrowthOf(rss);
    std::printf("memory: heap in use %.2f MB (median of cycles %d-%zu) against %.2f MB (cycles 1-%d), %+.1f %%; "
                "resident %.1f MB against %.1f MB, %+.1f %%\n",
                g.after / 1048576.0, static_cast<int>(heap.size()) - w.window + 1, heap.size(), g.before / 1048576.0,
                w.window, g.percent, r.after / 1024.0, r.before / 1024.0, r.percent);
    if (g.percent >= 5.0) {
        missed->push_back("the heap in use grew by 5 % or more after cycle " + std::to_string(w.window));
    }
}

// Whole roads until the heap in use has settled (soak_checks.h), so that the run's cycles compare a settled heap;
// a heap that does not settle is a goal missed. Prints how it went.
void WarmUp(Soak& soak, const std::function<void(int)>& afterRoad, std::vector<std::string>* missed) {
    soak.phase = "warm-up";
    std::vector<double> heap;
    velkaro::soak::Settling settling;
    while (!settling.settled && static_cast<int>(heap.size()) < velkaro::soak::kMaxWarmupCycles) {
        const int road = static_cast<int>(heap.size()) + 1;
        soak.Road(road);
        afterRoad(road);
        heap.push_back(static_cast<double>(velkaro::soak::HeapInUse()));
        settling = velkaro::soak::SettlingOf(heap);
    }
    std::printf("warm-up: %zu roads, heap in use %.2f MB, %+.2f %% over the last %d\n", heap.size(),
                heap.back() / 1048576.0, settling.percent, velkaro::soak::kSettleWindow);
    std::fflush(stdout);
    if (!settling.settled) {
        missed->push_back("the heap in use did not settle in " + std::to_string(heap.size()) + " roads (+" +
                          std::to_string(settling.percent) + " % over the last " +
                          std::to_string(velkaro::soak::kSettleWindow) + ")");
    }
    soak.phase = "cycle";
}

// What --leak keeps of every cycle: a leak made on purpose, to see the memory goal fail.
void Leak(int kb) {
    if (kb <= 0) return;
    static std::vector<std::unique_ptr<char[]>> kept;
    kept.push_back(std::make_unique<char[]>(static_cast<size_t>(kb) * 1024));
    std::memset(kept.back().get(), 1, static_cast<size_t>(kb) * 1024);
}

int Usage() {
    std::fprintf(stderr, "usage: velkaro-soak [--cycles N] [--restarts] [--share-seconds S] [--work DIR]\n");
    return 2;
}

std::string Sibling(const std::string& path) {
    return (fs::read_symlink("/proc/self/exe").parent_path() / path).lexically_normal().string();
}

struct Options {
    int cycles = -1;
    int shareSeconds = 2;
    int leakKb = 0;
    bool restarts = false;
    std::string work;
};

// The command line; false when it is not the usage's.
bool ParseOptions(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--restarts") {
            o->restarts = true;
            continue;
        }
        if (i + 1 >= argc) return false;
        const std::string value = argv[++i];
        if (arg == "--cycles") {
            o->cycles = std::atoi(value.c_str());
        } else if (arg == "--share-seconds") {
            o->shareSeconds = std::atoi(value.c_str());
        } else if (arg == "--work") {
            o->work = value;
        } else if (arg == "--leak") {
            o->leakKb = std::atoi(value.c_str());
        } else {
            return false;
        }
    }
    if (o->cycles == -1) o->cycles = o->restarts ? 20 : 1000;
    return o->cycles >= 1 && o->shareSeconds >= 1;
}

// Starts the projection client and ends it again before any search, and lists in early what that leaves behind:
// descriptor 0 must stay the host's, and only the message layer's loop (which runs once per process and is kept
// for the next start) and the timer thread may stay, which join threadsBefore. False when the client did not
// start.
bool StartAndEndOnce(const std::string& logs, const HeldInput& held,
                     const std::map<int, std::string>& descriptorsBefore, std::multiset<std::string>* threadsBefore,
                     std::vector<std::pair<std::string, std::string>>* early) {
    kelto_sarvo_client_log_start(3, 3072, 3, (logs + "/keltoLog").c_str());
    if (kelto_sarvo_client_init(0) != SARVO_OK) {
        std::fprintf(stderr, "velkaro-soak: the projection client did not start (see %s)\n", logs.c_str());
        return false;
    }
    kelto_sarvo_client_uninit();
    if (!held.Same()) early->emplace_back("descriptor 0 closed by an uninit with no search", "");
    for (const auto& [fd, target] : Descriptors()) {
        const auto before = descriptorsBefore.find(fd);
        if (before == descriptorsBefore.end() || before->second != target) {
            early->emplace_back("left open after an uninit", std::to_string(fd) + " " + target);
        }
    }
    std::multiset<std::string> kept = Threads();
    for (const std::string& name : *threadsBefore) {
        const auto it = kept.find(name);
        if (it != kept.end()) kept.erase(it);
    }
    for (const std::string& name : kept) {
        // The audio loopback's sender starts with its first sound, whenever that comes, and lives to the end.
        if ((name == "sarvo_msgp" || name == "kelto_timer" || name == "audio_send") &&
            threadsBefore->count(name) == 0) {
            threadsBefore->insert(name);
        } else {
            early->emplace_back("thread left after an uninit", name);
        }
    }
    return true;
}

// The run of whole roads: each cycle one road, checked for error lines, descriptor 0 and the logs' limits, with a
// reading at the checkpoints; the memory, descriptor and thread goals over the run go into missed.
void RunCycles(Soak& soak, const Terminal& terminal, const HeldInput& held, int spareInput, const std::string& logs,
               int cycles, int leakKb, std::vector<std::string>* missed) {
    std::map<int, Reading> readings;
    // The heap in use and the resident size after each cycle, for the memory goal.
    std::vector<double> heap, rss;
    long long totalMs = 0, sinceMs = 0;
    int sinceCycles = 0;
    velkaro::soak::LogErrors logErrors;
    logErrors.New(logs);  // the start's lines are the start's
    WarmUp(
        soak,
        [&](int road) {
            if (road == 1 && !held.Same()) soak.Fail(road, "descriptor 0 closed by the first search");
            for (const std::string& line : logErrors.New(logs)) soak.Fail(road, "error line in the logs", line);
        },
        missed);
    // Descriptor 0 is free while the client connects and authenticates (the connect makes the control socket),
    // from cycle 2 on until that socket has taken it once: that socket must work and be closed with the
    // connection like any other, and whatever else of the client takes 0 meanwhile too. The client's short-lived
    // sockets (look-ups, the discovery) may take it first, so it takes a few tries; none in ten is a failure.
    constexpr int kInputTries = 10;
    bool inputLanded = false;
    int inputTries = 0;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        const bool freeInput = cycle >= 2 && !inputLanded && inputTries < kInputTries;
        const auto start = Clock::now();
        if (freeInput) {
            ++inputTries;
            soak.beforeConnect = [] { close(0); };
            soak.afterAuthentication = [&] {
                if (PeerPort(0) == terminal.port(2)) inputLanded = true;
            };
        }
        soak.Road(cycle);
        soak.beforeConnect = nullptr;
        soak.afterAuthentication = nullptr;
        Leak(leakKb);
        const Reading after = Read(logs);
        heap.push_back(static_cast<double>(after.heapBytes));
        rss.push_back(static_cast<double>(after.rssKb));
        // A road with no fault logs no error.
        for (const std::string& line : logErrors.New(logs)) soak.Fail(cycle, "error line in the logs", line);
        const long long ms = MsSince(start);
        totalMs += ms;
        sinceMs += ms;
        ++sinceCycles;
        if (freeInput) {
            if (fcntl(0, F_GETFD) != -1) {
                soak.Fail(cycle, "descriptor 0 left open after the disconnect", Descriptors()[0]);
            } else if (dup2(spareInput, 0) != 0) {
                soak.Fail(cycle, "descriptor 0 cannot be given back");
            }
        }
        if (!IsCheckpoint(cycle, cycles)) continue;
        Reading now = Read(logs);
        if (readings.count(10) != 0 && cycle > 10) now = Settle(logs, readings[10], 10000);
        readings[cycle] = now;
        if (!held.Same() && !freeInput) soak.Fail(cycle, "descriptor 0 is not the host's");
        for (const std::string& over : LogsOverTheirLimits(logs)) soak.Fail(cycle, "log over its limit", over);
        PrintReading(cycle, now, ms, sinceMs / sinceCycles, soak.failures);
        sinceMs = 0;
        sinceCycles = 0;
    }
    if (cycles >= 2 && !inputLanded) {
        soak.Fail(cycles, "descriptor 0 is not the control socket",
                  "in none of " + std::to_string(inputTries) + " authentications with it free");
    }
    std::printf("mean cycle: %lld ms\n", totalMs / cycles);
    CheckMemory(heap, rss, missed);
    if (cycles > 10) {
        const Reading& at10 = readings[10];
        const Reading& last = readings[cycles];
        if (last.descriptors != at10.descriptors) {
            missed->push_back("descriptors " + std::to_string(last.descriptors) + " at the last cycle, " +
                              std::to_string(at10.descriptors) + " at cycle 10");
        }
        if (last.threads != at10.threads) {
            missed->push_back("threads " + std::to_string(last.threads) + " at the last cycle, " +
                              std::to_string(at10.threads) + " at cycle 10");
        }
    }
}

// The run in which the terminal is lost at each kill point in turn and started again, then a whole road; each cycle
// must come back to what the warm-up left (descriptors, threads, memory).
void RunRestarts(Soak& soak, Terminal& terminal, const std::string& logs, int cycles, int leakKb,
                 std::vector<std::string>* missed) {
    std::vector<double> heap, rss;
    std::string why;
    // Whole roads first: what the client holds after them is what every cycle must come back to.
    WarmUp(soak, [](int) {}, missed);
    const Reading reference = Read(logs);
    PrintReading(0, reference, 0, 0, soak.failures);
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        const auto start = Clock::now();
        const KillPoint& point = kKillPoints[(cycle - 1) % kKillPointCount];
        if (point.terminalPoint != nullptr) terminal.ArmKill(point.terminalPoint);
        soak.Road(cycle, &point);
        terminal.Kill();
        terminal.DisarmKill();
        if (!terminal.Start(&why)) {
            soak.Fail(cycle, "the terminal did not start again", why);
            break;
        }
        soak.TerminalStarted();
        // Back to a state where it connects: a whole road again.
        soak.Road(cycle);
        Leak(leakKb);
        const long long ms = MsSince(start);
        const Reading now = Settle(logs, reference, 10000);
        heap.push_back(static_cast<double>(now.heapBytes));
        rss.push_back(static_cast<double>(now.rssKb));
        if (now.descriptors != reference.descriptors) {
            soak.Fail(cycle, "descriptors left", std::to_string(now.descriptors) + " after losing it at " +
                                                     point.name + ", " + std::to_string(reference.descriptors) +
                                                     " before");
        }
        if (now.threads != reference.threads) {
            soak.Fail(cycle, "threads left", std::to_string(now.threads) + " after losing it at " + point.name +
                                                 ", " + std::to_string(reference.threads) + " before");
        }
        std::printf("cycle %5d: lost at %s (%s); memory %.1f MB (heap %.1f MB), descriptors %d, threads %d, "
                    "%lld ms\n",
                    cycle, point.name, Name(point.step), now.rssKb / 1024.0,
                    static_cast<double>(now.heapBytes) / 1048576.0, now.descriptors, now.threads, ms);
        std::fflush(stdout);
    }
    std::printf("loss reports by kill point (times met, slowest):\n");
    for (const KillPoint& point : kKillPoints) {
        const auto it = soak.losses().find(point.name);
        if (it == soak.losses().end()) continue;
        std::printf("  %-36s %-15s %3d  %5lld ms\n", point.name, Name(point.step), it->second.count,
                    it->second.slowestMs);
    }
    std::printf("slowest loss report: %lld ms\n", soak.lossMs_);
    CheckMemory(heap, rss, missed);
}

// Descriptor 0 becomes a pipe of ours for the whole run, which the client must never close; held is what it is.
bool HoldInput(HeldInput* held) {
    int input[2];
    if (pipe(input) != 0 || dup2(input[0], 0) != 0) {
        std::perror("velkaro-soak: descriptor 0");
        return false;
    }
    close(input[0]);
    struct stat st {};
    fstat(0, &st);
    held->dev = st.st_dev;
    held->ino = st.st_ino;
    return true;
}

// The client's settings in its support folder, leading the search and the connection to the terminal.
void WriteSettings(const std::string& support, const Terminal& terminal) {
    std::ofstream settings(support + "/VKConfig.ini", std::ios::trunc);
    settings << "[CONNECTION]\nmulticast-ipv4-address=" << kAddress << "\nbroadcast-ipv4-address=" << kAddress
             << "\ngroup-port=" << terminal.port(0) << "\nsearch-max-terminal-num=1\nsearch-over-time=5000"
             << "\ntcp-port=" << terminal.port(2) << "\nhttps-port=" << terminal.port(1) << "\n";
}

// What the host's end must leave: descriptor 0 and every descriptor and thread as before the start (the audio
// loopback's sender aside), one verify result per authentication, and the logs within their limits.
void CheckTheEnd(Soak& soak, const HeldInput& held, const std::map<int, std::string>& descriptorsBefore,
                 const std::multiset<std::string>& threadsBefore, const std::string& logs, int cycles) {
    if (!held.Same()) soak.Fail(cycles, "descriptor 0 is not the host's after the end");
    for (const auto& [fd, target] : Descriptors()) {
        const auto before = descriptorsBefore.find(fd);
        if (before != descriptorsBefore.end() && before->second == target) continue;
        soak.Fail(cycles, "left open after the end", std::to_string(fd) + " " + target);
    }
    std::multiset<std::string> threadsAfter = Threads();
    for (const std::string& name : threadsBefore) {
        const auto it = threadsAfter.find(name);
        if (it != threadsAfter.end()) threadsAfter.erase(it);
    }
    for (const std::string& name : threadsAfter) {
        if (name != "audio_send") soak.Fail(cycles, "thread left after the end", name);
    }
    if (soak.ExtraVerifyResults() > 0) soak.Fail(cycles, "authentication answered twice");
    for (const std::string& over : LogsOverTheirLimits(logs)) soak.Fail(cycles, "log over its limit", over);
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread: the allocator as the programs have it.
    uc::model::VKClient::TuneAllocator();
    Options o;
    if (!ParseOptions(argc, argv, &o)) return Usage();
    const int cycles = o.cycles, shareSeconds = o.shareSeconds, leakKb = o.leakKb;
    const bool restarts = o.restarts;
    std::string work = o.work;
    bool temporary = false;
    if (work.empty()) {
        std::string pattern = (fs::temp_directory_path() / "velkaro-soak.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("velkaro-soak: mkdtemp");
            return 1;
        }
        work = pattern;
        temporary = true;
    }
    // A temporary work folder goes on every way out, after what runs in it has ended (declared after this).
    struct Removal {
        const std::string& folder;
        bool on;
        ~Removal() {
            std::error_code error;
            if (on) fs::remove_all(folder, error);
        }
    } removal{work, temporary};
    std::error_code made;
    fs::create_directories(work + "/home", made);
    fs::create_directories(work + "/terminal", made);

    HeldInput held;
    if (!HoldInput(&held)) return 1;
    const int spareInput = dup(0);

    Xvfb xvfb(1280, 720);
    if (!xvfb.ok()) {
        std::fprintf(stderr, "velkaro-soak: %s\n", xvfb.error().c_str());
        return 1;
    }
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    // The sound server, its default output the painter's tone; from here on this process and its children use it.
    velkaro::testkit::PulseServer pulse;
    if (!pulse.ok()) {
        std::fprintf(stderr, "velkaro-soak: no sound server: %s\n", pulse.error().c_str());
        return 1;
    }
    Child painter(Sibling("velkaro-demo-painter"), {"--tone", "1000"}, {"DISPLAY=" + xvfb.display()});
    if (painter.WaitLine("painting", 20000).empty() || painter.WaitLine("tone", 20000).empty()) {
        std::fprintf(stderr, "velkaro-soak: the painter did not start: %s\n", painter.output().c_str());
        return 1;
    }
    Terminal terminal(Sibling("../tests/fake_terminal_share"), work + "/terminal");
    std::string why;
    if (!terminal.Start(&why)) {
        std::fprintf(stderr, "velkaro-soak: %s\n", why.c_str());
        return 1;
    }

    // The client's support folder and its settings, leading the search and the connection to the terminal.
    setenv("XDG_DATA_HOME", (work + "/home").c_str(), 1);
    const std::string support = brinx::getApplicationSupportPath().str();
    const std::string logs = support + "/log";
    fs::create_directories(support, made);
    WriteSettings(support, terminal);
    // The host's own log (the service component's process log) lives as long as the process: opened first. So does
    // the audio loopback, which records the default output from its first use to the host's end.
    davo::util::LogFactory::Instance();
    AppController::getAudioInstance();
    const std::map<int, std::string> descriptorsBefore = Descriptors();
    std::multiset<std::string> threadsBefore = Threads();

    // The projection client started and ended once with no search.
    std::vector<std::pair<std::string, std::string>> early;
    if (!StartAndEndOnce(logs, held, descriptorsBefore, &threadsBefore, &early)) return 1;

    static SoundCycles sound;
    ScreenShootManager::setAudioControl(&sound);
    tagSARVO_S_SCREEN_INFO screen{};
    CConfigManager::CaptureScreenInfoCallback(&screen);
    if (screen.width == 0 || screen.height == 0) {
        std::fprintf(stderr, "velkaro-soak: no screen to capture\n");
        return 1;
    }
    const std::string pins = work + "/peer_pins";
    if (kelto_sarvo_set_tls_trust(nullptr, pins.c_str(), 0) != SARVO_OK) {
        std::fprintf(stderr, "velkaro-soak: the client refused the trust settings\n");
        return 1;
    }
    VKClient* client = VKClient::GetClient();
    if (!client->Init(VK_E_PRODUCT_NORMAL)) {
        std::fprintf(stderr, "velkaro-soak: the client did not start (see %s)\n", logs.c_str());
        return 1;
    }
    ConnectionMgr& manager = *client->connectionMgr;
    MainQueue queue;
    Receiver receiver;
    velkaro::demo::ConnectRoad(manager, receiver);
    manager.SetObserver(&queue);

    Soak soak(manager, queue, receiver, terminal, logs, shareSeconds, sound);
    for (const auto& [kind, detail] : early) soak.Fail(0, kind, detail);
    std::vector<std::string> missed;
    std::printf("velkaro-soak: %d cycles%s, %d s shares, logs in %s\n", cycles,
                restarts ? " stopping the terminal" : "", shareSeconds, logs.c_str());
    std::fflush(stdout);
    if (!restarts) {
        RunCycles(soak, terminal, held, spareInput, logs, cycles, leakKb, &missed);
    } else {
        RunRestarts(soak, terminal, logs, cycles, leakKb, &missed);
    }

    // The end, as a host ends: the service component, which ends the projection client with it.
    manager.DisconObserver();
    client->UnInit();
    queue.Drop();
    ScreenShootManager::destory();
    AppController::getAudioInstance()->applicationWillTerminate();
    CheckTheEnd(soak, held, descriptorsBefore, threadsBefore, logs, cycles);

    terminal.Stop();
    close(spareInput);
    if (!soak.failures.empty()) missed.push_back("failures: " + FailureText(soak.failures));
    if (missed.empty()) {
        std::printf("goals: met\n");
        return 0;
    }
    for (const std::string& m : missed) std::printf("goal missed: %s\n", m.c_str());
    return 1;
}
