// The projection client's calls made by a host written in C against the shipped library: every one of its 35
// imports is exported; a share and the audio process run from MEDIA_Init to MEDIA_Uninit, first on the fake
// engines, then on the real video library (its H.264 checked by ffprobe and ffmpeg) and the real audio engine.
#include <arpa/inet.h>
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media_test_support.h"
#include "projection_host.h"
#include "testkit/fake_media_engine.h"
#include "testkit/program.h"
#include "testkit/pulse.h"
#include "testkit/tempdir.h"

using mediatest::EngineDir;

namespace {

void PrepareFakeVideo(ProjectionHost*) {
    // The fake call-video engine answers the share's open with a channel handle.
    testkit::FakeMediaEngine video(EngineDir("complete") + "libkelto_call_video.so");
    video.SetOutWord("MMVOpenChannel", 0, 0xB0);
    video.SetOutWord("MMVPreOpen", 0, 0x77);
}

void PrepareFakeAudio(ProjectionHost*) {
    testkit::FakeMediaEngine audio(EngineDir("complete") + "libkelto_call_audio.so");
    audio.SetOutWord("MMAPreOpen", 0, 0x66);
    audio.SetOutWord("MMAOpenChannel", 0, 0xA0);
    audio.SetOutWord("MMAPlayFile", 0, 9);
}

void* OpenService(const std::string& folder) {
    return dlopen((folder + "/" + MEDIA_SERVICE_FILE).c_str(), RTLD_NOW | RTLD_LOCAL);
}

TEST(MediaProjectionHost, TheClientsOrderRunsFromAHostInC) {
    mediatest::EnsureSystem();
    void* lib = OpenService(EngineDir("complete"));
    ASSERT_NE(nullptr, lib) << dlerror();
    ProjectionHost host{};
    host.prepare = PrepareFakeVideo;
    EXPECT_EQ(0, ProjectionHostShare(lib, &host)) << "failed step " << host.failedStep;
    EXPECT_EQ(0, host.secondVideoControl);

    ProjectionHost audio{};
    audio.prepare = PrepareFakeAudio;
    audio.audioPortStart = 41000;
    audio.audioPortEnd = 41020;
    audio.audioRemotePort = 42000;
    EXPECT_EQ(0, ProjectionHostAudio(lib, &audio)) << "failed step " << audio.failedStep;
    EXPECT_EQ(MEDIA_NET_ADDR_IPV4, audio.audioAddr.enAddrType);
    EXPECT_EQ(0, audio.icpAddr) << "the ICP audio address once the main audio channel is open";
    dlclose(lib);
}

// ---- The real engines ----

// NSS and NSPR (under libsrtp2) and the video engine's registries live as long as the process and nothing frees
// them; unloaded with the engines at MEDIA_Uninit they would be left unreachable. The test keeps them loaded, as
// the host's process would.
void KeepProcessLifeLibraries() {
    for (const std::string& name : {std::string("libsrtp2.so.1"), std::string(MEDIA_OUT_DIR "/libVIMO_Video.so")}) {
        void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_NODELETE);
        ASSERT_NE(nullptr, handle) << dlerror();
        dlclose(handle);
    }
}

// A library is loaded once per process: after an earlier test of this program loaded the service beside the fake
// engines, it stays bound to them. The test then runs again alone in a fresh process of this program; true when
// this process is the one to run it.
bool RunsHere() {
    void* earlier = dlopen((EngineDir("complete") + MEDIA_SERVICE_FILE).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (earlier == nullptr) return true;
    dlclose(earlier);
    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    EXPECT_GT(length, 0);
    if (length <= 0) return false;
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    const std::string command = std::string("'") + self + "' --gtest_filter=" + info->test_suite_name() + "." +
                                info->name();
    EXPECT_EQ(0, std::system(command.c_str())) << command;
    return false;
}

// The threads of this process (the engines' threads must be gone after MEDIA_Uninit).
int ThreadCount() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir)) count += entry->d_name[0] != '.' ? 1 : 0;
        closedir(dir);
    }
    return count;
}

// What the aux send function received.
struct Units {
    std::mutex lock;
    std::vector<std::string> bytes;
    std::vector<uint32_t> widths, heights, stamps;
    std::atomic<int> count{0};
};
Units* g_units = nullptr;

void TakeUnit(ProjectionHost*, const uint8_t* data, uint32_t length, uint32_t width, uint32_t height, uint32_t ts) {
    std::lock_guard<std::mutex> hold(g_units->lock);
    g_units->bytes.emplace_back(reinterpret_cast<const char*>(data), length);
    g_units->widths.push_back(width);
    g_units->heights.push_back(height);
    g_units->stamps.push_back(ts);
    g_units->count.fetch_add(1);
}

// Lets the share run until 20 frames have left the encoder (at most 60 s: the sanitizer build is slow).
void ShareForAWhile(ProjectionHost*) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (g_units->count.load() < 20 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The NAL unit types of an Annex-B access unit, in order.
std::vector<int> NalTypes(const std::string& unit) {
    std::vector<int> types;
    for (size_t at = unit.find(std::string("\0\0\1", 3)); at != std::string::npos && at + 3 < unit.size();
         at = unit.find(std::string("\0\0\1", 3), at + 3)) {
        types.push_back(static_cast<uint8_t>(unit[at + 3]) & 0x1F);
    }
    return types;
}

std::string RunText(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
        if (pclose(pipe) != 0) out += "<failed>";
    }
    return out;
}

TEST(MediaProjectionHost, TheShareRunsOnTheRealVideoLibrary) {
    if (velkaro::testkit::findProgram("ffprobe").empty() || velkaro::testkit::findProgram("ffmpeg").empty()) {
        GTEST_SKIP() << "ffprobe or ffmpeg missing (scripts/install-deps installs them)";
    }
    if (!RunsHere()) return;
    mediatest::EnsureSystem();
    KeepProcessLifeLibraries();
    void* lib = OpenService(MEDIA_OUT_DIR);
    ASSERT_NE(nullptr, lib) << dlerror();
    Units units;
    g_units = &units;
    ProjectionHost host{};
    host.screenWidth = 1920;  // the screen is larger than the channel's 1280 x 720
    host.screenHeight = 1080;
    host.unit = TakeUnit;
    host.sharing = ShareForAWhile;
    host.prepare = [](ProjectionHost*) {
        // The real call-video library, not a fake, sits beside the shipped service.
        void* video = dlopen(MEDIA_OUT_DIR "/libkelto_call_video.so", RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(nullptr, video);
        if (video != nullptr) dlclose(video);
    };
    const int threadsBefore = ThreadCount();
    ASSERT_EQ(0, ProjectionHostShare(lib, &host)) << "failed step " << host.failedStep;
    EXPECT_EQ(0, host.secondVideoControl);
    EXPECT_GT(host.notifications, 0) << "the library's channel events reach the host, raw and translated";

    // The capture function was asked for frames and gave them; the send function received access units.
    EXPECT_GT(ProjectionHostCaptureCalls(), 0);
    EXPECT_GT(ProjectionHostFramesGiven(), 0);
    std::lock_guard<std::mutex> hold(units.lock);
    ASSERT_GE(units.bytes.size(), 20u);
    for (size_t i = 0; i < units.bytes.size(); ++i) {
        SCOPED_TRACE("unit " + std::to_string(i));
        EXPECT_EQ(1280u, units.widths[i]);
        EXPECT_EQ(720u, units.heights[i]);
        EXPECT_EQ(9000u * i, units.stamps[i]) << "90 kHz stamps, 9000 a frame";
        ASSERT_GE(units.bytes[i].size(), 4u);
        EXPECT_EQ(std::string("\0\0\0\1", 4), units.bytes[i].substr(0, 4)) << "Annex-B start code";
    }

    // The stream opens with its parameter sets and a key frame.
    std::vector<int> first = NalTypes(units.bytes[0]);
    first.resize(std::min<size_t>(3, first.size()));
    EXPECT_EQ(std::vector<int>({7, 8, 5}), first);

    // Concatenated, they are an H.264 stream of the configured size that decodes without an error.
    // A folder of this process: two runs of the program side by side would write the same file.
    const velkaro::testkit::TempDir tmp;
    const std::string file = tmp.file("projection_share.264");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        for (const std::string& unit : units.bytes) out << unit;
    }
    const std::string probe = RunText("ffprobe -v error -f h264 -count_frames -select_streams v:0 -show_entries "
                                      "stream=codec_name,width,height,nb_read_frames -of default=nw=1 '" + file + "'");
    EXPECT_NE(std::string::npos, probe.find("codec_name=h264")) << probe;
    EXPECT_NE(std::string::npos, probe.find("width=1280")) << probe;
    EXPECT_NE(std::string::npos, probe.find("height=720")) << probe;
    EXPECT_NE(std::string::npos, probe.find("nb_read_frames=" + std::to_string(units.bytes.size()))) << probe;
    EXPECT_EQ("", RunText("ffmpeg -nostdin -v error -xerror -f h264 -i '" + file + "' -f null - 2>&1"));

    // Teardown is clean: no thread of the engines is left, and nothing is called any more.
    const int calls = ProjectionHostCaptureCalls();
    const size_t received = units.bytes.size();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(calls, ProjectionHostCaptureCalls());
    EXPECT_EQ(received, static_cast<size_t>(units.count.load()));
    EXPECT_LE(ThreadCount(), threadsBefore) << "threads left after MEDIA_Uninit";
    g_units = nullptr;
    dlclose(lib);
}

TEST(MediaProjectionHost, TheAudioProcessRunsOnTheRealAudioEngine) {
    VELKARO_REQUIRE_PULSE();
    velkaro::testkit::PulseServer pulse;
    ASSERT_TRUE(pulse.ok()) << pulse.error();
    if (!RunsHere()) return;
    mediatest::EnsureSystem();
    KeepProcessLifeLibraries();
    void* lib = OpenService(MEDIA_OUT_DIR);
    ASSERT_NE(nullptr, lib) << dlerror();

    // The main process's side of the RTP stream.
    int peer = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(peer, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(peer, reinterpret_cast<sockaddr*>(&at), sizeof at));
    socklen_t length = sizeof at;
    ASSERT_EQ(0, getsockname(peer, reinterpret_cast<sockaddr*>(&at), &length));

    const velkaro::testkit::TempDir tmp;
    const std::string tone = tmp.file("projection_ring.wav");
    ASSERT_TRUE(velkaro::testkit::writeToneWav(tone, 440, 8000, 1, 0.5));

    // A port range of this process's own, away from another run of the program beside it.
    const uint16_t first = static_cast<uint16_t>(43000 + 40 * (getpid() % 500));
    const int threadsBefore = ThreadCount();
    {
        // Every port of the range taken: the channel cannot get its address, and the host that gives up releases
        // what it started.
        std::vector<int> held;
        for (uint16_t port = first; port <= first + 21; ++port) {
            const int s = socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(port);
            if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                held.push_back(s);
            } else if (s >= 0) {
                close(s);
            }
        }
        ProjectionHost host{};
        host.playFile = tone.c_str();
        host.audioPortStart = first;
        host.audioPortEnd = first + 20;
        host.audioRemotePort = ntohs(at.sin_port);
        EXPECT_NE(0, ProjectionHostAudio(lib, &host)) << "a channel on no port";
        EXPECT_LE(ThreadCount(), threadsBefore) << "threads left after failed step " << host.failedStep;
        for (int s : held) close(s);
    }
    ProjectionHost host{};
    host.playFile = tone.c_str();
    host.audioPortStart = first;
    host.audioPortEnd = first + 20;
    host.audioRemotePort = ntohs(at.sin_port);
    EXPECT_EQ(0, ProjectionHostAudio(lib, &host)) << "failed step " << host.failedStep;
    EXPECT_EQ(MEDIA_NET_ADDR_IPV4, host.audioAddr.enAddrType);
    EXPECT_GE(host.audioAddr.usRtpPort, first);
    EXPECT_LE(host.audioAddr.usRtpPort, first + 20);
    EXPECT_EQ(host.audioAddr.usRtpPort + 1, host.audioAddr.usRtcpPort);
    EXPECT_EQ(0, host.icpAddr) << "the ICP audio address once the main audio channel is open";
    EXPECT_LE(ThreadCount(), threadsBefore) << "threads left after MEDIA_Uninit";
    close(peer);
    dlclose(lib);
}

} // namespace
