/*
 * Keeps a copy of each packet sent between start and stop and answers its sender 0; at other times
 * the packet goes on to the next definition of the same symbol. One mutex guards the flag and the
 * list, as packets may arrive on another thread while a test reads. The list outlasts stop, until
 * the next start clears it.
 */
#include "audio_probe.h"

#include <dlfcn.h>

#include <chrono>
#include <mutex>

#include "sarvoclient/kelto_sarvo_client.h"
#include "testkit/pulse.h"

namespace audio_probe {
namespace {

std::mutex g_mutex;
bool g_active = false;
std::vector<Packet> g_packets;

}  // namespace

std::vector<short> Packet::channel(int which) const {
    std::vector<short> out;
    // Left and right 16-bit samples alternate after 12 header bytes, low byte first: channel 1
    // reads at 14, 18, 22. A cut-off last sample is skipped.
    for (size_t i = 12 + 2 * which; i + 1 < bytes.size(); i += 4) {
        out.push_back(static_cast<short>(bytes[i] | (bytes[i + 1] << 8)));
    }
    return out;
}

void start() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_packets.clear();
    g_active = true;
}

void stop() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_active = false;
}

std::vector<Packet> packets() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_packets;
}

size_t count() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_packets.size();
}

uint64_t SteadyMs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

double tone1k(const Packet& packet, int channel) {
    const auto samples = packet.channel(channel);
    return velkaro::testkit::tonePower(samples.data(), samples.size(), 48000, 1000);
}

}  // namespace audio_probe

extern "C" uint32_t kelto_sarvo_audio_send_kelto_played(const uint8_t* data, uint32_t len, uint64_t played_ms) {
    {
        std::lock_guard<std::mutex> lock(audio_probe::g_mutex);
        if (audio_probe::g_active) {
            audio_probe::g_packets.push_back(
                {std::vector<uint8_t>(data, data + len), played_ms, audio_probe::SteadyMs()});
            return 0;
        }
    }
    using Send = uint32_t (*)(const uint8_t*, uint32_t, uint64_t);
    // Looked up once, and called outside the lock so that a slow send holds up no reader.
    static const auto real = reinterpret_cast<Send>(dlsym(RTLD_NEXT, "kelto_sarvo_audio_send_kelto_played"));
    return real != nullptr ? real(data, len, played_ms) : 1;
}

extern "C" uint32_t kelto_sarvo_audio_send_kelto(const uint8_t* data, uint32_t len) {
    // Passing 0 marks the play time as not told.
    return kelto_sarvo_audio_send_kelto_played(data, len, 0);
}
