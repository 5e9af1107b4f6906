/*
 * Numbers system-sound packets from one process-wide counter and passes finished packets to the
 * client, with the played time cut to whole milliseconds.
 */
#include "AudioPacket.h"

#include "sarvoclient/kelto_sarvo_client.h"
#include "wirebytes/wire_bytes.h"

namespace plumet::audio {

void AudioPacketCounter::writeNextHeader(uint8_t* packet) {
    // The atomic step gives each caller its own number; the 65,536th packet is written as 0.
    const uint64_t n = built_.fetch_add(1) + 1;
    const auto number = static_cast<uint16_t>(n);
    const auto time = static_cast<uint32_t>(n * kPacketTimeStep);
    wirebytes::Writer head(packet, 12);
    head.zeros(2);
    head.le16(number);
    head.le32(time);
    head.zeros(4);
}

AudioPacketCounter& ProcessPacketCounter() {
    static AudioPacketCounter counter;
    return counter;
}

void SendPacket(const uint8_t* packet, uint64_t playedUs) {
    kelto_sarvo_audio_send_kelto_played(packet, static_cast<uint32_t>(kPacketBytes), playedUs / 1000);
}

}  // namespace plumet::audio
