// The share road end to end, on a 1920 × 1080 × 24 Xvfb of the program's own on which velkaro-demo-painter
// --time-code paints a busy picture that scrolls every 10 ms and carries the time it was painted (time_code.h);
// the full-motion case paints it with --full-motion (scrolling both ways, a block of random bytes crossing it, every
// pixel new in every picture), the hardest picture for the bit rate; the 10-pictures case paints the time-coded one
// in steps of 100 ms (--steps 10), so that most grabs repeat the picture before.
// Ours: velkaro-demo shares that screen with fake_terminal_share (capture, conversion, the encoder, the HTTPS
// upload, and the terminal's decoder); the terminal asks for the highest frame rate its codec information can get
// from the policy, and writes each decoded picture's time code and decoding time. The peer: ffmpeg's own pipeline
// on the same screen at the size, frame rate and bit rate the policy gave ours (x11grab, libx264 ultrafast with
// zero latency and the share's Baseline profile, NUT frames over tls://) to a receiver in this program that decodes
// with libavcodec and reads the same time codes.
//
// Figures over a window after a warm-up: pictures decoded per second against the rate asked, and the new ones (a
// picture the same as the one before it, a repeat of a frame the sender left out, is not new); the PSNR of the new
// pictures against the screen as the painter painted it at their time code (testkit/painted_picture.h, measured on
// a sample on a thread of their receiver's own); the bit rate over the window and the highest over any 5 s of it,
// against the rate the policy asked; from the share's first picture, the rate and the new pictures of its first
// second and the highest rate of any whole second up to the window's end; latency from paint to
// decoded picture, median and 99th percentile (the code is renewed every 2 ms, so it overstates the capture-to-
// decode latency by at most that plus the painter's round trip, for both sides alike); CPU time of the client
// process (velkaro-demo, or ffmpeg) per picture decoded; and the latency's steps, the median of each over the
// pictures whose every step was seen:
//   capture     paint to picture grabbed (the wait for the next grab and the grab itself)
//   conversion  grabbed to the encoder starting on it (BGRA to I420 and the hand-over to the encoder)
//   encoding    the encoder's work on it
//   sending     encoded to its last byte written to the connection (ours: the queue, the wait for the upload
//               before it, the HTTPS write; the peer: the muxer's TLS write)
//   receiving   last byte written to the whole unit read at the terminal
//   decoding    read to decoded (with the terminal's wait for its decoder)
// Ours takes them from the share's timeline (common/share_timeline, the client's libraries and the fake terminal
// writing it), the peer from ffmpeg's -benchmark_all lines as they arrive, its packets' capture times (-copyts,
// microseconds) and this program's receiver. The benchmark time of each case is the CPU time per picture, so the
// ratio table compares that; a table of all figures follows, one column per figure.
// With --share_runs=N each case runs N times on each side, ours and the peer's in turns, and the table shows the
// median of each figure over the runs (on a shared machine one run's CPU figure can be a few per cent off).
// Picture and sound in step: a sound server of the program's own whose default output (a null sink) plays the
// painter's 1 kHz tone, which clicks each time the painter flashes its mark (testkit/av_marks.h), once a second.
// The sound case shares the sound too, ours through the client's audio loopback to a terminal that takes sound,
// the peer's as ffmpeg's pulse input beside the picture in the same stream (16-bit PCM). Each receiver plays a
// sound packet as it arrives and shows a picture as it is decoded: the offset of each click from its mark over a
// minute (median and the worst, positive when the sound comes after the picture) and the sound's own latency
// from the painter's click to the receiver (median and the most) join the table. The fifth-of-a-core case gives
// each side's sending program (velkaro-demo, ffmpeg) a fifth of one processor (testkit/cpu_share.h), as a busy
// computer leaves it, and counts the sound our terminal found lost.
//   bench_share_road [--share_window=SECONDS] [--sound_window=SECONDS] [--share_runs=N] [benchmark options]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_main.h"
#include "testkit/av_marks.h"
#include "testkit/child.h"
#include "testkit/cpu_share.h"
#include "testkit/painted_picture.h"
#include "testkit/pulse.h"
#include "testkit/time_code.h"
#include "testkit/tls_server.h"
#include "testkit/xvfb.h"

namespace {

namespace fs = std::filesystem;
using velkaro::testkit::Child;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr const char* kAddress = "127.0.0.2";
constexpr int kWarmUpSeconds = 3;
int g_windowSeconds = 12;
int g_soundWindowSeconds = 60;

// What the terminal asks and what the policy is expected to make of it on a 1920 × 1080 screen.
struct RoadCase {
    const char* name;
    int level;                         // H.241 level of the terminal's codec information
    int format;                        // its resolution format (57: 1920 × 1080)
    int fps;                           // its frame rate
    int kbps;                          // its bandwidth
    int width, height, rate, bitrate;  // the encoder's size, frame rate and kbit/s under the policy
    bool sound = false;                // the sound shared too, measured over the sound window
    bool fullMotion = false;           // the painter's full-motion picture in place of the time-coded one
    bool mac = false;                  // ours takes the macOS-branch program's capture road (its own conversion)
    int paintSteps = 0;                // the screen's new pictures a second (the painter's --steps; 0: every 10 ms)
    double cpuShare = 0;               // the share of one processor each side's sending program gets (0: no limit)
};

// Level 4.x at 1080p: the policy caps 1920 × 1080 (8,040 macroblocks) at 25 frames a second. Level 3.1: it
// encodes at 1280 × 720, whose highest rate is 30. Ours takes the Windows program's capture road (its 24-bit
// frames converted by the video engine); the cases named "mac" take the macOS-branch program's, which converts on
// its own.
constexpr RoadCase kCases[] = {
    {"share_road.1080p", 85, 57, 30, 8000, 1920, 1080, 25, 7600},
    {"share_road.720p_from_1080p", 71, 57, 30, 4000, 1280, 720, 30, 3800},
    {"share_road.1080p_with_sound", 85, 57, 30, 8000, 1920, 1080, 25, 7600, true},
    {"share_road.1080p_full_motion", 85, 57, 30, 8000, 1920, 1080, 25, 7600, false, true},
    {"share_road.1080p_mac", 85, 57, 30, 8000, 1920, 1080, 25, 7600, false, false, true},
    {"share_road.1080p_full_motion_mac", 85, 57, 30, 8000, 1920, 1080, 25, 7600, false, true, true},
    // A screen that changes 10 times a second (the page scrolling at the same speed in steps of 100 ms): the
    // grabs come at the frame rate, most of them of a picture already sent.
    {"share_road.1080p_10_pictures", 85, 57, 30, 8000, 1920, 1080, 25, 7600, false, false, false, 10},
    // A busy computer: the sending program (velkaro-demo, or ffmpeg) gets a fifth of a core, the sound beside the
    // picture; or a tenth, where a change of the screen still reaches the terminal within a second.
    {"share_road.sound_fifth_core", 85, 57, 30, 8000, 1920, 1080, 25, 7600, true, false, false, 0, 0.2},
    {"share_road.1080p_tenth_core", 85, 57, 30, 8000, 1920, 1080, 25, 7600, false, false, false, 0, 0.1},
};

// The latency's steps in order, as the table shows them.
constexpr const char* kSteps[] = {"capture", "conversion", "encoding", "sending", "receiving", "decoding"};
constexpr size_t kStepCount = sizeof kSteps / sizeof kSteps[0];

struct Figures {
    double asked = 0;
    double fps = 0;
    double newFps = 0;       // the new pictures a second (repeats of the picture before left out)
    double firstNew = 0;     // the new pictures of the share's first second
    double psnrP50 = -1;     // median PSNR of the new pictures measured against the painter's (dB)
    double firstKbps = 0;    // the share's first second
    double secondMost = 0;   // the most over any whole second from the share's first picture to the window's end
    double p50Ms = 0;
    double p99Ms = 0;
    double cpuMsPerFrame = 0;
    double kbps = 0;
    double kbps5sMax = 0;  // the most over any 5 s of the window (the whole window when shorter)
    double askedKbps = 0;
    int pictures = 0;
    int unread = 0;
    double stepMs[kStepCount] = {};  // median of each step; < 0 where it was not seen
    int stepped = 0;                 // pictures whose every step was seen
    // With sound: the marks shown, those whose click was heard, the clicks' offsets from their marks and the
    // sound's latency from the painter's click.
    int marks = 0;
    int heard = 0;
    double offsetP50Ms = 0;
    double offsetWorstMs = 0;
    double soundP50Ms = 0;
    double soundMaxMs = 0;
    // Of the sound packets the share made, the share the terminal counted lost (-1: not counted).
    double soundLost = -1;
};

std::mutex g_resultsMutex;
std::map<std::string, std::map<std::string, std::vector<Figures>>> g_results;  // case, side: every run
int g_runs = 1;
// How the cases with a share of a core made it (testkit/cpu_share.h), as the last run did.
std::string g_shareHow;

// The screen and its painter, and the sound server whose default output plays the painter's tone, for the whole
// run (every process started after it reaches that server). Without a sound server only the sound case fails. The
// painter paints the time-coded picture, or the full-motion one for the case that asks for it.
struct Screen {
    velkaro::testkit::Xvfb xvfb{kWidth, kHeight};
    std::unique_ptr<velkaro::testkit::PulseServer> pulse;
    std::unique_ptr<Child> painter;
    bool paintingFullMotion = false;
    int paintingSteps = 0;
    uint64_t originUs = 0;  // where the painter's steps count from
    std::string error;
    std::string soundError;
    Screen() {
        if (!xvfb.ok()) {
            error = "Xvfb did not start: " + xvfb.error();
            return;
        }
        if (velkaro::testkit::PulseServer::available()) pulse = std::make_unique<velkaro::testkit::PulseServer>();
        if (!pulse || !pulse->ok())
            soundError = "no sound server: " + (pulse ? pulse->error() : std::string("pulseaudio is not installed"));
    }
    // The case's picture on the screen (the painter started again when it paints another one); false, the error
    // set, when it does not come up.
    bool Paint(const RoadCase& c) {
        if (!error.empty()) return false;
        if (painter && paintingFullMotion == c.fullMotion && paintingSteps == c.paintSteps) return true;
        painter.reset();
        paintingFullMotion = c.fullMotion;
        paintingSteps = c.paintSteps;
        std::vector<std::string> args = {c.fullMotion ? "--full-motion" : "--time-code"};
        if (c.paintSteps > 0) args.insert(args.end(), {"--steps", std::to_string(c.paintSteps)});
        if (soundError.empty()) args.insert(args.end(), {"--tone", "1000", "--marks"});
        painter = std::make_unique<Child>(VELKARO_PAINTER, args, std::vector<std::string>{"DISPLAY=" + xvfb.display()});
        const std::string painting = painter->WaitLine("painting", 20000);
        const size_t from = painting.find(" from ");
        if (from == std::string::npos) {
            error = "the painter did not start: " + painter->output();
            return false;
        }
        originUs = std::stoull(painting.substr(from + 6));
        if (soundError.empty() && painter->WaitLine("tone", 20000).empty())
            soundError = "the painter plays no tone: " + painter->output();
        return true;
    }
    // The instants of the painter's flashes so far (each with its click).
    std::vector<uint64_t> Flashes() {
        painter->WaitLine("\x01", 10);  // takes in what it printed meanwhile
        std::vector<uint64_t> out;
        std::istringstream lines(painter->output());
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("flash ", 0) == 0) out.push_back(std::stoull(line.substr(6)));
        }
        return out;
    }
};

Screen& TheScreen() {
    static Screen screen;
    return screen;
}

uint64_t Micros(Clock::time_point t) {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count());
}

// A decoded picture: its time code (when it showed one), when it came out of the decoder, the bytes of its unit.
// A decoded picture: its time code (when it showed one), when it came out of the decoder, the bytes of its unit,
// and the monotonic microseconds at which it left each step (0 where not seen): marks[i] ends kSteps[i], the last
// one being decodedUs; the first step starts at the paint.
struct Picture {
    bool read;
    uint32_t code;
    uint64_t decodedUs;
    size_t bytes;
    uint64_t marks[kStepCount] = {};
    bool fresh = true;  // not a repeat of the picture before
    double psnr = -1;   // against the painter's picture, where measured
};

double Median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The most kbit/s of the pictures decoded in any span of spanUs within [fromUs, toUs), the spans a second apart
// (the whole window when it is shorter).
double MostKbps(const std::vector<Picture>& all, uint64_t fromUs, uint64_t toUs, uint64_t spanUs) {
    if (toUs - fromUs < spanUs) spanUs = toUs - fromUs;
    double most = 0;
    for (uint64_t at = fromUs; at + spanUs <= toUs; at += 1000000) {
        double bytes = 0;
        for (const Picture& p : all)
            if (p.decodedUs >= at && p.decodedUs < at + spanUs) bytes += static_cast<double>(p.bytes);
        most = std::max(most, bytes * 8 / (static_cast<double>(spanUs) / 1e6) / 1000);
    }
    return most;
}

// The figures of the pictures decoded within [fromUs, toUs) and the CPU seconds spent meanwhile, against the frame
// rate and the bit rate asked; those of the share's first second, and the most of any whole second, from its first
// picture decoded.
Figures Summarise(const std::vector<Picture>& all, uint64_t fromUs, uint64_t toUs, double cpu, double asked,
                  double askedKbps) {
    Figures f;
    f.asked = asked;
    f.askedKbps = askedKbps;
    f.kbps5sMax = MostKbps(all, fromUs, toUs, 5000000);
    if (!all.empty()) {
        uint64_t first = all.front().decodedUs;
        for (const Picture& p : all) first = std::min(first, p.decodedUs);
        f.firstKbps = MostKbps(all, first, first + 1000000, 1000000);
        f.secondMost = MostKbps(all, first, std::max(toUs, first + 1000000), 1000000);
        for (const Picture& p : all)
            if (p.fresh && p.decodedUs >= first && p.decodedUs < first + 1000000) ++f.firstNew;
    }
    std::vector<double> psnrs;
    int fresh = 0;
    for (const Picture& p : all) {
        if (p.decodedUs < fromUs || p.decodedUs >= toUs) continue;
        if (p.fresh) ++fresh;
        if (p.psnr >= 0) psnrs.push_back(p.psnr);
    }
    f.psnrP50 = psnrs.empty() ? -1 : Median(psnrs);
    std::vector<double> latencies;
    double bytes = 0;
    for (const Picture& p : all) {
        if (p.decodedUs < fromUs || p.decodedUs >= toUs) continue;
        ++f.pictures;
        bytes += static_cast<double>(p.bytes);
        if (!p.read) {
            ++f.unread;
            continue;
        }
        // Both clocks are CLOCK_MONOTONIC; the code keeps its low 32 bits.
        const uint32_t late = static_cast<uint32_t>(p.decodedUs) - p.code;
        latencies.push_back(late / 1000.0);
    }
    // The steps, over the pictures with a time code and every mark in order.
    std::vector<double> steps[kStepCount];
    for (const Picture& p : all) {
        if (p.decodedUs < fromUs || p.decodedUs >= toUs || !p.read) continue;
        uint64_t at = p.decodedUs - (static_cast<uint32_t>(p.decodedUs) - p.code);  // the paint
        bool ordered = true;
        double ms[kStepCount];
        for (size_t i = 0; i < kStepCount && ordered; ++i) {
            ordered = p.marks[i] >= at && p.marks[i] != 0;
            ms[i] = static_cast<double>(p.marks[i] - at) / 1000.0;
            at = p.marks[i];
        }
        if (!ordered) continue;
        ++f.stepped;
        for (size_t i = 0; i < kStepCount; ++i) steps[i].push_back(ms[i]);
    }
    for (size_t i = 0; i < kStepCount; ++i) f.stepMs[i] = Median(steps[i]);
    const double seconds = static_cast<double>(toUs - fromUs) / 1e6;
    f.fps = f.pictures / seconds;
    f.newFps = fresh / seconds;
    f.kbps = bytes * 8 / seconds / 1000;
    f.cpuMsPerFrame = f.pictures > 0 ? cpu * 1000 / f.pictures : 0;
    if (!latencies.empty()) {
        std::sort(latencies.begin(), latencies.end());
        auto at = [&](double q) {
            const size_t i =
                std::min(latencies.size() - 1, static_cast<size_t>(q * static_cast<double>(latencies.size())));
            return latencies[i];
        };
        f.p50Ms = at(0.5);
        f.p99Ms = at(0.99);
    }
    return f;
}

// How sound and picture kept step in [fromUs, toUs): the marks shown and the clicks heard there against the
// painter's flashes.
void InStep(const std::vector<uint64_t>& marks, const std::vector<uint64_t>& clicks,
            const std::vector<uint64_t>& flashes, uint64_t fromUs, uint64_t toUs, Figures* f) {
    auto within = [&](const std::vector<uint64_t>& all) {
        std::vector<uint64_t> out;
        for (const uint64_t us : all) {
            if (us >= fromUs && us < toUs) out.push_back(us);
        }
        return out;
    };
    const std::vector<uint64_t> shown = within(marks), heard = within(clicks);
    const velkaro::testkit::OffsetFigures step = velkaro::testkit::Figures(velkaro::testkit::PairOffsets(shown, heard));
    f->marks = static_cast<int>(shown.size());
    f->heard = step.count;
    f->offsetP50Ms = step.medianMs;
    f->offsetWorstMs = step.worstMs;
    // Each click from the last flash before it (the flashes are a period apart, the sound well within one).
    std::vector<double> late;
    for (const uint64_t click : heard) {
        uint64_t flash = 0;
        for (const uint64_t at : flashes) {
            if (at <= click && click - at < velkaro::testkit::kMarkPeriodMs * 1000ull) flash = at;
        }
        if (flash != 0) late.push_back(static_cast<double>(click - flash) / 1000.0);
    }
    if (!late.empty()) {
        std::sort(late.begin(), late.end());
        f->soundP50Ms = late[late.size() / 2];
        f->soundMaxMs = late.back();
    }
}

// The window after the warm-up: CPU seconds of pid over it, and its ends in monotonic microseconds.
struct Window {
    uint64_t fromUs = 0, toUs = 0;
    double cpu = -1;
};
int WindowSeconds(const RoadCase& c) { return c.sound ? g_soundWindowSeconds : g_windowSeconds; }

Window Measure(pid_t pid, int seconds) {
    Window w;
    std::this_thread::sleep_for(std::chrono::seconds(kWarmUpSeconds));
    const std::optional<double> c1 = velkaro::testkit::CpuSecondsOf(pid);
    const Clock::time_point t1 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const std::optional<double> c2 = velkaro::testkit::CpuSecondsOf(pid);
    const Clock::time_point t2 = Clock::now();
    w.fromUs = Micros(t1);
    w.toUs = Micros(t2);
    if (c1 && c2) w.cpu = *c2 - *c1;
    return w;
}

struct TempFolder {
    fs::path path;
    TempFolder() {
        const char* base = std::getenv("VELKARO_TEST_TMP");
        std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/share-road.XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) path = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path.empty()) fs::remove_all(path, ignored);
    }
};

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The last number after marker in text, or -1.
double NumberAfter(const std::string& text, const std::string& marker) {
    const size_t at = text.rfind(marker);
    if (at == std::string::npos) return -1;
    return std::atof(text.c_str() + at + marker.size());
}

std::string FolderText(const fs::path& folder) {
    std::string all;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error))
        if (entry.is_regular_file()) all += ReadFile(entry.path());
    return all;
}

// ---- Ours ----

bool RunOurs(const RoadCase& c, Figures* out, std::string* error) {
    Screen& screen = TheScreen();
    if (!screen.Paint(c) || (c.sound && !screen.soundError.empty())) {
        *error = screen.error.empty() ? screen.soundError : screen.error;
        return false;
    }
    TempFolder dir;
    const fs::path stamps = dir.path / "stamps", logs = dir.path / "logs", sync = dir.path / "sync",
                   timeline = dir.path / "timeline";
    const std::string timelineEnv = "VELKARO_SHARE_TIMELINE=" + timeline.string();
    fs::create_directories(logs);
    fs::create_directories(dir.path / "client");
    std::vector<std::string> terminalArgs = {"--address", kAddress, "--frames", (dir.path / "frames").string(),
                                             "--work", (dir.path / "terminal").string(), "--pictures", "0",
                                             "--level", std::to_string(c.level), "--format", std::to_string(c.format),
                                             "--fps", std::to_string(c.fps), "--kbps", std::to_string(c.kbps),
                                             "--stamps", stamps.string(), "--source",
                                             std::string(c.fullMotion ? "full-motion:" : "time-code:") +
                                                 std::to_string(kWidth) + "x" + std::to_string(kHeight) + ":" +
                                                 std::to_string(screen.originUs)};
    if (c.sound) terminalArgs.insert(terminalArgs.end(), {"--sound", "--sync", sync.string()});
    Child terminal(VELKARO_TERMINAL, terminalArgs, {timelineEnv});
    const std::string ports = terminal.WaitLine("ports:", 30000);
    if (ports.empty()) {
        *error = "the fake terminal did not start: " + terminal.output();
        return false;
    }
    auto port = [&](const std::string& key) {
        const size_t at = ports.find(key + "=");
        return at == std::string::npos ? std::string() : std::to_string(std::atoi(ports.c_str() + at + key.size() + 1));
    };
    const int shareSeconds = kWarmUpSeconds + WindowSeconds(c) + 1;
    std::vector<std::string> demoArgs = {"--terminal", kAddress, "--search-port", port("discovery"), "--https-port",
                                         port("https"), "--control-port", port("control"), "--logs", logs.string(),
                                         "--work", (dir.path / "client").string(), "--share-seconds",
                                         std::to_string(shareSeconds)};
    if (c.sound) demoArgs.push_back("--sound");
    demoArgs.insert(demoArgs.end(), {"--capture", c.mac ? "macos" : "windows"});
    Child demo(VELKARO_DEMO, demoArgs, {"DISPLAY=" + screen.xvfb.display(), timelineEnv});
    std::unique_ptr<velkaro::testkit::CpuShare> share;
    if (c.cpuShare > 0) {
        share = std::make_unique<velkaro::testkit::CpuShare>(c.cpuShare);
        if (!share->Confine(demo.pid())) {
            *error = "velkaro-demo cannot be given its share of a core: " + share->error();
            return false;
        }
        std::lock_guard<std::mutex> hold(g_resultsMutex);
        g_shareHow = share->How();
    }
    if (demo.WaitLine("share: ok", 60000).empty()) {
        *error = "the share did not start: " + demo.output();
        return false;
    }
    const Window window = Measure(demo.pid(), WindowSeconds(c));
    const int code = demo.Wait((shareSeconds + 30) * 1000);
    // Its line at the share's stop (with the sound it counted) read before it goes.
    if (c.sound) terminal.WaitLine("share stopped:", 30000);
    terminal.Stop();
    if (code != 0) {
        *error = "velkaro-demo failed: " + demo.output();
        return false;
    }
    if (window.cpu < 0) {
        *error = "velkaro-demo's CPU time could not be read";
        return false;
    }
    // What the policy and the encoder took, from the client's logs.
    const std::string text = FolderText(logs);
    const double rate =
        NumberAfter(text, "bIsNewTerminal = 1, " + std::to_string(c.width) + "x" + std::to_string(c.height) + "@");
    const double bitrate = NumberAfter(text, "uiBitRate(");
    if (rate != c.rate || bitrate != c.bitrate) {
        *error = "the policy did not give " + std::to_string(c.width) + "x" + std::to_string(c.height) + "@" +
                 std::to_string(c.rate) + " at " + std::to_string(c.bitrate) + " kbit/s";
        return false;
    }
    // The timeline: keyed steps by key, and the grabs (before a picture has a key) in order.
    std::map<std::string, std::map<unsigned long long, uint64_t>> keyed;
    std::vector<uint64_t> grabbed;
    {
        std::istringstream lines(ReadFile(timeline));
        std::string step;
        unsigned long long key = 0, micros = 0;
        while (lines >> step >> key >> micros) {
            if (step == "grabbed") {
                grabbed.push_back(micros);
            } else if (key != 0) {
                keyed[step].emplace(key, micros);  // the first of a repeated unit
            }
        }
        std::sort(grabbed.begin(), grabbed.end());
    }
    auto stepOf = [&](const char* step, unsigned long long key) -> uint64_t {
        const auto s = keyed.find(step);
        if (s == keyed.end()) return 0;
        const auto at = s->second.find(key);
        return at == s->second.end() ? 0 : at->second;
    };
    std::vector<Picture> pictures;
    std::map<unsigned long long, double> psnrs;  // by decoding time
    std::istringstream lines(ReadFile(stamps));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string codeText;
        unsigned long long decoded = 0, key = 0;
        size_t bytes = 0;
        int fresh = 1;
        if (line.rfind("psnr ", 0) == 0) {
            double db = -1;
            if (fields >> codeText >> decoded >> db) psnrs[decoded] = db;
            continue;
        }
        if (!(fields >> codeText >> decoded >> bytes)) continue;
        fields >> key >> fresh;
        const bool read = codeText != "-";
        Picture p{read, read ? static_cast<uint32_t>(std::stoul(codeText)) : 0u, decoded, bytes};
        p.fresh = fresh != 0;
        // Grabbed: the last grab before the picture was handed to the engine (one capture thread takes them).
        const uint64_t input = stepOf("input", key);
        const auto grab = std::upper_bound(grabbed.begin(), grabbed.end(), input);
        p.marks[0] = input != 0 && grab != grabbed.begin() ? *(grab - 1) : 0;
        p.marks[1] = stepOf("encoding", key);
        p.marks[2] = stepOf("encoded", key);
        p.marks[4] = stepOf("received", key);
        // The client hears that its write is done on its socket thread; the terminal may have read it before.
        p.marks[3] = std::min(stepOf("sent", key), p.marks[4]);
        p.marks[5] = decoded;
        pictures.push_back(p);
    }
    for (Picture& p : pictures) {
        const auto db = psnrs.find(p.decodedUs);
        if (db != psnrs.end()) p.psnr = db->second;
    }
    *out = Summarise(pictures, window.fromUs, window.toUs, window.cpu, c.rate, c.bitrate);
    if (c.sound) {
        // "mark US" and "click US", written by the terminal at the share's stop.
        std::vector<uint64_t> marks, clicks;
        std::istringstream events(ReadFile(sync));
        std::string what;
        unsigned long long us = 0;
        while (events >> what >> us) (what == "mark" ? marks : clicks).push_back(us);
        InStep(marks, clicks, screen.Flashes(), window.fromUs, window.toUs, out);
        // "N packets, L lost" of the share's stop line.
        const std::string told = terminal.output();
        const size_t stop = told.rfind("share stopped:");
        unsigned long long packets = 0, lost = 0;
        if (stop != std::string::npos && told.find("packets, ", stop) != std::string::npos &&
            std::sscanf(told.c_str() + told.rfind(" s of sound, ") + 13, "%llu packets, %llu lost", &packets, &lost) == 2 &&
            packets + lost > 0)
            out->soundLost = static_cast<double>(lost) / static_cast<double>(packets + lost);
    }
    return true;
}

// ---- The peer ----

// A free TCP port on the address (the receiver listens on it right after).
int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, kAddress, &a.sin_addr);
    socklen_t length = sizeof a;
    int port = -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

// Takes ffmpeg's NUT stream on a TLS listening socket, decodes it with libavcodec (one thread, low delay) and
// notes every picture; with a sound stream beside it, each picture's mark and each sound packet's clicks, played
// from its arrival as the terminal plays ours.
class Receiver {
public:
    Receiver(std::string url, velkaro::testkit::TlsIdentity identity, bool fullMotion, uint64_t originUs)
        : url_(std::move(url)), identity_(std::move(identity)), fullMotion_(fullMotion), originUs_(originUs) {
        thread_ = std::thread([this] { Run(); });
    }
    ~Receiver() {
        stop_ = true;
        Join();
    }
    bool WaitFirst(int ms) {
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < until && !ended_) {
            {
                std::lock_guard<std::mutex> hold(mutex_);
                if (!pictures_.empty()) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    void Join() {
        if (thread_.joinable()) thread_.join();
    }
    std::vector<Picture> pictures() {
        std::lock_guard<std::mutex> hold(mutex_);
        std::vector<Picture> out = pictures_;
        for (Picture& p : out) {
            const auto db = psnrs_.find(p.decodedUs);
            if (db != psnrs_.end()) p.psnr = db->second;
        }
        return out;
    }
    // The wall-clock capture time (microseconds) of each picture's packet, in the order of pictures().
    std::vector<int64_t> grabbedWallUs() {
        std::lock_guard<std::mutex> hold(mutex_);
        return grabbedWallUs_;
    }
    // The marks shown and the clicks heard, once the stream has ended.
    std::vector<uint64_t> marks() {
        std::lock_guard<std::mutex> hold(mutex_);
        return marks_;
    }
    std::vector<uint64_t> clicks() {
        std::lock_guard<std::mutex> hold(mutex_);
        return clicks_;
    }
    const std::string& error() const { return error_; }
    void Stop() { stop_ = true; }

private:
    static int Interrupted(void* self) { return static_cast<Receiver*>(self)->stop_.load() ? 1 : 0; }

    // A decoder for the stream (one thread, low delay); null when there is none.
    static AVCodecContext* Open(const AVStream* stream) {
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        AVCodecContext* context = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
        if (context == nullptr) return nullptr;
        avcodec_parameters_to_context(context, stream->codecpar);
        context->thread_count = 1;
        context->flags |= AV_CODEC_FLAG_LOW_DELAY;
        if (avcodec_open2(context, codec, nullptr) != 0) avcodec_free_context(&context);
        return context;
    }

    void Run() {
        AVFormatContext* input = avformat_alloc_context();
        input->interrupt_callback = {Interrupted, this};
        input->flags |= AVFMT_FLAG_NOBUFFER;
        // The TLS protocol takes its listening side's settings as options, not from the address.
        AVDictionary* options = nullptr;
        av_dict_set(&options, "listen", "1", 0);
        av_dict_set(&options, "cert_file", identity_.certFile.c_str(), 0);
        av_dict_set(&options, "key_file", identity_.keyFile.c_str(), 0);
        const int opened = avformat_open_input(&input, url_.c_str(), av_find_input_format("nut"), &options);
        av_dict_free(&options);
        if (opened != 0) {
            error_ = "the receiver got no stream";
            ended_ = true;
            return;
        }
        const int video = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const int audio = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        AVCodecContext* decoder = video >= 0 ? Open(input->streams[video]) : nullptr;
        AVCodecContext* sound = audio >= 0 ? Open(input->streams[audio]) : nullptr;
        if (decoder == nullptr || (audio >= 0 && (sound == nullptr || sound->sample_fmt != AV_SAMPLE_FMT_S16))) {
            error_ = "the receiver cannot decode the stream";
            avcodec_free_context(&decoder);
        }
        velkaro::testkit::ClickFinder clicks(sound != nullptr ? sound->sample_rate : 48000);
        velkaro::testkit::MarkWatch marks;
        velkaro::testkit::RepeatWatch repeats;
        auto meter = std::make_unique<velkaro::testkit::PaintedPsnrSampler>(
            kWidth, kHeight, fullMotion_, originUs_, [this](uint64_t decodedUs, double db) {
                std::lock_guard<std::mutex> hold(mutex_);
                psnrs_[decodedUs] = db;
            });
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        const AVRational timeBase = input->nb_streams == 1 ? input->streams[0]->time_base : AVRational{1, 1000000};
        while (decoder != nullptr && av_read_frame(input, packet) >= 0) {
            const uint64_t arrived = velkaro::testkit::MonotonicMicros();
            const size_t bytes = static_cast<size_t>(packet->size);
            if (packet->stream_index == audio) {
                if (avcodec_send_packet(sound, packet) == 0) {
                    while (avcodec_receive_frame(sound, frame) == 0) {
                        clicks.Feed(reinterpret_cast<const int16_t*>(frame->data[0]),
                                    static_cast<size_t>(frame->nb_samples), sound->ch_layout.nb_channels, arrived);
                    }
                }
                av_packet_unref(packet);
                continue;
            }
            // x11grab stamps each picture with the wall clock as it grabs; -copyts keeps that to here.
            const int64_t ptsUs =
                packet->pts == AV_NOPTS_VALUE ? 0 : av_rescale_q(packet->pts, timeBase, AVRational{1, 1000000});
            if (packet->stream_index == video && avcodec_send_packet(decoder, packet) == 0) {
                while (avcodec_receive_frame(decoder, frame) == 0) {
                    const uint64_t now = velkaro::testkit::MonotonicMicros();
                    uint32_t code = 0;
                    const bool read = velkaro::testkit::ReadTimeCode(frame->data[0], frame->linesize[0], frame->width,
                                                                  frame->height, &code);
                    marks.Picture(velkaro::testkit::ReadMark(frame->data[0], frame->linesize[0], frame->width,
                                                             frame->height),
                                  now);
                    Picture p{read, code, now, bytes};
                    p.marks[4] = arrived;
                    p.marks[5] = now;
                    // Planes as the shared picture's: 4:2:0 with one chroma stride.
                    p.fresh = frame->format == AV_PIX_FMT_YUV420P &&
                              repeats.Fresh(frame->data[0], frame->linesize[0], frame->data[1], frame->data[2],
                                            frame->linesize[1], frame->width, frame->height);
                    if (read && p.fresh)
                        meter->Offer(frame->data[0], frame->linesize[0], frame->data[1], frame->data[2],
                                     frame->linesize[1], frame->width, frame->height, code, now);
                    std::lock_guard<std::mutex> hold(mutex_);
                    pictures_.push_back(p);
                    grabbedWallUs_.push_back(ptsUs);
                }
            }
            av_packet_unref(packet);
        }
        meter.reset();
        {
            std::lock_guard<std::mutex> hold(mutex_);
            marks_ = marks.marks();
            clicks_ = clicks.clicks();
        }
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
        avcodec_free_context(&sound);
        avformat_close_input(&input);
        ended_ = true;
    }

    std::string url_;
    velkaro::testkit::TlsIdentity identity_;
    bool fullMotion_;
    uint64_t originUs_;
    std::map<uint64_t, double> psnrs_;  // by decoding time
    std::atomic<bool> stop_{false};
    std::atomic<bool> ended_{false};
    std::mutex mutex_;
    std::vector<Picture> pictures_;
    std::vector<int64_t> grabbedWallUs_;
    std::vector<uint64_t> marks_;
    std::vector<uint64_t> clicks_;
    std::string error_;
    std::thread thread_;
};

// ffmpeg's -benchmark_all lines, each stamped as it arrives: per picture a "decode_video" line once the grabbed
// picture is decoded from x11grab's packet, then one "encode_video" line when the encoder hands its packet out (its
// real time being the encoder's work) and one more when the muxer has written it to the connection.
struct PeerMarks {
    uint64_t grabbed = 0, encoding = 0, encoded = 0, sent = 0;
};

class BenchLines {
public:
    explicit BenchLines(Child& ffmpeg) : ffmpeg_(ffmpeg) {
        thread_ = std::thread([this] { Run(); });
    }
    ~BenchLines() { Stop(); }
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // The marks of every picture, in order (valid after Stop).
    const std::vector<PeerMarks>& marks() const { return marks_; }

private:
    void Run() {
        enum { kDecode, kEncode, kSend } expect = kDecode;
        PeerMarks m;
        while (!stop_) {
            const std::string line = ffmpeg_.WaitLine("bench:", 200);
            if (line.empty()) continue;
            const uint64_t now = velkaro::testkit::MonotonicMicros();
            unsigned long long user = 0, sys = 0, real = 0;
            char what[32] = {};
            if (std::sscanf(line.c_str() + line.find("bench:"), "bench: %llu user %llu sys %llu real %31s", &user, &sys,
                            &real, what) != 4)
                continue;
            const std::string kind = what;
            if (kind == "decode_video" && expect == kDecode) {
                m = PeerMarks{};
                m.grabbed = now;
                expect = kEncode;
            } else if (kind == "encode_video" && expect == kEncode) {
                m.encoded = now;
                m.encoding = now > real ? now - real : 0;
                expect = kSend;
            } else if (kind == "encode_video" && expect == kSend) {
                m.sent = now;
                marks_.push_back(m);
                expect = kDecode;
            }
        }
    }

    Child& ffmpeg_;
    std::atomic<bool> stop_{false};
    std::vector<PeerMarks> marks_;
    std::thread thread_;
};

// The wall clock less the monotonic one, in microseconds.
int64_t WallLessMonotonicUs() {
    timespec wall{}, mono{};
    clock_gettime(CLOCK_REALTIME, &wall);
    clock_gettime(CLOCK_MONOTONIC, &mono);
    return (static_cast<int64_t>(wall.tv_sec) - mono.tv_sec) * 1000000 + (wall.tv_nsec - mono.tv_nsec) / 1000;
}

bool RunPeer(const RoadCase& c, Figures* out, std::string* error) {
    Screen& screen = TheScreen();
    if (!screen.Paint(c) || (c.sound && !screen.soundError.empty())) {
        *error = screen.error.empty() ? screen.soundError : screen.error;
        return false;
    }
    TempFolder dir;
    std::unique_ptr<velkaro::testkit::TlsTestPki> pki;
    velkaro::testkit::TlsIdentity identity;
    try {
        pki = std::make_unique<velkaro::testkit::TlsTestPki>(dir.path.string());
        identity = pki->issue("receiver", {"localhost"}, {kAddress});
    } catch (const std::exception& e) {
        *error = std::string("no certificate for the receiver: ") + e.what();
        return false;
    }
    const int port = FreePort();
    const std::string where = std::string(kAddress) + ":" + std::to_string(port);
    Receiver receiver("tls://" + where, identity, c.fullMotion, screen.originUs);
    // Through the shell, so that ffmpeg's standard error (where its -benchmark_all lines go) reaches the pipe.
    std::vector<std::string> args = {"-c",          "exec /usr/bin/ffmpeg \"$@\" 2>&1",
                                     "ffmpeg",      "-nostdin",
                                     "-nostats",    "-benchmark_all",
                                     "-loglevel",   "info",
                                     "-f",          "x11grab",
                                     "-draw_mouse", "0",
                                     "-framerate",  std::to_string(c.rate),
                                     "-video_size", std::to_string(kWidth) + "x" + std::to_string(kHeight),
                                     "-i",          screen.xvfb.display()};
    // The sound from the default output's monitor in fragments of 10 ms, as 16-bit PCM beside the picture.
    if (c.sound) {
        args.insert(args.end(), {"-f", "pulse", "-fragment_size", "1920", "-i", screen.pulse->monitor()});
    }
    if (c.width != kWidth || c.height != kHeight)
        args.insert(args.end(),
                    {"-vf", "scale=" + std::to_string(c.width) + ":" + std::to_string(c.height) + ":flags=bilinear"});
    const std::string rate = std::to_string(c.bitrate) + "k";
    // Every grabbed picture is encoded as it comes (no frame rate conversion), keeping x11grab's microseconds.
    args.insert(args.end(), {"-fps_mode", "passthrough", "-copyts", "-enc_time_base:v", "-1", "-pix_fmt", "yuv420p",
                             "-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-profile:v",
                             "baseline", "-b:v", rate});
    if (c.sound) args.insert(args.end(), {"-c:a", "pcm_s16le", "-ar", "48000", "-ac", "2"});
    args.insert(args.end(), {"-f", "nut", "-flush_packets", "1", "tls://" + where});
    Child ffmpeg("/bin/sh", args, {});
    std::unique_ptr<velkaro::testkit::CpuShare> share;
    if (c.cpuShare > 0) {
        share = std::make_unique<velkaro::testkit::CpuShare>(c.cpuShare);
        if (!share->Confine(ffmpeg.pid())) {
            *error = "ffmpeg cannot be given its share of a core: " + share->error();
            return false;
        }
    }
    BenchLines lines(ffmpeg);
    if (!receiver.WaitFirst(30000)) {
        lines.Stop();
        ffmpeg.Stop();
        receiver.Stop();
        receiver.Join();
        *error = "no picture came through ffmpeg: " + receiver.error() + " " + ffmpeg.output();
        return false;
    }
    const int64_t wallLessMono = WallLessMonotonicUs();
    const Window window = Measure(ffmpeg.pid(), WindowSeconds(c));
    lines.Stop();
    ffmpeg.Stop();
    receiver.Stop();
    receiver.Join();
    if (window.cpu < 0) {
        *error = "ffmpeg ended early: " + ffmpeg.output();
        return false;
    }
    // Picture k is ffmpeg's k-th; a picture whose packet was captured after it was grabbed is not matched.
    std::vector<Picture> pictures = receiver.pictures();
    const std::vector<int64_t> grabbedWall = receiver.grabbedWallUs();
    const std::vector<PeerMarks>& marks = lines.marks();
    for (size_t k = 0; k < pictures.size() && k < marks.size(); ++k) {
        const int64_t captured = grabbedWall[k] - wallLessMono;
        const PeerMarks& m = marks[k];
        if (captured <= 0 || static_cast<uint64_t>(captured) > m.grabbed ||
            m.grabbed - static_cast<uint64_t>(captured) > 200000)
            continue;
        Picture& p = pictures[k];
        p.marks[0] = m.grabbed;
        p.marks[1] = m.encoding;
        p.marks[2] = m.encoded;
        p.marks[3] = m.sent;
    }
    *out = Summarise(pictures, window.fromUs, window.toUs, window.cpu, c.rate, c.bitrate);
    if (c.sound) InStep(receiver.marks(), receiver.clicks(), screen.Flashes(), window.fromUs, window.toUs, out);
    return true;
}

void Report(benchmark::State& state, const RoadCase& c, const char* side, const Figures& f) {
    state.SetIterationTime(f.cpuMsPerFrame / 1000);
    state.counters["asked_fps"] = f.asked;
    state.counters["fps"] = f.fps;
    state.counters["fps_per_asked"] = f.fps / f.asked;
    state.counters["new_fps"] = f.newFps;
    state.counters["first_new"] = f.firstNew;
    state.counters["psnr_db"] = f.psnrP50;
    state.counters["first_kbit_s"] = f.firstKbps;
    state.counters["second_most_per_asked"] = f.secondMost / f.askedKbps;
    state.counters["p50_ms"] = f.p50Ms;
    state.counters["p99_ms"] = f.p99Ms;
    state.counters["cpu_ms_frame"] = f.cpuMsPerFrame;
    state.counters["kbit_s"] = f.kbps;
    state.counters["kbit_s_5s_most"] = f.kbps5sMax;
    state.counters["kbit_s_5s_per_asked"] = f.kbps5sMax / f.askedKbps;
    state.counters["unread"] = f.unread;
    for (size_t i = 0; i < kStepCount; ++i) state.counters[std::string(kSteps[i]) + "_ms"] = f.stepMs[i];
    if (c.sound) {
        state.counters["marks"] = f.marks;
        state.counters["heard"] = f.heard;
        state.counters["offset_p50_ms"] = f.offsetP50Ms;
        state.counters["offset_worst_ms"] = f.offsetWorstMs;
        state.counters["sound_p50_ms"] = f.soundP50Ms;
        state.counters["sound_max_ms"] = f.soundMaxMs;
        if (f.soundLost >= 0) state.counters["sound_lost"] = f.soundLost;
    }
    std::lock_guard<std::mutex> hold(g_resultsMutex);
    g_results[c.name][side].push_back(f);
}

template <bool kOurs>
void Road(benchmark::State& state, const RoadCase* c) {
    for (auto _ : state) {
        Figures f;
        std::string error;
        if (!(kOurs ? RunOurs(*c, &f, &error) : RunPeer(*c, &f, &error))) {
            state.SkipWithError(error.c_str());
            return;
        }
        if (f.pictures == 0) {
            state.SkipWithError("no picture was decoded in the window");
            return;
        }
        if (c->sound && f.heard == 0) {
            state.SkipWithError("no click was heard beside a mark in the window");
            return;
        }
        Report(state, *c, kOurs ? "ours" : "peer", f);
    }
}

// One column of the figures table: its heading, its cell for one side, and its cell comparing ours with the peer
// (empty where a ratio means nothing). Further figures (sound, for one) join as further columns.
struct Column {
    const char* heading;
    int width;
    std::function<std::string(const Figures&)> cell;
    std::function<std::string(const Figures& ours, const Figures& peer)> ratio;
};

// A figure that may be below zero (an offset).
std::string Signed(double v, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

// A figure that cannot: below zero, it was not measured.
std::string Fixed(double v, int decimals) { return v < 0 ? "-" : Signed(v, decimals); }

std::string Ratio(double ours, double peer) { return ours >= 0 && peer > 0 ? Fixed(ours / peer, 3) : ""; }

std::vector<Column> Columns() {
    std::vector<Column> columns = {
        {"asked", 6, [](const Figures& f) { return Fixed(f.asked, 0); }, nullptr},
        {"fps", 7, [](const Figures& f) { return Fixed(f.fps, 2); },
         [](const Figures& o, const Figures& p) { return Ratio(o.fps, p.fps); }},
        {"fps/asked", 9, [](const Figures& f) { return Fixed(f.fps / f.asked, 3); }, nullptr},
        {"new/s", 7, [](const Figures& f) { return Fixed(f.newFps, 2); },
         [](const Figures& o, const Figures& p) { return Ratio(o.newFps, p.newFps); }},
        {"new 1st s", 9, [](const Figures& f) { return Fixed(f.firstNew, 0); },
         [](const Figures& o, const Figures& p) { return Ratio(o.firstNew, p.firstNew); }},
        {"PSNR dB", 8, [](const Figures& f) { return Fixed(f.psnrP50, 2); },
         [](const Figures& o, const Figures& p) {
             return o.psnrP50 >= 0 && p.psnrP50 >= 0 ? Signed(o.psnrP50 - p.psnrP50, 2) : "";
         }},
        {"p50 ms", 8, [](const Figures& f) { return Fixed(f.p50Ms, 1); },
         [](const Figures& o, const Figures& p) { return Ratio(o.p50Ms, p.p50Ms); }},
        {"p99 ms", 8, [](const Figures& f) { return Fixed(f.p99Ms, 1); },
         [](const Figures& o, const Figures& p) { return Ratio(o.p99Ms, p.p99Ms); }},
        {"cpu ms/pic", 11, [](const Figures& f) { return Fixed(f.cpuMsPerFrame, 2); },
         [](const Figures& o, const Figures& p) { return Ratio(o.cpuMsPerFrame, p.cpuMsPerFrame); }},
        {"kbit/s", 9, [](const Figures& f) { return Fixed(f.kbps, 0); },
         [](const Figures& o, const Figures& p) { return Ratio(o.kbps, p.kbps); }},
        {"5s most", 8, [](const Figures& f) { return Fixed(f.kbps5sMax, 0); },
         [](const Figures& o, const Figures& p) { return Ratio(o.kbps5sMax, p.kbps5sMax); }},
        {"5s/asked", 8, [](const Figures& f) { return Fixed(f.kbps5sMax / f.askedKbps, 3); }, nullptr},
        {"1st s kbit", 10, [](const Figures& f) { return Fixed(f.firstKbps, 0); },
         [](const Figures& o, const Figures& p) { return Ratio(o.firstKbps, p.firstKbps); }},
        {"1s/asked", 8, [](const Figures& f) { return Fixed(f.secondMost / f.askedKbps, 3); }, nullptr},
        {"unread", 7, [](const Figures& f) { return std::to_string(f.unread); }, nullptr},
    };
    // The latency's steps (medians, ms), then how many pictures they were taken over.
    for (size_t i = 0; i < kStepCount; ++i) {
        columns.push_back({kSteps[i], 10, [i](const Figures& f) { return Fixed(f.stepMs[i], 1); },
                           [i](const Figures& o, const Figures& p) { return Ratio(o.stepMs[i], p.stepMs[i]); }});
    }
    columns.push_back({"stepped", 8, [](const Figures& f) { return std::to_string(f.stepped); }, nullptr});
    // Picture and sound in step: the marks heard of those shown, the clicks' offset from their marks (median,
    // worst) and the sound's latency (median, most); "-" for a case without sound.
    auto sound = [](const char* heading, int width, auto figure) {
        return Column{heading, width, [figure](const Figures& f) { return f.marks == 0 ? "-" : figure(f); }, nullptr};
    };
    columns.push_back(sound("heard", 8, [](const Figures& f) {
        return std::to_string(f.heard) + "/" + std::to_string(f.marks);
    }));
    columns.push_back(sound("off p50", 8, [](const Figures& f) { return Signed(f.offsetP50Ms, 1); }));
    columns.push_back(sound("off worst", 9, [](const Figures& f) { return Signed(f.offsetWorstMs, 1); }));
    columns.push_back(sound("snd p50", 8, [](const Figures& f) { return Signed(f.soundP50Ms, 1); }));
    columns.push_back(sound("snd max", 8, [](const Figures& f) { return Signed(f.soundMaxMs, 1); }));
    columns.push_back(sound("lost %", 7, [](const Figures& f) { return Fixed(f.soundLost * 100, 1); }));
    return columns;
}

// Each figure's median over the runs of one case and side.
Figures MedianOfRuns(const std::vector<Figures>& runs) {
    Figures m = runs.front();
    auto median = [&](auto field) {
        std::vector<double> v;
        for (const Figures& f : runs) v.push_back(static_cast<double>(field(f)));
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    m.fps = median([](const Figures& f) { return f.fps; });
    m.newFps = median([](const Figures& f) { return f.newFps; });
    m.firstNew = median([](const Figures& f) { return f.firstNew; });
    m.psnrP50 = median([](const Figures& f) { return f.psnrP50; });
    m.firstKbps = median([](const Figures& f) { return f.firstKbps; });
    m.secondMost = median([](const Figures& f) { return f.secondMost; });
    m.p50Ms = median([](const Figures& f) { return f.p50Ms; });
    m.p99Ms = median([](const Figures& f) { return f.p99Ms; });
    m.cpuMsPerFrame = median([](const Figures& f) { return f.cpuMsPerFrame; });
    m.kbps = median([](const Figures& f) { return f.kbps; });
    m.kbps5sMax = median([](const Figures& f) { return f.kbps5sMax; });
    m.unread = static_cast<int>(median([](const Figures& f) { return f.unread; }));
    m.stepped = static_cast<int>(median([](const Figures& f) { return f.stepped; }));
    for (size_t i = 0; i < kStepCount; ++i) m.stepMs[i] = median([i](const Figures& f) { return f.stepMs[i]; });
    m.marks = static_cast<int>(median([](const Figures& f) { return f.marks; }));
    m.heard = static_cast<int>(median([](const Figures& f) { return f.heard; }));
    m.offsetP50Ms = median([](const Figures& f) { return f.offsetP50Ms; });
    m.offsetWorstMs = median([](const Figures& f) { return f.offsetWorstMs; });
    m.soundP50Ms = median([](const Figures& f) { return f.soundP50Ms; });
    m.soundMaxMs = median([](const Figures& f) { return f.soundMaxMs; });
    m.soundLost = median([](const Figures& f) { return f.soundLost; });
    return m;
}

void PrintFigures() {
    const std::vector<Column> columns = Columns();
    std::string heading;
    char cell[64];
    std::snprintf(cell, sizeof cell, "\n%-28s %-5s", "case", "side");
    heading = cell;
    for (const Column& c : columns) {
        std::snprintf(cell, sizeof cell, " %*s", c.width, c.heading);
        heading += cell;
    }
    std::printf("%s\n", heading.c_str());
    auto row = [&](const std::string& name, const char* side, auto text) {
        std::string line;
        std::snprintf(cell, sizeof cell, "%-28s %-5s", name.c_str(), side);
        line = cell;
        for (const Column& c : columns) {
            std::snprintf(cell, sizeof cell, " %*s", c.width, text(c).c_str());
            line += cell;
        }
        std::printf("%s\n", line.c_str());
    };
    for (const auto& [name, sides] : g_results) {
        std::map<std::string, Figures> medians;
        for (const auto& [side, runs] : sides) medians[side] = MedianOfRuns(runs);
        for (const auto& [side, f] : medians) row(name, side.c_str(), [&f](const Column& c) { return c.cell(f); });
        const auto ours = medians.find("ours"), peer = medians.find("peer");
        if (ours != medians.end() && peer != medians.end()) {
            row(name, "o/p", [&](const Column& c) { return c.ratio ? c.ratio(ours->second, peer->second) : ""; });
        }
    }
    if (g_runs > 1) std::printf("each figure: the median of %d runs\n", g_runs);
    std::printf(
        "steps (medians over the pictures whose every step was seen): capture = paint to grabbed, "
        "conversion = to the encoder's start, encoding, sending = to the last byte written, receiving = to "
        "the unit read at the terminal, decoding = to the decoded picture\n");
    std::printf("goals: fps/asked >= 0.98, p50 <= 50 ms, p99 <= 100 ms, cpu ms/pic o/p <= 1.0, kbit/s over any 5 s "
                "(5s most) <= 1.2 x the asked rate (5s/asked)\n");
    std::printf("       the Windows program's road (cases without \"mac\"): new/s o/p >= 0.9, PSNR o/p >= -1 dB, p50 o/p "
                "<= 1.2, every whole second from the share's first picture (1s/asked) <= 1.2 x the asked rate\n");
    std::printf("       10_pictures (a screen of 10 new pictures a second, each grab's time code that of its step): "
                "PSNR o/p >= -1 dB and 1s/asked <= 1.2 only\n");
    std::printf("new/s: new pictures a second (repeats left out); new 1st s: those of the share's first second; PSNR: "
                "median over a sample of the new pictures, against the painter's picture at their time code (the "
                "code's band and the mark left out; o/p: the difference); 1st s kbit: the share's first second\n");
    std::printf("       sound from %d ms ahead of the picture to %d ms behind it (off, ms, positive behind), aiming for "
                "+/-%d ms; off and snd (the sound's latency from the painter's click) over %d s\n",
                45, 125, 45, g_soundWindowSeconds);
    std::printf("       with a fifth of a core (\"fifth_core\": the sending program's own share; the last case's: %s): every click within "
                "200 ms of its mark (off worst), the sound dropped counted (lost %%: of the packets the share made, "
                "those the terminal counted lost); with a tenth (\"tenth_core\"): p99 <= 1000 ms, a change of the "
                "screen at the terminal within a second\n",
                g_shareHow.empty() ? "not run" : g_shareHow.c_str());
    // The machine that measured: its processor and the vector extensions the coders may use.
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line, model, flags;
    while (std::getline(cpuinfo, line) && (model.empty() || flags.empty())) {
        if (model.empty() && line.rfind("model name", 0) == 0) model = line.substr(line.find(':') + 2);
        if (flags.empty() && line.rfind("flags", 0) == 0)
            flags.append(" ").append(line, line.find(':') + 2).append(" ");
    }
    std::string shown;
    for (const char* flag :
         {"ssse3", "sse4_1", "sse4_2", "avx", "avx2", "avx512f", "aes", "vaes", "vpclmulqdq", "sha_ni"}) {
        std::string word(" ");
        word.append(flag).append(" ");
        if (flags.find(word) != std::string::npos) shown.append(" ").append(flag);
    }
    std::printf("machine: %s, %u processors,%s\n", model.c_str(), std::thread::hardware_concurrency(), shown.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--share_runs=", 0) == 0) {
            g_runs = std::max(1, std::atoi(arg.c_str() + 13));
        } else if (arg.rfind("--share_window=", 0) == 0) {
            g_windowSeconds = std::max(1, std::atoi(arg.c_str() + 15));
        } else if (arg.rfind("--sound_window=", 0) == 0) {
            g_soundWindowSeconds = std::max(1, std::atoi(arg.c_str() + 15));
        } else {
            args.push_back(argv[i]);
        }
    }
    av_log_set_level(AV_LOG_ERROR);
    avformat_network_init();
    // Run after run, each case's ours then its peer, so that a change in the machine's load meets both sides.
    for (int run = 0; run < g_runs; ++run) {
        for (const RoadCase& c : kCases) {
            velkaro::bench::pair(
                c.name, [&c](benchmark::State& state) { Road<true>(state, &c); },
                [&c](benchmark::State& state) { Road<false>(state, &c); },
                [](benchmark::internal::Benchmark* b) {
                    b->UseManualTime()->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);
                });
        }
    }
    const int status = velkaro::bench::runAll(static_cast<int>(args.size()), args.data());
    PrintFigures();
    avformat_network_deinit();
    return status;
}
