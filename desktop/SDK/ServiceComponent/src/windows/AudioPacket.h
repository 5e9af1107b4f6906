#pragma once
// The system-sound packet both device layers hand to the projection client: a 12-byte header (u16 0, u16 packet
// number, u32 sample time, u32 0; little-endian) and 60 ms of 48 kHz 16-bit stereo. Numbers and times are
// process-wide: every packet built advances them, sent or not.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace plumet::audio {

constexpr size_t kPacketBytes = 11532;
constexpr size_t kHeaderBytes = 12;
constexpr size_t kPayloadBytes = kPacketBytes - kHeaderBytes;  // 2,880 stereo frames
constexpr uint32_t kPacketTimeStep = 2880;

class AudioPacketCounter {
public:
    // Advances to the next packet and writes its header: number 1 and time 2,880 first; the number wraps after
    // 65,535 to 0, the time modulo 2^32.
    void writeNextHeader(uint8_t* packet);
    // Packets built so far (the last number written, before it wraps).
    uint64_t built() const { return built_.load(); }

private:
    std::atomic<uint64_t> built_{0};
};

// The counter of the process.
AudioPacketCounter& ProcessPacketCounter();

// Hands one whole packet to the projection client, with when its first frame played (steady clock microseconds,
// 0: not known) so that it can go with the picture of that time; its answer is not used.
void SendPacket(const uint8_t* packet, uint64_t playedUs = 0);

}  // namespace plumet::audio
