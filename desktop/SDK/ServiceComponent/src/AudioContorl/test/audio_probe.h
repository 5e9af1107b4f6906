#pragma once
// The packets the device layers hand to the projection client, seen by standing in for its entry point in the
// test program (the system-sound code binds to it there); while no probe listens they go on to the real one.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace audio_probe {

struct Packet {
    std::vector<uint8_t> bytes;
    uint64_t playedMs = 0;  // when its first frame played, as told (steady clock; 0: not told)
    uint64_t handedMs = 0;  // when it was handed over
    uint16_t number() const { return static_cast<uint16_t>(bytes[2] | (bytes[3] << 8)); }
    uint32_t time() const {
        return static_cast<uint32_t>(bytes[4]) | (static_cast<uint32_t>(bytes[5]) << 8) |
               (static_cast<uint32_t>(bytes[6]) << 16) | (static_cast<uint32_t>(bytes[7]) << 24);
    }
    // One channel of the payload (0 left, 1 right).
    std::vector<short> channel(int which) const;
};

// Starts keeping packets (forgetting earlier ones); stop hands them to the real entry point again.
void start();
void stop();
std::vector<Packet> packets();
size_t count();

// The steady clock in milliseconds.
uint64_t SteadyMs();

// The share of 1 kHz in one channel of a packet (Goertzel; near 1 for a clean tone).
double tone1k(const Packet& packet, int channel = 0);

// The channels of a 5.1 output, in the order a surround card has them, and where its centre lies among them.
constexpr const char* kSurround51 = "front-left,front-right,rear-left,rear-right,front-center,lfe";
constexpr int kSurroundCentre = 4;

}  // namespace audio_probe
