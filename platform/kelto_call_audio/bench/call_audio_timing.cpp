// Timing of one audio channel, both ways, over a PulseAudio server of its own: the engine captures a tone from
// a null sink's monitor and sends PCMA to a UDP peer on loopback, which returns every packet to the channel, which
// plays them. Prints the packet interval seen by the peer (median and largest) and the engine's CPU share of one
// core (the process less the peer's thread). Usage: call_audio_timing [seconds] (30 by default).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "kelto_call_audio.h"
#include "testkit/pulse.h"
#include "testkit/tempdir.h"

namespace {

// CPU seconds of the process (RUSAGE_SELF) or of the calling thread, the peer (RUSAGE_THREAD).
double CpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    velkaro::testkit::PulseServer server;
    if (!server.ok()) {
        fprintf(stderr, "no sound server: %s\n", server.error().c_str());
        return 1;
    }
    velkaro::testkit::TempDir dir;
    const std::string tone = dir.file("tone.wav");
    velkaro::testkit::writeToneWav(tone, 1000, 48000, 2, seconds + 5.0);
    server.addNullSink("mic_sink", 48000, 2);
    server.pactl({"set-default-source", "mic_sink.monitor"});
    velkaro::testkit::PulseServer::Playback mic = server.play(tone, "mic_sink");

    int peer = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    bind(peer, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    getsockname(peer, reinterpret_cast<sockaddr*>(&addr), &len);

    char logPath[256] = {};
    snprintf(logPath, sizeof(logPath), "%s", dir.path().c_str());
    tagMMAINITPARAMS init{};
    init.pcLogPath = logPath;
    if (MMAInit(&init) != MMA_OK) return 1;
    tagMMAPREOPENPARAMS pre{};
    snprintf(pre.acAddr, sizeof(pre.acAddr), "127.0.0.1");
    void* preHandle = nullptr;
    if (MMAPreOpen(&preHandle, &pre) != MMA_OK) return 1;
    const uint16_t enginePort = pre.usPort;
    void* channel = nullptr;
    MMAOpenChannel(&channel);
    tagMMAOPENPARAMS open{};
    open.stEncoder.ulPayloadType = 8;
    open.stEncoder.ulPacketTime = 20;
    open.stDecoder = open.stEncoder;
    snprintf(open.stTrans.acRemoteAddr, sizeof(open.stTrans.acRemoteAddr), "127.0.0.1");
    open.stTrans.usRemoteRtpPort = ntohs(addr.sin_port);
    open.hLocalPreOpen = preHandle;
    const uint32_t both = MMA_SWITCH_SEND | MMA_SWITCH_RECV;
    if (MMAOpen(channel, &open, both) != MMA_OK || MMAStart(channel, both) != MMA_OK) {
        fprintf(stderr, "the channel did not start\n");
        return 1;
    }

    sockaddr_in back{};
    back.sin_family = AF_INET;
    back.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    back.sin_port = htons(enginePort);
    std::vector<double> gaps;
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds(RUSAGE_SELF);
    const double peerStart = CpuSeconds(RUSAGE_THREAD);
    auto last = wallStart;
    bool first = true;
    uint8_t buffer[2048];
    while (std::chrono::steady_clock::now() - wallStart < std::chrono::seconds(seconds)) {
        pollfd p{peer, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        const ssize_t n = recv(peer, buffer, sizeof(buffer), 0);
        if (n <= 0) continue;
        const auto now = std::chrono::steady_clock::now();
        if (!first) gaps.push_back(std::chrono::duration<double, std::milli>(now - last).count());
        first = false;
        last = now;
        sendto(peer, buffer, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&back), sizeof(back));
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double peerCpu = CpuSeconds(RUSAGE_THREAD) - peerStart;
    const double cpu = CpuSeconds(RUSAGE_SELF) - cpuStart - peerCpu;
    tagMMACHANNELSTATIS st{};
    MMAGetChannelStatis(channel, &st);
    MMACloseChannel(channel);
    MMAPostClose(preHandle);
    MMAExit();
    close(peer);
    if (gaps.empty()) {
        fprintf(stderr, "no packets\n");
        return 1;
    }
    std::sort(gaps.begin(), gaps.end());
    const double over60 = static_cast<double>(std::count_if(gaps.begin(), gaps.end(), [](double g) { return g > 60; }));
    printf("packets %zu in %.1f s; interval median %.2f ms, largest %.2f ms, above 60 ms %.0f; received back %u, "
           "played late or dropped %u\n",
           gaps.size() + 1, wall, gaps[gaps.size() / 2], gaps.back(), over60, st.ulRecvPackets, st.ulDroppedLate);
    printf("engine cpu %.2f %% of one core (%.2f s over %.1f s; the peer's own %.2f s not counted)\n",
           100.0 * cpu / wall, cpu, wall, peerCpu);
    return 0;
}
