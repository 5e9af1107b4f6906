#pragma once
// A PulseAudio server of the test's own: `pulseaudio -n` with one null sink and the native protocol on a private
// socket in a fresh folder, stopped (and the folder removed) with the object. While it lives, PULSE_SERVER in this
// process points at it, so libpulse clients in the test program and the pactl/paplay it runs reach only it.
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "testkit/tone.h"

// In a GoogleTest body: skips the test, saying why, when pulseaudio is not installed.
#define VELKARO_REQUIRE_PULSE()                                               \
    if (!::velkaro::testkit::PulseServer::available()) {                      \
        GTEST_SKIP() << "pulseaudio is not installed";                        \
    }

namespace velkaro::testkit {

class PulseServer {
public:
    struct Options {
        Options(int rate = 48000, int channels = 2, std::string format = "s16le",
                std::string sinkName = "velkaro_null", std::string channelMap = std::string())
            : rate(rate), channels(channels), format(std::move(format)), sinkName(std::move(sinkName)),
              channelMap(std::move(channelMap)) {}
        int rate;              // the null sink's sample rate
        int channels;          // and channel count
        std::string format;    // and sample format (PulseAudio's names: s16le, float32le, s32le…)
        std::string sinkName;
        // and channel map (PulseAudio's names: "surround-51", or positions "front-left,front-right,…"); empty: the
        // server's default for the channel count
        std::string channelMap;
    };

    // Starts the server with a stereo 48 kHz s16 null sink and waits until it accepts clients (at most 10 s).
    PulseServer();
    explicit PulseServer(const Options& options);
    // Stops the server (SIGTERM, then SIGKILL after 5 s), restores PULSE_SERVER and removes the folder.
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    // Whether the pulseaudio program is installed (a test skips only when it is not).
    static bool available();
    // True when the server runs.
    bool ok() const { return pid_ > 0; }
    // Why it did not start (empty when ok()).
    const std::string& error() const { return error_; }
    // The PULSE_SERVER value ("unix:<folder>/native").
    const std::string& server() const { return server_; }
    // The null sink's name (the default sink), and its monitor source's name.
    const std::string& sink() const { return sink_; }
    std::string monitor() const { return sink_ + ".monitor"; }
    // The server's private folder (its socket, state and log).
    const std::string& folder() const { return folder_; }

    // Runs `pactl <args>` against this server; returns its exit status (-1 when it could not run) and, when out is
    // given, what it printed on stdout.
    int pactl(const std::vector<std::string>& args, std::string* out = nullptr) const;
    // Loads one more null sink (shown by description when one is given); returns false when pactl refuses it.
    bool addNullSink(const std::string& name, int rate, int channels, const std::string& format = "s16le",
                     const std::string& description = std::string()) const;
    // `pactl set-default-sink`, `pactl set-sink-mute <sink> 1|0`.
    bool setDefaultSink(const std::string& name) const;
    bool setSinkMute(const std::string& name, bool mute) const;

    // A paplay process playing a file into a sink; stopped (SIGTERM) with the object.
    class Playback {
    public:
        Playback() = default;
        explicit Playback(pid_t pid) : pid_(pid) {}
        Playback(Playback&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }
        Playback& operator=(Playback&& other) noexcept;
        ~Playback() { stop(); }
        bool ok() const { return pid_ > 0; }
        // Stops it now; returns at once when it already ended.
        void stop();
        // Whether paplay still runs (it ends by itself at the file's end).
        bool running();

    private:
        pid_t pid_ = -1;
    };
    // Starts `paplay [--device=<sink>] [--channel-map=<map>] <file>` (sink empty: the default sink; map empty: the
    // default for the file's channel count); !ok() when it could not start.
    Playback play(const std::string& file, const std::string& sink = std::string(),
                  const std::string& channelMap = std::string()) const;

    // The record streams (source outputs) the process pid has open on the server now; -1 when they cannot be listed.
    int RecordStreamsOf(pid_t pid) const;

private:
    void start(const Options& options);

    pid_t pid_ = -1;
    std::string folder_;
    std::string server_;
    std::string sink_;
    std::string error_;
    bool hadServer_ = false;
    std::string oldServer_;
    bool hadCookie_ = false;
    std::string oldCookie_;
};

}  // namespace velkaro::testkit
