#include "AudioPacket.h"

#include "sarvoclient/kelto_sarvo_client.h"

namespace plumet::audio {

void AudioPacketCounter::writeNextHeader(uint8_t* packet) {
    const uint64_t n = built_.fetch_add(1) + 1;
    const auto number = static_cast<uint16_t>(n);
    const auto time = static_cast<uint32_t>(n * kPacketTimeStep);
    packet[0] = packet[1] = 0;
    packet[2] = static_cast<uint8_t>(number);
    packet[3] = static_cast<uint8_t>(number >> 8);
    for (int i = 0; i < 4; ++i) packet[4 + i] = static_cast<uint8_t>(time >> (8 * i));
    packet[8] = packet[9] = packet[10] = packet[11] = 0;
}

AudioPacketCounter& ProcessPacketCounter() {
    static AudioPacketCounter counter;
    return counter;
}

void SendPacket(const uint8_t* packet) { kelto_sarvo_audio_send_kelto(packet, static_cast<uint32_t>(kPacketBytes)); }

}  // namespace plumet::audio
