// The share road end to end, on a 1920 × 1080 × 24 Xvfb of the program's own on which velkaro-demo-painter
// --time-code paints a busy picture that scrolls every 10 ms and carries the time it was painted (time_code.h).
// Ours: velkaro-demo shares that screen with fake_terminal_share (capture, conversion, the encoder, the HTTPS
// upload, and the terminal's decoder); the terminal asks for the highest frame rate its codec information can get
// from the policy, and writes each decoded picture's time code and decoding time. The peer: ffmpeg's own pipeline
// on the same screen at the size, frame rate and bit rate the policy gave ours (x11grab, libx264 ultrafast with
// zero latency and the share's Baseline profile, NUT frames over tls://) to a receiver in this program that decodes
// with libavcodec and reads the same time codes.
//
// Figures over a window after a warm-up: pictures decoded per second against the rate asked; latency from paint to
// decoded picture, median and 99th percentile (the code is renewed every 2 ms, so it overstates the capture-to-
// decode latency by at most that plus the painter's round trip, for both sides alike); CPU time of the client
// process (velkaro-demo, or ffmpeg) per picture decoded. The benchmark time of each case is the CPU time per
// picture, so the ratio table compares that; a table of all figures follows.
// Picture and sound in step: a sound server of the program's own whose default output (a null sink) plays the
// painter's 1 kHz tone, which clicks each time the painter flashes its mark (testkit/av_marks.h), once a second.
// The sound case shares the sound too, ours through the client's audio loopback to a terminal that takes sound,
// the peer's as ffmpeg's pulse input beside the picture in the same stream (16-bit PCM). Each receiver plays a
// sound packet as it arrives and shows a picture as it is decoded: the offset of each click from its mark over a
// minute (median and the worst, positive when the sound comes after the picture) and the sound's own latency
// from the painter's click to the receiver (median and the most) join the table.
//   bench_share_road [--share_window=SECONDS] [--sound_window=SECONDS] [benchmark options]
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
    int level;   // H.241 level of the terminal's codec information
    int format;  // its resolution format (57: 1920 × 1080)
    int fps;     // its frame rate
    int kbps;    // its bandwidth
    int width, height, rate, bitrate;  // the encoder's size, frame rate and kbit/s under the policy
    bool sound = false;                // the sound shared too, measured over the sound window
};

// Level 4.x at 1080p: the policy caps 1920 × 1080 (8,040 macroblocks) at 25 frames a second. Level 3.1: it
// encodes at 1280 × 720, whose highest rate is 30.
constexpr RoadCase kCases[] = {
    {"share_road.1080p", 85, 57, 30, 8000, 1920, 1080, 25, 7600},
    {"share_road.720p_from_1080p", 71, 57, 30, 4000, 1280, 720, 30, 3800},
    {"share_road.1080p_with_sound", 85, 57, 30, 8000, 1920, 1080, 25, 7600, true},
};

struct Figures {
    double asked = 0;
    double fps = 0;
    double p50Ms = 0;
    double p99Ms = 0;
    double cpuMsPerFrame = 0;
    double kbps = 0;
    int pictures = 0;
    int unread = 0;
    // With sound: the marks shown, those whose click was heard, the clicks' offsets from their marks and the
    // sound's latency from the painter's click.
    int marks = 0;
    int heard = 0;
    double offsetP50Ms = 0;
    double offsetWorstMs = 0;
    double soundP50Ms = 0;
    double soundMaxMs = 0;
};

std::mutex g_resultsMutex;
std::map<std::string, std::map<std::string, Figures>> g_results;  // case, side

// The screen and its painter, and the sound server whose default output plays the painter's tone, for the whole
// run (every process started after it reaches that server). Without a sound server only the sound case fails.
struct Screen {
    velkaro::testkit::Xvfb xvfb{kWidth, kHeight};
    std::unique_ptr<velkaro::testkit::PulseServer> pulse;
    std::unique_ptr<Child> painter;
    std::string error;
    std::string soundError;
    Screen() {
        if (!xvfb.ok()) {
            error = "Xvfb did not start: " + xvfb.error();
            return;
        }
        std::vector<std::string> args = {"--time-code"};
        if (velkaro::testkit::PulseServer::available()) pulse = std::make_unique<velkaro::testkit::PulseServer>();
        if (pulse && pulse->ok()) {
            args.insert(args.end(), {"--tone", "1000", "--marks"});
        } else {
            soundError = "no sound server: " + (pulse ? pulse->error() : std::string("pulseaudio is not installed"));
        }
        painter = std::make_unique<Child>(VELKARO_PAINTER, args, std::vector<std::string>{"DISPLAY=" + xvfb.display()});
        if (painter->WaitLine("painting", 20000).empty()) {
            error = "the painter did not start: " + painter->output();
        } else if (soundError.empty() && painter->WaitLine("tone", 20000).empty()) {
            soundError = "the painter plays no tone: " + painter->output();
        }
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

// utime + stime of a process, in seconds; nullopt once it is gone.
std::optional<double> CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // Fields 3 to 13 come before utime (14) and stime (15).
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

uint64_t Micros(Clock::time_point t) {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count());
}

// A decoded picture: its time code (when it showed one), when it came out of the decoder, the bytes of its unit.
struct Picture {
    bool read;
    uint32_t code;
    uint64_t decodedUs;
    size_t bytes;
};

// The figures of the pictures decoded within [fromUs, toUs) and the CPU seconds spent meanwhile.
Figures Summarise(const std::vector<Picture>& all, uint64_t fromUs, uint64_t toUs, double cpu, double asked) {
    Figures f;
    f.asked = asked;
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
    const double seconds = static_cast<double>(toUs - fromUs) / 1e6;
    f.fps = f.pictures / seconds;
    f.kbps = bytes * 8 / seconds / 1000;
    f.cpuMsPerFrame = f.pictures > 0 ? cpu * 1000 / f.pictures : 0;
    if (!latencies.empty()) {
        std::sort(latencies.begin(), latencies.end());
        auto at = [&](double q) {
            const size_t i = std::min(latencies.size() - 1, static_cast<size_t>(q * static_cast<double>(latencies.size())));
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
    const std::optional<double> c1 = CpuSeconds(pid);
    const Clock::time_point t1 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const std::optional<double> c2 = CpuSeconds(pid);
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
    if (!screen.error.empty() || (c.sound && !screen.soundError.empty())) {
        *error = screen.error.empty() ? screen.soundError : screen.error;
        return false;
    }
    TempFolder dir;
    const fs::path stamps = dir.path / "stamps", logs = dir.path / "logs", sync = dir.path / "sync";
    fs::create_directories(logs);
    fs::create_directories(dir.path / "client");
    std::vector<std::string> terminalArgs = {"--address", kAddress, "--frames", (dir.path / "frames").string(),
                                             "--work", (dir.path / "terminal").string(), "--pictures", "0",
                                             "--level", std::to_string(c.level), "--format", std::to_string(c.format),
                                             "--fps", std::to_string(c.fps), "--kbps", std::to_string(c.kbps),
                                             "--stamps", stamps.string()};
    if (c.sound) terminalArgs.insert(terminalArgs.end(), {"--sound", "--sync", sync.string()});
    Child terminal(VELKARO_TERMINAL, terminalArgs, {});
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
    Child demo(VELKARO_DEMO, demoArgs, {"DISPLAY=" + screen.xvfb.display()});
    if (demo.WaitLine("share: ok", 60000).empty()) {
        *error = "the share did not start: " + demo.output();
        return false;
    }
    const Window window = Measure(demo.pid(), WindowSeconds(c));
    const int code = demo.Wait((shareSeconds + 30) * 1000);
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
    const double rate = NumberAfter(text, "bIsNewTerminal = 1, " + std::to_string(c.width) + "x" +
                                              std::to_string(c.height) + "@");
    const double bitrate = NumberAfter(text, "uiBitRate(");
    if (rate != c.rate || bitrate != c.bitrate) {
        *error = "the policy did not give " + std::to_string(c.width) + "x" + std::to_string(c.height) + "@" +
                 std::to_string(c.rate) + " at " + std::to_string(c.bitrate) + " kbit/s";
        return false;
    }
    std::vector<Picture> pictures;
    std::istringstream lines(ReadFile(stamps));
    std::string codeText;
    unsigned long long decoded = 0;
    size_t bytes = 0;
    while (lines >> codeText >> decoded >> bytes) {
        const bool read = codeText != "-";
        pictures.push_back({read, read ? static_cast<uint32_t>(std::stoul(codeText)) : 0u, decoded, bytes});
    }
    *out = Summarise(pictures, window.fromUs, window.toUs, window.cpu, c.rate);
    if (c.sound) {
        // "mark US" and "click US", written by the terminal at the share's stop.
        std::vector<uint64_t> marks, clicks;
        std::istringstream events(ReadFile(sync));
        std::string what;
        unsigned long long us = 0;
        while (events >> what >> us) (what == "mark" ? marks : clicks).push_back(us);
        InStep(marks, clicks, screen.Flashes(), window.fromUs, window.toUs, out);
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
    Receiver(std::string url, velkaro::testkit::TlsIdentity identity)
        : url_(std::move(url)), identity_(std::move(identity)) {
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
        return pictures_;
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
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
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
            } else if (packet->stream_index == video && avcodec_send_packet(decoder, packet) == 0) {
                while (avcodec_receive_frame(decoder, frame) == 0) {
                    const uint64_t now = velkaro::testkit::MonotonicMicros();
                    uint32_t code = 0;
                    const bool read = velkaro::testkit::ReadTimeCode(frame->data[0], frame->linesize[0], frame->width,
                                                                  frame->height, &code);
                    marks.Picture(velkaro::testkit::ReadMark(frame->data[0], frame->linesize[0], frame->width,
                                                             frame->height),
                                  now);
                    std::lock_guard<std::mutex> hold(mutex_);
                    pictures_.push_back({read, code, now, bytes});
                }
            }
            av_packet_unref(packet);
        }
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
    std::atomic<bool> stop_{false};
    std::atomic<bool> ended_{false};
    std::mutex mutex_;
    std::vector<Picture> pictures_;
    std::vector<uint64_t> marks_;
    std::vector<uint64_t> clicks_;
    std::string error_;
    std::thread thread_;
};

bool RunPeer(const RoadCase& c, Figures* out, std::string* error) {
    Screen& screen = TheScreen();
    if (!screen.error.empty() || (c.sound && !screen.soundError.empty())) {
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
    Receiver receiver("tls://" + where, identity);
    std::vector<std::string> args = {"-nostdin", "-loglevel", "error", "-f", "x11grab", "-draw_mouse", "0",
                                     "-framerate", std::to_string(c.rate), "-video_size",
                                     std::to_string(kWidth) + "x" + std::to_string(kHeight), "-i",
                                     screen.xvfb.display()};
    // The sound from the default output's monitor in fragments of 10 ms, as 16-bit PCM beside the picture.
    if (c.sound) {
        args.insert(args.end(), {"-f", "pulse", "-fragment_size", "1920", "-i", screen.pulse->monitor()});
    }
    if (c.width != kWidth || c.height != kHeight)
        args.insert(args.end(), {"-vf", "scale=" + std::to_string(c.width) + ":" + std::to_string(c.height) +
                                            ":flags=bilinear"});
    const std::string rate = std::to_string(c.bitrate) + "k";
    args.insert(args.end(), {"-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "ultrafast", "-tune",
                             "zerolatency", "-profile:v", "baseline", "-b:v", rate});
    if (c.sound) args.insert(args.end(), {"-c:a", "pcm_s16le", "-ar", "48000", "-ac", "2"});
    args.insert(args.end(), {"-f", "nut", "-flush_packets", "1", "tls://" + where});
    Child ffmpeg("/usr/bin/ffmpeg", args, {});
    if (!receiver.WaitFirst(30000)) {
        ffmpeg.Stop();
        receiver.Stop();
        receiver.Join();
        *error = "no picture came through ffmpeg: " + receiver.error() + " " + ffmpeg.output();
        return false;
    }
    const Window window = Measure(ffmpeg.pid(), WindowSeconds(c));
    ffmpeg.Stop();
    receiver.Stop();
    receiver.Join();
    if (window.cpu < 0) {
        *error = "ffmpeg ended early: " + ffmpeg.output();
        return false;
    }
    *out = Summarise(receiver.pictures(), window.fromUs, window.toUs, window.cpu, c.rate);
    if (c.sound) InStep(receiver.marks(), receiver.clicks(), screen.Flashes(), window.fromUs, window.toUs, out);
    return true;
}

void Report(benchmark::State& state, const RoadCase& c, const char* side, const Figures& f) {
    state.SetIterationTime(f.cpuMsPerFrame / 1000);
    state.counters["asked_fps"] = f.asked;
    state.counters["fps"] = f.fps;
    state.counters["fps_per_asked"] = f.fps / f.asked;
    state.counters["p50_ms"] = f.p50Ms;
    state.counters["p99_ms"] = f.p99Ms;
    state.counters["cpu_ms_frame"] = f.cpuMsPerFrame;
    state.counters["kbit_s"] = f.kbps;
    state.counters["unread"] = f.unread;
    if (c.sound) {
        state.counters["marks"] = f.marks;
        state.counters["heard"] = f.heard;
        state.counters["offset_p50_ms"] = f.offsetP50Ms;
        state.counters["offset_worst_ms"] = f.offsetWorstMs;
        state.counters["sound_p50_ms"] = f.soundP50Ms;
        state.counters["sound_max_ms"] = f.soundMaxMs;
    }
    std::lock_guard<std::mutex> hold(g_resultsMutex);
    g_results[c.name][side] = f;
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

// The sound's columns of a row: marks heard of those shown, the offset's median and worst, the sound's latency
// median and most; blank for a case without sound.
std::string SoundColumns(const Figures& f) {
    char text[96];
    if (f.marks == 0) {
        std::snprintf(text, sizeof text, " %7s %8s %9s %8s %8s", "-", "-", "-", "-", "-");
    } else {
        std::snprintf(text, sizeof text, " %3d/%-3d %8.1f %9.1f %8.1f %8.1f", f.heard, f.marks, f.offsetP50Ms,
                      f.offsetWorstMs, f.soundP50Ms, f.soundMaxMs);
    }
    return text;
}

void PrintFigures() {
    std::printf("\n%-28s %-5s %6s %7s %9s %8s %8s %11s %9s %7s %7s %8s %9s %8s %8s\n", "case", "side", "asked", "fps",
                "fps/asked", "p50 ms", "p99 ms", "cpu ms/pic", "kbit/s", "unread", "heard", "off p50", "off worst",
                "snd p50", "snd max");
    for (const auto& [name, sides] : g_results) {
        for (const auto& [side, f] : sides) {
            std::printf("%-28s %-5s %6.0f %7.2f %9.3f %8.1f %8.1f %11.2f %9.0f %7d%s\n", name.c_str(), side.c_str(),
                        f.asked, f.fps, f.fps / f.asked, f.p50Ms, f.p99Ms, f.cpuMsPerFrame, f.kbps, f.unread,
                        SoundColumns(f).c_str());
        }
        const auto ours = sides.find("ours"), peer = sides.find("peer");
        if (ours != sides.end() && peer != sides.end() && peer->second.fps > 0 && peer->second.p50Ms > 0 &&
            peer->second.p99Ms > 0 && peer->second.cpuMsPerFrame > 0) {
            const Figures &o = ours->second, &p = peer->second;
            std::printf("%-28s %-5s %6s %7.3f %9s %8.3f %8.3f %11.3f %9.3f\n", name.c_str(), "o/p", "", o.fps / p.fps,
                        "", o.p50Ms / p.p50Ms, o.p99Ms / p.p99Ms, o.cpuMsPerFrame / p.cpuMsPerFrame, o.kbps / p.kbps);
        }
    }
    std::printf("goals: fps/asked >= 0.98, p50 <= 50 ms, p99 <= 100 ms, cpu ms/pic o/p <= 1.0\n");
    std::printf("       sound from %d ms ahead of the picture to %d ms behind it (off, ms, positive behind), aiming for "
                "+/-%d ms; off and snd (the sound's latency from the painter's click) over %d s\n",
                45, 125, 45, g_soundWindowSeconds);
    // The machine that measured: its processor and the vector extensions the coders may use.
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line, model, flags;
    while (std::getline(cpuinfo, line) && (model.empty() || flags.empty())) {
        if (model.empty() && line.rfind("model name", 0) == 0) model = line.substr(line.find(':') + 2);
        if (flags.empty() && line.rfind("flags", 0) == 0) flags.append(" ").append(line, line.find(':') + 2).append(" ");
    }
    std::string shown;
    for (const char* flag : {"ssse3", "sse4_1", "sse4_2", "avx", "avx2", "avx512f", "aes", "vaes", "vpclmulqdq", "sha_ni"}) {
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
        if (arg.rfind("--share_window=", 0) == 0) {
            g_windowSeconds = std::max(1, std::atoi(arg.c_str() + 15));
        } else if (arg.rfind("--sound_window=", 0) == 0) {
            g_soundWindowSeconds = std::max(1, std::atoi(arg.c_str() + 15));
        } else {
            args.push_back(argv[i]);
        }
    }
    av_log_set_level(AV_LOG_ERROR);
    avformat_network_init();
    for (const RoadCase& c : kCases) {
        velkaro::bench::pair(
            c.name, [&c](benchmark::State& state) { Road<true>(state, &c); },
            [&c](benchmark::State& state) { Road<false>(state, &c); },
            [](benchmark::internal::Benchmark* b) {
                b->UseManualTime()->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);
            });
    }
    const int status = velkaro::bench::runAll(static_cast<int>(args.size()), args.data());
    PrintFigures();
    avformat_network_deinit();
    return status;
}
